// Objective searches driven by hand through the step protocol: the status
// machine, the pivots of the linear-arithmetic search while sides are
// open, the bit-vector search's whole run, value texts, and the factory's
// objectives.
#include "smt/api/environment.h"
#include "smt/dpll/allsathook.h"
#include "smt/dpll/dpllclause.h"
#include "smt/dpll/maxsatinterface.h"
#include "smt/opt/pbmanager.h"
#include "smt/parser/parserinterface.h"
#include "smt/opt/pbsum.h"
#include "smt/opt/bvoptsearch.h"
#include "smt/opt/fpoptsearch.h"
#include "smt/opt/laoptsearch.h"
#include "smt/opt/lemliftengine.h"
#include "smt/opt/maxresengine.h"
#include "smt/opt/obvbsengine.h"
#include "smt/opt/ofpbsengine.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearchstack.h"
#include "smt/opt/optsearchstats.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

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

// Step terms and their literals on an 8-bit minimisation: the true term
// before the first (with previous, the second) sat step, the binary
// literal made once per step and again after the next step start, and the
// false term with no literal once the ideal value is reached.
TEST(OptSearch, StepTermsAndLiteralCache)
{
    struct Counting : BvOptSearch {
        using BvOptSearch::BvOptSearch;
        mutable int made = 0;
        Lit term_to_lit(const Term_ *t) const override
        {
            ++made;
            return BvOptSearch::term_to_lit(t);
        }
    };
    Fixture f;
    const Term_ *b = f.constant("b", f.mgr->get_bv_type(8));
    OptSearch *maker = f.env->make_minimize(b, "", false);
    Counting *s = new Counting(f.env.get(), new BvObjective(*static_cast<const BvObjective *>(maker->get_objective())));
    f.env->destroy_optsearch(maker);
    s->search_start();
    EXPECT_EQ(s->search_get_binary_step_term(false), f.mgr->true_term);
    EXPECT_EQ(s->search_get_binary_step_term(true), f.mgr->true_term);
    ASSERT_EQ(s->search_propose_next_step(), OptSearch::linear);
    s->search_step_start(OptSearch::linear);
    s->candidate_optimum_store(f.mgr->make_bv_number(QNumber(100), 8));
    s->search_step_sat(false);
    EXPECT_NE(s->search_get_linear_step_term(false), f.mgr->true_term);
    EXPECT_EQ(s->search_get_linear_step_term(true), f.mgr->true_term);
    ASSERT_EQ(s->search_propose_next_step(), OptSearch::binary);
    s->search_step_start(OptSearch::binary);
    EXPECT_NE(s->search_get_binary_step_term(false), f.mgr->true_term);
    int before = s->made;
    OptSearch::Lit lit = s->search_get_binary_step_lit(false);
    EXPECT_NE(lit, OptSearch::lit_Undef);
    EXPECT_EQ(s->search_get_binary_step_lit(false), lit);
    EXPECT_EQ(s->made, before + 1);
    s->search_step_start(OptSearch::binary);
    EXPECT_EQ(s->search_get_binary_step_lit(false), lit);
    EXPECT_EQ(s->made, before + 2);
    // Refuting the pivot moves the lower bound to it; a solution there
    // closes the interval.
    s->search_step_unsat_pivot();
    std::string lower = s->value_to_str(OptSearch::lower);
    size_t at = lower.find("bv");
    ASSERT_NE(at, std::string::npos) << lower;
    int pivot = std::stoi(lower.substr(at + 2));
    s->candidate_optimum_store(f.mgr->make_bv_number(QNumber(pivot), 8));
    s->search_step_sat(false);
    EXPECT_EQ(s->get_status(), OptSearch::sat_optimal) << lower;
    EXPECT_EQ(s->search_get_linear_step_term(false), f.mgr->false_term);
    EXPECT_EQ(s->search_get_linear_step_lit(false), OptSearch::lit_Undef);
    s->unref();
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
        enum Objective::goal goal;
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

// The bit-vector search with its pivot rule open to the test.
class BvProbe : public BvOptSearch {
public:
    using BvOptSearch::BvOptSearch;
    using BvOptSearch::compute_pivot;
    const QNumber &get_pivot() const { return pivot; }
    void bounds(long lo, long hi)
    {
        lower_bound = QNumber(lo);
        upper_bound = QNumber(hi);
        update_error();
    }
    // candidate, lower, upper, linear gain, binary gain, pivot gain
    std::vector<QNumber> state() const
    {
        return {candidate_value, lower_bound, upper_bound, linear_gain, binary_gain, pivot_gain};
    }
};

// A model value is taken only strictly better than the optimum and inside
// the bounds; a rejected one leaves everything but the candidate (back at
// the worst sentinel). Gains: the first sat step counts 1 and no linear
// rate, later linear steps their improvement, an unsat binary step the
// width it cuts off.
TEST(OptSearch, BvSatStepsAcceptanceAndGains)
{
    Fixture f;
    const Term_ *zero = f.mgr->make_bv_number(0, 8);
    const Term_ *b = f.constant("b", zero->symbol->get_output_type());
    auto q = [](long v) { return QNumber(v); };
    for (bool maximize : {false, true}) {
        BvObjective *o = new BvObjective(maximize ? Objective::maximize : Objective::minimize, b, b, f.mgr->true_term,
                                         false, 8, QNumber(-1), QNumber(256), QNumber(0));
        BvProbe *s = new BvProbe(f.env.get(), o);
        s->search_start();
        s->search_step_start(OptSearch::linear);
        const long worst = maximize ? -1 : 256;
        s->bounds(maximize ? 50 : 10, maximize ? 90 : 50);
        auto offer = [&](long v) {
            s->candidate_optimum_store(f.mgr->make_bv_number(v, 8));
            return s->search_step_sat(false), s->get_stats().get_sat_search_steps();
        };
        // Rejected: the optimum itself, beyond it, outside the other bound.
        for (long v : maximize ? std::vector<long>{50, 40, 91} : std::vector<long>{50, 60, 5}) {
            EXPECT_EQ(offer(v), 0u) << maximize << " " << v;
            EXPECT_EQ(s->state(), (std::vector<QNumber>{q(worst), q(maximize ? 50 : 10), q(maximize ? 90 : 50), q(0),
                                                        q(0), q(0)}))
                << maximize << " " << v;
        }
        // Accepted with gain 1, the first sat step: no linear rate.
        EXPECT_EQ(offer(maximize ? 51 : 49), 1u);
        EXPECT_EQ(s->state(), (std::vector<QNumber>{q(worst), q(maximize ? 51 : 10), q(maximize ? 90 : 49), q(0), q(0),
                                                    q(0)}));
        // An unsat binary step cuts the interval at the pivot.
        ASSERT_TRUE(s->compute_pivot());
        const QNumber pivot = s->get_pivot();
        EXPECT_EQ(pivot, maximize ? q(70) : q(30));
        s->search_step_start(OptSearch::binary);
        s->search_step_unsat_pivot();
        EXPECT_EQ(s->state()[5], maximize ? q(90) - pivot : pivot - q(10));
        // A later linear step counts its improvement.
        s->search_step_start(OptSearch::linear);
        EXPECT_EQ(offer(maximize ? 60 : 40), 2u);
        EXPECT_EQ(s->state()[3], q(9));
        s->unref();
    }
}

// The absolute threshold: 0 never ends a search; 10 ends it as approximate
// once the interval is at most 10 wide, also when the bounds meet.
TEST(OptSearch, BvAbsoluteThreshold)
{
    struct Row {
        long threshold, lo, hi, value;
        OptSearch::search_status status;
    } rows[] = {
        {0, 90, 120, 95, OptSearch::sat_partial},
        {10, 80, 120, 95, OptSearch::sat_partial},
        {10, 90, 120, 95, OptSearch::sat_approx},
        {0, 95, 120, 95, OptSearch::sat_optimal},
        {10, 95, 120, 95, OptSearch::sat_approx},
    };
    int i = 0;
    for (const Row &r : rows) {
        Fixture f;
        f.config.optimization.dpll.abs_threshold = QNumber(r.threshold);
        f.env.reset(new OptEnvironment(&f.config, false));
        f.mgr = f.env->get_term_manager();
        const Term_ *b = f.constant("b", f.mgr->make_bv_number(0, 8)->symbol->get_output_type());
        BvObjective *o = new BvObjective(Objective::minimize, b, b, f.mgr->true_term, false, 8, QNumber(-1),
                                         QNumber(256), QNumber(0));
        BvProbe *s = new BvProbe(f.env.get(), o);
        s->search_start();
        s->search_step_start(OptSearch::linear);
        s->bounds(r.lo, r.hi);
        s->candidate_optimum_store(f.mgr->make_bv_number(r.value, 8));
        s->search_step_sat(false);
        EXPECT_EQ(s->get_status(), r.status) << "row " << i;
        s->unref();
        ++i;
    }
}

// First pivots and infinite values of both readings and goals: the pivot
// rounds towards the worse side (floor for negative values too), and an
// infinite bound converts to a numeral one bit wider than the objective.
TEST(OptSearch, BvPivotsAndInfinities)
{
    Fixture f;
    struct Case {
        unsigned width;
        bool is_signed, maximize;
        int minus_inf, plus_inf, pivot;
        const char *lower, *upper, *error;
    } cases[] = {
        {8, false, false, -1, 256, 128, "(_ bv511 9)", "(_ bv256 9)", "(_ bv1 8)"},
        {8, false, true, -1, 256, 127, "(_ bv511 9)", "(_ bv256 9)", "(_ bv1 8)"},
        {4, true, false, -9, 8, 0, "(_ bv23 5)", "(_ bv8 5)", "(_ bv1 4)"},
        {4, true, true, -9, 8, -1, "(_ bv23 5)", "(_ bv8 5)", "(_ bv1 4)"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string what = std::to_string(c.width) + (c.is_signed ? "s" : "u") + (c.maximize ? " max" : " min");
        const Term_ *zero = f.mgr->make_bv_number(0, c.width);
        const Term_ *b = f.constant("b" + std::to_string(n++), zero->symbol->get_output_type());
        BvObjective *o = new BvObjective(c.maximize ? Objective::maximize : Objective::minimize, b, b, f.mgr->true_term,
                                         c.is_signed, c.width, QNumber(c.minus_inf), QNumber(c.plus_inf), QNumber(0));
        BvProbe *s = new BvProbe(f.env.get(), o);
        EXPECT_EQ(s->value_to_str(OptSearch::optimum), c.maximize ? "(- oo)" : "oo") << what;
        EXPECT_EQ(s->interval_to_str(), "[ (- oo), oo ]") << what;
        EXPECT_EQ(f.str(s->value_to_term(OptSearch::lower, nullptr, nullptr)), c.lower) << what;
        EXPECT_EQ(f.str(s->value_to_term(OptSearch::upper, nullptr, nullptr)), c.upper) << what;
        // The width 2^w + 1 of the open interval, converted at the width.
        EXPECT_EQ(f.str(s->value_to_term(OptSearch::error, nullptr, nullptr)), c.error) << what;
        EXPECT_FALSE(s->value_is_minus_inf(OptSearch::error)) << what;
        for (OptSearch::api_code k : {OptSearch::optimum, OptSearch::lower, OptSearch::upper, OptSearch::error}) {
            EXPECT_FALSE(s->value_is_strict(k)) << what;
            EXPECT_EQ(s->value_get_epsilon(k), 0) << what;
        }
        EXPECT_THROW(s->value_get_epsilon(static_cast<OptSearch::api_code>(4)), Exception) << what;
        EXPECT_TRUE(s->compute_pivot()) << what;
        EXPECT_EQ(s->get_pivot(), QNumber(c.pivot)) << what;
        s->unref();
    }
}

// Pivots inside closed intervals: rounded towards the worse side (floor
// below zero too), none when the rounded pivot reaches a bound (the pivot
// is then the worst sentinel), and pivot_ratio measured from the bound no
// solution has reached.
TEST(OptSearch, BvPivotTable)
{
    struct Row {
        bool is_signed, maximize;
        QNumber ratio;
        long lo, hi;
        bool placed;
        long pivot;
    } rows[] = {
        {false, false, QNumber(1, 2), -1, 200, true, 100},  {false, false, QNumber(1, 2), 100, 101, false, 256},
        {false, false, QNumber(1, 2), 100, 103, true, 102}, {false, true, QNumber(1, 2), 100, 103, true, 101},
        {true, true, QNumber(1, 2), -5, -2, true, -4},      {true, false, QNumber(1, 2), -5, -2, true, -3},
        {false, false, QNumber(1, 4), 0, 100, true, 25},    {false, true, QNumber(1, 4), 0, 100, true, 75},
    };
    int i = 0;
    for (const Row &r : rows) {
        Fixture f;
        f.config.optimization.dpll.pivot_ratio = r.ratio;
        f.env.reset(new OptEnvironment(&f.config, false));
        f.mgr = f.env->get_term_manager();
        unsigned w = r.is_signed ? 4 : 8;
        const Term_ *b = f.constant("b", f.mgr->make_bv_number(0, w)->symbol->get_output_type());
        QNumber lo = r.is_signed ? QNumber(-9) : QNumber(-1), hi = r.is_signed ? QNumber(8) : QNumber(256);
        BvObjective *o = new BvObjective(r.maximize ? Objective::maximize : Objective::minimize, b, b, f.mgr->true_term,
                                         r.is_signed, w, lo, hi, QNumber(0));
        BvProbe *s = new BvProbe(f.env.get(), o);
        s->bounds(r.lo, r.hi);
        EXPECT_EQ(s->compute_pivot(), r.placed) << "row " << i;
        EXPECT_EQ(s->get_pivot(), QNumber(r.pivot)) << "row " << i;
        s->unref();
        ++i;
    }
}

// The floating-point search with its pivot rule open to the test.
class FpProbe : public FpOptSearch {
public:
    using FpOptSearch::compute_pivot;
    using FpOptSearch::FpOptSearch;
    using FpOptSearch::update_error;
    void set_bounds(const IEEEFloat &l, const IEEEFloat &u)
    {
        lower_bound = l;
        upper_bound = u;
    }
};

// NaN as the worst value and as "no bound", IEEE zeros and infinities.
TEST(OptSearch, FpNanZerosAndInfinities)
{
    Fixture f;
    IEEEFloat::format fmt(5, 10);
    const Term_ *c = f.constant("h", f.mgr->get_fp_type(5, 10));
    auto fp = [&](const IEEEFloat &v) { return f.mgr->make_fp_bits_number(v.get_bits(), 5, 10); };
    auto num = [&](int n) { return IEEEFloat::from_number(QNumber(n), fmt, IEEEFloat::ROUND_NEAREST_EVEN); };
    IEEEFloat nan = num(0), minus_zero = num(0), minus_inf = num(0);
    nan.self_nan();
    minus_zero.self_zero(true);
    minus_inf.self_inf(true);
    auto search = [&](enum Objective::goal g) {
        return new FpProbe(f.env.get(), new FpObjective(g, c, c, f.mgr->true_term, fmt, QNumber(0)));
    };
    auto sat = [&](FpProbe *s, const IEEEFloat &v) {
        s->candidate_optimum_store(fp(v));
        return s->search_step_sat(true);
    };

    FpProbe *s = search(Objective::minimize);
    EXPECT_EQ(s->value_to_term(OptSearch::optimum, nullptr, nullptr), fp(nan));
    EXPECT_FALSE(s->value_is_unbounded(OptSearch::optimum));
    EXPECT_TRUE(s->value_is_minus_inf(OptSearch::lower));
    EXPECT_THROW(s->value_to_str(static_cast<OptSearch::api_code>(4)), Exception);
    EXPECT_FALSE(s->compute_pivot());
    s->search_start();
    s->search_step_start(OptSearch::linear);
    sat(s, nan);
    EXPECT_EQ(s->get_status(), OptSearch::sat_partial);
    EXPECT_TRUE(s->value_is_minus_inf(OptSearch::lower));
    EXPECT_EQ(s->value_to_term(OptSearch::upper, nullptr, nullptr), fp(nan));
    s->search_step_start(OptSearch::linear);
    EXPECT_EQ(s->search_get_linear_step_term(false), f.mgr->make_not(f.mgr->make_equal(fp(nan), c)));
    sat(s, num(3));
    EXPECT_EQ(s->value_to_term(OptSearch::upper, nullptr, nullptr), fp(num(3)));
    EXPECT_FALSE(sat(s, nan));
    EXPECT_EQ(s->value_to_term(OptSearch::optimum, nullptr, nullptr), fp(num(3)));
    // The first pivot lies between -max and 3.
    EXPECT_TRUE(s->compute_pivot());
    s->unref();

    // A zero of the other sign is no improvement on a zero bound.
    s = search(Objective::minimize);
    s->search_start();
    s->search_step_start(OptSearch::linear);
    sat(s, num(0));
    EXPECT_FALSE(sat(s, minus_zero));
    s->unref();
    s = search(Objective::maximize);
    s->search_start();
    s->search_step_start(OptSearch::linear);
    sat(s, minus_zero);
    EXPECT_FALSE(sat(s, num(0)));
    s->unref();

    // Minus infinity meets the lower bound: optimal at once.
    s = search(Objective::minimize);
    s->search_start();
    s->search_step_start(OptSearch::linear);
    sat(s, minus_inf);
    EXPECT_EQ(s->get_status(), OptSearch::sat_optimal);
    // Equal infinities have width 0, a NaN bound gives a NaN width.
    s->set_bounds(minus_inf, minus_inf);
    s->update_error();
    EXPECT_EQ(s->value_to_term(OptSearch::error, nullptr, nullptr), fp(num(0)));
    s->set_bounds(minus_inf, nan);
    s->update_error();
    EXPECT_EQ(s->value_to_term(OptSearch::error, nullptr, nullptr), fp(nan));
    s->unref();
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
    // The factory's messages; a list of Boolean terms passes the list checks
    // and is refused as an objective.
    auto refusal = [&](const std::function<void()> &make) {
        try {
            make();
        } catch (const Exception &e) {
            return e.get_msg();
        }
        return std::string("no exception");
    };
    EXPECT_EQ(refusal([&] { f.env->make_minimize(p, "", false); }), "unsupported objective type");
    EXPECT_EQ(refusal([&] { f.env->make_minmax({}, "", false); }), "minmax objective: empty list of terms");
    EXPECT_EQ(refusal([&] { f.env->make_minmax({x, b}, "", false); }),
              "minmax terms must have the same type: use conversion operators");
    EXPECT_EQ(refusal([&] { f.env->make_maxmin({b, x}, "", false); }),
              "maxmin terms must have the same type: use conversion operators");
    EXPECT_EQ(refusal([&] { f.env->make_minmax({p, p}, "", false); }), "unsupported objective type");
    EXPECT_EQ(refusal([&] { f.env->make_maxmin({p}, "", false); }), "unsupported objective type");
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
    // Anonymous cost constants are numbered across environments.
    Fixture g;
    OptSearch *first = f.env->make_minimize(f.mgr->make_plus(x, x), "", false);
    OptSearch *second = g.env->make_minimize(g.mgr->make_plus(g.constant("x", g.mgr->int_type), g.mgr->make_number(1)), "", false);
    std::string a = first->get_objective()->cost_term->symbol->name, c = second->get_objective()->cost_term->symbol->name;
    ASSERT_EQ(a.rfind(".cost", 0), 0u) << a;
    EXPECT_EQ(c, ".cost" + std::to_string(std::stoul(a.substr(5)) + 1));
    f.env->destroy_optsearch(first);
    g.env->destroy_optsearch(second);
    opt::OptAttributes attributes;
    attributes.set_weight(x);
    attributes.set_id("w");
    attributes.set_signed(true);
    attributes.reset();
    EXPECT_EQ(attributes.get_weight(), nullptr);
    EXPECT_EQ(attributes.get_id(), "");
    EXPECT_FALSE(attributes.get_signed());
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
// after the stop is lifted finds the optimum again. With a soft formula
// the level of its sum, below the engine's, stays open as after any check.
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
    for (int n : {1, 5, 20, 60, 200}) for (bool soft : {false, true}) {
        Fixture f;
        const Term_ *x = f.constant("x", f.mgr->int_type);
        if (soft) f.env->assert_soft_formula(f.constant("q", f.mgr->bool_type), f.mgr->make_number(1), "g");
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
        EXPECT_EQ(f.env->num_backtrack_points(), soft ? 2 : 1) << n;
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
        // One pass takes the objective to its optimum: one label, however
        // many steps the pass made.
        EXPECT_GT(s->get_stats().get_search_steps(), 1u);
        EXPECT_EQ(f.mgr->get_unused_symbol_name(".incr_dpll_"), labels ? ".incr_dpll__0" : ".incr_dpll_");
        f.env->destroy_optsearch(s);
    }
}

// Floating-point set-ups the objective's engine does not support are
// refused before the search is started; the same set-up with an integer
// objective is not looked at.
TEST(BoxEngine, UnsupportedFloatingPointSetUps)
{
    struct Row {
        int engine, mode;
        bool bv_combination;
        const char *message;
    };
    const Row rows[] = {
        {1, 0, false, "OFPBS requires eager FP engine (-theory.fp.mode=1)"},
        {1, 2, true, "OFPBS requires eager FP engine (-theory.fp.mode=1)"},
        {2, 2, false, "OFPBLS is not supported with the ACDCL FP T-Solver."},
        {2, 0, true,
         "OFPBLS with lazy FP engine is supported only when bv combination disabled "
         "(-theory.fp.bv_combination_enabled=False)"},
        {0, 2, false, "OMT-based optimization is not supported with the ACDCL FP T-Solver."},
        {0, 0, true,
         "OMT-based optimization with lazy FP engine is supported only when bv combination disabled "
         "(-theory.fp.bv_combination_enabled=False)"},
    };
    for (const Row &r : rows) {
        for (bool fp : {true, false}) {
            // Set on the environment's own copy, which the engine reads:
            // some of these set-ups cannot build a solver at all.
            Fixture f;
            Configuration::Theory::Fp &c = f.env->get_mutable_config().theory.fp;
            c.opt_engine = r.engine;
            c.mode = r.mode;
            c.bv_combination_enabled = r.bv_combination;
            const Term_ *v = f.constant("v", fp ? f.mgr->get_fp_type(3, 4) : f.mgr->int_type);
            if (!fp) f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(2), v));
            OptSearch *s = f.env->make_minimize(v, "", false);
            f.env->assert_optsearch(s);
            std::string msg;
            try {
                EXPECT_EQ(f.env->check(), 1);
            } catch (const Exception &e) {
                msg = e.get_msg();
            }
            EXPECT_EQ(msg, fp ? r.message : "") << r.engine << " " << r.mode;
            if (fp) {
                EXPECT_TRUE(s->search_should_start()) << r.message;
            }
            f.env->destroy_optsearch(s);
        }
    }
}

