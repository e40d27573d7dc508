// K-induction: base case and inductive step of every depth in one
// incremental solver, simple paths added lazily, optional implicit
// predicate abstraction with refinement of spurious base cases.
#include "ic3smt/kinduction.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/bmc.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/smtabsrefiner.h"
#include "ic3smt/smtabstractor.h"
#include "ic3smt/unroller.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/rusage.h"

#include <cstdio>

namespace trux::ic3 {

KInductionProver::KInductionProver(Logger *logger, ModelManager *model, OptionsManager *opts)
    : model_(model), opts_(opts), logger_(logger), clock_start_(get_cpu_time_sec())
{
}

KInductionProver::~KInductionProver() { clear(); }

void KInductionProver::clear()
{
    refiner_.reset();
    abstractor_.reset();
    unroller_.reset();
    solver_.reset();
    prop_index_ = -1;
    prop_ = trans_ = nullptr;
    assumptions_.clear();
    predicates_.clear();
    have_cex_ = base_undecided_ = step_gave_up_ = transcendental_ = false;
    num_simple_path_ = num_refinements_ = 0;
    solve_init_time_ = solve_step_time_ = refinement_time_ = prove_time_ = 0;
    clock_start_ = get_cpu_time_sec();
}

double KInductionProver::clock() const { return prove_time_ + (get_cpu_time_sec() - clock_start_); }

void KInductionProver::initialize(int prop_idx)
{
    clear();
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= model_->properties().size()) {
        throw Prover::error("invalid property index", -2);
    }
    const Property &p = model_->properties()[prop_idx];
    if (p.kind != Property::INVARIANT) throw Exception("K-induction engine supports only INVAR properties");
    prop_index_ = prop_idx;
    prop_ = p.formula;
    k_ = 0;
    TermManager *tm = model_->term_manager();
    abstraction_ = opts_->kind.use_abstraction && !model_->is_boolean_model();
    // Over the abstraction the IC3 solver role, else the plain-check one.
    // The labelled solver itself rather than a back end of the solver
    // factory: the factory's back end answers an undecided check as
    // unsatisfiable, so a base case it gives up on would pass and an
    // undecided step case would claim k-induction. Input: x in [0, 2],
    // x.next = x, property not (exp x = 3), violated by x = ln 3 and proved
    // that way (KInductionTest.UndecidedBaseCaseGivesNoVerdict).
    solver_.reset(new IC3LabelledSolver(
        tm, 1000, &opts_->parvendopts(abstraction_ ? OptionsManager::IC3SOLVER : OptionsManager::SOLVER).config));
    // Over exp, sin and the like a satisfiable query has no model the
    // solver can confirm, and refining its approximations may go on for
    // ever: the step case at depth 1 of x' = exp(-y), y' = sin(x) + i,
    // x - y <= 1 from x = 1, y = 2 refined sine lemmas at ever new points
    // and never ended. Such a check is given a time limit, and a step case
    // left undecided by it ends the search as one the theory gave up on.
    transcendental_ = (model_->features() & FEAT_TRANSCENDENTAL) != 0;
    if (transcendental_) solver_->set_time_limit(transcendental_check_seconds);
    unroller_.reset(new Unroller(model_));
    trans_ = model_->trans();
    init_label_ = solver_->new_var();
    solver_->add_labelled(init_label_, unroller_->at_time(model_->init(), 0));
    if (abstraction_) {
        abstractor_.reset(new SmtAbstractor(model_, true));
        refiner_.reset(IC3SolverFactory::get(opts_)->new_absrefiner(abstractor_.get(), opts_));
        if (!refiner_) throw Prover::error("the solver factory offers no abstraction refiner");
        refiner_->abstract_bool_vars = true;
        refiner_->initialize(prop_);
        trans_ = abstractor_->abstract(trans_);
    }
    base_labels_.clear();
    base_labels_.push_back(solver_->new_var());
    constrained_pairs_.clear();
    if (abstraction_) add_new_predicates(refiner_->get_initial_predicates());
}

bool KInductionProver::states_are_equal(int i, int j)
{
    if (abstraction_) {
        // The abstract states: the values of the predicates.
        for (const Term_ *p : predicates_) {
            lbool a = solver_->model_value(pred_labels_[unroller_->at_time(p, i)]);
            lbool b = solver_->model_value(pred_labels_[unroller_->at_time(p, j)]);
            if (a != l_Undef && b != l_Undef && a != b) return false;
        }
        return true;
    }
    for (const Term_ *s : model_->statevars()) {
        // A value the model cannot give (exp at a point other than 0)
        // leaves the two states possibly equal.
        const Term_ *a = solver_->value_if_exact(unroller_->at_time(s, i));
        const Term_ *b = solver_->value_if_exact(unroller_->at_time(s, j));
        if (a && b && a != b) return false;
    }
    return true;
}

