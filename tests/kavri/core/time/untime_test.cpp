// The untiming translation: the discrete model's shape, the checks of timed
// invariants and reserved names, and invariant verdicts on the discrete
// model (SMT bounded model checking) against a direct explicit exploration
// of generated timed models with clocks and urgency, with every timed
// counterexample replayed on the timed semantics.
#include "campaign.h"
#include <gtest/gtest.h>

#include "kavri/core/parvend/bmc/TruxEvaluator.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/trace/TraceMgr.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kavri/core/reqan/reqan.h"
#include "kavri/core/time/dependency/DivergingVars.h"
#include "kavri/core/time/hrc/dumpers/TimedHrcDumperSmv.h"
#include "kavri/core/time/infinite_trace/InfiniteTrace.h"
#include "kavri/core/time/trace/TimedTrace.h"
#include "kavri/core/time/untime/TranslateUntime.h"
#include "kavri/core/time/wff/rewrite/WffAtExprRewriter.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "timed_env.h"

namespace {

TEST(Untime, DiscreteModelShape)
{
  TimedModel m(
      "@TIME_DOMAIN discrete\nMODULE main\nVAR c : clock; s : {a, b}; n : 0..3 noncontinuous;\nIVAR go : boolean;\n"
      "INIT c = 0 & s = a;\nINVAR s = a -> c <= 3;\nURGENT s = b;\n"
      "TRANS (s = a & go & next(s) = b & next(c) = 0) | (s = b & next(s) = a & next(c) = c);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  const std::string text = TranslateUntime_get_model_text(t);
  // The clock becomes an integer advancing with time; the input stays free on
  // elapses; the noncontinuous variable is out of the frame condition; time
  // cannot elapse while the urgent condition holds.
  EXPECT_NE(text.find("c : integer;"), std::string::npos) << text;
  EXPECT_NE(text.find("__delta : integer;"), std::string::npos) << text;
  EXPECT_NE(text.find("next(c) = c + __delta"), std::string::npos) << text;
  EXPECT_NE(text.find("next(s) = s"), std::string::npos) << text;
  EXPECT_EQ(text.find("next(n) = n"), std::string::npos) << text;
  EXPECT_EQ(text.find("next(go)"), std::string::npos) << text;
  EXPECT_NE(text.find("(s = b -> __delta = 0)"), std::string::npos) << text;
  EXPECT_NE(text.find("& (time = 0 & __iota)"), std::string::npos) << text;
  // The clock and time diverge, with the thresholds of the constraints.
  hash_ptr div = TranslateUntime_get_diverging_map(t);
  ASSERT_NE(div, nullptr);
  TarvoEnv_ptr d = translate_untime_get_disc_env(t);
  auto conditions = [&](node_ptr v) {
    NodeList_ptr l = DivergingVars_get(div, v);
    std::string r = l == nullptr ? "removed" : "";
    if (l != nullptr) {
      NODE_LIST_FOREACH(l, it)
      {
        char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(d, ENV_WFF_PRINTER), (node_ptr)NodeList_get_elem_at(l, it));
        r += std::string(s) + ";";
        free(s);
      }
    }
    return r;
  };
  const std::string c_conditions = conditions(NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(d, ENV_NODE_MGR), DOT, nullptr,
      NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(d, ENV_NODE_MGR), ATOM,
                        (node_ptr)UStringMgr_find_string((UStringMgr_ptr)TarvoEnv_get_value(d, ENV_STRING_MGR), "c"), nullptr)));
  EXPECT_NE(c_conditions.find("c > 3;"), std::string::npos) << c_conditions;
  EXPECT_NE(c_conditions.find("__delta >= 0;"), std::string::npos) << c_conditions;
  EXPECT_NE(conditions(kavri_translate_untime_get_time_var(t)).find("__delta >= 0;"), std::string::npos);
  // The destination model is the discrete environment's flat hierarchy, over
  // a table with the source's layer in its class.
  auto dst = (FlatHierarchy_ptr)TarvoEnv_get_value(d, ENV_FLAT_HIERARCHY);
  ASSERT_NE(dst, nullptr);
  SymbTable_ptr dst_st = FlatHierarchy_get_symb_table(dst);
  EXPECT_STREQ(SymbTable_get_default_layers_class_name(dst_st), "Model Class");
  EXPECT_STREQ(SymbTable_get_class_of_layer(dst_st, "model"), "Model Class");
  // The discrete model's traces are executed by the infinite-trace executors.
  TraceMgr_ptr disc_traces = TraceMgr_of(d);
  EXPECT_STREQ(TraceMgr_get_complete_trace_executor_desc(disc_traces, "smt"), "SMT complete infinite trace execution");
  EXPECT_STREQ(TraceMgr_get_partial_trace_executor_desc(disc_traces, "smt"), "SMT partial infinite trace execution (no restart)");
  EXPECT_STREQ(TraceMgr_get_partial_trace_executor_desc(disc_traces, "smt_r"), "SMT partial infinite trace execution (restart)");
  // A second setup replaces the translator; at verbose level 2 the
  // translation reports its phases in order.
  OStream_ptr log = Logger_get_ostream(Logger_of(m.env));
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  FILE* saved = OStream_reset_stream(log);
  OStream_set_stream(log, f);
  set_verbose_level(OptsHandler_of(m.env), 2);
  ASSERT_EQ(TimePkg_setup_time(m.env), 0);
  set_verbose_level(OptsHandler_of(m.env), 0);
  OStream_reset_stream(log);
  OStream_set_stream(log, saved);
  fclose(f);
  std::string logged = buf;
  free(buf);
  size_t at = 0;
  for (const char* phase : {"start untiming", "populate destination symbol table",
                            "translate source into destination constraints", "translate INIT constraints",
                            "translate TRANS constraints", "translate INVAR constraints", "translate ASSIGN constraints"}) {
    at = logged.find(std::string("TranslateUntime: ") + phase + "\n\n", at);
    EXPECT_NE(at, std::string::npos) << phase << "\n" << logged;
  }
  EXPECT_TRUE(TarvoEnv_has_value(m.env, ENV_TRANSLATE_UNTIME));
  // The timed model's traces are executed over the translator, one set of
  // executors however often it is set up.
  TraceMgr_ptr traces = TraceMgr_of(m.env);
  EXPECT_STREQ(TraceMgr_get_complete_trace_executor_desc(traces, "timed"), "Timed SMT complete trace execution");
  EXPECT_STREQ(TraceMgr_get_partial_trace_executor_desc(traces, "timed"), "Timed SMT partial trace execution (no restart)");
  EXPECT_STREQ(TraceMgr_get_partial_trace_executor_desc(traces, "timed_r"), "Timed SMT partial trace execution (restart)");
  int timed_ids = 0;
  string_ptr* ids = TraceMgr_get_partial_trace_executor_ids_by_registration(traces);
  for (string_ptr* id = ids; *id != nullptr; ++id) {
    const std::string name = UStringMgr_get_string_text(*id);
    timed_ids += name == "timed" || name == "timed_r";
  }
  MMfree(ids);
  EXPECT_EQ(timed_ids, 2);
  TimePkg_clear_time(m.env);
}

