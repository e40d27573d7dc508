// The generated stand-alone trace checkers: generated, compiled and run on
// hand-made XML traces (verdicts, reports, options and bad input).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checker_env.h"
#include "kavri/core/trace_executor/TraceExecutor.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OptsHandler.h"

namespace {

using Step = std::vector<std::pair<std::string, std::string>>;

// A trace in the core's layout: state values in a node, with the inputs of
// the transition leaving it.
std::string trace_xml(const std::vector<Step>& steps)
{
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<counter-example type=\"0\" desc=\"t\" >\n";
  int n = 1;
  for (const auto& step : steps) {
    s += "\t<node>\n\t\t<state id=\"" + std::to_string(n++) + "\">\n";
    for (const auto& [v, x] : step) s += "\t\t\t<value variable=\"" + v + "\">" + x + "</value>\n";
    s += "\t\t</state>\n\t</node>\n";
  }
  return s + "\t<loops> </loops>\n</counter-example>\n";
}

const char* const kModel =
    "MODULE cell(inp)\n"
    "VAR v : boolean;\n"
    "DEFINE out := v & inp;\n"
    "INIT !v\n"
    "TRANS next(v) = inp\n"
    "MODULE main\n"
    "IVAR go : boolean;\n"
    "VAR x : 0..3; s : {idle, busy, done}; c : cell(go);\n"
    "DEFINE d := x + 1; nx := next(x);\n"
    "  k := case s = idle : 0; s = busy : 1; s = done : 2; esac;\n"
    "INIT x = 0 & s = idle\n"
    "INVAR s = done -> x > 0\n"
    "INVAR x in {0, 1, 2, 3}\n"
    "TRANS nx = d mod 4\n"
    "TRANS s = busy -> next(s) in {busy, done}\n"
    "TRANS s = idle -> next(s) = busy\n";

// x counts modulo 4, s goes idle, busy, busy, ..., c.v follows go.
Step good(int i, bool with_input = true)
{
  Step s{{"x", std::to_string(i % 4)}, {"s", i == 0 ? "idle" : "busy"}, {"c.v", i == 0 ? "FALSE" : "TRUE"},
         {"d", std::to_string(i % 4 + 1)}, {"k", i == 0 ? "0" : "1"}, {"nx", std::to_string((i + 1) % 4)},
         {"c.out", i == 0 ? "FALSE" : "TRUE"}};
  if (with_input) s.emplace_back("go", "TRUE");
  return s;
}

Step with(Step s, const std::string& var, const std::string& value)
{
  for (auto& [v, x] : s) {
    if (v == var) {
      x = value;
      return s;
    }
  }
  s.emplace_back(var, value);
  return s;
}

Step without(Step s, const std::string& var)
{
  Step r;
  for (auto& p : s) {
    if (p.first != var) r.push_back(p);
  }
  return r;
}

const char* const kCompatible = " -- The given trace is compatible with the given model. --\n";

}  // namespace

