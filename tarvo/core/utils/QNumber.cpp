// Exact rationals: 64-bit words while the value is small, GMP otherwise.
// The small paths detect overflow on every step and fall back to GMP;
// results computed in GMP stay in the GMP form.

#include "tarvo/core/utils/QNumber.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "tarvo/core/utils/utils.h"

namespace {

// A read-only GMP view of any QNumber: the GMP pair itself, or a scratch
// rational filled from the small form.
class MpqView {
 public:
  // Borrows the pair of a GMP-form number and fills a scratch one for a small number. A borrowed
  // pointer stays valid only while the number viewed keeps its pair, so a view should not outlive
  // its argument or span a write to it.
  explicit MpqView(const QNumber& n) {
    if (n.den == 0) {
      ptr_ = n.gmp;
    } else {
      mpq_init(tmp_);
      mpq_set_si(tmp_, n.num, (unsigned long)n.den);
      ptr_ = tmp_;
      owned_ = true;
    }
  }
  ~MpqView() {
    // Only a view that filled tmp_ clears it. In the borrowing case tmp_ was never initialized,
    // and the pair still belongs to the number viewed.
    if (owned_) mpq_clear(tmp_);
  }
  // A copied view would point into the scratch rational of the first one, and both destructors
  // would clear the same limbs.
  MpqView(const MpqView&) = delete;
  MpqView& operator=(const MpqView&) = delete;
  mpq_srcptr get() const { return ptr_; }

 private:
  mpq_t tmp_;
  mpq_srcptr ptr_ = nullptr;
  bool owned_ = false;
};

// A fresh, initialized GMP pair holding 0.
mpq_ptr new_pair() {
  // The struct and its limbs are separate allocations: Gmp_alloc provides the struct, mpq_init
  // sets up 0/1 inside it. release_pair undoes the two steps in reverse order.
  mpq_ptr p = Gmp_alloc();
  mpq_init(p);
  return p;
}

void release_pair(mpq_ptr p) {
  mpq_clear(p);
  Gmp_free(p);
}

// Makes x a GMP-form number that owns `p` (x's previous pair is released).
void adopt_pair(QNumber& x, mpq_ptr p) {
  // A den of 0 is the mark of the GMP form, so it decides whether there is an old pair to release.
  // That test has to come before gmp and den are overwritten.
  if (x.den == 0) release_pair(x.gmp);
  x.gmp = p;
  x.den = 0;
}

// The result of a GMP computation: result = op(a, b) on two views.
template <typename Op>
QNumber gmp_binary(const QNumber& a, const QNumber& b, Op op) {
  // The result gets a pair of its own, so a and b may be the same number and neither is changed by
  // the operation.
  MpqView va(a), vb(b);
  mpq_ptr p = new_pair();
  op(p, va.get(), vb.get());
  QNumber r;
  adopt_pair(r, p);
  return r;
}

// Stores the two words as they are. The caller must supply a reduced fraction with a positive
// denominator, or call QNumber_normalize afterwards as QNumber_from_two_longs does.
QNumber small(int64_t n, int64_t d) {
  QNumber r;
  r.num = n;
  r.den = d;
  return r;
}

// The integer n, in the GMP form when n is INT64_MIN (the small form never
// holds it).
QNumber QNumber_fix_int_min(int64_t n) {
  if (n != INT64_MIN) return small(n, 1);
  mpq_ptr p = new_pair();
  mpq_set_si(p, n, 1);
  QNumber r;
  adopt_pair(r, p);
  return r;
}

// The result is in the GMP form even when z is tiny: the floor of a GMP-form 7/2 is a GMP-form 3.
// The denominator needs no setting, since mpq_init left it at 1.
QNumber from_mpz_integer(mpz_srcptr z) {
  mpq_ptr p = new_pair();
  mpz_set(mpq_numref(p), z);
  QNumber r;
  adopt_pair(r, p);
  return r;
}

// Scratch GMP integers of one operation: initialized before use, cleared
// before it returns.
void init_mpz_pool(mpz_t* pool, int count) {
  for (int i = 0; i < count; ++i) mpz_init(pool[i]);
}

void clean_mpz_pool(mpz_t* pool, int count) {
  for (int i = 0; i < count; ++i) mpz_clear(pool[i]);
}

// Guards the mpz_get_si calls in QNumber_from_mpq, which would otherwise drop the high bits of a
// large integer without notice.
bool fits_int32(mpz_srcptr z) { return mpz_cmp_si(z, INT_MIN) >= 0 && mpz_cmp_si(z, INT_MAX) <= 0; }

}  // namespace

