// Constraint encoder: the driver (order of constraints, constr abstraction,
// rewrite records, reset), the term if-then-else simplifier, and the
// meaning of every encoder checked by z3: the constraints pin the operator
// down (with the operator replaced by a free constant they imply its value)
// and never exclude a model (they hold for some values of the fresh
// constants).
#include "smt/preprocessing/constraintencoder.h"
#include "smt/itp/atomclassifier.h"

#include "smt/preprocessing/prep_fixture.h"
#include "smt/solver/smtlib2runner.h"
#include "smt/utils/configuration.h"
#include "smt/termsimplifications/termoracle.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/terminationtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace trux {
namespace {

struct CeFixture : PrepFixture {
    static ConstraintEncoder::config env_config()
    {
        ConstraintEncoder::config c;
        c.ite_simplification = true;
        c.div_by_zero_uf = true;
        return c;
    }
};

TEST_F(CeFixture, FormulaWithoutEncodableOperatorsComesBackAsIs)
{
    ConstraintEncoder ce(&mgr, env_config(), &stack);
    const Term_ *f = T("(and (<= i j) (= (+ i 1) j))");
    EXPECT_EQ(ce(f), f);
    EXPECT_TRUE(stack.begin() == stack.end());
}

TEST_F(CeFixture, FloorConstraintsInOrderAndAbstraction)
{
    const Term_ *fl = T("(floor r)");
    const Term_ *eq = T("(= (floor r) s)");
    const Term_ *c1 = mgr.make_leq(fl, T("r"));
    const Term_ *c2 = mgr.make_not(mgr.make_leq(mgr.make_plus(fl, T("1")), T("r")));
    {
        ConstraintEncoder ce(&mgr, env_config(), &stack);
        EXPECT_EQ(ce(eq), mgr.make_and(mgr.make_and(eq, c1), c2));
        // A second call produces the constraints again.
        EXPECT_EQ(ce(eq), mgr.make_and(mgr.make_and(eq, c1), c2));
    }
    ConstraintEncoder::config cfg = env_config();
    cfg.constr_abstraction = true;
    ConstraintEncoder ce(&mgr, cfg, &stack);
    const Term_ *r = ce(eq);
    const Term_ *k = mgr.make_constant(mgr.signature->get_symbol((".constr" + std::to_string(fl->id)).c_str()));
    std::vector<const Term_ *> from{fl}, to{k};
    EXPECT_EQ(r, mgr.substitute(mgr.make_and(mgr.make_and(eq, c1), c2), from, to));
    EXPECT_TRUE(ce.get_added_constants().count(k));
    ASSERT_FALSE(stack.begin() == stack.end());
    EXPECT_EQ((*stack.begin())->src(), fl);
    EXPECT_EQ((*stack.begin())->dst(), k);
    // After reset the constants are forgotten, and the same term gets the
    // same constant again.
    ce.reset(nullptr);
    EXPECT_TRUE(ce.get_added_constants().empty());
    EXPECT_EQ(ce(eq), r);
}

// encode appends after what the vector holds and abstracts only its own
// entries; without a vector the constraints are dropped (the transition
// formula of the IC3 clients is encoded so) and the term still comes back
// abstracted.
TEST_F(CeFixture, EncodeAppendsAfterExistingEntriesOrDropsWithoutAVector)
{
    ConstraintEncoder::config cfg = env_config();
    cfg.constr_abstraction = true;
    ConstraintEncoder ce(&mgr, cfg, nullptr);
    const Term_ *fl = T("(floor r)");
    const Term_ *old = T("(<= (floor r) s)");
    ConstraintEncoder::TermList v{old};
    const Term_ *e = ce.encode(T("(= (floor r) s)"), &v);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], old);
    const Term_ *k = mgr.make_constant(mgr.signature->get_symbol((".constr" + std::to_string(fl->id)).c_str()));
    EXPECT_EQ(e, mgr.make_equal(k, T("s")));
    EXPECT_EQ(v[1], mgr.make_leq(k, T("r")));
    EXPECT_EQ(ce.encode(T("(= (floor r) s)"), nullptr), e);
}

