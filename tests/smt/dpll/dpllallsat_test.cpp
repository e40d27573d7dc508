// All-SAT enumeration: the reported models, projected on the important
// atoms, are exactly the distinct projections of the models of the clauses
// (brute force), with either polarity filter, inside backtrack points, and
// with a hook that stops the enumeration.
#include "smt/dpll/allsathook.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/tseitincnfgenerator.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace trux {
namespace {

struct Collect : AllSatModelFoundHook {
    mutable std::vector<std::vector<TheoryLit>> models;
    int stop_at = -1;
    bool operator()(const std::vector<TheoryLit> &m) const override
    {
        models.push_back(m);
        return static_cast<int>(models.size()) != stop_at;
    }
};

struct AllSatFixture : ::testing::Test {
    TermManager mgr;
    std::vector<const Term_ *> atoms;
    Configuration cfg;
    AllSatFixture()
    {
        for (int i = 0; i < 6; ++i) {
            std::string n = "a" + std::to_string(i);
            atoms.push_back(mgr.make_constant(mgr.make_symbol(n.c_str(), mgr.bool_type)));
        }
    }
    // Proxies for every atom, in order: variable i stands for atom i.
    void proxies(DpllSolver &s)
    {
        for (const Term_ *a : atoms) {
            int v;
            s.make_proxy(a, &v);
            s.set_problem_var(v, true);
        }
    }
    static void add(DpllSolver &s, const std::vector<int> &c)
    {
        std::vector<dpll::Lit> lits;
        for (int d : c) lits.push_back(dpll::mk_lit(std::abs(d) - 1, d < 0));
        s.add_clause_inplace(lits);
    }
};

bool satisfies(uint32_t m, const std::vector<std::vector<int>> &cnf)
{
    for (const auto &c : cnf) {
        bool sat = false;
        for (int d : c) sat = sat || ((((m >> (std::abs(d) - 1)) & 1) != 0) == (d > 0));
        if (!sat) return false;
    }
    return true;
}

TEST_F(AllSatFixture, ProjectionsAgainstBruteForce)
{
    std::mt19937 rng(5150);
    for (int round = 0; round < 300; ++round) {
        int n = static_cast<int>(atoms.size());
        std::vector<std::vector<int>> cnf;
        for (int i = 0; i < static_cast<int>(rng() % 8); ++i) {
            std::vector<int> c;
            for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k)
                c.push_back((1 + static_cast<int>(rng() % n)) * (rng() & 1 ? 1 : -1));
            cnf.push_back(c);
        }
        std::vector<int> important;
        for (int v = 0; v < n; ++v) {
            if (rng() % 2) important.push_back(v);
        }
        if (important.empty()) important.push_back(0);
        lbool pol = round % 3 == 0 ? l_Undef : (round % 3 == 1 ? l_True : l_False);
        bool in_point = round % 4 == 3;

        DpllSolver s(&cfg.dpll, &mgr);
        proxies(s);
        if (in_point) s.push_backtrack_point();
        for (const auto &c : cnf) add(s, c);
        Collect hook;
        int count = s.allsat(&hook, important, pol);

        // Without a filter the reports are exactly the distinct projections
        // of the models (bit v: atom v true). With a filter a report is the
        // set of important atoms having that value in some model, and each
        // set is reported at most once.
        std::set<uint32_t> projections;
        bool any_model = false;
        for (uint32_t m = 0; m < (1u << n); ++m) {
            if (!satisfies(m, cnf)) continue;
            any_model = true;
            uint32_t p = 0;
            for (int v : important) {
                bool val = (m >> v) & 1;
                if (pol == l_Undef ? val : (pol == l_True) == val) p |= 1u << v;
            }
            projections.insert(p);
        }
        ASSERT_EQ(count, static_cast<int>(hook.models.size()));
        std::set<uint32_t> reported;
        for (const auto &m : hook.models) {
            uint32_t p = 0;
            for (const TheoryLit &l : m) {
                int v = static_cast<int>(std::find(atoms.begin(), atoms.end(), l.atom()) - atoms.begin());
                ASSERT_NE(std::find(important.begin(), important.end(), v), important.end());
                if (pol == l_Undef) {
                    if (!l.negated()) p |= 1u << v;
                } else {
                    ASSERT_EQ(l.negated(), pol == l_False);
                    p |= 1u << v;
                }
            }
            ASSERT_TRUE(projections.count(p)) << "round " << round;
            ASSERT_TRUE(reported.insert(p).second) << "duplicate report, round " << round;
        }
        if (pol == l_Undef) {
            ASSERT_EQ(reported, projections) << "round " << round;
        } else {
            // Every model's set includes a reported one (its blocking clause
            // is what excludes the model).
            ASSERT_EQ(!reported.empty(), any_model);
            for (uint32_t t : projections) {
                bool covered = false;
                for (uint32_t r : reported) covered = covered || (r & ~t) == 0;
                ASSERT_TRUE(covered) << "round " << round;
            }
        }
        if (in_point) {
            // After the pop the blocking clauses are gone.
            s.pop_backtrack_point();
            ASSERT_TRUE(s.solve());
        }
    }
}

