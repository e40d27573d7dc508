// Linear sifting: sifting in which,
// after each adjacent exchange, the upper variable may be replaced by its
// combination with the lower one when that makes the diagrams smaller.
// The transformation relabels the nodes of the upper level in place:
//   f = x ? (y ? f11 : f10) : (y ? f01 : f00)
// becomes x' ? (y ? f11 : f00) : (y ? f01 : f10) with x' = ¬(x ⊕ y), so
// every handle keeps its function once variable x' is read as ¬(x ⊕ y).
// The manager records the transformation as a matrix over GF(2) (row i: the
// untransformed variables whose parity variable i now stands for) plus a
// complement bit per row. Applying it twice to the same pair restores both
// levels exactly.
#include "bdd/ddkReordShared.h"

#include <cstdlib>
#include <cstring>

namespace {

// The four cofactors of a level-x node f with respect to x and the level-y
// variable (index yindex), complement of the else edge pushed down.
inline void cofactors(DdkNode* f, int yindex, DdkNode** f11, DdkNode** f10, DdkNode** f01, DdkNode** f00) {
  DdkNode* f1 = f->thenp;
  DdkNode* f0 = Ddk_Regular(f->elsep);
  if ((int)f1->index == yindex) {
    *f11 = f1->thenp;
    *f10 = f1->elsep;
  } else {
    *f11 = *f10 = f1;
  }
  if ((int)f0->index == yindex) {
    *f01 = f0->thenp;
    *f00 = f0->elsep;
  } else {
    *f01 = *f00 = f0;
  }
  if (Ddk_IsComplement(f->elsep)) {
    *f01 = Ddk_Not(*f01);
    *f00 = Ddk_Not(*f00);
  }
}

inline int nodesLess(DdkManager* dd, int z) { return (int)dd->subtables[z].keys - ddkIsIsolated(dd, dd->invperm[z]); }

// The node (index, T, E) of level st: found (one more reference) or made
// with reference 1 from the reserved records.
DdkNode* findOrMake(DdkManager* dd, DdkSubtable* st, int index, DdkNode* T, DdkNode* E) {
  DdkNode** prev = ddkFindSorted(&st->nodelist[ddkHash(T, E, st->shift)], T, E);
  DdkNode* looking = *prev;
  if (looking->thenp == T && looking->elsep == E) {
    looking->ref++;
    return looking;
  }
  DdkNode* n = ddkPoolPop(dd);
  n->index = (uint32_t)index;
  n->ref = 1;
  n->thenp = T;
  n->elsep = E;
  T->ref++;
  Ddk_Regular(E)->ref++;
  n->next = *prev;
  *prev = n;
  st->keys++;
  return n;
}

inline void freeRecord(DdkManager* dd, DdkNode* n) { ddkPoolPut(dd, n); }

}  // namespace