TEST(TraceChecker, VerdictsAndReports)
{
  if (!checkers_available()) GTEST_SKIP() << "no expat";
  TimedModel m(kModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  GeneratedChecker c(m, false);
  ASSERT_TRUE(c.ok) << c.error << c.source;
  // Names with a full stop: escaped in the name table, encoded as a local.
  EXPECT_NE(c.source.find("\"c.out\""), std::string::npos);
  EXPECT_NE(c.source.find("boolean c_046out"), std::string::npos);
  // The case without a final TRUE branch ends in the cast FAILURE term.
  EXPECT_NE(c.source.find("(int)FAILURE"), std::string::npos);
  // The define reading a next value is computed only when a next step exists.
  EXPECT_NE(c.source.find("if ((Types*)NULL != next) {\nnx = "), std::string::npos);
  // The value vectors hold one value per symbol; the failure lines name
  // their cause.
  EXPECT_NE(c.source.find("Types scalarvector[VARNUM];\nTypes scalarvector1[VARNUM];\n\n"), std::string::npos);
  for (const char* cause : {"DEFINE", "INIT", "INVAR", "TRANS"})
    EXPECT_NE(c.source.find(std::string("res.step = cycle;\nres.cause = ") + cause + ";\n"), std::string::npos) << cause;
  // The step check opens with its status alone; the member-wise equality
  // has one test per value type.
  EXPECT_NE(c.source.find("Status verifyStep(Types* current, Types* next, long cycle) {\nStatus res;\nres.status = OK;\n\n"),
            std::string::npos);
  EXPECT_NE(c.source.find("boolean equal_types(Types a, Types b) {\nif (a."), std::string::npos);
  EXPECT_NE(c.source.find("return true;\n};\nreturn false;\n}\n\n"), std::string::npos);

  const std::string last_bad_d = trace_xml({good(0), good(1), with(good(2), "d", "7")});
  struct Case {
    const char* what;
    std::string xml;
    std::string options;
    int status;
    std::vector<std::string> out;
  } cases[] = {
      {"compatible", trace_xml({good(0), good(1), good(2), good(3), good(4)}), "", 0, {kCompatible}},
      {"one step", trace_xml({good(0)}), "", 0, {kCompatible}},
      {"one step, INIT checked at the end", trace_xml({with(with(good(0), "x", "2"), "d", "3")}), "", 1,
       {" -- Trace incorrect for the given model from state 1. --\n",
        " --    The problem was caused by an unmatching INIT    --\n", "\"x = 0\"\nis not true as expected --\n"}},
      {"INIT", trace_xml({with(with(with(good(0), "x", "3"), "d", "4"), "nx", "0"), good(0)}), "", 1,
       {"from state 1.", "unmatching INIT", "\"x = 0\""}},
      {"INVAR", trace_xml({good(0), good(1), good(2), good(3), with(with(good(4), "s", "done"), "k", "2"), good(5)}), "", 1,
       {"from state 5.", "unmatching INVAR"}},
      {"INVAR of the last step", trace_xml({good(0), good(1), good(2), good(3), with(with(good(4), "s", "done"), "k", "2")}), "", 1,
       {"from state 5.", "unmatching INVAR", "\"(s = done -> x > 0)\""}},
      {"TRANS", trace_xml({good(0), with(good(1), "c.v", "FALSE")}), "", 1,
       {"from state 1.", " --   The problem was caused by an unmatching TRANS    --\n", "\"next(c.v) = go\""}},
      {"TRANS over a set", trace_xml({good(0), good(1), with(good(2), "s", "idle")}), "", 1,
       {"from state 2.", "unmatching TRANS", "next(s) in"}},
      {"DEFINE", last_bad_d, "", 1,
       {"from state 3.", " --   The problem was caused by an unmatching DEFINE   --\n", "\"d = x + 1\""}},
      {"DEFINE check off", last_bad_d, "-d", 0, {kCompatible}},
      {"long trace across parser buffers",
       [] {
         std::vector<Step> v;
         for (int i = 0; i < 60; ++i) v.push_back(good(i));
         return trace_xml(v);
       }(),
       "", 0, {kCompatible}},
      {"a step leaving x out keeps the value of two steps before",
       trace_xml({good(0), good(1), without(with(good(2), "d", "1"), "x")}), "", 1, {"from state 2.", "\"nx = next(x)\""}},
      // Bad input.
      {"malformed XML", "<counter-example><node><value variable=\"x\">0</node>", "", 1,
       {"The given XML trace file is not sintactically correct!"}},
      {"not XML", "x = 0\n", "", 1, {"The given XML trace file is not sintactically correct!"}},
      {"unknown symbol", trace_xml({with(good(0), "zz", "1")}), "", 1,
       {" -- Unknown symbol 'zz' in state 1: it is not a symbol of the model. --\n"}},
      {"unknown symbol, a prefix of one", trace_xml({with(good(0), "c", "1")}), "", 1, {"Unknown symbol 'c' in state 1"}},
      {"integer value", trace_xml({good(0), with(good(1), "x", "1x")}), "", 1,
       {" -- Invalid value '1x' for the symbol 'x' in state 2. --\n"}},
      {"enumeration value", trace_xml({with(good(0), "s", "idl")}), "", 1, {"Invalid value 'idl' for the symbol 's'"}},
      {"boolean value", trace_xml({with(good(0), "go", "maybe")}), "", 1, {"Invalid value 'maybe' for the symbol 'go'"}},
      {"too long a value", trace_xml({with(good(0), "x", std::string(200, '1'))}), "", 1,
       {"The value of the symbol 'x' in state 1 is longer than 127 characters."}},
      {"value without a variable", "<counter-example><node><value>1</value></node></counter-example>", "", 1,
       {"A \"value\" element without the \"variable\" attribute in state 1."}},
      {"no step", "<counter-example type=\"0\"><loops> </loops></counter-example>", "", 1,
       {"The given XML trace has no step."}},
  };
  for (const Case& k : cases) {
    CheckerRun r = c.run(k.xml, k.options);
    EXPECT_EQ(r.status, k.status) << k.what << "\n" << r.out;
    for (const std::string& s : k.out) EXPECT_NE(r.out.find(s), std::string::npos) << k.what << ": " << s << "\n" << r.out;
  }
  // A rejected text gets the message alone, without a line end.
  EXPECT_EQ(c.run("x = 0\n", "").out, "The given XML trace file is not sintactically correct!");
  // Standard input, a missing file, usage.
  CheckerRun r = c.run(cases[0].xml, "", true);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, kCompatible);
  r = c.run_args("/nonexistent/trace.xml");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Unable to open the specified file.\n");
  r = c.run_args("-h");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" This is a generated tarvo trace verifier\n Usage:\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[-h] [-d] [-c] [filename]\n\n    -h               Show usage information\n"), std::string::npos) << r.out;
  // Unknown options are ignored.
  r = c.run(cases[0].xml, "-q");
  EXPECT_EQ(r.status, 0) << r.out;
}

