// Simplifying constructors of the expression manager: tables of
// (constructor call, expected node), where "expected" is built directly with
// the node manager, so a result equal by pointer is exactly the expected
// tree. Rows where no rule may apply expect the plain node.
#include "tarvo/core/wff/ExprMgr.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"

namespace {

// Checks the simplifying constructors through tables of rows, each holding a label, the node a
// constructor returned and the node it should have returned. The fixture supplies boolean and word
// variables, constants and a symbol table; many rows come in pairs, with and without that table,
// because some rules need to know a symbol's type or kind. Constructor calls run while a table is
// being built, and the comparison follows in one pass. Calls that raise errors or print warnings
// are therefore kept outside the tables, where their text can be read at once.
struct Row {
  const char* what;
  node_ptr got;
  node_ptr want;
};

class ExprMgrTest : public ::testing::Test {
 protected:
  // The body runs after the default member initialisers, so the environment and the variable nodes
  // already exist here. Those initialisers use t but not e or st, which are still null at that
  // point.
  ExprMgrTest()
  {
    e = t.expr();
    st = SymbTable_create(t.env);
    SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
    for (node_ptr v : {p, q, r, s}) {
      SymbLayer_declare_state_var(layer, v, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
    }
    for (node_ptr v : {x, y}) {
      // The width matters to the expected results: x and y range over 0 to 255, which is why z and
      // m serve as their lower and upper limits in the comparison rows.
      SymbLayer_declare_state_var(layer, v, SymbType_create(t.env, SYMB_TYPE_UNSIGNED_WORD, t.num(8)));
    }
    SymbLayer_declare_constant(layer, c1);
    SymbLayer_declare_constant(layer, c2);
  }
  // Runs before the members are destroyed, so the environment that the table was created in is
  // still alive.
  ~ExprMgrTest() override { SymbTable_destroy(st); }

  std::string str(node_ptr n)
  {
    // Null is a legitimate result here, for example from and(TRUE, none), so it needs a printable
    // form of its own.
    if (n == nullptr) return "<none>";
    char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER), n);
    std::string res = text != nullptr ? text : "<unprintable>";
    // The printer returns a heap string that the caller owns. It is copied into res first, and
    // free accepts the null of a failed print.
    free(text);
    return res;
  }

  // By the time this runs, the constructor calls in the rows have been evaluated, in row order. An
  // error raised by a constructor would therefore surface before any row of that table is
  // compared.
  void check(const std::vector<Row>& rows)
  {
    for (const Row& row : rows) {
      // The trees are printed only when a row fails, and a failing row does not stop the rest, so
      // one run reports each mismatch in the table.
      EXPECT_EQ(row.got, row.want) << row.what << ": got " << str(row.got) << ", want " << str(row.want);
    }
  }

  // Goes straight to the node manager and applies no rule. Building an expected value with a
  // constructor under test instead would let a wrong rule confirm itself.
  node_ptr N(int type, node_ptr l = nullptr, node_ptr rr = nullptr) { return t.find(type, l, rr); }
  // Packs a bit range as high:low. Nothing checks the order, so reversed ranges such as 3:8 can be
  // built as well.
  node_ptr colon(int high, int low) { return N(COLON, t.num(high), t.num(low)); }

  PkgTestEnv t;
  ExprMgr_ptr e = nullptr;
  SymbTable_ptr st = nullptr;
  // Variables under their flat names DOT(NULL, name), as the type checker
  // resolves identifiers.
  node_ptr flat(const char* name) { return t.find(DOT, nullptr, t.atom(name)); }
  node_ptr p = flat("p"), q = flat("q"), r = flat("r"), s = flat("s");
  node_ptr x = flat("x"), y = flat("y");  // unsigned word[8] variables
  node_ptr c1 = t.atom("c1"), c2 = t.atom("c2");  // declared constants
  node_ptr T = N(TRUEEXP), F = N(FALSEEXP);
  // These are the smallest and largest unsigned 8-bit values, and also the zero and all-ones
  // operands of the word rows.
  node_ptr z = t.uw(0, 8), m = t.uw(255, 8);
};

TEST_F(ExprMgrTest, TruthNodesAndHelpers)
{
  EXPECT_EQ(ExprMgr_true(e), T);
  EXPECT_EQ(ExprMgr_false(e), F);
  // Any TRUEEXP node counts as TRUE, also a private one.
  node_ptr private_true = NodeMgr_new_node(t.nodes(), TRUEEXP, nullptr, nullptr);
  EXPECT_TRUE(ExprMgr_is_true(e, private_true));
  EXPECT_FALSE(ExprMgr_is_false(e, private_true));
  // The neutral operand must be recognised by its node type. Comparing with the shared TRUE
  // pointer would miss this private node and build a useless AND.
  EXPECT_EQ(ExprMgr_and(e, p, private_true), p);
  // A node made with new_node is not the shared one that find returns, so the test releases it
  // itself, after its last use.
  NodeMgr_free_node(t.nodes(), private_true);

  EXPECT_EQ(ExprMgr_boolean_range(e), N(CONS, F, N(CONS, T)));
  EXPECT_TRUE(ExprMgr_is_boolean_range(e, ExprMgr_boolean_range(e)));
  // The range is recognised as the exact list FALSE, TRUE; the same two values in the other order
  // do not count.
  EXPECT_FALSE(ExprMgr_is_boolean_range(e, N(CONS, T, N(CONS, F))));
  EXPECT_TRUE(ExprMgr_is_number(e, t.num(-4), -4));
  // The word constant has the value 4 but is not a NUMBER node, so the type is checked as well as
  // the value.
  EXPECT_FALSE(ExprMgr_is_number(e, t.uw(4, 8), 4));

  EXPECT_EQ(ExprMgr_word_max_value(e, 8, NUMBER_UNSIGNED_WORD), m);
  // One of the eight bits is the sign, leaving 2^7 - 1 = 127. A plain NUMBER has no width and so
  // no largest value, hence the null below.
  EXPECT_EQ(ExprMgr_word_max_value(e, 8, NUMBER_SIGNED_WORD), t.sw(127, 8));
  EXPECT_EQ(ExprMgr_word_max_value(e, 8, NUMBER), nullptr);
  // Beyond 64 bits: all ones, so adding one wraps to zero.
  node_ptr wide = ExprMgr_word_max_value(e, 100, NUMBER_UNSIGNED_WORD);
  // Bits count from 0, so bit 99 is the top bit of a 100-bit word. The sum below reaches zero only
  // if the 99 bits under it are set too.
  EXPECT_TRUE(WordNumber_get_bit((WordNumber_ptr)car(wide), 99));
  EXPECT_TRUE(WordNumber_is_zero(WordNumberMgr_plus(
      t.words(), (WordNumber_ptr)car(wide), WordNumberMgr_integer_to_word_number(t.words(), 1, 100))));
}

