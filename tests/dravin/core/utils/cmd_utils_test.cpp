// Command utilities: step messages, the -k bound, property options, and
// secondary environments that leave the primary core status in place.
#include <string>

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/parser/lumo_fixture.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prob.h"

namespace {

using DravinCmdUtils = LumoTest;

TEST_F(DravinCmdUtils, StepMessagesAndBounds)
{
  t.take_err();
  dravin_cmd_utils_missing_step_error(t.env, 1);
  dravin_cmd_utils_already_performed_step_error(t.env, 16);
  EXPECT_EQ(t.take_err(), "A model must be read before!\n\n"
                          "The (synchronous) network of discrete processes has already been built!\n\n");
  int k = -5;
  EXPECT_TRUE(dravin_cmd_utils_read_bmc_bound(t.env, &k, "0"));
  EXPECT_EQ(k, 0);
  EXPECT_FALSE(dravin_cmd_utils_read_bmc_bound(t.env, &k, "-1"));
  EXPECT_FALSE(dravin_cmd_utils_read_bmc_bound(t.env, &k, "ten"));
  EXPECT_EQ(k, 0);
  EXPECT_EQ(t.take_err(), "Positive Number expected as argument of -k\n Number expected as argument of -k\n ");
}

TEST_F(DravinCmdUtils, PropertyOptions)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
  SymbLayer_declare_state_var(layer, t.find(DOT, nullptr, t.atom("x")),
                              SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  Prop_ptr p = nullptr;
  bool set = false;
  t.take_err();
  // Without a model read, nothing is parsed.
  EXPECT_EQ(dravin_cmd_utils_parse_prop_opt(t.env, Prop_Ltl, "p", "G x", &p, &set, 1), 0);
  EXPECT_EQ(t.take_err(), "A model must be read before!\n\n");
  auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(t.env, DRAVIN_ENV_COMPILE_STRUCT);
  DravinCompileStruct_set_status(status, DRAVIN_STATUS_MODEL_READ);
  EXPECT_EQ(dravin_cmd_utils_parse_prop_opt(t.env, Prop_Ltl, "p", "G x", &p, &set, 1), 5);
  EXPECT_TRUE(set);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(dravin_cmd_utils_parse_prop_opt(t.env, Prop_Ltl, "n", "0", &p, &set, 1), 0);
  EXPECT_EQ(t.take_err(), "A property to be checked has already be set!\n");
  set = false;
  EXPECT_EQ(dravin_cmd_utils_parse_prop_opt(t.env, Prop_Invar, "n", "0", &p, &set, 1), 0);
  EXPECT_EQ(t.take_err(), "The selected property is not of the correct type!\n");
  EXPECT_EQ(dravin_cmd_utils_parse_prop_opt(t.env, Prop_NoType, "n", "0", &p, &set, 1), 5);
  set = false;
  EXPECT_EQ(dravin_cmd_utils_parse_prop_opt(t.env, Prop_NoType, "n", "7", &p, &set, 1), 0);
  EXPECT_NE(t.take_err().find("No properties at the given index 7!\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(DravinCmdUtils, SecondaryEnvironmentKeepsThePrimaryStatus)
{
  cmp_struct_ptr before = cmps;
  OptsHandler_set_option_value(OptsHandler_of(t.env), "dravin_event_symbol", "EV");
  cmp_struct_ptr second = nullptr;
  TarvoEnv_ptr env = dravin_env_utils_create(t.env, &second);
  EXPECT_EQ(cmps, before);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, before);
  // The options came along; the hybrid front end runs there too.
  EXPECT_STREQ(OptsHandler_get_string_option_value(OptsHandler_of(env), "dravin_event_symbol"), "EV");
  EXPECT_TRUE(TarvoEnv_has_value(env, DRAVIN_ENV_COMPILE_STRUCT));
  dravin_env_utils_destroy(env, second);
  EXPECT_EQ(cmps, before);
}

}  // namespace