TEST(Untime, RefusedModels)
{
  const std::string head = "@TIME_DOMAIN discrete\nMODULE main\nVAR c : clock; x : 0..9;\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"INVAR x > 3 -> c <= 5;\n", ""},
      {"INVAR c <= 5 | x > 3;\n", "The invariant can not contain `Clock`"},
      {"INVAR x > 3 -> c != 5;\n", "is not a convex formula"},
      {"INVAR c > 3 -> x = 1;\n", "can not contain `clock` type on the left side"},
      {"VAR __iota : boolean;\n", "Invalid usage of reserved word: __iota\n"},
      {"IVAR __delta : boolean;\n", "Invalid usage of reserved word: __delta\n"},
      {"DEFINE __is_timed_trans := TRUE;\n", "Invalid usage of reserved word: __is_timed_trans\n"},
  };
  for (const auto& [tail, message] : cases) {
    TimedModel m(head + tail);
    ASSERT_TRUE(m.ok) << tail << m.take_err();
    const int r = TimePkg_setup_time(m.env);
    const std::string err = m.take_err();
    if (message.empty()) {
      EXPECT_EQ(r, 0) << tail << err;
    } else {
      EXPECT_EQ(r, 1) << tail;
      EXPECT_NE(err.find(message), std::string::npos) << tail << err;
      EXPECT_FALSE(TarvoEnv_has_value(m.env, ENV_TRANSLATE_UNTIME));
    }
    TimePkg_clear_time(m.env);
  }
  // `time` outside a comparison.
  {
    TimedModel m(head);
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(TimePkg_setup_time(m.env), 0);
    auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
    node_ptr bad = m.find(PLUS, m.find(TIME), m.num(1));
    node_ptr ok = m.find(GE, m.find(TIME), m.num(3));
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { TranslateUntime_trans_expression(t, bad, nullptr, nullptr); }));
    EXPECT_NE(m.take_err().find("usage of builtin `time` allowed only"), std::string::npos);
    node_ptr r = nullptr;
    EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { r = TranslateUntime_trans_expression(t, ok, nullptr, nullptr); }));
    EXPECT_EQ(r, nullptr);  // a time comparison cannot be a constraint
    // Nor a monitor: null, with the message on the given stream, and no
    // monitor left for the untimed model.
    FILE* err = tmpfile();
    node_ptr until = m.find(LT, m.find(TIME_UNTIL, m.find(GT, m.var("x"), m.num(1))), m.num(3));
    EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { r = TranslateUntime_trans_expression(t, until, nullptr, err); }));
    EXPECT_EQ(r, nullptr);
    rewind(err);
    char line[256] = "";
    EXPECT_NE(fgets(line, sizeof line, err), nullptr);
    EXPECT_STREQ(line, "Constraint cannot contain `time at` operators\n");
    fclose(err);
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    EXPECT_EQ(TimePkg_write_untimed_model(m.env, out, false), 0);
    fclose(out);
    EXPECT_EQ(std::string(buf).find("__time_at_"), std::string::npos);
    free(buf);
    TimePkg_clear_time(m.env);
  }
  // An input clock is a state variable of the discrete model, advancing with
  // time; a model without INIT starts at time 0 in a time point.
  {
    TimedModel m("@TIME_DOMAIN continuous\nMODULE main\nVAR x : 0..3;\nIVAR ic : clock;\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
    const std::string text =
        TranslateUntime_get_model_text((TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME));
    EXPECT_LT(text.find("  ic : real;\n"), text.find("IVAR\n")) << text;
    EXPECT_NE(text.find("  time : real;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("next(ic) = ic + __delta"), std::string::npos) << text;
    EXPECT_NE(text.find("__delta : real;"), std::string::npos) << text;
    EXPECT_NE(text.find("INIT (time = 0 & __iota);"), std::string::npos) << text;
    TimePkg_clear_time(m.env);
  }
  // An untimed model has no discrete translation.
  TimedModel plain("MODULE main\nVAR x : 0..3;\n");
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(TimePkg_setup_time(plain.env), 1);
  EXPECT_EQ(plain.take_err(), "");
}

// The monitors and triggers a translation meets are declared in the layer
// it is given (one declaration for two properties reading the same
// monitor); with a layer, an expression keeps its monitors and drops their
// constraints, while a time comparison still refuses it.
TEST(Untime, GeneratedSymbolsGoToTheGivenLayer)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR c : clock; x : 0..9;\nINIT c = 0;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  TarvoEnv_ptr d = translate_untime_get_disc_env(t);
  auto dst = (SymbTable_ptr)TarvoEnv_get_value(d, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_create_layer(dst, "props", SYMB_LAYER_POS_BOTTOM);
  auto names = [&] {
    std::vector<std::string> r;
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
      SymbType_ptr type = SymbTable_get_var_type(dst, v);
      char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(d, ENV_WFF_PRINTER), v);
      r.push_back(text + std::string(SymbType_is_boolean(type) ? ":bool" : SymbType_is_integer(type) ? ":int" : ":other"));
      free(text);
    }
    return r;
  };
  node_ptr p = m.find(GT, m.var("x"), m.num(1));
  node_ptr bound = m.find(TWODOTS, m.num(0), m.num(5));
  for (int round = 0; round < 2; ++round) {
    Prop_ptr prop = Prop_create_partial(m.env, m.find(OP_FUTURE, p, bound), Prop_Ltl);
    Prop_ptr dp = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { dp = TranslateBase_trans_property((TranslateBase_ptr)t, prop, layer); }))
        << m.take_err();
    ASSERT_NE(dp, nullptr);
    const std::vector<std::string> declared = names();
    ASSERT_EQ(declared.size(), 1u) << round;
    // The second property reuses the monitor and still carries its
    // defining constraint.
    char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(d, ENV_WFF_PRINTER), Prop_get_expr(dp));
    EXPECT_NE(std::string(text).find("next(" + declared[0].substr(0, declared[0].rfind(':')) + ")"), std::string::npos)
        << round << ": " << text;
    free(text);
    EXPECT_EQ(declared[0].rfind("\"__time_at_", 0), 0u) << declared[0];
    EXPECT_NE(declared[0].find(":int"), std::string::npos) << declared[0];
    Prop_destroy(dp);
    Prop_destroy(prop);
  }
  node_ptr at = m.find(AT_NEXT, m.var("x"), m.find(GT, m.var("c"), m.num(2)));
  node_ptr r = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    r = TranslateUntime_trans_expression(t, m.find(EQUAL, at, m.num(3)), layer, nullptr);
  })) << m.take_err();
  EXPECT_NE(r, nullptr);
  EXPECT_EQ(names().size(), 2u);
  EXPECT_NE(names()[1].find("__at_trigger_"), std::string::npos);
  EXPECT_NE(names()[1].find(":bool"), std::string::npos);
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    r = TranslateUntime_trans_expression(t, m.find(GE, m.find(TIME), m.num(3)), layer, nullptr);
  }));
  EXPECT_EQ(r, nullptr);
  TimePkg_clear_time(m.env);
}

// A discrete lasso becomes an infinite trace: the prefix as it is, the
// clock and time in the loop as relations over the step's delta.
TEST(Untime, InfiniteTraceOfADiscreteLasso)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR c : clock; s : {a, b};\nINIT c = 0 & s = a;\n"
               "TRANS (s = a & next(s) = b & next(c) = 0) | (s = b & next(s) = a & next(c) = c);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  TarvoEnv_ptr d = translate_untime_get_disc_env(t);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(d, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(d, ENV_STRING_MGR);
  auto name = [&](const char* n) {
    return NodeMgr_find_node(nodes, DOT, nullptr, NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, n), nullptr));
  };
  auto num = [&](int v) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(v), nullptr); };
  // The discrete model's traces are evaluated over its SMT encoding.
  EXPECT_TRUE(TruxEvaluator_works_through(TraceMgr_get_evaluator(TraceMgr_of(d)), Trux_get_trux_encoding(d)));
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(d, ENV_FLAT_HIERARCHY);
  NodeList_ptr symbols = NodeList_create();
  for (const char* n : {"c", "time", "__iota", "__delta"}) NodeList_append(symbols, name(n));
  Trace_ptr lasso = Trace_create(FlatHierarchy_get_symb_table(fh), "lasso", TRACE_TYPE_CNTEXAMPLE, symbols, true);
  // (time, c, delta into the step): 0,0 -> 2,2 (+2) -> 2,0 (+0, loop start) -> 5,3 (+3)
  const int rows[4][3] = {{0, 0, -1}, {2, 2, 2}, {2, 0, 0}, {5, 3, 3}};
  std::vector<TraceIter> steps;
  for (int i = 0; i < 4; ++i) {
    TraceIter st = i == 0 ? Trace_first_iter(lasso) : Trace_append_step(lasso);
    Trace_step_put_value(lasso, st, name("time"), num(rows[i][0]));
    Trace_step_put_value(lasso, st, name("c"), num(rows[i][1]));
    if (rows[i][2] >= 0) Trace_step_put_value(lasso, st, name("__delta"), num(rows[i][2]));
    steps.push_back(st);
  }
  Trace_freeze(lasso);
  Trace_step_force_loopback(lasso, steps[2]);
  NodeList_ptr div = NodeList_create();
  NodeList_append(div, name("c"));
  InfiniteTrace_ptr inf = kavri_translate_untime_build_infinite_trace(t, lasso, div);
  EXPECT_EQ(NodeList_get_length(div), 2);  // time joined the list
  EXPECT_EQ(NodeList_get_length(InfiniteTrace_get_diverging_symbs(inf)), 2);
  auto text = [&](node_ptr n) {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(d, ENV_WFF_PRINTER), n);
    std::string r = s;
    free(s);
    return r;
  };
  TraceIter s1 = Trace_first_iter(TRACE(inf)), s2 = TraceIter_get_next(s1), s3 = TraceIter_get_next(s2),
            s4 = TraceIter_get_next(s3);
  EXPECT_EQ(text(Trace_step_get_value(TRACE(inf), s2, name("c"))), "2");
  EXPECT_EQ(text(Trace_step_get_value(TRACE(inf), s3, name("c"))), "c + 0");
  EXPECT_EQ(text(Trace_step_get_value(TRACE(inf), s4, name("c"))), "c + 3");
  EXPECT_EQ(text(Trace_step_get_value(TRACE(inf), s4, name("time"))), "time + 3");
  EXPECT_TRUE(Trace_step_is_loopback(TRACE(inf), s3));
  EXPECT_FALSE(Trace_step_is_loopback(TRACE(inf), s2));
  // The engine's symbols are followed by the model's defines.
  EXPECT_TRUE(Trace_symbol_in_language(TRACE(inf), name("__is_timed_trans")));
  EXPECT_EQ(NodeList_get_length(Trace_get_symbols(TRACE(inf))), 5);
  {
    // In the timed trace a loop step's time is a relation over the builtin
    // time.
    TimedTrace_ptr tl = kavri_translate_untime_trace(t, TRACE(inf));
    char* st = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER),
                           TimedTrace_get_time(tl, Trace_last_iter(TRACE(tl))));
    EXPECT_STREQ(st, "time + 3");
    free(st);
    TimedTrace_destroy(tl);
  }
  InfiniteTrace_destroy(inf);
  NodeList_destroy(div);
  // The timed trace of the lasso keeps its rigid-function values.
  node_ptr app = NodeMgr_find_node(nodes, NFUNCTION, name("f"), NodeMgr_find_node(nodes, CONS, num(1), nullptr));
  ASSERT_TRUE(Trace_rigidfunctions_put_value(lasso, app, num(7)));
  TimedTrace_ptr timed = kavri_translate_untime_trace(t, lasso);
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(TRACE(timed));
  ASSERT_EQ(NodeList_get_length(rigid), 1);
  EXPECT_EQ(text(cdr((node_ptr)NodeList_get_elem_at(rigid, NodeList_get_first_iter(rigid)))), "7");
  NodeList_destroy(rigid);
  EXPECT_TRUE(Trace_step_is_loopback(TRACE(timed), TraceIter_get_next(TraceIter_get_next(Trace_first_iter(TRACE(timed))))));
  // and so does its discretisation, over time, __iota, __delta and then
  // the timed trace's symbols (or the ones asked for).
  Trace_ptr back = TranslateUntime_discretize_trace(t, timed, nullptr);
  rigid = Trace_rigidfunctions_get_values(back);
  EXPECT_EQ(NodeList_get_length(rigid), 1);
  NodeList_destroy(rigid);
  auto names_of = [&](Trace_ptr tr) {
    std::string r;
    NODE_LIST_FOREACH(Trace_get_symbols(tr), li) r += text((node_ptr)NodeList_get_elem_at(Trace_get_symbols(tr), li)) + " ";
    return r;
  };
  EXPECT_EQ(names_of(back), "time __iota __delta c ");
  Trace_destroy(back);
  NodeList_ptr only = NodeList_create();
  Trace_ptr none = TranslateUntime_discretize_trace(t, timed, only);
  EXPECT_EQ(names_of(none), "time __iota __delta ");
  Trace_destroy(none);
  NodeList_destroy(only);
  TimedTrace_destroy(timed);
  Trace_destroy(lasso);
  NodeList_destroy(symbols);
  m.take_err();
}

