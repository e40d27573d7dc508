// Formula rewritings of the compile utilities, name helpers, and
// declarations of the less common types.
#include <string>

#include "flatten_fixture.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"

namespace {

struct UtilTest : FlattenFixture {
  node_ptr ltl(const std::string& text)
  {
    node_ptr tree = nullptr;
    const std::string item = "LTLWFF " + text + " ;\n";
    const char* argv[] = {"cmd"};
    int res = -1;
    if (t.fails([&] { res = Parser_ReadCmdFromString(t.env, 1, argv, item.c_str(), "", &tree); }) || res != 0) {
      ADD_FAILURE() << "cannot read " << text << ": " << t.take_err();
      return nullptr;
    }
    node_ptr e = car(tree);
    return node_get_type(e) == CONTEXT ? cdr(e) : e;
  }
};

TEST_F(UtilTest, BoundedOperatorsRewritten)
{
  struct Case {
    const char* formula;
    const char* rewritten;
  } cases[] = {
      {"G [0, 0] p", "p"},
      {"F [1, 3] p", "X (p | X (p | X p))"},
      {"G [2, 4] p", "X ( X (p & X (p & X p)))"},
      {"G [2, +oo) p", "X ( X ( G p))"},
      {"O [1, 2] p", "Y (p | Y p)"},
      {"H [0, 1] p", "(p & Z p)"},
      {"a U [1, 2] b", "(a & X (b | (a & X b)))"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(Compile_remove_ltl_bop(t.env, ltl(c.formula))), c.rewritten) << c.formula;
  // A lower end that is not a number is left for the type checker.
  for (int op : {OP_GLOBAL, BOUNDED_UNTIL}) {
    node_ptr body = op == OP_GLOBAL ? t.atom("p") : t.find(UNTIL, t.atom("a"), t.atom("b"));
    node_ptr f = t.find(op, body, t.find(TWODOTS, t.atom("n"), t.num(3)));
    EXPECT_EQ(Compile_remove_ltl_bop(t.env, f), f) << op;
  }
}

TEST_F(UtilTest, DistributiveOperatorsMerged)
{
  struct Case {
    const char* formula;
    const char* simplified;
  } cases[] = {
      {"G G p", "G p"},
      {"G p & G q", "G (p & q)"},
      {"F p | F q", "F (p | q)"},
      {"G p & F q", "( G p & F q)"},
      {"G (G a & b)", "G (a & b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(Compile_pop_distrib_ops(t.env, ltl(c.formula))), c.simplified) << c.formula;
  // Branching time: AG merges over a conjunction, AF not over a
  // disjunction (each path may reach only one of the two); AF of AF inside
  // a disjunction is dropped.
  node_ptr p = t.atom("p"), q = t.atom("q");
  node_ptr afp = t.find(AF, p, nullptr), afq = t.find(AF, q, nullptr);
  node_ptr either = t.find(OR, afp, afq);
  EXPECT_EQ(Compile_pop_distrib_ops(t.env, either), either);
  EXPECT_EQ(Compile_pop_distrib_ops(t.env, t.find(AND, t.find(AG, p, nullptr), t.find(AG, q, nullptr))),
            t.find(AG, t.find(AND, p, q), nullptr));
  EXPECT_EQ(Compile_pop_distrib_ops(t.env, t.find(AF, t.find(OR, afp, q), nullptr)), t.find(AF, t.find(OR, p, q), nullptr));
}

// Chains of 300,000 conjunctions are simplified bottom-up without
// recursion: F-formulas stay as they are, G-formulas merge into one G.
TEST_F(UtilTest, DistributiveOperatorsOnLongChains)
{
  node_ptr p = t.atom("p");
  node_ptr fp = t.find(OP_FUTURE, p, nullptr);
  node_ptr gp = t.find(OP_GLOBAL, p, nullptr);
  node_ptr fs = fp, gs = gp, merged = p;
  for (int i = 0; i < 300000; ++i) {
    fs = t.find(AND, fp, fs);
    gs = t.find(AND, gp, gs);
    merged = t.find(AND, p, merged);
  }
  EXPECT_EQ(Compile_pop_distrib_ops(t.env, fs), fs);
  EXPECT_EQ(Compile_pop_distrib_ops(t.env, gs), t.find(OP_GLOBAL, merged, nullptr));
}

TEST_F(UtilTest, NamesAndSymbols)
{
  node_ptr ab1 = NodeMgr_new_node(t.nodes(), DOT, NodeMgr_new_node(t.nodes(), DOT, nullptr, t.atom("a")), t.atom("b"));
  EXPECT_TRUE(sym_names_are_equal(t.env, ab1, var("a.b")));
  EXPECT_FALSE(sym_names_are_equal(t.env, t.find(ARRAY, var("a"), t.num(1)), t.find(ARRAY, var("a"), t.num(2))));
  EXPECT_EQ(text(Compile_Util_symbol_from_expr(t.env, t.atom("v"), "x_", "_y")), "x_v_y");
  // A quoted identifier keeps its quotes around the whole new name.
  node_ptr quoted = Compile_Util_symbol_from_expr(t.env, t.atom("\"a b\""), "x_", "");
  EXPECT_EQ(text(quoted), "\"x_a b\"");
  EXPECT_EQ(quoted, t.atom("\"x_a b\""));
  EXPECT_EQ(text(Compile_Util_symbol_from_expr(t.env, t.atom("\"a\""), "", "")), "\"a\"");
}

TEST_F(UtilTest, DeclarationsOfTypes)
{
  set_expand_wordarrays(OptsHandler_of(t.env));
  ASSERT_EQ(load("MODULE main\nVAR m : array word[2] of boolean;\n"), 0) << errors;
  EXPECT_TRUE(SymbTable_is_symbol_variable_array(st(), var("m")));
  TearDownModel();
  unset_expand_wordarrays(OptsHandler_of(t.env));
  EXPECT_EQ(load("MODULE main\nFUN f : boolean -> {a, b};\n"), 1);
  EXPECT_NE(errors.find("Error: Currently allowed return types are boolean, integer, real and (un)signed words"),
            std::string::npos) << errors;
  set_keep_single_value_vars(OptsHandler_of(t.env));
  ASSERT_EQ(load("MODULE main\nVAR one : {only};\n"), 0) << errors;
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st(), var("one")));
}

// Expanded word arrays: 2^width - 1 must be a positive int.
TEST_F(UtilTest, ExpandedWordArrayWidths)
{
  set_expand_wordarrays(OptsHandler_of(t.env));
  ASSERT_EQ(load("MODULE main\nVAR m : array word[2] of boolean;\n"), 0) << errors;
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st(), t.find(ARRAY, var("m"), t.num(3))));
  EXPECT_FALSE(SymbTable_is_symbol_declared(st(), t.find(ARRAY, var("m"), t.num(4))));
  node_ptr widest = t.find(WORDARRAY_TYPE, t.num(31), t.find(BOOLEAN, nullptr, nullptr));
  SymbType_ptr type = Compile_InstantiateType(st(), SymbTable_get_layer(st(), "model"), var("w"), widest, nullptr);
  EXPECT_EQ(SymbType_get_array_lower_bound(type), 0);
  EXPECT_EQ(SymbType_get_array_upper_bound(type), 2147483647);
  SymbType_destroy(type);
  // Declaring that many elements would exhaust the memory: arrays too wide
  // to encode are refused before their elements are declared.
  struct Case {
    const char* decl;
    const char* message;
  } cases[] = {
      {"array word[0] of boolean", "Size of wordarray too large: 0 bits\nMaximum allowed value for expansion is 31 bits (0-2^31)"},
      {"array word[32] of boolean", "Size of wordarray too large: 32 bits\n"},
      {"array word[31] of boolean",
       "line 2: array index range 0..2147483647 for m is too wide to encode: it has more than 4194304 elements"},
      {"array word[23] of {a, b}", "array index range 0..8388607 for m is too wide to encode"},
  };
  for (const Case& c : cases) {
    TearDownModel();
    EXPECT_EQ(load(std::string("MODULE main\nVAR m : ") + c.decl + ";\n"), 1) << c.decl;
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.decl << ": " << errors;
  }
  unset_expand_wordarrays(OptsHandler_of(t.env));
}

