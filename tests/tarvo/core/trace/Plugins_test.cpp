#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/loaders/TraceLoader.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/node/function_printer.h"
#include "trace_fixture.h"

namespace {

struct PluginTest : TraceFixture {
  // Three steps with inputs, a hidden variable, a frozen one and a set value.
  Trace_ptr demo() {
    Trace_ptr tr = make_trace({{0, 1}, {2, 0, 1}, {0, 1, 0}});
    Trace_step_put_value(tr, Trace_first_iter(tr), v("__h"), tt());
    Trace_step_put_value(tr, Trace_ith_iter(tr, 2), v("x"), op(UNION, n(1), n(2)));
    return tr;
  }
};

TEST_F(PluginTest, EveryPluginPrintsTheDemoTrace) {
  struct Case {
    int plugin;
    bool defines;
    unsigned from, to;
    const char* expected;
  };
  const Case cases[] = {
      {0, false, 0, 0,
       "Trace Description: demo \n"
       "Trace Type: Counterexample \n"
       "  -> State: -1.1 <-\n"
       "    fz = TRUE\n"
       "    x = 0\n"
       "    y = TRUE\n"
       "  -> Input: -1.2 <-\n"
       "    i = TRUE\n"
       "  -> State: -1.2 <-\n"
       "    x = 1, 2\n"
       "    y = FALSE\n"
       "  -> Input: -1.3 <-\n"
       "    i = FALSE\n"
       "  -> State: -1.3 <-\n"
       "    x = 0\n"
       "    y = TRUE\n"},
      // Transitional defines come before the input header of their step.
      {1, true, 0, 0,
       "Trace Description: demo \n"
       "Trace Type: Counterexample \n"
       "  -> State: -1.1 <-\n"
       "    fz = TRUE\n"
       "    x = 0\n"
       "    y = TRUE\n"
       "    d = 1\n"
       "    di = TRUE\n"
       "  -> Input: -1.2 <-\n"
       "    i = TRUE\n"
       "  -> State: -1.2 <-\n"
       "    fz = TRUE\n"
       "    x = 1, 2\n"
       "    y = FALSE\n"
       "    d = (1 union 2) + 1\n"
       "    di = FALSE\n"
       "  -> Input: -1.3 <-\n"
       "    i = FALSE\n"
       "  -> State: -1.3 <-\n"
       "    fz = TRUE\n"
       "    x = 0\n"
       "    y = TRUE\n"
       "    d = 1\n"},
      // A range after the first step: changes-only prints all values of its first step.
      {0, false, 2, 3,
       "Trace Description: demo \n"
       "Trace Type: Counterexample \n"
       "  -> Input: -1.2 <-\n"
       "    i = TRUE\n"
       "  -> State: -1.2 <-\n"
       "    fz = TRUE\n"
       "    x = 1, 2\n"
       "    y = FALSE\n"
       "  -> Input: -1.3 <-\n"
       "    i = FALSE\n"
       "  -> State: -1.3 <-\n"
       "    x = 0\n"
       "    y = TRUE\n"},
      {2, false, 0, 0,
       "Name\tfz\tx\ty\ti\t\n"
       "S1\tTRUE\t0\tTRUE\t-\t\n"
       "\n"
       "C2\t-\t-\t-\t-\t\n"
       "I2\t-\t-\t-\tTRUE\t\n"
       "S2\tTRUE\t1 union 2\tFALSE\t-\t\n"
       "\n"
       "C3\t-\t-\t-\t-\t\n"
       "I3\t-\t-\t-\tFALSE\t\n"
       "S3\tTRUE\t0\tTRUE\t-\t\n"},
      {2, true, 1, 1,
       "Name\tfz\tx\ty\td\tdi\ti\t\n"
       "S1\tTRUE\t0\tTRUE\t1\t-\t-\t\n"},
      {3, true, 0, 0,
       "Step\tS1\tC2\tI2\tS2\tC3\tI3\tS3\t\n"
       "fz\tTRUE\t-\t-\tTRUE\t-\t-\tTRUE\n"
       "x\t0\t-\t-\t1 union 2\t-\t-\t0\n"
       "y\tTRUE\t-\t-\tFALSE\t-\t-\tTRUE\n"
       "d\t1\t-\t-\t(1 union 2) + 1\t-\t-\t1\n"
       "di\t-\tTRUE\t-\t-\tFALSE\t-\t-\n"
       "i\t-\t-\tTRUE\t-\t-\tFALSE\t-\n"},
      {5, true, 0, 0,
       "Steps\\Vars\ti\tfz\tx\ty\td\tdi\t\n"
       "Step1\t-\tTRUE\t0\tTRUE\t1\t-\t\n"
       "Step2\tTRUE\tTRUE\t1 union 2\tFALSE\t(1 union 2) + 1\tTRUE\t\n"
       "Step3\tFALSE\tTRUE\t0\tTRUE\t1\tFALSE\t\n"},
      {5, false, 0, 0,
       "Steps\\Vars\ti\tfz\tx\ty\t\n"
       "Step1\t-\tTRUE\t0\tTRUE\t\n"
       "Step2\tTRUE\tTRUE\t1 union 2\tFALSE\t\n"
       "Step3\tFALSE\tTRUE\t0\tTRUE\t\n"},
      // A node holds a state and the defines and inputs of the transition
      // out of it; a set value's elements are not escaped, a define's text is.
      {4, true, 0, 0,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<counter-example type=\"0\" desc=\"demo\" >\n"
       "\t<node>\n"
       "\t\t<state id=\"1\">\n"
       "\t\t\t<value variable=\"fz\">TRUE</value>\n"
       "\t\t\t<value variable=\"x\">0</value>\n"
       "\t\t\t<value variable=\"y\">TRUE</value>\n"
       "\t\t\t<value variable=\"d\">1</value>\n"
       "\t\t</state>\n"
       "\t\t<combinatorial id=\"2\">\n"
       "\t\t\t<value variable=\"di\">TRUE</value>\n"
       "\t\t</combinatorial>\n"
       "\t\t<input id=\"2\">\n"
       "\t\t\t<value variable=\"i\">TRUE</value>\n"
       "\t\t</input>\n"
       "\t</node>\n"
       "\t<node>\n"
       "\t\t<state id=\"2\">\n"
       "\t\t\t<value variable=\"fz\">TRUE</value>\n"
       "\t\t\t<value variable=\"x\">1, 2</value>\n"
       "\t\t\t<value variable=\"y\">FALSE</value>\n"
       "\t\t\t<value variable=\"d\">(1&#032;union&#032;2)&#032;+&#032;1</value>\n"
       "\t\t</state>\n"
       "\t\t<combinatorial id=\"3\">\n"
       "\t\t\t<value variable=\"di\">FALSE</value>\n"
       "\t\t</combinatorial>\n"
       "\t\t<input id=\"3\">\n"
       "\t\t\t<value variable=\"i\">FALSE</value>\n"
       "\t\t</input>\n"
       "\t</node>\n"
       "\t<node>\n"
       "\t\t<state id=\"3\">\n"
       "\t\t\t<value variable=\"fz\">TRUE</value>\n"
       "\t\t\t<value variable=\"x\">0</value>\n"
       "\t\t\t<value variable=\"y\">TRUE</value>\n"
       "\t\t\t<value variable=\"d\">1</value>\n"
       "\t\t</state>\n"
       "\t</node>\n"
       "\t<loops> </loops>\n"
       "</counter-example>\n"},
      // Printing from step 2: the inputs into it come before the first node.
      {6, false, 2, 3,
       "<counter-example type=\"0\" desc=\"demo\" >\n"
       "\t\t<input id=\"2\">\n"
       "\t\t\t<value variable=\"i\">TRUE</value>\n"
       "\t\t</input>\n"
       "\t<node>\n"
       "\t\t<state id=\"2\">\n"
       "\t\t\t<value variable=\"fz\">TRUE</value>\n"
       "\t\t\t<value variable=\"x\">1, 2</value>\n"
       "\t\t\t<value variable=\"y\">FALSE</value>\n"
       "\t\t</state>\n"
       "\t\t<input id=\"3\">\n"
       "\t\t\t<value variable=\"i\">FALSE</value>\n"
       "\t\t</input>\n"
       "\t</node>\n"
       "\t<node>\n"
       "\t\t<state id=\"3\">\n"
       "\t\t\t<value variable=\"fz\">TRUE</value>\n"
       "\t\t\t<value variable=\"x\">0</value>\n"
       "\t\t\t<value variable=\"y\">TRUE</value>\n"
       "\t\t</state>\n"
       "\t</node>\n"
       "\t<loops> </loops>\n"
       "</counter-example>\n"},
      {7, true, 0, 0, ""},
  };
  for (const Case& c : cases) {
    Trace_ptr tr = demo();
    EXPECT_EQ(print(tr, c.plugin, c.defines, c.from, c.to), c.expected) << "plugin " << c.plugin;
    Trace_destroy(tr);
  }
}

// Plug-ins derived from the built-in ones through their init operations keep
// the base's printing and get a transition call for every step after the
// first.
struct Recorded {
  std::string* steps;
};
struct RecExplainer : TraceExplainer_TAG, Recorded {};
struct RecTable : TraceTable_TAG, Recorded {};
struct RecCompact : TraceCompact_TAG, Recorded {};
struct RecDumper : TraceXmlDumper_TAG, Recorded {};

template <typename T>
void record_transition(const TracePlugin_ptr self, unsigned step) {
  *static_cast<T*>(self)->steps += std::to_string(step) + " ";
}

template <typename T, typename Init>
TracePlugin_ptr derived(std::string* steps, Init init) {
  T* p = ALLOC(T, 1);
  init(p);
  p->steps = steps;
  p->print_transition = record_transition<T>;
  return p;
}

TEST_F(PluginTest, DerivedPluginsKeepTheBasePrinting) {
  TraceMgr_ptr mgr = TraceMgr_of(t.env);
  std::string steps[6];
  // Built-in index -> a derived plug-in of the same class and flag.
  const std::pair<int, TracePlugin_ptr> plugins[] = {
      {0, derived<RecExplainer>(&steps[0], [](RecExplainer* p) { trace_explainer_init(p, true); })},
      {1, derived<RecExplainer>(&steps[1], [](RecExplainer* p) { trace_explainer_init(p, false); })},
      {2, derived<RecTable>(&steps[2], [](RecTable* p) { trace_table_init(p, TRACE_TABLE_TYPE_COLUMN); })},
      {3, derived<RecTable>(&steps[3], [](RecTable* p) { trace_table_init(p, TRACE_TABLE_TYPE_ROW); })},
      {4, derived<RecDumper>(&steps[4], [](RecDumper* p) { trace_xml_dumper_init(p, false); })},
      {5, derived<RecCompact>(&steps[5], [](RecCompact* p) { trace_compact_init(p); })},
  };
  for (size_t k = 0; k < 6; ++k) {
    const int base = plugins[k].first;
    const int index = TraceMgr_register_plugin(mgr, plugins[k].second);
    EXPECT_STREQ(TracePlugin_get_desc(plugins[k].second),
                 TracePlugin_get_desc(TraceMgr_get_plugin_at_index(mgr, base)));
    Trace_ptr tr = demo();
    EXPECT_EQ(print(tr, index), print(tr, base)) << "plugin " << base;
    EXPECT_EQ(steps[k], "2 3 ") << "plugin " << base;
    Trace_destroy(tr);
  }
}

TEST_F(PluginTest, ExplainerMarksLoopsAndRegexFilters) {
  Trace_ptr tr = make_trace({{0, 0}, {1, 0, 1}, {0, 0, 0}});
  TraceMgr_register_trace(TraceMgr_of(t.env), tr);
  EXPECT_EQ(print(tr, 0),
            "Trace Description: demo \n"
            "Trace Type: Counterexample \n"
            "  -- Loop starts here\n"
            "  -> State: 1.1 <-\n"
            "    fz = TRUE\n"
            "    x = 0\n"
            "    y = FALSE\n"
            "  -> Input: 1.2 <-\n"
            "    i = TRUE\n"
            "  -> State: 1.2 <-\n"
            "    x = 1\n"
            "  -> Input: 1.3 <-\n"
            "    i = FALSE\n"
            "  -> State: 1.3 <-\n"
            "    x = 0\n");
  // Only names matching the expression are shown; an input header stays
  // even when all its inputs are hidden.
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  OptsHandler_set_option_value(opts, "traces_regexp", "^(x|fz)$");
  OptsHandler_set_option_value(opts, "traces_show_defines", "0");
  TraceMgr_execute_plugin(TraceMgr_of(t.env), nullptr, 1, 0);
  const std::string out = t.take_out();
  EXPECT_EQ(out.find("y ="), std::string::npos);
  EXPECT_EQ(out.find("i ="), std::string::npos);
  EXPECT_NE(out.find("-> Input: 1.2 <-\n"), std::string::npos);
  EXPECT_NE(out.find("x = 1\n"), std::string::npos);
}

TEST_F(PluginTest, OptionsReadFromTheEnvironment) {
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  OptsHandler_set_option_value(opts, "traces_hiding_prefix", "_k");
  TraceOpt_ptr opt = TraceOpt_create_from_env(t.env);
  EXPECT_TRUE(TraceOpt_show_defines_with_next(opt));
  EXPECT_STREQ(TraceOpt_hiding_prefix(opt), "_k");
  EXPECT_EQ(TraceOpt_from_here(opt), 0u);
  EXPECT_EQ(TraceOpt_to_here(opt), 0u);
  TraceOpt_destroy(opt);
  // Backward compatibility never shows defines with next.
  OptsHandler_set_option_value(opts, "backward_compatibility", "1");
  opt = TraceOpt_create_from_env(t.env);
  EXPECT_FALSE(TraceOpt_show_defines_with_next(opt));
  TraceOpt_destroy(opt);
  OptsHandler_set_option_value(opts, "backward_compatibility", "0");
  // Changing the output FILE leaves the previous one open.
  FILE* f = tmpfile();
  opt = TraceOpt_create(StreamMgr_of(t.env));
  TraceOpt_set_output_stream(opt, f);
  OStream_printf(TraceOpt_output_stream(opt), "one");
  TraceOpt_set_output_stream(opt, t.out);
  EXPECT_GE(fputs("two", f), 0);
  TraceOpt_destroy(opt);
  rewind(f);
  char buf[16] = {0};
  EXPECT_NE(fgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "onetwo");
  fclose(f);
}

TEST_F(PluginTest, XmlDumperHeaderEscapesAndLoops) {
  Trace_ptr tr = make_trace({{0, 0}, {1, 0, 1}, {0, 0, 0}, {1, 1, 1}}, "two words<&>");
  Trace_freeze(tr);
  Trace_step_force_loopback(tr, Trace_ith_iter(tr, 1));
  Trace_step_force_loopback(tr, Trace_ith_iter(tr, 3));
  t.take_err();
  TraceMgr_register_trace(TraceMgr_of(t.env), tr);
  const std::string doc = print(tr, 4);
  EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<counter-example type=\"0\" id=\"1\" desc=\"two&#032;words&lt;&amp;&gt;\" >\n\t<node>\n",
                      0),
            0u);
  EXPECT_NE(doc.find("\t</node>\n\t<loops> 1 ,3 </loops>\n</counter-example>\n"), std::string::npos);
  const std::string elem = print(tr, 6);
  EXPECT_EQ(elem.rfind("<counter-example type=\"0\" id=\"1\"", 0), 0u);

  Trace_ptr plain = make_trace({{0, 0}}, nullptr);
  const std::string one = print(plain, 4);
  EXPECT_NE(one.find("<counter-example type=\"0\" desc=\"&lt;generic&#032;trace&gt;\" >\n"), std::string::npos);
  EXPECT_NE(one.find("\t<loops> </loops>\n</counter-example>\n"), std::string::npos);
  EXPECT_EQ(one.find("<input"), std::string::npos);
  Trace_destroy(plain);
}

