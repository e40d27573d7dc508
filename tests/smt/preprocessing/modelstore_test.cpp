// The model store: QF_UF (with Boolean constants) through top-level propagation, the CDCL engine and
// the theory manager, with backtrack points; answers against z3 and every
// model evaluated through the store (each asserted formula must evaluate to
// true). Plus the representative rules and the Boolean-only store.
#include "smt/preprocessing/modelstore.h"
#include "base/Sort.h"

#include "smt/solver/smtlib2runner.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/euf/eufsolver.h"
#include "smt/terms/polaritychecker.h"
#include "smt/preprocessing/rewritestack.h"
#include "smt/preprocessing/toplevelpropagator.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/combination/theorymanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include "campaign.h"
#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <random>
#include <sstream>

namespace trux {
namespace {

struct ConfigHolder {
    Configuration cfg;
    explicit ConfigHolder(int sat_preprocessing) { cfg.dpll.preprocessor.mode = sat_preprocessing; }
};

// A solving pipeline as the environment builds it, reduced to what the
// model store needs; the engine's SAT-level preprocessor in the given mode.
struct Pipeline : ConfigHolder {
    TermManager &mgr;
    DpllSolver dpll;
    TheoryManager th;
    RewriteStack stack;
    ToplevelPropagator tlp;
    PolarityChecker pol;
    DpllClauseSink sink;
    TseitinCNFGenerator<DpllClauseSink> gen;
    bool propagate;

