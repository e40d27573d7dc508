// Bad parameter regions from counterexamples (projections of the
// counterexample formula onto the parameters), the good region and its
// minimisation.
#include "ic3smt/paramregion.h"

#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/existelim/existelim.h"
#include "smt/existelim/fmelim.h"
#include "smt/la/lasolver.h"
#include "smt/preprocessing/constraintencoder.h"
#include "smt/preprocessing/toplevelpropagator.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/terminationtest.h"
#include "base/Sort.h"

#include <algorithm>

namespace trux::ic3 {

namespace {

bool is_var(const TermManager *tm, const Term_ *t) { return tm->is_constant(t->symbol) && !tm->is_number(t->symbol); }

} // namespace

namespace {

// The pivot budget of a trace projection: it covers the projection running
// now and the one completed just before it.
class FMElimTerminationTest : public TerminationTest {
public:
    FMElimTerminationTest(const existelim::FMElim *fm, int64_t limit) : fm(fm), limit(limit) {}
    void operator()() const override
    {
        int64_t count = base;
        if (fm->current_solver) count += static_cast<int64_t>(fm->current_solver->num_pivots_);
        if (limit < count) {
            fired = true;
            throw TerminationTest::terminated("");
        }
    }

    const existelim::FMElim *fm;
    int64_t limit;
    int64_t base = 0;
    mutable bool fired = false;
};

// The model hook of the trace projection: projects each model (the base
// callback), and notes whether the last one was projected completely.
class ParamRegionHook : public existelim::ExistElimCallback {
public:
    ParamRegionHook(TermManager *tm, Logger *logger, existelim::FMElim &fm, FMElimTerminationTest *test)
        : ExistElimCallback(tm, logger, fm, nullptr, 0), fm_(&fm), test_(test)
    {
    }
    bool operator()(const std::vector<TheoryLit> &model) const override
    {
        completed = false;
        const size_t pending = pending_clauses.size();
        bool go_on;
        try {
            go_on = ExistElimCallback::operator()(model);
        } catch (TerminationTest::terminated &) {
            while (pending_clauses.size() > pending) pending_clauses.pop_back();
            return false;
        }
        completed = true;
        test_->base = fm_->last_num_pivots;
        return go_on;
    }

    mutable bool completed = false;

private:
    existelim::FMElim *fm_;
    FMElimTerminationTest *test_;
};

// preg_lt: fewer literals first; then, at the first position where they
// differ, the smaller atom id first, and for the same atom the negative
// literal first.
bool preg_lt(const FrameCube &a, const FrameCube &b)
{
    if (a.lits.size() != b.lits.size()) return a.lits.size() < b.lits.size();
    for (size_t i = 0; i < a.lits.size(); ++i) {
        const TheoryLit &x = a.lits[i], &y = b.lits[i];
        if (x.atom() != y.atom()) return x.atom()->id < y.atom()->id;
        if (x.negated() != y.negated()) return x.negated();
    }
    return false;
}

bool term_id_lt(const Term_ *a, const Term_ *b) { return a->id < b->id; }

} // namespace

ParamRegionExtractor::ParamRegionExtractor(ModelManager *model, OptionsManager *opts)
    : model_(model), opts_(opts), tm_(model->term_manager()), unroller_(new Unroller(model)),
      good_region_(model->term_manager()->true_term), monotonic_(opts->ic3param.param_monotonic)
{
}

ParamRegionExtractor::~ParamRegionExtractor() = default;

void ParamRegionExtractor::initialize(const Term_ *property, const std::vector<const Term_ *> &params)
{
    property_ = property;
    param_list_ = params;
    bool_params_ = true;
    if (params.empty()) return;
    for (const Term_ *p : params) params_.insert(p);
    for (const Term_ *p : params) {
        if (p->symbol->get_output_type() != tm_->bool_type) {
            bool_params_ = false;
            if (monotonic_) throw Exception("non-Boolean parameters incompatible with monotonic option");
            break;
        }
    }
}

const Term_ *ParamRegionExtractor::get_init() const { return model_->init(); }

const Term_ *ParamRegionExtractor::get_trans() const { return model_->trans(); }

const Term_ *ParamRegionExtractor::cube2term(const Cube &c) const
{
    const Term_ *f = tm_->true_term;
    for (const TheoryLit &l : c) f = tm_->make_and(f, lit_to_term(tm_, l));
    return f;
}

const Term_ *ParamRegionExtractor::get_timed(const Term_ *t, int k) { return unroller_->at_time(t, k); }

void ParamRegionExtractor::get_vars(const Term_ *t, std::vector<const Term_ *> &out)
{
    // Each variable once per call; entries already in out stay (callers
    // that join several calls sort and drop repeats).
    hsh::HashSet<const Term_ *> seen;
    std::vector<const Term_ *> stack{t};
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (!seen.insert(u).second) continue;
        if (is_var(tm_, u)) out.push_back(u);
        for (uint64_t i = u->arity(); i-- > 0;) stack.push_back(u->children[i]);
    }
}

