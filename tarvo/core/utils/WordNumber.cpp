// Word numbers: queries, text forms and the word operators on (width,
// value) pairs. Every operator computes on exact integers and reduces the
// result modulo 2^width, so a pair always satisfies 0 <= value < 2^width.

#include "tarvo/core/utils/WordNumber.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "tarvo/core/utils/BVQNumber.h"
#include "tarvo/core/utils/BigNumber.h"
#include "tarvo/core/utils/QNumber.h"
#include "tarvo/core/utils/WordNumber_private.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Represents a machine word as an exact non-negative integer plus a width, and computes on it
// without losing bits before the final reduction. The evaluate functions read their operands and
// build a new pair that the caller owns and frees with WNV_free_WordNumberValue_intern. Results
// take the first operand's width, except for concatenation, selection and extension, which compute
// their own. Signedness is not stored: signed operations read the top bit as the sign. The text
// functions share one buffer, so each call overwrites the text of the one before.
constexpr int kMaxWidth = 2147483647;

const QNumber& val(WordNumberValue_cptr a) { return *a->value; }

QNumber mask(uint32_t width) {
  // Width 4 gives 16 - 1 = 15, four one bits.
  return QNumber_operator_minus(BVQNumber_pow2(width), QNumber_from_long(1));
}

// x mod 2^width for any integer x (two's complement for negative x).
QNumber reduce(QNumber x, uint32_t width) {
  // Values already in range skip the masking. Otherwise the low bits are kept: at width 4, 21
  // becomes 5 and -3 becomes 13.
  if (QNumber_sgn(x) >= 0 && BVQNumber_fits(x, width)) return x;
  return BVQNumber_bit_and(x, mask(width));
}

// `v` must already be in range for the width, as nothing is reduced here; results that can leave
// the range go through make_reduced. The new pair owns the number.
WordNumberValue_ptr make(QNumber&& v, uint32_t width) {
  void* mem = MMalloc(sizeof(QNumber));
  BigNumber* b = new (mem) QNumber(std::move(v));
  return WordNumber_create_WordNumberValue_intern(b, width);
}

WordNumberValue_ptr make_reduced(QNumber&& v, uint32_t width) { return make(reduce(std::move(v), width), width); }

// The width must be at least 1, since width - 1 is unsigned and would wrap at 0.
bool sign_of(WordNumberValue_cptr a) { return BVQNumber_test_bit(val(a), a->width - 1); }

// (2^width - x) mod 2^width: two's complement negation at that width.
QNumber negate(const QNumber& x, uint32_t width) { return reduce(QNumber_neg(x), width); }

// |x| of the two's complement reading, with its sign.
QNumber magnitude(WordNumberValue_cptr a, bool* negative) {
  *negative = sign_of(a);
  // At width 4, 13 (1101) reads as -3 and gives 3. The lowest value, 8 (1000), gives 8, which
  // still fits because the magnitude is unsigned.
  return *negative ? negate(val(a), a->width) : QNumber(val(a));
}

uint32_t checked_width(uint64_t w) {
  // The sum arrives in 64 bits, so adding two 32-bit widths cannot wrap before this test. The
  // upper limit keeps each width representable as an int.
  if (w < 1 || w > (uint64_t)kMaxWidth) UTILS_UNREACHABLE();
  return (uint32_t)w;
}

// The text buffer shared by every printing call; grown to fit.
char* text_buffer = nullptr;
size_t text_buffer_size = 0;

void reserve_text(size_t size) {
  if (size <= text_buffer_size) return;
  text_buffer = (char*)MMrealloc(text_buffer, size);
  text_buffer_size = size;
}

}  // namespace

int WordNumber_max_width(void) { return kMaxWidth; }

/* --------------------------------------------------------------- queries */

int WordNumber_get_width(const WordNumber_ptr self) { return (int)self->pair.width; }

uint64_t WordNumber_get_unsigned_value(const WordNumber_ptr self) {
  unsigned long long v;
  // A value above 64 bits answers UINT64_MAX, which is also the true value of a 64-bit word of all
  // ones; check the width to tell them apart.
  if (!BVQNumber_fits(*self->pair.value, 64) || !BigNumber_to_unsigned_long_long(self->pair.value, &v))
    return UINT64_MAX;
  return v;
}

int64_t WordNumber_get_signed_value(const WordNumber_ptr self) {
  uint32_t w = self->pair.width;
  if (w < 1 || w > 64) UTILS_UNREACHABLE();
  uint64_t u = WordNumber_get_unsigned_value(self);
  // At width 4, 13 has bit 3 set, so all bits from 4 up are set and the result is -3. Width 64
  // must skip this, because shifting by 64 is undefined; the cast alone gives the sign there.
  if (w < 64 && ((u >> (w - 1)) & 1) != 0) u |= ~((uint64_t(1) << w) - 1);  // sign-extend
  return (int64_t)u;
}

