// Replaying and completing traces with a BDD machine.
//
// Replay: S is the first state; it must lie in init & invar. Each later
// step k is reached when its state N lies in the image of S under the
// step's inputs and transitional defines; then S := N.
//
// Completion: forward, F_0 = init & invar & step 1, F_k = image of F_{k-1}
// under step k's inputs, defines and next state; backward, a state is
// picked in the last F, and for each earlier F a predecessor and the input
// leading from it, which gives one concrete execution.
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"

#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

TarvoEnv_ptr env_of(const void* o) { return EnvObject_get_environment((EnvObject_ptr)o); }

// A referenced BDD released at the end of its scope.
struct Bdd {
  DDMgr_ptr dd;
  bdd_handle f;
  Bdd(DDMgr_ptr m, bdd_handle h) : dd(m), f(h) {}
  Bdd(const Bdd&) = delete;
  Bdd& operator=(const Bdd&) = delete;
  ~Bdd() {
    if (f != nullptr) bdd_free(dd, f);
  }
  void reset(bdd_handle h) {
    if (f != nullptr) bdd_free(dd, f);
    f = h;
  }
};

bdd_handle step_bdd(const Trace_ptr trace, TraceIter step, TraceSectionMask mask, BddEnc_ptr enc) {
  return TraceUtils_fetch_as_bdd(trace, step, mask, enc);
}

bool bdd_complete_execute(const CompleteTraceExecutor_ptr base, const Trace_ptr trace, int* n_steps) {
  auto* self = (BDDCompleteTraceExecutor_ptr)base;
  TarvoEnv_ptr env = env_of(self);
  if (!Trace_is_complete(trace, Trace_get_sf_vars(trace), false) ||
      !Trace_is_complete(trace, Trace_get_i_vars(trace), false)) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: This executor does not support partial traces.",
                            "tarvo/core/trace/exec/BDDTraceExecutor.cpp", __LINE__, "bdd_complete_trace_executor_execute");
  }
  DDMgr_ptr dd = BddEnc_get_dd_manager(self->enc);
  FILE* out = BaseTraceExecutor_get_output_stream(self);
  FILE* err = BaseTraceExecutor_get_error_stream(self);
  const int verbosity = BaseTraceExecutor_get_verbosity(self);
  TraceIter step = Trace_first_iter(trace);
  Bdd s(dd, step_bdd(trace, step, TRACE_ITER_SF_SYMBOLS, self->enc));
  Bdd init(dd, BddFsm_get_init(self->fsm));
  Bdd invar(dd, BddFsm_get_state_constraints(self->fsm));
  Bdd initial(dd, bdd_and(dd, init.f, invar.f));
  int count = 0;
  if (!bdd_entailed(dd, s.f, initial.f)) {
    fprintf(err, "Error: starting state is not initial state.\n");
    count = -1;
  } else {
    for (step = TraceIter_get_next(step); step != nullptr; step = TraceIter_get_next(step)) {
      Bdd i(dd, step_bdd(trace, step, TRACE_ITER_I_SYMBOLS, self->enc));
      Bdd c(dd, step_bdd(trace, step, TRACE_ITER_COMBINATORIAL, self->enc));
      Bdd n(dd, step_bdd(trace, step, TRACE_ITER_SF_SYMBOLS, self->enc));
      if (verbosity > 0) {
        fprintf(out, "-- executing step %d ... ", count + 1);
        fflush(out);
      }
      Bdd ic(dd, bdd_and(dd, i.f, c.f));
      Bdd image(dd, BddFsm_get_sins_constrained_forward_image(self->fsm, s.f, ic.f));
      if (bdd_entailed(dd, n.f, image.f)) {
        if (verbosity > 0) fprintf(out, "done\n");
        ++count;
        s.reset(bdd_dup(n.f));
      } else {
        if (verbosity > 0) fprintf(out, "failed!\n");
        break;
      }
    }
  }
  // A rejected first state also ends here: its count of -1 never matches
  // the length, so the failure line follows the error.
  if (TraceIter_get_next(Trace_first_iter(trace)) == nullptr) fprintf(err, "Warning: trace has no transitions.\n");
  const bool ok = complete_trace_executor_finish(self, trace, count, n_steps);
  (void)env;
  return ok;
}

