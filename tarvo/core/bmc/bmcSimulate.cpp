// The current simulation trace in the environment and SAT-based simulation:
// picking an initial state, extending the trace in one problem or step by
// step (deterministically, at random, or letting the user choose among
// candidate states), and checking which constraints a next transition can
// satisfy, also from constraint texts.
#include "tarvo/core/bmc/bmcSimulate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvo/core/be/be.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/bmc/bmcModel.h"
#include "tarvo/core/bmc/bmcTrace.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/wff/ExprMgr.h"


#include "tarvo/core/utils/TarvoEnv.h"

namespace {

// Keeps one current simulation trace in the environment and grows it with SAT models. Picking a
// state creates or copies a trace, registers it and makes it current; the simulation functions
// then read its last step, assert it at time 0 together with the transition relation, and append
// what the solver finds. The one-shot simulation solves all steps as a single problem, while the
// step-wise one reuses an incremental solver and swaps the start state in a clause group at each
// step. The feasibility check starts from the same last step but leaves the trace unchanged. A
// state must therefore have been picked before either simulation runs.
constexpr const char* kHasTrace = "ebmcht";
constexpr const char* kTrace = "ebmcsimtr";
// Stored as index + 2, so that no trace (-1) is a non-null value.
constexpr const char* kTraceIndex = "ebmcsimtridx";

}  // namespace

// The three entries are written together so that flag, pointer and index agree. Clearing the trace
// does not destroy it; only the environment's reference goes.
void bmc_simulate_set_curr_sim_trace(TarvoEnv_ptr env, Trace_ptr trace, int idx) {
  TarvoEnv_set_flag(env, kHasTrace, trace != nullptr);
  TarvoEnv_set_or_replace_value(env, kTrace, trace);
  // The offset keeps the stored pointer non-null: index -1 is stored as 1 and index 0 as 2, and
  // the getter subtracts 2 again.
  TarvoEnv_set_or_replace_value(env, kTraceIndex, (void*)(intptr_t)(idx + 2));
}

Trace_ptr bmc_simulate_get_curr_sim_trace(TarvoEnv_ptr env) {
  // The flag decides, so the stored pointer is looked up only when a trace was set.
  if (!TarvoEnv_get_flag(env, kHasTrace)) return nullptr;
  return (Trace_ptr)TarvoEnv_get_value(env, kTrace);
}

int bmc_simulate_get_curr_sim_trace_index(TarvoEnv_ptr env) {
  // An environment in which no trace was ever set answers -1, the same as one whose trace was
  // cleared.
  if (!TarvoEnv_has_value(env, kTraceIndex)) return -1;
  return (int)(intptr_t)TarvoEnv_get_value(env, kTraceIndex) - 2;
}

/* ------------------------------------------------------ SAT simulation */

namespace {

// The context shared by the solver functions below: handles looked up once from the environment
// and the machine, plus the handling of modes, candidates and solver results. It owns none of
// these handles and releases nothing.
struct Sim {
  TarvoEnv_ptr env;
  // Members are initialised in declaration order, and mgr is computed from enc and cnf_alg from
  // opts, so enc must stay above mgr and opts above cnf_alg.
  BeEnc_ptr enc;
  Be_Manager_ptr mgr;
  OptsHandler_ptr opts;
  ErrorMgr_ptr err;
  int cnf_alg;

  Sim(TarvoEnv_ptr e, BeFsm_ptr fsm)
      : env(e), enc(BeFsm_get_be_encoding(fsm)), mgr(BeEnc_get_be_manager(enc)), opts(OptsHandler_of(e)),
        err(ErrorMgr_of(e)), cnf_alg(get_rbc2cnf_algorithm(opts)) {}

