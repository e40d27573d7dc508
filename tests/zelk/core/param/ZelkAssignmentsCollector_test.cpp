// Parameter assignments found by the SMT solver: the getter's enumeration,
// completion and bound, the collector over a hierarchy, and the instantiation
// of every configuration.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tarvo/core/dd/dd.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/param/ZelkAssignments.h"
#include "zelk/core/param/ZelkAssignmentsCollector.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkParamFileHandler.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/zelk_fixture.h"

namespace {

struct AssignmentsTest : ::testing::Test {
  ZelkEnv t;
  ZelkInstantiator_ptr inst = nullptr;
  bool own_dd = false;
  // The encodings of the getter need the decision-diagram package, which
  // the shell starts.
  AssignmentsTest()
  {
    own_dd = !TarvoEnv_has_value(t.env, ENV_DD_VARS_HANDLER);
    if (own_dd) Dd_init(t.env);
  }
  ~AssignmentsTest() override
  {
    ZelkInstantiator_destroy(inst);
    if (own_dd) Dd_quit(t.env);
  }

  // The partially compiled specification, held by a preprocessed instantiator.
  ZelkSpec_ptr read(const char* text)
  {
    if (ZelkParser_ReadJOVFromString(t.env, text, false) != 0) return nullptr;
    ZelkSpec_ptr spec = ZelkCompile_compile_partial(ZelkSpec_create(t.env), zelk_parsed);
    if (spec == nullptr) return nullptr;
    inst = ZelkInstantiator_create(spec, ZelkParamFileHandler_create_from_cons(t.env, nullptr));
    ZelkInstantiator_preprocess_arch_parameters(inst);
    return spec;
  }
  ZelkComponent_ptr component(const char* name)
  {
    return ZelkSpec_get_component(ZelkInstantiator_get_zelk_spec(inst), t.atom(name));
  }
  // Each assignment printed as "p = v, ..." in list order.
  std::set<std::string> texts(Set_t set)
  {
    std::set<std::string> out;
    for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      std::string s;
      for (node_ptr l = (node_ptr)Set_GetMember(set, it); l != nullptr; l = cdr(l)) {
        if (!s.empty()) s += ", ";
        s += t.text(car(car(l))) + " = " + t.text(cdr(car(l)));
      }
      out.insert(s);
    }
    return out;
  }
};

const char* const kTypes = R"(
COMPONENT Box system
 INTERFACE
  PARAMETER b : boolean;
  PARAMETER k : 1..3;
  PARAMETER m : integer;
  OUTPUT PORT w : array(k) of boolean;
  OUTPUT PORT v : array(m) of boolean;
  OUTPUT PORT y : boolean if b;
)";

