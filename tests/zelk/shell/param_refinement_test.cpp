#include <algorithm>
// Parametric refinement against the refinement checks of the instantiated
// specifications: for every value of the array size, each obligation of the
// parametric check holds exactly where the plain obligations it stands for
// (zelk_instantiate_parametric_arch, then zelk_check_refinement) all hold.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tarvo/core/trace/TraceMgr.h"
#include "campaign.h"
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
         "  CONTRACT tap[j] (for all j, 0 <= j < n) REFINEDBY s[i].g if (i <= j) for 0 <= i < n;\n"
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
      a[(*at)[1]] = std::regex_replace(std::regex_replace((*at)[2].str(), std::regex("&lt;"), "<"), std::regex("&amp;"), "&");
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

// The valid region at an admissible configuration. The region is the
// parameter assumption without the failing configurations, "A & !(F)"
// (just "!(F)" when A is TRUE): A holds at every admissible configuration,
// so the region holds there exactly where F does not. Otherwise it is a
// disjunction of configurations, TRUE, FALSE, or A alone when nothing
// fails.
bool valid_holds(const std::string& region, const std::map<std::string, std::string>& values)
{
  // Spaces off (trim above takes the parentheses too).
  auto spaces_off = [](const std::string& t) {
    const size_t b = t.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : t.substr(b, t.find_last_not_of(' ') - b + 1);
  };
  std::string r = spaces_off(region);
  // The position of the parenthesis closing the one at `open`.
  auto closing = [&r](size_t open) {
    int depth = 0;
    for (size_t k = open; k < r.size(); ++k) {
      if (r[k] == '(') ++depth;
      if (r[k] == ')' && --depth == 0) return k;
    }
    return std::string::npos;
  };
  while (!r.empty() && r[0] == '(' && closing(0) == r.size() - 1) r = spaces_off(r.substr(1, r.size() - 2));
  if (r.rfind("!(", 0) == 0 && closing(1) == r.size() - 1) return !holds(r.substr(2, r.size() - 3), values);
  int depth = 0;
  for (size_t k = 0; k + 4 < r.size(); ++k) {
    if (r[k] == '(') ++depth;
    if (r[k] == ')') --depth;
    if (depth == 0 && r.compare(k, 4, "& !(") == 0 && closing(k + 3) == r.size() - 1) {
      return !holds(r.substr(k + 4, r.size() - k - 5), values);
    }
  }
  // The assumption alone (nothing fails), or a disjunction of
  // configurations.
  if (r.find_first_of("!<>") != std::string::npos || r.find("big_") != std::string::npos) return true;
  return holds(r, values);
}

// The index expansions of the refining items used below.
bool stands_for(const std::string& param, const std::string& plain)
{
  if (param == plain) return true;
  // tap[j] stands for tap[0], tap[1], ...; s[i].g for s[0].g, ...; every
  // index of s[i].h[j] for a number.
  std::string re;
  bool any = false;
  for (size_t k = 0; k < param.size(); ++k) {
    if (param[k] == '[') {
      const size_t close = param.find(']', k);
      if (close == std::string::npos) return false;
      re += "\\[[0-9]+\\]";
      k = close;
      any = true;
    } else {
      re += param[k] == '.' ? std::string("\\.") : std::string(1, param[k]);
    }
  }
  return any && std::regex_match(plain, std::regex(re));
}

// The campaigns' draw: a number from 0 to N - 1 by a linear congruential
// step of SEED, the same sequence from the same seed on every platform.
int draw_below(unsigned& seed, int n)
{
  seed = seed * 1103515245u + 12345u;
  return (int)((seed >> 16) % (unsigned)n);
}

// A directory of the test's own, the current directory while it lives; it
// goes, with everything in it, when the test ends (a failed assertion too).
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) : path(::testing::TempDir() + name + std::to_string(getpid()))
  {
    ok = system(("mkdir -p " + path).c_str()) == 0 && getcwd(cwd_, sizeof cwd_) != nullptr && chdir(path.c_str()) == 0;
  }
  ~ScratchDir()
  {
    if (cwd_[0] != '\0' && chdir(cwd_) != 0) perror("chdir");
    if (system(("rm -rf " + path).c_str()) != 0) perror("rm");
  }
  const std::string path;
  bool ok = false;

 private:
  char cwd_[4096] = "";
};

// Runs CMD with the process's error stream (where the contract logger
// writes) going to the file LOG; the command's result.
int run_logged(Tool& tool, const std::string& cmd, const std::string& log)
{
  fflush(stderr);
  const int saved = dup(2);
  FILE* to = fopen(log.c_str(), "w");
  dup2(fileno(to), 2);
  const int rc = tool.run(cmd);
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  fclose(to);
  return rc;
}

// The parametric check of spec.jov in the current directory with ENGINE
// after the SETTINGS commands, at verbose level 1 into log.txt; its
// results go to *PARAM, the log to *LOG.
void check_param_logged(const std::vector<std::string>& settings, const std::string& text, const std::string& engine,
                        std::vector<Check>* param, std::string* log)
{
  Tool tool;
  for (const std::string& s : settings) ASSERT_EQ(tool.run(s), 0) << s;
  ASSERT_EQ(tool.run("set verbose_level 1"), 0);
  const int rc =
      run_logged(tool, "zelk_check_param_refinement -i spec.jov -a " + engine + " -f xml_no_text -o param.xml", "log.txt");
  ASSERT_EQ(tool.run("set verbose_level 0"), 0);
  ASSERT_EQ(rc, 0) << text << tool.take(tool.err);
  *log = read("log.txt");
  *param = parse_results(read("param.xml"));
}

// The configurations automatic instantiation finds for SPEC after the
// SETTINGS commands (instantiated_<i>.jov and .csv in the current
// directory): the value texts of their .csv files, in order.
void automatic_configurations(const std::vector<std::string>& settings, const std::string& spec,
                              std::vector<std::string>* configs)
{
  Tool tool;
  for (const std::string& s : settings) ASSERT_EQ(tool.run(s), 0) << s;
  ASSERT_EQ(system("rm -f instantiated_*"), 0);
  ASSERT_EQ(tool.run("zelk_instantiate_automatically_arch -i " + spec), 0) << tool.take(tool.err);
  for (int i = 0;; ++i) {
    std::ifstream probe("instantiated_" + std::to_string(i) + ".csv");
    if (!probe) break;
    configs->push_back(read("instantiated_" + std::to_string(i) + ".csv"));
  }
}

// The refinement check, with ENGINE, of the plain specification that SPEC
// instantiates for the configuration VALUES_TEXT, after the SETTINGS
// commands; its results go to *PLAIN.
void plain_check(const std::vector<std::string>& settings, const std::string& spec, const std::string& values_text,
                 const std::string& engine, std::vector<Check>* plain)
{
  Tool tool;
  for (const std::string& s : settings) ASSERT_EQ(tool.run(s), 0) << s;
  ASSERT_EQ(tool.run("zelk_instantiate_parametric_arch -i " + spec + " -p \"" + values_text + "\" -o plain.jov"), 0)
      << tool.take(tool.err);
  ASSERT_EQ(tool.run("zelk_check_refinement -a " + engine + " -f xml_no_text -o plain.xml"), 0) << tool.take(tool.err);
  *plain = parse_results(read("plain.xml"));
}

// The parametric check in discrete time, with ENGINE, of DIR/spec.jov; its
// results (DIR/param.xml) go to *RESULTS.
void check_param_in(const std::string& dir, const std::string& engine, std::vector<Check>* results)
{
  Tool tool;
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(tool.run("zelk_check_param_refinement -i " + dir + "/spec.jov -a " + engine + " -f xml_no_text -o " + dir +
                     "/param.xml"),
            0)
      << tool.take(tool.err);
  *results = parse_results(read(dir + "/param.xml"));
}

// The values of a configuration text "a = 1, b = 2".
void parse_values(const std::string& values_text, std::map<std::string, std::string>* values)
{
  for (const std::string& item : split(values_text, ',')) {
    const std::vector<std::string> eq = split(item, '=');
    ASSERT_EQ(eq.size(), 2u) << values_text;
    (*values)[trim(eq[0])] = trim(eq[1]);
  }
}

// Whether every plain obligation that the parametric obligation P stands
// for holds (OK, or BOUND_OK with ACCEPT_BOUND); *MATCHED counts them. An
// obligation of an item that the configuration leaves out holds.
bool plain_holds(const Check& p, const std::vector<Check>& plain, bool accept_bound = true, int* matched = nullptr)
{
  bool all = true;
  for (const Check& q : plain) {
    if (q.kind != p.kind || !stands_for(p.contract, q.contract)) continue;
    if (p.kind == "environment" && !stands_for(p.name, q.name)) continue;
    if (matched != nullptr) ++*matched;
    all = all && (q.attrs.at("value") == "OK" || (accept_bound && q.attrs.at("value") == "BOUND_OK"));
  }
  return all;
}

// The region where a parametric obligation holds (its bound for a bounded
// engine).
std::string valid_region(const Check& p) { return p.attrs.count("Valid") != 0 ? p.attrs.at("Valid") : p.attrs.at("BoundValid"); }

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
          int matched = 0;
          const bool all = plain_holds(p, plain, true, &matched);
          ASSERT_GT(matched, 0) << p.contract << " " << p.name << " n = " << n;
          const std::string valid = valid_region(p);
          EXPECT_EQ(valid_holds(valid, values), all) << engine << " " << text << p.kind << " " << p.name << " n = " << n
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

// Random chains of n stages: connections over index ranges, an end
// connection indexed by the parameter (or an iterated formula over the
// stages), a port array sized by n, a contract family, REFINEDBY items with
// ranges, guards and family indexes, guarded contracts, families and
// connections, definitions in the contracts of the system and of the
// stages, synchronous and asynchronous composition. Each is checked once over its
// largest-size instance and compared with the refinement check of every
// instantiated configuration.
TEST(ParamRefinement, LargestSizeInstanceRandomCampaign)
{
  const std::string dir = ::testing::TempDir() + "param_largest_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  unsigned seed = 7031;
  auto pick = [&](int n) { return draw_below(seed, n); };
  auto one_of = [&](std::initializer_list<const char*> l) { return std::string(l.begin()[pick((int)l.size())]); };
  int compared = 0;
  int holding = 0;
  const int specs = zelk_test::campaign_rounds(2, 24);
  for (int k = 0; k < specs; ++k) {
    const int top = 3 + pick(2);
    const bool gap = pick(3) == 0;
    const std::string last_guard = pick(4) == 0 ? " if n > 1" : "";
    const std::string tap_guard = pick(4) == 0 ? " if j != 1" : "";
    const std::string chain_guard = pick(4) == 0 ? " if i != 2" : "";
    const std::string refinement = pick(3) == 0 ? " ASYNC REFINEMENT\n" : " REFINEMENT\n";
    const std::string text =
        "COMPONENT System system\n INTERFACE\n"
        "  PARAMETER n : 1.." + std::to_string(top) + ";\n" +
        (gap ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
        "  INPUT PORT req : boolean;\n  OUTPUT PORT ack : boolean;\n  OUTPUT PORT t : array(n) of boolean;\n"
        "  DEFINE same := ack <-> req;\n"
        "  CONTRACT last" + last_guard + " assume : " + one_of({"TRUE", "always (req)", "always (not req)"}) +
        "; guarantee : " +
        one_of({"always (ack <-> req)", "always (ack <-> not req)", "always (ack -> req)", "always (req -> ack)",
                "always (ack)", "always (same)", "always (req -> same)"}) + ";\n"
        "  CONTRACT tap[j] (for all j, 0 <= j < n)" + tap_guard + " assume : TRUE; guarantee : " +
        one_of({"always (t[j] <-> req)", "always (t[j] -> req)", "always (t[j] <-> not req)",
                "always (big_or(for 0 <= i <= j, t[i]) -> req)", "always (count(for 0 <= i <= j, t[i]) <= j)"}) +
        ";\n" + refinement + "  SUB s : array(n) of Stage;\n  CONNECTION s[0].i := req;\n" +
        one_of({"  CONNECTION s[i].i := s[i - 1].o", "  CONNECTION s[i].i := req",
                "  CONNECTION s[i].i := not s[i - 1].o"}) + chain_guard + " for 1 <= i < n;\n" +
        "  CONNECTION t[i] := s[i].o for 0 <= i < n;\n" +
        one_of({"  CONNECTION ack := s[n - 1].o;\n", "  CONNECTION ack := s[0].o;\n",
                "  CONNECTION ack := big_and(for 0 <= i < n, s[i].o);\n"}) +
        "  CONTRACT last REFINEDBY " +
        one_of({"s[i].g for 0 <= i < n", "s[i].g if (i != 1) for 0 <= i < n", "s[0].g"}) + ";\n" +
        (tap_guard.empty() ? "  CONTRACT tap[j] (for all j, 0 <= j < n) REFINEDBY " : "  CONTRACT tap REFINEDBY ") +
        one_of({"s[i].g if (i <= j) for 0 <= i < n", "s[j].g", "s[i].g for 0 <= i < n"}) + ";\n"
        "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
        "  DEFINE d := " + one_of({"i", "not i"}) + ";\n"
        "  CONTRACT g assume : " + one_of({"TRUE", "TRUE", "always (i)", "always (not i)"}) +
        "; guarantee : always (" + one_of({"o <-> i", "o <-> not i", "o -> i", "i -> o", "o", "not o", "o <-> d"}) +
        ");\n";
    std::ofstream(dir + "/spec.jov") << text;
    const std::string engine = pick(4) == 0 ? "bmc -k 5" : "bdd";
    std::vector<Check> param;
    {
      Tool tool;
      ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
      ASSERT_EQ(tool.run("set verbose_level 1"), 0);
      // The contract logger writes on the process's error stream.
      const std::string log = dir + "/log.txt";
      const int rc = run_logged(tool, "zelk_check_param_refinement -i " + dir + "/spec.jov -a " + engine + " -f xml_no_text -o " + dir + "/param.xml", log);
      ASSERT_EQ(tool.run("set verbose_level 0"), 0);
      ASSERT_EQ(rc, 0) << text << tool.take(tool.err);
      // The parametric route, not the configuration by configuration one.
      EXPECT_NE(read(log).find("component 'System' is checked over its largest-size instance"), std::string::npos)
          << text;
      param = parse_results(read(dir + "/param.xml"));
    }
    ASSERT_EQ(param.size(), 4u) << text;
    for (int n = 1; n <= top; ++n) {
      if (gap && n == 2) continue;
      Tool tool;
      ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
      ASSERT_EQ(tool.run("zelk_instantiate_parametric_arch -i " + dir + "/spec.jov -p \"n = " + std::to_string(n) +
                         "\" -o " + dir + "/plain.jov"),
                0)
          << tool.take(tool.err);
      ASSERT_EQ(tool.run("zelk_check_refinement -a " + engine + " -f xml_no_text -o " + dir + "/plain.xml"), 0)
          << tool.take(tool.err);
      const std::vector<Check> plain = parse_results(read(dir + "/plain.xml"));
      const std::map<std::string, std::string> values{{"n", std::to_string(n)}};
      for (const Check& p : param) {
        const bool all = plain_holds(p, plain);
        const std::string valid = valid_region(p);
        EXPECT_EQ(valid_holds(valid, values), all) << text << p.kind << " " << p.contract << " " << p.name << " n = " << n
                                             << " valid: " << valid;
        EXPECT_EQ(holds(p.attrs.at("Invalid"), values), !all)
            << text << p.kind << " " << p.contract << " " << p.name << " n = " << n;
        holding += all ? 1 : 0;
        ++compared;
      }
    }
  }
  // Both verdicts are frequent.
  EXPECT_GT(holding, compared / 5) << holding << " of " << compared;
  EXPECT_LT(holding, compared - compared / 5) << holding << " of " << compared;
  system(("rm -rf " + dir).c_str());
}

// Random chains whose stages have a parameter of their own (sizing a port
// array that their contracts index and count over): every configuration that automatic
// instantiation finds is instantiated and checked, and the regions are
// evaluated on its values.
TEST(ParamRefinement, LargestSizeInstanceWithStageParameters)
{
  ScratchDir dir("param_largest_stages_");
  ASSERT_TRUE(dir.ok);
  unsigned seed = 4421;
  auto pick = [&](int n) { return draw_below(seed, n); };
  auto one_of = [&](std::initializer_list<const char*> l) { return std::string(l.begin()[pick((int)l.size())]); };
  int compared = 0;
  int holding = 0;
  const int specs = 10;
  for (int k = 0; k < specs; ++k) {
    const std::string text =
        "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1.." + std::to_string(2 + pick(2)) + ";\n"
        "  INPUT PORT req : boolean;\n  OUTPUT PORT ack : boolean;\n  OUTPUT PORT t : array(n) of boolean;\n"
        "  CONTRACT last assume : " + one_of({"TRUE", "always (req)"}) + "; guarantee : " +
        one_of({"always (ack <-> req)", "always (ack -> req)", "always (t[n - 1] <-> ack)", "always (ack)"}) + ";\n"
        " REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION s[0].i := req;\n" +
        one_of({"  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n", "  CONNECTION s[i].i := req for 1 <= i < n;\n"}) +
        "  CONNECTION t[i] := s[i].o for 0 <= i < n;\n  CONNECTION ack := s[n - 1].o;\n"
        "  CONTRACT last REFINEDBY s[i].g for 0 <= i < n;\n"
        "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..2;\n" +
        (pick(2) == 0 ? "  PARAMETER ASSUMPTIONS k < 3;\n" : "") +
        "  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n  OUTPUT PORT w : array(k) of boolean;\n"
        "  CONTRACT g assume : " + one_of({"TRUE", "always (i)"}) + "; guarantee : always (" +
        one_of({"o <-> i", "o -> i", "o", "o <-> (i & k = 1)", "o <-> (i | k = 2)"}) + ") and " +
        one_of({"TRUE", "always (w[k - 1] <-> o)", "always (w[0] -> i)", "always (count(for 0 <= j < k, w[j]) < 2)"}) +
        ";\n";
    std::ofstream("spec.jov") << text;
    std::vector<Check> param;
    std::vector<std::string> configs;
    {
      std::string log;
      ASSERT_NO_FATAL_FAILURE(check_param_logged({"set zelk_discrete_time"}, text, "bdd", &param, &log));
      EXPECT_NE(log.find("component 'System' is checked over its largest-size instance"), std::string::npos)
          << text;
      ASSERT_NO_FATAL_FAILURE(automatic_configurations({"set zelk_discrete_time"}, "spec.jov", &configs));
    }
    ASSERT_EQ(param.size(), 2u) << text;
    ASSERT_FALSE(configs.empty());
    for (const std::string& values_text : configs) {
      std::map<std::string, std::string> values;
      ASSERT_NO_FATAL_FAILURE(parse_values(values_text, &values));
      std::vector<Check> plain;
      ASSERT_NO_FATAL_FAILURE(plain_check({"set zelk_discrete_time"}, "spec.jov", values_text, "bdd", &plain));
      for (const Check& p : param) {
        const bool all = plain_holds(p, plain, false);
        EXPECT_EQ(valid_holds(p.attrs.at("Valid"), values), all)
            << text << values_text << " " << p.kind << " valid: " << p.attrs.at("Valid");
        EXPECT_EQ(holds(p.attrs.at("Invalid"), values), !all) << text << values_text << " " << p.kind;
        holding += all ? 1 : 0;
        ++compared;
      }
    }
  }
  EXPECT_GT(holding, compared / 5) << holding << " of " << compared;
  EXPECT_LT(holding, compared - compared / 5) << holding << " of " << compared;
}

// One counterexample settles every configuration it violates: the
// configurations are checked on the trace. A past-time obligation is
// matched on the trace's first state only, one configuration per trace;
// the regions are the same.
TEST(ParamRefinement, TraceSettlesEveryConfigurationItViolates)
{
  const std::string dir = ::testing::TempDir() + "param_trace_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  auto spec = [](const std::string& extra) {
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
           "  INPUT PORT req : boolean;\n  OUTPUT PORT ack : boolean;\n"
           "  CONTRACT resp assume : TRUE; guarantee : always (ack)" + extra + ";\n"
           " REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION s[0].i := req;\n"
           "  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n  CONNECTION ack := s[n - 1].o;\n"
           "  CONTRACT resp REFINEDBY s[i].pass for 0 <= i < n;\n"
           "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..2;\n  INPUT PORT i : boolean;\n"
           "  OUTPUT PORT o : boolean;\n  OUTPUT PORT w : array(k) of boolean;\n"
           "  CONTRACT pass assume : TRUE; guarantee : always (o <-> i);\n";
  };
  auto run = [&](const std::string& text, int* traces) {
    std::ofstream(dir + "/spec.jov") << text;
    Tool tool;
    EXPECT_EQ(tool.run("set zelk_discrete_time"), 0);
    EXPECT_EQ(tool.run("zelk_check_param_refinement -i " + dir + "/spec.jov -a bdd -f xml_no_text -o " + dir +
                       "/param.xml"),
              0)
        << tool.take(tool.err);
    *traces = TraceMgr_get_size(TraceMgr_of(tool.env));
    return parse_results(read(dir + "/param.xml"));
  };
  int future = 0;
  int past = 0;
  const std::vector<Check> a = run(spec(""), &future);
  const std::vector<Check> b = run(spec(" and always ((in the past req) -> req)"), &past);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  // Every one of the 14 configurations fails the implementation.
  EXPECT_EQ(a[0].attrs.at("Valid"), "FALSE");
  EXPECT_EQ(a[0].attrs, b[0].attrs);
  EXPECT_EQ(a[1].attrs, b[1].attrs);
  EXPECT_EQ(past, 14) << future;
  EXPECT_LT(future, 6) << future;
  system(("rm -rf " + dir).c_str());
}

