// The non-linear solver through the environment: small polynomial problems
// with known answers (every sat model makes the formula true through the
// model store, which evaluates products exactly), the same with the EUF
// solver off (the final non-linear check must still run), the answer
// unknown when the refinement is stopped, the counting registration of
// products, and the refusal of the transcendental functions other than
// exp, sin and pi.
#include "smt/api/environment.h"
#include "smt/api/theoryregistry.h"
#include "smt/arith/lasolverinterface.h"
#include "smt/na/nasolverinterface.h"
#include "smt/na/rationalapproximator.h"
#include "smt/solver/smtlib2runner.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/terminationtest.h"

#include "smt/utils/rusage.h"
#include "test_limits.h"
#include "tests/smt/cpu_stop.h"
#include "tests/smt/logged_check.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <cstdlib>
#include <sstream>

namespace trux {
namespace {

struct Case {
    const char *script;
    int answer; // 1 sat, 0 unsat
};

const Case cases[] = {
    {"(declare-fun x () Real)(declare-fun y () Real)"
     "(assert (and (= (* x y) 6.0) (> x 1.0) (< (+ x y) 6.0)))",
     1},
    {"(declare-fun x () Real)(assert (< (* x x) 0.0))", 0},
    {"(declare-fun x () Real)(declare-fun y () Real)(assert (< (+ (* x x) (* y y)) (- 1.0)))", 0},
    {"(declare-fun x () Real)(declare-fun y () Real)"
     "(assert (and (> x 0.0) (> y 0.0) (< (* x y) 0.0)))",
     0},
    {"(declare-fun x () Real)(declare-fun y () Real)"
     "(assert (and (> x 2.0) (> y 3.0) (< (* x y) 6.0)))",
     0},
    {"(declare-fun x () Int)(declare-fun y () Int)(declare-fun z () Int)"
     "(assert (and (= (* x y z) 30) (< 1 x) (< x y) (< y z)))",
     1},
    {"(declare-fun x () Int)(assert (= (* x x) 2))", 0},
    {"(declare-fun x () Int)(declare-fun y () Int)"
     "(assert (and (= (* x y) 7) (< 1 x) (< 1 y)))",
     0},
    {"(declare-fun x () Real)(declare-fun y () Real)"
     "(assert (or (= (* x (* y y)) 8.0) (< (* x y) (- 3.0))))(assert (> x 0.0))",
     1},
    {"(declare-fun x () Real)(assert (= (* x x) 4.0))(assert (< x 0.0))", 1},
    // Only the products' model refutes it (the linear abstraction has one):
    // the non-linear solver must see every Boolean model, with or without EUF.
    {"(declare-fun x () Real)(assert (= (* x x) 2.0))(assert (> x 1.5))", 0},
};

int solve(const char *script, bool euf, const Term_ **formula = nullptr, Environment **out = nullptr)
{
    Configuration c;
    c.model_generation = true;
    c.theory.euf.enabled = euf;
    auto *env = new Environment(&c, false);
    std::istringstream in(script);
    const Term_ *f = env->from_smt2_script(in);
    env->assert_formula(f);
    int r = env->check();
    if (formula)
        *formula = f;
    if (out)
        *out = env;
    else
        delete env;
    return r;
}

TEST(NaSolver, AnswersAndModels)
{
    for (bool euf : {true, false}) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.script) + (euf ? "" : " (no EUF)"));
            const Term_ *f = nullptr;
            Environment *env = nullptr;
            int r = solve(k.script, euf, &f, &env);
            EXPECT_EQ(r, k.answer);
            if (r == 1) {
                EXPECT_EQ(env->get_model_value(f), env->get_term_manager()->true_term);
            }
            delete env;
        }
    }
}

// A model found by the linearized problem belongs to that check only: after
// the products are popped, the next check's model comes from the linear
// solver again and satisfies the new assertion.
TEST(NaSolver, LinearizedModelDoesNotOutliveItsCheck)
{
    Configuration c;
    c.model_generation = true;
    Environment env(&c, false);
    std::istringstream in("(declare-fun x () Real)(declare-fun y () Real)(declare-fun z () Real)"
                          "(assert (= (+ (* z z) (* z y)) 3.0))");
    const Term_ *nl = env.from_smt2_script(in);
    TermManager *tm = env.get_term_manager();
    env.push_backtrack_point();
    env.assert_formula(nl);
    ASSERT_EQ(env.check(), 1);
    EXPECT_EQ(env.get_model_value(nl), tm->true_term);
    env.pop_backtrack_point();
    std::istringstream in2("(declare-fun x () Real)(declare-fun y () Real)"
                           "(assert (and (> x 3.0) (distinct (+ y y 8.0) (- 2.5))))");
    const Term_ *lin = env.from_smt2_script(in2);
    env.assert_formula(lin);
    ASSERT_EQ(env.check(), 1);
    EXPECT_EQ(env.get_model_value(lin), tm->true_term);
    // The values themselves, not only the atoms' truth: x > 3 and
    // y + y + 8 distinct from -2.5.
    const Term_ *x = lin->children[0]->children[0]->children[0];
    const Term_ *y = lin->children[1]->children[0]->children[0];
    QNumber vx, vy;
    ASSERT_TRUE(tm->is_number(env.get_model_value(x)->symbol, &vx));
    ASSERT_TRUE(tm->is_number(env.get_model_value(y)->symbol, &vy));
    EXPECT_GT(vx, QNumber(3L));
    EXPECT_NE(vy, QNumber(-21L) / QNumber(4L));
}

// The same when the problem after the pop is linear: the check then returns
// before any work, and x, whose value 11/2 came from the linearized problem
// of x*y = 6, must get its value from the linear solver (x > 20).
TEST(NaSolver, LinearizedModelDoesNotOutliveAnEarlyReturn)
{
    Configuration c;
    c.model_generation = true;
    Environment env(&c, false);
    std::istringstream in("(declare-fun x () Real)(declare-fun y () Real)"
                          "(assert (and (= (* x y) 6.0) (> x 1.0) (< x 10.0)))");
    const Term_ *nl = env.from_smt2_script(in);
    TermManager *tm = env.get_term_manager();
    const Term_ *x = tm->make_constant(tm->make_symbol("x", tm->real_type));
    env.push_backtrack_point();
    env.assert_formula(nl);
    ASSERT_EQ(env.check(), 1);
    env.pop_backtrack_point();
    std::istringstream in2("(declare-fun x () Real)(assert (> x 20.0))");
    env.assert_formula(env.from_smt2_script(in2));
    ASSERT_EQ(env.check(), 1);
    QNumber vx;
    ASSERT_TRUE(tm->is_number(env.get_model_value(x)->symbol, &vx));
    EXPECT_GT(vx, QNumber(20L));
}

// A satisfiable problem whose solutions are irrational: the refinement
// never ends by itself, and a stopped check answers unknown, never sat or
// unsat; the environment stays usable afterwards.
int check_stopped_by(Environment &env, TerminationTest &stop)
{
    env.set_termination_test(&stop);
    int r;
    try {
        r = env.check();
    } catch (TerminationTest::terminated &) {
        r = -1;
    }
    env.set_termination_test(nullptr);
    return r;
}

