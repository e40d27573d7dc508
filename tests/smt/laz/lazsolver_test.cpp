// The integer solver on a simplex of its own: the integrality test and its
// cached verdict, the hand-over of equality conflicts, numeral terms,
// branch-and-bound lemmas and the bookkeeping of reusable fresh variables.
#include "smt/laz/lazsolver.h"

#include "smt/la/constraintmapper.h"
#include "smt/la/lazproof.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trux {
namespace laz {

struct LazSolverTestAccess {
    static TermMapperFreshVarProvider &provider(Solver &s) { return *s.fresh_var_provider_; }
    static const std::vector<int> &fractional(Solver &s) { return s.fractional_vars_; }
    static lbool ibb_init(Solver &s) { return s.internal_bb_init(Solver::LitSet()); }
    static void ibb_deinit(Solver &s) { s.internal_bb_deinit(); }
    static const std::vector<std::pair<int, std::vector<int>>> &groups(Solver &s) { return s.redundant_groups_; }
    static void set_bb_lemmas(Solver &s, uint64_t n) { s.num_bb_lemmas_ = n; }
    static void set_integral_state(Solver &s, int st) { s.integral_state_ = st; }
    static void add_redundant_group(Solver &s, int c) { s.redundant_groups_.push_back({c, {c}}); }
};

namespace {

struct IntegerSolver : ::testing::Test {
    TermManager mgr;
    Configuration cfg;
    la::LinearTermMapper tm{&mgr};
    la::ConstraintMapper cm{&tm};
    la::Solver simplex{false, 0};
    Solver z{&cfg.theory.la, &mgr, nullptr, &simplex, &tm, &cm};

