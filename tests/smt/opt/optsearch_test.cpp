// Objective searches driven by hand through the step protocol: the status
// machine, the pivots of the linear-arithmetic search while sides are
// open, the bit-vector search's whole run, value texts, and the factory's
// objectives.
#include "smt/api/environment.h"
#include "smt/dpll/allsathook.h"
#include "smt/dpll/dpllclause.h"
#include "smt/dpll/maxsatinterface.h"
#include "smt/opt/pbmanager.h"
#include "smt/opt/pbsum.h"
#include "smt/opt/bvoptsearch.h"
#include "smt/opt/laoptsearch.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearchstack.h"
#include "smt/opt/optsearchstats.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>

namespace trux {
namespace opt {
namespace {

struct Fixture {
    Configuration config;
    std::unique_ptr<OptEnvironment> env;
    TermManager *mgr;
    Fixture()
    {
        config.model_generation = true;
        env.reset(new OptEnvironment(&config, false));
        mgr = env->get_term_manager();
    }
    const Term_ *constant(const std::string &name, const Type *t)
    {
        return mgr->make_constant(mgr->make_symbol(name, t));
    }
    std::string str(const Term_ *t) { return env->to_smt2_string(t); }
};

TEST(OptSearch, StatusMachine)
{
    Fixture f;
    const Term_ *x = f.constant("x", f.mgr->int_type);
    OptSearch *s = f.env->make_minimize(x, "", false);
    EXPECT_TRUE(s->search_should_start());
    EXPECT_FALSE(s->search_should_continue());
    EXPECT_FALSE(s->search_was_sat());
    // The cost term of a constant is the constant; the definition names a
    // fresh cost constant all the same.
    EXPECT_EQ(s->get_objective()->cost_term, x);
    EXPECT_NE(f.str(s->get_objective()->definition).find(".cost"), std::string::npos);
    s->search_start();
    EXPECT_EQ(s->search_get_linear_step_term(false), f.mgr->true_term);
    EXPECT_EQ(s->search_get_linear_step_lit(false), OptSearch::lit_Undef);
    s->search_step_unsat();
    EXPECT_EQ(s->get_status(), OptSearch::unsat);
    EXPECT_EQ(s->to_str(), " (x unsat)\n");
    EXPECT_TRUE(s->search_had_some_progress());
    EXPECT_FALSE(s->search_should_continue());
    s->reset();
    s->search_start();
    s->candidate_optimum_store(f.mgr->make_number(4));
    s->search_step_sat(false);
    EXPECT_EQ(s->get_status(), OptSearch::sat_partial);
    s->search_step_unsat();
    EXPECT_EQ(s->get_status(), OptSearch::sat_optimal);
    EXPECT_EQ(s->to_str(), " (x 4)\n");
    f.env->destroy_optsearch(s);
}

// Sat-step limits, the linear literal carried over a sat step, the step
// choice with bin_step_unsat_limit 0, the hand-over of a model (with and
// without the calling search) and a reset releasing the held model.
TEST(OptSearch, LimitsLiteralsAndHandOver)
{
    Fixture f;
    f.config.optimization.dpll.bin_step_unsat_limit = 0;
    f.env.reset(new OptEnvironment(&f.config, false));
    f.mgr = f.env->get_term_manager();
    const Term_ *x = f.constant("x", f.mgr->int_type);
    f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(0), x));
    f.env->assert_formula(f.mgr->make_leq(x, f.mgr->make_number(10)));
    OptSearch *a = f.env->make_minimize(x, "", false);
    OptSearch *b = f.env->make_maximize(x, "", false);
    f.env->assert_optsearch(a);
    f.env->assert_optsearch(b);
    ASSERT_EQ(f.env->check(), 1);
    ASSERT_NE(a->get_model(), nullptr);
    const Objective *objective = a->get_objective();
    a->reset();
    EXPECT_EQ(a->get_model(), nullptr);
    EXPECT_EQ(a->get_objective(), objective);
    b->reset();
    auto sat = [&](OptSearch *s, int v) {
        s->search_step_start(OptSearch::linear);
        s->candidate_optimum_store(f.mgr->make_number(v));
        s->search_step_sat(false);
    };
    a->search_start();
    b->search_start();
    // A limit does not stop a search without a solution; once it has one,
    // it allows exactly the imposed number of further sat steps.
    a->search_impose_limit_on_sat_steps(1);
    EXPECT_TRUE(a->search_should_continue());
    sat(a, 8);
    EXPECT_FALSE(a->search_should_continue());
    a->search_impose_limit_on_sat_steps(2);
    EXPECT_TRUE(a->search_should_continue());
    sat(a, 7);
    EXPECT_TRUE(a->search_should_continue());
    a->search_step_start(OptSearch::linear);
    int lit = a->search_get_linear_step_lit(false);
    EXPECT_NE(lit, OptSearch::lit_Undef);
    a->candidate_optimum_store(f.mgr->make_number(6));
    a->search_step_sat(false);
    EXPECT_FALSE(a->search_should_continue());
    EXPECT_EQ(a->get_status(), OptSearch::sat_partial);
    EXPECT_EQ(a->to_str(), " (x 6), partial search, range: [ (- oo), 6 ]\n");
    EXPECT_EQ(b->to_str(), " (x unknown), range: [ (- oo), oo ]\n");
    a->search_impose_limit_on_sat_steps(0);
    EXPECT_TRUE(a->search_should_continue());
    // The literal of "better than 7" is now the previous optimum's.
    EXPECT_EQ(a->search_get_linear_step_lit(true), lit);
    // With the limit 0 no binary step is proposed after a sat linear step.
    EXPECT_EQ(a->search_propose_next_step(), OptSearch::linear);
    EXPECT_EQ(a->search_get_binary_step_term(true), f.mgr->true_term);
    // The environment's model (x = 0, the first objective's) goes to b
    // only when the caller does not skip itself.
    std::vector<OptSearch *> both{a, b};
    b->distribute_modelstore_values(both.begin(), both.end(), false, true);
    EXPECT_EQ(b->get_status(), OptSearch::unknown);
    b->distribute_modelstore_values(both.begin(), both.end(), false, false);
    EXPECT_EQ(b->get_status(), OptSearch::sat_partial);
    EXPECT_EQ(b->value_to_str(OptSearch::optimum), "0");
    f.env->destroy_optsearch(a);
    f.env->destroy_optsearch(b);
}

// The objective stack: a pop releases the searches asserted since its
// push (deleting one whose maker let go), a pop without a push or after
// a reset changes nothing, and a reset releases every search.
TEST(OptSearch, ObjectiveStack)
{
    Fixture f;
    const Term_ *x = f.constant("x", f.mgr->int_type);
    OptSearch *kept = f.env->make_minimize(x, "", false);
    OptSearch *dropped = f.env->make_maximize(x, "", false);
    OptSearch *old = f.env->make_minimize(x, "", false);
    OptSearchStack stack;
    stack.assert_optsearch(old);
    stack.pop_backtrack_point();
    EXPECT_EQ(stack.size(), 1u);
    stack.push_backtrack_point();
    stack.pop_backtrack_point();
    EXPECT_EQ(old->get_ref_count(), 2u);
    stack.push_backtrack_point();
    stack.assert_optsearch(kept);
    stack.assert_optsearch(dropped);
    EXPECT_EQ(dropped->get_ref_count(), 2u);
    dropped->unref();
    stack.pop_backtrack_point(); // deletes dropped
    EXPECT_EQ(stack.size(), 1u);
    EXPECT_EQ(kept->get_ref_count(), 1u);
    stack.push_backtrack_point();
    stack.reset();
    EXPECT_EQ(stack.size(), 0u);
    EXPECT_EQ(stack.num_backtrack_points(), 0u);
    EXPECT_EQ(old->get_ref_count(), 1u);
    stack.pop_backtrack_point();
    f.env->destroy_optsearch(kept);
    f.env->destroy_optsearch(old);
}

// Pivots of a minimisation while one side is open, and after both close.
TEST(OptSearch, LaPivots)
{
    Fixture f;
    const Term_ *x = f.constant("x", f.mgr->int_type);
    OptSearch *s = f.env->make_minimize(x, "", false);
    s->search_start();
    EXPECT_EQ(s->search_propose_next_step(), OptSearch::linear); // no sat linear step yet
    s->search_step_start(OptSearch::linear);
    s->candidate_optimum_store(f.mgr->make_number(-3));
    s->search_step_sat(false);
    EXPECT_EQ(s->interval_to_str(), "[ (- oo), (- 3) ]");
    EXPECT_EQ(s->search_propose_next_step(), OptSearch::binary);
    s->search_step_start(OptSearch::binary);
    EXPECT_EQ(f.str(s->search_get_binary_step_term(false)), f.str(f.mgr->make_not(f.mgr->make_leq(f.mgr->make_number(-30), x))));
    s->search_step_unsat_pivot();
    EXPECT_EQ(s->interval_to_str(), "[ (- 30), (- 3) ]");
    // One unsat binary step reaches the limit: the next step is linear.
    EXPECT_EQ(s->search_propose_next_step(), OptSearch::linear);
    s->search_step_start(OptSearch::linear);
    s->candidate_optimum_store(f.mgr->make_number(-10));
    s->search_step_sat(false);
    // Integer midpoint of -30 and -10, rounded up: -20.
    EXPECT_EQ(s->search_propose_next_step(), OptSearch::binary);
    s->search_step_start(OptSearch::binary);
    EXPECT_EQ(f.str(s->search_get_binary_step_term(false)), f.str(f.mgr->make_not(f.mgr->make_leq(f.mgr->make_number(-20), x))));
    // A candidate equal to the upper bound is rejected.
    s->candidate_optimum_store(f.mgr->make_number(-10));
    EXPECT_FALSE(s->search_step_sat(true));
    EXPECT_EQ(s->value_to_str(OptSearch::optimum), "(- 10)");
    EXPECT_THROW(s->value_to_str(static_cast<OptSearch::api_code>(4)), Exception);
    f.env->destroy_optsearch(s);
}

// A linear-arithmetic search with its interval set by hand.
struct LaProbe : LaOptSearch {
    using LaOptSearch::LaOptSearch;
    using LaOptSearch::compute_pivot;
    using LaOptSearch::has_reached_goal;
    void bounds(const DNumber &lo, const DNumber &hi)
    {
        lower_bound = lo;
        upper_bound = hi;
        update_error();
    }
    const DNumber &get_pivot() const { return pivot; }
};

using la::DNumber;

// Pivots by the bounds, the goal, the objective's sort and pivot_ratio;
// none when the rounded pivot is not strictly inside, or while the
// optimum is strict.
TEST(OptSearch, LaPivotTable)
{
    const DNumber ninf = DNumber::minus_inf, pinf = DNumber::plus_inf;
    auto n = [](long v) { return DNumber(QNumber(v), 0); };
    struct Row {
        Objective::goal goal;
        bool integer;
        QNumber ratio;
        DNumber lo, hi;
        bool placed;
        QNumber pivot;
    };
    const Row rows[] = {
        {Objective::minimize, true, QNumber(1, 2), ninf, pinf, true, QNumber(0)},
        {Objective::minimize, true, QNumber(1, 2), ninf, n(5), true, QNumber(0)},
        {Objective::minimize, true, QNumber(1, 2), ninf, n(-3), true, QNumber(-30)},
        {Objective::minimize, true, QNumber(1, 2), ninf, n(0), true, QNumber(-1)},
        {Objective::minimize, true, QNumber(1, 2), n(4), pinf, true, QNumber(40)},
        {Objective::minimize, true, QNumber(1, 2), n(0), pinf, true, QNumber(1)},
        {Objective::minimize, true, QNumber(1, 2), n(-2), pinf, true, QNumber(0)},
        {Objective::minimize, false, QNumber(1, 2), n(0), n(5), true, QNumber(5, 2)},
        {Objective::minimize, true, QNumber(1, 2), n(0), n(5), true, QNumber(3)},
        {Objective::maximize, true, QNumber(1, 2), n(0), n(5), true, QNumber(2)},
        {Objective::minimize, true, QNumber(1, 4), n(0), n(8), true, QNumber(2)},
        {Objective::maximize, true, QNumber(1, 4), n(0), n(8), true, QNumber(6)},
        {Objective::minimize, true, QNumber(1, 2), n(0), n(1), false, QNumber(0)},
    };
    int i = 0;
    for (const Row &r : rows) {
        Fixture f;
        f.config.optimization.dpll.pivot_ratio = r.ratio;
        f.env.reset(new OptEnvironment(&f.config, false));
        f.mgr = f.env->get_term_manager();
        const Term_ *x = f.constant("x", r.integer ? f.mgr->int_type : f.mgr->real_type);
        LaProbe *s = new LaProbe(f.env.get(), new LaObjective(r.goal, x, x, f.mgr->true_term));
        s->bounds(r.lo, r.hi);
        EXPECT_EQ(s->compute_pivot(), r.placed) << "row " << i;
        if (r.placed) {
            EXPECT_EQ(s->get_pivot(), DNumber(r.pivot, 0)) << "row " << i;
        } else {
            EXPECT_EQ(s->get_pivot(), DNumber::plus_inf) << "row " << i;
        }
        s->unref();
        ++i;
    }
    // A strict optimum places no pivot until a plain one follows; the
    // history is empty until a sat step, so no goal is reached before.
    Fixture f;
    f.config.optimization.dpll.abs_threshold = QNumber(1);
    f.env.reset(new OptEnvironment(&f.config, false));
    f.mgr = f.env->get_term_manager();
    const Term_ *x = f.constant("x", f.mgr->real_type);
    LaProbe *s = new LaProbe(f.env.get(), new LaObjective(Objective::minimize, x, x, f.mgr->true_term));
    s->bounds(n(3), n(4));
    EXPECT_FALSE(s->has_reached_goal());
    s->search_start();
    s->search_step_start(OptSearch::linear);
    s->candidate_optimum_store(DNumber(QNumber(7, 2), 1), LaOptSearch::candidate_only);
    s->search_step_sat(false);
    EXPECT_FALSE(s->compute_pivot());
    EXPECT_EQ(s->get_pivot(), DNumber::plus_inf);
    s->search_step_start(OptSearch::linear);
    s->candidate_optimum_store(DNumber(QNumber(13, 4), 0), LaOptSearch::candidate_only);
    s->search_step_sat(false);
    EXPECT_TRUE(s->has_reached_goal());
    EXPECT_EQ(s->get_status(), OptSearch::sat_approx);
    s->unref();
    // The theory optimum 3 + delta with bounds 3 and 10 asks for a binary
    // step at 3 + 10^-6; an infinite theory optimum asks for none.
    LaProbe *t = new LaProbe(f.env.get(), new LaObjective(Objective::minimize, x, x, f.mgr->true_term));
    t->bounds(n(3), n(10));
    EXPECT_FALSE(t->nira_requires_binary_step());
    t->candidate_optimum_store(DNumber(QNumber(3), 1), LaOptSearch::from_theory);
    t->candidate_optimum_discard();
    EXPECT_TRUE(t->nira_requires_binary_step());
    EXPECT_EQ(t->get_pivot(), DNumber(QNumber(3000001, 1000000), 0));
    t->unref();
}

// Minimising an unsigned 4-bit term known to be at least 7, with models
// 12, 9 and 7: linear, binary (pivot 6, unsat), linear, binary (pivot 8),
// then linear and unsat.
TEST(OptSearch, BvWholeRun)
{
    Fixture f;
    const Term_ *seven = f.mgr->make_bv_number(7, 4);
    const Term_ *b = f.constant("b", seven->symbol->get_output_type());
    OptSearch *s = f.env->make_minimize(f.mgr->make_bv_add(b, f.mgr->make_bv_number(0, 4)), "", false);
    s->search_start();
    EXPECT_EQ(s->interval_to_str(), "[ (- oo), oo ]");
    auto sat = [&](int v) {
        s->candidate_optimum_store(f.mgr->make_bv_number(v, 4));
        s->search_step_sat(false);
    };
    EXPECT_EQ(s->search_propose_next_step(), OptSearch::linear);
    s->search_step_start(OptSearch::linear);
    sat(12);
    EXPECT_EQ(s->search_propose_next_step(), OptSearch::binary);
    s->search_step_start(OptSearch::binary);
    EXPECT_NE(f.str(s->search_get_binary_step_term(false)).find("bv6"), std::string::npos);
    s->search_step_unsat_pivot();
    EXPECT_EQ(s->search_propose_next_step(), OptSearch::linear);
    s->search_step_start(OptSearch::linear);
    sat(9);
    EXPECT_EQ(s->search_propose_next_step(), OptSearch::binary);
    s->search_step_start(OptSearch::binary);
    EXPECT_NE(f.str(s->search_get_binary_step_term(false)).find("bv8"), std::string::npos);
    sat(7);
    EXPECT_EQ(s->search_propose_next_step(), OptSearch::linear);
    s->search_step_start(OptSearch::linear);
    s->search_step_unsat();
    EXPECT_EQ(s->get_status(), OptSearch::sat_optimal);
    EXPECT_EQ(s->interval_to_str(), "[ (_ bv7 4), (_ bv7 4) ]");
    f.env->destroy_optsearch(s);
}

TEST(OptSearch, FactoryObjectives)
{
    Fixture f;
    const Term_ *x = f.constant("x", f.mgr->int_type);
    const Term_ *y = f.constant("y", f.mgr->real_type);
    const Term_ *seven = f.mgr->make_bv_number(7, 8);
    const Term_ *b = f.constant("b", seven->symbol->get_output_type());
    const Term_ *p = f.constant("p", f.mgr->bool_type);
    EXPECT_THROW(f.env->make_minimize(p, "", false), Exception);
    EXPECT_THROW(f.env->make_minmax({}, "", false), Exception);
    EXPECT_EQ(f.env->make_maxmin({}, "", false), nullptr);
    EXPECT_THROW(f.env->make_minmax({x, b}, "", false), Exception);
    OptSearch *m = f.env->make_minmax({x, y}, "", false);
    EXPECT_EQ(m->get_objective()->term->symbol->get_output_type(), f.mgr->int_type);
    f.env->destroy_optsearch(m);
    // Signed 8 bits: sentinels -129 and 128, ideal patterns 128 and 127.
    OptSearch *lo = f.env->make_minimize(b, "", true);
    OptSearch *hi = f.env->make_maximize(b, "", true);
    const BvObjective *blo = static_cast<const BvObjective *>(lo->get_objective());
    const BvObjective *bhi = static_cast<const BvObjective *>(hi->get_objective());
    EXPECT_EQ(blo->minus_inf, QNumber(-129));
    EXPECT_EQ(blo->plus_inf, QNumber(128));
    EXPECT_EQ(blo->ideal, QNumber(128));
    EXPECT_EQ(bhi->ideal, QNumber(127));
    EXPECT_NE(blo->cost_term, b); // a bit-vector constant gets the cost constant
    f.env->destroy_optsearch(lo);
    f.env->destroy_optsearch(hi);
    // An id names the cost constant.
    OptSearch *named = f.env->make_minimize(f.mgr->make_plus(x, x), "goal", false);
    EXPECT_EQ(std::string(named->get_objective()->cost_term->symbol->name), "goal");
    f.env->destroy_optsearch(named);
}

// A soft formula is refused with the message of its first fault: a clause
// that is no formula, a weight that is no number, a weight that is no
// constant; the group, made before the checks, stays empty.
TEST(OptEnvironment, SoftFormulaValidation)
{
    Fixture f;
    const Term_ *x = f.constant("x", f.mgr->int_type);
    const Term_ *p = f.constant("p", f.mgr->bool_type);
    const Term_ *one = f.mgr->make_number(1);
    auto message = [&](const Term_ *clause, const Term_ *weight) {
        try {
            f.env->assert_soft_formula(clause, weight, "g");
        } catch (const Environment::error &e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(message(x, one), "assert_soft: soft clause must be of Boolean type");
    EXPECT_EQ(message(x, p), "assert_soft: soft clause must be of Boolean type");
    EXPECT_EQ(message(p, p), "assert_soft: all weights must be of Real or Int type");
    EXPECT_EQ(message(p, x), "assert_soft: weight must be a constant value");
    ASSERT_EQ(f.env->get_pb_manager()->id_terms().size(), 1u);
    const Term_ *g = f.env->get_pb_manager()->id_terms()[0];
    EXPECT_EQ(f.env->get_pb_manager()->get_sum(g)->size(), 0u);
    EXPECT_EQ(message(p, f.mgr->make_number(QNumber(1, 2))), "accepted");
    EXPECT_EQ(f.env->get_pb_manager()->get_sum(g)->size(), 1u);
}

TEST(OptEnvironment, ListingAndModels)
{
    {
        // Making an environment turns model generation on in the caller's
        // record for later environments; its own copy keeps the setting.
        Configuration plain;
        OptEnvironment e(&plain, false);
        EXPECT_TRUE(plain.model_generation);
        EXPECT_FALSE(plain.preprocessor.toplevel_propagation);
        const Term_ *x = e.get_term_manager()->make_constant(
            e.get_term_manager()->make_symbol("x", e.get_term_manager()->int_type));
        OptSearch *s = e.make_minimize(x, "", false);
        e.assert_optsearch(s);
        // The check's refusal reaches the caller as a plain solver error.
        try {
            e.check();
            ADD_FAILURE() << "check without model generation";
        } catch (const Exception &x) {
            EXPECT_EQ(typeid(x), typeid(Exception));
            EXPECT_EQ(x.get_msg(), "optimizer: model generation must be enabled.");
        }
        e.destroy_optsearch(s);
    }
    Fixture f;
    std::ostringstream empty;
    f.env->get_objectives(empty);
    EXPECT_EQ(empty.str(), "\n(objectives\n)\n");
    EXPECT_THROW(f.env->load_objective_model(0), Exception);
    const Term_ *x = f.constant("x", f.mgr->int_type);
    f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(2), x));
    f.env->assert_formula(f.mgr->make_leq(x, f.mgr->make_number(9)));
    OptSearch *a = f.env->make_minimize(x, "", false);
    OptSearch *b = f.env->make_maximize(x, "", false);
    f.env->assert_optsearch(a);
    f.env->assert_optsearch(b);
    EXPECT_EQ(f.env->check(), 1);
    std::ostringstream out;
    f.env->get_objectives(out);
    EXPECT_EQ(out.str(), "\n(objectives\n (x 2)\n (x 9)\n)\n");
    f.env->load_objective_model(-1);
    EXPECT_EQ(f.env->get_model_value(x), f.mgr->make_number(9));
    f.env->load_objective_model(2);
    EXPECT_EQ(f.env->get_model_value(x), f.mgr->make_number(2));
    // Popping the objective level releases the stack's references; the
    // makers still hold theirs.
    f.env->destroy_optsearch(a);
    f.env->destroy_optsearch(b);
}

// A stop during an optimising check leaves the caller's assertion stack as
// it was: no level of the engine's steps (each holds a step constraint such
// as x < 1000) stays behind for the recovery to keep, so the next check
// after the stop is lifted finds the optimum again.
TEST(OptEnvironment, InterruptedCheckKeepsTheCallersStack)
{
    struct StopAfter : TerminationTest {
        mutable int left;
        explicit StopAfter(int n) : left(n) {}
        void operator()() const override
        {
            if (--left == 0) throw terminated("stop");
        }
    };
    int stopped = 0;
    for (int n : {1, 5, 20, 60, 200}) {
        Fixture f;
        const Term_ *x = f.constant("x", f.mgr->int_type);
        f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(-1000), x));
        f.env->assert_formula(f.mgr->make_leq(x, f.mgr->make_number(1000)));
        f.env->push_backtrack_point();
        OptSearch *s = f.env->make_maximize(x, "", false);
        f.env->assert_optsearch(s);
        StopAfter stop(n);
        f.env->set_termination_test(&stop);
        try {
            f.env->check();
        } catch (const TerminationTest::terminated &) {
            ++stopped;
        }
        f.env->set_termination_test(nullptr);
        EXPECT_EQ(f.env->num_backtrack_points(), 1) << n;
        ASSERT_EQ(f.env->check(), 1) << n;
        std::ostringstream out;
        f.env->get_objectives(out);
        EXPECT_EQ(out.str(), "\n(objectives\n (x 1000)\n)\n") << n;
        f.env->destroy_optsearch(s);
    }
    EXPECT_GT(stopped, 0);
}