// A box_strategy that names no style runs no DPLL phase: the answer is the
// last specialised engine's (here the bit-wise engine's sat), or unknown
// when none ran, and the searches left for the phase stay unstarted.
TEST(BoxEngine, StrategyWithoutStyleRunsNoDpllPhase)
{
    for (bool with_bv : {true, false}) {
        Fixture f;
        f.config.optimization.box_strategy = 7;
        f.env.reset(new OptEnvironment(&f.config, false));
        f.mgr = f.env->get_term_manager();
        const Term_ *n = f.constant("n", f.mgr->int_type);
        f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(2), n));
        std::vector<OptSearch *> searches;
        if (with_bv) searches.push_back(f.env->make_maximize(f.constant("b", f.mgr->get_bv_type(4)), "", false));
        searches.push_back(f.env->make_minimize(n, "", false));
        for (OptSearch *s : searches) f.env->assert_optsearch(s);
        EXPECT_EQ(f.env->check(), with_bv ? 1 : -1);
        EXPECT_TRUE(searches.back()->search_should_start());
        if (with_bv) {
            EXPECT_EQ(searches[0]->get_status(), OptSearch::sat_optimal);
        }
        for (OptSearch *s : searches) f.env->destroy_optsearch(s);
    }
}

// Incremental style: after a pass answers sat, each other open search gets
// one sat step from the model of the search just optimised (and none from
// the pass's intermediate models). Minimising x and y with y = x over
// 3..1000, x first: y's optimum comes from x's last model, and y's own
// pass only refutes y < 3.
TEST(BoxEngine, IncrementalPassHandsItsModelToTheOthers)
{
    for (int strategy : {1, 2}) {
        Fixture f;
        f.config.optimization.box_strategy = strategy;
        f.config.optimization.box_shuffle = false;
        f.env.reset(new OptEnvironment(&f.config, false));
        f.mgr = f.env->get_term_manager();
        const Term_ *x = f.constant("x", f.mgr->int_type);
        const Term_ *y = f.constant("y", f.mgr->int_type);
        f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(3), x));
        f.env->assert_formula(f.mgr->make_leq(x, f.mgr->make_number(1000)));
        f.env->assert_formula(f.mgr->make_equal(x, y));
        OptSearch *sx = f.env->make_minimize(x, "", false);
        OptSearch *sy = f.env->make_minimize(y, "", false);
        f.env->assert_optsearch(sx);
        f.env->assert_optsearch(sy);
        ASSERT_EQ(f.env->check(), 1) << strategy;
        std::ostringstream out;
        f.env->get_objectives(out);
        EXPECT_EQ(out.str(), "\n(objectives\n (x 3)\n (y 3)\n)\n") << strategy;
        // The handed-over sat step, then y's own refuted step.
        EXPECT_EQ(sy->get_stats().get_sat_search_steps(), 1u) << strategy;
        EXPECT_EQ(sy->get_stats().get_search_steps(), 2u) << strategy;
        for (OptSearch *s : {sx, sy}) f.env->destroy_optsearch(s);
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

    // A search whose theory solver is off is never started: it stays so
    // beside a sat answer and is closed as unsat after an unsat one.
    for (bool unsat : {false, true}) {
        Fixture k;
        k.config.theory.bv.enabled = false;
        k.env.reset(new OptEnvironment(&k.config, false));
        k.mgr = k.env->get_term_manager();
        const Term_ *v = k.constant("v", k.mgr->get_bv_type(4));
        const Term_ *n = k.constant("n", k.mgr->int_type);
        k.env->assert_formula(k.mgr->make_leq(k.mgr->make_number(2), n));
        if (unsat) k.env->assert_formula(k.mgr->make_leq(n, k.mgr->make_number(1)));
        OptSearch *vs = k.env->make_minimize(v, "", false);
        OptSearch *ns = k.env->make_minimize(n, "", false);
        k.env->assert_optsearch(vs);
        k.env->assert_optsearch(ns);
        EXPECT_EQ(k.env->check(), unsat ? 0 : 1);
        EXPECT_EQ(vs->get_status(), unsat ? OptSearch::unsat : OptSearch::unknown);
        EXPECT_EQ(vs->search_should_start(), !unsat);
        EXPECT_EQ(ns->get_status(), unsat ? OptSearch::unsat : OptSearch::sat_optimal);
        for (OptSearch *s : {vs, ns}) k.env->destroy_optsearch(s);
    }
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
// One relaxation of a core c0, c1, c2 with weights 2, 2 and 5: the cost
// grows by 2, c2 keeps 3, c0 and c1 leave; (c1 or c0) and (c2 or b) come in
// with weight 2 under the hard clauses "some ci is false" and
// b -> (c0 and c1). A core with no soft clause makes no progress.
TEST(OptEnvironment, MaxResRelaxesACore)
{
    Fixture f;
    MaxResEngine e(f.env.get());
    std::vector<const Term_ *> c;
    for (int i = 0; i < 3; ++i) c.push_back(f.constant("c" + std::to_string(i), f.mgr->bool_type));
    f.constant(".maxres", f.mgr->bool_type); // the base name is taken
    const Term_ *other = f.constant("h", f.mgr->bool_type);
    EXPECT_FALSE(e.update_soft_clause(c[0], QNumber(2)));
    EXPECT_FALSE(e.update_soft_clause(c[1], QNumber(1)));
    EXPECT_TRUE(e.update_soft_clause(c[1], QNumber(1)));
    e.update_soft_clause(c[2], QNumber(5));
    std::vector<const Term_ *> core{c[0], other, c[1], c[2]};
    EXPECT_EQ(e.do_maxres_search_step(core.begin(), core.end()), -1);
    EXPECT_EQ(e.get_cost(), QNumber(2));
    EXPECT_TRUE(e.soft_find(c[0]) == e.soft_end());
    EXPECT_TRUE(e.soft_find(c[1]) == e.soft_end());
    EXPECT_EQ(e.soft_find(c[2]).weight(), QNumber(3));
    const Term_ *b = f.mgr->make_constant(f.mgr->make_symbol(".maxres_0", f.mgr->bool_type));
    TermManager *m = f.mgr;
    EXPECT_EQ(e.soft_find(m->make_or(c[1], c[0])).weight(), QNumber(2));
    EXPECT_EQ(e.soft_find(m->make_or(c[2], b)).weight(), QNumber(2));
    const Term_ *some_false =
        m->make_or(m->make_or(m->make_or(m->false_term, m->make_not(c[0])), m->make_not(c[1])), m->make_not(c[2]));
    EXPECT_TRUE(e.hard_find(some_false) != e.hard_end());
    EXPECT_TRUE(e.hard_find(m->make_or(m->make_not(b), m->make_and(c[0], c[1]))) != e.hard_end());
    std::vector<const Term_ *> hard_only{other};
    EXPECT_EQ(e.do_maxres_search_step(hard_only.begin(), hard_only.end()), 0);
    EXPECT_EQ(e.get_cost(), QNumber(2));
}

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
            // Weights -2 .. 5 but 0 (a negative one is a constant plus the
            // negated clause), and both goals.
            for (int i = 0, n = 1 + g() % 6; i < n; ++i) {
                int w = static_cast<int>(g() % 7) - 2;
                env.assert_soft_formula(mgr->make_and(lit(), lit()), mgr->make_number(w >= 0 ? w + 1 : w), "g");
            }
            const Term_ *id = env.get_pb_manager()->id_terms()[0];
            bool maximize = g() % 2;
            OptSearch *s = maximize ? env.make_maximize(id, "", false) : env.make_minimize(id, "", false);
            env.assert_optsearch(s);
            int r = env.check();
            answers.push_back(std::to_string(r) + " " + (r == 1 ? s->value_to_str(OptSearch::optimum) : ""));
            env.destroy_optsearch(s);
        }
        EXPECT_EQ(answers[1], answers[0]) << round;
        EXPECT_EQ(answers[2], answers[0]) << round;
    }
}