// The next value of a define is its body over the next values: a trace
// need not carry define values, and one without them is judged by the
// variables alone (from the next vector, a define never read would be 0).
TEST(TraceChecker, NextValueOfADefineFollowsItsBody)
{
  if (!checkers_available()) GTEST_SKIP() << "no expat";
  TimedModel m("MODULE main\nVAR x : 0..3;\nDEFINE d := x + 1;\nINIT x = 0\nTRANS next(d) = (d mod 4) + 1\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  GeneratedChecker c(m, false);
  ASSERT_TRUE(c.ok) << c.error << c.source;
  CheckerRun r = c.run(trace_xml({{{"x", "0"}}, {{"x", "1"}}, {{"x", "2"}}}));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, kCompatible);
  r = c.run(trace_xml({{{"x", "0"}}, {{"x", "2"}}}));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("unmatching TRANS"), std::string::npos) << r.out;
}

// Forms the generated C must take to compile and to judge right: a union
// of two sets (whose right operand is no single value), the negation of a
// word (a pointer to the manager's number), sets of reals, whose elements
// keep their kind, a set chosen by a condition, a word shift amount (an
// int to the manager) and a fraction constant (no C number as written).
TEST(TraceChecker, SetUnionsWordNegationAndRealSets)
{
  if (!checkers_available()) GTEST_SKIP() << "no expat";
  {
    TimedModel m("MODULE main\nVAR x : 0..3; w : signed word[4];\nINVAR x in ({0, 1} union {2, 3}) & -w != 0sd4_1\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    GeneratedChecker c(m, false);
    ASSERT_TRUE(c.ok) << c.error;
    CheckerRun r = c.run(trace_xml({{{"x", "3"}, {"w", "0sd4_2"}}, {{"x", "2"}, {"w", "0sd4_0"}}}));
    EXPECT_EQ(r.status, 0) << r.out;
    r = c.run(trace_xml({{{"x", "3"}, {"w", "-0sd4_1"}}}));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("unmatching INVAR"), std::string::npos) << r.out;
  }
  {
    // Reals in a set beside an integer: 0.5 and 0.25 agree in their low 32
    // bits, and a double is passed apart from the integer arguments.
    TimedModel m("MODULE main\nVAR r : real; x : 0..3;\nINVAR r in {0.5, 1.5} & x in {1, 2}\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    GeneratedChecker c(m, false);

    ASSERT_TRUE(c.ok) << c.error;
    CheckerRun r = c.run(trace_xml({{{"r", "1/2"}, {"x", "1"}}, {{"r", "1.5"}, {"x", "2"}}}));
    EXPECT_EQ(r.status, 0) << r.out;
    r = c.run(trace_xml({{{"r", "1/4"}, {"x", "1"}}}));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("unmatching INVAR"), std::string::npos) << r.out;
  }
  {
    // A set chosen by a condition.
    TimedModel m("MODULE main\nVAR x : 0..3; b : boolean;\nINVAR x in (case b : {0, 1}; TRUE : {2, 3}; esac)\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    GeneratedChecker c(m, false);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.run(trace_xml({{{"x", "1"}, {"b", "TRUE"}}, {{"x", "3"}, {"b", "FALSE"}}})).status, 0);
    EXPECT_EQ(c.run(trace_xml({{{"x", "3"}, {"b", "TRUE"}}})).status, 1);
  }
  {
    // A word shift by a word amount, and a fraction constant.
    TimedModel m("MODULE main\nVAR w : unsigned word[4]; r : real;\nINVAR (w << 0ud4_1) != 0ud4_2 & r != f'1/3\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    GeneratedChecker c(m, false);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.run(trace_xml({{{"w", "0ud4_2"}, {"r", "0"}}})).status, 0);
    EXPECT_EQ(c.run(trace_xml({{{"w", "0ud4_1"}, {"r", "0"}}})).status, 1);
    EXPECT_EQ(c.run(trace_xml({{{"w", "0ud4_2"}, {"r", "1/3"}}})).status, 1);
  }
}

TEST(TraceChecker, Completeness)
{
  if (!checkers_available()) GTEST_SKIP() << "no expat";
  TimedModel m(kModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  GeneratedChecker c(m, true);
  ASSERT_TRUE(c.ok) << c.error;
  CheckerRun r = c.run(trace_xml({good(0), good(1), good(2, false)}));
  EXPECT_EQ(r.status, 0) << "an input left out of the last step" << r.out;
  r = c.run(trace_xml({good(0), good(1), good(2), without(good(3), "s")}));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.out, " --   Incomplete trace given!   --\n --   In state 4 there is no symbol 's'  --\n"
                   " --   Check the value of 'counter_examples_hiding_prefix' variable, because maybe the symbol was "
                   "omitted by trace printer  --\n");
  r = c.run(trace_xml({good(0), good(1), without(good(2), "go"), good(3)}));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("In state 3 there is no symbol 'go'"), std::string::npos) << r.out;
  // Defines: missing ones stop the check only with -c.
  const std::string no_define = trace_xml({good(0), without(good(1), "k"), good(2)});
  EXPECT_EQ(c.run(no_define).status, 0);
  r = c.run(no_define, "-c");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("In state 2 there is no symbol 'k'"), std::string::npos) << r.out;
}

