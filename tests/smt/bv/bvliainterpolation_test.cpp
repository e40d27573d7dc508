// Interpolation of bit-vector conjunctions through linear integer
// arithmetic: random partitioned conjunctions of small width whose
// interpolants are checked with z3 (A and not I, I and B unsatisfiable) and
// must be over shared symbols; the answers known without solving; shared
// compound terms; every interpolator order of the bit-vector front, and
// which interpolator answers for each value of its option.
#include "smt/api/environment.h"
#include "smt/bv/bvinterpolator.h"
#include "smt/bv/bvlazyinterface.h"
#include "smt/bv/bvliaencoder.h"
#include "smt/bv/bvliainterpolator.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/preprocessing/eqsubstinterpolator.h"
#include "tests/smt/bv/simplifyingmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include "campaign.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <set>

namespace trux {
namespace {

using bv::lazy::LiaInterpolator;

using testing::SimplifyingManager;

void symbols_of(const TermManager &m, const Term_ *t, std::set<const Symbol *> &out)
{
    std::vector<const Term_ *> st{t};
    std::set<const Term_ *> seen;
    while (!st.empty()) {
        const Term_ *u = st.back();
        st.pop_back();
        if (!seen.insert(u).second) continue;
        if (!m.is_interpreted(u->symbol)) out.insert(u->symbol);
        for (uint64_t i = 0; i < u->symbol->arity; ++i) st.push_back(u->children[i]);
    }
}

// Random literals over a pool of constants of width W, with every operator
// the encoding has a rule for.
struct Gen {
    TermManager &m;
    std::mt19937 &rng;
    std::vector<const Term_ *> vars;
    static constexpr unsigned long W = 4;

    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    const Term_ *k() { return m.make_bv_number(pick(1 << W), W); }
    const Term_ *var() { return vars[pick(static_cast<int>(vars.size()))]; }
    const Term_ *term(int depth)
    {
        if (depth == 0 || pick(3) == 0) return pick(5) ? var() : k();
        const Term_ *x = term(depth - 1);
        switch (pick(16)) {
        case 0: return m.make_bv_add(x, term(depth - 1));
        case 1: return m.make_bv_sub(x, term(depth - 1));
        case 2: return m.make_bv_mul(x, k());
        case 3: return m.make_bv_concat(m.make_bv_extract(1, 0, x), m.make_bv_extract(3, 2, term(depth - 1)));
        case 4: return m.make_bv_zero_extend(2, m.make_bv_extract(2, 1, x));
        case 5: return m.make_bv_sign_extend(1, m.make_bv_extract(2, 0, x));
        case 6: return m.make_bv_not(x);
        case 7: return m.make_bv_and(x, k());
        case 8: return m.make_bv_or(x, k());
        case 9: return m.make_bv_xor(x, k());
        case 10: return m.make_bv_lshl(x, m.make_bv_number(pick(5), W));
        case 11: return m.make_bv_lshr(x, m.make_bv_number(pick(5), W));
        case 12: return m.make_bv_ashr(x, m.make_bv_number(pick(5), W));
        case 13: return pick(2) ? m.make_bv_udiv(x, k()) : m.make_bv_urem(x, k());
        case 14: return pick(2) ? m.make_bv_sdiv(x, k()) : m.make_bv_srem(x, k());
        default: return m.make_bv_neg(x);
        }
    }
    const Term_ *lit()
    {
        const Term_ *a = term(2), *b = term(1);
        const Term_ *t = nullptr;
        switch (pick(5)) {
        case 0: t = m.make_equal(a, b); break;
        case 1: t = m.make_bv_ult(a, b); break;
        case 2: t = m.make_bv_ule(a, b); break;
        case 3: t = m.make_bv_slt(a, b); break;
        default: t = m.make_bv_sle(a, b); break;
        }
        return pick(3) == 0 ? m.make_not(t) : t;
    }
};

int check_bv(TermManager &m, const Term_ *f)
{
    Configuration cfg;
    cfg.model_generation = false;
    Environment env(&cfg, &m, false);
    env.assert_formula(f);
    return env.check();
}

// A lemma of A literals and B literals, with a theory atom classifier that
// has recorded each side's atoms on its side; the conjunctions of the
// sides.
struct Lemma {
    TermManager &m;
    Configuration cfg;
    DpllSolver dpll{&cfg.dpll, &m};
    itp::AtomClassifier ac;
    std::unique_ptr<itp::TheoryAtomClassifier> tc;
    bv::lazy::BvProof proof;
    const Term_ *A, *B;
    static TheoryLit lit(TermManager &m, const Term_ *t)
    {
        return t->symbol == m.not_symbol ? TheoryLit(t->children[0], true) : TheoryLit(t, false);
    }
    Lemma(TermManager &mgr, const std::vector<const Term_ *> &as, const std::vector<const Term_ *> &bs)
        : m(mgr), A(mgr.true_term), B(mgr.true_term)
    {
        ac.solver = &dpll;
        tc.reset(new itp::TheoryAtomClassifier(&ac));
        for (const Term_ *t : as) {
            tc->add_A_atom(lit(m, t).atom());
            proof.lits.push_back(lit(m, t));
            A = m.make_and(A, t);
        }
        for (const Term_ *t : bs) {
            tc->add_B_atom(lit(m, t).atom());
            proof.lits.push_back(lit(m, t));
            B = m.make_and(B, t);
        }
        // The interpolator's sides: a literal whose atom both sides have
        // goes to B.
        A_side = B_side = m.true_term;
        for (TheoryLit l : proof.lits) {
            const Term_ *f = l.negated() ? m.make_not(l.atom()) : l.atom();
            if (bv::lazy::literal_is_of_B(&m, tc.get(), l))
                B_side = m.make_and(B_side, f);
            else
                A_side = m.make_and(A_side, f);
        }
    }
    const Term_ *A_side, *B_side;
};

// Under random values of its constants, a random literal holds exactly
// when its integer encoding (with its side constraints) does: every
// bit-vector model extends to an integer one, and the rules are exact for
// the operators generated here but division by the numeral 0 (a free
// result).
TEST(BvLiaInterpolation, EncodingAgreesWithBitVectorValues)
{
    SimplifyingManager m;
    const Type *t = m.get_bv_type(Gen::W);
    std::vector<const Term_ *> vars{m.make_constant(m.make_symbol("x", t)), m.make_constant(m.make_symbol("y", t))};
    int loose = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        Gen g{m, rng, vars};
        const Term_ *f = g.lit();
        int vx = g.pick(16), vy = g.pick(16);
        const Term_ *val = m.make_and(m.make_equal(vars[0], m.make_bv_number(vx, Gen::W)),
                                      m.make_equal(vars[1], m.make_bv_number(vy, Gen::W)));
        bool holds = check_bv(m, m.make_and(f, val)) == 1;
        Configuration cfg;
        cfg.model_generation = false;
        Environment lia(&cfg, false);
        TermManager &d = *lia.get_term_manager();
        bv::lazy::BvLiaEncoder enc(&m, &d);
        const Term_ *e = enc(f).first;
        for (int i = 0; i < 2; ++i) {
            auto it = enc.cache().find(vars[i]);
            if (it != enc.cache().end()) e = d.make_and(e, d.make_equal(it->second, d.make_number(i ? vy : vx)));
        }
        lia.assert_formula(e);
        bool enc_holds = lia.check() == 1;
        std::string what = "seed " + std::to_string(seed) + ": " + f->to_str();
        if (holds) {
            EXPECT_TRUE(enc_holds) << what;
        } else if (enc_holds) {
            // Only a division by 0 may leave the encoding weaker.
            bool by_zero = false;
            std::vector<const Term_ *> st{f};
            while (!st.empty()) {
                const Term_ *u = st.back();
                st.pop_back();
                SymbolTag::tag tg = m.get_tag(u->symbol);
                if (tg >= SymbolTag::BV_UDIV && tg <= SymbolTag::BV_SREM && u->children[1] == m.make_bv_number(0, Gen::W))
                    by_zero = true;
                for (uint64_t i = 0; i < u->arity(); ++i) st.push_back(u->children[i]);
            }
            EXPECT_TRUE(by_zero) << what << " x=" << vx << " y=" << vy;
            ++loose;
        }
    }
    EXPECT_LT(loose, 30);
}

// A side's literals over s0, s1 and its own a0, a1 (b0, b1 for B).
TEST(BvLiaInterpolation, RandomConjunctionsGiveCraigInterpolants)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    SimplifyingManager m;
    const Type *t = m.get_bv_type(Gen::W);
    auto mk = [&](const char *n) { return m.make_constant(m.make_symbol(n, t)); };
    std::vector<const Term_ *> shared{mk("s0"), mk("s1")};
    std::vector<const Term_ *> av = shared, bv = shared;
    av.push_back(mk("a0"));
    av.push_back(mk("a1"));
    bv.push_back(mk("b0"));
    bv.push_back(mk("b1"));
    testing::Z3Batch z3;
    int unsat = 0, found = 0, solved = 0, refused = 0;
    int failures[5] = {0, 0, 0, 0, 0};
    const int seeds = zelk_test::campaign_rounds(100, 1000);
    const unsigned first = zelk_test::campaign_seed(1);
    for (unsigned seed = first; seed < first + seeds; ++seed) {
        std::mt19937 rng(seed);
        Gen ga{m, rng, av}, gb{m, rng, bv};
        std::vector<const Term_ *> as, bs;
        for (int i = 0, n = 2 + ga.pick(3); i < n; ++i) as.push_back(ga.lit());
        for (int i = 0, n = 2 + gb.pick(3); i < n; ++i) bs.push_back(gb.lit());
        Lemma lemma(m, as, bs);
        const Term_ *A = lemma.A_side, *B = lemma.B_side;
        if (check_bv(m, m.make_and(A, B)) != 0) continue;
        ++unsat;
        LiaInterpolator li(&m);
        li.init(lemma.tc.get(), &lemma.proof);
        const Term_ *I = nullptr;
        try {
            I = li.get_interpolant(false);
        } catch (const Exception &e) {
            // The integer interpolator refuses a proof over mixed
            // equalities whose nodes its split has no rule for, or whose
            // sub-proof over them the resolution interpolator cannot
            // combine; the refusal passes through.
            const std::string what = e.what();
            if (what.rfind("Unexpected proof rule to split: ", 0) != 0 &&
                what.rfind("AB-mixed term not found in eq_itp map", 0) != 0 &&
                what != "can't build ie-local interpolant")
                throw;
            ++refused;
            continue;
        }
        if (!I) {
            ++failures[li.last_failure];
            continue;
        }
        ++found;
        solved += !li.last_ready;
        std::string what = "seed " + std::to_string(seed);
        z3.add_check(m, m.make_and(A, m.make_not(I)), what + ": A and not I");
        z3.add_check(m, m.make_and(I, B), what + ": I and B");
        // The sides' symbols from their literals (a conjunction may have
        // collapsed to false).
        std::set<const Symbol *> sa, sb, si;
        for (const Term_ *l : as) symbols_of(m, l, sa);
        for (const Term_ *l : bs) symbols_of(m, l, sb);
        symbols_of(m, I, si);
        for (const Symbol *s : si) EXPECT_TRUE(sa.count(s) && sb.count(s)) << what << ": " << s->name;
    }
    std::printf("unsat %d, interpolated %d (%d by solving); no interpolant: integer problem satisfiable %d, "
                "integer solver failed %d, no translation %d, check failed %d; refused by the mixed-equality split %d\n",
                unsat, found, solved, failures[1], failures[2], failures[3], failures[4], refused);
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
    EXPECT_GT(unsat, 150 * seeds / 1000);
    EXPECT_GT(found, unsat / 3);
    EXPECT_GT(solved, found / 3);
}

