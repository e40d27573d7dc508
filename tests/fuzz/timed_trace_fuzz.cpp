// libFuzzer harness of the infinite-trace and timed-trace XML loaders, over
// a small discrete-time model with a clock, an enumeration, a noncontinuous
// range, an input and a frozen variable. The first byte of an input picks
// the loader (timed or infinite) and its two halting flags; the rest is the
// XML document. A trace that loads is printed with the loader's own
// plug-ins (explainer, compact, both tables, XML dumper), and the XML it
// writes must load back. A crash, hang or leak is a fault.
// Built by tests/fuzz/build.sh (clang, not part of the default build).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz_env.h"
#include "kavri/core/time/trace/TimedTrace.h"
#include "kavri/core/time/trace/timedTracePlugins.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "../kavri/core/time/timed_env.h"

namespace {

const char* const kModel =
    "@TIME_DOMAIN discrete\n"
    "MODULE main\n"
    "VAR c : clock; s : {a, b}; n : 0..3 noncontinuous;\n"
    "IVAR go : boolean;\n"
    "FROZENVAR k : 0..5;\n"
    "DEFINE d := s = b;\n";

TimedModel* g_model = nullptr;
int g_runs = 0;

// The model for the next input, rebuilt every 2000 runs: the values the
// loader reads stay in the node manager.
TimedModel& model() {
  if (g_model == nullptr || ++g_runs % 2000 == 0) {
    delete g_model;
    g_model = new TimedModel(kModel);
    if (!g_model->ok) abort();
    TarvoEnv_set_or_replace_value(g_model->env, "env_time_domain_type", (void*)(intptr_t)2);
  }
  return *g_model;
}

Trace_ptr load(TimedModel& m, const std::string& path, int selector) {
  const bool timed = (selector & 4) != 0;
  NodeList_ptr lang = m.language();
  TraceXmlLoader_ptr loader = timed ? TimedTraceXmlLoader_create(path.c_str(), selector & 1, selector & 2)
                                    : InfiniteTraceXmlLoader_create(path.c_str(), selector & 1, selector & 2);
  Trace_ptr t = nullptr;
  ErrorMgr_protect(ErrorMgr_of(m.env), [&] { t = TraceLoader_load_trace(TRACE_LOADER(loader), m.st(), lang); });
  TraceXmlLoader_destroy(loader);
  NodeList_destroy(lang);
  return t;
}

// Prints `t` with `p` (destroyed after) into a text.
std::string print(TimedModel& m, TracePlugin_ptr p, Trace_ptr t) {
  TraceOpt_ptr opt = TraceOpt_create_from_env(m.env);
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  TraceOpt_set_output_stream(opt, f);
  ErrorMgr_protect(ErrorMgr_of(m.env), [&] { TracePlugin_action(p, t, opt); });
  TraceOpt_destroy(opt);
  fclose(f);
  std::string r(buf, len);
  free(buf);
  TracePlugin_destroy(p);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TimedModel& m = model();
  if (size == 0) return 0;
  static const std::string path = fuzz::scratch_path("zelk_timed_trace_fuzz", ".xml");
  const int selector = data[0];
  const bool timed = (selector & 4) != 0;
  fuzz::write_file(path, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  Trace_ptr trace = load(m, path, selector);
  unlink(path.c_str());
  if (trace != nullptr) {
    print(m, timed ? TimedTraceExplainer_create(false) : InfiniteTraceExplainer_create(false), trace);
    print(m, timed ? TimedTraceExplainer_create(true) : InfiniteTraceExplainer_create(true), trace);
    print(m, timed ? TimedTraceCompact_create() : InfiniteTraceCompact_create(), trace);
    print(m, timed ? TimedTraceTable_create(TRACE_TABLE_TYPE_COLUMN) : InfiniteTraceTable_create(TRACE_TABLE_TYPE_COLUMN),
          trace);
    print(m, timed ? TimedTraceTable_create(TRACE_TABLE_TYPE_ROW) : InfiniteTraceTable_create(TRACE_TABLE_TYPE_ROW),
          trace);
    // What the dumper writes, the loader reads back.
    const std::string xml =
        print(m, timed ? TimedTraceXmlDumper_create(false) : InfiniteTraceXmlDumper_create(false), trace);
    fuzz::write_file(path, xml);
    Trace_ptr back = load(m, path, selector | 3);
    unlink(path.c_str());
    if (back == nullptr) {
      fprintf(stderr, "written trace refused:\n%s\n%s\n", xml.c_str(), m.take_err().c_str());
      abort();
    }
    Trace_destroy(back);
    Trace_destroy(trace);
  }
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
