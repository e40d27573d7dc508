#include "dravin/core/hreltl/hreltlPreltl.h"

#include <functional>
#include <utility>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of(HrcNode_ptr m) { return EnvObject_get_environment(ENV_OBJECT(m)); }
NodeMgr_ptr nodes_of(HrcNode_ptr m) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(m), ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(HrcNode_ptr m) { return (ExprMgr_ptr)TarvoEnv_get_value(env_of(m), ENV_EXPR_MANAGER); }

void vlog(HrcNode_ptr m, const char* fmt, node_ptr n)
{
  TarvoEnv_ptr env = env_of(m);
  if (!opt_verbose_level_ge(OptsHandler_of(env), 3)) return;
  Logger_nlog(Logger_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), fmt, n);
}

node_ptr mark(HrcNode_ptr m, node_ptr e, bool inside)
{
  if (e == nullptr || node_is_leaf(e)) return e;
  const int k = node_get_type(e);
  if (k == ATOM || k == DOT || k == ARRAY || k == BIT) return e;
  NodeMgr_ptr nodes = nodes_of(m);
  ExprMgr_ptr x = exprs_of(m);
  node_ptr step = sym_intern(env_of(m), "step");
  switch (k) {
    case OP_NEXT: return ExprMgr_and(x, NodeMgr_find_node(nodes, OP_NEXT, mark(m, car(e), inside), nullptr), step);
    case OP_PREC:
      return NodeMgr_find_node(nodes, OP_PREC, ExprMgr_and(x, step, mark(m, car(e), inside)), cdr(e));
    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: {
      node_ptr r = NodeMgr_find_node(nodes, k, mark(m, car(e), true), mark(m, cdr(e), true));
      return hreltl_is_next_present_node(m, r) ? ExprMgr_and(x, r, step) : r;
    }
    case NEXT: return inside ? e : ExprMgr_and(x, e, step);
    case HRELTL_STEP: return step;
    default: return NodeMgr_find_node(nodes, k, mark(m, car(e), inside), mark(m, cdr(e), inside));
  }
}

}  // namespace

node_ptr hreltl_add_step_to_next_pred(HrcNode_ptr module, node_ptr expr, bool inside_predicate)
{
  TarvoEnv_ptr env = env_of(module);
  Logger_ptr logger = Logger_of(env);
  const bool verbose = opt_verbose_level_ge(OptsHandler_of(env), 3);
  if (verbose) Logger_inc_indent_size(logger);
  vlog(module, "hreltl_add_step_to_next_pred: Input:\n%N\n", expr);
  node_ptr r = mark(module, expr, inside_predicate);
  if (r == expr) {
    if (verbose) Logger_log(logger, "hreltl_add_step_to_next_pred: Output: same as input\n");
  } else {
    vlog(module, "hreltl_add_step_to_next_pred: Output:\n%N\n", r);
  }
  if (verbose) Logger_dec_indent_size(logger);
  return r;
}

HrcNode_ptr hreltl_preltl_add_progress_constraint(HrcNode_ptr module)
{
  TarvoEnv_ptr env = env_of(module);
  NodeMgr_ptr nodes = nodes_of(module);
  ExprMgr_ptr x = exprs_of(module);
  node_ptr step = sym_intern(env, "step");
  for (Oiter it = HrcNode_get_defines_iter(module); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto def = (node_ptr)Oiter_element(it);
    vlog(module, "Define symbol:\n%N\n", car(def));
    vlog(module, "Input definition:\n%N\n", cdr(def));
    node_ptr body = hreltl_add_step_to_next_pred(module, cdr(def), false);
    vlog(module, "Output definition:\n%N\n", body);
    setcdr(def, body);  // the module owns its define cells
  }
  Olist_ptr props = Olist_create();
  for (Oiter it = HrcNode_get_ltl_properties_iter(module); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    vlog(module, "Input LTL:\n%N\n", car(p));
    node_ptr f = hreltl_add_step_to_next_pred(module, car(p), false);
    vlog(module, "Output LTL:\n%N\n", f);
    Olist_append(props, NodeMgr_find_node(nodes, LTLSPEC, f, nullptr));
  }
  HrcNode_replace_ltl_properties(module, props);
  node_ptr progress = NodeMgr_find_node(
      nodes, OP_GLOBAL, NodeMgr_find_node(nodes, OP_FUTURE, ExprMgr_not(x, step), nullptr), nullptr);
  vlog(module, "LTL progress constraint:\n%N\n", progress);
  HrcNode_add_ltl_property_expr(module, NodeMgr_find_node(nodes, LTLSPEC, progress, nullptr));
  // The frame conditions keep each state variable; an array with bounds
  // element by element, as the discretiser keeps it over timed steps.
  std::vector<std::pair<node_ptr, node_ptr>> states;
  std::function<void(node_ptr, node_ptr)> add = [&](node_ptr v, node_ptr type) {
    if (type == nullptr || node_get_type(type) != ARRAY_TYPE) {
      states.emplace_back(v, type);
      return;
    }
    node_ptr range = car(type);
    if (node_get_type(car(range)) != NUMBER || node_get_type(cdr(range)) != NUMBER) {
      ErrorMgr_rpterr_node(ErrorMgr_of(env), v,
                           "Error: the bounds of this array are not numbers: its elements cannot be kept while "
                           "time elapses\n");
    }
    const int lo = NODE_TO_INT(car(car(range))), hi = NODE_TO_INT(car(cdr(range)));
    for (int i = lo; i <= hi; ++i) {
      add(NodeMgr_find_node(nodes, ARRAY, v, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(i), nullptr)), cdr(type));
    }
  };
  for (Oiter it = HrcNode_get_state_variables_iter(module); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto decl = (node_ptr)Oiter_element(it);
    add(car(decl), cdr(decl));
  }
  // One frame condition G (not S -> e) per variable, an implication as
  // written (not the disjunction S | e).
  node_ptr not_step = ExprMgr_not(x, step);
  for (const auto& [v, type] : states) {
    node_ptr e = NodeMgr_find_node(nodes, EQUAL, v, NodeMgr_find_node(nodes, NEXT, v, nullptr));
    if (type != nullptr && node_get_type(type) == BOOLEAN) {
      node_ptr name = Compile_Util_symbol_from_expr(env, e, "", "");
      HrcNode_add_input_variable(module, NodeMgr_cons(nodes, name, NodeMgr_find_node(nodes, BOOLEAN, nullptr, nullptr)));
      HrcNode_add_trans_expr(module, ExprMgr_iff(x, name, e));
      e = name;
    }
    node_ptr frame = NodeMgr_find_node(nodes, OP_GLOBAL, NodeMgr_find_node(nodes, IMPLIES, not_step, e), nullptr);
    vlog(module, "Frame condition during continuous evolution:\n%N\n", frame);
    HrcNode_add_ltl_property_expr(module, NodeMgr_find_node(nodes, LTLSPEC, frame, nullptr));
  }
  HrcNode_add_state_variable(module, NodeMgr_cons(nodes, step, NodeMgr_find_node(nodes, BOOLEAN, nullptr, nullptr)));
  return module;
}

