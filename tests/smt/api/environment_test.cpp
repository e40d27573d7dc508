// The solver environment: random QF_UF problems with backtrack points and
// assumptions, solved under several preprocessing settings; every answer is
// compared with z3, every model makes each assertion true through the model
// store, and each model (its constants and function tables, abstract values
// made distinct constants) is handed to z3 together with the assertions,
// which must then still be satisfiable. Plus the environment's statistics,
// garbage collection, substitution, simplification, preferred branching and
// script output.
#include "smt/api/environment.h"

#include "smt/api/multistream.h"
#include "smt/dpll/dpllclause.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/qnumber.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/utils/osutils.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>
#include "campaign.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <unistd.h>

namespace trux {
namespace {

// The model as a formula over the model's own values: each abstract value
// becomes a fresh constant, distinct from the other values of its sort.
const Term_ *model_as_formula(TermManager &m, Environment &env)
{
    std::vector<std::pair<const Term_ *, const Term_ *>> pairs;
    env.get_model(pairs);
    TermManager::TermMap rename;
    std::vector<const Term_ *> fresh;
    auto value_of = [&](const Term_ *v) {
        if (v->symbol->name[0] != '@') return v;
        auto it = rename.find(v);
        if (it != rename.end()) return it->second;
        const Term_ *c = m.make_constant(m.make_symbol(m.get_unused_symbol_name("mv"), v->symbol->type));
        rename[v] = c;
        fresh.push_back(c);
        return c;
    };
    const Term_ *f = m.true_term;
    for (const auto &p : pairs) {
        std::vector<const Term_ *> args;
        for (uint64_t i = 0; i < p.first->symbol->arity; ++i) args.push_back(value_of(p.first->children[i]));
        const Term_ *t = args.empty() ? p.first : m.make_term(p.first->symbol, args);
        const Term_ *v = value_of(p.second);
        f = m.make_and(f, t->symbol->get_output_type() == m.bool_type ? m.make_iff(t, v) : m.make_equal(t, v));
    }
    for (size_t i = 0; i < fresh.size(); ++i)
        for (size_t j = i + 1; j < fresh.size(); ++j)
            if (fresh[i]->symbol->type == fresh[j]->symbol->type)
                f = m.make_and(f, m.make_not(m.make_equal(fresh[i], fresh[j])));
    return f;
}

// Satisfiability queries written by the SMT-LIB 2 printer (define-fun
// mode) and answered by one z3 process, in order.
class Z3Scripts {
public:
    void add(TermManager &m, const Term_ *f)
    {
        Configuration cfg;
        cfg.printer.defines_prefix = "lbl";
        SmtLib2TermPrinter p(&m, &cfg.printer, "", "", true, nullptr);
        std::ostringstream out;
        p.print_formula(out, f);
        scripts_.push_back(out.str() + "(check-sat)\n(reset)\n");
    }
    std::vector<std::string> run() const
    {
        std::string path = ::testing::TempDir() + "environment_z3.smt2";
        {
            std::ofstream f(path);
            for (const std::string &s : scripts_) f << s;
        }
        std::vector<std::string> answers;
        FILE *p = popen(("z3 -smt2 " + path).c_str(), "r");
        if (!p) return answers;
        char buf[4096];
        while (fgets(buf, sizeof buf, p)) {
            std::string line(buf);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            answers.push_back(line);
        }
        pclose(p);
        return answers;
    }

private:
    std::vector<std::string> scripts_;
};

struct Setting {
    const char *name;
    bool toplevel, free_inputs, nnf;
    int simplification, sat_preprocessing;
    bool shallow = false;
};

TEST(EnvironmentOracle, RandomQfUfModelsHoldAndAgreeWithZ3)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    const Setting settings[] = {
        {"default", true, false, false, 55, 0},
        {"no propagation", false, false, false, 0, 0},
        {"free inputs", true, true, false, 55, 0},
        {"nnf and sat preprocessing", true, false, true, 55, 2},
        {"everything", true, true, true, 63, 1},
        {"shallow backtrack points", true, false, false, 55, 0, true},
        {"shallow, no propagation", false, false, false, 0, 0, true},
        {"shallow, free inputs", true, true, false, 55, 0, true},
    };
    Z3Scripts answers, models;
    std::vector<bool> ours;
    std::vector<std::string> model_labels;
    int checks = 0, sat_models = 0, engine_reads = 0;
    const int rounds = zelk_test::campaign_rounds(2, 25);
    for (const Setting &st : settings) {
        std::mt19937 rng(1000 + st.sat_preprocessing * 7 + st.simplification + st.shallow * 3);
        for (int round = 0; round < rounds; ++round) {
            Configuration cfg;
            cfg.model_generation = true;
            cfg.preprocessor.toplevel_propagation = st.toplevel;
            cfg.preprocessor.free_input_propagation = st.free_inputs;
            cfg.preprocessor.partial_nnf_conversion = st.nnf;
            cfg.preprocessor.simplification = st.simplification;
            cfg.dpll.preprocessor.mode = st.sat_preprocessing;
            cfg.shallow_incrementality = st.shallow;
            Environment env(&cfg, false);
            TermManager &m = *env.get_term_manager();
            const Type *U = m.get_simple_type("U");
            const Symbol *f = m.make_symbol("f", m.get_function_type({U}, U));
            const Symbol *g = m.make_symbol("g", m.get_function_type({U, U}, U));
            const Symbol *P = m.make_symbol("P", m.get_function_type({U}, m.bool_type));
            std::vector<const Term_ *> pool, bools;
            for (int i = 0; i < 4; ++i) pool.push_back(m.make_constant(m.make_symbol("c" + std::to_string(i), U)));
            for (int i = 0; i < 3; ++i) bools.push_back(m.make_constant(m.make_symbol("b" + std::to_string(i), m.bool_type)));
            for (int i = 0; i < 5; ++i) {
                const Term_ *x = pool[rng() % pool.size()];
                pool.push_back(rng() % 2 ? m.make_uninterpreted_function(f, {x})
                                         : m.make_uninterpreted_function(g, {x, pool[rng() % pool.size()]}));
            }
            std::vector<const Term_ *> atoms = bools;
            for (int i = 0; i < 8; ++i) {
                const Term_ *x = pool[rng() % pool.size()], *y = pool[rng() % pool.size()];
                atoms.push_back(rng() % 4 == 0 ? m.make_uninterpreted_function(P, {x}) : m.make_equal(x, y));
            }
            auto lit = [&]() {
                const Term_ *a = atoms[rng() % atoms.size()];
                return rng() % 2 ? m.make_not(a) : a;
            };
            std::vector<const Term_ *> scope;
            std::vector<size_t> marks;
            std::string trace; // the calls of this round, for failure messages
            for (int step = 0; step < 5; ++step) {
                unsigned op = rng() % 6;
                if (op == 0) {
                    env.push_backtrack_point();
                    marks.push_back(scope.size());
                    trace += "push\n";
                } else if (op == 1 && !marks.empty()) {
                    env.pop_backtrack_point();
                    trace += "pop\n";
                    scope.resize(marks.back());
                    marks.pop_back();
                }
                for (int k = 0; k < 2; ++k) {
                    const Term_ *c = rng() % 2 ? lit() : m.make_or(lit(), m.make_and(lit(), lit()));
                    if (rng() % 5 == 0) c = m.make_equal(pool[rng() % 4], pool[rng() % pool.size()]);
                    if (rng() % 7 == 0) c = m.make_iff(bools[rng() % 3], lit());
                    scope.push_back(c);
                    env.assert_formula(c);
                    trace += "assert " + c->to_str() + "\n";
                }
                std::vector<Environment::Literal> assume;
                if (rng() % 3 == 0) {
                    for (int k = 0; k < 2; ++k) {
                        const Term_ *at = atoms[rng() % atoms.size()];
                        if (at != m.true_term && at != m.false_term) assume.push_back(Environment::Literal{at, rng() % 2 == 0});
                    }
                }
                int r = assume.empty() ? env.check() : env.check_with_assumptions(assume);
                trace += "check";
                for (const auto &a : assume) trace += std::string(a.negated ? " -" : " +") + a.term->to_str();
                trace += " -> " + std::to_string(r) + "\n";
                const Term_ *all = m.true_term;
                for (const Term_ *c : scope) all = m.make_and(all, c);
                for (const auto &a : assume) all = m.make_and(all, a.negated ? m.make_not(a.term) : a.term);
                std::string label = std::string(st.name) + " round " + std::to_string(round) + " step " + std::to_string(step);
                ours.push_back(r == 1);
                answers.add(m, all);
                ++checks;
                if (r != 1) continue;
                bool held = true;
                for (const Term_ *c : scope) {
                    const Term_ *v = nullptr;
                    try {
                        v = env.get_model_value(c);
                    } catch (const Exception &e) {
                        ADD_FAILURE() << label << ": " << e.what() << "\n" << c->to_str() << "\n" << trace;
                        held = false;
                        break;
                    }
                    EXPECT_EQ(v, m.true_term) << label << ": " << c->to_str() << "\n" << trace;
                    held = held && v == m.true_term;
                }
                for (const auto &a : assume) {
                    if (!held) break;
                    EXPECT_EQ(env.get_model_value(a.term), a.negated ? m.false_term : m.true_term) << label;
                }
                // An atom read from the engine's assignment has the value
                // that the completed model gives it.
                for (const Term_ *at : atoms) {
                    if (!held) break;
                    lbool e = env.get_engine_model_value(at);
                    if (e == l_Undef) continue;
                    ++engine_reads;
                    EXPECT_EQ(env.get_model_value(at), e == l_True ? m.true_term : m.false_term)
                        << label << ": " << at->to_str() << "\n" << trace;
                }
                if (!held) continue;
                models.add(m, m.make_and(all, model_as_formula(m, env)));
                model_labels.push_back(label);
                ++sat_models;
            }
        }
    }
    std::vector<std::string> z3 = answers.run();
    ASSERT_EQ(z3.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(z3[i], ours[i] ? "sat" : "unsat") << "check " << i;
    std::vector<std::string> held = models.run();
    ASSERT_EQ(held.size(), model_labels.size());
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i], "sat") << "model of " << model_labels[i];
    EXPECT_EQ(checks, 5 * static_cast<int>(std::size(settings)) * rounds);
    EXPECT_GT(sat_models, 8 * rounds);
    EXPECT_GT(engine_reads, 0);
}