// The base backtrack points move the caller's levels also right after an
// optimising check, whose soft-formula sums stay asserted in a level of
// their own: soft p of weight 1, pushes, not p, a check (optimum 1), one
// pop, a check again. After the pop the optimum is 0 while not p went with
// the level and 1 while it is still asserted below; closing the sums' level
// was the pop's work before, and no engine answered 0 (the arithmetic
// search found the id term unbounded, the MaxSMT engines still saw not p).
// A push after the check opens a level of the caller's too, which an
// assertion in it (q) does not close.
TEST(OptEnvironment, BacktrackPointsAfterAnOptimisingCheck)
{
    struct Case {
        int pushes_before, pushes_after_check, pops;
        const char *second;
    };
    const Case cases[] = {
        {1, 0, 1, "0"}, {2, 0, 1, "0"}, {2, 0, 2, "0"}, {0, 1, 1, "1"}, {1, 1, 2, "0"},
    };
    for (int engine : {0, 1, 2}) {
        for (int encoding : {0, 2}) {
            for (const Case &c : cases) {
                Configuration config;
                config.optimization.maxsmt_engine = engine;
                config.optimization.pb_sum_encoding = encoding;
                config.unsat_core_generation = engine == 1 ? 1 : 0;
                config.proof_generation = engine == 1;
                config.preprocessor.toplevel_propagation = engine != 1;
                config.model_generation = true;
                OptEnvironment env(&config, false);
                TermManager *mgr = env.get_term_manager();
                BruteMaxSat brute;
                if (engine == 2) env.set_maxsat_interface(&brute);
                const Term_ *p = mgr->make_constant(mgr->make_symbol("p", mgr->bool_type));
                const Term_ *q = mgr->make_constant(mgr->make_symbol("q", mgr->bool_type));
                env.assert_soft_formula(p, mgr->make_number(1), "g");
                OptSearch *s = env.make_minimize(env.get_pb_manager()->id_terms()[0], "", false);
                env.assert_optsearch(s);
                for (int i = 0; i < c.pushes_before; ++i) env.push_backtrack_point();
                env.assert_formula(mgr->make_not(p));
                std::string where = "engine " + std::to_string(engine) + " encoding " + std::to_string(encoding) +
                                    " pushes " + std::to_string(c.pushes_before) + "/" +
                                    std::to_string(c.pushes_after_check) + " pops " + std::to_string(c.pops);
                ASSERT_EQ(env.check(), 1) << where;
                EXPECT_EQ(s->value_to_str(OptSearch::optimum), "1") << where;
                int depth = c.pushes_before;
                for (int i = 0; i < c.pushes_after_check; ++i) env.push_backtrack_point();
                depth += c.pushes_after_check;
                if (c.pushes_after_check) {
                    env.assert_formula(q);
                    EXPECT_EQ(env.num_backtrack_points(), depth) << where;
                }
                for (int i = 0; i < c.pops; ++i) env.pop_backtrack_point();
                depth -= c.pops;
                EXPECT_EQ(env.num_backtrack_points(), depth) << where;
                ASSERT_EQ(env.check(), 1) << where;
                EXPECT_EQ(s->value_to_str(OptSearch::optimum), c.second) << where;
                env.destroy_optsearch(s);
            }
        }
    }
}