TEST(BvLiaInterpolation, AnswersWithoutSolvingAndSharedCompoundTerms)
{
    SimplifyingManager m;
    const Type *t = m.get_bv_type(4);
    auto mk = [&](const char *n) { return m.make_constant(m.make_symbol(n, t)); };
    const Term_ *s0 = mk("s0"), *s1 = mk("s1"), *a = mk("a"), *b = mk("b");
    auto num = [&](int v) { return m.make_bv_number(v, 4); };
    // B over A's symbols: its negation; A over B's symbols: A itself.
    const Term_ *pa1 = m.make_bv_ult(a, s0), *pa2 = m.make_bv_ult(s0, num(1));
    const Term_ *pb = m.make_equal(s0, num(0));
    auto answer = [&](const std::vector<const Term_ *> &as, const std::vector<const Term_ *> &bs) {
        Lemma lemma(m, as, bs);
        LiaInterpolator li(&m);
        li.init(lemma.tc.get(), &lemma.proof);
        const Term_ *I = li.get_interpolant(false);
        EXPECT_TRUE(li.last_ready);
        return I;
    };
    EXPECT_EQ(answer({pa1, pa2}, {pb}), m.make_not(pb));
    const Term_ *pa3 = m.make_bv_ule(s0, num(1));
    EXPECT_EQ(answer({pa3}, {m.make_bv_ult(b, s0), pb}), pa3);
    // A literal common to both sides goes to B.
    EXPECT_EQ(answer({pb}, {m.make_bv_ult(b, s0), pb}), m.true_term);
    EXPECT_EQ(answer({}, {pb}), m.true_term);
    EXPECT_EQ(answer({pb}, {}), m.false_term);
    // The sum s0 + s1 is shared: a name of its own stands for it on both
    // sides, so the wrap-around counts of each side stay local.
    const Term_ *sum = m.make_bv_add(s0, s1);
    Lemma lemma(m, {m.make_equal(sum, a), m.make_bv_ult(a, num(3))}, {m.make_equal(sum, b), m.make_bv_ult(num(5), b)});
    LiaInterpolator li(&m);
    li.init(lemma.tc.get(), &lemma.proof);
    const Term_ *I = li.get_interpolant(false);
    ASSERT_NE(I, nullptr);
    EXPECT_FALSE(li.last_ready);
    EXPECT_TRUE(li.check_bv_interpolant(I));
    EXPECT_FALSE(li.check_bv_interpolant(m.true_term));
    EXPECT_FALSE(li.check_bv_interpolant(m.false_term));
    // A translation back can hold an if-then-else term (of an integer
    // one). The check's solver reads it as a value of its own: a candidate
    // over it that A does not imply is refused.
    const Term_ *ite = m.make_term_ite(m.make_bv_ult(s0, num(8)), sum, m.make_bv_xor(m.make_bv_xor(sum, a), a));
    EXPECT_FALSE(li.check_bv_interpolant(m.make_bv_ult(ite, num(2))));

    // A product of two constants is free in the encoding: the integer
    // problem is satisfiable, unless the bit-level definitions are used.
    Lemma prod(m, {m.make_equal(a, m.make_bv_mul(s0, s1)), m.make_equal(a, num(1))},
               {m.make_equal(s0, b), m.make_equal(b, num(0))});
    LiaInterpolator lp(&m);
    lp.init(prod.tc.get(), &prod.proof);
    EXPECT_EQ(lp.get_interpolant(false), nullptr);
    EXPECT_EQ(lp.last_failure, 1);
    const Term_ *J = lp.get_interpolant(true);
    ASSERT_NE(J, nullptr) << lp.last_failure;
    EXPECT_TRUE(lp.check_bv_interpolant(J)) << J->to_str();
    std::set<const Symbol *> si;
    symbols_of(m, I, si);
    EXPECT_EQ(si, (std::set<const Symbol *>{s0->symbol, s1->symbol})) << I->to_str();

    // An arithmetic shift is a floor in the encoding: 5 <s (s0 >>a 2) has
    // no solution in four bits, and the integer problem refutes A alone
    // only when its floors are encoded before the theory solvers see them.
    Lemma shift(m, {m.make_not(m.make_bv_ult(s0, a)), m.make_bv_slt(num(5), m.make_bv_ashr(s0, num(2)))},
                {m.make_bv_ult(num(10), b), m.make_not(m.make_equal(b, num(15)))});
    LiaInterpolator ls(&m);
    ls.init(shift.tc.get(), &shift.proof);
    const Term_ *K = ls.get_interpolant(false);
    ASSERT_NE(K, nullptr) << ls.last_failure;
    EXPECT_FALSE(ls.last_ready);
    EXPECT_EQ(K, m.false_term) << K->to_str();
}

