// Hybrid-time checks whose witnesses (or counterexamples) need a value that
// grows or falls for ever: the k-zeno check repeats the witness's loop with
// that value shifted, which is a run only when the constraints read the
// value through differences (beside any terms of values that come back),
// through comparisons with constants or with such terms that it stays
// beyond, and through combinations with other such values that the loop
// keeps constant or beyond their constants. The verdicts are the known
// ones, every witness is replayed as the run its shifted loop stands for
// (timers that start at their values, move at their rates while time
// passes and never jump, and the formula on every state), and checks
// without such a witness are not answered with one.
#include <gtest/gtest.h>
#include "campaign.h"
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hybrid_trace.h"
#include "zelk_run.h"

namespace {

using zelk_test::run_script_within;
using namespace zelk_test::hybrid_trace;

struct Dir {
  std::string path;
  Dir()
  {
    char tmpl[] = "/tmp/zelk_grow_XXXXXX";
    path = mkdtemp(tmpl) != nullptr ? tmpl : "";
  }
  ~Dir() { std::system(("rm -rf " + path).c_str()); }
};

const char* kSpec =
    "COMPONENT Sys system\n"
    " INTERFACE\n"
    "  OUTPUT PORT t : continuous;\n"
    "  OUTPUT PORT w : continuous;\n"
    "  CONTRACT bounded assume : TRUE; guarantee : always (t <= 1000);\n"
    "  CONTRACT nonneg assume : TRUE; guarantee : always (t >= 0);\n"
    " REFINEMENT\n"
    "  SUB c : Timer;\n"
    "  CONNECTION t := c.t;\n"
    "  CONNECTION w := c.w;\n"
    "  CONTRACT bounded REFINEDBY c.runs;\n"
    "  CONTRACT nonneg REFINEDBY c.runs;\n"
    "COMPONENT Timer\n"
    " INTERFACE\n"
    "  OUTPUT PORT t : continuous;\n"
    "  OUTPUT PORT w : continuous;\n"
    "  CONTRACT runs assume : TRUE; guarantee : t = 0 and never (next(t) != t) and always (der(t) = 10);\n"
    "  CONTRACT capped assume : TRUE;\n"
    "   guarantee : t = 0 and never (next(t) != t) and always (der(t) = 10 and t <= 50);\n"
    "  CONTRACT laps assume : TRUE; guarantee : w = 0 and always (der(w) = 1 and w <= 5);\n";

// The trace printed after `from` in `out` (up to the next verdict line).
std::string trace_after(const std::string& out, const std::string& from)
{
  const size_t at = out.find(from);
  if (at == std::string::npos) return "";
  const size_t end = out.find("is a", at + from.size());
  return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The index of the first state of the loop (states counted from 0).
int loop_start(const std::string& text)
{
  const size_t loop = text.find("Loop starts here");
  if (loop == std::string::npos) return -1;
  int n = 0;
  for (size_t p = text.find("-> State"); p != std::string::npos && p < loop; p = text.find("-> State", p + 1)) ++n;
  return n;
}

// A run of the timer t (named `name`): 0 first, 10 * delta over each step
// (no jump), and in the loop above `above`, never lowered.
void expect_timer_run(const std::string& text, const std::string& name, double above)
{
  const TraceRun r = parse(text);
  ASSERT_GT(r.states.size(), 1u) << text;
  EXPECT_TRUE(near(r.states[0].at(name), 0)) << text;
  for (size_t i = 1; i < r.states.size(); ++i) {
    const double d = r.deltas[i] < 0 ? 0 : r.deltas[i];
    EXPECT_TRUE(near(r.states[i].at(name) - r.states[i - 1].at(name), 10 * d)) << "state " << i + 1 << "\n" << text;
  }
  const int l = loop_start(text);
  ASSERT_GE(l, 0) << text;
  for (size_t i = l; i < r.states.size(); ++i) {
    EXPECT_GT(r.states[i].at(name), above) << "state " << i + 1 << "\n" << text;
    if (i > static_cast<size_t>(l)) {
      EXPECT_GE(r.states[i].at(name), r.states[i - 1].at(name)) << text;
    }
  }
}

using State = std::map<std::string, double>;

// The variables the notes of `out` name as repeated shifted.
std::set<std::string> noted_shifted(const std::string& out)
{
  std::set<std::string> names;
  const std::string head = "Note: the loop of the trace repeats with ";
  for (size_t p = out.find(head); p != std::string::npos; p = out.find(head, p + 1)) {
    const size_t from = p + head.size();
    names.insert(out.substr(from, out.find(' ', from) - from));
  }
  return names;
}

// The run a lasso with shifted variables stands for, up to `times` more
// rounds of its loop: the states of the trace, then the states after the
// loop's start again and again, each variable of `shifted` (and the time)
// moved on by its change over the loop, the others as printed. Every other
// variable must come back at the end of the loop. `deltas` gets the step
// lengths (each round repeats those of the loop).
std::vector<State> repeated(const TraceRun& r, int loop, const std::set<std::string>& shifted, int times,
                            std::vector<double>& deltas)
{
  std::vector<State> states = r.states;
  deltas = r.deltas;
  const State& start = r.states.at(loop);
  const State& end = r.states.back();
  State change;
  for (const auto& [name, value] : end) {
    if (shifted.count(name) > 0 || name == "hreltl_time") {
      change[name] = value - start.at(name);
    } else {
      EXPECT_TRUE(near(value, start.at(name))) << name << " does not come back at the end of the loop";
    }
  }
  for (int round = 1; round <= times; ++round) {
    for (size_t i = loop + 1; i < r.states.size(); ++i) {
      State s = r.states[i];
      for (const auto& [name, g] : change) s[name] += round * g;
      states.push_back(s);
      deltas.push_back(r.deltas[i]);
    }
  }
  return states;
}

using Pred = std::function<bool(const State&)>;
using Timers = std::map<std::string, std::pair<double, double>>;  // name -> start, rate

// A formula of a witness: holding at every state of its run (`always`) or
// at some state.
struct Clause {
  bool always;
  Pred holds;
};

// A value that starts at `start` and moves while time passes at the rate
// the state before the step gives it (the values it reads keep still while
// time passes), without jumps.
struct Flow {
  double start;
  std::function<double(const State&)> rate;
};
using Flows = std::map<std::string, Flow>;

// The first trace of `out` stands for a run of the flows on which every
// clause holds: checked on the trace with its loop repeated three more
// times, shifted as the notes say.
void expect_flow_witness(const std::string& out, const Flows& flows, const std::vector<Clause>& clauses)
{
  const std::string text = trace_after(out, "Trace Type");
  const TraceRun r = parse(text);
  const int l = loop_start(text);
  ASSERT_GE(l, 0) << out;
  ASSERT_LT(static_cast<size_t>(l), r.states.size() - 1) << out;
  std::vector<double> deltas;
  const std::vector<State> run = repeated(r, l, noted_shifted(out), 3, deltas);
  std::vector<bool> somewhere(clauses.size(), false);
  for (size_t i = 0; i < run.size(); ++i) {
    for (const auto& [name, flow] : flows) {
      if (i == 0) {
        EXPECT_TRUE(near(run[0].at(name), flow.start)) << name << "\n" << out;
      } else {
        const double d = deltas[i] < 0 ? 0 : deltas[i];
        EXPECT_TRUE(near(run[i].at(name) - run[i - 1].at(name), flow.rate(run[i - 1]) * d))
            << name << " at state " << i + 1 << "\n" << out;
      }
    }
    for (size_t c = 0; c < clauses.size(); ++c) {
      const bool holds = clauses[c].holds(run[i]);
      somewhere[c] = somewhere[c] || holds;
      if (clauses[c].always) {
        EXPECT_TRUE(holds) << "clause " << c + 1 << ", state " << i + 1 << "\n" << out;
      }
    }
  }
  for (size_t c = 0; c < clauses.size(); ++c) EXPECT_TRUE(somewhere[c]) << "clause " << c + 1 << "\n" << out;
}

// The same for timers, each with a start and a constant rate.
void expect_witness(const std::string& out, const Timers& timers, const std::vector<Clause>& clauses)
{
  Flows flows;
  for (const auto& [name, timer] : timers) {
    const double rate = timer.second;
    flows[name] = Flow{timer.first, [rate](const State&) { return rate; }};
  }
  expect_flow_witness(out, flows, clauses);
}

void expect_witness(const std::string& out, const Timers& timers, bool always, const Pred& formula)
{
  expect_witness(out, timers, {Clause{always, formula}});
}

// Hybrid-time checks over values that fall for ever, and over several
// values that diverge together: verdicts, and every witness replayed as the
// run its lasso stands for (rates, starting values and the formula).
TEST(GrowingWitness, ValuesThatFallOrDivergeTogether)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/m.jov")
      << "COMPONENT Ticker system\n"
         " INTERFACE\n"
         "  OUTPUT PORT d : continuous;\n  OUTPUT PORT t1 : continuous;\n  OUTPUT PORT t2 : continuous;\n"
         "  OUTPUT PORT u : continuous;\n  OUTPUT PORT a : continuous;\n  OUTPUT PORT b : continuous;\n"
         "  OUTPUT PORT r : continuous;\n"
         "  CONTRACT falls assume : TRUE; guarantee : d = 0 and never (next(d) != d) and always (der(d) = -10);\n"
         "  CONTRACT rises assume : TRUE; guarantee : r = -200 and never (next(r) != r) and always (der(r) = 10);\n"
         "  CONTRACT pair assume : TRUE; guarantee : t1 = 0 and t2 = 5 and never (next(t1) != t1)\n"
         "   and never (next(t2) != t2) and always (der(t1) = 10 and der(t2) = 10);\n"
         "  CONTRACT twice assume : TRUE; guarantee : t1 = 0 and u = 0 and never (next(t1) != t1)\n"
         "   and never (next(u) != u) and always (der(t1) = 10 and der(u) = 20);\n"
         "  CONTRACT moves assume : TRUE; guarantee : a = 0 and b = -7 and never (next(a) != a)\n"
         "   and never (next(b) != b) and always (der(a) = -3 and der(b) = 2);\n";
  struct Case {
    const char* command;
    const char* verdict;
    Timers timers;
    bool always;  // the formula holds at every state of the run, else at some
    Pred formula;
  };
  const auto D = "Ticker.d", T1 = "Ticker.t1", T2 = "Ticker.t2", U = "Ticker.u", A = "Ticker.a", B = "Ticker.b";
  const Case cases[] = {
      {"-T possibility -r falls.GUARANTEE -p \"in the future d < -100\"", ": OK, and trace 1 is a witness",
       {{D, {0, -10}}}, false, [&](const State& s) { return s.at(D) < -100; }},
      {"-T possibility -r falls.GUARANTEE -p \"always d > -100\" -s", ": NOT OK", {}, false, nullptr},
      {"-T possibility -r falls.GUARANTEE -p \"in the future (d < -100 and in the future d > -50)\" -s", ": NOT OK",
       {}, false, nullptr},
      // Below the mark, but rising in the loop: its shifted copies pass it.
      {"-T possibility -r rises.GUARANTEE -p \"always r < -100\" -s", ": NOT OK", {}, false, nullptr},
      {"-T entailment -r falls.GUARANTEE -p \"always d <= 0\" -s", "always d <= 0: OK", {}, false, nullptr},
      {"-T consistency -r falls.GUARANTEE", ": OK, and trace 1 is a witness", {{D, {0, -10}}}, true,
       [](const State&) { return true; }},
      {"-T possibility -r pair.GUARANTEE -p \"always t1 <= t2\"", ": OK, and trace 1 is a witness",
       {{T1, {0, 10}}, {T2, {5, 10}}}, true, [&](const State& s) { return s.at(T1) <= s.at(T2); }},
      {"-T possibility -r pair.GUARANTEE -p \"in the future t1 > t2\" -s", ": NOT OK", {}, false, nullptr},
      {"-T possibility -r twice.GUARANTEE -p \"always u = 2 * t1\"", ": OK, and trace 1 is a witness",
       {{T1, {0, 10}}, {U, {0, 20}}}, true, [&](const State& s) { return near(s.at(U), 2 * s.at(T1)); }},
      {"-T possibility -r twice.GUARANTEE -p \"in the future u - t1 > 100\"", ": OK, and trace 1 is a witness",
       {{T1, {0, 10}}, {U, {0, 20}}}, false, [&](const State& s) { return s.at(U) - s.at(T1) > 100; }},
      // The difference grows: a loop that keeps it within 50 repeats only with
      // both values shifted alike, which the rates do not allow.
      {"-T possibility -r twice.GUARANTEE -p \"always t1 >= u - 50\" -s", ": NOT OK", {}, false, nullptr},
      {"-T possibility -r twice.GUARANTEE -p \"in the future (u - t1 > 100) and always t1 < 1000\" -s", ": NOT OK",
       {}, false, nullptr},
      {"-T possibility -r moves.GUARANTEE -p \"always (2 * a <= -3 * b - 21)\"", ": OK, and trace 1 is a witness",
       {{A, {0, -3}}, {B, {-7, 2}}}, true, [&](const State& s) { return 2 * s.at(A) <= -3 * s.at(B) - 21 + 1e-9; }},
      {"-T entailment -r moves.GUARANTEE -p \"always (-2 * a <= -3 * b - 21)\"", ": NOT OK, and trace 1 is a ctx",
       {{A, {0, -3}}, {B, {-7, 2}}}, false, [&](const State& s) { return -2 * s.at(A) > -3 * s.at(B) - 21; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string out =
        run_script_within(dir.path, "zelk_check_validation_prop -i m.jov " + std::string(c.command) + "\nquit\n", 60);
    ASSERT_NE(out.find(c.verdict), std::string::npos) << out;
    if (c.formula != nullptr) expect_witness(out, c.timers, c.always, c.formula);
  }
}

namespace reads {

const char* const kModel =
    "COMPONENT Reads system\n"
    " INTERFACE\n"
    "  OUTPUT PORT t : continuous;\n  OUTPUT PORT u : continuous;\n  OUTPUT PORT k : integer;\n"
    "  OUTPUT PORT b : boolean;\n  INPUT PORT r : real;\n"
    "  CONTRACT kint assume : TRUE; guarantee : k = 3 and never (next(k) != k) and t = 0\n"
    "   and never (next(t) != t) and always (der(t) = k);\n"
    "  CONTRACT kneg assume : TRUE; guarantee : k = -2 and never (next(k) != k) and t = 0\n"
    "   and never (next(t) != t) and always (der(t) = k);\n"
    "  CONTRACT inrate assume : TRUE; guarantee : t = 0 and never (next(t) != t)\n"
    "   and always (der(t) = r and r >= 1 and r <= 2);\n"
    "  CONTRACT prodrate assume : TRUE; guarantee : k = 2 and never (next(k) != k) and t = 0\n"
    "   and never (next(t) != t) and always (der(t) = k * r and r >= 1 and r <= 2);\n"
    "  CONTRACT boundk assume : TRUE; guarantee : k = -5 and never (next(k) != k) and t = 0\n"
    "   and never (next(t) != t) and always (der(t) = 10 and t >= k);\n"
    "  CONTRACT pair assume : TRUE; guarantee : k = 3 and never (next(k) != k) and t = 0 and u = 5\n"
    "   and never (next(t) != t) and never (next(u) != u) and always (der(t) = 10 and der(u) = 10);\n"
    "  CONTRACT modes assume : TRUE; guarantee : t = 0 and never (next(t) != t)\n"
    "   and always ((b -> der(t) = 2) and (!b -> der(t) = 1) and (b -> t >= 10));\n"
    "  CONTRACT scaled assume : TRUE; guarantee : k = -2 and never (next(k) != k) and t = 0\n"
    "   and never (next(t) != t) and always (der(t) = 10 and k * t <= 0);\n"
    "  CONTRACT tied assume : TRUE; guarantee : k = 2 and never (next(k) != k) and t = 0 and u = 0\n"
    "   and never (next(t) != t) and never (next(u) != u) and always (der(t) = 10 and der(u) = 20 and u <= k * t);\n";

constexpr const char *T = "Reads.t", *U = "Reads.u", *K = "Reads.k", *B = "Reads.b", *R = "Reads.r";
auto constant(double c) { return [c](const State&) { return c; }; }
auto by(const char* name, double c) { return [=](const State& s) { return c * s.at(name); }; }

struct Case {
  const char* command;
  const char* verdict;  // null: no answer within the time, but never "possible"
  Flows flows;
  bool always;
  Pred formula;
};
// The question itself names the test case (instead of its bytes).
void PrintTo(const Case& c, std::ostream* os) { *os << c.command; }
const Case kCases[] = {
    {"-T possibility -r kint.GUARANTEE -p \"in the future t > 100\"", ": OK, and trace 1 is a witness",
     {{T, {0, by(K, 1)}}}, false, [](const State& s) { return s.at(T) > 100 && near(s.at(K), 3); }},
    {"-T entailment -r kint.GUARANTEE -p \"always t >= 0\" -s", "always t >= 0: OK", {}, false, nullptr},
    {"-T possibility -r kneg.GUARANTEE -p \"in the future t < -100\"", ": OK, and trace 1 is a witness",
     {{T, {0, by(K, 1)}}}, false, [](const State& s) { return s.at(T) < -100; }},
    {"-T possibility -r inrate.GUARANTEE -p \"in the future t > 100\"", ": OK, and trace 1 is a witness",
     {{T, {0, by(R, 1)}}}, true, [](const State& s) { return s.at(R) >= 1 && s.at(R) <= 2; }},
    {"-T possibility -r prodrate.GUARANTEE -p \"in the future t > 100\"", ": OK, and trace 1 is a witness",
     {{T, {0, [](const State& s) { return s.at(K) * s.at(R); }}}}, false,
     [](const State& s) { return s.at(T) > 100; }},
    {"-T consistency -r boundk.GUARANTEE", ": OK, and trace 1 is a witness", {{T, {0, constant(10)}}}, true,
     [](const State& s) { return s.at(T) >= s.at(K) && near(s.at(K), -5); }},
    {"-T possibility -r boundk.GUARANTEE -p \"in the future t >= k + 50\"", ": OK, and trace 1 is a witness",
     {{T, {0, constant(10)}}}, false, [](const State& s) { return s.at(T) >= s.at(K) + 50; }},
    {"-T possibility -r boundk.GUARANTEE -p \"always t < k + 50\" -s", ": NOT OK", {}, false, nullptr},
    {"-T possibility -r pair.GUARANTEE -p \"always (t - u <= k)\"", ": OK, and trace 1 is a witness",
     {{T, {0, constant(10)}}, {U, {5, constant(10)}}}, true,
     [](const State& s) { return s.at(T) - s.at(U) <= s.at(K); }},
    {"-T possibility -r pair.GUARANTEE -p \"in the future (t - u > k)\" -s", ": NOT OK", {}, false, nullptr},
    {"-T possibility -r modes.GUARANTEE -p \"in the future (b and t > 100)\"", ": OK, and trace 1 is a witness",
     {{T, {0, [](const State& s) { return s.at(B) != 0 ? 2.0 : 1.0; }}}}, true,
     [](const State& s) { return s.at(B) == 0 || s.at(T) >= 10; }},
    {"-T possibility -r scaled.GUARANTEE -p \"in the future (k * t < -100)\"", ": OK, and trace 1 is a witness",
     {{T, {0, constant(10)}}}, false, [](const State& s) { return s.at(K) * s.at(T) < -100; }},
    {"-T consistency -r scaled.GUARANTEE", ": OK, and trace 1 is a witness", {{T, {0, constant(10)}}}, true,
     [](const State& s) { return near(s.at(K), -2) && s.at(K) * s.at(T) <= 0; }},
    {"-T consistency -r tied.GUARANTEE", ": OK, and trace 1 is a witness",
     {{T, {0, constant(10)}}, {U, {0, constant(20)}}}, true,
     [](const State& s) { return near(s.at(K), 2) && s.at(U) <= s.at(K) * s.at(T) + 1e-9; }},
    {"-T possibility -r tied.GUARANTEE -p \"in the future u > 100\"", ": OK, and trace 1 is a witness",
     {{T, {0, constant(10)}}, {U, {0, constant(20)}}}, false, [](const State& s) { return s.at(U) > 100; }},
    // Time diverges, so each of these values passes 100: staying below
    // it is not possible (the rates are not linear, so no proof comes
    // within the time either).
    {"-T possibility -r kint.GUARANTEE -p \"always t < 100\" -s", nullptr, {}, false, nullptr},
    {"-T possibility -r inrate.GUARANTEE -p \"always t < 100\" -s", nullptr, {}, false, nullptr},
    {"-T possibility -r kneg.GUARANTEE -p \"always t > -100\" -s", nullptr, {}, false, nullptr},
    {"-T possibility -r scaled.GUARANTEE -p \"always (k * t > -100)\" -s", nullptr, {}, false, nullptr},
    // u = k * t at every state.
    {"-T possibility -r tied.GUARANTEE -p \"in the future (u < k * t)\" -s", nullptr, {}, false, nullptr},
};

}  // namespace reads

// Hybrid-time checks over values whose rate or bound reads an integer, a
// Boolean, an input, a product of values that come back, or the value
// times one of them: verdicts, every
// witness replayed as the run its lasso stands for (each rate read from the
// state before the step), and questions that hold only by reading such a
// value wrongly never answered as possible.
class ReadsOtherValues : public testing::TestWithParam<reads::Case> {};

TEST_P(ReadsOtherValues, RatesAndBounds)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/m.jov") << reads::kModel;
  // The questions left without an answer run until a limit: a short one by
  // default, the whole in the campaign tier.
  const int undecided_seconds = zelk_test::campaign_full() ? 10 : 2;
  const reads::Case& c = GetParam();
  {
    SCOPED_TRACE(c.command);
    const std::string out = run_script_within(
        dir.path, "zelk_check_validation_prop -i m.jov " + std::string(c.command) + "\nquit\n",
        c.verdict ? 60 : undecided_seconds);
    if (c.verdict == nullptr) {
      EXPECT_EQ(out.find(": OK"), std::string::npos) << out;
      return;
    }
    ASSERT_NE(out.find(c.verdict), std::string::npos) << out;
    if (c.formula != nullptr) {
      expect_flow_witness(out, c.flows, {Clause{c.always, c.formula}});
      EXPECT_NE(out.find("Note: the loop of the trace repeats with Reads.t"), std::string::npos) << out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GrowingWitness, ReadsOtherValues, testing::ValuesIn(reads::kCases));

TEST(GrowingWitness, VerdictsAndWitnessesOfATimerThatNeverStops)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/g.jov") << kSpec;
  struct Case {
    const char* command;
    const char* verdict;
  };
  const Case cases[] = {
      {"-T consistency -c Timer -r runs.GUARANTEE -s", "Consistency Input_validation_prop: OK"},
      {"-T possibility -c Timer -r runs.GUARANTEE -p \"in the future t > 100\"", "Possibility Input_validation_prop: OK"},
      {"-T possibility -c Timer -r runs.GUARANTEE -p \"always t < 100\" -s", "always t < 100: NOT OK"},
      {"-T entailment -c Timer -r runs.GUARANTEE -p \"always t >= 0\" -s", "always t >= 0: OK"},
      {"-T consistency -c Timer -r capped.GUARANTEE -s", "Consistency Input_validation_prop: NOT OK"},
      {"-T consistency -c Timer -r laps.GUARANTEE -s", "Consistency Input_validation_prop: OK"},
      {"-T consistency -c Timer -r laps.GUARANTEE -a bmc -s", "Consistency Input_validation_prop: OK"},
  };
  for (const Case& c : cases) {
    const std::string out = run_script_within(
        dir.path, "zelk_check_validation_prop -i g.jov " + std::string(c.command) + "\nquit\n", 120);
    EXPECT_NE(out.find(c.verdict), std::string::npos) << c.command << "\n" << out;
    const bool grows = std::string(c.command).find("runs") != std::string::npos &&
                       std::string(c.verdict).find(": OK") != std::string::npos &&
                       std::string(c.command).find("entailment") == std::string::npos;
    EXPECT_EQ(out.find("Note: the loop of the trace repeats with Timer.t") != std::string::npos, grows)
        << c.command << "\n" << out;
    if (std::string(c.command).find("t > 100") != std::string::npos) {
      expect_timer_run(trace_after(out, "Trace Type"), "Timer.t", 100);
    }
  }
  // Bounded model checking finds no lasso: no verdict.
  const std::string bmc = run_script_within(
      dir.path, "zelk_check_validation_prop -i g.jov -T consistency -c Timer -r runs.GUARANTEE -a bmc -s\nquit\n", 120);
  EXPECT_NE(bmc.find("Consistency Input_validation_prop: UNKNOWN"), std::string::npos) << bmc;
}

// A stored witness whose loop repeats shifted reads as a lasso that comes
// back (t below 300 for ever): formulas are not evaluated on it.
TEST(GrowingWitness, ShiftedLoopsAreNotEvaluatedAsLassos)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/g.jov") << kSpec;
  const std::string out = run_script_within(
      dir.path,
      "zelk_check_validation_prop -i g.jov -T possibility -c Timer -r runs.GUARANTEE -p \"in the future t > 100\"\n"
      "zelk_check_ltlspec_on_trace -c Timer -p \"G (t < 300)\" 1\nquit\n",
      120);
  ASSERT_NE(out.find("Note: the loop of the trace repeats with Timer.t"), std::string::npos) << out;
  EXPECT_NE(out.find("Error: formulas of a specification with continuous ports, derivatives or event clocks are not "
                     "evaluated on traces in hybrid time"),
            std::string::npos)
      << out;
}

TEST(GrowingWitness, RefinementCounterexampleOfABoundTheTimerPasses)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/g.jov") << kSpec;
  const std::string out = run_script_within(dir.path, "zelk_check_refinement -i g.jov\nquit\n", 120);
  const size_t bounded = out.find("Checking the correct implementation of \"bounded\"");
  const size_t nonneg = out.find("Checking the correct implementation of \"nonneg\"");
  ASSERT_NE(bounded, std::string::npos) << out;
  ASSERT_NE(nonneg, std::string::npos) << out;
  const std::string ctx = out.substr(bounded, nonneg - bounded);
  EXPECT_NE(ctx.find("[NOT OK, and trace 1 is a ctx]"), std::string::npos) << out;
  EXPECT_NE(ctx.find("Note: the loop of the trace repeats with Sys.c.t"), std::string::npos) << out;
  expect_timer_run(ctx.substr(ctx.find("Trace Type")), "Sys.c.t", 1000);
  EXPECT_NE(out.find("[OK]", nonneg), std::string::npos) << out;
}

// The mirror: a bound below which a sinking timer falls is not refined, and
// the counterexample's loop repeats with the timer shifted down.
TEST(GrowingWitness, RefinementCounterexampleOfAFloorTheTimerFallsThrough)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/s.jov") << "COMPONENT Sys system\n"
                                        " INTERFACE\n"
                                        "  OUTPUT PORT d : continuous;\n"
                                        "  CONTRACT floor assume : TRUE; guarantee : always (d >= -1000);\n"
                                        "  CONTRACT nonpos assume : TRUE; guarantee : always (d <= 0);\n"
                                        " REFINEMENT\n"
                                        "  SUB c : Sink;\n"
                                        "  CONNECTION d := c.d;\n"
                                        "  CONTRACT floor REFINEDBY c.sinks;\n"
                                        "  CONTRACT nonpos REFINEDBY c.sinks;\n"
                                        "COMPONENT Sink\n"
                                        " INTERFACE\n"
                                        "  OUTPUT PORT d : continuous;\n"
                                        "  CONTRACT sinks assume : TRUE;\n"
                                        "   guarantee : d = 0 and never (next(d) != d) and always (der(d) = -10);\n";
  const std::string out = run_script_within(dir.path, "zelk_check_refinement -i s.jov\nquit\n", 120);
  const size_t floor = out.find("Checking the correct implementation of \"floor\"");
  const size_t nonpos = out.find("Checking the correct implementation of \"nonpos\"");
  ASSERT_NE(floor, std::string::npos) << out;
  ASSERT_NE(nonpos, std::string::npos) << out;
  const std::string ctx = out.substr(floor, nonpos - floor);
  EXPECT_NE(ctx.find("[NOT OK, and trace 1 is a ctx]"), std::string::npos) << out;
  expect_witness(ctx, {{"Sys.c.d", {0, -10}}}, false, [](const State& s) { return s.at("Sys.c.d") < -1000; });
  EXPECT_NE(out.find("[OK]", nonpos), std::string::npos) << out;
}

