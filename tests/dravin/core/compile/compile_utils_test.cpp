// Compile utilities and the type-checker walker of hybrid nodes, over a
// small symbol table: linear terms and predicates, der() memo, flow
// variables, and the types of der, flows and synchronisations.
#include <string>

#include "dravin/core/compile/dravinCompileUtils.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/parser/lumo_fixture.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/Set.h"

namespace {

class HybridTyping : public LumoTest {
 protected:
  HybridTyping()
  {
    st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
    layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
    var("x", SymbType_create(t.env, SYMB_TYPE_REAL, nullptr));
    var("y", SymbType_create(t.env, SYMB_TYPE_REAL, nullptr));
    var("n", SymbType_create(t.env, SYMB_TYPE_INTEGER, nullptr));
    var("c", SymbType_create(t.env, SYMB_TYPE_CONTINUOUS, nullptr));
    var("b", SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
    for (const char* e : {"go", "stop"}) SymbLayer_declare_constant(layer, t.atom(e));
    node_ptr values = NodeMgr_cons(t.nodes(), t.atom("go"), NodeMgr_cons(t.nodes(), t.atom("stop"), nullptr));
    for (const char* p : {"p", "q"}) {
      SymbLayer_declare_state_var(layer, t.find(DOT, top(p), t.atom("EVENT")),
                                  SymbType_create(t.env, SYMB_TYPE_ENUM, values));
      SymbLayer_declare_state_var(layer, t.find(DOT, top(p), t.atom("g")),
                                  SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
    }
  }
  node_ptr top(const char* n) { return t.find(DOT, nullptr, t.atom(n)); }
  void var(const char* n, SymbType_ptr type) { SymbLayer_declare_state_var(layer, top(n), type); }
  // The first section of "MODULE main" + text, as parsed.
  node_ptr parsed(const std::string& text)
  {
    if (read_model("MODULE main\n" + text) != 0) return nullptr;
    return car(cdr(car(tree)));
  }
  node_ptr expr_of(const std::string& text)
  {
    node_ptr s = parsed("DEFINE d := " + text + ";");
    return s != nullptr ? cdr(car(car(s))) : nullptr;
  }
  std::string type_name(node_ptr e)
  {
    TypeChecker_ptr tc = SymbTable_get_type_checker(st);
    SymbType_ptr type = TypeChecker_get_expression_type(tc, e, nullptr);
    if (SymbType_is_error(type)) return "error";
    if (SymbType_is_boolean(type)) return "boolean";
    if (SymbType_is_continuous(type)) return "continuous";
    return "other";
  }
  SymbTable_ptr st = nullptr;
  SymbLayer_ptr layer = nullptr;
};

TEST_F(HybridTyping, LinearTermsAndPredicates)
{
  struct {
    const char* text;
    bool linear;
  } cases[] = {
      {"3 * x", true}, {"x / 2", true}, {"x * y", false}, {"2 / x", true},
      {"x + sin(y)", false}, {"-(x - 1.5) + der(c)", true}, {"next(x) * n", false},
      {"floor(x) + 1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dravin_compile_utils_is_linear_comb(t.env, st, expr_of(c.text)), c.linear) << c.text;
  // A term of no arithmetic kind is an internal error naming its type.
  for (const char* text : {"x + case x > 0 : 1; TRUE : 2; esac", "n mod 2", "toint(x > 0)"}) {
    node_ptr e = expr_of(text);
    t.take_err();
    EXPECT_TRUE(t.fails([&] { dravin_compile_utils_is_linear_comb(t.env, st, e); })) << text;
    EXPECT_NE(t.take_err().find("dravin_compile_utils_is_linear_comb: unknown node type: "), std::string::npos) << text;
  }
  EXPECT_TRUE(dravin_compile_utils_is_pred_linear(t.env, st, t.find(TRUEEXP)));
  EXPECT_TRUE(dravin_compile_utils_is_pred_linear(t.env, st, expr_of("2 * x <= y + 1")));
  EXPECT_FALSE(dravin_compile_utils_is_pred_linear(t.env, st, expr_of("x * y = 1")));

  // Flattened: der(c) = 2 * y + 1.
  node_ptr rel = t.find(EQUAL, t.find(DRAVIN_DER, top("c")), t.find(PLUS, t.find(TIMES, t.num(2), top("y")), t.num(1)));
  Pair_ptr flow = dravin_compile_utils_get_flow_var(t.env, st, rel);
  auto ders = (Set_t)Pair_get_first(flow);
  auto vars = (Set_t)Pair_get_second(flow);
  EXPECT_EQ(Set_GiveCardinality(ders), 1);
  EXPECT_EQ(Set_GiveCardinality(vars), 1);
  EXPECT_TRUE(Set_IsMember(vars, (Set_Element_t)top("y")));
  EXPECT_TRUE(Set_IsMember(ders, (Set_Element_t)t.find(DRAVIN_DER, top("c"))));
  Set_ReleaseSet(ders);
  Set_ReleaseSet(vars);
  Pair_destroy(flow);

  EXPECT_TRUE(dravin_compile_utils_has_der_operator(st, expr_of("b & der(c) > 0"), nullptr));
  EXPECT_FALSE(dravin_compile_utils_has_der_operator(st, expr_of("b & x > 0"), nullptr));
  EXPECT_TRUE(dravin_compile_utils_has_var_of_type(t.env, st, expr_of("x > n"), nullptr, SymbType_is_integer));
  EXPECT_FALSE(dravin_compile_utils_all_vars_of_type(t.env, st, expr_of("x > n"), nullptr, SymbType_is_real));
  EXPECT_TRUE(dravin_compile_utils_all_vars_of_type(t.env, st, expr_of("1 > 0"), nullptr, SymbType_is_real));
  // Variables under floor, the function terms and der count too.
  EXPECT_TRUE(dravin_compile_utils_has_var_of_type(t.env, st, expr_of("sin(floor(n)) + pow(y, 2) > pi"), nullptr,
                                                   SymbType_is_integer));
  EXPECT_TRUE(dravin_compile_utils_has_var_of_type(t.env, st, expr_of("der(c) > 0"), nullptr, SymbType_is_continuous));
}

// The der() memo of the table is emptied when any symbol is removed, so a
// name declared again later is not answered from the old body.
TEST_F(HybridTyping, DerMemoEmptiedOnSymbolRemoval)
{
  SymbLayer_ptr extra = SymbTable_create_layer(st, "extra", SYMB_LAYER_POS_DEFAULT);
  SymbLayer_declare_define(extra, top("dd"), nullptr, expr_of("der(c) + 1"));
  SymbLayer_declare_state_var(extra, top("z"), SymbType_create(t.env, SYMB_TYPE_REAL, nullptr));
  EXPECT_TRUE(dravin_compile_utils_has_der_operator(st, expr_of("der(c) > z"), nullptr));
  EXPECT_FALSE(dravin_compile_utils_has_der_operator(st, expr_of("dd > x"), nullptr));
  auto entries = [&] {
    hash_ptr memo = SymbTable_get_handled_hash_ptr(st, "DRAVIN_COMPILE_UTILS_CHECK_DER_HASH", nullptr, nullptr, nullptr,
                                                   nullptr, SymbTable_clear_handled_remove_action_hash, nullptr);
    NodeMgr_ptr nodes = t.nodes();
    return llength(assoc_get_keys(memo, nodes, false));
  };
  EXPECT_GT(entries(), 0);
  SymbTable_remove_layer(st, extra);
  EXPECT_EQ(entries(), 0);
}

TEST_F(HybridTyping, DerFlowsAndSynchronisations)
{
  EXPECT_EQ(type_name(expr_of("der(c)")), "continuous");
  t.take_err();
  EXPECT_EQ(type_name(expr_of("der(n)")), "error");
  EXPECT_NE(t.take_err().find("illegal operand type of: der\" : integer"), std::string::npos);
  EXPECT_EQ(type_name(parsed("FLOW der(c) = 1 & x > 0")), "boolean");
  EXPECT_EQ(type_name(parsed("URGENT n + 1")), "error");
  EXPECT_EQ(type_name(parsed("SYNC p, q EVENTS go, stop;")), "boolean");
  EXPECT_EQ(type_name(parsed("SYNC p, q EVENTS go, stop CONDITION (x = y);")), "boolean");
  t.take_err();
  EXPECT_EQ(type_name(parsed("SYNC p, q EVENTS go, jump;")), "error");
  EXPECT_NE(t.take_err().find("illegal type of SYNC synchronization."), std::string::npos);
  EXPECT_EQ(type_name(parsed("WEAK p, q CAN_DO (go, go, g, TRUE);")), "boolean");
  t.take_err();
  // The event is typed before its process's values are looked at: an
  // undeclared one is reported as such, and the WEAK adds no report.
  EXPECT_EQ(type_name(parsed("WEAK p, q CAN_DO (go, jump, g, TRUE);")), "error");
  std::string err = t.take_err();
  EXPECT_NE(err.find("undefined identifier 'jump'"), std::string::npos) << err;
  EXPECT_EQ(err.find("WEAK"), std::string::npos) << err;
  // A declared value that is not one of the process's: no report at all.
  SymbLayer_declare_constant(layer, t.atom("jump2"));
  EXPECT_EQ(type_name(parsed("WEAK p, q CAN_DO (go, jump2, g, TRUE);")), "error");
  EXPECT_EQ(t.take_err(), "");
}

// A violation over operands of the older types (enumerations, integers,
// booleans) is only a warning under backward compatibility: silent without
// type-checking warnings, and the synchronisation stays boolean.
TEST_F(HybridTyping, BackwardCompatibleViolations)
{
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  t.take_err();
  EXPECT_EQ(type_name(parsed("SYNC p, q EVENTS go, stop CONDITION (n);")), "error");
  EXPECT_NE(t.take_err().find("illegal type of SYNC synchronization."), std::string::npos);
  ASSERT_TRUE(OptsHandler_set_bool_option_value(opts, "backward_compatibility", true));
  ASSERT_TRUE(OptsHandler_set_bool_option_value(opts, "type_checking_warning_on", false));
  EXPECT_EQ(type_name(parsed("SYNC q, p EVENTS go, stop CONDITION (n);")), "boolean");
  EXPECT_EQ(t.take_err(), "");
  ASSERT_TRUE(OptsHandler_set_bool_option_value(opts, "type_checking_warning_on", true));
  EXPECT_EQ(type_name(parsed("SYNC p, q EVENTS stop, go CONDITION (n);")), "boolean");
  EXPECT_NE(t.take_err().find("potentially incorrect type of SYNC synchronization."), std::string::npos);
}

// The core flattener reads the hybrid nodes: der() over the flattened
// operand, a synchronisation with its pair condition read in the two
// processes; the section nodes are refused.
TEST_F(HybridTyping, FlatteningOfHybridNodes)
{
  node_ptr der = nullptr;
  ASSERT_FALSE(t.fails([&] { der = Compile_FlattenSexp(st, expr_of("der(c) + 1"), nullptr); }));
  EXPECT_EQ(der, t.find(PLUS, t.find(DRAVIN_DER, top("c")), t.num(1)));
  node_ptr sync = nullptr;
  ASSERT_FALSE(t.fails([&] { sync = Compile_FlattenSexp(st, parsed("SYNC p, q EVENTS go, stop CONDITION g, g;"), nullptr); }));
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(show(sync), show(t.find(DRAVIN_SYNC, t.find(CONS, top("p"), top("q")),
                                    t.find(DRAVIN_EVENTS, t.find(CONS, t.atom("go"), t.atom("stop")),
                                           t.find(DRAVIN_CONDITION, t.find(EQUAL, t.find(DOT, top("p"), t.atom("g")),
                                                                            t.find(DOT, top("q"), t.atom("g"))))))));
  t.take_err();
  // The operands are flattened in the mode of the request: expanding
  // defines reaches into der() and into the guards of a WEAK.
  SymbLayer_declare_define(layer, top("dc"), nullptr, t.atom("c"));
  SymbLayer_declare_define(layer, t.find(DOT, top("p"), t.atom("h")), top("p"), t.atom("g"));
  node_ptr expanded = nullptr;
  ASSERT_FALSE(t.fails([&] { expanded = Compile_FlattenSexpExpandDefine(st, expr_of("der(dc)"), nullptr); }));
  EXPECT_EQ(show(expanded), show(t.find(DRAVIN_DER, top("c"), nullptr)));
  node_ptr weak = parsed("WEAK p, q CAN_DO (go, go, h, TRUE);");
  ASSERT_NE(weak, nullptr);
  ASSERT_FALSE(t.fails([&] { expanded = Compile_FlattenSexpExpandDefine(st, weak, nullptr); }));
  EXPECT_NE(show(expanded).find("DOT(DOT(-, p), g)"), std::string::npos) << show(expanded);
  EXPECT_EQ(show(expanded).find("DOT(DOT(-, p), h)"), std::string::npos) << show(expanded);
  node_ptr flow = parsed("FLOW der(c) = 1");
  ASSERT_NE(flow, nullptr);
  EXPECT_TRUE(t.fails([&] { Compile_FlattenSexp(st, flow, nullptr); }));
  EXPECT_NE(t.take_err().find("This expression type of dravin cannot be flattened: 8007"), std::string::npos);
}

}  // namespace
