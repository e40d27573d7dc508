// LTL checking by the tableau against explicit lassos on random small
// models read from SMV text, with justice and compassion: a property found true has no violating fair
// lasso among all short ones; a property found false comes with a
// counterexample that is a fair lasso of the model violating it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "random_smv.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"

namespace {

using namespace random_smv;

// An LTL formula with its meaning on a lasso: values per position.
struct Ltl {
  std::string text;
  // positions' states, loop start; result per position
  std::function<std::vector<bool>(const std::vector<State>&, int)> eval;
};

std::vector<bool> until(const std::vector<bool>& a, const std::vector<bool>& b, int loop) {
  const int n = (int)a.size();
  std::vector<bool> u(n, false);
  for (int round = 0; round < 2 * n + 2; ++round) {
    for (int i = n - 1; i >= 0; --i) {
      const int next = i + 1 < n ? i + 1 : loop;
      u[i] = b[i] || (a[i] && u[next]);
    }
  }
  return u;
}

struct LtlCheck : ::testing::TestWithParam<int>, RandomSmv {
  Ltl random_ltl(int depth) {
    if (depth == 0 || pick(4) == 0) {
      Expr e = random_expr(1, false);
      return {e.text, [f = e.eval](const std::vector<State>& p, int) {
                std::vector<bool> r(p.size());
                for (size_t k = 0; k < p.size(); ++k) r[k] = f(p[k], 0);
                return r;
              }};
    }
    Ltl a = random_ltl(depth - 1);
    auto fa = a.eval;
    const int op = pick(9);
    if (op <= 4) {
      switch (op) {
        case 0:
          return {"!(" + a.text + ")", [fa](auto& p, int l) {
                    auto r = fa(p, l);
                    r.flip();
                    return r;
                  }};
        case 1:
          return {"X (" + a.text + ")", [fa](auto& p, int l) {
                    auto v = fa(p, l);
                    std::vector<bool> r(p.size());
                    for (size_t k = 0; k < p.size(); ++k) r[k] = v[k + 1 < p.size() ? k + 1 : l];
                    return r;
                  }};
        case 2:
          return {"F (" + a.text + ")", [fa](auto& p, int l) {
                    return until(std::vector<bool>(p.size(), true), fa(p, l), l);
                  }};
        case 3:
          return {"G (" + a.text + ")", [fa](auto& p, int l) {
                    auto v = fa(p, l);
                    v.flip();
                    auto r = until(std::vector<bool>(p.size(), true), v, l);
                    r.flip();
                    return r;
                  }};
        default: break;
      }
    }
    Ltl b = random_ltl(depth - 1);
    auto fb = b.eval;
    switch (op) {
      case 4:
      case 5:
        return {"(" + a.text + " U " + b.text + ")", [fa, fb](auto& p, int l) { return until(fa(p, l), fb(p, l), l); }};
      case 6:
        return {"(" + a.text + " V " + b.text + ")", [fa, fb](auto& p, int l) {
                  auto x = fa(p, l), y = fb(p, l);
                  x.flip();
                  y.flip();
                  auto r = until(x, y, l);
                  r.flip();
                  return r;
                }};
      case 7:
        return {"(" + a.text + " & " + b.text + ")", [fa, fb](auto& p, int l) {
                  auto x = fa(p, l), y = fb(p, l);
                  for (size_t k = 0; k < x.size(); ++k) x[k] = x[k] && y[k];
                  return x;
                }};
      default:
        return {"(" + a.text + " -> " + b.text + ")", [fa, fb](auto& p, int l) {
                  auto x = fa(p, l), y = fb(p, l);
                  for (size_t k = 0; k < x.size(); ++k) x[k] = !x[k] || y[k];
                  return x;
                }};
    }
  }