TEST_F(CeFixture, DivisionIsNeverAbstractedAndNestedTermsFollowTheirParent)
{
    ConstraintEncoder::config cfg = env_config();
    cfg.constr_abstraction = true;
    ConstraintEncoder ce(&mgr, cfg, nullptr);
    const Term_ *f = T("(<= (/ r s) 1)");
    const Term_ *r = ce(f);
    EXPECT_TRUE(ce.get_added_constants().empty());
    ConstraintEncoder plain(&mgr, env_config(), nullptr);
    EXPECT_EQ(r, plain(f));

    std::vector<const Term_ *> out{mgr.true_term};
    const Term_ *g = T("(<= (floor (+ r (floor s))) s)");
    EXPECT_EQ(plain.encode(g, &out), g);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], mgr.true_term);
    EXPECT_EQ(out[1], mgr.make_leq(T("(floor (+ r (floor s)))"), T("(+ r (floor s))")));
    EXPECT_EQ(out[3], mgr.make_leq(T("(floor s)"), T("s")));
}

TEST_F(CeFixture, ClassifierGroupNamesTheConstants)
{
    ConstraintEncoder::config cfg = env_config();
    cfg.constr_abstraction = true;
    ConstraintEncoder ce(&mgr, cfg, nullptr);
    itp::AtomClassifier classifier;
    ce.set_classifier(&classifier);
    const Term_ *fl = T("(floor r)");
    ce(T("(= (floor r) s)"));
    EXPECT_TRUE(mgr.signature->get_symbol((".constr" + std::to_string(fl->id) + "@-1").c_str()));
    classifier.new_group_index();
    classifier.cur_group = 0;
    ce(T("(= (floor r) s)"));
    EXPECT_TRUE(mgr.signature->get_symbol((".constr" + std::to_string(fl->id) + "@0").c_str()));
}

