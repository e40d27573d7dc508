// Leaf implementation checks against an explicit-state reference. A family
// of one-bit-state implementations of a component with input i and output
// o (next(o) := f(i, s), next(s) := g(i, s), both starting FALSE) is checked
// against two contracts, one with an assumption, with the BDD engine and
// with SAT bounded model checking; the verdicts must match a search of the
// product graph of (o, s, i), where the input of a step is the one read on
// the transition out of it. Every counterexample printed is replayed on the
// model and must be a run of it on which the contract fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kavri/core/sugar/sugarMemo.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "zelk/shell/zelk_tool_fixture.h"
#include "hybrid_trace.h"
#include "zelk_run.h"

namespace {

const char* const kSpec =
    "COMPONENT System system\n"
    " INTERFACE\n"
    "  INPUT PORT req : boolean;\n"
    "  OUTPUT PORT ack : boolean;\n"
    " REFINEMENT\n"
    "  SUB l : Latch;\n"
    "  CONNECTION l.i := req;\n"
    "  CONNECTION ack := l.o;\n"
    "COMPONENT Latch\n"
    " INTERFACE\n"
    "  INPUT PORT i : boolean;\n"
    "  OUTPUT PORT o : boolean;\n"
    "  CONTRACT follow assume : TRUE; guarantee : always (i -> in the future o);\n"
    "  CONTRACT quiet assume : always !i; guarantee : always !o;\n";

// The functions of (i, s) by truth table: bit (2i + s) of the code.
std::string expr(int code)
{
  std::string cases;
  for (int i = 0; i < 2; ++i) {
    for (int s = 0; s < 2; ++s) {
      if ((code >> (2 * i + s) & 1) == 0) continue;
      if (!cases.empty()) cases += " | ";
      cases += std::string("(") + (i ? "i" : "!i") + " & " + (s ? "s" : "!s") + ")";
    }
  }
  return cases.empty() ? "FALSE" : cases;
}

bool eval(int code, int i, int s) { return (code >> (2 * i + s) & 1) != 0; }

// Nodes (o, s, i) as 4o + 2s + i; every node has the two successors that
// differ in the next input.
struct Graph {
  int f, g;
  std::array<int, 2> succ(int n) const
  {
    const int i = n & 1, s = n >> 1 & 1;
    const int base = 4 * eval(f, i, s) + 2 * eval(g, i, s);
    return {base, base + 1};
  }
};

// G (i -> F o) fails when a reachable node with i reads no o now and has an
// infinite path on which o never holds.
bool follow_holds(const Graph& m)
{
  std::array<bool, 8> reach{};
  std::vector<int> todo = {0, 1};
  for (int n : todo) reach[n] = true;
  while (!todo.empty()) {
    const int n = todo.back();
    todo.pop_back();
    for (int t : m.succ(n)) {
      if (!reach[t]) {
        reach[t] = true;
        todo.push_back(t);
      }
    }
  }
  std::array<bool, 8> z{};
  for (int n = 0; n < 8; ++n) z[n] = (n >> 2) == 0;
  for (bool changed = true; changed;) {
    changed = false;
    for (int n = 0; n < 8; ++n) {
      if (!z[n]) continue;
      const auto s = m.succ(n);
      if (!z[s[0]] && !z[s[1]]) {
        z[n] = false;
        changed = true;
      }
    }
  }
  for (int n = 0; n < 8; ++n) {
    if (reach[n] && (n & 1) && z[n]) return false;
  }
  return true;
}

// G !i -> G !o fails when, with i always FALSE, o becomes TRUE.
bool quiet_holds(const Graph& m)
{
  int n = 0;
  for (int k = 0; k < 8; ++k) {
    if (n >> 2) return false;
    n = m.succ(n)[0];
  }
  return true;
}

using zelk_test::run_script;

// Each contract's verdict and what was printed between its announcement
// and the verdict.
using zelk_test::hybrid_trace::Check;
using zelk_test::hybrid_trace::checks;

// The counterexample as printed (changes only): state k holds o and s,
// inputs[k] the input read on the transition into state k (main's i in
// state k - 1), loops the states marked as loop starts.
struct Lasso {
  std::vector<std::array<int, 2>> states;
  std::vector<int> inputs;
  std::vector<int> loops;
};

bool parse_lasso(const std::string& text, Lasso& out)
{
  std::array<int, 2> cur = {-1, -1};
  int input = -1;
  bool loop_next = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    auto value = [&](const char* name, int& slot) {
      const std::string key = std::string(name) + " = ";
      const size_t at = line.find(key);
      if (at != std::string::npos && line.find_first_not_of(' ') == at) {
        slot = line.compare(at + key.size(), 4, "TRUE") == 0 ? 1 : 0;
      }
    };
    if (line.find("Loop starts here") != std::string::npos) loop_next = true;
    if (line.find("-> State:") != std::string::npos) {
      if (!out.states.empty()) {
        out.states.back() = cur;
        out.inputs.push_back(input);
      }
      out.states.push_back(cur);
      if (loop_next) out.loops.push_back(static_cast<int>(out.states.size()) - 1);
      loop_next = false;
      continue;
    }
    value("Latch.o", cur[0]);
    value("Latch.s", cur[1]);
    value("i", input);
  }
  if (out.states.empty()) return false;
  out.states.back() = cur;
  // No transition leads into the first state.
  out.inputs.insert(out.inputs.begin(), -1);
  return true;
}