// The incremental box style labels the step of every open search, the
// current one included, so a lone objective gets its label too; without
// box_incr_step_labels no label is made.
TEST(OptEnvironment, IncrementalBoxLabelsEveryOpenSearch)
{
    for (bool labels : {true, false}) {
        Fixture f;
        f.config.optimization.box_strategy = 1;
        f.config.optimization.box_incr_step_labels = labels;
        f.env.reset(new OptEnvironment(&f.config, false));
        f.mgr = f.env->get_term_manager();
        const Term_ *x = f.constant("x", f.mgr->int_type);
        f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(4), x));
        OptSearch *s = f.env->make_minimize(x, "", false);
        f.env->assert_optsearch(s);
        ASSERT_EQ(f.env->check(), 1);
        EXPECT_EQ(s->get_status(), OptSearch::sat_optimal);
        EXPECT_EQ(f.mgr->get_unused_symbol_name(".incr_dpll_") != ".incr_dpll_", labels);
        f.env->destroy_optsearch(s);
    }
}

// The search log of a minimisation of x + 1 over 2..9, one line per event
// in the logger at level 0, each "# obj(" + label + ...: the label is the
// cost constant, the start line names the term; the first linear step is
// step 1; each accepted model is followed by its upper-bound line, and the
// final unsat linear step writes the end line before the lower-bound line.
// With search_logging off nothing is written.
TEST(OptSearch, SearchLog)
{
    for (bool logging : {true, false}) {
        Fixture f;
        f.config.optimization.dpll.search_logging = logging;
        f.config.optimization.dpll.search_strategy = 0;
        f.env.reset(new OptEnvironment(&f.config, false));
        f.mgr = f.env->get_term_manager();
        std::ostringstream log;
        f.env->get_logger().set_stream(&log);
        f.env->get_logger().set_verbosity(0);
        const Term_ *x = f.constant("x", f.mgr->int_type);
        f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(2), x));
        f.env->assert_formula(f.mgr->make_leq(x, f.mgr->make_number(9)));
        OptSearch *s = f.env->make_minimize(f.mgr->make_plus(x, f.mgr->make_number(1)), "c", false);
        f.env->assert_optsearch(s);
        ASSERT_EQ(f.env->check(), 1);
        std::string text = log.str();
        if (!logging) {
            EXPECT_EQ(text, "");
            f.env->destroy_optsearch(s);
            continue;
        }
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) lines.push_back(l);
        ASSERT_GE(lines.size(), 6u) << text;
        EXPECT_EQ(lines[0], "# obj(c) := (+ x 1)");
        EXPECT_EQ(lines[1].rfind("# obj(c) - search start: [ ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], "# obj(c) - linear step: 1");
        EXPECT_EQ(lines[3].rfind("# obj(c) -  new: ", 0), 0u) << lines[3];
        EXPECT_EQ(lines[4].rfind("# obj(c) -  update upper: [ ", 0), 0u) << lines[4];
        EXPECT_EQ(lines[lines.size() - 2], "# obj(c) - search end: sat_optimal");
        EXPECT_EQ(lines.back(), "# obj(c) -  update lower: [ 3, 3 ]");
        f.env->destroy_optsearch(s);
    }
}