// A null operand stands for "no expression". The plain constructors hand back the other operand,
// so and(TRUE, none) drops the neutral TRUE and returns null, while the _nil variants turn such a
// result into a real truth node. Contradictions such as p & !p are deliberately expected to stay
// as they are.
TEST_F(ExprMgrTest, BooleanConnectives)
{
  // The negations are made once because they serve both as operands and as expected results, and
  // pointer comparison needs the same shared node in both roles.
  node_ptr np = N(NOT, p);
  node_ptr nq = N(NOT, q);
  // The merging rule for OR needs one shared conjunct and one that appears plain and negated: (p &
  // q) | (p & !q) is p, in whichever order the conjuncts stand. Implication is built as !a | b, so
  // implies(!p, p) becomes p | p and then p. On words it works bit by bit: !12 is 0xF3, and 0xF3 |
  // 0x0A is 0xFB. For the same reason simplify_iff folds equal operands to TRUE only when the
  // table shows a boolean; on words the result would be a word.
  check({
      {"and(none, none)", ExprMgr_and(e, nullptr, nullptr), T},
      {"and(TRUE, none)", ExprMgr_and(e, T, nullptr), nullptr},
      {"and(p, none)", ExprMgr_and(e, p, nullptr), p},
      {"and(none, p)", ExprMgr_and(e, nullptr, p), p},
      {"and(p, TRUE)", ExprMgr_and(e, p, T), p},
      {"and(FALSE, p)", ExprMgr_and(e, F, p), F},
      {"and(p, FALSE)", ExprMgr_and(e, p, F), F},
      {"and(p, p)", ExprMgr_and(e, p, p), p},
      {"and(p, !p) is not folded", ExprMgr_and(e, p, np), N(AND, p, np)},
      {"and words", ExprMgr_and(e, t.uw(12, 8), t.uw(10, 8)), t.uw(8, 8)},
      {"and words of two kinds", ExprMgr_and(e, t.uw(12, 8), t.sw(10, 8)), N(AND, t.uw(12, 8), t.sw(10, 8))},
      {"and(p, q)", ExprMgr_and(e, p, q), N(AND, p, q)},
      {"and_nil(TRUE, none)", ExprMgr_and_nil(e, T, nullptr), T},
      {"and_nil(none, none)", ExprMgr_and_nil(e, nullptr, nullptr), T},
      {"and_nil(none, q)", ExprMgr_and_nil(e, nullptr, q), q},

      {"or(TRUE, p)", ExprMgr_or(e, T, p), T},
      {"or(p, TRUE)", ExprMgr_or(e, p, T), T},
      {"or(FALSE, p)", ExprMgr_or(e, F, p), p},
      {"or(p, FALSE)", ExprMgr_or(e, p, F), p},
      {"or(p, p)", ExprMgr_or(e, p, p), p},
      {"or(p&q, p&!q)", ExprMgr_or(e, N(AND, p, q), N(AND, p, nq)), p},
      {"or(q&p, !q&p)", ExprMgr_or(e, N(AND, q, p), N(AND, nq, p)), p},
      {"or(p&q, q&!p)", ExprMgr_or(e, N(AND, p, q), N(AND, q, np)), q},
      {"or(p&!q, p&q): NOT on a's side", ExprMgr_or(e, N(AND, p, nq), N(AND, p, q)), p},
      {"or(p&q, p&r)", ExprMgr_or(e, N(AND, p, q), N(AND, p, r)), N(OR, N(AND, p, q), N(AND, p, r))},
      {"or(p&q, r&!q): no shared conjunct", ExprMgr_or(e, N(AND, p, q), N(AND, r, nq)),
       N(OR, N(AND, p, q), N(AND, r, nq))},
      {"or words", ExprMgr_or(e, t.uw(12, 8), t.uw(10, 8)), t.uw(14, 8)},
      {"or(p, q)", ExprMgr_or(e, p, q), N(OR, p, q)},
      {"or_nil(none, none)", ExprMgr_or_nil(e, nullptr, nullptr), F},
      {"or_nil(p, none)", ExprMgr_or_nil(e, p, nullptr), p},

      {"not TRUE", ExprMgr_not(e, T), F},
      {"not FALSE", ExprMgr_not(e, F), T},
      {"not not p", ExprMgr_not(e, np), p},
      {"not unsigned word", ExprMgr_not(e, t.uw(0x0F, 8)), t.uw(0xF0, 8)},
      {"not signed word", ExprMgr_not(e, t.sw(0, 8)), t.sw(-1, 8)},
      {"not p", ExprMgr_not(e, p), np},

      {"xor(TRUE, p)", ExprMgr_xor(e, T, p), np},
      {"xor(p, TRUE)", ExprMgr_xor(e, p, T), np},
      {"xor(FALSE, p)", ExprMgr_xor(e, F, p), p},
      {"xor(p, FALSE)", ExprMgr_xor(e, p, F), p},
      {"xor(p, p) has no rule", ExprMgr_xor(e, p, p), N(XOR, p, p)},
      {"xor words", ExprMgr_xor(e, t.uw(12, 8), t.uw(10, 8)), t.uw(6, 8)},
      {"xnor(TRUE, p)", ExprMgr_xnor(e, T, p), p},
      {"xnor(FALSE, p)", ExprMgr_xnor(e, F, p), np},
      {"xnor(p, FALSE)", ExprMgr_xnor(e, p, F), np},
      {"xnor words", ExprMgr_xnor(e, t.uw(12, 4), t.uw(10, 4)), t.uw(9, 4)},
      {"xnor(p, q)", ExprMgr_xnor(e, p, q), N(XNOR, p, q)},
      {"iff(p, TRUE)", ExprMgr_iff(e, p, T), p},
      {"iff(p, p) without table", ExprMgr_iff(e, p, p), N(IFF, p, p)},
      {"iff words", ExprMgr_iff(e, t.uw(12, 4), t.uw(10, 4)), t.uw(9, 4)},
      {"simplify_iff boolean", ExprMgr_simplify_iff(e, st, p, p), T},
      {"simplify_iff word", ExprMgr_simplify_iff(e, st, x, x), N(IFF, x, x)},
      {"simplify_iff no table", ExprMgr_simplify_iff(e, nullptr, p, p), N(IFF, p, p)},
      {"simplify_iff(p, q)", ExprMgr_simplify_iff(e, st, p, q), N(IFF, p, q)},

      {"implies(p, q)", ExprMgr_implies(e, p, q), N(OR, np, q)},
      {"implies(TRUE, q)", ExprMgr_implies(e, T, q), q},
      {"implies(FALSE, q)", ExprMgr_implies(e, F, q), T},
      {"implies(p, TRUE)", ExprMgr_implies(e, p, T), T},
      {"implies(p, FALSE)", ExprMgr_implies(e, p, F), np},
      {"implies(!p, p)", ExprMgr_implies(e, np, p), p},
      {"implies(p, !p)", ExprMgr_implies(e, p, np), np},
      {"implies words", ExprMgr_implies(e, t.uw(12, 8), t.uw(10, 8)), t.uw(0xFB, 8)},
  });
}

