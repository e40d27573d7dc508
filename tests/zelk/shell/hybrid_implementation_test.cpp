// Hybrid-language leaf implementations in hybrid time against known
// answers. A family of tanks whose pump switches anywhere between a low and
// a high mark (rising at one rate while it fills, falling at another while
// it drains, from a start level between the marks) reaches exactly the
// levels between the marks, and its level changes exactly at its rates.
// Random members are checked against random bounds and rate contracts by
// k-zeno and by SMT bounded model checking: no verdict may contradict the
// known answer (an undecided one may), and every counterexample printed is
// replayed on the tank and must violate the contract.
#include <gtest/gtest.h>
#include "campaign.h"
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hybrid_trace.h"
#include "zelk_run.h"

namespace {

using zelk_test::run_script;
using zelk_test::run_script_within;
using namespace zelk_test::hybrid_trace;

struct Tank {
  int lo, hi, start, up, down;  // marks, start level, rates
};

std::string model(const Tank& t)
{
  return "MODULE main\n"
         "VAR c : Tank;\n"
         "DEFINE level := c.level; filling := c.on;\n"
         "MODULE Tank\n"
         "EVENT switch;\n"
         "VAR level : continuous; on : boolean;\n"
         "INIT level = " + std::to_string(t.start) + " & on\n"
         "INVAR (on -> level <= " + std::to_string(t.hi) + ") & (!on -> level >= " + std::to_string(t.lo) + ")\n"
         "FLOW (on -> der(level) = " + std::to_string(t.up) + ") & (!on -> der(level) = -" + std::to_string(t.down) +
         ")\n"
         "TRANS next(on) = !on & next(level) = level\n";
}

// Contract 'bounds' asks for [a, b], 'rate' for the rates u and d.
struct Contracts {
  int a, b, u, d;
};

std::string spec(const Contracts& k)
{
  return "COMPONENT Tank system\n"
         " INTERFACE\n"
         "  OUTPUT PORT filling : boolean;\n"
         "  OUTPUT PORT level : continuous;\n"
         "  CONTRACT bounds assume : TRUE; guarantee : always (level >= " + std::to_string(k.a) + " and level <= " +
         std::to_string(k.b) + ");\n"
         "  CONTRACT rate assume : TRUE; guarantee : always ((filling -> der(level) = " + std::to_string(k.u) +
         ") and (not filling -> der(level) = -" + std::to_string(k.d) + "));\n";
}

// The run is one of the tank's: it starts filling at the start level, keeps
// the marks, and every step is a switch (no time, same level) or a flow
// (same mode, the level moved at the mode's rate).
bool replays(const Tank& t, const TraceRun& r, std::string& why, double up, double down)
{
  if (r.states.empty()) return why = "empty trace", false;
  if (!near(r.states[0].at("c.level"), t.start) || r.states[0].at("c.on") != 1) return why = "initial state", false;
  for (size_t i = 0; i < r.states.size(); ++i) {
    const double l = r.states[i].at("c.level");
    const bool on = r.states[i].at("c.on") != 0;
    if (on ? l > t.hi + 1e-9 : l < t.lo - 1e-9) return why = "marks at state " + std::to_string(i + 1), false;
    if (i == 0) continue;
    const double before = r.states[i - 1].at("c.level");
    const bool was_on = r.states[i - 1].at("c.on") != 0;
    const double d = r.deltas[i];
    if (d < 0) return why = "no step length at state " + std::to_string(i + 1), false;
    if (near(d, 0)) {
      if (!near(l, before) && on == was_on) return why = "jump at state " + std::to_string(i + 1), false;
      if (!near(l, before)) return why = "level changed by a switch at state " + std::to_string(i + 1), false;
    } else {
      if (on != was_on) return why = "switch with time at state " + std::to_string(i + 1), false;
      if (!near(l, before + (on ? up : -down) * d)) return why = "rate at state " + std::to_string(i + 1), false;
    }
  }
  return true;
}

bool replays(const Tank& t, const TraceRun& r, std::string& why) { return replays(t, r, why, t.up, t.down); }

TEST(HybridImplementation, RandomTanksAgainstKnownAnswers)
{
  char tmpl[] = "/tmp/zelk_hyb_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::mt19937 rng(20261219);
  auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  int decided = 0, violated = 0, replayed = 0, undecided = 0;
  const int rounds = zelk_test::campaign_rounds(1, 10);
  for (int round = 0; round < rounds; ++round) {
    Tank t;
    t.lo = pick(0, 3);
    t.hi = t.lo + pick(2, 5);
    t.start = pick(t.lo, t.hi);
    t.up = pick(1, 2);
    t.down = pick(1, 2);
    Contracts k;
    k.a = t.lo + pick(-1, 1);
    k.b = t.hi + pick(-1, 1);
    k.u = pick(0, 1) == 0 ? t.up : 3 - t.up;
    k.d = pick(0, 1) == 0 ? t.down : 3 - t.down;
    const bool bounds_hold = k.a <= t.lo && t.hi <= k.b;
    const bool rate_holds = k.u == t.up && k.d == t.down;
    std::ofstream(dir + "/tank.jov") << spec(k);
    std::ofstream(dir + "/pump.lumo") << model(t);
    for (const char* engine : {"", " -a bmc -k 10"}) {
      SCOPED_TRACE(spec(k) + model(t) + engine);
      const std::string out =
          run_script(dir, std::string("zelk_check_implementation -i tank.jov -c Tank -I pump.lumo") + engine + "\nquit\n");
      const std::vector<Check> r = checks(out);
      ASSERT_EQ(r.size(), 2u) << out;
      const bool holds[2] = {bounds_hold, rate_holds};
      for (int c = 0; c < 2; ++c) {
        const std::string& v = r[(size_t)c].verdict;
        if (v == "OK") {
          EXPECT_TRUE(holds[c]) << out;
          ++decided;
        } else if (v == "NOT OK") {
          EXPECT_FALSE(holds[c]) << out;
          ++decided;
          ++violated;
          const TraceRun run = parse(r[(size_t)c].text);
          std::string why;
          EXPECT_TRUE(replays(t, run, why)) << why << "\n" << out;
          if (c == 0) {
            // The bounds fail at a state of the run.
            bool outside = false;
            for (const auto& s : run.states) outside = outside || s.at("c.level") < k.a || s.at("c.level") > k.b;
            EXPECT_TRUE(outside) << out;
          }
          ++replayed;
        } else {
          EXPECT_TRUE(v == "BOUNDED OK") << out;
          ++undecided;
        }
      }
    }
  }
  std::printf("%d verdicts (%d violations replayed), %d undecided\n", decided, replayed, undecided);
  // The campaign decides most questions and finds violations to replay.
  EXPECT_GT(decided, rounds);
  EXPECT_GT(replayed, 3 * rounds / 10);
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

// A tank filled through a valve that the environment opens and shuts at
// discrete steps: the level moves at rate `open` while the command holds
// and at rate `shut` otherwise, from 0. The contract asks for the rates
// (u, d) from 0: it holds exactly when they are the valve's. A
// counterexample must be a run of the valve (the command changes only at
// steps without time) that breaks the asked rates somewhere.
TEST(HybridImplementation, RandomValvesWithAnInputAgainstKnownAnswers)
{
  char tmpl[] = "/tmp/zelk_hyb_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::mt19937 rng(1219);
  auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  int decided = 0, replayed = 0;
  for (int round = 0; round < 6; ++round) {
    const int open = pick(0, 1) == 0 ? 1 : 2, shut = pick(-1, 0);
    const int u = pick(0, 1) == 0 ? open : 3 - open, d = pick(0, 1) == 0 ? shut : -1 - shut;
    const bool holds = u == open && d == shut;
    std::ofstream(dir + "/valve.jov")
        << "COMPONENT Valve system\n INTERFACE\n  INPUT PORT cmd : boolean;\n  OUTPUT PORT level : continuous;\n"
           "  CONTRACT fill assume : TRUE; guarantee : level = 0 and always ((cmd -> der(level) = "
        << u << ") and (not cmd -> der(level) = " << d << "));\n";
    std::ofstream(dir + "/valve.lumo") << "MODULE main\nVAR cmd : boolean; v : Valve(cmd);\nDEFINE level := v.level;\n"
                                          "MODULE Valve(o)\nEVENT tick;\nVAR level : continuous;\nINIT level = 0\n"
                                          "FLOW (o -> der(level) = "
                                       << open << ") & (!o -> der(level) = " << shut
                                       << ")\nTRANS next(level) = level\n";
    for (const char* engine : {"", " -a bmc -k 8"}) {
      SCOPED_TRACE(std::to_string(open) + " " + std::to_string(shut) + " asked " + std::to_string(u) + " " +
                   std::to_string(d) + engine);
      const std::string out = run_script(
          dir, std::string("zelk_check_implementation -i valve.jov -c Valve -I valve.lumo") + engine + "\nquit\n");
      const std::vector<Check> r = checks(out);
      ASSERT_EQ(r.size(), 1u) << out;
      if (r[0].verdict == "BOUNDED OK") continue;
      ++decided;
      ASSERT_EQ(r[0].verdict, holds ? "OK" : "NOT OK") << out;
      if (holds) continue;
      const TraceRun run = parse(r[0].text);
      ASSERT_FALSE(run.states.empty()) << out;
      EXPECT_TRUE(near(run.states[0].at("v.level"), 0)) << out;
      bool broken = false;
      for (size_t i = 1; i < run.states.size(); ++i) {
        const bool was = run.states[i - 1].at("cmd") != 0, now = run.states[i].at("cmd") != 0;
        const double dl = run.states[i].at("v.level") - run.states[i - 1].at("v.level");
        const double dt = run.deltas[i];
        if (near(dt, 0)) {
          EXPECT_TRUE(near(dl, 0)) << "a jump of the level at state " << i + 1 << "\n" << out;
        } else {
          EXPECT_EQ(was, now) << "the command changed while time passed at state " << i + 1 << "\n" << out;
          EXPECT_TRUE(near(dl, (was ? open : shut) * dt)) << "rate at state " << i + 1 << "\n" << out;
        }
      }
      // The asked rate differs from the valve's in some mode the run visits.
      for (const auto& s : run.states) broken = broken || (s.at("cmd") != 0 ? u != open : d != shut);
      EXPECT_TRUE(broken) << out;
      ++replayed;
    }
  }
  std::printf("%d verdicts (%d violations replayed)\n", decided, replayed);
  EXPECT_GT(decided, 3);
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

// Predicates that change inside a timed step: the level passes 7 between
// two samples of the run, and it is never 10 when it is below 10 strictly;
// both are violations, found by a finer sampling of the flow. Predicates
// that hold over whole flows stay OK.
TEST(HybridImplementation, PredicatesInsideFlows)
{
  char tmpl[] = "/tmp/zelk_hyb_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/pump.lumo") << model(Tank{2, 10, 5, 1, 1});
  struct Row {
    const char* guarantee;
    bool holds;
  };
  const Row rows[] = {
      {"always (level != 7)", false},
      {"always (level < 10)", false},
      {"always ((filling -> level <= 10) and (not filling -> level >= 2))", true},
      {"always (level > 9 -> (filling or level <= 10))", true},
      {"always (not filling -> level > 2)", false},
  };
  std::string spec_text = "COMPONENT Tank system\n INTERFACE\n  OUTPUT PORT filling : boolean;\n"
                          "  OUTPUT PORT level : continuous;\n";
  int i = 0;
  for (const Row& r : rows) {
    spec_text += "  CONTRACT c" + std::to_string(i++) + " assume : TRUE; guarantee : " + r.guarantee + ";\n";
  }
  std::ofstream(dir + "/tank.jov") << spec_text;
  for (const char* engine : {"", " -a bmc -k 8"}) {
    const std::string out =
        run_script(dir, std::string("zelk_check_implementation -i tank.jov -c Tank -I pump.lumo") + engine + "\nquit\n");
    const std::vector<Check> r = checks(out);
    ASSERT_EQ(r.size(), sizeof rows / sizeof rows[0]) << out;
    for (size_t k = 0; k < r.size(); ++k) {
      SCOPED_TRACE(std::string(rows[k].guarantee) + engine);
      if (rows[k].holds) {
        EXPECT_TRUE(r[k].verdict == "OK" || r[k].verdict == "BOUNDED OK") << out;
      } else {
        EXPECT_EQ(r[k].verdict, "NOT OK") << out;
      }
    }
    if (std::string(engine).empty()) {
      for (size_t k = 0; k < r.size(); ++k) {
        if (rows[k].holds) {
          EXPECT_EQ(r[k].verdict, "OK") << rows[k].guarantee << "\n" << out;
        }
      }
    }
  }
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

// A pump whose rate is a parameter: the level rises at r while it fills and
// falls at r while it drains (or at 2 * r and r: rates that are different
// multiples of the parameter), with r frozen between 1 and 2. The timed
// step x' = x + r * delta is non-linear. The marks still hold, which k-zeno
// proves; the rate contract asks the rates r = 1 gives, so it fails for
// every r other than 1, which k-zeno and bounded model checking both show,
// each with a run of the pump at a rate r in (1, 2] that lets time pass.
// k-zeno answers within seconds: its lasso search once crept towards r = 1
// for ever, and with the multiples it ran for minutes while the step was
// multiplied out into products of r and the absolute times.
TEST(HybridImplementation, ParameterRate)
{
  struct Row {
    long up, down;  // the rates while filling and draining, as multiples of r
  };
  for (const Row row : {Row{1, 1}, Row{2, 1}}) {
    SCOPED_TRACE("rates " + std::to_string(row.up) + " * r and -" + std::to_string(row.down) + " * r");
    char tmpl[] = "/tmp/zelk_hyb_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    auto times_r = [](long k) { return k == 1 ? std::string("r") : std::to_string(k) + " * r"; };
    std::ofstream(dir + "/pump.lumo") << "MODULE main\n"
                                         "VAR c : Tank;\n"
                                         "DEFINE level := c.level; filling := c.on;\n"
                                         "MODULE Tank\n"
                                         "EVENT switch;\n"
                                         "VAR level : continuous; on : boolean;\n"
                                         "FROZENVAR r : real;\n"
                                         "INIT level = 5 & on & r >= 1 & r <= 2\n"
                                         "INVAR (on -> level <= 10) & (!on -> level >= 2)\n"
                                         "FLOW (on -> der(level) = "
                                      << times_r(row.up) << ") & (!on -> der(level) = -" << times_r(row.down)
                                      << ")\n"
                                         "TRANS next(on) = !on & next(level) = level\n";
    const std::string head = "COMPONENT Tank system\n INTERFACE\n  OUTPUT PORT filling : boolean;\n"
                             "  OUTPUT PORT level : continuous;\n";
    std::ofstream(dir + "/marks.jov") << head
                                      << "  CONTRACT marks assume : TRUE; guarantee : always (level >= 2 and level <= 10);\n";
    std::ofstream(dir + "/rate.jov") << head << "  CONTRACT rate assume : TRUE; guarantee : always ((filling -> der(level) = "
                                     << row.up << ") and (not filling -> der(level) = -" << row.down << "));\n";
    std::vector<Check> r = checks(run_script(dir, "zelk_check_implementation -i marks.jov -c Tank -I pump.lumo\nquit\n"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].verdict, "OK");
    for (const char* engine : {"", " -a bmc -k 8"}) {
      SCOPED_TRACE(engine);
      const std::string out = run_script_within(
          dir, std::string("zelk_check_implementation -i rate.jov -c Tank -I pump.lumo") + engine + "\nquit\n", 10);
      r = checks(out);
      ASSERT_EQ(r.size(), 1u) << out;
      ASSERT_EQ(r[0].verdict, "NOT OK") << out;
      const TraceRun run = parse(r[0].text);
      ASSERT_FALSE(run.states.empty()) << out;
      ASSERT_TRUE(run.states[0].count("c.r")) << out;
      const double rate = run.states[0].at("c.r");
      EXPECT_TRUE(rate > 1 + 1e-9 && rate <= 2 + 1e-9) << out;
      std::string why;
      EXPECT_TRUE(replays(Tank{2, 10, 5, 0, 0}, run, why, row.up * rate, row.down * rate)) << why << "\n" << out;
      bool flows = false;
      for (size_t i = 1; i < run.deltas.size(); ++i) flows = flows || run.deltas[i] > 1e-12;
      EXPECT_TRUE(flows) << out;
    }
    std::system(("rm -rf " + dir).c_str());
  }
}

}  // namespace

namespace {

// The flow's matrix form is printed at verbose level 3 while the check has
// detached the model's output stream: it goes to the error stream, and the
// check still gives its verdict.
TEST(HybridImplementation, VerboseFlowPrint)
{
  char tmpl[] = "/tmp/zelk_hyb_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/pump.lumo") << model(Tank{2, 10, 5, 1, 1});
  std::ofstream(dir + "/tank.jov") << "COMPONENT Tank system\n INTERFACE\n  OUTPUT PORT filling : boolean;\n"
                                      "  OUTPUT PORT level : continuous;\n"
                                      "  CONTRACT marks assume : TRUE; guarantee : always (level >= 2 and level <= 10);\n";
  const std::vector<Check> r =
      checks(run_script(dir, "set verbose_level 3\nzelk_check_implementation -i tank.jov -c Tank -I pump.lumo\nquit\n"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].verdict, "OK");
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

// Next-time operators over hybrid time: X f (and next of a boolean) holds
// only where the next step is discrete, so "filling stays filling" fails at
// the first time elapse, while "at the top mark the pump switches off next"
// holds (time cannot pass there). The counterexample shows a filling state
// followed by a step with time.
TEST(HybridImplementation, NextTimeOperatorsReadOverHybridTime)
{
  char tmpl[] = "/tmp/zelk_hyb_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const Tank t{2, 10, 5, 1, 1};
  std::ofstream(dir + "/pump.lumo") << model(t);
  std::ofstream(dir + "/next.jov")
      << "COMPONENT Tank system\n INTERFACE\n  OUTPUT PORT filling : boolean;\n  OUTPUT PORT level : continuous;\n"
         "  CONTRACT keeps assume : TRUE; guarantee : always (filling -> X filling);\n"
         "  CONTRACT top assume : TRUE; guarantee : always ((filling and level >= 10) -> X (not filling));\n"
         "  CONTRACT stays assume : TRUE; guarantee : always (filling -> next(filling));\n";
  for (const char* engine : {"", " -a bmc -k 8"}) {
    SCOPED_TRACE(engine);
    const std::string out =
        run_script(dir, std::string("zelk_check_implementation -i next.jov -c Tank -I pump.lumo") + engine + "\nquit\n");
    const std::vector<Check> r = checks(out);
    ASSERT_EQ(r.size(), 3u) << out;
    EXPECT_EQ(r[1].verdict, std::string(engine).empty() ? "OK" : "BOUNDED OK") << out;
    for (size_t c : {0u, 2u}) {
      ASSERT_EQ(r[c].verdict, "NOT OK") << out;
      const TraceRun run = parse(r[c].text);
      std::string why;
      EXPECT_TRUE(replays(t, run, why)) << why << "\n" << out;
      bool timed_after_filling = false;
      for (size_t i = 0; i + 1 < run.states.size(); ++i) {
        timed_after_filling = timed_after_filling || (run.states[i].at("c.on") != 0 && run.deltas[i + 1] > 0);
      }
      EXPECT_TRUE(timed_after_filling) << out;
    }
  }
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
