// The HRELTL logic without engines: type utilities, the reader and the
// compilation of HRELTL text, the fragment decision, the rewriting of event
// clocks, the operator check of expression positions, and the structure of
// the discretised module.
#include <functional>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "dravin/core/hreltl/hreltlWalkers.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/NodeWalker.h"
#include "dravin/core/hreltl/HrcDumperHreltl.h"
#include "dravin/core/hreltl/HreltlDiscretizer.h"
#include "dravin/core/hreltl/hreltlPreltl.h"
#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "dravin/core/dravin.h"
#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "dravin/core/parser/hreltlParser.h"
#include "hreltl_env.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/dependency/DependencyBase.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/parserInt.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"

namespace {

NodeMgr_ptr nodes(HreltlEnv& e) { return (NodeMgr_ptr)TarvoEnv_get_value(e.env, ENV_NODE_MGR); }
node_ptr sym_atom(HreltlEnv& e, const char* name) { return sym_intern(e.env, name); }
node_ptr T(HreltlEnv& e, int k, node_ptr a = nullptr, node_ptr b = nullptr) { return NodeMgr_find_node(nodes(e), k, a, b); }

// The formula of the first property of a problem read from text.
node_ptr formula_of(HreltlEnv& e, const std::string& text)
{
  Hreltl_ptr p = e.read(text);
  Olist_ptr props = Hreltl_get_hreltl_properties(p);
  node_ptr f = Olist_get_size(props) > 0 ? car((node_ptr)Oiter_element(Olist_first(props))) : nullptr;
  Hreltl_destroy(p);
  return f;
}

TEST(Hreltl, TypeUtilities)
{
  HreltlEnv e;
  node_ptr I = T(e, INTEGER), R = T(e, REAL), C = Hreltl_find_continuous_type(e.env), B = T(e, BOOLEAN);
  EXPECT_EQ(Hreltl_get_greater_type(I, C), C);
  EXPECT_EQ(Hreltl_get_greater_type(C, I), C);
  EXPECT_EQ(Hreltl_get_greater_type(R, I), R);
  EXPECT_EQ(Hreltl_get_greater_type(B, I), nullptr);
  EXPECT_EQ(Hreltl_get_greater_type(R, R), R);
  node_ptr mixed = Hreltl_find_int_symbolic_enum_type(e.env), pure = Hreltl_find_pure_symbol_enum_type(e.env);
  EXPECT_EQ(Hreltl_get_greater_type(pure, mixed), mixed);
  EXPECT_EQ(Hreltl_get_greater_type(R, C), C);
  EXPECT_EQ(Hreltl_get_greater_type(C, R), C);
  EXPECT_EQ(Hreltl_get_greater_type(I, mixed), mixed);
  EXPECT_EQ(Hreltl_get_greater_type(pure, I), nullptr);
  EXPECT_EQ(Hreltl_get_greater_type(C, mixed), nullptr);
  node_ptr one = T(e, NUMBER, NODE_FROM_INT(1)), two = T(e, NUMBER, NODE_FROM_INT(2));
  Hreltl_ptr p = e.read("VAR s : {on, 1}; t : {1, 2}; u : {on, off};");
  std::vector<node_ptr> types;
  for (Oiter it = HrcNode_get_state_variables_iter((HrcNode_ptr)p); !Oiter_is_end(it); it = Oiter_next(it)) {
    types.push_back(cdr((node_ptr)Oiter_element(it)));
  }
  Hreltl_destroy(p);
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(Hreltl_categorize_scalar_body(e.env, types[0]), pure);   // u (sections are read last first)
  EXPECT_EQ(Hreltl_categorize_scalar_body(e.env, types[1]), I);      // t
  EXPECT_EQ(Hreltl_categorize_scalar_body(e.env, types[2]), mixed);  // s
  node_ptr arr_c = T(e, ARRAY_TYPE, T(e, TWODOTS, one, two), C);
  node_ptr arr_r = T(e, ARRAY_TYPE, T(e, TWODOTS, one, two), R);
  EXPECT_EQ(HreltlNodeSymbType_continuous2real(e.env, arr_c), arr_r);
  EXPECT_EQ(HreltlNodeSymbType_continuous2real(e.env, arr_r), arr_r);
  EXPECT_TRUE(HreltlNodeSymbType_contains_continuous(e.env, arr_c));
  EXPECT_FALSE(HreltlNodeSymbType_contains_continuous(e.env, arr_r));
  EXPECT_TRUE(HreltlNodeSymbType_is_boolean(e.env, T(e, ARRAY_TYPE, T(e, TWODOTS, one, two), B)));
  EXPECT_EQ(Hreltl_canonize_type(e.env, Hreltl_find_event_type(e.env)), B);
  EXPECT_EQ(Hreltl_canonize_type(e.env, T(e, TWODOTS, one, two)), I);
  EXPECT_EQ(Hreltl_canonize_type(e.env, T(e, HRELTL_CONSTANT)), pure);
  EXPECT_EQ(Hreltl_canonize_type(e.env, arr_c), arr_c);
  // An event clock under next is not seen; under G it is.
  node_ptr tu = formula_of(e, "VAR a : boolean; x : real; CONSTRAINT time_until(a) < x");
  EXPECT_TRUE(hreltl_utils_contains_event_clock(T(e, OP_GLOBAL, tu)));
  EXPECT_FALSE(hreltl_utils_contains_event_clock(T(e, NEXT, tu)));
}

TEST(Hreltl, ReaderBuildsTheFormulasOfTheGrammar)
{
  HreltlEnv e;
  struct Case {
    const char* formula;
    const char* printed;
  } cases[] = {
      {"a W b", "((a U b) |  G a)"},
      {"a V b", "!(!a U !b)"},
      {"min(x, y) = max(x, y)", " (x < y ? x : y)  =  (x < y ? y : x) "},
      {"G x > 0 & F a", "( G x > 0 &  F a)"},
      {"a -> b -> a", "(a -> (b -> a))"},
      {"der(x) <= 2", "der(x)  <= 2"},
      {"time_since(a) >= 3", "time_since(a)  >= 3"},
      {"next((x)) = x + 1", "next(x) = x + 1"},
      {"STEP -> X a", "(STEP ->  X a)"},
      {"!G a & b", "(!( G a) & b)"},
      {"! G x > 0", "!( G x > 0)"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("VAR a : boolean; b : boolean; x : continuous; y : real;\nCONSTRAINT ") + c.formula;
    EXPECT_EQ(e.print(formula_of(e, text)), c.printed) << c.formula;
  }
  // An if-then-else is a whole operand on the left of "<->", "->" and a
  // further "?"; its last branch takes "|" and "&" in.
  const struct {
    const char* formula;
    int top;   // the node type at the top
    int left;  // the type of its left operand (0: not looked at)
  } shapes[] = {
      {"a ? b : a <-> b", IFF, IFTHENELSE},
      {"a ? b : a -> b", IMPLIES, IFTHENELSE},
      {"a ? b : a <-> b -> a", IMPLIES, IFF},
      {"a ? b : a ? a : b", IFTHENELSE, COLON},
      {"a -> b ? a : b | a", IFTHENELSE, COLON},
  };
  for (const auto& k : shapes) {
    node_ptr f = formula_of(e, std::string("VAR a : boolean; b : boolean;\nCONSTRAINT ") + k.formula);
    ASSERT_NE(f, nullptr) << k.formula;
    EXPECT_EQ(node_get_type(f), k.top) << k.formula;
    EXPECT_EQ(node_get_type(car(f)), k.left) << k.formula;
  }
  node_ptr chained = formula_of(e, "VAR a : boolean; b : boolean;\nCONSTRAINT a ? b : a ? a : b");
  EXPECT_EQ(node_get_type(car(car(chained))), IFTHENELSE);  // the condition of the outer "?"
  node_ptr last = formula_of(e, "VAR a : boolean; b : boolean;\nCONSTRAINT a -> b ? a : b | a");
  EXPECT_EQ(node_get_type(car(car(last))), IMPLIES);
  EXPECT_EQ(node_get_type(cdr(last)), OR);
}

TEST(Hreltl, ReaderRejectsMalformedText)
{
  HreltlEnv e;
  const std::vector<std::pair<const char*, const char*>> syntax = {
      {"VAR x : real; CONSTRAINT 3 < time_until(x > 1)", "syntax error"},
      {"VAR x : real; CONSTRAINT next(x + 1) = x", "syntax error"},
      {"VAR x : integer; DEFINE d := x + 1 > 2;", "syntax error"},
      {"VAR x : real CONSTRAINT x > 0", "syntax error"},
      {"VAR a : boolean; CONSTRAINT a;", "syntax error"},
      {"VAR x : integer; CONSTRAINT 3.a = 1", "incorrect DOT expression"},
      {"VAR x : real; FROZENVAR CONSTRAINT x > 0", "syntax error"},
      {"FROZENVAR", "syntax error"},
  };
  for (const auto& [text, message] : syntax) {
    EXPECT_EQ(Hreltl_parser_read_from_string(e.env, text), 1) << text;
    EXPECT_NE(e.take_err().find(message), std::string::npos) << text;
    EXPECT_EQ(hreltl_parsed, nullptr) << text;
  }
  // A line directive numbers its own line: the lines after "# 5" are 6, 7.
  EXPECT_EQ(Hreltl_parser_read_from_string(e.env, "# 5\nVAR x : real;\nCONSTRAINT x >"), 1);
  EXPECT_NE(e.take_err().find("line 7: at token \"\": syntax error"), std::string::npos);
  // Nesting beyond the parser's stack is refused, not followed down the
  // machine stack.
  std::string minus, next = "x", index = "x";
  for (int i = 0; i < 20000; ++i) {
    minus += "- ";
    next = "next(" + next + ")";
  }
  for (int i = 0; i < 20000; ++i) index += "[x";
  index += std::string(20000, ']');
  for (const std::string& deep : {std::string(20000, '(') + "a" + std::string(20000, ')'),
                                  std::string(20000, '!') + "a", minus + "x > 0", next + " = x", index + " = 1"}) {
    const std::string text = "VAR a : boolean; x : real; CONSTRAINT " + deep;
    EXPECT_EQ(Hreltl_parser_read_from_string(e.env, text.c_str()), 1);
    EXPECT_NE(e.take_err().find("memory exhausted"), std::string::npos);
  }
  // Four thousand parentheses are still read.
  EXPECT_EQ(Hreltl_parser_read_from_string(
                e.env, ("VAR a : boolean; CONSTRAINT " + std::string(4000, '(') + "a" + std::string(4000, ')')).c_str()),
            0)
      << e.take_err();
  // A range of a define negates its numbers themselves.
  EXPECT_EQ(Hreltl_parser_read_from_string(e.env, "VAR x : integer; DEFINE d := x = -2 .. 3;"), 0) << e.take_err();
  node_ptr body = cdr(car(car(car(hreltl_parsed))));  // DEFINE, first EQDEF, its body
  ASSERT_EQ(node_get_type(body), EQUAL);
  ASSERT_EQ(node_get_type(cdr(body)), TWODOTS);
  EXPECT_EQ(car(cdr(body)), T(e, NUMBER, NODE_FROM_INT(-2)));
  EXPECT_EQ(cdr(cdr(body)), T(e, NUMBER, NODE_FROM_INT(3)));
  // Accepted: VAR and IVAR alone, a sum on the right of a define's
  // comparison, an identifier swallowing a minus sign.
  EXPECT_EQ(Hreltl_parser_read_from_string(e.env, "VAR IVAR VAR x : real; CONSTRAINT x > 0"), 0) << e.take_err();
  EXPECT_EQ(Hreltl_parser_read_from_string(e.env, "VAR x : integer; DEFINE d := x > 2 + x;"), 0) << e.take_err();
  EXPECT_EQ(Hreltl_parser_read_from_string(e.env, "VAR a-b : boolean; CONSTRAINT a-b"), 0) << e.take_err();
  // A comment without its terminator runs to the end, with the warning of
  // the core comment skipper.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Hreltl_parser_read_from_string(e.env, "VAR a : boolean; /-- open\nCONSTRAINT a"), 0) << e.take_err();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n Warning: There is no terminator for multiline comment!\n");
  // A directive starts in the first column; "#" after a blank is an
  // illegal character.
  for (const auto& row : std::vector<std::pair<const char*, const char*>>{
           {"VAR x : real;\n#define X\n", "Unexpected preprocessor directive:\n #define X\n"},
           {"VAR x : real;\n  # 5\n", "illegal character : \"#\""}}) {
    const char* text = row.first;
    const char* message = row.second;
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(e.env), [&] { Hreltl_parser_read_from_string(e.env, text); })) << text;
    EXPECT_NE(e.take_err().find(message), std::string::npos) << text;
  }
  // Scanner errors are user errors of the error manager; every letter after
  // the "_" of a word constant belongs to the constant.
  for (const char* text : {"VAR x : real; CONSTRAINT x @ 1", "#define X\nVAR x : real;",
                           "VAR x : unsigned word[4]; CONSTRAINT x = 0ub4_1z"}) {
    EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(e.env), [&] { Hreltl_parser_read_from_string(e.env, text); }) == false)
        << text;
    e.take_err();
  }
}