// A stopped check keeps the soft-formula groups as it keeps the objectives
// that read them: soft p of weight 1, minimise its id term, push, not p, a
// check stopped at once; then (with or without a pop of the caller's level)
// a check gives 0 or 1 as if the stop had not happened, under each MaxSMT
// engine. Dropping the groups left the id term unbounded.
TEST(OptEnvironment, StoppedCheckKeepsTheSoftFormulas)
{
    struct StopAtOnce : TerminationTest {
        mutable bool armed = true;
        void operator()() const override
        {
            if (armed) {
                armed = false;
                throw terminated("stop");
            }
        }
    };
    for (int engine : {0, 1, 2}) {
        for (bool pop : {true, false}) {
            Configuration config;
            config.optimization.maxsmt_engine = engine;
            config.unsat_core_generation = engine == 1 ? 1 : 0;
            config.proof_generation = engine == 1;
            config.preprocessor.toplevel_propagation = engine != 1;
            config.model_generation = true;
            OptEnvironment env(&config, false);
            TermManager *mgr = env.get_term_manager();
            BruteMaxSat brute;
            if (engine == 2) env.set_maxsat_interface(&brute);
            const Term_ *p = mgr->make_constant(mgr->make_symbol("p", mgr->bool_type));
            env.assert_soft_formula(p, mgr->make_number(1), "g");
            const Term_ *g = env.get_pb_manager()->id_terms()[0];
            OptSearch *s = env.make_minimize(g, "", false);
            env.assert_optsearch(s);
            env.push_backtrack_point();
            env.assert_formula(mgr->make_not(p));
            StopAtOnce stop;
            env.set_termination_test(&stop);
            EXPECT_THROW(env.check(), TerminationTest::terminated);
            env.set_termination_test(nullptr);
            std::string where = "engine " + std::to_string(engine) + (pop ? " pop" : "");
            if (pop) {
                env.pop_backtrack_point();
                EXPECT_EQ(env.num_backtrack_points(), 0) << where;
            }
            ASSERT_EQ(env.check(), 1) << where;
            EXPECT_TRUE(env.get_pb_manager()->is_tracked_pseudo_boolean(g)) << where;
            EXPECT_EQ(s->value_to_str(OptSearch::optimum), pop ? "0" : "1") << where;
            env.destroy_optsearch(s);
        }
    }
}

