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
#include <string>
#include <unordered_map>
#include <unordered_set>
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
// range, and topKeys the nodes of the bottom part's top level. The index
// finds the row of a subset.
struct Table {
  int width = 0;
  std::vector<int> order;
  std::vector<int> cost;
  std::vector<int> topKeys;
  std::unordered_map<std::string, int> index;

  int rows() const { return (int)cost.size(); }
  const int* row(int r) const { return order.data() + (size_t)r * (size_t)width; }
  void clear() {
    order.clear();
    cost.clear();
    topKeys.clear();
    index.clear();
  }
};

// The roots of the range: its nodes that no node of the range points to,
// projection functions aside. Levels are walked top down, marking the
// children of each node, so a node is a root when no node above it in the
// range has reached it.
}  // namespace

int ddkExactRoots(DdkManager* dd, int lower, int upper) {
  DdkNode* sentinel = &dd->sentinel;
  std::unordered_set<DdkNode*> reached;
  int roots = 0;
  for (int l = lower; l <= upper; l++) {
    const DdkSubtable& st = dd->subtables[l];
    for (unsigned s = 0; s < st.slots; s++)
      for (DdkNode* f = st.nodelist[s]; f != sentinel; f = f->next) {
        if (reached.count(f) == 0 && f != dd->vars[f->index]) roots++;
        for (DdkNode* c : {f->thenp, Ddk_Regular(f->elsep)})
          if (!ddkIsConstant(c)) reached.insert(c);
      }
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
  std::vector<int> best((size_t)size), work((size_t)size), bitOf((size_t)dd->size, -1), symm((size_t)dd->size);
  try {
    size_t rows = largestBinomial(used);
    for (Table& t : tables) {
      t.width = size;
      t.order.reserve(rows * (size_t)size);
      t.cost.reserve(rows);
      t.topKeys.reserve(rows);
      t.index.reserve(rows);
    }
  } catch (const std::exception&) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  for (int i = 0; i < size; i++) {
    int v = dd->invperm[lower + i];
    best[(size_t)i] = v;
    bitOf[(size_t)v] = i;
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
  std::string key;
  auto enter = [&](Table& t, const int* order, int level, int cost, int topKeys) {
    key.assign(((size_t)size + 7) / 8, '\0');
    for (int i = level; i < size; i++) {
      int b = bitOf[(size_t)order[i]];
      key[(size_t)b >> 3] = (char)(key[(size_t)b >> 3] | (1 << (b & 7)));
    }
    auto [it, fresh] = t.index.emplace(key, t.rows());
    if (fresh) {
      t.order.insert(t.order.end(), order, order + size);
      t.cost.push_back(cost);
      t.topKeys.push_back(topKeys);
    } else if (t.cost[(size_t)it->second] > cost) {
      std::copy(order, order + size, t.order.begin() + (ptrdiff_t)it->second * size);
      t.cost[(size_t)it->second] = cost;
      t.topKeys[(size_t)it->second] = topKeys;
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
        // such a bound prunes subsets the minimum needs (ExactCampaign with
        // its own seed: round 173, range 2..7, ends at 78 for a minimum of
        // 76; round 2385, range 0..5, at 51 for 50).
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
        // with its own seed: round 81 ends at 44 for a minimum of 42).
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
