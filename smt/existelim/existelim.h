// Existential quantifier elimination over linear arithmetic with Boolean
// structure.
//
// exist_elim returns a quantifier-free formula equivalent to exists V. phi.
// Non-native operators are encoded away first (their fresh constants are
// eliminated too), variables that top-level equalities define are
// substituted, and then either
//   FM:  the models of phi are enumerated with all-SAT; each model's cube is
//        projected by Fourier-Motzkin elimination and blocked, and the
//        projections are joined by disjunction;
//   VTS: models are projected by virtual term substitution and blocked.
// Fourier-Motzkin reads every variable as rational, so a set with an integer
// variable is eliminated by virtual term substitution, which is exact over
// the integers.
//
// exist_elim_model is model-based projection: for a model of phi, a formula
// free of V that holds in the model and implies exists V. phi.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/existelim/simplifiers.h"
#include "smt/utils/hashtable.h"

#include <deque>
#include <vector>

namespace trux {

class Logger;
class TermManager;
struct Term_;

namespace existelim {

class Projection;

// A fixed underlying type: a caller's code outside the two is a value of the
// type that exist_elim refuses, not undefined.
enum ExistElimAlgorithm : int { FM = 0, VTS = 1 };

struct ExistElimOptions {
    bool toplevel_propagation = true;
    bool boolean_simplifications = false;
    bool remove_redundant_constraints = false;
    bool allsat_minimize_model = true;
    // FM only: stop after this many models (0 or negative: no limit); the
    // result is then weaker than exists V. phi.
    int max_models = 0;
    // FM only: an equality between kept variables is written as two <=.
    bool split_equalities = true;
};

const Term_ *exist_elim(TermManager *mgr, Logger *logger, const Term_ *formula, std::vector<const Term_ *> vars,
                        ExistElimAlgorithm algorithm, ExistElimOptions options = ExistElimOptions());

const Term_ *exist_elim_model(TermManager *mgr, Logger *logger, const Term_ *formula,
                              const std::vector<const Term_ *> &vars,
                              const hsh::HashMap<const Term_ *, const Term_ *> &model);

// The all-SAT hook of the FM enumeration: projects each model's literals,
// adds the projected cube to the result and hands the negated cube back to
// the search as a blocking clause. Asks to stop at the model limit or once
// the result is true.
class ExistElimCallback : public AllSatModelFoundHook {
public:
    ExistElimCallback(TermManager *mgr, Logger *logger, Projection &projection, BoolSimplifier *simplifier,
                      int max_models);
    ~ExistElimCallback() override;

    bool operator()(const std::vector<TheoryLit> &model) const override;
    bool has_new_clauses() const override { return !pending_clauses.empty(); }
    void get_new_clause(std::vector<TheoryLit> &out) const override;
    const Term_ *get_result() const { return result; }
    // Writes the model and its projection to proj_model_<n>.txt (debugging).
    void dump_proj(const std::vector<TheoryLit> &model, const Term_ *projection) const;

protected:
    TermManager *manager;
    Logger *logger;
    mutable const Term_ *result;
    Projection *projection;
    BoolSimplifier *simplifier;
    int max_models;
    mutable int num_models = 0;
    mutable std::deque<std::vector<TheoryLit>> pending_clauses;
};

// Collects the constants of a formula (a term-walk callback).
class VarsCollector {
public:
    VarsCollector(TermManager *mgr, hsh::HashSet<const Term_ *> &vars) : manager(mgr), vars(vars) {}
    int visit(const Term_ *t, bool entering);

    TermManager *manager;
    hsh::HashSet<const Term_ *> &vars;
};

} // namespace existelim
} // namespace trux
