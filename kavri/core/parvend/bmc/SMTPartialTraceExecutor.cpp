// The SMT partial-trace executor. Without restart the whole trace is one
// unrolled path: each step adds its transition with the step's recorded
// values at its own time. With restart a segment ends at every complete
// state, is read from the model and appended, and the solver starts again
// from that state, so long traces never make long unrollings.
#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of(const void* self) { return EnvObject_get_environment(ENV_OBJECT(self)); }

Trace_ptr smt_partial_trace_executor_execute(const PartialTraceExecutor_ptr base, const Trace_ptr trace,
                                             NodeList_ptr language, int* n_steps)
{
  auto self = (SMTPartialTraceExecutor_ptr)base;
  TarvoEnv_ptr env = env_of(self);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  FILE* out = BaseTraceExecutor_get_output_stream(self);
  FILE* err = BaseTraceExecutor_get_error_stream(self);
  const int verbosity = BaseTraceExecutor_get_verbosity(self);
  TruxEnc_ptr enc = self->enc;
  SexpFsm_ptr fsm = self->fsm;
  // The transition relation: INVAR, TRANS and next(INVAR).
  node_ptr invar = SexpFsm_get_invar(fsm);
  node_ptr T = ExprMgr_and(x, ExprMgr_and(x, invar, SexpFsm_get_trans(fsm)), ExprMgr_next(x, invar, nullptr));
  auto at = [&](node_ptr e, int t) { return ExprMgr_attime(x, e, t, nullptr); };
  auto holds = [&](node_ptr e) { return TruxEnc_assert_expr(enc, e) == 0 && TruxEnc_solve(enc) == 1; };
  TraceIter step = Trace_first_iter(trace);
  node_ptr s0 = TraceUtils_fetch_as_sexp(trace, step, TRACE_ITER_SF_SYMBOLS);
  // The values of the rigid functions hold at every step of every segment.
  node_ptr rigid = Trace_get_initial_functions_formula(env, trace);
  TruxEnc_reset_assertions(enc);
  int count = 0;
  Trace_ptr result = nullptr;
  bool failed = false;
  if (!holds(ExprMgr_and(x, rigid, ExprMgr_and(x, at(s0, 0), TruxBmc_Model_GetInit0(enc, fsm))))) {
    fprintf(err, "Error: starting state is not initial state\n");
    count = -1;
    failed = true;
  } else {
    // The first segment keeps the initial condition in both modes: missing
    // values of the first state must be completed to an initial state.
    // Reset here, restart mode completed x unknown at step 0 and 7 at step 1
    // of INIT x = 0, TRANS next(x) = x + 1 with x = 6 at step 0, a trace
    // that starts outside INIT.
    int t = 0;
    auto take_segment = [&](int steps, TraceType type, const char* desc) {
      Trace_ptr piece = Trux_create_trace_from_trux_model(enc, language, type, desc, steps);
      if (result == nullptr) result = piece;
      else Trace_concat(result, &piece);
    };
    for (step = TraceIter_get_next(step); !TraceIter_is_end(step); step = TraceIter_get_next(step)) {
      node_ptr i = TraceUtils_fetch_as_sexp(trace, step, TRACE_ITER_I_SYMBOLS);
      node_ptr d = TraceUtils_fetch_as_sexp(trace, step, TRACE_ITER_COMBINATORIAL);
      node_ptr n = TraceUtils_fetch_as_sexp(trace, step, TRACE_ITER_SF_SYMBOLS);
      if (verbosity > 0) {
        fprintf(out, "-- executing step %d ... ", count + 1);
        fflush(out);
      }
      if (!holds(at(ExprMgr_and(x, rigid, ExprMgr_and(x, ExprMgr_and(x, i, ExprMgr_next(x, n, nullptr)), ExprMgr_and(x, T, d))),
                    t))) {
        if (verbosity > 0) fprintf(out, "failed!\n");
        fflush(out);
        failed = true;
        break;
      }
      if (verbosity > 0) fprintf(out, "ok\n");
      fflush(out);
      ++count;
      ++t;
      if (self->restart && partial_trace_executor_is_complete_state(self, trace, step)) {
        if (verbosity > 0) fprintf(out, "-- complete state found, performing restart.\n");
        take_segment(t, TRACE_TYPE_UNSPECIFIED, "");
        TruxEnc_reset_assertions(enc);
        TruxEnc_assert_expr(enc, at(ExprMgr_and(x, rigid, n), 0));
        t = 0;
      }
    }
    if (TraceIter_is_end(TraceIter_get_next(Trace_first_iter(trace)))) fprintf(err, "Warning: trace has no transitions.\n");
    if (!failed) {
      if (!self->restart) {
        take_segment(count, TRACE_TYPE_EXECUTION, "SMT Execution");
      } else {
        if (t > 0 || result == nullptr) {
          // A pending segment, or a trace without transitions: its one state.
          take_segment(t, TRACE_TYPE_UNSPECIFIED, "");
        }
        Trace_set_type(result, TRACE_TYPE_EXECUTION);
        Trace_set_desc(result, "SMT Execution");
      }
    }
  }
  TruxEnc_reset_assertions(enc);
  if (n_steps != nullptr) *n_steps = count;
  if (result != nullptr && count == (int)Trace_get_length(trace) && partial_trace_executor_check_loopbacks(self, trace, result)) {
    // Each mode has its own completion line; tools match them as written.
    fprintf(out, self->restart ? "-- Trace was succesfully completed.\n" : "-- Trace was successfully completed.\n");
    return result;
  }
  if (result != nullptr) Trace_destroy(result);
  fprintf(out, "-- Trace could not be completed.\n");
  return nullptr;
}

void smt_partial_trace_executor_finalize(Object_ptr object, void*)
{
  auto self = (SMTPartialTraceExecutor_ptr)object;
  partial_trace_executor_deinit(self);
  delete self;
}

}  // namespace

void smt_partial_trace_executor_init(SMTPartialTraceExecutor_ptr self, SexpFsm_ptr fsm, TruxEnc_ptr enc, bool restart)
{
  partial_trace_executor_init(self, EnvObject_get_environment(ENV_OBJECT(enc)));
  self->fsm = fsm;
  self->enc = enc;
  self->restart = restart;
  self->execute = smt_partial_trace_executor_execute;
  self->finalize = smt_partial_trace_executor_finalize;
}

SMTPartialTraceExecutor_ptr SMTPartialTraceExecutor_create(SexpFsm_ptr fsm, TruxEnc_ptr enc, bool restart)
{
  auto self = new SMTPartialTraceExecutor_TAG();
  smt_partial_trace_executor_init(self, fsm, enc, restart);
  return self;
}

void SMTPartialTraceExecutor_destroy(SMTPartialTraceExecutor_ptr self) { Object_destroy(OBJECT(self), nullptr); }
