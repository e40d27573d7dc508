// The symbol-table package of an environment: the environment's own symbol
// table ("+-_symb_table") and the registry of memory-shared types, one
// instance per distinct type, kept in the environment. Shared types live
// from SymbTablePkg_init to SymbTablePkg_quit; a reset recreates them, so
// pointers to the old ones become invalid.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbType_TAG* SymbType_ptr;

void SymbTablePkg_init(TarvoEnv_ptr env);
void SymbTablePkg_quit(TarvoEnv_ptr env);

SymbType_ptr SymbTablePkg_no_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_statement_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_boolean_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_pure_symbolic_enum_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_int_symbolic_enum_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_pure_int_enum_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_integer_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_real_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_continuous_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_clock_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_boolean_set_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_integer_set_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_real_set_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_symbolic_set_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_integer_symbolic_set_type(TarvoEnv_ptr env);
SymbType_ptr SymbTablePkg_error_type(TarvoEnv_ptr env);
// The type clock values take: integer or real, from the environment's
// "env_time_domain_type" (2 integer, 3 real).
SymbType_ptr SymbTablePkg_clock_inner_type(TarvoEnv_ptr env);

// Created on first request, then the same instance. Element types must be
// shared themselves (they are compared by pointer).
SymbType_ptr SymbTablePkg_unsigned_word_type(TarvoEnv_ptr env, int width);
SymbType_ptr SymbTablePkg_signed_word_type(TarvoEnv_ptr env, int width);
SymbType_ptr SymbTablePkg_wordarray_type(TarvoEnv_ptr env, int awidth, SymbType_ptr subtype);
SymbType_ptr SymbTablePkg_array_type(SymbType_ptr subtype, int lower, int upper);
SymbType_ptr SymbTablePkg_intarray_type(TarvoEnv_ptr env, SymbType_ptr subtype);
