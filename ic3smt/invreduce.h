// Reduction of inductive invariants. After a proof the invariant (a list of
// clauses) is shrunk to a subset that still implies the property and is
// still inductive:
//   initial: the clauses needed to exclude the bad states (an unsat core);
//   nec:     closed under necessity (k is needed by c when c is not kept by
//            the transition once k alone is dropped);
//   feas:    clauses added through cores until every kept clause is kept by
//            the transition under the kept clauses alone.
// The at-most-one constraint of nec is a sorting network (CardManager).
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/utils/hashtable.h"

#include <vector>

namespace trux::ic3 {

class ModelManager;
class OptionsManager;
class IC3SatSolver;
class IC3SolverFactory;

class InvariantReducer {
public:
    using IndexSet = hsh::HashSet<unsigned long>;

    // The solver factory is the one the options name; the messages go to
    // the logger (null: no messages).
    InvariantReducer(ModelManager *model, OptionsManager *opts, Logger *logger = nullptr);

    // Keeps, in their previous order, the clauses of a reduced invariant;
    // false (nothing changed) for a liveness property, for clauses that do
    // not exclude the bad states, or for clauses not closed under the
    // transition relation.
    bool reduce(int prop_idx, Witness &inv);

    bool initial(int prop_idx, const Witness &inv, IndexSet &n0);
    // False when the clauses turn out not to be closed under the transition.
    bool nec(const Witness &inv, const IndexSet &n0, IndexSet &necessary);
    bool feas(const Witness &inv, const IndexSet &necessary, IndexSet &kept);

private:
    const Term_ *clause_term(const Cube &c) const;
    bool full_mus() const;
    // A solver of the IC3-solver role, model generation as the role has it.
    IC3SatSolver *new_solver() const;
    // A message of the level in section "IC3".
    Logger &log(int level) const;

    ModelManager *model_;
    OptionsManager *opts_;
    Logger *logger_;
    IC3SolverFactory *factory_;
};

// Shrinks the core of the last (unsatisfiable) solve of the solver: with
// full to a minimal unsatisfiable subset by deletion, otherwise by solving
// under the core again until it stops shrinking. The core holds the
// complements of the assumptions, as get_unsat_core gives them; the solver
// gains no clause.
void mus(IC3SatSolver &solver, hsh::HashSet<TheoryLit> &core, bool full);

} // namespace trux::ic3
