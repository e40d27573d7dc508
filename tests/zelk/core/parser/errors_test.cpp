// Parse-error reports: syntax errors with line and token, operator-position
// violations with the offending expression, the scanner's traps, batch mode,
// and hostile input.
#include <string>

#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk_parser_fixture.h"

namespace {

using ErrorsTest = ZelkParserTest;

struct Case {
  const char* text;
  const char* err;
};

// Broken specifications read from a string: the reader returns 1 (or a
// lexical error unwinds it) and prints exactly `err`.
TEST_F(ErrorsTest, BrokenSpecifications)
{
  const Case cases[] = {
      // Missing semicolons where the grammar needs them.
      {"COMPONENT c INTERFACE\n  x : boolean\n  y : boolean;", "\nline 3: at token \"y\": syntax error\n"},
      {"COMPONENT c INTERFACE REFINEMENT\n  SUB s : C\n  SUB t : D;", "\nline 3: at token \"SUB\": syntax error\n"},
      {"COMPONENT c INTERFACE REFINEMENT\n  CONNECTION x := a\n  SUB t : D;",
       "\nline 3: at token \"SUB\": syntax error\n"},
      {"COMPONENT c INTERFACE\n  CONTRACT k assume : a guarantee : b;",
       "\nline 2: at token \"guarantee\": syntax error\n"},
      // At least one component; nothing after an unfinished header.
      {"@requires discrete-time", "\nline 1: at token \"\": syntax error\n"},
      {"", "\nline 1: at token \"\": syntax error\n"},
      {"COMPONENT c", "\nline 1: at token \"\": syntax error\n"},
      // Single capitals are operators, reserved words fit no rule.
      {"COMPONENT c INTERFACE\n  X : boolean;", "\nline 2: at token \"X\": syntax error\n"},
      {"COMPONENT S system INTERFACE", "\nline 1: at token \"S\": syntax error\n"},
      {"COMPONENT c INTERFACE\n  in : boolean;", "\nline 2: at token \"in\": syntax error\n"},
      {"COMPONENT c INTERFACE REFINEMENT\n  REFINE k;", "\nline 2: at token \"REFINE\": syntax error\n"},
      {"COMPONENT c INTERFACE\n  CONTRACT k assume : exists x; guarantee : b;",
       "\nline 2: at token \"exists\": syntax error\n"},
      {"COMPONENT c INTERFACE\n  x : union;", "\nline 2: at token \"union\": syntax error\n"},
      // Arrays of sub-components have one dimension: a second one fits no rule.
      {"COMPONENT c INTERFACE REFINEMENT\n  SUB s : array(n) of array(m) of D;",
       "\nline 2: at token \"array\": syntax error\n"},
      {"COMPONENT c INTERFACE REFINEMENT\n  SUB s[1][2] : D;", "\nline 2: at token \"[\": syntax error\n"},
      {"COMPONENT c INTERFACE REFINEMENT\n  SUB s : array(2) of\n array(3) of D;",
       "\nline 3: at token \"array\": syntax error\n"},
      // A multi-word keyword swallows the start of the next word.
      {"COMPONENT c INTERFACE\n  x : array 3 of typeA;", "\nline 2: at token \"of type\": syntax error\n"},
      // An identifier swallows a following "-": "a->F b" is "a-" > (F b).
      {"COMPONENT c INTERFACE\n  CONTRACT k assume : a->F b; guarantee : b;",
       "\nfile <command-line>: line 2: syntax error: unexpected temporal operator in expr:\n F b\n"},
      // Illegal characters.
      {"COMPONENT c INTERFACE\n  x : boolean; #", "\nfile <command-line>: line 2: illegal character : \"#\"\n"},
      {"COMPONENT c INTERFACE\n  x : 0..3 % 2;", "\nfile <command-line>: line 2: illegal character : \"%\"\n"},
      {"COMPONENT c INTERFACE\n\n  x : boolean; ^", "\nfile <command-line>: line 3: illegal character : \"^\"\n"},
      // Operator positions.
      {"COMPONENT c INTERFACE REFINEMENT\n  TRANS next(next(x)) = 1;",
       "\nfile <command-line>: line 2: syntax error: unexpected 'next' operator in expr:\nnext(x)\n"},
      {"COMPONENT c INTERFACE REFINEMENT\n  INIT\n X p;",
       "\nfile <command-line>: line 3: syntax error: unexpected temporal operator in expr:\n X p\n"},
      {"COMPONENT c INTERFACE REFINEMENT\n  INVAR case G p : 1; esac = 1;",
       "\nfile <command-line>: line 2: syntax error: unexpected temporal operator in expr:\n G p\n"},
      {"COMPONENT c INTERFACE REFINEMENT\n  INIT next(x) = 1;",
       "\nfile <command-line>: line 2: syntax error: unexpected 'next' operator in expr:\nnext(x)\n"},
      {"COMPONENT c INTERFACE\n  CONTRACT k assume : a; guarantee : f(\nG x);",
       "\nfile <command-line>: line 3: syntax error: unexpected temporal operator in expr:\n G x\n"},
      // Only a plain or dotted name can be called.
      {"COMPONENT c INTERFACE\n  CONTRACT k assume : f[1](x); guarantee : b;",
       "\nline 2: at token \")\": incorrect DOT expression\n"},
      {"COMPONENT c INTERFACE\n  CONTRACT k assume : f[1:0](x); guarantee : b;",
       "\nline 2: at token \")\": incorrect DOT expression\n"},
  };
  for (const Case& c : cases) {
    t.take_err();
    int res = -1;
    t.fails([&] { res = ZelkParser_ReadJOVFromString(t.env, c.text, false); });
    EXPECT_NE(res, 0) << c.text;
    EXPECT_EQ(t.take_err(), c.err) << c.text;
  }
}

// What may appear where: lone formulas (every class allowed at the top) and
// the behaviour statements of a refinement.
TEST_F(ErrorsTest, OperatorPositions)
{
  struct Pos {
    const char* text;
    const char* tree;  // or the error message's first line
  };
  const Pos formulas[] = {
      {"G (x = 1)", "OP_GLOBAL(EQUAL(x, 1))"},
      {"(G x) = 1", "syntax error: unexpected temporal operator in expr:"},
      {"f(a & b)", "syntax error: unexpected boolean operator in expr:"},
      {"f(a + 1)", "NFUNCTION(f, [PLUS(a, 1)])"},
      {"f(next(x))", "NFUNCTION(f, [NEXT(x)])"},
      {"(a = b) = c", "syntax error: unexpected predicate operator in expr:"},
      {"!a = b", "syntax error: unexpected boolean operator in expr:"},  // (!a) = b
      {"a at next G b", "syntax error: unexpected temporal operator in expr:"},
      {"time_until(X e) < 1", "syntax error: unexpected temporal operator in expr:"},
      {"time_until(e & f) < 1", "LT(TIME_UNTIL(AND(e, f)), 1)"},
      {"sin(G x)", "syntax error: unexpected temporal operator in expr:"},
      {"x + (a & b) = 1", "syntax error: unexpected boolean operator in expr:"},
      {"(a ? G b : c)", "IFTHENELSE(COLON(a, OP_GLOBAL(b)), c)"},
  };
  for (const Pos& p : formulas) {
    t.take_err();
    std::string tree = formula(p.text);
    std::string err = t.take_err();
    if (tree == "FAIL") {
      EXPECT_NE(err.find(p.tree), std::string::npos) << p.text << "\n" << err;
    } else {
      EXPECT_EQ(tree, p.tree) << p.text;
    }
  }

  const Pos statements[] = {
      {"TRANS next(x) = 1", "TRANS(EQUAL(NEXT(x), 1))"},
      {"TRANS next(next(x)) = 1", "unexpected 'next' operator"},
      {"TRANS der(x) = 1", "unexpected 'der' operator"},
      {"INIT ((X p) ? a : b) = c", "INIT(EQUAL(IFTHENELSE(COLON(OP_NEXT(p), a), b), c))"},
      {"INIT X p", "unexpected temporal operator"},
      {"INIT (a at next b) = c", "INIT(EQUAL(AT_NEXT(a, b), c))"},
      {"INIT der(x) = 1", "unexpected 'der' operator"},
      {"INIT time_until(e) > 1", "INIT(GT(TIME_UNTIL(e), 1))"},
      {"TRANS time_until(e) > 1", "TRANS(GT(TIME_UNTIL(e), 1))"},
      {"URGENT a U b", "unexpected temporal operator"},
      {"FAIRNESS change(x)", "unexpected 'next' operator"},
      {"TRANS change(next(x))", "unexpected 'next' operator"},
      {"CONSTRAINT G der(x) = 1", "ZCONSTRAINT(OP_GLOBAL(EQUAL(DER(x), 1)))"},
      {"CONNECTION x := count(a, G b);", "unexpected temporal operator"},
      {"CONTRACT c REFINEDBY s.c if (X b);", "unexpected temporal operator"},
      {"CONTRACT c REFINEDBY s.c if (a & b);", "REFINEDBY(c, [RB_BODY([DOT(s, c) . AND(a, b)])])"},
  };
  for (const Pos& p : statements) {
    t.take_err();
    std::string tree = refinement_item(p.text);
    std::string err = t.take_err();
    if (tree == "FAIL") {
      EXPECT_NE(err.find(p.tree), std::string::npos) << p.text << "\n" << err;
    } else {
      EXPECT_EQ(tree, p.tree) << p.text;
    }
  }
}

TEST_F(ErrorsTest, TrapsThatStillParse)
{
  // An identifier keeps a following "-" and everything up to the next
  // separator: these read, but not as their writer meant.
  EXPECT_EQ(interface_item("x : 0..n-1;"), "DPORT(4, PORT(x, TWODOTS(0, n-1)))");
  EXPECT_EQ(formula("a->b"), "GT(a-, b)");
  EXPECT_EQ(formula("a - b"), "MINUS(a, b)");
  // Optional semicolons of behaviour statements.
  EXPECT_EQ(spec("COMPONENT c INTERFACE PARAMETER ASSUMPTIONS n > 0 REFINEMENT CONSTRAINT a VAR v : boolean "
                 "INIT v INVAR v TRANS v FAIRNESS v URGENT v"),
            "[-, COMPONENT(c, [[PARAM_ASSUMPTIONS(GT(n, 0))] . REFINEMENT([ZCONSTRAINT(a), VAR(v, BOOLEAN), "
            "INIT(v), INVAR(v), TRANS(v), JUSTICE(v), URGENT(v)])])]");
}

TEST_F(ErrorsTest, BatchModeEndsThroughTheErrorManager)
{
  set_batch(OptsHandler_of(t.env));
  // A string read: the report unwinds to the caller's recovery point.
  t.take_err();
  EXPECT_TRUE(t.fails([&] { ZelkParser_ReadJOVFromString(t.env, "a &", true); }));
  EXPECT_EQ(t.take_err(), "\nline 1: at token \"\": syntax error\n\n");
  EXPECT_TRUE(t.fails([&] { ZelkParser_ReadJOVFromString(t.env, "(G x) = 1", true); }));
  EXPECT_EQ(t.take_err(),
            "\nfile <command-line>: line 1: syntax error: unexpected temporal operator in expr:\n G x\n\n");
  // A file read closes its input and reports "Parser error".
  set_input_file(OptsHandler_of(t.env), "s.ctr");
  std::string path = write_file("s.ctr", "COMPONENT c\nINTERFACE x : ;\n");
  EXPECT_EQ(read_spec_file(path), -1);
  EXPECT_EQ(t.take_err(), "\nline 2: at token \";\": syntax error\n\n\nfile s.ctr: line 2: Parser error\n");
  unset_batch(OptsHandler_of(t.env));
  EXPECT_EQ(read_spec_file(path), 1);
  EXPECT_EQ(read_spec_file(write_file("t.ctr", "COMPONENT c INTERFACE")), 0);
}

TEST_F(ErrorsTest, HostileInput)
{
  // Nesting deeper than the parser stack allows ends with "memory exhausted".
  t.take_err();
  std::string deep = std::string(20000, '(') + "x" + std::string(20000, ')');
  EXPECT_EQ(formula(deep), "FAIL");
  EXPECT_EQ(t.take_err(), "\nline 1: at token \"(\": memory exhausted\n");
  // Moderate nesting parses, and a long operator chain is checked without
  // deep recursion, also when its report prints it.
  EXPECT_EQ(formula(std::string(2000, '(') + "x" + std::string(2000, ')')), "x");
  std::string chain = "x";
  for (int i = 0; i < 200000; ++i) chain += " & x";
  EXPECT_EQ(ZelkParser_ReadJOVFromString(t.env, chain.c_str(), true), 0);
  EXPECT_EQ(ZelkParser_ReadJOVFromString(t.env, ("G (" + chain + ")").c_str(), true), 0);
  t.take_err();
  EXPECT_EQ(ZelkParser_ReadJOVFromString(t.env, ("f(" + chain + ")").c_str(), true), 1);
  EXPECT_NE(t.take_err().find("unexpected boolean operator"), std::string::npos);
  // A chain some hundreds deep is still printed in full.
  std::string terms = "x0";
  for (int i = 1; i < 1500; ++i) terms += " & x" + std::to_string(i);
  EXPECT_EQ(ZelkParser_ReadJOVFromString(t.env, ("f(" + terms + ")").c_str(), true), 1);
  std::string full = t.take_err();
  EXPECT_NE(full.find("x1499"), std::string::npos);
  EXPECT_EQ(full.find("..."), std::string::npos);
  // Nested abs and min share their operands: checking stays linear, and a
  // report of such an expression is shortened instead of growing without
  // bound.
  std::string shared = "x";
  for (int i = 0; i < 60; ++i) shared = "min(abs(" + shared + "), y)";
  EXPECT_EQ(ZelkParser_ReadJOVFromString(t.env, (shared + " = 1").c_str(), true), 0);
  t.take_err();
  EXPECT_EQ(ZelkParser_ReadJOVFromString(t.env, ("f((" + shared + " = 1))").c_str(), true), 1);
  std::string err = t.take_err();
  EXPECT_NE(err.find("unexpected predicate operator"), std::string::npos);
  EXPECT_NE(err.find("..."), std::string::npos);
  EXPECT_LT(err.size(), 2000000u);
  std::string long_name(1000000, 'v');
  EXPECT_EQ(formula(long_name + " = 1"), "EQUAL(" + long_name + ", 1)");
  // Long lists keep the parser stack flat.
  std::string ports = "COMPONENT c INTERFACE";
  for (int i = 0; i < 30000; ++i) ports += " p" + std::to_string(i) + " : boolean;";
  EXPECT_NE(spec(ports), "FAIL");
  // Huge literals.
  t.take_err();
  EXPECT_EQ(formula(std::string(5000, '9') + " = x"), "FAIL");
  EXPECT_NE(t.take_err().find("illegal integer"), std::string::npos);
  EXPECT_EQ(formula("x = 2147483647"), "EQUAL(x, 2147483647)");
  EXPECT_EQ(formula("x = 2147483648"), "FAIL");
  EXPECT_NE(formula("x = " + std::string(100000, '1') + ".5"), "FAIL");
  EXPECT_EQ(formula("x = 0ud64_" + std::string(200, '9')), "FAIL");
  EXPECT_NE(interface_item("x : array (2147483647) of boolean;"), "FAIL");
  EXPECT_NE(interface_item("x : array (0) of boolean;"), "FAIL");
  // NUL and 0xFF bytes in a file; a directive with a huge line number.
  t.take_err();
  EXPECT_EQ(read_spec_file(write_file("nul.ctr", std::string("COMPONENT c\0INTERFACE", 21))), -1);
  EXPECT_NE(t.take_err().find("illegal character"), std::string::npos);
  EXPECT_EQ(read_spec_file(write_file("ff.ctr", "COMPONENT c INTERFACE x : boolean;\n\xff\xfe")), -1);
  EXPECT_NE(t.take_err().find("illegal character : \"\xff\""), std::string::npos);
  // A zero byte ends a one-line comment: what follows it is read.
  EXPECT_EQ(read_spec_file(write_file("c.ctr", std::string("COMPONENT c INTERFACE -- \0 x : boolean;\n", 40))), 0);
  EXPECT_EQ(show(zelk_parsed), "[-, COMPONENT(c, [[DPORT(4, PORT(x, BOOLEAN))]])]");
  EXPECT_EQ(read_spec_file(write_file("l.ctr", "# 99999999999999999999\nCOMPONENT c INTERFACE\n")), 0);
  // The number is clamped low enough that counting the lines after it
  // cannot overflow the counter (the sanitizer stopped on the next newline).
  t.take_err();
  EXPECT_EQ(read_spec_file(write_file("l2.ctr", "# 99999999999999999999\n\n\n@\n")), -1);
  EXPECT_NE(t.take_err().find("1073741825"), std::string::npos);
}

}  // namespace