// Rigid functions come right after the root start, in recording order,
// hidden names included.
TEST_F(PluginTest, XmlDumperWritesRigidFunctions) {
  install_function_printer(t.env);
  Trace_ptr tr = make_trace({{0, 0}});
  ASSERT_TRUE(Trace_rigidfunctions_put_value(tr, op(NFUNCTION, v("__g"), nullptr), n(2)));
  ASSERT_TRUE(Trace_rigidfunctions_put_value(tr, op(NFUNCTION, v("f"), nullptr), n(1)));
  const std::string doc = print(tr, 6);
  const std::string head = "<counter-example type=\"0\" desc=\"demo\" >\n";
  ASSERT_EQ(doc.rfind(head, 0), 0u) << doc;
  const std::string rest = doc.substr(head.size());
  EXPECT_EQ(rest.rfind("\t<rigid-functions>\n\t\t<value function=\"__g()\">2</value>\n"
                       "\t\t<value function=\"f()\">1</value>\n\t</rigid-functions>\n\t<node>\n",
                       0),
            0u)
      << doc;
  Trace_destroy(tr);
}

// The three tables list a visible rigid function after the name column
// (column and row tables) or after the inputs (compact table), with its one
// value in every S cell; a hidden one is left out of headers and rows.
TEST_F(PluginTest, TablesListVisibleRigidFunctions) {
  install_function_printer(t.env);
  struct Case {
    int plugin;
    bool defines;
    const char* expected;
  };
  const Case cases[] = {
      {2, true,
       "Name\tf()\tfz\tx\ty\td\tdi\ti\t\n"
       "S1\t1\tTRUE\t0\tTRUE\t1\t-\t-\t\n"
       "\n"
       "C2\t-\t-\t-\t-\t-\tTRUE\t-\t\n"
       "I2\t-\t-\t-\t-\t-\t-\tTRUE\t\n"
       "S2\t1\tTRUE\t1\tTRUE\t2\t-\t-\t\n"},
      {3, false,
       "Step\tS1\tC2\tI2\tS2\t\n"
       "f()\t1\t-\t-\t1\n"
       "fz\tTRUE\t-\t-\tTRUE\n"
       "x\t0\t-\t-\t1\n"
       "y\tTRUE\t-\t-\tTRUE\n"
       "d\t-\t-\t-\t-\n"
       "di\t-\t-\t-\t-\n"
       "i\t-\t-\tTRUE\t-\n"},
      {5, false,
       "Steps\\Vars\ti\tf()\tfz\tx\ty\t\n"
       "Step1\t-\t1\tTRUE\t0\tTRUE\t\n"
       "Step2\tTRUE\t1\tTRUE\t1\tTRUE\t\n"},
  };
  for (const Case& c : cases) {
    Trace_ptr tr = make_trace({{0, 1}, {1, 1, 1}});
    ASSERT_TRUE(Trace_rigidfunctions_put_value(tr, op(NFUNCTION, v("__g"), nullptr), n(2)));
    ASSERT_TRUE(Trace_rigidfunctions_put_value(tr, op(NFUNCTION, v("f"), nullptr), n(1)));
    EXPECT_EQ(print(tr, c.plugin, c.defines), c.expected) << "plugin " << c.plugin;
    Trace_destroy(tr);
  }
}