// In an asynchronous refinement the composition's constraints are the
// rewrite's first step: the obligation they are joined to still holds its
// iterative formulas. The instance s[1], which n = 1 does not have, never
// counts as the one that moves.
TEST(ParamRefinement, AsynchronousConstraintsComeFirst)
{
  ScratchDir dir("param_async_first_");
  ASSERT_TRUE(dir.ok);
  const std::string text =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..2;\n  OUTPUT PORT y : boolean;\n"
      "  CONTRACT c assume : TRUE; guarantee : always (next(y) != y);\n"
      " ASYNC REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION y := s[0].o;\n"
      "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n"
      "COMPONENT Stage\n INTERFACE\n  OUTPUT PORT o : boolean;\n"
      "  CONTRACT g assume : TRUE; guarantee : always (next(o) != o);\n";
  std::ofstream("spec.jov") << text;
  Tool tool;
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(tool.run("set verbose_level 3"), 0);
  const int rc = run_logged(tool, "zelk_check_param_refinement -i spec.jov -a bdd -f xml_no_text -o param.xml", "log.txt");
  ASSERT_EQ(tool.run("set verbose_level 0"), 0);
  ASSERT_EQ(rc, 0) << tool.take(tool.err);
  const std::string log = read("log.txt");
  const size_t at = log.find("Input Proof Obligation:\n");
  ASSERT_NE(at, std::string::npos) << log;
  const size_t line = at + strlen("Input Proof Obligation:\n");
  // Fresh index names come from a counter that only grows over the run, so
  // the number depends on what ran before: compare up to it, one name.
  const std::string po = log.substr(line, log.find('\n', line) - line);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(po, m, std::regex("__index_[0-9]+"))) << po;
  const std::string index = m.str(0);
  std::string shown = po;
  for (size_t k = shown.find(index); k != std::string::npos; k = shown.find(index, k + 1))
    if (k + index.size() >= shown.size() || !isdigit(static_cast<unsigned char>(shown[k + index.size()])))
      shown.replace(k, index.size(), "__index_N");
  EXPECT_EQ(shown,
            "(big_and(for 0 <= __index_N < n,  G (s[__index_N].stutter | next(s[__index_N].o) != s[__index_N].o)) & "
            "!( G next(y) != y))");
  const std::vector<Check> param = parse_results(read("param.xml"));
  ASSERT_EQ(param.size(), 2u);
  // The instantiated check: OK at n = 1, the implementation fails at n = 2.
  EXPECT_EQ(param[0].kind, "implementation");
  EXPECT_EQ(param[0].attrs.at("Valid"), "!(n = 2)");
  EXPECT_EQ(param[0].attrs.at("Invalid"), "n = 2");
  EXPECT_EQ(param[1].attrs.at("Valid"), "TRUE");
}

// The frame condition of an asynchronous instance is that of its type in
// the largest-size instance, where an instance's parameter sizes its port
// arrays (s[0].w has one element, s[1].w two): the prepared type frames w
// at its widest, s[0].w[1] included, which the instance does not declare,
// and the component would be checked configuration by configuration.
TEST(ParamRefinement, AsynchronousFramesOfPortArraysThatAnInstanceParameterSizes)
{
  ScratchDir dir("param_async_frames_");
  ASSERT_TRUE(dir.ok);
  const std::string text =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..2;\n  INPUT PORT x : boolean;\n"
      "  OUTPUT PORT y : boolean;\n  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
      " ASYNC REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION s[i].k := i + 1 for 0 <= i < n;\n"
      "  CONNECTION s[i].i := x for 0 <= i < n;\n  CONNECTION y := s[n - 1].o;\n"
      "  CONTRACT c REFINEDBY s[i].h for 0 <= i < n;\n"
      "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..2;\n  INPUT PORT i : boolean;\n"
      "  OUTPUT PORT w : array(k) of boolean;\n  OUTPUT PORT o : boolean;\n"
      "  CONTRACT h assume : TRUE; guarantee : always ((w[0] <-> o) & (o -> i));\n";
  std::ofstream("spec.jov") << text;
  std::vector<Check> param;
  std::string log;
  ASSERT_NO_FATAL_FAILURE(check_param_logged({"set zelk_discrete_time"}, text, "bdd", &param, &log));
  EXPECT_NE(log.find("component 'System' is checked over its largest-size instance"), std::string::npos) << log;
  ASSERT_EQ(param.size(), 2u);
  // As the instantiated checks: s[0] alone moves at every step at n = 1;
  // at n = 2, y keeps its value while s[1] stutters and x changes.
  EXPECT_EQ(param[0].attrs.at("Valid"), "!(n = 2)");
  EXPECT_EQ(param[1].attrs.at("Valid"), "TRUE");
}

// An instance's port arrays compared as a whole are compared element by
// element over the indexes the largest-size instance declares for them
// (here the ones s.k := n gives): the component is checked over that
// instance, and the verdicts are those of the instantiated checks.
TEST(ParamRefinement, PortArraysOfAnInstanceComparedWholeOverTheLargestSizeInstance)
{
  ScratchDir dir("param_instance_whole_");
  ASSERT_TRUE(dir.ok);
  const std::string text =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  INPUT PORT x : boolean;\n"
      "  INPUT PORT r : array(n) of boolean;\n  OUTPUT PORT z : boolean;\n"
      "  CONTRACT d assume : always (x); guarantee : always (z);\n"
      " REFINEMENT\n  SUB s : Stage;\n  CONNECTION s.k := n;\n  CONNECTION s.i := x;\n"
      "  CONNECTION s.a[j] := !r[j] for 0 <= j < n;\n  CONNECTION z := s.w != s.v | x;\n"
      "  CONTRACT d REFINEDBY s.h;\n"
      "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : boolean;\n"
      "  INPUT PORT a : array(k) of boolean;\n  OUTPUT PORT w : array(k) of boolean;\n"
      "  OUTPUT PORT v : array(k) of boolean;\n"
      "  CONTRACT h assume : always (i); guarantee : always (w != v);\n";
  std::ofstream("spec.jov") << text;
  std::vector<Check> param;
  std::string log;
  ASSERT_NO_FATAL_FAILURE(check_param_logged({"set zelk_discrete_time"}, text, "ic3", &param, &log));
  EXPECT_NE(log.find("component 'System' is checked over its largest-size instance"), std::string::npos) << log;
  ASSERT_EQ(param.size(), 2u);
  // Under always (x), s.w != s.v holds and gives z.
  EXPECT_EQ(param[0].attrs.at("Valid"), "TRUE");
  EXPECT_EQ(param[1].attrs.at("Valid"), "TRUE");
}

// Asynchronous stages of the largest-size instance that a configuration does
// not have never count as the stage that moves: here, for n = 1, only s[0]
// exists, and a step where it stutters while s[1] or s[2] moves would be a
// spurious violation of tap[0].
TEST(ParamRefinement, AsynchronousStagesOutsideTheConfigurationDoNotMove)
{
  const std::string dir = ::testing::TempDir() + "param_async_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  const std::string text =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  PARAMETER ASSUMPTIONS n != 2;\n"
      "  INPUT PORT req : boolean;\n  OUTPUT PORT ack : boolean;\n  OUTPUT PORT t : array(n) of boolean;\n"
      "  CONTRACT last assume : always (not req); guarantee : always (req -> ack);\n"
      "  CONTRACT tap[j] (for all j, 0 <= j < n) assume : TRUE;"
      " guarantee : always (big_or(for 0 <= i <= j, t[i]) -> req);\n"
      " ASYNC REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION s[0].i := req;\n"
      "  CONNECTION s[i].i := not s[i - 1].o for 1 <= i < n;\n  CONNECTION t[i] := s[i].o for 0 <= i < n;\n"
      "  CONNECTION ack := big_and(for 0 <= i < n, s[i].o);\n"
      "  CONTRACT last REFINEDBY s[i].g for 0 <= i < n;\n"
      "  CONTRACT tap[j] (for all j, 0 <= j < n) REFINEDBY s[i].g for 0 <= i < n;\n"
      "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
      "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
  std::ofstream(dir + "/spec.jov") << text;
  // Decision diagrams check these few configurations one by one; ic3 goes
  // over the largest-size instance, where the stages beyond n exist.
  for (const std::string engine : {"bdd", "ic3"}) {
    std::vector<Check> param;
    {
      Tool tool;
      ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
      ASSERT_EQ(tool.run("zelk_check_param_refinement -i " + dir + "/spec.jov -a " + engine + " -f xml_no_text -o " +
                         dir + "/param.xml"),
                0)
          << tool.take(tool.err);
      param = parse_results(read(dir + "/param.xml"));
    }
    ASSERT_EQ(param.size(), 4u);
    for (int n : {1, 3}) {
      Tool tool;
      ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
      ASSERT_EQ(tool.run("zelk_instantiate_parametric_arch -i " + dir + "/spec.jov -p \"n = " + std::to_string(n) +
                         "\" -o " + dir + "/plain.jov"),
                0)
          << tool.take(tool.err);
      ASSERT_EQ(tool.run("zelk_check_refinement -a bdd -f xml_no_text -o " + dir + "/plain.xml"), 0)
          << tool.take(tool.err);
      const std::vector<Check> plain = parse_results(read(dir + "/plain.xml"));
      for (const Check& p : param) {
        const bool all = plain_holds(p, plain, false);
        const std::map<std::string, std::string> values{{"n", std::to_string(n)}};
        EXPECT_EQ(valid_holds(p.attrs.at("Valid"), values), all)
            << p.kind << " " << p.contract << " n = " << n << " " << engine;
        EXPECT_EQ(holds(p.attrs.at("Invalid"), values), !all)
            << p.kind << " " << p.contract << " n = " << n << " " << engine;
      }
    }
  }
  system(("rm -rf " + dir).c_str());
}

// Parameters of the sub-components too (each stage's own, with their
// assumptions): every configuration that automatic instantiation finds is
// instantiated and checked, and the regions are evaluated on its values.
TEST(ParamRefinement, AgreesOnEveryConfigurationWithStageParameters)
{
  ScratchDir dir("param_configs_");
  ASSERT_TRUE(dir.ok);
  const std::string spec = ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/param_assume.jov";
  std::vector<Check> param;
  std::vector<std::string> configs;
  {
    Tool tool;
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    ASSERT_EQ(tool.run("zelk_check_param_refinement -i " + spec + " -a bdd -f xml_no_text -o param.xml"), 0)
        << tool.take(tool.err);
    param = parse_results(read("param.xml"));
    ASSERT_NO_FATAL_FAILURE(automatic_configurations({"set zelk_discrete_time"}, spec, &configs));
  }
  ASSERT_EQ(param.size(), 2u);
  ASSERT_EQ(configs.size(), 10u);  // n = 1 (2 values of k) and n = 3 (8)
  int mixed = 0;
  for (const std::string& values_text : configs) {
    std::map<std::string, std::string> values;
    ASSERT_NO_FATAL_FAILURE(parse_values(values_text, &values));
    std::vector<Check> plain;
    ASSERT_NO_FATAL_FAILURE(plain_check({"set zelk_discrete_time"}, spec, values_text, "bdd", &plain));
    for (const Check& p : param) {
      const bool all = plain_holds(p, plain, false);
      EXPECT_EQ(valid_holds(p.attrs.at("Valid"), values), all) << values_text << " " << p.kind << " " << p.attrs.at("Valid");
      EXPECT_EQ(holds(p.attrs.at("Invalid"), values), !all) << values_text << " " << p.kind;
      mixed += all ? 1 : 0;
    }
  }
  // Both verdicts occur.
  EXPECT_GT(mixed, 0);
  EXPECT_LT(mixed, (int)(2 * configs.size()));
}


// Parameters that only formulas read: a pipeline x -> s -> t -> y whose
// contracts mention the system's parameter n, the first stage's k and the
// second stage's m. n and k have assumptions and are architecture
// parameters: each stage type has one instance, so a configuration's plain
// specification is the text with n and k replaced by their values. m has
// none: it stays a parameter of the models, the obligations must hold for
// each of its values, in the parametric check as in the plain one.
struct ValueCase {
  std::string sys_assume, sys_guarantee;
  std::string s_assume, s_guarantee;
  std::string t_assume, t_guarantee;
  std::string n_assumption = "n >= 0 & n <= 3";
  std::string y_source = "t.o";  // the system's output connection
};

// With `port`, the first stage also has an output port array sized by k,
// which no formula reads: the parametric check then instantiates every
// configuration instead of checking with frozen parameters, with the same
// results.
std::string value_spec(const ValueCase& c, const std::map<std::string, int>* values, bool port = false)
{
  auto param = [&](const std::string& decl) { return values == nullptr ? decl : std::string(); };
  std::string sys = "COMPONENT System system\n INTERFACE\n" +
                    param("  PARAMETER n : integer;\n  PARAMETER ASSUMPTIONS " + c.n_assumption + ";\n") +
                    "  INPUT PORT x : integer;\n  OUTPUT PORT y : integer;\n"
                    "  CONTRACT c\n   assume : " + c.sys_assume + ";\n   guarantee : " + c.sys_guarantee + ";\n"
                    " REFINEMENT\n  SUB s : Head;\n  SUB t : Tail;\n"
                    "  CONNECTION s.i := x;\n  CONNECTION t.i := s.o;\n  CONNECTION y := " + c.y_source + ";\n"
                    "  CONTRACT c REFINEDBY s.g, t.g;\n";
  std::string head = "COMPONENT Head\n INTERFACE\n" +
                     param("  PARAMETER k : integer;\n  PARAMETER ASSUMPTIONS k >= 0 & k <= 2;\n") +
                     "  INPUT PORT i : integer;\n  OUTPUT PORT o : integer;\n" +
                     (port ? "  OUTPUT PORT w : array(k + 1) of boolean;\n" : "") +
                     "  CONTRACT g\n   assume : " + c.s_assume + ";\n   guarantee : " + c.s_guarantee + ";\n";
  std::string tail = "COMPONENT Tail\n INTERFACE\n  PARAMETER m : 0..1;\n"
                     "  INPUT PORT i : integer;\n  OUTPUT PORT o : integer;\n"
                     "  CONTRACT g\n   assume : " + c.t_assume + ";\n   guarantee : " + c.t_guarantee + ";\n";
  if (values != nullptr) {
    auto put = [](std::string text, const std::string& name, int v) {
      return std::regex_replace(text, std::regex("\\b" + name + "\\b"), "(" + std::to_string(v) + ")");
    };
    sys = put(sys, "n", values->at("n"));
    head = put(head, "k", values->at("s.k"));
  }
  return sys + "\n" + head + "\n" + tail;
}

// The parametric check of a value-parameter specification against the
// plain check of every configuration (the admissible values are those of
// the assumptions: n in 0..3 except `skip`, k in 0..2).
// Returns the number of (obligation, configuration) pairs compared.
int compare_value_case(const std::string& dir, const ValueCase& c, int skip, const std::string& engine,
                       int* holding = nullptr)
{
  std::ofstream(dir + "/spec.jov") << value_spec(c, nullptr);
  auto parametric = [&] {
    Tool tool;
    EXPECT_EQ(tool.run("set zelk_discrete_time"), 0);
    EXPECT_EQ(tool.run("zelk_check_param_refinement -i " + dir + "/spec.jov " + engine + " -f xml_no_text -o " + dir +
                       "/param.xml"),
              0)
        << tool.take(tool.err);
    return parse_results(read(dir + "/param.xml"));
  };
  const std::vector<Check> param = parametric();
  EXPECT_EQ(param.size(), 3u) << value_spec(c, nullptr);
  // The same regions configuration by configuration.
  std::ofstream(dir + "/spec.jov") << value_spec(c, nullptr, true);
  const std::vector<Check> by_config = parametric();
  EXPECT_EQ(by_config.size(), param.size());
  // The failing configurations are listed in the order the checks found
  // them: the regions are compared as sets of configurations.
  auto canon = [](const std::map<std::string, std::string>& attrs) {
    std::map<std::string, std::string> out;
    for (const auto& kv : attrs) {
      std::string r = kv.second;
      const size_t neg = r.find("!(");
      std::string head = neg == std::string::npos ? "" : r.substr(0, neg);
      std::vector<std::string> cubes;
      for (const std::string& c : split(neg == std::string::npos ? r : r.substr(neg + 2), '|')) cubes.push_back(trim(c));
      std::sort(cubes.begin(), cubes.end());
      for (const std::string& c : cubes) head += c + "|";
      out[kv.first] = head;
    }
    return out;
  };
  for (size_t i = 0; i < param.size() && i < by_config.size(); ++i) {
    EXPECT_EQ(canon(by_config[i].attrs), canon(param[i].attrs))
        << value_spec(c, nullptr) << param[i].kind << " " << param[i].name;
  }
  if (param.size() != 3u) return 0;
  int compared = 0;
  for (int n = 0; n <= 3; ++n) {
    if (n == skip) continue;
    for (int k = 0; k <= 2; ++k) {
      {
        const std::map<std::string, int> values{{"n", n}, {"s.k", k}};
        std::ofstream(dir + "/plain.jov") << value_spec(c, &values);
        Tool tool;
        EXPECT_EQ(tool.run("set zelk_discrete_time"), 0);
        EXPECT_EQ(tool.run("go_zelk -i " + dir + "/plain.jov"), 0) << tool.take(tool.err);
        EXPECT_EQ(tool.run("zelk_check_refinement " + engine + " -f xml_no_text -o " + dir + "/plain.xml"), 0)
            << tool.take(tool.err);
        const std::vector<Check> plain = parse_results(read(dir + "/plain.xml"));
        const std::map<std::string, std::string> shown{{"n", std::to_string(n)}, {"s.k", std::to_string(k)}};
        for (const Check& p : param) {
          const Check* q = nullptr;
          for (const Check& r : plain) {
            if (r.kind == p.kind && r.name == p.name) q = &r;
          }
          EXPECT_NE(q, nullptr) << p.kind << " " << p.name;
          if (q == nullptr) continue;
          const bool ok = q->attrs.at("value") == "OK" || q->attrs.at("value") == "BOUND_OK";
          if (holding != nullptr && ok) ++*holding;
          const std::string valid = valid_region(p);
          EXPECT_EQ(valid_holds(valid, shown), ok) << value_spec(c, nullptr) << p.kind << " " << p.name << " n=" << n
                                             << " k=" << k << " valid: " << valid;
          EXPECT_EQ(holds(p.attrs.at("Invalid"), shown), !ok)
              << value_spec(c, nullptr) << p.kind << " " << p.name << " n=" << n << " k=" << k
              << " invalid: " << p.attrs.at("Invalid");
          ++compared;
        }
      }
    }
  }
  return compared;
}

TEST(ParamRefinement, ValueParametersAgreeWithEveryConfiguration)
{
  const std::string dir = ::testing::TempDir() + "param_values_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  const ValueCase cases[] = {
      // Holds everywhere: one check per obligation.
      {"always (x >= 0)", "always (y >= x)", "always (i >= 0)", "always (o >= i + k)", "always (i >= 0)",
       "always (o >= i + m)"},
      // The implementation depends on all three parameters, the first
      // stage's environment on k, the second's on k and m.
      {"always (x >= 0)", "always (y >= x + n - 2)", "always (i >= k - 1)", "always (o >= i + k)",
       "always (i >= m)", "always (o >= i + m)"},
      // Fails everywhere.
      {"always (x >= 0)", "always (y < x)", "TRUE", "always (o >= i)", "TRUE", "always (o >= i)"},
      // Temporal: a later step, and an assumption the stages need from the
      // system's n.
      {"always (x >= n)", "always (next(y) >= x) or (n = 3)", "always (i >= 1)", "always (next(o) >= i + k - 1)",
       "TRUE", "always (o >= i - m)"},
  };
  int compared = 0;
  for (const std::string engine : {"-a bmc -k 4", ""}) {
    for (const ValueCase& c : cases) compared += compare_value_case(dir, c, -1, engine);
  }
  // A connection that reads a parameter.
  ValueCase conn = cases[1];
  conn.y_source = "t.o + n - 1";
  compared += compare_value_case(dir, conn, -1, "-a bmc -k 4");
  // A value the assumption leaves out is in neither region.
  ValueCase gap = cases[1];
  gap.n_assumption = "n >= 0 & n <= 3 & n != 2";
  compared += compare_value_case(dir, gap, 2, "-a bmc -k 4");
  EXPECT_EQ(compared, 2 * 4 * 12 * 3 + 12 * 3 + 9 * 3);
  system(("rm -rf " + dir).c_str());
}

// Random pipelines of linear contracts over the three parameters, some
// about the next step.
TEST(ParamRefinement, ValueParametersRandomCampaign)
{
  const std::string dir = ::testing::TempDir() + "param_random_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  unsigned seed = 20261219;
  auto pick = [&](int lo, int hi) { return lo + draw_below(seed, hi - lo + 1); };
  auto term = [&](const std::string& p) {
    const int a = pick(-1, 1);
    const int b = pick(-2, 2);
    std::string out = std::to_string(b);
    if (a != 0) out = (a > 0 ? p : "-" + p) + " + " + out;
    return "(" + out + ")";
  };
  auto bound = [&](const std::string& v, const std::string& p, bool always) {
    const char* ops[] = {">=", "<=", ">"};
    std::string f = v + " " + ops[pick(0, 2)] + " " + term(p);
    if (pick(0, 3) == 0) return std::string("TRUE");
    return always ? "always (" + f + ")" : f;
  };
  auto step = [&](const std::string& out, const std::string& in, const std::string& p) {
    const char* ops[] = {">=", "<=", "="};
    const std::string lhs = pick(0, 2) == 0 ? "next(" + out + ")" : out;
    return "always (" + lhs + " " + ops[pick(0, 2)] + " " + in + " + " + term(p) + ")";
  };
  int compared = 0;
  int holding = 0;
  const int specs = zelk_test::campaign_rounds(6, 16);
  for (int i = 0; i < specs; ++i) {
    ValueCase c;
    c.sys_assume = bound("x", "n", true);
    c.sys_guarantee = step("y", "x", "n");
    c.s_assume = bound("i", "k", true);
    c.s_guarantee = step("o", "i", "k");
    c.t_assume = bound("i", "m", true);
    c.t_guarantee = step("o", "i", "m");
    compared += compare_value_case(dir, c, -1, "-a bmc -k 3", &holding);
  }
  EXPECT_EQ(compared, specs * 12 * 3);
  // Both verdicts are frequent.
  EXPECT_GT(holding, compared / 5) << holding;
  EXPECT_LT(holding, compared - compared / 5) << holding;
  system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

// A value of a real parameter as the regions print it (f'a/b or a decimal).
double real_value(const std::string& region, const std::string& name)
{
  std::smatch m;
  const std::string n = std::regex_replace(name, std::regex("[.\\[\\]]"), "\\$&");
  if (std::regex_search(region, m, std::regex("(^|[ (])" + n + " = (-?)f'(-?[0-9]+)/([0-9]+)"))) {
    return (m[2] == "-" ? -1 : 1) * std::stod(m[3]) / std::stod(m[4]);
  }
  if (std::regex_search(region, m, std::regex("(^|[ (])" + n + " = (-?[0-9]+(\\.[0-9]+)?)"))) return std::stod(m[2]);
  ADD_FAILURE() << name << " not in " << region;
  return 0;
}

}  // namespace

