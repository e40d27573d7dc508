// Trace throughput on a model of V boolean state variables, V/10 boolean
// inputs and V/10 state defines, for traces of S steps. One CSV line per
// workload:
//   steps,vars,workload,seconds,ns_per_value
// where a value is one (symbol, step) pair. The XML round trip checks that
// the trace read back equals the one written.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prob.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/trace/trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wff.h"
#include "bench/bench_harness.h"

namespace {



// Converts seconds to nanoseconds per value: 0.05 s over 100000 values prints 500.0. The flush
// makes each row visible as soon as its workload ends.
void line(int steps, int vars, const char* workload, double secs, long values) {
  printf("%d,%d,%s,%.4f,%.1f\n", steps, vars, workload, secs, secs * 1e9 / (double)values);
  fflush(stdout);
}

// The base constructor sets up the environment before the two packages here are added. The
// destructor quits them in reverse order, and its body runs before the base class is torn down.
struct Env : BenchEnv {
  Env() : BenchEnv(true) {
    ProbPkg_init(env);
    TracePkg_init(env);
  }
  ~Env() {
    TracePkg_quit(env);
    ProbPkg_quit(env);
  }
  NodeMgr_ptr nodes() const { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
  // Wraps the interned text in an ATOM and puts that under a DOT with a null context, the one form
  // used for variables and defines alike.
  node_ptr name(const std::string& text) const {
    auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    return NodeMgr_find_node(nodes(), DOT, nullptr,
                             NodeMgr_find_node(nodes(), ATOM, (node_ptr)UStringMgr_find_string(strings, text.c_str()),
                                               nullptr));
  }
};

void run(int steps, int nvars) {
  Env e;
  TarvoEnv_ptr env = e.env;
  SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  std::vector<node_ptr> svars, ivars;
  for (int k = 0; k < nvars; ++k) {
    svars.push_back(e.name("s" + std::to_string(k)));
    SymbLayer_declare_state_var(layer, svars.back(), SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
  }
  for (int k = 0; k < nvars / 10; ++k) {
    ivars.push_back(e.name("i" + std::to_string(k)));
    SymbLayer_declare_input_var(layer, ivars.back(), SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
    // Define k is the conjunction of state variables k and k+1. With 100 variables k stops at 9,
    // so the highest index read is 10.
    node_ptr body = NodeMgr_find_node(e.nodes(), AND, svars[(size_t)k], svars[(size_t)k + 1]);
    SymbLayer_declare_define(layer, e.name("d" + std::to_string(k)), nullptr, body);
  }
  SymbTableIter iter;
  // Taken after all declarations, so the list covers every variable and define; the same list
  // later serves to read the trace back.
  SymbTable_gen_iter(st, &iter, STT_VAR | STT_DEFINE);
  NodeList_ptr lang = SymbTable_iter_to_list(st, iter);
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr values[2] = {ExprMgr_false(exprs), ExprMgr_true(exprs)};

  const long state_values = (long)steps * nvars;
  auto t0 = BenchClock::now();
  Trace_ptr tr = Trace_create(st, "bench", TRACE_TYPE_CNTEXAMPLE, lang, true);
  unsigned seed = 7;
  for (int s = 0; s < steps; ++s) {
    // The first step is fetched rather than appended, so 1000 steps take 999 appends.
    TraceIter step = s == 0 ? Trace_first_iter(tr) : Trace_append_step(tr);
    for (node_ptr v : svars) {
      // A linear congruential generator that wraps modulo 2^32. Bit 16 is used because the lowest
      // bits of such a generator repeat after very few draws. From seed 7 the first state is
      // 3429651764; shifted right by 16 it is 52332, which is even, so the first value is FALSE.
      seed = seed * 1103515245u + 12345u;
      Trace_step_put_value(tr, step, v, values[(seed >> 16) & 1]);
    }
    // Inputs get values from the second step on, all TRUE at odd s and all FALSE at even s.
    if (s > 0) {
      for (node_ptr v : ivars) Trace_step_put_value(tr, step, v, values[s & 1]);
    }
  }
  line(steps, nvars, "put", bench_since(t0), state_values);

  t0 = BenchClock::now();
  long trues = 0;
  for (TraceIter step = Trace_first_iter(tr); step != nullptr; step = TraceIter_get_next(step)) {
    // Compares node pointers, which works because the puts stored these same two nodes.
    for (node_ptr v : svars) trues += Trace_step_get_value(tr, step, v) == values[1];
  }
  line(steps, nvars, "get", bench_since(t0), state_values);

  t0 = BenchClock::now();
  Trace_Eval_evaluate_defines(tr);
  line(steps, nvars, "evaluate_defines", bench_since(t0), (long)steps * (long)ivars.size());

  TraceMgr_ptr mgr = TraceMgr_of(env);
  // Output goes to the null device, so the row measures producing the text and not disk writes.
  FILE* null_out = fopen("/dev/null", "w");
  TraceOpt_ptr opt = TraceOpt_create(StreamMgr_of(env));
  TraceOpt_set_output_stream(opt, null_out);
  t0 = BenchClock::now();
  TracePlugin_action(TraceMgr_get_plugin_at_index(mgr, 0), tr, opt);
  line(steps, nvars, "explainer_changes", bench_since(t0), state_values);

  // The process id keeps runs at the same time from sharing a file.
  const std::string path = "/tmp/zelk_trace_bench_" + std::to_string(getpid()) + ".xml";
  FILE* xml = fopen(path.c_str(), "w");
  TraceOpt_set_output_stream(opt, xml);
  t0 = BenchClock::now();
  TracePlugin_action(TraceMgr_get_plugin_at_index(mgr, 4), tr, opt);
  // Closing inside the timed span counts the flush of buffered output, and the file must be
  // complete before the load below opens it.
  fclose(xml);
  line(steps, nvars, "xml_dump", bench_since(t0), state_values);
  // Detaches the stream that was just closed, so the options hold no stale pointer when they are
  // destroyed.
  TraceOpt_set_output_stream(opt, nullptr);
  TraceOpt_destroy(opt);
  fclose(null_out);

  t0 = BenchClock::now();
  Trace_ptr back = TracePkg_read_trace_over(env, st, lang, path.c_str(), true, true);
  line(steps, nvars, "xml_load", bench_since(t0), state_values);
  // The null test comes first so that a failed load never reaches the comparison. A mismatch exits
  // before the remove below, which leaves the XML file on disk.
  if (back == nullptr || !Trace_equals(tr, back)) {
    fprintf(stderr, "XML round trip differs (%ld TRUE values)\n", trues);
    exit(1);
  }
  remove(path.c_str());
  Trace_destroy(back);
  Trace_destroy(tr);
  NodeList_destroy(lang);
}

}  // namespace

int main(int argc, char** argv) {
  const int scale = argc > 1 ? atoi(argv[1]) : 1;
  printf("steps,vars,workload,seconds,ns_per_value\n");
  // Both shapes hold 100000 state values per unit of scale, one long and narrow, the other short
  // and wide, so their rows can be compared directly.
  run(1000 * scale, 100);
  run(100 * scale, 1000);
  return 0;
}
