// Word constants: fixed-width bit vectors such as 0ud8_255 or 0sh16_FF.
// A WordNumber is a width (1 .. 2^31 - 1 bits) and a value 0 <= v < 2^width
// held as a BigNumber; a signed reading is the two's complement of that
// pattern. Word numbers are interned by their WordNumberMgr (one object per
// width and value), so they compare by pointer and live until the manager
// is destroyed. Signedness is not part of a word number: the expression
// node that holds it carries it.
//
// WordNumberValue is the same pair, not interned: the evaluation functions
// below compute on such pairs and return new ones that the caller owns.
#pragma once

#include <cstdint>
#include <cstdio>

struct QNumber;
typedef QNumber BigNumber;

typedef struct WordNumber_TAG* WordNumber_ptr;

struct WordNumberValue_TAG {
  uint32_t width;
  BigNumber* value;  // owned
};
typedef struct WordNumberValue_TAG* WordNumberValue_ptr;

#define WORD_NUMBER(x) ((WordNumber_ptr)(x))

// The largest width of a word constant: 2147483647.
int WordNumber_max_width(void);

/* ------------------------------------------------------------- queries */

int WordNumber_get_width(const WordNumber_ptr self);
// The value as an unsigned 64-bit integer, saturated at 2^64 - 1.
uint64_t WordNumber_get_unsigned_value(const WordNumber_ptr self);
// The two's complement reading (widths 1 to 64 only).
int64_t WordNumber_get_signed_value(const WordNumber_ptr self);
// Bit n, bit 0 being the least significant.
bool WordNumber_get_bit(const WordNumber_ptr self, int n);
bool WordNumber_get_sign(const WordNumber_ptr self);
bool WordNumber_is_zero(const WordNumber_ptr self);
// The accessors of the pair, for code that works on values.
const BigNumber* WordNumber_get_value(const WordNumber_ptr self);
const WordNumberValue_TAG* WordNumber_get_value_pair(const WordNumber_ptr self);

// Value comparisons; widths are not compared.
bool WordNumber_equal(const WordNumber_ptr a, const WordNumber_ptr b);
bool WordNumber_not_equal(const WordNumber_ptr a, const WordNumber_ptr b);
bool WordNumber_unsigned_less(const WordNumber_ptr a, const WordNumber_ptr b);
bool WordNumber_unsigned_less_or_equal(const WordNumber_ptr a, const WordNumber_ptr b);
bool WordNumber_unsigned_greater(const WordNumber_ptr a, const WordNumber_ptr b);
bool WordNumber_unsigned_greater_or_equal(const WordNumber_ptr a, const WordNumber_ptr b);
// Two's complement comparisons: with different sign bits (each read at its
// own width) the negative one is less, otherwise as unsigned.
bool WordNumber_signed_less(const WordNumber_ptr a, const WordNumber_ptr b);
bool WordNumber_signed_less_or_equal(const WordNumber_ptr a, const WordNumber_ptr b);
bool WordNumber_signed_greater(const WordNumber_ptr a, const WordNumber_ptr b);
bool WordNumber_signed_greater_or_equal(const WordNumber_ptr a, const WordNumber_ptr b);
// max: b when a < b, else a. min: a when a < b, else b.
WordNumber_ptr WordNumber_max(const WordNumber_ptr a, const WordNumber_ptr b, bool is_signed);
WordNumber_ptr WordNumber_min(const WordNumber_ptr a, const WordNumber_ptr b, bool is_signed);

// Word numbers keep no source text: always NULL.
const char* WordNumber_get_parsed_string(const WordNumber_ptr self);

/* ---------------------------------------------------------------- text */

// The text of a word number in base 2, 8, 10 or 16, e.g. 0uh8_FF, -0sd8_1.
// The result lives in one buffer shared by all calls, valid until the next.
const char* WordNumber_to_based_string(const WordNumber_ptr self, int base, bool is_signed);
// Writes that text to `out`; the number of characters written.
int WordNumber_based_print(FILE* out, const WordNumber_ptr self, int base, bool is_signed);
// The same for a bare (width, value) pair.
const char* WordNumber_Internal_value_to_based_string(uint32_t width, const BigNumber* value, int base,
                                                      bool is_signed);

