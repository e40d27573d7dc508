// Refinement of the abstract exponential and sine. For every model of the
// refinement formula the refiner compares, step by step, the value of each
// abstract application with an exact rational enclosure of the true value
// (Maclaurin series of growing precision) and hands violated tangent,
// secant, monotonicity and period-shift lemmas to the owner; pi is tightened
// by Machin enclosures. Tangents and secants of the sine are built on the
// shifted twin F(s), s in [-pi, pi), where the sine is concave for s > 0 and
// convex for s < 0. try_check_sat shows a model real: with every variable
// fixed to its value and every application free inside its enclosure, the
// model's Boolean assignment cannot be false.
#include "ic3smt/linearization.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/linutils.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "base/Sort.h"

#include <algorithm>

namespace trux::ic3 {

namespace {

// Ordering by term id makes the processing order independent of hash tables and pointer values.
bool term_id_lt(const Term_ *a, const Term_ *b) { return a->id < b->id; }
// qmin and qmax return a reference to one of their arguments, so a result built from temporaries
// must be used within the same expression.
const QNumber &qmin(const QNumber &a, const QNumber &b) { return b < a ? b : a; }
const QNumber &qmax(const QNumber &a, const QNumber &b) { return a < b ? b : a; }

// The k with x in [(2k-1) pi, (2k+1) pi).
QNumber sin_shift(const QNumber &x, const QNumber &pi) { return ((x + pi) / (QNumber(2L) * pi)).floor(); }

bool is_free_constant(TermManager *tm, const Term_ *t)
{
    return t->arity() == 0 && tm->is_constant(t->symbol) && !tm->is_interpreted(t->symbol) &&
           !tm->is_number(t->symbol);
}

// Stops at the first hit. It keeps a reference to the caller's set, which has to outlive the walk.
class ShiftVarFinder : public TermVisitorCallback {
public:
    ShiftVarFinder(TermManager *tm, const hsh::HashSet<const Term_ *> &vars) : tm_(tm), vars_(vars) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (preorder && is_free_constant(tm_, t) && vars_.count(t)) {
            found = true;
            return STOP;
        }
        return DESCEND;
    }
    bool found = false;

private:
    TermManager *tm_;
    const hsh::HashSet<const Term_ *> &vars_;
};

// May record a variable more than once; try_check_sat sorts the list and removes duplicates.
class FreeVarCollector : public TermVisitorCallback {
public:
    FreeVarCollector(TermManager *tm, std::vector<const Term_ *> &out) : tm_(tm), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (preorder && is_free_constant(tm_, t)) out_.push_back(t);
        return DESCEND;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> &out_;
};

} // namespace

// Builds the lemma generators on the abstractor's symbols, so the owner's term manager and
// abstractor must exist already. One option selects the initial axioms as a bit mask: 96 = 32 + 64
// switches on the lower bound and zero axioms of exp and none of the sine's.
NtaRefiner::NtaRefiner(Logger *lg, OptionsManager *opts, LinearizationRefiner *owner)
    : logger(lg), options(opts), refiner(owner)
{
    TermManager *tm = owner->term_manager;
    LinearizationAbstractor *a = owner->abstractor;
    exp_axioms.reset(new ExpAxioms(lg, tm, a->fexp_symbol()));
    sin_axioms.reset(new SinAxioms(lg, tm, a->fsin_symbol(), a->pi_symbol()));
    pi_axioms.reset(new PiAxioms(lg, tm, a->pi_symbol()));
    approximator.reset(new na::PowerSeriesApproximator(owner->rat_approx));
    int bits = opts->linearization.refine_add_initial_axioms;
    exp_axioms->use_lower_bound = bits & 32;
    exp_axioms->use_zero = bits & 64;
    sin_axioms->use_bound = bits & 128;
    sin_axioms->use_zero = bits & 256;
    sin_axioms->use_symmetry = bits & 512;
    sin_axioms->use_phase = bits & 1024;
    sin_axioms->use_pi = bits & 2048;
    sin_axioms->use_significant_values = bits & 4096;
}

NtaRefiner::~NtaRefiner() = default;

QNumber NtaRefiner::value(const Term_ *t) { return refiner->get_model_num(t, true); }

// Without a logger of its own the refiner writes through the options'.
Logger &NtaRefiner::log(int level) const { return ic3_logger(logger)("IC3") << loglevel(level); }

bool NtaRefiner::transcendental() const
{
    return (refiner->abstractor->concrete_model()->features() & FEAT_TRANSCENDENTAL) != 0;
}

