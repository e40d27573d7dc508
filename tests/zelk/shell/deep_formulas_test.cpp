// Contracts whose formulas are chains of hundreds of thousands of operators:
// reading, normalising and the syntactic checks walk them on explicit
// stacks, so the syntax check succeeds where recursion would overflow the
// call stack. The tool runs as its own process: a crash shows as a missing
// success line, not as the end of the test program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "zelk_run.h"

namespace {

class DeepFormulas : public ::testing::Test {
 protected:
  void SetUp() override
  {
    char tmpl[] = "/tmp/zelk_deep_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

  std::string check_syntax(const std::string& spec)
  {
    std::ofstream(dir + "/deep.jov") << spec;
    return zelk_test::run_script(dir, "set zelk_discrete_time\nzelk_check_syntax -i deep.jov\nquit\n");
  }

  std::string dir;
};

TEST_F(DeepFormulas, ConjunctionOfOneHundredThousandOperands)
{
  std::string g = "x";
  for (int i = 1; i < 100000; ++i) g += " & x";
  const std::string out = check_syntax("COMPONENT Sys system\n INTERFACE\n  INPUT PORT x : boolean;\n"
                                       "  CONTRACT c assume : TRUE; guarantee : always (" + g + ");\n");
  EXPECT_NE(out.find("Success: the jov specification is syntactically correct"), std::string::npos) << out;
}

TEST_F(DeepFormulas, DisjunctionOfFourHundredThousandComparisons)
{
  std::string g;
  for (int i = 0; i < 400000; ++i) {
    if (i > 0) g += " | ";
    g += "(x" + std::to_string(i % 3) + " = " + std::to_string(i % 7) + ")";
  }
  const std::string out = check_syntax("COMPONENT Sys system\n INTERFACE\n  INPUT PORT x0 : 0..7;\n"
                                       "  INPUT PORT x1 : 0..7;\n  INPUT PORT x2 : 0..7;\n"
                                       "  CONTRACT c assume : TRUE; guarantee : always (" + g + ");\n");
  EXPECT_NE(out.find("Success: the jov specification is syntactically correct"), std::string::npos) << out.substr(0, 2000);
}

}  // namespace
