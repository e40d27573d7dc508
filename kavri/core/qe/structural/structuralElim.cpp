// Structural elimination: the formula is normalised and miniscoped, then
// every quantified sub-formula is one elimination problem for the core
// engine. The recursion returns an equivalent quantifier-free formula for
// every node; connectives are rebuilt over their children's results, so a
// quantifier below a negation is eliminated before the negation applies,
// and a quantifier whose body still holds quantifiers gets a
// quantifier-free body first.
#include <algorithm>
#include <string>
#include <vector>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/hybrid/qeHybrid.h"
#include "kavri/core/qe/structural/structural.h"
#include "kavri/core/qe/trux/qeTrux.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of(StructuralContext_ptr c)
{
  return EnvObject_get_environment(ENV_OBJECT(StructuralContext_get_bdd_encoder(c)));
}
ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
DDMgr_ptr dd_of(StructuralContext_ptr c) { return BddEnc_get_dd_manager(StructuralContext_get_bdd_encoder(c)); }

bool is_bdd_const(StructuralContext_ptr c, node_ptr e, bool value)
{
  if (e == nullptr || node_get_type(e) != BDD_LEAF) return false;
  return value ? bdd_is_true(dd_of(c), (bdd_handle)car(e)) : bdd_is_false(dd_of(c), (bdd_handle)car(e));
}

bool is_false(StructuralContext_ptr c, node_ptr e)
{
  return e != nullptr && (node_get_type(e) == FALSEEXP || is_bdd_const(c, e, false));
}

node_ptr dup(StructuralContext_ptr c, node_ptr e) { return Structural_expr_dup(StructuralContext_get_symb_table(c), e); }
void release(StructuralContext_ptr c, node_ptr e) { Structural_expr_free(dd_of(c), e); }

node_ptr bdd_leaf(StructuralContext_ptr c, bdd_handle b)
{
  return NodeMgr_find_node(nodes_of(env_of(c)), BDD_LEAF, (node_ptr)b, nullptr);
}

node_ptr reduced(StructuralContext_ptr c, node_ptr a, node_ptr b, bool conj)
{
  TarvoEnv_ptr env = env_of(c);
  ExprMgr_ptr em = em_of(env);
  const int unit = conj ? TRUEEXP : FALSEEXP;
  const int zero = conj ? FALSEEXP : TRUEEXP;
  if (a == b) return dup(c, a);
  if (a == nullptr || node_get_type(a) == unit) return dup(c, b);
  if (b == nullptr || node_get_type(b) == unit || node_get_type(a) == zero) return dup(c, a);
  if (node_get_type(b) == zero) return dup(c, b);
  if (ExprMgr_not(em, b) == a && qe_is_formula(env, a)) return conj ? ExprMgr_false(em) : ExprMgr_true(em);
  if (is_bdd_const(c, a, !conj)) return dup(c, a);
  if (is_bdd_const(c, a, conj)) return dup(c, b);
  if (is_bdd_const(c, b, !conj)) return dup(c, b);
  if (is_bdd_const(c, b, conj)) return dup(c, a);
  if (node_get_type(a) == BDD_LEAF && node_get_type(b) == BDD_LEAF &&
      (bdd_handle)car(a) == (bdd_handle)((uintptr_t)car(b) ^ 1u))
    return conj ? ExprMgr_false(em) : ExprMgr_true(em);
  return NodeMgr_find_node(nodes_of(env), conj ? AND : OR, dup(c, a), dup(c, b));
}

node_ptr plain(StructuralContext_ptr c, node_ptr e) { return _no_bdd_nodes(e) ? e : _expr_remove_bdd_leaves(c, e); }

// The assertions of a problem as the core engine reads them.
node_ptr asserted(StructuralContext_ptr c, StructuralElimEnv_ptr e) { return plain(c, StructuralElimEnv_get_asserted_conjunction(e)); }

bool is_true(StructuralContext_ptr c, node_ptr e)
{
  return e != nullptr && (node_get_type(e) == TRUEEXP || is_bdd_const(c, e, true));
}

// The SMT encoder of a problem holds its assertions only for the all-SMT
// projection.
bool uses_solver(StructuralContext_ptr c)
{
  return !StructuralContext_get_option_hybrid(c) && !StructuralContext_get_option_trux_exist_elim(c);
}

void assert_plain(StructuralContext_ptr c, StructuralElimEnv_ptr e, node_ptr f) { StructuralElimEnv_assert(e, plain(c, f)); }

// A result is memoised only when no assumption can have shaped it: with
// disjunct pruning, ((E x. x > 0 & b) | (E y. y > 0 & b)) & ((E y. y > 0 &
// b) | d) reused the second problem's result found under "not b" and gave
// b & d in place of b.
void memo_store(StructuralContext_ptr c, node_ptr key, node_ptr r)
{
  if (StructuralContext_assumption_count(c) != 0) return;
  hash_ptr memo = StructuralContext_get_memoization_hash(c);
  if (find_assoc(memo, key) != nullptr) return;
  insert_assoc(memo, key, dup(c, r));
}

