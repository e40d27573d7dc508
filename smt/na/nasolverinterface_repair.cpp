// Model repair of the non-linear solver: a bounded local search that moves
// the values of free arithmetic constants, starting from the linear model,
// until every literal of the current assignment holds when its polynomials
// are evaluated exactly (products as the products of their factors). A
// point found this way is only a candidate: it is confirmed in the
// satisfiability environment with every leaf below a product pinned to its
// value, which makes every product linear, so any model of that problem is
// a model of the non-linear one. The search never decides anything itself.
//
// A move changes one constant of a violated literal. Its candidate values
// come from the literal's polynomial in that constant (the other values
// fixed): near its real roots (an equality) and inside the intervals
// between them (an inequality), chosen as the simplest rational there;
// and from the products of the literal whose linear value differs from
// their exact one, the value at which the product takes its linear value
// (the patch of the linear model). A move is taken when it lowers the
// number of violated literals, or keeps it and lowers the total violation.
#include "smt/na/nasolverinterface.h"

#include "smt/api/environment.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/na/rationalapproximator.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/rusage.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace trux {

namespace {

double to_double(const QNumber &q)
{
    if (q.is_small()) {
        long n, d;
        if (q.get_num().get_long(&n) && q.get_den().get_long(&d))
            return static_cast<double>(n) / static_cast<double>(d);
    }
    mpq_t r;
    mpq_init(r);
    q.get_mpz_num(mpq_numref(r));
    q.get_mpz_den(mpq_denref(r));
    double v = mpq_get_d(r);
    mpq_clear(r);
    return v;
}

// The exact value of a finite double (GMP traps on the others).
QNumber from_double(double d)
{
    mpq_t r;
    mpq_init(r);
    mpq_set_d(r, d);
    QNumber q(mpq_numref(r), mpq_denref(r));
    mpq_clear(r);
    return q;
}

// The binary length of numerator and denominator together.
size_t bits(const QNumber &q) { return q.get_num().num_bits() + q.get_den().num_bits(); }

double eval_poly(const std::vector<double> &p, double x)
{
    double v = 0;
    for (size_t i = p.size(); i-- > 0;)
        v = v * x + p[i];
    return v;
}

// The real roots of p (p[i] the coefficient of x^i), approximately and in
// ascending order: the roots of the derivative split the interval |x| <= 1 + max |p[i] / p[n]|
// into monotone pieces, each bisected where it changes sign.
std::vector<double> real_roots(std::vector<double> p)
{
    while (p.size() > 1 && p.back() == 0)
        p.pop_back();
    const size_t deg = p.size() - 1;
    if (deg == 0 || !std::isfinite(p.back()))
        return {};
    if (deg == 1)
        return {-p[0] / p[1]};
    std::vector<double> dp(deg);
    for (size_t i = 1; i <= deg; ++i)
        dp[i - 1] = static_cast<double>(i) * p[i];
    double B = 1;
    for (size_t i = 0; i < deg; ++i)
        B = std::max(B, 1 + std::fabs(p[i] / p[deg]));
    if (!std::isfinite(B))
        return {};
    std::vector<double> pts{-B};
    for (double c : real_roots(dp))
        if (c > -B && c < B)
            pts.push_back(c);
    pts.push_back(B);
    std::vector<double> roots;
    auto add = [&](double r) {
        if (roots.empty() || std::fabs(roots.back() - r) > 1e-12 * (1 + std::fabs(r)))
            roots.push_back(r);
    };
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        double a = pts[i], b = pts[i + 1], fa = eval_poly(p, a), fb = eval_poly(p, b);
        if (fa == 0) {
            add(a);
            continue;
        }
        if ((fa < 0) == (fb < 0) || fb == 0)
            continue;
        for (int k = 0; k < 200 && b - a > 1e-15 * (1 + std::fabs(a)); ++k) {
            double m = a + (b - a) / 2, fm = eval_poly(p, m);
            if ((fm < 0) == (fa < 0))
                a = m, fa = fm;
            else
                b = m;
        }
        add(a + (b - a) / 2);
    }
    if (eval_poly(p, pts.back()) == 0)
        add(pts.back());
    return roots;
}

