// Concrete text of core expressions: every operator with its priority and
// parentheses, the one-line and the indenting printers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../node_test_env.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/printers/PrinterIWffCore.h"
#include "tarvo/core/node/printers/PrinterWffCore.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// Checks the text of core expressions from two printers set up side by side, a one-line one and an
// indenting one, with a single core walker registered in each. Tests build shared nodes with op()
// and its shorthands, print them through wff() or iwff(), and compare whole strings, blanks
// included. SetUp needs the environment in t_, and TearDown destroys the printers while that
// environment is still alive. Errors are caught at a recovery point and their message is read back
// from the captured error stream.
class PrinterWffCoreTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    wff_ = MasterPrinter_create(t_.env);
    // No other walker is registered, so a type outside the core range finds no printer; the
    // unsupported-type test relies on this.
    MasterNodeWalker_register_walker(MASTER_NODE_WALKER(wff_),
                                     NODE_WALKER(PrinterWffCore_create(t_.env, "Core Printer")));
    iwff_ = MasterPrinter_create(t_.env);
    MasterNodeWalker_register_walker(
        MASTER_NODE_WALKER(iwff_), NODE_WALKER(PrinterIWffCore_create(t_.env, "Core IPrinter")));
  }
  void TearDown() override
  {
    MasterNodeWalker_destroy(MASTER_NODE_WALKER(wff_));
    MasterNodeWalker_destroy(MASTER_NODE_WALKER(iwff_));
  }

  node_ptr op(int type, node_ptr l, node_ptr r = nullptr)
  {
    return NodeMgr_find_node(t_.mgr(), type, l, r);
  }
  node_ptr a(const char* name)
  {
    UStringMgr_ptr strings = (UStringMgr_ptr)TarvoEnv_get_value(t_.env, ENV_STRING_MGR);
    // The left child is the interned string itself, not a node. The right child stays null here; a
    // row that sets it to 2 prints v_2.
    return op(ATOM, (node_ptr)UStringMgr_find_string(strings, name));
  }
  node_ptr n(int i) { return op(NUMBER, NODE_FROM_INT(i)); }
  // The spelling depends on the parent: 1 .. 3 on its own, 1..3 in a bounded path formula such as
  // EBF, [1,3] after G or O.
  node_ptr range(int lo, int hi) { return op(TWODOTS, n(lo), n(hi)); }
  node_ptr list(std::initializer_list<node_ptr> elems)
  {
    node_ptr l = nullptr;
    // Built from the last element back, so the cells end up in the order written; no elements give
    // null.
    for (auto it = std::rbegin(elems); it != std::rend(elems); ++it) l = op(CONS, *it, l);
    return l;
  }

  static std::string text(MasterPrinter_ptr printer, node_ptr e)
  {
    char* s = sprint_node(printer, e);
    // Kept apart from an empty string, which is the expected result for a type that no walker
    // handles.
    std::string out = s != nullptr ? s : "<failed>";
    free(s);
    return out;
  }
  std::string wff(node_ptr e) { return text(wff_, e); }
  std::string iwff(node_ptr e) { return text(iwff_, e); }

  NodeTestEnv t_;
  MasterPrinter_ptr wff_ = nullptr;
  MasterPrinter_ptr iwff_ = nullptr;
};

struct Case {
  // Child encodings differ by type: BIT takes a raw integer on the right where ARRAY takes an
  // index node, and UNSIGNED_WORD prints a list child as joined bits but a number or a name as a
  // width.
  node_ptr expr;
  const char* text;
};

