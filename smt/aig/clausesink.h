// Bit literals and the receiver of the clauses that bit-blasting produces.
// A BvLit names one bit: 0 no literal, 1 the constant true, -1 the constant
// false, v + 2 the positive literal of variable v of the sink's solver and
// -(v + 2) its negation. Negation is arithmetic minus. A bit vector holds
// bit i at index i (index 0 least significant).
#pragma once

#include <cstdint>
#include <vector>

namespace trux {

class Logger;
class TerminationTest;
struct Term_;

namespace bv {

class BvLit {
public:
    constexpr BvLit() : v_(0) {}
    constexpr explicit BvLit(int32_t v) : v_(v) {}
    constexpr int32_t value() const { return v_; }
    constexpr BvLit operator-() const { return BvLit(-v_); }
    constexpr bool operator==(BvLit o) const { return v_ == o.v_; }
    constexpr bool operator!=(BvLit o) const { return v_ != o.v_; }
    constexpr bool operator<(BvLit o) const { return v_ < o.v_; }
    // A solver literal (neither a constant nor undefined).
    constexpr bool is_var() const { return v_ > 1 || v_ < -1; }
    constexpr bool negative() const { return v_ < 0; }
    // Variable index of a solver literal; -1 for the constants.
    constexpr int var() const { return (v_ < 0 ? -v_ : v_) - 2; }
    // Literal code of the CDCL engine: 2 * var + sign.
    constexpr int32_t dpll_lit() const { return 2 * var() + (v_ < 0 ? 1 : 0); }
    static constexpr BvLit of_var(int v, bool neg = false) { return BvLit(neg ? -(v + 2) : v + 2); }
    static constexpr BvLit of_dpll_lit(int32_t l) { return BvLit((l & 1) ? -((l >> 1) + 2) : (l >> 1) + 2); }

private:
    int32_t v_;
};

inline constexpr BvLit l_undef{0};
inline constexpr BvLit l_true{1};
inline constexpr BvLit l_false{-1};

using BvLitList = std::vector<BvLit>;

// Log forms: "?", "T", "F", the variable, or "~" and the variable; a
// vector prints from its highest bit down as "[ b_n-1, ..., b_0 ]".
Logger &operator<<(Logger &log, BvLit l);
Logger &operator<<(Logger &log, const BvLitList &bits);

// The receiver of clauses and fresh variables. Producers fill lits and call
// add_clause, which empties it; a constant true literal drops the clause,
// constant false literals are left out, repeated and complementary
// literals pass unchanged, and an all-false clause arrives empty.
class ClauseSink {
public:
    virtual ~ClauseSink() {}
    virtual void set_logger(Logger *) {}
    virtual void set_termination_test(const TerminationTest *) {}
    virtual BvLit new_atom() = 0;
    // The solver's own literal of a Boolean term, when it offers one.
    virtual bool get_proxy(const Term_ *atom, BvLit *out) = 0;
    virtual void add_clause() = 0;

    void clause(BvLit a, BvLit b)
    {
        lits.clear();
        lits.push_back(a);
        lits.push_back(b);
        add_clause();
    }
    void clause(BvLit a, BvLit b, BvLit c)
    {
        lits.clear();
        lits.push_back(a);
        lits.push_back(b);
        lits.push_back(c);
        add_clause();
    }
    void clause(BvLit a, BvLit b, BvLit c, BvLit d)
    {
        lits.clear();
        lits.push_back(a);
        lits.push_back(b);
        lits.push_back(c);
        lits.push_back(d);
        add_clause();
    }

    BvLitList lits;
};

} // namespace bv
} // namespace trux
