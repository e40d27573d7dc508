// The configurations of a parametric architecture against a brute-force
// enumeration written here: every assignment of the array size and of each
// stage's parameter that the assumptions allow is found once, and nothing
// else; every configuration instantiates to a specification that reads back.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "zelk/shell/zelk_tool_fixture.h"

namespace {

// With `integer`, both parameters are integers whose ranges are part of
// their assumptions: the SMT solver then finds their values.
std::string spec(std::string system_assumption, std::string stage_assumption, bool integer)
{
  if (integer) {
    system_assumption = "n >= 1 & n <= 3" + (system_assumption.empty() ? "" : " & (" + system_assumption + ")");
    stage_assumption = "k >= 0 & k <= 3" + (stage_assumption.empty() ? "" : " & (" + stage_assumption + ")");
  }
  return "COMPONENT System system\n"
         " INTERFACE\n"
         "  PARAMETER n : " + std::string(integer ? "integer" : "1..3") + ";\n" +
         (system_assumption.empty() ? "" : "  PARAMETER ASSUMPTIONS " + system_assumption + ";\n") +
         "  INPUT PORT req : boolean;\n"
         " REFINEMENT\n"
         "  SUB s : array(n) of Stage;\n"
         "  CONNECTION s[i].i := req for 0 <= i < n;\n"
         "COMPONENT Stage\n"
         " INTERFACE\n"
         "  PARAMETER k : " + std::string(integer ? "integer" : "0..3") + ";\n" +
         (stage_assumption.empty() ? "" : "  PARAMETER ASSUMPTIONS " + stage_assumption + ";\n") +
         "  INPUT PORT i : boolean;\n"
         "  OUTPUT PORT w : array(k) of boolean;\n"
         "  CONTRACT c assume : TRUE; guarantee : always (big_and(for 0 <= j < k, w[j] = i));\n";
}

std::string read(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ParamConfigurations, AgreeWithBruteForce)
{
  struct Case {
    std::string sys, stage;
    bool (*n_ok)(int);
    bool (*k_ok)(int);
  };
  const Case cases[] = {
      {"", "", [](int) { return true; }, [](int) { return true; }},
      {"n != 2", "k > 0", [](int n) { return n != 2; }, [](int k) { return k > 0; }},
      {"n >= 2", "k = 1 | k = 3", [](int n) { return n >= 2; }, [](int k) { return k == 1 || k == 3; }},
  };
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string dir = ::testing::TempDir() + "params_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  for (const Case& c : cases) for (bool integer : {false, true}) {
    std::ofstream(dir + "/spec.jov") << spec(c.sys, c.stage, integer);
    std::set<std::string> expected;
    for (int n = 1; n <= 3; ++n) {
      if (!c.n_ok(n)) continue;
      int total = 1;
      for (int i = 0; i < n; ++i) total *= 4;
      for (int code = 0; code < total; ++code) {
        std::string line;
        bool ok = true;
        int rest = code;
        for (int i = 0; i < n; ++i, rest /= 4) {
          ok = ok && c.k_ok(rest % 4);
          line += "s[" + std::to_string(i) + "].k = " + std::to_string(rest % 4) + ", ";
        }
        if (ok) expected.insert(line + "n = " + std::to_string(n));
      }
    }
    Tool tool;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    ASSERT_EQ(tool.run("zelk_instantiate_automatically_arch -i spec.jov -b 1000"), 0) << tool.take(tool.err);
    std::set<std::string> found;
    for (int i = 0;; ++i) {
      const std::string csv = dir + "/instantiated_" + std::to_string(i) + ".csv";
      std::ifstream probe(csv);
      if (!probe) break;
      // The same names in a fixed order, as the expected lines have them.
      std::string text = read(csv) + ", ";
      std::set<std::string> parts;
      for (size_t at = 0; at < text.size();) {
        const size_t comma = text.find(", ", at);
        parts.insert(text.substr(at, comma - at));
        at = comma + 2;
      }
      std::string line;
      std::string last;
      for (const std::string& p : parts) {
        if (p.rfind("n = ", 0) == 0) last = p;
        else line += p + ", ";
      }
      EXPECT_TRUE(found.insert(line + last).second) << "twice: " << line + last;
      // Each one reads back as a plain specification.
      Tool again;
      EXPECT_EQ(again.run("go_zelk -i " + dir + "/instantiated_" + std::to_string(i) + ".jov"), 0)
          << again.take(again.err);
      std::remove(csv.c_str());
      std::remove((dir + "/instantiated_" + std::to_string(i) + ".jov").c_str());
    }
    EXPECT_EQ(found, expected) << c.sys << " / " << c.stage << (integer ? " (integer parameters)" : "");
  }
  ASSERT_EQ(chdir(cwd), 0);
}

