// System implementations in hybrid time: a plant of a tank (filled while
// the plant's command holds) and a gauge that raises an alarm above a mark
// read on the tank's level, both leaves written in the hybrid language. The
// monolithic check of the plant's contracts on the written network must
// give the known answers, and every counterexample must be a run of the
// network (the gauge reads the tank's level, which moves at rate 1 exactly
// while the command holds) that violates the contract.
#include <gtest/gtest.h>
#include "campaign.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "hybrid_trace.h"
#include "lumo_discrete_oracle.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "zelk/core/ZelkCmdState.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "dravin/core/reqan/ReqanEngine.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/shell/zelkCmdOpts.h"
#include "zelk/shell/zelk_tool_fixture.h"
#include "zelk_run.h"

namespace {

// A refused output is not written: at most the empty file that the
// writability test of the output option made is there.
bool nothing_written(const std::string& path)
{
  struct stat info;
  return stat(path.c_str(), &info) != 0 || (S_ISREG(info.st_mode) && info.st_size == 0);
}

using zelk_test::run_script;
using zelk_test::run_script_within;
using namespace zelk_test::hybrid_trace;

const char* kPlant =
    "COMPONENT Plant system\n"
    " INTERFACE\n"
    "  INPUT PORT cmd : boolean;\n"
    "  OUTPUT PORT level : continuous;\n"
    "  OUTPUT PORT alarm : boolean;\n"
    "  CONTRACT nonneg assume : TRUE; guarantee : always (level >= 0);\n"
    "  CONTRACT warned assume : TRUE; guarantee : always (alarm <-> level > 5);\n"
    "  CONTRACT grows assume : TRUE; guarantee : always (cmd -> der(level) = 1);\n"
    "  CONTRACT capped assume : TRUE; guarantee : always (level <= 3);\n"
    " REFINEMENT\n"
    "  SUB t : Tank;\n"
    "  SUB g : Gauge;\n"
    "  CONNECTION t.open := cmd;\n"
    "  CONNECTION g.reading := t.level;\n"
    "  CONNECTION level := t.level;\n"
    "  CONNECTION alarm := g.alarm;\n"
    "  CONTRACT nonneg REFINEDBY t.nonneg;\n"
    "  CONTRACT warned REFINEDBY g.warned;\n"
    "  CONTRACT grows REFINEDBY t.grows;\n"
    "COMPONENT Tank\n"
    " INTERFACE\n"
    "  INPUT PORT open : boolean;\n"
    "  OUTPUT PORT level : continuous;\n"
    "  CONTRACT nonneg assume : TRUE; guarantee : always (level >= 0);\n"
    "  CONTRACT grows assume : TRUE; guarantee : always (open -> der(level) = 1);\n"
    "COMPONENT Gauge\n"
    " INTERFACE\n"
    "  INPUT PORT reading : continuous;\n"
    "  OUTPUT PORT alarm : boolean;\n"
    "  CONTRACT warned assume : TRUE; guarantee : always (alarm <-> reading > 5);\n";

std::string tank(int rate)
{
  return "MODULE main\n"
         "VAR open : boolean; c : Valve(open);\n"
         "DEFINE level := c.level;\n"
         "MODULE Valve(o)\n"
         "EVENT tick;\n"
         "VAR level : continuous;\n"
         "INIT level = 0\n"
         "FLOW (o -> der(level) = " + std::to_string(rate) + ") & (!o -> der(level) = 0)\n"
         "TRANS next(level) = level\n";
}
const std::string kTank = tank(1);

std::string gauge(int mark)
{
  return "MODULE main\nVAR c : Gauge;\nDEFINE reading := c.reading; alarm := c.reading > " + std::to_string(mark) +
         ";\nMODULE Gauge\nVAR reading : continuous;\n";
}

struct Dir {
  std::string path;
  Dir()
  {
    char tmpl[] = "/tmp/zelk_hsys_XXXXXX";
    path = mkdtemp(tmpl) != nullptr ? tmpl : "";
  }
  ~Dir() { std::system(("rm -rf " + path).c_str()); }
};

// Whether the run is one of the network's: the level starts at 0, the gauge
// reads it in every state, the command holds still while time passes, and
// the level moves at the tank's rate exactly while the command holds.
bool replays(const TraceRun& r, std::string& why, int rate = 1)
{
  if (r.states.empty()) return why = "empty trace", false;
  for (size_t i = 0; i < r.states.size(); ++i) {
    const auto& s = r.states[i];
    if (!near(s.at("t.c.level"), s.at("g.c.reading"))) return why = "reading at state " + std::to_string(i + 1), false;
    if (i == 0) {
      if (!near(s.at("t.c.level"), 0)) return why = "initial level", false;
      continue;
    }
    const auto& b = r.states[i - 1];
    const double d = r.deltas[i];
    const double dl = s.at("t.c.level") - b.at("t.c.level");
    if (d < 0) return why = "no step length at state " + std::to_string(i + 1), false;
    if (near(d, 0)) {
      if (!near(dl, 0)) return why = "jump of the level at state " + std::to_string(i + 1), false;
      continue;
    }
    if (s.at("cmd") != b.at("cmd")) return why = "command changed with time at state " + std::to_string(i + 1), false;
    if (!near(dl, b.at("cmd") != 0 ? rate * d : 0)) return why = "rate at state " + std::to_string(i + 1), false;
  }
  return true;
}

// Whether the level of the run enters [lo, hi] (at a state, or crossing it
// during a step).
bool visits(const TraceRun& r, double lo, double hi)
{
  for (size_t i = 0; i < r.states.size(); ++i) {
    const double l = r.states[i].at("t.c.level");
    if (l >= lo - 1e-9 && l <= hi + 1e-9) return true;
    if (i > 0) {
      const double b = r.states[i - 1].at("t.c.level");
      if (std::min(b, l) <= hi && std::max(b, l) >= lo) return true;
    }
  }
  return false;
}

// A copy of the map MAP of DIR for discrete time, written beside it with
// its name ending in ".smv.map": each hybrid-language model (discrete
// semantics) is replaced by its SMV translation for its component of JOV
// (lumo_discrete_oracle.h), written beside the model; SMV models stay.
std::string discrete_map(const std::string& dir, const std::string& jov, const std::string& map)
{
  Tool tool;
  EXPECT_EQ(tool.run("go_zelk -i " + dir + "/" + jov), 0) << tool.take(tool.err);
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(tool.env, ZELK_ENV_CMD_STATE);
  ZelkSpec_ptr spec = ZelkCmdState_get_zelk(state);
  std::ifstream in(dir + "/" + map);
  std::ofstream out(dir + "/" + map + ".smv.map");
  std::string component, file;
  while (in >> component >> file) {
    if (file.size() > 5 && file.compare(file.size() - 5, 5, ".lumo") == 0) {
      ZelkComponent_ptr c = ZelkSpec_get_component(spec, Zelk_atom(tool.env, component.c_str()));
      EXPECT_NE(c, nullptr) << component;
      const std::string smv = c != nullptr ? lumo_discrete_oracle(tool.env, c, (dir + "/" + file).c_str()) : "";
      EXPECT_FALSE(smv.empty()) << file;
      file += ".smv";
      std::ofstream(dir + "/" + file) << smv;
    }
    out << component << " " << file << "\n";
  }
  return map + ".smv.map";
}

// Checks the composite implementation of d.jov (discrete time, BDD, maps
// in d.map) and of h.jov (hybrid, h.map) in DIR: each of CONTRACTS gets the
// same verdict in both; *CHECKED counts them, *HOLDING those that hold.
void compare_with_discrete(const std::string& dir, const std::vector<std::string>& contracts, int* checked,
                           int* holding)
{
  const std::string dout = run_script(dir, "set zelk_discrete_time\nzelk_check_composite_impl -i d.jov -m " +
                                                discrete_map(dir, "d.jov", "d.map") + " -R -M -a bdd -s d.smv\nquit\n");
  const std::string hout = run_script(dir, "zelk_check_composite_impl -i h.jov -m h.map -R -M -s h.lumo\nquit\n");
  const std::vector<Check> d = checks(dout), h = checks(hout);
  ASSERT_EQ(d.size(), contracts.size()) << dout;
  ASSERT_EQ(h.size(), contracts.size()) << hout;
  for (size_t k = 0; k < contracts.size(); ++k) {
    EXPECT_EQ(h[k].verdict, d[k].verdict) << contracts[k] << "\n" << hout << "\n" << dout;
    ++*checked;
    *holding += d[k].verdict == "OK";
  }
}

// Checks the composite implementation in DIR three ways: d.jov in discrete
// time by BDD, h.jov by the k-zeno check and by SMT bounded model checking
// (bound 6). The three contracts get KNOWN (BOUNDED for the bounded run),
// and every counterexample of the hybrid runs keeps the mirror m.m.o equal
// to SOURCE at each state. WHAT names the case in the messages.
void expect_mirror_on_three_routes(const std::string& dir, const char* const known[3], const char* const bounded[3],
                                   const char* source, const std::string& what)
{
  const std::string dout = run_script(dir, "set zelk_discrete_time\nzelk_check_composite_impl -i d.jov -m " +
                                                discrete_map(dir, "d.jov", "d.map") + " -R -M -a bdd -s d.smv\nquit\n");
  const std::string hout = run_script(dir, "zelk_check_composite_impl -i h.jov -m h.map -R -M -s h.lumo\nquit\n");
  const std::string bout =
      run_script(dir, "zelk_check_composite_impl -i h.jov -m h.map -R -M -a bmc -k 6 -s b.lumo\nquit\n");
  for (const auto& [out, answers] : {std::pair{&dout, known}, std::pair{&hout, known}, std::pair{&bout, bounded}}) {
    const std::vector<Check> r = checks(*out);
    ASSERT_EQ(r.size(), 3u) << what << "\n" << *out;
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(r[k].verdict, answers[k]) << what << " " << k << "\n" << *out;
    if (out == &dout) continue;
    for (const Check& check : r) {
      if (check.verdict != "NOT OK") continue;
      const TraceRun run = parse(check.text);
      ASSERT_FALSE(run.states.empty()) << *out;
      for (size_t i = 0; i < run.states.size(); ++i) {
        EXPECT_EQ(run.states[i].at("m.m.o"), run.states[i].at(source)) << "state " << i + 1 << "\n" << *out;
      }
    }
  }
}

TEST(HybridSystemImplementation, MonolithicCheckOfThePlantAgainstKnownAnswers)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/plant.jov") << kPlant;
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  std::ofstream(dir.path + "/plant.map") << "Tank tank.lumo\nGauge gauge.lumo\n";
  int replayed = 0;
  // The gauge's mark: the plant's alarm contract holds exactly at 5.
  for (int mark : {5, 7, 4}) {
    std::ofstream(dir.path + "/gauge.lumo") << gauge(mark);
    for (const char* engine : {"", " -a bmc -k 10"}) {
      SCOPED_TRACE("mark " + std::to_string(mark) + engine);
      const std::string out = run_script(
          dir.path, std::string("zelk_check_composite_impl -i plant.jov -m plant.map -R -M -s plant.lumo") + engine +
                        "\nquit\n");
      const std::vector<Check> r = checks(out);
      ASSERT_EQ(r.size(), 4u) << out;
      const bool bmc = std::string(engine).find("bmc") != std::string::npos;
      const char* holds = bmc ? "BOUNDED OK" : "OK";
      EXPECT_EQ(r[0].verdict, holds) << out;  // nonneg
      EXPECT_EQ(r[1].verdict, mark == 5 ? holds : "NOT OK") << out;
      EXPECT_EQ(r[2].verdict, holds) << out;  // grows
      EXPECT_EQ(r[3].verdict, "NOT OK") << out;  // capped at 3
      for (size_t c : {1u, 3u}) {
        if (r[c].verdict != "NOT OK") continue;
        const TraceRun run = parse(r[c].text);
        std::string why;
        EXPECT_TRUE(replays(run, why)) << why << "\n" << out;
        // The alarm and the contract part where the level lies between
        // the two marks; the cap is broken above 3.
        if (c == 1) {
          EXPECT_TRUE(visits(run, std::min(mark, 5), std::max(mark, 5))) << out;
        } else {
          EXPECT_TRUE(visits(run, 3, 1e9)) << out;
        }
        ++replayed;
      }
    }
  }
  EXPECT_GE(replayed, 8);
}

// A continuous input of the system comes from a process of its own (main
// declares no continuous variable), shown in main through a define; a leaf
// model that gives a continuous port a real variable is refused with its
// message, writing no file.
TEST(HybridSystemImplementation, EnvironmentProcessAndRefusals)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/watch.jov")
      << "COMPONENT Watch system\n INTERFACE\n  INPUT PORT x : continuous;\n  OUTPUT PORT alarm : boolean;\n"
         "  CONTRACT warned assume : TRUE; guarantee : always (alarm <-> x > 5);\n"
         "  CONTRACT quiet assume : TRUE; guarantee : always (not alarm);\n"
         " REFINEMENT\n  SUB g : Gauge;\n  CONNECTION g.reading := x;\n  CONNECTION alarm := g.alarm;\n"
         "  CONTRACT warned REFINEDBY g.warned;\n"
         "COMPONENT Gauge\n INTERFACE\n  INPUT PORT reading : continuous;\n  OUTPUT PORT alarm : boolean;\n"
         "  CONTRACT warned assume : TRUE; guarantee : always (alarm <-> reading > 5);\n";
  std::ofstream(dir.path + "/gauge.lumo") << gauge(5);
  std::ofstream(dir.path + "/watch.map") << "Gauge gauge.lumo\n";
  std::string out = run_script(dir.path,
                               "zelk_print_system_implementation -i watch.jov -m watch.map -L -o watch.lumo\n"
                               "zelk_check_composite_impl -m watch.map -R -M -s watch2.lumo\nquit\n");
  std::ifstream in(dir.path + "/watch.lumo");
  const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(model.find("env : Environment"), std::string::npos) << model;
  EXPECT_NE(model.find("x := env.x"), std::string::npos) << model;
  EXPECT_NE(model.find("INVAR g.reading = x"), std::string::npos) << model;
  std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 2u) << out;
  EXPECT_EQ(r[0].verdict, "OK") << out;
  EXPECT_EQ(r[1].verdict, "NOT OK") << out;
  // The input is free: the violation takes it above 5.
  const TraceRun run = parse(r[1].text);
  bool above = false;
  for (const auto& s : run.states) above = above || (s.count("env.x") > 0 && s.at("env.x") > 5);
  EXPECT_TRUE(above) << out;

  std::ofstream(dir.path + "/Gauge.smv") << "MODULE main\nVAR reading : real; g : Gg(reading);\n"
                                            "DEFINE alarm := g.alarm;\nMODULE Gg(r)\nDEFINE alarm := r > 5;\n";
  std::ofstream(dir.path + "/smv.map") << "Gauge Gauge.smv\n";
  out = run_script(dir.path, "zelk_print_system_implementation -i watch.jov -m smv.map -o a.lumo\nquit\n");
  EXPECT_NE(out.find("has type continuous while the\nimplementation has a state variable"), std::string::npos) << out;
  EXPECT_TRUE(nothing_written(dir.path + "/a.lumo"));
  // The system file's name says nothing of its language: in hybrid time it
  // is written and read back in the hybrid language, with the same verdicts.
  out = run_script(dir.path, "zelk_check_composite_impl -i watch.jov -m watch.map -R -M -s watch.smv\nquit\n");
  const std::vector<Check> named = checks(out);
  ASSERT_EQ(named.size(), 2u) << out;
  EXPECT_EQ(named[0].verdict, "OK") << out;
  EXPECT_EQ(named[1].verdict, "NOT OK") << out;

}


// Two instances of one leaf model share its modules (their processes and
// synchronisations under each instance's name), a module name that two
// models use is told apart, and a leaf without model is one process of its
// interface, its input given the actual.
TEST(HybridSystemImplementation, SharedModelsAndLeavesWithoutModel)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/twin.jov")
      << "COMPONENT Twin system\n INTERFACE\n  INPUT PORT cmd : boolean;\n"
         "  OUTPUT PORT a : continuous;\n  OUTPUT PORT b : continuous;\n  OUTPUT PORT alarm : boolean;\n"
         "  CONTRACT same assume : TRUE; guarantee : always (a = b);\n"
         "  CONTRACT warned assume : TRUE; guarantee : always (alarm <-> a > 5);\n"
         " REFINEMENT\n  SUB t1 : Tank;\n  SUB t2 : Tank;\n  SUB s : Sensor;\n  SUB w : Watcher;\n"
         "  CONNECTION t1.open := cmd;\n  CONNECTION t2.open := cmd;\n  CONNECTION s.x := t1.level;\n"
         "  CONNECTION w.x := t2.level;\n  CONNECTION a := t1.level;\n  CONNECTION b := t2.level;\n"
         "  CONNECTION alarm := s.alarm;\n"
         "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n"
         "COMPONENT Sensor\n INTERFACE\n  INPUT PORT x : continuous;\n  OUTPUT PORT alarm : boolean;\n"
         "COMPONENT Watcher\n INTERFACE\n  INPUT PORT x : continuous;\n  OUTPUT PORT seen : boolean;\n";
  std::ofstream(dir.path + "/tank.lumo")
      << "MODULE main\nVAR open : boolean; c : Tank(open); d : Clock;\nDEFINE level := c.level;\n"
         "SYNC c, d EVENTS tick, tock;\n"
         "MODULE Tank(o)\nEVENT tick;\nVAR level : continuous;\nINIT level = 0\n"
         "FLOW (o -> der(level) = 1) & (!o -> der(level) = 0)\nTRANS next(level) = level\n"
         "MODULE Clock\nEVENT tock;\nVAR n : 0..3;\nINIT n = 0\nTRANS next(n) = (n + 1) mod 4\n";
  std::ofstream(dir.path + "/sensor.lumo")
      << "MODULE main\nVAR c : Tank;\nDEFINE x := c.x; alarm := c.x > 5;\nMODULE Tank\nVAR x : continuous;\n";
  std::ofstream(dir.path + "/twin.map") << "Tank tank.lumo\nSensor sensor.lumo\n";
  const std::string out = run_script(dir.path,
                                     "zelk_print_system_implementation -i twin.jov -m twin.map -L -o twin.lumo\n"
                                     "zelk_check_composite_impl -m twin.map -R -M -s twin2.lumo\nquit\n");
  std::ifstream in(dir.path + "/twin.lumo");
  const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* part : {"t1.c : Tank(t1.open);", "t2.d : Clock;", "s.c : Sensor_Tank;", "w : Watcher(t2.level);",
                           "SYNC t1.c, t1.d  EVENTS tick, tock;", "SYNC t2.c, t2.d  EVENTS tick, tock;",
                           "MODULE Sensor_Tank", "INVAR s.x = t1.level;"}) {
    EXPECT_NE(model.find(part), std::string::npos) << part << "\n" << model;
  }
  // Each module once.
  EXPECT_EQ(model.find("MODULE Tank("), model.rfind("MODULE Tank(")) << model;
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 2u) << out;
  EXPECT_EQ(r[0].verdict, "OK") << out;
  EXPECT_EQ(r[1].verdict, "OK") << out;
}