// Real parameters stay symbolic: one check decides every value the
// assumptions allow, and a violation names the real values it has.
TEST(ParamRefinement, RealParametersDecidedForAllTheirValues)
{
  const std::string dir = ::testing::TempDir() + "param_real_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  // The system's contract is c; its sub-component s refines it with g.
  auto spec = [](const std::string& sys_params, const std::string& sys_assume, const std::string& sys_guarantee,
                 const std::string& connection, const std::string& sub_assumption, const std::string& sub_assume,
                 const std::string& sub_guarantee) {
    return "COMPONENT System system\n INTERFACE\n" + sys_params +
           "  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
           "  CONTRACT c assume : " + sys_assume + "; guarantee : " + sys_guarantee + ";\n"
           " REFINEMENT\n  SUB s : Sat;\n  CONNECTION s.u := u;\n  CONNECTION x := s.x;\n" + connection +
           "  CONTRACT c REFINEDBY s.g;\n"
           "COMPONENT Sat\n INTERFACE\n  PARAMETER q : real;\n  PARAMETER ASSUMPTIONS " + sub_assumption + ";\n"
           "  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
           "  CONTRACT g assume : " + sub_assume + "; guarantee : " + sub_guarantee + ";\n";
  };
  struct Case {
    std::string text;
    bool imp_ok;
    bool env_ok;
    // A violation's real value must satisfy this (and, by the case, break
    // the obligation); the name is the parameter the region shows.
    std::string name;
    double above;
    double at_most;
  };
  const std::string twice = "always (x <= q * 2)";
  const std::string ten = "always (x <= 10)";
  const Case cases[] = {
      // x <= 2q refines x <= 10 exactly when q <= 5.
      {spec("", "TRUE", ten, "", "q <= 4", "TRUE", twice), true, true, "", 0, 0},
      {spec("", "TRUE", ten, "", "q <= 5", "TRUE", twice), true, true, "", 0, 0},
      {spec("", "TRUE", ten, "", "q <= 5.5", "TRUE", twice), false, true, "s.q", 5, 5.5},
      {spec("", "TRUE", ten, "", "q < 6 & q >= 0", "TRUE", twice), false, true, "s.q", 5, 6},
      // The system's parameter given to s by a connection: s's assumption
      // still bounds it.
      {spec("  PARAMETER p : real;\n  PARAMETER ASSUMPTIONS p <= 7;\n", "TRUE", ten, "  CONNECTION s.q := p;\n",
            "q <= 5", "TRUE", twice),
       true, true, "", 0, 0},
      {spec("  PARAMETER p : real;\n  PARAMETER ASSUMPTIONS p <= 7;\n", "TRUE", ten, "  CONNECTION s.q := p;\n",
            "q <= 6", "TRUE", twice),
       false, true, "p", 5, 6},
      // The environment: s needs u >= q, the system gives u >= 0.
      {spec("", "always (u >= 0)", "TRUE", "", "q <= 0", "always (u >= q)", "TRUE"), true, true, "", 0, 0},
      {spec("", "always (u >= 0)", "TRUE", "", "q <= 1", "always (u >= q)", "TRUE"), true, false, "s.q", 0, 1},
  };
  for (const std::string engine : {"-a ic3", "-a bmc -k 3"}) {
    for (const Case& c : cases) {
      std::ofstream(dir + "/spec.jov") << c.text;
      Tool tool;
      ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
      ASSERT_EQ(tool.run("zelk_check_param_refinement -i " + dir + "/spec.jov " + engine + " -f xml_no_text -o " + dir +
                         "/param.xml"),
                0)
          << tool.take(tool.err);
      const std::vector<Check> results = parse_results(read(dir + "/param.xml"));
      ASSERT_EQ(results.size(), 2u) << c.text;
      for (size_t i = 0; i < 2; ++i) {
        const Check& r = results[i];
        const bool ok = i == 0 ? c.imp_ok : c.env_ok;
        // An environment obligation against an assumption TRUE, and an
        // implementation obligation of a guarantee TRUE, are the constant
        // FALSE: they hold at every depth, without an engine.
        const bool constant = c.text.find(i == 1 ? "CONTRACT g assume : TRUE;" : "guarantee : TRUE;\n REFINEMENT") !=
                              std::string::npos;
        const bool bounded = engine.find("bmc") != std::string::npos && !constant;
        EXPECT_EQ(r.attrs.at("Summary"), ok ? (bounded ? "BOUND OK" : "OK") : "NOT OK") << engine << "\n" << c.text;
        if (ok) continue;
        // No value is claimed valid; the violation's value is inside the
        // assumption and breaks the obligation.
        EXPECT_EQ(trim(r.attrs.at("Valid")), "FALSE") << c.text;
        const double v = real_value(r.attrs.at("Invalid"), c.name);
        EXPECT_GT(v, c.above) << r.attrs.at("Invalid") << "\n" << c.text;
        EXPECT_LE(v, c.at_most) << r.attrs.at("Invalid") << "\n" << c.text;
      }
    }
  }
  system(("rm -rf " + dir).c_str());
}

// Integer parameters are enumerated, the real one stays symbolic: the
// regions split on the integer and name the real value of each violation.
TEST(ParamRefinement, RealParameterWithIntegerConfigurations)
{
  const std::string dir = ::testing::TempDir() + "param_real_int_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  // x <= 2q with q = p <= n refines x <= 4 exactly when n <= 2.
  std::ofstream(dir + "/spec.jov") << "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
                                      "  PARAMETER p : real;\n  PARAMETER ASSUMPTIONS p >= 0 & p <= n;\n"
                                      "  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
                                      "  CONTRACT c assume : TRUE; guarantee : always (x <= 4);\n"
                                      " REFINEMENT\n  SUB s : Sat;\n  CONNECTION s.u := u;\n  CONNECTION x := s.x;\n"
                                      "  CONNECTION s.q := p;\n  CONTRACT c REFINEDBY s.g;\n"
                                      "COMPONENT Sat\n INTERFACE\n  PARAMETER q : real;\n"
                                      "  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
                                      "  CONTRACT g assume : TRUE; guarantee : always (x <= 2 * q);\n";
  std::vector<Check> results;
  ASSERT_NO_FATAL_FAILURE(check_param_in(dir, "ic3", &results));
  ASSERT_EQ(results.size(), 2u);
  const auto& imp = results[0].attrs;
  EXPECT_EQ(imp.at("Summary"), "NOT OK");
  for (int n = 1; n <= 3; ++n) {
    const std::map<std::string, std::string> values{{"n", std::to_string(n)}};
    EXPECT_EQ(valid_holds(imp.at("Valid"), values), n <= 2) << imp.at("Valid");
  }
  EXPECT_NE(imp.at("Invalid").find("n = 3"), std::string::npos) << imp.at("Invalid");
  const double p = real_value(imp.at("Invalid"), "p");
  EXPECT_GT(p, 2);
  EXPECT_LE(p, 3);
  EXPECT_EQ(results[1].attrs.at("Summary"), "OK");
  system(("rm -rf " + dir).c_str());
}

// A real parameter of a component checked over its largest-size instance
// (an array of stages sized by n): x <= 2 in every stage refines
// x[0] <= p + 1 exactly when p >= 1.
TEST(ParamRefinement, RealParameterOverTheLargestSizeInstance)
{
  const std::string dir = ::testing::TempDir() + "param_real_largest_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  for (const std::string low : {"1", "0.5"}) {
    std::ofstream(dir + "/spec.jov") << "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
                                        "  PARAMETER p : real;\n  PARAMETER ASSUMPTIONS p >= " + low + " & p <= 3;\n"
                                        "  INPUT PORT u : real;\n  OUTPUT PORT x : array(n) of real;\n"
                                        "  CONTRACT c assume : TRUE; guarantee : always (x[0] <= p + 1);\n"
                                        " REFINEMENT\n  SUB s : array(n) of Stage;\n"
                                        "  CONNECTION s[i].u := u for 0 <= i < n;\n"
                                        "  CONNECTION x[i] := s[i].x for 0 <= i < n;\n"
                                        "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n"
                                        "COMPONENT Stage\n INTERFACE\n  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
                                        "  CONTRACT g assume : TRUE; guarantee : always (x <= 2);\n";
    std::vector<Check> results;
    ASSERT_NO_FATAL_FAILURE(check_param_in(dir, "ic3", &results));
    ASSERT_EQ(results.size(), 2u);
    const auto& imp = results[0].attrs;
    if (low == "1") {
      EXPECT_EQ(imp.at("Summary"), "OK") << imp.at("Invalid");
    } else {
      EXPECT_EQ(imp.at("Summary"), "NOT OK");
      for (int n = 1; n <= 3; ++n) {
        EXPECT_NE(imp.at("Invalid").find("n = " + std::to_string(n)), std::string::npos) << imp.at("Invalid");
      }
      const double p = real_value(imp.at("Invalid"), "p");
      EXPECT_GE(p, 0.5);
      EXPECT_LT(p, 1);
    }
    EXPECT_EQ(results[1].attrs.at("Summary"), "OK");
  }
  system(("rm -rf " + dir).c_str());
}

// Real parameters of the elements of an array of sub-components: each
// element's assumption holds where the element exists, also for a value a
// parametric connection gives it.
TEST(ParamRefinement, RealParametersOfArrayElements)
{
  const std::string dir = ::testing::TempDir() + "param_real_array_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  auto spec = [](const std::string& sys_param, const std::string& connection, const std::string& bound) {
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..2;\n" + sys_param +
           "  INPUT PORT u : real;\n  OUTPUT PORT x : array(n) of real;\n"
           "  CONTRACT c assume : TRUE; guarantee : always (x[n - 1] <= 10);\n"
           " REFINEMENT\n  SUB s : array(n) of Sat;\n  CONNECTION s[i].u := u for 0 <= i < n;\n"
           "  CONNECTION x[i] := s[i].x for 0 <= i < n;\n" + connection +
           "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n"
           "COMPONENT Sat\n INTERFACE\n  PARAMETER q : real;\n  PARAMETER ASSUMPTIONS q <= " + bound + ";\n"
           "  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
           "  CONTRACT g assume : TRUE; guarantee : always (x <= q * 2);\n";
  };
  const std::string p7 = "  PARAMETER p : real;\n  PARAMETER ASSUMPTIONS p <= 7;\n";
  const std::string conn = "  CONNECTION s[i].q := p for 0 <= i < n;\n";
  struct Case {
    std::string text;
    bool ok;
    std::string name;  // the parameter a violation shows (for n = 1)
  } cases[] = {
      {spec("", "", "5"), true, ""},
      {spec("", "", "6"), false, "s[0].q"},
      {spec(p7, conn, "5"), true, ""},
      {spec(p7, conn, "6"), false, "p"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir + "/spec.jov") << c.text;
    std::vector<Check> results;
    ASSERT_NO_FATAL_FAILURE(check_param_in(dir, "ic3", &results));
    ASSERT_EQ(results.size(), 2u);
    const auto& imp = results[0].attrs;
    EXPECT_EQ(imp.at("Summary"), c.ok ? "OK" : "NOT OK") << imp.at("Invalid") << "\n" << c.text;
    if (!c.ok) {
      const double v = real_value(imp.at("Invalid"), c.name);
      EXPECT_GT(v, 5) << imp.at("Invalid");
      EXPECT_LE(v, 6) << imp.at("Invalid");
    }
    EXPECT_EQ(results[1].attrs.at("Summary"), "OK");
  }
  system(("rm -rf " + dir).c_str());
}

// Random linear bounds: s's guarantee x <= c * q + d with q in [a, b]
// refines x <= e exactly when the largest value of c * q + d on [a, b] is
// at most e; a violation's q lies in [a, b] with c * q + d > e.
TEST(ParamRefinement, RealParameterRandomCampaign)
{
  const std::string dir = ::testing::TempDir() + "param_real_random_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  unsigned seed = 20261219;
  auto pick = [&](int lo, int hi) { return lo + draw_below(seed, hi - lo + 1); };
  int holding = 0;
  const int specs = 24;
  for (int i = 0; i < specs; ++i) {
    const int a = pick(-4, 2);
    const int b = a + pick(0, 4);
    const int c = pick(-3, 3);
    const int d = pick(-4, 4);
    const int e = pick(-6, 6);
    const int top = std::max(c * a, c * b) + d;
    const bool ok = top <= e;
    holding += ok;
    std::ofstream(dir + "/spec.jov")
        << "COMPONENT System system\n INTERFACE\n  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
           "  CONTRACT c assume : TRUE; guarantee : always (x <= " << e << ");\n"
           " REFINEMENT\n  SUB s : Sat;\n  CONNECTION s.u := u;\n  CONNECTION x := s.x;\n"
           "  CONTRACT c REFINEDBY s.g;\n"
           "COMPONENT Sat\n INTERFACE\n  PARAMETER q : real;\n  PARAMETER ASSUMPTIONS q >= " << a << " & q <= " << b
        << ";\n  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
           "  CONTRACT g assume : TRUE; guarantee : always (x <= " << c << " * q + " << d << ");\n";
    std::vector<Check> results;
    ASSERT_NO_FATAL_FAILURE(check_param_in(dir, "ic3", &results));
    ASSERT_EQ(results.size(), 2u);
    const auto& imp = results[0].attrs;
    const std::string shown = "q in [" + std::to_string(a) + ", " + std::to_string(b) + "], x <= " +
                              std::to_string(c) + "q + " + std::to_string(d) + " vs " + std::to_string(e);
    EXPECT_EQ(imp.at("Summary"), ok ? "OK" : "NOT OK") << shown;
    if (!ok && imp.at("Summary") == "NOT OK") {
      const double q = real_value(imp.at("Invalid"), "s.q");
      EXPECT_GE(q, a) << shown << " " << imp.at("Invalid");
      EXPECT_LE(q, b) << shown << " " << imp.at("Invalid");
      EXPECT_GT(c * q + d, e) << shown << " " << imp.at("Invalid");
    }
    EXPECT_EQ(results[1].attrs.at("Summary"), "OK") << shown;
  }
  // Both verdicts occur.
  EXPECT_GT(holding, 0);
  EXPECT_LT(holding, specs);
  system(("rm -rf " + dir).c_str());
}

// The parametric check of TEXT (written to spec.jov in the current
// directory) in discrete time with bdd, compared per configuration with the
// check of the instantiated specification; *VALID_AT gets, per
// configuration text, whether every obligation holds there.
void expect_agrees_per_configuration(const std::string& text, std::map<std::string, bool>* valid_at)
{
  std::ofstream("spec.jov") << text;
  std::vector<Check> param;
  std::string log;
  ASSERT_NO_FATAL_FAILURE(check_param_logged({"set zelk_discrete_time"}, text, "bdd", &param, &log));
  std::vector<std::string> configs;
  ASSERT_NO_FATAL_FAILURE(automatic_configurations({"set zelk_discrete_time"}, "spec.jov", &configs));
  ASSERT_FALSE(configs.empty()) << text;
  for (const std::string& values_text : configs) {
    std::map<std::string, std::string> values;
    ASSERT_NO_FATAL_FAILURE(parse_values(values_text, &values));
    std::vector<Check> plain;
    ASSERT_NO_FATAL_FAILURE(plain_check({"set zelk_discrete_time"}, "spec.jov", values_text, "bdd", &plain));
    bool all = true;
    for (const Check& p : param) {
      const bool valid = valid_holds(valid_region(p), values);
      EXPECT_EQ(valid, plain_holds(p, plain)) << text << values_text << " " << p.kind << " " << p.contract << " " << p.name;
      all = all && valid;
    }
    (*valid_at)[trim(values_text)] = all;
  }
}

// A port whose range reads a parameter keeps to the range of each
// configuration also where only what replaces the obligation's names reads
// it: a connection of a sub-component's port, or the component's
// constraint. Each case holds exactly at n = 1.
TEST(ParamRefinement, PortRangesReadThroughConnectionsAndTheConstraint)
{
  ScratchDir dir("param_ranges_read_");
  ASSERT_TRUE(dir.ok);
  const std::string head =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  INPUT PORT x : 0..n;\n";
  const std::string stage = "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n";
  const std::string cases[] = {
      // Only the connection reads x: without its range, x = 2 at n = 1.
      head + "  CONTRACT c assume : TRUE; guarantee : TRUE;\n REFINEMENT\n  SUB s : Stage;\n"
              "  CONNECTION s.i := x <= 1;\n  CONTRACT c REFINEDBY s.g;\n" +
           stage + "  CONTRACT g assume : always (i); guarantee : TRUE;\n",
      // Only the constraint reads x: at n = 1 no x satisfies it.
      head + "  CONTRACT c assume : TRUE; guarantee : always (FALSE);\n REFINEMENT\n  SUB s : Stage;\n"
              "  CONNECTION s.i := TRUE;\n  CONSTRAINT always (x >= 2);\n  CONTRACT c REFINEDBY s.g;\n" +
           stage + "  CONTRACT g assume : TRUE; guarantee : TRUE;\n",
  };
  for (const std::string& text : cases) {
    std::map<std::string, bool> valid_at;
    ASSERT_NO_FATAL_FAILURE(expect_agrees_per_configuration(text, &valid_at));
    const std::map<std::string, bool> expected{{"n = 1", true}, {"n = 2", false}, {"n = 3", false}};
    EXPECT_EQ(valid_at, expected) << text;
  }
  // The element of a port array of an instance that a connection reads in
  // place of the component's element: both are held in their ranges, which
  // makes the guarantee hold everywhere.
  const std::string elements =
      head + "  OUTPUT PORT t : array(2) of array(2) of 0..n;\n"
             "  CONTRACT c assume : TRUE; guarantee : always (t[1][1] <= n);\n REFINEMENT\n"
             "  SUB s : array(n) of Cell;\n  CONNECTION s[i].k := n for 0 <= i < n;\n"
             "  CONNECTION s[i].i := x for 0 <= i < n;\n  CONNECTION t[0][j] := s[0].w[0][j] for 0 <= j < 2;\n"
             "  CONNECTION t[1][0] := s[n - 1].w[0][0];\n  CONNECTION t[1][1] := s[0].w[0][1];\n"
             "  CONTRACT c REFINEDBY s[0].g;\n"
             "COMPONENT Cell\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : 0..k;\n"
             "  OUTPUT PORT w : array(k) of array(2) of 0..k;\n"
             "  CONTRACT g assume : TRUE; guarantee : always (w[0][0] + 1 >= i);\n";
  std::map<std::string, bool> valid_at;
  ASSERT_NO_FATAL_FAILURE(expect_agrees_per_configuration(elements, &valid_at));
  EXPECT_EQ(valid_at, (std::map<std::string, bool>{{"n = 1", true}, {"n = 2", true}, {"n = 3", true}}));
}

// The refining contracts of an asynchronous refinement are read at their
// instance's moving steps, as their own type's formulas; one with an
// iterative formula sends the component to the check configuration by
// configuration.
TEST(ParamRefinement, AsynchronousItemsAreReadAsTheirTypes)
{
  ScratchDir dir("param_async_items_");
  ASSERT_TRUE(dir.ok);
  const std::string chain =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  INPUT PORT x : boolean;\n"
      "  OUTPUT PORT y : boolean;\n  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
      " ASYNC REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION s[0].i := x;\n"
      "  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n  CONNECTION y := s[n - 1].o;\n"
      "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n"
      "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
      "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
  const std::string iterative =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..2;\n  INPUT PORT x : boolean;\n"
      "  OUTPUT PORT y : boolean;\n  CONTRACT c assume : TRUE; guarantee : always (x -> y);\n"
      " ASYNC REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION s[i].i[0] := x for 0 <= i < n;\n"
      "  CONNECTION s[i].i[1] := x for 0 <= i < n;\n  CONNECTION y := s[0].o;\n  CONTRACT c REFINEDBY s[0].g;\n"
      "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : array(2) of boolean;\n  OUTPUT PORT o : boolean;\n"
      "  CONTRACT g assume : TRUE; guarantee : always (big_or(for 0 <= j < 2, i[j]) -> o);\n";
  std::map<std::string, bool> valid_at;
  ASSERT_NO_FATAL_FAILURE(expect_agrees_per_configuration(chain, &valid_at));
  EXPECT_EQ(valid_at, (std::map<std::string, bool>{{"n = 1", true}, {"n = 2", false}, {"n = 3", false}}));
  valid_at.clear();
  ASSERT_NO_FATAL_FAILURE(expect_agrees_per_configuration(iterative, &valid_at));
  EXPECT_EQ(valid_at, (std::map<std::string, bool>{{"n = 1", true}, {"n = 2", false}}));
}

