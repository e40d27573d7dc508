// The interval domain and the interval propagator of the interval FP
// engine: the packed order, entailment and minimisation of bounds, a few
// fixed projections, and soundness of every projection against IEEE
// arithmetic: random points inside random intervals that satisfy a literal
// over an operation must survive the propagation of that literal, in every
// rounding mode, with the rounding operand a constant, a variable of known
// value or a variable of unknown value.
#include "smt/fp/fpicdomain.h"
#include "smt/fp/fpicp.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/softfloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>

namespace trux {
namespace {

using fp::FpBoundElement;
using fp::FpIcp;
using fp::FpIntervalDomain;
using fp::FpValueElement;
using fp::FpValueInterval;

IEEEFloat num(const IEEEFloat::format &f, double d)
{
    return IEEEFloat::from_number(QNumber(static_cast<long>(d * 1024)) / QNumber(1024L), f,
                                  IEEEFloat::ROUND_NEAREST_EVEN);
}

IEEEFloat special(const IEEEFloat::format &f, int k)
{
    IEEEFloat v(f, IEEEFloat::ROUND_NEAREST_EVEN);
    switch (k) {
    case 0: v.self_nan(); break;
    case 1: v.self_inf(false); break;
    case 2: v.self_inf(true); break;
    case 3: v.self_zero(false); break;
    default: v.self_zero(true); break;
    }
    return v;
}

TEST(FpIntervalDomain, PackedOrderAndEntailment)
{
    IEEEFloat::format f(8, 23);
    IEEEFloat nan = special(f, 0), pinf = special(f, 1), ninf = special(f, 2), pz = special(f, 3),
              nz = special(f, 4), one = num(f, 1), two = num(f, 2), mone = num(f, -1);
    // NaN < -inf < -1 < -0 < +0 < 1 < 2 < +inf
    std::vector<IEEEFloat> chain{nan, ninf, mone, nz, pz, one, two, pinf};
    for (size_t i = 0; i < chain.size(); ++i)
        for (size_t j = 0; j < chain.size(); ++j) {
            EXPECT_EQ(packed_lt(chain[i], chain[j]), i < j) << i << " " << j;
            EXPECT_EQ(packed_eq(chain[i], chain[j]), i == j) << i << " " << j;
        }

    TermManager mgr;
    const Term_ *t = mgr.make_constant(mgr.make_symbol("t", mgr.get_fp_type(8, 23)));
    const Term_ *u = mgr.make_constant(mgr.make_symbol("u", mgr.get_fp_type(8, 23)));
    FpIntervalDomain dom(&mgr);
    auto L = [&](const Term_ *x, const IEEEFloat &v) { return dom.new_element(x, true, v); };
    auto U = [&](const Term_ *x, const IEEEFloat &v) { return dom.new_element(x, false, v); };
    const FpBoundElement *x = L(t, one);
    EXPECT_TRUE(dom.leq(dom.bottom(), x));
    EXPECT_TRUE(dom.leq(x, dom.top()));
    EXPECT_TRUE(dom.leq(x, x));
    EXPECT_FALSE(dom.leq(dom.top(), x));
    EXPECT_FALSE(dom.leq(x, dom.bottom()));
    EXPECT_FALSE(dom.leq(L(t, nz), L(t, pz)));
    EXPECT_TRUE(dom.leq(L(t, pz), L(t, nz)));
    EXPECT_TRUE(dom.leq(U(t, nz), U(t, pz)));
    EXPECT_TRUE(dom.leq(L(t, ninf), L(t, nan)));
    EXPECT_FALSE(dom.leq(L(t, nan), L(t, ninf)));
    EXPECT_FALSE(dom.leq(L(t, one), U(t, two)));
    EXPECT_FALSE(dom.leq(L(t, two), L(u, one)));

    std::vector<const FpBoundElement *> v{L(t, two), U(u, num(f, 5)), L(t, one), U(u, num(f, 7))};
    dom.remove_redundant(v, nullptr);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]->to_str(), "MI(t >= " + one.to_str() + ")");
    EXPECT_EQ(v[1]->to_str(), "MI(u <= " + num(f, 7).to_str() + ")");

    FpValueInterval c, w;
    c.init(&mgr, mgr.make_fp_bits_number(one.get_bits(), 8, 23));
    EXPECT_TRUE(c.singleton());
    w.init(&mgr, t);
    EXPECT_FALSE(w.singleton());
    EXPECT_EQ(w.get_nan(), l_Undef);
    w.upper.back() = mone;
    w.lower.back() = one;
    EXPECT_EQ(w.get_nan(), l_False);
}

// The fixed elements: top is entailed by everything and entails nothing
// but itself, bottom the other way round; in particular top does not
// entail bottom although neither has a term and both hold the default
// value, which the content comparison alone would take as equal.
TEST(FpIntervalDomain, FixedElementsAndFlags)
{
    TermManager mgr;
    FpIntervalDomain dom(&mgr);
    EXPECT_TRUE(dom.leq(dom.top(), dom.top()));
    EXPECT_TRUE(dom.leq(dom.bottom(), dom.bottom()));
    EXPECT_TRUE(dom.leq(dom.bottom(), dom.top()));
    EXPECT_FALSE(dom.leq(dom.top(), dom.bottom()));
    EXPECT_EQ(dom.top()->to_str(), "MI(<NULL> <= " + dom.top()->value.to_str() + ")");

    // The packed comparisons leave the soft-float flags cleared.
    IEEEFloat::format f(5, 10);
    IEEEFloat a = num(f, 1), b = special(f, 0);
    swflt::float_exception_flags = 1;
    EXPECT_TRUE(IEEEFloat::Packed(b) < IEEEFloat::Packed(a));
    EXPECT_EQ(swflt::float_exception_flags, 0);
    swflt::float_exception_flags = 1;
    EXPECT_FALSE(IEEEFloat::Packed(a) == IEEEFloat::Packed(b));
    EXPECT_EQ(swflt::float_exception_flags, 0);

    // A numeral of another sort starts as a singleton of the (0, 0) format.
    FpValueInterval r;
    r.init(&mgr, mgr.make_number(5));
    EXPECT_TRUE(r.singleton());
    EXPECT_EQ(r.info.size(), 1u);
}

struct IcpFixture {
    TermManager mgr;
    StdTermSimplifier simp{&mgr};
    IcpFixture()
    {
        mgr.simplifier = &simp;
        mgr.simplification_enabled = false;
    }
    ~IcpFixture() { mgr.simplifier = nullptr; }
    const Term_ *var(const std::string &n, size_t e, size_t m)
    {
        return mgr.make_constant(mgr.make_symbol(n.c_str(), mgr.get_fp_type(e, m)));
    }
};

