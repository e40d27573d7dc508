// The TCC constraint store: explores partial assignments of theory
// constraints one decision at a time. It owns a private environment over
// the term manager of an existing one and drives its CDCL engine directly:
// constraints are registered as engine variables, background formulas are
// asserted, constraints are assumed true or false in stack order, and a
// check solves under the assumptions without branching on the engine's
// variables (a complete search, solve, branches on them).
#pragma once

#include "smt/utils/configuration.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace trux {

class Environment;
struct Term_;

class TCCEnvironment {
public:
    explicit TCCEnvironment(const Environment *from);
    ~TCCEnvironment();
    TCCEnvironment(const TCCEnvironment &) = delete;
    TCCEnvironment &operator=(const TCCEnvironment &) = delete;

    void add_constraint(const Term_ *t);
    void assert_formula(const Term_ *f);
    void assume(const Term_ *t, bool value);
    void undo(const Term_ *t);
    void undo_all();
    // 1 consistent; 0 not, with the constraint of the first assumption made
    // since the last consistent check in out (null when unknown).
    int check(const Term_ **out);
    // -1 unassigned, else 0 false or 1 true at the engine's base level.
    int get_value(const Term_ *t);
    // A complete search: 1 satisfiable; 0 not, with the constraint of the
    // newest assumption in the final conflict in out (when there is one).
    int solve(const Term_ **out);
    void enable_dpll_branching(bool allowed);

private:
    const Term_ *atom_of(const Term_ *t, bool *odd) const;
    int var_of(const Term_ *atom) const;

    Configuration config;
    std::unique_ptr<Environment> env;
    std::vector<int32_t> assumptions;
    hsh::HashMap<const Term_ *, const Term_ *> constraints;
    uint64_t consistent_prefix = 0;
    std::vector<const Term_ *> asserted;
};

} // namespace trux
