// Unsat cores through the environment and the function API: random
// unsatisfiable problems of each theory (Boolean, EUF, LRA, LIA) and the
// public named-assertion files are solved in the three core modes (proof,
// an external extractor, labels); every core is a subset of the asserted
// formulas and is re-checked unsatisfiable by z3 and by a fresh
// environment. Plus the store's bookkeeping: trivial cores, pops, label
// names, the DIMACS form and the API's extractor protocol.
#include "smt/api/environment.h"
#include "smt/api/parvend.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/proof/unsatcore.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include "campaign.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>

namespace trux {
namespace {

// Turns the test's mode number into options: 1 adds proof generation, 2 stores theory lemmas for
// an external extractor, 3 needs neither, and 0 leaves cores off. Each flag is assigned rather
// than only switched on, because CoreFixture::make reuses one Configuration and a flag of the
// previous mode must not survive.
void set_core_mode(Configuration &cfg, int mode)
{
    cfg.unsat_core_generation = mode;
    cfg.preprocessor.toplevel_propagation = false;
    cfg.proof_generation = mode == 1;
    cfg.dpll.store_tlemmas = mode == 2;
    cfg.model_generation = false;
}

// Clause-level satisfiability by plain DPLL (small inputs only).
bool dpll_sat(std::vector<std::vector<int>> clauses)
{
    // Unit propagation to a fixpoint. With {1}, {-1,2}, {-2} the first pass takes 1 and leaves
    // {2}, {-2}; the next takes 2 and leaves the empty clause, so the answer is false.
    for (;;) {
        bool changed = false;
        for (size_t i = 0; i < clauses.size(); ++i) {
            if (clauses[i].empty()) return false;
            if (clauses[i].size() == 1) {
                int u = clauses[i][0];
                std::vector<std::vector<int>> next;
                for (auto &c : clauses) {
                    // Drops every clause that u satisfies, the unit clause itself included, so
                    // each pass shortens the list and the outer loop ends.
                    if (std::find(c.begin(), c.end(), u) != c.end()) continue;
                    std::vector<int> d;
                    for (int l : c)
                        if (l != -u) d.push_back(l);
                    next.push_back(d);
                }
                // The clauses have been replaced, so index i means nothing any more: the scan must
                // stop here and start again from the first clause.
                clauses.swap(next);
                changed = true;
                break;
            }
        }
        if (!changed) break;
    }
    if (clauses.empty()) return true;
    // A scan without a change has seen neither an empty nor a unit clause, so the first clause
    // exists and has a literal to branch on.
    int v = clauses[0][0];
    for (int l : {v, -v}) {
        // Each branch works on its own copy and adds the choice as a unit clause. Propagation in
        // the recursive call then removes that variable everywhere, which bounds the depth by the
        // number of variables.
        auto c = clauses;
        c.push_back({l});
        if (dpll_sat(c)) return true;
    }
    return false;
}

// Deletion-based extractor: drops each group whose removal keeps the
// clauses (with every group-0 clause, the valid theory lemmas) unsatisfiable
// at the Boolean level. Counts the calls whose full input was refutable.
struct DeletionExtractor : BooleanUnsatCoreExtractor {
    int calls = 0, refutable = 0;
    bool operator()(const std::vector<std::vector<int>> &clauses, const std::vector<int> &groups,
                    std::vector<int> &core) override
    {
        ++calls;
        // groups runs parallel to clauses and several clauses may share a group, so the set leaves
        // one entry for each. Group 0 is taken out because its clauses always take part and it is
        // no candidate for the core.
        std::set<int> keep(groups.begin(), groups.end());
        keep.erase(0);
        auto sat_with = [&](const std::set<int> &gs) {
            std::vector<std::vector<int>> cs;
            for (size_t i = 0; i < clauses.size(); ++i)
                if (groups[i] == 0 || gs.count(groups[i])) cs.push_back(clauses[i]);
            return dpll_sat(cs);
        };
        // When even all groups together are satisfiable at the Boolean level, nothing is dropped
        // and the core is every non-zero group. That is still a correct answer, only not a reduced
        // one, so the call succeeds either way.
        if (!sat_with(keep)) {
            ++refutable;
            // Walks a copy, since the body changes keep. One pass is enough: a group needed now is
            // also needed by any smaller set. With groups 1:{1}, 2:{2}, 3:{-1}, dropping 1 or 3
            // makes the rest satisfiable, so both return, 2 goes, and the core is 1, 3.
            for (int g : std::set<int>(keep)) {
                keep.erase(g);
                if (sat_with(keep)) keep.insert(g);
            }
        }
        core.assign(keep.begin(), keep.end());
        return true;
    }
};

// Random problems: a list of small formulas over a few atoms of one theory.
struct Generator {
    TermManager &m;
    std::mt19937 rng;
    int theory; // 0 Boolean, 1 EUF, 2 LRA, 3 LIA
    std::vector<const Term_ *> vars;
    // Stays null except for EUF, the one theory whose atoms apply it.
    const Symbol *f = nullptr;

