// The computed table: one direct-mapped array of four-word entries shared by
// all recursive operations. A collision overwrites; the table doubles while
// its hit ratio since the last resize stays above minHit, within the slack
// left by the unique-table size and the hard limit. Collections empty the
// entries that mention dead nodes.
#include "bdd/ddkInt.h"

#include <cmath>

namespace {

inline unsigned hash3(uintptr_t f, uintptr_t g, uintptr_t h, int shift) { return ddkCacheHash3(f, g, h, shift); }
inline unsigned hash2(uintptr_t op, DdkNode* f, DdkNode* g, int shift) { return ddkCacheHash2(op, f, g, shift); }
inline unsigned hash1(uintptr_t op, DdkNode* f, int shift) {
  return ((((unsigned)op + (unsigned)(uintptr_t)f) * DDK_P1 + (unsigned)(uintptr_t)f) * DDK_P2) >> shift;
}

DdkCacheEntry* alignEntries(DdkCacheEntry* mem) {
  return (DdkCacheEntry*)(((uintptr_t)mem + 31) & ~(uintptr_t)31);
}

inline void missed(DdkManager* dd) { ddkCacheMissed(dd); }

void setFilledBase(DdkManager* dd, double filled) {
  dd->cacheFilledBase = filled;
  dd->cacheBaseInserts = dd->cacheinserts;
  dd->cacheBaseCollisions = dd->cachecollisions;
  dd->cacheBaseDeletions = dd->cachedeletions;
}

double filledEntries(const DdkManager* dd) {
  return dd->cacheFilledBase + (double)(dd->cacheinserts - dd->cacheBaseInserts) -
         (double)(dd->cachecollisions - dd->cacheBaseCollisions) - (dd->cachedeletions - dd->cacheBaseDeletions);
}

// A flush replaces a table of at least this size, instead of walking it,
// when fewer than one insertion in this many slots was made since the last.
constexpr size_t kFreshCacheBytes = (size_t)1 << 20;
constexpr double kFreshCacheRatio = 256;

inline DdkNode* hit(DdkManager* dd, DdkNode* data) { return ddkCacheHit(dd, data); }

inline DdkNode* hitZdd(DdkManager* dd, DdkNode* data) {
  dd->cacheHits++;
  if (data->ref == 0) ddkReclaimZdd(dd, data);
  return data;
}

}  // namespace

int ddkComputeFloorLog2(unsigned int value) {
  int l = 0;
  while (value > 1) {
    value >>= 1;
    l++;
  }
  return l;
}

