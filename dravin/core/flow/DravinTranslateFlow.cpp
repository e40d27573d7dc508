/*
 * Turns one dynamical system into a conjunction over current values, next values and the step
 * length. Calls go through function pointers in a shared record: the base fills them with stubs
 * that stop on an internal error, and each creator then overrides those it supports. The linear
 * discretiser separates derivative terms in the source environment and scales the remainder by
 * delta, while the polynomial one solves the system first and substitutes the solutions into the
 * invariant. Source expressions are ported before they are joined to destination nodes such as
 * delta.
 */
#include "dravin/core/flow/DravinTranslateFlow.h"

#include <unordered_map>
#include <vector>

#include "dravin/core/compile/dravinCompileUtils.h"
#include "dravin/core/flow/DravinDynSys.h"
#include "dravin/core/flow/DravinTranslateFlow_private.h"
#include "dravin/core/flow/dravinDynUtils.h"
#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/flow/dravinPoly.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

using Self = DravinTranslateFlowBase_ptr;

ExprMgr_ptr dst_exprs(Self s) { return (ExprMgr_ptr)TarvoEnv_get_value(s->dst_env, ENV_EXPR_MANAGER); }
ExprMgr_ptr src_exprs(Self s) { return (ExprMgr_ptr)TarvoEnv_get_value(s->src_env, ENV_EXPR_MANAGER); }
NodeMgr_ptr dst_nodes(Self s) { return (NodeMgr_ptr)TarvoEnv_get_value(s->dst_env, ENV_NODE_MGR); }

[[noreturn]] node_ptr pure_virtual(Self s)
{
  ErrorMgr_internal_error(ErrorMgr_of(s->src_env), "DravinTranslateFlowBase: Pure virtual method not implemented\n");
}
node_ptr pure_expr(Self s, node_ptr) { pure_virtual(s); }
node_ptr pure_ode(Self s, node_ptr, node_ptr) { pure_virtual(s); }
node_ptr pure_sys(Self s, DravinDynSys_ptr) { pure_virtual(s); }
void base_finalize(Self s) { delete s; }

bool is_relation(int k) { return k == EQUAL || k == NOTEQUAL || k == LT || k == GT || k == LE || k == GE; }

// Nodes that are ported whole instead of being rebuilt child by child. DOT is among them so that a
// qualified name is carried over as one symbol.
bool is_flow_leaf(int k)
{
  switch (k) {
    case FAILURE: case FALSEEXP: case TRUEEXP: case ATOM: case NUMBER: case DOT: case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
      return true;
    default: return false;
  }
}

// The derivative part: der(x) becomes next(x) - x.
node_ptr der_part(Self s, node_ptr e)
{
  if (e == nullptr) return nullptr;
  const int k = node_get_type(e);
  if (k == DRAVIN_DER) {
    node_ptr x = dravin_translate_flow_base_port(s, car(e));
    return ExprMgr_minus(dst_exprs(s), NodeMgr_find_node(dst_nodes(s), NEXT, x, nullptr), x);
  }
  if (is_flow_leaf(k)) return dravin_translate_flow_base_port(s, e);
  // Coefficients around a derivative survive the rebuild: 2 * der(x) becomes 2 * (next(x) - x).
  return NodeMgr_find_node(dst_nodes(s), k, der_part(s, car(e)), der_part(s, cdr(e)));
}

// der(x) op r becomes next(x) - x op delta * r.
node_ptr lha_expr(Self s, node_ptr e)
{
  if (e == nullptr) return nullptr;
  const int k = node_get_type(e);
  if (is_flow_leaf(k)) return dravin_translate_flow_base_port(s, e);
  if (is_relation(k)) {
    // Separation needs the source types to recognise derivatives of continuous variables, so it
    // runs on the unported relation. For 2 * der(x) + 3 <= y it yields 2 * der(x) and y - 3, and
    // the result is 2 * (next(x) - x) <= delta * (y - 3). Keeping the operator k unchanged relies
    // on delta not being negative.
    Pair_ptr sep = dravin_dyn_utils_separate(src_exprs(s), s->src_st, e, dravin_dyn_utils_term_is_der);
    auto der = (node_ptr)Pair_get_first(sep), rest = (node_ptr)Pair_get_second(sep);
    Pair_destroy(sep);
    node_ptr scaled = ExprMgr_times(dst_exprs(s), s->delta, dravin_translate_flow_base_port(s, rest));
    return NodeMgr_find_node(dst_nodes(s), k, der_part(s, der), scaled);
  }
  return NodeMgr_find_node(dst_nodes(s), k, lha_expr(s, car(e)), lha_expr(s, cdr(e)));
}