std::vector<const Term_ *> ParamRegionExtractor::vars_to_eliminate(const Term_ *t,
                                                                   const hsh::HashSet<const Term_ *> &keep)
{
    vars_.clear();
    get_vars(t, vars_);
    sortimpl::sort(vars_.data(), vars_.size(), term_id_lt);
    vars_.erase(std::unique(vars_.begin(), vars_.end()), vars_.end());
    std::vector<const Term_ *> out;
    for (const Term_ *v : vars_) {
        if (!keep.count(v)) out.push_back(v);
    }
    vars_ = out;
    return out;
}

void ParamRegionExtractor::add_constraint(const Term_ *c)
{
    good_region_ = tm_->make_and(good_region_, c);
    min_region_ = nullptr;
}

const Term_ *ParamRegionExtractor::extract_region(const Witness &trace, bool use_cube)
{
    if (trace.empty()) throw Exception("parameter region of an empty trace. This should not happen");
    if (bool_params_) return extract_sat_region(trace);
    if (use_cube) return extract_smt_region(trace[0]);
    return extract_smt_region(trace);
}

// The bad cube is the parameter literals of the trace's first state (in
// monotonic mode its false parameters only: every valuation that fails at
// least those is bad as well); without one every valuation is bad.
const Term_ *ParamRegionExtractor::extract_sat_region(const Witness &trace)
{
    Cube clause;
    const Term_ *bad = tm_->true_term;
    for (const TheoryLit &l : trace[0]) {
        if (!params_.count(l.atom()) || (monotonic_ && !l.negated())) continue;
        clause.push_back(~l);
        bad = tm_->make_and(bad, lit_to_term(tm_, l));
    }
    clauses_.emplace_back(clause);
    const Term_ *c = tm_->make_not(bad);
    add_constraint(c);
    return c;
}

// The bad region of the first cube: its projection onto the parameters. A
// cube without disequalities is projected by one Fourier-Motzkin
// elimination of its literals, any other by the full elimination; the
// eliminators' errors reach the caller.
const Term_ *ParamRegionExtractor::extract_smt_region(const Cube &cube)
{
    fm_lits_.clear();
    vars_.clear();
    bool diseq = false;
    for (const TheoryLit &l : cube) {
        if (l.negated() && tm_->is_equality(l.atom()->symbol)) diseq = true;
        else fm_lits_.push_back(l);
        get_vars(l.atom(), vars_);
    }
    sortimpl::sort(vars_.data(), vars_.size(), term_id_lt);
    vars_.erase(std::unique(vars_.begin(), vars_.end()), vars_.end());
    std::vector<const Term_ *> elim;
    for (const Term_ *v : vars_) {
        if (!params_.count(v)) elim.push_back(v);
    }
    vars_ = elim;
    const Term_ *bad = nullptr;
    Logger logger;  // the elimination's own, silent
    if (!diseq && opts_->ic3param.use_fm_elimination) {
        existelim::FMElim fm(tm_, &logger, tm_->false_term, elim, false, true);
        fm_result_.clear();
        fm(fm_lits_, fm_result_);
        bad = tm_->true_term;
        for (const TheoryLit &l : fm_result_) bad = tm_->make_and(bad, lit_to_term(tm_, l));
    } else {
        existelim::ExistElimOptions o;
        o.toplevel_propagation = false;
        o.boolean_simplifications = false;
        o.remove_redundant_constraints = false;
        bad = existelim::exist_elim(tm_, &logger, cube2term(cube), elim, existelim::FM, o);
    }
    const Term_ *c = tm_->make_not(bad);
    add_constraint(c);
    return c;
}

