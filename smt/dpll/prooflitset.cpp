// Copy-on-write literal sets of proof nodes.
#include "smt/dpll/prooflitset.h"

#include <algorithm>

namespace trux {
namespace proof {

void ProofLitSet::release()
{
    if (repr && --repr->share_count == 0)
        delete repr;
    repr = nullptr;
}

ProofLitSet &ProofLitSet::operator=(const ProofLitSet &o)
{
    // Also covers self-assignment, where release could delete the very storage that is about to be
    // taken over.
    if (repr == o.repr)
        return *this;
    release();
    repr = o.repr;
    if (repr)
        ++repr->share_count;
    return *this;
}

bool ProofLitSet::detach_repr()
{
    if (!repr) {
        repr = new Repr();
        return true;
    }
    // A count of one means the storage is already private. Otherwise the old count was at least
    // two, so lowering it never leaves storage without an owner.
    if (repr->share_count < 2)
        return false;
    --repr->share_count;
    Repr *r = new Repr();
    r->sorted_lits = repr->sorted_lits;
    repr = r;
    return true;
}

bool ProofLitSet::do_find(dpll::Lit l, size_t *pos) const
{
    if (!repr)
        return false;
    const auto &v = repr->sorted_lits;
    // For an absent literal this is the place to insert it: in {2, 5, 9}, looking for 7 gives
    // position 2 and false. The position is not written when there is no storage.
    size_t p = static_cast<size_t>(std::lower_bound(v.begin(), v.end(), l) - v.begin());
    *pos = p;
    return p < v.size() && v[p] == l;
}

void ProofLitSet::insert(dpll::Lit l)
{
    if (!repr) {
        repr = new Repr();
        repr->sorted_lits.push_back(l);
        return;
    }
    // Searching before detaching means that adding a literal already in the set does not copy
    // shared storage; erase does the same for an absent one.
    size_t pos;
    if (do_find(l, &pos))
        return;
    if (detach_repr())
        do_find(l, &pos);
    repr->sorted_lits.insert(repr->sorted_lits.begin() + static_cast<std::ptrdiff_t>(pos), l);
}

void ProofLitSet::erase(dpll::Lit l)
{
    size_t pos;
    if (!do_find(l, &pos))
        return;
    if (detach_repr())
        do_find(l, &pos);
    repr->sorted_lits.erase(repr->sorted_lits.begin() + static_cast<std::ptrdiff_t>(pos));
}

void ProofLitSet::insert(const ProofLitSet &other)
{
    if (empty()) {
        *this = other;
        return;
    }
    if (other.empty())
        return;
    // The other handle keeps its own storage alive, so b stays valid even when both sets shared it
    // until now.
    detach_repr();
    const auto &a = repr->sorted_lits, &b = other.repr->sorted_lits;
    std::vector<dpll::Lit> merged;
    merged.reserve(a.size() + b.size());
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] < b[j]) {
            merged.push_back(a[i++]);
        } else if (b[j] < a[i]) {
            merged.push_back(b[j++]);
        } else {
            // A literal in both sets is written once: {1, 4} and {4, 6} give {1, 4, 6}.
            merged.push_back(a[i]);
            ++i;
            ++j;
        }
    }
    merged.insert(merged.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
    merged.insert(merged.end(), b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
    repr->sorted_lits.swap(merged);
}

void ProofLitSet::intersect(const ProofLitSet &other, dpll::Lit keep)
{
    detach_repr();
    auto &v = repr->sorted_lits;
    // Read after the detach, which may have replaced the storage if other is this same set.
    const dpll::Lit *o = other.begin();
    size_t on = other.size(), i = 0, j = 0, k = 0;
    while (i < v.size()) {
        // Filters in place in one pass, with j never ahead of i. For {1, 3, 5, 8}, other {3, 8}
        // and keep 5, the result is {3, 5, 8}. A keep that is not in this set is not added.
        if (k < on && v[i] > o[k]) {
            ++k;
        } else if (k < on && v[i] == o[k]) {
            v[j++] = v[i++];
            ++k;
        } else {
            if (v[i] == keep)
                v[j++] = v[i];
            ++i;
        }
    }
    v.resize(j);
}

void ProofLitSet::clear()
{
    if (empty())
        return;
    // Detaching first leaves the literals of other handles on the same storage untouched.
    detach_repr();
    repr->sorted_lits.clear();
}

} // namespace proof
} // namespace trux
