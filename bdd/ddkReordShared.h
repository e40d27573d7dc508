// Steps shared by the reordering methods of the BDD and the ZDD variable
// orders. The two orders are kept alike (a table of levels, the level of
// each index and its inverse, the group links in the levels' `next`
// fields); the helpers below take the order to work on and differ only in
// the table and the exchange they use. Only files of bdd/ include it.
#pragma once

#include <cstdint>
#include <utility>

#include "bdd/ddkInt.h"
#include "bdd/ddkZddReord.h"

// Marks a list of moves that could not be completed (its moves are freed).
#define DDK_MOVES_FAILED ((DdkMove*)~(uintptr_t)0)

enum class DdkOrder { Bdd, Zdd };

inline DdkSubtable* ddkOrderTable(DdkManager* dd, DdkOrder o) {
  return o == DdkOrder::Zdd ? dd->subtableZ : dd->subtables;
}
inline int* ddkOrderPerm(DdkManager* dd, DdkOrder o) { return o == DdkOrder::Zdd ? dd->permZ : dd->perm; }
inline int* ddkOrderInvPerm(DdkManager* dd, DdkOrder o) { return o == DdkOrder::Zdd ? dd->invpermZ : dd->invperm; }
inline int ddkOrderVars(const DdkManager* dd, DdkOrder o) { return o == DdkOrder::Zdd ? dd->sizeZ : dd->size; }
// The size that sifting minimises: live nodes (BDD: less the isolated
// projection functions).
inline int ddkOrderSize(const DdkManager* dd, DdkOrder o) {
  return o == DdkOrder::Zdd ? (int)dd->keysZ : ddkReorderSize(dd);
}
// Exchanges the adjacent levels x and y = x + 1; the new size, 0 on failure.
inline int ddkOrderSwap(DdkManager* dd, DdkOrder o, int x, int y) {
  return o == DdkOrder::Zdd ? ddkZddSwapInPlace(dd, x, y) : ddkSwapInPlace(dd, x, y);
}

// The variable indices of the order, largest level first (the order in
// which sifting takes them); *count gets their number. ddkMalloc'd (free
// with ddkFree); NULL with DDK_MEMORY_OUT set when memory runs out.
int* ddkSiftOrder(DdkManager* dd, DdkOrder o, int* count);
// The same over the group representatives only (the indices whose level is
// the bottom of its group), largest level first.
int* ddkSiftGroupOrder(DdkManager* dd, DdkOrder o, int* count);

// Exchanges the group ending at level x with the group starting at
// y = x + 1 (every variable of the lower group moves up through the upper
// one) and relinks both; records one step with the boundary levels
// afterwards in *steps. The size afterwards, 0 on failure.
int ddkGroupMove(DdkManager* dd, DdkOrder o, int x, int y, DdkMove** steps);

// Moves the variable at level x one level at a time towards level `bound`
// (upwards when bound < x): step(lo, hi, moves) exchanges levels lo and
// hi = lo + 1 and answers the new move (its size set) on top of `moves`, or
// NULL on failure. Stops at `bound` or once the size exceeds the best size
// met (`limit` at the start) by the growth factor. The moves made, newest
// first; DDK_MOVES_FAILED, with every move freed, on failure.
template <class Step>
inline DdkMove* ddkSiftMoves(DdkManager* dd, int x, int bound, int limit, DdkMove* moves, Step step) {
  const bool up = bound < x;
  while (up ? x > bound : x < bound) {
    const int lo = up ? x - 1 : x;
    DdkMove* m = step(lo, lo + 1, moves);
    if (m == nullptr) {
      ddkFreeMoves(dd, moves);
      return DDK_MOVES_FAILED;
    }
    moves = m;
    if ((double)m->size > (double)limit * dd->maxGrowth) break;
    if (m->size < limit) limit = m->size;
    x = up ? lo : lo + 1;
  }
  return moves;
}

// Trades the variables at levels x < y by adjacent exchanges made
// alternately from both ends (one level between them: three exchanges),
// stopping once a size exceeds the smallest size met (`limit` at the start)
// by `growth`; when that stop leaves the lower walk short of x, one more
// exchange follows at its end (a full trade ends with that walk above x). step(lo, hi, moves) is as for ddkSiftMoves. The
// moves made, newest first; DDK_MOVES_FAILED, with every move freed, on
// failure.
template <class Step>
inline DdkMove* ddkExchangeMoves(DdkManager* dd, int x, int y, int limit, double growth, Step step) {
  const int x0 = x, y0 = y;
  DdkMove* moves = nullptr;
  int size = limit;
  auto go = [&](int a) {
    DdkMove* m = step(a, a + 1, moves);
    if (m == nullptr) return false;
    moves = m;
    size = m->size;
    return true;
  };
  int yn = y;
  for (;;) {
    bool ok;
    if (x + 1 == y - 1) {
      ok = go(x) && go(y - 1) && go(x);
      std::swap(x, y);
    } else if (x == y - 1) {
      ok = go(x);
      std::swap(x, y);
    } else {
      ok = go(x) && go(y - 1);
      x++;
      y--;
    }
    if (!ok) {
      ddkFreeMoves(dd, moves);
      return DDK_MOVES_FAILED;
    }
    yn = y - 1;
    if (x + 1 > y0) break;
    if ((double)size > growth * (double)limit) break;
    if (size < limit) limit = size;
  }
  if (yn >= x0 && !go(yn)) {
    ddkFreeMoves(dd, moves);
    return DDK_MOVES_FAILED;
  }
  return moves;
}

// Linear sifting moves: an exchange with the transformation before it
// (flags 1) or after it (flags 2), or a plain exchange (flags 0).
// Undoes one move: the size afterwards, 0 on failure.
int ddkLinearUndoOne(DdkManager* dd, DdkOrder o, const DdkMove* m);
// Undoes every move, newest first; the inverse moves (to redo them, in
// the order they were undone), or DDK_MOVES_FAILED.
DdkMove* ddkLinearUndoMoves(DdkManager* dd, DdkOrder o, DdkMove* moves);
// Undoes moves, newest first, back to the smallest size met (size: the
// size before the first move). 0 on failure.
int ddkLinearBackward(DdkManager* dd, DdkOrder o, int size, DdkMove* moves);

// The 64-bit words of one row of a linear-transformation matrix.
inline int ddkMatrixWords(int rows) { return (rows - 1) / 64 + 1; }
// A new identity matrix of `rows` rows (at least one). ddkMalloc'd; NULL
// with DDK_MEMORY_OUT set when memory runs out.
uint64_t* ddkMatrixIdentity(DdkManager* dd, int rows);
// Copies the rows the two matrices have in common from `old` into `m`.
void ddkMatrixCopyRows(uint64_t* m, int rows, const uint64_t* old, int oldRows);
// Entry (x, y) of a matrix of `rows` rows.
inline int ddkMatrixBit(const uint64_t* m, int rows, int x, int y) {
  return (int)((m[(size_t)x * (size_t)ddkMatrixWords(rows) + (size_t)(y / 64)] >> (y % 64)) & 1);
}

// Prints the symmetry groups of levels [lower, upper] of the order.
void ddkSymmProfile(DdkManager* dd, DdkOrder o, int lower, int upper);