// The simplest rational of the closed interval between two doubles, when
// both are finite.
std::optional<QNumber> simplest_between(double lo, double hi)
{
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return std::nullopt;
    if (hi < lo)
        std::swap(lo, hi);
    return na::simplest_rational(from_double(lo), from_double(hi));
}

enum class Rel { EQ, NE, LE, GT };

// The literals of the current assignment as a DAG of sums and products
// over leaves, evaluated exactly at a point that moves one leaf at a time.
class Repair {
public:
    struct Node {
        enum Kind { LEAF, CONST, PLUS, TIMES } kind;
        int a = -1, b = -1; // arguments, or the leaf's index
        const Term_ *term;
    };
    struct Leaf {
        const Term_ *term;
        int node;
        bool movable, is_int;
    };
    struct Atom {
        int a, b;
        Rel rel;
    };

    std::vector<Node> nodes;
    std::vector<Leaf> leaves;
    std::vector<Atom> atoms;
    std::vector<QNumber> val;
    hsh::HashMap<const Term_ *, int> node_of;
    // Per leaf: the nodes (in topological order) and the atoms whose value
    // depends on it.
    std::vector<std::vector<int>> dep_nodes, dep_atoms;
    std::vector<std::vector<char>> depends;

    int add_term(NaSolverInterface &na, TermManager *m, const Term_ *t)
    {
        std::vector<std::pair<const Term_ *, bool>> stack{{t, false}};
        while (!stack.empty()) {
            auto [u, done] = stack.back();
            stack.pop_back();
            if (node_of.count(u))
                continue;
            const bool inner = (u->symbol == m->plus_rat_symbol || u->symbol == m->plus_int_symbol ||
                                u->symbol == m->times_rat_symbol || u->symbol == m->times_int_symbol) &&
                               u->arity() == 2;
            if (inner && !done) {
                stack.push_back({u, true});
                stack.push_back({u->children[1], false});
                stack.push_back({u->children[0], false});
                continue;
            }
            Node n;
            n.term = u;
            QNumber q;
            if (inner) {
                const bool plus = u->symbol == m->plus_rat_symbol || u->symbol == m->plus_int_symbol;
                n.kind = plus ? Node::PLUS : Node::TIMES;
                n.a = node_of[u->children[0]];
                n.b = node_of[u->children[1]];
                q = plus ? val[n.a] + val[n.b] : val[n.a] * val[n.b];
            } else if (m->is_number(u->symbol, &q)) {
                n.kind = Node::CONST;
            } else {
                if (!na.get_value(u, q, true))
                    return -1;
                n.kind = Node::LEAF;
                n.a = static_cast<int>(leaves.size());
                const Type *ty = u->symbol->get_output_type();
                const bool arith = ty == m->real_type || ty == m->int_type;
                leaves.push_back({u, static_cast<int>(nodes.size()), arith && m->is_constant(u->symbol),
                                  ty == m->int_type});
            }
            node_of[u] = static_cast<int>(nodes.size());
            nodes.push_back(n);
            val.push_back(q);
        }
        return node_of[t];
    }

    void finish()
    {
        const size_t L = leaves.size(), N = nodes.size();
        depends.assign(L, std::vector<char>(N, 0));
        dep_nodes.assign(L, {});
        dep_atoms.assign(L, {});
        for (size_t i = 0; i < L; ++i) {
            auto &d = depends[i];
            for (size_t n = 0; n < N; ++n) {
                const Node &x = nodes[n];
                if (x.kind == Node::LEAF)
                    d[n] = x.a == static_cast<int>(i);
                else if (x.kind != Node::CONST)
                    d[n] = d[x.a] || d[x.b];
                if (d[n] && x.kind != Node::LEAF)
                    dep_nodes[i].push_back(static_cast<int>(n));
            }
            for (size_t k = 0; k < atoms.size(); ++k)
                if (d[atoms[k].a] || d[atoms[k].b])
                    dep_atoms[i].push_back(static_cast<int>(k));
        }
    }

