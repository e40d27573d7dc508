// Rates given by real inputs in hybrid time: a tank whose level moves at
// fin - fout, the two inputs piecewise constant (they change only at
// discrete steps). Each timed step is non-linear, (fin - fout) * delta.
// With bounded inputs the rate stays within the bounds ('slow' holds); with
// inputs that only are not negative the level may fall ('rising' fails).
// The k-zeno check answers both within seconds (its lasso search once ran
// for minutes on 'rising'), bounded model checking agrees, and the
// counterexample is a run of the tank that lets the level fall.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "hybrid_trace.h"
#include "zelk_run.h"

namespace {

using zelk_test::run_script_within;
using namespace zelk_test::hybrid_trace;

const char* kPlant =
    "COMPONENT Plant system\n"
    " INTERFACE\n"
    "  INPUT PORT fin : real;\n"
    "  INPUT PORT fout : real;\n"
    "  OUTPUT PORT level : continuous;\n"
    "  CONTRACT slow\n"
    "   assume : always (fin >= 0 and fin <= 2 and fout >= 0 and fout <= 1);\n"
    "   guarantee : always (der(level) <= 2 and der(level) >= -1);\n"
    "  CONTRACT rising\n"
    "   assume : always (fin >= 0 and fout >= 0);\n"
    "   guarantee : always (der(level) >= 0);\n"
    " REFINEMENT\n"
    "  SUB t : Tank;\n"
    "  CONNECTION t.fin := fin;\n"
    "  CONNECTION t.fout := fout;\n"
    "  CONNECTION level := t.level;\n"
    "  CONTRACT slow REFINEDBY t.rate;\n"
    "  CONTRACT rising REFINEDBY t.rate;\n"
    "COMPONENT Tank\n"
    " INTERFACE\n"
    "  INPUT PORT fin : real;\n"
    "  INPUT PORT fout : real;\n"
    "  OUTPUT PORT level : continuous;\n"
    "  CONTRACT rate assume : TRUE;\n"
    "   guarantee : level = 0 and never (next(level) != level) and always (der(level) = fin - fout);\n";

// The verdict printed after the check of the implementation of a contract.
std::string verdict(const std::string& out, const std::string& contract)
{
  const size_t at = out.find("correct implementation of \"" + contract + "\"");
  if (at == std::string::npos) return "";
  const size_t open = out.find('[', at), close = out.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  return out.substr(open + 1, close - open - 1);
}

TEST(HybridInputRates, KZenoAnswersWithinSecondsAndAgreesWithBmc)
{
  char tmpl[] = "/tmp/zelk_input_rates_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/plant.jov") << kPlant;
  const std::string kz = run_script_within(dir, "zelk_check_refinement -i plant.jov\nquit\n", 10);
  EXPECT_EQ(verdict(kz, "slow"), "OK") << kz;
  EXPECT_EQ(verdict(kz, "rising").rfind("NOT OK", 0), 0u) << kz;
  const std::string bmc = run_script_within(dir, "zelk_check_refinement -i plant.jov -a bmc -k 6\nquit\n", 60);
  EXPECT_EQ(verdict(bmc, "slow"), "BOUND OK") << bmc;
  EXPECT_EQ(verdict(bmc, "rising").rfind("NOT OK", 0), 0u) << bmc;