int check_until(Environment &env, double seconds)
{
    zelk_test::CpuStop d(seconds);
    return check_stopped_by(env, d);
}

TEST(NaSolver, StoppedRefinementIsUnknown)
{
    Configuration c;
    Environment env(&c, false);
    std::istringstream in("(declare-fun x () Real)(assert (= (* x x) 2.0))");
    env.assert_formula(env.from_smt2_script(in));
    EXPECT_EQ(check_until(env, 0.5), -1);
    env.assert_formula(env.from_smt2("(< x 0.0)"));
    EXPECT_EQ(check_until(env, 0.5), -1);
    env.assert_formula(env.from_smt2("(< x (- 2.0))"));
    EXPECT_EQ(check_until(env, 5), 0);
}

// Bound lemmas multiply the bounds of a factor by large polynomials, one
// normalisation after another: the time limit is polled between them (the
// check ran on for many times its limit).
TEST(NaSolver, BoundLemmasHonourTheTimeLimit)
{
    std::ostringstream out;
    SmtLib2Runner runner(out, 3.0);
    std::istringstream in(std::string("(set-option :produce-models true)(set-logic QF_NIA)\n") +
        "(declare-fun n0 () Int)"
        "(declare-fun n1 () Int)"
        "(declare-fun n2 () Int)"
        "(assert (and (<= (- 2) n0) (<= n0 2)))"
        "(assert (and (<= (- 2) n1) (<= n1 2)))"
        "(assert (and (<= (- 2) n2) (<= n2 2)))"
        "(assert (>= (ite (distinct (abs (+ n2 n0 (* (- 1) (* n1 n1)) 3)) (+ (* n2 n1) (- 1))) (* (+ (* n0 n0 n2) n1 (* 3 n0) (- 4)) (+ (* (- 2) (* n1 n1)) n2 (* 2 n0) 3)) (* (+ (* (- 1) (* n0 n0)) (* (- 1) (* n0 n2 n0)) (* 3 (* n1 n1)) (- 5)) (+ (* 2 n1) n2 (- 2)))) (* (* (+ (* (- 1) (* n1 n2 n2)) (* 3 (* n2 n1 n0)) 6) (+ (* 2 (* n1 n0)) (* (- 1) (* n1 n0 n0)) (* (- 1) n1) 1)) (* (+ (* 2 (* n1 n1 n0)) n2 (* n0 n2) 4) (+ (* (- 2) (* n2 n0 n2)) (* 3 (* n1 n1 n0)) 6)))))"
        "(assert (= (abs (div (+ (* n1 n0) (* (- 2) (* n0 n2)) (* n1 n0) 5) 5)) (mod (ite (distinct (+ (* 2 (* n0 n2)) (* n2 n0) (* (- 1) (* n2 n0 n2)) (- 6)) (+ (* n0 n0 n2) (* (- 1) n1) (- 1))) (+ (* (- 1) (* n2 n0 n2)) (* 3 (* n0 n0)) (- 6)) (+ (* 2 (* n2 n2)) 4)) (- 2))))" +
                          "(check-sat)\n");
    const double start = get_cpu_time_sec();
    runner.run_script(in);
    const double secs = get_cpu_time_sec() - start;
    EXPECT_NE(out.str(), "unsat\n"); // z3 finds a model
    EXPECT_LT(secs, 15.0);
}

// The refinement of an incremental real check whose model values grow by
// thousands of digits a round: each round took as long as all before it,
// and the search for short tangent points near the model ran without
// polling the time limit, so the check answered unknown only after about
// twice its limit. The test records the longest stretch of CPU time
// between two polls as well: the script must stop close to its limit
// however fast the machine makes the rounds.
TEST(NaSolver, TangentPointSearchHonoursTheTimeLimit)
{
    struct Polls : TerminationTest {
        explicit Polls(double s) : limit(s), last(get_cpu_time_sec()) {}
        void operator()() const override
        {
            const double now = get_cpu_time_sec();
            longest = std::max(longest, now - last);
            last = now;
            if (limit.passed())
                throw terminated("stopped");
        }
        CpuDeadline limit;
        mutable double last, longest = 0;
    };
    std::ostringstream out;
    SmtLib2Runner runner(out);
    std::istringstream in(
        "(set-logic QF_NRA)(declare-fun x0 () Real)(declare-fun x1 () Real)(declare-fun x2 () Real)(push 1)"
        "(assert (or (= (+ (* x2 x1) (* x2 x2) (/ 8.0 4.0)) 2.0) (= (+ (* (- 3.0) (* x1 x2)) (/ 2.0 2.0)) (- 3.0))))"
        "(assert (<= (+ (* 0.0 x1) (- 3.0)) (- 3.0)))"
        "(check-sat)"
        "(assert (not (> (+ (* x2 x2) (* x2 x2 x2) (* (/ 8.0 2.0) (* x0 x0)) (/ 7.0 2.0)) 3.0)))"
        "(assert (or (and (< (+ x1 (* x0 x0)) (- 3.0)) (< (+ (* x1 x0) (- (/ 12.0 2.0))) 0.0))"
        " (or (= (+ (* 6.0 (* x1 x1)) (* 0.0 (* x1 x1))) (/ 12.0 1.0))"
        " (not (distinct (+ (* 6.0 (* x2 x2)) (- 2.0)) (- 6.0))))))"
        "(assert (or (or (distinct (+ (* (- 3.0) (* x1 x0)) 1.0) (- (/ 4.0 1.0))) (<= x2 (- 1.0)))"
        " (>= (+ (* (- 3.0) (* x0 x2)) 5.0) (- 3.0))))"
        "(check-sat)(pop 1)");
    const double limit = 2.0;
    Polls polls(limit);
    runner.environment().set_termination_test(&polls);
    const double start = get_cpu_time_sec();
    runner.run_script(in);
    const double secs = get_cpu_time_sec() - start;
    runner.environment().set_termination_test(nullptr);
    EXPECT_EQ(out.str().substr(0, 4), "sat\n");
    EXPECT_EQ(out.str().find("unsat"), std::string::npos); // z3: sat, sat
    EXPECT_LT(secs, limit + 0.5);
    EXPECT_LT(polls.longest, 0.25);
}

