// Events in hybrid time: a clock whose counter grows at rate 1 and is reset
// by its tick event, never passing 2. The counterexamples of refinement and
// validation checks, by both engines, must be hybrid runs of the clock's
// contract: an event happens only at a discrete step (never while time
// passes), and after each tick the counter is 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "hybrid_trace.h"
#include "zelk_run.h"

namespace {

using zelk_test::run_script;
using namespace zelk_test::hybrid_trace;

const char* kClock =
    "COMPONENT Sys system\n"
    " INTERFACE\n"
    "  OUTPUT PORT tick : event;\n"
    "  OUTPUT PORT x : continuous;\n"
    "  CONTRACT live assume : TRUE; guarantee : always (in the future tick);\n"
    "  CONTRACT short assume : TRUE; guarantee : always (x <= 1);\n"
    " REFINEMENT\n"
    "  SUB k : Ticker;\n"
    "  CONNECTION tick := k.tick;\n"
    "  CONNECTION x := k.x;\n"
    "  CONTRACT live REFINEDBY k.period;\n"
    "  CONTRACT short REFINEDBY k.period;\n"
    "COMPONENT Ticker\n"
    " INTERFACE\n"
    "  OUTPUT PORT tick : event;\n"
    "  OUTPUT PORT x : continuous;\n"
    "  CONTRACT period assume : TRUE;\n"
    "   guarantee : x = 0 and always (der(x) = 1) and always (tick -> next(x) = 0)\n"
    "     and never (not tick and next(x) != x) and always (x <= 2);\n";

struct Dir {
  Dir()
  {
    char tmpl[] = "/tmp/zelk_hybrid_events_XXXXXX";
    path = mkdtemp(tmpl);
    std::ofstream(path + "/clock.jov") << kClock;
  }
  ~Dir() { std::system(("rm -rf " + path).c_str()); }
  std::string path;
};

// The text of every printed counterexample, from its description line.
std::vector<std::string> traces(const std::string& out)
{
  std::vector<std::string> r;
  size_t pos = 0;
  while ((pos = out.find("Trace Description", pos)) != std::string::npos) {
    size_t end = out.find("Trace Description", pos + 1);
    size_t verdict = out.find('[', pos);
    size_t line = out.find("Input_validation_prop", pos);
    end = std::min({end, verdict, line});
    r.push_back(out.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos += 1;
  }
  return r;
}

// Checks one run of the clock: events only on steps of length 0, the
// counter reset by each tick, moving at rate 1 while time passes and never
// jumping otherwise.
void expect_clock_run(const std::string& text, const std::string& tick, const std::string& x)
{
  TraceRun r = parse(text);
  ASSERT_GE(r.states.size(), 2u) << text;
  for (size_t i = 1; i < r.states.size(); ++i) {
    const double d = r.deltas[i];
    // The events of a transition are read with the state it leaves.
    const bool ticked = r.states[i - 1].count(tick) != 0 && r.states[i - 1].at(tick) != 0;
    ASSERT_TRUE(r.states[i].count(x) && r.states[i - 1].count(x)) << text;
    const double before = r.states[i - 1].at(x), after = r.states[i].at(x);
    if (d > 0) {
      EXPECT_FALSE(ticked) << "an event while time passes, step " << i + 1 << ":\n" << text;
      EXPECT_TRUE(near(after - before, d)) << "step " << i + 1 << ":\n" << text;
    } else if (ticked) {
      EXPECT_TRUE(near(after, 0)) << "step " << i + 1 << ":\n" << text;
    } else {
      EXPECT_TRUE(near(after, before)) << "step " << i + 1 << ":\n" << text;
    }
  }
}

TEST(HybridEvents, RefinementCounterexamplesShowEventsAtDiscreteStepsOnly)
{
  Dir dir;
  for (const char* engine : {"", " -a ic3", " -a bmc -k 8"}) {
    const std::string out = run_script(dir.path, std::string("zelk_check_refinement -i clock.jov") + engine + "\nquit\n");
    // 'live' holds (up to the bound by SMT BMC); 'short' does not: x
    // passes 1 before the clock has to tick.
    const bool bounded = std::string(engine).find("bmc") != std::string::npos;
    EXPECT_NE(out.find(std::string("implementation of \"live\"... [") + (bounded ? "BOUND OK" : "OK")), std::string::npos)
        << engine << "\n" << out;
    EXPECT_NE(out.find("NOT OK, and trace 1 is a ctx"), std::string::npos) << engine << "\n" << out;
    const std::vector<std::string> t = traces(out);
    ASSERT_EQ(t.size(), 1u) << engine << "\n" << out;
    expect_clock_run(t[0], "Sys.k.tick", "Sys.k.x");
  }
}

TEST(HybridEvents, ValidationWitnessesShowEventsAtDiscreteStepsOnly)
{
  Dir dir;
  const std::string out = run_script(
      dir.path,
      "go_zelk -i clock.jov\n"
      "zelk_check_validation_prop -T possibility -c Ticker -r \"period.GUARANTEE\" -p \"in the future (tick and x < 1)\"\n"
      "zelk_check_validation_prop -T entailment -c Ticker -r \"period.GUARANTEE\" -p \"always (time_until(tick) <= 1)\"\n"
      "zelk_check_validation_prop -s -T entailment -c Ticker -r \"period.GUARANTEE\" -p \"always (time_until(tick) <= 2)\"\n"
      "quit\n");
  EXPECT_NE(out.find("OK, and trace 1 is a witness"), std::string::npos) << out;
  EXPECT_NE(out.find("NOT OK, and trace 2 is a ctx"), std::string::npos) << out;
  EXPECT_NE(out.find("always (time_until(tick) <= 2): OK"), std::string::npos) << out;
  const std::vector<std::string> t = traces(out);
  ASSERT_EQ(t.size(), 2u) << out;
  for (const std::string& s : t) expect_clock_run(s, "Ticker.tick", "Ticker.x");
}

// The formulas of hybrid time are not read by the discrete evaluation on
// traces: explaining a verdict is refused with a message of its own.
TEST(HybridEvents, DebuggingAHybridVerdictIsRefusedClearly)
{
  Dir dir;
  const std::string out = run_script(
      dir.path,
      "go_zelk -i clock.jov\n"
      "zelk_check_validation_prop -s -a bmc -T entailment -c Ticker -r \"period.GUARANTEE\" -p \"always (x <= 1)\"\n"
      "zelk_debug_property\n"
      "quit\n");
  EXPECT_NE(out.find("NOT OK, and trace 1 is a ctx"), std::string::npos) << out;
  EXPECT_NE(out.find("are not evaluated on traces in hybrid time"), std::string::npos) << out;
  EXPECT_EQ(out.find("Impossible to build"), std::string::npos) << out;
}

}  // namespace
