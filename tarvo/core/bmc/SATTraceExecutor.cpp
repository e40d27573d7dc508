// Replaying and completing traces with a boolean-expression machine and an
// incremental SAT solver.
//
// Replay: the first state must satisfy S & init & invar (checked in a
// temporary group). The permanent group then holds invar & trans &
// next(invar) over untimed variables, and each step k is one satisfiability
// question S & C_k & I_k & next(N_k) in a group of its own; S := N_k.
//
// Completion: the permanent group holds S_0 & init & invar at time 0, and
// step k adds (invar & trans & next(invar) & I_k & C_k & next(N_k)) at time
// k - 1; the completion is read from the model of the last satisfiable
// answer. With restart, the unrolling lives in a temporary group that is
// dropped at every step fixing all state and frozen variables: the trace
// found so far is kept, and a new unrolling starts at time 0 from that
// state.
#include "tarvo/core/bmc/SATTraceExecutor.h"

#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmcModel.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/sat/SatIncSolver.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

constexpr const char* kSource = "tarvo/core/bmc/SATTraceExecutor.cpp";

TarvoEnv_ptr env_of(const void* o) { return EnvObject_get_environment((EnvObject_ptr)o); }

// One incremental solver for one execution; every formula is inlined,
// converted to CNF with the configured algorithm and forced true.
class Solver {
 public:
  Solver(TarvoEnv_ptr env, BeEnc_ptr enc) : enc_(enc) {
    OptsHandler_ptr opts = OptsHandler_of(env);
    const char* name = get_sat_solver(opts);
    inc_ = Sat_CreateIncSolver(env, name);
    if (inc_ == nullptr) {
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: Incremental sat solver '%s' is not available.", kSource,
                              __LINE__, "sat_trace_executor", name != nullptr ? name : "");
    }
    alg_ = get_rbc2cnf_algorithm(opts);
  }
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;
  ~Solver() { SatIncSolver_destroy(inc_); }

  SatClauseGroup permanent() const { return SatSolver_get_permanent_group(SAT_SOLVER(inc_)); }
  SatClauseGroup new_group() const { return SatIncSolver_create_group(inc_); }
  void drop(SatClauseGroup g) const { SatIncSolver_destroy_group(inc_, g); }
  void add(SatClauseGroup g, be_ptr f) const { Bmc_Utils_add_be_into_inc_solver_positively(inc_, g, f, enc_, alg_); }
  // Only a definite yes counts: time-outs and failures are treated as no.
  bool satisfiable() const { return SatSolver_solve_all_groups(SAT_SOLVER(inc_)) == SAT_RESULT_SATISFIABLE; }
  SatSolver_ptr sat() const { return SAT_SOLVER(inc_); }

 private:
  SatIncSolver_ptr inc_ = nullptr;
  BeEnc_ptr enc_;
  int alg_ = 0;
};

void require_complete(TarvoEnv_ptr env, const Trace_ptr trace) {
  if (!Trace_is_complete(trace, Trace_get_sf_vars(trace), false) ||
      !Trace_is_complete(trace, Trace_get_i_vars(trace), false)) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: This executor does not support partial traces.", kSource,
                            __LINE__, "sat_complete_trace_executor_execute");
  }
}

bool sat_complete_execute(const CompleteTraceExecutor_ptr base, const Trace_ptr trace, int* n_steps) {
  auto* self = (SATCompleteTraceExecutor_ptr)base;
  TarvoEnv_ptr env = env_of(self);
  require_complete(env, trace);
  FILE* out = BaseTraceExecutor_get_output_stream(self);
  FILE* err = BaseTraceExecutor_get_error_stream(self);
  const int verbosity = BaseTraceExecutor_get_verbosity(self);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(self->be_enc);
  be_ptr init = BeFsm_get_init(self->fsm);
  be_ptr invar = BeFsm_get_invar(self->fsm);
  be_ptr trans = BeFsm_get_trans(self->fsm);

  Solver solver(env, self->be_enc);
  TraceIter step = Trace_first_iter(trace);
  be_ptr state = TraceUtils_fetch_as_be(trace, step, TRACE_ITER_SF_SYMBOLS, self->be_enc, self->bdd_enc);
  const SatClauseGroup first = solver.new_group();
  solver.add(first, Be_And(mgr, state, Be_And(mgr, init, invar)));
  const bool initial = solver.satisfiable();
  solver.drop(first);

  int count = 0;
  if (!initial) {
    fprintf(err, "Error: starting state is not initial state\n");
    count = -1;
  } else {
    solver.add(solver.permanent(),
               Be_And(mgr, invar, Be_And(mgr, trans, BeEnc_shift_curr_to_next(self->be_enc, invar))));
    for (step = TraceIter_get_next(step); !TraceIter_is_end(step); step = TraceIter_get_next(step)) {
      be_ptr i = TraceUtils_fetch_as_be(trace, step, TRACE_ITER_I_SYMBOLS, self->be_enc, self->bdd_enc);
      be_ptr c = TraceUtils_fetch_as_be(trace, step, TRACE_ITER_COMBINATORIAL, self->be_enc, self->bdd_enc);
      be_ptr n = TraceUtils_fetch_as_be(trace, step, TRACE_ITER_SF_SYMBOLS, self->be_enc, self->bdd_enc);
      if (verbosity > 0) {
        fprintf(out, "-- executing step %d ... ", count + 1);
        fflush(out);
      }
      const SatClauseGroup g = solver.new_group();
      solver.add(g, Be_And(mgr, state, Be_And(mgr, c, Be_And(mgr, i, BeEnc_shift_curr_to_next(self->be_enc, n)))));
      const bool reached = solver.satisfiable();
      solver.drop(g);
      if (!reached) {
        if (verbosity > 0) fprintf(out, "failed!\n");
        break;
      }
      if (verbosity > 0) fprintf(out, "ok\n");
      ++count;
      state = n;
    }
    // No transition was replayed: the trace has none, or its first one fails.
    if (count == 0) fprintf(err, "Warning: trace has no transitions.\n");
  }
  // A rejected first state (count -1) never matches the length either.
  return complete_trace_executor_finish(self, trace, count, n_steps);
}

