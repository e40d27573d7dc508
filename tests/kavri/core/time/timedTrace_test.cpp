// Infinite and timed traces: copies and equality, the completeness check,
// the transition lines of the text printers, and the XML form: random timed
// and infinite traces written by the dumper are well-formed documents that
// the loader reads back to equal traces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

#include <libxml/parser.h>

#include "kavri/core/time/infinite_trace/InfiniteTraceIter.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/enc/enc.h"
#include "kavri/core/time/trace/TimedTrace.h"
#include "kavri/core/time/trace/timedTracePlugins.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "timed_env.h"

namespace {

const char* kTimedModel =
    "@TIME_DOMAIN discrete\n"
    "MODULE main\n"
    "VAR c : clock; s : {a, b}; n : 0..3 noncontinuous;\n"
    "IVAR go : boolean;\n"
    "FROZENVAR k : 0..5;\n"
    "DEFINE d := s = b;\n";

struct TraceEnv {
  TimedModel m{kTimedModel};
  ExprMgr_ptr exprs() const { return (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER); }
  node_ptr tt() const { return ExprMgr_true(exprs()); }
  node_ptr ff() const { return ExprMgr_false(exprs()); }
  // Prints with a plug-in made for the purpose.
  std::string print(TracePlugin_ptr p, Trace_ptr t)
  {
    TraceOpt_ptr opt = TraceOpt_create_from_env(m.env);
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    TraceOpt_set_output_stream(opt, f);
    TracePlugin_action(p, t, opt);
    TraceOpt_destroy(opt);
    fclose(f);
    std::string r = buf;
    free(buf);
    TracePlugin_destroy(p);
    return r;
  }
};

// A random timed trace over the model: steps reached by discrete transitions
// (delta 0) or time elapses (delta > 0, c and time advance, maybe through an
// open interval with iota FALSE), optionally closed by a loop in which c
// diverges (stored as the relation c + delta).
TimedTrace_ptr random_trace(TraceEnv& e, std::mt19937& rng, bool timed)
{
  TimedModel& m = e.m;
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  NodeList_ptr lang = m.language();
  NodeList_ptr div = NodeList_create();
  const int len = 1 + pick(6);
  const int loop = pick(3) == 0 && len > 1 ? pick(len - 1) : -1;
  if (loop >= 0) NodeList_append(div, m.var("c"));
  Trace_ptr t = timed ? TRACE(TimedTrace_create(m.st(), "random", TRACE_TYPE_CNTEXAMPLE, lang, div, true, false))
                      : TRACE(InfiniteTrace_create(m.st(), "random", TRACE_TYPE_CNTEXAMPLE, lang, div, true, false));
  NodeList_destroy(lang);
  NodeList_destroy(div);
  Trace_step_put_value(t, Trace_first_iter(t), m.var("k"), m.num(pick(6)));
  int time = 0, c = 0;
  bool prev_interval = false;
  int prev_delta = -1;
  std::vector<TraceIter> steps;
  for (int i = 0; i < len; ++i) {
    TraceIter s = i == 0 ? Trace_first_iter(t) : Trace_append_step(t);
    steps.push_back(s);
    // An open interval follows a time elapse from a time point, and time
    // elapses out of it.
    const bool interval = timed && i > 0 && !prev_interval && prev_delta > 0 && pick(3) == 0;
    int delta = i + 1 < len || loop >= 0 ? (pick(2) == 0 ? 0 : 1 + pick(4)) : -1;
    if (interval && delta == 0) delta = 1;
    Trace_step_put_value(t, s, m.var("s"), m.constant(pick(2) ? "a" : "b"));
    Trace_step_put_value(t, s, m.var("n"), m.num(pick(4)));
    if (i > loop && loop >= 0) Trace_step_put_value(t, s, m.var("c"), m.find(PLUS, m.var("c"), m.num(pick(3))));
    else Trace_step_put_value(t, s, m.var("c"), m.num(c));
    if (i > 0 && pick(2) == 0) Trace_step_put_value(t, s, m.var("go"), pick(2) ? e.tt() : e.ff());
    if (timed) {
      TimedTrace_ptr tt = TIMED_TRACE(t);
      // A discrete transition takes no time; inside the loop time is symbolic.
      node_ptr at = i > 0 && prev_delta == 0 ? TimedTrace_get_time(tt, steps[i - 1])
                                             : (loop >= 0 && i > loop ? m.find(TIME) : m.num(time));
      TimedTrace_set_time(tt, s, at);
      TimedTrace_set_iota(tt, s, interval ? e.ff() : e.tt());
      prev_interval = interval;
      if (delta >= 0) TimedTrace_set_delta(tt, s, m.num(delta));
      if (delta > 0) time += delta;
      if (delta > 0) c += delta;
    }
    prev_delta = delta;
  }
  if (loop >= 0) {
    Trace_step_force_loopback(t, steps[loop]);
    // The last step of a lasso stands for the loop start again: same iota,
    // and its transition is the loop start's.
    if (timed) {
      TimedTrace_ptr tt = TIMED_TRACE(t);
      TimedTrace_set_iota(tt, steps.back(), TimedTrace_get_iota(tt, steps[loop]));
      TimedTrace_set_delta(tt, steps.back(), TimedTrace_get_delta(tt, steps[loop]));
    }
  }
  return (TimedTrace_ptr)t;
}

TEST(TimedTrace, CopiesEqualityAndCompleteness)
{
  TraceEnv e;
  ASSERT_TRUE(e.m.ok) << e.m.take_err();
  TimedModel& m = e.m;
  NodeList_ptr lang = m.language();
  TimedTrace_ptr t = TimedTrace_create(m.st(), "one", TRACE_TYPE_CNTEXAMPLE, lang, nullptr, true, false);
  EXPECT_EQ(TRACE(t)->kind, TRACE_KIND_TIMED);
  TraceIter s = Trace_first_iter(TRACE(t));
  for (const char* v : {"c", "s", "n", "k"}) Trace_step_put_value(TRACE(t), s, m.var(v), v[0] == 's' ? m.constant("a") : m.num(0));
  NodeList_ptr vars = NodeList_create();
  for (const char* v : {"c", "s", "n", "k", "go"}) NodeList_append(vars, m.var(v));
  // Time and iota missing, then complete without delta (one step, no loop).
  EXPECT_FALSE(Trace_is_complete(TRACE(t), vars, false));
  TimedTrace_set_time(t, s, m.num(0));
  TimedTrace_set_iota(t, s, e.tt());
  EXPECT_TRUE(Trace_is_complete(TRACE(t), vars, false));
  // A step before the last one needs a delta.
  TimedTrace_set_delta(t, s, m.num(2));
  // A step reached by a time elapse may miss its inputs; after a discrete
  // transition it may not.
  TraceIter s2 = Trace_append_step(TRACE(t));
  for (const char* v : {"c", "s", "n"}) Trace_step_put_value(TRACE(t), s2, m.var(v), v[0] == 's' ? m.constant("b") : m.num(2));
  TimedTrace_set_time(t, s2, m.num(2));
  TimedTrace_set_iota(t, s2, e.tt());
  EXPECT_TRUE(Trace_is_complete(TRACE(t), vars, false));
  TimedTrace_set_delta(t, s, m.num(0));
  EXPECT_FALSE(Trace_is_complete(TRACE(t), vars, false));
  Trace_step_put_value(TRACE(t), s2, m.var("go"), e.tt());
  EXPECT_TRUE(Trace_is_complete(TRACE(t), vars, false));
  // With a loop the last step needs a delta too.
  Trace_step_force_loopback(TRACE(t), s);
  EXPECT_FALSE(Trace_is_complete(TRACE(t), vars, false));
  TimedTrace_set_delta(t, s2, m.num(1));
  EXPECT_TRUE(Trace_is_complete(TRACE(t), vars, false));
  m.take_err();
  // A step missing time, iota and delta reports all three; the steps after
  // it are not looked at.
  {
    TimedTrace_ptr u = TimedTrace_create(m.st(), "bare", TRACE_TYPE_CNTEXAMPLE, lang, nullptr, true, false);
    Trace_append_step(TRACE(u));
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    EXPECT_FALSE(timed_trace_is_complete_vars(TRACE(u), vars, f));
    fclose(f);
    EXPECT_EQ(std::string(buf),
              "Trace is missing a value for delta at step 1\n"
              "Trace is missing a value for time at step 1\n"
              "Trace is missing a value for iota at step 1\n"
              "Trace is missing a value for variable at step 1 : c");
    free(buf);
    TimedTrace_destroy(u);
    m.take_err();
  }
  // Zero of the domains.
  EXPECT_TRUE(timed_trace_util_is_zero(m.env, 2, m.num(0)));
  EXPECT_FALSE(timed_trace_util_is_zero(m.env, 2, m.num(1)));
  EXPECT_FALSE(timed_trace_util_is_zero(m.env, 3, m.num(0)));
  // Copies are equal; a different delta or diverging list is not.
  TimedTrace_ptr c = TimedTrace_copy(t, nullptr, true);
  EXPECT_TRUE(Trace_equals(TRACE(t), TRACE(c)));
  TimedTrace_set_delta(c, Trace_first_iter(TRACE(c)), m.num(3));
  EXPECT_FALSE(Trace_equals(TRACE(t), TRACE(c)));
  TimedTrace_ptr d = TimedTrace_copy(t, nullptr, true);
  infinite_trace_add_diverging_symbol(d, m.var("c"));
  EXPECT_FALSE(Trace_equals(TRACE(t), TRACE(d)));
  // Concatenation joins traces whose junction steps carry the same time,
  // iota and delta; a different delta stops the program.
  {
    auto junction = [&](TimedTrace_ptr x, TraceIter st, int delta) {
      TimedTrace_set_time(x, st, m.num(3));
      TimedTrace_set_iota(x, st, e.tt());
      TimedTrace_set_delta(x, st, m.num(delta));
    };
    TimedTrace_ptr a = TimedTrace_create(m.st(), "a", TRACE_TYPE_CNTEXAMPLE, lang, nullptr, true, false);
    TimedTrace_ptr b = TimedTrace_create(m.st(), "b", TRACE_TYPE_CNTEXAMPLE, lang, nullptr, true, false);
    junction(a, Trace_first_iter(TRACE(a)), 1);
    junction(b, Trace_first_iter(TRACE(b)), 2);
    EXPECT_EXIT(TimedTrace_concat(a, &b), testing::ExitedWithCode(4), "reached invalid code");
    junction(b, Trace_first_iter(TRACE(b)), 1);
    // Nothing is appended after a loop.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          junction(a, Trace_append_step(TRACE(a)), 1);
          Trace_step_force_loopback(TRACE(a), Trace_first_iter(TRACE(a)));
          TimedTrace_concat(a, &b);
        },
        testing::ExitedWithCode(4), "can not append steps to an InfiniteTrace with a loop");
    EXPECT_EQ(TimedTrace_concat(a, &b), a);
    EXPECT_EQ(b, nullptr);
    TimedTrace_destroy(a);
  }
  for (TimedTrace_ptr x : {t, c, d}) TimedTrace_destroy(x);
  NodeList_destroy(vars);
  NodeList_destroy(lang);
}