// ---------------------------------------------------------------- life cycle

QNumber::QNumber(const QNumber& other) : num(other.num), den(other.den) {
  // A GMP-form number owns its pair, so the copy needs a pair of its own. Sharing the pointer
  // would make both destructors release it.
  if (other.den == 0) {
    gmp = new_pair();
    mpq_set(gmp, other.gmp);
  }
}

QNumber& QNumber::operator=(const QNumber& other) {
  if (this == &other) return *this;
  if (other.den == 0) {
    // A pair is allocated only when this number was small. A number already in the GMP form reuses
    // the pair it owns, and mpq_set overwrites the value in it.
    if (den != 0) {
      gmp = new_pair();
      den = 0;
    }
    mpq_set(gmp, other.gmp);
  } else {
    // The old pair has to go before num and den are overwritten, because den is the only sign that
    // there is one.
    if (den == 0) release_pair(gmp);
    num = other.num;
    den = other.den;
  }
  return *this;
}

QNumber& QNumber::operator=(QNumber&& other) noexcept {
  // Without this test, moving a GMP-form number onto itself would release the pair and then lose
  // the value.
  if (this == &other) return *this;
  if (den == 0) release_pair(gmp);
  // Only num and den are copied, also for the GMP form, so the move relies on num carrying the
  // pointer held in gmp.
  num = other.num;
  den = other.den;
  // The source becomes the small zero 0/1. Its destructor then finds a nonzero den and leaves
  // alone the pair that now belongs to this number.
  other.num = 0;
  other.den = 1;
  return *this;
}

QNumber::~QNumber() {
  if (den == 0) release_pair(gmp);
}

mpq_ptr Gmp_alloc(void) { return (mpq_ptr)MMalloc(sizeof(__mpq_struct)); }

void Gmp_free(mpq_ptr pair) {
  if (pair != nullptr) MMfree(pair);
}

// Leaves a valid small zero behind, so the number can still be used, and its destructor does not
// release the pair a second time.
void QNumber_clean_gmp(QNumber& n) {
  if (n.den == 0) {
    release_pair(n.gmp);
    n.num = 0;
    n.den = 1;
  }
}

// --------------------------------------------------------------- constructors

QNumber QNumber_from_nothing(void) { return QNumber(); }

QNumber QNumber_from_long(int64_t n) { return QNumber_fix_int_min(n); }

QNumber QNumber_from_two_longs(int64_t n, int64_t d) {
  // INT64_MIN cannot be negated in 64 bits, which normalizing might need, so GMP reduces such a
  // fraction. The result keeps the GMP form even if its reduced terms are small: INT64_MIN/2
  // becomes a GMP-form -2^62.
  if (n == INT64_MIN || d == INT64_MIN) {
    mpq_ptr p = new_pair();
    mpz_set_si(mpq_numref(p), n);
    mpz_set_si(mpq_denref(p), d);
    mpq_canonicalize(p);
    QNumber r;
    adopt_pair(r, p);
    return r;
  }
  // For 6/-4 the small form first holds 6 and -4, and normalizing turns it into -3/2.
  QNumber r = small(n, d);
  QNumber_normalize(r);
  return r;
}

QNumber QNumber_from_two_mpzs(mpz_srcptr n, mpz_srcptr d) {
  mpq_t q;
  mpq_init(q);
  mpz_set(mpq_numref(q), n);
  mpz_set(mpq_denref(q), d);
  mpq_canonicalize(q);
  QNumber r = QNumber_from_mpq(q);
  mpq_clear(q);
  return r;
}

QNumber QNumber_from_mpq(mpq_srcptr q) {
  // The small form is chosen here only when both parts fit 32 bits, although it can hold 64-bit
  // words. So 5/3 becomes small, while 3000000000 stays in the GMP form. Comparisons accept either
  // form.
  if (fits_int32(mpq_numref(q)) && fits_int32(mpq_denref(q))) {
    QNumber r = small(mpz_get_si(mpq_numref(q)), mpz_get_si(mpq_denref(q)));
    QNumber_normalize(r);
    return r;
  }
  mpq_ptr p = new_pair();
  mpq_set(p, q);
  mpq_canonicalize(p);
  QNumber r;
  adopt_pair(r, p);
  return r;
}

