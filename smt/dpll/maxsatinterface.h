// An external MaxSAT engine supplied by the caller of an optimisation
// environment (the system holds no implementation). Clauses are in DIMACS
// form: DPLL variable v is v + 1, a negated literal is negative, a clause
// ends with 0.
#pragma once

#include <cstdint>

namespace trux {
namespace dpll {

class MaxSatInterface {
public:
    virtual ~MaxSatInterface() {}
    // A soft clause and its weight.
    virtual void add_soft_clause(const int *clause, int64_t weight) = 0;
    // A clause that must hold (problem clauses and lemmas: true; learnt
    // clauses: false).
    virtual void add_clause(const int *clause, bool problem) = 0;
    // The least total weight of falsified soft clauses, negative when no
    // assignment satisfies the clauses.
    virtual int64_t solve() = 0;
    // A variable's value in the last solution: 1 or more true, else false.
    virtual int model_value(int var) = 0;
};

} // namespace dpll
} // namespace trux