  // Random mode seeds the solver's polarity choices; the interactive mode
  // asks the user among candidates (where the caller supports it).
  void set_mode(SatSolver_ptr s, int mode, const char* fun, bool interactive_ok) const {
    if (mode == 1) {
      // The seed is the process id, so the value handed to the solver depends on the process and
      // not on the model.
      srandom((unsigned)getpid());
      SatSolver_set_random_mode(s, (double)random());
    } else if (mode == 2 && !interactive_ok) {
      // A caller that cannot offer candidates passes interactive_ok as false, and mode 2 is then
      // an error. Otherwise mode 2 changes nothing in the solver, and the caller runs the
      // candidate loop itself.
      ErrorMgr_internal_error(err, "%s: Interactive mode not supported yet", fun);
    } else if (mode != 0 && mode != 2) {
      ErrorMgr_internal_error(err, "%s: Invalid mode given", fun);
    }
  }

  // Turns a result that is neither satisfiable nor unsatisfiable into an error. The specific
  // messages come first because raising an error leaves the function, so the general one is
  // reached only by the remaining codes.
  [[noreturn]] void unexpected(SatResultCode r, const char* fun) const {
    if (r == SAT_RESULT_TIMEOUT || r == SAT_RESULT_MEMOUT) {
      ErrorMgr_internal_error(err, "Sorry, solver ran out of resources and aborted the execution.\n");
    }
    if (r == SAT_RESULT_INTERNAL_ERROR) {
      ErrorMgr_internal_error(err, "Sorry, solver answered with a fatal Internal Failure during problem solving.\n");
    }
    ErrorMgr_internal_error(err, "%s: Unexpected value in sat result", fun);
  }
  // The result of a solve that collects further candidates.
  bool more_candidates(SatResultCode r) const {
    if (r == SAT_RESULT_SATISFIABLE) return true;
    // Unsatisfiable is the normal end of a search here: no state is left that differs from those
    // already found.
    if (r == SAT_RESULT_UNSATISFIABLE) return false;
    unexpected(r, " Bmc_Simulate");
  }

  // Shows the candidates (the last step of each; inputs too when asked)
  // and returns the one the user picks; the others are destroyed. Without
  // show-all a value is shown only where it differs from the last shown.
  Trace_ptr choose(std::vector<Trace_ptr>& cands, bool show_inputs, bool display_all) const {
    StreamMgr_ptr streams = StreamMgr_of(env);
    StreamMgr_print_output(streams, "\n***************  AVAILABLE STATES  *************\n");
    // A null table makes the printing show every value. Otherwise one table is shared by all
    // candidates, so each is shown as a difference from those printed before it.
    hash_ptr last = display_all ? nullptr : new_assoc();
    for (size_t i = 0; i < cands.size(); ++i) {
      bmc_simulate_print_state(cands[i], Trace_last_iter(cands[i]), (int)i, show_inputs, last);
    }
    if (last != nullptr) free_assoc(last);
    // The highest valid answer is the size minus one: three candidates allow 0 to 2, and a single
    // one gives 0, for which the prompt only waits for Return. The list must not be empty.
    const int choice = bmc_simulate_ask_for_state(streams, (int)cands.size() - 1);
    for (size_t i = 0; i < cands.size(); ++i) {
      // The unchosen traces were never registered anywhere, so they have to be released here; the
      // chosen one passes to the caller.
      if ((int)i != choice) Trace_destroy(cands[i]);
    }
    return cands[(size_t)choice];
  }

  // The variables a new trace is to show come from the boolean FSM; without one in the environment
  // the result is null.
  NodeList_ptr symbols() const {
    auto* bfsm = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM);
    return bfsm != nullptr ? SexpFsm_get_symbols_list(bfsm) : nullptr;
  }

  // Callers pass plugin 0 to print changes only and 1 otherwise.
  void print_trace(int index, int plugin) const {
    TraceMgr_ptr mgr_t = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
    TraceOpt_ptr topts = TraceOpt_create_from_env(env);
    TraceMgr_execute_plugin(mgr_t, topts, plugin, index);
    TraceOpt_destroy(topts);
  }
};

}  // namespace

namespace {

// The state and frozen values of one step of a trace, as an untimed
// boolean expression.
be_ptr step_as_be(BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, Trace_ptr trace, TraceIter step) {
  // Inputs are left out on purpose. Negating the result then excludes the state itself, so two
  // candidates cannot differ in their inputs alone.
  return TraceUtils_fetch_as_be(trace, step, TRACE_ITER_SF_VARS, BeFsm_get_be_encoding(be_fsm), bdd_enc);
}

}  // namespace

