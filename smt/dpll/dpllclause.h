// Literals, truth values and clause blocks of the CDCL engine.
// A literal is 2 * var + sign in one int; a clause is one malloc'ed block of
// 32-bit words: header (size in bits 0-23, LBD in bits 24-31), the literals,
// the number/extended word, the reference count with learnt and
// theory-lemma flags, the activity or abstraction word and, for clauses of
// a solver with a SAT-level preprocessor, two preprocessor words.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>
#include "smt/utils/reallocvector.h"

namespace trux {

// One byte: 0 true, 1 false, anything with bit 1 set undefined.
class lbool {
public:
    constexpr lbool() : v_(2) {}
    explicit constexpr lbool(uint8_t v) : v_(v) {}
    explicit constexpr lbool(bool b) : v_(b ? 0 : 1) {}
    constexpr bool operator==(lbool o) const { return ((o.v_ & 2) & (v_ & 2)) || (!(o.v_ & 2) && o.v_ == v_); }
    constexpr bool operator!=(lbool o) const { return !(*this == o); }
    constexpr lbool operator^(bool b) const { return lbool(static_cast<uint8_t>(v_ ^ static_cast<uint8_t>(b))); }
    constexpr uint8_t value() const { return v_; }

private:
    uint8_t v_;
};

inline constexpr lbool l_True{static_cast<uint8_t>(0)};
inline constexpr lbool l_False{static_cast<uint8_t>(1)};
inline constexpr lbool l_Undef{static_cast<uint8_t>(2)};

std::ostream &operator<<(std::ostream &out, lbool b);

namespace dpll {

using Lit = int32_t;
inline constexpr Lit lit_Undef = -2;
inline constexpr Lit lit_Error = -1;

inline int var(Lit l) { return l >> 1; }
inline int sign(Lit l) { return l & 1; }
inline Lit neg(Lit l) { return l ^ 1; }
inline Lit mk_lit(int v, bool negated = false) { return 2 * v + (negated ? 1 : 0); }

// Text form of a literal: "~" and the variable for a negated literal, the
// variable else. Lit is a plain int32_t, so `out << lit` is ambiguous with
// the stream's own int output: call it as operator<<(out, lit). For the
// same reason code in this namespace writes other ints through num_text.
std::ostream &operator<<(std::ostream &out, Lit l);
// The same text where a literal passes through an int-typed channel (the
// solver's logger forwards its arguments as they are and knows no literal).
struct LitText {
    Lit lit;
};
std::ostream &operator<<(std::ostream &out, LitText l);
// An int written in decimal, for streams in this namespace.
inline long num_text(int v) { return v; }
// A list of literals with single blanks between them.
struct LitsText {
    const Lit *lits;
    size_t n;
};
std::ostream &operator<<(std::ostream &out, LitsText l);
inline LitsText lits_text(const std::vector<Lit> &v) { return LitsText{v.data(), v.size()}; }
inline LitsText lits_text(const ReallocVector<Lit> &v) { return LitsText{v.data(), v.size()}; }

constexpr uint32_t MAX_CLAUSE_SIZE = 16777215;

class Clause {
public:
    uint32_t size() const { return w()[0] & 0xFFFFFFu; }
    unsigned lbd() const { return w()[0] >> 24; }
    void set_lbd(unsigned l) { w()[0] = (w()[0] & 0xFFFFFFu) | ((l > 255 ? 255u : l) << 24); }

    Lit &operator[](size_t i) { return reinterpret_cast<Lit *>(w() + 1)[i]; }
    Lit operator[](size_t i) const { return reinterpret_cast<const Lit *>(w() + 1)[i]; }
    Lit *begin() { return reinterpret_cast<Lit *>(w() + 1); }
    Lit *end() { return begin() + size(); }
    const Lit *begin() const { return reinterpret_cast<const Lit *>(w() + 1); }
    const Lit *end() const { return begin() + size(); }

    bool extended() const { return w()[size() + 1] & 1u; }
    int id() const { return static_cast<int32_t>(w()[size() + 1]) >> 1; }

    bool learnt() const { return (w()[size() + 2] >> 30) & 1u; }
    bool tlemma() const { return w()[size() + 2] >> 31; }
    void set_tlemma(bool b) { w()[size() + 2] = (w()[size() + 2] & 0x7FFFFFFFu) | (b ? 0x80000000u : 0u); }
    uint32_t refcount() const { return w()[size() + 2] & 0x3FFFFFFFu; }
    void retain() { ++w()[size() + 2]; }
    // Drops one reference; frees the block at zero.
    void destroy();

    float activity() const
    {
        float f;
        std::memcpy(&f, &w()[size() + 3], sizeof f);
        return f;
    }
    void set_activity(float f) { std::memcpy(&w()[size() + 3], &f, sizeof f); }
    uint32_t abstraction() const { return w()[size() + 3]; }
    void calc_abstraction();

    // Preprocessor words (extended clauses only).
    uint32_t pp_state() const { return w()[size() + 4] & 0x3FFFFFFFu; }
    void set_pp_state(uint32_t s) { w()[size() + 4] = (w()[size() + 4] & 0xC0000000u) | (s & 0x3FFFFFFFu); }
    uint32_t pp_word() const { return w()[size() + 4]; }
    void set_pp_word(uint32_t v) { w()[size() + 4] = v; }
    int scope_var() const { return extended() ? static_cast<int32_t>(w()[size() + 5]) : -1; }
    void set_scope_var(int v) { w()[size() + 5] = static_cast<uint32_t>(v); }
    // Bit 31 of the preprocessor word: the clause is queued for subsumption.
    bool queued() const { return (w()[size() + 4] >> 31) != 0; }
    void set_queued(bool b) { w()[size() + 4] = (w()[size() + 4] & 0x7FFFFFFFu) | (b ? 0x80000000u : 0u); }
    // Removes the literal at position i; the trailing words move with the
    // literals and the size shrinks by one (the block is not reallocated).
    void remove_literal_at(size_t i)
    {
        uint32_t n = size();
        size_t trailing = extended() ? 5 : 3;
        uint32_t *p = w() + 1;
        std::memmove(p + i, p + i + 1, (n - i - 1 + trailing) * sizeof(uint32_t));
        w()[0] = (w()[0] & 0xFF000000u) | (n - 1);
    }

private:
    uint32_t *w() { return &header_; }
    const uint32_t *w() const { return &header_; }
    uint32_t header_;
};

// Allocates a clause block holding one reference for the caller. Throws
// trux::Exception for clauses longer than MAX_CLAUSE_SIZE.
Clause *Clause_new(bool extended, int number, const Lit *lits, size_t n, bool learnt, bool tlemma);
inline Clause *Clause_new(bool extended, int number, const ReallocVector<Lit> &lits, bool learnt, bool tlemma)
{
    return Clause_new(extended, number, lits.data(), lits.size(), learnt, tlemma);
}
inline Clause *Clause_new(bool extended, int number, const std::vector<Lit> &lits, bool learnt, bool tlemma)
{
    return Clause_new(extended, number, lits.data(), lits.size(), learnt, tlemma);
}

std::ostream &operator<<(std::ostream &out, const Clause &c);

} // namespace dpll
} // namespace trux
