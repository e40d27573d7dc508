// Rewritings the structural engine applies before solving: negation normal
// form, one-point substitution of variables and sub-expressions defined by
// an equation, inlining of learned equalities, conjunct clusters, and
// miniscoping (independent disjuncts and conjuncts moved out of a
// quantifier). Every rewriting builds shared nodes and returns an
// equivalent formula.
#include <algorithm>
#include <climits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kavri/core/qe/structural/structural.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/fsm/sexp/SexpInliner.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {


NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
TarvoEnv_ptr env_of(StructuralContext_ptr c)
{
  return EnvObject_get_environment(ENV_OBJECT(StructuralContext_get_bdd_encoder(c)));
}

}  // namespace

node_ptr structural_expand_case_aux(TarvoEnv_ptr env, node_ptr c)
{
  ExprMgr_ptr em = em_of(env);
  if (c == nullptr) return c;
  const int t = node_get_type(c);
  if (t == FAILURE) {
    ErrorMgr_ptr errors = ErrorMgr_of(env);
    switch (ErrorMgr_failure_get_kind(errors, c)) {
      case 1: ErrorMgr_warning_case_not_exhaustive(errors, c); break;
      case 0: ErrorMgr_warning_possible_div_by_zero(errors, c); break;
      case 2: ErrorMgr_warning_possible_array_out_of_bounds(errors, c); break;
      default:
        // Any other failure is reported (which aborts), then warned as an
        // out-of-bounds access.
        ErrorMgr_report_failure_node(errors, c);
        ErrorMgr_warning_possible_array_out_of_bounds(errors, c);
        break;
    }
    return ExprMgr_true(em);
  }
  if (t != CASE && t != IFTHENELSE) return c;
  node_ptr cond = car(car(c));
  node_ptr value = cdr(car(c));
  if (node_get_type(cond) == TRUEEXP) return value;
  if (node_get_type(cond) == FALSEEXP) return cdr(c);
  return ExprMgr_or(em, ExprMgr_and(em, cond, value), ExprMgr_and(em, ExprMgr_not(em, cond), structural_expand_case_aux(env, cdr(c))));
}

node_ptr structural_mk_nnf(hash_ptr memo, NodeMgr_ptr nodes, node_ptr f, int p)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(nodes));
  node_ptr key = NodeMgr_find_node(nodes, CONS, f, NODE_FROM_INT(p));
  if (auto hit = (node_ptr)find_assoc(memo, key); hit != nullptr) return hit;
  auto pos = [&](node_ptr x) { return structural_mk_nnf(memo, nodes, x, 1); };
  auto neg = [&](node_ptr x) { return structural_mk_nnf(memo, nodes, x, 0); };
  auto lit = [&](node_ptr x) { return p ? x : Wff_make_not(nodes, x); };
  node_ptr r = nullptr;
  switch (node_get_type(f)) {
    case ATTIME: r = lit(NodeMgr_find_node(nodes, ATTIME, pos(car(f)), cdr(f))); break;
    case ARRAY:
    case EQUAL:
    case NOTEQUAL:
    case LT:
    case GT:
    case LE:
    case GE:
    case SETIN:
    case DOT:
    case BIT:
      r = lit(f);
      break;
    case FALSEEXP: r = p ? f : Wff_make_truth(nodes); break;
    case TRUEEXP: r = p ? f : Wff_make_falsity(nodes); break;
    case CASE:
    case IFTHENELSE: r = structural_mk_nnf(memo, nodes, structural_expand_case_aux(env, f), p); break;
    case IMPLIES:
      r = p ? Wff_make_or(nodes, neg(car(f)), pos(cdr(f))) : Wff_make_and(nodes, pos(car(f)), neg(cdr(f)));
      break;
    case OR:
      r = p ? Wff_make_or(nodes, pos(car(f)), pos(cdr(f))) : Wff_make_and(nodes, neg(car(f)), neg(cdr(f)));
      break;
    case AND:
      r = p ? Wff_make_and(nodes, pos(car(f)), pos(cdr(f))) : Wff_make_or(nodes, neg(car(f)), neg(cdr(f)));
      break;
    case IFF:
    case XNOR:
      r = p ? Wff_make_and(nodes, Wff_make_or(nodes, neg(car(f)), pos(cdr(f))), Wff_make_or(nodes, pos(car(f)), neg(cdr(f))))
            : Wff_make_or(nodes, Wff_make_and(nodes, pos(car(f)), neg(cdr(f))), Wff_make_and(nodes, neg(car(f)), pos(cdr(f))));
      break;
    case XOR:
      r = p ? Wff_make_or(nodes, Wff_make_and(nodes, pos(car(f)), neg(cdr(f))), Wff_make_and(nodes, neg(car(f)), pos(cdr(f))))
            : Wff_make_and(nodes, Wff_make_or(nodes, pos(car(f)), neg(cdr(f))), Wff_make_or(nodes, neg(car(f)), pos(cdr(f))));
      break;
    case NOT: r = structural_mk_nnf(memo, nodes, car(f), 1 - p); break;
    case NEXT: r = lit(NodeMgr_find_node(nodes, NEXT, pos(car(f)), nullptr)); break;
    case EXISTS: r = lit(NodeMgr_find_node(nodes, EXISTS, car(f), pos(cdr(f)))); break;
    case ATOM:
    case NUMBER:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
      ErrorMgr_internal_error(ErrorMgr_of(env), "structural_mk_nnf: unexpected leaf %d\n", node_get_type(f));
    case MOD: ErrorMgr_internal_error(ErrorMgr_of(env), "structural_mk_nnf: unexpected mod operator\n");
    default: ErrorMgr_internal_error(ErrorMgr_of(env), "structural_mk_nnf: unexpected TOKEN %d\n", node_get_type(f));
  }
  insert_assoc(memo, key, r);
  return r;
}