// Box check: the environment keeps the model of the first objective, not of
// the last one optimised; an unsat answer of the bit-wise engine about a
// bit-vector objective closes the later objectives as unsat, and
// "debug.solver_enabled" false answers -1 without starting a search.
TEST(OptEnvironment, BoxAnswers)
{
    Fixture f;
    const Term_ *x = f.constant("x", f.mgr->int_type);
    f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(1), x));
    f.env->assert_formula(f.mgr->make_leq(x, f.mgr->make_number(5)));
    OptSearch *lo = f.env->make_minimize(x, "", false);
    OptSearch *hi = f.env->make_maximize(x, "", false);
    f.env->assert_optsearch(lo);
    f.env->assert_optsearch(hi);
    ASSERT_EQ(f.env->check(), 1);
    EXPECT_EQ(f.env->get_model_value(x), f.mgr->make_number(1));
    for (OptSearch *s : {lo, hi}) f.env->destroy_optsearch(s);

    Fixture g;
    const Term_ *seven = g.mgr->make_bv_number(7, 4);
    const Term_ *b = g.constant("b", seven->symbol->get_output_type());
    const Term_ *y = g.constant("y", g.mgr->int_type);
    g.env->assert_formula(g.mgr->make_bv_ult(b, g.mgr->make_bv_number(0, 4)));
    OptSearch *bs = g.env->make_minimize(b, "", false);
    OptSearch *ys = g.env->make_minimize(y, "", false);
    g.env->assert_optsearch(bs);
    g.env->assert_optsearch(ys);
    ASSERT_EQ(g.env->check(), 0);
    EXPECT_EQ(bs->get_status(), OptSearch::unsat);
    EXPECT_EQ(ys->get_status(), OptSearch::unsat);
    for (OptSearch *s : {bs, ys}) g.env->destroy_optsearch(s);

    Fixture h;
    h.config.debug.solver_enabled = false;
    h.env.reset(new OptEnvironment(&h.config, false));
    h.mgr = h.env->get_term_manager();
    OptSearch *z = h.env->make_minimize(h.constant("z", h.mgr->int_type), "", false);
    h.env->assert_optsearch(z);
    EXPECT_EQ(h.env->check(), -1);
    EXPECT_TRUE(z->search_should_start());
    h.env->destroy_optsearch(z);
}