TEST_F(ExprMgrTest, IfThenElse)
{
  node_ptr np = N(NOT, p);
  // A set of constants is not a boolean, so it must not end up below AND, OR or NOT. The rows
  // using it check that the CASE is kept even though a table is given.
  node_ptr set = N(UNION, c1, c2);
  // Serves both as a row of its own and as the else-branch of a later row, where an equal
  // then-branch lets the two conditions be joined.
  node_ptr inner = ExprMgr_ite(e, r, q, s, nullptr);
  // When one branch is a truth constant, the choice can become a connective: ite(p, FALSE, q) is
  // !p & q, and ite(p, q, TRUE) is !p | q. That holds only if the other branch is boolean, so
  // without a table the CASE stays. Nested choices collapse in two ways: ite(p, q, ite(r, q, s))
  // tests p | r once, and in ite(p, ite(p, q, r), s) the inner p is already known to hold, so r
  // can never be chosen and disappears.
  check({
      {"ite(p, TRUE, FALSE)", ExprMgr_ite(e, p, T, F, nullptr), p},
      {"ite(p, FALSE, TRUE)", ExprMgr_ite(e, p, F, T, nullptr), np},
      {"ite(TRUE, q, r)", ExprMgr_ite(e, T, q, r, nullptr), q},
      {"ite(FALSE, q, r)", ExprMgr_ite(e, F, q, r, nullptr), r},
      {"ite(p, q, q)", ExprMgr_ite(e, p, q, q, nullptr), q},
      {"ite(p, q, r)", ExprMgr_ite(e, p, q, r, nullptr), N(CASE, N(COLON, p, q), r)},
      {"inner case", inner, N(CASE, N(COLON, r, q), s)},
      {"ite(p, q, ite(r, q, s))", ExprMgr_ite(e, p, q, inner, nullptr), N(CASE, N(COLON, N(OR, p, r), q), s)},
      {"ite(p, ite(p, q, r), s)", ExprMgr_ite(e, p, N(CASE, N(COLON, p, q), r), s, nullptr),
       N(CASE, N(COLON, p, q), s)},
      {"ite(p, FALSE, q) with table", ExprMgr_ite(e, p, F, q, st), N(AND, np, q)},
      {"ite(p, FALSE, q) without table", ExprMgr_ite(e, p, F, q, nullptr), N(CASE, N(COLON, p, F), q)},
      {"ite(p, FALSE, set)", ExprMgr_ite(e, p, F, set, st), N(CASE, N(COLON, p, F), set)},
      {"ite(p, TRUE, q) with table", ExprMgr_ite(e, p, T, q, st), N(OR, p, q)},
      {"ite(p, TRUE, set)", ExprMgr_ite(e, p, T, set, st), N(CASE, N(COLON, p, T), set)},
      {"ite(p, q, FALSE) with table", ExprMgr_ite(e, p, q, F, st), N(AND, p, q)},
      {"ite(p, q, TRUE) with table", ExprMgr_ite(e, p, q, T, st), N(OR, np, q)},
      {"ite(p, set, TRUE)", ExprMgr_ite(e, p, set, T, st), N(CASE, N(COLON, p, set), T)},
      {"max(3, 5)", ExprMgr_max(e, t.num(3), t.num(5), nullptr), t.num(5)},
      {"max(none, p)", ExprMgr_max(e, nullptr, p, nullptr), p},
      {"max(x, y)", ExprMgr_max(e, x, y, nullptr), N(CASE, N(COLON, N(GE, x, y), x), y)},
  });
}

TEST_F(ExprMgrTest, FailureElseBranchWarnsAndFolds)
{
  node_ptr failure = ErrorMgr_failure_make(ErrorMgr_of(t.env), "case conditions are not exhaustive", 1, 7);
  // Empties the collected text, so that the exact comparisons below see nothing but the output of
  // the call just before them.
  t.take_err();
  // Folding to p throws the FAILURE node away, and with it the message about missing cases. The
  // constructor therefore prints that message as a warning at this point.
  EXPECT_EQ(ExprMgr_ite(e, p, T, failure, nullptr), p);
  // Comparing the full text, not a part of it, also shows that the warning is printed exactly
  // once. Reading the text empties it, which is why the same string can be expected again after
  // the next call.
  EXPECT_EQ(t.take_err(), "WARNING: line: 7: case conditions are not exhaustive\n");
  EXPECT_EQ(ExprMgr_ite(e, p, F, failure, st), N(NOT, p));
  EXPECT_EQ(t.take_err(), "WARNING: line: 7: case conditions are not exhaustive\n");
  // Any other then-branch keeps the failure in the case.
  EXPECT_EQ(ExprMgr_ite(e, p, q, failure, nullptr), N(CASE, N(COLON, p, q), failure));
  // No warning is due here, because the FAILURE node is still part of the result and its message
  // is not lost.
  EXPECT_EQ(t.take_err(), "");
}

TEST_F(ExprMgrTest, NextAndAttime)
{
  // Both members are declared constants, which the table can confirm; the row with p in the union
  // shows that a single variable is enough to keep the NEXT.
  node_ptr set = N(UNION, c1, c2);
  node_ptr range = N(TWODOTS, t.num(1), t.num(3));
  // NEXT and ATTIME are dropped when the operand has the same value in each state. Literals and
  // ranges of literals show this by themselves, but c1 is just a name, and without a table it
  // cannot be told from a variable, so its NEXT stays. A range with a variable bound, such as
  // 1..p, keeps its NEXT around the whole range; it is not pushed onto p.
  check({
      {"next TRUE", ExprMgr_next(e, T, nullptr), T},
      {"next 3", ExprMgr_next(e, t.num(3), nullptr), t.num(3)},
      {"next word", ExprMgr_next(e, m, nullptr), m},
      {"next 1..3", ExprMgr_next(e, range, nullptr), range},
      {"next 1..p", ExprMgr_next(e, N(TWODOTS, t.num(1), p), nullptr), N(NEXT, N(TWODOTS, t.num(1), p))},
      {"next constant with table", ExprMgr_next(e, c1, st), c1},
      {"next constant without table", ExprMgr_next(e, c1, nullptr), N(NEXT, c1)},
      {"next union of constants", ExprMgr_next(e, set, st), set},
      {"next union with a variable", ExprMgr_next(e, N(UNION, c1, p), st), N(NEXT, N(UNION, c1, p))},
      {"next p", ExprMgr_next(e, p, st), N(NEXT, p)},
      {"attime p", ExprMgr_attime(e, p, 2, st), N(ATTIME, p, t.num(2))},
      {"attime constant", ExprMgr_attime(e, c1, 2, st), c1},
      {"attime word", ExprMgr_attime(e, m, 2, nullptr), m},
  });
}