// Random specifications whose ports have ranges over the parameters: the
// system's ports, the ports of a single stage or of an array of stages
// (whose own parameter a connection sets), and a port array of ranges. Each
// parametric check is compared, per configuration, with the refinement
// check of the instantiated specification, on the engine it used. A lower
// range end that reads a parameter (n - 1) is not the smallest with the
// largest values: the largest-size instance is made again with ranges that
// hold every configuration's values.
// Single-value ranges (1..n with n = 1) stay variables, as the program
// keeps them.
TEST(ParamRefinement, PortRangesRandomCampaign)
{
  ScratchDir dir("param_ranges_");
  ASSERT_TRUE(dir.ok);
  unsigned seed = 9127;
  auto pick = [&](int n) { return draw_below(seed, n); };
  auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
  auto range = [](const std::string& shape, const std::string& p) {
    if (shape == "plus") return "0..(" + p + " + 1)";
    if (shape == "twice") return "0..(2 * " + p + ")";
    if (shape == "one") return "1.." + p;
    if (shape == "low") return "(" + p + " - 1).." + p;
    return "0.." + p;
  };
  int compared = 0;
  int holding = 0;
  int largest = 0;
  const int specs = zelk_test::campaign_rounds(1, 30);
  for (int k = 0; k < specs; ++k) {
    const bool array = pick(2) == 0;
    const bool taps = array && pick(2) == 0;
    const std::string shape = one_of({"zero", "zero", "plus", "twice", "one", "low"});
    const std::string rn = range(shape, "n");
    const std::string rk = range(shape, "k");
    const std::string lowest = shape == "one" || shape == "low" ? "1" : "0";
    std::string text = "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1.." + std::to_string(2 + pick(2)) + ";\n" +
                       (pick(4) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") + "  INPUT PORT x : " + rn +
                       ";\n  OUTPUT PORT y : " + rn + ";\n" + (taps ? "  OUTPUT PORT t : array(n) of " + rn + ";\n" : "") +
                       "  OUTPUT PORT z : boolean;\n  DEFINE top := y = n;\n  DEFINE below := x < n;\n"
                       "  DEFINE high := x + 1 >= n;\n" +
                       "  CONTRACT c assume : " +
                       one_of({"TRUE", "always (x > " + lowest + ")", "always (below)", "always (x = n)"}) +
                       "; guarantee : always (" +
                       one_of({"y = x", "y <= x", "y < n", "y <= n", "top", "x = " + lowest + " -> y = " + lowest,
                               "y >= 1", "y + 1 >= x", "below -> not top", "z -> x = n", "z -> y < n"}) +
                       ");\n";
    if (taps) {
      text += "  CONTRACT tap[j] (for all j, 0 <= j < n) assume : TRUE; guarantee : always (" +
              one_of({"t[j] <= x", "t[j] = x", "t[j] <= j + 1", "t[j] < n"}) + ");\n";
    }
    text += pick(4) == 0 ? " ASYNC REFINEMENT\n" : " REFINEMENT\n";
    if (array) {
      text += "  SUB s : array(n) of Stage;\n  CONNECTION s[i].k := n for 0 <= i < n;\n  CONNECTION s[0].i := x;\n"
              "  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n" +
              one_of({"  CONNECTION y := s[n - 1].o;\n", "  CONNECTION y := s[0].o;\n"}) +
              (taps ? "  CONNECTION t[i] := s[i].o for 0 <= i < n;\n" : "") +
              one_of({"  CONNECTION z := high;\n", "  CONNECTION z := below;\n", "  CONNECTION z := high & below;\n"}) +
              "  CONTRACT c REFINEDBY " + one_of({"s[i].g for 0 <= i < n", "s[0].g"}) + ";\n" +
              (taps ? "  CONTRACT tap[j] (for all j, 0 <= j < n) REFINEDBY " + one_of({"s[i].g if (i <= j) for 0 <= i < n", "s[j].g"}) +
                          ";\n"
                    : "");
    } else {
      text += "  SUB s : Stage;\n  CONNECTION s.k := n;\n  CONNECTION s.i := x;\n  CONNECTION y := s.o;\n" +
              one_of({"  CONNECTION z := high;\n", "  CONNECTION z := below;\n"}) + "  CONTRACT c REFINEDBY s.g;\n";
    }
    text += "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : " + rk + ";\n  OUTPUT PORT o : " + rk +
            ";\n  DEFINE full := o = k;\n"
            "  CONTRACT g assume : " + one_of({"TRUE", "TRUE", "always (i > " + lowest + ")", "always (i < k)"}) +
            "; guarantee : always (" +
            one_of({"o = i", "o <= i", "full", "o = " + lowest, "o + 1 = i", "o >= i", "next(o) = i", "i = k -> full"}) +
            ");\n";
    std::ofstream("spec.jov") << text;
    const std::string engine = one_of({"bdd", "ic3", "bmc -k 5"});
    std::vector<Check> param;
    std::vector<std::string> configs;
    {
      std::string log;
      ASSERT_NO_FATAL_FAILURE(check_param_logged({"set zelk_discrete_time", "set keep_single_value_vars"}, text, engine, &param, &log));
      const bool over_largest =
          log.find("component 'System' is checked over its largest-size instance") != std::string::npos;
      EXPECT_TRUE(over_largest) << text;
      largest += over_largest ? 1 : 0;
      ASSERT_NO_FATAL_FAILURE(automatic_configurations({"set zelk_discrete_time", "set keep_single_value_vars"}, "spec.jov", &configs));
    }
    ASSERT_EQ(param.size(), taps ? 4u : 2u) << text;
    ASSERT_FALSE(configs.empty());
    for (const std::string& values_text : configs) {
      std::map<std::string, std::string> values;
      ASSERT_NO_FATAL_FAILURE(parse_values(values_text, &values));
      std::vector<Check> plain;
      ASSERT_NO_FATAL_FAILURE(plain_check({"set zelk_discrete_time", "set keep_single_value_vars"}, "spec.jov", values_text, engine, &plain));
      for (const Check& p : param) {
        const bool all = plain_holds(p, plain);
        const std::string valid = valid_region(p);
        EXPECT_EQ(valid_holds(valid, values), all) << engine << "\n" << text << values_text << " " << p.kind << " "
                                             << p.contract << " " << p.name << " valid: " << valid;
        EXPECT_EQ(holds(p.attrs.at("Invalid"), values), !all)
            << engine << "\n" << text << values_text << " " << p.kind << " " << p.contract << " " << p.name;
        holding += all ? 1 : 0;
        ++compared;
      }
    }
  }
  EXPECT_EQ(largest, specs);
  EXPECT_GT(holding, compared / 5) << holding << " of " << compared;
  EXPECT_LT(holding, compared - compared / 5) << holding << " of " << compared;
}

// Random specifications with guarded SUBs and guarded ports (of the system
// and of its stages, whose parameter a connection sets), guarded
// connections, contracts and refining items: checked over the largest-size
// instance, which holds every guarded item, and compared per configuration
// with the refinement check of the instantiated specification.
void guarded_items_campaign(unsigned seed, int specs, bool async)
{
  ScratchDir dir("param_guarded_");
  ASSERT_TRUE(dir.ok);
  auto pick = [&](int n) { return draw_below(seed, n); };
  auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
  int compared = 0;
  int holding = 0;
  const int full = specs;
  specs = zelk_test::campaign_rounds(std::max(3, specs / 6), specs);
  for (int k = 0; k < specs; ++k) {
    const std::pair<std::string, std::string> guards[] = {
        {"n > 1", "n <= 1"}, {"n = 2", "n != 2"}, {"n != 2", "n = 2"}, {"m = 1", "m = 0"}, {"n + m > 2", "n + m <= 2"}};
    const auto& [guard, other] = guards[pick(5)];
    const bool ranged = pick(3) == 0;
    const std::string value = ranged ? "0..n" : "boolean";
    const std::string stage_value = ranged ? "0..q" : "boolean";
    auto flip = [&](const std::string& e) { return ranged ? "n - " + e : "not " + e; };
    const std::string text =
        "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  PARAMETER m : 0..1;\n"
        "  INPUT PORT x : " + value + ";\n  OUTPUT PORT y : " + value + ";\n"
        "  OUTPUT PORT z : " + value + " if m = 1;\n"
        "  CONTRACT c assume : " + one_of({"TRUE", "TRUE", ranged ? "always (x = 0)" : "always (x)"}) +
        "; guarantee : always (" +
        (ranged ? one_of({"y = x", "y = n - x", "y <= x", "x = 0 -> y = 0"})
                : one_of({"y <-> x", "y <-> not x", "y -> x", "x -> y"})) + ");\n"
        "  CONTRACT d if m = 1 assume : TRUE; guarantee : always (" +
        (ranged ? one_of({"z = x", "z = n - x", "z <= n"}) : one_of({"z <-> x", "z <-> not x", "z -> x"})) +
        ");\n" + (async ? " ASYNC REFINEMENT\n" : " REFINEMENT\n") + "  SUB a : Stage;\n  SUB b : Stage if " + guard + ";\n"
        "  CONNECTION a.q := n;\n  CONNECTION a.k := m;\n  CONNECTION b.q := n if " + guard + ";\n"
        "  CONNECTION b.k := 0 if " + guard + ";\n  CONNECTION a.i := x;\n"
        "  CONNECTION b.i := " + one_of({"a.o", "x", flip("a.o")}) + " if " + guard + ";\n"
        "  CONNECTION y := a.o if " + other + ";\n  CONNECTION y := b.o if " + guard + ";\n"
        "  CONNECTION z := " + one_of({"a.o", "a.w"}) + " if m = 1;\n"
        "  CONTRACT c REFINEDBY a.g, b.g if (" + guard + ");\n"
        "  CONTRACT d if m = 1 REFINEDBY " + one_of({"a.g", "a.g, a.h if (m = 1)"}) + ";\n"
        "COMPONENT Stage\n INTERFACE\n  PARAMETER q : 1..3;\n  PARAMETER k : 0..1;\n"
        "  INPUT PORT i : " + stage_value + ";\n  OUTPUT PORT o : " + stage_value + ";\n"
        "  OUTPUT PORT w : " + stage_value + " if k = 1;\n"
        "  CONTRACT g assume : TRUE; guarantee : always (" +
        (ranged ? one_of({"o = i", "o = q - i", "o <= i"}) : one_of({"o <-> i", "o <-> not i", "o -> i"})) + ");\n"
        "  CONTRACT h if k = 1 assume : TRUE; guarantee : always (" +
        (ranged ? one_of({"w = o", "w = q - i"}) : one_of({"w <-> o", "w <-> not i"})) + ");\n";
    std::ofstream("spec.jov") << text;
    const std::string engine = one_of({"bdd", "ic3", "bmc -k 5"});
    std::vector<Check> param;
    std::vector<std::string> configs;
    {
      std::string log;
      ASSERT_NO_FATAL_FAILURE(check_param_logged({"set zelk_discrete_time", "set keep_single_value_vars"}, text, engine, &param, &log));
      EXPECT_NE(log.find("component 'System' is checked over its largest-size instance"),
                std::string::npos)
          << text << log.substr(0, 400);
      ASSERT_NO_FATAL_FAILURE(automatic_configurations({"set zelk_discrete_time", "set keep_single_value_vars"}, "spec.jov", &configs));
    }
    ASSERT_FALSE(param.empty()) << text;
    ASSERT_FALSE(configs.empty());
    for (const std::string& values_text : configs) {
      std::map<std::string, std::string> values;
      ASSERT_NO_FATAL_FAILURE(parse_values(values_text, &values));
      std::vector<Check> plain;
      ASSERT_NO_FATAL_FAILURE(plain_check({"set zelk_discrete_time", "set keep_single_value_vars"}, "spec.jov", values_text, engine, &plain));
      for (const Check& p : param) {
        // An obligation of an item its guards leave out holds.
        bool all = true;
        for (const Check& q : plain) {
          if (q.kind != p.kind || q.contract != p.contract) continue;
          if (p.kind == "environment" && q.name != p.name) continue;
          all = all && (q.attrs.at("value") == "OK" || q.attrs.at("value") == "BOUND_OK");
        }
        const std::string valid = valid_region(p);
        EXPECT_EQ(valid_holds(valid, values), all) << engine << "\n" << text << values_text << " " << p.kind << " "
                                             << p.contract << " " << p.name << " valid: " << valid;
        EXPECT_EQ(holds(p.attrs.at("Invalid"), values), !all)
            << engine << "\n" << text << values_text << " " << p.kind << " " << p.contract << " " << p.name;
        holding += all ? 1 : 0;
        ++compared;
      }
    }
  }
  // Both verdicts are frequent in a campaign of full size or more. A
  // smaller one is too small a sample for that: with
  // ZELK_CAMPAIGN_ROUNDS=4 the obligations that held reached the limit of
  // the check (101 against 101), which says nothing about the verdicts.
  if (specs >= full) {
    EXPECT_GT(holding, compared / 20) << holding << " of " << compared;
    EXPECT_LT(holding, compared - compared / 20) << holding << " of " << compared;
  }
}

TEST(ParamRefinement, GuardedItemsRandomCampaign) { guarded_items_campaign(5573, 24, false); }

// The same in asynchronous refinements: an instance its guard leaves out
// never counts among those of which one moves at every step.
TEST(ParamRefinement, GuardedItemsOfAsynchronousComponentsRandomCampaign) { guarded_items_campaign(7741, 24, true); }

// A real parameter of a guarded SUB: its assumption holds where the
// instance exists. The system's p reaches both instances; the narrow one's
// assumption bounds p only when n = 2, so for n = 1 the wide one may show
// any p up to 4, also when no value satisfies the narrow one's assumption.
TEST(ParamRefinement, RealParameterOfAGuardedSub)
{
  const std::string dir = ::testing::TempDir() + "param_real_guarded_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  struct Case {
    const char* narrow;  // the narrow instance's assumption on q
    const char* bound;   // the system's guarantee x <= bound
    bool ok1, ok2;       // for n = 1, n = 2
  } cases[] = {
      {"q >= 1 & q <= 2", "3", false, true},
      {"q >= 1 & q <= 2", "1.5", false, false},
      {"q >= 1 & q <= 5", "3", false, false},
      {"q >= 1 & q <= 2", "5", true, true},
      // No value for the narrow instance: n = 2 is not admissible, n = 1
      // still is.
      {"q >= 3 & q <= 2", "3", false, false},
  };
  for (const Case& c : cases) {
    const std::string text =
        std::string("COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..2;\n  PARAMETER p : real;\n"
                    "  PARAMETER ASSUMPTIONS p <= 4;\n  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
                    "  CONTRACT c assume : TRUE; guarantee : always (x <= ") + c.bound + ");\n"
        " REFINEMENT\n  SUB a : Wide;\n  SUB b : Narrow if n = 2;\n  CONNECTION a.q := p;\n"
        "  CONNECTION b.q := p if n = 2;\n  CONNECTION a.u := u;\n  CONNECTION b.u := u if n = 2;\n"
        "  CONNECTION x := a.x if n = 1;\n  CONNECTION x := b.x if n = 2;\n"
        "  CONTRACT c REFINEDBY a.g, b.g if (n = 2);\n"
        "COMPONENT Wide\n INTERFACE\n  PARAMETER q : real;\n  PARAMETER ASSUMPTIONS q >= 0 & q <= 4;\n"
        "  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
        "  CONTRACT g assume : TRUE; guarantee : always (x <= q);\n"
        "COMPONENT Narrow\n INTERFACE\n  PARAMETER q : real;\n  PARAMETER ASSUMPTIONS " + c.narrow + ";\n"
        "  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
        "  CONTRACT g assume : TRUE; guarantee : always (x <= q);\n";
    std::ofstream(dir + "/spec.jov") << text;
    std::vector<Check> results;
    ASSERT_NO_FATAL_FAILURE(check_param_in(dir, "ic3", &results));
    ASSERT_EQ(results.size(), 3u) << text;
    const auto& imp = results[0].attrs;
    EXPECT_EQ(imp.at("Summary"), c.ok1 && c.ok2 ? "OK" : "NOT OK") << text << imp.at("Invalid");
    if (!(c.ok1 && c.ok2)) {
      EXPECT_EQ(valid_holds(imp.at("Valid"), {{"n", "1"}}), c.ok1) << text << imp.at("Valid");
      EXPECT_EQ(valid_holds(imp.at("Valid"), {{"n", "2"}}), c.ok2) << text << imp.at("Valid");
      EXPECT_NE(imp.at("Invalid").find(c.ok1 ? "n = 2" : "n = 1"), std::string::npos) << imp.at("Invalid");
    }
    EXPECT_EQ(results[1].attrs.at("Summary"), "OK");
    EXPECT_EQ(results[2].attrs.at("Summary"), "OK");
  }
  system(("rm -rf " + dir).c_str());
}

namespace {

// The time domain the campaigns check in.
std::string g_time_domain = "set zelk_discrete_time";
// The contracts the campaigns compare (all when empty).
std::set<std::string> g_compared_contracts;
// The route the log must show for the system.
std::string g_route = "component 'System' is checked over its largest-size instance";

struct CampaignFigures {
  int compared = 0;
  int holding = 0;
};

// Checks the specification in spec.jov of the current directory once over
// its largest-size instance (which the log must show), then instantiates
// every configuration that automatic instantiation finds, checks it as a
// plain specification with the same engine, and evaluates each region of
// the parametric check on the configuration's values.
void compare_over_configurations(const std::string& text, const std::string& engine, CampaignFigures* figures)
{
  std::ofstream("spec.jov") << text;
  std::vector<Check> param;
  std::vector<std::string> configs;
  {
    std::string log;
    ASSERT_NO_FATAL_FAILURE(check_param_logged({g_time_domain, "set keep_single_value_vars"}, text, engine, &param, &log));
    EXPECT_NE(log.find(g_route), std::string::npos)
        << text << log.substr(0, 600);
    ASSERT_NO_FATAL_FAILURE(automatic_configurations({g_time_domain, "set keep_single_value_vars"}, "spec.jov", &configs));
  }
  ASSERT_FALSE(param.empty()) << text;
  ASSERT_FALSE(configs.empty()) << text;
  for (size_t c = 0; c < configs.size(); ++c) {
    const std::string& values_text = configs[c];
    std::map<std::string, std::string> values;
    ASSERT_NO_FATAL_FAILURE(parse_values(values_text, &values));
    Tool tool;
    ASSERT_EQ(tool.run(g_time_domain), 0);
    ASSERT_EQ(tool.run("set keep_single_value_vars"), 0);
    std::vector<Check> plain;
    if (tool.run("zelk_check_refinement -i instantiated_" + std::to_string(c) + ".jov -a " + engine +
                 " -f xml_no_text -o plain.xml") != 0) {
      // A configuration whose items all have no instance refines nothing.
      const std::string why = tool.take(tool.err);
      ASSERT_NE(why.find("does not contain any contract refinement"), std::string::npos) << text << values_text << why;
    } else {
      plain = parse_results(read("plain.xml"));
    }
    for (const Check& p : param) {
      if (!g_compared_contracts.empty() && g_compared_contracts.count(p.contract.substr(0, p.contract.find('['))) == 0) {
        continue;
      }
      // An obligation of an item that the configuration leaves out holds.
      // A configuration in which no item of a clause has an instance has
      // no such refinement once instantiated: the parametric check asks
      // the empty refinement there, which the plain one cannot.
      int matched = 0;
      const bool all = plain_holds(p, plain, true, &matched);
      if (p.kind == "implementation" && matched == 0) continue;
      const std::string valid = valid_region(p);
      EXPECT_EQ(valid_holds(valid, values), all) << engine << "\n" << text << values_text << " " << p.kind << " "
                                           << p.contract << " " << p.name << " valid: " << valid;
      EXPECT_EQ(holds(p.attrs.at("Invalid"), values), !all)
          << engine << "\n" << text << values_text << " " << p.kind << " " << p.contract << " " << p.name;
      figures->holding += all ? 1 : 0;
      ++figures->compared;
    }
  }
}

// A campaign in a fresh directory: `specs` specifications from `make`
// (given a random pick), each compared over its configurations; both
// verdicts must be frequent.
void run_campaign(const char* name, unsigned seed, int specs,
                  const std::function<std::string(const std::function<int(int)>&)>& make, const char* engines[],
                  int engine_count)
{
  ScratchDir dir(name);
  ASSERT_TRUE(dir.ok);
  auto pick = [&](int n) { return draw_below(seed, n); };
  CampaignFigures figures;
  const int full = specs;
  specs = zelk_test::campaign_rounds(std::max(1, specs / 10), specs);
  for (int k = 0; k < specs && !::testing::Test::HasFatalFailure(); ++k) {
    const std::string text = make(pick);
    compare_over_configurations(text, engines[k % engine_count], &figures);
  }
  printf("%s: %d of %d hold\n", name, figures.holding, figures.compared);
  // Both verdicts are frequent in a campaign of full size or more (a
  // smaller sample, set by ZELK_CAMPAIGN_ROUNDS, may well hold throughout).
  if (specs >= full) {
    EXPECT_GT(figures.holding, figures.compared / 10) << figures.holding << " of " << figures.compared;
    EXPECT_LT(figures.holding, figures.compared - figures.compared / 10) << figures.holding << " of " << figures.compared;
  }
}

const char* kBddAndBmc[] = {"bdd", "bmc -k 5"};

}  // namespace

// Connections that read definitions of sub-components (of a plain SUB and
// of elements of an array of them), whose bodies read the sub-components'
// parameters, which connections set.
TEST(ParamRefinement, ConnectionsReadingDefinitionsOfSubComponentsRandomCampaign)
{
  run_campaign("param_subdefs_", 4421, 20, [](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n" +
           std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
           "  INPUT PORT x : 0..3;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
           "  CONTRACT c assume : " + one_of({"TRUE", "always (x < 3)", "always (x >= 1)"}) + "; guarantee : always (" +
           one_of({"y <-> x = n", "y -> x = n", "y -> x >= 1", "y <-> x < n", "x = 0 -> not y"}) + ");\n"
           "  CONTRACT d assume : TRUE; guarantee : always (" +
           one_of({"z -> x < n", "z <-> x < n", "z -> x < 3", "z -> x > 0", "z <-> x + 1 >= n"}) + ");\n"
           " REFINEMENT\n  SUB s : Stage;\n  SUB r : array(n) of Stage;\n"
           "  CONNECTION s.k := " + one_of({"n", "n", "1", "4 - n"}) + ";\n"
           "  CONNECTION r[i].k := " + one_of({"n", "n - i", "i + 1"}) + " for 0 <= i < n;\n"
           "  CONNECTION s.i := x;\n  CONNECTION r[i].i := x for 0 <= i < n;\n"
           "  CONNECTION y := " + one_of({"s.full", "s.low", "s.full & r[0].full"}) + ";\n"
           "  CONNECTION z := " + one_of({"r[0].low", "r[n - 1].low", "r[0].high", "s.low"}) + ";\n"
           "  CONTRACT c REFINEDBY s.g;\n  CONTRACT d REFINEDBY r[i].g for 0 <= i < n;\n"
           "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : 0..3;\n  OUTPUT PORT o : 0..3;\n"
           "  DEFINE full := o = k;\n  DEFINE low := o < k;\n  DEFINE high := next(o) + 1 >= k;\n"
           "  CONTRACT g assume : TRUE; guarantee : always (" +
           one_of({"o = i", "o = i", "next(o) = i", "o <= i"}) + ");\n";
  }, kBddAndBmc, 2);
}

// Port arrays of two dimensions whose element ranges read parameters (of
// the system, and of stages sized by the system's parameter), also driven
// by connections over index ranges: every element that may exist keeps the
// range its configuration gives it.
TEST(ParamRefinement, TwoDimensionalPortRangesRandomCampaign)
{
  run_campaign("param_twodim_", 6113, 20, [](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    // The stages' outer or inner level may have k elements.
    const int shape = pick(4);
    const bool sized = shape == 0;
    const std::string stage_w = sized ? "array(k) of array(2) of 0..k"
                                : shape == 1 ? "array(2) of array(k) of 0..k" : "array(2) of array(2) of 0..k";
    const std::string row = sized ? "0" : one_of({"0", "1"});
    const std::string column = shape == 1 ? "0" : "1";
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n" +
           std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
           "  INPUT PORT x : 0..n;\n  OUTPUT PORT t : array(2) of array(2) of 0..n;\n  OUTPUT PORT y : 0..n;\n"
           "  OUTPUT PORT v : array(n) of 0..n;\n"
           "  CONTRACT c assume : " + one_of({"TRUE", "TRUE", "always (x > 0)"}) + "; guarantee : always (" +
           one_of({"t[0][1] = x", "t[1][0] <= x", "y <= t[0][0]", "t[0][0] < n", "t[1][1] <= n", "y <= n",
                   "y = n -> t[1][1] = n", "t[0][0] <= x", "v[n - 1] = x", "v[0] < n"}) + ");\n"
           " REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION s[i].k := n for 0 <= i < n;\n"
           "  CONNECTION s[i].i := x for 0 <= i < n;\n" +
           (shape == 2 && pick(2) == 0
                ? std::string("  CONNECTION t[i][j] := s[0].w[i][j] for 0 <= i < 2, 0 <= j < 2;\n")
                : "  CONNECTION t[0][j] := s[0].w[0][" + std::string(shape == 1 ? "0" : "j") + "] for 0 <= j < 2;\n"
                  "  CONNECTION t[1][0] := s[" + one_of({"0", "n - 1"}) + "].w[" + row + "][0];\n"
                  "  CONNECTION t[1][1] := s[0].w[" + row + "][" + column + "];\n") +
           "  CONNECTION v[i] := s[i].w[0][0] for 0 <= i < n;\n"
           "  CONNECTION y := s[n - 1].w[" + row + "][" + one_of({"0", column}) + "];\n"
           "  CONTRACT c REFINEDBY " + one_of({"s[i].g for 0 <= i < n", "s[0].g"}) + ";\n"
           "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : 0..k;\n  OUTPUT PORT w : " + stage_w +
           ";\n  CONTRACT g assume : TRUE; guarantee : always (" +
           one_of({"w[0][0] = i", "w[0][" + column + "] <= i", "w[0][0] = i & w[0][" + column + "] = i",
                   "w[0][" + column + "] = k", "w[0][0] < k", "w[" + row + "][" + column + "] = i",
                   "w[" + row + "][0] + 1 >= i"}) + ");\n";
  }, kBddAndBmc, 2);
}

