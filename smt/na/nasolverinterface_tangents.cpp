// The choice of tangent points of the non-linear solver. The plain choice
// is the model point; two refinements keep the lemma coefficients small and
// make each lemma cut off more than the current model:
// - rounding: the coordinate with the larger denominator is replaced by the
//   two integers around it;
// - the tangent frontier: per product, the box spanned by the points at
//   which tangent lemmas were added unconditionally. A model point outside
//   the box, in a corner quadrant, is pushed outward along the ray from the
//   box's centre as far as the lemma there still excludes the model; a
//   model point on earlier tangent coordinates is moved within the grid
//   those coordinates form. After each refinement the box grows to cover
//   the new points and is covered by lemmas at their projections onto its
//   edges.
#include "smt/na/nasolverinterface.h"
#include "smt/na/rationalapproximator.h"
#include "smt/dpll/dpllsolver.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

namespace trux {

bool NaSolverInterface::tangent_test(const QNumber &s, const QNumber &t, const QNumber &x, const QNumber &y,
                                     const QNumber &v)
{
    QNumber T = t * x + s * y - s * t;
    if (x <= s && y >= t && T < v)
        return true;
    if (x >= s && y <= t && T < v)
        return true;
    if (x <= s && y <= t && v < T)
        return true;
    return x >= s && y >= t && v < T;
}

// The tangent plane at (s, t) differs from the product surface at the model
// point (x, y) by (x - s) * (y - t), so with one coordinate of the point
// fixed the lemma cuts off the model on an interval of the other one around
// its model value. Given the kept coordinate's model value c, the other
// coordinate's model value o and point value o_pt, and the model's gap
// v - x * y, this gives the simplest rational c' within the integer cell of
// c at which the lemma still cuts the model off by at least half the gap: at
// c' the plane is off the surface by (c - c') * (o_pt - o), which must have
// the gap's sign and at most half its size. Points of short digits keep the
// lemmas' coefficients, and with them the values of later models, from
// growing with every refinement. Every tangent plane gives valid lemmas, so
// the choice affects only which models they cut off.
QNumber NaSolverInterface::short_tangent_coordinate(const QNumber &c, const QNumber &o, const QNumber &o_pt,
                                                   const QNumber &gap, const TerminationTest *stop)
{
    if (gap.is_zero() || c.is_integer())
        return c;
    QNumber lo = c.floor(), hi = lo + QNumber(1L);
    const QNumber k = o_pt - o;
    if (!k.is_zero()) {
        const QNumber e = c - gap / (k * QNumber(2L));
        if (e < c) {
            if (lo < e)
                lo = e;
            hi = c;
        } else {
            lo = c;
            if (e < hi)
                hi = e;
        }
    }
    return na::simplest_rational(lo, hi, stop);
}

// A tangent point (a, b) of short digits near the model point (x, y) of a
// product with value v != x * y whose lemmas still cut the model off. The
// plane at (a, b) misses the surface at (x, y) by (x - a) * (y - b): with
// |x - a| and |y - b| at most d, where d * d < |v - x * y|, and the signs
// of the offsets chosen by the sign of the gap, one quadrant lemma at
// (a, b) is violated. The model point itself (the choice of last resort)
// has as many digits as the model, and its lemmas' coefficients carry them
// into the next models, which grow with every refinement.
void NaSolverInterface::short_tangent_point(const QNumber &x, const QNumber &y, const QNumber &v, QNumber &a,
                                            QNumber &b, const TerminationTest *stop)
{
    a = x;
    b = y;
    const QNumber gap = v - x * y;
    if (gap.is_zero())
        return;
    const QNumber g = gap.sign() < 0 ? -gap : gap, one(1L), two(2L);
    // d <= g below 1 (so d * d < g), and 1/2 from 1 up.
    const QNumber d = g < one ? na::simplest_rational(g / two, g, stop) : one / two;
    const QNumber sa = na::simplest_rational(x, x + d, stop);
    const QNumber sb =
        gap.sign() > 0 ? na::simplest_rational(y - d, y, stop) : na::simplest_rational(y, y + d, stop);
    if (tangent_test(sa, sb, x, y, v)) {
        a = sa;
        b = sb;
    }
}

size_t NaSolverInterface::add_tangent_mul_lemmas(const Term_ *p)
{
    QNumber x, y, v;
    if (!get_value(p->children[0], x, true) || !get_value(p->children[1], y, true) || !evaluator()->get_model(p, v))
        return 0;
    auto &px = tangent_points_x[p], &py = tangent_points_y[p];
    for (long k : {0L, 1L, -1L}) {
        px.insert(QNumber(k));
        py.insert(QNumber(k));
    }
    const size_t before = lemmas.size();
    std::vector<std::pair<QNumber, QNumber>> used;
    if (adjust_frontier(p, x, y) && axioms.make_tangent_lemma(p, x, y, true, lemmas, lemma_proofs) > 0) {
        used.emplace_back(x, y);
    } else {
        // The coordinate with the larger denominator is rounded to the two
        // integers around it (x and y as adjust_frontier may have left them).
        if (y.get_den() < x.get_den()) {
            const QNumber f = x.floor();
            for (const QNumber &s : {f, f + QNumber(1L)})
                if (axioms.make_tangent_lemma(p, s, y, true, lemmas, lemma_proofs) > 0)
                    used.emplace_back(s, y);
        } else {
            const QNumber f = y.floor();
            for (const QNumber &t : {f, f + QNumber(1L)})
                if (axioms.make_tangent_lemma(p, x, t, true, lemmas, lemma_proofs) > 0)
                    used.emplace_back(x, t);
        }
    }
    for (const auto &pt : used) {
        tangent_points_x[p].insert(pt.first);
        tangent_points_y[p].insert(pt.second);
    }
    if (config->enable_tangent_lemmas_frontier)
        cover_tangent_frontier(p, used);
    return lemmas.size() - before;
}

// Products with a common factor x that meet in one atom, as in
// c1*(x*y1) + c2*(x*y2) (a rate times the end and the start of a time
// step), stand together for x*(c1*y1 + c2*y2). The linear model can give
// each product a wrong value so that their sum stays wrong however close
// the model comes to the true products one by one: x creeping towards 1
// while x*(y1 - y2) = y1 - y2 with y1 > y2 has no solution but x = 1. The
// tangent planes of the sum as one product, at the integers around the
// model point, cut such a sequence off at once.
size_t NaSolverInterface::add_factored_tangent_lemmas()
{
    TermManager *m = term_manager;
    const size_t before = lemmas.size();
    hsh::HashSet<const Term_ *> atoms_seen, sums_seen;
    struct Mono {
        QNumber coeff;
        const Term_ *prod, *other;
    };
    std::vector<std::pair<const Term_ *, QNumber>> monos;
    // Not the atoms that only these lemmas or the bound lemmas brought in:
    // they hold sums of products with a common factor too, and factoring
    // them in turn made lemmas of ever more atoms at every check. The atoms
    // of other lemmas stay (a tangent lemma relating the products of a
    // remainder by a variable is what decides it).
    hsh::HashSet<int> assumed;
    if (dpll) {
        for (dpll::Lit a : dpll->get_assumptions())
            assumed.insert(dpll::var(a));
    }
    for (const TheoryLit &l : trail) {
        const Term_ *A = l.atom();
        const SymbolTag::tag tag = m->get_tag(A->symbol);
        if ((tag != SymbolTag::LEQ && tag != SymbolTag::EQ) || A->arity() != 2 || !atoms_seen.insert(A).second)
            continue;
        if (factored_atoms.count(A) && from_lemmas_only(A, assumed))
            continue;
        // The products of the atom with their coefficients, both sides
        // brought to the left.
        monos.clear();
        for (int side = 0; side < 2; ++side) {
            for (const Term_ *s : get_elements(A->children[side], false)) {
                QNumber c(side == 0 ? 1L : -1L), k;
                const Term_ *p = s;
                if (is_times(s) && is_num(s->children[0], &k)) {
                    c = c * k;
                    p = s->children[1];
                } else if (is_times(s) && is_num(s->children[1], &k)) {
                    c = c * k;
                    p = s->children[0];
                }
                if (term_info.count(p))
                    monos.emplace_back(p, c);
            }
        }
        if (monos.size() < 2)
            continue;
        // Grouped by factor, in the order the factors first appear.
        std::vector<std::pair<const Term_ *, std::vector<Mono>>> by_factor;
        auto group_of = [&](const Term_ *x) -> std::vector<Mono> & {
            for (auto &g : by_factor)
                if (g.first == x)
                    return g.second;
            by_factor.emplace_back(x, std::vector<Mono>());
            return by_factor.back().second;
        };
        for (const auto &[p, c] : monos) {
            const Term_ *x = p->children[0], *y = p->children[1];
            if (x == y)
                continue;
            group_of(x).push_back({c, p, y});
            group_of(y).push_back({c, p, x});
        }
        for (const auto &[x, group] : by_factor) {
            if (group.size() < 2)
                continue;
            // As for the products one by one (add_lemmas), the time limit
            // is polled before each sum.
            if (overrides_poll(termination_test))
                (*termination_test)();
            const Term_ *S = m->make_number(0), *L = m->make_number(0);
            for (const Mono &g : group) {
                S = m->make_plus(S, m->make_times(m->make_number(g.coeff), g.prod));
                L = m->make_plus(L, m->make_times(m->make_number(g.coeff), g.other));
            }
            if (is_num(L) || is_num(S) || !sums_seen.insert(S).second)
                continue;
            QNumber vx, vl, vs;
            if (!get_value(x, vx, true) || !get_value(L, vl, true) || !evaluator()->get_model(S, vs))
                continue;
            if (vs == vx * vl)
                continue;
            auto around = [](const QNumber &v) {
                std::vector<QNumber> out{v.floor()};
                if (v.ceil() != v.floor())
                    out.push_back(v.ceil());
                return out;
            };
            size_t n = 0;
            for (const QNumber &a : around(vx))
                for (const QNumber &b : around(vl))
                    n += axioms.make_factored_tangent_lemma(S, x, L, a, b, lemmas, lemma_proofs);
            if (n == 0) {
                QNumber a, b;
                short_tangent_point(vx, vl, vs, a, b, termination_test);
                n = axioms.make_factored_tangent_lemma(S, x, L, a, b, lemmas, lemma_proofs);
            }
            if (n > 0)
                log(3, "NA") << "added " << n << " factored tangent axioms for " << S->to_str() << endlog;
        }
    }
    for (size_t i = before; i < lemmas.size(); ++i)
        for (const TheoryLit &l : lemmas[i])
            factored_atoms.insert(l.atom());
    return lemmas.size() - before;
}

bool NaSolverInterface::adjust_frontier(const Term_ *p, QNumber &x, QNumber &y)
{
    auto it = tangent_frontiers.find(p);
    if (it == tangent_frontiers.end())
        return false;
    const TangentFrontier F = it->second;
    int quadrant;
    if (x >= F.x_hi) {
        if (y >= F.y_hi)
            quadrant = 1;
        else if (y <= F.y_lo)
            quadrant = 2;
        else
            return adjust_inner(p, x, y);
    } else if (x <= F.x_lo) {
        if (y <= F.y_lo)
            quadrant = 3;
        else if (y >= F.y_hi)
            quadrant = 4;
        else
            return adjust_inner(p, x, y);
    } else {
        return adjust_inner(p, x, y);
    }
    QNumber v;
    if (!evaluator()->get_model(p, v))
        return false;
    auto centre = [](const QNumber &lo, const QNumber &hi) {
        bool same_side = (lo.sign() > 0 && hi.sign() > 0) || (lo.sign() < 0 && hi.sign() < 0) ||
                         (lo.is_zero() && hi.is_zero());
        if (same_side && lo.floor() != hi.floor())
            return (lo + (hi - lo) / QNumber(2L)).floor();
        return QNumber(0L);
    };
    QNumber cx = centre(F.x_lo, F.x_hi), cy = centre(F.y_lo, F.y_hi);
    QNumber dx = x - cx, dy = y - cy;
    QNumber sx = dx + dx, sy = dy + dy;
    int doublings = 10, halvings = 10;
    const QNumber one(1L), two(2L);
    for (;;) {
        QNumber rx = sx.floor(), ry = sy.floor();
        if (quadrant == 1 || quadrant == 2)
            rx += one;
        if (quadrant == 1 || quadrant == 4)
            ry += one;
        sx = rx;
        sy = ry;
        if (tangent_test(cx + sx, cy + sy, x, y, v)) {
            if ((!sx.is_small() && dx.is_small()) || (!sy.is_small() && dy.is_small()))
                break;
            dx = sx;
            dy = sy;
            sx = sx + sx;
            sy = sy + sy;
            if (--doublings == 0)
                break;
        } else {
            if (--halvings == 0)
                break;
            sx = dx + (sx - dx) / two;
            sy = dy + (sy - dy) / two;
        }
    }
    QNumber nx = cx + dx, ny = cy + dy;
    if (nx == x && ny == y)
        return false;
    log(2, "NA") << "pushed frontier of quadrant " << quadrant << " from (" << x << ", " << y << ") to (" << nx
                 << ", " << ny << ")" << endlog;
    x = nx;
    y = ny;
    return true;
}

namespace {
// The least element of s greater than v, when there is one.
template <class Set> bool next_above(const Set &s, const QNumber &v, QNumber &out)
{
    auto it = s.upper_bound(v);
    if (it == s.end())
        return false;
    out = *it;
    return true;
}
} // namespace

bool NaSolverInterface::adjust_inner(const Term_ *p, QNumber &x, QNumber &y)
{
    const auto &X = tangent_points_x[p], &Y = tangent_points_y[p];
    QNumber x1, y1;
    bool on_x = X.count(x) && next_above(X, x, x1);
    bool on_y = Y.count(y) && next_above(Y, y, y1);
    if (!on_x && !on_y)
        return false;
    if (!on_y)
        return adjust_corridor(p, x, y, false);
    if (!on_x)
        return adjust_corridor(p, x, y, true);
    QNumber v;
    if (!evaluator()->get_model(p, v))
        return false;
    const QNumber two(2L);
    QNumber mx = x + (x1 - x) / two, my = y + (y1 - y) / two;
    QNumber k = (my - y) / (mx - x), q = y - k * x;
    std::vector<std::pair<QNumber, QNumber>> cands = {{x, y}, {x, y1}, {x1, y}, {x1, y1}};
    const unsigned r = static_cast<unsigned>(config->tangent_lemmas_rat_approx);
    QNumber l = x1;
    for (int i = 0; i < 10; ++i) {
        if (r != 0) {
            // Both coordinates approximate the exact line point.
            const QNumber ly = tangent_rat_approx.approx(k * l + q, r, 0);
            l = tangent_rat_approx.approx(l, r, 0);
            cands.emplace_back(l, ly);
        } else {
            cands.emplace_back(l, k * l + q);
        }
        l = l + (x - l) / two;
    }
    for (const auto &c : cands) {
        if (tangent_test(c.first, c.second, x, y, v)) {
            log(2, "NA") << "pushed inner point from (" << x << ", " << y << ") to (" << c.first << ", "
                         << c.second << ")" << endlog;
            x = c.first;
            y = c.second;
            return true;
        }
    }
    return false;
}

bool NaSolverInterface::adjust_corridor(const Term_ *p, QNumber &x, QNumber &y, bool on_y)
{
    QNumber v;
    if (!evaluator()->get_model(p, v))
        return false;
    const QNumber two(2L);
    const unsigned r = static_cast<unsigned>(config->tangent_lemmas_rat_approx);
    auto ap = [&](const QNumber &q) { return r != 0 ? tangent_rat_approx.approx(q, r, 0) : q; };
    const auto &axis = on_y ? tangent_points_y[p] : tangent_points_x[p];
    QNumber lo = on_y ? y : x, hi;
    if (!next_above(axis, lo, hi))
        return false;
    QNumber m = lo + (hi - lo) / two;
    QNumber s = on_y ? m : ap(x), t = on_y ? ap(y) : m;
    for (int i = 0; i < 10; ++i) {
        if (on_y)
            s = ap(s);
        else
            t = ap(t);
        if (tangent_test(s, t, x, y, v)) {
            log(2, "NA") << "pushed inner point from (" << x << ", " << y << ") to (" << s << ", " << t << ")"
                         << endlog;
            x = s;
            y = t;
            return true;
        }
        if (on_y)
            s = s + (x - s) / two;
        else
            t = t + (y - t) / two;
    }
    return false;
}

void NaSolverInterface::cover_tangent_frontier(const Term_ *p, std::vector<std::pair<QNumber, QNumber>> &points)
{
    if (points.empty())
        return;
    QNumber minx = points[0].first, maxx = minx, miny = points[0].second, maxy = miny;
    for (const auto &pt : points) {
        if (pt.first < minx)
            minx = pt.first;
        if (maxx < pt.first)
            maxx = pt.first;
        if (pt.second < miny)
            miny = pt.second;
        if (maxy < pt.second)
            maxy = pt.second;
    }
    std::vector<std::pair<QNumber, QNumber>> corners = {{minx, miny}, {minx, maxy}, {maxx, miny}, {maxx, maxy}};
    std::vector<std::pair<QNumber, QNumber>> cover;
    auto it = tangent_frontiers.find(p);
    if (it != tangent_frontiers.end()) {
        const TangentFrontier F = it->second;
        for (const auto &c : corners) {
            if (F.x_lo <= c.first && c.first <= F.x_hi && F.y_lo <= c.second && c.second <= F.y_hi)
                continue;
            cover.emplace_back(c.first, F.y_lo);
            cover.emplace_back(c.first, F.y_hi);
            cover.emplace_back(F.x_lo, c.second);
            cover.emplace_back(F.x_hi, c.second);
        }
    } else {
        cover = corners;
    }
    for (const auto &c : cover) {
        axioms.make_tangent_lemma(p, c.first, c.second, false, lemmas, lemma_proofs);
        update_tangent_frontier(p, c.first, c.second);
        tangent_points_x[p].insert(c.first);
        tangent_points_y[p].insert(c.second);
    }
}

void NaSolverInterface::update_tangent_frontier(const Term_ *p, const QNumber &s, const QNumber &t)
{
    auto it = tangent_frontiers.find(p);
    if (it == tangent_frontiers.end()) {
        tangent_frontiers.insert(std::make_pair(p, TangentFrontier{s, s, t, t}));
        return;
    }
    TangentFrontier &F = it->second;
    if (s < F.x_lo)
        F.x_lo = s;
    if (F.x_hi < s)
        F.x_hi = s;
    if (t < F.y_lo)
        F.y_lo = t;
    if (F.y_hi < t)
        F.y_hi = t;
}

} // namespace trux
