// The CDCL core: clause addition at level 0, assumptions and final
// conflicts, decision controls, restarts, budgets, variable release, and
// agreement with brute force on small random formulas (incrementally, with
// assumptions, with each model checked against the clauses).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sat/zsat/Solver.h"
#include "campaign.h"

using namespace Zsat;

namespace {

// Exposes internals needed to observe decisions and the database.
struct TestSolver : Solver {
    using Solver::cancelUntil;
    using Solver::clauses;
    using Solver::learnts;
    using Solver::newDecisionLevel;
    using Solver::pickBranchLit;
    using Solver::propagate;
    using Solver::reduceDB;
    using Solver::trail;
    using Solver::uncheckedEnqueue;
    using Solver::activity;
    using Solver::arena;
    using Solver::decision_heap;
    using Solver::locked;
    using Solver::reason;
};

Lit L(int dimacs) { return dimacs > 0 ? mkLit(dimacs - 1) : ~mkLit(-dimacs - 1); }

template <class S>
bool add(S& s, std::initializer_list<int> lits) {
    vec<Lit> ps;
    for (int l : lits) ps.push(L(l));
    return s.addClause_(ps);
}

using Cnf = std::vector<std::vector<int>>;

Cnf randomCnf(std::mt19937& rng, int nvars, int nclauses, int maxlen) {
    Cnf cnf;
    for (int i = 0; i < nclauses; i++) {
        std::vector<int> c;
        int len = 1 + (int)(rng() % maxlen);
        for (int k = 0; k < len; k++) {
            int v = 1 + (int)(rng() % nvars);
            c.push_back(rng() % 2 ? v : -v);
        }
        cnf.push_back(c);
    }
    return cnf;
}

}  // namespace

TEST(ZsatSolver, ClauseAdditionAtLevelZero) {
    TestSolver s;
    for (int i = 0; i < 4; i++) s.newVar();
    EXPECT_TRUE(add(s, {1, -1, 2}));  // tautology
    EXPECT_TRUE(add(s, {2, 2, 3, 2}));  // duplicates collapse
    EXPECT_EQ(s.nClauses(), 1);
    EXPECT_TRUE(add(s, {4}));  // unit: level-0 fact
    EXPECT_EQ(s.value(L(4)), l_True);
    EXPECT_TRUE(add(s, {4, 1, 2}));  // already satisfied: nothing added
    EXPECT_EQ(s.nClauses(), 1);
    EXPECT_TRUE(add(s, {-4, 1, 3}));  // false literal dropped
    EXPECT_EQ(s.clause_literals, 4u);
    EXPECT_TRUE(add(s, {-4, -1}));  // becomes unit -1, propagates
    EXPECT_EQ(s.value(L(3)), l_True);
    EXPECT_FALSE(add(s, {-4, -3}));  // all false: unsatisfiable
    EXPECT_FALSE(s.okay());
    EXPECT_EQ(s.solve_(), l_False);

    Solver e;
    e.newVar();
    vec<Lit> empty;
    EXPECT_FALSE(e.addClause_(empty));
    EXPECT_FALSE(e.okay());
}

TEST(ZsatSolver, AssumptionsAndFinalConflict) {
    Solver s;
    for (int i = 0; i < 6; i++) s.newVar();
    add(s, {-1});
    // Assumption whose negation is a level-0 fact.
    s.assumptions.push(L(1));
    EXPECT_EQ(s.solve_(), l_False);
    ASSERT_EQ(s.conflict.size(), 1);
    EXPECT_EQ(s.conflict[0], L(-1));
    EXPECT_TRUE(s.okay());

    // 2 -> 3, 4 -> -3: assuming 5, 2, 4 fails because of 2 and 4 only.
    add(s, {-2, 3});
    add(s, {-4, -3});
    s.assumptions.clear();
    s.assumptions.push(L(5));
    s.assumptions.push(L(2));
    s.assumptions.push(L(4));
    EXPECT_EQ(s.solve_(), l_False);
    EXPECT_EQ(s.conflict.size(), 2);
    EXPECT_TRUE(s.conflict.has(L(-2)));
    EXPECT_TRUE(s.conflict.has(L(-4)));
    EXPECT_FALSE(s.conflict.has(L(-5)));
    EXPECT_TRUE(s.okay());

    // An assumption that is already true opens an empty level; the model is full.
    s.assumptions.clear();
    s.assumptions.push(L(-1));
    s.assumptions.push(L(6));
    EXPECT_EQ(s.solve_(), l_True);
    EXPECT_EQ(s.model.size(), 6);
    EXPECT_EQ(s.modelValue(L(6)), l_True);
    EXPECT_EQ(s.conflict.size(), 0);
}

