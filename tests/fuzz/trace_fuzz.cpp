// libFuzzer harness of the XML trace loader, over a small model with
// variables of every kind (ranges, booleans, words, enumerations, arrays,
// frozen and input variables, defines). The first byte of an input picks
// the loader's two halting flags and whether defines are printed; the rest
// is the XML document. A trace that loads is printed with every built-in
// plug-in and replayed by the complete and partial BDD executors. A crash,
// hang or leak is a fault.
// Built by tests/fuzz/build.sh (clang, not part of the default build).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz_env.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "../tarvo/core/mc/model_env.h"

namespace {

const char* const kModel =
    "MODULE main\n"
    "VAR x : 0..3; y : boolean; w : unsigned word[3]; e : {ea, eb, ec}; a : array 0..1 of boolean;\n"
    "IVAR i : boolean;\n"
    "FROZENVAR fz : boolean;\n"
    "DEFINE d := x + 1; di := i & y;\n"
    "ASSIGN init(x) := 0; next(x) := (x + 1) mod 4; next(y) := i;\n";

ModelEnv* g_model = nullptr;
int g_runs = 0;
FILE* g_null = nullptr;

// The model for the next input, rebuilt every 2000 runs: the values the
// loader reads stay in the node manager.
ModelEnv& model() {
  if (g_model == nullptr || ++g_runs % 2000 == 0) {
    delete g_model;
    g_model = new ModelEnv(kModel);
    unlink(g_model->path.c_str());  // read already: no file is left behind
    if (!g_model->ok) abort();
  }
  return *g_model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (g_null == nullptr) g_null = fopen("/dev/null", "w");
  ModelEnv& m = model();
  if (size == 0) return 0;
  static const std::string path = fuzz::scratch_path("zelk_trace_fuzz", ".xml");
  const int selector = data[0];
  fuzz::write_file(path, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  auto sexp = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  // As under the read_trace command, whose dispatcher is the recovery point.
  Trace_ptr trace = nullptr;
  ErrorMgr_protect(ErrorMgr_of(m.env),
                   [&] { trace = TracePkg_read_trace(m.env, sexp, path.c_str(), selector & 1, selector & 2); });
  unlink(path.c_str());
  // As under a command: errors reported while printing or replaying end
  // at this recovery point (an internal error among them is a fault).
  if (trace != nullptr) ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    TraceMgr_ptr mgr = TraceMgr_of(m.env);
    TraceOpt_ptr opt = TraceOpt_create(StreamMgr_of(m.env));
    TraceOpt_set_output_stream(opt, g_null);
    TraceOpt_set_show_defines(opt, (selector & 4) != 0);
    for (int k = 0; k < TraceMgr_get_internal_plugin_size(mgr); ++k)
      TracePlugin_action(TraceMgr_get_plugin_at_index(mgr, k), trace, opt);
    TraceOpt_destroy(opt);

    BDDCompleteTraceExecutor_ptr complete = BDDCompleteTraceExecutor_create(m.fsm(), m.enc());
    BaseTraceExecutor_set_output_stream(BASE_TRACE_EXECUTOR(complete), g_null);
    BaseTraceExecutor_set_error_stream(BASE_TRACE_EXECUTOR(complete), g_null);
    Trace_execute_trace(m.env, trace, COMPLETE_TRACE_EXECUTOR(complete));
    BDDCompleteTraceExecutor_destroy(complete);

    BDDPartialTraceExecutor_ptr partial = BDDPartialTraceExecutor_create(m.fsm(), m.enc());
    BaseTraceExecutor_set_output_stream(BASE_TRACE_EXECUTOR(partial), g_null);
    BaseTraceExecutor_set_error_stream(BASE_TRACE_EXECUTOR(partial), g_null);
    int steps = 0;
    Trace_ptr full = PartialTraceExecutor_execute(PARTIAL_TRACE_EXECUTOR(partial), trace,
                                                  SexpFsm_get_symbols_list(sexp), &steps);
    if (full != nullptr) Trace_destroy(full);
    BDDPartialTraceExecutor_destroy(partial);
  });
  if (trace != nullptr) Trace_destroy(trace);
  m.take_out();
  const std::string errors = m.take_err();
  // The banner of an internal error is a fault, unless the input wrote it
  // itself (a value quoted back in an error message).
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (errors.find("*** internal error ***") != std::string::npos &&
      input.find("internal error") == std::string::npos) {
    fprintf(stderr, "%s", errors.c_str());
    abort();
  }
  return 0;
}
