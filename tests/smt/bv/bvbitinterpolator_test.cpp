// The bit level of bit-vector lemma interpolation: Craig interpolants over
// the bits of the leaves shared by the sides (constants, term
// if-then-else, array reads), sides contradictory by themselves, the
// splitting of the 1-bit interpolant into simplified conjuncts, and the
// splitting of mixed interface equalities in a lemma.
#include "smt/api/environment.h"
#include "smt/bv/bvinterpolator.h"
#include "smt/bv/bvlazyinterface.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/itp/tclassifier.h"
#include "tests/smt/bv/simplifyingmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace trux {
namespace {

using testing::SimplifyingManager;

struct BitItp : ::testing::Test {
    SimplifyingManager m;
    Configuration cfg;
    DpllSolver dpll{&cfg.dpll, &m};
    itp::AtomClassifier ac;
    const Type *bv4 = m.get_bv_type(4);
    BitItp() { ac.solver = &dpll; }
    const Term_ *c(const char *n, const Type *t = nullptr) { return m.make_constant(m.make_symbol(n, t ? t : bv4)); }
    const Term_ *k(int v) { return m.make_bv_number(v, 4); }
    const Term_ *lit_formula(TheoryLit l) { return l.negated() ? m.make_not(l.atom()) : l.atom(); }
    const Term_ *conj(const std::vector<TheoryLit> &ls)
    {
        const Term_ *f = m.true_term;
        for (TheoryLit l : ls) f = m.make_and(f, lit_formula(l));
        return f;
    }
    bool unsat(const Term_ *f)
    {
        Configuration plain;
        plain.model_generation = false;
        Environment env(&plain, &m, false);
        env.assert_formula(f);
        return env.check() == 0;
    }
    // The bit level's interpolant of A (atoms recorded on A) and B; checked
    // to be an interpolant over terms both sides have.
    const Term_ *check(const std::vector<TheoryLit> &a, const std::vector<TheoryLit> &b, const std::string &what)
    {
        itp::TheoryAtomClassifier tc(&ac);
        bv::lazy::BvProof p;
        for (TheoryLit l : a) tc.add_A_atom(l.atom());
        for (TheoryLit l : b) tc.add_B_atom(l.atom());
        for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
            if (i < b.size()) p.lits.push_back(b[i]);
            if (i < a.size()) p.lits.push_back(a[i]);
        }
        const Term_ *I = bv::lazy::BitInterpolator(&m, nullptr, false).get_interpolant(&tc, &p);
        EXPECT_TRUE(unsat(m.make_and(conj(a), m.make_not(I)))) << what << ": A does not imply " << I->to_str();
        EXPECT_TRUE(unsat(m.make_and(I, conj(b)))) << what << ": " << I->to_str() << " does not refute B";
        // Over terms both sides know (a term if-then-else counts as a whole).
        EXPECT_EQ(tc.classify(I, false), itp::TheoryAtomClassifier::AB_COMMON) << what << ": " << I->to_str();
        return I;
    }
};

TheoryLit pos(const Term_ *t) { return TheoryLit(t, false); }
TheoryLit neg(const Term_ *t) { return TheoryLit(t, true); }

// Interpolants over the shared leaves: constants, a sum used by both sides
// (bit-blasted twice, shared through its leaves), a term if-then-else and
// an array read, each a leaf whose bits the sides share; and one-sided
// lemmas.
TEST_F(BitItp, CraigInterpolantsOverSharedLeaves)
{
    const Term_ *s = c("s"), *t = c("t"), *a0 = c("a0"), *b0 = c("b0");
    const Term_ *p = c("p", m.bool_type);
    const Term_ *ite = m.make_term_ite(p, s, t);
    const Term_ *arr = c("arr", m.get_array_type(bv4, bv4));
    const Term_ *rd = m.make_array_read(arr, s);
    const Term_ *sum = m.make_bv_add(s, t);
    struct Case {
        const char *name;
        std::vector<TheoryLit> a, b;
    } cases[] = {
        {"constants", {pos(m.make_equal(a0, s)), pos(m.make_equal(a0, k(3)))}, {pos(m.make_equal(s, k(5)))}},
        {"ordering", {pos(m.make_bv_ult(s, a0)), pos(m.make_bv_ult(a0, t))}, {pos(m.make_bv_ule(t, s))}},
        {"shared sum", {pos(m.make_equal(sum, a0)), pos(m.make_equal(a0, k(1)))},
         {pos(m.make_equal(b0, sum)), neg(m.make_equal(b0, k(1)))}},
        {"ite leaf", {pos(m.make_equal(ite, a0)), pos(m.make_bv_ult(a0, k(2)))}, {pos(m.make_bv_ult(k(7), ite))}},
        {"array read", {pos(m.make_equal(rd, m.make_bv_mul(a0, a0))), pos(m.make_equal(a0, k(0)))},
         {neg(m.make_equal(rd, k(0)))}},
        {"no B literal", {pos(m.make_equal(a0, k(1))), pos(m.make_equal(a0, k(2)))}, {}},
        {"no A literal", {}, {pos(m.make_bv_ult(b0, k(0)))}},
    };
    for (const Case &cs : cases) check(cs.a, cs.b, cs.name);
}

