// All-SAT and diversification through the environment and the function
// API: the enumerated models of random Boolean problems are exactly the
// satisfying assignments counted by brute force (also with assumption-based
// unsat cores, whose labels must stay enforced), block polarities, the
// level left unsatisfiable, diversification over an integer range, and the
// API's callbacks, interpolation groups and errors; all-SAT over
// arithmetic atoms under the relevance filters.
#include "smt/api/environment.h"
#include "smt/api/parvend.h"
#include "smt/dpll/allsathook.h"
#include "smt/dpll/dpllclause.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <tuple>

namespace trux {
namespace {

// Keeps a copy of each reported model in the order of the calls. The call operator is const in the
// base class, so the list has to be mutable. Returning true lets the enumeration go on; a false
// would abort it.
struct Recorder : AllSatModelFoundHook {
    mutable std::vector<std::vector<TheoryLit>> models;
    bool operator()(const std::vector<TheoryLit> &m) const override
    {
        models.push_back(m);
        return true;
    }
};

// Random CNF-ish formulas over n Boolean constants, evaluated directly.
struct RandomBool {
    // A reference into the environment's term manager, so a RandomBool must not outlive the
    // environment it was built for.
    TermManager &m;
    std::vector<const Term_ *> vars;
    // Indices are shifted by one so that the first variable can carry a sign: 1 is x0, -3 is the
    // negation of x2, and 0 never occurs.
    std::vector<std::vector<int>> clauses; // literals +-(i+1)
    RandomBool(TermManager &mgr, unsigned seed, int n, int k) : m(mgr)
    {
        std::mt19937 rng(seed);
        for (int i = 0; i < n; ++i) vars.push_back(m.make_constant(m.make_symbol("x" + std::to_string(i), m.bool_type)));
        for (int c = 0; c < k; ++c) {
            std::vector<int> cl;
            // The cast to int comes before the product: multiplied with the generator's unsigned
            // result, -1 would wrap. A variable may repeat within a clause, even with both signs,
            // which only makes that clause shorter or a tautology.
            for (int j = 0; j < 3; ++j) cl.push_back((rng() % 2 ? 1 : -1) * static_cast<int>(rng() % n + 1));
            clauses.push_back(cl);
        }
    }
    // Builds the term that the solver sees for a clause, while holds() evaluates the same integers
    // directly. The fold starts from false, the neutral element of the disjunction, so an empty
    // clause would be false.
    const Term_ *clause(const std::vector<int> &cl) const
    {
        const Term_ *t = m.false_term;
        for (int l : cl) t = m.make_or(t, l > 0 ? vars[l - 1] : m.make_not(vars[-l - 1]));
        return t;
    }
    // Bit i of the assignment is the value of x_i. Assignment 5 (binary 101) makes x0 and x2 true
    // and x1 false, so the clause {-1, 2, -3} fails and the result is false.
    bool holds(unsigned assignment) const
    {
        for (const auto &cl : clauses) {
            bool sat = false;
            // A literal is true when its variable's bit equals its sign: for -2 under assignment
            // 1, bit 1 is 0 and a negative literal wants 0, so it holds.
            for (int l : cl) sat = sat || (((assignment >> (std::abs(l) - 1)) & 1) == (l > 0 ? 1u : 0u));
            if (!sat) return false;
        }
        return true;
    }
};

TEST(AllSat, ModelsAreTheProjectedSolutions)
{
    // -1: no cores, shallow levels.
    for (int mode : {0, 3, -1}) {
        int cores = mode < 0 ? 0 : mode;
        for (unsigned seed = 1; seed <= 40; ++seed) {
            Configuration cfg;
            cfg.shallow_incrementality = mode < 0;
            cfg.unsat_core_generation = cores;
            // Top-level propagation is on for modes 0 and -1 and off for the run with cores.
            cfg.preprocessor.toplevel_propagation = cores == 0;
            Environment env(&cfg, false);
            TermManager &m = *env.get_term_manager();
            RandomBool rb(m, seed, 6, 10);
            for (const auto &cl : rb.clauses) env.assert_formula(rb.clause(cl));
            // Important: the first four variables.
            std::vector<const Term_ *> imp(rb.vars.begin(), rb.vars.begin() + 4);
            // Solutions are projected to the low four bits, so assignments that differ only in x4
            // and x5 fall together: 5, 21, 37 and 53 all count as 5. The enumeration must report
            // such a group once.
            std::set<unsigned> expected;
            for (unsigned a = 0; a < 64; ++a)
                if (rb.holds(a)) expected.insert(a & 15u);
            // The enumeration leaves its level unsatisfiable. Giving it a level of its own lets
            // the pop below bring the original formula back.
            env.push_backtrack_point();
            Recorder rec;
            int n = env.allsat(&rec, imp, l_Undef);
            std::set<unsigned> got;
            for (const auto &model : rec.models) {
                unsigned a = 0;
                for (const TheoryLit &l : model) {
                    auto it = std::find(imp.begin(), imp.end(), l.atom());
                    ASSERT_NE(it, imp.end());
                    // The important atoms are the first four variables in order, so a position in
                    // imp is also the bit number in an assignment, and the result compares
                    // directly with expected.
                    if (!l.negated()) a |= 1u << (it - imp.begin());
                }
                // Each model has to name all four atoms; one left out would be read as false by
                // the loop above.
                EXPECT_EQ(model.size(), 4u);
                EXPECT_TRUE(got.insert(a).second) << "model reported twice";
            }
            EXPECT_EQ(got, expected) << "seed " << seed << " mode " << mode;
            EXPECT_EQ(n, static_cast<int>(expected.size()) == 0 ? 0 : static_cast<int>(expected.size()));
            // With every projection blocked nothing is left to find. For a formula without
            // solutions the answer is 0 from the start.
            EXPECT_EQ(env.check(), 0);
            env.pop_backtrack_point();
            EXPECT_EQ(env.check(), expected.empty() ? 0 : 1) << "seed " << seed << " mode " << mode;
        }
    }
}

TEST(AllSat, BlockPolarityAndUnknownAtoms)
{
    Configuration cfg;
    Environment env(&cfg, false);
    TermManager &m = *env.get_term_manager();
    const Term_ *a = m.make_constant(m.make_symbol("a", m.bool_type));
    const Term_ *b = m.make_constant(m.make_symbol("b", m.bool_type));
    const Term_ *c = m.make_constant(m.make_symbol("c", m.bool_type));
    env.assert_formula(m.make_or(a, b));
    env.push_backtrack_point();
    Recorder rec;
    // With l_True the reported literals must all be positive; a model's false atoms may not show
    // up as negated literals.
    env.allsat(&rec, {a, b}, l_True);
    for (const auto &model : rec.models)
        for (const TheoryLit &l : model) EXPECT_FALSE(l.negated());
    env.pop_backtrack_point();
    // A new level, free of what the first enumeration added. The disjunction of a and b still
    // holds, but its three solutions do not multiply the count, because only c is projected on: 2
    // models, not 6.
    env.push_backtrack_point();
    Recorder rec2;
    // c never occurred: it is unconstrained, so each of its values appears.
    EXPECT_EQ(env.allsat(&rec2, {m.make_not(c)}, l_Undef), 2);
    env.pop_backtrack_point();
}

// Under assumption-based cores the assertions hold through their labels,
// and in shallow mode through the level labels: the enumeration keeps them
// assumed, and in shallow mode popping the level releases its blocking
// clauses. (x1 | x2) & (~x1 | ~x2) has two models over x1, x2.
TEST(AllSat, LabelsAndShallowGuardBoundTheModels)
{
    for (bool shallow : {false, true}) {
        Configuration cfg;
        cfg.unsat_core_generation = shallow ? 0 : 3;
        cfg.shallow_incrementality = shallow;
        cfg.preprocessor.toplevel_propagation = false;
        Environment env(&cfg, false);
        TermManager &m = *env.get_term_manager();
        const Term_ *x1 = m.make_constant(m.make_symbol("x1", m.bool_type));
        const Term_ *x2 = m.make_constant(m.make_symbol("x2", m.bool_type));
        // In shallow mode the assertions go into a level of their own, so that they hold only
        // through that level's label. It stays open to the end; the pop below removes just the
        // enumeration's level.
        if (shallow) env.push_backtrack_point();
        env.assert_formula(m.make_or(x1, x2));
        env.assert_formula(m.make_or(m.make_not(x1), m.make_not(x2)));
        env.push_backtrack_point();
        Recorder rec;
        EXPECT_EQ(env.allsat(&rec, {x1, x2}, l_Undef), 2) << "shallow " << shallow;
        env.pop_backtrack_point();
        // Still satisfiable only if the blocking clauses went with the popped level while both
        // assertions stayed.
        EXPECT_EQ(env.check(), 1) << "shallow " << shallow;
    }
}

// An important atom the solver has never seen gets a bare variable, whatever
// its operators mean: both of its values are enumerated.
TEST(AllSat, UnseenImportantAtomHasBothValues)
{
    Configuration cfg;
    Environment env(&cfg, false);
    TermManager &m = *env.get_term_manager();
    const Term_ *p = m.make_constant(m.make_symbol("p", m.bool_type));
    const Term_ *c = m.make_constant(m.make_symbol("c", m.bool_type));
    env.assert_formula(p);
    // Read with its operators, (ite c 1 2) <= 2 always holds.
    const Term_ *atom = m.make_leq(m.make_term_ite(c, m.make_number(1), m.make_number(2)), m.make_number(2));
    Recorder rec;
    EXPECT_EQ(env.allsat(&rec, {atom}, l_Undef), 2);
    // Two models could still be the same one reported twice; two different signs show that both
    // values were met.
    std::set<bool> values;
    for (const auto &model : rec.models) {
        ASSERT_EQ(model.size(), 1u);
        values.insert(model[0].negated());
    }
    EXPECT_EQ(values.size(), 2u);
}

TEST(Diversify, IntegerRangeAndErrors)
{
    Configuration cfg;
    cfg.model_generation = true;
    Environment env(&cfg, false);
    TermManager &m = *env.get_term_manager();
    const Term_ *x = m.make_constant(m.make_symbol("x", m.int_type));
    env.assert_formula(m.make_leq(m.make_number(0), x));
    env.assert_formula(m.make_leq(x, m.make_number(2)));
    // Counts the models and asks for more each time, so diversification ends only when the values
    // of x run out.
    struct Hook : Environment::ModelFoundHook {
        mutable int calls = 0;
        bool operator()(ModelStore::ModelIterator, ModelStore::ModelIterator) const override
        {
            ++calls;
            return true;
        }
    } hook;
    // The number of formulas before the call, because diversification leaves formulas of its own
    // on the stack: one for each of the three models x = 0, 1, 2. No level is pushed around it, so
    // they remain and the last check is unsatisfiable.
    size_t before = 0;
    {
        std::vector<const Term_ *> fs;
        env.get_asserted_formulas(fs);
        before = fs.size();
    }
    EXPECT_EQ(env.diversify(&hook, {x}), 3);
    EXPECT_EQ(hook.calls, 3);
    std::vector<const Term_ *> fs;
    env.get_asserted_formulas(fs);
    EXPECT_EQ(fs.size(), before + 3);
    EXPECT_EQ(env.check(), 0);

    Configuration off;
    Environment env2(&off, false);
    try {
        // The refusal has to come before the null hook or the empty term list plays a part.
        // Without the failure on the next line, a call that raises nothing would pass unnoticed.
        env2.diversify(nullptr, {});
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "model generation must be enabled for diversification");
    }
    Configuration proofs;
    proofs.proof_generation = true;
    Environment env3(&proofs, false);
    try {
        env3.allsat(nullptr, {}, l_Undef);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "allsat is not compatible with proof generation");
    }
}