    bool holds(size_t k) const
    {
        const Atom &A = atoms[k];
        const QNumber &a = val[A.a], &b = val[A.b];
        switch (A.rel) {
        case Rel::EQ: return a == b;
        case Rel::NE: return a != b;
        case Rel::LE: return a <= b;
        default: return b < a;
        }
    }
    // How far a violated atom is from holding (0 when it holds).
    double distance(size_t k) const
    {
        if (holds(k))
            return 0;
        const Atom &A = atoms[k];
        double d = to_double(val[A.a] - val[A.b]);
        switch (A.rel) {
        case Rel::EQ: return std::fabs(d);
        case Rel::NE: return 1;
        case Rel::LE: return d;
        default: return 1 - d;
        }
    }

    void recompute(size_t leaf)
    {
        for (int n : dep_nodes[leaf]) {
            const Node &x = nodes[n];
            val[n] = x.kind == Node::PLUS ? val[x.a] + val[x.b] : val[x.a] * val[x.b];
        }
    }

    // The change of (violated count, distance) when the leaf takes value c.
    std::pair<long, double> try_value(size_t leaf, const QNumber &c)
    {
        long dn = 0;
        double dd = 0;
        const int ln = leaves[leaf].node;
        for (int k : dep_atoms[leaf]) {
            dn -= !holds(k);
            dd -= distance(k);
        }
        QNumber old = val[ln];
        val[ln] = c;
        recompute(leaf);
        for (int k : dep_atoms[leaf]) {
            dn += !holds(k);
            dd += distance(k);
        }
        val[ln] = old;
        recompute(leaf);
        return {dn, dd};
    }

    void set_value(size_t leaf, const QNumber &c)
    {
        val[leaves[leaf].node] = c;
        recompute(leaf);
    }

    // The polynomial of node n in the leaf (coefficients of its powers,
    // the other leaves at their values); false when its degree exceeds
    // the cap. times collects the products met that depend on the leaf.
    bool univariate(size_t leaf, int n, std::vector<std::optional<std::vector<QNumber>>> &memo,
                    std::vector<int> &times)
    {
        std::vector<std::pair<int, bool>> stack{{n, false}};
        while (!stack.empty()) {
            auto [u, done] = stack.back();
            stack.pop_back();
            if (memo[u])
                continue;
            const Node &x = nodes[u];
            if (!depends[leaf][u]) {
                memo[u] = std::vector<QNumber>{val[u]};
                continue;
            }
            if (x.kind == Node::LEAF) {
                memo[u] = std::vector<QNumber>{QNumber(0L), QNumber(1L)};
                continue;
            }
            if (!done) {
                stack.push_back({u, true});
                stack.push_back({x.b, false});
                stack.push_back({x.a, false});
                continue;
            }
            const auto &p = *memo[x.a], &q = *memo[x.b];
            std::vector<QNumber> r;
            if (x.kind == Node::PLUS) {
                r.resize(std::max(p.size(), q.size()));
                for (size_t i = 0; i < p.size(); ++i)
                    r[i] += p[i];
                for (size_t i = 0; i < q.size(); ++i)
                    r[i] += q[i];
            } else {
                if (p.size() + q.size() > 14)
                    return false;
                r.resize(p.size() + q.size() - 1);
                for (size_t i = 0; i < p.size(); ++i)
                    if (!p[i].is_zero())
                        for (size_t j = 0; j < q.size(); ++j)
                            r[i + j] += p[i] * q[j];
                times.push_back(u);
            }
            while (r.size() > 1 && r.back().is_zero())
                r.pop_back();
            memo[u] = std::move(r);
        }
        return true;
    }
};

} // namespace