// A word-array type made while the option was off is expanded when it is
// declared with the option on: one element per address word.
TEST_F(UtilTest, WordArrayTypeDeclaredExpanded)
{
  ASSERT_EQ(load("MODULE main\nVAR x : boolean;\n"), 0) << errors;
  SymbLayer_ptr layer = SymbTable_get_layer(st(), "model");
  node_ptr node = t.find(WORDARRAY_TYPE, t.num(1), t.find(BOOLEAN, nullptr, nullptr));
  SymbType_ptr type = Compile_InstantiateType(st(), layer, var("w"), node, nullptr);
  ASSERT_TRUE(SymbType_is_wordarray(type));
  set_expand_wordarrays(OptsHandler_of(t.env));
  EXPECT_TRUE(Compile_DeclareVariable(st(), layer, var("w"), type, nullptr, 2));
  unset_expand_wordarrays(OptsHandler_of(t.env));
  EXPECT_TRUE(SymbTable_is_symbol_variable_array(st(), var("w")));
  auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(t.env, ENV_WORD_NUMBER_MGR);
  for (uint64_t i : {0, 1}) {
    node_ptr index = t.find(NUMBER_UNSIGNED_WORD, (node_ptr)WordNumberMgr_integer_to_word_number(words, i, 1), nullptr);
    EXPECT_TRUE(SymbTable_is_symbol_input_var(st(), t.find(ARRAY, var("w"), index))) << i;
  }
}

TEST_F(UtilTest, FunctionDeclarations)
{
  // Every type of a function is instantiated before any is checked: the
  // empty argument range is reported, not the return type.
  EXPECT_EQ(load("MODULE main\nFUN f : 3..1 -> {a, b};\n"), 1);
  EXPECT_NE(errors.find("empty range type 3..1 for f"), std::string::npos) << errors;
  // A function whose last name component is a constant is ambiguous.
  TearDownModel();
  ASSERT_EQ(load("MODULE main\nCONSTANTS f;\nVAR x : boolean;\n"), 0) << errors;
  SymbLayer_ptr layer = SymbTable_get_layer(st(), "model");
  SymbType_ptr boolean = SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr);
  EXPECT_TRUE(t.fails([&] { Compile_DeclareFunction(st(), layer, var("i.f"), boolean, nullptr, 1); }));
  EXPECT_NE(t.take_err().find("\"i.f\" ambiguous"), std::string::npos);
  EXPECT_FALSE(SymbTable_is_symbol_declared(st(), var("i.f")));
  EXPECT_FALSE(Compile_DeclareFunction(st(), layer, var("g"), nullptr, nullptr, 1));
  SymbType_destroy(boolean);
}

}  // namespace
