// PSL concrete syntax of every PSL structure code, mixed with core nodes as
// in real properties, and the printer's internal errors.
#include "tarvo/core/node/printers/PrinterPsl.h"

#include "../../parser/psl/psl_fixture.h"

namespace {

using PrinterPslTest = PslTest;

// Prints PSL trees and compares the text with literal expectations. The trees come from the
// builders of the fixture, and text() turns them into strings, with another printer where the call
// names one. Well-formed trees go through a table of exact outputs, mixed trees check how core
// operators are parenthesised inside PSL ones, and malformed trees must raise an error whose
// message is then read from the captured error stream.
TEST_F(PrinterPslTest, PrintsEveryForm)
{
  node_ptr A = a("a"), B = a("b"), C = a("c"), f = a("f");
  // Printed as {{a}; {b}} both bare and under br(): the outer braces come from the sequence, so a
  // further bracket adds none.
  node_ptr ab = cat(br(A), br(B));
  // In the next_event rows the formula is the left child and COLON(count, condition) the right,
  // yet the text puts the condition first: f with COLON(1:3, b) gives next_event_a! (b) [1:3] (f).
  // A null count drops the square brackets.
  const struct {
    node_ptr expr;
    const char* text;
  } cases[] = {
      // SEREs: a bracket around a SERE adds no braces of its own.
      {br(A), "{a}"},
      {br(ab), "{{a}; {b}}"},
      {fus(br(A), br(B)), "{{a} : {b}}"},
      {compound(br(A), AND, br(B)), "{{a} & {b}}"},
      {compound(br(A), OR, br(B)), "{{a} | {b}}"},
      {compound(br(A), PSL_2AMPERSAND, br(B)), "{{a} && {b}}"},
      {star(nullptr), "{[*]}"},
      {star(br(A), num(2)), "{{a}[*2]}"},
      {star(br(A), range(1, 3)), "{{a}[*1:3]}"},
      {rep(PSL_STAREQ, br(A), num(3)), "{{a}[=3]}"},
      {rep(PSL_STARMINUSGT, br(A)), "{{a}[->]}"},
      {rep(PSL_PLUS, br(A)), "{{a}[+]}"},
      {op(PSL_CONCATENATION, op(CONS, A, op(CONS, B))), "{a, b}"},
      // Suffix implications: the strength mark follows the consequent.
      {suffix(PSL_SUFFIX_OVERLAP, br(A), br(B), true), "({a} |-> {b}!)"},
      {suffix(PSL_SUFFIX_NONOVERLAP, br(A), br(B), false), "({a} |=> {b})"},
      {suffix(PSL_SUFFIX_DIAMOND, br(A), br(B), false), "({a} <>-> {b})"},
      // Unary temporal operators: a SERE keeps its braces, a formula gets parentheses.
      {op(PSL_ALWAYS, ab), "always {{a}; {b}}"},
      {op(PSL_ALWAYS, A), "always (a)"},
      {op(PSL_NEVER, op(AND, A, B)), "never ((a & b))"},
      {op(PSL_EVENTUALLY_STRONG, br(A)), "eventually! {a}"},
      {op(PSL_WITHIN_STRONG_INCL, op(COMMA, br(A), B), br(C)), "within!_ ({a}, b) {c}"},
      {op(PSL_WHILENOT, B, br(C)), "whilenot (b) {c}"},
      // Next family.
      {op(PSL_NEXT_EVENT_A_STRONG, f, op(COLON, range(1, 3), B)), "next_event_a! (b) [1:3] (f)"},
      {op(PSL_NEXT_EVENT, f, op(COLON, nullptr, B)), "next_event (b) (f)"},
      {op(PSL_NEXT_EVENT_STRONG, f, op(COLON, num(2), B)), "next_event! (b) [2] (f)"},
      {op(PSL_NEXT_E, f, op(COLON, range(2, 4))), "next_e [2:4] (f)"},
      {op(PSL_NEXT_STRONG, f), "next! (f)"},
      {op(PSL_NEXT, f, op(COLON, num(3))), "next [3] (f)"},
      {op(PSL_X, f), "X(f)"},
      {op(PSL_X_STRONG, f, op(COLON, num(2))), "X! [2] (f)"},
      // Infix words.
      {op(PSL_UNTIL_STRONG, A, B), "(a until! b)"},
      {op(PSL_BEFORE_INCL, A, B), "(a before_ b)"},
      {op(PSL_ABORT, f, B), "(f abort b)"},
      {op(PSL_W, A, B), "(a W b)"},
      {op(PSL_2PIPE, A, B), "(a || b)"},
      {op(PSL_OR, A, B), "(a or b)"},
      {op(PSL_CARET, A, B), "(a ^ b)"},
      {op(PSL_TILDE, A, B), "(a ~ b)"},
      {op(PSL_EQEQ, A, B), "(a == b)"},
      // Values and replicators.
      {op(PSL_INF), "inf"},
      {op(PSL_RANGE, num(0), op(PSL_INF)), "0:inf"},
      {op(PSL_ITE, op(COLON, C, A), B), "c ? a : b"},
      {op(PSL_SELECT, a("w"), op(COLON, num(3), num(0))), "select(w, 3, 0)"},
      {op(PSL_REPLPROP, forall(a("i"), nullptr, op(BOOLEAN)), f), "( forall i in boolean : f )"},
      {op(PSL_REPLPROP, op(PSL_FORANY, a("i"), op(SETIN, range(0, 3), set({num(1), num(2)}))), f),
       "( forany i [0:3] in {2, 1} : f )"},
  };
  // EXPECT lets the remaining rows run after a mismatch; the expected text in the failure message
  // identifies the row.
  for (const auto& c : cases) EXPECT_EQ(text(c.expr), c.text);
}

TEST_F(PrinterPslTest, CoreOperandsKeepTheirParenthesisRules)
{
  // The context priority passes through PSL nodes unchanged.
  node_ptr sum = op(PLUS, a("x"), op(TIMES, a("y"), num(2)));
  // The sum comes out bare in the branch, and the product needs no parentheses because it binds
  // tighter than the plus.
  EXPECT_EQ(text(op(PSL_ITE, op(COLON, a("c"), sum), num(0))), "c ? x + y * 2 : 0");
  // The outer pair belongs to until, the inner one to the disjunction; the negation brings none.
  EXPECT_EQ(text(op(PSL_UNTIL, op(OR, a("a"), a("b")), op(NOT, a("c")))), "((a | b) until !c)");
}

TEST_F(PrinterPslTest, IndentingPrinterLaysOutCasesInsideProperties)
{
  // The second call supplies the tail of the first, so the branches are c with value a, then TRUE
  // with value b.
  node_ptr cases = psl_node_make_case(m(), a("c"), a("a"),
                                      psl_node_make_case(m(), op(TRUEEXP), a("b"), nullptr));
  std::string s = text(op(PSL_ALWAYS, cases), ENV_IWFF_PRINTER);
  EXPECT_EQ(s.rfind("always (", 0), 0u) << s;
  EXPECT_NE(s.find('\n'), std::string::npos) << s;
}

TEST_F(PrinterPslTest, MalformedNodesAreInternalErrors)
{
  const struct {
    node_ptr expr;
    const char* message;
  } cases[] = {
      {op(PSL_SERECOMPOUND, op(XOR, a("a"), a("b"))), "Unsupported sere compound operator"},
      {op(PSL_SEREREPEATED, op(PSL_ALWAYS, a("a"))), "Unsupported sere repeated operator"},
      {op(PSL_STAR, a("a")), "printer_psl_print_node: not supported type"},
      {op(PSL_SYMBOL_FIRST), "printer_psl_print_node: not supported type"},
  };
  for (const auto& c : cases) {
    // The error unwinds out of the printing, so there is no string to compare and the call runs
    // inside a recovery point.
    EXPECT_TRUE(t_.fails([&] { text(c.expr); }));
    // take_err() empties the stream as it reads. The last two rows expect the same message, so
    // text left over from the third could let the fourth pass by mistake.
    EXPECT_NE(t_.take_err().find(c.message), std::string::npos) << c.message;
  }
}

}  // namespace
