// The lemmas of the non-linear solver. Every lemma is a valid clause of
// real (and integer) arithmetic about one or two products; a clause is
// queued only when the current LA model falsifies it, so each refinement
// cuts the current abstract model off and no lemma is ever repeated.
//
// For a product t = x*y with model values a of x and b of y:
//   zero:   x = 0 -> t = 0;  t = 0 -> x = 0 or y = 0; sign rules of the four
//           quadrants (for a square, x != 0 -> t > 0)
//   neutral: x = 1 -> t = y;  t = y -> x = 1 or y = 0 (and swapped)
//   proportionality (X, Y, T: x, y, t oriented to be non-negative in the
//           model): X >= 1 -> T >= Y;  X <= 1 -> T <= Y
//   monotonicity: |s1| <= |s2| and |g1| <= |g2| -> |t1| <= |t2|
//   tangent plane T = b*x + a*y - a*b:  x = a -> t = a*y, and the four
//           quadrant clauses ((x-a)(y-b) has a known sign); for a square,
//           t >= 2a*x - a^2 and the secants through a and a +- 1
#include "smt/na/nasolverinterface.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <algorithm>

namespace trux {

const Term_ *NaSolverInterface::le(const Term_ *a, const Term_ *b) { return term_manager->make_leq(a, b); }
const Term_ *NaSolverInterface::eq(const Term_ *a, const Term_ *b) { return term_manager->make_equal(a, b); }
const Term_ *NaSolverInterface::num(const QNumber &q) { return term_manager->make_number(q); }
const Term_ *NaSolverInterface::scale(const QNumber &q, const Term_ *t)
{
    return term_manager->make_times(num(q), t);
}

lbool NaSolverInterface::eval_formula(const Term_ *f)
{
    TermManager *m = term_manager;
    if (f == m->true_term)
        return l_True;
    if (f == m->false_term)
        return l_False;
    SymbolTag::tag tag = m->get_tag(f->symbol);
    if (tag == SymbolTag::NOT) {
        lbool v = eval_formula(f->children[0]);
        return v == l_Undef ? l_Undef : (v == l_True ? l_False : l_True);
    }
    if (tag != SymbolTag::LEQ && tag != SymbolTag::EQ)
        return l_Undef;
    const Type *ty = f->children[0]->symbol->get_output_type();
    if (ty != m->real_type && ty != m->int_type)
        return l_Undef;
    QNumber a, b;
    if (!get_value(f->children[0], a, false) || !get_value(f->children[1], b, false))
        return l_Undef;
    bool r = tag == SymbolTag::EQ ? a == b : a <= b;
    return r ? l_True : l_False;
}

int NaSolverInterface::add_clause(std::vector<CLit> lits)
{
    TermManager *m = term_manager;
    const Term_ *fls = m->false_term;
    std::vector<TheoryLit> clause;
    for (CLit l : lits) {
        const Term_ *f = l.f;
        bool pos = l.positive;
        while (m->get_tag(f->symbol) == SymbolTag::NOT) {
            f = f->children[0];
            pos = !pos;
        }
        if (f == m->true_term || f == fls) {
            if ((f == m->true_term) == pos)
                return 0; // trivially true
            continue;
        }
        lbool v = eval_formula(f);
        if (v == l_Undef)
            return 0;
        if ((v == l_True) == pos)
            return 0; // satisfied by the model: no cut
        clause.emplace_back(f, !pos);
    }
    if (clause.empty())
        return 0;
    if (logger->verbosity() >= 4) {
        Logger &lg = log(4, "NA") << "NA - lemma:";
        for (const TheoryLit &l : clause)
            lg << " " << (l.negated() ? "(not " : "") << l.atom()->to_str() << (l.negated() ? ")" : "");
        lg << endlog;
    }
    lemmas.push_back(std::move(clause));
    ++lemma_count;
    return 1;
}

namespace {
inline bool same(const Term_ *a, const Term_ *b) { return a == b; }
} // namespace

int NaSolverInterface::make_zero_lemmas(const Term_ *t)
{
    const Term_ *x = t->children[0], *y = t->children[1];
    const Term_ *z = num(QNumber(0L));
    bool two = !same(x, y);
    int n = add_clause({{eq(x, z), false}, {eq(t, z), true}});
    if (two) {
        n += add_clause({{eq(y, z), false}, {eq(t, z), true}});
        n += add_clause({{eq(t, z), false}, {eq(x, z), true}, {eq(y, z), true}});
    } else {
        n += add_clause({{eq(t, z), false}, {eq(x, z), true}});
    }
    const Term_ *xle0 = le(x, z), *x0le = le(z, x), *tle0 = le(t, z), *t0le = le(z, t);
    if (!two) {
        n += add_clause({{xle0, true}, {tle0, false}});
        n += add_clause({{x0le, true}, {tle0, false}});
        return n;
    }
    const Term_ *yle0 = le(y, z), *y0le = le(z, y);
    // Signs of t from the signs of the factors, and back.
    n += add_clause({{tle0, true}, {y0le, false}, {xle0, false}});
    n += add_clause({{tle0, true}, {x0le, false}, {yle0, false}});
    n += add_clause({{xle0, true}, {yle0, true}, {tle0, false}});
    n += add_clause({{x0le, true}, {y0le, true}, {tle0, false}});
    n += add_clause({{t0le, true}, {y0le, false}, {x0le, false}});
    n += add_clause({{t0le, true}, {xle0, false}, {yle0, false}});
    n += add_clause({{xle0, true}, {y0le, true}, {t0le, false}});
    n += add_clause({{x0le, true}, {yle0, true}, {t0le, false}});
    return n;
}

int NaSolverInterface::make_neutral_lemmas(const Term_ *t)
{
    const Term_ *x = t->children[0], *y = t->children[1];
    const Term_ *z = num(QNumber(0L)), *one = num(QNumber(1L));
    int n = add_clause({{eq(x, one), false}, {eq(t, y), true}});
    n += add_clause({{eq(t, y), false}, {eq(x, one), true}, {eq(y, z), true}});
    if (!same(x, y)) {
        n += add_clause({{eq(y, one), false}, {eq(t, x), true}});
        n += add_clause({{eq(t, x), false}, {eq(y, one), true}, {eq(x, z), true}});
    }
    return n;
}

int NaSolverInterface::make_proportionality_lemmas(const Term_ *t, const Term_ *x, const Term_ *y)
{
    QNumber vx, vy;
    if (!get_value(x, vx, false) || !get_value(y, vy, false))
        return 0;
    const Term_ *z = num(QNumber(0L)), *one = num(QNumber(1L));
    bool nx = vx < QNumber(0L), ny = vy < QNumber(0L);
    const Term_ *X = nx ? scale(QNumber(-1L), x) : x;
    const Term_ *Y = ny ? scale(QNumber(-1L), y) : y;
    const Term_ *T = nx != ny ? scale(QNumber(-1L), t) : t;
    const Term_ *px = le(z, X), *py = le(z, Y);
    int n = add_clause({{px, false}, {py, false}, {le(one, X), false}, {le(Y, T), true}});
    n += add_clause({{px, false}, {py, false}, {le(X, one), false}, {le(T, Y), true}});
    n += add_clause({{px, false}, {py, false}, {le(Y, T), false}, {le(one, X), true}, {eq(y, z), true}});
    n += add_clause({{px, false}, {py, false}, {le(T, Y), false}, {le(X, one), true}, {eq(y, z), true}});
    return n;
}

int NaSolverInterface::make_initial_axioms(const Term_ *t)
{
    bool all = config->eager_lemmas;
    int n = make_zero_lemmas(t);
    if (n == 0 || all)
        n += make_neutral_lemmas(t);
    if (n == 0 || all) {
        n += make_proportionality_lemmas(t, t->children[0], t->children[1]);
        if (!same(t->children[0], t->children[1]))
            n += make_proportionality_lemmas(t, t->children[1], t->children[0]);
    }
    return n;
}

int NaSolverInterface::make_monotonicity_lemmas(const Term_ *t1, const Term_ *t2)
{
    const Term_ *z = num(QNumber(0L));
    const Term_ *f[4] = {t1->children[0], t1->children[1], t2->children[0], t2->children[1]};
    QNumber v[4];
    for (int i = 0; i < 4; ++i)
        if (!get_value(f[i], v[i], false))
            return 0;
    // Small and big factor of each product by absolute value.
    if (abs(v[0]) > abs(v[1])) {
        std::swap(f[0], f[1]);
        std::swap(v[0], v[1]);
    }
    if (abs(v[2]) > abs(v[3])) {
        std::swap(f[2], f[3]);
        std::swap(v[2], v[3]);
    }
    const Term_ *absf[4];
    std::vector<CLit> signs;
    bool neg[4];
    for (int i = 0; i < 4; ++i) {
        neg[i] = v[i] < QNumber(0L);
        absf[i] = neg[i] ? scale(QNumber(-1L), f[i]) : f[i];
        // premise: 0 <= f, or f < 0 (clause literal 0 <= f)
        signs.push_back(neg[i] ? CLit{le(z, f[i]), true} : CLit{le(z, f[i]), false});
    }
    const Term_ *a1 = neg[0] != neg[1] ? scale(QNumber(-1L), t1) : t1;
    const Term_ *a2 = neg[2] != neg[3] ? scale(QNumber(-1L), t2) : t2;
    std::vector<CLit> c = signs;
    c.push_back({le(absf[0], absf[2]), false});
    c.push_back({le(absf[1], absf[3]), false});
    c.push_back({le(a1, a2), true});
    int n = add_clause(c);
    std::vector<CLit> d = signs;
    d.push_back({le(absf[2], absf[0]), false});
    d.push_back({le(absf[3], absf[1]), false});
    d.push_back({le(a2, a1), true});
    n += add_clause(d);
    return n;
}

void NaSolverInterface::extract_bounds()
{
    var_bounds.clear();
    TermManager *m = term_manager;
    for (const TheoryLit &l : trail) {
        const Term_ *a = l.atom();
        SymbolTag::tag tag = m->get_tag(a->symbol);
        if ((tag != SymbolTag::LEQ && tag != SymbolTag::EQ) || a->arity() != 2)
            continue;
        const Type *ty = a->children[0]->symbol->get_output_type();
        if (ty != m->real_type && ty != m->int_type)
            continue;
        // c1 * x + k1 against c2 * x + k2, or a numeral on one side.
        const Term_ *var = nullptr;
        QNumber coeff[2], k[2];
        bool ok = true;
        for (int side = 0; side < 2 && ok; ++side) {
            std::vector<std::pair<const Term_ *, QNumber>> stack{{a->children[side], QNumber(1L)}};
            while (!stack.empty() && ok) {
                auto [u, f] = stack.back();
                stack.pop_back();
                QNumber q;
                if (is_num(u, &q)) {
                    k[side] += f * q;
                } else if (is_plus(u)) {
                    stack.emplace_back(u->children[0], f);
                    stack.emplace_back(u->children[1], f);
                } else if (is_times(u) && is_num(u->children[0], &q)) {
                    stack.emplace_back(u->children[1], f * q);
                } else if (is_times(u) && is_num(u->children[1], &q)) {
                    stack.emplace_back(u->children[0], f * q);
                } else if (!var || var == u) {
                    var = u;
                    coeff[side] += f;
                } else {
                    ok = false;
                }
            }
        }
        QNumber c = coeff[0] - coeff[1];
        if (!ok || !var || c == QNumber(0L))
            continue;
        std::vector<QNumber> &bs = var_bounds[var];
        QNumber v = (k[1] - k[0]) / c;
        bool seen = false;
        for (const QNumber &o : bs)
            seen = seen || o == v;
        if (!seen && bs.size() < 8)
            bs.push_back(v);
    }
}

int NaSolverInterface::make_tangent_lemmas(const Term_ *t)
{
    const Term_ *x = t->children[0], *y = t->children[1];
    QNumber a, b;
    if (!get_value(x, a, false) || !get_value(y, b, false))
        return 0;
    // Points with small digits near the model value first: lemmas at such
    // points keep the numbers of later models small. The exact point (with
    // its equality lemmas) only when none of them cuts the model off.
    int n = 0;
    auto digits = [](const QNumber &q) { return q.get_num().num_bits() + q.get_den().num_bits(); };
    if (digits(a) > 64 || digits(b) > 64) {
        std::vector<QNumber> ax = rat_approx.convergents(a, 24), bx = rat_approx.convergents(b, 24);
        for (size_t k = 1; k < std::max(ax.size(), bx.size()) && n == 0; ++k) {
            const QNumber &p = ax[std::min(k, ax.size() - 1)], &q = bx[std::min(k, bx.size() - 1)];
            if (digits(p) > 64 || digits(q) > 64)
                break;
            n = make_tangent_lemmas_at(t, p, q, false);
        }
    }
    if (n == 0)
        n = make_tangent_lemmas_at(t, a, b, true);
    if (same(x, y))
        return n;
    // Tangent planes at the corners given by the asserted bounds of the
    // factors: they bound the product on a whole region, where the planes
    // at model points only approach it.
    std::vector<QNumber> xs{a}, ys{b};
    auto bx = var_bounds.find(x), by = var_bounds.find(y);
    if (bx != var_bounds.end())
        xs.insert(xs.end(), bx->second.begin(), bx->second.end());
    if (by != var_bounds.end())
        ys.insert(ys.end(), by->second.begin(), by->second.end());
    for (const QNumber &p : xs)
        for (const QNumber &q : ys)
            if (!(p == a && q == b))
                n += make_tangent_lemmas_at(t, p, q, true);
    return n;
}

int NaSolverInterface::make_tangent_lemmas_at(const Term_ *t, const QNumber &a, const QNumber &b, bool equalities)
{
    const Term_ *x = t->children[0], *y = t->children[1];
    int n = equalities ? add_clause({{eq(x, num(a)), false}, {eq(t, scale(a, y)), true}}) : 0;
    if (same(x, y)) {
        // Tangent below the parabola and secants above it.
        const Term_ *tan = term_manager->make_plus(scale(a + a, x), num(-(a * a)));
        n += add_clause({{le(tan, t), true}});
        for (int k = 0; k < 2; ++k) {
            QNumber lo = k == 0 ? a : a - QNumber(1L), hi = k == 0 ? a + QNumber(1L) : a;
            const Term_ *sec = term_manager->make_plus(scale(lo + hi, x), num(-(lo * hi)));
            n += add_clause({{le(num(lo), x), false}, {le(x, num(hi)), false}, {le(t, sec), true}});
        }
        return n;
    }
    if (equalities)
        n += add_clause({{eq(y, num(b)), false}, {eq(t, scale(b, x)), true}});
    const Term_ *T = term_manager->make_plus(term_manager->make_plus(scale(b, x), scale(a, y)), num(-(a * b)));
    const Term_ *xa = le(x, num(a)), *ax = le(num(a), x), *yb = le(y, num(b)), *by = le(num(b), y);
    n += add_clause({{xa, false}, {by, false}, {le(t, T), true}});
    n += add_clause({{ax, false}, {yb, false}, {le(t, T), true}});
    n += add_clause({{xa, false}, {yb, false}, {le(T, t), true}});
    n += add_clause({{ax, false}, {by, false}, {le(T, t), true}});
    return n;
}

bool NaSolverInterface::add_lemmas(int mode)
{
    size_t before = lemmas.size();
    if (mode == 0) {
        for (const Term_ *p : conflicts) {
            int n = make_initial_axioms(p);
            if (n > 0)
                log(3, "NA") << "NA - added " << n << " initial axioms for [" << p->id << "] " << p->to_str()
                             << endlog;
        }
        return lemmas.size() > before;
    }
    bool want_nested = mode == 1;
    std::vector<const Term_ *> q;
    for (const Term_ *p : conflicts) {
        auto it = term_info.find(p);
        if (it != term_info.end() && it->second.nested == want_nested)
            q.push_back(p);
    }
    extract_bounds();
    for (size_t i = 0; i < q.size(); ++i)
        for (size_t j = i + 1; j < q.size(); ++j)
            make_monotonicity_lemmas(q[i], q[j]);
    if (lemmas.size() > before || !config->tangent_lemmas_enabled)
        return lemmas.size() > before;
    for (const Term_ *p : q) {
        int n = make_tangent_lemmas(p);
        if (n > 0)
            log(3, "NA") << "NA - added " << n << " tangent axioms for [" << p->id << "] " << p->to_str() << endlog;
        if (config->tangent_lemmas_limit > 0 &&
            lemmas.size() - before >= static_cast<size_t>(config->tangent_lemmas_limit))
            break;
    }
    return lemmas.size() > before;
}

} // namespace trux
