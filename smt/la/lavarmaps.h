// Per-variable containers of the arithmetic core. Arithmetic variables are
// small dense non-negative integers, so every per-variable table is a
// growable array (VarMap) and every set of variables a sorted array
// (VarSet, with lazy deletion; VarSparseSet, plain). VariableBounds is the
// stack of bound pairs the simplex keeps per variable: the top element holds
// the bounds in force, the base element (constraint -1, -inf, +inf) is never
// removed.
#pragma once

#include "smt/la/deltanumber.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace trux {
namespace la {

// Growable array from index to T. With TrackPresence it records which
// entries were accessed through operator[] since creation or their last
// erase, and iterators skip absent entries. Growth: to max(2n, v + 1).
template <class T, bool AutoResize = true, bool TrackPresence = false>
class VarMap {
public:
    class VarMapIterator {
    public:
        VarMapIterator(const VarMap *m, size_t i) : map_(m), idx_(i) { skip(); }
        const std::pair<int, T> &operator*() const
        {
            if (!cached_) {
                cache_ = std::make_pair(static_cast<int>(idx_), map_->values_[idx_]);
                cached_ = true;
            }
            return cache_;
        }
        const std::pair<int, T> *operator->() const { return &**this; }
        VarMapIterator &operator++()
        {
            ++idx_;
            cached_ = false;
            skip();
            return *this;
        }
        bool operator==(const VarMapIterator &o) const { return idx_ == o.idx_; }
        bool operator!=(const VarMapIterator &o) const { return idx_ != o.idx_; }
        int index() const { return static_cast<int>(idx_); }

    private:
        void skip()
        {
            if (TrackPresence) {
                while (idx_ < map_->values_.size() && !map_->present_[idx_]) ++idx_;
            }
        }
        const VarMap *map_;
        size_t idx_;
        mutable std::pair<int, T> cache_;
        mutable bool cached_ = false;
    };
    typedef VarMapIterator iterator;

    VarMap() = default;
    explicit VarMap(const T &dflt) : default_(dflt) {}

    T &operator[](int v)
    {
        size_t i = static_cast<size_t>(v);
        if (i >= values_.size()) grow(i);
        if (TrackPresence && !present_[i]) {
            present_[i] = 1;
            ++num_present_;
        }
        return values_[i];
    }
    // Read access without growing: the default value beyond the end.
    const T &get(int v) const
    {
        size_t i = static_cast<size_t>(v);
        return i < values_.size() ? values_[i] : default_;
    }
    bool has(int v) const
    {
        size_t i = static_cast<size_t>(v);
        if (i >= values_.size()) return false;
        return !TrackPresence || present_[i];
    }
    iterator find(int v) const { return has(v) ? iterator(this, static_cast<size_t>(v)) : end(); }
    void erase(int v)
    {
        size_t i = static_cast<size_t>(v);
        if (!TrackPresence || i >= values_.size() || !present_[i]) return;
        values_[i] = default_;
        present_[i] = 0;
        --num_present_;
    }
    // Grows (never shrinks) to at least n entries.
    void resize(size_t n)
    {
        if (n > values_.size()) {
            values_.resize(n, default_);
            if (TrackPresence) present_.resize(n, 0);
        }
    }
    void reserve(size_t n)
    {
        values_.reserve(n);
        if (TrackPresence) present_.reserve(n);
    }
    void clear()
    {
        values_.clear();
        present_.clear();
        num_present_ = 0;
    }
    size_t size() const { return values_.size(); }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, values_.size()); }

    uint64_t num_present_ = 0;

private:
    void grow(size_t v)
    {
        size_t n = std::max(2 * values_.size(), v + 1);
        values_.resize(n, default_);
        if (TrackPresence) present_.resize(n, 0);
    }

    std::vector<T> values_;
    std::vector<char> present_;
    T default_ = T();
};

// Sorted set of variables with lazy deletion: an entry is the variable
// shifted left by one with the erased mark in bit 0. Storage is compacted
// when fewer than a quarter of the stored entries are live.
class VarSet {
public:
    typedef int32_t VarFlag;

    class iterator {
    public:
        typedef std::forward_iterator_tag iterator_category;
        typedef int value_type;
        typedef std::ptrdiff_t difference_type;
        typedef const int *pointer;
        typedef int reference;
        iterator() = default;
        iterator(const VarFlag *p, const VarFlag *e) : p_(p), e_(e) { skip(); }
        int operator*() const { return *p_ >> 1; }
        iterator &operator++()
        {
            ++p_;
            skip();
            return *this;
        }
        bool operator==(const iterator &o) const { return p_ == o.p_; }
        bool operator!=(const iterator &o) const { return p_ != o.p_; }

    private:
        void skip()
        {
            while (p_ != e_ && (*p_ & 1)) ++p_;
        }
        const VarFlag *p_ = nullptr;
        const VarFlag *e_ = nullptr;
    };

    std::pair<iterator, bool> insert(int v);
    void insert(iterator first, iterator last);
    void erase(int v);
    bool contains(int v) const;
    iterator begin() const { return iterator(flags_.data(), flags_.data() + flags_.size()); }
    iterator end() const { return iterator(flags_.data() + flags_.size(), flags_.data() + flags_.size()); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear()
    {
        flags_.clear();
        size_ = 0;
    }
    // Number of stored entries, live and erased.
    size_t stored() const { return flags_.size(); }
    // Replaces the contents by the sorted union of the live members of a and b.
    void assign_union(const VarSet &a, const VarSet &b);

private:
    size_t lower_bound(int v) const;

    std::vector<VarFlag> flags_;
    size_t size_ = 0;
};

// Sorted vector of distinct variables.
class VarSparseSet {
public:
    std::pair<size_t, bool> insert(int v);
    void erase(int v);
    bool contains(int v) const;
    bool empty() const { return vars_.empty(); }
    size_t size() const { return vars_.size(); }
    void clear() { vars_.clear(); }
    std::vector<int>::const_iterator begin() const { return vars_.begin(); }
    std::vector<int>::const_iterator end() const { return vars_.end(); }
    std::vector<int> &vars() { return vars_; }

private:
    std::vector<int> vars_;
};

class VariableBounds {
public:
    struct BoundElement {
        int constraint;
        bool is_upper;
        DNumber lower;
        DNumber upper;
    };

    VariableBounds() { stack_.push_back(BoundElement{-1, false, DNumber::minus_inf, DNumber::plus_inf}); }

    void push_bounds(int constraint, bool is_upper, const DNumber &lower, const DNumber &upper)
    {
        stack_.push_back(BoundElement{constraint, is_upper, lower, upper});
    }
    // Removes the top element (never the base one).
    void pop()
    {
        if (stack_.size() > 1) stack_.pop_back();
    }
    const BoundElement &top() const { return stack_.back(); }
    const DNumber &lower() const { return stack_.back().lower; }
    const DNumber &upper() const { return stack_.back().upper; }
    size_t height() const { return stack_.size(); }
    // The constraint behind the current lower / upper bound (-1 for the
    // base element).
    int lower_constraint() const;
    int upper_constraint() const;
    const std::vector<BoundElement> &elements() const { return stack_; }

    std::string to_str() const;

private:
    std::vector<BoundElement> stack_;
};

} // namespace la
} // namespace trux