// A bound that a timer passes at a rate that multiplies an integer by an
// input in a range the environment keeps: not refined, with a counterexample
// whose loop repeats with the timer shifted, replayed at the rate the state
// gives; the floor it keeps is refined.
TEST(GrowingWitness, RefinementCounterexampleOfATimerWhoseRateReadsAnInput)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::ofstream(dir.path + "/r.jov")
      << "COMPONENT Sys system\n"
         " INTERFACE\n"
         "  OUTPUT PORT t : continuous;\n"
         "  INPUT PORT r : real;\n"
         "  CONTRACT bounded assume : always (r >= 1 and r <= 2); guarantee : always (t <= 1000);\n"
         "  CONTRACT nonneg assume : always (r >= 1 and r <= 2); guarantee : always (t >= 0);\n"
         " REFINEMENT\n"
         "  SUB c : Timer;\n"
         "  CONNECTION t := c.t;\n"
         "  CONNECTION c.r := r;\n"
         "  CONTRACT bounded REFINEDBY c.runs;\n"
         "  CONTRACT nonneg REFINEDBY c.runs;\n"
         "COMPONENT Timer\n"
         " INTERFACE\n"
         "  OUTPUT PORT t : continuous;\n"
         "  OUTPUT PORT k : integer;\n"
         "  INPUT PORT r : real;\n"
         "  CONTRACT runs assume : always (r >= 1 and r <= 2);\n"
         "   guarantee : k = 3 and never (next(k) != k) and t = 0 and never (next(t) != t) and always (der(t) = k * r);\n";
  const std::string out = run_script_within(dir.path, "zelk_check_refinement -i r.jov\nquit\n", 120);
  const size_t bounded = out.find("Checking the correct implementation of \"bounded\"");
  const size_t nonneg = out.find("Checking the correct implementation of \"nonneg\"");
  ASSERT_NE(bounded, std::string::npos) << out;
  ASSERT_NE(nonneg, std::string::npos) << out;
  const std::string ctx = out.substr(bounded, nonneg - bounded);
  EXPECT_NE(ctx.find("[NOT OK, and trace 1 is a ctx]"), std::string::npos) << out;
  EXPECT_NE(ctx.find("Note: the loop of the trace repeats with Sys.c.t"), std::string::npos) << out;
  expect_flow_witness(ctx, {{"Sys.c.t", {0, [](const State& s) { return s.at("Sys.c.k") * s.at("Sys.r"); }}}},
                      {Clause{false, [](const State& s) { return s.at("Sys.c.t") > 1000; }},
                       Clause{true, [](const State& s) { return s.at("Sys.r") >= 1 && s.at("Sys.r") <= 2; }}});
  EXPECT_NE(out.find("[OK]", nonneg), std::string::npos) << out;
}