// Resets the state for a new problem. secant_points and approx_points are cleared only here: they
// persist from one smt_refine call to the next, so later rounds can use the points of earlier
// ones.
void NtaRefiner::init()
{
    points_too_large = false;
    exp_precision = std::max(1, static_cast<int>(options->linearization.refine_exp_initial_precision));
    sin_precision = std::max(1, static_cast<int>(options->linearization.refine_trig_initial_precision));
    pi_refinement_requested = false;
    has_pi = false;
    fterms_in_formula.clear();
    fterms_in_assignment.clear();
    exp_terms.clear();
    sin_pairs.clear();
    fdata_cache.clear();
    secant_points.clear();
    approx_points.clear();
    if (!transcendental()) return;
    repopulate_f_terms();
    TermManager *tm = refiner->term_manager;
    const Symbol *pi = refiner->abstractor->pi_symbol();
    // has_pi is decided from the system's relations and the property. It permits pi refinement
    // even where no sine application exists.
    for (const Term_ *f : {refiner->lin_init_relation(), refiner->lin_trans_relation(), refiner->lin_prop()}) {
        if (f && contains_var(tm, f, pi)) {
            has_pi = true;
            break;
        }
    }
}

// Collects the exponentials of the three relations without duplicates and takes the sine pairs
// from the abstractor. These terms are untimed, whereas fterms_in_formula holds the applications
// of the refinement formula, against which relevant() tests timed terms.
void NtaRefiner::repopulate_f_terms()
{
    LinearizationAbstractor *a = refiner->abstractor;
    hsh::HashSet<const Term_ *> seen;
    exp_terms.clear();
    for (const Term_ *f : {refiner->lin_init_relation(), refiner->lin_trans_relation(), refiner->lin_prop()}) {
        if (!f) continue;
        for (const Term_ *t : a->get_fexps(f)) {
            if (seen.insert(t).second) exp_terms.push_back(t);
        }
    }
    sortimpl::sort(exp_terms.data(), exp_terms.size(), term_id_lt);
    if (ic3_verbosity(logger) >= 4) log(4) << "* fexps_cnt = " << exp_terms.size() << endlog;
    if (ic3_verbosity(logger) >= 5) log(5) << "[repopulate_f_terms:1] fexp terms: " << term_list_str(exp_terms) << endlog;
    sin_pairs = a->sin_shift_map();
    if (ic3_verbosity(logger) >= 4) log(4) << "* fsins_cnt = " << 2 * sin_pairs.size() << endlog;
    fterms_in_formula.clear();
    for (const Term_ *t : a->get_fexps(refiner->refine_formula)) fterms_in_formula.insert(t);
    for (const Term_ *t : a->get_fsins(refiner->refine_formula)) fterms_in_formula.insert(t);
}

bool NtaRefiner::requires_refinement() const
{
    return transcendental() && (!exp_terms.empty() || !sin_pairs.empty() || has_pi);
}

// Filters out term and step combinations that the refinement formula does not contain, so lemmas
// are made only for applications it speaks of. With the reduced assignment switched on, the
// application must also occur in one of that assignment's literals.
bool NtaRefiner::relevant(const Term_ *u, unsigned long i)
{
    const Term_ *tu = refiner->unroller->at_time(u, static_cast<int>(i));
    if (!tu || !fterms_in_formula.count(tu)) return false;
    return !options->linearization.refine_reduced_assignment || fterms_in_assignment.count(tu);
}

// Instantiates the initial axioms for steps 0 to k. For a sine pair the original application
// decides relevance, and both it and its twin receive their axioms together with the shift axioms.
void NtaRefiner::add_starting_lemma(unsigned long k)
{
    if (!transcendental() || options->linearization.refine_add_initial_axioms <= 0) return;
    for (const Term_ *e : exp_terms) {
        std::vector<const Term_ *> l = exp_axioms->make_initial_axioms(e);
        for (unsigned long t = 0; t <= k; ++t) {
            if (relevant(e, t)) refiner->add_lemma(l, t);
        }
    }
    for (const auto &p : sin_pairs) {
        std::vector<const Term_ *> a = sin_axioms->make_initial_axioms(p.first);
        std::vector<const Term_ *> b = sin_axioms->make_initial_axioms(p.second);
        std::vector<const Term_ *> c = sin_axioms->make_shift_initial_axioms(p.second);
        for (unsigned long t = 0; t <= k; ++t) {
            if (!relevant(p.first, t)) continue;
            refiner->add_lemma(a, t);
            refiner->add_lemma(b, t);
            refiner->add_lemma(c, t);
        }
    }
}