  // A fair lasso of at most `max_len` states violating f, if any.
  bool find_violation(const Ltl& f, int max_len) const {
    std::vector<State> path;
    std::function<bool()> dfs = [&]() -> bool {
      const State last = path.back();
      for (int l = 0; l < (int)path.size(); ++l) {
        bool edge = false;
        for (State s2 : m.succ[last]) edge = edge || s2 == path[l];
        if (edge && fair_loop(path, l) && !f.eval(path, l)[0]) return true;
      }
      if ((int)path.size() >= max_len) return false;
      for (State s2 : m.succ[last]) {
        path.push_back(s2);
        if (dfs()) return true;
        path.pop_back();
      }
      return false;
    };
    for (State s = 0; s < (State)(1u << m.nvars); ++s) {
      if (!is_init(s)) continue;
      path = {s};
      if (dfs()) return true;
    }
    return false;
  }
};

TEST_P(LtlCheck, VerdictsAndCounterexamplesAgreeWithLassos) {
  rng.seed(4200 + GetParam());
  random_model();
  std::vector<Ltl> props;
  std::string text = m.text;
  for (int k = 0; k < 8; ++k) {
    props.push_back(random_ltl(1 + pick(3)));
    text += "LTLSPEC " + props.back().text + "\n";
  }
  char path[] = "/tmp/zelk_ltl_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  fputs(text.c_str(), f);
  fclose(f);

  TarvoCore_init_data();
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  OptsHandler_ptr opts = OptsHandler_of(env);
  unset_batch(opts);
  set_bdd_static_order_heuristics(opts, 0);
  set_keep_single_value_vars(opts);
  set_counter_examples(opts);
  // The stream manager owns and closes these.
  StreamMgr_set_output_stream(StreamMgr_of(env), tmpfile());
  StreamMgr_set_error_stream(StreamMgr_of(env), tmpfile());
  FsmBuilder_ptr builder = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    ASSERT_EQ(Parser_ReadSMVFromFile(env, path), 0);
    ASSERT_EQ(CompileFlatten_flatten_smv(env, true), 0);
    Compile_encode_variables(env, nullptr, false);
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
    builder = FsmBuilder_create(env);
    SexpFsm_ptr sexp = FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh));
    TarvoEnv_set_value(env, ENV_SEXP_FSM, sexp);
    TarvoEnv_set_value(env, ENV_BDD_FSM, FsmBuilder_create_bdd_fsm(builder, (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER),
                                                                 sexp, TRANS_TYPE_THRESHOLD));
    PropDbAccessor_verify_all_type(PropDbAccessor_of(env), Prop_Ltl);
  });
  EXPECT_TRUE(ok) << text;
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto var = [&](int k) {
    node_ptr a = NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, ("b" + std::to_string(k)).c_str())),
                                   nullptr);
    return NodeMgr_find_node(nodes, DOT, nullptr, a);
  };
  for (int k = 0; ok && k < (int)props.size(); ++k) {
    SCOPED_TRACE(props[k].text);
    Prop_ptr p = PropDbAccessor_get_prop_at_index(PropDbAccessor_of(env), k);
    ASSERT_NE(p, nullptr);
    if (Prop_get_status(p) == Prop_True) {
      EXPECT_FALSE(find_violation(props[k], 5)) << text;
      continue;
    }
    ASSERT_EQ(Prop_get_status(p), Prop_False);
    Trace_ptr tr = TraceMgr_get_trace_at_index(TraceMgr_of(env), Prop_get_trace(p) - 1);
    ASSERT_NE(tr, nullptr);
    {
      auto* fsm = (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM);
      BDDCompleteTraceExecutor_ptr exec = BDDCompleteTraceExecutor_create(fsm, BddFsm_get_bdd_encoding(fsm));
      int steps = 0;
      EXPECT_TRUE(CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, tr, &steps));
      BDDCompleteTraceExecutor_destroy(exec);
    }
    std::vector<State> run;
    int loop = -1, step = 0;
    for (TraceIter it = Trace_first_iter(tr); it != TRACE_END_ITER; it = TraceIter_get_next(it), ++step) {
      State s = 0;
      for (int v = 0; v < m.nvars; ++v) {
        node_ptr val = Trace_step_get_value(tr, it, var(v));
        ASSERT_NE(val, nullptr);
        if (node_get_type(val) == TRUEEXP) s |= 1u << v;
      }
      if (Trace_step_is_loopback(tr, it) && loop < 0) loop = step;
      run.push_back(s);
    }
    ASSERT_GE(loop, 0) << "no loop in the counterexample";
    ASSERT_GE(run.size(), 2u);
    EXPECT_EQ(run.back(), run[loop]);
    EXPECT_TRUE(is_init(run[0]));
    for (size_t i = 1; i < run.size(); ++i) {
      bool edge = false;
      for (State s2 : m.succ[run[i - 1]]) edge = edge || s2 == run[i];
      EXPECT_TRUE(edge) << "step " << i;
    }
    run.pop_back();  // the last state closes the loop
    EXPECT_TRUE(fair_loop(run, loop));
    EXPECT_FALSE(props[k].eval(run, loop)[0]) << "the counterexample satisfies the property\n" << text;
  }
  if (TarvoEnv_has_value(env, ENV_BDD_FSM)) BddFsm_destroy((BddFsm_ptr)TarvoEnv_remove_value(env, ENV_BDD_FSM));
  if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
  if (builder != nullptr) FsmBuilder_destroy(builder);
  TarvoCore_quit_extended(env, false);
  TarvoEnv_destroy(env);
  unlink(path);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LtlCheck, ::testing::Range(0, 150));

}  // namespace