TEST(BvLiaInterpolation, TranslationBack)
{
    TermManager m, d;
    const Term_ *y = m.make_constant(m.make_symbol("y", m.get_bv_type(8)));
    bv::lazy::BvLiaEncoder enc(&m, &d);
    const Term_ *Y = d.make_constant(d.make_symbol("Y", d.int_type));
    enc.set_back(Y, y);
    auto n8 = [&](int v) { return m.make_bv_number(v, 8); };
    // floor(y / 3): an unsigned division by the denominator.
    EXPECT_EQ(enc.make_bv(d.make_floor(d.make_times(d.make_number(QNumber(1, 3)), Y)), true),
              m.make_bv_udiv(m.make_bv_mul(n8(1), y), n8(3)));
    // A negative numeral next to an 8-bit term; one beyond the width wraps.
    EXPECT_EQ(enc.make_bv(d.make_leq(Y, d.make_number(-2)), true),
              m.make_bv_ule(y, m.make_bv_sub(n8(0), n8(2))));
    EXPECT_EQ(enc.make_bv(d.make_equal(Y, d.make_number(300)), true), m.make_equal(y, n8(44)));
    // An integer constant with no bit-vector counterpart has no translation.
    EXPECT_EQ(enc.make_bv(d.make_leq(d.make_constant(d.make_symbol("Z", d.int_type)), Y), true), nullptr);
}

