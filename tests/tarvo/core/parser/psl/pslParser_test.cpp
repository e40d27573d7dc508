// The PSL reader: the tree of every production, grouping and precedence,
// lexical corner cases, syntax and type errors, and the hand-over between
// the model scanner and the PSL scanner inside a model.
#include <gtest/gtest.h>

#include <string>

#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/parserInt.h"
#include "tarvo/core/parser/parser_fixture.h"
#include "tarvo/core/utils/opt.h"

namespace {

// Reduces the outcome of one string read to a single text, so that success, a refused parse and an
// unwound error can all be compared in table rows.
struct PslParser : ParserTest {
  // The tree of a property read from a string, or "FAIL".
  std::string psl(const std::string& text) {
    // The count is 1 and the property is argv[0]: this reader does not skip a leading command
    // name, unlike Parser_ReadCmdFromString further down.
    const char* argv[] = {text.c_str()};
    node_ptr res = nullptr;
    // Starts as a failure, so only a status written by the reader itself can lead to show(res).
    int status = 1;
    // An error that unwinds never assigns the status, which is why it is caught here and told
    // apart as "ERROR". A parse that returns normally with a nonzero status becomes "FAIL".
    if (t.fails([&] { status = Parser_read_psl_from_string(t.env, 1, argv, &res); })) return "ERROR";
    return status != 0 ? "FAIL" : show(res);
  }
};

// In the expected trees "-" is a null child and square brackets hold a list. Set elements are
// listed with the last one first, so {a, b, c} shows as [c, b, a]. A case ends in a FAILURE node
// as its last alternative.
TEST_F(PslParser, EveryProductionGivesItsTree) {
  // For suffix implications a trailing NOT marks the strong form: {a}(b) and {a} |-> {b}! have it,
  // {a} |-> {b} does not. Star and plus keep their operand inside SERE, while [=2] and [->] keep
  // the bare expression. In a & b [*2] the repetition covers the whole conjunction, not just b.
  struct {
    // Blanks matter to the scanner: a-b and a--b are single identifiers, a - b is a subtraction,
    // and "--" after a blank starts a comment that runs to the end of the line. No text ends in
    // ";", which the string reader does not ask for.
    const char* text;
    // The precedence rows come in contrasting pairs. X binds tighter than until, but next takes
    // the whole until: X a until b is PSL_UNTIL(X(a), b), next a until b is PSL_NEXT(PSL_UNTIL(a,
    // b)). Likewise a || b becomes the condition of "?", while a union b ? c : d puts the whole
    // choice on the right of the union. Implication groups to the left.
    const char* tree;
  } cases[] = {
      // primaries, identifiers, constants
      {"a", "a"},
      {"TRUE", "TRUE"},
      {"FALSE", "FALSE"},
      {"true", "true"},
      {"7", "7"},
      {"1.5", "1.5"},
      {"0ub4_1010", "UWORD"},
      {"0sb4_1010", "SWORD"},
      {"0h_F_", "UWORD"},
      {"m.a", "DOT(m, a)"},
      {"m.1", "DOT(m, 1)"},
      {"v[i + 1]", "ARRAY(v, PLUS(i, 1))"},
      {"\"q x\"", "\"q x\""},
      {"a-b", "a-b"},
      {"a--b", "a--b"},
      {"(a)", "a"},
      {"{a, b, c}", "CONCATENATION([c, b, a])"},
      {"{2{a, b}}", "CONCATENATION([b, a], 2)"},
      // unary and binary expressions
      {"!a & b", "AND(NOT(a), b)"},
      {"- a", "UMINUS(a)"},
      {"+ a", "a"},
      {"a - b", "MINUS(a, b)"},
      {"a + b * c", "PLUS(a, TIMES(b, c))"},
      {"a / b mod c", "MOD(DIVIDE(a, b), c)"},
      {"a = b", "EQUAL(a, b)"},
      {"a == b", "EQUAL(a, b)"},
      {"a != b", "NOTEQUAL(a, b)"},
      {"a < b", "LT(a, b)"},
      {"a <= b", "LE(a, b)"},
      {"a > b", "GT(a, b)"},
      {"a >= b", "GE(a, b)"},
      {"a | b", "OR(a, b)"},
      {"a || b", "OR(a, b)"},
      {"a && b", "AND(a, b)"},
      {"a xor b", "XOR(a, b)"},
      {"a xnor b", "XNOR(a, b)"},
      {"a ^ b", "CARET(a, b)"},
      {"a -> b -> c", "IMPLIES(IMPLIES(a, b), c)"},
      {"a <-> b", "IFF(a, b)"},
      {"a in b", "SETIN(a, b)"},
      {"a union b", "UNION(a, b)"},
      {"w << 2", "LSHIFT(w, 2)"},
      {"w >> 2", "RSHIFT(w, 2)"},
      {"w :: v", "CONCATENATION(w, v)"},
      {"select(w, 3, 0)", "SELECT(w, COLON(3, 0))"},
      {"bool(w)", "CAST_BOOL(w)"},
      {"word1(a)", "CAST_WORD1(a)"},
      {"signed(w)", "CAST_SIGNED(w)"},
      {"unsigned(w)", "CAST_UNSIGNED(w)"},
      {"extend(w, 2)", "EXTEND(w, 2)"},
      {"resize(w, 2)", "WRESIZE(w, 2)"},
      {"sizeof(w)", "WSIZEOF(w)"},
      {"toint(w)", "CAST_TOINT(w)"},
      {"uwconst(3, 4)", "UWCONST(3, 4)"},
      {"swconst(3, 4)", "SWCONST(3, 4)"},
      {"a ? b : c", "ITE(COLON(a, b), c)"},
      {"case a : b; 1 : c; esac", "CASE(COLON(a, b), CASE(COLON(1, c), FAILURE))"},
      // FL properties
      {"X a", "X(a)"},
      {"X! a", "X!(a)"},
      {"F a", "OP_FUTURE(a)"},
      {"G a", "OP_GLOBAL(a)"},
      {"always a", "ALWAYS(a)"},
      {"never a", "NEVER(a)"},
      {"next a", "PSL_NEXT(a)"},
      {"next! a", "NEXT!(a)"},
      {"eventually! a", "EVENTUALLY!(a)"},
      {"[a U b]", "UNTIL(a, b)"},
      {"[a W b]", "W(a, b)"},
      {"a until! b", "UNTIL!(a, b)"},
      {"a until b", "PSL_UNTIL(a, b)"},
      {"a until!_ b", "UNTIL!_(a, b)"},
      {"a until_ b", "UNTIL_(a, b)"},
      {"a before! b", "BEFORE!(a, b)"},
      {"a before b", "BEFORE(a, b)"},
      {"a before!_ b", "BEFORE!_(a, b)"},
      {"a before_ b", "BEFORE_(a, b)"},
      {"X [3] (a)", "X(a, COLON(3))"},
      {"next! [2] (a)", "NEXT!(a, COLON(2))"},
      {"next_a [1:3] (a)", "NEXT_A(a, COLON(RANGE(1, 3)))"},
      {"next_e! [1:3] (a)", "NEXT_E!(a, COLON(RANGE(1, 3)))"},
      {"next_event (b) (a)", "NEXT_EVENT(a, COLON(-, b))"},
      {"next_event! (b) [2] (a)", "NEXT_EVENT!(a, COLON(2, b))"},
      {"next_event_a (b) [1:2] (a)", "NEXT_EVENT_A(a, COLON(RANGE(1, 2), b))"},
      {"next_event_e! (b) [1:2] (a)", "NEXT_EVENT_E!(a, COLON(RANGE(1, 2), b))"},
      {"a abort b", "ABORT(a, b)"},
      {"within! ({a}, b) {c}", "WITHIN!(COMMA(SERE(a), b), SERE(c))"},
      {"within_ (a, b) {c}", "WITHIN_(COMMA(a, b), SERE(c))"},
      {"whilenot (b) {c}", "WHILENOT(b, SERE(c))"},
      // suffix implications and SEREs
      {"{a}(b)", "SUFFIX_OVERLAP(COLON(SERE(a), b), NOT)"},
      {"{a} |-> {b}", "SUFFIX_OVERLAP(COLON(SERE(a), SERE(b)))"},
      {"{a} |-> {b}!", "SUFFIX_OVERLAP(COLON(SERE(a), SERE(b)), NOT)"},
      {"{a} |=> {b}", "SUFFIX_NONOVERLAP(COLON(SERE(a), SERE(b)))"},
      {"always {a; b}", "ALWAYS(SERECONCAT(SERE(a), SERE(b)))"},
      {"never {a}", "NEVER(SERE(a))"},
      {"eventually! {a}", "EVENTUALLY!(SERE(a))"},
      {"{a;b;c}(d)", "SUFFIX_OVERLAP(COLON(SERECONCAT(SERE(a), SERECONCAT(SERE(b), SERE(c))), d), NOT)"},
      {"{{a}:{b}}(c)", "SUFFIX_OVERLAP(COLON(SEREFUSION(SERE(a), SERE(b)), c), NOT)"},
      {"{{a} && {b}}(c)", "SUFFIX_OVERLAP(COLON(SERECOMPOUND(2AMP(SERE(a), SERE(b))), c), NOT)"},
      {"{{a} & {b}}(c)", "SUFFIX_OVERLAP(COLON(SERECOMPOUND(AND(SERE(a), SERE(b))), c), NOT)"},
      {"{{a} | {b}}(c)", "SUFFIX_OVERLAP(COLON(SERECOMPOUND(OR(SERE(a), SERE(b))), c), NOT)"},
      {"{{a}}(c)", "SUFFIX_OVERLAP(COLON(SERE(SERE(a)), c), NOT)"},
      {"{a[*2];b}(c)", "SUFFIX_OVERLAP(COLON(SERECONCAT(SEREREPEATED(STAR(SERE(a)), 2), SERE(b)), c), NOT)"},
      {"{a & b [*2]}(c)", "SUFFIX_OVERLAP(COLON(SEREREPEATED(STAR(SERE(AND(a, b))), 2), c), NOT)"},
      {"{a[*]}(c)", "SUFFIX_OVERLAP(COLON(SEREREPEATED(STAR(SERE(a))), c), NOT)"},
      {"{[*]}(c)", "SUFFIX_OVERLAP(COLON(SEREREPEATED(STAR), c), NOT)"},
      {"{[*2]}(c)", "SUFFIX_OVERLAP(COLON(SEREREPEATED(STAR, 2), c), NOT)"},
      {"{a[+]}(c)", "SUFFIX_OVERLAP(COLON(SEREREPEATED(PLUSREP(SERE(a))), c), NOT)"},
      {"{[+]}(c)", "SUFFIX_OVERLAP(COLON(SEREREPEATED(PLUSREP), c), NOT)"},
      {"{a[*1:inf]}(c)", "SUFFIX_OVERLAP(COLON(SEREREPEATED(STAR(SERE(a)), RANGE(1, INF)), c), NOT)"},
      {"{a[*n]}(c)", "SUFFIX_OVERLAP(COLON(SEREREPEATED(STAR(SERE(a)), n), c), NOT)"},
      {"{a[=2]}(c)", "SUFFIX_OVERLAP(COLON(SEREREPEATED(STAREQ(a), 2), c), NOT)"},
      {"{a[->]}(c)", "SUFFIX_OVERLAP(COLON(SEREREPEATED(STARMINUSGT(a)), c), NOT)"},
      {"{a[->1:2]}(c)", "SUFFIX_OVERLAP(COLON(SEREREPEATED(STARMINUSGT(a), RANGE(1, 2)), c), NOT)"},
      {"{1}(c)", "SUFFIX_OVERLAP(COLON(SERE(1), c), NOT)"},
      {"sequence {a; b}", "SERECONCAT(SERE(a), SERE(b))"},
      // OBE
      {"AX a", "AX(a)"},
      {"AG a", "AG(a)"},
      {"AF a", "AF(a)"},
      {"EX a", "EX(a)"},
      {"EG a", "EG(a)"},
      {"EF a", "EF(a)"},
      {"AG EF a", "AG(EF(a))"},
      {"A [a U b]", "AU(a, b)"},
      {"E [a U b]", "EU(a, b)"},
      // replicators and context
      {"forall i in {1, 2} : G x[i]", "REPLPROP(FORALL(i, SETIN(-, [2, 1])), OP_GLOBAL(ARRAY(x, i)))"},
      {"forany i in boolean : i", "REPLPROP(FORANY(i, SETIN(-, BOOLEAN)), i)"},
      {"forall i in {0:3} : x[i]", "REPLPROP(FORALL(i, SETIN(-, [RANGE(0, 3)])), ARRAY(x, i))"},
      {"forall i [0:1] in {a} : i", "REPLPROP(FORALL(i, SETIN(RANGE(0, 1), [a])), i)"},
      {"G a IN m.s", "CONTEXT(DOT(DOT(-, m), s), OP_GLOBAL(a))"},
      {"NAME p := G a", "OP_GLOBAL(a)"},
      // grouping and precedence
      {"G a -> b", "OP_GLOBAL(IMPLIES(a, b))"},
      {"X a until b", "PSL_UNTIL(X(a), b)"},
      {"next a until b", "PSL_NEXT(PSL_UNTIL(a, b))"},
      {"a || b ? c : d", "ITE(COLON(OR(a, b), c), d)"},
      {"a union b ? c : d", "UNION(a, ITE(COLON(b, c), d))"},
      {"a & b | c", "OR(AND(a, b), c)"},
      {"a = b & c", "AND(EQUAL(a, b), c)"},
      {"X a abort b", "ABORT(X(a), b)"},
      {"a -- comment\n & b", "AND(a, b)"},
  };
  // Comparing text makes a mismatch readable and also pins down the order of children. The name in
  // NAME p := G a leaves no trace in this result, whereas a PSLSPEC in a model keeps it as a
  // second child.
  for (const auto& c : cases) EXPECT_EQ(psl(c.text), c.tree) << c.text;
}

TEST_F(PslParser, SyntaxErrors) {
  // These inputs are refused with a returned status, so the helper must answer "FAIL" and not
  // "ERROR". The first row fails because |-> wants a braced SERE on its right; {a}(b) is the form
  // that takes a plain property.
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{a} |-> b", "PSL parse error line 1: syntax error\n"},
      {"a ~| b", "PSL parse error line 1: syntax error\n"},
      {"a ** b", "PSL parse error line 1: syntax error\n"},
      {"a @ b", "PSL parse error line 1: Invalid character: @\n"},
      {"G (a", "PSL parse error line 1: syntax error\n"},
  };
  for (const auto& c : cases) {
    // Drops text left from the previous round, so that the message found below belongs to this
    // input.
    t.take_err();
    EXPECT_EQ(psl(c.text), "FAIL") << c.text;
    std::string err = t.take_err();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.text << "\n" << err;
  }
  // Lexical and type errors unwind through the error manager.
  t.take_err();
  // 2147483648 is 2^31, one more than a signed 32-bit integer can hold. The scanner reports it as
  // an illegal integer and the read unwinds.
  EXPECT_EQ(psl("2147483648"), "ERROR");
  EXPECT_NE(t.take_err().find("illegal integer: \"2147483648\""), std::string::npos);
  // Type errors: the framing goes to the error stream, the class names
  // straight to the standard error; then the parse ends.
  struct {
    // The quotes in the stream text are empty because the class names take the other route. They
    // arrive there without a separator, the expected class before the one found: {G a}(b) wants a
    // Sequence and gets an FL Property, which gives "SequenceFL Property".
    const char* text;
    const char* stream;
    const char* classes;
  } types[] = {
      {"toint(w) + 1",
       "\nType error: expected '', got '' instead.\nPSL parse error line 1: wrong type.\n",
       "Numeric or WordBoolean"},
      {"{G a}(b)", "\nType error: expected '', got '' instead.\nPSL parse error line 1: wrong type.\n",
       "SequenceFL Property"},
      {"AX (X a)", "\nType error: expected '', got '' instead.\nPSL parse error line 1: wrong type.\n",
       "OBE PropertyFL Property"},
      {"a[*2]", "syntax error", ""},
      {"(X a) = b",
       "\nType error: unexpected expression type '', used with operator '=' or '!=' or '=='.",
       "FL Property"},
  };
  for (const auto& c : types) {
    t.take_err();
    // Capturing has to start before the read and end right after it, since the class names bypass
    // the stream that take_err returns.
    testing::internal::CaptureStderr();
    const std::string res = psl(c.text);
    const std::string direct = testing::internal::GetCapturedStderr();
    const std::string err = t.take_err();
    // Either way of failing is accepted, since this table checks the messages and not how the
    // parse ends.
    EXPECT_TRUE(res == "ERROR" || res == "FAIL") << c.text;
    EXPECT_NE(err.find(c.stream), std::string::npos) << c.text << "\n" << err;
    // Compared as a whole, not searched, so a[*2], which is a syntax error and not a type error,
    // also proves that nothing was written directly.
    EXPECT_EQ(direct, c.classes) << c.text;
  }
}