// REFINEDBY items over two bounds (guards may tie the second to the first's
// variable; several tuples may name one contract, and guards read both
// variables; a configuration may leave an item without instances), next to
// plain items: every obligation against those of the instantiated items.
TEST(ParamRefinement, ItemsOverSeveralBoundsRandomCampaign)
{
  run_campaign("param_bounds_", 3307, 24, [](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    auto item = [&] {
      return one_of({"s[j].g if (i <= j) (for 0 <= i < m, 0 <= j < n)", "s[i].g (for 0 <= i < n, 0 <= j < m)",
                     "s[j].g if (i <= j) (for 1 <= i < m, 0 <= j < n)", "s[i].g if (j = 0) (for 0 <= i < n, 0 <= j < m)",
                     "s[i].g if (i + j != 1) (for 0 <= i < n, 0 <= j < m)", "s[i + j].g (for 0 <= i < m, 0 <= j < n - 1)"});
    };
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  PARAMETER m : 1..2;\n"
           "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n"
           "  CONTRACT c assume : " + one_of({"always (x)", "always (x)", "TRUE"}) + "; guarantee : " +
           one_of({"always (y)", "always (x -> y)", "always (y -> x)"}) + ";\n"
           "  CONTRACT d assume : TRUE; guarantee : " + one_of({"always (x -> y)", "always (y -> x)", "TRUE"}) + ";\n"
           " REFINEMENT\n  SUB s : array(n) of Stage;\n  SUB e : Stage;\n  CONNECTION e.i := x;\n"
           "  CONNECTION s[0].i := x;\n" +
           one_of({"  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n", "  CONNECTION s[i].i := x for 1 <= i < n;\n",
                   "  CONNECTION s[i].i := not s[i - 1].o for 1 <= i < n;\n"}) +
           "  CONNECTION y := s[n - 1].o;\n"
           "  CONTRACT c REFINEDBY " + item() + ";\n"
           "  CONTRACT d REFINEDBY " + one_of({"e.g, ", ""}) + item() + ";\n"
           "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
           "  CONTRACT g assume : " + one_of({"TRUE", "always (i)", "always (i)", "always (i -> next(i))"}) +
           "; guarantee : " + one_of({"always (o)", "always (o <-> i)", "always (i -> o)", "always (o -> i)"}) + ";\n";
  }, kBddAndBmc, 2);
}

// Items that name members of contract families of sub-components (whose
// number of members a connection sets per element of an array of them),
// over one and two bounds, in synchronous and asynchronous refinements.
TEST(ParamRefinement, ContractFamiliesOfSubComponentsRandomCampaign)
{
  run_campaign("param_subfamilies_", 2203, 24, [](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    const int members = pick(3);
    const std::string k = members == 0 ? "n" : members == 1 ? "n - i" : "i + 1";
    auto item = [&] {
      if (members == 0) return one_of({"s[i].h[j] (for 0 <= i < n, 0 <= j < n)", "s[i].h[0] for 0 <= i < n",
                                       "s[n - 1].h[n - 1]", "s[i].h[j] if (i != j) (for 0 <= i < n, 0 <= j < n)"});
      if (members == 1) return one_of({"s[i].h[j] if (i + j < n) (for 0 <= i < n, 0 <= j < n)", "s[0].h[j] for 0 <= j < n",
                                       "s[i].h[0] for 0 <= i < n"});
      return one_of({"s[i].h[j] if (j <= i) (for 0 <= i < n, 0 <= j < n)", "s[i].h[i] for 0 <= i < n", "s[i].h[0] for 0 <= i < n"});
    };
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n" +
           std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
           "  INPUT PORT x : 0..3;\n  OUTPUT PORT y : 0..3;\n"
           "  CONTRACT c assume : " + one_of({"always (x >= 1)", "TRUE", "always (x >= n)"}) + "; guarantee : always (" +
           one_of({"y >= n", "y >= 1", "y >= x", "y >= 2"}) + ");\n" +
           (pick(4) == 0 ? " ASYNC REFINEMENT\n" : " REFINEMENT\n") +
           "  SUB s : array(n) of Stage;\n  CONNECTION s[i].k := " + k + " for 0 <= i < n;\n"
           "  CONNECTION s[0].i := x;\n  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n"
           "  CONNECTION y := s[n - 1].o;\n"
           "  CONTRACT c REFINEDBY " + item() + one_of({"", ", s[0].g"}) + ";\n"
           "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : 0..3;\n  OUTPUT PORT o : 0..3;\n"
           "  CONTRACT g assume : TRUE; guarantee : always (o >= i);\n"
           "  CONTRACT h[j] (for all j, 0 <= j < k) assume : " +
           one_of({"always (i >= j)", "TRUE", "always (i >= j + 1)", "always (i >= 1)"}) + "; guarantee : always (" +
           one_of({"o >= j + 1", "o >= j", "o >= i", "j < 1 -> o >= 1", "o >= k", "o >= i + j"}) + ");\n";
  }, kBddAndBmc, 2);
}

// Real parameters in asynchronous refinements, and assumptions on real
// parameters below the direct sub-components (joined through the plain
// connections that set them, also through an expression and under every
// element of an array): the system's p reaches an assumption r >= low
// (r = p, or r = 2 * p against 2 * low), which decides whether
// x <= 2.1 refines x <= p + 0.6. With low = 1.5 it holds for every p; with
// low = 1 it fails exactly for p below 1.5.
TEST(ParamRefinement, RealParametersOfAsynchronousAndDeepAssumptions)
{
  const std::string dir = ::testing::TempDir() + "param_real_deep_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  struct Shape {
    const char* name;
    bool async;
    int depth;      // 1: the stage's own assumption; 2: its leaf's
    bool array;     // the stages are an array of n
    bool doubled;   // the leaf gets r := 2 * q and assumes r >= 2 * low
  } shapes[] = {
      {"async stage", true, 1, false, false},  {"async stages", true, 1, true, false},
      {"deep", false, 2, false, false},        {"deep doubled", false, 2, false, true},
      {"deep array", false, 2, true, false},   {"async deep array", true, 2, true, false},
  };
  for (const Shape& sh : shapes) {
    for (const std::string low : {"1.5", "1"}) {
      const std::string bound = sh.doubled ? (low == "1" ? "2" : "3") : low;
      const std::string stage_assumption = sh.depth == 1 ? "  PARAMETER ASSUMPTIONS q >= " + low + ";\n" : "";
      std::string text = std::string("COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..2;\n  PARAMETER p : real;\n"
                                     "  PARAMETER ASSUMPTIONS p >= 0.5 & p <= 3;\n  INPUT PORT u : real;\n"
                                     "  OUTPUT PORT x : real;\n"
                                     "  CONTRACT c assume : TRUE; guarantee : always (x <= p + 0.6);\n") +
                         (sh.async ? " ASYNC REFINEMENT\n" : " REFINEMENT\n") +
                         (sh.array ? "  SUB s : array(n) of Stage;\n  CONNECTION s[i].q := p for 0 <= i < n;\n"
                                     "  CONNECTION s[i].u := u for 0 <= i < n;\n  CONNECTION x := s[n - 1].x;\n"
                                     "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n"
                                   : "  SUB s : Stage;\n  CONNECTION s.q := p;\n  CONNECTION s.u := u;\n"
                                     "  CONNECTION x := s.x;\n  CONTRACT c REFINEDBY s.g;\n") +
                         "COMPONENT Stage\n INTERFACE\n  PARAMETER q : real;\n" + stage_assumption +
                         "  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
                         "  CONTRACT g assume : TRUE; guarantee : always (x <= 2.1);\n";
      if (sh.depth == 2) {
        text += std::string(" REFINEMENT\n  SUB l : Leaf;\n  CONNECTION l.r := ") + (sh.doubled ? "2 * q" : "q") +
                ";\n  CONNECTION l.u := u;\n  CONNECTION x := l.x;\n  CONTRACT g REFINEDBY l.h;\n"
                "COMPONENT Leaf\n INTERFACE\n  PARAMETER r : real;\n  PARAMETER ASSUMPTIONS r >= " + bound + ";\n"
                "  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
                "  CONTRACT h assume : TRUE; guarantee : always (x <= 2.1);\n";
      }
      std::ofstream(dir + "/spec.jov") << text;
      for (const std::string engine : {"ic3", "bmc -k 4"}) {
        Tool tool;
        ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
        ASSERT_EQ(tool.run("zelk_check_param_refinement -i " + dir + "/spec.jov -a " + engine + " -f xml_no_text -o " +
                           dir + "/param.xml"),
                  0)
            << sh.name << "\n" << text << tool.take(tool.err);
        const std::vector<Check> results = parse_results(read(dir + "/param.xml"));
        ASSERT_FALSE(results.empty()) << text;
        const auto& imp = results[0].attrs;
        if (low == "1.5") {
          EXPECT_EQ(imp.at("Summary"), engine == "ic3" ? "OK" : "BOUND OK") << sh.name << " " << engine << "\n"
                                                                            << text << imp.at("Invalid");
          continue;
        }
        ASSERT_EQ(imp.at("Summary"), "NOT OK") << sh.name << " " << engine << "\n" << text;
        const double p = real_value(imp.at("Invalid"), "p");
        EXPECT_GE(p, 1) << sh.name << " " << imp.at("Invalid");
        EXPECT_LT(p, 1.5) << sh.name << " " << imp.at("Invalid");
        for (size_t k = 1; k < results.size(); ++k) {
          EXPECT_NE(results[k].attrs.at("Summary"), "NOT OK") << sh.name << " " << results[k].contract;
        }
      }
    }
  }
  system(("rm -rf " + dir).c_str());
}

// The constructs together: an array of stages whose member count a
// connection sets, a guarded SUB beside it, connections that read
// definitions of the stages, items over two bounds, members of the stages'
// contract families and guarded items, in synchronous and asynchronous
// refinements (checked by bounded model checking, which keeps the
// asynchronous ones fast).
TEST(ParamRefinement, ConstructsTogetherRandomCampaign)
{
  const char* engines[] = {"bmc -k 5"};
  run_campaign("param_together_", 8819, 16, [](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    const bool async = pick(5) < 2;
    const std::pair<std::string, std::string> guards[] = {{"n > 1", "n <= 1"}, {"m = 1", "m = 0"}, {"n != 2", "n = 2"}};
    const auto& [guard, other] = guards[pick(3)];
    const std::string k = one_of({"n", "2", "m + 1"});
    const std::string items = one_of({"s[i].g for 0 <= i < n", "s[i].h[j] (for 0 <= i < n, 0 <= j < " + k + ")",
                                      "s[i].h[0] for 0 <= i < n", "s[j].g if (i <= j) (for 0 <= i < m + 1, 0 <= j < n)",
                                      "s[i].g if (i != 1) for 0 <= i < n"});
    const std::string items2 = one_of({"b.g if (" + guard + ")", "b.h[0] if (" + guard + ")", ""});
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  PARAMETER m : 0..1;\n"
           "  INPUT PORT x : 0..3;\n  OUTPUT PORT y : 0..3;\n  OUTPUT PORT z : boolean;\n"
           "  CONTRACT c assume : " + one_of({"always (x >= 1)", "TRUE", "always (x = 3)"}) + "; guarantee : always (" +
           one_of({"y >= 1", "y >= x", "y <= x", "z -> y >= 1", "y >= m"}) + ");\n"
           "  CONTRACT d assume : TRUE; guarantee : always (" +
           one_of({"z -> x >= 1", "z <-> x >= 2", "z -> y >= 1"}) + ");\n" +
           (async ? " ASYNC REFINEMENT\n" : " REFINEMENT\n") +
           "  SUB s : array(n) of Stage;\n  SUB b : Stage if " + guard + ";\n"
           "  CONNECTION s[i].k := " + k + " for 0 <= i < n;\n  CONNECTION b.k := 1 if " + guard + ";\n"
           "  CONNECTION b.i := x if " + guard + ";\n  CONNECTION s[0].i := x;\n"
           "  CONNECTION s[i].i := " + one_of({"s[i - 1].o", "x"}) + " for 1 <= i < n;\n" +
           (items2.empty() ? "  CONNECTION y := " + one_of({"s[n - 1].o", "s[0].o"}) + ";\n"
                           : "  CONNECTION y := " + one_of({"s[n - 1].o", "s[0].o"}) + " if " + other +
                                 ";\n  CONNECTION y := b.o if " + guard + ";\n") +
           "  CONNECTION z := " + one_of({"s[0].high", "s[n - 1].high", "s[0].low"}) + ";\n"
           "  CONTRACT c REFINEDBY " + items + (items2.empty() ? "" : ", " + items2) + ";\n"
           "  CONTRACT d REFINEDBY " + one_of({"s[0].g", "s[i].g for 0 <= i < n", "s[0].h[0]"}) + ";\n"
           "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : 0..3;\n  OUTPUT PORT o : 0..3;\n"
           "  DEFINE high := o >= k;\n  DEFINE low := o < k;\n"
           "  CONTRACT g assume : " + one_of({"TRUE", "always (i >= 1)"}) + "; guarantee : always (" +
           one_of({"o >= i", "o = i", "o >= 1", "o <= i"}) + ");\n"
           "  CONTRACT h[j] (for all j, 0 <= j < k) assume : " + one_of({"always (i >= j)", "TRUE", "always (i >= 1)"}) +
           "; guarantee : always (" + one_of({"o >= j + 1", "o >= i", "o >= k"}) + ");\n";
  }, engines, 1);
}

// Definitions of the refinement and constraints that read the parameters,
// the array of stages (over iterative formulas and indexes that read the
// parameters) and what parametric connections drive; the definitions are
// read by connections, by the constraint and by each other, in synchronous
// and asynchronous refinements.
std::string refinement_definitions_spec(const std::function<int(int)>& pick)
{
  auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
  const bool async = pick(4) == 0;
  const std::string all = one_of({"big_and(for 0 <= i < n, s[i].o)", "big_or(for 0 <= i < n, s[i].o)",
                                  "s[n - 1].o", "count(for 0 <= i < n, s[i].o) >= n - 1", "s[0].o & n > 1"});
  const std::string constraint =
      one_of({"", "always (x -> last)", "always (last -> x)", "always (n = 2 -> x)", "always (s[0].i -> s[0].o)",
              "always (x | y | n = 3)", "always (big_and(for 0 <= i < n, s[i].i -> s[i].o))", "always (mid or not x)", "in the future (x)"});
  return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n" +
         std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
         "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
         "  CONTRACT c assume : " + one_of({"TRUE", "always (x)", "always (not x)"}) + "; guarantee : always (" +
         one_of({"y <-> x", "y -> x", "x -> y", "y"}) + ");\n"
         "  CONTRACT d assume : TRUE; guarantee : always (" + one_of({"z -> x", "z <-> y", "x -> z", "z"}) + ");\n" +
         (async ? " ASYNC REFINEMENT\n" : " REFINEMENT\n") +
         "  SUB s : array(n) of Stage;\n"
         "  DEFINE last := " + all + ";\n"
         "  DEFINE mid := " + one_of({"last & x", "s[0].o | last", "n = 1 | s[0].o"}) + ";\n"
         "  CONNECTION s[0].i := x;\n"
         "  CONNECTION s[i].i := " + one_of({"s[i - 1].o", "x", "last"}) + " for 1 <= i < n;\n"
         "  CONNECTION y := " + one_of({"last", "s[n - 1].o", "mid"}) + ";\n"
         "  CONNECTION z := " + one_of({"mid", "last", "s[0].o"}) + ";\n"
         "  CONTRACT c REFINEDBY " + one_of({"s[i].g for 0 <= i < n", "s[0].g"}) + ";\n"
         "  CONTRACT d REFINEDBY s[i].g for 0 <= i < n;\n" +
         (constraint.empty() ? "" : "  CONSTRAINT " + constraint + ";\n") +
         "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
         "  CONTRACT g assume : " + one_of({"TRUE", "always (i)", "TRUE"}) + "; guarantee : always (" +
         one_of({"o <-> i", "o -> i", "i -> o", "o <-> not i"}) + ");\n";
}

TEST(ParamRefinement, RefinementDefinitionsAndConstraintsRandomCampaign)
{
  const char* engines[] = {"bdd", "bmc -k 5", "bmc -k 5"};
  run_campaign("param_refdefs_", 9127, 30, refinement_definitions_spec, engines, 3);
}

// The same over timed and hybrid time.
TEST(ParamRefinement, TimedAndHybridRandomCampaign)
{
  const char* engines[] = {"ic3", "bmc -k 4"};
  for (const char* domain : {"set zelk_timed", "unset zelk_discrete_time"}) {
    g_time_domain = domain;
    run_campaign("param_timed_", 4243, 12, refinement_definitions_spec, engines, 2);
  }
  g_time_domain = "set zelk_discrete_time";
}

// Behaviours of the refinement (a variable with INIT, TRANS, INVAR and
// FAIRNESS, and one whose range reads the parameter) that read the parameters, the array of stages over iterative
// formulas and indexes, what parametric connections drive and definitions
// of the refinement; the variable drives stages and outputs.
TEST(ParamRefinement, BehavioursRandomCampaign)
{
  const char* engines[] = {"bdd", "bmc -k 5", "bdd"};
  run_campaign("param_behaviours_", 5519, 30, [](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    const bool async = pick(5) == 0;
    const std::string trans =
        one_of({"next(v) <-> big_and(for 0 <= i < n, s[i].o)", "next(v) <-> s[n - 1].o", "next(v) <-> (y | n = 1)",
                "next(v) <-> not v", "next(v) <-> last", "v -> next(v)", "next(v) <-> count(for 0 <= i < n, s[i].o) > 1"});
    std::string items = "  INIT " + one_of({"v", "not v", "v <-> x"}) + ";\n  TRANS " + trans + ";\n";
    if (pick(2) == 0) items += "  INVAR " + one_of({"v -> x", "y -> v", "n > 1 -> (v <-> s[0].o)", "last -> v"}) + ";\n";
    if (pick(3) == 0) items += "  FAIRNESS " + one_of({"v", "not v", "s[n - 1].o"}) + ";\n";
    // A variable whose range reads the parameter.
    const bool ranged = pick(2) == 0;
    if (ranged) {
      items += "  VAR w : " + one_of({"0..n", "n..3", "1..n"}) + ";\n  INIT " +
               one_of({"w = n - 1", "w <= 1", "TRUE"}) + ";\n  TRANS " + one_of({"next(w) = w", "next(w) >= w", "TRUE"}) +
               ";\n";
    }
    const std::string z = ranged ? one_of({"v", "s[0].o", "w >= 2", "w = n - 1"}) : one_of({"v", "s[0].o", "last"});
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n" +
           std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
           "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
           "  CONTRACT c assume : " + one_of({"TRUE", "always (x)", "always (not x)"}) + "; guarantee : " +
           one_of({"always (y -> x)", "always (x -> y)", "always (y)", "always (in the future y)"}) + ";\n"
           "  CONTRACT d assume : TRUE; guarantee : always (" + one_of({"z -> x", "z <-> y", "x -> z", "z"}) + ");\n" +
           (async ? " ASYNC REFINEMENT\n" : " REFINEMENT\n") +
           "  SUB s : array(n) of Stage;\n  VAR v : boolean;\n" + items +
           "  DEFINE last := " + one_of({"s[n - 1].o", "big_or(for 0 <= i < n, s[i].o)", "v & x"}) + ";\n"
           "  CONNECTION s[0].i := " + one_of({"x", "v", "x & v"}) + ";\n"
           "  CONNECTION s[i].i := " + one_of({"s[i - 1].o", "v", "x"}) + " for 1 <= i < n;\n"
           "  CONNECTION y := " + one_of({"s[n - 1].o", "v", "last"}) + ";\n"
           "  CONNECTION z := " + z + ";\n"
           "  CONTRACT c REFINEDBY " + one_of({"s[i].g for 0 <= i < n", "s[0].g"}) + ";\n"
           "  CONTRACT d REFINEDBY s[i].g for 0 <= i < n;\n"
           "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
           "  CONTRACT g assume : " + one_of({"TRUE", "always (i)", "TRUE"}) + "; guarantee : always (" +
           one_of({"o <-> i", "o -> i", "i -> o", "o <-> not i"}) + ");\n";
  }, engines, 3);
}