// A congruence is the remainder of its first operand; fractions below one
// floor with different denominators divide by the first one met (the walk
// takes the last argument first).
TEST(BvLiaInterpolation, TranslationBackOfCongruencesAndFloors)
{
    TermManager m, d;
    const Term_ *y = m.make_constant(m.make_symbol("y", m.get_bv_type(8)));
    const Term_ *z = m.make_constant(m.make_symbol("z", m.get_bv_type(8)));
    bv::lazy::BvLiaEncoder enc(&m, &d);
    const Term_ *Y = d.make_constant(d.make_symbol("Y", d.int_type));
    const Term_ *Z = d.make_constant(d.make_symbol("Z", d.int_type));
    enc.set_back(Y, y);
    enc.set_back(Z, z);
    auto n8 = [&](int v) { return m.make_bv_number(v, 8); };
    EXPECT_EQ(enc.make_bv(d.make_int_modular_congruence(QNumber(3), Y, Z), true),
              m.make_equal(m.make_bv_urem(y, n8(3)), z));
    EXPECT_EQ(enc.make_bv(d.make_int_modular_congruence(QNumber(3), Y, Z), false),
              m.make_equal(m.make_bv_srem(y, n8(3)), z));
    const Term_ *sum = d.make_plus(d.make_times(d.make_number(QNumber(1, 3)), Y),
                                   d.make_times(d.make_number(QNumber(1, 2)), Z));
    const Term_ *got = enc.make_bv(d.make_floor(sum), true);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->children[1], n8(2)) << got->to_str();
}

