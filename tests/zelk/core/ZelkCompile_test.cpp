// Compilation of contract specifications: what the compiled specification
// holds, each static check's message on a small faulty specification, and
// parametric architectures instantiated under parameter assignments.
#include <string>
#include <unistd.h>
#include <vector>

#include <algorithm>
#include <cstring>

#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "zelk/core/ZelkRefinement.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkSyntacticCheck.h"
#include "zelk/core/parser/zelkParser.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk_fixture.h"

namespace {

const char* const kPipeline = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT req : boolean;
  OUTPUT PORT ack : boolean;
  CONTRACT resp assume : TRUE; guarantee : always (req -> in the future ack);
 REFINEMENT
  SUB a : Stage;
  SUB b : Stage;
  CONNECTION a.i := req;
  CONNECTION b.i := a.o;
  CONNECTION ack := b.o;
  CONTRACT resp REFINEDBY a.pass, b.pass;
COMPONENT Stage
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT pass assume : TRUE; guarantee : always (i -> in the future o);
)";

struct CompileTest : ::testing::Test {
  CompileTest() { OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, true); }
  ~CompileTest() override
  {
    if (spec != nullptr) ZelkSpec_destroy(spec);
  }

  // Compiles the text (with parameter assignments when given); false on a
  // rejected specification.
  bool compile(const std::string& text, const char* assignments = nullptr)
  {
    if (spec != nullptr) ZelkSpec_destroy(spec);
    spec = nullptr;
    int read = 1;
    if (t.fails([&] { read = ZelkParser_ReadJOVFromString(t.env, text.c_str(), false); }) || read != 0) return false;
    node_ptr tree = zelk_parsed;
    node_ptr values = nullptr;
    if (assignments != nullptr) {
      EXPECT_EQ(ZelkParser_ReadParamAssignmentsFromString(t.env, assignments), 0) << assignments;
      values = zelk_parsed;
    }
    spec = ZelkCompile_compile_with_assignments(ZelkSpec_create(t.env), tree, values);
    return spec != nullptr;
  }

  ZelkComponent_ptr component(const char* name) { return ZelkSpec_get_component(spec, t.atom(name)); }

  // "inst:Type" for every SUB, in declaration order.
  std::string subs(ZelkComponent_ptr c)
  {
    std::string out;
    for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto s = (node_ptr)Oiter_element(it);
      out += (out.empty() ? "" : " ") + t.text(car(s)) + ":" + t.text(cdr(s));
    }
    return out;
  }
  std::string connections(ZelkComponent_ptr c)
  {
    std::string out;
    for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto s = (node_ptr)Oiter_element(it);
      out += (out.empty() ? "" : "; ") + t.text(car(s)) + " := " + t.text(cdr(s));
    }
    return out;
  }
  std::string refinement(ZelkComponent_ptr c, const char* contract)
  {
    ZelkContract_ptr k = ZelkComponent_get_contract(c, t.atom(contract));
    if (k == nullptr) return "no contract";
    Set_t set = ZelkComponent_get_contract_refinement(c, k);
    std::vector<std::string> names;
    for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      names.push_back(t.text((node_ptr)Set_GetMember(set, it)));
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
  }

  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
};

TEST_F(CompileTest, PipelineCompiles)
{
  ASSERT_TRUE(compile(kPipeline)) << t.take_err();
  EXPECT_EQ(ZelkSpec_get_size(spec), 2);
  ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(t.text(ZelkComponent_get_name(sys)), "System");
  EXPECT_EQ(subs(sys), "a:Stage b:Stage");
  EXPECT_EQ(connections(sys), "a.i := req; b.i := a.o; ack := b.o");
  EXPECT_EQ(refinement(sys, "resp"), "a.pass b.pass");
  EXPECT_EQ(t.take_err(), "");
}

// The REFINEDBY clause grouped by component type, and the lookup of
// validation properties by name.
TEST_F(CompileTest, RefinementGroupedByTypeAndValidationProperties)
{
  std::string text = kPipeline;
  text.replace(text.find("  CONTRACT resp REFINEDBY"), 0,
               "  CONSISTENCY NAME both := a.pass.GUARANTEE, b.pass.GUARANTEE;\n");
  ASSERT_TRUE(compile(text)) << t.take_err();
  ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
  hash_ptr grouped = ZelkRefinement_get_contract_refinement_grouped_by_comp_type(
      spec, sys, ZelkComponent_get_contract(sys, t.atom("resp")));
  // a.pass and b.pass: one type, one contract name.
  auto names = (Set_t)find_assoc(grouped, t.atom("Stage"));
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(Set_GiveCardinality(names), 1);
  EXPECT_TRUE(Set_IsMember(names, t.atom("pass")));
  ZelkRefinement_free_grouped_refinement(grouped);

  EXPECT_TRUE(ZelkSyntacticCheck_is_validation_prop_declared(sys, "both"));
  EXPECT_FALSE(ZelkSyntacticCheck_is_validation_prop_declared(sys, "none"));
  EXPECT_FALSE(ZelkSyntacticCheck_is_validation_prop_declared(ZelkSpec_get_component(spec, t.atom("Stage")), "both"));
  EXPECT_NE(ZelkSpec_get_first_validation_prop(spec, "both"), nullptr);
  EXPECT_EQ(ZelkSpec_get_first_validation_prop(spec, "none"), nullptr);
}

// Validation properties enter the property database by identifier, not in
// the order of the component's pointer-keyed table: that order changes from
// run to run, and a command file selecting a property by its index
// (zelk_debug_property -n 6 after go_zelk -i specs/validation.jov) then
// selected a different property in each run.
TEST_F(CompileTest, ValidationPropertiesEnterTheDatabaseByIdentifier)
{
  std::string text = kPipeline;
  std::string decls;
  const std::vector<std::string> names{"zeta", "alpha", "mid", "beta", "omega", "kappa", "delta", "gamma"};
  for (const std::string& name : names) {
    decls += "  CONSISTENCY NAME " + name + " := a.pass.GUARANTEE, b.pass.GUARANTEE;\n";
  }
  decls += "  POSSIBILITY NAME poss := req GIVEN a.pass.GUARANTEE, b.pass.GUARANTEE;\n";
  text.replace(text.find("  CONTRACT resp REFINEDBY"), 0, decls);
  ASSERT_TRUE(compile(text)) << t.take_err();
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back("System." + name);
  expected.push_back("System.poss");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> entered;
  ZelkPropDbAccessor_ptr db = ZelkPropDb_of(t.env);
  int first = 0, last = -1;
  ProblemDbAccessor_get_indices_range(db, &first, &last);
  for (int i = first; i <= last; ++i) {
    ZelkProp_ptr zp = ZelkPropDbAccessor_get_prop_at_index(db, i);
    if (zp != nullptr && ZelkProp_is_validation_prop(zp)) entered.push_back(t.text(Prop_get_name(ZelkProp_get_prop(zp))));
  }
  EXPECT_EQ(entered, expected);
}

