// Existential quantifier elimination over linear real arithmetic.
//
// exist_elim returns a quantifier-free formula equivalent to exists V. phi.
// It enumerates cubes of phi (the truth values, in one model, of every atom
// of phi, after each equality a = b was joined by the split clause
// a = b or a < b or b < a) with a solver environment, projects each cube
// and blocks the projection, until no model is left: with FM the cube is
// projected exactly by Fourier-Motzkin elimination, with VTS by
// model-based projection (virtual substitution of the greatest lower
// bound in the model). Both stop: a cube has finitely many projections.
//
// exist_elim_model is model-based projection: for a model of phi given as
// values of its constants, a formula free of V that holds in the model and
// implies exists V. phi.
#pragma once

#include "smt/utils/hashtable.h"

#include <vector>

namespace trux {

class Logger;
class TermManager;
struct Term_;

namespace existelim {

// A fixed underlying type: a caller's code outside the two is a value of the
// type that exist_elim refuses, not undefined.
enum ExistElimAlgorithm : int { FM = 0, VTS = 1 };

struct ExistElimOptions {
    bool toplevel_propagation = true;
    bool boolean_simplifications = false;
    bool remove_redundant_constraints = false;
    bool allsat_minimize_model = true;
    int max_models = 0;
    bool split_equalities = true;
};

const Term_ *exist_elim(TermManager *mgr, Logger *logger, const Term_ *formula, std::vector<const Term_ *> vars,
                        ExistElimAlgorithm algorithm, ExistElimOptions options = ExistElimOptions());

const Term_ *exist_elim_model(TermManager *mgr, Logger *logger, const Term_ *formula,
                              const std::vector<const Term_ *> &vars,
                              const hsh::HashMap<const Term_ *, const Term_ *> &model);

// Removes redundant literals from a formula: a literal of a conjunction
// that the other literals imply, and a disjunct that the others cover.
// The result is equivalent to the input.
class FormulaSimplifier {
public:
    FormulaSimplifier(TermManager *mgr, Logger *logger) : mgr(mgr), logger(logger) {}
    const Term_ *operator()(const Term_ *formula);

private:
    TermManager *mgr;
    Logger *logger;
};

} // namespace existelim
} // namespace trux