// Fixed cases from the projections' definitions.
TEST(FpIcp, FixedProjections)
{
    IcpFixture F;
    IEEEFloat::format f(8, 23);
    const Term_ *x = F.var("x", 8, 23), *y = F.var("y", 8, 23);
    const Term_ *rv = F.mgr.make_constant(F.mgr.make_symbol("r", F.mgr.get_fprounding_type()));
    FpValueElement val;
    FpIcp icp(&F.mgr);
    auto set = [&](const Term_ *t, const IEEEFloat &lo, const IEEEFloat &hi) {
        FpValueInterval &i = val[t];
        i.init(&F.mgr, t);
        i.lower.back() = lo;
        i.upper.back() = hi;
    };
    // fp.lt (x, y) with Y = [-5, +0]: X's upper bound is the negative least subnormal.
    set(x, special(f, 2), special(f, 1));
    set(y, num(f, -5), special(f, 3));
    icp.set_current(&val);
    FpIcp::ProjData d;
    d.first = x;
    d.second = y;
    ASSERT_EQ(icp.proj_lt_arg1(d), x);
    IEEEFloat nls = special(f, 4);
    nls.next_representable(false);
    EXPECT_TRUE(packed_eq(icp.domain(x).hi(), nls));
    // fp.leq (x, y) with Y = [-5, -0]: the upper bound of X becomes +0.
    set(y, num(f, -5), special(f, 4));
    icp.set_current(&val);
    ASSERT_EQ(icp.proj_le_arg1(d), x);
    EXPECT_TRUE(packed_eq(icp.domain(x).hi(), special(f, 3)));
    // Addition of 1 and 2^-30 with an unknown rounding mode: [1, 1 + 2^-23];
    // with nearest-even: [1, 1].
    const Term_ *z = F.mgr.make_fp_add(rv, x, y);
    IEEEFloat tiny = IEEEFloat::from_number(QNumber(1L) / QNumber(1073741824L), f, IEEEFloat::ROUND_NEAREST_EVEN);
    set(x, num(f, 1), num(f, 1));
    set(y, tiny, tiny);
    icp.set_current(&val);
    FpIcp::ProjData a;
    a.result = z;
    a.first = x;
    a.second = y;
    a.rounding = rv;
    ASSERT_EQ(icp.proj_add_direct(a), z);
    IEEEFloat next1 = num(f, 1);
    next1.next_representable(true);
    EXPECT_TRUE(packed_eq(icp.domain(z).lo(), num(f, 1)));
    EXPECT_TRUE(packed_eq(icp.domain(z).hi(), next1));
    icp.set_rounding_value(rv, IEEEFloat::ROUND_NEAREST_EVEN);
    icp.set_current(&val);
    ASSERT_EQ(icp.proj_add_direct(a), z);
    EXPECT_TRUE(icp.domain(z).singleton());
    // Inverse of addition with Z = {4}, Y = {1}: X = [3, 3 + 2^-22].
    set(z, num(f, 4), num(f, 4));
    set(y, num(f, 1), num(f, 1));
    set(x, special(f, 2), special(f, 1));
    icp.set_current(&val);
    ASSERT_EQ(icp.proj_add_inv1(a), x);
    IEEEFloat three = num(f, 3), up = three;
    up.next_representable(true);
    EXPECT_TRUE(packed_eq(icp.domain(x).lo(), three));
    EXPECT_TRUE(packed_eq(icp.domain(x).hi(), up)) << icp.domain(x).hi().to_str();
    // A quotient over {+inf} with X = [1, +inf]: the corner +inf / +inf is
    // NaN, the others +0, so z is NaN or at most +0.
    const Term_ *q = F.mgr.make_fp_div(rv, x, y);
    set(x, num(f, 1), special(f, 1));
    set(y, special(f, 1), special(f, 1));
    val[q].init(&F.mgr, q);
    icp.set_current(&val);
    FpIcp::ProjData qd = a;
    qd.result = q;
    ASSERT_EQ(icp.proj_div_direct(qd), q);
    EXPECT_TRUE(icp.domain(q).lo().is_nan());
    EXPECT_TRUE(packed_eq(icp.domain(q).hi(), special(f, 3))) << icp.domain(q).hi().to_str();
    // z = x * y with Z = Y = {+inf}: every positive x stays (1 * inf = inf).
    const Term_ *m = F.mgr.make_fp_mul(rv, x, y);
    set(m, special(f, 1), special(f, 1));
    set(x, special(f, 2), special(f, 1));
    icp.set_current(&val);
    FpIcp::ProjData md = a;
    md.result = m;
    icp.proj_mul_inv1(md);
    EXPECT_TRUE(icp.domain(x).contains(num(f, 1)));
    EXPECT_TRUE(icp.domain(x).contains(special(f, 1)));
    // z = x * y over [-0, +inf] * [-inf, +0]: the corner -0 * -inf is NaN and
    // stands for -0 * -max = +0, above every other corner.
    set(x, special(f, 4), special(f, 1));
    set(y, special(f, 2), special(f, 3));
    set(m, num(f, -1), IEEEFloat::max_value(f));
    icp.set_current(&val);
    icp.proj_mul_direct(md);
    EXPECT_TRUE(icp.domain(m).contains(special(f, 3))) << icp.domain(m).hi().to_str();
    // not fp.isZero on [-0, +0]: empty.
    set(x, special(f, 4), special(f, 3));
    icp.set_current(&val);
    FpIcp::ProjData c;
    c.first = x;
    icp.proj_iszero_neg(c);
    EXPECT_TRUE(icp.domain(x).empty());
}