// On a step entered by a time elapse neither the inputs nor the defines that
// read them have a value in the timed trace.
TEST(Untime, TimeStepsCarryNoInputValues)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR c : clock;\nIVAR i : boolean;\nDEFINE di := !i;\n"
               "INIT c = 0;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  TarvoEnv_ptr d = translate_untime_get_disc_env(t);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(d, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(d, ENV_STRING_MGR);
  auto name = [&](const char* n) {
    return NodeMgr_find_node(nodes, DOT, nullptr, NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, n), nullptr));
  };
  auto num = [&](int v) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(v), nullptr); };
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(d, ENV_FLAT_HIERARCHY);
  NodeList_ptr symbols = NodeList_create();
  for (const char* n : {"c", "time", "__iota", "__delta", "i", "di"}) NodeList_append(symbols, name(n));
  Trace_ptr run = Trace_create(FlatHierarchy_get_symb_table(fh), "run", TRACE_TYPE_CNTEXAMPLE, symbols, true);
  // A discrete step (delta 0), then a time step (delta 2).
  const int deltas[3] = {-1, 0, 2};
  node_ptr tt = NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr);
  node_ptr ff = NodeMgr_find_node(nodes, FALSEEXP, nullptr, nullptr);
  for (int k = 0; k < 3; ++k) {
    TraceIter st = k == 0 ? Trace_first_iter(run) : Trace_append_step(run);
    Trace_step_put_value(run, st, name("c"), num(k == 2 ? 2 : 0));
    Trace_step_put_value(run, st, name("time"), num(k == 2 ? 2 : 0));
    Trace_step_put_value(run, st, name("__iota"), tt);
    if (deltas[k] >= 0) {
      Trace_step_put_value(run, st, name("__delta"), num(deltas[k]));
      Trace_step_put_value(run, st, name("i"), tt);
      Trace_step_put_value(run, st, name("di"), ff);
    }
  }
  TimedTrace_ptr timed = kavri_translate_untime_trace(t, run);
  TraceIter s2 = TraceIter_get_next(Trace_first_iter(TRACE(timed))), s3 = TraceIter_get_next(s2);
  auto src_name = [&](const char* n) { return m.var(n); };
  EXPECT_NE(Trace_step_get_value(TRACE(timed), s2, src_name("i")), nullptr);
  EXPECT_NE(Trace_step_get_value(TRACE(timed), s2, src_name("di")), nullptr);
  EXPECT_EQ(Trace_step_get_value(TRACE(timed), s3, src_name("i")), nullptr);
  EXPECT_EQ(Trace_step_get_value(TRACE(timed), s3, src_name("di")), nullptr);
  // Each step leaves with the delta of the discrete step after it; without a
  // loop the last step has none and no step starts a loop.
  auto number = [](node_ptr n) { return n != nullptr && node_get_type(n) == NUMBER ? node_get_int(n) : -1; };
  EXPECT_EQ(number(TimedTrace_get_delta(timed, Trace_first_iter(TRACE(timed)))), 0);
  EXPECT_EQ(number(TimedTrace_get_delta(timed, s2)), 2);
  EXPECT_EQ(TimedTrace_get_delta(timed, s3), nullptr);
  EXPECT_FALSE(Trace_has_loopback(TRACE(timed)));
  TimedTrace_destroy(timed);
  Trace_destroy(run);
  NodeList_destroy(symbols);
  m.take_err();
}

// The timed SMV dump reads back to a model with the same discrete
// translation.
TEST(Untime, TimedSmvDumpReadsBack)
{
  const char* text =
      "@TIME_DOMAIN discrete\nMODULE main\nVAR c : clock; s : {a, b}; n : 0..3 noncontinuous;\nIVAR go : boolean;\n"
      "INIT c = 0 & s = a;\nINVAR s = a -> c <= 3;\nURGENT s = b;\n"
      "TRANS (s = a & go & next(s) = b & next(c) = 0) | (s = b & next(s) = a & next(c) = c);\n";
  TimedModel m(text);
  ASSERT_TRUE(m.ok) << m.take_err();
  auto root = (HrcNode_ptr)TarvoEnv_get_value(m.env, ENV_HRC_HIERARCHY);
  ASSERT_NE(root, nullptr);
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  HrcDumperSmv_ptr d = TimedHrcDumperSmv_create(m.env, f);
  Hrc_DumpModel(root, HRC_DUMPER(d));
  HrcDumper_destroy(HRC_DUMPER(d));  // closes the stream
  const std::string dump = buf;
  free(buf);
  EXPECT_NE(dump.find("@TIME_DOMAIN discrete"), std::string::npos) << dump;
  EXPECT_NE(dump.find("clock"), std::string::npos) << dump;
  EXPECT_NE(dump.find("0 .. 3 noncontinuous"), std::string::npos) << dump;
  EXPECT_NE(dump.find("URGENT s = b;"), std::string::npos) << dump;
  ASSERT_EQ(TimePkg_setup_time(m.env), 0);
  const std::string first = TranslateUntime_get_model_text((TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME));
  TimedModel back(dump);
  ASSERT_TRUE(back.ok) << dump << back.take_err();
  ASSERT_EQ(TimePkg_setup_time(back.env), 0) << back.take_err();
  EXPECT_EQ(TranslateUntime_get_model_text((TranslateUntime_ptr)TarvoEnv_get_value(back.env, ENV_TRANSLATE_UNTIME)),
            first);
}

/* ---------------------------------------------- generated timed models */

// A timed automaton with locations 0..2 and clocks x, y: edges with guards
// on one clock and resets, location invariants x <= k, an urgent location
// (URGENT conditions may not mention clocks) and a reachability question.
struct Edge {
  int from, to;
  int clock;   // -1 no guard
  int op;      // 0 <=, 1 >=, 2 =
  int k;
  bool reset[2];
};

struct Automaton {
  std::vector<Edge> edges;
  int inv[3];          // -1 none, else x <= inv[l]
  int urgent_loc = -1; // no time elapses in location urgent_loc
  int bad_loc = 0, bad_clock = 0, bad_k = 0;  // property: !(l = bad_loc & clock >= bad_k), clock 2 is `time`
  int cap = 0;          // clock values above every constant are equivalent
};

const char* kClock[3] = {"x", "y", "time"};

std::string smv(const Automaton& a, const char* domain = "discrete")
{
  std::string s = std::string("@TIME_DOMAIN ") + domain + "\nMODULE main\nVAR x : clock; y : clock; l : 0..2;\n";
  s += "INIT l = 0 & x = 0 & y = 0;\n";
  for (int l = 0; l < 3; ++l) {
    if (a.inv[l] >= 0) s += "INVAR l = " + std::to_string(l) + " -> x <= " + std::to_string(a.inv[l]) + ";\n";
  }
  if (a.urgent_loc >= 0) s += "URGENT l = " + std::to_string(a.urgent_loc) + ";\n";
  s += "TRANS FALSE";
  for (const Edge& e : a.edges) {
    s += "\n  | (l = " + std::to_string(e.from);
    if (e.clock >= 0) {
      static const char* ops[] = {" <= ", " >= ", " = "};
      s += " & " + std::string(kClock[e.clock]) + ops[e.op] + std::to_string(e.k);
    }
    s += " & next(l) = " + std::to_string(e.to);
    for (int c = 0; c < 2; ++c) {
      s += std::string(" & next(") + kClock[c] + ") = " + (e.reset[c] ? "0" : kClock[c]);
    }
    s += ")";
  }
  s += ";\n";
  return s;
}

std::string property(const Automaton& a)
{
  return "!(l = " + std::to_string(a.bad_loc) + " & " + kClock[a.bad_clock] + " >= " + std::to_string(a.bad_k) + ")";
}

struct State {
  long long l, c[3];  // clocks x, y and the time, which no edge resets
  bool operator<(const State& o) const { return std::tie(l, c[0], c[1], c[2]) < std::tie(o.l, o.c[0], o.c[1], o.c[2]); }
};

