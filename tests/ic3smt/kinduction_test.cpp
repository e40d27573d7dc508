// K-induction on non-linear systems whose inductive-step queries the SMT
// solver does not finish: the step case runs out of its time limit, the
// search goes on with the base case of the next depth, and the shortest
// counterexample is found (and checked by the witness checker) instead of
// the search hanging.
#include "ic3smt/witnesschecker.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <iostream>

namespace trux::ic3::testing {
namespace {

// Three state variables named P0, P1, P2 of sort S.
std::string three_vars(const std::string &p, const char *sort)
{
    std::string s;
    for (int i = 0; i < 3; ++i) {
        std::string v = p + std::to_string(i);
        s += "(declare-fun " + v + " () " + sort + ")\n(declare-fun " + v + ".next () " + sort + ")\n";
        s += "(define-fun .sv." + v + " () " + sort + " (! " + v + " :next " + v + ".next))\n";
    }
    return s;
}

std::string system(const std::string &decls, const std::string &init, const std::string &trans,
                   const std::string &prop)
{
    return decls + "(define-fun .init () Bool (! " + init + " :init true))\n(define-fun .trans () Bool (! " + trans +
           " :trans true))\n(define-fun .prop () Bool (! " + prop + " :invar-property 0))\n";
}

class KInductionTest : public Ic3Fixture {};

TEST_F(KInductionTest, StepQueriesOutOfTimeLeaveTheBaseCaseToFindTheCounterexample)
{
    struct Row {
        const char *name;
        std::string vmt;
        int cex_states;
    } rows[] = {
        // Reals, one deterministic update: the bad state is 2 steps away;
        // the step query at depth 1 does not end.
        {"real products",
         system(three_vars("r", "Real"), "(and (= r0 (- 2.0)) (= r1 2.0) (= r2 (- 1.0)))",
                "(and (<= (+ (* r0 r2) r0 r2) (- 1.0)) (< (+ r1 (* (- 1.0) r2)) 6.0)"
                " (= r0.next (+ (* (/ 1.0 2.0) r0) (* (- 1.0) r2) (- 2.0)))"
                " (= r1.next (+ (* (- 1.0) (* r0 r0)) (* (- 1.0) r0) (* (- 1.0) r1) (- 2.0)))"
                " (= r2.next (+ (* (- 1.0) (* r1 r2)) (* (/ 1.0 2.0) r1) r2 2.0)))",
                "(or (<= (+ r1 r2) 6.0) (< (+ (* r2 r2) r1 (* (- 1.0) r2)) 12.0))"),
         3},
        // Integers, three guarded commands: the bad state is 3 steps away;
        // the step query at depth 2 does not end.
        {"integer products",
         system(three_vars("n", "Int"), "(and (= n0 2) (<= 1 n1) (<= n1 2) (= n2 (- 2)))",
                "(or (and (< (+ (* (- 1) (* n0 n1)) n1) (- 1)) (= n0.next (+ n0 1)) (= n1.next (+ n1 1))"
                " (= n2.next (+ (* (- 1) (* n0 n2)) n1 (- 1))))"
                " (and (>= n0 0) (>= (* (- 1) n2) 4) (= n0.next (+ n0 1)) (= n1.next (+ (* n0 n0) n0 1))"
                " (= n2.next (+ (* (- 1) n1) n2 1)))"
                " (and (<= (+ (* (- 1) (* n0 n1)) n0 (* (- 1) n1)) 5) (= n0.next (+ n0 (- 1)))"
                " (= n1.next (+ (* 2 (* n1 n2)) n0 n2 (- 1))) (= n2.next (+ (* n0 n2) n2))))",
                "(or (< (+ (* (- 1) (* n2 n2)) n0 n1) 7) (< (+ (* n0 n2) n0 n1) 7))"),
         4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        load(row.vmt);
        env->set_option("bmc.max_k", "8");
        env->set_option("kind.step_time_limit", "200");
        env->initialize(6);
        EXPECT_FALSE(env->prove(0));
        const Witness &w = env->witness();
        EXPECT_EQ(static_cast<int>(w.size()), row.cex_states);
        WitnessChecker wc(&env->model());
        EXPECT_TRUE(wc.check_unsafe(0, w));
        // Whether a step query ran out of time depends on the machine's
        // speed and load; the verdict and the shortest trace must not.
        for (const auto &s : env->stats())
            if (s.first == "num_step_timeouts") std::cout << row.name << ": " << s.second << " step time-outs\n";
    }
}

// K-induction over the implicit abstraction of the transition relation:
// verdicts as without it, counterexamples concrete (replayed by the witness
// checker) after the base case's spurious ones were refined away, and a
// search that ends although abstract states repeat while the concrete
// ones differ (each pair of steps is constrained once).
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
        if (row.holds) continue;
        const Witness &w = env->witness();
        EXPECT_EQ(static_cast<int>(w.size()), row.cex_states);
        WitnessChecker wc(&env->model());
        EXPECT_TRUE(wc.check_unsafe(0, w));
    }
}

} // namespace
} // namespace trux::ic3::testing
