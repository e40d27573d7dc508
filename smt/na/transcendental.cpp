// Tracking of exp, sin and pi terms, the refinement loop, the lemma
// generators and the satisfiability check of the transcendental solver.
//
// Validity of the lemmas (c a rational point, [fl, fu] an enclosure of the
// function at c, [dl, du] one of its derivative):
// - exp tangent: the line through (c, fl) with the slope of the lower
//   bounding polynomial's derivative lies below exp everywhere (the series
//   stops only where that polynomial is convex at c); a rounded slope is
//   used only when the line is proven below exp (exp(1 - q/m) > m).
// - exp secant: exp is convex, the chord through upper bounds lies above it
//   between the two points (a point 0, where the bound is exact, is
//   excluded by a strict premise).
// - sin tangent at 0 < c < pi: with slope m >= du and intercept
//   q >= fu - dl*c the line lies above the true tangent on [0, pi], where
//   sin is concave; the premise 0 <= x <= pl (pl < pi a proven numeral
//   bound) keeps the argument there. Symmetrically below for -pi < c < 0.
// - sin secant: concave on [0, pi], convex on [-pi, 0]; chords through
//   lower (upper) bounds, premises inside [-pl, pl].
#include "smt/na/transcendental.h"

#include "smt/api/environment.h"
#include "smt/la/lasolverinterface.h"
#include "smt/na/nasolverinterface.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <algorithm>
#include <cstdio>

