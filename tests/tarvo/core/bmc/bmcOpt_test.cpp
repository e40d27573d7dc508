// Options of bounded model checking and the package start and stop.
#include <gtest/gtest.h>

#include <string>

#include "../node/pkg_test_env.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcSimulate.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Vector.h"

namespace {

// Runs with a compile status record of its own, as the shell has one.
struct BmcEnv : PkgTestEnv {
  // The base class is built first, so env exists when the options are registered. The global cmps
  // is saved before it is replaced; the destructor needs the old pointer to put it back.
  BmcEnv() {
    Bmc_init_opt(env);
    saved = cmps;
    cmps = cmp_struct_init();
  }
  ~BmcEnv() {
    // Quit the test's own record while cmps still points to it. Restoring first would free the
    // outer record and lose this one.
    cmp_struct_quit(cmps);
    cmps = saved;
  }
  cmp_struct_ptr saved = nullptr;
  OptsHandler_ptr opts() { return OptsHandler_of(env); }
};

}  // namespace

TEST(BmcOptions, DefaultsAndRegistration) {
  BmcEnv e;
  OptsHandler_ptr o = e.opts();
  EXPECT_FALSE(opt_bmc_mode(o));
  EXPECT_STREQ(get_bmc_dimacs_filename(o), "@f_k@k_l@l_n@n");
  EXPECT_STREQ(get_bmc_invar_dimacs_filename(o), "@f_invar_n@n");
  EXPECT_EQ(get_bmc_pb_length(o), 10);
  EXPECT_STREQ(get_bmc_pb_loop(o), "*");
  EXPECT_STREQ(get_bmc_invar_alg(o), "classic");
  EXPECT_STREQ(get_bmc_inc_invar_alg(o), "dual");
  EXPECT_TRUE(opt_bmc_optimized_tableau(o));
  EXPECT_FALSE(opt_bmc_force_pltl_tableau(o));
  EXPECT_TRUE(opt_bmc_sbmc_il_opt(o) && opt_bmc_sbmc_gf_fg_opt(o) && opt_bmc_sbmc_cache(o));
  EXPECT_TRUE(OptsHandler_is_option_public(o, "bmc_length"));
  EXPECT_FALSE(OptsHandler_is_option_public(o, "bmc_sbmc_cache_opt"));
  // A second registration changes nothing.
  set_bmc_pb_length(o, 3);
  Bmc_init_opt(e.env);
  EXPECT_EQ(get_bmc_pb_length(o), 3);
  EXPECT_TRUE(unset_bmc_optimized_tableau(o));
  EXPECT_FALSE(opt_bmc_optimized_tableau(o));
}

TEST(BmcOptions, LengthAndLoopbackCheckEachOther) {
  BmcEnv e;
  OptsHandler_ptr o = e.opts();
  // The length must be greater than a loopback given as a number. With loopback 5, length 5 is
  // refused and 6 is the smallest accepted.
  ASSERT_TRUE(set_bmc_pb_loop(o, "5"));
  EXPECT_FALSE(set_bmc_pb_length(o, 5));
  EXPECT_EQ(e.take_err(), "Given value is not compatible with current loopback value set to 5.\n");
  EXPECT_TRUE(set_bmc_pb_length(o, 6));
  // 7 alone would fit above loopback 5, so it is the trailing letter that gets this value refused,
  // with the same message.
  EXPECT_FALSE(OptsHandler_set_option_value(o, "bmc_length", "7x"));
  EXPECT_EQ(e.take_err(), "Given value is not compatible with current loopback value set to 5.\n");
  EXPECT_FALSE(OptsHandler_set_option_value(o, "bmc_length", "99999999999"));
  // Empties the error text without fixing its wording, so the next comparison sees its own message
  // alone.
  e.take_err();
  EXPECT_EQ(get_bmc_pb_length(o), 6);

  // Back at length 10, loopback 10 is the first number too large, while the negative -1 is
  // accepted.
  ASSERT_TRUE(set_bmc_pb_length(o, 10));
  EXPECT_TRUE(set_bmc_pb_loop(o, "-1"));
  EXPECT_FALSE(set_bmc_pb_loop(o, "10"));
  EXPECT_EQ(e.take_err(), "Invalid value for the bmc_loopback variable.\n");
  EXPECT_FALSE(set_bmc_pb_loop(o, "x"));
  EXPECT_STREQ(get_bmc_pb_loop(o), "-1");
  EXPECT_TRUE(set_bmc_pb_loop(o, "X"));
  // Length 0 passes here because X holds no number to compare with. The -1 below is refused even
  // under *, so the lower limit does not depend on the loopback.
  EXPECT_TRUE(set_bmc_pb_length(o, 0));
  EXPECT_TRUE(set_bmc_pb_loop(o, "*"));
  EXPECT_FALSE(set_bmc_pb_length(o, -1));
}