node_ptr lha_ode(Self s, node_ptr var, node_ptr rhs)
{
  // The equation der(var) = rhs is put together from source nodes because lha_expr separates in
  // the source environment and ports afterwards.
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(s->src_env, ENV_NODE_MGR);
  return lha_expr(s, NodeMgr_find_node(nodes, EQUAL, NodeMgr_find_node(nodes, DRAVIN_DER, var, nullptr), rhs));
}

node_ptr lha_sys(Self s, DravinDynSys_ptr sys)
{
  ExprMgr_ptr x = dst_exprs(s);
  node_ptr r = ExprMgr_true(x);
  for (int i = 0; i < DravinDynSys_get_ode_count(sys); ++i) {
    r = ExprMgr_and(x, r, s->discretize_ode(s, DravinDynSys_get_ode_var(sys, i), DravinDynSys_get_ode(sys, i)));
  }
  for (int i = 0; i < DravinDynSys_get_sol_count(sys); ++i) {
    node_ptr v = dravin_translate_flow_base_port(s, DravinDynSys_get_sol_var(sys, i));
    node_ptr sol = dravin_translate_flow_base_port(s, DravinDynSys_get_sol(sys, i));
    r = ExprMgr_and(x, r, ExprMgr_equal(x, NodeMgr_find_node(dst_nodes(s), NEXT, v, nullptr), sol, nullptr));
  }
  for (int i = 0; i < DravinDynSys_get_rel_count(sys); ++i) {
    r = ExprMgr_and(x, r, s->discretize_expr(s, DravinDynSys_get_rel(sys, i)));
  }
  // At delta = 0 a scaled rate bound is too weak: der(x) <= 2 gives next(x) - x <= 0, which would
  // let x drop in no time. The zero flow constraint rules that out.
  return ExprMgr_and(x, r, dravin_translate_flow_base_get_zero_flow(s, sys));
}

// Carries the extra flag that poly_body hands to the invariant encoding. The slots receive the
// base pointer, so the downcast in poly_sys is valid only for records made by
// DravinTranslatePolyFlow_create.
struct PolyFlow : DravinTranslateFlowBase_TAG {
  bool lemmas = false;
};

// A relation of the invariant holds all along the step: it holds at both
// ends and no derivative of its polynomial changes sign in between.
node_ptr poly_body(PolyFlow* s, DravinDynSys_ptr sys, node_ptr e, std::unordered_map<node_ptr, node_ptr>& memo)
{
  if (e == nullptr) return nullptr;
  auto hit = memo.find(e);
  if (hit != memo.end()) return hit->second;
  const int k = node_get_type(e);
  node_ptr r;
  if (is_relation(k)) {
    ExprMgr_ptr x = dst_exprs(s);
    // Replacing the variables by their solutions turns the relation into one over the independent
    // variable t, with the starting values inside its coefficients.
    node_ptr solved = DravinDynSys_replace_var_with_sol(sys, e);
    node_ptr ported = dravin_translate_flow_base_port(s, solved);
    node_ptr t = dravin_translate_flow_base_port(s, DravinDynSys_get_ind_var(sys));
    // The encoding compares one polynomial with zero, so the right side is subtracted: x <= 10
    // with the solution x + 2 * t becomes x + 2 * t - 10, and k still says which comparison is
    // meant.
    node_ptr diff = ExprMgr_minus(x, car(ported), cdr(ported));
    node_ptr p = dravin_poly_normalize(s->dst_env, dravin_utils_normalize_expr(s->dst_env, diff), t);
    node_ptr enc = dravin_poly_invariant_linear_encoding(s->dst_env, p, k, s->lemmas);
    r = dravin_poly_be_to_expr(s->dst_env, enc);
    // The step length of the solutions is the destination delta.
    if (t != s->delta) {
      hash_ptr map = new_assoc();
      insert_assoc(map, t, s->delta);
      r = dravin_utils_replace_expr(s->dst_env, r, map);
      free_assoc(map);
    }
  } else if (is_flow_leaf(k)) {
    r = dravin_translate_flow_base_port(s, e);
  } else {
    r = NodeMgr_find_node(dst_nodes(s), k, poly_body(s, sys, car(e), memo), poly_body(s, sys, cdr(e), memo));
  }
  memo[e] = r;
  return r;
}