// Random rates and marks: reaching the mark is possible (a witness that
// replays), and the timer never goes negative. A
// timer that falls for ever has no witness that repeats a loop with it
// shifted upwards: staying above a negative mark must never be answered as
// possible.
TEST(GrowingWitness, RandomTimersAgainstKnownAnswers)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
    zelk_test::CampaignRandom draw(20261220);
  auto pick = [&](int a, int b) { return draw.pick(a, b); };
  const int rounds = zelk_test::campaign_rounds(1, 4);
  for (int round = 0; round < rounds; ++round) {
    const int rate = pick(1, 5), mark = pick(1, 200);
    const std::string r = std::to_string(rate), m = std::to_string(mark);
    SCOPED_TRACE("rate " + r + ", mark " + m);
    std::ofstream(dir.path + "/t.jov") << "COMPONENT Ticker system\n INTERFACE\n  OUTPUT PORT t : continuous;\n"
                                          "  OUTPUT PORT d : continuous;\n"
                                          "  CONTRACT runs assume : TRUE; guarantee : t = 0 and never (next(t) != t) "
                                          "and always (der(t) = " + r + ");\n"
                                          "  CONTRACT falls assume : TRUE; guarantee : d = 0 and never (next(d) != d) "
                                          "and always (der(d) = -" + r + ");\n";
    const std::string out = run_script_within(
        dir.path,
        "zelk_check_validation_prop -i t.jov -T possibility -r runs.GUARANTEE -p \"in the future t > " + m + "\"\n"
        "zelk_check_validation_prop -T entailment -r runs.GUARANTEE -p \"always t >= 0\" -s\nquit\n",
        120);
    EXPECT_NE(out.find("Possibility Input_validation_prop: OK"), std::string::npos) << out;
    EXPECT_NE(out.find("always t >= 0: OK"), std::string::npos) << out;
    const std::string trace = trace_after(out, "Trace Type");
    const TraceRun run = parse(trace);
    ASSERT_GT(run.states.size(), 1u) << out;
    EXPECT_TRUE(near(run.states[0].at("Ticker.t"), 0)) << out;
    for (size_t i = 1; i < run.states.size(); ++i) {
      const double d = run.deltas[i] < 0 ? 0 : run.deltas[i];
      EXPECT_TRUE(near(run.states[i].at("Ticker.t") - run.states[i - 1].at("Ticker.t"), rate * d)) << out;
    }
    const int l = loop_start(trace);
    ASSERT_GE(l, 0) << out;
    for (size_t i = l; i < run.states.size(); ++i) EXPECT_GT(run.states[i].at("Ticker.t"), mark) << out;
    // The mirror: the falling timer passes the negative mark.
    const std::string below = run_script_within(
        dir.path,
        "zelk_check_validation_prop -i t.jov -T possibility -r falls.GUARANTEE -p \"in the future d < -" + m +
            "\"\nquit\n",
        120);
    ASSERT_NE(below.find("Possibility Input_validation_prop: OK"), std::string::npos) << below;
    expect_witness(below, {{"Ticker.d", {0, -double(rate)}}}, false,
                   [&](const State& s) { return s.at("Ticker.d") < -mark; });
    if (round == 0) {
      const std::string falls = run_script_within(
          dir.path,
          "zelk_check_validation_prop -i t.jov -T possibility -r falls.GUARANTEE -p \"always d > -" + m +
              "\" -s\nquit\n",
          10);
      EXPECT_EQ(falls.find(": OK"), std::string::npos) << falls;
    }
  }
}

