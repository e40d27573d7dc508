// Record of SatZsat (for tests and subclasses).
#pragma once

#include "sat/zsat/Zsat.h"
#include "tarvo/core/sat/SatIncSolver_private.h"
#include "tarvo/core/sat/solvers/SatZsat.h"
#include "tarvo/core/utils/assoc.h"

struct SatZsat_TAG : SatIncSolver_TAG {
    Zsat_ptr zsatSolver;       // owned
    hash_ptr cnfVar2zsatVar;   // CNF variable -> solver variable
    hash_ptr zsatVar2cnfVar;   // solver variable -> CNF variable (no group selectors)
    Slist_ptr zsatConflict;    // conflicts of the last solve under assumptions, made on demand
    int* zsatClause;           // reusable buffer for one clause
    int zsatClauseSize;        // entries of the buffer
};

void sat_zsat_init(SatZsat_ptr self, TarvoEnv_ptr env, const char* name);
void sat_zsat_deinit(SatZsat_ptr self);