namespace trux {
namespace na {

namespace {
bool term_less(const Term_ *a, const Term_ *b) { return a->id < b->id; }
bool q_less(const QNumber &a, const QNumber &b) { return a < b; }
} // namespace

NtaSolver::NtaSolver(Configuration::Theory::Na *c, TermManager *m, LaSolverInterface *l, NaSolverInterface *o)
    : config(c), mgr(m), la(l), owner(o), pi(m->make_pi()), exp_symbol(m->exp_symbol), sin_symbol(m->sin_symbol),
      terms(term_less), ps_approx(rat_approx), secant_points(term_less)
{
}

const Term_ *NtaSolver::num(const QNumber &q) { return mgr->make_number(q); }
const Term_ *NtaSolver::le(const Term_ *a, const Term_ *b) { return mgr->make_leq(a, b); }
const Term_ *NtaSolver::lt(const Term_ *a, const Term_ *b) { return mgr->make_not(mgr->make_leq(b, a)); }
const Term_ *NtaSolver::eq(const Term_ *a, const Term_ *b) { return mgr->make_equal(a, b); }

Logger &NtaSolver::log(int level) { return owner->log(level, "NA") << "NTA - "; }

// --- tracking ----------------------------------------------------------------

void NtaSolver::tell_atom(const Term_ *atom)
{
    if (config->nta_enabled)
        update_relevant(atom, true);
}

void NtaSolver::retract_atom(const Term_ *atom)
{
    if (config->nta_enabled)
        update_relevant(atom, false);
}

void NtaSolver::update_relevant(const Term_ *atom, bool adding)
{
    std::vector<const Term_ *> stack{atom};
    std::set<const Term_ *, bool (*)(const Term_ *, const Term_ *)> seen(term_less);
    bool found = false;
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (!seen.insert(u).second)
            continue;
        for (uint64_t i = 0; i < u->arity(); ++i)
            stack.push_back(u->children[i]);
        bool trans = is_exp(u) || is_sin(u);
        if (trans || u == pi) {
            found = found || trans;
            auto it = terms.find(u);
            if (adding) {
                TermInfo &info = terms[u];
                ++info.count;
                la->ensure_mapped(trans ? u->children[0] : pi);
                if (is_sin(u) && !terms.count(pi)) {
                    TermInfo &p = terms[pi];
                    p.top_level = true;
                    p.count = 1;
                }
            } else if (it != terms.end() && --it->second.count <= 0) {
                terms.erase(it);
            }
        }
        if (!trans) {
            for (uint64_t i = 0; i < u->arity(); ++i) {
                auto it = terms.find(u->children[i]);
                if (it != terms.end())
                    it->second.top_level = true;
            }
        }
    }
    if (found && adding) {
        la->ensure_mapped(pi);
        if (owner->logger_verbosity() >= 4)
            log(4) << "tell_atom: transcendental functions found: [" << atom->id << "] " << atom->to_str() << endlog;
    }
}

// --- evaluation and lemma emission --------------------------------------------

bool NtaSolver::value(const Term_ *t, QNumber &out) { return owner->get_value(t, out, false); }

lbool NtaSolver::eval(const Term_ *a)
{
    SymbolTag::tag tag = mgr->get_tag(a->symbol);
    if ((tag != SymbolTag::LEQ && tag != SymbolTag::EQ) || a->arity() != 2)
        return l_Undef;
    const Type *ty = a->children[0]->symbol->get_output_type();
    if (ty != mgr->real_type && ty != mgr->int_type)
        return l_Undef;
    QNumber x, y;
    if (!value(a->children[0], x) || !value(a->children[1], y))
        return l_Undef;
    return (tag == SymbolTag::EQ ? x == y : x <= y) ? l_True : l_False;
}

// A clause is kept when it is false or unit in the current model: no
// literal true and at most one undefined.
size_t NtaSolver::emit(std::vector<CLit> lits, uint64_t &counter)
{
    std::vector<TheoryLit> clause;
    int undef = 0;
    for (CLit l : lits) {
        const Term_ *f = l.f;
        bool pos = l.positive;
        while (mgr->get_tag(f->symbol) == SymbolTag::NOT) {
            f = f->children[0];
            pos = !pos;
        }
        if (f == mgr->true_term || f == mgr->false_term) {
            if ((f == mgr->true_term) == pos)
                return 0;
            continue;
        }
        lbool v = eval(f);
        if (v == l_Undef)
            ++undef;
        else if ((v == l_True) == pos)
            return 0;
        clause.emplace_back(f, !pos);
    }
    if (undef > 1 || clause.empty())
        return 0;
    if (owner->logger_verbosity() >= 4) {
        Logger &lg = log(4) << "lemma:";
        for (const TheoryLit &l : clause)
            lg << " " << (l.negated() ? "(not " : "") << l.atom()->to_str() << (l.negated() ? ")" : "");
        lg << endlog;
    }
    out->push_back(std::move(clause));
    ++counter;
    return 1;
}

const Term_ *NtaSolver::line(const QNumber &m, const Term_ *x, const QNumber &q)
{
    return mgr->make_plus(mgr->make_times(num(m), x), num(q));
}

const Term_ *NtaSolver::secant(const Term_ *x, const QNumber &x1, const QNumber &y1, const QNumber &x2,
                               const QNumber &y2)
{
    QNumber m = (y2 - y1) / (x2 - x1);
    return line(m, x, y1 - m * x1);
}

QNumber NtaSolver::pi_lower()
{
    auto it = terms.find(pi);
    return ps_approx.machin_pi_bounds(it == terms.end() ? 1 : it->second.precision).first;
}

// --- exp lemmas ----------------------------------------------------------------

size_t NtaSolver::exp_initial(const Term_ *e)
{
    const Term_ *x = e->children[0];
    const Term_ *zero = num(QNumber(0L)), *one = num(QNumber(1L));
    const Term_ *x1 = mgr->make_plus(x, one);
    uint64_t &c = exp_initial_count;
    size_t n = emit({{lt(zero, e), true}}, c);
    n += emit({{eq(x, zero), false}, {eq(e, one), true}}, c);
    n += emit({{eq(e, one), false}, {eq(x, zero), true}}, c);
    n += emit({{lt(x, zero), false}, {lt(e, one), true}}, c);
    n += emit({{lt(e, one), false}, {lt(x, zero), true}}, c);
    n += emit({{eq(x, zero), true}, {lt(x1, e), true}}, c);
    n += emit({{lt(x1, e), false}, {eq(x, zero), false}}, c);
    return n;
}

size_t NtaSolver::exp_monotonicity(const Term_ *e1, const Term_ *e2)
{
    const Term_ *x1 = e1->children[0], *x2 = e2->children[0];
    uint64_t &c = exp_monotonicity_count;
    size_t n = emit({{lt(x1, x2), false}, {lt(e1, e2), true}}, c);
    n += emit({{lt(e1, e2), false}, {lt(x1, x2), true}}, c);
    n += emit({{lt(x2, x1), false}, {lt(e2, e1), true}}, c);
    n += emit({{lt(e2, e1), false}, {lt(x2, x1), true}}, c);
    return n;
}

bool NtaSolver::no_exp_intersection(const QNumber &m, const QNumber &q)
{
    if (m.sign() <= 0)
        return false;
    QNumber t = QNumber(1L) - q / m;
    // The line m*x + q lies strictly below exp iff m < exp(1 - q/m); the
    // lower end of the enclosure is a proven lower bound of exp(t).
    return m < ps_approx.maclaurin_exp_bounds(t, 3).first;
}

size_t NtaSolver::exp_tangent(const Term_ *e, const QNumber &c, const Bounds &f, const Bounds &d, unsigned p)
{
    QNumber m = d.first, q = f.first - m * c;
    if (p != 0) {
        QNumber q2 = rat_approx.approx_dir(q, p, -1);
        QNumber m2 = rat_approx.approx_dir(m, p, q.sign() > 0 ? 1 : -1);
        if (no_exp_intersection(m2, q))
            m = m2;
        else
            q = q2;
    }
    const Term_ *T = line(m, e->children[0], q);
    if (q == QNumber(1L))
        return emit({{le(T, e), true}}, exp_tangent_count);
    return emit({{lt(T, e), true}}, exp_tangent_count);
}

size_t NtaSolver::exp_secant(const Term_ *e, const QNumber &a, const Bounds &fa, const QNumber &b, const Bounds &fb,
                             unsigned p)
{
    const Term_ *x = e->children[0];
    QNumber lo = std::min(a, b), hi = std::max(a, b);
    QNumber ya = fa.second, yb = fb.second;
    if (p != 0) {
        ya = rat_approx.approx_dir(ya, p, 1);
        yb = rat_approx.approx_dir(yb, p, 1);
    }
    const Term_ *S = secant(x, a, ya, b, yb);
    const Term_ *lp = lo.is_zero() ? lt(num(lo), x) : le(num(lo), x);
    const Term_ *up = hi.is_zero() ? lt(x, num(hi)) : le(x, num(hi));
    return emit({{lp, false}, {up, false}, {lt(e, S), true}}, exp_secant_count);
}

size_t NtaSolver::pi_bounds(const Bounds &b)
{
    size_t n = emit({{lt(num(b.first), pi), true}}, pi_bound_count);
    n += emit({{lt(pi, num(b.second)), true}}, pi_bound_count);
    return n;
}

// --- sin lemmas ------------------------------------------------------------------

size_t NtaSolver::sin_initial(const Term_ *s)
{
    const Term_ *y = s->children[0];
    const Term_ *zero = num(QNumber(0L)), *one = num(QNumber(1L)), *mone = num(QNumber(-1L));
    const Term_ *pl = num(pi_lower()), *mpl = num(-pi_lower());
    uint64_t &c = sin_initial_count;
    size_t n = emit({{le(s, one), true}}, c);
    n += emit({{le(mone, s), true}}, c);
    n += emit({{eq(y, zero), false}, {eq(s, zero), true}}, c);
    n += emit({{lt(zero, y), false}, {lt(s, y), true}}, c);
    n += emit({{lt(y, zero), false}, {lt(y, s), true}}, c);
    n += emit({{lt(zero, y), false}, {le(y, pl), false}, {lt(zero, s), true}}, c);
    n += emit({{lt(y, zero), false}, {le(mpl, y), false}, {lt(s, zero), true}}, c);
    // Around pi and -pi: |sin y| = |sin(pi - y)| <= |pi - y| <= pu - pl.
    auto pit = terms.find(pi);
    Bounds pb = ps_approx.machin_pi_bounds(pit == terms.end() ? 1 : pit->second.precision);
    const Term_ *w = num(pb.second - pb.first), *mw = num(pb.first - pb.second);
    for (int sg : {1, -1}) {
        const Term_ *lo = num(sg > 0 ? pb.first : -pb.second), *hi = num(sg > 0 ? pb.second : -pb.first);
        n += emit({{le(lo, y), false}, {le(y, hi), false}, {le(s, w), true}}, c);
        n += emit({{le(lo, y), false}, {le(y, hi), false}, {le(mw, s), true}}, c);
    }
    return n;
}

size_t NtaSolver::sin_tangent(const Term_ *s, const QNumber &c, const Bounds &f, const Bounds &d, unsigned p)
{
    const Term_ *y = s->children[0];
    QNumber pl = pi_lower();
    if (c.is_zero() || abs(c) > pl)
        return 0;
    const Term_ *zero = num(QNumber(0L));
    QNumber m = d.second;
    if (c.sign() > 0) {
        QNumber q = f.second - d.first * c;
        if (p != 0) {
            q = rat_approx.approx_dir(q, p, 1);
            m = rat_approx.approx_dir(m, p, 1);
        }
        return emit({{le(zero, y), false}, {le(y, num(pl)), false}, {lt(s, line(m, y, q)), true}},
                    sin_tangent_count);
    }
    QNumber q = f.first - d.first * c;
    if (p != 0) {
        q = rat_approx.approx_dir(q, p, -1);
        m = rat_approx.approx_dir(m, p, 1);
    }
    return emit({{le(num(-pl), y), false}, {le(y, zero), false}, {lt(line(m, y, q), s), true}}, sin_tangent_count);
}

size_t NtaSolver::sin_secant(const Term_ *s, const QNumber &a, const Bounds &fa, const QNumber &b, const Bounds &fb,
                             unsigned p)
{
    if (a == b)
        return 0;
    const Term_ *y = s->children[0];
    QNumber lo = std::min(a, b), hi = std::max(a, b), pl = pi_lower();
    if (lo < -pl || hi > pl)
        return 0;
    const Term_ *lp = lo.is_zero() ? lt(num(lo), y) : le(num(lo), y);
    const Term_ *up = hi.is_zero() ? lt(y, num(hi)) : le(y, num(hi));
    if (lo.sign() >= 0) {
        QNumber ya = fa.first, yb = fb.first;
        if (p != 0) {
            ya = rat_approx.approx_dir(ya, p, -1);
            yb = rat_approx.approx_dir(yb, p, -1);
        }
        return emit({{lp, false}, {up, false}, {lt(secant(y, a, ya, b, yb), s), true}}, sin_secant_count);
    }
    if (hi.sign() <= 0) {
        QNumber ya = fa.second, yb = fb.second;
        if (p != 0) {
            ya = rat_approx.approx_dir(ya, p, 1);
            yb = rat_approx.approx_dir(yb, p, 1);
        }
        return emit({{lp, false}, {up, false}, {lt(s, secant(y, a, ya, b, yb)), true}}, sin_secant_count);
    }
    return 0;
}

// --- bounds, precision ------------------------------------------------------------

NtaSolver::Bounds NtaSolver::get_cur_bounds(const Term_ *t, unsigned p)
{
    if (t == pi)
        return ps_approx.machin_pi_bounds(p);
    QNumber x;
    if (!value(t->children[0], x))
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

void NtaSolver::increase_precision(bool all)
{
    for (auto &e : terms) {
        // Enclosures to 60 digits are the finest the refinement asks for.
        if ((all || e.second.needs_precision) && e.second.precision < 60) {
            ++e.second.precision;
            e.second.needs_precision = false;
            if (owner->logger_verbosity() >= 4)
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
    for (int i = 0; i < m; ++i) {
        if (i < m - 1 && start + i > 0)
            pts.emplace_back(rat_approx.approx_dir(x, static_cast<unsigned>(start + i), 0),
                             static_cast<unsigned>(start + i));
        else
            pts.emplace_back(x, 0u);
    }
    return pts;
}

size_t NtaSolver::get_basic_lemmas(const Term_ *t)
{
    if (is_exp(t)) {
        size_t n = exp_initial(t);
        if (n > 0)
            return n;
        for (auto it = terms.upper_bound(t); it != terms.end(); ++it)
            if (is_exp(it->first) && (n = exp_monotonicity(t, it->first)) > 0)
                return n;
        return 0;
    }
    return sin_initial(t);
}

size_t NtaSolver::get_tangent_lemmas(const Term_ *t, TermInfo &info)
{
    QNumber x;
    if (!value(t->children[0], x))
        return 0;
    for (const auto &[c, tag] : candidate_points(x)) {
        size_t n;
        if (is_exp(t)) {
            n = exp_tangent(t, c, ps_approx.maclaurin_exp_bounds(c, info.precision),
                            ps_approx.maclaurin_exp_der_bounds(c, info.precision), tag);
        } else {
            if (pi_lower() < abs(c)) {
                if (tag != 0)
                    continue;
                terms[pi].needs_precision = true;
                return 0;
            }
            n = sin_tangent(t, c, ps_approx.maclaurin_sin_bounds(c, info.precision),
                            ps_approx.maclaurin_sin_der_bounds(c, info.precision), tag);
        }
        if (n > 0)
            return n;
    }
    return 0;
}

size_t NtaSolver::get_secant_lemmas(const Term_ *t, TermInfo &info)
{
    auto pit = secant_points.find(t);
    if (pit == secant_points.end())
        pit = secant_points.emplace(t, std::set<QNumber, bool (*)(const QNumber &, const QNumber &)>(q_less)).first;
    auto &P = pit->second;
    QNumber x;
    if (!value(t->children[0], x))
        return 0;
    const bool ex = is_exp(t);
    auto fbounds = [&](const QNumber &c) {
        return ex ? ps_approx.maclaurin_exp_bounds(c, info.precision) : ps_approx.maclaurin_sin_bounds(c, info.precision);
    };
    for (const auto &[c, tag] : candidate_points(x)) {
        QNumber pl;
        if (!ex) {
            Bounds pb = ps_approx.machin_pi_bounds(terms.count(pi) ? terms[pi].precision : 1);
            pl = pb.first;
            if (abs(c) > pl) {
                if (abs(c) < pb.second || tag == 0) {
                    terms[pi].needs_precision = true;
                    return 0;
                }
                continue;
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
            n += ex ? exp_secant(t, L, fbounds(L), c, fc, tag) : sin_secant(t, L, fbounds(L), c, fc, tag);
        if (U != c)
            n += ex ? exp_secant(t, c, fc, U, fbounds(U), tag) : sin_secant(t, c, fc, U, fbounds(U), tag);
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
        return get_basic_lemmas(t);
    QNumber v, x;
    if (!value(t, v) || !value(t->children[0], x))
        return 0;
    // A refinement that keeps chasing an irrational point makes the model
    // values grow without end; past this size the term is given up (the
    // check then answers unknown rather than running on).
    if (x.get_num().num_bits() + x.get_den().num_bits() > 2048 || v.get_num().num_bits() + v.get_den().num_bits() > 2048)
        return 0;
    bool convex = is_exp(t) || x.sign() < 0;
    bool concave = !is_exp(t) && x.sign() > 0;
    if (convex || x.is_zero()) {
        if (v <= b.first)
            return get_tangent_lemmas(t, info);
        if (convex)
            return get_secant_lemmas(t, info);
    }
    (void)concave;
    if (v >= b.second)
        return get_tangent_lemmas(t, info);
    return get_secant_lemmas(t, info);
}

// --- the refinement loop -------------------------------------------------------------

NtaSolver::Result NtaSolver::check(bool full, const std::vector<TheoryLit> &trail, const std::vector<TheoryEq *> &eqs,
                                   std::vector<std::vector<TheoryLit>> &lemmas)
{
    if (!needed())
        return Result::UNKNOWN;
    out = &lemmas;
    log(2) << "checking consistency of transcendental functions" << endlog;
    const size_t before = lemmas.size();
    ++axiom_check_count;
    // A full check has no natural end when nothing can be refined and the
    // model cannot be confirmed; the precision rises at most this often.
    const int max_iter = full ? 12 : 4;
    for (int iter = 0; iter < max_iter; ++iter) {
        auto pit = terms.find(pi);
        if (pit != terms.end()) {
            QNumber v;
            if (!value(pi, v))
                v = QNumber(0L);
            Bounds b = get_cur_bounds(pi, pit->second.precision);
            if (v <= b.first || v >= b.second) {
                log(4) << "refining violated bounds for pi" << endlog;
                size_t n = pi_bounds(b);
                log(4) << "  got " << n << " refinement lemmas" << endlog;
                if (n > 0)
                    break;
            }
        }
        bool all = true;
        for (int j = 0; j < 4 && lemmas.size() == before; ++j) {
            bool basic = j < 2, top = j % 2 == 0;
            for (auto &e : terms) {
                const Term_ *t = e.first;
                if (t == pi || e.second.top_level != top)
                    continue;
                QNumber v;
                if (!value(t, v))
                    v = QNumber(0L);
                Bounds b = get_cur_bounds(t, e.second.precision);
                bool violated = b.first != b.second ? (v <= b.first || v >= b.second) : v != b.first;
                if (!violated)
                    continue;
                if (owner->logger_verbosity() >= 4)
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
        if (full && check_sat(trail, eqs)) {
            out = nullptr;
            return Result::CONFIRMED;
        }
        increase_precision(all);
    }
    reset_precision();
    out = nullptr;
    log(2) << "generated " << (lemmas.size() - before) << " refinement lemmas" << endlog;
    return lemmas.size() > before ? Result::LEMMAS : Result::UNKNOWN;
}

// --- the satisfiability check -----------------------------------------------------------

// Proves that the arithmetic literals of the trail hold when every real
// and integer variable keeps its model value and every exp, sin and pi term
// ranges over its proven enclosure: the inner solver refutes F and not G,
// F the enclosures (which hold for the true values) and G the substituted
// literals. A literal that the check cannot represent (an uninterpreted
// predicate over arithmetic terms, an uninterpreted arithmetic function)
// makes the check fail rather than be ignored.
bool NtaSolver::check_sat(const std::vector<TheoryLit> &trail, const std::vector<TheoryEq *> &eqs)
{
    if (config->nta_sat_mode == 0)
        return false;
    ++sat_check_count;
    TermManager *m = mgr;
    auto arith = [&](const Type *ty) { return ty == m->real_type || ty == m->int_type; };
    std::vector<const Term_ *> conj;
    // Every subterm of a kept literal must be a numeral, an arithmetic
    // operator, exp, sin, pi or a variable.
    bool ok = true;
    auto scan = [&](const Term_ *f, bool kept) {
        std::vector<const Term_ *> st{f};
        while (!st.empty() && ok) {
            const Term_ *u = st.back();
            st.pop_back();
            const Type *ty = u->symbol->get_output_type();
            SymbolTag::tag tag = m->get_tag(u->symbol);
            bool is_arith = arith(ty);
            if (!kept) {
                if (is_arith)
                    ok = false;
            } else if (is_arith && !(m->is_number(u->symbol) || u->arity() == 0 || tag == SymbolTag::PLUS ||
                                     tag == SymbolTag::TIMES || is_exp(u) || is_sin(u))) {
                ok = false;
            }
            for (uint64_t i = 0; i < u->arity(); ++i)
                st.push_back(u->children[i]);
        }
    };
    for (const TheoryLit &l : trail) {
        const Term_ *a = l.atom();
        SymbolTag::tag tag = m->get_tag(a->symbol);
        bool keep = (tag == SymbolTag::LEQ || tag == SymbolTag::EQ) && a->arity() == 2 &&
                    arith(a->children[0]->symbol->get_output_type());
        scan(a, keep);
        if (!ok)
            return false;
        if (keep)
            conj.push_back(l.negated() ? m->make_not(a) : a);
    }
    for (TheoryEq *e : eqs) {
        const Term_ *a = m->make_equal(e->lhs, e->rhs);
        scan(a, true);
        if (!ok)
            return false;
        conj.push_back(a);
    }
    // Leaves: every variable (real or integer) gets its model value.
    TermManager::TermMap subst;
    last_sat_values.clear();
    for (const Term_ *f : conj) {
        std::vector<const Term_ *> st{f};
        while (!st.empty()) {
            const Term_ *u = st.back();
            st.pop_back();
            if (u->arity() == 0 && u != pi && arith(u->symbol->get_output_type()) && !m->is_number(u->symbol) &&
                !subst.count(u)) {
                QNumber v;
                if (!value(u, v))
                    return false;
                if (u->symbol->get_output_type() == m->int_type && !v.is_integer())
                    return false;
                subst[u] = m->make_number(v);
                last_sat_values.emplace_back(u, v);
            }
            for (uint64_t i = 0; i < u->arity(); ++i)
                st.push_back(u->children[i]);
        }
    }
    unsigned prec = 3;
    for (const auto &e : terms)
        prec = std::max(prec, e.second.precision + 3);
    const Term_ *G = m->true_term;
    std::vector<bool> marks;
    for (const Term_ *f : conj) {
        TermManager::TermMap local = subst;
        G = m->make_and(G, m->substitute(f, local, marks, false));
    }
    // Enclosures of the transcendental terms left in G.
    const Term_ *F = m->true_term;
    std::set<const Term_ *, bool (*)(const Term_ *, const Term_ *)> seen(term_less);
    std::vector<const Term_ *> st{G};
    while (!st.empty()) {
        const Term_ *u = st.back();
        st.pop_back();
        if (!seen.insert(u).second)
            continue;
        for (uint64_t i = 0; i < u->arity(); ++i)
            st.push_back(u->children[i]);
        Bounds b;
        QNumber c;
        if (u == pi)
            b = ps_approx.machin_pi_bounds(prec);
        else if (is_exp(u) && m->is_number(u->children[0]->symbol, &c))
            b = ps_approx.maclaurin_exp_bounds(c, prec);
        else if (is_sin(u) && m->is_number(u->children[0]->symbol, &c))
            // Far from 0 the series needs many large terms; [-1, 1] is the
            // valid enclosure there.
            b = abs(c) <= QNumber(64L) ? PowerSeriesApproximator::sin_enclosure(c, prec)
                                       : Bounds{QNumber(-1L), QNumber(1L)};
        else
            continue;
        const Term_ *lo = num(b.first), *hi = num(b.second);
        if (b.first < b.second)
            F = m->make_and(F, m->make_and(lt(lo, u), lt(u, hi)));
        else
            F = m->make_and(F, eq(u, lo));
        if (owner->logger_verbosity() >= 4)
            log(4) << "adding bounds: " << b.first << " < " << u->to_str() << " < " << b.second << endlog;
    }
    Configuration c;
    c.theory.na.enabled = config->nta_sat_mode == 2;
    c.theory.na.nta_enabled = false;
    int r = -1;
    try {
        Environment env(&c, mgr, false);
        env.assert_formula(F);
        env.assert_formula(m->make_not(G));
        r = env.check();
    } catch (const Exception &) {
        r = -1;
    }
    if (r == 0)
        ++sat_check_success;
    return r == 0;
}

std::vector<std::pair<std::string, std::string>> NtaSolver::get_stats() const
{
    size_t ne = 0, ns = 0;
    for (const auto &e : terms) {
        ne += is_exp(e.first);
        ns += is_sin(e.first);
    }
    auto s = [](uint64_t v) { return std::to_string(v); };
    return {{"trans_num_exp_terms", s(ne)},
            {"trans_num_sin_terms", s(ns)},
            {"trans_num_axiom_checks", s(axiom_check_count)},
            {"trans_num_sat_checks", s(sat_check_count)},
            {"trans_exp_num_initial_lemmas", s(exp_initial_count)},
            {"trans_exp_num_tangent_lemmas", s(exp_tangent_count)},
            {"trans_exp_num_secant_lemmas", s(exp_secant_count)},
            {"trans_exp_num_monotonicity_lemmas", s(exp_monotonicity_count)},
            {"trans_pi_num_bound_lemmas", s(pi_bound_count)},
            {"trans_sin_num_initial_lemmas", s(sin_initial_count)},
            {"trans_sin_num_tangent_lemmas", s(sin_tangent_count)},
            {"trans_sin_num_secant_lemmas", s(sin_secant_count)}};
}

} // namespace na
} // namespace trux