namespace {

/* ------------------------------------------------ one-point substitution */

bool occurs_in(node_ptr needle, node_ptr hay)
{
  if (hay == nullptr) return false;
  if (hay == needle) return true;
  if (node_is_terminal(hay) || node_get_type(hay) == BDD_LEAF) return false;
  return occurs_in(needle, car(hay)) || occurs_in(needle, cdr(hay));
}

bool mentions_any(StructuralContext_ptr ctx, node_ptr e, Set_t q)
{
  Set_t vars = StructuralContext_occurring(ctx, e);
  return Set_Intersects(vars, q);
}

node_ptr mark(NodeMgr_ptr nodes, node_ptr e) { return NodeMgr_find_node(nodes, SUBST_MARK, e, nullptr); }

}  // namespace

// Whether the equation var = value (of the kind IFF, EQUAL or EQDEF) can
// define a quantified variable away: every value the expression takes
// must be one the variable can take. Booleans and reals take every value
// of their kind, integers every integer value; a bounded range would
// still constrain the value, so such a variable keeps its equation
// (exists s : (s = n & b) with s of a range narrower than n's type is not
// b alone).
bool structural_var_takes_value(SymbTable_ptr st, node_ptr var, node_ptr value, int kind)
{
  if (kind == IFF) return true;
  node_ptr v = var;
  while (v != nullptr && (node_get_type(v) == NEXT || node_get_type(v) == ATTIME)) v = car(v);
  if (v == nullptr || !SymbTable_is_symbol_var(st, v)) return false;
  SymbType_ptr t = SymbTable_get_var_type(st, v);
  if (SymbType_is_boolean(t) || SymbType_is_real(t)) return true;
  if (!SymbType_is_integer(t)) return false;
  SymbType_ptr vt = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), value, nullptr);
  return vt != nullptr && (SymbType_is_integer(vt) || SymbType_is_pure_int_enum(vt));
}

void consider_varsubst(StructuralContext_ptr ctx, Set_t q, StructuralCandidate* best, node_ptr var, node_ptr value,
                       int kind)
{
  StructuralCandidate* b = best;
  if (!StructuralContext_is_var(ctx, var) || occurs_in(var, value)) return;
  const bool quantified = Set_IsMember(q, var);
  if (quantified && !structural_var_takes_value(StructuralContext_get_symb_table(ctx), var, value, kind)) return;
  if (b->score > 0) return;
  if (!quantified && mentions_any(ctx, value, q)) return;
  *b = StructuralCandidate{1, var, value, kind};
}

