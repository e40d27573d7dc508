// The benchmark backend of the BuDDy package (baseline only): the same
// operations as this package's backend; the C++ handle class keeps the
// reference counts itself.
#pragma once

#include <bdd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

struct BuddyBackend {
  using H = bdd;
  bddPair* pair = nullptr;
  explicit BuddyBackend(int nvars) {
    // BUDDY_BENCH_NODES and BUDDY_BENCH_CACHE override the initial node
    // table and the entries of each of the library's operation caches.
    int nodes = getenv("BUDDY_BENCH_NODES") ? atoi(getenv("BUDDY_BENCH_NODES")) : 1000000;
    int cache = getenv("BUDDY_BENCH_CACHE") ? atoi(getenv("BUDDY_BENCH_CACHE")) : 262144;
    bdd_init(nodes, cache);
    bdd_gbc_hook(nullptr);
    bdd_setvarnum(nvars);
  }
  ~BuddyBackend() {
    if (getenv("DDK_BENCH_STATS") != nullptr) {
      bddStat st;
      bdd_stats(&st);
      bddCacheStat cs;
      bdd_cachestats(&cs);
      // The table counters stay 0 in a library built without its cache
      // statistics (the Debian package is).
      fprintf(stderr,
              "  gc=%d nodenum=%d produced=%ld cache=%d unique access=%lu chain=%lu hit=%lu miss=%lu ophit=%lu "
              "opmiss=%lu\n",
              st.gbcnum, st.nodenum, st.produced, st.cachesize, cs.uniqueAccess, cs.uniqueChain, cs.uniqueHit,
              cs.uniqueMiss, cs.opHit, cs.opMiss);
    }
    if (pair != nullptr) bdd_freepair(pair);
    bdd_done();
  }
  H var(int i) { return bdd_ithvar(i); }
  H nvar(int i) { return bdd_nithvar(i); }
  H one() { return bddtrue; }
  H zero() { return bddfalse; }
  H Not(const H& a) { return bdd_not(a); }
  H And(const H& a, const H& b) { return bdd_apply(a, b, bddop_and); }
  H Or(const H& a, const H& b) { return bdd_apply(a, b, bddop_or); }
  H Xor(const H& a, const H& b) { return bdd_apply(a, b, bddop_xor); }
  H Xnor(const H& a, const H& b) { return bdd_apply(a, b, bddop_biimp); }
  H Nand(const H& a, const H& b) { return bdd_apply(a, b, bddop_nand); }
  H Ite(const H& a, const H& b, const H& c) { return bdd_ite(a, b, c); }
  H relprod(const H& f, const H& g, const H& cube) { return bdd_relprod(f, g, cube); }
  H cube(const std::vector<int>& vars) {
    H c = bddtrue;
    for (int v : vars) c &= bdd_ithvar(v);
    return c;
  }
  void setRename(const std::vector<int>& from, const std::vector<int>& to) {
    pair = bdd_newpair();
    for (size_t k = 0; k < from.size(); k++) bdd_setpair(pair, from[k], to[k]);
  }
  H rename(const H& f) { return bdd_replace(f, pair); }
  void autoReorder() { bdd_autoreorder(BDD_REORDER_SIFT); }
  void ref(const H&) {}
  void deref(const H&) {}
  double satcount(const H& f, int) { return bdd_satcount(f); }
  double satcount(const H& f, const std::vector<int>& vars) { return bdd_satcountset(f, cube(vars)); }
  unsigned long live() { return (unsigned long)bdd_getnodenum(); }
  unsigned long nodes(const H& f) { return (unsigned long)bdd_nodecount(f); }
  // Work counters for the per-step lines of the reachability benchmark
  // (the library's table counters are not available in the Debian build):
  // collections, nodes made so far, node table size.
  void stepCounters(FILE* fp) {
    bddStat st;
    bdd_stats(&st);
    fprintf(fp, " gc=%d made=%ld nodenum=%d", st.gbcnum, st.produced, st.nodenum);
  }
};
