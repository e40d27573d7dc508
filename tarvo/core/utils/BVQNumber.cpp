// Bit-level operations on integer QNumbers: 64-bit word operations on the
// small form, GMP's two's-complement bit functions on the GMP form.

#include "tarvo/core/utils/BVQNumber.h"

#include <climits>

namespace {

// Read-only GMP integer view of an integer QNumber.
class MpzView {
 public:
  explicit MpzView(const QNumber& n) {
    if (n.den == 0) {
      ptr_ = mpq_numref(n.gmp);
    } else {
      mpz_init_set_si(tmp_, n.num);
      ptr_ = tmp_;
      owned_ = true;
    }
  }
  ~MpzView() {
    if (owned_) mpz_clear(tmp_);
  }
  MpzView(const MpzView&) = delete;
  MpzView& operator=(const MpzView&) = delete;
  mpz_srcptr get() const { return ptr_; }

 private:
  mpz_t tmp_;
  mpz_srcptr ptr_ = nullptr;
  bool owned_ = false;
};

// The integer z: small when it fits a signed 64-bit word (INT64_MIN aside).
QNumber from_mpz(mpz_srcptr z) {
  if (mpz_fits_slong_p(z)) return QNumber_from_long(mpz_get_si(z));
  mpq_ptr p = Gmp_alloc();
  mpq_init(p);
  mpz_set(mpq_numref(p), z);
  QNumber r;
  r.gmp = p;
  r.den = 0;
  return r;
}

// Scratch GMP integer cleared on scope exit.
struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  ~Mpz() { mpz_clear(z); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
};

bool is_small(const QNumber& x) { return x.den != 0; }

}  // namespace

QNumber BVQNumber_pow2(unsigned long n) {
  if (n < 63) return QNumber_from_long(int64_t(1) << n);
  Mpz r;
  mpz_setbit(r.z, n);
  return from_mpz(r.z);
}

QNumber BVQNumber_twos_complement(const QNumber& x, unsigned long width) {
  if (QNumber_sgn(x) >= 0) return QNumber(x);
  return QNumber_operator_plus(BVQNumber_pow2(width), x);
}

QNumber BVQNumber_bit_and(const QNumber& a, const QNumber& b) {
  if (is_small(a) && is_small(b)) return QNumber_from_long(a.num & b.num);
  MpzView va(a), vb(b);
  Mpz r;
  mpz_and(r.z, va.get(), vb.get());
  return from_mpz(r.z);
}

QNumber BVQNumber_bit_or(const QNumber& a, const QNumber& b) {
  if (is_small(a) && is_small(b)) return QNumber_from_long(a.num | b.num);
  MpzView va(a), vb(b);
  Mpz r;
  mpz_ior(r.z, va.get(), vb.get());
  return from_mpz(r.z);
}

QNumber BVQNumber_bit_xor(const QNumber& a, const QNumber& b) {
  if (is_small(a) && is_small(b)) return QNumber_from_long(a.num ^ b.num);
  MpzView va(a), vb(b);
  Mpz r;
  mpz_xor(r.z, va.get(), vb.get());
  return from_mpz(r.z);
}

QNumber BVQNumber_bit_complement(const QNumber& x) {
  if (is_small(x)) return QNumber_from_long(~x.num);
  Mpz r;
  mpz_com(r.z, mpq_numref(x.gmp));
  return from_mpz(r.z);
}

QNumber BVQNumber_bit_left_shift(const QNumber& x, unsigned long n) {
  if (is_small(x) && n < 63) {
    int64_t v = x.num;
    // Exact when shifting back gives v again (no bits, sign included, lost).
    int64_t s = (int64_t)((uint64_t)v << n);
    if ((s >> n) == v) return QNumber_from_long(s);
  }
  MpzView vx(x);
  Mpz r;
  mpz_mul_2exp(r.z, vx.get(), n);
  return from_mpz(r.z);
}

