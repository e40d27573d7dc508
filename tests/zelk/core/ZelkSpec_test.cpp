// Specifications: component table and system, copies, flags and engine
// decisions, the trace registry, lookups down the hierarchy, refinement
// symbols, operation connections and the statistics report.
#include <algorithm>
#include <string>
#include <vector>

#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "dravin/core/hreltl/hreltl.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk_fixture.h"

namespace {

using Names = std::vector<std::string>;

// Checks the specification as a whole: lookups by name and path, copying, answers derived from
// flags and options, and the symbols and connections that refinement adds to components. Each test
// starts with an empty spec, and many call architecture to obtain the same three types. Tests that
// read symbol layers first set the system and declare the SUBs and then call
// ZelkSpec_declare_refinement_vars, because that call fills the layers. Reports and error messages
// are picked up as text from the fixture and compared.
struct ZelkSpecTest : ::testing::Test {
  ZelkSpecTest() { spec = ZelkSpec_create(t.env); }
  ~ZelkSpecTest() override { ZelkSpec_destroy(spec); }

  ZelkComponent_ptr component(const char* name)
  {
    ZelkComponent_ptr c = ZelkComponent_create(t.env);
    ZelkComponent_set_name(c, t.atom(name));
    ZelkSpec_add_component(spec, c);
    return c;
  }
  void add_contract(ZelkComponent_ptr c, const char* id)
  {
    ZelkContract_ptr k = ZelkContract_create_from_assertions(t.env, t.atom("a"), t.atom("g"));
    ZelkContract_set_id(k, t.atom(id));
    ZelkComponent_add_contract(c, k);
  }
  void add_sub(ZelkComponent_ptr c, const char* inst, const char* type)
  {
    ZelkComponent_declare_sub(c, t.find(ZELK_SUB, t.atom(inst), t.atom(type)));
  }
  // The operation gets one integer parameter x and a boolean result. Declaring its events yields
  // the symbols that connections are later split into; for q these include q_call, q_ret,
  // q_x_param and q_ret_value.
  ZelkOperation_ptr add_operation(ZelkComponent_ptr c, int kind, const char* name)
  {
    node_ptr params = t.list({t.find(ZELK_PARAMETER, nullptr, t.find(CONS, t.atom("x"), t.integer_type()))});
    node_ptr sig = t.find(ZELK_OPERATION, t.atom(name), t.find(CONS, params, t.boolean_type()));
    ZelkOperation_ptr op = ZelkOperation_create(t.env, t.find(kind, sig, nullptr));
    ZelkComponent_add_operation(c, op);
    ZelkComponent_declare_operation_events(c, op);
    return op;
  }
  Names layer_symbols(ZelkComponent_ptr c, const char* layer)
  {
    Names out;
    SymbLayer_ptr l = SymbTable_get_layer(ZelkComponent_get_symb_table(c), layer);
    SymbLayerIter it;
    for (SymbLayer_gen_iter(l, &it, STT_ALL); !SymbLayer_iter_is_end(l, &it); SymbLayer_iter_next(l, &it)) {
      out.push_back(t.text(SymbLayer_iter_get_symbol(l, &it)));
    }
    std::sort(out.begin(), out.end());  // instances come in map order
    return out;
  }
  // The list order is kept and not sorted, so the expectations also fix the order in which
  // connections are added.
  Names connections(ZelkComponent_ptr c)
  {
    Names out;
    for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto n = (node_ptr)Oiter_element(it);
      out.push_back(t.text(car(n)) + " := " + t.text(cdr(n)));
    }
    return out;
  }
  // Top with instances a1, a2 of A and b of B; B holds an instance x of A.
  void architecture()
  {
    top = component("Top");
    ZelkSpec_set_system(spec, top);
    A = component("A");
    B = component("B");
    t.add_port(A, ZELK_INPUT, "i", t.boolean_type());
    t.add_port(A, ZELK_OUTPUT, "o", t.boolean_type());
    t.add_port(B, ZELK_INPUT, "j", t.boolean_type());
    add_contract(A, "ka");
    add_contract(B, "kb");
    add_contract(top, "kt");
    // The three types make five instances: Top itself, a1, a2, b and b.x. A is used at two depths,
    // which lets the tests tell direct sub-components from deeper ones.
    add_sub(top, "a1", "A");
    add_sub(top, "a2", "A");
    add_sub(top, "b", "B");
    add_sub(B, "x", "A");
  }

  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
  ZelkComponent_ptr top = nullptr, A = nullptr, B = nullptr;
};

