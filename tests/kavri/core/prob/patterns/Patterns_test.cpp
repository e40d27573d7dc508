// The pattern walkers: types of the seven patterns and their messages,
// wff and s-expression printing, flattening into unshared nodes, and the
// package's registration by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../../../tarvo/core/mc/model_env.h"
#include "kavri/core/prob/patterns/Patterns.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/flattening/FlattenerBase.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// The boolean p and q serve as valid conditions. The integer n fits as a time bound but not as a
// condition, so putting it in a condition's place produces the type errors tested below.
const char* kModel =
    "MODULE main\n"
    "VAR p : boolean; q : boolean; n : 0..5;\n";

// Member order matters here: m is built before the constructor body runs and destroyed after the
// destructor body ends, so the package starts and stops while the environment is alive.
struct PatternEnv {
  ModelEnv m{kModel};
  PatternEnv() { PatternPkg_init(m.env); }
  ~PatternEnv() { PatternPkg_quit(m.env); }
  NodeMgr_ptr nodes() const { return (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR); }
  SymbTable_ptr st() const { return (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE); }
  // Builds a bare ATOM with no context. Flattening later resolves such a name into a DOT node.
  node_ptr id(const char* name) const
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
    return NodeMgr_find_node(nodes(), ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
  }
  node_ptr num(int v) const { return NodeMgr_find_node(nodes(), NUMBER, NODE_FROM_INT(v), nullptr); }
  node_ptr mk(int t, node_ptr l, node_ptr r) const { return NodeMgr_find_node(nodes(), t, l, r); }
  // Gives patterns their operand shape: the condition, or a pair of conditions for the AFTER
  // forms, goes on the left and the pair of bounds on the right. DELAY_EVENT takes its two
  // operands directly, without a pair.
  node_ptr pair(node_ptr l, node_ptr r) const { return mk(CONS, l, r); }
  SymbType_ptr type(node_ptr e) const
  {
    return TypeChecker_get_expression_type(SymbTable_get_type_checker(st()), e, nullptr);
  }
  std::string wff(node_ptr e) const
  {
    // The caller owns the returned buffer, so the text is copied before it is freed. A null result
    // becomes an empty string, and free accepts null.
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER), e);
    std::string r = s != nullptr ? s : "";
    free(s);
    return r;
  }
  std::string sexp(node_ptr e) const
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_PRINTER), e);
    std::string r = s != nullptr ? s : "";
    free(s);
    return r;
  }
};

TEST(Patterns, TypesAndMessages)
{
  PatternEnv e;
  ASSERT_TRUE(e.m.ok);
  // Drops whatever setup wrote to the error stream, so the first case sees only its own output.
  e.m.take_err();
  node_ptr p = e.id("p"), q = e.id("q"), n = e.id("n");
  // Expected messages list operand types from left to right: conditions first, then bounds. For
  // example, the pairs (n, p) and (1, 2) read as integer, boolean, integer and integer.
  struct Case {
    node_ptr expr;
    bool ok;
    const char* message;  // a piece of the error message
  } cases[] = {
      {e.mk(INITIALLY_HOLDS, p, e.pair(e.num(1), e.num(2))), true, ""},
      {e.mk(INITIALLY_OCCURS, p, e.pair(e.num(0), n)), true, ""},
      {e.mk(INITIALLY_HOLDS, n, e.pair(e.num(1), e.num(2))), false,
       "operand types of: INITIALLY_HOLDS\" : integer , integer and integer\n"},
      {e.mk(ALWAYS_HOLDS_AFTER, e.pair(q, p), e.pair(e.mk(DELAY_EVENT, p, e.num(3)), e.num(1))), true, ""},
      {e.mk(INITIALLY_OCCURS_AFTER, e.pair(n, p), e.pair(e.num(1), e.num(2))), false,
       "operand types of: INITIALLY_OCCURS_AFTER\" : integer , boolean , integer and integer\n"},
      {e.mk(DELAY_EVENT, p, e.num(4)), true, ""},
      {e.mk(DELAY_EVENT, n, e.num(4)), false, "operand types of: DELAY_EVENT\" : integer and integer\n"},
      {e.mk(DELAY_EVENT, p, q), false, "operand types of: DELAY_EVENT\" : boolean and boolean\n"},
  };
  for (const Case& c : cases) {
    // Checking has to come before take_err, because it is what emits the message. Failure is
    // reported by an error type rather than null, so null stops the test.
    SymbType_ptr t = e.type(c.expr);
    const std::string err = e.m.take_err();
    ASSERT_NE(t, nullptr);
    if (c.ok) {
      EXPECT_TRUE(SymbType_is_boolean(t)) << e.wff(c.expr);
      EXPECT_EQ(err, "") << e.wff(c.expr);
    } else {
      EXPECT_TRUE(SymbType_is_error(t)) << e.wff(c.expr);
      EXPECT_NE(err.find(std::string("illegal ") + c.message), std::string::npos) << err;
    }
  }
  // An error inside an operand gives the error type without a new message.
  node_ptr nested = e.mk(ALWAYS_OCCURS_AFTER, e.pair(q, p), e.pair(e.mk(DELAY_EVENT, n, e.num(3)), e.num(1)));
  // DELAY_EVENT over the integer n is already ill-typed, so the outer pattern must pass the error
  // up silently instead of reporting its own operands.
  EXPECT_TRUE(SymbType_is_error(e.type(nested)));
  const std::string err = e.m.take_err();
  EXPECT_EQ(err.find("ALWAYS_OCCURS_AFTER"), std::string::npos) << err;
}