QNumber QNumber_make_number_from_unsigned_long_long(unsigned long long n) {
  if (n <= (unsigned long long)INT64_MAX) return small((int64_t)n, 1);
  mpq_ptr p = new_pair();
  static_assert(sizeof(unsigned long) == sizeof(unsigned long long), "LP64 expected");
  // mpz_set_ui takes an unsigned long, hence the size check above: with a narrower long the upper
  // half of n would be lost.
  mpz_set_ui(mpq_numref(p), (unsigned long)n);
  QNumber r;
  adopt_pair(r, p);
  return r;
}

// Returns 0 and stores the number, or -1 with `out` untouched for a null text or one that is no
// integer in that base. Text "ff" in base 16 gives a small 255.
int QNumber_integer_from_string(const char* text, int base, QNumber* out) {
  if (text == nullptr) return -1;
  mpz_t z, one;
  mpz_init(z);
  if (mpz_set_str(z, text, base) != 0) {
    // mpz_init was already done when the parse fails, so z must be cleared on this path too.
    mpz_clear(z);
    return -1;
  }
  mpz_init_set_ui(one, 1);
  *out = QNumber_from_two_mpzs(z, one);
  mpz_clear(z);
  mpz_clear(one);
  return 0;
}

// Prints the numerator only, so 3/2 gives "3"; the number is expected to be an integer. The text
// comes from MMalloc and belongs to the caller.
char* QNumber_print_integer(const QNumber& n, int base) {
  mpz_t tmp;
  mpz_srcptr z;
  bool owned = n.den != 0;
  if (owned) {
    mpz_init_set_si(tmp, n.num);
    z = tmp;
  } else {
    z = mpq_numref(n.gmp);
  }
  // The two extra bytes hold a minus sign and the terminator, which mpz_sizeinbase does not count.
  // For -255 in base 16 the size is 2 + 2, just enough for "-FF".
  size_t size = mpz_sizeinbase(z, base) + 2;
  char* text = (char*)MMalloc(size);
  mpz_get_str(text, base, z);
  for (char* c = text; *c != '\0'; ++c) *c = (char)toupper((unsigned char)*c);
  if (owned) mpz_clear(tmp);
  return text;
}

// ------------------------------------------------------------------- access

QNumber QNumber_get_num(const QNumber& n) {
  if (n.den != 0) return small(n.num, 1);
  return from_mpz_integer(mpq_numref(n.gmp));
}

QNumber QNumber_get_den(const QNumber& n) {
  if (n.den != 0) return small(n.den, 1);
  return from_mpz_integer(mpq_denref(n.gmp));
}

QNumber* QNumber_copy_to_heap(const QNumber& n) {
  void* mem = MMalloc(sizeof(QNumber));
  // The object is constructed in memory from MMalloc, so a plain delete does not fit it.
  // QNumber_free_heap runs the destructor by hand, which releases a GMP pair, and then returns the
  // block with MMfree.
  return new (mem) QNumber(n);
}

void QNumber_free_heap(QNumber* n) {
  if (n == nullptr) return;
  n->~QNumber();
  MMfree(n);
}

QNumber QNumber_from_other(const QNumber& n) { return QNumber(n); }

void QNumber_make_big(QNumber& n) {
  if (n.den == 0) return;
  mpq_ptr p = new_pair();
  // The words are read into the new pair before gmp and den are overwritten. No reduction is
  // needed, as a normalized small form is already canonical.
  mpq_set_si(p, n.num, (unsigned long)n.den);
  n.gmp = p;
  n.den = 0;
}

bool QNumber_big(const QNumber& n) { return n.den == 0; }
bool QNumber_is_int_normal(const QNumber& n) { return n.den == 1; }
// Comparing the denominator with 1 is enough because the pair is kept canonical: 4/2 would be
// stored as 2/1.
bool QNumber_is_int_big(const QNumber& n) { return n.den == 0 && mpz_cmp_ui(mpq_denref(n.gmp), 1) == 0; }
bool QNumber_is_integer(const QNumber& n) { return QNumber_is_int_normal(n) || QNumber_is_int_big(n); }

int QNumber_sgn(const QNumber& n) {
  if (n.den != 0) return (n.num > 0) - (n.num < 0);
  return mpq_sgn(n.gmp);
}

bool QNumber_self_to_int(const QNumber& n, int* out) {
  // Accepts only small integers in int range. A GMP-form number is refused by the den test
  // whatever its value, and `out` is left untouched on refusal.
  if (n.den != 1 || n.num < INT_MIN || n.num > INT_MAX) return false;
  *out = (int)n.num;
  return true;
}

