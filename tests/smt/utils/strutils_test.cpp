#include "smt/utils/strutils.h"

#include "smt/utils/qnumber.h"

#include <gtest/gtest.h>

namespace {

TEST(StrToString, FlagsAndPrecision)
{
    EXPECT_EQ(trux::str::to_string(1234567), "1234567");
    EXPECT_EQ(trux::str::to_string(0.5), "0.5");
    EXPECT_EQ(trux::str::to_string(trux::QNumber(3, 4)), "3/4");
    // Fixed notation with three digits, as the timers write seconds.
    EXPECT_EQ(trux::str::to_string(2.0 / 3.0, std::ios_base::fixed, 3), "0.667");
    // A precision alone sets significant digits; a negative one is ignored.
    EXPECT_EQ(trux::str::to_string(2.0 / 3.0, std::ios_base::fmtflags(), 2), "0.67");
    EXPECT_EQ(trux::str::to_string(1234567.0, std::ios_base::fmtflags(), -1), "1.23457e+06");
}

} // namespace