TEST_F(CompileTest, NamedAssertionsAndDuplicateRefiningContracts)
{
  std::string text = kPipeline;
  text.replace(text.find("CONTRACT resp assume : TRUE;"), 28,
               "ASSERTION NAME env := TRUE;\n  CONTRACT resp assume : env;");
  text.replace(text.find("a.pass, b.pass"), 14, "a.pass, b.pass, a.pass");
  ASSERT_TRUE(compile(text)) << t.take_err();
  ZelkContract_ptr k = ZelkComponent_get_contract(ZelkSpec_get_system(spec), t.atom("resp"));
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(ZelkContract_is_assumption_assertion(k));
  EXPECT_EQ(refinement(ZelkSpec_get_system(spec), "resp"), "a.pass b.pass");
  EXPECT_NE(t.take_err().find("ignored duplicated contract a.pass in refinedby declaration"), std::string::npos);
}

// One faulty specification per check: the edit made to the pipeline and the
// message the compilation must print.
TEST_F(CompileTest, StaticErrors)
{
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  const Case cases[] = {
      {"in the future ack", "in the future nack", "in expression ' G (req ->  F nack)', 'nack' is not defined"},
      // The index of a count is no symbol of the component.
      {"always (i -> in the future o)", "always (count(for 0 <= j < 2, i) >= 1)",
       "undefined symbol \"j\" in component Stage"},
      {"CONNECTION a.i := req;", "CONNECTION a.i := req;\n  CONNECTION a.i := ack;", "duplicated declaration of a.i"},
      {"b.pass;", "b.nope;", "reference to non existing contract \"nope\" in component Stage"},
      {"CONTRACT resp REFINEDBY", "CONTRACT other REFINEDBY", "contract 'other' has not been defined in component 'System'"},
      // The declarations are checked before the component tree: a name read
      // through an instance of a missing type is not defined, and an instance
      // nothing reads is left to the tree check.
      {"SUB b : Stage;", "SUB b : Nothing;", "Error at line 11, in expression 'b.i', 'b.i' is not defined"},
      {"SUB b : Stage;", "SUB b : Stage;\n  SUB q : Nothing;", "SUB definition of q over non existing component Nothing"},
      {"b.pass;", "b.pass, q.pass;\n  SUB q : Nothing;", "subcomponent \"q\" has not been defined in component System"},
      {"COMPONENT System system", "COMPONENT System", "Error: missing system component"},
      {"SUB b : Stage;", "SUB b : Stage;\n  SUB b : Stage;", "duplicated declaration of b"},
      {"CONNECTION b.i := a.o;", "CONNECTION b.i := c.o;", "Error at line 11, in expression 'c.o', 'c.o' is not defined"},
      {"guarantee : always (req", "guarantee : always (b.o", "non interface symbol \"b.o\""},
      {"CONNECTION ack := b.o;", "CONNECTION ack := b.o;\n  CONNECTION a.o := b.i;",
       "symbol a.o is referenced in"},
      {"CONNECTION ack := b.o;", "CONNECTION ack := ack & b.o;", "Circular definition of ack"},
      {"guarantee : always (i -> in the future o);", "guarantee : 3;", "Type of the assertion is not boolean!"},
      {"OUTPUT PORT o : boolean;", "OUTPUT PORT o : 0..3;",
       "CONNECTIONs must be between expressions with the same type"},
      // A connection from an expression is typed as the definition of its
      // target: the source is checked too.
      {"CONNECTION ack := b.o;", "CONNECTION ack := 3;", "illegal operand types of \":=\" : boolean and integer"},
      {"SUB a : Stage;", "SUB a : Stage;\n  VAR v : clock noncontinuous;",
       "has type noncompatible with `noncontinuous` annotation"},
  };
  for (const Case& c : cases) {
    std::string text = kPipeline;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, strlen(c.from), c.to);
    EXPECT_FALSE(compile(text)) << c.to;
    const std::string err = t.take_err();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.to << "\n" << err;
  }
}

// A component type under a synchronous and an asynchronous parent is
// reported once, and the compilation fails.
// Component declarations: the name of an anonymous system, the required
// time flags of a file without time statement, and the first repeated
// declaration stopping the compilation at its own line.
TEST_F(CompileTest, ComponentDeclarations)
{
  std::string anonymous = kPipeline;
  anonymous.replace(anonymous.find("COMPONENT System system"), 23, "COMPONENT system");
  ASSERT_TRUE(compile(anonymous)) << t.take_err();
  EXPECT_EQ(t.text(ZelkComponent_get_name(ZelkSpec_get_system(spec))), "system");
  EXPECT_FALSE(ZelkSpec_is_required_discrete_time(spec));
  EXPECT_FALSE(ZelkSpec_is_required_hybrid_time(spec));
  EXPECT_FALSE(ZelkSpec_is_required_timed(spec));

  struct Case {
    const char* added;  // appended to the pipeline, at line 19
    const char* message;
  };
  const Case cases[] = {
      {"COMPONENT Other system\n INTERFACE\n  INPUT PORT z : boolean;\n",
       "Error at line 19: duplicated system component\n"},
      {"COMPONENT Stage\n INTERFACE\n  INPUT PORT z : boolean;\n", "Error at line 19: duplicated declaration of Stage\n"},
      {"  CONTRACT pass assume : TRUE; guarantee : TRUE;\n", "Error at line 19: duplicated declaration of pass\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.added);
    EXPECT_FALSE(compile(std::string(kPipeline) + c.added));
    EXPECT_EQ(t.take_err(), c.message);
  }
}

// A continuous or clock element type, or a real constant, decides the
// time model and the engine as a plain type does: an array of continuous
// variables cannot be read over discrete time, and a real sum is left to
// the SMT solver.
TEST_F(CompileTest, ElementTypesAndRealTermsMarkTheSpec)
{
  std::string arrays = kPipeline;
  arrays.replace(arrays.find("  SUB a : Stage;"), 0, "  VAR x : array 0..1 of continuous;\n");
  EXPECT_FALSE(compile(arrays));
  EXPECT_NE(t.take_err().find("-zelk-discrete-time has been set, but the model cannot be interpreted\nover discrete "
                              "time\nfor the presence of continuous variables"),
            std::string::npos);
  std::string real = kPipeline;
  real.replace(real.find("guarantee : always (req"), 23, "guarantee : always (1.0 + 0.5 < 1 | req");
  ASSERT_TRUE(compile(real)) << t.take_err();
  EXPECT_TRUE(ZelkSpec_is_parvend_required(spec));
}

// Items that wait for the parameter values: a port sized by a parameter
// and a connection over big_and (also without parameters) stay parametric
// after the first phase, and the port is no interface variable yet.
TEST_F(CompileTest, ParametricItemsWaitForInstantiation)
{
  std::string text = kPipeline;
  text.replace(text.find("  CONNECTION ack := b.o;"), 24, "  CONNECTION ack := big_and(for 0 <= j < 2, b.o);");
  text.replace(text.find("  OUTPUT PORT o : boolean;"), 0, "  PARAMETER k : integer;\n  OUTPUT PORT w : array(k) of boolean;\n");
  ASSERT_EQ(ZelkParser_ReadJOVFromString(t.env, text.c_str(), false), 0);
  spec = ZelkCompile_compile_partial(ZelkSpec_create(t.env), zelk_parsed);
  ASSERT_NE(spec, nullptr) << t.take_err();
  ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_param_connections(sys)), 1);
  EXPECT_EQ(connections(sys), "a.i := req; b.i := a.o");
  ZelkComponent_ptr stage = component("Stage");
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_param_ports(stage)), 1);
  EXPECT_FALSE(ZelkComponent_is_symbol_declared(stage, t.atom("w")));
}