// Formulas read from text carry the lines of their operators, so that a
// type error in a property names its line (here the sum on the fourth).
TEST(Hreltl, TypeErrorsNameTheLineOfTheProperty)
{
  HreltlEnv e;
  Hreltl_ptr p = e.read("VAR a : boolean;\nx : real;\nCONSTRAINT G (x > 0 &\n  (a + 1) > x)\nCONSTRAINT\n  x < a");
  SymbTable_ptr st = SymbTable_create(e.env);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "lines_layer", SYMB_LAYER_POS_BOTTOM);
  HrcFlattener_ptr fl = HrcFlattener_create(e.env, st, (HrcNode_ptr)p, layer);
  HrcFlattener_allow_symb_table_update(fl);
  HrcFlattener_populate_symbol_table(fl);
  HrcFlattener_destroy(fl);
  CheckerDravinHreltl_register(SymbTable_get_type_checker(st));
  std::vector<node_ptr> formulas;
  for (Oiter it = Hreltl_get_hreltl_properties_iter(p); !Oiter_is_end(it); it = Oiter_next(it)) {
    formulas.push_back(car((node_ptr)Oiter_element(it)));
  }
  ASSERT_EQ(formulas.size(), 2u);
  // The sections are held newest first.
  const std::pair<node_ptr, const char*> cases[] = {{formulas[1], ": line 4 :"}, {formulas[0], ": line 6 :"}};
  for (const auto& c : cases) {
    node_ptr const f = c.first;
    const char* const line = c.second;
    e.take_err();
    ErrorMgr_protect(ErrorMgr_of(e.env), [&] { TypeChecker_get_expression_type(SymbTable_get_type_checker(st), f, nullptr); });
    const std::string err = e.take_err();
    EXPECT_NE(err.find("TYPE ERROR"), std::string::npos) << err;
    EXPECT_NE(err.find(line), std::string::npos) << err;
  }
  SymbTable_destroy(st);
  Hreltl_destroy(p);
}