// Real parameters of components checked configuration by configuration (a
// behaviour variable whose type reads n keeps the component off the
// largest-size instance) and over the largest-size instance whose size
// 4 - n the largest values do not maximise, in discrete, timed and hybrid
// time: every stage guarantees x <= c * q + d with q := p, and p in [a, b + n];
// the system's x <= e holds for configuration n exactly when the largest
// value of c * p + d on [a, b + n] is at most e. The regions split on n; a
// violation's p lies in its configuration's interval and breaks x <= e.
TEST(ParamRefinement, RealParametersConfigurationByConfigurationRandomCampaign)
{
  const std::string dir = ::testing::TempDir() + "param_real_configs_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  unsigned seed = 7351;
  auto pick = [&](int lo, int hi) { return lo + draw_below(seed, hi - lo + 1); };
  const char* domains[] = {"set zelk_discrete_time", "set zelk_timed", "unset zelk_discrete_time"};
  int holding = 0;
  int compared = 0;
  for (int k = 0; k < zelk_test::campaign_rounds(4, 24); ++k) {
    const int domain = k % 3;
    const bool by_configurations = (k / 3) % 2 == 0;
    const int a = pick(-3, 1);
    const int b = a + pick(-1, 2);
    const int c = pick(-2, 2);
    const int d = pick(-3, 3);
    const int e = pick(-4, 6);
    const bool skip_two = pick(0, 2) == 0;
    const std::string size = by_configurations ? "n" : "4 - n";
    const std::string text =
        "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  PARAMETER p : real;\n"
        "  PARAMETER ASSUMPTIONS p >= " + std::to_string(a) + " & p <= " + std::to_string(b) + " + n" +
        (skip_two ? " & n != 2" : "") + ";\n  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
        "  CONTRACT c assume : TRUE; guarantee : always (x <= " + std::to_string(e) + ");\n"
        " REFINEMENT\n  SUB s : array(" + size + ") of Sat;\n" + (by_configurations ? "  VAR w : 0..n;\n" : "") +
        "  CONNECTION s[i].u := u for 0 <= i < " + size + ";\n  CONNECTION s[i].q := p for 0 <= i < " + size + ";\n"
        "  CONNECTION x := s[0].x;\n  CONTRACT c REFINEDBY s[i].g for 0 <= i < " + size + ";\n"
        "COMPONENT Sat\n INTERFACE\n  PARAMETER q : real;\n  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
        "  CONTRACT g assume : TRUE; guarantee : always (x <= " + std::to_string(c) + " * q + " + std::to_string(d) +
        ");\n";
    std::ofstream(dir + "/spec.jov") << text;
    Tool tool;
    ASSERT_EQ(tool.run(domains[domain]), 0);
    ASSERT_EQ(tool.run("zelk_check_param_refinement -i " + dir + "/spec.jov -a ic3 -f xml_no_text -o " + dir +
                       "/param.xml"),
              0)
        << text << tool.take(tool.err);
    const std::vector<Check> results = parse_results(read(dir + "/param.xml"));
    ASSERT_EQ(results.size(), 2u) << text;
    const auto& imp = results[0].attrs;
    for (int n = 1; n <= 3; ++n) {
      if (skip_two && n == 2) continue;
      if (a > b + n) continue;  // no value of p: not a configuration
      const bool ok = std::max(c * a, c * (b + n)) + d <= e;
      holding += ok;
      ++compared;
      const std::map<std::string, std::string> values{{"n", std::to_string(n)}};
      EXPECT_EQ(valid_holds(imp.at("Valid"), values), ok) << domains[domain] << " n = " << n << "\n" << text << imp.at("Valid");
      if (ok) continue;
      // The violation of this configuration: its cube names n and p.
      bool found = false;
      for (const std::string& cube : split(imp.at("Invalid"), '|')) {
        if (!std::regex_search(cube, std::regex("(^|[ (])n = " + std::to_string(n) + "\\b"))) continue;
        found = true;
        const double v = real_value(cube, "p");
        EXPECT_GE(v, a) << cube << "\n" << text;
        EXPECT_LE(v, b + n) << cube << "\n" << text;
        EXPECT_GT(c * v + d, e) << cube << "\n" << text;
      }
      EXPECT_TRUE(found) << domains[domain] << " n = " << n << "\n" << text << imp.at("Invalid");
    }
    EXPECT_EQ(results[1].attrs.at("Summary"), "OK") << text;
  }
  printf("real parameters configuration by configuration: %d of %d hold\n", holding, compared);
  EXPECT_GT(holding, 0);
  EXPECT_LT(holding, compared);
  system(("rm -rf " + dir).c_str());
}

// A real parameter below the direct sub-components that no connection
// sets takes its values there, unseen by the problem: its assumption only
// has to admit some value. With none the component has no admissible
// assignment; an assumption that also reads a value set from above is
// refused.
TEST(ParamRefinement, RealParametersChosenBelowTheProblem)
{
  const std::string dir = ::testing::TempDir() + "param_real_below_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  auto spec = [](const std::string& leaf_assumption, bool set_from_above) {
    return std::string("COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..2;\n  PARAMETER p : real;\n"
                       "  PARAMETER ASSUMPTIONS p >= 0.5 & p <= 3;\n  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
                       "  CONTRACT c assume : TRUE; guarantee : always (x <= p + 0.6);\n"
                       " REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION s[i].u := u for 0 <= i < n;\n"
                       "  CONNECTION s[i].q := p for 0 <= i < n;\n  CONNECTION x := s[n - 1].x;\n"
                       "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n"
                       "COMPONENT Stage\n INTERFACE\n  PARAMETER q : real;\n  INPUT PORT u : real;\n"
                       "  OUTPUT PORT x : real;\n  CONTRACT g assume : TRUE; guarantee : always (x <= 2.1);\n"
                       " REFINEMENT\n  SUB l : Leaf;\n  CONNECTION l.u := u;\n  CONNECTION x := l.x;\n") +
           (set_from_above ? "  CONNECTION l.w := q;\n" : "") +
           "  CONTRACT g REFINEDBY l.h;\n"
           "COMPONENT Leaf\n INTERFACE\n  PARAMETER r : real;\n  PARAMETER w : real;\n"
           "  PARAMETER ASSUMPTIONS " + leaf_assumption + ";\n  INPUT PORT u : real;\n  OUTPUT PORT x : real;\n"
           "  CONTRACT h assume : TRUE; guarantee : always (x <= 2.1);\n";
  };
  struct Case {
    std::string text;
    const char* error;  // none: checked
  } cases[] = {
      {spec("r >= 1 & r <= 2 & w <= r", false), nullptr},
      {spec("r >= 3 & r <= 2", false), "unable to find assignments that satisfy the parameters assumptions"},
      {spec("r >= 1 & w <= r", true), "cannot be kept as frozen variables"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir + "/spec.jov") << c.text;
    Tool tool;
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    const int rc = tool.run("zelk_check_param_refinement -i " + dir + "/spec.jov -a ic3 -f xml_no_text -o " + dir +
                            "/param.xml");
    const std::string err = tool.take(tool.err);
    if (c.error != nullptr) {
      EXPECT_EQ(rc, 1) << c.text;
      EXPECT_NE(err.find(c.error), std::string::npos) << c.text << err;
      continue;
    }
    ASSERT_EQ(rc, 0) << c.text << err;
    // x <= 2.1 refines x <= p + 0.6 exactly for p >= 1.5.
    const std::vector<Check> results = parse_results(read(dir + "/param.xml"));
    ASSERT_FALSE(results.empty()) << c.text;
    const auto& imp = results[0].attrs;
    ASSERT_EQ(imp.at("Summary"), "NOT OK") << c.text;
    const double p = real_value(imp.at("Invalid"), "p");
    EXPECT_GE(p, 0.5) << imp.at("Invalid");
    EXPECT_LT(p, 1.5) << imp.at("Invalid");
  }
  system(("rm -rf " + dir).c_str());
}

// Arrays of stages and port arrays (also an inner level) whose sizes the
// largest parameter values do not maximise (4 - n, n + 1 - m, 3 - m) or do (n, n + m), with
// the connections, items and outputs over them: the largest-size instance
// has every array at its largest size over the configurations.
TEST(ParamRefinement, SizesTheLargestValuesDoNotMaximiseRandomCampaign)
{
  const char* engines[] = {"bdd", "bmc -k 5"};
  int made = 0;
  run_campaign("param_sizes_", 6607, 24, [&made](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    const std::string k = one_of({"4 - n", "n + 1 - m", "3 - m", "n", "n + m"});
    const bool async = pick(5) == 0;
    // A port of two levels, the inner one sized by k, in some of those
    // checked by bounded model checking (decision diagrams grow slow with
    // its elements).
    const bool levels = made++ % 2 == 1 && pick(2) == 0;
    const std::string u_read = levels ? one_of({"u[1][" + k + " - 1] -> x", "u[0][0] <-> t[0]"}) : "t[0] <-> y";
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  PARAMETER m : 0..1;\n" +
           std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
           "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
           "  OUTPUT PORT t : array(" + k + ") of boolean;\n" +
           (levels ? "  OUTPUT PORT u : array(2) of array(" + k + ") of boolean;\n" : "") +
           "  CONTRACT c assume : " + one_of({"TRUE", "always (x)", "always (not x)"}) + "; guarantee : always (" +
           one_of({"y <-> x", "y -> x", "x -> y", "y", "t[0] -> x", "t[" + k + " - 1] <-> y", u_read}) + ");\n"
           "  CONTRACT d assume : TRUE; guarantee : always (" + one_of({"z -> x", "z <-> y", "x -> z", "z"}) + ");\n" +
           (async ? " ASYNC REFINEMENT\n" : " REFINEMENT\n") +
           "  SUB s : array(" + k + ") of Stage;\n"
           "  CONNECTION t[i] := s[i].o for 0 <= i < " + k + ";\n" +
           (levels ? "  CONNECTION u[j][i] := " + one_of({"s[i].o", "x"}) + " for 0 <= j < 2, 0 <= i < " + k + ";\n"
                   : std::string()) +
           "  CONNECTION s[0].i := x;\n"
           "  CONNECTION s[i].i := " + one_of({"s[i - 1].o", "x", "not s[i - 1].o"}) + " for 1 <= i < " + k + ";\n"
           "  CONNECTION y := " + one_of({"s[" + k + " - 1].o", "s[0].o", "big_and(for 0 <= i < " + k + ", s[i].o)"}) +
           ";\n  CONNECTION z := " + one_of({"s[0].o", "big_or(for 0 <= i < " + k + ", s[i].o)", "s[" + k + " - 1].o"}) +
           ";\n  CONTRACT c REFINEDBY " + one_of({"s[i].g for 0 <= i < " + k, "s[0].g"}) + ";\n"
           "  CONTRACT d REFINEDBY s[i].g for 0 <= i < " + k + ";\n"
           "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
           "  CONTRACT g assume : " + one_of({"TRUE", "always (i)", "TRUE"}) + "; guarantee : always (" +
           one_of({"o <-> i", "o -> i", "i -> o", "o <-> not i"}) + ");\n";
  }, engines, 2);
}

// Arrays of sub-components whose type has an array of its own, sized by a
// parameter that a connection sets per element, with a port array of the
// same size that the system reads: the system's obligations against those
// of every instantiated configuration (the inner type is checked over its
// own configurations).
TEST(ParamRefinement, ArraysOfComponentsWithArraysRandomCampaign)
{
  const char* engines[] = {"bdd", "bmc -k 5"};
  g_compared_contracts = {"c", "d"};
  run_campaign("param_nested_", 3911, 20, [](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n" +
           std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
           "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
           "  CONTRACT c assume : " + one_of({"TRUE", "always (x)"}) + "; guarantee : always (" +
           one_of({"y -> x", "x -> y", "y <-> x"}) + ");\n"
           "  CONTRACT d assume : TRUE; guarantee : always (" + one_of({"z -> x", "z <-> y", "x -> z"}) + ");\n"
           " REFINEMENT\n  SUB s : array(n) of Mid;\n"
           "  CONNECTION s[i].k := " + one_of({"n - i", "n", "i + 1", "2"}) + " for 0 <= i < n;\n"
           "  CONNECTION s[0].i := x;\n  CONNECTION s[i].i := " + one_of({"s[i - 1].o", "x"}) + " for 1 <= i < n;\n"
           "  CONNECTION y := s[n - 1].o;\n"
           "  CONNECTION z := " + one_of({"s[0].w[0]", "s[n - 1].w[0]", "s[0].o"}) + ";\n"
           "  CONTRACT c REFINEDBY s[i].m for 0 <= i < n;\n"
           "  CONTRACT d REFINEDBY " + one_of({"s[i].m for 0 <= i < n", "s[0].m, s[i].v for 0 <= i < n"}) + ";\n"
           "COMPONENT Mid\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
           "  OUTPUT PORT w : array(k) of boolean;\n"
           "  CONTRACT m assume : TRUE; guarantee : always (" + one_of({"o -> i", "o <-> i", "i -> o"}) + ");\n"
           "  CONTRACT v assume : TRUE; guarantee : always (" + one_of({"w[0] -> i", "w[0] <-> o", "w[k - 1] -> o"}) +
           ");\n REFINEMENT\n  SUB t : array(k) of Leaf;\n  CONNECTION t[0].i := i;\n"
           "  CONNECTION t[j].i := t[j - 1].o for 1 <= j < k;\n  CONNECTION w[j] := t[j].o for 0 <= j < k;\n"
           "  CONNECTION o := t[k - 1].o;\n  CONTRACT m REFINEDBY t[j].h for 0 <= j < k;\n"
           "  CONTRACT v REFINEDBY t[j].h for 0 <= j < k;\n"
           "COMPONENT Leaf\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
           "  CONTRACT h assume : TRUE; guarantee : always (" + one_of({"o -> i", "o <-> i"}) + ");\n";
  }, engines, 2);
  g_compared_contracts.clear();
}

// Behaviour variables whose types read the parameter other than as the
// ends of a range: arrays over parametric indexes (of parametric element
// types too), enumerations of parameter values, ranges whose ends are
// expressions. The largest-size instance declares each with a type that
// holds every configuration's values and keeps it in its configuration's;
// a value only some configurations allow (w = 2 of {0, n}) fails exactly
// there.
static std::string behaviour_types_spec(const std::function<int(int)>& pick)
{
  auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
  struct Var {
    const char* type;
    std::initializer_list<std::string> reads;
  };
  const Var vars[] = {
      {"array 0..n of boolean", {"w[n]", "big_or(for 0 <= i <= n, w[i])", "count(for 0 <= i <= n, w[i]) >= 3"}},
      {"{0, n}", {"w = 2", "w > 1", "w = n", "w = 0"}},
      {"-n..(2 * n)", {"w < -2", "w > 4", "w = n", "w <= -n"}},
      {"array 0..(n - 1) of 0..n", {"w[0] >= 2", "w[n - 1] = 3", "big_or(for 0 <= i < n, w[i] = 2)", "w[0] = n"}},
      {"array n..3 of {0, n}", {"w[3] = 2", "w[n] > 1", "big_and(for n <= i <= 3, w[i] = 1)", "w[3] = n"}},
      {"array (2) of array 0..n of {5, n}", {"w[1][n] = 3", "w[0][0] < 5", "w[1][n - 1] = 2"}},
  };
  const Var& v = vars[pick((int)(sizeof vars / sizeof vars[0]))];
  const std::string reads = one_of(v.reads);
  const bool async = pick(5) == 0;
  std::string items = "  VAR w : " + std::string(v.type) + ";\n";
  if (pick(2) == 0) items += "  INVAR " + one_of({"(" + reads + ") -> x", "x -> (" + reads + ")"}) + ";\n";
  if (pick(3) == 0) items += "  TRANS " + one_of({"(" + reads + ") -> next(" + reads + ")", "next(x) -> (" + reads + ")"}) + ";\n";
  // A connection names the variable whole; its elements are read through a
  // definition.
  const bool elements = reads.find('[') != std::string::npos;
  if (elements) items += "  DEFINE r := " + reads + ";\n";
  return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n" +
         std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
         "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
         "  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
         "  CONTRACT d assume : " + one_of({"TRUE", "always (x)", "always (not x)"}) + "; guarantee : " +
         one_of({"always (not z)", "always (z -> x)", "in the future z", "always (x -> z)", "always (z)"}) + ";\n" +
         (async ? " ASYNC REFINEMENT\n" : " REFINEMENT\n") + "  SUB s : array(n) of Stage;\n" + items +
         "  CONNECTION s[0].i := x;\n  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n"
         "  CONNECTION y := s[n - 1].o;\n  CONNECTION z := " + (elements ? std::string("r") : reads) + ";\n"
         "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n  CONTRACT d REFINEDBY s[i].g for 0 <= i < n;\n"
         "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
         "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
}

TEST(ParamRefinement, BehaviourVariableTypesRandomCampaign)
{
  const char* engines[] = {"bdd", "bmc -k 5"};
  run_campaign("param_var_types_", 9157, 30, behaviour_types_spec, engines, 2);
}

// The same over timed and hybrid time.
TEST(ParamRefinement, BehaviourVariableTypesTimedAndHybridRandomCampaign)
{
  const char* engines[] = {"bmc -k 4"};
  for (const char* domain : {"set zelk_timed", "unset zelk_discrete_time"}) {
    g_time_domain = domain;
    run_campaign("param_var_types_timed_", 2671, 8, behaviour_types_spec, engines, 1);
  }
  g_time_domain = "set zelk_discrete_time";
}

// Words whose widths read the parameter: the largest-size instance
// declares them with the largest width and keeps each one's value as its
// configuration's word has it (zero- or sign-extended), the arithmetic
// wrapping at the configuration's width (a counter of n bits returns to 0
// after 2^n - 1).
static std::string varying_words_spec(const std::function<int(int)>& pick)
{
  auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
  auto fill = [](std::string s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
  };
  const int kind = pick(3);
  std::string type, trans, init, invar, read;
  if (kind != 1) {
    const std::string w = kind == 0 ? "n" : "(n + 1)";
    const std::string k = kind == 0 ? "3" : "4";
    type = "unsigned word[" + w + "]";
    trans = one_of({"next(w) = (w + ONE)", "next(w) = (w - ONE)", "next(w) = (w * u)", "next(w) = (w << 1)",
                    "next(w) = (w >> 1)", "next(w) = (x ? w + u : w)", "next(u) = (u + w)",
                    "next(w) = (w - u * ONE)"});
    init = one_of({"w = ZERO", "w = u", "w = (ZERO - ONE)"});
    invar = one_of({"w != u", "u = ONE", "w * u = ZERO", "u <= w"});
    read = one_of({"w = ZERO", "w > u", "w[0:0] = 0ud1_1", "toint(w) >= 2", "toint(w) >= 4", "sizeof(w) = 3",
                   "w[" + w + " - 1:" + w + " - 1] = 0ud1_1", "w[" + w + " - 1:0] = u", "toint(w[" + w + " - 1:0]) >= 2",
                   "extend(w, " + k + " - " + w + ") = 0ud" + k + "_7", "toint(w + ONE) = 0", "(w + ONE) < w",
                   "toint(signed(w)) < 0"});
    for (std::string* f : {&trans, &init, &invar, &read}) {
      *f = fill(fill(*f, "ZERO", "uwconst(0, " + w + ")"), "ONE", "uwconst(1, " + w + ")");
    }
  } else {
    type = "signed word[n]";
    trans = one_of({"next(w) = (w + u)", "next(w) = (w - u)", "next(w) = (-w)", "next(w) = (w >> 1)", "next(w) = (w << 1)",
                    "next(w) = (w * u)", "next(w) = (x ? w - u : u)"});
    init = one_of({"w = swconst(0, n)", "w = u", "w = swconst(-1, n)"});
    invar = one_of({"w != u", "u = swconst(-1, n)", "u < w"});
    read = one_of({"w < swconst(0, n)", "toint(w) <= -2", "toint(w) >= 2", "w = swconst(-1, n)",
                   "unsigned(w) = uwconst(1, n)", "toint(unsigned(w)) >= 2", "extend(w, 3 - n) = swconst(-3, 3)",
                   "toint(w + u) >= 3"});
  }
  std::string items = "  VAR w : " + type + ";\n  VAR u : " + type + ";\n";
  if (pick(3) != 0) items += "  TRANS " + trans + ";\n";
  if (pick(2) == 0) items += "  INIT " + init + ";\n";
  if (pick(3) == 0) items += "  INVAR " + invar + ";\n";
  const bool async = pick(5) == 0;
  return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n" +
         std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
         "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
         "  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
         "  CONTRACT d assume : " + one_of({"TRUE", "always (x)"}) + "; guarantee : " +
         one_of({"always (not z)", "in the future z", "always (z -> x)", "always (z)"}) + ";\n" +
         (async ? " ASYNC REFINEMENT\n" : " REFINEMENT\n") + "  SUB s : array(n) of Stage;\n" + items +
         "  CONNECTION s[0].i := x;\n  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n"
         "  CONNECTION y := s[n - 1].o;\n  CONNECTION z := " + read + ";\n"
         "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n  CONTRACT d REFINEDBY s[i].g for 0 <= i < n;\n"
         "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
         "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
}

TEST(ParamRefinement, WordsOfSeveralWidthsRandomCampaign)
{
  run_campaign("param_words_", 4409, 40, varying_words_spec, kBddAndBmc, 2);
}

// Words of several widths where the rewrite keeps no meaning of theirs (a
// resizing, an array of such words): the component is checked configuration by configuration,
// with the same verdicts. A connection may not name an element of a
// behaviour variable array under a number (w[1] is declared only once the
// refinement's variables are, after the connections' names are checked, in
// a component without parameters as well): the elements are read through a
// definition.
TEST(ParamRefinement, WordsOfSeveralWidthsWithoutAWidenedType)
{
  g_route = "component 'System' is checked configuration by configuration";
  run_campaign("param_var_fallback_", 4409, 6, [](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    const std::string items =
        pick(2) == 0 ? "  VAR w : unsigned word[n];\n  CONNECTION z := " +
                           one_of({"resize(w, 2) = 0ud2_1", "resize(w, 1) = 0ud1_1"}) + ";\n"
                     : "  VAR w : array 0..1 of unsigned word[n];\n  DEFINE r := " +
                           one_of({"w[0] != uwconst(0, n)", "w[1] >= uwconst(1, n)"}) + ";\n  CONNECTION z := r;\n";
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
           "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
           "  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
           "  CONTRACT d assume : TRUE; guarantee : " + one_of({"always (not z)", "in the future z"}) + ";\n"
           " REFINEMENT\n  SUB s : array(n) of Stage;\n" + items +
           "  CONNECTION s[0].i := x;\n  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n"
           "  CONNECTION y := s[n - 1].o;\n"
           "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n  CONTRACT d REFINEDBY s[i].g for 0 <= i < n;\n"
           "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
           "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
  }, kBddAndBmc, 2);
  g_route = "component 'System' is checked over its largest-size instance";
}

// Each element of an array of words of several widths, read through a
// definition, under a guarantee that fails in every configuration and one
// that holds in some: the configurations' verdicts.
TEST(ParamRefinement, ElementsOfAnArrayOfWordsOfSeveralWidths)
{
  ScratchDir dir("param_word_elements_");
  ASSERT_TRUE(dir.ok);
  g_route = "component 'System' is checked configuration by configuration";
  CampaignFigures figures;
  for (const char* read : {"w[0] != uwconst(0, n)", "w[1] >= uwconst(1, n)"}) {
    for (const char* guarantee : {"always (not z)", "in the future z"}) {
      const std::string text =
          "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
          "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
          "  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
          "  CONTRACT d assume : TRUE; guarantee : " + std::string(guarantee) + ";\n"
          " REFINEMENT\n  SUB s : array(n) of Stage;\n  VAR w : array 0..1 of unsigned word[n];\n"
          "  DEFINE r := " + std::string(read) + ";\n  CONNECTION z := r;\n"
          "  CONNECTION s[0].i := x;\n  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n"
          "  CONNECTION y := s[n - 1].o;\n"
          "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n  CONTRACT d REFINEDBY s[i].g for 0 <= i < n;\n"
          "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
          "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
      for (const char* engine : kBddAndBmc) {
        ASSERT_NO_FATAL_FAILURE(compare_over_configurations(text, engine, &figures));
      }
    }
  }
  g_route = "component 'System' is checked over its largest-size instance";
  EXPECT_GT(figures.holding, 0);
  EXPECT_LT(figures.holding, figures.compared);
}

