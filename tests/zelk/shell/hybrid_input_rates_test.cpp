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