void find_best_varsubst(StructuralContext_ptr ctx, Set_t q, node_ptr f, bool positive, StructuralCandidate* best)
{
  StructuralCandidate* b = best;
  if (f == nullptr || b->score > 0) return;
  TarvoEnv_ptr env = env_of(ctx);
  ExprMgr_ptr em = em_of(env);
  const int t = node_get_type(f);
  if (positive && t == AND) {
    find_best_varsubst(ctx, q, car(f), true, best);
    find_best_varsubst(ctx, q, cdr(f), true, best);
  } else if (!positive && t == OR) {
    find_best_varsubst(ctx, q, car(f), false, best);
    find_best_varsubst(ctx, q, cdr(f), false, best);
  } else if (t == NOT) {
    find_best_varsubst(ctx, q, car(f), !positive, best);
  } else if (positive && (t == EQUAL || t == IFF)) {
    consider_varsubst(ctx, q, best, car(f), cdr(f), t);
    consider_varsubst(ctx, q, best, cdr(f), car(f), t);
  } else if (positive) {
    consider_varsubst(ctx, q, best, f, ExprMgr_true(em), IFF);
  } else if (t == IFF) {
    consider_varsubst(ctx, q, best, car(f), ExprMgr_not(em, cdr(f)), IFF);
    consider_varsubst(ctx, q, best, cdr(f), ExprMgr_not(em, car(f)), IFF);
  } else {
    consider_varsubst(ctx, q, best, f, ExprMgr_false(em), IFF);
  }
}

node_ptr consider_subexpr_substitution(StructuralContext_ptr ctx, Set_t q, hash_ptr table, node_ptr t, node_ptr v)
{
  // A quantifier is never a key: its children are its variables and a body
  // in which they are bound. (As a key, exists y : y > x + 1 in
  // exists x : (y = x + 1 & exists y : y > x + 1) gets the outer y's
  // value substituted below its own binding of y.)
  if (t == nullptr || node_get_type(t) == EXISTS || find_assoc(table, t) != nullptr) return nullptr;
  if (!mentions_any(ctx, t, q) || mentions_any(ctx, v, q)) return nullptr;
  insert_assoc(table, t, v);
  if (node_is_terminal(t)) return t;
  NodeMgr_ptr nodes = nodes_of(env_of(ctx));
  return NodeMgr_find_node(nodes, node_get_type(t), car(t) != nullptr ? mark(nodes, car(t)) : nullptr,
                           cdr(t) != nullptr ? mark(nodes, cdr(t)) : nullptr);
}

// The copy of `f` whose parts that must receive the substitutions of
// `table` are wrapped in SUBST_MARK; null when no pair was found. Every
// pair (t, v) is a fact that holds wherever f holds (it is found through
// conjunctive positions only), so t may become v anywhere outside the
// equation that states it.
node_ptr find_substitutable_subexprs(StructuralContext_ptr ctx, Set_t q, node_ptr f, bool positive, hash_ptr table)
{
  if (f == nullptr) return nullptr;
  TarvoEnv_ptr env = env_of(ctx);
  ExprMgr_ptr em = em_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  const int t = node_get_type(f);
  auto pair = [&](node_ptr a, node_ptr va, node_ptr b, node_ptr vb) -> node_ptr {
    if (node_ptr m = consider_subexpr_substitution(ctx, q, table, a, va)) return NodeMgr_find_node(nodes, t, m, mark(nodes, cdr(f)));
    if (node_ptr m = consider_subexpr_substitution(ctx, q, table, b, vb)) return NodeMgr_find_node(nodes, t, mark(nodes, car(f)), m);
    return nullptr;
  };
  if (positive && (t == IFF || t == EQUAL)) return pair(car(f), cdr(f), cdr(f), car(f));
  if ((positive && t == AND) || (!positive && t == OR)) {
    node_ptr l = find_substitutable_subexprs(ctx, q, car(f), positive, table);
    node_ptr r = find_substitutable_subexprs(ctx, q, cdr(f), positive, table);
    if (l == nullptr && r == nullptr) return nullptr;
    return NodeMgr_find_node(nodes, t, l != nullptr ? l : mark(nodes, car(f)), r != nullptr ? r : mark(nodes, cdr(f)));
  }
  if (t == NOT) {
    node_ptr x = find_substitutable_subexprs(ctx, q, car(f), !positive, table);
    return x != nullptr ? NodeMgr_find_node(nodes, NOT, x, nullptr) : nullptr;
  }
  if (!positive && t == IFF) return pair(car(f), ExprMgr_not(em, cdr(f)), cdr(f), ExprMgr_not(em, car(f)));
  return consider_subexpr_substitution(ctx, q, table, f, positive ? ExprMgr_true(em) : ExprMgr_false(em));
}

