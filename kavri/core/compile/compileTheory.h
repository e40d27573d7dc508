// Theory-language check: which theories the declarations of a machine need
// (pure Boolean, linear integer or real arithmetic, bit vectors,
// uninterpreted functions, arrays), compared with the set an engine takes.
// The check reads the machine's symbol table and never changes it.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

// One bit per theory; a mask of accepted theories is an OR of them.
enum KavriFlagTheoryType {
  KAVRI_THEORY_NONE = 0,
  KAVRI_THEORY_BOOL = 1,
  KAVRI_THEORY_LIA = 2,
  KAVRI_THEORY_LRA = 4,
  KAVRI_THEORY_LIA_OR_LRA = 8,  // integers or reals, not both in one machine
  KAVRI_THEORY_BV = 16,
  KAVRI_THEORY_UF = 32,
  KAVRI_THEORY_AR = 64,
};

// The text of a result bit ("" for 0), null for any other value.
const char* KavriFlagTheoryType_to_explanation(int bit);

// The first theory of the table's variables and functions outside `mask`
// (one bit), or 0 when the mask accepts them all.
int Kavri_compile_check_theory_symb_table(TarvoEnv_ptr env, SymbTable_ptr st, int mask);

// The same over the machine's symbol table.
int Kavri_compile_check_theory_fsm_language(TarvoEnv_ptr env, SexpFsm_ptr fsm, int mask);
int Kavri_compile_check_theory_fsm_constraints(TarvoEnv_ptr env, SexpFsm_ptr fsm, int mask);
// 1 after "FSM language is not compatible with expected types: found
// unexpected <theory>" on the error stream, 0 when accepted.
int Kavri_compile_check_theory_fsm_language_report(TarvoEnv_ptr env, SexpFsm_ptr fsm, int mask);
int Kavri_compile_check_theory_fsm_constraints_report(TarvoEnv_ptr env, SexpFsm_ptr fsm, int mask);
