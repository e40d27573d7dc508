/*
 * Checks that a default-constructed configuration record holds its expected defaults, that the
 * back-links of its nested sections point into the same record, and that copying carries values
 * over while links stay with the target. Each test builds its own records, changes a few fields
 * directly and reads them back, with no option text involved.
 */
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using trux::Configuration;

// The same DPLL field is read at several places because its default depends on the place:
// branching_random_frequency is 0.001 at the top, 0.0 under theory.bv and 0.01 under theory.fp.bv.
TEST(Configuration, DefaultsDifferBetweenDpllSections)
{
    Configuration c;
    EXPECT_EQ(c.random_seed, 91648253);
    EXPECT_EQ(c.theory.interface_eq_policy, 2);
    EXPECT_EQ(c.preprocessor.simplification, 55);
    EXPECT_EQ(c.dpll.restart_initial, 200);
    // The default is a list holding one empty name, which is not equal to an empty list.
    EXPECT_EQ(c.debug.log_sections, std::vector<std::string>{""});
    EXPECT_EQ(c.dpll.branching_random_frequency, 0.001);
    EXPECT_EQ(c.theory.bv.lazydpll.branching_random_frequency, 0.0);
    EXPECT_EQ(c.theory.fp.bv.lazydpll.branching_random_frequency, 0.01);
    EXPECT_EQ(c.theory.bv.bit_blast_mode, 1);
    EXPECT_EQ(c.theory.fp.bv.bit_blast_mode, 2);
    EXPECT_EQ(c.theory.fp.bv.lazydpll.restart_strategy, 3);
    EXPECT_EQ(c.theory.fp.bv.lazydpll.branching_cache_phase, 1);
    EXPECT_TRUE(c.theory.fp.bv.lazydpll.glucose_var_activity);
    // Doubles are compared exactly, so the default has to be the value of 1 / 0.95 itself; a
    // rounded literal such as 1.0526 would fail.
    EXPECT_EQ(c.dpll.var_bump_factor, 1 / 0.95);
    EXPECT_EQ(c.optimization.dpll.pivot_ratio, trux::QNumber(1, 2));
}

TEST(Configuration, OptimizationSectionKeepsEveryDefault)
{
    Configuration c;
    const auto &o = c.optimization;
    EXPECT_EQ((std::vector<int>{o.objective_strategy, o.priority, o.pb_encoding_flags, o.pb_sum_encoding,
                                o.maxsmt_engine, o.pb_circuit_size_limit, o.box_strategy, o.lex_engine,
                                o.pareto_engine, o.pareto_mode}),
              (std::vector<int>{2, 0, 127, 2, 0, 20, 0, 1, 1, 0}));
    EXPECT_TRUE(o.box_shuffle && o.box_incr_step_labels && o.objective_reuse);
    EXPECT_EQ(o.dpll.search_strategy, 1);
    EXPECT_FALSE(o.dpll.search_logging);
    EXPECT_EQ(o.dpll.bin_step_unsat_limit, 1);
    EXPECT_EQ(o.dpll.pivot_ratio_approx, 0.5f);
    EXPECT_EQ(o.dpll.abs_threshold, trux::QNumber(0));
    EXPECT_FALSE(o.dpll.pivot_on_model_value);
    EXPECT_FALSE(o.max_dpll.maxsat_learnt_clauses);
    // Copies carry the values as well.
    c.optimization.objective_strategy = 5;
    c.optimization.dpll.pivot_on_model_value = true;
    Configuration target;
    c.copy_to(&target);
    EXPECT_EQ(target.optimization.objective_strategy, 5);
    EXPECT_TRUE(target.optimization.dpll.pivot_on_model_value);
}

TEST(Configuration, LinksPointIntoTheirOwnRecord)
{
    Configuration c;
    EXPECT_EQ(c.debug.parent.get(), &c);
    EXPECT_EQ(c.dpll.preprocessor.parent.get(), &c.dpll);
    EXPECT_EQ(c.theory.euf.theory.get(), &c.theory);
    // Nesting does not tell where a link goes: this section lies inside theory.bv, yet its parent
    // is the whole record, while the parent of fp.bv is c.theory and not c.theory.fp.
    EXPECT_EQ(c.theory.bv.lazydpll.parent.get(), &c);
    EXPECT_EQ(c.theory.fp.bv.parent.get(), &c.theory);
    EXPECT_EQ(c.theory.fp.bv.lazydpll.parent.get(), &c);
    EXPECT_EQ(c.optimization.max_dpll.parent.get(), &c.optimization);
}

TEST(Configuration, CopyToIsIndependentOfSource)
{
    auto src = std::make_unique<Configuration>();
    src->random_seed = 5;
    src->debug.log_sections = {"a", "b"};
    src->theory.bv.lazydpll.preprocessor.mode = 2;
    src->optimization.dpll.pivot_ratio = trux::QNumber(7, 3);
    Configuration target;
    src->copy_to(&target);
    // Destroying the source before the checks means that a string, number or link still shared
    // with it would dangle.
    src.reset();
    EXPECT_EQ(target.random_seed, 5);
    EXPECT_EQ(target.debug.log_sections, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(target.theory.bv.lazydpll.preprocessor.mode, 2);
    EXPECT_EQ(target.theory.bv.lazydpll.preprocessor.parent.get(), &target.theory.bv.lazydpll);
    EXPECT_EQ(target.theory.fp.bv.lazydpll.preprocessor.parent.get(), &target.theory.fp.bv.lazydpll);
    EXPECT_EQ(target.theory.la.parent.get(), &target.theory);
    EXPECT_EQ(target.optimization.dpll.pivot_ratio, trux::QNumber(7, 3));
    Configuration copy(target);
    EXPECT_EQ(copy.theory.fp.parent.get(), &copy.theory);
    EXPECT_EQ(copy.random_seed, 5);
}

TEST(Configuration, DpllCopyKeepsTargetLinks)
{
    Configuration a, b;
    a.dpll.restart_strategy = 2;
    a.dpll.preprocessor.clause_size_limit = 7;
    // Source and target have different owners here. The values move, but the target's parent must
    // remain b, and its preprocessor must link to the target section, not to a.dpll.
    a.dpll.copy_to(&b.theory.bv.lazydpll);
    EXPECT_EQ(b.theory.bv.lazydpll.restart_strategy, 2);
    EXPECT_EQ(b.theory.bv.lazydpll.preprocessor.clause_size_limit, 7);
    EXPECT_EQ(b.theory.bv.lazydpll.parent.get(), &b);
    EXPECT_EQ(b.theory.bv.lazydpll.preprocessor.parent.get(), &b.theory.bv.lazydpll);
    EXPECT_EQ(a.dpll.parent.get(), &a);
}

} // namespace
