// Typing of timed expressions under each time domain: result types and
// exact messages (headers shortened to "E: " / "W: "), URGENT constraints
// and the type-in-expression search through the timed nodes.
#include <cstring>
#include <string>
#include <vector>

#include "../compile/kavri_tc_fixture.h"
#include "kavri/core/time/printers/TimedPrinter.h"
#include "kavri/core/time/timed.h"
#include "kavri/core/time/walker/TimedChecker.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"

namespace {

// Puts the timed walkers and printer on top of the KavriTc fixture. The printer matters to the
// expected texts too, since messages quote the refused expression as printed, for instance ' X~ b'
// with its leading space.
struct TimedTc : KavriTc {
  TimedTc()
  {
    TimedCheckerPkg_register_walkers(tc);
    TimedTypeInExprWalkerPkg_register_walkers(tc);
    TimedPrinterPkg_init(t.env);
    // Takes off whatever set-up has written, so that the first messages() of a test holds only
    // what type checking reports.
    t.take_err();
  }
  // The body of a derived destructor runs before that of its base, so the printer package is quit
  // while the environment of the fixture still exists.
  ~TimedTc() override { TimedPrinterPkg_quit(t.env); }

  // The domain is stored as the pointer value itself, not as the address of an integer, so there
  // is nothing to allocate or release. Tests that type timed expressions call this first, because
  // the same expression types differently per domain.
  void domain(int d) { TarvoEnv_set_or_replace_value(t.env, ENV_TIME_DOMAIN_TYPE, (void*)(intptr_t)d); }