TEST_F(PluginTest, XmlTagNames) {
  struct Case {
    const char* text;
    int tag;
  };
  const Case cases[] = {{"rigid-functions", 7}, {"node", 1}, {"nodes", -1}, {"stat", 2},
                        {"", 0},                {"value", 5}, {"loop", 6},  {"foo", -1}};
  for (const Case& c : cases) EXPECT_EQ(TraceXmlTag_from_string(c.text), c.tag) << c.text;
  EXPECT_STREQ(TraceXmlTag_to_string(TRACE_XML_COMB_TAG), "combinatorial");
}

struct XmlLoadTest : PluginTest {
  std::string path(const std::string& name) { return ::testing::TempDir() + "zelk_trace_" + std::to_string(getpid()) + "_" + name; }
  std::string write(const std::string& name, const std::string& text) {
    std::string p = path(name);
    std::ofstream(p) << text;
    return p;
  }
  Trace_ptr load(const std::string& file, bool halt_undef = true, bool halt_wrong = true) {
    NodeList_ptr lang = language();
    Trace_ptr tr = TracePkg_read_trace_over(t.env, st, lang, file.c_str(), halt_undef, halt_wrong);
    NodeList_destroy(lang);
    return tr;
  }
  std::string doc(const std::string& body, const std::string& loops = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<counter-example type=\"0\" desc=\"t\" >\n" + body +
           "\t<loops> " + loops + "</loops>\n</counter-example>\n";
  }
  std::string state(int id, const std::string& values) {
    return "\t<node>\n\t\t<state id=\"" + std::to_string(id) + "\">\n" + values + "\t\t</state>\n\t</node>\n";
  }
  static std::string val(const char* var, const char* value) {
    return std::string("\t\t\t<value variable=\"") + var + "\">" + value + "</value>\n";
  }
};