// The trace of a list [s0, i1, s1, ..., ik, sk] of state and input BDDs,
// each a single assignment, over the language and the encoding's symbol
// table: one step per state, the inputs in the step they lead into (as the
// model checker's builder of traces from BDD paths does).
Trace_ptr trace_from_states(BddEnc_ptr enc, const std::vector<bdd_handle>& path, NodeList_ptr language,
                            const char* desc, TraceType type) {
  Trace_ptr trace = Trace_create(BaseEnc_get_symb_table((BaseEnc_ptr)enc), desc, type, language, false);
  NodeList_ptr vars = NodeList_create();
  NodeList_ptr inputs = NodeList_create();
  NODE_LIST_FOREACH(Trace_get_sf_vars(trace), it) NodeList_append(vars, NodeList_get_elem_at(Trace_get_sf_vars(trace), it));
  NODE_LIST_FOREACH(Trace_get_i_vars(trace), it) NodeList_append(inputs, NodeList_get_elem_at(Trace_get_i_vars(trace), it));
  TraceIter step = Trace_first_iter(trace);
  for (size_t k = 0; k < path.size(); ++k) {
    const bool is_input = k % 2 == 1;
    if (is_input) step = Trace_append_step(trace);
    node_ptr asg = BddEnc_assign_symbols(enc, path[k], is_input ? inputs : vars, false, nullptr);
    for (node_ptr l = asg; l != nullptr;) {
      node_ptr eq = node_get_type(l) == AND ? car(l) : l;
      if (eq != nullptr && node_get_type(eq) == EQUAL) Trace_step_put_value(trace, step, car(eq), cdr(eq));
      l = node_get_type(l) == AND ? cdr(l) : nullptr;
    }
  }
  NodeList_destroy(vars);
  NodeList_destroy(inputs);
  return trace;
}

