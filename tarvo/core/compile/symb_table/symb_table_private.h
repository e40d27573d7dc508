// Helpers shared by the modules of the symbol table, not part of its API.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarvo/core/utils/OAHash.h"

// Pointer-keyed open-addressing map whose hash mixes the address bits:
// node cells sit at a fixed stride, so the raw address would fill only a
// fraction of the first-probe slots.
size_t symb_table_ptr_hash(const void* key, void* arg);
OAHash_ptr symb_table_ptr_hash_create(void);

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct TypeChecker_TAG* TypeChecker_ptr;

// A table without type checker (copies install one of their own).
SymbTable_ptr symb_table_create_empty(TarvoEnv_ptr env);
void symb_table_set_type_checker(SymbTable_ptr self, TypeChecker_ptr checker);
// The layer and determinisation counters and the default class name.
void symb_table_take_over_counters(SymbTable_ptr self, const SymbTable_ptr source);
// The kind bit of a symbol (STT_NONE when not declared): one lookup in
// place of a series of kind tests.
unsigned int symb_table_get_symbol_kind(const SymbTable_ptr self, struct node* name);
// Called by the cache once a symbol has left the table: the cached
// categories may depend on it.
void symb_table_symbol_removed(SymbTable_ptr self, struct node* name);
