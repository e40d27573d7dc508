#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

using namespace trux;

namespace {

// Records every call as "<name>+" (pre-order) or "<name>-" (post-order) and
// answers with a fixed result for one chosen term.
struct Recorder {
    std::vector<std::string> calls;
    const Term_ *special = nullptr;
    int special_result = DESCEND;
    int visit(const Term_ *t, bool pre)
    {
        calls.push_back(std::string(t->symbol->name) + (pre ? "+" : "-"));
        if (t == special && pre) return special_result;
        return DESCEND;
    }
};

std::string join(const std::vector<std::string> &v)
{
    std::string s;
    for (const auto &x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

struct VisitorTest : ::testing::Test {
    TermManager tm;
    const Type *s = tm.get_simple_type("S");
    const Term_ *x = tm.make_constant(tm.make_symbol("x", s));
    const Term_ *y = tm.make_constant(tm.make_symbol("y", s));
    const Symbol *f = tm.make_symbol("f", tm.get_function_type({s, s}, s));
    const Term_ *app(const Term_ *a, const Term_ *b) { return tm.make_uninterpreted_function(f, {a, b}); }
    bool all_clear(const std::vector<bool> &m) { return std::find(m.begin(), m.end(), true) == m.end(); }
};

TEST_F(VisitorTest, OrderAndOncePerDistinctTerm)
{
    Recorder r;
    TermVisitor<Recorder> v(&r);
    v.visit(x, true);
    EXPECT_EQ(join(r.calls), "x+ x-");
    r.calls.clear();
    v.visit(app(x, y), true);
    EXPECT_EQ(join(r.calls), "f+ y+ y- x+ x- f-");
    r.calls.clear();
    v.visit(app(x, x), true);
    EXPECT_EQ(join(r.calls), "f+ x+ x- f-");
    // A diamond: g = f(f(x,y), f(x,y)) visits the shared child once.
    r.calls.clear();
    const Term_ *shared = app(x, y);
    v.visit(app(shared, app(shared, x)), true);
    EXPECT_EQ(join(r.calls), "f+ f+ x+ x- f+ y+ y- f- f- f-");
    EXPECT_TRUE(all_clear(v.own_marks));
}

TEST_F(VisitorTest, StopAndSkip)
{
    Recorder r;
    TermVisitor<Recorder> v(&r);
    const Term_ *t = app(x, y);
    r.special = t;
    r.special_result = STOP;
    v.visit(t, true);
    EXPECT_EQ(join(r.calls), "f+");
    EXPECT_TRUE(all_clear(v.own_marks));
    r.calls.clear();
    r.special_result = SKIP_CHILDREN;
    v.visit(t, true);
    EXPECT_EQ(join(r.calls), "f+ f-");
}

TEST_F(VisitorTest, MarksPersistUntilCleared)
{
    Recorder r;
    std::vector<bool> lent;
    TermVisitor<Recorder> v(&r, &lent);
    const Term_ *t = app(x, y);
    v.visit(app(x, x), false);
    r.calls.clear();
    v.visit(t, false);
    EXPECT_EQ(join(r.calls), "f+ y+ y- f-");  // x was finished before
    EXPECT_GE(lent.size(), 2 * t->id + 2);
    r.calls.clear();
    v.visit(t, true);
    EXPECT_EQ(join(r.calls), "");  // done already; now everything is cleared
    EXPECT_TRUE(all_clear(lent));
    EXPECT_TRUE(v.touched.empty());
}

// A lent vector of odd length 2*id + 1 holds the done bit of a term but not
// its open bit: the walk grows it before setting either.
TEST_F(VisitorTest, OddLentVectorGrowsBeforeTheOpenBit)
{
    Recorder r;
    std::vector<bool> lent(2 * x->id + 1, false);
    TermVisitor<Recorder> v(&r, &lent);
    v.visit(x, false);
    EXPECT_EQ(join(r.calls), "x+ x-");
    EXPECT_GE(lent.size(), 2 * x->id + 2);
    EXPECT_TRUE(lent[2 * x->id] && lent[2 * x->id + 1]);
}

TEST_F(VisitorTest, ThrowingCallbackLeavesMarksClear)
{
    struct Thrower {
        int visit(const Term_ *t, bool pre)
        {
            if (!pre && t->symbol->arity == 0) throw std::runtime_error("boom");
            return DESCEND;
        }
    } cb;
    std::vector<bool> lent;
    TermVisitor<Thrower> v(&cb, &lent);
    EXPECT_THROW(v.visit(app(x, y), true), std::runtime_error);
    EXPECT_TRUE(all_clear(lent));
}

TEST_F(VisitorTest, PolymorphicCallbackDescends)
{
    struct Counter : TermVisitorCallback {
        int n = 0;
        int visit(const Term_ *t, bool pre) override
        {
            n += pre;
            return TermVisitorCallback::visit(t, pre);
        }
    } cb;
    TermVisitor<TermVisitorCallback> v(&cb);
    v.visit(app(app(x, y), app(x, y)), true);
    EXPECT_EQ(cb.n, 4);
}

TEST(TermText, DeepTermsAndTags)
{
    TermManager tm;
    const Type *s = tm.get_simple_type("S");
    const Term_ *t = tm.make_constant(tm.make_symbol("x", s));
    const Symbol *g = tm.make_symbol("g", tm.get_function_type({s}, s));
    const Term_ *shared = tm.make_uninterpreted_function(
        tm.make_symbol("h", tm.get_function_type({s, s}, s)), {t, t});
    EXPECT_EQ(shared->to_str(), "(h x x)");
    // A million nested applications: deep enough to overflow the call stack
    // of a recursive writer.
    for (int i = 0; i < 1000000; ++i) {
        t = tm.make_uninterpreted_function(g, {t});
    }
    EXPECT_EQ(t->to_str().size(), 1000000 * 4 + 1u);

    EXPECT_EQ(SymbolTag::to_str(SymbolTag::EQ), "SymbolTag::EQ");
    EXPECT_EQ(SymbolTag::to_str(SymbolTag::FP_ROUND_TO_INT), "SymbolTag::FP_ROUND_TO_INT");
    EXPECT_EQ(SymbolTag::to_str(SymbolTag::tag(81)), "SymbolTag::EXISTS");
    EXPECT_EQ(SymbolTag::to_str(SymbolTag::tag(82)), "");
}

// The order by unique id: a null first term counts as id 0, a null second
// term is never greater.
TEST_F(VisitorTest, TermOrderByIdWithNullEnds)
{
    EXPECT_TRUE(term_lt(x, y) != term_lt(y, x));
    EXPECT_EQ(term_lt(x, y), x->id < y->id);
    EXPECT_FALSE(term_lt(x, x));
    EXPECT_EQ(term_lt(nullptr, x), x->id > 0);
    EXPECT_FALSE(term_lt(x, nullptr));
    EXPECT_FALSE(term_lt(nullptr, nullptr));
}

} // namespace