bool NaSolverInterface::repair_model(hsh::HashMap<const Term_ *, QNumber> &pins, std::vector<const Term_ *> &free,
                                     std::vector<std::vector<const Term_ *>> &open)
{
    pins.clear();
    free.clear();
    open.clear();
    TermManager *m = term_manager;
    Repair R;
    hsh::HashSet<int> assumed;
    if (dpll) {
        for (dpll::Lit a : dpll->get_assumptions())
            assumed.insert(dpll::var(a));
    }
    auto add_atom = [&](const Term_ *a, const Term_ *b, Rel rel) {
        int na = R.add_term(*this, m, a);
        int nb = na < 0 ? -1 : R.add_term(*this, m, b);
        if (na < 0 || nb < 0)
            return false;
        R.atoms.push_back({na, nb, rel});
        return true;
    };
    for (const TheoryLit &l : trail) {
        const Term_ *A = l.atom();
        if (!keeps_in_sat_check(l, assumed, true) || A->arity() != 2)
            continue;
        const SymbolTag::tag tag = m->get_tag(A->symbol);
        const Type *ty = A->children[0]->symbol->get_output_type();
        bool ok = true;
        if (tag == SymbolTag::LEQ)
            ok = add_atom(A->children[0], A->children[1], l.negated() ? Rel::GT : Rel::LE);
        else if (tag == SymbolTag::EQ && (ty == m->real_type || ty == m->int_type))
            ok = add_atom(A->children[0], A->children[1], l.negated() ? Rel::NE : Rel::EQ);
        if (!ok)
            return false;
        if (R.nodes.size() > 20000)
            return false;
    }
    for (TheoryEq *e : eqs) {
        const Type *ty = e->lhs->symbol->get_output_type();
        if ((ty == m->real_type || ty == m->int_type) && !add_atom(e->lhs, e->rhs, Rel::EQ))
            return false;
    }
    // A linear model of huge numbers (late in a long refinement) makes the
    // exact evaluations too dear for a search that is only a heuristic.
    for (const Repair::Leaf &lf : R.leaves)
        if (bits(R.val[lf.node]) > 512)
            return false;
    R.finish();
    std::vector<int> violated;
    auto collect = [&]() {
        violated.clear();
        for (size_t k = 0; k < R.atoms.size(); ++k)
            if (!R.holds(k))
                violated.push_back(static_cast<int>(k));
    };
    collect();
    // A deterministic pseudo-random sequence, different in each check.
    uint64_t rng = 0x9e3779b97f4a7c15ULL * (axiom_check_count + 1);
    auto next = [&]() {
        rng ^= rng << 13;
        rng ^= rng >> 7;
        rng ^= rng << 17;
        return rng;
    };
    size_t evaluations = 0;
    const size_t max_evaluations = 3000;
    std::vector<std::optional<std::vector<QNumber>>> memo;
    std::vector<int> times;
    std::vector<std::pair<size_t, QNumber>> cands;
    int last_leaf = -1;
    for (int step = 0; step < 200 && !violated.empty() && evaluations < max_evaluations; ++step) {
        if (overrides_poll(termination_test))
            (*termination_test)();
        const int k = violated[next() % violated.size()];
        const Repair::Atom &A = R.atoms[k];
        cands.clear();
        for (size_t i = 0; i < R.leaves.size(); ++i) {
            const Repair::Leaf &lf = R.leaves[i];
            if (!lf.movable || static_cast<int>(i) == last_leaf || !(R.depends[i][A.a] || R.depends[i][A.b]))
                continue;
            memo.assign(R.nodes.size(), std::nullopt);
            times.clear();
            if (!R.univariate(i, A.a, memo, times) || !R.univariate(i, A.b, memo, times))
                continue;
            std::vector<QNumber> p = *memo[A.a];
            const auto &q = *memo[A.b];
            if (p.size() < q.size())
                p.resize(q.size());
            for (size_t j = 0; j < q.size(); ++j)
                p[j] -= q[j];
            std::vector<QNumber> vals;
            auto push = [&vals](const std::optional<QNumber> &q) {
                if (q)
                    vals.push_back(*q);
            };
            std::vector<double> pd;
            for (const QNumber &c : p)
                pd.push_back(to_double(c));
            const std::vector<double> roots = real_roots(pd);
            for (double r : roots) {
                const double e = 1e-9 * (1 + std::fabs(r));
                push(simplest_between(r - e, r + e));
            }
            if (A.rel != Rel::EQ) {
                if (roots.empty()) {
                    // No sign change: the sign holds everywhere or nowhere.
                    vals.push_back(QNumber(0L));
                } else {
                    const double lo = roots.front(), hi = roots.back();
                    push(simplest_between(lo - 1 - std::fabs(lo), lo - 1e-6 * (1 + std::fabs(lo))));
                    push(simplest_between(hi + 1e-6 * (1 + std::fabs(hi)), hi + 1 + std::fabs(hi)));
                    for (size_t j = 0; j + 1 < roots.size(); ++j) {
                        const double w = (roots[j + 1] - roots[j]) / 4;
                        push(simplest_between(roots[j] + w, roots[j + 1] - w));
                    }
                }
            }
            // The patch: the value at which a product of the atom that is
            // linear in the leaf takes its value in the linear model.
            for (int t : times) {
                const Term_ *pt = R.nodes[t].term;
                QNumber v;
                if (!term_info.count(pt) || !evaluator()->get_model(pt, v) || v == R.val[t])
                    continue;
                const auto &tp = *memo[t];
                if (tp.size() == 2 && !tp[1].is_zero())
                    vals.push_back((v - tp[0]) / tp[1]);
            }
            const QNumber &cur = R.val[lf.node];
            for (const QNumber &c : vals) {
                // Values of many digits would make every later evaluation
                // dearer (the moves compound them): short ones only.
                if (bits(c) > 96)
                    continue;
                QNumber f = c.floor(), g = c.ceil();
                for (const QNumber *w : std::initializer_list<const QNumber *>{&c, &f, &g}) {
                    if ((lf.is_int && !w->is_integer()) || (!lf.is_int && w != &c))
                        continue;
                    if (*w == cur)
                        continue;
                    bool seen = false;
                    for (const auto &o : cands)
                        seen = seen || (o.first == i && o.second == *w);
                    if (!seen)
                        cands.emplace_back(i, *w);
                }
            }
        }
        if (cands.empty())
            continue;
        size_t best = 0;
        std::pair<long, double> best_score{0, 0};
        for (size_t j = 0; j < cands.size(); ++j) {
            ++evaluations;
            ++repair_evaluations;
            auto s = R.try_value(cands[j].first, cands[j].second);
            if (j == 0 || s < best_score) {
                best = j;
                best_score = s;
            }
        }
        const bool improves =
            best_score.first < 0 || (best_score.first == 0 && best_score.second < -1e-9 * (1 + std::fabs(best_score.second)));
        if (!improves) {
            // A plateau: a random move now and then, so that the search does
            // not cycle between the same few points.
            if (next() % 4 != 0)
                continue;
            best = next() % cands.size();
        }
        R.set_value(cands[best].first, cands[best].second);
        last_leaf = static_cast<int>(cands[best].first);
        collect();
    }
    // Every leaf below a product, at its value in the point found; the
    // constants of the atoms still violated are offered first to be left
    // free.
    pins.clear();
    free.clear();
    for (int k : violated) {
        open.emplace_back();
        for (size_t i = 0; i < R.leaves.size(); ++i) {
            if (!R.depends[i][R.atoms[k].a] && !R.depends[i][R.atoms[k].b])
                continue;
            open.back().push_back(R.leaves[i].term);
            if (R.leaves[i].movable && std::find(free.begin(), free.end(), R.leaves[i].term) == free.end())
                free.push_back(R.leaves[i].term);
        }
    }
    std::vector<const Term_ *> stack;
    for (const auto &e : term_info) {
        stack.push_back(e.first);
        while (!stack.empty()) {
            const Term_ *u = stack.back();
            stack.pop_back();
            if (is_times(u) || is_plus(u)) {
                for (uint64_t i = 0; i < u->arity(); ++i)
                    stack.push_back(u->children[i]);
                continue;
            }
            if (is_num(u) || pins.count(u))
                continue;
            auto it = R.node_of.find(u);
            QNumber v;
            if (it != R.node_of.end())
                v = R.val[it->second];
            else if (!get_value(u, v, true))
                return false;
            pins[u] = v;
        }
    }
    // Then the other movable constants below products.
    for (const Repair::Leaf &lf : R.leaves)
        if (lf.movable && pins.count(lf.term) && std::find(free.begin(), free.end(), lf.term) == free.end())
            free.push_back(lf.term);
    log(2, "NA") << "model repair: " << violated.size() << " literals violated at the point" << endlog;
    return violated.empty();
}

