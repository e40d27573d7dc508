// _zelk_validate_async: the real stuttering rewrite and its SMV encoding
// pass on asynchronous specifications, deliberately broken rewrites and a
// broken SMV frame condition are caught, and option errors end the command
// with 1. The number of inserted stutter steps is
// random: every run seeds the generator so that it is reproducible.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkAsyncSMV.h"
#include "zelk/core/ZelkAsyncValidator.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/shell/zelk_tool_fixture.h"

namespace {

const std::string kPulse = ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/async_pulse.jov";

// A counter that moves on an event, with until, next and eventually in
// the guarantees, at both levels of an asynchronous architecture.
const char* kCounter =
    "COMPONENT System system\n"
    " INTERFACE\n"
    "  OUTPUT PORT ea : event;\n"
    "  OUTPUT PORT n : 0..3;\n"
    "  CONTRACT c assume : TRUE; guarantee : always (ea -> "
    "next(n) = n + 1 mod 4);\n"
    " ASYNC REFINEMENT\n"
    "  SUB a : Pulse;\n"
    "  CONNECTION ea := a.e;\n"
    "  CONNECTION n := a.n;\n"
    "  CONTRACT c REFINEDBY a.pulse;\n"
    "COMPONENT Pulse\n"
    " INTERFACE\n"
    "  OUTPUT PORT e : event;\n"
    "  OUTPUT PORT n : 0..3;\n"
    "  CONTRACT pulse assume : TRUE; guarantee : always (e "
    "-> next(n) = n + 1 mod 4) and always in the future e "
    "and (n = 0 until e);\n";

// Past and future operators, X and next() over inputs, outputs and events
// of both directions, at an asynchronous component and at a leaf.
const char* kMixed =
    "COMPONENT System system\n"
    " INTERFACE\n"
    "  INPUT PORT req : boolean;\n"
    "  INPUT PORT ev : event;\n"
    "  OUTPUT PORT ack : boolean;\n"
    "  OUTPUT PORT n : 0..3;\n"
    "  OUTPUT PORT go : event;\n"
    "  CONTRACT c1 assume : TRUE; guarantee : always (req -> in the future ack);\n"
    "  CONTRACT c2 assume : TRUE; guarantee : always (go -> next(n) = n + 1 mod 4);\n"
    "  CONTRACT c3 assume : TRUE; guarantee : always (ev -> next(ack));\n"
    "  CONTRACT c4 assume : TRUE; guarantee : (n = 0 until go) and always (ack -> H (n < 3));\n"
    "  CONTRACT c5 assume : TRUE; guarantee : always (go -> O req) and always in the future go;\n"
    "  CONTRACT c6 assume : TRUE; guarantee : always (ack <-> (req S go));\n"
    // Past operators read before the first move and between two moves.
    "  CONTRACT c7 assume : TRUE; guarantee : O (n = 0);\n"
    "  CONTRACT c8 assume : TRUE; guarantee : always (O (n = 1) | ack);\n"
    "  CONTRACT c9 assume : TRUE; guarantee : !(H ev);\n"
    // next() over an input: an at-expression in the stuttered obligation.
    "  CONTRACT c10 assume : TRUE; guarantee : always (next(req) -> ack);\n"
    // No model with stuttering nor without: nothing to disagree on.
    "  CONTRACT c11 assume : TRUE; guarantee : Y req;\n"