// The level that the soft-formula sums keep open after a check is closed
// by the environment itself (at an assertion, a caller's push or pop, the
// teardown), and a replay of the trace closes it again on its own: the
// trace holds only the caller's push and pop. Traced, such a pop would make
// a replay pop a level of the caller's, or fail for want of one.
TEST(OptEnvironment, ClosingTheSoftFormulaLevelIsNotTraced)
{
    std::string path = ::testing::TempDir() + "opt_soft_level_trace.smt2";
    {
        Configuration config;
        config.model_generation = true;
        config.debug.api_call_trace = 3;
        config.debug.api_call_trace_filename = path;
        OptEnvironment env(&config, false);
        TermManager *mgr = env.get_term_manager();
        const Term_ *p = mgr->make_constant(mgr->make_symbol("p", mgr->bool_type));
        const Term_ *q = mgr->make_constant(mgr->make_symbol("q", mgr->bool_type));
        env.assert_soft_formula(p, mgr->make_number(1), "g");
        EXPECT_EQ(env.check(), 1);
        env.assert_formula(q);
        EXPECT_EQ(env.check(), 1);
        env.push_backtrack_point();
        EXPECT_EQ(env.check(), 1);
        env.pop_backtrack_point();
        EXPECT_EQ(env.check(), 1);
        EXPECT_TRUE(env.get_pb_manager()->is_pushed());
    }
    std::ifstream in(path);
    std::string line, moves;
    while (std::getline(in, line)) {
        if (line.rfind("(push", 0) == 0 || line.rfind("(pop", 0) == 0 || line.rfind("(check-sat", 0) == 0)
            moves += line + "\n";
    }
    EXPECT_EQ(moves, "(check-sat)\n(check-sat)\n(push 1)\n(check-sat)\n(pop 1)\n(check-sat)\n");
    std::remove(path.c_str());
}