void collect(node_ptr c, void* arg) { static_cast<std::vector<node_ptr>*>(arg)->push_back(c); }

node_ptr poly_sys(Self base, DravinDynSys_ptr sys)
{
  auto s = static_cast<PolyFlow*>(base);
  ExprMgr_ptr x = dst_exprs(s);
  // Must come first: the solutions read below, and those poly_body substitutes, are what this call
  // leaves in sys.
  DravinDynSys_solve_odes(sys, true);
  node_ptr t = dravin_translate_flow_base_port(s, DravinDynSys_get_ind_var(sys));
  hash_ptr map = new_assoc();
  if (t != s->delta) insert_assoc(map, t, s->delta);
  node_ptr r = ExprMgr_true(x);
  for (int i = 0; i < DravinDynSys_get_sol_count(sys); ++i) {
    node_ptr v = dravin_translate_flow_base_port(s, DravinDynSys_get_sol_var(sys, i));
    node_ptr sol = dravin_translate_flow_base_port(s, DravinDynSys_get_sol(sys, i));
    // With x' = 2 the solution x + 2 * t turns into next(x) = x + 2 * delta.
    sol = dravin_utils_replace_expr(s->dst_env, sol, map);
    r = ExprMgr_and(x, r, ExprMgr_equal(x, NodeMgr_find_node(dst_nodes(s), NEXT, v, nullptr), sol, nullptr));
  }
  free_assoc(map);
  std::vector<node_ptr> conjuncts;
  dravin_translate_flow_conjuncts(DravinDynSys_get_invariant(sys), collect, &conjuncts);
  // One table can serve the whole loop because a result depends only on the node, sys and s, and
  // the last two are fixed during this call.
  std::unordered_map<node_ptr, node_ptr> memo;
  for (node_ptr c : conjuncts) {
    // A conjunct over discrete variables only keeps its value all along a
    // timed step (they do not move): it holds as it is. Sent through the
    // polynomial encoding, INVAR level <= 10 & (a | b) of
    // tests/e2e/zelk/impl/lumo_tank_accelerating.lumo ended the program.
    if (!dravin_compile_utils_has_var_of_type(s->src_env, s->src_st, c, nullptr, SymbType_is_continuous)) {
      r = ExprMgr_and(x, r, dravin_translate_flow_base_port(s, c));
      continue;
    }
    // For guard -> body only the body receives the polynomial encoding; the guard is ported as it
    // stands. Other conjuncts keep TRUE as their guard.
    node_ptr guard = ExprMgr_true(x), body = c;
    if (node_get_type(c) == IMPLIES) {
      guard = dravin_translate_flow_base_port(s, car(c));
      body = cdr(c);
    } else if (node_get_type(c) == OR) {
      // Holding at both ends of the step does not make a disjunction over
      // moving variables hold in between. Reported as a user error rather
      // than ending the program: the check that would have refused it can
      // be switched off (_dravin_disable_conv_check, input
      // tests/e2e/zelk/impl/lumo_tank_accelerating_cut.lumo).
      tarvo_yylineno = node_get_lineno(c);
      ErrorMgr_rpterr(ErrorMgr_of(s->src_env), "The invariant condition is not a convex formula.\n");
    }
    r = ExprMgr_and(x, r, ExprMgr_implies(x, guard, poly_body(s, sys, body, memo)));
  }
  return r;
}

}  // namespace

void dravin_translate_flow_conjuncts(node_ptr e, void (*take)(node_ptr, void*), void* arg)
{
  // A null or TRUE invariant contributes no conjunct, so poly_sys then emits just the solution
  // equations.
  if (e == nullptr || node_get_type(e) == TRUEEXP) return;
  if (node_get_type(e) == AND) {
    dravin_translate_flow_conjuncts(car(e), take, arg);
    dravin_translate_flow_conjuncts(cdr(e), take, arg);
    return;
  }
  take(e, arg);
}