// The formula of one step of a partial trace, untimed: a transition of the
// machine under the step's inputs and defines into its (partial) state.
be_ptr step_formula(SATPartialTraceExecutor_ptr self, const Trace_ptr trace, TraceIter step) {
  Be_Manager_ptr mgr = BeEnc_get_be_manager(self->be_enc);
  be_ptr invar = BeFsm_get_invar(self->fsm);
  be_ptr i = TraceUtils_fetch_as_be(trace, step, TRACE_ITER_I_SYMBOLS, self->be_enc, self->bdd_enc);
  be_ptr c = TraceUtils_fetch_as_be(trace, step, TRACE_ITER_COMBINATORIAL, self->be_enc, self->bdd_enc);
  be_ptr n = TraceUtils_fetch_as_be(trace, step, TRACE_ITER_SF_SYMBOLS, self->be_enc, self->bdd_enc);
  be_ptr model = Be_And(mgr, invar, Be_And(mgr, BeFsm_get_trans(self->fsm), BeEnc_shift_curr_to_next(self->be_enc, invar)));
  return Be_And(mgr, model, Be_And(mgr, Be_And(mgr, i, c), BeEnc_shift_curr_to_next(self->be_enc, n)));
}

be_ptr first_state_at_0(SATPartialTraceExecutor_ptr self, const Trace_ptr trace, TraceIter step) {
  be_ptr s = TraceUtils_fetch_as_be(trace, step, TRACE_ITER_SF_SYMBOLS, self->be_enc, self->bdd_enc);
  return BeEnc_untimed_expr_to_timed(self->be_enc, s, 0);
}

// Checks the completion against the partial trace and reports the outcome;
// the completion is destroyed when it does not match.
Trace_ptr finish(SATPartialTraceExecutor_ptr self, const Trace_ptr partial, Trace_ptr result, int count, FILE* out) {
  if (result != nullptr &&
      !(count == (int)Trace_get_length(partial) && partial_trace_executor_check_loopbacks(self, partial, result))) {
    Trace_destroy(result);
    result = nullptr;
  }
  fprintf(out, result != nullptr ? "-- Trace was successfully completed.\n" : "-- Trace could not be completed.\n");
  return result;
}

Trace_ptr sat_partial_execute_no_restart(SATPartialTraceExecutor_ptr self, const Trace_ptr trace, NodeList_ptr language,
                                         int* n_steps) {
  TarvoEnv_ptr env = env_of(self);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(self->be_enc);
  FILE* out = BaseTraceExecutor_get_output_stream(self);
  FILE* err = BaseTraceExecutor_get_error_stream(self);
  const int verbosity = BaseTraceExecutor_get_verbosity(self);
  Solver solver(env, self->be_enc);
  const SatClauseGroup perm = solver.permanent();
  TraceIter step = Trace_first_iter(trace);
  solver.add(perm, Be_And(mgr, first_state_at_0(self, trace, step), Bmc_Model_GetInit0(self->fsm)));
  int count = 0;
  Trace_ptr result = nullptr;
  if (!solver.satisfiable()) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: starting state is not initial state\n");
    count = -1;
  } else {
    bool failed = false;
    for (step = TraceIter_get_next(step); !TraceIter_is_end(step); step = TraceIter_get_next(step)) {
      if (verbosity > 0) {
        fprintf(out, "-- executing step %d ... ", count + 1);
        fflush(out);
      }
      solver.add(perm, BeEnc_untimed_expr_to_timed(self->be_enc, step_formula(self, trace, step), count));
      if (!solver.satisfiable()) {
        if (verbosity > 0) fprintf(out, "failed!\n");
        failed = true;
        break;
      }
      if (verbosity > 0) fprintf(out, "ok\n");
      ++count;
    }
    if (!failed) {
      if (count == 0) fprintf(err, "Warning: trace has no transitions.\n");
      result = Bmc_Utils_generate_cntexample(self->be_enc, solver.sat(), nullptr, count, "BMC Execution", language);
      Trace_set_type(result, TRACE_TYPE_EXECUTION);
    }
  }
  if (n_steps != nullptr) *n_steps = count;
  return finish(self, trace, result, count, out);
}