// Normal mode on numeral operands: products, quotients, remainders,
// shifts and bitwise operations with a numeral take their closed forms; a
// second encoding of the same formula hands out no constraint again.
TEST(BvLiaInterpolation, NormalModeRulesOnNumerals)
{
    TermManager m, d;
    m.simplification_enabled = false;
    const Type *ty = m.get_bv_type(8);
    const Term_ *x = m.make_constant(m.make_symbol("x", ty)), *z = m.make_constant(m.make_symbol("z", ty));
    auto n8 = [&](int v) { return m.make_bv_number(v, 8); };
    bv::lazy::BvLiaEncoder enc(&m, &d, false);
    EXPECT_EQ(enc(m.true_term), std::make_pair(d.true_term, d.true_term));
    EXPECT_TRUE(enc.cache().empty());
    auto enc_of = [&](const Term_ *t) {
        enc(m.make_equal(t, z));
        return enc.get(t);
    };
    enc(m.make_equal(x, z));
    const Term_ *X = enc.get(x);
    auto N = [&](const QNumber &v) { return d.make_number(v); };
    auto neg = [&](const Term_ *e) { return d.make_times(N(-1), e); };
    struct Case {
        const char *what;
        const Term_ *bv;
        const Term_ *lia; // null: a fresh variable of the term itself
    } cases[] = {
        {"x * 0", m.make_bv_mul(x, n8(0)), N(0)},
        {"x * 1", m.make_bv_mul(x, n8(1)), X},
        {"x udiv 0", m.make_bv_udiv(x, n8(0)), nullptr},
        {"x sdiv 0", m.make_bv_sdiv(x, n8(0)), nullptr},
        {"x urem 0", m.make_bv_urem(x, n8(0)), nullptr},
        {"x srem 0", m.make_bv_srem(x, n8(0)), nullptr},
        {"x udiv 3", m.make_bv_udiv(x, n8(3)), d.make_floor(d.make_times(N(QNumber(1, 3)), X))},
        {"x << 8", m.make_bv_lshl(x, n8(8)), N(0)},
        {"x >> 9", m.make_bv_lshr(x, n8(9)), N(0)},
        {"x >> 2", m.make_bv_lshr(x, n8(2)), d.make_floor(d.make_times(N(QNumber(1, 4)), X))},
        {"x & ones", m.make_bv_and(x, n8(255)), d.make_plus(N(0), d.make_times(N(1), X))},
        {"x & 0", m.make_bv_and(n8(0), x), N(0)},
        {"x | ones", m.make_bv_or(x, n8(255)), d.make_plus(N(0), N(255))},
        {"x ^ ones", m.make_bv_xor(x, n8(255)), d.make_plus(N(0), d.make_times(N(1), d.make_plus(N(255), neg(X))))},
    };
    for (const Case &c : cases) {
        const Term_ *got = enc_of(c.bv);
        if (c.lia) {
            EXPECT_EQ(got, c.lia) << c.what << ": " << got->to_str();
        } else {
            EXPECT_TRUE(d.is_constant(got->symbol)) << c.what << ": " << got->to_str();
        }
    }
    // x * 5: one wrap count in 0 .. 4.
    const Term_ *prod = enc_of(m.make_bv_mul(x, n8(5)));
    EXPECT_NE(prod->to_str().find(".sigma"), std::string::npos) << prod->to_str();
    // An arithmetic shift by w or more is all ones for a negative operand.
    const Term_ *as = m.make_bv_ashr(x, n8(200));
    auto r = enc(m.make_equal(as, z));
    const Term_ *sign = d.make_leq(N(128), X);
    const Term_ *def = d.make_and(d.make_or(d.make_not(sign), d.make_equal(enc.get(as), N(255))),
                                  d.make_or(sign, d.make_equal(enc.get(as), N(0))));
    EXPECT_NE(r.first->to_str().find(def->to_str()), std::string::npos) << r.first->to_str();
    // Concatenation weighs the first operand by the width of the second.
    const Term_ *a = m.make_constant(m.make_symbol("a", m.get_bv_type(3)));
    const Term_ *b = m.make_constant(m.make_symbol("b", m.get_bv_type(5)));
    enc(m.make_equal(a, m.make_bv_extract(2, 0, b)));
    EXPECT_EQ(enc_of(m.make_bv_concat(a, b)), d.make_plus(d.make_times(N(32), enc.get(a)), enc.get(b)));
    // The whole-width extract is the term itself; a second encoding of a
    // formula gives the same term and no constraint.
    const Term_ *f = m.make_bv_ult(m.make_bv_extract(7, 0, x), m.make_bv_add(x, z));
    auto first = enc(f), second = enc(f);
    EXPECT_EQ(enc.get(m.make_bv_extract(7, 0, x)), X);
    EXPECT_NE(first.first, second.first);
    EXPECT_EQ(second.first, enc.get(f));
    // After the compound encodings are forgotten, constants keep theirs.
    const Term_ *sum = enc.get(m.make_bv_add(x, z));
    enc.clear_nonconst_cache();
    enc(f);
    EXPECT_EQ(enc.get(x), X);
    EXPECT_NE(enc.get(m.make_bv_add(x, z)), sum);
}

// A negation is encoded as the subtraction from 0: with its wrap count it
// stays within the width, and -0 is 0.
TEST(BvLiaInterpolation, NegationIsTheSubtractionFromZero)
{
    TermManager m;
    const Type *ty = m.get_bv_type(4);
    const Term_ *x = m.make_constant(m.make_symbol("x", ty));
    for (int v : {0, 1, 8, 15}) {
        const Term_ *f = m.make_equal(m.make_bv_neg(x), m.make_bv_number((16 - v) % 16, 4));
        Configuration cfg;
        cfg.model_generation = false;
        for (int k : {v, (v + 1) % 16}) {
            Environment lia(&cfg, false);
            TermManager &d = *lia.get_term_manager();
            bv::lazy::BvLiaEncoder enc(&m, &d, false);
            const Term_ *e = enc(f).first;
            lia.assert_formula(d.make_and(e, d.make_equal(enc.get(x), d.make_number(k))));
            EXPECT_EQ(lia.check(), k == v ? 1 : 0) << "-x = " << (16 - v) % 16 << ", x = " << k;
        }
    }
}

// A leaf of another sort (elements of an uninterpreted sort compared in
// an equality) has no bits: its integer is free, so two of them may
// differ.
TEST(BvLiaInterpolation, LeavesOfOtherSortsAreFreeIntegers)
{
    TermManager m;
    const Type *u = m.get_simple_type("U");
    const Term_ *u1 = m.make_constant(m.make_symbol("u1", u)), *u2 = m.make_constant(m.make_symbol("u2", u));
    Configuration cfg;
    cfg.model_generation = false;
    Environment lia(&cfg, false);
    TermManager &d = *lia.get_term_manager();
    bv::lazy::BvLiaEncoder enc(&m, &d, false);
    lia.assert_formula(enc(m.make_not(m.make_equal(u1, u2))).first);
    EXPECT_EQ(lia.check(), 1);
}

