// Indexed binary heap of non-negative int keys under a comparator object:
// lt(a, b) is true when key a must come out before key b. A position table
// gives each key's place in the heap, NO_IDX when the key is absent; it grows
// on demand. The children of position i are 2i + 1 and 2i + 2. A key moves
// up while it comes before its parent, and down towards the child that comes
// first while that child comes before it.
#pragma once

#include <cstddef>
#include <vector>

namespace trux {

template <class Comp>
class Heap {
public:
    static constexpr size_t NO_IDX = ~size_t(0);

    explicit Heap(const Comp &lt = Comp()) : lt_(lt) {}

    size_t size() const { return heap_.size(); }
    bool empty() const { return heap_.empty(); }
    bool in_heap(int k) const { return static_cast<size_t>(k) < indices_.size() && indices_[k] != NO_IDX; }
    // The key at heap position i (0 is the top).
    int operator[](size_t i) const { return heap_[i]; }
    size_t position(int k) const { return in_heap(k) ? indices_[k] : NO_IDX; }

    // Adds a key that is not in the heap.
    void insert(int k)
    {
        if (static_cast<size_t>(k) >= indices_.size()) {
            indices_.resize(static_cast<size_t>(k) + 1, NO_IDX);
        }
        indices_[k] = heap_.size();
        heap_.push_back(k);
        percolate_up(indices_[k]);
    }

    // Removes and returns the top key; the heap must not be empty.
    int remove_top()
    {
        int top = heap_[0];
        int last = heap_.back();
        heap_.pop_back();
        indices_[top] = NO_IDX;
        if (!heap_.empty()) {
            heap_[0] = last;
            indices_[last] = 0;
            percolate_down(0);
        }
        return top;
    }

    // The key's score grew: it can only move towards the top.
    void increase(int k) { percolate_up(indices_[k]); }

    void percolate_up(size_t i)
    {
        int k = heap_[i];
        while (i > 0) {
            size_t p = (i - 1) / 2;
            if (!lt_(k, heap_[p])) break;
            heap_[i] = heap_[p];
            indices_[heap_[i]] = i;
            i = p;
        }
        heap_[i] = k;
        indices_[k] = i;
    }

    void percolate_down(size_t i)
    {
        int k = heap_[i];
        const size_t n = heap_.size();
        for (;;) {
            size_t c = 2 * i + 1;
            if (c >= n) break;
            if (c + 1 < n && lt_(heap_[c + 1], heap_[c])) ++c;
            if (!lt_(heap_[c], k)) break;
            heap_[i] = heap_[c];
            indices_[heap_[i]] = i;
            i = c;
        }
        heap_[i] = k;
        indices_[k] = i;
    }

    // Keeps the keys for which keep(k) holds, in array order, and restores
    // the heap order by moving every inner position down, the last first.
    template <class F>
    void filter(F keep)
    {
        size_t j = 0;
        for (size_t i = 0; i < heap_.size(); ++i) {
            int k = heap_[i];
            if (keep(k)) {
                heap_[j] = k;
                indices_[k] = j++;
            } else {
                indices_[k] = NO_IDX;
            }
        }
        heap_.resize(j);
        for (size_t i = heap_.size() / 2; i-- > 0;) percolate_down(i);
    }

    void clear()
    {
        for (int k : heap_) indices_[k] = NO_IDX;
        heap_.clear();
    }

private:
    Comp lt_;
    std::vector<int> heap_;
    std::vector<size_t> indices_;
};

} // namespace trux