TEST_F(XmlLoadTest, RoundTripGivesTheSameTrace) {
  Trace_ptr tr = make_trace({{0, 1}, {2, 0, 1}, {3, 1, 0}, {2, 0, 1}});
  Trace_freeze(tr);
  Trace_step_force_loopback(tr, Trace_ith_iter(tr, 2));
  const std::string file = path("roundtrip.xml");
  FILE* f = fopen(file.c_str(), "w");
  TraceOpt_ptr opt = TraceOpt_create(StreamMgr_of(t.env));
  TraceOpt_set_show_defines(opt, true);
  TraceOpt_set_output_stream(opt, f);
  EXPECT_EQ(TracePlugin_action(TraceMgr_get_plugin_at_index(TraceMgr_of(t.env), 4), tr, opt), 0);
  TraceOpt_destroy(opt);
  fclose(f);
  Trace_ptr back = load(file);
  ASSERT_NE(back, nullptr) << t.take_err();
  EXPECT_TRUE(Trace_equals(tr, back));
  EXPECT_STREQ(Trace_get_desc(back), "demo");
  EXPECT_EQ(Trace_get_type(back), TRACE_TYPE_CNTEXAMPLE);
  EXPECT_TRUE(Trace_step_is_loopback(back, Trace_ith_iter(back, 2)));
  // Defines written with the trace are read back as well.
  EXPECT_EQ(Trace_step_get_value(back, Trace_ith_iter(back, 2), v("d")), n(3));
  Trace_destroy(back);
  Trace_destroy(tr);
}

