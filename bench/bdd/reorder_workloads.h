// Reordering workloads shared by this package's driver and the baseline's:
// functions built under a bad initial order, then reordered. A backend
// provides var(i), one(), zero(), And, Or, Xor, Xnor (referenced results),
// deref(h), reorder(method) and size(h) (internal nodes of h).
#pragma once

#include <cstdio>
#include <ctime>
#include <vector>

namespace reorderbench {

// n-bit equality comparator with all x (0..n-1) before all y (n..2n-1).
template <typename B>
typename B::H comparator(B& b, int n) {
  typename B::H f = b.one();
  b.ref(f);
  for (int i = 0; i < n; i++) {
    typename B::H e = b.Xnor(b.var(i), b.var(n + i));
    typename B::H g = b.And(f, e);
    b.deref(f);
    b.deref(e);
    f = g;
  }
  return f;
}

// Carry-out of an n-bit adder, all a (0..n-1) before all b (n..2n-1).
template <typename B>
typename B::H carryOut(B& b, int n) {
  typename B::H c = b.zero();
  b.ref(c);
  for (int i = 0; i < n; i++) {
    typename B::H g = b.And(b.var(i), b.var(n + i));
    typename B::H p = b.Xor(b.var(i), b.var(n + i));
    typename B::H cp = b.And(c, p);
    typename B::H nc = b.Or(g, cp);
    b.deref(g);
    b.deref(p);
    b.deref(cp);
    b.deref(c);
    c = nc;
  }
  return c;
}

// All 2n bits of the product of two n-bit numbers a (0..n-1) and b
// (n..2n-1), by shift-and-add with ripple-carry adders; every bit returned
// holds one reference.
template <typename B>
std::vector<typename B::H> multiplierBits(B& b, int n) {
  using H = typename B::H;
  int w = 2 * n;
  std::vector<H> acc((size_t)w);
  for (H& h : acc) {
    h = b.zero();
    b.ref(h);
  }
  for (int j = 0; j < n; j++) {
    H carry = b.zero();
    b.ref(carry);
    for (int k = 0; k + j < w; k++) {
      H pp;
      if (k < n) {
        pp = b.And(b.var(k), b.var(n + j));
      } else {
        pp = b.zero();
        b.ref(pp);
      }
      H s1 = b.Xor(acc[(size_t)(k + j)], pp);
      H sum = b.Xor(s1, carry);
      H g = b.And(acc[(size_t)(k + j)], pp);
      H t = b.And(s1, carry);
      H nc = b.Or(g, t);
      for (H h : {pp, s1, g, t, carry, acc[(size_t)(k + j)]}) b.deref(h);
      acc[(size_t)(k + j)] = sum;
      carry = nc;
    }
    b.deref(carry);
  }
  return acc;
}

// Bit n-1 of that product.
template <typename B>
typename B::H multiplierMiddle(B& b, int n) {
  std::vector<typename B::H> acc = multiplierBits(b, n);
  for (int k = 0; k < 2 * n; k++)
    if (k != n - 1) b.deref(acc[(size_t)k]);
  return acc[(size_t)(n - 1)];
}

struct Workload {
  const char* name;
  int vars;
  int n;
  int kind;  // 0 comparator, 1 carry-out, 2 multiplier middle bit
};

inline std::vector<Workload> workloads() {
  return {{"comparator16", 32, 16, 0}, {"carry18", 36, 18, 1}, {"mult10mid", 20, 10, 2}};
}

// Builds the workload, reorders with `method`, prints one CSV line:
// package,workload,method,nodes_before,nodes_after,reorder_seconds.
template <typename B>
void run(const char* pkg, const Workload& w, int method, const char* methodName) {
  B b(w.vars);
  typename B::H f = w.kind == 0 ? comparator(b, w.n) : w.kind == 1 ? carryOut(b, w.n) : multiplierMiddle(b, w.n);
  long before = b.size(f);
  std::clock_t t0 = std::clock();
  b.reorder(method);
  double secs = (double)(std::clock() - t0) / CLOCKS_PER_SEC;
  long after = b.size(f);
  printf("%s,%s,%s,%ld,%ld,%.3f\n", pkg, w.name, methodName, before, after, secs);
  fflush(stdout);
  b.deref(f);
}

}  // namespace reorderbench
