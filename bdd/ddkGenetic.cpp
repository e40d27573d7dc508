// Genetic reordering: a population of
// orders of the range, each built in the manager and improved by sifting;
// children bred by partially matched crossover of two parents picked by
// roulette wheel replace the worst member when smaller; the best member is
// built at the end. Duplicate orders are counted, not stored twice.
#include "bdd/ddkInt.h"

#include <cstring>
#include <vector>

namespace {

struct Population {
  int n;         // variables of the range
  int P;         // members
  std::vector<int> rows;    // (P + 2) rows of n order entries + 1 size
  std::vector<int> repeat;  // per member: copies of its order (registered copy only)
  std::vector<char> registered;
  int* row(int i) { return &rows[(size_t)i * (size_t)(n + 1)]; }
  int& size(int i) { return row(i)[n]; }
  bool same(int a, int b) { return memcmp(row(a), row(b), sizeof(int) * (size_t)n) == 0; }
  // The registered member with the order of row r, or -1.
  int find(int r) {
    for (int i = 0; i < P; i++)
      if (registered[i] && i != r && same(i, r)) return i;
    return -1;
  }
};

inline double uniform() { return (double)Ddk_Random() / 2147483561.0; }

// Installs row r's order in [lower, upper] (cut short once the size passes
// twenty times the first member's), sifts, and stores the result back.
int build_dd(DdkManager* dd, Population& pop, int r, int lower, int upper, bool useTable) {
  if (useTable) {
    int m = pop.find(r);
    if (m >= 0) {
      pop.size(r) = pop.size(m);
      return 1;
    }
  }
  int limit = 20 * pop.size(0);
  for (int j = 0; j < pop.n; j++) {
    if (!ddkMoveVar(dd, dd->perm[pop.row(r)[j]], lower + j)) return 0;
    if (ddkReorderSize(dd) > limit) break;
  }
  if (!ddkSifting(dd, lower, upper)) return 0;
  for (int j = 0; j < pop.n; j++) pop.row(r)[j] = dd->invperm[lower + j];
  pop.size(r) = ddkReorderSize(dd);
  return 1;
}

int roulette(Population& pop) {
  double total = 0;
  std::vector<double> wheel((size_t)pop.P);
  for (int i = 0; i < pop.P; i++) {
    total += 1.0 / (double)(pop.size(i) > 0 ? pop.size(i) : 1);
    wheel[(size_t)i] = total;
  }
  double spin = total * uniform();
  for (int i = 0; i < pop.P; i++)
    if (wheel[(size_t)i] >= spin) return i;
  return pop.P - 1;
}

// Partially matched crossover of parents a and b into rows P and P + 1.
void pmx(DdkManager* dd, Population& pop, int a, int b) {
  int n = pop.n;
  int c1 = (int)(Ddk_Random() % n);
  int c2;
  do {
    c2 = (int)(Ddk_Random() % n);
  } while (c2 == c1);
  std::vector<int> inv1((size_t)dd->size, -1), inv2((size_t)dd->size, -1);
  int* k1 = pop.row(pop.P);
  int* k2 = pop.row(pop.P + 1);
  int* p1 = pop.row(a);
  int* p2 = pop.row(b);
  for (int i = c1; i != c2; i = (i + 1) % n) {
    k1[i] = p2[i];
    inv1[(size_t)k1[i]] = i;
    k2[i] = p1[i];
    inv2[(size_t)k2[i]] = i;
  }
  for (int i = c2; i != c1; i = (i + 1) % n) {
    int v = p1[i];
    while (inv1[(size_t)v] != -1) v = p1[inv1[(size_t)v]];
    k1[i] = v;
    inv1[(size_t)v] = i;
    v = p2[i];
    while (inv2[(size_t)v] != -1) v = p2[inv2[(size_t)v]];
    k2[i] = v;
    inv2[(size_t)v] = i;
  }
}

void registerRow(Population& pop, int r) {
  int m = pop.find(r);
  if (m >= 0) {
    pop.repeat[(size_t)m]++;
    pop.registered[(size_t)r] = 0;
    pop.repeat[(size_t)r] = 0;
  } else {
    pop.registered[(size_t)r] = 1;
    pop.repeat[(size_t)r] = 1;
  }
}

}  // namespace

int ddkGa(DdkManager* dd, int lower, int upper) {
  if (!ddkSifting(dd, lower, upper)) return 0;
  Population pop;
  pop.n = upper - lower + 1;
  int n = pop.n;
  int P = dd->populationSize;
  if (P == 0) {
    P = 3 * n;
    if (P > 120) P = 120;
  }
  if (P < 4) P = 4;
  pop.P = P;
  pop.rows.assign((size_t)(P + 2) * (size_t)(n + 1), 0);
  pop.repeat.assign((size_t)P, 0);
  pop.registered.assign((size_t)P, 0);
  for (int j = 0; j < n; j++) pop.row(0)[j] = dd->invperm[lower + j];
  pop.size(0) = ddkReorderSize(dd);
  pop.registered[0] = 1;
  pop.repeat[0] = 1;
  for (int j = 0; j < n; j++) pop.row(1)[j] = dd->invperm[upper - j];
  std::vector<char> used((size_t)n);
  for (int i = 2; i < P; i++) {
    std::fill(used.begin(), used.end(), 0);
    for (int j = 0; j < n; j++) {
      int r;
      do {
        r = (int)(Ddk_Random() % n);
      } while (used[(size_t)r]);
      used[(size_t)r] = 1;
      pop.row(i)[j] = dd->invperm[lower + r];
    }
  }
  for (int i = 1; i < P; i++) {
    if (!build_dd(dd, pop, i, lower, upper, true)) return 0;
    registerRow(pop, i);
  }
  int cross = dd->numberXovers;
  if (cross == 0) {
    cross = 3 * n;
    if (cross > 60) cross = 60;
  }
  // A range of one variable has no two distinct cut points: no crossover.
  for (int c = 0; c < cross && n > 1; c++) {
    int a = roulette(pop);
    int b;
    do {
      b = roulette(pop);
    } while (b == a);
    pmx(dd, pop, a, b);
    for (int child = P; child <= P + 1; child++) {
      if (!build_dd(dd, pop, child, lower, upper, true)) return 0;
      // The worst replaceable member: repeat count at most 1, last of the
      // largest size.
      int worst = -1;
      for (int i = 0; i < P; i++) {
        if (pop.repeat[(size_t)i] > 1) continue;
        if (worst < 0 || pop.size(i) >= pop.size(worst)) worst = i;
      }
      if (worst < 0 || pop.size(child) >= pop.size(worst)) continue;
      if (pop.registered[(size_t)worst]) {
        pop.repeat[(size_t)worst]--;
        pop.registered[(size_t)worst] = pop.repeat[(size_t)worst] > 0;
      } else {
        // A duplicate: the registered copy loses one count.
        int m = pop.find(worst);
        if (m >= 0 && --pop.repeat[(size_t)m] == 0) pop.registered[(size_t)m] = 0;
      }
      memcpy(pop.row(worst), pop.row(child), sizeof(int) * (size_t)(n + 1));
      registerRow(pop, worst);
    }
  }
  int best = 0;
  for (int i = 1; i < P; i++)
    if (pop.size(i) < pop.size(best)) best = i;
  return build_dd(dd, pop, best, lower, upper, false);
}
