// Fair path search by skeletons and reachability checks.
//
// The skeleton query S is asserted once into the caller's SMT encoder: for
// justice constraint i (1-based) the state at step E_i = a + D*(i-1), with
// D = 2a + 1, satisfies J_i, and the 2a transitions around it are a path
// segment whose states either come back to the state at E_i or are
// pairwise distinct on each side. A model of S gives one state per
// constraint (the skeleton). The skeleton is a fair path's core when its
// first state is reachable from the initial states and each state reaches
// the next one, cyclically; otherwise the search excludes it and asks
// again. The solver's stack only grows: learned invariants at every step,
// choice constraints, blocked pairs.
#include "kavri/core/reqan/truxFair.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kavri/core/parvend/bmc/TruxPropRewriter.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/wff/WffRewriter.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/ltl/ltl2smv.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/OStream.h"

namespace {

// Runs its function when the scope ends, by return or by an unwinding error.
template <typename F>
struct OnExit {
  F f;
  explicit OnExit(F g) : f(g) {}
  ~OnExit() { f(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;
};

const char* const kArtifacts = "Artifacts Class";

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
bool verbose_above(TarvoEnv_ptr env, int level) { return opt_verbose_level_gt(OptsHandler_of(env), level); }

// A machine with the formulas of `m`, its INIT replaced by `init` when
// given and its INVAR strengthened by `invar` when given.
SexpFsm_ptr machine_like(SexpFsm_ptr m, node_ptr init, node_ptr invar)
{
  SymbTable_ptr st = SexpFsm_get_symb_table(m);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  ExprMgr_ptr x = exprs_of(env);
  FlatHierarchy_ptr h = FlatHierarchy_create(st);
  FlatHierarchy_set_init(h, init != nullptr ? init : SexpFsm_get_init(m));
  FlatHierarchy_set_invar(h, invar != nullptr ? ExprMgr_and(x, SexpFsm_get_invar(m), invar) : SexpFsm_get_invar(m));
  FlatHierarchy_set_trans(h, SexpFsm_get_trans(m));
  FlatHierarchy_set_justice(h, SexpFsm_get_justice(m));
  FlatHierarchy_set_input(h, SexpFsm_get_input(m));
  SexpFsm_ptr r = SexpFsm_create(h, SexpFsm_get_vars(m));
  FlatHierarchy_destroy(h);
  return r;
}

struct Reach {
  int result = 2;                // 0 unreachable, 1 reachable, 2 undecided, -1 error
  node_ptr invariant = nullptr;  // an inductive set holding every reached state, none of the target's
};

void log_reach(TarvoEnv_ptr env, int result)
{
  if (!verbose_above(env, 1)) return;
  Logger_log(Logger_of(env), result == 1   ? "\nFAIR: Reachable.\n"
                             : result == 0 ? "\nFAIR: Not reachable.\n"
                                           : "\nFAIR: Reachability UNKNOWN.\n");
}

// Solver options of the interpolating encoder, in the order they are set;
// equality propagation stays on with uninterpreted functions.
std::vector<const char*> reach_solver_options(SymbTable_ptr st)
{
  std::vector<const char*> o = {"model_generation",       "true",  "shallow_incrementality", "false",
                                "theory.la.split_rat_eq", "true",  "theory.la.enabled",      "true",
                                "theory.bv.enabled",      "false", "unsat_core_generation",  "1",
                                "interpolation",          "true",  "theory.bv.eager",        "false"};
  if (SymbTable_get_functions_num(st) == 0) {
    o.push_back("theory.eq_propagation");
    o.push_back("false");
  }
  o.push_back(nullptr);
  o.push_back(nullptr);
  return o;
}

// Reachability by SMT BMC with interpolation: the invariant "not target"
// over `m` (its INIT replaced by `init` when given). From a state to
// itself the initial step is not checked, so a path of one step at least
// is asked for, and the invariant of a proof is the interpolants'
// inductive set, which holds after the first step (not necessarily in the
// initial states). Any engine code other than 1 leaves the property
// Unchecked.
Reach fair_reach_bmc(TarvoEnv_ptr env, SexpFsm_ptr m, node_ptr init, node_ptr target, int bound, int engine)
{
  Reach r;
  ExprMgr_ptr x = exprs_of(env);
  SexpFsm_ptr work = machine_like(m, init, nullptr);
  Prop_ptr p = Prop_create_partial(env, ExprMgr_not(x, target), Prop_Invar);
  Prop_set_scalar_sexp_fsm(p, work);
  if (verbose_above(env, 1)) {
    Logger_nlog(Logger_of(env), printer_of(env), "\nFAIR: State 1: %N\n", init != nullptr ? init : SexpFsm_get_init(m));
    Logger_nlog(Logger_of(env), printer_of(env), "\nFAIR: State 2: %N\n", target);
  }
  bool failed = false;
  if (engine == TRUX_FAIR_ENGINE_SMT) {
    const std::vector<const char*> options = reach_solver_options(SexpFsm_get_symb_table(m));
    auto bdd = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    TruxEnc_ptr enc = trux_bmc_new_encoder_ext(bdd, true, options.data());
    const OnExit drop([&] { TruxEnc_destroy(enc); });
    node_ptr invariant = nullptr;
    failed = TruxBmc_SolveInvar_interpolants_proof(env, enc, p, bound, &invariant, init != target) != 0;
    if (!failed && Prop_get_status(p) == Prop_True) r.invariant = invariant;
  }
  if (failed) {
    r.result = -1;
  } else {
    const PropStatus s = Prop_get_status(p);
    r.result = s == Prop_True ? 0 : s == Prop_False ? 1 : 2;
    log_reach(env, r.result);
  }
  Prop_destroy(p);
  SexpFsm_destroy(work);
  return r;
}

// Whether `target` is reachable from `init` (the machine's initial states
// when null) in `m`; from a state to itself, by a path of one step at
// least.
Reach fair_reach(TarvoEnv_ptr env, SexpFsm_ptr m, node_ptr init, node_ptr target, int bound, int engine)
{
  if (engine != TRUX_FAIR_ENGINE_BDD) return fair_reach_bmc(env, m, init, target, bound, engine);
  Reach r;
  ExprMgr_ptr x = exprs_of(env);
  SexpFsm_ptr work = machine_like(m, init, nullptr);
  Prop_ptr p = Prop_create_partial(env, ExprMgr_not(x, target), Prop_Invar);
  Prop_set_scalar_sexp_fsm(p, work);
  auto bdd = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  auto builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
  const auto partition = (TransType)get_partition_method(OptsHandler_of(env));
  BddFsm_ptr bf = FsmBuilder_create_bdd_fsm(builder, bdd, work, partition);
  DDMgr_ptr dd = BddEnc_get_dd_manager(bdd);
  bool empty_start = false;
  if (init != nullptr && init == target) {
    // From a state to itself: the paths of at least one step, so the
    // search starts from the successors (a machine of its own whose INIT
    // is the image).
    bdd_handle from = BddEnc_expr_to_bdd(bdd, init, nullptr);
    bdd_handle img = BddFsm_get_forward_image(bf, from);
    bdd_free(dd, from);
    empty_start = bdd_is_false(dd, img);
    node_ptr succ = empty_start ? nullptr : BddEnc_bdd_to_expr(bdd, img);
    bdd_free(dd, img);
    if (succ != nullptr) {
      BddFsm_destroy(bf);
      SexpFsm_ptr from_succ = machine_like(m, succ, nullptr);
      SexpFsm_destroy(work);
      work = from_succ;
      Prop_set_scalar_sexp_fsm(p, work);
      bf = FsmBuilder_create_bdd_fsm(builder, bdd, work, partition);
    }
  }
  if (empty_start) {
    r.result = 0;
  } else {
    Prop_set_bdd_fsm(p, bf);
    Mc_CheckInvar(env, p);
    const PropStatus s = Prop_get_status(p);
    r.result = s == Prop_True ? 0 : s == Prop_False ? 1 : 2;
    if (s == Prop_True) {
      bdd_handle reach = BddFsm_get_reachable_states(bf);
      r.invariant = BddEnc_bdd_to_expr(bdd, reach);
      bdd_free(dd, reach);
    }
  }
  BddFsm_destroy(bf);
  Prop_destroy(p);
  SexpFsm_destroy(work);
  return r;
}

// Whether I is inductive over the machine's transitions: no step leaves it.
bool fair_inductive_proof(TarvoEnv_ptr env, TruxEnc_ptr enc, SexpFsm_ptr m, node_ptr I)
{
  ExprMgr_ptr x = exprs_of(env);
  TruxEnc_reset_assertions(enc);
  TruxEnc_assert_expr(enc, TruxBmc_untimed_expr_to_time(x, ExprMgr_not(x, I), 1));
  TruxEnc_assert_expr(enc, TruxBmc_Model_GetPathNoInit(enc, m, 1));
  TruxEnc_assert_expr(enc, TruxBmc_untimed_expr_to_time(x, I, 0));
  const bool inductive = TruxEnc_solve(enc) == 0;
  TruxEnc_reset_assertions(enc);
  return inductive;
}

// Whether a proved invariant I of a reachability check can be learned: I
// is inductive over the working machine, leaves the target state out (an
// interpolant made of the start states alone, at a dead end, holds in the
// target of a check from a state to itself and would exclude nothing) and,
// when a region is given, has a state in it.
// `fresh` is an encoder of no extra options over the search's BDD encoding,
// kept for the whole search: every query here starts from reset
// assertions and asks for satisfiability alone.
bool fair_learnable(TarvoEnv_ptr env, TruxEnc_ptr fresh, SexpFsm_ptr m, node_ptr I, node_ptr target, node_ptr region)
{
  ExprMgr_ptr x = exprs_of(env);
  bool ok = fair_inductive_proof(env, fresh, m, I);
  if (ok) {
    TruxEnc_assert_expr(fresh, TruxBmc_untimed_expr_to_time(x, ExprMgr_and(x, I, target), 0));
    ok = TruxEnc_solve(fresh) == 0;
    TruxEnc_reset_assertions(fresh);
  }
  if (ok && region != nullptr) {
    TruxEnc_assert_expr(fresh, TruxBmc_untimed_expr_to_time(x, ExprMgr_and(x, I, region), 0));
    ok = TruxEnc_solve(fresh) == 1;
  }
  TruxEnc_reset_assertions(fresh);
  return ok;
}

// "Every state variable at step i equals its value at step j".
node_ptr states_equal(TruxEnc_ptr enc, SexpFsm_ptr m, int i, int j) { return Trux_Bmc_Tableau_GetLoopCondition(enc, m, i, j); }

// The states of steps from..to (inclusive) are pairwise distinct.
node_ptr fair_get_expr_no_loop(TruxEnc_ptr enc, SexpFsm_ptr m, int from, int to)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(SexpFsm_get_symb_table(m)));
  ExprMgr_ptr x = exprs_of(env);
  node_ptr r = ExprMgr_true(x);
  for (int i = from; i <= to; ++i) {
    for (int j = i + 1; j <= to; ++j) r = ExprMgr_and(x, r, ExprMgr_not(x, states_equal(enc, m, i, j)));
  }
  return r;
}

// Skeletons tried before the search gives up undecided. On a finite machine
// every round removes a skeleton state, a pair or a choice for good, so the
// search ends by itself long before; on an infinite one the exclusions can
// go on for ever (a counter that only grows has a fair path that no lasso
// shows, and each round rules out one more of its states).
constexpr int kMaxSkeletons = 100;

struct Learned {
  node_ptr invariant;
  node_ptr choice;  // the frozen boolean that selects I or its negation
  node_ptr recorded = nullptr;  // I or not I, after the last skeleton
};

}  // namespace