TEST_F(XmlLoadTest, MalformedFilesLoadNothing) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"notwf", doc(state(1, val("x", "0"))).substr(0, 120) + "<node", "At line "},
      {"unknown", doc(state(1, val("z", "0"))), "Error: undefined symbol 'z' is in section state (time 1).\n"},
      // A value the type checker refuses for the variable.
      {"badbool", doc(state(1, val("y", "2"))), ""},
      {"backwards", doc(state(3, val("x", "0")) + state(2, val("x", "1"))), "Invalid time : <2> detected in XML File\n"},
      {"badtag", doc("\t<nodule/>\n"), "Invalid TAG : <nodule> Encountered in XML File\n"},
      {"noloopstep", doc(state(1, val("x", "0")) + state(2, val("x", "0")), "5 "),
       "Error: loopback to step 5, which the trace does not have, in XML File\n"},
      // A value the model reader refuses fails the load without a message
      // of the loader's own.
      {"garbage", doc(state(1, val("x", "0 +"))), ""},
      // The model parser's own report; it ended the process when no
      // command had set a recovery point.
      {"hugenumber", doc(state(1, val("x", "99999999999"))), "illegal integer: \"99999999999\""},
      // A step id far beyond what the file can hold would make every step up
      // to it (this one took more than 4 GB); unknown trace types were kept
      // and then broke the printers.
      {"farid", doc(state(1000000000, val("x", "0"))), "Invalid time : <1000000000> detected in XML File\n"},
      {"type5",
       "<?xml version=\"1.0\"?>\n<counter-example type=\"5\" desc=\"t\" >\n" + state(1, val("x", "0")) +
           "</counter-example>\n",
       "Invalid trace type : <5> detected in XML File\n"},
      {"typetext", "<?xml version=\"1.0\"?>\n<counter-example type=\"ce\">" + state(1, "") + "</counter-example>\n",
       "Invalid trace type : <ce> detected in XML File\n"},
      {"wrongsection",
       doc("\t<node>\n\t\t<state id=\"1\">\n" + val("x", "0") + "\t\t</state>\n\t\t<input id=\"2\">\n" +
           val("y", "TRUE") + "\t\t</input>\n\t</node>\n" + state(2, val("x", "1"))),
       "Error: state variable 'y' is in section input (time 2).\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load(write(c.name, c.text)), nullptr) << c.name;
    const std::string err = t.take_err();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
  }
  EXPECT_EQ(load(path("does-not-exist.xml")), nullptr);
  EXPECT_EQ(t.take_err(), "");
  // The reading stops after the chunk in hand: every later element of it is
  // still looked at, and each unknown one reported.
  EXPECT_EQ(load(write("twotags", doc("\t<nodule/>\n\t<modula/>\n"))), nullptr);
  EXPECT_EQ(t.take_err(),
            "Invalid TAG : <nodule> Encountered in XML File\nInvalid TAG : <modula> Encountered in XML File\n");
}

