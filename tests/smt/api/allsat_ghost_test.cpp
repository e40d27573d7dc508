// All-SAT over arithmetic atoms, plain and with the engine's relevance
// filters on (ghost literals, pure literals, minimised reports): every
// reported cube is consistent with the problem in the theory, and the cubes
// cover every theory-consistent assignment of the atoms. Some random atoms
// fold to the constants true and false.
#include "smt/api/environment.h"
#include "smt/dpll/allsathook.h"
#include "smt/dpll/dpllclause.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <random>

namespace trux {
namespace {

struct Cubes : AllSatModelFoundHook {
    mutable std::vector<std::vector<TheoryLit>> models;
    bool operator()(const std::vector<TheoryLit> &m) const override
    {
        models.push_back(m);
        return true;
    }
};

struct Problem {
    std::vector<std::vector<int>> clauses; // atom literals +-(i+1)
    std::vector<std::tuple<int, int, int>> atoms; // cx * x + cy * y <= k
};

Problem random_problem(std::mt19937 &rng, int natoms)
{
    Problem p;
    for (int i = 0; i < natoms; ++i)
        p.atoms.emplace_back(static_cast<int>(rng() % 5) - 2, static_cast<int>(rng() % 5) - 2,
                             static_cast<int>(rng() % 9) - 4);
    int nc = 2 + static_cast<int>(rng() % 8);
    for (int c = 0; c < nc; ++c) {
        std::vector<int> cl;
        int len = 1 + static_cast<int>(rng() % 3);
        for (int j = 0; j < len; ++j) cl.push_back((rng() % 2 ? 1 : -1) * static_cast<int>(rng() % natoms + 1));
        p.clauses.push_back(cl);
    }
    return p;
}

struct Built {
    std::vector<const Term_ *> atoms;
    std::vector<const Term_ *> clauses;
};

Built build(TermManager &m, const Problem &p)
{
    Built b;
    const Term_ *x = m.make_constant(m.make_symbol("x", m.real_type));
    const Term_ *y = m.make_constant(m.make_symbol("y", m.real_type));
    for (auto [cx, cy, k] : p.atoms)
        b.atoms.push_back(m.make_leq(m.make_plus(m.make_times(m.make_number(cx), x), m.make_times(m.make_number(cy), y)),
                                     m.make_number(k)));
    for (const auto &cl : p.clauses) {
        const Term_ *t = m.false_term;
        for (int l : cl) t = m.make_or(t, l > 0 ? b.atoms[l - 1] : m.make_not(b.atoms[-l - 1]));
        b.clauses.push_back(t);
    }
    return b;
}

// Whether the problem has a model in which the atoms of `mask` take `val`.
bool consistent(const Problem &p, uint32_t mask, uint32_t val)
{
    Configuration cfg;
    Environment env(&cfg, false);
    TermManager &m = *env.get_term_manager();
    Built b = build(m, p);
    for (const Term_ *c : b.clauses) env.assert_formula(c);
    for (size_t i = 0; i < b.atoms.size(); ++i)
        if (mask >> i & 1) env.assert_formula((val >> i & 1) ? b.atoms[i] : m.make_not(b.atoms[i]));
    return env.check() == 1;
}

TEST(AllSatFilters, CubesAreTheoryConsistent)
{
    struct Setting {
        bool ghost, minimize, pure;
    };
    for (Setting st : {Setting{false, false, false}, Setting{true, false, false}, Setting{true, true, false}, Setting{false, false, true}}) {
        std::mt19937 rng(4242);
        for (int round = 0; round < 60; ++round) {
            Problem p = random_problem(rng, 5);
            Configuration cfg;
            cfg.dpll.ghost_filtering = st.ghost;
            cfg.dpll.allsat_minimize_model = st.minimize;
            cfg.theory.pure_literal_filtering = st.pure;
            Environment env(&cfg, false);
            TermManager &m = *env.get_term_manager();
            Built b = build(m, p);
            for (const Term_ *c : b.clauses) env.assert_formula(c);
            env.push_backtrack_point();
            Cubes hook;
            env.allsat(&hook, b.atoms, l_Undef);
            env.pop_backtrack_point();
            std::vector<std::pair<uint32_t, uint32_t>> cubes;
            for (const auto &cube : hook.models) {
                uint32_t mask = 0, val = 0;
                for (const TheoryLit &l : cube) {
                    auto it = std::find(b.atoms.begin(), b.atoms.end(), l.atom());
                    ASSERT_NE(it, b.atoms.end());
                    mask |= 1u << (it - b.atoms.begin());
                    if (!l.negated()) val |= 1u << (it - b.atoms.begin());
                }
                EXPECT_TRUE(consistent(p, mask, val)) << "setting " << st.ghost << st.minimize << st.pure << " round " << round << " cube " << mask << "/" << val;
                cubes.emplace_back(mask, val);
            }
            for (uint32_t a = 0; a < 32; ++a) {
                bool covered = false;
                for (auto [mask, val] : cubes) covered = covered || (a & mask) == val;
                if (consistent(p, 31, a)) {
                    EXPECT_TRUE(covered) << "setting " << st.ghost << st.minimize << st.pure << " round " << round << " assignment " << a;
                }
            }
        }
    }
}

// An atom held back from the theories is popped with its backtrack point;
// the variable index that a later Boolean constant then gets carries
// nothing of it, so the constant is reported in every model.
TEST(AllSatFilters, ReusedVariablesForgetHeldBackAtoms)
{
    Configuration cfg;
    cfg.theory.pure_literal_filtering = true;
    cfg.preprocessor.toplevel_propagation = false;
    Environment env(&cfg, false);
    TermManager &m = *env.get_term_manager();
    const Term_ *x = m.make_constant(m.make_symbol("x", m.real_type));
    const Term_ *p = m.make_constant(m.make_symbol("p", m.bool_type));
    std::vector<const Term_ *> atoms;
    for (int k = 0; k < 8; ++k) atoms.push_back(m.make_leq(x, m.make_number(k)));
    env.push_backtrack_point();
    // The atoms occur only positively: assumed false, they are kept from
    // the arithmetic solver.
    const Term_ *pos = p;
    std::vector<Environment::Literal> assumptions;
    for (const Term_ *a : atoms) {
        pos = m.make_or(pos, a);
        assumptions.push_back(Environment::Literal{a, true});
    }
    env.assert_formula(pos);
    ASSERT_EQ(env.check_with_assumptions(assumptions), 1);
    env.pop_backtrack_point();
    std::vector<const Term_ *> rs;
    const Term_ *all = m.true_term;
    for (int k = 0; k < 6; ++k) {
        rs.push_back(m.make_constant(m.make_symbol("r" + std::to_string(k), m.bool_type)));
        all = m.make_and(all, rs.back());
    }
    env.push_backtrack_point();
    env.assert_formula(all);
    Cubes hook;
    EXPECT_EQ(env.allsat(&hook, rs, l_Undef), 1);
    ASSERT_EQ(hook.models.size(), 1u);
    EXPECT_EQ(hook.models[0].size(), rs.size());
    env.pop_backtrack_point();
}

} // namespace
} // namespace trux