// Products with a common factor in one atom, as a rate times the end and
// the start of a time step: r*t2 - r*t1 = t2 - t1 with t2 > t1 forces
// r = 1, which the products one by one never show (the model creeps
// towards r = 1); taken together as r*(t2 - t1) they are decided at once.
TEST(NaSolver, ProductsWithACommonFactorInOneAtom)
{
    const char *decls = "(declare-fun r () Real)(declare-fun t1 () Real)(declare-fun t2 () Real)"
                        "(declare-fun l1 () Real)(declare-fun l2 () Real)";
    const Case rows[] = {
        {"(assert (and (> r 1.0) (<= r 2.0) (> t2 t1) (= (- (* r t2) (* r t1)) (- t2 t1))))", 0},
        {"(assert (and (>= r 1.0) (<= r 2.0) (> t2 t1) (not (= r 1.0)) (= l2 (+ l1 (- (* r t2) (* r t1))))"
         " (or (= (- l2 l1) (- t2 t1)) (> (- l2 l1) (* 3.0 (- t2 t1))))))",
         0},
        {"(assert (and (> r 1.0) (> t2 t1) (= (- (* r t2) (* r t1)) (* 2.0 (- t2 t1)))))", 1},
        {"(assert (and (> r 1.0) (<= r 2.0) (< t2 t1) (= (+ (* 3.0 (* r t2)) (* (- 3.0) (* r t1))) (- t2 t1))))", 0},
    };
    for (const Case &k : rows) {
        SCOPED_TRACE(k.script);
        Configuration c;
        c.model_generation = true;
        Environment env(&c, false);
        std::istringstream in(std::string(decls) + k.script);
        const Term_ *f = env.from_smt2_script(in);
        env.assert_formula(f);
        ASSERT_EQ(check_until(env, 20), k.answer);
        if (k.answer == 1) {
            EXPECT_EQ(env.get_model_value(f), env.get_term_manager()->true_term);
        }
    }
}

// Satisfiable problems whose linear models the refinement alone chased
// for ever (the lemmas' numbers grew with every round): the model repair
// moves the constants from the linear model to a point where the literals
// hold exactly, and the check with the factors pinned there confirms it.
// The third one once made the search divide by an infinite double (a root
// of a polynomial with huge coefficients), which GMP turns into a signal:
// it may stay undecided, but must not crash. In the last one, unsat, the
// moves compounded the values' digits until one step outran the time
// limit; the search now takes short values only.
TEST(NaSolver, ModelRepairFindsRealModels)
{
    const char *decls = "(declare-fun y0 () Real)(declare-fun y1 () Real)(declare-fun y2 () Real)";
    const Case rows[] = {
        {"(assert (= (+ (* (/ 7.0 2.0) (* y0 y0)) (* (- 3.0) (* y1 y1 y0)) (* (- (/ 8.0 3.0)) (* y0 y0)) 3.0)"
         " (+ (* 2.0 (* y1 y1)) (- (/ 1.0 2.0)))))",
         1},
        {"(assert (< (ite (distinct (+ (* 0.0 y0) (- (/ 9.0 4.0))) (- 2.0)) (+ (* y2 y0 y2 y0) (- 1.0))"
         " (+ (* y1 y1) (* (- (/ 3.0 2.0)) (* y1 y0)) (* y1 y2 y2 y2) 7.0)) (+ (* y1 y0 y1 y2) (* y2 y2 y0 y2)"
         " (* y2 y2 y0) 4.0)))"
         "(assert (> (* y2 y0 y1) 1.0))"
         "(assert (= (+ (* 1.0 (* y0 y0 y2 y1)) (* y0 y0 y2) (- 3.0)) (+ (* y0 y2 y0) (* y2 y0) (* 6.0 (* y0 y2))"
         " (- 2.0))))"
         "(assert (< (ite (distinct (+ (* y2 y0 y0) (* y1 y2) (* y2 y2 y1)) (- 5.0)) (+ y0 y2 y1 2.0)"
         " (+ (* 1.0 (* y2 y0 y2 y1)) (* y2 y2 y0 y1) (/ 1.0 2.0))) (+ (* y0 y2) (- 6.0))))",
         -1},
        {"(assert (not (<= (* y1 y1 y1) 0.0)))"
         "(assert (= (/ (+ (* (- (/ 3.0 2.0)) (* y1 y1 y0 y1)) (* 5.0 (* y0 y0))) 3.0) (- (/ 1.0 2.0))))"
         "(assert (< (ite (>= (+ (* (- (/ 3.0 4.0)) (* y1 y0 y0 y1)) (* y1 y1)) (/ 3.0 2.0)) (+ y1 2.0)"
         " (+ (* 2.0 (* y0 y1 y0)) 3.0)) (- (/ 7.0 4.0))))",
         0},
    };
    for (const Case &k : rows) {
        SCOPED_TRACE(k.script);
        Configuration c;
        c.model_generation = true;
        Environment env(&c, false);
        std::istringstream in(std::string(decls) + k.script);
        const Term_ *f = env.from_smt2_script(in);
        env.assert_formula(f);
        const int r = check_until(env, k.answer == -1 ? 2 : 20);
        if (k.answer == 1) {
            ASSERT_EQ(r, 1);
            EXPECT_EQ(env.get_model_value(f), env.get_term_manager()->true_term);
        } else if (k.answer == 0) {
            EXPECT_EQ(r, 0);
        } else {
            EXPECT_NE(r, 0);
        }
    }
}

// The model repair takes the same steps in a build many times slower (its
// share of the search is counted in evaluations, not in time): with a
// millisecond of CPU burnt at every poll of the time limit, the first
// problem above is still decided by a repaired point, where a time share
// left the refinement chasing its model past any limit.
TEST(NaSolver, ModelRepairTakesTheSameStepsInASlowerBuild)
{
    struct SlowStop : zelk_test::CpuStop {
        using CpuStop::CpuStop;
        void operator()() const override
        {
            ++polls;
            const double until = get_cpu_time_sec() + 0.001;
            while (get_cpu_time_sec() < until) {
            }
            CpuStop::operator()();
        }
        mutable int polls = 0;
    };
    Configuration c;
    c.model_generation = true;
    Environment env(&c, false);
    std::istringstream in("(declare-fun y0 () Real)(declare-fun y1 () Real)"
                          "(assert (= (+ (* (/ 7.0 2.0) (* y0 y0)) (* (- 3.0) (* y1 y1 y0)) (* (- (/ 8.0 3.0)) (* y0 y0)) 3.0)"
                          " (+ (* 2.0 (* y1 y1)) (- (/ 1.0 2.0)))))");
    const Term_ *f = env.from_smt2_script(in);
    env.assert_formula(f);
    SlowStop stop(20);
    ASSERT_EQ(check_stopped_by(env, stop), 1) << stop.polls << " polls";
    EXPECT_EQ(env.get_model_value(f), env.get_term_manager()->true_term);
}

// Two incremental checks over the integers: the second is decided in a
// few hundredths of a second, but when a repaired point ended the first
// check (without the lemmas the refinement learns on the way to its own
// model) the second refined past a limit of many seconds.
TEST(NaSolver, IntegerChecksAfterASatisfiableOneStayQuick)
{
    Configuration c;
    c.model_generation = true;
    Environment env(&c, false);
    std::istringstream in(
        "(declare-fun x0 () Int)(declare-fun x1 () Int)"
        "(assert (>= (* (+ x0 3) (+ x1 3)) 5))"
        "(assert (and (>= (ite (>= (+ x1 (* x1 x1 x1)) 2) (* x1 x1) (* (- 2) (* x0 x0))) 0)"
        " (< (+ (* (- 6) (* x1 x1 x0)) x1 2) (* (+ x1 (- 4)) (+ x1 6)))))");
    const Term_ *f = env.from_smt2_script(in);
    std::istringstream in2("(declare-fun x0 () Int)(declare-fun x1 () Int)"
                           "(assert (distinct (+ (* (- 3) (* x0 x1 x1 x0)) (* x1 x1 x1) x0) 6))"
                           "(assert (distinct (mod (* x1 x1 x1 x1) 3) 3))"
                           "(assert (or (>= (+ (* x1 x1) (- 2)) 4) (= (* (+ x0 (- 5)) (+ x1 (- 3))) 4)))");
    const Term_ *g = env.from_smt2_script(in2);
    env.push_backtrack_point();
    env.assert_formula(f);
    ASSERT_EQ(check_until(env, 2), 1);
    env.assert_formula(g);
    ASSERT_EQ(check_until(env, 2), 1);
    EXPECT_EQ(env.get_model_value(f), env.get_term_manager()->true_term);
    EXPECT_EQ(env.get_model_value(g), env.get_term_manager()->true_term);
}