  struct Row {
    const char* expr;
    const char* type;
    // Compared for equality, so an empty string demands that typing reports nothing at all.
    const char* message;
  };
  void check(const std::vector<Row>& rows)
  {
    for (const Row& row : rows) {
      node_ptr e = parse(row.expr, "LTLWFF");
      // Output of the parser is dropped before typing. The type must then be asked for before the
      // messages are read, as type_of is what runs the checker. Each row relies on the row before
      // having left no message behind.
      t.take_err();
      EXPECT_EQ(type_of(e), row.type) << row.expr;
      EXPECT_EQ(messages(), row.message) << row.expr;
    }
  }
};

TEST_F(TimedTc, WalkersReplaceTheExtendedOnes)
{
  auto master = MASTER_NODE_WALKER(tc);
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "Kavri expr SMV Type Checker"), nullptr);
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "Kavri statement SMV Type Checker"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(master, "Timed expr SMV Type Checker"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(master, "Timed statement SMV Type Checker"), nullptr);
  MasterNodeWalker_ptr finders = type_checker_get_type_in_expr_walkers(tc);
  EXPECT_EQ(MasterNodeWalker_get_walker(finders, "Kavri Type In Expr"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(finders, "Timed Type In Expr"), nullptr);
  // Installing the timed or the extended walkers again keeps one of each.
  TimedCheckerPkg_register_walkers(tc);
  TimedTypeInExprWalkerPkg_register_walkers(tc);
  // Here the extended walkers are registered over the timed ones. The timed names must still be
  // found afterwards, so the order of registration does not bring the extended walkers back.
  KavriCheckerPkg_register_walkers(tc);
  KavriTypeInExprWalkerPkg_register_walkers(tc);
  EXPECT_EQ(NodeList_get_length(master->walkers), 3);  // expressions, statements and PSL
  EXPECT_NE(MasterNodeWalker_get_walker(master, "Timed expr SMV Type Checker"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(finders, "Timed Type In Expr"), nullptr);
  // With nothing to replace, the timed walkers are registered all the same.
  for (const char* name : {"Timed expr SMV Type Checker", "Timed statement SMV Type Checker"})
    NodeWalker_destroy(MasterNodeWalker_unregister_walker(master, name));
  // Unregistering hands the walker back to the caller, who destroys it. With the finder gone as
  // well, the two calls below start from a table holding neither the timed nor the extended
  // walkers.
  NodeWalker_destroy(MasterNodeWalker_unregister_walker(finders, "Timed Type In Expr"));
  TimedCheckerPkg_register_walkers(tc);
  TimedTypeInExprWalkerPkg_register_walkers(tc);
  EXPECT_EQ(NodeList_get_length(master->walkers), 3);
  EXPECT_NE(MasterNodeWalker_get_walker(master, "Timed statement SMV Type Checker"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(finders, "Timed Type In Expr"), nullptr);
}

TEST_F(TimedTc, DiscreteTime)
{
  domain(TIME_DOMAIN_DISCRETE);
  // A discrete clock mixes with integers under mod, giving integer on either side, but not with
  // the real r. Range bounds must be integer constants or +oo: 0.5, the name fz, the variable i
  // and the word w8 are each refused, and the error names the whole bounded expression rather than
  // the bound.
  check({
      {"time", "clock", ""},
      {"time >= 3 & cl < 2", "boolean", ""},
      {"time_until(b)", "clock", ""},
      {"time_since(b & i > 2) <= 4", "boolean", ""},
      {"time_since(i)", "error-type", "E: illegal operand type of \"time_since\" : integer\n"},
      {"time_until(w8)", "error-type", "E: illegal operand type of \"time_until\" : unsigned word[8]\n"},
      {"X~ b", "boolean", ""},
      {"Y~ (b -> X~ b2)", "boolean", ""},
      {"X~ i", "error-type", "E: illegal operand types of \"X~\" : integer\n"},
      // an error inside the operand is reported once, where it occurs
      {"X~ time_until(i) > 1", "error-type", "E: illegal operand type of \"time_until\" : integer\n"},
      {"G [0, +oo) b", "boolean", ""},
      {"F [2, 5] (b & X~ b2)", "boolean", ""},
      {"b U [1, +oo) b2", "boolean", ""},
      {"b S [0, 3] b2", "boolean", ""},
      {"G [0.5, 3] b", "error-type", "E: Invalid range in expression ' G [0.5,3] b'\n"},
      {"G [fz, 3] b", "error-type", "E: Invalid range in expression ' G [fz,3] b'\n"},
      {"O [1, i] b", "error-type", "E: Invalid range in expression ' O [1,i] b'\n"},
      {"H [1, w8] b", "error-type", "E: Invalid range in expression ' H [1,w8] b'\n"},
      {"G [0, 3] i", "error-type", "E: illegal operand type of \"G\" : integer\n"},
      {"cl mod 2", "integer", ""},
      {"3 mod cl", "integer", ""},
      {"i mod 2", "integer", ""},
      {"cl mod r", "error-type", "E: illegal operand types of \"mod\" : clock and real\n"},
  });
}

TEST_F(TimedTc, ContinuousTime)
{
  domain(TIME_DOMAIN_CONTINUOUS);
  // Two results flip against discrete time: bounds such as 0.5 and 2.5 are now accepted, and cl
  // mod 2 goes from integer to an error. The name fz stays refused as a bound in both domains.
  check({
      {"G [0.5, 3] b", "boolean", ""},
      {"F [1, 2.5] b", "boolean", ""},
      {"G [fz, 3] b", "error-type", "E: Invalid range in expression ' G [fz,3] b'\n"},
      {"time_until(b) > 1.5", "boolean", ""},
      {"cl mod 2", "error-type", "E: illegal operand types of \"mod\" : clock and integer\n"},
  });
}

TEST_F(TimedTc, UntimedModelRefusesTimedOperators)
{
  domain(TIME_DOMAIN_UNTIMED);
  check({
      {"time_until(b)", "error-type", "E: illegal expression in untimed model: 'time_until(b)'\n"},
      {"X~ b", "error-type", "E: illegal expression in untimed model: ' X~ b'\n"},
      // bounded operators keep the rules of untimed models: integer ranges
      {"G [0, 3] b", "boolean", ""},
      {"G [0, +oo) b", "error-type", "E: Invalid range in expression ' G [0,+oo) b'\n"},
  });
  // The refusal is not recorded: the same node is refused again once asked.
  node_ptr e = parse("time_since(b2)", "LTLWFF");
  t.take_err();
  EXPECT_EQ(type_of(e), "error-type");
  EXPECT_EQ(type_of(e), "error-type");
  // Both calls are collected before the messages are read. Had the first error-type been
  // remembered, the second call would have answered quietly and only one line would stand here.
  EXPECT_EQ(messages(), "E: illegal expression in untimed model: 'time_since(b2)'\n"
                        "E: illegal expression in untimed model: 'time_since(b2)'\n");
}

TEST_F(TimedTc, BackwardCompatibleOperandsAreWarnings)
{
  domain(TIME_DOMAIN_DISCRETE);
  set_bool("backward_compatibility", true);
  // A tolerated operand changes the message from E to W and lets typing go on: time_until still
  // gives clock, while X~ takes the type of its operand, integer for en, instead of boolean. Words
  // are not covered by the option and remain errors.
  check({
      {"time_until(e)", "clock", "W: potentially incorrect operand type of \"time_until\" : symbolic-enum\n"},
      {"X~ en", "integer", "W: potentially incorrect operand types of \"X~\" : integer\n"},
      {"time_since(w8)", "error-type", "E: illegal operand type of \"time_since\" : unsigned word[8]\n"},
  });
  // Switching warnings off removes only the text; the operand is still accepted and the result is
  // still clock. The row uses time_since(e), an expression not typed before in this test.
  set_bool("type_checking_warning_on", false);
  check({{"time_since(e)", "clock", ""}});
}

TEST_F(TimedTc, UrgentConstraints)
{
  domain(TIME_DOMAIN_CONTINUOUS);
  // The type checker itself accepts a clock inside an URGENT constraint. Clocks are refused at
  // another stage, when a model is read, as UrgentConstraintsOfAModel shows with its "invalid
  // usage of Clock type" error.
  node_ptr good = lined(URGENT, parse("b & cl > 2"), nullptr, 4);
  EXPECT_EQ(type_of(good), "boolean");
  node_ptr bad = lined(URGENT, parse("i + 1"), nullptr, 5);
  EXPECT_EQ(type_of(bad), "error-type");
  // Read after both constraints were typed, so the single line also proves that the good one
  // reported nothing.
  EXPECT_EQ(messages(), "E: illegal type of URGENT expression : integer\n");
  set_bool("backward_compatibility", true);
  node_ptr enum_valued = lined(URGENT, v("e"), nullptr, 6);
  // The constraint takes the type of its expression, so a tolerated enumeration yields
  // symbolic-enum and not boolean.
  EXPECT_EQ(type_of(enum_valued), "symbolic-enum");
  EXPECT_EQ(messages(), "W: potentially incorrect type of URGENT expression : symbolic-enum\n");
}

TEST_F(TimedTc, FindsSubExpressionsThroughTimedNodes)
{
  domain(TIME_DOMAIN_DISCRETE);
  SymbType_ptr clock = SymbTablePkg_clock_type(t.env);
  SymbType_ptr boolean = SymbTablePkg_boolean_type(t.env);
  SymbType_ptr integer = SymbTablePkg_integer_type(t.env);
  // The search returns the sub-expression whose type matches, here the whole time_until(b2),
  // without going on into its operand b2.
  EXPECT_EQ(text(TypeChecker_find_type_in_expr(tc, parse("b & time_until(b2) > 3", "LTLWFF"), nullptr, clock)),
            "time_until(b2)");
  EXPECT_EQ(text(TypeChecker_find_type_in_expr(tc, parse("time < 3", "LTLWFF"), nullptr, clock)), "time");
  // a time_until of another type is searched inside: its operand
  EXPECT_EQ(text(TypeChecker_find_type_in_expr(tc, parse("time_since(i > 2)", "LTLWFF"), nullptr, integer)), "i");
  // time_since(b) is itself a clock, so it does not match boolean and the search moves on to b.
  // When neither the node nor its operand matches, as in the next check, the result is null.
  EXPECT_EQ(text(TypeChecker_find_type_in_expr(tc, parse("time_since(b)", "LTLWFF"), nullptr, boolean)), "b");
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, parse("time_until(b)", "LTLWFF"), nullptr, integer), nullptr);
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, parse("time", "LTLWFF"), nullptr, integer), nullptr);
  // a copied table keeps the timed finder
  SymbTable_ptr copy = SymbTable_copy(st, nullptr);
  // The copy is asked through its own type checker, not through tc, so this fails if copying a
  // table installs a finder that does not know time_until.
  EXPECT_EQ(text(TypeChecker_find_type_in_expr(SymbTable_get_type_checker(copy), parse("time_until(b) > 0", "LTLWFF"),
                                               nullptr, clock)),
            "time_until(b)");
  SymbTable_destroy(copy);
  EXPECT_EQ(t.take_err(), "");
}

}  // namespace