    const Term_ *var(const char *name, bool integer = true)
    {
        return mgr.make_constant(mgr.make_symbol(name, integer ? mgr.int_type : mgr.real_type));
    }
    const Term_ *num(long n, long d = 1) { return mgr.make_number(QNumber(n, d)); }
    // Tells and pushes an atom (negated when neg) and checks the simplex
    // (approximately when approx: disequalities are left to the model).
    int assert_atom(const Term_ *atom, bool neg = false, bool approx = false)
    {
        la::LinearTerm lt;
        int c = tm.map_term(atom, neg, &lt, true);
        // Told as rational constraints: the simplex keeps fractional values.
        cm.tell_constraint(&simplex, c, lt, false, nullptr);
        simplex.push_constraint(c);
        EXPECT_TRUE(simplex.check(approx)) << lt << " " << c;
        z.notify_pushed_constraint(c);
        return c;
    }
    int var_of(const Term_ *t)
    {
        for (int v : cm.get_all_vars())
            if (tm.term(v) == t) return v;
        return -1;
    }
};

TEST_F(IntegerSolver, EmptyProblemIsIntegral)
{
    EXPECT_TRUE(z.model_is_integral(true));
    EXPECT_EQ(z.integral_state(), 2);
    Solver fresh(&cfg.theory.la, &mgr, nullptr, &simplex, &tm, &cm);
    EXPECT_TRUE(fresh.model_is_integral(false));
    EXPECT_EQ(fresh.integral_state(), 1);
}

// x - y = 0 and x + y = 5 give x = y = 5/2; w - r = 0 with the real r in
// (3, 7/2] gives w a fractional value (3 + delta at its strict bound); the
// real variables r and q (q = 1/2) are never candidates.
TEST_F(IntegerSolver, IntegralityTestIgnoresRealsAndCountsDelta)
{
    const Term_ *x = var("x"), *y = var("y"), *w = var("w"), *r = var("r", false), *q = var("q", false);
    const Term_ *minus1 = num(-1);
    assert_atom(mgr.make_equal(mgr.make_plus(x, mgr.make_times(minus1, y)), num(0)));
    assert_atom(mgr.make_equal(mgr.make_plus(x, y), num(5)));
    assert_atom(mgr.make_equal(mgr.make_plus(w, mgr.make_times(minus1, r)), num(0)));
    assert_atom(mgr.make_leq(r, num(3)), true);
    assert_atom(mgr.make_leq(r, num(7, 2)));
    assert_atom(mgr.make_leq(q, num(1, 2)));
    assert_atom(mgr.make_leq(num(1, 2), q));
    EXPECT_FALSE(z.model_is_integral(true));
    std::vector<int> f = LazSolverTestAccess::fractional(z);
    std::sort(f.begin(), f.end());
    std::vector<int> want{var_of(x), var_of(y), var_of(w)};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(f, want);
    EXPECT_EQ(z.integral_state(), 0);
    EXPECT_FALSE(z.model_is_integral(false));
}

// The quick verdict stands (no scan) until a push puts the simplex in
// conflict or breaks the model.
TEST_F(IntegerSolver, QuickVerdictStandsUntilAPushBreaksTheModel)
{
    const Term_ *x = var("x");
    assert_atom(mgr.make_leq(x, num(2)));
    assert_atom(mgr.make_leq(num(2), x));
    ASSERT_TRUE(z.model_is_integral(false));
    EXPECT_NE(z.integral_state(), 0);
    EXPECT_TRUE(z.model_is_integral(false));
    la::LinearTerm lt;
    int c = tm.map_term(mgr.make_leq(num(3), x), false, &lt, true);
    cm.tell_constraint(&simplex, c, lt, true, nullptr);
    simplex.push_constraint(c);
    EXPECT_FALSE(simplex.check(false));
    z.notify_pushed_constraint(c);
    EXPECT_EQ(z.integral_state(), 0);
}

// x + y = 1 and x + y = 2: the equalities have no integer solution; the
// conflict names both, once.
TEST_F(IntegerSolver, ConflictsAreHandedOverOnce)
{
    const Term_ *x = var("x"), *y = var("y");
    std::vector<int> out{42};
    EXPECT_FALSE(z.get_conflict(&out));
    EXPECT_EQ(out, std::vector<int>{42});
    int c1 = assert_atom(mgr.make_equal(mgr.make_plus(x, y), num(1)));
    la::LinearTerm lt;
    int c2 = tm.map_term(mgr.make_equal(mgr.make_plus(x, y), num(2)), false, &lt, true);
    cm.tell_constraint(&simplex, c2, lt, true, nullptr);
    simplex.push_constraint(c2);
    EXPECT_FALSE(z.check_equalities());
    ASSERT_TRUE(z.get_conflict(&out));
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (std::vector<int>{std::min(c1, c2), std::max(c1, c2)}));
    std::vector<int> again{7};
    EXPECT_FALSE(z.get_conflict(&again));
    EXPECT_EQ(again, std::vector<int>{7});
    std::vector<std::pair<std::string, std::string>> stats;
    z.get_stats(stats);
    ASSERT_EQ(stats.size(), 8u);
    EXPECT_EQ(stats[0], (std::pair<std::string, std::string>{"num equational conflicts", "1"}));
    EXPECT_EQ(stats[7].first, "num extended branch and bound lemmas");
}

// With proofs on, a bound that substitution through an eliminated equality
// makes false (x = 2y + 1 against x <= 2y) is a conflict whose node holds
// the literals of its constraints.
TEST_F(IntegerSolver, ConflictProofCopiesTheConflictClause)
{
    Configuration cfg2;
    cfg2.proof_generation = true;
    la::LinearTermMapper tm2{&mgr};
    la::ConstraintMapper cm2{&tm2};
    la::Solver s2{false, 0};
    Solver z2{&cfg2.theory.la, &mgr, nullptr, &s2, &tm2, &cm2};
    const Term_ *x = var("x"), *y = var("y");
    const Term_ *eq = mgr.make_equal(x, mgr.make_plus(mgr.make_times(num(2), y), num(1)));
    const Term_ *bound = mgr.make_leq(x, mgr.make_times(num(2), y));
    for (const Term_ *a : {eq, bound}) {
        la::LinearTerm lt;
        int c = tm2.map_term(a, false, &lt, true);
        cm2.tell_constraint(&s2, c, lt, false, nullptr);
        s2.push_constraint(c);
        z2.notify_pushed_constraint(c);
    }
    Solver::LitSet skip;
    ASSERT_TRUE(z2.check_equalities());
    ASSERT_EQ(z2.check_substitute_equalities(skip, false), l_False);
    std::vector<int> out;
    ASSERT_TRUE(z2.get_conflict(&out));
    proof::Proof *p = z2.get_conflict_proof();
    auto *zc = dynamic_cast<LaZConflict *>(p);
    ASSERT_TRUE(zc);
    std::vector<TheoryLit> want;
    for (int c : out) want.push_back(tm2.constraint_to_lit(c));
    ASSERT_EQ(want.size(), 2u);
    EXPECT_NE(want[0], want[1]);
    EXPECT_EQ(zc->conflict_lits, want);
    proof::release(p);
}

// An internal branch-and-bound node takes over the references it is given:
// releasing it gives them back, and a child the producer shared survives.
TEST(IntegerProofNodes, InternalBranchNodeTakesOverItsChildren)
{
    proof::Proof *kept = new la::LaHyp(3, 0);
    proof::Proof *owned = new la::LaHyp(4, 0);
    owned->incref(); // the test's own look at it
    la::LinearTerm t;
    auto *bb = new LaZInternalBBProof(proof::share(kept), owned, 1, 2, t, t);
    EXPECT_EQ(kept->refcount(), 2);
    EXPECT_EQ(owned->refcount(), 2);
    proof::release(bb);
    EXPECT_EQ(kept->refcount(), 1);
    EXPECT_EQ(owned->refcount(), 1);
    proof::release(kept);
    proof::release(owned);
}

// The integer equation of a constraint clears the denominators; over a
// variable of real type there is none, and the null answer is cached.
TEST_F(IntegerSolver, IntegerEquationsOfConstraints)
{
    const Term_ *x = var("x"), *y = var("y"), *r = var("r", false);
    la::LinearTerm lt;
    int c = tm.map_term(mgr.make_leq(mgr.make_plus(mgr.make_times(num(1, 2), x), mgr.make_times(num(1, 3), y)), num(1)),
                        false, &lt, true);
    Equation *e = z.get_equation(c);
    ASSERT_NE(e, nullptr);
    std::vector<std::string> coeffs;
    for (const la::Equation::VarCoeff &vc : *e) coeffs.push_back(tm.term(vc.var) == x ? "x" + vc.coeff.to_str() : "y" + vc.coeff.to_str());
    std::sort(coeffs.begin(), coeffs.end());
    EXPECT_EQ(coeffs, (std::vector<std::string>{"x3", "y2"}));
    EXPECT_EQ(e->get_const().to_str(), "-6");
    EXPECT_EQ(z.get_equation(c), e);
    int d = tm.map_term(mgr.make_leq(mgr.make_plus(x, r), num(1)), false, &lt, true);
    EXPECT_EQ(z.get_equation(d), nullptr);
    EXPECT_EQ(z.get_equation(d), nullptr);
}

// x = 2y + 1 rewrites a bound on x into one on y, divided by 2 and rounded:
// x <= 4 and x < 4 give y <= 1 (3/2 rounded down), x >= 4 gives y >= 2
// (rounded up); the tightened bound is cached for the bound on x.
TEST_F(IntegerSolver, BoundsTightenedThroughEliminatedEqualities)
{
    const Term_ *x = var("x"), *y = var("y");
    struct Case {
        int op; // 0 <=, 1 <, 2 >=
        const char *tightened;
    } cases[] = {{0, "y <= 1"}, {1, "y <= 1"}, {2, "y >= 2"}};
    for (const Case &k : cases) {
        la::LinearTermMapper tm2{&mgr};
        la::ConstraintMapper cm2{&tm2};
        la::Solver s2{false, 0};
        Solver z2{&cfg.theory.la, &mgr, nullptr, &s2, &tm2, &cm2};
        auto push = [&](const Term_ *atom, bool neg) {
            la::LinearTerm lt;
            int c = tm2.map_term(atom, neg, &lt, true);
            cm2.tell_constraint(&s2, c, lt, false, nullptr);
            s2.push_constraint(c);
            EXPECT_TRUE(s2.check(false));
            z2.notify_pushed_constraint(c);
            return c;
        };
        push(mgr.make_equal(x, mgr.make_plus(mgr.make_times(num(2), y), num(1))), false);
        // x < 4 is the negation of 4 <= x.
        const Term_ *bound = k.op == 0 ? mgr.make_leq(x, num(4)) : mgr.make_leq(num(4), x);
        int b = push(bound, k.op == 1);
        ASSERT_TRUE(z2.check_equalities());
        // A bound whose literal is skipped is never tightened.
        Solver::LitSet skip_b;
        skip_b.insert(tm2.constraint_to_lit(b));
        EXPECT_EQ(z2.check_substitute_equalities(skip_b, false), l_Undef);
        EXPECT_LT(z2.find_in_tightening_cache(b), 0) << k.tightened;
        Solver::LitSet skip;
        EXPECT_EQ(z2.check_substitute_equalities(skip, false), l_Undef);
        int n = z2.find_in_tightening_cache(b);
        ASSERT_GT(n, 0) << k.tightened;
        const la::LinearTerm &nt = z2.get_linear_term(n);
        ASSERT_EQ(nt.eq.size(), 1u) << k.tightened;
        EXPECT_EQ(tm2.term(nt.eq.begin()->var), y) << k.tightened;
        // The tightened bound as a predicate on y, whatever its orientation.
        for (long v = -1; v <= 4; ++v) {
            QNumber lhs = nt.eq.begin()->coeff * QNumber(v);
            bool holds = nt.cmp == la::LinearTerm::LE   ? !nt.constant.less(lhs)
                         : nt.cmp == la::LinearTerm::LT ? lhs.less(nt.constant)
                         : nt.cmp == la::LinearTerm::GE ? !lhs.less(nt.constant)
                                                        : nt.constant.less(lhs);
            EXPECT_EQ(holds, k.op == 2 ? v >= 2 : v <= 1) << k.tightened << " at y = " << v;
        }
    }
}

// 2x + 2y = 1 fails the gcd test alone: the conflict is that equality. With
// eliminated equalities off the check leaves the system untouched.
TEST_F(IntegerSolver, EqualityWithoutIntegerSolution)
{
    const Term_ *x = var("x"), *y = var("y");
    int c = assert_atom(mgr.make_equal(mgr.make_plus(mgr.make_times(num(2), x), mgr.make_times(num(2), y)), num(1)));
    cfg.theory.la.laz_equality_elimination = false;
    EXPECT_TRUE(z.check_equalities());
    EXPECT_FALSE(z.dio().has_equation(c));
    cfg.theory.la.laz_equality_elimination = true;
    EXPECT_FALSE(z.check_equalities());
    std::vector<int> out;
    ASSERT_TRUE(z.get_conflict(&out));
    EXPECT_EQ(out, std::vector<int>{c});
}

// A lower and an upper bound that meet (2x + 2y = 1 as two bounds) enter
// the Diophantine system as an equality under the later bound, and its
// refutation names both bounds; with proofs only asserted equalities enter
// it, and the check finds no conflict there.
TEST_F(IntegerSolver, MeetingBoundsEnterAsAnEqualityWithoutProofs)
{
    for (bool proofs : {false, true}) {
        Configuration cfg2;
        cfg2.proof_generation = proofs;
        la::LinearTermMapper tm2{&mgr};
        la::ConstraintMapper cm2{&tm2};
        la::Solver s2{false, 0};
        Solver z2{&cfg2.theory.la, &mgr, nullptr, &s2, &tm2, &cm2};
        auto push = [&](const Term_ *atom) {
            la::LinearTerm lt;
            int c = tm2.map_term(atom, false, &lt, true);
            cm2.tell_constraint(&s2, c, lt, false, nullptr);
            s2.push_constraint(c);
            EXPECT_TRUE(s2.check(false));
            z2.notify_pushed_constraint(c);
            return c;
        };
        const Term_ *x = var("x"), *y = var("y");
        const Term_ *sum = mgr.make_plus(mgr.make_times(num(2), x), mgr.make_times(num(2), y));
        int lo = push(mgr.make_leq(num(1), sum));
        int hi = push(mgr.make_leq(sum, num(1)));
        EXPECT_EQ(z2.check_equalities(), proofs);
        EXPECT_FALSE(z2.dio().has_equation(lo));
        EXPECT_EQ(z2.dio().has_equation(hi), !proofs);
        std::vector<int> out;
        EXPECT_EQ(z2.get_conflict(&out), !proofs);
        std::sort(out.begin(), out.end());
        if (!proofs) {
            EXPECT_EQ(out, (std::vector<int>{std::min(lo, hi), std::max(lo, hi)}));
        }
    }
}

// Two bounds that pin a single variable (as the two branches of
// branch-and-bound lemmas x <= 3 and x >= 3 do) stay bounds: entering each
// such pin changed the Diophantine system, redid every tightening, and the
// IC3 refinement of ic3_mixed_split.jov never ended.
TEST_F(IntegerSolver, BoundsPinningOneVariableStayBounds)
{
    la::LinearTermMapper tm2{&mgr};
    la::ConstraintMapper cm2{&tm2};
    la::Solver s2{false, 0};
    Solver z2{&cfg.theory.la, &mgr, nullptr, &s2, &tm2, &cm2};
    auto push = [&](const Term_ *atom) {
        la::LinearTerm lt;
        int c = tm2.map_term(atom, false, &lt, true);
        cm2.tell_constraint(&s2, c, lt, false, nullptr);
        s2.push_constraint(c);
        EXPECT_TRUE(s2.check(false));
        z2.notify_pushed_constraint(c);
        return c;
    };
    const Term_ *x = var("x");
    int lo = push(mgr.make_leq(num(3), x));
    int hi = push(mgr.make_leq(x, num(3)));
    EXPECT_TRUE(z2.check_equalities());
    EXPECT_FALSE(z2.dio().has_equation(lo));
    EXPECT_FALSE(z2.dio().has_equation(hi));
}

// Integer-valued rationals: r = x - y with 1 <= 3r <= 2 has no solution,
// but branching on x and y runs along x = y without end. Once this solver
// has made many branch-and-bound lemmas, the bounds over r round like
// integer ones (1 <= r, r <= 0) and the check refutes them; before, it stays
// undecided.
TEST_F(IntegerSolver, IntegerValuedRationalBoundsRoundAfterManyLemmas)
{
    const Term_ *x = var("x"), *y = var("y"), *r = var("r", false);
    const Term_ *three_r = mgr.make_times(num(3), r);
    int d = assert_atom(mgr.make_equal(r, mgr.make_plus(x, mgr.make_times(num(-1), y))));
    int lo = assert_atom(mgr.make_leq(num(1), three_r));
    int hi = assert_atom(mgr.make_leq(three_r, num(2)));
    ASSERT_TRUE(z.check_equalities());
    Solver::LitSet skip;
    EXPECT_EQ(z.check_substitute_equalities(skip, false), l_Undef);
    LazSolverTestAccess::set_bb_lemmas(z, 1000);
    ASSERT_EQ(z.check_substitute_equalities(skip, false), l_False);
    std::vector<int> out;
    ASSERT_TRUE(z.get_conflict(&out));
    std::sort(out.begin(), out.end());
    std::vector<int> want{d, lo, hi};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(out, want);
}

// Internal branch and bound runs at every complete check, also after
// searches that gave up at their branch limit.
TEST_F(IntegerSolver, InternalBranchAndBoundRunsAfterGiveUps)
{
    const Term_ *x = var("x"), *y = var("y");
    const Term_ *d = mgr.make_plus(mgr.make_times(num(3), x), mgr.make_times(num(-3), y));
    assert_atom(mgr.make_leq(num(1), d));
    assert_atom(mgr.make_leq(d, num(2)));
    cfg.theory.la.laz_internal_branch_and_bound_limit = 2;
    Solver::LitSet skip;
    auto calls = [&] {
        std::vector<std::pair<std::string, std::string>> stats;
        z.get_stats(stats);
        return stats[2].second + "/" + stats[3].second;
    };
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(z.check_equalities());
        EXPECT_EQ(z.check_substitute_equalities(skip, true), l_Undef) << i;
    }
    EXPECT_EQ(calls(), "4/4");
}