Trace_ptr bdd_partial_execute(const PartialTraceExecutor_ptr base, const Trace_ptr trace, NodeList_ptr language,
                              int* n_steps) {
  auto* self = (BDDPartialTraceExecutor_ptr)base;
  DDMgr_ptr dd = BddEnc_get_dd_manager(self->enc);
  FILE* out = BaseTraceExecutor_get_output_stream(self);
  FILE* err = BaseTraceExecutor_get_error_stream(self);
  const int verbosity = BaseTraceExecutor_get_verbosity(self);
  int count = 0;
  Trace_ptr result = nullptr;
  std::vector<bdd_handle> reached;  // F_0 .. F_count, referenced
  std::vector<bdd_handle> step_inputs;  // inputs of the transitions into steps 2 .. count + 1, referenced
  TraceIter step = Trace_first_iter(trace);
  {
    Bdd init(dd, BddFsm_get_init(self->fsm));
    Bdd invar(dd, BddFsm_get_state_constraints(self->fsm));
    Bdd first(dd, step_bdd(trace, step, TRACE_ITER_SF_SYMBOLS, self->enc));
    Bdd ii(dd, bdd_and(dd, init.f, invar.f));
    reached.push_back(bdd_and(dd, ii.f, first.f));
  }
  bool failed = false;
  if (bdd_is_false(dd, reached[0])) {
    fprintf(err, "Error: starting state is not initial state.\n");
    count = -1;
    failed = true;
  } else {
    for (step = TraceIter_get_next(step); step != nullptr; step = TraceIter_get_next(step)) {
      Bdd i(dd, step_bdd(trace, step, TRACE_ITER_I_SYMBOLS, self->enc));
      Bdd c(dd, step_bdd(trace, step, TRACE_ITER_COMBINATORIAL, self->enc));
      Bdd n(dd, step_bdd(trace, step, TRACE_ITER_SF_SYMBOLS, self->enc));
      Bdd nn(dd, BddEnc_state_var_to_next_state_var(self->enc, n.f));
      Bdd ic(dd, bdd_and(dd, i.f, c.f));
      Bdd constraint(dd, bdd_and(dd, ic.f, nn.f));
      if (verbosity > 0) {
        fprintf(out, "-- executing step %d ... ", count + 1);
        fflush(out);
      }
      bdd_handle next = BddFsm_get_sins_constrained_forward_image(self->fsm, reached.back(), constraint.f);
      if (bdd_is_false(dd, next)) {
        bdd_free(dd, next);
        if (verbosity > 0) fprintf(out, "failed!\n");
        failed = true;
        break;
      }
      if (verbosity > 0) fprintf(out, "done\n");
      reached.push_back(next);
      step_inputs.push_back(bdd_dup(i.f));
      ++count;
    }
  }
  if (!failed) {
    std::vector<bdd_handle> path;  // built backwards: s_k, i_k, s_{k-1}, ...
    if (count > 0) {
      bdd_handle s = BddEnc_pick_one_state_rand(self->enc, reached.back());
      path.push_back(s);
      for (int k = count - 1; k >= 0; --k) {
        // The predecessor and the input must agree with the inputs the
        // partial trace gives for this transition.
        Bdd pre(dd, BddFsm_get_constrained_backward_image(self->fsm, s, step_inputs[(size_t)k]));
        Bdd cand(dd, bdd_and(dd, pre.f, reached[(size_t)k]));
        bdd_handle p = BddEnc_pick_one_state(self->enc, cand.f);
        Bdd all_inputs(dd, BddFsm_states_to_states_get_inputs(self->fsm, p, s));
        Bdd inputs(dd, bdd_and(dd, all_inputs.f, step_inputs[(size_t)k]));
        path.push_back(BddEnc_pick_one_input(self->enc, inputs.f));
        path.push_back(p);
        s = p;
      }
    } else {
      fprintf(err, "Warning: trace has no transitions.\n");
      path.push_back(BddEnc_pick_one_state_rand(self->enc, reached[0]));
    }
    std::vector<bdd_handle> forward(path.rbegin(), path.rend());
    result = trace_from_states(self->enc, forward, language, "BDD Execution", TRACE_TYPE_EXECUTION);
    for (bdd_handle b : path) bdd_free(dd, b);
    if (count == (int)Trace_get_length(trace) && partial_trace_executor_check_loopbacks(self, trace, result)) {
      fprintf(out, "-- Trace was successfully completed.\n");
    } else {
      Trace_destroy(result);
      result = nullptr;
    }
  }
  for (bdd_handle b : reached) bdd_free(dd, b);
  for (bdd_handle b : step_inputs) bdd_free(dd, b);
  if (result == nullptr) fprintf(out, "-- Trace could not be completed.\n");
  if (n_steps != nullptr) *n_steps = count;
  return result;
}

}  // namespace

BDDCompleteTraceExecutor_ptr BDDCompleteTraceExecutor_create(BddFsm_ptr fsm, BddEnc_ptr enc) {
  BDDCompleteTraceExecutor_ptr self = ALLOC(BDDCompleteTraceExecutor_TAG, 1);
  complete_trace_executor_init(self, EnvObject_get_environment((EnvObject_ptr)enc));
  self->fsm = fsm;
  self->enc = enc;
  self->execute = bdd_complete_execute;
  return self;
}

void BDDCompleteTraceExecutor_destroy(BDDCompleteTraceExecutor_ptr self) { BaseTraceExecutor_destroy(self); }

BDDPartialTraceExecutor_ptr BDDPartialTraceExecutor_create(BddFsm_ptr fsm, BddEnc_ptr enc) {
  BDDPartialTraceExecutor_ptr self = ALLOC(BDDPartialTraceExecutor_TAG, 1);
  partial_trace_executor_init(self, EnvObject_get_environment((EnvObject_ptr)enc));
  self->fsm = fsm;
  self->enc = enc;
  self->execute = bdd_partial_execute;
  return self;
}

void BDDPartialTraceExecutor_destroy(BDDPartialTraceExecutor_ptr self) { BaseTraceExecutor_destroy(self); }