node_ptr memo_find(StructuralContext_ptr c, node_ptr key)
{
  return (node_ptr)find_assoc(StructuralContext_get_memoization_hash(c), key);
}

Set_t kept_of(StructuralContext_ptr c, node_ptr body, Set_t q)
{
  Set_t kept = Set_Copy(StructuralContext_occurring(c, body));
  return Set_Difference(kept, q);
}

void trace(StructuralContext_ptr c, const char* routine, int position, const char* label, node_ptr f)
{
  TarvoEnv_ptr env = env_of(c);
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_output(streams, "%s/%s/%d: %s", __FILE__, routine, position, label);
  if (f != nullptr)
    StreamMgr_nprint_output(streams, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "%N\n", f);
}

int verbosity(StructuralContext_ptr c) { return get_verbose_level(OptsHandler_of(env_of(c))); }

/* ------------------------------------------------------- the low level */

node_ptr eliminate_ll(StructuralContext_ptr c, node_ptr f);
node_ptr low_level_pipeline(StructuralContext_ptr c, node_ptr f);

// Not within the samples of another problem: their problems still read
// the split variables.
bool sampling_applies(StructuralContext_ptr c, Set_t q, node_ptr body)
{
  if (StructuralContext_is_sampling(c) || !StructuralContext_get_option_variable_sampling(c) || StructuralContext_get_option_trux_exist_elim(c))
    return false;
  Olist_ptr split = StructuralContext_get_split_vars(c);
  if (Olist_is_empty(split)) return false;
  Set_t in_body = StructuralContext_occurring(c, body);
  bool quantified = false, occurs = false;
  for (Oiter it = Olist_first(split); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto v = (node_ptr)Oiter_element(it);
    quantified = quantified || Set_IsMember(q, v);
    occurs = occurs || Set_IsMember(in_body, v);
  }
  return quantified && occurs;
}

// Sampling: the problem EXISTS V. body is cut into the problems EXISTS V.
// (body & s = value) for values of the split variables s, first the given
// pivot values, then values of models of the body that no earlier result
// covers (each result, negated, becomes an assumption of the later ones
// and blocks its models). The loop ends when the body has no model outside
// the results found: their disjunction is then the whole projection. Each
// round covers at least one more assignment of the kept variables, which
// the projection engines keep boolean, so the loop is finite.
node_ptr sample(StructuralContext_ptr c, node_ptr f, Set_t q, node_ptr body)
{
  TarvoEnv_ptr env = env_of(c);
  ExprMgr_ptr em = em_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  SymbTable_ptr st = StructuralContext_get_symb_table(c);
  node_ptr r = ExprMgr_false(em);
  int pushed = 0;
  StructuralContext_set_sampling(c, true);
  auto round = [&](node_ptr value) {
    StructuralContext_get_statistics(c)->samples++;
    node_ptr R = low_level_pipeline(c, NodeMgr_find_node(nodes, EXISTS, car(f), ExprMgr_and(em, body, value)));
    node_ptr r2 = reduced_ll_or(c, r, R);
    release(c, r);
    r = r2;
    if (!is_true(c, r) && StructuralContext_push_assumption(c, ExprMgr_not(em, plain(c, R)))) ++pushed;
    node_ptr blocking = ExprMgr_not(em, plain(c, R));
    release(c, R);
    return blocking;
  };
  TruxEnc_ptr enc = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    Olist_ptr values = StructuralContext_get_split_vars_values(c);
    for (Oiter it = Olist_first(values); !Oiter_is_end(it) && !is_true(c, r); it = Oiter_next(it))
      round((node_ptr)Oiter_element(it));
    if (is_true(c, r)) return;
    // Models of the body outside the results so far, in an encoder of
    // their own (the problems below use the context's).
    enc = StructuralContext_create_TruxEnc(c);
    TruxEnc_assert_expr(enc, plain(c, body));
    TruxEnc_assert_expr(enc, StructuralContext_applicable_assumptions(c, q));
    Olist_ptr split = StructuralContext_get_split_vars(c);
    while (!is_true(c, r) && TruxEnc_solve(enc) == 1) {
      node_ptr a = ExprMgr_true(em);
      for (Oiter it = Olist_first(split); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto v = (node_ptr)Oiter_element(it);
        if (!Set_IsMember(q, v)) continue;
        node_ptr value = TruxEnc_value_to_expr(enc, TruxEnc_expr_get_value(enc, v), SymbTable_get_var_type(st, v));
        a = ExprMgr_and(em, a, ExprMgr_equal(em, v, value, st));
      }
      TruxEnc_assert_expr(enc, round(a));
    }
  });
  if (enc != nullptr) TruxEnc_destroy(enc);
  StructuralContext_pop_assumptions(c, pushed);
  StructuralContext_set_sampling(c, false);
  if (!ok) {
    release(c, r);
    Qe_pass_on_error(env);
  }
  return r;
}

