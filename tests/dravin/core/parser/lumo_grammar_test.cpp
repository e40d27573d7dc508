// Trees built by the hybrid-language grammar: one small text per
// production, with the structure it must give.
#include <functional>
#include <string>
#include <vector>

#include "dravin/core/parser/dravinParser.h"
#include "lumo_fixture.h"
#include "reading_cost.h"
#include "tarvo/core/parser/parser.h"

namespace {

// One row of a table: the text to read and the exact string that show must give for its tree.
struct Case {
  const char* text;
  const char* tree;
};

using LumoGrammar = LumoTest;

TEST_F(LumoGrammar, ModulesAndHeaders)
{
  ASSERT_EQ(read_model("MODULE A MODULE B"), 0);
  // Lists of modules come out last first: B, read second, stands ahead of A. The formals and
  // sections below follow the same order.
  EXPECT_EQ(show(tree), "[MODULE(MODTYPE(B)), MODULE(MODTYPE(A))]");
  ASSERT_EQ(read_model("MODULE m(a, EVENT, b) INIT a MODULE n() INVAR b TRANS c"), 0);
  EXPECT_EQ(show(tree), "[MODULE(MODTYPE(n), [TRANS(c), INVAR(b)]), MODULE(MODTYPE(m, [b, EVENT, a]), [INIT(a)])]");
  // Formal parameters are shared atoms, EVENT the event symbol's.
  node_ptr formals = cdr(car(car(cdr(tree))));
  // `formals` is the right child of the MODTYPE of m, the second list element. The nodes are
  // compared by address, so an equal text in a separate node would not pass.
  EXPECT_EQ(car(formals), t.atom("b"));
  EXPECT_EQ(car(cdr(formals)), t.atom("EVENT"));
  // The first element is n, the module read last; the whole text stands on one line.
  EXPECT_EQ(node_get_lineno(car(tree)), 1);
  EXPECT_EQ(dravin_yylineno, 0);  // a successful read leaves the counter at 0
}

TEST_F(LumoGrammar, EverySection)
{
  // Declarations, definitions and names come out in reverse order of the text, but the argument
  // types of a function keep theirs. Assignments form an AND chain that grows to the right of an
  // empty left end. A predicate without a name gets its own source text as one, under DOT(-, ...),
  // and one without a number in brackets gets 0. Pairs such as those of SYNC are dotted, not
  // lists. Several rows differ only in the closing semicolon, which may be left out there.
  const std::vector<Case> cases = {
      {"VAR", "VAR"},
      {"VAR x : boolean; y : 0..3;", "VAR([COLON(y, TWODOTS(0, 3)), COLON(x, BOOLEAN)])"},
      {"VAR p : process M(a, next(b)); q : M; r : M(); s : array 1..2 of M;",
       "VAR([COLON(s, ARRAY(TWODOTS(1, 2), MODTYPE(M))), COLON(r, MODTYPE(M)), COLON(q, MODTYPE(M)), "
       "COLON(p, PROCESS(MODTYPE(M, [NEXT(b), a])))])"},
      {"FROZENVAR k : integer;", "FROZENVAR([COLON(k, INTEGER)])"},
      {"IVAR", "IVAR"},
      {"IVAR i : real; c : continuous;", "IVAR([COLON(c, CONTINUOUS), COLON(i, REAL)])"},
      {"FUN", "FUN"},
      {"FUN f : integer * real -> boolean;", "FUN([COLON(f, NFUNCTION_TYPE([INTEGER, REAL], BOOLEAN))])"},
      {"DEFINE", "DEFINE"},
      {"DEFINE d := der(a.b[1]) = 1; e := X p;", "DEFINE([EQDEF(e, OP_NEXT(p)), EQDEF(d, EQUAL(DER(ARRAY(DOT(a, b), 1)), 1))])"},
      {"MDEFINE m := [[1, 2], [3, 4]];",
       "DEFINE([EQDEF(m, ARRAY_DEF([ARRAY_DEF([1, 2]), ARRAY_DEF([3, 4])]))])"},
      {"ASSIGN x := 1;", "ASSIGN(AND(-, EQDEF(x, 1)))"},
      {"ASSIGN init(x) := 1; next(x) := next(y);",
       "ASSIGN(AND(AND(-, EQDEF(SMALLINIT(x), 1)), EQDEF(NEXT(x), NEXT(y))))"},
      {"INIT x = 1", "INIT(EQUAL(x, 1))"},
      {"INVAR x < 2;", "INVAR(LT(x, 2))"},
      {"TRANS next(x) = x", "TRANS(EQUAL(NEXT(x), x))"},
      {"FLOW der(x) = 2 * y;", "FLOW(EQUAL(DER(x), TIMES(2, y)))"},
      {"EXPLICIT_FLOW next(x) = x + delta", "EXPLICIT_FLOW(EQUAL(NEXT(x), PLUS(x, delta)))"},
      {"URGENT x >= 3", "URGENT(GE(x, 3))"},
      {"FAIRNESS p", "JUSTICE(p)"},
      {"JUSTICE p;", "JUSTICE(p)"},
      {"INVARSPEC x > 0", "INVARSPEC(GT(x, 0))"},
      {"INVARSPEC NAME n := x > 0 IN a.b;", "INVARSPEC(CONTEXT(DOT(a, b), GT(x, 0)), n)"},
      {"LTLSPEC G F p", "LTLSPEC(OP_GLOBAL(OP_FUTURE(p)))"},
      {"LTLSPEC NAME a.n := p U q", "LTLSPEC(UNTIL(p, q), DOT(a, n))"},
      {"HRELTLSPEC G (time_until(p) <= 3)", "HRELTLSPEC(OP_GLOBAL(LE(TIME_UNTIL(p), 3)))"},
      {"HRELTLSPEC time_since(p) > 1 & 2 = time_until(q)",
       "HRELTLSPEC(AND(GT(TIME_SINCE(p), 1), EQUAL(2, TIME_UNTIL(q))))"},
      {"HRELTLSPEC NAME h := der(x) > 0 IN m", "HRELTLSPEC(CONTEXT(m, GT(DER(x), 0)), h)"},
      {"CONSTANTS ;", "CONSTANTS"},
      {"CONSTANTS a, b.c;", "CONSTANTS([DOT(b, c), a])"},
      {"PRED [2] x > 0", "PRED(EQDEF(DOT(-, \"x > 0\"), GT(x, 0)), 2)"},
      {"PRED <p> := x > 0;", "PRED(EQDEF(p, GT(x, 0)), 0)"},
      {"PRED [1] <p> := x", "PRED(EQDEF(p, x), 1)"},
      {"MIRROR m.x", "MIRROR(DOT(m, x))"},
      {"SYNC a, b EVENTS e1, e2;", "SYNC([a . b], EVENTS([e1 . e2]))"},
      {"SYNC a, b EVENTS e1, e2 CONDITION (x = y);",
       "SYNC([a . b], EVENTS([e1 . e2], CONDITION(EQUAL(x, y))))"},
      {"SYNC p.a, b EVENTS e1, e2 CONDITION x, y;", "SYNC([DOT(p, a) . b], EVENTS([e1 . e2], CONDITION([x . y])))"},
      {"WEAK a, b CAN_DO (e1, e2, x > 0, TRUE);", "WEAK([a . b], CAN_DO([[e1 . e2], GT(x, 0) . TRUE]))"},
      {"WEAK a, b CAN_DO (e1, e2, g, h) CONDITION v, w;",
       "WEAK([a . b], CAN_DO([[e1 . e2], g . h], CONDITION([v . w])))"},
      {"EVENT e1, e2, e3;", "EVENT([e3, e2, e1])"},
  };
  // The row's text is added to the message, since all rows share this one assertion.
  for (const Case& c : cases) EXPECT_EQ(section(c.text), c.tree) << c.text;
}

TEST_F(LumoGrammar, Types)
{
  // A negative element of an enumeration is a plain number, -2, whereas a negative range bound
  // stays an operator, UMINUS(3). A word type without a sign keyword is unsigned, and
  // INTARRAY_TYPE holds just the element type, its index being implied.
  const std::vector<Case> cases = {
      {"boolean", "BOOLEAN"},
      {"Integer", "INTEGER"},
      {"Real", "REAL"},
      {"Continuous", "CONTINUOUS"},
      {"word[8]", "UNSIGNED_WORD(8)"},
      {"unsigned word[4]", "UNSIGNED_WORD(4)"},
      {"signed Word[4]", "SIGNED_WORD(4)"},
      {"-3..n + 1", "TWODOTS(UMINUS(3), PLUS(n, 1))"},
      {"{a, 1, -2, TRUE, p.q}", "SCALAR([DOT(p, q), TRUE, -2, 1, a])"},
      {"array word[2] of boolean", "WORDARRAY_TYPE(2, BOOLEAN)"},
      {"array 0..3 of real", "ARRAY_TYPE(TWODOTS(0, 3), REAL)"},
      {"array integer of word[2]", "INTARRAY_TYPE(UNSIGNED_WORD(2))"},
  };
  // Each type is wrapped in the same one-variable IVAR section on both sides, so the rows hold the
  // type alone.
  for (const Case& c : cases) EXPECT_EQ(section(std::string("IVAR v : ") + c.text + ";"), std::string("IVAR([COLON(v, ") + c.tree + ")])") << c.text;
}

TEST_F(LumoGrammar, Expressions)
{
  // The rows fix three things. Grouping: "->" groups to the right, "<->" to the left, and "|",
  // "xor" and "xnor" share one level. Rewriting: some operators have no node of their own, so p W
  // q becomes OR(UNTIL(p, q), OP_GLOBAL(p)), and min and max become conditionals on a < b, where
  // equal operands select b for min and a for max. Packing: nodes have two children, so a
  // conditional keeps COLON(condition, then) on the left, and WRITE nests a second WAWRITE for its
  // index and value.
  const std::vector<Case> cases = {
      {"a -> b -> c", "IMPLIES(a, IMPLIES(b, c))"},
      {"a <-> b <-> c", "IFF(IFF(a, b), c)"},
      {"c ? a : d ? e : f", "IFTHENELSE(COLON(c, a), IFTHENELSE(COLON(d, e), f))"},
      {"a | b xor c xnor d & e", "XNOR(XOR(OR(a, b), c), AND(d, e))"},
      {"p U q S r", "SINCE(UNTIL(p, q), r)"},
      {"p W q", "OR(UNTIL(p, q), OP_GLOBAL(p))"},
      {"p V q", "NOT(UNTIL(NOT(p), NOT(q)))"},
      {"p T q", "NOT(SINCE(NOT(p), NOT(q)))"},
      {"X Y Z G H F O p", "OP_NEXT(OP_PREC(OP_NOTPRECNOT(OP_GLOBAL(OP_HISTORICAL(OP_FUTURE(OP_ONCE(p)))))))"},
      {"! G p", "NOT(OP_GLOBAL(p))"},
      {"STEP", "OP_NEXT(TRUE)"},
      {"change(x)", "NOTEQUAL(NEXT(x), x)"},
      {"fall(p)", "AND(p, AND(NEXT(TRUE), NOT(NEXT(p))))"},
      {"rise(p)", "AND(NOT(p), NEXT(p))"},
      {"a = b != c", "NOTEQUAL(EQUAL(a, b), c)"},
      {"a < b", "LT(a, b)"},
      {"a > b", "GT(a, b)"},
      {"a <= b", "LE(a, b)"},
      {"a >= b", "GE(a, b)"},
      {"a in b union c", "SETIN(a, UNION(b, c))"},
      {"-3..3", "TWODOTS(-3, 3)"},
      {"{a, b, c}", "UNION(UNION(a, b), c)"},
      {"{a}", "a"},
      {"a << 1 >> 2", "RSHIFT(LSHIFT(a, 1), 2)"},
      {"a - 1 + b", "PLUS(MINUS(a, 1), b)"},
      {"a * b / c mod d", "MOD(DIVIDE(TIMES(a, b), c), d)"},
      {"a :: b", "CONCATENATION(a, b)"},
      {"- - a", "UMINUS(UMINUS(a))"},
      {"-3", "UMINUS(3)"},
      {"a-1", "a-1"},
      {"sin(x) + cos(x) + tan(x) + ln(x) + exp(x)",
       "PLUS(PLUS(PLUS(PLUS(SIN(x), COS(x)), TAN(x)), LN(x)), EXP(x))"},
      {"pow(x, 2)", "POW(x, 2)"},
      {"f(a, b)", "NFUNCTION(f, [a, b])"},
      {"m.f(a)", "NFUNCTION(DOT(m, f), [a])"},
      {"+1 + 0ub4_1 + 0sd8_3 + F'1/2 + 1.5 + 1e-3 + 2.5E3",
       "PLUS(PLUS(PLUS(PLUS(PLUS(PLUS(1, UWORD), SWORD), f'1/2), 1.5), 1e-3), 2.5E3)"},
      {"TRUE & FALSE & PI & pi", "AND(AND(AND(TRUE, FALSE), PI), PI)"},
      {"uwconst(8, 1 + 2) = swconst(4, 1)", "EQUAL(UWCONST(8, PLUS(1, 2)), SWCONST(4, 1))"},
      {"sizeof(w) + toint(w)", "PLUS(WSIZEOF(w), CAST_TOINT(w))"},
      {"self.x = EVENT", "EQUAL(DOT(SELF, x), EVENT)"},
      {"GLOBAL_TIME_EVENT & DELTA", "AND(global_time_event, delta)"},
      {"p.EVENT = a.2", "EQUAL(DOT(p, EVENT), DOT(a, 2))"},
      {"a[i][next(j)]", "ARRAY(ARRAY(a, i), NEXT(j))"},
      {"w[3:0]", "BIT_SELECTION(w, COLON(3, 0))"},
      {"(a | b) & c", "AND(OR(a, b), c)"},
      {"abs(x)", "IFTHENELSE(COLON(GE(x, 0), x), UMINUS(x))"},
      {"min(a, b)", "IFTHENELSE(COLON(LT(a, b), a), b)"},
      {"max(a, b)", "IFTHENELSE(COLON(LT(a, b), b), a)"},
      {"!a.b & c", "AND(NOT(DOT(a, b)), c)"},
      {"bool(a) & word1(b) = signed(c) & unsigned(d) = floor(e)",
       "AND(AND(CAST_BOOL(a), EQUAL(CAST_WORD1(b), CAST_SIGNED(c))), EQUAL(CAST_UNSIGNED(d), FLOOR(e)))"},
      {"next(x)", "NEXT(x)"},
      {"extend(a, 2) = resize(b, 3)", "EQUAL(EXTEND(a, 2), WRESIZE(b, 3))"},
      {"case a : 1; TRUE : 2; esac", "CASE(COLON(a, 1), CASE(COLON(TRUE, 2), FAILURE))"},
      {"READ(a, 1) = WRITE(a, 1, 2)", "EQUAL(WAREAD(a, 1), WAWRITE(a, WAWRITE(1, 2)))"},
      {"CONSTARRAY(typeof(a), 0)", "CONST_ARRAY(TYPEOF(a), 0)"},
      {"X a = b", "OP_NEXT(EQUAL(a, b))"},
      {"\"a b\".c", "DOT(\"a b\", c)"},
  };
  // These texts go through the bare expression entry, with no module or section around them, so
  // the kind rules of a section are not what is tested here.
  for (const Case& c : cases) EXPECT_EQ(expr(c.text), c.tree) << c.text;
}

TEST_F(LumoGrammar, Commands)
{
  // A property command always has a CONTEXT node in these rows, with "-" when no IN is given. IN m
  // gives DOT(-, m) here, whereas in a section the name stays as written. The predicates of one
  // command are listed last first.
  const std::vector<Case> cases = {
      {"INIT x = 1;", "INIT(EQUAL(x, 1))"},
      {"FAIRNESS p;", "JUSTICE(p)"},
      {"TRANS next(x) = 1;", "TRANS(EQUAL(NEXT(x), 1))"},
      {"CONSTRAINT x > 0;", "CONSTRAINT(GT(x, 0))"},
      {"SIMPWFF next(x) > 0", "SIMPWFF(CONTEXT(-, GT(NEXT(x), 0)))"},
      {"LTLWFF G p IN m;", "LTLWFF(CONTEXT(DOT(-, m), OP_GLOBAL(p)))"},
      {"HRELTLWFF der(x) > 0;", "HRELTLWFF(CONTEXT(-, GT(DER(x), 0)))"},
      {"PREDICATES PRED x > 0; PRED <q> := y;",
       "PREDS_LIST([PRED(EQDEF(q, y), 0), PRED(EQDEF(DOT(-, \"x > 0\"), GT(x, 0)), 0)])"},
  };
  for (const Case& c : cases) EXPECT_EQ(command(c.text), c.tree) << c.text;
  // The context of a property command is shared.
  node_ptr a = nullptr;
  node_ptr b = nullptr;
  // The formula comes without its keyword; the strings around it complete the command. The blank
  // ending "LTLWFF " keeps the keyword from running into the formula.
  ASSERT_EQ(DravinParser_ReadCmdFromString(t.env, "G p", "LTLWFF ", ";", &a), 0);
  ASSERT_EQ(DravinParser_ReadCmdFromString(t.env, "G p", "LTLWFF ", ";\n", &b), 0);
  EXPECT_NE(a, b);
  EXPECT_NE(car(a), car(b));  // the formula nodes are fresh, so the contexts differ
}

TEST_F(LumoGrammar, KindCheck)
{
  // Kinds of the places an expression stands in.
  EXPECT_EQ(section("TRANS next(x) = 1"), "TRANS(EQUAL(NEXT(x), 1))");
  // The next operator is refused in INIT, though the line above accepts it in TRANS.
  EXPECT_EQ(section("INIT next(x) = 1"), "FAIL");
  // One next is allowed in TRANS, but not a next inside another.
  EXPECT_EQ(section("TRANS next(next(x)) = 1"), "FAIL");
  EXPECT_EQ(section("INVAR der(x) = 1"), "FAIL");
  // HRELTLSPEC takes der, as other rows show, but not der under next.
  EXPECT_EQ(section("HRELTLSPEC next(der(x)) = 1"), "FAIL");
  EXPECT_EQ(section("LTLSPEC G (x > 0)"), "LTLSPEC(OP_GLOBAL(GT(x, 0)))");
  EXPECT_EQ(section("INVARSPEC G (x > 0)"), "FAIL");
  // A temporal formula cannot be an operand of a comparison. The parentheses matter: without them,
  // X a = b reads as X applied to the comparison.
  EXPECT_EQ(section("LTLSPEC (X a) = b"), "FAIL");
  // The argument of time_until may itself be temporal, although time_until stands inside a
  // comparison. The next line shows that the operator is refused in LTLSPEC.
  EXPECT_EQ(section("HRELTLSPEC time_until(G p) <= 3"), "HRELTLSPEC(LE(TIME_UNTIL(OP_GLOBAL(p)), 3))");
  EXPECT_EQ(section("LTLSPEC time_until(p) <= 3"), "FAIL");
  EXPECT_EQ(section("FLOW der(x) = 1 & next(y)"), "FAIL");
  EXPECT_EQ(section("INIT a[next(i)]"), "INIT(ARRAY(a, NEXT(i)))");  // names are not looked into
  // A definition accepts temporal operators and der together, a mix that INVAR and INVARSPEC
  // refuse in part or whole.
  EXPECT_EQ(section("DEFINE d := G der(x) > 0;"), "DEFINE([EQDEF(d, OP_GLOBAL(GT(DER(x), 0)))])");
  EXPECT_EQ(section("INIT CONSTARRAY(typeof(a), 0) = a"), "INIT(EQUAL(CONST_ARRAY(TYPEOF(a), 0), a))");
  // The value operand of CONSTARRAY is checked like other operands, so the X in it is refused in
  // INIT.
  EXPECT_EQ(section("INIT CONSTARRAY(typeof(a), X b) = a"), "FAIL");
}

TEST_F(LumoGrammar, LinesAndScanner)
{
  ASSERT_EQ(read_model("MODULE main\n"
                       "/-- a comment\nover lines --/\n"
                       "VAR x : \"two\nlines\";\n"
                       "# 40 \"other.lumo\"\n"
                       "INIT x -- to the end\n"
                       "/----/ TRANS TRUE\n"),
            0);
  node_ptr sections = cdr(car(tree));
  // Sections are listed last first, so the walk goes TRANS, INIT, VAR, with line numbers 41, 40
  // and 4.
  EXPECT_EQ(node_get_lineno(car(sections)), 41);       // TRANS after the directive
  EXPECT_EQ(node_get_lineno(car(cdr(sections))), 40);  // INIT
  EXPECT_EQ(node_get_lineno(car(cdr(cdr(sections)))), 4);
  // Keywords are whole tokens; "true" is a name.
  EXPECT_EQ(expr("EVENTSx & der_x & X1 & true"), "AND(AND(AND(EVENTSx, der_x), X1), true)");
  // The width and the sign letter can each be left out, and a word without the letter is unsigned.
  // show prints just the signedness, so the digits are not compared here.
  EXPECT_EQ(expr("0b8_101 = 0ub_1"), "EQUAL(UWORD, UWORD)");
  EXPECT_EQ(expr("0b8__1 = 0sd4__1"), "EQUAL(UWORD, SWORD)");  // digits may start with "_"
  EXPECT_EQ(expr("a->b"), "GT(a-, b)");  // "a-" ">" "b"
  // With the blank, the minus no longer joins the name and the arrow is read as one token.
  EXPECT_EQ(expr("a -> b"), "IMPLIES(a, b)");
}

// Reading is linear in the input: comments read through the input routine
// and a string of many lines cost about four times as much for an input
// four times as long.
TEST_F(LumoGrammar, CostLinearInTheInput)
{
  using reading_cost::repeat;
  const std::string model = "MODULE main\nVAR x : boolean;\n";
  // Each entry builds an input whose repeated part grows with k while the model around it stays
  // the same size.
  const struct {
    const char* what;
    std::function<std::string(int)> text;  // the input for k times the size
  } inputs[] = {
      {"one-line comment", [&](int k) { return "-- " + repeat("word ", (1 << 18) * k) + "\n" + model; }},
      {"multi-line comment", [&](int k) { return "/--\n" + repeat("two words\n", 2000 * k) + "--/\n" + model; }},
      {"string of many lines", [&](int k) { return model + "VAR y : \"" + repeat("x\n", 4000 * k) + "\";\n"; }},
  };
  for (const auto& in : inputs) {
    // Both files are written before timing starts, so building and writing the inputs stays out of
    // the measurement.
    const std::string paths[2] = {write_file("small.lumo", in.text(1)), write_file("large.lumo", in.text(4))};
    // The input must be accepted first; otherwise the timing below could measure an early refusal.
    ASSERT_EQ(read_path(paths[0].c_str()), 0) << in.what << ": " << t.take_err();
    // For four times the input, linear cost gives a ratio near 4 and quadratic cost one near 16.
    // The limit of 8 lies between them and leaves room for noise in the timing.
    EXPECT_LT(reading_cost::growth([&](int k) { read_path(paths[k == 1 ? 0 : 1].c_str()); }), 8.0) << in.what;
  }
}

// abs, min, max, change and fall share their operands: the kind check of
// deeply nested ones walks each shared operand once (40 nested abs were
// beyond reach), and still finds a refusal at the bottom.
TEST_F(LumoGrammar, KindCheckOfNestedSharedOperands)
{
  std::string e = "x", n = "next(x)";
  // After three rounds `e` is max(1, min(abs(x), 1)), while `n` gets one more abs each round
  // around next(x). abs(x) uses its operand three times, in the test, the positive branch and the
  // negated one, so a walk without sharing would visit the innermost operand of `n` 3^40 times,
  // about 1.2e19.
  for (int i = 0; i < 40; ++i) {
    e = (i % 3 == 0 ? "abs(" + e + ")" : i % 3 == 1 ? "min(" + e + ", 1)" : "max(1, " + e + ")");
    n = "abs(" + n + ")";
  }
  // `n` contains next, so it stands in TRANS, where next is allowed, and `e` stands in INIT.
  const std::string ok = write_file("nested.lumo", "MODULE main\nVAR x : integer;\nINIT " + e + " = 0\nTRANS " + n + " = 0\n");
  EXPECT_EQ(read_path(ok.c_str()), 0) << t.take_err();
  // The same `n` in INIT must be refused, although its next lies under 40 levels of abs.
  const std::string bad = write_file("nested_next.lumo", "MODULE main\nVAR x : integer;\nINIT " + n + " = 0\n");
  t.take_err();
  // The result is 1 and not -1: the reader reports the error and returns, rather than unwinding.
  EXPECT_EQ(read_path(bad.c_str()), 1);
  EXPECT_NE(t.take_err().find("unexpected 'next' operator "), std::string::npos);
}

}  // namespace
