// Under-approximated preimages by model-based virtual term substitution or
// by Fourier-Motzkin elimination of one all-SAT model.
#include "ic3smt/smtpreimage.h"

#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "smt/api/environment.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/existelim/existelim.h"
#include "smt/existelim/fmelim.h"
#include "smt/la/lasolver.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/exception.h"
#include "smt/dpll/dpllclause.h"
#include "smt/utils/terminationtest.h"
#include "base/Sort.h"

#include <algorithm>
#include <memory>

namespace trux::ic3 {

namespace {

// Projects the first model of the enumeration and stops it. When the
// projection is stopped by its pivot limit the enumeration goes on, and the
// next model (over the limit) ends it with nothing found.
class ApproxPreimageHook : public AllSatModelFoundHook {
public:
    ApproxPreimageHook(existelim::FMElim *fm, int limit) : fm_(fm), limit_(limit) {}
    bool operator()(const std::vector<TheoryLit> &model) const override
    {
        // Reset before the limit test, so the call that goes over the limit reports nothing found.
        // With limit 1, a first projection cut off by its pivots returns true, and the second
        // model makes count_ 2 and ends the enumeration.
        found = false;
        ++count_;
        if (count_ > limit_) return false;
        try {
            (*fm_)(model, cube);
            // Set only once the projection has returned; whatever an interrupted one left in cube
            // is never taken as a result.
            found = true;
            return false;
        } catch (TerminationTest::terminated &) {
            return true;
        }
    }

    mutable std::vector<TheoryLit> cube;
    mutable bool found = false;

private:
    existelim::FMElim *fm_;
    mutable int count_ = 0;
    int limit_;
};

// Stops the eliminator once its simplex has pivoted more than the limit.
class FMElimTerminationTest : public TerminationTest {
public:
    FMElimTerminationTest(const existelim::FMElim *fm, uint64_t limit) : fm_(fm), limit_(limit) {}
    void operator()() const override
    {
        // There is no simplex to count before the eliminator has set one up, hence the null test.
        // The comparison is unsigned: a limit of -1 arrives as the largest 64-bit value, which no
        // pivot count exceeds.
        if (fm_->current_solver && static_cast<uint64_t>(fm_->current_solver->num_pivots_) > limit_) {
            terminated_ = true;
            throw TerminationTest::terminated("", true);
        }
    }
    bool was_terminated() const { return terminated_; }

private:
    const existelim::FMElim *fm_;
    uint64_t limit_;
    mutable bool terminated_ = false;
};

// The input and next-state variables in the disequalities' term graphs.
class DiseqVarsCollector : public TermVisitorCallback {
public:
    DiseqVarsCollector(ModelManager *mgr, std::vector<const Term_ *> *out) : mgr_(mgr), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        // Leaves are looked at on the way down only, so a visit does not record the same
        // occurrence twice.
        if (!preorder || t->arity() != 0) return DESCEND;
        if (mgr_->is_inputvar(t) || mgr_->is_nextstatevar(t)) {
            out_->push_back(t);
        } else if (mgr_->is_statevar(t)) {
            // State variables are not collected, only noted: the caller uses the flag to decide
            // whether the collected variables count at all.
            seen_state = true;
        }
        return DESCEND;
    }

    bool seen_state = false;

private:
    ModelManager *mgr_;
    std::vector<const Term_ *> *out_;
};

// Leaves the environment at the backtrack level it was found at, also when
// an exception leaves the call: the environment serves later calls.
struct BacktrackPoint {
    explicit BacktrackPoint(Environment *e) : env(e) { env->push_backtrack_point(); }
    ~BacktrackPoint() { env->pop_backtrack_point(); }
    BacktrackPoint(const BacktrackPoint &) = delete;
    BacktrackPoint &operator=(const BacktrackPoint &) = delete;
    Environment *env;
};

} // namespace

// The integer flag is read from the model once, here; the environment and the variable list wait
// for the first call.
SmtPreimage::SmtPreimage(ModelManager *mgr, OptionsManager *opts)
    : mgr_(mgr), opts_(opts), int_arith_((mgr->features() & FEAT_INT) != 0)
{
}

// The environment was built on the address of config_. The destructor body runs before members are
// destroyed, so the environment goes while its configuration still exists.
SmtPreimage::~SmtPreimage() { delete env_; }

void SmtPreimage::initialize()
{
    opts_->parvendopts(OptionsManager::QELIM).config.copy_to(&config_);
    // The variables to eliminate are the inputs plus the next-state copy of each state variable.
    // The list is taken once, so variables added to the model after the first call are not in it.
    vars_.assign(mgr_->inputs().begin(), mgr_->inputs().end());
    for (const Term_ *v : mgr_->statevars()) vars_.push_back(mgr_->next(v));
    sortimpl::sort(vars_.data(), vars_.size(), term_lt);
    env_ = new Environment(&config_, mgr_->term_manager(), true);
}

