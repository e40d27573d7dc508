// Executor bases, their shared checks, running through the environment,
// and steps turned into expressions.
#include "tarvo/core/trace/exec/TraceExecutor.h"

#include "tarvo/core/be/be.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/node.h"

namespace {

// The cast drops const because the environment getter takes a plain pointer. It works for both
// executors and traces, since each begins with the EnvObject base.
TarvoEnv_ptr env_of(const void* o) { return EnvObject_get_environment((EnvObject_ptr)o); }

// Default finalizer for every executor that keeps the slot set by trace_executor_init. It releases
// only the base part and then the memory, so a derived executor that owns resources must install
// its own finalizer.
void executor_finalize(Object_ptr object, void*) {
  trace_executor_deinit(BASE_TRACE_EXECUTOR(object));
  MMfree(object);
}

// Placeholders for the execute slots. A bare executor from the create functions below still holds
// one, so a concrete executor must replace the slot before anyone calls execute.
[[noreturn]] bool pure_complete_execute(const CompleteTraceExecutor_ptr, const Trace_ptr, int*) { UTILS_UNREACHABLE(); }
[[noreturn]] Trace_ptr pure_partial_execute(const PartialTraceExecutor_ptr, const Trace_ptr, NodeList_ptr, int*) {
  UTILS_UNREACHABLE();
}

// The variables a complete trace must assign: those of the environment's
// machine, or of the model's symbol table when no machine is built. A new list.
NodeList_ptr model_vars(TarvoEnv_ptr env) {
  auto* fsm = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  // Copied because the machine keeps its own list while the caller destroys the one it gets. The
  // symbol table branch builds a fresh list, so both paths hand over ownership alike.
  if (fsm != nullptr) return NodeList_copy(SexpFsm_get_vars_list(fsm));
  SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  SymbTableIter iter;
  SymbTable_gen_iter(st, &iter, STT_VAR);
  return SymbTable_iter_to_list(st, iter);
}

}  // namespace

// Runs before any derived setup: it installs the finalizer and clears both streams, so the getters
// fall back to the stream manager until a setter is called.
void trace_executor_init(BaseTraceExecutor_ptr self, TarvoEnv_ptr env) {
  env_object_init(ENV_OBJECT(self), env);
  self->finalize = executor_finalize;
  self->copy = nullptr;
  self->verbosity = 0;
  self->output_stream = nullptr;
  self->error_stream = nullptr;
}

// Streams given through the setters are not closed here; they stay with whoever opened them.
void trace_executor_deinit(BaseTraceExecutor_ptr self) { env_object_deinit(ENV_OBJECT(self)); }

int BaseTraceExecutor_get_verbosity(BaseTraceExecutor_ptr self) { return self->verbosity; }
void BaseTraceExecutor_set_verbosity(BaseTraceExecutor_ptr self, int verbosity) { self->verbosity = verbosity; }
void BaseTraceExecutor_set_output_stream(BaseTraceExecutor_ptr self, FILE* out) { self->output_stream = out; }
void BaseTraceExecutor_set_error_stream(BaseTraceExecutor_ptr self, FILE* err) { self->error_stream = err; }

FILE* BaseTraceExecutor_get_output_stream(BaseTraceExecutor_ptr self) {
  // Looked up on each call rather than stored, so a later change of the stream manager's stream is
  // followed. Setting NULL returns the executor to that default.
  return self->output_stream != nullptr ? self->output_stream : StreamMgr_get_output_stream(StreamMgr_of(env_of(self)));
}

FILE* BaseTraceExecutor_get_error_stream(BaseTraceExecutor_ptr self) {
  return self->error_stream != nullptr ? self->error_stream : StreamMgr_get_error_stream(StreamMgr_of(env_of(self)));
}