  // The counterexample of 'rising': the inputs keep the assumption, the
  // level starts at 0 and moves by the rate of the state a step leaves
  // times the step's length, and the rate is negative somewhere.
  const size_t from = kz.find("correct implementation of \"rising\"");
  ASSERT_NE(from, std::string::npos) << kz;
  const TraceRun r = parse(kz.substr(from, kz.find("correct environment", from) - from));
  ASSERT_FALSE(r.states.empty()) << kz;
  ASSERT_TRUE(r.states[0].count("Plant.t.level") && r.states[0].count("Plant.fin") && r.states[0].count("Plant.fout"))
      << kz;
  EXPECT_TRUE(near(r.states[0].at("Plant.t.level"), 0)) << kz;
  bool falls = false;
  for (size_t i = 0; i < r.states.size(); ++i) {
    const auto& s = r.states[i];
    EXPECT_GE(s.at("Plant.fin"), 0) << kz;
    EXPECT_GE(s.at("Plant.fout"), 0) << kz;
    falls = falls || s.at("Plant.fin") < s.at("Plant.fout");
    if (i == 0) continue;
    const auto& p = r.states[i - 1];
    const double d = r.deltas[i] > 0 ? r.deltas[i] : 0;
    EXPECT_TRUE(near(s.at("Plant.t.level"), p.at("Plant.t.level") + (p.at("Plant.fin") - p.at("Plant.fout")) * d))
        << "state " << i + 1 << "\n" << kz;
  }
  EXPECT_TRUE(falls) << kz;
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

using zelk_test::run_script_within;
using namespace zelk_test::hybrid_trace;

// A tank that fills at a multiple of a real input r, whose contract bounds
// r and asks for a bound on the rate while it fills. Each timed step is
// non-linear (2 * r * delta); the bound holds exactly when the constants of
// the assumption on r, scaled by the multiple, stay within the constants of
// the guarantee. The k-zeno check once crept towards the rate's boundary for
// minutes, choosing its tangent points at the values of ever longer
// fractions instead of at those constants; now each row is answered within
// seconds, bounded model checking agrees, and every counterexample is a run
// of the tank that keeps the assumption and breaks the rate bound.
struct RateRow {
  const char* assume;
  const char* guarantee;
  bool holds;
  double r_lo, r_hi;      // the bounds of r the assumption keeps
  bool frozen;            // r keeps its first value
  double rate_lo, rate_hi;  // the rates the guarantee allows while filling
};

std::string rate_plant(const RateRow& row)
{
  return std::string("COMPONENT Plant system\n"
                     " INTERFACE\n"
                     "  INPUT PORT r : real;\n"
                     "  INPUT PORT fill : boolean;\n"
                     "  OUTPUT PORT level : continuous;\n"
                     "  CONTRACT c\n"
                     "   assume : ") +
         row.assume + ";\n   guarantee : " + row.guarantee +
         ";\n"
         " REFINEMENT\n"
         "  SUB t : Tank;\n"
         "  CONNECTION t.r := r;\n"
         "  CONNECTION t.on := fill;\n"
         "  CONNECTION level := t.level;\n"
         "  CONTRACT c REFINEDBY t.rate;\n"
         "COMPONENT Tank\n"
         " INTERFACE\n"
         "  INPUT PORT r : real;\n"
         "  INPUT PORT on : boolean;\n"
         "  OUTPUT PORT level : continuous;\n"
         "  CONTRACT rate assume : TRUE;\n"
         "   guarantee : level = 0 and never (next(level) != level)\n"
         "     and always ((on -> der(level) = 2 * r) and (not on -> der(level) = 0));\n";
}

TEST(HybridInputRates, RateMultipleOfBoundedInput)
{
  const double inf = 1e300;
  const RateRow rows[] = {
      {"always (r >= 1 and 3 * r <= 5)", "always (fill -> 3 * der(level) <= 10)", true, 1, 5.0 / 3, false, -inf, 10.0 / 3},
      {"always (4 * r >= 5)", "always (fill -> 2 * der(level) >= 5)", true, 1.25, inf, false, 2.5, inf},
      {"always (r >= 1)", "always (fill -> der(level) >= 3)", false, 1, inf, false, 3, inf},
      {"always (r >= 1 and r <= 2)", "always (fill -> 3 * der(level) <= 10)", false, 1, 2, false, -inf, 10.0 / 3},
      {"r >= 1 and never (next(r) != r)", "always (fill -> 2 * der(level) >= 5)", false, 1, inf, true, 2.5, inf},
  };
  for (const RateRow& row : rows) {
    SCOPED_TRACE(std::string(row.assume) + " / " + row.guarantee);
    char tmpl[] = "/tmp/zelk_rate_bounds_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::ofstream(dir + "/plant.jov") << rate_plant(row);
    const std::string kz = run_script_within(dir, "zelk_check_refinement -i plant.jov\nquit\n", 10);
    const std::string bmc = run_script_within(dir, "zelk_check_refinement -i plant.jov -a bmc -k 6\nquit\n", 60);
    if (row.holds) {
      EXPECT_EQ(verdict(kz, "c"), "OK") << kz;
      EXPECT_EQ(verdict(bmc, "c"), "BOUND OK") << bmc;
      std::system(("rm -rf " + dir).c_str());
      continue;
    }
    EXPECT_EQ(verdict(bmc, "c").rfind("NOT OK", 0), 0u) << bmc;
    ASSERT_EQ(verdict(kz, "c").rfind("NOT OK", 0), 0u) << kz;
    const size_t from = kz.find("correct implementation of \"c\"");
    const TraceRun run = parse(kz.substr(from, kz.find("correct environment", from) - from));
    ASSERT_FALSE(run.states.empty()) << kz;
    ASSERT_TRUE(run.states[0].count("Plant.r") && run.states[0].count("Plant.fill") &&
                run.states[0].count("Plant.t.level"))
        << kz;
    EXPECT_TRUE(near(run.states[0].at("Plant.t.level"), 0)) << kz;
    bool breaks = false;
    for (size_t i = 0; i < run.states.size(); ++i) {
      const auto& s = run.states[i];
      const double r = s.at("Plant.r");
      EXPECT_TRUE(r >= row.r_lo - 1e-9 && r <= row.r_hi + 1e-9) << "state " << i + 1 << "\n" << kz;
      if (row.frozen) {
        EXPECT_TRUE(near(r, run.states[0].at("Plant.r"))) << "state " << i + 1 << "\n" << kz;
      }
      const bool filling = s.at("Plant.fill") != 0;
      breaks = breaks || (filling && (2 * r < row.rate_lo - 1e-9 || 2 * r > row.rate_hi + 1e-9));
      if (i == 0) continue;
      const auto& p = run.states[i - 1];
      const double d = run.deltas[i] > 0 ? run.deltas[i] : 0;
      const double rate = p.at("Plant.fill") != 0 ? 2 * p.at("Plant.r") : 0;
      EXPECT_TRUE(near(s.at("Plant.t.level"), p.at("Plant.t.level") + rate * d)) << "state " << i + 1 << "\n" << kz;
    }
    EXPECT_TRUE(breaks) << kz;
    std::system(("rm -rf " + dir).c_str());
  }
}

}  // namespace
