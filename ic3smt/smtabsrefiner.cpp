// The predicate set of implicit abstraction and its interpolating refiner.
#include "ic3smt/smtabsrefiner.h"

#include "ic3smt/ic3solver.h"
#include "ic3smt/linutils.h"
#include "ic3smt/liveness.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/predrefminimizer.h"
#include "ic3smt/smtabstractor.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "base/Sort.h"

#include <algorithm>
#include <iostream>
#include <string>

namespace trux::ic3 {

namespace {
// Keeps the predicates of an abstraction together with the formula that links them to the
// transition relation, and extends both from spurious counterexamples. Predicates from the initial
// formulas, from callers and from interpolants all pass through add_new_predicates, which updates
// the list, the lookup set and the link together. The interpolating class asserts a trace on the
// concrete unrolling: a refutation yields new predicates, any other answer a stored concrete
// trace. The initial formula and the property must be set before the first request for initial
// predicates, which reads both.
bool term_id_lt(const Term_ *a, const Term_ *b) { return a->id < b->id; }
} // namespace

// Takes the model from the abstractor, so that unrolling and abstraction work on the same terms.
// The abstractor and the options are held as plain pointers and must outlive the refiner.
SmtAbsRefiner::SmtAbsRefiner(SmtAbstractor *abstractor, OptionsManager *opts)
    : abstractor_(abstractor), model_(abstractor->model()), unroller_(new Unroller(abstractor->model())), opts_(opts)
{
}

SmtAbsRefiner::~SmtAbsRefiner() = default;

void SmtAbsRefiner::set_trans(const Term_ *t)
{
    trans_ = t;
    // Recomputed here so that abs_trans_ stays in step with trans_.
    abs_trans_ = abstractor_->abstract(t);
}

void SmtAbsRefiner::initialize(const Term_ *prop)
{
    set_init(model_->init());
    set_trans(model_->trans());
    set_property(prop);
    // True is the neutral start of the conjunction: with no predicate registered, nothing ties the
    // next state to its abstract copies.
    link_ = model_->term_manager()->true_term;
}

// Registers what new_preds_ holds, without looking for duplicates: callers that collect atoms
// filter them against known_ first. The link is only ever conjoined to, so the links of earlier
// predicates stay in force.
void SmtAbsRefiner::add_new_predicates()
{
    TermManager *tm = model_->term_manager();
    for (const Term_ *p : new_preds_) {
        all_preds_.push_back(p);
        known_.insert(p);
        // For a predicate x > 3 this is x' > 3, and the conjunct added says x' > 3 <-> x^ > 3,
        // with x^ the abstract copy of x'.
        const Term_ *n = model_->next(p);
        link_ = tm->make_and(link_, model_->make_eq(n, abstractor_->abstract(n)));
    }
}

bool SmtAbsRefiner::read_initial_predicates(std::vector<const Term_ *> &ps)
{
    size_t before = ps.size();
    TermManager *tm = model_->term_manager();
    for (const Term_ *p : model_->predicates()) {
        // With Boolean variables left concrete, a predicate that is just such a variable would add
        // nothing, so it is left out. The predicates given by callers are not filtered this way.
        if (!abstract_bool_vars && p->arity() == 0 && tm->is_constant(p->symbol)) continue;
        ps.push_back(p);
    }
    ps.insert(ps.end(), given_preds_.begin(), given_preds_.end());
    return ps.size() > before;
}

const std::vector<const Term_ *> &SmtAbsRefiner::get_initial_predicates()
{
    // Later calls do no collecting: new_preds_ then holds whatever the last refinement or
    // registration left there.
    if (have_initial_) return new_preds_;
    have_initial_ = true;
    TermManager *tm = model_->term_manager();
    candidates_.clear();
    get_predicates(tm, prop_, candidates_, abstract_bool_vars);
    get_predicates(tm, init_, candidates_, abstract_bool_vars);
    for (const Term_ *c : candidates_) {
        if (!known_.count(c)) new_preds_.push_back(c);
    }
    // The candidates come out of a hash set; sorting by term id gives an order that does not
    // depend on hashing.
    sortimpl::sort(new_preds_.data(), new_preds_.size(), term_id_lt);
    // The model's and the callers' predicates are appended behind the sorted part, so a second
    // sort is needed, but only when something was appended.
    if (read_initial_predicates(new_preds_)) sortimpl::sort(new_preds_.data(), new_preds_.size(), term_id_lt);
    add_new_predicates();
    return new_preds_;
}

bool SmtAbsRefiner::refine(const Witness &) { throw Prover::error("refinement failure: ", -5); }

int SmtAbsRefiner::get_counterexample_trace(Witness &out)
{
    if (cex_.empty()) return -2;
    out = cex_;
    return -1;
}

// Asserts the initial formula at time 0, one transition between each two neighbouring cubes, and
// each cube's literals at its own time. Three cubes give the transitions at times 0 and 1 and
// literals at times 0 to 2.
bool SmtAbsRefiner::debug_check_concrete_bug(const Witness &trace)
{
    // A fresh solver of the plain solving role; every formula for good.
    IC3SolverFactory *factory = IC3SolverFactory::get(opts_);
    if (!factory) throw Prover::error("unknown solver: " + opts_->ic3core.solver, -1);
    std::unique_ptr<IC3SatSolver> solver(factory->new_satsolver(model_, opts_, false, false));
    TermManager *tm = model_->term_manager();
    int n = static_cast<int>(trace.size());
    if (n > 0) solver->add_formula(unroller_->at_time(init_, 0), TheoryLit());
    for (int i = 0; i < n; ++i) {
        if (i + 1 < n) solver->add_formula(unroller_->at_time(trans_, i), TheoryLit());
        for (const TheoryLit &l : trace[i]) solver->add_formula(unroller_->at_time(lit_to_term(tm, l), i), TheoryLit());
    }
    return solver->solve({});
}

// Only stores the predicates. They are read once, by the first get_initial_predicates, so this has
// to be called before it.
void SmtAbsRefiner::add_initial_predicates(const std::vector<const Term_ *> &ps)
{
    given_preds_.insert(given_preds_.end(), ps.begin(), ps.end());
}

void SmtAbsRefiner::add_predicates(const std::vector<const Term_ *> &ps)
{
    new_preds_ = ps;
    candidates_.clear();
    add_new_predicates();
    // Emptied again so that get_new_predicates does not report predicates the caller supplied
    // itself.
    new_preds_.clear();
}

void SmtAbsRefiner::set_predicates(const std::vector<const Term_ *> &ps)
{
    // Conjuncts cannot be taken out of the link, so replacing the set means building it again from
    // true.
    link_ = model_->term_manager()->true_term;
    // Copied before all_preds_ is cleared: ps may be the very vector that get_all_predicates
    // returned.
    new_preds_ = ps;
    all_preds_.clear();
    known_.clear();
    candidates_.clear();
    add_new_predicates();
    new_preds_.clear();
}

unsigned long SmtAbsRefiner::count_atoms(ModelManager *model, const Term_ *f)
{
    AtomCollector cb(model->term_manager(), nullptr);
    TermVisitor<AtomCollector> v(&cb);
    v.visit(f, true);
    return cb.count;
}

// --- interpolating refiner -------------------------------------------------------------------------

SmtItpAbsRefiner::SmtItpAbsRefiner(SmtAbstractor *abstractor, OptionsManager *opts)
    : SmtAbsRefiner(abstractor, opts), config_(new Configuration(opts->parvendopts(OptionsManager::ITP).config))
{
    // The interpolation role's configuration (proofs, interpolation, lazy
    // bit-vectors); the model of a real path is read from it too.
    config_->model_generation = true;
    // The minimizer gets a plain pointer to the unroller, which the base class owns and which
    // therefore outlives it.
    minimizer_.reset(new PredRefMinimizer(model_, opts, abstractor, unroller_.get()));
}

// The environment was built on a pointer to config_, so it goes first, while the configuration and
// the minimizer still exist.
SmtItpAbsRefiner::~SmtItpAbsRefiner()
{
    env_.reset();
    minimizer_.reset();
}

bool SmtItpAbsRefiner::refine(const Witness &trace)
{
    // Errors of the prover pass through with their own text and code; other solver exceptions are
    // turned into a prover error with code -5. The specific handler has to stay in front of the
    // general one.
    try {
        return do_refine(trace);
    } catch (Prover::error &) {
        throw;
    } catch (Exception &e) {
        throw Prover::error(std::string("refinement failure: ") + e.what(), -5);
    }
}

// Conjoins the literals of a cube, at time t or, for a negative t, over the untimed variables. An
// empty cube gives true.
const Term_ *SmtItpAbsRefiner::cube2term(const Cube &c, int t)
{
    TermManager *tm = model_->term_manager();
    const Term_ *f = tm->true_term;
    for (const TheoryLit &l : c) {
        const Term_ *a = t < 0 ? l.atom() : unroller_->at_time(l.atom(), t);
        f = tm->make_and(f, l.negated() ? tm->make_not(a) : a);
    }
    return f;
}

void SmtItpAbsRefiner::add_concrete_step(int i)
{
    // The initial formula shares group 0 with the first transition, so that the first interpolant
    // already summarises the initial states and one step.
    env_->set_interpolation_group(groups_[i]);
    if (i == 0) env_->assert_formula(unroller_->at_time(init_, 0));
    env_->assert_formula(unroller_->at_time(trans_, i));
}

void SmtItpAbsRefiner::create_concrete_bmc_path(int k)
{
    for (int i = 0; i < k; ++i) add_concrete_step(i);
}

bool SmtItpAbsRefiner::debug_check_abstraction(const Witness &trace)
{
    int n = static_cast<int>(trace.size());
    if (n == 0) return true;
    TermManager *tm = model_->term_manager();
    Configuration config(opts_->parvendopts(OptionsManager::SOLVER).config);
    Environment env(&config, false);
    TermManager *etm = env.get_term_manager();
    auto copy = [&](const Term_ *t) { return etm->copy_term(tm, t); };
    // The test of cube 0 against the negated initial formula is undone afterwards, otherwise that
    // negation would constrain the path below.
    env.push_backtrack_point();
    env.assert_formula(copy(cube2term(trace[0], 0)));
    env.assert_formula(copy(tm->make_not(unroller_->at_time(init_, 0))));
    // Cube 0 lies inside the initial states only if the cube with the negated initial formula is
    // unsatisfiable; an undecided answer counts as outside.
    bool outside_init = env.check() != 0;
    env.pop_backtrack_point();
    if (outside_init) return false;
    env.assert_formula(copy(cube2term(trace[n - 1], n - 1)));
    std::vector<Environment::Literal> labels;
    // Walks backwards and never retracts, so each check covers the whole suffix. With three cubes
    // the first check covers steps 1 and 2, the second adds step 0.
    for (int i = n - 2; i >= 0; --i) {
        env.assert_formula(copy(unroller_->at_time(abs_trans_, i)));
        env.assert_formula(copy(cube2term(trace[i], i)));
        for (size_t k = 0; k < all_preds_.size(); ++k) {
            std::string name = ".pred." + std::to_string(k) + "." + std::to_string(i);
            // Each link is asserted as label -> link and switched on by assuming the label, so an
            // unsat core names the links involved: .pred.2.0 is predicate 2 at step 0.
            const Term_ *label = etm->make_constant(etm->make_symbol(name, etm->bool_type));
            const Term_ *n1 = model_->next(all_preds_[k]);
            const Term_ *link = unroller_->at_time(model_->make_eq(n1, abstractor_->abstract(n1)), i);
            env.assert_formula(etm->make_or(etm->make_not(label), copy(link)));
            labels.push_back({label, false});
        }
        // Only a definite unsat fails the trace; an undecided check lets the walk go on.
        if (env.check_with_assumptions(labels) == 0) {
            std::vector<Environment::Literal> core;
            env.get_unsat_assumptions(core);
            for (const Environment::Literal &l : core) {
                std::string t = env.to_smt2_string(l.term);
                std::cout << (l.negated ? "(not " + t + ")" : t) << "\n";
            }
            return false;
        }
    }
    return true;
}

namespace {
// A solver whose calls are written to the file as an SMT-LIB 2 script.
// The interpolation problem needs interpolation on: in a default
// configuration its first group already fails with "Interpolation not
// enabled in this environment" (for any trace of two cubes or more).
Configuration traced_config(const std::string &file, bool interpolation)
{
    Configuration config;
    config.interpolation = interpolation;
    config.debug.api_call_trace = 1;
    config.debug.api_call_trace_filename = file;
    return config;
}
} // namespace

void SmtItpAbsRefiner::debug_dump_interpolation(const Witness &trace, const std::string &file)
{
    int n = static_cast<int>(trace.size());
    if (n == 0) return;
    Configuration config = traced_config(file, true);
    Environment env(&config, model_->term_manager(), true);
    TermManager *tm = model_->term_manager();
    for (int i = 0; i + 1 < n; ++i) {
        // One group per step, holding the cube, the transition and, at step 0, the initial
        // formula; the last cube gets a group to itself. Three cubes make three groups.
        env.set_interpolation_group(env.new_interpolation_group());
        const Term_ *f = cube2term(trace[i], i);
        if (i == 0) f = tm->make_and(f, unroller_->at_time(init_, 0));
        env.assert_formula(tm->make_and(f, unroller_->at_time(trans_, i)));
    }
    env.set_interpolation_group(env.new_interpolation_group());
    env.assert_formula(cube2term(trace[n - 1], n - 1));
    // The answer is not used; the call is made so that the check appears in the written script.
    env.check();
}

void SmtItpAbsRefiner::debug_dump_interpolants(const Witness &trace, const std::vector<const Term_ *> &itps,
                                               const std::string &file)
{
    int n = static_cast<int>(trace.size());
    if (n == 0) return;
    Configuration config = traced_config(file, false);
    Environment env(&config, model_->term_manager(), true);
    TermManager *tm = model_->term_manager();
    // F_i for each interpolant index i, then the last cube as the final F.
    std::vector<const Term_ *> parts;
    // Interpolant i separates steps 0 to i from the rest, so a trace of n cubes has use for at
    // most n - 1 of them; further ones are ignored.
    for (size_t i = 0; i < itps.size() && static_cast<int>(i) + 1 < n; ++i) {
        int t = static_cast<int>(i);
        const Term_ *f = cube2term(trace[i], t);
        if (t == 0) f = tm->make_and(f, unroller_->at_time(init_, 0));
        parts.push_back(tm->make_and(f, unroller_->at_time(trans_, t)));
    }
    parts.push_back(cube2term(trace[n - 1], n - 1));
    // Splits the parts after index j: with three parts, j = 0 sets part 0 against parts 1 and 2,
    // and j = 1 sets parts 0 and 1 against part 2.
    for (size_t j = 0; j + 1 < parts.size(); ++j) {
        const Term_ *a = tm->true_term, *b = tm->true_term;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i <= j) a = tm->make_and(a, parts[i]);
            else b = tm->make_and(b, parts[i]);
        }
        const Term_ *itp = itps[j];
        env.push_backtrack_point();
        // Unsatisfiable exactly when a implies the interpolant and the interpolant contradicts b,
        // which tests both conditions in one check. The surrounding push and pop keep the checks
        // independent.
        env.assert_formula(tm->make_or(tm->make_and(a, tm->make_not(itp)), tm->make_and(itp, b)));
        env.check();
        env.pop_backtrack_point();
    }
}

