// Readiness checks of the model construction steps and their advice texts,
// and the variable-encoding step.
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "../node/pkg_test_env.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/utils/opt.h"

namespace {

// Checks which construction steps count as done, what advice a missing step prints, and what the
// encoding and machine-building steps leave in the environment. Progress is kept in the global
// cmps, so the fixture swaps in a fresh structure and restores the old one at the end. A readiness
// check answers 0 for ready and 1 for not ready, and run() collects the text it writes. The steps
// find their inputs and store their results in t.env. Teardown goes backwards: machines, then
// encodings, then the DD package.
struct Readiness : ::testing::Test {
  Readiness() {
    // The flags are shared by the whole process, so without this swap a step marked done in one
    // test would make the next test's checks pass.
    saved = cmps;
    cmps = cmp_struct_init();
    Dd_init(t.env);
  }
  // A derived fixture's destructor has already run here, and t is destroyed after this body, so
  // t.env is still usable. Encodings go before the DD package they are built on.
  ~Readiness() override {
    Enc_quit_encodings(t.env);
    Dd_quit(t.env);
    cmp_struct_quit(cmps);
    cmps = saved;
  }
  // Runs a check with a temporary file; returns its answer and the text.
  template <typename F>
  std::pair<int, std::string> run(F check) {
    FILE* f = tmpfile();
    const int r = check(f);
    // Switching one stream from writing to reading needs a reposition; this one also goes back to
    // the first byte.
    rewind(f);
    char buf[1024] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    return {r, std::string(buf, n)};
  }
  OptsHandler_ptr opts() { return (OptsHandler_ptr)TarvoEnv_get_value(t.env, ENV_OPTS_HANDLER); }