// Random pairs of timers (a from 0 at rate ra, b from b0 at rate rb) and a
// conjunction of one or two clauses, each a linear relation between them
// (ka * a - kb * b against a constant c, half of the time one whose
// combination stays constant along every run) that holds always or at some
// time. Along the only run a relation's term is f0 + s * time (f0 = -kb *
// b0 - c, s = ka * ra - kb * rb), which decides each clause. A conjunction
// that holds is answered with a witness that replays, one that does not is
// never answered as possible.
TEST(GrowingWitness, RandomPairsAgainstKnownAnswers)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
    zelk_test::CampaignRandom draw(20261221);
  auto pick = [&](int a, int b) { return draw.pick(a, b); };
  auto nonzero = [&](int n) { return pick(0, 1) == 0 ? pick(1, n) : -pick(1, n); };
  auto num = [](int n) { return "(" + std::to_string(n) + ")"; };
  const int rounds = zelk_test::campaign_rounds(1, 4);
  for (int round = 0; round < rounds; ++round) {
    const int ra = nonzero(5), rb = nonzero(5), b0 = pick(-50, 50);
    std::string formula;
    bool holds = true;
    std::vector<Clause> clauses;
    const int n = pick(1, 2);
    for (int i = 0; i < n; ++i) {
      int ka = nonzero(3), kb = nonzero(3), c = pick(-60, 60);
      if (pick(0, 1) == 0) {
        ka = rb;
        kb = ra;
      }
      const bool always = pick(0, 1) == 0;
      const std::string op = std::vector<std::string>{"<=", "<", ">", ">=", "="}[pick(0, 4)];
      if (always && pick(0, 2) == 0) c = -kb * b0;       // starts on the constant
      if (!always && -kb * b0 - c == 0) c += 1;           // not met at the start only
      const int f0 = -kb * b0 - c, s = ka * ra - kb * rb;
      // f0 + s * time against 0 at every time, or at some time.
      auto meets = [&](int value, int slope_sign) {
        // The sign of f at time 0 (value) and for ever after (slope_sign, or
        // the value's when the slope is 0).
        const int later = slope_sign != 0 ? slope_sign : (value > 0) - (value < 0);
        const int now = (value > 0) - (value < 0);
        auto ok = [&](int sign) {
          if (op == "<=") return sign <= 0;
          if (op == "<") return sign < 0;
          if (op == ">") return sign > 0;
          if (op == ">=") return sign >= 0;
          return sign == 0;
        };
        if (always) return ok(now) && ok(later) && (op != "=" || slope_sign == 0);
        return ok(now) || ok(later) || (op == "=" && now * later < 0);
      };
      holds = holds && meets(f0, (s > 0) - (s < 0));
      const std::string relation = num(ka) + " * a " + op + " " + num(kb) + " * b + " + num(c);
      formula += (formula.empty() ? "" : " and ") +
                 (always ? "always (" + relation + ")" : "in the future (" + relation + ")");
      clauses.push_back({always, [=](const State& st) {
                           const double f = ka * st.at("Pair.a") - kb * st.at("Pair.b") - c;
                           const int sign = f > 1e-9 ? 1 : f < -1e-9 ? -1 : 0;
                           if (op == "<=") return sign <= 0;
                           if (op == "<") return sign < 0;
                           if (op == ">") return sign > 0;
                           if (op == ">=") return sign >= 0;
                           return sign == 0;
                         }});
    }
    SCOPED_TRACE("ra " + std::to_string(ra) + ", rb " + std::to_string(rb) + ", b0 " + std::to_string(b0) + ": " +
                 formula + (holds ? " holds" : " does not hold"));
    std::ofstream(dir.path + "/p.jov") << "COMPONENT Pair system\n INTERFACE\n  OUTPUT PORT a : continuous;\n"
                                          "  OUTPUT PORT b : continuous;\n"
                                          "  CONTRACT moves assume : TRUE; guarantee : a = 0 and b = " +
                                              std::to_string(b0) +
                                              " and never (next(a) != a) and never (next(b) != b)"
                                              " and always (der(a) = " + std::to_string(ra) +
                                              " and der(b) = " + std::to_string(rb) + ");\n";
    const std::string out = run_script_within(
        dir.path, "zelk_check_validation_prop -i p.jov -T possibility -r moves.GUARANTEE -p \"" + formula + "\"\nquit\n",
        holds ? 120 : 30);
    const bool ok = out.find("Possibility Input_validation_prop: OK") != std::string::npos;
    if (!holds) {
      EXPECT_FALSE(ok) << out;
      continue;
    }
    ASSERT_TRUE(ok) << out;
    expect_witness(out, {{"Pair.a", {0, double(ra)}}, {"Pair.b", {double(b0), double(rb)}}}, clauses);
  }
}