bool WordNumber_get_bit(const WordNumber_ptr self, int n) {
  if (n < 0) UTILS_UNREACHABLE();
  // Positions at or above the width read as 0, since the value is below 2^width.
  return BVQNumber_test_bit(*self->pair.value, (unsigned long)n);
}

bool WordNumber_get_sign(const WordNumber_ptr self) { return sign_of(&self->pair); }

bool WordNumber_is_zero(const WordNumber_ptr self) { return QNumber_sgn(*self->pair.value) == 0; }

// The number still belongs to the word and must not be freed by the caller; the same goes for the
// pair below.
const BigNumber* WordNumber_get_value(const WordNumber_ptr self) { return self->pair.value; }

const WordNumberValue_TAG* WordNumber_get_value_pair(const WordNumber_ptr self) { return &self->pair; }

bool WordNumber_equal(const WordNumber_ptr a, const WordNumber_ptr b) {
  // Only values are compared: a 4-bit 5 equals an 8-bit 5.
  return a == b || QNumber_operator_equals(*a->pair.value, *b->pair.value);
}
bool WordNumber_not_equal(const WordNumber_ptr a, const WordNumber_ptr b) { return !WordNumber_equal(a, b); }
bool WordNumber_unsigned_less(const WordNumber_ptr a, const WordNumber_ptr b) {
  // Stored values are never negative, so comparing them directly is the unsigned order.
  return QNumber_cmp(*a->pair.value, *b->pair.value) < 0;
}
bool WordNumber_unsigned_less_or_equal(const WordNumber_ptr a, const WordNumber_ptr b) {
  return QNumber_cmp(*a->pair.value, *b->pair.value) <= 0;
}
bool WordNumber_unsigned_greater(const WordNumber_ptr a, const WordNumber_ptr b) {
  return QNumber_cmp(*a->pair.value, *b->pair.value) > 0;
}
bool WordNumber_unsigned_greater_or_equal(const WordNumber_ptr a, const WordNumber_ptr b) {
  return QNumber_cmp(*a->pair.value, *b->pair.value) >= 0;
}

namespace {
int signed_cmp(const WordNumber_ptr a, const WordNumber_ptr b) {
  bool sa = WordNumber_get_sign(a), sb = WordNumber_get_sign(b);
  // A negative word is below a non-negative one. With equal signs and equal widths the raw values
  // already order correctly: at width 4, -3 is 13 and -1 is 15. Operands of different widths would
  // break this.
  if (sa != sb) return sa ? -1 : 1;
  return QNumber_cmp(*a->pair.value, *b->pair.value);
}
}  // namespace

bool WordNumber_signed_less(const WordNumber_ptr a, const WordNumber_ptr b) { return signed_cmp(a, b) < 0; }
bool WordNumber_signed_less_or_equal(const WordNumber_ptr a, const WordNumber_ptr b) { return signed_cmp(a, b) <= 0; }
bool WordNumber_signed_greater(const WordNumber_ptr a, const WordNumber_ptr b) { return signed_cmp(a, b) > 0; }
bool WordNumber_signed_greater_or_equal(const WordNumber_ptr a, const WordNumber_ptr b) {
  return signed_cmp(a, b) >= 0;
}

WordNumber_ptr WordNumber_max(const WordNumber_ptr a, const WordNumber_ptr b, bool is_signed) {
  bool less = is_signed ? WordNumber_signed_less(a, b) : WordNumber_unsigned_less(a, b);
  // Returns one of the operands itself, not a copy; on a tie this is `a`, while WordNumber_min
  // answers `b`.
  return less ? b : a;
}

WordNumber_ptr WordNumber_min(const WordNumber_ptr a, const WordNumber_ptr b, bool is_signed) {
  bool less = is_signed ? WordNumber_signed_less(a, b) : WordNumber_unsigned_less(a, b);
  return less ? a : b;
}

const char* WordNumber_get_parsed_string(const WordNumber_ptr) { return nullptr; }

/* ------------------------------------------------------------------ text */