// While a model rests on the definitions of the Diophantine system (an
// internal search found it), a popped equality keeps its equation; both
// checks answer from the standing verdict and leave the system alone.
TEST_F(IntegerSolver, StandingVerdictKeepsPoppedEquations)
{
    const Term_ *x = var("x"), *y = var("y");
    int c = assert_atom(mgr.make_equal(x, mgr.make_times(num(2), y)));
    ASSERT_TRUE(z.check_equalities());
    ASSERT_TRUE(z.dio().has_equation(c));
    LazSolverTestAccess::set_integral_state(z, 3);
    ASSERT_EQ(simplex.pop_constraint(), c);
    z.pop_constraint(c);
    EXPECT_TRUE(z.check_equalities());
    Solver::LitSet skip;
    EXPECT_EQ(z.check_substitute_equalities(skip, true), l_True);
    EXPECT_TRUE(z.dio().has_equation(c));
    EXPECT_EQ(z.integral_state(), 3);
}

// The integer consequence x0 + 3x1 = 9 of the mixed equalities
// x0 + 3x1 - r1 = 6 and 3r1 = 9 enters the Diophantine system after the
// integer equality x0 - x1 = 1 pushed above them. Popping the three in
// reverse order must empty the system; an equation left behind makes
// x0 - x1 = 2 look contradictory afterwards.
TEST_F(IntegerSolver, PopsFollowTheOrderOfTheSystemNotOfTheStack)
{
    const Term_ *x0 = var("x0"), *x1 = var("x1"), *r1 = var("r1", false);
    const Term_ *ix = mgr.make_plus(x0, mgr.make_times(num(3), x1));
    int m1 = assert_atom(mgr.make_equal(mgr.make_plus(ix, mgr.make_times(num(-1), r1)), num(6)));
    int m2 = assert_atom(mgr.make_equal(mgr.make_times(num(3), r1), num(9)));
    const Term_ *dx = mgr.make_plus(x0, mgr.make_times(num(-1), x1));
    int e3 = assert_atom(mgr.make_equal(dx, num(1)));
    ASSERT_TRUE(z.check_equalities());
    ASSERT_TRUE(z.dio().has_equation(e3));
    ASSERT_TRUE(z.dio().has_equation(m2));
    for (int c : {e3, m2, m1}) {
        ASSERT_EQ(simplex.pop_constraint(), c);
        z.pop_constraint(c);
    }
    EXPECT_FALSE(z.dio().has_equation(e3));
    EXPECT_FALSE(z.dio().has_equation(m2));
    assert_atom(mgr.make_equal(dx, num(2)));
    EXPECT_TRUE(z.check_equalities());
}

