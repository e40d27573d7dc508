// The rewriting of parametric items under a component's parameter values:
// evaluation (defines folded into their values, symbols that are not
// parameters refused), iteration bounds, iterative formulas expanded over
// numeric bounds, array indexes, SUB sizes and the renaming of index
// variables.
#include <string>

#include <gtest/gtest.h>

#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkParamExprResolver.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/IterationBound.h"
#include "zelk/core/zelk_fixture.h"

namespace {

// The fixture gives a value to n only, 3, so the text offers both sorts of parameter: what depends
// on n folds to a number (last := n - 1 is 2, the size of s is 3), while a condition on m, such as
// m > 2, has to stay symbolic.
const char* const kSpec = R"(
COMPONENT System system
 INTERFACE
  PARAMETER n : 1..5;
  PARAMETER m : 1..5;
  INPUT PORT req : boolean;
  OUTPUT PORT ack : boolean;
  DEFINE last := n - 1;
  CONTRACT resp assume : TRUE; guarantee : always (req -> in the future ack);
 REFINEMENT
  SUB s : array(n) of Stage;
  SUB u : Stage if m > 2;
  CONNECTION s[i].i := req for 0 <= i < n;
  CONNECTION ack := s[last].o;
COMPONENT Stage
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT pass assume : TRUE; guarantee : always (i -> in the future o);
)";

struct ResolverTest : ::testing::Test {
  ZelkEnv t;
  ZelkInstantiator_ptr inst = nullptr;
  // Taken from the specification that the instantiator holds, so it is not released here and must
  // not be used once inst is destroyed.
  ZelkComponent_ptr sys = nullptr;

  ResolverTest()
  {
    OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, true);
    EXPECT_EQ(ZelkParser_ReadJOVFromString(t.env, kSpec, false), 0);
    ZelkSpec_ptr spec = ZelkCompile_compile_partial(ZelkSpec_create(t.env), zelk_parsed);
    EXPECT_NE(spec, nullptr) << t.take_err();
    inst = ZelkInstantiator_create(spec, nullptr);
    ZelkInstantiator_preprocess_arch_parameters(inst);
    sys = ZelkSpec_get_system(spec);
    // Each test starts from n = 3 and no value for m; the expected numbers below all rest on this.
    ZelkComponent_add_arch_parameter(sys, t.atom("n"), t.num(3));
  }
  ~ResolverTest() override { ZelkInstantiator_destroy(inst); }

  node_ptr i() const { return t.atom("i"); }
  // Builds the pair the resolver expects for a bound, CONS(op1(lo, i), op2(i, hi)), with the index
  // as right operand of the first comparison and left operand of the second. For example bound(0,
  // LE, LT, 2) stands for 0 <= i < 2.
  node_ptr bound(node_ptr lo, int op1, int op2, node_ptr hi) const
  {
    return t.find(CONS, t.find(op1, lo, i()), t.find(op2, i(), hi));
  }
  // With no allowed set, a free symbol that is neither a parameter nor a define makes the
  // evaluation fail, so index variables have to be passed in explicitly.
  node_ptr eval(node_ptr e, Set_t allowed = nullptr)
  {
    return ZelkParamExprResolver_eval_param_expr(inst, sys, e, allowed);
  }
};

TEST_F(ResolverTest, EvaluationFoldsValuesAndDefines)
{
  // A parameter with a value, one without (kept symbolic), a define whose
  // body becomes its value.
  EXPECT_EQ(t.text(eval(t.find(PLUS, t.atom("n"), t.num(1)))), "4");
  EXPECT_EQ(t.text(eval(t.find(GT, t.atom("m"), t.num(2)))), "m > 2");
  // Two steps fold here: last is n - 1 = 3 - 1 = 2, then 2 * 2 = 4.
  EXPECT_EQ(t.text(eval(t.find(TIMES, t.atom("last"), t.num(2)))), "4");
  EXPECT_EQ(t.text(ZelkComponent_get_define_body(sys, t.atom("last"))), "2");
  // An index variable is allowed when given, or bound inside the expression.
  Set_t allowed = Set_MakeSingleton(i());
  EXPECT_EQ(t.text(eval(t.find(LT, i(), t.atom("n")), allowed)), "i < 3");
  // No allowed set is passed: the formula's own bound introduces i. Since m has no value the
  // result is not a constant, and only the absence of an error is checked.
  node_ptr big = t.find(ZELK_BIG_OR, t.find(EQUAL, i(), t.atom("m")), bound(t.num(0), LE, LT, t.num(2)));
  EXPECT_FALSE(t.fails([&] { eval(big); })) << t.take_err();
}

