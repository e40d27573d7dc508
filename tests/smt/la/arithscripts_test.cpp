// Arithmetic scripts through the reader and a solver environment: answers,
// values and models of small linear problems over the reals and the
// integers, incremental use with push/pop, difference logic, mixed
// integer/real problems whose integer part is refuted by eliminating the
// rational variables of equalities, and integer problems that need
// branching.
#include "smt/solver/smtlib2runner.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace trux {
namespace {

std::string run(const std::string &script, double timeout = 0, const Configuration *config = nullptr)
{
    std::ostringstream out;
    SmtLib2Runner r(out, timeout, config);
    std::istringstream in(script);
    r.run_script(in);
    return out.str();
}

std::string decls(const std::string &logic, const std::string &ints, const std::string &reals = "")
{
    std::string s = "(set-option :produce-models true)\n(set-logic " + logic + ")\n";
    std::istringstream i(ints), r(reals);
    std::string n;
    while (i >> n) s += "(declare-fun " + n + " () Int)\n";
    while (r >> n) s += "(declare-fun " + n + " () Real)\n";
    return s;
}

TEST(ArithScripts, RealBoundsAndValues)
{
    std::string out = run(decls("QF_LRA", "", "x y") +
                          "(assert (< x y))\n(assert (< y 1.0))\n(assert (> x (/ 1.0 2.0)))\n"
                          "(assert (= (+ x y) (/ 3.0 2.0)))\n(check-sat)\n(get-value ((< (/ 3.0 4.0) y)))\n"
                          "(push 1)\n(assert (>= x (/ 3.0 4.0)))\n(check-sat)\n(pop 1)\n(check-sat)\n");
    EXPECT_EQ(out, "sat\n(((< (/ 3.0 4.0) y) true))\nunsat\nsat\n");
}

TEST(ArithScripts, StrictBoundsLeaveRoomOnlyOverTheReals)
{
    EXPECT_EQ(run(decls("QF_LRA", "", "x") + "(assert (< 0.0 x))\n(assert (< x 1.0))\n(check-sat)\n"
                                             "(get-value ((and (< 0.0 x) (< x 1.0))))\n"),
              "sat\n(((and (< 0.0 x) (< x 1.0)) true))\n");
    EXPECT_EQ(run(decls("QF_LIA", "x") + "(assert (< 0 x))\n(assert (< x 1))\n(check-sat)\n"), "unsat\n");
}

TEST(ArithScripts, NegativeDifferenceCycle)
{
    std::string s = decls("QF_IDL", "a b c") + "(assert (<= (- a b) 2))\n(assert (<= (- b c) (- 3)))\n(push 1)\n"
                                               "(assert (<= (- c a) 0))\n(check-sat)\n(pop 1)\n(push 1)\n"
                                               "(assert (<= (- c a) 1))\n(check-sat)\n(get-value ((- a c)))\n(pop 1)\n";
    EXPECT_EQ(run(s), "unsat\nsat\n(((- a c) (- 1)))\n");
    s = decls("QF_IDL", "a b c") + "(assert (<= (- a b) 2))\n(assert (<= (- b c) (- 3)))\n"
                                   "(assert (or (< (- c a) 0) (>= (- c a) 4)))\n(check-sat)\n";
    EXPECT_EQ(run(s), "sat\n");
    s = decls("QF_IDL", "a b c") + "(assert (<= (- a b) 2))\n(assert (<= (- b c) (- 3)))\n"
                                   "(assert (or (< (- c a) 0) (< (- c a) (- 5))))\n(check-sat)\n";
    EXPECT_EQ(run(s), "unsat\n");
}

TEST(ArithScripts, DisequalitiesNeedSplits)
{
    std::string s = decls("QF_LIA", "x y z") +
                    "(assert (and (<= 1 x) (<= x 2) (<= 1 y) (<= y 2) (<= 1 z) (<= z 2)))\n"
                    "(push 1)\n(assert (distinct x y z))\n(check-sat)\n(pop 1)\n"
                    "(assert (distinct x y))\n(check-sat)\n(get-value ((distinct x y)))\n";
    EXPECT_EQ(run(s), "unsat\nsat\n(((distinct x y) true))\n");
}

TEST(ArithScripts, BranchingAndCuts)
{
    // 2x + 2y = 7 has no integer solution (the gcd), though the rational
    // relaxation of the bounded box does.
    EXPECT_EQ(run(decls("QF_LIA", "x y") + "(assert (= (+ (* 2 x) (* 2 y)) 7))\n(check-sat)\n"), "unsat\n");
    // 3x - 3y in [1, 2] has no integer point.
    EXPECT_EQ(run(decls("QF_LIA", "x y") + "(assert (<= 1 (- (* 3 x) (* 3 y))))\n(assert (<= (- (* 3 x) (* 3 y)) 2))\n"
                                           "(check-sat)\n"),
              "unsat\n");
    // A thin triangle with one integer point.
    EXPECT_EQ(run(decls("QF_LIA", "x y") + "(assert (>= (- (* 5 x) (* 4 y)) 1))\n(assert (<= (- (* 5 x) (* 4 y)) 1))\n"
                                           "(assert (<= 0 x))\n(assert (<= x 4))\n(check-sat)\n(get-value (x y))\n"),
              "sat\n((x 1) (y 1))\n");
}

// Equalities with rational variables imply an integer equation without a
// solution: the rational variables are eliminated, and the integer part is
// refuted without branching (which would not end: the integers are
// unbounded).
TEST(ArithScripts, MixedEqualitiesImplyIntegerEquations)
{
    std::string s = decls("QF_LIRA", "x0 x1", "r1") +
                    "(assert (= (* 3 r1) 10.0))\n(assert (= (+ (to_real x0) (* 3 (to_real x1)) (* (- 1) r1)) 6.0))\n"
                    "(check-sat)\n";
    EXPECT_EQ(run(s, 20), "unsat\n");
    s = decls("QF_LIRA", "a b x0 x2", "r0 r1") +
        "(assert (= (+ (* (- 3) (to_real a)) (* (- 3) (to_real b)) r0 (to_real x0)) (- 4.0)))\n"
        "(assert (= (+ (* 3 (to_real b)) (* 3 r0) (to_real x0) (* (- 2) r1)) (/ 9.0 2.0)))\n"
        "(assert (= (+ (to_real x2) (* (- 3) r0) (* (- 2) r1)) (- 1.0)))\n(check-sat)\n";
    EXPECT_EQ(run(s, 20), "unsat\n");
    // With a free rational left over the integers are not constrained.
    s = decls("QF_LIRA", "x0 x1", "r0 r1") +
        "(assert (= (+ (to_real x0) (* 3 (to_real x1)) r0 (* (- 1) r1)) (/ 1.0 3.0)))\n(check-sat)\n";
    EXPECT_EQ(run(s, 20), "sat\n");
}

// A rational variable that an equality ties to an integer combination takes
// integer values only, so once branching has gone on for long its bounds
// round like integer ones. Branching on the integers alone never refutes
// r = x - y with 1 <= 3r <= 2: the strip runs along x = y without end.
TEST(ArithScripts, RationalsDefinedOverIntegersRoundTheirBounds)
{
    struct Case {
        const char *asserts, *answer;
    } cases[] = {
        {"(assert (= r (- x y)))\n(assert (<= 1.0 (* 3.0 r)))\n(assert (<= (* 3.0 r) 2.0))\n", "unsat\n"},
        {"(assert (= r (- x y)))\n(assert (< 0.0 r))\n(assert (< r 1.0))\n", "unsat\n"},
        {"(assert (= r (- x y)))\n(assert (<= (+ r (* 2 (to_real x))) 0.5))\n"
         "(assert (>= (+ r (* 2 (to_real x))) 0.25))\n(assert (> r 0.0))\n",
         "unsat\n"},
        {"(assert (= r (- x y)))\n(assert (= s (* 2.0 r)))\n(assert (< 0.0 s))\n(assert (< s 2.0))\n", "unsat\n"},
        // The bounds leave an integer value, or r is not integer-valued
        // (halves, an offset of 1/2).
        {"(assert (= r (- x y)))\n(assert (<= 1.0 (* 3.0 r)))\n(assert (<= (* 3.0 r) 3.0))\n", "sat\n"},
        {"(assert (= (* 2.0 r) (- x y)))\n(assert (<= 1.0 (* 3.0 r)))\n(assert (<= (* 3.0 r) 2.0))\n", "sat\n"},
        {"(assert (= r (+ (- x y) 0.5)))\n(assert (< 0.0 r))\n(assert (< r 1.0))\n", "sat\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(run(decls("QF_LIRA", "x y", "r s") + c.asserts + "(check-sat)\n", 20), c.answer) << c.asserts;
}

// Difference constraints over integers and over reals in one problem: the
// difference-logic engine's nodes share one origin, whose potential follows
// the rational bounds, so it must not hand the integer variables their
// values (x1 read 13/3).
TEST(ArithScripts, MixedSortDifferencesKeepIntegersIntegral)
{
    std::string s = decls("QF_LIRA", "x0 x1", "r0 r1") +
                    "(assert (not (<= x1 1)))\n(assert (= (- r1 r0) 3.0))\n(assert (>= r0 (/ 4.0 3.0)))\n"
                    "(check-sat)\n(get-value (x1 r0 r1))\n";
    EXPECT_EQ(run(s), "sat\n((x1 2) (r0 (/ 4.0 3.0)) (r1 (/ 13.0 3.0)))\n");
}

// Rational equalities not split when told (the setting of the model
// checkers' solvers), told while no integer constraint exists: their
// negations are simplex disequalities, which hold over the rationals only.
// Once x is tied to an integer, x != 0 with -1/2 <= x <= 1/2 has no
// solution, and with x <= 3/2 only x = 1 meets it.
TEST(ArithScripts, RationalDisequalitiesToldBeforeIntegersAreSplitWhenTheyJoin)
{
    Configuration config;
    config.theory.la.split_rat_eq = false;
    const std::string s = decls("QF_LIRA", "n", "x y") + "(declare-fun p () Bool)\n" +
                          "(assert (or p (not (= x 0.0))))\n(assert (or (not p) (= y 1.0)))\n"
                          "(assert (not (= y 1.0)))\n(check-sat)\n(assert (<= (- 0.5) x))\n";
    const std::string tie = "(assert (or p (= x (to_real n))))\n(check-sat)\n";
    EXPECT_EQ(run(s + "(assert (<= x 0.5))\n" + tie, 0, &config), "sat\nunsat\n");
    EXPECT_EQ(run(s + "(assert (<= x 1.5))\n" + tie + "(get-value ((= x 0.0) n))\n", 0, &config),
              "sat\nsat\n(((= x 0.0) false) (n 1))\n");
}

TEST(ArithScripts, UninterpretedFunctionsOverIntegers)
{
    std::string s = "(set-logic QF_UFLIA)\n(declare-fun f (Int) Int)\n(declare-fun x () Int)\n(declare-fun y () Int)\n"
                    "(assert (<= x y))\n(assert (<= y x))\n(assert (not (= (f x) (f y))))\n(check-sat)\n";
    EXPECT_EQ(run(s), "unsat\n");
    s = "(set-logic QF_UFLIA)\n(declare-fun f (Int) Int)\n(declare-fun x () Int)\n(declare-fun y () Int)\n"
        "(assert (<= x (+ y 1)))\n(assert (<= y x))\n(assert (not (= (f x) (f y))))\n(check-sat)\n(get-value ((- x y)))\n";
    EXPECT_EQ(run(s), "sat\n(((- x y) 1))\n");
}

// Integer variables keep integral values when the model is spread for the
// combination with uninterpreted functions, also those the simplex
// eliminated (their values follow from their equations).
TEST(ArithScripts, SpreadModelsStayIntegral)
{
    std::string s = "(set-logic QF_UFLIA)\n(declare-fun x0 () Int)\n(declare-fun x1 () Int)\n"
                    "(declare-fun f (Int) Int)\n(declare-fun g (Int Int) Int)\n"
                    "(assert (not (=> (=> (= (* 3 x1) 3) (= (g x0 x1) x0)) "
                    "(< (+ (* (- 3) x0) (f x1) (* (- 3) (g (+ x0 2) x1))) 3))))\n"
                    "(check-sat)\n(get-value (x0 x1 (f x1) (g x0 x1) (g (+ x0 2) x1)))\n";
    std::string out = run(s);
    EXPECT_EQ(out.rfind("sat\n((x0 ", 0), 0u) << out;
    EXPECT_EQ(out.find('/'), std::string::npos) << out;
}

// A complete check that follows the read of the abstract model, with
// nothing asserted in between, keeps that model: checking again let the
// next model mutation move the values after the other theories had decided
// their equalities on the first one, and the model was refused.
TEST(ArithScripts, ModelReadByTheCombinationStaysUntilTheConstraintsChange)
{
    std::string s = "(set-option :produce-models true)\n(set-logic QF_UFLIA)\n(declare-fun x0 () Int)\n"
                    "(declare-fun x1 () Int)\n(declare-fun x2 () Int)\n(declare-fun f (Int) Int)\n"
                    "(declare-fun g (Int Int) Int)\n"
                    "(assert (and (<= (- 8) x0) (<= x0 8)))\n(assert (and (<= (- 8) x1) (<= x1 8)))\n"
                    "(assert (and (<= (- 8) x2) (<= x2 8)))\n"
                    "(assert (ite (or (or (<= (+ (* 3 x0) x1 (* 2 x2) (* 3 (f x0))) 6) (= (f x1) (g (+ x2 1) x0))) "
                    "(and (= (g x2 x2) x2) (= (+ x0 (* 3 x1) x2 (* (- 1) (g (+ x2 1) x0))) (- 1)))) "
                    "(not (= (+ (* 3 x0) (* 2 x1) (* (- 3) x2)) (- 6))) (= (g x0 x1) x0)))\n"
                    "(check-sat)\n(get-model)\n";
    std::string out = run(s);
    EXPECT_EQ(out.rfind("sat\n(", 0), 0u) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
}

// A constraint tightened by equality elimination is dropped by a pop: the
// constraints whose tightening led to it must be tightened again, not looked
// up through a cache entry that names the dropped constraint.
TEST(ArithScripts, TighteningsDroppedByAPopAreDoneAgain)
{
    const std::string base = "(and (<= (* 4 x2) (- 6)) (>= (+ (* (- 2) x0) (* (- 3) x2)) 3) (= x0 4))";
    const std::string f = "(and (or (= (+ (* 8 x0) (* (- 6) x1)) 6) (not (= (+ (* (- 3) x0) (* 6 x1) (* 3 x2)) 2))) (or (ite (= (+ (* (- 6) x0) (* 2 x2)) (- 5)) (= (+ (* (- 4) x0) (* 4 x1) (* (- 7) x2)) 5) (= (+ (* 5 x1) (* (- 7) x2)) (- 3))) (or (>= (+ (* 2 x0) (* (- 14) x1)) 6) (= (+ (* 10 x0) (* (- 5) x2)) (- 4)))))";
    std::string s = decls("QF_LIA", "x0 x1 x2") +
                    "(assert (and (<= (- 8) x0) (<= x0 8)))\n(assert (and (<= (- 8) x1) (<= x1 8)))\n"
                    "(assert (and (<= (- 8) x2) (<= x2 8)))\n(push 1)\n(check-sat)\n(pop 1)\n(check-sat)\n"
                    "(assert " + base + ")\n(check-sat)\n(push 1)\n(check-sat)\n(assert " + f + ")\n"
                    "(check-sat)\n(get-value (" + f + "))\n(pop 1)\n(check-sat)\n(get-value (" + base + "))\n";
    EXPECT_EQ(run(s), "sat\nsat\nsat\nsat\nsat\n((" + f + " true))\nsat\n((" + base + " true))\n");
}


// The first check leaves the pop of its equation put off (the model rests
// on the definitions); the pop must not outlive the retraction of the
// constraint and of its variables, or the artificial variable it gives back
// names a variable of the second check, which then reads its own
// satisfiable assertions as unsatisfiable (s0 = s1 = b1 = -3, b0 = 4 is a
// model). The lemma oracle of the interpolators asks in just this way.
TEST(ArithScripts, PutOffEquationPopsDoNotOutliveTheirVariables)
{
    const std::string s = decls("QF_LIA", "a1 b0 b1 s0 s1") +
                          "(push 1)\n"
                          "(assert (= (+ (* 2 s0) (* 3 a1)) (- 2)))\n"
                          "(check-sat)\n"
                          "(pop 1)\n"
                          "(push 1)\n"
                          "(assert (<= (- 2) (+ (* 4 s1) (* 3 b0))))\n"
                          "(assert (= (+ (* 2 s0) (* (- 3) b1)) 3))\n"
                          "(assert (<= (+ (* 2 s1) b1) (- 2)))\n"
                          "(assert (<= s1 s0))\n"
                          "(check-sat)\n"
                          "(pop 1)\n";
    EXPECT_EQ(run(s), "sat\nsat\n");
}

// Congruences whose contradiction shows only once the remainders are
// tightened (x even, so x leaves remainder 2 by 4 in both) over variables
// without bounds: branching on variables alone never ended; each is unsat
// (the last is the check a complete quantifier elimination of a random
// round stalled on). The time limit turns a regression into an unknown.
TEST(ArithScripts, TightenedCongruencesWithoutBoundsAreRefuted)
{
    const std::vector<std::string> cases = {
        "(assert ((_ divisible 2) x0))(assert (not ((_ divisible 4) x0)))"
        "(assert (not ((_ divisible 4) (+ x0 (- 2)))))",
        "(assert (= (mod x0 2) 0))(assert (not (= (mod (+ x0 (* 2 x2)) 4) 0)))"
        "(assert (not (= (mod (+ x0 (* 2 x2) (- 2)) 4) 0)))",
        "(assert (< (+ (* (- 2) x1) x0) 4))(assert (not ((_ divisible 2) (+ x2 x1))))"
        "(assert ((_ divisible 2) x0))(assert (not ((_ divisible 4) (+ x0 (* 2 x2)))))"
        "(assert (not ((_ divisible 4) (+ x0 (* 2 x2) (- 2)))))",
        // The remainders of 5x0 and 5x0 - 4 by 8 are tightened to 4: the
        // first cut of the internal search closes it, later ones never repeat.
        "(assert ((_ divisible 4) x0))(assert (not ((_ divisible 8) (* 5 x0))))"
        "(assert (not ((_ divisible 8) (- (* 5 x0) 4))))",
        "(assert ((_ divisible 2) x0))(assert (not ((_ divisible 4) (* 5 x0))))"
        "(assert (not ((_ divisible 4) (- (* 5 x0) 2))))",
        "(assert ((_ divisible 8) x0))(assert (not ((_ divisible 16) (* 7 x0))))"
        "(assert (not ((_ divisible 16) (- (* 7 x0) 8))))(assert (not ((_ divisible 16) (+ (* 7 x0) 14))))",
    };
    for (const std::string &c : cases)
        EXPECT_EQ(run(decls("QF_LIA", "x0 x1 x2") + c + "(check-sat)\n", 10), "unsat\n") << c;
}

// x0 even and not divisible by 4, 5x0 - 6 and 5x0 - 2 not divisible by 8:
// the bounds of the remainders, tightened through the definitions, pin
// x6 - 2x1 to 1, and only with that substituted do the other remainders pin
// 5x1 = 2x10 and 5x1 - 2x14 = -1, which no integers solve. Left as bounds,
// the pinned sums kept the internal search and the lemmas branching without
// end. The answers are those of an independent solver; the script with
// push and pop takes the pinned equalities out with the bounds they rest on.
TEST(ArithScripts, BoundsThatMeetAfterTighteningAreSubstituted)
{
    const std::string even = "(assert ((_ divisible 2) x0))(assert (not ((_ divisible 4) x0)))";
    const std::string r6 = "(assert (not ((_ divisible 8) (- (* 5 x0) 6))))";
    const std::string r2 = "(assert (not ((_ divisible 8) (- (* 5 x0) 2))))";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {even + r6 + r2 + "(check-sat)", "unsat\n"},
        {even + r6 + "(assert (not ((_ divisible 8) (- (* 5 x0) 4))))(check-sat)", "sat\n"},
        {"(assert (not ((_ divisible 2) (+ (* 7 x0) 9))))(assert (not ((_ divisible 4) (- (* 7 x0) 6))))"
         "(assert (not ((_ divisible 8) (+ (* 7 x0) 9))))(assert (not ((_ divisible 4) (+ x0 8))))(check-sat)",
         "unsat\n"},
        {even + r6 + "(push 1)" + r2 + "(check-sat)(pop 1)(check-sat)"
                     "(push 1)(assert (>= x0 100))(assert (not ((_ divisible 3) x0)))(check-sat)(pop 1)"
                     "(push 1)(assert (<= x0 (- 30)))" + r2 + "(check-sat)(pop 1)(check-sat)",
         "unsat\nsat\nsat\nunsat\nsat\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(run(decls("QF_LIA", "x0") + c.first + "\n", 10), c.second) << c.first;
}

// With an equality of three variables eliminated and no internal search,
// the second check found the constraint pushed at a stack position whose
// tightening was examined before the pops of the first check's decisions
// (the equality takes two entries of the stack) and left it untightened:
// the model of the definitions kept x0 = 0, x1 = -4 and broke
// 4x0 - 4x1 <= 4. Every model must satisfy what is asserted.
TEST(ArithScripts, PositionsFreedByPopsAreTightenedAgain)
{
    Configuration cfg;
    cfg.theory.la.laz_internal_branch_and_bound = false;
    const std::string eq = "(= (+ (* (- 2) x1) (* 5 x2)) (- 2))";
    const std::string imp = "(=> (>= (* 5 x1) (- 2)) (>= (* 4 x0) 4))";
    const std::string le = "(<= (+ (* 4 x0) (* (- 4) x1)) 4)";
    const std::string ge = "(>= (+ x0 x2) (- 6))";
    auto holds = [](const std::string &f) { return "(check-sat)\n(get-value (" + f + "))\n"; };
    auto sat = [](const std::string &f) { return "sat\n((" + f + " true))\n"; };
    const std::string both = "(and " + eq + " " + imp + ")", three = "(and " + both + " " + le + ")";
    const std::string four = "(and " + three + " " + ge + ")";
    struct Case {
        std::string script, expected;
    } cases[] = {
        {"(assert " + eq + ")\n(assert " + imp + ")\n" + holds(both) + "(assert " + le + ")\n" + holds(three),
         sat(both) + sat(three)},
        {"(assert " + eq + ")\n(assert " + imp + ")\n" + holds(both) + "(push 1)\n(assert " + le + ")\n" +
             holds(three) + "(assert " + ge + ")\n" + holds(four) + "(pop 1)\n" + holds(both) + "(assert " + ge +
             ")\n(assert " + le + ")\n" + holds(four),
         sat(both) + sat(three) + sat(four) + sat(both) + sat(four)},
    };
    for (const Case &c : cases) EXPECT_EQ(run(decls("QF_LIA", "x0 x1 x2") + c.script, 0, &cfg), c.expected) << c.script;
}

// Internal branch and bound sets redundant groups aside at one check; with
// equalities between alien terms delayed, the next check must not answer
// from that search's verdict: the model it gave broke the assertions of the
// fifth check (found by the arithmetic fuzzer). Every model must hold.
TEST(ArithScripts, RedundantGroupsDropTheStandingVerdict)
{
    Configuration cfg;
    cfg.theory.la.delay_alien = true;
    const std::string s =
        "(set-option :produce-models true)\n"
        "(set-logic QF_UFLIA)\n"
        "(declare-fun x0 () Int)\n"
        "(declare-fun x1 () Int)\n"
        "(declare-fun x2 () Int)\n"
        "(declare-fun x3 () Int)\n"
        "(declare-fun f (Int) Int)\n"
        "(declare-fun g (Int Int) Int)\n"
        "(assert (and (<= (- 8) x0) (<= x0 8)))\n"
        "(assert (and (<= (- 8) x1) (<= x1 8)))\n"
        "(assert (and (<= (- 8) x2) (<= x2 8)))\n"
        "(assert (and (<= (- 8) x3) (<= x3 8)))\n"
        "(assert (not (= (g x1 x2) (f (+ x0 1)))))\n"
        "(check-sat)\n"
        "(get-model)\n"
        "(push 1)\n"
        "(check-sat)\n"
        "(get-model)\n"
        "(push 1)\n"
        "(check-sat)\n"
        "(get-model)\n"
        "(push 1)\n"
        "(check-sat)\n"
        "(get-model)\n"
        "(assert (or (not (> (+ (* (- 3) x0) (* (- 2) x2) (f x1)) 5)) (ite (=> (not (= (+ (* (- 2) x2) (* (- 2) x3)) (- 5))) (not (= (+ (* (- 3) x0) (* 2 x1)) 5))) (or (= (g (+ x3 1) x2) (f x1)) (< (+ x1 (* (- 2) x3) (* (- 2) (f (+ x3 2)))) 6)) (ite (= (+ (* 2 x0) x1 (* 2 x2) (* 2 x3) (* (- 1) (f (+ x1 1)))) (- 4)) (< (+ x0 (* (- 2) x1) (* 3 x2) (* (- 2) x3)) 0) (>= (+ x1 (* (- 1) (g x0 x3)) (g x0 x2)) (- 4))))))\n"
        "(assert (or (not (= (+ x2 (* 2 x3) (* 3 (g x1 x2)) (g x2 x3)) 3)) (not (= (+ (* 3 x0) (* (- 3) x2)) 1))))\n"
        "(check-sat)\n"
        "(get-model)\n";
    std::string out = run(s, 0, &cfg);
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    std::istringstream lines(out);
    size_t sats = 0;
    for (std::string l; std::getline(lines, l);) sats += l == "sat" ? 1 : 0;
    EXPECT_EQ(sats, 5u) << out;
}

// The internal search of the first check finds a unit-cube model and sets
// redundant groups aside; the entry test then fails on the groups, and a
// verdict left standing let the check answer from that model, which broke
// an assertion ("Invalid model"; found by the arithmetic fuzzer).
TEST(ArithScripts, RedundantGroupsDropAUnitCubeVerdict)
{
    const std::string s =
        "(set-option :produce-models true)\n"
        "(set-logic QF_UFLIA)\n"
        "(declare-fun x0 () Int)\n"
        "(declare-fun x1 () Int)\n"
        "(declare-fun x2 () Int)\n"
        "(declare-fun x3 () Int)\n"
        "(declare-fun f (Int) Int)\n"
        "(declare-fun g (Int Int) Int)\n"
        "(assert (and (<= (- 8) x0) (<= x0 8)))\n"
        "(assert (and (and (or (not (= (f x1) (g x1 x0))) (< (+ (* (- 3) x3) (* (- 2) (g x3 x2))) 3)) (not (= x1 "
        "2))) (and (> (* 2 (f x3)) 5) (= (g (+ x3 2) x3) (g (+ x3 1) x2)))))\n"
        "(assert (not (not (<= (+ (* (- 2) x0) (* 2 x1) (* (- 3) x2)) 2))))\n"
        "(assert (not (or (or (< (+ (* 3 x0) (* (- 3) x1) (* (- 2) x3) (* 2 (f x0)) (* 2 (f x0))) (- 3)) (= (+ (f "
        "x2) (* (- 1) (f (+ x0 1)))) 3)) (or (= (g x2 x0) x1) (not (< (+ (* (- 1) x1) (* 3 x3) (* (- 3) (f x3))) "
        "4))))))\n"
        "(check-sat)\n"
        "(get-model)\n";
    std::string out = run(s);
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(out.substr(0, 4), "sat\n") << out;
}

// A Boolean assignment whose integer part has an unbounded relaxation and
// no integer point along it: branch and bound alone follows the ray without
// end. Splits at growing box bounds, decided inner side first, confine the
// search and let the conflicts move the assignment (found by the fuzzer;
// another assignment has a solution). The values must satisfy every
// assertion.
TEST(ArithScripts, DriftingBranchAndBoundLeavesTheAssignment)
{
    const std::vector<std::string> a = {
        "(ite (< (* (- 1) (to_real x0)) (- (/ 9.0 3.0))) (ite (not (= (+ (* (- 2) x1) (* (- 2) x2)) 1)) (ite "
        "(= (+ (* (- 2) (to_real x0)) (* (- 2) r1)) (- (/ 4.0 1.0))) (not (= (+ (to_real x0) (* (- 1) "
        "(to_real x1)) (to_real x2) (* (- 1) (to_real x3)) (* (- 1) r0)) (- 3.0))) (not (<= (+ (* (- 1) "
        "(to_real x0)) (* (- 1) (to_real x1)) (to_real x2) (* (- 1) r1)) (- 1.0)))) (not (= (+ x0 (* (- 3) "
        "x2) x3) (- 3)))) (or (or (<= (+ (to_real x2) (* 2 r1)) 0.0) (= (+ (* (- 1) (to_real x0)) (* (- 1) "
        "(to_real x1)) (* (- 2) r1)) (- (/ 3.0 3.0)))) (<= (* (- 2) x2) (- 2))))",
        "(or (not (= (+ x2 (* 3 x3)) (- 4))) (not (<= (+ (* 2 (to_real x1)) (* 2 (to_real x2))) 2.0)))",
        "(not (ite (> (+ (* (- 1) (to_real x1)) (* (- 3) (to_real x2)) (* 3 r0) (* 2 r1)) 5.0) (> (+ (* (- 3) "
        "(to_real x2)) (* 3 r0) (* 3 r1)) (/ 7.0 3.0)) (not (> (+ (* (- 3) (to_real x0)) (to_real x2) (* 2 "
        "(to_real x3))) (/ 2.0 3.0)))))",
    };
    const std::vector<std::string> b = {
        "(not (<= (+ (* (- 2) x1) (* 2 x2) (* (- 2) x3)) 5))",
        "(=> (or (=> (= (+ (* (- 3) (to_real x1)) (* 2 (to_real x2)) (* 3 (to_real x3)) (* (- 2) r0) (* (- 2) "
        "r1)) (- (/ 10.0 3.0))) (<= (+ (* (- 2) (to_real x3)) r1) (/ 9.0 3.0))) (or (not (= (+ (to_real x0) "
        "(* (- 3) (to_real x1)) (* 2 r0)) (- (/ 3.0 1.0)))) (< (+ (to_real x0) (* (- 3) (to_real x1)) (* (- "
        "1) (to_real x2)) (to_real x3)) (- 3.0)))) (not (> (+ (* (- 3) (to_real x1)) (* 3 r0) (* 3 r1)) "
        "1.0)))",
    };
    auto conj = [](const std::vector<std::string> &fs) {
        std::string c = "(and";
        for (const std::string &f : fs) c += " " + f;
        return c + ")";
    };
    std::vector<std::string> all = a;
    all.insert(all.end(), b.begin(), b.end());
    std::string s = decls("QF_LIRA", "x0 x1 x2 x3", "r0 r1") + "(push 1)\n";
    for (const std::string &f : a) s += "(assert " + f + ")\n";
    s += "(check-sat)\n(get-value (" + conj(a) + "))\n";
    for (const std::string &f : b) s += "(assert " + f + ")\n";
    s += "(check-sat)\n(get-value (" + conj(all) + "))\n(pop 1)\n(check-sat)\n";
    EXPECT_EQ(run(s, 30), "sat\n((" + conj(a) + " true))\nsat\n((" + conj(all) + " true))\nsat\n");
}

// With the EUF fragment detected, a first check that sees only equalities
// decides one of them true at a decision level; when the search goes back
// to level 0 for the next assertions, the equality's bound must leave the
// simplex with its level. Kept there, it refuted the later inequality
// (x = 3 against x < 0), or became the reason of an implied literal that the
// trail no longer held.
TEST(ArithScripts, EufFragmentLevelsTakeTheirConstraintsAlong)
{
    Configuration config;
    config.theory.la.detect_euf_fragment = true;
    const char *cases[][3] = {
        {"(or (= x 3) p)", "(< x 0)", ""},
        {"(or (= x y) p)", "(< x y)", ""},
        {"(=> (not (= x y)) p)", "(= (+ x 1) y)", ""},
        {"(or (= x 3) (= y 4))", "(= (+ x 1) y)", "(get-value ((or (= x 3) (= y 4)) (= (+ x 1) y)))\n"},
    };
    for (const char *sort : {"Int", "Real"}) {
        for (const auto &c : cases) {
            std::string s = std::string("(set-option :produce-models true)\n(declare-fun x () ") + sort +
                            ")\n(declare-fun y () " + sort + ")\n(declare-fun p () Bool)\n(assert " + c[0] +
                            ")\n(check-sat)\n(assert " + c[1] + ")\n(check-sat)\n" + c[2];
            std::string want = "sat\nsat\n";
            if (*c[2]) want += std::string("(((or (= x 3) (= y 4)) true) ((= (+ x 1) y) true))\n");
            EXPECT_EQ(run(s, 0, &config), want) << sort << " " << c[0] << " then " << c[1];
        }
    }
}

// The integer solver's log names the constraints of every redundant group
// that the internal branch-and-bound setup sets aside, one line each.
TEST(ArithScripts, RedundantGroupsLogTheirConstraints)
{
    Configuration config;
    config.verbosity = 4;
    config.debug.log_sections = {"LAZ"};
    config.preprocessor.toplevel_propagation = false;
    const std::string script =
        "(set-option :produce-models true)\n(set-logic QF_AUFLIRA)\n(declare-fun i0 () Int)\n"
        "(declare-fun i1 () Int)\n(declare-fun r1 () Real)\n(declare-fun ai () (Array Int Int))\n"
        "(declare-fun q (Int Real) Bool)\n"
        "(assert (distinct i1 (+ (div i0 (- 1)) (* 3 i0)) (select (store ai i0 i1) (select ai i1)) i0))\n"
        "(assert (>= (to_real (ite (> r1 (to_real i1)) (+ i1 i1) (mod i0 1))) r1))\n"
        "(assert (=> (< i1 (+ i1 i1)) (q (mod i0 1) (to_real i0))))\n(check-sat)\n";
    testing::internal::CaptureStdout();
    std::string out = run(script, 20, &config);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "sat\n");
    size_t at = log.find(" redundant constraints because of var: ");
    ASSERT_NE(at, std::string::npos) << log;
    size_t start = log.rfind("LAZ - found ", at);
    ASSERT_NE(start, std::string::npos);
    int n = std::atoi(log.c_str() + start + 12);
    ASSERT_GT(n, 0);
    std::istringstream lines(log.substr(log.find('\n', at) + 1));
    std::string line;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.rfind("LAZ -    ", 0), 0u) << line;
        EXPECT_GT(std::atoi(line.c_str() + 9), 0) << line;
    }
}

} // namespace
} // namespace trux