TEST_F(AllSatFixture, MinimisedReportsCoverEveryModel)
{
    std::mt19937 rng(7007);
    cfg.dpll.allsat_minimize_model = true;
    int n = static_cast<int>(atoms.size());
    size_t short_reports = 0;
    int learnt_units = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::vector<int>> cnf;
        for (int i = 0; i < static_cast<int>(rng() % 8); ++i) {
            std::vector<int> c;
            for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k)
                c.push_back((1 + static_cast<int>(rng() % n)) * (rng() & 1 ? 1 : -1));
            cnf.push_back(c);
        }
        DpllSolver s(&cfg.dpll, &mgr);
        proxies(s);
        for (const auto &c : cnf) add(s, c);
        // At every report, a learnt one-literal clause whose literal holds
        // is that literal's reason (minimisation needs to see why it holds).
        struct Checking : Collect {
            const DpllSolver *s;
            mutable int units = 0, unreasoned = 0;
            bool operator()(const std::vector<TheoryLit> &m) const override
            {
                for (const dpll::Clause *c : s->get_learnt_clauses()) {
                    if (c->size() != 1 || s->value_lit((*c)[0]) != l_True) continue;
                    ++units;
                    unreasoned += s->var_reason(dpll::var((*c)[0])) != c;
                }
                return Collect::operator()(m);
            }
        } hook;
        hook.s = &s;
        std::vector<int> all{0, 1, 2, 3, 4, 5};
        s.allsat(&hook, all, l_Undef);
        EXPECT_EQ(hook.unreasoned, 0) << "round " << round;
        learnt_units += hook.units;
        // A report is a cube over the atoms: every model agrees with some
        // cube, and every assignment agreeing with a cube is a model.
        std::vector<std::pair<uint32_t, uint32_t>> cubes; // (mask, values)
        for (const auto &m : hook.models) {
            uint32_t mask = 0, val = 0;
            for (const TheoryLit &l : m) {
                int v = static_cast<int>(std::find(atoms.begin(), atoms.end(), l.atom()) - atoms.begin());
                mask |= 1u << v;
                if (!l.negated()) val |= 1u << v;
            }
            short_reports += m.size() < atoms.size();
            cubes.emplace_back(mask, val);
        }
        for (uint32_t m = 0; m < (1u << n); ++m) {
            bool in_cube = false;
            for (auto [mask, val] : cubes) in_cube = in_cube || (m & mask) == val;
            ASSERT_EQ(in_cube, satisfies(m, cnf)) << "round " << round << " assignment " << m;
        }
    }
    EXPECT_GT(short_reports, 0u);
    EXPECT_GT(learnt_units, 0);
}

TEST_F(AllSatFixture, FreeAtomsStopAndEmptyProjection)
{
    {
        DpllSolver s(&cfg.dpll, &mgr);
        proxies(s);
        Collect hook;
        EXPECT_EQ(s.allsat(&hook, {0, 1, 2}, l_Undef), 8);
    }
    {
        DpllSolver s(&cfg.dpll, &mgr);
        proxies(s);
        Collect hook;
        hook.stop_at = 2;
        EXPECT_THROW(s.allsat(&hook, {0, 1, 2}, l_Undef), DpllSolver::interrupted);
        EXPECT_EQ(hook.models.size(), 2u);
        // The enumeration state is reset: a plain solve works again.
        EXPECT_TRUE(s.solve());
    }
    {
        // No variable stands for a term: one empty report ends it.
        DpllSolver s(&cfg.dpll, &mgr);
        s.new_var();
        Collect hook;
        EXPECT_EQ(s.allsat(&hook, {}, l_Undef), 1);
        ASSERT_EQ(hook.models.size(), 1u);
        EXPECT_TRUE(hook.models[0].empty());
    }
    {
        DpllSolver s(&cfg.dpll, &mgr);
        Collect hook;
        EXPECT_EQ(s.allsat(&hook, {}, l_Undef), -2);
    }
}

// One blocking clause per report stays among the problem clauses, the one
// made before a hook stops the enumeration included; with duplicates
// allowed none is kept. An important variable without a term is never
// reported.
TEST_F(AllSatFixture, BlockingClausesAndVariablesWithoutTerms)
{
    {
        DpllSolver s(&cfg.dpll, &mgr);
        proxies(s);
        size_t before = s.get_problem_clauses().size();
        Collect hook;
        hook.stop_at = 2;
        EXPECT_THROW(s.allsat(&hook, {0, 1}, l_Undef), DpllSolver::interrupted);
        EXPECT_EQ(s.get_problem_clauses().size(), before + 1);
    }
    {
        DpllSolver s(&cfg.dpll, &mgr);
        proxies(s);
        int w = s.new_var();
        Collect hook;
        EXPECT_EQ(s.allsat(&hook, {0, w}, l_Undef), 2);
        for (const auto &m : hook.models) {
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0].atom(), atoms[0]);
        }
    }
    {
        Configuration dup;
        dup.dpll.allsat_allow_duplicates = true;
        DpllSolver s(&dup.dpll, &mgr);
        proxies(s);
        size_t before = s.get_problem_clauses().size();
        Collect hook;
        EXPECT_EQ(s.allsat(&hook, {0, 1, 2}, l_Undef), 8);
        EXPECT_EQ(s.get_problem_clauses().size(), before);
    }
}

} // namespace
} // namespace trux