// Replays the lasso on the model and evaluates the contract on it: true
// when the trace is a run of the model that violates the contract.
bool replay_violates(const Lasso& t, const Graph& m, int contract, std::string& why)
{
  const size_t n = t.states.size();
  if (n < 2) return why = "trace too short", false;
  if (t.states[0] != std::array<int, 2>{0, 0}) return why = "not an initial state", false;
  for (size_t k = 1; k < n; ++k) {
    const int i = t.inputs[k];
    if (i < 0) return why = "input missing", false;
    const int s = t.states[k - 1][1];
    if (t.states[k][0] != eval(m.f, i, s) || t.states[k][1] != eval(m.g, i, s)) return why = "not a run", false;
  }
  // Position p (0 .. n-2) has state p and the input read on leaving it; the
  // last state repeats the loop state.
  for (int l : t.loops) {
    if (l >= static_cast<int>(n) - 1 || t.states[l] != t.states[n - 1]) continue;
    auto in = [&](size_t p) { return t.inputs[p + 1]; };
    if (contract == 0) {
      bool o_in_loop = false;
      for (size_t p = l; p + 1 < n; ++p) o_in_loop = o_in_loop || t.states[p][0];
      for (size_t p = 0; p + 1 < n; ++p) {
        if (!in(p)) continue;
        bool later_o = o_in_loop;
        for (size_t q = p; q + 1 < n; ++q) later_o = later_o || t.states[q][0];
        if (!later_o) return true;
      }
    } else {
      bool any_i = false, any_o = false;
      for (size_t p = 0; p + 1 < n; ++p) {
        any_i = any_i || in(p);
        any_o = any_o || t.states[p][0];
      }
      if (!any_i && any_o) return true;
    }
  }
  return why = "the contract holds on the trace", false;
}

TEST(ImplementationCheck, VerdictsMatchExplicitStateSearch)
{
  char tmpl[] = "/tmp/zelk_impl_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/latch.jov") << kSpec;
  const int g_codes[] = {0x0, 0xA, 0x5, 0xE, 0xC};  // FALSE, s, !s, s | i, i
  std::string bdd = "set zelk_discrete_time\nzelk_check_syntax -i latch.jov\n";
  std::string bmc = bdd;
  std::string ic3 = bdd;
  std::string automatic = bdd;
  std::vector<Graph> models;
  for (int f = 0; f < 16; ++f) {
    for (int g : g_codes) {
      const std::string file = "m" + std::to_string(models.size()) + ".smv";
      std::ofstream(dir + "/" + file) << "MODULE Latch(i)\nVAR o : boolean;\n    s : boolean;\nASSIGN\n"
                                      << "  init(o) := FALSE;\n  next(o) := " << expr(f) << ";\n"
                                      << "  init(s) := FALSE;\n  next(s) := " << expr(g) << ";\n\n"
                                      << "MODULE main\nVAR i : boolean;\nVAR Latch : Latch(i);\n"
                                      << "DEFINE o := Latch.o;\n";
      bdd += "zelk_check_implementation -c Latch -a bdd -I " + file + "\n";
      bmc += "zelk_check_implementation -c Latch -a bmc -k 8 -I " + file + "\n";
      ic3 += "zelk_check_implementation -c Latch -a ic3 -I " + file + "\n";
      automatic += "zelk_check_implementation -c Latch -I " + file + "\n";
      models.push_back({f, g});
    }
  }
  const std::vector<Check> by_bdd = checks(run_script(dir, bdd + "quit\n"));
  const std::vector<Check> by_bmc = checks(run_script(dir, bmc + "quit\n"));
  ASSERT_EQ(by_bdd.size(), 2 * models.size());
  const std::vector<Check> by_ic3 = checks(run_script(dir, ic3 + "quit\n"));
  const std::vector<Check> by_auto = checks(run_script(dir, automatic + "quit\n"));
  ASSERT_EQ(by_bmc.size(), 2 * models.size());
  ASSERT_EQ(by_ic3.size(), 2 * models.size());
  ASSERT_EQ(by_auto.size(), 2 * models.size());
  int failing = 0;
  for (size_t k = 0; k < models.size(); ++k) {
    const bool holds[2] = {follow_holds(models[k]), quiet_holds(models[k])};
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE("model m" + std::to_string(k) + ", contract " + (c == 0 ? "follow" : "quiet"));
      EXPECT_EQ(by_bdd[2 * k + c].verdict, holds[c] ? "OK" : "NOT OK");
      // Every violation of this family shows within 8 steps.
      EXPECT_EQ(by_bmc[2 * k + c].verdict, holds[c] ? "BOUNDED OK" : "NOT OK");
      // The SMT IC3 engine proves and refutes the same contracts; the
      // automatic choice on this finite model is the BDD engine.
      EXPECT_EQ(by_ic3[2 * k + c].verdict, holds[c] ? "OK" : "NOT OK");
      EXPECT_EQ(by_auto[2 * k + c].verdict, by_bdd[2 * k + c].verdict);
      failing += holds[c] ? 0 : 1;
      for (const auto* r : {&by_bdd[2 * k + c], &by_bmc[2 * k + c], &by_ic3[2 * k + c]}) {
        if (r->verdict != "NOT OK") continue;
        Lasso t;
        std::string why;
        ASSERT_TRUE(parse_lasso(r->text, t)) << r->text;
        EXPECT_TRUE(replay_violates(t, models[k], c, why)) << why << "\n" << r->text;
      }
    }
  }
  // The family has both verdicts for both contracts.
  EXPECT_GT(failing, 0);
  EXPECT_LT(failing, static_cast<int>(2 * models.size()));
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

