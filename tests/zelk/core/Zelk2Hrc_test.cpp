// Contract specifications as module hierarchies: the modules built for
// interfaces, refinement problems and architectures, and the dumped model
// read back and flattened by the model reader.
#include "zelk/core/Zelk2Hrc.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/Slist.h"
#include "dravin/core/hrc/DravinHrcFlattener.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/utils/dravinNames.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/zelk_fixture.h"

namespace {

// Three instances of one type, a next() and a temporal connection, and an
// undriven input.
const char* const kSpec = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT req : boolean;
  OUTPUT PORT ack : boolean;
  OUTPUT PORT late : boolean;
  OUTPUT PORT seen : boolean;
  CONTRACT resp assume : TRUE; guarantee : always (req -> in the future ack);
 REFINEMENT
  SUB a : Stage;
  SUB b : Stage;
  SUB c : Stage;
  CONNECTION a.i := req;
  CONNECTION b.i := a.o;
  CONNECTION ack := b.o;
  CONNECTION late := next(b.o);
  CONNECTION seen := in the past b.o;
  CONTRACT resp REFINEDBY a.pass, b.pass;
COMPONENT Stage
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT pass assume : TRUE; guarantee : always (i -> in the future o);
)";

struct Zelk2HrcTest : ::testing::Test {
  Zelk2HrcTest()
  {
    OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, true);
    char tmpl[] = "/tmp/zelk_z2h_XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    path = tmpl;
  }
  ~Zelk2HrcTest() override
  {
    if (tr != nullptr) Zelk2Hrc_destroy(tr);
    if (spec != nullptr) ZelkSpec_destroy(spec);
    if (reloaded) {
      cmp_struct_quit(cmps);
      cmps = saved_status;
    }
    unlink(path.c_str());
  }
  bool compile(const std::string& text)
  {
    int read = 1;
    if (t.fails([&] { read = ZelkParser_ReadJOVFromString(t.env, text.c_str(), false); }) || read != 0) return false;
    spec = ZelkCompile_compile_with_assignments(ZelkSpec_create(t.env), zelk_parsed, nullptr);
    return spec != nullptr;
  }
  std::string names(Oiter it, bool with_type = false)
  {
    std::string out;
    for (; !Oiter_is_end(it); it = Oiter_next(it)) {
      auto e = (node_ptr)Oiter_element(it);
      out += (out.empty() ? "" : " ") + t.text(car(e)) + (with_type && cdr(e) ? ":" + t.text(cdr(e)) : "");
    }
    return out;
  }
  HrcNode_ptr child(HrcNode_ptr m, const char* instance)
  {
    return HrcNode_find_hrc_node_by_instance_name(m, t.atom(instance));
  }
  // Dumps the translator's root, then reads and flattens it as a model.
  std::string dump_and_reload(int* flatten_status)
  {
    FILE* f = fopen(path.c_str(), "w");
    EXPECT_EQ(Zelk2Hrc_dump(tr, f), 0);
    fclose(f);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    Parser_Init(t.env);
    if (!reloaded) {
      saved_status = cmps;
      cmps = cmp_struct_init();
      reloaded = true;
    }
    int res = 1;
    *flatten_status = 1;
    if (!t.fails([&] { res = Parser_ReadSMVFromFile(t.env, path.c_str()); }) && res == 0) {
      *flatten_status = CompileFlatten_flatten_smv(t.env, true);
    }
    reloaded_errors = t.take_err();
    return ss.str();
  }
  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
  Zelk2Hrc_ptr tr = nullptr;
  std::string path;
  std::string reloaded_errors;
  bool reloaded = false;
  cmp_struct_ptr saved_status = nullptr;  // the compile status record before the reload
};