// Port arrays: the system's input array drives the tank and one element
// of the gauge's flag array (the other element is free), the gauge's alarm
// array is connected element by element. The flag read by the gauge decides
// the second contract: the driven element makes it hold, the free one breaks
// it, and the counterexample sets that free element against the command.
TEST(HybridSystemImplementation, PortArrays)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/arr.jov")
      << "COMPONENT Sys system\n INTERFACE\n  INPUT PORT cmd : array 0..1 of boolean;\n"
         "  OUTPUT PORT level : continuous;\n  OUTPUT PORT alarm : array 0..1 of boolean;\n"
         "  CONTRACT warned assume : TRUE; guarantee : always (alarm[0] <-> level > 5);\n"
         "  CONTRACT second assume : TRUE; guarantee : always (alarm[1] <-> cmd[0]);\n"
         " REFINEMENT\n  SUB t : Tank;\n  SUB g : Gauge;\n  CONNECTION t.open := cmd[1];\n"
         "  CONNECTION g.reading := t.level;\n  CONNECTION g.flags[0] := cmd[0];\n  CONNECTION level := t.level;\n"
         "  CONNECTION alarm[0] := g.alarm[0];\n  CONNECTION alarm[1] := g.alarm[1];\n"
         "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n"
         "COMPONENT Gauge\n INTERFACE\n  INPUT PORT reading : continuous;\n"
         "  INPUT PORT flags : array 0..1 of boolean;\n  OUTPUT PORT alarm : array 0..1 of boolean;\n";
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  std::ofstream(dir.path + "/arr.map") << "Tank tank.lumo\nGauge gauge.lumo\n";
  for (int flag : {0, 1}) {
    SCOPED_TRACE("flag " + std::to_string(flag));
    std::ofstream(dir.path + "/gauge.lumo")
        << "MODULE main\nVAR flags : array 0..1 of boolean; c : Gauge;\n"
           "DEFINE reading := c.reading; alarm[0] := c.reading > 5; alarm[1] := flags[" + std::to_string(flag) +
               "];\nMODULE Gauge\nVAR reading : continuous;\n";
    const std::string out = run_script(dir.path,
                                       "zelk_print_system_implementation -i arr.jov -m arr.map -o arr.lumo\n"
                                       "zelk_check_composite_impl -m arr.map -R -M -s arr2.lumo\nquit\n");
    std::ifstream in(dir.path + "/arr.lumo");
    const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* part : {"cmd : array 0 .. 1 of boolean;", "g.flags[0] := cmd[0];", "g.flags[1] := _g.flags[1];",
                             "alarm[1] := g.alarm[1];"}) {
      EXPECT_NE(model.find(part), std::string::npos) << part << "\n" << model;
    }
    const std::vector<Check> r = checks(out);
    ASSERT_EQ(r.size(), 2u) << out;
    EXPECT_EQ(r[0].verdict, "OK") << out;
    EXPECT_EQ(r[1].verdict, flag == 0 ? "OK" : "NOT OK") << out;
    if (r[1].verdict != "NOT OK") continue;
    const TraceRun run = parse(r[1].text);
    bool differs = false;
    for (const auto& s : run.states) differs = differs || s.at("cmd[0]") != s.at("_g.flags[1]");
    EXPECT_TRUE(differs) << out;
  }
  // Whole arrays connected: element by element, nothing left free.
  std::ifstream spec(dir.path + "/arr.jov");
  std::string text((std::istreambuf_iterator<char>(spec)), std::istreambuf_iterator<char>());
  {
    std::string whole = text;
    whole.replace(whole.find("CONNECTION g.flags[0] := cmd[0];"), 32, "CONNECTION g.flags := cmd;");
    whole.replace(whole.find("CONNECTION alarm[0] := g.alarm[0];"), 34, "CONNECTION alarm := g.alarm;");
    whole.erase(whole.find("  CONNECTION alarm[1] := g.alarm[1];\n"), 37);
    std::ofstream(dir.path + "/whole.jov") << whole;
    const std::string out = run_script(dir.path,
                                       "zelk_print_system_implementation -i whole.jov -m arr.map -o whole.lumo\n"
                                       "zelk_check_composite_impl -m arr.map -R -M -s whole2.lumo\nquit\n");
    std::ifstream in(dir.path + "/whole.lumo");
    const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* part : {"g.flags[0] := cmd[0];", "g.flags[1] := cmd[1];", "alarm[1] := g.alarm[1];"}) {
      EXPECT_NE(model.find(part), std::string::npos) << part << "\n" << model;
    }
    EXPECT_EQ(model.find("_g.flags"), std::string::npos) << model;
    const std::vector<Check> r = checks(out);
    ASSERT_EQ(r.size(), 2u) << out;
    EXPECT_EQ(r[1].verdict, "NOT OK") << out;  // the gauge model left reads flags[1], now cmd[1]
  }
  // A port array of continuous elements that the gauge's model gives as
  // one scalar is refused by the interface check, writing no file.
  text.replace(text.find("INPUT PORT reading : continuous;"), 32, "INPUT PORT reading : array 0..1 of continuous;");
  text.replace(text.find("CONNECTION g.reading := t.level;"), 32, "CONNECTION g.reading[0] := t.level;");
  std::ofstream(dir.path + "/carr.jov") << text;
  const std::string out =
      run_script(dir.path, "zelk_print_system_implementation -i carr.jov -m arr.map -o carr.lumo\nquit\n");
  EXPECT_NE(out.find("variable array or element defines of process variables"), std::string::npos) << out;
  EXPECT_TRUE(nothing_written(dir.path + "/carr.lumo"));
}

// Port arrays of continuous elements: each element is a continuous
// variable of a process (named by the element), shown in main through a
// define. Two tanks fill the elements of the system's output array and of
// the gauge's input array (given by its model as defines of process
// variables); the element of an output array that nothing drives and the
// system's input array are variables of the extra process; a leaf without
// model holds its output array element by element. The verdicts follow
// the second tank's rate and the gauge's mark (also for the gauge's model
// checked alone), by k-zeno and by bounded model checking, and every
// violation of the system replays:
// the tanks grow at their rates exactly while the command holds, the gauge
// reads them at every state.
TEST(HybridSystemImplementation, ContinuousPortArrays)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/carr.jov")
      << "COMPONENT Sys system\n INTERFACE\n  INPUT PORT cmd : boolean;\n  INPUT PORT x : array 0..1 of continuous;\n"
         "  OUTPUT PORT levels : array 0..1 of continuous;\n  OUTPUT PORT half : array 0..1 of continuous;\n"
         "  OUTPUT PORT alarm : boolean;\n  OUTPUT PORT y : array 0..1 of continuous;\n"
         "  CONTRACT same assume : TRUE; guarantee : always (levels[0] = levels[1]);\n"
         "  CONTRACT warned assume : TRUE; guarantee : always (alarm <-> levels[1] > 5);\n"
         "  CONTRACT driven assume : TRUE; guarantee : always (half[0] = levels[0] and der(half[0]) >= 0);\n"
         "  CONTRACT undriven assume : TRUE; guarantee : always (half[1] = levels[0]);\n"
         "  CONTRACT freein assume : TRUE; guarantee : always (x[1] <= 3);\n"
         " REFINEMENT\n  SUB t : Tank;\n  SUB u : Tank2;\n  SUB g : Gauge;\n  SUB w : Watcher;\n"
         "  CONNECTION t.open := cmd;\n  CONNECTION u.open := cmd;\n  CONNECTION levels[0] := t.level;\n"
         "  CONNECTION levels[1] := u.level;\n  CONNECTION half[0] := t.level;\n"
         "  CONNECTION g.reading[0] := t.level;\n  CONNECTION g.reading[1] := u.level;\n"
         "  CONNECTION alarm := g.alarm;\n  CONNECTION w.x := x;\n  CONNECTION y := w.y;\n"
         "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n"
         "COMPONENT Tank2\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n"
         "COMPONENT Gauge\n INTERFACE\n  INPUT PORT reading : array 0..1 of continuous;\n"
         "  OUTPUT PORT alarm : boolean;\n"
         "  CONTRACT reads assume : TRUE; guarantee : always (alarm <-> reading[1] > 5);\n"
         "COMPONENT Watcher\n INTERFACE\n  INPUT PORT x : array 0..1 of continuous;\n"
         "  OUTPUT PORT y : array 0..1 of continuous;\n";
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  std::ofstream(dir.path + "/carr.map") << "Tank tank.lumo\nTank2 tank2.lumo\nGauge gauge.lumo\n";
  struct Case {
    int rate, mark;
    const char* engine;
  } cases[] = {{1, 5, ""}, {2, 5, ""}, {1, 4, ""}, {2, 4, " -a bmc -k 10"}, {1, 5, " -a bmc -k 10"}};
  int replayed = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE("rate " + std::to_string(k.rate) + " mark " + std::to_string(k.mark) + k.engine);
    const char* holds = *k.engine != 0 ? "BOUNDED OK" : "OK";
    std::ofstream(dir.path + "/tank2.lumo") << tank(k.rate);
    std::ofstream(dir.path + "/gauge.lumo")
        << "MODULE main\nVAR c : Gauge;\nDEFINE reading[0] := c.r0; reading[1] := c.r1; alarm := c.r1 > " +
               std::to_string(k.mark) + ";\nMODULE Gauge\nVAR r0 : continuous; r1 : continuous;\n";
    const std::string out = run_script(dir.path,
                                       "zelk_print_system_implementation -i carr.jov -m carr.map -o carr.lumo\n"
                                       "zelk_check_composite_impl -m carr.map -R -M -s carr2.lumo" +
                                           std::string(k.engine) + "\nquit\n");
    // The gauge's model alone: its input elements are free process
    // variables.
    const std::vector<Check> leaf =
        checks(run_script(dir.path, "zelk_check_implementation -i carr.jov -c Gauge -I gauge.lumo\nquit\n"));
    ASSERT_EQ(leaf.size(), 1u);
    EXPECT_EQ(leaf[0].verdict, k.mark == 5 ? "OK" : "NOT OK");
    std::ifstream in(dir.path + "/carr.lumo");
    const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* part : {"x[1] := env.x[1];", "_half[1] := env._half[1];", "INVAR g.reading[1] = u.level;",
                             "y[0] := w.y[0];", "w : Watcher(__w.x);", "y[1] : continuous;"}) {
      EXPECT_NE(model.find(part), std::string::npos) << part << "\n" << model;
    }
    const std::vector<Check> r = checks(out);
    ASSERT_EQ(r.size(), 5u) << out;
    const char* expected[] = {k.rate == 1 ? holds : "NOT OK", k.mark == 5 ? holds : "NOT OK", holds, "NOT OK",
                              "NOT OK"};
    for (size_t c = 0; c < 5; ++c) {
      EXPECT_EQ(r[c].verdict, expected[c]) << c << "\n" << out;
      if (r[c].verdict != "NOT OK") continue;
      const TraceRun run = parse(r[c].text);
      ASSERT_FALSE(run.states.empty()) << out;
      bool broken = false;
      for (size_t i = 0; i < run.states.size(); ++i) {
        const auto& s = run.states[i];
        EXPECT_TRUE(near(s.at("g.c.r0"), s.at("t.c.level")) && near(s.at("g.c.r1"), s.at("u.c.level")))
            << "reading at state " << i + 1 << "\n" << out;
        if (i > 0) {
          const auto& b = run.states[i - 1];
          const double open = b.at("cmd") != 0 ? run.deltas[i] : 0;
          EXPECT_TRUE(near(s.at("t.c.level") - b.at("t.c.level"), open)) << "state " << i + 1 << "\n" << out;
          EXPECT_TRUE(near(s.at("u.c.level") - b.at("u.c.level"), k.rate * open)) << "state " << i + 1 << "\n" << out;
        } else {
          EXPECT_TRUE(near(s.at("t.c.level"), 0) && near(s.at("u.c.level"), 0)) << out;
        }
        switch (c) {
          case 0: broken = broken || !near(s.at("t.c.level"), s.at("u.c.level")); break;
          case 1: {
            const double u = s.at("u.c.level");
            broken = broken || (u > std::min(k.mark, 5) && u <= std::max(k.mark, 5));
            break;
          }
          case 3: broken = broken || !near(s.at("env._half[1]"), s.at("t.c.level")); break;
          default: broken = broken || s.at("env.x[1]") > 3;
        }
      }
      EXPECT_TRUE(broken) << c << "\n" << out;
      ++replayed;
    }
  }
  EXPECT_GE(replayed, 13);
}

// Port arrays whose range does not start at 0, through a composite one
// level down: the leaf check reads the specification again from its text,
// which keeps the range. The verdicts follow the second tank's rate; in
// discrete time an input array from 2 passes the interface check of its
// model.
TEST(HybridSystemImplementation, PortArraysThatDoNotStartAtZero)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/from1.jov")
      << "COMPONENT Sys system\n INTERFACE\n  INPUT PORT cmd : boolean;\n"
         "  OUTPUT PORT levels : array 1..2 of continuous;\n"
         "  CONTRACT same assume : TRUE; guarantee : always (levels[1] = levels[2]);\n"
         "  CONTRACT grows assume : TRUE; guarantee : always (cmd -> der(levels[2]) = 1);\n"
         " REFINEMENT\n  SUB m : Mid;\n  CONNECTION m.go := cmd;\n  CONNECTION levels := m.out;\n"
         "COMPONENT Mid\n INTERFACE\n  INPUT PORT go : boolean;\n  OUTPUT PORT out : array 1..2 of continuous;\n"
         " REFINEMENT\n  SUB t : Tank;\n  SUB u : Tank2;\n  CONNECTION t.open := go;\n  CONNECTION u.open := go;\n"
         "  CONNECTION out[1] := t.level;\n  CONNECTION out[2] := u.level;\n"
         "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n"
         "COMPONENT Tank2\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n";
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  std::ofstream(dir.path + "/from1.map") << "Tank tank.lumo\nTank2 tank2.lumo\n";
  for (int rate : {1, 2}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    std::ofstream(dir.path + "/tank2.lumo") << tank(rate);
    const std::string out =
        run_script(dir.path, "zelk_check_composite_impl -i from1.jov -m from1.map -R -M -s from1.lumo\nquit\n");
    const std::vector<Check> r = checks(out);
    ASSERT_EQ(r.size(), 2u) << out;
    EXPECT_EQ(r[0].verdict, rate == 1 ? "OK" : "NOT OK") << out;
    EXPECT_EQ(r[1].verdict, rate == 1 ? "OK" : "NOT OK") << out;
  }
  std::ofstream(dir.path + "/from2.jov")
      << "COMPONENT Sys system\n INTERFACE\n  INPUT PORT cmd : array 2..3 of boolean;\n  OUTPUT PORT o : boolean;\n"
         "  CONTRACT c assume : TRUE; guarantee : always (o <-> cmd[2]);\n"
         " REFINEMENT\n  SUB l : L;\n  CONNECTION l.i := cmd[2];\n  CONNECTION o := l.o;\n"
         "COMPONENT L\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n";
  std::ofstream(dir.path + "/l.smv") << "MODULE main\nVAR i : boolean; l : L(i);\nDEFINE o := l.o;\n"
                                        "MODULE L(i)\nDEFINE o := i;\n";
  std::ofstream(dir.path + "/from2.map") << "L l.smv\n";
  const std::string out = run_script(
      dir.path,
      "set zelk_discrete_time\nzelk_check_composite_impl -i from2.jov -m from2.map -R -M -a bdd -s from2.smv\nquit\n");
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 1u) << out;
  EXPECT_EQ(r[0].verdict, "OK") << out;
}