// The bad region of the trace: the parameter values for which some run
// from an initial state in the good region along the trace's Boolean
// values reaches the target (the bad states, or with a length limit m the
// cube at position m, all of whose states reach them) within the trace's
// length.
const Term_ *ParamRegionExtractor::extract_smt_region(const Witness &trace)
{
    int n = static_cast<int>(trace.size());
    const Term_ *S = get_timed(tm_->make_and(get_init(), good_region_), 0);
    const Term_ *T = get_trans();
    const Term_ *G = tm_->make_not(property_);
    const int m = opts_->ic3param.param_blktrace_maxlen;
    if (m >= 0 && m < n) {
        G = cube2term(trace[m]);
        n = m;
    }
    const Term_ *R = get_timed(G, n);
    if (n >= 1) {
        S = tm_->make_and(S, get_timed(T, 0));
        for (int i = 1; i < n; ++i) {
            S = tm_->make_and(S, get_timed(T, i));
            R = tm_->make_or(R, get_timed(G, i));
        }
    }
    const Term_ *F = tm_->make_and(S, R);
    hsh::HashSet<const Term_ *> keep;
    for (const Term_ *p : param_list_) keep.insert(get_timed(p, 0));
    std::vector<const Term_ *> elim = vars_to_eliminate(F, keep);
    hsh::HashMap<const Term_ *, const Term_ *> fixed;
    for (int i = 0; i < n; ++i) {
        for (const TheoryLit &l : trace[i]) {
            const Term_ *a = l.atom();
            if (!is_var(tm_, a) || a->symbol->get_output_type() != tm_->bool_type) continue;
            fixed[get_timed(a, i)] = l.negated() ? tm_->false_term : tm_->true_term;
        }
    }
    if (!fixed.empty()) {
        std::vector<bool> marks;
        F = tm_->substitute(F, fixed, marks, false);
    }
    const Term_ *P = do_exist_elim(F, elim);
    if (!P) return nullptr;
    const Term_ *c = tm_->make_not(unroller_->untime(P));
    add_constraint(c);
    return c;
}