// The template of a leaf declares exactly its interface: it passes the
// interface check, and with its outputs left free it violates both
// contracts. An existing file is kept unless -F is given.
TEST(ImplementationTemplate, TemplatePassesTheInterfaceCheck)
{
  char tmpl[] = "/tmp/zelk_tpl_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/latch.jov") << kSpec;
  const std::string out = run_script(dir,
                              "set zelk_discrete_time\n"
                              "zelk_print_implementation_template -i latch.jov\n"
                              "zelk_check_implementation -I Latch.smv -a bdd\n"
                              "zelk_print_implementation_template -c Latch -F\n"
                              "zelk_print_implementation_template -c Latch\n"
                              "quit\n");
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 2u) << out;
  EXPECT_EQ(r[0].verdict, "NOT OK");
  EXPECT_EQ(r[1].verdict, "NOT OK");
  EXPECT_EQ(out.find("Error: the"), std::string::npos) << out;
  const size_t second = out.find("Written file Latch.smv", out.find("Written file Latch.smv") + 1);
  EXPECT_NE(second, std::string::npos) << out;
  EXPECT_NE(out.find("Error: will not overwrite file 'Latch.smv'.", second), std::string::npos) << out;
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

// The latch architecture with system contracts that mirror the leaf's: the
// connections are identities, so the system satisfies "serve" exactly when
// its latch satisfies "follow", and "calm" exactly when it satisfies
// "quiet".
const char* const kSystemSpec =
    "COMPONENT System system\n"
    " INTERFACE\n"
    "  INPUT PORT req : boolean;\n"
    "  OUTPUT PORT ack : boolean;\n"
    "  CONTRACT serve assume : TRUE; guarantee : always (req -> in the future ack);\n"
    "  CONTRACT calm assume : always !req; guarantee : always !ack;\n"
    " REFINEMENT\n"
    "  SUB l : Latch;\n"
    "  CONNECTION l.i := req;\n"
    "  CONNECTION ack := l.o;\n"
    "  CONTRACT serve REFINEDBY l.follow;\n"
    "  CONTRACT calm REFINEDBY l.quiet;\n"
    "COMPONENT Latch\n"
    " INTERFACE\n"
    "  INPUT PORT i : boolean;\n"
    "  OUTPUT PORT o : boolean;\n"
    "  CONTRACT follow assume : TRUE; guarantee : always (i -> in the future o);\n"
    "  CONTRACT quiet assume : always !i; guarantee : always !o;\n";

std::string run_bdd_check(const std::string& model)
{
  return zelk_test::command_output(ZELK_BINARY_DIR "/tests/bdd_check " + model + " 2>&1");
}

// Verdict of the named system property in the model checker's output:
// 1 true, 0 false, -1 not found.
int system_verdict(const std::string& out, const std::string& formula)
{
  const std::string head = "-- specification " + formula + " IN System is ";
  const size_t at = out.find(head);
  if (at == std::string::npos) return -1;
  return out.compare(at + head.size(), 4, "true") == 0 ? 1 : 0;
}

// Each implementation of the family is put into the architecture through a
// mapping file; the written system model, read back by the model reader and
// checked with the BDD engine, must give the system contracts the verdicts
// the implementation check gives the leaf contracts and the monolithic
// composite check gives the system contracts, and all must match the
// explicit-state reference.
TEST(SystemImplementation, SystemModelAgreesWithImplementationChecks)
{
  char tmpl[] = "/tmp/zelk_sys_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/sys.jov") << kSystemSpec;
  const int g_codes[] = {0x0, 0x5, 0xE};  // FALSE, !s, s | i
  std::string script = "set zelk_discrete_time\nzelk_check_syntax -i sys.jov\nzelk_check_refinement\n";
  std::vector<Graph> models;
  for (int f = 0; f < 16; ++f) {
    for (int g : g_codes) {
      const std::string k = std::to_string(models.size());
      std::ofstream(dir + "/m" + k + ".smv") << "MODULE Latch(i)\nVAR o : boolean;\n    s : boolean;\nASSIGN\n"
                                             << "  init(o) := FALSE;\n  next(o) := " << expr(f) << ";\n"
                                             << "  init(s) := FALSE;\n  next(s) := " << expr(g) << ";\n\n"
                                             << "MODULE main\nVAR i : boolean;\nVAR Latch : Latch(i);\n"
                                             << "DEFINE o := Latch.o;\n";
      std::ofstream(dir + "/map" + k + ".txt") << "Latch m" << k << ".smv\n";
      script += "zelk_print_system_implementation -m map" + k + ".txt -o sys" + k + ".smv\n";
      script += "zelk_check_implementation -c Latch -a bdd -I m" + k + ".smv\n";
      script += "zelk_check_composite_impl -R -M -a bdd -m map" + k + ".txt -s mono" + k + ".smv\n";
      models.push_back({f, g});
    }
  }
  const std::string out = run_script(dir, script + "quit\n");
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  const std::vector<Check> leaf = checks(out);
  // Per model: the leaf's two contracts, then the system's two on the
  // monolithic model.
  ASSERT_EQ(leaf.size(), 4 * models.size()) << out;
  for (size_t k = 0; k < models.size(); ++k) {
    SCOPED_TRACE("model m" + std::to_string(k));
    const std::string mc = run_bdd_check(dir + "/sys" + std::to_string(k) + ".smv");
    const int serve = system_verdict(mc, " G (req ->  F ack)");
    const int calm = system_verdict(mc, "(!( G !req) |  G !ack)");
    ASSERT_NE(serve, -1) << mc;
    ASSERT_NE(calm, -1) << mc;
    EXPECT_EQ(serve == 1, follow_holds(models[k]));
    EXPECT_EQ(calm == 1, quiet_holds(models[k]));
    EXPECT_EQ(leaf[4 * k].verdict, serve == 1 ? "OK" : "NOT OK");
    EXPECT_EQ(leaf[4 * k + 1].verdict, calm == 1 ? "OK" : "NOT OK");
    EXPECT_EQ(leaf[4 * k + 2].verdict, serve == 1 ? "OK" : "NOT OK");
    EXPECT_EQ(leaf[4 * k + 3].verdict, calm == 1 ? "OK" : "NOT OK");
  }
  std::system(("rm -rf " + dir).c_str());
}