// Indices and bounds that are not numbers: bounds written as arithmetic,
// indices of connected elements, of contracts and constraints that read
// defines (of the system and of a composite one level down), and indices
// that read an input, which select an element as the flattener does (a
// chain over the array's range), also on the left of a connection, which
// then ties the selected element as a constraint (the hybrid network reads
// a process's parameter element through its actual). Without continuous
// variables (the tank
// stays empty) the hybrid system must give the verdicts of discrete time,
// where the same architecture is written with numeric bounds; by hand:
// o[k] is cmd[2k], w holds while cmd[1] holds for ever, and the constraint
// makes cmd[1] imply cmd[2]. Every violation replays: the constraint holds
// at every state and some state breaks the contract.
TEST(HybridSystemImplementation, IndicesAndBoundsThatAreNotNumbers)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  auto spec = [](bool hybrid, const std::string& cmd_hi, const std::string& mid_hi, bool tied) {
    std::string t =
        "COMPONENT Sys system\n INTERFACE\n  INPUT PORT cmd : array 0.." + cmd_hi + " of boolean;\n"
        "  INPUT PORT sel : 0..1;\n  OUTPUT PORT o : array 0..1 of boolean;\n  OUTPUT PORT w : boolean;\n"
        "  OUTPUT PORT v : boolean;\n  DEFINE idx := 1;\n"
        "  CONTRACT c1 assume : TRUE; guarantee : always (o[idx] <-> cmd[idx + 1]);\n"
        "  CONTRACT c2 assume : TRUE; guarantee : always (o[idx - 1] <-> cmd[0]);\n"
        "  CONTRACT c3 assume : TRUE; guarantee : always (o[0] <-> cmd[2]);\n"
        "  CONTRACT c4 assume : TRUE; guarantee : always (w -> cmd[1]) and always (cmd[1] -> cmd[2]);\n"
        "  CONTRACT c5 assume : TRUE; guarantee : always (w -> cmd[0]);\n"
        "  CONTRACT c6 assume : TRUE; guarantee : always (o[sel] <-> cmd[2 * sel]);\n"
        "  CONTRACT c7 assume : TRUE; guarantee : always (o[sel] <-> cmd[sel]);\n"
        "  CONTRACT c8 assume : TRUE; guarantee : always (v <-> o[sel]);\n"
        "  CONTRACT c9 assume : TRUE; guarantee : always (sel = 1 -> (cmd[0] <-> cmd[2]));\n";
    if (hybrid) t += "  OUTPUT PORT level : continuous;\n";
    t += " REFINEMENT\n  SUB m : Mid;\n  CONNECTION m.i := cmd;\n  CONNECTION o[idx - 1] := m.o[0];\n"
         "  CONNECTION o[idx] := m.o[2 * idx];\n  CONNECTION v := m.o[2 * sel];\n  CONNECTION w := always cmd[idx];\n"
         "  CONSTRAINT always (cmd[idx] -> cmd[idx * 2]);\n";
    // An element selected by an input on the left: a constraint.
    if (tied) t += "  CONNECTION o[sel] := m.o[0];\n";
    if (hybrid) t += "  SUB t : Tank;\n  CONNECTION t.open := FALSE;\n  CONNECTION level := t.level;\n";
    t += "COMPONENT Mid\n INTERFACE\n  INPUT PORT i : array 0..2 of boolean;\n"
         "  OUTPUT PORT o : array 0.." + mid_hi + " of boolean;\n  DEFINE N := 1;\n"
         " REFINEMENT\n  SUB l : Leaf;\n  CONNECTION l.i := i;\n  CONNECTION o[N - 1] := l.o[N - 1];\n"
         "  CONNECTION o[N] := l.o[N];\n  CONNECTION o[N + N] := l.o[(5 - 1) mod 3 + 1];\n"
         "COMPONENT Leaf\n INTERFACE\n  INPUT PORT i : array 0..2 of boolean;\n"
         "  OUTPUT PORT o : array 0..2 of boolean;\n";
    if (hybrid) t += "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n";
    return t;
  };
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  // The leaf copies its input (the hybrid model shows its output array
  // element by element).
  std::ofstream(dir.path + "/leafd.smv") << "MODULE main\nVAR i : array 0..2 of boolean; l : Leaf(i);\n"
                                            "DEFINE o := l.o;\n"
                                            "MODULE Leaf(i)\nVAR o : array 0..2 of boolean;\n"
                                            "ASSIGN o[0] := i[0]; o[1] := i[1]; o[2] := i[2];\n";
  std::ofstream(dir.path + "/leafh.smv") << "MODULE main\nVAR i : array 0..2 of boolean; l : Leaf(i);\n"
                                            "DEFINE o[0] := l.o0; o[1] := l.o1; o[2] := l.o2;\n"
                                            "MODULE Leaf(i)\nDEFINE o0 := i[0]; o1 := i[1]; o2 := i[2];\n";
  std::ofstream(dir.path + "/d.map") << "Leaf leafd.smv\n";
  std::ofstream(dir.path + "/h.map") << "Leaf leafh.smv\nTank tank.lumo\n";
  for (bool tied : {false, true}) {
    SCOPED_TRACE(tied ? "o[sel] tied" : "o[sel] free");
    std::ofstream(dir.path + "/d.jov") << spec(false, "2", "2", tied);
    std::ofstream(dir.path + "/e.jov") << spec(false, "(3 - 1)", "(1 + 1)", tied);
    std::ofstream(dir.path + "/h.jov") << spec(true, "(3 - 1)", "(1 + 1)", tied);
    const std::string dout = run_script(
        dir.path, "set zelk_discrete_time\nzelk_check_composite_impl -i d.jov -m d.map -R -M -a bdd -s d.smv\nquit\n");
    const std::string hout = run_script(dir.path,
                                        "zelk_print_system_implementation -i h.jov -m h.map -o h.lumo\n"
                                        "zelk_check_composite_impl -m h.map -R -M -s h2.lumo\nquit\n");
    std::ifstream in(dir.path + "/h.lumo");
    const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* part : {"cmd : array 0 .. 2 of boolean;", "o[1] := m.o[2];", "m.o[2] := m.l.o[2];",
                             "m.l.o[2] := m.l.l.o2;", "sel : {0, 1};", "2 * sel = 2 : m.o[2];",
                             "HRELTLSPEC NAME c1_norm_guarantee :=  G (o[1] <-> cmd[2]);"}) {
      EXPECT_NE(model.find(part), std::string::npos) << part << "\n" << model;
    }
    // Discrete time declares every element of an array whose bounds are
    // written as arithmetic.
    const std::string eout = run_script(
        dir.path, "set zelk_discrete_time\nzelk_check_composite_impl -i e.jov -m d.map -R -M -a bdd -s e.smv\nquit\n");
    // Every port is connected or read, through indices of all three kinds.
    for (const std::string* out : {&dout, &eout, &hout}) {
      EXPECT_EQ(out->find("are not connected"), std::string::npos) << *out;
    }
    const std::vector<Check> d = checks(dout), e = checks(eout), h = checks(hout);
    ASSERT_EQ(e.size(), 9u) << eout;
    for (size_t k = 0; k < 9; ++k) EXPECT_EQ(e[k].verdict, d[k].verdict) << k << "\n" << eout;
    ASSERT_EQ(d.size(), 9u) << dout;
    ASSERT_EQ(h.size(), 9u) << hout;
    const char* expected[] = {"OK", "OK", "NOT OK", "OK", "NOT OK", "OK", "NOT OK", "OK", tied ? "OK" : "NOT OK"};
    using State = std::map<std::string, double>;
    const std::function<bool(const State&)> breaks[] = {
        nullptr, nullptr, [](const State& s) { return s.at("cmd[0]") != s.at("cmd[2]"); }, nullptr,
        [](const State& s) { return s.at("w") != 0 && s.at("cmd[0]") == 0; }, nullptr,
        [](const State& s) { return s.at("sel") == 1 && s.at("cmd[1]") != s.at("cmd[2]"); }, nullptr,
        [](const State& s) { return s.at("sel") == 1 && s.at("cmd[0]") != s.at("cmd[2]"); }};
    for (size_t k = 0; k < 9; ++k) {
      EXPECT_EQ(d[k].verdict, expected[k]) << k << "\n" << dout;
      EXPECT_EQ(h[k].verdict, expected[k]) << k << "\n" << hout;
      if (h[k].verdict != "NOT OK" || !breaks[k]) continue;
      const TraceRun run = parse(h[k].text);
      ASSERT_FALSE(run.states.empty()) << hout;
      bool broken = false;
      for (size_t i = 0; i < run.states.size(); ++i) {
        const State& s = run.states[i];
        EXPECT_TRUE(s.at("cmd[1]") == 0 || s.at("cmd[2]") != 0) << "constraint at state " << i + 1 << "\n" << hout;
        if (tied && s.at("sel") == 1) {
          EXPECT_EQ(s.at("cmd[0]"), s.at("cmd[2]")) << "state " << i + 1 << "\n" << hout;
        }
        broken = broken || breaks[k](s);
      }
      EXPECT_TRUE(broken) << k << "\n" << hout;
    }
  }
}

// Temporal connections are constraints G(L <-> R) on the network: the tank
// opens and the system is armed while the command has always held. The
// contracts that follow from it hold; those that read the command itself
// fail, on runs where the armed output and the tank's valve follow the
// command's history and the level grows exactly while the valve is open.
TEST(HybridSystemImplementation, TemporalConnections)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/hist.jov")
      << "COMPONENT Plant system\n INTERFACE\n  INPUT PORT cmd : boolean;\n  OUTPUT PORT level : continuous;\n"
         "  OUTPUT PORT armed : boolean;\n"
         "  CONTRACT still assume : TRUE; guarantee : always (level > 0 -> in the past cmd);\n"
         "  CONTRACT filling assume : TRUE; guarantee : always (cmd -> der(level) = 1);\n"
         "  CONTRACT armeddef assume : TRUE; guarantee : always (armed <-> historically cmd);\n"
         "  CONTRACT armednow assume : TRUE; guarantee : always (armed <-> cmd);\n"
         " REFINEMENT\n  SUB t : Tank;\n  CONNECTION t.open := historically cmd;\n  CONNECTION level := t.level;\n"
         "  CONNECTION armed := historically cmd;\n"
         "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n";
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  std::ofstream(dir.path + "/hist.map") << "Tank tank.lumo\n";
  const std::string out = run_script(dir.path, "zelk_check_composite_impl -i hist.jov -m hist.map -R -M -s hist.lumo\nquit\n");
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 4u) << out;
  const char* expected[] = {"OK", "NOT OK", "OK", "NOT OK"};
  for (size_t c = 0; c < 4; ++c) {
    EXPECT_EQ(r[c].verdict, expected[c]) << c << "\n" << out;
    if (r[c].verdict != "NOT OK") continue;
    const TraceRun run = parse(r[c].text);
    ASSERT_FALSE(run.states.empty()) << out;
    bool always = true, broken = false;
    for (size_t i = 0; i < run.states.size(); ++i) {
      const auto& s = run.states[i];
      always = always && s.at("cmd") != 0;
      EXPECT_EQ(s.at("armed") != 0, always) << "armed at state " << i + 1 << "\n" << out;
      EXPECT_EQ(s.at("t.open") != 0, always) << "valve at state " << i + 1 << "\n" << out;
      if (i > 0) {
        const auto& b = run.states[i - 1];
        const double grown = s.at("t.c.level") - b.at("t.c.level");
        EXPECT_TRUE(near(grown, b.at("t.open") != 0 ? run.deltas[i] : 0)) << "rate at state " << i + 1 << "\n" << out;
        if (b.at("cmd") != 0 && run.deltas[i] > 0 && near(grown, 0)) broken = true;
      }
      if ((s.at("armed") != 0) != (s.at("cmd") != 0)) broken = broken || c == 3;
    }
    EXPECT_TRUE(broken) << out;
  }
}

std::string composite_plant(const std::string& constraint, const std::string& valve = "cmd")
{
  return "COMPONENT Plant system\n INTERFACE\n  INPUT PORT cmd : boolean;\n  INPUT PORT go : event;\n"
         "  OUTPUT PORT level : continuous;\n  OUTPUT PORT alarm : boolean;\n"
         "  CONTRACT capped assume : TRUE; guarantee : always (level <= 3);\n"
         "  CONTRACT live assume : TRUE; guarantee : always (in the future (not cmd));\n"
         " REFINEMENT\n  SUB t : Tank;\n  SUB g : Gauge;\n  CONNECTION t.open := " + valve + ";\n"
         "  CONNECTION g.reading := t.level;\n  CONNECTION level := t.level;\n  CONNECTION alarm := g.alarm;\n"
         "  CONSTRAINT " + constraint + ";\n"
         "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n"
         "COMPONENT Gauge\n INTERFACE\n  INPUT PORT reading : continuous;\n  OUTPUT PORT alarm : boolean;\n";
}

void write_composite_files(const std::string& dir)
{
  std::ofstream(dir + "/tank.lumo") << kTank;
  std::ofstream(dir + "/gauge.lumo") << gauge(5);
  std::ofstream(dir + "/plant.map") << "Tank tank.lumo\nGauge gauge.lumo\n";
}

// With the valve shut the command is free: only the fairness condition
// gives it back to false.
struct CompositeCase {
  const char* constraint;
  const char* valve;
  const char* capped;
  const char* live;
};
void PrintTo(const CompositeCase& k, std::ostream* os) { *os << k.constraint << ", valve " << k.valve; }
const CompositeCase kCompositeCases[] = {
    {"always (not cmd)", "cmd", "OK", "OK"},
    {"always (in the future (not cmd))", "cmd", "NOT OK", "OK"},
    {"always (in the future (not cmd))", "FALSE", "OK", "OK"},
    {"always (in the future (not cmd)) or always cmd", "FALSE", "OK", "NOT OK"},
    {"TRUE", "FALSE", "OK", "NOT OK"},
    // The command holds only where a discrete step takes it back: never
    // while time passes.
    {"always (cmd -> next(cmd) = FALSE)", "cmd", "OK", "OK"},
    {"always (Y cmd -> not cmd) and always (cmd -> X cmd)", "cmd", "OK", "OK"},
    // Relations over the level: it cannot pass 2 on its way up, and it
    // is at most 3 after any discrete step from a state of the command
    // (and never while time passes with it).
    {"always (level != 2)", "cmd", "OK", "OK"},
    {"always (cmd -> X (level <= 3))", "cmd", "OK", "OK"},
    // An event holds at discrete steps only: the command with it, or
    // after it, does not keep time from passing.
    {"always (go -> cmd)", "cmd", "NOT OK", nullptr},
    {"always (Y go -> not cmd)", "cmd", "NOT OK", nullptr},
    // Under other temporal operators (a tableau whose variables change
    // with every step): the level gets past 2 again and again, or the
    // command holds at most up to 1.
    {"always (in the future (level > 2))", "cmd", "NOT OK", nullptr},
    {"always (cmd -> in the future (level <= 1))", "cmd", "OK", "OK"},
    // A relation over an event holds at discrete steps only (over the
    // values of the step), as the event does: the command then holds
    // only where a discrete step follows, under X too.
    {"always (cmd -> (go = cmd))", "cmd", "OK", "OK"},
    {"always (cmd -> (go != cmd))", "cmd", "OK", "OK"},
    {"always (cmd -> X (go = cmd))", "cmd", "OK", "OK"},
    {"always (Y (go = cmd) -> not cmd)", "cmd", "NOT OK", nullptr},
    // Derivatives: over a timed step the change of the level against the
    // step's length, at a discrete step the rate the tank's flow gives
    // (1 while the valve is open): the level stops below 2, and the rate
    // is 0 again and again only with the command released again and
    // again. A bound the tank keeps anyway restricts nothing.
    {"always (der(level) <= 0 or level < 2)", "cmd", "OK", "OK"},
    {"always (in the future (der(level) = 0))", "cmd", "NOT OK", "OK"},
    {"always (der(level) <= 1)", "cmd", "NOT OK", nullptr},
    // Beside next() a rate holds at discrete steps only (there the tank's
    // 1 would make the level jump to 1): the command never holds.
    {"always (cmd -> der(level) = next(level))", "cmd", "OK", "OK"},
    // A conditional expression of Booleans is read branch by branch:
    // level > 2 or not cmd, so the level never rises.
    {"always ((level > 2 ? cmd : FALSE) = cmd)", "cmd", "OK", "OK"},
};

// A composite constraint restricts the runs of the network: with the
// command never given the tank stays empty, and with the command released
// infinitely often (a fairness condition, carried by the extra process) the
// level still passes its cap while the command comes back to false; with
// the valve shut, the fairness condition alone makes the command return to
// false, and a constraint that allows a command given for ever does not.
// Next and previous steps, events (also inside relations), values that move
// with time and derivatives are read as the contracts read them on hybrid
// traces; derivatives that the network cannot read so are refused.
class CompositeConstraints : public testing::TestWithParam<CompositeCase> {};

TEST_P(CompositeConstraints, RestrictTheRunsOfTheNetwork)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  write_composite_files(dir.path);
  const CompositeCase& k = GetParam();
  {
    SCOPED_TRACE(std::string(k.constraint) + ", valve " + k.valve);
    std::ofstream(dir.path + "/plant.jov") << composite_plant(k.constraint, k.valve);
    const std::string out = run_script(dir.path,
                                       "zelk_print_system_implementation -i plant.jov -m plant.map -o plant.lumo\n"
                                       "zelk_check_composite_impl -m plant.map -R -M -s plant2.lumo\nquit\n");
    const std::vector<Check> r = checks(out);
    ASSERT_EQ(r.size(), 2u) << out;
    EXPECT_EQ(r[0].verdict, k.capped) << out;
    if (k.live != nullptr) {
      EXPECT_EQ(r[1].verdict, k.live) << out;  // null: no lasso shows the answer
    }
    std::ifstream in(dir.path + "/plant.lumo");
    const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // (an event read under X makes the tableau of always a moving one,
    // with a fairness condition of its own; always (not cmd) is read as the
    // negation of an eventuality, whose until keeps its fairness condition)
    const bool fair = std::string(k.constraint).find("future") != std::string::npos ||
                      std::string(k.constraint).find("X (go") != std::string::npos ||
                      std::string(k.constraint) == "always (not cmd)";
    if (r[1].verdict == "NOT OK") {
      // The command stays given from some state on.
      const TraceRun run = parse(r[1].text);
      ASSERT_FALSE(run.states.empty()) << out;
      EXPECT_NE(run.states.back().at("cmd"), 0) << out;
    }
    EXPECT_EQ(model.find("JUSTICE __fair_0;") != std::string::npos, fair) << model;
    if (r[0].verdict != "NOT OK") return;
    const TraceRun run = parse(r[0].text);
    std::string why;
    bool over = false;
    for (size_t i = 0; i < run.states.size(); ++i) {
      over = over || run.states[i].at("t.c.level") > 3;
      if (i == 0) continue;
      const auto& b = run.states[i - 1];
      EXPECT_TRUE(near(run.states[i].at("t.c.level") - b.at("t.c.level"), b.at("cmd") != 0 ? run.deltas[i] : 0))
          << "rate at state " << i + 1 << "\n" << out;
    }
    EXPECT_TRUE(over) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(HybridSystemImplementation, CompositeConstraints, testing::ValuesIn(kCompositeCases));

TEST(HybridSystemImplementation, CompositeConstraintsThatAreRefused)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  write_composite_files(dir.path);
  // Refused: a rate bounded by a value that moves with time, a product of
  // derivatives, a division by one, a conditional that may match no
  // branch, a relation over a conditional value that jumps while time
  // passes.
  struct Refused {
    const char* constraint;
    const char* message;
  } refusals[] = {
      {"always (der(level) <= level)", "a value that moves with time beside a derivative"},
      {"always (der(level) * der(level) <= 1)", "a product of derivatives"},
      {"always (level / der(level) <= 1)", "a division by a derivative"},
      {"always ((case alarm : cmd; esac) = cmd)", "a conditional expression whose conditions may all be false"},
      {"always ((level > 2 ? 1 : 0) <= level)", "a conditional expression whose condition and values both move"},
  };
  for (const Refused& k : refusals) {
    SCOPED_TRACE(k.constraint);
    std::remove((dir.path + "/refused.lumo").c_str());
    std::ofstream(dir.path + "/plant.jov") << composite_plant(k.constraint);
    const std::string out =
        run_script(dir.path, "zelk_print_system_implementation -i plant.jov -m plant.map -o refused.lumo\nquit\n");
    EXPECT_NE(out.find(k.message), std::string::npos) << out;
    EXPECT_TRUE(nothing_written(dir.path + "/refused.lumo"));
  }
}