void SmtPreimage::operator()(const std::vector<TheoryLit> &state, const std::vector<TheoryLit> &trans,
                             const std::vector<TheoryLit> &target, std::vector<TheoryLit> *out)
{
    out->clear();
    // Must precede the backtrack point, which dereferences env_.
    if (!env_) initialize();
    BacktrackPoint bp(env_);
    const SmtPreimageOptions &o = opts_->ic3smt;
    // Integer models take the substitution path whatever preimage_use_vts says, but only while
    // elimination is on. With it off, compute_fm is entered for integers too and goes straight to
    // the concrete state.
    if (o.preimage_use_qelim && (o.preimage_use_vts || int_arith_)) {
        compute_vts(state, trans, target, out);
    } else {
        compute_fm(state, trans, target, out);
    }
}

const Term_ *SmtPreimage::cube2term(const std::vector<TheoryLit> &cube, bool split)
{
    TermManager *tm = mgr_->term_manager();
    const Term_ *res = tm->true_term;
    for (const TheoryLit &l : cube) {
        const Term_ *a = l.atom();
        const Term_ *t;
        if (split && l.negated() && tm->is_equality(a->symbol)) {
            const Term_ *x = a->children[0], *y = a->children[1];
            // x != y becomes "x > y or x < y", written with negated bounds. At x = 3, y = 5 the
            // second disjunct, not (5 <= 3), is the true one, so a model picks one side and the
            // eliminator sees a strict inequality.
            t = tm->make_or(tm->make_not(tm->make_leq(x, y)), tm->make_not(tm->make_leq(y, x)));
        } else {
            t = l.negated() ? tm->make_not(a) : a;
        }
        res = tm->make_and(res, t);
    }
    return res;
}

bool SmtPreimage::conj2cube(const Term_ *t, std::vector<TheoryLit> &out)
{
    TermManager *tm = mgr_->term_manager();
    // True has no literal to read, so it is reported like a failure; compute_vts tells the two
    // apart by comparing the term itself.
    if (t == tm->true_term) return false;
    hsh::HashSet<const Term_ *> seen;
    std::vector<const Term_ *> stack{t};
    while (!stack.empty()) {
        const Term_ *c = stack.back();
        stack.pop_back();
        if (seen.count(c)) continue;
        seen.insert(c);
        if (c->symbol == tm->and_symbol) {
            // Pushed in reverse so that conjuncts are popped left to right: for and(a, b), b goes
            // on first and a is read first.
            for (uint64_t i = c->arity(); i-- > 0;) stack.push_back(c->children[i]);
            continue;
        }
        bool neg = false;
        // Nested negations cancel in pairs: not(not(a)) yields the plain literal a.
        while (c->symbol == tm->not_symbol) {
            c = c->children[0];
            neg = !neg;
        }
        const Symbol *s = c->symbol;
        if (s->get_output_type() != tm->bool_type || c == tm->true_term || c == tm->false_term ||
            s == tm->and_symbol || s == tm->or_symbol || s == tm->not_symbol || s == tm->iff_symbol) {
            // Literals read before this conjunct stay in out, so a caller that gets false must
            // clear it or discard it.
            return false;
        }
        out.push_back(TheoryLit(c, neg));
    }
    return true;
}

int64_t SmtPreimage::get_fmelim_pivot_limit() { return opts_->ic3smt.preimage_qelim_maxpivots; }

const Term_ *SmtPreimage::model_value(const Term_ *v)
{
    const Term_ *c = caller_value ? caller_value(v) : nullptr;
    // The fallback reads the environment's model, so a check() must have come before, with no pop
    // in between.
    return c ? c : env_->get_model_value(v);
}

void SmtPreimage::get_model_map(TermMap &out, bool with_statevars)
{
    if (with_statevars) {
        // The substitution path needs these too, since it evaluates the whole formula at one
        // point; the elimination path only looks up variables that are to be eliminated.
        for (const Term_ *v : mgr_->statevars()) out[v] = model_value(v);
    }
    for (const Term_ *v : vars_) out[v] = model_value(v);
}

