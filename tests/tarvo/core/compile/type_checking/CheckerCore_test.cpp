// Core typing rules: every operator of the expression language against the
// operand types it accepts (result type) and refuses (the exact violation
// text, header shortened to "E: " or "W: "), then the rules that only
// internal nodes reach, the fallbacks of warnings, and deep expressions.
#include <string>
#include <vector>

#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tc_fixture.h"

namespace {

// Two ways into the checker: check parses source text, and check_node takes a node the test has
// put together. Both clear earlier output, type the expression, and then compare the printed type
// and the collected messages.
struct CoreRulesTest : TcFixture {
  // One expectation. The type is given as printed, and the message is the complete text, so an
  // extra report fails the row as well. An empty message beside "error-type" means that the
  // expression is refused without a report of its own, as in WRITE(ia, i, a).
  struct Row {
    char kind;  // N next expression, C CTL, L LTL, M COMPUTE
    const char* expr;
    const char* type;
    const char* message;
  };
  void check(const std::vector<Row>& rows)
  {
    for (const Row& row : rows) {
      // Turns the row's letter into the start word for the parser. Letters other than C, L and M
      // fall through to a next expression, which is what N relies on.
      const char* kind = row.kind == 'C' ? "CTLWFF" : row.kind == 'L' ? "LTLWFF" : row.kind == 'M' ? "COMPWFF" : "NEXTWFF";
      node_ptr e = parse(row.expr, kind);
      // Drops what is in the error stream so far, parsing included, so that the messages compared
      // below come from the typing alone.
      t.take_err();
      // Typing has to come before the message check, because it is the call that writes the
      // messages.
      EXPECT_EQ(type_of(e), row.type) << row.expr;
      EXPECT_EQ(messages(), row.message) << row.expr;
    }
  }
  // Types a node built by hand.
  void check_node(const char* what, node_ptr e, const char* type, const char* message)
  {
    // Hand-built nodes can leave output behind too, and so can an earlier check; it is dropped for
    // the same reason as in check.
    t.take_err();
    EXPECT_EQ(type_of(e), type) << what;
    EXPECT_EQ(messages(), message) << what;
  }
};

// Short names for the row letters, so that the tables below can start a row with a bare letter.
constexpr char N = 'N', C = 'C', L = 'L', M = 'M';

// An operand that is already in error is in general not reported a second time by the operator
// above it: resize(u4, zz) gives just the undefined identifier. The operator count differs, adding
// its own line after that of the operand. Where a row fails, the message lists the operand types
// in source order, which also fixes the order in which they must be passed to the report.
TEST_F(CoreRulesTest, OperatorsAgainstOperandTypes)
{
  // Widths in the results are computed. w8[7:7] has 7 - 7 + 1 = 1 bit, and s4[3:1] has 3 and is
  // unsigned although s4 is signed. w8 :: u4 has 8 + 4 = 12. extend(w8, 2147483640) would need
  // 2147483648 bits, one above the limit, and is refused. A shift is refused when its constant
  // amount exceeds the width, as in w8 >> 9; a variable amount passes, and so does -1, because
  // just the upper end is looked at here.
  check({
      // leaves and identifiers
      {N, "TRUE", "boolean", ""},
      {N, "5", "integer", ""},
      {N, "1..3", "integer-set", ""},
      {N, "0ud8_5", "unsigned word[8]", ""},
      {N, "0sd4_3", "signed word[4]", ""},
      {N, "i", "integer", ""},
      {N, "a", "symbolic-enum", ""},
      {N, "d", "integer", ""},
      // path and temporal operators over two booleans
      {C, "E [ b U b2 ]", "boolean", ""},
      {C, "E [ b U i ]", "error-type", "E: illegal operand types of \"E-U\" : boolean and integer\n"},
      {C, "A [ b U w8 ]", "error-type", "E: illegal operand types of \"A-U\" : boolean and unsigned word[8]\n"},
      {L, "b U b2", "boolean", ""},
      {L, "b S i", "error-type", "E: illegal operand types of \"S\" : boolean and integer\n"},
      {L, "i U e", "error-type", "E: illegal operand types of \"U\" : integer and symbolic-enum\n"},
      {M, "MIN [ b , b2 ]", "boolean", ""},
      {M, "MAX [ b , i ]", "error-type", "E: illegal operand types of \"MAX\" : boolean and integer\n"},
      // bounded operators: the range first, then the operand
      {C, "E [ b BU 0..2 b2 ]", "boolean", ""},
      {C, "A [ b BU 2..1 b2 ]", "error-type", "E: Invalid range in expression 'A [ b BU 2..1 b2 ] '\n"},
      // negation: boolean or a word
      {N, "!b", "boolean", ""},
      {N, "!w8", "unsigned word[8]", ""},
      {N, "!i", "error-type", "E: illegal operand type of \"!\" : integer\n"},
      {N, "!e", "error-type", "E: illegal operand type of \"!\" : symbolic-enum\n"},
      {N, "!r", "error-type", "E: illegal operand type of \"!\" : real\n"},
      // unary temporal operators: boolean only
      {C, "EX b", "boolean", ""},
      {C, "AG i", "error-type", "E: illegal operand type of \"AG\" : integer\n"},
      {C, "EF w8", "error-type", "E: illegal operand type of \"EF\" : unsigned word[8]\n"},
      {C, "EBF 0..2 b", "boolean", ""},
      {C, "EBF 2..1 b", "error-type", "E: Invalid range in expression 'EBF 2..1 b'\n"},
      {C, "ABG 0..1 i", "error-type", "E: illegal operand type of \"ABG\" : integer\n"},
      {L, "X b", "boolean", ""},
      {L, "G i", "error-type", "E: illegal operand type of \"G\" : integer\n"},
      {L, "F r", "error-type", "E: illegal operand type of \"F\" : real\n"},
      {L, "Y b", "boolean", ""},
      {L, "Z b", "boolean", ""},
      {L, "H b", "boolean", ""},
      {L, "O e", "error-type", "E: illegal operand type of \"O\" : symbolic-enum\n"},
      {L, "G [0, 2] b", "boolean", ""},
      {L, "G [2, 1] b", "error-type", "E: Invalid range in expression ' G [2,1] b'\n"},
      {L, "b U [0, 2] b2", "boolean", ""},
      {L, "b S [1, 3] b2", "boolean", ""},
      {L, "b U [0, 2] i", "error-type", "E: illegal operand types of \"U\" : boolean and integer\n"},
      // connectives: two booleans or two equal word types
      {N, "b -> b2", "boolean", ""},
      {N, "b <-> i", "error-type", "E: illegal operand types of \"<->\" : boolean and integer\n"},
      {N, "b | w8", "error-type", "E: illegal operand types of \"|\" : boolean and unsigned word[8]\n"},
      {N, "b xor e", "error-type", "E: illegal operand types of \"xor\" : boolean and symbolic-enum\n"},
      {N, "w8 xnor w8", "unsigned word[8]", ""},
      {N, "w8 -> v8", "unsigned word[8]", ""},
      {N, "s4 | u4", "error-type", "E: illegal operand types of \"|\" : signed word[4] and unsigned word[4]\n"},
      // conjunction
      {N, "b & b2", "boolean", ""},
      {N, "w8 & v8", "unsigned word[8]", ""},
      {N, "i & b", "error-type", "E: illegal operand types of \"&\" : integer and boolean\n"},
      {N, "b & r", "error-type", "E: illegal operand types of \"&\" : boolean and real\n"},
      // equality: a greater type of a value kind; arrays of one kind must be equal
      {N, "b = b2", "boolean", ""},
      {N, "i = en", "boolean", ""},
      {N, "e = ie", "boolean", ""},
      {N, "w8 = v8", "boolean", ""},
      {N, "w8 = u4", "error-type", "E: illegal operand types of \"=\" : unsigned word[8] and unsigned word[4]\n"},
      {N, "r = w8", "error-type", "E: illegal operand types of \"=\" : real and unsigned word[8]\n"},
      {N, "wa = wa", "boolean", ""},
      {N, "ia = ia", "boolean", ""},
      {N, "e != 3", "error-type", "E: illegal operand types of \"!=\" : symbolic-enum and integer\n"},
      {N, "b = e", "error-type", "E: illegal operand types of \"=\" : boolean and symbolic-enum\n"},
      // order: numbers or words
      {N, "i < j", "boolean", ""},
      {N, "i <= r", "boolean", ""},
      {N, "w8 > v8", "boolean", ""},
      {N, "s4 >= s4", "boolean", ""},
      {N, "b < b2", "error-type", "E: illegal operand types of \"<\" : boolean and boolean\n"},
      {N, "e < e", "error-type", "E: illegal operand types of \"<\" : symbolic-enum and symbolic-enum\n"},
      {N, "w8 < i", "error-type", "E: illegal operand types of \"<\" : unsigned word[8] and integer\n"},
      // sets
      {N, "{1, 2} union {3}", "integer-set", ""},
      {N, "{a} union {1}", "integer-symbolic-set", ""},
      {N, "b union 1", "integer-symbolic-set", ""},
      {N, "i union e", "integer-symbolic-set", ""},
      {N, "w8 union 1", "error-type", "E: illegal operand types of \"union\" : unsigned word[8] and integer\n"},
      {N, "b in {TRUE}", "boolean", ""},
      {N, "e in {a, 1}", "boolean", ""},
      {N, "i in {a}", "error-type", "E: illegal operand types of \"in\" : integer and symbolic-enum\n"},
      {N, "w8 in {1}", "error-type", "E: illegal operand types of \"in\" : unsigned word[8] and integer\n"},
      {N, "b in 1", "error-type", "E: illegal operand types of \"in\" : boolean and integer\n"},
      // mod: the same integer or word type
      {N, "i mod j", "integer", ""},
      {N, "w8 mod v8", "unsigned word[8]", ""},
      {N, "r mod r", "error-type", "E: illegal operand types of \"mod\" : real and real\n"},
      {N, "b mod b2", "error-type", "E: illegal operand types of \"mod\" : boolean and boolean\n"},
      {N, "w8 mod 2", "error-type", "E: illegal operand types of \"mod\" : unsigned word[8] and integer\n"},
      // arithmetic: a greater numeric or word type
      {N, "i + j", "integer", ""},
      {N, "i * r", "real", ""},
      {N, "cl + i", "integer", ""},
      {N, "w8 - v8", "unsigned word[8]", ""},
      {N, "w8 / 2", "error-type", "E: illegal operand types of \"/\" : unsigned word[8] and integer\n"},
      {N, "i / b", "error-type", "E: illegal operand types of \"/\" : integer and boolean\n"},
      {N, "e + 1", "error-type", "E: illegal operand types of \"+\" : symbolic-enum and integer\n"},
      {N, "i + b", "error-type", "E: illegal operand types of \"+\" : integer and boolean\n"},
      {N, "s4 + u4", "error-type", "E: illegal operand types of \"+\" : signed word[4] and unsigned word[4]\n"},
      // unary minus
      {N, "-i", "integer", ""},
      {N, "-r", "real", ""},
      {N, "-w8", "unsigned word[8]", ""},
      {N, "-e", "error-type", "E: illegal operand types of \"unary -\" : symbolic-enum\n"},
      // next takes its operand's type
      {N, "next(b)", "boolean", ""},
      // shifts: a word and an integer or unsigned-word amount within 0..width
      {N, "w8 << 2", "unsigned word[8]", ""},
      {N, "w8 << u4", "unsigned word[8]", ""},
      {N, "w8 >> 9", "error-type", "E: word shift is out of range [0..width] ('>>' operator)\n"},
      {N, "w8 << i", "unsigned word[8]", ""},
      {N, "s4 >> -1", "signed word[4]", ""},
      {N, "i << 1", "error-type", "E: illegal operand types of \"<<\" : integer and integer\n"},
      {N, "w8 << s4", "error-type", "E: illegal operand types of \"<<\" : unsigned word[8] and signed word[4]\n"},
      {N, "w8 << b", "error-type", "E: illegal operand types of \"<<\" : unsigned word[8] and boolean\n"},
      // bit selection and concatenation
      {N, "w8[7:7]", "unsigned word[1]", ""},
      {N, "w8[0:1]", "error-type", "E: out of Word's width index or first index smaller than the second one ('[ : ]' operator)\n"},
      {N, "i[1:0]", "error-type", "E: illegal operand types of \"[ : ]\" : integer, integer and integer\n"},
      {N, "s4[3:1]", "unsigned word[3]", ""},
      {N, "w8 :: u4", "unsigned word[12]", ""},
      {N, "w8 :: i", "error-type", "E: illegal operand types of \"::\" : unsigned word[8] and integer\n"},
      // casts
      {N, "bool(w1)", "boolean", ""},
      {N, "bool(i)", "boolean", ""},
      {N, "bool(w8)", "error-type", "E: illegal operand type of \"bool\" : unsigned word[8]\n"},
      {N, "bool(b)", "error-type", "E: illegal operand type of \"bool\" : boolean\n"},
      {N, "word1(b)", "unsigned word[1]", ""},
      {N, "word1(i)", "error-type", "E: illegal operand type of \"word1\" : integer\n"},
      {N, "signed(u4)", "signed word[4]", ""},
      {N, "unsigned(s4)", "unsigned word[4]", ""},
      {N, "unsigned(u4)", "error-type", "E: illegal operand type of \"unsigned\" : unsigned word[4]\n"},
      {N, "signed(s4)", "error-type", "E: illegal operand type of \"signed\" : signed word[4]\n"},
      {N, "s4 :: s4", "unsigned word[8]", ""},
      // extend and resize: constant widths
      {N, "extend(s4, 4)", "signed word[8]", ""},
      {N, "extend(u4, -1)", "error-type", "E: word width is out of range [1..2147483647] ('extend' operator)\n"},
      {N, "extend(u4, i)", "error-type", "E: Expected constant expression in 'extend(u4 , i)'\n"},
      {N, "extend(w8, 2147483640)", "error-type",
       "E: word width is out of range [1..2147483647] ('extend' operator)\n"},
      {N, "extend(i, 2)", "error-type", "E: illegal operand type of \"extend\" : integer\n"},
      {N, "resize(s4, 8)", "signed word[8]", ""},
      {N, "resize(u4, 0)", "error-type", "E: word width is out of range [1..2147483647] ('resize' operator)\n"},
      {N, "resize(u4, i)", "error-type", "E: Expected constant expression in 'resize(u4, i)'\n"},
      {N, "resize(u4, zz)", "error-type", "E: undefined identifier 'zz'\n"},
      {N, "resize(b, 2)", "error-type", "E: illegal operand types of \"resize\" : boolean and integer\n"},
      // sizeof, toint, to_unsigned_word
      {N, "sizeof(w8)", "integer", ""},
      {N, "sizeof(i)", "error-type", "E: illegal operand type of \"sizeof\" : integer\n"},
      {N, "toint(w8)", "integer", ""},
      {N, "toint(b)", "integer", ""},
      {N, "toint(i)", "integer", ""},
      {N, "toint(r)", "error-type", "E: illegal operand type of \"toint\" : real\n"},
      {N, "unsigned word[4](i)", "unsigned word[4]", ""},
      {N, "unsigned word[i](i)", "error-type", "E: Expected constant expression in 'unsigned word[i](i)'\n"},
      {N, "unsigned word[4](b)", "error-type", "E: illegal operand types of \"to_unsigned_word\" : boolean and integer\n"},
      {N, "signed word[4](i)", "signed word[4]", ""},
      {N, "unsigned word[0](i)", "error-type", "E: word width is out of range [1..2147483647] ('to_unsigned_word' operator)\n"},
      // array reads: the index matches the array kind
      {N, "READ(wa, u4)", "unsigned word[8]", ""},
      {N, "READ(wa, w8)", "error-type", "E: in READ operator the width of address operand is not consistent with word-array operand\n"},
      {N, "READ(ia, i)", "integer", ""},
      {N, "READ(ia, b)", "error-type", "E: in READ operator the width of address operand is not consistent with word-array operand\n"},
      {N, "READ(arr, u4)", "boolean", ""},
      {N, "READ(arr, i)", "error-type", "E: in READ operator the width of address operand is not consistent with word-array operand\n"},
      {N, "READ(b, i)", "error-type", "E: illegal operand types of \"READ\" : boolean and integer\n"},
      // array writes: index and value
      {N, "WRITE(wa, u4, w8)", "array word[4] of unsigned word[8]", ""},
      {N, "WRITE(wa, w8, w8)", "error-type", "E: in WRITE expression the width of address or value operands is not consistent with word-array operand\n"},
      {N, "WRITE(wa, u4, u4)", "error-type", "E: in WRITE expression the width of address or value operands is not consistent with word-array operand\n"},
      {N, "WRITE(wa, i, w8)", "error-type", "E: illegal operand types of \"WRITE\" : array word[4] of unsigned word[8], integer and unsigned word[8]\n"},
      {N, "WRITE(ia, i, 5)", "array integer of integer", ""},
      {N, "WRITE(ia, b, 5)", "error-type", "E: illegal operand types of \"WRITE\" : array integer of integer, boolean and integer\n"},
      {N, "WRITE(ia, i, a)", "error-type", ""},
      {N, "WRITE(arr, u4, b)", "array 0..3 of boolean", ""},
      {N, "WRITE(arr, i, b)", "error-type", "E: illegal operand types of \"WRITE\" : array 0..3 of boolean, integer and boolean\n"},
      {N, "WRITE(arr, u4, w8)", "error-type", "E: in WRITE expression the width of address or value operands is not consistent with word-array operand\n"},
      {N, "WRITE(b, i, b)", "error-type", "E: illegal operand types of \"WRITE\" : boolean, integer and boolean\n"},
      // count: every element boolean
      {N, "count(b, b2)", "integer", ""},
      {N, "count(b, i)", "error-type", "E: illegal non-boolean expressions for \"count\" operator\n"},
      {N, "count(b, zz)", "error-type", "E: undefined identifier 'zz'\nE: illegal non-boolean expressions for \"count\" operator\n"},
      // constant arrays
      {N, "CONSTARRAY(typeof(wa), 0ud8_0)", "array word[4] of unsigned word[8]", ""},
      {N, "CONSTARRAY(typeof(i), 0)", "error-type", ""},
      {N, "CONSTARRAY(array word[4] of unsigned word[8], 0ud8_0)", "array word[4] of unsigned word[8]", ""},
      {N, "CONSTARRAY(array integer of integer, 0)", "array integer of integer", ""},
      // array elements by a computed index
      {N, "arr = arr2", "boolean", ""},
      {N, "arr != arr5", "error-type", ""},  // arrays of different shapes: no message of their own
      {N, "arr[1]", "boolean", ""},
      {N, "arr[i]", "boolean", ""},
      {N, "arr[w8]", "boolean", ""},
      {N, "arr[e]", "error-type", "E: illegal operand types of \"[ ]\" : array 0..3 of boolean and symbolic-enum\n"},
      {N, "ia[j]", "integer", ""},
      {N, "wa[u4]", "error-type", "E: illegal operand types of \"[ ]\" : array word[4] of unsigned word[8] and unsigned word[4]\n"},
      {N, "b[1]", "error-type", "E: illegal operand types of \"[ ]\" : boolean and integer\n"},
      // constant words
      {N, "uwconst(5, 8)", "unsigned word[8]", ""},
      {N, "swconst(-1, 4)", "signed word[4]", ""},
      {N, "uwconst(5, 0ud4_8)", "unsigned word[8]", ""},
      // case lists and if-then-else
      {N, "case b : i; b2 : r; TRUE : 1; esac", "real", ""},
      {N, "case b : i; TRUE : w8; esac", "error-type", "E: illegal types of \"case\" list elements : integer and unsigned word[8]\n"},
      {N, "case b : a; TRUE : 1; esac", "integer-and-symbolic-enum", ""},
      {N, "case b : {1, 2}; TRUE : 3; esac", "integer-set", ""},
      {N, "case i : a; TRUE : bb; esac", "error-type", "E: illegal left operand type of \":\". It should be boolean, but is integer\n"},
      {N, "case zz : a; TRUE : bb; esac", "error-type", "E: undefined identifier 'zz'\n"},
      {N, "b ? i : j", "integer", ""},
      {N, "b ? e : w8", "error-type", "E: illegal types of \"then\" and \"else\" expressions : symbolic-enum and unsigned word[8]\n"},
      {N, "i ? 1 : 2", "error-type", "E: illegal left operand type of \":\". It should be boolean, but is integer\n"},
  });
}

// These shapes come from other parts of the program and not from the expression text of the table
// above, so the nodes are put together by hand. The first argument of check_node is a label for
// failure output and is not parsed.
TEST_F(CoreRulesTest, NodesBuiltByOtherLayers)
{
  node_ptr b = v("b"), i = v("i"), w8 = v("w8"), u4 = v("u4"), e = v("e");
  NodeMgr_ptr nodes = t.nodes();
  // Assignments: the right side, a set replaced by its element type, must
  // convert to the left side's type.
  check_node("b := TRUE", op(EQDEF, b, op(TRUEEXP, nullptr)), "boolean", "");
  // The range 1..3 is typed integer-set; its element type, integer, is what gets compared with the
  // type of i. The assignment itself is boolean.
  check_node("i := 1..3", op(EQDEF, i, op(TWODOTS, t.num(1), t.num(3))), "boolean", "");
  // The union of two symbols is a symbolic-set, whose element type fits the symbolic enumeration
  // on the left.
  check_node("e := {a, bb}", op(EQDEF, e, op(UNION, t.atom("a"), t.atom("bb"))), "boolean", "");
  // Assignment widens in one direction. An integer may go into a real, while the reverse, checked
  // further down, is refused.
  check_node("r := i", op(EQDEF, v("r"), i), "boolean", "");
  check_node("arr := arr2", op(EQDEF, v("arr"), v("arr2")), "boolean", "");
  // The left side is typed through the init node, so the report names the type of the variable
  // inside it.
  check_node("init(b) := 1", op(EQDEF, op(SMALLINIT, b), t.num(1)), "error-type",
             "E: illegal operand types of \":=\" : boolean and integer\n");
  check_node("i := r", op(EQDEF, i, v("r")), "error-type", "E: illegal operand types of \":=\" : integer and real\n");
  // On its own, init passes on the type of its operand, which is what the assignment rule above
  // builds on.
  check_node("init(w8)", op(SMALLINIT, w8), "unsigned word[8]", "");
  // Rotations.
  check_node("w8 <<< 8", op(LROTATE, w8, t.num(8)), "unsigned word[8]", "");
  // The amount may also be a word constant. The value 9 exceeds the width 8 and is refused, while
  // the amount 8 just above equals the width and is accepted.
  check_node("w8 >>> 0ud4_9", op(RROTATE, w8, t.uw(9, 4)), "error-type",
             "E: word rotate is out of range [0..width] ('>>>' operator)\n");
  // Only amounts above the width are refused here; a negative constant is
  // left to the evaluation.
  check_node("w8 <<< -1", op(LROTATE, w8, t.find(NUMBER, NODE_FROM_INT(-1))), "unsigned word[8]", "");
  // Lists, contexts and leaves.
  check_node("b, b2", op(CONS, b, op(CONS, v("b2"))), "boolean", "");
  // A list has the common type of its elements, so integer and real give real. Where there is
  // none, as for boolean and a word, the list is an error reported under the operator ",".
  check_node("i, r", op(CONS, i, v("r")), "real", "");
  check_node("b, w8", op(CONS, b, w8), "error-type", "E: illegal operand types of \",\" : boolean and unsigned word[8]\n");
  // A context node has the type of its body; the null context stands for the top level.
  check_node("CONTEXT", op(CONTEXT, nullptr, i), "integer", "");
  // The node gets the error type without a report, so a caller cannot rely on a message being
  // there.
  check_node("self", op(SELF, nullptr), "error-type", "");
  check_node("BOOLEAN", op(BOOLEAN, nullptr), "boolean", "");
  // The position is an integer packed straight into the child pointer, not a NUMBER node. A single
  // bit taken this way is boolean, unlike the selection w8[7:7], which stays a word of width 1.
  check_node("bit of a word", op(BIT, w8, NODE_FROM_INT(3)), "boolean", "");
  // A failure node on its own counts as boolean. As the default of a case list it must not take
  // part in the result, see the case without default below.
  check_node("failure", ErrorMgr_failure_make(ErrorMgr_of(t.env), "x", 3, 0), "boolean", "");
  // A type node is typed as the type it denotes, which lets type nodes appear as operands.
  check_node("word type", op(SIGNED_WORD, t.num(5)), "signed word[5]", "");
  // The left child is null here and the right one is null for the sum below. The operator then
  // takes the type of the operand that is present.
  check_node("& with one operand", op(AND, nullptr, w8), "unsigned word[8]", "");
  check_node("+ with one operand", op(PLUS, u4), "unsigned word[4]", "");
  // The default is a failure node. If its boolean type were combined with that of the branch,
  // boolean and unsigned word[8] would clash; the list keeps the type of its one real branch.
  check_node("case without default", op(CASE, op(COLON, b, w8), ErrorMgr_failure_make(ErrorMgr_of(t.env), "x", 1, 0)),
             "unsigned word[8]", "");
  // Type nodes and constant arrays.
  check_node("word array type", op(WORDARRAY_TYPE, t.num(3), op(UNSIGNED_WORD, t.num(2))), "array word[3] of unsigned word[2]", "");
  check_node("integer array type", op(INTARRAY_TYPE, op(BOOLEAN, nullptr)), "array integer of boolean", "");
  // An unbounded array does not take an enumeration as its element type. The checker answers with
  // the error type and writes no message.
  check_node("integer array of an enumeration", op(INTARRAY_TYPE, t.atom("a")), "error-type", "");
  check_node("typeof", op(TYPEOF, w8), "unsigned word[8]", "");
  // Array literals: a running common type.
  check_node("[1, 2, 3]", op(ARRAY_DEF, list({t.num(1), t.num(2), t.num(3)})), "array 0..2 of integer", "");
  // The bounds follow from the number of elements, 0 to n - 1, so two elements give 0..1. The
  // symbol and the number meet in the mixed enumeration type.
  check_node("[a, 1]", op(ARRAY_DEF, list({t.atom("a"), t.num(1)})), "array 0..1 of integer-and-symbolic-enum", "");
  // Boolean and integer have no common type, so the running type breaks off at the second element.
  check_node("[b, i]", op(ARRAY_DEF, list({b, i})), "error-type", "E: illegal array define access\n");
  // Literals nest: the inner ones have one element and get the bounds 0..0, and the outer one has
  // two and gets 0..1.
  check_node("[[b], [b]]", op(ARRAY_DEF, list({op(ARRAY_DEF, list({b})), op(ARRAY_DEF, list({v("b2")}))})),
             "array 0..1 of array 0..0 of boolean", "");
  // An internal array structure: elements of one kind, typed by its subtype.
  node_ptr elems[2] = {t.num(1), i};
  // The bounds tell the checker how many entries the raw array has: 0..1 means two. They must
  // match the array length, since a bare pointer carries no size.
  node_ptr bounds = op(TWODOTS, t.num(0), t.num(1));
  // Two children here are not nodes at all but a type pointer and an element array, cast to fit.
  // The left child pairs the element type with the bounds, and the right one points to the
  // elements.
  node_ptr ok = NodeMgr_new_node(nodes, INTERNAL_ARRAY_STRUCT,
                                 NodeMgr_new_node(nodes, TYPEOF, (node_ptr)SymbTablePkg_integer_type(t.env), bounds),
                                 (node_ptr)elems);
  // The result is the stored element type, integer, and not an array type.
  check_node("internal array", ok, "integer", "");
  // The stored type still says integer, but the second element is a word. The elements themselves
  // are checked, so the stored type alone does not make the node valid.
  node_ptr mixed[2] = {t.num(1), w8};
  node_ptr bad = NodeMgr_new_node(nodes, INTERNAL_ARRAY_STRUCT,
                                  NodeMgr_new_node(nodes, TYPEOF, (node_ptr)SymbTablePkg_integer_type(t.env), bounds),
                                  (node_ptr)mixed);
  check_node("internal array of mixed elements", bad, "error-type", "E: illegal array define access\n");
}

// A constant word is evaluated by flattening: a width that is no constant
// ends the check with the flattener's own error.
TEST_F(CoreRulesTest, ConstantWordWithVariableWidthIsAFlattenError)
{
  node_ptr e = parse("uwconst(5, i)");
  t.take_err();
  ErrorMgr_ptr errors = ErrorMgr_of(t.env);
  // The flattener's error unwinds out of type_of, so there is no type to compare. ErrorMgr_protect
  // catches it and returns false, which is the outcome wanted here.
  EXPECT_FALSE(ErrorMgr_protect(errors, [&] { type_of(e); }));
  // The raw error stream is searched for a part of the text, as this report comes from the
  // flattener and not from a typing rule.
  EXPECT_NE(t.take_err().find("width specifier of swconst/uwconst operator is not a constant"), std::string::npos);
}

TEST_F(CoreRulesTest, WordArraysIndexedWhenExpanded)
{
  // The same wa[u4] is refused in the operator table, where this option is not set. With word
  // arrays expanded, a word array may be indexed like a bounded one and the result is its element
  // type.
  set_bool("expand_wordarrays", true);
  check({{N, "wa[u4]", "unsigned word[8]", ""}});
}

TEST_F(CoreRulesTest, BackwardCompatibleMismatchesAreWarningsWithFallbacks)
{
  // With this option a mismatch between booleans and integers or symbols turns from an error into
  // a warning, and the expression still gets a usable type for the operators above it.
  set_bool("backward_compatibility", true);
  // The fallback follows the operands: "-b" and "!i" keep the type of their operand, "i + b" takes
  // that of the left one, and the case list that of its first branch. An equality stays boolean.
  // Words are left out of this leniency, so "w8 + i" remains an error.
  check({
      {N, "b = 1", "boolean", "W: potentially incorrect operand types of \"=\" : boolean and integer\n"},
      {N, "i + b", "integer", "W: potentially incorrect operand types of \"+\" : integer and boolean\n"},
      {N, "-b", "boolean", "W: potentially incorrect operand types of \"unary -\" : boolean\n"},
      {N, "!i", "integer", "W: potentially incorrect operand type of \"!\" : integer\n"},
      {N, "case i : 1; TRUE : 2; esac", "integer",
       "W: potentially incorrect left operand type of \":\". It should be boolean, but is integer\n"},
      {N, "case b : e; TRUE : b; esac", "symbolic-enum",
       "W: potentially incorrect types of \"case\" list elements : symbolic-enum and boolean\n"},
      // Kind 3 stays an error.
      {N, "w8 + i", "error-type", "E: illegal operand types of \"+\" : unsigned word[8] and integer\n"},
  });
  // Turning warnings off silences the text but leaves the fallback types as they were.
  set_bool("type_checking_warning_on", false);
  // The operand is b2 where the table above used b, so a result remembered from there cannot
  // account for the missing warnings.
  check({
      {N, "i + b2", "integer", ""},
      {N, "b2 = 1", "boolean", ""},
  });
}

TEST_F(CoreRulesTest, MessageHeaderNamesFileAndLine)
{
  set_input_file(OptsHandler_of(t.env), "model.smv");
  // The file name must be set before the typing, because the header is written along with the
  // message.
  node_ptr e = parse("w8 + i");
  t.take_err();
  EXPECT_EQ(type_of(e), "error-type");
  // Compared through take_err and not messages(), which would shorten the header this test is
  // about. The leading newline belongs to the text.
  EXPECT_EQ(t.take_err(), "\nTYPE ERROR file model.smv: line 1 : illegal operand types of \"+\" : unsigned word[8] and integer\n");
  // A node without a line has no line in the header.
  reset_input_file(OptsHandler_of(t.env));
  // A line number of 0 means that the line is unknown, and the header then leaves it out. With the
  // input file reset, "stdin" takes its place.
  EXPECT_EQ(type_of(NodeMgr_new_lined_node(t.nodes(), MOD, v("i"), v("w8"), 0)), "error-type");
  EXPECT_EQ(t.take_err(), "\nTYPE ERROR file stdin : illegal operand types of \"mod\" : integer and unsigned word[8]\n");
  // Without input_file the header names the source the error manager knows
  // of (the specification file a contract command read), not stdin.
  ErrorMgr_set_source_name_fn(ErrorMgr_of(t.env), [](TarvoEnv_ptr) { return "contract.zelk"; });
  // The operands are swapped compared with the check before, which makes this a new expression
  // with a report of its own.
  EXPECT_EQ(type_of(NodeMgr_new_lined_node(t.nodes(), MOD, v("w8"), v("i"), 0)), "error-type");
  // The hook can be removed before the text is read, since the name was already put into the
  // message during the typing. It is removed so that later reports do not use it.
  ErrorMgr_set_source_name_fn(ErrorMgr_of(t.env), nullptr);
  EXPECT_EQ(t.take_err(), "\nTYPE ERROR file contract.zelk : illegal operand types of \"mod\" : unsigned word[8] and integer\n");
}

TEST_F(CoreRulesTest, IdentifiersInModuleContexts)
{
  // The context is itself a name node, and the flat names below are built by putting it on the
  // left of a DOT.
  node_ptr m = top("m");
  SymbLayer_declare_state_var(layer, op(DOT, m, t.atom("x")), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  // The define carries the context m beside its name. Its body says x and not m.x, so it can be
  // resolved only with that context.
  SymbLayer_declare_define(layer, op(DOT, m, t.atom("dm")), m, parse("!x"));
  // Declared on purpose under the name of an existing constant, to bring about the ambiguity
  // checked at the end.
  SymbLayer_declare_state_var(layer, op(DOT, m, t.atom("a")), SymbType_create(t.env, SYMB_TYPE_INTEGER, nullptr));
  node_ptr x = t.atom("x");
  // A bare x is looked up as m.x because the context is passed along.
  EXPECT_EQ(type_of(x, m), "boolean");
  // The same name in two contexts: two memo entries.
  EXPECT_TRUE(TypeChecker_is_expression_type_checked(tc, x, m));
  // The result for context m must not answer for the top level, where the same node could name
  // something else or nothing.
  EXPECT_FALSE(TypeChecker_is_expression_type_checked(tc, x, nullptr));
  // A define's body is typed in the define's own context.
  EXPECT_EQ(type_of(t.atom("dm"), m), "boolean");
  t.take_err();
  // Nothing declares y in m. The report gives the full name m.y, which tells the reader in which
  // context the lookup failed.
  EXPECT_EQ(type_of(t.atom("y"), m), "error-type");
  EXPECT_EQ(messages(), "E: undefined identifier 'm.y'\n");
  // `a` is both the constant and m.a.
  EXPECT_EQ(type_of(t.atom("a"), m), "error-type");
  EXPECT_EQ(messages(), "E: identifier 'a' is ambiguous\n");
}

TEST_F(CoreRulesTest, CircularDefineIsReportedNotRecursedForever)
{
  // The two defines refer to each other: c1 needs c2, and c2 needs c1. The first is declared while
  // c2 is still unknown, so the cycle comes to light when the type is asked for and not at
  // declaration.
  SymbLayer_declare_define(layer, top("c1"), nullptr, parse("c2 + 1"));
  SymbLayer_declare_define(layer, top("c2"), nullptr, parse("c1 - 1"));
  t.take_err();
  // A cycle is an error that unwinds and does not return the error type, hence the call under
  // t.fails and the search in the raw text.
  EXPECT_TRUE(t.fails([&] { TypeChecker_get_expression_type(tc, top("c1"), nullptr); }));
  EXPECT_NE(t.take_err().find("recursively defined: c1"), std::string::npos);
  // The checker is usable afterwards.
  EXPECT_EQ(type_of("d + 1"), "integer");
}

// Operator chains far deeper than the call stack would allow recursively.
TEST_F(CoreRulesTest, DeepExpressionsAreTypedWithoutDeepRecursion)
{
  constexpr int kDepth = 100000;
  node_ptr b = v("b"), i = v("i");
  // Starting points of four chains: one deep on the left, one deep on the right, a sum, and nested
  // case lists. The start value of the last, 0, becomes the innermost default.
  node_ptr left = b, right = b, sum = i, cases = t.num(0);
  for (int k = 0; k < kDepth; ++k) {
    // The old chain becomes the left child here and the right child in the next line, so the depth
    // is tested on both sides. Alternating between two operands keeps neighbouring levels
    // different.
    left = op(AND, left, k % 2 ? b : v("b2"));
    right = op(OR, k % 2 ? b : v("b2"), right);
    sum = op(PLUS, sum, t.num(k));
    // The older list becomes the default of the newer one. After two rounds this is: if i = 1 then
    // 1, else if i = 0 then 0, else 0. The depth therefore lies in the default branch, while the
    // conditions stay shallow.
    cases = op(CASE, op(COLON, op(EQUAL, i, t.num(k)), t.num(k)), cases);
  }
  EXPECT_EQ(type_of(left), "boolean");
  EXPECT_EQ(type_of(right), "boolean");
  // The sum starts with i and adds numbers, so integer has to be carried through the whole chain;
  // the branches of the case lists are numbers too.
  EXPECT_EQ(type_of(sum), "integer");
  EXPECT_EQ(type_of(cases), "integer");
  // An ill-typed leaf at the bottom gives one message and the error type
  // all the way up.
  node_ptr bad = op(AND, b, i);
  // The mismatch sits at the very bottom, below 100000 conjunctions that are fine in themselves.
  // They pass the error type up and stay silent.
  for (int k = 0; k < kDepth; ++k) bad = op(AND, bad, b);
  t.take_err();
  EXPECT_EQ(type_of(bad), "error-type");
  // The complete text is compared, so a second report from one of the outer levels would fail
  // here.
  EXPECT_EQ(messages(), "E: illegal operand types of \"&\" : boolean and integer\n");
}

}  // namespace