TEST(ZsatSolver, PreferredVariablesDecideFirst) {
    TestSolver s;
    for (int i = 0; i < 5; i++) s.newVar();
    s.activity[4] = 100;  // would be the heap's choice
    s.decision_heap.decrease(4);
    s.random_var_freq = 1.0;  // no random decision while a preferred var is open
    s.addPreferred(0);
    s.addPreferred(1);
    s.newDecisionLevel();
    s.uncheckedEnqueue(L(1));
    Lit d = s.pickBranchLit();
    EXPECT_EQ(var(d), 1);
    EXPECT_EQ(s.random_decisions, 0u);

    // A preferred variable that is not a decision variable gives way to the heap.
    s.clearPreferred();
    s.setDecisionVar(2, false);
    s.addPreferred(2);
    s.random_var_freq = 0;
    EXPECT_EQ(var(s.pickBranchLit()), 4);
    s.cancelUntil(0);
}

TEST(ZsatSolver, DecisionSigns) {
    struct Case {
        lbool def;
        lbool user;
        bool expect_negative;
    } cases[] = {
        {l_Undef, l_Undef, true},   // saved polarity starts negative
        {l_True, l_Undef, true},    // default true: decide negative
        {l_False, l_Undef, false},  // default false: decide positive
        {l_True, l_False, false},   // user polarity wins
        {l_False, l_True, true},
    };
    for (const Case& c : cases) {
        TestSolver s;
        s.newVar(c.user);
        s.default_polarity = c.def;
        Lit d = s.pickBranchLit();
        EXPECT_EQ(sign(d), c.expect_negative);
    }
}

TEST(ZsatSolver, LubyRestartIntervals) {
    int expect[] = {1, 1, 2, 1, 1, 2, 4, 1, 1, 2, 1, 1, 2, 4, 8};
    for (int i = 0; i < 15; i++) EXPECT_EQ(Solver::luby(2, i), expect[i]) << i;
}

TEST(ZsatSolver, BudgetsAndInterrupt) {
    Solver s;
    for (int i = 0; i < 3; i++) s.newVar();
    add(s, {1, 2, 3});
    s.conflict_budget = 0;
    EXPECT_EQ(s.solve_(), l_Undef);
    EXPECT_EQ(s.decisions, 0u);
    EXPECT_EQ(s.nAssigns(), 0);
    s.budgetOff();
    s.interrupt();
    EXPECT_EQ(s.solve_(), l_Undef);
    s.clearInterrupt();
    EXPECT_EQ(s.solve_(), l_True);
}

TEST(ZsatSolver, ReleasedVariablesAreReused) {
    for (bool vmtf : {false, true}) {
        Solver s;
        s.vmtf_order = vmtf;
        Var a = s.newVar();
        Var b = s.newVar();
        add(s, {1, 2});
        s.releaseVar(mkLit(b));
        EXPECT_EQ(s.value(b), l_True);
        s.releaseVar(~mkLit(b));  // assigned: nothing happens
        EXPECT_EQ(s.value(b), l_True);
        EXPECT_TRUE(s.simplify());
        EXPECT_EQ(s.newVar(), b);
        EXPECT_EQ(s.value(b), l_Undef);
        EXPECT_EQ(s.nVars(), 2);
        // The recycled variable is decided again (the first clause went
        // with the release): exactly one of the two is true.
        add(s, {1, 2});
        add(s, {-1, -2});
        EXPECT_EQ(s.solve_(), l_True);
        EXPECT_NE(s.modelValue(a), s.modelValue(b));
    }
}