TEST_F(CeFixture, IteSimplifications)
{
    TermIteEncoder basic(&mgr, false, 0, true), minim(&mgr, true, 0, false);
    struct Case {
        TermIteEncoder *enc;
        const char *in, *out;
    } cases[] = {
        {&basic, "(ite p (ite p i j) k)", "(ite p i k)"},
        {&minim, "(ite p (ite p i j) k)", "(ite p i k)"},
        {&basic, "(ite p (ite (not p) i j) k)", "(ite p j k)"},
        {&basic, "(ite p i (ite p j k))", "(ite p i k)"},
        {&minim, "(ite p i (ite p j k))", "(ite p i (ite p j k))"},
        {&basic, "(= (ite p 1 2) 1)", "p"},
        {&basic, "(= (ite p 1 i) 1)", "(= (ite p 1 i) 1)"},
        {&basic, "(<= (ite p 1 (ite q 2 3)) (ite q 1 4))", "(or p (and (not p) (not q)))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        mgr.simplification_enabled = false;
        const Term_ *in = fx.parse(c.in, false);
        mgr.simplification_enabled = true;
        const Term_ *out = c.enc->simplify(in);
        if (c.enc == &basic) {
            EXPECT_EQ(out, T(c.out)) << outterm{&mgr, out};
        } else {
            EXPECT_EQ(out, fx.parse(c.out, false)) << outterm{&mgr, out};
        }
    }
    TermIteEncoder limited(&mgr, true, 1, false);
    const Term_ *nested = fx.parse("(= (ite p (ite p i j) k) 1)", false);
    EXPECT_EQ(limited.simplify(nested), nested);
    mgr.simplification_enabled = false;
    EXPECT_THROW(basic.simplify(T("p")), ConstraintEncoder::error);
    mgr.simplification_enabled = true;
    TermIteEncoder none(&mgr, false, 0, false);
    EXPECT_EQ(none.simplify(nested), nested);
}

// The termination test is polled on leaving every term of the first pass,
// on every call (the memo tables do not cut the walk short), and once per
// encoded operator term of the driver.
TEST_F(CeFixture, TerminationTestPolledPerTerm)
{
    struct Counting : TerminationTest {
        mutable int calls = 0;
        void operator()() const override { ++calls; }
    } test;
    TermIteEncoder basic(&mgr, false, 0, true);
    basic.set_termination_test(&test);
    const Term_ *f = T("(and (<= i j) (<= j k))");
    for (int round = 0; round < 2; ++round) {
        test.calls = 0;
        EXPECT_EQ(basic.simplify(f), f);
        EXPECT_EQ(test.calls, 6) << "round " << round;
    }
    ConstraintEncoder::config cfg;
    cfg.div_by_zero_uf = true; // no remainder-by-zero encoder on uninterpreted terms
    ConstraintEncoder ce(&mgr, cfg, nullptr);
    ce.set_termination_test(&test);
    test.calls = 0;
    ce(T("(<= (floor r) (floor s))"));
    EXPECT_EQ(test.calls, 2);
}

TEST_F(CeFixture, IteMinimisationHandlesDeepTerms)
{
    TermIteEncoder minim(&mgr, true, 0, false);
    mgr.simplification_enabled = false;
    // The nested ite at the bottom is decided by its parent's condition.
    const Term_ *t = fx.parse("(ite p (ite p i j) k)", false), *want = fx.parse("(ite p i k)", false);
    for (int n = 0; n < 100000; ++n) {
        t = mgr.make_plus(t, T("j"));
        want = mgr.make_plus(want, T("j"));
    }
    EXPECT_EQ(minim.simplify(t), want);
}

// Meaning of each encoder, asked of z3 in one batch.
TEST_F(CeFixture, EncodersPinTheOperatorDownAndExcludeNoModel)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    struct Case {
        const char *term;     // the encoded application
        const char *guard;    // premise of both checks
        const char *witness;  // value of the one fresh constant, or null
    } cases[] = {
        {"(ite p i j)", "true", nullptr},
        {"(floor r)", "true", nullptr},
        {"(floor (/ r 3))", "true", nullptr},
        {"((_ congr 3) i j)", "true", nullptr},
        {"(* (ite p 2 (ite q 3 -1)) i)", "true", nullptr},
        {"(/ r s)", "(not (= s 0))", nullptr},
        {"((_ int2bv 4) i)", "true", "(ite (<= 0 i) (floor (/ i 16)) (floor (/ (* -1 i) 16)))"},
        {"(ubv2int x4)", "true", nullptr},
        {"(sbv2int x4)", "true", nullptr},
        {"(sbv2int x1)", "true", nullptr},
    };
    testing::Z3Batch z3;
    ConstraintEncoder::config cfg;
    cfg.div_by_zero_uf = true;
    for (const Case &c : cases) {
        ConstraintEncoder ce(&mgr, cfg, nullptr);
        const Term_ *t = T(c.term);
        std::vector<const Term_ *> cs;
        ce.encode(t, &cs);
        ASSERT_FALSE(cs.empty()) << c.term;
        const Term_ *all = mgr.true_term;
        for (const Term_ *k : cs) all = mgr.make_and(all, k);
        std::vector<const Term_ *> fresh;
        for (const Term_ *k : ce.get_added_constants()) fresh.push_back(k);
        // Excludes no model: for some values of the fresh constants (or for
        // the given witness).
        const Term_ *guard = T(c.guard);
        if (c.witness) {
            ASSERT_EQ(fresh.size(), 1u);
            std::vector<const Term_ *> from{fresh[0]}, to{T(c.witness)};
            z3.add_valid(mgr, mgr.make_or(mgr.make_not(guard), mgr.substitute(all, from, to)), {},
                         std::string("complete ") + c.term);
        } else {
            z3.add_valid(mgr, mgr.make_or(mgr.make_not(guard), all), fresh, std::string("complete ") + c.term);
        }
        // Pins down: with t replaced by a free v, the constraints imply v = t.
        const Type *ty = t->symbol->get_output_type();
        const Term_ *v = mgr.make_constant(mgr.make_symbol(std::string("v_") + std::to_string(t->id), ty));
        std::vector<const Term_ *> from{t}, to{v};
        const Term_ *cv = mgr.substitute(all, from, to);
        const Term_ *goal = ty == mgr.bool_type ? mgr.make_iff(v, t) : mgr.make_equal(v, t);
        z3.add_valid(mgr, mgr.make_or(mgr.make_not(mgr.make_and(cv, guard)), goal), {},
                     std::string("precise ") + c.term);
    }
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
}