// Enumerates the models of f and joins their Fourier-Motzkin projections
// onto the variables not in elim; null when the pivot budget stopped it
// or when the projection cannot be exact. The integer variables to
// eliminate, which Fourier-Motzkin would read as rational (a weaker
// projection, a larger bad region), go to the full elimination instead,
// without the budget: x from 0 growing by 2y (integer y in [0, 1]), bad
// when x = p, reaches 0, 2 and 4 in two steps, and read over the rationals
// the projection would call every p in [0, 4] bad. Term if-then-else
// expressions become fresh constants first, which are eliminated too:
// left in place, x growing by a real input y in [0, 1] while x <= 3 and
// bad once p <= x leaves y in the constraint of its two-step trace.
const Term_ *ParamRegionExtractor::do_exist_elim(const Term_ *f, const std::vector<const Term_ *> &elim)
{
    Configuration config(opts_->parvendopts(OptionsManager::QELIM).config);
    Environment env(&config, tm_, false);
    // Non-native operators (term if-then-else and the like) become fresh
    // constants with their constraints; the constants are eliminated too.
    ConstraintEncoder::config ec;
    ec.constr_abstraction = true;
    ec.ite_simplification = true;
    ConstraintEncoder encoder(tm_, ec, nullptr);
    f = encoder(f);
    std::vector<const Term_ *> X = elim;
    for (const Term_ *k : encoder.get_added_constants()) X.push_back(k);
    hsh::HashSet<const Term_ *> xs;
    for (const Term_ *x : X) xs.insert(x);
    std::vector<const Term_ *> all, kept;
    get_vars(f, all);
    for (const Term_ *v : all) {
        if (!xs.count(v)) kept.push_back(v);
    }
    ToplevelPropagator propagator(tm_, nullptr, false, true, true);
    for (const Term_ *k : kept) propagator.set_protected(k);
    f = propagator(f, -1);
    existelim::EqSplitter splitter(tm_, nullptr);
    {
        TermVisitor<existelim::EqSplitter> walk(&splitter);
        walk.visit(f, true);
    }
    for (const Term_ *c : splitter.get_result()) f = tm_->make_and(f, c);
    bool ints = false;
    for (const Term_ *x : X) ints = ints || x->symbol->get_output_type() == tm_->int_type;
    const Term_ *result = nullptr;
    try {
        if (ints) {
            result = existelim::exist_elim(tm_, &env.get_logger(), f, X, existelim::VTS);
        } else {
            existelim::FMElim fm(tm_, &env.get_logger(), f, X, false, true);
            FMElimTerminationTest test(&fm, opts_->ic3param.param_blktrace_maxpiv);
            if (test.limit > 0) fm.set_termination_test(&test);
            env.assert_formula(f);
            ParamRegionHook hook(tm_, &env.get_logger(), fm, &test);
            try {
                env.allsat(&hook, {}, l_Undef);
            } catch (DpllSolver::interrupted &) {
                // The hook stopped the enumeration.
            }
            if (hook.completed) result = hook.get_result();
        }
    } catch (TerminationTest::terminated &) {
        result = nullptr;
    }
    if (!result) return nullptr;
    // A projection that still holds an eliminated variable blocks nothing.
    std::vector<const Term_ *> left;
    get_vars(result, left);
    for (const Term_ *v : left) {
        if (xs.count(v)) return nullptr;
    }
    return result;
}

const Term_ *ParamRegionExtractor::get_region(bool raw)
{
    if (raw) return good_region_;
    if (!bool_params_) {
        if (!opts_->ic3param.param_minreg) return good_region_;
        if (min_region_) return min_region_;
        // The valuations of the good region that have an initial state.
        std::vector<const Term_ *> elim = vars_to_eliminate(get_init(), params_);
        existelim::ExistElimOptions o;
        o.toplevel_propagation = true;
        o.boolean_simplifications = true;
        o.remove_redundant_constraints = true;
        o.split_equalities = false;
        Logger logger;
        min_region_ = existelim::exist_elim(tm_, &logger, tm_->make_and(good_region_, get_init()), elim, existelim::FM, o);
        return min_region_;
    }
    if (min_region_) return min_region_;
    sortimpl::sort(clauses_.data(), clauses_.size(), preg_lt);
    const Term_ *region = tm_->true_term;
    for (size_t i = 0; i < clauses_.size(); ++i) {
        bool subsumed = false;
        for (size_t j = 0; j < i && !subsumed; ++j) subsumed = clauses_[j].subsumes(clauses_[i]);
        if (subsumed) continue;
        const Term_ *d = tm_->false_term;
        for (const TheoryLit &l : clauses_[i].lits) d = tm_->make_or(d, lit_to_term(tm_, l));
        region = tm_->make_and(region, d);
    }
    min_region_ = region;
    return min_region_;
}

} // namespace trux::ic3
