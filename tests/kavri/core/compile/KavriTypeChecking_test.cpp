// Extended typing rules: result types and exact messages (header shortened
// to "E: " / "W: "), extended nodes nested in core operators and the
// reverse, and the type-in-expression finder.
#include <cstring>
#include <string>
#include <vector>

#include "kavri/core/compile/KavriTypeChecking.h"
#include "kavri_tc_fixture.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/utils/NodeList.h"

namespace {

// Table-driven fixture: each row is parsed, typed, then compared with the printed type and the
// complete checker output. An empty message therefore asserts that the checker stayed silent.
struct KavriRules : KavriTc {
  struct Row {
    const char* expr;
    const char* type;
    const char* message;
  };
  void check(const std::vector<Row>& rows)
  {
    for (const Row& row : rows) {
      // The text itself picks the grammar: "(i @F~ b)" contains '@' and is parsed as LTLWFF, while
      // "floor(w8)" is parsed as NEXTWFF.
      node_ptr e = parse(row.expr, strchr(row.expr, '@') != nullptr ? "LTLWFF" : "NEXTWFF");
      // The result is dropped on purpose: output left over from parsing must not be counted in the
      // row's message.
      t.take_err();
      // Typing has to come before the message comparison, since it is what produces the messages.
      // Both checks are non-fatal, so one bad row does not hide the rest, and the expression
      // identifies it.
      EXPECT_EQ(type_of(e), row.type) << row.expr;
      EXPECT_EQ(messages(), row.message) << row.expr;
    }
  }
};

TEST_F(KavriTc, WalkersReplaceTheCoreOnes)
{
  auto master = MASTER_NODE_WALKER(tc);
  // A null lookup for the core name together with a non-null one for the extended name shows
  // replacement, not mere addition.
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "Core SMV Type Checker"), nullptr);
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "Statements SMV Type Checker"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(master, "Kavri expr SMV Type Checker"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(master, "Kavri statement SMV Type Checker"), nullptr);
  MasterNodeWalker_ptr finders = type_checker_get_type_in_expr_walkers(tc);
  EXPECT_EQ(MasterNodeWalker_get_walker(finders, "Type In Expr Core"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(finders, "Kavri Type In Expr"), nullptr);
  // Installing again keeps one walker of each kind.
  KavriCheckerPkg_register_walkers(tc);
  KavriTypeInExprWalkerPkg_register_walkers(tc);
  // expressions, statements and PSL
  EXPECT_EQ(NodeList_get_length(master->walkers), 3);
  EXPECT_EQ(t.take_err(), "");
}

// An extended table, made whole or on bare storage by a derived kind,
// has the base table's state and the extended walkers in its own checker.
TEST_F(KavriTc, ExtendedTableInitialisesTheBase)
{
  for (bool bare : {true, false}) {
    SymbTable_ptr own = bare ? symb_table_alloc() : KavriSymbTable_create(t.env);
    // Bare storage must be initialised before its checker is fetched; the created table needs no
    // such step.
    if (bare) kavri_symb_table_init(own, t.env);
    TypeChecker_ptr c = SymbTable_get_type_checker(own);
    // Fatal, unlike the checks below, because the checker is used straight away.
    ASSERT_NE(c, nullptr) << bare;
    auto master = MASTER_NODE_WALKER(c);
    EXPECT_EQ(MasterNodeWalker_get_walker(master, "Core SMV Type Checker"), nullptr) << bare;
    EXPECT_NE(MasterNodeWalker_get_walker(master, "Kavri expr SMV Type Checker"), nullptr) << bare;
    EXPECT_NE(MasterNodeWalker_get_walker(type_checker_get_type_in_expr_walkers(c), "Kavri Type In Expr"), nullptr);
    // Adding a layer exercises the base table's own state, not just the checker.
    EXPECT_NE(SymbTable_create_layer(own, "extended_layer", SYMB_LAYER_POS_BOTTOM), nullptr) << bare;
    KavriSymbTable_destroy(own);
  }
  EXPECT_EQ(t.take_err(), "");
}

