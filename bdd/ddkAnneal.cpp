// Simulated annealing over variable orders: after a sifting pass, random exchanges of two variables and
// jumps of one variable are made at a falling temperature; a move that does
// not improve is kept with probability exp(-growth / temperature). The best
// order seen is restored at the end.
#include "bdd/ddkReordShared.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

inline double uniform() { return (double)Ddk_Random() / 2147483561.0; }

// Keeps the position reached when the moves gave no improvement and a random
// draw accepts it; otherwise undoes steps back to the best size seen.
int siftBackwardProb(DdkManager* dd, DdkMove* moves, int size, double temp) {
  int best = size;
  for (DdkMove* m = moves; m != nullptr; m = m->next)
    if (m->size < best) best = m->size;
  if (best == size) {
    double u = uniform();
    if (u < exp(-(double)(ddkReorderSize(dd) - size) / temp)) return 1;
  }
  for (DdkMove* m = moves; m != nullptr; m = m->next) {
    if (ddkReorderSize(dd) == best) return 1;
    if (ddkSwapInPlace(dd, (int)m->x, (int)m->y) == 0) return 0;
  }
  return 1;
}

bool record(DdkManager* dd, int x, int y, int size, DdkMove** moves) {
  DdkMove* m = ddkNewMove(dd, x, y, 0, size, *moves);
  if (m == nullptr) return false;
  *moves = m;
  return true;
}

// Exchanges the variables at levels x < y, stopping early when the size
// grows beyond 1.2 times the best seen, then accepts or undoes.
int ddExchange(DdkManager* dd, int x, int y, double temp) {
  const int initial = ddkReorderSize(dd);
  DdkMove* moves = ddkExchangeMoves(dd, x, y, initial, 1.2, [&](int lo, int hi, DdkMove* ms) {
    int size = ddkSwapInPlace(dd, lo, hi);
    return size == 0 ? nullptr : ddkNewMove(dd, lo, hi, 0, size, ms);
  });
  if (moves == DDK_MOVES_FAILED) return 0;
  int ok = siftBackwardProb(dd, moves, initial, temp);
  ddkFreeMoves(dd, moves);
  return ok;
}

// Moves the variable at x all the way down to upper (when x is lower) or up
// to lower (when x is upper), then accepts or undoes.
int ddJumpingAux(DdkManager* dd, int x, int lower, int upper, double temp) {
  int initial = ddkReorderSize(dd);
  int limit = initial;
  DdkMove* moves = nullptr;
  if (x - 1 < lower) {
    if (x + 1 > upper) return 1;
    for (int y = x + 1; y <= upper; y++) {
      int size = ddkSwapInPlace(dd, x, y);
      if (size == 0 || !record(dd, x, y, size, &moves)) {
        ddkFreeMoves(dd, moves);
        return 0;
      }
      if ((double)size > dd->maxGrowth * (double)limit) break;
      if (size < limit) limit = size;
      x = y;
    }
  } else if (x + 1 > upper) {
    for (int y = x - 1; y >= lower; y--) {
      int size = ddkSwapInPlace(dd, y, x);
      if (size == 0 || !record(dd, y, x, size, &moves)) {
        ddkFreeMoves(dd, moves);
        return 0;
      }
      if ((double)size > dd->maxGrowth * (double)limit) break;
      if (size < limit) limit = size;
      x = y;
    }
  } else {
    fprintf(dd->err, "Unexpected condition in ddJumping\n");
    return 0;
  }
  if (moves == nullptr) return 0;
  int ok = siftBackwardProb(dd, moves, initial, temp);
  ddkFreeMoves(dd, moves);
  return ok;
}

}  // namespace

int ddkAnnealing(DdkManager* dd, int lower, int upper) {
  int n = upper - lower + 1;
  if (!ddkSifting(dd, lower, upper)) return 0;
  int size = ddkReorderSize(dd);
  int* best = (int*)ddkMalloc(sizeof(int) * (size_t)n);
  if (best == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  for (int i = 0; i < n; i++) best[i] = dd->invperm[lower + i];
  int bestSize = size;
  if (n < 2) {
    ddkFree(best);
    return 1;
  }
  double temp = 0.6 * size;
  int moves = (int)(15.0 * n);
  int c1 = size + 10, c2 = size + 20, c3 = size, c4 = size + 30;
  while (temp > 1.0 || !(c1 == c2 && c2 == c3 && c3 == c4)) {
    for (int k = 0; k < moves; k++) {
      int x = (int)(Ddk_Random() % n);
      int y;
      do {
        y = (int)(Ddk_Random() % n);
      } while (y == x);
      x += lower;
      y += lower;
      if (x > y) std::swap(x, y);
      double u = uniform();
      int ok;
      if (u < 0.4) ok = ddExchange(dd, x, y, temp);
      else if (u < 0.76) ok = ddJumpingAux(dd, y, x, y, temp);
      else ok = ddJumpingAux(dd, x, x, y, temp);
      if (!ok) {
        ddkFree(best);
        return 0;
      }
      int now = ddkReorderSize(dd);
      if (now < bestSize) {
        bestSize = now;
        for (int i = 0; i < n; i++) best[i] = dd->invperm[lower + i];
      }
    }
    c1 = c2;
    c2 = c3;
    c3 = c4;
    c4 = ddkReorderSize(dd);
    double next = 0.9 * temp;
    if (next >= 1.0) moves = (int)(log(next) / log(temp) * moves);
    temp = next;
  }
  for (int i = 0; i < n; i++) {
    if (!ddkMoveVar(dd, dd->perm[best[i]], lower + i)) {
      ddkFree(best);
      return 0;
    }
  }
  ddkFree(best);
  return 1;
}
