// Cardinality networks: odd-even merge sort (K. E. Batcher, "Sorting
// networks and their applications", AFIPS 1968) over Boolean terms.
#include "smt/preprocessing/cardmanager.h"

#include "smt/terms/termmanager.h"

#include <utility>

namespace trux {

const Term_ *CardManager::make_atmost(unsigned k)
{
    Terms lits;
    lits.reserve(inputs.size());
    for (const Term_ *l : inputs) lits.push_back(negate_inputs ? mgr_->make_not(l) : l);
    if (k == 0) {
        const Term_ *acc = mgr_->true_term;
        for (const Term_ *l : lits) acc = mgr_->make_and(acc, mgr_->make_not(l));
        return acc;
    }
    if (k >= lits.size()) return mgr_->true_term;
    Terms sorted;
    make_sorting(mgr_, lits, sorted);
    return mgr_->make_not(sorted[k]);
}

void CardManager::make_sorting(TermManager *mgr, const Terms &in, Terms &out)
{
    out.clear();
    size_t n = in.size();
    // No inputs sort to no outputs. Halving an empty list gives two empty
    // halves again, so without this case the recursion never ends (a stack
    // overflow on make_sorting of an empty list).
    if (n == 0) return;
    if (n == 1) {
        out.push_back(in[0]);
        return;
    }
    if (n == 2) {
        out.push_back(mgr->make_or(in[0], in[1]));
        out.push_back(mgr->make_and(in[0], in[1]));
        return;
    }
    Terms lo(in.begin(), in.begin() + n / 2), hi(in.begin() + n / 2, in.end());
    Terms slo, shi;
    make_sorting(mgr, lo, slo);
    make_sorting(mgr, hi, shi);
    make_merge(mgr, slo, shi, out);
}

void CardManager::make_merge(TermManager *mgr, const Terms &a_in, const Terms &b_in, Terms &out)
{
    out.clear();
    if (a_in.size() == 1 && b_in.size() == 1) {
        out.push_back(mgr->make_or(a_in[0], b_in[0]));
        out.push_back(mgr->make_and(a_in[0], b_in[0]));
        return;
    }
    if (a_in.empty()) {
        out = b_in;
        return;
    }
    if (b_in.empty()) {
        out = a_in;
        return;
    }
    const Terms *a = &a_in, *b = &b_in;
    if (a->size() % 2 == 1 && b->size() % 2 == 0) std::swap(a, b);
    Terms ae, be, ao, bo;
    for (size_t i = 0; i < a->size(); ++i) ((i % 2) ? ao : ae).push_back((*a)[i]);
    for (size_t i = 0; i < b->size(); ++i) ((i % 2) ? bo : be).push_back((*b)[i]);
    Terms v, w;
    make_merge(mgr, ae, be, v);
    make_merge(mgr, ao, bo, w);
    bool a_odd = a->size() % 2 == 1, b_odd = b->size() % 2 == 1;
    out.push_back(v[0]);
    size_t len = (a_odd && b_odd) ? v.size() - 1 : v.size();
    for (size_t i = 1; i < len; ++i) {
        out.push_back(mgr->make_or(w[i - 1], v[i]));
        out.push_back(mgr->make_and(w[i - 1], v[i]));
    }
    if (!a_odd && !b_odd) out.push_back(w.back());
    else if (a_odd && b_odd) out.push_back(v.back());
}

} // namespace trux
