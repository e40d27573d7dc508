// The function interface: variable numbering, polarity modes, unsatisfiable
// clause sets, failed assumptions in interface numbering, values and
// preferred variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "sat/zsat/Zsat.h"

namespace {
struct Handle {
    Zsat_ptr s = Zsat_Create();
    ~Handle() { Zsat_Delete(s); }
};
int addClause(Zsat_ptr s, std::vector<int> lits) { return Zsat_Add_Clause(s, lits.data(), (int)lits.size()); }
}  // namespace

TEST(ZsatApi, VariablesAndPolarityModes) {
    Handle h;
    EXPECT_EQ(Zsat_Get_Polarity_Mode(h.s), 1);
    struct {
        int set;
        int get;
    } modes[] = {{0, 0}, {3, 3}, {7, 2}, {2, 2}, {1, 1}};
    for (auto m : modes) {
        Zsat_Set_Polarity_Mode(h.s, m.set);
        EXPECT_EQ(Zsat_Get_Polarity_Mode(h.s), m.get);
    }
    EXPECT_EQ(Zsat_New_Variable(h.s), 1);
    EXPECT_EQ(Zsat_New_Variable(h.s), 2);
    EXPECT_EQ(Zsat_Nof_Variables(h.s), 2);
    EXPECT_EQ(Zsat_Solve(h.s), 1);
    EXPECT_EQ(Zsat_Get_Value(h.s, 3), -1);
    // Mode 1 decides false first, mode 0 true first.
    EXPECT_EQ(Zsat_Get_Value(h.s, 1), 0);
    Zsat_Set_Polarity_Mode(h.s, 0);
    EXPECT_EQ(Zsat_Solve(h.s), 1);
    EXPECT_EQ(Zsat_Get_Value(h.s, 1), 1);
    Zsat_Delete(nullptr);
}

TEST(ZsatApi, ContradictoryClauses) {
    Handle h;
    Zsat_New_Variable(h.s);
    EXPECT_EQ(addClause(h.s, {1}), 1);
    EXPECT_EQ(addClause(h.s, {-1}), 0);
    EXPECT_EQ(Zsat_Solve(h.s), 0);
    EXPECT_EQ(Zsat_Solve_Assume(h.s, 0, nullptr), 0);
    EXPECT_EQ(Zsat_simplifyDB(h.s), 0);

    Handle e;
    EXPECT_EQ(Zsat_Add_Clause(e.s, nullptr, 0), 0) << "empty clause";
}

TEST(ZsatApi, FailedAssumptionsInInterfaceNumbering) {
    Handle h;
    Zsat_New_Variable(h.s);
    Zsat_New_Variable(h.s);
    addClause(h.s, {-1, -2});
    int assumps[] = {1, 2};
    EXPECT_EQ(Zsat_Solve_Assume(h.s, 2, assumps), 0);
    ASSERT_EQ(Zsat_Get_Nof_Conflict_Lits(h.s), 2);
    int lits[2];
    Zsat_Get_Conflict_Lits(h.s, lits);
    EXPECT_EQ(lits[0], 2);
    EXPECT_EQ(lits[1], 1);
    EXPECT_EQ(Zsat_Solve(h.s), 1);
    EXPECT_EQ(Zsat_Nof_Clauses(h.s), 1);

    int neg[] = {-1};
    EXPECT_EQ(Zsat_Solve_Assume(h.s, 1, neg), 1);
    EXPECT_EQ(Zsat_Get_Value(h.s, 1), 0);
}

TEST(ZsatApi, PreferredVariableIsDecidedFirst) {
    Handle h;
    for (int i = 0; i < 3; i++) Zsat_New_Variable(h.s);
    // (1 or 2 or 3), decisions negative: the first decision falsifies the
    // preferred variable, the rest follow.
    addClause(h.s, {1, 2, 3});
    addClause(h.s, {-3, -1});
    Zsat_Set_Preferred_Variable(h.s, 2);  // interface variable 3
    EXPECT_EQ(Zsat_Solve(h.s), 1);
    EXPECT_EQ(Zsat_Get_Value(h.s, 3), 0);
    Zsat_Clear_Preferred_Variables(h.s);
    Zsat_Set_Polarity_Mode(h.s, 0);
    Zsat_Set_Preferred_Variable(h.s, 2);
    EXPECT_EQ(Zsat_Solve(h.s), 1);
    EXPECT_EQ(Zsat_Get_Value(h.s, 3), 1);
    EXPECT_EQ(Zsat_Get_Value(h.s, 1), 0);
    Zsat_Set_Random_Seed(h.s, 12345);
    Zsat_Set_Polarity_Mode(h.s, 3);
    EXPECT_EQ(Zsat_Solve(h.s), 1);
}