// One refinement round for the current model. The result tells whether this refiner applies at
// all, not whether a lemma was added; a round without a violation sharpens the series instead.
bool NtaRefiner::smt_refine(unsigned long k)
{
    if (!transcendental()) return false;
    // Cached points and enclosures belong to the previous model and would be wrong for the present
    // one.
    fdata_cache.clear();
    pi_refinement_requested = false;
    points_too_large = false;
    fterms_in_assignment.clear();
    const LinearizationOptions &o = options->linearization;
    LinearizationAbstractor *a = refiner->abstractor;
    if (o.refine_reduced_assignment) {
        for (const Term_ *l : refiner->reduced_assignment) {
            for (const Term_ *t : a->get_fexps(l)) fterms_in_assignment.insert(t);
            for (const Term_ *t : a->get_fsins(l)) fterms_in_assignment.insert(t);
        }
    }
    const bool lin = o.refine_tangent || o.refine_secant;
    if (!exp_terms.empty()) {
        bool found = o.refine_monotone ? smt_refine_monotone(a->fexp_symbol(), k) : false;
        // The call stands to the left of ||, so it runs even when the monotonicity check has found
        // something. Swapping the operands would skip tangents and secants in that case.
        if (lin) found = smt_refine_exp_lin(k) || found;
        // Nothing was found although the model is still in question, so the enclosures are too
        // wide to separate abstract from true values. One more precision step narrows them for the
        // next round.
        if (!found) ++exp_precision;
    }
    if (!sin_pairs.empty()) {
        bool found = o.refine_monotone ? smt_refine_sin_monotone(k) : false;
        if (lin) found = smt_refine_sin_lin(k) || found;
        if (!found) ++sin_precision;
        // With sines around, pi is refined only when smt_refine_sin_lin could not work with its
        // current value. Without sines the branch below does it in each round.
        if (has_pi && pi_refinement_requested) smt_refine_pi();
    } else if (has_pi) {
        smt_refine_pi();
    }
    return true;
}

bool NtaRefiner::smt_refine_exp_lin(unsigned long k)
{
    const LinearizationOptions &o = options->linearization;
    bool res = false;
    for (const Term_ *e : exp_terms) {
        for (unsigned long j = 0; j <= k; ++j) {
            if (!relevant(e, j)) continue;
            // As with ||, the call comes first so that an earlier hit does not suppress the
            // remaining lemmas.
            if (o.refine_tangent) res = smt_refine_tangent(e, j) || res;
            if (o.refine_secant) res = smt_refine_secant(e, j) || res;
        }
    }
    return res;
}

bool NtaRefiner::smt_refine_sin_lin(unsigned long k)
{
    const LinearizationOptions &o = options->linearization;
    bool res = false;
    for (const auto &p : sin_pairs) {
        for (unsigned long i = 0; i <= k; ++i) {
            if (!relevant(p.first, i) || !relevant(p.second, i)) continue;
            // The shift is repaired before anything else. While s does not match x in the model,
            // tangents and secants at s say nothing useful about F(x).
            if (smt_refine_sin_shift(p.first, p.second, i)) {
                res = true;
                continue;
            }
            const Term_ *ts = refiner->unroller->at_time(p.second, static_cast<int>(i));
            QNumber y = value(ts->children[0]);
            // For instance, if the model has pi = 3.2 and s = 3.15, the shift is consistent with
            // the model, yet s lies beyond the true pi and so above the lower bound.
            if (get_pi_lb() < abs(y)) {
                // The series enclosure is only tight inside (-pi, pi): pi
                // first.
                pi_refinement_requested = true;
                res = true;
                continue;
            }
            if (o.refine_tangent) res = smt_refine_tangent(p.second, i) || res;
            if (o.refine_secant) res = smt_refine_secant(p.second, i) || res;
        }
    }
    return res;
}