int ddkLinearInPlace(DdkManager* dd, int x, int y) {
  int xindex = dd->invperm[x];
  int yindex = dd->invperm[y];
  if (!ddkTestInteract(dd, xindex, yindex)) return ddkReorderSize(dd);
  DdkSubtable* sx = &dd->subtables[x];
  DdkSubtable* sy = &dd->subtables[y];
  DdkNode* sentinel = &dd->sentinel;
  int isoBefore = ddkIsIsolated(dd, xindex) + ddkIsIsolated(dd, yindex);
  ddkGrowLevelArray(dd, sy, y, sy->keys + sx->keys);
  // Level y nodes whose count reaches 0 are noted (a later lookup may take
  // one back); only those are looked at afterwards.
  bool listed = ddkSwapBufReserve(dd, 2 * sx->keys);
  DdkNode** cand = dd->swapBuf;
  unsigned ncand = 0;
  unsigned oldykeys = sy->keys;
  // Two records per node of level x at most, made sure of first so that the
  // transformation cannot fail half-way.
  if (!ddkPoolTake(dd, 2 * sx->keys)) {
    fprintf(dd->err, "Error: ddkLinearInPlace out of memory\n");
    return 0;
  }
  DdkNode* list = nullptr;
  for (unsigned j = 0; j < sx->slots; j++) {
    DdkNode* f = sx->nodelist[j];
    while (f != sentinel) {
      DdkNode* next = f->next;
      f->next = list;
      list = f;
      f = next;
    }
    sx->nodelist[j] = sentinel;
  }
  while (list != nullptr) {
    DdkNode* f = list;
    list = f->next;
    DdkNode* f1 = f->thenp;
    DdkNode* f0 = Ddk_Regular(f->elsep);
    DdkNode *f11, *f10, *f01, *f00;
    cofactors(f, yindex, &f11, &f10, &f01, &f00);
    f1->ref--;
    if (listed && f1->ref == 0 && (int)f1->index == yindex) cand[ncand++] = f1;
    DdkNode* newT;
    if (f11 == f00) {
      newT = f11;
      newT->ref++;
    } else {
      newT = findOrMake(dd, sy, yindex, f11, f00);
    }
    f0->ref--;
    if (listed && f0->ref == 0 && (int)f0->index == yindex) cand[ncand++] = f0;
    DdkNode* newE;
    if (f01 == f10) {
      newE = f01;
      Ddk_Regular(newE)->ref++;
    } else {
      int comp = Ddk_IsComplement(f01);
      DdkNode* n = findOrMake(dd, sy, yindex, Ddk_Regular(f01), Ddk_NotCond(f10, comp));
      newE = Ddk_NotCond(n, comp);
    }
    f->thenp = newT;
    f->elsep = newE;
    DdkNode** prev = ddkFindSorted(&sx->nodelist[ddkHash(newT, newE, sx->shift)], newT, newE);
    f->next = *prev;
    *prev = f;
  }
  // Nodes of level y that lost every parent go at once.
  if (listed) sy->keys -= ddkFreeListedDead(dd, sy->nodelist, sy->shift, cand, ncand);
  for (unsigned j = 0; !listed && j < sy->slots; j++) {
    DdkNode** prev = &sy->nodelist[j];
    DdkNode* f = *prev;
    while (f != sentinel) {
      DdkNode* next = f->next;
      if (f->ref == 0) {
        f->thenp->ref--;
        Ddk_Regular(f->elsep)->ref--;
        freeRecord(dd, f);
        sy->keys--;
      } else {
        *prev = f;
        prev = &f->next;
      }
      f = next;
    }
    *prev = sentinel;
  }
  dd->keys = dd->keys + sy->keys - oldykeys;
  dd->isolated += ddkIsIsolated(dd, xindex) + ddkIsIsolated(dd, yindex) - isoBefore;
  if (dd->linear != nullptr && xindex < dd->linearSize && yindex < dd->linearSize) {
    int w = ddkMatrixWords(dd->linearSize);
    uint64_t* rx = dd->linear + (size_t)xindex * (size_t)w;
    const uint64_t* ry = dd->linear + (size_t)yindex * (size_t)w;
    for (int k = 0; k < w; k++) rx[k] ^= ry[k];
    dd->linearConst[xindex] ^= (unsigned char)(dd->linearConst[yindex] ^ 1);
  }
  return ddkReorderSize(dd);
}

void ddkUpdateInteractionMatrix(DdkManager* dd, int xindex, int yindex) {
  for (int i = 0; i < dd->interactSize; i++) {
    if (i == xindex || i == yindex) continue;
    if (ddkTestInteract(dd, i, yindex)) ddkSetInteract(dd, i < xindex ? i : xindex, i < xindex ? xindex : i);
  }
}

