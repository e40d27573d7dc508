// The incremental SMT solver behind the IC3 engines: one trux environment
// with model generation, formulas switched on and off by activation labels
// (fresh Boolean constants assumed positive), checks under assumptions with
// unsat cores, and model values. A label killed for good (its complement
// asserted) counts towards a rebuild: after reset_frequency dead labels the
// environment is made again from the formulas of the live labels only,
// without the labelled formulas forgotten since the last rebuild.
//
//   add / add_labelled -> solve(assumptions) -> sat: model_value
//                                             -> unsat: core
#pragma once

#include "ic3smt/ic3solver.h"
#include "ic3smt/ic3types.h"
#include "smt/utils/hashtable.h"

#include <memory>
#include <sstream>
#include <vector>

namespace trux {
class Environment;
class Configuration;
namespace dpll {
using Lit = int32_t;
class Clause;
} // namespace dpll
} // namespace trux

namespace trux::ic3 {

// Whether e is the solver's refusal to give model values over exp, sin
// and pi.
bool is_transcendental_model_refusal(const Exception &e);

class IC3LabelledSolver {
public:
    // With a configuration: a copy of it (model generation always on).
    IC3LabelledSolver(TermManager *tm, int reset_frequency = 1000, const Configuration *config = nullptr);
    ~IC3LabelledSolver();

    // A fresh Boolean label.
    const Term_ *new_var();
    // Asserts f for good; or as "label implies f".
    void add(const Term_ *f);
    void add_labelled(const Term_ *label, const Term_ *f);
    // A literal the solver accepts as an assumption: a literal whose atom is
    // a compound formula (a connective) is replaced by the literal of a
    // fresh name asserted equivalent to the formula for good (one name per
    // formula for the solver's life).
    TheoryLit assumable(const TheoryLit &l);
    // Switches a label off for good (from the next check or assertion on).
    void kill(const Term_ *label);
    // Drops one "label implies f" added before: it stays in force until the
    // next rebuild, which leaves it out. For formulas the live ones imply
    // (a frame clause subsumed by another), so that checks in between keep
    // their answers.
    void forget(const Term_ *label, const Term_ *f);

    // l_True sat, l_False unsat, l_Undef unknown (also when the check ran
    // out of its time limit).
    lbool solve(const std::vector<TheoryLit> &assumptions);
    // The same check stopped after decision_limit decisions (0: no limit);
    // l_Undef also when it stopped there.
    lbool solve_limited(const std::vector<TheoryLit> &assumptions, uint64_t decision_limit);
    // Wall-clock limit in seconds of every later check (0: none). A check
    // stopped by it leaves the solver usable: the next check starts from
    // the asserted formulas again.
    void set_time_limit(double seconds) { time_limit_ = seconds; }
    // While suspended, checks build no model (of a satisfiable check only
    // the answer can then be used).
    void set_model_suspended(bool yes) { model_suspended_ = yes; }
    // Whether the last check was stopped by the time limit.
    bool last_check_timed_out() const { return timed_out_; }
    // After unsat: the assumptions the refutation rests on.
    const hsh::HashSet<TheoryLit> &core() const { return core_; }
    bool in_core(const TheoryLit &a) const { return core_.count(a) != 0; }
    // After sat: the Boolean value of a formula (l_Undef when unknown), the
    // value term of any term (null when none).
    lbool model_value(const Term_ *t);
    const Term_ *value(const Term_ *t);
    // The model value of t, or null when the model has none to give (a
    // value of exp, sin or pi at a point with no exact value).
    const Term_ *value_if_exact(const Term_ *t);

    // The solver's own copy of the configuration it was given: a rebuild
    // reads this one, never the caller's record.
    const Configuration &config() const { return *config_; }

    unsigned long num_solve_calls() const { return num_solves_; }
    unsigned long num_resets() const { return num_resets_; }