TEST_F(ZelkSpecTest, SystemAndTable)
{
  architecture();
  // The name system finds the system component even though it is called Top.
  EXPECT_EQ(ZelkSpec_get_component(spec, t.atom("system")), top);
  EXPECT_EQ(ZelkSpec_get_component(spec, t.atom("A")), A);
  EXPECT_EQ(ZelkSpec_get_component(spec, t.atom("Z")), nullptr);
  // The size counts component types, so it is 3 although the hierarchy has five instances.
  EXPECT_EQ(ZelkSpec_get_size(spec), 3);
  EXPECT_TRUE(ZelkSpec_is_refined(spec));
  EXPECT_TRUE(ZelkSpec_is_component_system(spec, top));
  // The path is resolved step by step from the given component: b is an instance of B, and x
  // inside B is an instance of A. An unknown name gives null.
  EXPECT_EQ(ZelkSpec_get_subsubcomponent_by_symbol(spec, top, t.dot("b", "x")), A);
  EXPECT_EQ(ZelkSpec_get_subsubcomponent_by_symbol(spec, top, t.atom("nope")), nullptr);
  // The list holds a full path for each place where A occurs, including b.x inside B. The caller
  // owns the list and destroys it below.
  Olist_ptr inst = ZelkSpec_get_all_component_instances(spec, A);
  Names paths;
  for (Oiter it = Olist_first(inst); !Oiter_is_end(it); it = Oiter_next(it)) paths.push_back(t.text((node_ptr)Oiter_element(it)));
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Names{"a1", "a2", "b.x"}));
  Olist_destroy(inst);
  ZelkContract_ptr ka = ZelkSpec_get_component_subcontract(spec, top, t.dot("a1", "ka"));
  ASSERT_NE(ka, nullptr);
  EXPECT_EQ(ZelkContract_get_id(ka), t.atom("ka"));
}

TEST_F(ZelkSpecTest, CleanConnectionDirectionsAreRememberedOnlyWhileHeld)
{
  // Outside a hold nothing is remembered.
  ZelkSpec_set_connection_directions_clean(spec);
  EXPECT_FALSE(ZelkSpec_connection_directions_known_clean(spec));
  ZelkSpec_hold_connections(spec);
  // A hold alone says nothing about the directions; they count as clean only after being marked
  // within it.
  EXPECT_FALSE(ZelkSpec_connection_directions_known_clean(spec));
  ZelkSpec_set_connection_directions_clean(spec);
  EXPECT_TRUE(ZelkSpec_connection_directions_known_clean(spec));
  // Holds nest: the outermost release forgets.
  ZelkSpec_hold_connections(spec);
  ZelkSpec_release_connections(spec);
  EXPECT_TRUE(ZelkSpec_connection_directions_known_clean(spec));
  ZelkSpec_release_connections(spec);
  EXPECT_FALSE(ZelkSpec_connection_directions_known_clean(spec));
  ZelkSpec_hold_connections(spec);
  EXPECT_FALSE(ZelkSpec_connection_directions_known_clean(spec));
  ZelkSpec_release_connections(spec);
  // A release without a hold changes nothing.
  ZelkSpec_release_connections(spec);
  // If the surplus release had been counted, this hold would only bring the depth back to zero and
  // the mark set next would not be kept.
  ZelkSpec_hold_connections(spec);
  ZelkSpec_set_connection_directions_clean(spec);
  EXPECT_TRUE(ZelkSpec_connection_directions_known_clean(spec));
  ZelkSpec_release_connections(spec);
}

