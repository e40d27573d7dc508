// Tracking of exp, sin and pi terms, the refinement loop, the choice of
// lemma kinds and points, and the satisfiability check of the
// transcendental solver. The lemmas themselves are written by the axiom
// classes.
#include "smt/na/transcendental.h"

#include "smt/api/environment.h"
#include "smt/arith/lasolverinterface.h"
#include "smt/preprocessing/toplevelpropagator.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/rusage.h"

#include <algorithm>
#include <cstdio>

namespace trux {
namespace na {

namespace {
bool term_less(const Term_ *a, const Term_ *b) { return a->id < b->id; }

// Builds f(args) with make-time simplification off, restoring the setting
// also when building fails.
const Term_ *make_plain(TermManager *mgr, const Symbol *f, const Term_ *arg)
{
    bool saved = mgr->simplification_enabled;
    mgr->simplification_enabled = false;
    const Term_ *r;
    try {
        r = mgr->make_term(f, {arg});
    } catch (...) {
        mgr->simplification_enabled = saved;
        throw;
    }
    mgr->simplification_enabled = saved;
    return r;
}

} // namespace

static const Symbol *make_shift_symbol(TermManager *m)
{
    return m->make_symbol(".{sin.shift}", m->get_function_type({m->real_type}, m->real_type));
}

NtaSolver::NtaSolver(Configuration::Theory::Na *c, TermManager *m, Logger *lg, LaSolverInterface *l,
                     ModelEvaluator *ev)
    : config(c), mgr(m), logger(lg), la(l), evaluator(ev), exp_symbol(m->exp_symbol), sin_symbol(m->sin_symbol),
      sin_shift_symbol(make_shift_symbol(m)), pi(m->make_pi()), ps_approx(rat_approx),
      exp_axioms(m, ev, &rat_approx), sin_axioms(m, ev, &rat_approx, sin_shift_symbol, pi->symbol),
      pi_axioms(m, ev), shift_periods(term_less)
{
}

Logger &NtaSolver::log(int level) { return (*logger)("NA") << loglevel(level) << "NTA - "; }
int NtaSolver::verbosity() const { return logger ? logger->verbosity() : 0; }

void NtaSolver::set_axioms_filter(AxiomsFilter *f)
{
    exp_axioms.set_axioms_filter(f);
    sin_axioms.set_axioms_filter(f);
    pi_axioms.set_axioms_filter(f);
    if (f) {
        if (const Symbol *s = f->get_sin_shift_symbol()) {
            sin_shift_symbol = s;
            sin_axioms.set_shift_symbol(s);
        }
    }
}

// --- tracking ----------------------------------------------------------------

void NtaSolver::tell_atom(const Term_ *atom)
{
    if (!config->nta_enabled)
        return;
    if (update_relevant(atom, true)) {
        if (verbosity() >= 4)
            log(4) << "tell_atom: transcendental functions found: [" << atom->id << "] " << atom->to_str() << endlog;
        la->ensure_mapped(pi);
    }
}

void NtaSolver::retract_atom(const Term_ *atom)
{
    if (config->nta_enabled)
        update_relevant(atom, false);
}

namespace {

// Tracking walk: all work after the arguments of a subterm, so that a
// transcendental term is tracked before the terms above it look it up.
struct TFVisitor {
    NtaSolver *owner;
    bool adding;
    bool found;
    void (NtaSolver::*work)(const Term_ *, bool, bool &);
    int visit(const Term_ *t, bool preorder)
    {
        if (!preorder) (owner->*work)(t, adding, found);
        return DESCEND;
    }
};

} // namespace

bool NtaSolver::update_relevant(const Term_ *atom, bool adding)
{
    TFVisitor cb{this, adding, false, &NtaSolver::track_subterm};
    TermVisitor<TFVisitor> walk(&cb, &walk_marks);
    walk.visit(atom, true);
    return cb.found;
}

// Removing never creates an entry: a retracted atom that was never told
// (retract_atom of (<= (exp x) 5) on a fresh solver) would otherwise leave
// exp(x) tracked with a count of -1 that no later retraction brings back
// to 0, and the solver would stay needed for good.
void NtaSolver::track_subterm(const Term_ *u, bool adding, bool &found)
{
    if (is_exp(u) || is_sin(u)) {
        found = true;
        auto it = terms.find(u);
        if (adding) {
            TermInfo &info = terms[u];
            ++info.count;
            la->ensure_mapped(u->children[0]);
            if (is_sin(u) && !info.shifted)
                info.shifted = make_sin(make_plain(mgr, sin_shift_symbol, u->children[0]));
            if (is_sin(u) && !terms.count(pi)) {
                la->ensure_mapped(pi);
                TermInfo &p = terms[pi];
                p.top_level = true;
                p.count = 1;
            }
        } else if (it != terms.end() && --it->second.count <= 0) {
            terms.erase(it);
        }
    } else if (u == pi) {
        auto it = terms.find(u);
        if (adding) {
            ++terms[u].count;
            la->ensure_mapped(pi);
        } else if (it != terms.end() && --it->second.count <= 0) {
            terms.erase(it);
        }
    } else if (!terms.empty()) {
        for (uint64_t i = 0; i < u->arity(); ++i) {
            auto it = terms.find(u->children[i]);
            if (it != terms.end())
                it->second.top_level = true;
        }
    }
}

bool NtaSolver::has_shift_vars(const Term_ *t) const
{
    std::vector<const Term_ *> stack{t};
    std::set<const Term_ *, bool (*)(const Term_ *, const Term_ *)> seen(term_less);
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (is_shift(u))
            return true;
        if (!seen.insert(u).second)
            continue;
        for (uint64_t i = 0; i < u->arity(); ++i)
            stack.push_back(u->children[i]);
    }
    return false;
}

const Term_ *NtaSolver::make_sin(const Term_ *t) { return make_plain(mgr, sin_symbol, t); }

// --- bounds, precision ------------------------------------------------------------

// Marks pi for a precision increase; pi always has an entry while a sine
// term is tracked, and the mark is lookup-only so that the passes over the
// table can call it.
void NtaSolver::mark_pi()
{
    auto it = terms.find(pi);
    if (it != terms.end())
        it->second.needs_precision = true;
}

unsigned NtaSolver::pi_precision() const
{
    auto it = terms.find(pi);
    return it == terms.end() ? 1 : it->second.precision;
}

QNumber NtaSolver::pi_lower() { return ps_approx.machin_pi_bounds(pi_precision()).first; }

NtaSolver::Bounds NtaSolver::get_cur_bounds(const Term_ *t, unsigned p)
{
    if (t == pi)
        return ps_approx.machin_pi_bounds(p);
    const Term_ *arg = t->children[0];
    if (is_sin(t) && !is_shift(arg)) {
        auto it = terms.find(t);
        if (it != terms.end() && it->second.shifted)
            arg = it->second.shifted->children[0];
    }
    QNumber x;
    if (!value(arg, x))
        x = QNumber(0L);
    if (is_exp(t))
        return ps_approx.maclaurin_exp_bounds(x, p);
    Bounds pb = ps_approx.machin_pi_bounds(p);
    QNumber ax = abs(x);
    if (ax <= pb.first)
        return ps_approx.maclaurin_sin_bounds(x, p);
    if (ax < pb.second) {
        QNumber u = ps_approx.maclaurin_sin_bounds(pb.first, p).second;
        return x.sign() > 0 ? Bounds{QNumber(0L), u} : Bounds{-u, QNumber(0L)};
    }
    return {QNumber(-2L), QNumber(2L)};
}

NtaSolver::Bounds NtaSolver::sat_enclosure(const Term_ *t, const QNumber &c, unsigned prec)
{
    if (t == pi)
        return ps_approx.machin_pi_bounds(prec);
    if (is_exp(t))
        return ps_approx.maclaurin_exp_bounds(c, prec);
    if (abs(c) <= QNumber(64L))
        return PowerSeriesApproximator::sin_enclosure(c, prec);
    return reduced_sin_enclosure(c, prec);
}

// Far from 0 the series needs many large terms: the point is reduced by a
// whole number k of periods instead. With pi in [pl, pu] the reduced point
// lies in an interval of width 2|k|(pu - pl); sine over it lies between the
// enclosures at its two ends, or reaches 1 (-1) where the interval may hold
// pi/2 (-pi/2). [-1, 1] when the interval leaves (-3, 3).
NtaSolver::Bounds NtaSolver::reduced_sin_enclosure(const QNumber &c, unsigned prec)
{
    const Bounds any{QNumber(-1L), QNumber(1L)};
    Bounds pb = ps_approx.machin_pi_bounds(prec);
    QNumber k = ((c + pb.first) / (pb.first + pb.first)).floor();
    // Enough digits of pi for the k periods.
    unsigned extra = static_cast<unsigned>(abs(k).get_num().to_str().size()) + 2;
    if (extra > 64)
        return any;
    pb = ps_approx.machin_pi_bounds(prec + extra);
    QNumber two_k = k + k;
    QNumber a = c - two_k * pb.second, b = c - two_k * pb.first;
    if (b < a)
        std::swap(a, b);
    if (a <= QNumber(-3L) || QNumber(3L) <= b)
        return any;
    // Shorter ends, moved outward.
    unsigned order = 2 * (prec + extra);
    a = rat_approx.approx(a, order, -1);
    b = rat_approx.approx(b, order, 1);
    Bounds ea = PowerSeriesApproximator::sin_enclosure(a, prec), eb = PowerSeriesApproximator::sin_enclosure(b, prec);
    Bounds r{std::min(ea.first, eb.first), std::max(ea.second, eb.second)};
    const QNumber two(2L);
    if (a <= pb.second / two && pb.first / two <= b)
        r.second = QNumber(1L);
    if (a <= -pb.first / two && -pb.second / two <= b)
        r.first = QNumber(-1L);
    if (r.first < QNumber(-1L))
        r.first = QNumber(-1L);
    if (QNumber(1L) < r.second)
        r.second = QNumber(1L);
    return r;
}

void NtaSolver::increase_precision(bool all)
{
    for (auto &e : terms) {
        if (all || e.second.needs_precision) {
            ++e.second.precision;
            e.second.needs_precision = false;
            if (verbosity() >= 4)
                log(4) << "increased precision for " << e.first->to_str() << " to " << e.second.precision << endlog;
        }
    }
}

void NtaSolver::reset_precision()
{
    for (auto &e : terms)
        e.second.needs_precision = false;
}

// --- lemma generation ---------------------------------------------------------------

std::vector<std::pair<QNumber, unsigned>> NtaSolver::candidate_points(const QNumber &x)
{
    int start = config->nta_rat_approx, limit = config->nta_rat_approx_limit;
    int m = std::max(1, limit - start);
    std::vector<std::pair<QNumber, unsigned>> pts;
    // Order 0 stands for the exact point; any other order, a negative one
    // too (taken as the unsigned 32-bit order it wraps to, which expands x
    // in full), asks the approximator.
    for (int i = 0; i < m; ++i) {
        if (i < m - 1 && start + i != 0)
            pts.emplace_back(rat_approx.approx(x, static_cast<unsigned>(start + i), 0),
                             static_cast<unsigned>(start + i));
        else
            pts.emplace_back(x, 0u);
    }
    return pts;
}

size_t NtaSolver::get_basic_lemmas(const Term_ *t, TermInfo &info)
{
    ClauseList &L = *out;
    if (is_exp(t)) {
        size_t n = exp_axioms.make_initial_lemma(t, L, out_proofs);
        if (n > 0)
            return n;
        for (auto it = ++terms.find(t); it != terms.end(); ++it)
            if (is_exp(it->first) && (n = exp_axioms.make_monotonicity_lemma(t, it->first, L, out_proofs)) > 0)
                return n;
        return 0;
    }
    const Term_ *x = t->children[0];
    bool shifted_arg = is_shift(x);
    size_t n;
    if (shifted_arg) {
        n = sin_axioms.make_shift_initial_lemma(t, L, out_proofs);
    } else {
        n = sin_axioms.make_initial_lemma(t, L, out_proofs);
        if (info.shifted)
            n += sin_axioms.make_shift_invariant_lemma(t, info.shifted, L, out_proofs);
    }
    if (n > 0)
        return n;
    if (!shifted_arg) {
        if (!info.shifted)
            return 0;
        // pi is read only when x has a value; without one, or while the
        // model gives pi the value 0, no period can be picked.
        QNumber a, p;
        if (!value(x, a) || !value(pi, p) || p.is_zero())
            return 0;
        QNumber k = ((a + p) / (p + p)).floor();
        // A model may keep moving an unbounded argument to the next period
        // (each shift lemma covers one); the number of periods refined per
        // term is bounded, so that such a run ends in unknown (sin(x) > 0.9
        // with x < 1.5 alone walks x down through the periods for ever).
        auto &ks = shift_periods[t];
        if (!ks.count(k) && ks.size() >= max_shift_periods)
            return 0;
        size_t r = sin_axioms.make_shift_lemma(t, info.shifted, k, L, out_proofs);
        if (r > 0)
            ks.insert(k);
        return r;
    }
    for (auto it = ++terms.find(t); it != terms.end(); ++it)
        if (is_sin(it->first) && is_shift(it->first->children[0]) &&
            (n = sin_axioms.make_monotonicity_lemma(t, it->first, L, out_proofs)) > 0)
            return n;
    return 0;
}

size_t NtaSolver::get_tangent_lemmas(const Term_ *t, TermInfo &info)
{
    QNumber x;
    if (!value(t->children[0], x))
        return 0;
    if (is_sin(t) && !is_shift(t->children[0]))
        return 0;
    for (const auto &[c, tag] : candidate_points(x)) {
        size_t n;
        if (is_exp(t)) {
            n = exp_axioms.make_tangent_lemma(t, c, ps_approx.maclaurin_exp_bounds(c, info.precision),
                                              ps_approx.maclaurin_exp_der_bounds(c, info.precision), tag, *out,
                                              out_proofs);
        } else {
            if (pi_lower() < abs(c)) {
                if (tag != 0)
                    continue;
                mark_pi();
                return 0;
            }
            n = sin_axioms.make_tangent_lemma(t, c, ps_approx.maclaurin_sin_bounds(c, info.precision),
                                              ps_approx.maclaurin_sin_der_bounds(c, info.precision), tag, *out,
                                              out_proofs);
        }
        if (n > 0)
            return n;
    }
    return 0;
}

size_t NtaSolver::get_secant_lemmas(const Term_ *t, TermInfo &info)
{
    auto &P = secant_points[t];
    QNumber x;
    if (!value(t->children[0], x))
        return 0;
    const bool ex = is_exp(t);
    if (!ex && !is_shift(t->children[0]))
        return 0;
    auto fbounds = [&](const QNumber &c) {
        return ex ? ps_approx.maclaurin_exp_bounds(c, info.precision) : ps_approx.maclaurin_sin_bounds(c, info.precision);
    };
    for (const auto &[c, tag] : candidate_points(x)) {
        QNumber pl;
        if (!ex) {
            Bounds pb = ps_approx.machin_pi_bounds(pi_precision());
            pl = pb.first;
            // A point between pi's two bounds lies on no known side of a
            // half period: refine pi first.
            if (pl < abs(c) && abs(c) < pb.second) {
                mark_pi();
                return 0;
            }
        }
        QNumber L, U;
        auto lo = P.lower_bound(c);
        if (lo != P.begin()) {
            L = *std::prev(lo);
        } else {
            if (ex)
                L = c.sign() < 0 ? -std::max(c * c, QNumber(1L)) : (c.is_zero() ? QNumber(-1L) : QNumber(0L));
            else
                L = -pl;
            P.insert(L);
        }
        auto hi = P.upper_bound(c);
        if (hi != P.end()) {
            U = *hi;
        } else {
            if (ex)
                U = c.sign() > 0 ? std::max(c * c, QNumber(1L)) : (c.is_zero() ? QNumber(1L) : QNumber(0L));
            else
                U = pl;
            P.insert(U);
        }
        if (!ex) {
            if (c.is_zero())
                return 0;
            if (c.sign() > 0 && L.sign() < 0)
                L = QNumber(0L);
            if (c.sign() < 0 && U.sign() > 0)
                U = QNumber(0L);
        }
        Bounds fc = fbounds(c);
        size_t n = 0;
        if (L != c)
            n += ex ? exp_axioms.make_secant_lemma(t, L, fbounds(L), c, fc, tag, *out, out_proofs)
                    : sin_axioms.make_secant_lemma(t, L, fbounds(L), c, fc, tag, *out, out_proofs);
        if (U != c)
            n += ex ? exp_axioms.make_secant_lemma(t, c, fc, U, fbounds(U), tag, *out, out_proofs)
                    : sin_axioms.make_secant_lemma(t, c, fc, U, fbounds(U), tag, *out, out_proofs);
        if (n > 0) {
            P.insert(c);
            return n;
        }
    }
    return 0;
}

size_t NtaSolver::get_lemmas(bool basic, const Term_ *t, TermInfo &info, const Bounds &b)
{
    if (basic)
        return get_basic_lemmas(t, info);
    QNumber v, x;
    if (!value(t, v) || !value(t->children[0], x))
        return 0;
    // A refinement that keeps chasing an irrational point makes the model
    // values grow without end; past this size the term is given up (the
    // check then answers unknown rather than running on: (= (exp x) 2.0)
    // alone never ended otherwise).
    if (x.get_num().num_bits() + x.get_den().num_bits() > 2048 ||
        v.get_num().num_bits() + v.get_den().num_bits() > 2048)
        return 0;
    bool convex = is_exp(t) || x.sign() < 0;
    if (convex || x.is_zero()) {
        if (v <= b.first)
            return get_tangent_lemmas(t, info);
        if (convex)
            return get_secant_lemmas(t, info);
    }
    if (v >= b.second)
        return get_tangent_lemmas(t, info);
    return get_secant_lemmas(t, info);
}

// --- the refinement loop -------------------------------------------------------------

NtaSolver::Result NtaSolver::check(bool full, const std::vector<TheoryLit> &trail, ClauseList &lemmas,
                                   ProofList *proofs)
{
    // Nothing tracked: nothing to refine or to confirm.
    if (!needed())
        return Result::CONFIRMED;
    out = &lemmas;
    out_proofs = proofs;
    log(2) << "checking consistency of transcendental functions" << endlog;
    const size_t before = lemmas.size();
    ++axiom_check_count;
    // A full check has no natural end when nothing can be refined and the
    // model cannot be confirmed; the precision rises at most this often.
    const int max_iter = full ? 12 : 4;
    for (int iter = 0; iter < max_iter; ++iter) {
        auto pit = terms.find(pi);
        if (pit != terms.end()) {
            CpuTimer timer(axiom_check_time);
            QNumber v;
            if (!value(pi, v))
                v = QNumber(0L);
            Bounds b = get_cur_bounds(pi, pit->second.precision);
            if (v <= b.first || v >= b.second) {
                if (verbosity() >= 4)
                    log(4) << "refining violated bounds for " << pi->to_str() << endlog;
                size_t n = pi_axioms.make_bounds(pi, b, lemmas, proofs);
                log(4) << "  got " << n << " refinement lemmas" << endlog;
                if (n > 0)
                    break;
            }
        }
        bool all = true;
        for (int j = 0; j < 4 && lemmas.size() == before; ++j) {
            CpuTimer timer(axiom_check_time);
            bool basic = j < 2, top = j % 2 == 0;
            for (auto &e : terms) {
                const Term_ *t = e.first;
                if (t == pi || e.second.top_level != top)
                    continue;
                Bounds b;
                if (is_sin(t) && !is_shift(t->children[0])) {
                    // Bounded only through its shifted companion.
                    if (!basic)
                        continue;
                } else {
                    QNumber v;
                    if (!value(t, v))
                        v = QNumber(0L);
                    b = get_cur_bounds(t, e.second.precision);
                    bool violated = b.first != b.second ? (v <= b.first || v >= b.second) : v != b.first;
                    if (!violated)
                        continue;
                }
                if (verbosity() >= 4)
                    log(4) << "performing " << (basic ? "basic" : "bounds") << " refinement for " << t->to_str()
                           << endlog;
                size_t n = get_lemmas(basic, t, e.second, b);
                log(4) << "  got " << n << " refinement lemmas" << endlog;
                if (n == 0 && !basic) {
                    log(4) << "forcing a precision increase" << endlog;
                    e.second.needs_precision = true;
                    all = false;
                }
            }
        }
        if (lemmas.size() > before)
            break;
        if (full && check_sat(trail)) {
            out = nullptr;
            out_proofs = nullptr;
            return Result::CONFIRMED;
        }
        increase_precision(all);
    }
    reset_precision();
    out = nullptr;
    out_proofs = nullptr;
    log(2) << "generated " << (lemmas.size() - before) << " refinement lemmas" << endlog;
    return lemmas.size() > before ? Result::LEMMAS : Result::UNKNOWN;
}

// --- the satisfiability check -----------------------------------------------------------

// The model values of the real-valued leaves of a formula: constants,
// term if-then-else and shift applications get the numeral of their model
// value and are not entered; any other term is entered. A leaf without a
// value stops the walk.
struct ModelVarVisitor {
    bool ok = true;
    NtaSolver *solver;
    TermManager::TermMap values;