// A relation between Boolean values that move with time (the gauge's alarm
// above 5 and a define of the level above 2) reads each of them as the
// contracts do: the level never lies in (2, 5], so it stops at 2 at the
// latest, and the command is released again and again; the counterexample
// of the bound below 2 keeps the relation and the tank's rate.
TEST(HybridSystemImplementation, RelationsBetweenBooleanValuesThatMoveWithTime)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/plant.jov")
      << "COMPONENT Plant system\n INTERFACE\n  INPUT PORT cmd : boolean;\n  OUTPUT PORT level : continuous;\n"
         "  OUTPUT PORT alarm : boolean;\n"
         "  CONTRACT upto2 assume : TRUE; guarantee : always (level <= 2);\n"
         "  CONTRACT below2 assume : TRUE; guarantee : always (level < 2);\n"
         "  CONTRACT live assume : TRUE; guarantee : always (in the future (not cmd));\n"
         " REFINEMENT\n  DEFINE high := level > 2;\n  SUB t : Tank;\n  SUB g : Gauge;\n  CONNECTION t.open := cmd;\n"
         "  CONNECTION g.reading := t.level;\n  CONNECTION level := t.level;\n  CONNECTION alarm := g.alarm;\n"
         "  CONSTRAINT always (alarm = high);\n"
         "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n"
         "COMPONENT Gauge\n INTERFACE\n  INPUT PORT reading : continuous;\n  OUTPUT PORT alarm : boolean;\n";
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  std::ofstream(dir.path + "/gauge.lumo") << gauge(5);
  std::ofstream(dir.path + "/plant.map") << "Tank tank.lumo\nGauge gauge.lumo\n";
  const std::string out =
      run_script(dir.path, "zelk_check_composite_impl -i plant.jov -m plant.map -R -M -s plant.lumo\nquit\n");
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 3u) << out;
  EXPECT_EQ(r[0].verdict, "OK") << out;
  EXPECT_EQ(r[2].verdict, "OK") << out;
  ASSERT_EQ(r[1].verdict, "NOT OK") << out;
  const TraceRun run = parse(r[1].text);
  ASSERT_FALSE(run.states.empty()) << out;
  bool reached = false;
  for (size_t i = 0; i < run.states.size(); ++i) {
    const double l = run.states[i].at("t.c.level");
    EXPECT_FALSE(l > 2 + 1e-9 && l <= 5 + 1e-9) << "state " << i + 1 << "\n" << out;
    reached = reached || l >= 2 - 1e-9;
    if (i == 0) continue;
    const auto& b = run.states[i - 1];
    EXPECT_TRUE(near(l - b.at("t.c.level"), b.at("cmd") != 0 ? run.deltas[i] : 0)) << "rate at state " << i + 1;
  }
  EXPECT_TRUE(reached) << out;
}

// Constraints over rates, events (inside relations) and event clocks, drawn
// at random, on the tank: wherever the monolithic check of the written
// network gives a verdict, it is that of the refinement by the tank's exact
// contract (its level starts at 0, moves at the rate of its flow and jumps
// at no discrete step).
TEST(HybridSystemImplementation, RandomRateEventAndClockConstraintsAgreeWithTheRefinement)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  zelk_test::CampaignRandom draw(20261220);
  auto pick = [&](int a, int b) { return draw.pick(a, b); };
  auto atom = [&]() -> std::string {
    const std::string n = std::to_string(pick(1, 3));
    const char* relations[] = {"<=", ">=", "<", ">", "="};
    switch (pick(0, 5)) {
      case 0: return "der(level) " + std::string(relations[pick(0, 4)]) + " " + std::to_string(pick(0, 1));
      case 1: return "level " + std::string(relations[pick(0, 3)]) + " " + n;
      case 2: return "cmd";
      case 3: return pick(0, 1) == 0 ? "(go = cmd)" : "(go != cmd)";
      case 4: return "time_since(go) <= " + n;
      default: return "time_until(go) <= " + n;
    }
  };
  auto literal = [&]() { return pick(0, 2) == 0 ? "not (" + atom() + ")" : atom(); };
  const char* contracts[] = {"always (level <= 2)", "always (level > 0 -> in the past cmd)", "always (not cmd)"};
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  std::ofstream(dir.path + "/tank.map") << "Tank tank.lumo\n";
  int decided = 0;
  const int rounds = zelk_test::campaign_rounds(1, 6);
  for (int round = 0; round < rounds; ++round) {
    const char* joins[] = {" -> ", " or ", " and "};
    const std::string body = "(" + literal() + joins[pick(0, 2)] + literal() + ")";
    const std::string shapes[] = {"always " + body, "always (in the future " + body + ")", "always (cmd -> " + body + ")"};
    const std::string constraint = shapes[pick(0, 2)];
    SCOPED_TRACE(constraint);
    std::string t = "COMPONENT Sys system\n INTERFACE\n  INPUT PORT cmd : boolean;\n  INPUT PORT go : event;\n"
                    "  OUTPUT PORT level : continuous;\n";
    for (int k = 0; k < 3; ++k) {
      t += "  CONTRACT k" + std::to_string(k) + " assume : TRUE; guarantee : " + contracts[k] + ";\n";
    }
    t += " REFINEMENT\n  SUB t : Tank;\n  CONNECTION t.open := cmd;\n  CONNECTION level := t.level;\n"
         "  CONSTRAINT " + constraint + ";\n";
    for (int k = 0; k < 3; ++k) t += "  CONTRACT k" + std::to_string(k) + " REFINEDBY t.exact;\n";
    t += "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n"
         "  CONTRACT exact assume : TRUE; guarantee : level = 0 and always ((open -> der(level) = 1) and "
         "(not open -> der(level) = 0)) and always ((X TRUE) -> next(level) = level);\n";
    std::ofstream(dir.path + "/s.jov") << t;
    const std::string refinement = run_script(dir.path, "zelk_check_refinement -i s.jov\nquit\n");
    std::vector<std::string> expected;
    for (size_t pos = 0; (pos = refinement.find("Checking the correct implementation of", pos)) != std::string::npos;) {
      const size_t open = refinement.find("[", pos);
      ASSERT_NE(open, std::string::npos) << refinement;
      expected.push_back(refinement.compare(open, 7, "[NOT OK") == 0 ? "NOT OK" : "OK");
      pos = open;
    }
    ASSERT_EQ(expected.size(), 3u) << refinement;
    const std::string out = run_script(dir.path, "zelk_check_composite_impl -i s.jov -m tank.map -R -M -s s.lumo\nquit\n");
    const std::vector<Check> r = checks(out);
    ASSERT_EQ(r.size(), 3u) << out;
    for (int k = 0; k < 3; ++k) {
      if (r[k].verdict == "BOUNDED OK") continue;  // no verdict: no lasso shows the answer
      EXPECT_EQ(r[k].verdict, expected[k]) << contracts[k] << "\n" << out << refinement;
      ++decided;
    }
  }
  EXPECT_GE(decided, 2 * rounds);
}

// The same, on a tank whose rate, while the valve is open, is any value in
// [-1, 1] (the flow binds it without fixing it): constraints over rates,
// also beside next() and events, event clocks, and relations between
// conditional expressions of Booleans that move with time, against
// contracts of the system that read rates and event clocks too. A contract
// reads at a discrete step the rate the constraints read there, and the
// clocks they read.
TEST(HybridSystemImplementation, RandomRatesSharedWithTheContractsAgreeWithTheRefinement)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  const int rounds = zelk_test::campaign_rounds(1, 6);
  zelk_test::CampaignRandom draw(20261221);
  auto pick = [&](int a, int b) { return draw.pick(a, b); };
  const char* relations[] = {"<=", ">=", "<", ">", "="};
  auto atom = [&]() -> std::string {
    const std::string n = std::to_string(pick(0, 2));
    switch (pick(0, 9)) {
      case 0: case 1: return "der(level) " + std::string(relations[pick(0, 4)]) + " " + std::to_string(pick(-1, 1));
      case 2: return "level " + std::string(relations[pick(0, 3)]) + " " + n;
      case 3: return pick(0, 1) == 0 ? "cmd" : "(go = cmd)";
      case 4: return pick(0, 1) == 0 ? "next(level) " + std::string(relations[pick(0, 4)]) + " der(level)"
                                     : "der(level) <= (go ? 0 : 1)";
      case 5: return "((high ? cmd : FALSE) " + std::string(pick(0, 1) == 0 ? "=" : "!=") + " cmd)";
      case 6: return "((case low : cmd; TRUE : high; esac) = cmd)";
      case 7: return "(level > 1 ? cmd : TRUE)";
      case 8: return pick(0, 1) == 0 ? "time_since(go) <= " + n : "time_until(go) < " + n;
      default: return "(cmd ? der(level) : 1) " + std::string(relations[pick(0, 4)]) + " " + std::to_string(pick(-1, 1));
    }
  };
  auto literal = [&]() { return pick(0, 2) == 0 ? "not (" + atom() + ")" : atom(); };
  const char* contracts[] = {"always (der(level) <= 0)", "always (level <= 1)", "always (cmd -> der(level) >= 0)",
                             "always (time_since(go) <= 1 -> not cmd)"};
  const int n = 4;
  std::ofstream(dir.path + "/tank.lumo")
      << "MODULE main\nVAR open : boolean; c : Valve(open);\nDEFINE level := c.level;\nMODULE Valve(o)\nEVENT tick;\n"
         "VAR level : continuous;\nINIT level = 0\n"
         "FLOW (o -> (der(level) >= -1 & der(level) <= 1)) & (!o -> der(level) = 0)\nTRANS next(level) = level\n";
  std::ofstream(dir.path + "/tank.map") << "Tank tank.lumo\n";
  int decided = 0;
  for (int round = 0; round < rounds; ++round) {
    const char* joins[] = {" -> ", " or ", " and "};
    const std::string body = "(" + literal() + joins[pick(0, 2)] + literal() + ")";
    const std::string shapes[] = {"always " + body, "always (in the future " + body + ")", "always (cmd -> " + body + ")"};
    const std::string constraint = shapes[pick(0, 2)];
    SCOPED_TRACE(constraint);
    std::string t = "COMPONENT Sys system\n INTERFACE\n  INPUT PORT cmd : boolean;\n  INPUT PORT go : event;\n"
                    "  OUTPUT PORT level : continuous;\n";
    for (int k = 0; k < n; ++k) {
      t += "  CONTRACT k" + std::to_string(k) + " assume : TRUE; guarantee : " + contracts[k] + ";\n";
    }
    t += " REFINEMENT\n  DEFINE high := level > 1;\n  DEFINE low := level < 1;\n  SUB t : Tank;\n"
         "  CONNECTION t.open := cmd;\n  CONNECTION level := t.level;\n  CONSTRAINT " + constraint + ";\n";
    for (int k = 0; k < n; ++k) t += "  CONTRACT k" + std::to_string(k) + " REFINEDBY t.exact;\n";
    t += "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n"
         "  CONTRACT exact assume : TRUE; guarantee : level = 0 and always ((open -> (der(level) >= -1 and "
         "der(level) <= 1)) and (not open -> der(level) = 0)) and always ((X TRUE) -> next(level) = level);\n";
    std::ofstream(dir.path + "/s.jov") << t;
    // (the refinement check of a few draws runs for long: those give no
    // reference and are skipped)
    const std::string refinement = run_script_within(dir.path, "zelk_check_refinement -i s.jov\nquit\n", 120);
    if (refinement.find("Summary") == std::string::npos) continue;
    std::vector<std::string> expected;
    for (size_t pos = 0; (pos = refinement.find("Checking the correct implementation of", pos)) != std::string::npos;) {
      const size_t open = refinement.find("[", pos);
      ASSERT_NE(open, std::string::npos) << refinement;
      expected.push_back(refinement.compare(open, 7, "[NOT OK") == 0 ? "NOT OK" : "OK");
      pos = open;
    }
    ASSERT_EQ(expected.size(), size_t(n)) << refinement;
    const std::string out = run_script(dir.path, "zelk_check_composite_impl -i s.jov -m tank.map -R -M -s s.lumo\nquit\n");
    const std::vector<Check> r = checks(out);
    ASSERT_EQ(r.size(), size_t(n)) << out;
    for (int k = 0; k < n; ++k) {
      if (r[k].verdict == "BOUNDED OK") continue;  // no verdict: no lasso shows the answer
      EXPECT_EQ(r[k].verdict, expected[k]) << contracts[k] << "\n" << out << refinement;
      ++decided;
    }
  }
  if (rounds >= 6) {
    EXPECT_GE(decided, 3 * rounds);
  }
  std::printf("decided %d of %d\n", decided, n * rounds);
}

// A rate drawn from [-1, 1] under a constraint that asks, again and again,
// a discrete step with rate -1 and a level that dropped to -1 or below:
// the level may rise on the way (der(level) <= 0 fails). The lasso of this
// check comes from a model of a non-linear query that the solver first
// refused and then checked again; the trace keeps the values read from
// the first model, so that the fresh one extends them (a trace mixing the
// two models took no step of the system, and the check ended in an
// internal error). Every step of the trace is a step of the tank.
TEST(HybridSystemImplementation, RateLassoFromARefusedModelIsOneRun)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/tank.lumo")
      << "MODULE main\nVAR open : boolean; c : Valve(open);\nDEFINE level := c.level;\nMODULE Valve(o)\nEVENT tick;\n"
         "VAR level : continuous;\nINIT level = 0\n"
         "FLOW (o -> (der(level) >= -1 & der(level) <= 1)) & (!o -> der(level) = 0)\nTRANS next(level) = level\n";
  std::ofstream(dir.path + "/tank.map") << "Tank tank.lumo\n";
  std::ofstream(dir.path + "/s.jov")
      << "COMPONENT Sys system\n INTERFACE\n  INPUT PORT cmd : boolean;\n  OUTPUT PORT level : continuous;\n"
         "  CONTRACT k0 assume : TRUE; guarantee : always (der(level) <= 0);\n"
         " REFINEMENT\n  SUB t : Tank;\n  CONNECTION t.open := cmd;\n  CONNECTION level := t.level;\n"
         "  CONSTRAINT always (in the future ((cmd ? der(level) : 1) = -1 and next(level) <= der(level)));\n"
         "  CONTRACT k0 REFINEDBY t.exact;\n"
         "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n"
         "  CONTRACT exact assume : TRUE; guarantee : level = 0 and always ((open -> (der(level) >= -1 and "
         "der(level) <= 1)) and (not open -> der(level) = 0)) and always ((X TRUE) -> next(level) = level);\n";
  const std::string out = run_script(dir.path, "zelk_check_composite_impl -i s.jov -m tank.map -R -M -s s.lumo\nquit\n");
  EXPECT_EQ(out.find("internal error"), std::string::npos) << out;
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 1u) << out;
  ASSERT_EQ(r[0].verdict, "NOT OK") << out;
  const TraceRun run = parse(r[0].text);
  ASSERT_GE(run.states.size(), 2u) << out;
  bool rises = false;
  for (size_t i = 1; i < run.states.size(); ++i) {
    const double before = run.states[i - 1].at("t.c.level"), after = run.states[i].at("t.c.level");
    const double d = run.deltas[i];
    const bool open = run.states[i - 1].at("cmd") != 0;
    if (near(d, 0)) {
      EXPECT_TRUE(near(after, before)) << "step " << i + 1 << "\n" << out;
      continue;
    }
    const double rate = (after - before) / d;
    EXPECT_TRUE(open ? rate >= -1 - 1e-9 && rate <= 1 + 1e-9 : near(rate, 0)) << "step " << i + 1 << "\n" << out;
    rises = rises || rate > 1e-9;
  }
  EXPECT_TRUE(rises) << out;
}

// A composite behaviour joins main: its variable follows the command one
// step late (main's transitions constrain every step of the network), and
// the valve reads it. The level cannot rise before the command was given;
// the late output differs from the command right after a change, on a run
// where the variable follows the command step by step.
TEST(HybridSystemImplementation, CompositeBehaviour)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/late.jov")
      << "COMPONENT Plant system\n INTERFACE\n  INPUT PORT cmd : boolean;\n  OUTPUT PORT level : continuous;\n"
         "  OUTPUT PORT armed : boolean;\n"
         "  CONTRACT still assume : TRUE; guarantee : always (level > 0 -> in the past cmd);\n"
         "  CONTRACT armednow assume : TRUE; guarantee : always (armed <-> cmd);\n"
         " REFINEMENT\n  VAR latch : boolean;\n  SUB t : Tank;\n  CONNECTION t.open := latch;\n"
         "  CONNECTION level := t.level;\n  CONNECTION armed := latch;\n  INIT !latch\n  TRANS next(latch) = cmd\n"
         "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n";
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  std::ofstream(dir.path + "/late.map") << "Tank tank.lumo\n";
  const std::string out = run_script(dir.path, "zelk_check_composite_impl -i late.jov -m late.map -R -M -s late.lumo\nquit\n");
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 2u) << out;
  EXPECT_EQ(r[0].verdict, "OK") << out;
  ASSERT_EQ(r[1].verdict, "NOT OK") << out;
  const TraceRun run = parse(r[1].text);
  ASSERT_FALSE(run.states.empty()) << out;
  EXPECT_EQ(run.states[0].at("latch"), 0) << out;
  bool differs = false;
  for (size_t i = 0; i < run.states.size(); ++i) {
    differs = differs || run.states[i].at("latch") != run.states[i].at("cmd");
    if (i > 0) {
      EXPECT_EQ(run.states[i].at("latch"), run.states[i - 1].at("cmd")) << "state " << i + 1 << "\n" << out;
    }
  }
  EXPECT_TRUE(differs) << out;
}