bool invariant_ok(const Automaton& a, const State& s) { return a.inv[s.l] < 0 || s.c[0] <= a.inv[s.l]; }
bool urgent(const Automaton& a, const State& s) { return a.urgent_loc == s.l; }
bool bad(const Automaton& a, const State& s) { return s.l == a.bad_loc && s.c[a.bad_clock] >= a.bad_k; }
bool guard_ok(const Edge& e, const State& s)
{
  if (e.clock < 0) return true;
  const long long v = s.c[e.clock];
  return e.op == 0 ? v <= e.k : (e.op == 1 ? v >= e.k : v == e.k);
}

bool discrete_step(const Automaton& a, const State& s, const State& n)
{
  for (const Edge& e : a.edges) {
    if (e.from != s.l || e.to != n.l || !guard_ok(e, s)) continue;
    bool ok = n.c[2] == s.c[2];
    for (int c = 0; c < 2; ++c) ok = ok && n.c[c] == (e.reset[c] ? 0 : s.c[c]);
    if (ok && invariant_ok(a, n)) return true;
  }
  return false;
}

// Shortest number of steps (discrete transitions and integer delays) to a
// bad state, or -1 when none within `bound`. Clock values are capped at
// a.cap, which no comparison can tell apart from larger values.
int shortest_violation(const Automaton& a, int bound)
{
  auto capped = [&](State s) {
    for (long long& c : s.c) c = std::min<long long>(c, a.cap);  // time too: compared with constants only
    return s;
  };
  State init{0, {0, 0, 0}};
  if (!invariant_ok(a, init)) return -1;
  std::set<State> seen{init};
  std::vector<State> layer{init};
  for (int depth = 0; depth <= bound; ++depth) {
    for (const State& s : layer) {
      if (bad(a, s)) return depth;
    }
    std::vector<State> next;
    for (const State& s : layer) {
      for (const Edge& e : a.edges) {
        if (e.from != s.l || !guard_ok(e, s)) continue;
        State n{e.to, {e.reset[0] ? 0 : s.c[0], e.reset[1] ? 0 : s.c[1], s.c[2]}};
        if (invariant_ok(a, n) && seen.insert(capped(n)).second) next.push_back(capped(n));
      }
      if (urgent(a, s)) continue;
      for (int d = 1; d <= a.cap; ++d) {
        State n{s.l, {s.c[0] + d, s.c[1] + d, s.c[2] + d}};
        if (!invariant_ok(a, n)) break;  // convex: later delays fail too
        if (seen.insert(capped(n)).second) next.push_back(capped(n));
      }
    }
    layer = next;
  }
  return -1;
}

Automaton random_automaton(std::mt19937& rng)
{
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  Automaton a;
  const int n = 2 + pick(4);
  for (int i = 0; i < n; ++i) {
    Edge e;
    e.from = pick(3);
    e.to = pick(3);
    e.clock = pick(3) - 1;
    e.op = pick(3);
    e.k = pick(5);
    e.reset[0] = pick(2) == 0;
    e.reset[1] = pick(3) == 0;
    a.edges.push_back(e);
  }
  for (int& i : a.inv) i = pick(3) == 0 ? 1 + pick(4) : -1;
  if (pick(2) == 0) a.urgent_loc = pick(3);
  a.bad_loc = pick(3);
  a.bad_clock = pick(3);
  a.bad_k = pick(6);
  a.cap = 6;  // above every constant (at most 5)
  return a;
}

struct Rational {
  long long num = 0, den = 1;
};

long long gcd_of(long long a, long long b) { return b == 0 ? (a < 0 ? -a : a) : gcd_of(b, a % b); }

// A numeric constant of a trace: an integer, a fraction ("f'3/2") or a
// decimal real.
Rational rational_of(TimedModel& m, node_ptr v)
{
  Rational r;
  if (v != nullptr && node_get_type(v) == NUMBER) {
    r.num = node_get_int(v);
    return r;
  }
  const std::string text = v != nullptr ? m.text(v) : "";
  if (v != nullptr && node_get_type(v) == NUMBER_FRAC && text.rfind("f'", 0) == 0) {
    const size_t slash = text.find('/');
    r.num = std::stoll(text.substr(2, slash - 2));
    r.den = std::stoll(text.substr(slash + 1));
  } else if (v != nullptr && node_get_type(v) == NUMBER_REAL) {
    const size_t dot = text.find('.');
    std::string digits = text;
    r.den = 1;
    if (dot != std::string::npos) {
      for (size_t i = dot + 1; i < text.size(); ++i) r.den *= 10;
      digits = text.substr(0, dot) + text.substr(dot + 1);
    }
    r.num = std::stoll(digits);
  } else {
    ADD_FAILURE() << "not a number: " << text;
    r.num = -1000;
  }
  const long long g = gcd_of(r.num, r.den);
  if (g > 1) {
    r.num /= g;
    r.den /= g;
  }
  return r;
}

// Every constant of the automaton times `f`.
Automaton scaled(const Automaton& a, long long f)
{
  Automaton b = a;
  for (Edge& e : b.edges) e.k *= f;
  for (int& i : b.inv) i = i >= 0 ? i * f : i;
  b.bad_k *= f;
  b.cap *= f;
  return b;
}

// Replays a timed counterexample on the automaton: the first state is
// initial; a step whose delta is 0 is an edge, any other an elapse of delta
// with no urgency at its source; the time advances by the deltas; the last
// state is a bad time point.
// Answers the common denominator of the trace's values.
long long replay(TimedModel& m, const Automaton& given, TimedTrace_ptr t, const std::string& what,
                 bool ends_bad = true)
{
  // Values may be rationals (continuous time): everything is scaled by the
  // common denominator, the automaton's constants too.
  std::vector<std::vector<Rational>> rows;
  for (TraceIter s = Trace_first_iter(TRACE(t)); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
    node_ptr d = TimedTrace_get_delta(t, s);
    rows.push_back({rational_of(m, Trace_step_get_value(TRACE(t), s, m.var("l"))),
                    rational_of(m, Trace_step_get_value(TRACE(t), s, m.var("x"))),
                    rational_of(m, Trace_step_get_value(TRACE(t), s, m.var("y"))), rational_of(m, TimedTrace_get_time(t, s)),
                    d != nullptr ? rational_of(m, d) : Rational{-1, 1}});
  }
  long long scale = 1;
  for (auto& row : rows) {
    for (Rational& r : row) scale = scale / gcd_of(scale, r.den) * r.den;
  }
  auto at = [&](const Rational& r) { return r.num * (scale / r.den); };
  const Automaton a = scaled(given, scale);
  std::vector<State> states;
  std::vector<long long> times, deltas;
  std::vector<bool> points;
  TraceIter s = Trace_first_iter(TRACE(t));
  for (auto& row : rows) {
    states.push_back(State{row[0].num, {at(row[1]), at(row[2]), at(row[3])}});
    times.push_back(at(row[3]));
    deltas.push_back(row[4].num < 0 ? -1 : at(row[4]));
    points.push_back(node_get_type(TimedTrace_get_iota(t, s)) == TRUEEXP);
    s = TraceIter_get_next(s);
  }
  EXPECT_FALSE(states.empty()) << what;
  if (states.empty()) return scale;
  EXPECT_EQ(states[0].l, 0) << what;
  EXPECT_EQ(states[0].c[0], 0) << what;
  EXPECT_EQ(states[0].c[1], 0) << what;
  EXPECT_EQ(times[0], 0) << what;
  for (size_t i = 0; i < states.size(); ++i) EXPECT_TRUE(invariant_ok(a, states[i])) << what << " step " << i;
  for (size_t i = 0; i + 1 < states.size(); ++i) {
    EXPECT_GE(deltas[i], 0) << what << " step " << i;
    if (deltas[i] == 0) {
      EXPECT_TRUE(discrete_step(a, states[i], states[i + 1])) << what << " step " << i;
      EXPECT_EQ(times[i + 1], times[i]) << what;
    } else {
      EXPECT_FALSE(urgent(a, states[i])) << what << " step " << i;
      EXPECT_EQ(states[i + 1].l, states[i].l) << what << " step " << i;
      for (int c = 0; c < 2; ++c) EXPECT_EQ(states[i + 1].c[c], states[i].c[c] + deltas[i]) << what << " step " << i;
      EXPECT_EQ(times[i + 1], times[i] + deltas[i]) << what;
    }
  }
  EXPECT_TRUE(points.back()) << what;
  if (ends_bad) {
    EXPECT_TRUE(bad(a, states.back())) << what;
  }
  return scale;
}