TEST(TimedTrace, TransitionLines)
{
  TraceEnv e;
  ASSERT_TRUE(e.m.ok);
  TimedModel& m = e.m;
  TarvoEnv_set_or_replace_value(m.env, "env_time_domain_type", (void*)(intptr_t)2);
  NodeList_ptr lang = m.language();
  TimedTrace_ptr t = TimedTrace_create(m.st(), "demo", TRACE_TYPE_CNTEXAMPLE, lang, nullptr, true, false);
  NodeList_destroy(lang);
  // Step 1 at time 0 --delta 0--> step 2 at 0 --delta 3--> interval step 3
  // (iota FALSE) at 3 --delta 1--> step 4 at 4.
  const int times[] = {0, 0, 3, 4}, deltas[] = {0, 3, 1, -1};
  for (int i = 0; i < 4; ++i) {
    TraceIter s = i == 0 ? Trace_first_iter(TRACE(t)) : Trace_append_step(TRACE(t));
    Trace_step_put_value(TRACE(t), s, m.var("c"), m.num(times[i]));
    Trace_step_put_value(TRACE(t), s, m.var("s"), m.constant("a"));
    Trace_step_put_value(TRACE(t), s, m.var("n"), m.num(i % 4));
    TimedTrace_set_time(t, s, m.num(times[i]));
    TimedTrace_set_iota(t, s, i == 2 ? e.ff() : e.tt());
    if (deltas[i] >= 0) TimedTrace_set_delta(t, s, m.num(deltas[i]));
  }
  std::string text = e.print(TimedTraceExplainer_create(false), TRACE(t));
  EXPECT_NE(text.find("  -- [ discrete transition ] --\n  -> State: "), std::string::npos) << text;
  EXPECT_NE(text.find("  -- [ time elapse: time = 0; delta = 3 ] --\n"
                      "  -> noncontinuous vars in open time interval (0, 3) <-\n    n = 2\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  -- [ time elapse: time = 3; delta = 1 ] --\n"
                      "  -> noncontinuous vars in open time interval (3, 4) <-\n    n = 2\n"),
            std::string::npos)
      << text;
  std::string compact = e.print(TimedTraceCompact_create(), TRACE(t));
  EXPECT_NE(compact.find("[D]\n"), std::string::npos) << compact;
  EXPECT_NE(compact.find("[T : 0 - 3]\n"), std::string::npos) << compact;
  // A plug-in derived from the timed table through its init keeps the
  // transition hook; the class's destroy frees it through its finalize.
  struct DerivedTable : TimedTraceTable_TAG {};
  auto derived = ALLOC(DerivedTable, 1);
  timed_trace_table_init(derived, TRACE_TABLE_TYPE_ROW);
  EXPECT_STREQ(TracePlugin_get_desc(derived), "TRACE TABLE PLUGIN - symbols on row");
  EXPECT_NE(e.print(derived, TRACE(t)).find("[T 0 - 3] "), std::string::npos);
  TracePlugin_ptr plain = InfiniteTraceTable_create(TRACE_TABLE_TYPE_COLUMN);
  TracePlugin_ptr base = TRACE_PLUGIN(TraceTable_create(TRACE_TABLE_TYPE_COLUMN));
  EXPECT_EQ(plain->print_transition, base->print_transition);
  InfiniteTraceTable_destroy(plain);
  TracePlugin_destroy(base);
  // Untimed domain: no transition lines at all.
  TarvoEnv_set_or_replace_value(m.env, "env_time_domain_type", (void*)(intptr_t)1);
  text = e.print(TimedTraceExplainer_create(false), TRACE(t));
  EXPECT_EQ(text.find("transition"), std::string::npos) << text;
  EXPECT_EQ(text.find("time elapse"), std::string::npos) << text;
  // Infinite header with and without diverging symbols.
  TarvoEnv_set_or_replace_value(m.env, "env_time_domain_type", (void*)(intptr_t)2);
  text = e.print(InfiniteTraceExplainer_create(false), TRACE(t));
  EXPECT_EQ(text.find("diverging"), std::string::npos) << text;
  infinite_trace_add_diverging_symbol(t, m.var("c"));
  text = e.print(InfiniteTraceExplainer_create(false), TRACE(t));
  EXPECT_NE(text.find("Infinite Trace diverging symbols: c\n"), std::string::npos) << text;
  TimedTrace_destroy(t);
}

