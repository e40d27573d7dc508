// The scenario readers: trees of every item form and of the expression
// levels, the kind check, the parse modes, and broken inputs with their
// messages (scanner refusals unwind through "Parser error").
#include <functional>
#include <string>

#include "../parser/lumo_fixture.h"
#include "reading_cost.h"
#include "dravin/core/scenario/scenarioParser.h"
#include "dravin/core/scenario/scenarioSymbols.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"

namespace {

class ScenarioReader : public LumoTest {
 protected:
  // Scenario node types by name, everything else as the hybrid tests print.
  static std::string sshow(node_ptr n)
  {
    if (n == nullptr) return "-";
    const char* name = nullptr;
    switch (node_get_type(n)) {
    case DRAVIN_SCENARIO_MS: name = "MS"; break;
    case DRAVIN_SCENARIO_MSC: name = "MSC"; break;
    case DRAVIN_SCENARIO_EMSC: name = "EMSC"; break;
    case DRAVIN_SCENARIO_EVENT_BLOCK: name = "BLOCK"; break;
    case DRAVIN_SCENARIO_EVENT_CONDITION: name = "EC"; break;
    case DRAVIN_SCENARIO_NEXT_EVENT_CONDITION: name = "NEC"; break;
    case DRAVIN_SCENARIO_ABSTRACTION: name = "ABS"; break;
    case DRAVIN_SCENARIO_PREDICATE: name = "PRED"; break;
    case DRAVIN_SCENARIO_MIRROR: name = "MIRROR"; break;
    case DRAVIN_SCENARIO_BOUND: name = "BOUND"; break;
    case CONS: {
      std::string s = "[";
      for (node_ptr l = n; l != nullptr; l = cdr(l)) {
        s += sshow(car(l));
        if (cdr(l) == nullptr) break;
        if (node_get_type(cdr(l)) != CONS) {
          s += " . " + sshow(cdr(l));
          break;
        }
        s += ", ";
      }
      return s + "]";
    }
    case INVAR: return "INVAR(" + sshow(car(n)) + ")";
    default: return show(n);
    }
    return std::string(name) + "(" + sshow(car(n)) + ", " + sshow(cdr(n)) + ")";
  }