// Equality folds on identical operands, on an operand and its negation, and on two literals. Word
// constants compare by value, so unsigned 5 equals signed 5. Different constant names are unequal
// only once the table confirms that both are constants. TRUE = p may become p because p is
// boolean; for the word x the node must stay, since the result would otherwise change type.
TEST_F(ExprMgrTest, EqualityAndOrder)
{
  node_ptr np = N(NOT, p);
  // The order rules use the limits of the constant operand. Nothing in x is below unsigned 0, so x
  // < 0 is FALSE and x <= 0 leaves just x = 0. For a signed 8-bit constant the upper limit is 127
  // and 0 is no limit at all, so x < signed 0 stays. With two constants of different kinds the
  // left one chooses the comparison: unsigned 255 < signed 1 compares 255 with 1 and is FALSE,
  // while signed -1 < unsigned 1 compares -1 with 1 and is TRUE.
  check({
      {"p = p", ExprMgr_equal(e, p, p, nullptr), T},
      {"TRUE = FALSE", ExprMgr_equal(e, T, F, nullptr), F},
      {"FALSE = FALSE", ExprMgr_equal(e, F, F, nullptr), T},
      {"FALSE = TRUE", ExprMgr_equal(e, F, T, nullptr), F},
      {"p = !p", ExprMgr_equal(e, p, np, nullptr), F},
      {"!p = p", ExprMgr_equal(e, np, p, nullptr), F},
      {"3 = 3", ExprMgr_equal(e, t.num(3), t.num(3), nullptr), T},
      {"3 = 4", ExprMgr_equal(e, t.num(3), t.num(4), nullptr), F},
      {"words of two kinds", ExprMgr_equal(e, t.uw(5, 8), t.sw(5, 8), nullptr), T},
      {"words differ", ExprMgr_equal(e, t.uw(5, 8), t.uw(6, 8), nullptr), F},
      {"constants with table", ExprMgr_equal(e, c1, c2, st), F},
      {"constants without table", ExprMgr_equal(e, c1, c2, nullptr), N(EQUAL, c1, c2)},
      {"TRUE = p", ExprMgr_equal(e, T, p, st), p},
      {"p = TRUE", ExprMgr_equal(e, p, T, st), p},
      {"FALSE = p", ExprMgr_equal(e, F, p, st), np},
      {"p = FALSE", ExprMgr_equal(e, p, F, st), np},
      {"TRUE = p without table", ExprMgr_equal(e, T, p, nullptr), N(EQUAL, T, p)},
      {"TRUE = x (word)", ExprMgr_equal(e, T, x, st), N(EQUAL, T, x)},
      {"p = q", ExprMgr_equal(e, p, q, st), N(EQUAL, p, q)},

      {"p != p", ExprMgr_notequal(e, p, p, nullptr), F},
      {"TRUE != FALSE", ExprMgr_notequal(e, T, F, nullptr), T},
      {"p != !p", ExprMgr_notequal(e, p, np, nullptr), T},
      {"3 != 4", ExprMgr_notequal(e, t.num(3), t.num(4), nullptr), T},
      {"words !=", ExprMgr_notequal(e, t.uw(5, 8), t.sw(5, 8), nullptr), F},
      {"constants !=", ExprMgr_notequal(e, c1, c2, st), T},
      {"TRUE != p", ExprMgr_notequal(e, T, p, st), np},
      {"FALSE != p", ExprMgr_notequal(e, F, p, st), p},
      {"p != FALSE", ExprMgr_notequal(e, p, F, st), p},
      {"p != q", ExprMgr_notequal(e, p, q, st), N(NOTEQUAL, p, q)},

      {"x < 0", ExprMgr_lt(e, x, z), F},
      {"x <= 0", ExprMgr_le(e, x, z, nullptr), N(EQUAL, x, z)},
      {"x <= 255", ExprMgr_le(e, x, m, nullptr), T},
      {"0 >= x", ExprMgr_ge(e, z, x, nullptr), N(EQUAL, z, x)},
      {"x > 255", ExprMgr_gt(e, x, m), F},
      {"255 < x", ExprMgr_lt(e, m, x), F},
      {"0 > x", ExprMgr_gt(e, z, x), F},
      {"0 <= x", ExprMgr_le(e, z, x, nullptr), T},
      {"x >= 0", ExprMgr_ge(e, x, z, nullptr), T},
      {"255 >= x", ExprMgr_ge(e, m, x, nullptr), T},
      {"x < 255 has no rule", ExprMgr_lt(e, x, m), N(LT, x, m)},
      {"x > 0 has no rule", ExprMgr_gt(e, x, z), N(GT, x, z)},
      {"signed max 127 < x", ExprMgr_lt(e, t.sw(127, 8), x), F},
      {"x > signed max", ExprMgr_gt(e, x, t.sw(127, 8)), F},
      {"x <= signed max", ExprMgr_le(e, x, t.sw(127, 8), nullptr), T},
      {"x > signed 0 has no rule", ExprMgr_gt(e, x, t.sw(0, 8)), N(GT, x, t.sw(0, 8))},
      {"x < signed 0 has no rule", ExprMgr_lt(e, x, t.sw(0, 8)), N(LT, x, t.sw(0, 8))},
      {"2 < 3", ExprMgr_lt(e, t.num(2), t.num(3)), T},
      {"-2 > 3", ExprMgr_gt(e, t.num(-2), t.num(3)), F},
      {"3 <= 3 (equal values)", ExprMgr_le(e, t.num(3), t.num(3), nullptr), T},
      {"3 >= 4", ExprMgr_ge(e, t.num(3), t.num(4), nullptr), F},
      {"p < p", ExprMgr_lt(e, p, p), F},
      {"p <= p", ExprMgr_le(e, p, p, nullptr), T},
      {"x < y", ExprMgr_lt(e, x, y), N(LT, x, y)},
      {"x >= y", ExprMgr_ge(e, x, y, nullptr), N(GE, x, y)},
      {"x < 3 (integer)", ExprMgr_lt(e, x, t.num(3)), N(LT, x, t.num(3))},
      {"signed -1 < signed 0", ExprMgr_lt(e, t.sw(-1, 8), t.sw(0, 8)), T},
      {"unsigned 255 < signed 1: unsigned compare", ExprMgr_lt(e, m, t.sw(1, 8)), F},
      {"signed -1 < unsigned 1: signed compare", ExprMgr_lt(e, t.sw(-1, 8), t.uw(1, 8)), T},
      {"simplify_lt", ExprMgr_simplify_lt(e, st, t.num(1), t.num(2)), T},
      {"simplify_gt", ExprMgr_simplify_gt(e, st, x, m), F},
  });
}