TEST_F(ResolverTest, SymbolsThatAreNotParametersAreRefused)
{
  // The messages carry a line number between head and tail, so the two ends are compared
  // separately and the number itself is left open.
  struct Case {
    node_ptr e;
    const char* head;
    const char* tail;
  } cases[] = {
      {t.find(AND, t.atom("req"), t.find(TRUEEXP)), "Error: line ", ", 'req' is not an arch parameter.\n"},
      {t.find(LT, i(), t.atom("n")), "Error: line ", ", 'i' is not an arch parameter.\n"},
      {t.dot("s", "x"), "Error at line ",
       ": \nexpression 's.x' contains symbols that are not architectural parameters of component 'System'.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(t.fails([&] { eval(c.e); })) << t.text(c.e);
    const std::string err = t.take_err();
    EXPECT_EQ(err.rfind(c.head, 0), 0u) << err;
    // Taking everything from the tail onwards and comparing it whole also proves that nothing is
    // printed after it.
    EXPECT_EQ(err.substr(err.find(c.tail)), c.tail) << err;
  }
}

TEST_F(ResolverTest, IterationBoundsGetHalfOpenLimits)
{
  // lo < i <= hi with lo = 2, hi = n + 1: lower 3, upper 5.
  IterationBound_ptr b =
      IterationBound_create(t.env, bound(t.num(2), LT, LE, t.find(PLUS, t.atom("n"), t.num(1))));
  // The bound is updated in place; the getters below read the same object.
  ZelkParamExprResolver_resolve_iteration_bound(inst, sys, b);
  EXPECT_EQ(IterationBound_get_lower_bound(b), 3);
  EXPECT_EQ(IterationBound_get_upper_bound(b), 5);
  EXPECT_TRUE(IterationBound_is_instantiated(b));
  // Only the stored limit is shifted to the exclusive form. The node keeps the evaluated end, 3 +
  // 1 = 4, because its operator is still <=.
  EXPECT_EQ(t.text(cdr(IterationBound_get_right_side(b))), "4");
  IterationBound_destroy(b);
  // An end without a value leaves the limit at -1.
  b = IterationBound_create(t.env, bound(t.num(0), LE, LT, t.atom("m")));
  ZelkParamExprResolver_resolve_iteration_bound(inst, sys, b);
  EXPECT_EQ(IterationBound_get_lower_bound(b), 0);
  EXPECT_EQ(IterationBound_get_upper_bound(b), -1);
  EXPECT_FALSE(IterationBound_is_instantiated(b));
  IterationBound_destroy(b);
}

TEST_F(ResolverTest, IterativeFormulasOverTheValues)
{
  node_ptr p = t.find(ARRAY, t.atom("p"), i());
  auto at = [&](int k) { return t.find(ARRAY, t.atom("p"), t.num(k)); };
  // The expected texts fix the shape as well as the members: 0 <= i < 3 nests the disjunction to
  // the left, and 1 < i <= 2 leaves the single instance p[2] without an operator around it. An
  // empty range gives the neutral value, TRUE for the conjunction and 0 for the count. The
  // operands of a count come out in descending index order.
  struct Case {
    node_ptr e;
    std::string expected;
  } cases[] = {
      {t.find(ZELK_BIG_OR, p, bound(t.num(0), LE, LT, t.atom("n"))),
       t.text(t.find(OR, t.find(OR, at(0), at(1)), at(2)))},
      {t.find(ZELK_BIG_AND, p, bound(t.num(1), LT, LE, t.atom("last"))), t.text(at(2))},
      {t.find(ZELK_BIG_AND, p, bound(t.num(1), LT, LE, t.num(1))), "TRUE"},
      {t.find(ZELK_COUNT, t.list({p}), bound(t.num(0), LE, LT, t.num(0))), "0"},
      {t.find(ZELK_COUNT, t.list({p}), bound(t.num(0), LE, LT, t.num(2))),
       t.text(t.find(COUNT, t.list({at(1), at(0)})))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.text(ZelkParamExprResolver_resolve_iterative_nodes(inst, sys, c.e)), c.expected) << t.text(c.e);
  }
  // Without a value the node stays, its bound in half-open form.
  node_ptr kept = ZelkParamExprResolver_resolve_iterative_node(
      inst, sys, t.find(ZELK_BIG_OR, p, bound(t.num(0), LT, LE, t.atom("m"))));
  // The checks below walk into the node with car and cdr, so a different type has to stop the test
  // here.
  ASSERT_EQ(node_get_type(kept), ZELK_BIG_OR);
  EXPECT_EQ(node_get_type(car(cdr(kept))), LE);
  EXPECT_EQ(t.text(car(car(cdr(kept)))), "1");
  EXPECT_EQ(node_get_type(cdr(cdr(kept))), LT);
  // 0 < i <= m has become 1 <= i < m + 1: each end moves up by one, the upper one symbolically.
  EXPECT_EQ(t.text(cdr(cdr(cdr(kept)))), "m + 1");
  // A body that does not read the index.
  EXPECT_TRUE(t.fails([&] {
    ZelkParamExprResolver_resolve_iterative_node(inst, sys,
                                                 t.find(ZELK_BIG_OR, t.atom("q"), bound(t.num(0), LE, LT, t.num(3))));
  }));
  // An expansion would only repeat q, so the formula is refused even though its range 0 <= i < 3
  // is numeric.
  EXPECT_NE(t.take_err().find(" where expr 'q' has not index var 'i'.\n"), std::string::npos);
}

TEST_F(ResolverTest, ArrayIndexesAndSizes)
{
  // Only the index is evaluated. The names s and o are no parameters, yet they pass, whereas
  // evaluating s.x as a parameter expression is refused.
  node_ptr e = t.find(DOT, t.find(ARRAY, t.atom("s"), t.atom("last")), t.atom("o"));
  EXPECT_EQ(t.text(ZelkParamExprResolver_eval_array_indexes_in_expr(inst, sys, e)), "s[2].o");
  // An index inside an iterative formula may read its index variable.
  node_ptr big = t.find(ZELK_BIG_OR, t.find(ARRAY, t.atom("p"), t.find(PLUS, i(), t.atom("n"))),
                        bound(t.num(0), LE, LT, t.num(2)));
  // The body is the car of the formula; n folds to 3 while i stays for a later expansion.
  EXPECT_EQ(t.text(car(ZelkParamExprResolver_eval_array_indexes_in_expr(inst, sys, big))), "p[i + 3]");
  // SUB s : array(n) of Stage, its size evaluated.
  node_ptr sub = (node_ptr)Oiter_element(Olist_first(ZelkComponent_get_param_sub_list(sys)));
  node_ptr resolved = ZelkParamExprResolver_resolve_param_sub(inst, sys, sub);
  ASSERT_EQ(node_get_type(car(resolved)), ZELK_SUB_ARRAY);
  EXPECT_EQ(t.text(cdr(car(cdr(car(resolved))))), "3");
}

TEST_F(ResolverTest, IndexVariablesAreRenamed)
{
  node_ptr p = t.find(ARRAY, t.atom("p"), i());
  node_ptr e = t.find(AND, t.find(ZELK_BIG_OR, p, bound(t.num(0), LE, LT, t.num(2))), t.atom("req"));
  Olist_ptr names = Olist_create();
  node_ptr got = ZelkParamExprResolver_rename_iterative_nodes(sys, e, "__index_", names);
  // One iterative formula yields one new name, which the call appends to the caller's list.
  ASSERT_EQ(Olist_get_size(names), 1);
  auto name = (node_ptr)Oiter_element(Olist_first(names));
  const std::string n = t.text(name);
  // Just the prefix is fixed; the rest of the generated name is left open.
  EXPECT_EQ(n.rfind("__index_", 0), 0u) << n;
  EXPECT_EQ(t.text(car(car(got))), "p[" + n + "]");
  // This compares pointers, not text: the lower side of the bound must hold the very node that was
  // reported in names.
  EXPECT_EQ(cdr(car(cdr(car(got)))), name);
  Olist_destroy(names);
}

TEST_F(ResolverTest, ParameterValuesCompareByTypeAndNumber)
{
  EXPECT_TRUE(ZelkParamExprResolved_param_values_are_equal(nullptr, t.num(2), t.num(2)));
  EXPECT_FALSE(ZelkParamExprResolved_param_values_are_equal(nullptr, t.num(2), t.num(3)));
  // A missing value differs from a number, but two missing values count as equal.
  EXPECT_FALSE(ZelkParamExprResolved_param_values_are_equal(nullptr, t.num(2), nullptr));
  // The node types differ, so 1 and TRUE are not treated as the same value.
  EXPECT_FALSE(ZelkParamExprResolved_param_values_are_equal(nullptr, t.num(1), t.find(TRUEEXP)));
  EXPECT_TRUE(ZelkParamExprResolved_param_values_are_equal(nullptr, nullptr, nullptr));
}

}  // namespace