// A PSL read starts a new syntax-error list, as every other reader does: the
// errors of an earlier lax model parse are not left behind as its own.
TEST_F(PslParser, EachReadStartsAnEmptySyntaxErrorList) {
  parser_add_syntax_error(t.env, "m.smv", 3, ";", "syntax error");
  // Without this check the null list expected below could also mean that nothing had been added.
  ASSERT_NE(Parser_get_syntax_errors_list(t.env), nullptr);
  EXPECT_EQ(psl("G a"), "OP_GLOBAL(a)");
  EXPECT_EQ(Parser_get_syntax_errors_list(t.env), nullptr);
  // Also a file that does not open.
  parser_add_syntax_error(t.env, "m.smv", 3, ";", "syntax error");
  node_ptr res = nullptr;
  // The read unwinds before any text is parsed, and the list must be empty all the same, so
  // clearing it cannot wait until the file is open.
  EXPECT_TRUE(t.fails([&] { Parser_read_psl_from_file(t.env, "/nonexistent/p.psl", &res); }));
  EXPECT_NE(t.take_err().find("cannot open input file /nonexistent/p.psl"), std::string::npos);
  EXPECT_EQ(Parser_get_syntax_errors_list(t.env), nullptr);
}

TEST_F(PslParser, WholeFilesAndModels) {
  node_ptr res = nullptr;
  std::string path = write_file("p.psl", "PSLSPEC G a;\n");
  EXPECT_EQ(Parser_read_psl_from_file(t.env, path.c_str(), &res), 0);
  EXPECT_EQ(show(res), "OP_GLOBAL(a)");
  path = write_file("s.psl", "grsequence {a; b};");
  EXPECT_EQ(Parser_read_psl_from_file(t.env, path.c_str(), &res), 0);
  EXPECT_EQ(show(res), "SERECONCAT(SERE(a), SERE(b))");
  // Something after the ";" of a whole file is refused.
  path = write_file("t.psl", "PSLSPEC G a; b");
  // The property is complete at its ";", so the trailing b alone is what makes this read fail.
  EXPECT_NE(Parser_read_psl_from_file(t.env, path.c_str(), &res), 0);
  // So is text after a property without PSLSPEC: at most 49 bytes of it are
  // shown, and the file name is the input's during the read only.
  t.take_err();
  path = write_file("v.psl", "G a;\n\nb & c\n" + std::string(60, 'x'));
  // Cleared because it still holds the tree of an earlier read; otherwise the null check after the
  // failed read would prove nothing.
  res = nullptr;
  EXPECT_EQ(Parser_read_psl_from_file(t.env, path.c_str(), &res), 1);
  EXPECT_EQ(res, nullptr);
  {
    const std::string err = t.take_err();
    const std::string rest = "b & c\n" + std::string(43, 'x');  // 49 bytes
    EXPECT_NE(err.find("file " + path + ": line 3: unexpected text left after parsing done : \"" + rest + "\"."),
              std::string::npos)
        << err;
  }
  // The option is back to null even though the read failed, so later messages do not name this
  // file.
  EXPECT_EQ(get_input_file(OptsHandler_of(t.env)), nullptr);
  // White space after the property is no text.
  path = write_file("w.psl", "G a;\n  \n");
  EXPECT_EQ(Parser_read_psl_from_file(t.env, path.c_str(), &res), 0);
  EXPECT_EQ(show(res), "OP_GLOBAL(a)");
  // Without ";" at the end of a file: the semicolon message.
  t.take_err();
  path = write_file("u.psl", "G a");
  // Unlike a property given as a string, one in a file must bring its own ";".
  EXPECT_NE(Parser_read_psl_from_file(t.env, path.c_str(), &res), 0);
  EXPECT_NE(t.take_err().find("Unexpected end of file (did you forget a semicolon ';' ?)"),
            std::string::npos);

  // Inside a model the PSL scanner takes over after PSLSPEC and hands the
  // input back right after the property's ";", also without a blank.
  ASSERT_EQ(read_model("MODULE main\nVAR a : boolean;\n"
                       "PSLSPEC NAME p := always {a; !a}(a);MODULE m\n"
                       "PSLSPEC case a : 1; TRUE : 0; esac = 1;\n"
                       "INVAR a\n"),
            0)
      << t.take_err();
  // Modules are stored with the last one read first, so m is the head of the list and main comes
  // second.
  node_ptr main = car(cdr(parsed_tree));
  node_ptr m = car(parsed_tree);
  // Declarations are stored in reverse too, so the head of main's list is the PSLSPEC. The ";"
  // inside {a; !a} did not end the property, and the name p is kept as its second child.
  EXPECT_EQ(show(car(cdr(main))),
            "PSLSPEC(ALWAYS(SUFFIX_OVERLAP(COLON(SERECONCAT(SERE(a), SERE(NOT(a))), a), NOT)), p)");
  // The two ";" inside the case belong to the expression. Only the one after "= 1" returns the
  // input to the model scanner, which then reads INVAR.
  EXPECT_EQ(show(cdr(m)),
            "[INVAR(a), PSLSPEC(EQUAL(CASE(COLON(a, 1), CASE(COLON(TRUE, 0), FAILURE)), 1))]");
  // The lines after a property stay right.
  EXPECT_EQ(node_get_lineno(car(cdr(m))), 5);
  // Long tokens next to the hand-over (a long run of blank space, a long
  // quoted name) do not make either scanner read into the other's text.
  std::string mixed;
  // Gives 120 characters with 40 line ends, mixing the blanks that the other two gaps use one kind
  // at a time.
  for (int i = 0; i < 40; ++i) mixed += " \t\n";
  // Each gap stands on both sides of every hand-over: before PSLSPEC, within the property, before
  // its ";" and after it. The resulting tree must not depend on which gap was used.
  for (const std::string& gap : {std::string(100, ' '), std::string(100, '\n'), mixed}) {
    ASSERT_EQ(read_model("MODULE main\nVAR a : boolean;\n" + gap + "PSLSPEC G" + gap + "a" + gap + ";" + gap +
                         "INVAR a\n"),
              0)
        << t.take_err();
    EXPECT_EQ(show(cdr(car(parsed_tree))), "[INVAR(a), PSLSPEC(OP_GLOBAL(a)), VAR([COLON(a, BOOLEAN)])]");
  }
  // The name is 94 characters long with its quotes and contains blanks. Both scanners meet it,
  // first in VAR and then in PSLSPEC, and must read it as one token.
  const std::string quoted = "\"" + std::string(30, 'q') + " " + std::string(30, 'r') + " " + std::string(30, 's') + "\"";
  ASSERT_EQ(read_model("MODULE main\nVAR " + quoted + " : boolean;\nPSLSPEC G " + quoted + ";\nINVAR a\n"), 0)
      << t.take_err();
  // The declarations are INVAR, PSLSPEC and VAR in that order; the second cdr steps over INVAR to
  // reach the property.
  EXPECT_EQ(show(car(cdr(cdr(car(parsed_tree))))), "PSLSPEC(OP_GLOBAL(" + quoted + "))");
  // A PSL syntax error fails the model read and names the model's line.
  t.take_err();
  EXPECT_NE(read_model("MODULE main\n\nPSLSPEC G (a;\n"), 0);
  EXPECT_NE(t.take_err().find("PSL parse error line 3: syntax error"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(PslParser, PslFormulaAsACommandItem) {
  // The reader of properties given as text puts "PSLWFF " in front.
  node_ptr item = nullptr;
  // The first argument stands for the command name and is skipped, so the count is 2 and the
  // property is argv[1].
  const char* argv[] = {"", "always {a; b}(c) IN m"};
  ASSERT_EQ(Parser_ReadCmdFromString(t.env, 2, argv, "PSLWFF ", ";\n", &item), 0) << t.take_err();
  // The added ";" completes the property, which arrives wrapped in PSLSPEC without a name. IN m
  // becomes a CONTEXT around the whole property, outside ALWAYS, with m rooted at a null left
  // side.
  EXPECT_EQ(show(item),
            "PSLSPEC(CONTEXT(DOT(-, m), ALWAYS(SUFFIX_OVERLAP(COLON(SERECONCAT(SERE(a), SERE(b)), c), "
            "NOT))))");
  const char* bad[] = {"", "G (a"};
  // A syntax error inside the property comes back as a nonzero status through the command reader,
  // with the PSL message still in the error text.
  EXPECT_NE(Parser_ReadCmdFromString(t.env, 2, bad, "PSLWFF ", ";\n", &item), 0);
  EXPECT_NE(t.take_err().find("PSL parse error"), std::string::npos);
}

}  // namespace