// One quantifier: its body made quantifier-free, then one problem (or its
// samples).
node_ptr eliminate_exists_ll(StructuralContext_ptr c, node_ptr f)
{
  TarvoEnv_ptr env = env_of(c);
  Set_t q = StructuralContext_occurring(c, car(f));
  node_ptr body = cdr(f);
  node_ptr owned = nullptr;
  if (!qe_is_quantifier_free_formula(env, body)) {
    StructuralContext_enter_quantifier(c, q);
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { body = owned = eliminate_ll(c, body); });
    StructuralContext_leave_quantifier(c);
    if (!ok) Qe_pass_on_error(env);
    // The problem reads its body as an expression: the variables of BDD
    // leaves are kept variables like any other.
    body = plain(c, body);
  }
  node_ptr r = nullptr;
  if (sampling_applies(c, q, body)) {
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { r = sample(c, f, q, body); });
    if (owned != nullptr) release(c, owned);
    if (!ok) Qe_pass_on_error(env);
    return r;
  }
  StructuralElimEnv_ptr e = StructuralElimEnv_create(StructuralContext_get_trux_encoder(c), uses_solver(c));
  Set_t kept = kept_of(c, body, q);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    StructuralElimEnv_push(e);
    assert_plain(c, e, body);
    r = compute_abstraction(c, e, kept, q);
    StructuralElimEnv_pop(e);
  });
  Set_ReleaseSet(kept);
  StructuralElimEnv_destroy(e);
  if (owned != nullptr) release(c, owned);
  if (!ok) Qe_pass_on_error(env);
  return r;
}

// A disjunction: the quantifier-free disjuncts at once, then each other
// disjunct; with disjunct pruning each one is solved under the
// negation of what the earlier ones gave.
node_ptr eliminate_or_ll(StructuralContext_ptr c, node_ptr f)
{
  TarvoEnv_ptr env = env_of(c);
  ExprMgr_ptr em = em_of(env);
  std::vector<node_ptr> all, rest;
  ExtractTopLevelDisjuncts(f, all);
  node_ptr free_part = ExprMgr_false(em);
  for (node_ptr d : all) {
    if (qe_is_quantifier_free_formula(env, d)) free_part = ExprMgr_or(em, free_part, d);
    else rest.push_back(d);
  }
  const bool prune = StructuralContext_get_option_dagostino(c);
  node_ptr r = dup(c, free_part);
  int pushed = 0;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (prune && StructuralContext_push_assumption(c, ExprMgr_not(em, free_part))) ++pushed;
    for (size_t i = 0; i < rest.size(); ++i) {
      node_ptr R = eliminate_ll(c, rest[i]);
      if (prune && i + 1 < rest.size() && StructuralContext_push_assumption(c, ExprMgr_not(em, plain(c, R)))) ++pushed;
      node_ptr r2 = reduced_ll_or(c, r, R);
      release(c, r);
      release(c, R);
      r = r2;
    }
  });
  StructuralContext_pop_assumptions(c, pushed);
  if (!ok) {
    release(c, r);
    Qe_pass_on_error(env);
  }
  return r;
}

// A conjunction: the left result, then the right one (solved under the
// left result when conjuncts are asserted).
node_ptr eliminate_and_ll(StructuralContext_ptr c, node_ptr f)
{
  TarvoEnv_ptr env = env_of(c);
  node_ptr r1 = eliminate_ll(c, car(f));
  if (is_false(c, r1)) return r1;
  // With assert_conjuncts the right conjunct is solved inside a backtrack
  // point of this call's own environment.
  StructuralElimEnv_ptr e =
      StructuralContext_get_option_assert_conjuncts(c) ? StructuralElimEnv_create(StructuralContext_get_trux_encoder(c), uses_solver(c)) : nullptr;
  if (e != nullptr) StructuralElimEnv_push(e);
  node_ptr r2 = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { r2 = eliminate_ll(c, cdr(f)); });
  if (e != nullptr) {
    StructuralElimEnv_pop(e);
    StructuralElimEnv_destroy(e);
  }
  if (!ok) {
    release(c, r1);
    Qe_pass_on_error(env);
  }
  node_ptr r = reduced_ll_and(c, r1, r2);
  release(c, r1);
  release(c, r2);
  return r;
}

// Any other connective over the results of its children.
node_ptr rebuild(StructuralContext_ptr c, node_ptr f, node_ptr (*rec)(StructuralContext_ptr, node_ptr))
{
  TarvoEnv_ptr env = env_of(c);
  if (node_get_type(f) == NOT) {
    node_ptr a = rec(c, car(f));
    node_ptr r = ExprMgr_not(em_of(env), plain(c, a));
    release(c, a);
    return r;
  }
  node_ptr a = rec(c, car(f));
  node_ptr b = rec(c, cdr(f));
  node_ptr r = ExprMgr_resolve(em_of(env), StructuralContext_get_symb_table(c), node_get_type(f), plain(c, a), plain(c, b));
  release(c, a);
  release(c, b);
  return r;
}