    Pipeline(TermManager &m, bool use_tlp, int sat_preprocessing = 0)
        : ConfigHolder(sat_preprocessing), mgr(m), dpll(&cfg.dpll, &m), th(&cfg.theory, &m, &dpll), tlp(&m, &stack, true, true, true), pol(&m),
          sink(&m, &dpll), gen(&m, &sink, true), propagate(use_tlp)
    {
        dpll.set_theory_manager(&th);
        th.set_polarity_checker(&pol);
    }
    void assert_formula(const Term_ *f)
    {
        const Term_ *g = propagate ? tlp(f, 0) : f;
        pol.add_formula(g);
        if (g == mgr.false_term) {
            std::vector<dpll::Lit> empty;
            dpll.add_clause_inplace(empty);
        } else if (g != mgr.true_term) {
            gen(g);
        }
    }
    void push()
    {
        stack.push_backtrack_point();
        tlp.push_backtrack_point();
        pol.push_backtrack_point();
        gen.push_backtrack_point();
        dpll.push_backtrack_point();
    }
    void pop()
    {
        dpll.pop_backtrack_point();
        stack.pop_backtrack_point();
        gen.pop_backtrack_point();
        tlp.pop_backtrack_point();
        pol.pop_backtrack_point();
    }
};

TEST(ModelStoreOracle, QfUfModelsEvaluateEveryFormulaToTrue)
{
    if (!testing::Z3Batch::available())
        GTEST_SKIP() << "z3 not installed";
    TermManager mgr;
    StdTermSimplifier simp(&mgr); // as the environment installs it
    mgr.simplifier = &simp;
    mgr.simplification_enabled = true;
    const Type *I = mgr.int_type;
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({I}, I));
    const Symbol *g = mgr.make_symbol("g", mgr.get_function_type({I, I}, I));
    const Symbol *P = mgr.make_symbol("P", mgr.get_function_type({I}, mgr.bool_type));
    const Term_ *q = mgr.make_constant(mgr.make_symbol("q", mgr.bool_type));
    std::mt19937 rng(zelk_test::campaign_seed(1234));
    testing::Z3Batch z3;
    std::vector<bool> ours;
    int models = 0;
    const int campaign = zelk_test::campaign_rounds(60, 200);
    for (int round = 0; round < campaign; ++round) {
        std::vector<const Term_ *> pool;
        for (int i = 0; i < 4; ++i)
            pool.push_back(mgr.make_constant(mgr.make_symbol("m" + std::to_string(i), I)));
        for (int i = 0; i < 4; ++i) {
            const Term_ *x = pool[rng() % pool.size()];
            pool.push_back(rng() % 2 ? mgr.make_uninterpreted_function(f, {x})
                                     : mgr.make_uninterpreted_function(g, {x, pool[rng() % pool.size()]}));
        }
        // (Term if-then-else reaches the engine only after the environment's
        // encoder removed it; Boolean constants do.)
        std::vector<const Term_ *> atoms{q};
        for (int i = 0; i < 9; ++i) {
            const Term_ *x = pool[rng() % pool.size()], *y = pool[rng() % pool.size()];
            atoms.push_back(rng() % 4 == 0 ? mgr.make_uninterpreted_function(P, {x}) : mgr.make_equal(x, y));
        }
        auto lit = [&]() {
            const Term_ *a = atoms[rng() % atoms.size()];
            return rng() % 2 ? mgr.make_not(a) : a;
        };
        Pipeline p(mgr, round % 2 == 0, round % 3);
        std::vector<const Term_ *> in_scope;
        std::vector<size_t> marks;
        for (int step = 0; step < 5; ++step) {
            unsigned op = rng() % 5;
            if (op == 0) {
                p.push();
                marks.push_back(in_scope.size());
            } else if (op == 1 && !marks.empty()) {
                p.pop();
                in_scope.resize(marks.back());
                marks.pop_back();
            }
            for (int k = 0; k < 2; ++k) {
                const Term_ *c = rng() % 2 ? lit() : mgr.make_or(lit(), lit());
                if (rng() % 5 == 0) // a top-level equality the propagator substitutes
                    c = mgr.make_equal(pool[rng() % 4], pool[rng() % pool.size()]);
                in_scope.push_back(c);
                p.assert_formula(c);
            }
            bool sat = p.dpll.solve();
            const Term_ *all = mgr.true_term;
            for (const Term_ *c : in_scope)
                all = mgr.make_and(all, c);
            ours.push_back(sat);
            z3.add_check(mgr, all, "round " + std::to_string(round) + " step " + std::to_string(step));
            if (!sat)
                continue;
            p.th.build_model();
            auto *store = new ModelStore(&mgr, &p.stack, nullptr, &p.dpll, &p.th, &p.pol, nullptr);
            for (const Term_ *c : in_scope)
                store->add_formula(c);
            store->compute();
            std::string text;
            for (const Term_ *c : in_scope)
                text += c->to_str() + "\n";
            for (const Term_ *c : in_scope) {
                const Term_ *v = nullptr;
                try {
                    v = store->get_value(c);
                } catch (const Exception &e) {
                    FAIL() << e.what() << " round " << round << " step " << step << "\n" << text;
                }
                ASSERT_EQ(v, mgr.true_term) << "round " << round << " step " << step << ": " << c->to_str() << "\n"
                                            << text;
            }
            ASSERT_TRUE(store->debug_check());
            // Every constant and application of the formulas gets a value.
            for (auto it = store->begin(); it != store->end(); ++it) {
                const Term_ *v = (*it).second;
                ASSERT_TRUE(store->is_good_model_value(v)) << (*it).first->to_str() << " -> " << v->to_str();
            }
            store->unref();
            ++models;
        }
    }
    std::vector<std::string> answers = z3.run_answers();
    ASSERT_EQ(answers.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(answers[i], ours[i] ? "sat" : "unsat") << "check " << i;
    EXPECT_GT(models, 200);
}

TEST(ModelStore, BooleanOnlyStoreAnswersAtomsAndIteratesNothing)
{
    TermManager mgr;
    Pipeline p(mgr, false);
    const Term_ *a = mgr.make_constant(mgr.make_symbol("a", mgr.bool_type));
    const Term_ *b = mgr.make_constant(mgr.make_symbol("b", mgr.bool_type));
    p.assert_formula(mgr.make_and(a, mgr.make_not(b)));
    ASSERT_TRUE(p.dpll.solve());
    ModelStore store(&mgr, &p.stack, nullptr, &p.dpll, nullptr, nullptr, nullptr);
    store.add_formula(mgr.make_and(a, mgr.make_not(b)));
    store.compute();
    EXPECT_EQ(store.get_value(a), mgr.true_term);
    EXPECT_EQ(store.get_value(b), mgr.false_term);
    const Term_ *c = mgr.make_constant(mgr.make_symbol("c", mgr.bool_type));
    EXPECT_EQ(store.get_value(c), c);
    EXPECT_TRUE(store.begin() == store.end());
    // The engine's assignment is the whole model: nothing to build or check.
    EXPECT_TRUE(store.debug_check());
}

// Representatives: numerals win, a term never represents a class through
// a term containing it, the smaller term wins, equalities sort last.
TEST(ModelStore, RepresentativesAndClassOrder)
{
    TermManager mgr;
    Pipeline p(mgr, false);
    ModelStore store(&mgr, nullptr, nullptr, &p.dpll, &p.th, nullptr, nullptr);
    store.test_init_aux_structures();
    euf::Solver *ms = store.get_model_solver();
    const Type *I = mgr.int_type;
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({I}, I));
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", I));
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", I));
    const Term_ *five = mgr.make_number(5);
    const Term_ *fx = mgr.make_uninterpreted_function(f, {x});
    store.add_model_constraint(mgr.make_equal(x, fx), true);
    EXPECT_EQ(ms->get_representative(fx), x);
    store.add_model_constraint(mgr.make_equal(five, y), true);
    EXPECT_EQ(ms->get_representative(y), five);
    store.add_model_constraint(mgr.make_equal(y, x), true);
    EXPECT_EQ(ms->get_representative(fx), five);
    EXPECT_EQ(store.get_normalized(fx), five);
    const Term_ *z = mgr.make_constant(mgr.make_symbol("z", I));
    EXPECT_TRUE(store.unmergeable_terms(five, mgr.make_number(6)));
    EXPECT_FALSE(store.unmergeable_terms(z, five));
    // An inconsistent fact fails the model (its conflict goes to the log,
    // see ConflictOfAnInconsistentFactGoesToTheLog).
    EXPECT_THROW(store.add_model_constraint(mgr.make_equal(fx, mgr.make_number(7)), true), ModelStore::error);
}

// Class order: equalities after every other term, then the representative
// preference (the smaller term, then the older symbol).
TEST(ModelStore, ClassOrderPutsEqualitiesLast)
{
    TermManager mgr;
    Pipeline p(mgr, false);
    ModelStore store(&mgr, nullptr, nullptr, &p.dpll, &p.th, nullptr, nullptr);
    store.test_init_aux_structures();
    std::unique_ptr<euf::EqRootSelector> sel(new_model_root_selector(&mgr, store.get_model_solver()));
    const Model_lt lt{sel.get()};
    const Type *I = mgr.int_type;
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", I));
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", I));
    const Term_ *z = mgr.make_constant(mgr.make_symbol("z", I));
    std::vector<const Term_ *> terms = {mgr.make_equal(x, y), z};
    sortimpl::sort(terms.data(), terms.size(), lt);
    EXPECT_EQ(terms[0], z);
    EXPECT_TRUE(lt(x, y));
    EXPECT_FALSE(lt(y, x));
    EXPECT_TRUE(lt(y, mgr.make_plus(x, mgr.make_number(1))));
    // Two equalities with a common side compare by their other sides.
    EXPECT_TRUE(lt(mgr.make_equal(x, y), mgr.make_equal(x, z)));
    EXPECT_FALSE(lt(mgr.make_equal(x, z), mgr.make_equal(x, y)));
}

// A second calculator for a tag the store has registered is refused with
// the tag's name; a store whose formulas name no constant iterates nothing.
TEST(ModelStore, SecondCalculatorForATagAndEmptyIteration)
{
    TermManager mgr;
    Pipeline p(mgr, false);
    ASSERT_TRUE(p.dpll.solve());
    ModelStore store(&mgr, nullptr, nullptr, &p.dpll, &p.th, nullptr, nullptr);
    store.add_formula(mgr.make_equal(mgr.make_number(1), mgr.make_plus(mgr.make_number(0), mgr.make_number(1))));
    store.compute();
    EXPECT_TRUE(store.begin() == store.end());
    EXPECT_TRUE(store.debug_check());
    struct Nothing : adhoccalculator::AdHocCalculator {
        using AdHocCalculator::AdHocCalculator;
        void operator()(const Term_ *, const Term_ *) override {}
    };
    try {
        store.register_ad_hoc_rule(SymbolTag::AND, new Nothing(&mgr, &store, nullptr));
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(std::string(e.what()), "AdHoc calculations for SymbolTag::AND already registered");
    }
}

// An if-then-else represents its class only when it occurs in the other
// term (else the constant stays, whichever class is older), a numeral
// always does; two equalities
// with a common side compare as their other sides.
TEST(ModelStore, IfThenElseRepresentsOnlyWhatContainsIt)
{
    TermManager mgr;
    Pipeline p(mgr, false);
    ModelStore store(&mgr, nullptr, nullptr, &p.dpll, &p.th, nullptr, nullptr);
    store.test_init_aux_structures();
    euf::Solver *ms = store.get_model_solver();
    const Type *I = mgr.int_type;
    auto K = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, I)); };
    const Term_ *c = mgr.make_constant(mgr.make_symbol("c", mgr.bool_type));
    const Term_ *x = K("x"), *y = K("y"), *z = K("z"), *u = K("u"), *w = K("w");
    const Symbol *g = mgr.make_symbol("g", mgr.get_function_type({I}, I));
    const Term_ *ite1 = mgr.make_term_ite(c, y, z), *ite2 = mgr.make_term_ite(c, z, y);
    const Term_ *ite3 = mgr.make_term_ite(c, u, w);
    const Term_ *g3 = mgr.make_uninterpreted_function(g, {ite3});
    struct Case {
        const Term_ *older, *newer, *rep;
    } cases[] = {
        {x, ite1, x},     // the constant is older
        {ite2, w, w},     // the if-then-else is older
        {ite3, g3, ite3}, // the if-then-else occurs in g(ite)
        // A numeral represents its class whichever side is older.
        {mgr.make_number(7), K("v7"), mgr.make_number(7)},
        {K("v8"), mgr.make_number(8), mgr.make_number(8)},
    };
    for (const Case &k : cases) {
        for (const Term_ *t : {k.older, k.newer})
            if (!ms->has_node(t))
                ms->tell_atom(t);
        store.add_model_constraint(mgr.make_equal(k.older, k.newer), true);
        EXPECT_EQ(ms->get_representative(k.newer), k.rep) << k.older->to_str() << " " << k.newer->to_str();
    }

    std::unique_ptr<euf::EqRootSelector> sel(new_model_root_selector(&mgr, ms));
    const Model_lt lt{sel.get()};
    const Term_ *a = K("a"), *b = K("b"), *bb = mgr.make_plus(b, mgr.make_number(1));
    const Term_ *e1 = mgr.make_equal(a, b), *e2 = mgr.make_equal(a, bb);
    ASSERT_EQ(e1->children[0], e2->children[0]);
    EXPECT_TRUE(lt(e1, e2));
    EXPECT_FALSE(lt(e2, e1));
}