const char* WordNumber_Internal_value_to_based_string(uint32_t width, const BigNumber* value, int base,
                                                      bool is_signed) {
  char letter;
  switch (base) {
    case 2: letter = 'b'; break;
    case 8: letter = 'o'; break;
    case 10: letter = 'd'; break;
    case 16: letter = 'h'; break;
    default: UTILS_UNREACHABLE();
  }
  const char* kind = is_signed ? "s" : "u";
  const char* minus = "";
  char* digits;
  // Only base 10 prints a minus sign; other bases show the raw bits even when signed. The width
  // test keeps width - 1 from wrapping.
  if (base == 10 && is_signed && width >= 1 && BVQNumber_test_bit(*value, width - 1)) {
    // A negative reading prints its magnitude: 2^(w-1) minus the low w-1 bits.
    minus = "-";
    // For 13 at width 4 the low three bits are 5, and 8 - 5 = 3 gives "-0sd4_3".
    QNumber low = BVQNumber_bit_and(*value, mask(width - 1));
    digits = QNumber_print_integer(QNumber_operator_minus(BVQNumber_pow2(width - 1), low), 10);
  } else {
    digits = QNumber_print_integer(*value, base);
  }
  // Room for the sign, "0", kind, letter, up to 10 width digits, "_" and NUL.
  size_t need = strlen(digits) + 20;
  reserve_text(need);
  int n = snprintf(text_buffer, text_buffer_size, "%s0%s%c%u_%s", minus, kind, letter, width, digits);
  MMfree(digits);
  if (n < 0 || (size_t)n >= text_buffer_size) {
    fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
    exit(5);
  }
  // The text lasts until the next printing call, which may overwrite or move the buffer; copy it
  // to keep it.
  return text_buffer;
}

const char* WordNumber_to_based_string(const WordNumber_ptr self, int base, bool is_signed) {
  return WordNumber_Internal_value_to_based_string(self->pair.width, self->pair.value, base, is_signed);
}

int WordNumber_based_print(FILE* out, const WordNumber_ptr self, int base, bool is_signed) {
  return fprintf(out, "%s", WordNumber_to_based_string(self, base, is_signed));
}

/* ----------------------------------------------------------- value pairs */

WordNumberValue_ptr WordNumber_create_WordNumberValue_intern(BigNumber* value, uint32_t width) {
  // Takes over `value` without copying or reducing it, so the caller must neither free it nor pass
  // one out of range.
  WordNumberValue_ptr v = (WordNumberValue_ptr)MMalloc(sizeof(WordNumberValue_TAG));
  v->width = width;
  v->value = value;
  return v;
}

WordNumberValue_ptr WordNumber_copy_WordNumberValue_intern(const WordNumberValue_TAG* v) {
  // The number is copied as well, so both pairs can be freed independently.
  return WordNumber_create_WordNumberValue_intern(BigNumber_copy(v->value), v->width);
}

void WNV_free_WordNumberValue_intern(WordNumberValue_ptr v) {
  // A null pair and a pair without a number are both accepted. The number goes first, while the
  // record still points to it.
  if (v == nullptr) return;
  if (v->value != nullptr) BigNumber_free_number(v->value);
  MMfree(v);
}

/* ------------------------------------------------------------- operators */

WordNumberValue_ptr WordNumber_evaluate_unary_minus(WordNumberValue_cptr a) {
  // Zero stays zero, and the lowest signed value maps to itself: at width 4, -8 reduces to 8.
  return make(negate(val(a), a->width), a->width);
}

WordNumberValue_ptr WordNumber_evaluate_plus(WordNumberValue_cptr a, WordNumberValue_cptr b) {
  // At width 4, 9 + 12 = 21 wraps to 5.
  return make_reduced(QNumber_operator_plus(val(a), val(b)), a->width);
}

// At width 4, 3 - 5 becomes 3 + 11 = 14, the pattern of -2.
WordNumberValue_ptr WordNumber_evaluate_minus(WordNumberValue_cptr a, WordNumberValue_cptr b) {
  // a + (2^v - b) mod 2^v, then mod 2^w: plain a - b when the widths agree.
  return make_reduced(QNumber_operator_plus(val(a), negate(val(b), b->width)), a->width);
}

WordNumberValue_ptr WordNumber_evaluate_mul(WordNumberValue_cptr a, WordNumberValue_cptr b) {
  // One routine serves signed and unsigned words, because the low bits agree: at width 4, 13 * 2 =
  // 26 and -3 * 2 = -6 both reduce to 10.
  return make_reduced(QNumber_operator_mul(val(a), val(b)), a->width);
}

WordNumberValue_ptr WordNumber_evaluate_udiv(WordNumberValue_cptr a, WordNumberValue_cptr b) {
  QNumber q, r;
  // The divisor must not be zero; callers of the four division and remainder functions have to
  // rule that out.
  QNumber_divmod(val(a), val(b), &q, &r);
  return make_reduced(std::move(q), a->width);
}