// The trace keeps what its value store accepts: a number outside the
// declared range of x is stored as it stands.
TEST_F(XmlLoadTest, ValueOutsideTheRangeIsStored) {
  Trace_ptr tr = load(write("range", doc(state(1, val("x", "7")))));
  ASSERT_NE(tr, nullptr) << t.take_err();
  EXPECT_EQ(Trace_step_get_value(tr, Trace_first_iter(tr), v("x")), n(7));
  Trace_destroy(tr);
}

// An expression text over 32767 characters (a long name with a long set of
// values) fails the load with the overflow message, also when unknown
// symbols are tolerated; the environment goes on and loads the next file.
TEST_F(XmlLoadTest, OverlongExpressionTextFailsTheLoad) {
  const std::string name(16381, 'a');
  auto ones = [](size_t length) {  // "1,1,...,1"
    std::string text;
    while (text.size() + 2 <= length) text += "1,";
    return text + "1";
  };
  const std::string values = ones(16381);
  const std::string file = write("overflow", doc(state(1, val(name.c_str(), values.c_str()))));
  EXPECT_EQ(load(file, false, false), nullptr);
  const std::string err = t.take_err();
  EXPECT_NE(err.find("TraceXmlLoader:"), std::string::npos) << err;
  EXPECT_NE(err.find(":trace_xml_loader_tag_end: String buffer overflow\n"), std::string::npos) << err;
  // 32766 characters fit: the symbol is only unknown.
  const std::string fits = write("fits", doc(state(1, val(name.c_str(), ones(16377).c_str()))));
  Trace_ptr tr = load(fits, false, false);
  EXPECT_NE(tr, nullptr) << t.take_err();
  if (tr != nullptr) Trace_destroy(tr);
  EXPECT_EQ(t.take_err().find("String buffer overflow"), std::string::npos);
}