TEST(ModelStore, OpenClassesGetDistinctAbstractValues)
{
    TermManager mgr;
    Pipeline p(mgr, false);
    ModelStore store(&mgr, nullptr, nullptr, &p.dpll, &p.th, nullptr, nullptr);
    store.test_init_aux_structures();
    const Type *S = mgr.get_simple_type("U");
    const Term_ *a = mgr.make_constant(mgr.make_symbol("a", S));
    const Term_ *b = mgr.make_constant(mgr.make_symbol("b", S));
    int32_t c = 0;
    c = store.set_abstract_model_value(a, c, true);
    c = store.set_abstract_model_value(b, c, true);
    const Term_ *va = store.get_normalized(a), *vb = store.get_normalized(b);
    EXPECT_TRUE(store.is_good_model_value(va));
    EXPECT_TRUE(store.is_good_model_value(vb));
    EXPECT_NE(va, vb);
    EXPECT_EQ(std::string(va->symbol->name), "@0.U");
    EXPECT_EQ(store.get_abstract_model_value(a), store.get_abstract_model_value(b));
}

// Open array classes take constant arrays: with fresh values each class
// has an element constant of its own, so two classes get different
// elements (0, then 1) and the counter moves on; without, the element
// constant of the array type is shared.
TEST(ModelStore, OpenArrayClassesGetConstantArrays)
{
    TermManager mgr;
    Pipeline p(mgr, false);
    ModelStore store(&mgr, nullptr, nullptr, &p.dpll, &p.th, nullptr, nullptr);
    store.test_init_aux_structures();
    const Type *A = mgr.get_array_type(mgr.int_type, mgr.int_type);
    auto arr = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, A)); };
    const Term_ *a = arr("a"), *b = arr("b"), *d = arr("d");
    int32_t c = 0;
    c = store.set_abstract_model_value(a, c, true);
    c = store.set_abstract_model_value(b, c, true);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(store.get_normalized(a), mgr.make_array_const(A, mgr.make_number(QNumber(0))));
    EXPECT_EQ(store.get_normalized(b), mgr.make_array_const(A, mgr.make_number(QNumber(1))));
    std::string shared = "..model-arr-const-elem." + A->to_str();
    EXPECT_EQ(mgr.signature->get_symbol(shared.c_str()), nullptr);
    EXPECT_EQ(store.set_abstract_model_value(d, 5, false), 5);
    ASSERT_NE(mgr.signature->get_symbol(shared.c_str()), nullptr);
    EXPECT_EQ(store.get_normalized(d), mgr.make_array_const(A, mgr.make_number(QNumber(5))));
}

