// The abstract domain of the interval floating-point engine: bounds on FP
// terms in the packed order of IEEE values (NaN first, then -infinity ...
// -0, +0 ... +infinity), constraints (an assigned FP literal, or a learnt
// disjunction of bounds), the per-term interval stacks that the search
// undoes by popping, and the domain object that owns the bound elements
// and answers entailment between them.
#pragma once

#include "smt/numbers/ieeefloat.h"
#include "smt/terms/term.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace trux {

class TermManager;

// Strict packed order and identity of patterns.
inline bool packed_lt(const IEEEFloat &a, const IEEEFloat &b) { return IEEEFloat::Packed(a) < IEEEFloat::Packed(b); }
inline bool packed_eq(const IEEEFloat &a, const IEEEFloat &b) { return IEEEFloat::Packed(a) == IEEEFloat::Packed(b); }
inline bool packed_le(const IEEEFloat &a, const IEEEFloat &b) { return !packed_lt(b, a); }

namespace fp {

class FpIntervalProofManager;

// One bound: term >= value (lower) or term <= value (upper). The term word
// keeps the kind in bit 0 (set: lower bound); a word below 2 has no term.
class FpBoundElement {
public:
    FpBoundElement() : word_(0) {}
    FpBoundElement(const Term_ *t, bool lower, const IEEEFloat &v)
        : word_(reinterpret_cast<uintptr_t>(t) | (lower ? 1u : 0u)), value(v)
    {
    }
    const Term_ *term() const { return reinterpret_cast<const Term_ *>(word_ & ~uintptr_t(1)); }
    bool is_lower() const { return word_ & 1u; }
    bool has_term() const { return word_ >= 2; }
    void print(std::ostream &out) const;
    std::string to_str() const;

    uintptr_t word_;
    IEEEFloat value;
};

class FpConstraint {
public:
    virtual ~FpConstraint() {}
    virtual void print(std::ostream &out) const = 0;
    std::string to_str() const;
};

// An FP literal assigned by the SAT search.
class FpTLitConstraint : public FpConstraint {
public:
    explicit FpTLitConstraint(TheoryLit l) : lit(l) {}
    void print(std::ostream &out) const override;
    TheoryLit lit;
};

// A disjunction of bounds (every learnt constraint).
class FpBoundsConstraint : public FpConstraint, public std::vector<FpBoundElement> {
public:
    void print(std::ostream &out) const override;
};

// The current interval of one term as three stacks; the last entries of
// lower and upper are the current bounds, info says which stack each
// change pushed. Empty info: uninitialised.
class FpValueInterval {
public:
    static constexpr bool INFO_LOWER = true;
    static constexpr bool INFO_UPPER = false;

    void init(TermManager *mgr, const Term_ *t);
    bool initialized() const { return !info.empty(); }
    bool singleton() const;
    // true: only NaN; false: no NaN (or empty); undefined: NaN possible.
    lbool get_nan() const;
    bool empty() const { return packed_lt(upper.back(), lower.back()); }
    const IEEEFloat &lo() const { return lower.back(); }
    const IEEEFloat &hi() const { return upper.back(); }
    // Whether v lies within the current bounds.
    bool contains(const IEEEFloat &v) const { return packed_le(lower.back(), v) && packed_le(v, upper.back()); }
    // "[lo:hi]" followed by the number of changes, or "[EMPTY]".
    std::string to_str() const;

    std::vector<IEEEFloat> lower;
    std::vector<IEEEFloat> upper;
    std::vector<bool> info;
};

// The intervals of the terms a search or a propagation has touched.
struct FpValueElement : public hsh::HashMap<const Term_ *, FpValueInterval> {
    using hsh::HashMap<const Term_ *, FpValueInterval>::HashMap;
    // One line per term: its shallow text, its id and its interval.
    std::string to_str() const;
};

std::ostream &operator<<(std::ostream &out, const FpValueInterval &i);
std::ostream &operator<<(std::ostream &out, const FpValueElement &e);

// The format of an FP-sorted term ((0, 0) for any other sort).
IEEEFloat::format term_format(TermManager *mgr, const Term_ *t);

class FpIntervalDomain {
public:
    explicit FpIntervalDomain(TermManager *m);
    ~FpIntervalDomain();
    FpIntervalDomain(const FpIntervalDomain &) = delete;
    FpIntervalDomain &operator=(const FpIntervalDomain &) = delete;

    const FpBoundElement *top() const { return &top_; }
    const FpBoundElement *bottom() const { return &bottom_; }
    const FpBoundElement *new_element(const Term_ *t, bool lower, const IEEEFloat &v);
    void release_element(const FpBoundElement *e);
    // a entails b.
    bool leq(const FpBoundElement *const &a, const FpBoundElement *const &b) const;
    FpBoundsConstraint *get_constraint(const std::vector<const FpBoundElement *> &elems) const;
    // Keeps, for each term, only the weakest lower and upper bound of the
    // disjunction (every copy of it), in input order.
    void remove_redundant(std::vector<const FpBoundElement *> &elems, FpIntervalProofManager *pm) const;

    TermManager *mgr;

private:
    FpBoundElement top_;
    FpBoundElement bottom_;
    static const size_t kChunk = 1024;
    std::vector<FpBoundElement *> chunks_;
    std::vector<FpBoundElement *> free_;
};

// The element trail of a search and the intervals it defines.
class FpBoundsTrail {
public:
    explicit FpBoundsTrail(FpIntervalDomain &d) : domain(&d), mgr(d.mgr) {}
    FpValueInterval &get_interval(const Term_ *t);
    // Writes the current intervals (of the leaves only, when asked),
    // sorted by term id, to standard output.
    void debug_dump(bool leaves_only) const;

    FpIntervalDomain *domain;
    TermManager *mgr;
    // The current interval of every term the search touched.
    FpValueElement intervals;
    // Per trail entry: the length of changed before the entry was applied.
    std::vector<uint64_t> marks;
    // The terms whose interval received a push, one per push.
    std::vector<const Term_ *> changed;
    // The last term whose interval became empty, or null.
    const Term_ *conflict_term = nullptr;
    // The bound elements in the order applied (owned by the domain's pool).
    std::vector<const FpBoundElement *> elements;
};

} // namespace fp
} // namespace trux