// The roots of a garbage collection.
Environment::TermSet roots_of(std::initializer_list<const Term_ *> terms)
{
    Environment::TermSet s;
    for (const Term_ *t : terms) {
        s.insert(t);
    }
    return s;
}

struct EnvFixture : ::testing::Test {
    Configuration cfg;
    std::unique_ptr<Environment> env;
    TermManager *m = nullptr;
    const Type *U = nullptr;
    const Term_ *a = nullptr, *b = nullptr, *p = nullptr, *q = nullptr;
    void make(bool models = true)
    {
        cfg.model_generation = models;
        env.reset(new Environment(&cfg, false));
        m = env->get_term_manager();
        U = m->get_simple_type("U");
        a = m->make_constant(m->make_symbol("a", U));
        b = m->make_constant(m->make_symbol("b", U));
        p = m->make_constant(m->make_symbol("p", m->bool_type));
        q = m->make_constant(m->make_symbol("q", m->bool_type));
    }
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

// A sink that a derived environment puts into the clause-sink slot after
// init receives every later clause of the clausifier, also after a rebuild.
TEST(Environment, ClauseSinkSlotReceivesLaterClauses)
{
    struct CountingSink : DpllClauseSink {
        int *ended;
        CountingSink(TermManager *m, DpllSolver *s, PolarityChecker *pc, int *n) : DpllClauseSink(m, s, pc), ended(n) {}
        dpll::Clause *end_clause() override
        {
            ++*ended;
            return DpllClauseSink::end_clause();
        }
    };
    struct SlotEnvironment : Environment {
        int ended = 0;
        SlotEnvironment(const Configuration *c) : Environment(c, false)
        {
            do_reset();
            init();
        }
        void init() override
        {
            Environment::init();
            delete clause_sink_;
            clause_sink_ = new CountingSink(term_manager_, dpll_, polarity_checker_, &ended);
        }
    };
    Configuration cfg;
    SlotEnvironment env(&cfg);
    TermManager &m = *env.get_term_manager();
    const Term_ *p = m.make_constant(m.make_symbol("p", m.bool_type));
    const Term_ *q = m.make_constant(m.make_symbol("q", m.bool_type));
    env.assert_formula(m.make_or(p, q));
    env.assert_formula(m.make_or(m.make_not(p), q));
    EXPECT_EQ(env.check(), 1);
    EXPECT_GT(env.ended, 0);
    env.assert_formula(m.make_not(q));
    EXPECT_EQ(env.check(), 0);
    env.ended = 0;
    env.reset_assertions();
    env.assert_formula(m.make_or(p, m.make_not(q)));
    EXPECT_EQ(env.check(), 1);
    EXPECT_GT(env.ended, 0);
    EXPECT_GE(env.get_raw_stats().cnf_clauses, 1u);
}

// Shallow backtrack points: a popped level's formulas are switched off by
// their label, the levels below stay enforced, under assumptions too.
TEST_F(EnvFixture, ShallowBacktrackPoints)
{
    cfg.shallow_incrementality = true;
    make();
    env->assert_formula(m->make_or(p, q));
    env->push_backtrack_point();
    env->assert_formula(m->make_not(p));
    env->push_backtrack_point();
    env->assert_formula(m->make_not(q));
    EXPECT_EQ(env->check(), 0);
    EXPECT_EQ(env->check_with_assumptions({{p, true}}), 0);
    EXPECT_NE(m->signature->get_symbol(".btlabel1"), nullptr);
    env->pop_backtrack_point();
    EXPECT_EQ(env->check(), 1);
    EXPECT_EQ(env->get_model_value(q), m->true_term);
    // The level of not p is still open: assuming p contradicts it, and the
    // unsatisfiable assumptions name p alone, never a label.
    EXPECT_EQ(env->check_with_assumptions(std::vector<TheoryLit>{TheoryLit(p, false)}), 0);
    std::vector<Environment::Literal> core;
    env->get_unsat_assumptions(core);
    ASSERT_EQ(core.size(), 1u);
    EXPECT_EQ(core[0].term, p);
    auto it = env->unsat_assumptions_begin();
    ASSERT_NE(it, env->unsat_assumptions_end());
    EXPECT_EQ(*it, TheoryLit(p, false));
    env->pop_backtrack_point();
    EXPECT_EQ(env->check_with_assumptions({{p, false}, {q, true}}), 1);
    EXPECT_EQ(env->num_backtrack_points(), 0);
    // A level that became unsatisfiable answers at once until it is popped.
    env->push_backtrack_point();
    env->assert_formula(m->false_term);
    EXPECT_EQ(env->check(), 0);
    env->pop_backtrack_point();
    EXPECT_EQ(env->check(), 1);
    // Garbage collection and reset keep working with labels.
    env->push_backtrack_point();
    env->assert_formula(m->make_not(m->make_or(p, q)));
    EXPECT_EQ(env->check(), 0);
    env->gc(roots_of({}));
    EXPECT_EQ(env->check(), 0);
    env->pop_backtrack_point();
    EXPECT_EQ(env->check(), 1);
}

// With free-input propagation a level's label occurs in its formulas like
// an unconstrained input: unless it is protected, the disjunction with the
// label is satisfied away and the level's formulas are lost.
TEST_F(EnvFixture, ShallowLabelsAreNoFreeInputs)
{
    cfg.shallow_incrementality = true;
    cfg.preprocessor.free_input_propagation = true;
    for (bool toplevel : {true, false}) {
        cfg.preprocessor.toplevel_propagation = toplevel;
        make();
        env->push_backtrack_point();
        env->assert_formula(m->make_and(m->make_or(p, q), m->make_and(m->make_not(p), m->make_not(q))));
        EXPECT_EQ(env->check(), 0) << toplevel;
        env->pop_backtrack_point();
        EXPECT_EQ(env->check(), 1) << toplevel;
        env->push_backtrack_point();
        env->assert_formula(m->make_and(p, m->make_not(m->make_and(p, q))));
        env->assert_formula(q);
        EXPECT_EQ(env->check(), 0) << toplevel;
        env->pop_backtrack_point();
        EXPECT_EQ(env->check(), 1) << toplevel;
    }
}

// Backtrack points that no check has handed over never reach the
// pipeline; a level whose formulas simplified to false answers at once
// until it is popped, and its later formulas are still recorded.
TEST_F(EnvFixture, PendingLevelsAndFalseLevels)
{
    cfg.verbosity = 1;
    make(false);
    std::ostringstream out;
    env->get_logger().set_stream(&out);
    env->push_backtrack_point();
    env->push_backtrack_point();
    EXPECT_EQ(env->num_backtrack_points(), 2);
    env->assert_formula(p);
    env->pop_backtrack_point();
    env->pop_backtrack_point();
    EXPECT_EQ(error_of([&] { env->pop_backtrack_point(); }), "no backtrack points to pop");
    EXPECT_EQ(env->num_backtrack_points(), 0);
    std::vector<const Term_ *> fs;
    env->get_asserted_formulas(fs);
    EXPECT_TRUE(fs.empty());
    EXPECT_EQ(out.str().find("push"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("pop"), std::string::npos) << out.str();

    env->assert_formula(q);
    env->push_backtrack_point();
    env->assert_formula(m->make_and(p, m->make_not(p)));
    EXPECT_EQ(env->check(), 0);
    env->assert_formula(p);
    out.str("");
    EXPECT_EQ(env->check(), 0);
    EXPECT_EQ(out.str().find("searching..."), std::string::npos) << out.str();
    env->get_asserted_formulas(fs);
    ASSERT_EQ(fs.size(), 3u);
    EXPECT_EQ(fs[2], p);
    env->pop_backtrack_point();
    EXPECT_NE(out.str().find("pop"), std::string::npos);
    EXPECT_EQ(env->check(), 1);

    // A formula the solver refuses stays pending: every later check is
    // refused too, none answers on the rest of the stack.
    env->push_backtrack_point();
    const Term_ *x = m->make_constant(m->make_symbol("x", m->real_type));
    env->assert_formula(m->make_leq(m->make_log(x), m->make_number(3)));
    std::string refused = error_of([&] { env->check(); });
    EXPECT_NE(refused.find("unsupported operator log"), std::string::npos) << refused;
    EXPECT_EQ(error_of([&] { env->check(); }), refused);
    env->pop_backtrack_point();
    EXPECT_EQ(env->check(), 1);
}

// A check that searches says so at level 1; one answered by the level
// already known unsatisfiable does not search.
TEST_F(EnvFixture, SearchingLineOnlyWhenSearching)
{
    cfg.verbosity = 1;
    make(false);
    std::ostringstream out;
    env->get_logger().set_stream(&out);
    auto searches = [&out] {
        std::string log = out.str();
        int n = 0;
        for (size_t at = log.find("searching...\n"); at != std::string::npos; at = log.find("searching...\n", at + 1)) ++n;
        return n;
    };
    env->assert_formula(p);
    EXPECT_EQ(env->check(), 1);
    EXPECT_EQ(searches(), 1);
    env->assert_formula(m->make_not(p));
    EXPECT_EQ(env->check(), 0);
    int after_unsat = searches();
    EXPECT_EQ(env->check(), 0);
    EXPECT_EQ(searches(), after_unsat);
}

// The definitions that encoding an assumption's atom needs (here floor's)
// hold for good, whatever the shallow level open when the atom first got
// its proxy: the proxy outlives the level.
TEST_F(EnvFixture, AssumptionDefinitionsOutliveShallowLevels)
{
    cfg.shallow_incrementality = true;
    make();
    const Term_ *x = m->make_constant(m->make_symbol("x", m->real_type));
    const Term_ *atom = m->make_leq(m->make_floor(x), m->make_number(-1));
    env->push_backtrack_point();
    EXPECT_EQ(env->check_with_assumptions({{atom, false}}), 1);
    env->pop_backtrack_point();
    const Term_ *half = m->make_number(QNumber(1, 2));
    env->assert_formula(m->make_and(m->make_leq(half, x), m->make_leq(x, half)));
    // floor(1/2) = 0 is not <= -1.
    EXPECT_EQ(env->check_with_assumptions({{atom, false}}), 0);
    EXPECT_EQ(env->check_with_assumptions({{atom, true}}), 1);
}

// The failing assumptions come back in the form in which they were given.
TEST_F(EnvFixture, UnsatAssumptionsIterator)
{
    make(false);
    env->assert_formula(m->make_or(p, q));
    ASSERT_EQ(env->check_with_assumptions({{p, false}, {p, true}}), 0);
    std::set<std::pair<const Term_ *, bool>> got;
    for (auto it = env->unsat_assumptions_begin(); it != env->unsat_assumptions_end(); it++) {
        EXPECT_EQ(it->atom(), (*it).atom());
        got.insert({it->atom(), it->negated()});
    }
    EXPECT_FALSE(got.empty());
    for (const auto &g : got) EXPECT_EQ(g.first, p);
    EXPECT_EQ(env->check(), 1);
}

// A model that a holder keeps across a reset is completed before the
// pipeline goes: its completion reads the free coder's choices (a freed
// free coder before).
TEST_F(EnvFixture, HeldModelIsCompletedBeforeTheReset)
{
    cfg.preprocessor.free_input_propagation = true;
    cfg.preprocessor.toplevel_propagation = true;
    make(true);
    const Term_ *x = m->make_constant(m->make_symbol("x", m->int_type));
    const Term_ *z = m->make_constant(m->make_symbol("z", m->int_type));
    const Term_ *y = m->make_constant(m->make_symbol("y", m->int_type));
    const Term_ *small = m->make_leq(x, m->make_number(3));
    std::vector<const Term_ *> fs = {m->make_or(m->make_and(small, m->make_not(p)), m->make_not(small)),
                                     m->make_or(q, m->make_leq(z, y)),
                                     m->make_equal(y, m->make_plus(z, m->make_number(1)))};
    for (const Term_ *f : fs) env->assert_formula(f);
    ASSERT_EQ(env->check(), 1);
    ModelStore *held = env->get_model_store();
    ASSERT_NE(held, nullptr);
    held->ref();
    env->reset_assertions();
    for (const Term_ *f : fs) EXPECT_EQ(held->get_value(f), m->true_term) << f->to_str();
    held->unref();
}

// An assumption is an atom with a negation flag: a negated term, a
// connective, a constant truth value or a term that is not Boolean is
// refused, and a refused list leaves the next checks unaffected.
TEST_F(EnvFixture, AssumptionsAreAtomsWithAFlag)
{
    make(false);
    env->assert_formula(m->make_or(p, q));
    const Term_ *x = m->make_constant(m->make_symbol("x", m->int_type));
    const Term_ *refused[] = {m->make_not(p), m->make_and(p, q), m->true_term,
                              m->false_term, m->make_iff(p, q), x};
    for (const Term_ *t : refused) {
        for (bool neg : {false, true}) {
            EXPECT_EQ(error_of([&] { env->check_with_assumptions({{p, false}, {t, neg}}); }),
                      "assumptions can only be literals");
        }
    }
    EXPECT_EQ(env->check_with_assumptions({{p, true}}), 1);
    EXPECT_EQ(env->check_with_assumptions({{p, true}, {q, true}}), 0);
    EXPECT_EQ(env->check(), 1);
}

// With top-level propagation, an assumption over a constant that an
// assertion fixed is tied to the constant's value again: x = 3 makes the
// assumption that x <= 5 is false unsatisfiable.
TEST_F(EnvFixture, AssumptionOverASubstitutedConstant)
{
    cfg.preprocessor.toplevel_propagation = true;
    make();
    const Term_ *x = m->make_constant(m->make_symbol("x", m->int_type));
    env->assert_formula(m->make_equal(x, m->make_number(3)));
    ASSERT_EQ(env->check(), 1);
    const Term_ *small = m->make_leq(x, m->make_number(5));
    EXPECT_EQ(env->check_with_assumptions({{small, true}}), 0);
    ASSERT_EQ(env->check_with_assumptions({{small, false}}), 1);
    EXPECT_EQ(env->get_model_value(x), m->make_number(3));
    EXPECT_EQ(env->check(), 1);
}

// A model that a holder keeps across a garbage collection still answers,
// and releasing it afterwards is safe: while it is held no term is freed.
TEST_F(EnvFixture, HeldModelSurvivesACollection)
{
    make();
    const Term_ *differ = m->make_not(m->make_equal(a, b));
    env->assert_formula(m->make_and(p, differ));
    ASSERT_EQ(env->check(), 1);
    ModelStore *held = env->get_model_store();
    ASSERT_NE(held, nullptr);
    held->ref();
    const Symbol *loose = m->make_symbol("loose", m->bool_type);
    m->make_constant(loose);
    env->gc(roots_of({}));
    EXPECT_NE(m->signature->get_symbol("loose"), nullptr);
    EXPECT_EQ(held->get_value(differ), m->true_term);
    EXPECT_EQ(held->get_value(p), m->true_term);
    held->unref();
    // Once it is released the next collection frees again.
    env->gc(roots_of({}));
    EXPECT_EQ(m->signature->get_symbol("loose"), nullptr);
    ASSERT_EQ(env->check(), 1);
    EXPECT_EQ(env->get_model_value(differ), m->true_term);
}

// Models, cores and stored theory lemmas through iterators.
TEST_F(EnvFixture, ModelCoreAndLemmaIterators)
{
    make(true);
    auto fails_with = [](const std::function<void()> &f, const std::string &text) {
        try {
            f();
        } catch (const std::exception &e) {
            EXPECT_EQ(std::string(e.what()), text);
            return;
        }
        ADD_FAILURE() << "no error: " << text;
    };
    fails_with([&] { env->model_begin(); }, "model generation not enabled");
    fails_with([&] { env->unsat_core_begin(); }, "unsat core generation not enabled");
    fails_with([&] { env->unsat_core_end(); }, "unsat core generation not enabled");
    env->assert_formula(m->make_and(p, m->make_not(m->make_equal(a, b))));
    ASSERT_EQ(env->check(), 1);
    std::vector<std::pair<const Term_ *, const Term_ *>> pairs, iterated;
    for (auto it = env->model_begin(), end = env->model_end(); it != end; ++it) iterated.push_back(*it);
    env->get_model(pairs);
    EXPECT_EQ(iterated, pairs);
    EXPECT_FALSE(iterated.empty());
    std::vector<const Term_ *> lemmas, read;
    env->get_theory_lemmas(lemmas);
    for (auto it = env->theory_lemmas_begin(); it != env->theory_lemmas_end(); ++it) read.push_back(*it);
    EXPECT_EQ(read, lemmas);
}

// Atoms assumed in a check but absent from the assertions: their values
// and those of their terms come from the engine's assignment, and the
// model lists only the terms of the asserted formulas.
TEST_F(EnvFixture, ModelUnderAssumptionsOutsideTheAssertions)
{
    for (int pre : {0, 1, 2, 3}) {
        cfg.preprocessor.toplevel_propagation = pre & 1;
        cfg.preprocessor.free_input_propagation = pre & 2;
        make();
        const Symbol *f = m->make_symbol("f", m->get_function_type({U}, U));
        const Term_ *fa = m->make_uninterpreted_function(f, {a});
        const Term_ *eq = m->make_equal(fa, b), *same = m->make_equal(a, b);
        env->assert_formula(m->make_or(p, q));
        for (bool neg : {false, true}) {
            const std::string what = std::to_string(pre) + (neg ? " negated" : "");
            ASSERT_EQ(env->check_with_assumptions({{eq, neg}, {same, !neg}, {p, neg}}), 1) << what;
            EXPECT_EQ(env->get_model_value(m->make_and(eq, m->make_not(same))), neg ? m->false_term : m->true_term)
                << what;
            EXPECT_EQ(env->get_model_value(p), neg ? m->false_term : m->true_term) << what;
            EXPECT_EQ(env->get_model_value(fa) == env->get_model_value(b), !neg) << what;
            EXPECT_EQ(env->get_model_value(a) == env->get_model_value(b), neg) << what;
            std::vector<const Term_ *> listed;
            for (auto it = env->model_begin(), e = env->model_end(); it != e; ++it) listed.push_back((*it).first);
            std::sort(listed.begin(), listed.end(), [](const Term_ *x, const Term_ *y) { return x->id < y->id; });
            EXPECT_EQ(listed, (std::vector<const Term_ *>{p, q})) << what;
        }
    }
}

// The value of a term with an operator the solver does not decide is
// refused: evaluated, log(x) came out 0 with x > 1 in the model.
TEST_F(EnvFixture, ModelValueOfAnUndecidedOperatorIsRefused)
{
    make(true);
    const Term_ *x = m->make_constant(m->make_symbol("x", m->real_type));
    env->assert_formula(m->make_not(m->make_leq(x, m->make_number(1))));
    ASSERT_EQ(env->check(), 1);
    for (const Term_ *t : {m->make_log(x), m->make_leq(m->make_log(x), m->make_number(3))}) {
        EXPECT_NE(error_of([&] { env->get_model_value(t); }).find("unsupported operator log"), std::string::npos)
            << t->to_str();
    }
    EXPECT_TRUE(m->is_number(env->get_model_value(x)->symbol));
}

// A check the theories cannot decide is no answer: with the integer layer
// off, 2x = 1 over an integer x has only a fractional relaxation, and the
// check reports that as an error, never as a result. The engine is rebuilt
// afterwards, and a decided check answers again.
TEST_F(EnvFixture, UndecidedTheoryAnswerIsAnError)
{
    cfg.theory.la.laz_enabled = false;
    make(false);
    const Term_ *x = m->make_constant(m->make_symbol("x", m->int_type));
    const Term_ *y = m->make_constant(m->make_symbol("y", m->int_type));
    // 2x + 3y = 1 with x and y in [0, 1]: no integer point, and every
    // vertex of the relaxation is fractional.
    const Term_ *sum = m->make_plus(m->make_times(m->make_number(2), x), m->make_times(m->make_number(3), y));
    env->assert_formula(m->make_equal(sum, m->make_number(1)));
    for (const Term_ *v : {x, y}) {
        env->assert_formula(m->make_leq(m->make_number(0), v));
        env->assert_formula(m->make_leq(v, m->make_number(1)));
    }
    const std::string why = "unknown (integer reasoning is off and an integer variable is fractional)";
    EXPECT_EQ(error_of([&] { env->check(); }), why);
    EXPECT_EQ(env->last_result(), -1);
    EXPECT_EQ(error_of([&] { env->check_with_assumptions({{p, false}}); }), why);
    EXPECT_EQ(env->last_result(), -1);
    env->assert_formula(m->make_leq(x, m->make_number(-1)));
    env->assert_formula(m->make_leq(m->make_number(0), x));
    EXPECT_EQ(env->check(), 0);
}

// An assumption over an operator no theory decides is taken like any atom:
// the search meets it, and here the answer needs no value of it at all.
TEST_F(EnvFixture, AssumptionOverAnUndecidedOperatorIsSearched)
{
    make(false);
    const Term_ *x = m->make_constant(m->make_symbol("x", m->real_type));
    const Term_ *atom = m->make_leq(m->make_log(x), m->make_number(0));
    env->assert_formula(m->make_not(p));
    EXPECT_EQ(env->check_with_assumptions({{p, false}, {atom, false}}), 0);
    // Where the search does need it, the theory refuses it on the way.
    EXPECT_NE(error_of([&] { env->check_with_assumptions({{atom, false}}); }).find("unsupported operator log"),
              std::string::npos);
    EXPECT_EQ(env->check(), 1);
}

TEST_F(EnvFixture, ModelsLifecycle)
{
    make(false);
    env->assert_formula(p);
    EXPECT_EQ(env->check(), 1);
    EXPECT_EQ(error_of([&] { env->get_model_value(p); }), "model generation not enabled");
    make(true);
    EXPECT_EQ(error_of([&] { env->get_model_value(p); }), "model generation not enabled");
    env->assert_formula(m->make_and(p, m->make_not(m->make_equal(a, b))));
    ASSERT_EQ(env->check(), 1);
    // A formula asserted after the check does not change that model, but
    // the model covers its terms: a constant it names is listed with a
    // value (the model of the check satisfies it through p).
    const Term_ *n = m->make_constant(m->make_symbol("n", m->int_type));
    env->assert_formula(m->make_or(p, m->make_leq(m->make_number(7), n)));
    EXPECT_EQ(env->get_model_value(p), m->true_term);
    EXPECT_EQ(env->get_model_value(m->make_equal(a, b)), m->false_term);
    bool listed = false;
    for (auto it = env->model_begin(), end = env->model_end(); it != end; ++it) listed = listed || (*it).first == n;
    EXPECT_TRUE(listed);
    EXPECT_TRUE(m->is_number(env->get_model_value(n)->symbol)) << env->get_model_value(n)->to_str();
    // One that the model violates leaves its values as they were.
    env->assert_formula(m->make_not(p));
    EXPECT_EQ(env->get_model_value(p), m->true_term);
    // A pending backtrack point keeps the model; one the check saw drops it.
    env->push_backtrack_point();
    env->pop_backtrack_point();
    EXPECT_EQ(env->get_model_value(p), m->true_term);
    EXPECT_EQ(env->check(), 0);
    EXPECT_EQ(error_of([&] { env->get_model_value(p); }), "model generation not enabled");
    // Only Boolean values with bool_model_generation.
    Configuration c2;
    c2.bool_model_generation = true;
    c2.preprocessor.toplevel_propagation = false;
    Environment e2(&c2, false);
    TermManager &m2 = *e2.get_term_manager();
    const Term_ *r = m2.make_constant(m2.make_symbol("r", m2.bool_type));
    e2.assert_formula(m2.make_not(r));
    ASSERT_EQ(e2.check(), 1);
    EXPECT_EQ(e2.get_model_value(r), m2.false_term);
    std::vector<std::pair<const Term_ *, const Term_ *>> pairs;
    e2.get_model(pairs);
    EXPECT_TRUE(pairs.empty());
}

// A later assertion that is a lone constant constrains a free input of an
// earlier one: the definition dropped for it is restored.
TEST_F(EnvFixture, FreeInputAssertedAloneLater)
{
    cfg.preprocessor.free_input_propagation = true;
    for (bool propagate : {true, false}) {
        cfg.preprocessor.toplevel_propagation = propagate;
        make();
        const Symbol *P = m->make_symbol("P", m->get_function_type({U}, m->bool_type));
        const Term_ *pa = m->make_uninterpreted_function(P, {a});
        env->assert_formula(pa);
        env->assert_formula(m->make_or(m->make_and(pa, m->make_not(p)), m->make_not(pa)));
        EXPECT_EQ(env->check(), 1);
        env->assert_formula(p);
        EXPECT_EQ(env->check(), 0) << propagate;
        make();
        env->assert_formula(q);
        EXPECT_EQ(env->check(), 1);
        env->assert_formula(m->make_not(q));
        EXPECT_EQ(env->check(), 0) << propagate;
    }
}

// An assumption constrains a free input of an earlier assertion: the
// model keeps the assumed value and makes every assertion true, whether the
// assumption fixes the input against its proxy's choice or along with it,
// and at a backtrack point the input is free again once popped.
TEST_F(EnvFixture, FreeInputAssumedLater)
{
    cfg.preprocessor.free_input_propagation = true;
    for (bool propagate : {true, false}) {
        for (bool negated : {true, false}) {
            cfg.preprocessor.toplevel_propagation = propagate;
            make();
            const Symbol *f = m->make_symbol("f", m->get_function_type({U}, U));
            const Symbol *P = m->make_symbol("P", m->get_function_type({U}, m->bool_type));
            const Term_ *pb = m->make_uninterpreted_function(P, {b});
            // p occurs once: (not p) becomes a proxy, which nothing forces
            // once P(b) is false.
            const Term_ *eq = m->make_equal(a, m->make_uninterpreted_function(f, {b}));
            const Term_ *f1 = m->make_or(m->make_not(pb), m->make_and(eq, m->make_not(p)));
            const Term_ *f2 = m->make_not(pb);
            env->assert_formula(f1);
            env->assert_formula(f2);
            // Inside a backtrack point, then after popping it, then at the
            // base level.
            for (int round = 0; round < 2; ++round) {
                std::string what = std::to_string(propagate) + std::to_string(negated) + std::to_string(round);
                if (round == 0) env->push_backtrack_point();
                ASSERT_EQ(env->check_with_assumptions({{p, negated}, {pb, true}}), 1) << what;
                EXPECT_EQ(env->get_model_value(f1), m->true_term) << what;
                EXPECT_EQ(env->get_model_value(f2), m->true_term) << what;
                EXPECT_EQ(env->get_model_value(p), negated ? m->false_term : m->true_term) << what;
                if (round == 0) {
                    env->pop_backtrack_point();
                    ASSERT_EQ(env->check(), 1) << what;
                    EXPECT_EQ(env->get_model_value(f1), m->true_term) << what;
                }
            }
        }
    }
}

TEST_F(EnvFixture, PreferredBranchingAndStatistics)
{
    make();
    // A fresh pipeline counts nothing yet.
    const char *names[13] = {":cnf-variables", ":cnf-literals", ":cnf-clauses", ":sat-checks",
                             ":sat-restarts", ":sat-decisions", ":sat-random-decisions", ":sat-propagations",
                             ":sat-theory-propagations", ":sat-watched-clauses-visited",
                             ":sat-binary-watched-clauses-visited", ":sat-conflicts", ":sat-theory-conflicts"};
    auto fresh = env->get_stats();
    ASSERT_GE(fresh.size(), 13u);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(fresh[i], std::make_pair(std::string(names[i]), std::string("0")));
    EXPECT_EQ(error_of([&] { env->add_preferred_for_branching(m->make_and(p, q), 0); }),
              "only Boolean constants can be set as preferred for branching");
    env->add_preferred_for_branching(p, l_False);
    env->add_preferred_for_branching(q, l_True);
    env->assert_formula(m->make_or(p, q));
    ASSERT_EQ(env->check(), 1);
    EXPECT_EQ(env->get_model_value(p), m->false_term);
    EXPECT_EQ(env->get_model_value(q), m->true_term);
    env->clear_preferred_for_branching();
    auto stats = env->get_stats();
    ASSERT_GE(stats.size(), 13u);
    EXPECT_EQ(stats[0].first, ":cnf-variables");
    EXPECT_EQ(stats[3], std::make_pair(std::string(":sat-checks"), std::string("1")));
    EXPECT_EQ(stats[12].first, ":sat-theory-conflicts");
    std::ostringstream out;
    env->print_stats(out, "##");
    EXPECT_EQ(out.str().substr(0, 16), "##:cnf-variables");
    std::istringstream lines(out.str());
    size_t row = 0;
    for (std::string line; std::getline(lines, line); ++row) {
        ASSERT_LT(row, stats.size());
        EXPECT_EQ(line, "##" + stats[row].first + " " + stats[row].second);
    }
    EXPECT_EQ(row, stats.size());
    env->reset_assertions();
    EXPECT_EQ(env->get_stats()[3].second, "0");
    Environment::stats raw;
    raw.theories.push_back({"", {{"Interface Eqs", "4"}}});
    auto named = Environment::get_stats(raw);
    EXPECT_EQ(named.back(), std::make_pair(std::string(":theory-interface-eqs"), std::string("4")));
    std::ostringstream cfgtext;
    env->dump_config(cfgtext);
    EXPECT_NE(cfgtext.str().find("model_generation = true"), std::string::npos);
}

TEST_F(EnvFixture, GarbageCollectionKeepsTheStack)
{
    make();
    const Symbol *f = m->make_symbol("f", m->get_function_type({U}, U));
    const Term_ *fa = m->make_uninterpreted_function(f, {a});
    env->assert_formula(m->make_equal(fa, b));
    env->push_backtrack_point();
    env->assert_formula(m->make_not(m->make_equal(fa, b)));
    EXPECT_EQ(env->check(), 0);
    const Term_ *dropped = m->make_uninterpreted_function(f, {b});
    uint64_t dropped_id = dropped->id;
    env->gc(roots_of({p}));
    (void)dropped_id;
    EXPECT_EQ(env->num_backtrack_points(), 1);
    EXPECT_EQ(env->check(), 0);
    env->pop_backtrack_point();
    EXPECT_EQ(env->check(), 1);
    // p was kept; the application f(b) was neither asserted nor kept.
    EXPECT_NE(m->signature->get_symbol("p"), nullptr);
    EXPECT_EQ(env->get_model_value(m->make_equal(m->make_uninterpreted_function(f, {a}), b)), m->true_term);
}

// A collection inside an open shallow level: the level's formula is still
// popped with it, and what was asserted before the push stays enforced;
// the collection announces itself at level 2.
TEST_F(EnvFixture, ShallowLevelAcrossACollection)
{
    cfg.shallow_incrementality = true;
    cfg.verbosity = 2;
    make(false);
    std::ostringstream out;
    env->get_logger().set_stream(&out);
    env->assert_formula(m->make_not(q));
    env->push_backtrack_point();
    env->assert_formula(q);
    EXPECT_EQ(env->check(), 0);
    env->gc(roots_of({}));
    EXPECT_NE(out.str().find("gc\n"), std::string::npos) << out.str();
    EXPECT_EQ(env->check(), 0);
    env->pop_backtrack_point();
    EXPECT_EQ(env->check(), 1);
    env->assert_formula(q);
    EXPECT_EQ(env->check(), 0);
}

// The make-time simplifier's rewrite steps log through the environment's
// logger, from creation and again after a collection replaced it.
TEST_F(EnvFixture, MakeTimeSimplifierLogsThroughTheEnvironment)
{
    make();
    auto logger_of = [&] {
        auto *simp = dynamic_cast<StdTermSimplifier *>(m->simplifier);
        return simp ? simp->normalizer().logger() : nullptr;
    };
    EXPECT_EQ(&env->get_logger(), logger_of());
    env->gc(roots_of({p}));
    EXPECT_EQ(&env->get_logger(), logger_of());
}

// The hook sees the terms to keep in order: the roots, the asserted
// formulas, then the labels of open shallow levels; what it adds survives.
TEST_F(EnvFixture, GarbageCollectionHookSeesRootsThenFormulas)
{
    cfg.shallow_incrementality = true;
    make();
    const Term_ *fml = m->make_equal(a, b);
    env->assert_formula(fml);
    env->push_backtrack_point();
    EXPECT_EQ(env->check(), 1);
    struct Hook : Environment::gc_hook {
        std::vector<const Term_ *> seen;
        const Term_ *extra = nullptr;
        void operator()(std::vector<const Term_ *> &terms, std::vector<const Symbol *> &,
                        std::vector<const Type *> &) override
        {
            seen = terms;
            terms.push_back(extra);
        }
    } hook;
    const Symbol *r = m->make_symbol("r", m->bool_type);
    hook.extra = m->make_and(m->make_constant(r), q);
    uint64_t extra_id = hook.extra->id;
    env->gc(roots_of({p}), &hook);
    ASSERT_EQ(hook.seen.size(), 3u);
    EXPECT_EQ(hook.seen[0], p);
    EXPECT_EQ(hook.seen[1], fml);
    EXPECT_EQ(hook.seen[2], m->signature->get_symbol(".btlabel1") ? m->make_constant(m->signature->get_symbol(".btlabel1")) : nullptr);
    EXPECT_EQ(m->make_and(m->make_constant(r), q)->id, extra_id);
    EXPECT_EQ(env->check(), 1);
}

// Only an environment made with tracing permitted traces the calls that
// the configuration asks for; one that a component makes for itself on the
// same configuration writes no trace.
TEST(EnvironmentTracing, OnlyWhenPermitted)
{
    std::string trace = ::testing::TempDir() + "permitted_trace.smt2";
    Configuration c;
    c.debug.api_call_trace = 1;
    c.debug.api_call_trace_filename = trace;
    for (bool permitted : {false, true}) {
        std::remove(trace.c_str());
        {
            Environment e(&c, permitted);
            TermManager &tm = *e.get_term_manager();
            e.assert_formula(tm.make_constant(e.declare_function("p", tm.bool_type)));
            EXPECT_EQ(e.check(), 1);
        }
        std::ifstream in(trace);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(in.is_open(), permitted);
        EXPECT_EQ(text.find("(check-sat)") != std::string::npos, permitted) << text;
    }
    std::remove(trace.c_str());
}

// A trace file that cannot be opened only disables tracing; the warning
// is in section ENV, which the default sections leave out.
TEST(EnvironmentTracing, UnopenableTraceFileWarnsInSectionEnv)
{
    for (bool all_sections : {false, true}) {
        Configuration c;
        c.verbosity = 1;
        c.debug.api_call_trace = 1;
        c.debug.api_call_trace_filename = "/nonexistent-dir/trace.smt2";
        if (all_sections) c.debug.log_sections.clear();
        ::testing::internal::CaptureStdout();
        {
            Environment e(&c, true);
            TermManager &tm = *e.get_term_manager();
            e.assert_formula(tm.make_constant(e.declare_function("p", tm.bool_type)));
            EXPECT_EQ(e.check(), 1);
        }
        std::string out = ::testing::internal::GetCapturedStdout();
        const std::string warning = "WARNING: can't open file `/nonexistent-dir/trace.smt2' for writing, "
                                    "tracing of API calls disabled";
        EXPECT_EQ(out.find(warning) != std::string::npos, all_sections) << out;
        EXPECT_EQ(out.find("(check-sat)"), std::string::npos) << out;
    }
}

// Type declarations through the environment and their refusals.
TEST(EnvironmentTypes, DeclaredTypesAndTheirErrors)
{
    Configuration c;
    Environment e(&c, false);
    auto error_of = [](const std::function<void()> &f) -> std::string {
        try {
            f();
        } catch (const Environment::error &x) {
            return x.what();
        }
        return "(no error)";
    };
    e.declare_simple_type("S");
    e.declare_enum_type("E", {"e1", "e2"});
    EXPECT_EQ(error_of([&] { e.declare_simple_type("S"); }), "Already-declared type: S");
    EXPECT_EQ(error_of([&] { e.declare_enum_type("S", {"s1"}); }), "Already-declared type: S");
    EXPECT_EQ(error_of([&] { e.declare_simple_type("E"); }), "Already-declared type: E");
    EXPECT_EQ(error_of([&] { e.get_enum_type("S"); }), "Not an enum type: S");
    EXPECT_EQ(error_of([&] { e.get_enum_type("Nope"); }), "Undeclared type: Nope");
    EXPECT_EQ(error_of([&] { e.get_simple_type("Nope"); }), "Undeclared type: Nope");
    EXPECT_EQ(e.get_simple_type("E"), e.get_enum_type("E"));
    EXPECT_EQ(e.get_symbol("s1"), nullptr);
    EXPECT_NE(e.get_symbol("e2"), nullptr);
}

// A traced session must replay: its garbage collection rebuilds the
// pipeline but frees no term; an untraced one frees what nothing reaches.
TEST_F(EnvFixture, GarbageCollectionOfATracedSessionFreesNothing)
{
    for (bool traced : {false, true}) {
        Configuration c;
        std::string trace = ::testing::TempDir() + "gc_trace.smt2";
        if (traced) {
            c.debug.api_call_trace = 1;
            c.debug.api_call_trace_filename = trace;
        }
        Environment e(&c, true);
        TermManager &tm = *e.get_term_manager();
        const Term_ *kept = tm.make_constant(tm.make_symbol("kept", tm.bool_type));
        tm.make_constant(tm.make_symbol("loose", tm.bool_type));
        e.assert_formula(kept);
        e.gc(roots_of({}));
        EXPECT_NE(tm.signature->get_symbol("kept"), nullptr) << traced;
        EXPECT_EQ(tm.signature->get_symbol("loose") != nullptr, traced);
        EXPECT_EQ(e.check(), 1);
        std::remove(trace.c_str());
    }
}

// Bare terms are read by chaining the caller's stream between the text of
// an internal command; the chained buffer reads its sources in order.
TEST_F(EnvFixture, TermsFromStreamsAndChainedBuffers)
{
    std::stringbuf one("ab"), two("cd");
    multi_istream both({&one, &two});
    std::string got;
    for (int c; (c = both.get()) != std::char_traits<char>::eof();) got += static_cast<char>(c);
    EXPECT_EQ(got, "abcd");
    EXPECT_EQ(both.get(), std::char_traits<char>::eof());
    multi_istream none({});
    EXPECT_EQ(none.get(), std::char_traits<char>::eof());

    make();
    std::istringstream conj("  (and p q) ; the last line has no line feed");
    EXPECT_EQ(env->from_smt2(conj), m->make_and(p, q));
    std::istringstream blank(" \n\t");
    EXPECT_EQ(env->from_smt2(blank), m->true_term);
    EXPECT_EQ(env->from_smt2("p q"), m->make_and(p, q));
    std::ostringstream text;
    text << Environment::outsmt2term{env.get(), m->make_or(p, q)};
    EXPECT_EQ(text.str(), env->to_smt2_string(m->make_or(p, q)));
    EXPECT_EQ(text.str(), "(or p q)");
    EXPECT_EQ(env->to_smt2_string(p), "p");
    // Annotated terms: one entry per annotation, keys without the colon;
    // the lists are cleared first.
    std::istringstream annotated("(declare-fun r () Bool)(assert (! (and p r) :named both :origin rule))(assert q)");
    std::vector<const Term_ *> terms{p};
    std::vector<std::pair<std::string, std::string>> notes{{"old", "x"}};
    env->from_smt2_script(annotated, terms, notes);
    const Term_ *r = m->make_constant(env->get_symbol("r"));
    EXPECT_EQ(terms, (std::vector<const Term_ *>{m->make_and(p, r), m->make_and(p, r)}));
    EXPECT_EQ(notes, (std::vector<std::pair<std::string, std::string>>{{"named", "both"}, {"origin", "rule"}}));
    std::ostringstream script;
    script << Environment::outsmt2script{env.get(), m->make_or(p, q), "QF_UF", true};
    EXPECT_EQ(script.str().rfind("(set-logic QF_UF)\n", 0), 0u) << script.str();
}

// With interpolation on a formula needs a group: asserting before one is
// current is refused and records nothing.
TEST_F(EnvFixture, InterpolationNeedsAGroupBeforeAsserting)
{
    cfg.interpolation = true;
    make();
    EXPECT_EQ(error_of([&] { env->assert_formula(p); }), "Interpolation enabled, but no interpolation group set");
    std::vector<const Term_ *> fs;
    env->get_asserted_formulas(fs);
    EXPECT_TRUE(fs.empty());
    env->set_interpolation_group(env->new_interpolation_group());
    env->assert_formula(p);
    env->get_asserted_formulas(fs);
    EXPECT_EQ(fs.size(), 1u);
}

// The group of an assertion is the one the caller made current last, also
// when a check handed the earlier assertions over in between (handing over
// sets the classifier's group entry by entry).
TEST_F(EnvFixture, AssertionAfterACheckTakesTheCallersGroup)
{
    cfg.interpolation = true;
    make();
    int ga = env->new_interpolation_group();
    int gb = env->new_interpolation_group();
    env->set_interpolation_group(gb);
    env->assert_formula(m->make_not(p));
    env->set_interpolation_group(ga);
    EXPECT_EQ(env->check(), 1);
    env->assert_formula(p);
    EXPECT_EQ(env->check(), 0);
    EXPECT_EQ(env->get_interpolant({ga}), p);
}

// Atoms with floor, to_int, div, mod and term if-then-else that only
// assumptions hold: the operators' definitions hold whatever the atom's
// value, with and without top-level propagation, across backtrack points
// (also shallow ones). Every answer is checked against z3 on the same
// problem with the assumptions asserted.
TEST_F(EnvFixture, AssumedAtomsKeepTheDefinitionsOfTheirOperators)
{
    // A step: "push", "pop", "assert F" or "check L..." with literals
    // "+A" / "-A" separated by " ; ", then the expected answer.
    struct Step {
        const char *op;
        int expected = -1;
    };
    const std::vector<std::vector<Step>> cases = {
        {{"check +(<= 1 (to_int x)) ; +(<= x 0.5)", 0}, {"check +(<= 1 (to_int x)) ; +(<= x 1.5)", 1}},
        {{"check -(<= (to_int x) 0) ; +(<= x 0.5)", 0}, {"check -(<= (to_int x) 0) ; +(<= x 1.0)", 1}},
        {{"check -(<= (div y 3) 1) ; +(<= y 5)", 0}, {"check -(<= (div y 3) 1) ; +(<= y 6)", 1},
         {"check +(<= (div y (- 3)) (- 2)) ; +(<= y 5)", 0}},
        {{"check -(<= (mod y 4) 3)", 0}, {"check -(<= 0 (mod y 4))", 0},
         {"check -(<= (mod y 4) 2) ; +(= y 11)", 1}, {"check -(<= (mod y 4) 2) ; +(= y 10)", 0}},
        {{"check +p ; -(<= (div y (ite p 2 3)) 1) ; +(<= y 3)", 0},
         {"check -p ; -(<= (div y (ite p 2 3)) 1) ; +(<= y 5)", 0},
         {"check -p ; -(<= (div y (ite p 2 3)) 1) ; +(<= y 6)", 1}},
        {{"check +p ; -(<= (ite p x 1.0) 0) ; +(<= x 0)", 0}},
        // Definitions made inside a level: the atom is defined again when
        // it is met after the level is gone.
        {{"push"}, {"check -(<= (to_int x) 0) ; +(<= x 0.5)", 0}, {"pop"},
         {"check -(<= (to_int x) 0) ; +(<= x 0.5)", 0}, {"push"}, {"assert (<= (mod y 3) 0)"},
         {"check +(= y 4)", 0}, {"pop"}, {"check -(<= (mod y 3) 0) ; +(= y 3)", 0}},
        {{"assert (or q (<= (to_int x) 0))"}, {"push"}, {"check -q ; +(<= 1 x)", 0},
         {"check -(<= (to_int x) 0) ; +(<= x 0.5)", 0}, {"pop"},
         {"check -(<= (to_int x) 0) ; +(<= x 0.5)", 0}, {"check +(<= (to_int x) 0) ; +(<= 1 x)", 0}},
    };
    const std::string decls = "(declare-fun x () Real)(declare-fun y () Int)(declare-fun p () Bool)"
                              "(declare-fun q () Bool)\n";
    auto split = [](const std::string &text) {
        std::vector<std::string> parts;
        size_t from = 0;
        for (size_t at; (at = text.find(" ; ", from)) != std::string::npos; from = at + 3)
            parts.push_back(text.substr(from, at - from));
        parts.push_back(text.substr(from));
        return parts;
    };
    std::string script;
    std::vector<int> ours;
    std::vector<std::string> labels;
    for (bool toplevel : {true, false}) {
        for (bool shallow : {false, true}) {
            for (size_t c = 0; c < cases.size(); ++c) {
                cfg = Configuration();
                cfg.preprocessor.toplevel_propagation = toplevel;
                cfg.shallow_incrementality = shallow;
                make();
                m->make_constant(m->make_symbol("x", m->real_type));
                m->make_constant(m->make_symbol("y", m->int_type));
                script += decls;
                for (const Step &st : cases[c]) {
                    std::string op = st.op;
                    if (op == "push" || op == "pop") {
                        op == "push" ? env->push_backtrack_point() : env->pop_backtrack_point();
                        script += "(" + op + " 1)\n";
                        continue;
                    }
                    if (op.rfind("assert ", 0) == 0) {
                        env->assert_formula(env->from_smt2(op.substr(7)));
                        script += "(assert " + op.substr(7) + ")\n";
                        continue;
                    }
                    std::vector<Environment::Literal> assume;
                    script += "(push 1)\n";
                    for (const std::string &l : split(op.substr(6))) {
                        assume.push_back(Environment::Literal{env->from_smt2(l.substr(1)), l[0] == '-'});
                        script += (l[0] == '-' ? "(assert (not " + l.substr(1) + "))\n" : "(assert " + l.substr(1) + ")\n");
                    }
                    script += "(check-sat)\n(pop 1)\n";
                    int r = env->check_with_assumptions(assume);
                    std::string label = std::string(toplevel ? "propagation" : "no propagation") +
                                        (shallow ? ", shallow" : "") + ", case " + std::to_string(c) + ": " + op;
                    EXPECT_EQ(r, st.expected) << label;
                    ours.push_back(r);
                    labels.push_back(label);
                }
                script += "(reset)\n";
            }
        }
    }
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    std::string path = ::testing::TempDir() + "assumed_definitions_z3.smt2";
    std::ofstream(path) << script;
    FILE *z3 = popen(("z3 -smt2 " + path).c_str(), "r");
    ASSERT_NE(z3, nullptr);
    std::vector<std::string> answers;
    char buf[256];
    while (fgets(buf, sizeof buf, z3)) answers.push_back(std::string(buf).substr(0, std::string(buf).find('\n')));
    pclose(z3);
    ASSERT_EQ(answers.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(answers[i], ours[i] == 1 ? "sat" : "unsat") << labels[i];
}

// Random problems over floor, to_int, div, mod and term if-then-else, in
// assertions and assumptions, with backtrack points, under four settings:
// every answer agrees with z3 on the same problem written as SMT-LIB.
TEST_F(EnvFixture, RandomArithmeticOperatorsInAssumptionsAgreeWithZ3)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    std::mt19937 rng(20261219);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto num = [](int v) { return v < 0 ? "(- " + std::to_string(-v) + ")" : std::to_string(v); };
    auto atom = [&]() -> std::string {
        const std::string k = num(pick(-3, 3));
        const std::string d = num(std::vector<int>{2, 3, -2, 4}[pick(0, 3)]);
        switch (pick(0, 7)) {
        case 0: return "(<= (to_int (+ x " + std::vector<std::string>{"0.5", "(- 1.5)", "2.5", "(- 0.5)"}[pick(0, 3)] + ")) " + k + ")";
        case 1: return "(<= (div y " + d + ") " + k + ")";
        case 2: return "(= (mod y " + d + ") " + num(pick(0, 2)) + ")";
        case 3: return "(<= (mod (+ y z) " + d + ") " + num(pick(0, 2)) + ")";
        case 4: return "(<= (ite p y (div z " + d + ")) " + k + ")";
        case 5: return "(<= x (to_real " + k + "))";
        case 6: return "(<= y " + k + ")";
        default: return "(= z " + k + ")";
        }
    };
    std::string script;
    std::vector<int> ours;
    std::vector<std::string> labels;
    for (int setting = 0; setting < 4; ++setting) {
        for (int round = 0; round < 15; ++round) {
            cfg = Configuration();
            cfg.preprocessor.toplevel_propagation = setting % 2 == 0;
            cfg.shallow_incrementality = setting >= 2;
            make();
            m->make_constant(m->make_symbol("x", m->real_type));
            m->make_constant(m->make_symbol("y", m->int_type));
            m->make_constant(m->make_symbol("z", m->int_type));
            script += "(declare-fun x () Real)(declare-fun y () Int)(declare-fun z () Int)(declare-fun p () Bool)\n";
            std::vector<std::string> pool;
            for (int i = 0; i < 6; ++i) pool.push_back(atom());
            int depth = 0;
            std::string trace;
            for (int step = 0; step < 6; ++step) {
                int op = pick(0, 4);
                if (op == 0) {
                    env->push_backtrack_point();
                    script += "(push 1)\n";
                    trace += "push\n";
                    ++depth;
                } else if (op == 1 && depth > 0) {
                    env->pop_backtrack_point();
                    script += "(pop 1)\n";
                    trace += "pop\n";
                    --depth;
                }
                if (pick(0, 1)) {
                    const std::string &a = pool[pick(0, 5)], &b = pick(0, 1) ? atom() : pool[pick(0, 5)];
                    std::string f = pick(0, 1) ? "(or " + a + " (not " + b + "))" : "(or (not " + a + ") " + b + ")";
                    env->assert_formula(env->from_smt2(f));
                    script += "(assert " + f + ")\n";
                    trace += "assert " + f + "\n";
                }
                std::vector<Environment::Literal> assume;
                script += "(push 1)\n";
                trace += "check";
                for (int k = pick(1, 3); k-- > 0;) {
                    const std::string a = pick(0, 2) ? pool[pick(0, 5)] : atom();
                    bool neg = pick(0, 1);
                    assume.push_back(Environment::Literal{env->from_smt2(a), neg});
                    script += neg ? "(assert (not " + a + "))\n" : "(assert " + a + ")\n";
                    trace += std::string(neg ? " -" : " +") + a;
                }
                script += "(check-sat)\n(pop 1)\n";
                int r = env->check_with_assumptions(assume);
                trace += " -> " + std::to_string(r) + "\n";
                ours.push_back(r);
                labels.push_back("setting " + std::to_string(setting) + " round " + std::to_string(round) + "\n" + trace);
            }
            script += "(reset)\n";
        }
    }
    std::string path = ::testing::TempDir() + "assumed_operators_z3.smt2";
    std::ofstream(path) << script;
    FILE *z3 = popen(("z3 -smt2 " + path).c_str(), "r");
    ASSERT_NE(z3, nullptr);
    std::vector<std::string> answers;
    char buf[256];
    while (fgets(buf, sizeof buf, z3)) answers.push_back(std::string(buf).substr(0, std::string(buf).find('\n')));
    pclose(z3);
    ASSERT_EQ(answers.size(), ours.size());
    int sat = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(answers[i], ours[i] == 1 ? "sat" : ours[i] == 0 ? "unsat" : "unknown") << labels[i];
        sat += ours[i] == 1;
    }
    EXPECT_EQ(ours.size(), 360u);
    EXPECT_GT(sat, 60);
    EXPECT_GT(static_cast<int>(ours.size()) - sat, 60);
}

TEST_F(EnvFixture, SubstitutionSimplificationAndScripts)
{
    make();
    const Symbol *f = m->make_symbol("f", m->get_function_type({U, U}, U));
    const Term_ *fab = m->make_uninterpreted_function(f, {a, b});
    EXPECT_EQ(env->apply_substitution(fab, {a}, {b}), m->make_uninterpreted_function(f, {b, b}));
    EXPECT_EQ(env->apply_substitution(fab, {a, a}, {b, fab}), m->make_uninterpreted_function(f, {fab, b}));
    EXPECT_EQ(error_of([&] { env->apply_substitution(fab, {a}, {p}); }),
              "substitution between terms of incompatible types");
    // The map forms: a constant map is left as it was; a caller's map and
    // visit bits keep the results of one call for the next.
    Environment::TermMap sub;
    sub[a] = b;
    EXPECT_EQ(env->apply_substitution(fab, static_cast<const Environment::TermMap &>(sub)),
              m->make_uninterpreted_function(f, {b, b}));
    EXPECT_EQ(sub.size(), 1u);
    std::vector<bool> seen;
    const Term_ *ffab = m->make_uninterpreted_function(f, {fab, a});
    EXPECT_EQ(env->apply_substitution(fab, sub, seen), m->make_uninterpreted_function(f, {b, b}));
    EXPECT_GT(sub.size(), 1u);
    EXPECT_NE(sub.find(fab), sub.end());
    const Term_ *fbb = m->make_uninterpreted_function(f, {b, b});
    EXPECT_EQ(env->apply_substitution(ffab, sub, seen), m->make_uninterpreted_function(f, {fbb, b}));
    const Term_ *eq = m->make_and(m->make_equal(a, b), m->make_equal(fab, a));
    // Top-level propagation turns facts into substitutions, unless the
    // constants are protected.
    const Symbol *P = m->make_symbol("P", m->get_function_type({U}, m->bool_type));
    const Term_ *fact = m->make_and(m->make_equal(a, b), m->make_uninterpreted_function(P, {a}));
    const Term_ *s = env->simplify(fact, {}, true);
    EXPECT_TRUE(s == m->make_uninterpreted_function(P, {a}) || s == m->make_uninterpreted_function(P, {b}))
        << s->to_str();
    EXPECT_EQ(env->simplify(fact, {a, b}, true), fact);
    EXPECT_EQ(env->simplify(fact, {}, false), fact);
    std::ostringstream script;
    env->to_smt2_script(script, {p, eq}, {{"named", "P"}, {"named", "E"}});
    EXPECT_NE(script.str().find(":named P"), std::string::npos);
    EXPECT_EQ(error_of([&] {
                  std::ostringstream o;
                  env->to_smt2_script(o, {p, eq}, {{"named", "P"}});
              }),
              "terms and annotations must have the same size");
    env->assert_formula(p);
    env->push_backtrack_point();
    env->assert_formula(q);
    std::ostringstream dump;
    env->dump_assertion_stack(dump);
    EXPECT_EQ(dump.str(), "p\n----- 1 -----\nq\n\n");
}

// The stand-alone simplification runs its propagator apart from the
// pipeline: nothing of it reaches the environment's log.
TEST_F(EnvFixture, SimplifyLeavesTheLogAlone)
{
    cfg.verbosity = 4;
    cfg.debug.log_sections = {"TOPLEVELPROP"};
    make();
    std::ostringstream out;
    env->get_logger().set_stream(&out);
    const Symbol *P = m->make_symbol("P", m->get_function_type({U}, m->bool_type));
    const Term_ *fact = m->make_and(m->make_equal(a, b), m->make_uninterpreted_function(P, {a}));
    EXPECT_NE(env->simplify(fact, {}, true), fact);
    EXPECT_EQ(out.str(), "");
}

// Without make-time simplification a sum may repeat a monomial; solving
// x + x = 4 for one occurrence of x must not drop the other one.
TEST_F(EnvFixture, UnsimplifiedSumWithARepeatedMonomialStaysSatisfiable)
{
    cfg.debug.term_simplifications = false;
    cfg.preprocessor.simplification &= ~1; // the ite simplifier needs make-time simplification
    make();
    const Term_ *x = m->make_constant(m->make_symbol("x", m->int_type));
    env->assert_formula(m->make_equal(m->make_plus(x, x), m->make_number(4)));
    EXPECT_EQ(env->check(), 1);
    EXPECT_EQ(env->get_model_value(x), m->make_number(2));
}

// An assumption's atom over a nest of if-then-elses is defined by its
// encoded copy, in which the nest is renamed: the theory's value of the
// original nest is free, in that check and in later ones where the atom is
// stale. The store's own model (no rebuild from scratch) gives the nest
// the value its conditions select, under each assumption and after it.
TEST_F(EnvFixture, IteNestInAnAssumptionGetsTheValueItsConditionsSelect)
{
    make();
    const Term_ *c = m->make_constant(m->make_symbol("c", m->bool_type));
    const Term_ *d = m->make_constant(m->make_symbol("d", m->bool_type));
    const Term_ *n = m->make_term_ite(c, m->make_term_ite(d, m->make_number(3), m->make_number(1)),
                                      m->make_term_ite(d, m->make_number(2), m->make_number(0)));
    env->assert_formula(m->make_or(c, d));
    env->assert_formula(m->make_or(m->make_not(c), m->make_not(d)));
    struct Case {
        const Term_ *atom;
        bool negated;
    } cases[] = {{m->make_equal(n, m->make_number(0)), true},
                 {m->make_leq(n, m->make_number(1)), true},
                 {m->make_leq(m->make_number(2), n), true},
                 {nullptr, false}};
    for (const Case &k : cases) {
        int r = k.atom ? env->check_with_assumptions({{k.atom, k.negated}}) : env->check();
        ASSERT_EQ(r, 1);
        ModelStore *store = env->get_model_store();
        ASSERT_NE(store, nullptr);
        const Term_ *vc = nullptr, *vd = nullptr, *vn = nullptr;
        ASSERT_EQ(error_of([&] {
                      vc = store->get_value(c);
                      vd = store->get_value(d);
                      vn = store->get_value(n);
                  }),
                  "(no error)")
            << (k.atom ? k.atom->to_str() : "no assumption");
        int want = vc == m->true_term ? (vd == m->true_term ? 3 : 1) : (vd == m->true_term ? 2 : 0);
        EXPECT_EQ(vn, m->make_number(want)) << vn->to_str();
    }
}

// The log goes through a stdio buffer on the standard output: with the
// standard output on a terminal, the logger's terminal test sees it.
TEST(EnvironmentLog, LogStreamSeesTheStandardOutputDescriptor)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pty";
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    Configuration cfg;
    Environment env(&cfg, false);
    std::fflush(stdout);
    int saved = dup(1);
    ASSERT_GE(saved, 0);
    dup2(slave, 1);
    bool on_terminal = is_terminal(*env.get_logger().stream());
    dup2(saved, 1);
    close(saved);
    close(slave);
    close(master);
    EXPECT_TRUE(on_terminal);
}
} // namespace
} // namespace trux
