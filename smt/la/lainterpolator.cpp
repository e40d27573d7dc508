// Farkas interpolation: sums of the A-side part and of the whole proof,
// computed bottom-up over the proof DAG.
#include "smt/la/lainterpolator.h"

#include "smt/itp/atomclassifier.h"
#include "smt/la/laproof.h"
#include "smt/la/termmapper.h"
#include "smt/terms/termmanager.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace trux {
namespace la {

namespace {

// sum_x a_x * x + k + eps * epsilon >= 0; a negative eps makes it strict.
struct Sum {
    std::map<int, QNumber> coeffs;
    QNumber k;
    QNumber eps;

    void add(const Sum &o, const QNumber &c)
    {
        for (const auto &e : o.coeffs) {
            QNumber &q = coeffs[e.first];
            q += c * e.second;
            if (q.is_zero()) coeffs.erase(e.first);
        }
        k += c * o.k;
        eps += c * o.eps;
    }
    bool contradiction() const { return coeffs.empty() && (k.sign() < 0 || (k.is_zero() && eps.sign() < 0)); }
};

struct NodeSums {
    Sum a, total;
};

} // namespace

const Term_ *Interpolator::get_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *root)
{
    using Status = itp::TheoryAtomClassifier::status;
    auto status_of = [&](const Term_ *atom) {
        Status s = c->classify_atom(atom);
        return s == itp::TheoryAtomClassifier::UNKNOWN ? c->classify(atom, false) : s;
    };
    // The summand of a literal read as E >= 0; orientation for = and !=
    // by side (-1: the <= half or the < branch).
    auto summand = [&](const LinearTerm &lt, int side) {
        Sum s;
        LinearTerm::op op = lt.cmp;
        bool less = op == LinearTerm::LT || op == LinearTerm::LE ||
                    ((op == LinearTerm::EQ || op == LinearTerm::NE) && side == -1);
        bool strict = op == LinearTerm::LT || op == LinearTerm::NE || op == LinearTerm::GT;
        for (const auto &vc : lt.eq) {
            if (vc.coeff.is_zero()) continue;
            s.coeffs[vc.var] = less ? QNumber(0L) - vc.coeff : vc.coeff;
        }
        s.k = less ? lt.constant : QNumber(0L) - lt.constant;
        if (strict) s.eps = QNumber(-1L);
        return s;
    };
    auto side_of = [&](const Term_ *atom, const char *what) {
        Status s = status_of(atom);
        if (itp::TheoryAtomClassifier::is_B_colorable(s)) return false;
        if (itp::TheoryAtomClassifier::is_A_colorable(s)) return true;
        throw error(std::string("AB-mixed term in ") + what);
    };

    std::unordered_map<proof::Proof *, std::unique_ptr<NodeSums>> done;
    std::vector<proof::Proof *> stack{root};
    // A root disequality split: the two branches are refuted separately.
    if (auto *n = dynamic_cast<LaNeq *>(root)) {
        TheoryLit l = mapper->constraint_to_lit(n->constraint);
        if (!l.atom()) throw error("unmapped neq in a LaNeq rule");
        const Term_ *t1 = get_interpolant(c, n->below);
        const Term_ *t2 = get_interpolant(c, n->above);
        Status s = status_of(l.atom());
        if (itp::TheoryAtomClassifier::is_B_colorable(s)) return mgr->make_and(t1, t2);
        if (itp::TheoryAtomClassifier::is_A_colorable(s)) return mgr->make_or(t1, t2);
        throw error("AB-mixed neq in a LaNeq rule");
    }
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        if (done.count(p)) {
            stack.pop_back();
            continue;
        }
        auto res = std::make_unique<NodeSums>();
        if (auto *h = dynamic_cast<LaHyp *>(p)) {
            stack.pop_back();
            if (h->constraint > 0) {
                TheoryLit l = mapper->constraint_to_lit(h->constraint);
                if (!l.atom()) throw error("unknown constraint in LaHyp");
                res->total = summand(mapper->linear_term(h->constraint), h->side);
                if (side_of(l.atom(), "LaHyp")) res->a = res->total;
            }
        } else if (auto *cb = dynamic_cast<LaComb *>(p)) {
            bool ready = true;
            for (proof::Proof *q : {cb->proof2, cb->proof1}) {
                if (!done.count(q)) {
                    stack.push_back(q);
                    ready = false;
                }
            }
            if (!ready) continue;
            stack.pop_back();
            QNumber one(1L);
            const QNumber &c1 = cb->coeff1 ? *cb->coeff1 : one;
            const QNumber &c2 = cb->coeff2 ? *cb->coeff2 : one;
            const NodeSums &s1 = *done[cb->proof1], &s2 = *done[cb->proof2];
            res->a.add(s1.a, c1);
            res->a.add(s2.a, c2);
            res->total.add(s1.total, c1);
            res->total.add(s2.total, c2);
        } else if (auto *ci = dynamic_cast<LaCombImp *>(p)) {
            if (!done.count(ci->sub)) {
                stack.push_back(ci->sub);
                continue;
            }
            stack.pop_back();
            TheoryLit l = mapper->constraint_to_lit(ci->constraint);
            if (!l.atom()) throw error("unknown constraint in LaCombImp");
            // The implied constraint enters negated; an implied equality
            // is refuted on the side that completes the contradiction.
            LinearTerm lt = mapper->linear_term(ci->constraint);
            lt.cmp = LinearTerm::invert_op(lt.cmp);
            const NodeSums &sub = *done[ci->sub];
            Sum neg = summand(lt, 0);
            if (lt.cmp == LinearTerm::NE) {
                Sum t = sub.total;
                t.add(neg, QNumber(1L));
                if (!t.contradiction()) neg = summand(lt, -1);
            }
            res->total = sub.total;
            res->total.add(neg, QNumber(1L));
            res->a = sub.a;
            if (side_of(l.atom(), "LaCombImp")) res->a.add(neg, QNumber(1L));
        } else {
            throw error("unsupported proof rule in linear arithmetic interpolation");
        }
        done[p] = std::move(res);
    }
    const NodeSums &r = *done[root];
    if (!r.total.contradiction()) throw error("linear arithmetic proof is not a refutation");
    const Sum &s = r.a;
    if (s.coeffs.empty()) {
        bool false_ = s.k.sign() < 0 || (s.k.is_zero() && s.eps.sign() < 0);
        return false_ ? mgr->false_term : mgr->true_term;
    }
    const Term_ *sum = nullptr;
    for (const auto &e : s.coeffs) {
        const Term_ *x = mapper->term(e.first);
        if (!x) throw error("unknown variable in linear arithmetic interpolation");
        const Term_ *t = mgr->make_times(mgr->make_number(e.second), x);
        sum = sum ? mgr->make_plus(sum, t) : t;
    }
    if (!s.k.is_zero()) sum = mgr->make_plus(sum, mgr->make_number(s.k));
    const Term_ *zero = mgr->make_number(0);
    if (s.eps.sign() < 0) return mgr->make_not(mgr->make_leq(sum, zero));
    return mgr->make_leq(zero, sum);
}

} // namespace la
} // namespace trux