QNumber BVQNumber_bit_right_shift(const QNumber& x, unsigned long n) {
  if (is_small(x)) {
    // Arithmetic shift is floor division; past 63 bits only the sign is left.
    if (n >= 64) return QNumber_from_long(x.num < 0 ? -1 : 0);
    return QNumber_from_long(x.num >> n);
  }
  Mpz r;
  mpz_fdiv_q_2exp(r.z, mpq_numref(x.gmp), n);
  return from_mpz(r.z);
}

bool BVQNumber_test_bit(const QNumber& x, unsigned long i) {
  if (is_small(x)) {
    if (i >= 64) return x.num < 0;
    return ((x.num >> i) & 1) != 0;
  }
  return mpz_tstbit(mpq_numref(x.gmp), i) != 0;
}

void BVQNumber_set_bit(QNumber& x, unsigned long i, bool value) {
  if (is_small(x)) {
    if (i < 63) {
      int64_t mask = int64_t(1) << i;
      x = QNumber_from_long(value ? (x.num | mask) : (x.num & ~mask));
      return;
    }
    // Bits 63 and up of a small number all equal its sign bit: clearing one
    // of a non-negative number changes nothing. Setting one goes to the GMP
    // form; so does clearing one of a negative number, whose high bits are
    // all ones (left alone, its value would not change).
    if (!value && x.num >= 0) return;
    QNumber_make_big(x);
  }
  if (value)
    mpz_setbit(mpq_numref(x.gmp), i);
  else
    mpz_clrbit(mpq_numref(x.gmp), i);
}

bool BVQNumber_fits(const QNumber& x, unsigned long width) {
  if (is_small(x)) {
    if (width > 63) return true;
    uint64_t mag = x.num < 0 ? 0 - (uint64_t)x.num : (uint64_t)x.num;
    return (mag >> width) == 0;
  }
  mpz_srcptr z = mpq_numref(x.gmp);
  return mpz_sgn(z) == 0 || mpz_sizeinbase(z, 2) <= width;
}

bool BVQNumber_is_pow2(const QNumber& x, unsigned long* exponent) {
  if (QNumber_sgn(x) <= 0) return false;
  unsigned long e;
  if (is_small(x)) {
    uint64_t v = (uint64_t)x.num;
    if ((v & (v - 1)) != 0) return false;
    e = (unsigned long)__builtin_ctzll(v);
  } else {
    mpz_srcptr z = mpq_numref(x.gmp);
    if (mpz_popcount(z) != 1) return false;
    e = mpz_scan1(z, 0);
  }
  if (exponent != nullptr) *exponent = e;
  return true;
}

bool BVQNumber_to_long(const QNumber& x, int64_t* out) {
  if (is_small(x)) {
    *out = x.num;
    return true;
  }
  mpz_srcptr z = mpq_numref(x.gmp);
  if (!mpz_fits_slong_p(z)) return false;
  *out = mpz_get_si(z);
  return true;
}

size_t BVQNumber_scan_bit_1(const QNumber& x, size_t start) {
  if (is_small(x)) {
    if (start >= 64) return x.num < 0 ? start : SIZE_MAX;
    uint64_t v = (uint64_t)x.num >> start;
    if (v == 0) return SIZE_MAX;
    return start + (size_t)__builtin_ctzll(v);
  }
  mp_bitcnt_t r = mpz_scan1(mpq_numref(x.gmp), start);
  return r == ~(mp_bitcnt_t)0 ? SIZE_MAX : (size_t)r;
}

int64_t BVQNumber_bit_and_l(int64_t a, int64_t b) { return a & b; }
int64_t BVQNumber_bit_or_l(int64_t a, int64_t b) { return a | b; }
int64_t BVQNumber_bit_xor_l(int64_t a, int64_t b) { return a ^ b; }

bool BVQNumber_check_bv(const QNumber&) { return true; }