// Incremental use as the abstraction layer makes of it: clauses added between
// solves (so subsumption and strengthening run on a live database), solves
// under random assumptions, each answer compared with brute force and each
// set of failed assumptions checked to be unsatisfiable on its own.
TEST(ZsatApi, IncrementalSolvesAgreeWithBruteForce) {
    std::mt19937 rng(77);
    auto bruteForce = [](int n, const std::vector<std::vector<int>>& cnf, const std::vector<int>& assumps) {
        for (uint32_t m = 0; m < (1u << n); m++) {
            auto val = [&](int l) { bool b = (m >> (std::abs(l) - 1)) & 1; return l > 0 ? b : !b; };
            bool good = true;
            for (int a : assumps) good = good && val(a);
            for (size_t i = 0; good && i < cnf.size(); i++) {
                bool sat = false;
                for (int l : cnf[i]) sat = sat || val(l);
                good = sat;
            }
            if (good) return true;
        }
        return false;
    };
    for (int round = 0; round < 150; round++) {
        Handle h;
        int n = 4 + (int)(rng() % 9);
        for (int v = 0; v < n; v++) Zsat_New_Variable(h.s);
        std::vector<std::vector<int>> cnf;
        for (int step = 0; step < 8; step++) {
            int add = 1 + (int)(rng() % n);
            for (int i = 0; i < add; i++) {
                std::vector<int> c;
                int len = 1 + (int)(rng() % 4);
                for (int k = 0; k < len; k++) {
                    int v = 1 + (int)(rng() % n);
                    c.push_back(rng() % 2 ? v : -v);
                }
                cnf.push_back(c);
                addClause(h.s, c);
            }
            std::vector<int> assumps;
            int na = (int)(rng() % 4);
            for (int k = 0; k < na; k++) {
                int v = 1 + (int)(rng() % n);
                assumps.push_back(rng() % 2 ? v : -v);
            }
            int r = Zsat_Solve_Assume(h.s, (int)assumps.size(), assumps.data());
            ASSERT_EQ(r == 1, bruteForce(n, cnf, assumps)) << "round " << round << " step " << step;
            if (r == 1) {
                for (auto& c : cnf) {
                    bool sat = false;
                    for (int l : c) sat = sat || Zsat_Get_Value(h.s, std::abs(l)) == (l > 0 ? 1 : 0);
                    ASSERT_TRUE(sat) << "round " << round;
                }
                for (int a : assumps) ASSERT_EQ(Zsat_Get_Value(h.s, std::abs(a)), a > 0 ? 1 : 0);
            } else if (bruteForce(n, cnf, {})) {
                std::vector<int> failed(Zsat_Get_Nof_Conflict_Lits(h.s));
                Zsat_Get_Conflict_Lits(h.s, failed.data());
                for (int f : failed) ASSERT_NE(std::find(assumps.begin(), assumps.end(), f), assumps.end());
                ASSERT_FALSE(bruteForce(n, cnf, failed)) << "round " << round;
            } else {
                break;  // unsatisfiable for good
            }
        }
    }
}

namespace {
// Pigeonhole: n + 1 pigeons in n holes, unsatisfiable and hard enough that
// the search polls its termination test many times.
void pigeonhole(Zsat_ptr s, int n) {
    auto v = [n](int p, int h) { return p * n + h + 1; };
    for (int i = 0; i < (n + 1) * n; ++i) Zsat_New_Variable(s);
    for (int p = 0; p <= n; ++p) {
        std::vector<int> c;
        for (int h = 0; h < n; ++h) c.push_back(v(p, h));
        addClause(s, c);
    }
    for (int h = 0; h < n; ++h)
        for (int p = 0; p <= n; ++p)
            for (int q = p + 1; q <= n; ++q) addClause(s, {-v(p, h), -v(q, h)});
}
int countingStop(void* data) { return ++*(int*)data >= 3 ? 1 : 0; }
}  // namespace

// A stopped search answers -1, never 0: a caller must not read a time-out
// as unsatisfiable. Removing the test lets the next solve finish.
TEST(ZsatApi, TerminationTestStopsTheSearch) {
    Handle h;
    pigeonhole(h.s, 9);
    int polls = 0;
    Zsat_Set_Termination_Test(h.s, countingStop, &polls);
    EXPECT_EQ(Zsat_Solve(h.s), -1);
    EXPECT_EQ(polls, 3);
    int assumed[] = {1};
    polls = 0;
    EXPECT_EQ(Zsat_Solve_Assume(h.s, 1, assumed), -1);

    Handle easy;
    pigeonhole(easy.s, 4);
    int never = -1000000;
    Zsat_Set_Termination_Test(easy.s, countingStop, &never);
    EXPECT_EQ(Zsat_Solve(easy.s), 0) << "a test that does not fire leaves the answer alone";
    Zsat_Set_Termination_Test(easy.s, nullptr, nullptr);
    EXPECT_EQ(Zsat_Solve(easy.s), 0);
}

// A stop request makes a solve answer -1 even when the problem is plainly
// satisfiable: answering 0 would read as unsatisfiable.
TEST(ZsatApi, StoppedSolveIsNeverReadAsUnsatisfiable) {
    Handle h;
    int v = Zsat_New_Variable(h.s);
    ASSERT_EQ(addClause(h.s, {v}), 1);
    static volatile int stop = 1;
    Zsat_Set_Stop_Flag(&stop);
    EXPECT_EQ(Zsat_Solve(h.s), -1);
    int assumed[] = {v};
    EXPECT_EQ(Zsat_Solve_Assume(h.s, 1, assumed), -1);
    Zsat_Set_Stop_Flag(nullptr);
    EXPECT_EQ(Zsat_Solve(h.s), 1);
    EXPECT_EQ(Zsat_Get_Value(h.s, v), 1);
}