// The types the HRELTL checker gives: an event clock over a formula is
// continuous, over an integer an illegal operand; der keeps the operand's
// type, an integer included. Printing der leaves a blank after it.
TEST(Hreltl, CheckerTypesOfDerAndTheEventClocks)
{
  HreltlEnv e;
  Hreltl_ptr p = e.read("VAR a : boolean; n : integer;");
  SymbTable_ptr st = SymbTable_create(e.env);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "checker_layer", SYMB_LAYER_POS_BOTTOM);
  HrcFlattener_ptr fl = HrcFlattener_create(e.env, st, (HrcNode_ptr)p, layer);
  HrcFlattener_allow_symb_table_update(fl);
  HrcFlattener_populate_symbol_table(fl);
  HrcFlattener_destroy(fl);
  TypeChecker_ptr tc = SymbTable_get_type_checker(st);
  CheckerDravinHreltl_register(tc);
  node_ptr a = sym_atom(e, "a"), n = sym_atom(e, "n");
  auto type_of = [&](node_ptr expr) {
    SymbType_ptr t = nullptr;
    ErrorMgr_protect(ErrorMgr_of(e.env), [&] { t = TypeChecker_get_expression_type(tc, expr, nullptr); });
    return t;
  };
  e.take_err();
  EXPECT_TRUE(SymbType_is_continuous(type_of(T(e, HRELTL_TIME_UNTIL, a))));
  EXPECT_TRUE(SymbType_is_continuous(type_of(T(e, HRELTL_TIME_SINCE, a))));
  EXPECT_EQ(type_of(T(e, HRELTL_DER, n)), SymbTablePkg_integer_type(e.env));
  EXPECT_EQ(e.take_err(), "");
  SymbType_ptr bad = type_of(T(e, HRELTL_TIME_UNTIL, n));
  EXPECT_TRUE(bad == nullptr || SymbType_is_error(bad));
  const std::string err = e.take_err();
  EXPECT_NE(err.find("illegal operand type of: time_until\" : integer"), std::string::npos) << err;
  EXPECT_EQ(e.print(T(e, HRELTL_DER, n)), "der(n) ");
  SymbTable_destroy(st);
  Hreltl_destroy(p);
}

TEST(Hreltl, CompilationAndFragments)
{
  HreltlEnv e;
  Hreltl_ptr p = e.read("VAR a : boolean; ev : event; CONSTRAINT a\nCONSTRAINT !a");
  // Two sections: the second read first; an event variable is a boolean input.
  Olist_ptr props = Hreltl_get_hreltl_properties(p);
  ASSERT_EQ(Olist_get_size(props), 2);
  EXPECT_EQ(e.print(car((node_ptr)Oiter_element(Olist_first(props)))), "!a");
  node_ptr ev = HrcNode_find_var((HrcNode_ptr)p, sym_atom(e, "ev"), IVAR);
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(node_get_type(cdr(ev)), BOOLEAN);
  EXPECT_EQ(hreltl_decide_fragment(p), HRELTL_FRAGMENT_LTL);
  // A copy has its own list.
  Hreltl_ptr q = Hreltl_copy(p);
  Hreltl_add_hreltl_property_expr(q, T(e, DRAVIN_HRELTLSPEC, T(e, TRUEEXP)));
  Hreltl_add_hreltl_property_expr(q, nullptr);
  EXPECT_EQ(Olist_get_size(Hreltl_get_hreltl_properties(p)), 2);
  EXPECT_EQ(Olist_get_size(Hreltl_get_hreltl_properties(q)), 3);
  int walked = 0;
  for (Oiter it = Hreltl_get_hreltl_properties_iter(q); !Oiter_is_end(it); it = Oiter_next(it)) ++walked;
  EXPECT_EQ(walked, 3);
  Hreltl_destroy(q);
  Hreltl_destroy(p);
  // A list of sections as the element of a list is walked like the list
  // itself: its sections, then the rest.
  {
    ASSERT_EQ(Hreltl_parser_read_from_string(e.env, "VAR a : boolean; CONSTRAINT a\nCONSTRAINT !a"), 0);
    node_ptr sections = hreltl_parsed;
    ASSERT_EQ(Hreltl_parser_read_from_string(e.env, "VAR b : boolean; CONSTRAINT b"), 0);
    node_ptr nested = NodeMgr_cons(nodes(e), sections, hreltl_parsed);
    Hreltl_ptr n = Hreltl_compile(e.env, nested);
    ASSERT_EQ(Olist_get_size(Hreltl_get_hreltl_properties(n)), 3);
    EXPECT_NE(HrcNode_find_var((HrcNode_ptr)n, sym_atom(e, "a"), VAR), nullptr);
    EXPECT_NE(HrcNode_find_var((HrcNode_ptr)n, sym_atom(e, "b"), VAR), nullptr);
    Hreltl_destroy(n);
  }
  // A CONSTRAINT section without a formula is a property all the same.
  Hreltl_ptr bare = e.read("VAR a : boolean; CONSTRAINT");
  ASSERT_EQ(Olist_get_size(Hreltl_get_hreltl_properties(bare)), 1);
  EXPECT_EQ(car((node_ptr)Oiter_element(Hreltl_get_hreltl_properties_iter(bare))), nullptr);
  Hreltl_destroy(bare);
  // An event clock in a define body, used by no formula.
  Hreltl_ptr d = e.read("VAR a : boolean; x : real; CONSTRAINT TRUE");
  node_ptr clock = formula_of(e, "VAR a : boolean; x : real; CONSTRAINT time_until(a) < x");
  HrcNode_add_define((HrcNode_ptr)d, NodeMgr_cons(nodes(e), sym_atom(e, "d"), clock));
  EXPECT_EQ(hreltl_decide_fragment(d), HRELTL_FRAGMENT_TIME_UNTIL);
  Hreltl_destroy(d);
  const std::vector<std::pair<const char*, int>> fragments = {
      {"VAR x : integer; CONSTRAINT G x > 0", HRELTL_FRAGMENT_LTL_SMT},
      {"VAR a : boolean; x : real; CONSTRAINT G time_until(a) < x", HRELTL_FRAGMENT_TIME_UNTIL},
      {"VAR a : boolean; x : continuous; CONSTRAINT time_until(a) < 3", HRELTL_FRAGMENT_HRELTL},
      // A derivative of a discrete quantity is read on hybrid traces too.
      {"VAR n : integer; CONSTRAINT G der(n) = 0", HRELTL_FRAGMENT_HRELTL},
      {"VAR n : integer; CONSTRAINT G (next(n) = n | der(n) = 1)", HRELTL_FRAGMENT_HRELTL},
  };
  for (const auto& [text, fragment] : fragments) {
    Hreltl_ptr r = e.read(text);
    EXPECT_EQ(hreltl_decide_fragment(r), fragment) << text;
    Hreltl_destroy(r);
  }
  EXPECT_STREQ(Hreltl_fragment_to_string(HRELTL_FRAGMENT_TIME_UNTIL), "time until");
  EXPECT_STREQ(HreltlSatAlgorithm_to_string(HRELTL_SAT_KZENO), "KZENO");
}

