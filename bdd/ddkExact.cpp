// Exact reordering of a range by dynamic programming over subsets,
// with the manager doing the node counting. The number of
// nodes labelled by a variable depends only on the set of variables above
// it, so the cheapest order of the bottom k variables of the range, for
// every set of k variables, extends to the cheapest orders of k + 1 by
// putting one more variable on top. Orders are imposed in the manager by
// adjacent exchanges and levels are measured there; an upper bound from the
// best complete order seen prunes subsets that cannot win.
#include "bdd/ddkInt.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Nodes of a level less its isolated projection function.
inline int levelKeys(DdkManager* dd, int l) { return (int)dd->subtables[l].keys - ddkIsIsolated(dd, dd->invperm[l]); }

inline bool unusedVar(DdkManager* dd, int l) {
  return dd->subtables[l].keys == 1 && dd->vars[dd->invperm[l]]->ref == 1;
}

// Puts the range into the given order (top first).
bool impose(DdkManager* dd, const int* order, int lower, int n) {
  for (int i = 0; i < n; i++)
    if (!ddkMoveVar(dd, dd->perm[order[i]], lower + i)) return false;
  return true;
}

struct Entry {
  int cost;                 // nodes of the bottom part
  std::vector<int> order;   // the whole range, top first
};

}  // namespace

int ddkExact(DdkManager* dd, int lower, int upper) {
  while (lower < upper && unusedVar(dd, lower)) lower++;
  while (lower < upper && unusedVar(dd, upper)) upper--;
  if (lower >= upper) return 1;
  if (!ddkSymmSiftingConv(dd, lower, upper)) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  int n = upper - lower + 1;
  int used = 0;
  for (int l = lower; l <= upper; l++)
    if (l == lower || l == upper || !unusedVar(dd, l)) used++;
  if (used > 33) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  std::vector<int> best((size_t)n);
  for (int i = 0; i < n; i++) best[(size_t)i] = dd->invperm[lower + i];
  int upperBound = ddkReorderSize(dd);
  // Nodes outside the range do not depend on its order.
  int outside = upperBound;
  for (int l = lower; l <= upper; l++) outside -= levelKeys(dd, l);

  // Subsets of bottom variables, as bit strings over positions in `best`'s
  // variable list. An unused variable (its level holds only its isolated
  // projection function) costs nothing wherever it stands and changes no
  // other level, so the unused ones go on top: one joins the bottom part
  // only once every used variable is in it.
  std::vector<int> varOf = best;
  std::unordered_map<int, int> bit;  // variable index -> position in the key
  for (int i = 0; i < n; i++) bit[varOf[(size_t)i]] = i;
  std::vector<char> unused((size_t)dd->size, 0);
  for (int l = lower + 1; l < upper; l++)
    if (unusedVar(dd, l)) unused[(size_t)dd->invperm[l]] = 1;
  std::unordered_map<std::string, Entry> old, fresh;
  old[std::string((size_t)n, '0')] = Entry{0, best};
  for (int k = 1; k <= n; k++) {
    int level = n - k;  // offset of the new top variable of the bottom part
    fresh.clear();
    for (auto& [mask, e] : old) {
      if (e.cost + outside >= upperBound && k > 1) continue;
      if (!impose(dd, e.order.data(), lower, n)) {
        dd->errorCode = DDK_MEMORY_OUT;
        return 0;
      }
      if (ddkReorderSize(dd) < upperBound) {
        upperBound = ddkReorderSize(dd);
        for (int i = 0; i < n; i++) best[(size_t)i] = dd->invperm[lower + i];
      }
      // Try every variable of the top part at offset `level` (the used
      // ones while any is left there).
      std::vector<int> order = e.order;
      bool usedLeft = false;
      for (int j = 0; j <= level; j++) usedLeft = usedLeft || !unused[(size_t)order[(size_t)j]];
      for (int j = level; j >= 0; j--) {
        if (usedLeft && unused[(size_t)e.order[(size_t)j]]) continue;
        if (j < level) {
          // Bring the variable at offset j down to offset `level`.
          if (!ddkMoveVar(dd, lower + j, lower + level)) {
            dd->errorCode = DDK_MEMORY_OUT;
            return 0;
          }
          int v = order[(size_t)j];
          order.erase(order.begin() + j);
          order.insert(order.begin() + level, v);
          if (ddkReorderSize(dd) < upperBound) {
            upperBound = ddkReorderSize(dd);
            for (int i = 0; i < n; i++) best[(size_t)i] = dd->invperm[lower + i];
          }
        }
        int v = dd->invperm[lower + level];
        std::string nm = mask;
        nm[(size_t)bit[v]] = '1';
        int cost = e.cost + levelKeys(dd, lower + level);
        auto it = fresh.find(nm);
        if (it == fresh.end()) {
          fresh.emplace(nm, Entry{cost, order});
        } else if (it->second.cost > cost) {
          it->second.cost = cost;
          it->second.order = order;
        }
        // Restore the order of entry e before trying the next candidate.
        if (j < level) {
          if (!ddkMoveVar(dd, lower + level, lower + j)) {
            dd->errorCode = DDK_MEMORY_OUT;
            return 0;
          }
          order = e.order;
        }
      }
    }
    std::swap(old, fresh);
  }
  for (auto& [mask, e] : old) {
    (void)mask;
    if (e.cost + outside < upperBound) {
      if (!impose(dd, e.order.data(), lower, n)) {
        dd->errorCode = DDK_MEMORY_OUT;
        return 0;
      }
      if (ddkReorderSize(dd) < upperBound) {
        upperBound = ddkReorderSize(dd);
        for (int i = 0; i < n; i++) best[(size_t)i] = dd->invperm[lower + i];
      }
    }
  }
  if (!impose(dd, best.data(), lower, n)) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  return 1;
}