TEST_F(Zelk2HrcTest, ComponentModuleHoldsPortsAsParametersVariablesAndContractProperties)
{
  ASSERT_TRUE(compile(kSpec)) << t.take_err();
  tr = Zelk2Hrc_create(spec, t.atom("Stage"));
  Zelk2Hrc_set_process_contracts(tr);
  HrcNode_ptr main = Zelk2Hrc_build_interface_problem_hrc(tr);
  EXPECT_EQ(t.text(HrcNode_get_name(main)), "main");
  HrcNode_ptr stage = child(main, "Stage");
  ASSERT_NE(stage, nullptr);
  // The input became a variable of the module inside the empty environment.
  EXPECT_EQ(names(HrcNode_get_formal_parameters_iter(stage)), "");
  EXPECT_NE(names(HrcNode_get_state_variables_iter(stage)).find("o"), std::string::npos);
  EXPECT_NE(HrcNode_find_var_all(stage, t.atom("i")), nullptr);
  std::string props;
  for (Oiter it = HrcNode_get_ltl_properties_iter(stage); !Oiter_is_end(it); it = Oiter_next(it))
    props += t.text(cdr((node_ptr)Oiter_element(it))) + " ";
  EXPECT_EQ(props, "pass_assumption pass_guarantee pass_norm_guarantee ");
  HrcNode_destroy_recur(main);
}

TEST_F(Zelk2HrcTest, RefinementProblemConnectsOneLevelOfSubcomponents)
{
  ASSERT_TRUE(compile(kSpec)) << t.take_err();
  tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
  HrcNode_ptr main = Zelk2Hrc_build_refinement_problem_hrc(tr);
  HrcNode_ptr sys = child(main, "System");
  ASSERT_NE(sys, nullptr);
  // Input of a driven by req, b by a.o; c's input is undriven: a dangling
  // variable of the parent.
  EXPECT_EQ(names(HrcNode_get_actual_parameters_iter(child(sys, "a"))), "req");
  EXPECT_EQ(names(HrcNode_get_actual_parameters_iter(child(sys, "b"))), "a.o");
  EXPECT_EQ(names(HrcNode_get_actual_parameters_iter(child(sys, "c"))), "_c.i");
  EXPECT_NE(HrcNode_find_var(sys, t.find(DOT, t.atom("_c"), t.atom("i")), VAR), nullptr);
  // An output driven by an expression without temporal operators (next()
  // is none) is a define; the temporal connection stays a variable
  // enforced through a tableau.
  for (const auto& [port, body] : {std::pair{"ack", "b.o"}, std::pair{"late", "next(b.o)"}}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(HrcNode_find_var_all(sys, t.atom(port)), nullptr);
    ASSERT_NE(HrcNode_find_define(sys, t.atom(port)), nullptr);
    EXPECT_EQ(t.text(cdr(HrcNode_find_define(sys, t.atom(port)))), body);
  }
  EXPECT_EQ(HrcNode_find_define(sys, t.atom("seen")), nullptr);
  EXPECT_NE(HrcNode_find_var_all(sys, t.atom("seen")), nullptr);
  EXPECT_FALSE(Oiter_is_end(HrcNode_get_init_exprs_iter(sys)));
  // The subcomponents are interface modules only.
  EXPECT_TRUE(HrcNode_is_leaf(child(sys, "a")));
  HrcNode_destroy_recur(main);

  int status = 1;
  const std::string model = dump_and_reload(&status);
  EXPECT_EQ(status, 0) << model << reloaded_errors;
  EXPECT_NE(model.find("MODULE main"), std::string::npos) << model;
  if (getenv("SHOWMODEL")) std::cerr << model;
  EXPECT_NE(model.find("MODULE Stage"), std::string::npos) << model;
}

TEST_F(Zelk2HrcTest, ArchitectureSharesOneModulePerTypeAndDumpsADrivingEnvironment)
{
  ASSERT_TRUE(compile(kSpec)) << t.take_err();
  tr = Zelk2Hrc_create(spec, t.atom("Stage"));
  HrcNode_ptr leaf = Zelk2Hrc_do(tr, false);  // a leaf: its component module alone
  EXPECT_EQ(t.text(HrcNode_get_name(leaf)), "Stage");
  EXPECT_TRUE(HrcNode_is_leaf(leaf));
  HrcNode_destroy_recur(leaf);
  Zelk2Hrc_destroy(tr);
  tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
  HrcNode_ptr root = Zelk2Hrc_do(tr, false);
  EXPECT_EQ(t.text(HrcNode_get_name(root)), "System");
  EXPECT_EQ(HrcNode_get_formal_parameters_length(root), 1);  // req
  Olist_ptr stages = HrcNode_find_hrc_nodes_by_mod_type(root, t.atom("Stage"));
  EXPECT_EQ(Olist_get_size(stages), 3);
  Olist_destroy(stages);
  HrcNode_destroy_recur(root);

  int status = 1;
  const std::string model = dump_and_reload(&status);
  EXPECT_EQ(status, 0) << model << reloaded_errors;
  // One module text per type.
  EXPECT_EQ(model.find("MODULE Stage"), model.rfind("MODULE Stage")) << model;
  EXPECT_NE(model.find("System : System(req)"), std::string::npos) << model;
}