TEST(ZsatSolver, ImpliesListsPropagatedLiterals) {
    Solver s;
    for (int i = 0; i < 4; i++) s.newVar();
    add(s, {-1, 2});
    add(s, {-2, 3});
    vec<Lit> assumps, out;
    assumps.push(L(1));
    EXPECT_TRUE(s.implies(assumps, out));
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], L(2));
    EXPECT_EQ(out[1], L(3));
    add(s, {-3});
    EXPECT_FALSE(s.implies(assumps, out));
}

TEST(ZsatSolver, ReduceKeepsBinaryAndLockedClauses) {
    TestSolver s;
    s.garbage_frac = 1e9;  // keep references stable across the reduction
    std::mt19937 rng(11);
    const int n = 120;
    for (int i = 0; i < n; i++) s.newVar();
    for (int i = 0; i < 520; i++) {
        vec<Lit> ps;
        for (int k = 0; k < 3; k++) ps.push(mkLit((Var)(rng() % n), rng() % 2));
        s.addClause_(ps);
    }
    s.conflict_budget = 300;
    s.solve_();
    s.budgetOff();
    ASSERT_GT(s.learnts.size(), 20);
    // Re-enter a search state so that some learnt clauses are reasons.
    s.newDecisionLevel();
    for (Var v = 0; v < n; v++)
        if (s.value(v) == l_Undef) {
            s.uncheckedEnqueue(mkLit(v, true));
            if (s.propagate() != CRef_Undef) break;
        }
    std::vector<CRef> keep;
    for (int i = 0; i < s.learnts.size(); i++) {
        const Clause& c = s.arena[s.learnts[i]];
        if (c.size() == 2 || s.locked(c)) keep.push_back(s.learnts[i]);
    }
    int before = s.learnts.size();
    s.reduceDB();
    EXPECT_LT(s.learnts.size(), before);
    for (CRef k : keep) {
        EXPECT_EQ(s.arena[k].mark(), 0u);
        bool found = false;
        for (int i = 0; i < s.learnts.size(); i++) found = found || s.learnts[i] == k;
        EXPECT_TRUE(found);
    }
    s.cancelUntil(0);
}