#include "../mc/model_env.h"
#include "tarvo/core/ltl/ltl.h"

namespace {

// The checking object step by step: two objects name their tableaux
// ltl_spec_0 and ltl_spec_1, a safety build hands back its safety formula,
// and the tableau layer leaves the symbol table with the object.
TEST(LtlStructCheck, StepsLayersAndSafetyBuild) {
  ModelEnv m(
      "MODULE main\nVAR\n  x : 0..3;\nASSIGN\n  init(x) := 0;\n  next(x) := (x + 1) mod 4;\n"
      "LTLSPEC G x < 3\nLTLSPEC G x < 4\n");
  ASSERT_TRUE(m.ok);
  PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  const int layers = NodeList_get_length(SymbTable_get_layers(st));
  Ltl_StructCheckLtlSpec_ptr c = Ltl_StructCheckLtlSpec_create(m.env, PropDbAccessor_get_prop_at_index(db, 0));
  Ltl_StructCheckLtlSpec_build(c, false);
  Ltl_StructCheckLtlSpec_check(c);
  EXPECT_EQ(Prop_get_status(PropDbAccessor_get_prop_at_index(db, 0)), Prop_False);
  bdd_handle clean = Ltl_StructCheckLtlSpec_get_clean_s0(c);
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.enc());
  EXPECT_FALSE(bdd_is_false(dd, clean));
  bdd_free(dd, clean);
  EXPECT_GT(NodeList_get_length(SymbTable_get_layers(st)), layers);
  Ltl_StructCheckLtlSpec_destroy(c);
  EXPECT_EQ(NodeList_get_length(SymbTable_get_layers(st)), layers);

  c = Ltl_StructCheckLtlSpec_create(m.env, PropDbAccessor_get_prop_at_index(db, 1));
  Ltl_StructCheckLtlSpec_build(c, true);
  EXPECT_NE(Ltl_StructCheckLtlSpec_get_outspec(c), nullptr);
  Ltl_StructCheckLtlSpec_destroy(c);
  EXPECT_EQ((intptr_t)TarvoEnv_get_value(m.env, "ltl_spec_counter"), 1 + 3);
}

// The boolean machine of the tableau is made by the build and goes with the
// object; the verdict does not depend on it.
TEST(LtlStructCheck, BooleanTableauMachineOfTheBuild) {
  ModelEnv m(
      "MODULE main\nVAR\n  x : 0..3;\nASSIGN\n  init(x) := 0;\n  next(x) := (x + 1) mod 4;\n"
      "LTLSPEC G x < 3\n");
  ASSERT_TRUE(m.ok);
  PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  const int layers = NodeList_get_length(SymbTable_get_layers(st));
  Prop_ptr prop = PropDbAccessor_get_prop_at_index(db, 0);
  Ltl_StructCheckLtlSpec_ptr c = Ltl_StructCheckLtlSpec_create(m.env, prop);
  EXPECT_EQ(Ltl_StructCheckLtlSpec_get_sexp_fsm(c), nullptr);  // nothing built yet
  Ltl_StructCheckLtlSpec_build(c, false);
  SexpFsm_ptr bf = Ltl_StructCheckLtlSpec_get_sexp_fsm(c);
  ASSERT_NE(bf, nullptr);
  EXPECT_TRUE(SexpFsm_is_boolean(bf));
  EXPECT_EQ(Ltl_StructCheckLtlSpec_get_sexp_fsm(c), bf);
  EXPECT_GT(Set_GiveCardinality(SexpFsm_get_vars(bf)), 1);  // model and tableau variables
  Ltl_StructCheckLtlSpec_check(c);
  EXPECT_EQ(Prop_get_status(prop), Prop_False);
  Ltl_StructCheckLtlSpec_destroy(c);
  EXPECT_EQ(NodeList_get_length(SymbTable_get_layers(st)), layers);
}