// Temporal connections of the system model are constraints G(L <-> R)
// read by the tableau: a past operator, alone or beside a next(), gives a
// model whose outputs follow them, on the BDD and the SAT engines alike.
// A next() without temporal operators is no temporal connection: the
// output is a define over the next state, which the check refuses.
TEST(SystemImplementation, TemporalConnectionsAreTiedByTheTableau)
{
  char tmpl[] = "/tmp/zelk_sys_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/t.jov")
      << "COMPONENT Plant system\n INTERFACE\n  INPUT PORT cmd : boolean;\n  OUTPUT PORT armed : boolean;\n"
         "  OUTPUT PORT ahead : boolean;\n"
         "  CONTRACT armeddef assume : TRUE; guarantee : always (armed <-> in the past cmd);\n"
         "  CONTRACT aheaddef assume : TRUE; guarantee : always (ahead <-> (next(cmd) and in the past cmd));\n"
         "  CONTRACT armednow assume : TRUE; guarantee : always (armed <-> cmd);\n"
         " REFINEMENT\n  SUB t : Tank;\n  CONNECTION t.open := cmd;\n  CONNECTION armed := in the past cmd;\n"
         "  CONNECTION ahead := next(cmd) and in the past cmd;\n"
         "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : boolean;\n";
  std::ofstream(dir + "/tank.smv") << "MODULE main\nVAR open : boolean; t : Tank(open);\nDEFINE level := t.level;\n"
                                      "MODULE Tank(open)\nVAR level : boolean;\n";
  std::ofstream(dir + "/t.map") << "Tank tank.smv\n";
  const std::string out = run_script(dir,
                                     "set zelk_discrete_time\n"
                                     "zelk_check_composite_impl -i t.jov -m t.map -R -M -a bdd -s mono1.smv\n"
                                     "zelk_check_composite_impl -m t.map -R -M -a bmc -s mono2.smv\nquit\n");
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 6u) << out;
  for (size_t k : {0u, 3u}) {
    EXPECT_EQ(r[k].verdict, k == 0 ? "OK" : "BOUNDED OK") << out;
    EXPECT_EQ(r[k + 1].verdict, k == 0 ? "OK" : "BOUNDED OK") << out;
    EXPECT_EQ(r[k + 2].verdict, "NOT OK") << out;
  }
  std::ofstream(dir + "/n.jov")
      << "COMPONENT Plant system\n INTERFACE\n  INPUT PORT cmd : boolean;\n  OUTPUT PORT ahead : boolean;\n"
         "  CONTRACT aheaddef assume : TRUE; guarantee : always (ahead <-> next(cmd));\n"
         " REFINEMENT\n  SUB t : Tank;\n  CONNECTION t.open := cmd;\n  CONNECTION ahead := next(cmd);\n"
         "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : boolean;\n";
  const std::string refused = run_script(
      dir, "set zelk_discrete_time\nzelk_check_composite_impl -i n.jov -m t.map -R -M -a bdd -s mono3.smv\nquit\n");
  EXPECT_TRUE(checks(refused).empty()) << refused;
  EXPECT_NE(refused.find("the output port ahead of component Plant has type boolean while the\n"
                         "implementation has a next define with the same name"),
            std::string::npos)
      << refused;
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

// Each leaf is checked in an environment of its own: the model it reads
// stays there (the user's environment can still translate contracts to
// SMV, which reads the model reader's last tree), and its counterexamples
// come back with the numbers they were shown with, their component and
// their check.
TEST(ImplementationCheck, LeavesAreCheckedInFreshEnvironments)
{
  const std::string dir = ZELK_SOURCE_DIR "/tests/e2e/zelk/";
  Tool tool;
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(tool.run("go_zelk -i " + dir + "specs/impl.jov"), 0) << tool.take(tool.err);
  for (int n = 1; n <= 2; ++n) {
    tool.take(tool.out);
    ASSERT_EQ(tool.run("zelk_check_implementation -I " + dir + "impl/latch_bad.smv -c Latch -C follow -a bdd"), 0)
        << tool.take(tool.err);
    const std::string shown = tool.take(tool.out);
    ASSERT_EQ(TraceMgr_get_size(TraceMgr_of(tool.env)), n);
    EXPECT_NE(shown.find("-> State: " + std::to_string(n) + ".1"), std::string::npos) << shown;
  }
  ASSERT_EQ(tool.run("zelk_show_traces"), 0);
  const std::string listed = tool.take(tool.out) + tool.take(tool.err);
  EXPECT_NE(listed.find("Check performed: Implementation check"), std::string::npos) << listed;
  ASSERT_EQ(tool.run("reset"), 0);
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(tool.run("set zelk_use_contract2smv"), 0);
  ASSERT_EQ(tool.run("go_zelk -i " + dir + "specs/pipeline.jov"), 0) << tool.take(tool.err);
  EXPECT_EQ(tool.run("zelk_check_refinement -a bdd"), 0) << tool.take(tool.err);
}

}  // namespace