int Bmc_pick_state_from_constr(TarvoEnv_ptr env, BeFsm_ptr fsm, BddEnc_ptr bdd_enc, be_ptr constr, int mode,
                               bool display_all) {
  Sim sim(env, fsm);
  SatSolver_ptr solver = Sat_CreateNonIncSolver(env, get_sat_solver(sim.opts));
  if (solver == nullptr) {
    ErrorMgr_internal_error(sim.err, "Non-incremental sat solver '%s' is not available.", get_sat_solver(sim.opts));
  }
  sim.set_mode(solver, mode, "Bmc_pick_state_from_constr", true);
  be_ptr init = Be_And(sim.mgr, BeFsm_get_init(fsm), Be_And(sim.mgr, Be_And(sim.mgr, BeFsm_get_invar(fsm), constr), constr));
  // The expression is untimed, so it has to be placed at time 0 before it becomes clauses. Only
  // that one time is constrained, as no transition is involved in picking a state.
  Bmc_Utils_add_be_into_non_inc_solver_positively(solver, BeEnc_untimed_expr_to_timed(sim.enc, init, 0), sim.enc,
                                                  sim.cnf_alg);
  const SatResultCode r = SatSolver_solve_all_groups(solver);
  int index = -1;
  if (r == SAT_RESULT_SATISFIABLE) {
    // Length 0 gives a trace that holds just the picked state.
    Trace_ptr trace = Bmc_create_trace_from_cnf_model(sim.enc, sim.symbols(), "BMC Simulation",
                                                      TRACE_TYPE_SIMULATION, SatSolver_get_model(solver), 0);
    if (mode == 2) {
      // Further initial states, each differing from the ones found before
      // on the state and frozen variables; the user picks one.
      std::vector<Trace_ptr> cands{trace};
      const int shown = opt_shown_states_level(sim.opts);
      while ((int)cands.size() < shown) {
        // Excluding only the newest candidate is enough, because clauses added to this solver
        // stay. With a limit of 3, the second solve excludes the first state and the third solve
        // excludes the first and second.
        be_ptr last = step_as_be(fsm, bdd_enc, cands.back(), Trace_first_iter(cands.back()));
        Bmc_Utils_add_be_into_non_inc_solver_positively(
            solver, BeEnc_untimed_expr_to_timed(sim.enc, Be_Not(sim.mgr, last), 0), sim.enc, sim.cnf_alg);
        // Running out of states early is no error; the user then chooses among fewer candidates
        // than the limit.
        if (!sim.more_candidates(SatSolver_solve_all_groups(solver))) break;
        cands.push_back(Bmc_create_trace_from_cnf_model(sim.enc, sim.symbols(), "BMC Simulation",
                                                        TRACE_TYPE_SIMULATION, SatSolver_get_model(solver), 0));
      }
      trace = sim.choose(cands, false, display_all);
    }
    auto* tm = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
    index = TraceMgr_register_trace(tm, trace);
    TraceMgr_set_current_trace_number(tm, index);
    // The environment gets the pointer that was just registered, together with its index, so later
    // simulation extends this trace and can print it by number.
    bmc_simulate_set_curr_sim_trace(env, trace, index);
  } else if (r == SAT_RESULT_UNSATISFIABLE) {
    // A failed pick also drops an earlier simulation trace, so a following simulation has no state
    // to start from until another pick succeeds.
    bmc_simulate_set_curr_sim_trace(env, nullptr, -1);
  } else {
    sim.unexpected(r, "Bmc_pick_state_from_constr");
  }
  SatSolver_destroy(solver);
  return index;
}

