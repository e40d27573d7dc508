// The contract layer's package frame: options and the time domain they
// give, option triggers, the command state and start-up and shutdown
// (also run twice, as reset does).
#include <cstdint>

#include "kavri/core/time/timed.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/zelkPkg.h"
#include "zelk_fixture.h"

namespace {

// Runs the contract layer's package functions against a fresh environment per test and checks what
// they leave in the option handler and the environment's keys. Options are set through the
// handler, and the tests then read the time domain, the messages and the command state that
// result. The helpers look their values up on each call instead of caching them, so they stay
// usable after a test has quit and initialised the package again. Tests that change several
// options rely on the order of the sets, because one environment carries the values from step to
// step.
struct ZelkPkgTest : ::testing::Test {
  OptsHandler_ptr opts() const { return OptsHandler_of(t.env); }
  // The environment stores pointers, so the time domain is kept as an integer cast to a pointer
  // and has to be read back with the same cast.
  intptr_t time_key() const { return (intptr_t)TarvoEnv_get_value(t.env, ENV_TIME_DOMAIN_TYPE); }
  ZelkCmdState_ptr state() const { return (ZelkCmdState_ptr)TarvoEnv_get_value(t.env, ZELK_ENV_CMD_STATE); }
  ZelkEnv t;
};

TEST_F(ZelkPkgTest, TimeDomainFromTheTwoOptions)
{
  struct Case {
    bool discrete, timed;
    ZelkTimeDomain expected;
  } cases[] = {
      {false, false, ZELK_TIME_HYBRID},
      {true, false, ZELK_TIME_DISCRETE},
      {false, true, ZELK_TIME_TIMED},
      {true, true, ZELK_TIME_DISCRETE},  // discrete wins
  };
  // Both options are set in each row, so no row depends on the one before: the third row has to
  // switch discrete time off again after the second switched it on.
  for (const Case& c : cases) {
    OptsHandler_set_bool_option_value(opts(), ZELK_DISCRETE_TIME, c.discrete);
    OptsHandler_set_bool_option_value(opts(), ZELK_TIMED, c.timed);
    EXPECT_EQ(ZelkTimeDomain_get_time_domain(t.env), c.expected) << c.discrete << c.timed;
  }
}

TEST_F(ZelkPkgTest, OptionDefaults)
{
  struct Case {
    const char* name;
    bool def;
    bool is_public;
  } cases[] = {
      {ZELK_TYPE_CHECKING_KEEP_GOING, true, true}, {ZELK_MAKE_WARNINGS_ERRORS, false, true},
      {ZELK_IGNORE_WARNINGS, false, false},        {ZELK_DISCRETE_TIME, false, true},
      {ZELK_TIMED, false, true},                   {ZELK_OLD_SMV_FORMAT, false, true},
      {ZELK_ASYNC_FAIRNESS, true, true},           {ZELK_USELESS, false, false},
      {ZELK_USE_CONTRACT2SMV, false, true},        {ZELK_DISABLE_STUTTER_CONSTRAINTS, false, true},
      {ZELK_INITIALIZED, true, false},
  };
  for (const Case& c : cases) {
    // The assertion stops the test here, so the value and visibility of an unregistered option are
    // not read.
    ASSERT_TRUE(OptsHandler_is_option_registered(opts(), c.name)) << c.name;
    EXPECT_EQ(OptsHandler_get_bool_option_value(opts(), c.name), c.def) << c.name;
    EXPECT_EQ(OptsHandler_is_option_public(opts(), c.name), c.is_public) << c.name;
  }
}

TEST_F(ZelkPkgTest, TimedTriggerKeepsTheCoreTimeDomainInStep)
{
  // The core option does not exist until ZELK_TIMED is first set, so the read after the set relies
  // on the trigger having registered it.
  EXPECT_FALSE(OptsHandler_is_option_registered(opts(), "timed_enabled"));
  ASSERT_TRUE(OptsHandler_set_option_value(opts(), ZELK_TIMED, "1"));
  EXPECT_EQ(time_key(), TIME_DOMAIN_CONTINUOUS);
  EXPECT_TRUE(OptsHandler_get_bool_option_value(opts(), "timed_enabled"));
  // Resetting goes back to the default, false, and must run the trigger too, or the core domain
  // would stay continuous.
  ASSERT_TRUE(OptsHandler_reset_option_value(opts(), ZELK_TIMED));
  EXPECT_EQ(time_key(), TIME_DOMAIN_UNTIMED);
  EXPECT_FALSE(OptsHandler_get_bool_option_value(opts(), "timed_enabled"));
  EXPECT_EQ(t.take_err(), "");  // verbose level 0: nothing printed
}

TEST_F(ZelkPkgTest, WarningsTriggerInformsOnlyWhenVerbose)
{
  OptsHandler_set_bool_option_value(opts(), ZELK_MAKE_WARNINGS_ERRORS, true);
  EXPECT_EQ(t.take_err(), "");
  OptsHandler_set_int_option_value(opts(), "verbose_level", 1);
  // The option is already true from the quiet set above, so the message also shows that setting an
  // unchanged value still runs the trigger.
  OptsHandler_set_option_value(opts(), ZELK_MAKE_WARNINGS_ERRORS, "1");
  EXPECT_EQ(t.take_err(), "Info: warnings treated as errors\n");
  OptsHandler_set_option_value(opts(), ZELK_MAKE_WARNINGS_ERRORS, "0");
  EXPECT_EQ(t.take_err(), "Info: warnings no more treated as errors\n");
  // `unset` (a reset) tells the value the option returns to, not the one it
  // leaves.
  OptsHandler_set_option_value(opts(), ZELK_MAKE_WARNINGS_ERRORS, "1");
  EXPECT_EQ(t.take_err(), "Info: warnings treated as errors\n");
  ASSERT_TRUE(OptsHandler_reset_option_value(opts(), ZELK_MAKE_WARNINGS_ERRORS));
  EXPECT_EQ(t.take_err(), "Info: warnings no more treated as errors\n");
}

TEST_F(ZelkPkgTest, SecondInitRegistersNothingAndKeepsValues)
{
  // The value must differ from the default, false, or a second registration that restored defaults
  // would go unnoticed.
  OptsHandler_set_bool_option_value(opts(), ZELK_OLD_SMV_FORMAT, true);
  ZelkOpt_init_opt(t.env);
  EXPECT_TRUE(OptsHandler_get_bool_option_value(opts(), ZELK_OLD_SMV_FORMAT));
}

TEST_F(ZelkPkgTest, QuitAndInitAgainAsResetDoes)
{
  OptsHandler_set_option_value(opts(), ZELK_TIMED, "1");
  // The state is taken down before the package, and the start below mirrors this: package first,
  // then state.
  ZelkPkg_state_env_quit(t.env);
  ZelkPkg_Quit(t.env);
  EXPECT_FALSE(TarvoEnv_has_value(t.env, ZELK_ENV_LOGGER));
  EXPECT_FALSE(TarvoEnv_has_value(t.env, ZELK_ENV_CMD_STATE));
  // Overwrites the continuous value left by the trigger, so the last check can pass only if
  // initialisation computes the domain again from ZELK_TIMED.
  TarvoEnv_set_or_replace_value(t.env, ENV_TIME_DOMAIN_TYPE, (void*)(intptr_t)TIME_DOMAIN_UNTIMED);
  ZelkPkg_Init(t.env);
  ZelkPkg_state_env_init(t.env);
  EXPECT_TRUE(TarvoEnv_has_value(t.env, ZELK_ENV_LOGGER));
  EXPECT_NE(state(), nullptr);
  // Options survive; the time domain is restored from them.
  EXPECT_EQ(time_key(), TIME_DOMAIN_CONTINUOUS);
}

TEST_F(ZelkPkgTest, CommandStateResetDropsEverything)
{
  ZelkCmdState_set_zelk(state(), ZelkSpec_create(t.env));
  ZelkCmdState_set_is_zelk_built(state(), true);
  ZelkCmdState_set_jov_model(state(), "spec.oss");
  EXPECT_STREQ(ZelkCmdState_get_jov_model(state()), "spec.oss");
  EXPECT_FALSE(ZelkCmdState_is_refinement_checked(state()));
  // The state is fetched again after this call, so the checks hold whether the reset clears the
  // object or replaces it.
  ZelkPkg_state_env_reset(t.env);
  EXPECT_EQ(ZelkCmdState_get_zelk(state()), nullptr);
  EXPECT_FALSE(ZelkCmdState_is_zelk_built(state()));
  EXPECT_EQ(ZelkCmdState_get_jov_model(state()), nullptr);
  EXPECT_FALSE(ZelkCmdState_is_refinement_checked(state()));
}

}  // namespace