TEST(ZsatSolver, AgreesWithBruteForceIncrementally) {
    std::mt19937 rng(zelk_test::campaign_seed(2024));
    const int rounds = zelk_test::campaign_rounds(300, 30000);
    for (int round = 0; round < rounds; round++) {
        int nvars = 3 + (int)(rng() % 10);
        Solver s;
        if (round % 3 == 1) s.phase_saving = 2;
        if (round % 5 == 2) s.ccmin_mode = 1;
        if (round % 7 == 3) s.random_var_freq = 0.2;
        if (round % 4 == 0) {
            // A restart after every conflict, keeping the reusable trail.
            s.reuse_trail = true;
            s.restart_first = 1;
            s.restart_inc = 1.01;
        }
        if (round % 6 == 1) {
            // Chronological backtracking after every conflict.
            s.chrono_backtrack = true;
            s.chrono_after = 0;
            s.chrono_distance = 0;
        }
        // Move-to-front decisions, alone and with restarts that keep a trail.
        s.vmtf_order = round % 8 == 4 || round % 8 == 7;
        for (int i = 0; i < nvars; i++) s.newVar();
        Cnf cnf;
        // Add clauses in batches, solving in between under random assumptions.
        for (int batch = 0; batch < 4 && s.okay(); batch++) {
            Cnf more = randomCnf(rng, nvars, 2 + (int)(rng() % (nvars * 2)), 4);
            for (auto& c : more) {
                cnf.push_back(c);
                vec<Lit> ps;
                for (int l : c) ps.push(L(l));
                s.addClause_(ps);
            }
            std::vector<int> assumps;
            s.assumptions.clear();
            int na = (int)(rng() % 3);
            for (int k = 0; k < na; k++) {
                int v = 1 + (int)(rng() % nvars);
                int a = rng() % 2 ? v : -v;
                assumps.push_back(a);
                s.assumptions.push(L(a));
            }
            lbool r = s.solve_();
            bool expect = zelk_test::brute_force_sat(nvars, cnf, assumps);
            ASSERT_EQ(r == l_True, expect) << "round " << round << " batch " << batch;
            if (r == l_True) {
                for (auto& c : cnf) {
                    bool sat = false;
                    for (int l : c) sat = sat || s.modelValue(L(l)) == l_True;
                    ASSERT_TRUE(sat) << "model falsifies a clause, round " << round;
                }
                for (int a : assumps) ASSERT_EQ(s.modelValue(L(a)), l_True);
            } else if (s.okay()) {
                // The conflict is a subset of the negated assumptions that is
                // itself unsatisfiable with the clauses.
                std::vector<int> core;
                for (int i = 0; i < s.conflict.size(); i++) {
                    Lit p = ~s.conflict[i];
                    int d = sign(p) ? -(var(p) + 1) : var(p) + 1;
                    bool is_assump = false;
                    for (int a : assumps) is_assump = is_assump || a == d;
                    ASSERT_TRUE(is_assump) << "conflict literal is not an assumption";
                    core.push_back(d);
                }
                ASSERT_FALSE(zelk_test::brute_force_sat(nvars, cnf, core)) << "round " << round;
            } else {
                ASSERT_FALSE(zelk_test::brute_force_sat(nvars, cnf, {}));
            }
        }
    }
}

// Restarts that keep part of the trail, and chronological backtracking (with
// and without those restarts), answer as the plain search does, on formulas
// large enough for many restarts and long backjumps, under assumptions;
// models satisfy the clauses and cores are negated assumptions.
TEST(ZsatSolver, TrailReuseAndChronologicalBacktrackingAgreeWithPlainSearch) {
    std::mt19937 rng(77);
    int sat_seen = 0, unsat_seen = 0;
    uint64_t conflicts = 0;
    for (int round = 0; round < 60; round++) {
        const int nvars = 100;
        Cnf cnf;
        for (int i = 0; i < 420; i++) {
            std::vector<int> c;
            for (int k = 0; k < 3; k++) {
                int v = 1 + (int)(rng() % nvars);
                c.push_back(rng() % 2 ? v : -v);
            }
            cnf.push_back(c);
        }
        Solver a, b;
        b.vmtf_order = round % 4 == 2;
        b.reuse_trail = round % 3 != 1;
        b.restart_first = 2;
        b.phase_saving = 2;
        if (round % 3 != 0) {
            b.chrono_backtrack = true;
            b.chrono_after = 0;
            b.chrono_distance = round % 2;
        }
        for (int i = 0; i < nvars; i++) a.newVar(), b.newVar();
        for (auto& c : cnf) {
            vec<Lit> ps, qs;
            for (int l : c) ps.push(L(l)), qs.push(L(l));
            a.addClause_(ps);
            b.addClause_(qs);
        }
        for (int q = 0; q < 3; q++) {
            std::vector<int> assumps;
            a.assumptions.clear();
            b.assumptions.clear();
            for (int k = 0; k < q; k++) {
                int v = 1 + (int)(rng() % nvars);
                int x = rng() % 2 ? v : -v;
                assumps.push_back(x);
                a.assumptions.push(L(x));
                b.assumptions.push(L(x));
            }
            lbool ra = a.solve_(), rb = b.solve_();
            ASSERT_EQ(ra == l_True, rb == l_True) << "round " << round << " query " << q;
            if (rb == l_True) {
                ++sat_seen;
                for (auto& c : cnf) {
                    bool sat = false;
                    for (int l : c) sat = sat || b.modelValue(L(l)) == l_True;
                    ASSERT_TRUE(sat);
                }
                for (int x : assumps) ASSERT_EQ(b.modelValue(L(x)), l_True);
            } else {
                ++unsat_seen;
                for (int i = 0; i < b.conflict.size(); i++) {
                    Lit p = ~b.conflict[i];
                    int d = sign(p) ? -(var(p) + 1) : var(p) + 1;
                    bool is_assump = false;
                    for (int x : assumps) is_assump = is_assump || x == d;
                    ASSERT_TRUE(is_assump);
                }
            }
            if (!a.okay()) break;
        }
        conflicts += b.conflicts;
    }
    EXPECT_GT(conflicts, 2000u);  // many restarts, most of them keeping a trail
    EXPECT_GT(sat_seen, 0);
    EXPECT_GT(unsat_seen, 0);
}

