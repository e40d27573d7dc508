// Model reports: assignments removed from constraints, type lines with
// their width limit, bit counts and the variable report.
#include <string>

#include "flatten_fixture.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// The tests run the report functions on small models and check the returned nodes, the bit counts
// or the captured text. Before a test body, SetUp loads one shared model with state, input and
// frozen variables, and its two enumerations have equal values so that the variable report can
// group them. Each report is then read with t.take_out(), so a test that loads a model first
// drains what loading printed. LongEnumerationsAreCut replaces the shared model with its own.
struct ReportTest : FlattenFixture {
  void SetUp() override
  {
    // A fatal failure here makes the test framework skip the test body, so the tests can rely on a
    // loaded model.
    ASSERT_EQ(load(R"(
MODULE main
VAR b : boolean; e : {a0, a1, a2, a3, a4}; w : unsigned word[6]; n : 0..9; e2 : {a0, a1, a2, a3, a4};
IVAR i : boolean;
FROZENVAR f : 1..2;
ASSIGN next(n) := n < 9 ? n + 1 : 0;
)"), 0) << errors;
    t.take_out();
  }
};

TEST_F(ReportTest, RemoveAssignments)
{
  ExprMgr_ptr em = t.expr();
  // The checks below compare pointers, which works because find gives the same node for the same
  // type and children.
  node_ptr a = t.find(EQDEF, var("b"), ExprMgr_true(em));
  node_ptr cond = t.find(EQUAL, var("n"), t.num(1));
  // Each assignment turns into TRUE: two of them collapse to plain TRUE, while a comparison with
  // EQUAL is kept as it stands.
  EXPECT_EQ(Compile_remove_assignments(t.env, t.find(AND, a, a)), ExprMgr_true(em));
  EXPECT_EQ(Compile_remove_assignments(t.env, t.find(AND, cond, a)), ExprMgr_and(em, cond, ExprMgr_true(em)));
}

TEST_F(ReportTest, BitsAndVariableReport)
{
  NodeList_ptr vars = NodeList_create();
  // e2 is left out, so the sum is 16 here and not the 19 of the whole model.
  for (const char* v : {"b", "e", "w", "n", "i", "f"}) NodeList_append(vars, var(v));
  // 1 + 3 (five values) + 6 + 4 (ten values) + 1 + 1
  EXPECT_EQ(Compile_get_bits(st(), vars), 16);
  NodeList_destroy(vars);
  Compile_show_vars(t.env, false, false, false, true, true, true,
                    StreamMgr_get_output_ostream(StreamMgr_of(t.env)), true);
  const std::string out = t.take_out();
  EXPECT_NE(out.find("Number of Input Variables: 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Number of State Variables: 5\n"), std::string::npos) << out;
  // e and e2 have the same five values, so they are counted together on one type line.
  EXPECT_NE(out.find("    2: {a0, a1, a2, a3, a4}\n"), std::string::npos) << out;
  EXPECT_NE(out.find("e : {a0, a1, a2, a3, a4}\n"), std::string::npos) << out;
  EXPECT_NE(out.find("w : unsigned word[6]\n"), std::string::npos) << out;
  // State bits are b 1, e 3, w 6, n 4 and e2 3, which makes 17; f and i add one bit each.
  EXPECT_NE(out.find("Number of bits: 19 (1 frozen, 1 input, 17 state)\n"), std::string::npos) << out;
}

TEST_F(ReportTest, LongEnumerationsAreCut)
{
  std::string values;
  for (int k = 0; k < 40; ++k) values += (k ? ", " : "") + std::string("value_") + std::to_string(k);
  // SetUp has already loaded a model, which must go before another is loaded.
  TearDownModel();
  ASSERT_EQ(load("MODULE main\nVAR big : {" + values + "};\n"), 0) << errors;
  t.take_out();
  OStream_ptr out = StreamMgr_get_output_ostream(StreamMgr_of(t.env));
  Compile_print_type(t.env, out, Compile_get_var_type(t.env, SymbTable_get_var_type(st(), var("big"))), 71);
  const std::string line = t.take_out();
  const size_t cut = line.find("(other ");
  // Without the marker, cut would be npos and the width check below would mean nothing.
  ASSERT_NE(cut, std::string::npos) << line;
  EXPECT_LE(cut - 1, 52u + 2u) << line;
  // With 40 values and 35 counted as other, five are spelled out.
  EXPECT_NE(line.find("(other 35 values)}"), std::string::npos) << line;
}

TEST_F(ReportTest, PredicatesOfTheModel)
{
  PnePkg_init(t.env);
  Compile_print_predicates(t.env);
  const std::string out = t.take_out();
  EXPECT_NE(out.find("FSM consists of the following Predicates:"), std::string::npos) << out;
  EXPECT_NE(out.find("n < 9"), std::string::npos) << out;
  PnePkg_quit(t.env);
}

// A model with URGENT constraints has no predicate report: an impossible
// case of the report, which ends the program with status 4.
struct UrgentReport : FlattenFixture {};

TEST_F(UrgentReport, PredicatesOfAnUrgentModelAreRefused)
{
  // Only timed models have URGENT constraints: one is given to the flat
  // model here.
  ASSERT_EQ(load("MODULE main\nVAR x : boolean;\n"), 0) << errors;
  FlatHierarchy_set_urgent(fh(), var("x"));
  PnePkg_init(t.env);
  // The statement runs in a child process, so this process goes on to PnePkg_quit. If the report
  // returned, exit(0) would give status 0 and fail the test.
  EXPECT_EXIT(
      {
        Compile_print_predicates(t.env);
        exit(0);
      },
      testing::ExitedWithCode(4), "compileReports.cpp:[0-9]*:Compile_print_predicates: reached invalid code");
  PnePkg_quit(t.env);
}

TEST_F(ReportTest, ConeListings)
{
  OStream_ptr out = StreamMgr_get_output_ostream(StreamMgr_of(t.env));
  Prop_ptr p1 = Prop_create_partial(t.env, parse_expr("n < 5"), Prop_Invar);
  Prop_ptr p2 = Prop_create_partial(t.env, parse_expr("b"), Prop_Invar);
  // The listing below expects n before b, the order in which they are added here.
  Set_t cone = Set_AddMember(Set_MakeSingleton(var("n")), var("b"));
  Set_t one = Set_MakeSingleton(p1);
  Compile_write_coi_prop(t.env, cone, one, out);
  std::string text = t.take_out();
  // A match of rfind at position 0 means that the text starts with this heading.
  EXPECT_EQ(text.rfind("Property ", 0), 0u) << text;
  EXPECT_NE(text.find("has COI:\n   {\n   n,\n   b\n   }\n"), std::string::npos) << text;
  Set_t two = Set_AddMember(Set_MakeSingleton(p1), p2);
  // With two properties the heading changes to a numbered list over the one shared cone.
  Compile_write_coi_prop(t.env, cone, two, out);
  text = t.take_out();
  EXPECT_EQ(text.rfind("Properties\n\t1) ", 0), 0u) << text;
  EXPECT_NE(text.find("\t2) "), std::string::npos) << text;
  EXPECT_NE(text.find("share COI:"), std::string::npos) << text;
  Set_ReleaseSet(one);
  Set_ReleaseSet(two);
  Set_ReleaseSet(cone);
  Prop_destroy(p1);
  Prop_destroy(p2);
}

}  // namespace