// A bound made of numbers makes a within operator; a bound read from a
// parameter makes a timed one, which discrete time cannot interpret.
TEST_F(CompileTest, BoundedOperatorsMarkWithinAndTimed)
{
  {
    std::string text = kPipeline;
    text.replace(text.find("always (req -> in the future ack)"), 33, "always within [0, 5] (req -> in the future ack)");
    ASSERT_TRUE(compile(text)) << t.take_err();
    EXPECT_TRUE(ZelkSpec_is_there_within_op(spec));
    EXPECT_FALSE(ZelkSpec_is_there_timed_op(spec));
  }
  std::string text = kPipeline;
  text.replace(text.find("always (req -> in the future ack)"), 33, "always within [0, n] (req -> in the future ack)");
  text.replace(text.find("  CONTRACT resp assume"), 0, "  PARAMETER n : 0..5;\n");
  EXPECT_FALSE(compile(text));
  EXPECT_NE(t.take_err().find("cannot be interpreted\nover discrete time\nfor the presence of continuous variables, or der "
                              "and event clock operators, or timed operators\n"),
            std::string::npos);
}

// A refining contract named through two instance levels is looked up in the
// component the path reaches.
TEST_F(CompileTest, RefiningContractThroughTwoInstances)
{
  std::string text = kPipeline;
  text.replace(text.find("  SUB b : Stage;"), 16, "  SUB b : Wrap;");
  text.replace(text.find("CONNECTION b.i := a.o;"), 22, "CONNECTION b.i := a.o;");
  text.replace(text.find("COMPONENT Stage"), 0,
               "COMPONENT Wrap\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
               " REFINEMENT\n  SUB s : Stage;\n  CONNECTION s.i := i;\n  CONNECTION o := s.o;\n");
  std::string ok = text;
  ok.replace(ok.find("a.pass, b.pass"), 14, "a.pass, b.s.pass");
  ASSERT_TRUE(compile(ok)) << t.take_err();
  std::string bad = text;
  bad.replace(bad.find("a.pass, b.pass"), 14, "a.pass, b.s.nope");
  EXPECT_FALSE(compile(bad));
  EXPECT_NE(t.take_err().find("reference to non existing contract \"nope\" in component Stage.\n"), std::string::npos);
}

// Connections of a refined component: what each reads and defines, and the
// ports that none mentions.
TEST_F(CompileTest, ConnectionDirectionsAndUnconnectedPorts)
{
  struct Case {
    const char* from;
    const char* to;
    bool accepted;
    const char* message;  // empty: no message at all
  };
  const Case cases[] = {
      {"CONNECTION ack := b.o;", "CONNECTION ack := b.o & a.i;", true,
       "Warning at line 12:\nINPUT port a.i belonging to a sub-component should not be the right side of a CONNECTION\n"},
      {"CONNECTION ack := b.o;", "CONNECTION ack := b.o & v;\n  VAR v : boolean;", true, ""},
      {"CONNECTION a.i := req;", "", true,
       "Warning: in the refinement of component System the following ports are not connected:\ninput port req\ninput port a.i\n"},
      // A symbol read by an earlier connection cannot be defined by a later
      // one; the other way round is accepted.
      {"CONNECTION b.i := a.o;", "CONNECTION b.i := a.o;\n  CONNECTION a.o := req;", false,
       "symbol a.o is referenced in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string text = kPipeline;
    text.replace(text.find(c.from), strlen(c.from), c.to);
    EXPECT_EQ(compile(text), c.accepted);
    const std::string err = t.take_err();
    if (*c.message == 0) {
      EXPECT_EQ(err, "");
      continue;
    }
    const size_t at = err.find(c.message);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(c.message, at + 1), std::string::npos) << err;
  }
  std::string reversed = kPipeline;
  reversed.replace(reversed.find("CONNECTION b.i := a.o;"), 22, "CONNECTION a.o := req;\n  CONNECTION b.i := a.o;");
  EXPECT_TRUE(compile(reversed));
  EXPECT_EQ(t.take_err().find("already referenced"), std::string::npos);
}

// An undefined symbol is reported at the line of the operator it is an
// operand of, not at its own.
TEST_F(CompileTest, UndefinedSymbolAtTheLineOfItsOperator)
{
  std::string text = kPipeline;
  text.replace(text.find("always (i -> in the future o)"), 29, "always (count(for 0 <=\n j < 2, i) >= 1)");
  EXPECT_FALSE(compile(text));
  EXPECT_EQ(t.take_err(), "Error: at line 18: undefined symbol \"j\" in component Stage.\n");
}

TEST_F(CompileTest, TypeUnderSyncAndAsyncParents)
{
  const char* text = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT req : boolean;
  OUTPUT PORT ack : boolean;
 REFINEMENT
  SUB a : Wrap;
  SUB b : Stage;
  SUB c : Stage;
  CONNECTION a.i := req;
  CONNECTION b.i := a.o;
  CONNECTION c.i := b.o;
  CONNECTION ack := c.o;
COMPONENT Wrap
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
 ASYNC REFINEMENT
  SUB s : Stage;
  CONNECTION s.i := i;
  CONNECTION o := s.o;
COMPONENT Stage
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
)";
  EXPECT_FALSE(compile(text));
  const std::string err = t.take_err();
  const std::string message = "Error: component type 'Stage' is part of both sync and async refinements.\n";
  const size_t at = err.find(message);
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(message, at + 1), std::string::npos) << err;
}

TEST_F(CompileTest, CircularComponentTree)
{
  std::string text = kPipeline;
  text += "  REFINEMENT\n  SUB x : Stage;\n";
  EXPECT_FALSE(compile(text));
  EXPECT_NE(t.take_err().find("circular definition of component Stage"), std::string::npos);
}

TEST_F(CompileTest, UnusedComponentWarnsAndFailsWhenWarningsAreErrors)
{
  std::string text = std::string(kPipeline) + "COMPONENT Spare INTERFACE INPUT PORT z : boolean;\n";
  ASSERT_TRUE(compile(text));
  EXPECT_NE(t.take_err().find("do(es) not belong to the tree rooted in system:\nSpare\n"), std::string::npos);
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_MAKE_WARNINGS_ERRORS, true);
  EXPECT_FALSE(compile(text));
}

