// Problem generators of the SMT BMC engines: each bounded question
// (induction base and step, Een-Sorensson problems, falsification windows,
// the fragments that incremental engines assert one bound at a time, the
// LTL problem) as a timed expression. Pure functions: nothing is asserted
// or cached here.
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Builds the bounded questions by putting untimed machine parts and the property P at numbered
// steps and joining them with the expression manager found through the encoder's environment.
// There are two styles: whole formulas for one bound, and fragments that a caller asserts for
// bounds 0, 1, 2 and so on, whose conjunction forms the path. A fragment for bound k therefore
// relies on those of the lower bounds having been asserted and adds only what is new. Callers of
// the incremental fragments add the violation at k themselves, inside a backtrack point.
TarvoEnv_ptr env_of(TruxEnc_ptr e) { return EnvObject_get_environment(ENV_OBJECT(e)); }
ExprMgr_ptr exprs_of(TruxEnc_ptr e) { return (ExprMgr_ptr)TarvoEnv_get_value(env_of(e), ENV_EXPR_MANAGER); }

node_ptr at(TruxEnc_ptr enc, node_ptr e, int t) { return TruxBmc_untimed_expr_to_time(exprs_of(enc), e, t); }

// (not P) at t: the negation is applied before timing.
node_ptr bad_at(TruxEnc_ptr enc, node_ptr p, int t) { return at(enc, ExprMgr_not(exprs_of(enc), p), t); }

// Some state variable differs at steps s and t (FALSE without state
// variables): a bit of a boolean-encoded variable by XOR, every other
// variable by NOTEQUAL.
node_ptr distinct(TruxEnc_ptr enc, NodeList_ptr vars, int s, int t)
{
  ExprMgr_ptr x = exprs_of(enc);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  // FALSE is the neutral start of the disjunction. With no state variables it stays FALSE, so
  // demanding two different states is then unsatisfiable.
  node_ptr r = ExprMgr_false(x);
  NODE_LIST_FOREACH(vars, it)
  {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    const int op = node_get_type(v) == BIT ? XOR : NOTEQUAL;
    r = ExprMgr_or(x, r, ExprMgr_resolve(x, st, op, at(enc, v, s), at(enc, v, t)));
  }
  return r;
}

}  // namespace

// P holds in the initial states, written as an implication so that it can be negated together with
// the induction step.
node_ptr TruxBmc_Gen_InvarBaseStep(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P)
{
  ExprMgr_ptr x = exprs_of(enc);
  node_ptr init = ExprMgr_and(x, TruxBmc_Model_GetInit0(enc, fsm), TruxBmc_Model_GetInvarAtTime(enc, fsm, 0));
  return ExprMgr_implies(x, init, at(enc, P, 0));
}

// From a state with P, one transition leads to a state with P. Step 0 is not tied to the initial
// states, so a failure may start in an unreachable state.
node_ptr TruxBmc_Gen_InvarInductStep(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P)
{
  ExprMgr_ptr x = exprs_of(enc);
  return ExprMgr_implies(x, ExprMgr_and(x, TruxBmc_Model_GetPathNoInit(enc, fsm, 1), at(enc, P, 0)), at(enc, P, 1));
}

node_ptr TruxBmc_Gen_InvarProblem(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P)
{
  ExprMgr_ptr x = exprs_of(enc);
  // Unsatisfiable means that both base and step are valid, which proves P. A model refutes at
  // least one of them and so is not necessarily a real counterexample.
  return ExprMgr_not(x, ExprMgr_and(x, TruxBmc_Gen_InvarBaseStep(enc, fsm, P), TruxBmc_Gen_InvarInductStep(enc, fsm, P)));
}