// A value right after the loops element is in the loops section: a state
// variable there is misplaced, and kept in the current step.
TEST_F(XmlLoadTest, ValueAfterTheLoopsIsInTheLoopsSection) {
  const std::string text = "<?xml version=\"1.0\"?>\n<counter-example type=\"0\">\n" + state(1, val("x", "0")) +
                           "\t<loops> </loops>\n" + val("x", "1") + "</counter-example>\n";
  Trace_ptr tr = load(write("afterloops", text), false, false);
  ASSERT_NE(tr, nullptr) << t.take_err();
  EXPECT_EQ(t.take_err(), "Warning: state variable 'x' is in section loops (time 1).\n(Each symbol is reported only once)\n\n");
  EXPECT_EQ(Trace_step_get_value(tr, Trace_first_iter(tr), v("x")), n(1));
  Trace_destroy(tr);
}

TEST_F(XmlLoadTest, TolerantLoadingAndStepPlacement) {
  // Ids 1 and 3 make three steps; step 2 stays empty. An input found in a
  // state section at time k goes to step k + 1. Without halting, unknown
  // symbols are warned about once.
  const std::string body = state(1, val("x", "0") + val("i", "TRUE") + val("z", "1")) +
                           state(3, val("x", "1, 2") + val("z", "2"));
  Trace_ptr tr = load(write("tolerant", doc(body + state(4, val("x", "0")), "2,0,x,3")), false, false);
  ASSERT_NE(tr, nullptr) << t.take_err();
  const std::string err = t.take_err();
  EXPECT_EQ(err.find("undefined symbol 'z'"), err.rfind("undefined symbol 'z'"));
  EXPECT_NE(err.find("Warning: undefined symbol 'z'"), std::string::npos);
  EXPECT_NE(err.find("Warning: input variable 'i'"), std::string::npos);
  EXPECT_EQ(Trace_get_length(tr), 3u);
  EXPECT_EQ(Trace_step_get_value(tr, Trace_ith_iter(tr, 2), v("i")), tt());
  EXPECT_EQ(Trace_step_get_value(tr, Trace_ith_iter(tr, 2), v("x")), nullptr);
  EXPECT_EQ(text(Trace_step_get_value(tr, Trace_ith_iter(tr, 3), v("x"))), text(op(UNION, n(1), n(2))));
  EXPECT_TRUE(Trace_is_frozen(tr));
  EXPECT_TRUE(Trace_step_is_loopback(tr, Trace_ith_iter(tr, 2)));
  EXPECT_TRUE(Trace_step_is_loopback(tr, Trace_ith_iter(tr, 3)));
  EXPECT_FALSE(Trace_step_is_loopback(tr, Trace_ith_iter(tr, 1)));
  Trace_destroy(tr);
}

}  // namespace
