// Scripts under the interface-equality policies other than the default:
// eager equalities between candidates of different array sorts, policy
// "off" (no equalities, so a Boolean model the theories do not agree on
// has to end unknown), and model values of terms that only one theory
// knows under that policy.
#include "smt/api/smtlib2runner.h"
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

} // namespace
} // namespace trux
