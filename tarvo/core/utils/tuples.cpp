// Pair, Triple and Tuple5: small pointer records usable as map keys.
#include <cstdint>

#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/Triple.h"
#include "tarvo/core/utils/Tuple5.h"
#include "tarvo/core/utils/utils.h"

namespace {
// Builds, reads, changes, compares and hashes records of two, three or five raw pointers. The
// create functions allocate with MMalloc and pass the block to the matching init, which fills the
// members and clears the frozen flag; destroy gives the block back. Compare and hash look at the
// member addresses alone, neither at what they point to nor at the flag, so two records with the
// same pointers compare equal and hash alike. Changing a member changes both results, so a record
// must keep its members while a table or sorted structure depends on them.
inline uint64_t w(const void* p) { return (uint64_t)(uintptr_t)p; }
// The remainder is taken in 64 bits and is below modulus, so the cast back to int cannot overflow
// or turn negative. The modulus must be positive: zero would divide by zero.
inline int reduce(uint64_t h, int modulus) { return (int)(h % (uint64_t)modulus); }
// Member-wise comparison of the first n members: 0 when all equal.
inline int cmp_members(void* const* a, void* const* b, int n) {
  // The first differing member decides and later ones are not looked at: (1, 9) sorts before (2,
  // 0). Addresses are compared as integers because ordering unrelated pointers directly is not
  // defined by the language.
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return (uintptr_t)a[i] < (uintptr_t)b[i] ? -1 : 1;
  return 0;
}
}  // namespace

Pair_ptr Pair_create(void* first, void* second) {
  Pair_ptr self = (Pair_ptr)MMalloc(sizeof(Pair_TAG));
  Pair_init(self, first, second);
  return self;
}
// Works on storage the caller already has as well as on a block from Pair_create. It sets all
// three fields, since MMalloc does not clear memory.
void Pair_init(Pair_ptr self, void* first, void* second) {
  self->first = first;
  self->second = second;
  self->frozen = false;
}
// Frees the record only; whatever first and second point to stays with its owner. The record must
// have come from Pair_create, not from Pair_init on the caller's own storage.
void Pair_destroy(Pair_ptr self) { MMfree(self); }
void Pair_freeze(Pair_ptr self) { self->frozen = true; }
bool Pair_is_freezed(const Pair_ptr self) { return self->frozen; }
void* Pair_get_first(const Pair_ptr self) { return self->first; }
void* Pair_get_second(const Pair_ptr self) { return self->second; }
void Pair_set_first(Pair_ptr self, void* first) { self->first = first; }
void Pair_set_second(Pair_ptr self, void* second) { self->second = second; }
void Pair_set_values(Pair_ptr self, void* first, void* second) {
  self->first = first;
  self->second = second;
}
int Pair_compare(const void* a, const void* b) {
  // The same record is equal to itself without reading it, which also makes two NULL arguments
  // equal; a single NULL would be dereferenced below.
  if (a == b) return 0;
  const Pair_TAG* x = (const Pair_TAG*)a;
  const Pair_TAG* y = (const Pair_TAG*)b;
  void* const xa[2] = {x->first, x->second};
  void* const ya[2] = {y->first, y->second};
  return cmp_members(xa, ya, 2);
}
// The weights make the order of members count: with addresses 8 and 16 and modulus 10 the sum is 8
// + 32 + 31 = 71, giving 1, while the swapped pair gives 16 + 16 + 31 = 63, so 3.
int Pair_hash(const void* pair, int modulus) {
  const Pair_TAG* p = (const Pair_TAG*)pair;
  return reduce(w(p->first) + 2 * w(p->second) + 31, modulus);
}