// Puts cube i in the group of transition i, and the last cube in the final group. When earlier
// cubes are not considered, the call asserts nothing and leaves the current group unchanged.
void SmtItpAbsRefiner::add_trace_elem(const Witness &trace, int i, int final_group)
{
    int j = static_cast<int>(trace.size()) - 1;
    if (i < j && opts_->vexil.refine_consider_trace) {
        env_->set_interpolation_group(groups_[i]);
        env_->assert_formula(cube2term(trace[i], i));
    } else if (i == j) {
        env_->set_interpolation_group(final_group);
        env_->assert_formula(cube2term(trace[j], j));
    }
}

bool SmtItpAbsRefiner::do_refine(const Witness &trace)
{
    // The old environment is destroyed before its successor is built on the same configuration;
    // build_cex_trace may also have left a plain solving one here.
    env_.reset();
    env_.reset(new Environment(config_.get(), model_->term_manager(), false));
    groups_.clear();
    last_check_ = -1;
    int n = static_cast<int>(trace.size());
    // One group per transition, n - 1 in all, created before anything is asserted because every
    // mode indexes groups_ by step.
    for (int i = 0; i + 1 < n; ++i) groups_.push_back(env_->new_interpolation_group());
    int final_group = env_->new_interpolation_group();
    int mode = opts_->vexil.refinement_mode;
    bool sat;
    if (n == 1) {
        add_trace_elem(trace, 0, final_group);
        // The single cube is also the last one, so the initial formula lands in the final group
        // that add_trace_elem has just selected.
        env_->assert_formula(unroller_->at_time(init_, 0));
        sat = (last_check_ = env_->check()) != 0;
    } else if (mode == 1) {
        // Growing prefixes: transition i is added only once the path up to cube i is not refuted.
        // Four cubes lead to at most three checks, after cubes 1, 2 and 3, and an early unsat
        // leaves the later groups empty.
        add_concrete_step(0);
        add_trace_elem(trace, 0, final_group);
        sat = true;
        for (int i = 1; i + 1 < n && sat; ++i) {
            add_trace_elem(trace, i, final_group);
            sat = (last_check_ = env_->check()) != 0;
            if (sat) add_concrete_step(i);
        }
        if (sat) {
            add_trace_elem(trace, n - 1, final_group);
            sat = (last_check_ = env_->check()) != 0;
        }
    } else if (mode == 2) {
        // Growing suffixes, from the bad state back. With four cubes the checks follow cubes 2, 1
        // and 0; the initial formula comes in with transition 0, just before the last check.
        add_trace_elem(trace, n - 1, final_group);
        add_concrete_step(n - 2);
        sat = true;
        for (int i = n - 2; i >= 1 && sat; --i) {
            add_trace_elem(trace, i, final_group);
            sat = (last_check_ = env_->check()) != 0;
            if (sat) add_concrete_step(i - 1);
        }
        if (sat) {
            add_trace_elem(trace, 0, final_group);
            sat = (last_check_ = env_->check()) != 0;
        }
    } else {
        for (int i = 0; i < n; ++i) add_trace_elem(trace, i, final_group);
        create_concrete_bmc_path(n - 1);
        sat = (last_check_ = env_->check()) != 0;
    }
    if (sat) {
        build_cex_trace(n);
        return false;
    }
    // Has to run while env_ still holds the refutation, as the interpolants are read from it.
    extract_new_predicates(n - 1, final_group);
    minimize_new_predicates(trace);
    // Registered last, so that the minimizer still sees the link without the new predicates.
    add_new_predicates();
    return true;
}

