// Trees built by the model grammar: one small text per production, with the
// structure it must give.
#include <string>
#include <vector>

#include "parser_fixture.h"
#include "tarvo/core/parser/parser.h"

namespace {

// Feeds short model texts to the parser and compares the printed form of the resulting tree with
// an expected string, so a row fails when a node kind, the nesting or the order of a list changes.
// Tables of cases cover sections, expressions, CTL formulas, command items and types. Where print
// alone says too little, tests walk the tree with car and cdr to compare node pointers or line
// numbers. A whole-model read leaves its result in the global parsed_tree, which the next read
// replaces, so it is inspected right after each read. Options and collected error text are also
// shared between reads inside a test.
struct Case {
  const char* text;
  // The expected result, in most tables the printed tree. ClassChecks puts the expected error
  // message here instead, without the file and line prefix that its loop adds.
  const char* tree;
};

using GrammarTest = ParserTest;

TEST_F(GrammarTest, ModuleStructure)
{
  // ASSERT rather than EXPECT, because the lines after it take parsed_tree apart and make sense
  // only after a read that returned 0. Modules are listed last written first: main then sub in the
  // text gives sub then main in the tree.
  ASSERT_EQ(read_model("MODULE main MODULE sub"), 0);
  EXPECT_EQ(show(parsed_tree), "[MODULE(MODTYPE(sub)), MODULE(MODTYPE(main))]");
  ASSERT_EQ(read_model("@TIME_DOMAIN none\nMODULE m(a, b) INIT a MODULE n() INVAR b"), 0);
  // Two reversals are visible at once: n stands before m, and the parameters (a, b) of m become
  // [b, a]. The empty parentheses of n() leave no trace, so MODTYPE(n) looks the same as for a
  // module written without them. The @TIME_DOMAIN line adds no node either.
  EXPECT_EQ(show(parsed_tree), "[MODULE(MODTYPE(n), [INVAR(b)]), MODULE(MODTYPE(m, [b, a]), [INIT(a)])]");
  // Sections come last written first.
  ASSERT_EQ(read_model("MODULE main INIT a INVAR b TRANS c"), 0);
  // The car of a MODULE node is its MODTYPE and the cdr is its section list, so
  // cdr(car(parsed_tree)) is the body of the first module.
  EXPECT_EQ(show(cdr(car(parsed_tree))), "[TRANS(c), INVAR(b), INIT(a)]");
  // Formal parameters are shared atoms.
  ASSERT_EQ(read_model("MODULE m(p)"), 0);
  // From the inside out: the MODULE, its MODTYPE, the parameter list, the first parameter. The
  // comparison is between pointers, so a separate node that merely prints as p would fail.
  EXPECT_EQ(car(cdr(car(car(parsed_tree)))), t.atom("p"));
}

TEST_F(GrammarTest, TypicalModel)
{
  ASSERT_EQ(read_model("-- a two-state server\n"
                       "MODULE main\n"
                       "VAR\n"
                       "  request : boolean;\n"
                       "  state : {ready, busy};\n"
                       "ASSIGN\n"
                       "  init(state) := ready;\n"
                       "  next(state) := case\n"
                       "                   state = ready & request : busy;\n"
                       "                   TRUE : {ready, busy};\n"
                       "                 esac;\n"
                       "SPEC AG(request -> AF state = busy)\n"),
            0);
  // Three shapes worth knowing. ASSIGN is a left-nested AND chain that starts from an empty
  // operand, printed as "-". A case becomes nested CASE nodes, one per branch, closed by FAILURE.
  // Braces differ by place: as a type {ready, busy} is a SCALAR with a reversed list, as a value
  // it is UNION(ready, busy) in written order.
  EXPECT_EQ(show(car(parsed_tree)),
            "MODULE(MODTYPE(main), [SPEC(AG(IMPLIES(request, AF(EQUAL(state, busy))))), "
            "ASSIGN(AND(AND(-, EQDEF(SMALLINIT(state), ready)), EQDEF(NEXT(state), "
            "CASE(COLON(AND(EQUAL(state, ready), request), busy), CASE(COLON(TRUE, UNION(ready, busy)), FAILURE))))), "
            "VAR([COLON(state, SCALAR([busy, ready])), COLON(request, BOOLEAN)])])");
  // Nodes carry the lines they were read on; after a successful read the
  // line counter is back to 0.
  EXPECT_EQ(node_get_lineno(car(parsed_tree)), 2);
  EXPECT_EQ(node_get_lineno(car(cdr(car(parsed_tree)))), 12);
  EXPECT_EQ(tarvo_yylineno, 0);
}

TEST_F(GrammarTest, Sections)
{
  // List order depends on the production. Declarations, DEFINE bodies, CONSTANTS, PARSYNTH
  // parameters and PARSYNTH options come out reversed; array literals, function argument types,
  // KLTL agents and their variables keep the written order. Several keywords share a node:
  // FAIRNESS gives JUSTICE, MDEFINE gives DEFINE, CTLSPEC gives SPEC. An empty VAR, ASSIGN or
  // DEFINE is still a node, with nothing under it. For a property, IN m wraps the formula in
  // CONTEXT while the NAME becomes the second child.
  const Case cases[] = {
      {"ISA foo", "ISA(foo)"},
      {"VAR x : boolean; y : 0..3; m : sub(a, b);",
       "VAR([COLON(m, MODTYPE(sub, [b, a])), COLON(y, TWODOTS(0, 3)), COLON(x, BOOLEAN)])"},
      {"VAR", "VAR"},
      {"VAR p : process sub; q : s();",
       "VAR([COLON(q, MODTYPE(s)), COLON(p, PROCESS(MODTYPE(sub)))])"},
      {"VAR c : real noncontinuous;", "VAR([COLON(c, NON_CONTINUOUS(REAL))])"},
      {"VAR a[-1] : boolean; a.b.1 : integer; a[2] : word[8];",
       "VAR([COLON(ARRAY(a, 2), UNSIGNED_WORD(8)), COLON(DOT(DOT(a, b), 1), INTEGER), "
       "COLON(ARRAY(a, -1), BOOLEAN)])"},
      {"FROZENVAR", "FROZENVAR"},
      {"FROZENVAR f : boolean; g : 1..2;", "FROZENVAR([COLON(g, TWODOTS(1, 2)), COLON(f, BOOLEAN)])"},
      {"IVAR", "IVAR"},
      {"IVAR i : signed word[4];", "IVAR([COLON(i, SIGNED_WORD(4))])"},
      {"FUN", "FUN"},
      {"FUN f : integer * boolean -> real; g : real -> real;",
       "FUN([COLON(g, NFUNCTION_TYPE([REAL], REAL)), COLON(f, NFUNCTION_TYPE([INTEGER, BOOLEAN], REAL))])"},
      {"ASSIGN", "ASSIGN"},
      {"ASSIGN a := 1; b := 2;", "ASSIGN(AND(AND(-, EQDEF(a, 1)), EQDEF(b, 2)))"},
      {"ASSIGN init(x) := 0; next(x) := x + 1;",
       "ASSIGN(AND(AND(-, EQDEF(SMALLINIT(x), 0)), EQDEF(NEXT(x), PLUS(x, 1))))"},
      {"INIT x", "INIT(x)"},
      {"INVAR x = 1;", "INVAR(EQUAL(x, 1))"},
      {"TRANS next(x) = x", "TRANS(EQUAL(NEXT(x), x))"},
      {"URGENT next(x);", "URGENT(NEXT(x))"},
      {"FAIRNESS p", "JUSTICE(p)"},
      {"JUSTICE p;", "JUSTICE(p)"},
      {"COMPASSION (p, q);", "COMPASSION([p . q])"},
      {"DEFINE", "DEFINE"},
      {"DEFINE d := a & b; e := [1, next(x)];",
       "DEFINE([EQDEF(e, ARRAY_DEF([1, NEXT(x)])), EQDEF(d, AND(a, b))])"},
      {"MDEFINE", "DEFINE"},
      {"MDEFINE m := [[1, 2], [3, 4]];",
       "DEFINE([EQDEF(m, ARRAY_DEF([ARRAY_DEF([1, 2]), ARRAY_DEF([3, 4])]))])"},
      {"CONSTANTS ;", "CONSTANTS"},
      {"CONSTANTS a, b.c;", "CONSTANTS([DOT(b, c), a])"},
      {"SPEC AG p", "SPEC(AG(p))"},
      {"CTLSPEC AG p;", "SPEC(AG(p))"},
      {"SPEC NAME n := EF p IN m", "SPEC(CONTEXT(m, EF(p)), n)"},
      {"CTLSPEC NAME n := EF p", "SPEC(EF(p), n)"},
      {"LTLSPEC NAME p1 := G x", "LTLSPEC(OP_GLOBAL(x), p1)"},
      {"LTLSPEC F x IN m.s;", "LTLSPEC(CONTEXT(DOT(m, s), OP_FUTURE(x)))"},
      {"LTLSPEC G (next(x) = y)", "LTLSPEC(OP_GLOBAL(EQUAL(NEXT(x), y)))"},
      {"INVARSPEC y < 4 IN m", "INVARSPEC(CONTEXT(m, LT(y, 4)))"},
      {"INVARSPEC NAME i := next(x);", "INVARSPEC(NEXT(x), i)"},
      {"COMPUTE MIN [a, b]", "COMPUTE(MINU(a, b))"},
      {"COMPUTE NAME c := MAX [a, EF b] IN m[2]", "COMPUTE(CONTEXT(ARRAY(m, 2), MAXU(a, EF(b))), c)"},
      {"PSLSPEC NAME q := always (a -> next b);", "PSLSPEC(ALWAYS(IMPLIES(a, PSL_NEXT(b))), q)"},
      {"PSLSPEC case a : b; 1 : c; esac = d; -- note\n",
       "PSLSPEC(EQUAL(CASE(COLON(a, b), CASE(COLON(1, c), FAILURE)), d))"},
      {"PRED x > 3", "PRED(EQDEF(-, GT(x, 3)), 0)"},
      {"PRED [2] <p> := x > 3", "PRED(EQDEF(p, GT(x, 3)), 2)"},
      {"PRED [2] x;", "PRED(EQDEF(-, x), 2)"},
      {"PRED <p> := x", "PRED(EQDEF(p, x), 0)"},
      {"PRED p.q := x;", "PRED(EQDEF(DOT(p, q), x), 0)"},
      {"MIRROR v;", "MIRROR(v)"},
      {"DEFINE_PROPERTY d := INITIALLY_HOLDS(p, 1, 2)", "DEFINE_PROPERTY(INITIALLY_HOLDS(p, [1 . 2]), d)"},
      {"DEFINE_PROPERTY d := INITIALLY_OCCURS_AFTER(p, next(q), 1, 2);",
       "DEFINE_PROPERTY(INITIALLY_OCCURS_AFTER([p . NEXT(q)], [1 . 2]), d)"},
      {"DEFINE_PROPERTY d := ALWAYS_HOLDS_AFTER(p, q, DELAY_EVENT(r, 3), s)",
       "DEFINE_PROPERTY(ALWAYS_HOLDS_AFTER([p . q], [DELAY_EVENT(r, 3) . s]), d)"},
      {"PARSYNTH r := {a, b | G p, MAX(a), MONOPOS}",
       "PSYNTH_PROB(PSYNTH_PROB_BODY(COLON(PSYNTH_PROB_VALID([b, a], OP_GLOBAL(p)), [MONOPOS, MAXU(a)]), r))"},
      {"PARSYNTH r := {a | SAT F p, MIN(a), MONONEG} IN m;",
       "PSYNTH_PROB(CONTEXT(m, PSYNTH_PROB_BODY(COLON(PSYNTH_PROB_SAT([a], OP_FUTURE(p)), [MONONEG, MINU(a)]), r)))"},
      {"PARSYNTH r := {a | VALID X p}", "PSYNTH_PROB(PSYNTH_PROB_BODY(COLON(PSYNTH_PROB_VALID([a], OP_NEXT(p))), r))"},
      {"KLTLPROBLEM k := { RECALL 1; AGENT a := x, y; SPEC K [a] G p }",
       "KLTL_PROB(EQDEF(k, KLTL_PROB_BODY(1, [[KLTL_AGENT(a, [x, y])] . K(OP_GLOBAL(p), a)])))"},
      {"KLTLPROBLEM k := { RECALL -2; AGENT a := x; AGENT b := y; SPEC G p; } IN m",
       "KLTL_PROB(CONTEXT(m, EQDEF(k, KLTL_PROB_BODY(-2, [[KLTL_AGENT(a, [x]), KLTL_AGENT(b, [y])] . "
       "OP_GLOBAL(p)]))))"},
  };
  // EXPECT lets the loop go on after a bad row, and the streamed text tells which row it was.
  for (const Case& c : cases) EXPECT_EQ(section(c.text), c.tree) << c.text;
}

TEST_F(GrammarTest, SharedNodes)
{
  // Enumeration values and context paths are shared; a property IN context
  // keeps a fresh CONTEXT.
  ASSERT_EQ(read_model("MODULE main VAR x : {a, b.c, -1, TRUE}; INVARSPEC y IN m.s"), 0);
  // The section list of main. INVARSPEC was written last, so it is the car, and VAR is reached
  // through the cdr.
  node_ptr body = cdr(car(parsed_tree));
  // Step by step from cdr(body): the VAR node, its declaration list, the COLON of x, the SCALAR
  // type on its right, and then the list of values.
  node_ptr values = car(cdr(car(car(car(cdr(body))))));
  EXPECT_EQ(show(values), "[TRUE, -1, DOT(b, c), a]");
  // From here on nodes are compared by address with what the environment hands out for the same
  // value. The list is reversed, so TRUE comes first and a is the fourth cell.
  EXPECT_EQ(car(values), t.find(TRUEEXP));
  EXPECT_EQ(car(cdr(values)), t.num(-1));
  EXPECT_EQ(car(cdr(cdr(cdr(values)))), t.atom("a"));
  node_ptr ctx = car(car(body));
  // Only the path m.s is compared by address, not the CONTEXT node around it.
  EXPECT_EQ(car(ctx), t.find(DOT, t.atom("m"), t.atom("s")));
}

TEST_F(GrammarTest, Expressions)
{
  // Rows mixing two operators fix precedence and grouping. "::" binds tighter than "*", so a :: b
  // * c is TIMES(CONCATENATION(a, b), c); "|" and "xor" share a level and group to the left; "->"
  // and "at last" group to the right, "<->" to the left. In LTL, U binds tighter than "&", so p &
  // q U r is AND(p, UNTIL(q, r)), while "at next" is looser than "->".
  const Case cases[] = {
      {"a + b * c - d", "MINUS(PLUS(a, TIMES(b, c)), d)"},
      {"a :: b * c", "TIMES(CONCATENATION(a, b), c)"},
      {"x << 2 :: y", "LSHIFT(x, CONCATENATION(2, y))"},
      {"x >> 1", "RSHIFT(x, 1)"},
      {"a / b mod c", "MOD(DIVIDE(a, b), c)"},
      {"!a = b", "EQUAL(NOT(a), b)"},
      {"a = b = c", "EQUAL(EQUAL(a, b), c)"},
      {"a != b < c > d <= e >= f", "GE(LE(GT(LT(NOTEQUAL(a, b), c), d), e), f)"},
      {"a | b xor c & d", "XOR(OR(a, b), AND(c, d))"},
      {"a xnor b", "XNOR(a, b)"},
      {"a -> b -> c", "IMPLIES(a, IMPLIES(b, c))"},
      {"a <-> b <-> c", "IFF(IFF(a, b), c)"},
      {"a ? b : c ? d : e", "IFTHENELSE(COLON(a, b), IFTHENELSE(COLON(c, d), e))"},
      {"a ? b : c -> d", "IMPLIES(IFTHENELSE(COLON(a, b), c), d)"},
      {"a union b in c", "SETIN(UNION(a, b), c)"},
      {"x in {1..3, 5}", "SETIN(x, UNION(TWODOTS(1, 3), 5))"},
      {"{a}", "a"},
      {"{1, 2, 3}", "UNION(UNION(1, 2), 3)"},
      {"x in -2..+3", "SETIN(x, TWODOTS(-2, 3))"},
      {"-3", "UMINUS(3)"},
      {"+3", "3"},
      {"- ! a", "UMINUS(NOT(a))"},
      {"x[3:1][0]", "ARRAY(BIT_SELECTION(x, COLON(3, 1)), 0)"},
      {"self.a[i].1", "DOT(ARRAY(DOT(SELF, a), i), 1)"},
      {"a[-1]", "ARRAY(a, UMINUS(1))"},
      {"(a + b)[0]", "ARRAY(PLUS(a, b), 0)"},
      {"(a)[1:0]", "BIT_SELECTION(a, COLON(1, 0))"},
      {"signed word[8](x)", "CAST_SIGNED(CAST_TO_UNSIGNED_WORD(x, 8))"},
      {"unsigned word[8](x)", "CAST_TO_UNSIGNED_WORD(x, 8)"},
      {"case c : v; esac", "CASE(COLON(c, v), FAILURE)"},
      {"case c : v; d : w; esac", "CASE(COLON(c, v), CASE(COLON(d, w), FAILURE))"},
      {"f(a, b, c)", "NFUNCTION(f, [a, b, c])"},
      {"m.f(x)", "NFUNCTION(DOT(m, f), [x])"},
      {"abs(x)", "IFTHENELSE(COLON(GE(x, 0), x), UMINUS(x))"},
      {"min(a, b)", "IFTHENELSE(COLON(LT(a, b), a), b)"},
      {"max(a, b)", "IFTHENELSE(COLON(LT(a, b), b), a)"},
      {"floor(r) + bool(w) + next(x)", "PLUS(PLUS(FLOOR(r), CAST_BOOL(w)), NEXT(x))"},
      {"time_until(e) < time_since(e)", "LT(TIME_UNTIL(e), TIME_SINCE(e))"},
      {"word1(b) :: signed(u) :: unsigned(s)",
       "CONCATENATION(CONCATENATION(CAST_WORD1(b), CAST_SIGNED(u)), CAST_UNSIGNED(s))"},
      {"extend(w, 2) = resize(w, 4)", "EQUAL(EXTEND(w, 2), WRESIZE(w, 4))"},
      {"READ(WRITE(a, i, v), i)", "WAREAD(WAWRITE(a, WAWRITE(i, v)), i)"},
      {"CONSTARRAY(typeof(a), 0)", "CONST_ARRAY(TYPEOF(a), 0)"},
      {"CONSTARRAY(array word[2] of word[8], 0)", "CONST_ARRAY(ITYPE(WORDARRAY_TYPE(2, UNSIGNED_WORD(8))), 0)"},
      {"count(a, b, c)", "COUNT([a, b, c])"},
      {"TRUE & FALSE", "AND(TRUE, FALSE)"},
      {"PI * time", "TIMES(PI, TIME)"},
      {"uwconst(5, 8) + swconst(-1, 4)", "PLUS(UWCONST(5, 8), SWCONST(UMINUS(1), 4))"},
      {"sizeof(w) + toint(w)", "PLUS(WSIZEOF(w), CAST_TOINT(w))"},
      {"0ub8_1010 + 0sb8_1010", "PLUS(UWORD, SWORD)"},
      {"F'1/3 + f'2/3 + 1.5 + 2e10 + 1.5E-3", "PLUS(PLUS(PLUS(PLUS(f'1/3, f'2/3), 1.5), 2e10), 1.5E-3)"},
      {"sin(x) + pow(x, 2) + sqrt(x)", "PLUS(PLUS(SIN(x), POW(x, 2)), SQRT(x))"},
      // LTL and timed levels.
      {"p U q U r", "UNTIL(UNTIL(p, q), r)"},
      {"p & q U r", "AND(p, UNTIL(q, r))"},
      {"X a U b", "UNTIL(OP_NEXT(a), b)"},
      {"G a & b U c", "AND(OP_GLOBAL(a), UNTIL(b, c))"},
      {"! X p & q", "AND(NOT(OP_NEXT(p)), q)"},
      {"p S q", "SINCE(p, q)"},
      {"p V q", "NOT(UNTIL(NOT(p), NOT(q)))"},
      {"p T q", "NOT(SINCE(NOT(p), NOT(q)))"},
      {"F [2, +oo) p", "OP_FUTURE(p, TWODOTS(2, +oo))"},
      {"G [0, 5] H [1, 2] O [0, +oo) p",
       "OP_GLOBAL(OP_HISTORICAL(OP_ONCE(p, TWODOTS(0, +oo)), TWODOTS(1, 2)), TWODOTS(0, 5))"},
      {"F [1, 2] G [3, +oo) H [0, +oo) O [1, 1] p",
       "OP_FUTURE(OP_GLOBAL(OP_HISTORICAL(OP_ONCE(p, TWODOTS(1, 1)), TWODOTS(0, +oo)), TWODOTS(3, +oo)), "
       "TWODOTS(1, 2))"},
      {"p U [1, 2] q", "BOUNDED_UNTIL(UNTIL(p, q), TWODOTS(1, 2))"},
      {"p U [1, +oo) q", "BOUNDED_UNTIL(UNTIL(p, q), TWODOTS(1, +oo))"},
      {"p S [1, 2] q", "BOUNDED_SINCE(SINCE(p, q), TWODOTS(1, 2))"},
      {"p S [1, +oo) q", "BOUNDED_SINCE(SINCE(p, q), TWODOTS(1, +oo))"},
      {"p V [0, 3] q", "NOT(BOUNDED_UNTIL(UNTIL(NOT(p), NOT(q)), TWODOTS(0, 3)))"},
      {"p V [0, +oo) q", "NOT(BOUNDED_UNTIL(UNTIL(NOT(p), NOT(q)), TWODOTS(0, +oo)))"},
      {"p T [0, 3] q", "NOT(BOUNDED_SINCE(SINCE(NOT(p), NOT(q)), TWODOTS(0, 3)))"},
      {"p T [0, +oo) q", "NOT(BOUNDED_SINCE(SINCE(NOT(p), NOT(q)), TWODOTS(0, +oo)))"},
      {"Y Z H O p", "OP_PREC(OP_NOTPRECNOT(OP_HISTORICAL(OP_ONCE(p))))"},
      {"X~ Y~ p", "OP_TIMED_NEXT(OP_TIMED_PREC(p))"},
      {"a -> b at next c -> d", "AT_NEXT(IMPLIES(a, b), IMPLIES(c, d))"},
      {"a @F~ b", "AT_NEXT(a, b)"},
      {"a at last b @O~ c", "AT_LAST(a, AT_LAST(b, c))"},
  };
  // Some operators have no node of their own and are rewritten during the read. min(a, b) becomes
  // a < b ? a : b, max swaps the two results, and p V q becomes !(!p U !q), with time bounds kept
  // around the inner UNTIL. Unary plus vanishes, whereas -3 stays UMINUS(3), except for the range
  // bounds after "in", where -2..+3 holds the plain numbers -2 and 3. Word constants print only as
  // UWORD or SWORD, so their values are not checked here.
  for (const Case& c : cases) EXPECT_EQ(formula(c.text), c.tree) << c.text;
}

TEST_F(GrammarTest, CtlFormulas)
{
  // A CTL prefix operator takes in "=" but stops at "&": AG a = b & c is AND(AG(EQUAL(a, b)), c).
  // Between the brackets of E or A, U splits the text more loosely than the logical operators,
  // unlike the LTL U: in "p | q & r U s <-> ..." the whole disjunction is the left operand.
  const Case cases[] = {
      {"! AG ! a", "NOT(AG(NOT(a)))"},
      {"AG a = b & c", "AND(AG(EQUAL(a, b)), c)"},
      {"EX AX EF AF EG p", "EX(AX(EF(AF(EG(p)))))"},
      {"E [ p BU 1..3 q ]", "EBU(EU(p, q), TWODOTS(1, 3))"},
      {"A [ p BU 0..2 q ]", "ABU(AU(p, q), TWODOTS(0, 2))"},
      {"A [ p U q -> r -> s ]", "AU(p, IMPLIES(q, IMPLIES(r, s)))"},
      {"E [ p | q & r U s <-> t xor u xnor v ]", "EU(OR(p, AND(q, r)), IFF(s, XNOR(XOR(t, u), v)))"},
      {"EBF 0..5 p", "EBF(p, TWODOTS(0, 5))"},
      {"ABF 0..5 p | EBG 1..2 q | ABG -1..2 r", "OR(OR(ABF(p, TWODOTS(0, 5)), EBG(q, TWODOTS(1, 2))), ABG(r, TWODOTS(-1, 2)))"},
  };
  // Each formula travels through the CTLWFF command, which ends in ";". With no IN clause the
  // formula still gets a CONTEXT, whose path is empty, hence the fixed "CONTEXT(-, " around each
  // expected tree.
  for (const Case& c : cases)
    EXPECT_EQ(command(std::string("CTLWFF ") + c.text + " ;"), std::string("CTLWFF(CONTEXT(-, ") + c.tree + "))")
        << c.text;
}

TEST_F(GrammarTest, CommandItems)
{
  // In the WFF commands a path is built from an empty root, so IN m.sub gives DOT(DOT(-, m), sub),
  // whereas a property section of a model gives DOT(m, s) for IN m.s. COMPID takes the plain form
  // without the root. PREDICATES gathers its items in one reversed list.
  const Case cases[] = {
      {"INIT x ;", "INIT(x)"},
      {"FAIRNESS p ;", "JUSTICE(p)"},
      {"TRANS next(x) ;", "TRANS(NEXT(x))"},
      {"CONSTRAINT x ;", "CONSTRAINT(x)"},
      {"ITYPE boolean ;", "ITYPE(BOOLEAN)"},
      {"SIMPWFF a & b ;", "SIMPWFF(CONTEXT(-, AND(a, b)))"},
      {"SIMPWFF x IN m.sub ;", "SIMPWFF(CONTEXT(DOT(DOT(-, m), sub), x))"},
      {"NEXTWFF next(x) ;", "NEXTWFF(CONTEXT(-, NEXT(x)))"},
      {"CTLWFF AG p IN m.sub ;", "CTLWFF(CONTEXT(DOT(DOT(-, m), sub), AG(p)))"},
      {"LTLWFF G p ;", "LTLWFF(CONTEXT(-, OP_GLOBAL(p)))"},
      {"COMPWFF MIN [a, b] ;", "COMPWFF(CONTEXT(-, MINU(a, b)))"},
      {"COMPID m.x ;", "COMPID(DOT(m, x))"},
      {"PREDICATES PRED x; MIRROR v; PRED [1] y", "PREDS_LIST([PRED(EQDEF(-, y), 1), MIRROR(v), PRED(EQDEF(-, x), 0)])"},
      {"PARSYNTH r := {a | p} ;", "PSYNTH_PROB(PSYNTH_PROB_BODY(COLON(PSYNTH_PROB_VALID([a], p)), r))"},
  };
  for (const Case& c : cases) EXPECT_EQ(command(c.text), c.tree) << c.text;

  // The main context wraps the item in a shared CONTEXT node.
  node_ptr tree = nullptr;
  ASSERT_EQ(Parser_ReadSimpExprFromString(t.env, "x", &tree), 0);
  node_ptr ctx = car(tree);
  // Looks the node up by its own two children. A CONTEXT made outside the shared nodes would print
  // the same but have another address.
  EXPECT_EQ(ctx, t.find(CONTEXT, car(ctx), cdr(ctx)));
}

// A node built by a production carries the line of the symbol the
// production names, also when the symbols of the production are on
// different lines.
TEST_F(GrammarTest, LinesOfSeparatedSymbols)
{
  // "noncontinuous" on line 3, its ";" on line 4: the type node has line 4.
  ASSERT_EQ(read_model("MODULE main\nVAR x :\n real noncontinuous\n ;\n"), 0);
  // From the module: its section list, the VAR section, the declaration list, and the single COLON
  // declaration in it.
  node_ptr decl = car(car(car(cdr(car(parsed_tree)))));
  ASSERT_EQ(show(decl), "COLON(x, NON_CONTINUOUS(REAL))");
  EXPECT_EQ(node_get_lineno(decl), 2);
  EXPECT_EQ(node_get_lineno(cdr(decl)), 4);
  // Each further synthesis option is put in front of the list in a cell of
  // the line of its ",".
  ASSERT_EQ(read_model("MODULE main\nPARSYNTH r := {a | G p, MONOPOS\n,\n\n MONONEG}\n"), 0);
  // Down through PSYNTH_PROB and PSYNTH_PROB_BODY to the COLON, whose left side holds the
  // parameters and formula and whose right side is the option list.
  node_ptr options = cdr(car(car(car(cdr(car(parsed_tree))))));
  ASSERT_EQ(show(options), "[MONONEG, MONOPOS]");
  EXPECT_EQ(node_get_lineno(options), 3);
}

TEST_F(GrammarTest, Types)
{
  // Sizes and bounds stay unevaluated: word[2 + 2] keeps PLUS(2, 2). A signed number in an
  // enumeration is a plain number, -1 or 2, but as a range bound -1 is UMINUS(1), because bounds
  // are full arithmetic expressions. In those, "*", "mod" and "/" share one level and group to the
  // left, and the shifts are looser.
  const Case cases[] = {
      {"integer", "INTEGER"},
      {"Integer", "INTEGER"},
      {"real", "REAL"},
      {"Real", "REAL"},
      {"clock", "CLOCK"},
      {"word[4]", "UNSIGNED_WORD(4)"},
      {"Word[4]", "UNSIGNED_WORD(4)"},
      {"unsigned word[4]", "UNSIGNED_WORD(4)"},
      {"signed word[2 + 2]", "SIGNED_WORD(PLUS(2, 2))"},
      {"{a, b, -1, TRUE}", "SCALAR([TRUE, -1, b, a])"},
      {"{a.b, FALSE, +2}", "SCALAR([2, FALSE, DOT(a, b)])"},
      {"array 0..3 of array 1..2 of boolean", "ARRAY_TYPE(TWODOTS(0, 3), ARRAY_TYPE(TWODOTS(1, 2), BOOLEAN))"},
      {"array word[3] of boolean", "WORDARRAY_TYPE(3, BOOLEAN)"},
      {"array integer of real", "INTARRAY_TYPE(REAL)"},
      {"-1..n + 1", "TWODOTS(UMINUS(1), PLUS(n, 1))"},
      {"a :: b..c * d mod e / 2 << 1 >> 1",
       "TWODOTS(CONCATENATION(a, b), RSHIFT(LSHIFT(DIVIDE(MOD(TIMES(c, d), e), 2), 1), 1))"},
      {"! a..- b - c", "TWODOTS(NOT(a), MINUS(UMINUS(b), c))"},
      {"m.x[2]..(y)", "TWODOTS(ARRAY(DOT(m, x), 2), y)"},
  };
  for (const Case& c : cases) {
    // Reset for each row, so that no row can pass on the tree left by the one before.
    node_ptr tree = nullptr;
    EXPECT_EQ(Parser_ReadTypeFromString(t.env, c.text, &tree), 0) << c.text;
    EXPECT_EQ(show(tree), std::string("ITYPE(") + c.tree + ")") << c.text;
  }
  node_ptr tree = nullptr;
  ASSERT_EQ(Parser_ReadIdentifierExprFromString(t.env, "a.b[3]", &tree), 0);
  EXPECT_EQ(show(tree), "COMPID(ARRAY(DOT(a, b), 3))");
}

TEST_F(GrammarTest, ClassChecks)
{
  // Each section's class rejects operators it does not admit, at the line of
  // the offending node.
  const Case cases[] = {
      {"INIT next(x)", "unexpected 'next' operator"},
      {"TRANS next(next(x))", "unexpected 'next' operator"},
      {"SPEC AG (x = (EF y))", "unexpected CTL operator"},
      {"SPEC AG next(x)", "unexpected 'next' operator"},
      {"SPEC (E [ p U q ]) = r", "unexpected CTL operator"},
      {"INVAR time_until(x) < 3", "unexpected 'time_until' operator"},
      {"INVAR time_since(x)", "unexpected 'time_since' operator"},
      {"INVAR a at next b", "unexpected 'at next' operator"},
      {"INVAR a at last b", "unexpected 'at last' operator"},
      {"INVAR G p", "unexpected LTL operator (1)"},
      {"INVAR p U q", "unexpected LTL operator (2)"},
      {"INVAR p U [1, 2] q", "unexpected LTL operator (2)"},
      {"LTLSPEC K [a] G p", "unexpected KLTL operator"},
      {"LTLSPEC AG p", "unexpected CTL operator"},
      {"LTLSPEC (G p) = q", "unexpected LTL operator (1)"},
      {"LTLSPEC (G a) at next b", "unexpected LTL operator (1)"},
      {"KLTLPROBLEM k := { RECALL 1; AGENT a := x; SPEC G next(p) }", "unexpected 'next' operator"},
      {"INIT pow(x, next(y))", "unexpected 'next' operator"},
      {"DEFINE d := a[1](x);", "incorrect DOT expression"},
      {"VAR m : array 0..1 of sub;", "array of modules is no supported"},
  };
  for (const Case& c : cases) {
    // Empties the collected error text first; otherwise output of an earlier read would end up in
    // the exact comparison below.
    t.take_err();
    EXPECT_EQ(read_model(std::string("MODULE main\n") + c.text + "\n"), 1) << c.text;
    EXPECT_EQ(t.take_err(), std::string("\nfile stdin: line 2: ") + c.tree + "\n") << c.text;
  }
  // Admitted: next inside an LTL operand, K inside an epistemic problem, the
  // timed operators in LTL, next inside arithmetic of a DEFINE.
  EXPECT_NE(section("LTLSPEC G (next(x) = y)"), "FAIL");
  // These rows only rule out the result "FAIL"; the trees are not compared. The K row pairs with
  // the LTLSPEC K row in the table, which is refused: the same operator is accepted or not
  // depending on the section.
  EXPECT_NE(section("KLTLPROBLEM k := { RECALL 1; AGENT a := x; SPEC K [a] G p }"), "FAIL");
  EXPECT_NE(section("LTLSPEC time_until(x) < 3 at next F p"), "FAIL");
  EXPECT_NE(section("DEFINE d := next(x) + 1;"), "FAIL");
}

TEST_F(GrammarTest, OldCaseSyntax)
{
  // The option must be on before the text is read, since the condition 1 is turned into TRUE while
  // the tree is built. With it off, 1 stays a number, as the last check shows.
  set_bool("backward_compatibility", true);
  EXPECT_EQ(formula("case 1 : a; 1 : b; esac"), "CASE(COLON(TRUE, a), CASE(COLON(TRUE, b), FAILURE))");
  std::string err = t.take_err();
  EXPECT_NE(err.find("WARNING *** Option backward_compatibility (-old) is deprecate ***"), std::string::npos);
  // The warning is matched in two pieces, leaving the file name between them open.
  EXPECT_NE(err.find("WARNING (file "), std::string::npos);
  EXPECT_NE(err.find(", line 1) : Deprecated use of \"1\" for case condition\n"), std::string::npos);
  set_bool("backward_compatibility", false);
  EXPECT_EQ(formula("case 1 : a; esac"), "CASE(COLON(1, a), FAILURE)");
}

TEST_F(GrammarTest, PredicateNamedByExpression)
{
  // With this option on, a predicate without a name gets one made from its expression. Without it
  // the name stays empty, as in the PRED(EQDEF(-, GT(x, 3)), 0) row of Sections.
  set_bool("abstraction_use_expression_as_predicate_name", true);
  ASSERT_EQ(read_model("MODULE main PRED x > 3"), 0);
  node_ptr pred = car(cdr(car(parsed_tree)));
  // The car of PRED is the EQDEF, and the car of that is the name: a shared DOT with an empty left
  // side and a quoted text on the right.
  node_ptr name = car(car(pred));
  ASSERT_EQ(node_get_type(name), DOT);
  EXPECT_EQ(name, t.find(DOT, nullptr, cdr(name)));
  std::string text = show(cdr(name));
  // More than two characters means there is something between the quotes. The exact wording of the
  // name is left open; only the quotes and an x in it are required.
  EXPECT_GT(text.size(), 2u);
  EXPECT_EQ(text.front(), '"');
  EXPECT_EQ(text.back(), '"');
  EXPECT_NE(text.find('x'), std::string::npos);
}

TEST_F(GrammarTest, TimeDomain)
{
  // An untimed model reads time and clock as identifiers.
  EXPECT_EQ(section("VAR c : clock; DEFINE d := time;"), "sections: [DEFINE([EQDEF(d, time)]), VAR([COLON(c, MODTYPE(clock))])]");

  // Model and option must agree. With timed_enabled still off, asking for the discrete domain is
  // refused with -1, so this check and the first one of the test have to run before the option is
  // set.
  EXPECT_EQ(read_model("@TIME_DOMAIN discrete\nMODULE main"), -1);
  EXPECT_NE(t.take_err().find(
                "\nfile stdin: line 1: \nThe current model is untimed since no command line option -time has been "
                "specified.\nEither remove @TIME_DOMAIN or change the @TIME_DOMAIN to none or specify the -time "
                "command line option.\n"),
            std::string::npos);
  EXPECT_EQ(read_model("@TIME_DOMAIN sometimes\nMODULE main"), -1);
  EXPECT_NE(t.take_err().find("Unknown time domain (valid values are: none, discrete, continuous)"), std::string::npos);

  set_bool("timed_enabled", true);
  // A model without @TIME_DOMAIN counts as untimed, so the bare "MODULE main" that reads fine with
  // the option off is refused once it is on.
  EXPECT_EQ(read_model("MODULE main"), -1);
  EXPECT_NE(t.take_err().find("The current model is untimed but command line option -time has been specified."),
            std::string::npos);
  EXPECT_EQ(read_model("@TIME_DOMAIN continuous\nMODULE main VAR c : clock; DEFINE d := time;"), 0);
  // The same declarations as at the start of the test, now read as keywords: clock is the type
  // CLOCK instead of an instance of a module called clock, and time is TIME instead of an ordinary
  // name.
  EXPECT_EQ(show(cdr(car(parsed_tree))), "[DEFINE([EQDEF(d, TIME)]), VAR([COLON(c, CLOCK)])]");
}

}  // namespace
