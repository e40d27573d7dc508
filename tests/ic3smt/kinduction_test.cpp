// K-induction (mode 6): verdicts, trace shapes, depths reached, the bound
// of bmc.max_k, statistics, and the search over the implicit abstraction.
#include "ic3smt/bmc.h"
#include "ic3smt/kinduction.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "ic3smt/witnesschecker.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <algorithm>

namespace trux::ic3::testing {
namespace {

std::string system(const std::string &decls, const std::string &init, const std::string &trans,
                   const std::string &prop)
{
    return decls + "(define-fun .init () Bool (! " + init + " :init true))\n(define-fun .trans () Bool (! " + trans +
           " :trans true))\n(define-fun .prop () Bool (! " + prop + " :invar-property 0))\n";
}

const char *one_int = "(declare-fun x () Int)(declare-fun x.next () Int)(define-fun .sv.x () Int (! x :next x.next))";

class KInductionTest : public Ic3Fixture {
protected:
    std::string stat(const std::string &name)
    {
        for (const auto &s : env->stats())
            if (s.first == name) return s.second;
        return "";
    }
};

struct Bounds : Prover::SearchBoundCallback {
    mutable std::vector<int> seen;
    bool operator()(int bound) const override
    {
        seen.push_back(bound);
        return true;
    }
};

TEST_F(KInductionTest, DepthsVerdictsAndTraces)
{
    struct Row {
        const char *name;
        std::string init, trans, prop;
        int verdict;  // 1 holds, 0 violated, -1 unknown
        const char *reached_k;
        int cex_states;
        bool simple_paths;
    } rows[] = {
        // Violated at once: the base case of depth 0.
        {"initial violation", "(= x 5)", "(= x.next x)", "(< x 5)", 0, "0", 1, false},
        // Inductive though not valid: depth 0's step case fails (no pair to
        // compare), depth 1 proves it.
        {"inductive", "(= x 0)", "(= x.next (ite (< x 3) (+ x 1) x))", "(<= x 3)", 1, "1", 0, false},
        // A self-loop at the unreachable 1 leads to the bad 2: only a simple
        // path (no repeated state) excludes 1, 1, 2 at depth 2.
        {"simple path", "(= x 0)",
         "(and (<= 0 x) (<= x 2) (<= 0 x.next) (<= x.next 2) (=> (= x 0) (= x.next 0)) (=> (= x 1) (or (= x.next 1) (= x.next 2)))"
         " (=> (= x 2) (= x.next 2)))",
         "(not (= x 2))", 1, "2", 0, true},
        // True but never k-inductive: distinct good states -k-1 .. -2 lead to
        // the bad -1 at every depth.
        {"unbounded below", "(= x 0)", "(= x.next (+ x 1))", "(not (= x (- 1)))", -1, "4", 0, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        load(system(one_int, row.init, row.trans, row.prop));
        env->set_option("bmc.max_k", "3");
        // Registered, but the bound is bmc.max_k's.
        env->set_option("kind.max_k", "1");
        Bounds cb;
        env->set_search_bound_callback(&cb);
        env->initialize(6);
        if (row.verdict < 0) {
            EXPECT_THROW(env->prove(0), Prover::error);
            EXPECT_EQ(cb.seen, (std::vector<int>{0, 1, 2, 3}));
        } else {
            EXPECT_EQ(env->prove(0), row.verdict == 1);
        }
        EXPECT_EQ(stat("reached_k"), row.reached_k);
        EXPECT_EQ(stat("num_simple_path_path_constraints") != "0", row.simple_paths);
        if (row.verdict == 0) {
            const Witness &w = env->witness();
            EXPECT_EQ(static_cast<int>(w.size()), row.cex_states);
            EXPECT_TRUE(WitnessChecker(&env->model(), IC3SolverFactory::get("parvend")).check_unsafe(0, w));
        }
        if (row.verdict == 1) {
            // A k-inductive property comes with no inductive invariant:
            // the witness is an empty clause list.
            EXPECT_TRUE(env->witness().empty());
        }
        // The prover's own list (the environment appends its figures).
        std::vector<std::string> names;
        for (const auto &s : env->stats()) names.push_back(s.first);
        names.resize(std::min<size_t>(names.size(), 5));
        EXPECT_EQ(names, (std::vector<std::string>{"reached_k", "num_simple_path_path_constraints", "solve_init_time",
                                                   "solve_step_time", "prove_time"}));
    }
}

// Liveness properties are refused; a counterexample lists the values of
// the uninterpreted-function applications as the model writes them.
TEST_F(KInductionTest, LivenessRefusedAndFunctionValuesInTraces)
{
    load(std::string(one_int) + "(define-fun .init () Bool (! (= x 0) :init true))"
         "(define-fun .trans () Bool (! (= x.next x) :trans true))"
         "(define-fun .p () Bool (! (= x 0) :live-property 0))");
    env->initialize(6);
    try {
        env->prove(0);
        ADD_FAILURE() << "a liveness property was accepted";
    } catch (Prover::error &e) {
        EXPECT_STREQ(e.what(), "K-induction engine supports only INVAR properties");
    }
    // f(x) with f(0) = 7: x is 7 after one step. K-induction reports the
    // application as the model writes it, BMC over its argument's value.
    const Term_ *x = ivar("x"), *xn = ivar("x.next");
    if (!tm->signature->get_symbol("f")) tm->make_symbol("f", tm->get_function_type({tm->int_type}, tm->int_type));
    const Term_ *f0 = parse("(f 0)"), *fx = parse("(f x)");
    TransitionSystem ts(tm);
    ts.add_state_var(x, xn);
    ts.set_init(tm->make_and(parse("(= x 0)"), tm->make_equal(f0, tm->make_number(7))));
    ts.set_trans(tm->make_equal(xn, fx));
    ts.add_property(parse("(not (= x 7))"), Property::INVARIANT);
    ModelManager m(tm);
    m.init(ts);
    OptionsManager opts;
    opts.update_options(m.features());
    auto applications = [&](const Cube &c) {
        std::vector<const Term_ *> out;
        for (const TheoryLit &l : c) {
            const Term_ *a = l.atom();
            if (!l.negated() && a->arity() == 2 && tm->is_uninterpreted_function(a->children[0]->symbol)) {
                out.push_back(a->children[0]);
            }
        }
        std::sort(out.begin(), out.end(), [](const Term_ *u, const Term_ *v) { return u->id < v->id; });
        return out;
    };
    KInductionProver kind(nullptr, &m, &opts);
    ASSERT_EQ(kind.prove(0), l_False);
    Witness w;
    EXPECT_EQ(kind.get_counterexample_trace(w), -1);
    ASSERT_EQ(w.size(), 2u);
    // Step 0: f(0), only in the initial formula, and f(x) of the transition.
    EXPECT_EQ(applications(w[0]), (std::vector<const Term_ *>{f0, fx}));
    EXPECT_EQ(applications(w[1]), (std::vector<const Term_ *>{fx}));
    BmcProver bmc(nullptr, &m, &opts);
    ASSERT_EQ(bmc.prove(0), l_False);
    w.clear();
    EXPECT_EQ(bmc.get_counterexample_trace(w), -1);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(applications(w[0]), (std::vector<const Term_ *>{f0, f0}));
    EXPECT_EQ(applications(w[1]), (std::vector<const Term_ *>{parse("(f 7)")}));
}

// A base case the solver leaves undecided ends the search without a
// verdict: x = ln 3 lies in [0, 2] and violates the property, so reading
// the undecided answer as "no path" would prove a violated property.
TEST_F(KInductionTest, UndecidedBaseCaseGivesNoVerdict)
{
    load(system("(declare-fun x () Real)(declare-fun x.next () Real)(define-fun .sv.x () Real (! x :next x.next))",
                "(and (<= 0.0 x) (<= x 2.0))", "(= x.next x)", "(not (= (exp x) 3.0))"));
    env->set_option("bmc.max_k", "3");
    env->initialize(6);
    EXPECT_THROW(env->prove(0), Prover::error);
    EXPECT_EQ(stat("reached_k"), "0");
}

// A step case over exp and sin that the solver can neither refute nor
// confirm ends the search without a verdict: from x = 1, y = 2 with
// x' = exp(-y), y' = sin(x) + i, the step case of x - y <= 1 at depth 1 is
// satisfiable (y very negative), and refining the sine at ever new points
// never ended. The check's time limit stops it.
TEST_F(KInductionTest, TranscendentalStepCaseEndsUndecided)
{
    load(system("(declare-fun x () Real)(declare-fun x.next () Real)(define-fun .sv.x () Real (! x :next x.next))"
                "(declare-fun y () Real)(declare-fun y.next () Real)(define-fun .sv.y () Real (! y :next y.next))"
                "(declare-fun i () Real)",
                "(and (= x 1.0) (= y 2.0))",
                "(and (>= i 0.0) (<= i 1.0) (= x.next (exp (- 0.0 y))) (= y.next (+ (sin x) i)))",
                "(<= (- x y) 1.0)"));
    env->initialize(6);
    EXPECT_THROW(env->prove(0), Prover::error);
    EXPECT_EQ(stat("reached_k"), "1");
}

// A violation past the initial states of a system over exp has no exact
// values to build a trace from: the verdict is given, the trace refused
// with a message that says so (x' = exp(-x), y' = x + 1, y < 0.5 from
// x = y = 0 gave x = 0 at step 1, not exp(0) = 1). A violation in an
// initial state keeps its one-state trace.
TEST_F(KInductionTest, TranscendentalCounterexamplePastTheInitialStatesHasNoTrace)
{
    const std::string vars = "(declare-fun x () Real)(declare-fun x.next () Real)(define-fun .sv.x () Real (! x :next x.next))"
                             "(declare-fun y () Real)(declare-fun y.next () Real)(define-fun .sv.y () Real (! y :next y.next))"
                             "(declare-fun i () Real)";
    const std::string trans = "(and (>= i 0.0) (<= i 1.0) (= x.next (exp (- 0.0 x))) (= y.next (+ x 1.0)))";
    load(system(vars, "(and (= x 0.0) (= y 0.0))", trans, "(< y 0.5)"));
    env->initialize(6);
    EXPECT_FALSE(env->prove(0));
    try {
        env->witness();
        ADD_FAILURE() << "a trace was given";
    } catch (Prover::error &e) {
        EXPECT_STREQ(e.what(), "no counterexample trace: the values of transcendental functions have no exact model");
    }
    load(system(vars, "(and (= x 0.0) (= y 1.0))", trans, "(< y 0.5)"));
    env->initialize(6);
    EXPECT_FALSE(env->prove(0));
    const Witness &w = env->witness();
    EXPECT_EQ(w.size(), 1u);
    EXPECT_TRUE(WitnessChecker(&env->model(), IC3SolverFactory::get("parvend")).check_unsafe(0, w));
}

// K-induction over the implicit abstraction of the transition relation:
// verdicts as without it, counterexamples concrete (replayed by the witness
// checker) after the base case's spurious ones were refined away, and a
// search that ends although abstract states repeat while the concrete
// ones differ.
TEST_F(KInductionTest, ImplicitAbstraction)
{
    std::string two = "(declare-fun x0 () Int)(declare-fun x0.next () Int)(define-fun .sv.x0 () Int (! x0 :next x0.next))"
                      "(declare-fun x1 () Int)(declare-fun x1.next () Int)(define-fun .sv.x1 () Int (! x1 :next x1.next))"
                      "(declare-fun inp () Int)";
    struct Row {
        const char *name;
        std::string vmt;
        bool holds;
        int cex_states;
    } rows[] = {
        // Wrapping counter: 1-inductive once x0 <= 3 is a predicate.
        {"wrapping counter",
         system(two, "(and (= x0 0) (= x1 0))", "(and (= x0.next (ite (< x0 3) (+ x0 1) 0)) (= x1.next x1))",
                "(<= x0 3)"),
         true, 0},
        // x1 grows by 2 from 0: never 5, but x1 <= 5 fails after 3 steps.
        {"parity", system(two, "(and (= x0 0) (= x1 0))", "(and (= x0.next x0) (= x1.next (+ x1 2)))", "(<= x1 5)"),
         false, 4},
        // Three guarded commands; the violation is 7 steps away.
        {"guarded commands",
         system(two, "(and (= x0 (- 1)) (and (<= (- 1) x1) (<= x1 1)))",
                "(and (or (and (> x0 8) (= x0.next (+ x0 inp (- 1))) (= x1.next x1))"
                " (and (= x0.next (+ (* 2 x0) (* (- 1) x1) (- 1))) (= x1.next (+ (* 2 x0) x1 1)))"
                " (and (< (+ x0 x1) (- 1)) (> x0 (- 1)) (= x0.next (+ (* (- 1) x0) inp (- 2)))"
                " (= x1.next (+ x1 inp 2)))) (or (= inp 0) (= inp 1)))",
                "(< x1 3)"),
         false, 7},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        load(row.vmt);
        env->set_option("bmc.max_k", "10");
        env->set_option("kind.use_abstraction", "true");
        env->initialize(6);
        EXPECT_EQ(env->prove(0), row.holds);
        bool abstract = false;
        for (const auto &s : env->stats()) abstract |= s.first == "num_predicates" && s.second != "0";
        EXPECT_TRUE(abstract);
        // The predicates are no invariant: a safe answer has an empty one.
        if (row.holds) {
            EXPECT_TRUE(env->witness().empty());
            continue;
        }
        const Witness &w = env->witness();
        EXPECT_EQ(static_cast<int>(w.size()), row.cex_states);
        WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
        EXPECT_TRUE(wc.check_unsafe(0, w));
    }
}

} // namespace
} // namespace trux::ic3::testing

namespace trux::ic3::testing {
namespace {

// BMC and k-induction tell the search-bound callback each bound they pass
// and go on whatever it answers: a callback that answers false does not
// turn a counterexample 3 steps away into an unknown.
TEST_F(KInductionTest, SearchBoundCallbackDoesNotStopTheSearch)
{
    struct Refusing : Prover::SearchBoundCallback {
        mutable std::vector<int> seen;
        bool operator()(int bound) const override
        {
            seen.push_back(bound);
            return false;
        }
    };
    for (int mode : {4, 6}) {
        SCOPED_TRACE(mode);
        load(system(one_int, "(= x 0)", "(= x.next (+ x 1))", "(< x 3)"));
        Refusing cb;
        env->set_search_bound_callback(&cb);
        env->initialize(mode);
        EXPECT_FALSE(env->prove(0));
        EXPECT_EQ(cb.seen, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(static_cast<int>(env->witness().size()), 4);
    }
}

} // namespace
} // namespace trux::ic3::testing