    Generator(TermManager &mgr, unsigned seed, int th) : m(mgr), rng(seed), theory(th)
    {
        const Type *t = th == 0 ? m.bool_type
                        : th == 1 ? m.get_simple_type("U")
                        : th == 2 ? m.real_type
                                  : m.int_type;
        for (int i = 0; i < (th == 0 ? 5 : 4); ++i)
            vars.push_back(m.make_constant(m.make_symbol("v" + std::to_string(i), t)));
        if (th == 1) f = m.make_symbol("f", m.get_function_type({t}, t));
    }
    // Gives a number from 0 to n-1; n must be positive, as the remainder by zero is undefined.
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    const Term_ *var() { return vars[pick(static_cast<int>(vars.size()))]; }
    const Term_ *atom()
    {
        switch (theory) {
        case 0:
            return var();
        case 1: {
            auto term = [&]() { return pick(3) == 0 ? m.make_term(f, {var()}) : var(); };
            // Both arguments draw from rng, and C++ leaves their order open, so a seed reproduces
            // a problem only under the same evaluation order. The two sides may also come out as
            // the same term.
            return m.make_equal(term(), term());
        }
        default: {
            // Coefficients range from -2 to 2 and the bound from -3 to 3: picks of 4, 2 and 0 give
            // 2*v + 0*w <= -3. Both coefficients may be zero or both variables the same, so
            // constant atoms occur too.
            const Term_ *lhs = m.make_times(m.make_number(pick(5) - 2), var());
            lhs = m.make_plus(lhs, m.make_times(m.make_number(pick(5) - 2), var()));
            return m.make_leq(lhs, m.make_number(pick(7) - 3));
        }
        }
    }
    const Term_ *literal() { return pick(2) ? m.make_not(atom()) : atom(); }
    const Term_ *formula()
    {
        const Term_ *c = literal();
        // Adds zero to two literals to the first, so a formula is a clause of one to three
        // literals.
        int n = pick(3);
        for (int i = 0; i < n; ++i) c = m.make_or(c, literal());
        return c;
    }
};

// The core is filled only when unsat is set. The false formula that solve_for_core asserts and
// pops is not listed in asserted.
struct CoreRun {
    bool unsat = false;
    std::vector<const Term_ *> asserted, core;
};

// Solves the formulas (with a backtrack point in the middle, so that pops
// are exercised) and returns the core of the last unsatisfiable check.
CoreRun solve_for_core(Environment &env, const std::vector<const Term_ *> &fs, int mode, DeletionExtractor *ext)
{
    CoreRun r;
    // With 14 formulas, seven are asserted below the backtrack point and seven above it; a single
    // formula gives 0 and so lands above it.
    size_t half = fs.size() / 2;
    for (size_t i = 0; i < fs.size(); ++i) {
        if (i == half) {
            env.push_backtrack_point();
            // A formula asserted and popped again never enters a core.
            env.assert_formula(env.get_term_manager()->false_term);
            // The check makes the engine reach an unsatisfiable answer inside the level, which the
            // pop must then undo. Its result is not looked at.
            env.check();
            env.pop_backtrack_point();
            // The second half stays in an open level during the final check, so a core may have to
            // join formulas of two levels.
            env.push_backtrack_point();
        }
        env.assert_formula(fs[i]);
        r.asserted.push_back(fs[i]);
    }
    // Only 0 means unsatisfiable. Any other answer counts as not unsat, and the random test then
    // expects z3 to say sat.
    r.unsat = env.check() == 0;
    if (r.unsat) {
        // The extractor is passed as a plain pointer to an object of the caller, so it is
        // installed for this one request and taken out again.
        if (mode == 2) env.set_external_core_extractor(ext);
        env.get_unsat_core(r.core);
        if (mode == 2) env.set_external_core_extractor(nullptr);
    }
    return r;
}

TEST(UnsatCore, RandomProblemsOfEachTheoryHaveUnsatisfiableCores)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    testing::Z3Batch z3;
    std::vector<std::string> labels;
    int cores = 0, proper = 0;
    DeletionExtractor ext;
    const int seeds = zelk_test::campaign_rounds(8, 25);
    const unsigned first = zelk_test::campaign_seed(1);
    for (int theory = 0; theory < 4; ++theory) {
        for (int mode = 1; mode <= 3; ++mode) {
            for (unsigned seed = first; seed < first + seeds; ++seed) {
                Configuration cfg;
                set_core_mode(cfg, mode);
                cfg.dpll.proof_simplification = seed % 2 == 0;
                Environment env(&cfg, false);
                TermManager &m = *env.get_term_manager();
                // The mode is not part of the seed, so the three modes get the same problem. The
                // factor keeps the theory offsets 0 to 3 apart from those of the next seed: seed 1
                // gives 7919 to 7922, seed 2 starts at 15838.
                Generator g(m, seed * 7919 + static_cast<unsigned>(theory), theory);
                std::vector<const Term_ *> fs;
                for (int i = 0; i < 14; ++i) fs.push_back(g.formula());
                CoreRun r = solve_for_core(env, fs, mode, &ext);
                std::string what = "theory " + std::to_string(theory) + " mode " + std::to_string(mode) +
                                   " seed " + std::to_string(seed);
                const Term_ *all = m.true_term;
                for (const Term_ *f : fs) all = m.make_and(all, f);
                z3.add_check(m, all, what + " (whole)");
                // One label goes with each query added to the batch, in the same order, because
                // the answers are compared by index at the end. A satisfiable problem adds this
                // pair only.
                labels.push_back(r.unsat ? "unsat" : "sat");
                if (!r.unsat) continue;
                ++cores;
                proper += r.core.size() < fs.size();
                const Term_ *conj = m.true_term;
                for (const Term_ *c : r.core) {
                    // Compares pointers: the core has to hand back the very terms that were
                    // asserted, not equivalent ones.
                    EXPECT_NE(std::find(fs.begin(), fs.end(), c), fs.end()) << what << ": core formula not asserted";
                    conj = m.make_and(conj, c);
                }
                z3.add_check(m, conj, what + " (core)");
                labels.push_back("unsat");
                // Re-check by a fresh environment of our own.
                Configuration plain;
                // Built on the first environment's term manager, so that the core's terms can be
                // asserted here as they are. It must therefore not outlive env.
                Environment again(&plain, &m, false);
                for (const Term_ *c : r.core) again.assert_formula(c);
                EXPECT_EQ(again.check(), 0) << what << ": core re-checked";
            }
        }
    }
    std::vector<std::string> answers = z3.run_answers();
    ASSERT_EQ(answers.size(), labels.size());
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], labels[i]) << "query " << i;
    // Guards against a test that passes because nearly everything was satisfiable. There are 12
    // runs per seed and the bound is 4 per seed, so more than a third must be unsat: over 32 of 96
    // runs with 8 seeds.
    EXPECT_GT(cores, 100 * seeds / 25);
    EXPECT_GT(proper, 30);
    // Without this, mode 2 could pass with an extractor that never had a refutable input and
    // returned all groups each time.
    EXPECT_GT(ext.refutable, 0);
}