// A compassion pair of a composite's behaviour (which the contract
// language does not write: the behaviour is given one through the
// component) becomes a monitor of main, set for ever once its first
// condition stops, with the justice condition "monitor or second
// condition": with the pair (a, b) the valve's command recurring makes b
// recur, while b alone need not recur: the violation of the second
// contract ends with both conditions false. Without the pair the first
// contract fails too. A condition over a value that moves with time (the
// level above 1) gets a monitor that may change at every step, and the
// level passing 1 again and again makes b recur.
TEST(HybridSystemImplementation, CompassionOfBehaviours)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/fair.jov")
      << "COMPONENT Plant system\n INTERFACE\n  INPUT PORT a : boolean;\n  INPUT PORT b : boolean;\n"
         "  OUTPUT PORT level : continuous;\n"
         "  CONTRACT kept assume : TRUE; guarantee : always (in the future a) -> always (in the future b);\n"
         "  CONTRACT live assume : TRUE; guarantee : always (in the future b);\n"
         "  CONTRACT moved assume : TRUE; guarantee : always (in the future (level > 1)) -> always (in the future b);\n"
         " REFINEMENT\n  SUB t : Tank;\n  CONNECTION t.open := a;\n  CONNECTION level := t.level;\n"
         "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n";
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  std::ofstream(dir.path + "/fair.map") << "Tank " + dir.path + "/tank.lumo\n";
  enum Pair { kNone, kHeld, kMoving };
  for (Pair pair : {kHeld, kNone, kMoving}) {
    SCOPED_TRACE(pair == kHeld ? "with the pair" : pair == kNone ? "without the pair" : "over the level");
    Tool tool;
    ASSERT_EQ(tool.run("go_zelk -i " + dir.path + "/fair.jov"), 0) << tool.take(tool.err);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(tool.env, ZELK_ENV_CMD_STATE);
    ZelkComponent_ptr plant = ZelkSpec_get_system_component(ZelkCmdState_get_zelk(state));
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(tool.env, ENV_NODE_MGR);
    node_ptr b = Zelk_atom(tool.env, "b");
    if (pair == kHeld) ZelkComponent_add_compassion(plant, NodeMgr_cons(nodes, Zelk_atom(tool.env, "a"), b));
    if (pair == kMoving) {
      node_ptr one = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(1), nullptr);
      node_ptr above = NodeMgr_find_node(nodes, GT, Zelk_atom(tool.env, "level"), one);
      ZelkComponent_add_compassion(plant, NodeMgr_cons(nodes, above, b));
    }
    const std::string model_file = dir.path + "/fair" + std::to_string((int)pair) + ".lumo";
    // The leaf check reads the specification again, without the pair: the
    // pair is in the written model only.
    tool.run("zelk_check_composite_impl -m " + dir.path + "/fair.map -R -M -s " + model_file);
    const std::string out = tool.take(tool.out) + tool.take(tool.err);
    std::ifstream in(model_file);
    const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(model.find("COMPASSION"), std::string::npos) << model;
    if (pair == kHeld) {
      for (const char* part : {"__compassion_0 : boolean;", "TRANS (__compassion_0 -> next(__compassion_0));",
                               "INVAR (__compassion_0 -> !a);", "JUSTICE __fair_0;", "(__compassion_0 | b)"}) {
        EXPECT_NE(model.find(part), std::string::npos) << part << "\n" << model;
      }
    }
    const std::vector<Check> r = checks(out);
    ASSERT_EQ(r.size(), 3u) << out;
    EXPECT_EQ(r[0].verdict, pair == kHeld ? "OK" : "NOT OK") << out;
    ASSERT_EQ(r[1].verdict, "NOT OK") << out;
    EXPECT_EQ(r[2].verdict, pair == kMoving ? "OK" : "NOT OK") << out;
    if (pair != kHeld) continue;
    // The monitor is not shown; the run ends in its loop, where b is false
    // (the contract fails) and so is a (the pair holds); the tank fills
    // exactly while a holds.
    const TraceRun run = parse(r[1].text);
    ASSERT_FALSE(run.states.empty()) << out;
    for (size_t i = 1; i < run.states.size(); ++i) {
      const auto& s = run.states[i];
      const auto& b = run.states[i - 1];
      EXPECT_TRUE(near(s.at("t.c.level") - b.at("t.c.level"), b.at("a") != 0 ? run.deltas[i] : 0))
          << "state " << i + 1 << "\n" << out;
    }
    const auto& last = run.states.back();
    EXPECT_TRUE(last.at("a") == 0 && last.at("b") == 0) << out;
  }
}

// A leaf with an SMV model is a discrete process of the network: its steps
// take no time and its state stays while time passes, so the controller
// that latches the gauge's alarm shuts the valve at a step of its own,
// possibly late. The latch and the shut valve hold; the level's bound
// fails on a run where the controller's state changes at discrete steps
// only, as its next() says, and the level grows while the valve is open.
TEST(HybridSystemImplementation, SmvLeafModels)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/ctl.jov")
      << "COMPONENT Plant system\n INTERFACE\n  INPUT PORT cmd : boolean;\n  OUTPUT PORT level : continuous;\n"
         "  OUTPUT PORT shut : boolean;\n"
         "  CONTRACT latched assume : TRUE; guarantee : always (shut -> always shut);\n"
         "  CONTRACT quiet assume : TRUE; guarantee : always (shut -> der(level) = 0);\n"
         "  CONTRACT bounded assume : TRUE; guarantee : always (level <= 6);\n"
         " REFINEMENT\n  SUB t : Tank;\n  SUB g : Gauge;\n  SUB c : Ctrl;\n  CONNECTION t.open := cmd and not c.shut;\n"
         "  CONNECTION g.reading := t.level;\n  CONNECTION c.alarm := g.alarm;\n  CONNECTION level := t.level;\n"
         "  CONNECTION shut := c.shut;\n"
         "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n"
         "COMPONENT Gauge\n INTERFACE\n  INPUT PORT reading : continuous;\n  OUTPUT PORT alarm : boolean;\n"
         "COMPONENT Ctrl\n INTERFACE\n  INPUT PORT alarm : boolean;\n  OUTPUT PORT shut : boolean;\n";
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  std::ofstream(dir.path + "/gauge.lumo") << gauge(5);
  std::ofstream(dir.path + "/ctrl.smv") << "MODULE main\nVAR alarm : boolean; k : Ctl(alarm);\nDEFINE shut := k.s;\n"
                                           "MODULE Ctl(a)\nVAR s : boolean;\nASSIGN\n  init(s) := FALSE;\n"
                                           "  next(s) := s | a;\n";
  std::ofstream(dir.path + "/ctl.map") << "Tank tank.lumo\nGauge gauge.lumo\nCtrl ctrl.smv\n";
  const std::string out = run_script(dir.path,
                                     "zelk_print_system_implementation -i ctl.jov -m ctl.map -o ctl.lumo\n"
                                     "zelk_check_composite_impl -m ctl.map -R -M -s ctl2.lumo\nquit\n");
  std::ifstream in(dir.path + "/ctl.lumo");
  const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(model.find("c.k : Ctl(c.alarm);"), std::string::npos) << model;
  const std::vector<Check> r = checks(out);
  ASSERT_EQ(r.size(), 3u) << out;
  EXPECT_EQ(r[0].verdict, "OK") << out;
  EXPECT_EQ(r[1].verdict, "OK") << out;
  ASSERT_EQ(r[2].verdict, "NOT OK") << out;
  const TraceRun run = parse(r[2].text);
  ASSERT_FALSE(run.states.empty()) << out;
  bool over = false;
  for (size_t i = 0; i < run.states.size(); ++i) {
    const auto& s = run.states[i];
    over = over || s.at("t.c.level") > 6;
    if (i == 0) {
      EXPECT_EQ(s.at("c.k.s"), 0) << out;
      continue;
    }
    const auto& b = run.states[i - 1];
    const bool alarm = b.at("t.c.level") > 5;
    if (run.deltas[i] > 0) {
      EXPECT_EQ(s.at("c.k.s"), b.at("c.k.s")) << "state " << i + 1 << "\n" << out;
    }
    if (s.at("c.k.s") != b.at("c.k.s")) {
      EXPECT_TRUE(alarm && s.at("c.k.s") != 0) << "state " << i + 1 << "\n" << out;
    }
    const bool open = b.at("cmd") != 0 && b.at("c.k.s") == 0;
    EXPECT_TRUE(near(s.at("t.c.level") - b.at("t.c.level"), open ? run.deltas[i] : 0))
        << "rate at state " << i + 1 << "\n" << out;
  }
  EXPECT_TRUE(over) << out;
}

// An SMV leaf is a synchronous machine: it steps at every discrete step of
// the system. Leaves tied by an invariant (a mirror of another leaf's
// output) move together, with each other and with the steps of a
// hybrid-language leaf, so the system keeps its runs: the verdicts are those
// of discrete time (SMV leaves only) or the known answers (with a tank whose
// direction flips at each of its steps), and every trace keeps the mirror.
TEST(HybridSystemImplementation, SmvLeavesStepAtEveryDiscreteStep)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/flip.smv") << "MODULE main\nVAR f : Flip;\nDEFINE x := f.x;\n"
                                           "MODULE Flip\nVAR x : boolean;\nASSIGN init(x) := FALSE; next(x) := !x;\n";
  std::ofstream(dir.path + "/mirror.smv") << "MODULE main\nVAR i : boolean; m : Mirror(i);\nDEFINE o := m.o;\n"
                                             "MODULE Mirror(i)\nVAR o : boolean;\nINVAR o = i\n";
  std::ofstream(dir.path + "/flip.lumo")
      << "MODULE main\nVAR v : Tank;\nDEFINE level := v.level; x := v.up;\n"
         "MODULE Tank\nEVENT tick;\nVAR level : continuous; up : boolean;\nINIT level = 0 & up\n"
         "INVAR (up -> level <= 10) & (!up -> level >= 0)\n"
         "FLOW (up -> der(level) = 1) & (!up -> der(level) = -1)\nTRANS next(level) = level & next(up) = !up\n";
  std::ofstream(dir.path + "/valve.lumo") << kTank;
  // `flipper` drives the mirror; `valve` adds a hybrid leaf beside the two
  // SMV leaves (its level is a port, so the system is a hybrid network; it
  // stays closed, so that runs have lassos).
  auto spec = [](const char* flipper, bool valve) {
    std::string t = "COMPONENT Sys system\n INTERFACE\n  OUTPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n";
    if (valve || std::string(flipper) == "Tank") t += "  OUTPUT PORT level : continuous;\n";
    t += "  CONTRACT same assume : TRUE; guarantee : always (y <-> x);\n"
         "  CONTRACT still assume : TRUE; guarantee : always (not x);\n"
         "  CONTRACT dark assume : TRUE; guarantee : always (not y);\n";
    if (std::string(flipper) == "Tank") t += "  CONTRACT low assume : TRUE; guarantee : always (level <= 3);\n";
    t += " REFINEMENT\n  SUB f : " + std::string(flipper) + ";\n  SUB m : Mirror;\n  CONNECTION m.i := f.x;\n"
         "  CONNECTION x := f.x;\n  CONNECTION y := m.o;\n";
    if (std::string(flipper) == "Tank") t += "  CONNECTION level := f.level;\n";
    if (valve) t += "  SUB t : Valve;\n  CONNECTION t.open := FALSE;\n  CONNECTION level := t.level;\n";
    t += "COMPONENT " + std::string(flipper) + "\n INTERFACE\n  OUTPUT PORT x : boolean;\n";
    if (std::string(flipper) == "Tank") t += "  OUTPUT PORT level : continuous;\n";
    t += "COMPONENT Mirror\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n";
    if (valve) t += "COMPONENT Valve\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n";
    return t;
  };
  std::ofstream(dir.path + "/d.jov") << spec("Flip", false);
  std::ofstream(dir.path + "/h.jov") << spec("Flip", true);
  std::ofstream(dir.path + "/t.jov") << spec("Tank", false);
  std::ofstream(dir.path + "/d.map") << "Flip flip.smv\nMirror mirror.smv\n";
  std::ofstream(dir.path + "/h.map") << "Flip flip.smv\nMirror mirror.smv\nValve valve.lumo\n";
  std::ofstream(dir.path + "/t.map") << "Tank flip.lumo\nMirror mirror.smv\n";
  const std::string dout = run_script(
      dir.path, "set zelk_discrete_time\nzelk_check_composite_impl -i d.jov -m d.map -R -M -a bdd -s d.smv\nquit\n");
  const std::string hout = run_script(dir.path, "zelk_check_composite_impl -i h.jov -m h.map -R -M -s h.lumo\nquit\n");
  const std::string tout = run_script(dir.path, "zelk_check_composite_impl -i t.jov -m t.map -R -M -s t.lumo\nquit\n");
  const std::vector<Check> d = checks(dout), h = checks(hout), t = checks(tout);
  ASSERT_EQ(d.size(), 3u) << dout;
  ASSERT_EQ(h.size(), 3u) << hout;
  ASSERT_EQ(t.size(), 4u) << tout;
  const char* known[] = {"OK", "NOT OK", "NOT OK", "NOT OK"};
  for (size_t k = 0; k < 4; ++k) {
    if (k < 3) {
      EXPECT_EQ(d[k].verdict, known[k]) << dout;
    }
    if (k < 3) {
      EXPECT_EQ(h[k].verdict, known[k]) << hout;
    }
    EXPECT_EQ(t[k].verdict, known[k]) << tout;
  }
  // Every state of a counterexample keeps the mirror; with the tank, a
  // flip of its direction takes no time, and the level stays in 0..10.
  for (const auto& [out, runs, tank] : {std::tuple{&hout, &h, false}, std::tuple{&tout, &t, true}}) {
    for (size_t k = 1; k < runs->size(); ++k) {
      const TraceRun run = parse((*runs)[k].text);
      ASSERT_FALSE(run.states.empty()) << *out;
      for (size_t i = 0; i < run.states.size(); ++i) {
        const auto& st = run.states[i];
        EXPECT_EQ(st.at("m.m.o"), st.at(tank ? "f.v.up" : "f.f.x")) << "state " << i + 1 << "\n" << *out;
        if (!tank) continue;
        EXPECT_TRUE(st.at("f.v.level") >= -1e-9 && st.at("f.v.level") <= 10 + 1e-9) << *out;
        if (i > 0 && st.at("f.v.up") != run.states[i - 1].at("f.v.up")) {
          EXPECT_TRUE(near(run.deltas[i], 0)) << *out;
        }
      }
    }
  }
  EXPECT_EQ(hout.find("Warning"), std::string::npos) << hout;
  EXPECT_EQ(tout.find("Warning"), std::string::npos) << tout;
}

// An SMV leaf also steps with the events of weak synchronisations, alone
// or together: two flip-flops of one hybrid-language leaf that move apart
// (guards FALSE) or together (guards TRUE), and an SMV mirror of the first.
// The verdicts are those of discrete time, where the flip-flops' leaf is a
// machine of its own (by the k-zeno check and by SMT bounded model
// checking), and every counterexample keeps the mirror, also when a process
// ties two of its events together through weak synchronisations.
TEST(HybridSystemImplementation, SmvLeavesStepWithWeakSynchronisations)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/mirror.smv") << "MODULE main\nVAR i : boolean; m : Mirror(i);\nDEFINE o := m.o;\n"
                                             "MODULE Mirror(i)\nVAR o : boolean;\nINVAR o = i\n";
  std::ofstream(dir.path + "/valve.lumo") << kTank;
  auto spec = [](bool valve) {
    std::string t = "COMPONENT Sys system\n INTERFACE\n  OUTPUT PORT x : boolean;\n  OUTPUT PORT z : boolean;\n"
                    "  OUTPUT PORT y : boolean;\n";
    if (valve) t += "  OUTPUT PORT level : continuous;\n";
    t += "  CONTRACT same assume : TRUE; guarantee : always (y <-> x);\n"
         "  CONTRACT dark assume : TRUE; guarantee : always (not y);\n"
         "  CONTRACT joint assume : TRUE; guarantee : always (x <-> z);\n"
         " REFINEMENT\n  SUB f : Flips;\n  SUB m : Mirror;\n  CONNECTION m.i := f.x;\n"
         "  CONNECTION x := f.x;\n  CONNECTION z := f.z;\n  CONNECTION y := m.o;\n";
    if (valve) t += "  SUB t : Valve;\n  CONNECTION t.open := FALSE;\n  CONNECTION level := t.level;\n";
    t += "COMPONENT Flips\n INTERFACE\n  OUTPUT PORT x : boolean;\n  OUTPUT PORT z : boolean;\n"
         "COMPONENT Mirror\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n";
    if (valve) t += "COMPONENT Valve\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n";
    return t;
  };
  std::ofstream(dir.path + "/d.jov") << spec(false);
  std::ofstream(dir.path + "/h.jov") << spec(true);
  std::ofstream(dir.path + "/d.map") << "Flips flips.lumo\nMirror mirror.smv\n";
  std::ofstream(dir.path + "/h.map") << "Flips flips.lumo\nMirror mirror.smv\nValve valve.lumo\n";
  struct Case {
    std::string flips;
    const char* joint;  // the known verdict of `joint`
  };
  auto pair = [](const char* guards) {
    return "MODULE main\nVAR a : Flip; b : Flip;\nDEFINE x := a.v; z := b.v;\nWEAK a, b CAN_DO (go, go, " +
           std::string(guards) + ");\nMODULE Flip\nEVENT go;\nVAR v : boolean;\nINIT !v\nTRANS next(v) = !v\n";
  };
  // The last one ties two events of one process together.
  const Case cases[] = {
      {pair("FALSE, FALSE"), "NOT OK"},
      {pair("TRUE, TRUE"), "OK"},
      {"MODULE main\nVAR a : Two; b : Flip; c : Flip;\nDEFINE x := a.v; z := b.v;\n"
       "WEAK a, b CAN_DO (go, go, FALSE, FALSE);\nWEAK a, c CAN_DO (stop, go, FALSE, FALSE);\n"
       "WEAK b, c CAN_DO (go, go, FALSE, FALSE);\n"
       "MODULE Two\nEVENT go, stop;\nVAR v : boolean;\nINIT !v\nTRANS next(v) = !v\n"
       "MODULE Flip\nEVENT go;\nVAR v : boolean;\nINIT !v\nTRANS next(v) = !v\n",
       "NOT OK"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir.path + "/flips.lumo") << c.flips;
    const char* known[] = {"OK", "NOT OK", c.joint};
    const char* bounded[] = {"BOUNDED OK", "NOT OK", std::string(c.joint) == "OK" ? "BOUNDED OK" : "NOT OK"};
    ASSERT_NO_FATAL_FAILURE(expect_mirror_on_three_routes(dir.path, known, bounded, "f.a.v", c.flips));
  }
}