namespace {

// A linear polynomial over the free leaves: coefficient per leaf and a
// constant.
struct Form {
    std::vector<std::pair<const Term_ *, QNumber>> coeffs;
    QNumber c;
    void add(const Form &o, const QNumber &k)
    {
        c += o.c * k;
        for (const auto &[t, q] : o.coeffs) {
            bool found = false;
            for (auto &e : coeffs)
                if (e.first == t) {
                    e.second += q * k;
                    found = true;
                }
            if (!found)
                coeffs.emplace_back(t, q * k);
        }
    }
};

// The linear form of a sum or product whose leaves are pinned or free;
// false when a product of two non-constant forms occurs.
bool linear_form(TermManager *m, const hsh::HashMap<const Term_ *, QNumber> &pins,
                 const hsh::HashSet<const Term_ *> &free, hsh::HashMap<const Term_ *, Form> &memo, const Term_ *t,
                 Form &out)
{
    auto it = memo.find(t);
    if (it != memo.end()) {
        out = it->second;
        return true;
    }
    Form f;
    QNumber q;
    const bool plus = t->symbol == m->plus_rat_symbol || t->symbol == m->plus_int_symbol;
    const bool times = t->symbol == m->times_rat_symbol || t->symbol == m->times_int_symbol;
    if (m->is_number(t->symbol, &q)) {
        f.c = q;
    } else if (free.count(t)) {
        f.coeffs.emplace_back(t, QNumber(1L));
    } else if (pins.count(t)) {
        f.c = pins.find(t)->second;
    } else if ((plus || times) && t->arity() == 2) {
        Form a, b;
        if (!linear_form(m, pins, free, memo, t->children[0], a) || !linear_form(m, pins, free, memo, t->children[1], b))
            return false;
        if (plus) {
            f = a;
            f.add(b, QNumber(1L));
        } else if (a.coeffs.empty()) {
            f.add(b, a.c);
        } else if (b.coeffs.empty()) {
            f.add(a, b.c);
        } else {
            return false;
        }
    } else {
        return false;
    }
    // Inserted whole: t is not in the memo yet (looked up above), and a
    // default entry assigned afterwards drew a bogus g++ warning.
    memo.insert(std::make_pair(t, f));
    out = std::move(f);
    return true;
}

} // namespace