// Fraction numerals belong to the floor they were met under: the same
// fraction under a second floor is translated again with that floor's
// divisor.
TEST(BvLiaInterpolation, TranslationBackOfTwoFloors)
{
    TermManager m, d;
    const Term_ *y = m.make_constant(m.make_symbol("y", m.get_bv_type(8)));
    const Term_ *z = m.make_constant(m.make_symbol("z", m.get_bv_type(8)));
    bv::lazy::BvLiaEncoder enc(&m, &d);
    const Term_ *Y = d.make_constant(d.make_symbol("Y", d.int_type));
    const Term_ *Z = d.make_constant(d.make_symbol("Z", d.int_type));
    enc.set_back(Y, y);
    enc.set_back(Z, z);
    auto n8 = [&](int v) { return m.make_bv_number(v, 8); };
    const Term_ *third = d.make_number(QNumber(1, 3));
    const Term_ *fy = d.make_floor(d.make_times(third, Y)), *fz = d.make_floor(d.make_times(third, Z));
    const Term_ *got = enc.make_bv(d.make_leq(fy, fz), true);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got, m.make_bv_ule(m.make_bv_udiv(m.make_bv_mul(n8(1), y), n8(3)),
                                 m.make_bv_udiv(m.make_bv_mul(n8(1), z), n8(3))))
        << got->to_str();
}

// Unbounded mode: values are unbounded integers, so no ranges and no
// wrap-around; bit-level operators are leaves, signed comparisons read as
// unsigned, shifts by numerals are fields, and the top bit of a term is
// its sign.
TEST(BvLiaInterpolation, UnboundedModeEncodings)
{
    TermManager m, d;
    m.simplification_enabled = false;
    const Type *ty = m.get_bv_type(8);
    const Term_ *x = m.make_constant(m.make_symbol("x", ty)), *y = m.make_constant(m.make_symbol("y", ty));
    const Term_ *z = m.make_constant(m.make_symbol("z", ty));
    const Term_ *a = m.make_constant(m.make_symbol("a", m.get_bv_type(3)));
    const Term_ *b = m.make_constant(m.make_symbol("b", m.get_bv_type(5)));
    bv::lazy::BvLiaEncoder enc(&m, &d, true);
    auto n8 = [&](int v) { return m.make_bv_number(v, 8); };
    auto only = [&](const Term_ *f) {
        auto r = enc(f);
        EXPECT_EQ(r.second, d.true_term) << f->to_str();
        return r.first;
    };
    const Term_ *E = only(m.make_equal(m.make_bv_add(x, y), z));
    const Term_ *X = enc.get(x), *Y = enc.get(y), *Z = enc.get(z);
    EXPECT_EQ(E, d.make_equal(d.make_plus(X, Y), Z)) << E->to_str();
    E = only(m.make_equal(m.make_bv_sub(x, y), z));
    EXPECT_EQ(E, d.make_equal(d.make_plus(X, d.make_times(d.make_number(-1), Y)), Z)) << E->to_str();
    EXPECT_EQ(only(m.make_bv_slt(x, y)), d.make_leq(d.make_plus(X, d.make_number(1)), Y));
    EXPECT_EQ(only(m.make_equal(m.make_bv_mul(x, n8(3)), z)), d.make_equal(d.make_times(X, d.make_number(3)), Z));
    EXPECT_EQ(only(m.make_equal(m.make_bv_sdiv(x, n8(3)), z)),
              d.make_equal(d.make_floor(d.make_times(d.make_number(QNumber(1, 3)), X)), Z));
    const Term_ *top = m.make_bv_extract(7, 7, x);
    EXPECT_EQ(only(m.make_equal(top, m.make_bv_number(1, 1))), d.make_not(d.make_leq(d.make_number(0), X)));
    EXPECT_EQ(only(m.make_equal(m.make_bv_number(0, 1), top)), d.make_leq(d.make_number(0), X));
    // x >> 2 is the field x[7:2]; x << 2 is 4 times the field x[5:0].
    E = only(m.make_equal(m.make_bv_lshr(x, n8(2)), z));
    EXPECT_EQ(E, d.make_equal(enc.get(m.make_bv_extract(7, 2, x)), Z)) << E->to_str();
    E = only(m.make_equal(m.make_bv_lshl(x, n8(2)), z));
    EXPECT_EQ(E, d.make_equal(d.make_times(d.make_number(4), enc.get(m.make_bv_extract(5, 0, x))), Z)) << E->to_str();
    // A negation is the subtraction from 0, without wrap-around.
    E = only(m.make_equal(m.make_bv_neg(x), z));
    EXPECT_EQ(E, d.make_equal(d.make_plus(d.make_number(0), d.make_times(d.make_number(-1), X)), Z)) << E->to_str();
    // A concatenation is a leaf: a fresh variable of its own.
    const Term_ *cat = m.make_bv_concat(a, b);
    E = only(m.make_equal(cat, z));
    EXPECT_EQ(enc.cache().count(a), 0u);
    EXPECT_EQ(E, d.make_equal(enc.get(cat), Z)) << E->to_str();
    // A product of two variables is free, with no definition.
    const Term_ *xy = m.make_bv_mul(x, y);
    E = only(m.make_equal(xy, z));
    EXPECT_EQ(E, d.make_equal(enc.get(xy), Z)) << E->to_str();
    // An equality of another sort is entered in either mode: its sides are
    // free integers.
    const Type *u = m.get_simple_type("U");
    const Term_ *u1 = m.make_constant(m.make_symbol("u1", u)), *u2 = m.make_constant(m.make_symbol("u2", u));
    bv::lazy::BvLiaEncoder bounded(&m, &d, false);
    E = bounded(m.make_equal(u1, u2)).first;
    EXPECT_EQ(E, d.make_equal(bounded.get(u1), bounded.get(u2))) << E->to_str();
}

