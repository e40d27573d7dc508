// Hierarchy from a parse tree: every MODULE item of the tree is entered in a
// module table; the requested module becomes the root, and each module
// instance declared in a body becomes a child node filled from its module's
// body, recursively. Nothing is flattened or declared in a symbol table.
#include "tarvo/core/model/compileHrcBuild.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/ScopeGuard.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

struct Builder {
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ErrorMgr_ptr errors;
  hash_ptr modules;
  // Modules being filled on the way down: a module that contains an
  // instance of itself would otherwise be expanded forever.
  std::vector<node_ptr> open_modules;
};

node_ptr normalize(TarvoEnv_ptr env, node_ptr n) {
  if (n == nullptr) return nullptr;
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  return MasterNormalizer_normalize_node(norm, n);
}

std::string printed(TarvoEnv_ptr env, node_ptr n) {
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  char* text = sprint_node(printer, n);
  std::string out = text != nullptr ? text : "";
  free(text);
  return out;
}

// The elements of a cons list built newest first, in source order.
std::vector<node_ptr> in_source_order(node_ptr list) {
  std::vector<node_ptr> out;
  for (node_ptr l = list; l != nullptr; l = cdr(l)) out.push_back(car(l));
  return std::vector<node_ptr>(out.rbegin(), out.rend());
}

// Assignments of an ASSIGN section (a left-nested AND list whose right
// children are the EQDEF items), in source order, each as ASSIGN(x, e) with
// x in its shared form, so that every assignment to one variable meets the
// same entry of the node's assignment map.
void add_assigns(Builder& b, HrcNode_ptr hrc, node_ptr list) {
  std::vector<node_ptr> items;
  for (node_ptr l = list; l != nullptr; l = car(l)) {
    if (node_get_type(l) != AND) {
      items.push_back(l);
      break;
    }
    if (cdr(l) != nullptr) items.push_back(cdr(l));
  }
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    node_ptr eq = *it;
    node_ptr lhs = car(eq);
    node_ptr rhs = cdr(eq);
    int kind = INVAR;
    node_ptr var = lhs;
    if (node_get_type(lhs) == SMALLINIT || node_get_type(lhs) == NEXT) {
      kind = node_get_type(lhs);
      var = car(lhs);
    }
    var = normalize(b.env, var);
    // A second assignment of a kind already given is refused here: the
    // node's map cannot hold it.
    if (!HrcNode_can_declare_assign(hrc, var, kind)) {
      tarvo_yylineno = node_get_lineno(eq);
      ErrorMgr_error_multiple_assignment(b.errors, var);
    }
    node_ptr assign = NodeMgr_new_lined_node(b.nodes, ASSIGN, var, rhs, node_get_lineno(eq));
    if (kind == SMALLINIT) HrcNode_add_init_assign_expr(hrc, assign);
    else if (kind == NEXT) HrcNode_add_next_assign_expr(hrc, assign);
    else HrcNode_add_invar_assign_expr(hrc, assign);
  }
}

// Pairs the module's formal parameters with the instance's actual ones, in
// declaration order. A missing actual is reported after "While creating
// instance" and the instance's name, an actual left over on its own.
void make_params(Builder& b, node_ptr instance, node_ptr actuals, node_ptr formals,
                 HrcNode_ptr hrc) {
  std::vector<node_ptr> f = in_source_order(formals);
  std::vector<node_ptr> a = in_source_order(actuals);
  if (a.size() < f.size()) {
    if (instance == nullptr) ErrorMgr_rpterr(b.errors, "module 'main' cannot have formal parameters");
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(b.env, ENV_WFF_PRINTER);
    StreamMgr_nprint_error(StreamMgr_of(b.env), printer, "While creating instance %N", instance);
    ErrorMgr_rpterr(b.errors, "too few actual parameters");
  }
  if (a.size() > f.size()) ErrorMgr_rpterr(b.errors, "too many actual parameters");
  for (size_t i = 0; i < f.size(); ++i) {
    HrcNode_add_formal_parameter(hrc, NodeMgr_cons(b.nodes, f[i], nullptr));
    HrcNode_add_actual_parameter(hrc, NodeMgr_cons(b.nodes, a[i], nullptr));
  }
}

