/*
 * Writes MODULE parse trees as SMV text, collects the identifiers of a PSL expression, and builds
 * numbered tableau modules from LTL formulas. A module tree is read as a cons list: its head holds
 * the name, its tail the sections. A tableau module built here has the shape the printer expects,
 * so a caller can pass one straight to the other. The tableau number is shared by the whole
 * process and grows with every build.
 */
#include "kavri/core/sugar/sugarSONF.h"

#include <cstdlib>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/ltl/ltl2smv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/parser/psl/pslConv.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Incremented before use, so starting at -1 makes the first module ltl_spec_0.
int tableau_counter = -1;

void section(FILE* f, MasterPrinter_ptr p, const char* head, node_ptr e)
{
  fprintf(f, "%s", head);
  print_node(p, f, e);
  fprintf(f, "\n");
}

}  // namespace

void psl_SONF_print_module(FILE* f, MasterPrinter_ptr p, node_ptr module, int header)
{
  if (header == 1) {
    fprintf(f, "MODULE ");
    print_node(p, f, car(car(module)));
    fprintf(f, "\n");
  }
  // Sections come out in list order. An empty DEFINE or VAR prints nothing, not even its keyword,
  // and a section kind without a case here is treated as a programming error.
  for (node_ptr l = cdr(module); l != nullptr; l = cdr(l)) {
    node_ptr s = car(l);
    switch (node_get_type(s)) {
      case TRANS: section(f, p, "TRANS\n   ", car(s)); break;
      case INIT: section(f, p, "INIT\n   ", car(s)); break;
      case JUSTICE: section(f, p, "JUSTICE\n   ", car(s)); break;
      case DEFINE:
        if (car(s) == nullptr) break;
        fprintf(f, "DEFINE\n");
        for (node_ptr d = car(s); d != nullptr; d = cdr(d)) {
          fprintf(f, "   ");
          print_node(p, f, car(d));
          fprintf(f, ";\n");
        }
        break;
      case VAR:
        if (car(s) == nullptr) break;
        fprintf(f, "VAR\n");
        for (node_ptr d = car(s); d != nullptr; d = cdr(d)) {
          char* name = sprint_node(p, car(car(d)));
          fprintf(f, "   %s : boolean;\n", name);
          free(name);
        }
        break;
      default: UTILS_UNREACHABLE();
    }
  }
}

Set_t psl_SONFextract_atoms(TarvoEnv_ptr env, node_ptr expr)
{
  if (expr == nullptr) return Set_MakeEmpty();
  const int op = node_get_type(expr);
  // An ARRAY node is converted whole and not descended into, so x[1] gives one identifier and its
  // index is not visited.
  if (op == ATOM || op == ARRAY) return Set_MakeSingleton(PslNode_convert_id(env, expr, CONV_PSL_TO_CORE));
  if (op == NUMBER || psl_node_is_leaf(expr)) return Set_MakeEmpty();
  Set_t l = psl_SONFextract_atoms(env, car(expr));
  Set_t r = psl_SONFextract_atoms(env, cdr(expr));
  // Merges the right operand's set into the left one; an identifier found on both sides stays
  // single. The caller releases the result.
  SET_FOREACH(r, it) { l = Set_AddMember(l, Set_GetMember(r, it)); }
  Set_ReleaseSet(r);
  return l;
}

node_ptr Psl_SONFBuildLTLModule_fmcad_old(TarvoEnv_ptr env, node_ptr formula, node_ptr* names)
{
  ++tableau_counter;
  if (formula != nullptr && node_get_type(formula) == CONTEXT) formula = cdr(formula);
  node_ptr m = ltl2smv((SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE), (unsigned)tableau_counter, formula);
  NodeMgr_ptr nm = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr name = sym_intern(env, ("ltl_spec_" + std::to_string(tableau_counter)).c_str());
  node_ptr cell = NodeMgr_cons(nm, name, nullptr);
  if (*names == nullptr) {
    *names = cell;
  } else {
    // Walks to the last cell so that the names stay in build order.
    node_ptr last = *names;
    while (cdr(last) != nullptr) last = cdr(last);
    setcdr(last, cell);
  }
  return m;
}