// 2x - 3y = 1 with 0 <= y <= 1: the simplex stops at y = 0, x = 1/2, and
// the Diophantine system defines x and y through a parameter of its own,
// which the simplex does not know. The quick test skips the defined
// variables, with or without proofs, and settles on the quick verdict
// unless a rational variable is there too (then the definitions' values
// are taken only where they agree with the simplex, which x = 1/2 does
// not: SmtLib2Runner.EliminatedIntegersAgreeWithRationalsInTheModel).
TEST_F(IntegerSolver, QuickTestSkipsDefinedVariables)
{
    for (bool proofs : {false, true}) {
        for (bool rational : {false, true}) {
            Configuration cfg2;
            cfg2.proof_generation = proofs;
            la::LinearTermMapper tm2{&mgr};
            la::ConstraintMapper cm2{&tm2};
            la::Solver s2{false, 0};
            Solver z2{&cfg2.theory.la, &mgr, nullptr, &s2, &tm2, &cm2};
            auto push = [&](const Term_ *atom) {
                la::LinearTerm lt;
                int c = tm2.map_term(atom, false, &lt, true);
                cm2.tell_constraint(&s2, c, lt, false, nullptr);
                s2.push_constraint(c);
                EXPECT_TRUE(s2.check(false));
                z2.notify_pushed_constraint(c);
            };
            const Term_ *x = var("x"), *y = var("y");
            push(mgr.make_equal(mgr.make_plus(mgr.make_times(num(2), x), mgr.make_times(num(-3), y)), num(1)));
            push(mgr.make_leq(num(0), y));
            push(mgr.make_leq(y, num(1)));
            if (rational) push(mgr.make_leq(var("r", false), num(1, 2)));
            ASSERT_TRUE(z2.check_equalities());
            int vx = -1;
            for (int v : cm2.get_all_vars())
                if (tm2.term(v) == x) vx = v;
            la::DNumber val;
            ASSERT_TRUE(s2.get_abstract_value(vx, &val));
            ASSERT_FALSE(val.value_part().is_integer()) << val;
            ASSERT_TRUE(z2.dio().has_substitution(vx));
            EXPECT_EQ(z2.model_is_integral(false), !rational) << proofs << rational;
            if (!rational) {
                EXPECT_EQ(z2.integral_state(), 1) << proofs;
            }
        }
    }
}

