// QNumber against GMP rationals on random values around the machine-word
// boundary (in both representations), the text forms, and the promise that
// small-value arithmetic never allocates.
#include "smt/utils/exception.h"
#include "smt/utils/qnumber.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <sstream>
#include <vector>

using trux::QNumber;

// Counting global allocation, for the no-allocation check. The operators
// stay out of line: inlined, the compiler would see free() given the result
// of operator new and warn of a mismatched pair.
static std::atomic<long> g_news{0};
__attribute__((noinline)) void *operator new(size_t n)
{
    ++g_news;
    void *p = std::malloc(n ? n : 1);
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}
// The nothrow form too (the standard library's temporary buffers use it):
// left to the runtime, its blocks would reach the free() above.
__attribute__((noinline)) void *operator new(size_t n, const std::nothrow_t &) noexcept
{
    ++g_news;
    return std::malloc(n ? n : 1);
}
__attribute__((noinline)) void operator delete(void *p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void *p, size_t) noexcept { std::free(p); }

namespace {

mpq_class to_mpq(const QNumber &q)
{
    mpq_class r;
    q.get_mpz_num(r.get_num_mpz_t());
    q.get_mpz_den(r.get_den_mpz_t());
    return r;
}

// Random integers and fractions around 2^31, 2^62, 2^63, 2^64 and well beyond,
// half of them forced into the big form.
struct Gen {
    std::mt19937_64 rng{42};
    mpz_class integer()
    {
        static const int widths[] = {1, 4, 10, 31, 32, 33, 61, 62, 63, 64, 65, 100, 200};
        int w = widths[rng() % (sizeof widths / sizeof widths[0])];
        mpz_class z = 0;
        for (int i = 0; i < w; i += 64) {
            z = (z << 64) + mpz_class(std::to_string(rng()));
        }
        mpz_fdiv_r_2exp(z.get_mpz_t(), z.get_mpz_t(), w);
        switch (rng() % 4) {
        case 0:  // the boundary itself
            z = (mpz_class(1) << w) - (rng() % 3);
            break;
        default:
            break;
        }
        return (rng() & 1) ? mpz_class(-z) : z;
    }
    QNumber value(mpq_class *ref, bool integral = false)
    {
        mpz_class n = integer();
        mpz_class d = integral || rng() % 3 == 0 ? mpz_class(1) : integer();
        if (d == 0) {
            d = 1;
        }
        *ref = mpq_class(n, d);
        ref->canonicalize();
        QNumber q = QNumber::from_str(ref->get_str());
        if (rng() & 1) {
            // Same value in big form: through an intermediate that overflows.
            QNumber big = QNumber::from_str("100000000000000000000000");
            q += big;
            q -= big;
        }
        return q;
    }
};

} // namespace

TEST(QNumber, ArithmeticAndOrderMatchGmp)
{
    Gen gen;
    for (int i = 0; i < 20000; ++i) {
        mpq_class ra, rb;
        QNumber a = gen.value(&ra), b = gen.value(&rb);
        ASSERT_EQ(ra, to_mpq(a));
        ASSERT_EQ(mpq_class(ra + rb), to_mpq(a + b)) << a << " + " << b;
        ASSERT_EQ(mpq_class(ra - rb), to_mpq(a - b)) << a << " - " << b;
        ASSERT_EQ(mpq_class(ra * rb), to_mpq(a * b)) << a << " * " << b;
        if (rb != 0) {
            ASSERT_EQ(mpq_class(ra / rb), to_mpq(a / b)) << a << " / " << b;
        }
        ASSERT_EQ(ra < rb, a < b) << a << " < " << b;
        ASSERT_EQ(ra == rb, a == b);
        ASSERT_EQ(ra <= rb, a <= b);
        ASSERT_EQ(ra >= rb, a >= b);
        mpz_class fl, cl;
        mpz_fdiv_q(fl.get_mpz_t(), ra.get_num_mpz_t(), ra.get_den_mpz_t());
        mpz_cdiv_q(cl.get_mpz_t(), ra.get_num_mpz_t(), ra.get_den_mpz_t());
        ASSERT_EQ(mpq_class(fl), to_mpq(a.floor())) << a;
        ASSERT_EQ(mpq_class(cl), to_mpq(a.ceil())) << a;
        // Text round trip, same text as GMP.
        ASSERT_EQ(ra.get_str(), a.to_str());
        ASSERT_EQ(a, QNumber::from_str(a.to_str()));
        // Equal values hash alike whatever their forms.
        QNumber copy = QNumber::from_str(a.to_str());
        ASSERT_EQ(a.hash(), copy.hash()) << a;
        // Mixed operations with a machine word on the right.
        long w = static_cast<long>(gen.rng());
        mpq_class rw(std::to_string(w));
        ASSERT_EQ(mpq_class(ra + rw), to_mpq(a + w));
        ASSERT_EQ(mpq_class(ra - rw), to_mpq(a - w));
        ASSERT_EQ(mpq_class(ra * rw), to_mpq(a * w));
    }
}

