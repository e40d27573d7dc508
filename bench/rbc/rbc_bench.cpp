// Circuit workload of bounded model checking: a random transition relation
// over `bits` state variables and bits/4 inputs (each next-state bit a small
// random function of a few current bits and one input) is unrolled by time
// shift up to bound k, conjoined with a partial initial state and the
// violation of an invariant at some step, then inlined and converted to CNF
// (Tseitin and compact) at every bound, the way a non-incremental check does.
// Prints one CSV line per bound: bound, vertices of the problem, seconds to
// build, to inline, to convert (tseitin, compact), and the CNF sizes; then
// the totals.
//
// Usage: rbc_bench [bits] [max_bound] [seed]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "tarvo/core/rbc/InlineResult.h"
#include "tarvo/core/rbc/rbc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

double cpu() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return (double)ru.ru_utime.tv_sec + (double)ru.ru_utime.tv_usec / 1e6;
}

struct CnfSize {
  long clauses = 0;
  long literals = 0;
  int maxVar = 0;
};

CnfSize convert(Rbc_Manager_t* m, RbcNode f, int alg) {
  Slist_ptr clauses = Slist_create();
  Slist_ptr vars = Slist_create();
  int lit = 0;
  CnfSize s;
  s.maxVar = Rbc_Convert2Cnf(m, f, 1, alg, clauses, vars, &lit);
  SLIST_FOREACH(clauses, it) {
    int* c = (int*)Siter_element(it);
    for (int i = 0; c[i] != 0; ++i) s.literals += 1;
    s.clauses += 1;
    MMfree(c);
  }
  Slist_destroy(clauses);
  Slist_destroy(vars);
  return s;
}

// Vertices under f.
long vertices(Rbc_Manager_t* m, RbcNode f) {
  long n = 0;
  Rbc_DfsFunctions_t fns{[](RbcNode, void*, int) { return 0; }, [](RbcNode, void* d, int) { ++*(long*)d; },
                         [](RbcNode, void*, int) {}, [](RbcNode, void*, int) {}};
  Rbc_Dfs(f, &fns, &n, m);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const int bits = argc > 1 ? atoi(argv[1]) : 64;
  const int maxBound = argc > 2 ? atoi(argv[2]) : 50;
  std::mt19937 rng(argc > 3 ? (unsigned)atoi(argv[3]) : 7);
  if (bits < 4 || maxBound < 1) {
    fprintf(stderr, "usage: rbc_bench [bits >= 4] [max_bound >= 1] [seed]\n");
    return 1;
  }

  TarvoEnv_ptr env = TarvoEnv_create();
  Stream_init(env);
  init_string(env);
  Opt_Pkg_init(env);
  Error_init(env);
  Rbc_Manager_t* m = Rbc_ManagerAlloc(env, (bits + bits / 4) * 2);

  // Untimed model: current state i, input bits + j, next state block + i.
  // Timed variable of bit i at time t: t * block + i (the next state of time
  // t is the current state of time t + 1).
  const int inputs = bits / 4;
  const int block = bits + inputs;
  auto cur = [&](int i) { return Rbc_GetIthVar(m, i); };
  auto in = [&](int j) { return Rbc_GetIthVar(m, bits + j); };
  auto nxt = [&](int i) { return Rbc_GetIthVar(m, block + i); };
  const double t0 = cpu();
  RbcNode trans = Rbc_GetOne(m);
  for (int i = 0; i < bits; ++i) {
    RbcNode a = cur((int)(rng() % bits)), b = in((int)(rng() % inputs)), c = cur((int)(rng() % bits));
    RbcNode f;
    switch (rng() % 4) {
      case 0: f = Rbc_MakeXor(m, a, Rbc_MakeAnd(m, b, c, 0), 0); break;
      case 1: f = Rbc_MakeIte(m, a, b, Rbc_MakeNot(m, c), 0); break;
      case 2: f = Rbc_MakeOr(m, Rbc_MakeAnd(m, a, b, 0), Rbc_MakeXor(m, b, c, 0), 0); break;
      default: f = Rbc_MakeIff(m, a, Rbc_MakeOr(m, b, c, 0), 0); break;
    }
    trans = Rbc_MakeAnd(m, trans, Rbc_MakeIff(m, nxt(i), f, 0), 0);
  }
  RbcNode init = Rbc_GetOne(m);
  for (int i = 0; i < bits; i += 2) init = Rbc_MakeAnd(m, init, rng() % 2 ? cur(i) : Rbc_MakeNot(m, cur(i)), 0);
  RbcNode bad = Rbc_GetOne(m);
  for (int i = 0; i < 6; ++i) bad = Rbc_MakeAnd(m, bad, cur((int)(rng() % bits)), 0);
  const double tModel = cpu() - t0;

  printf("bound,vertices_total,build_s,inline_s,tseitin_s,tseitin_clauses,compact_s,compact_clauses,compact_literals\n");
  double tBuild = 0, tInline = 0, tTseitin = 0, tCompact = 0;
  RbcNode path = init;       // init ∧ trans(0) ∧ ... ∧ trans(k-1)
  RbcNode anyBad = Rbc_GetZero(m);
  long sizeClauses[2] = {0, 0};
  for (int k = 0; k <= maxBound; ++k) {
    double t = cpu();
    if (k > 0) path = Rbc_MakeAnd(m, path, Rbc_Shift(m, trans, (k - 1) * block), 0);
    anyBad = Rbc_MakeOr(m, anyBad, Rbc_Shift(m, bad, k * block), 0);
    RbcNode problem = Rbc_MakeAnd(m, path, anyBad, 0);
    const double b = cpu() - t;
    tBuild += b;
    t = cpu();
    InlineResult_ptr r = RbcInline_apply_inlining(m, problem);
    RbcNode inlined = InlineResult_get_inlined_f_and_c(r);
    InlineResult_destroy(r);
    const double inl = cpu() - t;
    tInline += inl;
    t = cpu();
    const CnfSize ts = convert(m, inlined, 1);
    const double tt = cpu() - t;
    tTseitin += tt;
    t = cpu();
    const CnfSize cs = convert(m, inlined, 2);
    const double tc = cpu() - t;
    tCompact += tc;
    sizeClauses[0] = ts.clauses;
    sizeClauses[1] = cs.clauses;
    printf("%d,%ld,%.4f,%.4f,%.4f,%ld,%.4f,%ld,%ld\n", k, vertices(m, problem), b, inl, tt,
           ts.clauses, tc, cs.clauses, cs.literals);
  }
  printf("# bits %d bound %d: model %.3f s, build %.3f s, inline %.3f s, tseitin %.3f s, compact %.3f s; "
         "last CNF %ld / %ld clauses\n",
         bits, maxBound, tModel, tBuild, tInline, tTseitin, tCompact, sizeClauses[0], sizeClauses[1]);

  Rbc_ManagerFree(m);
  Error_quit(env);
  Opt_Pkg_deinit(env);
  quit_string(env);
  Stream_quit(env);
  TarvoEnv_destroy(env);
  return 0;
}