// The engine settings that name no engine answer -1 (all-SAT then 0);
// objectives by index wrap around; a forced load of a search without a
// model leaves none; a search asserted twice is listed twice.
// The bit-wise bit-vector engines on one search: the one-step engine needs
// the propositional search's optimisation hook, which raises, and leaves
// the settings and the backtrack points as it found them; the bit walk
// answers -1 without starting the search while the solver is disabled,
// and 0 with the search unsat when there is no model.
TEST(OptEnvironment, BitWiseBvEngines)
{
    Fixture f;
    const Term_ *zero = f.mgr->make_bv_number(0, 4);
    const Term_ *b = f.constant("b", zero->symbol->get_output_type());
    OptSearch *s = f.env->make_minimize(b, "", false);
    std::vector<OptSearch *> v{s};
    Configuration &cfg = f.env->get_mutable_config();
    cfg.optimization.dpll.search_strategy = 2;
    cfg.theory.bv.opt_set_phase = false;
    cfg.theory.bv.opt_prefer_branching = false;
    f.env->push_backtrack_point();
    std::string error;
    try {
        f.env->get_obvwa_engine()->check(v.begin(), v.end());
    } catch (const Exception &e) {
        error = e.what();
    }
    EXPECT_EQ(error, "unimplemented");
    EXPECT_EQ(cfg.optimization.dpll.search_strategy, 2);
    EXPECT_FALSE(cfg.theory.bv.opt_set_phase);
    EXPECT_FALSE(cfg.theory.bv.opt_prefer_branching);
    EXPECT_EQ(f.env->num_backtrack_points(), 1);

    cfg.debug.solver_enabled = false;
    EXPECT_EQ(f.env->get_obvbs_engine()->check(v.begin(), v.end()), -1);
    EXPECT_TRUE(s->search_should_start());
    cfg.debug.solver_enabled = true;
    f.env->assert_formula(f.mgr->false_term);
    EXPECT_EQ(f.env->get_obvbs_engine()->check(v.begin(), v.end()), 0);
    EXPECT_EQ(s->get_status(), OptSearch::unsat);
    EXPECT_EQ(f.env->num_backtrack_points(), 1);
    f.env->destroy_optsearch(s);
}

// The bit walk finds the optimum from the most significant bit down: the
// unsigned minimum of b over 5 <= b <= 12, the signed maximum over b <= 3
// and the minimum of a free b, each search ending sat_optimal and the
// walk's backtrack point gone.
TEST(OptEnvironment, BitWalkReachesTheOptimum)
{
    struct Case {
        const char *constraint;
        bool maximize, is_signed;
        const char *optimum;
    } cases[] = {
        {"(and (bvule #x5 b) (bvule b #xc))", false, false, "(_ bv5 4)"},
        {"(bvsle b #x3)", true, true, "(_ bv3 4)"},
        {"true", false, false, "(_ bv0 4)"},
    };
    for (const Case &c : cases) {
        Fixture f;
        const Term_ *b = f.constant("b", f.mgr->make_bv_number(0, 4)->symbol->get_output_type());
        f.env->assert_formula(f.env->from_smt2(c.constraint));
        OptSearch *s = c.maximize ? f.env->make_maximize(b, "", c.is_signed) : f.env->make_minimize(b, "", c.is_signed);
        f.env->assert_optsearch(s);  // the cost constant's definition
        std::vector<OptSearch *> v{s};
        EXPECT_EQ(f.env->get_obvbs_engine()->check(v.begin(), v.end()), 1) << c.constraint;
        EXPECT_EQ(s->get_status(), OptSearch::sat_optimal) << c.constraint;
        EXPECT_EQ(s->value_to_str(OptSearch::optimum), c.optimum) << c.constraint;
        EXPECT_EQ(f.env->num_backtrack_points(), 0);
    }
}

// The floating-point bit walks' bookkeeping in format (2, 2), pattern
// sign|e1 e0|s1 s0: the re-aiming of the expected values when a bit is
// refused, and the pivot pattern of the pivot walk step by step.
TEST(OptEnvironment, FpBitWalkPatterns)
{
    auto bits = [](const std::vector<bool> &v) {
        std::string r;
        for (bool b : v) r += b ? '1' : '0';
        return r;
    };
    struct Refusal {
        int goal;
        size_t step;
        bool value;
        OFPBSEngine::attractor state;
        const char *expected;
    } refusals[] = {
        {Objective::minimize, 0, false, OFPBSEngine::pos_zero, "00000"},
        {Objective::minimize, 1, false, OFPBSEngine::neg_max, "10111"},
        {Objective::minimize, 3, true, OFPBSEngine::done, "11110"},
        {Objective::maximize, 0, true, OFPBSEngine::neg_zero, "10000"},
        {Objective::maximize, 2, false, OFPBSEngine::pos_max, "01011"},
    };
    for (const Refusal &r : refusals) {
        std::vector<bool> expected;
        OFPBSEngine::attractor state = OFPBSEngine::init_expected_values(expected, r.goal, 2, 2);
        EXPECT_EQ(state, r.goal == Objective::minimize ? OFPBSEngine::neg_inf : OFPBSEngine::pos_inf);
        EXPECT_TRUE(OFPBSEngine::update_expected_values(expected, state, r.value, r.step, 2, 2)) << r.step;
        EXPECT_EQ(state, r.state) << r.step;
        EXPECT_EQ(bits(expected), r.expected) << r.goal << " " << r.step;
        // Once re-aimed, a refused bit only takes the model's value.
        EXPECT_FALSE(OFPBSEngine::update_expected_values(expected, state, true, 4, 2, 2));
        EXPECT_TRUE(expected[4]);
    }
    // Minimising: -0, then the better choice at each bit with the weakest
    // value below it; an all-ones exponent clears the significand (-oo); a
    // refused step flips its bit at the next one.
    IEEEFloat::format fmt(2, 2);
    FpObjective min(Objective::minimize, nullptr, nullptr, nullptr, fmt, QNumber(0));
    FpObjective max(Objective::maximize, nullptr, nullptr, nullptr, fmt, QNumber(0));
    QNumber p(7);
    int steps[][2] = {{0, 16}, {1, 24}, {2, 28}};
    for (auto &st : steps) {
        OFPBLSEngine::update_fp_piv(&min, p, 2, 2, st[0], false);
        EXPECT_EQ(p, QNumber(st[1])) << st[0];
    }
    OFPBLSEngine::update_fp_piv(&min, p, 2, 2, 3, true);
    EXPECT_EQ(p, QNumber(26));
    OFPBLSEngine::update_fp_piv(&max, p, 2, 2, 0, false);
    EXPECT_EQ(p, QNumber(0));
    OFPBLSEngine::update_fp_piv(&max, p, 2, 2, 1, false);
    EXPECT_EQ(p, QNumber(8));
}

// Both floating-point walks on a free half-precision constant: minimising
// ends at -oo, maximising at +oo, each search closed as optimal; with the
// solver disabled the check answers -1 and the search is not started.
TEST(OptEnvironment, FpBitWalksFindTheExtremes)
{
    IEEEFloat::format fmt(5, 10);
    auto fp = [&](TermManager *mgr, const IEEEFloat &v) { return mgr->make_fp_bits_number(v.get_bits(), 5, 10); };
    IEEEFloat minus_inf = IEEEFloat::from_number(QNumber(0), fmt, IEEEFloat::ROUND_NEAREST_EVEN);
    IEEEFloat plus_inf = minus_inf;
    minus_inf.self_inf(true);
    plus_inf.self_inf(false);
    for (int engine : {1, 2}) {
        for (bool enabled : {true, false}) {
            for (int goal : {Objective::minimize, Objective::maximize}) {
                Fixture f;
                f.config.debug.solver_enabled = enabled;
                f.env.reset(new OptEnvironment(&f.config, false));
                f.mgr = f.env->get_term_manager();
                const Term_ *h = f.constant("h", f.mgr->get_fp_type(5, 10));
                OptSearch *s = goal == Objective::minimize ? f.env->make_minimize(h, "", false)
                                                           : f.env->make_maximize(h, "", false);
                f.env->assert_optsearch(s);
                std::vector<OptSearch *> range{s};
                Engine *e = engine == 1 ? static_cast<Engine *>(f.env->get_ofpbs_engine())
                                        : static_cast<Engine *>(f.env->get_ofpbls_engine());
                const int r = e->check(range.begin());
                if (!enabled) {
                    EXPECT_EQ(r, -1) << engine;
                    EXPECT_EQ(s->get_status(), OptSearch::unknown) << engine;
                } else {
                    EXPECT_EQ(r, 1) << engine << " " << goal;
                    EXPECT_EQ(s->get_status(), OptSearch::sat_optimal) << engine << " " << goal;
                    EXPECT_EQ(s->value_to_term(OptSearch::optimum, nullptr, nullptr),
                              fp(f.mgr, goal == Objective::minimize ? minus_inf : plus_inf))
                        << engine << " " << goal;
                }
                f.env->destroy_optsearch(s);
            }
        }
    }
}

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