/* ------------------------------------------------------------ clusters */

void accumulate_conjs(TarvoEnv_ptr env, node_ptr f, bool positive, std::vector<node_ptr>& out)
{
  const int t = node_get_type(f);
  if ((positive && t == AND) || (!positive && t == OR)) {
    accumulate_conjs(env, car(f), positive, out);
    accumulate_conjs(env, cdr(f), positive, out);
    return;
  }
  if (t == NOT) {
    accumulate_conjs(env, car(f), !positive, out);
    return;
  }
  node_ptr c = positive ? f : ExprMgr_not(em_of(env), f);
  if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
}

void ExtractTopLevelOperators(node_ptr f, int op, std::vector<node_ptr>& out)
{
  if (f != nullptr && node_get_type(f) == op) {
    ExtractTopLevelOperators(car(f), op, out);
    ExtractTopLevelOperators(cdr(f), op, out);
  } else if (std::find(out.begin(), out.end(), f) == out.end()) {
    out.push_back(f);
  }
}

void ExtractTopLevelDisjuncts(node_ptr f, std::vector<node_ptr>& out) { ExtractTopLevelOperators(f, OR, out); }

bool ExprIsQuantifierFree(TarvoEnv_ptr env, node_ptr f) { return qe_is_quantifier_free_formula(env, f); }

bool IsConjDisj(node_ptr f)
{
  if (f == nullptr || node_get_type(f) != AND) return false;
  std::vector<node_ptr> cs;
  ExtractTopLevelOperators(f, AND, cs);
  return std::any_of(cs.begin(), cs.end(), [](node_ptr c) { return node_get_type(c) == OR; });
}

void ExtractConjDisj(TarvoEnv_ptr env, node_ptr f, node_ptr* rest, std::vector<node_ptr>& disjunctive)
{
  ExprMgr_ptr em = em_of(env);
  std::vector<node_ptr> cs;
  ExtractTopLevelOperators(f, AND, cs);
  *rest = ExprMgr_true(em);
  for (node_ptr c : cs) {
    if (node_get_type(c) == OR) disjunctive.push_back(c);
    else *rest = ExprMgr_and(em, *rest, c);
  }
}

namespace {

node_ptr mk_exists_over(TarvoEnv_ptr env, Set_t vars, node_ptr body)
{
  std::vector<node_ptr> v;
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it))
    v.push_back((node_ptr)Set_GetMember(vars, it));
  std::sort(v.begin(), v.end());
  node_ptr list = nullptr;
  for (node_ptr x : v) list = NodeMgr_find_node(nodes_of(env), CONS, x, list);
  return NodeMgr_find_node(nodes_of(env), EXISTS, list, body);
}

// A conjunction or quantifier body the expression inliner may read: it
// knows neither quantifiers (it would substitute into their variable
// lists and below their bindings) nor BDD leaves.
bool inlinable(node_ptr f)
{
  if (f == nullptr || node_is_terminal(f)) return true;
  switch (node_get_type(f)) {
    case EXISTS:
    case BDD_LEAF:
    case SUBST_MARK:
      return false;
    default:
      return inlinable(car(f)) && inlinable(cdr(f));
  }
}

// Variables (next and timed ones in their own form) of an expression.
std::vector<node_ptr> dependencies(SymbTable_ptr st, node_ptr e)
{
  Set_t deps = Formula_GetDependenciesByType(st, e, nullptr, VFT_CNIF, true);
  std::vector<node_ptr> out;
  for (Set_Iterator_t it = Set_GetFirstIter(deps); !Set_IsEndIter(it); it = Set_GetNextIter(it))
    out.push_back((node_ptr)Set_GetMember(deps, it));
  Set_ReleaseSet(deps);
  return out;
}