// A component outside the tree keeps its iterated formulas unexpanded: they
// are typed as they stand, with their index variables known only while
// their formula is checked. An empty array of sub-components leaves its
// type outside the tree too.
TEST_F(CompileTest, IteratedFormulasOutsideTheTreeAreTyped)
{
  const std::string spare = std::string(kPipeline) +
                            "COMPONENT Spare INTERFACE INPUT PORT z : boolean; OUTPUT PORT w : array(2) of boolean;\n"
                            "  CONTRACT g assume : TRUE; guarantee : always big_and(for 0 <= k < 2, w[k] -> z);\n";
  ASSERT_TRUE(compile(spare)) << t.take_err();
  ZelkComponent_ptr c = component("Spare");
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(SymbTable_is_symbol_declared(ZelkComponent_get_symb_table(c),
                                            ZelkSymbTable_resolve_symbol(ZelkComponent_get_symb_table(c),
                                                                         t.atom("k"), nullptr)));
  // An ill-typed body is still refused.
  std::string bad = spare;
  bad.replace(bad.find("w[k] -> z"), 9, "w[k] + 1");
  EXPECT_FALSE(compile(bad));
  t.take_err();
  const char* empty = R"(
COMPONENT System system
 INTERFACE
  PARAMETER n : 0..2;
  OUTPUT PORT t : array(n) of boolean;
  CONTRACT c assume : TRUE; guarantee : always TRUE;
 ASYNC REFINEMENT
  SUB s : array(n) of Stage;
  CONNECTION t[i] := s[i].o[0] for 0 <= i < n;
  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;
COMPONENT Stage
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : array(2) of boolean;
  CONTRACT g assume : TRUE; guarantee : always big_and(for 0 <= k < 2, o[k] -> i);
)";
  for (const char* n : {"n = 0", "n = 1"}) EXPECT_TRUE(compile(empty, n)) << n << "\n" << t.take_err();
}

TEST_F(CompileTest, TimeInterpretation)
{
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  const std::string discrete = std::string("@requires discrete-time\n") + kPipeline;
  EXPECT_TRUE(compile(discrete));
  OptsHandler_set_bool_option_value(opts, ZELK_DISCRETE_TIME, false);
  EXPECT_FALSE(compile(discrete));
  EXPECT_NE(t.take_err().find("requires discrete time interpretation, but -zelk-discrete-time has not been set"),
            std::string::npos);
  std::string at_next = kPipeline;
  at_next.replace(at_next.find("always (req"), 11, "(req at next ack) & always (req");
  EXPECT_FALSE(compile(at_next));
  EXPECT_NE(t.take_err().find("are not supported yet with hybrid time interpretation.\n"), std::string::npos);
}

// The time and delta symbols of the hybrid front end are reserved in hybrid
// time, under whatever names its options give them, and free in discrete time.
TEST_F(CompileTest, ReservedHybridTimeSymbols)
{
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  if (!OptsHandler_is_option_registered(opts, "dravin_time_symbol"))
    OptsHandler_register_generic_option(opts, "dravin_time_symbol", "time", false);
  auto with_port = [](const char* name) {
    std::string text = kPipeline;
    text.replace(text.find("  OUTPUT PORT o"), 0, std::string("  OUTPUT PORT ") + name + " : boolean;\n");
    return text;
  };
  const char* message = "Error: `delta` is a reserved symbol in hybrid time interpretation.\n";
  struct Case {
    const char* port;
    const char* time_name;
    bool discrete;
    bool accepted;
  };
  const Case cases[] = {
      {"delta", "time", false, false}, {"time", "time", false, false}, {"time", "time", true, true},
      {"time", "clk", false, true},    {"clk", "clk", false, false},  {"tick", "time", false, true},
  };
  for (const Case& c : cases) {
    OptsHandler_set_option_value(opts, "dravin_time_symbol", c.time_name);
    OptsHandler_set_bool_option_value(opts, ZELK_DISCRETE_TIME, c.discrete);
    EXPECT_EQ(compile(with_port(c.port)), c.accepted) << c.port << " " << c.time_name;
    const std::string err = t.take_err();
    EXPECT_EQ(err.find(message) != std::string::npos, !c.accepted) << c.port << "\n" << err;
  }
  OptsHandler_set_option_value(opts, "dravin_time_symbol", "time");
  // The timed domain is no discrete time: the symbols stay reserved.
  OptsHandler_set_bool_option_value(opts, ZELK_DISCRETE_TIME, false);
  OptsHandler_set_bool_option_value(opts, ZELK_TIMED, true);
  EXPECT_FALSE(compile(with_port("delta")));
  EXPECT_EQ(t.take_err(), message);
  OptsHandler_set_bool_option_value(opts, ZELK_TIMED, false);
}

// A system whose sub-component drives an event, a boolean and a
// continuous port: @C is one connection (line 10), @G a disjunct of the
// sub-component's guarantee (line 20).
const char* const kEvents = R"(
COMPONENT Sys system
 INTERFACE
  OUTPUT PORT e : event;
  OUTPUT PORT b : boolean;
  OUTPUT PORT x : continuous;
  CONTRACT c assume : TRUE; guarantee : always (b);
 REFINEMENT
  SUB k : K;
  CONNECTION @C;
  CONNECTION x := k.x;
  CONTRACT c REFINEDBY k.c;
COMPONENT K
 INTERFACE
  OUTPUT PORT e : event;
  OUTPUT PORT b : boolean;
  OUTPUT PORT x : continuous;
  CONTRACT c assume : TRUE;
   guarantee : always (b |
     @G);
)";

std::string events_with(const std::string& connection, const std::string& disjunct)
{
  std::string text = kEvents;
  text.replace(text.find("@C"), 2, connection);
  text.replace(text.find("@G"), 2, disjunct);
  return text;
}

// The right side of a connection into an event must be built of boolean
// connectives, comparisons and next and must read a next or an event; into
// any other port it must not use next, events, derivatives or temporal and
// at operators. Either fault is a warning printed beside the connection.
TEST_F(CompileTest, EventConnectionsUseOnlyTheirOperators)
{
  const char* const to_event = "Warning at line 10: CONNECTION between an event and a non next/event boolean expression\n";
  const char* const to_plain = "Warning at line 10: CONNECTION between a non event and a next/event expression\n";
  struct Case {
    bool discrete;
    const char* connection;
    const char* warning;  // none when empty
  };
  const Case cases[] = {
      {false, "e := k.e", ""},
      {false, "e := k.e & next(k.b)", ""},
      {false, "e := k.b", to_event},
      {false, "e := k.e & der(k.x) > 0", to_event},
      {true, "e := k.e & (k.b at next k.e)", to_event},
      {false, "b := k.b & k.x > 0", ""},
      {false, "b := (k.b ? k.x : 0) + 1 > 1", ""},
      {false, "b := (k.x > 1 ? k.x : 0) > 1", ""},
      {false, "b := (k.e ? k.x : 0) > 1", to_plain},
      {false, "b := next(k.b)", to_plain},
      {false, "b := k.e", to_plain},
      {false, "b := der(k.x) > 0", to_plain},
      {true, "b := (k.b at last k.e)", to_plain},
  };
  for (const Case& c : cases) {
    OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, c.discrete);
    std::string text = events_with(c.connection, "TRUE");
    if (c.discrete) {
      for (size_t at; (at = text.find("continuous")) != std::string::npos;) text.replace(at, 10, "0..3");
    }
    EXPECT_TRUE(compile(text)) << c.connection << "\n" << t.take_err();
    const std::string err = t.take_err();
    const size_t warned = err.find("CONNECTION between");
    if (*c.warning == '\0') {
      EXPECT_EQ(warned, std::string::npos) << c.connection << "\n" << err;
    } else {
      const std::string left(c.connection, strchr(c.connection, '=') + 1);
      EXPECT_NE(err.find(std::string(c.warning) + "CONNECTION " + left), std::string::npos) << c.connection << "\n" << err;
    }
  }
}