// A second, incremental check after a satisfiable one: the tangent lemmas
// of the square y0*y0 state t = a*y0 for every tangent point a, and with
// those atoms false (as the search leaves them) every point with y0 = 0 was
// shut out of the linearised check, although the problem holds there; the
// refinement then chased an irrational point (5*y0*y0 + y0 = 15) past any
// time limit. Alone, the second check takes a hundredth of a second.
TEST(NaSolver, IncrementalCheckNotShutOutOfTheOrigin)
{
    Configuration c;
    c.model_generation = true;
    Environment env(&c, false);
    const char *decls = "(declare-fun x0 () Int)(declare-fun x1 () Int)(declare-fun y0 () Real)";
    std::istringstream in(std::string(decls) +
                          "(assert (and (<= (- 6) x0) (<= x0 6) (<= (- 6) x1) (<= x1 6)"
                          " (not (> (+ (* x1 x0 x0) (* (- 3) (* x1 x1)) 5) (- 3)))))");
    const Term_ *f = env.from_smt2_script(in);
    std::istringstream in2(std::string(decls) +
                           "(assert (and (< (+ (* x0 x0 x1) (* x1 x1) (- 2)) (* (+ x1 0) (+ x1 (- 1))))"
                           " (is_int (+ (* 0.0 (* y0 y0 y0)) (* 5.0 (* y0 y0)) y0)) (<= (* x0 x0 x1) (* x1 x0))"
                           " (or (= (* (+ y0 1.0) (+ y0 (- 6.0))) (/ 1.0 2.0))"
                           " (= (+ (* x0 x1) (* x0 x0) (* 6 x0) 0) 6))))");
    const Term_ *g = env.from_smt2_script(in2);
    env.push_backtrack_point();
    env.assert_formula(f);
    ASSERT_EQ(check_until(env, 5), 1);
    env.assert_formula(g);
    ASSERT_EQ(check_until(env, 5), 1);
    EXPECT_EQ(env.get_model_value(f), env.get_term_manager()->true_term);
    EXPECT_EQ(env.get_model_value(g), env.get_term_manager()->true_term);
}

// The tangent planes of sums of products with a common factor are not
// taken from the atoms of these planes' own lemmas nor of the bound
// lemmas: those hold such sums too, and factoring them in turn made ever
// more atoms at every check,
// whose simplex took most of a second per check; this problem then stayed
// undecided at any limit. Now it is unsat in about a second.
TEST(NaSolver, CommonFactorsNotOfTheirOwnLemmas)
{
    Configuration c;
    Environment env(&c, false);
    std::istringstream in(
        "(declare-fun y0 () Real)(declare-fun y1 () Real)(declare-fun y2 () Real)(declare-fun y3 () Real)"
        "(assert (and (= (+ (* y1 y0) (* y0 y3) (* y0 y3)) (* (+ y0 0.0) (+ y2 (/ 9.0 4.0))))"
        " (= (+ (* (- 3.0) (* y2 y2)) (* y0 y0 y0)) (- (/ 9.0 4.0))) (<= (* (+ y3 (- 4.0)) (+ y3 0.0)) (- 5.0))))"
        "(assert (let ((l7 (* 1.0 (* y0 y3)))) (or (> (* l7 l7) 5.0) (= (* (- 2.0) (* y2 y2)) (- 3.0)))))"
        "(assert (or (> (+ (* (- (/ 8.0 3.0)) (* y1 y3 y3)) 7.0) (- 1.0))"
        " (= (+ (* (- 5.0) (* y0 y2 y1)) y0 y2 (- (/ 1.0 2.0))) 5.0)))"
        "(assert (and (not (> (* (+ y3 (- 3.0)) (+ y3 2.0)) (* y1 y2))) (<= (+ (* y3 y1) y0 (* y1 y2 y0 y3)) 3.0)))"
        "(assert (< (+ (* (- (/ 8.0 3.0)) y3) (* y3 y2 y1)) (* (+ y1 (- 4.0)) (+ y3 0.0))))"
        "(assert (let ((l13 (* (+ y1 (- 5.0)) (+ y3 (- 1.0))))) (or (> (* l13 l13) 9.0)"
        " (distinct (+ (* y2 y2) (* y0 y3 y2 y0) y1 (- 6.0))"
        " (+ (* (- 1.0) (* y0 y1)) (* (- 4.0) (* y1 y1)) (* y1 y1 y1 y3))))))");
    env.assert_formula(env.from_smt2_script(in));
    EXPECT_EQ(check_until(env, 10), 0);
}

// A product below an array index: the atoms hold when the product is
// evaluated exactly, but the array solver reads the index at its linear
// value, computed from the product's abstract value (mod by a variable is
// a product with a quotient). The model once gave the index two values and
// get-value failed with "Invalid model"; now the disagreement is a conflict
// of the product, refined like any other.
TEST(NaSolver, ProductBelowAnArrayIndexHasOneValue)
{
    const char *scripts[] = {
        "(declare-fun i0 () Int)(declare-fun ai () (Array Int Int))(assert (< i0 (- 1)))"
        "(assert (>= i0 (select ai (mod (- 4) i0))))(check-sat)(get-value ((mod (- 4) i0) i0 ai))",
        "(declare-fun i0 () Int)(declare-fun i1 () Int)(declare-fun ai () (Array Int Int))(assert (< i0 (- 1)))"
        "(assert (< (- (div (+ i1 i0) (- 2))) (- i1)))(assert (>= i0 (select ai (mod (- 4) i0))))(check-sat)"
        "(get-value ((mod (- i1) 1) (mod (- 4) i0)))",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        std::ostringstream out;
        SmtLib2Runner runner(out, 20.0);
        std::istringstream in(std::string("(set-option :produce-models true)") + script);
        runner.run_script(in);
        EXPECT_EQ(out.str().substr(0, 4), "sat\n");
        EXPECT_EQ(out.str().find("error"), std::string::npos) << out.str();
    }
}