/* ----------------------------------------------------- value pairs */

// A new pair that takes ownership of `value` (which must be below 2^width).
WordNumberValue_ptr WordNumber_create_WordNumberValue_intern(BigNumber* value, uint32_t width);
// A new pair with a copy of the value.
WordNumberValue_ptr WordNumber_copy_WordNumberValue_intern(const WordNumberValue_TAG* v);
void WNV_free_WordNumberValue_intern(WordNumberValue_ptr v);

// The word operators on pairs; w is the first operand's width, also the
// result's unless stated. Every result is a new pair.
typedef const WordNumberValue_TAG* WordNumberValue_cptr;
WordNumberValue_ptr WordNumber_evaluate_unary_minus(WordNumberValue_cptr a);
WordNumberValue_ptr WordNumber_evaluate_plus(WordNumberValue_cptr a, WordNumberValue_cptr b);
WordNumberValue_ptr WordNumber_evaluate_minus(WordNumberValue_cptr a, WordNumberValue_cptr b);
WordNumberValue_ptr WordNumber_evaluate_mul(WordNumberValue_cptr a, WordNumberValue_cptr b);
// Divisions need b != 0 (callers check).
WordNumberValue_ptr WordNumber_evaluate_udiv(WordNumberValue_cptr a, WordNumberValue_cptr b);
WordNumberValue_ptr WordNumber_evaluate_sdiv(WordNumberValue_cptr a, WordNumberValue_cptr b);
WordNumberValue_ptr WordNumber_evaluate_urem(WordNumberValue_cptr a, WordNumberValue_cptr b);
WordNumberValue_ptr WordNumber_evaluate_srem(WordNumberValue_cptr a, WordNumberValue_cptr b);
WordNumberValue_ptr WordNumber_evaluate_not(WordNumberValue_cptr a);
WordNumberValue_ptr WordNumber_evaluate_and(WordNumberValue_cptr a, WordNumberValue_cptr b);
WordNumberValue_ptr WordNumber_evaluate_or(WordNumberValue_cptr a, WordNumberValue_cptr b);
WordNumberValue_ptr WordNumber_evaluate_xor(WordNumberValue_cptr a, WordNumberValue_cptr b);
WordNumberValue_ptr WordNumber_evaluate_xnor(WordNumberValue_cptr a, WordNumberValue_cptr b);
WordNumberValue_ptr WordNumber_evaluate_implies(WordNumberValue_cptr a, WordNumberValue_cptr b);
// a high, b low; width w + v.
WordNumberValue_ptr WordNumber_evaluate_concat(WordNumberValue_cptr a, WordNumberValue_cptr b);
// Bits high down to low (low <= high < w); width high - low + 1.
WordNumberValue_ptr WordNumber_evaluate_select(WordNumberValue_cptr a, int high, int low);
// Shift amounts are at least 0; a shift by w or more gives 0 (or all
// sign bits for the arithmetic right shift).
WordNumberValue_ptr WordNumber_evaluate_left_shift(WordNumberValue_cptr a, int n);
WordNumberValue_ptr WordNumber_evaluate_uright_shift(WordNumberValue_cptr a, int n);
WordNumberValue_ptr WordNumber_evaluate_sright_shift(WordNumberValue_cptr a, int n);
// Rotation by n mod w (remainder with the sign of n); a count that reduces
// to zero or below leaves the operand unchanged.
WordNumberValue_ptr WordNumber_evaluate_left_rotate(WordNumberValue_cptr a, int n);
WordNumberValue_ptr WordNumber_evaluate_right_rotate(WordNumberValue_cptr a, int n);
// Width w + n: n copies of the sign bit, or n zeros, above the operand.
WordNumberValue_ptr WordNumber_evaluate_signed_extend(WordNumberValue_cptr a, int n);
WordNumberValue_ptr WordNumber_evaluate_unsigned_extend(WordNumberValue_cptr a, int n);