// A port array keeps the number of elements written at every level: an
// inner level sized by a parameter, and a guarded port of a written size.
TEST(ParamConfigurations, PortArraysKeepTheirWrittenSizes)
{
  const std::string dir = ::testing::TempDir() + "param_port_sizes_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  std::ofstream(dir + "/spec.jov") << "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
                                      "  PARAMETER b : boolean;\n  INPUT PORT x : boolean;\n"
                                      "  OUTPUT PORT t : array(2) of array(n) of boolean;\n"
                                      "  OUTPUT PORT g : array(2) of boolean if b;\n"
                                      "  CONTRACT c assume : TRUE;\n"
                                      "   guarantee : always (t[1][n - 1] = x) & always (b -> g[1] = x);\n";
  Tool tool;
  ASSERT_EQ(tool.run("zelk_instantiate_parametric_arch -i " + dir + "/spec.jov -p \"n = 3, b = TRUE\" -o " + dir +
                     "/plain.jov"),
            0)
      << tool.take(tool.err);
  const std::string plain = read(dir + "/plain.jov");
  EXPECT_NE(plain.find("OUTPUT PORT t: array(2) of array(3) of boolean;"), std::string::npos) << plain;
  EXPECT_NE(plain.find("OUTPUT PORT g: array(2) of boolean;"), std::string::npos) << plain;
  system(("rm -rf " + dir).c_str());
}

}  // namespace

// Behaviour variables whose types read a parameter (arrays of ranges, word
// arrays, ranges whose ends are expressions) are written as the language
// reads them back, instantiated.
TEST(ParamConfigurations, BehaviourVariableTypesReadBack)
{
  const std::string dir = ::testing::TempDir() + "param_var_types_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  std::ofstream(dir + "/spec.jov") << "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
                                      "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n"
                                      "  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
                                      " REFINEMENT\n  SUB s : array(n) of Stage;\n"
                                      "  VAR a : array 0..(n - 1) of (n - 3)..n;\n"
                                      "  VAR b : array (2) of array 0..n of boolean;\n"
                                      "  VAR u : array word[n] of boolean;\n"
                                      "  CONNECTION s[i].i := x for 0 <= i < n;\n"
                                      "  DEFINE r := (a[0] >= -1) & b[1][n];\n"
                                      "  CONNECTION y := s[0].o & r;\n"
                                      "  CONTRACT c REFINEDBY s[0].g;\n"
                                      "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n"
                                      "  OUTPUT PORT o : boolean;\n  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
  Tool tool;
  ASSERT_EQ(tool.run("zelk_instantiate_parametric_arch -i " + dir + "/spec.jov -p \"n = 2\" -o " + dir + "/plain.jov"),
            0)
      << tool.take(tool.err);
  const std::string plain = read(dir + "/plain.jov");
  for (const char* line : {"VAR a: array(2) of {-1, 0, 1, 2};", "VAR b: array(2) of array(3) of boolean;",
                           "VAR u: array word[2] of boolean;"}) {
    EXPECT_NE(plain.find(line), std::string::npos) << line << "\n" << plain;
  }
  ASSERT_EQ(tool.run("reset"), 0);
  EXPECT_EQ(tool.run("zelk_check_syntax -i " + dir + "/plain.jov"), 0) << tool.take(tool.err) << plain;
  system(("rm -rf " + dir).c_str());
}

