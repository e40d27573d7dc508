// Free coder: which terms become proxies (the per-theory tests), the
// restoration of definitions when a free input is mentioned again, the
// backtracking journal, and the meaning of the result checked by z3: the
// result implies that some values of the eliminated inputs satisfy the
// input, and the input implies the result for some values of the proxies.
#include "smt/preprocessing/freecoder.h"

#include "smt/preprocessing/prep_fixture.h"
#include "smt/termsimplifications/termoracle.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace trux {
namespace {

struct FcFixture : PrepFixture {
    bool has_proxy(const Term_ *t)
    {
        return mgr.signature->get_symbol((".free_" + std::to_string(t->id) + "_").c_str()) != nullptr;
    }
    const Term_ *session(FreeCoder &fc, const Term_ *f)
    {
        fc.open_session();
        const Term_ *r = fc(f);
        const Term_ *restored = nullptr;
        fc.close_session(restored);
        return mgr.make_and(r, restored);
    }
};

// Each case: a term T in a formula where u8, u occur twice (so they are not
// free) and every other constant occurs once.
TEST_F(FcFixture, WhichTermsAreReplaced)
{
    struct Case {
        const char *term;
        bool replaced;
    } bv_cases[] = {
        {"(bvadd x8 u8)", true},   {"(bvadd u8 x8)", true},   {"(bvsub u8 x8)", true},
        {"(bvadd x8 x8)", false},  {"(bvxor x8 x8)", false},  {"(bvmul x8 3:8)", true},
        {"(bvmul 3:8 x8)", true},  {"(bvmul x8 2:8)", false}, {"(bvmul x8 y8)", true},
        {"(bvmul x8 x8)", false},  {"(bvmul x8 u8)", false},  {"(ite p y8 u8)", true},
        {"(ite (bvult u8 2:8) x8 u8)", false}, {"(bvurem x8 y8)", false}, {"(bvnot x8)", true},
        {"((_ extract 7 0) ((_ zero_extend 8) x8))", false},
    };
    for (const Case &c : bv_cases) {
        SCOPED_TRACE(c.term);
        FreeCoder fc(&mgr, &stack);
        const Term_ *t = P(c.term);
        const Term_ *f = P(std::string("(and (bvult u8 1:8) (= ") + c.term + " (bvadd u8 u8)))");
        (void)session(fc, f);
        EXPECT_EQ(has_proxy(t), c.replaced);
    }
    Case bool_cases[] = {
        {"(bvult x8 7:8)", true}, {"(bvslt 7:8 x8)", true}, {"(bvult x8 y8)", true},
        {"(bvult x8 u8)", false}, {"(= x8 u8)", true},      {"(= i (+ k 1))", false},
        {"(iff p q)", false},     {"(and p q)", true},      {"(or p (bvult u8 3:8))", false},
    };
    for (const Case &c : bool_cases) {
        SCOPED_TRACE(c.term);
        FreeCoder fc(&mgr, &stack);
        const Term_ *t = P(c.term);
        const Term_ *f = P(std::string("(and (and (bvult u8 1:8) (<= k 3)) (or ") + c.term + " (bvult 5:8 u8)))");
        (void)session(fc, f);
        EXPECT_EQ(has_proxy(t), c.replaced);
    }
}

TEST_F(FcFixture, ArrayReadsAndWrites)
{
    FreeCoder fc(&mgr, &stack);
    const Term_ *rd = P("(select A j)");
    (void)session(fc, P("(and (<= j 1) (= (select A j) 5))"));
    EXPECT_TRUE(has_proxy(rd));
    FreeCoder fc2(&mgr, &stack);
    const Term_ *wr = P("(store B i k)");
    (void)session(fc2, P("(= (select (store B i k) 1) 5)"));
    EXPECT_TRUE(has_proxy(wr));
    // A write of a fixed element holds it at its index: it cannot take
    // every array value (the write was replaced, and an unsatisfiable
    // formula answered sat).
    FreeCoder fc3(&mgr, &stack);
    const Term_ *fixed = P("(store B i 1)");
    (void)session(fc3, P("(= (select (store B i 1) 1) 5)"));
    EXPECT_FALSE(has_proxy(fixed));
}

TEST_F(FcFixture, WholeFormulaAndNothingToDo)
{
    FreeCoder fc(&mgr, &stack);
    const Term_ *cmp = P("(bvult x8 y8)");
    const Term_ *r = session(fc, cmp);
    EXPECT_EQ(r->arity(), 0u); // the Boolean proxy of the comparison
    ASSERT_FALSE(stack.begin() == stack.end());
    EXPECT_EQ((*stack.begin())->src(), r);
    EXPECT_EQ((*stack.begin())->dst(), cmp);
    EXPECT_TRUE((*stack.begin())->is_adhoc());
    EXPECT_TRUE(fc.is_proxy_for_unconstrained_term(r));
    // x8 and y8 are mentioned again: they are no longer free, and the
    // comparison's definition comes back.
    const Term_ *again = P("(bvult y8 x8)");
    EXPECT_EQ(session(fc, again), mgr.make_and(again, mgr.make_iff(cmp, r)));
    EXPECT_FALSE((*stack.begin())->is_active());
    // A formula over known constants only, with nothing to restore, stays.
    const Term_ *third = P("(bvult x8 3:8)");
    EXPECT_EQ(session(fc, third), third);
    // A constant found free is a free input even where its parent stays.
    FreeCoder fc2(&mgr, &stack);
    const Term_ *kept = P("(and (bvult x8 u8) (bvult u8 1:8))");
    EXPECT_EQ(session(fc2, kept), kept);
    EXPECT_TRUE(fc2.is_proxy_for_unconstrained_term(P("x8")));
    EXPECT_FALSE(fc2.is_proxy_for_unconstrained_term(P("u8")));
}

TEST_F(FcFixture, RestorationAcrossSessionsKeepsTheConjunction)
{
    FreeCoder fc(&mgr, &stack);
    const Term_ *f1 = P("(and (= (bvadd x8 u8) 7:8) (bvult u8 9:8))");
    const Term_ *r1 = session(fc, f1);
    const Term_ *sum = P("(bvadd x8 u8)");
    EXPECT_TRUE(has_proxy(sum));
    const Term_ *f2 = P("(= x8 5:8)");
    const Term_ *r2 = session(fc, f2);
    EXPECT_NE(r2, f2); // the restored definitions come with it
    // Every step whose definition was restored is inactive now.
    for (auto it = stack.begin(); it != stack.end(); ++it) {
        if ((*it)->src() == mgr.make_constant(mgr.signature->get_symbol((".free_" + std::to_string(sum->id) + "_").c_str()))) {
            EXPECT_FALSE((*it)->is_active());
        }
    }
    if (!testing::Z3Batch::available()) return;
    testing::Z3Batch z3;
    std::vector<const Term_ *> proxies;
    for (auto it = stack.begin(); it != stack.end(); ++it) proxies.push_back((*it)->src());
    const Term_ *in = mgr.make_and(f1, f2), *out = mgr.make_and(r1, r2);
    z3.add_valid(mgr, mgr.make_or(mgr.make_not(out), in), {}, "result implies input");
    z3.add_valid(mgr, mgr.make_or(mgr.make_not(in), out), proxies, "input implies result");
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
}

// A formula that is one Boolean constant constrains that constant: it
// stops being free, and the definitions that relied on its freedom come
// back. Otherwise "(and (not p) q)" then "p" collapses to a proxy and p,
// and "p" then "(not p)" to p and a proxy: both satisfiable, both really
// unsatisfiable.
TEST_F(FcFixture, LoneConstantFormulaConstrainsItsConstant)
{
    const Term_ *p = P("p");
    struct Case {
        const char *first, *second;
    } cases[] = {{"(and (not p) q)", "p"}, {"p", "(not p)"}};
    std::vector<const Term_ *> conj;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.second);
        RewriteStack st;
        FreeCoder fc(&mgr, &st);
        fc.open_session();
        const Term_ *r1 = fc(P(c.first));
        const Term_ *side = nullptr;
        fc.close_session(side);
        r1 = mgr.make_and(r1, side);
        EXPECT_FALSE(fc.has_not_previously_appeared(p));
        const Term_ *f2 = P(c.second);
        fc.open_session();
        const Term_ *r2 = fc(f2);
        fc.close_session(side);
        r2 = mgr.make_and(r2, side);
        if (std::string(c.first) == "p") {
            EXPECT_EQ(r2, f2); // p is known: nothing below it is free
        } else {
            EXPECT_NE(r2, f2); // the dropped definitions come back
            for (auto it = st.begin(); it != st.end(); ++it) EXPECT_FALSE((*it)->is_active());
        }
        conj.push_back(mgr.make_and(r1, r2));
    }
    if (!testing::Z3Batch::available()) return;
    testing::Z3Batch z3;
    for (const Term_ *t : conj) z3.add_valid(mgr, mgr.make_not(t), {}, "unsatisfiable");
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
}