TEST_F(KavriRules, ExtendedRules)
{
  // Nesting is checked through the result type. In "floor(f(i, r) @F~ b & b2)" the right operand
  // is the boolean "b & b2" and the left one the integer call, so the inner node is integer and
  // floor accepts it.
  check({
      {"1.5", "real", ""},
      {"floor(r)", "integer", ""},
      {"floor(i + 1)", "integer", ""},
      {"floor(cl)", "integer", ""},
      {"floor(w8)", "error-type", "E: illegal operand type of \"floor\" : unsigned word[8]\n"},
      {"floor(b)", "error-type", "E: illegal operand type of \"floor\" : boolean\n"},
      {"(i @F~ b)", "integer", ""},
      {"(b @O~ b2)", "boolean", ""},
      {"(i @F~ j)", "error-type", "E: illegal operand types of \"@F~\" : integer and integer\n"},
      {"(r @O~ w8)", "error-type", "E: illegal operand types of \"@O~\" : real and unsigned word[8]\n"},
      {"f(i, r)", "integer", ""},
      {"f(i, i)", "integer", ""},  // an integer argument converts to real
      {"f(i)", "error-type", "E: Wrong number of parameters for function call 'f(i)'\n"},
      {"f(i, r, r)", "error-type", "E: Wrong number of parameters for function call 'f(i, r, r)'\n"},
      {"f(w8, r)", "error-type", "E: Wrong type of parameters for function call 'f(w8, r)'\n"},
      {"f(b, r)", "error-type", "E: Wrong type of parameters for function call 'f(b, r)'\n"},
      {"d(i)", "error-type", "E: illegal application of \"d\", which is not a function : integer\n"},
      // an error inside an operand is reported once, where it occurs
      {"f(floor(w8), r)", "error-type", "E: illegal operand type of \"floor\" : unsigned word[8]\n"},
      // extended nodes inside core operators and core operators inside them
      {"floor(r) + f(i, r) > 3", "boolean", ""},
      {"floor(f(i, r) @F~ b & b2)", "integer", ""},
      {"(i @F~ b) + 1.5 < r", "boolean", ""},
      {"!(i @F~ b)", "error-type", "E: illegal operand type of \"!\" : integer\n"},
  });
}

TEST_F(KavriRules, BackwardCompatibilityAndWarnings)
{
  // With this option a boolean given to floor, or two integers given to "@F~", costs a warning and
  // still yields a type: floor(b) is boolean, not integer. A word operand stays an error.
  set_bool("backward_compatibility", true);
  check({
      {"floor(b)", "boolean", "W: potentially incorrect operand type of \"floor\" : boolean\n"},
      {"(i @F~ j)", "integer", "W: potentially incorrect operand types of \"@F~\" : integer and integer\n"},
      {"floor(w8)", "error-type", "E: illegal operand type of \"floor\" : unsigned word[8]\n"},
  });
  // Backward compatibility is still on here, so the same kinds of operand are accepted, now
  // silently. The expressions differ from the first batch, so the silence cannot come from an
  // earlier result for the same one.
  set_bool("type_checking_warning_on", false);
  check({
      {"floor(b2)", "boolean", ""},
      {"(j @O~ i)", "integer", ""},
  });
}

TEST_F(KavriTc, FindsSubExpressionsOfAType)
{
  SymbType_ptr real = SymbTablePkg_real_type(t.env);
  SymbType_ptr integer = SymbTablePkg_integer_type(t.env);
  SymbType_ptr boolean = SymbTablePkg_boolean_type(t.env);
  node_ptr e = parse("floor(r) > 1 & b");
  EXPECT_EQ(text(TypeChecker_find_type_in_expr(tc, e, nullptr, real)), "r");
  EXPECT_EQ(text(TypeChecker_find_type_in_expr(tc, e, nullptr, real)), "r");  // from the memo
  // Both "floor(r)" and the constant 1 are integer; the left one is the expected answer.
  EXPECT_EQ(text(TypeChecker_find_type_in_expr(tc, e, nullptr, integer)), "floor(r)");
  node_ptr call = parse("f(j, 2.5) = 0");
  EXPECT_EQ(text(TypeChecker_find_type_in_expr(tc, call, nullptr, real)), "2.5");
  // the function name is not searched: no function-typed answer
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, call, nullptr, SymbType_make_memory_shared(
                SymbTable_get_var_type(st, top("w8")))), nullptr);
  node_ptr at = parse("b2 | (i @F~ b) > 0", "LTLWFF");
  // The operand i is integer too, yet the whole node is expected: a node is matched before its
  // operands.
  EXPECT_EQ(text(TypeChecker_find_type_in_expr(tc, at, nullptr, integer)), "(i @F~ b)");
  // The node itself is integer and so is j, so the search has to go on to the second operand.
  EXPECT_EQ(text(TypeChecker_find_type_in_expr(tc, parse("(j @F~ b)", "LTLWFF"), nullptr, boolean)), "b");
  // Only integer and real occur in this expression, and a search without a match gives null.
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, parse("floor(r)"), nullptr, boolean), nullptr);
  EXPECT_EQ(t.take_err(), "");
}

}  // namespace

namespace {

TEST_F(KavriTc, CopiedTableKeepsTheExtendedWalkers)
{
  SymbTable_ptr copy = SymbTable_copy(st, nullptr);
  TypeChecker_ptr ctc = SymbTable_get_type_checker(copy);
  node_ptr e = parse("floor(r) + f(i, r)");
  t.take_err();
  EXPECT_EQ(show(TypeChecker_get_expression_type(ctc, e, nullptr)), "integer");
  EXPECT_EQ(text(TypeChecker_find_type_in_expr(ctc, e, nullptr, SymbTablePkg_real_type(t.env))), "r");
  // Destroying the copy first makes the next search meaningful: walkers or remembered results
  // shared between the two tables would be gone by then.
  SymbTable_destroy(copy);
  // The source table's finder still answers after the copy is gone.
  EXPECT_EQ(text(TypeChecker_find_type_in_expr(tc, e, nullptr, SymbTablePkg_real_type(t.env))), "r");
  EXPECT_EQ(t.take_err(), "");
}

}  // namespace