TEST(BmcOptions, InvariantAlgorithms) {
  BmcEnv e;
  OptsHandler_ptr o = e.opts();
  // Names match in any letter case and are stored in lower case.
  EXPECT_TRUE(set_bmc_invar_alg(o, "EEN-SORENSSON"));
  EXPECT_STREQ(get_bmc_invar_alg(o), "een-sorensson");
  EXPECT_FALSE(set_bmc_invar_alg(o, "zigzag"));
  EXPECT_EQ(e.take_err(),
            "The available INVAR solving (non-incremental) algorithms are:\nclassic een-sorensson\n");
  EXPECT_TRUE(set_bmc_inc_invar_alg(o, "falsification"));
  EXPECT_STREQ(get_bmc_inc_invar_alg(o), "falsification");
  EXPECT_TRUE(set_bmc_inc_invar_alg(o, "ZigZag"));
  EXPECT_STREQ(get_bmc_inc_invar_alg(o), "zigzag");
  // This name belongs to the non-incremental option. The refusal must leave the earlier zigzag in
  // place.
  EXPECT_FALSE(set_bmc_inc_invar_alg(o, "classic"));
  EXPECT_EQ(e.take_err(), "The available INVAR solving (incremental) algorithms are:\ndual zigzag\n");
  EXPECT_STREQ(get_bmc_inc_invar_alg(o), "zigzag");
}

TEST(BmcPackage, InitAndQuitOwnTheLoopVectorAndSimulationTrace) {
  BmcEnv e;
  EXPECT_FALSE(Bmc_IsInitialized(e.env));
  EXPECT_EQ(bmc_simulate_get_curr_sim_trace_index(e.env), -1);
  Bmc_Init(e.env);
  EXPECT_TRUE(Bmc_IsInitialized(e.env));
  auto* loops = (Vector_ptr)TarvoEnv_get_value(e.env, ENV_BMC_LOOPVAR);
  ASSERT_NE(loops, nullptr);
  // The pushed pointer is just a marker: a size still at 1 after the second start shows that the
  // vector was neither replaced nor emptied.
  Vector_push(loops, e.env);
  Bmc_Init(e.env);  // already initialised: nothing happens
  EXPECT_EQ(loops->size, 1u);
  // env serves as a mere address here, which works as long as neither the setters nor the quit
  // treat it as a real trace.
  bmc_simulate_set_curr_sim_trace(e.env, (Trace_ptr)e.env, 4);
  EXPECT_EQ(bmc_simulate_get_curr_sim_trace_index(e.env), 4);
  EXPECT_EQ(bmc_simulate_get_curr_sim_trace(e.env), (Trace_ptr)e.env);
  Bmc_Quit(e.env);
  EXPECT_FALSE(Bmc_IsInitialized(e.env));
  EXPECT_FALSE(TarvoEnv_has_value(e.env, ENV_BMC_LOOPVAR));
  EXPECT_EQ(bmc_simulate_get_curr_sim_trace(e.env), nullptr);
  EXPECT_EQ(bmc_simulate_get_curr_sim_trace_index(e.env), -1);
  Bmc_Quit(e.env);  // quitting twice is harmless
}

TEST(BmcPackage, SetUpDelayedByConeOfInfluence) {
  BmcEnv e;
  set_cone_of_influence(e.opts());
  // Returning 0 does not mean that a model exists: with the cone of influence on, the package is
  // initialised but the machine is not built.
  EXPECT_EQ(Bmc_Pkg_bmc_setup(e.env, false), 0);
  EXPECT_TRUE(Bmc_IsInitialized(e.env));
  EXPECT_FALSE(Bmc_IsSetUp(e.env));
  EXPECT_FALSE(TarvoEnv_has_value(e.env, ENV_BE_FSM));
  EXPECT_EQ(Bmc_check_if_model_was_built(e.env, nullptr, false), 0);
  // Forced, the model must exist; a null stream keeps the check silent.
  EXPECT_EQ(Bmc_check_if_model_was_built(e.env, nullptr, true), 1);
  EXPECT_EQ(e.take_err(), "");
  Bmc_Quit(e.env);
  EXPECT_FALSE(Bmc_IsInitialized(e.env));
  // The same unforced call gave 0 above; it now gives 1 because the package is no longer
  // initialised.
  EXPECT_EQ(Bmc_check_if_model_was_built(e.env, nullptr, false), 1);
}