int Bmc_Simulate(TarvoEnv_ptr env, const BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, be_ptr constraints,
                 bool constr_is_next, const int k, const bool print_trace, const bool changes_only, const int mode) {
  Sim sim(env, be_fsm);
  if (opt_verbose_level_gt(sim.opts, 0)) Logger_log(Logger_of(env), "Simulation of length %d (no loopback)\n", k);
  SatSolver_ptr solver = Sat_CreateNonIncSolver(env, get_sat_solver(sim.opts));
  if (solver == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Non-incremental sat solver '%s' is not available.\n",
                          get_sat_solver(sim.opts));
    return 1;
  }
  // Passing false refuses mode 2, since all k steps come out of one solve and there is no point at
  // which to ask.
  sim.set_mode(solver, mode, "Bmc_Simulate", false);
  Trace_ptr sim_trace = bmc_simulate_get_curr_sim_trace(env);
  // A current simulation trace must exist, because its last step is the start state.
  be_ptr start = step_as_be(be_fsm, bdd_enc, sim_trace, Trace_last_iter(sim_trace));
  // The path is taken without the initial condition: the start is wherever the trace ends, which
  // need not be an initial state.
  be_ptr problem = Be_And(sim.mgr, Bmc_Model_GetPathNoInit(be_fsm, k), BeEnc_untimed_expr_to_timed(sim.enc, start, 0));
  if (!Be_IsTrue(sim.mgr, constraints)) {
    be_ptr c = constr_is_next ? BeEnc_shift_curr_to_next(sim.enc, constraints) : constraints;
    for (int t = 0; t <= k; ++t) problem = Be_And(sim.mgr, problem, BeEnc_untimed_expr_to_timed(sim.enc, c, t));
  }
  Bmc_Utils_add_be_into_non_inc_solver_positively(solver, problem, sim.enc, sim.cnf_alg);
  const SatResultCode r = SatSolver_solve_all_groups(solver);
  if (r == SAT_RESULT_SATISFIABLE) {
    // The fragment gets no description and no specific type, because it is only joined to the
    // simulation trace and never registered itself.
    Trace_ptr ext = Bmc_create_trace_from_cnf_model(sim.enc, sim.symbols(), nullptr, TRACE_TYPE_UNSPECIFIED,
                                                    SatSolver_get_model(solver), k);
    // The fragment covers times 0 to k, and its time 0 is the state the trace already ends in.
    // With k = 3 the trace thus gains three steps.
    Trace_concat(sim_trace, &ext);
    if (print_trace) sim.print_trace(bmc_simulate_get_curr_sim_trace_index(env), changes_only ? 0 : 1);
  } else if (r == SAT_RESULT_UNSATISFIABLE) {
    // The trace stays as it was, without a partial extension, and the function still returns 0. A
    // caller cannot tell a deadlock from success by the result alone.
    StreamMgr_print_output(StreamMgr_of(env), "The model deadlocks before requested length %d!\n", k);
  } else {
    sim.unexpected(r, "Bmc_Simulate");
  }
  SatSolver_destroy(solver);
  return 0;
}

