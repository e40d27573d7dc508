// Benchmark workloads written once against a small backend interface, so
// that this package and the baseline package run exactly the same sequence
// of operations. A backend provides: var(i), one(), zero(), And, Or, Xor,
// Nand, Ite (each returning a referenced result), ref/deref, satcount(f, n)
// and live() (current live nodes).
//
// Cases: queensN (N-queens), multN (every output of an N x N multiplier),
// random20 (random formulas over 20 variables).
#pragma once

#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "reorder_workloads.h"

namespace bddbench {

struct Stats {
  double seconds = 0;
  double answer = 0;
  unsigned long peakLive = 0;
};

template <typename B>
struct PeakTracker {
  B& b;
  unsigned long peak = 0;
  void sample() {
    unsigned long n = b.live();
    if (n > peak) peak = n;
  }
};

// N-queens: one variable per square, "every row holds a queen" and "no two
// queens attack each other", conjoined square by square.
template <typename B>
Stats queens(B& b, int N) {
  std::clock_t t0 = std::clock();
  PeakTracker<B> pk{b};
  auto X = [&](int i, int j) { return b.var(i * N + j); };
  typename B::H queen = b.one();
  b.ref(queen);
  for (int i = 0; i < N; i++) {
    typename B::H e = b.zero();
    b.ref(e);
    for (int j = 0; j < N; j++) {
      typename B::H t = b.Or(e, X(i, j));
      b.deref(e);
      e = t;
    }
    typename B::H t = b.And(queen, e);
    b.deref(queen);
    b.deref(e);
    queen = t;
    pk.sample();
  }
  for (int i = 0; i < N; i++) {
    for (int j = 0; j < N; j++) {
      typename B::H a = b.one();
      b.ref(a);
      auto excl = [&](int k, int l) {
        typename B::H nn = b.Nand(X(i, j), X(k, l));
        typename B::H t = b.And(a, nn);
        b.deref(nn);
        b.deref(a);
        a = t;
      };
      for (int l = 0; l < N; l++)
        if (l != j) excl(i, l);
      for (int k = 0; k < N; k++)
        if (k != i) excl(k, j);
      for (int k = 0; k < N; k++) {
        int ll = k - i + j;
        if (ll >= 0 && ll < N && k != i) excl(k, ll);
      }
      for (int k = 0; k < N; k++) {
        int ll = i + j - k;
        if (ll >= 0 && ll < N && k != i) excl(k, ll);
      }
      typename B::H t = b.And(queen, a);
      b.deref(queen);
      b.deref(a);
      queen = t;
      pk.sample();
    }
  }
  Stats s;
  s.answer = b.satcount(queen, N * N);
  b.deref(queen);
  s.seconds = (double)(std::clock() - t0) / CLOCKS_PER_SEC;
  s.peakLive = pk.peak;
  return s;
}

// Random formulas: a fixed pseudo-random tape of and/or/xor/ite over a pool
// of live functions; results replace pool members, so functions are built
// and dropped continuously.
template <typename B>
Stats randomFormulas(B& b, int nvars, int pool, int steps, uint64_t seed) {
  std::clock_t t0 = std::clock();
  PeakTracker<B> pk{b};
  uint64_t st = seed;
  auto rnd = [&](unsigned n) {
    st = st * 6364136223846793005ULL + 1442695040888963407ULL;
    return (unsigned)((st >> 33) % n);
  };
  std::vector<typename B::H> p(pool);
  for (int i = 0; i < pool; i++) {
    // Start from small clauses of three literals.
    typename B::H c = b.zero();
    b.ref(c);
    for (int k = 0; k < 3; k++) {
      int v = (int)rnd(nvars);
      typename B::H l = rnd(2) ? b.var(v) : b.nvar(v);
      typename B::H t = b.Or(c, l);
      b.deref(c);
      c = t;
    }
    p[i] = c;
  }
  double checksum = 0;
  for (int s = 0; s < steps; s++) {
    int a = (int)rnd(pool), c = (int)rnd(pool), d = (int)rnd(pool);
    int dst = (int)rnd(pool);
    typename B::H r;
    switch (rnd(4)) {
      case 0: r = b.And(p[a], p[c]); break;
      case 1: r = b.Or(p[a], p[c]); break;
      case 2: r = b.Xor(p[a], p[c]); break;
      default: r = b.Ite(p[a], p[c], p[d]); break;
    }
    // A result that collapsed to a constant is replaced by a fresh literal,
    // so the pool keeps non-trivial functions.
    if (r == b.one() || r == b.zero()) {
      b.deref(r);
      int v = (int)rnd(nvars);
      r = rnd(2) ? b.var(v) : b.nvar(v);
      b.ref(r);
    }
    b.deref(p[dst]);
    p[dst] = r;
    pk.sample();
    if ((s & 63) == 0) checksum += b.satcount(r, nvars);
  }
  for (int i = 0; i < pool; i++) b.deref(p[i]);
  Stats out;
  out.answer = checksum;
  out.seconds = (double)(std::clock() - t0) / CLOCKS_PER_SEC;
  out.peakLive = pk.peak;
  return out;
}

// All 2n outputs of an n x n multiplier in the order a0..a(n-1) b0..b(n-1);
// the answer sums the outputs' minterm counts.
template <typename B>
Stats multiplier(B& b, int n) {
  std::clock_t t0 = std::clock();
  PeakTracker<B> pk{b};
  std::vector<typename B::H> bits = reorderbench::multiplierBits(b, n);
  pk.sample();
  Stats s;
  for (typename B::H h : bits) {
    s.answer += b.satcount(h, 2 * n);
    b.deref(h);
  }
  s.seconds = (double)(std::clock() - t0) / CLOCKS_PER_SEC;
  s.peakLive = pk.peak;
  return s;
}

// One case by name (see the top of this file); false for an unknown name.
template <typename B>
bool runCase(const char* name, const char* c) {
  Stats s;
  int n = 0;
  if (sscanf(c, "queens%d", &n) == 1 && n > 0) {
    B fresh(n * n);
    s = queens(fresh, n);
  } else if (sscanf(c, "mult%d", &n) == 1 && n > 0) {
    B fresh(2 * n);
    s = multiplier(fresh, n);
  } else if (strcmp(c, "random20") == 0) {
    B fresh(20);
    s = randomFormulas(fresh, 20, 24, 4000, 42);
  } else {
    return false;
  }
  printf("%s,%s,%.6g,%.3f,%lu\n", name, c, s.answer, s.seconds, s.peakLive);
  fflush(stdout);
  return true;
}

template <typename B>
void runAll(const char* name, int argc, char** argv) {
  // Usage: [maxN [minN]] (queens minN..maxN, then random20) or CASE...;
  // seconds are CPU seconds of the workload alone.
  printf("package,workload,answer,seconds,peak_live_nodes\n");
  if (argc > 1 && !(argv[1][0] >= '0' && argv[1][0] <= '9')) {
    for (int i = 1; i < argc; i++)
      if (!runCase<B>(name, argv[i])) {
        fprintf(stderr, "unknown case %s\n", argv[i]);
        exit(2);
      }
    return;
  }
  int maxN = argc > 1 ? atoi(argv[1]) : 11;
  int minN = argc > 2 ? atoi(argv[2]) : 8;
  char c[32];
  for (int n = minN; n <= maxN; n++) {
    snprintf(c, sizeof c, "queens%d", n);
    runCase<B>(name, c);
  }
  runCase<B>(name, "random20");
}

}  // namespace bddbench