void BaseTraceExecutor_destroy(BaseTraceExecutor_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void complete_trace_executor_init(CompleteTraceExecutor_ptr self, TarvoEnv_ptr env) {
  trace_executor_init(self, env);
  // Set after the base initialiser; a concrete executor overwrites it after calling this function.
  self->execute = pure_complete_execute;
}
void complete_trace_executor_deinit(CompleteTraceExecutor_ptr self) { trace_executor_deinit(self); }
void partial_trace_executor_init(PartialTraceExecutor_ptr self, TarvoEnv_ptr env) {
  trace_executor_init(self, env);
  self->execute = pure_partial_execute;
}
void partial_trace_executor_deinit(PartialTraceExecutor_ptr self) { trace_executor_deinit(self); }

CompleteTraceExecutor_ptr CompleteTraceExecutor_create(TarvoEnv_ptr env) {
  CompleteTraceExecutor_ptr self = ALLOC(CompleteTraceExecutor_TAG, 1);
  complete_trace_executor_init(self, env);
  return self;
}
void CompleteTraceExecutor_destroy(CompleteTraceExecutor_ptr self) { BaseTraceExecutor_destroy(self); }

bool CompleteTraceExecutor_execute(const CompleteTraceExecutor_ptr self, const Trace_ptr trace, int* n_steps) {
  // Plain dispatch through the slot. n_steps may be NULL, as Trace_execute_trace passes it, so
  // implementations must test it before writing.
  return self->execute(self, trace, n_steps);
}

PartialTraceExecutor_ptr PartialTraceExecutor_create(TarvoEnv_ptr env) {
  PartialTraceExecutor_ptr self = ALLOC(PartialTraceExecutor_TAG, 1);
  partial_trace_executor_init(self, env);
  return self;
}
void PartialTraceExecutor_destroy(PartialTraceExecutor_ptr self) { BaseTraceExecutor_destroy(self); }

Trace_ptr PartialTraceExecutor_execute(const PartialTraceExecutor_ptr self, const Trace_ptr trace,
                                       NodeList_ptr language, int* n_steps) {
  return self->execute(self, trace, language, n_steps);
}

/* --------------------------------------------------------- shared checks */

static bool same_state(const Trace_ptr trace, TraceIter a, TraceIter b) {
  // Compares the state variables only; inputs and defines play no part in whether two steps close
  // a loop. Values are compared as node pointers, so two values count as equal only when they are
  // the same node.
  NodeList_ptr vars = Trace_get_s_vars(trace);
  NODE_LIST_FOREACH(vars, it) {
    node_ptr v = (node_ptr)NodeList_get_elem_at(vars, it);
    if (Trace_step_get_value(trace, a, v) != Trace_step_get_value(trace, b, v)) return false;
  }
  return true;
}

bool complete_trace_executor_check_loopbacks(const CompleteTraceExecutor_ptr self, const Trace_ptr trace) {
  TarvoEnv_ptr env = env_of(self);
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 4, "now checking loopbacks...\n");
  TraceIter last = Trace_last_iter(trace);
  // Steps are numbered from 1 in the message, so the first step of the trace is reported as step
  // 1.
  int n = 1;
  for (TraceIter step = Trace_first_iter(trace); step != nullptr; step = TraceIter_get_next(step), ++n) {
    // Only marked steps are checked. A marked step must carry the same state as the last one,
    // because the loop goes from the end of the trace back to it. A mark on the last step itself
    // compares the step with itself and passes.
    if (!Trace_step_is_loopback(trace, step)) continue;
    if (!same_state(trace, step, last)) {
      fprintf(BaseTraceExecutor_get_error_stream(self),
              "*** Error ***\nInconsistent loopback information found at step %d.\n", n);
      return false;
    }
  }
  return true;
}

bool complete_trace_executor_finish(const CompleteTraceExecutor_ptr self, const Trace_ptr trace, int count,
                                    int* n_steps) {
  FILE* out = BaseTraceExecutor_get_output_stream(self);
  bool ok = false;
  // With a trace of length 3, a count of 3 goes on to the loopback check, while 2 (stopped early)
  // or -1 (rejected first state) prints the failure line. The length is cast to int so that -1 is
  // compared as a signed number.
  if (count == (int)Trace_get_length(trace)) {
    // When this check fails, the result is false and the only message is the one it wrote to the
    // error stream.
    ok = complete_trace_executor_check_loopbacks(self, trace);
    if (ok) {
      fprintf(out, "Trace %d execution completed successfully.\n%d steps performed.\n", Trace_get_id(trace), count);
    }
  } else {
    fprintf(out, "Trace execution failed!\n");
  }
  // Stored on success and failure alike, so a caller can see how far the replay got.
  if (n_steps != nullptr) *n_steps = count;
  return ok;
}