int Bmc_StepWiseSimulation(TarvoEnv_ptr env, BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, TraceMgr_ptr trace_mgr,
                           int target_steps, be_ptr constraints, bool time_shift, bool print_trace,
                           bool changes_only, int mode, bool display_all) {
  (void)trace_mgr;
  // Checked before a solver is created, so nothing has to be released on this path.
  if (target_steps <= 0) return -1;
  Sim sim(env, be_fsm);
  SatIncSolver_ptr inc = Sat_CreateIncSolver(env, get_sat_solver(sim.opts));
  if (inc == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Incremental sat solver '%s' is not available.\n",
                          get_sat_solver(sim.opts));
    return -1;
  }
  SatSolver_ptr s = SAT_SOLVER(inc);
  sim.set_mode(s, mode, "Bmc_StepWiseSimulation", true);
  be_ptr invar = BeFsm_get_invar(be_fsm);
  be_ptr c = time_shift ? BeEnc_shift_curr_to_next(sim.enc, constraints) : constraints;
  // The invariant is asserted for the current and for the next state, so that the state a step
  // arrives in satisfies it as well.
  be_ptr step_rel = Be_And(
      sim.mgr, Be_And(sim.mgr, BeFsm_get_trans(be_fsm), Be_And(sim.mgr, invar, BeEnc_shift_curr_to_next(sim.enc, invar))),
      c);
  // One transition, from time 0 to time 1, is added once to the permanent group and serves every
  // step. Only the start state at time 0 changes between steps.
  Bmc_Utils_add_be_into_inc_solver_positively(inc, SatSolver_get_permanent_group(s),
                                              BeEnc_untimed_expr_to_timed(sim.enc, step_rel, 0), sim.enc,
                                              sim.cnf_alg);
  Trace_ptr sim_trace = bmc_simulate_get_curr_sim_trace(env);
  Logger_ptr logger = Logger_of(env);
  int step = 1;
  bool ok = true;
  long reported = util_cpu_time();
  for (;; ++step) {
    if (opt_verbose_level_gt(sim.opts, 1)) Logger_log(logger, "Performing simulation step %d ...", step);
    // The start state gets a group of its own that is destroyed at the end of the step. If it
    // stayed, the next step would assert two states at time 0, and differing ones would make the
    // problem unsatisfiable.
    SatClauseGroup g = SatIncSolver_create_group(inc);
    be_ptr from = step_as_be(be_fsm, bdd_enc, sim_trace, Trace_last_iter(sim_trace));
    Bmc_Utils_add_be_into_inc_solver_positively(inc, g, BeEnc_untimed_expr_to_timed(sim.enc, from, 0), sim.enc,
                                                sim.cnf_alg);
    const SatResultCode r = SatSolver_solve_all_groups(s);
    if (r == SAT_RESULT_SATISFIABLE && mode == 2) {
      // Candidates for the next step (input and state), each excluding the
      // states found before at time 1 in a group of its own.
      std::vector<Trace_ptr> cands{
          Bmc_create_trace_from_cnf_model(sim.enc, sim.symbols(), nullptr, TRACE_TYPE_UNSPECIFIED, SatSolver_get_model(s), 1)};
      // Remembers the groups that exclude candidates, so that all of them can be taken back once
      // the user has chosen.
      std::vector<SatClauseGroup> extra;
      const int shown = opt_shown_states_level(sim.opts);
      while ((int)cands.size() < shown) {
        // The last step of a candidate is the state at time 1, the one being chosen; its first
        // step is the shared start state.
        be_ptr last = step_as_be(be_fsm, bdd_enc, cands.back(), Trace_last_iter(cands.back()));
        // The group is recorded before the solve, so it is also destroyed when that solve finds
        // nothing and the loop ends.
        extra.push_back(SatIncSolver_create_group(inc));
        Bmc_Utils_add_be_into_inc_solver_positively(inc, extra.back(),
                                                    BeEnc_untimed_expr_to_timed(sim.enc, Be_Not(sim.mgr, last), 1),
                                                    sim.enc, sim.cnf_alg);
        if (!sim.more_candidates(SatSolver_solve_all_groups(s))) break;
        cands.push_back(Bmc_create_trace_from_cnf_model(sim.enc, sim.symbols(), nullptr, TRACE_TYPE_UNSPECIFIED,
                                                        SatSolver_get_model(s), 1));
      }
      Trace_ptr chosen = sim.choose(cands, true, display_all);
      Trace_concat(sim_trace, &chosen);
      // Without this, states shown now would stay forbidden at time 1, and later steps could not
      // return to them.
      for (SatClauseGroup x : extra) SatIncSolver_destroy_group(inc, x);
    } else if (r == SAT_RESULT_SATISFIABLE) {
      // Modes 0 and 1 need no separate trace: the input and the next state are read from the model
      // straight onto the simulation trace.
      bmc_trace_utils_append_input_state(sim_trace, sim.enc, SatSolver_get_model(s));
    } else if (r == SAT_RESULT_UNSATISFIABLE) {
      // The iteration printed is the number of steps completed. A deadlock on the first step
      // reports iteration 0, while the function returns 1 because the attempt counts.
      StreamMgr_print_error(StreamMgr_of(env), "The model reached a deadlock state: iteration %d.\n", step - 1);
      if (!Be_IsTrue(sim.mgr, constraints)) {
        StreamMgr_print_error(StreamMgr_of(env), "This might be due to the constraints that are too strong.\n");
      }
      ok = false;
    } else {
      // An unexpected result is reported instead of raised here, so the loop ends normally, the
      // solver is released and the steps already appended remain.
      StreamMgr_print_error(StreamMgr_of(env), "At iteration %d, the solver returned an unexpected value: %d\n",
                            step - 1, (int)r);
      ok = false;
    }
    SatIncSolver_destroy_group(inc, g);
    if (opt_verbose_level_gt(sim.opts, 1)) Logger_log(logger, "... done\n");
    if (opt_verbose_level_gt(sim.opts, 0)) {
      const long now = util_cpu_time();
      // The time is measured since the previous report, not since the start, and is converted from
      // milliseconds to seconds.
      Logger_log(logger, " -- simulation of step %d has finished in %2.1f seconds\n", step - 1,
                 (double)(now - reported) / 1000.0);
      reported = now;
    }
    // The loop is left before step is incremented, so step still names the last attempt. With a
    // target of 5, full success returns 5 and a deadlock on the second step returns 2.
    if (!ok || step >= target_steps) break;
  }
  SatIncSolver_destroy(inc);
  // After a failed step the trace is not printed, although it keeps the steps that succeeded.
  if (ok && print_trace) sim.print_trace(bmc_simulate_get_curr_sim_trace_index(env), changes_only ? 0 : 1);
  return step;
}

