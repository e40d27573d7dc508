// Heap handles over QNumber: each result is a fresh MMalloc'ed QNumber.

#include "tarvo/core/utils/BigNumber.h"

#include <new>
#include <utility>

#include "tarvo/core/utils/BVQNumber.h"
#include "tarvo/core/utils/QNumber.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Moves a temporary result into raw memory from MMalloc. The memory holds no object yet, so
// placement new builds the QNumber there; an assignment would read uninitialised fields. The
// handle goes back through BigNumber_free_number, not through delete.
BigNumber* to_heap(QNumber&& q) {
  void* mem = MMalloc(sizeof(QNumber));
  return new (mem) QNumber(std::move(q));
}

}  // namespace

BigNumber* BigNumber_make_number_from_long(long n) { return to_heap(QNumber_from_long(n)); }

BigNumber* BigNumber_make_number_from_unsigned_long_long(unsigned long long n) {
  return to_heap(QNumber_make_number_from_unsigned_long_long(n));
}

BigNumber* BigNumber_copy(const BigNumber* n) { return QNumber_copy_to_heap(*n); }

void BigNumber_free_number(BigNumber* n) { QNumber_free_heap(n); }

BigNumber* BigNumber_plus(const BigNumber* a, const BigNumber* b) { return to_heap(QNumber_operator_plus(*a, *b)); }
BigNumber* BigNumber_minus(const BigNumber* a, const BigNumber* b) { return to_heap(QNumber_operator_minus(*a, *b)); }
BigNumber* BigNumber_multiplication(const BigNumber* a, const BigNumber* b) {
  return to_heap(QNumber_operator_mul(*a, *b));
}

// Makes no handles, unlike the arithmetic above: q and r must already be live numbers, and their
// old values are overwritten.
void BigNumber_divmod(const BigNumber* a, const BigNumber* b, BigNumber* q, BigNumber* r) {
  QNumber_divmod(*a, *b, q, r);
}

BigNumber* BigNumber_pow2(int width) { return to_heap(BVQNumber_pow2((unsigned long)width)); }

// Largest value of an unsigned word: width 8 gives 256 - 1 = 255, and width 0 gives 1 - 1 = 0.
BigNumber* BigNumber_max_unsigned_int(int width) {
  return to_heap(QNumber_operator_minus(BVQNumber_pow2((unsigned long)width), QNumber_from_long(1)));
}

// Maps a negative number to its unsigned word pattern: -1 at width 8 becomes 256 - 1 = 255, while
// 5 stays 5.
BigNumber* BigNumber_twos_complement(const BigNumber* n, int width) {
  return to_heap(BVQNumber_twos_complement(*n, (unsigned long)width));
}
BigNumber* BigNumber_bit_complement(const BigNumber* n) { return to_heap(BVQNumber_bit_complement(*n)); }
BigNumber* BigNumber_bit_and(const BigNumber* a, const BigNumber* b) { return to_heap(BVQNumber_bit_and(*a, *b)); }
BigNumber* BigNumber_bit_or(const BigNumber* a, const BigNumber* b) { return to_heap(BVQNumber_bit_or(*a, *b)); }
BigNumber* BigNumber_bit_xor(const BigNumber* a, const BigNumber* b) { return to_heap(BVQNumber_bit_xor(*a, *b)); }
BigNumber* BigNumber_bit_left_shift(const BigNumber* n, int bits) {
  return to_heap(BVQNumber_bit_left_shift(*n, (unsigned long)bits));
}
BigNumber* BigNumber_bit_right_shift(const BigNumber* n, int bits) {
  return to_heap(BVQNumber_bit_right_shift(*n, (unsigned long)bits));
}

// Changes the number in place instead of returning a new handle, so everyone who holds this handle
// sees the new bit.
void BigNumber_set_bit(BigNumber* n, int bit, bool value) { BVQNumber_set_bit(*n, (unsigned long)bit, value); }
bool BigNumber_test_bit(const BigNumber* n, int bit) { return BVQNumber_test_bit(*n, (unsigned long)bit); }
// Tests the magnitude, not a signed range: at width 8, 255 and -255 fit and 256 does not.
bool BigNumber_does_integer_fit_into_number_of_bits(const BigNumber* n, int width) {
  return BVQNumber_fits(*n, (unsigned long)width);
}

bool BigNumber_less_than(const BigNumber* a, const BigNumber* b) { return QNumber_operator_less_than(*a, *b); }
bool BigNumber_equal(const BigNumber* a, const BigNumber* b) { return QNumber_operator_equals(*a, *b); }
// Compares addresses, so a number and its BigNumber_copy are equal but not identical.
bool BigNumber_identity(const BigNumber* a, const BigNumber* b) { return a == b; }

bool BigNumber_to_unsigned_long_long(const BigNumber* n, unsigned long long* out) {
  if (!QNumber_big(*n)) {
    *out = (unsigned long long)n->num;
    // A small negative number succeeds too: -1 gives 2^64 - 1.
    return true;
  }
  mpz_srcptr z = mpq_numref(n->gmp);
  // The sign needs its own test because mpz_sizeinbase looks at the magnitude. In base 2 its count
  // is exact, so 2^64 - 1 (64 digits) passes and 2^64 (65 digits) fails, leaving *out untouched.
  if (mpz_sgn(z) < 0 || mpz_sizeinbase(z, 2) > 64) return false;
  *out = mpz_get_ui(z);
  return true;
}

char* BigNumber_print_as_number(const BigNumber* n, int base) { return QNumber_print_integer(*n, base); }

// Turns the 0 that QNumber_integer_from_string gives on success into 1, and its other answers into
// 0.
int BigNumber_assign_number_from_string(const char* text, void*, int base, BigNumber* number) {
  return QNumber_integer_from_string(text, base, number) == 0 ? 1 : 0;
}