// A lasso: step 1 at 0 --2--> loop start 2 at 2 --2--> interval step 3 at
// time + 2 --2--> step 4 at time + 2 (back to step 2). Loop times are
// relations to the previous time, so two elapses of the same length carry
// the same node.
TEST(TimedTrace, TransitionLinesOfALasso)
{
  TraceEnv e;
  ASSERT_TRUE(e.m.ok);
  TimedModel& m = e.m;
  TarvoEnv_set_or_replace_value(m.env, "env_time_domain_type", (void*)(intptr_t)2);
  NodeList_ptr lang = m.language();
  TimedTrace_ptr t = TimedTrace_create(m.st(), "lasso", TRACE_TYPE_CNTEXAMPLE, lang, nullptr, true, false);
  NodeList_destroy(lang);
  node_ptr rel = m.find(PLUS, m.find(TIME), m.num(2));
  node_ptr times[] = {m.num(0), m.num(2), rel, rel};
  std::vector<TraceIter> steps;
  for (int i = 0; i < 4; ++i) {
    TraceIter s = i == 0 ? Trace_first_iter(TRACE(t)) : Trace_append_step(TRACE(t));
    Trace_step_put_value(TRACE(t), s, m.var("s"), m.constant("a"));
    Trace_step_put_value(TRACE(t), s, m.var("n"), m.num(i));
    TimedTrace_set_time(t, s, times[i]);
    TimedTrace_set_iota(t, s, i == 2 ? e.ff() : e.tt());
    TimedTrace_set_delta(t, s, m.num(2));
    steps.push_back(s);
  }
  Trace_step_force_loopback(TRACE(t), steps[1]);
  m.take_err();
  std::string text = e.print(TimedTraceExplainer_create(false), TRACE(t));
  // The prefix shows its time; the transition into the loop start and the
  // later ones show "diverging", the interval starting at the time itself.
  EXPECT_NE(text.find("-- [ time elapse: time = diverging; delta = 2 ] --\n  -> State: -1.2"), std::string::npos)
      << text;
  EXPECT_NE(text.find("-- [ time elapse: time = diverging; delta = 2 ] --\n"
                      "  -> noncontinuous vars in open time interval (time, time + 2) <-\n    n = 2\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("time = 0"), std::string::npos) << text;
  // Every transition is a time elapse: none shows as discrete, also where
  // source and target carry the same relation node.
  std::string compact = e.print(TimedTraceCompact_create(), TRACE(t));
  EXPECT_EQ(compact.find("[D]"), std::string::npos) << compact;
  EXPECT_NE(compact.find("[T : time + 2 - time + 2]\n"), std::string::npos) << compact;
  TimedTrace_destroy(t);
}

// Where two traces differ (for failure messages).
std::string difference(TimedModel& m, Trace_ptr a, Trace_ptr b)
{
  std::string r;
  int n = 1;
  for (TraceIter x = Trace_first_iter(a), y = Trace_first_iter(b); x != nullptr && y != nullptr;
       x = TraceIter_get_next(x), y = TraceIter_get_next(y), ++n) {
    TraceStepIter it;
    node_ptr s, v;
    TRACE_STEP_FOREACH(a, x, TRACE_ITER_ALL, it, s, v)
    {
      if (Trace_step_get_value(b, y, s) != v) r += "step " + std::to_string(n) + " " + m.text(s) + ": " + m.text(v) + " vs " + m.text(Trace_step_get_value(b, y, s)) + "\n";
    }
    if (Trace_step_is_loopback(a, x) != Trace_step_is_loopback(b, y)) r += "loop at " + std::to_string(n) + "\n";
    if (a->kind == TRACE_KIND_TIMED && b->kind == TRACE_KIND_TIMED) {
      auto ta = TIMED_TRACE(a), tb = TIMED_TRACE(b);
      if (TimedTrace_get_time(ta, x) != TimedTrace_get_time(tb, y)) r += "time at " + std::to_string(n) + ": " + m.text(TimedTrace_get_time(ta, x)) + " vs " + m.text(TimedTrace_get_time(tb, y)) + "\n";
      if (TimedTrace_get_iota(ta, x) != TimedTrace_get_iota(tb, y)) r += "iota at " + std::to_string(n) + ": " + m.text(TimedTrace_get_iota(ta, x)) + " vs " + m.text(TimedTrace_get_iota(tb, y)) + "\n";
      if (TimedTrace_get_delta(ta, x) != TimedTrace_get_delta(tb, y)) r += "delta at " + std::to_string(n) + ": " + m.text(TimedTrace_get_delta(ta, x)) + " vs " + m.text(TimedTrace_get_delta(tb, y)) + "\n";
    }
  }
  r += "lengths " + std::to_string(Trace_get_length(a)) + " " + std::to_string(Trace_get_length(b)) + " kinds " + std::to_string(a->kind) + " " + std::to_string(b->kind);
  return r;
}

bool well_formed(const std::string& xml)
{
  xmlDocPtr doc = xmlReadMemory(xml.data(), (int)xml.size(), "trace.xml", nullptr, XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return false;
  xmlFreeDoc(doc);
  return true;
}

TEST(TimedTrace, XmlRoundTrip)
{
  TraceEnv e;
  ASSERT_TRUE(e.m.ok);
  TimedModel& m = e.m;
  TarvoEnv_set_or_replace_value(m.env, "env_time_domain_type", (void*)(intptr_t)2);
  std::mt19937 rng(77);
  int checked = 0, loops = 0, intervals = 0;
  for (int round = 0; round < 300; ++round) {
    const bool timed = round % 3 != 0;
    TimedTrace_ptr t = random_trace(e, rng, timed);
    std::string xml = e.print(timed ? TimedTraceXmlDumper_create(false) : InfiniteTraceXmlDumper_create(false),
                              TRACE(t));
    ASSERT_TRUE(well_formed(xml)) << xml;
    char path[] = "/tmp/zelk_timed_xml_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_EQ(write(fd, xml.data(), xml.size()), (ssize_t)xml.size());
    close(fd);
    NodeList_ptr lang = m.language();
    TraceXmlLoader_ptr loader =
        timed ? TimedTraceXmlLoader_create(path, true, true) : InfiniteTraceXmlLoader_create(path, true, true);
    Trace_ptr back = TraceLoader_load_trace(TRACE_LOADER(loader), m.st(), lang);
    TraceXmlLoader_destroy(loader);
    NodeList_destroy(lang);
    unlink(path);
    ASSERT_NE(back, nullptr) << xml << m.take_err();
    // The loader makes the time of the last step and the iota and delta of a
    // lasso's last step from the document: the dumper's trace has them too.
    EXPECT_TRUE(Trace_equals(TRACE(t), back)) << xml << "\n---\n" << difference(m, TRACE(t), back);
    if (Trace_has_loopback(TRACE(t))) ++loops;
    if (xml.find("noncontinuous_variables") != std::string::npos) ++intervals;
    ++checked;
    Trace_destroy(back);
    TimedTrace_destroy(t);
  }
  printf("xml round trips: %d traces, %d lassos, %d with open intervals\n", checked, loops, intervals);
  EXPECT_GT(loops, 20);
  EXPECT_GT(intervals, 20);
}

}  // namespace

namespace {

// Documents the loader refuses or reads in a particular way.
TEST(TimedTrace, XmlLoaderEdgeCases)
{
  TraceEnv e;
  ASSERT_TRUE(e.m.ok);
  TimedModel& m = e.m;
  TarvoEnv_set_or_replace_value(m.env, "env_time_domain_type", (void*)(intptr_t)2);
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<counter-example type=\"0\" desc=\"x\" >\n";
  const std::string node1 = "\t<node>\n\t\t<state id=\"1\">\n\t\t\t<value variable=\"s\">a</value>\n\t\t</state>\n\t</node>\n";
  const std::string node2 = "\t<node>\n\t\t<state id=\"2\">\n\t\t\t<value variable=\"s\">b</value>\n\t\t</state>\n\t</node>\n";
  const std::string tail = "\t<loops> </loops>\n</counter-example>\n";
  auto load = [&](const std::string& xml, bool timed) -> Trace_ptr {
    char path[] = "/tmp/zelk_timed_xml_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_EQ(write(fd, xml.data(), xml.size()), (ssize_t)xml.size());
    close(fd);
    NodeList_ptr lang = m.language();
    TraceXmlLoader_ptr loader =
        timed ? TimedTraceXmlLoader_create(path, true, true) : InfiniteTraceXmlLoader_create(path, true, true);
    Trace_ptr t = TraceLoader_load_trace(TRACE_LOADER(loader), m.st(), lang);
    TraceXmlLoader_destroy(loader);
    NodeList_destroy(lang);
    unlink(path);
    m.take_err();
    return t;
  };
  // A diverging symbol outside its list is an invalid tag; one listed twice
  // is kept once.
  EXPECT_EQ(load(head + "\t<diverging-symbol>c</diverging-symbol>\n" + node1 + tail, false), nullptr);
  Trace_ptr t = load(head + "\t<diverging-symbols>\n\t\t<diverging-symbol>c</diverging-symbol>\n"
                            "\t\t<diverging-symbol>c</diverging-symbol>\n\t</diverging-symbols>\n" + node1 + tail,
                     false);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(NodeList_get_length(INFINITE_TRACE(t)->diverging), 1);
  Trace_destroy(t);
  // Two steps of a timed trace without a transition between them are
  // refused (the step would have no delta to write out).
  EXPECT_EQ(load(head + node1 + node2 + tail, true), nullptr);
  // Transitions with id 0 or beyond the next step are invalid.
  EXPECT_EQ(load(head + node1 + "\t<transition id=\"0\" type=\"discrete\"/>\n" + node2 + tail, true), nullptr);
  EXPECT_EQ(load(head + node1 + "\t<transition id=\"5\" type=\"discrete\"/>\n" + node2 + tail, true), nullptr);
  EXPECT_EQ(load(head + node1 + "\t<transition id=\"2\" type=\"sideways\"/>\n" + node2 + tail, true), nullptr);
  // A source time that is not a number, fraction or real constant.
  EXPECT_EQ(load(head + node1 + "\t<transition id=\"2\" type=\"timed\" from=\"1e2\" to=\"3\" delta=\"3\">\t</transition>\n" +
                     node2 + tail,
                 true),
            nullptr);
  // A discrete transition keeps the time; a timed one sets the source's time
  // and delta and the target's time.
  t = load(head + node1 + "\t<transition id=\"2\" type=\"timed\" from=\"0\" to=\"3\" delta=\"3\">\t</transition>\n" +
               node2 + tail,
           true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TimedTrace_get_delta(TIMED_TRACE(t), Trace_first_iter(t)), m.num(3));
  EXPECT_EQ(TimedTrace_get_time(TIMED_TRACE(t), Trace_last_iter(t)), m.num(3));
  EXPECT_EQ(TimedTrace_get_iota(TIMED_TRACE(t), Trace_last_iter(t)), e.tt());
  Trace_destroy(t);
  // A source time written as `time` keeps the time the last transition
  // reached.
  t = load(head + node1 + "\t<transition id=\"2\" type=\"timed\" from=\"0\" to=\"3\" delta=\"3\">\t</transition>\n" +
               node2 + "\t<transition id=\"3\" type=\"timed\" from=\"time\" to=\"5\" delta=\"2\">\t</transition>\n" +
               "\t<node>\n\t\t<state id=\"3\">\n\t\t\t<value variable=\"s\">a</value>\n\t\t</state>\n\t</node>\n" + tail,
           true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TimedTrace_get_time(TIMED_TRACE(t), TraceIter_get_next(Trace_first_iter(t))), m.num(3));
  EXPECT_EQ(TimedTrace_get_time(TIMED_TRACE(t), Trace_last_iter(t)), m.num(5));
  Trace_destroy(t);
  t = load(head + node1 + "\t<transition id=\"2\" type=\"discrete\"/>\n" + node2 + tail, true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TimedTrace_get_delta(TIMED_TRACE(t), Trace_first_iter(t)), m.num(0));
  EXPECT_EQ(TimedTrace_get_time(TIMED_TRACE(t), Trace_last_iter(t)), m.num(0));
  Trace_destroy(t);
  // Which end of a time elapse is the open interval is written out: from
  // the time points 0 and 1 the elapse into step 3 ends in an interval
  // (iota TRUE, TRUE, FALSE). Guessed from the deltas, the interval would be
  // read at step 2 and step 3 would come back as a time point. A discrete
  // last transition keeps the time it starts from (1, not `time`).
  for (bool discrete_last : {false, true}) {
    NodeList_ptr lang = m.language();
    TimedTrace_ptr w = TimedTrace_create(m.st(), "w", TRACE_TYPE_CNTEXAMPLE, lang, nullptr, true, false);
    NodeList_destroy(lang);
    TraceIter s1 = Trace_first_iter(TRACE(w));
    TraceIter s2 = Trace_append_step(TRACE(w));
    TraceIter s3 = Trace_append_step(TRACE(w));
    int k = 0;
    for (TraceIter s : {s1, s2, s3}) {
      Trace_step_put_value(TRACE(w), s, m.var("k"), m.num(0));
      Trace_step_put_value(TRACE(w), s, m.var("s"), m.constant("a"));
      Trace_step_put_value(TRACE(w), s, m.var("n"), m.num(1));
      Trace_step_put_value(TRACE(w), s, m.var("c"), m.num(k == 2 && discrete_last ? 1 : k));
      TimedTrace_set_time(w, s, m.num(k == 2 && discrete_last ? 1 : k));
      TimedTrace_set_iota(w, s, k == 2 && !discrete_last ? e.ff() : e.tt());
      ++k;
    }
    TimedTrace_set_delta(w, s1, m.num(1));
    TimedTrace_set_delta(w, s2, m.num(discrete_last ? 0 : 1));
    std::string xml = e.print(TimedTraceXmlDumper_create(false), TRACE(w));
    t = load(xml, true);
    ASSERT_NE(t, nullptr) << xml;
    EXPECT_TRUE(Trace_equals(TRACE(w), t)) << xml << "\n---\n" << difference(m, TRACE(w), t);
    Trace_destroy(t);
    TimedTrace_destroy(w);
  }
  // Without a time domain there is no zero for the times to start from.
  for (auto [domain, text] : {std::pair<intptr_t, const char*>{1, "untimed time domain error"}, {7, "unknown time domain"}}) {
    TarvoEnv_set_or_replace_value(m.env, "env_time_domain_type", (void*)domain);
    EXPECT_EXIT(
        {
          dup2(2, 1);
          load(head + node1 + tail, true);
        },
        testing::ExitedWithCode(4), std::string(text) + "(.|\n)*reached invalid code");
  }
  TarvoEnv_set_or_replace_value(m.env, "env_time_domain_type", (void*)(intptr_t)2);
}

}  // namespace

namespace {

// Iterating a lasso: the valuation follows the relations of the diverging
// symbol, the walk returns to the loop start, and one loop turn in closed
// form is k times the sum of the increments plus the value.
TEST(InfiniteTrace, IteratorsAndClosedForms)
{
  // k: the loop index, known to the evaluator's encoder.
  TimedModel m("MODULE main\nVAR c : integer; s : boolean;\nIVAR i : boolean;\nFROZENVAR k : integer;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  NodeList_ptr lang = m.language();
  NodeList_ptr div = NodeList_create();
  NodeList_append(div, m.var("c"));
  InfiniteTrace_ptr t = InfiniteTrace_create(m.st(), "lasso", TRACE_TYPE_CNTEXAMPLE, lang, div, true, false);
  NodeList_destroy(lang);
  NodeList_destroy(div);
  node_ptr c = m.var("c");
  node_ptr values[] = {m.num(0), m.num(3), m.find(PLUS, c, m.num(2)), m.find(MINUS, c, m.num(5))};
  std::vector<TraceIter> steps;
  for (int i = 0; i < 4; ++i) {
    TraceIter s = i == 0 ? Trace_first_iter(TRACE(t)) : Trace_append_step(TRACE(t));
    Trace_step_put_value(TRACE(t), s, c, values[i]);
    Trace_step_put_value(TRACE(t), s, m.var("s"), m.find(i % 2 ? TRUEEXP : FALSEEXP));
    if (i > 0) Trace_step_put_value(TRACE(t), s, m.var("i"), m.find(i == 1 ? TRUEEXP : FALSEEXP));
    steps.push_back(s);
  }
  Trace_step_force_loopback(TRACE(t), steps[1]);
  m.take_err();
  // The evaluator's encoder (the model's variables in declaration order).
  set_bdd_static_order_heuristics(OptsHandler_of(m.env), BDD_STATIC_ORDER_HEURISTICS_NONE);
  Compile_encode_variables(m.env, nullptr, true);
  TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(m.env, ENV_BDD_ENCODER));
  InfiniteTraceEval_ptr ev = InfiniteTraceEval_create(enc);
  InfiniteTraceIter* it = InfiniteTraceEval_first_iter(ev, t);
  // A step's valuation: next(s) and the inputs that lead out of it come
  // from the following step.
  EXPECT_EQ(InfiniteTraceIter_get_val(it, m.find(NEXT, m.var("s"))), m.find(TRUEEXP));
  EXPECT_EQ(InfiniteTraceIter_get_val(it, m.var("i")), m.find(TRUEEXP));
  EXPECT_EQ(InfiniteTraceIter_get_val(it, m.var("s")), m.find(FALSEEXP));
  // The valuation is an assoc of the iterator's own: a copy holds another
  // one, which the original's advances leave as it was.
  EXPECT_EQ((node_ptr)find_assoc(it->values, m.var("s")), m.find(FALSEEXP));
  InfiniteTraceIter* snapshot = InfiniteTraceIter_copy(it);
  EXPECT_NE(snapshot->values, it->values);
  std::vector<int> seen;
  std::vector<bool> first_loop;
  for (int i = 0; i < 7; ++i) {
    seen.push_back(node_get_int(InfiniteTraceIter_get_val(it, c)));
    first_loop.push_back(InfiniteTraceIter_is_first_loop_step(it));
    InfiniteTraceIter_next(it, ev);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 3, 5, 0, 3, 5, 0}));
  EXPECT_EQ(first_loop, (std::vector<bool>{false, false, true, false, false, true, false}));
  InfiniteTraceIter_destroy(it);
  EXPECT_EQ(node_get_int(InfiniteTraceIter_get_val(snapshot, c)), 0);
  EXPECT_EQ(InfiniteTraceIter_get_step_idx(snapshot), 1);
  InfiniteTraceIter_destroy(snapshot);
  // On the step after the loop start: c at turn k is k * (2 - 5) + 5.
  it = InfiniteTraceEval_first_iter(ev, t);
  while (!InfiniteTraceIter_is_first_loop_step(it)) InfiniteTraceIter_next(it, ev);
  node_ptr k = m.var("k");
  InfiniteTraceSymbLoopIter* sl = InfiniteTraceIter_move_to_symb_loop_iter(ev, &it, k);
  EXPECT_EQ(it, nullptr);  // taken over
  EXPECT_EQ(InfiniteTraceSymbLoopIter_get_loop_idx_symb(sl), k);
  EXPECT_EQ(InfiniteTraceSymbLoopIter_get_step_idx(sl), 3);
  EXPECT_EQ(m.text(InfiniteTraceSymbLoopIter_get_val(sl, c)), "k * -3 + 5");
  InfiniteTraceSymbLoopIter_next(sl, ev);
  InfiniteTraceSymbLoopIter_next(sl, ev);
  EXPECT_TRUE(InfiniteTraceSymbLoopIter_is_end(sl));  // no wrap-around
  InfiniteTraceSymbLoopIter_destroy(sl);
  // A trace without loop ends after its last step (the copy stops before
  // the loop start).
  InfiniteTrace_ptr flat = InfiniteTrace_copy(t, steps[0], true);
  it = InfiniteTraceEval_first_iter(ev, flat);
  int n = 0;
  for (; !InfiniteTraceIter_is_end(it) && n < 10; InfiniteTraceIter_next(it, ev)) ++n;
  EXPECT_EQ(n, 1);
  EXPECT_EQ(it->values, nullptr);  // no valuation at the end
  InfiniteTraceIter_destroy(it);
  InfiniteTrace_destroy(flat);
  InfiniteTrace_destroy(t);
  InfiniteTraceEval_destroy(ev);
  TruxEnc_destroy(enc);
}

}  // namespace