Olist_ptr Bmc_simulate_check_feasible_constraints(TarvoEnv_ptr env, BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc,
                                                  Olist_ptr constraints, be_ptr from_state) {
  (void)bdd_enc;
  Sim sim(env, be_fsm);
  SatIncSolver_ptr inc = Sat_CreateIncSolver(env, get_sat_solver(sim.opts));
  if (inc == nullptr) {
    ErrorMgr_internal_error(sim.err, "Incremental sat solver '%s' is not available.\n", get_sat_solver(sim.opts));
  }
  SatSolver_ptr s = SAT_SOLVER(inc);
  be_ptr start = from_state != nullptr ? from_state : BeFsm_get_init(be_fsm);
  be_ptr invar = BeFsm_get_invar(be_fsm);
  // Holds what all constraints share: the start state, one transition, and the invariant on both
  // sides of it. If this alone is unsatisfiable, every constraint is reported as infeasible.
  be_ptr first = Be_And(sim.mgr, Be_And(sim.mgr, start, invar),
                        Be_And(sim.mgr, BeFsm_get_trans(be_fsm), BeEnc_shift_curr_to_next(sim.enc, invar)));
  Bmc_Utils_add_be_into_inc_solver_positively(inc, SatSolver_get_permanent_group(s),
                                              BeEnc_untimed_expr_to_timed(sim.enc, first, 0), sim.enc, sim.cnf_alg);
  Olist_ptr res = Olist_create();
  for (Oiter it = Olist_first(constraints); !Oiter_is_end(it); it = Oiter_next(it)) {
    // Each constraint is tested alone, in a group removed after its solve. Two constraints that
    // contradict each other can therefore both be feasible.
    SatClauseGroup g = SatIncSolver_create_group(inc);
    Bmc_Utils_add_be_into_inc_solver_positively(inc, g, BeEnc_untimed_expr_to_timed(sim.enc, Oiter_element(it), 0),
                                                sim.enc, sim.cnf_alg);
    const SatResultCode r = SatSolver_solve_all_groups(s);
    if (r != SAT_RESULT_SATISFIABLE && r != SAT_RESULT_UNSATISFIABLE) UTILS_UNREACHABLE();
    // The answer is stored in the pointer itself, 1 for feasible and null for infeasible, so the
    // elements are not to be dereferenced or freed. Results keep the order of the constraints.
    Olist_append(res, (void*)(intptr_t)(r == SAT_RESULT_SATISFIABLE));
    SatIncSolver_destroy_group(inc, g);
  }
  SatIncSolver_destroy(inc);
  return res;
}

/* ------------------------------------------------ printing and prompts */