// An event inside a next is an error at the line of the next; a contract
// is judged as the expression manager simplifies it, so a next that folds
// away is not met.
TEST_F(CompileTest, EventsUnderNextInSimplifiedContracts)
{
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, false);
  auto with = [](const char* part) { return events_with("e := k.e", part); };
  for (const char* part : {"(next(e) | TRUE)", "(next(e) | TRUE) & next(b)"}) {
    EXPECT_TRUE(compile(with(part))) << part << "\n" << t.take_err();
    t.take_err();
  }
  for (const char* part : {"next(e)", "(next(e) | TRUE) & (b -> next(e))"}) {
    EXPECT_FALSE(compile(with(part))) << part;
    const std::string err = t.take_err();
    EXPECT_NE(err.find("Error at line 20: event port inside a next operator\ne\n"), std::string::npos) << part << "\n" << err;
  }
}

/* ------------------------------------------------------ finite domains */

// A two-stage system whose ports carry the given type and whose contracts
// compare them with the given value.
std::string typed_pipeline(const std::string& type, const std::string& value)
{
  return R"(
COMPONENT System system
 INTERFACE
  INPUT PORT req : )" + type + R"(;
  OUTPUT PORT ack : )" + type + R"(;
  CONTRACT resp assume : TRUE; guarantee : always (req = )" + value + R"( -> in the future ack = )" + value + R"();
 REFINEMENT
  SUB a : Stage;
  CONNECTION a.i := req;
  CONNECTION ack := a.o;
  CONTRACT resp REFINEDBY a.pass;
COMPONENT Stage
 INTERFACE
  INPUT PORT i : )" + type + R"(;
  OUTPUT PORT o : )" + type + R"(;
  CONTRACT pass assume : TRUE; guarantee : always (i = )" + value + R"( -> in the future o = )" + value + R"();
)";
}

// Only infinite domains need the SMT solver: ranges and enumerations (also
// of numbers) keep a discrete specification finite-state, so the BDD and
// BMC engines accept it; their constants resolve in contracts, connections
// and through sub-component prefixes.
TEST_F(CompileTest, FiniteDomainsStayFiniteState)
{
  struct Case {
    const char* type;
    const char* value;
    bool needs_smt;
  } cases[] = {
      {"boolean", "TRUE", false}, {"0..3", "2", false},   {"-1..1", "-1", false},
      {"{idle, busy}", "busy", false}, {"{1, 4, 7}", "4", false}, {"{off, 3}", "off", false},
      {"integer", "2", true},     {"real", "2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_TRUE(compile(typed_pipeline(c.type, c.value))) << t.take_err();
    EXPECT_EQ(ZelkSpec_is_parvend_required(spec), c.needs_smt);
    EXPECT_EQ(ZelkSpec_is_bdd_algo_supported(spec), !c.needs_smt);
    EXPECT_EQ(t.take_err(), "");
  }
}

// Enumeration constants are known wherever a formula of the specification
// may use them; a name that is no constant is still reported.
TEST_F(CompileTest, EnumerationConstantsResolve)
{
  std::string text = typed_pipeline("{idle, busy}", "busy");
  text.replace(text.find("CONTRACT resp assume : TRUE;"), 28,
               "CONTRACT resp assume : always (req != idle | req = busy);");
  text.replace(text.find("CONNECTION ack := a.o;"), 22, "CONNECTION ack := case a.o = idle : busy; TRUE : a.o; esac;");
  ASSERT_TRUE(compile(text)) << t.take_err();
  EXPECT_EQ(t.take_err(), "");
  std::string bad = typed_pipeline("{idle, busy}", "bussy");
  EXPECT_FALSE(compile(bad));
  EXPECT_NE(t.take_err().find("bussy"), std::string::npos);
}

// The values of an operation's result type are constants of the
// specification like those of ports.
TEST_F(CompileTest, OperationResultValuesAreConstants)
{
  std::string text = kPipeline;
  text.replace(text.find("  OUTPUT PORT o : boolean;"), 26,
               "  OUTPUT PORT o : boolean;\n  PROVIDED OPERATION status() : {idle, busy};");
  ASSERT_EQ(ZelkParser_ReadJOVFromString(t.env, text.c_str(), false), 0);
  spec = ZelkCompile_compile_partial(ZelkSpec_create(t.env), zelk_parsed);
  ASSERT_NE(spec, nullptr) << t.take_err();
  EXPECT_NE(find_assoc(spec->constants, t.atom("busy")), nullptr);
  EXPECT_NE(find_assoc(spec->constants, t.atom("idle")), nullptr);
}

// Connected ports keep their declared values: the same enumeration in
// opposite order agrees, ranges of different extent do not.
TEST_F(CompileTest, ConnectionsCompareDeclaredValues)
{
  std::string reversed = typed_pipeline("{idle, busy}", "busy");
  reversed.replace(reversed.find("INPUT PORT i : {idle, busy}"), 27, "INPUT PORT i : {busy, idle}");
  EXPECT_TRUE(compile(reversed)) << t.take_err();
  std::string narrower = typed_pipeline("0..3", "2");
  narrower.replace(narrower.find("INPUT PORT i : 0..3"), 19, "INPUT PORT i : 0..2");
  EXPECT_FALSE(compile(narrower));
  EXPECT_NE(t.take_err().find("CONNECTIONs must be between expressions with the same type"), std::string::npos);
}

// A connection that is not between two plain symbols is typed as the
// definition of its left side by its right side: a number connected to a
// boolean port is a type error, an expression of the port's type is not.
TEST_F(CompileTest, ConnectionsToExpressionsAreTypedBothSides)
{
  std::string text = kPipeline;
  text.replace(text.find("CONNECTION ack := b.o;"), 22, "CONNECTION ack := 3;");
  EXPECT_FALSE(compile(text));
  EXPECT_NE(t.take_err().find("line 12"), std::string::npos);
  text.replace(text.find("CONNECTION ack := 3;"), 20, "CONNECTION ack := b.o & TRUE;");
  EXPECT_TRUE(compile(text)) << t.take_err();
}

// The type checker's own messages as they stand: a noncontinuous side is
// named in the type it prints, and with keep-going every ill-typed
// assertion is reported before the compilation fails once.
TEST_F(CompileTest, TypeCheckerMessages)
{
  const char* const nc = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT req : {idle, busy} noncontinuous;
 REFINEMENT
  SUB a : Stage;
  CONNECTION a.i := req;
COMPONENT Stage
 INTERFACE
  INPUT PORT i : {idle, busy};
)";
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, false);
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_TIMED, true);
  EXPECT_FALSE(compile(nc));
  std::string err = t.take_err();
  EXPECT_NE(err.find("Type Checking Error at line 7.\nCONNECTIONs must be between expressions with the same type, "
                     "but\nthe left expression has type "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("{idle, busy}\nand the right expression has type {idle, busy} noncontinuous\n"),
            std::string::npos)
      << err;
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_TIMED, false);
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, true);

  std::string ops = R"(