// Under compassion the clean initial states are those that start a fair
// violating path: the feasible states of the check lie on and after the
// fair cycles (x = 0 here, reached from x = 3), and were taken for them.
TEST(LtlStructCheck, CleanInitialStatesUnderCompassion) {
  ModelEnv m(
      "MODULE main\nVAR\n  x : 0..3;\nASSIGN\n  init(x) := {0, 1, 3};\n"
      "  next(x) := case x = 0 : 0; x = 1 : 2; x = 2 : 2; TRUE : {3, 0}; esac;\n"
      "COMPASSION (x = 2, FALSE)\nLTLSPEC G x != 3\nLTLSPEC G x = 0\n");
  ASSERT_TRUE(m.ok);
  PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
  auto* em = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.enc());
  node_ptr x = NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR), DOT, nullptr,
                                 NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR), ATOM,
                                                   (node_ptr)UStringMgr_find_string(
                                                       (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR), "x"),
                                                   nullptr));
  // G x = 0 fails fairly from 3 only: from 1 the path stays at 2.
  for (int i = 0; i < 2; ++i) {
    Ltl_StructCheckLtlSpec_ptr c = Ltl_StructCheckLtlSpec_create(m.env, PropDbAccessor_get_prop_at_index(db, i));
    Ltl_StructCheckLtlSpec_build(c, false);
    Ltl_StructCheckLtlSpec_check(c);
    EXPECT_EQ(Prop_get_status(PropDbAccessor_get_prop_at_index(db, i)), Prop_False) << i;
    bdd_handle clean = Ltl_StructCheckLtlSpec_get_clean_s0(c);
    bdd_handle three = BddEnc_expr_to_bdd(m.enc(), ExprMgr_equal(em, x, ExprMgr_number(em, 3), st), nullptr);
    EXPECT_EQ(clean, three) << i;
    bdd_free(dd, three);
    bdd_free(dd, clean);
    Ltl_StructCheckLtlSpec_destroy(c);
  }
}

// A state of p whose only computation leaves p for good and never meets q
// satisfies the compassion pair (p, q): it is a clean initial state.
TEST(LtlStructCheck, CleanInitialStateLeavingCompassionPremiseForGood) {
  ModelEnv m(
      "MODULE main\nVAR\n  x : 0..2;\nASSIGN\n  init(x) := 1;\n"
      "  next(x) := case x = 1 : 2; TRUE : x; esac;\n"
      "COMPASSION (x = 1, FALSE)\nLTLSPEC G x != 1\n");
  ASSERT_TRUE(m.ok);
  PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.enc());
  Ltl_StructCheckLtlSpec_ptr c = Ltl_StructCheckLtlSpec_create(m.env, PropDbAccessor_get_prop_at_index(db, 0));
  Ltl_StructCheckLtlSpec_build(c, false);
  Ltl_StructCheckLtlSpec_check(c);
  EXPECT_EQ(Prop_get_status(PropDbAccessor_get_prop_at_index(db, 0)), Prop_False);
  bdd_handle clean = Ltl_StructCheckLtlSpec_get_clean_s0(c);
  EXPECT_FALSE(bdd_is_false(dd, clean));
  bdd_free(dd, clean);
  Ltl_StructCheckLtlSpec_destroy(c);
}

}  // namespace

#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/mc/mc.h"