TEST(QNumber, IntegerOperationsMatchGmp)
{
    Gen gen;
    for (int i = 0; i < 20000; ++i) {
        mpq_class ra, rb;
        QNumber a = gen.value(&ra, true), b = gen.value(&rb, true);
        mpz_class za = ra.get_num(), zb = rb.get_num();
        mpz_class g, l;
        mpz_gcd(g.get_mpz_t(), za.get_mpz_t(), zb.get_mpz_t());
        mpz_lcm(l.get_mpz_t(), za.get_mpz_t(), zb.get_mpz_t());
        ASSERT_EQ(mpq_class(g), to_mpq(trux::gcd(a, b))) << a << " " << b;
        ASSERT_EQ(mpq_class(l), to_mpq(trux::lcm(a, b))) << a << " " << b;
        if (zb != 0) {
            QNumber q, r;
            a.divmod(b, q, r);
            mpz_class zq, zr;
            if (a.is_small() && b.is_small()) {
                mpz_tdiv_qr(zq.get_mpz_t(), zr.get_mpz_t(), za.get_mpz_t(), zb.get_mpz_t());
            } else {
                mpz_fdiv_qr(zq.get_mpz_t(), zr.get_mpz_t(), za.get_mpz_t(), zb.get_mpz_t());
            }
            ASSERT_EQ(mpq_class(zq), to_mpq(q)) << a << " divmod " << b;
            ASSERT_EQ(mpq_class(zr), to_mpq(r)) << a << " divmod " << b;
        }
    }
}

TEST(QNumber, WordBoundaryGoesBig)
{
    QNumber max(9223372036854775807L);
    QNumber s = max + QNumber(1L);
    EXPECT_FALSE(s.is_small());
    EXPECT_EQ("9223372036854775808", s.to_str());
    QNumber m = QNumber(-9223372036854775807L) - QNumber(1L);
    EXPECT_FALSE(m.is_small());
    EXPECT_EQ("-9223372036854775808", m.to_str());
    EXPECT_FALSE(QNumber(LONG_MIN).is_small());
    EXPECT_FALSE((QNumber(1L << 62) * 2L).is_small());
    EXPECT_FALSE((-QNumber(1L << 62) * 2L).is_small());

    QNumber half(1, 2);
    QNumber one = half + half;
    EXPECT_TRUE(one.is_small());
    EXPECT_EQ("1", one.to_str());
    QNumber sixth(1, 6);
    EXPECT_EQ("0", (sixth - sixth).to_str());

    QNumber p62 = (QNumber(1L << 62) * 4L) / QNumber(4L);
    EXPECT_FALSE(p62.is_small());
    EXPECT_EQ(QNumber(1L << 62), p62);
    EXPECT_EQ(QNumber(1L << 62).hash(), p62.hash());

    // A small value assigned into a big number keeps the big form; equality
    // and hash still see the same value.
    QNumber big = QNumber::from_str("123456789012345678901234567890");
    big = QNumber(3, 4);
    EXPECT_FALSE(big.is_small());
    EXPECT_EQ(QNumber(3, 4), big);
    EXPECT_EQ(QNumber(3, 4).hash(), big.hash());

    // From C++ GMP integers and expressions: small when both parts fit an
    // int, reduced either way.
    mpz_class six(6), eight(8), wide("12345678901");
    QNumber q(six * 2, eight);
    EXPECT_TRUE(q.is_small());
    EXPECT_EQ(QNumber(3, 2), q);
    QNumber w(wide * 2, mpz_class(4));
    EXPECT_FALSE(w.is_small());
    EXPECT_EQ(QNumber(12345678901L, 2L), w);
}

