// Compilation of contract specifications: what the compiled specification
// holds, each static check's message on a small faulty specification, and
// parametric architectures instantiated under parameter assignments.
#include <string>
#include <vector>

#include <algorithm>
#include <cstring>

#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkParser.h"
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
      {"in the future ack", "in the future nack", "undefined symbol \"nack\" in component System"},
      {"CONNECTION a.i := req;", "CONNECTION a.i := req;\n  CONNECTION a.i := ack;", "duplicated declaration of a.i"},
      {"b.pass;", "b.nope;", "reference to non existing contract \"nope\" in component Stage"},
      {"CONTRACT resp REFINEDBY", "CONTRACT other REFINEDBY", "refined contract other has not been defined"},
      {"SUB b : Stage;", "SUB b : Nothing;", "SUB definition of b over non existing component Nothing"},
      {"COMPONENT System system", "COMPONENT System", "Error: missing system component"},
      {"SUB b : Stage;", "SUB b : Stage;\n  SUB b : Stage;", "duplicated declaration of b"},
      {"CONNECTION b.i := a.o;", "CONNECTION b.i := c.o;", "reference to non existing subcomponent c"},
      {"guarantee : always (req", "guarantee : always (b.o", "non interface symbol \"b.o\""},
      {"CONNECTION ack := b.o;", "CONNECTION ack := b.o;\n  CONNECTION a.o := b.i;",
       "symbol a.o is referenced in"},
      {"CONNECTION ack := b.o;", "CONNECTION ack := ack & b.o;", "Circular definition of ack"},
      {"guarantee : always (i -> in the future o);", "guarantee : 3;", "Type of the assertion is not boolean!"},
      {"OUTPUT PORT o : boolean;", "OUTPUT PORT o : 0..3;",
       "CONNECTIONs must be between expressions with the same type"},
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

}  // namespace
