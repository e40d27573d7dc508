// Cross-level checks in hybrid time: a cart driven at rate 1 until a guard
// halts it at the mark 9, its drive a motor switching an integrator (three
// levels, the continuous position connected between them). Over the whole
// architecture (-w, and with the leaf contracts, -j) the checks must give
// the verdicts of the component-by-component check, and a derivative of a
// port defined by a connection is the derivative of what it names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "hybrid_trace.h"
#include "zelk_run.h"

namespace {

using zelk_test::run_script;
using namespace zelk_test::hybrid_trace;

// integer_cart() rewrites this text by exact phrases such as "der(pos) = 0" and " and never
// (next(pos) != pos)". A phrase reworded here is no longer matched there and stays in its
// continuous form, so change both together.
const char* kCart =
    "COMPONENT Track system\n"
    " INTERFACE\n"
    "  OUTPUT PORT pos : continuous;\n"
    "  OUTPUT PORT stop : boolean;\n"
    "  CONTRACT inside assume : TRUE; guarantee : always (pos >= 0 and pos <= 10);\n"
    "  CONTRACT slow assume : TRUE; guarantee : always (der(pos) >= 0 and der(pos) <= 1);\n"
    "  CONTRACT short assume : TRUE; guarantee : always (pos <= 8);\n"
    " REFINEMENT\n"
    "  SUB d : Drive;\n"
    "  SUB g : Guard;\n"
    "  CONNECTION g.pos := d.pos;\n"
    "  CONNECTION d.halt := g.halt;\n"
    "  CONNECTION pos := d.pos;\n"
    "  CONNECTION stop := g.halt;\n"
    "  CONTRACT inside REFINEDBY d.move, g.watch;\n"
    "  CONTRACT slow REFINEDBY d.move;\n"
    "  CONTRACT short REFINEDBY d.move, g.watch;\n"
    "COMPONENT Drive\n"
    " INTERFACE\n"
    "  INPUT PORT halt : boolean;\n"
    "  OUTPUT PORT pos : continuous;\n"
    "  CONTRACT move assume : TRUE;\n"
    "   guarantee : pos = 0 and never (next(pos) != pos)\n"
    "     and always ((halt -> der(pos) = 0) and (not halt -> der(pos) = 1));\n"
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
    "  CONTRACT acc assume : TRUE;\n"
    "   guarantee : out = 0 and never (next(out) != out)\n"
    "     and always ((run -> der(out) = 1) and (not run -> der(out) = 0));\n"
    "COMPONENT Guard\n"
    " INTERFACE\n"
    "  INPUT PORT pos : continuous;\n"
    "  OUTPUT PORT halt : boolean;\n"
    "  CONTRACT watch assume : TRUE; guarantee : always (pos >= 9 -> halt);\n";

// Gives each test its own directory holding cart.jov. The destructor removes it even when a failed
// ASSERT returns early from the test body.
struct Dir {
  Dir()
  {
    // A writable array, since mkdtemp replaces the XXXXXX in place.
    char tmpl[] = "/tmp/zelk_hybrid_cross_XXXXXX";
    path = mkdtemp(tmpl);
    // The temporary stream is closed at the end of this statement, so the specification is on disk
    // before a script reads it.
    std::ofstream(path + "/cart.jov") << kCart;
  }
  ~Dir() { std::system(("rm -rf " + path).c_str()); }
  std::string path;
};

// The verdict printed after `what` (the first bracket that follows it).
std::string verdict(const std::string& out, const std::string& what)
{
  // "missing" equals none of the expected verdicts, so output without the check fails the
  // comparison instead of passing unnoticed.
  const size_t at = out.find(what);
  if (at == std::string::npos) return "missing";
  const size_t open = out.find("... [", at);
  const size_t close = out.find(']', open);
  // The 5 skips the length of "... [", so a line ending in "... [BOUND OK]" gives BOUND OK.
  return open == std::string::npos ? "missing" : out.substr(open + 5, close - open - 5);
}

TEST(HybridCrossLevel, WholeArchitectureChecksAgreeWithTheLocalOnes)
{
  Dir dir;
  for (const char* engine : {"", " -a bmc -k 10"}) {
    const bool bounded = std::string(engine).find("bmc") != std::string::npos;
    // Bounded model checking explores runs only up to its bound, here 10, so a contract that holds
    // is reported as BOUND OK.
    const std::string ok = bounded ? "BOUND OK" : "OK";
    for (const char* mode : {"", " -w", " -w -j"}) {
      const std::string out =
          run_script(dir.path, std::string("zelk_check_refinement -i cart.jov") + mode + engine + "\nquit\n");
      const std::string label = std::string(mode) + engine + "\n" + out;
      EXPECT_EQ(out.find("undefined"), std::string::npos) << label;
      EXPECT_EQ(verdict(out, "implementation of \"inside\""), ok) << label;
      EXPECT_EQ(verdict(out, "implementation of \"slow\""), ok) << label;
      // The cart may run past 8 before the guard halts it at 9.
      const size_t at = out.find("implementation of \"short\"");
      ASSERT_NE(at, std::string::npos) << label;
      const size_t end = out.find("NOT OK, and trace 1 is a ctx", at);
      ASSERT_NE(end, std::string::npos) << label;
      TraceRun r = parse(out.substr(at, end - at));
      // Starts below every position the cart can take, so a trace with no position in it fails the
      // check against 8.
      double top = -1;
      for (const auto& s : r.states) {
        for (const auto& [name, v] : s) {
          // Names are matched by their ending, so the level prefix does not matter. The size test
          // comes first because the unsigned subtraction would wrap on a shorter name.
          if (name.size() >= 5 && name.compare(name.size() - 5, 5, "i.out") == 0) top = std::max(top, v);
          if (name.size() >= 3 && name.compare(name.size() - 3, 3, "pos") == 0) top = std::max(top, v);
        }
      }
      EXPECT_GT(top, 8) << label;
      // The guard forces halt from 9 on and the drive then has rate 0, so 9 can be reached but not
      // passed.
      EXPECT_LE(top, 9) << label;
    }
  }
}

TEST(HybridCrossLevel, DerivativeOfAConnectedPortIsThatOfItsSource)
{
  Dir dir;
  // Only the integrator's guarantee is assumed, and it speaks of out alone. The properties on pos
  // and d.pos can be settled only by following pos to d.pos to i.out.
  const std::string out = run_script(
      dir.path,
      "go_zelk -i cart.jov\n"
      "zelk_check_validation_prop -s -T entailment -c Track -r \"d.i.acc.GUARANTEE\" -p \"always (der(d.pos) <= 1)\"\n"
      "zelk_check_validation_prop -s -T entailment -c Track -r \"d.i.acc.GUARANTEE\" -p \"always (der(pos) >= 0)\"\n"
      "zelk_check_validation_prop -s -T entailment -c Track -r \"d.i.acc.GUARANTEE\" -p \"always (2 * der(pos) - 1 <= 1)\"\n"
      "zelk_check_validation_prop -s -T entailment -c Track -r \"d.i.acc.GUARANTEE\" -p \"always (der(pos) <= 0)\"\n"
      "quit\n");
  EXPECT_NE(out.find("always (der(d.pos) <= 1): OK"), std::string::npos) << out;
  EXPECT_NE(out.find("always (der(pos) >= 0): OK"), std::string::npos) << out;
  // The rate is 0 or 1, so 2 * der(pos) - 1 is -1 or 1. This covers a derivative nested inside
  // arithmetic.
  EXPECT_NE(out.find("always (2 * der(pos) - 1 <= 1): OK"), std::string::npos) << out;
  // Refuted by any run with the motor on, where the rate is 1. It also shows that the assumption
  // does not entail everything.
  EXPECT_NE(out.find("always (der(pos) <= 0): NOT OK"), std::string::npos) << out;
}

// The cart over integer positions, one unit per step: plain LTL, whose
// verdicts in hybrid time are those of discrete time, proofs included.
std::string integer_cart()
{
  std::string s = kCart;
  auto replace = [&](const std::string& a, const std::string& b) {
    // The search resumes after the inserted text, so a replacement is never scanned again.
    for (size_t at = s.find(a); at != std::string::npos; at = s.find(a, at + b.size())) s.replace(at, a.size(), b);
  };
  replace("continuous", "integer");
  // A rate between 0 and 1 becomes a step that adds 0 or 1.
  replace("der(pos) >= 0 and der(pos) <= 1", "next(pos) >= pos and next(pos) <= pos + 1");
  replace("der(pos) = 0", "next(pos) = pos");
  replace("der(pos) = 1", "next(pos) = pos + 1");
  replace("der(out) = 0", "next(out) = out");
  replace("der(out) = 1", "next(out) = out + 1");
  // In hybrid time this clause forbids jumps at discrete steps. Over integers every move is such a
  // step, so keeping it would contradict next(pos) = pos + 1.
  replace(" and never (next(pos) != pos)", "");
  replace(" and never (next(out) != out)", "");
  return s;
}

// Keeps the lines that carry a verdict, a success or an error, in order, so that the two time
// models can be compared without the rest of their output.
std::string verdict_lines(const std::string& out)
{
  std::string r;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    // Handles a last line without a newline; pos then becomes out.size() + 1 and ends the loop.
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(pos, end - pos);
    if (line.find("[") != std::string::npos || line.find("Success") != std::string::npos ||
        line.find("Error") != std::string::npos)
      r += line + "\n";
    pos = end + 1;
  }
  return r;
}

