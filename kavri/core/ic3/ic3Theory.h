// Which models the SMT IC3 engine can take: the theory of a symbol table.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

// True when `abstraction` is set; otherwise false when the table declares
// uninterpreted functions or any state, input or frozen variable is an
// integer, an integer-indexed array or a word array; true otherwise.
bool Ic3_smt_check_theory_language(TarvoEnv_ptr env, SymbTable_ptr table, bool abstraction);