// An equivalent quantifier-free formula holding its own BDD references
// (equivalent where the applicable assumptions hold).
node_ptr eliminate_ll(StructuralContext_ptr c, node_ptr f)
{
  TarvoEnv_ptr env = env_of(c);
  if (f == nullptr) return f;
  if (node_ptr hit = memo_find(c, f)) return dup(c, hit);
  if (qe_is_quantifier_free_formula(env, f)) return dup(c, f);
  node_ptr r;
  switch (node_get_type(f)) {
    case EXISTS: r = eliminate_exists_ll(c, f); break;
    case OR: r = eliminate_or_ll(c, f); break;
    case AND: r = eliminate_and_ll(c, f); break;
    default: r = rebuild(c, f, eliminate_ll);
  }
  memo_store(c, f, r);
  return r;
}

node_ptr low_level_pipeline(StructuralContext_ptr c, node_ptr f)
{
  return eliminate_ll(c, Structural_prepare(c, StructuralContext_get_symb_table(c), f));
}

/* ------------------------------------------------------ the high level */

// One line per cluster: "x" or "." for each quantified variable of the
// context, then for every other variable "." or the number of clusters it
// occurs in (a digit, ":" for ten and more), then the cluster. The first
// cluster (the independent part) comes first, then always the remaining
// one with the fewest variables.
void print_cluster_matrix(StructuralContext_ptr c, Set_t q, std::vector<node_ptr> clusters)
{
  TarvoEnv_ptr env = env_of(c);
  StreamMgr_ptr streams = StreamMgr_of(env);
  NodeList_ptr all = StructuralContext_get_all_vars(c);
  std::vector<node_ptr> vars;
  NODE_LIST_FOREACH(all, it) vars.push_back((node_ptr)NodeList_get_elem_at(all, it));
  NodeList_destroy(all);
  auto count = [&](node_ptr cl) { return Set_GiveCardinality(StructuralContext_occurring(c, cl)); };
  std::vector<node_ptr> order;
  std::vector<node_ptr> rest = clusters;
  if (!rest.empty()) {
    order.push_back(rest.front());
    rest.erase(rest.begin());
  }
  while (!rest.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < rest.size(); ++i)
      if (count(rest[i]) < count(rest[best])) best = i;
    order.push_back(rest[best]);
    rest.erase(rest.begin() + (long)best);
  }
  for (node_ptr cl : order) {
    Set_t occ = StructuralContext_occurring(c, cl);
    std::string line;
    for (node_ptr v : vars)
      if (Set_IsMember(q, v)) line += Set_IsMember(occ, v) ? 'x' : '.';
    line += ' ';
    for (node_ptr v : vars) {
      if (Set_IsMember(q, v)) continue;
      if (!Set_IsMember(occ, v)) {
        line += '.';
        continue;
      }
      int n = 0;
      for (node_ptr other : clusters) n += Set_IsMember(StructuralContext_occurring(c, other), v) ? 1 : 0;
      line += (char)('0' + std::min(n, 10));
    }
    StreamMgr_nprint_output(streams, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "%s  %N\n",
                            line.c_str(), cl);
  }
}

// A cluster is cut by the values of the pivot when the pivot is one of its
// quantified variables and it keeps some variable. The exact eliminations
// (Fourier-Motzkin, virtual substitution) need no samples, and may keep
// real variables, whose values no finite number of samples covers.
bool pivot_applies(StructuralContext_ptr c, Set_t kept, Set_t q, node_ptr cluster)
{
  node_ptr pivot = StructuralContext_get_pivot_var(c);
  if (pivot == nullptr || Set_IsEmpty(kept) || StructuralContext_get_option_trux_exist_elim(c)) return false;
  return Set_IsMember(q, (Set_Element_t)pivot) && Set_IsMember(StructuralContext_occurring(c, cluster), (Set_Element_t)pivot);
}