TEST(Hreltl, EventClocksBecomeClocksWithTheirMeaning)
{
  HreltlEnv e;
  Hreltl_ptr p = e.read("VAR a : boolean; CONSTRAINT time_until(a) < 3\nCONSTRAINT time_until(a) > 1");
  hreltl_rewrite_event_clock_operators(p, true);
  // One clock for both comparisons, one meaning constraint.
  Olist_ptr props = Hreltl_get_hreltl_properties(p);
  EXPECT_EQ(Olist_get_size(props), 3);
  node_ptr clock = HrcNode_find_var((HrcNode_ptr)p, sym_atom(e, "\"time until (a)\""), VAR);
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(node_get_type(cdr(clock)), CONTINUOUS);
  EXPECT_EQ(e.print(car((node_ptr)Oiter_element(Olist_first(props)))), "(\"time until (a)\" > 1 & \"time until (a)\" >= 0)");
  Hreltl_destroy(p);
  p = e.read("VAR a : boolean; CONSTRAINT time_since(a) < 3");
  hreltl_rewrite_event_clock_operators(p, false);
  EXPECT_EQ(Olist_get_size(Hreltl_get_hreltl_properties(p)), 1);
  Hreltl_destroy(p);
  // The meaning of each clock: below 0 it is undefined and stays -1; a
  // defined until-clock counts down and is 0 where its event holds; a
  // since-clock starts undefined, counts up and restarts after its event;
  // either jumps only on its event. An event variable becomes a boolean
  // input, with the flag clear too.
  p = e.read("VAR a : boolean; CONSTRAINT time_until(a) < 3 & time_since(a) < 2");
  hreltl_rewrite_event_clock_operators(p, true);
  std::vector<std::string> meanings;
  for (Oiter it = Olist_first(Hreltl_get_hreltl_properties(p)); !Oiter_is_end(it); it = Oiter_next(it))
    meanings.push_back(e.print(car((node_ptr)Oiter_element(it))));
  ASSERT_EQ(meanings.size(), 3u);
  EXPECT_EQ(meanings[1],
            " G ((\"time until (a)\" < 0 -> \"time until (a)\" = -1) & ((\"time until (a)\" >= 0 -> "
            "der(\"time until (a)\")  = -1) & ((a -> \"time until (a)\" = 0) & (next(\"time until (a)\") != "
            "\"time until (a)\" -> a))))");
  EXPECT_EQ(meanings[2],
            "(\"time since (a)\" = -1 &  G ((\"time since (a)\" < 0 -> \"time since (a)\" = -1) & "
            "((\"time since (a)\" >= 0 -> der(\"time since (a)\")  = 1) & ((a -> next(\"time since (a)\") = 0) "
            "& (next(\"time since (a)\") != \"time since (a)\" -> a)))))");
  Hreltl_destroy(p);
  p = e.read("VAR go : event; n : boolean; CONSTRAINT time_since(go) < 2");
  hreltl_rewrite_event_clock_operators(p, false);
  EXPECT_EQ(HrcNode_find_var((HrcNode_ptr)p, sym_atom(e, "go"), VAR), nullptr);
  node_ptr go = HrcNode_find_var((HrcNode_ptr)p, sym_atom(e, "go"), IVAR);
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(node_get_type(cdr(go)), BOOLEAN);
  Hreltl_destroy(p);
}

TEST(Hreltl, OperatorsAllowedInAPosition)
{
  HreltlEnv e;
  node_ptr next_eq = formula_of(e, "VAR x : integer; CONSTRAINT next(x) = 3");
  node_ptr until = formula_of(e, "VAR a : boolean; b : boolean; CONSTRAINT a U b");
  node_ptr clock = formula_of(e, "VAR a : boolean; x : integer; CONSTRAINT time_until(a & next(x) = 1) < 3");
  node_ptr der = formula_of(e, "VAR x : continuous; CONSTRAINT der(x) = 1");
  node_ptr globally = formula_of(e, "VAR a : boolean; CONSTRAINT G a");
  EXPECT_TRUE(Hreltl_isCorrectExp(e.env, next_eq, 25));
  EXPECT_FALSE(Hreltl_isCorrectExp(e.env, until, 25));
  EXPECT_FALSE(Hreltl_isCorrectExp(e.env, next_eq, 28));
  EXPECT_TRUE(Hreltl_isCorrectExp(e.env, clock, 25));
  EXPECT_FALSE(Hreltl_isCorrectExp(e.env, clock, 28));
  EXPECT_FALSE(Hreltl_isCorrectExp(e.env, globally, 223));
  EXPECT_FALSE(Hreltl_isCorrectExp(e.env, der, 25));
  EXPECT_TRUE(Hreltl_isCorrectExp(e.env, der, 27));
  Hreltl_ptr p = e.read("VAR a : boolean; x : integer; IVAR i : integer;");
  node_ptr conj = formula_of(e, "VAR a : boolean; x : integer; CONSTRAINT a & next(x) = 1");
  EXPECT_FALSE(hreltl_is_next_present(p, conj));
  EXPECT_TRUE(hreltl_is_next_present(p, cdr(conj)));  // next(x) = 1
  EXPECT_TRUE(hreltl_is_next_present(p, T(e, LT, sym_atom(e, "i"), T(e, NUMBER, NODE_FROM_INT(2)))));
  Hreltl_destroy(p);
  EXPECT_EQ(Hreltl_get_status(e.env), HRELTL_STATUS_NONE);
  EXPECT_FALSE(Hreltl_is_sat(e.env));
}

// The discretised module of a small problem, piece by piece.
TEST(Hreltl, DiscretisedModule)
{
  HreltlEnv e;
  node_ptr formula = nullptr;
  Hreltl_ptr p = e.read(
      "VAR x : continuous; n : integer; m : array 0..1 of boolean; IVAR go : boolean;\n"
      "CONSTRAINT G (x > 1 -> der(x) <= 2) & F (x <= 1) & G (go -> X n = 0)");
  HrcNode_ptr m = Hreltl_Sat_discretize(e.env, p, &formula);
  auto has = [&](Oiter (*iter)(const HrcNode_ptr), const std::string& printed) {
    for (Oiter it = iter(m); !Oiter_is_end(it); it = Oiter_next(it)) {
      if (e.print((node_ptr)Oiter_element(it)) == printed) return true;
    }
    return false;
  };
  // x is a real now; n and the array keep their value on timed steps.
  node_ptr x = HrcNode_find_var(m, sym_atom(e, "x"), VAR);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(node_get_type(cdr(x)), REAL);
  EXPECT_TRUE(has(HrcNode_get_trans_exprs_iter, "(!\"delta_time>0\" | next(n) = n)"));
  EXPECT_TRUE(has(HrcNode_get_trans_exprs_iter, "(!\"delta_time>0\" | (next(m[0]) = m[0] & next(m[1]) = m[1]))"));
  // The six defines of the pair (x, 1), once, and the derivative atom.
  EXPECT_NE(HrcNode_find_define(m, sym_atom(e, "\"x = 1\"")), nullptr);
  EXPECT_NE(HrcNode_find_define(m, sym_atom(e, "\"x >= 1\"")), nullptr);
  EXPECT_NE(HrcNode_find_var(m, sym_atom(e, "\"next(x) - x <= 2 * delta_time\""), VAR), nullptr);
  EXPECT_TRUE(has(HrcNode_get_trans_exprs_iter,
                  "(!\"delta_time>0\" | (\"next(x) - x <= 2 * delta_time\" <-> next(x) - x <= 2 * delta_time))"));
  // Continuity of x = 1 across the steps.
  EXPECT_TRUE(has(HrcNode_get_trans_exprs_iter, "(!(time_point & \"delta_time>0\") | (!next(\"x = 1\") | \"x = 1\"))"));
  EXPECT_TRUE(has(HrcNode_get_trans_exprs_iter, "(!(!time_point & \"delta_time>0\") | (!\"x = 1\" | next(\"x = 1\")))"));
  EXPECT_TRUE(has(HrcNode_get_trans_exprs_iter,
                  "(!\"delta_time>0\" | ((!\"x < 1\" | next(\"x <= 1\")) & (!\"x > 1\" | next(\"x >= 1\"))))"));
  // Time points and intervals alternate on timed steps; a discrete step
  // starts at a time point and stays there.
  EXPECT_TRUE(has(HrcNode_get_trans_exprs_iter,
                  "((time_point & (\"delta_time=0\" & next(time_point))) | ((time_point & (\"delta_time>0\" & "
                  "next(!time_point))) | (!time_point & (\"delta_time>0\" & next(time_point)))))"));
  EXPECT_TRUE(has(HrcNode_get_justice_exprs_iter, "\"delta_time>0\""));
  EXPECT_TRUE(has(HrcNode_get_init_exprs_iter, "time_point"));
  // A boolean input is true on discrete steps only; X asks a discrete step.
  EXPECT_NE(e.print(formula).find("(\"delta_time=0\" & go)"), std::string::npos) << e.print(formula);
  EXPECT_NE(e.print(formula).find("(\"delta_time=0\" &  X"), std::string::npos) << e.print(formula);
  HrcNode_destroy(m);
  Hreltl_destroy(p);
  // The previous asks that the step before was discrete; the relation
  // under it becomes its atom.
  p = e.read("VAR x : continuous; CONSTRAINT G (Y (x > 1))");
  m = Hreltl_Sat_discretize(e.env, p, &formula);
  EXPECT_NE(e.print(formula).find("Y (\"delta_time=0\" & \"x > 1\")"), std::string::npos) << e.print(formula);
  HrcNode_destroy(m);
  Hreltl_destroy(p);
  // A derivative of something that is not a term is a model error.
  p = e.read("VAR x : continuous; CONSTRAINT der(x) = TRUE");
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(e.env), [&] {
    HrcNode_ptr r = Hreltl_Sat_discretize(e.env, p, &formula);
    HrcNode_destroy(r);
  }));
  EXPECT_NE(e.take_err().find("not allowed in predicate on derivative"), std::string::npos);
  Hreltl_destroy(p);
  // The error is reported at the expression holding the truth value, which
  // it shows.
  const struct {
    const char* text;
    const char* shown;
  } at_parent[] = {{"VAR x : continuous; CONSTRAINT der(x) = TRUE", "\nder(x)  = TRUE\n"},
                   {"VAR x : continuous; CONSTRAINT (der(x) + FALSE) = 1", "\nder(x)  + FALSE\n"}};
  for (const auto& c : at_parent) {
    p = e.read(c.text);
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(e.env), [&] {
      HrcNode_ptr r = Hreltl_Sat_discretize(e.env, p, &formula);
      HrcNode_destroy(r);
    }));
    const std::string err = e.take_err();
    EXPECT_NE(err.find(std::string("not allowed in predicate on derivative") + c.shown), std::string::npos) << err;
    Hreltl_destroy(p);
  }
}