// The component's connections are applied to the obligations after those of
// the largest-size instance, which reads a word whose width reads a
// parameter over the largest width: applied as the component has it, the
// bit selection w[n - 1:n - 1] reaches the model with positions that are
// not constants and the command stops with a type error.
TEST(ParamRefinement, BitSelectionOverAParameterInAConnection)
{
  ScratchDir dir("param_bit_selection_");
  ASSERT_TRUE(dir.ok);
  CampaignFigures figures;
  const std::string text =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  PARAMETER ASSUMPTIONS n != 2;\n"
      "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
      "  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
      "  CONTRACT d assume : TRUE; guarantee : always (z -> x);\n"
      " REFINEMENT\n  SUB s : array(n) of Stage;\n  VAR w : unsigned word[n];\n  VAR u : unsigned word[n];\n"
      "  INIT w = u;\n  INVAR u <= w;\n"
      "  CONNECTION s[0].i := x;\n  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n"
      "  CONNECTION y := s[n - 1].o;\n  CONNECTION z := w[n - 1:n - 1] = 0ud1_1;\n"
      "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n  CONTRACT d REFINEDBY s[i].g for 0 <= i < n;\n"
      "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
      "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
  for (const char* engine : kBddAndBmc) {
    ASSERT_NO_FATAL_FAILURE(compare_over_configurations(text, engine, &figures));
  }
  EXPECT_GT(figures.compared, 0);
}

