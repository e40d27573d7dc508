// Delta-rationals, sparse rows and the per-variable containers: the order
// and arithmetic of r + k*delta, row operations (pivot half, elimination),
// sorted sets with lazy deletion, and the tableau's invariants under random
// pivots, eliminations and unelimination.
#include "smt/la/deltanumber.h"
#include "smt/la/laequation.h"
#include "smt/la/lavarmaps.h"
#include "smt/la/tableau.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

namespace trux {
namespace la {
namespace {

TEST(DNumber, OrderAndText)
{
    EXPECT_EQ(DNumber().to_str(), "<0,0>");
    // Zero is the static record: copies share its word and never count it.
    DNumber z;
    // Copy construction and copy assignment alike must leave the shared zero's count at 2, since a
    // count that moved would let releases reach a static record.
    DNumber z2 = z, z3(z2);
    EXPECT_EQ(z3.word(), DNumber::zero.word());
    EXPECT_EQ(DNumber::zero.rec()->refcount, 2);
    EXPECT_EQ(DNumber::plus_inf.to_str(), "+INF");
    EXPECT_EQ(DNumber::minus_inf.to_str(), "-INF");
    EXPECT_EQ(DNumber(QNumber(3L, 2L), -1).to_str(), "<3/2,-1>");
    struct Case {
        DNumber a, b;
        int expect;
    } cases[] = {
        {DNumber(3, 0), DNumber(3, -1), 1},
        {DNumber(3, 0), DNumber(3, 1), -1},
        {DNumber(2, 100), DNumber(QNumber(5L, 2L), -100), -1},
        {DNumber(7, 0), DNumber::plus_inf, -1},
        {DNumber(-7, 5), DNumber::minus_inf, 1},
        {DNumber::minus_inf, DNumber::plus_inf, -1},
        {DNumber::plus_inf, DNumber::plus_inf, 0},
        {DNumber(0, 0), DNumber(), 0},
    };
    // The rational part decides first and delta only breaks ties: 2 + 100 delta stays below 5/2 -
    // 100 delta, while 3 beats 3 - delta. Infinities lie outside all finite values and equal
    // themselves.
    for (const Case &c : cases) EXPECT_EQ(cmp(c.a, c.b, true), c.expect) << c.a << " " << c.b;
}

TEST(DNumber, ArithmeticAndFloor)
{
    // 2 - delta lies just below 2, so its floor drops to 1. Only an integral rational part with
    // negative delta needs that step; -3/2 floors to -2 whatever the delta, as the loop below
    // confirms.
    EXPECT_EQ(DNumber(2, -1).floor(), QNumber(1L));
    EXPECT_EQ(DNumber(2, 0).floor(), QNumber(2L));
    EXPECT_EQ(DNumber(2, 1).floor(), QNumber(2L));
    for (int k : {-1, 0, 1}) EXPECT_EQ(DNumber(QNumber(-3L, 2L), k).floor(), QNumber(-2L));
    // In-place addition on an unshared record, copy-on-write when shared.
    DNumber x(1, 2);
    // The operand is the target itself, so both parts must be read before they are overwritten:
    // <1,2> doubles to <2,4>.
    x += x;
    EXPECT_EQ(x.to_str(), "<2,4>");
    DNumber y = x;
    // y shares x's record at this point; the addition has to detach x first, or y would read <3,5>
    // as well.
    x += DNumber(1, 1);
    EXPECT_EQ(x.to_str(), "<3,5>");
    EXPECT_EQ(y.to_str(), "<2,4>");
    // Infinities pass through.
    EXPECT_EQ((DNumber(5, 0) + DNumber::minus_inf).to_str(), "-INF");
    EXPECT_EQ((DNumber::plus_inf - DNumber(5, 0)).to_str(), "+INF");
    EXPECT_EQ((-DNumber::plus_inf).to_str(), "+INF");
    // The infinite operand's own word, whatever the operation.
    EXPECT_EQ((DNumber(5, 0) - DNumber::plus_inf).word(), DNumber::plus_inf.word());
    // The sign of an infinity is not adjusted: -INF times -2 stays -INF, just as 5 minus +INF
    // gives +INF. A caller that negates or scales bounds has to pick the right infinity itself.
    EXPECT_EQ((DNumber::minus_inf * QNumber(-2L)).word(), DNumber::minus_inf.word());
    DNumber inf = DNumber::minus_inf;
    inf += DNumber(1, 0);
    EXPECT_EQ(inf.word(), DNumber::minus_inf.word());
    // A product that is zero is a fresh record, not the static zero.
    DNumber zero_product = DNumber(5, 3) * QNumber(0L);
    EXPECT_EQ(zero_product.to_str(), "<0,0>");
    EXPECT_NE(zero_product.word(), DNumber::zero.word());
    EXPECT_EQ(zero_product.rec()->refcount, 1);
    // Assignment to itself, through a second name.
    const DNumber &same = y;
    // After x detached, y is the sole owner of <2,4>. An assignment that released the old record
    // before taking the new one would free the value it is about to copy.
    y = same;
    EXPECT_EQ(y.to_str(), "<2,4>");
}

// Pairs give the variable first and the coefficient second, the reverse of add_var. A negative
// basic leaves the row without a basic variable. Callers that name one give it coefficient -1, so
// the row reads as basic variable = sum of the other terms.
Equation make(std::vector<std::pair<int, long>> e, int basic = -1)
{
    Equation r;
    for (auto &p : e) r.add_var(QNumber(p.second), p.first);
    if (basic >= 0) r.set_basic_var(basic);
    return r;
}

TEST(LaEquation, BuildingAndText)
{
    Equation e = make({{3, -1}, {1, 2}, {2, 3}}, 3);
    // Terms print in variable order whatever the order of insertion, and the flag decides whether
    // the basic variable's own term is shown.
    EXPECT_EQ(e.to_str(true), "2*x1 + 3*x2 + -1*x3 = 0");
    EXPECT_EQ(e.to_str(false), "2*x1 + 3*x2 = 0");
    EXPECT_TRUE(e.get_coefficient(7).is_zero());
    // 2 - 2 cancels, and the entry is removed instead of being kept with coefficient zero, so the
    // size falls from 3 to 2.
    e.add_var(QNumber(-2L), 1);
    EXPECT_EQ(e.size(), 2u);
    Equation c = make({{4, 1}});
    c.add_const(QNumber(-1L, 2L));
    EXPECT_EQ(c.to_str(), "1*x4 + -1/2 = 0");
    c.add_const(QNumber(1L, 2L));
    EXPECT_EQ(c.to_str(), "1*x4 = 0");
    // Adding zero to a row without a constant stores an explicit 0, which is printed, whereas the
    // sum -1/2 + 1/2 above removed the constant. The text therefore tells the two states apart
    // although the values agree.
    c.add_const(QNumber(0L));
    EXPECT_EQ(c.to_str(), "1*x4 + 0 = 0");
    EXPECT_EQ(Equation().to_str(), "EMPTY");
    Equation k;
    k.add_const(QNumber(5L));
    EXPECT_EQ(k.to_str(), "5 = 0");
    Equation s = make({{5, 1}});
    s.add_const(QNumber(7L));
    // A row is simple when it has one variable with coefficient 1 or -1; the constant 7 does not
    // matter, but a coefficient of 2 does.
    EXPECT_TRUE(s.is_simple());
    EXPECT_TRUE(make({{5, -1}}).is_simple());
    EXPECT_FALSE(make({{5, 2}}).is_simple());
    EXPECT_FALSE(make({{1, 1}, {2, 1}}).is_simple());
}

TEST(LaEquation, PivotHalfAndSubstitution)
{
    Equation e = make({{3, -1}, {1, 2}, {2, 4}}, 3);
    // The row -x3 + 2*x1 + 4*x2 = 0 is divided by -2, so that the new basic variable gets
    // coefficient -1: x2 becomes -2 and x3 becomes 1/2.
    e.change_basic_var(1);
    EXPECT_EQ(e.get_basic_var(), 1);
    EXPECT_EQ(e.get_coefficient(1), QNumber(-1L));
    EXPECT_EQ(e.get_coefficient(2), QNumber(-2L));
    EXPECT_EQ(e.get_coefficient(3), QNumber(1L, 2L));
    Equation r = make({{1, 2}, {2, 1}});
    std::vector<int> removed;
    // With x1 = x2 + x3, the row 2*x1 + x2 turns into 3*x2 + 2*x3. The removed list stays empty
    // because x1, the substituted variable, is not reported.
    r.substitute_var(1, make({{1, -1}, {2, 1}, {3, 1}}), &removed);
    EXPECT_EQ(r.to_str(), "3*x2 + 2*x3 = 0");
    EXPECT_TRUE(removed.empty());
    Equation r3 = make({{1, 2}, {2, 1}});
    Equation d;
    d.add_var(QNumber(-1L), 1);
    d.add_var(QNumber(-1L, 2L), 2);
    removed.clear();
    // Here x1 = -1/2*x2, so 2*x1 contributes -x2 and cancels the x2 already present. Such a
    // cancelled variable is reported, which lets a caller keep its column data in step with the
    // row.
    r3.substitute_var(1, d, &removed);
    EXPECT_TRUE(r3.empty());
    EXPECT_EQ(removed, std::vector<int>{2});
    Equation g = make({{1, 1}, {2, 2}});
    EXPECT_EQ(g.guess_basic_var(1), -1);
    EXPECT_EQ(g.guess_basic_var(0), 1);
    // The successful guess also changed the sign of the row: x2 went from 2 to -2, in line with a
    // basic coefficient of -1 for x1.
    EXPECT_EQ(g.get_coefficient(2), QNumber(-2L));
}

TEST(LaEquation, CopiesOwnTheirConstant)
{
    Equation k = make({{2, 3}, {1, 1}});
    EXPECT_EQ(k.get_variables(), (std::vector<int>{1, 2}));
    k.add_var(QNumber(0L), 5);
    EXPECT_EQ(k.size(), 2u);
    k.add_const(QNumber(4L));
    Equation basic = make({{3, -1}, {1, 2}}, 3);
    // Choosing the variable that is already basic leaves the row as it was.
    basic.change_basic_var(3);
    EXPECT_EQ(basic.to_str(), "2*x1 + -1*x3 = 0");
    // Every combination of constant / no constant on the two sides; each
    // copy must own its constant so that changing one leaves the other.
    Equation a(k), b, c = make({{7, 1}}), d;
    d.add_const(QNumber(1L));
    b = k;
    d = k;
    c = basic;
    a.add_const(QNumber(1L));
    b.add_const(QNumber(-4L));
    EXPECT_EQ(k.to_str(), "1*x1 + 3*x2 + 4 = 0");
    EXPECT_EQ(a.to_str(), "1*x1 + 3*x2 + 5 = 0");
    EXPECT_EQ(b.to_str(), "1*x1 + 3*x2 = 0");
    EXPECT_EQ(d.to_str(), "1*x1 + 3*x2 + 4 = 0");
    EXPECT_EQ(c.get_basic_var(), 3);
    EXPECT_EQ(c.to_str(false), "2*x1 = 0");
    // d still owns the constant 4 and the source has none, so the assignment must drop the old
    // constant as well as copy the terms.
    d = basic;
    EXPECT_EQ(d.get_basic_var(), 3);
    EXPECT_TRUE(d.get_const().is_zero());
    // new_copy hands ownership to the caller; the copy keeps its 4 when k's constant is cancelled
    // on the next line.
    std::unique_ptr<Equation> h(k.new_copy());
    k.add_const(QNumber(-4L));
    EXPECT_EQ(h->get_const(), QNumber(4L));
}

TEST(LaVarSet, LazyDeletionAndCompaction)
{
    VarSet s;
    for (int v : {5, 1, 3, 7, 2, 8, 4, 6}) EXPECT_TRUE(s.insert(v).second);
    EXPECT_FALSE(s.insert(3).second);
    for (int v : {1, 2, 3, 4, 5, 6}) s.erase(v);
    EXPECT_EQ(s.size(), 2u);
    // Erased values keep their slots: 2 are live among 8 stored, which is not yet sparse enough to
    // compact.
    EXPECT_EQ(s.stored(), 8u);
    // Inserting an erased value counts as new but revives its old slot, so the storage does not
    // grow.
    EXPECT_TRUE(s.insert(6).second);
    EXPECT_EQ(s.stored(), 8u);
    s.erase(6);
    s.erase(7);
    // Falling to 1 live value of 8 stored triggers the compaction that 2 of 8 did not.
    EXPECT_EQ(s.stored(), 1u);
    std::vector<int> live(s.begin(), s.end());
    EXPECT_EQ(live, std::vector<int>{8});
    VarMap<int, true, true> m;
    m[0] = 1;
    EXPECT_EQ(m.size(), 1u);
    m[5];
    EXPECT_EQ(m.size(), 6u);
    m[20];
    EXPECT_EQ(m.size(), 21u);
    // size() is the highest index reached plus one, while num_present_ counts the entries in use:
    // here 0, 5 and 20. Erasing index 3, a gap, must therefore leave the count alone.
    EXPECT_EQ(m.num_present_, 3u);
    m.erase(3);
    EXPECT_EQ(m.num_present_, 3u);
    m.erase(5);
    EXPECT_EQ(m.num_present_, 2u);
    m[5];
    EXPECT_EQ(m.num_present_, 3u);
    EXPECT_EQ(m.get(5), 0);
}

// Bound stacks print from the top down; the closing brace replaces the last
// separator.
TEST(LaVariableBounds, TextFromTheTopDown)
{
    VariableBounds b;
    EXPECT_EQ(b.to_str(), "{ <-1,0,-INF,+INF> } ");
    b.push_bounds(4, true, DNumber::minus_inf, DNumber(3, 0));
    EXPECT_EQ(b.to_str(), "{ <4,1,-INF,<3,0>> ; <-1,0,-INF,+INF> } ");
    EXPECT_EQ(b.upper_constraint(), 4);
    // The pushed record is an upper bound, so the lower side still answers with the base record's
    // -1, meaning that no constraint set it.
    EXPECT_EQ(b.lower_constraint(), -1);
}

// Random rows over a few variables; random pivots and eliminations must
// keep the invariants and the solutions of the original rows.
TEST(LaTableau, RandomPivotsKeepTheRows)
{
    // The fixed seed makes the sequence repeatable, so the round number in a failure message is
    // enough to find the case again.
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        Tableau t;
        const int nbase = 4, nrows = 3;
        std::vector<Equation> told;
        for (int j = 0; j < nrows; ++j) {
            Equation e;
            for (int v = 1; v <= nbase; ++v) {
                long a = static_cast<long>(rng() % 7) - 3;
                if (a) e.add_var(QNumber(a), v);
            }
            if (e.empty()) e.add_var(QNumber(1L), 1);
            // Each row defines a fresh variable, numbered 5 to 7, as the sum of its other terms.
            // That gives every row its own basic variable and keeps the rows independent.
            e.add_var(QNumber(-1L), nbase + 1 + j);
            e.set_basic_var(nbase + 1 + j);
            told.push_back(e);
            t.add_equation(e, false, nullptr);
        }
        ASSERT_TRUE(t.check());
        for (int step = 0; step < 8; ++step) {
            std::vector<int> basics;
            for (int v = 1; v <= nbase + nrows; ++v)
                if (t.is_basic(v)) basics.push_back(v);
            if (basics.empty()) break;
            int b = basics[rng() % basics.size()];
            // The row is a reference into the tableau, so the candidates are gathered before the
            // pivot rewrites it. Taking them from the row guarantees a nonzero pivot coefficient.
            const Equation &row = t.row(b);
            std::vector<int> cand;
            for (auto &vc : row)
                if (vc.var != b) cand.push_back(vc.var);
            if (cand.empty()) continue;
            t.pivot(b, cand[rng() % cand.size()]);
            ASSERT_EQ(t.check_invariants(), "") << "round " << round;
        }
        VarSet elim;
        elim.insert(1 + static_cast<int>(rng() % nbase));
        t.eliminate_variables(elim);
        ASSERT_EQ(t.check_invariants(), "");
        // A point: non-basic variables random, basic ones from their rows,
        // eliminated ones from their equations; it satisfies every told row.
        std::map<int, QNumber> val;
        for (int v = 1; v <= nbase + nrows; ++v)
            if (!t.is_basic(v) && !t.is_eliminated(v)) val[v] = QNumber(static_cast<long>(rng() % 11) - 5);
        for (int v = 1; v <= nbase + nrows; ++v) {
            if (!t.is_basic(v)) continue;
            QNumber s;
            for (auto &vc : t.row(v))
                if (vc.var != v) s += vc.coeff * val[vc.var];
            val[v] = s;
        }
        // Equations are evaluated in reverse order of elimination: one may mention a variable
        // eliminated after its own, whose value must then be set already. A missing value would
        // silently read as zero from the map.
        for (auto it = t.eliminations().rbegin(); it != t.eliminations().rend(); ++it) {
            QNumber s;
            for (auto &vc : *it->second)
                if (vc.var != it->first) s += vc.coeff * val[vc.var];
            val[it->first] = s;
        }
        // The told rows are untouched copies, so they check the pivoted tableau against the
        // original problem and not against itself.
        for (const Equation &e : told) {
            QNumber s;
            for (auto &vc : e) s += vc.coeff * val[vc.var];
            EXPECT_TRUE(s.is_zero()) << "round " << round << ": " << e.to_str();
        }
    }
}

TEST(LaTableau, EmptyTextAndUnelimination)
{
    Tableau t;
    EXPECT_EQ(t.to_str(), "ROWS:\n\nCOLS:\n");
    t.add_equation(make({{1, 1}, {2, 1}, {3, -1}}, 3), false, nullptr);
    t.add_equation(make({{1, 1}, {2, -1}, {4, -1}}, 4), false, nullptr);
    ASSERT_TRUE(t.check());
    VarSet e;
    e.insert(3);
    e.insert(4);
    t.eliminate_variables(e);
    EXPECT_TRUE(t.is_eliminated(3));
    // x3 and x4 are basic, so eliminating them takes both rows out; x1 and x2 then occur in no row
    // and are not counted either.
    EXPECT_EQ(t.get_num_variables(), 0u);
    // A new row over both eliminated variables brings the later one back
    // first.
    std::vector<int> back;
    t.add_equation(make({{3, 1}, {4, 1}, {5, -1}}, 5), true, &back);
    EXPECT_EQ(back, (std::vector<int>{4, 3}));
    EXPECT_EQ(t.check_invariants(), "");
    // Once x3 = x1 + x2 and x4 = x1 - x2 are rows again, x5 = x3 + x4 is rewritten over non-basic
    // variables to 2*x1, so x3 is absent from it.
    EXPECT_FALSE(t.row(5).get_coefficient(1).is_zero());
    EXPECT_TRUE(t.row(5).get_coefficient(3).is_zero());
}

// Elimination of a non-basic variable pivots on the first of its shortest
// rows; a variable of no row stays; a coefficient 1/2 in an eliminated
// equation clears the integrality flag for good.
TEST(LaTableau, EliminationChoosesTheFirstShortestRow)
{
    Tableau t;
    t.add_equation(make({{1, 1}, {2, 1}, {3, -1}}, 3), false, nullptr);
    t.add_equation(make({{1, 1}, {2, -1}, {4, -1}}, 4), false, nullptr);
    ASSERT_TRUE(t.check());
    VarSet e;
    e.insert(1);
    e.insert(6);
    t.eliminate_variables(e);
    EXPECT_TRUE(t.is_eliminated(1));
    EXPECT_FALSE(t.is_eliminated(6));
    EXPECT_FALSE(t.has_col(6));
    // Both rows have three entries, and the tie goes to the row of x3: x1 = x3 - x2 is set aside,
    // and the row of x4, now x3 - 2*x2, stays.
    EXPECT_FALSE(t.get_eliminated_equation(1)->get_coefficient(3).is_zero());
    EXPECT_TRUE(t.is_basic(4));
    EXPECT_TRUE(t.elim_integral());
    EXPECT_EQ(t.check_invariants(), "");
    size_t n = t.get_num_variables();
    // Removing a variable the tableau does not know changes nothing.
    t.remove_variable(9);
    EXPECT_EQ(t.get_num_variables(), n);

    Tableau h;
    h.add_equation(make({{7, 2}, {8, 1}, {5, -1}}, 5), false, nullptr);
    ASSERT_TRUE(h.check());
    VarSet f;
    f.insert(7);
    h.eliminate_variables(f);
    // Solving x5 = 2*x7 + x8 for x7 gives 1/2*x5 - 1/2*x8, whose fractions clear the flag.
    EXPECT_FALSE(h.elim_integral());
    std::vector<int> back;
    h.uneliminate(7, &back);
    EXPECT_FALSE(h.elim_integral());
    // The list of eliminations keeps its length after x7 returns as a basic variable, so its size
    // is not the number of variables currently eliminated.
    EXPECT_EQ(h.eliminations().size(), 1u);
    EXPECT_TRUE(h.is_basic(7));
    EXPECT_EQ(h.get_num_variables(), 3u);
}

} // namespace
} // namespace la
} // namespace trux
