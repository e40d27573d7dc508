/*
 * Passes whenever the test binary builds, links and starts.
 */
#include <gtest/gtest.h>
TEST(Smoke, Builds) { SUCCEED(); }
