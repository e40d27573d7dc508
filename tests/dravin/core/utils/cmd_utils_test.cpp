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
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"

namespace {

using DravinCmdUtils = LumoTest;

// The command utilities are checked through their return values, the variables they write and the
// exact text on the error stream. Taking the error text also empties it, so a test drains it first
// and then compares what one or more calls printed. The later tests create a secondary environment
// from t.env, move properties and synchronisation vectors into it and destroy it again. The global
// cmps is watched there, since it must go on pointing to the primary status.
TEST_F(DravinCmdUtils, StepMessagesAndBounds)
{
  t.take_err();
  // The number selects the message: 1 stands for the step of reading a model, 16 for building the
  // synchronous network.
  dravin_cmd_utils_missing_step_error(t.env, 1);
  dravin_cmd_utils_already_performed_step_error(t.env, 16);
  EXPECT_EQ(t.take_err(), "A model must be read before!\n\n"
                          "The (synchronous) network of discrete processes has already been built!\n\n");
  // The start value differs from the accepted bound, so the 0 read below must have been written by
  // the call.
  int k = -5;
  EXPECT_TRUE(dravin_cmd_utils_read_bmc_bound(t.env, &k, "0"));
  EXPECT_EQ(k, 0);
  // A refused bound, negative or not a number, leaves k at the 0 read before.
  EXPECT_FALSE(dravin_cmd_utils_read_bmc_bound(t.env, &k, "-1"));
  EXPECT_FALSE(dravin_cmd_utils_read_bmc_bound(t.env, &k, "ten"));
  EXPECT_EQ(k, 0);
  // Neither refusal was read in between, so both messages come out together, in call order.
  EXPECT_EQ(t.take_err(), "Positive Number expected as argument of -k\n Number expected as argument of -k\n ");
}

TEST_F(DravinCmdUtils, PropertyOptions)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
  SymbLayer_declare_state_var(layer, t.find(DOT, nullptr, t.atom("x")),
                              SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  // Both variables carry state from call to call: p receives the chosen property and set records
  // that one was chosen.
  Prop_ptr p = nullptr;
  bool set = false;
  t.take_err();
  // Without a model read, nothing is parsed.
  EXPECT_EQ(dravin_cmd_utils_parse_prop_opt(t.env, Prop_Ltl, "p", "G x", &p, &set, 1), 0);
  EXPECT_EQ(t.take_err(), "A model must be read before!\n\n");
  auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(t.env, DRAVIN_ENV_COMPILE_STRUCT);
  // Setting the status by hand stands in for reading a model, which is enough for the check that
  // failed above.
  DravinCompileStruct_set_status(status, DRAVIN_STATUS_MODEL_READ);
  EXPECT_EQ(dravin_cmd_utils_parse_prop_opt(t.env, Prop_Ltl, "p", "G x", &p, &set, 1), 5);
  EXPECT_TRUE(set);
  ASSERT_NE(p, nullptr);
  // Index 0 names a property that exists, but set is still true from the call before, so a second
  // choice is refused with 0.
  EXPECT_EQ(dravin_cmd_utils_parse_prop_opt(t.env, Prop_Ltl, "n", "0", &p, &set, 1), 0);
  EXPECT_EQ(t.take_err(), "A property to be checked has already be set!\n");
  set = false;
  // Property 0 is the LTL formula added above, so asking for it as an invariant fails on the type.
  EXPECT_EQ(dravin_cmd_utils_parse_prop_opt(t.env, Prop_Invar, "n", "0", &p, &set, 1), 0);
  EXPECT_EQ(t.take_err(), "The selected property is not of the correct type!\n");
  // Prop_NoType puts no demand on the type, so the same property is accepted.
  EXPECT_EQ(dravin_cmd_utils_parse_prop_opt(t.env, Prop_NoType, "n", "0", &p, &set, 1), 5);
  set = false;
  // Only one property was added, so index 7 lies outside the database.
  EXPECT_EQ(dravin_cmd_utils_parse_prop_opt(t.env, Prop_NoType, "n", "7", &p, &set, 1), 0);
  EXPECT_NE(t.take_err().find("No properties at the given index 7!\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(DravinCmdUtils, SecondaryEnvironmentKeepsThePrimaryStatus)
{
  cmp_struct_ptr before = cmps;
  // The option is changed before the secondary environment is created, so that the copy has a
  // value of its own to show.
  OptsHandler_set_option_value(OptsHandler_of(t.env), "dravin_event_symbol", "EV");
  cmp_struct_ptr second = nullptr;
  TarvoEnv_ptr env = dravin_env_utils_create(t.env, &second);
  // Creation hands the new status out through second and does not switch cmps; code that wants to
  // work in the new environment has to set cmps itself and restore it.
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

namespace {

// The list must not be empty. The element comes back untyped, and the caller casts it to what the
// list holds.
void* first_of(Olist_ptr l) { return Oiter_element(Olist_first(l)); }

// Properties and synchronisation vectors move into a secondary environment
// rebuilt in its node manager: a property without a name stays without
// one, a vector keeps its shape (an empty one stays empty) and the input
// vector is untouched.
TEST_F(DravinCmdUtils, PropertiesAndVectorsMoveToTheSecondaryEnvironment)
{
  cmp_struct_ptr second = nullptr;
  TarvoEnv_ptr env = dravin_env_utils_create(t.env, &second);
  auto dst_nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr p = t.find(DOT, nullptr, t.atom("p"));
  node_ptr ev = t.find(DOT, p, t.atom("EVENT"));
  Prop_ptr unnamed = Prop_create_partial(t.env, t.find(OP_GLOBAL, ev), Prop_Ltl);
  Prop_ptr copy = dravin_env_utils_copy_prop(t.env, env, unnamed);
  EXPECT_EQ(Prop_get_type(copy), Prop_Ltl);
  EXPECT_EQ(Prop_get_name(copy), nullptr);
  node_ptr f = Prop_get_expr(copy);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(node_get_type(f), OP_GLOBAL);
  // Looking up the same type and child in the destination returns f itself, which a node left in
  // the primary manager would not satisfy.
  EXPECT_EQ(f, NodeMgr_find_node(dst_nodes, OP_GLOBAL, car(f), nullptr));  // shared in the destination
  Prop_ptr named = Prop_create_partial(t.env, ev, Prop_Invar);
  Prop_set_name(named, t.atom("req1"));
  Prop_ptr named_copy = dravin_env_utils_copy_prop(t.env, env, named);
  ASSERT_NE(Prop_get_name(named_copy), nullptr);
  EXPECT_EQ(node_get_type(Prop_get_name(named_copy)), ATOM);

  Olist_ptr empty = Olist_create();
  Olist_ptr empty_copy = dravin_env_utils_sync_vec_change_env(t.env, env, empty);
  // Even an empty vector yields a new list, so the copy and the input are freed separately.
  EXPECT_NE(empty_copy, empty);
  EXPECT_TRUE(Olist_is_empty(empty_copy));
  // A vector is a list of alternatives, each a list of (process, event) pairs; this one is [[(p,
  // p.EVENT)]].
  Olist_ptr alt = Olist_create();
  Olist_append(alt, Pair_create(p, ev));
  Olist_ptr vec = Olist_create();
  Olist_append(vec, alt);
  Olist_ptr moved = dravin_env_utils_sync_vec_change_env(t.env, env, vec);
  ASSERT_EQ(Olist_get_size(moved), 1);
  auto moved_alt = (Olist_ptr)first_of(moved);
  ASSERT_EQ(Olist_get_size(moved_alt), 1);
  auto pair = (Pair_ptr)first_of(moved_alt);
  auto moved_p = (node_ptr)Pair_get_first(pair);
  auto moved_ev = (node_ptr)Pair_get_second(pair);
  // Equality shows two things: the event lives in the destination manager, and its context is the
  // very node that was moved as the process.
  EXPECT_EQ(moved_ev, NodeMgr_find_node(dst_nodes, DOT, moved_p, cdr(moved_ev)));  // p.EVENT over the moved p
  EXPECT_EQ(Pair_get_first((Pair_ptr)first_of(alt)), p);  // the input is untouched

  // The pairs, inner lists and outer lists of copy and input are distinct objects, so each is
  // destroyed once, a pair before the list through which it is reached.
  Pair_destroy(pair);
  Olist_destroy(moved_alt);
  Olist_destroy(moved);
  Pair_destroy((Pair_ptr)first_of(alt));
  Olist_destroy(alt);
  Olist_destroy(vec);
  Olist_destroy(empty);
  Olist_destroy(empty_copy);
  // The copied properties refer to nodes of the secondary environment and are destroyed before it.
  Prop_destroy(named_copy);
  Prop_destroy(named);
  Prop_destroy(copy);
  Prop_destroy(unnamed);
  dravin_env_utils_destroy(env, second);
}

}  // namespace