Trace_ptr sat_partial_execute_restart(SATPartialTraceExecutor_ptr self, const Trace_ptr trace, NodeList_ptr language,
                                      int* n_steps) {
  TarvoEnv_ptr env = env_of(self);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(self->be_enc);
  FILE* out = BaseTraceExecutor_get_output_stream(self);
  FILE* err = BaseTraceExecutor_get_error_stream(self);
  const int verbosity = BaseTraceExecutor_get_verbosity(self);
  Solver solver(env, self->be_enc);
  TraceIter step = Trace_first_iter(trace);
  SatClauseGroup group = solver.new_group();
  solver.add(group, Be_And(mgr, first_state_at_0(self, trace, step), Bmc_Model_GetInit0(self->fsm)));
  int count = 0;
  Trace_ptr result = nullptr;
  if (!solver.satisfiable()) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: starting state is not initial state\n");
    count = -1;
    if (n_steps != nullptr) *n_steps = count;
    return finish(self, trace, nullptr, count, out);
  }
  // Appends the segment of `len` steps the solver's last model holds.
  auto take_segment = [&](int len) {
    Trace_ptr seg = Bmc_Utils_generate_cntexample(self->be_enc, solver.sat(), nullptr, len,
                                                  result == nullptr ? "BMC Execution" : nullptr, language);
    if (result == nullptr) result = seg;
    else Trace_concat(result, &seg);
  };
  int j = 0;  // steps since the last restart
  bool failed = false;
  for (step = TraceIter_get_next(step); !TraceIter_is_end(step); step = TraceIter_get_next(step)) {
    if (verbosity > 0) {
      fprintf(out, "-- executing step %d ... ", count + 1);
      fflush(out);
    }
    solver.add(group, BeEnc_untimed_expr_to_timed(self->be_enc, step_formula(self, trace, step), j));
    if (!solver.satisfiable()) {
      if (verbosity > 0) fprintf(out, "failed!\n");
      failed = true;
      break;
    }
    if (verbosity > 0) fprintf(out, "ok\n");
    ++j;
    ++count;
    if (partial_trace_executor_is_complete_state(self, trace, step)) {
      if (verbosity > 0) fprintf(out, "-- complete state found, performing restart.\n");
      take_segment(j);
      solver.drop(group);
      group = solver.new_group();
      solver.add(group, first_state_at_0(self, trace, step));
      j = 0;
    }
  }
  if (failed) {
    if (result != nullptr) Trace_destroy(result);
    result = nullptr;
  } else {
    if (count == 0) fprintf(err, "Warning: trace has no transitions.\n");
    // A trace without transitions still gets its one state, from the model
    // of the initial check.
    if (j > 0 || result == nullptr) take_segment(j);
  }
  if (n_steps != nullptr) *n_steps = count;
  return finish(self, trace, result, count, out);
}

Trace_ptr sat_partial_execute(const PartialTraceExecutor_ptr base, const Trace_ptr trace, NodeList_ptr language,
                              int* n_steps) {
  auto* self = (SATPartialTraceExecutor_ptr)base;
  return self->restart ? sat_partial_execute_restart(self, trace, language, n_steps)
                       : sat_partial_execute_no_restart(self, trace, language, n_steps);
}

}  // namespace

SATCompleteTraceExecutor_ptr SATCompleteTraceExecutor_create(BeFsm_ptr fsm, BeEnc_ptr be_enc, BddEnc_ptr bdd_enc) {
  SATCompleteTraceExecutor_ptr self = ALLOC(SATCompleteTraceExecutor_TAG, 1);
  complete_trace_executor_init(self, EnvObject_get_environment((EnvObject_ptr)be_enc));
  self->fsm = fsm;
  self->be_enc = be_enc;
  self->bdd_enc = bdd_enc;
  self->execute = sat_complete_execute;
  return self;
}

void SATCompleteTraceExecutor_destroy(SATCompleteTraceExecutor_ptr self) { BaseTraceExecutor_destroy(self); }

SATPartialTraceExecutor_ptr SATPartialTraceExecutor_create(BeFsm_ptr fsm, BeEnc_ptr be_enc, BddEnc_ptr bdd_enc,
                                                           bool restart) {
  SATPartialTraceExecutor_ptr self = ALLOC(SATPartialTraceExecutor_TAG, 1);
  partial_trace_executor_init(self, EnvObject_get_environment((EnvObject_ptr)be_enc));
  self->fsm = fsm;
  self->be_enc = be_enc;
  self->bdd_enc = bdd_enc;
  self->restart = restart;
  self->execute = sat_partial_execute;
  return self;
}

void SATPartialTraceExecutor_destroy(SATPartialTraceExecutor_ptr self) { BaseTraceExecutor_destroy(self); }
