// Scripts under the interface-equality policies other than the default:
// eager equalities between candidates of different array sorts, policy
// "off" (no equalities, so a Boolean model the theories do not agree on
// has to end unknown), and model values of terms that only one theory
// knows under that policy; and interface equalities found by model values
// (more than 500 candidates) without equality propagation.
#include "smt/solver/smtlib2runner.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace trux {
namespace {

std::string run(const std::string &script, int policy)
{
    Configuration cfg;
    cfg.theory.interface_eq_policy = policy;
    std::ostringstream out;
    SmtLib2Runner r(out, 0, &cfg);
    std::istringstream in(script);
    r.run_script(in);
    return out.str();
}

// Arrays from integers to integers and to reals are both candidates: the
// eager policy pairs only candidates of one sort (an array equality across
// the two sorts is ill-typed; it once ended the check with a type error).
TEST(InterfaceEqPolicy, EagerPairsOnlyCandidatesOfOneSort)
{
    const std::string script = "(declare-fun i0 () Int)\n(declare-fun ai () (Array Int Int))\n"
                               "(declare-fun ar () (Array Int Real))\n"
                               "(assert (= (ite (= i0 0) ai ai) (store ai 0 1)))\n"
                               "(assert (= (ite (= i0 1) ar ar) (store ar 1 2.0)))\n"
                               "(assert (> (select ar i0) (to_real (select ai i0))))\n(check-sat)\n";
    for (int policy : {0, 1, 2})
        EXPECT_EQ(run(script, policy), "sat\n") << "policy " << policy;
}

// x = y follows from the arithmetic, f(x) != f(y) needs it: without
// interface equalities the theories cannot find the conflict, and the
// answer must be unknown, not sat.
TEST(InterfaceEqPolicy, OffAnswersUnknownWhereTheTheoriesDisagree)
{
    const std::string script = "(set-option :produce-models true)\n(declare-fun x () Int)\n"
                               "(declare-fun y () Int)\n(declare-fun f (Int) Int)\n"
                               "(assert (distinct (f x) (f y)))\n(assert (= (+ x y) 2))\n"
                               "(assert (<= x y))\n(assert (<= y x))\n(check-sat)\n";
    for (int policy : {0, 1, 2})
        EXPECT_EQ(run(script, policy), "unsat\n") << "policy " << policy;
    EXPECT_EQ(run(script, 3), "unknown\n");
    // Where the theories share nothing the policy still answers.
    EXPECT_EQ(run("(declare-fun x () Int)\n(declare-fun f (Int) Int)\n(assert (distinct (f x) x))\n"
                  "(assert (> x 2))\n(check-sat)\n",
                  3),
              "sat\n");
}

// With the EUF solver off no interface equality is made, but the
// non-linear solver still checks each full Boolean model against its
// products: x * x = 2 has no integer solution, and x * y > 1 with x < 0 < y
// no real one (both were answered sat while only the linear abstraction of
// the products was checked).
TEST(InterfaceEqPolicy, EufOffStillChecksNonLinearModels)
{
    const char *scripts[] = {
        "(set-logic QF_NIA)\n(declare-fun x () Int)\n(assert (= (* x x) 2))\n(check-sat)\n",
        "(set-logic QF_NRA)\n(declare-fun x () Real)\n(declare-fun y () Real)\n(assert (> (* x y) 1.0))\n"
        "(assert (< x 0.0))\n(assert (> y 0.0))\n(check-sat)\n",
    };
    for (const char *script : scripts) {
        Configuration cfg;
        cfg.theory.euf.enabled = false;
        std::ostringstream out;
        SmtLib2Runner r(out, 0, &cfg);
        std::istringstream in(script);
        r.run_script(in);
        EXPECT_EQ(out.str(), "unsat\n") << script;
    }
}

// i1 occurs only under a modulo the arithmetic owns: its value comes from
// the linear solver alone (a missing value once read as a Boolean atom of
// the model and crashed the model's completion).
TEST(InterfaceEqPolicy, OffGivesValuesOfTermsOneTheoryKnows)
{
    const std::string out =
        run("(set-option :produce-models true)\n(declare-fun i0 () Int)\n(declare-fun i1 () Int)\n"
            "(declare-fun r0 () Real)\n(declare-fun p0 () Bool)\n"
            "(assert (= (to_real (ite p0 i0 (mod i1 (- 1)))) r0))\n(check-sat)\n(get-value ((mod i1 i0) i0))\n",
            3);
    EXPECT_EQ(out.substr(0, 4), "sat\n") << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
}

// A script of the campaign: at its second check the linear model gives two
// reads at extensionality witnesses one value that the closure keeps
// apart, and the reads share no argument of an uninterpreted function.
// The answer was sat with a model in which a read of a1 had lost its
// value; it must be unknown.
TEST(InterfaceEqPolicy, OffCountsDisagreementsOutsideSharedArguments)
{
    const std::string script =
        "(set-option :produce-models true)\n"
        "(set-logic QF_AUFLIA)\n"
        "(declare-fun x0 () Int)\n"
        "(declare-fun x1 () Int)\n"
        "(declare-fun x2 () Int)\n"
        "(declare-fun a0 () (Array Int Int))\n"
        "(declare-fun a1 () (Array Int Int))\n"
        "(declare-fun a2 () (Array Int Int))\n"
        "(declare-fun f (Int) Int)\n"
        "(declare-fun g (Int Int) Int)\n"
        "(declare-fun h (Int) Bool)\n"
        "(declare-fun s0 () Bool)\n"
        "(declare-fun s1 () Bool)\n"
        "(assert (= (ite (<= (+ (select a2 x2) (* 2 x1)) (+ (- 2) (select a2 x1))) x2 (+ (select a2 x2) (select a0 x0))) (+ (select a2 (ite (= x2 x2) x1 x1)) (ite (= (select a0 x1) (select a1 x2)) (* 1 x1) (- x2 x2)))))\n"
        "(assert (and (= (select a1 (select (store a0 x0 x1) x2)) (ite (distinct x0 (select (store a1 x0 x2) x2)) (select a2 (ite (= x2 x0) x2 x0)) (g (f x1) x0))) (xor (distinct (f (+ x2 (- 2))) (select a0 3)) (= (store (store (store a2 x1 x1) (ite (< x1 x1) x1 x1) x1) (f (select a2 x2)) (+ (ite (= x0 x1) x2 x2) 5)) (ite (< x0 2) (ite (= x2 x1) a0 a1) (ite (<= x0 x0) a0 (store a2 x1 x0)))))))\n"
        "(push 1)\n"
        "(assert (xor (<= x1 x2) (or (< (+ x0 x0) (select (ite (< x1 (g x2 x2)) (store a2 x1 x2) a0) (- 2))) (h (select a0 (+ x0 x2))))))\n"
        "(pop 1)\n"
        "(push 1)\n"
        "(check-sat)\n"
        "(assert (=> s0 (distinct (- 3) (g (ite (h (ite (h x2) x2 x0)) (- 2) 2) x0))))\n"
        "(check-sat-assuming ((not s1) s0))\n";
    const std::string out = run(script, 3);
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "unknown\n") << out;
    EXPECT_EQ(run(script, 2).substr(0, 4), "sat\n");
}