// After an optimising check answering sat the environment's status is sat,
// although the engine's last internal check (the refuted step) was unsat:
// no proof of unsatisfiability is handed out for the satisfiable problem.
TEST(OptEnvironment, OptimisingCheckSetsTheStatus)
{
    Fixture f;
    f.config.proof_generation = true;
    f.env.reset(new OptEnvironment(&f.config, false));
    f.mgr = f.env->get_term_manager();
    const Term_ *x = f.constant("x", f.mgr->int_type);
    f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(3), x));
    f.env->assert_formula(f.mgr->make_leq(x, f.mgr->make_number(7)));
    OptSearch *s = f.env->make_minimize(x, "", false);
    f.env->assert_optsearch(s);
    ASSERT_EQ(f.env->check(), 1);
    EXPECT_EQ(f.env->last_result(), 1);
    std::unique_ptr<ProofManager> proof(f.env->new_proof_manager());
    EXPECT_EQ(proof, nullptr);
    f.env->destroy_optsearch(s);
}

// A finished search's statistics: steps by kind, the solver's counters at
// the end beside their growth during the search, and a time split whose
// parts add up to the whole.
TEST(OptEnvironment, SearchStatistics)
{
    Fixture f;
    const Term_ *x = f.constant("x", f.mgr->int_type);
    const Term_ *y = f.constant("y", f.mgr->int_type);
    f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(-50), x));
    f.env->assert_formula(f.mgr->make_leq(x, f.mgr->make_number(50)));
    f.env->assert_formula(f.mgr->make_or(f.mgr->make_leq(f.mgr->make_plus(x, y), f.mgr->make_number(3)),
                                         f.mgr->make_leq(f.mgr->make_number(20), y)));
    f.env->assert_formula(f.mgr->make_leq(y, f.mgr->make_number(30)));
    OptSearch *s = f.env->make_maximize(f.mgr->make_plus(x, y), "", false);
    f.env->assert_optsearch(s);
    ASSERT_EQ(f.env->check(), 1);
    const OptSearchStats &st = s->get_stats();
    EXPECT_GE(st.get_search_steps(), 1u);
    EXPECT_EQ(st.get_search_steps(), st.get_lin_search_steps() + st.get_bin_search_steps());
    EXPECT_EQ(st.get_sat_search_steps(), st.get_sat_lin_search_steps() + st.get_sat_bin_search_steps());
    EXPECT_GE(st.get_sat_search_steps(), 1u);
    EXPECT_LE(st.get_sat_search_steps(), st.get_search_steps());
    EXPECT_LE(st.get_delta_decisions(), st.get_decisions());
    EXPECT_LE(st.get_delta_conflicts(), st.get_conflicts());
    EXPECT_LE(st.get_delta_propagations(), st.get_propagations());
    EXPECT_GE(st.get_propagations(), 1u);
    EXPECT_GE(st.get_time_sat(), 0.0);
    EXPECT_GE(st.get_time_optimization(), 0.0);
    EXPECT_GE(st.get_time_certification(), 0.0);
    EXPECT_NEAR(st.get_time_global(), st.get_time_sat() + st.get_time_optimization() + st.get_time_certification(),
                1e-9);
    EXPECT_GE(st.get_time_since_start(), st.get_time_global() - 1e-9);
    EXPECT_GT(st.get_mb_memory(), 0.0);
    f.env->destroy_optsearch(s);
}

