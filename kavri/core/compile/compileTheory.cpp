// Theory-language check over the variables and functions of a symbol table.
// Tags are visited in order of first appearance; the integer and real marks
// make bit 8 accept either arithmetic alone but not both together.
#include "kavri/core/compile/compileTheory.h"

#include <cstdint>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// Finds the first theory that a symbol table's declarations need and an accepted mask lacks. The
// check gathers the distinct type tags of the variables and then of the functions, maps each to a
// theory bit and stops at the first one refused, so the answer depends on the order of
// declaration. Clock variables count as integers or reals according to the environment's time
// domain, which is taken as 1 when none is set. The public entry points differ only in taking a
// table or a machine, and in whether they print the refusal.
int time_domain(TarvoEnv_ptr env)
{
  const char* key = "env_time_domain_type";
  return TarvoEnv_has_value(env, key) ? (int)(intptr_t)TarvoEnv_get_value(env, key) : 1;
}

int check(TarvoEnv_ptr env, SymbTable_ptr st, int mask)
{
  // A linear scan drops duplicates and keeps the order of first appearance; a sorted set would
  // change which theory is named when several are refused.
  std::vector<int> tags;
  auto add = [&](SymbType_ptr t) {
    if (t == nullptr) return;
    const int tag = SymbType_get_tag(t);
    for (int x : tags) {
      if (x == tag) return;
    }
    tags.push_back(tag);
  };
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st, it, STT_VAR) { add(SymbTable_get_var_type(st, SymbTable_iter_get_symbol(st, &it))); }
  SYMB_TABLE_FOREACH(st, it, STT_FUNCTION) { add(SymbTable_get_function_type(st, SymbTable_iter_get_symbol(st, &it))); }

  // The marks hold the arithmetic already accepted. With mask 8 an integer passes and sets
  // int_mark, and a real after it returns 8. With mask 6 (LIA and LRA without bit 8) both pass,
  // since the marks count only under bit 8.
  bool int_mark = false, real_mark = false;
  auto integer = [&]() -> int {
    // Mixing is tested before acceptance, so bit 8 refuses the second arithmetic even where the
    // mask also holds LIA: mask 10 with a real seen earlier returns 8.
    if ((mask & KAVRI_THEORY_LIA_OR_LRA) != 0 && real_mark) return KAVRI_THEORY_LIA_OR_LRA;
    if ((mask & (KAVRI_THEORY_LIA | KAVRI_THEORY_LIA_OR_LRA)) == 0) return KAVRI_THEORY_LIA;
    int_mark = true;
    return 0;
  };
  auto real = [&]() -> int {
    if ((mask & KAVRI_THEORY_LIA_OR_LRA) != 0 && int_mark) return KAVRI_THEORY_LIA_OR_LRA;
    if ((mask & (KAVRI_THEORY_LRA | KAVRI_THEORY_LIA_OR_LRA)) == 0) return KAVRI_THEORY_LRA;
    real_mark = true;
    return 0;
  };
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  for (int tag : tags) {
    int res = 0;
    switch (tag) {
      case SYMB_TYPE_BOOLEAN:
      case SYMB_TYPE_ENUM:
      case SYMB_TYPE_SET_BOOL:
      case SYMB_TYPE_SET_INT:
      case SYMB_TYPE_SET_SYMB:
      case SYMB_TYPE_SET_INT_SYMB: res = (mask & KAVRI_THEORY_BOOL) != 0 ? 0 : KAVRI_THEORY_BOOL; break;
      case SYMB_TYPE_INTEGER: res = integer(); break;
      case SYMB_TYPE_REAL:
      case SYMB_TYPE_CONTINUOUS: res = real(); break;
      case SYMB_TYPE_CLOCK: {
        const int domain = time_domain(env);
        // The clock goes through the same lambdas as declared integers and reals, so it can set a
        // mark or clash with one: under mask 8, an integer variable and a clock in domain 3 give
        // 8.
        if (domain == 2) res = integer();
        else if (domain == 3) res = real();
        else if (domain == 1) ErrorMgr_internal_error(errors, "Language should not allow clock in untimed model; %d\n", 8);
        else ErrorMgr_internal_error(errors, "Unkown time domain: %d\n", domain);
        break;
      }
      case SYMB_TYPE_NFUNCTION: res = (mask & KAVRI_THEORY_UF) != 0 ? 0 : KAVRI_THEORY_UF; break;
      case SYMB_TYPE_SIGNED_WORD:
      case SYMB_TYPE_UNSIGNED_WORD: res = (mask & KAVRI_THEORY_BV) != 0 ? 0 : KAVRI_THEORY_BV; break;
      case SYMB_TYPE_WORDARRAY:
      case SYMB_TYPE_INTARRAY: res = (mask & KAVRI_THEORY_AR) != 0 ? 0 : KAVRI_THEORY_AR; break;
      // Bounded arrays are never handed to the theory engines whole.
      case SYMB_TYPE_ARRAY: res = KAVRI_THEORY_AR; break;
      default: ErrorMgr_internal_error(errors, "Unhandled type tag: %d\n", tag);
    }
    if (res != 0) return res;
  }
  return 0;
}

// Reduces the refused bit to 1, so callers learn which theory it was only from the error stream.
int report(TarvoEnv_ptr env, SexpFsm_ptr fsm, int mask)
{
  const int res = check(env, SexpFsm_get_symb_table(fsm), mask);
  if (res == 0) return 0;
  StreamMgr_print_error(StreamMgr_of(env), "FSM language is not compatible with expected types: found unexpected %s\n",
                        KavriFlagTheoryType_to_explanation(res));
  return 1;
}

}  // namespace

// Matches single bits, so a combined mask such as 6 gives null; report passes only the one bit
// that check refused.
const char* KavriFlagTheoryType_to_explanation(int bit)
{
  switch (bit) {
    case KAVRI_THEORY_NONE: return "";
    case KAVRI_THEORY_BOOL: return "Pure Boolean";
    case KAVRI_THEORY_LIA: return "Linear Integer Arithmetic (LIA)";
    case KAVRI_THEORY_LRA: return "Linear Real Arithmetic (LRA)";
    case KAVRI_THEORY_LIA_OR_LRA: return "mixed Linear Integer Arithmetic (LIA) and Linear Real Arithmetic (LRA)";
    case KAVRI_THEORY_BV: return "Bit Vector (BV)";
    case KAVRI_THEORY_UF: return "Uninterpreted Function (UF)";
    case KAVRI_THEORY_AR: return "Arrays (AR)";
    default: return nullptr;
  }
}

int Kavri_compile_check_theory_symb_table(TarvoEnv_ptr env, SymbTable_ptr st, int mask) { return check(env, st, mask); }

int Kavri_compile_check_theory_fsm_language(TarvoEnv_ptr env, SexpFsm_ptr fsm, int mask)
{
  return check(env, SexpFsm_get_symb_table(fsm), mask);
}

int Kavri_compile_check_theory_fsm_constraints(TarvoEnv_ptr env, SexpFsm_ptr fsm, int mask)
{
  return check(env, SexpFsm_get_symb_table(fsm), mask);
}

int Kavri_compile_check_theory_fsm_language_report(TarvoEnv_ptr env, SexpFsm_ptr fsm, int mask)
{
  return report(env, fsm, mask);
}

int Kavri_compile_check_theory_fsm_constraints_report(TarvoEnv_ptr env, SexpFsm_ptr fsm, int mask)
{
  return report(env, fsm, mask);
}