namespace {

// PSL properties are checked only on a built model; then by their engine
// (LTL here, CTL for the branching subset), one at a time or all.
TEST(PslCheck, NeedsABuiltModelThenChecksEveryPslProperty) {
  ModelEnv m(
      "MODULE main\nVAR\n  x : 0..3;\nASSIGN\n  init(x) := 0;\n  next(x) := (x + 1) mod 4;\n"
      "PSLSPEC always (x = 1 -> next x = 2);\nPSLSPEC AG (x < 3);\nPSLSPEC always x < 4;\n");
  ASSERT_TRUE(m.ok);
  PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
  cmp_struct_quit(cmps);
  cmps = cmp_struct_init();
  EXPECT_EQ(Mc_check_psl_property(m.env, PropDbAccessor_get_prop_at_index(db, 0)), 1);
  EXPECT_NE(m.take_err().find("has not yet be computed"), std::string::npos);
  cmp_struct_set_build_model(cmps);
  EXPECT_EQ(Mc_check_psl_spec(m.env, 1), 0);
  // An index with no property is refused like a property of another type.
  EXPECT_EQ(Mc_check_psl_spec(m.env, 99), 1);
  EXPECT_EQ(Prop_get_status(PropDbAccessor_get_prop_at_index(db, 1)), Prop_False);
  EXPECT_EQ(Mc_check_psl_spec(m.env, -1), 0);
  EXPECT_EQ(Prop_get_status(PropDbAccessor_get_prop_at_index(db, 0)), Prop_True);
  EXPECT_EQ(Prop_get_status(PropDbAccessor_get_prop_at_index(db, 2)), Prop_True);
}

}  // namespace

#include "tarvo/core/utils/opt.h"

namespace {

// Properties whose negation holds step invariants G(psi), psi a formula of
// one step (over inputs and next values, directly or through a define),
// beside temporal and past operators: the verdicts are the same with and
// without counterexamples, and the counterexamples are paths of the model.
TEST(LtlStepInvariants, VerdictsWithAndWithoutCounterexamples) {
  const std::string model =
      "MODULE main\nIVAR\n  i : boolean;\nVAR\n  x : boolean;\n  y : 0..3;\n"
      "DEFINE\n  d := next(x) = x;\n"
      "ASSIGN\n  init(x) := FALSE;\n  next(x) := i;\n  init(y) := 0;\n"
      "  next(y) := case y < 3 : y + 1; TRUE : 3; esac;\n";
  const struct {
    const char* property;
    PropStatus expected;
  } cases[] = {
      {"(G next(x) = i) -> G y < 3", Prop_False},    // transition invariant with an input
      {"(G !i) -> G !x", Prop_True},                  // input invariant
      {"(G d) -> G !x", Prop_True},                   // next() through a define
      {"(G (i -> next(x)) & G F !i) -> F x", Prop_False},
      {"(G X i) -> G !x", Prop_False},                // temporal operator: tableau
      {"(G (Y x -> x)) -> G (x -> X x)", Prop_True},  // past operator: tableau
      {"(G y = 0) -> FALSE", Prop_True},              // no infinite path: state constraint
      {"(G next(y) = y) -> FALSE", Prop_True},        // no infinite path: every state deadlocks
      {"(G FALSE) -> FALSE", Prop_True},              // no state at all
      {"F y = 3", Prop_True},                         // not F p: G not p
      {"F (y = 3 | x)", Prop_True},
      {"F x", Prop_False},
      {"!(G (y < 3 & F x))", Prop_True},              // G (p & q): p taken off, G q kept
      {"(G (!x & y >= 0)) -> F y = 2", Prop_True},
  };
  std::string text = model;
  for (const auto& c : cases) text += std::string("LTLSPEC ") + c.property + "\n";
  for (const bool counterexamples : {false, true}) {
    SCOPED_TRACE(counterexamples ? "with counterexamples" : "without counterexamples");
    ModelEnv m(text);
    ASSERT_TRUE(m.ok) << m.take_err();
    if (counterexamples) {
      set_counter_examples(OptsHandler_of(m.env));
    } else {
      unset_counter_examples(OptsHandler_of(m.env));
    }
    PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
    for (int k = 0; k < (int)(sizeof(cases) / sizeof(cases[0])); ++k) {
      SCOPED_TRACE(cases[k].property);
      Prop_ptr p = PropDbAccessor_get_prop_at_index(db, k);
      ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Ltl_CheckLtlSpec(m.env, p); }));
      EXPECT_EQ(Prop_get_status(p), cases[k].expected);
      if (!counterexamples || cases[k].expected != Prop_False) continue;
      Trace_ptr tr = TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(p) - 1);
      ASSERT_NE(tr, nullptr);
      BDDCompleteTraceExecutor_ptr exec = BDDCompleteTraceExecutor_create(m.fsm(), m.enc());
      int steps = 0;
      EXPECT_TRUE(CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, tr, &steps));
      BDDCompleteTraceExecutor_destroy(exec);
    }
  }
}

