// The names of the available SAT solvers.
#include "tarvo/core/utils/satNames.h"

#include <string>

#include "tarvo/core/utils/utils.h"

// Looks up, prints and lists the SAT solver names from this one table, so a name added here
// reaches the three functions without further edits.
static const char* const kSolverNames[] = {"Zsat"};

// Returns the table's own pointer, never the caller's, so the result outlives the argument.
const char* Sat_NormalizeSatSolverName(const char* solverName) {
    if (solverName == nullptr) return nullptr;
    for (const char* name : kSolverNames)
        if (Utils_strcasecmp(name, solverName) == 0) return name;
    return nullptr;
}

void Sat_PrintAvailableSolvers(FILE* file) {
    std::fprintf(file, "The available SAT solvers are: ");
    for (const char* name : kSolverNames) std::fprintf(file, "%s ", name);
    std::fprintf(file, "\n");
}

char* Sat_GetAvailableSolversString(void) {
    std::string names;
    for (const char* name : kSolverNames) names += std::string(name) + " ";
    return util_strsav(names.c_str());
}
