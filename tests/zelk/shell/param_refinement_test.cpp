// Parametric refinement against the refinement checks of the instantiated
// specifications: for every value of the array size, each obligation of the
// parametric check holds exactly where the plain obligations it stands for
// (zelk_instantiate_parametric_arch, then zelk_check_refinement) all hold.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "zelk/shell/zelk_tool_fixture.h"

namespace {

std::string read(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A chain of n stages (n in 1..3) with a family of tap contracts, one per
// stage output, and a contract on the chain's end.
std::string chain(const std::string& stage_assume, const std::string& stage_guarantee, const std::string& sys_assume,
                  const std::string& end_guarantee, const std::string& tap_guarantee)
{
  return "COMPONENT System system\n"
         " INTERFACE\n"
         "  PARAMETER n : 1..3;\n"
         "  INPUT PORT req : boolean;\n"
         "  OUTPUT PORT ack : boolean;\n"
         "  OUTPUT PORT t : array(n) of boolean;\n"
         "  CONTRACT last assume : " + sys_assume + "; guarantee : always (" + end_guarantee + ");\n"
         "  CONTRACT tap[j] (for all j, 0 <= j < n) assume : " + sys_assume + "; guarantee : always (" +
         tap_guarantee + ");\n"
         " REFINEMENT\n"
         "  SUB s : array(n) of Stage;\n"
         "  CONNECTION s[0].i := req;\n"
         "  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n"
         "  CONNECTION t[i] := s[i].o for 0 <= i < n;\n"
         "  CONNECTION ack := s[n - 1].o;\n"
         "  CONTRACT last REFINEDBY s[i].g for 0 <= i < n;\n"
         "  CONTRACT tap[j] (for all j, 0 <= j < n) REFINEDBY s[i].g for 0 <= i <= j;\n"
         "COMPONENT Stage\n"
         " INTERFACE\n"
         "  INPUT PORT i : boolean;\n"
         "  OUTPUT PORT o : boolean;\n"
         "  CONTRACT g assume : " + stage_assume + "; guarantee : always (" + stage_guarantee + ");\n";
}

struct Check {
  std::string contract;  // as named in the result
  std::string kind;      // implementation / environment
  std::string name;      // contractName
  std::map<std::string, std::string> attrs;
};

std::vector<Check> parse_results(const std::string& xml)
{
  std::vector<Check> out;
  std::string contract;
  std::regex tag("<(Contract|CheckResult|Value)([^>]*)>");
  std::regex attr("(\\w+)=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tag); it != std::sregex_iterator(); ++it) {
    std::map<std::string, std::string> a;
    const std::string body = (*it)[2];
    for (auto at = std::sregex_iterator(body.begin(), body.end(), attr); at != std::sregex_iterator(); ++at) {
      a[(*at)[1]] = (*at)[2];
    }
    const std::string t = (*it)[1];
    if (t == "Contract") {
      contract = a["name"];
    } else if (t == "CheckResult") {
      out.push_back({contract, a["proofType"], a["contractName"], {}});
    } else if (!out.empty()) {
      out.back().attrs = a;
    }
  }
  return out;
}

std::string trim(const std::string& s)
{
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '(')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == ')')) --e;
  return s.substr(b, e - b);
}