void SmtPreimage::collect_vars_in_disequalities(const std::vector<TheoryLit> &cube, std::vector<const Term_ *> &out)
{
    TermManager *tm = mgr_->term_manager();
    if (tm->equality_symbols.empty()) return;
    for (const TheoryLit &l : cube) {
        if (!l.negated() || !tm->is_equality(l.atom()->symbol)) continue;
        size_t mark = out.size();
        DiseqVarsCollector cb(mgr_, &out);
        TermVisitor<DiseqVarsCollector> v(&cb);
        v.visit(l.atom(), true);
        // Drops what this literal added unless it mentions the state: x' != x keeps x', while x'
        // != i over an input i adds nothing. A variable may appear twice in out, which merely
        // repeats an assertion.
        if (!cb.seen_state) out.resize(mark);
    }
}

void SmtPreimage::compute_fm(const std::vector<TheoryLit> &state, const std::vector<TheoryLit> &trans,
                             const std::vector<TheoryLit> &target, std::vector<TheoryLit> *out)
{
    TermManager *tm = mgr_->term_manager();
    const SmtPreimageOptions &o = opts_->ic3smt;
    // Mode 0 splits disequalities into strict bounds, mode 1 keeps them and fixes their variables
    // at model values, and any other mode does neither.
    const bool split = o.preimage_diseq_mode == 0;
    const Term_ *f = tm->make_and(cube2term(state, split), tm->make_and(cube2term(trans, split), cube2term(target, split)));
    env_->assert_formula(f);
    if (o.preimage_diseq_mode == 1) {
        // Needed before get_model_map, which may read the environment's model.
        env_->check();
        TermMap values;
        get_model_map(values, false);
        std::vector<const Term_ *> fixed;
        collect_vars_in_disequalities(trans, fixed);
        // Pins the variable for the enumeration: with x' = 3 asserted, x' != x comes down to a
        // condition on x alone. The equalities go to the environment and are not part of f.
        for (const Term_ *v : fixed) env_->assert_formula(tm->make_equal(v, values[v]));
    }
    existelim::FMElim fm(tm, &env_->get_logger(), f, vars_, false, o.preimage_split_eq);
    FMElimTerminationTest stop(&fm, static_cast<uint64_t>(get_fmelim_pivot_limit()));
    fm.set_termination_test(&stop);
    ApproxPreimageHook hook(&fm, 1);
    if (o.preimage_use_qelim) {
        {
            // Whatever the enumeration adds is popped before the check() below, which needs the
            // formula as asserted above.
            BacktrackPoint bp(env_);
            try {
                // An interruption is no error here: hook.found says whether a projection was
                // completed before it.
                env_->allsat(&hook, {}, l_Undef);
            } catch (DpllSolver::interrupted &) {
            }
        }
        if (hook.found) {
            *out = hook.cube;
            return;
        }
    }
    // Gives the environment a model again after the pop, for the variables on which caller_value
    // has no say.
    env_->check();
    concrete_state(out);
}

void SmtPreimage::concrete_state(std::vector<TheoryLit> *out)
{
    TermManager *tm = mgr_->term_manager();
    // compute_vts may arrive with a partly read cube, which must not mix with the concrete state.
    out->clear();
    for (const Term_ *v : mgr_->statevars()) {
        const Term_ *c = model_value(v);
        if (v->symbol->get_output_type() == tm->bool_type) {
            out->push_back(TheoryLit(v, c == tm->false_term));
        } else {
            // A number is pinned by two bounds instead of an equality: at v = 4 the cube gets v <=
            // 4 and 4 <= v.
            out->push_back(term_to_lit(tm, tm->make_leq(v, c)));
            out->push_back(term_to_lit(tm, tm->make_leq(c, v)));
        }
    }
}

void SmtPreimage::compute_vts(const std::vector<TheoryLit> &state, const std::vector<TheoryLit> &trans,
                              const std::vector<TheoryLit> &target, std::vector<TheoryLit> *out)
{
    TermManager *tm = mgr_->term_manager();
    // Disequalities stay whole on this path; the projection is handed a value for every state,
    // input and next-state variable.
    const Term_ *f = tm->make_and(cube2term(state, false), tm->make_and(cube2term(trans, false), cube2term(target, false)));
    env_->assert_formula(f);
    env_->check();
    TermMap values;
    get_model_map(values, true);
    // Errors of the projection (a model it cannot evaluate the formula
    // at) reach the caller.
    const Term_ *p = existelim::exist_elim_model(tm, &env_->get_logger(), f, vars_, values);
    out->clear();
    // A projection that is no conjunction of literals (false, when the
    // formula has terms the projection cannot evaluate) would leave a part
    // of it, a cube with states that have no successor in the target: the
    // concrete state is taken instead, as on the elimination path. True is
    // the empty conjunction: every state has a successor in the target.
    if (!conj2cube(p, *out) && p != tm->true_term) concrete_state(out);
}

} // namespace trux::ic3