void bmc_simulate_print_state(Trace_ptr trace, TraceIter step, int state_num, bool show_inputs, hash_ptr last_values) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(Trace_get_symb_table(trace)));
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  StreamMgr_print_output(streams, "\n================= State =================\n");
  StreamMgr_print_output(streams, "%d) -------------------------\n", state_num);
  TraceStepIter it;
  node_ptr symb, value;
  TRACE_STEP_FOREACH(trace, step, TRACE_ITER_SF_VARS, it, symb, value) {
    if (last_values != nullptr) {
      // Values are compared by node pointer. If candidate 0 has x = 1 and y = 0, and candidate 1
      // has x = 1 and y = 1, the second shows only y.
      if (find_assoc(last_values, symb) == value) continue;
      insert_assoc(last_values, symb, value);
    }
    StreamMgr_nprint_output(streams, printer, "   %N = %N\n", symb, value);
  }
  if (show_inputs && NodeList_get_length(Trace_get_i_vars(trace)) > 0) {
    StreamMgr_print_output(streams, "\nThis state is reachable through:\n");
    // Inputs bypass the table of last values, so they are printed in full for every candidate.
    TRACE_STEP_FOREACH(trace, step, TRACE_ITER_I_VARS, it, symb, value) {
      StreamMgr_nprint_output(streams, printer, "   %N = %N\n", symb, value);
    }
  }
  StreamMgr_print_output(streams, "\n");
}

namespace {

// One line of the input stream (without its newline); false at its end.
bool read_input_line(FILE* in, std::string* line) {
  line->clear();
  int ch;
  bool any = false;
  while ((ch = std::fgetc(in)) != EOF) {
    // Tells an empty line from the end of the input. A last line without a newline still counts as
    // a line, and the call after it returns false.
    any = true;
    if (ch == '\n') return true;
    line->push_back((char)ch);
  }
  return any;
}

}  // namespace

int bmc_simulate_ask_for_state(StreamMgr_ptr streams, int max_choice) {
  FILE* in = StreamMgr_get_input_stream(streams);
  int choice = 0;
  if (max_choice <= 0) {
    StreamMgr_print_output(streams, "\nThere's only one available state. Press Return to Proceed.");
    StreamMgr_flush_streams(streams);
    std::string ignored;
    // The content of the line is ignored, and an input that has already ended is accepted too, so
    // state 0 is taken either way.
    read_input_line(in, &ignored);
  } else {
    StreamMgr_print_output(streams, "\nChoose a state from the above (0-%d): ", max_choice);
    StreamMgr_flush_streams(streams);
    std::string line;
    // The input ending before a valid answer takes the first state: the
    // simulation goes on deterministically instead of waiting forever.
    while (read_input_line(in, &line)) {
      // Only the first 7 characters of an answer are read.
      const std::string answer = line.substr(0, 7);
      char* end = nullptr;
      const long v = std::strtol(answer.c_str(), &end, 10);
      while (end != nullptr && (*end == ' ' || *end == '\t' || *end == '\r')) ++end;
      // The answer must be a number, with nothing but blanks or a carriage return after it, and
      // within range. With max_choice 2, "1 " is taken, while "1x", "3", "-1" and an empty line
      // ask again.
      if (end != answer.c_str() && end != nullptr && *end == '\0' && v >= 0 && v <= max_choice) {
        choice = (int)v;
        break;
      }
      StreamMgr_print_output(streams, "Choose a state from the above (0-%d): ", max_choice);
      StreamMgr_flush_streams(streams);
    }
  }
  StreamMgr_print_output(streams, "\nChosen state is: %d\n", choice);
  return choice;
}

/* ----------------------------------------------------------- front ends */