TEST_F(CeFixture, EncoderShapes)
{
    ConstraintEncoder::config cfg;
    cfg.div_by_zero_uf = true;
    cfg.bv_div_by_zero_uf = true;
    ConstraintEncoder ce(&mgr, cfg, nullptr);
    std::vector<const Term_ *> cs;
    // Division with an uninterpreted result at zero.
    const Term_ *d = T("(/ r s)");
    ce.encode(d, &cs);
    ASSERT_EQ(cs.size(), 2u);
    const Symbol *f = mgr.signature->get_symbol(".uf.DIVIDE");
    ASSERT_TRUE(f);
    EXPECT_EQ(cs[1], mgr.make_or(mgr.make_not(T("(= s 0)")),
                                 mgr.make_equal(d, mgr.make_uninterpreted_function(f, {T("r")}))));
    // Products over ites: else-branch first.
    cs.clear();
    const Term_ *t = T("(* (ite p 2 3) i)");
    ce.encode(t, &cs);
    // The ite itself is encoded too (two constraints after the product's).
    ASSERT_EQ(cs.size(), 4u);
    EXPECT_EQ(cs[0], mgr.make_or(T("p"), mgr.make_equal(t, T("(* 3 i)"))));
    EXPECT_EQ(cs[1], mgr.make_or(T("(not p)"), mgr.make_equal(t, T("(* 2 i)"))));
    cs.clear();
    ce.encode(T("(* (ite p j 3) i)"), &cs);
    EXPECT_EQ(cs.size(), 2u); // only the ite's own constraints
    // Bit-vector division by zero: one function per tag and width.
    cs.clear();
    ce.encode(T("(bvudiv x8 5:8)"), &cs);
    EXPECT_TRUE(cs.empty());
    ce.encode(T("(bvurem x8 y8)"), &cs);
    ce.encode(T("(bvurem y8 x8)"), &cs);
    ce.encode(T("(bvurem x16 y16)"), &cs);
    EXPECT_EQ(cs.size(), 3u);
    EXPECT_TRUE(mgr.signature->get_symbol(".uf.BV_UREM.8"));
    EXPECT_TRUE(mgr.signature->get_symbol(".uf.BV_UREM.16"));
    // Powers.
    cs.clear();
    const Term_ *root = T("(pow r 1/2)");
    ce.encode(root, &cs);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0], mgr.make_or(mgr.make_not(T("(<= 0 r)")), mgr.make_equal(T("r"), mgr.make_times(root, root))));
    cs.clear();
    ce.encode(T("(pow r s)"), &cs);
    EXPECT_GT(cs.size(), 6u);
    cs.clear();
    ce.encode(T("(pow r i)"), &cs);
    EXPECT_GT(cs.size(), 12u);
    // An integer exponent: the parity congruence with its two constants, and
    // the small powers spelt out.
    const Term_ *pij = T("(pow i j)");
    cs.clear();
    ce.encode(pij, &cs);
    const Term_ *congr = mgr.make_int_modular_congruence(QNumber(2), T("j"), T("0"));
    EXPECT_TRUE(ce.get_added_constants().count(
        mgr.make_constant(mgr.signature->get_symbol((".int_mod_x_" + std::to_string(congr->id)).c_str()))));
    EXPECT_NE(std::find(cs.begin(), cs.end(),
                        mgr.make_or(mgr.make_not(T("(= j 2)")), mgr.make_equal(pij, T("(* i i)")))),
              cs.end());
    // A numeral exponent folds the parity congruence away, and a real one
    // has none: both encode.
    for (const char *p : {"(pow i 100)", "(pow r 3/2)"}) {
        cs.clear();
        EXPECT_NO_THROW(ce.encode(T(p), &cs)) << p;
        EXPECT_FALSE(cs.empty()) << p;
    }
    // int_from_sbv bounds.
    cs.clear();
    const Term_ *sb = T("(sbv2int x8)");
    ce.encode(sb, &cs);
    EXPECT_EQ(cs[cs.size() - 2], mgr.make_leq(T("-128"), sb));
    EXPECT_EQ(cs.back(), mgr.make_leq(sb, T("127")));
}

