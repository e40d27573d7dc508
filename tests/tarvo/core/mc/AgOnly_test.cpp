// AG-only checking of CTL properties against the reachable states: verdicts,
// the formulas it refuses, and its shortest counterexamples.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model_env.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/opt.h"

namespace {

// x is FALSE only in the initial state; c counts 0, 1, 2, 3 and stays at 3.
const char* const kModel =
    "MODULE main\n"
    "VAR x : boolean; c : 0..3;\n"
    "ASSIGN init(x) := FALSE; next(x) := TRUE;\n"
    "  init(c) := 0; next(c) := c < 3 ? c + 1 : 3;\n";

struct AgOnly : ::testing::Test {
  ModelEnv m{kModel};

  void SetUp() override {
    ASSERT_TRUE(m.ok);
    OptsHandler_ptr opts = OptsHandler_of(m.env);
    set_ag_only(opts);
    set_forward_search(opts);
    set_counter_examples(opts);
    m.take_out();
    m.take_err();
  }
  Prop_ptr check(const char* text) {
    PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
    auto st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
    const int index = PropDbAccessor_prop_parse_and_add(db, st, text, Prop_Ctl, nullptr);
    EXPECT_GE(index, 0) << text;
    Prop_ptr p = PropDbAccessor_get_prop_at_index(db, index);
    Prop_verify(p);
    return p;
  }
  TraceMgr_ptr traces() const { return TraceMgr_of(m.env); }
};

TEST_F(AgOnly, HoldingFormulaIsTrueWithoutTrace) {
  Prop_ptr p = check("AG (c = 0 -> !x)");
  EXPECT_EQ(m.take_out(), "-- specification AG (c = 0 -> !x)  is true\n");
  EXPECT_EQ(Prop_get_status(p), Prop_True);
  EXPECT_EQ(TraceMgr_get_size(traces()), 0);
}

TEST_F(AgOnly, ViolationGivesAShortestTraceFromAnInitialState) {
  struct Case {
    const char* text;
    unsigned steps;  // states in the trace
  };
  // A violation at distance 0 gives a single initial state; c = 2 is met
  // first at distance 2, so the trace has three states.
  const Case cases[] = {{"AG x", 1}, {"AG c < 2", 3}};
  for (const Case& c : cases) {
    const int before = TraceMgr_get_size(traces());
    Prop_ptr p = check(c.text);
    const std::string out = m.take_out();
    EXPECT_NE(out.find(std::string("is false\n-- as demonstrated by the following execution sequence\n")),
              std::string::npos)
        << out;
    EXPECT_EQ(Prop_get_status(p), Prop_False);
    ASSERT_EQ(TraceMgr_get_size(traces()), before + 1) << c.text;
    Trace_ptr tr = TraceMgr_get_trace_at_index(traces(), before);
    EXPECT_EQ(Trace_get_length(tr) + 1, c.steps) << c.text;
    EXPECT_STREQ(Trace_get_desc(tr), "AG Only counterexample");
    EXPECT_EQ(Trace_get_type(tr), TRACE_TYPE_CNTEXAMPLE);
    EXPECT_EQ(Prop_get_trace(p), Trace_get_id(tr));
    // The first state is initial: x FALSE and c 0.
    EXPECT_NE(out.find("x = FALSE"), std::string::npos) << out;
    EXPECT_NE(out.find("c = 0"), std::string::npos) << out;
  }
}

TEST_F(AgOnly, WithoutCounterexamplesOnlyTheVerdictIsPrinted) {
  unset_counter_examples(OptsHandler_of(m.env));
  Prop_ptr p = check("AG x");
  EXPECT_EQ(m.take_out(), "-- specification AG x  is false\n");
  EXPECT_EQ(Prop_get_status(p), Prop_False);
  EXPECT_EQ(TraceMgr_get_size(traces()), 0);
}

TEST_F(AgOnly, FormulasOutsideTheFormKeepTheirStatus) {
  // Refused by the pre-check (two AG side by side, another temporal
  // operator), and formulas the check cannot decide (no AG at the top).
  // AG (AG x) and AG x & AG y reach the check merged into one AG.
  for (const char* text : {"AG x | AG c < 2", "AG EX x", "EF x", "TRUE", "AG x | c = 0", "!(AG x)"}) {
    Prop_ptr p = check(text);
    EXPECT_EQ(m.take_out(), "") << text;
    EXPECT_NE(m.take_err().find("is not an AG-only formula: Skipped"), std::string::npos) << text;
    EXPECT_EQ(Prop_get_status(p), Prop_Unchecked) << text;
  }
  EXPECT_EQ(TraceMgr_get_size(traces()), 0);
}

// The property line is written before the check runs, so on a shared
// stream the logs of the evaluation come after it.
TEST_F(AgOnly, PropertyLineComesBeforeTheEvaluationLogs) {
  OStream_ptr log = Logger_get_ostream(Logger_of(m.env));
  FILE* saved = OStream_reset_stream(log);
  OStream_set_stream(log, m.out);
  set_verbose_level(OptsHandler_of(m.env), 2);
  check("AG c < 3");
  set_verbose_level(OptsHandler_of(m.env), 0);
  OStream_reset_stream(log);
  OStream_set_stream(log, saved);
  const std::string all = m.take_out();
  EXPECT_EQ(all.rfind("evaluating specification AG c < 3  \n"
                      "-- specification AG c < 3  \ncomputing reachable state space\ndone\nis false\n",
                      0),
            0u)
      << all;
}

}  // namespace
