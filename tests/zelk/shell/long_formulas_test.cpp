// Contracts whose formulas have a hundred thousand operands in one
// conjunction or disjunction: every check runs (the engines' recursive walks
// once overflowed the call stack on them) and gets the verdict of the same
// contracts written with a short formula.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "zelk_tool_fixture.h"

namespace {

// A system refined by one stage; both assumptions are one disjunction of
// `n` operands cycling through four formulas (equivalent to "x | !y").
std::string spec(int n)
{
  auto disjunction = [&](const std::string& x, const std::string& y) {
    const std::string ops[] = {x, "!" + y, "(" + x + " & " + y + ")", "next(" + x + ")"};
    std::string d;
    for (int i = 0; i < n; ++i) d += (i == 0 ? "" : " | ") + ops[i % 4];
    return d;
  };
  return "COMPONENT System system\n INTERFACE\n  INPUT PORT x : boolean;\n  INPUT PORT y : boolean;\n"
         "  OUTPUT PORT z : boolean;\n  CONTRACT c\n   assume : always (" +
         disjunction("x", "y") +
         ");\n   guarantee : always (z = x);\n REFINEMENT\n  SUB s : Stage;\n  CONNECTION s.a := x;\n"
         "  CONNECTION s.b := y;\n  CONNECTION z := s.o;\n  CONTRACT c REFINEDBY s.d;\n"
         "COMPONENT Stage\n INTERFACE\n  INPUT PORT a : boolean;\n  INPUT PORT b : boolean;\n"
         "  OUTPUT PORT o : boolean;\n  CONTRACT d\n   assume : always (" +
         disjunction("a", "b") + ");\n   guarantee : always (o = a);\n";
}

std::string run_checks(const std::string& path)
{
  Tool tool;
  std::string text;
  for (const std::string& line :
       {std::string("set zelk_discrete_time"), "zelk_check_syntax -i " + path, std::string("zelk_check_consistency"),
        std::string("zelk_check_refinement -a bdd"), std::string("reset"), std::string("set zelk_discrete_time"),
        "zelk_check_refinement -i " + path + " -a bmc -k 2"}) {
    EXPECT_EQ(tool.run(line), 0) << line << "\n" << tool.take(tool.err);
    text += tool.take(tool.out);
  }
  return text;
}

}  // namespace

TEST(LongFormulas, ChecksOfAHundredThousandOperandsAgreeWithTheShortForm)
{
  const std::string big = ::testing::TempDir() + "long_formulas_big.jov";
  const std::string small = ::testing::TempDir() + "long_formulas_small.jov";
  std::ofstream(big) << spec(100000);
  std::ofstream(small) << spec(4);
  const std::string a = run_checks(big);
  EXPECT_NE(a.find("Success: all the contracts are consistent"), std::string::npos) << a;
  EXPECT_NE(a.find("Summary: everything is OK.\n"), std::string::npos) << a;
  EXPECT_NE(a.find("Summary: everything is OK, but some checks are limited by the bound."), std::string::npos) << a;
  EXPECT_EQ(a, run_checks(small));
}
