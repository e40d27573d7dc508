// A leaf without continuous ports in hybrid time: the template that
// zelk_print_implementation_template writes for it (its outputs shown in
// main through defines of the process's variables), once filled in, is a
// model that zelk_check_implementation takes, and its contracts get the
// discrete-time check: a motor whose run output is the negation of its halt
// input holds its contract, one that may stay off does not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "zelk_run.h"

namespace {

using zelk_test::run_script;

const char* kSpec =
    "COMPONENT Drive system\n"
    " INTERFACE\n"
    "  INPUT PORT halt : boolean;\n"
    "  OUTPUT PORT pos : continuous;\n"
    "  CONTRACT move assume : TRUE; guarantee : always (halt -> der(pos) = 0);\n"
    " REFINEMENT\n"
    "  SUB m : Motor;\n"
    "  SUB i : Integrator;\n"
    "  CONNECTION m.halt := halt;\n"
    "  CONNECTION i.run := m.run;\n"
    "  CONNECTION pos := i.out;\n"
    "  CONTRACT move REFINEDBY m.ctl, i.acc;\n"
    "COMPONENT Motor\n"
    " INTERFACE\n"
    "  INPUT PORT halt : boolean;\n"
    "  OUTPUT PORT run : boolean;\n"
    "  CONTRACT ctl assume : TRUE; guarantee : always (run <-> not halt);\n"
    "COMPONENT Integrator\n"
    " INTERFACE\n"
    "  INPUT PORT run : boolean;\n"
    "  OUTPUT PORT out : continuous;\n"
    "  CONTRACT acc assume : TRUE; guarantee : always (not run -> der(out) = 0);\n";

struct Dir {
  Dir()
  {
    char tmpl[] = "/tmp/zelk_hybrid_leaf_XXXXXX";
    path = mkdtemp(tmpl);
    std::ofstream(path + "/drive.jov") << kSpec;
  }
  ~Dir() { std::system(("rm -rf " + path).c_str()); }
  std::string read(const std::string& name) const
  {
    std::ifstream in(path + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path;
};

TEST(HybridDiscreteLeaf, FilledTemplateIsCheckedInDiscreteTime)
{
  Dir dir;
  std::string out = run_script(dir.path, "zelk_print_implementation_template -i drive.jov -c Motor\nquit\n");
  const std::string tpl = dir.read("Motor.lumo");
  ASSERT_NE(tpl.find("MODULE Motor"), std::string::npos) << out;
  std::ofstream(dir.path + "/motor_ok.lumo") << tpl << "INVAR run <-> !halt\n";
  // The guard reads a negated parameter: a name under a negation.
  std::ofstream(dir.path + "/motor_lazy.lumo") << tpl << "INVAR run -> !halt\n";
  out = run_script(dir.path,
                   "go_zelk -i drive.jov\n"
                   "zelk_check_implementation -I motor_ok.lumo -c Motor\n"
                   "zelk_check_implementation -I motor_lazy.lumo -c Motor\n"
                   "quit\n");
  EXPECT_EQ(out.find("not declared"), std::string::npos) << out;
  const size_t first = out.find("Checking implementation of contract Motor.ctl ... [OK]");
  EXPECT_NE(first, std::string::npos) << out;
  const size_t second = out.find("Checking implementation of contract Motor.ctl", first + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_NE(out.find("[NOT OK]", second), std::string::npos) << out;
  // The counterexample shows run off while halt is off.
  EXPECT_NE(out.find("halt = FALSE", second), std::string::npos) << out;
}

}  // namespace
