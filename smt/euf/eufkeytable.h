// A map from 64-bit keys to non-null pointers, for the congruence-closure
// tables (signatures, hash-consing, the atoms of asserted edges): open
// addressing with linear probing over a power-of-two slot array, keys and
// values side by side, and backward-shift deletion (no tombstones), so that
// a lookup touches one or two cache lines and never divides. The signature
// table sees an erase and an insertion for every use of a merged class on
// every merge and again on its undo, which is where a chained table's
// scattered cells and modulo cost most. The map is never iterated, so the
// slot order is free.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

namespace trux {
namespace euf {

template <class T>
class KeyTable {
public:
    KeyTable() = default;
    ~KeyTable() { std::free(slots_); }
    KeyTable(const KeyTable &) = delete;
    KeyTable &operator=(const KeyTable &) = delete;

    uint64_t size() const { return count_; }

    // The pointer stored under k, or null.
    T *find(uint64_t k) const
    {
        if (!slots_)
            return nullptr;
        for (uint64_t i = home(k);; i = (i + 1) & mask_) {
            const Slot &s = slots_[i];
            if (s.key == k)
                return s.value;
            if (s.key == empty_key)
                return nullptr;
        }
    }

    // Starts loading the home slot of k, so that several lookups about to
    // be made can miss the cache together.
    void prefetch(uint64_t k) const
    {
        if (slots_)
            __builtin_prefetch(&slots_[home(k)]);
    }

    // The value slot of k, made (holding null) when k is absent; it stays
    // valid until the next insertion.
    T **slot(uint64_t k) { return slot_for(k); }

    // With a filter set, growing first drops the entries it rejects, and
    // keeps the capacity when that leaves the table at most a quarter full:
    // a table whose stale entries are only found out on lookup stays small.
    void set_filter(bool (*keep)(uint64_t key, const T *value)) { keep_ = keep; }

    // Stores n (not null) under k, replacing what was there.
    void set(uint64_t k, T *n) { *slot_for(k) = n; }

    // The pointer under k when there is one; otherwise stores n (not null)
    // under k and returns null.
    T *find_or_insert(uint64_t k, T *n)
    {
        T **s = slot_for(k);
        if (*s)
            return *s;
        *s = n;
        return nullptr;
    }

    void erase(uint64_t k)
    {
        if (!slots_)
            return;
        uint64_t i = home(k);
        for (;; i = (i + 1) & mask_) {
            if (slots_[i].key == k)
                break;
            if (slots_[i].key == empty_key)
                return;
        }
        // Moves back every later entry of the run that may sit at i, so
        // that no probe sequence crosses an empty slot before its key.
        uint64_t j = i;
        for (;;) {
            j = (j + 1) & mask_;
            if (slots_[j].key == empty_key)
                break;
            uint64_t h = home(slots_[j].key);
            // The entry at j may move to i when its home is not in (i, j].
            bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (stays)
                continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i].key = empty_key;
        slots_[i].value = nullptr;
        --count_;
    }

private:
    struct Slot {
        uint64_t key;
        T *value;
    };
    // Keys pack two ids, the first below 2^31 or smaller than the second,
    // so they never have all bits set.
    static constexpr uint64_t empty_key = ~uint64_t(0);

    uint64_t home(uint64_t k) const { return (k * 0x9E3779B97F4A7C15ull) >> shift_; }

    // The value slot of k, made (holding null) when k is absent.
    T **slot_for(uint64_t k)
    {
        if (2 * (count_ + 1) > capacity_)
            grow();
        for (uint64_t i = home(k);; i = (i + 1) & mask_) {
            Slot &s = slots_[i];
            if (s.key == k)
                return &s.value;
            if (s.key == empty_key) {
                s.key = k;
                s.value = nullptr;
                ++count_;
                return &s.value;
            }
        }
    }

    void grow()
    {
        uint64_t old_cap = capacity_;
        Slot *old = slots_;
        uint64_t live = count_;
        if (keep_ && old_cap) {
            live = 0;
            for (uint64_t i = 0; i < old_cap; ++i) {
                if (old[i].key == empty_key)
                    continue;
                if (keep_(old[i].key, old[i].value))
                    ++live;
                else
                    old[i].key = empty_key;
            }
        }
        count_ = live;
        capacity_ = !old_cap ? 64 : 4 * (live + 1) <= old_cap ? old_cap : 2 * old_cap;
        mask_ = capacity_ - 1;
        shift_ = 64;
        for (uint64_t c = capacity_; c > 1; c >>= 1)
            --shift_;
        slots_ = static_cast<Slot *>(std::malloc(capacity_ * sizeof(Slot)));
        if (!slots_)
            throw std::bad_alloc();
        for (uint64_t i = 0; i < capacity_; ++i) {
            slots_[i].key = empty_key;
            slots_[i].value = nullptr;
        }
        for (uint64_t i = 0; i < old_cap; ++i) {
            if (old[i].key == empty_key)
                continue;
            uint64_t j = home(old[i].key);
            while (slots_[j].key != empty_key)
                j = (j + 1) & mask_;
            slots_[j] = old[i];
        }
        std::free(old);
    }

    Slot *slots_ = nullptr;
    uint64_t capacity_ = 0;
    uint64_t mask_ = 0;
    unsigned shift_ = 64;
    uint64_t count_ = 0;
    bool (*keep_)(uint64_t, const T *) = nullptr;
};

} // namespace euf
} // namespace trux
