// What both counting circuits share: the range of the output and the
// connector that ties the output to the count of true sorted outputs.
#include "smt/opt/circuit.h"

#include "smt/opt/optenvironment.h"
#include "smt/terms/termmanager.h"

#include <cstdint>

namespace trux {
namespace opt {

Circuit::Circuit(OptEnvironment *e, const Term_ *out, const Term_ *w)
    : env(e), mgr(e->get_term_manager()), out_term(out), weight(w), zero(mgr->make_number(0))
{
    non_negative = mgr->make_leq(zero, weight) == mgr->true_term;
}

// w * k, k made from its 32-bit value.
static const Term_ *times(TermManager *mgr, const Term_ *w, size_t k)
{
    return mgr->make_times(w, mgr->make_number(static_cast<int32_t>(k)));
}

const Term_ *Circuit::make_circuit_bounded(size_t n)
{
    const Term_ *t = out_term;
    if (n == 0) return mgr->make_equal(t, zero);
    const Term_ *m = times(mgr, weight, n);
    if (non_negative) return mgr->make_and(mgr->make_leq(zero, t), mgr->make_leq(t, m));
    return mgr->make_and(mgr->make_leq(m, t), mgr->make_leq(t, zero));
}

// For output j: o_j true puts t at least w * j (p), o_j false at most
// w * (j - 1) (q), never both; and the outputs are sorted.
const Term_ *Circuit::circuit_connector(const Term_ *acc, const std::vector<const Term_ *> &o)
{
    const Term_ *t = out_term;
    for (size_t j = 1; j <= o.size(); ++j) {
        const Term_ *lo = times(mgr, weight, j - 1), *hi = times(mgr, weight, j);
        const Term_ *p, *q;
        if (non_negative) {
            p = mgr->make_leq(hi, t);
            q = mgr->make_leq(t, lo);
        } else {
            p = mgr->make_leq(t, hi);
            q = mgr->make_leq(lo, t);
        }
        const Term_ *oj = o[j - 1];
        acc = mgr->make_and(acc, mgr->make_or(mgr->make_not(oj), p));
        acc = mgr->make_and(acc, mgr->make_or(oj, q));
        acc = mgr->make_and(acc, mgr->make_or(mgr->make_not(p), mgr->make_not(q)));
        if (j >= 2) acc = mgr->make_and(acc, mgr->make_or(mgr->make_not(oj), o[j - 2]));
    }
    return acc;
}

} // namespace opt
} // namespace trux
