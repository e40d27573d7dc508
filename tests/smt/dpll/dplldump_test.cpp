// Text dumps of the CDCL engine: the trail by level with reasons, the
// per-variable records and the Boolean model log.
#include "smt/dpll/dpllsolver.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <sstream>

namespace trux {
namespace {

struct DumpFixture : ::testing::Test {
    TermManager mgr;
    Configuration cfg;
    DpllSolver s{&cfg.dpll, &mgr};
    int x = -1, y = -1;
    DumpFixture()
    {
        s.make_proxy(mgr.make_constant(mgr.make_symbol("x", mgr.bool_type)), &x);
        s.make_proxy(mgr.make_constant(mgr.make_symbol("y", mgr.bool_type)), &y);
        std::vector<dpll::Lit> c{dpll::mk_lit(x), dpll::mk_lit(y, true)};
        s.add_clause_inplace(c); // y -> x
        s.new_var();             // a variable without a term
    }
};

TEST_F(DumpFixture, TrailByLevelWithReasons)
{
    ASSERT_TRUE(s.solve(true)); // leave the trail: ~x decided, ~y implied, ~2 decided
    std::ostringstream out;
    s.dump_trail(out, false);
    EXPECT_EQ(out.str(), "----- 0 -----\n"
                         "----- 1 -----\n"
                         "~0: x\n"
                         "~1: y <- C0(0 ~1 S:A L:-1 lrnt:0)\n" // binary reasons keep their order
                         "----- 2 -----\n"
                         "~2: <NULL>\n"
                         "\n");
    out.str("");
    s.dump_trail(out, true);
    EXPECT_EQ(out.str().find("<NULL>"), std::string::npos);
}

TEST_F(DumpFixture, VariableDumpAndBooleanModel)
{
    std::ostringstream out;
    s.debug_dump(out);
    EXPECT_NE(out.str().find("BEGIN DPLL DUMP\n  BEGIN VARS\n  --- 0 ---\n  reason: 0\n  assigns: l_Undef\n"
                             "  level: -1\n"),
              std::string::npos);
    EXPECT_NE(out.str().find("  --- 2 ---\n  reason: 0\n  assigns: l_Undef\n  level: -1\n  term: 0\n"),
              std::string::npos);
    EXPECT_NE(out.str().find("  END VARS\nEND DPLL DUMP\n"), std::string::npos);

    Logger log;
    std::ostringstream lout;
    log.set_stream(&lout);
    log.set_verbosity(4);
    log.enable_section("DPLL");
    s.set_logger(&log, "DPLL", "");
    ASSERT_TRUE(s.solve());
    EXPECT_NE(lout.str().find("BOOLEAN MODEL:\n ~0 : (not x)\n ~1 : (not y)\n ~2 : \n"), std::string::npos)
        << lout.str();
}

} // namespace
} // namespace trux
