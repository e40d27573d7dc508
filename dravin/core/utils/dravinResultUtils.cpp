/*
 * Prints the verdict of a checked property, with its trace where one is recorded, and offers
 * independent helpers for CPU timing, regular expressions, stream reading and file naming. The
 * verdict printer turns the property's trace number into a trace and hands it to the trace
 * printer, which registers the symbol table's layers with the trace manager before it runs the
 * default plugin. Streams, options, traces and symbol table come from the environment, and the
 * helpers keep no state between calls.
 */
#include "dravin/core/utils/dravinResultUtils.h"

#include <regex.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

void dravin_utils_print_res_trace(TarvoEnv_ptr env, StreamMgr_ptr streams, Trace_ptr trace, const char* header)
{
  // With counterexamples switched off nothing is printed, not even the header.
  if (!opt_counter_examples(OptsHandler_of(env))) return;
  StreamMgr_print_output_text(streams, header);
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  // The layers of the model, so that the plugin shows their symbols.
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  NodeList_ptr layers = SymbTable_get_layers(st);
  for (ListIter_ptr it = NodeList_get_first_iter(layers); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    const char* name = SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, it));
    if (!TraceMgr_is_layer_registered(traces, name)) TraceMgr_register_layer(traces, name);
  }
  // A registered trace's id is its index plus one.
  const int index = Trace_get_id(trace) - 1;
  // A trace with id 3 must sit at index 2; an id out of range, or a slot that holds another trace,
  // ends the call before the plugin runs.
  if (index < 0 || index >= TraceMgr_get_size(traces) || TraceMgr_get_trace_at_index(traces, index) != trace) return;
  TraceOpt_ptr opts = TraceOpt_create_from_env(env);
  TraceMgr_execute_plugin(traces, opts, TraceMgr_get_default_plugin(traces), index);
  TraceOpt_destroy(opts);
}

void dravin_utils_print_mc_result(TarvoEnv_ptr env, Prop_ptr prop, int bound)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  OStream_ptr out = StreamMgr_get_output_ostream(streams);
  const auto format = (PropPrintFormat)get_prop_print_method(OptsHandler_of(env));
  StreamMgr_print_output(streams, "-- ");
  switch ((int)Prop_get_type(prop)) {
    case Prop_NoType: case Prop_Ltl: case Prop_CompId: print_ltlspec(out, prop, format); break;
    case Prop_Invar: print_invar(out, prop, format); break;
    // HRELTL properties carry a plain number as their type, hence the switch over int; they are
    // printed by the general Prop_print after their own heading.
    case 109:
      StreamMgr_print_output(streams, "HRELTL specification ");
      Prop_print(prop, out, format);
      break;
    default: UTILS_UNREACHABLE();
  }
  Trace_ptr trace = nullptr;
  // A trace number of 0 or below means that no trace is recorded; number 1 is index 0.
  if (Prop_get_trace(prop) > 0) {
    auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
    trace = TraceMgr_get_trace_at_index(traces, Prop_get_trace(prop) - 1);
  }
  switch (Prop_get_status(prop)) {
    case Prop_Unchecked:
      if (trace == nullptr) {
        StreamMgr_print_output(streams, " is unknown\n--  no proof or counter-example found with bound %d\n", bound);
      } else {
        StreamMgr_print_output(streams, " is unknown, but a CANDIDATE counter-example of size %d exists \n",
                               (int)Trace_get_length(trace));
        dravin_utils_print_res_trace(env, streams, trace, "CANDIDATE counter-example (it may be spurious!)\n");
      }
      break;
    case Prop_True: StreamMgr_print_output(streams, " is true\n"); break;
    case Prop_False:
      if (trace == nullptr) {
        StreamMgr_print_output(streams, " is false.\nThere are no available counter-examples\n");
      } else {
        StreamMgr_print_output(streams, " is false, a counter-example of size %d exists\n", (int)Trace_get_length(trace));
        dravin_utils_print_res_trace(env, streams, trace, "-- as demonstrated by the following execution sequence\n");
      }
      break;
    default: UTILS_UNREACHABLE();
  }
}

double dravin_stats_get_time(void)
{
  // User time of the whole process, without system time: 2 s and 500000 us give 2.5.
  struct rusage r;
  getrusage(RUSAGE_SELF, &r);
  return (double)r.ru_utime.tv_sec + (double)r.ru_utime.tv_usec * 1e-6;
}

// The same variable holds first the start time and then the elapsed time, so each start is paired
// with one stop: started at 1.5 and stopped at 4.0, it ends as 2.5.
void dravin_stats_start_timer(double* t) { *t = dravin_stats_get_time(); }
void dravin_stats_stop_timer(double* t) { *t = dravin_stats_get_time() - *t; }
void dravin_stats_print_timer(StreamMgr_ptr streams, const char* label, double seconds)
{
  StreamMgr_print_error(streams, "%s: %f\n", label, seconds);
}

bool dravin_match_pattern(TarvoEnv_ptr env, const char* pattern, const char* text)
{
  regex_t re;
  if (regcomp(&re, pattern, REG_EXTENDED | REG_NOSUB) != 0) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: processing regular expression: %s", __FILE__, __LINE__,
                            __func__, pattern);
  }
  // The match may lie anywhere in the text unless the pattern is anchored: b+ matches abbc, ^b+
  // does not.
  const bool match = regexec(&re, text, 0, nullptr, 0) == 0;
  regfree(&re);
  return match;
}

char* dravin_utils_read_stream(FILE* f)
{
  size_t cap = 1024, len = 0;
  auto buf = (char*)malloc(cap);
  int c;
  while ((c = fgetc(f)) != EOF) {
    // One byte is kept back for the terminator: with 1024 bytes the buffer grows when len is 1023,
    // before the store.
    if (len + 1 >= cap) {
      cap += 1024;
      buf = (char*)realloc(buf, cap);
    }
    buf[len++] = (char)c;
  }
  buf[len] = '\0';
  return buf;
}

// The prefix out and the extension smv give out0.smv, or out1.smv if the first opens for reading.
// The file is not created here, so a second call returns the same name until the caller makes it.
char* dravin_utils_get_new_file(const char* prefix, const char* extension)
{
  for (int n = 0;; ++n) {
    std::string name = std::string(prefix) + std::to_string(n) + "." + extension;
    FILE* f = Utils_fopen_read(name.c_str());
    if (f == nullptr) return util_strsav(name.c_str());
    fclose(f);
  }
}
