// Reordering steps shared by the BDD and the ZDD orders (see the header).
#include "bdd/ddkReordShared.h"

#include <cstdlib>
#include <cstring>

namespace {

// Level sizes by index, read by the sort comparison.
const int* entry = nullptr;

// Sorts descending: with sizes 3 for index 0 and 8 for index 1, comparing 0 with 1 gives 5, which
// puts index 1 first. It reads the shared entry pointer, so one sort can run at a time.
int ddUniqueCompare(const void* a, const void* b) { return entry[*(const int*)b] - entry[*(const int*)a]; }

// Group links form a ring: each level points to the one below it and the bottom one back to the
// top. Levels 3 to 5 hold 4, 5 and 3, and a lone level points to itself.
inline unsigned& link(DdkSubtable* table, int level) { return table[level].next; }

int* sortedOrder(DdkManager* dd, DdkOrder o, int* count, bool groups) {
  int n = ddkOrderVars(dd, o);
  // With no variables one element is still requested, so a null result means failure.
  int* order = (int*)ddkMalloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
  int* keys = (int*)ddkMalloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
  if (order == nullptr || keys == nullptr) {
    ddkFree(order);
    ddkFree(keys);
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  DdkSubtable* table = ddkOrderTable(dd, o);
  const int* perm = ddkOrderPerm(dd, o);
  int m = 0;
  for (int i = 0; i < n; i++) {
    int x = perm[i];
    // A link to a lower level marks a member that is not the bottom. In a group of levels 3 to 5,
    // just 5 stays; lone levels stay too.
    if (groups && (int)link(table, x) > x) continue;
    order[m++] = i;
    // Stored by variable index and not by position m, because the comparison looks sizes up by
    // index.
    keys[i] = (int)table[x].keys;
  }
  entry = keys;
  qsort(order, (size_t)m, sizeof(int), ddUniqueCompare);
  entry = nullptr;
  ddkFree(keys);
  *count = m;
  return order;
}

}  // namespace

int* ddkSiftOrder(DdkManager* dd, DdkOrder o, int* count) { return sortedOrder(dd, o, count, false); }

int* ddkSiftGroupOrder(DdkManager* dd, DdkOrder o, int* count) { return sortedOrder(dd, o, count, true); }

int ddkGroupMove(DdkManager* dd, DdkOrder o, int x, int y, DdkMove** steps) {
  DdkSubtable* table = ddkOrderTable(dd, o);
  // x is the bottom of its group, so its link leads straight to the top.
  int xtop = (int)link(table, x);
  int ybot = y;
  while ((int)link(table, ybot) > ybot) ybot = (int)link(table, ybot);
  int xs = x - xtop + 1, ys = ybot - y + 1;
  int size = ddkOrderSize(dd, o);
  // Takes the lower group's variables from the top down, each rising past the whole upper group.
  // With levels 3-4 above 5-7, level 5 moves to 3, then 6 to 4, then 7 to 5, in 2 * 3 = 6
  // exchanges. A failure returns midway with the old links in place.
  for (int k = 0; k < ys; k++) {
    for (int z = y + k; z > xtop + k; z--) {
      size = ddkOrderSwap(dd, o, z - 1, z);
      if (size == 0) return 0;
    }
  }
  // Rebuilds both rings at their new places: in that example 3-4-5 and 6-7. The loops do nothing
  // for a group of one, which ends up linked to itself.
  for (int z = xtop; z < xtop + ys - 1; z++) link(table, z) = (unsigned)(z + 1);
  link(table, xtop + ys - 1) = (unsigned)xtop;
  int ntop = xtop + ys;
  for (int z = ntop; z < ntop + xs - 1; z++) link(table, z) = (unsigned)(z + 1);
  link(table, ntop + xs - 1) = (unsigned)ntop;
  // The recorded pair is the new boundary, here 5 and 6, so passing it back to this function
  // reverses the step.
  DdkMove* m = ddkNewMove(dd, ntop - 1, ntop, 0, size, *steps);
  if (m == nullptr) return 0;
  *steps = m;
  return size;
}

// Flags 1 runs the transformation and then the exchange, flags 2 the exchange and then the
// transformation, and flags 0 the exchange alone. The first two are each other's reverse, which is
// why ddkLinearUndoMoves swaps the flags.
int ddkLinearUndoOne(DdkManager* dd, DdkOrder o, const DdkMove* m) {
  auto linear = o == DdkOrder::Zdd ? ddkZddLinearInPlace : ddkLinearInPlace;
  int x = (int)m->x, y = (int)m->y;
  if (m->flags == 1 && linear(dd, x, y) == 0) return 0;
  int size = ddkOrderSwap(dd, o, x, y);
  if (size == 0) return 0;
  if (m->flags == 2) size = linear(dd, x, y);
  return size;
}

DdkMove* ddkLinearUndoMoves(DdkManager* dd, DdkOrder o, DdkMove* moves) {
  DdkMove* inverse = nullptr;
  for (DdkMove* m = moves; m != nullptr; m = m->next) {
    unsigned flags = m->flags == 0 ? 0u : (m->flags == 1 ? 2u : 1u);
    // Allocated before the levels change; the size is filled in once the undo has given it. An
    // empty list returns null, distinct from DDK_MOVES_FAILED. The caller's own moves are not
    // freed here.
    DdkMove* inv = ddkNewMove(dd, (int)m->x, (int)m->y, flags, 0, inverse);
    if (inv == nullptr) {
      ddkFreeMoves(dd, inverse);
      return DDK_MOVES_FAILED;
    }
    inverse = inv;
    int size = ddkLinearUndoOne(dd, o, m);
    if (size == 0) {
      ddkFreeMoves(dd, inverse);
      return DDK_MOVES_FAILED;
    }
    inv->size = size;
  }
  return inverse;
}

int ddkLinearBackward(DdkManager* dd, DdkOrder o, int size, DdkMove* moves) {
  for (DdkMove* m = moves; m != nullptr; m = m->next)
    if (m->size < size) size = m->size;
  // A move's size is the one after it was made. Starting from 10 with sizes 12, 9, 11, newest
  // first, the best is 9: the 12 is undone and the walk stops. If the starting size is smaller
  // than all of them, every move is undone.
  for (DdkMove* m = moves; m != nullptr; m = m->next) {
    if (m->size == size) return 1;
    if (ddkLinearUndoOne(dd, o, m) == 0) return 0;
  }
  return 1;
}

uint64_t* ddkMatrixIdentity(DdkManager* dd, int rows) {
  if (rows < 1) rows = 1;
  int w = ddkMatrixWords(rows);
  size_t n = (size_t)rows * (size_t)w;
  uint64_t* m = (uint64_t*)ddkMalloc(sizeof(uint64_t) * n);
  if (m == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  memset(m, 0, sizeof(uint64_t) * n);
  // For 70 rows a row takes 2 words, so the bit of row 65 is bit 1 of word 65 * 2 + 1 = 131.
  for (int i = 0; i < rows; i++) m[(size_t)i * (size_t)w + (size_t)(i / 64)] |= 1ULL << (i % 64);
  return m;
}

void ddkMatrixCopyRows(uint64_t* m, int rows, const uint64_t* old, int oldRows) {
  int w = ddkMatrixWords(rows > 0 ? rows : 1);
  int oldW = ddkMatrixWords(oldRows > 0 ? oldRows : 1);
  int copied = oldW < w ? oldW : w;
  // The row widths can differ, so rows are copied one at a time. Clearing first removes what m
  // held, such as an identity diagonal, and leaves 0 in words that old lacks. Rows beyond oldRows
  // keep their contents.
  for (int i = 0; i < oldRows && i < rows; i++) {
    memset(m + (size_t)i * (size_t)w, 0, sizeof(uint64_t) * (size_t)w);
    memcpy(m + (size_t)i * (size_t)w, old + (size_t)i * (size_t)oldW, sizeof(uint64_t) * (size_t)copied);
  }
}

void ddkSymmProfile(DdkManager* dd, DdkOrder o, int lower, int upper) {
  DdkSubtable* table = ddkOrderTable(dd, o);
  const int* invperm = ddkOrderInvPerm(dd, o);
  int total = 0, groups = 0;
  for (int x = lower; x <= upper; x++) {
    // Lone levels are neither printed nor counted in the totals.
    if ((int)link(table, x) == x) continue;
    fprintf(dd->out, "Group:");
    int z = x;
    // Follows the ring once round. Afterwards x moves to the group's bottom level so that the
    // group is not printed again.
    do {
      fprintf(dd->out, "  %d", invperm[z]);
      total++;
      z = (int)link(table, z);
    } while (z != x);
    fprintf(dd->out, "\n");
    groups++;
    while ((int)link(table, x) > x) x = (int)link(table, x);
  }
  fprintf(dd->out, "Total Symmetric = %d\n", total);
  fprintf(dd->out, "Total Groups = %d\n", groups);
}