// Asks for one interpolant per prefix of the groups, with the prefix as the A side: {g0}, {g0, g1}
// and so on, finally with the last cube's group added. Untiming maps the atoms of all steps to the
// same variables, so the candidate set merges repeated ones.
void SmtItpAbsRefiner::extract_new_predicates(int n, int final_group)
{
    TermManager *tm = model_->term_manager();
    candidates_.clear();
    std::vector<int> a;
    for (int j = 0; j < n; ++j) {
        a.push_back(groups_[j]);
        const Term_ *itp = env_->get_interpolant(a);
        if (itp) get_predicates(tm, unroller_->untime(itp), candidates_, abstract_bool_vars);
    }
    a.push_back(final_group);
    const Term_ *itp = env_->get_interpolant(a);
    if (itp) get_predicates(tm, unroller_->untime(itp), candidates_, abstract_bool_vars);
    new_preds_.clear();
    for (const Term_ *c : candidates_) {
        // Atoms registered earlier are dropped, as linking them again would not sharpen the
        // abstraction.
        if (!known_.count(c)) new_preds_.push_back(c);
    }
    sortimpl::sort(new_preds_.data(), new_preds_.size(), term_id_lt);
}

void SmtItpAbsRefiner::minimize_new_predicates(const Witness &trace)
{
    if (opts_->vexil.refine_minimize_preds && !(*minimizer_)(trace, trans_, link_, new_preds_)) {
        throw Prover::error("refinement failure (predicates do not block the cex)", -5);
    }
    // Without a new predicate the abstraction would stay as it was and could produce the same
    // trace again, so this is an error.
    if (new_preds_.empty()) throw Prover::error("refinement failure (no new predicate found)", -5);
}