// A store over a simplifying term manager, as the environment sets it up,
// with its model solver made.
struct SimplifyingStore {
    TermManager mgr;
    StdTermSimplifier simp{&mgr};
    struct Install {
        Install(TermManager &m, StdTermSimplifier &s)
        {
            m.simplifier = &s;
            m.simplification_enabled = true;
        }
    } install{mgr, simp};
    Pipeline p{mgr, false};
    ModelStore store{&mgr, nullptr, nullptr, &p.dpll, &p.th, nullptr, nullptr};
    SimplifyingStore() { store.test_init_aux_structures(); }
};

// The open terminals of a term take values before the term: those the
// model solver knows get fresh values numbered from the caller's counter
// (x 0, y 1, the counter left at 1), an unknown one the default of its
// type; the term then takes the value of its arguments' values.
TEST(ModelStore, OpenTerminalsTakeValuesBeforeTheirTerm)
{
    SimplifyingStore fx;
    TermManager &mgr = fx.mgr;
    ModelStore &store = fx.store;
    const Type *B = mgr.get_bv_type(4);
    auto var = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, B)); };
    const Term_ *x = var("x"), *y = var("y"), *z = var("z");
    store.get_normalized(x);
    store.get_normalized(y);
    int32_t c = 0;
    const Term_ *v = store.assign_free_constants(mgr.make_bv_concat(x, y), &c);
    auto num = [&](long n, unsigned long w = 4) { return mgr.make_bv_number(QNumber(n), w); };
    EXPECT_EQ(store.get_normalized(x)->to_str(), num(1)->to_str());
    EXPECT_EQ(store.get_normalized(y)->to_str(), num(0)->to_str());
    EXPECT_EQ(v->to_str(), num(16, 8)->to_str());
    EXPECT_EQ(c, 1);
    // z unknown to the model solver: the default value 0.
    EXPECT_EQ(store.assign_free_constants(mgr.make_bv_concat(z, num(3)), nullptr)->to_str(), num(3, 8)->to_str());
    EXPECT_EQ(store.get_value(z)->to_str(), num(0)->to_str());
}

