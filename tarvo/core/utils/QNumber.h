// Exact rationals for the runtime. A QNumber is two 64-bit words: while the
// value is small they hold numerator and denominator directly; otherwise the
// first word points to a GMP rational (numerator, denominator) and the second
// word is 0, which is what marks that form.
//
// Invariants: every value is in normal form (no common factor, positive
// denominator, zero is 0/1); the small form never holds INT64_MIN in either
// word. Results that overflow the small form move to the GMP form and stay
// there; comparisons always look at values, never at the form.
//
// This is the runtime's own number type, distinct from the SMT solver's.
#pragma once

#include <cstdint>
#include <gmp.h>

struct QNumber {
  union {
    int64_t num;    // small form: numerator
    mpq_ptr gmp;    // GMP form: owned pair from Gmp_alloc
  };
  int64_t den;      // small form: denominator (> 0); 0 marks the GMP form

  QNumber() : num(0), den(1) {}
  // Copies are deep: each QNumber owns its GMP pair.
  QNumber(const QNumber& other);
  QNumber(QNumber&& other) noexcept : num(other.num), den(other.den) {
    other.num = 0;
    other.den = 1;
  }
  QNumber& operator=(const QNumber& other);
  QNumber& operator=(QNumber&& other) noexcept;
  ~QNumber();
};

// A block for one GMP pair (MMalloc'ed, not yet initialized); none is ignored
// by Gmp_free, which frees the block only (clear the integers first).
mpq_ptr Gmp_alloc(void);
void Gmp_free(mpq_ptr pair);

QNumber QNumber_from_nothing(void);
QNumber QNumber_from_long(int64_t n);
QNumber QNumber_from_two_longs(int64_t n, int64_t d);
QNumber QNumber_from_two_mpzs(mpz_srcptr n, mpz_srcptr d);
QNumber QNumber_from_mpq(mpq_srcptr q);
QNumber QNumber_make_number_from_unsigned_long_long(unsigned long long n);
// Reads an integer written in `base` (GMP's text conversion) into *out.
// Returns 0 on success, -1 for a NULL or rejected text (out unchanged).
int QNumber_integer_from_string(const char* text, int base, QNumber* out);
// New MMalloc'ed text of the integer (the numerator of a fraction) in
// `base`, signed, letters upper case.
char* QNumber_print_integer(const QNumber& n, int base);

QNumber QNumber_get_num(const QNumber& n);
QNumber QNumber_get_den(const QNumber& n);
// A deep copy on the heap (MMalloc); release with QNumber_free_heap.
QNumber* QNumber_copy_to_heap(const QNumber& n);
void QNumber_free_heap(QNumber* n);
QNumber QNumber_from_other(const QNumber& n);
void QNumber_make_big(QNumber& n);

bool QNumber_big(const QNumber& n);
bool QNumber_is_int_normal(const QNumber& n);
bool QNumber_is_int_big(const QNumber& n);
bool QNumber_is_integer(const QNumber& n);
int QNumber_sgn(const QNumber& n);
// A small integer that fits a 32-bit int is stored in *out (true); anything
// else answers false.
bool QNumber_self_to_int(const QNumber& n, int* out);

QNumber QNumber_operator_plus(const QNumber& a, const QNumber& b);
QNumber QNumber_operator_minus(const QNumber& a, const QNumber& b);
QNumber QNumber_operator_mul(const QNumber& a, const QNumber& b);
QNumber QNumber_operator_div(const QNumber& a, const QNumber& b);  // b != 0
void QNumber_operator_self_plus(QNumber& a, const QNumber& b);
void QNumber_operator_self_minus(QNumber& a, const QNumber& b);
void QNumber_operator_self_mul(QNumber& a, const QNumber& b);
void QNumber_operator_self_div(QNumber& a, const QNumber& b);
// x += a * b
void QNumber_self_addmul(QNumber& x, const QNumber& a, const QNumber& b);

QNumber QNumber_neg(const QNumber& n);
QNumber QNumber_operator_unaray_minus(const QNumber& n);
void QNumber_self_neg(QNumber& n);
QNumber QNumber_abs(const QNumber& n);
QNumber QNumber_inv(const QNumber& n);  // n != 0
QNumber QNumber_floor(const QNumber& n);

// Non-negative gcd of two integers; gcd(x, 0) = |x|.
QNumber QNumber_gcd(const QNumber& a, const QNumber& b);
int64_t QNumber_gcd_long(int64_t a, int64_t b);
// Whether the integer q is a multiple of the integer p (p != 0).
bool QNumber_divides(const QNumber& p, const QNumber& q);
// Integer quotient and remainder. Both small: C division (truncated
// quotient, remainder with the sign of a). Either in GMP form: floor
// division (remainder with the sign of b).
void QNumber_divmod(const QNumber& a, const QNumber& b, QNumber* q, QNumber* r);

bool QNumber_operator_equals(const QNumber& a, const QNumber& b);
bool QNumber_operator_not_equal(const QNumber& a, const QNumber& b);
bool QNumber_operator_less_than(const QNumber& a, const QNumber& b);
bool QNumber_operator_more_than(const QNumber& a, const QNumber& b);
bool QNumber_operator_less_than_or_equals(const QNumber& a, const QNumber& b);
bool QNumber_operator_more_than_or_equals(const QNumber& a, const QNumber& b);
int QNumber_cmp(const QNumber& a, const QNumber& b);

void QNumber_normalize(QNumber& n);
// Releases the GMP pair of a GMP-form number, leaving it 0.
void QNumber_clean_gmp(QNumber& n);

// 64-bit arithmetic that answers true (and leaves *out alone) when the exact
// result is not representable; INT64_MIN counts as not representable.
bool QNumber_add_overflow(int64_t* out, int64_t a, int64_t b);
bool QNumber_sub_overflow(int64_t* out, int64_t a, int64_t b);
bool QNumber_mul_overflow(int64_t* out, int64_t a, int64_t b);
bool QNumber_div_overflow(int64_t* out, int64_t a, int64_t b);