namespace {

// In hybrid time the template is a hybrid-language model: the discrete
// inputs are variables of main, the outputs and the continuous inputs
// variables of one process shown through defines. It passes the interface
// check, and with its process filled in (a flow for the level) it
// implements the valve's contract.
TEST(ImplementationTemplate, HybridTemplateIsAWorkingSkeleton)
{
  char tmpl[] = "/tmp/zelk_tpl_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/valve.jov")
      << "COMPONENT Valve system\n"
         " INTERFACE\n"
         "  INPUT PORT cmd : boolean;\n"
         "  INPUT PORT inflow : continuous;\n"
         "  OUTPUT PORT level : continuous;\n"
         "  CONTRACT fill\n"
         "   assume : TRUE;\n"
         "   guarantee : level = 0 and always ((cmd -> der(level) = 1) and (not cmd -> der(level) = 0));\n";
  std::string out = run_script(dir,
                               "zelk_print_implementation_template -i valve.jov\n"
                               "zelk_check_implementation -I Valve.lumo\n"
                               "quit\n");
  std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 1u) << out;
  EXPECT_EQ(r[0].verdict, "NOT OK");  // the level is left free
  EXPECT_EQ(out.find("Error: the"), std::string::npos) << out;
  std::ifstream in(dir + "/Valve.lumo");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("VAR cmd : boolean;"), std::string::npos) << text;
  EXPECT_NE(text.find("VAR Valve : Valve(cmd);"), std::string::npos) << text;
  EXPECT_NE(text.find("DEFINE inflow := Valve.inflow;"), std::string::npos) << text;
  std::ofstream(dir + "/Valve.lumo", std::ios::app)
      << "INIT level = 0\nFLOW (cmd -> der(level) = 1) & (!cmd -> der(level) = 0)\nTRANS next(level) = level\n";
  out = run_script(dir,
                   "zelk_check_implementation -i valve.jov -I Valve.lumo\n"
                   "quit\n");
  r = checks(out);
  ASSERT_EQ(r.size(), 1u) << out;
  EXPECT_EQ(r[0].verdict, "OK") << out;
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

// In timed time the template is a timed SMV model (its time domain line,
// clock ports): it passes the interface check of the timed implementation
// check, where it stopped as an invalid case before.
// Integer and real ports in discrete time: the template is written with
// their types (the plain model dumper stopped with an internal error on
// them), and read back it passes the interface check; its outputs left
// free violate the contract.
TEST(ImplementationTemplate, InfiniteTypesAreWritten)
{
  char tmpl[] = "/tmp/zelk_tpl_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/acc.jov") << "COMPONENT Acc system\n"
                                     " INTERFACE\n"
                                     "  INPUT PORT i : integer;\n"
                                     "  OUTPUT PORT o : integer;\n"
                                     "  OUTPUT PORT r : real;\n"
                                     "  CONTRACT c assume : TRUE; guarantee : always (o = i + 1 and r >= 0);\n";
  const std::string out = run_script(dir,
                                     "set zelk_discrete_time\n"
                                     "zelk_print_implementation_template -i acc.jov\n"
                                     "zelk_check_implementation -I Acc.smv\n"
                                     "quit\n");
  EXPECT_EQ(out.find("internal error"), std::string::npos) << out;
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 1u) << out;
  EXPECT_EQ(r[0].verdict, "NOT OK");
  std::ifstream in(dir + "/Acc.smv");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("o : integer;"), std::string::npos) << text;
  EXPECT_NE(text.find("r : real;"), std::string::npos) << text;
  std::system(("rm -rf " + dir).c_str());
}

TEST(ImplementationTemplate, TimedTemplatePassesTheInterfaceCheck)
{
  char tmpl[] = "/tmp/zelk_tpl_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/watch.jov") << "COMPONENT Watchdog system\n"
                                       " INTERFACE\n"
                                       "  INPUT PORT kick : boolean;\n"
                                       "  OUTPUT PORT alarm : boolean;\n"
                                       "  OUTPUT PORT c : clock;\n"
                                       "  CONTRACT timer assume : TRUE;\n"
                                       "   guarantee : c = 0 and always ((kick -> c = 0) and (c >= 5 -> alarm));\n";
  const std::string out = run_script(dir,
                                     "set zelk_timed\n"
                                     "zelk_print_implementation_template -i watch.jov\n"
                                     "zelk_check_implementation -I Watchdog.smv\n"
                                     "zelk_show_traces -t\n"
                                     "quit\n");
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 1u) << out;
  EXPECT_EQ(r[0].verdict, "NOT OK");  // the alarm is left free
  // The counterexample of a timed leaf stays in the leaf's environment.
  EXPECT_NE(out.find("There are no traces currently available."), std::string::npos) << out;
  EXPECT_EQ(out.find("Error: the"), std::string::npos) << out;
  EXPECT_EQ(out.find("invalid code"), std::string::npos) << out;
  std::ifstream in(dir + "/Watchdog.smv");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("@TIME_DOMAIN continuous"), std::string::npos) << text;
  EXPECT_NE(text.find("c : clock;"), std::string::npos) << text;
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