int TruxFair_GenSolve(TarvoEnv_ptr env, SexpFsm_ptr fsm, TruxEnc_ptr enc, int stretch, int bound, void*, int,
                      int engine)
{
  ExprMgr_ptr x = exprs_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  const int a = stretch < 0 ? 0 : stretch;
  if (verbose_above(env, 0)) Logger_log(Logger_of(env), "\nStarting FAIR algorithm\n");
  if (ExprMgr_is_false(x, SexpFsm_get_init(fsm))) return 0;
  std::vector<node_ptr> justice;
  for (node_ptr j = SexpFsm_get_justice(fsm); j != nullptr; j = cdr(j)) justice.push_back(car(j));
  // Without justice constraints every infinite path is fair, but the
  // machine may still have none (its constraints can block every path, as
  // the tableau of a safety formula does, or c : 0..3 with init(c) := 0 and
  // TRANS next(c) = c + 1): search with the constraint TRUE rather than
  // answer yes unchecked.
  if (justice.empty()) {
    StreamMgr_print_output(streams, "\n-- FAIR: No fairness constraints in a model.\n");
    justice.push_back(ExprMgr_true(x));
  }
  const int n = (int)justice.size();
  const int D = 2 * a + 1;
  auto step_of = [&](int i) { return a == 0 ? i - 1 : a + D * (i - 1); };  // i is 1-based

  // The working machine: the given one, its INVAR strengthened by what the
  // search learns.
  node_ptr learned_invar = nullptr;
  std::vector<Learned> learned;
  SymbLayer_ptr choice_layer = nullptr;
  BaseEnc_ptr encodings[3] = {BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(TruxEnc_get_bdd_enc(enc)))),
                              BASE_ENC(TruxEnc_get_bdd_enc(enc)), BASE_ENC(enc)};
  NodeList_ptr state_vars = Trux_Bmc_Model_GetStateVars(enc, fsm);
  // The encoder of the learnability checks, made at its first use and made
  // again after the choice layer changes (it takes the layers committed
  // when it is made).
  TruxEnc_ptr checker = nullptr;
  auto learnable = [&](SexpFsm_ptr m, node_ptr I, node_ptr target, node_ptr region) {
    if (checker == nullptr) checker = trux_bmc_new_encoder(TruxEnc_get_bdd_enc(enc));
    return fair_learnable(env, checker, m, I, target, region);
  };
  auto drop_checker = [&] {
    if (checker != nullptr) TruxEnc_destroy(checker);
    checker = nullptr;
  };
  // Also when an error of the solver unwinds the search: the choice layer
  // leaves the encodings and the symbol table.
  const OnExit cleanup([&] {
    drop_checker();
    NodeList_destroy(state_vars);
    if (choice_layer == nullptr) return;
    const char* name = SymbLayer_get_name(choice_layer);
    for (int i = 2; i >= 0; --i) {
      if (BaseEnc_layer_occurs(encodings[i], name)) BaseEnc_remove_layer(encodings[i], name);
    }
    SymbTable_layer_remove_from_class(st, name, kArtifacts);
    SymbTable_remove_layer(st, choice_layer);
  });

  TruxEnc_reset_assertions(enc);
  node_ptr S = ExprMgr_true(x);
  for (int i = 1; i <= n; ++i) {
    const int E = step_of(i);
    node_ptr part = TruxBmc_untimed_expr_to_time(x, justice[(size_t)i - 1], E);
    const char* const rule = "==============================================================\n";
    if (verbose_above(env, 3)) {
      OStream_print_text(Logger_get_ostream(Logger_of(env)), rule);
      Logger_nlog(Logger_of(env), printer_of(env), "\nFAIR: fairness condition %d:\n%N\n", i, justice[(size_t)i - 1]);
    }
    if (a >= 1) {
      part = ExprMgr_and(x, part, TruxBmc_Model_GetUnrolling(enc, fsm, E - a, E + a));
      node_ptr back = ExprMgr_false(x);
      for (int j = E - a; j <= E + a; ++j) {
        if (j != E) back = ExprMgr_or(x, back, states_equal(enc, fsm, j, E));
      }
      node_ptr distinct = ExprMgr_and(x, fair_get_expr_no_loop(enc, fsm, E - a, E - 1),
                                      fair_get_expr_no_loop(enc, fsm, E + 1, E + a));
      if (verbose_above(env, 3)) {
        Logger_nlog(Logger_of(env), printer_of(env), "FAIR: loop condition - just loop:\n%N\n", distinct);
        Logger_nlog(Logger_of(env), printer_of(env), "FAIR: loop condition - with eq:\n%N\n", back);
      }
      part = ExprMgr_and(x, part, ExprMgr_or(x, back, distinct));
    }
    if (verbose_above(env, 3)) OStream_print_text(Logger_get_ostream(Logger_of(env)), rule);
    S = ExprMgr_and(x, S, part);
  }
  if (verbose_above(env, 2)) Logger_nlog(Logger_of(env), printer_of(env), "FAIR: static skeleton query:\n%N\n", S);
  TruxEnc_assert_expr(enc, S);

  const int last_step = a == 0 ? n - 1 : n * D - 1;
  std::vector<node_ptr> skeleton, previous;
  std::vector<int> skeleton_steps;
  int result = 2;
  for (int round = 1;; ++round) {
    if (round > kMaxSkeletons) {
      if (verbose_above(env, 0)) {
        Logger_log(Logger_of(env), "\nFAIR: no verdict after %d skeletons, giving up.\n", kMaxSkeletons);
      }
      StreamMgr_print_output(streams, "\nFAIR: existence of fair path is undecided.\n");
      result = 2;
      break;
    }
    if (verbose_above(env, 0)) Logger_log(Logger_of(env), "\nFAIR: looking for skeleton number %d\n", round);
    if (TruxEnc_solve(enc) == 0) {
      if (verbose_above(env, 0)) Logger_log(Logger_of(env), "\nFAIR: Skeleton query is UNSAT.\n ");
      StreamMgr_print_output(streams, "\nFAIR: fair path does not exists.\n");
      result = 0;
      break;
    }
    previous = skeleton;
    skeleton.clear();
    skeleton_steps.clear();
    for (int i = 1; i <= n; ++i) {
      const int E = step_of(i);
      node_ptr state = ExprMgr_true(x);
      for (ListIter_ptr it = NodeList_get_first_iter(state_vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
        auto v = (node_ptr)NodeList_get_elem_at(state_vars, it);
        node_ptr value = Trux_get_timed_var_value(enc, v, E);
        if (value != nullptr) state = ExprMgr_and(x, state, ExprMgr_equal(x, v, value, st));
      }
      if (std::find(skeleton.begin(), skeleton.end(), state) == skeleton.end()) {
        skeleton.push_back(state);
        skeleton_steps.push_back(E);
      }
    }
    trux_env solver = TruxEnc_get_environment(enc);
    for (Learned& l : learned) {
      trux_term t = TruxEnc_expr_to_term(enc, TruxBmc_untimed_expr_to_time(x, l.invariant, a));
      const bool holds = trux_term_is_true(solver, trux_get_model_value(solver, t)) != 0;
      l.recorded = holds ? l.invariant : ExprMgr_not(x, l.invariant);
    }
    if (verbose_above(env, 0)) Logger_log(Logger_of(env), " \nFAIR: Query is SAT. We have a skeleton.\n");
    if (verbose_above(env, 1)) {
      Logger_log(Logger_of(env), "\nFAIR: skeleton states:\n");
      for (node_ptr s : skeleton) Logger_nlog(Logger_of(env), printer_of(env), "\nFAIR(node): %N\n", s);
      int gone = 0;
      for (node_ptr s : previous) gone += std::find(skeleton.begin(), skeleton.end(), s) == skeleton.end();
      Logger_log(Logger_of(env), "\nFAIR: size of the skeleton: %d", (int)skeleton.size());
      Logger_log(Logger_of(env), "\nFAIR: states not in previous skeleton: %d\n\n", gone);
    }

    // The first state from the initial states.
    SexpFsm_ptr working = machine_like(fsm, nullptr, learned_invar);
    Reach first = fair_reach(env, working, nullptr, skeleton[0], bound, engine);
    if (first.result == -1) {
      SexpFsm_destroy(working);
      result = -1;
      break;
    }
    if (first.result == 0) {
      node_ptr I = first.invariant;
      if (I != nullptr && engine == TRUX_FAIR_ENGINE_SMT) {
        // The interpolants' set holds from the first step on; with the
        // initial states it holds in every reachable state, so that the
        // working machine keeps its initial states under the stronger INVAR.
        // The set alone drops them: on x : integer, init(x) := 0,
        // next(x) := x + 1, JUSTICE TRUE the search then answers 0 although
        // the counter's run is fair.
        I = ExprMgr_or(x, SexpFsm_get_init(working), I);
        if (!learnable(working, I, skeleton[0], nullptr)) I = nullptr;
      }
      if (I == nullptr) I = ExprMgr_not(x, skeleton[0]);
      if (verbose_above(env, 1)) Logger_log(Logger_of(env), "\nFAIR: First state not reachable! \n");
      // I holds in every reachable state, so at every step of the query, the
      // last one included: without it, one justice constraint and no
      // stretch would leave the query unchanged and find the same skeleton
      // for ever (c : 0..3, init(c) := 0, next(c) := (c = 1 | c = 3 ? c : c + 1),
      // JUSTICE c = 3 proposes c = 3 round after round).
      for (int k = 0; k <= last_step; ++k) TruxEnc_assert_expr(enc, TruxBmc_untimed_expr_to_time(x, I, k));
      learned_invar = ExprMgr_and(x, learned_invar != nullptr ? learned_invar : ExprMgr_true(x), I);
      SexpFsm_destroy(working);
      continue;
    }
    bool decided = first.result == 1;
    bool excluded = false;
    for (size_t k = 0; k < skeleton.size() && !excluded; ++k) {
      const size_t next = (k + 1) % skeleton.size();
      node_ptr recorded = nullptr;
      for (const Learned& l : learned) recorded = ExprMgr_and(x, recorded != nullptr ? recorded : ExprMgr_true(x), l.recorded);
      SexpFsm_ptr pair_machine = machine_like(working, nullptr, recorded);
      node_ptr region = SexpFsm_get_invar(pair_machine);
      Reach r = fair_reach(env, pair_machine, skeleton[k], skeleton[next], bound, engine);
      SexpFsm_destroy(pair_machine);
      if (r.result == 1) continue;
      if (r.result == 2) {
        decided = false;
        continue;
      }
      if (r.result == -1) {
        result = -1;
        excluded = true;
        break;
      }
      node_ptr I = r.invariant;
      if (I != nullptr && engine == TRUX_FAIR_ENGINE_SMT) {
        // Between two states the interpolants' set holds after the first
        // step; with the start state it keeps the skeleton out under either
        // choice (inside I the target is missing, outside it the start).
        // From a state to itself the set must leave the state out.
        // A set without a state inside the checked region (a copy of an
        // invariant learned before, whose negation the skeleton took)
        // would exclude nothing. A set that fails these checks excludes no
        // skeleton, and the same one comes back for ever (c : 0..3,
        // init(c) := 0, next(c) := (c = 3 ? 3 : c + 1), JUSTICE c = 2).
        if (next != k) I = ExprMgr_or(x, skeleton[k], I);
        if (!learnable(working, I, skeleton[next], region)) I = nullptr;
      }
      if (I != nullptr) {
        // Learn I: a choice variable fixes whether the skeleton lives
        // inside I or outside it, at every constraint's segment.
        if (choice_layer == nullptr) {
          choice_layer = SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_DEFAULT);
          if (!SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_create_layer_class(st, kArtifacts);
          SymbTable_layer_add_to_class(st, SymbLayer_get_name(choice_layer), kArtifacts);
        }
        node_ptr w = SymbTable_get_fresh_symbol_name(st, "CHOICE_W_");
        SymbLayer_declare_frozen_var(choice_layer, w, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
        // The layer is taken out of every encoding before it is committed
        // again, the encodings built over the boolean one first: removing it
        // from the boolean encoding frees its bit layer, which the BDD
        // encoding still lists until its own removal.
        const char* name = SymbLayer_get_name(choice_layer);
        drop_checker();
        for (int i = 2; i >= 0; --i) {
          if (BaseEnc_layer_occurs(encodings[i], name)) BaseEnc_remove_layer(encodings[i], name);
        }
        for (BaseEnc_ptr e : encodings) BaseEnc_commit_layer(e, name);
        learned.push_back(Learned{I, w});
        for (int l = 1; l <= n; ++l) {
          const int from = a == 0 ? l - 1 : (l - 1) * D;
          const int to = a == 0 ? l - 1 : (l - 1) * D + 2 * a;
          TruxEnc_assert_expr(enc, ExprMgr_implies(x, TruxBmc_untimed_expr_to_time(x, w, from),
                                                   TruxBmc_untimed_expr_to_time(x, I, from)));
          TruxEnc_assert_expr(enc, ExprMgr_implies(x, ExprMgr_not(x, TruxBmc_untimed_expr_to_time(x, w, to)),
                                                   ExprMgr_not(x, TruxBmc_untimed_expr_to_time(x, I, to))));
        }
      } else {
        TruxEnc_assert_expr(enc, ExprMgr_not(x, ExprMgr_and(x, TruxBmc_untimed_expr_to_time(x, skeleton[k], skeleton_steps[k]),
                                                            TruxBmc_untimed_expr_to_time(x, skeleton[next], skeleton_steps[next]))));
      }
      excluded = true;
    }
    SexpFsm_destroy(working);
    if (result == -1) break;
    if (excluded) continue;
    if (decided) {
      StreamMgr_print_output(streams, "\nFAIR: fair path exists.\n");
      result = 1;
    } else {
      StreamMgr_print_output(streams, "\nFAIR: existence of fair path is undecided.\n");
      result = 2;
    }
    break;
  }
  return result;
}

int TruxFair_GenSolveLtl(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int engine, int stretch, int bound,
                         void* unused, int unused_flag)
{
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  TruxEnc_reset_assertions(enc);
  SexpFsm_ptr ground = Prop_compute_ground_sexp_fsm(env, prop);
  // Inputs and next() of the property become monitor variables of the
  // rewriter's layer; the verdict goes back to the given property.
  TruxPropRewriter_ptr rw =
      TruxPropRewriter_create(env, prop, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT, enc, nullptr);
  Prop_ptr checked = nullptr;
  try {
    checked = Prop_Rewriter_rewrite((Prop_Rewriter_ptr)rw);
  } catch (...) {
    TruxPropRewriter_close(rw);
    throw;
  }
  SexpFsm_ptr model = Prop_get_scalar_sexp_fsm(checked) != nullptr ? Prop_get_scalar_sexp_fsm(checked) : ground;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  const char* layer_name = "___LTLSPEC_LAYER___";
  SymbLayer_ptr layer = SymbTable_create_layer(st, layer_name, SYMB_LAYER_POS_BOTTOM);
  if (!SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_create_layer_class(st, kArtifacts);
  SymbTable_layer_add_to_class(st, layer_name, kArtifacts);
  BaseEnc_ptr encodings[3] = {BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(TruxEnc_get_bdd_enc(enc)))),
                              BASE_ENC(TruxEnc_get_bdd_enc(enc)), BASE_ENC(enc)};
  int result = 2;
  SexpFsm_ptr product = nullptr;
  auto cleanup = [&] {
    if (product != nullptr) SexpFsm_destroy(product);
    TruxEnc_reset_assertions(enc);
    for (int i = 2; i >= 0; --i) {
      if (BaseEnc_layer_occurs(encodings[i], layer_name)) BaseEnc_remove_layer(encodings[i], layer_name);
    }
    SymbTable_layer_remove_from_class(st, layer_name, kArtifacts);
    SymbTable_remove_layer(st, layer);
  };
  try {
    // The tableau of the formula itself: its fair paths are the paths
    // that satisfy the formula.
    node_ptr formula = Compile_FlattenSexpExpandDefine(st, Prop_get_expr_core(checked), nullptr);
    FlatHierarchy_ptr h = FlatHierarchy_create(st);
    MasterWffRewriter_ptr master = MasterWffRewriter_create(env);
    Pair_ptr res = MasterWffRewriter_rewrite_formula(master, WFF_REWRITE_METHOD_DEADLOCK_FREE,
                                                     WFF_REWRITER_REWRITE_INPUT_NEXT, layer, h, formula, LTLSPEC, true,
                                                     false);
    MasterWffRewriter_destroy(master);
    formula = (node_ptr)Pair_get_first(res);
    Pair_destroy(res);
    node_ptr context = nullptr;
    if (formula != nullptr && node_get_type(formula) == CONTEXT) {
      context = car(formula);
      formula = cdr(formula);
    }
    Ltl_spec_to_hierarchy(env, formula, context, ltl2smv, layer, h);
    Set_t vars = Set_MakeEmpty();
    SymbLayerIter it;
    for (SymbLayer_gen_iter(layer, &it, STT_VAR); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
      vars = Set_AddMember(vars, (Set_Element_t)SymbLayer_iter_get_symbol(layer, &it));
    }
    SexpFsm_ptr tableau = SexpFsm_create(h, vars);
    Set_ReleaseSet(vars);
    FlatHierarchy_destroy(h);
    for (BaseEnc_ptr e : encodings) BaseEnc_commit_layer(e, layer_name);
    product = SexpFsm_copy(model);
    SexpFsm_apply_synchronous_product(product, tableau);
    SexpFsm_destroy(tableau);
    SexpFsm_self_check(product);
    result = TruxFair_GenSolve(env, product, enc, stretch, bound, unused, unused_flag, engine);
  } catch (...) {
    // An error of the solver goes on to the command's recovery point, with
    // the tableau layer and the rewriter's monitors gone.
    cleanup();
    TruxPropRewriter_close(rw);
    throw;
  }
  cleanup();
  Prop_set_status(checked, result == 1 ? Prop_True : result == 0 ? Prop_False : Prop_Unchecked);
  TruxPropRewriter_close(rw);
  return result;
}