// A popped equation whose removal is put off (the model rests on the
// definitions) stays in the system through a push that breaks the model
// and leaves before its constraint is retracted; redundant groups of an
// internal search make the entry test fail and drop the standing verdict.
TEST_F(IntegerSolver, PutOffEquationsLeaveBeforeTheirConstraintIsRetracted)
{
    const Term_ *x = var("x"), *y = var("y");
    int c = assert_atom(mgr.make_equal(x, mgr.make_times(num(2), y)));
    ASSERT_TRUE(z.check_equalities());
    ASSERT_TRUE(z.dio().has_equation(c));
    LazSolverTestAccess::set_integral_state(z, 1);
    ASSERT_EQ(simplex.pop_constraint(), c);
    z.pop_constraint(c);
    la::LinearTerm lt;
    int d = tm.map_term(mgr.make_leq(x, num(-1)), false, &lt, true);
    cm.tell_constraint(&simplex, d, lt, false, nullptr);
    simplex.push_constraint(d);
    ASSERT_TRUE(simplex.check(false));
    z.notify_pushed_constraint(d);
    EXPECT_EQ(z.integral_state(), 0);
    EXPECT_TRUE(z.dio().has_equation(c));
    z.retract_constraint(c);
    EXPECT_FALSE(z.dio().has_equation(c));
    LazSolverTestAccess::add_redundant_group(z, d);
    LazSolverTestAccess::set_integral_state(z, 3);
    EXPECT_FALSE(z.model_is_integral());
    EXPECT_EQ(z.integral_state(), 0);
}

