// Exact reordering of a range by dynamic programming over subsets,
// with the manager doing the node counting. The number of nodes labelled by
// a variable depends only on the set of variables above it, so the cheapest
// order of the bottom k variables of the range, for every set of k
// variables, extends to the cheapest orders of k + 1 by putting one more
// variable on top. Orders are imposed in the manager by adjacent exchanges
// and levels are measured there.
//
// Two prunings keep the work down: a subset whose lower bound on the total
// size cannot beat the best complete order seen is not expanded, and of the
// variables of one symmetry group (found by symmetric sifting) only the one
// of largest index still above the bottom part may join it, since orders
// that differ by a permutation inside a group have the same size.
#include "bdd/ddkInt.h"

#include <memory>
#include <new>
#include <vector>

namespace {

// Nodes of a level less its isolated projection function.
inline int levelKeys(DdkManager* dd, int l) { return (int)dd->subtables[l].keys - ddkIsIsolated(dd, dd->invperm[l]); }

// A level whose only node is its variable's projection function, held by
// the manager alone: no function depends on that variable.
inline bool unusedLevel(DdkManager* dd, int l) {
  return dd->subtables[l].keys == 1 && dd->vars[dd->invperm[l]]->ref == 1;
}

// A variable some function depends on (or whose projection function is
// held): it costs at least one node at whatever level it stands.
inline bool usedVar(DdkManager* dd, int v) {
  return dd->subtables[dd->perm[v]].keys > 1 || dd->vars[v]->ref > 1;
}

// The largest binomial coefficient C(m, m/2), the most subsets of one size.
size_t largestBinomial(int m) {
  if (m < 2) return 1;
  double b = (double)((m + 3) / 2);
  for (int i = b + 1, j = 2; i <= m; i++, j++) b = b * i / j;
  return (size_t)b;
}

// One table of subsets: each row is an order of the whole range (top
// first) whose bottom part, from a given offset down, holds the subset;
// its cost counts the nodes of the bottom part and of everything below the
// range, and topKeys the nodes of the bottom part's top level.
struct Table {
  int width = 0;
  std::vector<int> order;
  std::vector<int> cost;
  std::vector<int> topKeys;

  int rows() const { return (int)cost.size(); }
  const int* row(int r) const { return order.data() + (size_t)r * (size_t)width; }
  void clear() {
    order.clear();
    cost.clear();
    topKeys.clear();
  }
};

}  // namespace

// The roots of the range: its nodes that no node of the range points to,
// projection functions aside. Levels are walked top down; every child of a
// node gets the reached mark in the lowest bit of its chain link, so a node
// is a root when no node above it in the range has reached it. The marks
// are cleared again down to the deepest level reached.
int ddkExactRoots(DdkManager* dd, int lower, int upper) {
  DdkNode* sentinel = &dd->sentinel;
  auto marked = [](const DdkNode* f) { return ((uintptr_t)f->next & 1) != 0; };
  auto chainNext = [](const DdkNode* f) { return (DdkNode*)((uintptr_t)f->next & ~(uintptr_t)1); };
  int roots = 0;
  int deepest = lower;
  for (int l = lower; l <= upper; l++) {
    const DdkSubtable& st = dd->subtables[l];
    for (unsigned s = 0; s < st.slots; s++)
      for (DdkNode* f = st.nodelist[s]; f != sentinel; f = chainNext(f)) {
        if (!marked(f) && f != dd->vars[f->index]) roots++;
        for (DdkNode* c : {f->thenp, Ddk_Regular(f->elsep)}) {
          if (ddkIsConstant(c)) continue;
          c->next = (DdkNode*)((uintptr_t)c->next | 1);
          if (dd->perm[c->index] > deepest) deepest = dd->perm[c->index];
        }
      }
  }
  for (int l = lower; l <= deepest; l++) {
    const DdkSubtable& st = dd->subtables[l];
    for (unsigned s = 0; s < st.slots; s++)
      for (DdkNode* f = st.nodelist[s]; f != sentinel; f = f->next) f->next = chainNext(f);
  }
  return roots;
}