namespace {

// By default a satisfiable search decides every decision variable and
// propagates each decision, as the search is specified: 20 free variables
// and the clause (x0 | x1) take 19 decisions (x1 is implied by the first,
// negative one) plus the last call that finds nothing left to decide, and 20
// propagations; later solves start from the state that full search leaves.
TEST(ZsatSolver, SatisfiableSearchDecidesEveryVariableByDefault) {
    Solver s;
    for (int i = 0; i < 20; i++) s.newVar();
    vec<Lit> ps;
    ps.push(mkLit(0));
    ps.push(mkLit(1));
    ASSERT_TRUE(s.addClause_(ps));
    ASSERT_EQ(s.solve_(), l_True);
    EXPECT_EQ(s.decisions, 20u);
    EXPECT_EQ(s.propagations, 20u);
    EXPECT_EQ(s.model[0], l_False);
    EXPECT_EQ(s.model[1], l_True);
}

// Once every clause is satisfied the search (when asked to) stops deciding
// and gives the remaining variables their decision value at once: on
// formulas over a few of many variables (the rest free, one with a user
// polarity), the model equals the one of the full search, every decision
// variable has a value and a non-decision variable has none.
TEST(ZsatSolver, SatisfiedClausesEndTheSearchWithTheSameModel) {
    std::mt19937 rng(77);
    for (int round = 0; round < 200; round++) {
        Cnf cnf = randomCnf(rng, 8, 4 + (int)(rng() % 20), 3);
        Solver a, b;
        a.complete_satisfied = true;
        for (Solver* s : {&a, &b}) {
            s->phase_saving = 2;
            for (int i = 0; i < 60; i++) s->newVar();
            s->setDecisionVar(59, false);
            s->user_polarity[40] = l_False;
            for (const auto& c : cnf) {
                vec<Lit> ps;
                for (int l : c) ps.push(L(l));
                s->addClause_(ps);
            }
        }
        lbool ra = a.solve_(), rb = b.solve_();
        ASSERT_EQ(ra, rb) << round;
        if (ra != l_True) continue;
        for (int v = 0; v < 60; v++) ASSERT_EQ(a.model[v], b.model[v]) << round << " var " << v;
        for (int v = 0; v < 59; v++) ASSERT_NE(a.model[v], l_Undef);
        EXPECT_EQ(a.model[59], l_Undef);
        EXPECT_EQ(a.model[40], l_True);
        for (const auto& c : cnf) {
            bool sat = false;
            for (int l : c) sat = sat || a.modelValue(L(l)) == l_True;
            ASSERT_TRUE(sat) << round;
        }
    }
    // Many incremental solves under assumptions near the satisfiability
    // threshold, where watches move between the scans: every model holds.
    for (int round = 0; round < 400; round++) {
        int n = 20 + (int)(rng() % 40);
        Cnf cnf = randomCnf(rng, n, (int)(n * (3.5 + (rng() % 100) / 100.0)), 4);
        Solver s;
        s.complete_satisfied = true;
        s.phase_saving = 2;
        s.reuse_trail = round % 2 == 1;
        for (int i = 0; i < n + 10; i++) s.newVar();
        for (const auto& c : cnf) {
            vec<Lit> ps;
            for (int l : c) ps.push(L(l));
            s.addClause_(ps);
        }
        for (int q = 0; q < 10; q++) {
            s.assumptions.clear();
            for (int k = (int)(rng() % 5); k > 0; k--) s.assumptions.push(mkLit((Var)(rng() % n), rng() % 2));
            if (s.solve_() != l_True) continue;
            for (const auto& c : cnf) {
                bool sat = false;
                for (int l : c) sat = sat || s.modelValue(L(l)) == l_True;
                ASSERT_TRUE(sat) << round << " " << q;
            }
        }
    }
}

// Variables fixed at level 0 at the top of the numbering (released activation
// literals of an incremental caller) end the scan for satisfied clauses and
// the completed model early: under activation literals that are released
// after each solve, and with a fixed tail, the completed search gives the
// models, saved phases and answers of the full one.
TEST(ZsatSolver, FixedTailVariablesKeepTheCompletedModel) {
    std::mt19937 rng(91);
    for (int round = 0; round < 60; round++) {
        int n = 15 + (int)(rng() % 25);
        Cnf cnf = randomCnf(rng, n, (int)(n * 3.0), 4);
        Solver a, b;
        a.complete_satisfied = true;
        for (Solver* s : {&a, &b}) {
            s->phase_saving = 2;
            for (int i = 0; i < n; i++) s->newVar();
            for (const auto& c : cnf) {
                vec<Lit> ps;
                for (int l : c) ps.push(L(l));
                s->addClause_(ps);
            }
        }
        for (int q = 0; q < 12; q++) {
            std::vector<std::vector<Lit>> extra;
            for (int k = 0; k < 3; k++) {
                std::vector<Lit> c;
                for (int j = (int)(rng() % 4) + 1; j > 0; j--) c.push_back(mkLit((Var)(rng() % n), rng() % 2));
                extra.push_back(c);
            }
            bool fix_tail = rng() % 2 == 0;
            Var acts[2];
            for (Solver* s : {&a, &b}) {
                Var act = s->newVar();
                for (const auto& c : extra) {
                    vec<Lit> ps;
                    for (Lit l : c) ps.push(l);
                    ps.push(~mkLit(act));
                    s->addClause_(ps);
                }
                if (fix_tail) s->addClause(mkLit(s->newVar(), rng() % 2 == 0));
                // The activation literal is assumed in two solves of three;
                // in the third it is the last free variable, decided by the
                // search.
                s->assumptions.clear();
                if (q % 3 != 2) s->assumptions.push(mkLit(act));
                acts[s == &a ? 0 : 1] = act;
            }
            lbool ra = a.solve_(), rb = b.solve_();
            ASSERT_EQ(ra, rb) << round << " " << q;
            ASSERT_EQ(a.nVars(), b.nVars());
            if (ra == l_True) {
                for (int v = 0; v < a.nVars(); v++) ASSERT_EQ(a.model[v], b.model[v]) << round << " " << q << " " << v;
            }
            a.releaseVar(~mkLit(acts[0]));
            b.releaseVar(~mkLit(acts[1]));
        }
    }
}

// Without random decisions the draws of each decision are only counted and
// the seed brought forward at the next random polarity and at the end of a
// solve. A frequency too small for any draw to pass keeps drawing each time:
// on incremental solves that switch random polarity on and off, with a
// whole and a fractional seed (the latter always drawn at once), both
// solvers give the same answers, models, counts and seeds after each solve.
TEST(ZsatSolver, CountedDrawsKeepTheSeedSequence) {
    std::mt19937 rng(5);
    uint64_t sat_models = 0;
    for (double seed : {91648253.0, 42.0, 1234.5}) {
        for (int round = 0; round < 40; round++) {
            int n = 20 + (int)(rng() % 30);
            Cnf cnf;
            for (int i = 0; i < n * 3; i++) {
                std::vector<int> c;
                for (int k = 0; k < 3; k++) c.push_back((1 + (int)(rng() % n)) * (rng() % 2 ? 1 : -1));
                cnf.push_back(c);
            }
            Solver a, b;
            b.random_var_freq = 1e-300;
            for (Solver* s : {&a, &b}) {
                s->phase_saving = 2;
                s->random_seed = seed;
                for (int i = 0; i < n; i++) s->newVar();
                for (const auto& c : cnf) {
                    vec<Lit> ps;
                    for (int l : c) ps.push(L(l));
                    s->addClause_(ps);
                }
            }
            for (int q = 0; q < 8; q++) {
                bool rp = (q + round) % 3 == 1;
                std::vector<Lit> as;
                for (int k = (int)(rng() % 4); k > 0; k--) as.push_back(mkLit((Var)(rng() % n), rng() % 2));
                for (Solver* s : {&a, &b}) {
                    s->random_polarity = rp;
                    s->assumptions.clear();
                    for (Lit l : as) s->assumptions.push(l);
                }
                lbool ra = a.solve_(), rb = b.solve_();
                ASSERT_EQ(ra, rb) << round << " " << q;
                ASSERT_EQ(a.random_seed, b.random_seed) << round << " " << q;
                ASSERT_EQ(a.decisions, b.decisions);
                ASSERT_EQ(a.propagations, b.propagations);
                if (ra == l_True) {
                    sat_models++;
                    for (int v = 0; v < n; v++) ASSERT_EQ(a.model[v], b.model[v]) << round << " " << q;
                }
            }
            EXPECT_EQ(b.random_decisions, 0u);
        }
    }
    EXPECT_GT(sat_models, 500u);
}

// A paused solve resumed until it ends is the search of an unpaused solver:
// on random formulas near the threshold, solved incrementally under
// assumptions (with trail reuse and chronological backtracking in turn),
// every answer, model, final conflict and search count agrees. A solve after
// a pause that was not resumed starts afresh and still agrees with brute
// force on the satisfiability.
TEST(ZsatSolver, PausedSolvesResumeTheSameSearch) {
    std::mt19937 rng(91);
    int paused = 0;
    for (int round = 0; round < 60; round++) {
        int n = 50 + (int)(rng() % 30);
        Cnf cnf;
        for (int i = 0; i < n * 4.2; i++) {
            std::vector<int> c;
            for (int k = 0; k < 3; k++) c.push_back((1 + (int)(rng() % n)) * (rng() % 2 ? 1 : -1));
            cnf.push_back(c);
        }
        Solver a, b;
        for (Solver* s : {&a, &b}) {
            s->phase_saving = 2;
            s->restart_first = 4;
            s->reuse_trail = round % 3 == 1;
            s->chrono_backtrack = round % 3 == 2;
            s->chrono_after = 0;
            s->chrono_distance = 2;
            for (int i = 0; i < n; i++) s->newVar();
            for (const auto& c : cnf) {
                vec<Lit> ps;
                for (int l : c) ps.push(L(l));
                s->addClause_(ps);
            }
        }
        b.pause_after = 1 + rng() % 20;
        for (int q = 0; q < 4; q++) {
            a.assumptions.clear();
            for (int k = (int)(rng() % 4); k > 0; k--) a.assumptions.push(mkLit((Var)(rng() % n), rng() % 2));
            a.assumptions.copyTo(b.assumptions);
            lbool ra = a.solve_(), rb = b.solve_();
            while (rb == l_Undef && b.paused()) {
                ++paused;
                rb = b.resume_();
            }
            ASSERT_EQ(ra, rb) << round << " " << q;
            ASSERT_EQ(a.conflicts, b.conflicts) << round << " " << q;
            ASSERT_EQ(a.decisions, b.decisions) << round << " " << q;
            ASSERT_EQ(a.model.size(), b.model.size());
            for (int v = 0; v < a.model.size(); v++) ASSERT_EQ(a.model[v], b.model[v]) << round << " var " << v;
            ASSERT_EQ(a.conflict.size(), b.conflict.size());
            for (int k = 0; k < a.conflict.size(); k++) ASSERT_EQ(a.conflict[k], b.conflict[k]);
        }
        // Dropped pauses: the next solve starts from level 0.
        for (int q = 0; q < 3; q++) {
            b.assumptions.clear();
            b.assumptions.push(mkLit((Var)(rng() % n), rng() % 2));
            if (b.solve_() == l_Undef) {
                ASSERT_TRUE(b.paused());
                if (q == 0) b.abandonPause();  // otherwise the next solve drops it
            }
        }
        b.pause_after = 0;
        b.assumptions.clear();
        a.assumptions.clear();
        ASSERT_EQ(a.solve_(), b.solve_()) << round;
        ASSERT_FALSE(b.paused());
    }
    EXPECT_GT(paused, 50);
}

}  // namespace