// The inliner's result for ∃vars. body: the inlined body with the
// invariant and the learned equivalences (v = e) that the free variables
// still need. An equivalence of a quantified variable is left out only
// when it says nothing: its variable occurs nowhere else (not in the
// inlined body, the invariant, another kept equivalence or a value of
// another left-out one) and can take every value of its value, so the
// quantifier satisfies it whatever the other variables are.
node_ptr inline_exists(StructuralContext_ptr ctx, node_ptr f)
{
  TarvoEnv_ptr env = env_of(ctx);
  ExprMgr_ptr em = em_of(env);
  SymbTable_ptr st = StructuralContext_get_symb_table(ctx);
  Set_t q = StructuralContext_occurring(ctx, car(f));
  SexpInliner_ptr inliner = SexpInliner_create(st, (unsigned)std::max(0, StructuralContext_get_inline_num(ctx)));
  InlineRes_ptr res = SexpInliner_inline(inliner, cdr(f), nullptr);
  node_ptr inlined = InlineRes_get_inlined_expr(res);
  node_ptr invariant = InlineRes_get_invariant_expr(res);
  std::vector<node_ptr> order;
  std::unordered_map<node_ptr, node_ptr> equivalence;
  Set_t equivs = InlineRes_get_equivalences(res);
  for (Set_Iterator_t it = Set_GetFirstIter(equivs); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto eq = (node_ptr)Set_GetMember(equivs, it);
    if (equivalence.emplace(car(eq), reduce(st, eq)).second) order.push_back(car(eq));
  }
  InlineRes_destroy(res);
  SexpInliner_destroy(inliner);

  std::unordered_set<node_ptr> done, elsewhere;
  for (node_ptr d : dependencies(st, ExprMgr_and(em, inlined, invariant))) elsewhere.insert(d);
  std::vector<node_ptr> work;
  for (node_ptr v : order) {
    node_ptr eq = equivalence[v];
    const bool quantified = Set_IsMember(q, v);
    if (!quantified || elsewhere.count(v) != 0 || !structural_var_takes_value(st, v, cdr(eq), node_get_type(eq)))
      work.push_back(v);
  }
  node_ptr kept = ExprMgr_true(em);
  for (;;) {
    while (!work.empty()) {
      node_ptr v = work.back();
      work.pop_back();
      if (!done.insert(v).second) continue;
      auto it = equivalence.find(v);
      if (it == equivalence.end()) continue;
      kept = ExprMgr_and(em, kept, it->second);
      for (node_ptr d : dependencies(st, it->second))
        if (done.count(d) == 0) work.push_back(d);
    }
    // A left-out equivalence whose value reads a left-out variable stays:
    // the left-out ones then define their variables from kept ones only.
    for (node_ptr v : order) {
      if (done.count(v) != 0) continue;
      for (node_ptr d : dependencies(st, cdr(equivalence[v])))
        if (equivalence.count(d) != 0 && done.count(d) == 0) {
          work.push_back(v);
          break;
        }
    }
    if (work.empty()) break;
  }
  node_ptr body = ExprMgr_and(em, inlined, ExprMgr_and(em, invariant, kept));
  return NodeMgr_find_node(nodes_of(env), EXISTS, car(f), body);
}

node_ptr inline_conjunction(StructuralContext_ptr ctx, node_ptr f)
{
  SexpInliner_ptr inliner =
      SexpInliner_create(StructuralContext_get_symb_table(ctx), (unsigned)std::max(0, StructuralContext_get_inline_num(ctx)));
  InlineRes_ptr res = SexpInliner_inline(inliner, f, nullptr);
  node_ptr r = InlineRes_get_result(res);
  InlineRes_destroy(res);
  SexpInliner_destroy(inliner);
  return r;
}

}  // namespace