// The conversions between integers and bit-vectors, encoder by encoder: the
// fresh multiple's bound, the if-then-else constraints of the sums (two per
// bit, the vector's before its negation's), then the value constraints.
TEST_F(CeFixture, ConversionEncoderShapes)
{
    ConstraintEncoder::TermSet added;
    ConstraintEncoder::TermList cs;
    const Term_ *out = nullptr;
    const Term_ *ib = T("((_ int2bv 4) i)");
    IntToBvEncoder to_bv;
    EXPECT_TRUE(to_bv(&mgr, ib, out, cs, added));
    ASSERT_EQ(cs.size(), 19u);
    const Symbol *ys = mgr.signature->get_symbol((".int2bv_y_" + std::to_string(ib->id)).c_str());
    ASSERT_TRUE(ys);
    const Term_ *y = mgr.make_constant(ys);
    EXPECT_EQ(cs[0], mgr.make_leq(T("0"), y));
    EXPECT_EQ(added.size(), 1u);
    EXPECT_TRUE(added.count(y));
    const Term_ *bit0 = mgr.make_equal(mgr.make_bv_extract(0, 0, ib), T("1:1"));
    const Term_ *s0 = mgr.make_term_ite(bit0, T("1"), T("0"));
    EXPECT_EQ(cs[1], mgr.make_or(mgr.make_not(bit0), mgr.make_equal(s0, T("1"))));
    EXPECT_EQ(cs[2], mgr.make_or(bit0, mgr.make_equal(s0, T("0"))));
    const Term_ *nbit0 = mgr.make_equal(mgr.make_bv_extract(0, 0, mgr.make_bv_neg(ib)), T("1:1"));
    EXPECT_EQ(cs[9], mgr.make_or(mgr.make_not(nbit0), mgr.make_equal(mgr.make_term_ite(nbit0, T("1"), T("0")), T("1"))));
    const Term_ *nn = T("(<= 0 i)");
    std::map<std::string, std::string> decls;
    auto has_child = [](const Term_ *c, const Term_ *x) {
        return c->symbol->arity == 2 && (c->children[0] == x || c->children[1] == x);
    };
    EXPECT_TRUE(has_child(cs[17], mgr.make_not(nn))) << "first the constraint for a non-negative integer: "
                                                    << testing::to_smtlib(mgr, cs[17], decls);
    EXPECT_TRUE(has_child(cs[18], nn)) << testing::to_smtlib(mgr, cs[18], decls);

    cs.clear();
    const Term_ *ub = T("(ubv2int x8)");
    IntFromBvEncoder from_ubv(SymbolTag::INT_FROM_UBV);
    EXPECT_TRUE(from_ubv(&mgr, ub, out, cs, added));
    ASSERT_EQ(cs.size(), 19u);
    EXPECT_TRUE(mgr.is_equality(cs[16]->symbol)) << testing::to_smtlib(mgr, cs[16], decls);
    EXPECT_EQ(cs[17], mgr.make_leq(T("0"), ub));
    EXPECT_EQ(cs[18], mgr.make_leq(ub, T("255")));
    EXPECT_EQ(out, nullptr);

    // Division by zero: nothing for a non-zero numeral divisor, else the
    // result at a zero divisor is a function of the dividend.
    cs.clear();
    BvDivEncoder udiv(SymbolTag::BV_UDIV);
    EXPECT_FALSE(udiv(&mgr, T("(bvudiv x8 5:8)"), out, cs, added));
    EXPECT_TRUE(cs.empty());
    const Term_ *d = T("(bvudiv x8 y8)");
    EXPECT_FALSE(udiv(&mgr, d, out, cs, added));
    const Symbol *f = mgr.signature->get_symbol(".uf.BV_UDIV.8");
    ASSERT_TRUE(f);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0], mgr.make_or(mgr.make_not(T("(= y8 0:8)")),
                                 mgr.make_equal(d, mgr.make_uninterpreted_function(f, {T("x8")}))));
}

} // namespace
} // namespace trux