    // The solver branches on the Boolean constant first, trying the value
    // given; kept across rebuilds.
    void prefer(const Term_ *atom, bool value);

private:
    void rebuild();
    void apply_kills();

    TermManager *tm_;
    std::unique_ptr<Configuration> config_;
    std::unique_ptr<Environment> env_;
    int reset_frequency_;
    std::vector<std::pair<const Term_ *, const Term_ *>> formulas_;  // (label or null, formula)
    hsh::HashSet<const Term_ *> dead_;
    // Per asserted "label implies f", how many copies the next rebuild drops.
    hsh::HashMap<const Term_ *, int> forgotten_;
    std::vector<const Term_ *> pending_kills_;
    int dead_since_reset_ = 0;
    hsh::HashSet<TheoryLit> core_;
    hsh::HashMap<const Term_ *, const Term_ *> names_;
    unsigned long num_solves_ = 0, num_resets_ = 0, label_counter_ = 0;
    double time_limit_ = 0;
    bool timed_out_ = false;
    bool model_suspended_ = false;
    std::vector<std::pair<const Term_ *, bool>> preferred_;
};

// The labelled solver behind the solver interface, so that an IC3 state
// can own it and run its queries (IC3State::solve) while the engine keeps
// using the labelled solver directly (trux()). Activation variables are
// labels, taken only positive as formula labels; a precise check that the
// solver leaves undecided raises Prover::error (-4) instead of answering
// "unsatisfiable". A temporary group is one label guarding what is added
// inside it (assumed by every check while the group is open, killed when
// it ends); inside begin_perm_clauses ... end_perm_clauses additions are
// permanent. A clause led by the complement of a label of the adapter is
// its remaining literals under that label (the handle is that formula),
// an assumption whose atom is a compound formula is assumed under the
// solver's name for it (cores give the formula back),
// and the unit complement of such a guard kills it; a collected clause
// leaves the solver at its next rebuild (until then it is implied by the
// clauses that subsumed it). Other clauses have null handles.
class IC3LabelledSolverAdapter : public IC3SatSolver {
public:
    IC3LabelledSolverAdapter(TermManager *tm, int reset_frequency, const Configuration *config = nullptr);
    ~IC3LabelledSolverAdapter() override;
    IC3LabelledSolver &trux() { return *solver_; }

    TheoryLit new_var() override;
    void add_formula(const Term_ *f, TheoryLit label) override;
    using IC3SatSolver::add_clause;
    const void *add_clause(const std::vector<TheoryLit> &clause) override;
    bool solve(const std::vector<TheoryLit> &assumptions) override;
    // Off: the next check builds no model (an approximate query, of which
    // only a refutation is used); every check after it builds one again.
    void enable_model(bool yes) override { model_wanted_ = yes; }
    bool add_preferred_for_branching(TheoryLit l) override;
    lbool solve_approx(const std::vector<TheoryLit> &assumptions, uint64_t decision_limit) override;
    lbool get_model_value(TheoryLit l) override;
    void get_unsat_core(hsh::HashSet<TheoryLit> &out) override;
    void reset_heuristics() override {}
    void begin_temp_clauses() override;
    void end_temp_clauses() override;
    void begin_perm_clauses() override { ++perm_depth_; }
    void end_perm_clauses() override;
    void begin_gc_clauses(TheoryLit frame_label) override { gc_label_ = frame_label.atom(); }
    const void *gc_mark_clause(const void *handle, const std::vector<TheoryLit> *clause, bool keep) override;
    TheoryLit end_gc_clauses() override
    {
        gc_label_ = nullptr;
        return TheoryLit();
    }
    bool build_smt_model() override { return true; }
    const Term_ *get_smt_model_value(const Term_ *t) override;
    bool has_var(const Term_ *t) override;
    void ensure_var(const Term_ *t) override;

private:
    // The assumptions with the open temporary group's label.
    const std::vector<TheoryLit> &with_group(const std::vector<TheoryLit> &assumptions);