// A configuration in which a refined contract has no refining instance is
// refined by the empty set on both routes: over the largest-size instance,
// and configuration by configuration (the same refinement with a word
// whose width reads the parameter, which the rewrite does not widen). The
// implementation fails there unless the guarantee is valid; the
// environment obligations, having no instance to ask, hold.
TEST(ParamRefinement, EmptyRefinementOnBothRoutes)
{
  ScratchDir dir("param_empty_routes_");
  ASSERT_TRUE(dir.ok);
  struct Route {
    const char* word;  // the extra word, or nothing
    const char* route;
  };
  const Route routes[] = {
      {"", "component 'System' is checked over its largest-size instance"},
      {"  VAR w : unsigned word[n];\n  CONNECTION z := resize(w, 1) = 0ud1_1;\n",
       "component 'System' is checked configuration by configuration"},
  };
  struct Case {
    const char* bound;      // of the refining item
    const char* guarantee;  // of the system
    const char* empty;      // the configurations without instances, or nothing
  };
  const Case cases[] = {
      {"1 <= i < n", "y -> x", "n = 1"},
      {"1 <= i < n", "y -> y", ""},  // a valid guarantee holds on the empty set too
      {"2 <= i < n", "y -> x", "n = 1 | n = 2"},
      {"0 <= i < n", "y -> x", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<Check>> results;
    for (const Route& r : routes) {
      const std::string text = std::string("COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n") +
                               "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
                               "  CONTRACT c assume : TRUE; guarantee : always (" + c.guarantee + ");\n"
                               " REFINEMENT\n  SUB s : array(n) of Stage;\n" + r.word +
                               "  CONNECTION s[i].i := x for 0 <= i < n;\n  CONNECTION y := s[n - 1].o;\n"
                               "  CONTRACT c REFINEDBY s[i].g for " + c.bound + ";\n"
                               "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
                               "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
      std::ofstream("spec.jov") << text;
      std::vector<Check> param;
      std::string log;
      ASSERT_NO_FATAL_FAILURE(check_param_logged({"set zelk_discrete_time"}, text, "bdd", &param, &log));
      EXPECT_NE(log.find(r.route), std::string::npos) << text << log.substr(0, 600);
      ASSERT_EQ(param.size(), 2u) << text;
      for (int n = 1; n <= 3; ++n) {
        const std::map<std::string, std::string> values{{"n", std::to_string(n)}};
        const bool empty = *c.empty != '\0' && holds(c.empty, values);
        EXPECT_EQ(holds(param[0].attrs.at("Invalid"), values), empty) << text << "n = " << n;
        EXPECT_FALSE(holds(param[1].attrs.at("Invalid"), values)) << text << "n = " << n;
      }
      results.push_back(param);
    }
    // The regions are compared per configuration above (the failing
    // configurations are listed in the order the checks find them).
    for (size_t j = 0; j < results[0].size() && j < results[1].size(); ++j) {
      EXPECT_EQ(results[0][j].attrs.at("Summary"), results[1][j].attrs.at("Summary"))
          << c.bound << " " << c.guarantee << " " << results[0][j].kind;
    }
  }
}

// Behaviour arrays whose index ranges read the parameter, compared as a
// whole (w = u, w != u, next(w) = u, in the behaviour, in connections and
// in definitions): the largest-size instance compares only the elements
// each configuration has. Comparing the extra elements too would let
// w != u hold through an element the configuration lacks.
static std::string whole_arrays_spec(const std::function<int(int)>& pick)
{
  auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
  struct Type {
    const char* decl;
    const char* lo;   // first index (every configuration's)
    const char* hi;   // last index
    const char* el;   // a boolean read of element I of W
    const char* sub;  // a whole sub-array of W, or empty
  };
  const Type types[] = {
      {"array 0..n of boolean", "0", "n", "W[I]", ""},
      {"array 1..n of 0..2", "1", "n", "W[I] = 2", ""},
      {"array (n - 1)..2 of {0, n}", "n - 1", "2", "W[I] > 1", ""},
      {"array 0..1 of array 0..n of boolean", "0", "1", "W[I][n]", "W[1]"},
  };
  const Type& t = types[pick((int)(sizeof types / sizeof types[0]))];
  auto fill = [](std::string s, const std::string& w, const std::string& i) {
    for (size_t at; (at = s.find('W')) != std::string::npos;) s.replace(at, 1, w);
    for (size_t at; (at = s.find('I')) != std::string::npos;) s.replace(at, 1, i);
    return s;
  };
  const std::string index = one_of({t.lo, t.hi});
  const std::string el_w = "(" + fill(t.el, "w", index) + ")";
  const std::string el_u = "(" + fill(t.el, "u", index) + ")";
  const std::string all_same = "big_and(for " + std::string(t.lo) + " <= i <= " + t.hi + ", " +
                               fill(t.el, "w", "i") + " <-> " + fill(t.el, "u", "i") + ")";
  const std::string sub = *t.sub != '\0' ? " | " + fill(t.sub, "w", "") + " = " + fill(t.sub, "u", "") : "";
  std::string items = "  VAR w : " + std::string(t.decl) + ";\n  VAR u : " + t.decl + ";\n";
  if (pick(3) != 0) {
    items += "  INVAR " + one_of({"w != u", "w = u", "x -> w != u", "(w = u) -> x", "w != u" + sub}) + ";\n";
  }
  if (pick(2) == 0) {
    items += "  TRANS " + one_of({"next(w) = u", "next(w) != w", "next(u) = (x ? w : u)", "x -> next(w) = next(u)"}) +
             ";\n";
  }
  if (pick(3) == 0) items += "  INIT " + one_of({"w = u", "w != u"}) + ";\n";
  const bool by_define = pick(4) == 0;
  if (by_define) items += "  DEFINE same := w = u;\n";
  std::string z = one_of({std::string(by_define ? "same" : "w = u"), "w != u & x", all_same, "!" + all_same,
                          el_w + " & !" + el_u, el_w + " <-> " + el_u});
  // A connection names the variables whole; their elements are read
  // through a definition.
  if (z.find('[') != std::string::npos) {
    items += "  DEFINE r := " + z + ";\n";
    z = "r";
  }
  const bool async = pick(5) == 0;
  return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n" +
         std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
         "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
         "  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
         "  CONTRACT d assume : " + one_of({"TRUE", "always (x)", "always (not x)"}) + "; guarantee : " +
         one_of({"always (not z)", "always (z -> x)", "in the future z", "always (x -> z)", "always (z)"}) + ";\n" +
         (async ? " ASYNC REFINEMENT\n" : " REFINEMENT\n") + "  SUB s : array(n) of Stage;\n" + items +
         "  CONNECTION s[0].i := x;\n  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n"
         "  CONNECTION y := s[n - 1].o;\n  CONNECTION z := " + z + ";\n"
         "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n  CONTRACT d REFINEDBY s[i].g for 0 <= i < n;\n"
         "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
         "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
}

TEST(ParamRefinement, BehaviourArraysReadWholeRandomCampaign)
{
  run_campaign("param_whole_arrays_", 6781, 30, whole_arrays_spec, kBddAndBmc, 2);
}

// Arrays compared whole and words of several widths over timed and hybrid
// time.
TEST(ParamRefinement, WholeArraysAndWordsTimedAndHybridRandomCampaign)
{
  const char* engines[] = {"bmc -k 4"};
  for (const char* domain : {"set zelk_timed", "unset zelk_discrete_time"}) {
    g_time_domain = domain;
    run_campaign("param_words_timed_", 3319, 8, varying_words_spec, engines, 1);
    run_campaign("param_whole_arrays_timed_", 5101, 8, whole_arrays_spec, engines, 1);
  }
  g_time_domain = "set zelk_discrete_time";
}

// Port arrays whose sizes read the parameter, of the component and of a
// sub-component, compared as a whole in contracts and connections: the
// largest-size instance compares only the elements each configuration
// has (a guarantee (t != r) -> z, z the disjunction over the configuration's
// elements, holds in every configuration).
TEST(ParamRefinement, PortArraysComparedWholeRandomCampaign)
{
  run_campaign("param_whole_ports_", 2957, 120, [](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n" +
           std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
           "  INPUT PORT x : boolean;\n  INPUT PORT t : array(n) of boolean;\n  INPUT PORT r : array(n) of boolean;\n"
           "  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
           "  CONTRACT c assume : " + one_of({"TRUE", "always (t = r)", "always (t != r)", "always (x)"}) +
           "; guarantee : " +
           one_of({"always (y <-> (t = r))", "always ((t != r) -> y)", "always (y -> x)", "always (y -> t = r)",
                   "always ((t != r) -> z)", "always (z -> t = r)"}) + ";\n"
           "  CONTRACT d assume : TRUE; guarantee : " + one_of({"always (z)", "always (not z)", "always (z -> y)"}) +
           ";\n REFINEMENT\n  SUB s : Stage;\n  CONNECTION s.k := n;\n  CONNECTION s.i := x;\n"
           "  CONNECTION s.a[j] := " + one_of({"r[j]", "t[j]", "!r[j]"}) + " for 0 <= j < n;\n"
           "  CONNECTION y := s.o;\n  CONNECTION z := " +
           one_of({"t = r", "t != r & x", "big_or(for 0 <= j < n, t[j] != r[j])", "t[0] & !r[0]", "s.w = s.v",
                   "s.w != s.v | x", "s.w = t"}) + ";\n"
           "  CONTRACT c REFINEDBY s.h;\n  CONTRACT d REFINEDBY s.h;\n"
           "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : boolean;\n"
           "  INPUT PORT a : array(k) of boolean;\n  OUTPUT PORT w : array(k) of boolean;\n"
           "  OUTPUT PORT v : array(k) of boolean;\n  OUTPUT PORT o : boolean;\n"
           "  CONTRACT h assume : " + one_of({"TRUE", "always (a != w)", "always (i)"}) + "; guarantee : always (" +
           one_of({"o <-> (w = v)", "(w != v) -> o", "w = a & (o -> i)", "o <-> (a = v & i)", "w != v"}) + ");\n";
  }, kBddAndBmc, 2);
}

// The same for port arrays of the elements of an array of sub-components,
// each sized by its own parameter: an element chosen by a parametric index
// (s[n - 1].w = s[n - 1].v) is compared with its own size.
TEST(ParamRefinement, PortArraysOfInstancesComparedWholeRandomCampaign)
{
  run_campaign("param_whole_instance_ports_", 8209, 40, [](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n" +
           std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
           "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
           "  CONTRACT c assume : TRUE; guarantee : always (" + one_of({"z -> y", "y -> z", "z", "not z", "y"}) + ");\n"
           "  CONTRACT d assume : " + one_of({"TRUE", "always (x)"}) + "; guarantee : always (" +
           one_of({"z <-> y", "z -> x", "y -> x"}) + ");\n"
           " REFINEMENT\n  SUB s : array(n) of Stage;\n"
           "  CONNECTION s[i].k := " + one_of({"i + 1", "n - i", "n", "3 - i"}) + " for 0 <= i < n;\n"
           "  CONNECTION s[i].i := x for 0 <= i < n;\n  CONNECTION y := s[n - 1].o;\n"
           "  CONNECTION z := " +
           one_of({"s[n - 1].w = s[n - 1].v", "s[0].w != s[0].v", "big_or(for 0 <= i < n, s[i].w != s[i].v)",
                   "big_and(for 0 <= i < n, s[i].w = s[i].v)"}) + ";\n"
           "  CONTRACT c REFINEDBY s[i].h for 0 <= i < n;\n  CONTRACT d REFINEDBY s[i].h for 0 <= i < n;\n"
           "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : boolean;\n"
           "  OUTPUT PORT w : array(k) of boolean;\n  OUTPUT PORT v : array(k) of boolean;\n  OUTPUT PORT o : boolean;\n"
           "  CONTRACT h assume : TRUE; guarantee : always (" +
           one_of({"o <-> (w = v)", "o -> (w != v)", "w != v", "(w = v) -> (o & i)", "o -> i"}) + ");\n";
  }, kBddAndBmc, 2);
}

// Port arrays of two different elements of an array of sub-components
// compared as a whole (s[0].v = s[n - 1].w), where the elements' sizes
// differ in the largest-size instance but agree in every configuration:
// each configuration compares the elements both have.
TEST(ParamRefinement, PortArraysOfDifferentInstancesComparedWholeRandomCampaign)
{
  run_campaign("param_cross_instance_ports_", 6421, 24, [](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n" +
           std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
           "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
           "  CONTRACT c assume : TRUE; guarantee : always (" + one_of({"z -> y", "y -> z", "z", "not z"}) + ");\n"
           "  CONTRACT d assume : " + one_of({"TRUE", "always (x)"}) + "; guarantee : always (" +
           one_of({"z <-> y", "z -> x", "y -> x"}) + ");\n"
           " REFINEMENT\n  SUB s : array(n) of Stage;\n"
           "  CONNECTION s[0].k := n;\n  CONNECTION s[i].k := " + one_of({"i + 1", "n"}) + " for 1 <= i < n;\n"
           "  CONNECTION s[i].i := x for 0 <= i < n;\n  CONNECTION y := s[n - 1].o;\n"
           "  CONNECTION z := " +
           one_of({"s[0].v = s[n - 1].w", "s[n - 1].w = s[0].v", "s[n - 1].w != s[0].w | x",
                   "s[0].v = s[n - 1].v & s[0].w != s[n - 1].w"}) + ";\n"
           "  CONTRACT c REFINEDBY s[i].h for 0 <= i < n;\n  CONTRACT d REFINEDBY s[i].h for 0 <= i < n;\n"
           "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : boolean;\n"
           "  OUTPUT PORT w : array(k) of boolean;\n  OUTPUT PORT v : array(k) of boolean;\n  OUTPUT PORT o : boolean;\n"
           "  CONTRACT h assume : TRUE; guarantee : always (" +
           one_of({"o <-> (w = v)", "o -> (w != v)", "w != v", "(w = v) -> (o & i)", "o -> i"}) + ");\n";
  }, kBddAndBmc, 2);
}

// Where such elements' sizes differ in some configuration, that
// configuration does not type-check (arrays of different sizes compared
// as a whole have the error type, without a message of the type checker):
// the component is checked configuration by configuration, which reports
// it, as checking the configuration itself does.
TEST(ParamRefinement, PortArraysOfDifferentSizesComparedWholeAreRefused)
{
  ScratchDir dir("param_cross_sizes_");
  ASSERT_TRUE(dir.ok);
  std::ofstream("spec.jov")
      << "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
         "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
         "  CONTRACT c assume : TRUE; guarantee : always (z -> y);\n"
         " REFINEMENT\n  SUB s : array(n) of Stage;\n"
         "  CONNECTION s[i].k := i + 1 for 0 <= i < n;\n  CONNECTION s[i].i := x for 0 <= i < n;\n"
         "  CONNECTION y := s[n - 1].o;\n  CONNECTION z := s[n - 1].w = s[0].v;\n"
         "  CONTRACT c REFINEDBY s[i].h for 0 <= i < n;\n"
         "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : boolean;\n"
         "  OUTPUT PORT w : array(k) of boolean;\n  OUTPUT PORT v : array(k) of boolean;\n  OUTPUT PORT o : boolean;\n"
         "  CONTRACT h assume : TRUE; guarantee : always (o <-> (w = v));\n";
  for (const char* engine : {"bdd", "bmc -k 3"}) {
    Tool tool;
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    EXPECT_EQ(tool.run(std::string("zelk_check_param_refinement -i spec.jov -a ") + engine), 1);
    const std::string err = tool.take(tool.err);
    EXPECT_NE(err.find("unable to instantiate component 'System'"), std::string::npos) << err;
    EXPECT_EQ(err.find("outside of allowed range"), std::string::npos) << err;
  }
}

// Elements of an element chosen by a parameter (s[n - 1]) at indexes that
// read the parameter too: over the largest-size instance, each index takes
// the values of the configurations that choose the element. Under an
// iterative formula (big_or over j < n), the instance for j = 2 reads
// s[n - 1].w[2] only where 2 < n, that is s[2].w[2] (s[0] and s[1] have no
// element 2): all three are checked once, and agree with the
// configurations.
TEST(ParamRefinement, ElementsOfAnElementChosenByAParameter)
{
  ScratchDir dir("param_chosen_element_");
  ASSERT_TRUE(dir.ok);
  CampaignFigures figures;
  // z and the values of n for which c's implementation fails (z reads
  // elements that o does not bound).
  struct Case {
    const char* z;
    std::set<int> c_fails;
  };
  const Case cases[] = {{"s[n - 1].w[n - 1]", {}},
                        {"big_or(for 0 <= j < n, s[n - 1].w[j])", {2, 3}},
                        {"s[n - 1].w[n - 1] & s[0].w[0] & s[n - 1].w[0]", {}}};
  for (const auto& [z, c_fails] : cases) {
    const std::string text =
        "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
        "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
        "  CONTRACT c assume : TRUE; guarantee : always (z -> y);\n"
        "  CONTRACT d assume : TRUE; guarantee : always (z -> x);\n"
        " REFINEMENT\n  SUB s : array(n) of Stage;\n"
        "  CONNECTION s[i].k := i + 1 for 0 <= i < n;\n  CONNECTION s[i].i := x for 0 <= i < n;\n"
        "  CONNECTION y := s[n - 1].o;\n  CONNECTION z := " + std::string(z) + ";\n"
        "  CONTRACT c REFINEDBY s[i].h for 0 <= i < n;\n  CONTRACT d REFINEDBY s[i].h for 0 <= i < n;\n"
        "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : boolean;\n"
        "  OUTPUT PORT w : array(k) of boolean;\n  OUTPUT PORT o : boolean;\n"
        "  CONTRACT h assume : TRUE; guarantee : always (w[k - 1] -> o);\n";
    for (const char* engine : {"bdd", "bmc -k 3"}) {
      compare_over_configurations(text, engine, &figures);
      // d's implementation fails for every n.
      int seen = 0;
      for (const Check& p : parse_results(read("param.xml"))) {
        if (p.kind != "implementation") continue;
        ++seen;
        for (int n = 1; n <= 3; ++n) {
          EXPECT_EQ(holds(p.attrs.at("Invalid"), {{"n", std::to_string(n)}}), p.contract == "d" || c_fails.count(n) != 0)
              << engine << " " << z << " " << p.contract << " n = " << n;
        }
      }
      EXPECT_EQ(seen, 2);
    }
  }
}

// Random iterative formulas (and connections over index ranges) that read
// elements of elements chosen by the parameter: s[n - 1] or s[0] has n
// elements in w, s[j] or s[n - 1 - j] has j + 1, so each instance of an
// iteration reads elements that only the configurations passing its range
// test have. Every one is checked once over the largest-size instance.
TEST(ParamRefinement, ElementsChosenUnderIterativeFormulasRandomCampaign)
{
  const char* engines[] = {"bdd", "bmc -k 5"};
  run_campaign("param_chosen_iter_", 7129, 30, [](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    // k := i + 1: s[n - 1] is the full element, s[j] has j + 1 elements;
    // k := n - i the other way round.
    const bool rising = pick(2) == 0;
    const std::string full = rising ? "s[n - 1]" : "s[0]";
    const std::string part = rising ? "s[j]" : "s[n - 1 - j]";
    const std::string reads = one_of({
        "big_or(for 0 <= j < n, " + full + ".w[j])",
        "count(for 0 <= j < n, " + full + ".w[j]) >= 2",
        "big_and(for 0 <= j < n, " + full + ".w[j] -> x)",
        "big_or(for 0 <= j < n, " + part + ".w[j])",
        "big_or(for 0 <= j < n, big_and(for 0 <= m <= j, " + part + ".w[m]))",
        "big_or(for 0 <= j < n, big_or(for j <= m < n, " + full + ".w[m] & " + part + ".w[j]))",
        "big_or(for 1 <= j < n, " + full + ".w[j] & !" + full + ".w[j - 1])",
    });
    // (the refining contracts of an asynchronous refinement read no
    // iterative formula)
    const bool async = pick(5) == 0;
    const std::string h = async ? one_of({"w[k - 1] -> o", "w[0] <-> o"})
                                : one_of({"w[k - 1] -> o", "w[0] <-> o", "big_and(for 0 <= j < k, w[j] -> i)",
                                          "count(for 0 <= j < k, w[j]) < 2"});
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n" +
           std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
           "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
           "  OUTPUT PORT u : array(n) of boolean;\n"
           "  CONTRACT c assume : TRUE; guarantee : always (" + one_of({"z -> y", "y -> z"}) + ");\n"
           "  CONTRACT d assume : " + one_of({"TRUE", "always (x)", "always (not x)"}) + "; guarantee : always (" +
           one_of({"z -> x", "x -> z", "not z", "z", "u[n - 1] -> x", "big_or(for 0 <= j < n, u[j] & !z)"}) +
           ");\n" + (async ? " ASYNC REFINEMENT\n" : " REFINEMENT\n") +
           "  SUB s : array(n) of Stage;\n"
           "  CONNECTION s[i].k := " + std::string(rising ? "i + 1" : "n - i") + " for 0 <= i < n;\n"
           "  CONNECTION s[i].i := " + one_of({"x", "!x"}) + " for 0 <= i < n;\n"
           "  CONNECTION y := " + full + ".o;\n"
           "  CONNECTION u[j] := " + one_of({full + ".w[j]", part + ".w[j]", part + ".w[0]"}) + " for 0 <= j < n;\n"
           "  CONNECTION z := " + reads + ";\n"
           "  CONTRACT c REFINEDBY s[i].h for 0 <= i < n;\n"
           "  CONTRACT d REFINEDBY s[i].h for 0 <= i < n;\n"
           "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : boolean;\n"
           "  OUTPUT PORT w : array(k) of boolean;\n  OUTPUT PORT o : boolean;\n"
           "  CONTRACT h assume : TRUE; guarantee : always (" +
           h + ");\n";
  }, engines, 2);
}

// Port arrays of sub-components whose sizes the largest parameter values do
// not maximise: the instance's parameter that sizes them is set by a
// connection to 4 - n, 3 - (n - 1) * m, 3 - m or 3 - i (or the size is 4 - k of
// such a k). The largest-size instance gives each level of such a port the
// largest size any instance of the type has in any configuration.
TEST(ParamRefinement, PortArraysOfSubComponentsTheLargestValuesDoNotMaximiseRandomCampaign)
{
  const char* engines[] = {"bdd", "bmc -k 5"};
  int made = 0;
  run_campaign("param_sub_sizes_", 8831, 24, [&made](const std::function<int(int)>& pick) {
    auto one_of = [&](std::initializer_list<std::string> l) { return l.begin()[pick((int)l.size())]; };
    const std::string sk = one_of({"4 - n", "3 - (n - 1) * m", "3 - m", "n"});
    const std::string tk = one_of({"n - i", "3 - i", "4 - n", "i + 1"});
    // A port of two levels, the inner one sized by k, in some of those
    // checked by bounded model checking.
    const bool levels = made++ % 2 == 1 && pick(2) == 0;
    const std::string h = one_of({"w[k - 1] -> i", "w[0] <-> o", "big_and(for 0 <= j < k, w[j] -> i)",
                                  "count(for 0 <= j < k, w[j]) < 2", "r[3 - k] -> i", "r[0] <-> w[0]"}) +
                          (levels ? " & (v[1][k - 1] -> o)" : "");
    const bool async = pick(5) == 0;
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  PARAMETER m : 0..1;\n" +
           std::string(pick(3) == 0 ? "  PARAMETER ASSUMPTIONS n != 2;\n" : "") +
           "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
           "  CONTRACT c assume : TRUE; guarantee : always (" + one_of({"y -> x", "x -> y"}) + ");\n"
           "  CONTRACT d assume : " + one_of({"TRUE", "always (x)", "always (not x)"}) + "; guarantee : always (" +
           one_of({"z -> x", "x -> z", "not z", "z"}) + ");\n" +
           (async ? " ASYNC REFINEMENT\n" : " REFINEMENT\n") +
           "  SUB s : Stage;\n  SUB t : array(n) of Stage;\n"
           "  CONNECTION s.k := " + sk + ";\n  CONNECTION t[i].k := " + tk + " for 0 <= i < n;\n"
           "  CONNECTION s.i := x;\n  CONNECTION t[i].i := " + one_of({"x", "s.o"}) + " for 0 <= i < n;\n"
           "  CONNECTION y := s.o;\n"
           "  CONNECTION z := " +
           one_of({"s.w[0]", "s.w[" + sk + " - 1]", "t[0].w[0]", "t[n - 1].w[0] & s.r[0]",
                   "big_or(for 0 <= j < " + sk + ", s.w[j])", "s.r[3 - (" + sk + ")]"}) + ";\n"
           "  CONTRACT c REFINEDBY s.g;\n"
           "  CONTRACT d REFINEDBY " + one_of({"s.h, t[i].h for 0 <= i < n", "s.h"}) + ";\n"
           "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
           "  OUTPUT PORT w : array(k) of boolean;\n  OUTPUT PORT r : array(4 - k) of boolean;\n" +
           (levels ? "  OUTPUT PORT v : array(2) of array(k) of boolean;\n" : "") +
           "  CONTRACT g assume : TRUE; guarantee : always (" + one_of({"o -> i", "o <-> i"}) + ");\n"
           "  CONTRACT h assume : TRUE; guarantee : always (" + h + ");\n";
  }, engines, 2);
}


// A widening that leaves a parameter no size to shape: w of s is declared
// with 3 elements whatever k is, so k, and the m that sets it, shape the
// widened instance no more; the index 2 - 2 * m of the connection still
// reads m, which stays an architecture parameter there (before, the widened
// instance, whose n still sizes u, failed on "'m' is not an arch parameter"
// and the component was checked configuration by configuration).
// s.w[2 - 2 * m] & !x is bounded by h only where k = 1, that is m = 1.
TEST(ParamRefinement, AWideningKeepsTheParametersItNoLongerSizesWith)
{
  const std::string text =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..2;\n  PARAMETER m : 0..1;\n"
      "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
      "  OUTPUT PORT u : array(n) of boolean;\n"
      "  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
      "  CONTRACT d assume : TRUE; guarantee : always (not z);\n REFINEMENT\n  SUB s : Stage;\n"
      "  CONNECTION s.k := 3 - 2 * m;\n  CONNECTION s.i := x;\n  CONNECTION u[i] := x for 0 <= i < n;\n"
      "  CONNECTION y := s.o;\n"
      "  CONNECTION z := s.w[2 - 2 * m] & !x;\n  CONTRACT c REFINEDBY s.g;\n  CONTRACT d REFINEDBY s.h;\n"
      "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
      "  OUTPUT PORT w : array(k) of boolean;\n"
      "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n"
      "  CONTRACT h assume : TRUE; guarantee : always (w[0] -> i);\n";
  ScratchDir dir("param_widening_arch_");
  ASSERT_TRUE(dir.ok);
  for (const char* engine : {"bdd", "bmc -k 3"}) {
    CampaignFigures figures;
    compare_over_configurations(text, engine, &figures);
    for (const Check& p : parse_results(read("param.xml"))) {
      if (p.contract != "d" || p.kind != "implementation") continue;
      EXPECT_EQ(p.attrs.at("Invalid"), "((n = 2 & m = 0) | (n = 1 & m = 0))") << engine;
    }
  }
}


// Fixed cases of the widenings whose violations belong to some
// configurations only, so that each counterexample must settle exactly
// those: w = 2 of {0, n} and a[n] = -3 of array n..3 of -n..n fail for
// n = 2 and n = 3; s.w[2], which exists only where s.k = 4 - n is 3, fails
// for n = 1; port arrays whose lower index reads a parameter exist from
// the smallest lower index in the largest-size instance; a word of one
// width in every configuration and a range with expression ends (read
// where only the widened range would allow a value) hold everywhere; a
// word of n bits and arrays compared whole are read as each configuration
// has them.
TEST(ParamRefinement, WideningsSettleTheConfigurationsTheyViolate)
{
  const std::string head =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
      "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
      "  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
      "  CONTRACT d assume : TRUE; guarantee : always (not z);\n REFINEMENT\n  SUB s : Stage;\n";
  const std::string tail =
      "  CONNECTION s.i := x;\n  CONNECTION y := s.o;\n  CONTRACT c REFINEDBY s.g;\n  CONTRACT d REFINEDBY s.h;\n"
      "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
      "  OUTPUT PORT w : array(k) of boolean;\n"
      "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n"
      "  CONTRACT h assume : TRUE; guarantee : always (w[0] -> i);\n";
  struct Case {
    std::string text;
    std::set<int> failing;  // the values of n for which d's implementation fails
  };
  const Case cases[] = {
      {head + "  VAR w : {0, n};\n  VAR a : array n..3 of -n..n;\n  DEFINE r := a[n] = -3;\n  CONNECTION s.k := n;\n"
              "  CONNECTION z := w = 2 | r;\n" + tail,
       {2, 3}},
      {head + "  CONNECTION s.k := 4 - n;\n  CONNECTION z := s.w[3 - n] & n = 1;\n" + tail, {1}},
      // Port arrays whose lower index reads a parameter, of the system and
      // of the sub-component: w[n] is w[3] (which h bounds) only for n = 3.
      {"COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
       "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
       "  OUTPUT PORT t : array (n - 1)..3 of boolean;\n"
       "  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
       "  CONTRACT d assume : TRUE; guarantee : always (not z);\n REFINEMENT\n  SUB s : Lower;\n"
       "  CONNECTION s.k := n;\n  CONNECTION s.i := x;\n  CONNECTION y := s.o;\n"
       "  CONNECTION t[i] := s.w[i] for n - 1 <= i <= 3;\n  CONNECTION z := s.w[n] & !x;\n"
       "  CONTRACT c REFINEDBY s.g;\n  CONTRACT d REFINEDBY s.h;\n"
       "COMPONENT Lower\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
       "  OUTPUT PORT w : array (k - 1)..3 of boolean;\n"
       "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n"
       "  CONTRACT h assume : TRUE; guarantee : always (w[3] -> i);\n",
       {1, 2}},
      {head + "  VAR u : unsigned word[(n - n + 2)];\n  VAR v : (n - 4)..(2 * n);\n  CONNECTION s.k := n;\n"
              "  CONNECTION z := u > 0ud2_3 | (v < -2 & n > 1) | (v > 5 & n < 3);\n" + tail,
       {}},
      // A word of n bits from 0 - 1, wrapped at n bits (2^n - 1), is 4 or
      // more only for n = 3, and 3 for n = 2; arrays of n + 1 elements that
      // differ differ in one of them.
      {head + "  VAR w : unsigned word[n];\n  INIT w = (uwconst(0, n) - uwconst(1, n));\n"
              "  TRANS next(w) = w;\n"
              "  CONNECTION s.k := n;\n  CONNECTION z := toint(w) >= 4 | (n = 2 & toint(w) = 3 & x);\n" + tail,
       {2, 3}},
      {head + "  VAR a : array 0..n of boolean;\n  VAR b : array 0..n of boolean;\n  INVAR a != b;\n"
              "  DEFINE r := big_and(for 0 <= i <= n, a[i] = b[i]);\n"
              "  CONNECTION s.k := n;\n  CONNECTION z := r;\n" + tail,
       {}},
  };
  ScratchDir dir("param_widenings_");
  ASSERT_TRUE(dir.ok);
  for (const char* engine : {"bdd", "bmc -k 5"}) {
    for (const Case& c : cases) {
      CampaignFigures figures;
      compare_over_configurations(c.text, engine, &figures);
      // The regions name exactly the failing configurations.
      for (const Check& p : parse_results(read("param.xml"))) {
        if (p.contract != "d" || p.kind != "implementation") continue;
        for (int n = 1; n <= 3; ++n) {
          EXPECT_EQ(holds(p.attrs.at("Invalid"), {{"n", std::to_string(n)}}), c.failing.count(n) != 0)
              << engine << " n = " << n << "\n" << c.text;
        }
      }
    }
  }
}

// The parametric checks print no counterexample (the default trace plug-in
// is the one that prints nothing while they run) and put the default
// plug-in back afterwards, also when an error ends the check part way.
TEST(ParamRefinement, DefaultTracePluginIsPutBack)
{
  const std::string specs = ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/";
  for (const std::string run : {"param_chain.jov -a bdd", "param_range_mismatch.jov"}) {
    Tool tool;
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    TraceMgr_ptr traces = TraceMgr_of(tool.env);
    const int before = TraceMgr_get_default_plugin(traces);
    tool.run("zelk_check_param_refinement -i " + specs + run);
    if (run.find("chain") != std::string::npos) {
      EXPECT_GT(TraceMgr_get_size(traces), 0);
    }
    EXPECT_EQ(tool.take(tool.out).find("Trace Description"), std::string::npos) << run;
    EXPECT_EQ(TraceMgr_get_default_plugin(traces), before) << run;
  }
}

namespace {

// The implementation obligation over the largest-size instance, for the
// values of n where it fails: an iterative formula whose lower end is not
// monotone in n (the corners of n's range miss n = 3, where y[0] is read),
// a refinement whose items have no instance for n = 0 (the empty set
// refines c nowhere, as y is free there), and a contract family whose
// guard reads its index variable (the guard stays under the disjunction
// over the members, and the instance compiles): member 1, whose t[1] is
// free, is guarded out, and member 2 fails where it exists; and an
// element that a plain connection drives, next to a guarded connection of
// another element of its array (which does not drive it).
TEST(ParamRefinement, ImplementationObligationsOverTheParameterBox)
{
  ScratchDir dir("param_box_");
  ASSERT_TRUE(dir.ok);
  const std::string stage =
      "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
      "  OUTPUT PORT p : boolean;\n  CONTRACT g assume : TRUE; guarantee : always (o <-> i);\n";
  struct Case {
    const char* name;
    std::string text;
    int lowest;
    int highest;
    std::set<int> fails;
  };
  const Case cases[] = {
      {"non-monotone lower end",
       "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..5;\n  OUTPUT PORT y : array(5) of boolean;\n"
       "  CONTRACT c assume : TRUE; guarantee : always (big_and(for (n - 3) * (n - 3) <= i < 5, y[i]));\n"
       " REFINEMENT\n  SUB s : Stage;\n  CONNECTION s.i := TRUE;\n  CONNECTION y[0] := s.p;\n"
       "  CONNECTION y[i] := s.o for 1 <= i < 5;\n  CONTRACT c REFINEDBY s.g;\n" + stage,
       1, 5, {3}},
      {"no instance",
       "COMPONENT System system\n INTERFACE\n  PARAMETER n : 0..2;\n  INPUT PORT x : boolean;\n"
       "  OUTPUT PORT y : boolean;\n  CONTRACT c assume : TRUE; guarantee : always (y = x);\n"
       " REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION s[i].i := x for 0 <= i < n;\n"
       "  CONNECTION y := s[i].o for 0 <= i < 1;\n  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n" + stage,
       0, 2, {0}},
      {"guard over the index",
       "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  INPUT PORT x : boolean;\n"
       "  OUTPUT PORT t : array(n) of boolean;\n"
       "  CONTRACT c[j] (for all j, 0 <= j < n) if j != 1 assume : TRUE; guarantee : always (t[j] <-> x);\n"
       " REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION s[i].i := x for 0 <= i < n;\n"
       "  CONNECTION t[0] := s[0].o;\n  CONNECTION t[i] := s[i].p for 1 <= i < n;\n"
       "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n" + stage,
       1, 3, {3}},
      {"connection of another element",
       "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..2;\n  INPUT PORT x : boolean;\n"
       "  OUTPUT PORT t : array(2) of boolean;\n  CONTRACT c assume : TRUE; guarantee : always (t[0] <-> x);\n"
       " REFINEMENT\n  SUB s : Stage;\n  CONNECTION s.i := x;\n  CONNECTION t[0] := s.o;\n"
       "  CONNECTION t[1] := not x if n > 1;\n  CONTRACT c REFINEDBY s.g;\n" + stage,
       1, 2, {}},
  };
  for (const Case& c : cases) {
    std::ofstream("spec.jov") << c.text;
    std::vector<Check> param;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(check_param_logged({"set zelk_discrete_time"}, c.text, "bdd", &param, &log));
    EXPECT_NE(log.find("component 'System' is checked over its largest-size instance"), std::string::npos)
        << c.name << "\n" << log.substr(0, 600);
    int seen = 0;
    for (const Check& p : param) {
      if (p.kind != "implementation") continue;
      ++seen;
      for (int n = c.lowest; n <= c.highest; ++n) {
        EXPECT_EQ(holds(p.attrs.at("Invalid"), {{"n", std::to_string(n)}}), c.fails.count(n) != 0)
            << c.name << " n = " << n << " invalid: " << p.attrs.at("Invalid");
      }
    }
    EXPECT_EQ(seen, 1) << c.name;
  }
}

// A behaviour that reads the parameter: for n = 2 and n = 3 the refinement
// has no initial state (w : n..3 with w <= 1), so the obligations hold
// there; the counterexample of n = 1 settles n = 1 alone (its first state),
// not every configuration whose condition it also satisfies.
TEST(ParamRefinement, TraceOfABehaviourSettlesItsOwnConfiguration)
{
  ScratchDir dir("param_behaviour_trace_");
  ASSERT_TRUE(dir.ok);
  const std::string text =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  INPUT PORT x : boolean;\n"
      "  OUTPUT PORT y : boolean;\n  CONTRACT c assume : TRUE; guarantee : always (y <-> x);\n"
      " REFINEMENT\n  SUB s : array(n) of Stage;\n  VAR w : n..3;\n  INIT w <= 1;\n  TRANS next(w) = w;\n"
      "  CONNECTION s[i].i := x for 0 <= i < n;\n  CONNECTION y := s[0].o;\n  CONTRACT c REFINEDBY s[0].g;\n"
      "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
      "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
  std::ofstream("spec.jov") << text;
  std::vector<Check> param;
  std::string log;
  ASSERT_NO_FATAL_FAILURE(check_param_logged({"set zelk_discrete_time", "set keep_single_value_vars"}, text, "bdd", &param, &log));
  int seen = 0;
  for (const Check& p : param) {
    if (p.kind != "implementation") continue;
    ++seen;
    for (int n = 1; n <= 3; ++n) {
      EXPECT_EQ(holds(p.attrs.at("Invalid"), {{"n", std::to_string(n)}}), n == 1)
          << "n = " << n << " invalid: " << p.attrs.at("Invalid");
    }
  }
  EXPECT_EQ(seen, 1);
}

// A word port of the system is booleanised on the trace that settles the
// configurations, a port nothing reads too (INPUT PORT p : unsigned
// word[3] beside z := x & (uwconst(0, 3) - uwconst(1, 3) = uwconst(7, 3))
// stopped the command on its first violation): the regions are those of
// the configuration-by-configuration checks.
TEST(ParamRefinement, WordPortsOnTheTraceThatSettlesConfigurations)
{
  ScratchDir dir("param_word_trace_");
  ASSERT_TRUE(dir.ok);
  const char* connections[] = {
      "x & (uwconst(0, 3) - uwconst(1, 3) = uwconst(7, 3))",
      "x & (uwconst(0, 3) - uwconst(1, 3) = uwconst(6, 3))",
      "x & p = uwconst(5, 3) & n >= 2",
      "s[n - 1].o & p != uwconst(0, 3)",
  };
  for (const char* z : connections) {
    const std::string text =
        "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  INPUT PORT x : boolean;\n"
        "  INPUT PORT p : unsigned word[3];\n  OUTPUT PORT z : boolean;\n"
        "  CONTRACT d assume : TRUE; guarantee : always (not z);\n"
        " REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION s[0].i := x;\n"
        "  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n  CONNECTION z := " + std::string(z) + ";\n"
        "  CONTRACT d REFINEDBY s[i].g for 0 <= i < n;\n"
        "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
        "  CONTRACT g assume : TRUE; guarantee : always (o <-> i);\n";
    std::ofstream("spec.jov") << text;
    std::vector<Check> param;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(check_param_logged({"set zelk_discrete_time"}, text, "bdd", &param, &log));
    ASSERT_EQ(param.size(), 2u) << text << log;
    for (int n = 1; n <= 3; ++n) {
      const std::string values_text = "n = " + std::to_string(n);
      std::vector<Check> plain;
      ASSERT_NO_FATAL_FAILURE(plain_check({"set zelk_discrete_time"}, "spec.jov", values_text, "bdd", &plain));
      for (const Check& c : param) {
        const bool all = plain_holds(c, plain, false);
        EXPECT_EQ(valid_holds(c.attrs.at("Valid"), {{"n", std::to_string(n)}}), all)
            << z << ", n = " << n << " " << c.kind << " valid: " << c.attrs.at("Valid");
        EXPECT_EQ(holds(c.attrs.at("Invalid"), {{"n", std::to_string(n)}}), !all) << z << ", n = " << n;
      }
    }
  }
}

}  // namespace

// A connection that reads a word width or bit positions over the parameter
// and the parameter elsewhere too (a comparison, an index, arithmetic
// beside the width): each configuration reads it with its own values. With
// every n at its largest value in the largest-size instance,
// z := uwconst(n, n) = uwconst(1, n) & n > 1 read 3 > 1 at n = 1, where
// the instantiated z is FALSE, 0 - 1 wrapped at 3 bits, and p[n - 1:n - 1]
// read p[2:2].
TEST(ParamRefinement, ParametersBesideAWidthKeepEachConfigurationsValue)
{
  ScratchDir dir("param_beside_width_");
  ASSERT_TRUE(dir.ok);
  const std::string word = "  VAR w : unsigned word[n];\n";
  const std::string fixed = "  VAR p : unsigned word[3];\n";
  struct Case {
    std::string vars;
    const char* read;
  };
  const Case cases[] = {
      {"", "uwconst(0, n) - uwconst(1, n) = uwconst(1, n)"},
      {"", "uwconst(n, n) = uwconst(1, n) & n > 1"},
      {fixed, "p[n - 1:n - 1] = 0ud1_1 & n > 1"},
      {fixed, "extend(p[n - 1:0], 3 - n) = uwconst(n, 3) & x"},
      {fixed, "p[n - 1:n - 1] = 0ud1_1 & s[n - 1].o"},
      {word, "w[n - 1:n - 1] = 0ud1_1 & n > 1"},
      {word, "w[n - 1:n - 1] = 0ud1_1 & n = 1"},
      {word, "w[n - 1:0] = uwconst(n - 1, n)"},
      {word, "toint(w[n - 1:0]) + n >= 3"},
      {word, "uwconst(1, n) = w & n != 2"},
      {word, "w[0:0] = uwconst(1, n - n + 1) & n > 1"},
      {word, "w[n - 1:n - 1] = 0ud1_1 & s[n - 1].o"},
  };
  const char* guarantees[] = {"always (not z)", "always (z -> x)", "in the future z"};
  const std::string saved = g_route;
  g_route = "";  // either route
  CampaignFigures figures;
  for (const Case& c : cases) {
    for (const char* guarantee : guarantees) {
      const std::string text =
          std::string("COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
                      "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT z : boolean;\n"
                      "  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
                      "  CONTRACT d assume : TRUE; guarantee : ") + guarantee + ";\n"
          " REFINEMENT\n  SUB s : array(n) of Stage;\n" + c.vars +
          "  CONNECTION s[0].i := x;\n  CONNECTION s[i].i := s[i - 1].o for 1 <= i < n;\n"
          "  CONNECTION y := s[n - 1].o;\n  CONNECTION z := " + c.read + ";\n"
          "  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n  CONTRACT d REFINEDBY s[i].g for 0 <= i < n;\n"
          "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
          "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
      for (const char* engine : kBddAndBmc) {
        ASSERT_NO_FATAL_FAILURE(compare_over_configurations(text, engine, &figures));
      }
    }
  }
  g_route = saved;
  EXPECT_GT(figures.holding, 0);
  EXPECT_LT(figures.holding, figures.compared);
}