node_ptr _DNF(StructuralContext_ptr ctx, node_ptr exists, Set_t q)
{
  TarvoEnv_ptr env = env_of(ctx);
  ExprMgr_ptr em = em_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr a = nullptr;
  std::vector<node_ptr> disjunctive;
  ExtractConjDisj(env, cdr(exists), &a, disjunctive);
  std::vector<std::vector<node_ptr>> lists;
  for (node_ptr c : disjunctive) {
    std::vector<node_ptr> ds;
    ExtractTopLevelDisjuncts(c, ds);
    std::vector<node_ptr> choices;
    node_ptr free_part = ExprMgr_false(em);
    // The quantifier-free disjuncts are one choice, joined; each disjunct
    // holding a quantifier is a choice of its own.
    for (node_ptr d : ds) {
      if (ExprIsQuantifierFree(env, d)) free_part = ExprMgr_or(em, free_part, d);
      else choices.push_back(d);
    }
    if (node_get_type(free_part) != FALSEEXP) choices.insert(choices.begin(), free_part);
    lists.push_back(choices);
  }
  node_ptr inside = ExprMgr_false(em), outside = ExprMgr_false(em);
  std::vector<size_t> pick(lists.size(), 0);
  for (;;) {
    node_ptr t = a;
    for (size_t i = 0; i < lists.size(); ++i) t = ExprMgr_and(em, t, lists[i][pick[i]]);
    StructuralContext_get_statistics(ctx)->dnf_terms++;
    if (mentions_any(ctx, t, q)) inside = ExprMgr_or(em, inside, NodeMgr_find_node(nodes, EXISTS, car(exists), t));
    else outside = ExprMgr_or(em, outside, t);
    size_t i = 0;
    while (i < lists.size() && ++pick[i] == lists[i].size()) pick[i++] = 0;
    if (i == lists.size()) break;
  }
  return ExprMgr_or(em, outside, inside);
}

// The memo is the environment's, shared by every run; the package forgets
// it when it quits, before the nodes it holds can go.
node_ptr structuralWff2Nnf(TarvoEnv_ptr env, node_ptr formula)
{
  return structural_mk_nnf(TarvoEnv_get_handled_hash_ptr(env, STRUCTURAL_NNF_HASH), nodes_of(env), formula, 1);
}

node_ptr structural_ll_inline_recur(StructuralContext_ptr ctx, node_ptr f)
{
  if (f == nullptr) return f;
  TarvoEnv_ptr env = env_of(ctx);
  ExprMgr_ptr em = em_of(env);
  switch (node_get_type(f)) {
    case AND: {
      if (inlinable(f)) return inline_conjunction(ctx, f);
      // The quantifier-free conjuncts are inlined together, the others
      // one by one.
      std::vector<node_ptr> cs;
      ExtractTopLevelOperators(f, AND, cs);
      node_ptr plain = ExprMgr_true(em), quantified = ExprMgr_true(em);
      for (node_ptr c : cs) {
        if (inlinable(c)) plain = ExprMgr_and(em, plain, c);
        else quantified = ExprMgr_and(em, quantified, structural_ll_inline_recur(ctx, c));
      }
      if (node_get_type(plain) == AND) plain = inline_conjunction(ctx, plain);
      return ExprMgr_and(em, plain, quantified);
    }
    case EXISTS:
      if (inlinable(cdr(f))) return inline_exists(ctx, f);
      return NodeMgr_find_node(nodes_of(env), EXISTS, car(f), structural_ll_inline_recur(ctx, cdr(f)));
    case OR:
      return ExprMgr_or(em, structural_ll_inline_recur(ctx, car(f)), structural_ll_inline_recur(ctx, cdr(f)));
    default:
      return f;
  }
}