// Returns the model's point for u at step i, the abstract function's value there and the series
// enclosures of value and slope. u is untimed and is unrolled here; results are cached by the
// timed term.
NtaRefiner::FData NtaRefiner::get_fterm_data(const Term_ *u, unsigned long i)
{
    const Term_ *tu = refiner->unroller->at_time(u, static_cast<int>(i));
    // Tangent and secant checks both ask for the same term in a round. Without the cache the
    // second request would find the first point already used and move on to a different one.
    auto it = fdata_cache.find(tu);
    if (it != fdata_cache.end()) return it->second;
    LinearizationAbstractor *a = refiner->abstractor;
    const bool is_exp = u->symbol == a->fexp_symbol();
    // The symbol is tested before the argument is read: a term without
    // arguments (a state variable such as x) has no argument to read.
    if (!is_exp && u->symbol != a->fsin_symbol()) {
        throw Prover::error("Linearization refinement failure: Not possible to compute bounds for the given fterm", -1);
    }
    TermManager *tm = refiner->term_manager;
    QNumber x = value(tu->children[0]);
    int n = options->linearization.refine_rational_approx;
    if (n > 0) {
        // Points chosen in earlier rounds are remembered. If the approximation of x repeats one of
        // them, precision p rises until a new point appears or x itself is reached, so rounding
        // cannot bring back the same point for a changed model value.
        std::set<QNumber> &used = approx_points[tu];
        QNumber ap;
        for (int p = n;; ++p) {
            ap = refiner->rat_approx.approx(x, static_cast<unsigned>(p), 0);
            if (ap == x || !used.count(ap)) break;
        }
        if (ic3_verbosity(logger) >= 5) {
            log(5) << "[get_fterm_data:1] NtaRefiner : Approximated " << x << " to " << ap << endlog;
        }
        used.insert(ap);
        x = ap;
    }
    // The abstract function's value at the point itself.
    QNumber fx = value(tm->make_uninterpreted_function(u->symbol, {tm->make_number(x)}));
    auto too_large = [](const QNumber &q) {
        return q.num_bits() > kMaxPointBits || q.get_den().num_bits() > kMaxPointBits;
    };
    // Only a flag is set; the point is still used in full.
    if (too_large(x) || too_large(fx)) points_too_large = true;
    FData d;
    d.term = u;
    d.point = x;
    d.abstract_value = fx;
    if (is_exp) {
        d.value_bounds = approximator->maclaurin_exp_bounds(x, exp_precision);
        d.slope_bounds = approximator->maclaurin_exp_der_bounds(x, exp_precision);
    } else {
        d.value_bounds = approximator->maclaurin_sin_bounds(x, sin_precision);
        d.slope_bounds = approximator->maclaurin_sin_der_bounds(x, sin_precision);
    }
    d.step = i;
    fdata_cache[tu] = d;
    return d;
}

// Adds a tangent when the abstract value is on the side of the curve that a tangent cuts off:
// below exp, which is convex, above the sine for a positive point and below it for a negative one.
bool NtaRefiner::smt_refine_tangent(const Term_ *u, unsigned long i)
{
    FData d = get_fterm_data(u, i);
    const QNumber &v = d.abstract_value, &lo = d.value_bounds.first, &hi = d.value_bounds.second, &p = d.point;
    const bool is_exp = u->symbol == refiner->abstractor->fexp_symbol();
    if (!is_exp && u->symbol != refiner->abstractor->fsin_symbol()) {
        throw Exception("LinearizationRefiner -- NtaRefiner: This should not happen");
    }
    // Take a sine at p = 1 with enclosure (0.84, 0.85). A value of 0.9 is due for a tangent here,
    // while 0.5 is left to the secant check. At p = 0 the sine gets neither.
    bool due = is_exp ? v < lo : (p.sign() > 0 ? !(v < hi) : p.sign() < 0 && !(lo < v));
    if (!due) return false;
    if (is_exp) {
        refiner->add_lemma(exp_axioms->make_tangent_lemma(u, p, d.value_bounds, d.slope_bounds), i);
        ++exp_tangent_count;
    } else {
        refiner->add_lemma(sin_axioms->make_tangent_lemma(u, p, d.value_bounds, d.slope_bounds), i);
        ++sin_tangent_count;
    }
    return true;
}

// Counterpart of the tangent check for values on the other side of the curve. It joins the point
// to its nearest neighbours among the earlier secant points of the same timed term, so the
// intervals shrink as rounds go by.
bool NtaRefiner::smt_refine_secant(const Term_ *u, unsigned long i)
{
    FData d = get_fterm_data(u, i);
    const QNumber &v = d.abstract_value, &lo = d.value_bounds.first, &hi = d.value_bounds.second, &p = d.point;
    const bool is_exp = u->symbol == refiner->abstractor->fexp_symbol();
    if (!is_exp && u->symbol != refiner->abstractor->fsin_symbol()) {
        throw Exception("LinearizationRefiner -- NtaRefiner: This should not happen");
    }
    bool due = is_exp ? hi < v : ((p.sign() > 0 && !(lo < v)) || (p.sign() < 0 && !(v < hi)));
    if (!due) return false;
    const Term_ *tu = refiner->unroller->at_time(u, static_cast<int>(i));
    QNumber L(0L), R(0L);
    if (!secant_points.count(tu)) {
        // The set starts with 0, and this keeps sine secants within one half: neighbours of a
        // positive point are never negative and the reverse, so no secant crosses the change from
        // convex to concave.
        secant_points[tu].insert(QNumber(0L));
    } else {
        const std::set<QNumber> &S = secant_points[tu];
        L = *S.begin();
        R = *S.rbegin();
        // Picks the nearest points on either side of p. With {-2, 0, 2} and p = 1 this gives L = 0
        // and R = 2. With p = 3 nothing lies above, so both end at 2 and a single secant is made.
        for (const QNumber &q : S) {
            if (q < p && L < q) L = q;
            if (p < q && q < R) R = q;
        }
    }
    // The enclosure at the other end is recomputed at the present precision, so both ends of the
    // secant are equally up to date.
    auto secant_to = [&](const QNumber &a) {
        Bounds ba = is_exp ? approximator->maclaurin_exp_bounds(a, exp_precision)
                           : approximator->maclaurin_sin_bounds(a, sin_precision);
        if (is_exp) {
            refiner->add_lemma(exp_axioms->make_secant_lemma(d.term, p, d.value_bounds, a, ba), d.step);
            ++exp_secant_count;
        } else {
            refiner->add_lemma(sin_axioms->make_secant_lemma(d.term, p, d.value_bounds, a, ba), d.step);
            ++sin_secant_count;
        }
    };
    // A point already in the set can be its own neighbour, and a line through one point twice
    // would define no secant. The second test also avoids adding the same secant again when L and
    // R coincide.
    if (!(L == p)) secant_to(L);
    if (!(R == L) && !(R == p)) secant_to(R);
    secant_points[tu].insert(p);
    return true;
}

