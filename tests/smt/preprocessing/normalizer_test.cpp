// Preprocessing normaliser: registration by configuration bits, the
// generated bit-vector rules, array rules, product chains, distributivity,
// pseudo-Boolean sums and the global conjunction rules. Every rewrite in
// the tables is also checked against z3 for equivalence.
#include "smt/preprocessing/normalizer.h"

#include "smt/preprocessing/prep_fixture.h"
#include "smt/termsimplifications/termoracle.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trux {
namespace {

// Holds one term manager, one configuration and one rewrite stack, from which the tests build
// normalizers for a chosen mask. A test reads a formula as written through P, runs a normalizer
// over it and compares the result by pointer with a term read through T, so the checks rely on the
// manager sharing equal terms. Inputs and results are also queued as pairs in a z3 batch, which
// decides at the end of the test whether they mean the same.
struct NormFixture : PrepFixture {
    Configuration cfg;
    NormFixture()
    {
        for (const char *n : {"x", "y", "z"}) mgr.make_symbol(n, mgr.int_type);
        for (const char *n : {"a", "b", "c"}) mgr.make_symbol(n, mgr.bool_type);
    }
    // The mask has to be in cfg before registration reads it. cfg is shared by the normalizers of
    // a test, so an option set once, such as the division mode, stays in force for later calls
    // until it is overwritten. The caller owns the result, which holds the address of mgr and must
    // not outlive the fixture.
    std::unique_ptr<TermNormalizer> make(int mask)
    {
        cfg.preprocessor.simplification = mask;
        auto n = std::make_unique<TermNormalizer>(&mgr);
        register_preprocessing_normalizations(&cfg, n.get(), &stack);
        return n;
    }
};

struct Row {
    // Bits that select rule families. The tables use one family at a time: 2 for bit-vectors, 4
    // for arrays, 16 for products, and 0 for a row where no rewrite may happen.
    int mask;
    const char *in;   // read without simplification
    const char *out;  // read with simplification; null: unchanged
};

// Compares shapes at once but only queues the semantic check, so the caller has to run the batch
// afterwards. A null z3 leaves just the comparison of shapes.
void run_table(NormFixture &f, const std::vector<Row> &rows, testing::Z3Batch *z3)
{
    for (const Row &r : rows) {
        SCOPED_TRACE(r.in);
        // A normalizer is built per row because the mask may change from row to row, as in the
        // last bit-vector row.
        auto n = f.make(r.mask);
        const Term_ *in = f.P(r.in);
        const Term_ *got = (*n)(in);
        const Term_ *want = r.out ? f.T(r.out) : in;
        EXPECT_EQ(got, want) << outterm{&f.mgr, got};
        // EXPECT_EQ does not leave the loop, so the pair is queued even after a mismatch; z3 then
        // tells a merely different shape from a wrong meaning.
        if (z3) z3->add_equivalence(f.mgr, in, got, r.in);
    }
}

TEST_F(NormFixture, GeneratedBitVectorRules)
{
    // Numerals are written value:width and wrap at the width. (bvudiv x4 x4) must stay, since it
    // is 15 for x4 = 0 and 1 otherwise, while (bvsrem x4 x4) is 0 in both cases. The equation with
    // 6:4 splits 0110 into 01 and 10, giving x2 = 1 and y2 = 2; with the numeral on the left it is
    // not matched. A sum of x4 and an ite of numerals stays whole, because neither branch would
    // fold.
    std::vector<Row> rows = {
        {2, "(bvneg (ite a x4 y4))", "(ite a (bvneg x4) (bvneg y4))"},
        {2, "(bvadd 1:4 (ite a 2:4 3:4))", "(ite a 3:4 4:4)"},
        {2, "(bvadd x4 (ite a 2:4 3:4))", nullptr},
        {2, "(bvmul 2:4 (ite a 2:4 3:4))", "(ite a 4:4 6:4)"},
        {2, "(bvmul (ite a 1:4 2:4) (ite b 3:4 4:4))", "(ite a (ite b 3:4 4:4) (ite b 6:4 8:4))"},
        {2, "(bvudiv x4 0:4)", "15:4"},
        {2, "(bvurem x4 0:4)", "x4"},
        {2, "(bvurem 0:4 x4)", "0:4"},
        {2, "(bvsrem x4 x4)", "0:4"},
        {2, "(bvsdiv 5:4 5:4)", "1:4"},
        {2, "(bvudiv x4 x4)", nullptr},
        {2, "(bvudiv (ite a 6:4 8:4) 2:4)", "(ite a 3:4 4:4)"},
        {2, "(bvlshr (ite a 6:4 8:4) 1:4)", "(ite a 3:4 4:4)"},
        {2, "(bvand 3:4 (ite a 6:4 8:4))", "(ite a 2:4 0:4)"},
        {2, "((_ extract 1 0) (ite a x4 y4))", "(ite a ((_ extract 1 0) x4) ((_ extract 1 0) y4))"},
        {2, "(concat 1:2 (ite a x2 y2))", "(ite a (concat 1:2 x2) (concat 1:2 y2))"},
        {2, "(= (concat x2 y2) 6:4)", "(and (= x2 1:2) (= y2 2:2))"},
        {2, "(= 6:4 (concat x2 y2))", nullptr},
        {2, "(ite a (bvadd 1:4 (ite b 2:4 x4)) y4)", "(ite a (ite b 3:4 (bvadd 1:4 x4)) y4)"},
        {0, "(bvudiv x4 0:4)", nullptr},
    };
    testing::Z3Batch z3;
    // Without z3 the rows are still compared by shape; the batch then stays empty and run has
    // nothing to report.
    run_table(*this, rows, testing::Z3Batch::available() ? &z3 : nullptr);

    // Under the unspecified semantics of division by zero the seven rules
    // never fire; the ones that exclude a zero divisor still do.
    cfg.theory.bv.div_by_zero_mode = 1;
    // Built after the mode was changed, so that registration works with the new mode.
    auto n = make(2);
    for (const char *s : {"(bvudiv x4 0:4)", "(bvurem x4 0:4)", "(bvurem 0:4 x4)", "(bvurem x4 x4)"}) {
        EXPECT_EQ((*n)(P(s)), P(s)) << s;
    }
    // The divisor 3 is visibly not zero, so the remainder of 0 is 0 under either semantics.
    EXPECT_EQ((*n)(P("(bvurem 0:4 3:4)")), T("0:4"));
    cfg.theory.bv.div_by_zero_mode = 0;
    // The batch reports failures as a list of strings, so an empty list means that no queued pair
    // was found to differ.
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
}

TEST_F(NormFixture, ArrayRules)
{
    // Reads are resolved through stores at numeral indices. In the fourth row 1 differs from 2, so
    // the read passes the outer store and ends at j. A symbolic read index over a store at 1
    // becomes an ite that tests i against 1, but a store at the symbolic index k blocks the read.
    // Overwriting a store at the same index needs no numeral, as the rows with i show, the last
    // one below F.
    std::vector<Row> rows = {
        {4, "(= (store A i j) (store A i k))", "(= j k)"},
        {4, "(= (store (store A i j) i k) B)", "(= (store A i k) B)"},
        {4, "(= A B)", nullptr},
        {4, "(select (store (store A 1 j) 2 k) 1)", "j"},
        {4, "(select (store B 1 j) i)", "(ite (= i 1) j (select B i))"},
        {4, "(select (store B k j) i)", nullptr},
        {4, "(select (ite a (store A 1 j) (store B 2 k)) i)",
         "(ite a (ite (= i 1) j (select A i)) (ite (= i 2) k (select B i)))"},
        {4, "(= (F (select (store (store A i j) i k) 3)) 0)", "(= (F (select (store A i k) 3)) 0)"},
    };
    testing::Z3Batch z3;
    run_table(*this, rows, testing::Z3Batch::available() ? &z3 : nullptr);
    EXPECT_EQ(z3.run(), std::vector<std::string>{});

    // The eliminated read is recorded.
    RewriteStack fresh;
    // This normalizer is registered by hand because make would use the fixture's stack, which
    // already holds steps from the table; on a new stack the first step must come from the one
    // read below.
    cfg.preprocessor.simplification = 4;
    TermNormalizer n(&mgr);
    register_preprocessing_normalizations(&cfg, &n, &fresh);
    const Term_ *rd = P("(select (store (store A 1 j) 2 k) 1)");
    n(rd);
    // A fatal assertion, since the next lines dereference begin.
    ASSERT_FALSE(fresh.begin() == fresh.end());
    EXPECT_EQ((*fresh.begin())->src(), rd);
    EXPECT_EQ((*fresh.begin())->dst(), T("j"));

    // Only store indices count for this visitor: the third term passes although its stored values
    // x and (F x) are symbolic, and in the fourth the inner index x alone turns the answer to
    // false.
    norm::ConstIndexVisitor cb(&mgr);
    TermVisitor<norm::ConstIndexVisitor> v(&cb);
    for (auto [s, want] : {std::pair{"A", true}, std::pair{"(K 0)", true}, std::pair{"(store (store A 1 x) 2 (F x))", true},
                           std::pair{"(store (store A x 1) 2 3)", false}}) {
        // One visitor serves the four terms, so the flag is raised again before each visit and
        // only the term at hand can lower it.
        cb.all_const = true;
        v.visit(P(s), true);
        EXPECT_EQ(cb.all_const, want) << s;
    }
}

// Products are tested by exact result where a row gives one, and otherwise by meaning and by two
// spellings ending in the same pointer. That leaves the order of factors inside the normal form
// free to change.
TEST_F(NormFixture, ProductChainsAndDistributivity)
{
    // The last row multiplies out (x + 1) * (y + 2): the partial products x*y, x*2, 1*y and 1*2
    // are added from the left, starting at 0. In the second row both sides are 2*x*x, so the
    // equation becomes true.
    std::vector<Row> rows = {
        {16, "(<= (* (* (* 2 x) z) (* 3 y)) 1)", nullptr},
        {16, "(= (* x (* 2 x)) (* (* x 2) x))", "true"},
        {16, "(<= (+ (* x y) (* y x)) z)", nullptr},
        {16, "(* (+ x 1) (+ y 2))", "(+ (+ (+ (+ 0 (* x y)) (* x 2)) (* 1 y)) (* 1 2))"},
    };
    testing::Z3Batch z3;
    // Only meaning and the shared normal form are fixed for the chains.
    for (const Row &r : rows) {
        auto n = make(r.mask);
        const Term_ *in = P(r.in);
        const Term_ *got = (*n)(in);
        // A null result is simply not compared here, whereas run_table takes null to mean that the
        // input must come back unchanged.
        if (r.out) {
            EXPECT_EQ(got, T(r.out)) << r.in << " -> " << outterm{&mgr, got};
        }
        z3.add_equivalence(mgr, in, got, r.in);
    }
    // Numeral factors gather in front as one coefficient, equal factors
    // pair up, and a product of numerals only becomes a numeral: each pair
    // normalises to one term.
    const std::pair<const char *, const char *> meet[] = {
        {"(<= (* x 3) z)", "(<= (* 3 x) z)"},
        {"(<= (* 2 (* 3 x)) z)", "(<= (* 6 x) z)"},
        {"(<= (* (* (* x x) x) x) z)", "(<= (* (* x x) (* x x)) z)"},
        {"(<= (* (* 2 3) (* 1 4)) z)", "(<= 24 z)"},
    };
    // The left text keeps its written shape and the right one is simplified while it is read; each
    // then gets a normalizer of its own, so no memo is shared. For example (2*3)*(1*4) has to be
    // folded to 24 by the rules on the left, while the right side starts with 24.
    for (auto [a, b] : meet) {
        const Term_ *ga = (*make(16))(P(a)), *gb = (*make(16))(T(b));
        EXPECT_EQ(ga, gb) << a << ": " << outterm{&mgr, ga} << " vs " << outterm{&mgr, gb};
        z3.add_equivalence(mgr, P(a), ga, a);
    }
    // A numeral times a non-product is no chain: left as it stands.
    const Term_ *lone = P("(<= (* 3 x) z)");
    EXPECT_EQ((*make(16))(lone), lone);
    // Equal products under different bracketings meet in one term.
    auto n = make(16);
    // Both products have the coefficient 3 and the factors x, y and z once each; only order and
    // bracketing differ. One normalizer handles both, so the second also meets what the first left
    // in its memo.
    const Term_ *p1 = (*n)(P("(<= (* (* x y) (* z 3)) 0)"));
    const Term_ *p2 = (*n)(P("(<= (* 3 (* z (* y x))) 0)"));
    EXPECT_EQ(p1, p2) << outterm{&mgr, p1} << " vs " << outterm{&mgr, p2};
    if (testing::Z3Batch::available()) {
        EXPECT_EQ(z3.run(), std::vector<std::string>{});
    }
}

// The sum counts how many of a and b hold, so it lies between 0 and 2. A bound outside that range
// decides the atom: SUM <= -1 is false, SUM <= 2 and 0 <= SUM are true, 3 <= SUM is false. For a
// bound inside the range the new shape is left open and z3 checks the meaning.
TEST_F(NormFixture, PseudoBooleanSums)
{
    const char *sum = "(+ (ite a 1 0) (ite b 1 0))";
    // Replaces the first SUM in the pattern. The pattern must contain it, because replace throws
    // when find returns npos.
    auto S = [&](const std::string &pat) {
        std::string s = pat;
        size_t p = s.find("SUM");
        s.replace(p, 3, sum);
        return s;
    };
    auto n = make(32);
    testing::Z3Batch z3;
    struct C {
        std::string in;
        // Null leaves the shape of the result open; it must still differ from the input.
        const Term_ *want;
    } cases[] = {
        {S("(<= SUM 1)"), nullptr},
        {S("(<= SUM 0)"), nullptr},
        {S("(<= SUM -1)"), mgr.false_term},
        {S("(<= SUM 2)"), mgr.true_term},
        {S("(<= 1 SUM)"), nullptr},
        {S("(<= 0 SUM)"), mgr.true_term},
        {S("(<= -3 SUM)"), mgr.true_term},
        {S("(<= 3 SUM)"), mgr.false_term},
        {"(<= (ite a 1 0) 0)", nullptr},
    };
    for (const C &c : cases) {
        const Term_ *in = P(c.in);
        const Term_ *got = (*n)(in);
        if (c.want) {
            EXPECT_EQ(got, c.want) << c.in;
        }
        // Holds for the decided cases too, and for the single ite in the last one: a rule has to
        // fire for a sum with one summand.
        EXPECT_NE(got, in) << c.in;
        z3.add_equivalence(mgr, in, got, c.in);
    }
    // Not a true count, or not an integral bound: unchanged.
    for (const char *s : {"(<= (+ (ite a 1 2) (ite b 1 0)) 1)", "(<= (+ (ite a 0 1) (ite b 1 0)) 1)",
                          "(<= (+ (ite a 1 0) 1) 1)"}) {
        // The branches must be 1 and 0 in that order, which (ite a 1 2) and (ite a 0 1) break; in
        // the last text the summand 1 is no ite at all.
        EXPECT_EQ((*n)(P(s)), P(s)) << s;
    }
    // A rational bound is no bound (built plainly: make-time simplification
    // would round it for an integer sum).
    mgr.simplification_enabled = false;
    const Term_ *frac = mgr.make_leq(P(sum), mgr.make_number(QNumber::from_str("3/2")));
    // The flag belongs to the manager, so it is raised again before other terms are made.
    mgr.simplification_enabled = true;
    // The rule is called directly, so that its refusal shows as a false return value and not
    // merely as an unchanged term.
    norm::RewriteRule_pb_ite_sum pb;
    const Term_ *dummy = nullptr;
    EXPECT_FALSE(pb(&mgr, frac, &dummy));
    if (testing::Z3Batch::available()) {
        EXPECT_EQ(z3.run(), std::vector<std::string>{});
    }
}

// These rules look at a conjunction as a whole, through nested ands. A conjunct and its negation
// give false at whatever depth they meet, and x <= y together with y <= x gives x = y.
// Disjunctions stay as they are.
TEST_F(NormFixture, GlobalConjunctionRules)
{
    auto n = make(8);
    EXPECT_EQ((*n)(P("(and a (and b (not a)))")), mgr.false_term);
    EXPECT_EQ((*n)(P("(and a (and b (not b)))")), mgr.false_term);
    // P keeps the double negation, so a stands beside (not (not a)). The two agree, and the rule
    // must not mistake them for a contradictory pair.
    const Term_ *dn = P("(and a (not (not a)))");
    EXPECT_NE((*n)(dn), mgr.false_term);
    const Term_ *g = P("(and (and a b) c)");
    // A conjunction counts as a positive conjunct when met before its
    // negation (the last argument is looked at first).
    EXPECT_EQ((*n)(P("(and (not (and a b)) (and a b))")), mgr.false_term);
    EXPECT_EQ((*n)(P("(or a (not a))")), P("(or a (not a))"));
    EXPECT_EQ((*n)(g), g);

    // The two bounds leave the conjunction and their equation joins what remains, so the expected
    // term has c first and the equation second.
    EXPECT_EQ((*n)(P("(and (<= x y) (and (<= y x) c))")), mgr.make_and(T("c"), T("(= x y)")));
    // The bounds share only y and do not face each other, so there is nothing to merge.
    const Term_ *chain = P("(and (<= x y) (<= y z))");
    EXPECT_EQ((*n)(chain), chain);
    testing::Z3Batch z3;
    // The first two bounds merge while x <= z is left over; only the change and the meaning are
    // checked, not the final shape.
    const Term_ *three = P("(and (<= x y) (and (<= y x) (<= x z)))");
    const Term_ *r = (*n)(three);
    EXPECT_NE(r, three);
    z3.add_equivalence(mgr, three, r, "three bounds");
    if (testing::Z3Batch::available()) {
        EXPECT_EQ(z3.run(), std::vector<std::string>{});
    }
}

TEST_F(NormFixture, MasksSelectFamilies)
{
    // One formula with work for three families: a division by zero for mask 2, a pseudo-Boolean
    // sum for 32 and the pair c, (not c) for 8.
    const Term_ *f = P("(and (= (bvudiv x4 0:4) y4) (and (<= (+ (ite a 1 0) (ite b 1 0)) 0) (and c (not c))))");
    for (int mask : {0, 1}) EXPECT_EQ((*make(mask))(f), f);
    EXPECT_EQ((*make(8))(f), mgr.false_term);
    EXPECT_EQ((*make(8))(P("(or c (not c))")), P("(or c (not c))"));
    // 55 is 1 + 2 + 4 + 16 + 32 and lacks only the 8 of the families used above. The division and
    // the sum are rewritten, but the contradiction between c and its negation stays, so the result
    // is changed and yet not false.
    const Term_ *r55 = (*make(55))(f);
    EXPECT_NE(r55, f);
    EXPECT_NE(r55, mgr.false_term);
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// The memo of the product rules lives in a reference-counted state held by s, the rule and the
// session handler together. Ending a session must clear what the rule sees, and the state must
// live until its last holder is gone.
TEST(NormSupport, SharedChainStateAndSessionEnd)
{
    using State = norm::RewriteRule_mult_chain::State;
    TermManager mgr;
    SharedPtr<State> s(new State());
    // Plain pointers, so that the test can delete the holders in a chosen order and read the count
    // in between.
    auto *r1 = new norm::RewriteRule_mult_chain_EQ(s);
    auto *h = new norm::MultChain_session_handler(s);
    EXPECT_EQ(s.use_count(), 3u);
    s->cache[mgr.true_term] = mgr.false_term;
    h->end();
    h->end(); // a second end finds an empty memo
    EXPECT_TRUE(r1->state->cache.empty());
    // Gives up only the reference held by s: the count falls from 3 to 2 and the state stays
    // usable through r1.
    s.destroy();
    EXPECT_EQ(r1->state.use_count(), 2u);
    delete h;
    EXPECT_EQ(r1->state.use_count(), 1u);
    delete r1; // frees the state

    norm::RewriteRule_array_read rd(nullptr);
    // A lookup of a term that was never stored gives null, which callers can tell from a recorded
    // result.
    EXPECT_EQ(rd.find_in_cache(mgr.true_term), nullptr);
}

} // namespace
} // namespace trux