// Every node of the subtree that is not a hybrid one.
int plain_nodes(HrcNode_ptr n)
{
  int plain = DravinHrcNode_is_hybrid(n) ? 0 : 1;
  SLIST_FOREACH(HrcNode_get_child_hrc_nodes(n), ci) plain += plain_nodes(HRC_NODE(Siter_element(ci)));
  return plain;
}

std::string property_names(Oiter it, ZelkEnv& t)
{
  std::string out;
  for (; !Oiter_is_end(it); it = Oiter_next(it)) out += t.text(cdr((node_ptr)Oiter_element(it))) + " ";
  return out;
}

TEST_F(Zelk2HrcTest, HybridTimeProblemIsAHierarchyOfHybridNodesForTheHybridFlattener)
{
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, false);
  ASSERT_TRUE(compile(kSpec)) << t.take_err();
  tr = Zelk2Hrc_create(spec, t.atom("System"));
  Zelk2Hrc_set_process_contracts(tr);
  HrcNode_ptr main = Zelk2Hrc_build_refinement_problem_hrc(tr);
  EXPECT_EQ(plain_nodes(main), 0);
  HrcNode_ptr system = child(main, "System");
  ASSERT_NE(system, nullptr);
  HrcNode_ptr a = child(system, "a");
  ASSERT_NE(a, nullptr);
  // The contracts are HRELTL properties of the modules.
  EXPECT_EQ(property_names(HrcNode_get_ltl_properties_iter(a), t), "");
  EXPECT_EQ(property_names(DravinHrcNode_get_hreltl_properties_iter(DRAVIN_HRC_NODE(a)), t),
            "pass_assumption pass_guarantee pass_norm_guarantee ");
  // The hybrid flattener declares the problem: the component's instance is
  // the process, with its event variable, the subcomponents inside it.
  SymbTable_ptr st = ZelkSymbTable_create(t.env);
  SymbLayer_ptr layer = SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_DEFAULT);
  DravinHrcFlattener_ptr flattener = DravinHrcFlattener_create(t.env, false, DRAVIN_HRC_NODE(main), st, layer);
  EXPECT_FALSE(t.fails([&] { DravinHrcFlattener_populate_symbol_table(flattener); })) << t.take_err();
  DravinHrcFlattener_destroy(flattener);
  node_ptr context = HrcNode_get_flattened_instance_name(system);
  EXPECT_TRUE(SymbTable_is_symbol_input_var(st, dravin_utils_get_event_var(t.env, context)));
  EXPECT_NE(DravinHrcNode_get_event_var(DRAVIN_HRC_NODE(system)), nullptr);
  node_ptr ao = CompileFlatten_concat_contexts(
      t.env, CompileFlatten_concat_contexts(t.env, context, t.atom("a")), t.atom("o"));
  EXPECT_TRUE(SymbTable_is_symbol_declared(st, ao));
  ZelkSymbTable_destroy(st);
  HrcNode_destroy_recur(main);
}

TEST_F(Zelk2HrcTest, HybridTimeArchitectureDumpsItsPropertiesAsLtlSpecifications)
{
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, false);
  ASSERT_TRUE(compile(kSpec)) << t.take_err();
  tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
  Zelk2Hrc_set_process_norm_guarantee(tr);
  HrcNode_ptr root = Zelk2Hrc_do(tr, false);
  EXPECT_EQ(plain_nodes(root), 0);
  HrcNode_destroy_recur(root);
  int status = 1;
  const std::string model = dump_and_reload(&status);
  EXPECT_EQ(status, 0) << model << reloaded_errors;
  EXPECT_NE(model.find("LTLSPEC NAME pass_norm_guarantee"), std::string::npos) << model;
  EXPECT_NE(model.find("LTLSPEC NAME resp_norm_guarantee"), std::string::npos) << model;
}