#include "tarvo/core/prob/prop/PropDb.h"
#include "timed_env.h"

namespace {

// Properties of a timed model read with the tool's packages: timed
// operators type-check in properties, wrong operands are refused with the
// checker's message.
TEST(TimedTypeChecking, PropertiesOfATimedModel)
{
  // The variable l ranges over 0..2 and so types as integer, which makes time_since(l) a wrong
  // operand while time_since(l = 0) is a good one.
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nINIT l = 0 & x = 0;\n"
               "URGENT l = 2;\nTRANS next(l) = l & next(x) = x;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
  for (const char* good : {"G (l = 1 -> F (time >= 10))", "G (time_until(l = 1) <= 3)", "G [2, +oo) (X~ l = 1)",
                           "F [0, 4] (time_since(l = 0) > 1)"}) {
    // Adding returns the index of the property, or a negative number when it is refused. The
    // take_err() behind the check is evaluated only if the check fails.
    EXPECT_GE(PropDbAccessor_prop_parse_and_add(db, m.st(), good, Prop_Ltl, nullptr), 0) << good << m.take_err();
  }
  EXPECT_LT(PropDbAccessor_prop_parse_and_add(db, m.st(), "G (time_since(l) > 1)", Prop_Ltl, nullptr), 0);
  // Kept in a string because take_err() empties the stream, and the text is needed both for the
  // search and for the failure output.
  const std::string err = m.take_err();
  EXPECT_NE(err.find("illegal operand type of \"time_since\" : integer\n"), std::string::npos) << err;
  EXPECT_LT(PropDbAccessor_prop_parse_and_add(db, m.st(), "G [0.5, 2] (l = 1)", Prop_Ltl, nullptr), 0);
  EXPECT_NE(m.take_err().find("Invalid range in expression"), std::string::npos);
}

// The clock search of an URGENT constraint runs before the constraint is
// typed: an undefined name is then reported by the type check, a constraint
// of a module instance is searched in the instance's context, and an array
// write is searched as array, index and value.
TEST(TimedTypeChecking, UrgentConstraintsOfAModel)
{
  {
    TimedModel m("@TIME_DOMAIN continuous\nMODULE main\nVAR x : clock; l : 0..2;\nURGENT l = 2 & nosuch;\n");
    EXPECT_FALSE(m.ok);
    const std::string err = m.take_err();
    EXPECT_NE(err.find("undefined"), std::string::npos) << err;
  }
  {
    // The constraint is written inside m, so l has to be looked up as a.l. The model has a clock
    // x, but the constraint does not use it and is accepted.
    TimedModel m("@TIME_DOMAIN continuous\nMODULE m\nVAR l : 0..2;\nURGENT l = 2;\n"
                 "MODULE main\nVAR x : clock; a : m;\n");
    EXPECT_TRUE(m.ok) << m.take_err();
  }
  {
    // The parameter c stands for the clock x, so the text of the module names no clock and yet the
    // constraint is refused. The message shows the constraint after substitution, with a.l and x
    // in place of l and c.
    TimedModel m("@TIME_DOMAIN continuous\nMODULE m(c)\nVAR l : 0..2;\nURGENT l = 2 & c > 1;\n"
                 "MODULE main\nVAR x : clock; a : m(x);\n");
    EXPECT_FALSE(m.ok);
    const std::string err = m.take_err();
    EXPECT_NE(err.find("invalid usage of Clock type in '(a.l = 2 & x > 1)'"), std::string::npos) << err;
  }
  {
    TimedModel m("@TIME_DOMAIN continuous\nMODULE main\nVAR x : clock; a : array word[2] of word[2];\n"
                 "URGENT READ(WRITE(a, 0ud2_1, 0ud2_2), 0ud2_1) = 0ud2_2 & READ(WRITE(a, 0ud2_1, a[0ud2_0]), 0ud2_0) = 0ud2_1;\n");
    EXPECT_TRUE(m.ok) << m.take_err();
    // The check above leaves the error stream unread when it passes, so this proves that the
    // search through READ and WRITE, including the nested a[0ud2_0], is silent.
    EXPECT_EQ(m.take_err(), "");
  }
  {
    // Same search with a variable as index and a computed value, w + 0ud2_1, in place of
    // constants; nothing may reach the output stream either.
    TimedModel m("@TIME_DOMAIN continuous\nMODULE main\nVAR x : clock; a : array word[2] of word[2]; w : word[2];\n"
                 "URGENT READ(WRITE(a, w, w + 0ud2_1), w) = w;\n");
    EXPECT_TRUE(m.ok) << m.take_err();
    EXPECT_EQ(m.take_err(), "");
    EXPECT_EQ(m.take_out(), "");
  }
}

}  // namespace
