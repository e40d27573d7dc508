// Tightening on specifications whose result is known: every tightened parent
// contract printed, put back into the specification, still gives a correct
// refinement; the weakened assumption is implied by the original one and
// the strengthened guarantee implies the original one.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "zelk/core/ZelkTighten.h"
#include "zelk/shell/zelk_tool_fixture.h"
#include "zelk_run.h"

namespace {

std::string read(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The formulas printed after the parent-result headings.
std::vector<std::string> parent_results(const std::string& err)
{
  std::vector<std::string> out;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("-Tighten Result N", 0) == 0 && std::getline(in, line)) out.push_back(line);
  }
  return out;
}

void replace(std::string& text, const std::string& from, const std::string& to)
{
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// Whether the refinement of `contract` holds in the specification text.
bool refinement_holds(const std::string& text, const std::string& contract)
{
  const std::string path = ::testing::TempDir() + "tightened.jov";
  std::ofstream(path) << text;
  Tool tool;
  tool.run("set zelk_discrete_time");
  tool.run("go_zelk -i " + path);
  tool.run("zelk_check_refinement -a bdd -C " + contract);
  const std::string out = tool.take(tool.out);
  return out.find("NOT OK") == std::string::npos && out.find("[OK]") != std::string::npos;
}

TEST(Tighten, ResultsKeepTheRefinementAndAreTighter)
{
  const std::string spec = ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/tighten_bound.jov";
  const std::string original = read(spec);
  struct Case {
    const char* approach;
    const char* part;     // the formula of the spec the result replaces
    const char* known;    // a result expected (the minimal sets come in no set order)
    const char* implied;  // "original -> result" (weakening) or "result -> original"
  };
  const Case cases[] = {
      {"", "assume : always (x < 2);", " G x <= 2", "weaker"},
      {"-g s", "guarantee : always (y < 3);", "!( F !(y < 3))", "stronger"},
  };
  for (const Case& c : cases) {
    Tool tool;
    tool.run("set zelk_discrete_time");
    ASSERT_EQ(tool.run("go_zelk -i " + spec), 0);
    ASSERT_EQ(tool.run(std::string("zelk_tighten_contract_refinement -C bound ") + c.approach), 0);
    const std::vector<std::string> results = parent_results(tool.take(tool.err));
    ASSERT_FALSE(results.empty());
    EXPECT_NE(std::find(results.begin(), results.end(), c.known), results.end()) << results[0];
    for (const std::string& r : results) {
      std::string text = original;
      const std::string head = std::string(c.part).substr(0, std::string(c.part).find(':') + 2);
      replace(text, c.part, head + r + ";");
      EXPECT_TRUE(refinement_holds(text, "bound")) << r;
      // Tighter than (or as tight as) the original: a validation entailment.
      std::string check = original;
      const std::string was = std::string(c.part).substr(std::string(c.part).find(':') + 2);
      const std::string old_f = was.substr(0, was.size() - 1);
      replace(check, " REFINEMENT\n", " REFINEMENT\n  ENTAILMENT NAME t := " +
                                          (std::string(c.implied) == "weaker" ? r : old_f) +
                                          " BY bound.GUARANTEE;\n");
      check.replace(check.find("guarantee : always (y < 3);"), 27,
                    "guarantee : " + (std::string(c.implied) == "weaker" ? old_f : r) + ";");
      const std::string path = ::testing::TempDir() + "tighter.jov";
      std::ofstream(path) << check;
      Tool v;
      v.run("set zelk_discrete_time");
      ASSERT_EQ(v.run("go_zelk -i " + path), 0) << v.take(v.err);
      v.run("zelk_check_validation_prop -P t");
      EXPECT_NE(v.take(v.out).find("Entailment t: OK"), std::string::npos) << r;
    }
  }
}

}  // namespace

namespace {

// An asynchronous refinement logs, at verbose level 3, each sub-contract's
// stuttered formulas before they are parametrised.
TEST(Tighten, AsynchronousSubContractsLogTheirStutteredFormulas)
{
  const std::string all = zelk_test::run_script(
      ::testing::TempDir(), "set zelk_discrete_time\ngo_zelk -i " ZELK_SOURCE_DIR
                            "/tests/e2e/zelk/specs/async_copy.jov\nset verbose_level 3\n"
                            "zelk_tighten_contract_refinement -C same\nquit\n");
  const std::string entry = "weaken_strengthen_contracts: Stuttered A->G:\n G (stutter | (o <-> i))\nStuttered A:\nTRUE\n";
  const size_t first = all.find(entry);
  ASSERT_NE(first, std::string::npos) << all.substr(0, 2000);
  // One entry for each of the two sub-contracts.
  EXPECT_NE(all.find(entry, first + 1), std::string::npos);
}

// The region's formula is flattened with the flattener initialised first:
// at verbose level 3 its line comes before the formula logged before
// flattening (the level is set after the specification is built).
TEST(Tighten, RegionFormulaIsFlattenedAfterTheFlattenerStarts)
{
  const std::string all = zelk_test::run_script(
      ::testing::TempDir(), "set zelk_discrete_time\ngo_zelk -i " ZELK_SOURCE_DIR
                            "/tests/e2e/zelk/specs/tighten_bound.jov\nset verbose_level 3\n"
                            "zelk_tighten_contract_refinement -C bound\nquit\n");
  const size_t before = all.find("ZelkParamUtil_compute_param_region: Before flattening:");
  ASSERT_NE(before, std::string::npos) << all.substr(0, 2000);
  EXPECT_NE(all.rfind("Initializing the flattener...", before), std::string::npos) << all.substr(0, before);
}

}  // namespace

