// Helpers shared by the modules of the symbol table.
#include "tarvo/core/compile/symb_table/symb_table_private.h"

size_t symb_table_ptr_hash(const void* key, void*) {
  const uint64_t p = (uint64_t)(uintptr_t)key >> 3;
  return (size_t)(p * 0x9E3779B97F4A7C15ull);
}

OAHash_ptr symb_table_ptr_hash_create(void) {
  return OAHash_create(OAHash_pointer_eq_fun, symb_table_ptr_hash, nullptr, nullptr);
}