bool NaSolverInterface::check_pinned(const hsh::HashMap<const Term_ *, QNumber> &pins,
                                     const std::vector<const Term_ *> &candidates,
                                     const std::vector<std::vector<const Term_ *>> &open)
{
    const double start = get_cpu_time_sec();
    struct AddTime {
        double &acc;
        double start;
        ~AddTime() { acc += get_cpu_time_sec() - start; }
    } add_time{sat_check_time, start};
    TermManager *m = term_manager;
    // Leaves are left free, in the order offered, as long as every product
    // stays linear in the free ones.
    hsh::HashSet<const Term_ *> free;
    hsh::HashMap<const Term_ *, Form> memo;
    Form f;
    auto all_linear = [&]() {
        memo.clear();
        for (const auto &e : term_info)
            if (!linear_form(m, pins, free, memo, e.first, f))
                return false;
        return true;
    };
    if (!all_linear())
        return false;
    for (const Term_ *c : candidates) {
        free.insert(c);
        if (!all_linear())
            free.erase(c);
    }
    // A literal false at the point whose leaves are all pinned stays false.
    for (const auto &leaves : open) {
        bool fixed = true;
        for (const Term_ *u : leaves)
            fixed = fixed && pins.count(u) && !free.count(u);
        if (fixed)
            return false;
    }
    all_linear();
    TermManager::TermMap subst;
    std::vector<const Term_ *> extra;
    for (const auto &p : pins)
        if (!free.count(p.first))
            extra.push_back(m->make_equal(p.first, m->make_number(p.second)));
    for (const auto &e : term_info) {
        linear_form(m, pins, free, memo, e.first, f);
        const Term_ *p = make_proxy(e.first, "{na-fmul}");
        subst[e.first] = p;
        const Term_ *rhs = m->make_number(f.c);
        for (const auto &[leaf, q] : f.coeffs)
            rhs = m->make_plus(rhs, m->make_times(m->make_number(q), leaf));
        extra.push_back(m->make_equal(p, rhs));
    }
    if (satenv)
        satenv->reset_assertions();
    else
        init_satenv();
    satenv->set_termination_test(termination_test);
    const int r = run_satenv(subst, extra);
    log(2, "NA") << "model repair: " << free.size() << " of " << pins.size() << " leaves free, "
                 << (r == 1 ? "confirmed" : "not confirmed") << endlog;
    return r == 1;
}

} // namespace trux