// --------------------------------------------------------- overflow checks

bool QNumber_add_overflow(int64_t* out, int64_t a, int64_t b) {
  int64_t r;
  // A result of exactly INT64_MIN counts as overflow even though it fits the word. This keeps it
  // out of the small form, where negating a numerator must not overflow. The subtraction and
  // multiplication checks do the same.
  if (__builtin_add_overflow(a, b, &r) || r == INT64_MIN) return true;
  *out = r;
  return false;
}

bool QNumber_sub_overflow(int64_t* out, int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r) || r == INT64_MIN) return true;
  *out = r;
  return false;
}

bool QNumber_mul_overflow(int64_t* out, int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r) || r == INT64_MIN) return true;
  *out = r;
  return false;
}

bool QNumber_div_overflow(int64_t* out, int64_t a, int64_t b) {
  // INT64_MIN / -1 would be 2^63, one more than the word holds, and the processor may trap on it
  // just as on a zero divisor. Other quotients are truncated toward zero: -7 / 2 gives -3.
  if (b == 0 || (a == INT64_MIN && b == -1)) return true;
  *out = a / b;
  return false;
}

int64_t QNumber_gcd_long(int64_t a, int64_t b) {
  // Absolute values as unsigned so that INT64_MIN does not overflow.
  uint64_t x = a < 0 ? 0 - (uint64_t)a : (uint64_t)a;
  uint64_t y = b < 0 ? 0 - (uint64_t)b : (uint64_t)b;
  // Euclid's algorithm: for -12 and 18 the pair (x, y) runs (12, 18), (18, 12), (12, 6), (6, 0)
  // and gives 6. A zero argument yields the absolute value of the other.
  while (y != 0) {
    uint64_t t = x % y;
    x = y;
    y = t;
  }
  return (int64_t)x;
}

// ----------------------------------------------------------- normalization

void QNumber_normalize(QNumber& n) {
  if (n.den == 0) {
    mpq_canonicalize(n.gmp);
    return;
  }
  if (n.num == 0) {
    // Zero has the single form 0/1. Otherwise 0/7 and 0/1 would differ in QNumber_operator_equals,
    // which compares the words of small numbers.
    n.den = 1;
    return;
  }
  int64_t g = QNumber_gcd_long(n.num, n.den);
  n.num /= g;
  n.den /= g;
  // The sign belongs in the numerator. QNumber_sgn reads it from there alone, and the cross
  // products in QNumber_cmp keep their order only with positive denominators.
  if (n.den < 0) {
    n.num = -n.num;
    n.den = -n.den;
  }
}

// --------------------------------------------------------------- arithmetic

namespace {

// a/b + s*c/d on small forms (s = +1 or -1). The gcd-reduced sum keeps
// the intermediates small: g = gcd(b, d), n = a(d/g) + c(b/g),
// g2 = gcd(n, g), result (n/g2) / ((b/g)(d/g2)). False on any overflow.
bool small_sum(const QNumber& x, const QNumber& y, bool subtract, QNumber* out) {
  int64_t a = x.num, b = x.den, c = y.num, d = y.den;
  if (subtract) c = -c;  // c is never INT64_MIN
  // Two integers need no gcd, and their sum is already in lowest terms.
  if (b == 1 && d == 1) {
    int64_t r;
    if (QNumber_add_overflow(&r, a, c)) return false;
    *out = small(r, 1);
    return true;
  }
  // For 1/6 + 1/10: g = 2, bg = 3, dg = 5, so n = 5 + 3 = 8. Then g2 = gcd(8, 2) = 2, and the
  // result is 4 over 3 * 5, that is 4/15, with no product as large as 60.
  int64_t g = QNumber_gcd_long(b, d);
  int64_t bg = b / g, dg = d / g, t1, t2, n;
  if (QNumber_mul_overflow(&t1, a, dg) || QNumber_mul_overflow(&t2, c, bg) ||
      QNumber_add_overflow(&n, t1, t2))
    return false;
  if (n == 0) {
    *out = small(0, 1);
    return true;
  }
  int64_t g2 = QNumber_gcd_long(n, g);
  int64_t den;
  if (QNumber_mul_overflow(&den, bg, d / g2)) return false;
  *out = small(n / g2, den);
  return true;
}

// (a/b)(c/d) on small forms, cross-reduced first:
// ((a/g1)(c/g2)) / ((b/g2)(d/g1)) with g1 = gcd(a, d), g2 = gcd(c, b).
bool small_product(const QNumber& x, const QNumber& y, QNumber* out) {
  int64_t a = x.num, b = x.den, c = y.num, d = y.den;
  if (a == 0 || c == 0) {
    *out = small(0, 1);
    return true;
  }
  if (b == 1 && d == 1) {
    int64_t r;
    if (QNumber_mul_overflow(&r, a, c)) return false;
    *out = small(r, 1);
    return true;
  }
  // For 4/9 * 3/8: g1 = gcd(4, 8) = 4 and g2 = gcd(3, 9) = 3, leaving 1 * 1 over 3 * 2, that is
  // 1/6. With the common factors gone beforehand, the product needs no further reduction.
  int64_t g1 = QNumber_gcd_long(a, d), g2 = QNumber_gcd_long(c, b);
  int64_t n, m;
  if (QNumber_mul_overflow(&n, a / g1, c / g2) || QNumber_mul_overflow(&m, b / g2, d / g1)) return false;
  *out = small(n, m);
  return true;
}

}  // namespace