int ddkExact(DdkManager* dd, int lower, int upper) {
  while (lower < upper && unusedLevel(dd, lower)) lower++;
  while (lower < upper && unusedLevel(dd, upper)) upper--;
  if (lower == upper) return 1;
  if ((dd->exactPruneOff & 8) != 0) {
    for (int l = lower; l <= upper; l++) dd->subtables[l].next = (unsigned)l;
  } else if (!ddkSymmSiftingConv(dd, lower, upper)) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  const int size = upper - lower + 1;
  int used = size;
  for (int l = lower + 1; l < upper; l++)
    if (unusedLevel(dd, l)) used--;
  if (used > 33) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  const bool bounds = (dd->exactPruneOff & 1) == 0;
  const bool estimate = (dd->exactPruneOff & 2) == 0;
  const bool symmetry = (dd->exactPruneOff & 4) == 0;

  Table tables[2];
  // The mask: one byte per manager variable, set for the variables of the
  // bottom part being entered.
  std::vector<int> best, work, symm;
  std::vector<char> mask;
  try {
    best.resize((size_t)size);
    work.resize((size_t)size);
    symm.resize((size_t)dd->size);
    mask.assign((size_t)dd->size, 0);
    size_t rows = largestBinomial(used);
    for (Table& t : tables) {
      t.width = size;
      t.order.reserve(rows * (size_t)size);
      t.cost.reserve(rows);
      t.topKeys.reserve(rows);
    }
  } catch (const std::exception&) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  for (int i = 0; i < size; i++) {
    int v = dd->invperm[lower + i];
    best[(size_t)i] = v;
  }
  // Symmetry links: each variable of the range to the next one of its group.
  for (int v = 0; v < dd->size; v++) symm[(size_t)v] = v;
  for (int l = lower; l <= upper; l++) symm[(size_t)dd->invperm[l]] = dd->invperm[dd->subtables[l].next];
  const int roots = ddkExactRoots(dd, lower, upper);

  int upperBound = ddkReorderSize(dd);
  auto noteSize = [&] {
    int s = ddkReorderSize(dd);
    if (s < upperBound) {
      upperBound = s;
      for (int i = 0; i < size; i++) best[(size_t)i] = dd->invperm[lower + i];
    }
  };
  auto impose = [&](const int* order) {
    for (int i = 0; i < size; i++)
      if (!ddkMoveVar(dd, dd->perm[order[i]], lower + i)) return false;
    return true;
  };
  auto fail = [&] {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  };
  // Nodes above the range do not depend on its order.
  int above = 0;
  for (int l = 0; l < lower; l++) above += levelKeys(dd, l);
  int below = (int)dd->constants.keys;
  for (int l = upper + 1; l < dd->size; l++) below += levelKeys(dd, l);

  // Enters an order whose bottom part starts at offset `level`: a new row
  // for a new subset, or the cheaper of the two orders of a known one.
  auto enter = [&](Table& t, const int* order, int level, int cost, int topKeys) {
    for (int i = level; i < size; i++) mask[(size_t)order[i]] = 1;
    int match = -1;
    for (int r = 0; r < t.rows() && match < 0; r++) {
      const int* row = t.row(r);
      int i = level;
      while (i < size && mask[(size_t)row[i]]) i++;
      if (i == size) match = r;
    }
    for (int i = level; i < size; i++) mask[(size_t)order[i]] = 0;
    if (match < 0) {
      t.order.insert(t.order.end(), order, order + size);
      t.cost.push_back(cost);
      t.topKeys.push_back(topKeys);
    } else if (t.cost[(size_t)match] > cost) {
      std::copy(order, order + size, t.order.begin() + (ptrdiff_t)match * size);
      t.cost[(size_t)match] = cost;
      t.topKeys[(size_t)match] = topKeys;
    }
  };

  Table* old = &tables[0];
  Table* next = &tables[1];
  enter(*old, best.data(), size, below, 0);
  for (int k = 1; k <= size; k++) {
    const int level = size - k;  // offset of the new top variable of the bottom part
    next->clear();
    for (int r = 0; r < old->rows(); r++) {
      const int* order = old->row(r);
      const int cost = old->cost[(size_t)r];
      if (bounds) {
        // Each used variable above the bottom part costs a node; and every
        // node of the bottom part's top level but its projection function
        // and the roots has a parent above, where each node has two
        // children: the part above has at least that many nodes less the
        // roots among them. Both counts come from the subset itself (its
        // variables, the top-level keys stored with its row), not from the
        // levels as the manager holds them when the subset is reached: those
        // hold the order imposed last, which belongs to another subset, and
        // such a bound prunes subsets the minimum needs, even after
        // symmetric sifting has set the upper bound (ExactCampaign with
        // ZELK_CAMPAIGN_SEED=1: round 5676, range 0..4, ends at 21 for a
        // minimum of 20; without the sifting, its own seed: round 173,
        // range 2..7, at 78 for 76).
        int lb = 0;
        if (estimate) {
          for (int i = 0; i <= level; i++)
            if (usedVar(dd, order[i])) lb++;
          if (level + 1 < size) {
            int v = order[level + 1];
            int arcs = old->topKeys[(size_t)r] - (dd->vars[v]->ref > 1 ? 1 : 0) - roots;
            if (arcs > lb) lb = arcs;
          }
        }
        if (cost + above + lb >= upperBound) continue;
      }
      dd->exactExpanded++;
      if (!impose(order)) return fail();
      noteSize();
      std::copy(order, order + size, work.begin());
      for (int j = level; j >= 0; j--) {
        // An unused variable above is never brought down: it costs nothing
        // anywhere. Only levels of the range count: the level above it often
        // holds an unused variable the narrowing left out, and skipping the
        // last order for it loses subsets the minimum needs (ExactCampaign
        // with its own seed: round 1008, range 2..6, ends at 24 for a minimum
        // of 23; round 81, without symmetric sifting, at 44 for 42).
        if (j > 0 && unusedLevel(dd, lower + j - 1)) continue;
        int top = levelKeys(dd, lower + level);
        enter(*next, work.data(), level, cost + top, top);
        if (j == 0) break;
        int x = work[(size_t)j - 1];
        if (symmetry) {
          bool skip = false;
          for (int y = symm[(size_t)x], n = 0; y != x && n < size; y = symm[(size_t)y], n++)
            if (y > x && dd->perm[y] <= lower + level) {
              skip = true;
              break;
            }
          if (skip) continue;
        }
        if (!ddkMoveVar(dd, lower + j - 1, lower + level)) return fail();
        for (int i = j - 1; i < level; i++) work[(size_t)i] = work[(size_t)i + 1];
        work[(size_t)level] = x;
        noteSize();
      }
    }
    std::swap(old, next);
  }
  if (!impose(best.data())) return fail();
  return 1;
}
