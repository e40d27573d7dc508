// SatZsat: the incremental SAT solver of the core over the CDCL solver's
// function interface. Each clause group other than the permanent one is a
// selector variable g: clauses of the group get the extra literal +g, and a
// solve that includes the group assumes -g. CNF variables map to solver
// variables on first use. Interpolation is not available.
#pragma once

#include "tarvo/core/sat/SatIncSolver.h"

typedef struct SatZsat_TAG* SatZsat_ptr;
#define SAT_ZSAT(x) ((SatZsat_ptr)(x))

// The proof flag is accepted and has no effect.
SatZsat_ptr SatZsat_create(TarvoEnv_ptr env, const char* name, bool enableProof);
void SatZsat_destroy(SatZsat_ptr self);