const Term_ *SmtItpAbsRefiner::get_model_value(const Term_ *t)
{
    try {
        return env_->get_model_value(t);
    } catch (Prover::error &) {
        throw;
    } catch (Exception &e) {
        throw Prover::error(std::string("refinement failure: ") + e.what(), -5);
    }
}

// Rebuilds an application over evaluated arguments and asks the model for anything else. With x =
// 3 at step i, f(g(x)) becomes f(g(3)). One argument without a value makes the whole result null.
const Term_ *SmtItpAbsRefiner::eval_in_model(const Term_ *t, int i)
{
    TermManager *tm = model_->term_manager();
    if (tm->is_uninterpreted_function(t->symbol)) {
        std::vector<const Term_ *> args;
        args.reserve(t->symbol->arity);
        for (uint64_t k = 0; k < t->symbol->arity; ++k) {
            const Term_ *a = eval_in_model(t->children[k], i);
            if (!a) return nullptr;
            args.push_back(a);
        }
        return tm->make_term(t->symbol, args);
    }
    // An argument without a timed version has no value to show.
    const Term_ *ti = unroller_->at_time(t, i);
    return ti ? get_model_value(ti) : nullptr;
}

void SmtItpAbsRefiner::add_to_cex(const std::vector<const Term_ *> &terms, Cube &step, int i)
{
    TermManager *tm = model_->term_manager();
    for (const Term_ *t : terms) {
        const Term_ *ti = unroller_->at_time(t, i);
        // Terms with no version at this step are left out of the cube.
        if (!ti) continue;
        const Term_ *v = get_model_value(ti);
        // An application is shown over the values of its arguments.
        if (tm->is_uninterpreted_function(t->symbol)) {
            t = eval_in_model(t, i);
            if (!t) continue;
        }
        step.push_back(term_to_lit(tm, model_->make_eq(t, v)));
    }
}