// Timed time: the system implementation is written with the timed dumper,
// and the compositional check runs the refinement, the leaf checks and the
// monolithic check of the system model, whose verdicts agree: the
// watchdog implements its timer, which gives 'deadline' but not 'early'.
// Receptiveness modes are refused there.
TEST(CompositeImplementation, TimedSystemImplementation)
{
  char tmpl[] = "/tmp/zelk_tpl_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string examples = ZELK_SOURCE_DIR "/examples/contracts";
  std::system(("cp " + examples + "/watchdog.jov " + examples + "/Watchdog.smv " + dir).c_str());
  std::ofstream(dir + "/w.map") << "Watchdog Watchdog.smv\n";
  const std::string out = run_script(dir,
                                     "set zelk_timed\n"
                                     "zelk_print_system_implementation -i watchdog.jov -m w.map -o system.smv\n"
                                     "zelk_check_composite_impl -m w.map\n"
                                     "zelk_check_composite_impl -m w.map -M -s monolithic.smv -R\n"
                                     "zelk_check_composite_impl -m w.map -S full -R\n"
                                     "quit\n");
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 3u) << out;
  EXPECT_EQ(r[0].verdict, "OK");      // Watchdog.timer
  EXPECT_EQ(r[1].verdict, "OK");      // System.deadline on the whole system
  EXPECT_EQ(r[2].verdict, "NOT OK");  // System.early
  EXPECT_NE(out.find("Summary: some checks failed."), std::string::npos) << out;
  // Receptiveness is a discrete-time check: refused before any leaf.
  EXPECT_NE(out.find("ERROR: timed time is not supported yet."), std::string::npos) << out;
  EXPECT_EQ(out.find("internal error"), std::string::npos) << out;
  std::ifstream in(dir + "/system.smv");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("@TIME_DOMAIN continuous"), std::string::npos) << text;
  EXPECT_NE(text.find("w : Watchdog(kick);"), std::string::npos) << text;
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/reqan/ZelkSat.h"

namespace {

// The machine built for each engine: a model that needs SMT reasoning gets
// the SMT encoding and its trace services whatever the engine (also for
// BDDs and the automatic choice), a finite one the BDD machine or the
// boolean model; no other engine has a machine of its own there. The
// release gives the environment back without the implementation's
// services.
TEST(ImplementationCheck, MachineIsBuiltForTheEngine)
{
  const std::string dir = ZELK_SOURCE_DIR "/tests/e2e/zelk/";
  struct Row {
    const char* model;
    int algorithm;
    bool smt;
    const char* key;  // a machine of the environment the build makes
  };
  const Row rows[] = {
      {"impl/infinite.smv", ZELK_ALG_BDD, true, nullptr},  {"impl/infinite.smv", ZELK_ALG_AUTO, true, nullptr},
      {"impl/infinite.smv", ZELK_ALG_BMC, true, nullptr},  {"impl/Latch.smv", ZELK_ALG_IC3, true, nullptr},
      {"impl/Latch.smv", ZELK_ALG_BDD, false, ENV_BDD_FSM}, {"impl/Latch.smv", ZELK_ALG_AUTO, false, ENV_BDD_FSM},
      {"impl/Latch.smv", ZELK_ALG_BMC, false, ENV_BE_FSM},
  };
  for (const Row& r : rows) {
    Tool tool;
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    ASSERT_EQ(ZelkImplementation_compile_flatten_input_model(tool.env, (dir + r.model).c_str()), 0)
        << tool.take(tool.err);
    ASSERT_EQ(ZelkImplementation_build_input_model(tool.env, nullptr, r.algorithm), 0) << tool.take(tool.err);
    TraceMgr_ptr traces = TraceMgr_of(tool.env);
    EXPECT_EQ(Parvend_has_smt_trace_executors(tool.env), r.smt) << r.model << " " << r.algorithm;
    EXPECT_EQ(TraceMgr_get_partial_trace_executor(traces, "smt_r") != nullptr, r.smt) << r.model;
    if (r.key != nullptr) {
      EXPECT_TRUE(TarvoEnv_has_value(tool.env, r.key)) << r.model << " " << r.algorithm;
    }
    EXPECT_NE(ZelkImplementation_get_sexp_fsm(tool.env), nullptr);
    ZelkImplementation_release_model(tool.env);
    EXPECT_FALSE(Parvend_has_smt_trace_executors(tool.env));
    EXPECT_EQ(TraceMgr_get_complete_trace_executor(traces, "smt"), nullptr);
    EXPECT_FALSE(TarvoEnv_has_value(tool.env, ENV_BDD_FSM));
    EXPECT_FALSE(TarvoEnv_has_value(tool.env, ENV_BE_FSM));
  }
  // k-zeno needs SMT reasoning: on a finite model it has no machine.
  Tool tool;
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(ZelkImplementation_compile_flatten_input_model(tool.env, (dir + "impl/Latch.smv").c_str()), 0);
  ErrorMgr_ptr errors = ErrorMgr_of(tool.env);
  EXPECT_FALSE(ErrorMgr_protect(errors, [&] { ZelkImplementation_build_input_model(tool.env, nullptr, ZELK_ALG_KZENO); }));
  EXPECT_NE(tool.take(tool.err).find("*** internal error *** \nUnexpected algorithm\n"), std::string::npos);
  ZelkImplementation_release_model(tool.env);
}

}  // namespace