// Over a timed step a sum without derivatives is scaled by the step length
// term by term, a product as a whole, and a coefficient of a derivative not
// at all.
TEST(Hreltl, RatesScaleTheirTermsByTheStepLength)
{
  HreltlEnv e;
  node_ptr formula = nullptr;
  Hreltl_ptr p = e.read("VAR x : continuous; y : real; z : real;\n"
                        "CONSTRAINT G (der(x) <= 2 + y) & G (der(x) >= y * z - 1) & G (3 * der(x) != y)");
  HrcNode_ptr m = Hreltl_Sat_discretize(e.env, p, &formula);
  auto var = [&](const char* name) { return HrcNode_find_var(m, sym_atom(e, name), VAR) != nullptr; };
  EXPECT_TRUE(var("\"next(x) - x <= 2 * delta_time + y * delta_time\"")) << e.print(formula);
  EXPECT_TRUE(var("\"next(x) - x >= (y * z) * delta_time - delta_time\"")) << e.print(formula);
  EXPECT_TRUE(var("\"3 * (next(x) - x) != y * delta_time\"")) << e.print(formula);
  HrcNode_destroy(m);
  Hreltl_destroy(p);
}

// The derivative of a sum, a multiple or a real quotient is read through its
// parts: der(x + 1) is der(x) on timed steps (the change next(x) - x) and on
// discrete steps (the free value of der(x)), as for a port connected to such
// an expression.
TEST(Hreltl, DerivativeOfALinearExpression)
{
  HreltlEnv e;
  node_ptr formula = nullptr;
  // The reader takes derivatives of names only: the expressions replace
  // the placeholders a, b, c, d in the property read.
  Hreltl_ptr p = e.read(
      "VAR x : continuous; n : integer; a : continuous; b : continuous; c : continuous; d : integer;\n"
      "CONSTRAINT G der(x) = 1 & G der(a) = 1 & G der(b) = 2 & G der(c) = 1 & G der(d) = 0");
  auto num = [&](int v) { return ExprMgr_number((ExprMgr_ptr)TarvoEnv_get_value(e.env, ENV_EXPR_MANAGER), v); };
  std::function<node_ptr(node_ptr)> subst = [&](node_ptr n) -> node_ptr {
    if (n == nullptr) return n;
    const int k = node_get_type(n);
    if (k == ATOM) {
      const std::string name = e.print(n);
      node_ptr x = sym_atom(e, "x");
      if (name == "a") return T(e, PLUS, x, num(1));
      if (name == "b") return T(e, MINUS, T(e, TIMES, num(2), x),
                                  num(3));
      if (name == "c") return T(e, DIVIDE, x, num(2));
      if (name == "d") return T(e, DIVIDE, sym_atom(e, "n"), num(2));
      return n;
    }
    if (k == NUMBER || k == NUMBER_FRAC || k == NUMBER_REAL || k == NUMBER_EXP) return n;
    return T(e, k, subst(car(n)), subst(cdr(n)));
  };
  Olist_ptr props = Hreltl_get_hreltl_properties(p);
  ASSERT_EQ(Olist_get_size(props), 1);
  node_ptr prop = (node_ptr)Oiter_element(Olist_first(props));
  setcar(prop, subst(car(prop)));
  HrcNode_ptr m = Hreltl_Sat_discretize(e.env, p, &formula);
  auto var = [&](const char* name) { return HrcNode_find_var(m, sym_atom(e, name), VAR) != nullptr; };
  auto ivar = [&](const char* name) { return HrcNode_find_var(m, sym_atom(e, name), IVAR) != nullptr; };
  EXPECT_TRUE(var("\"next(x) - x = delta_time\"")) << e.print(formula);
  EXPECT_TRUE(var("\"2 * (next(x) - x) = 2 * delta_time\"")) << e.print(formula);
  EXPECT_TRUE(var("\"(next(x) - x) / 2 = delta_time\"")) << e.print(formula);
  EXPECT_FALSE(var("\"next(x + 1) - (x + 1) = delta_time\""));
  // An integer quotient rounds: its change is not read through n.
  EXPECT_NE(e.print(formula).find("next(n / 2) - n / 2"), std::string::npos) << e.print(formula);
  EXPECT_TRUE(ivar("\"der(x) \""));
  EXPECT_FALSE(ivar("\"der(x + 1) \""));
  EXPECT_FALSE(ivar("\"der(2 * x - 3) \""));
  EXPECT_FALSE(ivar("\"der(x / 2) \""));
  HrcNode_destroy(m);
  Hreltl_destroy(p);
}

}  // namespace

