// Genetic reordering: a population of orders of the range, each built in
// the manager and improved by sifting; children bred by partially matched
// crossover of two parents picked by roulette wheel replace the worst member
// when smaller; the best member is built at the end. An order present
// several times is registered once in the table of orders, whose copy
// carries the repeat count. The state lives at module level: the routine is
// not re-entrant.
#include "bdd/ddkInt.h"

#include <cstring>

namespace {

// Table of orders: the registered population rows (keyed by the n entries
// of the row, valued by the row index), chained in `buckets` through
// `chain` (one link per row of the population table, -1 ends a chain).
struct OrderTable {
  int* buckets;
  int* chain;
  int size;
};

int numvars;             // variables of the range
int popsize;             // members
int cross;               // crossovers
int large;               // the member a child replaces
int* storedd;            // (popsize + 2) rows of numvars entries + the size
int* repeat;             // per member: copies of its order (registered copy)
OrderTable* computed;    // registered orders, or none

inline int* row(int i) { return storedd + (size_t)i * (size_t)(numvars + 1); }
inline int& rowSize(int i) { return row(i)[numvars]; }

// h = h * 997 + entry over the row, in 32-bit signed arithmetic; |h| mod
// the table size.
int array_hash(const int* key, int modulus) {
  uint32_t h = 0;
  for (int i = 0; i < numvars; i++) h = h * 997u + (uint32_t)key[i];
  const long long v = (int32_t)h;
  return (int)((v < 0 ? -v : v) % modulus);
}

// 0 when the two rows hold the same order, else 1.
int array_compare(const int* a, const int* b) { return memcmp(a, b, sizeof(int) * (size_t)numvars) == 0 ? 0 : 1; }

OrderTable* tableCreate(int rows) {
  auto* t = (OrderTable*)ddkMalloc(sizeof(OrderTable));
  if (t == nullptr) return nullptr;
  t->size = 2 * rows + 1;
  t->buckets = (int*)ddkMalloc(sizeof(int) * (size_t)t->size);
  t->chain = (int*)ddkMalloc(sizeof(int) * (size_t)rows);
  if (t->buckets == nullptr || t->chain == nullptr) {
    ddkFree(t->buckets);
    ddkFree(t->chain);
    ddkFree(t);
    return nullptr;
  }
  for (int i = 0; i < t->size; i++) t->buckets[i] = -1;
  for (int i = 0; i < rows; i++) t->chain[i] = -1;
  return t;
}

void tableFree(OrderTable* t) {
  if (t == nullptr) return;
  ddkFree(t->buckets);
  ddkFree(t->chain);
  ddkFree(t);
}

// The registered row holding the order of `key`, or -1.
int tableLookup(const OrderTable* t, const int* key) {
  for (int i = t->buckets[array_hash(key, t->size)]; i >= 0; i = t->chain[i])
    if (array_compare(row(i), key) == 0) return i;
  return -1;
}

void tableInsert(OrderTable* t, int r) {
  const int b = array_hash(row(r), t->size);
  t->chain[r] = t->buckets[b];
  t->buckets[b] = r;
}

void tableDelete(OrderTable* t, int r) {
  int* p = &t->buckets[array_hash(row(r), t->size)];
  while (*p >= 0 && *p != r) p = &t->chain[*p];
  if (*p == r) *p = t->chain[r];
  t->chain[r] = -1;
}

// Registers row r, or counts it on the registered copy of its order.
void registerRow(int r) {
  const int m = tableLookup(computed, row(r));
  if (m >= 0) {
    repeat[m]++;
  } else {
    tableInsert(computed, r);
    repeat[r] = 1;
  }
}

inline double uniform() { return (double)Ddk_Random() / 2147483561.0; }

// Installs row r's order in [lower, upper] (cut short once the size passes
// twenty times the first member's), sifts, and stores the result back. An
// order already registered takes the registered row's size instead.
int build_dd(DdkManager* dd, int r, int lower, int upper) {
  if (computed != nullptr) {
    const int m = tableLookup(computed, row(r));
    if (m >= 0) {
      rowSize(r) = rowSize(m);
      return 1;
    }
  }
  const int limit = 20 * rowSize(0);
  for (int j = 0; j < numvars; j++) {
    if (!ddkMoveVar(dd, dd->perm[row(r)[j]], lower + j)) return 0;
    if (ddkReorderSize(dd) > limit) break;
  }
  if (!ddkSifting(dd, lower, upper)) return 0;
  for (int j = 0; j < numvars; j++) row(r)[j] = dd->invperm[lower + j];
  rowSize(r) = ddkReorderSize(dd);
  return 1;
}

// A spin of the roulette wheel (fitness 1 / size, running sums in member
// order), or -1 when the wheel cannot be allocated.
int roulette(DdkManager* dd) {
  auto* wheel = (double*)ddkMalloc(sizeof(double) * (size_t)popsize);
  if (wheel == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return -1;
  }
  double total = 0;
  for (int i = 0; i < popsize; i++) {
    total += 1.0 / (double)rowSize(i);
    wheel[i] = total;
  }
  const double spin = total * uniform();
  int chosen = popsize - 1;
  for (int i = 0; i < popsize; i++)
    if (wheel[i] >= spin) {
      chosen = i;
      break;
    }
  ddkFree(wheel);
  return chosen;
}

// Partially matched crossover of parents a and b into rows popsize and
// popsize + 1. 0 when its arrays cannot be allocated.
int pmx(DdkManager* dd, int a, int b) {
  const int n = numvars;
  const int c1 = (int)(Ddk_Random() % n);
  int c2;
  do {
    c2 = (int)(Ddk_Random() % n);
  } while (c2 == c1);
  auto* inv1 = (int*)ddkMalloc(sizeof(int) * (size_t)dd->size);
  auto* inv2 = (int*)ddkMalloc(sizeof(int) * (size_t)dd->size);
  if (inv1 == nullptr || inv2 == nullptr) {
    ddkFree(inv1);
    ddkFree(inv2);
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  for (int i = 0; i < dd->size; i++) inv1[i] = inv2[i] = -1;
  int* k1 = row(popsize);
  int* k2 = row(popsize + 1);
  const int* p1 = row(a);
  const int* p2 = row(b);
  for (int i = c1; i != c2; i = (i + 1) % n) {
    k1[i] = p2[i];
    inv1[k1[i]] = i;
    k2[i] = p1[i];
    inv2[k2[i]] = i;
  }
  for (int i = c2; i != c1; i = (i + 1) % n) {
    int v = p1[i];
    while (inv1[v] != -1) v = p1[inv1[v]];
    k1[i] = v;
    inv1[v] = i;
    v = p2[i];
    while (inv2[v] != -1) v = p2[inv2[v]];
    k2[i] = v;
    inv2[v] = i;
  }
  ddkFree(inv1);
  ddkFree(inv2);
  return 1;
}

void freePopulation() {
  tableFree(computed);
  computed = nullptr;
  ddkFree(storedd);
  storedd = nullptr;
  ddkFree(repeat);
  repeat = nullptr;
}

int fail() {
  freePopulation();
  return 0;
}

}  // namespace

int ddkGa(DdkManager* dd, int lower, int upper) {
  if (!ddkSifting(dd, lower, upper)) return 0;
  numvars = upper - lower + 1;
  const int n = numvars;
  popsize = dd->populationSize;
  if (popsize == 0) {
    popsize = 3 * n;
    if (popsize > 120) popsize = 120;
  }
  if (popsize < 4) popsize = 4;
  storedd = (int*)ddkMalloc(sizeof(int) * (size_t)(popsize + 2) * (size_t)(n + 1));
  repeat = (int*)ddkMalloc(sizeof(int) * (size_t)popsize);
  computed = tableCreate(popsize + 2);
  if (storedd == nullptr || repeat == nullptr || computed == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return fail();
  }
  memset(repeat, 0, sizeof(int) * (size_t)popsize);
  for (int j = 0; j < n; j++) row(0)[j] = dd->invperm[lower + j];
  rowSize(0) = ddkReorderSize(dd);
  tableInsert(computed, 0);
  repeat[0] = 1;
  for (int j = 0; j < n; j++) row(1)[j] = dd->invperm[upper - j];
  // Random permutations: position r of the range drawn until unused.
  auto* used = (char*)ddkMalloc((size_t)n);
  if (used == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return fail();
  }
  for (int i = 2; i < popsize; i++) {
    memset(used, 0, (size_t)n);
    for (int j = 0; j < n; j++) {
      int r;
      do {
        r = (int)(Ddk_Random() % n);
      } while (used[r]);
      used[r] = 1;
      row(i)[j] = dd->invperm[lower + r];
    }
  }
  ddkFree(used);
  for (int i = 1; i < popsize; i++) {
    if (!build_dd(dd, i, lower, upper)) return fail();
    registerRow(i);
  }
  cross = dd->numberXovers;
  if (cross == 0) {
    cross = 3 * n;
    if (cross > 60) cross = 60;
  }
  // A range of one variable has no two distinct cut points: no crossover.
  for (int c = 0; c < cross && n > 1; c++) {
    const int a = roulette(dd);
    if (a < 0) return fail();
    int b;
    do {
      b = roulette(dd);
      if (b < 0) return fail();
    } while (b == a);
    if (!pmx(dd, a, b)) return fail();
    for (int child = popsize; child <= popsize + 1; child++) {
      if (!build_dd(dd, child, lower, upper)) return fail();
      // The worst replaceable member: repeat count at most 1, the last of
      // the largest size.
      large = -1;
      for (int i = 0; i < popsize; i++) {
        if (repeat[i] > 1) continue;
        if (large < 0 || rowSize(i) >= rowSize(large)) large = i;
      }
      if (large < 0 || rowSize(child) >= rowSize(large)) continue;
      const int m = tableLookup(computed, row(large));
      if (m < 0) return fail();
      if (--repeat[m] == 0) tableDelete(computed, m);
      memcpy(row(large), row(child), sizeof(int) * (size_t)(n + 1));
      registerRow(large);
    }
  }
  int best = 0;
  for (int i = 1; i < popsize; i++)
    if (rowSize(i) < rowSize(best)) best = i;
  tableFree(computed);
  computed = nullptr;
  const int result = build_dd(dd, best, lower, upper);
  freePopulation();
  return result;
}