namespace {

// At verbose level 3 the interface check names each symbol it compares.
TEST(CompositeImplementation, InterfaceCheckLogsTheSymbolsItCompares)
{
  char tmpl[] = "/tmp/zelk_log_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string e2e = ZELK_SOURCE_DIR "/tests/e2e/zelk";
  std::system(("cp " + e2e + "/specs/sys_contracts.jov " + e2e + "/impl/Latch.smv " + dir).c_str());
  std::ofstream(dir + "/good.map") << "Latch Latch.smv\n";
  const std::string out = run_script(dir,
                                     "set zelk_discrete_time\n"
                                     "set verbose_level 3\n"
                                     "zelk_check_composite_impl -i sys_contracts.jov -m good.map -a bdd -S none -R\n"
                                     "quit\n");
  EXPECT_NE(out.find("ZelkImplementation_is_zelk_var_compatible_with_impl_var: Considering symbol\no\n"),
            std::string::npos)
      << out;
}

// -S none checks no contract of a leaf, but the leaf's implementation is
// still read and matched against the component's interface.
TEST(CompositeImplementation, NoLeafCheckStillMatchesTheInterface)
{
  char tmpl[] = "/tmp/zelk_none_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string e2e = ZELK_SOURCE_DIR "/tests/e2e/zelk";
  std::system(("cp " + e2e + "/specs/sys_contracts.jov " + e2e + "/impl/missing_port.smv " + dir).c_str());
  std::ofstream(dir + "/bad.map") << "Latch missing_port.smv\n";
  const std::string out = run_script(dir,
                                     "set zelk_discrete_time\n"
                                     "zelk_check_composite_impl -i sys_contracts.jov -m bad.map -a bdd -S none -R\n"
                                     "quit\n");
  EXPECT_NE(out.find("Error: the port o of component Latch is not declared in the"), std::string::npos) << out;
  EXPECT_EQ(out.find("Checking implementation of contract"), std::string::npos) << out;
  std::system(("rm -rf " + dir).c_str());
}

// The leaf checks run with the hybrid front end of the user's environment
// stopped, and it is started again afterwards: the same check twice gives
// the same verdicts.
TEST(CompositeImplementation, LeafChecksRestartTheHybridFrontEnd)
{
  char tmpl[] = "/tmp/zelk_front_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string e2e = ZELK_SOURCE_DIR "/tests/e2e/zelk";
  std::system(("cp " + e2e + "/specs/sys_contracts.jov " + e2e + "/impl/Latch.smv " + dir).c_str());
  std::ofstream(dir + "/latch.map") << "Latch Latch.smv\n";
  const std::string out = run_script(dir,
                                     "set zelk_discrete_time\n"
                                     "set verbose_level 1\n"
                                     "zelk_check_composite_impl -i sys_contracts.jov -m latch.map -a bdd -R\n"
                                     "set verbose_level 0\n"
                                     "zelk_check_composite_impl -m latch.map -a bdd -R\n"
                                     "quit\n");
  const size_t quit = out.find("Quitting the Dravin package...");
  const size_t init = out.find("Initializing the Dravin package...", quit);
  ASSERT_NE(quit, std::string::npos) << out;
  EXPECT_NE(init, std::string::npos) << out;
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 4u) << out;
  EXPECT_EQ(r[0].verdict, r[2].verdict) << out;
  EXPECT_EQ(r[1].verdict, r[3].verdict) << out;
  std::system(("rm -rf " + dir).c_str());
}

