// Reachable states of generated models through the whole BDD path (read,
// flatten, encode, expression-level machine, BDD machine, onion rings).
// Models:
//   counters K: K 4-bit counters in a chain; counter 0 steps up to 15 when
//     its input enable is set, counter j steps when enabled and below
//     counter j-1 (reachable: the non-increasing chains).
//   fifo N: a FIFO of N 8-bit words with push/pop inputs; entries beyond the
//     fill count are zero.
// One CSV line per model and partitioning method:
//   model,size,partition,state_bits,reachable_states,image_steps,
//   build_seconds,reach_seconds,peak_live_nodes,reachable_bdd_nodes
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bdd/ddk.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/wff.h"

#include "bench/bench_harness.h"

namespace {

using Clock = BenchClock;
// Carries each generated model from text to its reachable state set and prints one row per
// partitioning method. counters and fifo return the model as text, run takes it through every
// stage inside an Env of its own, and main chooses sizes and methods. Since each run starts from a
// new environment and decision-diagram manager, rows do not share nodes or cached results. Inside
// run the order is fixed: each stage takes its input from the one before, and the objects are
// released before the environment goes.
double since(Clock::time_point t0) { return bench_since(t0); }

// The shared environment with the model reader, plus the decision-diagram
// manager, the compile status and the flat hierarchy a run leaves behind.
struct Env : BenchEnv {
  Env() : BenchEnv(true) {
    Dd_init(env);
    set_bdd_static_order_heuristics(OptsHandler_of(env), BDD_STATIC_ORDER_HEURISTICS_NONE);
    TarvoEnv_set_value(env, "env_time_domain_type", (void*)(intptr_t)1);
    cmps = cmp_struct_init();
  }
  ~Env() {
    // The encodings go before the decision-diagram package, because the BDD encoder works on that
    // package's manager. All of this precedes the base destructor, which takes down the packages
    // underneath.
    Enc_quit_encodings(env);
    Dd_quit(env);
    if (TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) {
      FlatHierarchy_destroy((FlatHierarchy_ptr)TarvoEnv_remove_value(env, ENV_FLAT_HIERARCHY));
    }
    CompileFlatten_quit_flattener(env);
    cmp_struct_quit(cmps);
    cmps = nullptr;
  }
};

// Counter j moves only while below counter j-1, and no counter ever decreases, so c0 >= c1 >= ...
// holds in every reachable state. For k = 2 that leaves 16 * 17 / 2 = 136 of the 256 combinations,
// a handy check on the reachable_states column.
std::string counters(int k) {
  std::string m = "MODULE main\nVAR\n";
  for (int j = 0; j < k; ++j) m += "  c" + std::to_string(j) + " : unsigned word[4];\n";
  m += "IVAR\n";
  for (int j = 0; j < k; ++j) m += "  en" + std::to_string(j) + " : boolean;\n";
  m += "ASSIGN\n";
  for (int j = 0; j < k; ++j) {
    const std::string c = "c" + std::to_string(j), en = "en" + std::to_string(j);
    m += "  init(" + c + ") := 0ud4_0;\n";
    // The guard also keeps the 4-bit addition from wrapping: counter 0 stops at 15, and any other
    // counter is below a value of at most 15 when it steps.
    std::string cond = en + " & " + c + (j > 0 ? " < c" + std::to_string(j - 1) : std::string(" < 0ud4_15"));
    m += "  next(" + c + ") := case " + cond + " : " + c + " + 0ud4_1; TRUE : " + c + "; esac;\n";
  }
  return m;
}

// New words enter at m0 and older ones shift up, so the oldest sits at index fill - 1. With c
// words stored there are 256^c contents, so size n has the sum of 256^c for c = 0..n as its state
// count: 257 for n = 1, about 1.85e19 for n = 8.
std::string fifo(int n) {
  std::string m = "MODULE main\nVAR\n";
  for (int i = 0; i < n; ++i) m += "  m" + std::to_string(i) + " : unsigned word[8];\n";
  m += "  fill : 0.." + std::to_string(n) + ";\nIVAR\n  push : boolean;\n  pop : boolean;\n";
  m += "  data : unsigned word[8];\nASSIGN\n  init(fill) := 0;\n";
  const std::string can_push = "push & fill != " + std::to_string(n);
  // Push wins when both inputs are set. On a full queue with both set neither condition holds, so
  // fill and the words keep their values.
  const std::string can_pop = "pop & !push & fill != 0";
  m += "  next(fill) := case\n";
  // The new fill count is written as a constant for each old value, which keeps every result
  // inside the declared range 0..n. Pushes cover 0..n-1 and pops cover 1..n.
  for (int c = 0; c < n; ++c) {
    m += "    " + can_push + " & fill = " + std::to_string(c) + " : " + std::to_string(c + 1) + ";\n";
  }
  for (int c = 1; c <= n; ++c) {
    m += "    " + can_pop + " & fill = " + std::to_string(c) + " : " + std::to_string(c - 1) + ";\n";
  }
  m += "    TRUE : fill;\n  esac;\n";
  for (int i = 0; i < n; ++i) {
    const std::string w = "m" + std::to_string(i);
    m += "  init(" + w + ") := 0ud8_0;\n";
    // A push moves every word up by one, with m0 taking data. A pop clears only the oldest word:
    // at fill = 3 that is m2, whose condition tests fill = 2 + 1. This keeps the words at and
    // beyond fill zero.
    m += "  next(" + w + ") := case " + can_push + " : " + (i == 0 ? std::string("data") : "m" + std::to_string(i - 1)) +
         "; " + can_pop + " & fill = " + std::to_string(i + 1) + " : 0ud8_0; TRUE : " + w + "; esac;\n";
  }
  return m;
}

// Returns false when the model cannot be written, read or flattened, and prints no row then. Env
// cleans up on those paths as well, which is why its destructor checks whether a hierarchy exists.
bool run(const char* name, int size, const std::string& text, TransType type) {
  Env e;
  char path[] = "/tmp/zelk_fsm_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (write(fd, text.data(), text.size()) != (ssize_t)text.size()) return false;
  close(fd);
  auto t0 = Clock::now();
  // Flattening is tried only if reading succeeded. The file is no longer needed after this step,
  // so it is unlinked before the result is tested.
  const bool ok = Parser_ReadSMVFromFile(e.env, path) == 0 && CompileFlatten_flatten_smv(e.env, true) == 0;
  unlink(path);
  if (!ok) return false;
  // Encoding the variables comes before the encoder is fetched, as both machines and the state
  // count depend on the encoded variables.
  Compile_encode_variables(e.env, nullptr, false);
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(e.env, ENV_FLAT_HIERARCHY);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(e.env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  FsmBuilder_ptr builder = FsmBuilder_create(e.env);
  SexpFsm_ptr sexp = FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh));
  BddFsm_ptr fsm = FsmBuilder_create_bdd_fsm(builder, enc, sexp, type);
  // Build time runs from reading the file to the finished BDD machine; reachability is timed on
  // its own after the clock restarts.
  const double build = since(t0);
  t0 = Clock::now();
  int steps = 0;
  BddFsm_compute_reachable(fsm, -1, -1, &steps);
  bdd_handle r = BddFsm_get_reachable_states(fsm);
  const double reach = since(t0);
  printf("%s,%d,%s,%d,%g,%d,%.3f,%.3f,%d,%d\n", name, size, TransType_to_string(type),
         BddEnc_get_state_vars_num(enc) / 2, BddEnc_count_states_of_bdd(enc, r), steps, build, reach,
         Ddk_ReadPeakLiveNodeCount(DDMgr_get_dd_manager(dd)), bdd_size(dd, r));
  fflush(stdout);
  // r is held until the row is printed, because the state count and the node count both read it.
  // It has to be released while the manager still exists, that is, before e is destroyed on
  // return.
  bdd_free(dd, r);
  BddFsm_destroy(fsm);
  SexpFsm_destroy(sexp);
  // enc and fh are not released here: they were borrowed from the environment, and the Env
  // destructor handles them.
  FsmBuilder_destroy(builder);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int max_fifo = argc > 1 ? atoi(argv[1]) : 64;
  const int max_counters = argc > 2 ? atoi(argv[2]) : 8;
  printf("model,size,partition,state_bits,reachable_states,image_steps,build_seconds,reach_seconds,"
         "peak_live_nodes,reachable_bdd_nodes\n");
  const TransType types[] = {TRANS_TYPE_MONOLITHIC, TRANS_TYPE_THRESHOLD, TRANS_TYPE_IWLS95};
  // Sizes double from 2 here and from 8 for the FIFO. The defaults give nine counter rows (2, 4, 8
  // with three methods each) and nine FIFO rows: three at size 8 and two each at 16, 32 and 64.
  for (int k = 2; k <= max_counters; k *= 2) {
    for (TransType t : types) {
      if (t == TRANS_TYPE_MONOLITHIC && k > 8) continue;  // the single relation grows too large
      // The first failing run ends the program with status 1; rows printed before it were already
      // flushed.
      if (!run("counters", k, counters(k), t)) return 1;
    }
  }
  for (int n = 8; n <= max_fifo; n *= 2) {
    for (TransType t : types) {
      if (t == TRANS_TYPE_MONOLITHIC && n > 8) continue;  // the single relation grows too large
      if (!run("fifo", n, fifo(n), t)) return 1;
    }
  }
  return 0;
}