    explicit ModelVarVisitor(NtaSolver *s) : solver(s) {}
    int visit(const Term_ *t, bool first)
    {
        if (!first)
            return DESCEND;
        TermManager *m = solver->mgr;
        if (!m->is_subtype(m->real_type, t->symbol->get_output_type()))
            return DESCEND;
        if (t->arity() == 0 || m->is_term_ite(t->symbol) || solver->is_shift(t)) {
            QNumber v;
            if (!solver->value(t, v)) {
                ok = false;
                return STOP;
            }
            values[t] = m->make_number(v);
            return SKIP_CHILDREN;
        }
        return DESCEND;
    }
};

// Proves that the arithmetic literals of the trail hold when every real
// leaf keeps its model value and the exp and sine applications (at the
// model values of their arguments), pi and the integer terms range freely
// within the current bounds: the inner solver refutes F and not G, F the
// bounds (which hold for the true values) and G the substituted literals.
bool NtaSolver::check_sat(const std::vector<TheoryLit> &trail)
{
    if (config->nta_sat_mode == 0)
        return false;
    ++sat_check_count;
    CpuTimer timer(sat_check_time);
    TermManager *m = mgr;
    Configuration c;
    c.theory.na.enabled = config->nta_sat_mode == 2;
    c.theory.na.nta_enabled = false;
    Environment env(&c, mgr, true);
    auto print = [](Logger &lg, const TheoryLit &l) -> Logger & {
        return lg << (l.negated() ? "(not " : "") << l.atom()->to_str() << (l.negated() ? ")" : "");
    };
    const Term_ *phi = m->true_term;
    for (const TheoryLit &l : trail) {
        const Term_ *a = l.atom();
        const Symbol *s = a->symbol;
        const Type *arg = nullptr;
        bool keep = s == m->leq_rat_symbol || s == m->leq_int_symbol ||
                    (m->is_equality(s, &arg) && m->is_subtype(m->real_type, arg));
        if (keep && !has_shift_vars(a)) {
            phi = m->make_and(phi, l.negated() ? m->make_not(a) : a);
        } else if (verbosity() >= 4) {
            print(log(4) << "Ignoring irrelevant constraint: ", l) << endlog;
        }
    }
    ToplevelPropagator tlp(m, nullptr, false, true, true);
    const Term_ *f0 = tlp(phi, -1);
    ModelVarVisitor mv(this);
    {
        std::vector<bool> marks;
        TermVisitor<ModelVarVisitor> walk(&mv, &marks);
        walk.visit(f0, true);
    }
    if (!mv.ok)
        return false;
    // The bounds of the tracked terms at their own precisions, each term
    // taken at the model value of its argument.
    const Term_ *B = m->true_term;
    for (const auto &e : terms) {
        const Term_ *t = e.first;
        if (has_shift_vars(t))
            continue;
        const Term_ *u = t;
        Bounds b;
        if (t == pi) {
            b = get_cur_bounds(t, e.second.precision);
        } else {
            QNumber v;
            if (!value(t->children[0], v))
                v = QNumber(0L);
            const Term_ *n = m->make_number(v);
            u = is_sin(t) ? make_sin(n) : make_plain(m, exp_symbol, n);
            // The current bounds of a sine are those at the model value of
            // its shifted argument, which differs from the argument's own
            // value by whole periods of the model's pi, not of pi: bound the
            // sine at the numeral it is applied to instead. With the current
            // bounds, (and (> x 6.42) (< x 6.52) (< (sin x) 0.126)) is found
            // satisfiable.
            // The series runs at a short rational near the point, and the
            // enclosure is widened by their distance (sine is 1-Lipschitz).
            if (is_sin(t)) {
                const unsigned p = e.second.precision;
                QNumber near = rat_approx.approx(v, 2 * (p + 3), -1);
                QNumber d = v - near;
                b = sat_enclosure(t, near, p);
                b.first -= d;
                b.second += d;
            } else {
                b = get_cur_bounds(t, e.second.precision);
            }
        }
        const Term_ *lo = m->make_number(b.first), *hi = m->make_number(b.second);
        const bool strict = b.first < b.second;
        const Term_ *bound = strict ? m->make_and(m->make_not(m->make_leq(u, lo)), m->make_not(m->make_leq(hi, u)))
                                    : m->make_and(m->make_leq(lo, u), m->make_leq(u, hi));
        if (verbosity() >= 4) {
            const char *op = strict ? " < " : " <= ";
            log(4) << "adding bounds: " << b.first << op << u->to_str() << op << b.second << endlog;
        }
        B = m->make_and(B, bound);
    }
    // Two facts about pi: sin(pi/2) = 1 and sin(-pi/2) = -1.
    const Term_ *half = m->make_times(m->make_number(QNumber(1L, 2L)), pi);
    const Term_ *mhalf = m->make_times(m->make_number(QNumber(-1L, 2L)), pi);
    const Term_ *F = m->make_and(B, m->make_and(m->make_equal(make_sin(half), m->make_number(1)),
                                                m->make_equal(make_sin(mhalf), m->make_number(-1))));
    // Pi stays free, held by its bounds.
    mv.values.erase(pi);
    std::vector<bool> marks;
    const Term_ *G = m->substitute(f0, mv.values, marks, false);
    env.assert_formula(F);
    env.assert_formula(m->make_not(G));
    int r = env.check();
    return r == 0;
}

Stats NtaSolver::get_stats() const
{
    size_t ne = 0, ns = 0;
    for (const auto &e : terms) {
        ne += is_exp(e.first);
        ns += is_sin(e.first) && !is_shift(e.first->children[0]);
    }
    auto time = [](double t) {
        char buf[64];
        snprintf(buf, sizeof buf, "%.3f", t);
        return std::string(buf);
    };
    Stats r = {{"trans_num_exp_terms", std::to_string(ne)},
               {"trans_num_sin_terms", std::to_string(ns)},
               {"trans_num_axiom_checks", std::to_string(axiom_check_count)},
               {"trans_num_sat_checks", std::to_string(sat_check_count)}};
    for (auto &p : exp_axioms.get_stats())
        r.push_back(std::move(p));
    for (auto &p : pi_axioms.get_stats())
        r.push_back(std::move(p));
    for (auto &p : sin_axioms.get_stats())
        r.push_back(std::move(p));
    r.emplace_back("trans_axiom_check_time", time(axiom_check_time));
    r.emplace_back("trans_sat_check_time", time(sat_check_time));
    return r;
}

} // namespace na
} // namespace trux
