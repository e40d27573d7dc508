// Region optimum by Fourier-Motzkin elimination. The region is given by the
// arithmetic atoms of the asserted formulas with their model values: a
// true a <= b gives a - b <= 0, a false one b - a < 0, a true equality an
// equation, a false one the strict side the model takes. The objective z =
// cost is added, equations are solved for one of their variables, and the
// other variables are eliminated from the inequalities; what remains bounds
// z. Exact rationals throughout; the problem is abandoned beyond a size.
#include "smt/opt/lalocalopt.h"

#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace trux {
namespace opt {

namespace {

// sum of coeff * var + constant; var 0 stands for the objective z.
struct Lin {
    std::map<uint64_t, QNumber> c;
    QNumber k;
    void add(const Lin &o, const QNumber &f)
    {
        for (const auto &e : o.c) {
            QNumber v = c[e.first] + e.second * f;
            if (v.is_zero()) {
                c.erase(e.first);
            } else {
                c[e.first] = v;
            }
        }
        k += o.k * f;
    }
};

struct Ineq {
    Lin l; // l <= 0, or l < 0 when strict
    bool strict;
};

class Builder {
public:
    Builder(Environment *e) : env(e), mgr(e->get_term_manager()) {}

    bool linearize(const Term_ *t, Lin &out, const QNumber &f)
    {
        QNumber q;
        if (mgr->is_number(t->symbol, &q)) {
            out.k += q * f;
            return true;
        }
        const Type *ty = t->symbol->get_output_type();
        if (ty != mgr->int_type && ty != mgr->real_type) return false;
        if (t->arity() == 0) {
            if (!mgr->is_constant(t->symbol) && !mgr->is_variable(t->symbol)) return false;
            if (fix_ints && ty == mgr->int_type) {
                const Term_ *v = env->get_model_value(t);
                if (!v || !mgr->is_number(v->symbol, &q)) return false;
                out.k += q * f;
                return true;
            }
            vars[t->id] = t;
            if (ty != mgr->real_type) all_real = false;
            QNumber v = out.c[t->id] + f;
            if (v.is_zero()) {
                out.c.erase(t->id);
            } else {
                out.c[t->id] = v;
            }
            return true;
        }
        if (t->symbol == mgr->plus_rat_symbol || t->symbol == mgr->plus_int_symbol) {
            for (uint64_t i = 0; i < t->arity(); ++i) {
                if (!linearize(t->children[i], out, f)) return false;
            }
            return true;
        }
        if ((t->symbol == mgr->times_rat_symbol || t->symbol == mgr->times_int_symbol) && t->arity() == 2) {
            if (mgr->is_number(t->children[0]->symbol, &q)) return linearize(t->children[1], out, f * q);
            if (mgr->is_number(t->children[1]->symbol, &q)) return linearize(t->children[0], out, f * q);
            return false;
        }
        if (t->symbol == mgr->divide_symbol && t->arity() == 2 && mgr->is_number(t->children[1]->symbol, &q) &&
            !q.is_zero()) {
            return linearize(t->children[0], out, f / q);
        }
        return false;
    }

    // Walks the Boolean structure; false when an atom is not linear.
    bool collect(const Term_ *t)
    {
        if (!seen.insert(t).second) return true;
        if (t->symbol == mgr->true_symbol || t->symbol == mgr->false_symbol) return true;
        const Type *ty = t->symbol->get_output_type();
        if (ty != mgr->bool_type) return false;
        if (t->arity() == 0) return true; // Boolean constant
        if (t->symbol == mgr->and_symbol || t->symbol == mgr->or_symbol || t->symbol == mgr->not_symbol ||
            t->symbol == mgr->iff_symbol) {
            for (uint64_t i = 0; i < t->arity(); ++i) {
                if (!collect(t->children[i])) return false;
            }
            return true;
        }
        const Type *et = nullptr;
        if (mgr->is_term_ite(t->symbol, &et)) return false;
        bool leq = t->symbol == mgr->leq_rat_symbol || t->symbol == mgr->leq_int_symbol;
        bool eq = mgr->is_equality(t->symbol, &et) && t->arity() == 2;
        if (eq && et == mgr->bool_type) {
            return collect(t->children[0]) && collect(t->children[1]);
        }
        if (!leq && !(eq && (et == mgr->int_type || et == mgr->real_type))) {
            if (mgr->get_tag(t->symbol) == SymbolTag::ITE) {
                for (uint64_t i = 0; i < t->arity(); ++i) {
                    if (!collect(t->children[i])) return false;
                }
                return true;
            }
            return false;
        }
        Lin a;
        if (!linearize(t->children[0], a, QNumber(1)) || !linearize(t->children[1], a, QNumber(-1))) return false;
        const Term_ *v = env->get_model_value(t);
        bool truth = v == mgr->true_term;
        if (leq) {
            if (truth) {
                ineqs.push_back({a, false});
            } else {
                Lin b;
                b.add(a, QNumber(-1));
                ineqs.push_back({b, true});
            }
        } else if (truth) {
            eqs.push_back(a);
        } else {
            // The side the model takes: a < 0 or a > 0.
            QNumber val = a.k;
            for (const auto &e : a.c) {
                QNumber x(0);
                mgr->is_number(env->get_model_value(vars[e.first])->symbol, &x);
                val += e.second * x;
            }
            if (val.sign() < 0) {
                ineqs.push_back({a, true});
            } else {
                Lin b;
                b.add(a, QNumber(-1));
                ineqs.push_back({b, true});
            }
        }
        return true;
    }

