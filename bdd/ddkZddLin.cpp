// ZDD linear sifting: ZDD sifting in which each exchange is followed by the
// transformation that replaces the upper variable x by x ⊕ y (y the lower
// one), kept when the ZDDs do not grow. On a family f(x, y, ...) the
// transformation gives f'(x', y, ...) = f(x' ⊕ y, y, ...): nodes of level x
// are re-expressed, nodes of level y referenced from elsewhere (which skip x,
// so x = 0 and x' = y there) become x' nodes over (y, t, empty). Applying it
// twice restores both levels. The manager records the transformations as a
// matrix over GF(2) (row i: the original ZDD variables whose parity
// variable i now stands for).
#include "bdd/ddkReordShared.h"

namespace {

bool ensureMatrix(DdkManager* dd) {
  if (dd->linearZ != nullptr && dd->linearZSize == dd->sizeZ) return true;
  int rows = dd->sizeZ > 0 ? dd->sizeZ : 1;
  uint64_t* m = ddkMatrixIdentity(dd, rows);
  if (m == nullptr) return false;
  if (dd->linearZ != nullptr) {
    ddkMatrixCopyRows(m, rows, dd->linearZ, dd->linearZSize);
    ddkFree(dd->linearZ);
  }
  dd->linearZ = m;
  dd->linearZSize = dd->sizeZ;
  return true;
}

}  // namespace

int zddTotalNumberLinearTr = 0;

int ddkZddLinearInPlace(DdkManager* dd, int x, int y) {
  zddTotalNumberLinearTr++;
  int xindex = dd->invpermZ[x];
  int yindex = dd->invpermZ[y];
  DdkSubtable* sx = &dd->subtableZ[x];
  DdkSubtable* sy = &dd->subtableZ[y];
  DdkNode* empty = dd->zero;
  unsigned oldkeys = sx->keys + sy->keys;
  if (!ddkPoolTake(dd, 2 * sx->keys + sy->keys)) {
    fprintf(dd->err, "Error: ddkZddSwapInPlace out of memory\n");
    return 0;
  }
  // 1. Take level x out, releasing the children's references.
  DdkNode* special = nullptr;
  DdkNode* regular = nullptr;
  for (unsigned j = 0; j < sx->slots; j++) {
    DdkNode* f = sx->nodelist[j];
    while (f != nullptr) {
      DdkNode* next = f->next;
      f->thenp->ref--;
      f->elsep->ref--;
      bool isSpecial = (int)f->thenp->index == yindex && f->thenp->elsep == empty && (int)f->elsep->index != yindex;
      if (isSpecial) {
        f->next = special;
        special = f;
      } else {
        f->next = regular;
        regular = f;
      }
      f = next;
    }
    sx->nodelist[j] = nullptr;
  }
  sx->keys = 0;
  // 2. Level y nodes still referenced elsewhere are marked by relabelling.
  for (unsigned j = 0; j < sy->slots; j++)
    for (DdkNode* f = sy->nodelist[j]; f != nullptr; f = f->next)
      if (f->ref > 0) f->index = (uint32_t)xindex;
  // 3. Special nodes become y nodes over their then child's then child.
  while (special != nullptr) {
    DdkNode* f = special;
    special = f->next;
    f->thenp = f->thenp->thenp;
    f->thenp->ref++;
    f->elsep->ref++;
    f->index = (uint32_t)yindex;
    unsigned pos = ddkHash(f->thenp, f->elsep, sy->shift);
    f->next = sy->nodelist[pos];
    sy->nodelist[pos] = f;
    sy->keys++;
  }
  // 4. Regular nodes are re-expressed over new y nodes.
  auto cof = [&](DdkNode* c, DdkNode** c1, DdkNode** c0) {
    if ((int)c->index == yindex || (int)c->index == xindex) {
      *c1 = c->thenp;
      *c0 = c->elsep;
    } else {
      *c1 = empty;
      *c0 = c;
    }
  };
  while (regular != nullptr) {
    DdkNode* f = regular;
    regular = f->next;
    DdkNode *f11, *f10, *f01, *f00;
    cof(f->thenp, &f11, &f10);
    cof(f->elsep, &f01, &f00);
    DdkNode* newT;
    if (f01 == empty) {
      newT = f10;
      newT->ref++;
    } else {
      newT = ddkZddFindOrMake(dd, sy, yindex, f01, f10);
    }
    DdkNode* newE;
    if (f11 == empty) {
      newE = f00;
      newE->ref++;
    } else {
      newE = ddkZddFindOrMake(dd, sy, yindex, f11, f00);
    }
    f->thenp = newT;
    f->elsep = newE;
    unsigned pos = ddkHash(newT, newE, sx->shift);
    f->next = sx->nodelist[pos];
    sx->nodelist[pos] = f;
    sx->keys++;
  }
  // 5. Sweep level y: dead nodes go, marked nodes move to level x.
  DdkNode* marked = nullptr;
  for (unsigned j = 0; j < sy->slots; j++) {
    DdkNode** prev = &sy->nodelist[j];
    DdkNode* f = *prev;
    while (f != nullptr) {
      DdkNode* next = f->next;
      if (f->ref == 0) {
        f->thenp->ref--;
        f->elsep->ref--;
        ddkPoolPut(dd, f);
        sy->keys--;
        *prev = next;
      } else if ((int)f->index == xindex) {
        *prev = next;
        sy->keys--;
        f->next = marked;
        marked = f;
      } else {
        prev = &f->next;
      }
      f = next;
    }
  }
  while (marked != nullptr) {
    DdkNode* f = marked;
    marked = f->next;
    DdkNode* t = f->thenp;
    DdkNode* n = ddkZddFindOrMake(dd, sy, yindex, t, empty);
    t->ref--;
    f->thenp = n;
    unsigned pos = ddkHash(f->thenp, f->elsep, sx->shift);
    f->next = sx->nodelist[pos];
    sx->nodelist[pos] = f;
    sx->keys++;
  }
  dd->keysZ = dd->keysZ + sx->keys + sy->keys - oldkeys;
  if (dd->univ != nullptr) dd->univ[y] = dd->univ[x]->thenp;
  if (dd->linearZ != nullptr && xindex < dd->linearZSize && yindex < dd->linearZSize) {
    int w = ddkMatrixWords(dd->linearZSize);
    for (int k = 0; k < w; k++) dd->linearZ[(size_t)xindex * (size_t)w + (size_t)k] ^= dd->linearZ[(size_t)yindex * (size_t)w + (size_t)k];
  }
  return (int)dd->keysZ;
}

