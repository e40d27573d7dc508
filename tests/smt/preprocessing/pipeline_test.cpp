// The preprocessing stages chained as a solver environment runs them on
// every assertion (partial negation normal form, top-level propagation, the
// free coder with its restored definitions, the preprocessing normaliser,
// the polarity checker, the constraint encoder), with backtrack points
// pushed and popped in between. After every assertion the conjunction of
// the preprocessed formulas must be satisfiable exactly when the
// conjunction of the asserted ones is; z3 decides both.
#include "smt/preprocessing/constraintencoder.h"
#include "smt/preprocessing/freecoder.h"
#include "smt/preprocessing/nnfgenerator.h"
#include "smt/preprocessing/normalizer.h"
#include "smt/terms/polaritychecker.h"
#include "smt/preprocessing/rewritestack.h"
#include "smt/preprocessing/toplevelpropagator.h"
#include "smt/termsimplifications/termoracle.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace trux {
namespace {

using testing::SimpFixture;

// One environment's preprocessing pipeline and assertion stack.
struct Pipeline {
    // A reference, so the terms of a pipeline belong to the caller's manager and stay valid after
    // the pipeline is gone; the queued z3 checks of earlier rounds use the same manager.
    TermManager &mgr;
    Configuration cfg;
    // Declared before tp, fc and enc, which are given its address: members are built in this order
    // and destroyed in reverse, so the stack outlives them.
    RewriteStack stack;
    NNFGenerator nnf;
    ToplevelPropagator tp;
    FreeCoder fc;
    TermNormalizer norm;
    PolarityChecker pol;
    ConstraintEncoder enc;
    // Per level: the asserted formulas and what preprocessing made of them.
    std::vector<std::vector<const Term_ *>> inputs{{}}, outputs{{}};

    // Static because the constructor calls it while the members are still being initialised.
    static ConstraintEncoder::config enc_config()
    {
        ConstraintEncoder::config c;
        c.ite_simplification = true;
        c.div_by_zero_uf = true;
        return c;
    }
    Pipeline(TermManager &m, int mask)
        : mgr(m), nnf(&m), tp(&m, &stack, false, true, true), fc(&m, &stack), norm(&m), pol(&m),
          enc(&m, enc_config(), &stack)
    {
        // As in the normalizer tests, the mask must be stored before the rules are registered.
        cfg.preprocessor.simplification = mask;
        register_preprocessing_normalizations(&cfg, &norm, &stack);
    }

