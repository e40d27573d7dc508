// The interaction matrix: one bit per unordered pair of variable indices,
// set when the two variables occur together in the support of some diagram.
// Built once per reordering by one walk from every root node; sifting uses it
// to bound how much a move can still gain and to skip exchanges of variables
// that never meet (such an exchange only swaps the two subtables).
#include "bdd/ddkInt.h"

#include <cstring>
#include <utility>

namespace {

// Bit position of the pair x < y among n variables, row by row.
inline uint64_t pairBit(int n, int x, int y) {
  return (uint64_t)x * (uint64_t)n - (uint64_t)x * (uint64_t)(x + 1) / 2 + (uint64_t)(y - x - 1);
}

// Marks: bit 0 of the then pointer is "visited in this walk", bit 0 of the
// chain link "reached from a node above". Then children are never
// complemented, so neither mark clashes with a complement bit.
inline DdkNode* thenOf(const DdkNode* n) { return (DdkNode*)((uintptr_t)n->thenp & ~(uintptr_t)1); }
inline bool visited(const DdkNode* n) { return ((uintptr_t)n->thenp & 1) != 0; }

void suppInteract(DdkNode* f, char* support) {
  if (f->index == DDK_CONST_INDEX || visited(f)) return;
  support[f->index] = 1;
  suppInteract(thenOf(f), support);
  suppInteract(Ddk_Regular(f->elsep), support);
  f->thenp = (DdkNode*)((uintptr_t)f->thenp | 1);
  f->next = (DdkNode*)((uintptr_t)f->next | 1);
}

void clearLocal(DdkNode* f) {
  if (f->index == DDK_CONST_INDEX || !visited(f)) return;
  f->thenp = thenOf(f);
  clearLocal(f->thenp);
  clearLocal(Ddk_Regular(f->elsep));
}

inline DdkNode* chainNext(const DdkNode* n) { return (DdkNode*)((uintptr_t)n->next & ~(uintptr_t)1); }

}  // namespace

void ddkSetInteract(DdkManager* dd, int x, int y) {
  uint64_t b = pairBit(dd->interactSize, x, y);
  dd->interact[b >> 6] |= 1ULL << (b & 63);
}

int ddkTestInteract(DdkManager* dd, int x, int y) {
  if (dd->interact == nullptr || x >= dd->interactSize || y >= dd->interactSize) return 1;
  if (x == y) return 1;
  if (x > y) std::swap(x, y);
  uint64_t b = pairBit(dd->interactSize, x, y);
  return (int)((dd->interact[b >> 6] >> (b & 63)) & 1);
}

void ddkFreeInteract(DdkManager* dd) {
  ddkFree(dd->interact);
  dd->interact = nullptr;
  dd->interactSize = 0;
}

int ddkInitInteract(DdkManager* dd) {
  ddkFreeInteract(dd);
  int n = dd->size;
  size_t words = (size_t)((uint64_t)n * (uint64_t)(n > 0 ? n - 1 : 0) / 128) + 1;
  dd->interact = (uint64_t*)ddkMalloc(sizeof(uint64_t) * words);
  char* support = (char*)ddkMalloc((size_t)(n > 0 ? n : 1));
  int* vars = (int*)ddkMalloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
  if (dd->interact == nullptr || support == nullptr || vars == nullptr) {
    ddkFree(support);
    ddkFree(vars);
    ddkFreeInteract(dd);
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  memset(dd->interact, 0, sizeof(uint64_t) * words);
  dd->interactSize = n;
  DdkNode* sentinel = &dd->sentinel;
  for (int level = 0; level < n; level++) {
    DdkSubtable* st = &dd->subtables[level];
    for (unsigned j = 0; j < st->slots; j++) {
      for (DdkNode* f = st->nodelist[j]; f != sentinel; f = chainNext(f)) {
        if (((uintptr_t)f->next & 1) != 0) continue;  // reached from above
        memset(support, 0, (size_t)n);
        suppInteract(f, support);
        clearLocal(f);
        int k = 0;
        for (int i = 0; i < n; i++)
          if (support[i]) vars[k++] = i;
        for (int a = 0; a < k; a++) {
          for (int b = a + 1; b < k; b++) {
            uint64_t bit = pairBit(n, vars[a], vars[b]);
            dd->interact[bit >> 6] |= 1ULL << (bit & 63);
          }
        }
      }
    }
  }
  for (int level = 0; level < n; level++) {
    DdkSubtable* st = &dd->subtables[level];
    for (unsigned j = 0; j < st->slots; j++)
      for (DdkNode* f = st->nodelist[j]; f != sentinel; f = f->next) f->next = chainNext(f);
  }
  ddkFree(support);
  ddkFree(vars);
  return 1;
}