namespace {

// Leaves are equal only to themselves, atoms by their names, other nodes by
// type and children; the nodes below are not shared.
TEST(TightenFormulas, NodesAreEqualStructurally)
{
  Tool tool;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(tool.env, ENV_NODE_MGR);
  auto mk = [&](int type, node_ptr l, node_ptr r) { return NodeMgr_new_node(nodes, type, l, r); };
  node_ptr x = sym_intern(tool.env, "x");
  node_ptr y = sym_intern(tool.env, "y");
  node_ptr x2 = mk(ATOM, car(x), nullptr);
  node_ptr one = mk(NUMBER, NODE_FROM_INT(1), nullptr);
  node_ptr one2 = mk(NUMBER, NODE_FROM_INT(1), nullptr);
  struct Case {
    node_ptr a, b;
    bool equal;
  };
  const Case cases[] = {
      {nullptr, nullptr, true},
      {nullptr, x, false},
      {x, nullptr, false},
      {x, x2, true},
      {one, one, true},
      {one, one2, false},
      {mk(AND, x, y), mk(AND, x2, y), true},
      {mk(AND, x, y), mk(OR, x, y), false},
      {mk(AND, x, y), mk(AND, y, x), false},
      {mk(DOT, nullptr, x), x, false},
      {mk(NOT, mk(LT, x, one), nullptr), mk(NOT, mk(LT, x2, one), nullptr), true},
      {mk(NOT, mk(LT, x, one), nullptr), mk(NOT, mk(LT, x, one2), nullptr), false},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(nodes_are_equal_rec(tool.env, cases[i].a, cases[i].b), cases[i].equal) << "case " << i;
  }
}

// Runs in a directory of its own and goes back to the one it came from.
struct InDirectory {
  explicit InDirectory(const std::filesystem::path& dir) : back(std::filesystem::current_path())
  {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(back); }
  std::filesystem::path back;
};

// The scripts are written in the working directory whatever directories the
// specification's name holds: "d/../../s.jov", run where d and test_d
// exist, must not put them next to s.jov, outside it.
TEST(TightenScripts, AreWrittenInTheWorkingDirectory)
{
  namespace fs = std::filesystem;
  const fs::path root = fs::path(::testing::TempDir()) / "tighten_scripts_dir";
  fs::remove_all(root);
  fs::create_directories(root);
  fs::copy_file(ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/tighten_bound.jov", root / "s.jov");
  InDirectory in(root / "work");
  fs::create_directory("d");
  fs::create_directory("test_d");
  Tool tool;
  tool.run("set zelk_discrete_time");
  ASSERT_EQ(tool.run("_zelk_generate_tighten_script -i d/../../s.jov"), 0) << tool.take(tool.err);
  const std::string out = tool.take(tool.out);
  for (const char* name : {"test_s.jov_top_down_bound_at_System.cmd", "test_s.jov_bottom_up_bound_at_System.cmd",
                           "test_s.jov_top_down_same_at_System.cmd", "test_s.jov_bottom_up_same_at_System.cmd"}) {
    EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_NE(out.find(std::string("\nA script called '") + name + "' was generated successfully\n"),
              std::string::npos)
        << out;
  }
  EXPECT_NE(read("test_s.jov_top_down_bound_at_System.cmd").find("zelk_check_refinement -C bound -c System -i d/../../s.jov -a ic3 \n"),
            std::string::npos);
  int outside = 0;
  for (const auto& e : fs::directory_iterator(root)) outside += e.path().filename() != "s.jov" && e.path().filename() != "work";
  EXPECT_EQ(outside, 0);
}

// A script that cannot be written out ends the command with status 1: no
// success message for it and no further scripts.
TEST(TightenScripts, AFailedCloseEndsTheCommand)
{
  namespace fs = std::filesystem;
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  InDirectory in(fs::path(::testing::TempDir()) / "tighten_scripts_full");
  fs::copy_file(ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/tighten_bound.jov", "s.jov");
  fs::create_symlink("/dev/full", "test_s.jov_top_down_bound_at_System.cmd");
  Tool tool;
  tool.run("set zelk_discrete_time");
  ASSERT_EQ(tool.run("go_zelk -i s.jov"), 0);
  EXPECT_EQ(tool.run("_zelk_generate_tighten_script -i s.jov"), 1);
  EXPECT_NE(tool.take(tool.err).find("test_s.jov_top_down_bound_at_System.cmd"), std::string::npos);
  EXPECT_EQ(tool.take(tool.out).find("generated successfully"), std::string::npos);
  EXPECT_FALSE(fs::exists("test_s.jov_bottom_up_bound_at_System.cmd"));
}

}  // namespace