// The model search along the multiplication lines leaves out literals of
// atoms that only lemmas brought in; the equalities among them still
// decide which terms the final model makes equal (a true x1 = -39 there
// once gave x1 that value over the search's own), so a model found there
// must satisfy the problem. A stopped search may answer unknown, never a
// wrong model. Run through the script driver, whose configuration showed
// the fault.
TEST(NaSolver, ModelOfTheLinearizedSearchSatisfiesTheProblem)
{
    char tmpl[] = "/tmp/na_model_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::ofstream(dir + "/p.smt2")
        << "(set-logic QF_NIA)(declare-fun x0 () Int)(declare-fun x1 () Int)(declare-fun x2 () Int)\n"
           "(assert (< (+ (* x1 x2 x2) (* x1 x1) (- 2)) 6))(assert (< (* x0 x1) 2))\n"
           "(assert (or (= (+ (* 1 (* x1 x1)) (* 5 (* x1 x2))) 7) (= (+ (* x1 x2 x1) (* x1 x2 x2) 2) 0)))\n"
           "(assert (and (= (* 1 x0) 5) (not (> (+ (* x2 x0) (* 5 (* x2 x2 x1))) 0))))\n"
           "(check-sat)(get-value (x0 x1 x2))\n";
    std::string out;
    {
        // 20 CPU-s (scaled for the build under test), a wall-time backstop ten times as long.
        const std::string cpu = std::to_string(zelk_test::scaled_limit(20));
        FILE *p = popen(("timeout " + std::to_string(10 * zelk_test::scaled_limit(20)) + " prlimit --cpu=" + cpu + " " ZELK_BINARY_DIR
                         "/tests/smt_run " + dir + "/p.smt2 2>&1").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    std::system(("rm -rf " + dir).c_str());
    EXPECT_EQ(out.find("unsat"), std::string::npos) << out;
    if (out.rfind("sat\n", 0) != 0)
        return; // unknown or stopped
    // ((x0 V) (x1 V) (x2 V)) with V a number or (- number).
    long v[3];
    size_t pos = 0;
    for (long &x : v) {
        pos = out.find(" ", out.find("(x", pos));
        ASSERT_NE(pos, std::string::npos) << out;
        const bool neg = out.compare(pos + 1, 3, "(- ") == 0;
        x = std::stol(out.substr(pos + (neg ? 4 : 1)));
        if (neg)
            x = -x;
    }
    const long x0 = v[0], x1 = v[1], x2 = v[2];
    EXPECT_LT(x1 * x2 * x2 + x1 * x1 - 2, 6) << out;
    EXPECT_LT(x0 * x1, 2) << out;
    EXPECT_TRUE(x1 * x1 + 5 * x1 * x2 == 7 || x1 * x2 * x1 + x1 * x2 * x2 + 2 == 0) << out;
    EXPECT_EQ(x0, 5) << out;
    EXPECT_FALSE(x2 * x0 + 5 * x2 * x2 * x1 > 0) << out;
}

// A non-linear solver over its own LA solver, for the registration tests.
class NaRegistration : public ::testing::Test {
protected:
    TermManager m;
    Configuration c;
    LaSolverInterface la{&c.theory.la, &m};
    NaSolverInterface na{&c.theory.na, &m, &la};
    const Term_ *x = var("x"), *y = var("y"), *z = var("z");
    const Term_ *var(const char *name) { return m.make_constant(m.make_symbol(name, m.real_type)); }
};

TEST_F(NaRegistration, Counts)
{
    const Term_ *xy = m.make_times(x, y);
    const Term_ *xx = m.make_times(x, x);
    const Term_ *a = m.make_leq(m.make_plus(xy, xx), m.make_number(3));
    const Term_ *lin = m.make_leq(m.make_times(m.make_number(3), x), m.make_number(1));
    la.tell_atom(a);
    EXPECT_TRUE(na.tell_atom(a).wants_values);
    na.tell_atom(a);
    na.tell_atom(lin);
    EXPECT_EQ(na.get_term_info().size(), 2u);
    // x occurs in x*y once and in x*x twice; 3*x is counted too.
    EXPECT_EQ(na.get_var2monomial().find(x)->second.size(), 3u);
    na.retract_atom(a);
    EXPECT_EQ(na.get_term_info().size(), 2u);
    na.retract_atom(a);
    EXPECT_EQ(na.get_term_info().size(), 0u);
    EXPECT_EQ(na.get_var2monomial().find(y), na.get_var2monomial().end());
    EXPECT_FALSE(na.is_alien(m.make_divide(x, y)));
    EXPECT_TRUE(na.is_alien(xy));
}

// Only products that are arguments of something other than a non-linear
// product are nested; divisions are counted apart; backtracking keeps the
// equalities of the levels still open and ignores those of other sorts.
TEST_F(NaRegistration, NestingDivisionsAndLevels)
{
    const Term_ *xy = m.make_times(x, y);
    const Term_ *xyz = m.make_times(xy, z);
    const Term_ *a = m.make_leq(m.make_plus(xyz, m.make_divide(x, z)), m.make_number(3));
    la.tell_atom(a);
    na.tell_atom(a);
    ASSERT_EQ(na.get_term_info().size(), 2u);
    EXPECT_FALSE(na.get_term_info().find(xy)->second.nested);
    EXPECT_TRUE(na.get_term_info().find(xyz)->second.nested);
    EXPECT_EQ(na.get_div_terms().size(), 1u);
    na.retract_atom(a);
    EXPECT_TRUE(na.get_term_info().empty());
    EXPECT_TRUE(na.get_div_terms().empty());
    EXPECT_TRUE(na.get_var2monomial().empty());

    const Term_ *p = m.make_constant(m.make_symbol("p", m.bool_type));
    const Term_ *q = m.make_constant(m.make_symbol("q", m.bool_type));
    TheoryEq exy(x, y), eyz(y, z), epq(p, q);
    na.assume(&exy);
    na.new_decision_level();
    EXPECT_TRUE(na.assume(&epq));
    na.assume(&eyz);
    EXPECT_EQ(na.num_equalities(), 2u);
    na.cancel_until(1);
    EXPECT_EQ(na.num_equalities(), 2u);
    na.cancel_until(0);
    EXPECT_EQ(na.num_equalities(), 1u);
}

// A check on x*x <= -1 with the linear model x = 0, x*x = -1: the product
// is in conflict, its initial axioms are queued, the linearised check fails,
// and the lemmas are handed out newest first with the flags of the
// permanence option, each told to the listener once; without proofs there
// is no lemma proof. Before the abstract model, and for an approximate
// check, nothing is done.
TEST_F(NaRegistration, LemmaDelivery)
{
    struct Listener : na::AxiomsListener {
        std::vector<na::Clause> seen;
        void operator()(const na::Clause &c) override { seen.push_back(c); }
    };
    m.simplification_enabled = true; // as in an environment, for the linearised check
    for (bool permanent : {true, false}) {
        SCOPED_TRACE(permanent ? "permanent" : "not permanent");
        Configuration cf;
        cf.theory.na.permanent_lemmas = permanent;
        LaSolverInterface l{&cf.theory.la, &m};
        NaSolverInterface n{&cf.theory.na, &m, &l};
        Listener listen;
        n.set_axioms_listener(&listen);
        const Term_ *atom = m.make_leq(m.make_times(x, x), m.make_number(-1));
        l.tell_atom(atom);
        n.tell_atom(atom);
        l.assume(TheoryLit(atom, false));
        n.assume(TheoryLit(atom, false));
        ASSERT_TRUE(l.check(false));
        EXPECT_TRUE(n.check(false));
        EXPECT_EQ(n.get_stats()[1].second, "0");
        n.build_abstract_model();
        l.build_abstract_model();
        EXPECT_TRUE(n.check(true));
        EXPECT_EQ(n.get_stats()[1].second, "0");
        ASSERT_TRUE(n.check(false));
        EXPECT_EQ(n.get_stats()[1].second, "1");
        ASSERT_TRUE(n.has_lemmas());
        // A new decision level hides the queue until the next abstract model.
        n.new_decision_level();
        EXPECT_FALSE(n.has_lemmas());
        n.build_abstract_model();
        std::vector<na::Clause> queued;
        while (n.has_lemmas()) {
            const TheoryLit stale(m.make_leq(y, m.make_number(7)), false);
            std::vector<TheoryLit> out{stale};
            TheorySolver::LemmaResult r = n.get_lemma(out);
            EXPECT_EQ(r.flags, permanent ? 3 : 19);
            EXPECT_EQ(n.get_lemma_proof(r.handle), nullptr);
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(std::find(out.begin(), out.end(), stale), out.end());
            queued.push_back(out);
        }
        EXPECT_EQ(listen.seen, queued);
    }
}

// A sum is evaluated second argument first: when that argument has no
// value the evaluation stops there, and the first one is never read.
TEST_F(NaRegistration, SumsEvaluateTheirSecondArgumentFirst)
{
    const QNumber half = QNumber(3L) / QNumber(2L);
    for (const Term_ *a : {m.make_leq(x, m.make_number(half)), m.make_leq(m.make_number(half), x)}) {
        la.tell_atom(a);
        la.assume(TheoryLit(a, false));
    }
    ASSERT_TRUE(la.check(false));
    la.build_abstract_model();
    la.build_model();
    // y is unknown to the linear solver: it has no value.
    const Term_ *s = m.make_plus(x, y);
    ASSERT_EQ(s->arity(), 2u);
    const bool y_second = s->children[1] == y;
    QNumber out;
    EXPECT_FALSE(na.get_value(s, out, true));
    EXPECT_EQ(na.evaluator_cache_size(), y_second ? 1u : 2u);
    EXPECT_TRUE(na.get_value(x, out, true));
    EXPECT_EQ(out, half);
}

// x = 3/2 and y = 2 by their bounds, x*y >= 4 with the linear value 4: no
// initial axiom is violated and the linearised check fails, so (bound
// lemmas off) the tangent stage refines x*y. Without a frontier the
// coordinate with the larger denominator is rounded to the integers
// around it, and the covering lemmas are at the corners of those points:
// every tangent plane is at (1, 2) or (2, 2), so no numeral of a lemma has
// a denominator (the model point would bring 3/2 in).
TEST_F(NaRegistration, TangentPointsRoundTheCoordinateWithTheLargerDenominator)
{
    m.simplification_enabled = true;
    Configuration cf;
    cf.theory.na.bound_lemmas_enabled = false;
    LaSolverInterface l{&cf.theory.la, &m};
    NaSolverInterface n{&cf.theory.na, &m, &l};
    const Term_ *xy = m.make_times(x, y);
    const QNumber half = QNumber(3L) / QNumber(2L);
    const Term_ *atoms[] = {m.make_leq(m.make_number(4), xy), m.make_leq(x, m.make_number(half)),
                            m.make_leq(m.make_number(half), x), m.make_leq(y, m.make_number(2)),
                            m.make_leq(m.make_number(2), y), m.make_leq(xy, m.make_number(4))};
    for (const Term_ *a : atoms) {
        l.tell_atom(a);
        n.tell_atom(a);
        l.assume(TheoryLit(a, false));
        n.assume(TheoryLit(a, false));
    }
    ASSERT_TRUE(l.check(false));
    l.build_abstract_model();
    n.build_abstract_model();
    ASSERT_TRUE(n.check(false));
    ASSERT_TRUE(n.has_lemmas());
    size_t count = 0;
    while (n.has_lemmas()) {
        std::vector<TheoryLit> out;
        n.get_lemma(out);
        for (const TheoryLit &lit : out) {
            std::vector<const Term_ *> stack{lit.atom()};
            while (!stack.empty()) {
                const Term_ *t = stack.back();
                stack.pop_back();
                QNumber q;
                if (m.is_number(t->symbol, &q)) {
                    EXPECT_TRUE(q.is_integer()) << lit.atom()->to_str();
                }
                for (uint64_t i = 0; i < t->arity(); ++i)
                    stack.push_back(t->children[i]);
            }
        }
        ++count;
    }
    EXPECT_GT(count, 0u);
}

// Factors and summands come flattened and sorted by term id, repeats kept;
// a polynomial is relevant when each of its products (a numeral factor
// stripped) is tracked, and cofactors leave out one occurrence only.
TEST_F(NaRegistration, ElementsRelevanceAndCofactors)
{
    const Term_ *yx = m.make_times(y, x);
    const Term_ *xyx = m.make_times(x, yx);
    std::vector<const Term_ *> want = {x, x, y};
    std::sort(want.begin(), want.end(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
    EXPECT_EQ(na.get_elements(xyx, true), want);
    EXPECT_EQ(na.get_elements(x, true), std::vector<const Term_ *>{x});
    EXPECT_EQ(na.get_elements(m.make_plus(x, m.make_plus(y, z)), false).size(), 3u);
    const Term_ *lin = m.make_plus(m.make_times(m.make_number(3), x), y);
    const Term_ *poly = m.make_plus(m.make_times(m.make_number(3), yx), z);
    EXPECT_TRUE(na.is_poly_relevant(lin));
    EXPECT_FALSE(na.is_poly_relevant(poly));
    const Term_ *a = m.make_leq(poly, m.make_number(1));
    la.tell_atom(a);
    na.tell_atom(a);
    EXPECT_TRUE(na.is_poly_relevant(poly));
    // The cofactor of x in x*(y*x) keeps the other x (and the numeral 1 it
    // is built from, unless the term manager folds it).
    std::vector<const Term_ *> co = na.get_elements(na.get_coeff(xyx, x), true);
    co.erase(std::remove(co.begin(), co.end(), m.make_number(1)), co.end());
    EXPECT_EQ(co.size(), 2u);
    EXPECT_EQ(std::count(co.begin(), co.end(), x), 1);
    EXPECT_EQ(std::count(co.begin(), co.end(), y), 1);
}

// Transcendental terms are tracked after their arguments, so the terms
// above them find them: exp(exp(x)) directly under the atom is top level,
// exp(x), the argument of another exp only, is not.
TEST_F(NaRegistration, TranscendentalTrackingMarksTopLevelTerms)
{
    const Term_ *ex = m.make_exp(x);
    const Term_ *eex = m.make_exp(ex);
    const Term_ *a = m.make_leq(eex, m.make_number(3));
    la.tell_atom(a);
    na.tell_atom(a);
    const auto &terms = na.get_nta().get_terms();
    ASSERT_EQ(terms.size(), 2u);
    ASSERT_TRUE(terms.count(eex) && terms.count(ex));
    EXPECT_TRUE(terms.find(eex)->second.top_level);
    EXPECT_FALSE(terms.find(ex)->second.top_level);
    EXPECT_EQ(terms.find(ex)->second.count, 1);
    na.retract_atom(a);
    EXPECT_TRUE(terms.empty());
}

// (2*x*y + z <= w) bounds every non-numeral factor of a summand by the
// rest of its side: x and y with the cofactors 2*y and 2*x, z with 1, and
// w from the other side with the flipped relation; a numeral factor gets
// none, and x*x gives one bound for x.
TEST(NaSolver, BoundsFromLiterals)
{
    TermManager m;
    Configuration c;
    LaSolverInterface la(&c.theory.la, &m);
    NaSolverInterface na(&c.theory.na, &m, &la);
    auto var = [&](const char *n) { return m.make_constant(m.make_symbol(n, m.real_type)); };
    const Term_ *x = var("x"), *y = var("y"), *z = var("z"), *w = var("w");
    const Term_ *two = m.make_number(2);
    const Term_ *atom = m.make_leq(m.make_plus(m.make_times(two, m.make_times(x, y)), z), w);
    na.extract_bounds(TheoryLit(atom, false));
    const auto &vb = na.get_var_bounds();
    auto ops = [&](const Term_ *v) {
        std::vector<int> r;
        auto it = vb.find(v);
        if (it != vb.end())
            for (const auto &b : it->second)
                r.push_back(b.op);
        return r;
    };
    EXPECT_EQ(ops(x), std::vector<int>{na::Op::LE});
    EXPECT_EQ(ops(y), std::vector<int>{na::Op::LE});
    EXPECT_EQ(ops(z), std::vector<int>{na::Op::LE});
    EXPECT_EQ(ops(w), std::vector<int>{na::Op::GE});
    EXPECT_EQ(vb.find(two), vb.end());
    EXPECT_EQ(vb.find(z)->second.begin()->coeff, m.make_number(1));
    // Negated: (not (x*x <= 1)) is the bound x*x > 1, once for x.
    const Term_ *sq = m.make_leq(m.make_times(x, x), m.make_number(1));
    na.extract_bounds(TheoryLit(sq, true));
    size_t gt = 0;
    for (const auto &b : vb.find(x)->second)
        gt += b.op == na::Op::GT;
    EXPECT_EQ(gt, 1u);
    // A disequality without model values takes the strict side below: the
    // bound x LT w, justified by not (w <= x), an atom built on the spot.
    const Term_ *u = var("u"), *v = var("v");
    const Term_ *ne = m.make_equal(u, v);
    na.extract_bounds(TheoryLit(ne, true));
    ASSERT_NE(vb.find(u), vb.end());
    const auto &bu = *vb.find(u)->second.begin();
    EXPECT_EQ(bu.op, na::Op::LT);
    EXPECT_EQ(bu.lit, TheoryLit(m.make_leq(v, u), true));
    EXPECT_EQ(vb.find(v)->second.begin()->op, na::Op::GT);
    // Neither an equality of bit-vectors nor a Boolean constant gives a bound.
    const Term_ *b1 = m.make_constant(m.make_symbol("b1", m.get_bv_type(4)));
    const Term_ *b2 = m.make_constant(m.make_symbol("b2", m.get_bv_type(4)));
    const Term_ *p = m.make_constant(m.make_symbol("p", m.bool_type));
    na.extract_bounds(TheoryLit(m.make_equal(b1, b2), false));
    na.extract_bounds(TheoryLit(p, false));
    EXPECT_EQ(vb.find(b1), vb.end());
    EXPECT_EQ(vb.find(b2), vb.end());
    EXPECT_EQ(vb.find(p), vb.end());
}

TEST(NaSolver, ContinuedFractionConvergents)
{
    na::RationalApproximator r;
    auto q = [](long n, long d) { return QNumber(n) / QNumber(d); };
    std::vector<QNumber> c = r.convergents(q(355, 113), 10);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], q(3, 1));
    EXPECT_EQ(c[1], q(22, 7));
    EXPECT_EQ(c[2], q(355, 113));
    c = r.convergents(q(-7, 3), 10);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], q(-3, 1));
    EXPECT_EQ(c[1], q(-2, 1));
    EXPECT_EQ(c[2], q(-7, 3));
    EXPECT_EQ(r.approx(q(355, 113), 1), q(22, 7));
    EXPECT_EQ(r.convergents(q(5, 1), 3).size(), 1u);
}