void TruxBmc_Gen_InvarProblem_EenSorensson(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr P, int k, node_ptr* base,
                                           node_ptr* step, node_ptr* extra)
{
  ExprMgr_ptr x = exprs_of(enc);
  node_ptr s = TruxBmc_Model_GetPathNoInit(enc, fsm, k);
  node_ptr i0 = TruxBmc_Model_GetInit0(enc, fsm);
  node_ptr e = nullptr;
  if (extra != nullptr) {
    // Taken before the P conjuncts are added to s, so *extra speaks only of the path: it starts in
    // an initial state and meets no other initial state at steps 1 to k. An unsatisfiable answer
    // rules out such paths whatever P is.
    e = ExprMgr_and(x, i0, s);
    for (int i = 1; i <= k; ++i) e = ExprMgr_and(x, e, ExprMgr_not(x, TruxBmc_Model_GetInitI(enc, fsm, i)));
  }
  for (int i = 0; i < k; ++i) s = ExprMgr_and(x, s, at(enc, P, i));
  node_ptr q = ExprMgr_and(x, s, bad_at(enc, P, k));
  node_ptr u = ExprMgr_true(x);
  NodeList_ptr vars = Trux_Bmc_Model_GetStateVars(enc, fsm);
  // Steps 0 to k - 1 must differ pairwise; k = 3 gives the pairs (1,0), (2,0) and (2,1). Step k
  // needs no pair in *step, because P holds at the earlier steps and fails there. For k below 2 u
  // stays TRUE.
  for (int j = 1; j < k; ++j) {
    for (int i = 0; i < j; ++i) u = ExprMgr_and(x, u, distinct(enc, vars, j, i));
  }
  NodeList_destroy(vars);
  *base = ExprMgr_and(x, i0, q);
  *step = ExprMgr_and(x, q, u);
  // A null extra means that the caller does not want the third problem; base and step are written
  // in any case.
  if (extra != nullptr) *extra = ExprMgr_and(x, e, u);
}

// The states at steps a and b agree on each listed variable, so the path can loop between them. An
// empty list gives TRUE. The manager is found through the symbol table, as there is no encoder
// here.
node_ptr TruxBmc_GetLoopCondition(SymbTable_ptr st, NodeList_ptr vars, int a, int b)
{
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(st)), ENV_EXPR_MANAGER);
  node_ptr r = ExprMgr_true(x);
  NODE_LIST_FOREACH(vars, it)
  {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    const int op = node_get_type(v) == BIT ? IFF : EQUAL;
    r = ExprMgr_and(x, r, ExprMgr_resolve(x, st, op, ExprMgr_attime(x, v, a, nullptr), ExprMgr_attime(x, v, b, nullptr)));
  }
  return r;
}

// An initialised path of k steps with P before j and a violation at one of
// the steps j .. k; the disjunction grows to the right from (not P)[j].
node_ptr Trux_Bmc_Gen_InvarProblem_Falsification(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P, int j, int k)
{
  ExprMgr_ptr x = exprs_of(enc);
  // For j = 2 and k = 4 the result asks for P at 0 and 1 and a violation at 2, 3 or 4. With j
  // equal to k it asks about exactly one bound.
  node_ptr window = bad_at(enc, P, j);
  for (int t = j + 1; t <= k; ++t) window = ExprMgr_or(x, window, bad_at(enc, P, t));
  // The path must reach k even when the violation comes earlier. A violating state from which no
  // path goes that far is missed here and needs a narrower window.
  node_ptr r = TruxBmc_Model_GetPathWithInit(enc, fsm, k);
  for (int t = 0; t < j; ++t) r = ExprMgr_and(x, r, at(enc, P, t));
  return ExprMgr_and(x, r, window);
}

// One transition of a path that is not tied to an initial state: INVAR at
// both ends.
node_ptr Trux_Bmc_Gen_unrolling_fragment(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k)
{
  // Bound 0 has no transition, so the fragment is just the initial condition.
  if (k == 0) return TruxBmc_Model_GetInit0(enc, fsm);
  ExprMgr_ptr x = exprs_of(enc);
  return ExprMgr_and(x, TruxBmc_Model_GetInvarAtTime(enc, fsm, k - 1),
                     ExprMgr_and(x, TruxBmc_Model_GetTransAtTime(enc, fsm, k - 1), TruxBmc_Model_GetInvarAtTime(enc, fsm, k)));
}