int ddkInitLinear(DdkManager* dd) {
  int rows = dd->size;
  int w = ddkMatrixWords(rows > 0 ? rows : 1);
  size_t n = (size_t)(rows > 0 ? rows : 1) * (size_t)w;
  uint64_t* m = ddkMatrixIdentity(dd, rows);
  unsigned char* c = m == nullptr ? nullptr : (unsigned char*)ddkMalloc((size_t)(rows > 0 ? rows : 1));
  if (m == nullptr || c == nullptr) {
    ddkFree(m);
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  memset(c, 0, (size_t)(rows > 0 ? rows : 1));
  dd->linear = m;
  dd->linearConst = c;
  dd->linearSize = rows;
  dd->memused += sizeof(uint64_t) * n + (size_t)(rows > 0 ? rows : 1);
  return 1;
}

int ddkResizeLinear(DdkManager* dd) {
  uint64_t* old = dd->linear;
  unsigned char* oldc = dd->linearConst;
  int oldRows = dd->linearSize;
  int oldW = ddkMatrixWords(oldRows > 0 ? oldRows : 1);
  dd->linear = nullptr;
  dd->linearConst = nullptr;
  size_t oldBytes = sizeof(uint64_t) * (size_t)(oldRows > 0 ? oldRows : 1) * (size_t)oldW + (size_t)(oldRows > 0 ? oldRows : 1);
  if (!ddkInitLinear(dd)) {
    ddkFree(old);
    ddkFree(oldc);
    dd->linearSize = 0;
    return 0;
  }
  ddkMatrixCopyRows(dd->linear, dd->linearSize, old, oldRows);
  for (int i = 0; i < oldRows && i < dd->linearSize; i++) dd->linearConst[i] = oldc[i];
  dd->memused -= oldBytes;
  ddkFree(old);
  ddkFree(oldc);
  return 1;
}

int Ddk_ReadLinear(DdkManager* dd, int x, int y) {
  if (x < 0 || y < 0 || x >= dd->size || y >= dd->size) return 0;
  if (dd->linear == nullptr || dd->linearSize != dd->size) return x == y;
  return ddkMatrixBit(dd->linear, dd->linearSize, x, y);
}

int Ddk_ReadLinearComplement(DdkManager* dd, int x) {
  if (dd->linear == nullptr || x < 0 || x >= dd->linearSize) return 0;
  return dd->linearConst[x];
}

// One line per row of the matrix (none before the first linear sifting).
int Ddk_PrintLinear(DdkManager* dd) {
  if (dd->linear == nullptr) return 1;
  int w = ddkMatrixWords(dd->linearSize > 0 ? dd->linearSize : 1);
  for (int i = 0; i < dd->linearSize; i++) {
    for (int k = 0; k < w; k++) {
      uint64_t word = dd->linear[(size_t)i * (size_t)w + (size_t)k];
      for (int b = 0; b < 64; b++)
        if (fprintf(dd->out, "%ld", (long)((word >> b) & 1)) < 0) return 0;
    }
    if (fprintf(dd->out, "\n") < 0) return 0;
  }
  return 1;
}

namespace {

DdkMove* ddLinearAndSiftingUp(DdkManager* dd, int y, int lower, DdkMove* moves) {
  int v = dd->invperm[y];
  int limit = ddkReorderSize(dd);
  int L = limit;
  for (int z = lower + 1; z < y; z++)
    if (ddkTestInteract(dd, v, dd->invperm[z])) L -= nodesLess(dd, z);
  L -= nodesLess(dd, y);
  int x = y - 1;
  while (x >= lower && L <= limit) {
    int w = dd->invperm[x];
    int size = ddkSwapInPlace(dd, x, y);
    if (size == 0) goto fail;
    {
      // Try the transformation; one that does not shrink the diagrams is
      // taken back at once (it is its own inverse).
      int newsize = ddkLinearInPlace(dd, x, y);
      if (newsize == 0) goto fail;
      DdkMove* m = ddkNewMove(dd, x, y, 0, size, moves);
      if (m == nullptr) goto fail;
      moves = m;
      if (newsize >= size) {
        if (ddkLinearInPlace(dd, x, y) == 0) goto fail;
      } else if (ddkTestInteract(dd, w, v)) {
        size = newsize;
        m->flags = 1;
        ddkUpdateInteractionMatrix(dd, w, v);
      }
      m->size = size;
    }
    if (ddkTestInteract(dd, w, v)) L += nodesLess(dd, y);
    if ((double)size > (double)limit * dd->maxGrowth) break;
    if (size < limit) limit = size;
    y = x;
    x = y - 1;
  }
  return moves;
fail:
  ddkFreeMoves(dd, moves);
  return DDK_MOVES_FAILED;
}

DdkMove* ddLinearAndSiftingDown(DdkManager* dd, int x, int upper, DdkMove* moves) {
  int v = dd->invperm[x];
  int size = ddkReorderSize(dd);
  int limit = size;
  int R = 0;
  for (int z = upper; z > x; z--)
    if (ddkTestInteract(dd, v, dd->invperm[z])) R += nodesLess(dd, z);
  int y = x + 1;
  while (y <= upper && size - R < limit) {
    int w = dd->invperm[y];
    if (ddkTestInteract(dd, v, w)) R -= nodesLess(dd, y);
    size = ddkSwapInPlace(dd, x, y);
    if (size == 0) goto fail;
    {
      int newsize = ddkLinearInPlace(dd, x, y);
      if (newsize == 0) goto fail;
      DdkMove* m = ddkNewMove(dd, x, y, 0, size, moves);
      if (m == nullptr) goto fail;
      moves = m;
      if (newsize >= size) {
        int back = ddkLinearInPlace(dd, x, y);
        if (back == 0) goto fail;
        if (back != size) fprintf(dd->out, "Change in size after identity transformation! From %d to %d\n", size, back);
      } else if (ddkTestInteract(dd, v, w)) {
        size = newsize;
        m->flags = 1;
        ddkUpdateInteractionMatrix(dd, v, w);
      }
      m->size = size;
    }
    if ((double)size > (double)limit * dd->maxGrowth) break;
    if (size < limit) limit = size;
    x = y;
    y = x + 1;
  }
  return moves;
fail:
  ddkFreeMoves(dd, moves);
  return DDK_MOVES_FAILED;
}

int ddLinearAndSiftingAux(DdkManager* dd, int x, int lower, int upper) {
  int initial = ddkReorderSize(dd);
  DdkMove* first = nullptr;
  DdkMove* second = nullptr;
  int ok = 1;
  if (x == lower) {
    second = ddLinearAndSiftingDown(dd, x, upper, nullptr);
  } else if (x == upper) {
    second = ddLinearAndSiftingUp(dd, x, lower, nullptr);
  } else if (x - lower > upper - x) {
    first = ddLinearAndSiftingDown(dd, x, upper, nullptr);
    if (first == DDK_MOVES_FAILED) return 0;
    second = ddkLinearUndoMoves(dd, DdkOrder::Bdd, first);
    if (second != DDK_MOVES_FAILED) second = ddLinearAndSiftingUp(dd, x, lower, second);
  } else {
    first = ddLinearAndSiftingUp(dd, x, lower, nullptr);
    if (first == DDK_MOVES_FAILED) return 0;
    second = ddkLinearUndoMoves(dd, DdkOrder::Bdd, first);
    if (second != DDK_MOVES_FAILED) second = ddLinearAndSiftingDown(dd, x, upper, second);
  }
  if (second == DDK_MOVES_FAILED) {
    ok = 0;
  } else {
    ok = ddkLinearBackward(dd, DdkOrder::Bdd, initial, second);
    ddkFreeMoves(dd, second);
  }
  ddkFreeMoves(dd, first);
  return ok;
}

}  // namespace

int ddkLinearAndSifting(DdkManager* dd, int lower, int upper) {
  if (dd->linear == nullptr) {
    if (!ddkInitLinear(dd)) return 0;
  } else if (dd->linearSize != dd->size) {
    if (!ddkResizeLinear(dd)) return 0;
  }
  int n;
  int* order = ddkSiftOrder(dd, DdkOrder::Bdd, &n);
  if (order == nullptr) return 0;
  int ok = 1;
  int limit = dd->siftMaxVar < n ? dd->siftMaxVar : n;
  for (int i = 0; i < limit && ok; i++) {
    int x = dd->perm[order[i]];
    if (x < lower || x > upper) continue;
    ok = ddLinearAndSiftingAux(dd, x, lower, upper);
  }
  ddkFree(order);
  return ok;
}