int Ddk_zddReadLinear(DdkManager* dd, int x, int y) {
  if (x < 0 || y < 0 || x >= dd->sizeZ || y >= dd->sizeZ) return 0;
  if (dd->linearZ == nullptr || dd->linearZSize != dd->sizeZ) return x == y;
  return ddkMatrixBit(dd->linearZ, dd->linearZSize, x, y);
}

namespace {

// One step: exchange, then transformation kept when the ZDDs do not grow.
DdkMove* linearStep(DdkManager* dd, int x, int y, DdkMove* moves, int* size, bool down) {
  int s = ddkZddSwapInPlace(dd, x, y);
  if (s == 0) return nullptr;
  int t = ddkZddLinearInPlace(dd, x, y);
  if (t == 0) return nullptr;
  DdkMove* m = ddkNewMove(dd, x, y, 0, s, moves);
  if (m == nullptr) return nullptr;
  if (t <= s) {
    m->flags = 1;
    m->size = t;
  } else {
    int u = ddkZddLinearInPlace(dd, x, y);
    if (u == 0) {
      m->next = nullptr;
      ddkFreeMoves(dd, m);
      return nullptr;
    }
    if (down && u != s) fprintf(dd->err, "Change in size after identity transformation! From %d to %d\n", s, u);
  }
  *size = m->size;
  return m;
}

}  // namespace

DdkMove* ddkZddLinearUp(DdkManager* dd, int y, int lower, DdkMove* moves) {
  int size;
  return ddkSiftMoves(dd, y, lower, (int)dd->keysZ, moves,
                      [&](int x, int z, DdkMove* ms) { return linearStep(dd, x, z, ms, &size, false); });
}

DdkMove* ddkZddLinearDown(DdkManager* dd, int x, int upper, DdkMove* moves) {
  int size;
  return ddkSiftMoves(dd, x, upper, (int)dd->keysZ, moves,
                      [&](int w, int y, DdkMove* ms) { return linearStep(dd, w, y, ms, &size, true); });
}

DdkMove* ddkZddUndoMoves(DdkManager* dd, DdkMove* moves) { return ddkLinearUndoMoves(dd, DdkOrder::Zdd, moves); }

int ddkZddLinearBackward(DdkManager* dd, int size, DdkMove* moves) {
  return ddkLinearBackward(dd, DdkOrder::Zdd, size, moves);
}

namespace {

int zddLinearAux(DdkManager* dd, int x, int lower, int upper) {
  int initial = (int)dd->keysZ;
  DdkMove* first = nullptr;
  DdkMove* second;
  if (x == lower) {
    second = ddkZddLinearDown(dd, x, upper, nullptr);
  } else if (x == upper) {
    second = ddkZddLinearUp(dd, x, lower, nullptr);
  } else {
    bool downFirst = x - lower > upper - x;
    first = downFirst ? ddkZddLinearDown(dd, x, upper, nullptr) : ddkZddLinearUp(dd, x, lower, nullptr);
    if (first == DDK_MOVES_FAILED) return 0;
    second = ddkZddUndoMoves(dd, first);
    if (second != DDK_MOVES_FAILED)
      second = downFirst ? ddkZddLinearUp(dd, x, lower, second) : ddkZddLinearDown(dd, x, upper, second);
  }
  int ok = 0;
  if (second != DDK_MOVES_FAILED) {
    ok = ddkZddLinearBackward(dd, initial, second);
    ddkFreeMoves(dd, second);
  }
  ddkFreeMoves(dd, first);
  return ok;
}

}  // namespace

int ddkZddLinearSifting(DdkManager* dd, int lower, int upper) {
  if (!ensureMatrix(dd)) return 0;
  int n = dd->sizeZ;
  int* var = ddkZddSiftOrder(dd);
  if (var == nullptr) return 0;
  int ok = 1;
  int limit = dd->siftMaxVar < n ? dd->siftMaxVar : n;
  for (int i = 0; i < limit && ok && zddTotalNumberSwapping < dd->siftMaxSwap; i++) {
    int x = dd->permZ[var[i]];
    if (x < lower || x > upper) continue;
    ok = zddLinearAux(dd, x, lower, upper);
  }
  ddkFree(var);
  return ok;
}