// Random tanks that fill at a * r (r a rate the environment keeps frozen, at
// least 1) beside a clock at rate c, both from 0 without jumps, against a
// bound m * r * clk: the level is (a / c) * r * clk at every time, so
// "level <= m * r * clk" holds exactly when a / c <= m, ">=" when a / c >=
// m and "=" when they are equal. A refinement that holds is answered OK; one
// that fails is answered with a counterexample that replays (the level and
// the clock at their rates, the rate kept, the bound broken at some state).
TEST(GrowingWitness, RandomFrozenRatesTimesClocksAgainstKnownAnswers)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
    zelk_test::CampaignRandom draw(20261222);
  auto pick = [&](int a, int b) { return draw.pick(a, b); };
  const int rounds = zelk_test::campaign_rounds(1, 4);
  for (int round = 0; round < rounds; ++round) {
    const int a = pick(1, 4), c = pick(1, 3), m = pick(1, 3);
    const std::string op = std::vector<std::string>{"<=", ">=", "="}[pick(0, 2)];
    // sign of a / c - m
    const int sign = (a > m * c) - (a < m * c);
    const bool holds = op == "<=" ? sign <= 0 : op == ">=" ? sign >= 0 : sign == 0;
    const std::string bound = "level " + op + " " + std::to_string(m) + " * r * clk";
    SCOPED_TRACE("fills at " + std::to_string(a) + " * r, clock at " + std::to_string(c) + ": " + bound +
                 (holds ? " holds" : " fails"));
    std::ofstream(dir.path + "/f.jov")
        << "COMPONENT Plant system\n INTERFACE\n  INPUT PORT r : real;\n  OUTPUT PORT level : continuous;\n"
           "  OUTPUT PORT clk : continuous;\n"
           "  CONTRACT c assume : r >= 1 and never (next(r) != r); guarantee : always ("
        << bound
        << ");\n REFINEMENT\n  SUB t : Tank;\n  CONNECTION t.r := r;\n  CONNECTION level := t.level;\n"
           "  CONNECTION clk := t.clk;\n  CONTRACT c REFINEDBY t.fills;\n"
           "COMPONENT Tank\n INTERFACE\n  INPUT PORT r : real;\n  OUTPUT PORT level : continuous;\n"
           "  OUTPUT PORT clk : continuous;\n"
           "  CONTRACT fills assume : TRUE; guarantee : level = 0 and clk = 0 and never (next(level) != level)\n"
           "   and never (next(clk) != clk) and always (der(level) = "
        << a << " * r and der(clk) = " << c << ");\n";
    const std::string out = run_script_within(dir.path, "zelk_check_refinement -i f.jov\nquit\n", 60);
    const size_t from = out.find("Checking the correct implementation of \"c\"");
    const size_t to = out.find("Checking the correct environment", from);
    ASSERT_NE(from, std::string::npos) << out;
    ASSERT_NE(to, std::string::npos) << out;
    const std::string verdict = out.substr(from, to - from);
    if (holds) {
      EXPECT_NE(verdict.find("[OK]"), std::string::npos) << out;
      continue;
    }
    ASSERT_NE(verdict.find("[NOT OK, and trace 1 is a ctx]"), std::string::npos) << out;
    const double ka = a, kc = c, km = m;
    expect_flow_witness(verdict,
                        {{"Plant.t.level", {0, [=](const State& s) { return ka * s.at("Plant.r"); }}},
                         {"Plant.t.clk", {0, [=](const State&) { return kc; }}}},
                        {Clause{false, [=](const State& s) {
                           const double d = s.at("Plant.t.level") - km * s.at("Plant.r") * s.at("Plant.t.clk");
                           return op == "<=" ? d > 1e-9 : op == ">=" ? d < -1e-9 : d > 1e-9 || d < -1e-9;
                         }},
                         Clause{true, [](const State& s) { return s.at("Plant.r") >= 1 - 1e-9; }}});
  }
}

}  // namespace
