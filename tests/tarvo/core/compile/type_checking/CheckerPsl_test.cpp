// PSL typing rules: every PSL operator against operand types it accepts or
// refuses, the counts of the extended next operators, and replicated
// properties (typed once per value, temporary layers removed, memoising
// restored).
#include <string>

#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tc_fixture.h"

namespace {

// Fixture for tables of hand-built expressions: P and its helpers make the nodes directly, without
// the parser, so operand shapes can be tried that a grammar might refuse. check then types each
// row and compares both the printed type and the reported messages.
struct PslRulesTest : TcFixture {
  // Both children default to null, which serves leaves such as PSL_INF and the bare PSL_STAR of
  // {[*]} as well as unary operators.
  node_ptr P(int code, node_ptr l = nullptr, node_ptr r = nullptr) const
  {
    return psl_new_node(t.nodes(), (PslOp)code, l, r);
  }
  // Bounds are neither ordered nor limited here, so a range such as 3..2 can be built and its
  // refusal left to the checker.
  node_ptr range(node_ptr lo, node_ptr hi) const { return P(PSL_RANGE, lo, hi); }
  // The value is stored in the node's child pointer, so n(-1) is a NUMBER holding -1 and not a
  // unary minus applied to 1.
  node_ptr n(int k) const { return t.find(NUMBER, NODE_FROM_INT(k)); }
  // One table line. The label only identifies the row when an expectation fails; type and message
  // must match exactly, and an empty message demands that nothing is reported, warnings included.
  struct Row {
    const char* what;
    node_ptr expr;
    const char* type;
    const char* message;
  };
  // The initializer list is complete before the first row is checked, so an option a test needs
  // must be set before the call and holds for the whole table.
  void check(std::initializer_list<Row> rows)
  {
    for (const Row& row : rows) {
      // Drops text left by earlier work, so that the message compared below belongs to this row
      // alone.
      t.take_err();
      EXPECT_EQ(type_of(row.expr), row.type) << row.what;
      // Must follow type_of, because typing the expression is what produces the messages.
      EXPECT_EQ(messages(), row.message) << row.what;
    }
  }
  node_ptr b = v("b"), b2 = v("b2"), i = v("i"), w8 = v("w8");
};

TEST_F(PslRulesTest, OperatorsAgainstOperandTypes)
{
  node_ptr sb = P(PSL_SEREBRACKETS, b);
  // Nodes have two children, so operators with three operands pair two of them: ITE puts condition
  // and first branch under COLON, select puts the high and low index there, and within puts its
  // two bounds under COMMA. For example, select(w8, 7, 4) keeps 7 - 4 + 1 = 4 bits and gives
  // unsigned word[4], while index 8 lies outside the bits 0 to 7 of w8.
  check({
      {"{b}", sb, "boolean", ""},
      {"{i}", P(PSL_SEREBRACKETS, i), "error-type", "E: illegal sere type of {i} : integer\n"},
      {"{b ; b2}", P(PSL_SERECONCAT, b, b2), "boolean", ""},
      {"{b ; i}", P(PSL_SERECONCAT, b, i), "error-type", "E: illegal operand types of sere concatenation: boolean ; integer\n"},
      {"{b : w8}", P(PSL_SEREFUSION, b, w8), "error-type",
       "E: illegal operand types of sere fusion: boolean : unsigned word[8]\n"},
      {"{b && b2}", P(PSL_SERECOMPOUND, P(PSL_2AMPERSAND, b, b2)), "boolean", ""},
      {"{w8 & w8}", P(PSL_SERECOMPOUND, op(AND, w8, w8)), "error-type",
       "E: illegal sere type of {(w8 & w8)} : unsigned word[8]\n"},
      {"{b[*3]}", P(PSL_SEREREPEATED, P(PSL_STAR, sb), n(3)), "boolean", ""},
      {"{[*]}", P(PSL_SEREREPEATED, P(PSL_STAR)), "boolean", ""},
      {"{b[=TRUE]}", P(PSL_SEREREPEATED, P(PSL_STAREQ, sb), op(TRUEEXP, nullptr)), "boolean", ""},
      {"{b[*1..2]}", P(PSL_SEREREPEATED, P(PSL_STAR, sb), range(n(1), n(2))), "error-type",
       "E: illegal operand types of sere repeated: boolean[* integer-set ]\n"},
      {"{b, b2}", P(PSL_CONCATENATION, op(CONS, b, op(CONS, b2))), "boolean", ""},
      {"inf", P(PSL_INF), "integer-set", ""},
      {"1..2", range(n(1), n(2)), "integer-set", ""},
      {"{b} |-> b2", P(PSL_SUFFIX_OVERLAP, op(COLON, sb, b2)), "boolean", ""},
      {"{b} |=> i", P(PSL_SUFFIX_NONOVERLAP, op(COLON, sb, i)), "error-type",
       "E: illegal operand types of suffix implication: boolean |=> integer\n"},
      {"always b", P(PSL_ALWAYS, b), "boolean", ""},
      {"never i", P(PSL_NEVER, i), "error-type", "E: illegal operand types of \"never\" : integer\n"},
      {"eventually! w8", P(PSL_EVENTUALLY_STRONG, w8), "error-type",
       "E: illegal operand types of \"eventually!\" : unsigned word[8]\n"},
      {"within!(b, b2) b", P(PSL_WITHIN_STRONG, op(COMMA, b, b2), b), "boolean", ""},
      {"within_(b, i) b", P(PSL_WITHIN_INCL, op(COMMA, b, i), b), "error-type",
       "E: illegal operand types of \"within_\" : (boolean, integer) boolean\n"},
      {"b until! b2", P(PSL_UNTIL_STRONG, b, b2), "boolean", ""},
      {"b whilenot w8", P(PSL_WHILENOT, b, w8), "error-type",
       "E: illegal operand types of \"whilenot\" : boolean and unsigned word[8]\n"},
      {"b before_ i", P(PSL_BEFORE_INCL, b, i), "error-type",
       "E: illegal operand types of \"before_\" : boolean and integer\n"},
      {"b abort b2", P(PSL_ABORT, b, b2), "boolean", ""},
      {"b W i", P(PSL_W, b, i), "error-type", "E: illegal operand types of \"W\" : boolean and integer\n"},
      {"b || b2", P(PSL_2PIPE, b, b2), "boolean", ""},
      {"i && b", P(PSL_2AMPERSAND, i, b), "error-type", "E: illegal operand types of \"&&\" : integer and boolean\n"},
      {"b or b2", P(PSL_OR, b, b2), "boolean", ""},
      {"b ^ i", P(PSL_CARET, b, i), "error-type", "E: illegal operand types of \"^\" : boolean and integer\n"},
      {"b ~ b2", P(PSL_TILDE, b, b2), "boolean", ""},
      {"b == w8", P(PSL_EQEQ, b, w8), "error-type",
       "E: illegal operand types of \"==\" : boolean and unsigned word[8]\n"},
      {"b ? i : 3", P(PSL_ITE, op(COLON, b, i), n(3)), "integer", ""},
      {"b ? {1} : 3", P(PSL_ITE, op(COLON, b, op(TWODOTS, n(1), n(1))), n(3)), "integer-set", ""},
      {"i ? i : i", P(PSL_ITE, op(COLON, i, i), i), "error-type",
       "E: illegal operand types of \"ITE\" : integer ? integer : integer\n"},
      {"b ? b : w8", P(PSL_ITE, op(COLON, b, b), w8), "error-type",
       "E: illegal operand types of \"ITE\" : boolean ? boolean : unsigned word[8]\n"},
      {"select(w8, 7, 4)", P(PSL_SELECT, w8, op(COLON, n(7), n(4))), "unsigned word[4]", ""},
      {"select(w8, 8, 0)", P(PSL_SELECT, w8, op(COLON, n(8), n(0))), "error-type",
       "E: out of Word's width index or first index smaller than the second one ('select' operator)\n"},
      {"select(w8, i, 0)", P(PSL_SELECT, w8, op(COLON, i, n(0))), "error-type",
       "E: Expected constant expression in 'select(w8, i, 0)'\n"},
      {"select(i, 1, 0)", P(PSL_SELECT, i, op(COLON, n(1), n(0))), "error-type",
       "E: illegal operand types of \"select\" : integer, integer and integer\n"},
  });
}

TEST_F(PslRulesTest, CodesOnlyFoundInsideOtherNodesAreInternalErrors)
{
  // PSL_FORALL belongs as the left child of PSL_REPLPROP, the way ReplicatorTest::forall builds
  // it. Typed alone it must raise a failure, not return error-type, so the call goes through
  // t.fails instead of check.
  EXPECT_TRUE(t.fails([&] { TypeChecker_get_expression_type(tc, P(PSL_FORALL, t.atom("k")), nullptr); }));
  EXPECT_NE(t.take_err().find("checker_psl_check_expr: not supported type"), std::string::npos);
}

TEST_F(PslRulesTest, BracedListViolationsHaveNoDescription)
{
  // A silent warning on the operand goes on to the elements; the word
  // element is an error, whose operand description a braced list lacks.
  set_bool("backward_compatibility", true);
  // Both options are needed: the first turns the integer operand from an error into a warning, the
  // second suppresses that warning, which is why the next row expects boolean with an empty
  // message.
  set_bool("type_checking_warning_on", false);
  check({{"{b, i} i", P(PSL_CONCATENATION, op(CONS, b, op(CONS, i)), i), "boolean", ""}});
  node_ptr list = P(PSL_CONCATENATION, op(CONS, b, op(CONS, w8)), i);
  // The exit happens in the death test's child process, so this process and its checker carry on.
  // The word is refused even with backward compatibility on, unlike the integer in the row above.
  EXPECT_EXIT(type_of(list), testing::ExitedWithCode(4), "reached invalid code");
}

TEST_F(PslRulesTest, ExtendedNextCounts)
{
  // next_event_a! and next_event_e need ranges from 1, next_a! and next_e
  // ranges from 0; next_event needs a count above 0, next and X at least 0.
  auto when = [&](node_ptr count, node_ptr cond = nullptr) { return op(COLON, count, cond); };
  node_ptr neg = n(-1);
  // The body is the left child and COLON(count, condition) the right one; a null count or
  // condition means that part is absent. Messages print only types, so 1..3 and 0..3 both read as
  // integer-set although only the first is accepted by next_event_a!. In the same way next[i]
  // prints integer but fails, since i is a variable and not a constant, and 3..2 fails because its
  // low bound exceeds its high one.
  check({
      {"next_event_a![1..3](b)", P(PSL_NEXT_EVENT_A_STRONG, b, when(range(n(1), n(3)), b2)), "boolean", ""},
      {"next_event_a![0..3](b)", P(PSL_NEXT_EVENT_A_STRONG, b, when(range(n(0), n(3)), b2)), "error-type",
       "E: illegal operand types of \"next_event_a!\" :  (boolean) [integer-set] (boolean)\n"},
      {"next_event_e[2..inf](b)", P(PSL_NEXT_EVENT_E, b, when(range(n(2), P(PSL_INF)), b2)), "error-type",
       "E: illegal operand types of \"next_event_e\" :  (boolean) [integer-set] (boolean)\n"},
      {"next_a![0..3](b)", P(PSL_NEXT_A_STRONG, b, when(range(n(0), n(3)))), "boolean", ""},
      {"next_e[3..2](b)", P(PSL_NEXT_E, b, when(range(n(3), n(2)))), "error-type",
       "E: illegal operand types of \"next_e\" :  [integer-set] (boolean)\n"},
      {"next_e[3](b)", P(PSL_NEXT_E, b, when(n(3))), "error-type",
       "E: illegal operand types of \"next_e\" :  [integer] (boolean)\n"},
      {"next_event(b2)[1](b)", P(PSL_NEXT_EVENT, b, when(n(1), b2)), "boolean", ""},
      {"next_event!(b2)[0](b)", P(PSL_NEXT_EVENT_STRONG, b, when(n(0), b2)), "error-type",
       "E: illegal operand types of \"next_event!\" :  (boolean) [integer] (boolean)\n"},
      {"next_event(i)(b)", P(PSL_NEXT_EVENT, b, when(nullptr, i)), "error-type",
       "E: illegal operand types of \"next_event\" :  (integer) (boolean)\n"},
      {"next[0](b)", P(PSL_NEXT, b, when(n(0))), "boolean", ""},
      {"next![-1](b)", P(PSL_NEXT_STRONG, b, when(neg)), "error-type",
       "E: illegal operand types of \"next!\" :  [integer] (boolean)\n"},
      {"next[i](b)", P(PSL_NEXT, b, when(i)), "error-type", "E: illegal operand types of \"next\" :  [integer] (boolean)\n"},
      {"X!(b)", P(PSL_X_STRONG, b), "boolean", ""},
      {"X(i)", P(PSL_X, i), "error-type", "E: illegal operand types of \"X\" :  (integer)\n"},
      {"X(w8)", P(PSL_X, w8), "error-type", "E: illegal operand types of \"X\" :  (unsigned word[8])\n"},
  });
}

TEST_F(PslRulesTest, BackwardCompatibleOperandsWarn)
{
  set_bool("backward_compatibility", true);
  // Compatibility excuses an integer where a boolean is expected, giving boolean plus a warning,
  // but not a word: w8 remains an error.
  check({
      {"always i", P(PSL_ALWAYS, i), "boolean", "W: potentially incorrect operand types of \"always\" : integer\n"},
      {"{b ; b2} W w8", P(PSL_W, b, w8), "error-type",
       "E: illegal operand types of \"W\" : boolean and unsigned word[8]\n"},
  });
}

// forall k in S : p
struct ReplicatorTest : PslRulesTest {
  node_ptr k = t.atom("k");
  // The optional id replaces k, which lets a test quantify over a name that is already declared.
  node_ptr forall(node_ptr values, node_ptr prop, node_ptr id = nullptr)
  {
    // The left child of SETIN stays null because the identifier is held by the PSL_FORALL node
    // itself.
    return P(PSL_REPLPROP, P(PSL_FORALL, id != nullptr ? id : k, op(SETIN, nullptr, values)), prop);
  }
  // A value set as the parser stores it (last value first).
  node_ptr set(std::initializer_list<node_ptr> values)
  {
    node_ptr l = nullptr;
    // Each value is put in front of the list so far: set({1, a}) yields a, then 1, and the checker
    // meets a first. An empty set yields null.
    for (node_ptr x : values) l = op(CONS, x, l);
    return l;
  }
  // Compared around checks to show that the layers made for the quantified identifier are gone.
  int layers() { return NodeList_get_length(SymbTable_get_layers(st)); }
};

TEST_F(ReplicatorTest, PropertyTypedOncePerValue)
{
  const int before = layers();
  // Typing stops at the first value that fails: with {1, 2} and the property k, both values give
  // an integer property, yet one message is expected. For k = e the two orders of {1, a} report
  // the same error, at the second value in one case and at the first in the other.
  check({
      {"forall k in boolean : k -> b", forall(op(BOOLEAN, nullptr), op(IMPLIES, k, b)), "boolean", ""},
      {"forall k in {1, 2} : k = i", forall(set({n(1), n(2)}), op(EQUAL, k, i)), "boolean", ""},
      {"forall k in {1, 2} : k", forall(set({n(1), n(2)}), k), "error-type",
       "E: illegal operand type of forall property: integer\n"},
      // The first value (a) types, the second (1) makes the property ill typed.
      {"forall k in {1, a} : k = e", forall(set({n(1), t.atom("a")}), op(EQUAL, k, v("e"))), "error-type",
       "E: illegal operand types of \"=\" : integer and symbolic-enum\n"},
      {"forall k in {a, 1} : k = e", forall(set({t.atom("a"), n(1)}), op(EQUAL, k, v("e"))), "error-type",
       "E: illegal operand types of \"=\" : integer and symbolic-enum\n"},
  });
  // The last three rows failed, so this also covers removal of the layer on the error path.
  EXPECT_EQ(layers(), before);
  // An error at the first value leaves memoising off until the next
  // top-level check.
  EXPECT_FALSE(type_checker_is_memoizing_enabled(tc));
  EXPECT_TRUE(TypeChecker_is_expression_wellformed(tc, b, nullptr));
  EXPECT_TRUE(type_checker_is_memoizing_enabled(tc));
  // A replicated property that types for each value must itself turn memoising back on, in
  // contrast to the failing rows above.
  check({{"forall k in boolean : k", forall(op(BOOLEAN, nullptr), k), "boolean", ""}});
  EXPECT_TRUE(type_checker_is_memoizing_enabled(tc));
}

TEST_F(ReplicatorTest, DuplicateValuesAndDeclaredIdentifiers)
{
  node_ptr dup = set({n(1), n(1), n(2)});
  // The first property, k = i, would type for both 1 and 2, so the error comes from the repeated 1
  // alone. In the second row b is already a declared variable, and the quantifier may not hide it.
  check({
      {"forall k in {1, 1, 2}", forall(dup, op(EQUAL, k, i)), "error-type",
       "E: duplicate constants in the enum type of variable 'k'\n"},
      {"forall b in boolean", forall(op(BOOLEAN, nullptr), b, t.atom("b")), "error-type",
       "E: identifier 'b' is ambiguous\n"},
  });
  set_bool("backward_compatibility", true);
  // The adjacent literals join into one expected text, so the warning must appear exactly twice.
  // The property is still typed and yields boolean.
  check({{"forall k in {1, 1, 2} (compatible)", forall(dup, op(EQUAL, k, v("j"))), "boolean",
          "W: duplicate constants in the enum type of variable 'k'\n"
          "W: duplicate constants in the enum type of variable 'k'\n"}});
  // Refused and accepted rows alike must leave the table with a single layer.
  EXPECT_EQ(layers(), 1);
}

}  // namespace
