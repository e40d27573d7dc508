// The contract type-checker walker inside a component's type checker:
// iterated formulas and connections.
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/symbols.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "../zelk_fixture.h"

namespace {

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
  node_ptr bound = t.find(CONS, t.find(LE, t.num(0), t.atom("j")), t.find(LT, t.atom("j"), t.num(3)));
  node_ptr big_and = t.find(ZELK_BIG_AND, t.atom("x"), bound);
  node_ptr count = t.find(ZELK_COUNT, t.list({t.atom("x")}), bound);
  node_ptr conn = t.find(ZELK_CONNECTION, t.atom("y"), t.num(1));
  struct Case {
    node_ptr expr;
    bool is_boolean;
  };
  for (const Case& k : {Case{big_and, true}, Case{t.find(ZELK_BIG_OR, t.atom("x"), bound), true},
                        Case{count, false}, Case{conn, false}}) {
    SymbType_ptr type = TypeChecker_get_expression_type(tc, k.expr, nullptr);
    ASSERT_NE(type, nullptr) << t.text(k.expr);
    EXPECT_EQ(SymbType_is_boolean(type), k.is_boolean) << t.text(k.expr);
    EXPECT_FALSE(SymbType_is_error(type)) << t.text(k.expr);
  }
  node_ptr bad = t.find(ZELK_BIG_AND, t.atom("x"), t.find(CONS, t.find(PLUS, t.num(0), t.num(1)), t.find(LT, t.atom("j"), t.num(3))));
  SymbType_ptr type = TypeChecker_get_expression_type(tc, bad, nullptr);
  EXPECT_TRUE(type == nullptr || SymbType_is_error(type));
  const std::string err = t.take_err();
  EXPECT_NE(err.find("'\nright operand is not Boolean\n"), std::string::npos) << err;
  EXPECT_NE(err.find("lower bound is not Boolean"), std::string::npos) << err;
  EXPECT_EQ(err.find("upper bound is not Boolean"), std::string::npos) << err;
  ZelkComponent_destroy(c);
}

}  // namespace