TEST(Untime, InvariantVerdictsAgreeWithExplicitExploration)
{
  const int rounds = zelk_test::campaign_rounds(30, 250);
  std::mt19937 rng(zelk_test::campaign_seed(2026u));
  int models = 0, checks = 0, violated = 0, replayed = 0, urgent_models = 0, executed = 0, on_time = 0;
  const int ic3_rounds = rounds < 60 ? rounds : 60;
  int ic3_proved = 0, ic3_refuted = 0;
  for (int round = 0; round < rounds; ++round) {
    Automaton a = random_automaton(rng);
    TimedModel m(smv(a));
    ASSERT_TRUE(m.ok) << smv(a) << m.take_err();
    ASSERT_EQ(TimePkg_setup_time(m.env), 0) << smv(a) << m.take_err();
    ++models;
    if (a.urgent_loc >= 0) ++urgent_models;
    for (int k : {0, 2, 5}) {
      Prop_ptr p = Prop_create_from_string(m.env, property(a).c_str(), Prop_Invar);
      ASSERT_NE(p, nullptr);
      Prop_set_status(p, Prop_Unchecked);
      NodeList_ptr props = NodeList_create();
      NodeList_append(props, p);
      ASSERT_EQ(TimePkg_check_invar_properties(m.env, props, k, false, true), 0) << smv(a) << m.take_err();
      NodeList_destroy(props);
      const int expected = shortest_violation(a, k);
      const std::string what = smv(a) + "INVARSPEC " + property(a) + "; k = " + std::to_string(k);
      ++checks;
      if (expected < 0) {
        EXPECT_NE(Prop_get_status(p), Prop_False) << what;
      } else {
        ++violated;
        if (a.bad_clock == 2) ++on_time;
        EXPECT_EQ(Prop_get_status(p), Prop_False) << what << " expected length " << expected;
        if (Prop_get_status(p) == Prop_False) {
          Trace_ptr t = TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(p) - 1);
          ASSERT_NE(t, nullptr);
          ASSERT_EQ(t->kind, TRACE_KIND_TIMED);
          EXPECT_EQ((int)Trace_get_length(t), expected) << what;
          replay(m, a, TIMED_TRACE(t), what);
          ++replayed;
          // The timed executor replays it on the discrete model; a clock
          // value off by one in the last step is refused.
          CompleteTraceExecutor_ptr exec = TraceMgr_get_complete_trace_executor(TraceMgr_of(m.env), "timed");
          ASSERT_NE(exec, nullptr);
          int steps = -2;
          EXPECT_TRUE(CompleteTraceExecutor_execute(exec, t, &steps)) << what << m.take_out();
          EXPECT_EQ(steps, expected) << what;
          if (expected > 0) {
            TimedTrace_ptr bad = TimedTrace_copy(TIMED_TRACE(t), nullptr, true);
            TraceIter last = Trace_last_iter(TRACE(bad));
            node_ptr x = Trace_step_get_value(TRACE(bad), last, m.var("x"));
            Trace_step_put_value(TRACE(bad), last, m.var("x"), m.num(node_get_int(x) + 1));
            EXPECT_FALSE(CompleteTraceExecutor_execute(exec, TRACE(bad), &steps)) << what;
            TimedTrace_destroy(bad);
            ++executed;
          }
          m.take_out();
        }
      }
      Prop_destroy(p);
    }
    // SMT IC3 without a bound: a proof agrees with the exploration up to a
    // depth beyond the BMC bounds above, a counterexample replays.
    if (round < ic3_rounds) {
      Prop_ptr p = Prop_create_from_string(m.env, property(a).c_str(), Prop_Invar);
      Prop_set_status(p, Prop_Unchecked);
      NodeList_ptr props = NodeList_create();
      NodeList_append(props, p);
      const std::string what = smv(a) + "INVARSPEC " + property(a) + "; SMT IC3";
      ASSERT_EQ(TimePkg_check_invar_properties(m.env, props, 0, true, false), 0) << what << m.take_err();
      NodeList_destroy(props);
      if (Prop_get_status(p) == Prop_True) {
        EXPECT_LT(shortest_violation(a, 12), 0) << what;
        ++ic3_proved;
      } else {
        EXPECT_EQ(Prop_get_status(p), Prop_False) << what;
        if (Prop_get_status(p) == Prop_False) {
          Trace_ptr t = TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(p) - 1);
          ASSERT_NE(t, nullptr);
          replay(m, a, TIMED_TRACE(t), what);
          ++ic3_refuted;
        }
      }
      Prop_destroy(p);
    }
    m.take_err();
    m.take_out();
    TimePkg_clear_time(m.env);
  }
  printf("untiming: %d models (%d with urgency), %d checks, %d violations (%d of a bound on time), %d timed traces "
         "replayed, %d executed and refused when altered; SMT IC3: %d proofs, %d counterexamples\n",
         models, urgent_models, checks, violated, on_time, replayed, executed, ic3_proved, ic3_refuted);
  EXPECT_GT(violated, 20 * rounds / 250);
}

TEST(Untime, TimeInInvariantProperties)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nINIT l = 0 & x = 0;\n"
               "INVAR l = 0 -> x <= 3;\nTRANS (l = 0 & x >= 2 & next(l) = 1 & next(x) = 0) | (l = 1 & next(l) = 1 & next(x) = x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  Prop_ptr p = Prop_create_from_string(m.env, "!(l = 1 & time >= 5)", Prop_Invar);
  ASSERT_NE(p, nullptr) << m.take_err();
  NodeList_ptr props = NodeList_create();
  NodeList_append(props, p);
  EXPECT_EQ(TimePkg_check_invar_properties(m.env, props, 4, false, true), 0) << m.take_err();
  EXPECT_EQ(Prop_get_status(p), Prop_False);
  // The discrete model's verdict lines and trace stay the engine's; the
  // source property gets the timed trace.
  const std::string out = m.take_out();
  EXPECT_EQ(out.find("__iota"), std::string::npos) << out;
  EXPECT_EQ(out.find("counter-example"), std::string::npos) << out;
  EXPECT_GE(Prop_get_trace(p), 1);
  NodeList_destroy(props);
  Prop_destroy(p);
}

// A define of the timed model that reads `time` and a clock is a define of
// the discrete model over its names: a property through the define has the
// verdict of the same property written out.
TEST(Untime, DefinesReadTheDiscreteNames)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nDEFINE late := time >= 5; ready := x >= 2;\n"
               "INIT l = 0 & x = 0;\nINVAR l = 0 -> x <= 3;\n"
               "TRANS (l = 0 & ready & next(l) = 1 & next(x) = 0) | (l = 1 & next(l) = 1 & next(x) = x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  const std::string text =
      TranslateUntime_get_model_text((TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME));
  EXPECT_NE(text.find("  late := time >= 5;\n"), std::string::npos) << text;
  for (const char* invariant : {"!(l = 1 & late)", "!(l = 1 & time >= 5)"}) {
    Prop_ptr p = Prop_create_from_string(m.env, invariant, Prop_Invar);
    ASSERT_NE(p, nullptr) << m.take_err();
    NodeList_ptr props = NodeList_create();
    NodeList_append(props, p);
    EXPECT_EQ(TimePkg_check_invar_properties(m.env, props, 4, false, true), 0) << invariant << m.take_err();
    EXPECT_EQ(Prop_get_status(p), Prop_False) << invariant;
    NodeList_destroy(props);
    Prop_destroy(p);
  }
}

// The source's parse tree is held by the translator while the discrete
// environment is current, and is the global tree again after every
// operation and after the translator is gone.
TEST(Untime, SourceParseTreeIsHeldAndComesBack)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock;\nINIT x = 0;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  node_ptr saved = parsed_tree;
  node_ptr source_tree = m.num(7);
  parsed_tree = source_tree;
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  EXPECT_EQ(parsed_tree, source_tree);
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  struct Seen {
    node_ptr inside;
    node_ptr nested;
    TranslateUntime_ptr t;
  } seen{source_tree, source_tree, t};
  TranslateUntime_in_disc_env(
      t,
      [](void* a) {
        auto s = (Seen*)a;
        s->inside = parsed_tree;
        TranslateUntime_in_disc_env(s->t, [](void* b) { ((Seen*)b)->nested = parsed_tree; }, s);
      },
      &seen);
  EXPECT_NE(seen.inside, source_tree);
  EXPECT_EQ(seen.nested, seen.inside);
  EXPECT_EQ(parsed_tree, source_tree);
  TimePkg_clear_time(m.env);
  EXPECT_EQ(parsed_tree, source_tree);
  parsed_tree = saved;
}