    " ASYNC REFINEMENT\n"
    "  SUB a : Leaf;\n"
    "  CONNECTION ack := a.o;\n"
    "  CONNECTION n := a.m;\n"
    "  CONNECTION go := a.g;\n"
    "  CONNECTION a.i := req;\n"
    "  CONTRACT c1 REFINEDBY a.l;\n"
    "COMPONENT Leaf\n"
    " INTERFACE\n"
    "  INPUT PORT i : boolean;\n"
    "  OUTPUT PORT o : boolean;\n"
    "  OUTPUT PORT m : 0..3;\n"
    "  OUTPUT PORT g : event;\n"
    "  CONTRACT l assume : TRUE; guarantee : always (i -> in the future o);\n"
    "  CONTRACT l2 assume : TRUE; guarantee : always (g -> next(m) != m) and always (X o -> i);\n"
    "  CONTRACT l3 assume : TRUE; guarantee : always (o -> Y i);\n";

const char* kNoContracts =
    "COMPONENT System system\n"
    " INTERFACE\n"
    "  OUTPUT PORT x : boolean;\n";

std::string write_spec(const std::string& name, const char* text)
{
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

struct Outcome {
  int rc;
  std::string text;  // output and error streams
};

Outcome validate(Tool& tool, const std::string& args)
{
  srand(7);
  EXPECT_EQ(tool.run("set zelk_discrete_time"), 0);
  const int rc = tool.run("_zelk_validate_async " + args);
  return {rc, tool.take(tool.out) + tool.take(tool.err)};
}

struct HookGuard {
  explicit HookGuard(ZelkAsyncValidator_rewrite_fn fn) { ZelkAsyncValidator_set_rewrite_hook(fn); }
  ~HookGuard() { ZelkAsyncValidator_set_rewrite_hook(nullptr); }
};

struct FrameGuard {
  explicit FrameGuard(ZelkAsyncValidator_frame_fn fn) { ZelkAsyncValidator_set_frame_hook(fn); }
  ~FrameGuard() { ZelkAsyncValidator_set_frame_hook(nullptr); }
};

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

int count(const std::string& text, const std::string& what)
{
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(ValidateAsync, RealRewritePassesEveryContract)
{
  const std::string counter = write_spec("async_counter.jov", kCounter);
  const std::string mixed = write_spec("async_mixed.jov", kMixed);
  const std::string none = write_spec("async_none.jov", kNoContracts);
  struct Case {
    std::string spec;
    std::vector<std::string> validated;
  } cases[] = {
      {kPulse, {"Validating contract quiet of component System", "Validating contract pulse of component Pulse"}},
      {counter, {"Validating contract c of component System", "Validating contract pulse of component Pulse"}},
      {ZELK_SOURCE_DIR "/examples/contracts/async.jov",
       {"Validating contract same of component System", "Validating contract copy of component Copy"}},
      {mixed,
       {"contract c1 of component System", "contract c2 of component System", "contract c3 of component System",
        "contract c4 of component System", "contract c5 of component System", "contract c6 of component System",
        "contract c7 of component System", "contract c8 of component System", "contract c9 of component System",
        "contract c10 of component System", "contract c11 of component System",
        "contract l of component Leaf", "contract l2 of component Leaf", "contract l3 of component Leaf"}},
      {none, {}},
  };
  for (const Case& c : cases) {
    Tool tool;
    const Outcome r = validate(tool, "-i " + c.spec);
    EXPECT_EQ(r.rc, 0) << c.spec << "\n" << r.text;
    EXPECT_TRUE(has(r.text, "OK: no error detected in zelk async module...")) << c.spec;
    for (const std::string& line : c.validated) {
      EXPECT_TRUE(has(r.text, line)) << c.spec << ": " << line;
    }
    if (!c.validated.empty()) {
      EXPECT_TRUE(has(r.text, "VERIF_ON_TRACE:")) << c.spec;
    }
    // Every contract also passes both checks of its SMV encoding.
    EXPECT_EQ(count(r.text, "First cons check"), (int)c.validated.size()) << c.spec;
    EXPECT_EQ(count(r.text, "Second cons check"), (int)c.validated.size()) << c.spec;
    // The two progress lines stand each on a line of its own.
    EXPECT_FALSE(has(r.text, "cons checkSecond")) << c.spec;
    EXPECT_FALSE(has(r.text, "SMV rewriting is not equivalent")) << c.spec;
  }
}

namespace {
// Forgets the stuttering: a guarantee that must hold at every step also
// has to hold at the steps where the component stutters.
node_ptr ignore_stuttering(ZelkComponent_ptr, node_ptr f) { return f; }
// An obligation without any model.
node_ptr unsatisfiable(ZelkComponent_ptr c, node_ptr)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(c));
  return ExprMgr_false((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER));
}
}  // namespace

namespace {
// Computes the frame condition but stores it in place of the node's
// transition constraints instead of beside them: the stuttered tableau
// loses its transitions and accepts runs the guarantee forbids.
void frame_replacing_trans(ZelkComponent_ptr c, HrcNode_ptr n, node_ptr stutter)
{
  HrcNode_replace_trans_exprs(n, Olist_create());
  zelk_async_smv_compute_frame_condition(c, n, stutter);
}
}  // namespace

TEST(ValidateAsync, BuiltSpecificationIsRestoredAfterTheCheck)
{
  // The working copies are swapped out again: a second run on the built
  // specification and a refinement check still see the original components.
  Tool tool;
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(tool.run("go_zelk -i " + kPulse), 0) << tool.take(tool.err);
  auto order = [&] {
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(tool.env, ZELK_ENV_CMD_STATE);
    std::string names;
    Olist_ptr list = ZelkSpec_get_component_list(ZelkCmdState_get_zelk(state));
    for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) {
      char* name = ZelkComponent_get_name_as_string((ZelkComponent_ptr)Oiter_element(it));
      names += std::string(name) + " ";
      free(name);
    }
    return names;
  };
  const std::string before = order();
  {
    // A check that stops at its first component leaves the rest in place too.
    HookGuard guard(unsatisfiable);
    EXPECT_EQ(validate(tool, "").rc, 1);
  }
  EXPECT_EQ(order(), before);
  {
    // So does one that stops in the check of an SMV encoding.
    FrameGuard guard(frame_replacing_trans);
    EXPECT_EQ(validate(tool, "").rc, 1);
  }
  EXPECT_EQ(order(), before);
  for (int i = 0; i < 2; ++i) {
    const Outcome r = validate(tool, "");
    EXPECT_EQ(r.rc, 0) << r.text;
    EXPECT_EQ(order(), before);
  }
  EXPECT_EQ(tool.run("zelk_check_refinement"), 0) << tool.take(tool.err);
  EXPECT_FALSE(has(tool.take(tool.out), "stutter__"));
}


