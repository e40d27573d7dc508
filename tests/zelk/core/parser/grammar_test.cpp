// The contract grammar: every production with the parse tree it gives
// (TYPE(left, right); [a, b] a list, [a . b] a cons pair; DPORT's left child
// is the direction code 2 in, 3 out, 4 none), operator precedence, the line
// numbers nodes carry, and the start symbols.
#include <string>
#include <vector>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk_parser_fixture.h"

namespace {

using GrammarTest = ZelkParserTest;

// One row of a table: the source text handed to a fixture helper and the printed tree it must
// give. The loops compare whole strings, so spacing, brackets and the dot of a pair in `tree` must
// match the printed form exactly.
struct Case {
  const char* text;
  const char* tree;
};

// The list starts with the time requirement, or "-" when there is none, and the components follow
// in source order. A component's right child is the pair of interface items and refinement. Thus
// [-] has neither, while [- . REFINEMENT] records a refinement that is present but has no items.
TEST_F(GrammarTest, Specifications)
{
  const Case cases[] = {
      {"COMPONENT c INTERFACE", "[-, COMPONENT(c, [-])]"},
      {"COMPONENT system INTERFACE", "[-, COMPONENT(SYSTEM, [-])]"},
      {"COMPONENT Sys system INTERFACE", "[-, COMPONENT(SYSTEM(Sys), [-])]"},
      {"@requires discrete-time COMPONENT a INTERFACE COMPONENT b INTERFACE REFINEMENT", "[REQ_DISCRETE, COMPONENT(a, [-]), COMPONENT(b, [- . REFINEMENT])]"},
      {"@requires hybrid-time COMPONENT a INTERFACE ASYNC REFINEMENT SUB s : b;", "[REQ_HYBRID, COMPONENT(a, [- . ASYNC_REFINEMENT([SUB(s, b)])])]"},
      {"@requires timed-domain COMPONENT a INTERFACE", "[REQ_TIMED, COMPONENT(a, [-])]"},
  };
  // EXPECT_EQ does not end the loop, so one bad row does not hide the others; the streamed text
  // tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(spec(c.text), c.tree) << c.text;
}

// A guard does not change the item it guards: "x : boolean if n > 0;" gives the same DPORT as the
// plain port, wrapped in PPORT with the condition on the right. Parameters use the same wrapper.
TEST_F(GrammarTest, InterfaceItems)
{
  // A plain contract has its name on the left and the pair of assumption and guarantee on the
  // right. With a guard or a quantified index, the left child becomes a list: name, pair of index
  // and guard, then the pair of bounds. A fixed index such as c[2] stays a plain CONTRACT over
  // ARRAY(c, 2). The name after "for all" (j) leaves no trace in the tree.
  const Case cases[] = {
      {"x : boolean;", "DPORT(4, PORT(x, BOOLEAN))"},
      {"IN PORT x : boolean;", "DPORT(2, PORT(x, BOOLEAN))"},
      {"INPUT x : boolean;", "DPORT(2, PORT(x, BOOLEAN))"},
      {"OUT y : integer noncontinuous;", "DPORT(3, PORT(y, NON_CONTINUOUS(INTEGER)))"},
      {"OUTPUT PORT y : real noncontinuous;", "DPORT(3, PORT(y, NON_CONTINUOUS(REAL)))"},
      {"x : boolean if n > 0;", "PPORT(DPORT(4, PORT(x, BOOLEAN)), GT(n, 0))"},
      {"PARAMETER n : integer;", "PARAMETER(n, INTEGER)"},
      {"PARAMETER n : 0..5 if m = 1;", "PPORT(PARAMETER(n, TWODOTS(0, 5)), EQUAL(m, 1))"},
      {"PARAMETER f : integer * boolean -> real;", "PARAMETER(f, NFUNCTION_TYPE([INTEGER, BOOLEAN], REAL))"},
      {"TIMER t : time elapsed since e;", "TIMER(t, e)"},
      {"DELAY d : delay between (a, b);", "DELAY(d, [a . b])"},
      {"CONTRACT c assume : TRUE; guarantee : G x;", "CONTRACT(c, [TRUE . OP_GLOBAL(x)])"},
      {"CONTRACT c[2] assume : a; guarantee : b;", "CONTRACT(ARRAY(c, 2), [a . b])"},
      {"CONTRACT c if n > 1 assume : a; guarantee : b;", "PCONTRACT([c, [- . GT(n, 1)]], [a . b])"},
      {"CONTRACT c [i] (for all j, 0 <= i < 3) assume : a[i]; guarantee : b;", "PCONTRACT([c, [i], LE(0, i) . LT(i, 3)], [ARRAY(a, i) . b])"},
      {"CONTRACT c [i] (forall j, 0 < i <= n + 1) if i != 2 assume : a; guarantee : b;", "PCONTRACT([c, [i . NOTEQUAL(i, 2)], LT(0, i) . LE(i, PLUS(n, 1))], [a . b])"},
      {"PROVIDED OPERATION f (IN a : boolean, OUT b : integer) : void;", "PROVIDED(OPERATION(f, [[DPORT(2, PORT(a, BOOLEAN)), DPORT(3, PORT(b, INTEGER))] . VOID]))"},
      {"REQUIRED OPERATION PORT g () : word[8];", "REQUIRED(OPERATION(g, [- . UNSIGNED_WORD(8)]))"},
      {"DEFINE d := a + 1;", "DEFINE(EQDEF(d, PLUS(a, 1)))"},
      {"PARAMETER ASSUMPTIONS n > 0", "PARAM_ASSUMPTIONS(GT(n, 0))"},
      {"PARAMETER ASSUMPTIONS n > 0;", "PARAM_ASSUMPTIONS(GT(n, 0))"},
      {"ASSERTION NAME s.p := G a;", "LTLSPEC(EQDEF(DOT(s, p), OP_GLOBAL(a)))"},
  };
  for (const Case& c : cases) EXPECT_EQ(interface_item(c.text), c.tree) << c.text;
}

// For connections, the right child of PCONNECTION shows which suffixes were given: a guard alone
// is the bare condition, bounds alone are a list of pairs, and both together are DOT(guard,
// bounds). In SUB_ARRAY the component C sits in the pair with the name, and the ARRAY_TYPE beside
// it carries BOOLEAN as its element type.
TEST_F(GrammarTest, RefinementItems)
{
  // In REFINEDBY, parentheses change the shape of the bounds: "for 0 <= i < 3" gives one pair, but
  // "(for 0 <= i < 1)" gives a list holding one pair. A guard is paired with the contract name in
  // the left child of RB_BODY, and a reference with neither suffix stays a bare name. Rows that
  // appear with and without ";" pin that it is optional there.
  const Case cases[] = {
      {"SUB s : C;", "SUB(s, C)"},
      {"SUB s[3] : C;", "SUB(ARRAY(s, 3), C)"},
      {"SUB s : array(3) of C;", "SUB_ARRAY([s . C], ARRAY_TYPE(TWODOTS(0, 3), BOOLEAN))"},
      {"SUB s : array(n + 1) of C;", "SUB_ARRAY([s . C], ARRAY_TYPE(TWODOTS(0, PLUS(n, 1)), BOOLEAN))"},
      {"SUB s : C if n > 0;", "PSUB(SUB(s, C), GT(n, 0))"},
      {"CONNECTION s.x := a & b;", "CONNECTION(DOT(s, x), AND(a, b))"},
      {"CONNECTION s.x := a if n > 0;", "PCONNECTION([DOT(s, x) . a], GT(n, 0))"},
      {"CONNECTION s[i].x := a[i] for 0 <= i < n, 1 < j <= 2;", "PCONNECTION([DOT(ARRAY(s, i), x) . ARRAY(a, i)], [[LE(0, i) . LT(i, n)], [LT(1, j) . LE(j, 2)]])"},
      {"CONNECTION x := a if n > 0 for 0 <= i < n;", "PCONNECTION([x . a], DOT(GT(n, 0), [[LE(0, i) . LT(i, n)]]))"},
      {"CONTRACT c REFINEDBY s.c, t.d;", "REFINEDBY(c, [DOT(s, c), DOT(t, d)])"},
      {"CONTRACT c[1] REFINEDBY s.c;", "REFINEDBY(ARRAY(c, 1), [DOT(s, c)])"},
      {"CONTRACT c [i] (for all j, 0 <= i < 3) REFINEDBY s[i].c;", "REFINEDBY([c, [i], LE(0, i) . LT(i, 3)], [DOT(ARRAY(s, i), c)])"},
      {"CONTRACT c if n > 0 REFINEDBY s.c;", "REFINEDBY([c, [- . GT(n, 0)]], [DOT(s, c)])"},
      {"CONTRACT c REFINEDBY s[i].c for 0 <= i < 3, t.c (for 0 <= i < 2, 0 <= j < 2), u.c if g, v.c if (n > 1), w.c if g for 0 <= i < 2, y.c if g (for 0 <= i < 1);", "REFINEDBY(c, [RB_BODY(DOT(ARRAY(s, i), c), [LE(0, i) . LT(i, 3)]), RB_BODY(DOT(t, c), [[LE(0, i) . LT(i, 2)], [LE(0, j) . LT(j, 2)]]), RB_BODY([DOT(u, c) . g]), RB_BODY([DOT(v, c) . GT(n, 1)]), RB_BODY([DOT(w, c) . g], [LE(0, i) . LT(i, 2)]), RB_BODY([DOT(y, c) . g], [[LE(0, i) . LT(i, 1)]])])"},
      {"CONSTRAINT a", "ZCONSTRAINT(a)"},
      {"CONSTRAINT a;", "ZCONSTRAINT(a)"},
      {"CONSISTENCY NAME k := s.c, t.c;", "CONSISTENCY(k, [DOT(s, c), DOT(t, c)])"},
      {"POSSIBILITY NAME p := a & b GIVEN s.c;", "POSSIBILITY(p, [AND(a, b), DOT(s, c)])"},
      {"ENTAILMENT NAME e := G a BY s.c, t.c;", "ENTAILMENT(e, [OP_GLOBAL(a), DOT(s, c), DOT(t, c)])"},
      {"DEFINE s.d := 1;", "DEFINE(EQDEF(DOT(s, d), 1))"},
      {"ASSERTION NAME p := a;", "LTLSPEC(EQDEF(p, a))"},
      {"VAR v : boolean", "VAR(v, BOOLEAN)"},
      {"VAR v : real noncontinuous;", "VAR(v, NON_CONTINUOUS(REAL))"},
      {"INIT x = 1", "INIT(EQUAL(x, 1))"},
      {"INVAR x > 0;", "INVAR(GT(x, 0))"},
      {"TRANS next(x) = x + 1;", "TRANS(EQUAL(NEXT(x), PLUS(x, 1)))"},
      {"FAIRNESS x", "JUSTICE(x)"},
      {"URGENT next(x) = 1;", "URGENT(EQUAL(NEXT(x), 1))"},
  };
  for (const Case& c : cases) EXPECT_EQ(refinement_item(c.text), c.tree) << c.text;
}

// Types are reached through a port without direction, which is why the same DPORT(4, PORT(x, ...))
// surrounds every expected type.
TEST_F(GrammarTest, Types)
{
  // Enumeration values come out newest first: {a, b.c, -2, TRUE, 3} is listed as 3, TRUE, -2, b.c,
  // a. A signed value there is a single number, whereas the range -1..n keeps UMINUS(1). The array
  // sizes pin three results: "(3)" gives 0..2, a bare "3" gives 0..3, and "(n)" gives 0..n.
  const Case cases[] = {
      {"x : boolean;", "DPORT(4, PORT(x, BOOLEAN))"},
      {"x : Integer;", "DPORT(4, PORT(x, INTEGER))"},
      {"x : Real;", "DPORT(4, PORT(x, REAL))"},
      {"x : Continuous;", "DPORT(4, PORT(x, CONTINUOUS))"},
      {"x : event;", "DPORT(4, PORT(x, EVENT))"},
      {"x : Clock;", "DPORT(4, PORT(x, CLOCK))"},
      {"x : word[8];", "DPORT(4, PORT(x, UNSIGNED_WORD(8)))"},
      {"x : unsigned word[8];", "DPORT(4, PORT(x, UNSIGNED_WORD(8)))"},
      {"x : signed word[4];", "DPORT(4, PORT(x, SIGNED_WORD(4)))"},
      {"x : 0..7;", "DPORT(4, PORT(x, TWODOTS(0, 7)))"},
      {"x : -1..n;", "DPORT(4, PORT(x, TWODOTS(UMINUS(1), n)))"},
      {"x : {a, b.c, -2, TRUE, 3};", "DPORT(4, PORT(x, SCALAR([3, TRUE, -2, DOT(b, c), a])))"},
      {"x : {FALSE, +1};", "DPORT(4, PORT(x, SCALAR([1, FALSE])))"},
      {"x : array word[4] of boolean;", "DPORT(4, PORT(x, WORDARRAY_TYPE(4, BOOLEAN)))"},
      {"x : array Integer of real;", "DPORT(4, PORT(x, INTARRAY_TYPE(REAL)))"},
      {"x : array 1..3 of boolean;", "DPORT(4, PORT(x, ARRAY_TYPE(TWODOTS(1, 3), BOOLEAN)))"},
      {"x : array (3) of boolean;", "DPORT(4, PORT(x, ARRAY_TYPE(TWODOTS(0, 2), BOOLEAN)))"},
      {"x : array 3 of boolean;", "DPORT(4, PORT(x, ARRAY_TYPE(TWODOTS(0, 3), BOOLEAN)))"},
      {"x : array (n) of boolean;", "DPORT(4, PORT(x, ARRAY_TYPE(TWODOTS(0, n), BOOLEAN)))"},
  };
  for (const Case& c : cases) EXPECT_EQ(interface_item(c.text), c.tree) << c.text;
}

// Short rows fix how operators group. Temporal operators bind tighter than "&" and "->" but looser
// than "=", so "G a = b" covers the whole equation while "G a -> b" covers only a. "->" groups to
// the right; "&" and "iff" group to the left.
TEST_F(GrammarTest, Formulas)
{
  // Several operators have no node of their own and are rewritten while parsing: "a V b" becomes
  // NOT(UNTIL(NOT(a), NOT(b))), and min and max share the test a < b with the branches swapped.
  // Nodes have two children, so the three operands of WRITE need a nested WAWRITE. In a chain, "a
  // ? b : c ? d : e" makes the first conditional the condition of the second. Word constants print
  // as UWORD without their value, so those rows check only the node kind.
  const Case cases[] = {
      {"G a -> b", "IMPLIES(OP_GLOBAL(a), b)"},
      {"G a = b", "OP_GLOBAL(EQUAL(a, b))"},
      {"a U b & c", "AND(UNTIL(a, b), c)"},
      {"a -> b -> c", "IMPLIES(a, IMPLIES(b, c))"},
      {"a & b & c", "AND(AND(a, b), c)"},
      {"fall(x)", "AND(x, AND(NEXT(TRUE), NOT(NEXT(x))))"},
      {"rise(x)", "AND(NOT(x), NEXT(x))"},
      {"change(x)", "NOTEQUAL(NEXT(x), x)"},
      {"abs(x)", "IFTHENELSE(COLON(GE(x, 0), x), UMINUS(x))"},
      {"min(a, b)", "IFTHENELSE(COLON(LT(a, b), a), b)"},
      {"max(a, b)", "IFTHENELSE(COLON(LT(a, b), b), a)"},
      {"m.f(x, y)", "NFUNCTION(DOT(m, f), [x, y])"},
      {"a V b", "NOT(UNTIL(NOT(a), NOT(b)))"},
      {"a T b", "NOT(SINCE(NOT(a), NOT(b)))"},
      {"a V [0, 3] b", "NOT(BOUNDED_UNTIL(UNTIL(NOT(a), NOT(b)), TWODOTS(0, 3)))"},
      {"a T [1, +oo] b", "NOT(BOUNDED_SINCE(SINCE(NOT(a), NOT(b)), TWODOTS(1, +oo)))"},
      {"a U within [0, 2] b", "BOUNDED_UNTIL(UNTIL(a, b), TWODOTS(0, 2))"},
      {"a S [0, 1] b", "BOUNDED_SINCE(SINCE(a, b), TWODOTS(0, 1))"},
      {"G [0, 5] a", "OP_GLOBAL(a, TWODOTS(0, 5))"},
      {"F within [1, inf] a", "OP_FUTURE(a, TWODOTS(1, +oo))"},
      {"H [0,1] a", "OP_HISTORICAL(a, TWODOTS(0, 1))"},
      {"O [0, 1] a", "OP_ONCE(a, TWODOTS(0, 1))"},
      {"never a", "OP_GLOBAL(NOT(a))"},
      {"never [0, 1] a", "OP_GLOBAL(NOT(a), TWODOTS(0, 1))"},
      {"X a", "OP_NEXT(a)"},
      {"Y a", "OP_PREC(a)"},
      {"X~ a", "OP_TIMED_NEXT(a)"},
      {"Y~ a", "OP_TIMED_PREC(a)"},
      {"O a", "OP_ONCE(a)"},
      {"H a", "OP_HISTORICAL(a)"},
      {"F a", "OP_FUTURE(a)"},
      {"not a", "NOT(a)"},
      {"a xor b | c or d", "OR(OR(XOR(a, b), c), d)"},
      {"a iff b <-> c", "IFF(IFF(a, b), c)"},
      {"a implies b", "IMPLIES(a, b)"},
      {"a != b | c <= d", "OR(NOTEQUAL(a, b), LE(c, d))"},
      {"time_until(e) = 1 & time_since(e) != 2 & time_until(e) <= 3 & time_since(e) > 4",
       "AND(AND(AND(EQUAL(TIME_UNTIL(e), 1), NOTEQUAL(TIME_SINCE(e), 2)), LE(TIME_UNTIL(e), 3)), "
       "GT(TIME_SINCE(e), 4))"},
      {"time_until(e) < 3", "LT(TIME_UNTIL(e), 3)"},
      {"(time_since(e)) >= 1 & b", "AND(GE(TIME_SINCE(e), 1), b)"},
      {"a at next b", "AT_NEXT(a, b)"},
      {"a at last b", "AT_LAST(a, b)"},
      {"STEP & x", "AND(OP_NEXT(TRUE), x)"},
      {"a -> b ? c : d", "IFTHENELSE(COLON(IMPLIES(a, b), c), d)"},
      {"a ? b : c & d", "IFTHENELSE(COLON(a, b), AND(c, d))"},
      {"a ? b : c -> d", "IMPLIES(IFTHENELSE(COLON(a, b), c), d)"},
      {"a ? b : c ? d : e", "IFTHENELSE(COLON(IFTHENELSE(COLON(a, b), c), d), e)"},
      {"X a U b", "UNTIL(OP_NEXT(a), b)"},
      {"X a = b", "OP_NEXT(EQUAL(a, b))"},
      {"a + b * c - d / e mod f", "MINUS(PLUS(a, TIMES(b, c)), MOD(DIVIDE(d, e), f))"},
      {"a << 1 >> 2", "RSHIFT(LSHIFT(a, 1), 2)"},
      {"-a + b", "PLUS(UMINUS(a), b)"},
      {"- - a", "UMINUS(UMINUS(a))"},
      {"+3", "3"},
      {"a[1]", "ARRAY(a, 1)"},
      {"a[1..3]", "ARRAY(a, TWODOTS(1, 3))"},
      {"a[7 : 0]", "BIT_SELECTION(a, COLON(7, 0))"},
      {"a.b.c", "DOT(DOT(a, b), c)"},
      {"bool(a)", "CAST_BOOL(a)"},
      {"word1(a)", "CAST_WORD1(a)"},
      {"signed(a)", "CAST_SIGNED(a)"},
      {"unsigned(a)", "CAST_UNSIGNED(a)"},
      {"next(a) = 1", "EQUAL(NEXT(a), 1)"},
      {"der(x) = 1", "EQUAL(DER(x), 1)"},
      {"extend(a, 2)", "EXTEND(a, 2)"},
      {"resize(a, 2)", "WRESIZE(a, 2)"},
      {"READ(a, 1)", "WAREAD(a, 1)"},
      {"WRITE(a, 1, 2)", "WAWRITE(a, WAWRITE(1, 2))"},
      {"CONSTARRAY(typeof(a), 0)", "CONST_ARRAY(TYPEOF(a), 0)"},
      {"case a : 1; b : 2; esac", "CASE(COLON(a, 1), CASE(COLON(b, 2), FAILURE))"},
      {"count(a, b)", "COUNT([a, b])"},
      {"count(for 0 <= i < 3, a[i])", "ZCOUNT([ARRAY(a, i)], [LE(0, i) . LT(i, 3)])"},
      {"sin(x) + cos(x) + tan(x) + ln(x) + exp(x) + asin(x) + acos(x) + atan(x) + sqrt(x)", "PLUS(PLUS(PLUS(PLUS(PLUS(PLUS(PLUS(PLUS(SIN(x), COS(x)), TAN(x)), LN(x)), EXP(x)), ASIN(x)), ACOS(x)), ATAN(x)), SQRT(x))"},
      {"pow(x, 2)", "POW(x, 2)"},
      {"f(x)", "NFUNCTION(f, [x])"},
      {"uwconst(3, 4) = swconst(1, 2)", "EQUAL(UWCONST(3, 4), SWCONST(1, 2))"},
      {"sizeof(a) + toint(b)", "PLUS(WSIZEOF(a), CAST_TOINT(b))"},
      {"0ub4_1010 = a", "EQUAL(UWORD, a)"},
      {"F'1/2 + 1.5 + 2e3 + pi", "PLUS(PLUS(PLUS(F'1/2, 1.5), 2e3), PI)"},
      {"big_or(for 0 <= i < n, a[i])", "BIG_OR(ARRAY(a, i), [LE(0, i) . LT(i, n)])"},
      {"big_and(for 1 < i <= n * 2, G a[i])", "BIG_AND(OP_GLOBAL(ARRAY(a, i)), [LT(1, i) . LE(i, TIMES(n, 2))])"},
      {"TRUE & false", "AND(TRUE, FALSE)"},
      {"\"quoted name\" = 1", "EQUAL(\"quoted name\", 1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(formula(c.text), c.tree) << c.text;
}

// Both kinds of list put an entry's bounds in a list of pairs with or without parentheses, unlike
// the references after REFINEDBY.
TEST_F(GrammarTest, PropertyIdsAndParameterAssignments)
{
  // An identifier without bounds is a bare element; one with bounds becomes a list headed by the
  // identifier. Signed bounds are folded into numbers here: -1 prints as -1, not UMINUS(1), and +3
  // as 3.
  const Case ids[] = {
      {"p", "[p]"},
      {"p, q for 0 <= i < 2", "[p, [q, [LE(0, i) . LT(i, 2)]]]"},
      {"a.b (for -1 < i <= 2, 0 <= j < +3)", "[[DOT(a, b), [LT(-1, i) . LE(i, 2)], [LE(0, j) . LT(j, 3)]]]"},
  };
  for (const Case& c : ids) EXPECT_EQ(prop_ids(c.text), c.tree) << c.text;
  // The bounds are the right child of PASSIGN, absent when there is no "for". The row with "0 <= j
  // < i" shows that a bound may name another index.
  const Case assignments[] = {
      {"c.n = 3", "[PASSIGN(EQDEF(DOT(c, n), 3))]"},
      {"n = TRUE, m = 0ud8_3", "[PASSIGN(EQDEF(n, TRUE)), PASSIGN(EQDEF(m, UWORD))]"},
      {"a.n = 2 for 0 <= i < 3", "[PASSIGN(EQDEF(DOT(a, n), 2), [[LE(0, i) . LT(i, 3)]])]"},
      {"n[i] = 1 (for 0 <= i < 2, 0 <= j < i)", "[PASSIGN(EQDEF(ARRAY(n, i), 1), [[LE(0, i) . LT(i, 2)], [LE(0, j) . LT(j, i)]])]"},
      {"n = 1.5", "[PASSIGN(EQDEF(n, 1.5))]"},
  };
  for (const Case& c : assignments) EXPECT_EQ(params(c.text), c.tree) << c.text;
}

// Each node carries the line of the token the grammar names for it.
TEST_F(GrammarTest, LineNumbers)
{
  // ASSERT stops the test if the text is rejected, because the walks below need a tree. Each line
  // break in the text matters: moving one shifts the expected numbers after it.
  ASSERT_NE(spec("@requires\ndiscrete-time\n"
                 "COMPONENT c\n"
                 "INTERFACE\n"
                 "  IN PORT x\n : boolean\n noncontinuous;\n"  // 5-7
                 "  y : real\n noncontinuous;\n"                // 8-9
                 "  CONTRACT k\n assume : a\n V b;\n guarantee : a\n T\n b;\n"),  // 10-15
            "FAIL");
  node_ptr req = car(zelk_parsed);
  EXPECT_EQ(node_get_lineno(req), 1);
  node_ptr comp = car(cdr(zelk_parsed));
  EXPECT_EQ(node_get_lineno(comp), 3);
  // The right child of COMPONENT is the pair of items and refinement; its left side is the item
  // list.
  node_ptr items = car(cdr(comp));
  // With "PORT" both port nodes carry the line of ":", without it the line
  // of "noncontinuous".
  node_ptr x = car(items);
  EXPECT_EQ(node_get_lineno(x), 6);
  EXPECT_EQ(node_get_lineno(cdr(x)), 6);
  // This is NON_CONTINUOUS, which has the line of its own keyword even where the ports around it
  // have the line of ":".
  EXPECT_EQ(node_get_lineno(cdr(cdr(x))), 7);
  node_ptr y = car(cdr(items));
  EXPECT_EQ(node_get_lineno(y), 9);
  EXPECT_EQ(node_get_lineno(cdr(y)), 9);
  // Releases: all four nodes carry "V"; triggered: the inner negations carry
  // the lines of their operands.
  node_ptr body = cdr(car(cdr(cdr(items))));
  // `body` is the contract's pair, so car is the assumption "a V b" and cdr the guarantee "a T b".
  // Each is a NOT over UNTIL or SINCE, whose two children are the inner negations.
  node_ptr v = car(body);
  EXPECT_EQ(node_get_lineno(v), 12);
  EXPECT_EQ(node_get_lineno(car(car(v))), 12);
  node_ptr tr = cdr(body);
  EXPECT_EQ(node_get_lineno(tr), 14);
  EXPECT_EQ(node_get_lineno(car(car(tr))), 13);
  EXPECT_EQ(node_get_lineno(cdr(car(tr))), 15);

  ASSERT_NE(formula("a\nV\n[0,\n1] b"), "FAIL");
  node_ptr until = car(car(zelk_parsed));
  EXPECT_EQ(node_get_lineno(car(until)), 1);  // both inner negations: the line of l
  EXPECT_EQ(node_get_lineno(cdr(until)), 1);
  EXPECT_EQ(node_get_lineno(cdr(car(zelk_parsed))), 3);  // the bound: line of "["
  ASSERT_NE(formula("G\nwithin\n[0, 1] a"), "FAIL");
  EXPECT_EQ(node_get_lineno(cdr(zelk_parsed)), 2);  // "within" when present
  // A binary node takes the line of its operator, not of its first operand.
  ASSERT_NE(formula("a\n+\nb"), "FAIL");
  EXPECT_EQ(node_get_lineno(zelk_parsed), 2);
  ASSERT_NE(formula("f\n(x)"), "FAIL");
  EXPECT_EQ(node_get_lineno(zelk_parsed), 2);  // NFUNCTION: the line of "("

  // Each token has its own line, 1 for "SUB" to 9 for "C;", so a number identifies exactly one
  // token.
  ASSERT_NE(refinement_item("SUB\ns\n:\narray\n(\n3\n)\nof\nC;"), "FAIL");
  // The walk goes from the specification to the component, past the interface to the refinement,
  // and into its first item.
  node_ptr arr = car(car(cdr(cdr(car(cdr(zelk_parsed))))));
  EXPECT_EQ(node_get_lineno(arr), 8);                      // "of"
  EXPECT_EQ(node_get_lineno(cdr(arr)), 4);                 // ARRAY_TYPE: "array"
  EXPECT_EQ(node_get_lineno(car(cdr(arr))), 5);            // TWODOTS: "("
  EXPECT_EQ(node_get_lineno(car(car(cdr(arr)))), 3);       // the 0: ":"
}

// These checks compare node pointers, since a printed tree looks the same whether a node is shared
// or copied.
TEST_F(GrammarTest, SharedAndInternedNodes)
{
  // abs(x): the condition and the then-branch share the node of x.
  ASSERT_NE(formula("abs(x)"), "FAIL");
  node_ptr test = car(zelk_parsed);
  EXPECT_EQ(car(car(test)), cdr(test));
  // The operand of UMINUS in the else-branch is the same node as well.
  EXPECT_EQ(car(car(test)), car(cdr(zelk_parsed)));
  // Enumeration values are interned: equal values are one node.
  ASSERT_NE(interface_item("x : {a, b, a, 1, +1};"), "FAIL");
  // The walk passes the component, its first interface item, PORT and SCALAR to reach the value
  // list.
  node_ptr values = car(cdr(cdr(car(car(cdr(car(cdr(zelk_parsed))))))));
  std::vector<node_ptr> v;
  for (node_ptr l = values; l != nullptr; l = cdr(l)) v.push_back(car(l));
  // Interning does not drop duplicates: all five values keep their place in the list. ASSERT
  // protects the indexing below.
  ASSERT_EQ(v.size(), 5u);  // 1, 1, a, b, a (newest first)
  // "1" and "+1" give the same node, so the plus sign is gone before the value is interned.
  EXPECT_EQ(v[0], v[1]);
  EXPECT_EQ(v[2], v[4]);
  EXPECT_NE(v[2], v[3]);
  // Refined-by items with a bound are hash-consed bodies.
  ASSERT_NE(refinement_item("CONTRACT c REFINEDBY s.c if g, t.c for 0 <= i < 1;"), "FAIL");
  // `left` reads the first child directly, as car does; here it is the refinement's item list. The
  // right child of its first item is the list of references.
  node_ptr rb = cdr(car(cdr(cdr(car(cdr(zelk_parsed))))->left));
  EXPECT_EQ(node_get_type(car(rb)), ZELK_REFINEDBY_BODY);
  // Looking up the same type and children must return the very node in the tree, which holds only
  // if the parser created it through the node manager's table. The reference tested is the first
  // one, "s.c if g".
  EXPECT_EQ(NodeMgr_find_node(t.nodes(), ZELK_REFINEDBY_BODY, car(car(rb)), cdr(car(rb))), car(rb));
}

TEST_F(GrammarTest, DeprecatedCaseConditionOne)
{
  // Without the option the literal 1 stays a number in the condition. This must run before the
  // option is switched on in the next line.
  EXPECT_EQ(formula("case 1 : a; esac"), "CASE(COLON(1, a), FAILURE)");
  set_bool("backward_compatibility", true);
  // Empties the captured error text, so that what is read later comes only from the parses that
  // follow.
  t.take_err();
  // Setting another input file name makes the check below meaningful: the warning must name the
  // command line and not m.ctr.
  set_input_file(OptsHandler_of(t.env), "m.ctr");
  // The "1" stands on the second line of the text, which is the line the warning has to report.
  EXPECT_EQ(spec("COMPONENT c INTERFACE REFINEMENT INIT case\n1 : a; esac"),
            "[-, COMPONENT(c, [- . REFINEMENT([INIT(CASE(COLON(TRUE, a), FAILURE))])])]");
  // The banner may come before the warning on this first use, so the test searches the text
  // instead of comparing all of it.
  std::string err = t.take_err();
  // The string reader names the command line; the deprecation banner is
  // printed once in the process.
  EXPECT_NE(err.find("WARNING (file <command-line>, line 2) : Deprecated use of \"1\" for case condition\n"),
            std::string::npos)
      << err;
  // Each deprecated condition is replaced and reported separately: two conditions on one line give
  // two identical warnings.
  EXPECT_EQ(formula("case 1 : a; 1 : b; esac"), "CASE(COLON(TRUE, a), CASE(COLON(TRUE, b), FAILURE))");
  err = t.take_err();
  EXPECT_EQ(err.find("deprecate ***"), std::string::npos);
  // With the banner already printed by the earlier parse, the captured text can be compared in
  // full.
  EXPECT_EQ(err, "WARNING (file <command-line>, line 1) : Deprecated use of \"1\" for case condition\n"
                 "WARNING (file <command-line>, line 1) : Deprecated use of \"1\" for case condition\n");
}

}  // namespace
