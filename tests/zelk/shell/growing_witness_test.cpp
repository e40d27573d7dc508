// Hybrid-time checks whose witnesses (or counterexamples) need a value that
// grows for ever: the k-zeno check repeats the witness's loop with that
// value shifted, which is a run only when the constraints read the value
// through differences and through comparisons with constants it stays
// above. The verdicts are the known ones, every witness is a run of the
// timer (it starts at 0, moves at rate 10 while time passes and never
// jumps) whose loop keeps the value above the constants and never lowers it,
// and checks without such a witness are not answered with one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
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
  // Bounded model checking finds no lasso, and says why.
  const std::string bmc = run_script_within(
      dir.path, "zelk_check_validation_prop -i g.jov -T consistency -c Timer -r runs.GUARANTEE -a bmc -s\nquit\n", 120);
  EXPECT_NE(bmc.find("Consistency Input_validation_prop: UNKNOWN"), std::string::npos) << bmc;
  EXPECT_NE(bmc.find("Warning: no answer up to the bound"), std::string::npos) << bmc;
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

// Random rates and marks: reaching the mark is possible (a witness that
// replays), and the timer never goes negative. A
// timer that falls for ever has no witness that repeats a loop with it
// shifted upwards: staying above a negative mark must never be answered as
// possible.
TEST(GrowingWitness, RandomTimersAgainstKnownAnswers)
{
  Dir dir;
  ASSERT_FALSE(dir.path.empty());
  const char* seed_text = getenv("ZELK_GROW_SEED");
  std::mt19937 rng(seed_text != nullptr ? atoi(seed_text) : 20261220);
  auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  const char* rounds_text = getenv("ZELK_GROW_ROUNDS");
  const int rounds = rounds_text != nullptr ? atoi(rounds_text) : 4;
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

}  // namespace
