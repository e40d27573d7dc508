// The benchmark backend of this package: the operations the shared
// workloads call, each result referenced, with the tool's own manager
// settings unless the environment overrides them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bdd/ddk.h"
#include "bdd/ddkInt.h"

struct DdkBackend {
  using H = DdkNode*;
  DdkManager* dd;
  std::vector<int> perm;
  explicit DdkBackend(int nvars) {
    static int leaves[4];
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
    if (getenv("DDK_BENCH_STATS") != nullptr && getenv("DDK_BENCH_STATS")[0] == '2') Ddk_PrintInfo(dd, stderr);
    if (getenv("DDK_BENCH_STATS") != nullptr)
      fprintf(stderr,
              "  gc=%d gcms=%lld reorderings=%u reordms=%lld slots=%u keys=%u cache=%u lookups=%.0f hits=%.0f "
              "mem=%llu peakNodes=%ld\n",
              Ddk_ReadGarbageCollections(dd), Ddk_ReadGarbageCollectionTime(dd), Ddk_ReadReorderings(dd),
              Ddk_ReadReorderingTime(dd), Ddk_ReadSlots(dd), Ddk_ReadKeys(dd), Ddk_ReadCacheSlots(dd),
              Ddk_ReadCacheLookUps(dd), Ddk_ReadCacheHits(dd), Ddk_ReadMemoryInUse(dd), Ddk_ReadPeakNodeCount(dd));
    // Per-operation and unique-table counters of a build with DDK_PROFILE.
    if (getenv("DDK_BENCH_STATS") != nullptr) ddkPrintProfile(dd, stderr);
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
  H Not(H a) { return held(Ddk_Not(a)); }
  H And(H a, H b) { return held(Ddk_bddAnd(dd, a, b)); }
  H Or(H a, H b) { return held(Ddk_bddOr(dd, a, b)); }
  H Xor(H a, H b) { return held(Ddk_bddXor(dd, a, b)); }
  H Xnor(H a, H b) { return held(Ddk_bddXnor(dd, a, b)); }
  H Nand(H a, H b) { return held(Ddk_bddNand(dd, a, b)); }
  H Ite(H a, H b, H c) { return held(Ddk_bddIte(dd, a, b, c)); }
  H relprod(H f, H g, H cube) { return held(Ddk_bddAndAbstract(dd, f, g, cube)); }
  H cube(const std::vector<int>& vars) {
    H c = one();
    Ddk_Ref(c);
    for (size_t k = vars.size(); k-- > 0;) {
      H r = held(Ddk_bddAnd(dd, c, var(vars[k])));
      Ddk_IterDerefBdd(dd, c);
      c = r;
    }
    return c;
  }
  void setRename(const std::vector<int>& from, const std::vector<int>& to) {
    perm.resize((size_t)Ddk_ReadSize(dd));
    for (size_t i = 0; i < perm.size(); i++) perm[i] = (int)i;
    for (size_t k = 0; k < from.size(); k++) perm[(size_t)from[k]] = to[k];
  }
  H rename(H f) { return held(Ddk_bddPermute(dd, f, perm.data())); }
  void autoReorder() { Ddk_AutodynEnable(dd, 4); }
  void ref(H a) { Ddk_Ref(a); }
  void deref(H a) { Ddk_IterDerefBdd(dd, a); }
  double satcount(H f, int n) { return Ddk_CountMinterm(dd, f, n); }
  double satcount(H f, const std::vector<int>& vars) { return Ddk_CountMinterm(dd, f, (int)vars.size()); }
  unsigned long live() { return Ddk_ReadKeys(dd) - Ddk_ReadDead(dd); }
  unsigned long nodes(H f) { return (unsigned long)Ddk_DagSize(f); }
  // Work counters for the per-step lines of the reachability benchmark:
  // collections, computed-table look-ups and hits, nodes made so far.
  void stepCounters(FILE* fp) {
    fprintf(fp, " gc=%d lookups=%.0f hits=%.0f made=%.0f cache=%u slots=%u", Ddk_ReadGarbageCollections(dd),
            Ddk_ReadCacheLookUps(dd), Ddk_ReadCacheHits(dd), dd->allocated, Ddk_ReadCacheSlots(dd),
            Ddk_ReadSlots(dd));
  }
};