void KInductionProver::add_simple_path_constraint(int i, int j)
{
    TermManager *tm = model_->term_manager();
    const Term_ *c = tm->false_term;
    for (const Term_ *s : model_->statevars()) {
        const Term_ *a = unroller_->at_time(s, i), *b = unroller_->at_time(s, j);
        c = tm->make_or(c, tm->make_not(model_->make_eq(a, b)));
    }
    solver_->add_labelled(base_labels_.back(), c);
    ++num_simple_path_;
}

void KInductionProver::add_pred_label(const Term_ *p, int t)
{
    const Term_ *pt = unroller_->at_time(p, t);
    const Term_ *l = solver_->new_var();
    pred_labels_[pt] = l;
    solver_->add(model_->make_eq(pt, l));
}

// The next state of p equals the abstraction of p's next-state copy: the
// abstract transition relation reaches the next state through the
// predicates only.
void KInductionProver::add_pred_link(const Term_ *p, int t)
{
    const Term_ *n = model_->next(p);
    solver_->add(unroller_->at_time(model_->make_eq(n, abstractor_->abstract(n)), t));
}

void KInductionProver::add_new_predicates(const std::vector<const Term_ *> &ps)
{
    for (const Term_ *p : ps) {
        predicates_.push_back(p);
        if (ic3_verbosity(logger_) >= 5) {
            ic3log(logger_, 5) << "[add_new_predicates:1] new predicate: " << outterm{model_->term_manager(), p} << endlog;
        }
        for (int t = 0; t <= k_; ++t) {
            add_pred_label(p, t);
            add_pred_link(p, t);
        }
    }
    // The simple-path constraints compared abstract states of the coarser
    // abstraction: off for good, added again where needed.
    for (const Term_ *l : base_labels_) solver_->add(model_->term_manager()->make_not(l));
    base_labels_.clear();
    base_labels_.push_back(solver_->new_var());
    constrained_pairs_.clear();
}

bool KInductionProver::refine_abstraction()
{
    if (!abstraction_) return false;
    double t0 = get_cpu_time_sec();
    ++num_refinements_;
    Witness trace;
    for (int t = 0; t <= k_; ++t) {
        Cube c;
        for (const Term_ *p : predicates_) {
            lbool v = solver_->model_value(pred_labels_[unroller_->at_time(p, t)]);
            if (v != l_Undef) c.push_back(TheoryLit(p, v == l_False));
        }
        trace.push_back(c);
    }
    bool spurious;
    try {
        spurious = refiner_->refine(trace);
    } catch (...) {
        refinement_time_ += get_cpu_time_sec() - t0;
        throw;
    }
    if (spurious) add_new_predicates(refiner_->get_new_predicates());
    refinement_time_ += get_cpu_time_sec() - t0;
    return spurious;
}

// The base case of a depth is an exact bounded check: an undecided one
// leaves every later depth untrusted (its step case could claim a proof),
// so the search ends without a verdict. A step case undecided by the time
// limit only leaves the property unproved at this depth; one the theory
// cannot decide ends the search too.
lbool KInductionProver::step()
{
    TermManager *tm = model_->term_manager();
    const int k = k_;
    const Term_ *g = solver_->new_var();
    solver_->add(tm->make_iff(g, unroller_->at_time(tm->make_not(prop_), k)));
    lbool r;
    for (;;) {
        assumptions_.clear();
        for (const Term_ *l : base_labels_) assumptions_.push_back(TheoryLit(l, false));
        assumptions_.push_back(TheoryLit(g, false));
        assumptions_.push_back(TheoryLit(init_label_, false));
        double t0 = get_cpu_time_sec();
        r = solver_->solve(assumptions_);
        solve_init_time_ += get_cpu_time_sec() - t0;
        if (r != l_True) break;
        if (!refine_abstraction()) {
            have_cex_ = true;
            return l_False;
        }
    }
    if (r == l_Undef) {
        if (ic3_verbosity(logger_) >= 3) ic3log(logger_, 3) << "k-induction: the base case at " << k << " is undecided" << endlog;
        base_undecided_ = true;
        return l_Undef;
    }
    assumptions_.back() = TheoryLit(init_label_, true);
    for (;;) {
        double t0 = get_cpu_time_sec();
        r = solver_->solve(assumptions_);
        solve_step_time_ += get_cpu_time_sec() - t0;
        if (r == l_False) return l_True;
        if (r == l_Undef && (!solver_->last_check_timed_out() || transcendental_)) {
            // The theory gave up (no lemma left, or a satisfiable query
            // over transcendental functions without a model): every
            // deeper step case asks it the same, so the search would never
            // end (y' = sin(x), x' = x + i, y < x from x = 1, y = 0).
            if (ic3_verbosity(logger_) >= 3) ic3log(logger_, 3) << "k-induction: the step case at " << k << " is undecided" << endlog;
            step_gave_up_ = true;
            return l_Undef;
        }
        if (r == l_Undef || k < 1) break;
        // A pair is constrained once: the states are compared by their
        // predicates under abstraction (and where a value is not exact),
        // so a pair whose constraint holds can still look equal, and
        // adding its constraint again changed nothing and solved the same
        // query for ever (seed 16 of the random linear systems of
        // kind_check.py, with kind.use_abstraction=true, never left depth 6:
        // ic3smt/random_kind_abstraction).
        bool added = false;
        for (int i = 0; i < k; ++i) {
            for (int j = i + 1; j <= k; ++j) {
                if (states_are_equal(i, j) &&
                    constrained_pairs_.insert((static_cast<uint64_t>(i) << 32) | static_cast<uint64_t>(j)).second) {
                    add_simple_path_constraint(i, j);
                    added = true;
                }
            }
        }
        if (!added) break;
    }
    if (ic3_verbosity(logger_) >= 3) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f", clock());
        ic3log(logger_, 3) << k << ": " << buf << endlog;
    }
    ++k_;
    // The property at depth k is a fact for every later query.
    solver_->add(tm->make_not(g));
    solver_->add(unroller_->at_time(trans_, k));
    for (const Term_ *p : predicates_) {
        add_pred_label(p, k + 1);
        add_pred_link(p, k);
    }
    return l_Undef;
}

