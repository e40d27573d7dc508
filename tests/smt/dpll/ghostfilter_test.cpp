// Ghost-literal filter: the two ghost tests against trail order, reference
// counts through tell/retract/pop, and its users (model minimisation,
// minimised all-SAT reports, ghost-skipping branching) against brute force.
#include "smt/dpll/ghostfilter.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace trux {
namespace {

using dpll::Lit;
using dpll::mk_lit;

// Partial models leave variables of tautological clauses open.
bool tautology(const std::vector<Lit> &c)
{
    for (Lit a : c) {
        for (Lit b : c) {
            if (a == dpll::neg(b)) return true;
        }
    }
    return false;
}

struct GhostFixture : ::testing::Test {
    Configuration cfg;
    std::unique_ptr<DpllSolver> s;
    void make(int n)
    {
        cfg.dpll.minimize_model = true;
        s = std::make_unique<DpllSolver>(&cfg.dpll, nullptr);
        while (s->next_var() < n) s->new_var();
    }
    dpll::Clause *clause(std::vector<Lit> lits) { return dpll::Clause_new(false, 0, lits, false, false); }
};

TEST_F(GhostFixture, LiteralAndVariableTestsFollowTheTrail)
{
    make(3);
    dpll::GhostFilter gf(s.get(), true);
    EXPECT_TRUE(gf.is_ghost(mk_lit(0), true)); // no occurrences
    EXPECT_TRUE(gf.is_ghost(0));
    dpll::Clause *c = clause({mk_lit(0), mk_lit(1)});
    gf.tell_clause(c);
    EXPECT_EQ(c->refcount(), 3u);
    // Solve with x0 decided false first, then x1 implied true: x1's only
    // clause has no earlier true literal.
    ASSERT_TRUE(s->solve(true));
    // Clause (x0 x1) is not in the solver; assignments: all false.
    EXPECT_FALSE(gf.is_ghost(0)); // its clause is not satisfied
    gf.set_never_ghost(2);
    EXPECT_FALSE(gf.is_ghost(2));
    EXPECT_TRUE(gf.is_ghost(mk_lit(2), false));

    gf.push_backtrack_point();
    dpll::Clause *d = clause({mk_lit(1, true), mk_lit(2)});
    gf.tell_clause(d);
    EXPECT_EQ(d->refcount(), 3u);
    gf.retract_lemma(d);
    EXPECT_EQ(d->refcount(), 2u); // one for the retracted set
    gf.set_never_ghost(2);
    gf.pop_backtrack_point();
    EXPECT_EQ(d->refcount(), 1u);
    EXPECT_TRUE(gf.is_ghost(2)); // the mark made inside the point is gone
    d->destroy();

    gf.push_backtrack_point();
    dpll::Clause *e = clause({mk_lit(1), mk_lit(2, true)});
    gf.tell_clause(e);
    gf.pop_backtrack_point();
    EXPECT_EQ(e->refcount(), 1u);
    e->destroy();
    c->destroy();
}

// A clause told while backtrack points are open belongs to the innermost
// one: its pop forgets the clause, whatever the engine keeps; a clause told
// with no point open stays for good.
TEST_F(GhostFixture, ClausesToldInsideAPointGoWithItsPop)
{
    make(3);
    dpll::GhostFilter gf(s.get(), true);
    dpll::Clause *kept = clause({mk_lit(0), mk_lit(2, true)});
    gf.tell_clause(kept);
    gf.push_backtrack_point();
    gf.set_never_ghost(0);
    gf.push_backtrack_point();
    gf.set_never_ghost(1);
    dpll::Clause *outer = clause({mk_lit(1), mk_lit(2)});
    dpll::Clause *inner = clause({mk_lit(0, true), mk_lit(1, true)});
    gf.tell_clause(outer);
    gf.tell_clause(inner);
    EXPECT_EQ(outer->refcount(), 3u);
    EXPECT_FALSE(gf.is_ghost(mk_lit(2), true)); // (x1 x2) is open
    gf.pop_backtrack_point();
    EXPECT_EQ(inner->refcount(), 1u);
    EXPECT_EQ(outer->refcount(), 1u);
    EXPECT_TRUE(gf.is_ghost(mk_lit(2), true)); // no clause of x2 is left
    EXPECT_FALSE(gf.is_ghost(0));               // marked in the outer point
    EXPECT_TRUE(gf.is_ghost(mk_lit(1, true), true));
    gf.pop_backtrack_point();
    EXPECT_EQ(kept->refcount(), 3u);
    EXPECT_FALSE(gf.is_ghost(mk_lit(0), true));
    for (dpll::Clause *c : {outer, inner}) c->destroy();
    kept->destroy(); // the filter's references go with it
}

TEST_F(GhostFixture, LiteralGhostOnlyWhenCoveredEarlier)
{
    make(2);
    std::vector<Lit> c{mk_lit(0), mk_lit(1)};
    s->add_clause_inplace(c);
    s->set_polarity(0, l_True);
    s->set_polarity(1, l_True);
    ASSERT_TRUE(s->solve(true)); // decide x0 (earlier), then x1
    const dpll::GhostFilter *gf = s->get_ghost_filter();
    ASSERT_NE(gf, nullptr);
    int first = dpll::var(s->get_trail()[0]), second = dpll::var(s->get_trail()[1]);
    EXPECT_TRUE(gf->is_ghost(mk_lit(second), true));
    EXPECT_FALSE(gf->is_ghost(mk_lit(first), true));
    EXPECT_TRUE(gf->is_ghost(first));
}

TEST_F(GhostFixture, MinimisedModelsStillSatisfyEveryClause)
{
    std::mt19937 rng(606);
    int dropped_total = 0;
    for (int round = 0; round < 400; ++round) {
        int n = 4 + static_cast<int>(rng() % 8);
        make(n);
        std::vector<std::vector<Lit>> cnf;
        for (int i = 0; i < n + static_cast<int>(rng() % n); ++i) {
            std::vector<Lit> c;
            for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k)
                c.push_back(mk_lit(static_cast<int>(rng() % n), rng() & 1));
            cnf.push_back(c);
            std::vector<Lit> copy = c;
            s->add_clause_inplace(copy);
        }
        if (round % 3 == 0) s->push_backtrack_point();
        if (!s->solve()) continue;
        for (const auto &c : cnf) {
            bool sat = tautology(c);
            for (Lit l : c) sat = sat || s->get_model_value(dpll::var(l)) == lbool(static_cast<uint8_t>(dpll::sign(l)));
            if (!sat) {
                std::string txt;
                for (Lit l : c) txt += std::to_string(l) + " ";
                txt += "| model:";
                for (int v = 0; v < n; ++v) txt += " " + std::to_string(s->get_model_value(v).value()) + "@" + std::to_string(s->var_level(v));
                FAIL() << "round " << round << " clause " << txt;
            }
        }
        for (int v = 0; v < n; ++v) dropped_total += s->get_model_value(v) == l_Undef;
    }
    EXPECT_GT(dropped_total, 0);
}