namespace {

// The text of a dump as the reader takes it: a constraint section holds
// the formula alone, without the ";" the dumper closes it with.
std::string readable(const std::string& dumped)
{
  std::string out;
  size_t start = 0;
  while (start < dumped.size()) {
    size_t end = dumped.find('\n', start);
    if (end == std::string::npos) end = dumped.size();
    std::string line = dumped.substr(start, end - start);
    if (line.find("CONSTRAINT ") != std::string::npos && !line.empty() && line.back() == ';') line.pop_back();
    out += line + "\n";
    start = end + 1;
  }
  return out;
}

std::string dump(HreltlEnv& e, HrcNode_ptr node)
{
  FILE* f = tmpfile();
  HrcDumper_ptr d = HrcDumperHreltl_create(e.env, f);
  HreltlHrc_DumpModel(node, d);
  fflush(f);
  rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
  HrcDumper_destroy(d);  // closes the file
  return text;
}

// Problems written as HRELTL text read back into the same problem.
TEST(Hreltl, DumpedProblemsReadBack)
{
  HreltlEnv e;
  Hreltl_ptr empty = Hreltl_create(e.env);
  EXPECT_EQ(dump(e, (HrcNode_ptr)empty), "");
  Hreltl_destroy(empty);
  const char* text =
      "VAR x : continuous; k : 0..3; IVAR go : boolean; FROZENVAR p : real;\n"
      "DEFINE d := x > p;\n"
      "CONSTRAINT G (d -> der(x) <= 2 * p) & F (go & X k = 1)\n"
      "CONSTRAINT time_until(go) < 3 | STEP\n";
  Hreltl_ptr p = e.read(text);
  HrcNode_add_state_variable((HrcNode_ptr)p, NodeMgr_cons(nodes(e), sym_atom(e, "ev"), Hreltl_find_event_type(e.env)));
  const std::string first = dump(e, (HrcNode_ptr)p);
  EXPECT_EQ(first.rfind("VAR\n", 0), 0u) << first;
  EXPECT_NE(first.find("        ev : event;\n"), std::string::npos) << first;
  EXPECT_NE(first.find("        x : continuous;\n"), std::string::npos) << first;
  EXPECT_NE(first.find("    CONSTRAINT "), std::string::npos) << first;
  Hreltl_ptr q = e.read(readable(first));
  const std::string second = dump(e, (HrcNode_ptr)q);
  // The event variable reads back as a boolean input; all else is the same.
  EXPECT_NE(second.find("        ev : boolean;\n"), std::string::npos) << second;
  // Sections are compiled from the last to the first: each reading reverses
  // the order of the constraints, a second one restores it.
  Hreltl_ptr r = e.read(readable(second));
  const std::string third = dump(e, (HrcNode_ptr)r);
  Hreltl_destroy(r);
  std::string expected = first;
  expected.erase(expected.find("        ev : event;\n"), std::string("        ev : event;\n").size());
  std::string got = third;
  got.erase(got.find("        ev : boolean;\n"), std::string("        ev : boolean;\n").size());
  EXPECT_EQ(got.substr(got.find("FROZENVAR")), expected.substr(expected.find("FROZENVAR")));
  Hreltl_destroy(q);
  Hreltl_destroy(p);
}

// The sections the reader does not produce: constants on one line, the
// assignments (an empty line after next ones only), the INIT and fairness
// lines, a named formula, a child module written once however often it is
// instantiated, and the syntax errors of the last parse at the end.
TEST(Hreltl, DumpedSectionsAndSyntaxErrors)
{
  HreltlEnv e;
  NodeMgr_ptr n = nodes(e);
  Hreltl_ptr p = Hreltl_create(e.env);
  auto hrc = (HrcNode_ptr)p;
  node_ptr a = sym_atom(e, "a"), b = sym_atom(e, "b"), on = sym_atom(e, "on"), off = sym_atom(e, "off");
  HrcNode_add_constants(hrc, NodeMgr_cons(n, on, NodeMgr_cons(n, off, nullptr)));
  HrcNode_add_init_assign_expr(hrc, NodeMgr_cons(n, a, T(e, TRUEEXP)));
  HrcNode_add_invar_assign_expr(hrc, NodeMgr_cons(n, b, a));
  HrcNode_add_next_assign_expr(hrc, NodeMgr_cons(n, a, b));
  HrcNode_add_init_expr(hrc, a);
  HrcNode_add_justice_expr(hrc, b);
  HrcNode_add_compassion_expr(hrc, NodeMgr_cons(n, a, b));
  Hreltl_add_hreltl_property_expr(p, T(e, DRAVIN_HRELTLSPEC, T(e, OP_GLOBAL, a), sym_atom(e, "safe")));
  HrcNode_ptr child = HrcNode_create(e.env);
  HrcNode_set_name(child, sym_atom(e, "Sub"));
  HrcNode_add_justice_expr(child, sym_atom(e, "c"));
  HrcNode_ptr twin = HrcNode_create(e.env);
  HrcNode_set_name(twin, sym_atom(e, "Sub"));
  HrcNode_add_justice_expr(twin, sym_atom(e, "c"));
  HrcNode_add_child_hrc_node(hrc, child);
  HrcNode_add_child_hrc_node(hrc, twin);
  parser_add_syntax_error(e.env, nullptr, 3, nullptr, "unexpected end");
  parser_add_syntax_error(e.env, "m.hreltl", 7, "esac", "syntax error");
  const std::string text = dump(e, hrc);
  const std::string expected =
      "CONSTANTS on, off;\n"
      "\n"
      "    ASSIGN\n"
      "        init(a) := TRUE;\n"
      "        b := a;\n"
      "        next(a) := b;\n"
      "\n"
      "    INIT a;\n"
      "\n"
      "    JUSTICE b;\n"
      "\n"
      "    COMPASSION (a, b);\n"
      "\n"
      "    CONSTRAINT NAME safe :=  G a;\n"
      "\n"
      "    JUSTICE c;\n"
      "\n";
  ASSERT_EQ(text.substr(0, expected.size()), expected) << text;
  const std::string tail = text.substr(expected.size());
  EXPECT_NE(tail.find("Syntactic Errors"), std::string::npos) << tail;
  EXPECT_NE(tail.find("-- File stdin: line 3: : unexpected end\n"), std::string::npos) << tail;
  EXPECT_NE(tail.find("-- File m.hreltl: line 7: at token \"esac\": syntax error\n"), std::string::npos) << tail;
  EXPECT_NE(tail.find("End of Syntactic Errors"), std::string::npos) << tail;
  // The errors stay with every later dump, whatever the problem.
  Hreltl_ptr empty = Hreltl_create(e.env);
  EXPECT_NE(dump(e, (HrcNode_ptr)empty).find("unexpected end"), std::string::npos);
  Hreltl_destroy(empty);
  parser_free_syntax_errors(e.env);
  HrcNode_destroy(child);
  HrcNode_destroy(twin);
  Hreltl_destroy(p);
}

// Types of the extended language: a frozen function and an array indexed
// by integers.
TEST(Hreltl, DumpedExtendedTypes)
{
  HreltlEnv e;
  Hreltl_ptr p = Hreltl_create(e.env);
  NodeMgr_ptr n = nodes(e);
  node_ptr integer = NodeMgr_find_node(n, INTEGER, nullptr, nullptr);
  node_ptr fun = NodeMgr_find_node(n, NFUNCTION_TYPE, NodeMgr_cons(n, integer, nullptr), integer);
  HrcNode_add_frozen_function((HrcNode_ptr)p, NodeMgr_cons(n, sym_atom(e, "f"), fun));
  HrcNode_add_state_variable((HrcNode_ptr)p,
                             NodeMgr_cons(n, sym_atom(e, "m"), NodeMgr_find_node(n, INTARRAY_TYPE, integer, nullptr)));
  const std::string text = dump(e, (HrcNode_ptr)p);
  EXPECT_NE(text.find("        f : integer -> integer;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("        m : array integer of integer;\n"), std::string::npos) << text;
  Hreltl_destroy(p);
}

}  // namespace

namespace {

// Step markers and the progress constraint on a module of plain LTL.
TEST(Hreltl, StepMarkingAndProgress)
{
  HreltlEnv e;
  Hreltl_ptr p = e.read("VAR a : boolean; n : integer; CONSTRAINT G (n < next(n)) & X a & Y a & (n > 0)");
  HrcNode_ptr m = Hreltl_ltl_hreltl_to_hrc_node(p);
  node_ptr f = car((node_ptr)Oiter_element(HrcNode_get_ltl_properties_iter(m)));
  EXPECT_EQ(e.print(hreltl_add_step_to_next_pred(m, f, false)),
            "((( G (n < next(n) & step) & ( X a & step)) &  Y (step & a)) & n > 0)");
  hreltl_preltl_add_progress_constraint(m);
  std::vector<std::string> props;
  for (Oiter it = HrcNode_get_ltl_properties_iter(m); !Oiter_is_end(it); it = Oiter_next(it)) {
    props.push_back(e.print(car((node_ptr)Oiter_element(it))));
  }
  ASSERT_EQ(props.size(), 4u);
  EXPECT_EQ(props[1], " G ( F !step)");
  // One frame property per variable: n keeps its value while time
  // elapses; a through an input variable named after the equality.
  std::sort(props.begin() + 2, props.end());
  EXPECT_EQ(props[2], " G (!step -> a = next(a))");
  EXPECT_EQ(props[3], " G (!step -> n = next(n))");
  EXPECT_NE(HrcNode_find_var(m, sym_atom(e, "a = next(a)"), IVAR), nullptr);
  EXPECT_NE(HrcNode_find_var(m, sym_atom(e, "step"), VAR), nullptr);
  HrcNode_destroy(m);
  Hreltl_destroy(p);
}

}  // namespace

namespace {

// An array keeps every element while time elapses: a frame condition for
// every element, boolean elements through input
// variables.
TEST(Hreltl, ProgressConstraintOverArrays)
{
  HreltlEnv e;
  Hreltl_ptr p = e.read("VAR b : array 0..1 of boolean; n : array 1..2 of 0..3; CONSTRAINT G (b[0] -> n[1] = 2)");
  HrcNode_ptr m = Hreltl_ltl_hreltl_to_hrc_node(p);
  hreltl_preltl_add_progress_constraint(m);
  std::vector<std::string> props;
  for (Oiter it = HrcNode_get_ltl_properties_iter(m); !Oiter_is_end(it); it = Oiter_next(it)) {
    props.push_back(e.print(car((node_ptr)Oiter_element(it))));
  }
  // One frame property per element.
  ASSERT_EQ(props.size(), 6u);
  std::string frames;
  for (size_t i = 2; i < props.size(); ++i) frames += props[i] + "\n";
  for (const char* frame : {"b[0] = next(b[0])", "b[1] = next(b[1])", "n[1] = next(n[1])", "n[2] = next(n[2])"}) {
    EXPECT_NE(frames.find(frame), std::string::npos) << frames;
  }
  EXPECT_NE(HrcNode_find_var(m, sym_atom(e, "b[1] = next(b[1])"), IVAR), nullptr);
  HrcNode_destroy(m);
  Hreltl_destroy(p);
}

// Products of two variables in relations: split on the constants the
// context compares a factor or the other side with, or dropped.
TEST(Hreltl, QuadraticConstraints)
{
  HreltlEnv e;
  auto f = [&](const char* text) {
    return formula_of(e, std::string("VAR x : real; y : real; d : real; o : real;\nCONSTRAINT ") + text);
  };
  node_ptr linear = f("2 * x = y");
  EXPECT_EQ(hreltl_remove_quadratic_constraints(e.env, linear, linear), linear);
  // Only a number (or its negation) is a constant factor: arithmetic over
  // numbers is a factor like any other, and with nothing to split on the
  // relation goes.
  node_ptr negated = f("next(x) - x = -(2) * d");
  EXPECT_EQ(hreltl_remove_quadratic_constraints(e.env, negated, negated), negated);
  node_ptr coefficient = f("next(x) - x = (0.5 * 2) * d");
  EXPECT_EQ(e.print(hreltl_remove_quadratic_constraints(e.env, coefficient, coefficient)), "TRUE");
  // x = next(v): the constants compared with v split it.
  node_ptr stepped = f("next(x) * d = y & x < 1 & next(x) < 2");
  EXPECT_EQ(e.print(hreltl_remove_quadratic_constraints(e.env, f("next(x) * d = y"), stepped)),
            "(((!(next(x) < 1) | y < d) & (!(next(x) = 1) | y = d)) & (!(next(x) > 1) | y > d))");
  node_ptr product = f("x * d = y");
  EXPECT_EQ(e.print(hreltl_remove_quadratic_constraints(e.env, product, product)), "TRUE");
  node_ptr context = f("x * d >= o & x < 3");
  EXPECT_EQ(e.print(hreltl_remove_quadratic_constraints(e.env, f("x * d >= o"), context)),
            "((!(x < 3) | o < 3 * d) & (!(x = 3) | o <= 3 * d))");
  // Only a relation that must hold is weakened: one that must not hold
  // becomes FALSE, and one under <-> is read through both implications.
  EXPECT_EQ(e.print(hreltl_remove_quadratic_constraints(e.env, f("!(x * d = y)"), product)), "!FALSE");
  EXPECT_EQ(e.print(hreltl_remove_quadratic_constraints(e.env, f("o > 0 <-> x * d = y"), product)),
            "((o > 0 -> TRUE) & (FALSE -> o > 0))");
}

}  // namespace

namespace {

// The s-expression form of the HRELTL codes through the environment's
// s-expression printer.
TEST(Hreltl, SexpPrinter)
{
  HreltlEnv e;
  auto sexp = (MasterPrinter_ptr)TarvoEnv_get_value(e.env, ENV_SEXP_PRINTER);
  ASSERT_NE(sexp, nullptr);
  ASSERT_NE(MasterNodeWalker_get_walker(MASTER_NODE_WALKER(sexp), HRELTL_SEXP_PRINTER_NAME), nullptr);
  auto text = [&](node_ptr n) {
    char* s = sprint_node(sexp, n);
    std::string r = s != nullptr ? s : "FAIL";
    free(s);
    return r;
  };
  EXPECT_EQ(text(T(e, HRELTL_STEP)), "(HRELTL_STEP)");
  EXPECT_EQ(text(T(e, HRELTL_TIME_UNTIL, nullptr)), "\n(HRELTL_TIME_UNTIL  Nil )");
  const std::string der = text(T(e, HRELTL_DER, sym_atom(e, "x")));
  EXPECT_EQ(der.rfind("\n(HRELTL_DER (", 0), 0u) << der;
  EXPECT_EQ(der.substr(der.size() - 3), ")) ") << der;
}

// Flattening the HRELTL codes: der and the event clocks over the flattened
// operand, inside a module instance, with the line of the node flattened
// and the parser's line number kept; any other code of the range (a
// CONSTRAINT section, a type, a step marker) is refused with the
// flattener's message at the line of its node.
TEST(Hreltl, FlatteningOfTheHreltlCodes)
{
  HreltlEnv e;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(e.env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "flat_test", SYMB_LAYER_POS_BOTTOM);
  node_ptr m = CompileFlatten_concat_contexts(e.env, nullptr, sym_atom(e, "m"));
  node_ptr mx = CompileFlatten_concat_contexts(e.env, m, sym_atom(e, "x"));
  SymbLayer_declare_state_var(layer, mx, SymbTablePkg_real_type(e.env));
  tarvo_yylineno = 5;
  node_ptr der = NodeMgr_new_lined_node(nodes(e), HRELTL_DER, sym_atom(e, "x"), nullptr, 42);
  node_ptr flat = Compile_FlattenSexp(st, der, m);
  ASSERT_EQ(node_get_type(flat), HRELTL_DER);
  EXPECT_EQ(car(flat), mx);
  EXPECT_EQ(node_get_lineno(flat), 42);
  EXPECT_EQ(tarvo_yylineno, 5);
  node_ptr clock = T(e, HRELTL_TIME_SINCE, T(e, GT, sym_atom(e, "x"), ExprMgr_number((ExprMgr_ptr)TarvoEnv_get_value(e.env, ENV_EXPR_MANAGER), 1)));
  node_ptr flat_clock = Compile_FlattenSexp(st, clock, m);
  ASSERT_EQ(node_get_type(flat_clock), HRELTL_TIME_SINCE);
  EXPECT_EQ(car(car(flat_clock)), mx);
  e.take_err();
  // The error names the line of the node that cannot be flattened.
  for (int type : {HRELTL_CONSTRAINT, HRELTL_CONSTANT, HRELTL_STEP, HRELTL_EVENT}) {
    node_ptr bad = NodeMgr_new_lined_node(nodes(e), type, T(e, TRUEEXP), nullptr, 17);
    tarvo_yylineno = 5;
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(e.env), [&] { Compile_FlattenSexp(st, bad, nullptr); })) << type;
    EXPECT_NE(e.take_err().find("line 17: flattener_hreltl_flatten: This expression type cannot be flattened: " +
                                std::to_string(type)),
              std::string::npos)
        << type;
  }
  SymbTable_remove_layer(st, layer);
}

}  // namespace