TEST_F(ExprMgrTest, Arithmetic)
{
  t.take_err();
  // Integer division by zero prints a message and still returns a node, so it is called outside
  // the table, where the text can be read straight away. The node itself is compared in a row
  // below.
  node_ptr div_by_zero = ExprMgr_divide(e, t.num(5), t.num(0));
  EXPECT_NE(t.take_err().find("There is a division by 0"), std::string::npos);
  // The signed rows take their expected quotient and remainder from the word library. They check
  // that the constructor agrees with it, without fixing a rounding direction here.
  WordNumber_ptr m7 = (WordNumber_ptr)car(t.sw(-7, 8)), two = (WordNumber_ptr)car(t.sw(2, 8));

  // Integer division rounds towards zero, and the remainder takes the sign of the left operand: -7
  // / 2 is -3, and -7 - (-3 * 2) is -1. INT_MIN / -1 needs a path of its own, because 2^31 does
  // not fit an int and the plain C++ division is undefined. Word results wrap at the width: 250 +
  // 10 = 260 gives 4, and 16 * 17 = 272 gives 16. A product with a word zero returns that word
  // node, even when the other factor is the integer 3, so the width is kept.
  check({
      {"2 + 3", ExprMgr_plus(e, t.num(2), t.num(3)), t.num(5)},
      {"INT_MAX + 1 wraps", ExprMgr_plus(e, t.num(INT_MAX), t.num(1)), t.num(INT_MIN)},
      {"0 + p", ExprMgr_plus(e, t.num(0), p), p},
      {"p + 0", ExprMgr_plus(e, p, t.num(0)), p},
      {"p + 3", ExprMgr_plus(e, p, t.num(3)), N(PLUS, p, t.num(3))},
      {"word sum wraps", ExprMgr_plus(e, t.uw(250, 8), t.uw(10, 8)), t.uw(4, 8)},
      {"word 0 + x", ExprMgr_plus(e, z, x), x},
      {"x + word 0", ExprMgr_plus(e, x, z), x},
      {"words of two kinds", ExprMgr_plus(e, t.uw(1, 8), t.sw(1, 8)), N(PLUS, t.uw(1, 8), t.sw(1, 8))},
      {"5 - 7", ExprMgr_minus(e, t.num(5), t.num(7)), t.num(-2)},
      {"0 - p", ExprMgr_minus(e, t.num(0), p), N(UMINUS, p)},
      {"word 0 - x", ExprMgr_minus(e, z, x), N(UMINUS, x)},
      {"p - 0", ExprMgr_minus(e, p, t.num(0)), p},
      {"p - 1", ExprMgr_minus(e, p, t.num(1)), N(MINUS, p, t.num(1))},
      {"x - word 0", ExprMgr_minus(e, x, z), x},
      {"word difference", ExprMgr_minus(e, t.uw(1, 8), t.uw(2, 8)), m},
      {"6 * 7", ExprMgr_times(e, t.num(6), t.num(7)), t.num(42)},
      {"0 * p", ExprMgr_times(e, t.num(0), p), t.num(0)},
      {"p * 0", ExprMgr_times(e, p, t.num(0)), t.num(0)},
      {"1 * p", ExprMgr_times(e, t.num(1), p), p},
      {"p * 1", ExprMgr_times(e, p, t.num(1)), p},
      {"3 * word 0", ExprMgr_times(e, t.num(3), z), z},
      {"word 0 * 3", ExprMgr_times(e, z, t.num(3)), z},
      {"word 0 * x", ExprMgr_times(e, z, x), z},
      {"x * word 0", ExprMgr_times(e, x, z), z},
      {"p * 2", ExprMgr_times(e, p, t.num(2)), N(TIMES, p, t.num(2))},
      {"word product", ExprMgr_times(e, t.uw(16, 8), t.uw(17, 8)), t.uw(16, 8)},
      {"7 / -2", ExprMgr_divide(e, t.num(7), t.num(-2)), t.num(-3)},
      {"-7 / 2", ExprMgr_divide(e, t.num(-7), t.num(2)), t.num(-3)},
      {"INT_MIN / -1", ExprMgr_divide(e, t.num(INT_MIN), t.num(-1)), t.num(INT_MIN)},
      {"5 / 0 stays", div_by_zero, N(DIVIDE, t.num(5), t.num(0))},
      {"p / 1", ExprMgr_divide(e, p, t.num(1)), p},
      {"0 / p stays: p may be 0", ExprMgr_divide(e, t.num(0), p), N(DIVIDE, t.num(0), p)},
      {"p / 2", ExprMgr_divide(e, p, t.num(2)), N(DIVIDE, p, t.num(2))},
      {"unsigned quotient", ExprMgr_divide(e, t.uw(200, 8), t.uw(7, 8)), t.uw(28, 8)},
      {"signed quotient", ExprMgr_divide(e, t.sw(-7, 8), t.sw(2, 8)),
       N(NUMBER_SIGNED_WORD, NODE_PTR(WordNumberMgr_signed_divide(t.words(), m7, two)))},
      {"7 mod -2", ExprMgr_mod(e, t.num(7), t.num(-2)), t.num(1)},
      {"-7 mod 2", ExprMgr_mod(e, t.num(-7), t.num(2)), t.num(-1)},
      {"INT_MIN mod -1", ExprMgr_mod(e, t.num(INT_MIN), t.num(-1)), t.num(0)},
      {"unsigned remainder", ExprMgr_mod(e, t.uw(200, 8), t.uw(7, 8)), t.uw(4, 8)},
      {"signed remainder", ExprMgr_mod(e, t.sw(-7, 8), t.sw(2, 8)),
       N(NUMBER_SIGNED_WORD, NODE_PTR(WordNumberMgr_signed_mod(t.words(), m7, two)))},
      {"p mod 2", ExprMgr_mod(e, p, t.num(2)), N(MOD, p, t.num(2))},
      {"-(3)", ExprMgr_unary_minus(e, t.num(3)), t.num(-3)},
      {"-(-p)", ExprMgr_unary_minus(e, N(UMINUS, p)), p},
      {"-(word 1)", ExprMgr_unary_minus(e, t.uw(1, 8)), m},
      {"-p", ExprMgr_unary_minus(e, p), N(UMINUS, p)},
  });
}

// These cases raise an error, unlike 5 / 0 on integers, which gives a message and keeps its DIVIDE
// node. That is why integer division is missing from the list.
TEST_F(ExprMgrTest, DivisionByZeroErrors)
{
  struct Case {
    const char* what;
    node_ptr a, b;
    // Selects the constructor under test: divide when true, mod when false.
    bool divide;
  } cases[] = {
      {"5 mod 0", t.num(5), t.num(0), false},
      {"word / word 0", t.uw(5, 8), z, true},
      {"word mod word 0", t.uw(5, 8), z, false},
      {"signed word / 0", t.sw(5, 8), t.sw(0, 8), true},
  };
  for (const Case& c : cases) {
    // Clears the text of the previous case; otherwise its message could satisfy the search for
    // this one.
    t.take_err();
    EXPECT_TRUE(t.fails([&] { c.divide ? ExprMgr_divide(e, c.a, c.b) : ExprMgr_mod(e, c.a, c.b); })) << c.what;
    EXPECT_NE(t.take_err().find("Division by zero: "), std::string::npos) << c.what;
  }
}