// Order and equality of every pair from a table of integers and fractions,
// each in both forms (a big record may hold a value that fits a word), so
// that every mix of forms and denominators meets every other.
TEST(QNumber, OrderOfEveryFormPairMatchesGmp)
{
    const char *texts[] = {"-1606938044258990275541962092341162602522202993782792835301376",
                           "-18446744073709551616", "-9223372036854775808", "-5", "-1/2", "0", "1/3", "5",
                           // Small fractions whose reduced cross products overflow a word.
                           "-9223372036854775807/3", "9223372036854775807/2", "9223372036854775806/3",
                           "4611686018427387904/9223372036854775807", "6/9223372036854775807",
                           "9223372036854775807", "18446744073709551616",
                           "1606938044258990275541962092341162602522202993782792835301376",
                           "1606938044258990275541962092341162602522202993782792835301377",
                           "1606938044258990275541962092341162602522202993782792835301376/3"};
    std::vector<QNumber> vals;
    std::vector<mpq_class> refs;
    for (const char *t : texts) {
        mpq_class r(t);
        r.canonicalize();
        QNumber q = QNumber::from_str(t);
        vals.push_back(q);
        refs.push_back(r);
        QNumber b = QNumber::from_str("123456789012345678901234567890");
        b = q;
        ASSERT_FALSE(b.is_small()) << t;
        vals.push_back(b);
        refs.push_back(r);
    }
    for (size_t i = 0; i < vals.size(); ++i) {
        for (size_t j = 0; j < vals.size(); ++j) {
            EXPECT_EQ(refs[i] < refs[j], vals[i] < vals[j]) << vals[i] << " < " << vals[j];
            EXPECT_EQ(refs[i] == refs[j], vals[i] == vals[j]) << vals[i] << " == " << vals[j];
            EXPECT_EQ(sgn(refs[i]), vals[i].sign()) << vals[i];
        }
    }
}

// Which form a product with zero takes: a small zero operand makes a big
// non-integer receiver small 0/1; a big zero operand is cancelled like any
// other big operand and leaves the receiver big. Equality and hash agree.
TEST(QNumber, ProductWithZeroForms)
{
    QNumber big_zero = QNumber::from_str("1180591620717411303424");
    const QNumber same = big_zero;
    big_zero -= same;
    ASSERT_FALSE(big_zero.is_small());
    struct Case {
        QNumber receiver;
        QNumber operand;
        bool small;
    };
    const Case cases[] = {
        {QNumber(5, 3), big_zero, false},
        {QNumber::from_str("1180591620717411303425/7"), big_zero, false},
        {QNumber::from_str("1180591620717411303425/7"), QNumber(0L), true},
        {QNumber::from_str("1180591620717411303425"), QNumber(0L), false},
        {QNumber(5, 3), QNumber(0L), true},
    };
    for (const Case &c : cases) {
        QNumber r = c.receiver;
        r *= c.operand;
        EXPECT_EQ(c.small, r.is_small()) << c.receiver << " * " << c.operand;
        EXPECT_EQ(QNumber(0L), r);
        EXPECT_EQ("0", r.to_str());
        EXPECT_EQ(QNumber(0L).hash(), r.hash());
    }
}