// Compares applications pairwise, first within one step and then between neighbouring steps, and
// adds a lemma for each pair whose order contradicts the function. For the sine only the twins
// take part, since their arguments are meant to stay within one period.
bool NtaRefiner::smt_refine_monotone(const Symbol *f, unsigned long k)
{
    LinearizationAbstractor *a = refiner->abstractor;
    std::vector<const Term_ *> cands;
    const bool is_exp = f == a->fexp_symbol();
    if (is_exp) {
        cands = exp_terms;
    } else if (f == a->fsin_symbol()) {
        for (const auto &p : sin_pairs) cands.push_back(p.second);
    } else {
        return false;
    }
    if (cands.empty()) return false;
    std::vector<const Term_ *> cur;
    for (const Term_ *c : cands) {
        if (refiner->is_cur(c)) cur.push_back(c);
    }
    struct Conflict {
        const Term_ *a;
        unsigned long ia;
        const Term_ *b;
        unsigned long ib;
    };
    std::vector<Conflict> conflicts;
    Unroller *un = refiner->unroller.get();
    for (const Term_ *x : cands) {
        for (const Term_ *y : cands) {
            // Ordered pairs are needed because is_monotone_conflict reports only when the first
            // argument is the smaller one; (x, y) and (y, x) are different tests.
            if (x == y) continue;
            for (unsigned long i = 0; i <= k; ++i) {
                if (relevant(x, i) && relevant(y, i) &&
                    is_monotone_conflict(un->at_time(x, static_cast<int>(i)), un->at_time(y, static_cast<int>(i)))) {
                    conflicts.push_back({x, i, y, i});
                }
            }
        }
    }
    for (const Term_ *x : cur) {
        for (const Term_ *y : cur) {
            // j stops before k so that j + 1 is still an unrolled step. x and y may be the same
            // term here, which compares its values before and after a transition.
            for (unsigned long j = 0; j < k; ++j) {
                if (relevant(x, j) && relevant(y, j + 1) &&
                    is_monotone_conflict(un->at_time(x, static_cast<int>(j)),
                                         un->at_time(y, static_cast<int>(j + 1)))) {
                    conflicts.push_back({x, j, y, j + 1});
                }
            }
        }
    }
    for (const Conflict &c : conflicts) {
        // Lemmas are stated over untimed terms at step ia. If the second application belongs to
        // the following step, it is expressed through its next-state version, so that
        // instantiating at ia yields ia + 1 for it.
        const Term_ *b = c.ia == c.ib ? c.b : refiner->model_manager->next(c.b);
        if (is_exp) {
            refiner->add_lemma(exp_axioms->make_monotone_lemma(c.a, b), c.ia);
            ++exp_mono_count;
            continue;
        }
        QNumber w = value(un->at_time(c.a, static_cast<int>(c.ia))->children[0]);
        QNumber pi = get_pi_num(), half = pi / QNumber(2L);
        int zone;
        // w is the smaller argument, and the conflict test made sure that both arguments share one
        // zone. So w lies strictly below that zone's right end: with pi = 3.2 in the model, w =
        // 1.6 and a larger partner 2 belong to zone 1, not 0.
        if (w < -half) {
            zone = -1;
        } else if (w < half) {
            zone = 0;
        } else if (w < pi) {
            zone = 1;
        } else {
            continue;
        }
        refiner->add_lemma(sin_axioms->make_monotone_lemma(c.a, b, zone), c.ia);
        ++sin_mono_count;
    }
    return !conflicts.empty();
}