struct Counter : AllSatModelFoundHook {
    mutable int models = 0;
    bool operator()(const std::vector<TheoryLit> &) const override
    {
        ++models;
        return true;
    }
};

// All-SAT over the optimal models: x = 2 is optimal, with p free; two
// objectives need the lexicographic priority; unbounded optima refused.
TEST(OptEnvironment, AllSatOverOptima)
{
    Fixture f;
    const Term_ *x = f.constant("x", f.mgr->int_type);
    const Term_ *p = f.constant("p", f.mgr->bool_type);
    const Term_ *q = f.constant("q", f.mgr->bool_type);
    f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(2), x));
    f.env->assert_formula(f.mgr->make_or(q, f.mgr->make_leq(x, f.mgr->make_number(1))));
    OptSearch *a = f.env->make_minimize(x, "", false);
    f.env->assert_optsearch(a);
    Counter c;
    EXPECT_EQ(f.env->allsat(&c, {p, q}, l_Undef), 2);
    EXPECT_EQ(c.models, 2);
    OptSearch *b = f.env->make_maximize(x, "", false);
    f.env->assert_optsearch(b);
    EXPECT_THROW(f.env->allsat(&c, {p}, l_Undef), Exception);
    f.env->destroy_optsearch(a);
    f.env->destroy_optsearch(b);
}

