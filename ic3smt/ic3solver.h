// The satisfiability back end of the IC3 modules and its registry. A back
// end holds formulas switched on and off by activation literals (a formula
// added under label l is the clause "not l or f"; assuming l switches it
// on), solves under assumptions, gives unsat cores as the complements of
// the assumptions a refutation rests on, and reads Boolean and SMT models.
// Factories are chosen by name from a fixed registry ("parvend" only).
//
//   clause groups:  permanent --begin_temp--> temporary --end_temp--> permanent
//                   (inside temporary: begin_perm ... end_perm for lasting additions)
#pragma once

#include "ic3smt/ic3types.h"
#include "ic3smt/optionsmanager.h"
#include "smt/utils/hashtable.h"

#include <string>
#include <vector>

namespace trux::ic3 {

class ModelManager;
class OptionsManager;
class SmtAbstractor;
class SmtAbsRefiner;

namespace polarity {
// Hint of how a term is used; no engine passes one and the back ends ignore it.
enum Polarity { NONE = 0, POSITIVE = 1, NEGATIVE = 2, BOTH = 3 };
} // namespace polarity

class IC3SatSolver {
public:
    virtual ~IC3SatSolver() {}
    // A fresh Boolean variable that no formula mentions yet, positive.
    virtual TheoryLit new_var() = 0;
    // "not label or f"; f itself for an undefined label.
    virtual void add_formula(const Term_ *f, TheoryLit label) = 0;
    // The clause in the open group; the handle may be null (nothing to name).
    virtual const void *add_clause(const std::vector<TheoryLit> &clause) = 0;
    virtual void add_clause(TheoryLit a);
    virtual const void *add_clause(TheoryLit a, TheoryLit b);
    virtual const void *add_clause(TheoryLit a, TheoryLit b, TheoryLit c);
    // True exactly when satisfiable under the assumptions (undecided: false).
    virtual bool solve(const std::vector<TheoryLit> &assumptions) = 0;
    virtual lbool get_model_value(TheoryLit l) = 0;
    // The complements of the assumptions the last refutation rests on.
    virtual void get_unsat_core(hsh::HashSet<TheoryLit> &out) = 0;
    virtual void enable_model(bool yes);
    virtual void reset_heuristics() = 0;
    virtual void begin_temp_clauses() = 0;
    virtual void end_temp_clauses() = 0;
    virtual void begin_perm_clauses() = 0;
    virtual void end_perm_clauses() = 0;
    virtual void begin_gc_clauses(TheoryLit frame_label) = 0;
    virtual const void *gc_mark_clause(const void *handle, const std::vector<TheoryLit> *clause, bool keep) = 0;
    // The literal replacing the frame label, or the undefined literal.
    virtual TheoryLit end_gc_clauses() = 0;
    virtual bool add_preferred_for_branching(TheoryLit l);
    // l_False unsat, l_True sat, l_Undef gave up after the decision limit.
    virtual lbool solve_approx(const std::vector<TheoryLit> &assumptions, uint64_t decision_limit);
    virtual bool build_smt_model() = 0;
    virtual const Term_ *get_smt_model_value(const Term_ *t) = 0;
    virtual void set_polarity_info(const Term_ *t, polarity::Polarity p);
    virtual bool has_var(const Term_ *t) = 0;
    virtual void ensure_var(const Term_ *t) = 0;
};

class IC3SolverFactory {
public:
    virtual ~IC3SolverFactory() {}
    // A new back end over the model's term manager, owned by the caller:
    // with the IC3 solver role or the plain one, with model generation
    // forced or as the role has it.
    virtual IC3SatSolver *new_satsolver(ModelManager *model, OptionsManager *opts, bool use_ic3_role,
                                        bool force_model) = 0;
    // An abstraction refiner for implicit predicate abstraction (none by
    // default).
    virtual SmtAbsRefiner *new_absrefiner(SmtAbstractor *abstractor, OptionsManager *opts);
    virtual IC3SatSolverOptions *get_solveropts(OptionsManager *opts) = 0;

    // The registered factory of that exact name, or null.
    static IC3SolverFactory *get(const std::string &name);
    // The factory named by ic3core.solver.
    static IC3SolverFactory *get(OptionsManager *opts);
    static std::vector<std::string> get_names();
};

} // namespace trux::ic3
