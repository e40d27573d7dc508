// Formula rewritings of the compile utilities, name helpers, and
// declarations of the less common types.
#include <string>

#include "flatten_fixture.h"
#include "tarvo/core/compile/compileUtil.h"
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
  };
  for (const Case& c : cases) EXPECT_EQ(text(Compile_remove_ltl_bop(t.env, ltl(c.formula))), c.rewritten) << c.formula;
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

}  // namespace