TEST_F(ZelkSpecTest, CopyOwnsItsComponentsInTheSameOrder)
{
  architecture();
  ZelkSpec_ptr copy = ZelkSpec_copy(spec);
  ZelkComponent_ptr sys = ZelkSpec_get_system(copy);
  EXPECT_NE(sys, top);
  EXPECT_EQ(ZelkComponent_get_name(sys), t.atom("Top"));
  EXPECT_EQ(ZelkSpec_get_component(copy, t.atom("Top")), sys);
  Names a, b;
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    a.push_back(t.text(ZelkComponent_get_name((ZelkComponent_ptr)Oiter_element(it))));
  }
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(copy)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    // Sharing a component between the two would let the destruction of one specification
    // invalidate the other.
    EXPECT_NE(c, top);
    EXPECT_NE(c, A);
    EXPECT_NE(c, B);
    b.push_back(t.text(ZelkComponent_get_name(c)));
  }
  EXPECT_EQ(a, b);
  ZelkSpec_destroy(copy);
  EXPECT_EQ(ZelkSpec_get_system(spec), top);
}

TEST_F(ZelkSpecTest, TimeModelsFromFeatureFlags)
{
  // Each row sets at most one feature and states which time models remain possible. With no
  // feature all three remain; a continuous variable leaves only hybrid time, a clock only timed,
  // and the at operator rules out hybrid time alone.
  struct Case {
    const char* what;
    void (*set)(ZelkSpec_ptr);
    bool discrete, timed, hybrid;
  } cases[] = {
      {"boolean only", nullptr, true, true, true},
      {"continuous", ZelkSpec_set_is_there_continuous, false, false, true},
      {"urgent", ZelkSpec_set_is_there_urgent, false, true, false},
      {"derivative", ZelkSpec_set_is_there_der, false, false, true},
      {"at operator", ZelkSpec_set_is_there_at_op, true, true, false},
      {"clock", ZelkSpec_set_is_there_clock_var, false, true, false},
  };
  for (const Case& c : cases) {
    ZelkSpec_ptr s = ZelkSpec_create(t.env);
    if (c.set != nullptr) c.set(s);
    EXPECT_EQ(ZelkSpec_is_interpretable_over_discrete_time(s), c.discrete) << c.what;
    EXPECT_EQ(ZelkSpec_is_interpretable_over_timed(s), c.timed) << c.what;
    EXPECT_EQ(ZelkSpec_is_interpretable_over_hybrid_time(s), c.hybrid) << c.what;
    ZelkSpec_destroy(s);
  }
}

TEST_F(ZelkSpecTest, DefaultEngineAndBddSupport)
{
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  // The time model comes from two options, and hybrid is the case where both are off. Without
  // features discrete time yields engine 3 and BDD support; each feature listed for it moves the
  // default to 5 and removes that support. Timed gives 5 without BDDs from the start, while hybrid
  // stays at 7 and loses the support in the derivative row.
  struct Case {
    const char* what;
    bool discrete, timed;
    void (*set)(ZelkSpec_ptr);
    int engine;
    bool bdd;
  } cases[] = {
      {"discrete, finite", true, false, nullptr, 3, true},
      {"discrete, derivative", true, false, ZelkSpec_set_is_there_der, 5, false},
      {"discrete, continuous", true, false, ZelkSpec_set_is_there_continuous, 5, false},
      {"discrete, event clock", true, false, ZelkSpec_set_is_there_event_clock_op, 5, false},
      {"discrete, language", true, false, zelk_spec_set_language_requires_parvend, 5, false},
      {"timed", false, true, nullptr, 5, false},
      {"hybrid", false, false, nullptr, 7, true},
      {"hybrid, derivative", false, false, ZelkSpec_set_is_there_der, 7, false},
  };
  for (const Case& c : cases) {
    // Both options are written for every row, since they live in the shared environment and would
    // otherwise carry over from the row before.
    OptsHandler_set_bool_option_value(opts, ZELK_DISCRETE_TIME, c.discrete);
    OptsHandler_set_bool_option_value(opts, ZELK_TIMED, c.timed);
    ZelkSpec_ptr s = ZelkSpec_create(t.env);
    if (c.set != nullptr) c.set(s);
    EXPECT_EQ(ZelkSpec_get_default_algorithm(s), c.engine) << c.what;
    EXPECT_EQ(ZelkSpec_is_bdd_algo_supported(s), c.bdd) << c.what;
    ZelkSpec_destroy(s);
  }
}