TEST_F(ExprMgrTest, ShiftsAndRotates)
{
  // The pattern 1000 0001 has both end bits set, so a bit shifted out and a bit rotated round give
  // different results: << 1 yields 0x02, but rotating left by 1 yields 0x03.
  node_ptr w = t.uw(0x81, 8);
  // An amount equal to the width is still valid: a shift by 8 clears the word and a rotation by 8
  // returns it unchanged. Negative amounts, and amounts too large for an int, are left unfolded.
  // Cutting 2^32 + 1 down to 32 bits would turn it into a shift by 1. A right shift of a signed
  // word copies the sign bit, so -128 becomes -64, while unsigned 0x80 becomes 0x40.
  check({
      {"<< width folds", ExprMgr_word_left_shift(e, w, t.num(8)), t.uw(0, 8)},
      {"<< 1", ExprMgr_word_left_shift(e, w, t.num(1)), t.uw(0x02, 8)},
      {"<< 0", ExprMgr_word_left_shift(e, w, t.num(0)), w},
      {"<< -1 stays", ExprMgr_word_left_shift(e, w, t.num(-1)), N(LSHIFT, w, t.num(-1))},
      {"<< word amount", ExprMgr_word_left_shift(e, t.uw(1, 8), t.uw(3, 4)), t.uw(8, 8)},
      {"<< signed word amount -1", ExprMgr_word_left_shift(e, w, t.sw(-1, 32)), N(LSHIFT, w, t.sw(-1, 32))},
      // 2^32 + 1 must not fold as a shift by 1.
      {"<< 40-bit amount beyond 32 bits stays",
       ExprMgr_word_left_shift(e, w, t.uw((1ULL << 32) + 1, 40)), N(LSHIFT, w, t.uw((1ULL << 32) + 1, 40))},
      {"x << 1", ExprMgr_word_left_shift(e, x, t.num(1)), N(LSHIFT, x, t.num(1))},
      {"w << p", ExprMgr_word_left_shift(e, w, p), N(LSHIFT, w, p)},
      {"unsigned >> 1", ExprMgr_word_right_shift(e, t.uw(0x80, 8), t.num(1)), t.uw(0x40, 8)},
      {"signed >> 1 keeps sign", ExprMgr_word_right_shift(e, t.sw(-128, 8), t.num(1)), t.sw(-64, 8)},
      {"rotate left", ExprMgr_word_left_rotate(e, w, t.num(1)), t.uw(0x03, 8)},
      {"rotate right", ExprMgr_word_right_rotate(e, w, t.num(1)), t.uw(0xC0, 8)},
      {"rotate by width", ExprMgr_word_right_rotate(e, w, t.num(8)), w},
  });

  // Nine is the first amount beyond the width of 8, and here both operations raise an error
  // instead of keeping the node.
  for (bool shift : {true, false}) {
    t.take_err();
    EXPECT_TRUE(t.fails([&] {
      shift ? ExprMgr_word_left_shift(e, w, t.num(9)) : ExprMgr_word_left_rotate(e, w, t.num(9));
    }));
    // Reading the text also empties it, so it is kept in a variable for both the search and the
    // failure output.
    const std::string err = t.take_err();
    EXPECT_NE(err.find(shift ? "Error: Right operand of shift is out of range\n"
                             : "Error: Right operand of rotate is out of range\n"),
              std::string::npos)
        << err;
  }
}