TEST(Patterns, PrintingAndFlattening)
{
  PatternEnv e;
  ASSERT_TRUE(e.m.ok);
  node_ptr p = e.id("p"), q = e.id("q");
  node_ptr ih = e.mk(INITIALLY_HOLDS, p, e.pair(e.num(1), e.num(2)));
  // The comparison is exact, including the uneven spacing: a space before the first comma and one
  // after the second.
  EXPECT_EQ(e.wff(ih), "INITIALLY_HOLDS (p ,1, 2)");
  node_ptr de = e.mk(DELAY_EVENT, q, e.num(3));
  EXPECT_EQ(e.wff(de), "DELAY_EVENT (q ,3)");
  // Fifteen characters cover the newline, space, parenthesis, the eleven letters of the operator
  // and the space after it. The operands are left unchecked.
  EXPECT_EQ(e.sexp(de).substr(0, 15), "\n (DELAY_EVENT ");

  node_ptr f1 = Compile_FlattenSexp(e.st(), ih, nullptr);
  node_ptr f2 = Compile_FlattenSexp(e.st(), ih, nullptr);
  ASSERT_NE(f1, nullptr);
  EXPECT_NE(f1, f2);  // two flattenings, two nodes
  EXPECT_EQ(node_get_type(f1), INITIALLY_HOLDS);
  EXPECT_EQ(node_get_type(car(f1)), DOT);  // the condition is resolved
  // Only the pattern node is fresh; its resolved condition is the same node in both results.
  EXPECT_EQ(car(f1), car(f2));
  EXPECT_EQ(e.wff(f1), "INITIALLY_HOLDS (p ,1, 2)");
  // The package's own flattener does the same through the master.
  auto fl = (MasterNodeWalker_ptr)TarvoEnv_get_value(e.m.env, ENV_FLATTENER);
  // The walker is looked up by its registered name and stays owned by the package, so the test
  // doesn't free it.
  auto w = (FlattenerBase_ptr)MasterNodeWalker_get_walker(fl, "Patterns Flattener");
  ASSERT_NE(w, nullptr);
  node_ptr g1 = FlattenerBase_flatten(w, e.st(), nullptr, de, nullptr, 0);
  node_ptr g2 = FlattenerBase_flatten(w, e.st(), nullptr, de, nullptr, 0);
  EXPECT_NE(g1, g2);
  EXPECT_EQ(node_get_type(g1), DELAY_EVENT);
  EXPECT_EQ(car(g1), car(g2));
  EXPECT_EQ(node_get_type(car(g1)), DOT);
}

TEST(Patterns, PackageRegistersEachWalkerOnce)
{
  PatternEnv e;
  ASSERT_TRUE(e.m.ok);
  // Both masters belong to the environment, not the package, so these pointers stay usable across
  // the quit and init calls below.
  auto wff = (MasterNodeWalker_ptr)TarvoEnv_get_value(e.m.env, ENV_WFF_PRINTER);
  auto tc = (MasterNodeWalker_ptr)SymbTable_get_type_checker(e.st());
  PatternPkg_init(e.m.env);  // a second start keeps the walkers
  EXPECT_NE(MasterNodeWalker_get_walker(wff, "Patterns Printer Wff"), nullptr);
  // One quit undoes both starts: registration goes by name and isn't counted.
  PatternPkg_quit(e.m.env);
  EXPECT_EQ(MasterNodeWalker_get_walker(wff, "Patterns Printer Wff"), nullptr);
  EXPECT_EQ(MasterNodeWalker_get_walker(tc, "PATTERNS CHECKER"), nullptr);
  EXPECT_EQ(MasterNodeWalker_get_walker((MasterNodeWalker_ptr)TarvoEnv_get_value(e.m.env, ENV_FLATTENER),
                                        "Patterns Flattener"),
            nullptr);
  PatternPkg_quit(e.m.env);  // nothing left to remove
  // Starting again after a full stop must register the walkers anew. The fixture's destructor then
  // removes them.
  PatternPkg_init(e.m.env);
  EXPECT_NE(MasterNodeWalker_get_walker(tc, "PATTERNS CHECKER"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(
                (MasterNodeWalker_ptr)TarvoEnv_get_value(e.m.env, ENV_SEXP_PRINTER), "Patterns Printer Sexp"),
            nullptr);
}

}  // namespace
