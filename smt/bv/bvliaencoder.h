// Encoding of bit-vector formulas as linear-integer formulas of a second term
// manager, and back. A term of width w becomes an integer standing for its
// unsigned value (0 <= v < 2^w); side conditions (ranges of fresh
// variables, wrap-around counts, bit-field decompositions) are collected as
// separate constraints. The encoding keeps only part of the meaning of some
// operators (a left shift by a numeral has no wrap-around, and the results
// of non-linear operations are free unless the auxiliary constraints that
// define them bit by bit are used), so anything derived through it has to
// be checked on the bit-vector side. In unbounded mode bit-vector values
// are read as unbounded integers: no ranges, no wrap-around, and the
// bit-level operators are leaves.
#pragma once

#include "smt/utils/hashtable.h"
#include "smt/utils/qnumber.h"

#include <utility>
#include <vector>

namespace trux {

class TermManager;
struct Term_;

namespace bv {
namespace lazy {

class BvLiaEncoder {
public:
    struct BvChunk {
        uint64_t start;
        uint64_t length;
        bool value;
    };

    // Outside unbounded mode the results of products, quotients,
    // remainders, bitwise operations and shifts whose arguments are not
    // numerals get a bit-level definition, collected apart as auxiliary
    // constraints; in unbounded mode they are free variables.
    BvLiaEncoder(TermManager *src, TermManager *dst, bool unbounded = false);

    // (encoding conjoined with the side constraints made for it,
    // conjunction of the auxiliary constraints; true in unbounded mode).
    // Subterms met in an earlier call keep their encodings and their
    // constraints are not produced again.
    std::pair<const Term_ *, const Term_ *> operator()(const Term_ *formula);
    // Callback of the term visitor over the source formula: true before a
    // term's arguments, false after them.
    int visit(const Term_ *t, bool preorder);
    const Term_ *get(const Term_ *t) const;
    unsigned long get_width(const Term_ *t) const;
    // Forgets the encodings of everything but constants and numerals.
    void clear_nonconst_cache();
    // The source term of an integer term; null when some part has no
    // translation (an unknown constant, an unsupported operator).
    const Term_ *make_bv(const Term_ *e, bool unsigned_mode);

    const hsh::HashMap<const Term_ *, const Term_ *> &cache() const { return cache_; }
    void set_back(const Term_ *name, const Term_ *src) { back_[name] = src; }

private:
    friend const Term_ *get_lia_encoding(TermManager *mgr, const Term_ *formula,
                                         hsh::HashMap<const Term_ *, const Term_ *> &values,
                                         std::vector<const Term_ *> &constraints);
    // Encodes every subterm of the formula not yet in the cache.
    void walk(const Term_ *formula);
    void encode(const Term_ *t);
    const Term_ *encode_constant(const Term_ *t);
    const Term_ *encode_equal(const Term_ *t);
    const Term_ *lia_variable(const Term_ *x, unsigned long hi, unsigned long lo);
    const Term_ *get_fresh_var(bool sigma);
    const Term_ *get_fresh_bool_var();
    // A fresh counting variable constrained to 0 .. n (two constraints).
    const Term_ *get_fresh_range_var(const QNumber &n);
    void push_constr(const Term_ *c) { current_->push_back(c); }
    // Makes v equivalent to (if c then a else b), all Boolean.
    void add_ite_constr(const Term_ *v, const Term_ *c, const Term_ *a, const Term_ *b);
    // Ties the value of t to its one-bit fields, once per term.
    void bitblast(const Term_ *t);
    // The atom that holds when bit i of t is set.
    const Term_ *get_bit(const Term_ *t, unsigned long i);
    // The product x * y, without wrap-around, of two values of 0 .. 2^w-1,
    // through the bits of x.
    const Term_ *do_encode_bv_times(const Term_ *x, const Term_ *y, unsigned long w);
    // The unsigned quotient and remainder of x by y.
    std::pair<const Term_ *, const Term_ *> do_encode_bv_udiv_rem(const Term_ *x, const Term_ *y, unsigned long w);
    // The bit-level definitions of exact mode, one per operator kind.
    void exact_times(const Term_ *t, const Term_ *c);
    void exact_bitwise(const Term_ *t, const Term_ *c, int op);
    void exact_shift(const Term_ *t, const Term_ *c);
    void exact_divrem(const Term_ *t, const Term_ *c);
    void push_sigma_constr(const Term_ *s, const QNumber &n);
    const Term_ *num(const QNumber &q);
    const Term_ *get_sign_bit(const Term_ *x);
    const Term_ *do_get_bv_neg(const Term_ *e, unsigned long w);
    bool get_bv_number_chunks(const Term_ *t, std::vector<BvChunk> &out) const;
    const Term_ *encode_bv_leq(const Term_ *t, bool strict, bool is_unsigned);
    const Term_ *encode_bv_plus(const Term_ *t);
    const Term_ *encode_bv_number(const Term_ *t);
    const Term_ *encode_bv_concat(const Term_ *t);
    const Term_ *encode_bv_not(const Term_ *t);
    const Term_ *encode_bv_zext(const Term_ *t);
    const Term_ *encode_bv_sext(const Term_ *t);
    const Term_ *encode_bv_and(const Term_ *t);
    const Term_ *encode_bv_or(const Term_ *t);
    const Term_ *encode_bv_xor(const Term_ *t);
    const Term_ *encode_bv_div(const Term_ *t);
    const Term_ *encode_bv_rem(const Term_ *t);
    // t brought to width n: zero- or sign-extended in the source manager.
    const Term_ *extend(const Term_ *t, unsigned long n, bool zero);
    const Term_ *encode_bv_times(const Term_ *t);
    const Term_ *encode_bitwise(const Term_ *t, int op);
    const Term_ *encode_bv_extract(const Term_ *t);
    const Term_ *encode_bv_shift(const Term_ *t);
    const Term_ *encode_divrem(const Term_ *t);


    TermManager *src_;
    TermManager *dst_;
    hsh::HashMap<const Term_ *, const Term_ *> cache_;
    hsh::HashMap<const Term_ *, const Term_ *> back_;
    std::vector<const Term_ *> constraints_;
    std::vector<const Term_ *> aux_;
    // The list constraints go to: the main one, or the auxiliary one while
    // an exact definition is built.
    std::vector<const Term_ *> *current_ = &constraints_;
    hsh::HashSet<const Term_ *> bitblasted_;
    bool unbounded_;
    // Always the negation of unbounded_: the bit-level definitions are made.
    bool exact_;
};

// The integer encoding of a formula in its own manager, outside unbounded
// mode.
// Encodings of constants given in values are used as they are; values
// receives every encoding made, constraints the side constraints followed
// by the auxiliary ones.
const Term_ *get_lia_encoding(TermManager *mgr, const Term_ *formula,
                              hsh::HashMap<const Term_ *, const Term_ *> &values,
                              std::vector<const Term_ *> &constraints);

} // namespace lazy
} // namespace bv
} // namespace trux