// A MaxSAT engine by enumeration, for a handful of variables.
struct BruteMaxSat : dpll::MaxSatInterface {
    std::vector<std::pair<std::vector<int>, int64_t>> soft;
    std::vector<std::vector<int>> hard;
    std::vector<int> model;
    int num_vars = 0;
    static std::vector<int> read(const int *c, int &n)
    {
        std::vector<int> v;
        for (; *c; ++c) {
            v.push_back(*c);
            n = std::max(n, std::abs(*c));
        }
        return v;
    }
    void add_soft_clause(const int *c, int64_t w) override { soft.emplace_back(read(c, num_vars), w); }
    void add_clause(const int *c, bool) override { hard.push_back(read(c, num_vars)); }
    static bool holds(const std::vector<int> &cl, unsigned a)
    {
        for (int l : cl)
            if (((a >> (std::abs(l) - 1)) & 1) == (l > 0 ? 1u : 0u)) return true;
        return false;
    }
    int64_t solve() override
    {
        int64_t best = -1;
        for (unsigned a = 0; a < (1u << num_vars); ++a) {
            bool ok = true;
            for (auto &h : hard) ok = ok && holds(h, a);
            if (!ok) continue;
            int64_t w = 0;
            for (auto &s : soft)
                if (!holds(s.first, a)) w += s.second;
            if (best < 0 || w < best) {
                best = w;
                model.assign(num_vars + 1, 0);
                for (int v = 1; v <= num_vars; ++v) model[v] = (a >> (v - 1)) & 1;
            }
        }
        return best;
    }
    int model_value(int v) override { return v < static_cast<int>(model.size()) ? model[v] : 0; }
};