// A leaf whose hybrid-language model is one process steps at every discrete
// step of the system too, as the leaves of a system do in discrete time: a
// mirror of a flip-flop, held by an invariant, moves with it. The flip-flop
// is one process (whose events are then its own), one that reads its event,
// or one of two processes of its leaf; the verdicts are those of discrete
// time, by the k-zeno check and by SMT bounded model checking, and every
// counterexample keeps the mirror.
TEST(HybridSystemImplementation, LeavesOfOneProcessStepAtEveryDiscreteStep)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/mirror.lumo") << "MODULE main\nVAR i : boolean; m : Mirror(i);\nDEFINE o := m.o;\n"
                                              "MODULE Mirror(i)\nVAR o : boolean;\nINVAR o = i\n";
  std::ofstream(dir.path + "/valve.lumo") << kTank;
  auto spec = [](bool valve) {
    std::string t = "COMPONENT Sys system\n INTERFACE\n  OUTPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n";
    if (valve) t += "  OUTPUT PORT level : continuous;\n";
    t += "  CONTRACT same assume : TRUE; guarantee : always (y <-> x);\n"
         "  CONTRACT still assume : TRUE; guarantee : always (not x);\n"
         "  CONTRACT dark assume : TRUE; guarantee : always (not y);\n"
         " REFINEMENT\n  SUB f : Flip;\n  SUB m : Mirror;\n  CONNECTION m.i := f.x;\n"
         "  CONNECTION x := f.x;\n  CONNECTION y := m.o;\n";
    if (valve) t += "  SUB t : Valve;\n  CONNECTION t.open := FALSE;\n  CONNECTION level := t.level;\n";
    t += "COMPONENT Flip\n INTERFACE\n  OUTPUT PORT x : boolean;\n"
         "COMPONENT Mirror\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n";
    if (valve) t += "COMPONENT Valve\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n";
    return t;
  };
  std::ofstream(dir.path + "/d.jov") << spec(false);
  std::ofstream(dir.path + "/h.jov") << spec(true);
  std::ofstream(dir.path + "/d.map") << "Flip flip.lumo\nMirror mirror.lumo\n";
  std::ofstream(dir.path + "/h.map") << "Flip flip.lumo\nMirror mirror.lumo\nValve valve.lumo\n";
  const char* flippers[] = {
      "MODULE main\nVAR f : Flip;\nDEFINE x := f.x;\n"
      "MODULE Flip\nEVENT tick;\nVAR x : boolean;\nINIT !x\nTRANS next(x) = !x\n",
      "MODULE main\nVAR f : Flip;\nDEFINE x := f.x;\n"
      "MODULE Flip\nEVENT go, stop;\nVAR x : boolean;\nINIT !x\n"
      "TRANS (EVENT = go -> next(x) = !x) & (EVENT = stop -> next(x) = x)\n",
      "MODULE main\nVAR f : Flip; k : Keep;\nDEFINE x := f.x;\n"
      "MODULE Flip\nEVENT tick;\nVAR x : boolean;\nINIT !x\nTRANS next(x) = !x\n"
      "MODULE Keep\nEVENT hold;\nVAR k : boolean;\nINIT k\nTRANS next(k) = k\n",
  };
  for (const char* flipper : flippers) {
    std::ofstream(dir.path + "/flip.lumo") << flipper;
    const char* known[] = {"OK", "NOT OK", "NOT OK"};
    const char* bounded[] = {"BOUNDED OK", "NOT OK", "NOT OK"};
    ASSERT_NO_FATAL_FAILURE(expect_mirror_on_three_routes(dir.path, known, bounded, "f.f.x", flipper));
  }
}

// Every discrete step of the system is a step of every leaf, as in discrete
// time (a leaf of several processes always moves one of them): two
// flip-flops that move together and a mirror one step late always show
// opposite values; were the mirror to step alone it would catch up. The
// mirror is an SMV leaf or a hybrid-language leaf of two processes (tied
// together or not), and a free continuous input of the system adds the
// extra process, which steps freely.
TEST(HybridSystemImplementation, LeavesStepTogether)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/flips.lumo") << "MODULE main\nVAR a : Flip; b : Flip;\nDEFINE x := a.v;\n"
                                             "SYNC a, b EVENTS go, go;\n"
                                             "MODULE Flip\nEVENT go;\nVAR v : boolean;\nINIT !v\nTRANS next(v) = !v\n";
  std::ofstream(dir.path + "/late.smv") << "MODULE main\nVAR i : boolean; m : Late(i);\nDEFINE o := m.o;\n"
                                           "MODULE Late(i)\nVAR o : boolean;\nASSIGN init(o) := TRUE; next(o) := i;\n";
  auto pair = [](const char* sync) {
    return "MODULE main\nVAR i : boolean; m : Late(i); k : Keep;\nDEFINE o := m.o;\n" + std::string(sync) +
           "MODULE Late(i)\nEVENT go;\nVAR o : boolean;\nINIT o\nTRANS next(o) = i\n"
           "MODULE Keep\nEVENT hold;\nVAR k : boolean;\nINIT k\nTRANS next(k) = k\n";
  };
  std::ofstream(dir.path + "/tied.lumo") << pair("SYNC m, k EVENTS go, hold;\n");
  std::ofstream(dir.path + "/apart.lumo") << pair("");
  std::ofstream(dir.path + "/valve.lumo") << kTank;
  auto spec = [](bool free) {
    return std::string("COMPONENT Sys system\n INTERFACE\n  OUTPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n"
                       "  OUTPUT PORT level : continuous;\n") +
           (free ? "  INPUT PORT r : continuous;\n" : "") +
           "  CONTRACT late assume : TRUE; guarantee : always (y <-> not x);\n"
           "  CONTRACT same assume : TRUE; guarantee : always (y <-> x);\n"
           " REFINEMENT\n  SUB f : Flips;\n  SUB m : Late;\n  SUB t : Valve;\n  CONNECTION m.i := f.x;\n"
           "  CONNECTION x := f.x;\n  CONNECTION y := m.o;\n  CONNECTION t.open := FALSE;\n"
           "  CONNECTION level := t.level;\n"
           "COMPONENT Flips\n INTERFACE\n  OUTPUT PORT x : boolean;\n"
           "COMPONENT Late\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
           "COMPONENT Valve\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n";
  };
  // The late mirror keeps up only when its own model steps the mirror with
  // every step of the leaf: the second process may take the leaf's steps.
  struct Case {
    const char* late;
    bool free;
    const char* verdict;  // of `late`
  };
  for (const Case& c : {Case{"late.smv", false, "OK"}, Case{"late.smv", true, "OK"}, Case{"tied.lumo", true, "OK"},
                        Case{"apart.lumo", false, "NOT OK"}}) {
    std::ofstream(dir.path + "/h.jov") << spec(c.free);
    std::ofstream(dir.path + "/h.map") << "Flips flips.lumo\nLate " << c.late << "\nValve valve.lumo\n";
    for (const auto& [algorithm, bounded] : {std::pair{"", false}, std::pair{"-a bmc -k 6 ", true}}) {
      const std::string out = run_script(
          dir.path, std::string("zelk_check_composite_impl -i h.jov -m h.map -R -M ") + algorithm + "-s h.lumo\nquit\n");
      const std::vector<Check> r = checks(out);
      ASSERT_EQ(r.size(), 2u) << c.late << "\n" << out;
      const std::string holds = bounded ? "BOUNDED OK" : "OK";
      EXPECT_EQ(r[0].verdict, std::string(c.verdict) == "OK" ? holds : c.verdict) << c.late << c.free << "\n" << out;
      EXPECT_EQ(r[1].verdict, "NOT OK") << c.late << "\n" << out;
    }
  }
}

// Random plants: the tank's rate r and the gauge's mark m against the
// plant's asked rate and alarm mark. The monolithic verdicts are known
// (the asked rate holds exactly at r, the alarm exactly at m, the level
// never drops below 0) and every violation replays on the network.
TEST(HybridSystemImplementation, RandomPlantsAgainstKnownAnswers)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::mt19937 rng(20261219);
  auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  int replayed = 0;
  const int rounds = zelk_test::campaign_rounds(1, 5);
  for (int round = 0; round < rounds; ++round) {
    const int r = pick(1, 2), asked = pick(1, 2), m = pick(3, 6), mark = pick(3, 6);
    std::string plant = kPlant;
    auto replace = [&](const std::string& from, const std::string& to) {
      for (size_t pos = 0; (pos = plant.find(from, pos)) != std::string::npos; pos += to.size()) {
        plant.replace(pos, from.size(), to);
      }
    };
    replace("der(level) = 1", "der(level) = " + std::to_string(asked));
    replace("> 5", "> " + std::to_string(mark));
    std::ofstream(dir.path + "/plant.jov") << plant;
    std::ofstream(dir.path + "/tank.lumo") << tank(r);
    std::ofstream(dir.path + "/gauge.lumo") << gauge(m);
    std::ofstream(dir.path + "/plant.map") << "Tank tank.lumo\nGauge gauge.lumo\n";
    SCOPED_TRACE("rate " + std::to_string(r) + " asked " + std::to_string(asked) + " mark " + std::to_string(m) +
                 " asked " + std::to_string(mark));
    const std::string out =
        run_script(dir.path, "zelk_check_composite_impl -i plant.jov -m plant.map -R -M -s plant.lumo\nquit\n");
    const std::vector<Check> v = checks(out);
    ASSERT_EQ(v.size(), 4u) << out;
    const bool holds[4] = {true, m == mark, r == asked, false};
    for (size_t c = 0; c < 4; ++c) {
      EXPECT_EQ(v[c].verdict, holds[c] ? "OK" : "NOT OK") << out;
      if (v[c].verdict != "NOT OK") continue;
      std::string why;
      EXPECT_TRUE(replays(parse(v[c].text), why, r)) << why << "\n" << out;
      ++replayed;
    }
  }
  std::printf("%d rounds, %d violations replayed\n", rounds, replayed);
  EXPECT_GE(replayed, rounds);
}

// Random plants with port arrays of continuous elements: n tanks of random
// rates fill the elements of the system's output array and of the gauge's
// input array, the gauge raises the alarm above a random mark on one
// element. The verdicts are known (two elements agree exactly when their
// rates do, an asked rate holds exactly at the tank's rate, the alarm
// contract exactly when it reads an element of the gauge's rate at the
// gauge's mark) and every violation replays on the network.
TEST(HybridSystemImplementation, RandomContinuousPortArraysAgainstKnownAnswers)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::mt19937 rng(20261221);
  auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  const int rounds = zelk_test::campaign_rounds(1, 4);
  int replayed = 0;
  for (int round = 0; round < rounds; ++round) {
    const int n = pick(2, 3);
    std::vector<int> rate(n);
    for (int& r : rate) r = pick(1, 2);
    const int j = pick(0, n - 1), mark = pick(3, 5);      // the gauge
    const int a = pick(0, n - 1), b = (a + pick(1, n - 1)) % n, asked = pick(1, 2);
    const int j2 = pick(0, n - 1), mark2 = pick(3, 5);    // the alarm contract
    const std::string hi = std::to_string(n - 1);
    std::string t = "COMPONENT Sys system\n INTERFACE\n  INPUT PORT cmd : boolean;\n"
                    "  OUTPUT PORT levels : array 0.." + hi + " of continuous;\n  OUTPUT PORT alarm : boolean;\n";
    auto el = [](int k) { return "levels[" + std::to_string(k) + "]"; };
    t += "  CONTRACT same assume : TRUE; guarantee : always (" + el(a) + " = " + el(b) + ");\n";
    t += "  CONTRACT rate assume : TRUE; guarantee : always (cmd -> der(" + el(a) + ") = " + std::to_string(asked) +
         ");\n";
    t += "  CONTRACT warned assume : TRUE; guarantee : always (alarm <-> " + el(j2) + " > " + std::to_string(mark2) +
         ");\n";
    t += "  CONTRACT nonneg assume : TRUE; guarantee : always (" + el(b) + " >= 0);\n REFINEMENT\n  SUB g : Gauge;\n";
    std::string map = "Gauge gauge.lumo\n", gauge = "MODULE main\nVAR c : Pair;\nDEFINE ";
    for (int k = 0; k < n; ++k) {
      const std::string ks = std::to_string(k);
      t += "  SUB t" + ks + " : Tank" + ks + ";\n  CONNECTION t" + ks + ".open := cmd;\n  CONNECTION " + el(k) +
           " := t" + ks + ".level;\n  CONNECTION g.reading[" + ks + "] := t" + ks + ".level;\n";
      map += "Tank" + ks + " tank" + ks + ".lumo\n";
      std::ofstream(dir.path + "/tank" + ks + ".lumo") << tank(rate[k]);
      gauge += "reading[" + ks + "] := c.r" + ks + "; ";
    }
    t += "  CONNECTION alarm := g.alarm;\n";
    for (int k = 0; k < n; ++k) {
      t += "COMPONENT Tank" + std::to_string(k) +
           "\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n";
    }
    t += "COMPONENT Gauge\n INTERFACE\n  INPUT PORT reading : array 0.." + hi +
         " of continuous;\n  OUTPUT PORT alarm : boolean;\n";
    gauge += "alarm := c.r" + std::to_string(j) + " > " + std::to_string(mark) + ";\nMODULE Pair\nVAR ";
    for (int k = 0; k < n; ++k) gauge += "r" + std::to_string(k) + " : continuous; ";
    std::ofstream(dir.path + "/sys.jov") << t;
    std::ofstream(dir.path + "/sys.map") << map;
    std::ofstream(dir.path + "/gauge.lumo") << gauge << "\n";
    std::string rates;
    for (int r : rate) rates += std::to_string(r) + " ";
    SCOPED_TRACE("rates " + rates + "gauge " + std::to_string(j) + ">" + std::to_string(mark) + " same " +
                 std::to_string(a) + "," + std::to_string(b) + " asked " + std::to_string(asked) + " warned " +
                 std::to_string(j2) + ">" + std::to_string(mark2));
    const std::string out =
        run_script(dir.path, "zelk_check_composite_impl -i sys.jov -m sys.map -R -M -s sys.lumo\nquit\n");
    const std::vector<Check> v = checks(out);
    ASSERT_EQ(v.size(), 4u) << out;
    const bool holds[4] = {rate[a] == rate[b], rate[a] == asked, rate[j] == rate[j2] && mark == mark2, true};
    for (size_t c = 0; c < 4; ++c) {
      EXPECT_EQ(v[c].verdict, holds[c] ? "OK" : "NOT OK") << c << "\n" << out;
      if (v[c].verdict != "NOT OK") continue;
      const TraceRun run = parse(v[c].text);
      ASSERT_FALSE(run.states.empty()) << out;
      for (size_t i = 0; i < run.states.size(); ++i) {
        const auto& s = run.states[i];
        for (int k = 0; k < n; ++k) {
          const std::string level = "t" + std::to_string(k) + ".c.level", r = "g.c.r" + std::to_string(k);
          EXPECT_TRUE(near(s.at(level), s.at(r))) << "reading " << k << " at state " << i + 1 << "\n" << out;
          if (i == 0) {
            EXPECT_TRUE(near(s.at(level), 0)) << out;
            continue;
          }
          const auto& p = run.states[i - 1];
          const double open = p.at("cmd") != 0 ? run.deltas[i] : 0;
          EXPECT_TRUE(near(s.at(level) - p.at(level), rate[k] * open)) << k << " at state " << i + 1 << "\n" << out;
        }
      }
      ++replayed;
    }
  }
  std::printf("%d rounds, %d violations replayed\n", rounds, replayed);
  EXPECT_GE(replayed, rounds / 2);
}

// Random constraints, a temporal connection of an output w and contracts
// over discrete inputs (two booleans and the elements of an array, read by
// number, through a define and through an input) and w, without next and
// previous operators:
// such formulas cannot tell a run from one with
// steps repeated, so a hybrid system (the same architecture with a tank
// that stays empty, its inputs held while time passes) must give the
// verdicts of the discrete-time system. The discrete BDD check is the
// oracle; every verdict must be decided. One contract of each round is the
// constraint or some formula: the network must not let a run break the
// constraint. Every other round the constraint and the connection belong
// to a composite one level down.
TEST(HybridSystemImplementation, RandomConstraintsAgreeWithDiscreteTime)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  zelk_test::CampaignRandom draw(20261220);
  auto pick = [&](int a, int b) { return draw.pick(a, b); };
  bool with_w = false;   // the connected output may be read
  bool inside = false;   // in the names of the middle composite
  std::function<std::string(int)> formula = [&](int depth) -> std::string {
    const int op = depth == 0 ? pick(0, 1) : pick(0, 10);
    switch (op) {
      case 0: return with_w && pick(0, 2) == 0 ? "w" : inside ? "x" : "a";
      case 1: {
        if (inside) return "z";
        // Elements of an input array by number, by define and by input.
        const char* atoms[] = {"b", "c[idx]", "c[sel]", "c[1 - idx]", "c[0]"};
        return atoms[pick(0, 4)];
      }
      case 2: return "not (" + formula(depth - 1) + ")";
      case 3: return "(" + formula(depth - 1) + ") and (" + formula(depth - 1) + ")";
      case 4: return "(" + formula(depth - 1) + ") or (" + formula(depth - 1) + ")";
      case 5: return "always (" + formula(depth - 1) + ")";
      case 6: return "in the future (" + formula(depth - 1) + ")";
      case 7: return "(" + formula(depth - 1) + ") until (" + formula(depth - 1) + ")";
      case 8: return "in the past (" + formula(depth - 1) + ")";
      case 9: return "historically (" + formula(depth - 1) + ")";
      default: return "(" + formula(depth - 1) + ") since (" + formula(depth - 1) + ")";
    }
  };
  // Nested: the constraint and the connection belong to a middle
  // composite m (inputs x, z from a, b; output w, read as m.w).
  auto spec = [](const std::string& constraint, const std::string& connection,
                 const std::vector<std::string>& contracts, bool hybrid, bool nested) {
    std::string t = "COMPONENT Sys system\n INTERFACE\n  INPUT PORT a : boolean;\n  INPUT PORT b : boolean;\n"
                    "  INPUT PORT c : array 0..1 of boolean;\n  INPUT PORT sel : 0..1;\n  DEFINE idx := 1;\n"
                    "  OUTPUT PORT o : boolean;\n  OUTPUT PORT w : boolean;\n";
    if (hybrid) t += "  OUTPUT PORT level : continuous;\n";
    for (size_t k = 0; k < contracts.size(); ++k) {
      t += "  CONTRACT k" + std::to_string(k) + " assume : TRUE; guarantee : " + contracts[k] + ";\n";
    }
    if (nested) {
      t += " REFINEMENT\n  SUB m : Mid;\n  CONNECTION m.x := a;\n  CONNECTION m.z := b;\n  CONNECTION o := m.o;\n"
           "  CONNECTION w := m.w;\n";
    } else {
      t += " REFINEMENT\n  SUB l : Leaf;\n  CONNECTION l.i := a;\n  CONNECTION o := l.o;\n";
      t += "  CONNECTION w := " + connection + ";\n  CONSTRAINT " + constraint + ";\n";
    }
    if (hybrid) t += "  SUB t : Tank;\n  CONNECTION t.open := FALSE;\n  CONNECTION level := t.level;\n";
    if (nested) {
      t += "COMPONENT Mid\n INTERFACE\n  INPUT PORT x : boolean;\n  INPUT PORT z : boolean;\n"
           "  OUTPUT PORT o : boolean;\n  OUTPUT PORT w : boolean;\n"
           " REFINEMENT\n  SUB l : Leaf;\n  CONNECTION l.i := x;\n  CONNECTION o := l.o;\n"
           "  CONNECTION w := " + connection + ";\n  CONSTRAINT " + constraint + ";\n";
    }
    t += "COMPONENT Leaf\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n";
    if (hybrid) t += "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n";
    return t;
  };
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  std::ofstream(dir.path + "/leaf.smv") << "MODULE main\nVAR i : boolean; l : Leaf(i);\nDEFINE o := l.o;\n"
                                           "MODULE Leaf(i)\nDEFINE o := i;\n";
  std::ofstream(dir.path + "/d.map") << "Leaf leaf.smv\n";
  std::ofstream(dir.path + "/h.map") << "Leaf leaf.smv\nTank tank.lumo\n";
  const int rounds = zelk_test::campaign_rounds(1, 6);
  int checked = 0, holding = 0;
  for (int round = 0; round < rounds; ++round) {
    const bool nested = round % 2 == 1;
    with_w = false;
    inside = nested;
    const std::string constraint = formula(pick(1, 3));
    const std::string connection = "always (" + formula(pick(0, 2)) + ")";
    inside = false;
    with_w = true;
    std::vector<std::string> contracts;
    for (int k = 0; k < 3; ++k) contracts.push_back(formula(pick(1, 3)));
    // Holds on every run the constraint leaves, and only there unless the
    // other side holds.
    inside = false;
    with_w = false;
    std::string outside = constraint;
    if (nested) {
      for (auto [from, to] : {std::pair{'x', 'a'}, std::pair{'z', 'b'}}) {
        for (size_t i = 0; i < outside.size(); ++i) {
          const bool word = (i == 0 || !std::isalpha((unsigned char)outside[i - 1])) &&
                            (i + 1 == outside.size() || !std::isalpha((unsigned char)outside[i + 1]));
          if (outside[i] == from && word) outside[i] = to;
        }
      }
    }
    contracts.push_back("(" + outside + ") or (" + formula(pick(0, 2)) + ")");
    SCOPED_TRACE("constraint " + constraint + ", w := " + connection + (nested ? ", nested" : ""));
    std::ofstream(dir.path + "/d.jov") << spec(constraint, connection, contracts, false, nested);
    std::ofstream(dir.path + "/h.jov") << spec(constraint, connection, contracts, true, nested);
    ASSERT_NO_FATAL_FAILURE(compare_with_discrete(dir.path, contracts, &checked, &holding));
  }
  std::printf("%d rounds, %d contracts, %d holding\n", rounds, checked, holding);
}

