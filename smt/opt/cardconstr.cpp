// Cardinality circuit over an odd-even merge sorting network (Batcher,
// AFIPS 1968).
#include "smt/opt/cardconstr.h"

#include "smt/opt/optenvironment.h"
#include "smt/terms/termmanager.h"

#include <algorithm>

namespace trux {
namespace opt {

// Caches one formula that sorts the inputs and ties their count to the output. Changing the inputs
// clears pending, and has_pending_push rebuilds it in a fixed order: range of the output, sorting
// network, connector. The network methods return the sorted terms but also add their clauses to
// pending as they go, so pending has to hold a term before any of them runs.
void CardConstr::push_clause(const Term_ *x)
{
    inputs.push_back(x);
    pending = nullptr;
}

void CardConstr::pop_clause()
{
    inputs.pop_back();
    pending = nullptr;
}

bool CardConstr::has_pending_push(const Term_ *&out)
{
    if (inputs.empty()) return false;
    // Until the next push or pop the same term is handed out again, with the same comparator
    // constants.
    if (!pending) {
        pending = make_circuit_bounded(inputs.size());
        std::vector<const Term_ *> sorted = sorting_network(inputs);
        pending = circuit_connector(pending, sorted);
    }
    out = pending;
    return true;
}

// The six clauses give both directions of y1 = a or b and y2 = a and b. With a false and b true,
// y1 is forced true and y2 false, which puts the true value first.
void CardConstr::two_comparator(const Term_ *a, const Term_ *b, std::vector<const Term_ *> &out)
{
    const Term_ *y1 = mgr->make_constant(mgr->make_unique_symbol(".cc_y_1", mgr->bool_type));
    const Term_ *y2 = mgr->make_constant(mgr->make_unique_symbol(".cc_y_2", mgr->bool_type));
    out.push_back(y1);
    out.push_back(y2);
    const Term_ *t = mgr->make_and(mgr->make_or(b, mgr->make_not(y2)),
                                   mgr->make_or(mgr->make_or(a, b), mgr->make_not(y1)));
    t = mgr->make_and(mgr->make_or(a, mgr->make_not(y2)), t);
    t = mgr->make_and(mgr->make_or(mgr->make_not(mgr->make_and(a, b)), y2), t);
    t = mgr->make_and(mgr->make_or(mgr->make_not(b), y1), t);
    t = mgr->make_and(mgr->make_or(mgr->make_not(a), y1), t);
    pending = mgr->make_and(pending, t);
}

// Merges two lists that are already sorted: even and odd positions are merged apart, then
// neighbours are compared. For two lists of 2, v and w have 2 terms each: v[0] leads, one
// comparator takes w[0] and v[1], and w[1] ends the result.
std::vector<const Term_ *> CardConstr::merge_network(std::vector<const Term_ *> a, std::vector<const Term_ *> b)
{
    std::vector<const Term_ *> res;
    for (;;) {
        if (a.size() == 1 && b.size() == 1) {
            two_comparator(a[0], b[0], res);
            return res;
        }
        if (a.empty()) return b;
        if (b.empty()) return a;
        if (a.size() % 2 == 1 && b.size() % 2 == 0) {
            std::swap(a, b);
            continue;
        }
        break;
    }
    std::vector<const Term_ *> ae, be, ao, bo;
    for (size_t i = 0; i < a.size(); ++i) (i % 2 == 0 ? ae : ao).push_back(a[i]);
    for (size_t i = 0; i < b.size(); ++i) (i % 2 == 0 ? be : bo).push_back(b[i]);
    std::vector<const Term_ *> v = merge_network(ae, be);
    std::vector<const Term_ *> w = merge_network(ao, bo);
    res.push_back(v[0]);
    size_t k = std::min(v.size() - 1, w.size());
    for (size_t i = 0; i < k; ++i) two_comparator(w[i], v[i + 1], res);
    bool a_even = a.size() % 2 == 0, b_even = b.size() % 2 == 0;
    // With both lengths even w has a term left over, and with both odd v has one. With one of
    // each, as for 2 and 3, the comparators use up everything.
    if (a_even && b_even) {
        res.push_back(w.back());
    } else if (!a_even && !b_even) {
        res.push_back(v.back());
    }
    return res;
}

// Needs at least one input, which has_pending_push ensures by returning early on none. Five inputs
// split into 2 and 3.
std::vector<const Term_ *> CardConstr::sorting_network(const std::vector<const Term_ *> &in)
{
    if (in.size() == 1) return in;
    if (in.size() == 2) return merge_network({in[0]}, {in[1]});
    size_t h = in.size() / 2;
    std::vector<const Term_ *> l(in.begin(), in.begin() + static_cast<long>(h));
    std::vector<const Term_ *> r(in.begin() + static_cast<long>(h), in.end());
    std::vector<const Term_ *> sl = sorting_network(l);
    std::vector<const Term_ *> sr = sorting_network(r);
    return merge_network(sl, sr);
}

} // namespace opt
} // namespace trux