// Random weighted MaxSAT problems: the external-engine path, maximum
// resolution and the arithmetic search over the sum agree.
TEST(OptEnvironment, MaxSmtEnginesAgree)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> answers;
        unsigned seed = rng();
        for (int engine : {0, 1, 2}) {
            std::mt19937 g(seed);
            Configuration config;
            config.optimization.maxsmt_engine = engine;
            // Cores from proofs without top-level propagation, as the option
            // setter pairs them.
            config.unsat_core_generation = engine == 1 ? 1 : 0;
            config.proof_generation = engine == 1;
            config.preprocessor.toplevel_propagation = engine != 1;
            config.model_generation = true;
            OptEnvironment env(&config, false);
            TermManager *mgr = env.get_term_manager();
            BruteMaxSat brute;
            if (engine == 2) env.set_maxsat_interface(&brute);
            std::vector<const Term_ *> p;
            for (int i = 0; i < 4; ++i) p.push_back(mgr->make_constant(mgr->make_symbol("p" + std::to_string(i), mgr->bool_type)));
            auto lit = [&]() { const Term_ *x = p[g() % 4]; return g() % 2 ? x : mgr->make_not(x); };
            for (int i = 0, n = 1 + g() % 4; i < n; ++i) env.assert_formula(mgr->make_or(lit(), lit()));
            for (int i = 0, n = 1 + g() % 6; i < n; ++i)
                env.assert_soft_formula(mgr->make_and(lit(), lit()), mgr->make_number(static_cast<int>(1 + g() % 5)), "g");
            const Term_ *id = env.get_pb_manager()->id_terms()[0];
            OptSearch *s = env.make_minimize(id, "", false);
            env.assert_optsearch(s);
            int r = env.check();
            answers.push_back(std::to_string(r) + " " + (r == 1 ? s->value_to_str(OptSearch::optimum) : ""));
            env.destroy_optsearch(s);
        }
        EXPECT_EQ(answers[1], answers[0]) << round;
        EXPECT_EQ(answers[2], answers[0]) << round;
    }
}

// The engine settings that name no engine answer -1 (all-SAT then 0);
// objectives by index wrap around; a forced load of a search without a
// model leaves none; a search asserted twice is listed twice.
TEST(OptEnvironment, EngineChoiceAndObjectiveIndex)
{
    struct Setting {
        int priority, lex_engine, pareto_engine;
    };
    for (Setting st : {Setting{3, 1, 1}, Setting{1, 2, 1}, Setting{2, 1, 2}}) {
        Fixture f;
        f.config.optimization.priority = st.priority;
        f.config.optimization.lex_engine = st.lex_engine;
        f.config.optimization.pareto_engine = st.pareto_engine;
        f.env.reset(new OptEnvironment(&f.config, false));
        f.mgr = f.env->get_term_manager();
        const Term_ *x = f.constant("x", f.mgr->int_type);
        OptSearch *s = f.env->make_minimize(x, "", false);
        f.env->assert_optsearch(s);
        EXPECT_EQ(f.env->check(), -1) << st.priority;
        EXPECT_EQ(s->get_status(), OptSearch::unknown);
        Counter c;
        EXPECT_EQ(f.env->allsat(&c, {x}, l_Undef), 0) << st.priority;
        f.env->destroy_optsearch(s);
    }
    Fixture f;
    const Term_ *x = f.constant("x", f.mgr->int_type);
    f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(1), x));
    f.env->assert_formula(f.mgr->make_leq(x, f.mgr->make_number(5)));
    OptSearch *lo = f.env->make_minimize(x, "", false);
    OptSearch *hi = f.env->make_maximize(x, "", false);
    OptSearch *mid = f.env->make_minimize(f.mgr->make_plus(x, f.mgr->make_number(-3)), "", false);
    f.env->assert_optsearch(lo);
    f.env->assert_optsearch(hi);
    f.env->assert_optsearch(mid);
    ASSERT_EQ(f.env->check(), 1);
    f.env->load_objective_model(-1); // the third
    EXPECT_EQ(f.env->get_model_value(x), f.mgr->make_number(1));
    f.env->load_objective_model(4); // the second
    EXPECT_EQ(f.env->get_model_value(x), f.mgr->make_number(5));
    f.env->load_objective_model(-4); // the third
    EXPECT_EQ(f.env->get_model_value(x), f.mgr->make_number(1));
    // A fresh search never ran: forced, its load leaves no model.
    OptSearch *none = f.env->make_minimize(x, "", false);
    f.env->load_objective_model(none, true);
    EXPECT_EQ(f.env->get_model_store(), nullptr);
    EXPECT_THROW(f.env->load_objective_model(none, false), Exception);
    f.env->assert_optsearch(none);
    f.env->assert_optsearch(none);
    EXPECT_EQ(none->get_ref_count(), 3u);
    ASSERT_EQ(f.env->check(), 1);
    std::ostringstream out;
    f.env->get_objectives(out);
    EXPECT_EQ(out.str(), "\n(objectives\n (x 1)\n (x 5)\n ((+ x (- 3)) (- 2))\n (x 1)\n (x 1)\n)\n");
    for (OptSearch *s : {lo, hi, mid, none}) f.env->destroy_optsearch(s);
}