TEST_F(ZelkSpecTest, LanguageOfTheComponents)
{
  EXPECT_TRUE(ZelkSpec_is_language_supported_by_ic3_smt(spec));  // no components
  // The two answers do not follow from each other: a real needs SMT and is supported by the IC3
  // variant, an integer needs SMT and is not, while a word of 4 bits is finite and needs none.
  struct Case {
    const char* what;
    node_ptr type;
    bool needs_smt, ic3_smt;
  } cases[] = {
      {"boolean", t.boolean_type(), false, true},
      {"real", t.find(REAL), true, true},
      {"integer", t.integer_type(), true, false},
      {"word", t.find(UNSIGNED_WORD, t.num(4)), false, true},
  };
  for (const Case& c : cases) {
    // This component is never added to the specification, so the test has to destroy it itself,
    // unlike K below.
    ZelkComponent_ptr k = ZelkComponent_create(t.env);
    t.add_port(k, ZELK_INPUT, "p", c.type);
    EXPECT_EQ(ZelkComponent_does_language_require_parvend(k), c.needs_smt) << c.what;
    EXPECT_EQ(ZelkComponent_is_language_supported_by_ic3_smt(k), c.ic3_smt) << c.what;
    ZelkComponent_destroy(k);
  }
  ZelkComponent_ptr k = component("K");
  t.add_port(k, ZELK_INPUT, "n", t.integer_type());
  EXPECT_FALSE(ZelkSpec_is_language_supported_by_ic3_smt(spec));
}

TEST_F(ZelkSpecTest, TraceRegistry)
{
  architecture();
  const char* names[] = {"Validation check", "Refinement check", "Implementation check", "Consistency check"};
  // Category cat is recorded under trace number 10 + cat, so traces 11 to 14 belong to categories
  // 1 to 4 and names is indexed with cat - 1. Category 3, the implementation check, is the one
  // that does not use the interface context.
  for (int cat = 1; cat <= 4; ++cat) {
    ZelkSpec_add_rel_trace_comp(spec, 10 + cat, A, cat);
    EXPECT_STREQ(ZelkSpec_get_categ_from_trace_as_string(spec, 10 + cat), names[cat - 1]);
    EXPECT_EQ(ZelkSpec_is_interface_context(spec, 10 + cat), cat != 3);
  }
  ZelkSpec_add_rel_trace_comp(spec, 11, B, 2);  // replaces
  EXPECT_EQ(ZelkSpec_get_comp_info_from_trace(spec, 11), B);
  EXPECT_EQ(ZelkSpec_get_categ_check_from_trace(spec, 11), 2);
  // An unknown trace gives category 0, which lies outside 1 to 4, and a null component, so callers
  // can test for it before asking for the text.
  EXPECT_EQ(ZelkSpec_get_categ_check_from_trace(spec, 99), 0);
  EXPECT_EQ(ZelkSpec_get_comp_info_from_trace(spec, 99), nullptr);
  // A trace that no check recorded has no category text.
  EXPECT_EXIT(ZelkSpec_get_categ_from_trace_as_string(spec, 99), ::testing::ExitedWithCode(4), "reached invalid code");
  // A copy's registry names the copy's own components.
  ZelkSpec_ptr copy = ZelkSpec_copy(spec);
  // Had the registry been copied pointer by pointer, this would return B of the original, which
  // the copy does not own.
  EXPECT_EQ(ZelkSpec_get_comp_info_from_trace(copy, 11), ZelkSpec_get_component(copy, t.atom("B")));
  EXPECT_EQ(ZelkSpec_get_categ_check_from_trace(copy, 13), 3);
  ZelkSpec_destroy(copy);
}