TEST_F(Zelk2HrcTest, DumpWithoutABuildReportsNothingBuilt)
{
  ASSERT_TRUE(compile(kSpec)) << t.take_err();
  tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
  EXPECT_EQ(Zelk2Hrc_dump(tr, stdout), 1);
}

}  // namespace

namespace {

// Arrays of ports connected element by element, and an enumerated input.
const char* const kArraySpec = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT x : boolean;
  INPUT PORT mode : {idle, busy, done};
  OUTPUT PORT w : array(2) of boolean;
  CONTRACT c assume : TRUE; guarantee : always (w[0] = x);
 REFINEMENT
  SUB s : Leaf;
  CONNECTION s.a[0] := x;
  CONNECTION s.m := mode;
  CONNECTION w[0] := s.o;
  CONNECTION w[1] := x;
COMPONENT Leaf
 INTERFACE
  INPUT PORT a : array(2) of boolean;
  INPUT PORT m : {idle, busy, done};
  OUTPUT PORT o : boolean;
  CONTRACT p assume : TRUE; guarantee : always (o = a[0]);
)";

// An input array of an instance driven element by element is passed as an
// array define of its slots (the undriven element a dangling variable), an
// output array of the parent becomes an array define, and "main" lists an
// enumeration's values as declared.
TEST_F(Zelk2HrcTest, ArraysDrivenByElementBecomeArrayDefines)
{
  ASSERT_TRUE(compile(kArraySpec)) << t.take_err();
  tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
  HrcNode_ptr root = Zelk2Hrc_do(tr, false);
  HrcNode_destroy_recur(root);
  int status = 1;
  const std::string model = dump_and_reload(&status);
  EXPECT_EQ(status, 0) << model << reloaded_errors;
  for (const char* text : {"s : Leaf(__s.a, mode);", "_s.a[1] : boolean;", "__s.a := [x, _s.a[1]];",
                           "w := [s.o, x];", "mode : {idle, busy, done};"}) {
    EXPECT_NE(model.find(text), std::string::npos) << text << "\n" << model;
  }
  // No tableau is needed for these connections, and w is no variable.
  EXPECT_EQ(model.find("__ZELK_"), std::string::npos) << model;
  EXPECT_EQ(model.find("w : array"), std::string::npos) << model;
}

