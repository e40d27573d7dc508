// A record of five pointers with an advisory frozen flag, usable as a map
// key through Tuple5_compare and Tuple5_hash.
#pragma once

// Describes a key made of five untyped pointers, with functions to fill, read, compare and hash
// it. The layout is visible, so code can also reach the fields directly, past the setters and the
// flag.
typedef struct Tuple5_TAG* Tuple5_ptr;

struct Tuple5_TAG {
  void* first;
  void* second;
  void* third;
  void* forth;
  void* fifth;
  // Changing a member while the tuple serves as a key would leave it filed under its old hash.
  bool frozen;
};

Tuple5_ptr Tuple5_create(void* a, void* b, void* c, void* d, void* e);
void Tuple5_init(Tuple5_ptr self, void* a, void* b, void* c, void* d, void* e);
void Tuple5_destroy(Tuple5_ptr self);
void Tuple5_freeze(Tuple5_ptr self);
bool Tuple5_is_freezed(const Tuple5_ptr self);
void* Tuple5_get_first(const Tuple5_ptr self);
void* Tuple5_get_second(const Tuple5_ptr self);
void* Tuple5_get_third(const Tuple5_ptr self);
void* Tuple5_get_forth(const Tuple5_ptr self);
void* Tuple5_get_fifth(const Tuple5_ptr self);
void Tuple5_set_first(Tuple5_ptr self, void* v);
void Tuple5_set_second(Tuple5_ptr self, void* v);
void Tuple5_set_third(Tuple5_ptr self, void* v);
void Tuple5_set_forth(Tuple5_ptr self, void* v);
void Tuple5_set_fifth(Tuple5_ptr self, void* v);
void Tuple5_set_values(Tuple5_ptr self, void* a, void* b, void* c, void* d, void* e);
int Tuple5_compare(const void* a, const void* b);
// Tuples that compare equal must hash alike, so this and Tuple5_compare have to change together.
int Tuple5_hash(const void* tuple, int modulus);
