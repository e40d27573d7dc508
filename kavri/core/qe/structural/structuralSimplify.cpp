// Rewritings the structural engine applies before solving: negation normal
// form, one-point substitution of variables defined by an equation,
// conjunct clusters, and miniscoping (independent disjuncts and conjuncts
// moved out of a quantifier). Every rewriting builds shared nodes and
// returns an equivalent formula.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "kavri/core/qe/structural/structural.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

const char* const kNnfHash = "___structural_NNF_hash___";

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
TarvoEnv_ptr env_of(StructuralContext_ptr c)
{
  return EnvObject_get_environment(ENV_OBJECT(StructuralContext_get_bdd_encoder(c)));
}

node_ptr expand_case(TarvoEnv_ptr env, node_ptr c)
{
  ExprMgr_ptr em = em_of(env);
  if (c == nullptr) return c;
  const int t = node_get_type(c);
  if (t == FAILURE) {
    ErrorMgr_ptr errors = ErrorMgr_of(env);
    switch (ErrorMgr_failure_get_kind(errors, c)) {
      case 1: ErrorMgr_warning_case_not_exhaustive(errors, c); break;
      case 0: ErrorMgr_warning_possible_div_by_zero(errors, c); break;
      default: ErrorMgr_warning_possible_array_out_of_bounds(errors, c); break;
    }
    return ExprMgr_true(em);
  }
  if (t != CASE && t != IFTHENELSE) return c;
  node_ptr cond = car(car(c));
  node_ptr value = cdr(car(c));
  if (node_get_type(cond) == TRUEEXP) return value;
  if (node_get_type(cond) == FALSEEXP) return cdr(c);
  return ExprMgr_or(em, ExprMgr_and(em, cond, value), ExprMgr_and(em, ExprMgr_not(em, cond), expand_case(env, cdr(c))));
}