TEST(ValidateAsync, BrokenRewritesAreReported)
{
  struct Case {
    const char* name;
    ZelkAsyncValidator_rewrite_fn hook;
    const char* failing;     // the last contract examined
    const char* unexamined;  // a later component, never reached
  } cases[] = {
      // System's guarantee is TRUE and survives; Pulse's "always e" is
      // violated by the inserted stutter steps.
      {"ignores stuttering", ignore_stuttering, "Validating contract pulse of component Pulse", nullptr},
      // The first contract already fails: the check stops there.
      {"unsatisfiable", unsatisfiable, "Validating contract quiet of component System",
       "Validating contract pulse of component Pulse"},
  };
  for (const Case& c : cases) {
    HookGuard guard(c.hook);
    Tool tool;
    const Outcome r = validate(tool, "-i " + kPulse);
    EXPECT_EQ(r.rc, 1) << c.name << "\n" << r.text;
    EXPECT_TRUE(has(r.text, "ERROR: zelk async module is broken!")) << c.name;
    EXPECT_FALSE(has(r.text, "OK: no error detected")) << c.name;
    EXPECT_TRUE(has(r.text, c.failing)) << c.name;
    if (c.unexamined != nullptr) {
      EXPECT_FALSE(has(r.text, c.unexamined)) << c.name;
    }
  }
}


TEST(ValidateAsync, BrokenSmvFrameConditionIsReported)
{
  const std::string counter = write_spec("async_counter_frame.jov", kCounter);
  struct Case {
    std::string spec;
    const char* failing;     // the contract whose encoding disagrees
    int passed;              // contracts whose encoding was checked before it
    const char* unexamined;  // a later component, never reached
  } cases[] = {
      // System's guarantee TRUE has no violating run either way; Pulse's
      // "always e" loses its constraint.
      {kPulse, "Validating contract pulse of component Pulse", 1, nullptr},
      {counter, "Validating contract c of component System", 0, "Validating contract pulse of component Pulse"},
  };
  FrameGuard guard(frame_replacing_trans);
  for (const Case& c : cases) {
    Tool tool;
    const Outcome r = validate(tool, "-i " + c.spec);
    EXPECT_EQ(r.rc, 1) << c.spec << "\n" << r.text;
    EXPECT_TRUE(has(r.text, "Error: SMV rewriting is not equivalent to LTL rewriting!\n"
                            "The following trace is a proof:\n"))
        << c.spec << "\n" << r.text;
    EXPECT_TRUE(has(r.text, "ERROR: zelk async module is broken!")) << c.spec;
    EXPECT_FALSE(has(r.text, "OK: no error detected")) << c.spec;
    EXPECT_TRUE(has(r.text, c.failing)) << c.spec;
    // The trace half of the failing contract passed; its first SMV check
    // found the proof, so the second one did not run.
    EXPECT_EQ(count(r.text, "First cons check"), c.passed + 1) << c.spec;
    EXPECT_EQ(count(r.text, "Second cons check"), c.passed) << c.spec;
    EXPECT_TRUE(has(r.text, "stutter__")) << c.spec;
    if (c.unexamined != nullptr) {
      EXPECT_FALSE(has(r.text, c.unexamined)) << c.spec;
    }
  }
}