QNumber QNumber_operator_plus(const QNumber& a, const QNumber& b) {
  QNumber r;
  // The small path reads num and den directly, so both operands must be small. If it overflows, r
  // is unset and the sum is redone exactly in GMP: INT64_MAX + 1 gives 2^63 in the GMP form.
  if (a.den != 0 && b.den != 0 && small_sum(a, b, false, &r)) return r;
  return gmp_binary(a, b, [](mpq_ptr p, mpq_srcptr x, mpq_srcptr y) { mpq_add(p, x, y); });
}

QNumber QNumber_operator_minus(const QNumber& a, const QNumber& b) {
  QNumber r;
  if (a.den != 0 && b.den != 0 && small_sum(a, b, true, &r)) return r;
  return gmp_binary(a, b, [](mpq_ptr p, mpq_srcptr x, mpq_srcptr y) { mpq_sub(p, x, y); });
}

QNumber QNumber_operator_mul(const QNumber& a, const QNumber& b) {
  QNumber r;
  if (a.den != 0 && b.den != 0 && small_product(a, b, &r)) return r;
  // A small zero multiplier gives the small zero; any other product is
  // computed in GMP (and stays in that form, zero included).
  if (b.den != 0 && b.num == 0) return QNumber();
  return gmp_binary(a, b, [](mpq_ptr p, mpq_srcptr x, mpq_srcptr y) { mpq_mul(p, x, y); });
}

QNumber QNumber_operator_div(const QNumber& a, const QNumber& b) {
  return QNumber_operator_mul(a, QNumber_inv(b));
}

// The result is complete before it is moved into a, so b may be a itself in these four functions.
void QNumber_operator_self_plus(QNumber& a, const QNumber& b) { a = QNumber_operator_plus(a, b); }
void QNumber_operator_self_minus(QNumber& a, const QNumber& b) { a = QNumber_operator_minus(a, b); }
void QNumber_operator_self_mul(QNumber& a, const QNumber& b) { a = QNumber_operator_mul(a, b); }
void QNumber_operator_self_div(QNumber& a, const QNumber& b) { a = QNumber_operator_div(a, b); }

void QNumber_self_addmul(QNumber& x, const QNumber& a, const QNumber& b) {
  x = QNumber_operator_plus(x, QNumber_operator_mul(a, b));
}

QNumber QNumber_neg(const QNumber& n) {
  // Negating num cannot overflow, since the small form does not hold INT64_MIN.
  if (n.den != 0) return small(-n.num, n.den);
  mpq_ptr p = new_pair();
  mpq_neg(p, n.gmp);
  QNumber r;
  adopt_pair(r, p);
  return r;
}

QNumber QNumber_operator_unaray_minus(const QNumber& n) { return QNumber_neg(n); }

void QNumber_self_neg(QNumber& n) {
  if (n.den != 0)
    n.num = -n.num;
  else
    mpq_neg(n.gmp, n.gmp);
}

QNumber QNumber_abs(const QNumber& n) { return QNumber_sgn(n) < 0 ? QNumber_neg(n) : QNumber(n); }

QNumber QNumber_inv(const QNumber& n) {
  // Swapping the parts would put a negative sign in the denominator, so both are negated: -2/3
  // becomes -3/2.
  if (n.den != 0) return n.num < 0 ? small(-n.den, -n.num) : small(n.den, n.num);
  mpq_ptr p = new_pair();
  mpq_inv(p, n.gmp);
  QNumber r;
  adopt_pair(r, p);
  return r;
}