namespace {

// The SMT-LTL subset of a module: INIT, INVAR and JUSTICE constraints only
// when every next value in them is boolean, TRANS unless left out.
TEST(Hreltl, SmtLtlSubset)
{
  HreltlEnv e;
  for (bool without_trans : {false, true}) {
    Hreltl_ptr p = e.read("VAR a : boolean; n : integer; CONSTRAINT G (n >= 0)");
    HrcNode_ptr m = Hreltl_ltl_hreltl_to_hrc_node(p);
    // The module's names declared in a table of its own, for the types.
    SymbTable_ptr st = SymbTable_create(e.env);
    SymbLayer_ptr layer = SymbTable_create_layer(st, "subset_layer", SYMB_LAYER_POS_BOTTOM);
    HrcFlattener_ptr fl = HrcFlattener_create(e.env, st, m, layer);
    HrcFlattener_allow_symb_table_update(fl);
    HrcFlattener_populate_symbol_table(fl);
    HrcFlattener_destroy(fl);
    HrcNode_set_symbol_table(m, st);
    node_ptr n = T(e, DOT, nullptr, sym_atom(e, "n")), a = T(e, DOT, nullptr, sym_atom(e, "a"));
    HrcNode_add_init_expr(m, T(e, EQUAL, n, T(e, NUMBER, NODE_FROM_INT(0))));
    HrcNode_add_invar_expr(m, T(e, EQUAL, T(e, NEXT, n), n));
    HrcNode_add_invar_expr(m, T(e, NEXT, a));
    HrcNode_add_trans_expr(m, T(e, GT, T(e, NEXT, n), n));
    HrcNode_add_justice_expr(m, a);
    HrcNode_ptr s = hreltl_get_smtltl_subset(m, without_trans);
    auto count = [](Oiter it) {
      int k = 0;
      for (; !Oiter_is_end(it); it = Oiter_next(it)) ++k;
      return k;
    };
    EXPECT_EQ(count(HrcNode_get_ltl_properties_iter(s)), 1);
    EXPECT_EQ(count(HrcNode_get_init_exprs_iter(s)), 1);
    EXPECT_EQ(count(HrcNode_get_invar_exprs_iter(s)), 1);
    EXPECT_EQ((node_ptr)Oiter_element(HrcNode_get_invar_exprs_iter(s)), T(e, NEXT, a));
    EXPECT_EQ(count(HrcNode_get_trans_exprs_iter(s)), without_trans ? 0 : 1);
    EXPECT_EQ(count(HrcNode_get_justice_exprs_iter(s)), 1);
    EXPECT_EQ(count(HrcNode_get_state_variables_iter(s)), 2);
    HrcNode_set_symbol_table(s, nullptr);
    HrcNode_destroy(s);
    SymbTable_destroy(st);
    Hreltl_destroy(p);
  }
}

}  // namespace

