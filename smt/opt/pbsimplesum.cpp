// The plain soft-formula sum: a weight variable per soft formula, the id
// term equal to their sum.
#include "smt/opt/pbsimplesum.h"

#include "smt/opt/optenvironment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

namespace trux {
namespace opt {

PBSimpleSum::PBSimpleSum(OptEnvironment *e, const Term_ *id) : PBSum(e, id)
{
    int flags = e->get_config().optimization.pb_encoding_flags;
    // Bit 1 sets this switch as well as bound_encoding, because the two implications bound x from
    // one side only. For w = 2 and a false literal they give 2 <= x, and it takes the range's x <=
    // 2 to make x exactly 2.
    range_bounds = (flags & 3) != 0;
    bound_encoding = (flags & 2) != 0;
    exclusion_lemma = (flags & 4) != 0;
}

void PBSimpleSum::assert_soft_formula(const Term_ *clause, const Term_ *w)
{
    const Term_ *l = nullptr, *nl = nullptr, *x = nullptr, *d = nullptr;
    if (!do_assert_soft_formula(clause, w, l, nl, x, d)) return;
    // a: x has reached the weight; b: x is at 0.
    const Term_ *a, *b;
    bool positive = is_positive_weight(w);
    if (positive) {
        a = mgr->make_leq(w, x);
        b = mgr->make_leq(x, zero);
    } else {
        // A negative weight mirrors the comparisons: for w = -3, a is x <= -3, b is 0 <= x, and
        // the range below is -3 <= x <= 0.
        a = mgr->make_leq(x, w);
        b = mgr->make_leq(zero, x);
    }
    if (bound_encoding) {
        d = mgr->make_and(d, mgr->make_or(l, a));
        d = mgr->make_and(d, mgr->make_or(nl, b));
    } else {
        d = mgr->make_and(d, mgr->make_equal(x, mgr->make_term_ite(l, zero, w)));
    }
    if (exclusion_lemma) d = mgr->make_and(d, mgr->make_or(mgr->make_not(a), mgr->make_not(b)));
    if (range_bounds) {
        if (positive) {
            d = mgr->make_and(d, mgr->make_and(mgr->make_leq(x, w), mgr->make_leq(zero, x)));
        } else {
            d = mgr->make_and(d, mgr->make_and(mgr->make_leq(w, x), mgr->make_leq(x, zero)));
        }
    }
    env->assert_formula(d);
    sum_term = sum_term ? mgr->make_plus(sum_term, x) : x;
}

bool PBSimpleSum::has_pending_push(const Term_ *&out)
{
    // A group without entries still gets a definition, id = 0, so its id term is not left free.
    out = mgr->make_equal(id_term, sum_term ? sum_term : zero);
    return true;
}

void PBSimpleSum::push()
{
    PBSum::push();
    saved_sums.save(sum_term);
}

void PBSimpleSum::pop()
{
    PBSum::pop();
    // Skipping null sums in save() keeps pushes and pops in step, since the sum goes back to null
    // only through a pop and the skipped pushes are therefore the oldest. Push, add x1, push, pop,
    // pop gives x1 and then null.
    sum_term = saved_sums.restore();
}

} // namespace opt
} // namespace trux
