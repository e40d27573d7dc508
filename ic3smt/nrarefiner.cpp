// Refinement of the abstract multiplication: in a model of the refinement
// formula, every application fmul(x, y) at every step whose value differs
// from the product of its factors' values is violated; tangent-plane and
// monotonicity lemmas that the model violates are handed to the owner.
// Before the first model the initial axioms and tangent lemmas at the
// constants of simple bounds are added. A search along the multiplication
// lines (each product pinned to a linear function by fixing one factor)
// recognises real counterexamples without further refinement.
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
#include <gmp.h>
#include <set>

namespace trux::ic3 {

namespace {
bool term_id_lt(const Term_ *a, const Term_ *b) { return a->id < b->id; }

// The square root of c > 0 when it is rational, else the two rationals
// s / d and (s + 1) / d around it, d the denominator of c.
std::vector<QNumber> root_points(const QNumber &c)
{
    mpz_t n, d, nd, r;
    mpz_inits(n, d, nd, r, nullptr);
    c.get_mpz_num(n);
    c.get_mpz_den(d);
    mpz_mul(nd, n, d);
    mpz_sqrt(r, nd);
    std::vector<QNumber> out;
    QNumber den = QNumber::from_mpz(d);
    QNumber lo = QNumber::from_mpz(r) / den;
    out.push_back(lo);
    if (!(lo * lo == c)) out.push_back(lo + QNumber(1L) / den);
    mpz_clears(n, d, nd, r, nullptr);
    return out;
}
const QNumber &qmin(const QNumber &a, const QNumber &b) { return b < a ? b : a; }
const QNumber &qmax(const QNumber &a, const QNumber &b) { return a < b ? b : a; }
} // namespace

NraRefiner::NraRefiner(Logger *lg, OptionsManager *opts, LinearizationRefiner *owner)
    : logger(lg), options(opts), refiner(owner)
{
    axioms.reset(new MultAxioms(lg, owner->term_manager, owner->abstractor->fmul_symbol()));
    int bits = opts->linearization.refine_add_initial_axioms;
    axioms->use_commutative = bits & 1;
    axioms->use_sign = bits & 2;
    axioms->use_zero = bits & 4;
    axioms->use_neutral = bits & 8;
    axioms->use_proportionality = bits & 16;
}

bool NraRefiner::nonlinear() const
{
    return (refiner->abstractor->concrete_model()->features() & FEAT_NONLINEAR) != 0;
}

void NraRefiner::init()
{
    fmul_terms.clear();
    cex_fmuls.clear();
    reduced_fmuls.clear();
    frontiers.clear();
    fmul_data_cache.clear();
    tangent_lemmas_count = 0;
    mono_lemmas_count = 0;
    if (nonlinear()) repopulate_fmul_terms();
}

void NraRefiner::repopulate_fmul_terms()
{
    fmul_terms.clear();
    cex_fmuls.clear();
    LinearizationAbstractor *a = refiner->abstractor;
    hsh::HashSet<const Term_ *> seen;
    for (const Term_ *f : {refiner->lin_init_relation(), refiner->lin_trans_relation(), refiner->lin_prop()}) {
        if (!f) continue;
        for (const Term_ *t : a->get_fmuls(f)) {
            if (seen.insert(t).second) fmul_terms.push_back(t);
        }
    }
    sortimpl::sort(fmul_terms.data(), fmul_terms.size(), term_id_lt);
    if (ic3_verbosity(logger) >= 4) ic3log(logger, 4) << "* fmuls_cnt = " << fmul_terms.size() << endlog;
    if (ic3_verbosity(logger) >= 5) {
        ic3log(logger, 5) << "[repopulate_fmul_terms:1] fmul terms: " << term_list_str(fmul_terms) << endlog;
    }
    for (const Term_ *t : a->get_fmuls(refiner->refine_formula)) cex_fmuls.insert(t);
}

bool NraRefiner::requires_refinement() const { return nonlinear() && !fmul_terms.empty(); }

bool NraRefiner::occurs(const Term_ *t, unsigned long j)
{
    const Term_ *tj = refiner->unroller->at_time(t, static_cast<int>(j));
    if (!cex_fmuls.count(tj)) return false;
    return !options->linearization.refine_reduced_assignment || reduced_fmuls.count(tj);
}

NraRefiner::FmulData NraRefiner::get_fmul_data(const Term_ *t, unsigned long j)
{
    const Term_ *tj = refiner->unroller->at_time(t, static_cast<int>(j));
    auto it = fmul_data_cache.find(tj);
    if (it != fmul_data_cache.end()) return it->second;
    LinearizationAbstractor *a = refiner->abstractor;
    FmulData d;
    d.term = t;
    d.x_val = refiner->get_model_num(a->conc(tj->children[0]), true);
    d.y_val = refiner->get_model_num(a->conc(tj->children[1]), true);
    d.fmul_val = refiner->get_model_num(tj, true);
    d.gap = d.fmul_val - d.x_val * d.y_val;
    d.step = j;
    fmul_data_cache[tj] = d;
    return d;
}

bool NraRefiner::smt_refine(unsigned long k)
{
    if (!nonlinear()) return false;
    fmul_data_cache.clear();
    reduced_fmuls.clear();
    const LinearizationOptions &o = options->linearization;
    if (o.refine_reduced_assignment) {
        for (const Term_ *l : refiner->reduced_assignment) {
            for (const Term_ *t : refiner->abstractor->get_fmuls(l)) reduced_fmuls.insert(t);
        }
    }
    std::vector<FmulData> violated;
    for (const Term_ *t : fmul_terms) {
        for (unsigned long j = 0; j <= k; ++j) {
            if (!occurs(t, j)) continue;
            FmulData d = get_fmul_data(t, j);
            if (!(d.gap == QNumber(0L))) violated.push_back(d);
        }
    }
    if (violated.empty()) return false;
    bool result = false;
    if (o.refine_monotone) result = smt_refine_monotone(k);
    if (o.refine_tangent) {
        for (const FmulData &d : violated) result = smt_refine_tangent(d) || result;
    }
    if (!result) throw Prover::error("Linearization refinement failure: ", -1);
    return result;
}

bool NraRefiner::smt_refine_tangent(const FmulData &d)
{
    const LinearizationOptions &o = options->linearization;
    const QNumber &a = d.x_val, &b = d.y_val, &f = d.fmul_val;
    int n = o.refine_rational_approx;
    std::vector<Point> pts;
    if (o.refine_tangent_rounding) {
        if (b.get_den() < a.get_den()) {
            pts.emplace_back(a.floor(), b);
            pts.emplace_back(a.floor() + QNumber(1L), b);
        } else {
            pts.emplace_back(a, b.floor());
            pts.emplace_back(a, b.floor() + QNumber(1L));
        }
    } else if (n < 1) {
        pts.emplace_back(a, b);
    } else {
        pts.push_back(mult_point_rat_approx(Point(a, b), f, n));
    }
    if (o.refine_tangent_triple && !(f == QNumber(0L))) {
        QNumber fi = f.inv();
        if (n < 1) {
            pts.emplace_back(a, fi);
            pts.emplace_back(fi, b);
        } else {
            if (!(b == QNumber(0L))) pts.push_back(mult_point_rat_approx(Point(a, fi), b.inv(), n));
            if (!(a == QNumber(0L))) pts.push_back(mult_point_rat_approx(Point(fi, b), a.inv(), n));
        }
    }
    for (Point &p : pts) p = short_tangent_point(p, d);
    for (const Point &p : pts) {
        refiner->add_lemma(axioms->make_tangent_lemma(d.term, p.first, p.second), d.step);
        ++tangent_lemmas_count;
    }
    if (o.refine_tangent_frontier) cover_tangent_frontier(d.term, d.step, pts);
    return !pts.empty();
}

// Tangent points are the model's own values (one coordinate rounded, or
// the reciprocal of the abstract value), and the next model of the loop
// lies near them: taken exactly, their numerals enter the lemmas, the next
// model's values grow longer still, and the loop does not end. The k-zeno
// check of contract square_late in e2e/zelk/hybrid_square_clock, with the
// interface-equality candidates walked in the order of their hash set, made
// points of 5, 6, 16, 25, 96, 292, 1041 ... 4686 digits over ten checks and
// ran past 300 s (it holds in 10 s). A coordinate of more than
// tangent_point_bits bits (numerator or denominator) is therefore replaced
// by the first convergent of its continued fraction at which the tangent
// lemma still excludes the model point (x_val, y_val, fmul_val): every
// tangent lemma holds for real products, so the lemma stays sound, and the
// loop still makes progress. Without such a convergent the point is kept.
NraRefiner::Point NraRefiner::short_tangent_point(const Point &p, const FmulData &d) const
{
    auto is_long = [](const QNumber &q) {
        return q.num_bits() > tangent_point_bits || q.get_den().num_bits() > tangent_point_bits;
    };
    const bool lx = is_long(p.first), ly = is_long(p.second);
    if (!lx && !ly) return p;
    // Numerals whose expansion is longer than this keep their exact point
    // when no convergent up to here serves.
    const int max_order = 256;
    std::vector<QNumber> cx, cy;
    if (lx) cx = refiner->rat_approx.convergents(p.first, max_order);
    if (ly) cy = refiner->rat_approx.convergents(p.second, max_order);
    const QNumber &a = d.x_val, &b = d.y_val, &v = d.fmul_val;
    auto at = [](const std::vector<QNumber> &c, size_t i) -> const QNumber & { return c[std::min(i, c.size() - 1)]; };
    auto excludes = [&](const QNumber &A, const QNumber &B) {
        QNumber T = A * b + B * a - A * B;
        return (a <= A && b >= B && T < v) || (a >= A && b <= B && T < v) || (a <= A && b <= B && v < T) ||
               (a >= A && b >= B && v < T);
    };
    // Convergents of one order lie on one side of their values (below at
    // even orders, above at odd ones), and a lemma may need the two
    // coordinates on opposite sides: with both long, the orders i and i + 1
    // are paired both ways as well.
    const size_t n = std::max(cx.size(), cy.size());
    for (size_t i = 0; i < n; ++i) {
        const QNumber &A = lx ? at(cx, i) : p.first;
        const QNumber &B = ly ? at(cy, i) : p.second;
        if (excludes(A, B)) return Point(A, B);
        if (lx && ly) {
            if (excludes(A, at(cy, i + 1))) return Point(A, at(cy, i + 1));
            if (excludes(at(cx, i + 1), B)) return Point(at(cx, i + 1), B);
        }
    }
    return p;
}

NraRefiner::Point NraRefiner::mult_point_rat_approx(const Point &point, const QNumber &v, int n)
{
    const QNumber &a = point.first, &b = point.second;
    const bool log = ic3_verbosity(logger) >= 5;
    if (log) ic3log(logger, 5) << "[mult_point_rat_approx:1] NraRefiner : Finding Rational Approximation of " << a << " and " << b << endlog;
    QNumber A, B;
    for (int i = n;; ++i) {
        if (log) ic3log(logger, 5) << "[mult_point_rat_approx:2] ." << flushlog;
        A = refiner->rat_approx.approx(a, static_cast<unsigned>(i), 0);
        B = refiner->rat_approx.approx(b, static_cast<unsigned>(i), 0);
        QNumber T = A * b + B * a - A * B;
        bool ok = (a <= A && b >= B && T < v) || (a >= A && b <= B && T < v) || (a <= A && b <= B && v < T) ||
                  (a >= A && b >= B && v < T);
        if (ok) break;
        if (i > 10) {
            A = a;
            B = b;
            break;
        }
    }
    if (log) {
        ic3log(logger, 5) << "[mult_point_rat_approx:3] " << endlog;
        ic3log(logger, 5) << "[mult_point_rat_approx:4] NraRefiner : Approximated a = " << A << endlog;
        ic3log(logger, 5) << "[mult_point_rat_approx:5] NraRefiner : Approximated b = " << B << endlog;
    }
    return Point(A, B);
}

void NraRefiner::update_tangent_frontier(const Term_ *t, unsigned long j, const QNumber &p, const QNumber &q)
{
    const Term_ *tj = refiner->unroller->at_time(t, static_cast<int>(j));
    auto it = frontiers.find(tj);
    if (it == frontiers.end()) {
        frontiers[tj] = TangentFrontier{p, p, q, q};
        return;
    }
    TangentFrontier &f = it->second;
    f.x_min = qmin(f.x_min, p);
    f.x_max = qmax(f.x_max, p);
    f.y_min = qmin(f.y_min, q);
    f.y_max = qmax(f.y_max, q);
}

void NraRefiner::cover_tangent_frontier(const Term_ *t, unsigned long j, const std::vector<Point> &pts)
{
    if (pts.empty()) return;
    QNumber xl = pts[0].first, xh = pts[0].first, yl = pts[0].second, yh = pts[0].second;
    for (const Point &p : pts) {
        xl = qmin(xl, p.first);
        xh = qmax(xh, p.first);
        yl = qmin(yl, p.second);
        yh = qmax(yh, p.second);
    }
    std::vector<Point> corners{Point(xl, yl), Point(xl, yh), Point(xh, yl), Point(xh, yh)};
    const Term_ *tj = refiner->unroller->at_time(t, static_cast<int>(j));
    std::vector<Point> added;
    auto it = frontiers.find(tj);
    if (it == frontiers.end()) {
        added = corners;
    } else {
        TangentFrontier f = it->second;
        for (const Point &c : corners) {
            if (f.x_min <= c.first && c.first <= f.x_max && f.y_min <= c.second && c.second <= f.y_max) continue;
            added.emplace_back(c.first, f.y_min);
            added.emplace_back(c.first, f.y_max);
            added.emplace_back(f.x_min, c.second);
            added.emplace_back(f.x_max, c.second);
        }
    }
    for (const Point &p : added) {
        refiner->add_lemma(axioms->make_tangent_lemma(t, p.first, p.second), j);
        update_tangent_frontier(t, j, p.first, p.second);
        ++tangent_lemmas_count;
    }
}

bool NraRefiner::is_monotone_conflict(const FmulData &d1, const FmulData &d2) const
{
    QNumber a1 = abs(d1.x_val), b1 = abs(d1.y_val), f1 = abs(d1.fmul_val);
    QNumber a2 = abs(d2.x_val), b2 = abs(d2.y_val), f2 = abs(d2.fmul_val);
    QNumber zero(0L);
    if (a1 <= a2 && b1 <= b2) {
        if (f2 < f1) return true;
    } else if (a1 <= b2 && b1 <= a2) {
        if (f2 < f1) return true;
    }
    bool x1 = !(d1.x_val == zero), y1 = !(d1.y_val == zero), x2 = !(d2.x_val == zero), y2 = !(d2.y_val == zero);
    if (y1 && y2 && a1 < a2 && b1 <= b2 && f1 >= f2) return true;
    if (x1 && x2 && a1 <= a2 && b1 < b2 && f1 >= f2) return true;
    if (y1 && x2 && a1 < b2 && b1 <= a2 && f1 >= f2) return true;
    if (x1 && y2 && a1 <= b2 && b1 < a2 && f1 >= f2) return true;
    return false;
}

bool NraRefiner::smt_refine_monotone(unsigned long k)
{
    std::vector<const Term_ *> cur;
    for (const Term_ *t : fmul_terms) {
        if (refiner->is_cur(t)) cur.push_back(t);
    }
    std::vector<std::pair<FmulData, FmulData>> cands;
    QNumber zero(0L);
    auto test = [&](const FmulData &d1, const FmulData &d2) {
        if ((!(d1.gap == zero) || !(d2.gap == zero)) && is_monotone_conflict(d1, d2)) cands.emplace_back(d1, d2);
    };
    for (const Term_ *t1 : fmul_terms) {
        for (const Term_ *t2 : fmul_terms) {
            if (t1 == t2) continue;
            for (unsigned long j = 0; j <= k; ++j) {
                if (!occurs(t1, j) || !occurs(t2, j)) continue;
                test(get_fmul_data(t1, j), get_fmul_data(t2, j));
            }
        }
    }
    if (k > 0) {
        for (const Term_ *t1 : cur) {
            for (const Term_ *t2 : cur) {
                for (unsigned long j = 0; j < k; ++j) {
                    if (!occurs(t1, j) || !occurs(t2, j + 1)) continue;
                    test(get_fmul_data(t1, j), get_fmul_data(t2, j + 1));
                }
            }
        }
    }
    for (const auto &c : cands) {
        const Term_ *u = c.second.term;
        if (c.first.step != c.second.step) u = refiner->model_manager->next(u);
        refiner->add_lemma(axioms->make_monotone_lemma(c.first.term, u), c.first.step);
        ++mono_lemmas_count;
    }
    return !cands.empty();
}

void NraRefiner::add_starting_lemma(unsigned long k)
{
    if (!nonlinear()) return;
    const LinearizationOptions &o = options->linearization;
    if (o.refine_add_initial_axioms > 0) {
        for (const Term_ *t : fmul_terms) {
            std::vector<const Term_ *> ls = axioms->make_initial_axioms(t);
            for (unsigned long i = 0; i <= k; ++i) {
                if (!occurs(t, i)) continue;
                refiner->add_lemma(ls, i);
                update_tangent_frontier(t, i, QNumber(0L), QNumber(0L));
            }
        }
    }
    if (o.refine_preprocess_bounds) add_bound_tangent_lemma(k);
}

void NraRefiner::add_bound_tangent_lemma(unsigned long k)
{
    TermManager *tm = refiner->term_manager;
    // The numerals a factor is compared with in the simple-bounds table, in
    // the table's order, then the constants carried over to it from the
    // variable it is a multiple of (ascending, those not listed yet): a
    // rate factor 2 * r needs the bound of r, or a k-zeno check over a
    // parameter rate creeps towards the boundary of the rate for ever
    // (with the table's numerals alone, the implementation check of the
    // tank whose rates are 2 * r and -1 * r in HybridImplementation.
    // ParameterRate did not end within its time limit). False when the
    // factor has none.
    auto bounds_of = [&](const Term_ *f, std::vector<QNumber> &out) {
        auto it = refiner->simple_bounds.find(f);
        if (it != refiner->simple_bounds.end()) {
            for (const Term_ *c : it->second) {
                QNumber q;
                if (!tm->is_number(c->symbol, &q)) {
                    throw Prover::error(
                        "Linearization refinement failure: error adding tangent lemmas for simple bounds", -1);
                }
                out.push_back(q);
            }
        }
        for (const QNumber &c : refiner->bound_constants(f)) {
            if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
        }
        return !out.empty();
    };
    for (const Term_ *t : fmul_terms) {
        const Term_ *x = t->children[0], *y = t->children[1];
        std::vector<QNumber> bx, by;
        std::vector<Point> pts;
        if (bounds_of(x, bx) && bounds_of(y, by)) {
            for (const QNumber &cx : bx) {
                if (x == y) {
                    pts.emplace_back(cx, cx);
                    continue;
                }
                for (const QNumber &cy : by) pts.emplace_back(cx, cy);
            }
        }
        if (pts.empty()) continue;
        for (unsigned long i = 0; i <= k; ++i) {
            if (!occurs(t, i)) continue;
            for (const Point &p : pts) {
                refiner->add_lemma(axioms->make_tangent_lemma(t, p.first, p.second), i);
                ++tangent_lemmas_count;
            }
            cover_tangent_frontier(t, i, pts);
        }
    }
}

std::vector<const Term_ *> NraRefiner::state_bound_tangent_lemmas()
{
    std::vector<const Term_ *> out;
    if (!nonlinear() || !options->linearization.refine_preprocess_bounds || !options->linearization.refine_tangent) {
        return out;
    }
    LinearizationAbstractor *a = refiner->abstractor;
    hsh::HashSet<const Term_ *> seen;
    std::vector<const Term_ *> prods;
    std::vector<const Term_ *> forms{refiner->lin_init_relation(), refiner->lin_trans_relation()};
    for (const Property &p : a->abstract_system()->properties) forms.push_back(p.formula);
    for (const Term_ *f : forms) {
        for (const Term_ *t : a->get_fmuls(f)) {
            if (seen.insert(t).second && refiner->is_cur(t) && !refiner->has_input(t)) prods.push_back(t);
        }
    }
    sortimpl::sort(prods.data(), prods.size(), term_id_lt);
    hsh::HashSet<const Term_ *> taken;
    for (const Term_ *t : prods) {
        const Term_ *x = t->children[0], *y = t->children[1];
        std::set<QNumber> bx = refiner->bound_constants(x);
        if (x == y) {
            // A square compared with c > 0: its tangents at the root of c
            // (or at the two rationals next to it, over c's denominator)
            // bound the factor where the square passes c.
            for (const QNumber &c : refiner->bound_constants(t)) {
                if (QNumber(0L) < c) {
                    for (const QNumber &r : root_points(c)) {
                        bx.insert(r);
                        bx.insert(-r);
                    }
                }
            }
        }
        if (bx.empty()) continue;
        std::set<QNumber> by = x == y ? bx : refiner->bound_constants(y);
        for (const QNumber &cx : bx) {
            for (const QNumber &cy : by) {
                if (x == y && !(cx == cy)) continue;
                for (const Term_ *l : axioms->make_tangent_lemma(t, cx, cy)) {
                    if (taken.insert(l).second) out.push_back(l);
                }
            }
        }
    }
    return out;
}

bool NraRefiner::try_find_model(unsigned long k)
{
    LinearizationRefiner *o = refiner;
    if (o->sat_env) {
        o->sat_env->reset_assertions();
    } else {
        o->sat_env.reset(new Environment(o->refine_config.get(), false));
    }
    Environment *env = o->sat_env.get();
    TermManager *stm = env->get_term_manager();
    TermManager *tm = o->term_manager;
    std::vector<const Symbol *> syms, copied;
    syms.push_back(o->abstractor->fmul_symbol());
    stm->copy_symbols(tm, syms, copied);
    const Symbol *m = copied[0];
    const auto &lits = options->linearization.refine_sat_strategy_reduced_assignment ? o->reduced_assignment
                                                                                      : o->bool_assignment;
    hsh::HashSet<const Term_ *> asserted;
    auto assert_once = [&](const Term_ *f) {
        if (asserted.insert(f).second) env->assert_formula(f);
    };
    for (const Term_ *l : lits) assert_once(stm->copy_term(tm, l));
    const Term_ *zero = stm->make_number(QNumber(0L)), *one = stm->make_number(QNumber(1L));
    const Term_ *mone = stm->make_number(QNumber(-1L));
    QNumber qz(0L), q1(1L), qm1(-1L);
    auto special = [&](const QNumber &v) { return v == qz || v == q1 || v == qm1; };
    for (const Term_ *t : fmul_terms) {
        for (unsigned long i = 0; i <= k; ++i) {
            if (!occurs(t, i)) continue;
            FmulData d = get_fmul_data(t, i);
            const Term_ *ti = o->unroller->at_time(t, static_cast<int>(i));
            const Term_ *x = stm->copy_term(tm, ti->children[0]), *y = stm->copy_term(tm, ti->children[1]);
            const Term_ *A = stm->make_number(d.x_val), *B = stm->make_number(d.y_val);
            auto app = [&](const Term_ *a, const Term_ *b) { return stm->make_uninterpreted_function(m, {a, b}); };
            assert_once(stm->make_equal(app(x, zero), zero));
            assert_once(stm->make_equal(app(x, one), x));
            assert_once(stm->make_equal(app(x, mone), stm->make_times(mone, x)));
            bool diff = x != y;
            if (diff) {
                assert_once(stm->make_equal(app(zero, y), zero));
                assert_once(stm->make_equal(app(one, y), y));
                assert_once(stm->make_equal(app(mone, y), stm->make_times(mone, y)));
            }
            if (!special(d.x_val)) assert_once(stm->make_equal(app(A, y), stm->make_times(A, y)));
            if (diff && !special(d.y_val)) assert_once(stm->make_equal(app(x, B), stm->make_times(B, x)));
            const Term_ *disj = stm->make_or(stm->make_or(stm->make_equal(x, zero), stm->make_equal(x, one)),
                                             stm->make_equal(x, mone));
            if (!special(d.x_val)) disj = stm->make_or(disj, stm->make_equal(x, A));
            if (diff) {
                disj = stm->make_or(disj, stm->make_equal(y, zero));
                disj = stm->make_or(disj, stm->make_equal(y, one));
                disj = stm->make_or(disj, stm->make_equal(y, mone));
                if (!special(d.y_val)) disj = stm->make_or(disj, stm->make_equal(y, B));
            }
            assert_once(disj);
        }
    }
    return env->check() == 1;
}

void NraRefiner::print_stats() const
{
    if (!nonlinear()) return;
    ic3log(logger, 4) << "* mult_tangnet_lemmas_cnt = " << tangent_lemmas_count << endlog;
    ic3log(logger, 4) << "* mult_mono_lemmas_cnt = " << mono_lemmas_count << endlog;
}

} // namespace trux::ic3
