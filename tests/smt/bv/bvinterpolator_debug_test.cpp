// The bit-vector interpolation front's debugging files: the query of a
// lemma with its two groups, and the two checks of an interpolant, which
// z3 must find unsatisfiable for a right interpolant.
#include "smt/bv/bvinterpolator.h"
#include "smt/bv/bvlazyinterface.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include "oracles.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace trux {
namespace {

// A file that can't be opened reads as an empty string, so a missing dump shows up as a failed
// text check later on.
std::string read_file(const std::string &name)
{
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of the dumps is checked first and needs no solver; z3 then decides the check files,
// which tests their meaning as well as their layout.
TEST(BvInterpolatorDump, QueryAndCheckFiles)
{
    TermManager mgr;
    Configuration cfg;
    DpllSolver dpll{&cfg.dpll, &mgr};
    itp::AtomClassifier ac;
    ac.solver = &dpll;
    const Type *bv4 = mgr.get_bv_type(4);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", bv4));
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", bv4));
    // A: x = y and y = 3; B: x = 5 (x common).
    const Term_ *a1 = mgr.make_equal(x, y), *a2 = mgr.make_equal(y, mgr.make_bv_number(3, 4));
    const Term_ *b1 = mgr.make_equal(x, mgr.make_bv_number(5, 4));
    // The classifier has to know the side of each atom before the dumps, since the lemma's
    // literals carry no side. x occurs in a1 and b1, y only on A.
    itp::TheoryAtomClassifier tc(&ac);
    tc.add_A_atom(a1);
    tc.add_A_atom(a2);
    tc.add_B_atom(b1);
    bv::lazy::BvProof lemma;
    // The B literal sits between the two A literals on purpose: the query must group by side, not
    // copy the lemma's order.
    lemma.lits = {TheoryLit(a1, false), TheoryLit(b1, false), TheoryLit(a2, false)};
    bv::lazy::Interpolator front(&mgr, nullptr, bv::lazy::Interpolator::EQ_LIA_BITS, false);

    char tmpl[] = "/tmp/bv_itp_dump_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::filesystem::path old = std::filesystem::current_path();
    // The dumps are read back by bare file names, so the test works inside a fresh directory and
    // returns to the old one before deleting it.
    std::filesystem::current_path(tmpl);
    front.dump_interpolation_problem(&tc, &lemma);
    front.dump_interpolation_check(&tc, &lemma, mgr.make_equal(x, mgr.make_bv_number(3, 4))); // right
    // The second check call gets number 2 in its file names. With true as the interpolant, B's
    // check is just x = 5, which is satisfiable.
    front.dump_interpolation_check(&tc, &lemma, mgr.true_term); // does not contradict B
    std::string query = read_file("itp_query.1.smt");
    std::string a_check = read_file("a_implies_itp.1.smt"), b_check = read_file("b_and_itp.1.smt");
    std::string weak_b = read_file("b_and_itp.2.smt");
    std::filesystem::current_path(old);
    std::filesystem::remove_all(tmpl);

    // Declarations, then the A formulas in lemma order, then B.
    EXPECT_EQ(query.find("(assert (! "), query.find("; A\n(assert (! ") + 4) << query;
    // A missing A tag gives npos, the largest value, so the order check below fails too.
    size_t ga1 = query.find(":interpolation-group .gA))"), gb = query.find("; B\n(assert (! ");
    EXPECT_NE(query.find("x"), std::string::npos);
    EXPECT_LT(ga1, gb) << query;
    EXPECT_NE(query.find(":interpolation-group .gB))", gb), std::string::npos) << query;
    // The expected ending is exactly 36 characters long, newlines included.
    EXPECT_EQ(query.substr(query.size() - 36), "\n(check-sat)\n(get-interpolant (gA))\n");
    EXPECT_NE(a_check.find("; negated interpolant\n(assert\n"), std::string::npos) << a_check;
    EXPECT_NE(b_check.find("; interpolant\n(assert\n"), std::string::npos) << b_check;
    if (!zelk_test::have_oracle("z3")) GTEST_SKIP() << "z3 not installed";
    // Returns only the first line of z3's output, newline kept; stderr is merged in, so an error
    // message appears as the answer.
    auto z3 = [](const std::string &text) {
        char name[] = "/tmp/bv_itp_q_XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) return std::string("no file");
        FILE *f = fdopen(fd, "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        FILE *pipe = popen(("z3 " + std::string(name) + " 2>&1").c_str(), "r");
        char buf[256] = {0};
        std::string r = fgets(buf, sizeof buf, pipe) ? buf : "";
        pclose(pipe);
        std::remove(name);
        return r;
    };
    // x = y, y = 3 and not x = 3 contradict each other, as do x = 3 and x = 5 in B's check.
    EXPECT_EQ(z3(a_check), "unsat\n") << a_check;
    EXPECT_EQ(z3(b_check), "unsat\n") << b_check;
    EXPECT_EQ(z3(weak_b), "sat\n") << weak_b;
}

} // namespace
} // namespace trux