// The summary lines of a call, through a logger the coder does not own
// (it outlives the coder and stays usable).
TEST_F(FcFixture, LogsWhatEachCallReplaces)
{
    std::ostringstream out;
    Logger logger;
    logger.set_stream(&out);
    logger.set_verbosity(2);
    logger.enable_section("FREECODER");
    {
        FreeCoder fc(&mgr, &stack);
        fc.set_logger(&logger);
        const Term_ *cmp = P("(bvult x8 y8)");
        const Term_ *r = session(fc, cmp);
        std::string text = out.str();
        EXPECT_NE(text.find("FREECODER - " + cmp->to_shallow_str() + " (" + std::to_string(cmp->id) +
                            ") is replaceable \n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("FREECODER - x8 is a free child responsible for this ..\n"), std::string::npos) << text;
        // Three distinct subterms, each visited before and after its arguments.
        EXPECT_NE(text.find("FREECODER - We can replace 1 / 6 ..\nFREECODER - We can replace: \nFREECODER - " +
                            r->to_str() + " <== " + cmp->to_shallow_str() + "\n"),
                  std::string::npos)
            << text;
        // Known constants only: nothing is replaced.
        out.str("");
        const Term_ *again = P("(bvult x8 3:8)");
        fc.open_session();
        EXPECT_EQ(fc(again), again);
        EXPECT_NE(out.str().find("FREECODER - We can replace 0 / 6 ..\n"), std::string::npos) << out.str();
    }
    logger("FREECODER") << loglevel(2) << "after" << endlog;
    EXPECT_NE(out.str().find("after"), std::string::npos);
}

TEST_F(FcFixture, RandomFormulasKeepTheirMeaning)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    const char *cases[] = {
        "(and (= (bvadd x4 u4) 7:4) (bvult u4 9:4))",
        "(and (bvult (bvmul x4 3:4) (bvadd y4 u4)) (= u4 (bvnot w4)))",
        "(or (= (concat x4 y4) (concat u4 u4)) (and p (bvslt u4 2:4)))",
        "(and (= (ite p x4 y4) (bvneg u4)) (not (= u4 0:4)))",
        "(and (bvule (bvand x4 y4) u4) (bvult u4 3:4))",
        "(and (= ((_ extract 1 0) x4) ((_ extract 1 0) u4)) (= (bvor u4 y4) 15:4))",
    };
    testing::Z3Batch z3;
    for (const char *c : cases) {
        RewriteStack st;
        FreeCoder fc(&mgr, &st);
        const Term_ *f = P(c);
        const Term_ *r = session(fc, f);
        std::vector<const Term_ *> proxies, inputs;
        for (auto it = st.begin(); it != st.end(); ++it) proxies.push_back((*it)->src());
        for (auto &kv : fc.proxied) {
            if (kv.first == kv.second) inputs.push_back(kv.first);
        }
        // Every model of the result extends to one of the input (the free
        // inputs chosen anew), and every model of the input gives one of the
        // result (proxies chosen as the replaced terms).
        z3.add_valid(mgr, mgr.make_or(mgr.make_not(r), f), inputs, std::string("sound ") + c);
        z3.add_valid(mgr, mgr.make_or(mgr.make_not(f), r), proxies, std::string("complete ") + c);
        EXPECT_FALSE(proxies.empty()) << c;
    }
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
}

TEST_F(FcFixture, PopMakesInputsFreshAgain)
{
    FreeCoder fc(&mgr, &stack);
    stack.push_backtrack_point();
    fc.push_backtrack_point();
    const Term_ *f = P("(bvult x8 y8)");
    EXPECT_NE(session(fc, f), f);
    stack.pop_backtrack_point();
    fc.pop_backtrack_point();
    EXPECT_TRUE(fc.replaceable.empty());
    EXPECT_TRUE(fc.previously_appeared.empty());
    // Free again after the pop.
    EXPECT_NE(session(fc, f), f);
    // A declaration over an earlier proxy is withdrawn too (the term stored
    // for its proxy is the rebuilt one, not the declared one).
    fc.push_backtrack_point();
    const Term_ *nested = P("(and (= (bvadd w8 u8) 7:8) (bvult u8 9:8))");
    EXPECT_NE(session(fc, nested), nested);
    // The earlier comparison; the sum (w8 free); the equality; then, with
    // the sum gone, u8 is free under its comparison; and the conjunction.
    EXPECT_EQ(fc.replaceable.size(), 5u);
    fc.pop_backtrack_point();
    EXPECT_EQ(fc.replaceable.size(), 1u);
    // A pop of an empty level touches only its mark.
    fc.push_backtrack_point();
    size_t before = fc.previously_appeared.size();
    fc.pop_backtrack_point();
    EXPECT_EQ(fc.previously_appeared.size(), before);
}

} // namespace
} // namespace trux
