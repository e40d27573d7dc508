// Text dumps of the CDCL engine: the trail by level with reasons, the
// per-variable records and the Boolean model log.
#include "smt/dpll/dpllsolver.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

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

// An engine with nothing in it: the frames alone; the file form writes the
// same text and ignores a file it cannot open.
TEST(DumpEmpty, FramesOnlyAndFileForm)
{
    TermManager mgr;
    Configuration cfg;
    DpllSolver s{&cfg.dpll, &mgr};
    const std::string frames = "BEGIN DPLL DUMP\n  BEGIN VARS\n  END VARS\nEND DPLL DUMP\n";
    std::ostringstream out;
    s.debug_dump(out);
    EXPECT_EQ(out.str(), frames);
    out.str("");
    s.dump_trail(out, true);
    EXPECT_EQ(out.str(), "----- 0 -----\n\n");

    char path[] = "/tmp/dpll_dump_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << "old contents that are longer than the dump itself, truncated away\n";
    s.debug_dump(path);
    std::ifstream in(path);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), frames);
    std::remove(path);
    s.debug_dump("/nonexistent-dir/dump.txt"); // nothing happens
}

// The model goes to the log only above verbosity 3.
TEST_F(DumpFixture, BooleanModelNeedsVerbosityFour)
{
    Logger log;
    std::ostringstream lout;
    log.set_stream(&lout);
    log.set_verbosity(3);
    log.enable_section("DPLL");
    s.set_logger(&log, "DPLL", "");
    ASSERT_TRUE(s.solve());
    s.dump_bool_model();
    EXPECT_EQ(lout.str().find("BOOLEAN MODEL"), std::string::npos) << lout.str();
}

// The trail as a script: declarations, one commented assertion per
// literal with a term (a connective abstracted by a fresh constant), then
// (check-sat); with atoms only, Boolean variables and connectives go.
TEST(DumpTrailSmtlib, AssertsTheTrail)
{
    TermManager mgr;
    Configuration cfg;
    DpllSolver s{&cfg.dpll, &mgr};
    std::ostringstream empty;
    s.dump_trail_smtlib(empty, false, false);
    EXPECT_EQ(empty.str(), "(check-sat)\n");

    const Term_ *b = mgr.make_constant(mgr.make_symbol("b", mgr.bool_type));
    const Term_ *n = mgr.make_constant(mgr.make_symbol("n", mgr.int_type));
    const Term_ *le = mgr.make_leq(n, mgr.make_number(3));
    const Term_ *conj = mgr.make_and(b, le);
    int vb = -1, vle = -1, vc = -1;
    s.make_proxy(b, &vb);
    s.make_proxy(le, &vle);
    s.make_proxy(conj, &vc);
    std::vector<dpll::Lit> unit_b{dpll::mk_lit(vb)}, unit_le{dpll::mk_lit(vle, true)}, unit_c{dpll::mk_lit(vc, true)};
    s.add_clause_inplace(unit_b);
    s.add_clause_inplace(unit_le);
    s.add_clause_inplace(unit_c);
    ASSERT_TRUE(s.solve(true));
    std::ostringstream full;
    s.dump_trail_smtlib(full, false, false);
    const std::string f = full.str();
    EXPECT_NE(f.find("(declare-fun b () Bool)\n"), std::string::npos) << f;
    EXPECT_NE(f.find("(declare-fun n () Int)\n"), std::string::npos) << f;
    EXPECT_NE(f.find("(declare-fun _v_"), std::string::npos) << f;
    EXPECT_NE(f.find(";;  id: " + std::to_string(b->id) + ", lit: " + std::to_string(vb) + "\n(assert b)\n"),
              std::string::npos)
        << f;
    EXPECT_NE(f.find(";;  id: " + std::to_string(le->id) + ", lit: ~" + std::to_string(vle) + "\n(assert (not "),
              std::string::npos)
        << f;
    EXPECT_NE(f.find(";;  id: " + std::to_string(conj->id) + ", lit: ~" + std::to_string(vc) + "\n(assert (not _v_"),
              std::string::npos)
        << f;
    EXPECT_EQ(f.substr(f.size() - 12), "(check-sat)\n");
    std::ostringstream atoms;
    s.dump_trail_smtlib(atoms, true, true);
    const std::string a = atoms.str();
    EXPECT_EQ(a.find("(assert b)"), std::string::npos) << a;
    EXPECT_EQ(a.find("_v_"), std::string::npos) << a;
    EXPECT_EQ(a.find("(declare-fun b "), std::string::npos) << a;
    EXPECT_NE(a.find("(declare-fun n () Int)\n;;  id: " + std::to_string(le->id)), std::string::npos) << a;
}

// The trail's atoms go through an encoder with constr abstraction: an
// encoded operator shows as its constr constant.
TEST(DumpTrailSmtlib, EncodedOperatorsAreAbstracted)
{
    TermManager mgr;
    Configuration cfg;
    DpllSolver s{&cfg.dpll, &mgr};
    const Term_ *r = mgr.make_constant(mgr.make_symbol("r", mgr.real_type));
    const Term_ *fl = mgr.make_floor(r);
    const Term_ *le = mgr.make_leq(fl, mgr.make_number(2));
    int v = -1;
    s.make_proxy(le, &v);
    std::vector<dpll::Lit> unit{dpll::mk_lit(v)};
    s.add_clause_inplace(unit);
    ASSERT_TRUE(s.solve(true));
    std::ostringstream out;
    s.dump_trail_smtlib(out, false, false);
    const std::string k = ".constr" + std::to_string(fl->id);
    EXPECT_NE(out.str().find("(declare-fun " + k + " () Int)\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("to_int"), std::string::npos) << out.str();
}

} // namespace
} // namespace trux