  // The item list read from a string, printed; "FAIL" when the read fails.
  std::string items(const std::string& text)
  {
    int res = -1;
    if (t.fails([&] { res = DravinScenarioParser_ReadScenarioFromString(t.env, text.c_str()); }) || res != 0)
      return "FAIL";
    return sshow(parsed_scenario_ast);
  }
  // The expression of "MS NAME s { INVAR <e> } IN p", or "FAIL".
  std::string invar(const std::string& e)
  {
    int res = -1;
    std::string text = "MS NAME s { INVAR " + e + " } IN p";
    if (t.fails([&] { res = DravinScenarioParser_ReadScenarioFromString(t.env, text.c_str()); }) || res != 0)
      return "FAIL";
    return show(car(car(cdr(car(parsed_scenario_ast)))));
  }
};

TEST_F(ScenarioReader, ItemForms)
{
  EXPECT_EQ(items("MS NAME p1 { INVAR TRUE } IN p1"), "[MS([p1 . p1], [INVAR(TRUE)])]");
  EXPECT_EQ(items("MS NAME s { INVAR i0; {EVENT := go; EVENT_CONDITION := c}; NEXT_EVENT_CONDITION n; "
                  "INVAR i1 } IN a.b[2]"),
            "[MS([s . ARRAY(DOT(a, b), 2)], [INVAR(i1), NEC(n, -), BLOCK(EVENT(go), EC(c, -)), INVAR(i0)])]");
  EXPECT_EQ(items("MSC NAME m { s1 && s2 && s3 }"), "[MSC(m, [s3, s2, s1])]");
  EXPECT_EQ(items("ESMC NAME e { TRUE; m1; x = 1 }"), "[EMSC(e, [EQUAL(x, 1), m1, TRUE])]");
  EXPECT_EQ(items("ESMC NAME e { TRUE; m1; x = 1; m2; FALSE }"),
            "[EMSC(e, [FALSE, m2, EQUAL(x, 1), m1, TRUE])]");
  EXPECT_EQ(items("ABSTRACTION (s1) { PREDICATE [1] x > 5; MIRROR [+2] y BOUND [3] z < 1 }"),
            "[ABS(s1, [BOUND(3, LT(z, 1)), MIRROR(2, y), PRED(1, GT(x, 5))])]");
  // Items come last written first; ";" between them is optional.
  EXPECT_EQ(items("MSC NAME a { s }; MSC NAME b { s } MSC NAME c { s };"),
            "[MSC(c, [s]), MSC(b, [s]), MSC(a, [s])]");
  EXPECT_EQ(items("MS NAME a.b { INVAR TRUE } IN p"), "[MS([DOT(a, b) . p], [INVAR(TRUE)])]");
  // The example of a complete scenario.
  EXPECT_EQ(items("MS NAME s1 { INVAR TRUE; {EVENT := go; EVENT_CONDITION := TRUE}; NEXT_EVENT_CONDITION TRUE; "
                  "INVAR x > 0 } IN p1; MS NAME s2 { INVAR TRUE } IN p2; MSC NAME m1 { s1 && s2 }; "
                  "ABSTRACTION (s1) { PREDICATE [1] x > 5; } ESMC NAME e1 { TRUE; m1; TRUE }"),
            "[EMSC(e1, [TRUE, m1, TRUE]), ABS(s1, [PRED(1, GT(x, 5))]), MSC(m1, [s2, s1]), "
            "MS([s2 . p2], [INVAR(TRUE)]), "
            "MS([s1 . p1], [INVAR(GT(x, 0)), NEC(TRUE, -), BLOCK(EVENT(go), EC(TRUE, -)), INVAR(TRUE)])]");
}

TEST_F(ScenarioReader, Trees)
{
  // The context of a sequence is shared; names are not.
  ASSERT_EQ(items("MS NAME a.b { INVAR TRUE } IN p.q; MS NAME a.b { INVAR TRUE } IN p.q"),
            "[MS([DOT(a, b) . DOT(p, q)], [INVAR(TRUE)]), MS([DOT(a, b) . DOT(p, q)], [INVAR(TRUE)])]");
  node_ptr first = car(car(parsed_scenario_ast));          // CONS(name, context)
  node_ptr second = car(car(cdr(parsed_scenario_ast)));
  EXPECT_EQ(cdr(first), cdr(second));
  EXPECT_NE(car(first), car(second));
}

TEST_F(ScenarioReader, ExpressionLevels)
{
  const std::pair<const char*, const char*> cases[] = {
      {"a -> b -> c", "IMPLIES(a, IMPLIES(b, c))"},
      {"a <-> b <-> c", "IFF(IFF(a, b), c)"},
      {"a | b ? x : y ? u : v", "IFTHENELSE(COLON(OR(a, b), x), IFTHENELSE(COLON(y, u), v))"},
      {"a | b & c xor d", "XOR(OR(a, AND(b, c)), d)"},
      {"a = b + 1 * c", "EQUAL(a, PLUS(b, TIMES(1, c)))"},
      {"x in 1..3 union {4, 5, 6}", "SETIN(x, UNION(TWODOTS(1, 3), UNION(UNION(4, 5), 6)))"},
      {"x in -2..+3", "SETIN(x, TWODOTS(-2, 3))"},
      {"-2 < x", "LT(UMINUS(2), x)"},
      {"x << 1 >> 2", "RSHIFT(LSHIFT(x, 1), 2)"},
      {"a - b - c mod 2", "MINUS(MINUS(a, b), MOD(c, 2))"},
      {"a :: b :: c", "CONCATENATION(CONCATENATION(a, b), c)"},
      {"! a.b[i]", "NOT(ARRAY(DOT(a, b), i))"},
      {"- a.b", "UMINUS(DOT(a, b))"},
      {"self.x = EVENT", "EQUAL(DOT(SELF, x), EVENT)"},
      {"p.EVENT = p.1", "EQUAL(DOT(p, EVENT), DOT(p, 1))"},
      {"w[3:0] = 0ub4_1010", "EQUAL(BIT_SELECTION(w, COLON(3, 0)), UWORD)"},
      {"0b8__1 = 0sd4__1", "EQUAL(UWORD, SWORD)"},  // digits may start with "_"
      {"abs(x) > f'1/2", "GT(IFTHENELSE(COLON(GE(x, 0), x), UMINUS(x)), f'1/2)"},
      {"min(a, b) = max(1.5, 2e3)", "EQUAL(IFTHENELSE(COLON(LT(a, b), a), b), IFTHENELSE(COLON(LT(1.5, 2e3), 2e3), 1.5))"},
      {"floor(r) = case a : 1; TRUE : 2; esac", "EQUAL(FLOOR(r), CASE(COLON(a, 1), CASE(COLON(TRUE, 2), FAILURE)))"},
      // Words of the model language that are no keyword here are names.
      {"boolean & G & integer", "AND(AND(boolean, G), integer)"},
  };
  for (const auto& [text, tree] : cases) EXPECT_EQ(invar(text), tree) << text;
}

TEST_F(ScenarioReader, Lines)
{
  ASSERT_NE(items("MS NAME s {\n INVAR x\n = 1;\n {EVENT := e;\n EVENT_CONDITION := TRUE};\n"
                  " NEXT_EVENT_CONDITION TRUE;\n INVAR TRUE } IN p"),
            "FAIL");
  node_ptr ms = car(parsed_scenario_ast);
  node_ptr body = cdr(ms);
  EXPECT_EQ(node_get_lineno(ms), 1);
  node_ptr block = car(cdr(cdr(body)));
  EXPECT_EQ(node_get_lineno(block), 4);
  EXPECT_EQ(node_get_lineno(car(block)), 4);          // EVENT
  EXPECT_EQ(node_get_lineno(cdr(block)), 5);          // EVENT_CONDITION
  EXPECT_EQ(node_get_lineno(car(cdr(body))), 6);      // NEXT_EVENT_CONDITION
  node_ptr first_invar = car(cdr(cdr(cdr(body))));
  EXPECT_EQ(node_get_lineno(first_invar), 2);
  EXPECT_EQ(node_get_lineno(car(first_invar)), 3);    // the "=" of x = 1
}

struct ErrorCase {
  const char* text;
  int result;  // the reader's result, -1 when the error unwound it
  const char* message;
};

TEST_F(ScenarioReader, BrokenInputs)
{
  const ErrorCase cases[] = {
      {"", 1, "\nfile F: line 1: at token \"\": syntax error\n"},
      {"SCENARIOWFF MSC NAME m { s }", 1,
       "\nfile F: line 1: at token \"SCENARIOWFF\": unexpected command encountered during parsing\n"},
      {"MS NAME s { INVAR\n next(x) = 1 } IN p", 1, "\nfile F: line 2: : unexpected 'next' operator\n"},
      {"MS NAME s { INVAR TRUE; {EVENT := e; EVENT_CONDITION := next(next(x))}; NEXT_EVENT_CONDITION TRUE;"
       " INVAR TRUE } IN p",
       1, "\nfile F: line 1: : unexpected 'next' operator\n"},
      {"ABSTRACTION (s) { BOUND [1] next(x) }", 1, "\nfile F: line 1: : unexpected 'next' operator\n"},
      {"MS NAME s { INVAR bool(x) } IN p", 1, "\nfile F: line 1: at token \"(\": syntax error\n"},
      {"MS NAME s { INVAR toint(x) } IN p", 1, "\nfile F: line 1: at token \"(\": syntax error\n"},
      {"MS NAME s { INVAR init(x) } IN p", 1, "\nfile F: line 1: at token \"init\": syntax error\n"},
      {"MS NAME s { INVAR x <<< 1 } IN p", 1, "\nfile F: line 1: at token \"<<<\": syntax error\n"},
      {"MS NAME s { INVAR (a + 1).b } IN p", 1, "\nfile F: line 1: : incorrect DOT expression\n"},
      {"MS NAME s { INVAR\n (a + 1)[2] } IN p", 1, "\nfile F: line 2: : incorrect ARRAY expression\n"},
      {"MS NAME s { INVAR TRUE }", 1, "\nfile F: line 1: at token \"\": syntax error\n"},
      {"MS NAME s { INVAR TRUE; } IN p", 1, "\nfile F: line 1: at token \"}\": syntax error\n"},
      {"MSC NAME m { }", 1, "\nfile F: line 1: at token \"}\": syntax error\n"},
      {"ESMC NAME e { TRUE; m }", 1, "\nfile F: line 1: at token \"}\": syntax error\n"},
      {"ABSTRACTION (s) { }", 1, "\nfile F: line 1: at token \"}\": syntax error\n"},
      {"ABSTRACTION (s) { PREDICATE [-1] x }", 1, "\nfile F: line 1: at token \"-\": syntax error\n"},
      {"MODULE main", 1, "\nfile F: line 1: at token \"MODULE\": syntax error\n"},
      {"MS NAME s { INVAR x @ y } IN p", -1, "\nfile F: line 1: illegal character : \"@\"\n\nfile F: line 1: Parser error\n"},
      {"\n#line 4\nMSC NAME m { s }", -1,
       "\nfile F: line 2: Unexpected preprocessor directive:\n #line 4\n\n\nfile F: line 2: Parser error\n"},
      {"MS NAME s { INVAR x = 99999999999 } IN p", -1,
       "\nfile F: line 1: illegal integer: \"99999999999\"\n\nfile F: line 1: Parser error\n"},
  };
  for (const ErrorCase& c : cases) {
    std::string path = write_file("s.scn", c.text);
    // The file reader names the file through the option input_file.
    set_input_file(OptsHandler_of(t.env), path.c_str());
    t.take_err();
    int res = -1;
    if (!t.fails([&] { res = DravinScenarioParser_ReadScenarioFromFile(t.env, path.c_str()); })) {
      EXPECT_EQ(res, c.result) << c.text;
    } else {
      EXPECT_EQ(-1, c.result) << c.text;
    }
    EXPECT_EQ(parsed_scenario_ast, nullptr) << c.text;
    std::string expected = c.message;
    for (size_t at; (at = expected.find("file F:")) != std::string::npos;)
      expected.replace(at, 7, "file " + path + ":");
    EXPECT_EQ(t.take_err(), expected) << c.text;
  }
}

TEST_F(ScenarioReader, FileReaders)
{
  std::string path = write_file("ok.scn", "-- a comment\nMSC NAME m { s } /-- block\n comment --/\n# 7 \"x\"\nMSC NAME n { s }");
  node_ptr items_read = dravin_scenario_pkg_parse_scenario(t.env, path.c_str());
  ASSERT_NE(items_read, nullptr);
  EXPECT_EQ(sshow(items_read), "[MSC(n, [s]), MSC(m, [s])]");
  EXPECT_EQ(node_get_lineno(car(items_read)), 7);
  EXPECT_EQ(std::string(get_input_file(OptsHandler_of(t.env))), path);

  // A missing file is refused through the caller's recovery point.
  t.take_err();
  EXPECT_TRUE(t.fails([&] { DravinScenarioParser_ReadScenarioFromFile(t.env, (dir + "/none").c_str()); }));
  EXPECT_NE(t.take_err().find("cannot open input file " + dir + "/none"), std::string::npos);
  // A failing parse through the package reader gives null.
  std::string bad = write_file("bad.scn", "MSC");
  EXPECT_EQ(dravin_scenario_pkg_parse_scenario(t.env, bad.c_str()), nullptr);

  // Through a pre-processor the same tree comes back, and no temporary file stays.
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  set_pp_list(opts, "cpp", t.env);
  std::string pp = write_file("pp.scn", "#define NAME_OF m\nMSC NAME NAME_OF { s }\n");
  EXPECT_EQ(DravinScenarioParser_ReadScenarioFromFile(t.env, pp.c_str()), 0);
  EXPECT_EQ(sshow(parsed_scenario_ast), "[MSC(m, [s])]");
  set_pp_list(opts, "", t.env);

  // The string reader names "<command-line>" and puts input_file back after
  // a parse, failed or not; a scanner refusal unwinds through it and leaves
  // "<command-line>" in place.
  set_input_file(opts, "keep.scn");
  EXPECT_EQ(DravinScenarioParser_ReadScenarioFromString(t.env, "MSC NAME m { s }"), 0);
  EXPECT_EQ(std::string(get_input_file(opts)), "keep.scn");
  EXPECT_EQ(DravinScenarioParser_ReadScenarioFromString(t.env, "MSC NAME m {"), 1);
  EXPECT_EQ(std::string(get_input_file(opts)), "keep.scn");
  t.take_err();
  EXPECT_TRUE(t.fails([&] { DravinScenarioParser_ReadScenarioFromString(t.env, "MSC NAME m { s @ }"); }));
  EXPECT_EQ(t.take_err(), "\nfile <command-line>: line 1: illegal character : \"@\"\n");
  EXPECT_EQ(std::string(get_input_file(opts)), "<command-line>");
  EXPECT_EQ(DravinScenarioParser_ReadScenarioFromString(t.env, "MSC NAME m { s }"), 0);
  // The scan buffer the unwind left behind stands in the way of no later
  // read, from a text or from a file.
  EXPECT_TRUE(t.fails([&] { DravinScenarioParser_ReadScenarioFromString(t.env, "MSC NAME m { s @ }"); }));
  t.take_err();
  EXPECT_EQ(DravinScenarioParser_ReadScenarioFromFile(t.env, path.c_str()), 0);
  EXPECT_EQ(sshow(parsed_scenario_ast), "[MSC(n, [s]), MSC(m, [s])]");
  EXPECT_EQ(DravinScenarioParser_ReadScenarioFromString(t.env, "MSC NAME k { s }"), 0);
  EXPECT_EQ(sshow(parsed_scenario_ast), "[MSC(k, [s])]");
}

// In batch mode a syntax error unwinds to the caller after the message.
TEST_F(ScenarioReader, BatchModeUnwinds)
{
  set_batch(OptsHandler_of(t.env));
  std::string path = write_file("b.scn", "MSC NAME m {");
  t.take_err();
  EXPECT_TRUE(t.fails([&] { DravinScenarioParser_ReadScenarioFromFile(t.env, path.c_str()); }));
  EXPECT_NE(t.take_err().find("syntax error"), std::string::npos);
  // The reader's state is clean for the next read.
  unset_batch(OptsHandler_of(t.env));
  EXPECT_EQ(items("MSC NAME m { s }"), "[MSC(m, [s])]");
}

// Reading is linear in the input: comments, read through the input routine,
// cost about four times as much for an input four times as long.
TEST_F(ScenarioReader, CostLinearInTheInput)
{
  using reading_cost::repeat;
  const std::string item = "MS NAME p1 { INVAR TRUE } IN p1\n";
  const struct {
    const char* what;
    std::function<std::string(int)> text;  // the input for k times the size
  } inputs[] = {
      {"one-line comment", [&](int k) { return "-- " + repeat("word ", (1 << 18) * k) + "\n" + item; }},
      {"multi-line comment", [&](int k) { return "/--\n" + repeat("two words\n", 2000 * k) + "--/\n" + item; }},
  };
  for (const auto& in : inputs) {
    const std::string paths[2] = {write_file("small.scn", in.text(1)), write_file("large.scn", in.text(4))};
    auto read = [&](int k) {
      int res = -1;
      t.fails([&] { res = DravinScenarioParser_ReadScenarioFromFile(t.env, paths[k == 1 ? 0 : 1].c_str()); });
      return res;
    };
    ASSERT_EQ(read(1), 0) << in.what << ": " << t.take_err();
    EXPECT_LT(reading_cost::growth([&](int k) { read(k); }), 8.0) << in.what;
  }
}

}  // namespace
