// The contract walkers: the type checker inside a component's type checker
// (iterated formulas and connections), the printer of contract nodes in the
// language's syntax, and the normalizer.
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/flattening/FlattenerBase.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/symbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/walkers/ZelkWalkers.h"
#include "../zelk_fixture.h"

namespace {

// The component's own checker, reached through its symbol table, is asked about each node
// directly. Well-formed nodes must get a non-null, non-error type; a malformed bound must leave a
// message in the captured error stream.
TEST(ZelkChecker, IteratedFormulasAndConnections)
{
  ZelkEnv t;
  ZelkComponent_ptr c = ZelkComponent_create(t.env);
  ZelkComponent_set_name(c, t.atom("C"));
  t.add_port(c, 2, "x", t.boolean_type());
  t.add_port(c, 3, "y", t.integer_type());
  // The callers declare index variables while they check; `j` plays one.
  t.add_port(c, 4, "j", t.integer_type());
  TypeChecker_ptr tc = SymbTable_get_type_checker(ZelkComponent_get_symb_table(c));
  // The range is a CONS pair of two comparisons, here 0 <= j on the left and j < 3 on the right,
  // and the checker wants each half to be Boolean by itself.
  node_ptr bound = t.find(CONS, t.find(LE, t.num(0), t.atom("j")), t.find(LT, t.atom("j"), t.num(3)));
  node_ptr big_and = t.find(ZELK_BIG_AND, t.atom("x"), bound);
  // A count takes a CONS list of formulas, where the iterated conjunction above takes one bare
  // formula, so even a single x is wrapped in a list.
  node_ptr count = t.find(ZELK_COUNT, t.list({t.atom("x")}), bound);
  node_ptr conn = t.find(ZELK_CONNECTION, t.atom("y"), t.num(1));
  struct Case {
    node_ptr expr;
    bool is_boolean;
  };
  // The flag separates nodes that are formulas from those that merely have a valid type: a count
  // and a connection must be neither Boolean nor an error.
  for (const Case& k : {Case{big_and, true}, Case{t.find(ZELK_BIG_OR, t.atom("x"), bound), true},
                        Case{count, false}, Case{conn, false}}) {
    SymbType_ptr type = TypeChecker_get_expression_type(tc, k.expr, nullptr);
    ASSERT_NE(type, nullptr) << t.text(k.expr);
    EXPECT_EQ(SymbType_is_boolean(type), k.is_boolean) << t.text(k.expr);
    EXPECT_FALSE(SymbType_is_error(type)) << t.text(k.expr);
  }
  // The second look at the connection is the memo's answer.
  EXPECT_TRUE(TypeChecker_is_expression_type_checked(tc, conn, nullptr));
  EXPECT_EQ(TypeChecker_get_expression_type(tc, conn, nullptr), TypeChecker_get_expression_type(tc, conn, nullptr));
  // Only the lower half is spoiled: 0 + 1 is an integer, while j < 3 stays Boolean. The missing
  // upper bound message below thus shows that the halves are judged separately.
  node_ptr bad = t.find(ZELK_BIG_AND, t.atom("x"), t.find(CONS, t.find(PLUS, t.num(0), t.num(1)), t.find(LT, t.atom("j"), t.num(3))));
  SymbType_ptr type = TypeChecker_get_expression_type(tc, bad, nullptr);
  EXPECT_TRUE(type == nullptr || SymbType_is_error(type));
  // Taking the text also empties the stream, so it is read once and kept for all three searches.
  const std::string err = t.take_err();
  EXPECT_NE(err.find("'\nright operand is not Boolean\n"), std::string::npos) << err;
  EXPECT_NE(err.find("lower bound is not Boolean"), std::string::npos) << err;
  EXPECT_EQ(err.find("upper bound is not Boolean"), std::string::npos) << err;
  // The component goes before t leaves scope, because the destructor of t tears down the
  // environment it was created in.
  ZelkComponent_destroy(c);
}

TEST(ZelkPrinter, ContractNodesInTheLanguageSyntax)
{
  ZelkEnv t;
  node_ptr g = t.atom("g");
  node_ptr bound = t.find(CONS, t.find(LE, t.num(0), t.atom("i")), t.find(LT, t.atom("i"), t.atom("n")));
  // Just the second number of each array type reaches the text, so 0 and 3 print as array(3).
  node_ptr nested = t.array_type(0, 3, t.array_type(0, 1, t.boolean_type()));
  struct Case {
    node_ptr node;
    const char* text;
  };
  // The rows pair each optional part with its absence: a TRUEEXP condition prints no "if", a null
  // bound prints no "for", and direction 4 prints no INPUT where direction 2 does. The two
  // comparisons of a bound are merged into one chain, 0 <= i < n.
  const Case cases[] = {
      {t.find(ZELK_COMPONENT, t.atom("C"), t.find(CONS, nullptr, nullptr)), "COMPONENT C\n\n"},
      {t.find(ZELK_PORT, t.atom("p"), nested), "PORT p : array(3) of array(1) of boolean"},
      {t.port(4, "q", t.boolean_type()), "PORT q : boolean"},
      {t.port(2, "q", t.boolean_type()), "INPUT PORT q : boolean"},
      {t.find(ZELK_PARAM_SUB, t.find(ZELK_SUB, t.atom("s"), t.atom("S")), t.find(TRUEEXP)), "SUB s : S"},
      {t.find(ZELK_PARAM_SUB, t.find(ZELK_SUB, t.atom("s"), t.atom("S")), g), "SUB s : S if (g)"},
      {t.find(ZELK_REFINEDBY_BODY, t.find(CONS, t.atom("c"), g), bound), "c if (g) for 0 <= i < n"},
      {t.find(ZELK_REFINEDBY_BODY, t.find(CONS, t.atom("c"), t.find(TRUEEXP)), nullptr), "c"},
      {t.find(ZELK_BIG_OR, t.atom("x"), bound), "big_or(for 0 <= i < n, x)"},
      {t.find(ZELK_CONNECTION, t.atom("y"), t.atom("x")), "CONNECTION y := x;"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.text(c.node), c.text);
}

TEST(ZelkNormalizer, SharedTreesAndDirectionsKept)
{
  ZelkEnv t;
  NodeMgr_ptr nodes = t.nodes();
  // NodeMgr_new_node allocates a fresh node on each call, unlike find, so two calls give trees of
  // equal shape whose inner nodes are distinct and only the leaves are shared.
  auto contract = [&] {
    return NodeMgr_new_node(nodes, ZELK_CONTRACT, t.atom("k"),
                            NodeMgr_new_node(nodes, CONS, t.find(TRUEEXP), NodeMgr_new_node(nodes, NOT, t.atom("a"), nullptr)));
  };
  node_ptr a = contract(), b = contract();
  // Without this check the next comparison would prove nothing, since it compares pointers and
  // would hold trivially for one shared tree.
  ASSERT_NE(a, b);
  EXPECT_EQ(ZelkNode_normalize(t.env, a), ZelkNode_normalize(t.env, b));
  // The left child is the number 3 packed into a pointer, not a node, so a walk that followed it
  // like an ordinary child would dereference a bogus address.
  node_ptr port = NodeMgr_new_node(nodes, ZELK_DIRECTED_PORT, NODE_FROM_INT(3),
                                   NodeMgr_new_node(nodes, ZELK_PORT, t.atom("o"), t.boolean_type()));
  node_ptr normal = ZelkNode_normalize(t.env, port);
  EXPECT_EQ(node_get_int(normal), 3);
  EXPECT_EQ(cdr(normal), t.find(ZELK_PORT, t.atom("o"), t.boolean_type()));
}

}  // namespace

namespace {

// Contract nodes are refused by the flattener at their line; the walker
// sits in the master flattener next to the core's.
TEST(ZelkFlattenerDeathTest, ContractNodesAreRefused)
{
  // In this style the child process runs the test again from its start up to the death statement,
  // so the setup below must be repeatable.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ZelkEnv t;
  // The ZelkEnv constructor does not start flattening, so the test starts it here and quits it
  // before t is destroyed.
  FlatteningPkg_init(t.env);
  ZelkWalkers_register(t.env);
  node_ptr conn = NodeMgr_new_lined_node(t.nodes(), ZELK_CONNECTION, t.atom("y"), t.atom("x"), 7);
  FlattenerBase_ptr w = MasterCompileFlattener_find_walker(t.env, conn);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(NODE_WALKER(w)->name, ZELK_FLATTENER_NAME);
  EXPECT_EQ(FlattenerBase_flatten(w, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  // The exit happens in a child process, so the parent goes on to the cleanup below. Called
  // directly, the walker just returned null; going through Compile_FlattenSexp ends the program
  // with code 4.
  EXPECT_EXIT(Compile_FlattenSexp(st, conn, nullptr), testing::ExitedWithCode(4), "reached invalid code");
  FlatteningPkg_quit(t.env);
}

}  // namespace