TEST_F(PrinterWffCoreTest, OperatorPrioritiesAndParentheses)
{
  node_ptr x = a("x"), y = a("y"), z = a("z"), b = a("b"), c = a("c"), w = a("w");
  node_ptr na = a("a");
  // Parentheses follow from priorities. Times binds tighter than plus, so a + b * c is bare and (a
  // + b) * c is not; plus binds tighter than the shifts, so a + b << c is bare and (a >> b) + c is
  // not. Equal priority keeps the parentheses on either side, as in a - (b - c) and (a - b) - c.
  const Case cases[] = {
      // Always-enclosed connectives; operands bind by priority.
      {op(AND, na, op(OR, b, c)), "(a & (b | c))"},
      {op(NOT, op(AND, na, op(OR, b, c))), "!(a & (b | c))"},
      {op(AND, op(EQUAL, x, y), z), "(x = y & z)"},
      {op(OR, op(AND, na, b), c), "((a & b) | c)"},
      {op(IMPLIES, na, b), "(a -> b)"},
      {op(IFF, na, b), "(a <-> b)"},
      {op(XOR, na, b), "(a xor b)"},
      {op(XNOR, na, b), "(a xnor b)"},
      // Arithmetic: both operands printed at the operator's own priority.
      {op(PLUS, na, op(TIMES, b, c)), "a + b * c"},
      {op(TIMES, op(PLUS, na, b), c), "(a + b) * c"},
      {op(MINUS, na, op(MINUS, b, c)), "a - (b - c)"},
      {op(MINUS, op(MINUS, na, b), c), "(a - b) - c"},
      {op(DIVIDE, na, b), "a / b"},
      {op(MOD, op(TIMES, na, b), c), "a * b mod c"},
      {op(PLUS, op(MOD, na, b), c), "a mod b + c"},
      {op(LSHIFT, op(PLUS, na, b), c), "a + b << c"},
      {op(PLUS, op(RSHIFT, na, b), c), "(a >> b) + c"},
      {op(LROTATE, na, b), "a <<< b"},
      {op(RROTATE, na, b), "a >>> b"},
      {op(CONCATENATION, na, op(CONCATENATION, b, c)), "a :: (b :: c)"},
      {op(NOT, op(NEXT, x)), "!next(x)"},
      {op(NEXT, x), "next(x)"},
      {op(SMALLINIT, x), "init(x)"},
      {op(UMINUS, op(PLUS, na, b)), "-(a + b)"},
      {op(PLUS, op(UMINUS, na), b), "-a + b"},
      {op(PLUS, na), "+a"},
      {op(MINUS, na), "-a"},
      {op(NOT, op(NOT, na)), "!(!a)"},
      // Relations, sets and ranges.
      {op(LT, na, op(PLUS, b, c)), "a < b + c"},
      {op(NOTEQUAL, na, b), "a != b"},
      {op(GT, na, b), "a > b"},
      {op(LE, na, b), "a <= b"},
      {op(GE, na, b), "a >= b"},
      {op(EQUAL, op(EQUAL, na, b), c), "(a = b) = c"},
      {range(1, 5), "1 .. 5"},
      {op(SETIN, x, range(1, 5)), "x in (1 .. 5)"},
      {op(UNION, range(1, 5), n(7)), "(1 .. 5) union 7"},
      {op(SETIN, x, op(UNION, n(1), n(2))), "x in 1 union 2"},
      {op(EQDEF, x, op(PLUS, y, n(1))), "x := y + 1"},
      {op(EQDEF, nullptr, y), "y"},
      // Words.
      {op(BIT_SELECTION, w, op(COLON, n(7), n(0))), "w[7 : 0]"},
      {op(BIT_SELECTION, op(PLUS, na, b), op(COLON, n(7), n(0))), "(a + b)[7 : 0]"},
      {op(UNSIGNED_WORD, n(8)), "word[8]"},
      {op(SIGNED_WORD, n(4)), "signed word[4]"},
      {op(UNSIGNED_WORD, list({na, b})), "word1(a) :: word1(b)"},
      // A width that is no constant, as a declaration gives it (the error
      // about it prints the type): no list of bits to read.
      {op(UNSIGNED_WORD, na), "word[a]"},
      {op(SIGNED_WORD, op(PLUS, na, n(1))), "signed word[a + 1]"},
      {op(CONCATENATION, op(UNSIGNED_WORD, list({na, b})), c), "(word1(a) :: word1(b)) :: c"},
      {op(UNSIGNED_WORD, list({op(NOT, na)})), "word1(!a)"},
      {op(CAST_BOOL, w), "bool(w)"},
      {op(CAST_WORD1, na), "word1(a)"},
      {op(CAST_SIGNED, w), "signed(w)"},
      {op(CAST_UNSIGNED, w), "unsigned(w)"},
      {op(EXTEND, w, n(2)), "extend(w , 2)"},
      {op(WRESIZE, w, n(2)), "resize(w, 2)"},
      {op(UWCONST, n(3), n(4)), "uwconst(3, 4)"},
      {op(SWCONST, n(3), n(4)), "swconst(3, 4)"},
      {op(WSIZEOF, w), "sizeof(w)"},
      {op(CAST_TOINT, w), "toint(w)"},
      {op(CAST_TO_UNSIGNED_WORD, x, n(4)), "unsigned word[4](x)"},
      // Arrays, types and structure.
      {op(ARRAY, na, op(PLUS, n(1), x)), "a[1 + x]"},
      {op(WAREAD, na, n(3)), "READ(a, 3)"},
      {op(WAWRITE, na, op(WAWRITE, n(3), b)), "WRITE(a, 3, b)"},
      {op(CONST_ARRAY, op(TYPEOF, na), n(0)), "CONSTARRAY(typeof(a), 0)"},
      {op(ARRAY_DEF, list({n(1), n(2)})), "[1, 2]"},
      {op(COUNT, list({na, b})), "count(a, b)"},
      {op(ITYPE, op(BOOLEAN, nullptr)), "boolean"},
      {op(WORDARRAY_TYPE, n(4), op(UNSIGNED_WORD, n(8))), "array word[4] of word[8]"},
      {op(SCALAR, list({na, b})), "{a, b}"},
      {op(DOT, na, b), "a.b"},
      {op(DOT, nullptr, b), "b"},
      {op(DOT, op(DOT, op(SELF, nullptr), na), n(3)), "self.a.3"},
      {op(BIT, x, NODE_FROM_INT(3)), "x.3"},
      {op(ATOM, a("v")->left, NODE_FROM_INT(2)), "v_2"},
      {n(-12), "-12"},
      {op(TRUEEXP, nullptr), "TRUE"},
      {op(FALSEEXP, nullptr), "FALSE"},
      {op(CONTEXT, na, op(AND, b, c)), "(b & c) IN a"},
      {op(CONTEXT, nullptr, b), "b"},
      // A context under an operator keeps the operator's parentheses.
      {op(NOT, op(CONTEXT, nullptr, op(EQUAL, na, b))), "!(a = b)"},
      {op(EQUAL, op(CONTEXT, nullptr, op(PLUS, na, b)), c), "a + b = c"},
      {op(CONSTANTS, list({na, b})), "CONSTANTS a, b;"},
      {op(ATTIME, x, n(3)), "@3{x}"},
      {op(VAR, x), "VAR x"},
      {op(IVAR, x), "IVAR x"},
      {op(AND, nullptr, nullptr), "TRUE"},
      {op(AND, nullptr, na), "a"},
      {op(AND, na, nullptr), "a"},
      {NODE_NO_VALUE, "*no value*"},
      {op(PLUS, NODE_NO_VALUE, na), "*no value* + a"},
  };
  for (const Case& c : cases) EXPECT_EQ(wff(c.expr), c.text);
}