TEST(ValidateAsync, OptionErrors)
{
  const struct {
    const char* args;
    const char* expected;
  } cases[] = {
      {"-x", "usage: _zelk_validate_async [-h] [-i <file>]"},
      {"-i", "usage: _zelk_validate_async [-h] [-i <file>]"},
      {"-i /nonexistent/spec.jov", ""},
      {"-h", "usage: _zelk_validate_async [-h] [-i <file>]"},
  };
  for (const auto& c : cases) {
    Tool tool;
    const Outcome r = validate(tool, c.args);
    EXPECT_EQ(r.rc, 1) << c.args << "\n" << r.text;
    EXPECT_TRUE(has(r.text, c.expected)) << c.args << "\n" << r.text;
    EXPECT_FALSE(has(r.text, "OK: no error detected")) << c.args;
  }
}

// The lasso check agrees with the engines: the witness that the
// satisfiability check returns for a guarantee satisfies it and violates
// its negation.
TEST(ValidateAsync, LassoCheckAgreesWithTheWitnessesOfTheEngines)
{
  const std::string counter = write_spec("async_counter_lasso.jov", kCounter);
  Tool tool;
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(tool.run("go_zelk -i " + counter), 0) << tool.take(tool.err);
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(tool.env, ZELK_ENV_CMD_STATE);
  ZelkSpec_ptr spec = ZelkCmdState_get_zelk(state);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(tool.env, ENV_EXPR_MANAGER);
  TraceMgr_ptr traces = TraceMgr_of(tool.env);
  int checked = 0, lassos = 0, finite = 0;
  for (int algorithm : {ZELK_ALG_BDD, ZELK_ALG_BMC}) {
    Olist_ptr components = ZelkSpec_get_component_list(spec);
    for (Oiter ci = Olist_first(components); !Oiter_is_end(ci); ci = Oiter_next(ci)) {
      auto c = (ZelkComponent_ptr)Oiter_element(ci);
      Olist_ptr contracts = ZelkComponent_get_contract_list(c);
      for (Oiter ki = Olist_first(contracts); !Oiter_is_end(ki); ki = Oiter_next(ki)) {
        node_ptr g = ZelkContract_get_norm_guarantee((ZelkContract_ptr)Oiter_element(ki));
        for (node_ptr f : {g, ExprMgr_not(exprs, g)}) {
          if (ZelkSat_check_satisfiability(spec, c, f, algorithm, ZELK_SAT_INTERFACE_PROBLEM) != 3) continue;
          Trace_ptr t = TraceMgr_get_trace_at_index(traces, TraceMgr_get_size(traces) - 1);
          // Bounded model checking may answer with a finite path (every
          // continuation satisfies the formula): there is no lasso to
          // evaluate then.
          if (algorithm == ZELK_ALG_BMC && Trace_get_first_loopback_from(t, nullptr) < 0) {
            ++finite;
            continue;
          }
          EXPECT_EQ(ZelkAsyncValidator_check_on_trace(spec, c, t, f), 0);
          EXPECT_EQ(ZelkAsyncValidator_check_on_trace(spec, c, t, ExprMgr_not(exprs, f)), 1);
          if (algorithm == ZELK_ALG_BDD) ++checked;
          else ++lassos;
        }
      }
    }
  }
  tool.take(tool.out);
  EXPECT_EQ(checked, 4);  // both guarantees and both negations have models
  EXPECT_EQ(lassos + finite, 4);
  EXPECT_GT(lassos, 0);
}