// Eager equalities are no decision variables. An array lemma over several
// of them (read-over-write down to a constant array: i1 = 2, or i3 = 2, or
// the read is i2; the lemmas-on-demand engine's refinement of index
// equalities) stayed open under every Boolean model, and the array solver
// made it again at each one: the check ran to its time limit. Each script
// is sat in a moment in every array mode.
TEST(InterfaceEqPolicy, EagerEqualitiesOfALemmaAreDecided)
{
    const char *scripts[] = {
        "(declare-fun i1 () Int)\n(declare-fun i2 () Int)\n(declare-fun i3 () Int)\n(declare-fun i4 () Int)\n"
        "(assert (distinct (mod (abs i1) 4) (select (store (store ((as const (Array Int Int)) i2) i3 i4) i1 i2) "
        "2)))\n(check-sat)\n",
        "(declare-fun i0 () Int)\n(declare-fun i1 () Int)\n(declare-fun i2 () Int)\n(declare-fun i3 () Int)\n"
        "(declare-fun e0 () Int)\n(declare-fun e1 () Int)\n(declare-fun a0 () (Array Int Int))\n"
        "(declare-fun a1 () (Array Int Int))\n(declare-fun a2 () (Array Int Int))\n"
        "(assert (or (= (ite (<= e1 (select (store a1 i1 e0) i2)) a2 (ite (= (store a1 i3 e1) (store a1 (- 1) "
        "(- 1))) (store a1 1 e1) a1)) (ite (= (select (store a1 i0 e1) 0) (- 2)) a0 a1)) (not (= ((as const "
        "(Array Int Int)) (- 1)) (store (ite (<= (select a2 i1) e1) (store a0 0 2) a1) i0 e1)))))\n(check-sat)\n",
    };
    for (const char *script : scripts)
        for (int mode : {0, 1, 2}) {
            Configuration cfg;
            cfg.theory.interface_eq_policy = 1;
            cfg.theory.arr.mode = mode;
            std::ostringstream out;
            SmtLib2Runner r(out, 5, &cfg);
            std::istringstream in(script);
            r.run_script(in);
            EXPECT_EQ(out.str(), "sat\n") << "mode " << mode << "\n" << script;
        }
}

