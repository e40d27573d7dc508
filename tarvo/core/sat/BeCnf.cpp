// CNF records made by the boolean-expression conversion and consumed by the
// SAT solvers and the DIMACS dumps.
#include "tarvo/core/sat/BeCnf.h"

#include <cstdint>
#include <unordered_set>

#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/utils.h"

// Builds and owns the record that carries one converted formula to the solvers. Create starts with
// two empty lists, a maximum index of 0 and a formula literal of 0; the converter then fills the
// lists through the getters, which hand out the record's own lists, and stores the two numbers
// through the setters. Nothing here checks those numbers against the clauses. Code that walks a
// clause relies on its closing 0, so a clause without one would be read past its end.
struct Be_Cnf_TAG {
    be_ptr originalBe;      // not owned
    Slist_ptr cnfVars;      // CNF variables (ints) of the circuit variables
    Slist_ptr cnfClauses;   // int arrays ended by 0, owned
    int cnfMaxVarIdx;
    int formulaLiteral;
};

Be_Cnf_ptr Be_Cnf_Create(const be_ptr be) {
    Be_Cnf_ptr self = ALLOC(Be_Cnf_TAG, 1);
    self->originalBe = be;
    self->cnfVars = Slist_create();
    self->cnfClauses = Slist_create();
    self->cnfMaxVarIdx = 0;
    self->formulaLiteral = 0;
    return self;
}

static void freeClause(void* clause) { MMfree(clause); }

// The clause arrays are freed with their list, while cnfVars holds plain integers and needs only
// its list destroyed. The record goes last because both lists are reached through it.
void Be_Cnf_Delete(Be_Cnf_ptr self) {
    Slist_destroy_and_free_elements(self->cnfClauses, freeClause);
    Slist_destroy(self->cnfVars);
    MMfree(self);
}

be_ptr Be_Cnf_GetOriginalProblem(const Be_Cnf_ptr self) { return self->originalBe; }
Slist_ptr Be_Cnf_GetVarsList(const Be_Cnf_ptr self) { return self->cnfVars; }
Slist_ptr Be_Cnf_GetClausesList(const Be_Cnf_ptr self) { return self->cnfClauses; }
int Be_Cnf_GetMaxVarIndex(const Be_Cnf_ptr self) { return self->cnfMaxVarIdx; }
int Be_Cnf_GetFormulaLiteral(const Be_Cnf_ptr self) { return self->formulaLiteral; }
unsigned Be_Cnf_GetVarsNumber(const Be_Cnf_ptr self) { return Slist_get_size(self->cnfVars); }
unsigned Be_Cnf_GetClausesNumber(const Be_Cnf_ptr self) { return Slist_get_size(self->cnfClauses); }
void Be_Cnf_SetMaxVarIndex(Be_Cnf_ptr self, int index) { self->cnfMaxVarIdx = index; }
void Be_Cnf_SetFormulaLiteral(Be_Cnf_ptr self, int literal) { self->formulaLiteral = literal; }

// Compacts each array in place: j never passes i, so no literal is overwritten before it is read.
// For example 3, -2, 3, 0 becomes 3, -2, 0. Opposite literals such as 3 and -3 count as different
// and both stay.
void Be_Cnf_RemoveDuplicateLiterals(Be_Cnf_ptr self) {
    std::unordered_set<int> seen;
    for (Siter it = Slist_first(self->cnfClauses); !Siter_is_end(it); it = Siter_next(it)) {
        int* clause = (int*)Siter_element(it);
        // One set serves all clauses, so it must be emptied here or literals of earlier clauses
        // would be dropped from this one.
        seen.clear();
        int j = 0;
        for (int i = 0; clause[i] != 0; i++)
            if (seen.insert(clause[i]).second) clause[j++] = clause[i];
        clause[j] = 0;
    }
}

void Be_Cnf_PrintStat(const Be_Cnf_ptr self, FILE* outFile, const char* prefix) {
    int max_clause_size = 0;
    long sum_clause_size = 0;
    for (Siter it = Slist_first(self->cnfClauses); !Siter_is_end(it); it = Siter_next(it)) {
        const int* clause = (const int*)Siter_element(it);
        int size = 0;
        while (clause[size] != 0) size++;
        // The closing 0 is not counted: clauses of 2 and 3 literals give a sum of 5, an average of
        // 2.50 and a maximum of 3.
        sum_clause_size += size;
        if (size > max_clause_size) max_clause_size = size;
    }
    // Single precision on purpose; an empty CNF averages 0/0 (not a number).
    float average = (float)sum_clause_size / (float)Slist_get_size(self->cnfClauses);
    std::fprintf(outFile,
                 "%s Clause number: %i\n"
                 "%s Var number: %i\n"
                 "%s Max var index: %i\n"
                 "%s Average clause size: %.2f\n"
                 "%s Max clause size: %i\n",
                 prefix, (int)Slist_get_size(self->cnfClauses), prefix, (int)Slist_get_size(self->cnfVars), prefix,
                 self->cnfMaxVarIdx, prefix, (double)average, prefix, max_clause_size);
}