// An open array among the terminals takes a value that agrees with the
// reads the model already values: a constant array of a fresh element
// would give a's read at 1 the element, not the 7 of its class (the
// refuted array models of the completion's replay and of queries).
TEST(ModelStore, OpenArrayTerminalsKeepTheirReadsValues)
{
    SimplifyingStore fx;
    TermManager &mgr = fx.mgr;
    ModelStore &store = fx.store;
    const Type *A = mgr.get_array_type(mgr.int_type, mgr.int_type);
    const Term_ *a = mgr.make_constant(mgr.make_symbol("a", A));
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.int_type));
    const Term_ *one = mgr.make_number(QNumber(1)), *seven = mgr.make_number(QNumber(7));
    store.add_model_constraint(mgr.make_equal(mgr.make_array_read(a, one), seven), true);
    int32_t c = 0;
    store.assign_free_constants(mgr.make_plus(mgr.make_array_read(a, x), one), &c);
    const Term_ *av = store.get_normalized(a);
    ASSERT_TRUE(store.is_good_model_value(av)) << av->to_str();
    EXPECT_EQ(store.get_normalized(mgr.make_array_read(av, one)), seven) << av->to_str();
}

// A Boolean class without value is made true (TRUE and FALSE are left
// alone); a width-1 class that can take neither value is refused.
TEST(ModelStore, OpenBooleanAndExhaustedBitVectorClasses)
{
    TermManager mgr;
    Pipeline p(mgr, false);
    ModelStore store(&mgr, nullptr, nullptr, &p.dpll, &p.th, nullptr, nullptr);
    store.test_init_aux_structures();
    euf::Solver *ms = store.get_model_solver();
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.int_type));
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", mgr.int_type));
    EXPECT_EQ(store.set_abstract_model_value(mgr.make_equal(x, y), 3, true), 3);
    EXPECT_EQ(ms->get_representative(x), ms->get_representative(y));
    EXPECT_EQ(store.set_abstract_model_value(mgr.false_term, 3, true), 3);
    EXPECT_TRUE(ms->check());

    const Type *B1 = mgr.get_bv_type(1);
    const Term_ *t = mgr.make_constant(mgr.make_symbol("t", B1));
    store.add_model_constraint(mgr.make_equal(t, mgr.make_bv_number(QNumber(0), 1)), false);
    store.add_model_constraint(mgr.make_equal(t, mgr.make_bv_number(QNumber(1), 1)), false);
    try {
        store.set_abstract_model_value(t, 0, true);
        ADD_FAILURE() << "no exception";
    } catch (const ModelStore::error &) {
        ADD_FAILURE() << "a model error";
    } catch (const Exception &e) {
        EXPECT_EQ(std::string(e.what()), "Impossible to assign a concrete model value to t");
    }

    // A fact that folded to its opposite (two numerals given to one term)
    // fails the model.
    for (bool polarity : {true, false}) {
        ModelStore other(&mgr, nullptr, nullptr, &p.dpll, &p.th, nullptr, nullptr);
        other.test_init_aux_structures();
        ::testing::internal::CaptureStdout();
        EXPECT_THROW(other.add_model_constraint(polarity ? mgr.false_term : mgr.true_term, polarity), ModelStore::error);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
}

// An inconsistent fact prints nothing on the standard output: its conflict
// goes to the log at level 2, one term a line.
TEST(ModelStore, ConflictOfAnInconsistentFactGoesToTheLog)
{
    TermManager mgr;
    Pipeline p(mgr, false);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.int_type));
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", mgr.int_type));
    for (int verbosity : {0, 2}) {
        std::ostringstream log;
        Logger logger;
        ModelStore store(&mgr, nullptr, nullptr, &p.dpll, &p.th, nullptr, nullptr);
        logger.set_stream(&log);
        logger.set_verbosity(verbosity);
        logger.enable_all_sections(true);
        store.set_logger(&logger);
        store.test_init_aux_structures();
        store.add_model_constraint(mgr.make_equal(x, y), true);
        ::testing::internal::CaptureStdout();
        EXPECT_THROW(store.add_model_constraint(mgr.make_equal(x, y), false), ModelStore::error);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        if (verbosity == 0) {
            EXPECT_EQ(log.str(), "");
        } else {
            EXPECT_NE(log.str().find("conflict"), std::string::npos) << log.str();
            EXPECT_NE(log.str().find("(= x y)"), std::string::npos) << log.str();
        }
    }
}