TEST_F(PrinterWffCoreTest, TemporalOperators)
{
  node_ptr p = a("p"), q = a("q");
  // A bounded until or since keeps its two operands in a left child of the unbounded kind and the
  // range on the right: UNTIL(p, q) with 1..2 gives ((p) U [1,2] (q)). EBU and ABU are built the
  // same way over EU and AU. A null left operand drops the first part, so AU(null, q) starts
  // directly with q inside the brackets.
  const Case cases[] = {
      {op(EX, p), "EX p"},
      {op(AX, p), "AX p"},
      {op(EF, p), "EF p"},
      {op(AF, p), "AF p"},
      {op(EG, p), "EG p"},
      {op(AG, op(AND, p, q)), "AG (p & q)"},
      {op(AG, op(EF, p)), "AG (EF p)"},
      {op(NOT, op(AG, p)), "!(AG p)"},
      {op(EU, p, q), "E [ p U q ] "},
      {op(AU, nullptr, q), "A [ q ] "},
      {op(EBU, op(EU, p, q), range(1, 3)), "E [ p BU 1..3 q ] "},
      {op(ABU, op(AU, p, q), range(0, 2)), "A [ p BU 0..2 q ] "},
      {op(EBF, p, range(1, 3)), "EBF 1..3 p"},
      {op(ABG, p, range(1, 3)), "ABG 1..3 p"},
      {op(AND, op(EBG, p, range(1, 3)), q), "(EBG 1..3 p & q)"},
      {op(ABF, op(EQUAL, p, q), range(0, 1)), "ABF 0..1 p = q"},
      {op(MINU, p, q), "MIN [ p , q ] "},
      {op(MAXU, nullptr, q), "MAX [ q ] "},
      {op(OP_NEXT, p), " X p"},
      {op(OP_PREC, p), " Y p"},
      {op(OP_NOTPRECNOT, p), " Z p"},
      {op(OP_GLOBAL, p), " G p"},
      {op(OP_FUTURE, op(OP_NEXT, p)), " F ( X p)"},
      {op(OP_HISTORICAL, p), " H p"},
      {op(OP_ONCE, p), " O p"},
      {op(OP_GLOBAL, p, range(1, 4)), " G [1,4] p"},
      {op(OP_ONCE, op(AND, p, q), range(0, 2)), " O [0,2] (p & q)"},
      {op(UNTIL, p, q), "(p U q)"},
      {op(SINCE, p, q), "(p S q)"},
      {op(TRIGGERED, p, q), "(p T q)"},
      {op(RELEASES, p, op(UNTIL, p, q)), "(p V (p U q))"},
      {op(BOUNDED_UNTIL, op(UNTIL, p, q), range(1, 2)), "((p) U [1,2] (q))"},
      {op(BOUNDED_SINCE, op(SINCE, p, q), range(0, 3)), "((p) S [0,3] (q))"},
  };
  for (const Case& c : cases) EXPECT_EQ(wff(c.expr), c.text);
}

