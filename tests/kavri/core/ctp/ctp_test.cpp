// Trace property sets: which traces falsify which invariants, by SAT and
// by SMT checks, against a direct evaluation of each invariant on each
// state of the trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/ctp/ctp.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Three counterexample traces (of the first three invariants) and six
// invariants, the last two of them true.
const char* const kModel =
    "MODULE main\nVAR x : 0..7; b : boolean;\nASSIGN init(x) := 0; next(x) := (x + 1) mod 8;\n"
    "init(b) := FALSE; next(b) := !b;\n"
    "INVARSPEC x < 3;\nINVARSPEC x < 5;\nINVARSPEC !(b & x = 3);\nINVARSPEC x != 2;\n"
    "INVARSPEC x < 8;\nINVARSPEC b -> x != 0;\n";

struct CtpEnv {
  ModelEnv m;
  std::vector<Prop_ptr> props;
  std::vector<Trace_ptr> traces;
  explicit CtpEnv(const char* text) : m(text)
  {
    if (!m.ok) return;
    set_counter_examples(OptsHandler_of(m.env));
    auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(m.env, ENV_PROP_DB);
    const int n = ProblemDbAccessor_count_problems((ProblemDbAccessor_ptr)db);
    for (int i = 0; i < n; ++i) props.push_back(PropDbAccessor_get_prop_at_index(db, i));
    // Witnesses of the first three invariants.
    for (int i = 0; i < 3; ++i) {
      Prop_set_scalar_sexp_fsm(props[i], (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM));
      Prop_set_bdd_fsm(props[i], m.fsm());
      Prop_verify(props[i]);
      auto mgr = (TraceMgr_ptr)TarvoEnv_get_value(m.env, ENV_TRACE_MGR);
      traces.push_back(TraceMgr_get_trace_at_index(mgr, Prop_get_trace(props[i]) - 1));
    }
    // The last one is known true.
    Prop_set_status(props[5], Prop_True);
  }
  ~CtpEnv()
  {
    if (m.ok) Ctp_quit(m.env);
  }
  Olist_ptr prop_list(int from, int to)
  {
    Olist_ptr l = Olist_create();
    for (int i = from; i < to; ++i) Olist_append(l, props[i]);
    return l;
  }
  Olist_ptr trace_list()
  {
    Olist_ptr l = Olist_create();
    for (Trace_ptr t : traces) Olist_append(l, t);
    return l;
  }
};

// The states the traces visit: x counts 0, 1, 2, ... with b alternating,
// so a trace of length k falsifies exactly the invariants some of its
// states break.
std::string expected_by_property(CtpEnv& c)
{
  std::string r;
  for (Prop_ptr p : c.props) {
    for (Trace_ptr t : c.traces) {
      const int len = (int)Trace_get_length(t);
      bool falsified = false;
      for (int x = 0; x <= len; ++x) {
        const bool b = x % 2 == 1;
        const int i = Prop_get_index(p);
        const bool holds = i == 0 ? x < 3 : i == 1 ? x < 5 : i == 2 ? !(b && x == 3) : i == 3 ? x != 2 : true;
        falsified = falsified || !holds;
      }
      if (falsified && Prop_get_index(p) != 5) {
        r += "Property " + std::to_string(Prop_get_index(p)) + " is falsified by Trace " +
             std::to_string(Trace_get_id(t)) + "\n";
      }
    }
  }
  return r;
}

TEST(Ctp, FalsifyingPairsBySatAndSmt)
{
  for (bool smt : {false, true}) {
    CtpEnv c(kModel);
    ASSERT_TRUE(c.m.ok);
    ASSERT_EQ(c.props.size(), 6u);
    const std::string expected = expected_by_property(c);
    c.m.take_out();
    c.m.take_err();
    Olist_ptr props = c.prop_list(0, 6);
    Olist_ptr traces = c.trace_list();
    Ctp_run(c.m.env, StreamMgr_of(c.m.env), props, traces, smt, CTP_OUTPUT_BY_PROPERTY);
    EXPECT_EQ(c.m.take_err(), "-- Note that Trace Property Set considers only INVARSPEC properties\n");
    EXPECT_EQ(c.m.take_out(), expected) << (smt ? "smt" : "sat");
    // The unchecked invariant x != 2 became false with its first falsifying trace.
    EXPECT_EQ(Prop_get_status(c.props[3]), Prop_False);
    EXPECT_EQ(Prop_get_status(c.props[4]), Prop_Unchecked);
    // A second run with nothing new reports the same.
    Ctp_run(c.m.env, StreamMgr_of(c.m.env), props, traces, smt, CTP_OUTPUT_BY_PROPERTY);
    EXPECT_EQ(c.m.take_out(), "No new Properties or Traces, so skipping computation\n" + expected);
    Olist_destroy(props);
    Olist_destroy(traces);
  }
}

