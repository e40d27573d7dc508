// The SMT complete-trace executor: each step is checked against the
// transition relation alone plus its own values, inside a backtrack point.
#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of(const void* self) { return EnvObject_get_environment(ENV_OBJECT(self)); }

// Asserts the formula and asks the solver, returning true only for result 1. A formula that cannot
// be asserted and any other solver answer both count as not satisfied. The assertion stays in the
// encoder, so the caller has to reset or pop it before an unrelated question.
bool solve_with(TruxEnc_ptr enc, node_ptr e)
{
  if (TruxEnc_assert_expr(enc, e) != 0) return false;
  return TruxEnc_solve(enc) == 1;
}

bool smt_complete_trace_executor_execute(const CompleteTraceExecutor_ptr base, const Trace_ptr trace, int* n_steps)
{
  auto self = (SMTCompleteTraceExecutor_ptr)base;
  TarvoEnv_ptr env = env_of(self);
  // Every state and input variable needs a value at each step, because a step is checked between
  // two fully recorded states.
  if (!Trace_is_complete(trace, Trace_get_sf_vars(trace), false) ||
      !Trace_is_complete(trace, Trace_get_i_vars(trace), false)) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: This executor does not support partial traces.", __FILE__,
                            __LINE__, "smt_complete_trace_executor_execute");
  }
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  FILE* out = BaseTraceExecutor_get_output_stream(self);
  FILE* err = BaseTraceExecutor_get_error_stream(self);
  const int verbosity = BaseTraceExecutor_get_verbosity(self);
  TruxEnc_ptr enc = self->enc;
  SexpFsm_ptr fsm = self->fsm;
  node_ptr invar = SexpFsm_get_invar(fsm);
  TraceIter step = Trace_first_iter(trace);
  node_ptr state = TraceUtils_fetch_as_sexp(trace, step, TRACE_ITER_SF_SYMBOLS);
  // The values of the rigid functions hold at every step.
  node_ptr rigid = Trace_get_initial_functions_formula(env, trace);
  // The encoder is shared with its other users, so assertions left from earlier work must go
  // before the first question.
  TruxEnc_reset_assertions(enc);
  const bool initial =
      solve_with(enc, ExprMgr_and(x, rigid, ExprMgr_and(x, ExprMgr_and(x, SexpFsm_get_init(fsm), invar), state)));
  // Counts the transitions that passed, or is -1 when the first state is refused.
  int count = 0;
  bool ok = false;
  if (!initial) {
    fprintf(err, "Error: starting state is not initial state\n");
    count = -1;
  } else {
    // The initial condition must not remain, since it would bind the source state of every later
    // step. With INIT x = 0, a valid step from x = 1 to x = 2 would be refused.
    TruxEnc_reset_assertions(enc);
    node_ptr T = ExprMgr_and(x, ExprMgr_and(x, invar, SexpFsm_get_trans(fsm)), ExprMgr_next(x, invar, nullptr));
    TruxEnc_assert_expr(enc, ExprMgr_and(x, rigid, T));
    // The transition relation and the rigid values lie below this point, so they are asserted once
    // and survive the pop made after each step.
    TruxEnc_push_backtrack_point(enc);
    for (step = TraceIter_get_next(step); !TraceIter_is_end(step); step = TraceIter_get_next(step)) {
      // Inputs and combinatorial values are taken from the step being entered but asserted over
      // the source state; only the state values go under next.
      node_ptr i = TraceUtils_fetch_as_sexp(trace, step, TRACE_ITER_I_SYMBOLS);
      node_ptr d = TraceUtils_fetch_as_sexp(trace, step, TRACE_ITER_COMBINATORIAL);
      node_ptr n = TraceUtils_fetch_as_sexp(trace, step, TRACE_ITER_SF_SYMBOLS);
      if (verbosity > 0) {
        fprintf(out, "-- executing step %d ... ", count + 1);
        fflush(out);
      }
      // If x is recorded as 1 and then 2, this asks whether the relation allows x = 1 together
      // with next(x) = 2 under the step's inputs.
      const bool reached = solve_with(enc, ExprMgr_and(x, state, ExprMgr_and(x, i, ExprMgr_and(x, d, ExprMgr_next(x, n, nullptr)))));
      // Each step is checked against T alone plus its own values.
      TruxEnc_pop_backtrack_point(enc);
      // A fresh point replaces the popped one, so the next round has one to pop. This is done
      // before the result is tested, so that a failed step's values are removed too.
      TruxEnc_push_backtrack_point(enc);
      if (!reached) {
        if (verbosity > 0) fprintf(out, "failed!\n");
        break;
      }
      if (verbosity > 0) fprintf(out, "ok\n");
      ++count;
      // The state just reached becomes the source of the next step, which is how separate
      // two-state checks cover the whole path.
      state = n;
    }
    if (TraceIter_is_end(TraceIter_get_next(Trace_first_iter(trace)))) fprintf(err, "Warning: trace has no transitions.\n");
    // The length counts transitions, so three recorded states need a count of 2. Loopbacks are
    // examined only after every step has passed.
    if (count == (int)Trace_get_length(trace)) ok = complete_trace_executor_check_loopbacks(self, trace);
  }
  // When every step passed but the loopback check refused, neither message is printed here and the
  // result is false.
  if (ok) fprintf(out, "-- Trace execution completed succesfully(%d steps performed).\n", count);
  else if (count != (int)Trace_get_length(trace)) fprintf(out, "-- Trace execution failed!(%d steps performed).\n", count);
  if (n_steps != nullptr) *n_steps = count;
  return ok;
}

void smt_complete_trace_executor_finalize(Object_ptr object, void*)
{
  auto self = (SMTCompleteTraceExecutor_ptr)object;
  // The base part is released before the record is deleted; the machine and the encoder are left
  // alone.
  complete_trace_executor_deinit(self);
  delete self;
}

}  // namespace

void smt_complete_trace_executor_init(SMTCompleteTraceExecutor_ptr self, SexpFsm_ptr fsm, TruxEnc_ptr enc)
{
  // The environment comes from the encoder, so the encoder must exist before the executor is set
  // up.
  complete_trace_executor_init(self, EnvObject_get_environment(ENV_OBJECT(enc)));
  self->fsm = fsm;
  self->enc = enc;
  // Both operations are set after the base init, so that they replace what it may have stored
  // there.
  self->execute = smt_complete_trace_executor_execute;
  self->finalize = smt_complete_trace_executor_finalize;
}

SMTCompleteTraceExecutor_ptr SMTCompleteTraceExecutor_create(SexpFsm_ptr fsm, TruxEnc_ptr enc)
{
  // Allocated with new to match the delete in the finalizer.
  auto self = new SMTCompleteTraceExecutor_TAG();
  smt_complete_trace_executor_init(self, fsm, enc);
  return self;
}

void SMTCompleteTraceExecutor_destroy(SMTCompleteTraceExecutor_ptr self) { Object_destroy(OBJECT(self), nullptr); }