// Over 500 interface terms the disagreements are found by grouping the
// terms by model value. Without equality propagation every interface term
// is a candidate, and each script hides one disagreement that only an
// interface equality settles:
// - x0 .. x509 joined into one EUF class by asserted equalities: their
//   pairs (all with one value) filled the batch of 100 equalities, all of
//   them atoms already, and y = z, which the arithmetic implies, was never
//   made, so f(y) /= f(z) stayed satisfiable;
// - f(y) and f(z) in one EUF class by congruence (y = z) with different
//   linear values: a disagreement of the other kind, which the grouping by
//   value never looked for;
// - the bit-vector form of the first: the eager bit-vector solver's values
//   came from the model of an earlier assignment.
// Each answered sat; all are unsat.
TEST(InterfaceEqModelValues, NoEqPropagationSettlesEveryDisagreement)
{
    struct Case {
        const char *name;
        bool bv, chain;
        const char *tail;
    };
    const Case cases[] = {
        {"joined class fills the batch", false, true,
         "(assert (or (> y 1000) (<= y z)))\n(assert (or (> z 1000) (<= z y)))\n(assert (<= y 1000))\n"
         "(assert (<= z 1000))\n(assert (distinct (f y) (f z)))\n"},
        {"congruent terms of two values", false, false,
         "(assert (or (> y 1000) (= y z)))\n(assert (<= y 1000))\n(assert (< (f y) (f z)))\n"},
        {"bit-vector values of this assignment", true, true,
         "(assert (or (bvugt y #x1000) (bvule y z)))\n(assert (or (bvugt z #x1000) (bvule z y)))\n"
         "(assert (bvule y #x1000))\n(assert (bvule z #x1000))\n(assert (distinct (f y) (f z)))\n"},
    };
    for (const Case &c : cases) {
        const std::string sort = c.bv ? "(_ BitVec 16)" : "Int";
        std::string script = "(declare-fun f (" + sort + ") " + sort + ")\n(declare-fun y () " + sort +
                             ")\n(declare-fun z () " + sort + ")\n";
        for (int k = 0; k < 510; ++k) {
            const std::string x = "x" + std::to_string(k);
            script += "(declare-fun " + x + " () " + sort + ")\n";
            if (c.chain && k > 0)
                script += "(assert (or (= x0 " + x + ") " + (c.bv ? "(bvugt " + x + " #x1000)" : "(> " + x + " 1000)") +
                          "))\n";
            script += c.bv ? "(assert (and (bvule " + x + " #x1000) (bvugt (f " + x + ") " + x + ")))\n"
                           : "(assert (and (<= " + x + " 1000) (> (f " + x + ") " + x + ")))\n";
        }
        script += c.tail;
        script += "(check-sat)\n";
        Configuration cfg;
        cfg.theory.eq_propagation = false;
        // Kept from the substitution of top-level equalities, which would
        // settle them before the search.
        cfg.preprocessor.toplevel_propagation = false;
        std::ostringstream out;
        SmtLib2Runner r(out, 0, &cfg);
        std::istringstream in(script);
        r.run_script(in);
        EXPECT_EQ(out.str(), "unsat\n") << c.name;
    }
}

} // namespace
} // namespace trux