node_ptr Structural_Simplify(StructuralContext_ptr ctx, node_ptr f)
{
  TarvoEnv_ptr env = env_of(ctx);
  ExprMgr_ptr em = em_of(env);
  SymbTable_ptr st = st_of(env);
  if (f == nullptr || node_is_terminal(f) || node_get_type(f) == BDD_LEAF) return f;
  if (node_get_type(f) != EXISTS) {
    const int t = node_get_type(f);
    node_ptr l = Structural_Simplify(ctx, car(f));
    node_ptr r = Structural_Simplify(ctx, cdr(f));
    if (t == EBU || t == ABU || t == EBF || t == EBG || t == ABF || t == ABG) return ExprMgr_resolve(em, st, t, l, cdr(f));
    return ExprMgr_resolve(em, st, t, l, r);
  }
  Set_t q = StructuralContext_occurring(ctx, car(f));
  node_ptr body = cdr(f);
  node_ptr kept = ExprMgr_true(em);
  if (StructuralContext_get_option_inline(ctx)) {
    for (;;) {
      // Variables defined by an equation.
      for (;;) {
        StructuralCandidate best;
        find_best_varsubst(ctx, q, body, true, &best);
        if (best.score == INT_MIN) break;
        body = substitute(st, body, best.var, best.value);
        if (!Set_IsMember(q, best.var)) {
          node_ptr eq = best.kind == IFF ? ExprMgr_iff(em, best.var, best.value) : ExprMgr_equal(em, best.var, best.value, st);
          kept = ExprMgr_and(em, kept, eq);
        }
      }
      // Sub-expressions defined by an equation: replaced everywhere but in
      // the equation itself.
      hash_ptr table = new_assoc();
      node_ptr marked = find_substitutable_subexprs(ctx, q, body, true, table);
      node_ptr next = marked != nullptr ? substitute_marked_recur(st, marked, table) : body;
      free_assoc(table);
      if (next == body) break;
      body = next;
    }
  }
  node_ptr q_body = mentions_any(ctx, body, q) ? NodeMgr_find_node(nodes_of(env), EXISTS, car(f), body) : body;
  return ExprMgr_and(em, kept, q_body);
}

void Structural_Add_indep_conjs(StructuralContext_ptr ctx, Set_t vars, Olist_ptr out, node_ptr f)
{
  TarvoEnv_ptr env = env_of(ctx);
  ExprMgr_ptr em = em_of(env);
  std::vector<node_ptr> c;
  accumulate_conjs(env, f, true, c);
  node_ptr indep = ExprMgr_true(em);
  std::vector<node_ptr> clusters;
  for (int i = (int)c.size() - 1; i >= 0; --i) {
    Set_t d = StructuralContext_occurring(ctx, c[i]);
    const bool relevant = Set_Intersects(d, vars);
    if (!relevant) {
      indep = ExprMgr_and(em, indep, c[i]);
      continue;
    }
    if (i == 0) {
      clusters.push_back(c[0]);
      break;
    }
    int j = i - 1;
    for (; j >= 0; --j) {
      Set_t dj = StructuralContext_occurring(ctx, c[j]);
      bool shares = false;
      for (Set_Iterator_t it = Set_GetFirstIter(d); !Set_IsEndIter(it) && !shares; it = Set_GetNextIter(it))
        shares = Set_IsMember(vars, Set_GetMember(d, it)) && Set_IsMember(dj, Set_GetMember(d, it));
      if (shares) break;
    }
    if (j >= 0) c[j] = ExprMgr_and(em, c[j], c[i]);
    else clusters.push_back(c[i]);
  }
  Olist_append(out, indep);
  for (node_ptr cl : clusters) Olist_append(out, cl);
}

namespace {

// What the low-level pipeline does to a formula before miniscoping it:
// NEXT to the leaves, reduced, negation normal form, inlined (with the
// option), one-point simplification.
node_ptr child_pipeline(StructuralContext_ptr ctx, SymbTable_ptr st, node_ptr f)
{
  TarvoEnv_ptr env = env_of(ctx);
  f = StructuralContext_next_to_leaves(ctx, f, false);
  f = reduce(st, f);
  f = structuralWff2Nnf(env, f);
  if (StructuralContext_get_option_inline(ctx)) f = structural_ll_inline_recur(ctx, f);
  return Structural_Simplify(ctx, f);
}

}  // namespace

node_ptr Structural_prepare(StructuralContext_ptr ctx, SymbTable_ptr st, node_ptr f)
{
  return structuralLLSimplifyrecur(ctx, st, child_pipeline(ctx, st, f));
}

