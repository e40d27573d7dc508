// Interpolation by equality substitution: fixtures from its rules and, on
// random unsatisfiable literal sets split into A and B, every answer it
// gives is checked with z3 (A implies I, I and B inconsistent, I over
// common symbols).
#include "smt/preprocessing/eqsubstinterpolator.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/euf/eufsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include "campaign.h"
#include <gtest/gtest.h>

#include <random>
#include <set>

namespace trux {
namespace {

using itp::TheoryAtomClassifier;

struct EqSubst : ::testing::Test {
    TermManager mgr;
    StdTermSimplifier simp{&mgr};
    Configuration cfg;
    DpllSolver dpll{&cfg.dpll, &mgr};
    itp::AtomClassifier ac;
    const Type *I = mgr.int_type;
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({I}, I));
    EqSubst()
    {
        // Terms are folded while they are built. The tests count on this where they expect
        // false_term or drop an equality that collapsed to a constant.
        mgr.simplifier = &simp;
        mgr.simplification_enabled = true;
        ac.solver = &dpll;
    }
    const Term_ *k(const std::string &n) { return mgr.make_constant(mgr.make_symbol(n, I)); }
    const Term_ *F(const Term_ *x) { return mgr.make_uninterpreted_function(f, {x}); }
};

TEST_F(EqSubst, LocalConstantIsRewrittenIntoItsCommonRepresentative)
{
    const Term_ *a = k("a"), *b = k("b"), *c = k("c");
    TheoryAtomClassifier tc(&ac);
    const Term_ *ab = mgr.make_equal(a, b), *fac = mgr.make_equal(F(a), c), *fbc = mgr.make_equal(F(b), c);
    tc.add_A_atom(ab);
    tc.add_A_atom(fac);
    tc.add_B_atom(fbc); // b, c, f common
    itp::EqSubstInterpolator itp(&mgr, &tc);
    const Term_ *I = itp.get_interpolant({TheoryLit(ab, false), TheoryLit(fac, true)}, {TheoryLit(fbc, false)});
    ASSERT_NE(I, nullptr);
    EXPECT_EQ(I, mgr.make_not(fbc)) << I->to_str();
}

TEST_F(EqSubst, ContradictoryEqualitiesGiveFalseAndNoSubstitutionGivesNull)
{
    const Term_ *x = k("x");
    TheoryAtomClassifier tc(&ac);
    const Term_ *x1 = mgr.make_equal(x, mgr.make_number(1)), *x2 = mgr.make_equal(x, mgr.make_number(2));
    tc.add_A_atom(x1);
    tc.add_A_atom(x2);
    itp::EqSubstInterpolator itp(&mgr, &tc);
    // Replacing x by 1 in x = 2 leaves 1 = 2, so the side is contradictory by itself and the
    // result is false_term, which is distinct from the null of a side that offers no substitution.
    EXPECT_EQ(itp.inline_equalities({TheoryLit(x1, false), TheoryLit(x2, false)}), mgr.false_term);
    const Term_ *p = k("p"), *q = k("q");
    TheoryAtomClassifier tc2(&ac);
    const Term_ *pa = mgr.make_equal(F(p), p), *qb = mgr.make_equal(F(q), q);
    tc2.add_A_atom(pa);
    tc2.add_B_atom(qb);
    itp::EqSubstInterpolator itp2(&mgr, &tc2);
    // Each side holds only a disequality, so no equality is there to remove p from A or q from B.
    EXPECT_EQ(itp2.get_interpolant({TheoryLit(pa, true)}, {TheoryLit(qb, true)}), nullptr);
}

// An if-then-else over a local condition cannot take every value: with
// A = {ite(c, 1, 2) = y} and B = {y = 5}, rewriting the if-then-else into y
// would drop A's whole content and give the non-interpolant true (B and
// true are satisfiable). Only constants are rewritten, so the A side does
// not apply; an answer from the B side could only be not (y = 5).
TEST_F(EqSubst, IfThenElseOverALocalConditionIsNotRewritten)
{
    const Term_ *y = k("y");
    const Term_ *c = mgr.make_constant(mgr.make_symbol("c", mgr.bool_type));
    const Term_ *ite = mgr.make_term_ite(c, mgr.make_number(1), mgr.make_number(2));
    const Term_ *a = mgr.make_equal(ite, y), *b = mgr.make_equal(y, mgr.make_number(5));
    TheoryAtomClassifier tc(&ac);
    tc.add_A_atom(a);
    tc.add_B_atom(b);
    // A precondition of the fixture: c occurs in A only. Were the if-then-else a common term, the
    // checks below would not exercise the case.
    ASSERT_NE(tc.classify(ite, true), TheoryAtomClassifier::AB_COMMON);
    itp::EqSubstInterpolator itp(&mgr, &tc);
    EXPECT_EQ(itp.inline_equalities({TheoryLit(a, false)}), nullptr);
    const Term_ *I = itp.get_interpolant({TheoryLit(a, false)}, {TheoryLit(b, false)});
    if (I) {
        EXPECT_EQ(I, mgr.make_not(b)) << I->to_str();
    }
}

TEST_F(EqSubst, RandomAnswersAreInterpolants)
{
    if (!testing::Z3Batch::available())
        GTEST_SKIP() << "z3 not installed";
    std::mt19937 rng(zelk_test::campaign_seed(321));
    testing::Z3Batch z3;
    int answered = 0;
    const int rounds = zelk_test::campaign_rounds(100, 800);
    for (int round = 0; round < rounds; ++round) {
        std::vector<const Term_ *> pool;
        for (int i = 0; i < 5; ++i)
            pool.push_back(k("d" + std::to_string(i)));
        // The index is drawn from the pool as it has grown so far, so a later application can wrap
        // an earlier one, as in f(f(d0)).
        for (int i = 0; i < 3; ++i)
            pool.push_back(F(pool[rng() % pool.size()]));
        std::vector<std::pair<const Term_ *, bool>> lits;
        for (int i = 0; i < 7; ++i) {
            const Term_ *x = pool[rng() % pool.size()], *y = pool[rng() % pool.size()];
            const Term_ *e = mgr.make_equal(x, y);
            // Picking the same term twice gives x = x, which folds to a constant of arity 0. It is
            // no equality atom, so the round goes on with fewer than seven literals.
            if (e->symbol->arity == 0)
                continue;
            lits.emplace_back(e, rng() % 4 != 0);
        }
        euf::Solver cc(mgr);
        for (auto &l : lits)
            cc.tell_atom(l.first);
        for (auto &l : lits)
            cc.push_constraint(l.first, l.second);
        // Interpolants exist only for inconsistent sets, so a round goes on only if congruence
        // closure finds a conflict.
        if (cc.check())
            continue;
        TheoryAtomClassifier tc(&ac);
        std::vector<TheoryLit> A, B;
        const Term_ *fa = mgr.true_term, *fb = mgr.true_term;
        std::set<const Term_ *> in_a, in_b;
        std::vector<bool> side;
        // The side is drawn for each occurrence, so an atom drawn twice can land on both. Both
        // sets must be complete before the next loop, which asks whether an atom is on the other
        // side too.
        for (auto &l : lits) {
            side.push_back(rng() % 2);
            (side.back() ? in_a : in_b).insert(l.first);
        }
        for (size_t i = 0; i < lits.size(); ++i) {
            const Term_ *a = lits[i].first;
            const Term_ *t = lits[i].second ? a : mgr.make_not(a);
            if (side[i])
                tc.add_A_atom(a);
            else
                tc.add_B_atom(a);
            // Literals of atoms on both sides count as B.
            if (in_a.count(a) && !in_b.count(a)) {
                // The pair stores the polarity and TheoryLit takes the negation, hence the flip.
                // fa and fb repeat A and B as formulas for z3 and must grow in step with them.
                A.push_back(TheoryLit(a, !lits[i].second));
                fa = mgr.make_and(fa, t);
            } else {
                B.push_back(TheoryLit(a, !lits[i].second));
                fb = mgr.make_and(fb, t);
            }
        }
        itp::EqSubstInterpolator itp(&mgr, &tc);
        const Term_ *Ip = itp.get_interpolant(A, B);
        if (!Ip)
            continue;
        ASSERT_NE(tc.classify(Ip, false), TheoryAtomClassifier::AB_MIXED) << Ip->to_str();
        z3.add_check(mgr, mgr.make_and(fa, mgr.make_not(Ip)), "A and not I " + std::to_string(round));
        z3.add_check(mgr, mgr.make_and(Ip, fb), "I and B " + std::to_string(round));
        ++answered;
    }
    std::vector<std::string> answers = z3.run_answers();
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], "unsat") << "query " << i;
    // Rounds without an answer check nothing, so a minimum keeps the test from passing idle.
    // Integer division makes it 6 for 100 rounds and 50 for 800.
    EXPECT_GT(answered, 50 * rounds / 800);
}

} // namespace
} // namespace trux