TEST(Ctp, ReportsByTraceAndXml)
{
  CtpEnv c(kModel);
  ASSERT_TRUE(c.m.ok);
  Olist_ptr none = c.prop_list(4, 6);  // true and known-true invariants
  Olist_ptr traces = c.trace_list();
  c.m.take_out();
  ctp_worker(c.m.env, StreamMgr_of(c.m.env), none, traces, true, CTP_OUTPUT_XML);
  EXPECT_EQ(c.m.take_out(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<trace-property-set>\n</trace-property-set>");
  Olist_ptr first = c.prop_list(0, 1);
  ctp_worker(c.m.env, StreamMgr_of(c.m.env), first, traces, true, CTP_OUTPUT_BY_TRACE);
  const std::string by_trace = c.m.take_out();
  // Every witness reaches x = 3, which breaks property 0 (x < 3).
  for (Trace_ptr t : c.traces) {
    EXPECT_NE(by_trace.find("Trace " + std::to_string(Trace_get_id(t)) + " falsifies Property 0\n"),
              std::string::npos)
        << by_trace;
  }
  ctp_worker(c.m.env, StreamMgr_of(c.m.env), first, traces, true, CTP_OUTPUT_XML);
  const std::string xml = c.m.take_out();
  EXPECT_NE(xml.find("\t<node result=\"TRUE\">\n\t\t<propertyid>0</propertyid>\n\t\t<traceid>"), std::string::npos)
      << xml;
  EXPECT_EQ(xml.find("<propertyname>"), std::string::npos);
  Olist_destroy(none);
  Olist_destroy(first);
  Olist_destroy(traces);
}

// The reports visit the properties in the order of a table hashed by the
// property's index modulo its size (11 at first; a later entry goes first
// in its bin): with 13 properties, 11 comes before 0 and 12 before 1.
TEST(Ctp, ReportsFollowTheHashTable)
{
  std::string text = "MODULE main\nVAR x : 0..7;\nASSIGN init(x) := 0; next(x) := (x + 1) mod 8;\n";
  for (int i = 0; i < 13; ++i) text += "INVARSPEC x < 3;\n";
  CtpEnv c(text.c_str());
  ASSERT_TRUE(c.m.ok);
  ASSERT_EQ(c.props.size(), 13u);
  Olist_ptr props = c.prop_list(0, 13);
  Olist_ptr traces = c.trace_list();
  c.m.take_out();
  ctp_worker(c.m.env, StreamMgr_of(c.m.env), props, traces, false, CTP_OUTPUT_BY_PROPERTY);
  std::string expected;
  for (int i : {11, 0, 12, 1, 2, 3, 4, 6, 7, 8, 9, 10}) {  // 5 is known true
    for (Trace_ptr t : c.traces) {
      expected += "Property " + std::to_string(i) + " is falsified by Trace " + std::to_string(Trace_get_id(t)) + "\n";
    }
  }
  EXPECT_EQ(c.m.take_out(), expected);
  Olist_destroy(props);
  Olist_destroy(traces);
}

// Invariants over next values are checked on each transition of the trace
// (the values of the following step read as next values); a named property
// gives its name in the XML report; the report goes to the stream manager
// of the first run.
TEST(Ctp, TransitionInvariantsAndNames)
{
  const char* text = "MODULE main\nVAR x : 0..7;\nASSIGN init(x) := 0; next(x) := (x + 1) mod 8;\n"
                     "INVARSPEC NAME small := x < 3;\nINVARSPEC next(x) != 3;\nINVARSPEC next(x) = (x + 1) mod 8;\n"
                     "INVARSPEC next(x) != 4;\n";
  for (bool smt : {false, true}) {
    ModelEnv m(text);
    ASSERT_TRUE(m.ok);
    set_counter_examples(OptsHandler_of(m.env));
    auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(m.env, ENV_PROP_DB);
    Prop_ptr small = PropDbAccessor_get_prop_at_index(db, 0);
    Prop_set_scalar_sexp_fsm(small, (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM));
    Prop_set_bdd_fsm(small, m.fsm());
    Prop_verify(small);
    ASSERT_EQ(Prop_get_status(small), Prop_False);
    auto mgr = (TraceMgr_ptr)TarvoEnv_get_value(m.env, ENV_TRACE_MGR);
    Trace_ptr t = TraceMgr_get_trace_at_index(mgr, Prop_get_trace(small) - 1);
    ASSERT_EQ(Trace_get_length(t), 3u);  // x = 0, 1, 2, 3
    Olist_ptr props = Olist_create();
    for (int i = 0; i < 4; ++i) Olist_append(props, PropDbAccessor_get_prop_at_index(db, i));
    Olist_ptr traces = Olist_create();
    Olist_append(traces, t);
    m.take_out();
    ctp_worker(m.env, StreamMgr_of(m.env), props, traces, smt, CTP_OUTPUT_XML);
    const std::string xml = m.take_out();
    const std::string id = std::to_string(Trace_get_id(t));
    // The witness of x < 3 (without a check), and next(x) != 3 on the
    // step from 2 to 3; x goes to 4 only after the trace's end.
    EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<trace-property-set>\n"
                   "\t<node result=\"TRUE\">\n\t\t<propertyid>0</propertyid>\n\t\t<propertyname>small</propertyname>\n"
                   "\t\t<traceid>" + id + "</traceid>\n\t</node>\n"
                   "\t<node result=\"TRUE\">\n\t\t<propertyid>1</propertyid>\n"
                   "\t\t<traceid>" + id + "</traceid>\n\t</node>\n</trace-property-set>")
        << (smt ? "smt" : "sat");
    EXPECT_EQ(Prop_get_status(PropDbAccessor_get_prop_at_index(db, 1)), Prop_False);
    EXPECT_EQ(Prop_get_status(PropDbAccessor_get_prop_at_index(db, 2)), Prop_Unchecked);
    Ctp_quit(m.env);
    Olist_destroy(props);
    Olist_destroy(traces);
  }
}

// A trace step without a value for a declared state variable stops the
// check with the complete-trace error.
TEST(Ctp, IncompleteTraceStops)
{
  ModelEnv m("MODULE main\nVAR x : 0..7; b : boolean;\nASSIGN init(x) := 0; next(x) := (x + 1) mod 8;\n"
             "INVARSPEC x < 3;\n");
  ASSERT_TRUE(m.ok);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  // The model's variables x and b, in declaration order.
  NodeList_ptr language = NodeList_copy(SexpFsm_get_vars_list((SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM)));
  ASSERT_EQ(NodeList_get_length(language), 2);
  node_ptr x = (node_ptr)NodeList_get_elem_at(language, NodeList_get_first_iter(language));
  Trace_ptr t = Trace_create(st, "partial", TRACE_TYPE_CNTEXAMPLE, language, false);
  NodeList_destroy(language);
  Trace_step_put_value(t, Trace_first_iter(t), x, ExprMgr_number(em, 0));
  TraceMgr_register_trace((TraceMgr_ptr)TarvoEnv_get_value(m.env, ENV_TRACE_MGR), t);
  auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(m.env, ENV_PROP_DB);
  Olist_ptr props = Olist_create();
  Olist_append(props, PropDbAccessor_get_prop_at_index(db, 0));
  Olist_ptr traces = Olist_create();
  Olist_append(traces, t);
  m.take_err();
  const bool ran = ErrorMgr_protect(ErrorMgr_of(m.env), [&] { ctp_worker(m.env, StreamMgr_of(m.env), props, traces, true, 1); });
  EXPECT_FALSE(ran);
  EXPECT_NE(m.take_err().find("A complete trace is required; no value found for the following variable: b"),
            std::string::npos);
  Ctp_quit(m.env);
  Olist_destroy(props);
  Olist_destroy(traces);
}

}  // namespace
