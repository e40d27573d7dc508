// The names of the available SAT solvers ("Zsat" is the only one, matched
// ignoring case), apart from the factory: the options check them before any
// solver is made.
#pragma once

#include <cstdio>

// The canonical name (a constant text) or NULL.
const char* Sat_NormalizeSatSolverName(const char* solverName);
void Sat_PrintAvailableSolvers(FILE* file);
// A new text owned by the caller: every name followed by a blank.
char* Sat_GetAvailableSolversString(void);