COMPONENT System system
 INTERFACE
  PROVIDED OPERATION f (IN a : boolean) : void;
 REFINEMENT
  SUB s : Leaf;
  CONNECTION f := s.g;
COMPONENT Leaf
 INTERFACE
  PROVIDED OPERATION g (IN a : integer) : void;
)";
  EXPECT_FALSE(compile(ops));
  EXPECT_NE(t.take_err().find("Type Checking Error at line 7.\nCONNECTIONs must be between operations with the same firm\n"),
            std::string::npos);
  ops.replace(ops.find("IN a : integer"), 14, "IN a : boolean");
  EXPECT_TRUE(compile(ops)) << t.take_err();

  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_TYPE_CHECKING_KEEP_GOING, true);
  std::string two = kPipeline;
  two.replace(two.find("guarantee : always (req -> in the future ack);"), 46, "guarantee : 3;");
  two.replace(two.find("guarantee : always (i -> in the future o);"), 42, "guarantee : 4;");
  EXPECT_FALSE(compile(two));
  err = t.take_err();
  const std::string message = "Type Checking Error at line 6.\nType of the assertion is not boolean!\n";
  EXPECT_NE(err.find(message), std::string::npos) << err;
  EXPECT_NE(err.find("Type Checking Error at line 18.\nType of the assertion is not boolean!\n"), std::string::npos)
      << err;
}

/* ------------------------------------------------------------ parametric */

const char* const kParametric = R"(
COMPONENT System system
 INTERFACE
  PARAMETER n : integer;
  INPUT PORT req : boolean;
  OUTPUT PORT ack : boolean;
  CONTRACT resp assume : TRUE; guarantee : always (req -> in the future ack);
 REFINEMENT
  SUB s : array(n) of Stage;
  SUB t : Stage;
  CONNECTION s[0].i := req;
  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;
  CONNECTION t.i := s[n - 1].o;
  CONNECTION ack := t.o;
  CONNECTION s[i].k := 2 for 0 <= i < n;
  CONNECTION t.k := 3;
  CONTRACT resp REFINEDBY s[i].pass for 0 <= i < n, t.pass;
COMPONENT Stage
 INTERFACE
  PARAMETER k : integer;
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  OUTPUT PORT w : array(k) of boolean;
  CONTRACT pass assume : TRUE; guarantee : always (i -> in the future o);
 REFINEMENT
  CONNECTION w[j] := i for 0 <= j < k;
  CONNECTION o := big_or(for 0 <= j < k, w[j]);
)";

TEST_F(CompileTest, UnassignedParameterIsReported)
{
  std::string text = kParametric;
  EXPECT_FALSE(compile(text));
  const std::string err = t.take_err();
  EXPECT_NE(err.find("Error: the following parameter were not instantiated:\n"), std::string::npos) << err;
  EXPECT_NE(err.find("parameter: 'n', comptype: 'System'"), std::string::npos) << err;
}

TEST_F(CompileTest, InstantiationUnderAssignments)
{
  std::string text = kParametric;
  struct Case {
    const char* assignment;
    const char* subs;
    const char* connections;
    const char* refinement;
    const char* stage_connections;
  };
  const Case cases[] = {
      {"n = 1", "t:Stage s[0]:Stage_1", "s[0].i := req; t.i := s[0].o; ack := t.o", "s[0].pass t.pass",
       "w[0] := i; w[1] := i; w[2] := i; o := ((w[0] | w[1]) | w[2])"},
      {"n = 3", "t:Stage s[0]:Stage_1 s[1]:Stage_1 s[2]:Stage_1",
       "s[0].i := req; t.i := s[2].o; ack := t.o; s[1].i := s[0].o; s[2].i := s[1].o",
       "s[0].pass s[1].pass s[2].pass t.pass", "w[0] := i; w[1] := i; w[2] := i; o := ((w[0] | w[1]) | w[2])"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(compile(text, c.assignment)) << c.assignment << "\n" << t.take_err();
    ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
    EXPECT_EQ(subs(sys), c.subs) << c.assignment;
    EXPECT_EQ(connections(sys), c.connections) << c.assignment;
    EXPECT_EQ(refinement(sys, "resp"), c.refinement) << c.assignment;
    ASSERT_NE(component("Stage"), nullptr);
    EXPECT_EQ(connections(component("Stage")), c.stage_connections) << c.assignment;
    ZelkComponent_ptr other = component("Stage_1");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(connections(other), "w[0] := i; w[1] := i; o := (w[0] | w[1])") << c.assignment;
  }
}

// A guard that reads a define of the component is decided by the define's
// body under the parameter values, and the body becomes its value.
TEST_F(CompileTest, GuardsReadDefinesUnderTheParameterValues)
{
  const char* text = R"(
COMPONENT System system
 INTERFACE
  PARAMETER n : 1..3;
  INPUT PORT req : boolean;
  OUTPUT PORT ack : boolean;
  DEFINE two := n >= 2;
  CONTRACT resp assume : TRUE; guarantee : always (req -> in the future ack);
 REFINEMENT
  SUB a : Stage;
  SUB b : Stage if two;
  CONNECTION a.i := req;
  CONNECTION ack := a.o;
  CONNECTION b.i := req if two;
  CONTRACT resp REFINEDBY a.pass;
COMPONENT Stage
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT pass assume : TRUE; guarantee : always (i -> in the future o);
)";
  struct Case {
    const char* assignment;
    const char* subs;
    const char* body;
  } cases[] = {
      {"n = 1", "a:Stage", "FALSE"},
      {"n = 2", "a:Stage b:Stage", "TRUE"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(compile(text, c.assignment)) << c.assignment << "\n" << t.take_err();
    ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
    EXPECT_EQ(subs(sys), c.subs) << c.assignment;
    EXPECT_EQ(t.text(ZelkComponent_get_define_body(sys, t.atom("two"))), c.body) << c.assignment;
  }
}

// The index of an array element read through a define of the parameters
// (s[last].o, last := n - 1) names an instance once n has its value.
TEST_F(CompileTest, ArrayIndexesReadDefinesUnderTheParameterValues)
{
  const char* text = R"(
COMPONENT System system
 INTERFACE
  PARAMETER n : 1..3;
  INPUT PORT req : boolean;
  OUTPUT PORT ack : boolean;
  DEFINE last := n - 1;
  CONTRACT resp assume : TRUE; guarantee : always (req -> in the future ack);
 REFINEMENT
  SUB s : array(n) of Stage;
  CONNECTION s[i].i := req for 0 <= i < n;
  CONNECTION ack := s[last].o;
  CONTRACT resp REFINEDBY s[i].pass for 0 <= i < n;
COMPONENT Stage
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT pass assume : TRUE; guarantee : always (i -> in the future o);
)";
  struct Case {
    const char* assignment;
    const char* connections;
  } cases[] = {
      {"n = 1", "ack := s[0].o; s[0].i := req"},
      {"n = 3", "ack := s[2].o; s[0].i := req; s[1].i := req; s[2].i := req"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(compile(text, c.assignment)) << c.assignment << "\n" << t.take_err();
    ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
    EXPECT_EQ(connections(sys), c.connections) << c.assignment;
  }
}

}  // namespace