  PkgTestEnv t;
  cmp_struct_ptr saved = nullptr;
};

TEST_F(Readiness, AdviceNamesTheCommandToRun) {
  TarvoEnv_ptr env = t.env;
  auto flat = run([&](FILE* f) { return Compile_check_if_flattening_was_built(env, f); });
  // Reading and flattening are both missing, and the advice names the earlier step, read_model.
  EXPECT_EQ(flat, std::make_pair(1, std::string("A model must be read before. Use the \"read_model\" command.\n")));
  EXPECT_EQ(Compile_check_if_flattening_was_built(env, nullptr), 1);
  cmp_struct_set_read_model(cmps);
  flat = run([&](FILE* f) { return Compile_check_if_flattening_was_built(env, f); });
  EXPECT_EQ(flat.second, "The hierarchy must be flattened before. Use the \"flatten_hierarchy\" command.\n");
  cmp_struct_set_flatten_hrc(cmps);
  auto enc = run([&](FILE* f) { return Compile_check_if_encoding_was_built(env, f); });
  EXPECT_EQ(enc, std::make_pair(1, std::string("The variables must be built before. Use the \"encode_variables\" command.\n")));
  auto fm = run([&](FILE* f) { return Compile_check_if_flat_model_was_built(env, f, false); });
  EXPECT_EQ(fm.second, "The flat model must be built before (Use the command \"build_flat_model\")\n");
  cmp_struct_set_encode_variables(cmps);
  auto model = run([&](FILE* f) { return Compile_check_if_model_was_built(env, f, false); });
  EXPECT_EQ(model, std::make_pair(1, std::string("A model must be built before. Use the \"build_model\" command.\n")));
  auto bmodel = run([&](FILE* f) { return Compile_check_if_bool_model_was_built(env, f, false); });
  EXPECT_EQ(bmodel.second, "The boolean model must be built before.\n(Use the command \"build_boolean_model\")\n");

  set_cone_of_influence(opts());
  // With the option on, a missing model is accepted when the last argument is false and refused,
  // with advice naming the -f form, when it is true.
  EXPECT_EQ(Compile_check_if_model_was_built(env, nullptr, false), 0);
  model = run([&](FILE* f) { return Compile_check_if_model_was_built(env, f, true); });
  EXPECT_EQ(model, std::make_pair(1, std::string("Model construction was delayed due to the use of Cone Of Influence.\n"
                                                 "Use the command \"build_model -f\" to force the model construction.\n")));
  EXPECT_EQ(Compile_check_if_bool_model_was_built(env, nullptr, false), 0);
  bmodel = run([&](FILE* f) { return Compile_check_if_bool_model_was_built(env, f, true); });
  EXPECT_EQ(bmodel.second, "The boolean model must be built before.\n"
                           "(Use the command \"build_boolean_model -f\" as Cone Of Influence is enabled.)\n");
  cmp_struct_set_build_model(cmps);
  // The option is still on here; the built flag alone satisfies the strict form.
  EXPECT_EQ(Compile_check_if_model_was_built(env, nullptr, true), 0);
}

TEST_F(Readiness, OptionalBddEncodingLeavesOutAModelWithoutEnumerations) {
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(model, SymbTable_get_symbol_from_str(st, "b"), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  cmp_struct_set_read_model(cmps);
  cmp_struct_set_flatten_hrc(cmps);
  // True makes the BDD part optional. The one variable is boolean, so the step succeeds and sets
  // its flag without putting the model layer in a BDD encoding.
  ASSERT_EQ(Compile_encode_variables(t.env, nullptr, true), 0);
  EXPECT_TRUE(cmp_struct_get_encode_variables(cmps));
  // The encode_variables flag is not enough for this check: it is set, yet the answer is 1.
  auto r = run([&](FILE* f) { return Compile_check_if_model_layer_is_in_bddenc(t.env, f); });
  EXPECT_EQ(r, std::make_pair(1, std::string("The \"encode_variable\" must be called without the \"-n\" option to "
                                             "construct the BDD variables.\n")));
  Enc_quit_encodings(t.env);
  ASSERT_EQ(Compile_encode_variables(t.env, nullptr, false), 0);
  EXPECT_EQ(Compile_check_if_model_layer_is_in_bddenc(t.env, nullptr), 0);
  Enc_init_bool_encoding(t.env);
  EXPECT_EQ(t.take_out(), "Warning: Boolean encoding already initialized for this environment\n");
}

}  // namespace

#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/utils/OrdGroups.h"
#include "tarvo/core/utils/NodeList.h"

namespace {

TEST_F(Readiness, StaticOrderInterleavesTheBitsOfRelatedWords) {
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  node_ptr u = SymbTable_get_symbol_from_str(st, "u");
  node_ptr v = SymbTable_get_symbol_from_str(st, "v");
  for (node_ptr w : {u, v}) SymbLayer_declare_state_var(model, w, SymbType_create(t.env, SYMB_TYPE_UNSIGNED_WORD, t.num(2)));
  PnePkg_init(t.env);
  FlatHierarchy_ptr fh = FlatHierarchy_create(st);
  // The equality ties bit 1 of u to bit 1 of v and bit 0 to bit 0, and the expected order follows
  // those pairs.
  FlatHierarchy_set_invar(fh, t.find(EQUAL, u, v));
  // Has to be stored before Enc_init_bdd_encoding, which looks the hierarchy up in the environment
  // to compute the static order.
  TarvoEnv_set_value(t.env, ENV_FLAT_HIERARCHY, fh);
  set_vars_order_type(opts(), 3);  // inputs_before_bi
  set_bdd_static_order_heuristics(opts(), 1);
  Enc_init_bool_encoding(t.env);
  auto* benc = (BoolEnc_ptr)TarvoEnv_get_value(t.env, ENV_BOOL_ENCODER);
  // Committing the layer splits u and v into bit variables, which the BDD encoding then puts in
  // order.
  BaseEnc_commit_layer(BASE_ENC(benc), "model");
  Enc_init_bdd_encoding(t.env, nullptr);
  auto* enc = (BddEnc_ptr)TarvoEnv_get_value(t.env, ENV_BDD_ENCODER);
  OrdGroups_ptr groups = BddEnc_get_ord_groups(enc);
  ASSERT_EQ(OrdGroups_get_size(groups), 4);
  // High bits come first, and u before v in each pair: u.1, v.1, u.0, v.0. Ordering word by word
  // would give u.1, u.0, v.1, v.0 instead.
  const node_ptr want[] = {BoolEnc_make_var_bit(benc, u, 1), BoolEnc_make_var_bit(benc, v, 1),
                           BoolEnc_make_var_bit(benc, u, 0), BoolEnc_make_var_bit(benc, v, 0)};
  for (int g = 0; g < 4; ++g) {
    NodeList_ptr members = OrdGroups_get_vars_in_group(groups, g);
    ASSERT_EQ(NodeList_get_length(members), 1);
    // Compared by address, which works because asking the encoder for the same bit again yields
    // the same node.
    EXPECT_EQ(NodeList_get_elem_at(members, NodeList_get_first_iter(members)), want[g]) << g;
  }
  Enc_quit_encodings(t.env);
  // Taken out of the environment before it is destroyed, so that no dangling pointer stays behind,
  // and after the encodings built with it are gone.
  TarvoEnv_remove_value(t.env, ENV_FLAT_HIERARCHY);
  FlatHierarchy_destroy(fh);
  PnePkg_quit(t.env);
}

// Without a flat hierarchy the static heuristic warns and the encoding
// starts with no groups; an order file given as argument is read (logged
// at verbose level 1) and becomes the value of input_order_file.
TEST_F(Readiness, BddEncodingGroupsFromTheHeuristicOrAnOrderFile) {
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  node_ptr b = SymbTable_get_symbol_from_str(st, "b");
  SymbLayer_declare_state_var(model, b, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  set_bdd_static_order_heuristics(opts(), 1);
  set_verbose_level(opts(), 1);
  Enc_init_bool_encoding(t.env);
  // Discards what the setup logged, so the searches below see the output of the BDD encoding
  // alone.
  t.take_out();
  t.take_err();
  Enc_init_bdd_encoding(t.env, nullptr);
  std::string log = t.take_out() + t.take_err();
  EXPECT_NE(log.find("\nHeuristics \"basic\" is going to be used to create varordering statically\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Warning for addons writers: static BDD variables order heuristics is \n"
                     "   set up but flatten hierarchy has not been constructed. Switch off\n"
                     "   static order heuristics or provide the flatten hierarchy.\n"
                     "   See docs on bdd_static_order_heuristics variable.\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Initializing global BDD encoding"), std::string::npos) << log;
  auto* enc = (BddEnc_ptr)TarvoEnv_get_value(t.env, ENV_BDD_ENCODER);
  ASSERT_NE(enc, nullptr);
  EXPECT_EQ(OrdGroups_get_size(BddEnc_get_ord_groups(enc)), 0);
  // Only the BDD encoding goes; the boolean one stays for the next call. Removal hands the pointer
  // back, so the test has to destroy it.
  BddEnc_destroy((BddEnc_ptr)TarvoEnv_remove_value(t.env, ENV_BDD_ENCODER));

  char path[] = "/tmp/enc_order_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "b\n", 2), 2);
  close(fd);
  Enc_init_bdd_encoding(t.env, path);
  log = t.take_out() + t.take_err();
  EXPECT_NE(log.find(std::string("\nParsing the ordering file '") + path + "'...\n"), std::string::npos) << log;
  // The heuristic is still switched on, but a given order file takes its place.
  EXPECT_EQ(log.find("Heuristics"), std::string::npos) << log;
  enc = (BddEnc_ptr)TarvoEnv_get_value(t.env, ENV_BDD_ENCODER);
  // The file has the single line "b", hence one group, where the first run had 0.
  EXPECT_EQ(OrdGroups_get_size(BddEnc_get_ord_groups(enc)), 1);
  EXPECT_STREQ(get_input_order_file(opts()), path);
  set_verbose_level(opts(), 0);
  Enc_quit_encodings(t.env);
  unlink(path);
}

}  // namespace

#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"

namespace {

// A model with a boolean b that starts true and flips at each step (1, 0, 1, 0) and an enumeration
// e that no constraint mentions. Tests start from the state after flattening and run the later
// steps themselves.
struct ModelSteps : Readiness {
  SymbTable_ptr st = nullptr;
  FlatHierarchy_ptr fh = nullptr;
  node_ptr b = nullptr;
  node_ptr e = nullptr;
  ModelSteps() {
    st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
    SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
    b = SymbTable_get_symbol_from_str(st, "b");
    e = SymbTable_get_symbol_from_str(st, "e");
    SymbLayer_declare_state_var(model, b, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
    node_ptr values = t.find(CONS, t.atom("red"), t.find(CONS, t.atom("green"), t.find(CONS, t.atom("blue"))));
    SymbLayer_declare_state_var(model, e, SymbType_create(t.env, SYMB_TYPE_ENUM, values));
    PnePkg_init(t.env);
    fh = FlatHierarchy_create(st);
    FlatHierarchy_set_init(fh, b);
    FlatHierarchy_set_trans(fh, t.find(EQUAL, t.find(NEXT, b), t.find(NOT, b)));
    TarvoEnv_set_value(t.env, ENV_FLAT_HIERARCHY, fh);
    cmp_struct_set_read_model(cmps);
    cmp_struct_set_flatten_hrc(cmps);
  }
  ~ModelSteps() override {
    // The machines are built over the encodings, so they go first. A removal returns null when the
    // test did not get as far as that machine, and the destroy is then skipped.
    if (auto* f = (BddFsm_ptr)TarvoEnv_remove_value(t.env, ENV_BDD_FSM)) BddFsm_destroy(f);
    if (auto* f = (BoolSexpFsm_ptr)TarvoEnv_remove_value(t.env, ENV_BOOL_FSM)) BoolSexpFsm_destroy(f);
    if (auto* f = (SexpFsm_ptr)TarvoEnv_remove_value(t.env, ENV_SEXP_FSM)) SexpFsm_destroy(f);
    if (auto* f = (FsmBuilder_ptr)TarvoEnv_remove_value(t.env, ENV_FSM_BUILDER)) FsmBuilder_destroy(f);
    Enc_quit_encodings(t.env);
    TarvoEnv_remove_value(t.env, ENV_FLAT_HIERARCHY);
    FlatHierarchy_destroy(fh);
    PnePkg_quit(t.env);
  }
};

TEST_F(ModelSteps, TheStepsBuildTheMachinesInOrder) {
  ASSERT_EQ(Compile_create_flat_model(t.env), 0);
  EXPECT_EQ(Compile_check_if_flat_model_was_built(t.env, nullptr, true), 0);
  ASSERT_EQ(Compile_encode_variables(t.env, nullptr, false), 0);
  ASSERT_EQ(Compile_create_boolean_model(t.env), 0);
  EXPECT_TRUE(SymbTable_has_layer(st, "determ"));
  EXPECT_EQ(Compile_check_if_bool_model_was_built(t.env, nullptr, true), 0);
  // The trace manager has to exist before the build step, which registers the "bdd" trace
  // executors looked up below.
  TracePkg_init(t.env);
  ASSERT_EQ(Compile_build_model(t.env, -1), 0);
  EXPECT_EQ(Compile_check_if_model_was_built(t.env, nullptr, true), 0);
  EXPECT_NE(TarvoEnv_get_value(t.env, ENV_BDD_FSM), nullptr);
  auto* traces = (TraceMgr_ptr)TarvoEnv_get_value(t.env, ENV_TRACE_MGR);
  EXPECT_NE(TraceMgr_get_complete_trace_executor(traces, "bdd"), nullptr);
  EXPECT_NE(TraceMgr_get_partial_trace_executor(traces, "bdd"), nullptr);
  TracePkg_quit(t.env);
}

TEST_F(ModelSteps, AFailedBooleanMachineLeavesNoDeterminisationLayer) {
  FlatHierarchy_set_invar(fh, t.find(AND, b, t.num(3)));  // a number is no boolean
  // The flat machine is built from b & 3 without complaint; the error appears only when the
  // expression is turned into booleans.
  ASSERT_EQ(Compile_create_flat_model(t.env), 0);
  ASSERT_EQ(Compile_encode_variables(t.env, nullptr, false), 0);
  EXPECT_TRUE(t.fails([&] { Compile_create_boolean_model(t.env); }));
  // On success this layer exists, as the previous test shows. After a failure both the layer and
  // the done flag are absent, so nothing claims that the machine was built.
  EXPECT_FALSE(SymbTable_has_layer(st, "determ"));
  EXPECT_FALSE(cmp_struct_get_build_bool_model(cmps));
}

}  // namespace

#include "tarvo/core/be/be.h"
#include "tarvo/core/enc/be/BeEnc.h"

namespace {

// A second global BE encoding replaces the stored one and leaves the first
// alive for whoever holds it: no clean-up of the first is logged.
TEST_F(Readiness, SecondBeEncodingReplacesTheFirstWithoutDestroyingIt) {
  Enc_init_bool_encoding(t.env);
  Be_Init();
  Enc_init_be_encoding(t.env);
  auto* first = (BaseEnc_ptr)TarvoEnv_get_value(t.env, ENV_BE_ENCODER);
  // The level goes up only after the first encoding is made, so the log covers the second one
  // alone.
  set_verbose_level(opts(), 5);
  t.take_out();
  t.take_err();
  Enc_init_be_encoding(t.env);
  const std::string log = t.take_out() + t.take_err();
  auto* second = (BaseEnc_ptr)TarvoEnv_get_value(t.env, ENV_BE_ENCODER);
  EXPECT_NE(first, second);
  EXPECT_NE(log.find("\nInitializing global BE encoding...\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Global BE encoding initialized.\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Cleaning up the shifting memoizing cache"), std::string::npos) << log;
  EXPECT_EQ(BaseEnc_get_symb_table(first), BaseEnc_get_symb_table(second));
  set_verbose_level(opts(), 0);
  // The environment now holds the second encoding alone, so the first must be destroyed by hand,
  // while Enc_quit_encodings takes care of the second. Both go before Be_Quit.
  BaseEnc_destroy(first);
  Enc_quit_encodings(t.env);
  Be_Quit();
}

}  // namespace
