// The CONSTRAINT of a refined component turned into behaviour (monitors for
// input events and next(), then the LTL tableau) admits the same paths: the
// refinement verdicts of the written specification are those of the
// original, obligation by obligation, for constraints of every shape.
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "zelk/shell/zelk_tool_fixture.h"

namespace {

std::string spec_with(const std::string& constraint)
{
  return "COMPONENT System system\n"
         " INTERFACE\n"
         "  INPUT PORT req : event;\n"
         "  INPUT PORT x : 0..3;\n"
         "  OUTPUT PORT ack : boolean;\n"
         "  CONTRACT resp assume : TRUE; guarantee : always (req -> ack);\n"
         "  CONTRACT stay assume : TRUE; guarantee : always (next(x) = x);\n"
         "  CONTRACT live assume : TRUE; guarantee : always in the future (x = 0);\n"
         "  CONTRACT mix assume : TRUE; guarantee : always (ack or x = 0) and in the future ack;\n"
         " REFINEMENT\n"
         "  SUB a : Stage;\n"
         "  CONNECTION a.i := x;\n"
         "  CONNECTION ack := a.o;\n"
         "  CONTRACT resp REFINEDBY a.pass;\n"
         "  CONTRACT stay REFINEDBY a.pass;\n"
         "  CONTRACT live REFINEDBY a.pass;\n"
         "  CONTRACT mix REFINEDBY a.pass;\n"
         "  CONSTRAINT " + constraint + ";\n"
         "COMPONENT Stage\n"
         " INTERFACE\n"
         "  INPUT PORT i : 0..3;\n"
         "  OUTPUT PORT o : boolean;\n"
         "  CONTRACT pass assume : TRUE; guarantee : always (i = 0 or o);\n";
}

// The verdict lines of a refinement check.
std::vector<std::string> verdicts(const std::string& text)
{
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("Checking the correct") != std::string::npos || line.find("[OK]") != std::string::npos ||
        line.find("[NOT OK") != std::string::npos)
      out.push_back(line);
  }
  return out;
}

TEST(ConstraintToBehaviour, WrittenSpecificationHasTheVerdictsOfTheOriginal)
{
  const char* constraints[] = {
      "always (next(x) = x) and always (req -> ack)",
      "always (req -> next(ack))",
      "always in the future (x = 0) and always (x = 0 -> ack)",
      "always (x = 0) or always (next(x) = x)",
      "(x = 1 until req) and always (req -> in the future ack)",
      "always (ack -> next(x) = 0)",
  };
  int checked = 0;
  for (const char* c : constraints) {
    const std::string dir = ::testing::TempDir();
    const std::string original = dir + "c2b_original.jov", converted = dir + "c2b_converted.jov";
    std::ofstream(original) << spec_with(c);
    std::string before, after;
    {
      Tool tool;
      ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
      ASSERT_EQ(tool.run("go_zelk -i " + original), 0) << c << tool.take(tool.err);
      ASSERT_EQ(tool.run("_zelk_write_constraint_2_behaviour_model -o " + converted), 0) << c << tool.take(tool.err);
      tool.run("zelk_check_refinement -a bdd");
      before = tool.take(tool.out);
    }
    {
      Tool tool;
      ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
      ASSERT_EQ(tool.run("go_zelk -i " + converted), 0) << c << tool.take(tool.err);
      tool.run("zelk_check_refinement -a bdd");
      after = tool.take(tool.out);
      std::ifstream in(converted);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_EQ(text.str().find("CONSTRAINT"), std::string::npos) << c;
    }
    const std::vector<std::string> v = verdicts(before);
    ASSERT_GE(v.size(), 8u) << c << "\n" << before;
    EXPECT_EQ(v, verdicts(after)) << c << "\n" << before << "\n----\n" << after;
    ++checked;
  }
  EXPECT_EQ(checked, 6);
}

// At the highest verbosity the conversion shows the flattened model of the
// component before the tableau is built (the monitor of the input event in
// it) and after (the tableau's variables and constraints in it as well).
TEST(ConstraintToBehaviour, HighestVerbosityShowsTheModelBeforeAndAfterTheTableau)
{
  const std::string dir = ::testing::TempDir();
  const std::string original = dir + "c2b_verbose.jov", converted = dir + "c2b_verbose_out.jov";
  std::ofstream(original) << spec_with("always (req -> next(ack))");
  Tool tool;
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(tool.run("go_zelk -i " + original), 0) << tool.take(tool.err);
  tool.take(tool.err);
  ASSERT_EQ(tool.run("set verbose_level 5"), 0);
  ASSERT_EQ(tool.run("_zelk_write_constraint_2_behaviour_model -o " + converted), 0);
  tool.run("set verbose_level 0");
  const std::string err = tool.take(tool.err);
  const size_t first = err.find("MODULE main\n");
  ASSERT_NE(first, std::string::npos) << err;
  const size_t second = err.find("MODULE main\n", first + 1);
  ASSERT_NE(second, std::string::npos) << err;
  const std::string before = err.substr(first, second - first), after = err.substr(second);
  EXPECT_NE(before.find("a.i : {0, 1, 2, 3};"), std::string::npos) << before;
  // The monitors are numbered over the process (a test run before this one
  // in the same process has used the first numbers).
  EXPECT_TRUE(std::regex_search(before, std::regex("__WFF_MONITOR_[0-9]+ : boolean;"))) << before;
  EXPECT_EQ(before.find("_SPECF_"), std::string::npos) << before;
  EXPECT_NE(after.find("_SPECF_"), std::string::npos) << after;
  EXPECT_NE(after.find("TRANS"), std::string::npos) << after;
}

}  // namespace

namespace {

// A refined component with a behaviour variable of its own and a
// CONSTRAINT over it: the variable stays declared once, the tableau's
// variables join it.
TEST(ConstraintToBehaviour, OwnBehaviourVariablesAreNotDeclaredAgain)
{
  const std::string dir = ::testing::TempDir();
  const std::string original = dir + "c2b_own_var.jov", converted = dir + "c2b_own_var_out.jov";
  std::ofstream(original) << "COMPONENT System system\n"
                             " INTERFACE\n"
                             "  INPUT PORT x : boolean;\n"
                             "  OUTPUT PORT y : boolean;\n"
                             "  CONTRACT c assume : TRUE; guarantee : always (y = x);\n"
                             " REFINEMENT\n"
                             "  VAR z : boolean;\n"
                             "  SUB a : Stage;\n"
                             "  CONNECTION a.i := x;\n"
                             "  CONNECTION y := a.o;\n"
                             "  CONTRACT c REFINEDBY a.pass;\n"
                             "  CONSTRAINT always (z = x);\n"
                             "COMPONENT Stage\n"
                             " INTERFACE\n"
                             "  INPUT PORT i : boolean;\n"
                             "  OUTPUT PORT o : boolean;\n"
                             "  CONTRACT pass assume : TRUE; guarantee : always (o = i);\n";
  Tool tool;
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(tool.run("go_zelk -i " + original), 0) << tool.take(tool.err);
  ASSERT_EQ(tool.run("_zelk_write_constraint_2_behaviour_model -o " + converted), 0) << tool.take(tool.err);
  std::ifstream in(converted);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t first = text.find("VAR z: boolean;");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("VAR z: boolean;", first + 1), std::string::npos) << text;
  EXPECT_EQ(text.find("CONSTRAINT"), std::string::npos) << text;
}

}  // namespace