TEST_F(ZelkSpecTest, RefinementSymbolsOfSubComponents)
{
  architecture();
  ZelkSpec_declare_refinement_vars(spec, false);
  // Ports of direct instances go to one layer and those found deeper to another: b.j is on b
  // itself, while i and o of b.x appear in the second layer.
  EXPECT_EQ(layer_symbols(top, ZELK_SUB_COMPONENTS_LAYER), (Names{"a1.i", "a1.o", "a2.i", "a2.o", "b.j"}));
  EXPECT_EQ(layer_symbols(top, ZELK_SUB_SUB_COMPONENTS_LAYER), (Names{"b.x.i", "b.x.o"}));
  // B is a refined type too and gets its own symbols, with paths relative to B, so the same ports
  // are called x.i and x.o there.
  EXPECT_EQ(layer_symbols(B, ZELK_SUB_COMPONENTS_LAYER), (Names{"x.i", "x.o"}));
  EXPECT_TRUE(ZelkComponent_is_subcomponent_symbol(top, t.dot("a1", "i")));
  EXPECT_TRUE(ZelkComponent_is_sub_subcomponent_symbol(top, t.find(DOT, t.dot("b", "x"), t.atom("o"))));
  EXPECT_EQ(ZelkSpec_get_var_direction(spec, top, t.dot("a2", "o")), ZELK_OUTPUT);
  EXPECT_TRUE(ZelkSpec_is_input_port(spec, top, t.dot("b", "j")));
  EXPECT_TRUE(ZelkSpec_is_subcomponent_symbol_no_st(spec, top, t.dot("a1", "i")));
  EXPECT_FALSE(ZelkSpec_is_subcomponent_symbol_no_st(spec, top, t.dot("a1", "zz")));
  EXPECT_TRUE(ZelkSpec_is_sub_subcomponent_symbol_no_st(spec, top, t.find(DOT, t.dot("b", "x"), t.atom("i"))));
  // Again, tolerating what exists: nothing changes.
  ZelkSpec_declare_refinement_vars(spec, true);
  EXPECT_EQ(layer_symbols(top, ZELK_SUB_COMPONENTS_LAYER), (Names{"a1.i", "a1.o", "a2.i", "a2.o", "b.j"}));
}

TEST_F(ZelkSpecTest, LeafSystemDeclaresNothing)
{
  ZelkComponent_ptr s = component("S");
  ZelkSpec_set_system(spec, s);
  t.add_port(s, ZELK_INPUT, "i", t.boolean_type());
  ZelkSpec_declare_refinement_vars(spec, false);
  EXPECT_EQ(layer_symbols(s, ZELK_SUB_COMPONENTS_LAYER), Names{});
}

TEST_F(ZelkSpecTest, OperationConnectionsBecomePortConnections)
{
  ZelkComponent_ptr s = component("S");
  ZelkSpec_set_system(spec, s);
  ZelkComponent_ptr leaf = component("L");
  add_operation(s, ZELK_REQUIRED, "r");
  add_operation(leaf, ZELK_REQUIRED, "q");
  add_sub(s, "l", "L");
  // Run first so that the symbols of l.q, such as l.q_call, exist in S when the connection is
  // expanded.
  ZelkSpec_declare_refinement_vars(spec, false);
  // A node with a line number is used because errors quote that line, as the second half of the
  // test shows with 9.
  node_ptr conn = NodeMgr_new_lined_node(t.nodes(), ZELK_CONNECTION, t.atom("r"), t.dot("l", "q"), 7);
  ZelkComponent_add_connection(s, conn);
  ZelkSpec_declare_operation_connections(spec);
  // The single connection r := l.q becomes four. The call event and parameter x go from S into l,
  // the return event and return value come back from l to S, hence the two directions of
  // assignment.
  EXPECT_EQ(connections(s), (Names{"l.q_call := r_call", "r_ret := l.q_ret", "l.q_x_param := r_x_param",
                                   "r_ret_value := l.q_ret_value"}));
  // The operation connection itself is removed, so a second run does not expand it again.
  EXPECT_EQ(find_assoc(ZelkComponent_get_connection_assoc(s), t.atom("r")), nullptr);

  // The left side is an operation and r_call is an event symbol, a mix that cannot be split into
  // the four parts. The connections made before are still in the list and must not disturb this
  // run.
  ZelkComponent_add_connection(s, NodeMgr_new_lined_node(t.nodes(), ZELK_CONNECTION, t.atom("r"), t.atom("r_call"), 9));
  EXPECT_TRUE(t.fails([&] { ZelkSpec_declare_operation_connections(spec); }));
  EXPECT_EQ(t.take_err(), "Error: definition over an operation and another symbol at line 9:\nCONNECTION r := r_call;\n");
}