TEST(ModelStore, OpenRoundingModesGetRoundingModeConstants)
{
    TermManager mgr;
    Pipeline p(mgr, false);
    ModelStore store(&mgr, nullptr, nullptr, &p.dpll, &p.th, nullptr, nullptr);
    store.test_init_aux_structures();
    const Type *R = mgr.get_fprounding_type();
    std::vector<const Term_ *> modes{mgr.make_fprounding_even(), mgr.make_fprounding_zero(),
                                     mgr.make_fprounding_plus_inf(), mgr.make_fprounding_minus_inf()};
    std::vector<const Term_ *> seen;
    int32_t c = 0;
    for (int i = 0; i < 3; ++i) {
        const Term_ *r = mgr.make_constant(mgr.make_symbol("r" + std::to_string(i), R));
        c = store.set_abstract_model_value(r, c, true);
        const Term_ *v = store.get_normalized(r);
        EXPECT_NE(std::find(modes.begin(), modes.end(), v), modes.end()) << v->to_str();
        EXPECT_EQ(std::find(seen.begin(), seen.end(), v), seen.end()) << v->to_str();
        seen.push_back(v);
    }
    // The default abstract value of the type is an abstract constant of its
    // own, like that of any type without numerals.
    const Term_ *d = store.get_abstract_model_value(seen[0]);
    EXPECT_EQ(std::string(d->symbol->name), "@0");
    EXPECT_EQ(d->symbol->get_output_type(), R);
}

// z is defined by an operation under a rounding-mode variable that nothing
// else constrains: the model must give the operation its IEEE value (x / +0
// is infinite, x + +0 is x), not an arbitrary one. The model's definitions
// replace the declarations of a second script, which must stay satisfiable.
TEST(ModelStore, OperationsUnderAFreeRoundingModeGetTheirValues)
{
    auto run = [](const std::string &script) {
        std::ostringstream out;
        SmtLib2Runner r(out, 20);
        std::istringstream in(script);
        r.run_script(in);
        return out.str();
    };
    for (std::string op : {"fp.div", "fp.add", "fp.mul", "fp.sub"}) {
        std::string check = "(assert (= (" + op + " r p q) z))\n(check-sat)\n";
        std::string o = run("(set-option :produce-models true)(set-logic QF_FP)\n"
                            "(declare-fun r () RoundingMode)\n"
                            "(declare-fun p () (_ FloatingPoint 3 5))\n"
                            "(declare-fun q () (_ FloatingPoint 3 5))\n"
                            "(declare-fun z () (_ FloatingPoint 3 5))\n" +
                            check + "(get-model)\n");
        ASSERT_EQ(o.substr(0, 5), "sat\n(") << op << o;
        std::string model = o.substr(5, o.rfind(')') - 5);
        size_t defines = 0;
        for (size_t k = model.find("define-fun"); k != std::string::npos; k = model.find("define-fun", k + 1))
            ++defines;
        EXPECT_EQ(defines, 4u) << model;
        EXPECT_EQ(run("(set-logic QF_FP)\n" + model + check), "sat\n") << op << model;
    }
}

// Values of terms that compare a rounding-mode variable with another mode
// than its own: the comparison is false, and an if-then-else over it takes
// its else branch (the comparison was left open, then failed to get a value
// or sent the if-then-else to its then branch).
TEST(ModelStore, RoundingModeComparisonsHaveValues)
{
    std::ostringstream out;
    SmtLib2Runner r(out, 20);
    std::istringstream in("(set-option :produce-models true)(set-logic QF_FP)\n"
                          "(declare-fun x () (_ FloatingPoint 3 5))\n(declare-fun y () (_ FloatingPoint 3 5))\n"
                          "(declare-fun r () RoundingMode)\n(assert (= r RTP))\n"
                          "(assert (= x (fp #b0 #b100 #b1001)))\n(assert (fp.isZero y))\n(check-sat)\n"
                          "(get-value ((= r RNE) (= r RTP) (fp.sub RTP (ite (= r RNE) y x) x)))\n");
    r.run_script(in);
    EXPECT_EQ(out.str(), "sat\n(((= r RNE) false) ((= r RTP) true) ((fp.sub RTP (ite (= r RNE) y x) x) "
                         "(fp #b0 #b000 #b0000)))\n");
}