// Pivot elimination of a cluster whose quantified variables include the
// pivot: for each value h of the pivot (the given values, then values of
// models of the problem that no earlier result covers), the cluster is cut
// by the other quantified variables into sub-clusters, independent once the
// pivot is fixed, and each is projected onto its own kept variables; the
// conjunction l of these projections is the cluster's projection at h, and
// the disjunction of the l is the cluster's result. Each l is asserted
// negated, so the models found later lie outside every earlier result; the
// loop ends when the problem has none left.
node_ptr pivot_eliminate(StructuralContext_ptr c, StructuralElimEnv_ptr e, node_ptr cluster, Set_t q)
{
  TarvoEnv_ptr env = env_of(c);
  ExprMgr_ptr em = em_of(env);
  SymbTable_ptr st = StructuralContext_get_symb_table(c);
  node_ptr pivot = StructuralContext_get_pivot_var(c);
  Set_t q2 = Set_RemoveMember(Set_Copy(q), (Set_Element_t)pivot);
  Olist_ptr parts = Olist_create();
  Structural_Add_indep_conjs(c, q2, parts, cluster);
  Set_ReleaseSet(q2);
  // The independent part is a sub-cluster like the others: it may relate
  // the pivot to kept variables.
  std::vector<node_ptr> subs;
  for (Oiter it = Olist_first(parts); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto sub = (node_ptr)Oiter_element(it);
    if (node_get_type(sub) != TRUEEXP) subs.push_back(sub);
  }
  Olist_destroy(parts);
  std::stable_sort(subs.begin(), subs.end(), [&](node_ptr a, node_ptr b) {
    return Set_GiveCardinality(StructuralContext_occurring(c, a)) < Set_GiveCardinality(StructuralContext_occurring(c, b));
  });
  if (verbosity(c) >= 1) {
    trace(c, "pivot_eliminate", 1, "pivot var ", pivot);
    trace(c, "pivot_eliminate", 2, "", nullptr);
    Logger_log(Logger_of(env), "%d pivot clusters\n", (int)subs.size());
  }
  if (verbosity(c) >= 2) print_cluster_matrix(c, q, subs);
  node_ptr r = ExprMgr_false(em);
  TruxEnc_ptr models = nullptr;
  StructuralElimEnv_push(e);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    Olist_ptr values = StructuralContext_get_split_vars_values(c);
    Oiter given = Olist_first(values);
    for (;;) {
      node_ptr h;
      if (!Oiter_is_end(given)) {
        h = (node_ptr)Oiter_element(given);
        given = Oiter_next(given);
      } else {
        // Models of what the problem asserts, outside the results so far,
        // in an encoder of their own (the problem's holds its assertions
        // only for the all-SMT projection).
        if (models == nullptr) {
          models = StructuralContext_create_TruxEnc(c);
          TruxEnc_assert_expr(models, asserted(c, e));
          TruxEnc_assert_expr(models, StructuralContext_applicable_assumptions(c, q));
        }
        if (TruxEnc_solve(models) != 1) break;
        node_ptr value = TruxEnc_value_to_expr(models, TruxEnc_expr_get_value(models, pivot), SymbTable_get_var_type(st, pivot));
        h = ExprMgr_equal(em, pivot, value, st);
      }
      if (verbosity(c) >= 1) trace(c, "pivot_eliminate", 3, "pivot assignment ", h);
      StructuralContext_get_statistics(c)->pivot_values++;
      StructuralElimEnv_push(e);
      StructuralElimEnv_assert(e, h);
      node_ptr l = ExprMgr_true(em);
      for (node_ptr sub : subs) {
        Set_t kept = kept_of(c, sub, q);
        if (Set_IsEmpty(kept)) {
          Set_ReleaseSet(kept);
          continue;
        }
        node_ptr R = nullptr;
        const bool solved = ErrorMgr_protect(ErrorMgr_of(env), [&] { R = compute_abstraction(c, e, kept, q); });
        Set_ReleaseSet(kept);
        if (!solved) Qe_pass_on_error(env);
        l = ExprMgr_and(em, l, plain(c, R));
        release(c, R);
      }
      if (verbosity(c) >= 2) trace(c, "pivot_eliminate", 4, "sampled cubes ", l);
      r = ExprMgr_or(em, r, l);
      StructuralElimEnv_pop(e);
      node_ptr blocking = ExprMgr_not(em, l);
      StructuralElimEnv_assert(e, blocking);
      if (models != nullptr) TruxEnc_assert_expr(models, blocking);
      if (node_get_type(r) == TRUEEXP) break;
    }
  });
  if (models != nullptr) TruxEnc_destroy(models);
  StructuralElimEnv_pop(e);
  if (!ok) Qe_pass_on_error(env);
  return r;
}

