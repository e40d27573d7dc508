// Statistics report and DIMACS export of the solver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sat/zsat/Solver.h"

using namespace Zsat;

namespace {
// DIMACS numbers start at 1 and solver variables at 0: 3 becomes variable 2, and -3 its negation.
// Zero has no literal.
Lit L(int d) { return d > 0 ? mkLit(d - 1) : ~mkLit(-d - 1); }
void add(Solver& s, std::initializer_list<int> lits) {
    vec<Lit> ps;
    for (int l : lits) ps.push(L(l));
    s.addClause_(ps);
}
std::string dimacs(Solver& s, std::initializer_list<int> assumps) {
    vec<Lit> as;
    for (int a : assumps) as.push(L(a));
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    s.toDimacs(f, as);
    // The buffer and length are valid only after a flush or close, so the stream is closed before
    // they are read. The buffer then belongs to the caller, who frees it.
    std::fclose(f);
    std::string out(buf, len);
    free(buf);
    return out;
}
}  // namespace

TEST(ZsatReport, DimacsOfUnsatisfiableSolver) {
    Solver s;
    s.newVar();
    add(s, {1});
    add(s, {-1});
    // The export of a contradictory solver must be unsatisfiable too: one variable with two
    // opposite unit clauses.
    EXPECT_EQ(dimacs(s, {}), "p cnf 1 2\n1 0\n-1 0\n");
}

TEST(ZsatReport, DimacsSimplifiedByLevelZeroAndRenumbered) {
    Solver s;
    for (int i = 0; i < 8; i++) s.newVar();
    add(s, {2});          // fact: 2 true
    add(s, {2, 3, 4});    // satisfied: gone
    add(s, {-2, 5, 6});   // -2 false: dropped
    add(s, {6, 7});
    // Variables 5, 6, 7 and 8 become 1, 2, 3 and 4. The assumption -8 is written first as the unit
    // -4 and counts as one of the three clauses.
    EXPECT_EQ(dimacs(s, {-8}), "p cnf 4 3\n-4 0\n1 2 0\n2 3 0\n");
}

TEST(ZsatReport, DimacsToFileAndOpenFailure) {
    Solver s;
    s.newVar();
    s.newVar();
    add(s, {1, -2});
    std::string path = testing::TempDir() + "zsat_report_" + std::to_string(getpid()) + ".cnf";
    vec<Lit> none;
    s.toDimacs(path.c_str(), none);
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[64] = {0};
    size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_EQ(std::string(buf, n), "p cnf 2 1\n1 -2 0\n");
    // The failure ends the process, so it is run in a child.
    EXPECT_EXIT(s.toDimacs("/nonexistent-dir/x.cnf", none), testing::ExitedWithCode(1),
                "could not open file /nonexistent-dir/x.cnf");
}

TEST(ZsatReport, StatsWithZeroCounts) {
    Solver s;
    testing::internal::CaptureStdout();
    s.printStats();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("restarts              : 0\n"), std::string::npos) << out;
    // Without decisions the share of random ones is 0/0, which prints as -nan.
    EXPECT_NE(out.find("decisions             : 0              (-nan % random)"), std::string::npos) << out;
    // The time differs from run to run, so only its label is checked.
    EXPECT_NE(out.find("CPU time              : "), std::string::npos);
}
