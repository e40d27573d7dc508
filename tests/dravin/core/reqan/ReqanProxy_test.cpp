// The requirements-analysis front over discrete problems: set-up of the
// BDD and SAT layers, checks routed by algorithm code, the environment of
// the caller (a built model) restored by the reset, the unconstrained
// machine, printing, and the requests this version refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <functional>
#include <string>
#include <vector>

#include "kavri/core/parvend/parvend.h"
#include "../../../tarvo/core/bmc/bmc_env.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/bmc/bmc.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "../../../kavri/core/time/timed_env.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"

namespace {

const char* kModel = BMC_COUNTER_MODEL;

struct ProxyEnv {
  explicit ProxyEnv(const char* model = kModel) : m(model) {}
  ModelEnv m;
  std::vector<SymbTable_ptr> tables;
  ~ProxyEnv() {
    // A torn-down SMT set-up restarts the SMT package; its quit releases
    // what that start made.
    Parvend_quit(m.env);
    for (SymbTable_ptr st : tables) SymbTable_destroy(st);
    // The core environment has no hybrid package whose quit would free the
    // tables that the hybrid checks keep for their traces.
    Hreltl_Sat_release_tables(m.env);
  }
  // A fresh flat copy of the model over a table of its own: the problem a
  // proxy takes over.
  FlatHierarchy_ptr problem() {
    SymbTable_ptr st = SymbTable_create(m.env);
    tables.push_back(st);
    auto hrc = (HrcNode_ptr)TarvoEnv_get_value(m.env, ENV_HRC_HIERARCHY);
    return HrcToFlatHierarchy(m.env, st, hrc, nullptr);
  }
  Prop_ptr ltl(const char* text) { return Prop_create_from_string(m.env, text, Prop_Ltl); }
  template <typename F>
  bool unwinds(F&& body) {
    return !ErrorMgr_protect(ErrorMgr_of(m.env), body);
  }
  void* value(const char* key) const { return TarvoEnv_get_value(m.env, key); }
};

// Runs one check on a proxy made, set up and torn down around it; the
// problem's requirement is parsed in the problem's table.
PropStatus check_once(ProxyEnv& e, bool empty_fsm, int layer, int alg, const char* requirement) {
  FlatHierarchy_ptr fh = e.problem();
  ReqanProxy_ptr proxy = ReqanProxy_create(e.m.env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, empty_fsm);
  EXPECT_EQ(ReqanProxy_set_up(proxy, layer), 0);
  Prop_ptr req = e.ltl(requirement);
  Set_t reqs = Set_MakeSingleton(req);
  Prop_ptr result = ReqanProxy_check_consistency(proxy, reqs, alg, nullptr);
  const PropStatus status = Prop_get_status(result);
  Prop_destroy(result);
  Prop_destroy(req);
  Set_ReleaseSet(reqs);
  EXPECT_EQ(ReqanProxy_reset(proxy), 0);
  ReqanProxy_destroy(proxy);
  return status;
}

TEST(ReqanProxy, SetUpChecksAndRestoresTheCallersModel) {
  ProxyEnv e;
  ASSERT_TRUE(e.m.ok);
  set_counter_examples(OptsHandler_of(e.m.env));
  e.m.take_err();
  void* user_st = e.value(ENV_SYMB_TABLE);
  void* user_fh = e.value(ENV_FLAT_HIERARCHY);
  void* user_bdd_fsm = e.value(ENV_BDD_FSM);
  void* user_bdd_enc = e.value(ENV_BDD_ENCODER);
  void* user_builder = e.value(ENV_FSM_BUILDER);

  FlatHierarchy_ptr fh = e.problem();
  ReqanProxy_ptr proxy = ReqanProxy_create(e.m.env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
  EXPECT_EQ(ReqanProxy_get_layers(proxy), 1);
  EXPECT_EQ(ReqanProxy_get_language(proxy), fh);
  EXPECT_EQ(ReqanProxy_get_symb_table(proxy), FlatHierarchy_get_symb_table(fh));
  EXPECT_EQ(ReqanProxy_set_up(proxy, REQAN_PROXY_LAYER_BDD), 0);
  EXPECT_EQ(ReqanProxy_get_layers(proxy), 1 | 2 | 16);
  EXPECT_EQ(e.value(ENV_SYMB_TABLE), FlatHierarchy_get_symb_table(fh));
  EXPECT_EQ(e.value(ENV_FLAT_HIERARCHY), fh);
  void* bdd_fsm = e.value(ENV_BDD_FSM);
  ASSERT_NE(bdd_fsm, nullptr);
  EXPECT_NE(bdd_fsm, user_bdd_fsm);
  // A second set-up of the same layer builds nothing.
  EXPECT_EQ(ReqanProxy_set_up(proxy, REQAN_PROXY_LAYER_BDD), 0);
  EXPECT_EQ(e.value(ENV_BDD_FSM), bdd_fsm);

  Prop_ptr never3 = e.ltl("G x < 3");
  Prop_ptr eventually_y = e.ltl("F y");
  Set_t reqs = Set_MakeSingleton(never3);
  Prop_ptr r = ReqanProxy_check_consistency(proxy, reqs, REQAN_PROXY_ALG_BDD, nullptr);
  EXPECT_EQ(Prop_get_status(r), Prop_True);  // x reaches 3 on every path
  Prop_destroy(r);
  Set_t none = Set_MakeEmpty();
  r = ReqanProxy_check_possibility(proxy, none, eventually_y, REQAN_PROXY_ALG_BDD, nullptr);
  EXPECT_EQ(Prop_get_status(r), Prop_False);
  EXPECT_GE(Prop_get_trace(r), 1);
  Prop_destroy(r);
  r = ReqanProxy_check_assertion(proxy, none, eventually_y, REQAN_PROXY_ALG_BDD, nullptr);
  EXPECT_EQ(Prop_get_status(r), Prop_True);
  Prop_destroy(r);
  Prop_destroy(never3);
  Prop_destroy(eventually_y);
  Set_ReleaseSet(reqs);

  EXPECT_EQ(ReqanProxy_reset(proxy), 0);
  ReqanProxy_destroy(proxy);
  EXPECT_EQ(e.value(ENV_SYMB_TABLE), user_st);
  EXPECT_EQ(e.value(ENV_FLAT_HIERARCHY), user_fh);
  EXPECT_EQ(e.value(ENV_BDD_FSM), user_bdd_fsm);
  EXPECT_EQ(e.value(ENV_BDD_ENCODER), user_bdd_enc);
  EXPECT_EQ(e.value(ENV_FSM_BUILDER), user_builder);
  EXPECT_EQ(e.value(ENV_SEXP_FSM) != nullptr, true);
  EXPECT_EQ(e.value(ENV_BE_ENCODER), nullptr);
  // The user's BDD machine still answers.
  EXPECT_TRUE(BddFsm_is_deadlock_free((BddFsm_ptr)user_bdd_fsm));
}

// A reset undoes the environment's set-up but leaves the proxy usable: the
// fault-tree route asks for a parameter region on the SAT layer, resets,
// and then runs its BDD loop on the same proxy (this set-up used to read
// the problem the reset had destroyed). A second reset does nothing; the
// problem goes with the proxy.
TEST(ReqanProxy, SetUpAgainAfterReset) {
  ProxyEnv e;
  ASSERT_TRUE(e.m.ok);
  void* user_st = e.value(ENV_SYMB_TABLE);
  FlatHierarchy_ptr fh = e.problem();
  ReqanProxy_ptr proxy = ReqanProxy_create(e.m.env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
  Prop_ptr never3 = e.ltl("G x < 3");
  Set_t reqs = Set_MakeSingleton(never3);
  const int layers[] = {REQAN_PROXY_LAYER_SAT, REQAN_PROXY_LAYER_BDD, REQAN_PROXY_LAYER_SAT};
  const int algs[] = {REQAN_PROXY_ALG_SAT_BMC, REQAN_PROXY_ALG_BDD, REQAN_PROXY_ALG_SAT_BMC};
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(e.unwinds([&] { EXPECT_EQ(ReqanProxy_set_up(proxy, layers[i]), 0); })) << i << e.m.take_err();
    EXPECT_EQ(e.value(ENV_FLAT_HIERARCHY), fh) << i;
    EXPECT_EQ(ReqanProxy_get_language(proxy), fh) << i;
    Prop_ptr r = nullptr;
    ASSERT_FALSE(e.unwinds([&] { r = ReqanProxy_check_consistency(proxy, reqs, algs[i], nullptr); })) << i;
    // x reaches 3 on every path: inconsistent (the bounded check finds no
    // consistent lasso and leaves it undecided).
    if (algs[i] == REQAN_PROXY_ALG_BDD) {
      EXPECT_EQ(Prop_get_status(r), Prop_True);
    }
    if (r != never3) Prop_destroy(r);
    EXPECT_EQ(ReqanProxy_reset(proxy), 0);
    EXPECT_EQ(ReqanProxy_get_layers(proxy), 1 | 2) << i;
    EXPECT_EQ(e.value(ENV_SYMB_TABLE), user_st) << i;
  }
  EXPECT_EQ(ReqanProxy_reset(proxy), 0);
  ReqanProxy_destroy(proxy);
  Prop_destroy(never3);
  Set_ReleaseSet(reqs);
  e.m.take_out();
}

// A layer whose flag is set is not set up again: the SMT set-up's common
// step already marks the BDD encoding's layer, so a BDD set-up after it
// builds nothing (no BDD machine), and the SMT one again neither.
TEST(ReqanProxy, LayerWhoseFlagIsSetIsNotBuiltAgain) {
  ProxyEnv e;
  ASSERT_TRUE(e.m.ok);
  FlatHierarchy_ptr fh = e.problem();
  ReqanProxy_ptr proxy = ReqanProxy_create(e.m.env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
  EXPECT_EQ(ReqanProxy_set_up(proxy, REQAN_PROXY_LAYER_SMT), 0);
  const int layers = ReqanProxy_get_layers(proxy);
  EXPECT_EQ(layers & (REQAN_PROXY_LAYER_SMT | REQAN_PROXY_LAYER_BDD), REQAN_PROXY_LAYER_SMT | REQAN_PROXY_LAYER_BDD);
  for (int layer : {REQAN_PROXY_LAYER_BDD, REQAN_PROXY_LAYER_SMT}) {
    EXPECT_EQ(ReqanProxy_set_up(proxy, layer), 0);
    EXPECT_EQ(e.value(ENV_BDD_FSM), nullptr) << layer;
    EXPECT_EQ(ReqanProxy_get_layers(proxy), layers) << layer;
  }
  EXPECT_EQ(e.m.take_err(), "");
  EXPECT_EQ(ReqanProxy_reset(proxy), 0);
  ReqanProxy_destroy(proxy);
}

// The SAT layer, and the unconstrained machine: G x < 3 contradicts the
// model but not the bare variables.
TEST(ReqanProxy, EnginesAndTheUnconstrainedMachine) {
  ProxyEnv e;
  ASSERT_TRUE(e.m.ok);
  set_counter_examples(OptsHandler_of(e.m.env));
  set_bmc_pb_length(OptsHandler_of(e.m.env), 6);
  struct Case {
    bool empty;
    int layer;
    int alg;
    PropStatus status;
  };
  const std::vector<Case> cases = {
      {false, REQAN_PROXY_LAYER_BDD, REQAN_PROXY_ALG_BDD, Prop_True},
      {true, REQAN_PROXY_LAYER_BDD, REQAN_PROXY_ALG_BDD, Prop_False},
      {false, REQAN_PROXY_LAYER_SAT, REQAN_PROXY_ALG_SAT_BMC, Prop_Unchecked},
      {true, REQAN_PROXY_LAYER_SAT, REQAN_PROXY_ALG_SAT_BMC, Prop_False},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.alg) + (c.empty ? " empty" : " model"));
    EXPECT_EQ(check_once(e, c.empty, c.layer, c.alg, "G x < 3"), c.status);
  }
  EXPECT_EQ(check_once(e, false, REQAN_PROXY_LAYER_SAT, REQAN_PROXY_ALG_SAT_BMC, "F (x = 3 & y)"), Prop_False);
}

// A non-deterministic assignment is booleanized through fresh inputs of a
// determinization layer of the problem's table: both initial values of s
// are consistent with the model under SAT BMC.
TEST(ReqanProxy, SatLayerOverANonDeterministicAssignment) {
  ProxyEnv e(
      "MODULE main\n"
      "VAR s : boolean; x : 0..3;\n"
      "ASSIGN init(s) := {TRUE, FALSE}; init(x) := 0; next(x) := x;\n");
  ASSERT_TRUE(e.m.ok);
  set_bmc_pb_length(OptsHandler_of(e.m.env), 3);
  for (const char* req : {"s", "!s", "G x = 0"}) {
    SCOPED_TRACE(req);
    EXPECT_EQ(check_once(e, false, REQAN_PROXY_LAYER_SAT, REQAN_PROXY_ALG_SAT_BMC, req), Prop_False);
  }
  EXPECT_EQ(check_once(e, false, REQAN_PROXY_LAYER_SAT, REQAN_PROXY_ALG_SAT_BMC, "x = 1"), Prop_Unchecked);
}

TEST(ReqanProxy, UnconstrainedProxyBuildsNoMachine) {
  ProxyEnv e;
  ASSERT_TRUE(e.m.ok);
  FlatHierarchy_ptr fh = e.problem();
  ReqanProxy_ptr proxy = ReqanProxy_create(e.m.env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, true);
  EXPECT_TRUE(ReqanProxy_is_empty_fsm(proxy));
  ReqanProxy_set_up(proxy, REQAN_PROXY_LAYER_SAT);
  for (const char* key : {ENV_SEXP_FSM, ENV_BOOL_FSM, ENV_BE_FSM, ENV_BDD_FSM}) EXPECT_EQ(e.value(key), nullptr) << key;
  EXPECT_NE(e.value(ENV_BE_ENCODER), nullptr);
  ReqanProxy_reset(proxy);
  ReqanProxy_destroy(proxy);
}

TEST(ReqanProxy, PrintKeepsTheDaggifierOption) {
  ProxyEnv e;
  ASSERT_TRUE(e.m.ok);
  OptsHandler_ptr opts = OptsHandler_of(e.m.env);
  opt_enable_daggifier(opts);
  FlatHierarchy_ptr fh = e.problem();
  ReqanProxy_ptr proxy = ReqanProxy_create(e.m.env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
  ReqanProxy_set_up(proxy, REQAN_PROXY_LAYER_BDD);
  FILE* f = tmpfile();
  ReqanProxy_print(proxy, f);
  EXPECT_TRUE(opt_is_daggifier_enabled(opts));
  rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  char head[64];
  snprintf(head, sizeof head, "\nBegin printing ReqanProxy instance %p\n", (void*)proxy);
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  for (const char* line : {"Type             : discrete\n", "Language fragment: default\n", "Empty FSM        : false\n",
                           "Begin printing FSM:\n\n", "MODULE main", "End printing FSM\nEnd printing ReqanProxy\n\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  ReqanProxy_reset(proxy);
  ReqanProxy_destroy(proxy);
}

TEST(ReqanProxy, AlgorithmNames) {
  const std::vector<std::pair<int, const char*>> names = {{2, "default"}, {3, "SMT BMC"}, {4, "SMT SBMC"},
                                                          {5, "SMT IC3"}, {6, "KZeno"},   {7, "SAT BMC"},
                                                          {9, "BDD"}};
  for (const auto& [code, name] : names) EXPECT_STREQ(ReqanProxyAlg_to_string(code), name);
  for (int code : {0, 1, 8, 10}) {
    EXPECT_EXIT(ReqanProxyAlg_to_string(code), ::testing::ExitedWithCode(4), "reached invalid code") << code;
  }
}

// Engines of later versions: refused through the error manager, with the
// environment untouched; parameter regions print what is not served.
TEST(ReqanProxy, RequestsThisVersionRefuses) {
  ProxyEnv e;
  ASSERT_TRUE(e.m.ok);
  e.m.take_err();
  void* user_st = e.value(ENV_SYMB_TABLE);
  Set_t none = Set_MakeEmpty();
  HrcNode_ptr hrc = (HrcNode_ptr)TarvoEnv_get_value(e.m.env, ENV_HRC_HIERARCHY);
  FlatHierarchy_ptr timed_fh = e.problem();
  ReqanProxy_ptr timed = ReqanProxy_create(e.m.env, timed_fh, REQAN_PROXY_TIMED, REQAN_LANGUAGE_DEFAULT, false);
  ReqanProxy_ptr hybrid = ReqanProxy_create(e.m.env, hrc, REQAN_PROXY_HYBRID, REQAN_LANGUAGE_HRELTL, false);
  FlatHierarchy_ptr fh = e.problem();
  ReqanProxy_ptr discrete = ReqanProxy_create(e.m.env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
  const std::vector<std::pair<std::function<void()>, std::string>> refused = {
      {[&] { ReqanProxy_set_up(timed, REQAN_PROXY_LAYER_SAT); }, "Error: the timed engine is not available in this version\n"},
      {[&] { ReqanProxy_set_up(timed, REQAN_PROXY_LAYER_SMT); },
       "The timed model cannot be translated into a discrete one.\n"},
      {[&] { ReqanProxy_check_consistency(timed, none, 2, nullptr); },
       "The timed model cannot be translated into a discrete one.\n"},
      {[&] { ReqanProxy_check_consistency(hybrid, none, 5, nullptr); },
       "Error: the hybrid SMT IC3 engine is not available in this version\n"},
      {[&] { ReqanProxy_check_consistency(hybrid, none, 7, nullptr); },
       "Error: the hybrid SAT BMC engine is not available in this version\n"},
  };
  // A set-up hybrid proxy holds a fresh symbol table in the environment
  // until it is destroyed; its analysis works on proxies of its own.
  EXPECT_EQ(ReqanProxy_set_up(hybrid, REQAN_PROXY_LAYER_SMT), 0);
  void* hybrid_st = e.value(ENV_SYMB_TABLE);
  EXPECT_NE(hybrid_st, user_st);
  EXPECT_EQ(ReqanProxy_set_up(hybrid, REQAN_PROXY_LAYER_BDD), 0);
  EXPECT_EQ(e.value(ENV_SYMB_TABLE), hybrid_st);
  // No requirement: consistent, with a witness, by k-zeno and by BDD.
  for (int alg : {REQAN_PROXY_ALG_KZENO, REQAN_PROXY_ALG_BDD}) {
    Prop_ptr c = ReqanProxy_check_consistency(hybrid, none, alg, nullptr);
    EXPECT_EQ(Prop_get_status(c), Prop_False) << alg;
    EXPECT_GE(Prop_get_trace(c), 1) << alg;
    Prop_destroy(c);
    EXPECT_EQ(e.value(ENV_SYMB_TABLE), hybrid_st);
  }
  e.m.take_out();
  for (const auto& [call, message] : refused) {
    EXPECT_TRUE(e.unwinds(call)) << message;
    EXPECT_NE(e.m.take_err().find(message), std::string::npos) << message;
    EXPECT_EQ(e.value(ENV_SYMB_TABLE), hybrid_st);
  }
  EXPECT_EQ(ReqanProxy_get_symb_table(hybrid), HrcNode_get_symbol_table(hrc));
  EXPECT_EQ(ReqanProxy_get_param_region(timed, none, nullptr, 7), nullptr);
  EXPECT_EQ(ReqanProxy_get_param_region(hybrid, none, nullptr, 7), nullptr);
  EXPECT_EQ(ReqanProxy_get_param_region(discrete, none, nullptr, 2), nullptr);
  EXPECT_EQ(e.m.take_out(),
            "Reqan param for timed is not supported yet\nReqan param for hybrid is not supported yet\n"
            "Algorithm 2 not supported yet\n");
  // No requirement and no parameter: every (empty) valuation is good.
  for (int alg : {3, 5, 7, 8}) {
    node_ptr region = nullptr;
    EXPECT_FALSE(e.unwinds([&] { region = ReqanProxy_get_param_region(discrete, none, nullptr, alg); })) << alg;
    ASSERT_NE(region, nullptr) << alg << e.m.take_err();
    EXPECT_EQ(node_get_type(region), TRUEEXP) << alg;
  }
  e.m.take_out();
  ReqanProxy_ptr all[] = {timed, hybrid, discrete};
  for (ReqanProxy_ptr p : all) {
    ReqanProxy_reset(p);
    ReqanProxy_destroy(p);
  }
  EXPECT_EQ(e.value(ENV_SYMB_TABLE), user_st);
  // Never set up: the problems are still the caller's.
  FlatHierarchy_destroy(fh);
  FlatHierarchy_destroy(timed_fh);
  Set_ReleaseSet(none);
}


// The SMT layer over a problem with an unbounded integer: set up, a bounded
// SMT check, reset and destroy leave an environment that still tears down
// (the encodings made for the SMT layer go away exactly once).
TEST(ReqanProxy, SmtSetUpResetsOverAnIntegerModel) {
  ModelEnv m(
      "MODULE main\n"
      "VAR i : integer;\n"
      "ASSIGN\n"
      "  init(i) := 0;\n"
      "  next(i) := i + 1;\n");
  auto hrc = (HrcNode_ptr)TarvoEnv_get_value(m.env, ENV_HRC_HIERARCHY);
  ASSERT_NE(hrc, nullptr);
  m.take_err();
  set_counter_examples(OptsHandler_of(m.env));
  set_bmc_pb_length(OptsHandler_of(m.env), 4);
  void* user_st = TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  SymbTable_ptr st = SymbTable_create(m.env);
  FlatHierarchy_ptr fh = HrcToFlatHierarchy(m.env, st, hrc, nullptr);
  ReqanProxy_ptr proxy = ReqanProxy_create(m.env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(m.env, ENV_TRACE_MGR);
  ASSERT_EQ(ReqanProxy_set_up(proxy, REQAN_PROXY_LAYER_SMT), 0);
  EXPECT_EQ(ReqanProxy_get_layers(proxy) & (2 | 4), 2 | 4);
  // The SMT encoding of the problem, with the trace values evaluated
  // through it, lasts until the reset.
  ASSERT_TRUE(TarvoEnv_has_value(m.env, ENV_TRUX_ENCODER));
  EXPECT_NE(TraceMgr_get_evaluator(traces), nullptr);
  Prop_ptr reaches2 = Prop_create_from_string(m.env, "F i = 2", Prop_Ltl);
  Set_t none = Set_MakeEmpty();
  Prop_ptr r = ReqanProxy_check_possibility(proxy, none, reaches2, REQAN_PROXY_ALG_SMT_BMC, nullptr);
  EXPECT_EQ(Prop_get_status(r), Prop_False) << m.take_err();
  Prop_destroy(r);
  Prop_destroy(reaches2);
  Set_ReleaseSet(none);
  EXPECT_EQ(ReqanProxy_reset(proxy), 0);
  EXPECT_FALSE(TarvoEnv_has_value(m.env, ENV_TRUX_ENCODER));
  ReqanProxy_destroy(proxy);
  EXPECT_EQ(TarvoEnv_get_value(m.env, ENV_SYMB_TABLE), user_st);
  SymbTable_destroy(st);
  Parvend_quit(m.env);  // the reset restarted the SMT package
}

// The SMT layer beside the caller's built model: SMT checks on the model and
// on the unconstrained machine, and every layer stacked on one proxy. The
// problem is the proxy's from the set-up on: the reset frees it, and the
// caller must not (doing so was a double free of the flat hierarchy).
TEST(ReqanProxy, SmtLayerBesideTheCallersModel) {
  ProxyEnv e;
  ASSERT_TRUE(e.m.ok);
  set_counter_examples(OptsHandler_of(e.m.env));
  set_bmc_pb_length(OptsHandler_of(e.m.env), 6);
  void* user_st = e.value(ENV_SYMB_TABLE);
  const std::vector<std::pair<bool, PropStatus>> cases = {{false, Prop_Unchecked}, {true, Prop_False}};
  for (const auto& [empty, status] : cases) {
    for (int alg : {REQAN_PROXY_ALG_SMT_BMC, REQAN_PROXY_ALG_SMT_SBMC}) {
      SCOPED_TRACE(std::to_string(alg) + (empty ? " empty" : " model"));
      EXPECT_EQ(check_once(e, empty, REQAN_PROXY_LAYER_SMT, alg, "G x < 3"), status);
    }
  }
  EXPECT_EQ(check_once(e, false, REQAN_PROXY_LAYER_SMT, REQAN_PROXY_ALG_SMT_BMC, "F (x = 3 & y)"), Prop_False);
  FlatHierarchy_ptr fh = e.problem();
  ReqanProxy_ptr proxy = ReqanProxy_create(e.m.env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
  for (int layer : {REQAN_PROXY_LAYER_SMT, REQAN_PROXY_LAYER_SAT, REQAN_PROXY_LAYER_BDD}) {
    EXPECT_EQ(ReqanProxy_set_up(proxy, layer), 0) << layer;
  }
  EXPECT_EQ(ReqanProxy_get_layers(proxy), 1 | 2 | 4 | 8 | 16);
  EXPECT_EQ(ReqanProxy_reset(proxy), 0);
  // The problem stays with the proxy (it owns it now) until its end.
  EXPECT_EQ(ReqanProxy_get_language(proxy), fh);
  EXPECT_EQ(ReqanProxy_get_layers(proxy), 1 | 2);
  ReqanProxy_destroy(proxy);
  EXPECT_EQ(e.value(ENV_SYMB_TABLE), user_st);
  EXPECT_TRUE(BddFsm_is_deadlock_free(e.m.fsm()));
}

// A timed problem: invariant questions decided on its discrete translation
// by SMT bounded model checking, the caller's model back after the reset.
TEST(ReqanProxy, TimedInvariantQuestions) {
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nINIT l = 0 & x = 0;\n"
               "INVAR l = 0 -> x <= 3;\nTRANS (l = 0 & x >= 2 & next(l) = 1 & next(x) = 0) | (l = 1 & next(l) = 1 & next(x) = x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  TarvoEnv_set_or_replace_value(m.env, "env_time_domain_type", (void*)(intptr_t)2);
  auto model = (FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY);
  FlatHierarchy_ptr fh = FlatHierarchy_copy(model);
  ReqanProxy_ptr proxy = ReqanProxy_create(m.env, fh, REQAN_PROXY_TIMED, REQAN_LANGUAGE_DEFAULT, false);
  Prop_ptr a = Prop_create_from_string(m.env, "l = 1", Prop_Invar);
  Prop_ptr b = Prop_create_from_string(m.env, "x <= 1", Prop_Invar);
  Set_t reqs = Set_AddMember(Set_MakeSingleton(a), b);
  Prop_ptr c = ReqanProxy_check_consistency(proxy, reqs, REQAN_PROXY_ALG_SMT_BMC, nullptr);
  EXPECT_EQ(Prop_get_status(c), Prop_False);  // consistent, with a witness
  EXPECT_NE(m.take_out().find("-- [ time elapse: time = 0; delta = 2 ] --"), std::string::npos);
  EXPECT_EQ(TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY), (void*)fh);
  Prop_destroy(c);
  EXPECT_EQ(ReqanProxy_reset(proxy), 0);
  EXPECT_EQ(TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY), (void*)model);
  ReqanProxy_destroy(proxy);
  Set_ReleaseSet(reqs);
  Prop_destroy(a);
  Prop_destroy(b);
  m.take_err();
}

}  // namespace

namespace {

// Hybrid requirements without continuous variables checked by BDD: the
// questions without next-time operators go through the step that reads
// them in hybrid time, the others are read as they are. Every verdict
// agrees with the expected one and with the BDD check of the same question
// on the discrete problem; the caller's table and encodings come back.
TEST(ReqanProxy, HybridQuestionsWithoutContinuousVariablesByBdd) {
  ProxyEnv e(
      "MODULE main\nVAR a : boolean; n : 0..3;\nDEFINE big := n >= 2;\n"
      "INIT !a\nINVAR n = 3 -> a\nJUSTICE n = 0\n");
  ASSERT_TRUE(e.m.ok) << e.m.take_err();
  enum Kind { kConsistency, kPossibility, kAssertion };
  struct Case {
    Kind kind;
    std::vector<const char*> formulas;
    const char* other;  // the possibility or the assertion
    PropStatus expected;
  } cases[] = {
      {kConsistency, {}, nullptr, Prop_False},
      {kConsistency, {"G a"}, nullptr, Prop_True},
      {kConsistency, {"F a"}, nullptr, Prop_False},
      {kConsistency, {"F G n = 3"}, nullptr, Prop_True},
      {kConsistency, {"F G big"}, nullptr, Prop_True},
      {kConsistency, {"G F big", "G (a -> big)"}, nullptr, Prop_False},
      {kConsistency, {"a U n = 3"}, nullptr, Prop_True},
      {kConsistency, {"F (a & O n = 1)", "G (n = 1 -> !a)"}, nullptr, Prop_False},
      {kConsistency, {"X a", "G (a -> X !a)"}, nullptr, Prop_False},
      {kConsistency, {"G X a"}, nullptr, Prop_False},
      {kPossibility, {"G (a -> big)"}, "F n = 1 & F a", Prop_False},
      {kPossibility, {"G (a -> big)"}, "F (a & n = 1)", Prop_True},
      {kPossibility, {}, "F G !a", Prop_False},
      {kAssertion, {"G (a -> big)"}, "G (n < 2 -> !a)", Prop_True},
      {kAssertion, {"G (a -> big)"}, "G !a", Prop_False},
      {kAssertion, {}, "G (n = 3 -> a)", Prop_True},
      {kAssertion, {}, "G F n = 0", Prop_True},
      {kAssertion, {"G (a -> X a)"}, "F a -> F G a", Prop_True},
  };
  void* user_st = e.value(ENV_SYMB_TABLE);
  void* user_bdd = e.value(ENV_BDD_ENCODER);
  auto hrc = (HrcNode_ptr)TarvoEnv_get_value(e.m.env, ENV_HRC_HIERARCHY);
  auto ask = [&](ReqanProxy_ptr proxy, const Case& c, Set_t formulas, Prop_ptr other) {
    switch (c.kind) {
      case kConsistency: return ReqanProxy_check_consistency(proxy, formulas, REQAN_PROXY_ALG_BDD, nullptr);
      case kPossibility: return ReqanProxy_check_possibility(proxy, formulas, other, REQAN_PROXY_ALG_BDD, nullptr);
      default: return ReqanProxy_check_assertion(proxy, formulas, other, REQAN_PROXY_ALG_BDD, nullptr);
    }
  };
  for (const Case& c : cases) {
    std::string name = c.other != nullptr ? c.other : "";
    for (const char* f : c.formulas) name += std::string(" ; ") + f;
    SCOPED_TRACE(name);
    std::vector<Prop_ptr> props;
    Set_t formulas = Set_MakeEmpty();
    for (const char* f : c.formulas) {
      props.push_back(e.ltl(f));
      formulas = Set_AddMember(formulas, props.back());
    }
    Prop_ptr other = c.other != nullptr ? e.ltl(c.other) : nullptr;

    ReqanProxy_ptr hybrid = ReqanProxy_create(e.m.env, hrc, REQAN_PROXY_HYBRID, REQAN_LANGUAGE_LTL, false);
    EXPECT_EQ(ReqanProxy_set_up(hybrid, REQAN_PROXY_LAYER_BDD), 0);
    Prop_ptr h = nullptr;
    // An unsatisfiable question is a verdict: no warning on an empty
    // initial set.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(e.unwinds([&] { h = ask(hybrid, c, formulas, other); })) << e.m.take_err();
    const std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warned.find("initial states set"), std::string::npos) << warned;
    ReqanProxy_reset(hybrid);
    ReqanProxy_destroy(hybrid);
    EXPECT_EQ(e.value(ENV_SYMB_TABLE), user_st);
    EXPECT_EQ(e.value(ENV_BDD_ENCODER), user_bdd);

    ReqanProxy_ptr discrete = ReqanProxy_create(e.m.env, e.problem(), REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
    EXPECT_EQ(ReqanProxy_set_up(discrete, REQAN_PROXY_LAYER_BDD), 0);
    Prop_ptr d = ask(discrete, c, formulas, other);
    ReqanProxy_reset(discrete);
    ReqanProxy_destroy(discrete);

    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Prop_get_status(h), c.expected);
    EXPECT_EQ(Prop_get_status(d), c.expected);
    if (Prop_get_status(h) == Prop_False) {
      EXPECT_GE(Prop_get_trace(h), 1);
    }
    Prop_destroy(h);
    Prop_destroy(d);
    if (other != nullptr) Prop_destroy(other);
    for (Prop_ptr prop : props) Prop_destroy(prop);
    Set_ReleaseSet(formulas);
  }
  e.m.take_out();
}

}  // namespace

namespace {

// Requirements over a real variable, read by predicate abstraction: the
// BDD check of a question without next-time operators decides it (the
// discrete BDD machine cannot be built over infinite precision) and agrees
// with k-zeno.
TEST(ReqanProxy, HybridRealRequirementsByBdd) {
  ProxyEnv e("MODULE main\nVAR r : real;\n");
  e.m.take_err();
  auto hrc = (HrcNode_ptr)TarvoEnv_get_value(e.m.env, ENV_HRC_HIERARCHY);
  ASSERT_NE(hrc, nullptr);
  struct Case {
    const char* formula;
    PropStatus expected;
  } cases[] = {
      {"G r > 0", Prop_False},
      {"G r > 0 & F r < -1", Prop_True},
      {"G (r > 0 -> r > -1) & F r = 2", Prop_False},
      {"F (r > 1 & r < 1)", Prop_True},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    Prop_ptr f = e.ltl(c.formula);
    Set_t formulas = Set_MakeSingleton(f);
    // By BDD, and by k-zeno as the second opinion.
    for (int alg : {REQAN_PROXY_ALG_BDD, REQAN_PROXY_ALG_KZENO}) {
      ReqanProxy_ptr hybrid = ReqanProxy_create(e.m.env, hrc, REQAN_PROXY_HYBRID, REQAN_LANGUAGE_SMT_LTL, false);
      Prop_ptr h = nullptr;
      EXPECT_FALSE(e.unwinds([&] { h = ReqanProxy_check_consistency(hybrid, formulas, alg, nullptr); }))
          << e.m.take_err();
      ReqanProxy_destroy(hybrid);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(Prop_get_status(h), c.expected) << alg;
      Prop_destroy(h);
    }
    Prop_destroy(f);
    Set_ReleaseSet(formulas);
  }
}

}  // namespace

namespace {

// Random questions without next-time operators over the constrained
// problem: consistency by BDD in hybrid time agrees with the BDD check of
// the discrete problem on each.
std::string random_formula(std::mt19937& rng, int depth) {
  static const char* atoms[] = {"a", "big", "n = 0", "n = 1", "n < 2", "n = 3", "!a"};
  std::uniform_int_distribution<int> pick(0, depth <= 0 ? 0 : 8);
  switch (pick(rng)) {
    case 0: return atoms[std::uniform_int_distribution<int>(0, 6)(rng)];
    case 1: return "G (" + random_formula(rng, depth - 1) + ")";
    case 2: return "F (" + random_formula(rng, depth - 1) + ")";
    case 3: return "!(" + random_formula(rng, depth - 1) + ")";
    case 4: return "(" + random_formula(rng, depth - 1) + ") U (" + random_formula(rng, depth - 1) + ")";
    case 5: return "O (" + random_formula(rng, depth - 1) + ")";
    case 6: return "(" + random_formula(rng, depth - 1) + ") | (" + random_formula(rng, depth - 1) + ")";
    case 7: return "H (" + random_formula(rng, depth - 1) + ")";
    default: return "(" + random_formula(rng, depth - 1) + ") & (" + random_formula(rng, depth - 1) + ")";
  }
}

TEST(ReqanProxy, HybridBddAgreesWithDiscreteBddOnRandomQuestions) {
  ProxyEnv e(
      "MODULE main\nVAR a : boolean; n : 0..3;\nDEFINE big := n >= 2;\n"
      "INIT !a\nINVAR n = 3 -> a\nJUSTICE n = 0\n");
  ASSERT_TRUE(e.m.ok) << e.m.take_err();
  auto hrc = (HrcNode_ptr)TarvoEnv_get_value(e.m.env, ENV_HRC_HIERARCHY);
  std::mt19937 rng(20261219);
  int verdicts[4] = {0, 0, 0, 0};
  for (int i = 0; i < 60; ++i) {
    const std::string text = random_formula(rng, 3);
    SCOPED_TRACE(text);
    Prop_ptr f = e.ltl(text.c_str());
    Set_t formulas = Set_MakeSingleton(f);
    ReqanProxy_ptr hybrid = ReqanProxy_create(e.m.env, hrc, REQAN_PROXY_HYBRID, REQAN_LANGUAGE_LTL, false);
    Prop_ptr h = nullptr;
    EXPECT_FALSE(e.unwinds([&] { h = ReqanProxy_check_consistency(hybrid, formulas, REQAN_PROXY_ALG_BDD, nullptr); }))
        << e.m.take_err();
    ReqanProxy_destroy(hybrid);
    ReqanProxy_ptr discrete = ReqanProxy_create(e.m.env, e.problem(), REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
    ReqanProxy_set_up(discrete, REQAN_PROXY_LAYER_BDD);
    Prop_ptr d = ReqanProxy_check_consistency(discrete, formulas, REQAN_PROXY_ALG_BDD, nullptr);
    ReqanProxy_reset(discrete);
    ReqanProxy_destroy(discrete);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Prop_get_status(h), Prop_get_status(d));
    ++verdicts[Prop_get_status(h) & 3];
    Prop_destroy(h);
    Prop_destroy(d);
    Prop_destroy(f);
    Set_ReleaseSet(formulas);
  }
  // Both verdicts occur.
  EXPECT_GT(verdicts[Prop_True], 0);
  EXPECT_GT(verdicts[Prop_False], 0);
  e.m.take_out();
}

}  // namespace

namespace {

// A hybrid proxy made with the empty-FSM flag drops the problem's INIT,
// INVAR and TRANS before its analysis sees the problem: the questions read
// the declarations only.
TEST(ReqanProxy, HybridEmptyFsmDropsTheConstraints) {
  ProxyEnv e("MODULE main\nVAR a : boolean; n : 0..3;\nINIT !a\nINVAR n = 3 -> a\nTRANS next(a) = a\n");
  ASSERT_TRUE(e.m.ok) << e.m.take_err();
  auto hrc = (HrcNode_ptr)TarvoEnv_get_value(e.m.env, ENV_HRC_HIERARCHY);
  struct Case {
    const char* requirement;
    PropStatus with_model, without;
  } cases[] = {
      {"a", Prop_True, Prop_False},            // INIT !a
      {"F n = 3", Prop_True, Prop_False},      // INVAR and TRANS keep a false
      {"F (a & X !a)", Prop_True, Prop_False},  // TRANS
  };
  for (bool empty : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.requirement) + (empty ? " (empty)" : ""));
      Prop_ptr r = e.ltl(c.requirement);
      Set_t formulas = Set_MakeSingleton(r);
      ReqanProxy_ptr proxy = ReqanProxy_create(e.m.env, hrc, REQAN_PROXY_HYBRID, REQAN_LANGUAGE_LTL, empty);
      if (empty) {
        EXPECT_TRUE(Oiter_is_end(HrcNode_get_init_exprs_iter(hrc)));
        EXPECT_TRUE(Oiter_is_end(HrcNode_get_invar_exprs_iter(hrc)));
        EXPECT_TRUE(Oiter_is_end(HrcNode_get_trans_exprs_iter(hrc)));
      }
      Prop_ptr answer = nullptr;
      EXPECT_FALSE(e.unwinds([&] {
        answer = ReqanProxy_check_consistency(proxy, formulas, REQAN_PROXY_ALG_BDD, nullptr);
      })) << e.m.take_err();
      ReqanProxy_reset(proxy);
      ReqanProxy_destroy(proxy);
      ASSERT_NE(answer, nullptr);
      EXPECT_EQ(Prop_get_status(answer), empty ? c.without : c.with_model);
      Prop_destroy(answer);
      Set_ReleaseSet(formulas);
      Prop_destroy(r);
    }
  }
  e.m.take_out();
}

}  // namespace
