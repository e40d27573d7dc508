// Benchmark driver for the decision-diagram package: N-queens and a random
// formula workload, one CSV line per instance.
#include "bdd/ddk.h"
#include "workloads.h"

namespace {

int leaves[4];

struct DdkBackend {
  using H = DdkNode*;
  DdkManager* dd;
  explicit DdkBackend(int nvars) {
    // Defaults as the tool's own manager; DDK_BENCH_MEM, DDK_BENCH_CACHE and
    // DDK_BENCH_SLOTS override the memory budget (bytes), the initial cache
    // entries and the initial slots per variable.
    unsigned long long mem = getenv("DDK_BENCH_MEM") ? strtoull(getenv("DDK_BENCH_MEM"), nullptr, 10) : 0;
    unsigned cache = getenv("DDK_BENCH_CACHE") ? (unsigned)atoi(getenv("DDK_BENCH_CACHE")) : 262144;
    unsigned slots = getenv("DDK_BENCH_SLOTS") ? (unsigned)atoi(getenv("DDK_BENCH_SLOTS")) : 256;
    dd = Ddk_Init((unsigned)nvars, 0, slots, cache, mem, &leaves[0], &leaves[1], &leaves[2], &leaves[3], nullptr,
                  nullptr, nullptr, nullptr, nullptr);
    // DDK_BENCH_REORDER=<method code> turns on automatic reordering (4 sifting).
    if (getenv("DDK_BENCH_REORDER") != nullptr) Ddk_AutodynEnable(dd, atoi(getenv("DDK_BENCH_REORDER")));
  }
  ~DdkBackend() {
    if (getenv("DDK_BENCH_STATS") != nullptr)
      fprintf(stderr, "  gc=%d gcms=%lld reorderings=%u reordms=%lld slots=%u keys=%u cache=%u mem=%llu peakNodes=%ld\n",
              Ddk_ReadGarbageCollections(dd), Ddk_ReadGarbageCollectionTime(dd), Ddk_ReadReorderings(dd),
              Ddk_ReadReorderingTime(dd), Ddk_ReadSlots(dd),
              Ddk_ReadKeys(dd), Ddk_ReadCacheSlots(dd), Ddk_ReadMemoryInUse(dd), Ddk_ReadPeakNodeCount(dd));
    Ddk_Quit(dd);
  }
  H var(int i) { return Ddk_bddIthVar(dd, i); }
  H nvar(int i) { return Ddk_Not(Ddk_bddIthVar(dd, i)); }
  H one() { return Ddk_ReadTrue(dd); }
  H zero() { return Ddk_ReadLogicFalse(dd); }
  static H held(H r) {
    if (r == nullptr) {
      fprintf(stderr, "operation failed\n");
      exit(1);
    }
    Ddk_Ref(r);
    return r;
  }
  H And(H a, H b) { return held(Ddk_bddAnd(dd, a, b)); }
  H Or(H a, H b) { return held(Ddk_bddOr(dd, a, b)); }
  H Xor(H a, H b) { return held(Ddk_bddXor(dd, a, b)); }
  H Nand(H a, H b) { return held(Ddk_bddNand(dd, a, b)); }
  H Ite(H a, H b, H c) { return held(Ddk_bddIte(dd, a, b, c)); }
  void ref(H a) { Ddk_Ref(a); }
  void deref(H a) { Ddk_IterDerefBdd(dd, a); }
  double satcount(H f, int n) { return Ddk_CountMinterm(dd, f, n); }
  unsigned long live() { return Ddk_ReadKeys(dd) - Ddk_ReadDead(dd); }
};

}  // namespace

int main(int argc, char** argv) {
  bddbench::runAll<DdkBackend>("ddk", argc, argv);
  return 0;
}
