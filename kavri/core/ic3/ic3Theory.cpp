// Theory check of the SMT IC3 engine over a symbol table.
#include "kavri/core/ic3/ic3Theory.h"

#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"

// Judges the table by its declarations alone: the abstraction flag settles the answer before the
// table is read, then the function count, then a walk over the variables that stops at the first
// unsupported type.
bool Ic3_smt_check_theory_language(TarvoEnv_ptr, SymbTable_ptr table, bool abstraction)
{
  if (abstraction) return true;
  if (SymbTable_get_functions_num(table) > 0) return false;
  SymbTableIter iter;
  for (SymbTable_gen_iter(table, &iter, STT_VAR); !SymbTable_iter_is_end(table, &iter);
       SymbTable_iter_next(table, &iter)) {
    SymbType_ptr t = SymbTable_get_var_type(table, SymbTable_iter_get_symbol(table, &iter));
    if (SymbType_is_integer(t) || SymbType_is_intarray(t) || SymbType_is_wordarray(t)) return false;
  }
  return true;
}