lbool KInductionProver::prove(int prop_idx)
{
    double t0 = get_cpu_time_sec();
    try {
        initialize(prop_idx);
        const int bound = opts_->bmc.max_k;
        lbool r = l_Undef;
        for (int c = 0;; ++c) {
            r = step();
            if (r != l_Undef || base_undecided_ || step_gave_up_) break;
            if (search_bound_cb_) (*search_bound_cb_)(c);
            if (bound > 0 && c + 1 > bound) break;
        }
        prove_time_ += get_cpu_time_sec() - t0;
        return r;
    } catch (...) {
        prove_time_ += get_cpu_time_sec() - t0;
        throw;
    }
}

int KInductionProver::get_counterexample_trace(Witness &trace)
{
    if (!have_cex_ || !solver_) return -2;
    if (abstraction_) return refiner_->get_counterexample_trace(trace);
    // Over exp, sin and the like the solver builds no model of its own: a
    // value it gives for a state past the initial one may be no value of
    // the functions (x' = exp(-x), y' = x + 1, y < 0.5 from x = y = 0: the
    // base case at depth 1 is satisfiable, yet x read 0 at step 1, not
    // exp(0) = 1, and the trace did not replay). The trace is refused; the
    // initial states alone come from the exact initial formula.
    if (transcendental_ && k_ > 0) return -2;
    TraceFunctionTerms funs(model_);
    try {
        for (int t = 0; t <= k_; ++t) {
            trace.push_back(model_step_values(model_, *unroller_, *solver_, t, t < k_));
            if (t == 0) add_function_values(model_, *unroller_, *solver_, funs.init_only, 0, false, trace.back());
            add_function_values(model_, *unroller_, *solver_, funs.trans, t, false, trace.back());
        }
    } catch (Exception &e) {
        if (!is_transcendental_model_refusal(e)) throw;
        trace.clear();
        return -2;
    }
    return -1;
}

// A k-inductive property has no inductive invariant of its own: the list
// stays empty. (The abstraction predicates are no invariant clauses: a
// predicate that holds initially, or one that only the property's
// negation makes, would be claimed to hold in every reachable state: over
// a counter x0 running from 0 to 3, the predicates x0 = 0 and x0 <= 3 would
// make the invariant x0 = 0.)
bool KInductionProver::get_final_invariant(Witness &clauses)
{
    (void)clauses;
    return true;
}

Stats KInductionProver::get_stats() const
{
    Stats out;
    add_stat(out, "reached_k", k_);
    add_stat(out, "num_simple_path_path_constraints", num_simple_path_);
    const bool abs = opts_->kind.use_abstraction;
    if (abs) {
        add_stat(out, "num_refinements", num_refinements_);
        add_stat(out, "num_predicates", static_cast<unsigned long>(predicates_.size()));
    }
    add_stat(out, "solve_init_time", solve_init_time_);
    add_stat(out, "solve_step_time", solve_step_time_);
    if (abs) add_stat(out, "refinement_time", refinement_time_);
    add_stat(out, "prove_time", prove_time_);
    return out;
}

} // namespace trux::ic3