void fill(Builder& b, node_ptr body, HrcNode_ptr hrc);

node_ptr lookup_module(Builder& b, node_ptr name, int line) {
  node_ptr module =
      b.modules != nullptr ? (node_ptr)find_assoc(b.modules, normalize(b.env, name)) : nullptr;
  if (module == nullptr) {
    tarvo_yylineno = line;
    ErrorMgr_error_undefined(b.errors, name);
  }
  return module;
}

void add_instance(Builder& b, HrcNode_ptr hrc, node_ptr name, node_ptr modtype, int line) {
  node_ptr module_name = car(modtype);
  node_ptr module = lookup_module(b, module_name, line);
  node_ptr shared = normalize(b.env, module_name);
  for (node_ptr open : b.open_modules) {
    if (open == shared) {
      tarvo_yylineno = line;
      ErrorMgr_rpterr(b.errors, "module \"%s\" contains an instance of itself",
                      printed(b.env, module_name).c_str());
    }
  }
  HrcNode_ptr child = HrcNode_create(b.env);
  HrcNode_set_lineno(child, node_get_lineno(module));
  HrcNode_set_name(child, car(car(module)));
  HrcNode_set_instance_name(child, name);
  HrcNode_link_nodes(hrc, child);
  tarvo_yylineno = line;
  make_params(b, name, cdr(modtype), cdr(car(module)), child);
  b.open_modules.push_back(shared);
  fill(b, cdr(module), child);
  b.open_modules.pop_back();
}

void add_declarations(Builder& b, HrcNode_ptr hrc, node_ptr section) {
  const int kind = node_get_type(section);
  for (node_ptr decl : in_source_order(car(section))) {
    node_ptr name = car(decl);
    node_ptr type = cdr(decl);
    switch (node_get_type(type)) {
      case BOOLEAN: case CLOCK: case SCALAR: case TWODOTS: case UNSIGNED_WORD:
      case SIGNED_WORD: case INTEGER: case REAL: case WORDARRAY:
      // The types the grammar writes for word arrays, integer arrays and
      // noncontinuous variables are variables like the others (an internal
      // error here would end the program on a valid model).
      case WORDARRAY_TYPE: case ARRAY_TYPE: case INTARRAY_TYPE: case NON_CONTINUOUS: {
        node_ptr pair = NodeMgr_cons(b.nodes, name, type);
        if (kind == VAR) HrcNode_add_state_variable(hrc, pair);
        else if (kind == FROZENVAR) HrcNode_add_frozen_variable(hrc, pair);
        else HrcNode_add_input_variable(hrc, pair);
        break;
      }
      case PROCESS:
        // Asynchronous instances cannot be represented: the hierarchy is
        // marked unusable and the declaration skipped.
        HrcNode_set_undef(HrcNode_get_root(hrc), (void*)-1);
        break;
      case MODTYPE:
        add_instance(b, hrc, name, type, node_get_lineno(decl));
        break;
      default:
        ErrorMgr_internal_error(b.errors, "compile_fill_hrc_add_var: type = %d",
                                node_get_type(type));
    }
  }
}