bool NtaRefiner::smt_refine_sin_monotone(unsigned long k)
{
    return smt_refine_monotone(refiner->abstractor->fsin_symbol(), k);
}

// Tests timed terms in the model. Only a strictly smaller first argument counts, and equal results
// are a conflict too, as both functions are strictly monotone on the ranges used: exp values 3 and
// 3 at arguments 1 and 2 are reported.
bool NtaRefiner::is_monotone_conflict(const Term_ *t1, const Term_ *t2)
{
    LinearizationAbstractor *abs = refiner->abstractor;
    if (t1->symbol != t2->symbol || (t1->symbol != abs->fexp_symbol() && t1->symbol != abs->fsin_symbol())) {
        throw Exception("LinearizationRefiner -- NtaRefiner: This should not happen");
    }
    QNumber a = value(t1->children[0]), b = value(t2->children[0]);
    QNumber fa = value(t1), fb = value(t2);
    if (t1->symbol == abs->fexp_symbol()) return a < b && !(fa < fb);
    if (!(a < b)) return false;
    QNumber pi = get_pi_num(), half = pi / QNumber(2L);
    auto in = [&](const QNumber &l, const QNumber &h) { return !(a < l) && !(h < b); };
    // The sine falls on the outer two ranges and rises on the middle one. Arguments in different
    // ranges yield no verdict.
    return (in(-pi, -half) && !(fb < fa)) || (in(-half, half) && !(fa < fb)) || (in(half, pi) && !(fb < fa));
}

// Computes the period number from the model's own pi, not from the true one. With pi = 3 and x =
// 10, k = floor(13/6) = 2, so s has to be 10 - 12 = -2; any other s is a conflict.
bool NtaRefiner::is_sin_shift_conflict(const Term_ *tu, const Term_ *tus, QNumber *k_out)
{
    QNumber x = value(tu->children[0]), s = value(tus->children[0]);
    QNumber pi = get_pi_num();
    QNumber k = sin_shift(x, pi);
    if (k_out) *k_out = k;
    return !(s == x - QNumber(2L) * k * pi);
}

bool NtaRefiner::smt_refine_sin_shift(const Term_ *u, const Term_ *us, unsigned long i)
{
    Unroller *un = refiner->unroller.get();
    // k is filled in by the conflict test, and the lemma is made for just this period. Another
    // model value of x may need a further one.
    QNumber k;
    if (!is_sin_shift_conflict(un->at_time(u, static_cast<int>(i)), un->at_time(us, static_cast<int>(i)), &k)) {
        return false;
    }
    refiner->add_lemma(sin_axioms->make_shift_lemma(u, us, k), i);
    ++sin_shift_count;
    return true;
}

// Reading step 0 is enough, because the transition relation keeps pi constant.
QNumber NtaRefiner::get_pi_num() { return value(refiner->unroller->at_time(refiner->abstractor->pi_var(), 0)); }

// Returns the lower end of the first enclosure that no longer has the model's pi strictly inside.
// The loop ends because the model value is rational and pi is not, so a tight enough enclosure
// must exclude it.
QNumber NtaRefiner::get_pi_lb()
{
    QNumber pv = get_pi_num();
    for (unsigned n = 5;; ++n) {
        Bounds b = approximator->machin_pi_bounds(n);
        if (ic3_verbosity(logger) >= 5) {
            log(5) << "[get_pi_lb:1] Calculated Pi LB = " << b.first << " with n = " << n << endlog;
        }
        if (!(b.first < pv) || !(pv < b.second)) return b.first;
    }
}

// Same search as in get_pi_lb() with the same stopping test, so for one model both return the ends
// of the same enclosure.
QNumber NtaRefiner::get_pi_ub()
{
    QNumber pv = get_pi_num();
    for (unsigned n = 5;; ++n) {
        Bounds b = approximator->machin_pi_bounds(n);
        if (ic3_verbosity(logger) >= 5) {
            log(5) << "[get_pi_ub:1] Calculated Pi UB = " << b.second << " with n = " << n << endlog;
        }
        if (!(b.first < pv) || !(pv < b.second)) return b.second;
    }
}

void NtaRefiner::smt_refine_pi()
{
    QNumber pv = get_pi_num();
    for (unsigned n = 5;; ++n) {
        Bounds b = approximator->machin_pi_bounds(n);
        // The model value has to be strictly outside. A value equal to an end would survive a
        // non-strict bound and the lemma would then remove nothing, so the search goes on.
        if (pv < b.first || b.second < pv) {
            if (ic3_verbosity(logger) >= 4) {
                log(4) << "LinearizationRefiner -- NtaRefiner: increasing pi precision to " << n << endlog;
            }
            // Step 0 suffices, since pi does not change along the unrolling.
            refiner->add_lemma(pi_axioms->make_bounds(refiner->abstractor->pi_var(), b), 0);
            return;
        }
    }
}

