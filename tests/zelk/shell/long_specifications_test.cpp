// Specifications of a size users reach: a chain of 50 stages checked for
// refinement with the BDD engine, a system of 100,000 instances checked for
// syntax, and an interface of thousands of ports checked for consistency,
// each well within a time limit that the quadratic and
// reordering-bound versions of these steps overran many times over. The
// tool runs as its own process under a limit of CPU time (a loaded machine
// does not stop a run that makes progress), scaled for the build under test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "zelk_run.h"

namespace {

class LongSpecifications : public ::testing::Test {
 protected:
  void SetUp() override
  {
    char tmpl[] = "/tmp/zelk_long_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

  // Runs the script with the tool, stopped after `seconds` of CPU time.
  std::string run(const std::string& spec, const std::string& commands, int seconds)
  {
    std::ofstream(dir + "/spec.jov") << spec;
    return zelk_test::run_script_within(dir, "set zelk_discrete_time\n" + commands + "\nquit\n", seconds);
  }

  std::string dir;
};

// Stage k passes its input on (always i -> in the future o) and its
// assumption (always v) on (always w); the system's contract is refined by
// all of them.
std::string chain(int n)
{
  std::string s =
      "COMPONENT System system\n INTERFACE\n  INPUT PORT req : boolean;\n  OUTPUT PORT ack : boolean;\n"
      "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n"
      "  CONTRACT pass assume : always x; guarantee : always (req -> in the future ack) and always y;\n"
      " REFINEMENT\n";
  std::string refined;
  for (int k = 1; k <= n; ++k) {
    s += "  SUB s" + std::to_string(k) + " : Stage;\n";
    refined += (k > 1 ? ", s" : "s") + std::to_string(k) + ".pass";
  }
  s += "  CONNECTION s1.i := req;\n  CONNECTION s1.v := x;\n";
  for (int k = 2; k <= n; ++k) {
    const std::string a = "s" + std::to_string(k - 1), b = "s" + std::to_string(k);
    s += "  CONNECTION " + b + ".i := " + a + ".o;\n  CONNECTION " + b + ".v := " + a + ".w;\n";
  }
  s += "  CONNECTION ack := s" + std::to_string(n) + ".o;\n  CONNECTION y := s" + std::to_string(n) + ".w;\n";
  s += "  CONTRACT pass REFINEDBY " + refined + ";\n";
  return s + "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
             "  INPUT PORT v : boolean;\n  OUTPUT PORT w : boolean;\n"
             "  CONTRACT pass assume : always v; guarantee : always (i -> in the future o) and always w;\n";
}

int count(const std::string& text, const std::string& what)
{
  int n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

TEST_F(LongSpecifications, FiftyStageChainWithBdds)
{
  const std::string out = run(chain(50), "zelk_check_refinement -i spec.jov -a bdd", 60);
  EXPECT_EQ(count(out, "[OK]"), 51) << out.substr(0, 2000);
  EXPECT_NE(out.find("Summary: everything is OK."), std::string::npos) << out.substr(0, 2000);
}

TEST_F(LongSpecifications, HundredThousandInstancesSyntax)
{
  const int n = 100000;
  std::string s =
      "COMPONENT System system\n INTERFACE\n  INPUT PORT req : boolean;\n  OUTPUT PORT ack : boolean;\n"
      "  CONTRACT pass assume : TRUE; guarantee : always (req -> in the future ack);\n REFINEMENT\n";
  for (int k = 1; k <= n; ++k) s += "  SUB s" + std::to_string(k) + " : Stage;\n";
  s += "  CONNECTION s1.i := req;\n";
  for (int k = 2; k <= n; ++k) s += "  CONNECTION s" + std::to_string(k) + ".i := s" + std::to_string(k - 1) + ".o;\n";
  s += "  CONNECTION ack := s" + std::to_string(n) + ".o;\n  CONTRACT pass REFINEDBY s1.pass";
  for (int k = 2; k <= n; ++k) s += ", s" + std::to_string(k) + ".pass";
  s += ";\nCOMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
       "  CONTRACT pass assume : TRUE; guarantee : always (i -> in the future o);\n";
  const std::string out = run(s, "zelk_check_syntax -i spec.jov", 40);
  EXPECT_NE(out.find("Success: the jov specification is syntactically correct"), std::string::npos) << out;
}

// Thousands of ports that no contract reads: the witness of consistency
// assigns every one of them, and building it (the cube of the witness, the
// values read from it, the variable groups and the hierarchy's lists) once
// took time quadratic in the number of ports, 25 s at this size.
TEST_F(LongSpecifications, ThousandsOfUnusedPortsConsistency)
{
  const int n = 4000;
  std::string s = "COMPONENT Top system\n INTERFACE\n";
  for (int k = 0; k < n; ++k) s += "  INPUT PORT p" + std::to_string(k) + " : boolean;\n";
  s += "  OUTPUT PORT b : boolean;\n  CONTRACT c assume : TRUE; guarantee : always (b = p0);\n";
  const std::string out = run(s, "zelk_check_consistency -i spec.jov", 3);
  EXPECT_NE(out.find("Success: all the contracts are consistent"), std::string::npos) << out.substr(0, 2000);
}

}  // namespace