TEST_F(IntegerSolver, RetractVarsUptoKeepsLowerFreedIndices)
{
    TermMapperFreshVarProvider &p = LazSolverTestAccess::provider(z);
    for (int v : {5, 1, 7, 2}) {
        p.freed_stack.push_back(v);
        p.freed_set.insert(v);
    }
    z.retract_vars_upto(4);
    EXPECT_EQ(p.freed_stack, (std::vector<int>{1, 2}));
    EXPECT_EQ(p.freed_set.size(), 2u);
    EXPECT_TRUE(p.freed_set.find(5) == p.freed_set.end());
    EXPECT_TRUE(p.freed_set.find(7) == p.freed_set.end());
    p.freed_stack.clear();
    z.retract_vars_upto(0);
    EXPECT_TRUE(p.freed_stack.empty());
}

TEST_F(IntegerSolver, NumeralTermsAreSharedAndAtomsTyped)
{
    EXPECT_EQ(z.get_term(QNumber(6L, 4L)), z.get_term(QNumber(3L, 2L)));
    EXPECT_EQ(z.get_term(QNumber(3L, 2L)), num(3, 2));
    const Term_ *x = var("x"), *y = var("y");
    la::LinearTerm lt;
    EXPECT_TRUE(z.constr_is_int(tm.map_term(mgr.make_leq(x, y), false, &lt, true)));
    const Term_ *r = var("r", false);
    EXPECT_FALSE(z.constr_is_int(tm.map_term(mgr.make_leq(r, num(1)), false, &lt, true)));
}