TEST_F(ExprMgrTest, WordOperators)
{
  // A bit-vector word node: bits msb first, then the width.
  node_ptr bits = N(UNSIGNED_WORD, N(CONS, p, N(CONS, q, N(CONS, r, N(CONS, s)))), t.num(4));
  // Bits 0 to 7 come from x and bits 8 to 15 are added zeros, because x is unsigned. A selection
  // is resolved by where it falls: 15:8 is a zero constant, 5:2 reads x directly, and 11:4 takes
  // bits 7:4 of x and extends them by the four zeros above. Without a table the width of x is
  // unknown, so the selection stays.
  node_ptr ext = ExprMgr_word_extend(e, x, t.num(8), st);  // unsigned word[16]
  // Resizing treats the two kinds differently. Unsigned keeps the low bits, so 0xAB becomes 0xB in
  // 4 bits. Signed keeps the sign bit and fills the rest from the low end: -123 is 1000 0101, so 4
  // bits give 1 followed by 101, which is -3, and a single bit gives -1. Casts between the kinds
  // keep the bits, so signed -1 and unsigned 255 turn into each other. In a concatenation the
  // first operand supplies the high bits: 1 and 2 in 4 bits each make 0x12, and the result is
  // unsigned.
  check({
      {"select of a constant", ExprMgr_word_bit_select(e, t.uw(0xA5, 8), colon(7, 4)), t.uw(0xA, 4)},
      {"select of a signed constant", ExprMgr_word_bit_select(e, t.sw(-1, 8), colon(3, 0)), t.uw(0xF, 4)},
      {"select of a word node", ExprMgr_word_bit_select(e, bits, colon(2, 1)),
       N(UNSIGNED_WORD, N(CONS, q, N(CONS, r)), t.num(2))},
      {"select of a variable", ExprMgr_word_bit_select(e, x, colon(7, 4)), N(BIT_SELECTION, x, colon(7, 4))},
      {"select past the width stays", ExprMgr_word_bit_select(e, t.uw(1, 8), colon(8, 0)),
       N(BIT_SELECTION, t.uw(1, 8), colon(8, 0))},
      {"whole word", ExprMgr_simplify_word_bit_select(e, st, x, colon(7, 0)), x},
      {"extend is built", ext, N(EXTEND, x, t.num(8))},
      {"extension bits only", ExprMgr_simplify_word_bit_select(e, st, ext, colon(15, 8)), t.uw(0, 8)},
      {"straddling the extension", ExprMgr_simplify_word_bit_select(e, st, ext, colon(11, 4)),
       N(EXTEND, N(BIT_SELECTION, x, colon(7, 4)), t.num(4))},
      {"inside the operand", ExprMgr_simplify_word_bit_select(e, st, ext, colon(5, 2)),
       N(BIT_SELECTION, x, colon(5, 2))},
      // A reversed range has no bits to fold to; the type checker reports it.
      {"reversed range past the operand stays", ExprMgr_simplify_word_bit_select(e, st, ext, colon(3, 8)),
       N(BIT_SELECTION, ext, colon(3, 8))},
      {"without table", ExprMgr_simplify_word_bit_select(e, nullptr, ext, colon(15, 8)),
       N(BIT_SELECTION, ext, colon(15, 8))},
      {"concatenate", ExprMgr_word_concatenate(e, t.uw(1, 4), t.sw(2, 4)), t.uw(0x12, 8)},
      {"concatenate variable", ExprMgr_word_concatenate(e, x, t.uw(1, 4)), N(CONCATENATION, x, t.uw(1, 4))},
      {"word1 to bool 1", ExprMgr_word1_to_bool(e, t.uw(1, 1)), T},
      {"word1 to bool 0", ExprMgr_word1_to_bool(e, t.uw(0, 1)), F},
      {"word1 to bool p", ExprMgr_word1_to_bool(e, p), N(CAST_BOOL, p)},
      {"bool to word1 TRUE", ExprMgr_bool_to_word1(e, T), t.uw(1, 1)},
      {"bool to word1 FALSE", ExprMgr_bool_to_word1(e, F), t.uw(0, 1)},
      {"bool to word1 p", ExprMgr_bool_to_word1(e, p), N(CAST_WORD1, p)},
      {"signed to unsigned", ExprMgr_signed_word_to_unsigned(e, t.sw(-1, 8)), m},
      {"unsigned to signed", ExprMgr_unsigned_word_to_signed(e, m), t.sw(-1, 8)},
      {"unsigned(unsigned constant)", ExprMgr_signed_word_to_unsigned(e, m), N(CAST_UNSIGNED, m)},
      {"signed(x)", ExprMgr_unsigned_word_to_signed(e, x), N(CAST_SIGNED, x)},
      {"zero extension", ExprMgr_word_extend(e, t.uw(0x80, 8), t.num(4), nullptr), t.uw(0x80, 12)},
      {"sign extension", ExprMgr_simplify_word_extend(e, st, t.sw(-128, 8), t.num(4)), t.sw(-128, 12)},
      // A negative amount has no extension to fold to; the type checker reports it.
      {"extend by a negative amount stays", ExprMgr_word_extend(e, t.uw(1, 8), t.num(-1), nullptr),
       N(EXTEND, t.uw(1, 8), t.num(-1))},
      {"resize narrower unsigned", ExprMgr_simplify_word_resize(e, st, t.uw(0xAB, 8), t.num(4)), t.uw(0xB, 4)},
      {"resize same", ExprMgr_simplify_word_resize(e, st, t.uw(0xAB, 8), t.num(8)), t.uw(0xAB, 8)},
      {"resize wider", ExprMgr_simplify_word_resize(e, st, t.uw(0xAB, 8), t.num(12)), t.uw(0xAB, 12)},
      {"resize narrower signed keeps sign", ExprMgr_simplify_word_resize(e, st, t.sw(-123, 8), t.num(4)),
       t.sw(-3, 4)},
      {"resize signed to 1 bit", ExprMgr_simplify_word_resize(e, st, t.sw(-123, 8), t.num(1)), t.sw(-1, 1)},
      {"resize to 0 bits stays", ExprMgr_simplify_word_resize(e, st, t.uw(0xAB, 8), t.num(0)),
       N(WRESIZE, t.uw(0xAB, 8), t.num(0))},
      {"resize variable", ExprMgr_simplify_word_resize(e, st, x, t.num(4)), N(WRESIZE, x, t.num(4))},
      {"sizeof", ExprMgr_wsizeof(e, t.uw(3, 12)), t.num(12)},
      {"sizeof x", ExprMgr_wsizeof(e, x), N(WSIZEOF, x)},
      {"toint 3", ExprMgr_cast_toint(e, t.num(3)), t.num(3)},
      {"toint x", ExprMgr_cast_toint(e, x), N(CAST_TOINT, x)},
      {"floor 3", ExprMgr_floor(e, t.num(3)), t.num(3)},
      {"simplify_floor integer", ExprMgr_simplify_floor(e, st, N(PLUS, t.num(1), t.num(2))),
       N(PLUS, t.num(1), t.num(2))},
      {"simplify_floor p", ExprMgr_simplify_floor(e, st, p), N(FLOOR, p)},
      {"array read", ExprMgr_array_read(e, x, t.num(1)), N(WAREAD, x, t.num(1))},
      {"array write", ExprMgr_array_write(e, x, t.num(1), m), N(WAWRITE, x, N(WAWRITE, t.num(1), m))},
      {"cast to unsigned word", ExprMgr_cast_to_unsigned_word(e, t.num(8), p),
       N(CAST_TO_UNSIGNED_WORD, p, t.num(8))},
      {"function", ExprMgr_function(e, p, N(CONS, q)), N(NFUNCTION, p, N(CONS, q))},
  });
}

TEST_F(ExprMgrTest, WordConstantOperator)
{
  // A negative value is accepted for an unsigned word and stored as its two's complement bits, so
  // -1 in 8 bits is 255 and -128 is 0x80. At width 100 the sign must fill the bits beyond 64 too,
  // so the expected node reuses the bits of the all-ones maximum. A size given as a word counts by
  // its value: the 8-bit word 4 asks for 4 bits, not 8. Without a table, or with a variable as
  // size, the operator stays unfolded.
  check({
      {"uwconst(5, 33)", ExprMgr_word_constant(e, st, UWCONST, t.num(5), t.num(33)), t.uw(5, 33)},
      {"uwconst(-1, 8)", ExprMgr_word_constant(e, st, UWCONST, t.num(-1), t.num(8)), m},
      {"uwconst(-128, 8)", ExprMgr_word_constant(e, st, UWCONST, t.num(-128), t.num(8)), t.uw(0x80, 8)},
      {"swconst(-1, 8)", ExprMgr_word_constant(e, st, SWCONST, t.num(-1), t.num(8)), t.sw(-1, 8)},
      {"swconst(-1, 100)", ExprMgr_word_constant(e, st, SWCONST, t.num(-1), t.num(100)),
       N(NUMBER_SIGNED_WORD, car(ExprMgr_word_max_value(e, 100, NUMBER_UNSIGNED_WORD)))},
      {"uwconst(3, word size)", ExprMgr_word_constant(e, st, UWCONST, t.num(3), t.uw(4, 8)), t.uw(3, 4)},
      {"no table", ExprMgr_word_constant(e, nullptr, UWCONST, t.num(5), t.num(33)),
       N(UWCONST, t.num(5), t.num(33))},
      {"size not constant", ExprMgr_word_constant(e, st, UWCONST, t.num(5), p), N(UWCONST, t.num(5), p)},
  });

  // Each value lies just outside what the width can hold. One signed bit holds -1 and 0, so 1
  // fails; one unsigned bit holds 0 and 1, so 2 fails. In 8 bits the lowest accepted value is -128
  // even for uwconst, and 128 is too large for swconst. The 40-bit size is 2^32, whose low 32 bits
  // are zero, so it must be checked before it is narrowed to an int.
  struct Case {
    int kind;
    node_ptr value, size;
    const char* message;
  } cases[] = {
      {SWCONST, t.num(1), t.num(1), "value specifier of swconst/uwconst operator is not representable with provided width"},
      {UWCONST, t.num(2), t.num(1), "value specifier of swconst/uwconst operator is not representable with provided width"},
      {UWCONST, t.num(-129), t.num(8), "value specifier of swconst/uwconst operator is not representable with provided width"},
      {SWCONST, t.num(128), t.num(8), "value specifier of swconst/uwconst operator is not representable with provided width"},
      {UWCONST, t.num(1), t.num(0), "size specifier is out of range [0, 2147483647]"},
      {UWCONST, t.num(1), t.num(-3), "size specifier is out of range [0, 2147483647]"},
      {UWCONST, t.uw(1, 8), t.num(8), "value specifier of swconst/uwconst operator is not an integer constant"},
      {UWCONST, t.num(1), t.uw(0x100000000ull, 40), "size specifier of swconst/uwconst operator is not representable as int"},
  };
  for (const Case& c : cases) {
    t.take_err();
    EXPECT_TRUE(t.fails([&] { ExprMgr_word_constant(e, st, c.kind, c.value, c.size); })) << c.message;
    // Searching for the specific message, not just for a failure, makes sure the call was refused
    // for the expected reason.
    EXPECT_NE(t.take_err().find(c.message), std::string::npos) << c.message;
  }
}

