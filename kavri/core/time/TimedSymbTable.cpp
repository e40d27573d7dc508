// Symbol tables of timed models. The core table already knows clock and
// continuous types, so a timed table is a core table; the type checker of
// the timed operators is registered by whoever builds timed models.
#include "kavri/core/time/timed.h"

#include "tarvo/core/compile/symb_table/SymbTable.h"

SymbTable_ptr TimedSymbTable_create(TarvoEnv_ptr env) { return SymbTable_create(env); }