// Fixed cases of the arithmetic projections, one row each: the special
// values, a NaN that must stay possible, the both-zeros rule of an inverse
// sum, corners that are never computed, and the bounds that must keep a
// solution (an underflowing product, a quotient by zero). Result: the
// target's interval, empty, or no change (null).
TEST(FpIcp, ArithmeticProjectionEdgeCases)
{
    IcpFixture F;
    const IEEEFloat::format f(8, 23), g(11, 52);
    const Term_ *x = F.var("x", 8, 23), *y = F.var("y", 8, 23);
    const Term_ *rne = F.mgr.make_fprounding_even();
    const IEEEFloat nan = special(f, 0), pinf = special(f, 1), minf = special(f, 2), pz = special(f, 3),
                    mz = special(f, 4), maxf = IEEEFloat::max_value(f);
    IEEEFloat least = pz, after1 = num(f, 1);
    least.packed_next(true);
    after1.next_representable(true);
    const IEEEFloat half = IEEEFloat::from_number(QNumber(1L) / QNumber(2L), f, IEEEFloat::ROUND_NEAREST_EVEN);
    enum Op { ADD, MUL, DIV, NEG, CAST };
    enum Want { NONE, INTERVAL, EMPTY, CONTAINS };
    struct Iv {
        IEEEFloat lo, hi;
    };
    const Iv full{nan, pinf};
    struct Case {
        const char *what;
        Op op;
        FpIcp::Projection proj;
        char target;
        Iv X, Y, Z;
        Want want;
        Iv expect; // INTERVAL: the interval; CONTAINS: a value (lo) it keeps
    };
    const std::vector<Case> cases = {
        {"+inf + -inf", ADD, &FpIcp::proj_add_direct, 'z', {pinf, pinf}, {minf, minf}, full, INTERVAL, {nan, nan}},
        {"+inf + -inf, z already NaN", ADD, &FpIcp::proj_add_direct, 'z', {pinf, pinf}, {minf, minf}, {nan, nan}, NONE, {}},
        {"+inf + -inf, z in [1, 2]", ADD, &FpIcp::proj_add_direct, 'z', {pinf, pinf}, {minf, minf}, {num(f, 1), num(f, 2)}, EMPTY, {}},
        {"+inf + +inf", ADD, &FpIcp::proj_add_direct, 'z', {pinf, pinf}, {pinf, pinf}, full, INTERVAL, {pinf, pinf}},
        {"y may be NaN", ADD, &FpIcp::proj_add_direct, 'z', {num(f, 1), num(f, 1)}, {nan, num(f, 2)}, full, NONE, {}},
        {"inverse sum of zeros", ADD, &FpIcp::proj_add_inv1, 'x', full, {mz, pz}, {mz, pz}, INTERVAL, {mz, pz}},
        {"inverse sum at +inf", ADD, &FpIcp::proj_add_inv1, 'x', full, {num(f, 1), num(f, 1)}, {pinf, pinf}, INTERVAL, {maxf, pinf}},
        {"inverse onto NaN", ADD, &FpIcp::proj_add_inv1, 'x', {nan, nan}, {num(f, 1), num(f, 1)}, {nan, nan}, NONE, {}},
        {"+inf * +0", MUL, &FpIcp::proj_mul_direct, 'z', {pinf, pinf}, {pz, pz}, full, INTERVAL, {nan, nan}},
        {"+inf * [+0, 1]", MUL, &FpIcp::proj_mul_direct, 'z', {pinf, pinf}, {pz, num(f, 1)}, full, NONE, {}},
        {"[1, +inf] * [-1, 1] keeps NaN", MUL, &FpIcp::proj_mul_direct, 'z', {num(f, 1), pinf}, {num(f, -1), num(f, 1)}, full, CONTAINS, {nan, nan}},
        {"underflow to +0 keeps the least x", MUL, &FpIcp::proj_mul_inv1, 'x', full, {half, half}, {pz, pz}, CONTAINS, {least, least}},
        {"[1, 2] / +0", DIV, &FpIcp::proj_div_direct, 'z', {num(f, 1), num(f, 2)}, {pz, pz}, full, INTERVAL, {pinf, pinf}},
        {"[+0, 2] / +0", DIV, &FpIcp::proj_div_direct, 'z', {pz, num(f, 2)}, {pz, pz}, full, NONE, {}},
        {"+0 / +0", DIV, &FpIcp::proj_div_direct, 'z', {pz, pz}, {pz, pz}, full, INTERVAL, {nan, nan}},
        // The NaN corner +inf / +inf stands for max / +inf = +0, above the
        // corners -1 / +inf = -0.
        {"[-1, +inf] / +inf keeps +0", DIV, &FpIcp::proj_div_direct, 'z', {num(f, -1), pinf}, {pinf, pinf}, full, CONTAINS, {pz, pz}},
        {"[1, 2] / [+0, 1]: no corners", DIV, &FpIcp::proj_div_direct, 'z', {num(f, 1), num(f, 2)}, {pz, num(f, 1)}, full, NONE, {}},
        {"1 / y = +inf keeps y = +0", DIV, &FpIcp::proj_div_inv2, 'y', {num(f, 1), num(f, 1)}, {pz, num(f, 1)}, {pinf, pinf}, CONTAINS, {pz, pz}},
        // The corner bounds around -1 / +inf end at the negative least
        // subnormal and would drop y = -0, where -1 / -0 = +inf.
        {"-1 / y = +inf keeps y = -0", DIV, &FpIcp::proj_div_inv2, 'y', {num(f, -1), num(f, -1)}, {num(f, -1), mz}, {pinf, pinf}, CONTAINS, {mz, mz}},
        {"-[NaN, 5]", NEG, &FpIcp::proj_neg_direct, 'z', {nan, num(f, 5)}, {}, full, NONE, {}},
        {"cast inverse from -inf", CAST, &FpIcp::proj_cast_inv, 'x', full, {}, {special(g, 2), IEEEFloat::from_number(QNumber(1L), g, IEEEFloat::ROUND_NEAREST_EVEN)}, INTERVAL, {minf, after1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Term_ *z = nullptr;
        FpIcp::ProjData d;
        d.first = x;
        switch (c.op) {
        case ADD: z = F.mgr.make_fp_add(rne, x, y); break;
        case MUL: z = F.mgr.make_fp_mul(rne, x, y); break;
        case DIV: z = F.mgr.make_fp_div(rne, x, y); break;
        case NEG: z = F.mgr.make_fp_neg(x); break;
        case CAST: z = F.mgr.make_fp_cast(11, 52, rne, x); break;
        }
        d.result = z;
        if (c.op != NEG) d.rounding = rne;
        if (c.op == ADD || c.op == MUL || c.op == DIV) d.second = y;
        FpValueElement val;
        auto set = [&](const Term_ *t, const Iv &i) {
            FpValueInterval &v = val[t];
            v.init(&F.mgr, t);
            if (i.lo.get_format().exp_width == 0) return;
            v.lower.back() = i.lo;
            v.upper.back() = i.hi;
        };
        set(x, c.X);
        if (d.second) set(y, c.Y);
        set(z, c.Z);
        FpIcp icp(&F.mgr);
        icp.set_current(&val);
        const Term_ *t = c.target == 'x' ? x : c.target == 'y' ? y : z;
        const Term_ *r = (icp.*c.proj)(d);
        const FpValueInterval &T = icp.domain(t);
        switch (c.want) {
        case NONE: EXPECT_EQ(r, nullptr) << T.to_str(); break;
        case EMPTY:
            EXPECT_EQ(r, t);
            EXPECT_TRUE(T.empty()) << T.to_str();
            break;
        case INTERVAL:
            EXPECT_EQ(r, t);
            EXPECT_TRUE(packed_eq(T.lo(), c.expect.lo) && packed_eq(T.hi(), c.expect.hi)) << T.to_str();
            break;
        case CONTAINS: EXPECT_TRUE(T.contains(c.expect.lo)) << T.to_str(); break;
        }
    }
    // A zero operand makes a difference exact.
    EXPECT_TRUE(packed_eq(FpIcp::theta_round(FpIcp::OP_SUB, true, pz, num(f, 5), true), num(f, -5)));
}

// The queue of a literal: the direct projections of the operations below
// its atom (innermost first), then the literal's own, then the inverse
// ones; the operation projections are built once per atom and shared by
// its two literals. Opaque terms (a function application, an
// if-then-else) hide what is below them.
TEST(FpIcp, SetUpQueuesOperationsThenTheLiteralThenInverses)
{
    IcpFixture F;
    TermManager &m = F.mgr;
    const Term_ *x = F.var("x", 8, 23), *y = F.var("y", 8, 23), *z = F.var("z", 8, 23), *a = F.var("a", 8, 23);
    const Term_ *r = m.make_constant(m.make_symbol("r", m.get_fprounding_type()));
    using P = FpIcp::Projection;
    // The queue as names, a group of projections of equal rank sorted.
    auto names = [](const FpIcp &icp, const std::vector<std::pair<P, std::string>> &known) {
        std::vector<std::string> out;
        for (const FpIcp::ProjConstr *c : icp.get_queue()) {
            std::string n = "?";
            for (auto &k : known)
                if (k.first == c->proj) n = k.second;
            out.push_back(n);
        }
        return out;
    };
    const std::vector<std::pair<P, std::string>> known = {
        {&FpIcp::proj_add_direct, "add"},     {&FpIcp::proj_add_inv1, "add-1"},    {&FpIcp::proj_add_inv2, "add-2"},
        {&FpIcp::proj_mul_direct, "mul"},     {&FpIcp::proj_mul_inv1, "mul-1"},    {&FpIcp::proj_mul_inv2, "mul-2"},
        {&FpIcp::proj_lt_arg1, "lt1"},        {&FpIcp::proj_lt_arg2, "lt2"},       {&FpIcp::proj_lt_neg_arg1, "!lt1"},
        {&FpIcp::proj_lt_neg_arg2, "!lt2"},   {&FpIcp::proj_eq_arg1, "eq1"},       {&FpIcp::proj_eq_arg2, "eq2"}};
    using V = std::vector<std::string>;
    auto sorted = [](V v, size_t from, size_t to) {
        std::sort(v.begin() + from, v.begin() + to);
        return v;
    };

    const Term_ *lt = m.make_fp_lt(x, m.make_fp_add(r, y, z));
    {
        FpIcp icp(&m);
        icp.init_propagation(TheoryLit(lt, false));
        EXPECT_EQ(sorted(sorted(names(icp, known), 1, 3), 3, 5), (V{"add", "lt1", "lt2", "add-1", "add-2"}));
        icp.init_propagation(TheoryLit(lt, true));
        EXPECT_EQ(sorted(sorted(names(icp, known), 1, 3), 3, 5), (V{"add", "!lt1", "!lt2", "add-1", "add-2"}));
        icp.init_propagation(TheoryLit(lt, false));
        EXPECT_EQ(sorted(sorted(names(icp, known), 1, 3), 3, 5), (V{"add", "lt1", "lt2", "add-1", "add-2"}));
    }
    {
        // The other order of set-up gives the same queues.
        FpIcp icp(&m);
        icp.init_propagation(TheoryLit(lt, true));
        EXPECT_EQ(sorted(sorted(names(icp, known), 1, 3), 3, 5), (V{"add", "!lt1", "!lt2", "add-1", "add-2"}));
        icp.init_propagation(TheoryLit(lt, false));
        EXPECT_EQ(sorted(sorted(names(icp, known), 1, 3), 3, 5), (V{"add", "lt1", "lt2", "add-1", "add-2"}));
    }
    {
        // x = (a + y) * z: the inner operation first, among the direct and
        // among the inverse projections.
        FpIcp icp(&m);
        icp.init_propagation(TheoryLit(m.make_equal(x, m.make_fp_mul(r, m.make_fp_add(r, a, y), z)), false));
        EXPECT_EQ(sorted(sorted(sorted(names(icp, known), 2, 4), 4, 6), 6, 8),
                  (V{"add", "mul", "eq1", "eq2", "add-1", "add-2", "mul-1", "mul-2"}));
    }
    {
        FpIntervalDomain d(&m);
        FpIcp icp(nullptr, d, false, 1);
        icp.init_propagation(TheoryLit(lt, false));
        EXPECT_EQ(sorted(names(icp, known), 1, 3), (V{"add", "lt1", "lt2"})) << "no inverse projections";
    }
    {
        const Type *fp = m.get_fp_type(8, 23);
        const Term_ *g = m.make_uninterpreted_function(m.make_symbol("g", m.get_function_type({fp}, fp)),
                                                       {m.make_fp_add(r, y, z)});
        const Term_ *c = m.make_constant(m.make_symbol("c", m.bool_type));
        const Term_ *ite = m.make_term_ite(c, m.make_fp_add(r, y, a), z);
        for (const Term_ *opaque : {g, ite}) {
            FpIcp icp(&m);
            icp.init_propagation(TheoryLit(m.make_fp_lt(x, opaque), false));
            EXPECT_EQ(sorted(names(icp, known), 0, 2), (V{"lt1", "lt2"})) << opaque->to_str();
        }
        // An operation without projections, of a floating-point sort or
        // not, is walked through: the addition below the reinterpretation
        // of its bits gets its projections.
        const Term_ *bits = m.make_fp_from_ieeebv(8, 23, m.make_fp_as_ieeebv(m.make_fp_add(r, y, z)));
        FpIcp icp(&m);
        icp.init_propagation(TheoryLit(m.make_fp_lt(x, bits), false));
        EXPECT_EQ(sorted(sorted(names(icp, known), 1, 3), 3, 5), (V{"add", "lt1", "lt2", "add-1", "add-2"}));
    }
    {
        // Below a square root the addition gets its projections.
        FpIcp icp(&m);
        icp.init_propagation(TheoryLit(m.make_fp_lt(x, m.make_fp_sqrt(r, m.make_fp_add(r, y, z))), false));
        const V q = names(icp, known);
        for (const char *n : {"add", "add-1", "add-2", "lt1", "lt2"}) EXPECT_EQ(std::count(q.begin(), q.end(), n), 1) << n;
    }
    {
        // An equality of rounding modes gets the equality's projections.
        FpIcp icp(&m);
        icp.init_propagation(TheoryLit(m.make_equal(r, m.make_fprounding_plus_inf()), false));
        EXPECT_EQ(sorted(names(icp, known), 0, 2), (V{"eq1", "eq2"}));
    }
    {
        // rounds -1 applies nothing; one round applies each projection
        // once; rounds 0 repeats rounds until one changes nothing.
        FpValueElement val;
        FpIcp icp(&m);
        icp.set_current(&val);
        icp.init_propagation(TheoryLit(lt, false));
        EXPECT_TRUE(icp.propagate(-1, false));
        EXPECT_EQ(icp.own_stats.attempts, 0u);
        EXPECT_TRUE(icp.propagate(1, false));
        EXPECT_EQ(icp.own_stats.attempts, 5u);
        icp.set_current(&val);
        icp.init_propagation(TheoryLit(lt, false));
        EXPECT_TRUE(icp.propagate(0, false));
        EXPECT_GT(icp.own_stats.attempts, 10u);
        EXPECT_EQ(icp.own_stats.attempts % 5, 0u);
    }
}

// The interval store and the point checks: special values, the fixed empty
// form, NaN exclusion, evaluation of fixed operands, and the unit step of a
// bounds constraint.
TEST(FpIcp, StoreAndPointChecks)
{
    IcpFixture F;
    IEEEFloat::format f(8, 23);
    const Term_ *x = F.var("x", 8, 23), *y = F.var("y", 8, 23);
    const Term_ *rv = F.mgr.make_constant(F.mgr.make_symbol("r", F.mgr.get_fprounding_type()));
    const Term_ *z = F.mgr.make_fp_add(rv, x, y);
    FpValueElement val;
    FpIcp icp(&F.mgr);
    auto set = [&](const Term_ *t, const IEEEFloat &lo, const IEEEFloat &hi) {
        FpValueInterval &i = val[t];
        i.init(&F.mgr, t);
        i.lower.back() = lo;
        i.upper.back() = hi;
        icp.set_current(&val);
    };
    auto is = [&](const Term_ *t, const IEEEFloat &lo, const IEEEFloat &hi) {
        return packed_eq(icp.domain(t).lo(), lo) && packed_eq(icp.domain(t).hi(), hi);
    };
    const IEEEFloat nan = special(f, 0), pinf = special(f, 1), minf = special(f, 2), pz = special(f, 3),
                    mz = special(f, 4);
    IEEEFloat least = pz;
    least.packed_next(true);
    struct Special {
        int lo, hi, s;
        bool changed, empty;
    };
    for (const Special &c : {Special{3, 3, 3, false, false}, Special{4, 4, 3, true, true},
                             Special{0, 1, 0, true, false}, Special{3, 1, 2, true, true}}) {
        set(x, special(f, c.lo), special(f, c.hi));
        const Term_ *r = icp.check_set_special(x, static_cast<FpIcp::specialval>(c.s));
        EXPECT_EQ(r, c.changed ? x : nullptr) << c.lo << c.hi << c.s;
        EXPECT_EQ(icp.domain(x).empty(), c.empty);
        EXPECT_EQ(icp.get_changes().count(x), c.changed ? 1u : 0u);
        if (c.empty) {
            EXPECT_TRUE(is(x, least, pz));
        } else if (c.changed) {
            EXPECT_TRUE(is(x, special(f, c.s), special(f, c.s)));
        }
    }
    // NaN exclusion; and NaN forced on an interval without NaN empties it
    // instead of widening it back to NaN.
    set(x, num(f, -1), num(f, 2));
    icp.set_nan(x, false);
    EXPECT_TRUE(is(x, num(f, -1), num(f, 2)));
    set(x, nan, num(f, 2));
    icp.set_nan(x, false);
    EXPECT_TRUE(is(x, minf, num(f, 2)));
    set(x, nan, nan);
    icp.set_nan(x, false);
    EXPECT_TRUE(icp.domain(x).empty());
    set(x, nan, pinf);
    icp.set_nan(x, true);
    EXPECT_TRUE(is(x, nan, nan));
    set(x, num(f, 1), num(f, 2));
    icp.set_nan(x, true);
    EXPECT_TRUE(icp.domain(x).empty());
    // A NaN operand with a result held to [1, 2] is a conflict.
    FpIcp::ProjData a;
    a.result = z;
    a.first = x;
    a.second = y;
    a.rounding = rv;
    set(x, nan, nan);
    set(y, num(f, 1), num(f, 1));
    set(z, num(f, 1), num(f, 2));
    ASSERT_EQ(icp.proj_add_direct(a), z);
    EXPECT_TRUE(icp.domain(z).empty());
    // Reading adds the initial interval to the value element only.
    FpValueElement fresh;
    icp.set_current(&fresh);
    EXPECT_TRUE(is(y, nan, pinf));
    EXPECT_EQ(fresh.count(y), 1u);
    EXPECT_TRUE(icp.get_changes().empty());
    icp.set_upper(y, pz);
    EXPECT_TRUE(packed_eq(fresh[y].hi(), pinf));
    EXPECT_TRUE(is(y, nan, pz));
    // Rounding: unknown rounds lower bounds down, upper bounds up.
    EXPECT_EQ(icp.get_rounding(rv, true), IEEEFloat::ROUND_MINUS_INF);
    EXPECT_EQ(icp.get_rounding(rv, false), IEEEFloat::ROUND_PLUS_INF);
    set(x, num(f, 1), num(f, 1));
    set(y, num(f, 2), num(f, 2));
    set(z, num(f, 0), num(f, 8));
    EXPECT_EQ(icp.check_op_conflict(FpIcp::OP_ADD, z, a, true), nullptr);
    icp.set_rounding_value(rv, IEEEFloat::ROUND_ZERO);
    EXPECT_EQ(icp.get_rounding(rv, true), IEEEFloat::ROUND_ZERO);
    EXPECT_EQ(icp.get_rounding(rv, false), IEEEFloat::ROUND_ZERO);
    EXPECT_EQ(icp.check_op_conflict(FpIcp::OP_ADD, z, a, false), nullptr);
    ASSERT_EQ(icp.check_op_conflict(FpIcp::OP_ADD, z, a, true), z);
    EXPECT_TRUE(is(z, num(f, 3), num(f, 3)));
    set(z, num(f, 4), num(f, 8));
    ASSERT_EQ(icp.check_op_conflict(FpIcp::OP_ADD, x, a, false), x);
    EXPECT_TRUE(icp.domain(x).empty());
    // Negation: -1 outside [0, 8] empties the target.
    FpIcp::ProjData n;
    n.result = z;
    n.first = x;
    set(x, num(f, 1), num(f, 1));
    set(z, mz, num(f, 8));
    ASSERT_EQ(icp.check_neg_conflict(z, n, true), z);
    EXPECT_TRUE(icp.domain(z).empty());
    // Bounds constraints: empty, a term not held, all false, one open.
    FpValueElement v2;
    FpValueInterval &xi = v2[x];
    xi.init(&F.mgr, x);
    xi.lower.back() = num(f, 0);
    xi.upper.back() = num(f, 4);
    fp::FpBoundsConstraint none, unheld, allfalse, open;
    unheld.push_back(FpBoundElement(y, true, num(f, 9)));
    allfalse.push_back(FpBoundElement(x, true, num(f, 5)));
    allfalse.push_back(FpBoundElement(x, false, num(f, -1)));
    open = allfalse;
    open.push_back(FpBoundElement(x, true, num(f, 2)));
    EXPECT_FALSE(icp.check_sat(v2, none, 1, true));
    EXPECT_FALSE(icp.is_unit(v2, none));
    EXPECT_TRUE(icp.check_sat(v2, unheld, 1, true));
    EXPECT_TRUE(icp.get_changes().empty());
    EXPECT_FALSE(icp.is_unit(v2, unheld));
    EXPECT_FALSE(icp.check_sat(v2, allfalse, 1, true));
    EXPECT_FALSE(icp.is_unit(v2, allfalse));
    EXPECT_TRUE(icp.is_unit(v2, open));
    EXPECT_TRUE(icp.check_sat(v2, open, 1, true));
    EXPECT_TRUE(packed_eq(icp.get_changes().find(x)->second.lo(), num(f, 2)));
    EXPECT_TRUE(packed_eq(v2[x].lo(), num(f, 0)));
    open.push_back(FpBoundElement(x, false, num(f, 3)));
    EXPECT_FALSE(icp.is_unit(v2, open));
    EXPECT_TRUE(icp.is_unit(v2, fp::FpTLitConstraint(TheoryLit(F.mgr.make_fp_lt(x, y), false))));
}

// The atom and classifier projections on the target x (other argument y):
// signed zeros, NaN and the ends of the subnormal and normal ranges.
TEST(FpIcp, ComparisonAndClassifierProjections)
{
    IcpFixture F;
    IEEEFloat::format f(8, 23);
    const Term_ *x = F.var("x", 8, 23), *y = F.var("y", 8, 23);
    const IEEEFloat nan = special(f, 0), pinf = special(f, 1), minf = special(f, 2), pz = special(f, 3),
                    mz = special(f, 4);
    IEEEFloat least = pz, nleast = mz;
    least.next_representable(true);
    nleast.next_representable(false);
    const IEEEFloat M = IEEEFloat::max_subnormal_value(f);
    IEEEFloat nM = M, minnorm = M, two_up = num(f, 2);
    nM.self_neg();
    minnorm.packed_next(true);
    two_up.next_representable(true);
    const IEEEFloat mx = IEEEFloat::max_value(f);
    enum Out { SAME, EMPTY, TO };
    struct Case {
        const char *what;
        FpIcp::Projection proj;
        IEEEFloat xl, xu, yl, yu;
        Out out;
        IEEEFloat el, eu;
    };
    const IEEEFloat u = pz; // unused expectation
    const std::vector<Case> cases{
        {"lt, y = [-5, -0]", &FpIcp::proj_lt_arg1, minf, pinf, num(f, -5), mz, TO, minf, nleast},
        {"lt, y = [-5, +0]", &FpIcp::proj_lt_arg1, minf, pinf, num(f, -5), pz, TO, minf, nleast},
        {"leq, y = [-5, -0]: +0 <= -0", &FpIcp::proj_le_arg1, minf, pinf, num(f, -5), mz, TO, minf, pz},
        {"lt, y = {NaN}", &FpIcp::proj_lt_arg1, minf, pinf, nan, nan, EMPTY, u, u},
        {"lt, x = {NaN}", &FpIcp::proj_lt_arg1, nan, nan, num(f, 1), num(f, 1), SAME, u, u},
        {"lt (y, x), x = {-inf}: x above y.lower", &FpIcp::proj_lt_arg2, minf, minf, minf, pinf, EMPTY, u, u},
        {"not lt, x may be NaN", &FpIcp::proj_lt_neg_arg1, nan, num(f, 3), num(f, 1), num(f, 2), SAME, u, u},
        {"not lt: y <= x", &FpIcp::proj_lt_neg_arg1, num(f, -3), num(f, 3), num(f, 1), num(f, 2), TO, num(f, 1),
         num(f, 3)},
        {"=, y = {-0}", &FpIcp::proj_eq_arg1, pz, num(f, 5), mz, mz, EMPTY, u, u},
        {"=, y = {NaN}", &FpIcp::proj_eq_arg1, nan, num(f, 5), nan, nan, TO, nan, nan},
        {"fp.eq, y = {+0}, x = {-0}", &FpIcp::proj_fpeq_arg1, mz, mz, pz, pz, SAME, u, u},
        {"fp.eq, y = {NaN}", &FpIcp::proj_fpeq_arg1, num(f, 1), num(f, 5), nan, nan, EMPTY, u, u},
        {"not =, y = {-0}", &FpIcp::proj_eq_neg_arg1, mz, num(f, 3), mz, mz, TO, pz, num(f, 3)},
        {"not fp.eq, y = {-0}", &FpIcp::proj_fpeq_neg_arg1, mz, num(f, 3), mz, mz, TO, least, num(f, 3)},
        {"not =, 2 inside", &FpIcp::proj_eq_neg_arg1, num(f, 1), num(f, 3), num(f, 2), num(f, 2), SAME, u, u},
        {"not =, 2 at the end", &FpIcp::proj_eq_neg_arg1, num(f, 2), num(f, 3), num(f, 2), num(f, 2), TO, two_up,
         num(f, 3)},
        // The infinities and +0 at an end of the interval.
        {"not =, {+inf} without +inf", &FpIcp::proj_eq_neg_arg1, pinf, pinf, pinf, pinf, EMPTY, u, u},
        {"not =, {NaN, -inf} keeps NaN", &FpIcp::proj_eq_neg_arg1, nan, minf, minf, minf, TO, nan, minf},
        {"not =, {-inf} without -inf", &FpIcp::proj_eq_neg_arg1, minf, minf, minf, minf, EMPTY, u, u},
        {"not =, y = {+0}", &FpIcp::proj_eq_neg_arg1, num(f, -5), pz, pz, pz, TO, num(f, -5), mz},
        {"not fp.eq, y = {+0}", &FpIcp::proj_fpeq_neg_arg1, num(f, -5), pz, pz, pz, TO, num(f, -5), nleast},
        {"isNormal on zeros", &FpIcp::proj_isnormal, mz, pz, u, u, EMPTY, u, u},
        {"not isSubnormal on [-M, M]", &FpIcp::proj_issubnormal_neg, nM, M, u, u, TO, mz, pz},
        {"not isSubnormal on normals", &FpIcp::proj_issubnormal_neg, minnorm, mx, u, u, SAME, u, u},
        {"not isZero on zeros", &FpIcp::proj_iszero_neg, mz, pz, u, u, EMPTY, u, u},
        {"isInfinite, NaN removed", &FpIcp::proj_isinf, nan, pinf, u, u, TO, minf, pinf},
        {"isInfinite on [-inf, 7]", &FpIcp::proj_isinf, minf, num(f, 7), u, u, TO, minf, minf},
        {"isNaN without NaN", &FpIcp::proj_isnan, num(f, 1), num(f, 3), u, u, EMPTY, u, u},
        {"isNaN on [NaN, 3]", &FpIcp::proj_isnan, nan, num(f, 3), u, u, TO, nan, nan},
        {"not isNaN on [NaN, 3]", &FpIcp::proj_isnan_neg, nan, num(f, 3), u, u, TO, minf, num(f, 3)},
    };
    for (const Case &c : cases) {
        FpValueElement val;
        for (const Term_ *t : {x, y}) val[t].init(&F.mgr, t);
        val[x].lower.back() = c.xl;
        val[x].upper.back() = c.xu;
        val[y].lower.back() = c.yl;
        val[y].upper.back() = c.yu;
        FpIcp icp(&F.mgr);
        icp.set_current(&val);
        FpIcp::ProjData d;
        d.first = x;
        d.second = c.proj == &FpIcp::proj_lt_arg2 ? x : y;
        if (c.proj == &FpIcp::proj_lt_arg2) d.first = y;
        const Term_ *r = (icp.*c.proj)(d);
        const FpValueInterval &X = icp.domain(x);
        switch (c.out) {
        case SAME:
            EXPECT_EQ(r, nullptr) << c.what;
            EXPECT_TRUE(packed_eq(X.lo(), c.xl) && packed_eq(X.hi(), c.xu)) << c.what;
            break;
        case EMPTY:
            EXPECT_EQ(r, x) << c.what;
            EXPECT_TRUE(X.empty()) << c.what;
            break;
        case TO:
            EXPECT_EQ(r, x) << c.what;
            EXPECT_TRUE(packed_eq(X.lo(), c.el) && packed_eq(X.hi(), c.eu))
                << c.what << ": [" << X.lo().to_str() << ", " << X.hi().to_str() << "]";
            break;
        }
    }
}

// Single mode stops at the first variable a projection narrows. With a
// chain limit of 2 the same variable may stop it three times in a row; the
// fourth narrowing of it is dropped (with a message) and propagation goes
// on to the next variable, which resets the count. Without a limit every
// stop is taken.
TEST(FpIcp, SinglePropagationLimitDropsLongChains)
{
    IcpFixture F;
    IEEEFloat::format f(8, 23);
    const Term_ *x = F.var("x", 8, 23), *y = F.var("y", 8, 23);
    const Term_ *lt = F.mgr.make_fp_lt(x, y);
    for (int limit : {0, 2}) {
        FpValueElement val;
        for (const Term_ *t : {x, y}) {
            FpValueInterval &i = val[t];
            i.init(&F.mgr, t);
            i.lower.back() = num(f, -10);
            i.upper.back() = num(f, 10);
        }
        Logger logger;
        std::ostringstream log;
        logger.set_stream(&log);
        logger.set_verbosity(3);
        logger.enable_section("FPACDCL");
        FpIcp icp(&F.mgr);
        icp.set_logger(&logger);
        icp.set_single_propoagation_limit(limit);
        fp::FpTLitConstraint c(TheoryLit(lt, false));
        // The value element is left as it is, so every call narrows x the
        // same way first.
        for (int call = 1; call <= 5; ++call) {
            ASSERT_TRUE(icp.check_sat(val, c, 1, true));
            const bool dropped = limit == 2 && call == 4;
            EXPECT_EQ(icp.get_changes().count(x), dropped ? 0u : 1u) << "limit " << limit << " call " << call;
            EXPECT_EQ(icp.get_changes().count(y), dropped ? 1u : 0u) << "limit " << limit << " call " << call;
        }
        const std::string message = "Not deducing x because detected chain of size 3 (limit is 2)";
        EXPECT_EQ(log.str().find(message) != std::string::npos, limit == 2) << log.str();
        EXPECT_NE(log.str().find("BEGIN PROPAGATION"), std::string::npos);
    }
}

// x + y = 4 with x in [1, 2]: only an engine with inverse projections
// narrows y (to about [2, 3]); the sum itself is narrowed either way. The
// search's deduction engine has them, the conflict-generalisation engine
// only at its deeper levels.
TEST(FpIcp, InverseProjectionsOnlyWhenAsked)
{
    IcpFixture F;
    IEEEFloat::format f(8, 23);
    const Term_ *x = F.var("x", 8, 23), *y = F.var("y", 8, 23);
    const Term_ *z = F.mgr.make_fp_add(F.mgr.make_fprounding_even(), x, y);
    const IEEEFloat four = num(f, 4);
    const Term_ *eq = F.mgr.make_fp_equal(z, F.mgr.make_fp_bits_number(four.get_bits(), 8, 23));
    FpIntervalDomain dom(&F.mgr);
    for (bool inverse : {true, false}) {
        FpValueElement val;
        for (const Term_ *t : {x, y, z}) val[t].init(&F.mgr, t);
        val[x].lower.back() = num(f, 1);
        val[x].upper.back() = num(f, 2);
        FpIcp icp(nullptr, dom, inverse, 1);
        ASSERT_TRUE(icp.check_sat(val, fp::FpTLitConstraint(TheoryLit(eq, false)), 0, false));
        EXPECT_EQ(icp.get_changes().count(z), 1u) << inverse;
        ASSERT_EQ(icp.get_changes().count(y), inverse ? 1u : 0u);
        if (inverse) {
            const FpValueInterval &i = icp.get_changes().find(y)->second;
            EXPECT_TRUE(i.contains(num(f, 2)) && i.contains(num(f, 3)) && !i.contains(num(f, 4))) << i.to_str();
        }
    }
}

// The sign classifiers have no projections: a literal over one is refused
// at every set-up, and the refused set-up leaves nothing behind.
TEST(FpIcp, SignClassifiersAreRefused)
{
    IcpFixture F;
    const Term_ *x = F.var("x", 8, 23);
    FpIntervalDomain dom(&F.mgr);
    const struct {
        const Term_ *atom;
        const char *message;
    } cases[] = {{F.mgr.make_fp_isneg(x), "unsupported operation: 68"},
                 {F.mgr.make_fp_ispos(x), "unsupported operation: 69"}};
    for (const auto &k : cases) {
        FpValueElement val;
        val[x].init(&F.mgr, x);
        FpIcp icp(nullptr, dom, true, 1);
        for (bool neg : {false, false, true}) {
            try {
                icp.check_sat(val, fp::FpTLitConstraint(TheoryLit(k.atom, neg)), 0, false);
                ADD_FAILURE() << k.message;
            } catch (const Exception &e) {
                EXPECT_EQ(std::string(e.what()), k.message);
                // The plain exception is raised, not the engine's class.
                EXPECT_EQ(dynamic_cast<const FpIcp::error *>(&e), nullptr);
            }
        }
        EXPECT_TRUE(icp.check_sat(val, fp::FpTLitConstraint(TheoryLit(F.mgr.make_fp_isnan(x), true)), 0, false));
    }
}

// ------------------------------------------------------------ soundness

struct Rand {
    std::mt19937_64 g;
    explicit Rand(uint64_t s) : g(s) {}
    uint64_t below(uint64_t n) { return g() % n; }
    IEEEFloat point(const IEEEFloat::format &f)
    {
        switch (below(8)) {
        case 0: return special(f, static_cast<int>(below(5)));
        case 1: {
            IEEEFloat v = IEEEFloat::max_subnormal_value(f);
            if (below(2)) v.packed_next(true);
            if (below(2)) v.self_neg();
            return v;
        }
        case 2: {
            IEEEFloat v = IEEEFloat::max_value(f);
            if (below(2)) v.self_neg();
            return v;
        }
        case 3:
        case 4: {
            long n = static_cast<long>(below(17)) - 8;
            long d = 1L << below(4);
            return IEEEFloat::from_number(QNumber(n) / QNumber(d), f, IEEEFloat::ROUND_NEAREST_EVEN);
        }
        default: {
            QNumber bits(0L);
            unsigned long w = f.exp_width + f.mant_width + 1;
            for (unsigned long i = 0; i < w; i += 16) bits = bits * QNumber(65536L) + QNumber(static_cast<long>(below(65536)));
            QNumber mod(1L);
            for (unsigned long i = 0; i < w; ++i) mod *= 2L;
            bits = bits - (bits / mod).floor() * mod;
            IEEEFloat v = IEEEFloat::from_bits(bits, f);
            return v;
        }
        }
    }
    // An interval around p: each bound either p itself, a random point on
    // its side, or the end of the packed line.
    void around(const IEEEFloat &p, FpValueInterval &i)
    {
        IEEEFloat lo = p, hi = p;
        const IEEEFloat::format &f = p.get_format();
        for (int k = 0; k < 2; ++k) {
            IEEEFloat q = point(f);
            if (packed_lt(q, lo)) lo = q;
            if (packed_lt(hi, q)) hi = q;
        }
        if (below(6) == 0) lo = special(f, 0);
        if (below(6) == 0) hi = special(f, 1);
        i.lower.back() = lo;
        i.upper.back() = hi;
    }
};

IEEEFloat apply_op(int op, const IEEEFloat &x, const IEEEFloat &y, IEEEFloat::rounding_mode m,
                   const IEEEFloat::format &cast_to)
{
    IEEEFloat r(x);
    r.set_rounding_mode(m);
    switch (op) {
    case 0: r += y; break;
    case 1: r -= y; break;
    case 2: r *= y; break;
    case 3: r /= y; break;
    case 4: r.self_neg(); break;
    case 5: r.set_format(cast_to); break;
    case 6: r.sqrt(); break;
    default:
        if (!r.is_nan()) r.set_sign(false);
        break;
    }
    return r;
}

bool holds(int pred, const IEEEFloat &a, const IEEEFloat &b)
{
    switch (pred) {
    case 0: return packed_eq(a, b);
    case 1: return !a.is_nan() && !b.is_nan() && a == b;
    case 2: return !a.is_nan() && !b.is_nan() && a < b;
    case 3: return !a.is_nan() && !b.is_nan() && a <= b;
    case 4: return a.is_nan();
    case 5: return !a.is_nan() && a.is_inf();
    case 6: return !a.is_nan() && a.is_zero();
    case 7: return !a.is_nan() && a.is_subnormal();
    default: return !a.is_nan() && a.is_normal();
    }
}

void soundness_campaign(const IEEEFloat::format &f, const IEEEFloat::format &g, int rounds, uint64_t seed)
{
    IcpFixture F;
    Rand R(seed);
    const Term_ *x = F.var("x", f.exp_width, f.mant_width), *y = F.var("y", f.exp_width, f.mant_width);
    const Term_ *rv = F.mgr.make_constant(F.mgr.make_symbol("r", F.mgr.get_fprounding_type()));
    const Term_ *consts[4] = {F.mgr.make_fprounding_even(), F.mgr.make_fprounding_zero(),
                              F.mgr.make_fprounding_plus_inf(), F.mgr.make_fprounding_minus_inf()};
    const Term_ *wf = F.var("wf", f.exp_width, f.mant_width), *wg = F.var("wg", g.exp_width, g.mant_width);
    int checked = 0;
    for (int round = 0; round < rounds; ++round) {
        int op = static_cast<int>(R.below(8));
        auto mode = static_cast<IEEEFloat::rounding_mode>(R.below(4));
        int rm_kind = static_cast<int>(R.below(3));  // constant, known variable, unknown variable
        const Term_ *rm = rm_kind == 0 ? consts[mode] : rv;
        const Term_ *z;
        IEEEFloat::format zf = op == 5 ? g : f;
        switch (op) {
        case 0: z = F.mgr.make_fp_add(rm, x, y); break;
        case 1: z = F.mgr.make_fp_sub(rm, x, y); break;
        case 2: z = F.mgr.make_fp_mul(rm, x, y); break;
        case 3: z = F.mgr.make_fp_div(rm, x, y); break;
        case 4: z = F.mgr.make_fp_neg(x); break;
        case 5: z = F.mgr.make_fp_cast(g.exp_width, g.mant_width, rm, x); break;
        case 6: z = F.mgr.make_fp_sqrt(rm, x); break;
        default: z = F.mgr.make_fp_abs(x); break;
        }
        const Term_ *w = op == 5 ? wg : wf;
        IEEEFloat px = R.point(f), py = R.point(f), pw = R.point(zf);
        IEEEFloat pz = apply_op(op, px, py, mode, g);
        int pred = static_cast<int>(R.below(9));
        if (pred < 4 && R.below(3) == 0) pw = pz;
        bool truth = holds(pred, pz, pw);
        const Term_ *atom;
        switch (pred) {
        case 0: atom = F.mgr.make_equal(z, w); break;
        case 1: atom = F.mgr.make_fp_equal(z, w); break;
        case 2: atom = F.mgr.make_fp_lt(z, w); break;
        case 3: atom = F.mgr.make_fp_le(z, w); break;
        case 4: atom = F.mgr.make_fp_isnan(z); break;
        case 5: atom = F.mgr.make_fp_isinf(z); break;
        case 6: atom = F.mgr.make_fp_iszero(z); break;
        case 7: atom = F.mgr.make_fp_issubnormal(z); break;
        default: atom = F.mgr.make_fp_isnormal(z); break;
        }
        FpValueElement val;
        std::vector<std::pair<const Term_ *, IEEEFloat>> points{{x, px}, {y, py}, {z, pz}, {w, pw}};
        for (auto &p : points) {
            FpValueInterval &i = val[p.first];
            i.init(&F.mgr, p.first);
            R.around(p.second, i);
        }
        std::string start;
        for (auto &p : points)
            start += " " + p.first->to_shallow_str() + "[" + val[p.first].lo().to_str() + ", " +
                     val[p.first].hi().to_str() + "]";
        FpIcp icp(&F.mgr);
        if (rm_kind == 1) icp.set_rounding_value(rv, mode);
        fp::FpTLitConstraint c(TheoryLit(atom, !truth));
        bool ok = icp.check_sat(val, c, 20, false);
        std::string ctx = "op " + std::to_string(op) + " mode " + std::to_string(mode) + " rm " +
                          std::to_string(rm_kind) + " pred " + std::to_string(pred) + (truth ? "" : " negated") +
                          " x=" + px.to_str() + " y=" + py.to_str() + " z=" + pz.to_str() + " w=" + pw.to_str() + "; start" + start;
        ASSERT_TRUE(ok) << "conflict although the points satisfy the literal: " << ctx;
        for (auto &p : points) {
            const FpValueInterval &i = icp.domain(p.first);
            ASSERT_TRUE(i.contains(p.second))
                << p.first->to_shallow_str() << " narrowed to [" << i.lo().to_str() << ", " << i.hi().to_str()
                << "] without its point; " << ctx;
        }
        ++checked;
    }
    EXPECT_EQ(checked, rounds);
}

TEST(FpIcp, ProjectionsKeepEveryPointBinary32) { soundness_campaign(IEEEFloat::format(8, 23), IEEEFloat::format(11, 52), 30000, 1); }

TEST(FpIcp, ProjectionsKeepEveryPointSmallFormat) { soundness_campaign(IEEEFloat::format(3, 4), IEEEFloat::format(4, 2), 30000, 2); }

} // namespace
} // namespace trux