namespace trux {
namespace {

TEST_F(CeFixture, FloatingPointEncoders)
{
    ConstraintEncoder::config cfg;
    cfg.fp_minmax_zero_uf = true;
    cfg.fp_to_bv_overflow_uf = true;
    RewriteStack st;
    ConstraintEncoder ce(&mgr, cfg, &st);
    std::vector<const Term_ *> cs;
    // Opposite zeros: an unspecified zero through one function per format.
    const Term_ *mn = T("(fp.min fx fy)");
    ce.encode(mn, &cs);
    ASSERT_EQ(cs.size(), 2u);
    const Symbol *f = mgr.signature->get_symbol(".uf.FP_MIN.3_4");
    ASSERT_TRUE(f);
    const Term_ *umin = mgr.make_uninterpreted_function(f, {T("fx"), T("fy")});
    const Term_ *bz = mgr.make_and(mgr.make_not(T("(= fx fy)")), T("(and (fp.isZero fx) (fp.isZero fy))"));
    EXPECT_EQ(cs[0], mgr.make_or(mgr.make_not(bz), mgr.make_equal(mn, umin)));
    EXPECT_EQ(cs[1], mgr.make_fp_iszero(umin));
    cs.clear();
    ce.encode(T("(fp.max fx fp3.4:60)"), &cs); // 60 is not a zero: nothing to add
    EXPECT_TRUE(cs.empty());

    // Out-of-range conversion: the term is replaced by a function
    // application that equals it in range.
    const Term_ *cv = T("((_ to_sbv 4) RNE fx)");
    const Term_ *f2 = ce(mgr.make_equal(cv, T("3:4")));
    const Symbol *g = mgr.signature->get_symbol(".uf.FP_TO_SBV.3_4_4");
    ASSERT_TRUE(g);
    const Term_ *u = mgr.make_uninterpreted_function(g, {T("RNE"), T("fx")});
    FpToBvEncoder direct(SymbolTag::FP_TO_SBV);
    std::vector<const Term_ *> dcs;
    ConstraintEncoder::TermSet added;
    const Term_ *out = nullptr;
    EXPECT_FALSE(direct(&mgr, cv, out, dcs, added));
    ASSERT_EQ(out, u);
    ASSERT_EQ(dcs.size(), 1u);
    EXPECT_EQ(f2, mgr.make_and(mgr.make_equal(u, T("3:4")), dcs[0]));
    ASSERT_FALSE(st.begin() == st.end());
    EXPECT_EQ((*st.begin())->src(), cv);
    EXPECT_EQ((*st.begin())->dst(), u);
    const Term_ *c = dcs[0];
    const Term_ *in = c->children[0]->symbol == mgr.not_symbol ? c->children[0]->children[0] : c->children[1]->children[0];
    if (!testing::Z3Batch::available()) return;
    // In range exactly when the rounded value lies in [-8, 8) for width 4
    // (7.5 rounds to 8 under nearest-even and is out of range).
    testing::Z3Batch z3;
    const Term_ *k = mgr.make_fp_round_to_int(T("RNE"), T("fx"));
    const Term_ *range = mgr.make_and(mgr.make_fp_le(T("fr3.4:-8"), k), mgr.make_fp_lt(k, T("fr3.4:8")));
    z3.add_valid(mgr, mgr.make_or(mgr.make_not(range), in), {}, "range contains the rounded [-8, 8)");
    z3.add_valid(mgr, mgr.make_or(mgr.make_not(in), range), {}, "range within the rounded [-8, 8)");
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
}

// Whether a conversion to bit-vectors is in range is decided on the value
// rounded with the conversion's own mode, not on the operand: a range test
// on the operand leaves -1 < x < 0 toward zero (0 in four unsigned bits)
// unconstrained and answers sat, and pins 7 < x < 8 toward +infinity (8,
// beyond four signed bits) to the converter's value and answers unsat.
TEST(FpToBvEncoder, RangeIsThatOfTheRoundedValue)
{
    const struct {
        const char *bounds, *conversion, *answer;
    } cases[] = {
        {"(assert (fp.lt ((_ to_fp 8 24) RNE (- 1.0)) x))\n(assert (fp.lt x (_ -zero 8 24)))\n",
         "(assert (= ((_ fp.to_ubv 4) RTZ x) #x5))\n", "unsat\n"},
        {"(assert (fp.lt ((_ to_fp 8 24) RNE 7.0) x))\n(assert (fp.lt x ((_ to_fp 8 24) RNE 8.0)))\n",
         "(assert (= ((_ fp.to_sbv 4) RTP x) #x3))\n", "sat\n"},
    };
    for (const auto &c : cases) {
        Configuration cfg;
        cfg.theory.fp.to_bv_overflow_mode = 1;
        std::ostringstream out;
        SmtLib2Runner r(out, 30, &cfg);
        std::istringstream in(std::string("(set-logic QF_FP)\n(declare-fun x () (_ FloatingPoint 8 24))\n") +
                              c.bounds + c.conversion + "(check-sat)\n");
        r.run_script(in);
        EXPECT_EQ(out.str(), c.answer) << c.conversion;
    }
}

TEST_F(CeFixture, IteSimplifierKeepsMeaning)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    const char *cases[] = {
        "(= (ite p (ite q 1 2) (ite p 3 4)) (ite q 2 (ite p 1 3)))",
        "(<= (+ (ite p (ite p i j) k) (ite (not p) 1 2)) (ite q i 0))",
        "(and (= (ite p 1 (ite q 2 3)) 2) (<= (ite q (ite p i 3) j) (ite (not q) 1 (ite p 2 i))))",
        "(or (= (ite p (ite (not p) i j) (ite p k 2)) 5) (not (<= (ite q 1 2) (ite p 2 1))))",
    };
    testing::Z3Batch z3;
    for (const char *c : cases) {
        const Term_ *f = T(c);
        TermIteEncoder both(&mgr, true, 0, true);
        z3.add_equivalence(mgr, f, both.simplify(f), c);
    }
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
}

} // namespace
} // namespace trux