WordNumberValue_ptr WordNumber_evaluate_urem(WordNumberValue_cptr a, WordNumberValue_cptr b) {
  QNumber q, r;
  QNumber_divmod(val(a), val(b), &q, &r);
  return make_reduced(std::move(r), a->width);
}

// Signed division works on magnitudes: the quotient is negated when exactly
// one operand is negative, the remainder when the dividend is.
WordNumberValue_ptr WordNumber_evaluate_sdiv(WordNumberValue_cptr a, WordNumberValue_cptr b) {
  bool na, nb;
  QNumber ma = magnitude(a, &na), mb = magnitude(b, &nb), q, r;
  QNumber_divmod(ma, mb, &q, &r);
  // At width 4, -7 / 2 divides 7 by 2, negates 3 and stores 13, so it rounds toward zero. For -8 /
  // -1 the quotient 8 is kept, which reads as -8 again.
  return make_reduced(na != nb ? QNumber_neg(q) : std::move(q), a->width);
}

WordNumberValue_ptr WordNumber_evaluate_srem(WordNumberValue_cptr a, WordNumberValue_cptr b) {
  bool na, nb;
  QNumber ma = magnitude(a, &na), mb = magnitude(b, &nb), q, r;
  QNumber_divmod(ma, mb, &q, &r);
  // For -7 and 2 the remainder 1 is negated to -1 and stored as 15 at width 4. This matches the
  // signed quotient: -3 * 2 - 1 = -7.
  return make_reduced(na ? QNumber_neg(r) : std::move(r), a->width);
}

WordNumberValue_ptr WordNumber_evaluate_not(WordNumberValue_cptr a) {
  // Subtracting from all ones flips each bit without a borrow, so the result needs no reduction:
  // at width 4, 5 gives 10.
  return make(QNumber_operator_minus(mask(a->width), val(a)), a->width);
}

WordNumberValue_ptr WordNumber_evaluate_and(WordNumberValue_cptr a, WordNumberValue_cptr b) {
  return make_reduced(BVQNumber_bit_and(val(a), val(b)), a->width);
}

WordNumberValue_ptr WordNumber_evaluate_or(WordNumberValue_cptr a, WordNumberValue_cptr b) {
  return make_reduced(BVQNumber_bit_or(val(a), val(b)), a->width);
}

WordNumberValue_ptr WordNumber_evaluate_xor(WordNumberValue_cptr a, WordNumberValue_cptr b) {
  return make_reduced(BVQNumber_bit_xor(val(a), val(b)), a->width);
}

WordNumberValue_ptr WordNumber_evaluate_xnor(WordNumberValue_cptr a, WordNumberValue_cptr b) {
  // The complement also sets the bits above the width, and the reduction removes them: at width 4,
  // 5 and 3 differ in 0110, giving 1001 = 9.
  return make_reduced(BVQNumber_bit_complement(BVQNumber_bit_xor(val(a), val(b))), a->width);
}

WordNumberValue_ptr WordNumber_evaluate_implies(WordNumberValue_cptr a, WordNumberValue_cptr b) {
  // Works bit by bit as (not a) or b: at width 4, 5 and 3 give 1010 | 0011 = 1011.
  return make_reduced(BVQNumber_bit_or(BVQNumber_bit_complement(val(a)), val(b)), a->width);
}

WordNumberValue_ptr WordNumber_evaluate_concat(WordNumberValue_cptr a, WordNumberValue_cptr b) {
  uint32_t w = checked_width((uint64_t)a->width + b->width);
  // `a` forms the high part. The shift clears room for all of `b`, so the parts cannot overlap: 10
  // and 101 give 16 | 5 = 21 at width 5.
  return make(BVQNumber_bit_or(BVQNumber_bit_left_shift(val(a), b->width), val(b)), w);
}

WordNumberValue_ptr WordNumber_evaluate_select(WordNumberValue_cptr a, int high, int low) {
  // Both bounds are inclusive. `high` is known to be non-negative by the time it is cast.
  if (low < 0 || high < low || (uint32_t)high >= a->width) UTILS_UNREACHABLE();
  uint32_t w = (uint32_t)(high - low + 1);
  // Bits 2 to 1 of 13 (1101): 13 >> 1 = 6, and reduced to width 2 that is 2. The reduction drops
  // the bits above `high`.
  return make_reduced(BVQNumber_bit_right_shift(val(a), (unsigned long)low), w);
}