TEST_F(PrinterWffCoreTest, CaseExpressions)
{
  node_ptr c1 = a("c1"), c2 = a("c2"), v1 = a("v1"), v2 = a("v2"), d = a("d");
  // The right child is the rest of the chain: a further CASE or, at the end, the default value,
  // which prints under TRUE.
  node_ptr two = op(CASE, op(COLON, c1, v1), op(CASE, op(COLON, c2, v2), d));
  EXPECT_EQ(wff(two), "case\nc1 : v1;\nc2 : v2;\nTRUE : d;\nesac");
  EXPECT_EQ(iwff(two), "case\n    c1 : v1;\n    c2 : v2;\n    TRUE : d;\nesac");

  // A failure as the last alternative ends the case without a default line.
  UStringMgr_ptr strings = (UStringMgr_ptr)TarvoEnv_get_value(t_.env, ENV_STRING_MGR);
  node_ptr failure = op(FAILURE, op(COLON, (node_ptr)UStringMgr_find_string(strings, "no branch"),
                                    NODE_FROM_INT(1)),
                        NODE_FROM_INT(12));
  node_ptr open = op(CASE, op(COLON, c1, v1), failure);
  EXPECT_EQ(wff(open), "case\nc1 : v1;\nesac");
  // The failure itself prints nothing here, yet its four blanks of indentation and the line break
  // before esac stay in the text.
  EXPECT_EQ(iwff(open), "case\n    c1 : v1;\n    \nesac");
  EXPECT_EQ(wff(failure), "FAILURE(\"no branch\", line 12)");

  // if-then-else: inline in the one-line printer, a one-branch case when indented.
  node_ptr ite = op(IFTHENELSE, op(COLON, c1, v1), v2);
  EXPECT_EQ(wff(ite), " (c1 ? v1 : v2) ");
  EXPECT_EQ(iwff(ite), "case\n    c1 : v1;\n    TRUE : v2;\nesac");
  node_ptr mixed = op(CASE, op(COLON, c1, v1), op(IFTHENELSE, op(COLON, c2, v2), d));
  // As the tail of a case, the conditional is flattened into a further branch and a default
  // instead of taking its inline form.
  EXPECT_EQ(wff(mixed), "case\nc1 : v1;\nc2 : v2;\nTRUE : d;\nesac");

  // Nested cases are indented at the column where their "case" ends.
  node_ptr nested = op(CASE, op(COLON, c1, op(CASE, op(COLON, c2, v2), d)), v1);
  // A block's closing "esac" goes to the column of the enclosing block.
  const std::string in13(13, ' ');
  // Column 13 is 4 for the outer indentation plus the 9 characters of "c1 : case". The inner esac
  // returns to column 4 and, being a branch value, is followed by a semicolon.
  EXPECT_EQ(iwff(nested), "case\n    c1 : case\n" + in13 + "c2 : v2;\n" + in13 +
                              "TRUE : d;\n    esac;\n    TRUE : v1;\nesac");
  // An indenting print that starts at a column keeps its lines under "case".
  char* s = sprint_node_indent_at(iwff_, two, 6);
  const std::string in10(10, ' ');
  // Starting at column 6, the branches stand at 6 + 4 = 10. The first line carries no padding, and
  // the closing esac stands at column 0.
  EXPECT_EQ(std::string(s), "case\n" + in10 + "c1 : v1;\n" + in10 + "c2 : v2;\n" + in10 +
                                "TRUE : d;\nesac");
  free(s);
}

TEST_F(PrinterWffCoreTest, UnsupportedTypesAreInternalErrors)
{
  ErrorMgr_ptr errmgr = ErrorMgr_of(t_.env);
  // floor and function applications are the extended printers' business.
  for (int type : {CLOCK, INTEGER, REAL, COLON, FROZENVAR, TRANS, TIME, ARRAY_TYPE, FLOOR, NFUNCTION}) {
    node_ptr e = op(type, nullptr);
    // False means that an error unwound the print back to this call.
    EXPECT_FALSE(ErrorMgr_protect(errmgr, [&] { MasterPrinter_print_node(wff_, e); })) << type;
    const std::string expected =
        "printer_wff_core_print_node: not supported type = " + std::to_string(type);
    EXPECT_NE(t_.take_err().find(expected), std::string::npos) << type;
  }
  // Outside the printer's range nothing is printed.
  EXPECT_EQ(wff(op(1001, nullptr)), "");
  // The surrounding AND still prints its parentheses and sign; the unhandled operand adds no text.
  EXPECT_EQ(wff(op(AND, a("p"), op(1001, nullptr))), "(p & )");
}

}  // namespace