// The clusters of a conjunctive body, the one with the fewest variables
// first each time: its projection onto its own free variables. With
// preassert_conjuncts the whole body is asserted once; with incremental
// the clusters and their results pile up in the problem's environment;
// otherwise each cluster is solved with the result so far. Every variant
// solves a cluster together with formulas over other variables only, so
// its result is the cluster's projection where those formulas hold, and
// the conjunction with them (they are part of the result) is exact.
node_ptr solve_clusters(StructuralContext_ptr c, StructuralElimEnv_ptr e, node_ptr body, Set_t q)
{
  TarvoEnv_ptr env = env_of(c);
  Olist_ptr parts = Olist_create();
  Structural_Add_indep_conjs(c, q, parts, body);
  Oiter it = Olist_first(parts);
  node_ptr indep = (node_ptr)Oiter_element(it);
  std::vector<node_ptr> clusters;
  for (it = Oiter_next(it); !Oiter_is_end(it); it = Oiter_next(it)) clusters.push_back((node_ptr)Oiter_element(it));
  Olist_destroy(parts);
  if (verbosity(c) >= 1) {
    trace(c, "eliminate_problem", 1, "", nullptr);
    Logger_log(Logger_of(env), "partial problem, %d clusters\n", (int)clusters.size());
  }
  if (verbosity(c) >= 2) {
    std::vector<node_ptr> all{indep};
    all.insert(all.end(), clusters.begin(), clusters.end());
    print_cluster_matrix(c, q, all);
  }
  const bool preassert = StructuralContext_get_option_preassert_conjuncts(c);
  const bool incremental = StructuralContext_get_option_incremental(c);
  if (preassert) assert_plain(c, e, body);
  else if (incremental) assert_plain(c, e, indep);
  node_ptr r = dup(c, indep);
  while (!clusters.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < clusters.size(); ++i)
      if (Set_GiveCardinality(StructuralContext_occurring(c, clusters[i])) <
          Set_GiveCardinality(StructuralContext_occurring(c, clusters[best])))
        best = i;
    node_ptr cluster = clusters[best];
    clusters.erase(clusters.begin() + (long)best);
    Set_t kept = kept_of(c, cluster, q);
    StructuralContext_get_statistics(c)->clusters++;
    if (!preassert) {
      if (incremental) StructuralElimEnv_push(e);
      else assert_plain(c, e, r);
    }
    assert_plain(c, e, cluster);
    node_ptr R = nullptr;
    const bool pivoted = pivot_applies(c, kept, q, cluster);
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      R = pivoted ? pivot_eliminate(c, e, cluster, q) : compute_abstraction(c, e, kept, q);
    });
    Set_ReleaseSet(kept);
    if (!ok) {
      release(c, r);
      Qe_pass_on_error(env);
    }
    if (!preassert && !clusters.empty()) {
      if (incremental) {
        StructuralElimEnv_push(e);
        assert_plain(c, e, R);
      } else {
        StructuralElimEnv_reset(e);
      }
    }
    node_ptr r2 = reduced_ll_and(c, r, R);
    release(c, r);
    release(c, R);
    r = r2;
  }
  if (verbosity(c) >= 2) Logger_log(Logger_of(env), "\n");
  return r;
}

node_ptr eliminate_hl(StructuralContext_ptr c, node_ptr f);

// One quantified problem of the high level, in an SMT encoder of its own.
// Results are memoised by the quantified formula (the same body under
// other quantified variables is another problem: keyed by the body,
// (E c. c & b) & (E b. c & b) gave b in place of b & c).
node_ptr eliminate_exists_hl(StructuralContext_ptr c, node_ptr f)
{
  TarvoEnv_ptr env = env_of(c);
  if (node_ptr hit = memo_find(c, f)) {
    if (verbosity(c) >= 2) trace(c, "eliminate_problem", 2, "cache hit:", cdr(f));
    else if (verbosity(c) >= 1) trace(c, "eliminate_problem", 2, "cache hit\n", nullptr);
    StructuralContext_increment_memoization_hits(c);
    return dup(c, hit);
  }
  Set_t q = StructuralContext_occurring(c, car(f));
  node_ptr body = cdr(f);
  node_ptr owned = nullptr;
  if (!qe_is_quantifier_free_formula(env, body)) {
    owned = eliminate_hl(c, body);
    body = plain(c, owned);
  }
  TruxEnc_ptr enc = StructuralContext_create_TruxEnc(c);
  StructuralElimEnv_ptr e = StructuralElimEnv_create(enc, uses_solver(c));
  node_ptr r = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (StructuralContext_get_option_analyze_conjuncts(c)) {
      r = solve_clusters(c, e, body, q);
    } else {
      Set_t kept = kept_of(c, body, q);
      assert_plain(c, e, body);
      const bool solved = ErrorMgr_protect(ErrorMgr_of(env), [&] { r = compute_abstraction(c, e, kept, q); });
      Set_ReleaseSet(kept);
      if (!solved) Qe_pass_on_error(env);
    }
  });
  StructuralElimEnv_destroy(e);
  TruxEnc_destroy(enc);
  if (owned != nullptr) release(c, owned);
  if (!ok) Qe_pass_on_error(env);
  memo_store(c, f, r);
  return r;
}

node_ptr eliminate_hl(StructuralContext_ptr c, node_ptr f)
{
  TarvoEnv_ptr env = env_of(c);
  if (f == nullptr) return f;
  if (qe_is_quantifier_free_formula(env, f)) return dup(c, f);
  if (node_get_type(f) == EXISTS) return eliminate_exists_hl(c, f);
  if (node_get_type(f) == AND || node_get_type(f) == OR) {
    node_ptr a = eliminate_hl(c, car(f));
    node_ptr b = eliminate_hl(c, cdr(f));
    node_ptr r = node_get_type(f) == AND ? reduced_ll_and(c, a, b) : reduced_ll_or(c, a, b);
    release(c, a);
    release(c, b);
    return r;
  }
  return rebuild(c, f, eliminate_hl);
}