bool hreltl_utils_can_rewrite_next_to_X(HrcNode_ptr module, node_ptr expr)
{
  while (expr != nullptr) {
    const int k = node_get_type(expr);
    if (k == NEXT) {
      SymbTable_ptr st = HrcNode_get_symbol_table(module);
      SymbType_ptr t = st != nullptr ? TypeChecker_get_expression_type(SymbTable_get_type_checker(st), car(expr), nullptr)
                                     : nullptr;
      return t != nullptr && SymbType_is_boolean(t);
    }
    if (k == ATOM || k == DOT || k == BIT) {
      SymbTable_ptr st = HrcNode_get_symbol_table(module);
      if (st != nullptr && SymbTable_is_symbol_define(st, expr)) {
        expr = SymbTable_get_define_flatten_body(st, expr);
        continue;
      }
      return true;
    }
    if (node_is_leaf(expr)) return true;
    if (!hreltl_utils_can_rewrite_next_to_X(module, car(expr))) return false;
    expr = cdr(expr);
  }
  return true;
}

HrcNode_ptr hreltl_get_smtltl_subset(HrcNode_ptr module, bool without_trans)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(module));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  HrcNode_ptr result = HrcNode_create(env);
  HrcNode_set_symbol_table(result, HrcNode_get_symbol_table(module));
  HrcNode_set_name(result, HrcNode_get_name(module));
  for (Oiter it = HrcNode_get_ltl_properties_iter(module); !Oiter_is_end(it); it = Oiter_next(it))
    HrcNode_add_ltl_property_expr(result, (node_ptr)Oiter_element(it));
  if (!without_trans) {
    for (Oiter it = HrcNode_get_trans_exprs_iter(module); !Oiter_is_end(it); it = Oiter_next(it))
      HrcNode_add_trans_expr(result, (node_ptr)Oiter_element(it));
  }
  // Constraints whose next values are all of boolean expressions (they can
  // be read as X).
  for (Oiter it = HrcNode_get_init_exprs_iter(module); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto e = (node_ptr)Oiter_element(it);
    if (hreltl_utils_can_rewrite_next_to_X(module, e)) HrcNode_add_init_expr(result, e);
  }
  for (Oiter it = HrcNode_get_invar_exprs_iter(module); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto e = (node_ptr)Oiter_element(it);
    if (hreltl_utils_can_rewrite_next_to_X(module, e)) HrcNode_add_invar_expr(result, e);
  }
  for (Oiter it = HrcNode_get_justice_exprs_iter(module); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto e = (node_ptr)Oiter_element(it);
    if (hreltl_utils_can_rewrite_next_to_X(module, e)) HrcNode_add_justice_expr(result, e);
  }
  // Declarations own their cells: the new module gets copies.
  auto cell = [&](Oiter it) {
    auto d = (node_ptr)Oiter_element(it);
    return NodeMgr_cons(nodes, car(d), cdr(d));
  };
  for (Oiter it = HrcNode_get_state_variables_iter(module); !Oiter_is_end(it); it = Oiter_next(it))
    HrcNode_add_state_variable(result, cell(it));
  for (Oiter it = HrcNode_get_input_variables_iter(module); !Oiter_is_end(it); it = Oiter_next(it))
    HrcNode_add_input_variable(result, cell(it));
  for (Oiter it = HrcNode_get_frozen_variables_iter(module); !Oiter_is_end(it); it = Oiter_next(it))
    HrcNode_add_frozen_variable(result, cell(it));
  for (Oiter it = HrcNode_get_defines_iter(module); !Oiter_is_end(it); it = Oiter_next(it))
    HrcNode_add_define(result, cell(it));
  HrcNode_destroy(module);
  return result;
}