// With the unspecified semantics of out-of-range conversions, the range is
// that of the rounded value: -8.5 < y < -8 toward zero is -8 and -1 < y < 0
// toward zero is 0 (both in range, so fixed), 7 < y < 8 toward +infinity
// is 8 (out of a 4-bit signed range, so any value). Every occurrence of a
// conversion speaks of the same unspecified value.
TEST(ModelStore, ConversionRangesAreThoseOfTheRoundedValue)
{
    const std::pair<const char *, const char *> cases[] = {
        {"(assert (= ((_ fp.to_sbv 4) RTZ y) #x0))(assert (fp.lt y ((_ to_fp 5 11) RTZ (- 8.0))))"
         "(assert (fp.gt y ((_ to_fp 5 11) RTZ (- 9.0))))",
         "unsat\n"},
        {"(assert (= ((_ fp.to_ubv 4) RTZ y) #x3))(assert (fp.lt y ((_ to_fp 5 11) RTZ 0.0)))"
         "(assert (fp.gt y ((_ to_fp 5 11) RTZ (- 1.0))))",
         "unsat\n"},
        {"(assert (= ((_ fp.to_sbv 4) RTP y) #x3))(assert (fp.gt y ((_ to_fp 5 11) RTZ 7.0)))"
         "(assert (fp.lt y ((_ to_fp 5 11) RTZ 8.0)))",
         "sat\n"},
        {"(assert (= ((_ fp.to_sbv 4) RTN y) #x3))(assert (fp.gt y ((_ to_fp 5 11) RTZ 7.0)))"
         "(assert (fp.lt y ((_ to_fp 5 11) RTZ 8.0)))",
         "unsat\n"},
        // A conversion below an if-then-else: 0 < y < 0.5 converts to 1
        // toward +infinity, and 1.0 <= y fails (the if-then-else was left
        // undefined once the conversion in it was replaced).
        {"(assert (fp.geq y ((_ to_fp_unsigned 5 11) RNE (ite (fp.lt y ((_ to_fp 5 11) RTZ 7.0)) "
         "((_ fp.to_sbv 4) RTP y) #b0000))))(assert (fp.lt y ((_ to_fp 5 11) RTZ 0.5)))(assert (fp.gt y (_ +zero 5 11)))",
         "unsat\n"},
        // In (2, 3) the largest finite value 3.5 is not an integer: rounded
        // toward +infinity it is 4, in range, although 4 overflows the format.
        {"(declare-fun v () (_ FloatingPoint 2 3))(assert (fp.eq v ((_ to_fp 2 3) RTZ 3.5)))"
         "(assert (not (= ((_ fp.to_ubv 4) RTP v) #x4)))",
         "unsat\n"},
        {"(declare-fun v () (_ FloatingPoint 2 3))(assert (fp.eq v ((_ to_fp 2 3) RTZ (- 3.5))))"
         "(assert (not (= ((_ fp.to_sbv 4) RTN v) #xc)))",
         "unsat\n"},
        {"(declare-fun v () (_ FloatingPoint 2 3))(assert (fp.eq v ((_ to_fp 2 3) RTZ 3.5)))"
         "(assert (not (= ((_ fp.to_sbv 3) RTP v) #b100)))",
         "sat\n"},
        // A numeral that rounds out of range is not folded at make time
        // (7.5 toward +infinity is 8, out of 4 signed bits): folded, the
        // conversion of the numeral had a fixed value while that of an equal
        // variable stayed free, and the two could differ.
        {"(assert (fp.eq y ((_ to_fp 5 11) RTZ 7.5)))"
         "(assert (not (= ((_ fp.to_sbv 4) RTP y) ((_ fp.to_sbv 4) RTP ((_ to_fp 5 11) RTZ 7.5)))))",
         "unsat\n"},
    };
    for (const auto &c : cases) {
        Configuration cfg;
        cfg.theory.fp.to_bv_overflow_mode = 1;
        std::ostringstream out;
        SmtLib2Runner r(out, 20, &cfg);
        std::istringstream in(std::string("(set-logic QF_BVFP)\n(declare-fun y () (_ FloatingPoint 5 11))\n") + c.first +
                              "\n(check-sat)\n");
        r.run_script(in);
        EXPECT_EQ(out.str(), c.second) << c.first;
    }
}

// An assumption speaks of an out-of-range conversion as the assertions do:
// of the function application that replaces it. The assumed atom had a
// theory proxy of its own, which the floating-point theory decided with the
// conversion's fixed value, so assuming the asserted atom answered unsat.
TEST(ModelStore, AssumedConversionsAreTheAssertedOnes)
{
    Configuration cfg;
    cfg.theory.fp.to_bv_overflow_mode = 1;
    std::ostringstream out;
    SmtLib2Runner r(out, 20, &cfg);
    std::istringstream in("(set-logic QF_BVFP)\n(declare-fun y () (_ FloatingPoint 5 11))\n"
                          "(assert (fp.eq y ((_ to_fp 5 11) RTZ 100.0)))\n"
                          "(assert (= ((_ fp.to_sbv 4) RTZ y) #x3))\n(check-sat)\n"
                          "(check-sat-assuming ((= ((_ fp.to_sbv 4) RTZ y) #x3)))\n"
                          "(check-sat-assuming ((not (= ((_ fp.to_sbv 4) RTZ y) #x3))))\n");
    r.run_script(in);
    EXPECT_EQ(out.str(), "sat\nsat\nunsat\n");
}