// Two-literal clauses are propagated from their watchers alone: a chain of
// implications must still give the right reasons (literal 0 implied), the
// right conflicts and final conflicts, also after a compaction moved every
// clause and after a level-0 fact shortened a three-literal clause to two.
TEST(ZsatSolver, BinaryClausesPropagateThroughCompaction) {
    const int n = 20;
    for (int chrono = 0; chrono < 2; chrono++) {
        TestSolver s;
        s.chrono_backtrack = chrono == 1;
        s.chrono_after = 0;
        s.chrono_distance = 0;
        for (int i = 0; i < n + 2; i++) s.newVar();
        for (int i = 1; i < n; i++) ASSERT_TRUE(add(s, {-i, i + 1}));  // x_i -> x_i+1
        ASSERT_TRUE(add(s, {-n, -1, n + 1}));                            // shortened below
        for (int round = 0; round < 2; round++) {
            s.assumptions.clear();
            s.assumptions.push(L(1));
            ASSERT_EQ(s.solve_(), l_True);
            for (int i = 1; i <= n; i++) EXPECT_EQ(s.modelValue(L(i)), l_True);
            // Every implied literal's reason has it at position 0.
            s.newDecisionLevel();
            s.uncheckedEnqueue(L(1));
            ASSERT_EQ(s.propagate(), CRef_Undef);
            for (int i = 2; i <= n; i++) {
                CRef r = s.reason(i - 1);
                ASSERT_NE(r, CRef_Undef);
                EXPECT_EQ(s.arena[r][0], L(i));
                EXPECT_TRUE(s.locked(s.arena[r]));
            }
            s.cancelUntil(0);
            s.assumptions.clear();
            s.assumptions.push(L(1));
            s.assumptions.push(L(-n));
            ASSERT_EQ(s.solve_(), l_False);
            EXPECT_EQ(s.conflict.size(), 2);
            EXPECT_TRUE(s.conflict.has(L(-1)));
            EXPECT_TRUE(s.conflict.has(L(n)));
            s.garbageCollect();
        }
        // With x_{n+1} false at level 0 the three-literal clause keeps two
        // literals and x_1 now implies its own negation through it.
        ASSERT_TRUE(add(s, {-(n + 1)}));
        ASSERT_TRUE(s.simplify());
        s.assumptions.clear();
        s.assumptions.push(L(1));
        ASSERT_EQ(s.solve_(), l_False);
        EXPECT_EQ(s.conflict.size(), 1);
        EXPECT_TRUE(s.conflict.has(L(-1)));
        s.assumptions.clear();
        ASSERT_EQ(s.solve_(), l_True);
        EXPECT_EQ(s.modelValue(L(1)), l_False);
    }
}