// x = y = 5/2: with cuts from proofs off every lemma splits a fractional
// variable at its floor, {t <= 2, 3 <= t} in an order the seed fixes; an
// integral model gives no lemma.
TEST_F(IntegerSolver, BranchAndBoundLemmas)
{
    cfg.theory.la.laz_cuts_from_proofs_mode = 0;
    const Term_ *x = var("x"), *y = var("y");
    Solver::LitSet none;
    std::vector<const Term_ *> clause;
    bool extended = true;
    {
        const Term_ *w = var("w");
        assert_atom(mgr.make_leq(w, num(1)));
        assert_atom(mgr.make_leq(num(1), w));
        EXPECT_TRUE(z.branch_and_bound(none, nullptr));
        EXPECT_FALSE(z.get_branch_and_bound_clause(&clause, &extended));
        EXPECT_TRUE(extended);
    }
    assert_atom(mgr.make_equal(mgr.make_plus(x, mgr.make_times(num(-1), y)), num(0)));
    assert_atom(mgr.make_equal(mgr.make_plus(x, y), num(5)));
    std::vector<std::vector<const Term_ *>> seen;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(z.branch_and_bound(none, nullptr));
        ASSERT_TRUE(z.get_branch_and_bound_clause(&clause, &extended));
        EXPECT_FALSE(extended);
        ASSERT_EQ(clause.size(), 2u);
        const Term_ *t = clause[0]->children[0] == num(3) ? clause[0]->children[1] : clause[0]->children[0];
        ASSERT_TRUE(t == x || t == y);
        std::vector<const Term_ *> want{mgr.make_leq(t, num(2)), mgr.make_leq(num(3), t)};
        EXPECT_TRUE(std::is_permutation(clause.begin(), clause.end(), want.begin()));
        seen.push_back(clause);
        EXPECT_FALSE(z.get_branch_and_bound_clause(&clause, &extended));
    }
    std::vector<std::pair<std::string, std::string>> stats;
    z.get_stats(stats);
    EXPECT_EQ(stats[6].second, "3");
    EXPECT_EQ(stats[7].second, "0");
    // The same seed makes the same choices.
    Solver again(&cfg.theory.la, &mgr, nullptr, &simplex, &tm, &cm);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(again.branch_and_bound(none, nullptr));
        ASSERT_TRUE(again.get_branch_and_bound_clause(&clause, &extended));
        EXPECT_EQ(clause, seen[static_cast<size_t>(i)]);
    }
}

// A disequality that the check left to the model (x1 + x2 != 0 at
// x1 = x2 = 0) is met when the model is built from the main simplex: the
// integer x1 keeps an integral value and the rational x2 moves.
TEST_F(IntegerSolver, ModelMeetsADisequalityByMovingRationalVariables)
{
    const Term_ *x1 = var("x1"), *x2 = var("x2", false);
    const Term_ *sum = mgr.make_plus(x1, x2);
    assert_atom(mgr.make_leq(num(0), x1), false, true);
    assert_atom(mgr.make_leq(x1, num(2)), false, true);
    assert_atom(mgr.make_leq(num(-5), x2), false, true);
    assert_atom(mgr.make_leq(x2, num(0)), false, true);
    assert_atom(mgr.make_leq(sum, num(1, 2)), false, true);
    assert_atom(mgr.make_equal(sum, num(0)), true, true);
    ASSERT_TRUE(z.model_is_integral(true));
    ASSERT_EQ(z.integral_state(), 2);
    z.build_model({});
    QNumber v1, v2;
    ASSERT_TRUE(z.get_model_value(var_of(x1), &v1));
    ASSERT_TRUE(z.get_model_value(var_of(x2), &v2));
    EXPECT_TRUE(v1.is_integer()) << v1.to_str();
    EXPECT_NE(v1 + v2, QNumber(0L)) << v1.to_str() << " " << v2.to_str();
}