TEST_F(ExprMgrTest, SetsAndRanges)
{
  // Equal by pointer to what union(c1, c2) must return, and also used as an operand in the rows
  // below.
  node_ptr set = N(UNION, c1, c2);
  // A union is reduced when it comes down to one value: 1..1 joined with 1 is just 1. Adding c1 to
  // {c1, c2} still builds a new UNION node, although no member is new. Membership asks whether
  // each left member occurs on the right, so {c1, c2} in c1 is FALSE. Saying FALSE requires
  // knowing that c1 and c2 are different constants, which takes the table, whereas a found member
  // such as 2 in 1..3 is TRUE without one.
  check({
      {"union(none, c1)", ExprMgr_union(e, nullptr, c1), c1},
      {"union(c1, none)", ExprMgr_union(e, c1, nullptr), c1},
      {"union(c1, c1)", ExprMgr_union(e, c1, c1), c1},
      {"union(c1, c2)", ExprMgr_union(e, c1, c2), set},
      {"union of one member", ExprMgr_union(e, N(TWODOTS, t.num(1), t.num(1)), t.num(1)), t.num(1)},
      {"union(set, c1)", ExprMgr_union(e, set, c1), N(UNION, set, c1)},
      {"range(3, 3)", ExprMgr_range(e, t.num(3), t.num(3)), t.num(3)},
      {"range(none, 3)", ExprMgr_range(e, nullptr, t.num(3)), t.num(3)},
      {"range(3, 4)", ExprMgr_range(e, t.num(3), t.num(4)), N(TWODOTS, t.num(3), t.num(4))},
      {"c1 in {c1, c2}", ExprMgr_setin(e, c1, set, nullptr), T},
      {"2 in 1..3", ExprMgr_setin(e, t.num(2), N(TWODOTS, t.num(1), t.num(3)), nullptr), T},
      {"{c1, c2} in c1", ExprMgr_setin(e, set, c1, st), F},
      {"c1 in c2 with table", ExprMgr_setin(e, c1, c2, st), F},
      {"c1 in c2 without table", ExprMgr_setin(e, c1, c2, nullptr), N(SETIN, c1, c2)},
      {"p in {c1, c2}", ExprMgr_setin(e, p, set, st), N(SETIN, p, set)},
  });
}

TEST_F(ExprMgrTest, ResolveAndConjunctionOfLists)
{
  // Built from private cells, which the test must free itself. The TRUE in the middle checks that
  // a neutral member leaves no trace in the conjunction.
  node_ptr private_list = NodeMgr_cons(t.nodes(), p, NodeMgr_cons(t.nodes(), T, NodeMgr_cons(t.nodes(), q, nullptr)));
  // resolve picks the constructor from the node type, so each row repeats a rule tested above by
  // another route. CASE and IFTHENELSE expect condition and then-branch packed in a COLON on the
  // left and the else-branch on the right. A type with no constructor, such as DOT, gives the
  // plain node. and_from_list also takes things that are not lists: null counts as an empty
  // conjunction and gives TRUE, an AND tree is rebuilt, and another node is simplified itself, so
  // 3 = 3 becomes TRUE.
  check({
      {"IMPLIES", ExprMgr_resolve(e, st, IMPLIES, p, q), N(OR, N(NOT, p), q)},
      {"CASE", ExprMgr_resolve(e, st, CASE, N(COLON, p, T), F), p},
      {"IFTHENELSE", ExprMgr_resolve(e, nullptr, IFTHENELSE, N(COLON, p, q), r), N(CASE, N(COLON, p, q), r)},
      {"ATTIME", ExprMgr_resolve(e, st, ATTIME, p, t.num(2)), N(ATTIME, p, t.num(2))},
      {"IFF with table", ExprMgr_resolve(e, st, IFF, p, p), T},
      {"TRUEEXP", ExprMgr_resolve(e, st, TRUEEXP, nullptr, nullptr), T},
      {"NOT", ExprMgr_resolve(e, st, NOT, N(NOT, p), nullptr), p},
      {"LT", ExprMgr_resolve(e, st, LT, x, z), F},
      {"UWCONST", ExprMgr_resolve(e, st, UWCONST, t.num(-1), t.num(8)), m},
      {"BIT_SELECTION", ExprMgr_resolve(e, st, BIT_SELECTION, x, colon(7, 0)), x},
      {"CAST_SIGNED", ExprMgr_resolve(e, st, CAST_SIGNED, m, nullptr), t.sw(-1, 8)},
      {"FLOOR", ExprMgr_resolve(e, st, FLOOR, t.num(2), nullptr), t.num(2)},
      {"unlisted DOT", ExprMgr_resolve(e, st, DOT, p, q), N(DOT, p, q)},
      {"list", ExprMgr_and_from_list(e, private_list, st), N(AND, p, q)},
      {"empty list", ExprMgr_and_from_list(e, nullptr, st), T},
      {"AND chain", ExprMgr_and_from_list(e, N(AND, p, N(AND, q, r)), st), N(AND, p, N(AND, q, r))},
      {"other node", ExprMgr_and_from_list(e, N(EQUAL, t.num(3), t.num(3)), st), T},
  });
  // This must follow the check, which still reads results made from the list. The members p and T
  // are used again below, so freeing the list must leave them intact.
  free_list(t.nodes(), private_list);

  // A very long list (half a million conjuncts) must not exhaust the stack.
  node_ptr long_list = N(CONS, p, nullptr);
  // New cells go in front, which leaves p in the very last one. The result can be p only if the
  // walk gets through the half million TRUE members before it.
  for (int i = 0; i < 500000; ++i) long_list = N(CONS, T, long_list);
  EXPECT_EQ(ExprMgr_and_from_list(e, long_list, st), p);
}

}  // namespace