bool has_attime(node_ptr e)
{
  if (e == nullptr || node_get_type(e) == BDD_LEAF) return false;
  if (node_get_type(e) == ATTIME) return true;
  if (node_is_terminal(e)) return false;
  return has_attime(car(e)) || has_attime(cdr(e));
}

StructuralContext_ptr make_context(TarvoEnv_ptr env, node_ptr formula, QeStructuralOptions opts)
{
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  array_t* names = qe_get_layer_names(env);
  array_t* copy = names != nullptr ? array_dup(names) : array_alloc(const char*, 0);
  return StructuralContext_create(enc, copy, nullptr, nullptr, !has_attime(formula), opts);
}
}  // namespace

void _do_print_debugging_elim1(StructuralContext_ptr ctx, Set_t quantified, Olist_ptr clusters)
{
  std::vector<node_ptr> list;
  for (Oiter it = Olist_first(clusters); !Oiter_is_end(it); it = Oiter_next(it)) list.push_back((node_ptr)Oiter_element(it));
  print_cluster_matrix(ctx, quantified, list);
}

node_ptr reduced_ll_and(StructuralContext_ptr ctx, node_ptr a, node_ptr b) { return reduced(ctx, a, b, true); }
node_ptr reduced_ll_or(StructuralContext_ptr ctx, node_ptr a, node_ptr b) { return reduced(ctx, a, b, false); }

node_ptr compute_abstraction(StructuralContext_ptr c, StructuralElimEnv_ptr e, Set_t kept, Set_t quantified)
{
  TarvoEnv_ptr env = env_of(c);
  const QeStructuralOptions* o = StructuralContext_get_options(c);
  TruxEnc_ptr enc = StructuralElimEnv_get_trux_encoder(e);
  BddEnc_ptr bdd_enc = StructuralContext_get_bdd_encoder(c);
  node_ptr assumed = StructuralContext_applicable_assumptions(c, quantified);
  StructuralStats* stats = StructuralContext_get_statistics(c);
  stats->problems++;
  if (node_get_type(assumed) != TRUEEXP) stats->assumed_problems++;
  if (StructuralContext_get_option_hybrid(c)) {
    bdd_handle b = Qe_Hybrid_allsmt(o->hybrid, env, kept, ExprMgr_and(em_of(env), asserted(c, e), assumed));
    if (o->generate_bdds) return bdd_leaf(c, b);
    node_ptr r = BddEnc_bdd_to_expr(bdd_enc, b);
    bdd_free(dd_of(c), b);
    return r;
  }
  if (StructuralContext_get_option_trux_exist_elim(c)) {
    node_ptr f = asserted(c, e);
    Set_t leaves = qe_get_variables(env, f);
    Set_t vars = Set_MakeEmpty();
    for (Set_Iterator_t it = Set_GetFirstIter(leaves); !Set_IsEndIter(it); it = Set_GetNextIter(it))
      if (Set_IsMember(quantified, Set_GetMember(leaves, it))) vars = Set_AddMember(vars, Set_GetMember(leaves, it));
    Set_ReleaseSet(leaves);
    node_ptr r = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      r = StructuralContext_get_option_assume_time_01(c) ? Qe_Trux_untimed_exist_elim(enc, f, vars, o->trux)
                                                         : Qe_Trux_timed_exist_elim(enc, f, vars, o->trux);
    });
    Set_ReleaseSet(vars);
    if (!ok) Qe_pass_on_error(env);
    return r;
  }
  // The assumptions join the problem's assertions for the projection only.
  const bool extra = node_get_type(assumed) != TRUEEXP;
  if (extra) {
    TruxEnc_push_backtrack_point(enc);
    TruxEnc_assert_expr(enc, assumed);
  }
  node_ptr r = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    r = StructuralContext_get_option_assume_time_01(c) ? Qe_Trux_untimed_allsmt(enc, kept)
                                                       : Qe_Trux_timed_allsmt(enc, kept);
  });
  if (extra) TruxEnc_pop_backtrack_point(enc);
  if (!ok) Qe_pass_on_error(env);
  if (o->generate_bdds) return bdd_leaf(c, BddEnc_expr_to_bdd(bdd_enc, r, nullptr));
  return r;
}

bool _no_bdd_nodes(node_ptr e)
{
  if (e == nullptr) return true;
  if (node_get_type(e) == BDD_LEAF) return false;
  if (node_is_terminal(e)) return true;
  return _no_bdd_nodes(car(e)) && _no_bdd_nodes(cdr(e));
}

