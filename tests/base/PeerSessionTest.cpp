// The z3 session of the test processes answers every script as a fresh z3
// run does, whatever the scripts before it left behind.
#include "oracles.h"
#include "peer_session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PeerSession, AnswersAsAFreshProcessAfterAnyScript)
{
  if (!zelk_test::have_oracle("z3")) GTEST_SKIP() << "z3 is not installed";
  // In turn, so that every script meets the state the one before left: open
  // frames, declarations, a set logic, an option set, a stopped peer.
  const char* scripts[] = {
      "(declare-const x Int)\n(assert (> x 2))\n(check-sat)\n(get-value (x))\n",
      // errors on the first line and on a later one, positions included
      "(assert (> y 0))\n(declare-const x Int)\n(assert (> x (foo 1)))\n(check-sat)\n",
      "(declare-fun f (Int) Int)(push 1)(declare-const y Int)(assert (= (f y) 2))(check-sat)",
      // the declarations and frames of the script before are gone
      "(assert (= (f y) 2))\n(check-sat)\n(pop 1)\n",
      "(set-logic QF_LIA)(declare-const x Int)(assert (< x 0))(check-sat)",
      "(set-logic QF_LRA)(declare-const x Real)(assert (< x 0.5))(check-sat)(get-model)",
      // an option: a fresh process, and the session does not keep it
      ("(set-option :produce-unsat-cores true)(declare-const x Int)(assert (! (> x 0) :named a))"
       "(assert (< x 0))(check-sat)(get-unsat-core)"),
      "(declare-const x Int)(assert (! (> x 0) :named a))(assert (< x 0))(check-sat)(get-unsat-core)",
      // the script stops the peer; the next one gets a new one
      "(simplify (+ 1 2))(exit)(check-sat)",
      "(check-sat)\n(get-info :reason-unknown)",
      // a parenthesis left open: a fresh process
      "(check-sat)(assert (> 1",
      "(echo \"a ) string\")(declare-const |odd ( name| Bool)(assert |odd ( name|)(check-sat) ; a comment )\n",
      "",
  };
  for (const char* s : scripts) {
    EXPECT_EQ(zelk_test::z3_output(s, 10), zelk_test::z3_fresh_output(s, 10)) << s;
  }
}

TEST(PeerSession, TellsWhichScriptsItMayAnswer)
{
  EXPECT_TRUE(zelk_test::session_script("(check-sat)"));
  EXPECT_TRUE(zelk_test::session_script("(echo \"(\")(echo \"\"\"\")|a(b|; (\n"));
  EXPECT_FALSE(zelk_test::session_script("(assert (> x 1)"));
  EXPECT_FALSE(zelk_test::session_script("(check-sat))"));
  EXPECT_FALSE(zelk_test::session_script("(echo \"abc)"));
  EXPECT_FALSE(zelk_test::session_script("( set-option :produce-models true)"));
}

}  // namespace