// Only explicit marks of a frozen partial trace count: in a thawed partial
// trace two steps that leave every value out would look like a loop.
bool partial_trace_executor_check_loopbacks(const PartialTraceExecutor_ptr self, const Trace_ptr partial,
                                            const Trace_ptr complete) {
  if (!Trace_is_frozen(partial)) return true;
  TraceIter last = Trace_last_iter(complete);
  int n = 1;
  TraceIter c = Trace_first_iter(complete);
  // Both traces are walked in lockstep, so step n of the partial trace is judged by the values of
  // step n in the complete one. The walk ends with the shorter trace.
  for (TraceIter p = Trace_first_iter(partial); p != nullptr && c != nullptr;
       p = TraceIter_get_next(p), c = TraceIter_get_next(c), ++n) {
    if (!Trace_step_is_loopback(partial, p)) continue;
    // The marks come from the partial trace but the states from the complete one, where every
    // value is known. Unlike the check for complete traces, a mark on the last step is refused,
    // since it names no earlier step to return to.
    if (c == last || !same_state(complete, c, last)) {
      fprintf(BaseTraceExecutor_get_error_stream(self),
              "*** Error ***\nInconsistent loopback information found at step %d.\n", n);
      return false;
    }
  }
  return true;
}

bool partial_trace_executor_is_complete_state(const PartialTraceExecutor_ptr, const Trace_ptr trace, TraceIter step) {
  NodeList_ptr vars = Trace_get_sf_vars(trace);
  NODE_LIST_FOREACH(vars, it) {
    // One unassigned state or frozen variable is enough to make the state incomplete. With no such
    // variables the answer is true.
    if (!Trace_symbol_is_assigned(trace, step, (node_ptr)NodeList_get_elem_at(vars, it))) return false;
  }
  return true;
}

bool trace_executor_check_defines(const BaseTraceExecutor_ptr self, Trace_ptr trace) {
  TarvoEnv_ptr env = env_of(self);
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 4, "checking defines...\n");
  ErrorMgr_ptr errmgr = ErrorMgr_of(env);
  FILE* err = BaseTraceExecutor_get_error_stream(self);
  // Stays false once any step fails, but the walk goes on, so a single run reports the
  // inconsistencies of all steps.
  bool ok = true;
  int n = 1;
  for (TraceIter step = Trace_first_iter(trace); step != nullptr; step = TraceIter_get_next(step), ++n) {
    // A fresh list for each step keeps one step's failures out of the next step's report. It is
    // destroyed whether or not the step passed.
    NodeList_ptr failures = NodeList_create();
    if (!trace_step_check_defines(trace, step, failures)) {
      ok = false;
      fprintf(err, "*** Warning ***\nInconsistencies detected while analyzing the trace (step %d)\n\n", n);
      NODE_LIST_FOREACH(failures, it) {
        fprintf(err, "%s\n", ErrorMgr_failure_get_msg(errmgr, (node_ptr)NodeList_get_elem_at(failures, it)));
      }
    }
    NodeList_destroy(failures);
  }
  return ok;
}

/* ---------------------------------------------------- through the environment */

int Trace_execute_trace(TarvoEnv_ptr env, const Trace_ptr trace, const CompleteTraceExecutor_ptr executor) {
  NodeList_ptr vars = model_vars(env);
  // Completeness is tested before the executor runs, because a complete executor replays recorded
  // values and does not search for absent ones.
  const bool complete = Trace_is_complete(trace, vars, true);
  NodeList_destroy(vars);
  if (!complete) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: cannot execute incomplete trace.\n");
    return 1;
  }
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 1, "Executing trace of length %d\n", (int)Trace_get_length(trace));
  // Turns the executor's true into the 0 of a command status.
  return CompleteTraceExecutor_execute(executor, trace, nullptr) ? 0 : 1;
}

int Trace_execute_partial_trace(TarvoEnv_ptr env, const Trace_ptr trace, const PartialTraceExecutor_ptr executor,
                                NodeList_ptr language) {
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 1, "Executing trace of length %d\n", (int)Trace_get_length(trace));
  Trace_ptr result = PartialTraceExecutor_execute(executor, trace, language, nullptr);
  // NULL means that no complete execution was found; nothing is registered in that case.
  if (result == nullptr) return 1;
  const int index = TraceMgr_register_trace(TraceMgr_of(env), result);
  // The manager's index counts from 0 and the printed one from 1, so a trace registered at 0 is
  // announced as 1.
  StreamMgr_print_output(StreamMgr_of(env), "-- New complete trace is stored at %d index.\n", index + 1);
  return 0;
}

/* ------------------------------------------------------ steps as formulas */