TEST(HybridCrossLevel, PlainIntegerSpecificationGetsTheVerdictsOfDiscreteTime)
{
  Dir dir;
  std::ofstream(dir.path + "/icart.jov") << integer_cart();
  // Each % marks where the mode command is issued again after a reset, before the next check reads
  // the specification.
  const std::string checks =
      "zelk_check_refinement -i icart.jov\nreset\n%\nzelk_check_refinement -i icart.jov -w\nreset\n%\n"
      "zelk_check_consistency -i icart.jov\nquit\n";
  auto script = [&](const std::string& mode) {
    std::string s = mode + "\n" + checks;
    // The search restarts from the beginning each time, so the mode text must not itself contain a
    // %.
    for (size_t at = s.find('%'); at != std::string::npos; at = s.find('%')) s.replace(at, 1, mode);
    return s;
  };
  const std::string discrete = verdict_lines(run_script(dir.path, script("set zelk_discrete_time")));
  // The echo fills the place of the mode command, leaving the time model at its default. Its
  // output has no bracket, so verdict_lines drops it.
  const std::string hybrid = verdict_lines(run_script(dir.path, script("echo hybrid")));
  EXPECT_NE(discrete.find("\"slow\"... [OK]"), std::string::npos) << discrete;
  // Requires both a passing and a failing verdict, so the equality below cannot hold merely
  // because both outputs are empty. "short" fails here: the integer cart steps from 8 to 9 before
  // it halts.
  EXPECT_NE(discrete.find("NOT OK"), std::string::npos) << discrete;
  EXPECT_EQ(hybrid, discrete);
}

}  // namespace