namespace {

const char* const kStages = R"(
COMPONENT System system
 INTERFACE
  PARAMETER n : integer;
  INPUT PORT req : boolean;
 REFINEMENT
  SUB s : array(n) of Stage;
  SUB u : Stage if n > 2;
  CONNECTION s[i].i := req for 0 <= i < n;
  CONNECTION u.i := req if n > 2;
COMPONENT Stage
 INTERFACE
  PARAMETER k : integer;
  INPUT PORT i : boolean;
  OUTPUT PORT w : array(k) of boolean;
  CONTRACT c[j] (for all j, 0 <= j < k) assume : i; guarantee : w[j];
)";

// Values from an assignment file: one type per distinct configuration,
// guarded SUBs and connections, contract families sized by a parameter.
TEST_F(CompileTest, InstantiationFromAssignmentFile)
{
  struct Case {
    const char* file;
    const char* subs;
    const char* connections;
    const char* stage_contracts;
  };
  const Case cases[] = {
      {"n = 2,\ns[0].k = 1,\ns[1].k = 1\n", "s[0]:Stage s[1]:Stage", "s[0].i := req; s[1].i := req", "c[0]"},
      {"n = 3,\ns[i].k = 2 for 0 <= i < 3,\nu.k = 1\n", "s[0]:Stage s[1]:Stage s[2]:Stage u:Stage_1",
       "s[0].i := req; s[1].i := req; s[2].i := req; u.i := req", "c[0] c[1]"},
  };
  for (const Case& c : cases) {
    const std::string path = testing::TempDir() + "/assignments_" + std::to_string(getpid()) + ".txt";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(c.file, f);
    fclose(f);
    ASSERT_EQ(ZelkParser_ReadJOVFromString(t.env, kStages, false), 0);
    node_ptr tree = zelk_parsed;
    ASSERT_EQ(ZelkParser_ReadParamAssignmentFromFile(t.env, path.c_str()), 0);
    if (spec != nullptr) ZelkSpec_destroy(spec);
    spec = ZelkCompile_compile_with_assignments(ZelkSpec_create(t.env), tree, zelk_parsed);
    ASSERT_NE(spec, nullptr) << c.file << t.take_err();
    ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
    std::string got = subs(sys);
    EXPECT_EQ(got, c.subs) << c.file;
    EXPECT_EQ(connections(sys), c.connections) << c.file;
    std::string contracts;
    for (Oiter it = Olist_first(ZelkComponent_get_contract_list(component("Stage"))); !Oiter_is_end(it);
         it = Oiter_next(it)) {
      contracts += (contracts.empty() ? "" : " ") + t.text(ZelkContract_get_id((ZelkContract_ptr)Oiter_element(it)));
    }
    EXPECT_EQ(contracts, c.stage_contracts) << c.file;
  }
}

}  // namespace

namespace {

// Declarations of parametric architectures, checked before instantiation:
// the edit made to the stages specification and the expected message.
TEST_F(CompileTest, ParametricDeclarationErrors)
{
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  const Case cases[] = {
      {"array(n) of Stage", "array(req) of Stage", "'req' is not an architectural parameter but"},
      // A size is scope-checked before its names are judged as parameters.
      {"array(n) of Stage", "array(zz) of Stage", "in expression 'zz', 'zz' is not defined"},
      {"array(n) of Stage", "array(n) of Nothing", "SUB definition of array 's' over non existing component 'Nothing'"},
      {"for 0 <= i < n;", "for 0 <= i < n, 0 <= i < 2;", "Index variable 'i' declared twice in the same connection."},
      {"CONNECTION s[i].i := req for 0 <= i < n;", "CONNECTION s[req].i := req for 0 <= req < n;",
       "Index variable 'req' has been already declared as COMPONENT's variable."},
      {"CONNECTION s[i].i := req for 0 <= i < n;", "CONNECTION s[m].i := req for 0 <= i < n;",
       "in expression 's[m].i', 'm' is not defined"},
      // A connection's guard is left to the type check.
      {"CONNECTION u.i := req if n > 2;", "CONNECTION u.i := req if q > 2;", "undefined identifier 'q'"},
      // So is a sub-component's: a parameter compared with a boolean.
      {"SUB u : Stage if n > 2;", "SUB u : Stage if n = TRUE;", "illegal operand types of \"=\" : integer and boolean"},
      // A dotted guard is a guard, not a guard over iteration bounds.
      {"CONNECTION u.i := req if n > 2;", "CONNECTION u.i := req if u.k;", "undefined identifier 'u.k'"},
      // An element of a declared array under a number is an element it has.
      {"guarantee : w[j];", "guarantee : w[j];\n  OUTPUT PORT v : array(2) of boolean;\n"
       "  CONTRACT d assume : TRUE; guarantee : v[5];", "in expression 'v[5]', 'v[5]' is not defined"},
      {"CONNECTION u.i := req if n > 2;", "CONNECTION u.i := req if n > 2;\n  CONTRACT top REFINEDBY u.c[0];",
       "contract 'top' has not been defined in component 'System'"},
      // The limits of an item's bounds read no other index variable (a
      // guard ties the item's variables together).
      {"INPUT PORT req : boolean;\n REFINEMENT\n",
       "INPUT PORT req : boolean;\n  CONTRACT top assume : TRUE; guarantee : TRUE;\n REFINEMENT\n"
       "  CONTRACT top REFINEDBY s[i].c[h] (for 0 <= i < n, 0 <= h <= i);\n",
       "in expression 'i', 'i' is not defined"},
      // An element of a declared array of arrays under numbers is one it has.
      {"guarantee : w[j];", "guarantee : w[j];\n  OUTPUT PORT v : array(2) of array(2) of boolean;\n"
       "  CONTRACT d assume : TRUE; guarantee : v[1][5];", "in expression 'v[1][5]', 'v[1][5]' is not defined"},
      // An element of a variable whose type reads a parameter is read
      // through a definition.
      {"INPUT PORT req : boolean;\n REFINEMENT\n",
       "INPUT PORT req : boolean;\n  CONTRACT top assume : TRUE; guarantee : a[0];\n REFINEMENT\n"
       "  VAR a : array 0..n of boolean;\n",
       "in expression 'a[0]', 'a[0]' is not defined"},
      {"c[j] (for all j, 0 <= j < k)", "c[j] (for all j, 0 <= m < k)",
       "In ParamContract 'c', index var 'j' differs from iteration bound index var 'm'."},
      // A parameter whose type reads a parameter is no parameter yet.
      {"PARAMETER n : integer;", "PARAMETER n : integer;\n  PARAMETER m : 0..n;\n  PARAMETER ASSUMPTIONS m <= n;",
       "'m' used in the parameter assumption 'm <= n' is not"},
      // A contract family's guard is left to the type check.
      {"c[j] (for all j, 0 <= j < k)", "c[j] (for all j, 0 <= j < k) if qq > 1", "undefined identifier 'qq'"},
      {"PARAMETER n : integer;", "PARAMETER n : integer;\n  PARAMETER ASSUMPTIONS req;",
       "'req' used in the parameter assumption 'req' is not\n\tdefined as a parameter on component 'System'"},
      // An index variable reused by an inner iterated formula.
      {"guarantee : w[j];", "guarantee : big_and(for 0 <= h < 2, big_and(for 0 <= h < 2, w[h]));",
       "Index variable 'h' is declared in different levels of the expression"},
      // The limits of an iteration bound are no place for iterated formulas.
      {"for 0 <= i < n;", "for 0 <= i < count(for 0 <= h < 2, n > 1);", "should be expanded.\n"},
      {"array(n) of Stage", "array(-1) of Stage",
       "invalid size of array in SUB definition of array 's' on component 'System' \n\tcons array size has to be "
       "greater or equal to 0"},
      // A parametric port is known to the scope check before it is
      // declared, but it is no iterator.
      {"INPUT PORT req : boolean;\n REFINEMENT\n  SUB s : array(n) of Stage;\n  SUB u : Stage if n > 2;\n"
       "  CONNECTION s[i].i",
       "INPUT PORT req : boolean;\n  OUTPUT PORT z : array(n) of boolean;\n REFINEMENT\n  SUB s : array(n) of Stage;\n"
       "  SUB u : Stage if n > 2;\n  CONNECTION s[z].i",
       "no iterator is defined for index 'z' in array 's[z]' on left side"},
      // Plain refinements are checked before those of contract families.
      {"guarantee : w[j];",
       "guarantee : w[j];\n REFINEMENT\n  CONTRACT top REFINEDBY c[0];\n  CONTRACT c REFINEDBY c[j] for 0 <= j < k;",
       "contract 'top' has not been defined in component 'Stage'"},
  };
  for (const Case& c : cases) {
    std::string text = kStages;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, strlen(c.from), c.to);
    EXPECT_FALSE(compile(text, "n = 2")) << c.to;
    const std::string err = t.take_err();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.to << "\n" << err;
  }
}

}  // namespace

