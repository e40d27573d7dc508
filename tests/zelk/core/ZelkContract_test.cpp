// Contracts and operations.
#include "dravin/core/hreltl/hreltl.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk_fixture.h"

namespace {

// Builds contracts and operations from hand-made nodes and checks what their getters, setters,
// comparisons and copies return. The fixture's two builders work on the node manager of one
// ZelkEnv, in which equal atoms come back as the same node, so results are compared by pointer and
// not by structure. Contracts are changed through setters between checks, which shows that names,
// flags and normalized formulas follow the current state. The fixture frees no contract or
// operation, so each test destroys what it made, copies included.
struct ZelkContractTest : ::testing::Test {
  ZelkContract_ptr contract(node_ptr id, node_ptr a, node_ptr g)
  {
    ZelkContract_ptr k = ZelkContract_create_from_assertions(t.env, a, g);
    ZelkContract_set_id(k, id);
    return k;
  }
  // op(params...) returning `ret`, declared PROVIDED or REQUIRED.
  ZelkOperation_ptr operation(int kind, const char* name, std::vector<std::pair<const char*, node_ptr>> params,
                              node_ptr ret)
  {
    std::vector<node_ptr> decls;
    // A parameter node has no left child; its right child pairs the name with the type, so x of
    // type B becomes ZELK_PARAMETER(null, CONS(x, B)).
    for (auto& [n, type] : params) decls.push_back(t.find(ZELK_PARAMETER, nullptr, t.find(CONS, t.atom(n), type)));
    // The parameter list and the return type share the right child of the signature, under the
    // name. The kind is not part of the signature: it wraps the signature in the next step.
    node_ptr sig = t.find(ZELK_OPERATION, t.atom(name), t.find(CONS, t.list(decls), ret));
    return ZelkOperation_create(t.env, t.find(kind, sig, nullptr));
  }
  node_ptr T() const { return ExprMgr_true(t.expr()); }
  ZelkEnv t;
};

TEST_F(ZelkContractTest, AssertionFlagsFollowTheLastSetter)
{
  ZelkContract_ptr k = contract(t.atom("c"), t.atom("a"), t.atom("g"));
  EXPECT_FALSE(ZelkContract_is_assumption_assertion(k));
  EXPECT_FALSE(ZelkContract_is_guarantee_assertion(k));
  ZelkContract_set_assumption_with_assertion(k, t.atom("A"), t.atom("x"));
  EXPECT_TRUE(ZelkContract_is_assumption_assertion(k));
  EXPECT_EQ(ZelkContract_get_assumption_assertion_name(k), t.atom("A"));
  // Setting a plain assumption must drop the assertion name as well as the formula, or the flag
  // would still report an assertion.
  ZelkContract_set_assumption(k, t.atom("y"));
  EXPECT_FALSE(ZelkContract_is_assumption_assertion(k));
  EXPECT_EQ(ZelkContract_get_assumption_assertion_name(k), nullptr);
  // The copy is an object of its own with the current assumption y, and is destroyed separately
  // from k.
  ZelkContract_ptr copy = ZelkContract_copy(k);
  EXPECT_EQ(ZelkContract_get_assumption(copy), t.atom("y"));
  EXPECT_EQ(ZelkContract_get_id(copy), t.atom("c"));
  ZelkContract_destroy(copy);
  ZelkContract_destroy(k);
}

TEST_F(ZelkContractTest, NormalizedGuaranteeFoldsConstants)
{
  ZelkContract_ptr k = contract(t.atom("c"), T(), t.atom("g"));
  EXPECT_EQ(ZelkContract_get_norm_guarantee(k), t.atom("g"));
  // Both sides change after a first normalization. With assumption TRUE the result was g itself;
  // now a implies TRUE folds to TRUE, so an earlier result must not be returned again.
  ZelkContract_set_assumption(k, t.atom("a"));
  ZelkContract_set_guarantee(k, T());
  EXPECT_EQ(ZelkContract_get_norm_guarantee(k), T());
  ZelkContract_destroy(k);
}

TEST_F(ZelkContractTest, NamedFormulasPerTimeDomain)
{
  // The id is the array element c[3]. The suffix goes on the base name and the index stays last,
  // giving c_guarantee[3].
  ZelkContract_ptr k = contract(t.elem(t.atom("c"), 3), t.atom("a"), t.atom("g"));
  node_ptr named = ZelkContract_get_named_guarantee(k);
  EXPECT_EQ(node_get_type(named), DRAVIN_HRELTLSPEC);  // hybrid time by default
  EXPECT_EQ(t.text(cdr(named)), "c_guarantee[3]");
  EXPECT_EQ(car(named), t.atom("g"));
  // The option is set on a contract that already exists, so the kind of specification node is
  // chosen when the named formula is asked for.
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, true);
  EXPECT_EQ(node_get_type(ZelkContract_get_named_assumption(k)), LTLSPEC);
  ZelkContract_set_id(k, t.atom("d"));
  EXPECT_EQ(t.text(cdr(ZelkContract_get_named_norm_guarantee(k))), "d_norm_guarantee");
  ZelkContract_destroy(k);
}

TEST_F(ZelkContractTest, OperationSignaturesAndPorts)
{
  node_ptr B = t.boolean_type(), I = t.integer_type();
  ZelkOperation_ptr f = operation(ZELK_PROVIDED, "f", {{"x", B}, {"y", I}}, B);
  ZelkOperation_ptr g = operation(ZELK_REQUIRED, "g", {{"u", B}, {"v", I}}, B);
  ZelkOperation_ptr swapped = operation(ZELK_PROVIDED, "h", {{"x", I}, {"y", B}}, B);
  ZelkOperation_ptr shorter = operation(ZELK_PROVIDED, "k", {{"x", B}}, B);
  // Operation names, parameter names and kinds all differ here and the two are still equal: the
  // parameter types agree in order and number. Swapping the types or dropping one parameter breaks
  // equality.
  EXPECT_TRUE(ZelkOperation_is_equal_to(f, g));
  EXPECT_FALSE(ZelkOperation_is_equal_to(f, swapped));
  EXPECT_FALSE(ZelkOperation_is_equal_to(f, shorter));
  EXPECT_TRUE(ZelkOperation_type_is(g, ZELK_REQUIRED));
  EXPECT_EQ(Olist_get_size(ZelkOperation_get_parameters(f)), 2);
  EXPECT_EQ(Olist_get_size(ZelkOperation_get_generated_symbols(f)), 0);
  ZelkOperation_ptr op = operation(ZELK_PROVIDED, "op", {}, t.find(ZELK_VOID));
  EXPECT_TRUE(ZelkOperation_ret_type_is(op, ZELK_VOID));
  EXPECT_EQ(ZelkOperation_get_call_port(op, t.env), t.atom("op_call"));
  EXPECT_EQ(ZelkOperation_get_ret_port(op, t.env), t.atom("op_ret"));
  EXPECT_EQ(ZelkOperation_get_ret_value_port(op, t.env), t.atom("op_ret_value"));
  // Added before the copy is made, so the check on the copy shows that the set of controlled
  // symbols is carried over.
  ZelkOperation_add_callee_controlled(f, t.atom("f_ret"));
  ZelkOperation_ptr copy = ZelkOperation_copy(f);
  EXPECT_TRUE(ZelkOperation_is_callee_controlled(copy, t.atom("f_ret")));
  for (ZelkOperation_ptr o : {f, g, swapped, shorter, op, copy}) ZelkOperation_destroy(o);
}

}  // namespace