// The simplest rational of a closed interval: worked cases, then random
// intervals checked against a search of every smaller denominator.
TEST(NaSolver, SimplestRationalOfAnInterval)
{
    auto q = [](long n, long d) { return QNumber(n) / QNumber(d); };
    const struct {
        QNumber lo, hi, want;
    } cases[] = {
        {q(1, 3), q(1, 2), q(1, 2)},          {q(2, 7), q(3, 8), q(1, 3)},
        {q(-3, 8), q(-2, 7), q(-1, 3)},       {q(-1, 1), q(5, 1), q(0, 1)},
        {q(3, 2), q(3, 2), q(3, 2)},          {q(7, 5), q(9, 5), q(3, 2)},
        {q(5, 2), q(7, 2), q(3, 1)},          {q(-7, 2), q(-5, 2), q(-3, 1)},
        {q(314159, 100000), q(314160, 100000), q(355, 113)},
        {q(1, 1000001), q(1, 1000000), q(1, 1000000)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(na::simplest_rational(c.lo, c.hi), c.want) << c.lo << " " << c.hi;
    std::mt19937 rnd(7);
    for (int i = 0; i < 2000; ++i) {
        QNumber a = q(long(rnd() % 4001) - 2000, long(rnd() % 300) + 1);
        QNumber b = a + q(long(rnd() % 50), long(rnd() % 400) + 1);
        QNumber r = na::simplest_rational(a, b);
        ASSERT_TRUE(a <= r && r <= b) << a << " " << b << " " << r;
        long den = 0;
        ASSERT_TRUE(r.get_den().get_long(&den));
        for (long d = 1; d < den; ++d)
            ASSERT_FALSE((a * QNumber(d)).ceil() <= b * QNumber(d)) << a << " " << b << " " << r << " " << d;
    }
}

// Tangent points that keep one coordinate near its model value: the short
// value stays in the coordinate's integer cell, its lemma still cuts the
// model point off by at least half the gap v - x * y, and it is no longer
// than the model value.
TEST(NaSolver, ShortTangentCoordinateStillCuts)
{
    std::mt19937 rnd(11);
    auto rat = [&](long span) { return QNumber(long(rnd() % (2 * span + 1)) - span) / QNumber(long(rnd() % 97) + 1); };
    int shortened = 0;
    for (int i = 0; i < 3000; ++i) {
        const QNumber x = rat(500), y = rat(500), v = x * y + rat(40);
        const QNumber gap = v - x * y;
        if (gap.is_zero())
            continue;
        const bool keep_y = rnd() % 2;
        const QNumber &c = keep_y ? y : x, &o = keep_y ? x : y;
        for (const QNumber &o_pt : {o.floor(), o.floor() + QNumber(1L)}) {
            const QNumber k = NaSolverInterface::short_tangent_coordinate(c, o, o_pt, gap);
            const QNumber s = keep_y ? o_pt : k, t = keep_y ? k : o_pt;
            ASSERT_TRUE(c.floor() <= k && k <= c.floor() + QNumber(1L)) << c << " " << k;
            ASSERT_TRUE(k.get_den() <= c.get_den()) << c << " " << k;
            shortened += k != c;
            // The lemma at (s, t): p >= T where (x - s) * (y - t) >= 0 and
            // p <= T where it is <= 0, with T the tangent plane.
            const QNumber T = t * x + s * y - s * t, side = (x - s) * (y - t);
            if (gap.sign() > 0) {
                ASSERT_TRUE(side.sign() <= 0 && v - T >= gap / QNumber(2L)) << x << " " << y << " " << v << " " << k;
            } else {
                ASSERT_TRUE(side.sign() >= 0 && T - v >= -gap / QNumber(2L)) << x << " " << y << " " << v << " " << k;
            }
        }
    }
    EXPECT_GT(shortened, 1000);
}

// The fallback tangent point near a model point of many digits: the lemma
// there still excludes the model (v on the wrong side of the plane in the
// quadrant of the model point), and the point has fewer digits than the
// model whenever the gap v - x * y is not tiny.
TEST(NaSolver, ShortTangentPointStillCuts)
{
    std::mt19937 rnd(5);
    auto big = [&]() {
        return QNumber(long(rnd() % 2000001) - 1000000) / QNumber(long(rnd() % 999983) + 1);
    };
    auto bits = [](const QNumber &q) { return q.get_num().num_bits() + q.get_den().num_bits(); };
    int shorter = 0;
    for (int i = 0; i < 2000; ++i) {
        const QNumber x = big(), y = big(), gap = i % 2 ? big() : big() / QNumber(1000000L);
        const QNumber v = x * y + gap;
        if (gap.is_zero())
            continue;
        QNumber s, t;
        NaSolverInterface::short_tangent_point(x, y, v, s, t);
        const QNumber T = t * x + s * y - s * t, side = (x - s) * (y - t);
        if (gap.sign() > 0) {
            ASSERT_TRUE(side.sign() <= 0 && T < v) << x << " " << y << " " << v << " " << s << " " << t;
        } else {
            ASSERT_TRUE(side.sign() >= 0 && v < T) << x << " " << y << " " << v << " " << s << " " << t;
        }
        shorter += bits(s) + bits(t) < bits(x) + bits(y);
    }
    EXPECT_GT(shorter, 1500);
}

TEST(NaSolver, OtherTranscendentalFunctionsRefused)
{
    TermManager m;
    const Term_ *x = m.make_constant(m.make_symbol("x", m.real_type));
    std::string why = check_formula(m, m.make_leq(m.make_log(x), m.make_number(1)));
    EXPECT_NE(why.find("not logarithms, powers, roots nor inverse trigonometric functions"), std::string::npos) << why;
    EXPECT_EQ(check_formula(m, m.make_leq(m.make_exp(x), m.make_sin(m.make_pi()))), "");
    EXPECT_EQ(check_logic("QF_NRA"), "");
    EXPECT_EQ(check_logic("QF_NIA"), "");
}


// The refinement traces at level 4 of section "NA", each line opened by the
// section name alone: each initial-axiom and bound lemma is followed by its
// literals, the bound lemma by all seven fields of its candidate, and the
// monotonicity line counts its lemmas.
TEST(NaSolver, LemmaTrace)
{
    std::string text;
    // The second script without bound lemmas: monotonicity decides it.
    for (bool bounds : {true, false}) {
        const char *script = bounds ? "(declare-fun x () Real)(declare-fun y () Real)"
                                      "(assert (and (> x 2.0) (> y 3.0) (< (* x y) 6.0)))"
                                    : "(declare-fun x () Real)(declare-fun y () Real)(declare-fun u () Real)"
                                      "(declare-fun v () Real)(assert (and (> x u 1.0) (> y v 1.0) (< (* x y) (* u v))))";
        Configuration c;
        c.theory.na.bound_lemmas_enabled = bounds;
        c.verbosity = 4;
        c.debug.log_sections = {"NA"};
        std::string log;
        EXPECT_EQ(zelk_test::logged_check(c, script, log), 0) << script;
        text += log;
    }
    EXPECT_NE(text.find(" monotonicity axioms"), std::string::npos);
    // The section name is the only prefix of a line.
    EXPECT_EQ(text.find("NA - NA - "), std::string::npos) << text.substr(0, 400);
    size_t at = text.find("initial axioms for [");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("NA - lemma: ", at), std::string::npos) << text;
    for (size_t m = text.find(" monotonicity axioms"); m != std::string::npos;
         m = text.find(" monotonicity axioms", m + 1)) {
        size_t sol = text.rfind('\n', m) + 1;
        EXPECT_NE(text.substr(sol, m - sol).find("NA - added "), std::string::npos) << text.substr(sol, m - sol);
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[m - 1]))) << text.substr(sol, m - sol + 20);
    }
    size_t b = text.find("added bound lemma for:");
    ASSERT_NE(b, std::string::npos) << text;
    size_t eol = text.find('\n', b);
    EXPECT_NE(text.substr(b, eol - b).find(", newrhs = "), std::string::npos) << text.substr(b, eol - b);
    EXPECT_EQ(text.compare(eol + 1, 14, "NA - lemma: [ "), 0) << text.substr(eol + 1, 40);
    EXPECT_EQ(text.compare(text.find('\n', eol + 1) - 2, 2, " ]"), 0) << text.substr(eol + 1, 200);
    // The trail of each check, a negative literal framed by (not ...).
    EXPECT_NE(text.find("NA - constraint: (not "), std::string::npos) << text.substr(0, 400);
    // Each extracted bound names its relation.
    size_t bl = text.find("NA - bound: x = ");
    ASSERT_NE(bl, std::string::npos) << text.substr(0, 400);
    for (; bl != std::string::npos; bl = text.find("NA - bound: x = ", bl + 1)) {
        size_t info = text.find(", info = [", bl);
        ASSERT_NE(info, std::string::npos);
        std::string rel = text.substr(info + 10, 3);
        EXPECT_TRUE(rel == "LT " || rel == "LE " || rel == "EQ " || rel == "GE " || rel == "GT ") << rel;
    }
}

// A check without conflicting products says so, also when transcendental
// terms decide the rest.
TEST(NaSolver, NoConflictTrace)
{
    Configuration c;
    c.verbosity = 2;
    c.debug.log_sections = {"NA"};
    std::string log;
    EXPECT_EQ(zelk_test::logged_check(c, "(declare-fun x () Real)(assert (> (exp x) 3.0))", log), 1);
    EXPECT_NE(log.find("NA - no conflict found!"), std::string::npos) << log;
}

} // namespace
} // namespace trux