// The public files whose assertions are all named: each is unsatisfiable,
// and so is the core of every mode (checked by z3 and by ourselves).
TEST(UnsatCore, PublicNamedFiles)
{
    const std::string dir = "/work/shared/bench-data/smtlib/unsat-core-named/";
    DIR *d = opendir(dir.c_str());
    if (!d) GTEST_SKIP() << "no public files";
    std::vector<std::string> files;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        // The length test keeps the subtraction from wrapping around on short names such as "."
        // and also leaves out a file called just ".smt2".
        if (n.size() > 5 && n.substr(n.size() - 5) == ".smt2") files.push_back(dir + n);
    }
    closedir(d);
    // readdir promises no order; sorting makes runs and failure messages comparable.
    std::sort(files.begin(), files.end());
    // Unlike the random test, this one still runs without z3: the fresh environment re-checks
    // every core in any case.
    bool z3_ok = testing::Z3Batch::available();
    testing::Z3Batch z3;
    DeletionExtractor ext;
    for (const std::string &file : files) {
        for (int mode = 1; mode <= 3; ++mode) {
            Configuration cfg;
            set_core_mode(cfg, mode);
            Environment env(&cfg, false);
            std::ifstream in(file);
            std::vector<const Term_ *> terms;
            std::vector<std::pair<std::string, std::string>> notes;
            env.from_smt2_script(in, terms, notes);
            // notes runs parallel to terms, so the entry at the same index tells whether a term is
            // a named assertion.
            std::vector<const Term_ *> fs;
            for (size_t i = 0; i < terms.size(); ++i)
                if (notes[i].first == "named") fs.push_back(terms[i]);
            ASSERT_FALSE(fs.empty()) << file;
            CoreRun r = solve_for_core(env, fs, mode, &ext);
            ASSERT_TRUE(r.unsat) << file << " mode " << mode;
            TermManager &m = *env.get_term_manager();
            Configuration plain;
            Environment again(&plain, &m, false);
            const Term_ *conj = m.true_term;
            for (const Term_ *c : r.core) {
                again.assert_formula(c);
                conj = m.make_and(conj, c);
            }
            EXPECT_EQ(again.check(), 0) << file << " mode " << mode;
            if (z3_ok) z3.add_check(m, conj, file + " mode " + std::to_string(mode));
        }
    }
    if (z3_ok) {
        std::vector<std::string> answers = z3.run_answers();
        ASSERT_EQ(answers.size(), z3.size());
        for (const std::string &a : answers) EXPECT_EQ(a, "unsat");
    }
}

