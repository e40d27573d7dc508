// Rewrite stack: ordering, backtracking and ownership of steps.
#include "smt/preprocessing/rewritestack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trux {
namespace {

// A step that logs its undo and destroy calls by name.
struct LogStep : RewriteStep {
    std::string name;
    // Shared by the copies and not owned. It must outlive the stack, whose destructor still writes
    // to it through destroy.
    std::vector<std::string> *log;
    LogStep(std::string n, std::vector<std::string> *l) : name(std::move(n)), log(l) {}
    void undo() override { log->push_back("undo " + name); }
    // Null is enough, since these tests look only at order and ownership.
    const Term_ *src() const override { return nullptr; }
    const Term_ *dst() const override { return nullptr; }
    RewriteStep *new_copy() const override { return new LogStep(name, log); }
    // Frees the step itself, so it may be called only on copies made by new_copy, not on a local
    // LogStep.
    void destroy() override
    {
        // Logged first, as name and log are gone after the delete.
        log->push_back("destroy " + name);
        delete this;
    }
};

// Lists the steps from oldest to newest; marks do not appear. The cast holds because these tests
// push nothing but LogStep.
std::vector<std::string> names(const RewriteStack &s)
{
    std::vector<std::string> out;
    for (auto it = s.begin(); it != s.end(); ++it) out.push_back(static_cast<LogStep *>(*it)->name);
    return out;
}

TEST(RewriteStack, EmptyAndMarksOnly)
{
    RewriteStack s;
    EXPECT_TRUE(s.begin() == s.end());
    s.push_backtrack_point();
    s.push_backtrack_point();
    EXPECT_TRUE(s.begin() == s.end());
    s.pop_backtrack_point();
    // A mark takes up a place that size counts although iteration skips it: two marks minus one
    // popped leaves 1.
    EXPECT_EQ(s.size(), 1u);
}

TEST(RewriteStack, PopUndoesNewestFirstDownToTheMark)
{
    std::vector<std::string> log;
    RewriteStack s;
    s.push_rewrite(LogStep("A", &log));
    s.push_backtrack_point();
    s.push_rewrite(LogStep("B", &log));
    s.push_rewrite(LogStep("C", &log));
    EXPECT_EQ(names(s), (std::vector<std::string>{"A", "B", "C"}));
    s.pop_backtrack_point();
    // Each step is undone before it is freed, and C goes before B because B may be what C was
    // built on. A lies below the mark and stays.
    EXPECT_EQ(log, (std::vector<std::string>{"undo C", "destroy C", "undo B", "destroy B"}));
    EXPECT_EQ(names(s), std::vector<std::string>{"A"});
    EXPECT_EQ(s.size(), 1u);

    log.clear();
    s.push_rewrite(LogStep("D", &log));
    s.pop_backtrack_point(); // no mark left: everything goes
    EXPECT_EQ(log, (std::vector<std::string>{"undo D", "destroy D", "undo A", "destroy A"}));
    EXPECT_EQ(s.size(), 0u);
}

// Destroying the stack is no backtracking: the steps are freed in the order they were pushed,
// across the mark, and their effects stay.
TEST(RewriteStack, DestructionFreesOldestFirstWithoutUndo)
{
    std::vector<std::string> log;
    {
        RewriteStack s;
        s.push_rewrite(LogStep("A", &log));
        s.push_backtrack_point();
        s.push_rewrite(LogStep("B", &log));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"destroy A", "destroy B"}));
}

TEST(RewriteStack, StoresACopyAndPostIncrementKeepsOldPosition)
{
    std::vector<std::string> log;
    RewriteStack s;
    {
        LogStep mine("A", &log);
        s.push_rewrite(mine);
        // Only the local step is renamed; the stack holds its own copy, which still answers A
        // after mine is gone.
        mine.name = "changed";
    }
    s.push_rewrite(LogStep("B", &log));
    auto it = s.begin();
    auto old = it++;
    EXPECT_EQ(static_cast<LogStep *>(*old)->name, "A");
    EXPECT_EQ(static_cast<LogStep *>(*it)->name, "B");
    ++it;
    EXPECT_TRUE(it == s.end());
}

} // namespace
} // namespace trux
