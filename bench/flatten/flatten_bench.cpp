// Flattening throughput on generated models. Model k has 1000*k boolean
// variables (each assigned from the next one), 10000*k defines in one chain
// (each defined from the previous one) and an INVAR over the chain's end.
// One CSV line per model and phase:
//   vars,defines,phase,seconds,ns_per_define
// Linear growth shows as a flat ns_per_define column down each phase.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/wff.h"
#include "bench/bench_harness.h"

namespace {


// Writes generated models of doubling size to a temporary file and times five phases on each:
// read, flatten, expand, cone and write. Every size gets its own Env, so no symbol table or
// hierarchy carries over to the next. The phases have to run in this order, since flattening works
// on the parsed model and the later phases use the symbol table and flat hierarchy found in the
// environment afterwards.
struct Env : BenchEnv {
  Env() : BenchEnv(true) {
    TarvoEnv_set_value(env, "env_time_domain_type", (void*)(intptr_t)1);
    // cmps is not a member of Env: the constructor sets it and the destructor clears it. Two live
    // Env objects would overwrite each other's, so main keeps one per loop pass.
    cmps = cmp_struct_init();
  }
  ~Env() {
    // The hierarchy may be absent when reading or flattening failed and main returned early, hence
    // the test. It is taken out of the environment before it is destroyed, so no stale entry stays
    // behind.
    if (TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) {
      FlatHierarchy_destroy((FlatHierarchy_ptr)TarvoEnv_remove_value(env, ENV_FLAT_HIERARCHY));
    }
    CompileFlatten_quit_flattener(env);
    cmp_struct_quit(cmps);
    cmps = nullptr;
  }
};

std::string model(int vars, int defines) {
  std::string m = "MODULE main\nVAR\n";
  for (int i = 0; i < vars; ++i) m += "  x" + std::to_string(i) + " : boolean;\n";
  m += "ASSIGN\n";
  for (int i = 0; i < vars; ++i) {
    // The modulo closes the assignments into a ring: with 1000 variables, x999 takes its next
    // value from x0. Following dependencies from x1 therefore passes through every variable.
    m += "  next(x" + std::to_string(i) + ") := x" + std::to_string((i + 1) % vars) + ";\n";
  }
  m += "DEFINE\n  d0 := x0;\n";
  // Each define negates the one before, so with 10000 defines d9999 is x0 under 9999 negations.
  for (int i = 1; i < defines; ++i) m += "  d" + std::to_string(i) + " := !d" + std::to_string(i - 1) + ";\n";
  m += "INVAR x1 | d" + std::to_string(defines - 1) + "\n";
  return m;
}

void row(int vars, int defines, const char* phase, double secs) {
  // For example, 0.02 s over 10000 defines prints as 2000.0 ns per define.
  printf("%d,%d,%s,%.4f,%.1f\n", vars, defines, phase, secs, secs * 1e9 / defines);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int max_k = argc > 1 ? atoi(argv[1]) : 8;
  printf("vars,defines,phase,seconds,ns_per_define\n");
  // Sizes double, so a limit of 8 runs k = 1, 2, 4, 8 and a limit of 6 stops after 4. An argument
  // that atoi reads as 0 prints the header only.
  for (int k = 1; k <= max_k; k *= 2) {
    const int vars = 1000 * k, defines = 10000 * k;
    Env e;
    char path[] = "/tmp/zelk_flatten_bench_XXXXXX";
    // mkstemp replaces the X characters in place, so path must be a writable array and holds the
    // real name afterwards. If it fails, the write on descriptor -1 fails too and the program
    // returns 1.
    const int fd = mkstemp(path);
    const std::string text = model(vars, defines);
    if (write(fd, text.data(), text.size()) != (ssize_t)text.size()) return 1;
    close(fd);

    auto t0 = BenchClock::now();
    if (Parser_ReadSMVFromFile(e.env, path) != 0) return 1;
    row(vars, defines, "read", bench_since(t0));
    t0 = BenchClock::now();
    if (CompileFlatten_flatten_smv(e.env, true) != 0) return 1;
    row(vars, defines, "flatten", bench_since(t0));
    unlink(path);

    auto st = (SymbTable_ptr)TarvoEnv_get_value(e.env, ENV_SYMB_TABLE);
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(e.env, ENV_FLAT_HIERARCHY);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(e.env, ENV_NODE_MGR);
    // This is the end of the define chain, so expanding it has to pass through every define down
    // to x0.
    node_ptr last = SymbTable_get_symbol_from_str(st, ("d" + std::to_string(defines - 1)).c_str());
    (void)nodes;
    t0 = BenchClock::now();
    node_ptr flat = Compile_FlattenSexpExpandDefine(st, last, nullptr);
    row(vars, defines, "expand", bench_since(t0));
    (void)flat;
    t0 = BenchClock::now();
    Set_t start = Set_MakeSingleton(SymbTable_get_symbol_from_str(st, "x1"));
    Set_t cone = ComputeCOI(st, fh, start);
    row(vars, defines, "cone", bench_since(t0));
    Set_ReleaseSet(cone);
    Set_ReleaseSet(start);
    t0 = BenchClock::now();
    // Writing to /dev/null leaves disk speed out of the figure. The clock is read after fclose, so
    // flushing the last buffer is included.
    FILE* out = fopen("/dev/null", "w");
    Compile_WriteFlattenModel(e.env, out, st, SymbTable_get_class_layer_names(st, nullptr), "MODULE main", fh, true);
    fclose(out);
    row(vars, defines, "write", bench_since(t0));
  }
  return 0;
}