TEST(QNumber, FromStrAndTextForms)
{
    struct Case {
        const char *text;
        const char *value;
    };
    const Case cases[] = {
        {"1.25", "5/4"},   {"12e3", "12000"}, {"1.5e-3", "3/2000"}, {"3/4", "3/4"},
        {"", "0"},         {"-", "0"},        {"-1.25", "-5/4"},    {"6/8", "3/4"},
        {"9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", "9223372036854775808"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"0.001", "1/1000"}, {"2E2", "200"},
        // The exponent is read as a number: blanks before it and text after
        // it do not count.
        {"1e5x", "100000"}, {"1e 5", "100000"}, {"1.5e+2", "150"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.value, QNumber::from_str(c.text).to_str()) << c.text;
    }
    EXPECT_FALSE(QNumber::from_str("-9223372036854775808").is_small());
    EXPECT_FALSE(QNumber::from_str("9223372036854775808").is_small());
    EXPECT_TRUE(QNumber::from_str("9223372036854775807").is_small());

    // An exponent whose power of ten cannot be built is rejected, not computed
    // (computing 10^999999999999 aborts the process in GMP).
    for (const char *bad : {"1/0", "1.2.3", "1e", "abc", "1.5/2", "--1", "1e2x3.4.5", "1e9999999999",
                            "1e999999999999", "2.5e-9999999999", "1.5e+", "2e3.0"}) {
        try {
            QNumber::from_str(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const trux::Exception &e) {
            EXPECT_EQ(std::string("invalid argument to Number::from_str: ") + bad, e.get_msg());
        }
    }

    EXPECT_EQ("-3/4", QNumber(-3, 4).to_str());
    EXPECT_EQ("5", QNumber(5L).to_str());
    EXPECT_EQ("0.333", QNumber(1, 3).to_float_str(3));
    std::ostringstream os;
    os << QNumber(7, -21);
    EXPECT_EQ("-1/3", os.str());
}

TEST(QNumber, FloorDecomposeDivmod)
{
    EXPECT_EQ(QNumber(-4L), QNumber(-7, 2).floor());
    EXPECT_EQ(QNumber(-3L), QNumber(-7, 2).ceil());
    QNumber x(-7, 2);
    QNumber ip = x.self_decompose();
    EXPECT_EQ(QNumber(-3L), ip);
    EXPECT_TRUE(ip.is_small());
    EXPECT_EQ(QNumber(-1, 2), x);
    // The big form floors instead.
    QNumber y = QNumber::from_str("-100000000000000000000001/2");
    QNumber yi = y.self_decompose();
    EXPECT_EQ(QNumber::from_str("-50000000000000000000001"), yi);
    EXPECT_EQ(QNumber(1, 2), y);

    QNumber q, r;
    QNumber(-7L).divmod(QNumber(2L), q, r);
    EXPECT_EQ(QNumber(-3L), q);
    EXPECT_EQ(QNumber(-1L), r);
    int iv = 0;
    EXPECT_TRUE(QNumber(-2147483647L - 1).get_int(&iv));
    EXPECT_EQ(-2147483647 - 1, iv);
    EXPECT_FALSE(QNumber(2147483648L).get_int(&iv));
    EXPECT_FALSE(QNumber(1, 2).get_int(&iv));
    EXPECT_EQ(QNumber(2, 3), QNumber(3, 2).inv());
    EXPECT_EQ(QNumber(-2, 3), QNumber(-3, 2).inv());
    EXPECT_THROW(QNumber().inv(), trux::Exception);

    EXPECT_EQ(6, trux::gcd(12L, -18L));
    EXPECT_EQ(5, trux::gcd(0L, -5L));
    EXPECT_EQ(0, trux::gcd(0L, 0L));
    EXPECT_EQ(1000, trux::gcd(1000L, 1000L));  // through the cache, twice
    EXPECT_EQ(1000, trux::gcd(1000L, 1000L));
}

TEST(QNumber, ZeroDenominatorThrowsDivisionByZero)
{
    auto expect_div0 = [](auto make) {
        try {
            make();
            ADD_FAILURE() << "no exception";
        } catch (const trux::Exception &e) {
            EXPECT_EQ("division by zero", e.get_msg());
        }
    };
    expect_div0([] { QNumber r(1, 0); return r.to_str(); });
    expect_div0([] { QNumber r(LONG_MIN, 0); return r.to_str(); });
    expect_div0([] { QNumber r(0L, 0L); return r.to_str(); });
    mpz_class one(1), zero(0);
    expect_div0([&] { QNumber r(one.get_mpz_t(), zero.get_mpz_t()); return r.to_str(); });
}

TEST(QNumber, SmallArithmeticDoesNotAllocate)
{
    static long gmp_allocs = 0;
    void *(*old_alloc)(size_t);
    void *(*old_realloc)(void *, size_t, size_t);
    void (*old_free)(void *, size_t);
    mp_get_memory_functions(&old_alloc, &old_realloc, &old_free);
    static void *(*base_alloc)(size_t) = old_alloc;
    static void *(*base_realloc)(void *, size_t, size_t) = old_realloc;
    mp_set_memory_functions([](size_t n) { ++gmp_allocs; return base_alloc(n); },
                            [](void *p, size_t o, size_t n) { ++gmp_allocs; return base_realloc(p, o, n); },
                            old_free);
    QNumber acc(1, 3), step(5, 7), prod(1L);
    long before = g_news.load();
    gmp_allocs = 0;
    for (int i = 0; i < 1000; ++i) {
        acc += step;
        acc -= QNumber(1, 2);
        prod = acc * step;
        prod /= QNumber(3, 11);
        (void)(acc < prod);
        (void)(acc == prod);
        acc *= QNumber(1, 1);
        acc -= 1L;
    }
    long news = g_news.load() - before;
    mp_set_memory_functions(old_alloc, old_realloc, old_free);
    EXPECT_TRUE(acc.is_small());
    EXPECT_EQ(0, news);
    EXPECT_EQ(0, gmp_allocs);
}
