// Equalities between linear bit-vector sums: both sides are read as one
// combination sum c_i * t_i + k modulo 2^w over maximal non-linear subterms
// t_i, and the equality is rebuilt from that combination alone. Two
// equalities stating the same relation, however their sums were written or
// nested, become one term; a relation that cancels out becomes true or false.
// That is what a bit-blaster cannot see: proving a + b + c = c + b + a or
// (7 + m + 9n) - (1 + m + 3n) = 6 + 6n takes a SAT search over adders.
#include "smt/preprocessing/normalizer.h"

#include "smt/numbers/bvnumber.h"
#include "smt/termsimplifications/simplifierutils.h"
#include "smt/terms/termmanager.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace trux {
namespace norm {

namespace {

using termsimpl::bv_width;
using termsimpl::num_value;

// Summands at most, in either side; beyond it the equality is left alone.
constexpr size_t MAX_SUMMANDS = 64;

struct Summand {
    const Term_ *atom;
    QNumber coeff;
};

class Linear {
public:
    Linear(TermManager *m, unsigned long w) : mgr_(m), w_(w) {}

    // Adds factor * t; false when the sum grows too large.
    bool add(const Term_ *t, const QNumber &factor)
    {
        // Shared subterms are walked at each occurrence: the walk is
        // bounded as well as the summands.
        if (++visits_ > 4 * MAX_SUMMANDS) return false;
        QNumber v;
        if (num_value(mgr_, t, &v)) {
            constant_ += factor * v;
            BVNumber::trim(constant_, w_);
            return true;
        }
        const Symbol *s = t->symbol;
        if (mgr_->is_bv_add(s)) {
            for (uint64_t i = 0; i < t->arity(); ++i) {
                if (!add(t->children[i], factor)) return false;
            }
            return true;
        }
        if (mgr_->is_bv_sub(s) && t->arity() == 2) {
            return add(t->children[0], factor) && add(t->children[1], reduce(-factor));
        }
        if (mgr_->is_bv_neg(s)) return add(t->children[0], reduce(-factor));
        if (mgr_->is_bv_mul(s) && t->arity() == 2) {
            for (int i = 0; i < 2; ++i) {
                if (num_value(mgr_, t->children[i], &v)) return add(t->children[1 - i], reduce(factor * v));
            }
        }
        if (summands_.size() >= MAX_SUMMANDS) return false;
        summands_.push_back(Summand{t, factor});
        return true;
    }

    // Merges equal atoms, drops zero coefficients, orders by term id.
    void close()
    {
        std::sort(summands_.begin(), summands_.end(),
                  [](const Summand &a, const Summand &b) { return a.atom->id < b.atom->id; });
        size_t out = 0;
        for (size_t i = 0; i < summands_.size();) {
            Summand s = summands_[i++];
            while (i < summands_.size() && summands_[i].atom == s.atom) s.coeff += summands_[i++].coeff;
            s.coeff = reduce(s.coeff);
            if (!s.coeff.is_zero()) summands_[out++] = s;
        }
        summands_.resize(out);
    }

    QNumber reduce(const QNumber &x) const
    {
        QNumber r = x;
        if (r.sign() < 0) r += BVNumber::pow2(w_) * ((-r) / BVNumber::pow2(w_)).ceil();
        BVNumber::trim(r, w_);
        return r;
    }

    std::vector<Summand> summands_;
    QNumber constant_;

private:
    TermManager *mgr_;
    unsigned long w_;
    size_t visits_ = 0;
};

// Whether t is a sum, a difference, a negation or a product by a numeral.
bool is_linear_op(const TermManager *m, const Term_ *t)
{
    const Symbol *s = t->symbol;
    if (m->is_bv_add(s) || m->is_bv_sub(s) || m->is_bv_neg(s)) return true;
    if (m->is_bv_mul(s) && t->arity() == 2)
        return termsimpl::is_num(m, t->children[0]) || termsimpl::is_num(m, t->children[1]);
    return false;
}

} // namespace

bool RewriteRule_bv_linear_eq::operator()(TermManager *m, const Term_ *t, const Term_ **out) const
{
    const Type *ty = nullptr;
    unsigned long w = 0;
    if (t->arity() != 2 || !m->is_equality(t->symbol, &ty) || !m->is_bv_type(ty, &w) || w == 0) return false;
    const Term_ *a = t->children[0], *b = t->children[1];
    const bool la = is_linear_op(m, a), lb = is_linear_op(m, b);
    if (!la && !lb) return false;
    Linear lin(m, w);
    const QNumber one(1L);
    if (!lin.add(a, one) || !lin.add(b, lin.reduce(-one))) return false;
    const size_t written = lin.summands_.size();
    lin.close();
    if (lin.summands_.empty()) {
        *out = lin.constant_.is_zero() ? m->true_term : m->false_term;
        return true;
    }
    // The pivot: a side that is a lone atom (x = sum keeps defining x), or
    // else, when summands cancelled, the first atom whose coefficient is 1
    // or -1; an equality of two sums without cancellation is left alone,
    // as moving summands across would only add subtractions. Scaling by the
    // pivot's coefficient (its own inverse) makes it 1 and the relation
    // reads pivot = -(rest); the relation fixes the combination up to its
    // sign, and the pivot fixes the sign, so the result does not depend on
    // how the sums were written.
    const QNumber minus_one = lin.reduce(-one);
    auto unit = [&](const QNumber &c) { return c == one || c == minus_one; };
    size_t p = lin.summands_.size();
    const Term_ *lone = !la ? a : (!lb ? b : nullptr);
    if (lone && termsimpl::is_num(m, lone)) lone = nullptr;
    for (size_t i = 0; i < lin.summands_.size() && p == lin.summands_.size(); ++i) {
        const Summand &s = lin.summands_[i];
        if (lone ? s.atom == lone && unit(s.coeff) : unit(s.coeff)) p = i;
    }
    if (p == lin.summands_.size() || (!lone && lin.summands_.size() == written)) return false;
    const bool flip = lin.summands_[p].coeff == one; // rest is scaled by -c_p
    const Term_ *rest = nullptr;
    auto plus = [&](const Term_ *x) { rest = rest ? m->make_bv_add(rest, x) : x; };
    for (size_t i = 0; i < lin.summands_.size(); ++i) {
        if (i == p) continue;
        QNumber c = flip ? lin.reduce(-lin.summands_[i].coeff) : lin.summands_[i].coeff;
        const Term_ *x = lin.summands_[i].atom;
        plus(c == one ? x : m->make_bv_mul(m->make_bv_number(c, w), x));
    }
    QNumber k = flip ? lin.reduce(-lin.constant_) : lin.constant_;
    if (!k.is_zero() || !rest) plus(m->make_bv_number(k, w));
    const Term_ *r = m->make_equal(lin.summands_[p].atom, rest);
    if (r == t) return false;
    *out = r;
    return true;
}

} // namespace norm
} // namespace trux