// The lexicographic engines at their edges, both engines per case: the
// solver disabled (-1, searches untouched), unsatisfiable assertions (the
// iterative engine closes every search, the label-chain engine starts
// none), an empty range (the plain answer, or the false term), and an
// unbounded first objective (the iterative check stops there, its Pareto
// variant goes on). Afterwards the environment holds the engine's model.
TEST(OptEnvironment, LexicographicEdges)
{
    struct Run {
        Fixture f;
        const Term_ *x, *y;
        OptSearch *a, *b;
        Run(int lex_engine, bool solver_enabled)
        {
            f.config.optimization.priority = 1;
            f.config.optimization.lex_engine = lex_engine;
            f.config.debug.solver_enabled = solver_enabled;
            f.env.reset(new OptEnvironment(&f.config, false));
            f.mgr = f.env->get_term_manager();
            x = f.constant("x", f.mgr->int_type);
            y = f.constant("y", f.mgr->int_type);
            f.env->assert_formula(f.mgr->make_leq(f.mgr->make_number(0), y));
            f.env->assert_formula(f.mgr->make_leq(y, f.mgr->make_number(4)));
        }
        void objectives(const Term_ *first)
        {
            a = f.env->make_maximize(first, "", false);
            b = f.env->make_minimize(y, "", false);
            f.env->assert_optsearch(a);
            f.env->assert_optsearch(b);
        }
        ~Run()
        {
            f.env->destroy_optsearch(a);
            f.env->destroy_optsearch(b);
        }
    };
    for (int engine : {0, 1}) {
        {
            Run r(engine, false);
            r.objectives(r.x);
            EXPECT_EQ(r.f.env->check(), -1) << engine;
            EXPECT_TRUE(r.a->search_should_start());
            EXPECT_TRUE(r.b->search_should_start());
        }
        {
            Run r(engine, true);
            r.f.env->assert_formula(r.f.mgr->make_leq(r.y, r.f.mgr->make_number(-1)));
            r.objectives(r.x);
            EXPECT_EQ(r.f.env->check(), 0) << engine;
            OptSearch::search_status closed = engine == 1 ? OptSearch::unsat : OptSearch::unknown;
            EXPECT_EQ(r.a->get_status(), closed) << engine;
            EXPECT_EQ(r.b->get_status(), closed) << engine;
            EXPECT_EQ(r.a->search_should_start(), engine == 0);
        }
        {
            Run r(engine, true);
            r.objectives(r.x);
            auto first = r.f.env->optsearch_begin();
            EXPECT_EQ(r.f.env->do_lex_optimize(first, first), engine == 1 ? 1 : 0) << engine;
        }
        {
            // Bounded: y's optimum 0 under x's optimum 2 (x = 2 - y).
            Run r(engine, true);
            r.f.env->assert_formula(r.f.mgr->make_equal(r.x, r.f.mgr->make_plus(r.f.mgr->make_number(2),
                                                                               r.f.mgr->make_times(r.f.mgr->make_number(-1), r.y))));
            r.objectives(r.x);
            ASSERT_EQ(r.f.env->check(), 1) << engine;
            EXPECT_EQ(r.a->value_to_str(OptSearch::optimum), "2");
            EXPECT_EQ(r.b->value_to_str(OptSearch::optimum), "0");
            EXPECT_EQ(r.f.env->get_model_value(r.y), r.f.mgr->make_number(0)) << engine;
            EXPECT_EQ(r.f.env->get_model_value(r.x), r.f.mgr->make_number(2)) << engine;
        }
    }
    // Unbounded first objective: the iterative check answers its box answer
    // and leaves the second search unstarted; the Pareto variant fixes x at
    // its model value and optimises y.
    Run r(1, true);
    r.objectives(r.x);
    ASSERT_EQ(r.f.env->check(), 1);
    EXPECT_TRUE(r.a->value_is_unbounded(OptSearch::optimum));
    EXPECT_TRUE(r.b->search_should_start());
    OptSearch::reset(r.f.env->optsearch_begin(), r.f.env->optsearch_end());
    EXPECT_EQ(r.f.env->do_pareto_lex_optimize(r.f.env->optsearch_begin(), r.f.env->optsearch_end()), 1);
    EXPECT_EQ(r.b->get_status(), OptSearch::sat_optimal);
    EXPECT_EQ(r.b->value_to_str(OptSearch::optimum), "0");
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

// Incremental Pareto checks: one objective has one point (the second check
// answers 0); a user assertion between two checks starts the enumeration
// again, now under the assertion.
TEST(OptEnvironment, ParetoIncrementalRestarts)
{
    for (int engine : {0, 1}) {
        Configuration config;
        config.model_generation = true;
        config.optimization.priority = 2;
        config.optimization.pareto_engine = engine;
        OptEnvironment env(&config, false);
        TermManager *m = env.get_term_manager();
        const Term_ *x = m->make_constant(m->make_symbol("x", m->int_type));
        env.assert_formula(m->make_leq(m->make_number(0), x));
        env.assert_formula(m->make_leq(x, m->make_number(3)));
        OptSearch *a = env.make_minimize(x, "", false);
        env.assert_optsearch(a);
        EXPECT_EQ(env.check(), 1) << engine;
        EXPECT_EQ(env.check(), 0) << engine;
        EXPECT_EQ(a->get_status(), OptSearch::unsat) << engine;
        OptSearch *b = env.make_minimize(m->make_times(m->make_number(-1), x), "", false);
        env.assert_optsearch(b);
        std::vector<const Term_ *> seen;
        ASSERT_EQ(env.check(), 1) << engine;
        seen.push_back(env.get_model_value(x));
        ASSERT_EQ(env.check(), 1) << engine;
        seen.push_back(env.get_model_value(x));
        EXPECT_NE(seen[0], seen[1]) << engine;
        // Restarted under x = 2: one point, then the front is exhausted.
        env.assert_formula(m->make_equal(x, m->make_number(2)));
        ASSERT_EQ(env.check(), 1) << engine;
        EXPECT_EQ(env.get_model_value(x), m->make_number(2)) << engine;
        EXPECT_EQ(env.check(), 0) << engine;
        env.destroy_optsearch(a);
        env.destroy_optsearch(b);
    }
}

// The box engine's offer of one objective: the first specialised engine
// that takes it, in the order maximum resolution, lemma lifting, bit-wise
// BV (one step, walk), bit-wise FP (walk, pivot walk); -1 where the box
// engine keeps it. The id of a soft-formula group goes to a MaxSMT engine
// before a bit-wise engine is asked.
TEST(OptEnvironment, SingleObjectiveOfferOrder)
{
    Fixture f;
    const Term_ *b = f.constant("b", f.mgr->make_bv_number(0, 4)->symbol->get_output_type());
    const Term_ *h = f.constant("h", f.mgr->get_fp_type(5, 10));
    const Term_ *x = f.constant("x", f.mgr->int_type);
    f.env->assert_soft_formula(f.mgr->make_leq(x, f.mgr->make_number(0)), f.mgr->make_number(1), "g");
    const Term_ *id = f.env->get_pb_manager()->id_terms()[0];
    Engine *ladder[] = {f.env->get_maxres_engine(), f.env->get_lemlift_engine(), f.env->get_obvbs_engine(),
                        f.env->get_obvwa_engine(),  f.env->get_ofpbs_engine(),   f.env->get_ofpbls_engine()};
    struct Case {
        const Term_ *term;
        int maxsmt, bv, fp;
        int engine;
    } cases[] = {
        {id, 0, 2, 1, -1}, {id, 1, 2, 1, 0}, {id, 2, 2, 1, 1}, {b, 0, 2, 1, 2}, {b, 1, 1, 1, 3},
        {b, 0, 0, 1, -1},  {h, 0, 2, 1, 4},  {h, 0, 2, 2, 5},  {h, 0, 2, 0, -1}, {x, 1, 1, 1, -1},
    };
    Configuration &cfg = f.env->get_mutable_config();
    for (const Case &c : cases) {
        cfg.optimization.maxsmt_engine = c.maxsmt;
        cfg.theory.bv.opt_engine = c.bv;
        cfg.theory.fp.opt_engine = c.fp;
        OptSearch *s = f.env->make_minimize(c.term, "", false);
        std::vector<OptSearch *> v{s};
        int taken = -1;
        for (int k = 0; k < 6 && taken < 0; ++k)
            if (ladder[k]->should_handle(v.begin())) taken = k;
        EXPECT_EQ(taken, c.engine) << f.str(c.term) << " " << c.maxsmt << c.bv << c.fp;
        f.env->destroy_optsearch(s);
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

    // Hard constraints unsatisfiable by themselves: the MaxSAT engine is
    // asked (with the empty clause) and has no solution.
    Configuration c3;
    std::unique_ptr<OptEnvironment> e3 = setup(c3);
    BruteMaxSat b3;
    e3->set_maxsat_interface(&b3);
    TermManager *m3 = e3->get_term_manager();
    const Term_ *x = m3->make_constant(m3->make_symbol("x", m3->int_type));
    e3->assert_formula(m3->make_not(m3->make_leq(m3->make_number(0), x)));
    e3->assert_formula(m3->make_not(m3->make_leq(x, m3->make_number(0))));
    e3->assert_soft_formula(m3->make_leq(x, m3->make_number(5)), m3->make_number(1), "g");
    OptSearch *u = e3->make_minimize(e3->get_pb_manager()->id_terms()[0], "", false);
    e3->assert_optsearch(u);
    EXPECT_EQ(e3->check(), 0);
    EXPECT_EQ(u->get_status(), OptSearch::unsat);
    ASSERT_FALSE(b3.hard.empty());
    EXPECT_TRUE(b3.hard.back().empty());
    e3->destroy_optsearch(u);

    // Assertions refuted by an earlier check: 0 at once, the MaxSAT engine
    // is not asked.
    struct Counting : BruteMaxSat {
        int solves = 0;
        int64_t solve() override
        {
            ++solves;
            return BruteMaxSat::solve();
        }
    };
    Configuration c4;
    std::unique_ptr<OptEnvironment> e4 = setup(c4);
    Counting b4;
    e4->set_maxsat_interface(&b4);
    TermManager *m4 = e4->get_term_manager();
    const Term_ *r = m4->make_constant(m4->make_symbol("r", m4->bool_type));
    e4->assert_formula(r);
    e4->assert_formula(m4->make_not(r));
    EXPECT_EQ(e4->check(), 0);
    e4->assert_soft_formula(r, m4->make_number(1), "g");
    OptSearch *v = e4->make_minimize(e4->get_pb_manager()->id_terms()[0], "", false);
    e4->assert_optsearch(v);
    EXPECT_EQ(e4->check(), 0);
    EXPECT_EQ(v->get_status(), OptSearch::unsat);
    EXPECT_EQ(b4.solves, 0);
    e4->destroy_optsearch(v);

    // Optimum 1 where the soft formulas clash: two arithmetic atoms that no
    // x satisfies together (a refutation by the theory alone; with no stored
    // theory lemma, lifting lemmas alone would propose both for ever), and
    // two Boolean constants excluded pairwise by a hard clause.
    for (int variant : {0, 1}) {
        Configuration c5;
        std::unique_ptr<OptEnvironment> e5 = setup(c5);
        BruteMaxSat b5;
        e5->set_maxsat_interface(&b5);
        TermManager *m5 = e5->get_term_manager();
        const Term_ *a, *b;
        if (variant == 0) {
            const Term_ *y = m5->make_constant(m5->make_symbol("y", m5->real_type));
            a = m5->make_leq(y, m5->make_number(0));
            b = m5->make_leq(m5->make_number(1), y);
        } else {
            a = m5->make_constant(m5->make_symbol("a", m5->bool_type));
            b = m5->make_constant(m5->make_symbol("b", m5->bool_type));
            e5->assert_formula(m5->make_or(m5->make_not(a), m5->make_not(b)));
        }
        e5->assert_soft_formula(a, m5->make_number(1), "g");
        e5->assert_soft_formula(b, m5->make_number(1), "g");
        OptSearch *o = e5->make_minimize(e5->get_pb_manager()->id_terms()[0], "", false);
        e5->assert_optsearch(o);
        // A second check over the same engine, which keeps the first
        // check's soft clauses, finds the same optimum.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(e5->check(), 1) << variant;
            EXPECT_EQ(o->value_to_str(OptSearch::optimum), "1") << variant;
        }
        e5->destroy_optsearch(o);
    }

    // Learnt clauses asked for: the solver refuses them at the first refuted
    // assignment, and the check ends with that error.
    Configuration c6;
    c6.optimization.max_dpll.maxsat_learnt_clauses = true;
    std::unique_ptr<OptEnvironment> e6 = setup(c6);
    BruteMaxSat b6;
    e6->set_maxsat_interface(&b6);
    TermManager *m6 = e6->get_term_manager();
    const Term_ *z = m6->make_constant(m6->make_symbol("z", m6->bool_type));
    e6->assert_soft_formula(z, m6->make_number(1), "g");
    e6->assert_soft_formula(m6->make_not(z), m6->make_number(1), "g");
    OptSearch *l = e6->make_minimize(e6->get_pb_manager()->id_terms()[0], "", false);
    e6->assert_optsearch(l);
    EXPECT_EQ(message([&] { e6->check(); }), "unimplemented");
    e6->destroy_optsearch(l);
}


// Every value query of the bit-vector and floating-point searches refuses a
// code outside optimum, lower, upper and error.
TEST(OptSearch, BvAndFpValueQueriesRefuseAnUnknownCode)
{
    Fixture f;
    const Term_ *b = f.constant("b", f.mgr->make_bv_number(7, 4)->symbol->get_output_type());
    const Term_ *h = f.constant("h", f.mgr->get_fp_type(5, 10));
    const OptSearch::api_code bad = static_cast<OptSearch::api_code>(4);
    for (OptSearch *s : {f.env->make_minimize(b, "", false), f.env->make_maximize(h, "", false)}) {
        s->search_start();
        const std::function<void()> calls[] = {
            [&] { s->value_is_unbounded(bad); },         [&] { s->value_is_minus_inf(bad); },
            [&] { s->value_is_plus_inf(bad); },          [&] { s->value_is_strict(bad); },
            [&] { s->value_get_epsilon(bad); },          [&] { s->value_to_term(bad, nullptr, nullptr); },
            [&] { s->value_to_str(bad); },
        };
        for (const auto &call : calls) {
            try {
                call();
                ADD_FAILURE() << "code 4 accepted by " << s->obj_fun();
            } catch (const Exception &e) {
                EXPECT_EQ(std::string(e.what()), "Unrecognized code value.");
            }
        }
        EXPECT_EQ(s->to_str(), " (" + s->obj_fun() + " unknown), range: " + s->interval_to_str() + "\n");
        f.env->destroy_optsearch(s);
    }
}

} // namespace
} // namespace opt
} // namespace trux
