// Simplifying the twin plant replaces the expression-level machine of the
// environment by the simplified one and reports what changed.
#include <gtest/gtest.h>

#include <string>

#include "../../../tarvo/core/mc/model_env.h"
#include "rilm/core/diag/diag.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"

namespace {

// Runs Diag_simplifyTwinPlant on a three-variable model and compares the machine stored under
// ENV_SEXP_FSM before and after the call. The second lookup must give a different machine with one
// variable fewer, and the error stream must hold the progress and change messages. The call runs
// inside ErrorMgr_protect, so an error raised there fails the assertion with its text.
TEST(DiagSimplifyTwinPlant, ReplacesTheMachineAndReportsTheChanges)
{
  // d is fixed by an invariant assignment and leaves the variables.
  ModelEnv m(
      "MODULE main\nVAR b : 0..3; d : 0..3; f : boolean;\n"
      "ASSIGN init(b) := 0; next(b) := (b + 1) mod 4; d := (b + 1) mod 4;\n"
      "init(f) := FALSE; next(f) := d = 0;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  set_verbose_level(OptsHandler_of(m.env), 3);
  auto before = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  // Counted before the call; afterwards `before` serves only as a pointer to compare with.
  const int vars_before = Set_GiveCardinality(SexpFsm_get_vars(before));
  int rc = -1;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { rc = Diag_simplifyTwinPlant(m.env); })) << m.take_err();
  // The level goes back to 0 before the results are looked at.
  set_verbose_level(OptsHandler_of(m.env), 0);
  EXPECT_EQ(rc, 0);
  auto after = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  EXPECT_NE(after, before);
  EXPECT_EQ(Set_GiveCardinality(SexpFsm_get_vars(after)), vars_before - 1);
  const std::string err = m.take_err();
  EXPECT_NE(err.find("Simplifying main FSM ... \n"), std::string::npos) << err;
  EXPECT_NE(err.find("simplified items:\n"), std::string::npos) << err;
  EXPECT_NE(err.find("  trans changed\n"), std::string::npos) << err;
  EXPECT_NE(err.find("  number of variables changed\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Simplifying main FSM ... done.\n"), std::string::npos) << err;
}

}  // namespace