namespace {

// A value a step's formula can use: a constant, a set of constants or an
// array value. A define over a set of values (a loaded trace may give a
// variable a set) is kept unresolved, as an expression no encoding takes.
bool is_value(SymbTable_ptr st, node_ptr v) {
  switch (node_get_type(v)) {
    // A set is a tree of UNION nodes, so {1, 2, 3} is checked member by member. One unresolved
    // member makes the whole set unresolved.
    case UNION: return is_value(st, car(v)) && is_value(st, cdr(v));
    case CONST_ARRAY: case WAWRITE: return true;
    // Numbers and other leaves pass directly; a symbol that is not a leaf passes only if the
    // symbol table knows it as a constant.
    default: return node_is_leaf(v) || SymbTable_is_symbol_constant(st, v);
  }
}

// The formula of one assignment of a step: symbol = value, or symbol in
// value when the value is a set (which equality does not accept); TRUE for
// an unresolved value, which constrains nothing.
node_ptr assignment(ExprMgr_ptr exprs, node_ptr s, node_ptr v, SymbTable_ptr st) {
  // Returning TRUE lets the callers conjoin every assignment without a special case. For x with
  // the set {1, 2} the result is x in {1, 2}; for x with 1 it is x = 1.
  if (v == nullptr || !is_value(st, v)) return ExprMgr_true(exprs);
  if (node_get_type(v) == UNION) return ExprMgr_setin(exprs, s, v, st);
  return ExprMgr_equal(exprs, s, v, st);
}

}  // namespace

node_ptr TraceUtils_fetch_as_sexp(const Trace_ptr trace, TraceIter step, TraceSectionMask mask) {
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env_of(trace), ENV_EXPR_MANAGER);
  SymbTable_ptr st = Trace_get_symb_table(trace);
  node_ptr f = ExprMgr_true(exprs);
  TraceStepIter it;
  node_ptr s, v;
  // Each new assignment goes in front of the formula so far: x = 1 followed by y = 2 gives y = 2 &
  // (x = 1 & TRUE), which ExprMgr_and simplifies. An empty selection leaves TRUE.
  TRACE_STEP_FOREACH(trace, step, mask, it, s, v) f = ExprMgr_and(exprs, assignment(exprs, s, v, st), f);
  return f;
}

bdd_handle_t TraceUtils_fetch_as_bdd(const Trace_ptr trace, TraceIter step, TraceSectionMask mask, BddEnc_ptr enc) {
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env_of(trace), ENV_EXPR_MANAGER);
  SymbTable_ptr st = Trace_get_symb_table(trace);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  // TRUE is the neutral start of the conjunction and also the result when the mask selects
  // nothing.
  bdd_handle result = bdd_true(dd);
  TraceStepIter it;
  node_ptr s, v;
  TRACE_STEP_FOREACH(trace, step, mask, it, s, v) {
    bdd_handle eq = BddEnc_expr_to_bdd(enc, assignment(exprs, s, v, st), nullptr);
    bdd_and_accumulate(dd, &result, eq);
    // The accumulated result holds its own reference, so each equality is released at once;
    // otherwise one BDD would leak per assignment.
    bdd_free(dd, eq);
  }
  return result;
}

be_ptr TraceUtils_fetch_as_be(const Trace_ptr trace, TraceIter step, TraceSectionMask mask, BeEnc_ptr be_enc,
                              BddEnc_ptr bdd_enc) {
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env_of(trace), ENV_EXPR_MANAGER);
  SymbTable_ptr st = Trace_get_symb_table(trace);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  be_ptr result = Be_Truth(mgr);
  TraceStepIter it;
  node_ptr s, v;
  TRACE_STEP_FOREACH(trace, step, mask, it, s, v) {
    // The encoding of boolean expressions takes only boolean formulas, so an equality over a
    // many-valued variable is first rewritten over the boolean variables of the BDD encoding.
    // Converting before this step would not work.
    node_ptr bexp = Compile_detexpr2bexpr(bdd_enc, assignment(exprs, s, v, st));
    result = Be_And(mgr, result, Bmc_Conv_Bexp2Be(be_enc, bexp));
  }
  return result;
}

node_ptr TraceUtils_fetch_as_big_and(const Trace_ptr trace, TraceIter step, TraceSectionMask mask) {
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env_of(trace), ENV_NODE_MGR);
  node_ptr f = nullptr;
  TraceStepIter it;
  node_ptr s, v;
  TRACE_STEP_FOREACH(trace, step, mask, it, s, v) {
    // Built directly from the raw value, without the filtering in assignment: a set stays under
    // EQUAL and an unresolved value is kept. Use this form for its structure, not as a formula to
    // encode.
    node_ptr eq = NodeMgr_find_node(nodes, EQUAL, s, v);
    // The first assignment stands alone, without an AND over TRUE, so a single x = 1 yields just
    // that EQUAL node.
    f = f == nullptr ? eq : NodeMgr_find_node(nodes, AND, eq, f);
  }
  return f;
}
