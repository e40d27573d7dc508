// The generated stand-alone trace checkers: generated, compiled and run on
// hand-made and engine-made XML traces.
#include <gtest/gtest.h>

#include <string>

#include "checker_env.h"
#include "kavri/core/trace_executor/TraceExecutor.h"

namespace {

std::string trace_xml(const std::vector<std::vector<std::pair<std::string, std::string>>>& steps)
{
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<counter-example type=\"0\" desc=\"t\" >\n";
  int n = 1;
  for (const auto& step : steps) {
    s += "\t<node>\n\t\t<state id=\"" + std::to_string(n++) + "\">\n";
    for (const auto& [v, x] : step) s += "\t\t\t<value variable=\"" + v + "\">" + x + "</value>\n";
    s += "\t\t</state>\n\t</node>\n";
  }
  return s + "\t<loops> </loops>\n</counter-example>\n";
}

}  // namespace

TEST(TraceChecker, Smoke)
{
  if (!checkers_available()) GTEST_SKIP() << "no expat";
  TimedModel m("MODULE main\nVAR x : 0..3; b : boolean; s : {idle, busy};\nDEFINE d := x + 1;\n"
               "INIT x = 0 & !b\nTRANS next(x) = (x + 1) mod 4\nTRANS next(b) = !b\nINVAR s = idle -> x < 3\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  GeneratedChecker c(m, false);
  ASSERT_TRUE(c.ok) << c.error << c.source;
  CheckerRun r = c.run(trace_xml({{{"x", "0"}, {"b", "FALSE"}, {"s", "idle"}, {"d", "1"}},
                                  {{"x", "1"}, {"b", "TRUE"}, {"s", "busy"}, {"d", "2"}}}));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, " -- The given trace is compatible with the given model. --\n");
}