// The user pointer carries the caller's int counter. A non-zero return continues the enumeration.
int count_models(trux_term *, int, void *user)
{
    ++*static_cast<int *>(user);
    return 1;
}
int stop_at_once(trux_term *, int, void *) { return 0; }
// Reads one pair, which also shows that the model is not empty, then stops by returning 0.
// Diversification treats this as a normal end and returns the count so far, while all-SAT reports
// a stop as an error.
int diversify_stop(trux_model_iterator it, void *user)
{
    trux_term t, v;
    EXPECT_EQ(trux_model_iterator_next(it, &t, &v), 0);
    ++*static_cast<int *>(user);
    return 0;
}

TEST(AllSatApi, CallbacksAndInterpolants)
{
    trux_config cfg = trux_create_config();
    trux_set_option(cfg, "model_generation", "true");
    trux_env env = trux_create_env(cfg);
    trux_destroy_config(cfg);
    trux_type bt = trux_get_bool_type(env);
    trux_term a = trux_make_constant(env, trux_declare_function(env, "a", bt));
    trux_term b = trux_make_constant(env, trux_declare_function(env, "b", bt));
    trux_assert_formula(env, trux_make_or(env, a, b));
    trux_term imp[2] = {a, b};
    // Each enumeration gets its own level. Without the pop in between, the second call would find
    // every model blocked and never reach the callback that stops it.
    trux_push_backtrack_point(env);
    int calls = 0;
    EXPECT_EQ(trux_all_sat(env, imp, 2, count_models, &calls), 3);
    EXPECT_EQ(calls, 3);
    trux_pop_backtrack_point(env);
    trux_push_backtrack_point(env);
    EXPECT_EQ(trux_all_sat(env, imp, 2, stop_at_once, nullptr), -1);
    EXPECT_STREQ(trux_last_error_message(env), "AllSat hook returned false, aborting");
    trux_pop_backtrack_point(env);
    int models = 0;
    EXPECT_EQ(trux_solve_diversify(env, imp, 2, diversify_stop, &models), 1);
    EXPECT_EQ(models, 1);
    EXPECT_EQ(trux_create_itp_group(env), -1);
    EXPECT_STREQ(trux_last_error_message(env), "Interpolation not enabled in this environment");
    trux_destroy_env(env);

    // A second environment with interpolation on. Type and terms are made anew, since the earlier
    // handles belong to the destroyed environment.
    cfg = trux_create_config();
    trux_set_option(cfg, "interpolation", "true");
    env = trux_create_env(cfg);
    trux_destroy_config(cfg);
    bt = trux_get_bool_type(env);
    a = trux_make_constant(env, trux_declare_function(env, "a", bt));
    b = trux_make_constant(env, trux_declare_function(env, "b", bt));
    int g0 = trux_create_itp_group(env), g1 = trux_create_itp_group(env);
    EXPECT_EQ(trux_set_itp_group(env, 5), -1);
    EXPECT_STREQ(trux_last_error_message(env), "Invalid interpolation group");
    trux_set_itp_group(env, g0);
    trux_assert_formula(env, trux_make_and(env, a, b));
    trux_set_itp_group(env, g1);
    trux_assert_formula(env, trux_make_not(env, a));
    EXPECT_EQ(trux_solve(env), TRUX_UNSAT);
    // The first group says a and b, the second says not a. An interpolant may use only symbols
    // common to both, which rules out b, and it must follow from the first group and contradict
    // the second: that leaves a itself, compared as the same term object.
    trux_term itp = trux_get_interpolant(env, &g0, 1);
    EXPECT_EQ(itp.object, a.object);
    trux_destroy_env(env);
}