node_ptr mk_nnf(TarvoEnv_ptr env, hash_ptr memo, node_ptr f, int p)
{
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr key = NodeMgr_find_node(nodes, CONS, f, NODE_FROM_INT(p));
  if (auto hit = (node_ptr)find_assoc(memo, key); hit != nullptr) return hit;
  auto pos = [&](node_ptr x) { return mk_nnf(env, memo, x, 1); };
  auto neg = [&](node_ptr x) { return mk_nnf(env, memo, x, 0); };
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
    case BDD_LEAF:
    case CAST_BOOL:
      r = lit(f);
      break;
    case FALSEEXP: r = p ? f : Wff_make_truth(nodes); break;
    case TRUEEXP: r = p ? f : Wff_make_falsity(nodes); break;
    case CASE:
    case IFTHENELSE: r = mk_nnf(env, memo, expand_case(env, f), p); break;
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
    case XOR: {
      const bool iff = node_get_type(f) != XOR;
      node_ptr a = car(f), b = cdr(f);
      if (iff == (p == 1))
        r = Wff_make_and(nodes, Wff_make_or(nodes, neg(a), pos(b)), Wff_make_or(nodes, pos(a), neg(b)));
      else
        r = Wff_make_or(nodes, Wff_make_and(nodes, pos(a), neg(b)), Wff_make_and(nodes, neg(a), pos(b)));
      break;
    }
    case NOT: r = mk_nnf(env, memo, car(f), 1 - p); break;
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

/* ------------------------------------------------ one-point substitution */

struct Candidate {
  node_ptr var = nullptr;
  node_ptr value = nullptr;
  int kind = -1;
};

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

// A quantified variable may be replaced by its defining value only when its
// type puts no bound on the value (reals, integers) or the equation is
// between booleans: a bounded range would otherwise constrain the value.
bool unbounded(StructuralContext_ptr ctx, node_ptr var, int kind)
{
  if (kind == IFF) return true;
  SymbTable_ptr st = st_of(env_of(ctx));
  node_ptr v = node_get_type(var) == NEXT ? car(var) : var;
  if (!SymbTable_is_symbol_var(st, v)) return false;
  SymbType_ptr t = SymbTable_get_var_type(st, v);
  return SymbType_is_infinite_precision(t) || SymbType_is_boolean(t);
}

void consider(StructuralContext_ptr ctx, Set_t q, Candidate& best, node_ptr var, node_ptr value, int kind)
{
  if (best.var != nullptr) return;
  if (!StructuralContext_is_var(ctx, var) || occurs_in(var, value)) return;
  const bool quantified = Set_IsMember(q, var);
  if (quantified && !unbounded(ctx, var, kind)) return;
  if (!quantified && mentions_any(ctx, value, q)) return;
  best = Candidate{var, value, kind};
}

void find_best(StructuralContext_ptr ctx, Set_t q, node_ptr f, bool positive, Candidate& best)
{
  if (f == nullptr || best.var != nullptr) return;
  TarvoEnv_ptr env = env_of(ctx);
  ExprMgr_ptr em = em_of(env);
  const int t = node_get_type(f);
  if (positive && t == AND) {
    find_best(ctx, q, car(f), true, best);
    find_best(ctx, q, cdr(f), true, best);
  } else if (!positive && t == OR) {
    find_best(ctx, q, car(f), false, best);
    find_best(ctx, q, cdr(f), false, best);
  } else if (t == NOT) {
    find_best(ctx, q, car(f), !positive, best);
  } else if (positive && (t == EQUAL || t == IFF)) {
    consider(ctx, q, best, car(f), cdr(f), t);
    consider(ctx, q, best, cdr(f), car(f), t);
  } else if (positive) {
    consider(ctx, q, best, f, ExprMgr_true(em), IFF);
  } else if (t == IFF) {
    consider(ctx, q, best, car(f), ExprMgr_not(em, cdr(f)), IFF);
    consider(ctx, q, best, cdr(f), ExprMgr_not(em, car(f)), IFF);
  } else {
    consider(ctx, q, best, f, ExprMgr_false(em), IFF);
  }
}

node_ptr substitute(TarvoEnv_ptr env, node_ptr e, node_ptr from, node_ptr to,
                    std::unordered_map<node_ptr, node_ptr>& memo)
{
  if (e == from) return to;
  if (e == nullptr || node_is_terminal(e) || node_get_type(e) == BDD_LEAF) return e;
  if (auto it = memo.find(e); it != memo.end()) return it->second;
  node_ptr r;
  const int t = node_get_type(e);
  if (t == EXISTS) r = NodeMgr_find_node(nodes_of(env), EXISTS, car(e), substitute(env, cdr(e), from, to, memo));
  else if (t == CONS || t == COLON || t == CASE || t == IFTHENELSE)
    r = NodeMgr_find_node(nodes_of(env), t, substitute(env, car(e), from, to, memo), substitute(env, cdr(e), from, to, memo));
  else
    r = ExprMgr_resolve(em_of(env), st_of(env), t, substitute(env, car(e), from, to, memo),
                        substitute(env, cdr(e), from, to, memo));
  memo[e] = r;
  return r;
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

void disjuncts(node_ptr f, std::vector<node_ptr>& out)
{
  if (node_get_type(f) == OR) {
    disjuncts(car(f), out);
    disjuncts(cdr(f), out);
  } else if (std::find(out.begin(), out.end(), f) == out.end()) {
    out.push_back(f);
  }
}

void conjuncts_of(node_ptr f, std::vector<node_ptr>& out)
{
  if (node_get_type(f) == AND) {
    conjuncts_of(car(f), out);
    conjuncts_of(cdr(f), out);
  } else if (std::find(out.begin(), out.end(), f) == out.end()) {
    out.push_back(f);
  }
}

// The expansion of EXISTS V. (A & (d11 | d12 ...) & (d21 | ...) ...) into
// the disjunction of EXISTS V. (A & d1i & d2j ...) over every choice of one
// disjunct per disjunctive conjunct (terms free of V stay outside the
// quantifiers). Within a conjunct, the disjuncts free of V count as one.
// Null when no conjunct has two choices, or when the terms would be more
// than the limit below: the expansion is exponential, and leaving the
// body alone changes nothing but the shape of the problems.
node_ptr dnf_expansion(StructuralContext_ptr ctx, node_ptr exists, Set_t q)
{
  const size_t kLimit = 256;
  TarvoEnv_ptr env = env_of(ctx);
  ExprMgr_ptr em = em_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  std::vector<node_ptr> cs;
  conjuncts_of(cdr(exists), cs);
  node_ptr a = ExprMgr_true(em);
  std::vector<std::vector<node_ptr>> lists;
  size_t terms = 1;
  for (node_ptr c : cs) {
    if (node_get_type(c) != OR) {
      a = ExprMgr_and(em, a, c);
      continue;
    }
    std::vector<node_ptr> ds;
    disjuncts(c, ds);
    std::vector<node_ptr> choices;
    node_ptr free_part = ExprMgr_false(em);
    for (node_ptr d : ds) {
      if (mentions_any(ctx, d, q)) choices.push_back(d);
      else free_part = ExprMgr_or(em, free_part, d);
    }
    if (node_get_type(free_part) != FALSEEXP) choices.push_back(free_part);
    if (choices.size() < 2) {
      a = ExprMgr_and(em, a, c);
      continue;
    }
    terms *= choices.size();
    if (terms > kLimit) return nullptr;
    lists.push_back(choices);
  }
  if (lists.empty()) return nullptr;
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

}  // namespace

node_ptr structuralWff2Nnf(TarvoEnv_ptr env, node_ptr formula)
{
  return mk_nnf(env, TarvoEnv_get_handled_hash_ptr(env, kNnfHash), formula, 1);
}

node_ptr Structural_Simplify(StructuralContext_ptr ctx, node_ptr f)
{
  TarvoEnv_ptr env = env_of(ctx);
  ExprMgr_ptr em = em_of(env);
  if (f == nullptr || node_is_terminal(f) || node_get_type(f) == BDD_LEAF) return f;
  if (node_get_type(f) != EXISTS) {
    const int t = node_get_type(f);
    node_ptr l = Structural_Simplify(ctx, car(f));
    node_ptr r = Structural_Simplify(ctx, cdr(f));
    if (t == CONS || t == COLON || t == CASE || t == IFTHENELSE) return NodeMgr_find_node(nodes_of(env), t, l, r);
    return ExprMgr_resolve(em, st_of(env), t, l, r);
  }
  Set_t q = StructuralContext_occurring(ctx, car(f));
  node_ptr body = Structural_Simplify(ctx, cdr(f));
  node_ptr kept = ExprMgr_true(em);
  if (StructuralContext_get_options(ctx)->inline_) {
    for (;;) {
      Candidate best;
      find_best(ctx, q, body, true, best);
      if (best.var == nullptr) break;
      std::unordered_map<node_ptr, node_ptr> memo;
      body = substitute(env, body, best.var, best.value, memo);
      if (!Set_IsMember(q, best.var)) {
        node_ptr eq = best.kind == IFF ? ExprMgr_iff(em, best.var, best.value)
                                       : ExprMgr_equal(em, best.var, best.value, st_of(env));
        kept = ExprMgr_and(em, kept, eq);
      }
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

node_ptr structuralLLSimplifyrecur(StructuralContext_ptr ctx, SymbTable_ptr st, node_ptr f)
{
  TarvoEnv_ptr env = env_of(ctx);
  ExprMgr_ptr em = em_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  hash_ptr marks = StructuralContext_get_simplify_hash(ctx);
  if (f == nullptr || node_is_terminal(f) || find_assoc(marks, f) != nullptr || qe_is_quantifier_free_formula(env, f))
    return f;
  auto mark = [&](node_ptr r) {
    insert_assoc(marks, r, r);
    return r;
  };
  const int t = node_get_type(f);
  if (t != EXISTS) {
    node_ptr l = structuralLLSimplifyrecur(ctx, st, car(f));
    node_ptr r = structuralLLSimplifyrecur(ctx, st, cdr(f));
    return mark(t == CONS || t == COLON ? NodeMgr_find_node(nodes, t, l, r) : ExprMgr_resolve(em, st, t, l, r));
  }
  Set_t q = StructuralContext_occurring(ctx, car(f));
  node_ptr body = structuralLLSimplifyrecur(ctx, st, cdr(f));
  if (!mentions_any(ctx, body, q)) return mark(body);
  if (node_get_type(body) == OR) {
    // Disjuncts free of the quantified variables leave the quantifier.
    std::vector<node_ptr> ds;
    disjuncts(body, ds);
    node_ptr D = ExprMgr_false(em), I = ExprMgr_false(em);
    for (node_ptr d : ds) {
      if (mentions_any(ctx, d, q)) D = ExprMgr_or(em, D, d);
      else I = ExprMgr_or(em, I, d);
    }
    node_ptr ex = mark(NodeMgr_find_node(nodes, EXISTS, car(f), D));
    return node_get_type(I) == FALSEEXP ? ex : mark(ExprMgr_or(em, I, ex));
  }
  if (StructuralContext_get_option_dnf(ctx) && node_get_type(body) == AND) {
    if (node_ptr expanded = dnf_expansion(ctx, NodeMgr_find_node(nodes, EXISTS, car(f), body), q))
      return mark(structuralLLSimplifyrecur(ctx, st, expanded));
  }
  if (StructuralContext_get_options(ctx)->analyze_conjuncts && node_get_type(body) == AND &&
      qe_is_quantifier_free_formula(env, body)) {
    // One quantifier per cluster of conjuncts connected by quantified
    // variables; the independent conjuncts leave the quantifier.
    Olist_ptr parts = Olist_create();
    Structural_Add_indep_conjs(ctx, q, parts, body);
    Oiter it = Olist_first(parts);
    node_ptr result = (node_ptr)Oiter_element(it);
    for (it = Oiter_next(it); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto cl = (node_ptr)Oiter_element(it);
      Set_t cv = Set_Copy(StructuralContext_occurring(ctx, cl));
      cv = Set_Intersection(cv, q);
      result = ExprMgr_and(em, result, mark(mk_exists_over(env, cv, cl)));
      Set_ReleaseSet(cv);
    }
    Olist_destroy(parts);
    return mark(result);
  }
  return mark(NodeMgr_find_node(nodes, EXISTS, car(f), body));
}