TEST_F(ZelkSpecTest, PortDefinedByAnOperationIsRejected)
{
  ZelkComponent_ptr s = component("S");
  ZelkSpec_set_system(spec, s);
  ZelkComponent_ptr leaf = component("L");
  t.add_port(s, ZELK_OUTPUT, "o", t.boolean_type());
  add_operation(leaf, ZELK_PROVIDED, "q");
  add_sub(s, "l", "L");
  ZelkSpec_declare_refinement_vars(spec, false);
  ZelkComponent_add_connection(s, NodeMgr_new_lined_node(t.nodes(), ZELK_CONNECTION, t.atom("o"), t.dot("l", "q"), 4));
  EXPECT_TRUE(t.fails([&] { ZelkSpec_declare_operation_connections(spec); }));
  EXPECT_EQ(t.take_err(), "Error: definition over a non-operation an operation at line 4:\nCONNECTION o := l.q;\n");
}

TEST_F(ZelkSpecTest, EachRefinedTypeIsProcessedOnceAfterTheTypesItUses)
{
  // Top holds b1 of B and c of C; C holds b2 of B; B holds x of A.
  top = component("Top");
  ZelkSpec_set_system(spec, top);
  A = component("A");
  B = component("B");
  ZelkComponent_ptr C = component("C");
  t.add_port(A, ZELK_INPUT, "i", t.boolean_type());
  // B is reached by two routes, from Top through b1 and from C through b2. A plain walk over the
  // instances would process it twice.
  add_sub(top, "b1", "B");
  add_sub(top, "c", "C");
  add_sub(C, "b2", "B");
  add_sub(B, "x", "A");
  // The progress lines go to the contract logger: one on a file of its own
  // stands in for it (it closes the file when it goes).
  FILE* log_file = tmpfile();
  Logger_ptr logger = Logger_create(log_file);
  void* kept = TarvoEnv_has_value(t.env, ZELK_ENV_LOGGER) ? TarvoEnv_remove_value(t.env, ZELK_ENV_LOGGER) : nullptr;
  TarvoEnv_set_value(t.env, ZELK_ENV_LOGGER, logger);
  OptsHandler_set_int_option_value(OptsHandler_of(t.env), "verbose_level", 3);
  ZelkSpec_declare_refinement_vars(spec, false);
  OptsHandler_set_int_option_value(OptsHandler_of(t.env), "verbose_level", 0);
  fflush(log_file);
  rewind(log_file);
  std::string log;
  for (int ch = fgetc(log_file); ch != EOF; ch = fgetc(log_file)) log += (char)ch;
  // The logger leaves the environment before it is destroyed, so that no key refers to a dead
  // object. The log was read beforehand because its file is closed with it.
  TarvoEnv_remove_value(t.env, ZELK_ENV_LOGGER);
  if (kept != nullptr) TarvoEnv_set_value(t.env, ZELK_ENV_LOGGER, kept);
  Logger_destroy(logger);
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  const std::string line = "ZelkSpec_declare_component_refinement_vars: Declaring refinement symbols for component ";
  EXPECT_EQ(count(line + "B\n"), 1u) << log;
  EXPECT_EQ(count(line + "A\n"), 0u) << log;  // a leaf
  // B must precede C, which uses it, and C must precede Top, because a type takes over the symbols
  // that its sub-components already have.
  EXPECT_LT(log.find(line + "B\n"), log.find(line + "C\n")) << log;
  EXPECT_LT(log.find(line + "C\n"), log.find(line + "Top\n")) << log;
  // B's own sub-component symbols were there when C and Top took them over.
  EXPECT_EQ(layer_symbols(C, ZELK_SUB_SUB_COMPONENTS_LAYER), (Names{"b2.x.i"}));
  EXPECT_EQ(layer_symbols(top, ZELK_SUB_SUB_COMPONENTS_LAYER), (Names{"b1.x.i", "c.b2.x.i"}));
}