node_ptr Trux_Bmc_Gen_InvarProblem_Falsification_incremental(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P, int k)
{
  // Fragments 0 to k together give an initialised path with P at steps 0 to k - 1. Asserting P at
  // k - 1 loses no counterexample once the caller has refuted a violation at that bound.
  if (k == 0) return TruxBmc_Model_GetInit0(enc, fsm);
  ExprMgr_ptr x = exprs_of(enc);
  return ExprMgr_and(x, ExprMgr_and(x, TruxBmc_Model_GetTransAtTime(enc, fsm, k - 1), TruxBmc_Model_GetInvarAtTime(enc, fsm, k)),
                     at(enc, P, k - 1));
}

node_ptr Trux_Bmc_Gen_InvarProblem_Dual_base(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P, int k)
{
  return Trux_Bmc_Gen_InvarProblem_Falsification_incremental(enc, fsm, P, k);
}

node_ptr Trux_Bmc_Gen_InvarProblem_Zigzag_base_init(TruxEnc_ptr enc, SexpFsm_ptr fsm)
{
  // The bare INIT, kept apart from the common fragments so that one encoder can be asked both with
  // and without it. INVAR at step 0 comes from the common fragment for bound 0.
  return at(enc, SexpFsm_get_init(fsm), 0);
}

node_ptr Trux_Bmc_Gen_InvarProblem_Zigzag_common(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P, int k)
{
  // INVAR takes the place of the initial condition at bound 0, so the common path may start in any
  // state that satisfies it.
  if (k <= 0) return TruxBmc_Model_GetInvarAtTime(enc, fsm, 0);
  ExprMgr_ptr x = exprs_of(enc);
  return ExprMgr_and(x, TruxBmc_Model_GetInvarAtTime(enc, fsm, k - 1),
                     Trux_Bmc_Gen_InvarProblem_Falsification_incremental(enc, fsm, P, k));
}

node_ptr Trux_Bmc_Gen_InvarProblem_Zigzag_uniqueness(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr, int k)
{
  ExprMgr_ptr x = exprs_of(enc);
  node_ptr r = ExprMgr_true(x);
  if (k <= 0) return r;
  NodeList_ptr vars = Trux_Bmc_Model_GetStateVars(enc, fsm);
  // Only pairs with the newest step are built: k = 3 gives (3,0), (3,1) and (3,2). Asserted bound
  // after bound, these add up to all pairs, so skipping a bound would leave states free to repeat.
  for (int i = 0; i < k; ++i) r = ExprMgr_and(x, r, distinct(enc, vars, k, i));
  NodeList_destroy(vars);
  return r;
}

node_ptr Trux_Bmc_Gen_InvarProblem_Dual_step(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P, int k)
{
  // The call for k = 0 must be avoided, since it would bring in the initial condition and tie the
  // step path to initial states.
  node_ptr f = k == 0 ? TruxBmc_Model_GetInvarAtTime(enc, fsm, 0)
                      : Trux_Bmc_Gen_InvarProblem_Falsification_incremental(enc, fsm, P, k);
  return ExprMgr_and(exprs_of(enc), f, Trux_Bmc_Gen_InvarProblem_Zigzag_uniqueness(enc, fsm, P, k));
}

node_ptr Trux_Bmc_Gen_LtlProblem(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr formula, int k, int l)
{
  // The tableau gives the formula's meaning on a path of bound k with loop l; the initialised path
  // restricts it to runs of the machine.
  return ExprMgr_and(exprs_of(enc), Trux_Bmc_Gen_LtlProblem_nopath(fsm, enc, formula, k, l),
                     TruxBmc_Model_GetPathWithInit(enc, fsm, k));
}

node_ptr Trux_Bmc_Gen_LtlProblem_unrolling_step(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr, int k)
{
  if (k == 0) return TruxBmc_Model_GetInit0(enc, fsm);
  // INVAR at k - 1 is left out because the fragment of the previous bound already asserted it.
  return ExprMgr_and(exprs_of(enc), TruxBmc_Model_GetTransAtTime(enc, fsm, k - 1), TruxBmc_Model_GetInvarAtTime(enc, fsm, k));
}

node_ptr Trux_Bmc_Gen_LtlProblem_nopath(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr formula, int k, int l)
{
  return TruxBmc_Tableau_GetLtlTableau(fsm, enc, formula, k, l);
}