    // The order of the stages matters. The free coder's session spans propagation and coding, and
    // the definitions it hands back on closing are conjoined before the normalizer runs, so that
    // the later stages process them as well.
    void assert_formula(const Term_ *f)
    {
        // Stored before the first stage, so that the check compares with the formula as asserted.
        inputs.back().push_back(f);
        const Term_ *g = nnf.apply_partial(f);
        fc.open_session();
        g = tp(g, 0);
        g = fc(g);
        // close_session has to set this, since the value goes straight into make_and.
        const Term_ *restored = nullptr;
        fc.close_session(restored);
        g = mgr.make_and(g, restored);
        g = norm(g);
        // Signs are recorded for the normalized formula, before the encoder turns it into the
        // final output.
        pol.add_formula(g);
        g = enc(g);
        outputs.back().push_back(g);
    }
    // The four stages that keep a trail are marked together with a new level of inputs and
    // outputs. If one mark were left out, the next pop would take that stage back too far.
    void push()
    {
        stack.push_backtrack_point();
        tp.push_backtrack_point();
        fc.push_backtrack_point();
        pol.push_backtrack_point();
        inputs.emplace_back();
        outputs.emplace_back();
    }
    // Must pair with an earlier push: the first level is the base, and without it assert_formula
    // would call back on an empty vector.
    void pop()
    {
        // The encoder has no backtrack points and is reset against the stack instead, while the
        // steps of the closing level are still on it.
        enc.reset(&stack);
        stack.pop_backtrack_point();
        tp.pop_backtrack_point();
        fc.pop_backtrack_point();
        pol.pop_backtrack_point();
        inputs.pop_back();
        outputs.pop_back();
    }
    const Term_ *conj(const std::vector<std::vector<const Term_ *>> &levels)
    {
        // Starting from true makes a state without assertions count as satisfiable on both sides.
        const Term_ *c = mgr.true_term;
        for (auto &l : levels) {
            for (const Term_ *f : l) c = mgr.make_and(c, f);
        }
        return c;
    }
};

// Writes random formulas over a small set of names, so that variables recur and both substitutions
// and conflicts are likely. Nested calls get a smaller depth and depth 0 yields a leaf, which
// bounds the recursion.
struct Gen {
    std::mt19937 rng;
    explicit Gen(unsigned seed) : rng(seed) {}
    // Gives 0 to n - 1; n must be positive.
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    std::string ivar() { return std::string(1, "xyzw"[pick(4)]); }
    std::string bvar() { return std::string(1, "pq"[pick(2)]); }
    std::string bv() { return std::string(1, "xyuw"[pick(4)]) + "4"; }
    std::string iterm(int d)
    {
        // pick(3) is non-zero in two cases of three, so leaves are mostly variables; the numerals
        // run from -2 to 2.
        if (d == 0) return pick(3) ? ivar() : std::to_string(pick(5) - 2);
        switch (pick(5)) {
        case 0: return "(+ " + iterm(d - 1) + " " + iterm(d - 1) + ")";
        case 1: return "(* " + std::to_string(pick(3) - 1) + " " + iterm(d - 1) + ")";
        case 2: return "(ite " + batom(d - 1) + " " + iterm(d - 1) + " " + iterm(d - 1) + ")";
        default: return iterm(0);
        }
    }
    std::string bvterm(int d)
    {
        // The numerals cover 0 to 15, the whole range of four bits. Zero is among them, so bvudiv
        // also meets zero divisors.
        if (d == 0) return pick(3) ? bv() : std::to_string(pick(16)) + ":4";
        switch (pick(7)) {
        case 0: return "(bvadd " + bvterm(d - 1) + " " + bvterm(d - 1) + ")";
        case 1: return "(bvmul 3:4 " + bvterm(d - 1) + ")";
        case 2: return "(bvudiv " + bvterm(d - 1) + " " + bvterm(d - 1) + ")";
        case 3: return "(ite " + batom(d - 1) + " " + bvterm(d - 1) + " " + bvterm(d - 1) + ")";
        case 4: return "(bvnot " + bvterm(d - 1) + ")";
        default: return bvterm(0);
        }
    }
    // The cases are shaped for the stages: 0 and 2 put a lone variable on one side, which
    // propagation can solve; 4 compares the count of p and q with 0, 1 or 2, which suits the
    // pseudo-Boolean rules; 5 ties a Boolean variable to a bound.
    std::string batom(int d)
    {
        switch (pick(8)) {
        case 0: return "(= " + ivar() + " " + iterm(d) + ")";
        case 1: return "(<= " + iterm(d) + " " + iterm(d) + ")";
        case 2: return "(= " + bv() + " " + bvterm(d) + ")";
        case 3: return "(bvult " + bvterm(d) + " " + bvterm(d) + ")";
        case 4: return "(<= (+ (ite p 1 0) (ite q 1 0)) " + std::to_string(pick(3)) + ")";
        case 5: return "(iff " + bvar() + " (<= " + iterm(d) + " 0))";
        default: return bvar();
        }
    }
    std::string formula(int d)
    {
        if (d == 0) return batom(1);
        switch (pick(4)) {
        case 0: return "(and " + formula(d - 1) + " " + formula(d - 1) + ")";
        case 1: return "(or " + formula(d - 1) + " " + formula(d - 1) + ")";
        case 2: return "(not " + formula(d - 1) + ")";
        // Together with case 0 this makes half of the outcomes conjunctions, which is where
        // top-level equations can be picked up.
        default: return "(and " + batom(1) + " " + formula(d - 1) + ")";
        }
    }
};

TEST(PreprocessingPipeline, AssertionsStayEquisatisfiableAcrossBacktracking)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    SimpFixture fx;
    TermManager &mgr = fx.mgr;
    for (const char *n : {"x", "y", "z", "w"}) mgr.make_symbol(n, mgr.int_type);
    mgr.simplification_enabled = true;
    testing::Z3Batch z3;
    std::vector<std::string> labels;
    Gen g(2024);
    int changed = 0;
    for (int round = 0; round < 40; ++round) {
        // Odd rounds use 55, which is 63 without the 8 of the global conjunction rules, so the
        // later stages also see contradictions that those rules would have removed.
        Pipeline env(mgr, round % 2 ? 55 : 63);
        std::string trace;
        for (int step = 0; step < 5; ++step) {
            // Zero pushes, one pops if a level is open, and the other numbers assert; a pop with
            // no open level also turns into an assertion.
            int action = g.pick(6);
            if (action == 0) {
                env.push();
                trace += " push";
                // A push changes neither conjunction, so no check is queued for it.
                continue;
            }
            if (action == 1 && env.inputs.size() > 1) {
                env.pop();
                trace += " pop";
            } else {
                std::string text = g.formula(2);
                env.assert_formula(fx.parse(text, true));
                changed += env.outputs.back().back() != env.inputs.back().back();
                trace += " assert " + text;
            }
            // Input and output are queued in this order for one label; the loop below finds them
            // again as answers 2 * i and 2 * i + 1. A pop is checked too, which tests the restored
            // state.
            z3.add_check(mgr, env.conj(env.inputs), "input");
            z3.add_check(mgr, env.conj(env.outputs), "output");
            labels.push_back("round " + std::to_string(round) + ":" + trace);
        }
    }
    std::vector<std::string> answers = z3.run_answers();
    ASSERT_EQ(answers.size(), 2 * labels.size());
    int decided = 0;
    for (size_t i = 0; i < labels.size(); ++i) {
        const std::string &a = answers[2 * i], &b = answers[2 * i + 1];
        // Another answer, such as unknown, stops the test, because two equal unknowns would pass
        // the comparison below.
        ASSERT_TRUE(a == "sat" || a == "unsat") << labels[i] << ": " << a;
        EXPECT_EQ(a, b) << labels[i];
        decided += a == "unsat";
    }
    EXPECT_GT(decided, 0); // the generator reaches unsatisfiable conjunctions too
    EXPECT_GT(changed, 40); // and preprocessing has work to do
}

} // namespace
} // namespace trux
