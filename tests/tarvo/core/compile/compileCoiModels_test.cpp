// Models restricted to the cones of properties: each group of properties
// that share a cone gets a model holding only the cone's variables, their
// assignments and constraints, and the group's properties.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/prob/prop/Prop.h"

namespace {

// A whole core environment: the grouping reads the property database.
struct CoiModelTest : ::testing::Test {
  TarvoEnv_ptr env = nullptr;
  std::string dir;
  FILE* err = nullptr;
  void SetUp() override
  {
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    char templ[] = "/tmp/zelk_coi_XXXXXX";
    dir = mkdtemp(templ);
    err = fopen((dir + "/err").c_str(), "w+");
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
    const std::string model = dir + "/m.smv";
    std::ofstream(model) << R"(
MODULE main
VAR a : boolean; b : boolean; c : 0..3;
IVAR i : boolean;
ASSIGN
  init(a) := FALSE; next(a) := !a;
  next(b) := a;
  init(c) := 0;
TRANS next(c) = (i ? c : 0)
INVARSPEC b -> a | !a
CTLSPEC AG (a | b)
INVARSPEC c < 3
)";
    ASSERT_EQ(Parser_ReadSMVFromFile(env, model.c_str()), 0);
    ASSERT_EQ(CompileFlatten_flatten_smv(env, true), 0);
  }
  void TearDown() override
  {
    StreamMgr_reset_error_stream(StreamMgr_of(env));
    fclose(err);
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE();
  }
  FlatHierarchy_ptr fh() const { return (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY); }
  std::string errors() const
  {
    fflush(err);
    return slurp(dir + "/err");
  }
  static std::string slurp(const std::string& path)
  {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(CoiModelTest, OneRestrictedModelPerGroup)
{
  const std::string prefix = dir + "/cone";
  ASSERT_EQ(Compile_write_properties_coi(env, fh(), Prop_NoType, false, prefix.c_str()), 0) << errors();
  // Cones of equal size ({a, b} and {c, i}) come in property order.
  const std::string second = slurp(prefix + ".0");
  const std::string first = slurp(prefix + ".1");
  EXPECT_FALSE(std::ifstream(prefix + ".2").good());
  EXPECT_NE(first.find("c : {0, 1, 2, 3};"), std::string::npos) << first;
  EXPECT_EQ(first.find("a : boolean"), std::string::npos) << first;
  EXPECT_NE(first.find("i : boolean"), std::string::npos) << first;  // inputs of the cone's constraints
  EXPECT_NE(first.find("init(c) := 0"), std::string::npos) << first;
  EXPECT_NE(first.find("TRANS\n next(c) =  (i ? c : 0)"), std::string::npos) << first;
  EXPECT_NE(first.find("INVARSPEC\n c < 3"), std::string::npos) << first;
  EXPECT_EQ(first.find("CTLSPEC\n"), std::string::npos) << first;

  EXPECT_NE(second.find("a : boolean"), std::string::npos) << second;
  EXPECT_NE(second.find("b : boolean"), std::string::npos) << second;
  EXPECT_EQ(second.find("c : "), std::string::npos) << second;
  EXPECT_NE(second.find("next(b) := a"), std::string::npos) << second;
  EXPECT_NE(second.find("CTLSPEC\n AG (a | b)"), std::string::npos) << second;
  EXPECT_EQ(second.find("c < 3"), std::string::npos) << second;

  // Only the invariants: the CTL property leaves its group's model.
  ASSERT_EQ(Compile_write_properties_coi(env, fh(), Prop_Invar, false, prefix.c_str()), 0);
  EXPECT_EQ(slurp(prefix + ".0").find("CTLSPEC\n"), std::string::npos);
}

TEST_F(CoiModelTest, ListingsAndUnopenableFiles)
{
  const std::string prefix = dir + "/list";
  ASSERT_EQ(Compile_write_properties_coi(env, fh(), Prop_Ctl, true, prefix.c_str()), 0);
  // Groups without a selected property are skipped and not numbered.
  const std::string only = slurp(prefix + ".0");
  EXPECT_EQ(only.rfind("Property ", 0), 0u) << only;
  EXPECT_NE(only.find("has COI:"), std::string::npos) << only;
  EXPECT_FALSE(std::ifstream(prefix + ".1").good());

  EXPECT_EQ(Compile_write_properties_coi(env, fh(), Prop_NoType, true, (dir + "/missing/x").c_str()), 1);
  EXPECT_NE(errors().find("Cannot open file '" + dir + "/missing/x.0' for writing\n"), std::string::npos);
}

TEST_F(CoiModelTest, GlobalConeOfAKind)
{
  const std::string path = dir + "/global.smv";
  FILE* out = fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  Compile_write_global_coi_fsm(env, fh(), Prop_Invar, out);
  fclose(out);
  const std::string text = slurp(path);
  // Both invariants: the union of their cones holds every variable.
  for (const char* v : {"a : boolean", "b : boolean", "c < 3", "(b -> (a | !a))"}) {
    EXPECT_NE(text.find(v), std::string::npos) << v << "\n" << text;
  }
  EXPECT_EQ(text.find("CTLSPEC\n"), std::string::npos) << text;
}

}  // namespace