// A Boolean leaf shared by the sides (here p, from an A equivalence and a
// B literal) has one bit, the leaf itself: the interpolant speaks of it as
// a 1-bit term, not as an extract, which a Boolean term has none of.
TEST_F(BitItp, SharedBooleanLeaf)
{
    const Term_ *a = c("ba", m.bool_type), *p = c("bp", m.bool_type);
    const Term_ *ap = m.make_iff(a, p);
    itp::TheoryAtomClassifier tc(&ac);
    tc.add_A_atom(a);
    tc.add_A_atom(ap);
    tc.add_B_atom(p);
    bv::lazy::BvProof lemma;
    lemma.lits = {pos(a), pos(ap), neg(p)};
    const Term_ *I = bv::lazy::BitInterpolator(&m, nullptr, false).get_interpolant(&tc, &lemma);
    EXPECT_TRUE(unsat(m.make_and(m.make_and(a, ap), m.make_not(I)))) << I->to_str();
    EXPECT_TRUE(unsat(m.make_and(I, m.make_not(p)))) << I->to_str();
    EXPECT_EQ(I->to_str().find("ba"), std::string::npos) << I->to_str();
}

// A side whose unit clause is the constant false (the equality of two
// different numerals) gives false (A) or true (B) without a search; a unit
// literal that is the constant true adds nothing.
TEST_F(BitItp, SidesContradictoryByThemselves)
{
    const Term_ *s = c("s");
    m.simplification_enabled = false;
    const Term_ *bad = m.make_equal(k(3), k(5)), *good = m.make_equal(k(2), k(2));
    m.simplification_enabled = true;
    ASSERT_NE(bad, m.false_term) << "the test needs an equality the manager keeps";
    EXPECT_EQ(check({pos(bad), pos(m.make_equal(s, k(1)))}, {pos(m.make_equal(s, k(2)))}, "A false"), m.false_term);
    EXPECT_EQ(check({pos(m.make_equal(s, k(1)))}, {pos(bad)}, "B false"), m.true_term);
    if (good != m.true_term)
        check({pos(good), pos(m.make_equal(s, k(1)))}, {pos(m.make_equal(s, k(2)))}, "A true literal");
}

// The conjuncts of a 1-bit term: a repeated conjunct comes out twice, a
// 1-bit equality as its and/or/not form, a constant conjunct as a numeral.
TEST_F(BitItp, ConjunctsAreSplitAndSimplified)
{
    const Term_ *x = c("x", m.get_bv_type(1)), *y = c("y", m.get_bv_type(1)), *z = c("z", m.get_bv_type(1));
    const Term_ *one = m.make_bv_number(1, 1), *zero = m.make_bv_number(0, 1);
    bv::lazy::BitInterpolator bi(&m, nullptr, false);
    std::vector<const Term_ *> out;
    const Term_ *xy = m.make_bv_or(x, y);
    bi.extract_toplevel_conjuncts(m.make_bv_and(m.make_bv_and(xy, z), xy), out);
    ASSERT_EQ(out.size(), 3u);
    std::multiset<const Term_ *> got(out.begin(), out.end());
    EXPECT_EQ(got.count(z), 1u);
    const Term_ *other = out[0] == z ? out[1] : out[0];
    EXPECT_EQ(got.count(other), 2u);
    EXPECT_EQ(m.get_tag(other->symbol), SymbolTag::BV_OR) << other->to_str();

    out.clear();
    const Term_ *eq1 = m.make_equal(x, y);
    // Not a bit-vector and: one conjunct, the equality rebuilt from gates.
    bi.extract_toplevel_conjuncts(m.make_term_ite(eq1, one, zero), out);
    ASSERT_EQ(out.size(), 1u);
    out.clear();
    bi.extract_toplevel_conjuncts(m.make_bv_or(m.make_bv_and(x, m.make_bv_not(x)), zero), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], zero);
    out.clear();
    bi.extract_toplevel_conjuncts(m.make_bv_or(x, m.make_bv_not(x)), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], one);
}

// A positive mixed equality of the map becomes its A half and its B half at
// its place; other literals stay; a negated one and a mixed atom outside
// the map are refused.
TEST_F(BitItp, SplitMixedProof)
{
    const Term_ *a0 = c("a0"), *b0 = c("b0"), *s = c("s");
    const Term_ *mixed = m.make_equal(a0, b0), *pa = m.make_equal(a0, k(1)), *pb = m.make_equal(b0, k(2));
    itp::TheoryAtomClassifier tc(&ac);
    tc.add_A_atom(pa);
    tc.add_B_atom(pb);
    tc.add_A_atom(s);
    tc.add_B_atom(s);
    itp::EqItpMap map(&m);
    map.insert(mixed, itp::EqItpInfo{a0, b0, s});
    bv::lazy::Interpolator front(&m, nullptr, bv::lazy::Interpolator::BITS, false);
    bv::lazy::BvProof p;
    p.lits = {pos(pa), pos(mixed), neg(pb)};
    proof::Proof *q = front.split_mixed_proof(&tc, &p, map);
    auto *bq = dynamic_cast<bv::lazy::BvProof *>(q);
    ASSERT_NE(bq, nullptr);
    std::vector<TheoryLit> want{pos(pa), pos(make_interface_equality(&m, a0, s)),
                                pos(make_interface_equality(&m, b0, s)), neg(pb)};
    EXPECT_EQ(bq->lits, want);
    EXPECT_EQ(p.lits.size(), 3u);
    proof::release(q);
    auto message = [&](std::vector<TheoryLit> lits) {
        bv::lazy::BvProof r;
        r.lits = lits;
        try {
            proof::release(front.split_mixed_proof(&tc, &r, map));
        } catch (const Exception &e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    };
    EXPECT_EQ(message({neg(mixed)}), "can't handle negated AB-mixed equality");
    EXPECT_EQ(message({pos(m.make_bv_ult(a0, b0))}), "splitting of AB-mixed terms not supported");
}

} // namespace
} // namespace trux
