// Anonymisation of a specification. The anonymiser first meets the
// identifiers of every component in a fixed order (name, contracts, port
// directions, operations, symbol table, sub-components, connections,
// refinements, constraint, behaviour), which fixes their anonymous names.
// The copy itself is made through the text: the specification is written,
// read back into a parse tree, every identifier of the tree is replaced
// through the anonymiser, and the tree is compiled again. So the identifiers
// the component records do not hold (named assertions, timers, delays,
// parametric items) are replaced too, the same names are replaced in the
// same way everywhere they occur, and the copy means exactly what the
// original does. Copied record by record instead, the refinement assertion
// "ASSERTION NAME link := always (a.i = req)" of specs/ref_assertion.jov
// (e2e anonymize, "a named assertion gets an anonymous name too") came out
// as "ASSERTION NAME link := G a.i = req": the real names stayed, and the
// written file no longer compiled ("reference to non existing subcomponent
// a"), its table knowing only the anonymous names.
#include "zelk/core/ZelkAnonymize.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "tarvo/core/node/anonymizers/NodeAnonymizerBase.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/utils/ZelkNode.h"

using namespace zelk_int;

namespace {

// Names with a meaning of their own in the language.
const char* const kReserved[] = {"ASSUMPTION", "GUARANTEE", "system", "stutter", "time", "delta", "main"};

bool reserved(TarvoEnv_ptr env, node_ptr atom)
{
  char* text = Zelk_sprint(env, atom);
  bool r = false;
  for (const char* name : kReserved) r = r || std::string(text) == name;
  free(text);
  return r;
}

// Children that are plain numbers (directions, indices) are not nodes.
bool is_node(node_ptr child) { return (uintptr_t)child >= 65536; }

node_ptr anonymize_tree(TarvoEnv_ptr env, NodeAnonymizerBase_ptr a, node_ptr n,
                        std::unordered_map<node_ptr, node_ptr>& done)
{
  if (n == nullptr || !is_node(n)) return n;
  switch (node_get_type(n)) {
    case ATOM: return reserved(env, n) ? n : NodeAnonymizerBase_map_expr(a, ZelkNode_normalize(env, n));
    case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
    case NUMBER_EXP: case TRUEEXP: case FALSEEXP: case FAILURE:
      return n;
    default: break;
  }
  auto hit = done.find(n);
  if (hit != done.end()) return hit->second;
  node_ptr l = anonymize_tree(env, a, car(n), done);
  node_ptr r = node_get_type(n) == BIT ? cdr(n) : anonymize_tree(env, a, cdr(n), done);
  node_ptr out = NodeMgr_new_lined_node(nodes_of(env), node_get_type(n), l, r, node_get_lineno(n));
  done.emplace(n, out);
  return out;
}

// Gives the identifiers of an expression their anonymous names in the order
// the anonymiser's own walk meets them (right operand first).
void premap(TarvoEnv_ptr env, NodeAnonymizerBase_ptr a, node_ptr e)
{
  if (e == nullptr || !is_node(e)) return;
  if (node_get_type(e) == ATOM) {
    if (!reserved(env, e)) NodeAnonymizerBase_map_expr(a, ZelkNode_normalize(env, e));
    return;
  }
  if (node_is_leaf(e)) return;
  if (node_get_type(e) != BIT) premap(env, a, cdr(e));
  premap(env, a, car(e));
}

template <typename F>
void each(Olist_ptr list, F&& f)
{
  for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) f(Oiter_element(it));
}

template <typename F>
void each(Oiter it, F&& f)
{
  for (; !Oiter_is_end(it); it = Oiter_next(it)) f(Oiter_element(it));
}

// The symbols of a table, layer by layer in declaration order, as the
// anonymised copy of a table meets them.
void premap_table(TarvoEnv_ptr env, NodeAnonymizerBase_ptr a, SymbTable_ptr st)
{
  NodeList_ptr layers = SymbTable_get_layers(st);
  NODE_LIST_FOREACH(layers, li)
  {
    auto* layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, li);
    SymbLayerIter it;
    for (SymbLayer_gen_iter(layer, &it, STT_ALL); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
      node_ptr sym = SymbLayer_iter_get_symbol(layer, &it);
      if (SymbTable_is_symbol_var(st, sym)) {
        SymbType_ptr t = SymbTable_get_var_type(st, sym);
        if (SymbType_is_enum(t)) premap(env, a, SymbType_get_enum_type_values(t));
      } else if (SymbTable_is_symbol_define(st, sym)) {
        premap(env, a, SymbTable_get_define_context(st, sym));
        premap(env, a, SymbTable_get_define_body(st, sym));
      }
      premap(env, a, sym);
    }
  }
}

