// Start and stop of the trace package, the default plug-in, reading a
// trace from XML and running executors over registered traces.
#include "tarvo/core/trace/trace.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/trace/loaders/TraceLoader.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"

// Ties the life of the trace manager to the environment: start-up stores one manager under
// ENV_TRACE_MGR, and shutdown takes it out and destroys it. Choosing a default plug-in, by direct
// call or through the option trigger, ends in the same index check once that manager exists.
// Reading a trace builds a trace object from a file, a symbol table and a symbol list, and hands
// it to the caller without registering it here. Running traces goes through one shared template
// that lends the chosen executor a verbosity and an output stream for the length of the run.
void TracePkg_init(TarvoEnv_ptr env) {
  // A repeated start replaces the manager. The old one leaves the environment before it is
  // destroyed, so the key does not point at freed memory.
  auto* old = (TraceMgr_ptr)TarvoEnv_remove_value(env, ENV_TRACE_MGR);
  if (old != nullptr) TraceMgr_destroy(old);
  TraceMgr_ptr mgr = TraceMgr_create(env);
  TarvoEnv_set_value(env, ENV_TRACE_MGR, mgr);
  // The manager is already in the environment at this point, so plug-in code that looks up
  // ENV_TRACE_MGR can find it.
  TraceMgr_init_plugins(mgr);
  TraceMgr_register_evaluator(mgr, BaseEvaluator_create());
}

void TracePkg_quit(TarvoEnv_ptr env) {
  // Taking the value out makes a second quit, or a quit without a start, find null and return.
  auto* mgr = (TraceMgr_ptr)TarvoEnv_remove_value(env, ENV_TRACE_MGR);
  if (mgr == nullptr) return;
  TraceMgr_quit_plugins(mgr);
  TraceMgr_destroy(mgr);
}

// Accepts 0 up to the plug-in count minus one: with 2 plug-ins, 0 and 1 pass, while 2 and -1 are
// refused. A refused index prints a message and leaves the default as it was.
bool TracePkg_set_default_trace_plugin(TraceMgr_ptr mgr, int index) {
  StreamMgr_ptr streams = StreamMgr_of(EnvObject_get_environment((EnvObject_ptr)mgr));
  if (index < 0) {
    StreamMgr_print_error(streams, "Error: Not a proper plugin to show a trace \n");
    return false;
  }
  if (index >= TraceMgr_get_plugin_size(mgr)) {
    StreamMgr_print_error(streams, "Error: Plugin %d is not currently available\n", index);
    return false;
  }
  TraceMgr_set_default_plugin(mgr, index);
  return true;
}

int TracePkg_get_default_trace_plugin(TraceMgr_ptr mgr) { return TraceMgr_get_default_plugin(mgr); }

// The trigger of the default trace plug-in option (attached by Opt_Pkg_init):
// the plug-in must be registered; the trace manager checks it and takes it.
// Before the manager exists only the sign of the index can be checked. An
// option copied into another handler carries no environment, and then the
// standard error takes the message.
bool opt_trace_plugin_trigger(OptsHandler_ptr opts, const char*, const char* value,
                              Trigger_Action action, void* arg) {
  // Only setting a value is checked; other actions on the option are accepted as they are.
  if (action != ACTION_SET) return true;
  const long n = opt_get_integer(opts, value != nullptr ? value : "");
  auto* mgr = arg != nullptr ? (TraceMgr_ptr)TarvoEnv_get_value((TarvoEnv_ptr)arg, ENV_TRACE_MGR) : nullptr;
  if (mgr != nullptr) return TracePkg_set_default_trace_plugin(mgr, (int)n);
  // Reached only without a manager: -1 is refused, while 7 passes although no plug-in count exists
  // yet to compare it with.
  if (n < 0) {
    StreamMgr_ptr streams = arg != nullptr ? StreamMgr_of(static_cast<TarvoEnv_ptr>(arg)) : nullptr;
    fprintf(streams != nullptr ? StreamMgr_get_error_stream(streams) : stderr,
            "Error: Not a proper plugin to show a trace \n");
    return false;
  }
  return true;
}