// Assertions of the interface and of the refinement are instantiated too:
// iterative formulas over their values, parameters given theirs (before,
// the assertion kept its big_or and the instance failed on "undefined
// identifier 'i'"), and a contract that names one keeps the name. So is a
// plain refining item that reads a parameter (before, s[n - 1].g stayed as
// written, n undeclared in the instance). A connection over two bounds
// gives its connections with the last index varying fastest.
TEST(ParamConfigurations, AssertionsRefiningItemsAndConnectionsAreInstantiated)
{
  const std::string dir = ::testing::TempDir() + "param_assertions_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  std::ofstream(dir + "/spec.jov") << "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
                                      "  INPUT PORT x : array(n) of boolean;\n  OUTPUT PORT y : boolean;\n"
                                      "  OUTPUT PORT t : array(2) of array(3) of boolean;\n"
                                      "  CONTRACT c assume : TRUE; guarantee : always (y -> x[0]);\n"
                                      "  ASSERTION NAME a := big_or(for 0 <= i < n, x[i]);\n"
                                      "  CONTRACT e assume : a; guarantee : TRUE;\n"
                                      "  CONTRACT f[j] (for all j, 0 <= j < n) assume : TRUE; guarantee : a;\n"
                                      " REFINEMENT\n  SUB s : array(n) of Stage;\n"
                                      "  ASSERTION NAME b := x[n - 1] & count(for 0 <= i < n, x[i]) > 1;\n"
                                      "  CONNECTION s[i].i := x[0] for 0 <= i < n;\n  CONNECTION y := s[n - 1].o;\n"
                                      "  CONNECTION t[i][j] := x[j] for 0 <= i < 2, 0 <= j < 2;\n"
                                      "  CONTRACT c REFINEDBY s[n - 1].g;\n"
                                      "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n"
                                      "  OUTPUT PORT o : boolean;\n  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
  Tool tool;
  ASSERT_EQ(tool.run("zelk_instantiate_parametric_arch -i " + dir + "/spec.jov -p \"n = 2\" -o " + dir + "/plain.jov"),
            0)
      << tool.take(tool.err);
  const std::string plain = read(dir + "/plain.jov");
  EXPECT_NE(plain.find("ASSERTION NAME a := (x[0] | x[1]);"), std::string::npos) << plain;
  // A contract that names the assertion still names it.
  EXPECT_NE(plain.find("CONTRACT e\nassume:\na;\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("CONTRACT f[1]\nassume:\nTRUE;\nguarantee:\na;\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("ASSERTION NAME b := (x[1] & "), std::string::npos) << plain;
  EXPECT_NE(plain.find("CONTRACT c REFINEDBY s[1].g;"), std::string::npos) << plain;
  EXPECT_NE(plain.find("CONNECTION t[0][0] := x[0];\nCONNECTION t[0][1] := x[1];\n"
                       "CONNECTION t[1][0] := x[0];\nCONNECTION t[1][1] := x[1];\n"),
            std::string::npos)
      << plain;
  EXPECT_EQ(plain.find("for "), std::string::npos) << plain;
  ASSERT_EQ(tool.run("reset"), 0);
  EXPECT_EQ(tool.run("zelk_check_syntax -i " + dir + "/plain.jov"), 0) << tool.take(tool.err) << plain;
  EXPECT_EQ(tool.run("zelk_check_refinement -a bdd"), 0) << tool.take(tool.err) << plain;
  system(("rm -rf " + dir).c_str());
}

// A guarded refining item whose guard the values make TRUE is a plain
// refining contract: the refinement is checked, not refused.
TEST(ParamConfigurations, GuardedRefiningItemThatHoldsIsChecked)
{
  const std::string dir = ::testing::TempDir() + "param_guarded_item_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  std::ofstream(dir + "/spec.jov") << "COMPONENT Top system\n INTERFACE\n  OUTPUT PORT o : boolean;\n"
                                      "  CONTRACT one assume : TRUE; guarantee : always (o = o);\n"
                                      " REFINEMENT\n  SUB s : Leaf;\n  SUB u : Sub;\n  CONNECTION o := s.w;\n"
                                      "  CONNECTION u.k := 2;\n  CONTRACT one REFINEDBY s.copy;\n"
                                      "COMPONENT Sub\n INTERFACE\n  PARAMETER k : 1..3;\n  OUTPUT PORT x : boolean;\n"
                                      "  CONTRACT c assume : TRUE; guarantee : always (x = x);\n"
                                      " REFINEMENT\n  SUB l : Leaf;\n  CONNECTION x := l.w;\n"
                                      "  CONTRACT c REFINEDBY l.copy if (k > 1);\n"
                                      "COMPONENT Leaf\n INTERFACE\n  OUTPUT PORT w : boolean;\n"
                                      "  CONTRACT copy assume : TRUE; guarantee : always (w = w);\n";
  Tool tool;
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  EXPECT_EQ(tool.run("zelk_check_refinement -i " + dir + "/spec.jov -a bdd"), 0) << tool.take(tool.err);
  const std::string out = tool.take(tool.out);
  EXPECT_NE(out.find("Checking \"CONTRACT c REFINEDBY l.copy;\""), std::string::npos) << out;
  system(("rm -rf " + dir).c_str());
}