struct CoreFixture : ::testing::Test {
    Configuration cfg;
    std::unique_ptr<Environment> env;
    TermManager *m = nullptr;
    const Term_ *p = nullptr, *q = nullptr, *r = nullptr;
    DeletionExtractor ext;
    void make(int mode)
    {
        // The old environment was given the address of cfg, so it goes before cfg changes. The
        // terms p, q and r belonged to its manager and are made anew below.
        env.reset();
        set_core_mode(cfg, mode);
        env.reset(new Environment(&cfg, false));
        m = env->get_term_manager();
        p = m->make_constant(m->make_symbol("p", m->bool_type));
        q = m->make_constant(m->make_symbol("q", m->bool_type));
        r = m->make_constant(m->make_symbol("r", m->bool_type));
        if (mode == 2) env->set_external_core_extractor(&ext);
    }
    // Sorted by term id, so that tests can compare whole vectors whatever order the environment
    // reports. Expected lists have to be in id order too.
    std::vector<const Term_ *> core()
    {
        std::vector<const Term_ *> out;
        env->get_unsat_core(out);
        std::sort(out.begin(), out.end(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
        return out;
    }
    // Only the library's Exception is turned into text; anything else escapes and fails the test.
    std::string error_of(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const Exception &e) {
            return e.what();
        }
        return "(no error)";
    }
};

// The store reads its mode from the engine's configuration: labels only
// for unsat_core_generation 3.
TEST(UnsatCoreStore, LabelModeFromTheEngineConfiguration)
{
    for (int mode : {1, 2, 3}) {
        TermManager m;
        Configuration cfg;
        cfg.unsat_core_generation = mode;
        DpllSolver s(&cfg.dpll, &m);
        UnsatCoreStore store(&s);
        EXPECT_EQ(store.label_mode(), mode == 3) << mode;
    }
}

// A clause reported for two formulas belongs to the one reported last; each
// report holds a reference; popping the later formula gives the clause back
// to the earlier one and releases only its own reference.
TEST(UnsatCoreStore, ClauseSharedByTwoFormulas)
{
    TermManager m;
    Configuration cfg;
    DpllSolver s(&cfg.dpll, &m);
    UnsatCoreStore store(&s);
    const Term_ *f1 = m.make_constant(m.make_symbol("f1", m.bool_type));
    const Term_ *f2 = m.make_constant(m.make_symbol("f2", m.bool_type));
    dpll::Clause *c = dpll::Clause_new(false, 0, std::vector<dpll::Lit>{2, 5}, false, false);
    store.add_formula(f1);
    store.add_clause(c);
    store.push_backtrack_point();
    store.add_formula(f2);
    store.add_clause(c);
    // The second report for f2 brings the count to 3, yet the pop lowers it to 2 and not to 1: one
    // reference is given back for f2, however often the clause was reported under it.
    store.add_clause(c);
    EXPECT_EQ(c->refcount(), 3u);
    store.pop_backtrack_point();
    EXPECT_EQ(c->refcount(), 2u);
    c->destroy();
}

TEST_F(CoreFixture, FalseFormulasMakeTrivialCores)
{
    for (int mode = 1; mode <= 3; ++mode) {
        make(mode);
        const Term_ *f1 = m->make_and(p, m->make_not(p)); // false at construction
        env->assert_formula(q);
        env->push_backtrack_point();
        env->assert_formula(m->false_term);
        env->assert_formula(f1);
        EXPECT_EQ(env->check(), 0);
        // Two false formulas and q are asserted, but one false formula suffices and q stays out.
        EXPECT_EQ(core(), std::vector<const Term_ *>{m->false_term}) << "mode " << mode;
        env->pop_backtrack_point();
        // After the pop the trivial core must be forgotten. q survives from the outer level, so
        // the new conflict joins formulas asserted before and after the popped point.
        env->assert_formula(m->make_not(q));
        EXPECT_EQ(env->check(), 0);
        std::vector<const Term_ *> want{q, m->make_not(q)};
        std::sort(want.begin(), want.end(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
        EXPECT_EQ(core(), want) << "mode " << mode;
    }
}

TEST_F(CoreFixture, CoreIsCachedUntilPopAndSkipsUnneededFormulas)
{
    for (int mode = 1; mode <= 3; ++mode) {
        make(mode);
        env->assert_formula(m->make_or(p, q));
        env->assert_formula(r);
        env->push_backtrack_point();
        env->assert_formula(m->make_not(p));
        env->assert_formula(m->make_not(q));
        EXPECT_EQ(env->check(), 0);
        std::vector<const Term_ *> c = core();
        // The conflict needs (or p q), (not p) and (not q); r plays no part.
        EXPECT_EQ(c.size(), 3u) << "mode " << mode;
        EXPECT_EQ(std::count(c.begin(), c.end(), r), 0);
        // Asserting more keeps the computed core.
        env->assert_formula(m->make_not(r));
        EXPECT_EQ(env->check(), 0);
        // With (not r) there is now a smaller core of two formulas, but the one already computed
        // is returned until a pop discards it.
        EXPECT_EQ(core(), c);
        env->pop_backtrack_point();
        EXPECT_EQ(env->check(), 1);
        env->assert_formula(m->make_not(r));
        EXPECT_EQ(env->check(), 0);
        EXPECT_EQ(core(), (std::vector<const Term_ *>{r, m->make_not(r)}));
    }
}

TEST_F(CoreFixture, LabelsAreNamedByPositionAndHiddenFromAssumptions)
{
    make(3);
    env->assert_formula(p);
    env->push_backtrack_point();
    env->assert_formula(q);
    EXPECT_EQ(env->check(), 1);
    // Labels: 0 for p, the point takes 1, 2 for q.
    EXPECT_NE(env->get_symbol(".{uclbl}0"), nullptr);
    EXPECT_EQ(env->get_symbol(".{uclbl}1"), nullptr);
    EXPECT_NE(env->get_symbol(".{uclbl}2"), nullptr);
    // The flag negates the term, so this assumes (not p) against the asserted p. The labels are
    // assumptions internally as well, and the failed list must still hold the caller's literal
    // alone.
    EXPECT_EQ(env->check_with_assumptions({{p, true}}), 0);
    std::vector<Environment::Literal> failed;
    env->get_unsat_assumptions(failed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].term, p);
    EXPECT_TRUE(failed[0].negated);
    // The core lists asserted formulas only: the failed assumption is not in it, nor is q.
    EXPECT_EQ(core(), std::vector<const Term_ *>{p});
}

TEST_F(CoreFixture, ErrorsAndDimacsForm)
{
    make(0);
    env->assert_formula(m->false_term);
    // The check itself works without core generation; only the requests for a core or an extractor
    // are refused.
    EXPECT_EQ(env->check(), 0);
    EXPECT_EQ(error_of([&] { core(); }), "unsat core generation not enabled");
    EXPECT_EQ(error_of([&] { env->set_external_core_extractor(nullptr); }), "unsat core generation not enabled");
    make(1);
    env->assert_formula(p);
    EXPECT_EQ(env->check(), 1);
    EXPECT_EQ(error_of([&] { core(); }), "no unsatisfiability proof, impossible to compute unsat core");
    make(2);
    // Takes out the extractor that make(2) installed. An unsatisfiable check in mode 2 without one
    // reports the same error as a missing proof.
    env->set_external_core_extractor(nullptr);
    env->assert_formula(p);
    env->assert_formula(m->make_not(p));
    EXPECT_EQ(env->check(), 0);
    EXPECT_EQ(error_of([&] { core(); }), "no unsatisfiability proof, impossible to compute unsat core");
    struct Failing : BooleanUnsatCoreExtractor {
        bool operator()(const std::vector<std::vector<int>> &, const std::vector<int> &, std::vector<int> &) override
        {
            return false;
        }
    } failing;
    env->set_external_core_extractor(&failing);
    EXPECT_EQ(error_of([&] { core(); }), "failure in computing unsat core with external extractor");
    // A failed computation is tried again on the next request.
    env->set_external_core_extractor(&ext);
    EXPECT_EQ(core().size(), 2u);

    std::vector<dpll::Lit> lits{dpll::mk_lit(0, true), dpll::mk_lit(4, false), dpll::mk_lit(7, false)};
    dpll::Clause *c = dpll::Clause_new(false, 0, lits, false, false);
    hsh::HashSet<int> skip;
    skip.insert(7);
    std::vector<int> out;
    UnsatCoreStore::clause_to_dimacs(c, skip, out);
    // Variable v is written as v + 1, with a minus sign when the literal is negated, because 0 has
    // no sign and ends a clause in DIMACS. So variable 0 negated gives -1, variable 4 gives 5, and
    // variable 7 is skipped.
    EXPECT_EQ(out, (std::vector<int>{-1, 5}));
    c->destroy();
}

// The function API: plain cores, the caller's extractor protocol and its
// failures.
struct ApiCore {
    trux_env env{};
    trux_term a{}, b{};
    explicit ApiCore(const char *mode)
    {
        trux_config cfg = trux_create_config();
        trux_set_option(cfg, "unsat_core_generation", mode);
        env = trux_create_env(cfg);
        // The configuration is destroyed before the environment is first used, so nothing later
        // may rely on it.
        trux_destroy_config(cfg);
        trux_type bt = trux_get_bool_type(env);
        a = trux_make_constant(env, trux_declare_function(env, "a", bt));
        b = trux_make_constant(env, trux_declare_function(env, "b", bt));
        trux_assert_formula(env, a);
        trux_assert_formula(env, b);
        trux_assert_formula(env, trux_make_not(env, a));
    }
    ~ApiCore() { trux_destroy_env(env); }
};

// Steers and records one api_extractor run: a non-zero answer reports failure, and size_delta
// falsifies the size handed back.
struct ExtState {
    int calls = 0;
    int answer = 0;
    size_t size_delta = 0;
    std::vector<int> clauses, groups;
};

// On entry size is the number of clauses, clauses holds them one after another, each ended by 0,
// and core holds the group of each clause. On return core holds the chosen groups and size their
// number.
int api_extractor(int *clauses, int *core, size_t *size, void *user)
{
    ExtState *s = static_cast<ExtState *>(user);
    ++s->calls;
    size_t zeros = 0;
    // No total length is passed, so counting terminators is the only way to find the end: for 1 0
    // 2 0 -1 0 with size 3 the loop stops after six numbers.
    for (size_t i = 0; zeros < *size; ++i) {
        s->clauses.push_back(clauses[i]);
        zeros += clauses[i] == 0;
    }
    // Copied before core is overwritten below, as the same array carries the input groups and the
    // result.
    s->groups.assign(core, core + *size);
    // The core: every group whose clauses mention variable of a (all of
    // them here but b's).
    std::set<int> gs(core, core + *size);
    // Every non-zero group is kept, the one of b included, which is why the caller expects three
    // formulas and not two.
    gs.erase(0);
    size_t n = 0;
    // The groups are distinct entries of the input, so the writes never pass the size given on
    // entry.
    for (int g : gs) core[n++] = g;
    *size = n + s->size_delta;
    return s->answer;
}

TEST(UnsatCoreApi, CoresAndCallerExtractors)
{
    {
        ApiCore t("1");
        ASSERT_EQ(trux_solve(t.env), TRUX_UNSAT);
        // Starts from a value that is no possible result, so the later comparison shows that the
        // call wrote the size.
        size_t n = 99;
        trux_term *core = trux_get_unsat_core(t.env, &n);
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(n, 2u);
        for (size_t i = 0; i < n; ++i) EXPECT_NE(core[i].object, t.b.object);
        trux_free(core);
    }
    {
        ApiCore t("2");
        ASSERT_EQ(trux_solve(t.env), TRUX_UNSAT);
        ExtState s;
        size_t n = 0;
        trux_term *core = trux_get_unsat_core_ext(t.env, &n, api_extractor, &s);
        ASSERT_NE(core, nullptr) << trux_last_error_message(t.env);
        EXPECT_EQ(s.calls, 1);
        EXPECT_EQ(n, 3u);
        // One terminator per clause and one group per clause, so the two counts must match.
        EXPECT_EQ(std::count(s.clauses.begin(), s.clauses.end(), 0), static_cast<long>(s.groups.size()));
        trux_free(core);
        // Cached: the second callback is not called.
        ExtState s2;
        core = trux_get_unsat_core_ext(t.env, &n, api_extractor, &s2);
        EXPECT_EQ(s2.calls, 0);
        EXPECT_EQ(n, 3u);
        trux_free(core);
    }
    // The first round makes the callback report failure, the second a size of 1003 for three
    // groups. Both must end in a null result with the same message, without the entries beyond the
    // real groups being taken as a core.
    for (int fault = 0; fault < 2; ++fault) {
        ApiCore t("2");
        ASSERT_EQ(trux_solve(t.env), TRUX_UNSAT);
        ExtState s;
        if (fault) {
            s.size_delta = 1000;
        } else {
            s.answer = 1;
        }
        size_t n = 0;
        EXPECT_EQ(trux_get_unsat_core_ext(t.env, &n, api_extractor, &s), nullptr);
        EXPECT_STREQ(trux_last_error_message(t.env), "failure in computing unsat core with external extractor");
    }
    {
        ApiCore t("0");
        ASSERT_EQ(trux_solve(t.env), TRUX_UNSAT);
        size_t n = 0;
        EXPECT_EQ(trux_get_unsat_core(t.env, &n), nullptr);
        EXPECT_STREQ(trux_last_error_message(t.env), "unsat core generation not enabled");
    }
}

} // namespace
} // namespace trux