// Taking the step invariants off in the checking object (here state
// invariants: the object reads no input and no next() by itself) leaves its
// clean initial states (the model's states that start a violating fair
// path) as they are with the full tableau.
TEST(LtlStepInvariants, CleanInitialStatesAsWithTheFullTableau) {
  ModelEnv m(
      "MODULE main\nIVAR\n  i : boolean;\nVAR\n  x : 0..3;\nASSIGN\n  next(x) := i ? (x + 1) mod 4 : x;\n"
      "LTLSPEC (G x != 3 & G (x != 2 & F x = 1)) -> F x = 0\n"
      "LTLSPEC (G x < 2) -> G x = 0\n");
  ASSERT_TRUE(m.ok);
  PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.enc());
  for (int k = 0; k < 2; ++k) {
    bdd_handle clean[2] = {nullptr, nullptr};
    for (const bool split : {false, true}) {
      Ltl_StructCheckLtlSpec_ptr c = Ltl_StructCheckLtlSpec_create(m.env, PropDbAccessor_get_prop_at_index(db, k));
      Ltl_StructCheckLtlSpec_set_split_invariants(c, split);
      Ltl_StructCheckLtlSpec_build(c, false);
      Ltl_StructCheckLtlSpec_check(c);
      clean[split] = Ltl_StructCheckLtlSpec_get_clean_s0(c);
      Ltl_StructCheckLtlSpec_destroy(c);
    }
    EXPECT_FALSE(bdd_is_false(dd, clean[0])) << k;
    EXPECT_EQ(clean[0], clean[1]) << k;
    bdd_free(dd, clean[0]);
    bdd_free(dd, clean[1]);
  }
}

}  // namespace

namespace {

// The check reports an empty set of fair states of the product from
// verbosity 1 on (error stream), and names the CTL formula it evaluates on
// the tableau product from verbosity 3 on (logger).
TEST(LtlStructCheck, VerboseCheckNamesItsCtlFormulaAndEmptyFairness) {
  ModelEnv m(
      "MODULE main\nVAR\n  x : 0..3;\nASSIGN\n  init(x) := 0;\n  next(x) := (x + 1) mod 4;\n"
      "FAIRNESS FALSE\nLTLSPEC G x < 3\n");
  ASSERT_TRUE(m.ok);
  Prop_ptr prop = PropDbAccessor_get_prop_at_index(PropDbAccessor_of(m.env), 0);
  for (int level : {0, 1, 3}) {
    Prop_set_status(prop, Prop_Unchecked);
    Ltl_StructCheckLtlSpec_ptr c = Ltl_StructCheckLtlSpec_create(m.env, prop);
    Ltl_StructCheckLtlSpec_build(c, false);
    m.take_err();
    const std::string logged = logged_during(m.env, level, [&] { Ltl_StructCheckLtlSpec_check(c); });
    const std::string err = m.take_err();
    // No fair path at all: nothing violates the property.
    EXPECT_EQ(Prop_get_status(prop), Prop_True);
    EXPECT_EQ(err.find("Fair states set of the finite state machine is empty.\n") != std::string::npos, level > 0)
        << level << err;
    EXPECT_EQ(logged.find("Checking CTL specification !(EG TRUE)   generated from the tableau.\n") != std::string::npos,
              level > 2)
        << level << logged;
    Ltl_StructCheckLtlSpec_destroy(c);
  }
}

}  // namespace
