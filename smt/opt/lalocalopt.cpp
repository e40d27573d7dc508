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
};

const size_t max_constraints = 20000;

} // namespace

LaRegionOptimum la_region_optimum(Environment *env, const Term_ *cost, bool maximise)
{
    LaRegionOptimum res;
    Builder b(env);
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
        if (rest.size() + pos.size() * neg.size() > max_constraints) return res;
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

} // namespace opt
} // namespace trux