namespace {

// Dependencies of the hybrid codes: der and the event clocks depend on what
// their operand depends on; any other code of the HRELTL range, and any
// code of the hybrid language but der, is an undefined connective of the
// range's walker, which leaves through the error manager.
TEST(Hreltl, DependenciesOfTheHybridCodes)
{
  HreltlEnv e;
  Dravin_init(e.env);  // the hybrid language's codes
  auto st = (SymbTable_ptr)TarvoEnv_get_value(e.env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "dep_test", SYMB_LAYER_POS_BOTTOM);
  node_ptr x = CompileFlatten_concat_contexts(e.env, nullptr, sym_atom(e, "x"));
  node_ptr y = CompileFlatten_concat_contexts(e.env, nullptr, sym_atom(e, "y"));
  SymbLayer_declare_state_var(layer, x, SymbTablePkg_real_type(e.env));
  SymbLayer_declare_state_var(layer, y, SymbTablePkg_real_type(e.env));
  auto members = [&](node_ptr f) {
    Set_t s = Formula_GetDependencies(st, f, nullptr);
    std::vector<node_ptr> v;
    for (Set_Iterator_t it = Set_GetFirstIter(s); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      v.push_back((node_ptr)Set_GetMember(s, it));
    }
    Set_ReleaseSet(s);
    std::sort(v.begin(), v.end());
    return v;
  };
  std::vector<node_ptr> both{x, y};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(members(T(e, HRELTL_DER, x)), std::vector<node_ptr>{x});
  EXPECT_EQ(members(T(e, DRAVIN_DER, y)), std::vector<node_ptr>{y});
  EXPECT_EQ(members(T(e, HRELTL_TIME_SINCE, T(e, AND, T(e, GT, x, y), T(e, TRUEEXP)))), both);
  // Called by its master: an empty filter gives nothing and stores
  // nothing; the result is stored in the table's cache under the key of
  // (formula, context, filter, time flag, time).
  {
    node_ptr clock = T(e, HRELTL_TIME_UNTIL, T(e, GT, x, y));
    DependencyBase_ptr walker = FormulaDependency_find_walker(e.env, clock);
    ASSERT_NE(walker, nullptr);
    hash_ptr cache = formula_dependency_get_hash(nullptr, st);
    Tuple5_TAG key, none_key;
    formula_dependency_mk_hash_key(clock, nullptr, VFT_CNIF, false, 0, &key);
    formula_dependency_mk_hash_key(clock, nullptr, 0, false, 0, &none_key);
    Set_t none = walker->get_dependencies(walker, st, clock, nullptr, 0, false, 0, cache);
    EXPECT_TRUE(Set_IsEmpty(none));
    Set_ReleaseSet(none);
    EXPECT_EQ(formula_dependency_lookup_hash(cache, &none_key), nullptr);
    EXPECT_EQ(formula_dependency_lookup_hash(cache, &key), nullptr);
    Set_t deps = walker->get_dependencies(walker, st, clock, nullptr, VFT_CNIF, false, 0, cache);
    EXPECT_EQ(Set_GiveCardinality(deps), 2);
    Set_ReleaseSet(deps);
    EXPECT_NE(formula_dependency_lookup_hash(cache, &key), nullptr);
  }
  e.take_err();
  // The SYNC and FLOW codes of the hybrid language (its header and the
  // HRELTL one are not included together).
  const int sync = 8001, flow = 8007;
  struct Case {
    node_ptr formula;
    std::string message;
  } cases[] = {
      {T(e, AND, T(e, HRELTL_STEP), T(e, GT, x, y)),
       "\ndravin_hreltl_dep_get_dependencies: Reached undefined connective (" + std::to_string(HRELTL_STEP) + ")\n"},
      {T(e, sync, T(e, CONS, x, y), nullptr),
       "\ndependency_dravin_get_dependencies: Reached undefined connective (" + std::to_string(sync) + ")\n"},
      {T(e, flow, T(e, EQUAL, T(e, DRAVIN_DER, x), y)),
       "\ndependency_dravin_get_dependencies: Reached undefined connective (" + std::to_string(flow) + ")\n"},
  };
  for (const Case& c : cases) {
    Set_t s = nullptr;
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(e.env), [&] { s = Formula_GetDependencies(st, c.formula, nullptr); }));
    EXPECT_EQ(e.take_err(), c.message);
  }
  SymbTable_remove_layer(st, layer);
  Dravin_quit(e.env);
}

}  // namespace