// Has to run before a creator installs its own functions, because it resets all four slots, three
// to the stubs and finalize to the plain delete.
void dravin_translate_flow_base_init(Self self, TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env, SymbTable_ptr src_st,
                                     node_ptr delta)
{
  self->src_env = src_env;
  self->dst_env = dst_env;
  self->src_st = src_st;
  self->delta = delta;
  self->discretize_expr = pure_expr;
  self->discretize_ode = pure_ode;
  self->discretize_sys = pure_sys;
  self->finalize = base_finalize;
}

DravinTranslateFlowBase_ptr DravinTranslateFlowBase_create(TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env,
                                                           SymbTable_ptr src_st, node_ptr delta)
{
  auto self = new DravinTranslateFlowBase_TAG();
  dravin_translate_flow_base_init(self, src_env, dst_env, src_st, delta);
  return self;
}

void DravinTranslateFlowBase_destroy(Self self) { self->finalize(self); }
node_ptr DravinTranslateFlowBase_discretize_expr(Self self, node_ptr pred) { return self->discretize_expr(self, pred); }
node_ptr DravinTranslateFlowBase_discretize_ode(Self self, node_ptr var, node_ptr rhs)
{
  return self->discretize_ode(self, var, rhs);
}
node_ptr DravinTranslateFlowBase_discretize_sys(Self self, DravinDynSys_ptr sys) { return self->discretize_sys(self, sys); }

node_ptr dravin_translate_flow_base_port(Self self, node_ptr e)
{
  // With one shared environment the node comes back as it is, which keeps pointer comparisons such
  // as t != s->delta meaningful.
  if (self->src_env == self->dst_env) return e;
  return E2E_port_node(self->src_env, self->dst_env, e);
}

// Builds, for variables x and y, delta = 0 -> (next(x) - x = 0 & next(y) - y = 0). A system
// without continuous variables leaves TRUE on the right, so the constraint demands nothing.
node_ptr dravin_translate_flow_base_get_zero_flow(Self self, DravinDynSys_ptr sys)
{
  ExprMgr_ptr x = dst_exprs(self);
  NodeMgr_ptr nodes = dst_nodes(self);
  node_ptr keep = ExprMgr_true(x);
  Set_t vars = DravinDynSys_get_cont_vars(sys);
  SET_FOREACH(vars, it) {
    node_ptr c = dravin_translate_flow_base_port(self, (node_ptr)Set_GetMember(vars, it));
    node_ptr change = ExprMgr_minus(x, NodeMgr_find_node(nodes, NEXT, c, nullptr), c);
    keep = ExprMgr_and(x, keep, NodeMgr_find_node(nodes, EQUAL, change, ExprMgr_number(x, 0)));
  }
  node_ptr still = NodeMgr_find_node(nodes, EQUAL, self->delta, ExprMgr_number(x, 0));
  return ExprMgr_implies(x, still, keep);
}

DravinTranslateFlowBase_ptr DravinTranslateLHAFlow_create(TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env,
                                                          SymbTable_ptr src_st, node_ptr delta)
{
  auto self = new DravinTranslateFlowBase_TAG();
  dravin_translate_flow_base_init(self, src_env, dst_env, src_st, delta);
  // All three slots are filled, so single expressions and single equations can be discretised
  // without a system.
  self->discretize_expr = lha_expr;
  self->discretize_ode = lha_ode;
  self->discretize_sys = lha_sys;
  return self;
}

void DravinTranslateLHAFlow_destroy(Self self) { DravinTranslateFlowBase_destroy(self); }

DravinTranslateFlowBase_ptr DravinTranslatePolyFlow_create(TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env,
                                                           SymbTable_ptr src_st, node_ptr delta, bool lemmas)
{
  auto self = new PolyFlow();
  dravin_translate_flow_base_init(self, src_env, dst_env, src_st, delta);
  self->lemmas = lemmas;
  // Only whole systems are supported, since the encoding needs the solutions; the expression and
  // equation slots keep their stubs and end in an internal error.
  self->discretize_sys = poly_sys;
  return self;
}

void DravinTranslatePolyFlow_destroy(Self self) { DravinTranslateFlowBase_destroy(self); }
