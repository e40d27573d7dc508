// Structural elimination: the formula is normalised and miniscoped, then
// every quantified sub-formula is one elimination problem for the core
// engine. The recursion returns an equivalent quantifier-free formula for
// every node; connectives are rebuilt over their children's results, so a
// quantifier below a negation is eliminated before the negation applies,
// and a quantifier whose body still holds quantifiers gets a
// quantifier-free body first.
#include <vector>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/hybrid/qeHybrid.h"
#include "kavri/core/qe/structural/structural.h"
#include "kavri/core/qe/trux/qeTrux.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Set.h"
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

// The assertions of a problem as the core engine reads them.
node_ptr asserted(StructuralContext_ptr c, StructuralElimEnv_ptr e)
{
  node_ptr f = StructuralElimEnv_get_asserted_conjunction(e);
  return _no_bdd_nodes(f) ? f : _expr_remove_bdd_leaves(c, f);
}

node_ptr eliminate(StructuralContext_ptr c, node_ptr f);

// One quantifier: its body made quantifier-free, then one problem.
node_ptr eliminate_exists(StructuralContext_ptr c, node_ptr f)
{
  TarvoEnv_ptr env = env_of(c);
  Set_t q = StructuralContext_occurring(c, car(f));
  node_ptr body = cdr(f);
  node_ptr owned = nullptr;
  if (!qe_is_quantifier_free_formula(env, body)) body = owned = eliminate(c, body);
  const QeStructuralOptions* o = StructuralContext_get_options(c);
  const bool use_solver = !StructuralContext_get_option_hybrid(c) && !StructuralContext_get_option_trux_exist_elim(c);
  TruxEnc_ptr enc = StructuralContext_get_trux_encoder(c);
  StructuralElimEnv_ptr e = StructuralElimEnv_create(enc, use_solver);
  Set_t kept = Set_Copy(StructuralContext_occurring(c, body));
  kept = Set_Difference(kept, q);
  node_ptr r = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    StructuralElimEnv_push(e);
    StructuralElimEnv_assert(e, o->generate_bdds ? _expr_remove_bdd_leaves(c, body) : body);
    r = compute_abstraction(c, e, kept, q);
    StructuralElimEnv_pop(e);
  });
  Set_ReleaseSet(kept);
  StructuralElimEnv_destroy(e);
  if (owned != nullptr) release(c, owned);
  if (!ok) Qe_pass_on_error(env);
  return r;
}

// An equivalent quantifier-free formula holding its own BDD references.
node_ptr eliminate(StructuralContext_ptr c, node_ptr f)
{
  TarvoEnv_ptr env = env_of(c);
  hash_ptr memo = StructuralContext_get_memoization_hash(c);
  if (f == nullptr) return f;
  if (auto hit = (node_ptr)find_assoc(memo, f); hit != nullptr) {
    StructuralContext_increment_memoization_hits(c);
    return dup(c, hit);
  }
  if (qe_is_quantifier_free_formula(env, f)) return dup(c, f);
  node_ptr r;
  switch (node_get_type(f)) {
    case EXISTS: r = eliminate_exists(c, f); break;
    case AND: {
      node_ptr r1 = eliminate(c, car(f));
      if (is_false(c, r1)) {
        r = r1;
        break;
      }
      node_ptr r2 = eliminate(c, cdr(f));
      r = reduced_ll_and(c, r1, r2);
      release(c, r1);
      release(c, r2);
      break;
    }
    case OR: {
      node_ptr r1 = eliminate(c, car(f));
      node_ptr r2 = eliminate(c, cdr(f));
      r = reduced_ll_or(c, r1, r2);
      release(c, r1);
      release(c, r2);
      break;
    }
    case NOT: {
      node_ptr a = eliminate(c, car(f));
      node_ptr plain = _no_bdd_nodes(a) ? a : _expr_remove_bdd_leaves(c, a);
      r = ExprMgr_not(em_of(env), plain);
      release(c, a);
      break;
    }
    default: {
      node_ptr a = eliminate(c, car(f));
      node_ptr b = eliminate(c, cdr(f));
      node_ptr pa = _no_bdd_nodes(a) ? a : _expr_remove_bdd_leaves(c, a);
      node_ptr pb = _no_bdd_nodes(b) ? b : _expr_remove_bdd_leaves(c, b);
      r = ExprMgr_resolve(em_of(env), StructuralContext_get_symb_table(c), node_get_type(f), pa, pb);
      release(c, a);
      release(c, b);
    }
  }
  insert_assoc(memo, f, dup(c, r));
  return r;
}

node_ptr prepare(StructuralContext_ptr c, SymbTable_ptr st, node_ptr f)
{
  TarvoEnv_ptr env = env_of(c);
  f = StructuralContext_next_to_leaves(c, f, false);
  f = structuralWff2Nnf(env, f);
  f = Structural_Simplify(c, f);
  return structuralLLSimplifyrecur(c, st, f);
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

node_ptr reduced_ll_and(StructuralContext_ptr ctx, node_ptr a, node_ptr b) { return reduced(ctx, a, b, true); }
node_ptr reduced_ll_or(StructuralContext_ptr ctx, node_ptr a, node_ptr b) { return reduced(ctx, a, b, false); }

node_ptr compute_abstraction(StructuralContext_ptr c, StructuralElimEnv_ptr e, Set_t kept, Set_t quantified)
{
  TarvoEnv_ptr env = env_of(c);
  const QeStructuralOptions* o = StructuralContext_get_options(c);
  TruxEnc_ptr enc = StructuralElimEnv_get_trux_encoder(e);
  BddEnc_ptr bdd_enc = StructuralContext_get_bdd_encoder(c);
  if (StructuralContext_get_option_hybrid(c)) {
    bdd_handle b = Qe_Hybrid_allsmt(o->hybrid, env, kept, asserted(c, e));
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
  node_ptr r = StructuralContext_get_option_assume_time_01(c) ? Qe_Trux_untimed_allsmt(enc, kept)
                                                              : Qe_Trux_timed_allsmt(enc, kept);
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
  return eliminate(ctx, prepare(ctx, st, formula));
}

node_ptr Structural_EliminateQuantifiers(StructuralContext_ptr ctx, SymbTable_ptr st, node_ptr formula)
{
  TarvoEnv_ptr env = env_of(ctx);
  node_ptr f = StructuralContext_next_to_leaves(ctx, formula, false);
  f = Structural_Simplify(ctx, f);
  f = structuralWff2Nnf(env, f);
  (void)st;
  return eliminate(ctx, f);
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