// Every order of the front's interpolators on random partitioned problems
// of the lazy bit-vector solver.
TEST(BvLiaInterpolation, FrontModesGiveCraigInterpolants)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    testing::Z3Batch z3;
    int unsat = 0;
    for (int mode = 0; mode <= 4; ++mode)
        for (unsigned seed = 1; seed <= 60; ++seed) {
            Configuration cfg;
            cfg.theory.bv.eager = false;
            cfg.theory.bv.interpolation_mode = mode;
            cfg.interpolation = true;
            cfg.proof_generation = true;
            cfg.preprocessor.toplevel_propagation = false;
            cfg.model_generation = false;
            Environment env(&cfg, false);
            TermManager &m = *env.get_term_manager();
            const Type *t = m.get_bv_type(Gen::W);
            auto mk = [&](const char *n) { return m.make_constant(m.make_symbol(n, t)); };
            std::vector<const Term_ *> av{mk("s0"), mk("s1"), mk("a0")}, bv{av[0], av[1], mk("b0")};
            std::mt19937 rng(seed * 7 + static_cast<unsigned>(mode));
            Gen ga{m, rng, av}, gb{m, rng, bv};
            const Term_ *A = m.true_term, *B = m.true_term;
            for (int i = 0; i < 4; ++i) A = m.make_and(A, i ? ga.lit() : m.make_or(ga.lit(), ga.lit()));
            for (int i = 0; i < 4; ++i) B = m.make_and(B, i ? gb.lit() : m.make_or(gb.lit(), gb.lit()));
            int g1 = env.new_interpolation_group(), g2 = env.new_interpolation_group();
            env.set_interpolation_group(g1);
            env.assert_formula(A);
            env.set_interpolation_group(g2);
            env.assert_formula(B);
            if (env.check() != 0) continue;
            ++unsat;
            const Term_ *I = env.get_interpolant({g1});
            std::string what = "mode " + std::to_string(mode) + " seed " + std::to_string(seed);
            z3.add_check(m, m.make_and(A, m.make_not(I)), what + ": A and not I");
            z3.add_check(m, m.make_and(I, B), what + ": I and B");
            std::set<const Symbol *> si;
            symbols_of(m, I, si);
            for (const Symbol *s : si) EXPECT_TRUE(s == av[0]->symbol || s == av[1]->symbol) << what << ": " << s->name;
            // The queries print the terms now: the environment goes away.
        }
    EXPECT_GT(unsat, 30);
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
}