    TermManager *tm_;
    std::unique_ptr<IC3LabelledSolver> solver_;
    bool model_wanted_ = true;
    const Term_ *temp_label_ = nullptr;
    int perm_depth_ = 0;
    std::vector<TheoryLit> scratch_;
    hsh::HashSet<const Term_ *> atoms_;
    // Labels made by new_var, and those that guard clauses.
    hsh::HashSet<const Term_ *> labels_, guards_;
    // The solver's names of compound formulas assumed, to the formulas.
    hsh::HashMap<const Term_ *, const Term_ *> named_;
    const Term_ *gc_label_ = nullptr;
};

// The SMT back end of the solver interface, over one solver context that
// shares the model's term manager. Activation variables are the constants
// ".!1", ".!2", ... (numbered per back end); a temporary clause group is one
// backtrack point of the context. Clauses go straight into the context's
// CDCL solver (their handles are its clauses, deleted one by one by a
// garbage-collection pass), and Boolean model values are its assignment's.
class IC3TruxSolver : public IC3SatSolver {
public:
    IC3TruxSolver(ModelManager *model, const Configuration *config);
    ~IC3TruxSolver() override;

    TheoryLit new_var() override;
    void add_formula(const Term_ *f, TheoryLit label) override;
    using IC3SatSolver::add_clause;
    const void *add_clause(const std::vector<TheoryLit> &clause) override;
    // A check the context leaves undecided raises Prover::error (-4).
    bool solve(const std::vector<TheoryLit> &assumptions) override;
    lbool get_model_value(TheoryLit l) override;
    void get_unsat_core(hsh::HashSet<TheoryLit> &out) override;
    // enable_model is the interface's: the model is always readable.
    // An approximate query is one full check (its decision limit is not
    // used); a check the context leaves undecided answers l_Undef, so that
    // callers which must not read a refutation into it can tell.
    lbool solve_approx(const std::vector<TheoryLit> &assumptions, uint64_t decision_limit) override;
    void reset_heuristics() override;
    void begin_temp_clauses() override;
    void end_temp_clauses() override;
    void begin_perm_clauses() override;
    void end_perm_clauses() override;
    void begin_gc_clauses(TheoryLit frame_label) override { (void)frame_label; }
    const void *gc_mark_clause(const void *handle, const std::vector<TheoryLit> *clause, bool keep) override;
    TheoryLit end_gc_clauses() override;
    bool add_preferred_for_branching(TheoryLit l) override;
    bool build_smt_model() override;
    const Term_ *get_smt_model_value(const Term_ *t) override;
    bool has_var(const Term_ *t) override;
    void ensure_var(const Term_ *t) override;

private:
    // check_with_assumptions: 1 sat, 0 unsat, -1 undecided.
    int check(const std::vector<TheoryLit> &assumptions);

    ModelManager *model_;
    TermManager *tm_;
    std::unique_ptr<Configuration> config_;
    std::unique_ptr<Environment> env_;
    bool reopen_ = false;
    std::ostringstream names_;
    uint64_t next_var_ = 1;
    // The CDCL literals of the clause being added (2 x variable + sign).
    std::vector<dpll::Lit> clause_buf_;
    // Clauses a garbage-collection pass deletes at its end.
    hsh::HashSet<const dpll::Clause *> removal_;
    // Definitions the atoms of the clause being added need.
    std::vector<const Term_ *> defs_;
};

// The factory registered as "parvend".
class IC3TruxSolverFactory : public IC3SolverFactory {
public:
    IC3SatSolver *new_satsolver(ModelManager *model, OptionsManager *opts, bool use_ic3_role,
                                bool force_model) override;
    IC3SatSolverOptions *get_solveropts(OptionsManager *opts) override;
    // The interpolating refiner of implicit abstraction, owned by the caller.
    SmtAbsRefiner *new_absrefiner(SmtAbstractor *abstractor, OptionsManager *opts) override;
};

} // namespace trux::ic3