// Random networks of flip-flops and a mirror of one of them: the flip-flops
// are one process or two, moving apart, together or either (strong or weak
// synchronisations with random guards, one of them with a second event that
// holds its values); the mirror is an SMV or a hybrid-language leaf that
// follows its input at once (an invariant), or one step later (a next
// value), alone or beside a second process that flips its own bit (on an
// event of its own, tied to the mirror's or not). A free continuous input of
// the system adds the extra process. Every leaf is a machine that steps at
// every discrete step, its processes stepping as its own model lets them:
// the system gets the verdicts of discrete time.
TEST(HybridSystemImplementation, RandomFlipFlopsAndMirrorsAgreeWithDiscreteTime)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  zelk_test::CampaignRandom draw(20261222);
  auto pick = [&](int a, int b) { return draw.pick(a, b); };
  std::function<std::string(int)> formula = [&](int depth) -> std::string {
    const char* atoms[] = {"x", "z", "y", "u"};
    const int op = depth == 0 ? 0 : pick(0, 4);
    switch (op) {
      case 0: return atoms[pick(0, 3)];
      case 1: return "not " + formula(depth - 1);
      case 2: return "(" + formula(depth - 1) + " and " + formula(depth - 1) + ")";
      case 3: return "(" + formula(depth - 1) + " or " + formula(depth - 1) + ")";
      default: return "(" + formula(depth - 1) + " <-> " + formula(depth - 1) + ")";
    }
  };
  auto spec = [](const std::vector<std::string>& contracts, bool valve, bool free) {
    std::string t = "COMPONENT Sys system\n INTERFACE\n  OUTPUT PORT x : boolean;\n  OUTPUT PORT z : boolean;\n"
                    "  OUTPUT PORT y : boolean;\n  OUTPUT PORT u : boolean;\n";
    if (valve) t += "  OUTPUT PORT level : continuous;\n";
    if (free) t += "  INPUT PORT r : continuous;\n";
    for (size_t k = 0; k < contracts.size(); ++k) {
      t += "  CONTRACT c" + std::to_string(k) + " assume : TRUE; guarantee : always " + contracts[k] + ";\n";
    }
    t += " REFINEMENT\n  SUB f : Flips;\n  SUB m : Mirror;\n  CONNECTION m.i := f.x;\n"
         "  CONNECTION x := f.x;\n  CONNECTION z := f.z;\n  CONNECTION y := m.o;\n  CONNECTION u := m.u;\n";
    if (valve) t += "  SUB t : Valve;\n  CONNECTION t.open := FALSE;\n  CONNECTION level := t.level;\n";
    t += "COMPONENT Flips\n INTERFACE\n  OUTPUT PORT x : boolean;\n  OUTPUT PORT z : boolean;\n"
         "COMPONENT Mirror\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
         "  OUTPUT PORT u : boolean;\n";
    if (valve) t += "COMPONENT Valve\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n";
    return t;
  };
  std::ofstream(dir.path + "/valve.lumo") << kTank;
  const int rounds = zelk_test::campaign_rounds(1, 6);
  int checked = 0, holding = 0;
  for (int round = 0; round < rounds; ++round) {
    const char* guards[] = {"TRUE", "FALSE", "v", "!v"};
    const char* steps[] = {"next(v) = !v", "next(v) = (v xor w)", "next(v) = w"};
    const bool two = pick(0, 2) > 0;
    std::string flips;
    if (!two) {
      flips = "MODULE main\nVAR a : FlipA;\nDEFINE x := a.v; z := a.w;\nMODULE FlipA\nEVENT go;\n"
              "VAR v : boolean; w : boolean;\nINIT !v & w\nTRANS " + std::string(steps[pick(0, 2)]) +
              " & next(w) = (w xor v)\n";
    } else {
      // b's second event, when it has one, holds its values.
      const bool hold = pick(0, 1) == 1;
      const char* partner = hold && pick(0, 1) == 1 ? "stop" : "go";
      flips = "MODULE main\nVAR a : FlipA; b : FlipB;\nDEFINE x := a.v; z := b.v;\n";
      const int sync = pick(0, 2);
      if (sync == 1) flips += "SYNC a, b EVENTS go, " + std::string(partner) + ";\n";
      if (sync == 2) {
        flips += "WEAK a, b CAN_DO (go, " + std::string(partner) + ", " + guards[pick(0, 3)] + ", " +
                 guards[pick(0, 3)] + ");\n";
      }
      flips += "MODULE FlipA\nEVENT go;\nVAR v : boolean; w : boolean;\nINIT !v & w\nTRANS " +
               std::string(steps[pick(0, 2)]) + " & next(w) = w\n";
      const std::string step = std::string(steps[pick(0, 2)]) + " & next(w) = !w";
      flips += std::string("MODULE FlipB\nEVENT go") + (hold ? ", stop" : "") +
               ";\nVAR v : boolean; w : boolean;\nINIT v & !w\nTRANS " +
               (hold ? "(EVENT = go -> " + step + ") & (EVENT = stop -> next(v) = v & next(w) = w)" : step) + "\n";
    }
    const bool smv = pick(0, 1) == 1;
    const bool delayed = pick(0, 1) == 1;
    // A second process beside the mirror (in an SMV model, whose main has
    // one instance, a second bit of the mirror).
    const bool keeper = !smv && pick(0, 1) == 1;
    std::string mirror = "MODULE main\nVAR i : boolean; m : Mirror(i);";
    mirror += keeper ? " k : Keep;\nDEFINE o := m.o; u := k.k;\n" : "\nDEFINE o := m.o; u := m.u;\n";
    // A process's invariant holds whenever time passes, also when another
    // process moved its input while it stuttered (discrete time never asks
    // it again): a mirror held by an invariant steps with the second process.
    if (keeper) {
      const int sync = delayed ? pick(0, 2) : pick(1, 2);
      if (sync == 1) mirror += "SYNC m, k EVENTS go, flip;\n";
      if (sync == 2 && !delayed) mirror += "WEAK m, k CAN_DO (go, flip, TRUE, TRUE);\n";
      if (sync == 2 && delayed) {
        mirror += "WEAK m, k CAN_DO (go, flip, " + std::string(pick(0, 1) ? "TRUE" : "FALSE") + ", " +
                  (pick(0, 1) ? "TRUE" : "FALSE") + ");\n";
      }
    }
    mirror += "MODULE Mirror(i)\n";
    if (keeper) mirror += "EVENT go;\n";
    if (!keeper) mirror += smv && pick(0, 1) == 1 ? "DEFINE u := k;\nVAR k : boolean;\nASSIGN init(k) := TRUE; next(k) := !k;\n"
                                                   : "DEFINE u := !o;\n";
    if (!delayed) mirror += "VAR o : boolean;\nINVAR o = i\n";
    if (delayed) {
      mirror += smv ? "VAR o : boolean;\nASSIGN init(o) := FALSE; next(o) := i;\n"
                    : "VAR o : boolean;\nINIT !o\nTRANS next(o) = i\n";
    }
    if (keeper) mirror += "MODULE Keep\nEVENT flip;\nVAR k : boolean;\nINIT k\nTRANS next(k) = !k\n";
    const bool free = pick(0, 1) == 1;
    const std::string mirror_file = smv ? "mirror.smv" : "mirror.lumo";
    std::ofstream(dir.path + "/flips.lumo") << flips;
    std::ofstream(dir.path + "/" + mirror_file) << mirror;
    std::ofstream(dir.path + "/d.map") << "Flips flips.lumo\nMirror " << mirror_file << "\n";
    std::ofstream(dir.path + "/h.map") << "Flips flips.lumo\nMirror " << mirror_file << "\nValve valve.lumo\n";
    // The mirror's own relations, then random ones.
    std::vector<std::string> contracts = {"(y <-> x)", "(y <-> not x)"};
    for (int k = 0; k < 3; ++k) contracts.push_back(formula(pick(1, 3)));
    SCOPED_TRACE(flips + mirror + (free ? "(free input)\n" : ""));
    std::ofstream(dir.path + "/d.jov") << spec(contracts, false, false);
    std::ofstream(dir.path + "/h.jov") << spec(contracts, true, free);
    ASSERT_NO_FATAL_FAILURE(compare_with_discrete(dir.path, contracts, &checked, &holding));
  }
  std::printf("%d rounds, %d contracts, %d holding\n", rounds, checked, holding);
}


// Random constraints always (f) whose f reads the next step (X, next()) or
// the previous one (Y) of discrete inputs, an event (of the present step,
// or under Y), or relations over the tank's level, which moves with time,
// alone or in a composite one level down, beside a tank filled by the
// command; every third round any formula over these (next and previous
// operators, events and the level under other temporal operators too,
// which get a tableau of their own). A constraint restricts the runs
// of the network exactly as the same formula assumed by a contract does on
// the network without it: each contract k is checked once under the
// constraint and once as "assume the constraint, guarantee k" without it,
// and no two decided verdicts may differ. The constraint itself must not
// fail under itself, and every counterexample found under the constraint
// keeps it on each step it shows (the next state is that of a discrete
// step only, as is the previous one).
TEST(HybridSystemImplementation, RandomStepConstraintsAgreeWithTheirAssumptions)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  zelk_test::CampaignRandom draw(20261223);
  auto pick = [&](int a, int b) { return draw.pick(a, b); };
  // A formula over cmd and b (x and z one level down) and its value on a
  // run: state i, the step lengths into each state.
  struct F {
    std::string op;  // "atom", "rel", "X", "Y", "nexteq", "not", "and", "or", "->", "<->"
    std::string atom, other;
    std::vector<F> kids;
  };
  bool inside = false;
  auto name = [&](const std::string& a) {
    if (!inside) return a;
    return a == "cmd" ? std::string("x") : a == "b" ? std::string("z") : std::string("e");
  };
  std::function<std::string(const F&)> print = [&](const F& f) -> std::string {
    if (f.op == "atom") return name(f.atom);
    if (f.op == "rel") return "(level " + f.atom + " " + f.other + ")";
    if (f.op == "X" || f.op == "Y") return f.op + " (" + print(f.kids[0]) + ")";
    if (f.op == "nexteq") return "(next(" + name(f.atom) + ") = " + name(f.other) + ")";
    if (f.op == "not") return "not (" + print(f.kids[0]) + ")";
    return "(" + print(f.kids[0]) + " " + f.op + " " + print(f.kids[1]) + ")";
  };
  std::function<F(int, bool)> random = [&](int depth, bool past) -> F {
    const char* atoms[] = {"cmd", "b"};
    const char* relations[] = {"<=", ">", "!=", ">="};
    auto relation = [&] { return F{"rel", relations[pick(0, 3)], std::to_string(pick(1, 2)), {}}; };
    const int op = depth == 0 ? pick(0, 2) : pick(0, 7);
    // The event is read at the present step, or under Y.
    if (op == 0 || (op == 2 && past)) {
      if (pick(0, 3) == 0) return relation();
      const char* name = !past && pick(0, 3) == 0 ? "go" : atoms[pick(0, 1)];
      return F{"atom", name, "", {}};
    }
    if (op == 1) {
      F inner;
      if (pick(0, 2) == 0) {
        inner = F{"and", "", "", {F{"atom", "cmd", "", {}}, F{"atom", "b", "", {}}}};
      } else if (pick(0, 2) == 0) {
        inner = relation();
      } else {
        const char* event = past && pick(0, 1) == 0 ? "go" : atoms[pick(0, 1)];
        inner = F{"atom", event, "", {}};
      }
      return F{past ? "Y" : "X", "", "", {inner}};
    }
    if (op == 2) return F{"nexteq", atoms[pick(0, 1)], atoms[pick(0, 1)], {}};
    if (op == 3) return F{"not", "", "", {random(depth - 1, past)}};
    const char* ops[] = {"and", "or", "->", "<->"};
    return F{ops[op - 4], "", "", {random(depth - 1, past), random(depth - 1, past)}};
  };
  std::function<bool(const F&, const TraceRun&, size_t)> holds = [&](const F& f, const TraceRun& r, size_t i) {
    auto v = [&](const std::string& a, size_t k) { return r.states[k].at(a) != 0; };
    // The event of the step from state i.
    if (f.op == "atom" && f.atom == "go") return event_at(r, "go", i);
    if (f.op == "atom") return v(f.atom, i);
    if (f.op == "rel") {
      double l = 0;
      for (const auto& [n, x] : r.states[i]) {
        if (n.size() >= 7 && n.compare(n.size() - 7, 7, "c.level") == 0) l = x;
      }
      const double k = std::stod(f.other);
      if (f.atom == "<=") return l <= k + 1e-9;
      if (f.atom == ">") return l > k + 1e-9;
      if (f.atom == ">=") return l >= k - 1e-9;
      return !near(l, k);
    }
    if (f.op == "X") return near(r.deltas[i + 1], 0) && holds(f.kids[0], r, i + 1);
    if (f.op == "Y") return i > 0 && near(r.deltas[i], 0) && holds(f.kids[0], r, i - 1);
    if (f.op == "nexteq") return near(r.deltas[i + 1], 0) && v(f.atom, i + 1) == v(f.other, i);
    if (f.op == "not") return !holds(f.kids[0], r, i);
    const bool a = holds(f.kids[0], r, i), b = holds(f.kids[1], r, i);
    if (f.op == "and") return a && b;
    if (f.op == "or") return a || b;
    if (f.op == "->") return !a || b;
    return a == b;
  };
  auto spec = [](const std::string& constraint, const std::vector<std::pair<std::string, std::string>>& contracts,
                 bool nested) {
    std::string t = "COMPONENT Plant system\n INTERFACE\n  INPUT PORT cmd : boolean;\n  INPUT PORT b : boolean;\n"
                    "  INPUT PORT go : event;\n  OUTPUT PORT level : continuous;\n";
    for (size_t k = 0; k < contracts.size(); ++k) {
      t += "  CONTRACT k" + std::to_string(k) + " assume : " + contracts[k].first +
           "; guarantee : " + contracts[k].second + ";\n";
    }
    if (nested) {
      t += " REFINEMENT\n  SUB m : Mid;\n  CONNECTION m.x := cmd;\n  CONNECTION m.z := b;\n  CONNECTION m.e := go;\n"
           "  CONNECTION level := m.level;\n"
           "COMPONENT Mid\n INTERFACE\n  INPUT PORT x : boolean;\n  INPUT PORT z : boolean;\n"
           "  INPUT PORT e : event;\n  OUTPUT PORT level : continuous;\n"
           " REFINEMENT\n  SUB t : Tank;\n  CONNECTION t.open := x;\n  CONNECTION level := t.level;\n"
           "  CONSTRAINT " + constraint + ";\n";
    } else {
      t += " REFINEMENT\n  SUB t : Tank;\n  CONNECTION t.open := cmd;\n  CONNECTION level := t.level;\n"
           "  CONSTRAINT " + constraint + ";\n";
    }
    return t + "COMPONENT Tank\n INTERFACE\n  INPUT PORT open : boolean;\n  OUTPUT PORT level : continuous;\n";
  };
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  std::ofstream(dir.path + "/s.map") << "Tank tank.lumo\n";
  const int rounds = zelk_test::campaign_rounds(1, 6);
  int decided = 0, replayed = 0;
  for (int round = 0; round < rounds; ++round) {
    const bool nested = round % 2 == 1, past = pick(0, 2) == 0;
    // Every third round, any formula: X, Y, events and the level under
    // other temporal operators too (not replayed).
    const bool wild = round % 3 == 2;
    const F c = random(pick(1, 3), past);
    const int wild_seed = pick(0, 1 << 20), wild_depth = pick(1, 3);
    inside = nested;
    std::mt19937 wild_rng(wild_seed);
    std::function<std::string(int)> any = [&](int depth) -> std::string {
      auto p = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(wild_rng); };
      if (depth == 0) {
        const char* atoms[] = {"cmd", "b", "go", "(level <= 2)", "(level > 1)"};
        const std::string a = atoms[p(0, 4)];
        return a[0] == '(' ? a : name(a);
      }
      const std::string x = any(depth - 1);
      switch (p(0, 11)) {
        case 0: return "not (" + x + ")";
        case 1: return "(" + x + ") and (" + any(depth - 1) + ")";
        case 2: return "(" + x + ") or (" + any(depth - 1) + ")";
        case 3: return "(" + x + ") -> (" + any(depth - 1) + ")";
        case 4: return "X (" + x + ")";
        case 5: return "Y (" + x + ")";
        case 6: return "in the future (" + x + ")";
        case 7: return "always (" + x + ")";
        case 8: return "(" + x + ") until (" + any(depth - 1) + ")";
        case 9: return "(" + x + ") since (" + any(depth - 1) + ")";
        case 10: return "in the past (" + x + ")";
        default: return "historically (" + x + ")";
      }
    };
    const std::string constraint = wild ? "always (" + any(wild_depth) + ")" : "always " + print(c);
    inside = false;
    wild_rng.seed(wild_seed);
    const std::string assumed = wild ? "always (" + any(wild_depth) + ")" : "always " + print(c);
    std::vector<std::string> contracts = {assumed, "always (level <= 3)", "always (in the future (not cmd))",
                                          "always " + print(random(pick(1, 2), pick(0, 1) == 0)),
                                          "always (go -> X TRUE)"};
    SCOPED_TRACE(constraint + (nested ? ", nested" : ""));
    std::vector<std::pair<std::string, std::string>> under, assuming;
    for (const std::string& k : contracts) {
      under.emplace_back("TRUE", k);
      assuming.emplace_back(assumed, k);
    }
    std::ofstream(dir.path + "/c.jov") << spec(constraint, under, nested);
    std::ofstream(dir.path + "/a.jov") << spec("TRUE", assuming, nested);
    const std::string cout = run_script(dir.path, "zelk_check_composite_impl -i c.jov -m s.map -R -M -s c.lumo\nquit\n");
    const std::string aout = run_script(dir.path, "zelk_check_composite_impl -i a.jov -m s.map -R -M -s a.lumo\nquit\n");
    const std::vector<Check> cr = checks(cout), ar = checks(aout);
    ASSERT_EQ(cr.size(), contracts.size()) << cout;
    ASSERT_EQ(ar.size(), contracts.size()) << aout;
    EXPECT_NE(cr[0].verdict, "NOT OK") << cout;
    // An event holds at discrete steps only.
    EXPECT_NE(cr.back().verdict, "NOT OK") << cout;
    for (size_t k = 0; k < contracts.size(); ++k) {
      const bool both = cr[k].verdict != "BOUNDED OK" && ar[k].verdict != "BOUNDED OK";
      if (both) {
        EXPECT_EQ(cr[k].verdict, ar[k].verdict) << contracts[k] << "\n" << cout << "\n" << aout;
        ++decided;
      }
      if (cr[k].verdict != "NOT OK" || wild) continue;
      const TraceRun run = parse(cr[k].text);
      ASSERT_FALSE(run.states.empty()) << cout;
      const size_t last = past ? run.states.size() : run.states.size() - 1;
      for (size_t i = 0; i < last; ++i) EXPECT_TRUE(holds(c, run, i)) << "state " << i + 1 << "\n" << cout;
      ++replayed;
    }
  }
  std::printf("%d rounds, %d verdicts compared, %d counterexamples replayed\n", rounds, decided, replayed);
  EXPECT_GT(decided, rounds);
}