// Full mode checks each contract and then the receptiveness with respect
// to it on one build of the leaf: the XML result holds one result for the
// leaf with both contracts, the text interleaves the two kinds of line.
TEST(CompositeImplementation, FullModeChecksEachContractThenItsReceptiveness)
{
  char tmpl[] = "/tmp/zelk_full_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string e2e = ZELK_SOURCE_DIR "/tests/e2e/zelk";
  std::system(("cp " + e2e + "/specs/sys_contracts.jov " + e2e + "/impl/Latch.smv " + dir).c_str());
  std::ofstream(dir + "/latch.map") << "Latch Latch.smv\n";
  const std::string out = run_script(dir,
                                     "set zelk_discrete_time\n"
                                     "zelk_check_composite_impl -i sys_contracts.jov -m latch.map -a bdd -S full -R "
                                     "-f xml -o result.xml\n"
                                     "zelk_check_composite_impl -m latch.map -a bdd -S full -R\n"
                                     "quit\n");
  const size_t follow = out.find("Checking implementation of contract Latch.follow ... [OK]");
  const size_t follow_r = out.find("Checking receptiveness wrt to contract follow ... [OK]");
  const size_t quiet = out.find("Checking implementation of contract Latch.quiet ... [OK]");
  ASSERT_NE(follow, std::string::npos) << out;
  ASSERT_NE(follow_r, std::string::npos) << out;
  ASSERT_NE(quiet, std::string::npos) << out;
  EXPECT_LT(follow, follow_r) << out;
  EXPECT_LT(follow_r, quiet) << out;
  EXPECT_NE(out.find("Checking receptiveness wrt to contract quiet ... [OK]", quiet), std::string::npos) << out;
  std::ifstream in(dir + "/result.xml");
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto count = [&](const std::string& what) {
    int n = 0;
    for (size_t at = xml.find(what); at != std::string::npos; at = xml.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<ZelkResult "), 1) << xml;
  EXPECT_EQ(count("<Component type=\"Latch\">"), 1) << xml;
  EXPECT_EQ(count("<Contract name="), 2) << xml;
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

// Below a system contract, a leaf contract reached along two ways down the
// refinement is checked along each of them.
TEST(CompositeImplementation, LeafContractsBelowAContractAlongEveryWay)
{
  char tmpl[] = "/tmp/zelk_ways_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::system(("cp " ZELK_SOURCE_DIR "/tests/e2e/zelk/impl/Latch.smv " + dir).c_str());
  std::ofstream(dir + "/two.jov") << "COMPONENT System system\n"
                                     " INTERFACE\n"
                                     "  INPUT PORT req : boolean;\n"
                                     "  OUTPUT PORT ack : boolean;\n"
                                     "  OUTPUT PORT ack2 : boolean;\n"
                                     "  CONTRACT serve assume : TRUE; guarantee : always (req -> in the future (ack and ack2));\n"
                                     "  CONTRACT spare assume : TRUE; guarantee : TRUE;\n"
                                     " REFINEMENT\n"
                                     "  SUB m : M;\n"
                                     "  SUB n : N;\n"
                                     "  CONNECTION m.i := req;\n"
                                     "  CONNECTION n.i := req;\n"
                                     "  CONNECTION ack := m.o;\n"
                                     "  CONNECTION ack2 := n.o;\n"
                                     "  CONTRACT serve REFINEDBY m.p, n.q;\n"
                                     "COMPONENT M\n"
                                     " INTERFACE\n"
                                     "  INPUT PORT i : boolean;\n"
                                     "  OUTPUT PORT o : boolean;\n"
                                     "  CONTRACT p assume : TRUE; guarantee : always (i -> in the future o);\n"
                                     " REFINEMENT\n"
                                     "  SUB l : Latch;\n"
                                     "  CONNECTION l.i := i;\n"
                                     "  CONNECTION o := l.o;\n"
                                     "  CONTRACT p REFINEDBY l.follow;\n"
                                     "COMPONENT N\n"
                                     " INTERFACE\n"
                                     "  INPUT PORT i : boolean;\n"
                                     "  OUTPUT PORT o : boolean;\n"
                                     "  CONTRACT q assume : TRUE; guarantee : always (i -> in the future o);\n"
                                     " REFINEMENT\n"
                                     "  SUB l : Latch;\n"
                                     "  CONNECTION l.i := i;\n"
                                     "  CONNECTION o := l.o;\n"
                                     "  CONTRACT q REFINEDBY l.follow;\n"
                                     "COMPONENT Latch\n"
                                     " INTERFACE\n"
                                     "  INPUT PORT i : boolean;\n"
                                     "  OUTPUT PORT o : boolean;\n"
                                     "  CONTRACT follow assume : TRUE; guarantee : always (i -> in the future o);\n";
  std::ofstream(dir + "/l.map") << "Latch Latch.smv\n";
  const std::string out = run_script(dir,
                                     "set zelk_discrete_time\n"
                                     "zelk_check_composite_impl -i two.jov -m l.map -a bdd -R -C serve\n"
                                     "zelk_check_composite_impl -m l.map -a bdd -S none\n"
                                     "quit\n");
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 2u) << out;
  EXPECT_EQ(r[0].verdict, "OK") << out;
  EXPECT_EQ(r[1].verdict, "OK") << out;
  // The refinement check of the whole specification names no unrefined
  // contract (spare).
  EXPECT_NE(out.find("Checking refinement of component: System"), std::string::npos) << out;
  EXPECT_EQ(out.find("has no refinement"), std::string::npos) << out;
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

// The compositional check empties the PSL automata tables before the leaf
// checks and starts them again afterwards, also when a leaf check fails.
TEST(CompositeImplementation, AutomataTablesAreEmptiedAroundTheLeafChecks)
{
  char tmpl[] = "/tmp/zelk_memo_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string e2e = ZELK_SOURCE_DIR "/tests/e2e/zelk";
  std::system(("cp " + e2e + "/specs/sys_contracts.jov " + e2e + "/impl/Latch.smv " + e2e +
               "/impl/missing_port.smv " + dir).c_str());
  std::ofstream(dir + "/good.map") << "Latch " + dir + "/Latch.smv\n";
  std::ofstream(dir + "/bad.map") << "Latch " + dir + "/missing_port.smv\n";
  Tool tool;
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(tool.run("go_zelk -i " + dir + "/sys_contracts.jov"), 0) << tool.take(tool.err);
  int key = 0;
  for (const char* map : {"good.map", "bad.map"}) {
    sere_memoize(tool.env, (node_ptr)&key, (void*)&key);
    ASSERT_EQ(sere_memoized(tool.env, (node_ptr)&key), (void*)&key);
    // The hybrid front end starts again too, and its start turns the static
    // order heuristic off.
    ASSERT_EQ(tool.run("set bdd_static_order_heuristics basic"), 0);
    tool.run("zelk_check_composite_impl -m " + dir + "/" + map + " -a bdd -S none -R");
    EXPECT_EQ(sere_memoized(tool.env, (node_ptr)&key), nullptr) << map;
    EXPECT_EQ(get_bdd_static_order_heuristics(OptsHandler_of(tool.env)), 0) << map;  // "none"
    for (const char* table : {"sb00_eh00_memoizing_hash", "suffix_operator_memoizing_hash", "sere_memoizing_hash",
                              "sos_automata_memoizing_hash", "sugar_automata_memoizing_hash",
                              "automata_addon_memoizing_hash", "replace_var_normalize_memoizing_hash",
                              "sonf_replace_var_normalize_memoizing_hash"})
      EXPECT_TRUE(TarvoEnv_has_value(tool.env, table)) << map << " " << table;
  }
  EXPECT_NE(tool.take(tool.err).find("is not declared in the"), std::string::npos);
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
