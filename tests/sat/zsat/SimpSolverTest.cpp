// The simplifying solver: variable elimination and its bounds, the
// elimination record and model extension, frozen and assumption variables,
// self-subsumption, the implied-clause check, and brute-force agreement with
// elimination switched on.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sat/zsat/SimpSolver.h"
#include "campaign.h"

using namespace Zsat;

namespace {

struct TestSimp : SimpSolver {
    using SimpSolver::elim_clauses;
};

Lit L(int d) { return d > 0 ? mkLit(d - 1) : ~mkLit(-d - 1); }

void add(SimpSolver& s, std::initializer_list<int> lits) {
    vec<Lit> ps;
    for (int l : lits) ps.push(L(l));
    s.addClause_(ps);
}

// Variables 1..n, all frozen except those listed.
void makeVars(SimpSolver& s, int n, std::initializer_list<int> unfrozen) {
    for (int i = 0; i < n; i++) s.setFrozen(s.newVar(), true);
    for (int v : unfrozen) s.setFrozen(v - 1, false);
}

using Cnf = std::vector<std::vector<int>>;

}  // namespace

TEST(ZsatSimp, PureVariableLeavesOnlyDefaultGroup) {
    TestSimp s;
    makeVars(s, 3, {1});
    add(s, {1, 2});
    add(s, {1, 3});
    EXPECT_TRUE(s.eliminate());
    EXPECT_TRUE(s.isEliminated(0));
    EXPECT_EQ(s.nClauses(), 0);
    ASSERT_EQ(s.elim_clauses.size(), 2);
    EXPECT_EQ(s.elim_clauses[0], (uint32_t)toInt(L(1)));
    EXPECT_EQ(s.elim_clauses[1], 1u);
    EXPECT_EQ(s.solve_(), l_True);
    EXPECT_EQ(s.modelValue(L(1)), l_True);
}

TEST(ZsatSimp, ResolventAddedAndModelExtended) {
    TestSimp s;
    makeVars(s, 3, {1});
    add(s, {1, 2});   // v or a
    add(s, {-1, 3});  // not v or b
    EXPECT_TRUE(s.eliminate());
    ASSERT_TRUE(s.isEliminated(0));
    EXPECT_EQ(s.nClauses(), 1);  // (a or b)
    // Record: (v, a) with v first and its length, then the default -v.
    std::vector<uint32_t> rec(&s.elim_clauses[0], &s.elim_clauses[0] + s.elim_clauses.size());
    EXPECT_EQ(rec, (std::vector<uint32_t>{(uint32_t)toInt(L(1)), (uint32_t)toInt(L(2)), 2,
                                          (uint32_t)toInt(L(-1)), 1}));

    s.assumptions.push(L(-2));
    EXPECT_EQ(s.solve_(), l_True);
    EXPECT_EQ(s.modelValue(L(3)), l_True);
    EXPECT_EQ(s.modelValue(L(1)), l_True) << "the stored clause (v or a) needs v";
    s.assumptions.clear();
    s.assumptions.push(L(2));
    EXPECT_EQ(s.solve_(), l_True);
    EXPECT_EQ(s.modelValue(L(1)), l_False) << "default value when no stored clause needs v";
}

TEST(ZsatSimp, GrowBoundCountsNonTautologicalResolvents) {
    struct Case {
        int pos;
        int neg;
        bool eliminated;
    } cases[] = {{2, 2, true}, {3, 2, false}};
    for (const Case& c : cases) {
        SimpSolver s;
        makeVars(s, 1 + c.pos + c.neg, {1});
        for (int i = 0; i < c.pos; i++) add(s, {1, 2 + i});
        for (int i = 0; i < c.neg; i++) add(s, {-1, 2 + c.pos + i});
        EXPECT_TRUE(s.eliminate());
        EXPECT_EQ(s.isEliminated(0), c.eliminated) << c.pos << "x" << c.neg;
    }
}