TEST_F(ZelkSpecTest, SymbolsOfSubComponentsAndTheirOperations)
{
  architecture();
  ZelkOperation_ptr op = add_operation(A, ZELK_PROVIDED, "p");
  ZelkSpec_declare_refinement_vars(spec, false);
  EXPECT_EQ(ZelkComponent_get_symbol_comp_instance(top, t.dot("a2", "o")), t.atom("a2"));
  EXPECT_EQ(ZelkComponent_get_symbol_comp_instance(A, t.atom("o")), nullptr);
  // Both routes must reach the same operation object: a1.p is resolved through the instance to
  // type A, which holds p directly.
  EXPECT_EQ(ZelkSpec_get_operation(spec, top, t.dot("a1", "p")), op);
  EXPECT_EQ(ZelkSpec_get_operation(spec, A, t.atom("p")), op);
  EXPECT_EQ(ZelkSpec_get_component_operation(spec, top, t.dot("a1", "p")), op);
  EXPECT_TRUE(ZelkSpec_is_symbol_operation(spec, top, t.dot("a1", "p")));
  EXPECT_TRUE(ZelkComponent_is_symbol_operation(top, t.dot("a1", "p")));
  EXPECT_FALSE(ZelkSpec_is_symbol_operation(spec, top, t.dot("a1", "o")));
  EXPECT_EQ(ZelkSpec_get_var_direction(spec, top, t.dot("a1", "p_ret")), ZELK_OUTPUT);
  EXPECT_TRUE(ZelkSpec_does_var_have_direction(spec, top, t.dot("b", "j")));
  EXPECT_EQ(ZelkSpec_get_param_var_direction(spec, top, t.dot("a1", "i")), ZELK_INPUT);
  EXPECT_EQ(t.text(ZelkSpec_prefix_comp_vars(spec, A, t.atom("a1"), t.find(AND, t.atom("i"), t.atom("o")))),
            "(a1.i & a1.o)");
}

TEST_F(ZelkSpecTest, StatisticsOfOneLeafComponent)
{
  ZelkComponent_ptr s = component("S");
  ZelkSpec_set_system(spec, s);
  t.add_port(s, ZELK_INPUT, "i", t.boolean_type());
  // The variables are counted by the node type of their declared type: an
  // array port's type (ARRAY_TYPE) is not one of the counted kinds.
  t.add_port(s, ZELK_OUTPUT, "a", t.array_type(0, 2, t.boolean_type()));
  add_contract(s, "k");
  // S is system and leaf at once, so it counts as one instance and one leaf, and without a
  // REFINEDBY there are no checks.
  ZelkSpec_print_info(spec);
  EXPECT_EQ(t.take_out(),
            "\nJOV information:\nThe model is propositional\nNumber of components: 1\n"
            "Number of component instances: 1\nNumber of leaf instances: 1\nNumber of checks: 0\n"
            "Number of contracts: 1\nNumber of contracts instances: 1\nNumber of variables:\ncontinuous: 0\n"
            "real: 0\ninteger: 0\narray: 0\ntwodots: 0\nenumerative: 0\nevent: 0\nboolean: 1\nnot handled: 1\n\n");
}

