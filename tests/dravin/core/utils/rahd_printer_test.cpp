// The RAHD printer inside a master printer of its own: parenthesis rules,
// atoms without underscores, negative numbers, fractions, and the internal
// error on operators outside its subset.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "dravin/core/utils/DravinPrinterRAHD.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// Each test gets a master printer of its own with the RAHD walker registered in it, so the printed
// text comes from that walker's rules. The tests build nodes through the package environment with
// a, num and op, and out turns a node into a string to compare.
class RahdPrinter : public ::testing::Test {
 protected:
  RahdPrinter()
  {
    master = MasterPrinter_create(t.env);
    MasterNodeWalker_register_walker(MASTER_NODE_WALKER(master),
                                     NODE_WALKER(DravinPrinterRAHD_create(t.env, "RAHD Printer")));
  }
  // The printer was created from t.env, so it goes here in the body, before the member t is
  // destroyed.
  ~RahdPrinter() override { MasterNodeWalker_destroy(MASTER_NODE_WALKER(master)); }

  std::string out(node_ptr n)
  {
    char* s = sprint_node(master, n);
    // A failed print gives a null string; the text FAIL then shows up as a plain mismatch, and
    // free accepts the null.
    std::string r = s != nullptr ? s : "FAIL";
    free(s);
    return r;
  }
  node_ptr a(const char* name) { return t.atom(name); }
  // The value is stored in the left child's pointer itself, not in a node of its own.
  node_ptr num(int v) { return t.find(NUMBER, NODE_FROM_INT(v), nullptr); }
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) { return t.find(type, l, r); }

  PkgTestEnv t;
  MasterPrinter_ptr master = nullptr;
};

TEST_F(RahdPrinter, Forms)
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(t.env, ENV_STRING_MGR);
  node_ptr x = a("x"), y = a("y"), z = a("z");
  // Grouping follows binding strength for arithmetic: y * z under + needs no parentheses, while x
  // + y under * does, as does a right operand of minus. AND and OR nodes are wrapped even at the
  // top. A missing left operand drops the operator too, so GE of null and y prints y.
  const std::pair<node_ptr, const char*> cases[] = {
      {a("x_1_a"), "x1a"},
      {t.find(ATOM, (node_ptr)UStringMgr_find_string(strings, "b_"), num(12)), "b12"},
      {num(-7), "- 7"},
      {num(0), "0"},
      {op(OR, op(AND, a("a"), a("b")), a("c")), "((a /\\ b) \\/ c)"},
      {op(AND, op(OR, a("a"), a("b")), a("c")), "((a \\/ b) /\\ c)"},
      {op(PLUS, x, op(TIMES, y, z)), "x + y * z"},
      {op(TIMES, op(PLUS, x, y), z), "(x + y) * z"},
      {op(MINUS, x, op(MINUS, y, z)), "x - (y - z)"},
      {op(LE, x, num(3)), "x <= 3"},
      {op(AND, op(LE, x, num(3)), op(NOTEQUAL, op(MOD, x, num(2)), num(0))), "(x <= 3 /\\ x mod 2 != 0)"},
      {t.find(NUMBER_FRAC, (node_ptr)UStringMgr_find_string(strings, "f'1/3"), nullptr), "1/3"},
      {t.find(NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, "2.5"), nullptr), "2.5"},
      {op(UMINUS, op(PLUS, x, y)), "-(x + y)"},
      {op(MINUS, x), "-x"},
      {op(CONSTANTS, op(EQUAL, x, y)), "CONSTANTS x = y;"},
      {op(GE, nullptr, y), "y"},
      {op(TRUEEXP, nullptr), "TRUE"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(out(n), text);
}

TEST_F(RahdPrinter, OperatorsOutsideTheSubsetStopTheProgram)
{
  for (int type : {NOT, IMPLIES, IFTHENELSE}) {
    // The node is built in the parent; only the printing runs in the child process that exits, so
    // the loop can go on to the next type.
    node_ptr n = op(type, a("p"), a("q"));
    // The message goes to the environment's error stream, which the test captures.
    EXPECT_EXIT(out(n), ::testing::ExitedWithCode(1), "");
  }
}

}  // namespace
