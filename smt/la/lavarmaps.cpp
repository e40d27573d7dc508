// Sorted variable sets and bound stacks.
#include "smt/la/lavarmaps.h"

#include <algorithm>

namespace trux {
namespace la {

// Erased entries take part in the search, because the shift drops the mark and the array stays
// sorted by variable. Callers must therefore test bit 0 themselves. With entries {4, 7, 10}, that
// is 2, erased 3 and 5, a search for 3 returns index 1. The result is flags_.size() when every
// entry is smaller.
size_t VarSet::lower_bound(int v) const
{
    size_t lo = 0, hi = flags_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if ((flags_[mid] >> 1) < v) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

std::pair<VarSet::iterator, bool> VarSet::insert(int v)
{
    size_t i = lower_bound(v);
    const VarFlag *e = flags_.data() + flags_.size();
    if (i < flags_.size() && (flags_[i] >> 1) == v) {
        // An erased entry still holds its slot, so clearing the mark revives v without shifting
        // the array.
        if (flags_[i] & 1) {
            flags_[i] &= ~1;
            ++size_;
            return {iterator(flags_.data() + i, e), true};
        }
        return {iterator(flags_.data() + i, e), false};
    }
    // Doubling leaves bit 0 clear, so the entry starts live. v must stay below 2^30 for the
    // product to fit VarFlag.
    flags_.insert(flags_.begin() + static_cast<long>(i), static_cast<VarFlag>(v) * 2);
    ++size_;
    // The insertion may have reallocated the array, so both pointers are taken afresh instead of
    // reusing e.
    return {iterator(flags_.data() + i, flags_.data() + flags_.size()), true};
}

void VarSet::insert(iterator first, iterator last)
{
    for (; first != last; ++first) insert(*first);
}

bool VarSet::contains(int v) const
{
    size_t i = lower_bound(v);
    return i < flags_.size() && (flags_[i] >> 1) == v && !(flags_[i] & 1);
}

void VarSet::erase(int v)
{
    size_t i = lower_bound(v);
    if (i >= flags_.size() || (flags_[i] >> 1) != v || (flags_[i] & 1)) return;
    flags_[i] |= 1;
    --size_;
    // With 9 stored entries, 2 live ones trigger compaction (8 < 9) and 3 do not (12 < 9 fails).
    // Compaction invalidates iterators, while a plain mark leaves them usable.
    if (4 * size_ < flags_.size()) {
        std::vector<VarFlag> fresh;
        fresh.reserve(size_);
        for (VarFlag f : flags_) {
            if (!(f & 1)) fresh.push_back(f);
        }
        flags_.swap(fresh);
    }
}

void VarSet::assign_union(const VarSet &a, const VarSet &b)
{
    // Merging into a separate vector lets a or b be this set.
    std::vector<VarFlag> out;
    out.reserve(a.size_ + b.size_);
    iterator i = a.begin(), ie = a.end(), j = b.begin(), je = b.end();
    while (i != ie || j != je) {
        if (j == je || (i != ie && *i < *j)) {
            out.push_back(*i * 2);
            ++i;
        } else if (i == ie || *j < *i) {
            out.push_back(*j * 2);
            ++j;
        } else {
            out.push_back(*i * 2);
            ++i;
            ++j;
        }
    }
    flags_.swap(out);
    size_ = flags_.size();
}

std::pair<size_t, bool> VarSparseSet::insert(int v)
{
    auto it = std::lower_bound(vars_.begin(), vars_.end(), v);
    // The position is computed before the insertion, which invalidates the iterator.
    size_t pos = static_cast<size_t>(it - vars_.begin());
    if (it != vars_.end() && *it == v) return {pos, false};
    vars_.insert(it, v);
    return {pos, true};
}

void VarSparseSet::erase(int v)
{
    auto it = std::lower_bound(vars_.begin(), vars_.end(), v);
    if (it != vars_.end() && *it == v) vars_.erase(it);
}

bool VarSparseSet::contains(int v) const
{
    return std::binary_search(vars_.begin(), vars_.end(), v);
}

// Skips upper bounds pushed above the latest lower one. With constraint 7 pushed as lower and then
// 9 as upper, this returns 7. The base element counts as lower and yields -1.
int VariableBounds::lower_constraint() const
{
    for (size_t i = stack_.size(); i-- > 0;) {
        if (!stack_[i].is_upper) return stack_[i].constraint;
    }
    return -1;
}

int VariableBounds::upper_constraint() const
{
    for (size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i].is_upper) return stack_[i].constraint;
    }
    return -1;
}

// Prints from the top down. The base element guarantees at least one trailing separator for the
// resize to cut.
std::string VariableBounds::to_str() const
{
    std::string s = "{ ";
    for (size_t i = stack_.size(); i-- > 0;) {
        const BoundElement &e = stack_[i];
        s += "<" + std::to_string(e.constraint) + "," + (e.is_upper ? "1" : "0") + "," + e.lower.to_str() + "," +
             e.upper.to_str() + "> ; ";
    }
    // Move back over the last "; " and close: "... > } ".
    s.resize(s.size() - 2);
    s += "} ";
    return s;
}

} // namespace la
} // namespace trux