// Callback mode of both Pareto engines over x in 0..3, minimising x and
// -x: every value is a point; a handler that stops at the first point
// leaves its model in place; an unsatisfiable problem answers 0; without a
// handler the check is refused.
TEST(OptEnvironment, ParetoCallbacks)
{
    struct Points : OptModelFoundHook {
        mutable std::vector<int> seen;
        size_t stop_after = 0;
        const Term_ *x = nullptr;
        TermManager *mgr = nullptr;
        bool operator()(iterator, iterator, ModelStore::ModelIterator b, ModelStore::ModelIterator e) const override
        {
            for (; b != e; ++b) {
                QNumber v;
                long n = 0;
                if ((*b).first == x && mgr->is_number((*b).second->symbol, &v) && v.get_long(&n)) seen.push_back(static_cast<int>(n));
            }
            return stop_after == 0 || seen.size() < stop_after;
        }
    };
    for (int engine : {0, 1}) {
        for (int variant : {0, 1, 2, 3}) {
            Configuration config;
            config.model_generation = true;
            config.optimization.priority = 2;
            config.optimization.pareto_mode = 1;
            config.optimization.pareto_engine = engine;
            OptEnvironment env(&config, false);
            TermManager *m = env.get_term_manager();
            const Term_ *x = m->make_constant(m->make_symbol("x", m->int_type));
            env.assert_formula(m->make_leq(m->make_number(0), x));
            env.assert_formula(m->make_leq(x, m->make_number(3)));
            if (variant == 2) env.assert_formula(m->make_leq(x, m->make_number(-1)));
            OptSearch *a = env.make_minimize(x, "", false);
            OptSearch *b = env.make_minimize(m->make_times(m->make_number(-1), x), "", false);
            env.assert_optsearch(a);
            env.assert_optsearch(b);
            Points h;
            h.x = x;
            h.mgr = m;
            h.stop_after = variant == 1 ? 1 : 0;
            std::string what = "engine " + std::to_string(engine) + " variant " + std::to_string(variant);
            if (variant != 3) env.set_pareto_model_handler(&h);
            if (variant == 3) {
                try {
                    env.check();
                    ADD_FAILURE() << what;
                } catch (const Exception &e) {
                    EXPECT_EQ(std::string(e.what()), "pareto optimizer: pareto handler was not set.") << what;
                }
            } else {
                EXPECT_EQ(env.check(), variant == 2 ? 0 : 1) << what;
            }
            std::vector<int> got = h.seen;
            std::sort(got.begin(), got.end());
            if (variant == 0) {
                EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3})) << what;
            } else if (variant == 1) {
                ASSERT_EQ(got.size(), 1u) << what;
                EXPECT_EQ(env.get_model_value(x), m->make_number(got[0])) << what;
            } else if (variant == 2) {
                EXPECT_TRUE(got.empty()) << what;
            }
            env.destroy_optsearch(a);
            env.destroy_optsearch(b);
        }
    }
}

// The external-engine path's refusals and its unsatisfiable outcome.
TEST(OptEnvironment, LemmaLiftingEdges)
{
    struct NoOptimum : BruteMaxSat {
        int64_t solve() override { return -1; }
    };
    auto setup = [](Configuration &config) {
        config.optimization.maxsmt_engine = 2;
        config.model_generation = true;
        return std::unique_ptr<OptEnvironment>(new OptEnvironment(&config, false));
    };
    auto message = [](auto f) {
        try {
            f();
        } catch (const Exception &e) {
            return std::string(e.what());
        }
        return std::string("none");
    };
    Configuration config;
    std::unique_ptr<OptEnvironment> env = setup(config);
    TermManager *mgr = env->get_term_manager();
    const Term_ *p = mgr->make_constant(mgr->make_symbol("p", mgr->bool_type));
    env->assert_formula(p);
    BruteMaxSat brute;
    EXPECT_EQ(message([&] { env->set_maxsat_interface(&brute); }),
              "can't set maxsat assistent, assertion stack is not empty");
    env->assert_soft_formula(mgr->make_not(p), mgr->make_number(1), "g");
    OptSearch *s = env->make_minimize(env->get_pb_manager()->id_terms()[0], "", false);
    env->assert_optsearch(s);
    EXPECT_EQ(message([&] { env->check(); }), "external maxsat engine not set");
    env->destroy_optsearch(s);

    for (int variant : {0, 1}) {
        Configuration c2;
        std::unique_ptr<OptEnvironment> e2 = setup(c2);
        NoOptimum none;
        e2->set_maxsat_interface(&none);
        TermManager *m = e2->get_term_manager();
        const Term_ *q = m->make_constant(m->make_symbol("q", m->bool_type));
        e2->assert_formula(q);
        e2->assert_soft_formula(m->make_not(q), m->make_number(variant ? QNumber(1, 2) : QNumber(2)), "g");
        OptSearch *t = e2->make_minimize(e2->get_pb_manager()->id_terms()[0], "", false);
        e2->assert_optsearch(t);
        if (variant) {
            EXPECT_EQ(message([&] { e2->check(); }),
                      "external maxsat engine requires weights that can be represented with a long variable.");
        } else {
            // The engine finds no assignment: the objective ends unsat.
            EXPECT_EQ(e2->check(), 0);
            EXPECT_EQ(t->get_status(), OptSearch::unsat);
        }
        e2->destroy_optsearch(t);
    }
}

} // namespace
} // namespace opt
} // namespace trux