// The untimed model with its properties is a model of its own.
TEST(Untime, UntimedModelWriter)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nINIT l = 0 & x = 0;\n"
               "INVAR l = 0 -> x <= 3;\nTRANS (l = 0 & x >= 2 & next(l) = 1 & next(x) = 0) | (l = 1 & next(l) = 1 & next(x) = x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  EXPECT_EQ(TimePkg_write_untimed_model(m.env, f, true), 1);  // no translator yet
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
  ASSERT_GE(PropDbAccessor_prop_parse_and_add(db, m.st(), "!(l = 1 & time >= 5)", Prop_Invar, nullptr), 0);
  // F[0,5] (l = 1) gets a monitor of the time until l = 1, declared with
  // the model.
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  node_ptr l1 = m.find(EQUAL, m.var("l"), m.num(1));
  Prop_ptr fp = Prop_create_partial(m.env, m.find(OP_FUTURE, l1, m.find(TWODOTS, m.num(0), m.num(5))), Prop_Ltl);
  char* ft = TranslateUntime_property_text(t, fp);
  const std::string bounded = ft;
  free(ft);
  ASSERT_GE(PropDbAccessor_add(db, fp), 0);
  EXPECT_NE(bounded.find("\"__time_at_time_until(l = 1)__\""), std::string::npos) << bounded;
  EXPECT_NE(bounded.find("<= 5"), std::string::npos) << bounded;
  if (getenv("ZELK_SHOW_BOUNDED") != nullptr) printf("%s\n", bounded.c_str());
  EXPECT_NE(bounded.find("G (TRUE & ("), std::string::npos) << bounded;  // the monitor's constraint
  // F[2,5] is not a supported bound. An invariant over a monitor is written
  // as the LTL property of its time points under the monitor's constraint.
  Prop_ptr bad = Prop_create_partial(m.env, m.find(OP_FUTURE, l1, m.find(TWODOTS, m.num(2), m.num(5))), Prop_Ltl);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { free(TranslateUntime_property_text(t, bad)); }));
  EXPECT_NE(m.take_err().find("Unsupported bounded operator: "), std::string::npos);
  Prop_destroy(bad);
  Prop_ptr inv = Prop_create_partial(m.env, m.find(LE, m.find(TIME_SINCE, l1), m.num(3)), Prop_Invar);
  EXPECT_TRUE(TranslateUntime_property_is_ltl(t, inv));
  char* it = TranslateUntime_property_text(t, inv);
  const std::string inv_text = it;
  free(it);
  ASSERT_GE(PropDbAccessor_add(db, inv), 0);
  EXPECT_NE(inv_text.find("G (TRUE & ("), std::string::npos) << inv_text;
  EXPECT_NE(inv_text.find(") ->  G (__iota -> \"__time_at_time_since(l = 1)__\" <= 3)"), std::string::npos)
      << inv_text;
  EXPECT_EQ(TimePkg_write_untimed_model(m.env, f, true), 0) << m.take_err();
  fclose(f);
  std::string text = buf;
  free(buf);
  // G (l = 1 -> F (time >= 10)).
  node_ptr ltl = m.find(OP_GLOBAL, m.find(IMPLIES, m.find(EQUAL, m.var("l"), m.num(1)),
                                          m.find(OP_FUTURE, m.find(GE, m.find(TIME), m.num(10)))));
  Prop_ptr lp = Prop_create_partial(m.env, ltl, Prop_Ltl);
  char* lt = TranslateUntime_property_text((TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME), lp);
  text += std::string("LTLSPEC ") + lt + ";\n";
  free(lt);
  Prop_destroy(lp);
  // Written by the flat-model writer, over the discrete model's copy.
  EXPECT_NE(text.find("MODULE main\n"), std::string::npos) << text;
  EXPECT_NE(text.find("-- State variables from layer 'Untime_monitors'\nVAR\n\"__time_at_time_until(l = 1)__\" : integer;\n"
                      "\"__time_at_time_since(l = 1)__\" : integer;"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("INVARSPEC\n (__iota -> !(l = 1 & time >= 5));"), std::string::npos) << text;
  // The LTL property gets the premise of faithful runs: in discrete time
  // only time points (no instant lies between two integers) and elapses of
  // one unit (every instant is a point), stability of the time comparison
  // inside intervals, and time passing the constant for ever.
  // The premise reads ((TRUE & A) & (W & S)) & P: no monitor here, so A is
  // left out.
  EXPECT_NE(text.find("LTLSPEC (((TRUE & ( G (__iota & (__is_timed_trans -> __delta = 1)) & (TRUE &  G (!__iota"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("G (!__iota -> ((time <= 10 ->  X time <= 10) & (time >= 10 ->  Y time >= 10)))"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("F ( G time > 10)"), std::string::npos) << text;
  TimedModel back(text);
  EXPECT_TRUE(back.ok) << text << back.take_err();
}

// At-expressions of a property stay at-expressions of the discrete model,
// behind the trigger of their condition; the discrete environment's own
// formula rewriter (the at-expression one, in place of the core one) turns
// them into monitors when the engine rewrites the property. Destroying the
// translator stops the discrete environment alone: the tool's own data
// stay.
TEST(Untime, AtExpressionsGoToTheDiscreteRewriter)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nINIT l = 0 & x = 0;\n"
               "INVAR l = 0 -> x <= 3;\n"
               "TRANS (l = 0 & x >= 2 & next(l) = 1 & next(x) = 0) | (l = 1 & next(l) = 1 & next(x) = x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  const std::string tool = TarvoCore_get_tool_name();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  auto rewriters = (Slist_ptr)TarvoEnv_get_value(translate_untime_get_disc_env(t), ENV_WFF_REWRITER_LIST);
  ASSERT_NE(rewriters, nullptr);
  bool at = false, core = false;
  SLIST_FOREACH(rewriters, it)
  {
    at = at || Siter_element(it) == reinterpret_cast<void*>(WffAtExprRewriter_create);
    core = core || Siter_element(it) == reinterpret_cast<void*>(WffRewriterCore_create);
  }
  EXPECT_TRUE(at);
  EXPECT_FALSE(core);
  const char* const text = "G (l = 0 -> (l @F~ (l != 0)) = 1)";
  Prop_ptr p = Prop_create_from_string(m.env, text, Prop_Ltl);
  ASSERT_NE(p, nullptr) << m.take_err();
  char* pt = TranslateUntime_property_text(t, p);
  const std::string translated = pt;
  free(pt);
  EXPECT_NE(translated.find("\"__at_trigger_l != 0__\" ? l : (l @F~ (l != 0 |  X (!__iota & l != 0)))"),
            std::string::npos)
      << translated;
  EXPECT_NE(translated.find("(\"__at_trigger_l != 0__\" <-> ((!__iota & l != 0) |  X (!__iota & l != 0)))"),
            std::string::npos)
      << translated;
  Prop_destroy(p);
  // l leaves 0 for 1 only, and must leave it before x passes 3; it leaves
  // with x at 2 or 3 (x as a numeric monitor typed by range analysis), and
  // l was 0 when it left.
  const struct {
    const char* text;
    PropStatus verdict;
  } cases[] = {
      {text, Prop_True},
      {"G (l = 1 -> (l @O~ (l = 0)) = 0)", Prop_True},
      {"G (l = 1 -> (x @O~ (l = 0)) >= 2)", Prop_True},
      {"G (l = 1 -> (l @O~ (l = 0)) = 1)", Prop_False},
  };
  for (const auto& c : cases) {
    Prop_ptr q = Prop_create_from_string(m.env, c.text, Prop_Ltl);
    ASSERT_NE(q, nullptr) << c.text << m.take_err();
    Prop_set_status(q, Prop_Unchecked);
    NodeList_ptr props = NodeList_create();
    NodeList_append(props, q);
    EXPECT_EQ(TimePkg_check_ltl_properties(m.env, props, 20, false), 0) << c.text << m.take_err();
    EXPECT_EQ(Prop_get_status(q), c.verdict) << c.text;
    if (c.verdict == Prop_False) {
      EXPECT_GE(Prop_get_trace(q), 1) << c.text;
    }
    EXPECT_EQ(m.take_err(), "") << c.text;  // the counterexample replays
    NodeList_destroy(props);
    Prop_destroy(q);
  }
  TimePkg_clear_time(m.env);
  ASSERT_NE(TarvoCore_get_tool_name(), nullptr);
  EXPECT_EQ(TarvoCore_get_tool_name(), tool);
  // A condition that prints as a quoted identifier names its trigger by its
  // text inside the trigger's own quotes.
  TimedModel q("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2; \"q\" : boolean;\nINIT l = 0 & x = 0;\n"
               "TRANS (l = 0 & x >= 2 & next(l) = 1 & next(x) = 0) | (l = 1 & next(l) = 1 & next(x) = x);\n");
  ASSERT_TRUE(q.ok) << q.take_err();
  ASSERT_EQ(TimePkg_setup_time(q.env), 0) << q.take_err();
  Prop_ptr quoted = Prop_create_from_string(q.env, "G ((l @F~ \"q\") <= 2)", Prop_Ltl);
  ASSERT_NE(quoted, nullptr) << q.take_err();
  char* qt = TranslateUntime_property_text((TranslateUntime_ptr)TarvoEnv_get_value(q.env, ENV_TRANSLATE_UNTIME), quoted);
  EXPECT_NE(std::string(qt).find("\"__at_trigger_q__\" ? l"), std::string::npos) << qt;
  free(qt);
  Prop_set_status(quoted, Prop_Unchecked);
  NodeList_ptr props = NodeList_create();
  NodeList_append(props, quoted);
  EXPECT_EQ(TimePkg_check_ltl_properties(q.env, props, 10, false), 0) << q.take_err();
  EXPECT_EQ(Prop_get_status(quoted), Prop_True);
  NodeList_destroy(props);
  Prop_destroy(quoted);
  TimePkg_clear_time(q.env);
}

// Comparisons of time_until and time_since in LTL properties join the
// comparisons that must be stable within intervals (the time until as
// minus its monitor); compared with a clock they are refused, and a bounded
// until needs a lower bound 0 or no upper bound.
TEST(Untime, MonitorComparisonsAndBoundedUntil)
{
  TimedModel m("@TIME_DOMAIN continuous\nMODULE main\nVAR x : clock; l : 0..2;\nINIT l = 0 & x = 0;\n"
               "INVAR l = 0 -> x <= 3;\n"
               "TRANS (l = 0 & x >= 2 & next(l) = 1 & next(x) = 0) | (l = 1 & next(l) = 1 & next(x) = x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  node_ptr l1 = m.find(EQUAL, m.var("l"), m.num(1));
  auto text_of = [&](node_ptr f) {
    Prop_ptr p = Prop_create_partial(m.env, f, Prop_Ltl);
    std::string r;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      char* s = TranslateUntime_property_text(t, p);
      r = s;
      free(s);
    });
    Prop_destroy(p);
    return ok ? r : "error: " + m.take_err();
  };
  const std::string until = text_of(m.find(OP_GLOBAL, m.find(LE, m.find(TIME_UNTIL, l1), m.num(3))));
  EXPECT_NE(until.find("G (!__iota -> ((\"__time_at_time_until(l = 1)__\" <= -3 ->  X \"__time_at_time_until(l = 1)__\" "
                       "<= -3)"),
            std::string::npos)
      << until;
  const std::string since = text_of(m.find(OP_GLOBAL, m.find(GE, m.num(2), m.find(TIME_SINCE, l1))));
  EXPECT_NE(since.find("G (!__iota -> ((\"__time_at_time_since(l = 1)__\" <= 2 ->  X"), std::string::npos) << since;
  const std::string clock = text_of(m.find(OP_GLOBAL, m.find(LE, m.find(TIME_UNTIL, l1), m.var("x"))));
  EXPECT_NE(clock.find("Error: `time_until` and `time_since` can be compared only to expressions that are constant "
                       "with respect to time"),
            std::string::npos)
      << clock;
  node_ptr c_until_p = m.find(UNTIL, m.find(NOTEQUAL, m.var("l"), m.num(2)), l1);
  const std::string window = text_of(m.find(BOUNDED_UNTIL, c_until_p, m.find(TWODOTS, m.num(2), m.num(5))));
  EXPECT_NE(window.find("Unsupported bounded operator: "), std::string::npos) << window;
  const std::string from_zero = text_of(m.find(BOUNDED_UNTIL, c_until_p, m.find(TWODOTS, m.num(0), m.num(5))));
  EXPECT_NE(from_zero.find("\"__time_at_time_until(l = 1)__\""), std::string::npos) << from_zero;
}

