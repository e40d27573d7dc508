// Delta-rational numbers r + k*delta of the arithmetic solvers, where delta
// is a symbolic positive infinitesimal: strict bounds become non-strict ones
// over these numbers, and a concrete delta is chosen only for models.
//
// A DNumber is one machine word. Bit 0 set marks one of the two static
// infinities; otherwise the word is the address of a shared, reference-
// counted record {value, delta, refcount} taken from a process-wide pool.
// The static zero record and the two infinity records are never counted,
// changed or freed, so copying 0 or an infinity costs a word copy only.
// Not thread-safe: the pool and the counts are shared by the whole process.
#pragma once

#include "smt/utils/objectpool.h"
#include "smt/utils/qnumber.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace trux {
namespace la {

class DNumber {
public:
    struct num_repr {
        QNumber value;
        QNumber delta;
        int32_t refcount = 1;
        // A fresh pooled record holding (r, k) with count c.
        static num_repr *alloc(const QNumber &r, const QNumber &k, int32_t c);
    };

    // The records of every counted value: chunks of 16384 records; a record
    // handed out holds 0, 0 with count 1.
    static ObjectPool<num_repr> pool;

    static const DNumber zero;
    static const DNumber plus_inf;
    static const DNumber minus_inf;

    DNumber() : repr_(zero_word()) {}
    DNumber(int r, int k);
    DNumber(const QNumber &r, int k);
    DNumber(const QNumber &r, const QNumber &k);
    DNumber(const DNumber &o) : repr_(o.repr_) { retain(); }
    DNumber(DNumber &&o) noexcept : repr_(o.repr_) { o.repr_ = zero_word(); }
    DNumber &operator=(const DNumber &o)
    {
        if (repr_ != o.repr_) {
            o.retain();
            release();
            repr_ = o.repr_;
        }
        return *this;
    }
    DNumber &operator=(DNumber &&o) noexcept
    {
        if (this != &o) {
            release();
            repr_ = o.repr_;
            o.repr_ = zero_word();
        }
        return *this;
    }
    ~DNumber() { release(); }

    const QNumber &value_part() const { return rec()->value; }
    const QNumber &delta_part() const { return rec()->delta; }
    bool is_infinite() const { return repr_ & 1u; }
    // Plus infinity (only meaningful for an infinite value).
    bool is_plus_inf() const { return is_infinite() && !rec()->value.is_zero(); }
    bool is_zero() const { return repr_ == zero_word() || (!is_infinite() && value_part().is_zero() && delta_part().is_zero()); }

    DNumber operator+(const DNumber &o) const;
    DNumber operator-(const DNumber &o) const;
    DNumber operator-() const;
    DNumber operator*(const QNumber &q) const;
    DNumber &operator+=(const DNumber &o);

    // Largest integer not above r + k*delta for an infinitesimal delta.
    QNumber floor() const;

    std::string to_str() const;

    // The record of this value (for infinities, the static record).
    const num_repr *rec() const { return reinterpret_cast<const num_repr *>(repr_ & ~uintptr_t(1)); }
    uintptr_t word() const { return repr_; }

private:
    struct StaticTag {};
    DNumber(StaticTag, num_repr *r, bool inf) : repr_(reinterpret_cast<uintptr_t>(r) | (inf ? 1u : 0u)) {}
    static uintptr_t zero_word();
    bool counted() const { return !(repr_ & 1u) && repr_ != zero_word(); }
    num_repr *mrec() const { return reinterpret_cast<num_repr *>(repr_ & ~uintptr_t(1)); }
    void retain() const
    {
        if (counted()) ++mrec()->refcount;
    }
    void release()
    {
        if (counted() && --mrec()->refcount == 0) free_record(mrec());
    }
    static void free_record(num_repr *r);
    static DNumber fresh(const QNumber &r, const QNumber &k);

    uintptr_t repr_;
};

// Comparison of finite values: -1, 0 or 1 (the flag is not looked at).
int cmp(const DNumber &a, const DNumber &b);
// Comparison that also orders the infinities below and above every finite
// value (the flag is always passed true by the solvers).
int cmp(const DNumber &a, const DNumber &b, bool infinities);

inline bool operator==(const DNumber &a, const DNumber &b) { return cmp(a, b, true) == 0; }
inline bool operator!=(const DNumber &a, const DNumber &b) { return cmp(a, b, true) != 0; }
inline bool operator<(const DNumber &a, const DNumber &b) { return cmp(a, b, true) < 0; }
inline bool operator<=(const DNumber &a, const DNumber &b) { return cmp(a, b, true) <= 0; }
inline bool operator>(const DNumber &a, const DNumber &b) { return cmp(a, b, true) > 0; }
inline bool operator>=(const DNumber &a, const DNumber &b) { return cmp(a, b, true) >= 0; }

std::ostream &operator<<(std::ostream &out, const DNumber &d);

} // namespace la
} // namespace trux