// The replays read an event on the step that leaves a state: the
// transition printed after state i, when it takes no time. A trace as
// the nested step-constraint checks print it (events shown on timed steps
// too, and unchanged values left out).
TEST(HybridSystemImplementation, ReplayedEventsAreThoseOfTheStepLeavingTheState)
{
  const TraceRun r = parse(
      "  -> State Ports: 1.1 <-\n    m.t.c.level = 0.0\n    b = FALSE\n"
      "  -> Transition Events: 1.2 <-\n    go = FALSE\n    delta_time = 0.0\n"
      "  -> State Ports: 1.2 <-\n"
      "  -> Transition Events: 1.3 <-\n    go = TRUE\n    delta_time = f'1/4\n"
      "  -> State Ports: 1.3 <-\n"
      "  -> Transition Events: 1.4 <-\n    delta_time = 0.0\n"
      "  -> State Ports: 1.4 <-\n"
      "  -> Transition Events: 1.5 <-\n    go = FALSE\n"
      "  -> State Ports: 1.5 <-\n");
  ASSERT_EQ(r.states.size(), 5u);
  const bool expected[] = {false, false, true, false, false};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(event_at(r, "go", i), expected[i]) << "state " << i + 1;
}

// Without continuous values the architecture is a discrete one in hybrid
// time too: constraints with next and previous operators and events get the
// verdicts of discrete time (the next state is that of any step there). Its
// system model is written and checked as SMV: written in the hybrid
// language (or read as one), the tableau of the constraint binds only the
// discrete steps, and k0, k2 and k3, which the constraint implies, were
// reported NOT OK.
TEST(HybridSystemImplementation, StepConstraintsWithoutContinuousValuesGetDiscreteVerdicts)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/d.jov")
      << "COMPONENT Sys system\n INTERFACE\n  INPUT PORT a : boolean;\n  INPUT PORT go : event;\n"
         "  OUTPUT PORT o : boolean;\n"
         "  CONTRACT k0 assume : TRUE; guarantee : always (a -> X (not a));\n"
         "  CONTRACT k1 assume : TRUE; guarantee : always (o -> Y (not o));\n"
         "  CONTRACT k2 assume : TRUE; guarantee : always (go -> a);\n"
         "  CONTRACT k3 assume : TRUE; guarantee : always (in the future (not a));\n"
         "  CONTRACT k4 assume : TRUE; guarantee : always (X TRUE);\n"
         " REFINEMENT\n  SUB l : Leaf;\n  CONNECTION l.i := a;\n  CONNECTION o := l.o;\n"
         "  CONSTRAINT always (a -> X (not a)) and always (go -> a);\n"
         "COMPONENT Leaf\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n";
  std::ofstream(dir.path + "/leaf.lumo") << "MODULE main\nVAR i : boolean; l : Leaf(i);\nDEFINE o := l.o;\n"
                                            "MODULE Leaf(i)\nEVENT e;\nVAR o : boolean;\nINVAR o = i\n";
  std::ofstream(dir.path + "/d.map") << "Leaf leaf.lumo\n";
  const std::string dout =
      run_script(dir.path, "set zelk_discrete_time\nzelk_check_composite_impl -i d.jov -m " +
                               discrete_map(dir.path, "d.jov", "d.map") + " -R -M -a bdd -s d.smv\nquit\n");
  const std::string hout = run_script(dir.path, "zelk_check_composite_impl -i d.jov -m d.map -R -M -s h.smv\nquit\n");
  const std::vector<Check> d = checks(dout), h = checks(hout);
  ASSERT_EQ(d.size(), 5u) << dout;
  ASSERT_EQ(h.size(), 5u) << hout;
  const char* known[] = {"OK", "NOT OK", "OK", "OK", "OK"};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(d[k].verdict, known[k]) << k << "\n" << dout;
    EXPECT_EQ(h[k].verdict, known[k]) << k << "\n" << hout;
  }
}

}  // namespace

namespace {

// A system that passes its input through one Boolean leaf, whose contract
// copy holds of a copying model and dark does not; with `refined` the
// system's contract is refined by copy.
std::string copy_leaf_system(bool refined)
{
  return std::string("COMPONENT Sys system\n INTERFACE\n  INPUT PORT a : boolean;\n  OUTPUT PORT o : boolean;\n"
                     "  CONTRACT same assume : TRUE; guarantee : always (o <-> a);\n"
                     " REFINEMENT\n  SUB l : Leaf;\n  CONNECTION l.i := a;\n  CONNECTION o := l.o;\n") +
         (refined ? "  CONTRACT same REFINEDBY l.copy;\n" : "") +
         "COMPONENT Leaf\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
         "  CONTRACT copy assume : TRUE; guarantee : always (o <-> i);\n"
         "  CONTRACT dark assume : TRUE; guarantee : always (not o);\n";
}

// The time domain decides the language of a leaf's model, not its file
// name: in hybrid time a model named .smv is read as a hybrid-language
// model (here one with an event declaration, which the SMV reader refuses),
// by the leaf check and in the system implementation.
TEST(HybridSystemImplementation, LeafModelsOfHybridTimeAreReadInTheHybridLanguageWhateverTheirName)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/d.jov") << copy_leaf_system(false);
  std::ofstream(dir.path + "/leaf.smv") << "MODULE main\nVAR i : boolean; l : Leaf(i);\nDEFINE o := l.o;\n"
                                           "MODULE Leaf(i)\nEVENT e;\nVAR o : boolean;\nINVAR o = i\n";
  std::ofstream(dir.path + "/d.map") << "Leaf leaf.smv\n";
  const std::string lout = run_script(dir.path, "zelk_check_implementation -i d.jov -c Leaf -I leaf.smv -a ic3\nquit\n");
  const std::vector<Check> l = checks(lout);
  ASSERT_EQ(l.size(), 2u) << lout;
  EXPECT_EQ(l[0].verdict, "OK") << lout;
  EXPECT_EQ(l[1].verdict, "NOT OK") << lout;
  const std::string sout = run_script(dir.path, "zelk_check_composite_impl -i d.jov -m d.map -R -M -s h.smv\nquit\n");
  const std::vector<Check> s = checks(sout);
  ASSERT_EQ(s.size(), 1u) << sout;
  EXPECT_EQ(s[0].verdict, "OK") << sout;
}

// A constraint of the architecture on an event input of the system, in a
// network (the tank's level is continuous): the event holds at discrete
// steps only, and on the step where it is taken the constraint binds. IC3
// and SMT bounded model checking agree on every verdict they decide, and on
// each of their counterexamples the steps that take the event are those of
// a level above the gauge's mark.
TEST(HybridSystemImplementation, ConstraintsOnEventInputsBindTheStepsThatTakeThem)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string text = kPlant;
  text.replace(text.find("  OUTPUT PORT level"), 0, "  INPUT PORT go : event;\n");
  const size_t contracts = text.find("  CONTRACT nonneg");
  text.replace(contracts, text.find(" REFINEMENT") - contracts,
               "  CONTRACT k1 assume : TRUE; guarantee : always (go -> alarm);\n"
               "  CONTRACT k2 assume : TRUE; guarantee : always (go -> not alarm);\n"
               "  CONTRACT k3 assume : TRUE; guarantee : always (not go);\n"
               "  CONTRACT k4 assume : TRUE; guarantee : always (go -> level > 2);\n"
               "  CONTRACT k5 assume : TRUE; guarantee : always (go -> X TRUE);\n");
  const size_t refined = text.find("  CONTRACT nonneg REFINEDBY");
  text.replace(refined, text.find("COMPONENT Tank") - refined, "  CONSTRAINT always (go -> g.alarm);\n");
  std::ofstream(dir.path + "/h.jov") << text;
  std::ofstream(dir.path + "/tank.lumo") << kTank;
  std::ofstream(dir.path + "/gauge.lumo") << gauge(2);
  std::ofstream(dir.path + "/h.map") << "Tank tank.lumo\nGauge gauge.lumo\n";
  const char* known[] = {"OK", "NOT OK", "NOT OK", "OK", "OK"};
  for (const char* engine : {"", " -a bmc -k 8"}) {
    const std::string out = run_script(
        dir.path, std::string("zelk_check_composite_impl -i h.jov -m h.map -R -M -s h.lumo") + engine + "\nquit\n");
    const std::vector<Check> r = checks(out);
    ASSERT_EQ(r.size(), 5u) << engine << "\n" << out;
    for (size_t k = 0; k < 5; ++k) {
      const bool decided = *engine == '\0' || std::string(known[k]) == "NOT OK";
      EXPECT_EQ(r[k].verdict, decided ? known[k] : "BOUNDED OK") << engine << " k" << k + 1 << "\n" << out;
      if (r[k].verdict != "NOT OK") continue;
      const TraceRun run = parse(r[k].text);
      int taken = 0;
      for (size_t i = 0; i < run.states.size(); ++i) {
        if (!event_at(run, "go", i)) continue;
        ++taken;
        EXPECT_GT(run.states[i].at("t.c.level"), 2) << engine << " k" << k + 1 << " state " << i + 1 << "\n" << out;
      }
      EXPECT_GT(taken, 0) << engine << " k" << k + 1 << "\n" << out;
    }
  }
}

// The leaf mode "none" checks no contract, but a hybrid-language leaf is
// still read, matched against its component and translated, as an SMV leaf
// is: a model that lacks a port is refused (the mode returned at once for
// hybrid leaves, so the mismatch went unseen). Receptiveness has no form on
// a hybrid-language model: the modes that ask for it end with an error
// (the command refuses them in hybrid time; the leaf check did nothing for
// "receptiveness" and only the contracts for "full").
TEST(HybridSystemImplementation, LeafModesNoneAndReceptivenessOnHybridLeaves)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/d.jov") << copy_leaf_system(false);
  std::ofstream(dir.path + "/leaf.lumo") << "MODULE main\nVAR i : boolean; l : Leaf(i);\nDEFINE o := l.o;\n"
                                            "MODULE Leaf(i)\nVAR o : boolean; x : continuous;\nINVAR o = i;\n"
                                            "FLOW der(x) = 0\n";
  std::ofstream(dir.path + "/bad.lumo") << "MODULE main\nVAR i : boolean; l : Leaf(i);\n"
                                           "MODULE Leaf(i)\nVAR x : continuous;\nFLOW der(x) = 0\n";
  std::ofstream(dir.path + "/good.map") << "Leaf leaf.lumo\n";
  std::ofstream(dir.path + "/bad.map") << "Leaf bad.lumo\n";
  // Whatever the engine: BDDs, which cannot check a hybrid leaf, are not
  // refused where nothing is checked.
  for (const char* engine : {"", " -a bdd"}) {
    const std::string good = run_script(
        dir.path, std::string("zelk_check_composite_impl -i d.jov -m good.map -R -S none") + engine + "\nquit\n");
    EXPECT_EQ(good.find("Checking implementation"), std::string::npos) << good;
    EXPECT_EQ(good.find("Error"), std::string::npos) << good;
  }
  const std::string bad = run_script(dir.path, "zelk_check_composite_impl -i d.jov -m bad.map -R -S none\nquit\n");
  EXPECT_NE(bad.find("Error: the port o of component Leaf is not declared in the\nimplementation in file bad.lumo"),
            std::string::npos)
      << bad;

  Tool tool;
  ASSERT_EQ(tool.run("go_zelk -i " + dir.path + "/d.jov"), 0) << tool.take(tool.err);
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(tool.env, ZELK_ENV_CMD_STATE);
  ZelkSpec_ptr spec = ZelkCmdState_get_zelk(state);
  ZelkComponent_ptr leaf = ZelkSpec_get_component(spec, Zelk_atom(tool.env, "Leaf"));
  ASSERT_NE(leaf, nullptr);
  const std::string file = dir.path + "/leaf.lumo";
  for (int mode : {ZELK_LEAF_RECEPTIVENESS, ZELK_LEAF_FULL}) {
    tool.take(tool.err);
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(tool.env), [&] {
      zelk_cmd_check_leaf(spec, leaf, nullptr, ZELK_ALG_AUTO, -1, -1, mode, nullptr, nullptr, file.c_str());
    })) << mode;
    EXPECT_NE(tool.take(tool.err).find("Error: the receptiveness of the hybrid implementation in file " + file +
                                       " cannot be checked: receptiveness is checked on SMV models in discrete "
                                       "time only"),
              std::string::npos)
        << mode;
  }
}

// BDDs cannot check a leaf of hybrid time, not even one without continuous
// variables: the check of its HRELTL property ended in the internal error
// "dravin_prop_verify: Pure virtual method not implemented" (inputs: the
// Boolean latch of the e2e composite_plain_hybrid fixtures, and the leaf
// below). The engine is refused before the model is read, by the leaf and
// the system checks; the automatic choice gives the verdicts of IC3.
TEST(HybridSystemImplementation, BddEnginesAreRefusedOnLeavesOfHybridTime)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/d.jov") << copy_leaf_system(true);
  std::ofstream(dir.path + "/leaf.lumo") << "MODULE main\nVAR i : boolean; l : Leaf(i);\nDEFINE o := l.o;\n"
                                            "MODULE Leaf(i)\nVAR o : boolean;\nINVAR o = i\n";
  std::ofstream(dir.path + "/d.map") << "Leaf leaf.lumo\n";
  const char* refused =
      "Error: BDD engines cannot check the hybrid implementation in file leaf.lumo: in hybrid time it is read as a "
      "hybrid-language model; choose -a ic3 or -a bmc";
  for (const char* script : {"zelk_check_implementation -i d.jov -c Leaf -I leaf.lumo -a bdd\nquit\n",
                             "zelk_check_composite_impl -i d.jov -m d.map -a bdd\nquit\n"}) {
    const std::string out = run_script(dir.path, script);
    EXPECT_NE(out.find(refused), std::string::npos) << script << out;
    EXPECT_EQ(out.find("internal error"), std::string::npos) << script << out;
    EXPECT_EQ(out.find("Checking implementation of contract"), std::string::npos) << script << out;
  }
  for (const char* algorithm : {"", " -a ic3"}) {
    const std::string out =
        run_script(dir.path, std::string("zelk_check_implementation -i d.jov -c Leaf -I leaf.lumo") + algorithm +
                                 "\nquit\n");
    const std::vector<Check> r = checks(out);
    ASSERT_EQ(r.size(), 2u) << algorithm << out;
    EXPECT_EQ(r[0].verdict, "OK") << algorithm << out;
    EXPECT_EQ(r[1].verdict, "NOT OK") << algorithm << out;
  }
}

}  // namespace