// Before integrality is decided there is no model to build or read, but
// the delta-rational values still come from the main simplex.
TEST_F(IntegerSolver, UndecidedStateRefusesModelsButAnswersAbstractValues)
{
    const Term_ *x = var("x");
    assert_atom(mgr.make_leq(num(3), x));
    ASSERT_EQ(z.integral_state(), 0);
    auto message = [](auto &&f) {
        try {
            f();
        } catch (const Exception &e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    QNumber q;
    hsh::HashSet<const Term_ *> none;
    EXPECT_EQ(message([&] { z.build_model({}); }), "unexpected call to laz::Solver::build_model()");
    EXPECT_EQ(message([&] { z.build_abstract_model(none); }), "unexpected call to laz::Solver::build_abstract_model()");
    EXPECT_EQ(message([&] { z.get_model_value(var_of(x), &q); }), "unexpected call to laz::Solver::get_model_value()");
    la::DNumber d, want;
    ASSERT_TRUE(simplex.get_abstract_value(var_of(x), &want));
    ASSERT_TRUE(z.get_abstract_model_value(var_of(x), &d));
    EXPECT_EQ(la::cmp(d, want, true), 0);
}

// A derived solver is asked through the hooks' slots; the base class
// answers with the defaults.
TEST_F(IntegerSolver, HooksOfADerivedSolverAreAsked)
{
    struct Derived : Solver {
        using Solver::Solver;
        bool should_skip_variable(int v) override { return v == 7; }
        bool should_use_laz_equality_elimination() override { return false; }
    };
    cfg.theory.la.laz_equality_elimination = true;
    Derived d(&cfg.theory.la, &mgr, nullptr, &simplex, &tm, &cm);
    EXPECT_TRUE(d.skip_variable(7));
    EXPECT_FALSE(d.skip_variable(6));
    EXPECT_FALSE(d.use_laz_equality_elimination());
    EXPECT_FALSE(z.skip_variable(7));
    EXPECT_TRUE(z.use_laz_equality_elimination());
}

// Redundant groups of the internal branch-and-bound copy: a variable that
// every remaining constraint bounds from one side sets those constraints
// aside, the variables taken in the order of their numbers. x <= 100,
// x + y <= 3 and z - x >= 1 all bound x from above; with x - y >= -10 as
// well, x is bounded from both sides until y and z took their groups, and
// forms one in the second pass from what they left; a mixed equality stops
// every scan; an interface variable never forms a group.
TEST_F(IntegerSolver, InternalBranchAndBoundSetsRedundantGroupsAside)
{
    struct Interface : InterfaceTermChecker {
        int var = 0;
        bool operator()(int v) const override { return v == var; }
    };
    const Term_ *x = var("x"), *y = var("y"), *w = var("z"), *r = var("r", false);
    enum Extra { NONE, X_BELOW, MIXED_EQ, X_INTERFACE };
    for (Extra extra : {NONE, X_BELOW, MIXED_EQ, X_INTERFACE}) {
        SCOPED_TRACE(extra);
        la::LinearTermMapper tm2{&mgr};
        la::ConstraintMapper cm2{&tm2};
        la::Solver s2{false, 0};
        Solver z2{&cfg.theory.la, &mgr, nullptr, &s2, &tm2, &cm2};
        Interface iface;
        auto push = [&](const Term_ *atom) {
            la::LinearTerm lt;
            int c = tm2.map_term(atom, false, &lt, true);
            cm2.tell_constraint(&s2, c, lt, false, nullptr);
            s2.push_constraint(c);
            EXPECT_TRUE(s2.check(false));
            z2.notify_pushed_constraint(c);
            return c;
        };
        int c0 = push(mgr.make_leq(x, num(100)));
        int c1 = push(mgr.make_leq(mgr.make_plus(x, y), num(3)));
        int c2 = push(mgr.make_leq(num(1), mgr.make_plus(w, mgr.make_times(num(-1), x))));
        int c3 = 0;
        if (extra == X_BELOW) c3 = push(mgr.make_leq(num(-10), mgr.make_plus(x, mgr.make_times(num(-1), y))));
        if (extra == MIXED_EQ) push(mgr.make_equal(mgr.make_plus(r, x), num(1)));
        auto v = [&](const Term_ *t) {
            for (int u : cm2.get_all_vars())
                if (tm2.term(u) == t) return u;
            return -1;
        };
        if (extra == X_INTERFACE) {
            iface.var = v(x);
            z2.set_interface_term_checker(&iface);
        }
        LazSolverTestAccess::ibb_init(z2);
        typedef std::vector<std::pair<int, std::vector<int>>> Groups;
        Groups want;
        switch (extra) {
        case NONE: want = {{v(x), {c0, c1, c2}}}; break;
        case X_BELOW: want = {{v(y), {c1, c3}}, {-v(w), {c2}}, {v(x), {c0}}}; break;
        case MIXED_EQ: break;
        case X_INTERFACE: want = {{v(y), {c1}}, {-v(w), {c2}}}; break;
        }
        EXPECT_EQ(LazSolverTestAccess::groups(z2), want);
        LazSolverTestAccess::ibb_deinit(z2);
    }
}

// The branch-and-bound simplex comes from the slot of a derived solver.
// The search's constraint mapper works over the solver's own term mapper:
// the equation variable of a copied row takes the next main number, and
// every such number is given back when the search ends, so that repeated
// searches do not move the numbering on.
TEST_F(IntegerSolver, BranchAndBoundSearchGivesItsVariablesBack)
{
    const Term_ *x = var("x"), *y = var("y");
    const Term_ *row = mgr.make_plus(mgr.make_times(num(2), x), mgr.make_times(num(3), y));
    assert_atom(mgr.make_leq(row, num(7)));
    assert_atom(mgr.make_leq(num(1), row));
    const int before = tm.next_var_;
    for (int round = 0; round < 2; ++round) {
        LazSolverTestAccess::ibb_init(z);
        EXPECT_GT(tm.next_var_, before) << round;
        LazSolverTestAccess::ibb_deinit(z);
        EXPECT_EQ(tm.next_var_, before) << round;
    }
}

TEST_F(IntegerSolver, DerivedSolverMakesTheBranchAndBoundSimplex)
{
    struct Derived : Solver {
        using Solver::Solver;
        int made = 0;
        la::Solver *create_bb_solver() override
        {
            ++made;
            return new la::Solver(false, 0);
        }
    };
    Derived d(&cfg.theory.la, &mgr, nullptr, &simplex, &tm, &cm);
    assert_atom(mgr.make_leq(var("x"), num(3)));
    LazSolverTestAccess::ibb_init(d);
    LazSolverTestAccess::ibb_init(d);
    EXPECT_EQ(d.made, 2);
    LazSolverTestAccess::ibb_deinit(d);
}

} // namespace
} // namespace laz
} // namespace trux