// Indexes that do not start at 0 have no slot 0: such an array keeps its
// declaration and its elements are tied through the tableau (slots from 0
// would declare a variable for t[0], which has no type, and crash).
TEST_F(Zelk2HrcTest, ArraysFromAnotherLowerIndexStayVariables)
{
  ASSERT_TRUE(compile(R"(
COMPONENT System system
 INTERFACE
  INPUT PORT x : boolean;
  OUTPUT PORT t : array 1..2 of boolean;
  CONTRACT c assume : TRUE; guarantee : always (t[1] = x);
 REFINEMENT
  SUB s : Leaf;
  CONNECTION s.i := x;
  CONNECTION t[1] := s.o;
  CONNECTION t[2] := x;
COMPONENT Leaf
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT p assume : TRUE; guarantee : always (o = i);
)")) << t.take_err();
  tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
  HrcNode_destroy_recur(Zelk2Hrc_do(tr, false));
  int status = 1;
  const std::string model = dump_and_reload(&status);
  EXPECT_EQ(status, 0) << model << reloaded_errors;
  EXPECT_NE(model.find("t : array 1 .. 2 of boolean;"), std::string::npos) << model;
  // Tied by a biconditional, which the tableau spells with connectives.
  EXPECT_NE(model.find("!(!(!t[1] | !s.o) | !(t[1] | s.o))"), std::string::npos) << model;
  EXPECT_EQ(model.find("t[1] = s.o"), std::string::npos) << model;
  EXPECT_EQ(model.find("_t["), std::string::npos) << model;
}

// The same over integers: such a kept connection is tied by equality (an
// integer element is no formula for a biconditional).
TEST_F(Zelk2HrcTest, IntegerArraysFromAnotherLowerIndexAreTiedByEquality)
{
  ASSERT_TRUE(compile(R"(
COMPONENT System system
 INTERFACE
  INPUT PORT x : 0..3;
  OUTPUT PORT t : array 1..2 of 0..3;
  CONTRACT c assume : TRUE; guarantee : always (t[1] = x);
 REFINEMENT
  SUB s : Leaf;
  CONNECTION s.i := x;
  CONNECTION t[1] := s.o;
  CONNECTION t[2] := x;
COMPONENT Leaf
 INTERFACE
  INPUT PORT i : 0..3;
  OUTPUT PORT o : 0..3;
  CONTRACT p assume : TRUE; guarantee : always (o = i);
)")) << t.take_err();
  tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
  HrcNode_destroy_recur(Zelk2Hrc_do(tr, false));
  int status = 1;
  const std::string model = dump_and_reload(&status);
  EXPECT_EQ(status, 0) << model << reloaded_errors;
  EXPECT_NE(model.find("t : array 1 .. 2 of {3, 2, 1, 0};"), std::string::npos) << model;
  EXPECT_NE(model.find("!(t[1] = s.o)"), std::string::npos) << model;
  EXPECT_EQ(model.find("_t["), std::string::npos) << model;
}

// A leaf read from its implementation keeps the table of the model: the
// symbols of the component's instance are declared there also without the
// instance's name, unless main declares that name already.
TEST_F(Zelk2HrcTest, ImplementationModuleKeepsItsTableWithNamesWithoutTheInstance)
{
  ASSERT_TRUE(compile(kSpec)) << t.take_err();
  char tmpl[] = "/tmp/zelk_z2h_impl_XXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(tmpl) << "MODULE Stage(i)\nVAR o : boolean;\nVAR steps : 0..3;\nASSIGN next(o) := i;\n"
                         "MODULE main\nVAR i : boolean;\nVAR Stage : Stage(i);\nDEFINE o := Stage.o;\n";
  tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
  hash_ptr map = new_assoc();
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(t.env, ENV_STRING_MGR);
  insert_assoc(map, t.atom("Stage"), (node_ptr)UStringMgr_find_string(strings, tmpl));
  Zelk2Hrc_set_component2impl_file(tr, map);
  HrcNode_ptr root = nullptr;
  const bool failed = t.fails([&] { root = Zelk2Hrc_do(tr, false); });
  unlink(tmpl);
  ASSERT_FALSE(failed) << t.take_err();
  EXPECT_EQ(get_input_file(OptsHandler_of(t.env)), nullptr);  // reset after the read
  for (const char* instance : {"a", "b", "c"}) {
    HrcNode_ptr leaf = child(root, instance);
    ASSERT_NE(leaf, nullptr) << instance;
    SymbTable_ptr st = HrcNode_get_symbol_table(leaf);
    ASSERT_NE(st, nullptr) << instance;
    node_ptr inside = CompileFlatten_concat_contexts(t.env, nullptr, t.atom("Stage"));
    EXPECT_TRUE(SymbTable_is_symbol_state_var(st, CompileFlatten_concat_contexts(t.env, inside, t.atom("steps"))));
    EXPECT_TRUE(SymbTable_is_symbol_state_var(st, CompileFlatten_concat_contexts(t.env, nullptr, t.atom("steps"))));
    // main's define keeps its name.
    EXPECT_TRUE(SymbTable_is_symbol_define(st, CompileFlatten_concat_contexts(t.env, nullptr, t.atom("o"))));
  }
  HrcNode_destroy_recur(root);
}

}  // namespace

namespace {

// The cases of the connections as logged at verbose level 3: an input
// (element or not) fed by an output of another instance, or by anything
// else, and a define.
TEST_F(Zelk2HrcTest, ConnectionCasesAreLoggedByKind)
{
  ASSERT_TRUE(compile(R"(
COMPONENT System system
 INTERFACE
  INPUT PORT x : boolean;
  OUTPUT PORT y : boolean;
  CONTRACT c assume : TRUE; guarantee : always (y = x);
 REFINEMENT
  SUB s : Leaf;
  SUB u : Leaf;
  CONNECTION s.a[0] := x;
  CONNECTION s.a[1] := u.o;
  CONNECTION u.a[0] := s.o;
  CONNECTION u.a[1] := x & s.o;
  CONNECTION y := s.o;
COMPONENT Leaf
 INTERFACE
  INPUT PORT a : array(2) of boolean;
  OUTPUT PORT o : boolean;
  CONTRACT p assume : TRUE; guarantee : always (o = a[0]);
)")) << t.take_err();
  t.take_err();
  set_verbose_level(OptsHandler_of(t.env), 3);
  tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
  HrcNode_destroy_recur(Zelk2Hrc_do(tr, false));
  set_verbose_level(OptsHandler_of(t.env), 0);
  std::istringstream err(t.take_err());
  std::string cases;
  bool inside = false;
  for (std::string line; std::getline(err, line);) {
    line.erase(0, line.find_first_not_of(' '));
    if (line.rfind("Entering zelk2hrc_process_connections", 0) == 0) inside = true;
    if (line.rfind("Exiting zelk2hrc_process_connections", 0) == 0) inside = false;
    if (inside && (line.rfind("case", 0) == 0 || line.rfind("Added define", 0) == 0)) cases += line + "\n";
  }
  EXPECT_EQ(cases,
            "case (input,input) or (input, expression)\n"
            "case ((subcomp) input, (subcomp) output | expression)\n"
            "case ((subcomp) input, (subcomp) output | expression)\n"
            "case (input,input) or (input, expression)\n"
            "case (ATOM,expr)\n"
            "Added define y\n");
}

}  // namespace

namespace {

// The tableau of a kept connection is the contract tableau of its formula:
// the next() under it is read through a monitor of the tableau's own layer,
// the one layer the tableau adds to the table the module keeps.
TEST_F(Zelk2HrcTest, TableauOfAConnectionIsDeclaredInItsOwnLayer)
{
  ASSERT_TRUE(compile(R"(
COMPONENT System system
 INTERFACE
  INPUT PORT x : boolean;
  OUTPUT PORT z : boolean;
  CONTRACT c assume : TRUE; guarantee : always (z -> x);
 REFINEMENT
  SUB s : Leaf;
  CONNECTION s.i := x;
  CONNECTION z := next(x) and in the past s.o;
COMPONENT Leaf
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT p assume : TRUE; guarantee : always (o = i);
)")) << t.take_err();
  tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
  HrcNode_ptr main = Zelk2Hrc_build_refinement_problem_hrc(tr);
  HrcNode_ptr sys = child(main, "System");
  ASSERT_NE(sys, nullptr);
  SymbTable_ptr st = HrcNode_get_symbol_table(sys);
  ASSERT_NE(st, nullptr);
  SymbLayer_ptr own = SymbTable_get_layer(st, "zelk2hrc_formula2smv");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(SymbTable_get_layer(st, "zelk2hrc_monitors"), nullptr);
  EXPECT_NE(HrcNode_find_var_all(sys, t.atom("__WFF_MONITOR_0")), nullptr);
  HrcNode_destroy_recur(main);
  int status = 1;
  const std::string model = dump_and_reload(&status);
  EXPECT_EQ(status, 0) << model << reloaded_errors;
}

}  // namespace

namespace {

// An element of an inner array keeps the array a variable: the connection
// is tied through the tableau, and the model reads back without a second
// declaration of t[1].
TEST_F(Zelk2HrcTest, NestedArrayElementsAreTiedByTheTableau)
{
  ASSERT_TRUE(compile(R"(
COMPONENT System system
 INTERFACE
  INPUT PORT x : boolean;
  OUTPUT PORT t : array(2) of array(2) of boolean;
  CONTRACT c assume : TRUE; guarantee : always (t[1][0] = x);
 REFINEMENT
  SUB s : Leaf;
  CONNECTION s.i := x;
  CONNECTION t[1][0] := s.o;
COMPONENT Leaf
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT p assume : TRUE; guarantee : always (o = i);
)")) << t.take_err();
  tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
  HrcNode_destroy_recur(Zelk2Hrc_do(tr, false));
  int status = 1;
  const std::string model = dump_and_reload(&status);
  EXPECT_EQ(status, 0) << model << reloaded_errors;
  EXPECT_EQ(model.find("t[1] := ["), std::string::npos) << model;
  EXPECT_NE(model.find("!(!(!t[1][0] | !s.o) | !(t[1][0] | s.o))"), std::string::npos) << model;
}

}  // namespace
