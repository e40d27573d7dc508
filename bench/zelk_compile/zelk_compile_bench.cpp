// Compilation time of generated contract specifications. Two shapes, each
// with n component types, every type with one input, one output and one
// contract refined by the contracts of its sub-components:
//   chain: C0 (the system) has a SUB of C1, C1 of C2, ... (depth n)
//   tree:  Ck has SUBs of C(2k+1) and C(2k+2) while they exist (depth log n)
// One CSV line per specification:
//   shape,components,read_seconds,compile_seconds,us_per_component
// Linear growth shows as a flat us_per_component column.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlWalkers.h"
#include "tarvo/core/cinit/cinitPackages.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prob.h"
#include "tarvo/core/trace/trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/wff.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/zelkPkg.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Builds the text of type k. All types share the same ports and contract, so any of them can stand
// as a SUB of another; only type 0 is marked as the system.
std::string component(int k, int n, bool tree)
{
  std::string name = "C" + std::to_string(k);
  std::string s = "COMPONENT " + name + (k == 0 ? " system\n" : "\n");
  s += " INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n";
  s += "  CONTRACT c assume : always i; guarantee : always (i -> in the future o);\n";
  std::vector<int> subs;
  if (tree) {
    // Child indices are always greater than k, so no type can contain itself. With n = 4, type 1
    // gets only C3, since index 4 is out of range.
    if (2 * k + 1 < n) subs.push_back(2 * k + 1);
    if (2 * k + 2 < n) subs.push_back(2 * k + 2);
  } else if (k + 1 < n) {
    subs.push_back(k + 1);
  }
  // A type without children is a leaf and ends after its interface, with no REFINEMENT section.
  if (subs.empty()) return s;
  s += " REFINEMENT\n";
  // Holds the port that drives the next connection, which wires the children in series. Two
  // children give s0.i := i, s1.i := s0.o and finally o := s1.o, with the contract refined by
  // s0.c, s1.c.
  std::string prev = "i";
  std::string refined;
  for (size_t j = 0; j < subs.size(); ++j) {
    std::string inst = "s" + std::to_string(j);
    s += "  SUB " + inst + " : C" + std::to_string(subs[j]) + ";\n";
    s += "  CONNECTION " + inst + ".i := " + prev + ";\n";
    prev = inst + ".o";
    refined += (j == 0 ? "" : ", ") + inst + ".c";
  }
  s += "  CONNECTION o := " + prev + ";\n";
  s += "  CONTRACT c REFINEDBY " + refined + ";\n";
  return s;
}

std::string spec_text(int n, bool tree)
{
  std::string s;
  for (int k = 0; k < n; ++k) s += component(k, n, tree);
  return s;
}

// The member initializer creates the environment before the constructor body runs. The option
// calls follow Opt_Pkg_init, and discrete time is switched on last, once the Zelk package is
// initialized.
struct Env {
  TarvoEnv_ptr env = TarvoEnv_create();
  Env()
  {
    Stream_init(env);
    init_string(env);
    Opt_Pkg_init(env);
    unset_batch(OptsHandler_of(env));
    Error_init(env);
    node_pkg_init(env);
    set_pkg_init(env);
    WordNumber_init(env);
    Parser_Init(env);
    WffPkg_init(env);
    SymbTablePkg_init(env);
    ProbPkg_init(env);
    TracePkg_init(env);
    Hreltl_Init(env);
    ZelkPkg_Init(env);
    ZelkPkg_state_env_init(env);
    OptsHandler_set_bool_option_value(OptsHandler_of(env), ZELK_DISCRETE_TIME, true);
  }
};

}  // namespace

int main(int argc, char** argv)
{
  // Sizes above this limit are skipped, so the 3000 entry runs only when a larger limit is given.
  const int max = argc > 1 ? atoi(argv[1]) : 1000;
  Env e;
  printf("shape,components,read_seconds,compile_seconds,us_per_component\n");
  for (bool tree : {false, true}) {
    for (int n : {10, 30, 100, 300, 1000, 3000}) {
      // Sizes ascend, so the first one over the limit ends this shape; the outer loop still goes
      // on to the tree.
      if (n > max) break;
      const std::string text = spec_text(n, tree);
      auto t0 = Clock::now();
      // A nonzero result means failure. The parsed specification is picked up below through the
      // global zelk_parsed, so each read must be followed by its compile before the next read.
      if (ZelkParser_ReadJOVFromString(e.env, text.c_str(), false) != 0) {
        fprintf(stderr, "read failed for %d\n", n);
        return 1;
      }
      const double read = since(t0);
      t0 = Clock::now();
      // Creating the empty specification is part of the timed span. A null result means that
      // compilation failed.
      ZelkSpec_ptr spec = ZelkCompile_compile(ZelkSpec_create(e.env), zelk_parsed);
      const double compile = since(t0);
      if (spec == nullptr) {
        fprintf(stderr, "compilation failed for %d\n", n);
        return 1;
      }
      // The last column covers compilation only, not reading: 0.05 s for 100 components prints
      // 500.0.
      printf("%s,%d,%.4f,%.4f,%.1f\n", tree ? "tree" : "chain", n, read, compile, 1e6 * compile / n);
      fflush(stdout);
      // Freed in each round, while the one environment serves all sizes and both shapes.
      ZelkSpec_destroy(spec);
    }
  }
  return 0;
}