bool NtaRefiner::contains_shift_vars(const Term_ *t, const hsh::HashSet<const Term_ *> &vars)
{
    ShiftVarFinder cb(refiner->term_manager, vars);
    TermVisitor<ShiftVarFinder> v(&cb);
    v.visit(t, true);
    return cb.found;
}

// Tries to show that the current model stands for a real one. It works in a separate environment,
// so terms have to be copied whenever they pass between the two term managers, and mixing tm and
// etm terms would be an error.
bool NtaRefiner::try_check_sat(unsigned long k, bool main)
{
    LinearizationRefiner *o = refiner;
    LinearizationAbstractor *a = o->abstractor;
    TermManager *tm = o->term_manager;
    Unroller *un = o->unroller.get();
    std::unique_ptr<Environment> env(new Environment(o->refine_config.get(), false));
    TermManager *etm = env->get_term_manager();
    // The six function symbols, in a fixed order: multiplication, exp, sine,
    // cosine, tangent, logarithm; the last three stay unbounded in E.
    std::vector<const Symbol *> syms{a->fmul_symbol(), a->fexp_symbol(), a->fsin_symbol(),
                                     a->cos_symbol(),  a->tan_symbol(),  a->flog_symbol()},
        copied;
    etm->copy_symbols(tm, syms, copied);
    const Symbol *e_exp = copied[1], *e_sin = copied[2];
    std::vector<const Symbol *> unbounded(copied.begin() + 3, copied.end());

    hsh::HashSet<const Term_ *> shift_set;
    for (unsigned long h = 0; h <= k; ++h) {
        // Gathers the shifted arguments of all steps. They were introduced by the abstraction and
        // have no counterpart in the concrete system.
        for (const auto &p : sin_pairs) shift_set.insert(un->at_time(p.second->children[0], static_cast<int>(h)));
    }
    const auto &lits =
        options->linearization.refine_sat_strategy_reduced_assignment ? o->reduced_assignment : o->bool_assignment;
    const Term_ *phi = etm->true_term;
    for (const Term_ *l : lits) {
        // Literals over those shift variables are not part of what has to be confirmed, so they
        // are left out of phi.
        if (!contains_shift_vars(l, shift_set)) phi = etm->make_and(phi, etm->copy_term(tm, l));
    }

    std::vector<const Term_ *> vars;
    {
        FreeVarCollector cb(etm, vars);
        TermVisitor<FreeVarCollector> v(&cb);
        v.visit(phi, true);
        // Sorting brings duplicates next to each other, which std::unique relies on.
        sortimpl::sort(vars.data(), vars.size(), term_id_lt);
        vars.erase(std::unique(vars.begin(), vars.end()), vars.end());
    }
    std::vector<const Term_ *> exps = get_fterms(etm, phi, e_exp), sins = get_fterms(etm, phi, e_sin);
    TermManager::TermMap F, V;
    // Replaces an application as a whole by a real variable. These variables are created after
    // vars was collected, so they are not fixed to model values below.
    auto fresh = [&](const Term_ *app) {
        F[app] = etm->make_constant(etm->make_unique_symbol(".fun_newvar", etm->real_type));
    };
    for (const Term_ *t : exps) fresh(t);
    for (const Term_ *t : sins) fresh(t);
    // cos, tan and log applications receive no bounds, so phi has to hold whatever values they
    // take.
    for (const Symbol *s : unbounded) {
        for (const Term_ *t : get_fterms(etm, phi, s)) fresh(t);
    }
    bool pi_present = false;
    for (const Term_ *v : vars) {
        const Term_ *tv = tm->copy_term(etm, v);
        // Pi is recognised at any step by removing the time from the copied variable. It keeps its
        // freedom and is enclosed in G, because fixing it to the model's rational value would test
        // the formula at a wrong pi.
        if (un->untime(tv) == a->pi_var()) {
            pi_present = true;
            continue;
        }
        V[v] = etm->copy_term(tm, o->get_model_value(tv, main));
    }
    // The model value of an argument in E: its variables fixed.
    auto arg_value = [&](const Term_ *x) { return o->get_model_num(tm->copy_term(etm, x), main); };
    // lo < c < hi, written as the negations of two non-strict atoms.
    auto strictly_between = [&](const Term_ *c, const QNumber &lo, const QNumber &hi) {
        return etm->make_and(etm->make_not(etm->make_leq(c, etm->make_number(lo))),
                             etm->make_not(etm->make_leq(etm->make_number(hi), c)));
    };
    // An exponential's series enclosure: an exact one fixes the value.
    auto enclose = [&](const Term_ *c, const QNumber &lo, const QNumber &hi) {
        if (lo == hi) return etm->make_equal(c, etm->make_number(lo));
        return strictly_between(c, lo, hi);
    };
    const Term_ *G = etm->true_term;
    for (const Term_ *e : exps) {
        Bounds b = approximator->maclaurin_exp_bounds(arg_value(e->children[0]), exp_precision);
        G = etm->make_and(G, enclose(F[e], b.first, b.second));
    }
    if (!sins.empty() || pi_present) {
        QNumber pl = get_pi_lb(), pu = get_pi_ub();
        const Term_ *pi0 = etm->copy_term(tm, un->at_time(a->pi_var(), 0));
        // Strict bounds lose nothing: pi is irrational and cannot equal a rational end.
        G = etm->make_and(G, strictly_between(pi0, pl, pu));
        for (unsigned long m = 1; m <= k; ++m) {
            G = etm->make_and(G, etm->make_equal(pi0, etm->copy_term(tm, un->at_time(a->pi_var(), static_cast<int>(m)))));
        }
        for (const Term_ *t : sins) {
            QNumber xv = arg_value(t->children[0]);
            // The period number is worked out separately for each end of the enclosure. For xv = 7
            // both give k = 1, and the arguments y1 and y2 are close to 0.717, differing only by
            // the width of the pi bounds times 2.
            QNumber k1 = sin_shift(xv, pl), k2 = sin_shift(xv, pu);
            QNumber two(2L);
            QNumber y1 = xv - two * k1 * pl, y2 = xv - two * k2 * pu;
            Bounds A = approximator->maclaurin_sin_bounds(y1, sin_precision);
            Bounds B = approximator->maclaurin_sin_bounds(y2, sin_precision);
            // Enclosures that collapse to one value, such as 0 for argument 0, must become an
            // equation. An open interval with equal ends is empty; it would make G unsatisfiable
            // and the final check would succeed without proving anything.
            if (A.first == A.second && A.first == B.first && A.first == B.second) {
                G = etm->make_and(G, etm->make_equal(F[t], etm->make_number(A.first)));
                continue;
            }
            // The argument shifted by either end of the pi enclosure: the two
            // series enclosures together stand for the sine at the true pi.
            G = etm->make_and(G, strictly_between(F[t], qmin(A.first, B.first), qmax(A.second, B.second)));
        }
    }
    env->assert_formula(G);
    std::vector<bool> marks;
    // Applications are replaced before variables. The other way round, substituting values would
    // change the arguments, and the applications would no longer match the keys of F.
    const Term_ *p1 = etm->substitute(phi, F, marks, false);
    // The marks belong to the first substitution and have to be emptied before they serve another
    // term.
    marks.clear();
    const Term_ *p2 = etm->substitute(p1, V, marks, false);
    if (ic3_verbosity(logger) >= 5) {
        log(5) << "[try_check_sat:1] universal bounds: " << env->to_smt2_string(G) << endlog;
        log(5) << "[try_check_sat:2] phi(guess): " << env->to_smt2_string(p2) << endlog;
    }
    // Asks for a choice within the bounds that makes phi false. Result 0 is taken as "no such
    // choice", which confirms the model; any other answer, an undecided one included, returns
    // false and leaves the model unconfirmed.
    env->assert_formula(etm->make_not(p2));
    int r = env->check();
    return r == 0;
}

// Prints the lemma counters at verbosity 4 or higher, and only for the kinds of function that
// occur in the system.
void NtaRefiner::print_stats() const
{
    if (!transcendental() || ic3_verbosity(logger) < 4) return;
    if (!exp_terms.empty()) {
        log(4) << "* exp_tangnet_lemmas_cnt = " << exp_tangent_count << endlog;
        log(4) << "* exp_secant_lemmas_cnt = " << exp_secant_count << endlog;
        log(4) << "* exp_mono_lemmas_cnt = " << exp_mono_count << endlog;
    }
    if (!sin_pairs.empty()) {
        log(4) << "* sin_shift_lemmas_cnt = " << sin_shift_count << endlog;
        log(4) << "* sin_mono_lemmas_cnt = " << sin_mono_count << endlog;
        log(4) << "* sin_tangent_lemmas_cnt = " << sin_tangent_count << endlog;
        log(4) << "* sin_secant_lemmas_cnt = " << sin_secant_count << endlog;
    }
}

} // namespace trux::ic3
