// A record of two pointers with an advisory frozen flag; its comparison and
// hash let pairs key maps (new_assoc_with_params(Pair_compare, Pair_hash)).
// Freeze a pair once it is used as a key.
#pragma once

typedef struct Pair_TAG* Pair_ptr;

struct Pair_TAG {
  void* first;
  void* second;
  bool frozen;
};

Pair_ptr Pair_create(void* first, void* second);
void Pair_init(Pair_ptr self, void* first, void* second);
void Pair_destroy(Pair_ptr self);
void Pair_freeze(Pair_ptr self);
bool Pair_is_freezed(const Pair_ptr self);
void* Pair_get_first(const Pair_ptr self);
void* Pair_get_second(const Pair_ptr self);
void Pair_set_first(Pair_ptr self, void* first);
void Pair_set_second(Pair_ptr self, void* second);
void Pair_set_values(Pair_ptr self, void* first, void* second);
// 0 when the same record or all members are equal pointers.
int Pair_compare(const void* a, const void* b);
int Pair_hash(const void* pair, int modulus);