// A timed model whose l leaves 0 for 1 when x is 2 or 3, and must leave it
// before x passes 3; each property is checked by k-zeno over SMT IC3 (an
// invariant over monitors as the LTL property of its time points).
struct LeaveCase {
  const char* what;
  node_ptr formula;  // an invariant when `text` is null
  const char* text;  // an LTL property
  PropStatus verdict;
};

const char* const kLeaveModel =
    "@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nFROZENVAR n : 0..3;\n"
    "DEFINE three := 3;\nINIT l = 0 & x = 0;\nINVAR l = 0 -> x <= 3;\n"
    "TRANS (l = 0 & x >= 2 & next(l) = 1 & next(x) = 0) | (l = 1 & next(l) = 1 & next(x) = x);\n";

void check_leave_cases(TimedModel& m, const std::vector<LeaveCase>& cases)
{
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Prop_ptr p = c.text != nullptr ? Prop_create_from_string(m.env, c.text, Prop_Ltl)
                                   : Prop_create_partial(m.env, c.formula, Prop_Invar);
    ASSERT_NE(p, nullptr) << m.take_err();
    Prop_set_status(p, Prop_Unchecked);
    NodeList_ptr props = NodeList_create();
    NodeList_append(props, p);
    const int r = c.text != nullptr ? TimePkg_check_ltl_properties(m.env, props, 8, false)
                                    : TimePkg_check_invar_properties(m.env, props, 8, false, false);
    EXPECT_EQ(r, 0) << m.take_err();
    EXPECT_EQ(Prop_get_status(p), c.verdict);
    if (c.verdict == Prop_False) {
      EXPECT_GE(Prop_get_trace(p), 1);
    }
    EXPECT_EQ(m.take_err(), "");  // a counterexample replays
    NodeList_destroy(props);
    Prop_destroy(p);
  }
  m.take_out();
}

// Invariants over monitors are decided on the faithful runs: the monitor
// of a free variable would refute the first and the third.
TEST(Untime, MonitorsInInvariants)
{
  TimedModel m(kLeaveModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  node_ptr l0 = m.find(EQUAL, m.var("l"), m.num(0)), l1 = m.find(EQUAL, m.var("l"), m.num(1));
  auto until_within = [&](int k) { return m.find(IMPLIES, l0, m.find(LE, m.find(TIME_UNTIL, l1), m.num(k))); };
  check_leave_cases(m, {
                           {"time until at most 3", until_within(3), nullptr, Prop_True},
                           {"time until at most 1", until_within(1), nullptr, Prop_False},
                           {"time since at least 0",
                            m.find(IMPLIES, l1, m.find(GE, m.find(TIME_SINCE, l0), m.num(0))), nullptr, Prop_True},
                       });
  // Each property's monitors lived in a layer of its own check: none is
  // left in the discrete model.
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  SymbTable_ptr dst = FlatHierarchy_get_symb_table(TranslateBase_get_dst_model((TranslateBase_ptr)t));
  EXPECT_EQ(SymbTable_get_layer(dst, "Untime_monitors"), nullptr);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(translate_untime_get_disc_env(t), ENV_WFF_PRINTER);
  SymbTableIter it;
  SYMB_TABLE_FOREACH(dst, it, STT_VAR)
  {
    char* name = sprint_node(printer, SymbTable_iter_get_symbol(dst, &it));
    EXPECT_EQ(strstr(name, "__time_at_"), nullptr) << name;
    free(name);
  }
  TimePkg_clear_time(m.env);
}

// Bounds of timed operators may be expressions that do not change with
// time (defines, frozen variables), but not clocks.
TEST(Untime, SymbolicBounds)
{
  TimedModel m(kLeaveModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  check_leave_cases(m, {
                           {"bound a define", nullptr, "G (l = 0 -> F [0, three] l = 1)", Prop_True},
                           {"bound a frozen variable", nullptr, "G (l = 0 -> F [0, n] l = 1)", Prop_False},
                           {"lower bound a define", nullptr, "G (l = 0 -> F [three, +oo) l = 1)", Prop_True},
                       });
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  Prop_ptr clocked = Prop_create_from_string(m.env, "F [0, x] l = 1", Prop_Ltl);
  ASSERT_NE(clocked, nullptr);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { free(TranslateUntime_property_text(t, clocked)); }));
  EXPECT_NE(m.take_err().find("the bound of a timed operator can be only an expression that is constant"),
            std::string::npos);
  Prop_destroy(clocked);
  TimePkg_clear_time(m.env);
}

// Timed requirements: invariant requirements decided on the discrete
// model, the witness printed as a timed trace.
TEST(Untime, TimedRequirements)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nINIT l = 0 & x = 0;\n"
               "INVAR l = 0 -> x <= 3;\nTRANS (l = 0 & x >= 2 & next(l) = 1 & next(x) = 0) | (l = 1 & next(l) = 1 & next(x) = x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  TarvoEnv_set_or_replace_value(m.env, "env_time_domain_type", (void*)(intptr_t)2);
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  std::vector<Prop_ptr> made;
  auto req = [&](const char* text, PropType type) {
    Prop_ptr p = Prop_create_from_string(m.env, text, type);
    made.push_back(p);
    return p;
  };
  Set_t reqs = Set_AddMember(Set_MakeSingleton(req("x <= 5", Prop_Invar)), req("l = 1", Prop_Invar));
  Prop_ptr c = TimedReqan_check_consistency(m.env, reqs, false, false, true, 5);
  EXPECT_EQ(Prop_get_status(c), Prop_False);  // the requirements can hold together
  const std::string out = m.take_out();
  EXPECT_NE(out.find("is false\n-- as demonstrated by the following execution sequence"), std::string::npos) << out;
  EXPECT_NE(out.find("-- invariant "), std::string::npos) << out;  // the SMT IC3 bridge's verdict line
  EXPECT_NE(out.find("-- [ time elapse: time = 0; delta = 2 ] --"), std::string::npos) << out;
  EXPECT_NE(out.find("-- [ discrete transition ] --"), std::string::npos) << out;
  Prop_destroy(c);
  // l = 2 is never reached: no witness within the bound.
  Set_t never = Set_MakeSingleton(req("l = 2", Prop_Invar));
  c = TimedReqan_check_consistency(m.env, never, false, false, true, 5);
  EXPECT_EQ(Prop_get_status(c), Prop_Unchecked);
  EXPECT_EQ(m.take_err(), "");  // decided, not failed
  Prop_destroy(c);
  // Without the model's constraints it is.
  c = TimedReqan_check_consistency(m.env, never, true, false, true, 5);
  EXPECT_EQ(Prop_get_status(c), Prop_False) << m.take_err() << m.take_out();
  Prop_destroy(c);
  // The assertion x <= 3 of the model's location 0 holds within the bound.
  Set_t location = Set_MakeSingleton(req("l = 0", Prop_Invar));
  Prop_ptr a = TimedReqan_check_assertion(m.env, location, req("x <= 3", Prop_Invar), false, false, true, 6);
  EXPECT_NE(Prop_get_status(a), Prop_False);
  Prop_destroy(a);
  // LTL requirements by the k-zeno check: a run on which time diverges
  // reaches l = 1 (the witness is a lasso), none reaches l = 2 (proved by
  // SMT IC3 with k-liveness).
  Set_t ltl = Set_MakeSingleton(req("F l = 1", Prop_Ltl));
  c = TimedReqan_check_consistency(m.env, ltl, false, true, false, 10);
  EXPECT_EQ(Prop_get_status(c), Prop_False) << m.take_err();
  ASSERT_GE(Prop_get_trace(c), 1);
  Trace_ptr lasso = TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(c) - 1);
  EXPECT_EQ(lasso->kind, TRACE_KIND_TIMED);
  EXPECT_TRUE(Trace_has_loopback(lasso));
  Prop_destroy(c);
  m.take_out();
  Set_t ltl_never = Set_MakeSingleton(req("F l = 2", Prop_Ltl));
  c = TimedReqan_check_consistency(m.env, ltl_never, false, true, false, 10);
  EXPECT_EQ(Prop_get_status(c), Prop_True) << m.take_err();
  Prop_destroy(c);
  for (Prop_ptr p : made) Prop_destroy(p);
  for (Set_t s : {reqs, never, location, ltl, ltl_never}) Set_ReleaseSet(s);
  m.take_out();
  TimePkg_clear_time(m.env);
}