TEST_F(GhostFixture, GhostSkippingBranchingAgreesWithBruteForce)
{
    std::mt19937 rng(909);
    for (int round = 0; round < 300; ++round) {
        int n = 4 + static_cast<int>(rng() % 8);
        cfg.dpll.minimize_model = false;
        cfg.dpll.ghost_filtering = true;
        cfg.dpll.allsat_minimize_model = true; // every variable a candidate
        s = std::make_unique<DpllSolver>(&cfg.dpll, nullptr);
        while (s->next_var() < n) s->new_var();
        std::vector<std::vector<Lit>> cnf;
        for (int i = 0; i < 2 * n; ++i) {
            std::vector<Lit> c;
            for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k)
                c.push_back(mk_lit(static_cast<int>(rng() % n), rng() & 1));
            cnf.push_back(c);
            std::vector<Lit> copy = c;
            s->add_clause_inplace(copy);
        }
        bool expect = false;
        for (uint32_t m = 0; m < (1u << n) && !expect; ++m) {
            bool ok = true;
            for (const auto &c : cnf) {
                bool sat = false;
                for (Lit l : c) sat = sat || ((((m >> dpll::var(l)) & 1) != 0) != (dpll::sign(l) != 0));
                ok = ok && sat;
            }
            expect = ok;
        }
        ASSERT_EQ(s->solve(), expect) << "round " << round;
        if (expect) {
            for (const auto &c : cnf) {
                bool sat = tautology(c);
                for (Lit l : c) sat = sat || s->get_model_value(dpll::var(l)) == lbool(static_cast<uint8_t>(dpll::sign(l)));
                ASSERT_TRUE(sat) << "round " << round;
            }
        }
    }
}

} // namespace
} // namespace trux