node_ptr structuralLLSimplifyrecur(StructuralContext_ptr ctx, SymbTable_ptr st, node_ptr f)
{
  TarvoEnv_ptr env = env_of(ctx);
  ExprMgr_ptr em = em_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  hash_ptr marks = StructuralContext_get_simplify_hash(ctx);
  if (f == nullptr || node_is_terminal(f) || find_assoc(marks, f) != nullptr || ExprIsQuantifierFree(env, f)) return f;
  auto marked = [&](node_ptr g) { return find_assoc(marks, g) != nullptr; };
  auto mark = [&](node_ptr g) { insert_assoc(marks, g, g); };
  node_ptr g = f;
  for (;;) {
    const int t = node_get_type(g);
    node_ptr next = nullptr;
    if (t != EXISTS) {
      if (marked(g)) break;
      // Each formula child through the pipeline, then miniscoped. A term
      // child is only walked down: put through the pipeline, the
      // receptiveness check of INIT (!b0 | b2) & !b2, TRANS b0 & (!i1 |
      // !next(b1)) over inputs i0, i1 stops with "b0" undefined
      // (ReceptProblem.RandomModelsAgreeWithExplicitStates).
      auto child = [&](node_ptr c) {
        if (c == nullptr || !qe_is_formula(env, c)) return structuralLLSimplifyrecur(ctx, st, c);
        return structuralLLSimplifyrecur(ctx, st, child_pipeline(ctx, st, c));
      };
      node_ptr l = child(car(g));
      node_ptr r = child(cdr(g));
      next = t == CONS || t == COLON ? NodeMgr_find_node(nodes, t, l, r) : ExprMgr_resolve(em, st, t, l, r);
    } else {
      Set_t q = StructuralContext_occurring(ctx, car(g));
      node_ptr body = cdr(g);
      if (body != nullptr && node_get_type(body) == OR) {
        // Disjuncts free of the quantified variables leave the quantifier.
        std::vector<node_ptr> ds;
        ExtractTopLevelDisjuncts(body, ds);
        node_ptr D = ExprMgr_false(em), I = ExprMgr_false(em);
        for (node_ptr d : ds) {
          if (mentions_any(ctx, d, q)) D = ExprMgr_or(em, D, d);
          else I = ExprMgr_or(em, I, d);
        }
        if (node_get_type(I) == FALSEEXP) break;
        g = ExprMgr_or(em, I, NodeMgr_find_node(nodes, EXISTS, car(g), D));
        continue;
      }
      if (StructuralContext_get_option_dnf(ctx) && IsConjDisj(body)) {
        // An expansion whose every list has one choice gives the body back
        // (its one term is the body): expanding it again would never end.
        node_ptr expanded = _DNF(ctx, g, q);
        if (expanded == g) break;
        g = expanded;
        continue;
      }
      if (!StructuralContext_get_options(ctx)->analyze_conjuncts || body == nullptr || node_get_type(body) != AND ||
          !ExprIsQuantifierFree(env, body) || marked(g))
        break;
      // One quantifier per cluster of conjuncts connected by quantified
      // variables; the independent conjuncts leave the quantifier.
      Olist_ptr parts = Olist_create();
      Structural_Add_indep_conjs(ctx, q, parts, body);
      Oiter it = Olist_first(parts);
      next = (node_ptr)Oiter_element(it);
      // The clusters in node order, then taken one at a time, always the
      // one with the fewest occurring variables (the first of them on ties).
      std::vector<node_ptr> clusters;
      for (it = Oiter_next(it); !Oiter_is_end(it); it = Oiter_next(it)) clusters.push_back((node_ptr)Oiter_element(it));
      std::sort(clusters.begin(), clusters.end());
      std::vector<std::pair<int, node_ptr>> by_size;
      for (node_ptr cl : clusters) by_size.emplace_back((int)Set_GiveCardinality(StructuralContext_occurring(ctx, cl)), cl);
      std::stable_sort(by_size.begin(), by_size.end(),
                       [](const std::pair<int, node_ptr>& x, const std::pair<int, node_ptr>& y) { return x.first < y.first; });
      for (const auto& sized : by_size) {
        node_ptr cl = sized.second;
        Set_t cv = Set_Copy(StructuralContext_occurring(ctx, cl));
        cv = Set_Intersection(cv, q);
        next = ExprMgr_and(em, next, mk_exists_over(env, cv, cl));
        Set_ReleaseSet(cv);
      }
      Olist_destroy(parts);
    }
    // A pass that rebuilt g: g is done; a changed formula gets a second pass.
    mark(g);
    if (next == g) break;
    g = next;
  }
  mark(g);
  return g;
}