TEST(TraceChecker, ValueTypes)
{
  if (!checkers_available()) GTEST_SKIP() << "no expat";
  // Only numbers: no big enumeration, the enumeration of numbers is an
  // integer.
  {
    TimedModel m("MODULE main\nVAR x : {1, 3, 5};\nTRANS next(x) = x\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    GeneratedChecker c(m, false);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.source.find("big_enumeration;"), std::string::npos);
    EXPECT_NE(c.source.find("const VarType vartypes[] = {INTEGER};"), std::string::npos);
    // The value reader has one case per kind of the model and no other.
    const size_t from = c.source.find("void assignVarValue("), to = c.source.find("long getVarIndex(");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
    const std::string reader = c.source.substr(from, to - from);
    EXPECT_NE(reader.find("case INTEGER:"), std::string::npos) << reader;
    EXPECT_EQ(reader.find("case BOOLEAN:"), std::string::npos) << reader;
    EXPECT_EQ(reader.find("default:"), std::string::npos) << reader;
    EXPECT_EQ(c.run(trace_xml({{{"x", "3"}}, {{"x", "3"}}})).status, 0);
    EXPECT_EQ(c.run(trace_xml({{{"x", "3"}}, {{"x", "5"}}})).status, 1);
  }
  // Mixed enumerations: numbers keep their value, symbols get the free ones.
  {
    TimedModel m("MODULE main\nVAR e : {0, 2, a, b};\nINIT e = a\nTRANS next(e) = case e = a : 0; e = 0 : b; TRUE : 2; esac\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    GeneratedChecker c(m, false);
    ASSERT_TRUE(c.ok) << c.error << c.source;
    EXPECT_NE(c.source.find("___0=0"), std::string::npos);
    EXPECT_NE(c.source.find("___2=2"), std::string::npos);
    EXPECT_NE(c.source.find("___a=1"), std::string::npos) << c.source.substr(0, 4000);
    EXPECT_NE(c.source.find("___b=3"), std::string::npos);
    EXPECT_EQ(c.run(trace_xml({{{"e", "a"}}, {{"e", "0"}}, {{"e", "b"}}, {{"e", "2"}}})).status, 0);
    EXPECT_EQ(c.run(trace_xml({{{"e", "a"}}, {{"e", "b"}}})).status, 1);
  }
}

TEST(TraceChecker, WordsAndReals)
{
  if (!checkers_available()) GTEST_SKIP() << "no expat";
  TimedModel m("MODULE main\nVAR w : unsigned word[4]; v : signed word[4]; r : real;\n"
               "DEFINE hi := w[3:2]; neg := v < 0sd4_0;\n"
               "INIT w = 0ud4_14 & v = -0sd4_2 & r = 0\n"
               "TRANS next(w) = w + 0ud4_3 & next(v) = v + 0sd4_1 & next(r) = r + 0.5\n"
               "INVAR r >= 0\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  GeneratedChecker c(m, false);
  ASSERT_TRUE(c.ok) << c.error << c.source;
  // 14 + 3 wraps to 1; -2 + 1 = -1; reals also as fractions.
  CheckerRun r = c.run(trace_xml({{{"w", "0ud4_14"}, {"v", "-0sd4_2"}, {"r", "0"}, {"neg", "TRUE"}, {"hi", "0ud2_3"}},
                                  {{"w", "0ud4_1"}, {"v", "-0sd4_1"}, {"r", "1/2"}, {"neg", "TRUE"}, {"hi", "0ud2_0"}},
                                  {{"w", "0ud4_4"}, {"v", "0sd4_0"}, {"r", "1.0"}, {"neg", "FALSE"}, {"hi", "0ud2_1"}}}));
  EXPECT_EQ(r.status, 0) << r.out;
  r = c.run(trace_xml({{{"w", "0ud4_14"}, {"v", "-0sd4_2"}, {"r", "0"}}, {{"w", "0ud4_2"}, {"v", "-0sd4_1"}, {"r", "1/2"}}}));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("unmatching TRANS"), std::string::npos) << r.out;
  r = c.run(trace_xml({{{"w", "0ud4_14"}, {"v", "-0sd4_2"}, {"r", "0"}}, {{"w", "0ud4_1"}, {"v", "-0sd4_1"}, {"r", "2/3"}}}));
  EXPECT_EQ(r.status, 1) << r.out;
  r = c.run(trace_xml({{{"w", "14"}}}));
  EXPECT_NE(r.out.find("Invalid value '14' for the symbol 'w'"), std::string::npos) << r.out;
  r = c.run(trace_xml({{{"r", "1/x"}}}));
  EXPECT_NE(r.out.find("Invalid value '1/x' for the symbol 'r'"), std::string::npos) << r.out;
}

TEST(TraceChecker, DivisionFollowsTheModelOption)
{
  if (!checkers_available()) GTEST_SKIP() << "no expat";
  // A real division is the plain C division of its operands.
  {
    TimedModel m("MODULE main\nVAR r : real; q : real;\nINVAR q = r / 2\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    GeneratedChecker c(m, false);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.run(trace_xml({{{"r", "1"}, {"q", "1/2"}}})).status, 0);
    EXPECT_EQ(c.run(trace_xml({{{"r", "1"}, {"q", "0"}}})).status, 1);
  }
  if (!checkers_available()) GTEST_SKIP() << "no expat";
  // -7 / 2 and -7 mod 2: -3 and -1 with the ANSI C operators, -4 and 1
  // without.
  const char* text = "MODULE main\nVAR a : -8..8; q : -8..8; r : -8..8;\nINVAR q = a / 2 & r = a mod 2\n";
  for (bool ansi : {true, false}) {
    TimedModel m(text);
    ASSERT_TRUE(m.ok) << m.take_err();
    if (!ansi) unset_use_ansi_c_div_op(OptsHandler_of(m.env));
    GeneratedChecker c(m, false);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.run(trace_xml({{{"a", "-7"}, {"q", ansi ? "-3" : "-4"}, {"r", ansi ? "-1" : "1"}}})).status, 0) << ansi;
    EXPECT_EQ(c.run(trace_xml({{{"a", "-7"}, {"q", ansi ? "-4" : "-3"}, {"r", ansi ? "1" : "-1"}}})).status, 1) << ansi;
  }
}

TEST(TraceChecker, GeneratorErrors)
{
  TimedModel m("MODULE main\nFROZENVAR p : 0..3;\nVAR x : 0..3;\nTRANS next(x) = p\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  GeneratedChecker c(m, false);
  EXPECT_FALSE(c.ok);
  EXPECT_NE(c.error.find("Unsupported variable kind!"), std::string::npos) << c.error;
  TimedModel n("MODULE main\nVAR x : 0..3;\n");
  ASSERT_TRUE(n.ok);
  FlatHierarchy_ptr h = (FlatHierarchy_ptr)TarvoEnv_get_value(n.env, ENV_FLAT_HIERARCHY);
  SexpFsm_ptr fsm = SexpFsm_create(h, FlatHierarchy_get_vars(h));
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(n.env), [&] { Trace_executor_dump_c(n.env, fsm, "/nonexistent/dir/checker.cpp", false); }));
  EXPECT_NE(n.take_err().find("Unable to open nor create the output file."), std::string::npos);
  SexpFsm_destroy(fsm);
}

TEST(TraceChecker, Trie)
{
  Trie_ptr t = Trie_create();
  EXPECT_FALSE(Trie_contains(t, "a"));
  for (const char* s : {"ab", "a", "b", "abc"}) Trie_insert(t, s);
  EXPECT_TRUE(Trie_contains(t, "a"));
  EXPECT_TRUE(Trie_contains(t, "abc"));
  EXPECT_FALSE(Trie_contains(t, "ac"));
  EXPECT_FALSE(Trie_contains(t, ""));
  static std::string walk;
  walk.clear();
  Trie_callback_iterate(
      t, [](char c, int d, bool ends, const char*) { walk += "<" + std::string(1, c) + std::to_string(d) + (ends ? "*" : ""); },
      [](char c, int, bool, const char*) { walk += std::string(1, c) + ">"; });
  EXPECT_EQ(walk, "<a0*<b1*<c2*c>b>a><b0*b>");
  // The empty string counts once inserted.
  Trie_insert(t, "");
  EXPECT_TRUE(Trie_contains(t, ""));
  Trie_destroy(t, false);
}