TEST(ZsatSimp, FrozenAndAssumptionVariablesSurvive) {
    SimpSolver s;
    makeVars(s, 3, {1, 2});
    add(s, {1, 2});
    add(s, {-1, 3});
    s.assumptions.push(L(1));
    EXPECT_EQ(s.solve_(true, false), l_True);
    EXPECT_FALSE(s.isEliminated(0)) << "assumption variable is frozen during the solve";
    EXPECT_FALSE(s.isEliminated(2)) << "frozen variable";
    EXPECT_EQ(s.modelValue(L(1)), l_True);
    // After the solve variable 1 is unfrozen again: the next simplification may take it.
    s.assumptions.clear();
    EXPECT_TRUE(s.eliminate());
    EXPECT_TRUE(s.isEliminated(0) || s.isEliminated(1));
}

TEST(ZsatSimp, SelfSubsumptionMakesUnit) {
    SimpSolver s;
    makeVars(s, 2, {});
    add(s, {1, 2});
    add(s, {1, -2});
    EXPECT_TRUE(s.eliminate());
    EXPECT_EQ(s.value(L(1)), l_True);
}

// A solve whose simplification finds the clauses contradictory answers
// l_False with an empty conflict (unsatisfiable whatever is assumed): the
// failed assumptions of the solve before are not reported for it.
TEST(ZsatSimp, ContradictionFoundBySimplificationLeavesNoStaleConflict) {
    SimpSolver s;
    makeVars(s, 4, {});
    add(s, {-1, -2});
    s.assumptions.push(L(1));
    s.assumptions.push(L(2));
    ASSERT_EQ(s.solve_(), l_False);
    ASSERT_EQ(s.conflict.size(), 2);
    for (std::initializer_list<int> c : {std::initializer_list<int>{3, 4}, {3, -4}, {-3, 4}, {-3, -4}}) add(s, c);
    ASSERT_TRUE(s.okay());  // no unit: propagation alone finds nothing
    EXPECT_EQ(s.solve_(), l_False);
    EXPECT_EQ(s.conflict.size(), 0);
    EXPECT_FALSE(s.okay());
}

TEST(ZsatSimp, ImpliedClauseCheck) {
    SimpSolver s;
    s.use_rcheck = true;
    makeVars(s, 3, {});
    add(s, {-1, 2});
    add(s, {-2, 3});
    int before = s.nClauses();
    add(s, {-1, 3});  // implied by propagation
    EXPECT_EQ(s.nClauses(), before);
}

TEST(ZsatSimp, ReleaseAfterTurningSimplificationOff) {
    SimpSolver s;
    makeVars(s, 2, {});
    add(s, {1, 2});
    EXPECT_TRUE(s.eliminate(true));
    Var fresh = s.newVar();
    s.releaseVar(mkLit(fresh));
    s.releaseVar(mkLit(0));  // older variable: only fixed
    EXPECT_TRUE(s.simplify());
    EXPECT_EQ(s.newVar(), fresh);
    EXPECT_EQ(s.value(0), l_True);
    EXPECT_EQ(s.solve_(), l_True);
}

TEST(ZsatSimp, AgreesWithBruteForceWithElimination) {
    std::mt19937 rng(zelk_test::campaign_seed(99));
    const int rounds = zelk_test::campaign_rounds(400, 40000);
    for (int round = 0; round < rounds; round++) {
        int nvars = 4 + (int)(rng() % 11);
        Cnf cnf;
        int nclauses = (int)(nvars * (2 + rng() % 4));
        for (int i = 0; i < nclauses; i++) {
            std::vector<int> c;
            int len = 2 + (int)(rng() % 3);
            for (int k = 0; k < len; k++) {
                int v = 1 + (int)(rng() % nvars);
                c.push_back(rng() % 2 ? v : -v);
            }
            cnf.push_back(c);
        }
        SimpSolver s;
        s.use_asymm = round % 4 == 1;
        s.grow = round % 3 == 2 ? 4 : 0;
        for (int i = 0; i < nvars; i++) s.newVar();
        for (auto& c : cnf) {
            vec<Lit> ps;
            for (int l : c) ps.push(L(l));
            s.addClause_(ps);
        }
        lbool r = s.solve_(true, round % 2 == 0);
        ASSERT_EQ(r == l_True, zelk_test::brute_force_sat(nvars, cnf)) << "round " << round;
        if (r == l_True) {
            for (auto& c : cnf) {
                bool sat = false;
                for (int l : c) sat = sat || s.modelValue(L(l)) == l_True;
                ASSERT_TRUE(sat) << "extended model falsifies a clause, round " << round;
            }
        }
    }
}
