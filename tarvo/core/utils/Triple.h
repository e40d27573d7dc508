// A record of three pointers with an advisory frozen flag, usable as a map
// key through Triple_compare and Triple_hash.
#pragma once

typedef struct Triple_TAG* Triple_ptr;

struct Triple_TAG {
  void* first;
  void* second;
  void* third;
  bool frozen;
};

Triple_ptr Triple_create(void* first, void* second, void* third);
void Triple_init(Triple_ptr self, void* first, void* second, void* third);
void Triple_destroy(Triple_ptr self);
void Triple_freeze(Triple_ptr self);
bool Triple_is_freezed(const Triple_ptr self);
void* Triple_get_first(const Triple_ptr self);
void* Triple_get_second(const Triple_ptr self);
void* Triple_get_third(const Triple_ptr self);
void Triple_set_first(Triple_ptr self, void* first);
void Triple_set_second(Triple_ptr self, void* second);
void Triple_set_third(Triple_ptr self, void* third);
void Triple_set_values(Triple_ptr self, void* first, void* second, void* third);
int Triple_compare(const void* a, const void* b);
int Triple_hash(const void* triple, int modulus);