WordNumberValue_ptr WordNumber_evaluate_left_shift(WordNumberValue_cptr a, int n) {
  if (n < 0) UTILS_UNREACHABLE();
  // Every bit is shifted out, so the answer is zero; returning early also avoids building a huge
  // intermediate number.
  if ((uint32_t)n >= a->width) return make(QNumber(), a->width);
  return make_reduced(BVQNumber_bit_left_shift(val(a), (unsigned long)n), a->width);
}

WordNumberValue_ptr WordNumber_evaluate_uright_shift(WordNumberValue_cptr a, int n) {
  if (n < 0) UTILS_UNREACHABLE();
  // A right shift cannot enlarge the value, so no reduction is needed; a count of the width or
  // more gives 0.
  return make(BVQNumber_bit_right_shift(val(a), (unsigned long)n), a->width);
}

// Arithmetic shift: a set sign bit fills with ones, by shifting the
// complement logically and complementing back.
WordNumberValue_ptr WordNumber_evaluate_sright_shift(WordNumberValue_cptr a, int n) {
  if (n < 0) UTILS_UNREACHABLE();
  // A single bit is its own sign, so no shift changes it.
  if (a->width == 1) return WordNumber_copy_WordNumberValue_intern(a);
  if (!sign_of(a)) return WordNumber_evaluate_uright_shift(a, n);
  QNumber m = mask(a->width);
  QNumber inv = QNumber_operator_minus(m, val(a));
  // At width 4, 9 (1001) shifted by 2 has complement 6, which becomes 1, and 15 - 1 = 14 (1110).
  // Counts of the width or more leave 0 here and so give all ones.
  QNumber shifted = BVQNumber_bit_right_shift(inv, (unsigned long)n);
  return make(QNumber_operator_minus(m, shifted), a->width);
}

namespace {

// Rotation left by k with 0 < k < w: the k high bits re-enter at the bottom.
WordNumberValue_ptr rotate_left(WordNumberValue_cptr a, uint32_t k) {
  // At width 4, 1001 rotated by 1 gives 18 | 1 = 19, which reduces to 0011. The reduction removes
  // the high bits that have already re-entered at the bottom.
  QNumber high = BVQNumber_bit_left_shift(val(a), k);
  QNumber low = BVQNumber_bit_right_shift(val(a), a->width - k);
  return make_reduced(BVQNumber_bit_or(high, low), a->width);
}

// n mod w with the sign of n (truncating remainder).
int64_t rotation_count(WordNumberValue_cptr a, int n) { return (int64_t)n % (int64_t)a->width; }

}  // namespace

WordNumberValue_ptr WordNumber_evaluate_left_rotate(WordNumberValue_cptr a, int n) {
  int64_t k = rotation_count(a, n);
  // Whole turns and negative counts give an unchanged copy, which keeps rotate_left within its
  // range for `k`.
  if (k <= 0) return WordNumber_copy_WordNumberValue_intern(a);
  return rotate_left(a, (uint32_t)k);
}

WordNumberValue_ptr WordNumber_evaluate_right_rotate(WordNumberValue_cptr a, int n) {
  int64_t k = rotation_count(a, n);
  if (k <= 0) return WordNumber_copy_WordNumberValue_intern(a);
  // Turning right by k equals turning left by width - k: at width 8, a count of 10 leaves k = 2
  // and turns left by 6.
  return rotate_left(a, a->width - (uint32_t)k);
}

WordNumberValue_ptr WordNumber_evaluate_signed_extend(WordNumberValue_cptr a, int n) {
  if (n < 0) UTILS_UNREACHABLE();
  if (n == 0) return WordNumber_copy_WordNumberValue_intern(a);
  uint32_t w = checked_width((uint64_t)a->width + (uint64_t)n);
  // A clear sign bit needs only zeros above it, so the value stays the same and just the width
  // grows.
  if (!sign_of(a)) return make(QNumber(val(a)), w);
  // n ones above the operand.
  QNumber ones = mask((uint32_t)n);
  // Extending 1101 (-3) by 2 gives 48 | 13 = 61 at width 6, and 61 - 64 is still -3.
  return make(BVQNumber_bit_or(BVQNumber_bit_left_shift(ones, a->width), val(a)), w);
}

WordNumberValue_ptr WordNumber_evaluate_unsigned_extend(WordNumberValue_cptr a, int n) {
  if (n < 0) UTILS_UNREACHABLE();
  uint32_t w = checked_width((uint64_t)a->width + (uint64_t)n);
  // The value is copied unchanged, as the new high bits are zero; n = 0 gives a plain copy.
  return make(QNumber(val(a)), w);
}