int ddkInitCache(DdkManager* dd, unsigned int cacheSize, unsigned int maxCacheSize) {
  unsigned int want = cacheSize > dd->slots / 2 ? cacheSize : dd->slots / 2;
  int logSize = ddkComputeFloorLog2(want);
  unsigned int entries = 1u << logSize;
  // Zero-filled memory is the empty table (null result, tag 0): the pages of
  // a large table are then only touched where entries are stored.
  DdkCacheEntry* mem = (DdkCacheEntry*)ddkCallocKept(sizeof(DdkCacheEntry) * ((size_t)entries + 1));
  if (mem == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  ddkAdviseHugePages(mem, sizeof(DdkCacheEntry) * ((size_t)entries + 1));
  dd->acache = mem;
  dd->cache = alignEntries(mem);
  dd->memused += sizeof(DdkCacheEntry) * ((size_t)entries + 1);
  dd->cacheSlots = entries;
  dd->cacheShift = 32 - logSize;
  dd->maxCacheHard = maxCacheSize;
  long long lim = 4LL * dd->slots;
  if ((long long)maxCacheSize < lim) lim = maxCacheSize;
  dd->cacheSlack = (int)(lim - 2LL * entries);
  dd->minHit = 30.0 / (100.0 - 30.0);
  dd->cacheHits = 0;
  dd->totCachehits = 0;
  dd->cachecollisions = 0;
  dd->cacheinserts = 0;
  dd->cacheLastInserts = 0;
  dd->cachedeletions = 0;
  dd->cacheMisses = (double)(int)(entries * dd->minHit + 1);
  dd->totCacheMisses = -dd->cacheMisses;
  setFilledBase(dd, 0);
  return 1;
}

void ddkCacheInsert1(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* data) {
  DdkCacheEntry* en = &dd->cache[hash1(op, f, dd->cacheShift)];
  dd->cachecollisions += (uint64_t)(en->data != nullptr);
  dd->cacheinserts++;
  en->f = (uintptr_t)f;
  en->g = (uintptr_t)f;
  en->h = op;
  en->data = data;
}

DdkNode* ddkCacheLookup1(DdkManager* dd, DdkOpTag op, DdkNode* f) {
  DdkCacheEntry* en = &dd->cache[hash1(op, f, dd->cacheShift)];
  if (en->data != nullptr && en->f == (uintptr_t)f && en->g == (uintptr_t)f && en->h == op) return hit(dd, en->data);
  missed(dd);
  return nullptr;
}

DdkNode* ddkCacheLookupZdd(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g, DdkNode* h) {
  uintptr_t uf = (uintptr_t)f | (op & 0xe);
  uintptr_t ug = (uintptr_t)g | (op >> 4);
  uintptr_t uh = (uintptr_t)h;
  DdkCacheEntry* en = &dd->cache[hash3(uf, ug, uh, dd->cacheShift)];
  if (en->data != nullptr && en->f == uf && en->g == ug && en->h == uh) return hitZdd(dd, en->data);
  missed(dd);
  return nullptr;
}

DdkNode* ddkCacheLookup2Zdd(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g) {
  DdkCacheEntry* en = &dd->cache[hash2(op, f, g, dd->cacheShift)];
  if (en->data != nullptr && en->f == (uintptr_t)f && en->g == (uintptr_t)g && en->h == op) return hitZdd(dd, en->data);
  missed(dd);
  return nullptr;
}

DdkNode* ddkCacheLookup1Zdd(DdkManager* dd, DdkOpTag op, DdkNode* f) {
  DdkCacheEntry* en = &dd->cache[hash1(op, f, dd->cacheShift)];
  if (en->data != nullptr && en->f == (uintptr_t)f && en->g == (uintptr_t)f && en->h == op) return hitZdd(dd, en->data);
  missed(dd);
  return nullptr;
}

DdkNode* ddkConstantLookup(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g, DdkNode* h) {
  uintptr_t uf = (uintptr_t)f | (op & 0xe);
  uintptr_t ug = (uintptr_t)g | (op >> 4);
  uintptr_t uh = (uintptr_t)h;
  DdkCacheEntry* en = &dd->cache[hash3(uf, ug, uh, dd->cacheShift)];
  if (en->data != nullptr && en->f == uf && en->g == ug && en->h == uh) {
    dd->cacheHits++;
    return en->data;
  }
  missed(dd);
  return nullptr;
}

void ddkCacheResize(DdkManager* dd) {
  unsigned int oldSlots = dd->cacheSlots;
  DdkCacheEntry* oldCache = dd->cache;
  DdkCacheEntry* oldAlloc = dd->acache;
  unsigned int slots = 2 * oldSlots;
  DdkCacheEntry* mem = (DdkCacheEntry*)ddkSoftCalloc(sizeof(DdkCacheEntry) * ((size_t)slots + 1));
  if (mem == nullptr) {
    dd->maxCacheHard = oldSlots - 1;
    dd->cacheSlack = -(int)oldSlots - 1;
    return;
  }
  ddkAdviseHugePages(mem, sizeof(DdkCacheEntry) * ((size_t)slots + 1));
  DdkCacheEntry* cache = alignEntries(mem);
  dd->cacheSlack -= (int)slots;
  int shift = --dd->cacheShift;
  dd->memused += sizeof(DdkCacheEntry) * (size_t)oldSlots;
  double moved = 0;
  double filled = 0;
  for (unsigned i = 0; i < oldSlots; i++) {
    DdkCacheEntry* old = &oldCache[i];
    if (old->data == nullptr) continue;
    // The stored words reproduce the original hash: a three-operand entry has
    // tag bits in its first word, the others keep the tag in the third word.
    unsigned pos;
    if (old->f & 0xe) {
      pos = hash3(old->f, old->g, old->h, shift);
    } else {
      pos = hash2(old->h, (DdkNode*)old->f, (DdkNode*)old->g, shift);
    }
    filled += cache[pos].data == nullptr;
    cache[pos] = *old;
    moved++;
  }
  ddkCallocFree(oldAlloc, sizeof(DdkCacheEntry) * ((size_t)oldSlots + 1));
  dd->acache = mem;
  dd->cache = cache;
  dd->cacheSlots = slots;
  dd->totCachehits += dd->cacheHits;
  dd->cacheHits = 0;
  double oldMisses = dd->cacheMisses;
  dd->cacheMisses = (double)(int)(slots * dd->minHit + 1);
  dd->totCacheMisses += oldMisses - dd->cacheMisses;
  dd->cacheLastInserts = dd->cacheinserts - moved;
  setFilledBase(dd, filled);
}

void ddkCacheFlush(DdkManager* dd) {
  // Entries are only stored by insertions, and a resize counts the entries it
  // moves as insertions not yet flushed: with no insertion since the last
  // flush the table is empty, and a walk over it would only bring its pages in.
  const double inserted = (double)(dd->cacheinserts - dd->cacheLastInserts);
  if (inserted == 0) return;
  // A large table that few insertions reached since the last flush (a fresh
  // manager placing the variables of its first layers) is zeroed as a whole
  // where it is: the walk would test every entry for a few hundred written
  // ones, and new zero pages would each cost a fault when next written. The
  // entries dropped so are counted from the totals (see cacheFilledBase).
  const size_t bytes = sizeof(DdkCacheEntry) * ((size_t)dd->cacheSlots + 1);
  if (bytes >= kFreshCacheBytes && inserted * kFreshCacheRatio < dd->cacheSlots) {
    ddkCallocClear(dd->acache, bytes);
    dd->cachedeletions += filledEntries(dd);
    dd->cacheLastInserts = dd->cacheinserts;
    setFilledBase(dd, 0);
    return;
  }
  // Only entries that hold something are written: the pages no insertion
  // reached are still the shared zero page, which a write would make
  // private page by page.
  for (unsigned i = 0; i < dd->cacheSlots; i++) {
    DdkCacheEntry* en = &dd->cache[i];
    if (en->data != nullptr) {
      dd->cachedeletions++;
      en->h = 0;
      en->data = nullptr;
    } else if (en->h != 0) {
      en->h = 0;
    }
  }
  dd->cacheLastInserts = dd->cacheinserts;
  setFilledBase(dd, 0);
}

// Empties every entry that mentions a dead node (called by collections).
void ddkCacheClearDead(DdkManager* dd) {
  DdkCacheEntry* cache = dd->cache;
  // Entries are read in order but the nodes they name are scattered: fetch
  // the operand and result nodes of an entry a few places ahead, so that
  // their misses overlap instead of coming one after the other; 32 entries
  // ahead covers the memory latency (8 left the loop waiting).
  const unsigned ahead = 32;
  for (unsigned i = 0; i < dd->cacheSlots; i++) {
    if (i + ahead < dd->cacheSlots) {
      const DdkCacheEntry* a = &cache[i + ahead];
      if (a->data != nullptr) {
        __builtin_prefetch((const void*)(a->f & ~(uintptr_t)15));
        __builtin_prefetch((const void*)(a->g & ~(uintptr_t)15));
        if (a->data != DDK_NON_CONSTANT) __builtin_prefetch(Ddk_Regular(a->data));
      }
    }
    DdkCacheEntry* c = &cache[i];
    if (c->data == nullptr) continue;
    bool deadEntry = false;
    if (((DdkNode*)(c->f & ~(uintptr_t)15))->ref == 0) deadEntry = true;
    else if (((DdkNode*)(c->g & ~(uintptr_t)15))->ref == 0) deadEntry = true;
    else if ((c->f & 2) && Ddk_Regular((DdkNode*)c->h)->ref == 0) deadEntry = true;
    else if (c->data != DDK_NON_CONSTANT && Ddk_Regular(c->data)->ref == 0) deadEntry = true;
    if (deadEntry) {
      c->data = nullptr;
      dd->cachedeletions++;
    }
  }
}

int ddkCacheProfile(DdkManager* dd, FILE* fp) {
  double empty = 0;
  for (unsigned i = 0; i < dd->cacheSlots; i++) empty += dd->cache[i].h == 0;
  double used = 100.0 - 100.0 * empty / dd->cacheSlots;
  double expected = 100.0 * (1.0 - exp(-(double)(dd->cacheinserts - dd->cacheLastInserts) / (double)dd->cacheSlots));
  return fprintf(fp, "Cache used slots = %.2f%% (expected %.2f%%)\n", used, expected) >= 0;
}