TEST_F(AssignmentsTest, GetterEnumeratesCompletesAndStopsAtTheBound)
{
  ASSERT_NE(read(kTypes), nullptr);
  ZelkComponent_ptr box = component("Box");
  ZelkAssignmentsGetter_ptr g = ZelkAssignmentsGetter_create(t.env);
  Set_t bk = Set_AddMember(Set_MakeSingleton(t.atom("b")), t.atom("k"));
  ExprMgr_ptr e = t.expr();

  // Parameters the expression leaves free take every value: booleans FALSE
  // and TRUE, an enumerative type each of its values.
  ZelkAssignmentsGetter_set_layer_from_component(g, box, bk);
  ZelkAssignmentsGetter_evaluate_expr(g, ExprMgr_true(e));
  EXPECT_TRUE(ZelkAssignmentsGetter_is_expression_sat(g));
  std::set<std::string> all = texts(ZelkAssignmentsGetter_get_assignments(g));
  EXPECT_EQ(all.size(), 6u);
  EXPECT_EQ(all.count("k = 2, b = FALSE") + all.count("b = FALSE, k = 2"), 1u);
  ZelkAssignmentsGetter_clear_assignments(g);
  EXPECT_FALSE(ZelkAssignmentsGetter_is_expression_calculated(g));

  // Only the values that satisfy the expression.
  node_ptr k = ZelkAssignmentsGetter_get_symb_table(g) != nullptr ? t.top("k") : nullptr;
  node_ptr f = ExprMgr_and(e, t.find(GT, k, t.num(1)), t.top("b"));
  ZelkAssignmentsGetter_evaluate_expr(g, f);
  EXPECT_EQ(texts(ZelkAssignmentsGetter_get_assignments(g)).size(), 2u);
  for (const std::string& s : texts(ZelkAssignmentsGetter_get_assignments(g))) {
    EXPECT_NE(s.find("b = TRUE"), std::string::npos) << s;
    EXPECT_EQ(s.find("k = 1"), std::string::npos) << s;
  }
  ZelkAssignmentsGetter_clear_assignments(g);

  // An unsatisfiable expression; then a bound of 0 stops at the first
  // satisfiable answer: the warning, and nothing gathered.
  ZelkAssignmentsGetter_evaluate_expr(g, ExprMgr_false(e));
  EXPECT_TRUE(ZelkAssignmentsGetter_is_expression_unsat(g));
  ZelkAssignmentsGetter_clear_assignments(g);
  ZelkAssignmentsGetter_set_bound(g, 0);
  t.take_err();
  ZelkAssignmentsGetter_evaluate_expr(g, ExprMgr_true(e));
  EXPECT_TRUE(ZelkAssignmentsGetter_is_expression_unsat(g));
  EXPECT_EQ(ZelkAssignmentsGetter_get_assignments(g), nullptr);
  EXPECT_NE(t.take_err().find("Warning: assignments bound for component type reached.\n0 assignments have been "
                              "considered.\n"),
            std::string::npos);
  ZelkAssignmentsGetter_clear_assignments(g);
  ZelkAssignmentsGetter_clear_symb_layer(g);
  EXPECT_EQ(ZelkAssignmentsGetter_get_actual_symb_layer(g), nullptr);

  // An integer parameter the expression leaves free has no finite set of
  // values: an error.
  ZelkAssignmentsGetter_set_bound(g, 256);
  Set_t mset = Set_MakeSingleton(t.atom("m"));
  ZelkAssignmentsGetter_set_layer_from_component(g, box, mset);
  ZelkAssignmentsGetter_evaluate_expr(g, ExprMgr_true(e));
  EXPECT_TRUE(ZelkAssignmentsGetter_is_expression_error(g));
  EXPECT_NE(t.take_err().find("Error: trying to get finite numbers of assignments from expression: 'TRUE', but 'm' "
                              "has infinite assignments.\n"),
            std::string::npos);
  ZelkAssignmentsGetter_clear_assignments(g);
  ZelkAssignmentsGetter_clear_symb_layer(g);
  Set_ReleaseSet(mset);
  Set_ReleaseSet(bk);
  ZelkAssignmentsGetter_destroy(g);
}

const char* const kHierarchy = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT x : boolean;
 REFINEMENT
  SUB a : Mode;
  SUB b : Mode;
  SUB c : Mid;
  CONNECTION c.n := 3;

COMPONENT Mode
 INTERFACE
  PARAMETER mode : {slow, fast};
  OUTPUT PORT y : boolean if mode = fast;

COMPONENT Mid
 INTERFACE
  PARAMETER n : 1..3;
  PARAMETER ASSUMPTIONS n < 3;
  OUTPUT PORT w : array(n) of boolean;
)";

TEST_F(AssignmentsTest, CollectorCombinesInstancesAndReportsNoSolution)
{
  ASSERT_NE(read(kHierarchy), nullptr);
  ZelkAssignmentsCollector_ptr c = ZelkAssignmentsCollector_create(inst, t.env);
  Set_t result = nullptr;
  // c's assumptions fail under the value its connection gives: no
  // configuration of the system is left.
  EXPECT_TRUE(ZelkAssignmentsCollector_collect(c, component("System"), nullptr, &result));
  EXPECT_TRUE(ZelkAssignmentsCollector_is_no_solution(result));
  ZelkAssignmentsCollector_destroy(c);

  // With n := 2 every combination of the two instances of Mode, the names
  // under the instance and the symbolic values as they are.
  ZelkInstantiator_destroy(inst);
  inst = nullptr;
  std::string text = kHierarchy;
  text.replace(text.find("c.n := 3"), 8, "c.n := 2");
  ASSERT_NE(read(text.c_str()), nullptr);
  c = ZelkAssignmentsCollector_create(inst, t.env);
  EXPECT_FALSE(ZelkAssignmentsCollector_collect(c, component("System"), nullptr, &result));
  EXPECT_EQ(texts(result), (std::set<std::string>{"a.mode = slow, b.mode = slow", "a.mode = slow, b.mode = fast",
                                                   "a.mode = fast, b.mode = slow", "a.mode = fast, b.mode = fast"}));
  Set_ReleaseSet(result);
  // One instance alone: its own values, nothing below it.
  EXPECT_FALSE(ZelkAssignmentsCollector_collect_for_check_refinement(c, component("Mode"), nullptr, &result));
  EXPECT_EQ(texts(result), (std::set<std::string>{"mode = slow", "mode = fast"}));
  Set_ReleaseSet(result);
  ZelkAssignmentsCollector_destroy(c);
}