Trace_ptr TracePkg_read_trace_over(TarvoEnv_ptr, SymbTable_ptr st, NodeList_ptr symbols, const char* filename,
                                   bool halt_if_undef, bool halt_if_wrong_section) {
  // The loader lives only for this one read; whatever it returns is passed on to the caller.
  TraceLoader_ptr loader = TRACE_LOADER(TraceXmlLoader_create(filename, halt_if_undef, halt_if_wrong_section));
  Trace_ptr trace = TraceLoader_load_trace(loader, st, symbols);
  TraceLoader_destroy(loader);
  return trace;
}

Trace_ptr TracePkg_read_trace(TarvoEnv_ptr env, SexpFsm_ptr fsm, const char* filename, bool halt_if_undef,
                              bool halt_if_wrong_section) {
  // The machine's own symbol list is borrowed and not destroyed here, unlike the list built
  // further down.
  if (fsm != nullptr) {
    return TracePkg_read_trace_over(env, SexpFsm_get_symb_table(fsm), SexpFsm_get_symbols_list(fsm), filename,
                                    halt_if_undef, halt_if_wrong_section);
  }
  // Without a machine the language is every variable and define of the model.
  SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  SymbTableIter iter;
  SymbTable_gen_iter(st, &iter, STT_VAR | STT_DEFINE);
  NodeList_ptr symbols = SymbTable_iter_to_list(st, iter);
  Trace_ptr trace = TracePkg_read_trace_over(env, st, symbols, filename, halt_if_undef, halt_if_wrong_section);
  // The list was built for this call alone, so it is released once the loader is done with it.
  NodeList_destroy(symbols);
  return trace;
}

namespace {

// Shared by complete and partial executors, which differ only in the executor type and the run
// function. The executor belongs to the manager and outlives the call, so its old verbosity and
// stream are saved first and put back after the run.
template <class Exec, class Run>
int execute_range(TraceMgr_ptr mgr, Exec* executor, FILE* out, int verbosity, int trace_no, Run run) {
  BaseTraceExecutor_ptr base = BASE_TRACE_EXECUTOR(executor);
  const int old_verbosity = BaseTraceExecutor_get_verbosity(base);
  FILE* old_out = base->output_stream;
  BaseTraceExecutor_set_verbosity(base, verbosity);
  BaseTraceExecutor_set_output_stream(base, out);
  // Traces are numbered from 1, and 0 stands for all of them: with 5 registered traces, 0 gives
  // the range 1 to 5 and 3 gives 3 to 3.
  const int from = trace_no == 0 ? 1 : trace_no;
  const int to = trace_no == 0 ? TraceMgr_get_size(mgr) : trace_no;
  const int res = run(mgr, executor, from, to);
  BaseTraceExecutor_set_verbosity(base, old_verbosity);
  BaseTraceExecutor_set_output_stream(base, old_out);
  return res;
}

}  // namespace

int TracePkg_execute_traces(TarvoEnv_ptr, TraceMgr_ptr mgr, FILE* out, const char* engine, int verbosity,
                            int trace_no) {
  // A null engine name selects the manager's default executor. If none is found the result is 1
  // and no trace is run; otherwise the result is that of the run.
  CompleteTraceExecutor_ptr executor = engine != nullptr ? TraceMgr_get_complete_trace_executor(mgr, engine)
                                                         : TraceMgr_get_default_complete_trace_executor(mgr);
  if (executor == nullptr) return 1;
  return execute_range(mgr, executor, out, verbosity, trace_no, TraceMgr_execute_traces);
}

int TracePkg_execute_partial_traces(TarvoEnv_ptr, TraceMgr_ptr mgr, FILE* out, const char* engine, int verbosity,
                                    int trace_no) {
  PartialTraceExecutor_ptr executor = engine != nullptr ? TraceMgr_get_partial_trace_executor(mgr, engine)
                                                        : TraceMgr_get_default_partial_trace_executor(mgr);
  if (executor == nullptr) return 1;
  return execute_range(mgr, executor, out, verbosity, trace_no, TraceMgr_execute_partial_traces);
}
