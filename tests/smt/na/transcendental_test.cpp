// exp, sin and pi through the environment: facts known by hand (every one
// of the unsatisfiable ones must be refuted; a satisfiable one may be
// answered unknown but never unsat), the confirmation of sat answers, and
// the refinement of pi.
#include "smt/api/environment.h"
#include "smt/na/nasolverinterface.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "tests/smt/logged_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>

namespace trux {
namespace {

int solve(const std::string &script)
{
    Configuration c;
    Environment env(&c, false);
    std::istringstream in("(declare-fun x () Real)(declare-fun y () Real)(declare-fun z () Real)" + script);
    env.assert_formula(env.from_smt2_script(in));
    // An undecided check fails with the theory's "unknown ..." message.
    try {
        return env.check();
    } catch (const Exception &e) {
        if (std::string(e.what()).rfind("unknown", 0) != 0) {
            throw;
        }
        return -1;
    }
}

struct Case {
    const char *script;
    int answer; // 0 unsat, 1 sat, 2 sat or unknown, 3 unsat or unknown
};

const Case cases[] = {
    // exp(x) >= 1 + x, exp(x) > 0, exp(0) = 1, monotonicity.
    {"(assert (< (exp x) (+ 1.0 x)))", 0},
    {"(assert (<= (exp x) 0.0))", 0},
    {"(assert (not (= (exp 0.0) 1.0)))", 0},
    {"(assert (and (< x y) (>= (exp x) (exp y))))", 0},
    {"(assert (and (> x 0.0) (<= (exp x) 1.0)))", 0},
    {"(assert (and (> (exp x) 2.75) (< x 1.0)))", 0},
    {"(assert (and (< (exp x) 2.7) (> x 1.0)))", 0},
    {"(assert (and (<= 0.0 x) (<= x 1.0) (> (exp x) (+ 1.0 (* 1.72 x)))))", 0},
    {"(assert (and (> (exp x) 2.0) (< x 1.0)))", 1},
    {"(assert (and (> (exp x) 7.3) (< x 2.0)))", 2},
    {"(assert (and (< (exp x) 0.1) (> x (- 3.0))))", 1},
    {"(assert (= (exp x) 1.0))", 2},
    // Irrational points: the refinement gives up instead of running on.
    {"(assert (= (exp x) 2.0))", 2},
    {"(assert (= (sin x) 0.5))", 2},
    // sin bounded by 1, odd around 0, sin x < x for x > 0.
    {"(assert (> (sin x) 1.0))", 0},
    {"(assert (< (sin x) (- 1.0)))", 0},
    {"(assert (and (> x 0.0) (>= (sin x) x)))", 0},
    {"(assert (and (= x 0.0) (not (= (sin x) 0.0))))", 0},
    {"(assert (and (< 0.0 x) (< x 3.0) (<= (sin x) 0.0)))", 0},
    {"(assert (and (< 0.0 x) (< x 0.5) (> (sin x) 0.48)))", 0},
    {"(assert (and (<= 1.0 x) (<= x 1.5) (< (sin x) 0.84)))", 0},
    {"(assert (and (> (sin x) 0.9) (< x 1.5)))", 2},
    // Tangents beyond pi/2 (a falling line): the line is drawn through the
    // enclosure of sin(c) with slopes on the safe side of cos(c) at every y,
    // so a point near c is never cut off (the sines below are all reached).
    {"(assert (and (> x 2.06) (< x 2.08) (> (sin x) 0.881707)))", 2},
    {"(assert (and (> x (- 2.4)) (< x (- 2.3)) (> (sin x) (- 0.676463))))", 2},
    {"(assert (and (> x (- 2.18)) (< x (- 2.16)) (< (sin x) (- 0.830383))))", 2},
    // Far from 0: the confirmation reduces the point by whole periods.
    {"(assert (and (> (sin x) 0.5) (> x 100.0)))", 1},
    {"(assert (and (< (sin x) (- 0.5)) (> x (- 1.0)) (< x 1.0)))", 1},
    // Arguments beyond pi, reduced by whole periods.
    {"(assert (and (= y (* 2.0 pi)) (> (sin y) 0.1)))", 0},
    {"(assert (and (= x (* 3.0 pi)) (not (= (sin x) 0.0))))", 0},
    {"(assert (and (> x 3.2) (< x 6.2) (> (sin x) 0.0)))", 0},
    {"(assert (and (> x 100.0) (< x 101.0) (> (sin x) 0.9)))", 0},
    {"(assert (and (> x 7.0) (< x 7.5) (>= (sin x) 1.0)))", 0},
    {"(assert (and (> x 7.0) (< x 8.0) (> (sin x) 0.5)))", 1},
    {"(assert (and (> x 10.0) (< (sin x) (- 0.99))))", 2},
    {"(assert (and (> x (- 8.0)) (< x (- 7.0)) (< (sin x) 0.0)))", 1},
    // The satisfiability check bounds a sine at its own argument's value:
    // the bounds at the shifted argument (moved by periods of the model's
    // pi) confirmed these unsatisfiable ones.
    {"(assert (and (> x 6.42) (< x 6.52) (< (sin x) 0.126)))", 3},
    {"(assert (and (> x 3.19) (< x 3.49) (> (sin x) (- 0.046))))", 3},
    {"(assert (and (> x 106.41) (< x 106.91) (< (sin x) (- 0.443))))", 3},
    // Two arguments a period apart: each is reduced on its own, so the
    // refinement may give up, but it must not claim sat.
    {"(assert (and (= y (+ x (* 2.0 pi))) (> (sin x) 0.5) (< (sin y) 0.4)))", 3},
    // pi.
    {"(assert (or (<= pi 3.14) (>= pi 3.15)))", 0},
    {"(assert (or (<= pi 3.14159) (>= pi 3.1416)))", 0},
    {"(assert (< pi 3.1415))", 0},
    {"(assert (and (< 3.14159 pi) (< pi 3.1416)))", 1},
    {"(assert (> (sin pi) 1.0))", 0},
    // The check knows sin(pi/2) = 1 and sin(-pi/2) = -1.
    {"(assert (= (sin (* 0.5 pi)) 1.0))", 1},
    {"(assert (= (sin (* (- 0.5) pi)) (- 1.0)))", 1},
    // Mixed with linear and polynomial constraints.
    {"(assert (and (= y (exp x)) (= z (exp y)) (< z 1.0)))", 0},
    {"(assert (and (>= x 1.0) (< (* (exp x) (exp x)) 7.0)))", 0},
    {"(assert (and (= (* x x) 2.0) (> (exp x) 5.0) (< x 1.5)))", 0},
    {"(assert (and (> (* x (exp y)) 10.0) (< y 1.0) (< x 2.0) (> x 0.0)))", 0},
    {"(assert (and (> (* x y) 2.0) (< (exp x) 3.0) (> x 0.5)))", 1},
};

TEST(Transcendental, HandKnownFacts)
{
    for (const Case &k : cases) {
        SCOPED_TRACE(k.script);
        int r = solve(k.script);
        if (k.answer == 0) {
            EXPECT_EQ(r, 0);
        } else if (k.answer == 1) {
            EXPECT_EQ(r, 1);
        } else if (k.answer == 2) {
            EXPECT_NE(r, 0);
        } else {
            EXPECT_NE(r, 1);
        }
    }
}

// With proofs on, every transcendental lemma carries its proof node: the
// refutations still hold and the exported proofs name the lemma kinds.
TEST(Transcendental, LemmaProofs)
{
    const struct {
        const char *script, *rule;
    } cases[] = {
        {"(assert (and (> x 3.2) (< x 6.2) (> (sin x) 0.0)))", "na-sin"},
        {"(assert (< (exp x) (+ 1.0 x)))", "na-exp"},
        {"(assert (or (<= pi 3.14) (>= pi 3.15)))", "na-pi-bound"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.script);
        Configuration c;
        c.proof_generation = true;
        Environment env(&c, false);
        std::istringstream in(std::string("(declare-fun x () Real)") + k.script);
        env.assert_formula(env.from_smt2_script(in));
        ASSERT_EQ(env.check(), 0);
        std::unique_ptr<ProofManager> pm(env.new_proof_manager());
        ASSERT_TRUE(pm);
        std::set<std::string> rules;
        std::vector<ExternalProof *> st{pm->get()};
        std::set<ExternalProof *> seen;
        while (!st.empty()) {
            ExternalProof *e = st.back();
            st.pop_back();
            if (!e || !seen.insert(e).second)
                continue;
            if (e->get_name())
                rules.insert(e->get_name());
            for (size_t i = 0; i < e->get_arity(); ++i)
                st.push_back(e->get_child(i));
        }
        EXPECT_TRUE(rules.count(k.rule));
    }
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// Model values are refused while exp, sin or pi terms are present: the
// answer stays sat, but the values of the transcendental terms (and of
// what the linear model alone does not settle) are not given.
TEST(Transcendental, ModelValuesRefused)
{
    const char *formulas[] = {
        "(and (> (exp x) 2.0) (< x 1.0) (= y 2.0))",
        "(and (< 3.14159 pi) (< pi 3.1416))",
    };
    for (const char *f : formulas) {
        SCOPED_TRACE(f);
        Configuration c;
        c.model_generation = true;
        Environment env(&c, false);
        std::istringstream in(std::string("(declare-fun x () Real)(declare-fun y () Real)(assert ") + f + ")");
        env.assert_formula(env.from_smt2_script(in));
        ASSERT_EQ(env.check(), 1);
        for (const char *e : {"(exp x)", "pi", "(+ pi 1.0)"}) {
            try {
                env.get_model_value(env.from_smt2(e));
                ADD_FAILURE() << e << " got a value";
            } catch (const Exception &ex) {
                EXPECT_STREQ(ex.what(), "unimplemented: model generation with transcendental functions") << e;
            }
        }
    }
}

// Top-level propagation replaces x1 by exp(y) before any theory sees the
// exp term: the value of x1 is then exp at the value of y, exact only at
// 0 and refused elsewhere (it was read as 0 for every y).
TEST(Transcendental, ModelValuesOfPropagatedTerms)
{
    struct Row {
        const char *y;
        const char *x1; // expected value; null: refused
    } rows[] = {{"(= y 0.0)", "1"}, {"(= y 1.0)", nullptr}, {"(= y 0.5)", nullptr},
                {"(= y (- 1.0))", nullptr}, {"(> y 0.0)", nullptr}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.y);
        Configuration c;
        c.model_generation = true;
        Environment env(&c, false);
        std::istringstream in(std::string("(declare-fun x1 () Real)(declare-fun y () Real)"
                                          "(assert (= x1 (exp y)))(assert ") + r.y + ")");
        env.assert_formula(env.from_smt2_script(in));
        ASSERT_EQ(env.check(), 1);
        for (const char *e : {"x1", "(exp y)"}) {
            try {
                const Term_ *v = env.get_model_value(env.from_smt2(e));
                EXPECT_TRUE(r.x1 && v->to_str() == r.x1) << e << " = " << v->to_str();
            } catch (const Exception &ex) {
                EXPECT_FALSE(r.x1) << e << ": " << ex.what();
                EXPECT_STREQ(ex.what(), "unimplemented: model generation with transcendental functions") << e;
            }
        }
        if (r.x1) {
            EXPECT_EQ(env.get_model_value(env.from_smt2("(sin y)"))->to_str(), "0");
        }
    }
}

// The trace of the satisfiability check: the literals it leaves out, and
// the bounds of each transcendental term, strict for an enclosure and
// non-strict for an exact value (exp at 0 is 1).
TEST(Transcendental, SatisfiabilityCheckTrace)
{
    Configuration c;
    c.verbosity = 4;
    c.debug.log_sections = {"NA"};
    std::string text;
    EXPECT_NE(zelk_test::logged_check(c,
                                      "(declare-sort U 0)(declare-fun u () U)(declare-fun w () U)"
                                      "(declare-fun x () Real)(declare-fun y () Real)"
                                      "(assert (and (not (= u w)) (= x 0.0) (> (exp x) 0.5) (> (exp y) 2.0) (< y 1.0)))",
                                      text),
              0);
    EXPECT_NE(text.find("NTA - Ignoring irrelevant constraint: (not (`=_U` u w))"), std::string::npos) << text;
    // Integer equalities are left out as well; integer terms stay free.
    std::string itext;
    EXPECT_NE(zelk_test::logged_check(c,
                                      "(declare-fun i () Int)(declare-fun j () Int)(declare-fun y () Real)"
                                      "(assert (and (or (= i (* 2 j)) (> y 5.0)) (> (exp y) 2.0) (< y 1.0)))",
                                      itext),
              0);
    EXPECT_NE(itext.find("NTA - Ignoring irrelevant constraint: (`=_int` (`+_int` i (`*_int` -2 j)) 0)"), std::string::npos)
        << itext;
    EXPECT_NE(text.find("NTA - adding bounds: 1 <= (`exp` 0) <= 1"), std::string::npos) << text;
    EXPECT_NE(text.find(" < (`exp` "), std::string::npos) << text;
}

// The log of the refinement loop: each check opens with its line, every
// refined term is announced with its kind of pass and answered with its
// count, and a check that made lemmas closes with their number.
TEST(Transcendental, RefinementLoopLog)
{
    Configuration c;
    c.verbosity = 4;
    c.debug.log_sections = {"NA"};
    std::string text;
    EXPECT_EQ(zelk_test::logged_check(c, "(declare-fun x () Real)(assert (< (exp x) (+ 1.0 x)))", text), 0);
    for (const char *line : {"NTA - checking consistency of transcendental functions\n",
                             "NTA - performing basic refinement for (`exp` x)\n", "NTA -   got 1 refinement lemmas\n",
                             "NTA - generated 1 refinement lemmas\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // pi outside its bounds is refined first.
    std::string pitext;
    EXPECT_EQ(zelk_test::logged_check(c, "(assert (< pi 3.0))", pitext), 0);
    EXPECT_NE(pitext.find("NTA - refining violated bounds for `pi`\n"), std::string::npos) << pitext;
    // A bounds pass that finds nothing for a term raises its precision.
    std::string btext;
    EXPECT_NE(zelk_test::logged_check(c, "(declare-fun x () Real)(assert (and (> (exp x) 7.3) (< x 2.0)))", btext), 0);
    EXPECT_NE(btext.find("NTA - performing bounds refinement for (`exp` x)\n"), std::string::npos) << btext;
}

} // namespace
} // namespace trux