// --- arithmetic atoms and the engine's relevance filters -------------------
//
// All-SAT over arithmetic atoms, plain and with the engine's relevance
// filters on (ghost literals, pure literals, minimised reports): every
// reported cube is consistent with the problem in the theory, and the cubes
// cover every theory-consistent assignment of the atoms. Some random atoms
// fold to the constants true and false.

struct Problem {
    std::vector<std::vector<int>> clauses; // atom literals +-(i+1)
    std::vector<std::tuple<int, int, int>> atoms; // cx * x + cy * y <= k
};

// Coefficients lie in -2..2 and bounds in -4..4, with 2 to 9 clauses of 1 to 3 literals. If both
// coefficients are 0 the atom reads 0 <= k, true for k >= 0 and false otherwise.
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

// Terms of one term manager, in the same order as the atoms and clauses of the Problem. Another
// environment needs its own build.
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
    // A separate environment with the default configuration, so the filter settings under test are
    // not carried into the reference answer.
    Configuration cfg;
    Environment env(&cfg, false);
    TermManager &m = *env.get_term_manager();
    Built b = build(m, p);
    for (const Term_ *c : b.clauses) env.assert_formula(c);
    // Atoms outside the mask stay free. Mask 5 with value 1 asserts atom 0, denies atom 2 and says
    // nothing of the others.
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
        // Seeded again for each setting, so all four settings face the same 60 problems.
        std::mt19937 rng(4242);
        for (int round = 0; round < 60; ++round) {
            // The five atoms fix the constants below: 32 assignments and the full mask 31. They
            // have to change together.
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
            Recorder hook;
            env.allsat(&hook, b.atoms, l_Undef);
            env.pop_backtrack_point();
            std::vector<std::pair<uint32_t, uint32_t>> cubes;
            for (const auto &cube : hook.models) {
                uint32_t mask = 0, val = 0;
                for (const TheoryLit &l : cube) {
                    // Two random atoms can be the same term. The first position then stands for
                    // both, and nothing is lost, because consistent() asserts that shared term.
                    auto it = std::find(b.atoms.begin(), b.atoms.end(), l.atom());
                    ASSERT_NE(it, b.atoms.end());
                    // The mask records which atoms the cube names and val which of them are
                    // positive: atom 0 with the negation of atom 3 gives mask 9, value 1.
                    mask |= 1u << (it - b.atoms.begin());
                    if (!l.negated()) val |= 1u << (it - b.atoms.begin());
                }
                EXPECT_TRUE(consistent(p, mask, val)) << "setting " << st.ghost << st.minimize << st.pure << " round " << round << " cube " << mask << "/" << val;
                cubes.emplace_back(mask, val);
            }
            for (uint32_t a = 0; a < 32; ++a) {
                bool covered = false;
                // A cube covers the assignments that agree with it on its own atoms. With mask 9
                // and value 1, assignment 5 is covered (5 & 9 = 1) and 13 is not (13 & 9 = 9).
                for (auto [mask, val] : cubes) covered = covered || (a & mask) == val;
                // Only consistent assignments need a cube. A partial cube may also take in
                // assignments that the theory excludes, so coverage of those is not an error.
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
        // The flag true means negated: each x <= k is assumed false. The check is still
        // satisfiable, with p true and x above 7.
        assumptions.push_back(Environment::Literal{a, true});
    }
    env.assert_formula(pos);
    ASSERT_EQ(env.check_with_assumptions(assumptions), 1);
    env.pop_backtrack_point();
    std::vector<const Term_ *> rs;
    const Term_ *all = m.true_term;
    // These constants are made after the pop, and there are fewer of them than popped atoms, so
    // they can land on variable indices that the atoms had.
    for (int k = 0; k < 6; ++k) {
        rs.push_back(m.make_constant(m.make_symbol("r" + std::to_string(k), m.bool_type)));
        all = m.make_and(all, rs.back());
    }
    env.push_backtrack_point();
    env.assert_formula(all);
    Recorder hook;
    EXPECT_EQ(env.allsat(&hook, rs, l_Undef), 1);
    ASSERT_EQ(hook.models.size(), 1u);
    // The conjunction leaves a single model, which must name all six constants; a shorter one
    // would mean that a constant was still treated as held back.
    EXPECT_EQ(hook.models[0].size(), rs.size());
    env.pop_backtrack_point();
}

} // namespace
} // namespace trux