void add_section(Builder& b, HrcNode_ptr hrc, node_ptr section) {
  switch (node_get_type(section)) {
    case TRANS: HrcNode_add_trans_expr(hrc, car(section)); break;
    case INIT: HrcNode_add_init_expr(hrc, car(section)); break;
    case INVAR: HrcNode_add_invar_expr(hrc, car(section)); break;
    case URGENT: HrcNode_add_urgent_expr(hrc, car(section)); break;
    case ASSIGN: add_assigns(b, hrc, car(section)); break;
    case JUSTICE:
    case FAIRNESS: HrcNode_add_justice_expr(hrc, car(section)); break;
    case COMPASSION: {
      node_ptr pq = car(section);
      HrcNode_add_compassion_expr(hrc, NodeMgr_cons(b.nodes, car(pq), cdr(pq)));
      break;
    }
    case SPEC: HrcNode_add_ctl_property_expr(hrc, section); break;
    case LTLSPEC: HrcNode_add_ltl_property_expr(hrc, section); break;
    case PSLSPEC: HrcNode_add_psl_property_expr(hrc, section); break;
    case INVARSPEC: HrcNode_add_invar_property_expr(hrc, section); break;
    case COMPUTE: HrcNode_add_compute_property_expr(hrc, section); break;
    case DEFINE:
      for (node_ptr def : in_source_order(car(section))) {
        HrcNode_add_define(hrc, NodeMgr_cons(b.nodes, car(def), cdr(def)));
      }
      break;
    case CONSTANTS: {
      node_ptr in_order = reverse_ns(b.nodes, car(section));
      HrcNode_add_constants(hrc, in_order);
      free_list(b.nodes, in_order);
      break;
    }
    case PSYNTH_PROB: HrcNode_add_psynth_problem(hrc, section); break;
    case PRED:
    case MIRROR: break;
    case VAR:
    case FROZENVAR:
    case IVAR: add_declarations(b, hrc, section); break;
    case ISA: HrcNode_set_undef(HrcNode_get_root(hrc), (void*)-1); break;
    default:
      // Epistemic problems, property patterns, FUN and CONSTRAINT sections
      // and the like have no place in this builder: refused, the nodes
      // filled so far stay as they are.
      tarvo_yylineno = node_get_lineno(section);
      ErrorMgr_rpterr(b.errors, "section kind %d cannot be put in a module hierarchy",
                      node_get_type(section));
  }
}

void fill(Builder& b, node_ptr body, HrcNode_ptr hrc) {
  for (node_ptr l = body; l != nullptr; l = cdr(l)) add_section(b, hrc, car(l));
}

}  // namespace

void Compile_fill_hrc_from_mod_body(TarvoEnv_ptr env, NodeMgr_ptr nodes, node_ptr body,
                                    HrcNode_ptr hrc, hash_ptr modules) {
  Builder b{env, nodes, ErrorMgr_of(env), modules, {}};
  fill(b, body, hrc);
}

HrcNode_ptr Compile_hrc_from_parse_tree(TarvoEnv_ptr env, NodeMgr_ptr nodes, node_ptr module_name,
                                        node_ptr tree) {
  hash_ptr modules = new_assoc();
  // Frees the table also when an error unwinds the build.
  ScopeGuard release{[modules] { free_assoc(modules); }};
  for (node_ptr l = tree; l != nullptr; l = cdr(l)) {
    node_ptr item = car(l);
    if (item != nullptr && node_get_type(item) == MODULE)
      insert_assoc(modules, normalize(env, car(car(item))), item);
  }
  Builder b{env, nodes, ErrorMgr_of(env), modules, {}};
  node_ptr module = (node_ptr)find_assoc(modules, normalize(env, module_name));
  if (module == nullptr) ErrorMgr_error_undefined(b.errors, module_name);

  HrcNode_ptr root = HrcNode_create(env);
  HrcNode_set_lineno(root, node_get_lineno(module));
  HrcNode_set_name(root, car(car(module)));
  for (node_ptr formal : in_source_order(cdr(car(module))))
    HrcNode_add_formal_parameter(root, NodeMgr_cons(nodes, formal, nullptr));
  // On an error the partly built hierarchy is released before unwinding.
  try {
    b.open_modules.push_back(normalize(env, car(car(module))));
    fill(b, cdr(module), root);
  } catch (...) {
    HrcNode_destroy_recur(root);
    throw;
  }
  return root;
}