void SmtItpAbsRefiner::build_cex_trace(int n)
{
    TermManager *tm = model_->term_manager();
    cex_.clear();
    // The model of the interpolating solver is not trusted for every
    // theory: it is computed again by the plain solving role.
    unsigned f = model_->features();
    // Keeps the first model only for known features without floating point, arrays or bit-vectors,
    // and not for integers together with uninterpreted functions. Integers alone keep it; a
    // feature set of 0 does not.
    bool keep = f != 0 && !(f & (FEAT_FP | FEAT_ARRAY | FEAT_BV)) &&
                !((f & FEAT_INT) && (f & FEAT_UF));
    if (!keep) {
        std::vector<const Term_ *> asserted;
        // Taken before the environment is reset; the terms belong to the model's term manager and
        // survive it.
        env_->get_asserted_formulas(asserted);
        Configuration saved(*config_);
        opts_->parvendopts(OptionsManager::SOLVER).config.copy_to(config_.get());
        config_->model_generation = true;
        env_.reset();
        env_.reset(new Environment(config_.get(), tm, false));
        groups_.clear();
        // The interpolation settings go back into config_ at once, so that the next refinement
        // builds an interpolating environment again.
        saved.copy_to(config_.get());
        for (const Term_ *a : asserted) env_->assert_formula(a);
        // This check decides the path from now on.
        last_check_ = env_->check();
        // Here an undecided answer is an error too, since values are about to be read from this
        // model.
        if (last_check_ != 1) throw Prover::error("refinement failure", -5);
    }
    std::vector<const Term_ *> uf_init, uf_trans;
    model_->get_init_uninterpreted_functions(uf_init);
    model_->get_trans_uninterpreted_functions(uf_trans, true);
    uf_init.erase(std::remove_if(uf_init.begin(), uf_init.end(),
                                 [&](const Term_ *t) {
                                     // Applications that also occur in the transition relation are
                                     // shown at every step anyway, so step 0 would list them
                                     // twice. The binary search relies on uf_trans being in
                                     // ascending term id.
                                     return std::binary_search(uf_trans.begin(), uf_trans.end(), t, term_id_lt);
                                 }),
                  uf_init.end());
    for (int i = 0; i < n; ++i) {
        cex_.emplace_back();
        add_to_cex(model_->statevars(), cex_.back(), i);
        add_to_cex(model_->inputs(), cex_.back(), i);
        if (i == 0) add_to_cex(uf_init, cex_.back(), i);
        add_to_cex(uf_trans, cex_.back(), i);
    }
}

} // namespace trux::ic3
