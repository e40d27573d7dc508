// Witness checker: checks with a fresh solver context that a witness
// justifies its verdict. For a proved property the witness is an invariant
// in clause form: it must contain the initial states, be closed under the
// transition relation and imply the property. Otherwise it is a trace of
// cubes: initial state, transitions between consecutive cubes and a last
// state that violates the property must be satisfiable together; for a
// liveness property the trace must close a loop with a violation inside.
#pragma once

#include "ic3smt/ic3types.h"

namespace trux::ic3 {

class IC3SolverFactory;
class ModelManager;

class WitnessChecker {
public:
    // The factory is the back end the caller's engines use; the checks
    // themselves run on a solver context of their own.
    WitnessChecker(ModelManager *model, IC3SolverFactory *factory) : model_(model), factory_(factory) {}

    IC3SolverFactory *factory() const { return factory_; }

    // Checks the witness stored for the property (status 1: invariant).
    bool check(int prop_idx);
    bool check_safe(int prop_idx, const Witness &clauses);
    bool check_unsafe(int prop_idx, const Witness &trace);
    // A liveness counterexample: a lasso looping back to step loopback.
    bool check_lasso(int prop_idx, const Witness &trace, int loopback);

private:
    ModelManager *model_;
    IC3SolverFactory *factory_;
};

// The invariant formula of a witness in clause form (true for no clauses).
const Term_ *witness_clauses_formula(TermManager *tm, const Witness &clauses);

} // namespace trux::ic3
