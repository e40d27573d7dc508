// The simplex driven directly: conflicts and explanations on small fixtures,
// and random bound sets pushed and popped in stack order, checked against
// Fourier-Motzkin elimination (verdicts and conflict sets) and, when
// consistent, by evaluating the concrete model with exact rationals.
#include "smt/la/lasolver.h"

#include "smt/la/laproof.h"
#include "smt/utils/exception.h"
#include "smt/utils/terminationtest.h"
#include "tests/smt/la/lraoracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

namespace trux {
namespace la {
namespace {

struct InvariantChecks {
    bool old = Solver::check_invariants_enabled;
    InvariantChecks() { Solver::check_invariants_enabled = true; }
    ~InvariantChecks() { Solver::check_invariants_enabled = old; }
};

Equation row(int basic, std::vector<std::pair<int, long>> entries)
{
    Equation e;
    for (auto &p : entries) e.add_var(QNumber(p.second), p.first);
    e.add_var(QNumber(-1L), basic);
    e.set_basic_var(basic);
    return e;
}

std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(LaSolver, NoBoundsChecksWithoutPivoting)
{
    InvariantChecks on;
    Solver s(false, 0);
    s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
    s.tell_lower_bound(1, 3, DNumber(-5, 0));
    EXPECT_TRUE(s.check(false));
    EXPECT_EQ(s.num_pivots_, 0);
    EXPECT_EQ(s.current_value(3).to_str(), "<0,0>");
}

TEST(LaSolver, RowConflictsAreFarkasExplanations)
{
    InvariantChecks on;
    struct Case {
        std::vector<std::pair<int, long>> entries; // x3 = sum
        std::vector<std::tuple<int, int, int, int>> bounds; // constraint, var, kind, value
        std::vector<int> conflict;
    };
    std::vector<Case> cases = {
        // x3 = x1 + x2, x1, x2 in [0, 1], x3 >= 3
        {{{1, 1}, {2, 1}}, {{1, 1, 1, 0}, {2, 1, 3, 1}, {3, 2, 1, 0}, {4, 2, 3, 1}, {5, 3, 1, 3}}, {2, 4, 5}},
        // x3 = x1 - x2, x1 <= 1, x2 >= 0, x3 >= 2
        {{{1, 1}, {2, -1}}, {{1, 1, 3, 1}, {2, 2, 1, 0}, {3, 3, 1, 2}}, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        for (bool proofs : {false, true}) {
            Solver s(proofs, 0);
            s.tell_equation(-1, row(3, c.entries));
            for (auto &b : c.bounds) {
                int kind = std::get<2>(b);
                DNumber v(std::get<3>(b), 0);
                if (kind == 1) s.tell_lower_bound(std::get<0>(b), std::get<1>(b), v);
                else s.tell_upper_bound(std::get<0>(b), std::get<1>(b), v);
            }
            bool ok = true;
            for (auto &b : c.bounds) ok = s.push_constraint(std::get<0>(b)) && ok;
            ASSERT_TRUE(ok);
            ASSERT_FALSE(s.check(false));
            EXPECT_EQ(sorted(s.conflict_), c.conflict);
            // The conflict starts with the bound of the basic variable whose
            // row failed.
            ASSERT_FALSE(s.conflict_.empty());
            EXPECT_TRUE(s.tableau().is_basic(s.constraint(s.conflict_[0]).var)) << s.conflict_[0];
            if (proofs) {
                proof::Proof *p = s.get_conflict_proof();
                ASSERT_NE(p, nullptr);
                // Every coefficient of the chain is the absolute value of a
                // row coefficient: 1 here.
                for (proof::Proof *q = p; q;) {
                    auto *comb = dynamic_cast<LaComb *>(q);
                    if (!comb) break;
                    if (comb->coeff2) {
                        EXPECT_EQ(*comb->coeff2, QNumber(1L));
                    }
                    q = comb->proof1;
                }
                proof::release(p);
            }
            // Without the bound on x3 (pushed last) the rest is consistent:
            // the check restores the saved values and then repairs them.
            s.pop_constraint();
            ASSERT_TRUE(s.check(false));
            for (int v = 1; v <= 3; ++v) {
                const DNumber &val = s.current_value(v);
                EXPECT_TRUE(cmp(val, s.bounds(v).lower(), true) >= 0 && cmp(val, s.bounds(v).upper(), true) <= 0)
                    << "x" << v << " = " << val.to_str();
            }
        }
    }
}

// Trace lines: the check at verbosity 1, the pivots above it.
TEST(LaSolver, CheckAndPivotTraces)
{
    for (int verbosity : {0, 1, 2}) {
        Solver s(false, verbosity);
        s.eliminate_unconstrained_ = false;
        s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
        s.tell_lower_bound(1, 3, DNumber(1, 0));
        ASSERT_TRUE(s.push_constraint(1));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(s.check(false));
        std::string out = testing::internal::GetCapturedStdout();
        const char *want[] = {"", "LA - check\n", "LA - check\nLA - pivot_and_update: 3, 1, <1,0>\n"};
        EXPECT_EQ(want[verbosity], out) << verbosity;
    }
}

// An interruption inside the pivoting loop leaves the check as it stood:
// nothing is saved or restored and the changes stay listed.
TEST(LaSolver, TerminationTestStopsTheCheckMidway)
{
    struct StopAfter : TerminationTest {
        mutable int polls = 0;
        int limit;
        explicit StopAfter(int n) : limit(n) {}
        void operator()() const override
        {
            if (++polls > limit) throw terminated();
        }
    };
    // x3 = x1 + x2 and x4 = x1 - x2 with x3 >= 2 and x4 >= 2: two pivots.
    Solver s(false, 0);
    s.eliminate_unconstrained_ = false;
    s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
    s.tell_equation(-2, row(4, {{1, 1}, {2, -1}}));
    s.tell_lower_bound(1, 3, DNumber(2, 0));
    s.tell_lower_bound(2, 4, DNumber(2, 0));
    ASSERT_TRUE(s.push_constraint(1) && s.push_constraint(2));
    StopAfter stop(1);
    s.termination_test_ = &stop;
    EXPECT_THROW(s.check(false), TerminationTest::terminated);
    EXPECT_EQ(2, stop.polls);
    EXPECT_EQ(1, s.num_pivots_);
    EXPECT_FALSE(s.changed_vars_.empty());
    EXPECT_FALSE(s.in_conflict());
    // The values reached stay: the first pivot moved a variable to 2.
    bool moved = false;
    for (int v = 1; v <= 4; ++v) moved = moved || cmp(s.current_value(v), DNumber(2, 0), true) == 0;
    EXPECT_TRUE(moved);
    s.termination_test_ = nullptr;
    EXPECT_TRUE(s.check(false));
    EXPECT_TRUE(s.changed_vars_.empty());
}

// The choice of the row to repair: greedy takes the shortest violated
// row, Bland's rule (threshold 1: from the first iteration on) the
// smallest violated basic variable; both take the first suitable entering
// variable here, so the row repaired first stays visible in the basis.
TEST(LaSolver, GreedyAndBlandChoices)
{
    InvariantChecks on;
    for (uint64_t threshold : {uint64_t(0), uint64_t(1)}) {
        SCOPED_TRACE(threshold);
        Solver s(false, 0);
        s.eliminate_unconstrained_ = false;
        s.pivoting_greedy_threshold_ = threshold;
        s.tell_equation(-1, row(3, {{1, 1}, {2, 1}, {5, 1}}));
        s.tell_equation(-2, row(4, {{1, 1}, {2, 1}}));
        int c = 1;
        for (int v : {1, 2, 5}) {
            s.tell_lower_bound(c++, v, DNumber(0, 0));
            s.tell_upper_bound(c++, v, DNumber(10, 0));
        }
        s.tell_lower_bound(c++, 3, DNumber(1, 0));
        s.tell_lower_bound(c++, 4, DNumber(1, 0));
        for (int i = 1; i < c; ++i) ASSERT_TRUE(s.push_constraint(i));
        ASSERT_TRUE(s.check(false));
        EXPECT_EQ(s.num_pivots_, 1);
        EXPECT_TRUE(s.tableau().is_basic(1));
        // Greedy repaired x4 (the shorter row), Bland x3 (the smaller one).
        EXPECT_EQ(s.tableau().is_basic(3), threshold == 0);
        EXPECT_EQ(s.tableau().is_basic(4), threshold == 1);
    }
}

// The choice of the violated basic variable on its own: greedy takes the
// shortest row, then the smaller violation, then the smaller variable, and
// drops candidates that lie within their bounds; the smallest-index rule
// (iteration 20, the default threshold) takes the smallest violated one and
// keeps the candidates within bounds.
TEST(LaSolver, ViolatedBasicChoice)
{
    struct Case {
        const char *what;
        size_t len7;  // entries of x7's row (x4 = x1 + x2 has 3)
        long lower7;  // x7 >= lower7 / 2 (x4 >= 1)
        int greedy, bland;
    } cases[] = {
        {"a shorter row wins over a smaller number", 2, 2, 7, 4},
        {"equal rows: the smaller violation", 3, 1, 7, 4},
        {"equal rows and violations: the smaller variable", 3, 2, 4, 4},
        {"a longer row loses", 5, 1, 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (uint64_t iteration : {uint64_t(1), uint64_t(20)}) {
            Solver s(false, 0);
            s.eliminate_unconstrained_ = false;
            s.tell_equation(-1, row(4, {{1, 1}, {2, 1}}));
            std::vector<std::pair<int, long>> r7{{1, 1}, {2, -1}, {5, 1}, {6, 1}};
            r7.resize(c.len7 - 1);
            s.tell_equation(-2, row(7, r7));
            // x3 is within its bounds: a candidate the greedy scan drops.
            s.tell_equation(-3, row(3, {{5, 1}}));
            s.tell_lower_bound(1, 4, DNumber(1, 0));
            s.tell_lower_bound(2, 7, DNumber(QNumber(c.lower7, 2L), QNumber(0L)));
            ASSERT_TRUE(s.push_constraint(1) && s.push_constraint(2));
            ASSERT_EQ(s.tableau().row(7).size(), c.len7);
            s.violation_candidates_.insert(3);
            EXPECT_EQ(s.get_violating_basic(s.cur_beta_, iteration), iteration == 1 ? c.greedy : c.bland);
            EXPECT_EQ(s.violation_candidates_.contains(3), iteration != 1);
            if (c.len7 != 3 || iteration != 1) continue;
            // Updating x1 to its own value changes nothing, but lists the
            // rows of its column and x1 as changed and files each row again.
            s.changed_vars_.clear();
            s.update(1, DNumber(s.current_value(1)), s.cur_beta_);
            EXPECT_EQ(s.changed_vars_, (std::vector<int>{4, 7, 1}));
            EXPECT_TRUE(s.violation_candidates_.contains(4) && s.violation_candidates_.contains(7));
        }
    }
}

// The optimiser hooks reach a derived solver: its should_add_to_conflict
// decides which non-basic variables of a conflict row are listed.
TEST(LaSolver, HooksOfADerivedSolverAreCalled)
{
    struct Filtering : Solver {
        Filtering() : Solver(false, 0) {}
        int asked = 0;
        bool should_add_to_conflict(int var, Assignment &, bool, bool) override
        {
            ++asked;
            return var != 2;
        }
    };
    // x3 = x1 + x2 with x1 >= 2, x2 >= 1 and x3 <= 2.
    auto run = [](Solver &s) {
        s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
        s.tell_lower_bound(1, 1, DNumber(2, 0));
        s.tell_lower_bound(2, 2, DNumber(1, 0));
        s.tell_upper_bound(3, 3, DNumber(2, 0));
        for (int c = 1; c <= 3; ++c) ASSERT_TRUE(s.push_constraint(c));
        EXPECT_FALSE(s.check(false));
    };
    Solver plain(false, 0);
    run(plain);
    EXPECT_EQ(sorted(plain.conflict_), (std::vector<int>{1, 2, 3}));
    Filtering derived;
    run(derived);
    EXPECT_EQ(derived.asked, 2);
    EXPECT_EQ(sorted(derived.conflict_), (std::vector<int>{1, 3}));
}

TEST(LaSolver, StrictBoundsAndPushConflicts)
{
    InvariantChecks on;
    // x2 = x1; x2 >= 1 + delta with x1 <= 1 is infeasible, x2 >= 1 is not.
    for (int strict = 0; strict < 2; ++strict) {
        Solver s(false, 0);
        s.tell_equation(-1, row(2, {{1, 1}}));
        s.tell_lower_bound(1, 2, DNumber(1, strict));
        s.tell_upper_bound(2, 1, DNumber(1, 0));
        ASSERT_TRUE(s.push_constraint(1));
        ASSERT_TRUE(s.push_constraint(2));
        EXPECT_EQ(s.check(false), strict == 0);
    }
    // x >= 3 then x <= 3 fixes x; x <= 2 then conflicts at push time with
    // the two constraints, and popping the failed push clears the state.
    Solver s(false, 0);
    s.tell_lower_bound(1, 1, DNumber(3, 0));
    s.tell_upper_bound(2, 1, DNumber(3, 0));
    s.tell_upper_bound(3, 1, DNumber(2, 0));
    s.tell_upper_bound(4, 1, DNumber(3, -1));
    ASSERT_TRUE(s.push_constraint(1));
    ASSERT_TRUE(s.push_constraint(2));
    ASSERT_FALSE(s.push_constraint(3));
    EXPECT_EQ(s.conflict_, (std::vector<int>{1, 3}));
    EXPECT_FALSE(s.push_constraint(4));
    s.pop_constraint();
    s.pop_constraint();
    EXPECT_FALSE(s.push_constraint(4)); // 3 - delta is below the lower bound 3
    s.pop_constraint();
    EXPECT_TRUE(s.check(false));
}

TEST(LaSolver, TellingRetractingAndHypotheses)
{
    InvariantChecks on;
    {
        // A fresh variable is unbounded; a row told in conflict is ignored
        // and recorded when told again after the pop.
        Solver s(false, 0);
        DNumber lo, hi;
        s.get_lower_bound(4, &lo);
        s.get_upper_bound(4, &hi);
        EXPECT_EQ(lo.to_str(), "-INF");
        EXPECT_EQ(hi.to_str(), "+INF");
        s.tell_lower_bound(1, 1, DNumber(3, 0));
        s.tell_upper_bound(2, 1, DNumber(2, 0));
        ASSERT_TRUE(s.push_constraint(1));
        ASSERT_FALSE(s.push_constraint(2));
        s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
        EXPECT_FALSE(s.is_told(-1));
        s.pop_constraint();
        s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
        EXPECT_TRUE(s.is_told(-1));
    }
    {
        // x3 = x1 + x2 with x1 >= 2, x2 >= 1, x3 <= 10: retracting x1's only
        // constraint puts x1 back at 0 and x3 at the value of its row.
        Solver s(false, 0);
        s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
        s.tell_upper_bound(1, 3, DNumber(10, 0));
        s.tell_lower_bound(2, 2, DNumber(1, 0));
        s.tell_lower_bound(3, 1, DNumber(2, 0));
        ASSERT_TRUE(s.push_constraint(1) && s.push_constraint(2) && s.push_constraint(3) && s.check(false));
        EXPECT_EQ(s.current_value(3).to_str(), "<3,0>");
        s.pop_constraint();
        s.retract_bound(3);
        EXPECT_EQ(s.current_value(1).to_str(), "<0,0>");
        EXPECT_EQ(s.current_value(3).to_str(), "<1,0>");
        EXPECT_TRUE(s.check(false));
    }
    {
        // One hypothesis per bound constraint, one per side of an equality.
        Solver s(true, 0);
        s.tell_lower_bound(1, 1, DNumber(0, 0));
        s.tell_equal_bound(2, 2, DNumber(1, 0));
        LaHyp *a = s.get_or_create_hyp_proof(1, true), *b = s.get_or_create_hyp_proof(1, false);
        LaHyp *c = s.get_or_create_hyp_proof(2, true), *d = s.get_or_create_hyp_proof(2, false);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a->eq_side, 0);
        EXPECT_NE(c, d);
        EXPECT_EQ(c->eq_side, 1);
        EXPECT_EQ(d->eq_side, -1);
        for (LaHyp *h : {a, b, c, d}) proof::release(h);
    }
}

TEST(LaSolver, FloorAndAbstractValues)
{
    Solver s(false, 0);
    s.tell_lower_bound(1, 1, DNumber(2, -1));
    s.tell_lower_bound(2, 2, DNumber(2, 0));
    s.tell_lower_bound(3, 3, DNumber(QNumber(5L, 2L), 1));
    s.tell_upper_bound(4, 4, DNumber(QNumber(-1L, 2L), 0));
    for (int c = 1; c <= 4; ++c) ASSERT_TRUE(s.push_constraint(c));
    ASSERT_TRUE(s.check(false));
    long expect[] = {1, 2, 2, -1};
    for (int v = 1; v <= 4; ++v) {
        QNumber f;
        ASSERT_TRUE(s.get_floor_value(v, &f));
        EXPECT_EQ(f, QNumber(expect[v - 1])) << v;
    }
    DNumber a;
    EXPECT_FALSE(s.get_abstract_value(100, &a));
    EXPECT_FALSE(s.are_equal(100, 101));
    EXPECT_TRUE(s.get_abstract_value(3, &a));
    EXPECT_EQ(a.to_str(), "<5/2,1>");
    // Row values: variables beyond the assignment count as 0, and the
    // assignment does not grow.
    size_t n = s.cur_beta_.size();
    Equation r = row(60, {{1, 1}, {3, 2}, {70, 5}});
    EXPECT_EQ(s.eval_equation(r, s.cur_beta_, true).to_str(), "<7,1>");
    EXPECT_EQ(s.eval_equation(r, s.cur_beta_, false).to_str(), "<7,1>");
    EXPECT_EQ(n, s.cur_beta_.size());
}

// Interface variables that share a value move to fresh values within
// their ranges; x3 = x1 + x2, and x4 and x5 are in no row.
TEST(LaSolver, ModelMutationSpreadsSharedInterfaceValues)
{
    struct IntsOf : IntVarPredicate {
        std::vector<int> ints;
        bool operator()(int v) const override { return std::find(ints.begin(), ints.end(), v) != ints.end(); }
    };
    struct Case {
        const char *name;
        std::vector<std::tuple<int, int, DNumber>> bounds; // var, kind (1 lower, 3 upper), value
        std::vector<int> interface, ints;
        std::vector<const char *> values; // of the interface variables
    };
    const QNumber half3(3L, 2L), half7(7L, 2L);
    std::vector<Case> cases = {
        {"unbounded pair", {}, {4, 5}, {}, {"<-1,0>", "<0,0>"}},
        {"alone on its value", {{2, 1, DNumber(4, 0)}}, {1, 2}, {}, {"<0,0>", "<4,0>"}},
        {"fixed at a shared value", {{1, 1, DNumber(0, 0)}, {1, 3, DNumber(0, 0)}}, {1, 2}, {}, {"<0,0>", "<0,0>"}},
        {"rational range", {{1, 1, DNumber(2, 0)}, {1, 3, DNumber(5, 0)}, {2, 1, DNumber(2, 0)}, {2, 3, DNumber(2, 0)}},
         {1, 2}, {}, {"<2,1>", "<2,0>"}},
        {"integer range",
         {{1, 1, DNumber(half3, 0)}, {1, 3, DNumber(half7, 0)}, {2, 1, DNumber(half3, 0)}, {2, 3, DNumber(half3, 0)}},
         {1, 2}, {1}, {"<2,0>", "<3/2,0>"}},
        // Moving x1 to 1 would give the integer x3 the value 5/2.
        {"integral row",
         {{1, 1, DNumber(0, 0)}, {1, 3, DNumber(1, 0)}, {2, 1, DNumber(half3, 0)}, {2, 3, DNumber(half3, 0)},
          {4, 1, DNumber(0, 0)}},
         {1, 4}, {1, 3}, {"<0,0>", "<2,0>"}},
    };
    for (const Case &c : cases) {
        Solver s(false, 0);
        s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
        s.tell_lower_bound(100, 3, DNumber(-100, 0));
        s.tell_upper_bound(101, 3, DNumber(100, 0));
        ASSERT_TRUE(s.push_constraint(100) && s.push_constraint(101));
        int id = 1;
        for (auto &b : c.bounds) {
            if (std::get<1>(b) == 1) s.tell_lower_bound(id, std::get<0>(b), std::get<2>(b));
            else s.tell_upper_bound(id, std::get<0>(b), std::get<2>(b));
            ASSERT_TRUE(s.push_constraint(id++)) << c.name;
        }
        ASSERT_TRUE(s.check(false)) << c.name;
        for (int v : c.interface) s.interface_vars_.insert(v);
        IntsOf test;
        test.ints = c.ints;
        s.do_model_mutation(test);
        for (size_t i = 0; i < c.interface.size(); ++i)
            EXPECT_EQ(s.current_value(c.interface[i]).to_str(), c.values[i]) << c.name << " x" << c.interface[i];
    }
}

TEST(LaSolver, PushesLeaveOneStackEntryEach)
{
    InvariantChecks on;
    Solver s(false, 0);
    s.tell_upper_bound(1, 1, DNumber(5, 0));
    s.tell_upper_bound(2, 1, DNumber(7, 0));
    s.tell_upper_bound(3, 2, DNumber(1, 0));
    s.tell_equal_bound(4, 2, DNumber(4, 0));
    s.tell_lower_bound(5, 1, DNumber(6, 0));
    // Not tighter: the bound stays 5 and the entry has no variable.
    ASSERT_TRUE(s.push_constraint(1) && s.push_constraint(2));
    EXPECT_EQ(s.bounds(1).upper().to_str(), "<5,0>");
    EXPECT_EQ(s.constraint_stack_size(), 2u);
    EXPECT_EQ(*(s.constraint_stack_end() - 1), 2);
    s.pop_constraint();
    EXPECT_EQ(s.bounds(1).upper().to_str(), "<5,0>");
    // An equality whose lower half conflicts leaves two entries, undone by
    // one pop.
    ASSERT_TRUE(s.push_constraint(3));
    EXPECT_FALSE(s.push_constraint(4));
    EXPECT_EQ(s.constraint_stack_size(), 4u);
    s.pop_constraint();
    EXPECT_EQ(s.constraint_stack_size(), 2u);
    EXPECT_FALSE(s.in_conflict());
    // A temporary push makes no entry; its element stays until removed.
    size_t h = s.bounds(1).height();
    DNumber b(4, 0);
    ASSERT_TRUE(s.push_upper_bound(1, &b, true));
    EXPECT_EQ(s.constraint_stack_size(), 2u);
    EXPECT_EQ(s.bounds(1).height(), h + 1);
}

TEST(LaSolver, PushesMoveNonBasicValuesAndSkipImpliedConstraints)
{
    InvariantChecks on;
    Solver s(false, 0);
    s.deduction_level_ = 2;
    s.tell_lower_bound(1, 1, DNumber(5, 0));
    s.tell_upper_bound(2, 1, DNumber(3, 0));
    s.tell_upper_bound(3, 1, DNumber(4, 0));
    ASSERT_TRUE(s.push_constraint(1));
    s.pop_constraint();
    EXPECT_EQ(s.current_value(1).to_str(), "<5,0>");
    ASSERT_TRUE(s.push_constraint(2));
    EXPECT_EQ(s.current_value(1).to_str(), "<3,0>");
    // x1 <= 4 was implied by x1 <= 3: pushing it changes no bound.
    ASSERT_EQ(s.num_implied_, 1u);
    size_t h = s.bounds(1).height();
    EXPECT_TRUE(s.push_constraint(3));
    EXPECT_EQ(s.bounds(1).height(), h);
    EXPECT_EQ(s.bounds(1).upper().to_str(), "<3,0>");
}

TEST(LaSolver, DisequalitiesSplitOnDelta)
{
    InvariantChecks on;
    // x >= 0, x <= 0, x != 0: both sides fail, the conflict is the union.
    {
        Solver s(false, 0);
        s.tell_lower_bound(1, 1, DNumber(0, 0));
        s.tell_upper_bound(2, 1, DNumber(0, 0));
        s.tell_diseq_bound(3, 1, DNumber(0, 0));
        s.push_constraint(1);
        s.push_constraint(2);
        s.push_constraint(3);
        EXPECT_TRUE(s.check(true));
        EXPECT_FALSE(s.check(false));
        EXPECT_EQ(s.conflict_, (std::vector<int>{1, 2, 3}));
    }
    // With proofs the conflict is one disequality node over the two tests'
    // conflicts.
    {
        Solver s(true, 0);
        s.tell_lower_bound(1, 1, DNumber(0, 0));
        s.tell_upper_bound(2, 1, DNumber(0, 0));
        s.tell_diseq_bound(3, 1, DNumber(0, 0));
        s.push_constraint(1);
        s.push_constraint(2);
        s.push_constraint(3);
        EXPECT_FALSE(s.check(false));
        EXPECT_EQ(s.conflict_, (std::vector<int>{1, 2, 3}));
        proof::Proof *p = s.get_conflict_proof();
        const LaNeq *neq = dynamic_cast<const LaNeq *>(p);
        ASSERT_NE(neq, nullptr);
        EXPECT_EQ(neq->constraint, 3);
        EXPECT_NE(neq->proof1, nullptr);
        EXPECT_NE(neq->proof2, nullptr);
        proof::release(p);
    }
    // The detailed trace of the same conflict: each test's conflict is
    // listed in ascending order, and each removal of a temporary bound shows
    // the bounds in force again.
    {
        Solver s(false, 2);
        s.tell_lower_bound(1, 1, DNumber(0, 0));
        s.tell_upper_bound(2, 1, DNumber(0, 0));
        s.tell_diseq_bound(3, 1, DNumber(0, 0));
        testing::internal::CaptureStdout();
        s.push_constraint(1);
        s.push_constraint(2);
        s.push_constraint(3);
        EXPECT_FALSE(s.check(false));
        std::fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        // The check's own lines, in this order (the pushes and checks of the
        // two tests write theirs in between).
        const char *lines[] = {"LA - do_check_disequalities:\n",
                               "disequality is: 3, var: 1, bound: <0,0>\n",
                               "constr: 3, push_upper_bound: <0,-1>\n",
                               "conflict for upper bound: 1 3 \nvar_bounds[1]: <0,0>, <0,0>\n",
                               "restored bounds: <0,0>, <0,0>\n",
                               "constr: 3, push_lower_bound: <0,1>\n",
                               "conflict for lower bound: 1 3 \nvar_bounds[1]: <0,0>, <0,0>\n",
                               "restored bounds: <0,0>, <0,0>\n",
                               "LA - do_check_disequalities, conflict for disequality 3: 1 2 3 \n"};
        size_t at = 0;
        for (const char *l : lines) {
            size_t f = out.find(l, at);
            ASSERT_NE(f, std::string::npos) << l << "in\n" << out;
            at = f + std::strlen(l);
        }
    }
    // x in [0, 1], x != 0 at x = 0: the second test succeeds and the value
    // stays at 0.
    {
        Solver s(false, 0);
        s.tell_lower_bound(1, 1, DNumber(0, 0));
        s.tell_upper_bound(2, 1, DNumber(1, 0));
        s.tell_diseq_bound(3, 1, DNumber(0, 0));
        s.push_constraint(1);
        s.push_constraint(2);
        s.push_constraint(3);
        EXPECT_TRUE(s.check(false));
        EXPECT_EQ(s.current_value(1).to_str(), "<0,0>");
        std::vector<Equation> none;
        s.build_model(none);
        QNumber v;
        ASSERT_TRUE(s.get_value(1, &v));
        EXPECT_TRUE(v > QNumber(0L) && v <= QNumber(1L));
    }
}

// The concrete delta: bounds limit it from above, and it is halved while two
// different delta-rational values, or a recorded equation that does not hold
// over the delta-rationals, coincide in the model.
TEST(LaSolver, ModelDeltaKeepsBoundsValuesAndEquations)
{
    InvariantChecks on;
    std::vector<Equation> none;
    QNumber v;
    {
        // x3 = x1 + x2 = 2 - delta above x3 >= 1 (x1 = 2, x2 = -delta):
        // delta = 1 gives x3 = 1.
        Solver s(false, 0);
        EXPECT_FALSE(s.get_value(1, &v));
        s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
        s.tell_lower_bound(1, 1, DNumber(2, 0));
        s.tell_upper_bound(2, 2, DNumber(0, -1));
        s.tell_lower_bound(3, 3, DNumber(1, 0));
        ASSERT_TRUE(s.push_constraint(1) && s.push_constraint(2) && s.push_constraint(3) && s.check(false));
        EXPECT_EQ(s.current_value(3).to_str(), "<2,-1>");
        s.build_model(none);
        ASSERT_TRUE(s.get_value(3, &v));
        EXPECT_EQ(v, QNumber(1L));
        ASSERT_TRUE(s.get_value(2, &v));
        EXPECT_EQ(v, QNumber(-1L));
    }
    {
        // x1 = delta and x2 = 1 coincide at delta = 1: 1/2 and 1.
        Solver s(false, 0);
        s.tell_lower_bound(1, 1, DNumber(0, 1));
        s.tell_lower_bound(2, 2, DNumber(1, 0));
        ASSERT_TRUE(s.push_constraint(1) && s.push_constraint(2) && s.check(false));
        s.build_model(none);
        ASSERT_TRUE(s.get_value(1, &v));
        EXPECT_EQ(v, QNumber(1L, 2L));
        ASSERT_TRUE(s.get_value(2, &v));
        EXPECT_EQ(v, QNumber(1L));
    }
    {
        // x1 = 1, x2 = delta <= 1/2 and the recorded x1 - 2*x2 + 0 = 0 (false
        // over the delta-rationals): delta = 1/2 would make it hold, 1/4 is
        // taken. x7 occurs only in a recorded equation and gets 0.
        Solver s(false, 0);
        s.tell_lower_bound(1, 1, DNumber(1, 0));
        s.tell_lower_bound(2, 2, DNumber(0, 1));
        s.tell_upper_bound(3, 2, DNumber(QNumber(1L, 2L), 0));
        ASSERT_TRUE(s.push_constraint(1) && s.push_constraint(2) && s.push_constraint(3) && s.check(false));
        std::vector<Equation> eqs(2);
        eqs[0].add_var(QNumber(1L), 1);
        eqs[0].add_var(QNumber(-2L), 2);
        eqs[0].add_const(QNumber(0L));
        eqs[1].add_var(QNumber(1L), 7);
        eqs[1].add_const(QNumber(-3L));
        s.build_model(eqs);
        ASSERT_TRUE(s.get_value(2, &v));
        EXPECT_EQ(v, QNumber(1L, 4L));
        ASSERT_TRUE(s.get_value(7, &v));
        EXPECT_TRUE(v.is_zero());
    }
}

// The temporary bounds that put a value on one side of a disequality are
// gone after the adjustment and after a build; a derived solver's delta hook
// is asked once, and a delta that can never separate two values ends the
// build with the too-many-iterations error.
TEST(LaSolver, ModelTemporaryBoundsAndDeltaHook)
{
    InvariantChecks on;
    std::vector<Equation> none;
    QNumber v;
    {
        Solver s(false, 0);
        s.tell_lower_bound(1, 1, DNumber(0, 0));
        s.tell_upper_bound(2, 1, DNumber(1, 0));
        s.tell_diseq_bound(3, 1, DNumber(0, 0));
        ASSERT_TRUE(s.push_constraint(1) && s.push_constraint(2) && s.push_constraint(3) && s.check(false));
        s.adjust_model_for_disequalities();
        EXPECT_NE(s.current_value(1).to_str(), "<0,0>");
        EXPECT_EQ(s.bounds(1).lower().to_str(), "<0,0>");
        EXPECT_EQ(s.bounds(1).upper().to_str(), "<1,0>");
        s.build_model(none);
        EXPECT_EQ(s.bounds(1).lower().to_str(), "<0,0>");
        EXPECT_EQ(s.bounds(1).upper().to_str(), "<1,0>");
    }
    {
        struct ZeroDelta : Solver {
            ZeroDelta() : Solver(false, 0) {}
            int asked = 0;
            void set_delta_value(QNumber &d) override
            {
                ++asked;
                d = QNumber(0L);
            }
        } s;
        // x1 = delta and x2 = 0 coincide at every halving of delta = 0.
        s.tell_lower_bound(1, 1, DNumber(0, 1));
        s.tell_lower_bound(2, 2, DNumber(0, 0));
        ASSERT_TRUE(s.push_constraint(1) && s.push_constraint(2) && s.check(false));
        try {
            s.build_model(none);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "build_model: too many iterations");
        }
        EXPECT_EQ(s.asked, 1);
        ASSERT_TRUE(s.get_value(1, &v));
        EXPECT_TRUE(v.is_zero());
    }
}

// The side search of the disequalities: the margin from the equations'
// delta parts, the side tried first, a first side that tightens nothing,
// and a second disequality that fails on both sides under the first one's
// first side, so that the first one turns to its other side.
TEST(LaSolver, DisequalitySidesAreSearchedWithBacktracking)
{
    InvariantChecks on;
    std::vector<int> out;
    {
        // x2 = 3 delta and x3 = -delta/4 give the margin delta/8 (3 is not
        // below 1; x1 = 0 has no delta part).
        Solver s(false, 0);
        s.tell_lower_bound(1, 1, DNumber(0, 0));
        s.tell_upper_bound(2, 1, DNumber(10, 0));
        s.tell_equal_bound(3, 2, DNumber(QNumber(0L), QNumber(3L)));
        s.tell_equal_bound(4, 3, DNumber(QNumber(0L), QNumber(-1L, 4L)));
        s.tell_diseq_bound(5, 1, DNumber(0, 0));
        for (int c = 1; c <= 5; ++c) ASSERT_TRUE(s.push_constraint(c));
        ASSERT_TRUE(s.check(true));
        std::vector<Equation> eqs(3);
        for (int v = 1; v <= 3; ++v) eqs[v - 1].add_var(QNumber(1L), v);
        s.deduction_level_ = 2;
        s.adjust_model_for_disequalities(eqs, out);
        EXPECT_EQ(s.deduction_level_, 2);
        EXPECT_EQ(out, std::vector<int>{1});
        EXPECT_EQ(s.bounds(1).lower().to_str(), "<0,1/8>");
        EXPECT_EQ(s.current_value(1).to_str(), "<0,1/8>");
    }
    {
        // x1 in [-delta, delta], x1 != 0 and x1 != delta, x1 at 0: x1 >= delta
        // holds, but then x1 != delta has no side; x1 <= -delta is taken
        // instead, and x1 <= 0 tightens nothing for the second one.
        Solver s(false, 0);
        s.tell_lower_bound(1, 1, DNumber(0, -1));
        s.tell_upper_bound(2, 1, DNumber(0, 1));
        s.tell_diseq_bound(3, 1, DNumber(0, 0));
        s.tell_diseq_bound(4, 1, DNumber(0, 1));
        for (int c = 1; c <= 4; ++c) ASSERT_TRUE(s.push_constraint(c));
        ASSERT_TRUE(s.check(true));
        size_t height = s.bounds(1).height();
        out.clear();
        s.adjust_model_for_disequalities(out, DNumber(0, 1));
        EXPECT_EQ(out, std::vector<int>{1});
        EXPECT_EQ(s.bounds(1).height(), height + 1);
        EXPECT_EQ(s.bounds(1).upper().to_str(), "<0,-1>");
        EXPECT_EQ(s.current_value(1).to_str(), "<0,-1>");
    }
}

// x3 = x1 + x2 <= 1/2 with x1 integral in [0, 2], x2 rational in [-5, 0],
// and x3 != 0 at x1 = x2 = 0: the check that leaves the disequality to the model
// (as after an integral assignment) lets building the model meet it. The
// first side (x3 > 0) can only raise x1, by an infinitesimal, which a caller
// that reads the integer variables off this assignment cannot take: with x1
// kept, the other side, which lowers x2, is taken.
TEST(LaSolver, DisequalitiesOfTheModelKeepIntegralVariables)
{
    InvariantChecks on;
    struct Keep1 : IntVarPredicate {
        bool operator()(int v) const override { return v == 1; }
    };
    for (int keep = 0; keep < 2; ++keep) {
        Solver s(false, 0);
        s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
        s.tell_lower_bound(1, 1, DNumber(0, 0));
        s.tell_upper_bound(2, 1, DNumber(2, 0));
        s.tell_lower_bound(3, 2, DNumber(-5, 0));
        s.tell_upper_bound(4, 2, DNumber(0, 0));
        s.tell_upper_bound(5, 3, DNumber(QNumber(1L) / QNumber(2L), 0));
        s.tell_diseq_bound(6, 3, DNumber(0, 0));
        for (int c = 1; c <= 6; ++c) ASSERT_TRUE(s.push_constraint(c));
        ASSERT_TRUE(s.check(true));
        ASSERT_EQ(s.current_value(3).to_str(), "<0,0>");
        Keep1 k;
        std::vector<Equation> none;
        s.build_model(none, keep ? &k : nullptr);
        QNumber x1, x2, x3;
        ASSERT_TRUE(s.get_value(1, &x1) && s.get_value(2, &x2) && s.get_value(3, &x3));
        EXPECT_NE(x3, QNumber(0L));
        EXPECT_EQ(x1 + x2, x3);
        // Unkept, x1 is what the first side gave it (0 < x1 < 1).
        EXPECT_EQ(x1.is_integer(), keep == 1) << x1.to_str();
        if (keep) {
            EXPECT_EQ(x1, QNumber(0L)) << x1.to_str();
        }
    }
}

// x3 = x1 + x2 >= -5 with x3 kept integral at 0, x1 != 0 on the non-basic
// x1 and x2 in [-5, 5]: either side moves x1 by an infinitesimal and, through the row,
// x3 with it. Holding x3 at 0 makes the simplex move x2 instead; refusing
// both sides would leave x1 = 0 against its disequality.
TEST(LaSolver, DisequalitiesOfTheModelMoveTheOtherVariablesOfAKeptRow)
{
    InvariantChecks on;
    struct Keep3 : IntVarPredicate {
        bool operator()(int v) const override { return v == 3; }
    };
    for (bool proofs : {false, true}) {
        Solver s(proofs, 0);
        s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
        s.tell_diseq_bound(1, 1, DNumber(0, 0));
        s.tell_lower_bound(2, 2, DNumber(-5, 0));
        s.tell_upper_bound(3, 2, DNumber(5, 0));
        s.tell_lower_bound(4, 3, DNumber(-5, 0));
        for (int c = 1; c <= 4; ++c) ASSERT_TRUE(s.push_constraint(c));
        ASSERT_TRUE(s.check(false));
        ASSERT_EQ(s.current_value(1).to_str(), "<0,0>");
        Keep3 k;
        std::vector<Equation> none;
        s.build_model(none, &k);
        QNumber x1, x2, x3;
        ASSERT_TRUE(s.get_value(1, &x1) && s.get_value(2, &x2) && s.get_value(3, &x3));
        EXPECT_NE(x1, QNumber(0L));
        EXPECT_EQ(x1 + x2, x3);
        // Integral over the delta-rationals, whatever delta the model took.
        DNumber a3;
        ASSERT_TRUE(s.get_abstract_value(3, &a3));
        EXPECT_TRUE(a3.delta_part().is_zero() && a3.value_part().is_integer()) << a3.to_str();
        // The held bounds are gone: x3 may move again.
        s.tell_lower_bound(5, 3, DNumber(2, 0));
        ASSERT_TRUE(s.push_constraint(5));
        EXPECT_TRUE(s.check(false));
        EXPECT_EQ(s.current_value(3).to_str(), "<2,0>");
    }
}

// The same with x3 unconstrained, so eliminated at the first check: its
// value follows its equation, and x1 moving alone would give it a fraction.
// It comes back into the tableau to be held, and x2 moves instead.
TEST(LaSolver, DisequalitiesOfTheModelKeepEliminatedIntegralVariables)
{
    InvariantChecks on;
    struct Keep3 : IntVarPredicate {
        bool operator()(int v) const override { return v == 3; }
    };
    Solver s(false, 0);
    s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
    s.tell_diseq_bound(1, 1, DNumber(0, 0));
    s.tell_lower_bound(2, 2, DNumber(-5, 0));
    s.tell_upper_bound(3, 2, DNumber(5, 0));
    for (int c = 1; c <= 3; ++c) ASSERT_TRUE(s.push_constraint(c));
    ASSERT_TRUE(s.check(false));
    ASSERT_TRUE(s.tableau().is_eliminated(3));
    Keep3 k;
    std::vector<Equation> none;
    s.build_model(none, &k);
    QNumber x1, x2, x3;
    ASSERT_TRUE(s.get_value(1, &x1) && s.get_value(2, &x2) && s.get_value(3, &x3));
    EXPECT_NE(x1, QNumber(0L));
    EXPECT_EQ(x1 + x2, x3);
    DNumber a3;
    ASSERT_TRUE(s.get_abstract_value(3, &a3));
    EXPECT_TRUE(a3.delta_part().is_zero() && a3.value_part().is_integer()) << a3.to_str();
}

TEST(LaSolver, TrivialImplications)
{
    InvariantChecks on;
    Solver s(false, 0);
    s.deduction_level_ = 2;
    s.tell_upper_bound(1, 1, DNumber(3, 0));
    s.tell_upper_bound(2, 1, DNumber(5, 0));
    s.tell_diseq_bound(3, 1, DNumber(4, 0));
    s.tell_upper_bound(4, 1, DNumber(3, -1));
    s.tell_upper_bound(5, 1, DNumber(3, 0));
    s.tell_lower_bound(6, 1, DNumber(7, 0));
    ASSERT_TRUE(s.push_constraint(1));
    std::vector<int> implied;
    for (size_t i = 0; i < s.num_implied_; ++i) {
        implied.push_back(s.implied_[i].first);
        EXPECT_EQ(s.implied_[i].second.reason, std::vector<int>{1});
    }
    EXPECT_EQ(implied, (std::vector<int>{2, 3, 5}));
    s.pop_constraint();
    EXPECT_EQ(s.num_implied_, 0u);
    EXPECT_EQ(s.next_implied_, 0u);
}

TEST(LaSolver, TrivialImplicationsOfEqualitiesProofsAndFlags)
{
    InvariantChecks on;
    auto implied_by_push = [](Solver &s, int c) {
        s.deduction_level_ = 2;
        EXPECT_TRUE(s.push_constraint(c));
        std::vector<int> out;
        for (size_t i = 0; i < s.num_implied_; ++i) out.push_back(s.implied_[i].first);
        return out;
    };
    {
        // With proofs a disequality is never recorded.
        Solver s(true, 0);
        s.tell_upper_bound(1, 1, DNumber(3, 0));
        s.tell_upper_bound(2, 1, DNumber(5, 0));
        s.tell_diseq_bound(3, 1, DNumber(4, 0));
        EXPECT_EQ(implied_by_push(s, 1), std::vector<int>{2});
        proof::Proof *p = s.get_implication_proof(2);
        EXPECT_NE(p, nullptr);
        // A negative index names the implication handed out last.
        s.next_implied_ = 1;
        proof::Proof *last = s.get_implication_proof(-1);
        EXPECT_EQ(p, last);
        EXPECT_EQ(nullptr, s.get_implication_proof(3));
        proof::release(last);
        proof::release(p);
    }
    {
        // x = 2 implies x >= 1, x = 2, x <= 2 and x != 7 once, not x >= 3.
        Solver s(false, 0);
        s.tell_equal_bound(1, 1, DNumber(2, 0));
        s.tell_lower_bound(2, 1, DNumber(1, 0));
        s.tell_equal_bound(3, 1, DNumber(2, 0));
        s.tell_upper_bound(4, 1, DNumber(2, 0));
        s.tell_diseq_bound(5, 1, DNumber(7, 0));
        s.tell_lower_bound(6, 1, DNumber(3, 0));
        EXPECT_EQ(implied_by_push(s, 1), (std::vector<int>{2, 3, 4, 5}));
    }
    {
        // A never-deducible constraint is not recorded.
        Solver s(false, 0);
        s.tell_upper_bound(1, 1, DNumber(3, 0));
        s.tell_upper_bound(2, 1, DNumber(5, 0));
        s.constraint(2).flags |= RangeConstraint::FLAG_NEVER_DEDUCIBLE;
        EXPECT_TRUE(implied_by_push(s, 1).empty());
    }
    {
        // x != 5 at x = 5 without bounds: the first side succeeds, and the
        // value is left at 5.
        Solver s(false, 0);
        s.tell_lower_bound(1, 1, DNumber(5, 0));
        s.tell_diseq_bound(2, 1, DNumber(5, 0));
        ASSERT_TRUE(s.push_constraint(1));
        s.pop_constraint();
        ASSERT_TRUE(s.push_constraint(2));
        EXPECT_TRUE(s.check(false));
        EXPECT_EQ(s.current_value(1).to_str(), "<5,0>");
    }
}

TEST(LaSolver, RangeImplicationsOfARow)
{
    InvariantChecks on;
    // x3 = 2 x1 - x2, x1 in [0, 1], x2 in [1, 3]: x3 in [-3, 1].
    Solver s(false, 0);
    s.deduction_level_ = 2;
    s.tell_equation(-1, row(3, {{1, 2}, {2, -1}}));
    s.tell_lower_bound(1, 1, DNumber(0, 0));
    s.tell_upper_bound(2, 1, DNumber(1, 0));
    s.tell_lower_bound(3, 2, DNumber(1, 0));
    s.tell_upper_bound(4, 2, DNumber(3, 0));
    s.tell_upper_bound(5, 3, DNumber(1, 0));
    s.tell_upper_bound(6, 3, DNumber(2, 0));
    s.tell_upper_bound(7, 3, DNumber(0, 0));
    for (int c = 1; c <= 4; ++c) ASSERT_TRUE(s.push_constraint(c));
    ASSERT_TRUE(s.initialize());
    ASSERT_TRUE(s.try_range_implications(3));
    std::vector<int> implied;
    for (size_t i = 0; i < s.num_implied_; ++i) implied.push_back(s.implied_[i].first);
    EXPECT_EQ(implied, (std::vector<int>{5, 6}));
    EXPECT_EQ(sorted(s.implied_[0].second.reason), (std::vector<int>{2, 3}));
    // Implied once: a second pass adds nothing; the pop of the last bound
    // withdraws both, and the bound pushed again implies them again.
    ASSERT_TRUE(s.try_range_implications(3));
    EXPECT_EQ(s.num_implied_, 2u);
    EXPECT_EQ(s.pop_constraint(), 4);
    EXPECT_EQ(s.num_implied_, 0u);
    ASSERT_TRUE(s.push_constraint(4));
    ASSERT_TRUE(s.try_range_implications(3));
    EXPECT_EQ(s.num_implied_, 2u);
}

// The same row with an asserted bound of x3 that its range contradicts
// (x3 >= 2 against U = 1), and a disequality implied only while its side of
// the range does not pass x3's own bound.
TEST(LaSolver, RangeConflictsAndImpliedDisequalities)
{
    InvariantChecks on;
    auto make = [](Solver &s) {
        s.deduction_level_ = 2;
        s.tell_equation(-1, row(3, {{1, 2}, {2, -1}}));
        s.tell_lower_bound(1, 1, DNumber(0, 0));
        s.tell_upper_bound(2, 1, DNumber(1, 0));
        s.tell_lower_bound(3, 2, DNumber(1, 0));
        s.tell_upper_bound(4, 2, DNumber(3, 0));
        for (int c = 1; c <= 4; ++c) ASSERT_TRUE(s.push_constraint(c));
    };
    {
        Solver s(false, 0);
        make(s);
        s.tell_upper_bound(5, 3, DNumber(1, 0));
        s.tell_lower_bound(8, 3, DNumber(2, 0));
        ASSERT_TRUE(s.push_constraint(8));
        ASSERT_TRUE(s.initialize());
        EXPECT_FALSE(s.try_range_implications(3));
        EXPECT_TRUE(s.in_conflict());
        EXPECT_EQ(s.conflict_, (std::vector<int>{2, 3, 8}));
        EXPECT_EQ(s.num_implied_, 0u);
    }
    // x3 != -5 lies below L = -3: implied once x3 >= -3 is asserted, not
    // while x3 has no lower bound (L would be above it).
    for (bool bounded : {false, true}) {
        SCOPED_TRACE(bounded);
        Solver s(false, 0);
        make(s);
        // Told after the bound, so that the push does not imply it first.
        if (bounded) {
            s.tell_lower_bound(8, 3, DNumber(-3, 0));
            ASSERT_TRUE(s.push_constraint(8));
        }
        s.tell_diseq_bound(5, 3, DNumber(-5, 0));
        ASSERT_TRUE(s.initialize());
        ASSERT_TRUE(s.try_range_implications(3));
        ASSERT_EQ(s.num_implied_, bounded ? 1u : 0u);
        if (bounded) {
            EXPECT_EQ(s.implied_[0].first, 5);
            EXPECT_EQ(s.implied_[0].second.reason, (std::vector<int>{1, 4}));
        }
    }
}

// x3 = x1 + x2 with x1 = 1 by one equality constraint: that constraint gives
// both bounds of x1 and stands once in a reason of both sides. x3 = 3 is
// implied only when x2 is fixed too (L = U) and only without proofs; x2
// unbounded above leaves the upper side infinite.
TEST(LaSolver, RangeImplicationsOfEqualitiesAndUnboundedSides)
{
    InvariantChecks on;
    for (bool proofs : {false, true}) {
        for (bool fixed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "proofs " << proofs << " fixed " << fixed);
            Solver s(proofs, 0);
            s.deduction_level_ = 2;
            s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
            s.tell_equal_bound(1, 1, DNumber(1, 0));
            s.tell_lower_bound(2, 2, DNumber(2, 0));
            s.tell_upper_bound(3, 2, DNumber(2, 0));
            s.tell_equal_bound(4, 3, DNumber(3, 0));
            s.tell_upper_bound(5, 3, DNumber(100, 0));
            s.tell_lower_bound(6, 3, DNumber(3, 0));
            ASSERT_TRUE(s.push_constraint(1));
            ASSERT_TRUE(s.push_constraint(2));
            if (fixed) {
                ASSERT_TRUE(s.push_constraint(3));
            }
            ASSERT_TRUE(s.initialize());
            ASSERT_TRUE(s.try_range_implications(3));
            std::vector<int> implied;
            for (size_t i = 0; i < s.num_implied_; ++i) implied.push_back(s.implied_[i].first);
            std::vector<int> want;
            if (fixed && !proofs) want.push_back(4);
            if (fixed) want.push_back(5);
            want.push_back(6);
            EXPECT_EQ(implied, want);
            for (size_t i = 0; i < s.num_implied_; ++i) {
                const std::vector<int> &reason = s.implied_[i].second.reason;
                EXPECT_EQ(std::count(reason.begin(), reason.end(), 1), 1);
            }
            if (fixed && !proofs) {
                EXPECT_EQ(s.implied_[0].second.reason, (std::vector<int>{1, 2, 3}));
            }
        }
    }
}

// Random bound sets over rows of three variables, pushed, checked and popped
// in stack order.
TEST(LaSolver, RandomBoundSetsAgreeWithFourierMotzkin)
{
    InvariantChecks on;
    std::mt19937 rng(1234);
    int sat = 0, unsat = 0;
    for (int round = 0; round < 300; ++round) {
        const int nbase = 3, nrows = 3;
        bool proofs = rng() % 4 == 0;
        Solver s(proofs, 0);
        s.deduction_level_ = rng() % 3;
        if (rng() % 3 == 0) s.pivoting_greedy_threshold_ = 1 + rng() % 3;
        std::vector<std::map<int, QNumber>> defs(nbase + nrows + 1);
        for (int v = 1; v <= nbase; ++v) defs[v][v] = QNumber(1L);
        for (int j = 0; j < nrows; ++j) {
            int sv = nbase + 1 + j;
            Equation e;
            for (int v = 1; v <= nbase; ++v) {
                long a = static_cast<long>(rng() % 5) - 2;
                if (a != 0) {
                    e.add_var(QNumber(a), v);
                    defs[sv][v] = QNumber(a);
                }
            }
            if (e.empty()) {
                e.add_var(QNumber(1L), 1);
                defs[sv][1] = QNumber(1L);
            }
            e.add_var(QNumber(-1L), sv);
            e.set_basic_var(sv);
            s.tell_equation(-(j + 1), e);
        }
        const int ncons = 10;
        std::vector<lraref::Constraint> ref(ncons + 1);
        for (int c = 1; c <= ncons; ++c) {
            int v = 1 + static_cast<int>(rng() % (nbase + nrows));
            int kind = 1 + static_cast<int>(rng() % 4);
            if (kind == 4 && rng() % 2) kind = 1 + static_cast<int>(rng() % 3);
            long b = static_cast<long>(rng() % 7) - 3;
            int strict = kind == 1 || kind == 3 ? static_cast<int>(rng() % 2) : 0;
            DNumber bound(QNumber(b, 1 + static_cast<long>(rng() % 2)), kind == 1 ? strict : -strict);
            s.do_tell_bound(c, v, bound, kind);
            ref[c].coeffs = defs[v];
            ref[c].rhs = bound.value_part();
            ref[c].op = kind == 1 ? (strict ? 5 : 4) : kind == 2 ? 2 : kind == 3 ? (strict ? 0 : 1) : 3;
        }
        std::vector<int> pushed;
        for (int step = 0; step < 12; ++step) {
            int c = 1 + static_cast<int>(rng() % ncons);
            if (std::find(pushed.begin(), pushed.end(), c) != pushed.end()) continue;
            pushed.push_back(c);
            bool ok = s.push_constraint(c);
            if (ok && rng() % 2) ok = s.check(true);
            if (ok && rng() % 2) ok = s.check(false);
            std::vector<lraref::Constraint> active;
            for (int p : pushed) active.push_back(ref[p]);
            if (!ok) {
                ++unsat;
                ASSERT_FALSE(lraref::satisfiable(active)) << "round " << round;
                std::vector<lraref::Constraint> core;
                for (int p : s.conflict_) {
                    ASSERT_TRUE(std::find(pushed.begin(), pushed.end(), p) != pushed.end()) << "round " << round;
                    core.push_back(ref[p]);
                }
                ASSERT_FALSE(lraref::satisfiable(core)) << "round " << round;
                if (proofs) proof::release(s.get_conflict_proof());
            } else if (s.check(false)) {
                ++sat;
                ASSERT_TRUE(lraref::satisfiable(active)) << "round " << round;
                std::vector<Equation> none;
                s.build_model(none);
                std::map<int, QNumber> model;
                for (int v = 1; v <= nbase + nrows; ++v) {
                    QNumber q;
                    if (s.get_value(v, &q)) model[v] = q;
                }
                for (int v = nbase + 1; v <= nbase + nrows; ++v) {
                    QNumber sum;
                    for (auto &e : defs[v]) sum += e.second * model[e.first];
                    ASSERT_EQ(sum, model[v]) << "row of x" << v << " in round " << round;
                }
                for (const auto &a : active) {
                    std::map<int, QNumber> m = model;
                    ASSERT_TRUE(lraref::holds(a, m)) << "round " << round;
                }
            } else {
                ++unsat;
                ASSERT_FALSE(lraref::satisfiable(active)) << "round " << round;
                std::vector<lraref::Constraint> core;
                for (int p : s.conflict_) core.push_back(ref[p]);
                ASSERT_FALSE(lraref::satisfiable(core)) << "round " << round;
                ok = false;
            }
            // Pop a few (at least one after a conflict).
            size_t k = ok ? rng() % 2 : 1 + rng() % pushed.size();
            for (size_t i = 0; i < k && !pushed.empty(); ++i) {
                s.pop_constraint();
                pushed.pop_back();
            }
        }
    }
    EXPECT_GT(sat, 100);
    EXPECT_GT(unsat, 100);
}

TEST(LaSolver, DebugOutputs)
{
    Solver s(false, 0);
    std::ostringstream o1;
    s.debug_dump_smtlib(o1);
    EXPECT_EQ(o1.str(), "(set-logic QF_LRA)\n(declare-const epsilon Real)\n(assert (> epsilon 0))\n(check-sat)\n");
    std::vector<std::pair<std::string, std::string>> st;
    s.get_stats(st);
    EXPECT_EQ(st.size(), 2u);
    s.tell_equation(-1, row(3, {{1, 1}, {2, 1}}));
    s.tell_lower_bound(1, 1, DNumber(1, 1));
    s.tell_lower_bound(2, 2, DNumber(0, 0));
    s.tell_lower_bound(3, 3, DNumber(0, 0));
    ASSERT_TRUE(s.initialize());
    std::ostringstream o2;
    s.print_stats(o2);
    EXPECT_EQ(o2.str(), "Num of rows in the tableau: 1\nNum of variables: 3\nAvg num of variables in a row: 3\nMax num "
                        "of variables in a row: 3\nProblem density: 1\nNum of pivot operations: 0\n");
    std::ostringstream o3;
    s.debug_dump_smtlib(o3);
    EXPECT_NE(o3.str().find("(assert (= x3 (+ (* (/ 1 1) x1) (* (/ 1 1) x2))))"), std::string::npos);
    // Told but not pushed: every bound is infinite and none is asserted.
    EXPECT_EQ(o3.str().find("(assert (>="), std::string::npos);
    ASSERT_TRUE(s.push_constraint(1));
    ASSERT_TRUE(s.push_constraint(2));
    std::ostringstream o4;
    s.debug_dump_smtlib(o4);
    EXPECT_NE(o4.str().find("(assert (>= x1 (+ (/ 1 1) (* epsilon (/ 1 1)))))\n"), std::string::npos);
    EXPECT_EQ(o4.str().find("(assert (<="), std::string::npos);
    std::ostringstream o5;
    s.dump_debug_status(o5);
    EXPECT_NE(o5.str().find("\nCONSTRAINTS ON STACK:\n2, 2\n1, 1\n\nLA SOLVER, END DEBUG STATUS\n\n"), std::string::npos);
    EXPECT_EQ(VariableBounds().to_str(), "{ <-1,0,-INF,+INF> } ");
}

} // namespace
} // namespace la
} // namespace trux