// Which interpolator of the front answers for each value of
// "theory.bv.interpolation_mode". Three lemmas tell the routes apart: one
// that equality substitution and the integer encoding both interpolate
// (with different terms), one that only the integer encoding does, and one
// that only equality substitution does; the bit level answers every one.
// Each answer must also be a Craig interpolant over the shared symbols.
TEST(BvInterpolatorFront, OptionValueOrdersTheRoutes)
{
    SimplifyingManager mgr;
    Configuration cfg;
    DpllSolver dpll{&cfg.dpll, &mgr};
    itp::AtomClassifier ac;
    ac.solver = &dpll;
    const Type *bv4 = mgr.get_bv_type(4);
    auto c = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, bv4)); };
    auto k = [&](int v) { return mgr.make_bv_number(v, 4); };
    auto eq = [&](const Term_ *x, const Term_ *y) { return TheoryLit(mgr.make_equal(x, y), false); };
    auto ne = [&](const Term_ *x, const Term_ *y) { return TheoryLit(mgr.make_equal(x, y), true); };
    const Term_ *s = c("s"), *t = c("t"), *a0 = c("a0"), *b0 = c("b0");

    struct Case {
        std::string name;
        std::vector<TheoryLit> a, b;
        bool eq_applies, ints_apply;
        // The route expected for the option values 0 to 4: e equality
        // substitution, i integer encoding, b bit level.
        std::string routes;
    };
    const Case cases[] = {
        {"both apply", {eq(a0, s), eq(a0, t)}, {eq(b0, s), TheoryLit(mgr.make_bv_ult(b0, t), false)}, true, true,
         "eibie"},
        {"integers only", {eq(a0, s), eq(a0, k(3))}, {eq(b0, s), eq(b0, k(5))}, false, true, "iibib"},
        // The products are opaque to the integer encoding, whose problem is
        // then satisfiable; substitution names the shared one as a whole.
        {"substitution only", {eq(a0, mgr.make_bv_mul(s, s)), eq(a0, t)},
         {eq(b0, s), ne(t, mgr.make_bv_mul(b0, b0))}, true, false, "ebbee"},
    };
    auto formula = [&](const std::vector<TheoryLit> &ls) {
        const Term_ *f = mgr.true_term;
        for (TheoryLit l : ls) f = mgr.make_and(f, l.negated() ? mgr.make_not(l.atom()) : l.atom());
        return f;
    };
    auto unsat = [&](const Term_ *f) {
        Configuration ccfg;
        ccfg.model_generation = false;
        ccfg.preprocessor.simplification = 3;
        Environment env(&ccfg, &mgr, false);
        env.assert_formula(f);
        return env.check() == 0;
    };
    for (const Case &cs : cases) {
        itp::TheoryAtomClassifier tc(&ac);
        std::vector<TheoryLit> lemma;
        for (TheoryLit l : cs.a) {
            tc.add_A_atom(l.atom());
            lemma.push_back(l);
        }
        for (TheoryLit l : cs.b) {
            tc.add_B_atom(l.atom());
            lemma.push_back(l);
        }
        const Term_ *A = formula(cs.a), *B = formula(cs.b);
        std::set<const Symbol *> sa, sb;
        symbols_of(mgr, A, sa);
        symbols_of(mgr, B, sb);

        // What each interpolator gives on its own.
        bv::lazy::BvProof proof;
        proof.lits = lemma;
        const Term_ *by_eq = itp::EqSubstInterpolator(&mgr, &tc).get_interpolant(cs.a, cs.b);
        bv::lazy::LiaInterpolator li(&mgr);
        li.init(&tc, &proof);
        const Term_ *by_ints = li.get_interpolant(false);
        const Term_ *by_bits = bv::lazy::BitInterpolator(&mgr, nullptr, false).get_interpolant(&tc, &proof);
        ASSERT_EQ(by_eq != nullptr, cs.eq_applies) << cs.name;
        ASSERT_EQ(by_ints != nullptr, cs.ints_apply) << cs.name;
        ASSERT_NE(by_bits, nullptr) << cs.name;
        ASSERT_TRUE(by_eq != by_ints && by_bits != by_eq && by_bits != by_ints) << cs.name;
        auto route = [&](const Term_ *r) { return r == by_eq ? 'e' : r == by_ints ? 'i' : r == by_bits ? 'b' : '?'; };

        // Values outside 0 to 4 act as 0.
        for (int v : {0, 1, 2, 3, 4, 7, -1}) {
            bv::lazy::Interpolator front(&mgr, nullptr, bv::lazy::Interpolator::mode_of_option(v), false);
            std::string what = cs.name + ", option value " + std::to_string(v);
            const Term_ *I = front.get_interpolant(&tc, &proof);
            ASSERT_NE(I, nullptr) << what;
            EXPECT_EQ(route(I), cs.routes[v >= 0 && v <= 4 ? v : 0]) << what << ": " << I->to_str();
            EXPECT_TRUE(unsat(mgr.make_and(A, mgr.make_not(I)))) << what << ": A does not imply I";
            EXPECT_TRUE(unsat(mgr.make_and(I, B))) << what << ": I is consistent with B";
            std::set<const Symbol *> si;
            symbols_of(mgr, I, si);
            for (const Symbol *x : si) EXPECT_TRUE(sa.count(x) && sb.count(x)) << what << ": " << x->name;
        }
    }
}

// A literal whose atom mixes A-only and B-only symbols has no side (no
// lemma records it on either): the front refuses the lemma and names the
// literal, as it is written, and its classification.
TEST(BvInterpolatorFront, MixedLiteralIsRefusedWithItsClassification)
{
    TermManager mgr;
    Configuration cfg;
    DpllSolver dpll{&cfg.dpll, &mgr};
    itp::AtomClassifier ac;
    ac.solver = &dpll;
    const Type *bv4 = mgr.get_bv_type(4);
    auto c = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, bv4)); };
    const Term_ *a0 = c("a0"), *b0 = c("b0"), *s = c("s");
    const Term_ *pa = mgr.make_equal(a0, s), *pb = mgr.make_equal(b0, s), *mixed = mgr.make_equal(a0, b0);
    itp::TheoryAtomClassifier tc(&ac);
    tc.add_A_atom(pa);
    tc.add_B_atom(pb);
    for (int v = 0; v <= 4; ++v)
        for (bool neg : {true, false}) {
            bv::lazy::Interpolator front(&mgr, nullptr, bv::lazy::Interpolator::mode_of_option(v), false);
            bv::lazy::BvProof lemma;
            lemma.lits = {TheoryLit(pa, false), TheoryLit(pb, false), TheoryLit(mixed, neg)};
            std::string lit = neg ? "(not (= a0 b0))" : "(= a0 b0)";
            try {
                front.get_interpolant(&tc, &lemma);
                ADD_FAILURE() << "a mixed literal was given a side";
            } catch (const Exception &e) {
                EXPECT_EQ(std::string(e.what()), "Bad classification for lit " + lit + ": UNKNOWN") << v;
            }
        }
}

} // namespace
} // namespace trux