TEST_F(ZelkSpecTest, StatisticsOfAnArchitecture)
{
  architecture();
  t.add_port(top, ZELK_INPUT, "n", t.integer_type());
  // kt is refined by two contracts, and this one REFINEDBY accounts for the three checks expected
  // below.
  ZelkComponent_add_refinedby(top, t.atom("kt"), Set_AddMember(Set_MakeSingleton(t.dot("a1", "ka")), t.dot("b", "kb")));
  ZelkSpec_print_info(spec);
  const std::string out = t.take_out();
  EXPECT_NE(out.find("The model is infinite state\n"), std::string::npos);
  EXPECT_NE(out.find("Number of component instances: 5\n"), std::string::npos);  // Top, a1, a2, b, b.x
  // The leaves are a1, a2 and b.x; b is not one because B holds x.
  EXPECT_NE(out.find("Number of leaf instances: 3\n"), std::string::npos);
  EXPECT_NE(out.find("Number of checks: 3\n"), std::string::npos);
  // Contracts are counted once for each instance that has them: kt, a1.ka, a2.ka, b.kb and b.x.ka.
  EXPECT_NE(out.find("Number of contracts instances: 5\n"), std::string::npos);
}

TEST_F(ZelkSpecTest, HybridProblemsOverAComponent)
{
  architecture();
  t.add_port(A, ZELK_INPUT, "ev", t.event_type());
  // k is a parameter, so it turns up among the frozen variables of a1 and a2 and not among the
  // state variables.
  ZelkComponent_declare_interface_var(A, t.parameter("k", t.integer_type()));
  ZelkComponent_add_connection(top, t.find(ZELK_CONNECTION, t.dot("a1", "i"), t.atom("kt")));
  node_ptr f = t.find(OP_GLOBAL, t.dot("a1", "o"));
  Hreltl_ptr problem = ZelkSpec_build_hybrid_reltl(spec, top, f, true);
  auto names = [&](Oiter it) {
    Names out;
    for (; !Oiter_is_end(it); it = Oiter_next(it)) {
      auto decl = (node_ptr)Oiter_element(it);
      out.push_back(t.text(car(decl)) + ":" + std::to_string(node_get_type(cdr(decl))));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  auto hrc = (HrcNode_ptr)problem;
  // The expected type numbers come from the constants and not from literals. The string B hides
  // the fixture's component B for the rest of this test.
  const std::string B = std::to_string(BOOLEAN), E = std::to_string(HRELTL_EVENT), I = std::to_string(INTEGER);
  // a1.i is the target of a connection: it is not a variable of the question.
  EXPECT_EQ(names(HrcNode_get_state_variables_iter(hrc)),
            (Names{"a1.ev:" + E, "a1.o:" + B, "a2.ev:" + E, "a2.i:" + B, "a2.o:" + B, "b.j:" + B}));
  // A is used by a1 and a2, so its parameter appears twice. b.x is an instance of A as well, but
  // lies below the direct sub-components and adds nothing.
  EXPECT_EQ(names(HrcNode_get_frozen_variables_iter(hrc)), (Names{"a1.k:" + I, "a2.k:" + I}));
  Olist_ptr props = Hreltl_get_hreltl_properties(problem);
  ASSERT_EQ(Olist_get_size(props), 1);
  auto prop = (node_ptr)Oiter_element(Olist_first(props));
  EXPECT_EQ(node_get_type(prop), DRAVIN_HRELTLSPEC);
  EXPECT_EQ(car(prop), f);
  Hreltl_ptr copy = Hreltl_copy(problem);
  EXPECT_EQ(Olist_get_size(Hreltl_get_hreltl_properties(copy)), 1);
  HrcNode_destroy((HrcNode_ptr)copy);  // the node's destroy runs the problem's finalize
  Hreltl_destroy(problem);
}

TEST_F(ZelkSpecTest, PropertyNames)
{
  architecture();
  ZelkContract_ptr kt = ZelkComponent_get_contract(top, t.atom("kt"));
  // The name starts with the component's own name Top, not with the word system, and the flag
  // picks the assumption with true or the guarantee with false.
  EXPECT_EQ(t.text(ZelkSpec_construct_contract_name_prop(spec, top, kt, true)), "Top.kt.ASSUMPTION");
  EXPECT_EQ(t.text(ZelkSpec_construct_contract_name_prop(spec, top, kt, false)), "Top.kt.GUARANTEE");
}

}  // namespace