    Environment *env;
    TermManager *mgr;
    std::unordered_set<const Term_ *> seen;
    std::map<uint64_t, const Term_ *> vars;
    std::vector<Ineq> ineqs;
    std::vector<Lin> eqs;
    bool all_real = true;
    bool fix_ints = false; // integer variables are numbers: their model values
};

const size_t max_constraints = 20000;

// Primal simplex with the smallest-index rule over a dense tableau:
// maximise obj . x subject to rows . x <= rhs (rhs >= 0, so the origin is
// a feasible vertex), the first nfree variables free, the others
// non-negative. A free variable is the difference of two non-negative ones.
struct Simplex {
    enum Status { optimal, unbounded, too_big } status = too_big;
    QNumber value;
    std::vector<QNumber> x; // the free variables at the optimum

    void run(size_t nfree, size_t nnonneg, const std::vector<std::vector<QNumber>> &rows,
             const std::vector<QNumber> &rhs, const std::vector<QNumber> &obj)
    {
        const size_t m = rows.size();
        const size_t nv = 2 * nfree + nnonneg;
        const size_t n = nv + m; // columns: y+, y-, the non-negative ones, slacks
        if (m * (n + 1) > 4000000) return;
        auto column_of = [&](const std::vector<QNumber> &r, size_t j) -> QNumber {
            if (j < nfree) return r[j];
            if (j < 2 * nfree) return r[j - nfree].neg();
            return r[j - nfree];
        };
        std::vector<std::vector<QNumber>> t(m, std::vector<QNumber>(n + 1));
        std::vector<size_t> basis(m);
        for (size_t i = 0; i < m; ++i) {
            for (size_t j = 0; j < nv; ++j) t[i][j] = column_of(rows[i], j);
            t[i][nv + i] = QNumber(1);
            t[i][n] = rhs[i];
            basis[i] = nv + i;
        }
        std::vector<QNumber> z(n + 1);
        for (size_t j = 0; j < nv; ++j) z[j] = column_of(obj, j);
        for (;;) {
            size_t e = n;
            for (size_t j = 0; j < n && e == n; ++j) {
                if (z[j].sign() > 0) e = j;
            }
            if (e == n) break;
            size_t r = m;
            QNumber best;
            for (size_t i = 0; i < m; ++i) {
                if (t[i][e].sign() <= 0) continue;
                QNumber ratio = t[i][n] / t[i][e];
                if (r == m || ratio < best || (ratio == best && basis[i] < basis[r])) {
                    r = i;
                    best = ratio;
                }
            }
            if (r == m) {
                status = unbounded;
                return;
            }
            QNumber piv = t[r][e];
            for (QNumber &v : t[r]) v = v / piv;
            for (size_t i = 0; i < m; ++i) {
                if (i == r || t[i][e].is_zero()) continue;
                QNumber f = t[i][e];
                for (size_t j = 0; j <= n; ++j) {
                    if (!t[r][j].is_zero()) t[i][j] -= f * t[r][j];
                }
            }
            QNumber f = z[e];
            for (size_t j = 0; j <= n; ++j) {
                if (!t[r][j].is_zero()) z[j] -= f * t[r][j];
            }
            basis[r] = e;
        }
        status = optimal;
        value = z[n].neg();
        std::vector<QNumber> all(nv);
        for (size_t i = 0; i < m; ++i) {
            if (basis[i] < nv) all[basis[i]] = t[i][n];
        }
        x.assign(nfree, QNumber(0));
        for (size_t j = 0; j < nfree; ++j) x[j] = all[j] - all[nfree + j];
    }
};

// The region's optimum by linear programming, for regions too large for
// elimination: the model point is feasible, so the problem is shifted to
// start there. A second problem tells whether the optimum is attained with
// every strict constraint strict (else it is only approached).
LaRegionOptimum simplex_optimum(Environment *env, Builder &b, const Term_ *cost, bool maximise)
{
    LaRegionOptimum res;
    TermManager *mgr = env->get_term_manager();
    Lin c;
    if (!b.linearize(cost, c, QNumber(maximise ? 1 : -1))) return res;
    std::vector<uint64_t> ids;
    std::map<uint64_t, size_t> index;
    for (const auto &v : b.vars) {
        index[v.first] = ids.size();
        ids.push_back(v.first);
    }
    const size_t n = ids.size();
    std::vector<QNumber> x0(n);
    for (size_t j = 0; j < n; ++j) {
        const Term_ *v = env->get_model_value(b.vars[ids[j]]);
        if (!v || !mgr->is_number(v->symbol, &x0[j])) return res;
    }
    // Rows a . y <= r with y = x - x0; strict rows remembered.
    std::vector<std::vector<QNumber>> rows;
    std::vector<QNumber> rhs;
    std::vector<bool> strict;
    auto add_row = [&](const Lin &l, bool st) {
        std::vector<QNumber> a(n);
        QNumber at = l.k;
        for (const auto &e : l.c) {
            a[index[e.first]] = e.second;
            at += e.second * x0[index[e.first]];
        }
        rows.push_back(a);
        rhs.push_back(at.neg());
        strict.push_back(st);
    };
    for (const Ineq &q : b.ineqs) add_row(q.l, q.strict);
    for (const Lin &e : b.eqs) {
        if (e.c.count(0)) continue; // the objective's own definition
        add_row(e, false);
        Lin n2;
        n2.add(e, QNumber(-1));
        add_row(n2, false);
    }
    for (const QNumber &r : rhs) {
        if (r.sign() < 0) return res; // the model point is outside: give up
    }
    std::vector<QNumber> obj(n);
    QNumber at0 = c.k;
    for (const auto &e : c.c) {
        obj[index[e.first]] = e.second;
        at0 += e.second * x0[index[e.first]];
    }
    Simplex lp;
    lp.run(n, 0, rows, rhs, obj);
    res.all_real = b.all_real;
    if (lp.status == Simplex::too_big) return res;
    if (lp.status == Simplex::unbounded) {
        res.kind = LaRegionOptimum::unbounded;
        return res;
    }
    QNumber best = at0 + lp.value;
    bool attained = true;
    if (std::find(strict.begin(), strict.end(), true) != strict.end()) {
        // From the optimal vertex: maximise t with a . z + t <= r' on strict
        // rows, a . z <= r' on the others, obj . z >= 0 and t <= 1.
        std::vector<std::vector<QNumber>> rows2;
        std::vector<QNumber> rhs2;
        for (size_t i = 0; i < rows.size(); ++i) {
            QNumber r2 = rhs[i];
            for (size_t j = 0; j < n; ++j) r2 -= rows[i][j] * lp.x[j];
            std::vector<QNumber> a = rows[i];
            a.push_back(strict[i] ? QNumber(1) : QNumber(0));
            rows2.push_back(a);
            rhs2.push_back(r2.sign() < 0 ? QNumber(0) : r2);
        }
        std::vector<QNumber> no_worse(n + 1);
        for (size_t j = 0; j < n; ++j) no_worse[j] = obj[j].neg();
        rows2.push_back(no_worse);
        rhs2.push_back(QNumber(0));
        std::vector<QNumber> cap(n + 1);
        cap[n] = QNumber(1);
        rows2.push_back(cap);
        rhs2.push_back(QNumber(1));
        std::vector<QNumber> goal(n + 1);
        goal[n] = QNumber(1);
        Simplex lp2;
        lp2.run(n, 1, rows2, rhs2, goal);
        if (lp2.status != Simplex::optimal) return LaRegionOptimum{LaRegionOptimum::none, {}, b.all_real};
        attained = lp2.value.sign() > 0;
    }
    res.kind = LaRegionOptimum::value;
    QNumber v = maximise ? best : best.neg();
    res.optimum = la::DNumber(v, attained ? 0 : (maximise ? -1 : 1));
    return res;
}

} // namespace

LaRegionOptimum la_region_optimum(Environment *env, const Term_ *cost, bool maximise, bool fix_ints)
{
    LaRegionOptimum res;
    Builder b(env);
    b.fix_ints = fix_ints;
    std::vector<const Term_ *> formulas;
    env->get_asserted_formulas(formulas);
    for (const Term_ *f : formulas) {
        if (!b.collect(f)) return res;
    }
    // z - cost = 0 (z is variable 0: term ids start above 0).
    Lin zdef;
    zdef.c[0] = QNumber(1);
    if (!b.linearize(cost, zdef, QNumber(-1))) return res;
    b.eqs.push_back(zdef);
    // Equations: solve each for one variable other than z when possible.
    std::vector<Lin> eqs = b.eqs;
    std::vector<Ineq> ineqs = b.ineqs;
    for (size_t i = 0; i < eqs.size(); ++i) {
        Lin e = eqs[i];
        uint64_t pick = 0;
        bool found = false;
        for (const auto &x : e.c) {
            if (x.first != 0) {
                pick = x.first;
                found = true;
                break;
            }
        }
        if (!found) {
            if (e.c.empty()) continue; // 0 = k: true in the model's region
            // k + a*z = 0 fixes z.
            ineqs.push_back({e, false});
            Lin n;
            n.add(e, QNumber(-1));
            ineqs.push_back({n, false});
            continue;
        }
        QNumber a = e.c[pick];
        // pick = -(e - a*pick)/a
        auto subst = [&](Lin &l) {
            auto it = l.c.find(pick);
            if (it == l.c.end()) return;
            QNumber f = it->second / a;
            l.add(e, f.neg());
            l.c.erase(pick);
        };
        for (size_t j = i + 1; j < eqs.size(); ++j) subst(eqs[j]);
        for (Ineq &q : ineqs) subst(q.l);
    }
    // Fourier-Motzkin on the variables other than z.
    std::set<uint64_t> vars;
    for (const Ineq &q : ineqs) {
        for (const auto &x : q.l.c) {
            if (x.first != 0) vars.insert(x.first);
        }
    }
    for (uint64_t v : vars) {
        std::vector<Ineq> pos, neg, rest;
        for (Ineq &q : ineqs) {
            auto it = q.l.c.find(v);
            if (it == q.l.c.end()) {
                rest.push_back(q);
            } else if (it->second.sign() > 0) {
                pos.push_back(q);
            } else {
                neg.push_back(q);
            }
        }
        if (rest.size() + pos.size() * neg.size() > max_constraints) return simplex_optimum(env, b, cost, maximise);
        for (const Ineq &p : pos) {
            for (const Ineq &n : neg) {
                Ineq c;
                c.strict = p.strict || n.strict;
                QNumber ap = p.l.c.at(v), an = n.l.c.at(v).neg();
                c.l.add(p.l, an);
                c.l.add(n.l, ap);
                c.l.c.erase(v);
                if (c.l.c.empty()) continue; // constant: holds at the model point
                rest.push_back(c);
            }
        }
        ineqs.swap(rest);
    }
    // Bounds on z: a*z + k <= 0 (or < 0).
    bool have = false;
    la::DNumber best;
    for (const Ineq &q : ineqs) {
        auto it = q.l.c.find(0);
        if (it == q.l.c.end()) continue;
        const QNumber &a = it->second;
        QNumber bound = q.l.k.neg() / a; // z <= bound when a > 0, z >= bound when a < 0
        bool upper = a.sign() > 0;
        if (upper != maximise) continue;
        // minimise: lower bounds z >= bound (z > bound when strict)
        la::DNumber v(bound, q.strict ? (maximise ? -1 : 1) : 0);
        if (!have || (maximise ? v < best : v > best)) best = v;
        have = true;
    }
    res.all_real = b.all_real;
    if (!have) {
        res.kind = LaRegionOptimum::unbounded;
    } else {
        res.kind = LaRegionOptimum::value;
        res.optimum = best;
    }
    return res;
}

LaRegionOptimum la_slice_optimum(Environment *env, const Term_ *cost, bool maximise)
{
    LaRegionOptimum o = la_region_optimum(env, cost, maximise);
    if (o.all_real || o.kind != LaRegionOptimum::value) return o;
    LaRegionOptimum s = la_region_optimum(env, cost, maximise, true);
    // The slice lies in the region, whose rational optimum bounds it: an
    // unbounded slice (an objective constant on it) says nothing.
    if (s.kind != LaRegionOptimum::value) return o;
    s.all_real = true;
    return s;
}

} // namespace opt
} // namespace trux