namespace {

// Word constants print in the base of output_word_format; a unary minus
// before a negative signed constant is followed by a blank.
TEST_F(PrinterWffCoreTest, WordConstantsFollowTheOutputBase)
{
  // NodeTestEnv does not set up word numbers, so the test does it before asking for their manager
  // and undoes it at the end.
  WordNumber_init(t_.env);
  WordNumberMgr_ptr words = (WordNumberMgr_ptr)TarvoEnv_get_value(t_.env, ENV_WORD_NUMBER_MGR);
  OptsHandler_ptr opts = (OptsHandler_ptr)TarvoEnv_get_value(t_.env, ENV_OPTS_HANDLER);
  // The environment may have registered the option already, so it is added only when absent.
  if (!OptsHandler_is_option_registered(opts, "output_word_format")) {
    OptsHandler_register_int_option(opts, "output_word_format", 10, true);
  }
  WordNumber_ptr u = WordNumberMgr_integer_to_word_number(words, 0xAB, 8);
  WordNumber_ptr neg = WordNumberMgr_signed_integer_to_word_number(words, -3, 4);
  WordNumber_ptr pos = WordNumberMgr_signed_integer_to_word_number(words, 3, 4);
  node_ptr nu = op(NUMBER_UNSIGNED_WORD, (node_ptr)u);
  node_ptr nneg = op(NUMBER_SIGNED_WORD, (node_ptr)neg);
  node_ptr npos = op(NUMBER_SIGNED_WORD, (node_ptr)pos);

  for (int base : {2, 8, 10, 16}) {
    // Stop at a refused base: the comparisons below hold only when the option and the conversions
    // use the same one.
    ASSERT_TRUE(OptsHandler_set_int_option_value(opts, "output_word_format", base));
    // The expected digits come from the library's own conversion. The loop thus checks that the
    // printer follows the option and the signedness of the node, not that the digits are right.
    const std::string utext = WordNumber_to_based_string(u, base, false);
    const std::string negtext = WordNumber_to_based_string(neg, base, true);
    const std::string postext = WordNumber_to_based_string(pos, base, true);
    EXPECT_EQ(wff(nu), utext) << base;
    EXPECT_EQ(wff(op(PLUS, nu, nu)), utext + " + " + utext) << base;
    // In base 10 the constant itself starts with a minus, and without the blank two minus signs
    // would touch. The blank is expected in the other bases too.
    EXPECT_EQ(wff(op(UMINUS, nneg)), "- " + negtext) << base;
    EXPECT_EQ(wff(op(UMINUS, npos)), "-" + postext) << base;
    EXPECT_EQ(wff(op(UMINUS, nu)), "-" + utext) << base;
    if (base == 10) {
      EXPECT_EQ(negtext[0], '-');
    }
  }
  WordNumber_quit(t_.env);
}

TEST_F(PrinterWffCoreTest, InternalArrayStructures)
{
  // TYPEOF(element type, lower..upper) and a block of elements, index 0 first.
  node_ptr elems[3] = {n(10), n(11), n(12)};
  // The right child is the address of a local array, not a node, so this private node may be
  // printed only while elems is in scope.
  node_ptr untyped = NodeMgr_new_node(t_.mgr(), INTERNAL_ARRAY_STRUCT,
                                      op(TYPEOF, nullptr, range(2, 4)), (node_ptr)elems);
  // The range 2..4 gives 4 - 2 + 1 = 3 elements, printed from the highest index down: 12 is index
  // 4 and 10 is index 2. A null element type prints as Nil.
  EXPECT_EQ(wff(untyped), "INTERNAL_ARRAY_STRUCT(Nil, [2,4], 12, 11, 10)");
  node_ptr typed = NodeMgr_new_node(t_.mgr(), INTERNAL_ARRAY_STRUCT,
                                    op(TYPEOF, op(BOOLEAN, nullptr), range(0, 0)), (node_ptr)elems);
  // The range 0..0 covers one element, so just elems[0] is printed from the same array. The
  // element type shows as a fixed typeof(...) and not as boolean.
  EXPECT_EQ(wff(typed), "INTERNAL_ARRAY_STRUCT(typeof(...), [0,0], 10)");
}

}  // namespace