// A caller learns from the count whether the bound cut a collection; the
// second instance of Mode takes the first one's cut result from the cache,
// and counts as cut too.
TEST_F(AssignmentsTest, CollectorCountsTheEvaluationsTheBoundStopped)
{
  std::string text = kHierarchy;
  text.replace(text.find("c.n := 3"), 8, "c.n := 2");
  ASSERT_NE(read(text.c_str()), nullptr);
  ZelkAssignmentsCollector_ptr c = ZelkAssignmentsCollector_create(inst, t.env);
  ZelkAssignmentsGetter_ptr g = ZELK_ASSIGNMENTS_GETTER(c);
  Set_t result = nullptr;
  EXPECT_FALSE(ZelkAssignmentsCollector_collect_for_check_refinement(c, component("System"), nullptr, &result));
  EXPECT_EQ(ZelkAssignmentsGetter_get_bound_reached(g), 0);
  Set_ReleaseSet(result);
  ZelkAssignmentsCollector_destroy(c);

  c = ZelkAssignmentsCollector_create(inst, t.env);
  g = ZELK_ASSIGNMENTS_GETTER(c);
  ZelkAssignmentsGetter_set_bound(g, 1);
  EXPECT_FALSE(ZelkAssignmentsCollector_collect_for_check_refinement(c, component("System"), nullptr, &result));
  EXPECT_EQ(ZelkAssignmentsGetter_get_bound_reached(g), 2);
  Set_ReleaseSet(result);
  ZelkAssignmentsCollector_destroy(c);
}

// What the enumeration hands to its callback, one entry per configuration.
struct Instantiated {
  ZelkInstantiator_ptr inst;
  std::string prefix;
  int number;
  std::set<std::string> types;  // component names of the instantiated specification
  std::string order;            // the same in the specification's order
};
std::vector<Instantiated> instantiated;

void record_instantiation(ZelkInstantiator_ptr inst, const char* prefix, int number)
{
  ZelkSpec_ptr spec = ZelkInstantiator_get_zelk_spec(inst);
  std::set<std::string> types;
  std::string order;
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    char* name = Zelk_sprint(EnvObject_get_environment(ENV_OBJECT(spec)),
                             ZelkComponent_get_name((ZelkComponent_ptr)Oiter_element(it)));
    types.insert(name);
    order += std::string(order.empty() ? "" : " ") + name;
    free(name);
  }
  instantiated.push_back({inst, prefix, number, types, order});
}

// One instantiator goes through every configuration, each on a copy of the
// specification: the types made for one configuration (Mode_1 for the
// second value of mode) do not carry over to the next, and the instantiator
// holds the original specification again at the end.
TEST_F(AssignmentsTest, EveryConfigurationIsInstantiatedByTheSameInstantiatorAfresh)
{
  std::string text = kHierarchy;
  text.replace(text.find("c.n := 3"), 8, "c.n := 2");
  ZelkSpec_ptr spec = read(text.c_str());
  ASSERT_NE(spec, nullptr);
  instantiated.clear();
  ZelkInstantiator_instantiate_all_configs(inst, "cfg", record_instantiation, 256);
  ASSERT_EQ(instantiated.size(), 4u);
  const std::set<std::string> one{"System", "Mode", "Mid"};
  const std::set<std::string> two{"System", "Mode", "Mode_1", "Mid"};
  int shared = 0;
  int split = 0;
  for (size_t i = 0; i < instantiated.size(); ++i) {
    EXPECT_EQ(instantiated[i].inst, inst);
    EXPECT_EQ(instantiated[i].prefix, "cfg");
    EXPECT_EQ(instantiated[i].number, (int)i);
    shared += instantiated[i].types == one;
    split += instantiated[i].types == two;
    // Each instantiated type is added as it is made, from the system down;
    // the type as written leaves the specification.
    EXPECT_TRUE(instantiated[i].order == "System Mode Mid" || instantiated[i].order == "System Mode Mode_1 Mid")
        << instantiated[i].order;
  }
  // Equal values share one type; different ones make Mode_1, every time.
  EXPECT_EQ(shared, 2);
  EXPECT_EQ(split, 2);
  EXPECT_EQ(ZelkInstantiator_get_zelk_spec(inst), spec);
  EXPECT_EQ(ZelkSpec_get_component(spec, t.atom("Mode_1")), nullptr);
  EXPECT_NE(ZelkInstantiator_get_param_file_handler(inst), nullptr);
}

}  // namespace