void premap_component(TarvoEnv_ptr env, NodeAnonymizerBase_ptr a, ZelkComponent_ptr c)
{
  char* name = Zelk_sprint(env, ZelkComponent_get_name(c));
  if (std::string(name) != "system") premap(env, a, ZelkComponent_get_name(c));
  free(name);
  each(ZelkComponent_get_contract_list(c), [&](void* k) {
    premap(env, a, ZelkContract_get_id((ZelkContract_ptr)k));
    premap(env, a, ZelkContract_get_assumption((ZelkContract_ptr)k));
    premap(env, a, ZelkContract_get_guarantee((ZelkContract_ptr)k));
  });
  // The tables keyed by nodes are taken in the order their entries were
  // made (declaration order), not in the order of the nodes' addresses,
  // which differs from run to run.
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  hash_ptr directions = ZelkComponent_get_port_direction_hash(c);
  SymbTableIter si;
  for (SymbTable_gen_iter(st, &si, STT_ALL); !SymbTable_iter_is_end(st, &si); SymbTable_iter_next(st, &si)) {
    node_ptr sym = SymbTable_iter_get_symbol(st, &si);
    if (find_assoc(directions, sym) != nullptr) premap(env, a, sym);
  }
  each(ZelkComponent_get_operation_list(c), [&](void* op) {
    premap(env, a, ZelkOperation_get_name((ZelkOperation_ptr)op));
    premap(env, a, ZelkOperation_get_return_type((ZelkOperation_ptr)op));
  });
  premap_table(env, a, st);
  each(ZelkComponent_get_sub_list(c), [&](void* sub) {
    premap(env, a, car((node_ptr)sub));
    premap(env, a, cdr((node_ptr)sub));
  });
  each(c->connections, [&](void* pair) {
    premap(env, a, car((node_ptr)pair));
    premap(env, a, cdr((node_ptr)pair));
  });
  each(ZelkComponent_get_contract_list(c), [&](void* k) {
    Set_t members = ZelkComponent_get_contract_refinement(c, (ZelkContract_ptr)k);
    if (members == nullptr) return;
    premap(env, a, ZelkContract_get_id((ZelkContract_ptr)k));
    for (Set_Iterator_t it = Set_GetFirstIter(members); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      premap(env, a, (node_ptr)Set_GetMember(members, it));
    }
  });
  premap(env, a, c->constraint);
  if (HrcNode_ptr b = c->behaviour) {
    for (Oiter it : {HrcNode_get_init_exprs_iter(b), HrcNode_get_trans_exprs_iter(b), HrcNode_get_invar_exprs_iter(b),
                     HrcNode_get_justice_exprs_iter(b)}) {
      each(it, [&](void* e) { premap(env, a, (node_ptr)e); });
    }
  }
}

}  // namespace

ZelkSpec_ptr Zelk_Anonymize_spec(ZelkSpec_ptr spec, NodeAnonymizerBase_ptr anonymizer)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  each(spec->component_list, [&](void* c) { premap_component(env, anonymizer, (ZelkComponent_ptr)c); });
  const char* dir = getenv("TEMPDIR");
  std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/zelk_anonymous_XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (f == nullptr) {
    if (fd >= 0) close(fd);
    StreamMgr_print_error(StreamMgr_of(env), "Error: file %s cannot be written\n", name.data());
    ErrorMgr_tarvo_exit(errors, 1);
  }
  ZelkSpec_print(spec, f);
  if (!OutFile_close_checked(f)) {
    unlink(name.data());
    StreamMgr_print_error(StreamMgr_of(env), "Error: file %s cannot be written\n", name.data());
    ErrorMgr_tarvo_exit(errors, 1);
  }
  ZelkSpec_ptr copy = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (ZelkParser_ReadJOVFromFile(env, name.data(), false) != 0) return;
    std::unordered_map<node_ptr, node_ptr> done;
    node_ptr tree = anonymize_tree(env, anonymizer, zelk_parsed, done);
    copy = ZelkCompile_compile(ZelkSpec_create(env), tree);
  });
  unlink(name.data());
  if (!ok || copy == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: the specification could not be anonymized\n");
    ErrorMgr_tarvo_exit(errors, 1);
  }
  ZelkSpec_normalize(copy);
  return copy;
}