node_ptr _expr_remove_bdd_leaves(StructuralContext_ptr c, node_ptr e)
{
  if (e == nullptr || node_is_terminal(e)) return e;
  if (node_get_type(e) == BDD_LEAF) return BddEnc_bdd_to_expr(StructuralContext_get_bdd_encoder(c), (bdd_handle)car(e));
  TarvoEnv_ptr env = env_of(c);
  const int t = node_get_type(e);
  node_ptr l = _expr_remove_bdd_leaves(c, car(e));
  node_ptr r = _expr_remove_bdd_leaves(c, cdr(e));
  if (t == EXISTS || t == CONS || t == COLON) return NodeMgr_find_node(nodes_of(env), t, l, r);
  return ExprMgr_resolve(em_of(env), StructuralContext_get_symb_table(c), t, l, r);
}

bdd_handle _expr_to_bdd(StructuralContext_ptr c, node_ptr e)
{
  BddEnc_ptr enc = StructuralContext_get_bdd_encoder(c);
  DDMgr_ptr dd = dd_of(c);
  if (_no_bdd_nodes(e)) return BddEnc_expr_to_bdd(enc, e, nullptr);
  switch (node_get_type(e)) {
    case BDD_LEAF: return bdd_dup((bdd_handle)car(e));
    case AND:
    case OR: {
      bdd_handle a = _expr_to_bdd(c, car(e));
      bdd_handle b = _expr_to_bdd(c, cdr(e));
      bdd_handle r = node_get_type(e) == AND ? bdd_and(dd, a, b) : bdd_or(dd, a, b);
      bdd_free(dd, a);
      bdd_free(dd, b);
      return r;
    }
    default: ErrorMgr_internal_error(ErrorMgr_of(env_of(c)), "reached invalid code");
  }
}

node_ptr Structural_LowLevel_QuantElim(StructuralContext_ptr ctx, SymbTable_ptr st, node_ptr formula)
{
  return eliminate_ll(ctx, Structural_prepare(ctx, st, formula));
}

node_ptr Structural_EliminateQuantifiers(StructuralContext_ptr ctx, SymbTable_ptr st, node_ptr formula)
{
  TarvoEnv_ptr env = env_of(ctx);
  node_ptr f = reduce(st, StructuralContext_next_to_leaves(ctx, formula, false));
  if (verbosity(ctx) >= 2) trace(ctx, "Structural_EliminateQuantifiers", 1, "Reduced problem: ", f);
  f = Structural_Simplify(ctx, f);
  if (verbosity(ctx) >= 2) trace(ctx, "Structural_EliminateQuantifiers", 2, "Simplified problem: ", f);
  f = structuralWff2Nnf(env, f);
  if (verbosity(ctx) >= 2) trace(ctx, "Structural_EliminateQuantifiers", 3, "NNF problem: ", f);
  return eliminate_hl(ctx, f);
}

node_ptr Qe_Structural_quantifier_elimination(TarvoEnv_ptr env, node_ptr formula, QeStructuralOptions opts)
{
  StructuralContext_ptr ctx = make_context(env, formula, opts);
  SymbTable_ptr st = StructuralContext_get_symb_table(ctx);
  node_ptr r = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    node_ptr raw = opts.low_level ? Structural_LowLevel_QuantElim(ctx, st, formula)
                                  : Structural_EliminateQuantifiers(ctx, st, formula);
    r = _expr_remove_bdd_leaves(ctx, raw);
    Structural_expr_free(BddEnc_get_dd_manager(StructuralContext_get_bdd_encoder(ctx)), raw);
  });
  StructuralContext_destroy(ctx);
  if (!ok) Qe_pass_on_error(env);
  return r;
}

bdd_handle Qe_Structural_allsmt(TarvoEnv_ptr env, Set_t keep, node_ptr formula, QeStructuralOptions opts)
{
  NodeMgr_ptr nodes = nodes_of(env);
  Set_t vars = qe_get_variables(env, formula);
  node_ptr list = nullptr;
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it))
    if (!Set_IsMember(keep, Set_GetMember(vars, it))) list = NodeMgr_find_node(nodes, CONS, (node_ptr)Set_GetMember(vars, it), list);
  Set_ReleaseSet(vars);
  node_ptr quantified = NodeMgr_find_node(nodes, EXISTS, list, formula);
  StructuralContext_ptr ctx = make_context(env, quantified, opts);
  SymbTable_ptr st = StructuralContext_get_symb_table(ctx);
  bdd_handle r = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    node_ptr raw = opts.low_level ? Structural_LowLevel_QuantElim(ctx, st, quantified)
                                  : Structural_EliminateQuantifiers(ctx, st, quantified);
    r = _expr_to_bdd(ctx, raw);
    Structural_expr_free(BddEnc_get_dd_manager(StructuralContext_get_bdd_encoder(ctx)), raw);
  });
  StructuralContext_destroy(ctx);
  if (!ok) Qe_pass_on_error(env);
  return r;
}