QNumber QNumber_floor(const QNumber& n) {
  if (n.den != 0) {
    int64_t q = n.num / n.den;
    // C division truncates toward zero, which is one too high for a negative fraction. For -7/2, q
    // is -3 with remainder -1, so it drops to -4; 7/2 stays at 3. mpz_fdiv_q below rounds down by
    // itself.
    if (n.num % n.den != 0 && n.num < 0) --q;
    return small(q, 1);
  }
  mpz_t pool[1];
  init_mpz_pool(pool, 1);
  mpz_fdiv_q(pool[0], mpq_numref(n.gmp), mpq_denref(n.gmp));
  QNumber r = from_mpz_integer(pool[0]);
  clean_mpz_pool(pool, 1);
  return r;
}

QNumber QNumber_gcd(const QNumber& a, const QNumber& b) {
  // Only the numerators are used, so the arguments are meant to be integers.
  if (a.den != 0 && b.den != 0) return small(QNumber_gcd_long(a.num, b.num), 1);
  MpqView va(a), vb(b);
  mpz_t pool[1];
  init_mpz_pool(pool, 1);
  mpz_gcd(pool[0], mpq_numref(va.get()), mpq_numref(vb.get()));
  QNumber r = from_mpz_integer(pool[0]);
  clean_mpz_pool(pool, 1);
  return r;
}

bool QNumber_divides(const QNumber& p, const QNumber& q) {
  if (p.den != 0 && q.den != 0) return q.num % p.num == 0;
  MpqView vp(p), vq(q);
  return mpz_divisible_p(mpq_numref(vq.get()), mpq_numref(vp.get())) != 0;
}

void QNumber_divmod(const QNumber& a, const QNumber& b, QNumber* q, QNumber* r) {
  if (a.den != 0 && b.den != 0) {
    // Neither word is INT64_MIN, so the C division cannot overflow.
    *q = small(a.num / b.num, 1);
    *r = small(a.num % b.num, 1);
    return;
  }
  MpqView va(a), vb(b);
  mpz_t pool[2];
  init_mpz_pool(pool, 2);
  mpz_fdiv_qr(pool[0], pool[1], mpq_numref(va.get()), mpq_numref(vb.get()));
  *q = from_mpz_integer(pool[0]);
  *r = from_mpz_integer(pool[1]);
  clean_mpz_pool(pool, 2);
}

// --------------------------------------------------------------- comparison

int QNumber_cmp(const QNumber& a, const QNumber& b) {
  int sa = QNumber_sgn(a), sb = QNumber_sgn(b);
  // Differing signs settle the order without any product or GMP view. For equal signs, the small
  // path compares a.num * b.den with b.num * a.den.
  if (sa != sb) return sa < sb ? -1 : 1;
  if (a.den != 0 && b.den != 0) {
    if (a.den == 1 && b.den == 1) return (a.num > b.num) - (a.num < b.num);
    // Cross products of two 64-bit words always fit 128 bits.
    __int128 l = (__int128)a.num * b.den, r = (__int128)b.num * a.den;
    return (l > r) - (l < r);
  }
  MpqView va(a), vb(b);
  int c = mpq_cmp(va.get(), vb.get());
  return (c > 0) - (c < 0);
}

bool QNumber_operator_equals(const QNumber& a, const QNumber& b) {
  // Comparing the words is enough because small numbers are kept in lowest terms. When either
  // number is in the GMP form, views are compared instead, so a small 5 equals a GMP-form 5.
  if (a.den != 0 && b.den != 0) return a.num == b.num && a.den == b.den;
  MpqView va(a), vb(b);
  return mpq_equal(va.get(), vb.get()) != 0;
}

bool QNumber_operator_not_equal(const QNumber& a, const QNumber& b) { return !QNumber_operator_equals(a, b); }
bool QNumber_operator_less_than(const QNumber& a, const QNumber& b) { return QNumber_cmp(a, b) < 0; }
bool QNumber_operator_more_than(const QNumber& a, const QNumber& b) { return QNumber_cmp(a, b) > 0; }
bool QNumber_operator_less_than_or_equals(const QNumber& a, const QNumber& b) { return QNumber_cmp(a, b) <= 0; }
bool QNumber_operator_more_than_or_equals(const QNumber& a, const QNumber& b) { return QNumber_cmp(a, b) >= 0; }