// The longest run of at most n steps from the initial state.
int longest_run(const Automaton& a, int n)
{
  auto capped = [&](State s) {
    for (long long& c : s.c) c = std::min<long long>(c, a.cap);  // time too: compared with constants only
    return s;
  };
  State init{0, {0, 0, 0}};
  if (!invariant_ok(a, init)) return -1;
  std::set<State> layer{init};
  for (int depth = 0; depth < n; ++depth) {
    std::set<State> next;
    for (const State& s : layer) {
      for (const Edge& e : a.edges) {
        if (e.from != s.l || !guard_ok(e, s)) continue;
        State t{e.to, {e.reset[0] ? 0 : s.c[0], e.reset[1] ? 0 : s.c[1], s.c[2]}};
        if (invariant_ok(a, t)) next.insert(capped(t));
      }
      if (urgent(a, s)) continue;
      for (int d = 1; d <= a.cap; ++d) {
        State t{s.l, {s.c[0] + d, s.c[1] + d, s.c[2] + d}};
        if (!invariant_ok(a, t)) break;
        next.insert(capped(t));
      }
    }
    if (next.empty()) return depth;
    layer = next;
  }
  return n;
}

// Simulation: runs as long as the explicit semantics allows, replayed and
// executed.
TEST(Untime, SimulationRunsAreTimedRuns)
{
  std::mt19937 rng(7);
  int runs = 0, deadlocks = 0;
  for (int round = 0; round < 80; ++round) {
    Automaton a = random_automaton(rng);
    TimedModel m(smv(a));
    ASSERT_TRUE(m.ok) << m.take_err();
    ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
    auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
    int reached = -1;
    TimedTrace_ptr run = TranslateUntime_simulate(t, nullptr, 6, &reached);
    const int expected = longest_run(a, 6);
    const std::string what = smv(a);
    if (expected < 0) {
      EXPECT_EQ(run, nullptr) << what;
    } else {
      ASSERT_NE(run, nullptr) << what;
      EXPECT_EQ(reached, expected) << what;
      EXPECT_EQ((int)Trace_get_length(TRACE(run)), reached) << what;
      replay(m, a, run, what, false);
      CompleteTraceExecutor_ptr exec = TraceMgr_get_complete_trace_executor(TraceMgr_of(m.env), "timed");
      int steps = -2;
      EXPECT_TRUE(CompleteTraceExecutor_execute(exec, TRACE(run), &steps)) << what << m.take_out();
      ++runs;
      if (reached < 6) ++deadlocks;
      TimedTrace_destroy(run);
    }
    // A constraint inconsistent with the initial states gives no run.
    EXPECT_EQ(TranslateUntime_simulate(t, "l = 2", 3, &reached), nullptr);
    m.take_out();
    m.take_err();
    TimePkg_clear_time(m.env);
  }
  printf("timed simulation: %d runs (%d deadlocking before 6 steps)\n", runs, deadlocks);
}

// Continuous time: the generated automata have closed guards, invariants
// and questions over integer constants, so integer delays reach what real
// delays reach in as many steps (digitisation): the same verdicts and
// lengths, and the real-valued counterexamples replay after scaling.
TEST(Untime, ContinuousTimeAgreesOnClosedAutomata)
{
  std::mt19937 rng(99);
  int checks = 0, violated = 0, fractional = 0;
  for (int round = 0; round < 80; ++round) {
    Automaton a = random_automaton(rng);
    TimedModel m(smv(a, "continuous"));
    ASSERT_TRUE(m.ok) << smv(a, "continuous") << m.take_err();
    ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
    const int k = 4;
    Prop_ptr p = Prop_create_from_string(m.env, property(a).c_str(), Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    NodeList_ptr props = NodeList_create();
    NodeList_append(props, p);
    ASSERT_EQ(TimePkg_check_invar_properties(m.env, props, k, false, true), 0) << m.take_err();
    NodeList_destroy(props);
    const int expected = shortest_violation(a, k);
    const std::string what = smv(a, "continuous") + "INVARSPEC " + property(a) + ";";
    ++checks;
    if (expected < 0) {
      EXPECT_NE(Prop_get_status(p), Prop_False) << what;
    } else {
      ++violated;
      EXPECT_EQ(Prop_get_status(p), Prop_False) << what;
      if (Prop_get_status(p) == Prop_False) {
        Trace_ptr t = TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(p) - 1);
        EXPECT_EQ((int)Trace_get_length(t), expected) << what;
        if (replay(m, a, TIMED_TRACE(t), what) > 1) ++fractional;
      }
    }
    Prop_destroy(p);
    m.take_err();
    TimePkg_clear_time(m.env);
  }
  printf("untiming, continuous time: %d checks, %d violations replayed (%d with non-integer times)\n", checks,
         violated, fractional);
  EXPECT_GT(violated, 10);
}

}  // namespace
namespace {

// Arrays of timed models: an array with bounds is kept element by element,
// an array of clocks advancing with time, word and integer arrays whole;
// verdicts over an array of clocks, one element reset at each discrete
// step and the other never.
TEST(Untime, ArraysOfTimedModels)
{
  TimedModel m(
      "@TIME_DOMAIN discrete\nMODULE main\nVAR k : array 0..1 of clock; b : array 0..1 of boolean;\n"
      "w : array word[2] of word[2]; z : array integer of integer;\n"
      "INIT k[0] = 0 & k[1] = 0;\nINVAR TRUE -> k[0] <= 2;\nTRANS next(k[0]) = 0 & next(k[1]) = k[1];\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  const std::string text = TranslateUntime_get_model_text(t);
  for (const char* part : {"k[0] : integer;", "k[1] : integer;", "b[1] : boolean;", "w : array word[2] of",
                           "z : array integer of integer;", "next(k[1]) = k[1] + __delta", "next(b[0]) = b[0]",
                           "next(w) = w", "next(z) = z"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  struct Q {
    const char* invariant;
    bool ic3;
    PropStatus expected;
  } qs[] = {{"k[1] >= k[0]", true, Prop_True}, {"k[1] < 5", false, Prop_False}};
  for (const Q& q : qs) {
    Prop_ptr p = Prop_create_from_string(m.env, q.invariant, Prop_Invar);
    ASSERT_NE(p, nullptr) << m.take_err();
    NodeList_ptr props = NodeList_create();
    NodeList_append(props, p);
    EXPECT_EQ(TimePkg_check_invar_properties(m.env, props, q.ic3 ? 0 : 8, q.ic3, !q.ic3), 0) << m.take_err();
    EXPECT_EQ(Prop_get_status(p), q.expected) << q.invariant;
    NodeList_destroy(props);
    Prop_destroy(p);
  }
  TimePkg_clear_time(m.env);
}

}  // namespace

namespace {

// Comparisons of `time` in a property: a value that changes with the run
// only within finitely many values, or not at all, is passed for ever on a
// divergent run (the divergence term F G (time > value)); a numeric
// variable that may grow is not; a constant define is its number.
TEST(Untime, DivergenceOfTimeComparisons)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR c : clock; x : integer; b : boolean;\n"
               "FROZENVAR n : integer;\nDEFINE three := 3;\nINIT c = 0;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  const struct {
    const char* formula;
    const char* divergence;  // null: no divergence term
  } rows[] = {
      {"F (time >= 10)", "time > 10"},
      {"F (time >= three)", "time > 3"},
      {"F (time >= n)", "time > n"},
      {"F (time >= (b ? 3 : 5))", "time >  (b ? 3 : 5) "},
      {"F (time >= x)", nullptr},
      {"O [3, +oo) b", "time > 3"},
      // A bound that discrete steps may raise faster than time passes.
      {"O [x, +oo) b", nullptr},
  };
  for (const auto& row : rows) {
    Prop_ptr p = Prop_create_from_string(m.env, row.formula, Prop_Ltl);
    ASSERT_NE(p, nullptr) << row.formula;
    char* s = TranslateUntime_property_text(t, p);
    const std::string text = s;
    free(s);
    Prop_destroy(p);
    if (row.divergence == nullptr) {
      EXPECT_EQ(text.find("F ( G"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find(std::string("F ( G ") + row.divergence + ")"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(m.take_err(), "");
}

}  // namespace

namespace {

// F [l, +oo) p and O [l, +oo) p take the form of c U [l, +oo) p with c
// TRUE: body = K & G [0, l] (O [0, 0] (f & F p)), K and f being TRUE.
TEST(Untime, PlainLowerBoundsKeepTheirTrueParts)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR c : clock; b : boolean;\nINIT c = 0;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  const struct {
    const char* formula;
    const char* waited;   // K at the head of the body (after time >= l in the past)
    const char* monitor;  // f & base inside O [0, 0] (F [0, 0] in the past)
  } rows[] = {
      {"F [2, +oo) b", "(2 > 0 -> (TRUE & !(", "\"__time_at_time_since((TRUE &  F b))__\""},
      {"O [2, +oo) b", "(2 > 0 -> (time >= 2 & (TRUE & !(", "\"__time_at_time_until((TRUE &  O b))__\""},
  };
  for (const auto& row : rows) {
    Prop_ptr p = Prop_create_from_string(m.env, row.formula, Prop_Ltl);
    ASSERT_NE(p, nullptr) << row.formula;
    char* s = TranslateUntime_property_text(t, p);
    const std::string text = s;
    free(s);
    Prop_destroy(p);
    EXPECT_NE(text.find(row.waited), std::string::npos) << row.formula << ": " << text;
    EXPECT_NE(text.find(row.monitor), std::string::npos) << row.formula << ": " << text;
  }
  EXPECT_EQ(m.take_err(), "");
  TimePkg_clear_time(m.env);
}

}  // namespace
