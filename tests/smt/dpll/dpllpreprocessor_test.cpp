// The SAT-level preprocessor keeps satisfiability and extends models:
// random CNFs against brute force (incremental: clauses added between
// solves, backtrack points, assumptions, frozen variables), models checked
// against the original clauses, the public CNF set with and without it,
// and the clause-level operations on small fixtures.
#include "smt/dpll/dpllpreprocessor.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/utils/configuration.h"
#include "tests/smt/dpll/cnfsupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace trux {
namespace {

using cnftest::Cnf;
using dpll::Lit;
using dpll::mk_lit;

Lit to_lit(int d) { return mk_lit(std::abs(d) - 1, d < 0); }

bool model_satisfies(const DpllSolver &s, const Cnf &cnf, const std::vector<int> &fixed = {})
{
    for (int f : fixed)
        if (s.get_model_value(std::abs(f) - 1) != lbool(f > 0))
            return false;
    for (const auto &c : cnf) {
        bool sat = false;
        for (int d : c)
            sat = sat || s.get_model_value(std::abs(d) - 1) == lbool(d > 0);
        if (!sat)
            return false;
    }
    return true;
}

void add(DpllSolver &s, const std::vector<int> &c)
{
    std::vector<Lit> lits;
    for (int d : c)
        lits.push_back(to_lit(d));
    s.add_clause_inplace(lits);
}

std::vector<int> random_clause(std::mt19937 &rng, int nvars)
{
    std::vector<int> c;
    int len = 1 + static_cast<int>(rng() % 3) + (rng() % 4 == 0);
    for (int k = 0; k < len; ++k) {
        int v = 1 + static_cast<int>(rng() % nvars);
        c.push_back(rng() & 1 ? v : -v);
    }
    return c;
}

struct Mode : ::testing::TestWithParam<int> {};

// Several solves per instance, clauses added in between (eliminated
// variables reappear), under backtrack points and assumptions.
TEST_P(Mode, IncrementalRandomCnfsAgreeWithBruteForceAndModelsHold)
{
    std::mt19937 rng(4000 + GetParam());
    int sat = 0, unsat = 0;
    uint64_t eliminated = 0, subsumed = 0, strengthened = 0;
    for (int round = 0; round < 400; ++round) {
        Configuration cfg;
        cfg.dpll.preprocessor.mode = GetParam();
        cfg.dpll.preprocessor.elimination_phase = 1 + static_cast<int>(round % 2);
        cfg.dpll.preprocessor.try_reelimination = round % 3 != 0;
        DpllSolver s(&cfg.dpll, nullptr);
        int nvars = 5 + static_cast<int>(rng() % 8);
        while (s.next_var() < nvars)
            s.new_var();
        // A frozen variable must keep its value semantics across solves.
        s.set_frozen(0, true);
        Cnf in_scope;
        std::vector<size_t> marks;
        std::ostringstream trace; // the call sequence, shown on failure
        trace << "vars " << nvars << "\n";
        for (int step = 0; step < 5; ++step) {
            unsigned op = rng() % 5;
            if (op == 0) {
                s.push_backtrack_point();
                marks.push_back(in_scope.size());
                trace << "push\n";
            } else if (op == 1 && !marks.empty()) {
                s.pop_backtrack_point();
                in_scope.resize(marks.back());
                marks.pop_back();
                trace << "pop\n";
            }
            int n = static_cast<int>(rng() % (2 * nvars)) + 1;
            for (int i = 0; i < n; ++i) {
                in_scope.push_back(random_clause(rng, nvars));
                add(s, in_scope.back());
                for (int d : in_scope.back())
                    trace << d << " ";
                trace << "0\n";
            }
            std::vector<int> fixed;
            std::vector<Lit> assumps;
            if (rng() % 3 == 0) {
                int v = 1 + static_cast<int>(rng() % nvars);
                fixed.push_back(rng() & 1 ? v : -v);
                assumps.push_back(to_lit(fixed.back()));
            }
            for (int f : fixed)
                trace << "assume " << f << "\n";
            trace << "solve\n";
            bool expect = cnftest::brute_force(nvars, in_scope, fixed);
            bool got = s.solve(assumps);
            ASSERT_EQ(got, expect) << "round " << round << " step " << step << "\n" << trace.str();
            if (got) {
                ASSERT_TRUE(model_satisfies(s, in_scope, fixed)) << "round " << round << " step " << step << "\n"
                                                                 << trace.str();
                ++sat;
            } else {
                ++unsat;
            }
        }
        const auto &st = s.get_preprocessor()->get_stats();
        eliminated += s.get_preprocessor()->num_eliminated();
        subsumed += st.subsumptions;
        strengthened += st.strengthened_clauses;
    }
    EXPECT_GT(sat, 200);
    EXPECT_GT(unsat, 200);
    EXPECT_GT(eliminated, 100u) << "elimination never ran";
    (void)subsumed;
    (void)strengthened;
}

INSTANTIATE_TEST_SUITE_P(PreprocessingAndInprocessing, Mode, ::testing::Values(1, 2));

// Call sequences that once gave wrong answers or models, replayed against
// brute force: "push", "pop", "solve", "assume d" and clauses closed by 0.
struct Replay {
    int mode, phase;
    bool reelim;
    const char *calls;
};

void replay(const Replay &r)
{
    Configuration cfg;
    cfg.dpll.preprocessor.mode = r.mode;
    cfg.dpll.preprocessor.elimination_phase = r.phase;
    cfg.dpll.preprocessor.try_reelimination = r.reelim;
    DpllSolver s(&cfg.dpll, nullptr);
    std::istringstream in(r.calls);
    int nvars = 0;
    in >> nvars;
    while (s.next_var() < nvars)
        s.new_var();
    s.set_frozen(0, true);
    Cnf in_scope;
    std::vector<size_t> marks;
    std::vector<int> fixed;
    std::vector<Lit> assumps;
    int solves = 0;
    for (std::string w; in >> w;) {
        if (w == "push") {
            s.push_backtrack_point();
            marks.push_back(in_scope.size());
        } else if (w == "pop") {
            s.pop_backtrack_point();
            in_scope.resize(marks.back());
            marks.pop_back();
        } else if (w == "assume") {
            int d;
            in >> d;
            fixed.push_back(d);
            assumps.push_back(to_lit(d));
        } else if (w == "solve") {
            ++solves;
            bool expect = cnftest::brute_force(nvars, in_scope, fixed);
            bool got = s.solve(assumps);
            ASSERT_EQ(got, expect) << "solve " << solves;
            if (got) {
                ASSERT_TRUE(model_satisfies(s, in_scope, fixed)) << "solve " << solves;
            }
            fixed.clear();
            assumps.clear();
        } else {
            std::vector<int> c;
            for (int d = std::stoi(w); d != 0; in >> d)
                c.push_back(d);
            in_scope.push_back(c);
            add(s, c);
        }
    }
}

TEST(DpllPreprocessor, ReplayedCallSequences)
{
    const Replay cases[] = {
        // After a push and a pop, the implications of the outer guard had
        // been made on the popped level: the guard counted as propagated,
        // a unit of its scope was lost, and its variable was eliminated.
        {1, 1, false, "9 push -2 3 0 4 0 9 -8 1 0 -9 -1 0 -6 -9 0 -5 -3 0 6 0 -1 -7 0 1 7 0 3 -7 0 solve "
                      "push -2 0 pop -8 -1 0 -7 -6 0 7 9 0 3 -9 0 solve"},
        // A clause added inside a scope watched a literal false at level 0
        // instead of the guard's: rebuilding the guard level missed the
        // implication and the model broke (9 4).
        {2, 2, false, "12 -12 3 0 -9 0 5 0 -10 0 -3 12 0 solve push 9 4 0 -1 0 -7 0 -6 0 -8 0 solve -11 0 -3 0 "
                      "solve 2 -4 0 solve"},
        // Re-elimination made the clashing unit resolvents (3) and (-3); the
        // conflict of asserting them was dropped and the answer was sat.
        {2, 1, true, "8 -1 0 8 0 -4 -6 0 -3 -4 0 7 0 -6 0 2 0 4 3 0 solve 4 -3 0 -4 3 0 solve"},
        // The same loss at a push: the guard of level 1 had its
        // implications on level 2, which the next push undid.
        {2, 2, true, "7 push 7 1 0 4 0 6 -2 0 6 -2 0 -3 -1 0 -6 2 -3 0 -5 -2 0 -4 6 0 solve push solve -6 -3 0 solve "
                     "push 6 5 0 -2 0 -3 0 1 0 solve"},
    };
    for (const Replay &r : cases) {
        SCOPED_TRACE(r.calls);
        replay(r);
    }
}

// The public CNF set with and without the preprocessor: answers against the
// manifest, every model checked against the original clauses.
TEST(DpllPreprocessor, PublicCnfsWithAndWithoutAgreeWithManifest)
{
    std::vector<cnftest::BenchEntry> entries = cnftest::read_manifest();
    if (entries.empty())
        GTEST_SKIP() << "benchmark set not present";
    int checked = 0;
    for (const cnftest::BenchEntry &e : entries) {
        if ((e.answer != "sat" && e.answer != "unsat") || e.peer_seconds > 0.2 ||
            (e.file.rfind("satlib-", 0) != 0 && e.file.rfind("misc/", 0) != 0))
            continue;
        int nvars;
        Cnf cnf;
        ASSERT_TRUE(cnftest::read_dimacs(cnftest::bench_root + e.file, nvars, cnf)) << e.file;
        for (int mode : {0, 1}) {
            Configuration cfg;
            cfg.dpll.preprocessor.mode = mode;
            DpllSolver s(&cfg.dpll, nullptr);
            while (s.next_var() < nvars)
                s.new_var();
            for (const auto &c : cnf)
                add(s, c);
            bool got = s.solve();
            ASSERT_EQ(got, e.answer == "sat") << e.file << " mode " << mode;
            if (got) {
                ASSERT_TRUE(model_satisfies(s, cnf)) << e.file << " mode " << mode;
            }
        }
        if (++checked >= 24)
            break;
    }
    EXPECT_GT(checked, 10);
}

// --- small fixtures ------------------------------------------------------------------

struct PP : ::testing::Test {
    Configuration cfg;
    std::unique_ptr<DpllSolver> s;
    void make(int nvars)
    {
        cfg.dpll.preprocessor.mode = 1;
        s = std::make_unique<DpllSolver>(&cfg.dpll, nullptr);
        while (s->next_var() < nvars)
            s->new_var();
    }
};

// Database simplification (and with it preprocessing) runs only when the
// clauses outnumber the variables: the fixtures carry frozen filler
// clauses over two extra variables.
void filler(DpllSolver &s, int a, int b)
{
    s.set_frozen(a - 1, true);
    s.set_frozen(b - 1, true);
    add(s, {a, b});
    add(s, {a, -b});
    add(s, {-a, b});
    add(s, {a, b, a});
}

TEST_F(PP, PureVariableIsEliminatedAndGetsItsValue)
{
    make(5);
    filler(*s, 4, 5);
    add(*s, {1, 2});
    add(*s, {1, 3});
    add(*s, {-2, -3});
    ASSERT_TRUE(s->solve());
    EXPECT_TRUE(s->get_preprocessor()->has_been_eliminated(0));
    EXPECT_EQ(s->get_model_value(0), l_True);
}

// A variable met only negatively is eliminated without resolvents and
// gets false; with elimination_phase 2 the first solve call eliminates
// nothing.
TEST_F(PP, OneSidedVariableGetsFalseAndEliminationPhaseSkipsCalls)
{
    for (int phase : {1, 2}) {
        cfg.dpll.preprocessor.elimination_phase = phase;
        make(5);
        filler(*s, 4, 5);
        s->set_frozen(1, true);
        s->set_frozen(2, true);
        add(*s, {-1, 2});
        add(*s, {-1, 3});
        add(*s, {2, 3});
        ASSERT_TRUE(s->solve()) << phase;
        EXPECT_EQ(s->get_preprocessor()->has_been_eliminated(0), phase == 1) << phase;
        if (phase == 1) {
            EXPECT_EQ(s->get_model_value(0), l_False);
        }
    }
}

TEST_F(PP, FrozenVariablesAreKept)
{
    make(3);
    for (int v = 0; v < 3; ++v)
        s->set_frozen(v, true);
    add(*s, {1, 2});
    add(*s, {-1, 3});
    ASSERT_TRUE(s->solve());
    for (int v = 0; v < 3; ++v)
        EXPECT_FALSE(s->get_preprocessor()->has_been_eliminated(v));
}

TEST_F(PP, SubsumedClauseIsDroppedAndStrengtheningShortens)
{
    make(6);
    filler(*s, 5, 6);
    s->set_frozen(0, true);
    s->set_frozen(1, true);
    s->set_frozen(2, true);
    s->set_frozen(3, true);
    add(*s, {1, 2});
    add(*s, {1, 2, 3});  // subsumed by (1 2)
    add(*s, {-1, 2, 4}); // strengthened by (1 2) to (2 4)
    ASSERT_TRUE(s->solve());
    EXPECT_GE(s->get_preprocessor()->get_stats().subsumptions, 1u);
    EXPECT_GE(s->get_preprocessor()->get_stats().strengthened_clauses, 1u);
    EXPECT_TRUE(s->get_preprocessor()->watches_correct());
}

TEST_F(PP, ReappearingEliminatedVariableComesBackOrStaysSound)
{
    make(5);
    filler(*s, 4, 5);
    add(*s, {1, 2});
    add(*s, {-1, 3});
    ASSERT_TRUE(s->solve());
    ASSERT_TRUE(s->get_preprocessor()->has_been_eliminated(0) || s->get_preprocessor()->has_been_eliminated(1) ||
                s->get_preprocessor()->has_been_eliminated(2));
    // Now force x1 false, x2 false: (1 2) makes it unsatisfiable.
    add(*s, {-1});
    add(*s, {-2});
    EXPECT_FALSE(s->solve());
}

// A conflict clause over an eliminated variable brings it back; the other
// eliminations stay, and the formula keeps its models.
TEST_F(PP, ConflictOverAnEliminatedVariableBringsItBack)
{
    make(7);
    filler(*s, 6, 7);
    Cnf cnf = {{1, 2}, {1, 3}, {-2, -3}, {4, 5}, {4, -5, 2}};
    for (const auto &c : cnf)
        add(*s, c);
    ASSERT_TRUE(s->solve());
    dpll::DpllPreprocessor *pp = s->get_preprocessor();
    ASSERT_TRUE(pp->has_been_eliminated(0));
    size_t before = pp->num_eliminated();
    ASSERT_GE(before, 2u);
    std::vector<Lit> lits = {to_lit(-1)};
    dpll::Clause *conflict = dpll::Clause_new(false, 0, lits, true, false);
    pp->refine_formula_on_conflict(*conflict);
    conflict->destroy();
    EXPECT_FALSE(pp->has_been_eliminated(0));
    EXPECT_GE(pp->num_eliminated(), 1u);
    EXPECT_LT(pp->num_eliminated(), before);
    EXPECT_TRUE(pp->watches_correct());
    ASSERT_TRUE(s->solve());
    EXPECT_TRUE(model_satisfies(*s, cnf));
    // x4 false forces x5, x2, not x3 and x1: the returned clauses of x1 count.
    add(*s, {-4});
    ASSERT_TRUE(s->solve());
    EXPECT_TRUE(model_satisfies(*s, cnf, {-4, 1}));
    add(*s, {-1});
    EXPECT_FALSE(s->solve());
}

// A variable whose literals both occur in more than 20 active clauses is
// not tried at all; with 21 and 20 occurrences it is tried, and a grow
// limit that admits its 420 resolvents lets it go.
TEST_F(PP, VariableAboveTwentyOccurrencesOnBothSidesIsNotTried)
{
    for (int negs : {21, 20}) {
        cfg.dpll.preprocessor.elimination_grow_limit = 1000;
        cfg.dpll.preprocessor.clause_size_limit = 0;
        make(45);
        filler(*s, 44, 45);
        for (int v = 1; v < 43; ++v)
            s->set_frozen(v, true);
        for (int i = 0; i < 21; ++i)
            add(*s, {1, 2 + i});
        for (int j = 0; j < negs; ++j)
            add(*s, {-1, 23 + j});
        for (int i = 2; i < 22; i += 2)
            add(*s, {i, i + 1, 23});
        ASSERT_TRUE(s->solve()) << negs;
        dpll::DpllPreprocessor *pp = s->get_preprocessor();
        EXPECT_GE(pp->get_stats().elimination_calls, 1u) << negs;
        EXPECT_EQ(pp->has_been_eliminated(0), negs == 20) << negs;
    }
}

// While clause_size_limit is set, a candidate of subsumption_size_limit
// literals or more is passed over without a check; with clause_size_limit 0
// a candidate of exactly that size is checked in full and subsumed, and a
// longer one only gets the size test.
TEST_F(PP, SubsumptionSizeLimitSkipsOrChecksLongCandidates)
{
    struct Case {
        int clause_size_limit, candidate_size;
        uint64_t extra_subsumptions;
    };
    for (Case k : {Case{20, 3, 0}, Case{20, 4, 0}, Case{0, 3, 1}, Case{0, 4, 0}}) {
        // The baseline run replaces the candidate by one of the same size that
        // (1 2) does not subsume, so both runs preprocess the same way.
        uint64_t subs[2];
        for (int with : {0, 1}) {
            cfg.dpll.preprocessor.clause_size_limit = k.clause_size_limit;
            cfg.dpll.preprocessor.subsumption_size_limit = 3;
            make(6);
            filler(*s, 5, 6);
            for (int v = 0; v < 4; ++v)
                s->set_frozen(v, true);
            add(*s, {1, 2});
            add(*s, {-3, -4});
            std::vector<int> cand = {with ? 1 : -1, with ? 2 : -2, 3, 4};
            cand.resize(static_cast<size_t>(k.candidate_size));
            add(*s, cand);
            ASSERT_TRUE(s->solve());
            subs[with] = s->get_preprocessor()->get_stats().subsumptions;
        }
        EXPECT_EQ(subs[1] - subs[0], k.extra_subsumptions) << k.clause_size_limit << " " << k.candidate_size;
    }
}

// A root clause that contains every literal of a clause added under a
// backtrack point is only set aside while the point is open: after the pop
// it constrains again (dropping it would make the last solve sat).
TEST_F(PP, OuterClauseSubsumedByInnerOneComesBackAfterPop)
{
    make(8);
    filler(*s, 5, 6);
    filler(*s, 5, 6); // the clauses must outnumber the variables with the guard
    for (int v = 0; v < 4; ++v)
        s->set_frozen(v, true);
    add(*s, {1, 2, 3});
    add(*s, {-3, 4});
    ASSERT_TRUE(s->solve());
    s->push_backtrack_point();
    // More clauses in the scope than occurrences of x1, so that x1 and not
    // the guard is the pivot of the inner clause.
    filler(*s, 7, 8);
    add(*s, {1, 2});
    ASSERT_TRUE(s->solve());
    s->pop_backtrack_point();
    add(*s, {-1});
    add(*s, {-2});
    ASSERT_TRUE(s->solve());
    EXPECT_EQ(s->get_model_value(2), l_True);
    add(*s, {-4});
    EXPECT_FALSE(s->solve());
}

} // namespace
} // namespace trux