// Conversions of negative numbers to unsigned bit-vectors wrap around in
// models as the bit-blasted conversion does (out of range, the hardware
// semantics truncates); the model of a negative one failed with "can't make
// a bv number from a negative number".
TEST(ModelStore, UnsignedConversionsOfNegativeNumbers)
{
    const std::pair<const char *, const char *> cases[] = {
        {"(- 1.0)", "15"}, {"(- 3.0)", "13"}, {"(- 0.5)", "0"}, {"(- 17.0)", "15"}, {"(- 31.5)", "1"}, {"20.0", "4"}};
    for (const auto &c : cases) {
        std::ostringstream out;
        SmtLib2Runner r(out, 20);
        std::istringstream in(std::string("(set-option :produce-models true)(set-logic QF_FP)\n"
                                          "(declare-fun y () (_ FloatingPoint 5 11))\n"
                                          "(declare-fun b () (_ BitVec 4))\n(assert (= y ((_ to_fp 5 11) RNE ") +
                              c.first + ")))\n(assert (= b ((_ fp.to_ubv 4) RTZ y)))\n(check-sat)\n(get-model)\n"
                                        "(get-value (((_ fp.to_ubv 4) RTZ y)))\n");
        r.run_script(in);
        std::string v = std::string("(_ bv") + c.second + " 4)";
        EXPECT_NE(out.str().find("(define-fun b () (_ BitVec 4) " + v + ")"), std::string::npos) << c.first << out.str();
        EXPECT_NE(out.str().find("((((_ fp.to_ubv 4) RTZ y) " + v + "))"), std::string::npos) << c.first << out.str();
    }
}

// Values of terms that no assertion mentions, with an if-then-else whose
// condition holds another one: the branch the inner condition picks joins
// the class under completion, which takes the value of its free members,
// and the terms over it follow (the outer sum was given a value of its own:
// 0 for 1/2 + r8 with r8 = 0).
TEST(ModelStore, UnseenNestedIfThenElseTermsFollowTheirBranches)
{
    const std::pair<const char *, const char *> cases[] = {
        {"(+ 0.5 (ite (> r0 (ite p r1 r9)) r2 r8))", "(/ 1.0 2.0)"},
        {"(- (* (/ 2.0 3.0) (/ 1.0 2.0)) (ite (> (- (ite (<= r2 r0) r1 r9) (+ r0 r0)) (+ r0 r0)) r2 r8))", "(/ 1.0 3.0)"},
        {"(+ 1.0 (select ((as const (Array Int Real)) (ite (> r0 (ite p r1 r9)) r2 r8)) i))", "1.0"},
    };
    for (const auto &c : cases) {
        std::ostringstream out;
        SmtLib2Runner r(out, 20);
        std::istringstream in(std::string("(set-option :produce-models true)(set-logic QF_AUFLIRA)\n"
                                          "(declare-fun r0 () Real)(declare-fun r1 () Real)(declare-fun r2 () Real)\n"
                                          "(declare-fun r8 () Real)(declare-fun r9 () Real)(declare-fun i () Int)\n"
                                          "(declare-fun p () Bool)\n(check-sat)\n(get-value (") +
                              c.first + "))\n(get-value (r0 r1 r2 r8 r9 p))\n");
        r.run_script(in);
        EXPECT_EQ(out.str(), std::string("sat\n((") + c.first + " " + c.second +
                                 "))\n((r0 0.0) (r1 0.0) (r2 0.0) (r8 0.0) (r9 0.0) (p false))\n");
    }
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// A Boolean constant substituted by a formula over open constants takes the
// value that the formula's constants are given in the replay, and an atom
// substituted the same way follows its replacement (valued apart, b0 of
// (= b0 (not b2)) was made false with b2: "Invalid model").
TEST(ModelStore, SubstitutedBooleansTakeTheirReplacementsValues)
{
    const char *scripts[] = {
        "(declare-sort U 0)(declare-fun f (U) U)(declare-fun c0 () U)(declare-fun c1 () U)\n"
        "(declare-fun b0 () Bool)(declare-fun b2 () Bool)\n"
        "(assert (= c1 (f c0)))(assert (= b0 (not b2)))\n(check-sat)\n(get-value ((= b0 (not b2)) (= c1 (f c0))))\n",
        "(declare-fun b0 () Bool)(declare-fun b2 () Bool)\n"
        "(assert (= b0 (not b2)))\n(check-sat)\n(get-value ((= b0 (not b2))))\n",
    };
    const char *expected[] = {"sat\n(((= b0 (not b2)) true) ((= c1 (f c0)) true))\n", "sat\n(((= b0 (not b2)) true))\n"};
    for (size_t i = 0; i < 2; ++i) {
        std::ostringstream out;
        SmtLib2Runner r(out, 20);
        std::istringstream in(std::string("(set-option :produce-models true)(set-logic QF_UF)\n") + scripts[i]);
        r.run_script(in);
        EXPECT_EQ(out.str(), expected[i]) << i;
    }
}

} // namespace
} // namespace trux
