// Value queries of the linear-arithmetic objective search: texts of
// delta-rationals, the sign of the infinitesimal, and the terms that stand
// for infinite and strict values with and without a model.
#include "smt/api/environment.h"
#include "smt/opt/laoptsearch.h"
#include "smt/opt/optenvironment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace trux {
namespace opt {
namespace {

using la::DNumber;

// The search with its bounds and optimum set by hand.
class Probe : public LaOptSearch {
public:
    using LaOptSearch::LaOptSearch;
    using LaOptSearch::number_to_str;
    void set(const DNumber &lo, const DNumber &up, const DNumber &opt)
    {
        lower_bound = lo;
        upper_bound = up;
        optimum_value = opt;
        update_error();
    }
};

struct Fixture {
    Configuration config;
    std::unique_ptr<OptEnvironment> env;
    TermManager *mgr;
    const Term_ *x;
    Probe *s;
    Fixture()
    {
        config.model_generation = true;
        env.reset(new OptEnvironment(&config, false));
        mgr = env->get_term_manager();
        x = mgr->make_constant(mgr->make_symbol("x", mgr->real_type));
        s = new Probe(env.get(), new LaObjective(Objective::minimize, x, x, mgr->true_term));
    }
    ~Fixture() { s->unref(); }
    std::string str(const Term_ *t) { return env->to_smt2_string(t); }
    // Gives the search a model in which x is v.
    void model(int v)
    {
        env->assert_formula(mgr->make_equal(x, mgr->make_number(v)));
        ASSERT_EQ(env->check(), 1);
        s->store_model(false);
        ASSERT_NE(s->get_model(), nullptr);
    }
};

const QNumber half = QNumber(1) / QNumber(2);

TEST(LaOptValues, Texts)
{
    Fixture f;
    EXPECT_EQ(f.s->number_to_str(DNumber::plus_inf), "oo");
    EXPECT_EQ(f.s->number_to_str(DNumber::minus_inf), "(- oo)");
    std::string three = f.str(f.mgr->make_number(3));
    EXPECT_EQ(f.s->number_to_str(DNumber(3, 0)), three);
    EXPECT_EQ(f.s->number_to_str(DNumber(3, 1)), "(+ " + three + " epsilon)");
    // Only the sign of the infinitesimal part shows.
    EXPECT_EQ(f.s->number_to_str(DNumber(3, -2)), "(+ " + three + " (- epsilon))");
    EXPECT_EQ(f.s->number_to_str(DNumber(3, -1)), f.s->number_to_str(DNumber(3, -2)));
}

TEST(LaOptValues, InfinitiesAndStrictness)
{
    Fixture f;
    f.s->set(DNumber::minus_inf, DNumber::plus_inf, DNumber::plus_inf);
    for (OptSearch::api_code c : {OptSearch::optimum, OptSearch::lower, OptSearch::upper, OptSearch::error}) {
        EXPECT_TRUE(f.s->value_is_unbounded(c)) << c;
        EXPECT_EQ(f.s->value_get_epsilon(c), 0) << c;
        EXPECT_FALSE(f.s->value_is_strict(c)) << c;
    }
    EXPECT_TRUE(f.s->value_is_minus_inf(OptSearch::lower));
    // The width of an open interval is +oo: never minus infinity.
    EXPECT_FALSE(f.s->value_is_minus_inf(OptSearch::error));
    EXPECT_TRUE(f.s->value_is_plus_inf(OptSearch::error));
    EXPECT_EQ(f.s->value_to_term(OptSearch::upper, nullptr, nullptr), f.mgr->make_number(1000000000));
    EXPECT_EQ(f.s->value_to_term(OptSearch::lower, nullptr, nullptr), f.mgr->make_number(-1000000000));
    const Term_ *big = f.mgr->make_constant(f.mgr->make_symbol("big", f.mgr->real_type));
    EXPECT_EQ(f.s->value_to_term(OptSearch::upper, big, nullptr), big);
    EXPECT_EQ(f.s->value_to_term(OptSearch::lower, big, nullptr), f.mgr->make_times(big, f.mgr->make_number(-1)));

    f.s->set(DNumber(2, 1), DNumber(5, 0), DNumber(2, 1));
    EXPECT_EQ(f.s->value_get_epsilon(OptSearch::lower), 1);
    EXPECT_TRUE(f.s->value_is_strict(OptSearch::lower));
    EXPECT_FALSE(f.s->value_is_strict(OptSearch::upper));
}

TEST(LaOptValues, BadCode)
{
    Fixture f;
    OptSearch::api_code bad = static_cast<OptSearch::api_code>(4);
    auto message = [](auto &&call) {
        try {
            call();
        } catch (const Exception &e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { f.s->value_to_term(bad, nullptr, nullptr); }), "Unrecognized code value.");
    EXPECT_EQ(message([&] { f.s->value_is_minus_inf(bad); }), "Unrecognized code value.");
    EXPECT_EQ(message([&] { f.s->value_is_strict(bad); }), "Unrecognized code value.");
    EXPECT_EQ(message([&] { f.s->value_to_str(bad); }), "Unrecognized code value.");
}

// Without a model a strict value is moved off its rational part by the
// model epsilon, which shrinks with an interval narrower than 1.
TEST(LaOptValues, StrictTermsWithoutModel)
{
    Fixture f;
    QNumber e = QNumber(1) / QNumber(1000000);
    f.s->set(DNumber(2, 1), DNumber(5, 0), DNumber(2, 1));
    EXPECT_EQ(f.s->value_to_term(OptSearch::lower, nullptr, nullptr), f.mgr->make_number(QNumber(2) + e));
    f.s->set(DNumber(2, 1), DNumber(QNumber(5) / QNumber(2), 0), DNumber(2, 1));
    EXPECT_EQ(f.s->value_to_term(OptSearch::lower, nullptr, nullptr), f.mgr->make_number(QNumber(2) + e * half));
    f.s->set(DNumber::minus_inf, DNumber(3, -1), DNumber(3, -1));
    const Term_ *eps = f.mgr->make_constant(f.mgr->make_symbol("eps", f.mgr->real_type));
    EXPECT_EQ(f.s->value_to_term(OptSearch::upper, nullptr, eps),
              f.mgr->make_plus(f.mgr->make_number(3), f.mgr->make_times(eps, f.mgr->make_number(-1))));
}

TEST(LaOptValues, OptimumTermsWithModel)
{
    Fixture f;
    f.model(7);
    const Term_ *seven = f.mgr->make_number(7);
    f.s->set(DNumber::minus_inf, DNumber::plus_inf, DNumber::plus_inf);
    EXPECT_EQ(f.s->value_to_term(OptSearch::optimum, nullptr, nullptr), seven);
    const Term_ *hundred = f.mgr->make_number(100);
    EXPECT_EQ(f.s->value_to_term(OptSearch::optimum, hundred, nullptr), hundred);
    EXPECT_EQ(f.s->value_to_term(OptSearch::optimum, f.mgr->make_number(5), nullptr), seven);
    try {
        f.s->value_to_term(OptSearch::optimum, f.mgr->make_number(-1), nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(std::string(e.what()), "inf cannot be a negative value");
    }
    // Minus infinity: the model value pushed down to at least -n.
    f.s->set(DNumber::minus_inf, DNumber::plus_inf, DNumber::minus_inf);
    EXPECT_EQ(f.s->value_to_term(OptSearch::optimum, hundred, nullptr), f.mgr->make_number(-100));
    EXPECT_EQ(f.s->value_to_term(OptSearch::optimum, f.mgr->make_number(5), nullptr), f.mgr->make_number(-5));
}

TEST(LaOptValues, StrictOptimumWithModel)
{
    Fixture f;
    f.model(3);
    const Term_ *three = f.mgr->make_number(3);
    f.s->set(DNumber(2, 1), DNumber(5, 0), DNumber(2, 1));
    EXPECT_EQ(f.s->value_to_term(OptSearch::optimum, nullptr, nullptr), three);
    EXPECT_EQ(f.s->value_to_term(OptSearch::optimum, nullptr, f.mgr->make_number(half)),
              f.mgr->make_number(QNumber(5) / QNumber(2)));
    EXPECT_EQ(f.s->value_to_term(OptSearch::optimum, nullptr, f.mgr->make_number(2)), three);
    try {
        f.s->value_to_term(OptSearch::optimum, nullptr, f.mgr->make_number(-1));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(std::string(e.what()), "eps cannot be a negative value");
    }
    // The bounds are not queried with a model: they still get the model epsilon.
    EXPECT_EQ(f.s->value_to_term(OptSearch::lower, nullptr, nullptr),
              f.mgr->make_number(QNumber(2) + QNumber(1) / QNumber(1000000)));
}

// Whether the model realises a strict or infinite value: within the model
// epsilon (scaled down by an interval narrower than 1) or beyond the number
// standing for infinity; plain values and values on the attained side need
// no model.
TEST(LaOptValues, ModelRealisesValue)
{
    const QNumber e = QNumber(1) / QNumber(1000000), big(1000000000);
    const DNumber ninf = DNumber::minus_inf, pinf = DNumber::plus_inf;
    struct Row {
        enum Objective::goal goal;
        DNumber lo, up, v;
        QNumber x;
        bool good;
    };
    const Row rows[] = {
        {Objective::minimize, ninf, DNumber(QNumber(11, 2), 0), DNumber(5, 1), QNumber(5) + e * QNumber(1, 2), true},
        {Objective::minimize, ninf, DNumber(QNumber(11, 2), 0), DNumber(5, 1), QNumber(5) + e * QNumber(6, 10), false},
        {Objective::minimize, ninf, pinf, DNumber(5, 1), QNumber(5) + e * QNumber(6, 10), true},
        {Objective::minimize, ninf, pinf, DNumber(5, 1), QNumber(5) + e * QNumber(11, 10), false},
        {Objective::minimize, ninf, pinf, DNumber(5, -1), QNumber(7), true},
        {Objective::minimize, ninf, pinf, DNumber(5, 0), QNumber(7), true},
        {Objective::minimize, ninf, pinf, ninf, big.neg(), true},
        {Objective::minimize, ninf, pinf, ninf, big.neg() + QNumber(1), false},
        {Objective::maximize, DNumber(QNumber(9, 2), 0), pinf, DNumber(5, -1), QNumber(5) - e * QNumber(1, 2), true},
        {Objective::maximize, DNumber(QNumber(9, 2), 0), pinf, DNumber(5, -1), QNumber(5) - e * QNumber(6, 10), false},
        {Objective::maximize, ninf, pinf, DNumber(5, 1), QNumber(2), true},
        {Objective::maximize, ninf, pinf, pinf, big, true},
        {Objective::maximize, ninf, pinf, pinf, big - QNumber(1), false},
    };
    int i = 0;
    for (const Row &r : rows) {
        Fixture f;
        Probe *s = new Probe(f.env.get(), new LaObjective(r.goal, f.x, f.x, f.mgr->true_term));
        f.env->assert_formula(f.mgr->make_equal(f.x, f.mgr->make_number(r.x)));
        ASSERT_EQ(f.env->check(), 1);
        s->store_model(false);
        s->set(r.lo, r.up, r.v);
        EXPECT_EQ(s->check_model_is_good_for(r.v), r.good) << "row " << i;
        s->unref();
        ++i;
    }
}

// A strict optimum whose model misses it keeps the bounds; a later
// candidate that is no better re-checks the new model against the same
// optimum instead of counting a step, and a model that realises it closes
// the upper bound there.
TEST(LaOptValues, DoubtfulOptimumIsRechecked)
{
    Fixture f;
    auto model = [&](long v) {
        f.env->pop_backtrack_point();
        f.env->push_backtrack_point();
        f.env->assert_formula(f.mgr->make_equal(f.x, f.mgr->make_number(QNumber(v))));
        ASSERT_EQ(f.env->check(), 1);
    };
    f.env->push_backtrack_point();
    model(7);
    f.s->search_start();
    f.s->search_step_start(OptSearch::linear);
    f.s->candidate_optimum_store(DNumber(5, 1), LaOptSearch::candidate_only);
    EXPECT_TRUE(f.s->search_step_sat(true));
    EXPECT_EQ(f.s->interval_to_str(), "[ (- oo), oo ]");
    EXPECT_EQ(f.s->get_status(), OptSearch::sat_partial);
    // Still 7: the re-check fails and changes nothing.
    f.s->search_step_start(OptSearch::linear);
    f.s->candidate_optimum_store(DNumber(6, 0), LaOptSearch::candidate_only);
    EXPECT_FALSE(f.s->search_step_sat(false));
    EXPECT_EQ(f.s->interval_to_str(), "[ (- oo), oo ]");
    model(5);
    f.s->search_step_start(OptSearch::linear);
    f.s->candidate_optimum_store(DNumber(6, 0), LaOptSearch::candidate_only);
    EXPECT_TRUE(f.s->search_step_sat(true));
    EXPECT_EQ(f.s->interval_to_str(), "[ (- oo), (+ 5 epsilon) ]");
    EXPECT_EQ(f.s->get_stats().get_sat_search_steps(), 1u);
    EXPECT_EQ(f.s->value_to_str(OptSearch::optimum), "(+ 5 epsilon)");
    f.env->pop_backtrack_point();
}

} // namespace
} // namespace opt
} // namespace trux