int Bmc_Simulate_bmc_pick_state(TarvoEnv_ptr env, TraceLabel label, be_ptr constr, int, int mode, bool display_all,
                                bool print_trace) {
  auto* tm = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  int index = -1;
  if (label != nullptr) {
    Trace_ptr source = TraceMgr_get_trace_at_index(tm, TraceLabel_get_trace(label));
    // The labelled trace is copied up to the labelled state, so extending the simulation leaves
    // the source trace as it was.
    Trace_ptr copy = Trace_copy(source, TraceMgr_get_iterator_from_label(tm, label), false);
    Trace_set_desc(copy, "BMC Simulation");
    Trace_set_type(copy, TRACE_TYPE_SIMULATION);
    index = TraceMgr_register_trace(tm, copy);
    TraceMgr_set_current_trace_number(tm, index);
    bmc_simulate_set_curr_sim_trace(env, copy, index);
  } else {
    auto* fsm = (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM);
    auto* bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    // A missing constraint becomes the expression true, which leaves the choice to the initial
    // condition and the invariant.
    be_ptr c = constr != nullptr ? constr : Be_Truth(BeEnc_get_be_manager(BeFsm_get_be_encoding(fsm)));
    index = Bmc_pick_state_from_constr(env, fsm, bdd_enc, c, mode, display_all);
  }
  // Only the picking branch reports an unsatisfiable start this way, by returning -1.
  if (index < 0) {
    // Decides the wording only: the constraint is blamed when one was given and it is not
    // trivially true.
    const bool given = constr != nullptr && !Be_IsTrue(BeEnc_get_be_manager(BeFsm_get_be_encoding(
                                                            (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM))),
                                                        constr);
    StreamMgr_print_error(StreamMgr_of(env), given ? "No trace: constraint and initial state are inconsistent\n"
                                                   : "No trace: initial state is inconsistent\n");
    return 1;
  }
  if (print_trace) {
    TraceOpt_ptr topts = TraceOpt_create_from_env(env);
    TraceMgr_execute_plugin(tm, topts, -1, -1);
    TraceOpt_destroy(topts);
  }
  return 0;
}

int Bmc_Simulate_bmc_simulate_check_feasible_constraints(TarvoEnv_ptr env, Olist_ptr constraints,
                                                          Olist_ptr be_constraints, Olist_ptr expr_constraints,
                                                          bool human_readable) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto* fsm = (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM);
  auto* bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  BeEnc_ptr enc = BeFsm_get_be_encoding(fsm);
  while (!Olist_is_empty(constraints)) {
    auto* text = (char*)Olist_delete_first(constraints);
    be_ptr be = nullptr;
    node_ptr expr = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      be = Bmc_Utils_next_costraint_from_string(enc, bdd_enc, text, &expr);
    });
    // The check stops at the first text that cannot be converted. Later texts stay in the input
    // list, and expressions converted before it stay in the two output lists.
    if (!ok || be == nullptr) {
      StreamMgr_print_error(streams, "In constraint: %s\n", text);
      StreamMgr_print_error(streams, "Parsing error: expected a next expression.\n");
      std::free(text);
      return 1;
    }
    // Both lists grow together, and the printing below walks them in step. They must have equal
    // lengths on entry, normally empty, or results would be shown beside the wrong expressions.
    Olist_append(be_constraints, be);
    Olist_append(expr_constraints, expr);
    std::free(text);
  }
  // From the last state of the simulation (the initial states without one).
  Trace_ptr sim_trace = bmc_simulate_get_curr_sim_trace(env);
  be_ptr from = sim_trace != nullptr
                    ? step_as_be(fsm, bdd_enc, sim_trace, Trace_last_iter(sim_trace))
                    : nullptr;
  Olist_ptr feasible = Bmc_simulate_check_feasible_constraints(env, fsm, bdd_enc, be_constraints, from);
  auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  int n = 0;
  Oiter e = Olist_first(expr_constraints);
  for (Oiter it = Olist_first(feasible); !Oiter_is_end(it); it = Oiter_next(it), e = Oiter_next(e), ++n) {
    const int truth = Oiter_element(it) != nullptr ? 1 : 0;
    if (human_readable) {
      if (n == 0) StreamMgr_print_output(streams, "#num\ttruth\tconstraint\n");
      StreamMgr_print_output(streams, "%d\t%d\t", n, truth);
      StreamMgr_nprint_output(streams, printer, "%N", (node_ptr)Oiter_element(e));
      StreamMgr_print_output(streams, "\n");
    } else {
      // The compact form prints digits without separators: feasible, infeasible, feasible gives
      // "101" and then the newline.
      StreamMgr_print_output(streams, "%d", truth);
    }
  }
  StreamMgr_print_output(streams, "\n");
  // Only the result list is destroyed here; the two output lists remain with the caller.
  Olist_destroy(feasible);
  return 0;
}
