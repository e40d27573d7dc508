// The scope guard and the scoped value undo on every way out, once.
#include "base/ScopeGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(ScopeGuard, UndoesOnceOnEveryWayOut)
{
  int undone = 0;
  { ScopeGuard g{[&] { ++undone; }}; }
  EXPECT_EQ(undone, 1);
  try {
    ScopeGuard g{[&] { ++undone; }};
    throw std::runtime_error("unwinds");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(undone, 2);
  {
    ScopeGuard g{[&] { ++undone; }};
    g.run();
    EXPECT_EQ(undone, 3);
  }
  EXPECT_EQ(undone, 3);  // ran early: not again at the end
  {
    ScopeGuard g{[&] { ++undone; }};
    g.dismiss();
  }
  EXPECT_EQ(undone, 3);
}

TEST(ScopedValue, GivesTheOldValueBack)
{
  int iter = 7;
  std::string name = "kept";
  {
    ScopedValue a(iter, 1);
    ScopedValue b(name, "temporary");
    EXPECT_EQ(iter, 1);
    EXPECT_EQ(name, "temporary");
    EXPECT_EQ(a.saved(), 7);
  }
  EXPECT_EQ(iter, 7);
  EXPECT_EQ(name, "kept");
  try {
    ScopedValue a(iter, 2);
    throw std::runtime_error("unwinds");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(iter, 7);
  {
    ScopedValue a(iter, 3);
    a.restore();
    EXPECT_EQ(iter, 7);
    iter = 9;  // a change after the restore is kept
  }
  EXPECT_EQ(iter, 9);
}

}  // namespace