std::vector<std::string> split(const std::string& s, char sep)
{
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// A region (a disjunction of conjunctions of "name = value") under values.
bool holds(const std::string& region, const std::map<std::string, std::string>& values)
{
  if (trim(region) == "TRUE") return true;
  if (trim(region) == "FALSE") return false;
  for (const std::string& cube : split(region, '|')) {
    bool all = true;
    for (const std::string& lit : split(cube, '&')) {
      const std::vector<std::string> eq = split(trim(lit), '=');
      if (eq.size() != 2) return false;
      auto it = values.find(trim(eq[0]));
      all = all && it != values.end() && it->second == trim(eq[1]);
    }
    if (all) return true;
  }
  return false;
}

// The index expansions of the refining items used below.
bool stands_for(const std::string& param, const std::string& plain)
{
  if (param == plain) return true;
  // tap[j] stands for tap[0], tap[1], ...; s[i].g for s[0].g, ...
  const size_t open = param.find('[');
  if (open == std::string::npos) return false;
  const size_t close = param.find(']', open);
  std::regex re(std::regex_replace(param.substr(0, open), std::regex("[.\\[\\]]"), "\\$&") + "\\[[0-9]+\\]" +
                std::regex_replace(param.substr(close + 1), std::regex("[.\\[\\]]"), "\\$&"));
  return std::regex_match(plain, re);
}

TEST(ParamRefinement, AgreesWithTheInstantiatedSpecifications)
{
  const std::string dir = ::testing::TempDir() + "param_refinement_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  struct Case {
    const char* stage_assume;
    const char* stage_guarantee;
    const char* sys_assume;
    const char* end_guarantee;
    const char* tap_guarantee;
  };
  const Case cases[] = {
      {"TRUE", "o <-> not i", "TRUE", "ack <-> req", "t[j] <-> not req"},
      {"TRUE", "o <-> i", "TRUE", "ack <-> req", "t[j] <-> req"},
      {"TRUE", "o -> i", "TRUE", "ack -> req", "t[j] -> req"},
      {"TRUE", "i -> o", "TRUE", "ack <-> req", "req -> t[j]"},
      {"always (i)", "o <-> not i", "always (req)", "ack <-> not req", "t[j] <-> not req"},
      {"always (i)", "o <-> i", "always (req)", "ack", "t[j]"},
      {"always (not i)", "o <-> not i", "always (not req)", "ack", "t[j] <-> not req"},
      {"always (i -> next(i))", "o <-> i", "TRUE", "ack <-> req", "t[j] -> req"},
  };
  int compared = 0;
  for (const char* engine : {"bdd", "bmc"}) {
    for (const Case& c : cases) {
      const std::string text = chain(c.stage_assume, c.stage_guarantee, c.sys_assume, c.end_guarantee, c.tap_guarantee);
      std::ofstream(dir + "/spec.jov") << text;
      std::vector<Check> param;
      {
        Tool tool;
        ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
        ASSERT_EQ(tool.run(std::string("zelk_check_param_refinement -i ") + dir + "/spec.jov -a " + engine +
                           " -k 6 -f xml_no_text -o " + dir + "/param.xml"),
                  0)
            << tool.take(tool.err);
        param = parse_results(read(dir + "/param.xml"));
      }
      ASSERT_EQ(param.size(), 4u) << text;
      for (int n = 1; n <= 3; ++n) {
        Tool tool;
        ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
        ASSERT_EQ(tool.run("zelk_instantiate_parametric_arch -i " + dir + "/spec.jov -p \"n = " + std::to_string(n) +
                           "\" -o " + dir + "/plain.jov"),
                  0)
            << tool.take(tool.err);
        ASSERT_EQ(tool.run(std::string("zelk_check_refinement -a ") + engine + " -k 6 -f xml_no_text -o " + dir +
                           "/plain.xml"),
                  0)
            << tool.take(tool.err);
        const std::vector<Check> plain = parse_results(read(dir + "/plain.xml"));
        ASSERT_FALSE(plain.empty());
        const std::map<std::string, std::string> values{{"n", std::to_string(n)}};
        for (const Check& p : param) {
          // Every plain obligation the parametric one stands for.
          bool all = true;
          int matched = 0;
          for (const Check& q : plain) {
            if (q.kind != p.kind || !stands_for(p.contract, q.contract)) continue;
            if (p.kind == "environment" && !stands_for(p.name, q.name)) continue;
            ++matched;
            all = all && (q.attrs.at("value") == "OK" || q.attrs.at("value") == "BOUND_OK");
          }
          ASSERT_GT(matched, 0) << p.contract << " " << p.name << " n = " << n;
          const std::string valid = p.attrs.count("Valid") != 0 ? p.attrs.at("Valid") : p.attrs.at("BoundValid");
          EXPECT_EQ(holds(valid, values), all) << engine << " " << text << p.kind << " " << p.name << " n = " << n
                                               << " valid: " << valid;
          EXPECT_EQ(holds(p.attrs.at("Invalid"), values), !all)
              << engine << " " << text << p.kind << " " << p.name << " n = " << n;
          ++compared;
        }
      }
    }
  }
  EXPECT_EQ(compared, 2 * 8 * 3 * 4);
  system(("rm -rf " + dir).c_str());
}

// Parameters of the sub-components too (each stage's own, with their
// assumptions): every configuration that automatic instantiation finds is
// instantiated and checked, and the regions are evaluated on its values.
TEST(ParamRefinement, AgreesOnEveryConfigurationWithStageParameters)
{
  const std::string dir = ::testing::TempDir() + "param_configs_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  const std::string spec = ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/param_assume.jov";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::vector<Check> param;
  std::vector<std::string> configs;
  {
    Tool tool;
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    ASSERT_EQ(tool.run("zelk_check_param_refinement -i " + spec + " -a bdd -f xml_no_text -o param.xml"), 0)
        << tool.take(tool.err);
    param = parse_results(read("param.xml"));
    ASSERT_EQ(tool.run("reset"), 0);
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    ASSERT_EQ(tool.run("zelk_instantiate_automatically_arch -i " + spec), 0) << tool.take(tool.err);
    for (int i = 0;; ++i) {
      std::ifstream probe("instantiated_" + std::to_string(i) + ".csv");
      if (!probe) break;
      configs.push_back(read("instantiated_" + std::to_string(i) + ".csv"));
    }
  }
  ASSERT_EQ(param.size(), 2u);
  ASSERT_EQ(configs.size(), 10u);  // n = 1 (2 values of k) and n = 3 (8)
  int mixed = 0;
  for (const std::string& values_text : configs) {
    std::map<std::string, std::string> values;
    for (const std::string& item : split(values_text, ',')) {
      const std::vector<std::string> eq = split(item, '=');
      ASSERT_EQ(eq.size(), 2u) << values_text;
      values[trim(eq[0])] = trim(eq[1]);
    }
    Tool tool;
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    ASSERT_EQ(tool.run("zelk_instantiate_parametric_arch -i " + spec + " -p \"" + values_text + "\" -o plain.jov"), 0)
        << tool.take(tool.err);
    ASSERT_EQ(tool.run("zelk_check_refinement -a bdd -f xml_no_text -o plain.xml"), 0) << tool.take(tool.err);
    const std::vector<Check> plain = parse_results(read("plain.xml"));
    for (const Check& p : param) {
      bool all = true;
      for (const Check& q : plain) {
        if (q.kind != p.kind || !stands_for(p.contract, q.contract)) continue;
        if (p.kind == "environment" && !stands_for(p.name, q.name)) continue;
        all = all && q.attrs.at("value") == "OK";
      }
      EXPECT_EQ(holds(p.attrs.at("Valid"), values), all) << values_text << " " << p.kind << " " << p.attrs.at("Valid");
      EXPECT_EQ(holds(p.attrs.at("Invalid"), values), !all) << values_text << " " << p.kind;
      mixed += all ? 1 : 0;
    }
  }
  // Both verdicts occur.
  EXPECT_GT(mixed, 0);
  EXPECT_LT(mixed, (int)(2 * configs.size()));
  ASSERT_EQ(chdir(cwd), 0);
  system(("rm -rf " + dir).c_str());
}

}  // namespace