Triple_ptr Triple_create(void* first, void* second, void* third) {
  Triple_ptr self = (Triple_ptr)MMalloc(sizeof(Triple_TAG));
  Triple_init(self, first, second, third);
  return self;
}
void Triple_init(Triple_ptr self, void* first, void* second, void* third) {
  Triple_set_values(self, first, second, third);
  // Triple_set_values leaves the flag alone, so it has to be cleared here for fresh memory.
  self->frozen = false;
}
void Triple_destroy(Triple_ptr self) { MMfree(self); }
void Triple_freeze(Triple_ptr self) { self->frozen = true; }
bool Triple_is_freezed(const Triple_ptr self) { return self->frozen; }
void* Triple_get_first(const Triple_ptr self) { return self->first; }
void* Triple_get_second(const Triple_ptr self) { return self->second; }
void* Triple_get_third(const Triple_ptr self) { return self->third; }
void Triple_set_first(Triple_ptr self, void* v) { self->first = v; }
void Triple_set_second(Triple_ptr self, void* v) { self->second = v; }
void Triple_set_third(Triple_ptr self, void* v) { self->third = v; }
void Triple_set_values(Triple_ptr self, void* first, void* second, void* third) {
  self->first = first;
  self->second = second;
  self->third = third;
}
int Triple_compare(const void* a, const void* b) {
  if (a == b) return 0;
  const Triple_TAG* x = (const Triple_TAG*)a;
  const Triple_TAG* y = (const Triple_TAG*)b;
  // The array order is the sort order: first outranks second, which outranks third.
  void* const xa[3] = {x->first, x->second, x->third};
  void* const ya[3] = {y->first, y->second, y->third};
  return cmp_members(xa, ya, 3);
}
// Members 1, 2 and 3 give 1 + 4 + 12 + 31 = 48, which modulus 10 reduces to 8.
int Triple_hash(const void* triple, int modulus) {
  const Triple_TAG* t = (const Triple_TAG*)triple;
  return reduce(w(t->first) + 2 * w(t->second) + 4 * w(t->third) + 31, modulus);
}

Tuple5_ptr Tuple5_create(void* a, void* b, void* c, void* d, void* e) {
  Tuple5_ptr self = (Tuple5_ptr)MMalloc(sizeof(Tuple5_TAG));
  Tuple5_init(self, a, b, c, d, e);
  return self;
}
void Tuple5_init(Tuple5_ptr self, void* a, void* b, void* c, void* d, void* e) {
  Tuple5_set_values(self, a, b, c, d, e);
  self->frozen = false;
}
void Tuple5_destroy(Tuple5_ptr self) { MMfree(self); }
void Tuple5_freeze(Tuple5_ptr self) { self->frozen = true; }
bool Tuple5_is_freezed(const Tuple5_ptr self) { return self->frozen; }
void* Tuple5_get_first(const Tuple5_ptr self) { return self->first; }
void* Tuple5_get_second(const Tuple5_ptr self) { return self->second; }
void* Tuple5_get_third(const Tuple5_ptr self) { return self->third; }
void* Tuple5_get_forth(const Tuple5_ptr self) { return self->forth; }
void* Tuple5_get_fifth(const Tuple5_ptr self) { return self->fifth; }
void Tuple5_set_first(Tuple5_ptr self, void* v) { self->first = v; }
void Tuple5_set_second(Tuple5_ptr self, void* v) { self->second = v; }
void Tuple5_set_third(Tuple5_ptr self, void* v) { self->third = v; }
void Tuple5_set_forth(Tuple5_ptr self, void* v) { self->forth = v; }
void Tuple5_set_fifth(Tuple5_ptr self, void* v) { self->fifth = v; }
void Tuple5_set_values(Tuple5_ptr self, void* a, void* b, void* c, void* d, void* e) {
  self->first = a;
  self->second = b;
  self->third = c;
  self->forth = d;
  self->fifth = e;
}
int Tuple5_compare(const void* a, const void* b) {
  if (a == b) return 0;
  const Tuple5_TAG* x = (const Tuple5_TAG*)a;
  const Tuple5_TAG* y = (const Tuple5_TAG*)b;
  void* const xa[5] = {x->first, x->second, x->third, x->forth, x->fifth};
  void* const ya[5] = {y->first, y->second, y->third, y->forth, y->fifth};
  return cmp_members(xa, ya, 5);
}
// Each member weighs twice the one before it. The sum may wrap around in unsigned 64-bit
// arithmetic, which is well defined, so equal records still land on the same value.
int Tuple5_hash(const void* tuple, int modulus) {
  const Tuple5_TAG* t = (const Tuple5_TAG*)tuple;
  return reduce(w(t->first) + 2 * w(t->second) + 4 * w(t->third) + 8 * w(t->forth) +
                    16 * w(t->fifth) + 31,
                modulus);
}
