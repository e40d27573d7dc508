// Option objects: word parsing, range checks that end the process, help
// lines, and the copy-at-construction rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sat/zsat/Options.h"
#include "sat/zsat/Solver.h"

using namespace Zsat;

// Options enter the list as they register, so the order is part of what is checked: indexes 0 to
// 11 are core and 12 to 18 are simp. The size is asserted first because the loops index up to 18.
// The default values hold only if other tests put back what they change.
TEST(ZsatOptions, TableHasCoreThenSimpOptionsWithDefaults) {
    vec<Option*>& list = Option::getOptionList();
    ASSERT_EQ(list.size(), 19);
    for (int i = 0; i < 12; i++) EXPECT_STREQ(list[i]->getCategory(), "CORE") << list[i]->getName();
    for (int i = 12; i < 19; i++) EXPECT_STREQ(list[i]->getCategory(), "SIMP") << list[i]->getName();
    EXPECT_STREQ(list[0]->getName(), "var-decay");
    EXPECT_STREQ(list[18]->getName(), "simp-gc-frac");
    EXPECT_EQ((double)opt_var_decay, 0.95);
    EXPECT_EQ((int)opt_restart_first, 100);
    EXPECT_EQ((int)opt_clause_lim, 20);
    EXPECT_TRUE((bool)opt_luby_restart);
}

// The global option objects are used (and restored): every option object
// registers itself for the life of the process.
TEST(ZsatOptions, BoolParsing) {
    EXPECT_TRUE(opt_luby_restart.parse("-no-luby"));
    EXPECT_FALSE((bool)opt_luby_restart);
    EXPECT_TRUE(opt_luby_restart.parse("-luby"));
    EXPECT_TRUE((bool)opt_luby_restart);
    // Starting from off makes a wrongly accepted word visible, because it would switch the option
    // on.
    opt_luby_restart = false;
    EXPECT_FALSE(opt_luby_restart.parse("-lubyx"));
    EXPECT_FALSE(opt_luby_restart.parse("luby"));
    EXPECT_FALSE((bool)opt_luby_restart);
    opt_luby_restart = true;
}

TEST(ZsatOptions, NumericParsingAndRanges) {
    // The upper bound 1 belongs to this range, while var-decay below refuses the same value.
    EXPECT_TRUE(opt_random_var_freq.parse("-rnd-freq=1"));
    EXPECT_EQ((double)opt_random_var_freq, 1.0);
    opt_random_var_freq = 0;
    // A missing value or another option's name returns false and does not end the process, so a
    // caller can offer the word to the next option.
    EXPECT_FALSE(opt_random_var_freq.parse("-rnd-freq"));
    EXPECT_FALSE(opt_random_var_freq.parse("-rnd-seed=1"));

    EXPECT_TRUE(opt_clause_lim.parse("-cl-lim=-1"));
    EXPECT_EQ((int)opt_clause_lim, -1);
    opt_clause_lim = 20;

    // The exit checks run in a child process, so the options here keep their values and need no
    // reset. Both 1s lie on an excluded bound: the upper one of var-decay and the lower one of
    // rinc.
    EXPECT_EXIT(opt_var_decay.parse("-var-decay=1"), testing::ExitedWithCode(1),
                "ERROR! value <1> is too large for option \"var-decay\".");
    EXPECT_EXIT(opt_restart_inc.parse("-rinc=1"), testing::ExitedWithCode(1), "is too small for option \"rinc\"");
    EXPECT_EXIT(opt_ccmin_mode.parse("-ccmin-mode=3"), testing::ExitedWithCode(1), "too large");
    // Text that is not a number reads as 0 and is range-checked like any value.
    EXPECT_EXIT(opt_restart_first.parse("-rfirst=junk"), testing::ExitedWithCode(1), "too small");
    // Here 0 is inside the range and is accepted, whereas rfirst starts at 1 and refuses it.
    EXPECT_TRUE(opt_ccmin_mode.parse("-ccmin-mode=junk"));
    EXPECT_EQ((int)opt_ccmin_mode, 0);
    opt_ccmin_mode = 2;
}

TEST(ZsatOptions, HelpLines) {
    testing::internal::CaptureStderr();
    opt_restart_first.help();
    opt_luby_restart.help();
    opt_var_decay.help(true);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("  -rfirst       = <int32>  [   1 .. imax] (default: 100)\n"), std::string::npos) << err;
    // The padding comes to 32 - 8 + 1 = 25 spaces before the default.
    EXPECT_NE(err.find("  -luby, -no-luby" + std::string(32 - 8 + 1, ' ') + "(default: on)\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("  -var-decay    = <double> (   0 ..    1) (default: 0.95)\n\n        The variable activity "
                       "decay factor\n\n"),
              std::string::npos)
        << err;
}

TEST(ZsatOptions, SolverCopiesValuesAtConstruction) {
    double saved = opt_var_decay;
    Solver before;
    opt_var_decay = 0.5;
    Solver after;
    // Restored before the checks, so later tests see the default again. The two solvers must still
    // differ, which shows that neither reads the option after construction.
    opt_var_decay = saved;
    EXPECT_EQ(before.var_decay, 0.95);
    EXPECT_EQ(after.var_decay, 0.5);
    EXPECT_EQ(after.phase_saving, 0) << "phase saving is off whatever the option says";
}