namespace {

TEST_F(CompileTest, ParameterFileValuesAgainstDeclarations)
{
  std::string text = kStages;
  text.replace(text.find("PARAMETER n : integer;"), 22, "PARAMETER n : integer;\n  PARAMETER on : boolean;\n  PARAMETER r : 1..3;");
  ASSERT_EQ(ZelkParser_ReadJOVFromString(t.env, text.c_str(), false), 0);
  if (spec != nullptr) ZelkSpec_destroy(spec);
  spec = ZelkCompile_compile_partial(ZelkSpec_create(t.env), zelk_parsed);
  ASSERT_NE(spec, nullptr) << t.take_err();
  struct Case {
    const char* assignment;
    const char* message;  // none: accepted
  };
  const Case cases[] = {
      {"n = 2, on = TRUE, r = 3, s[1].k = 4", nullptr},
      {"on = 2", "'on' has type 'boolean' but its value is equal to '2'."},
      {"n = TRUE", "'n' has type 'integer' but its value is equal to 'TRUE'."},
      {"r = 4", "'r' has type '1 .. 3' but its value is equal to '4'."},
      {"v.k = 1", "unable to resolve 'v.k', component instance 'v' does not exist."},
      {"m = 1", "unable to resolve 'm', parameter 'm' does not belong to component 'System'."},
      {"req = 1", "Assignment refer to a symbol 'req' of component 'System' that is not a parameter."},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ZelkParser_ReadParamAssignmentsFromString(t.env, c.assignment), 0) << c.assignment;
    node_ptr values = zelk_parsed;
    const bool failed = t.fails([&] { ZelkSyntacticCheck_param_file_instantiation(spec, values); });
    const std::string err = t.take_err();
    EXPECT_EQ(failed, c.message != nullptr) << c.assignment << "\n" << err;
    if (c.message != nullptr) {
      EXPECT_NE(err.find(std::string("Error in param instantiation via file:\n") + c.message), std::string::npos)
          << c.assignment << "\n" << err;
    }
  }
}

}  // namespace

namespace {

// Guards may use the index variables of their item; they are typed with the
// index variables declared as integers.
TEST_F(CompileTest, GuardsOverIndexVariables)
{
  std::string text = kStages;
  text.replace(text.find("CONNECTION s[i].i := req for 0 <= i < n;"), 40,
               "CONNECTION s[i].i := req if i < 1 for 0 <= i < n;");
  ASSERT_TRUE(compile(text, "n = 2, s[0].k = 1, s[1].k = 1")) << t.take_err();
  EXPECT_EQ(connections(ZelkSpec_get_system(spec)), "s[0].i := req");
  text.replace(text.find("if i < 1"), 8, "if i + TRUE");
  EXPECT_FALSE(compile(text, "n = 2, s[0].k = 1, s[1].k = 1"));
}

}  // namespace

namespace {

TEST_F(CompileTest, AsynchronousRefinement)
{
  std::string text = kPipeline;
  text.replace(text.find(" REFINEMENT"), 11, " ASYNC REFINEMENT");
  ASSERT_TRUE(compile(text)) << t.take_err();
  EXPECT_FALSE(ZelkSpec_is_synchronous(spec));
  // Sub-components of an asynchronous component get a stutter input port.
  EXPECT_TRUE(ZelkComponent_is_symbol_declared(component("Stage"), t.atom("stutter")));
  text.replace(text.find("guarantee : always (i -> in the future o);"), 42,
               "guarantee : always (i -> in the future (o | stutter));");
  // The stutter port is declared after the contracts' names are checked:
  // a contract that reads it names nothing the component declares.
  EXPECT_FALSE(compile(text));
  EXPECT_NE(t.take_err().find("'stutter' is not defined"), std::string::npos);
}

}  // namespace

namespace {

// Direction rules on the parametric connections of a partially compiled
// specification (parametric SUBs are not in the symbol tables yet).
TEST_F(CompileTest, ParametricConnectionDirections)
{
  std::string text = kStages;
  text.replace(text.find("CONNECTION u.i := req if n > 2;"), 31,
               "CONNECTION u.i := req if n > 2;\n  CONNECTION s[j].i := s[0].i for 1 <= j < n;");
  ASSERT_EQ(ZelkParser_ReadJOVFromString(t.env, text.c_str(), false), 0);
  if (spec != nullptr) ZelkSpec_destroy(spec);
  spec = ZelkCompile_compile_partial(ZelkSpec_create(t.env), zelk_parsed);
  ASSERT_NE(spec, nullptr) << t.take_err();
  t.take_err();
  EXPECT_FALSE(t.fails([&] { ZelkSyntacticCheck_param_connection_direction(spec); }));
  const std::string err = t.take_err();
  EXPECT_NE(err.find("INPUT port s[0].i belonging to a sub-component should not be the right side of a CONNECTION"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("left side"), std::string::npos) << err;
}

}  // namespace
