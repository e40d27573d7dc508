// Top-level propagation: iterations, recording and withdrawal of
// substitutions, dependency ranking, the term services and the standard
// kinds; random conjunctions checked against z3 (the input is equivalent to
// the result conjoined with every substitution it made).
#include "smt/preprocessing/toplevelpropagator.h"

#include "smt/preprocessing/prep_fixture.h"
#include "smt/preprocessing/tpsubstitutions.h"
#include "smt/termsimplifications/termoracle.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace trux {
namespace {

using testing::SimpFixture;

// Adds four integer and two real symbols to the shared set-up. The tests run a propagator over a
// formula and look at three places that must agree: the returned term, the substitutions the
// propagator holds and the steps it left on the rewrite stack. The terms compared are shared, so
// pointer equality is enough.
struct TpFixture : PrepFixture {
    TpFixture()
    {
        for (const char *n : {"x", "y", "z", "w"}) mgr.make_symbol(n, mgr.int_type);
        for (const char *n : {"u", "v"}) mgr.make_symbol(n, mgr.real_type);
    }
    // Source and target of the recorded steps, oldest first; the order shows which substitution
    // was made before which.
    std::vector<std::pair<const Term_ *, const Term_ *>> steps()
    {
        std::vector<std::pair<const Term_ *, const Term_ *>> out;
        for (auto it = stack.begin(); it != stack.end(); ++it) out.emplace_back((*it)->src(), (*it)->dst());
        return out;
    }
};

// A formula without a definition comes back as the same term, but its variables are now known.
// That decides later whether a definition of x may vanish from the result.
TEST_F(TpFixture, NothingToSubstitute)
{
    ToplevelPropagator tp(&mgr, &stack, false, true, true);
    const Term_ *f = T("(<= x y)");
    EXPECT_EQ(tp(f, 0), f);
    EXPECT_TRUE(stack.begin() == stack.end());
    EXPECT_TRUE(tp.known_terms.count(T("x")) && tp.known_terms.count(T("y")));
}

TEST_F(TpFixture, EqualityIsSubstitutedRecordedAndAppliedLater)
{
    ToplevelPropagator tp(&mgr, &stack, false, true, true);
    // The equation itself becomes true and drops out, and x <= y becomes 3 <= y; from here on the
    // value of x lives only in the propagator and on the stack.
    EXPECT_EQ(tp(P("(and (= x 3) (<= x y))"), 0), T("(<= 3 y)"));
    EXPECT_EQ(tp.get_subst_value(T("x")), T("3"));
    ASSERT_EQ(steps().size(), 1u);
    EXPECT_EQ(steps()[0].first, T("x"));
    EXPECT_EQ(steps()[0].second, T("3"));
    // x no longer has an equation in this formula, so the 3 comes from the earlier call.
    EXPECT_EQ(tp(T("(<= y x)"), 0), T("(<= y 3)"));
}

// The second argument limits the iterations, and 0 runs until nothing new turns up. The first
// iteration takes p := true and shrinks the disjunction to (= x 3); only a second one can take x
// := 3 from it and reach true.
TEST_F(TpFixture, IterationLimit)
{
    const Term_ *f = P("(and p (or (not p) (= x 3)))");
    // Without a stack the substitutions are kept in the propagator alone.
    ToplevelPropagator one(&mgr, nullptr, false, true, true);
    EXPECT_EQ(one(f, 1), T("(= x 3)"));
    EXPECT_TRUE(one.is_substituted(T("p")));
    EXPECT_FALSE(one.is_substituted(T("x")));
    ToplevelPropagator all(&mgr, nullptr, false, true, true);
    EXPECT_EQ(all(f, 0), mgr.true_term);
    EXPECT_TRUE(all.is_substituted(T("x")));
}

// Stack and propagator carry separate trails, so they are marked and popped as a pair. After both
// pops x has neither a value nor a known status, and a later formula keeps it.
TEST_F(TpFixture, PopWithdrawsSubstitutionsAndKnownTerms)
{
    ToplevelPropagator tp(&mgr, &stack, false, true, true);
    stack.push_backtrack_point();
    tp.push_backtrack_point();
    tp(T("(= x 3)"), 0);
    EXPECT_TRUE(tp.is_substituted(T("x")));
    stack.pop_backtrack_point();
    tp.pop_backtrack_point();
    EXPECT_FALSE(tp.is_substituted(T("x")));
    EXPECT_FALSE(tp.known_terms.count(T("x")));
    EXPECT_EQ(tp(T("(<= x 4)"), 0), T("(<= x 4)"));
    // A pop without a mark forgets every known term.
    tp.pop_backtrack_point();
    EXPECT_TRUE(tp.known_terms.empty());
}

// x has a plain definition but may not be eliminated, and y occurs only in an inequality, so the
// formula comes back as it was and no step is recorded.
TEST_F(TpFixture, ProtectedVariableStays)
{
    ToplevelPropagator tp(&mgr, &stack, false, true, true);
    tp.set_protected(T("x"));
    const Term_ *f = P("(and (= x 3) (<= x y))");
    EXPECT_EQ(tp(f, 0), f);
    EXPECT_TRUE(stack.begin() == stack.end());
}

// x already occurs in a formula handed out by the first call. If its equation vanished now, that
// formula would lose the link to 5, so the value is recorded and the equation is returned as well.
TEST_F(TpFixture, KnownVariableGetsItsEquationBack)
{
    ToplevelPropagator tp(&mgr, &stack, false, true, true);
    tp(T("(<= x 10)"), 0);
    EXPECT_EQ(tp(T("(= x 5)"), 0), T("(= x 5)"));
    EXPECT_EQ(tp.get_subst_value(T("x")), T("5"));
}

// The third constructor argument makes the difference. With it u is still replaced by r / s in the
// bound, but the equation is conjoined again, u becomes protected and nothing is recorded, because
// the returned formula itself defines u.
TEST_F(TpFixture, PartialFunctionsKeepTheirEquationUnderModelGeneration)
{
    const Term_ *f = P("(and (= u (/ r s)) (<= u 1))");
    ToplevelPropagator keep(&mgr, &stack, true, true, true);
    const Term_ *r = keep(f, 0);
    EXPECT_EQ(r, mgr.make_and(T("(<= (/ r s) 1)"), T("(= u (/ r s))")));
    EXPECT_FALSE(keep.is_substituted(T("u")));
    EXPECT_TRUE(keep.is_protected(T("u")));
    EXPECT_TRUE(stack.begin() == stack.end());

    RewriteStack other;
    ToplevelPropagator plain(&mgr, &other, false, true, true);
    plain(f, 0);
    EXPECT_EQ(plain.get_subst_value(T("u")), T("(/ r s)"));
    EXPECT_FALSE(other.begin() == other.end());
}

// x is first defined through y, and y gets its value in a later call. get_subst_value returns the
// stored y + 1, while get_substitution follows the chain to 2 + 1 = 3; z has no value and gives
// null.
TEST_F(TpFixture, ChainsAcrossCalls)
{
    ToplevelPropagator tp(&mgr, &stack, false, true, true);
    tp(P("(and (= x (+ y 1)) (<= y z))"), 0);
    tp(T("(= y 2)"), 0);
    EXPECT_EQ(tp.get_substitution(T("x")), T("3"));
    EXPECT_EQ(tp.get_subst_value(T("x")), T("(+ y 1)"));
    EXPECT_EQ(tp.get_substitution(T("z")), nullptr);
}

TEST_F(TpFixture, FirstDefinitionWinsAndDependenciesAreRanked)
{
    ToplevelPropagator tp(&mgr, &stack, false, true, true);
    // x := 1 is taken from the first conjunct and turns the second into 1 = 2, which is false.
    EXPECT_EQ(tp(P("(and (= x 1) (= x 2))"), 0), mgr.false_term);

    RewriteStack s2;
    ToplevelPropagator t2(&mgr, &s2, false, true, true);
    // The value of x contains y, so y has to be recorded first although it is found second; x is
    // then stored with y already replaced, as 2 + 1 = 3.
    EXPECT_EQ(t2(P("(and (= x (+ y 1)) (= y 2))"), 0), mgr.true_term);
    std::vector<const Term_ *> order;
    for (auto it = s2.begin(); it != s2.end(); ++it) order.push_back((*it)->src());
    EXPECT_EQ(order, (std::vector<const Term_ *>{T("y"), T("x")}));
    EXPECT_EQ(t2.get_subst_value(T("x")), T("3"));

    // Independent candidates are recorded in reverse order of discovery.
    RewriteStack s3;
    ToplevelPropagator t3(&mgr, &s3, false, true, true);
    t3(P("(and (= x 1) (and (= y 2) (= z 3)))"), 0);
    order.clear();
    for (auto it = s3.begin(); it != s3.end(); ++it) order.push_back((*it)->src());
    EXPECT_EQ(order, (std::vector<const Term_ *>{T("z"), T("y"), T("x")}));
}

// Definitions that lead back to themselves cannot all be applied, as replacing would never end.
// One variable of the cycle gives up its definition, and the others keep theirs.
TEST_F(TpFixture, CyclesLoseOneVariable)
{
    ToplevelPropagator tp(&mgr, &stack, false, true, true);
    // x := y + 1 and y := x - 1 define each other. The test leaves open which one is dropped; what
    // remains is consistent, so the result must not be false.
    const Term_ *r = tp(P("(and (= x (+ y 1)) (= y (+ x -1)))"), 1);
    int substituted = tp.is_substituted(T("x")) + tp.is_substituted(T("y"));
    EXPECT_EQ(substituted, 1);
    EXPECT_NE(r, mgr.false_term);

    // A variable defined through itself is erased and its conjunct stays.
    mgr.make_symbol("F", mgr.get_function_type({mgr.int_type}, mgr.int_type));
    ToplevelPropagator t2(&mgr, nullptr, false, true, true);
    // x occurs in its own value and F is uninterpreted, so the equation cannot be solved and has
    // to stay in the result.
    const Term_ *f = P("(= x (F x))");
    EXPECT_EQ(t2(f, 0), f);
    EXPECT_FALSE(t2.is_substituted(T("x")));

    // The ranking starts from y and reaches x, whose dependency on y closes
    // the cycle; x waits for w and, looked at again, meets y once more: each
    // meeting is logged.
    Logger log;
    std::ostringstream out;
    log.set_stream(&out);
    log.set_verbosity(2);
    log.enable_section("TOPLEVELPROP");
    ToplevelPropagator t3(&mgr, nullptr, false, true, true);
    t3.set_logger(&log);
    t3(P("(and (= w 5) (and (= x (+ y w)) (= y (+ x -1))))"), 1);
    const std::string text = out.str();
    size_t erased = 0;
    // The search goes on one character after the last hit, so each log line is counted once.
    for (size_t at = text.find("erased: y"); at != std::string::npos; at = text.find("erased: y", at + 1)) ++erased;
    EXPECT_EQ(erased, 2u) << text;
    EXPECT_TRUE(t3.is_substituted(T("x")));
    EXPECT_FALSE(t3.is_substituted(T("y")));
}

// A factor of a non-linear product is substituted by a numeral or a
// variable, never by a sum: r * (t1 - t0) would be multiplied out into two
// products. The equation of the step is solved for another variable, and a
// factor whose value becomes a sum through an earlier substitution keeps
// its equation (taking it, the refinement check of e2e
// zelk/hybrid_square_clock.cmd did not end).
TEST_F(TpFixture, ProductFactorsAreNotReplacedBySums)
{
    // The names must be real-valued before the formulas are parsed, so that the products below are
    // rational ones.
    for (const char *n : {"r", "d", "e", "t0", "t1", "l0", "l1"}) mgr.make_symbol(n, mgr.real_type);
    // Looks for a subterm by pointer, which is enough because equal terms are shared. There is no
    // set of visited terms; the terms here are small.
    auto has = [&](const Term_ *f, const Term_ *sub) {
        std::vector<const Term_ *> st{f};
        while (!st.empty()) {
            const Term_ *t = st.back();
            st.pop_back();
            if (t == sub) return true;
            for (uint64_t i = 0; i < t->arity(); ++i) st.push_back(t->children[i]);
        }
        return false;
    };
    const Term_ *rd = T("(* r d)");
    {
        ToplevelPropagator tp(&mgr, nullptr, false, true, true);
        // d is a factor of r * d and its value is a sum, so its equation stays. The second
        // equation can be solved for l0 or l1 instead, which moves the product into the value of
        // that level.
        const Term_ *r = tp(P("(and (= d (+ t1 (* -1 t0))) (= (+ l1 (* -1 l0)) (* r d)))"), 0);
        EXPECT_FALSE(tp.is_substituted(T("d")));
        // The result and the values substituted for the levels.
        std::vector<const Term_ *> parts{r};
        for (const char *l : {"l0", "l1"})
            if (const Term_ *v = tp.get_substitution(T(l))) parts.push_back(v);
        // The product may end up in the result or in the value of l0 or l1, depending on the
        // variable solved for, so one hit in any of them counts.
        bool product = false;
        for (const Term_ *t : parts) {
            product = product || has(t, rd);
            EXPECT_FALSE(has(t, T("(* r t1)"))) << outterm{&mgr, t};
        }
        EXPECT_TRUE(product) << outterm{&mgr, r};
    }
    {
        ToplevelPropagator tp(&mgr, nullptr, false, true, true);
        // d := e and e := t1 - t0 are each harmless alone, but together they would turn r * d into
        // r * (t1 - t0). At most one of them may be taken.
        const Term_ *r = tp(P("(and (= d e) (and (= e (+ t1 (* -1 t0))) (<= (* r d) l0)))"), 0);
        EXPECT_FALSE(has(r, T("(* r t1)"))) << outterm{&mgr, r};
        EXPECT_FALSE(tp.is_substituted(T("d")) && tp.is_substituted(T("e")));
    }
    {
        // A numeral or a variable is taken as before.
        ToplevelPropagator tp(&mgr, nullptr, false, true, true);
        // d := 2 makes the product linear, so nothing is multiplied out and d disappears.
        EXPECT_FALSE(has(tp(P("(and (= d 2) (<= (* r d) l0))"), 0), T("d")));
        EXPECT_EQ(tp.get_subst_value(T("d")), T("2"));
        ToplevelPropagator t2(&mgr, nullptr, false, true, true);
        const Term_ *r = t2(P("(and (= d e) (<= (* r d) l0))"), 0);
        // The equation of two variables may be used in either direction.
        EXPECT_TRUE(r == T("(<= (* r e) l0)") || r == T("(<= (* r d) l0)")) << outterm{&mgr, r};
    }
}

TEST_F(TpFixture, SharedConjunctIsLookedAtOnceAndNegatedConjunctionIsAtomic)
{
    ToplevelPropagator tp(&mgr, &stack, false, true, true);
    std::vector<ToplevelPropagator::TermPair> c;
    ToplevelPropagator::DepMap d;
    // The repeated (= x 1) is one shared term and is entered once, so the candidates are x and p,
    // two and not three.
    tp.find_candidate_substitutions(P("(and (= x 1) (and (= x 1) p))"), c, d);
    EXPECT_EQ(c.size(), 2u);
    // Emptied so that the check below sees only what the second call adds.
    c.clear();
    d.clear();
    // A negated conjunction says only that one part fails, so neither x := 1 nor p := true may be
    // drawn from it.
    tp.find_candidate_substitutions(P("(not (and (= x 1) p))"), c, d);
    EXPECT_TRUE(c.empty());
}

TEST_F(TpFixture, TermServices)
{
    // With the fourth argument false no standard kinds are registered; this test calls the
    // services directly and does not run the propagator.
    ToplevelPropagator tp(&mgr, nullptr, false, false, true);
    ToplevelPropagator::TermMap m;
    // x leads to y and y to 3, a chain of two steps that tells a single pass from a fixpoint.
    m[T("x")] = T("y");
    m[T("y")] = T("3");
    // Off, so that the sums stay as written and show which leaves were replaced.
    mgr.simplification_enabled = false;
    // One pass replaces each leaf once: x becomes y, and that new y is not looked up again, while
    // the old y becomes 3.
    EXPECT_EQ(tp.perform_substitutions(P("(+ x y)"), m), P("(+ y 3)"));
    // Emptied between the modes, so that the result of the single pass cannot answer for the
    // fixpoint.
    tp.subst_cache.clear();
    EXPECT_EQ(tp.perform_substitutions_fixpoint(P("(+ x y)"), m), P("(+ 3 3)"));
    mgr.simplification_enabled = true;
    tp.subst_cache.clear();
    // With simplification on, the rebuilt 3 + 3 folds to 6.
    EXPECT_EQ(tp.perform_substitutions_fixpoint(P("(+ x y)"), m), T("6"));
    // With nothing to replace the term comes back without an entry in the cache.
    ToplevelPropagator::TermMap empty;
    size_t before = tp.subst_cache.size();
    EXPECT_EQ(tp.perform_substitutions(T("x"), empty), T("x"));
    EXPECT_EQ(tp.subst_cache.size(), before);

    const Term_ *x = T("x");
    const Term_ *big = P("(+ (* 2 y) (+ z x))");
    EXPECT_TRUE(tp.occurs(x, x, false));
    EXPECT_TRUE(tp.occurs(x, big, false));
    EXPECT_FALSE(tp.occurs(T("w"), big, false)); // w is newer than big
    EXPECT_FALSE(tp.occurs(T("y"), P("(+ z x)"), false));
    EXPECT_TRUE(tp.occurs(x, big, true));
    // With the flag raised the test answers no even for x in x; callers that set it have to find
    // cycles in another way, as the ranking of dependencies does.
    tp.occurs_deferred = true;
    EXPECT_FALSE(tp.occurs(x, x, false));
    tp.occurs_deferred = false;

    EXPECT_TRUE(tp.has_partial_functions(P("(+ u (/ r s))")));
    EXPECT_FALSE(tp.has_partial_functions(P("(+ u r)")));
    // The last argument decides whether a division counts as a partial function; without it the
    // same term is not reported.
    ToplevelPropagator no_uf(&mgr, nullptr, false, false, false);
    EXPECT_FALSE(no_uf.has_partial_functions(P("(+ u (/ r s))")));

    ToplevelPropagator::TermSet consts;
    tp.find_consts(P("(and p (= x (+ y 1)))"), consts);
    // p, x and y are counted and the numeral 1 is not.
    EXPECT_EQ(consts.size(), 3u);
    EXPECT_TRUE(consts.count(T("p")) && consts.count(T("x")) && consts.count(T("y")));
}

// Interrupts a run in the middle and checks that the propagator stays usable: the manager's flag
// is as before, and the recorded steps match substitutions that are really held.
TEST_F(TpFixture, TerminationTestInterruptsAndLeavesNoDanglingStep)
{
    struct StopAfter : TerminationTest {
        // Mutable because the call operator is const.
        mutable int left;
        explicit StopAfter(int n) : left(n) {}
        void operator()() const override
        {
            // With 3 to start from, three calls pass and the fourth brings the counter to -1 and
            // throws.
            if (--left < 0) throw terminated();
        }
    } stop(3);
    ToplevelPropagator tp(&mgr, &stack, false, true, true);
    tp.set_termination_test(&stop);
    // Saved to check that a run which ends by an exception puts the flag back.
    bool saved = mgr.typecheck_enabled;
    EXPECT_THROW(tp(P("(and (= x 1) (<= (+ x y) (+ z (* 2 x))))"), 0), TerminationTest::terminated);
    EXPECT_EQ(mgr.typecheck_enabled, saved);
    // A step whose substitution is missing would be undone later without anything to withdraw. It
    // is left open how many steps were made before the interruption, even none.
    for (auto it = stack.begin(); it != stack.end(); ++it) EXPECT_TRUE(tp.is_substituted((*it)->src()));
    // The counter is used up, so the next poll would throw again; the test has to be taken out
    // before the propagator is used once more.
    tp.set_termination_test(nullptr);
    EXPECT_EQ(tp(T("(<= y 4)"), 0), T("(<= y 4)"));
}

// A kind that turns every (G t) atom into the substitution G-atom := true,
// or, with a fixed variable set, proposes that variable := 7 whatever the
// atom; each call is logged by name.
struct ScriptedKind : ToplevelPropagator::subst_check_fun {
    std::string name;
    // answer false refuses whatever the atom is; expensive is handed to the propagator, which then
    // asks the kind in the first iteration only.
    bool answer, expensive;
    // Not owned; null makes the atom itself the variable.
    const Term_ *fixed_var = nullptr;
    // Shared between the kinds of a test, so that it shows the order in which they were asked.
    std::vector<std::string> *calls;
    ScriptedKind(std::string n, bool a, bool e, std::vector<std::string> *c)
        : name(std::move(n)), answer(a), expensive(e), calls(c)
    {
    }
    bool operator()(ToplevelPropagator *, TermManager *m, const Term_ *atom, const Term_ **var,
                    const Term_ **value) override
    {
        // Logged before the decision, so that refusals show up too.
        calls->push_back(name);
        // Only unary atoms of Boolean type are answered, such as (G x).
        if (!answer || atom->arity() != 1 || atom->symbol->get_output_type() != m->bool_type) return false;
        if (fixed_var) {
            *var = fixed_var;
            *value = m->make_number(7);
        } else {
            *var = atom;
            *value = m->true_term;
        }
        return true;
    }
    bool is_expensive() const override { return expensive; }
    std::string get_signature() override { return name; }
};

TEST_F(TpFixture, KindsAreAskedInRegistrationOrderAndExpensiveOnesInTheFirstIterationOnly)
{
    mgr.make_symbol("G", mgr.get_function_type({mgr.int_type}, mgr.bool_type));
    // Kinds are registered by the tag of the atom's symbol, so the tag is read from a sample atom.
    const SymbolTag::tag tag = mgr.get_tag(T("(G x)")->symbol);
    std::vector<std::string> calls;
    {
        ToplevelPropagator tp(&mgr, nullptr, false, false, true);
        // The first kind refuses and the second accepts, so the third is not reached and its name
        // must be missing from the log.
        tp.register_substitution(tag, new ScriptedKind("no", false, false, &calls));
        tp.register_substitution(tag, new ScriptedKind("yes", true, false, &calls));
        tp.register_substitution(tag, new ScriptedKind("never", true, false, &calls));
        const Term_ *var = nullptr, *value = nullptr;
        // Starts as true, so that the false expected below shows it was written.
        bool keep = true;
        ASSERT_TRUE(tp.is_substitution(T("(G x)"), &var, &value, &keep));
        EXPECT_EQ(calls, (std::vector<std::string>{"no", "yes"}));
        EXPECT_EQ(var, T("(G x)"));
        EXPECT_EQ(value, mgr.true_term);
        EXPECT_FALSE(keep);
        // No list for the tag of an equality.
        EXPECT_FALSE(tp.is_substitution(T("(= x y)"), &var, &value, &keep));
    }

    // (G x) appears only after p := true in iteration 0: an expensive kind
    // is not asked for it in iteration 1, a plain one is.
    const Term_ *f = P("(and p (or (not p) (G x)))");
    for (bool expensive : {true, false}) {
        SCOPED_TRACE(expensive);
        ToplevelPropagator tp(&mgr, nullptr, false, true, true);
        tp.register_substitution(tag, new ScriptedKind("G", true, expensive, &calls));
        // An expensive kind leaves (G x) as the result. A plain one substitutes it by true, so
        // nothing is left but true.
        EXPECT_EQ(tp(f, 0), expensive ? T("(G x)") : mgr.true_term);
        EXPECT_TRUE(tp.is_substituted(T("p")));
        EXPECT_EQ(tp.is_substituted(T("(G x)")), !expensive);
    }
}

// Fixes the exact log text and the handling of a kind that proposes a variable which already has a
// value.
TEST_F(TpFixture, LogLinesAndReportOfAVariableSubstitutedTwice)
{
    mgr.make_symbol("G", mgr.get_function_type({mgr.int_type}, mgr.bool_type));
    Logger log;
    std::ostringstream out;
    log.set_stream(&out);
    log.set_verbosity(2);
    log.enable_section("TOPLEVELPROP");
    std::vector<std::string> calls;
    ToplevelPropagator tp(&mgr, &stack, false, true, true);
    tp.set_logger(&log);
    auto *kind = new ScriptedKind("x7", true, false, &calls);
    // Makes the kind propose x := 7 for (G y), although x does not occur in that atom.
    kind->fixed_var = T("x");
    tp.register_substitution(mgr.get_tag(T("(G y)")->symbol), kind);

    tp(P("(and (= x 3) (<= x y))"), 0);
    // Iteration 0 finds and applies x := 3; iteration 1 finds no candidate and ends the run, so
    // only its first line is logged.
    EXPECT_EQ(out.str(), "TOPLEVELPROP - iter: 0\n"
                         "TOPLEVELPROP - candidate: x --> 3\n"
                         "TOPLEVELPROP - subst: x --> 3\n"
                         "TOPLEVELPROP - iter: 1\n");
    // Cleared so that the search below sees only the second run.
    out.str("");

    // x is no longer in (G y), but the kind offers it again: the old value
    // is reported on standard output and replaced; the old step stays.
    ::testing::internal::CaptureStdout();
    // One iteration is enough to receive the second proposal for x.
    tp(T("(G y)"), 1);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.str().find("TOPLEVELPROP - BAD: x\n"), std::string::npos) << out.str();
    EXPECT_EQ(printed, "PREVIOUS SUBST:\nx --> 3\n");
    EXPECT_EQ(tp.get_subst_value(T("x")), T("7"));
    // Replacing the value adds a step for x := 7 and does not remove the one for x := 3.
    EXPECT_EQ(steps().size(), 2u);
}

// --- the kinds, asked directly (the occurrence test is live here) ----------

struct KindCase {
    // Short name that the test maps to a kind; a name not listed there falls through to the last
    // one, as DiseqOne does.
    const char *kind;
    const char *atom;
    const char *var;    // null: refused
    const char *value;  // read with simplification off
    // Variable that is protected before the kind is asked; null for none. It shows which second
    // choice a kind has.
    const char *protect;
};

TEST_F(TpFixture, KindsTable)
{
    mgr.make_symbol("F", mgr.get_function_type({mgr.int_type}, mgr.int_type));
    // r is real and i an integer, so r may take the value i but not the reverse, as r can be
    // fractional. (= (* 2 x) 7) is refused because x would be 7/2, while in 2 * x + y = 7 the
    // variable y has the coefficient 1 and can be solved for. A one-bit x1 other than 0 must be 1,
    // but a two-bit x2 still has three values left.
    const KindCase cases[] = {
        {"BoolConst", "p", "p", "true", nullptr},
        {"BoolConst", "p", nullptr, nullptr, "p"},
        {"NegBoolConst", "(not p)", "p", "false", nullptr},
        {"Eq", "(= x 5)", "x", "5", nullptr},
        {"Eq", "(= 5 x)", "x", "5", nullptr},
        {"Eq", "(= x y)", "x", "y", nullptr},
        {"Eq", "(= x y)", "y", "x", "x"},
        {"Eq", "(= x (F x))", nullptr, nullptr, nullptr},
        {"Eq", "(= i r)", "r", "i", nullptr},
        {"Eq", "(= i r)", nullptr, nullptr, "r"},
        {"Eq", "(= i (+ r 1))", nullptr, nullptr, nullptr},
        {"RatPoly", "(= (+ x y) 7)", "y", "(+ (* -1 x) 7)", nullptr},
        {"RatPoly", "(= (+ (* 2 x) y) 7)", "y", "(+ (* -1 (* 2 x)) 7)", nullptr},
        {"RatPoly", "(= (* 2 x) 7)", nullptr, nullptr, nullptr},
        {"RatPoly", "(= (+ x (* -1 y)) 3)", "y", "(+ x (* -1 3))", "x"},
        {"RatPoly", "(= (+ x (* 1/2 r)) 3)", nullptr, nullptr, nullptr},
        // A monomial repeated in an unsimplified sum: solving for one
        // occurrence leaves the others in the value.
        {"RatPoly", "(= (+ x x) 4)", nullptr, nullptr, nullptr},
        {"RatPoly", "(= (+ (* -1 y) (+ x (* -1 y))) 4)", nullptr, nullptr, nullptr},
        {"Iff", "(iff p q)", "p", "q", nullptr},
        {"Iff", "(iff p q)", "q", "p", "p"},
        {"NotIff", "(not (iff p q))", "p", "(not q)", nullptr},
        {"Zext", "(= ((_ zero_extend 4) x4) 15:8)", "x4", "((_ extract 3 0) 15:8)", nullptr},
        {"Sext", "(= 240:8 ((_ sign_extend 4) x4))", "x4", "((_ extract 3 0) 240:8)", nullptr},
        {"Zext", "(= ((_ zero_extend 4) x4) y8)", nullptr, nullptr, nullptr},
        {"Select", "(= ((_ extract 7 0) x8) 5:8)", "x8", "5:8", nullptr},
        {"DiseqOne", "(not (= x1 0:1))", "x1", "1:1", nullptr},
        {"DiseqOne", "(not (= 1:1 x1))", "x1", "0:1", nullptr},
        {"DiseqOne", "(not (= x2 0:2))", nullptr, nullptr, nullptr},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.atom);
        ToplevelPropagator tp(&mgr, nullptr, false, false, true);
        // Put into the snapshot directly, because the kind is asked here without a run of the
        // propagator.
        if (c.protect) tp.protected_snapshot.insert(T(c.protect));
        std::string k = c.kind;
        ToplevelPropagator::subst_check_fun *kind =
            k == "BoolConst"      ? static_cast<ToplevelPropagator::subst_check_fun *>(new tpsubst::BoolConstSubst())
            : k == "NegBoolConst" ? new tpsubst::NegBoolConstSubst()
            : k == "Eq"           ? new tpsubst::EqSubst(false)
            : k == "RatPoly"      ? new tpsubst::RatPolyEqSubst()
            : k == "Iff"          ? new tpsubst::IffSubst()
            : k == "NotIff"       ? new tpsubst::NotIffSubst()
            : k == "Zext"         ? new tpsubst::BVZextEqSubst()
            : k == "Sext"         ? new tpsubst::BVSextEqSubst()
            : k == "Select"       ? new tpsubst::BVSelectEqSubst()
                                  : static_cast<ToplevelPropagator::subst_check_fun *>(new tpsubst::BVDiseqOneSubst());
        tp.register_substitution(SymbolTag::UNKNOWN, kind); // owned by tp
        // Off while the atom is read and the kind builds its value, so that the value can be
        // compared in its raw shape, such as (+ (* -1 x) 7).
        mgr.simplification_enabled = false;
        const Term_ *atom = P(c.atom);
        const Term_ *var = nullptr, *value = nullptr;
        bool keep = true;
        bool ok = (*kind)(&tp, &mgr, atom, &var, &value, &keep);
        // Raised again before the assertion, which may leave the test.
        mgr.simplification_enabled = true;
        ASSERT_EQ(ok, c.var != nullptr);
        // A refusing kind need not set var and value, so they are not looked at.
        if (!ok) continue;
        EXPECT_FALSE(keep);
        EXPECT_EQ(var, T(c.var));
        EXPECT_EQ(value, P(c.value)) << outterm{&mgr, value};
    }
}

// The kinds choose by the shape of the atom alone: a factor of a
// non-linear product is proposed like any other constant (whether its value
// is taken is the propagator's decision when it builds its map).
TEST_F(TpFixture, KindsProposeProductFactorsToo)
{
    for (const char *n : {"r", "d", "t0", "t1"}) mgr.make_symbol(n, mgr.real_type);
    ToplevelPropagator tp(&mgr, nullptr, false, false, true);
    // Makes d a known factor, which the assertion confirms; otherwise the proposals below would
    // not show that the kinds ignore this.
    tp.collect_product_factors(P("(<= (* r d) t0)"));
    ASSERT_TRUE(tp.is_product_factor(T("d")));
    struct Case {
        ToplevelPropagator::subst_check_fun *kind;
        const char *atom, *value;
    } cases[] = {
        {new tpsubst::EqSubst(false), "(= d (+ t1 (* -1 t0)))", "(+ t1 (* -1 t0))"},
        {new tpsubst::RatPolyEqSubst(), "(= (+ t1 d) t0)", "(+ (* -1 t1) t0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.atom);
        tp.register_substitution(SymbolTag::UNKNOWN, c.kind); // owned by tp
        mgr.simplification_enabled = false;
        const Term_ *atom = P(c.atom);
        const Term_ *var = nullptr, *value = nullptr;
        bool keep = true;
        bool ok = (*c.kind)(&tp, &mgr, atom, &var, &value, &keep);
        const Term_ *want = P(c.value);
        mgr.simplification_enabled = true;
        ASSERT_TRUE(ok);
        EXPECT_EQ(var, T("d"));
        EXPECT_EQ(value, want) << outterm{&mgr, value};
    }
}

// An enumeration value is a constant of the signature but never the
// variable of a substitution, on either side of an equality.
TEST_F(TpFixture, EnumerationValuesAreNeverTheVariable)
{
    const Type *E = mgr.get_enum_type("E", {"ea", "eb"});
    const Term_ *e = mgr.make_constant(mgr.make_symbol("e", E));
    // The values were declared together with the type, so they are fetched from the signature by
    // name; e is an ordinary constant of that type.
    const Term_ *ea = mgr.make_constant(mgr.signature->get_symbol("ea"));
    const Term_ *eb = mgr.make_constant(mgr.signature->get_symbol("eb"));
    ToplevelPropagator tp(&mgr, nullptr, false, false, true);
    tpsubst::EqSubst eq(false);
    mgr.simplification_enabled = false;
    struct Case {
        // A null var expects a refusal, as for two different values, where no side may be
        // replaced.
        const Term_ *a, *b, *var;
    } cases[] = {{e, ea, e}, {ea, e, e}, {ea, eb, nullptr}};
    for (const Case &c : cases) {
        const Term_ *var = nullptr, *value = nullptr;
        bool keep = true;
        bool ok = eq(&tp, &mgr, mgr.make_equal(c.a, c.b), &var, &value, &keep);
        EXPECT_EQ(ok, c.var != nullptr) << outterm{&mgr, c.a} << " " << outterm{&mgr, c.b};
        if (ok) {
            EXPECT_EQ(var, c.var);
            // The value has to be the side that was not chosen as the variable.
            EXPECT_EQ(value, c.var == c.a ? c.b : c.a);
        }
    }
    mgr.simplification_enabled = true;
    EXPECT_FALSE(tp.as_constant(ea));
    EXPECT_TRUE(tp.as_constant(e));
}

TEST_F(TpFixture, SelectBuildsFreshPartsOnce)
{
    ToplevelPropagator tp(&mgr, nullptr, false, false, true);
    tpsubst::BVSelectEqSubst k;
    mgr.simplification_enabled = false;
    // Bits 5 to 2 are fixed to 10, while bits 7 to 6 and 1 to 0 stay free. x8 is therefore defined
    // as a fresh upper part, 10:4 and a fresh lower part joined together.
    const Term_ *ext = P("((_ extract 5 2) x8)");
    const Term_ *atom = mgr.make_equal(ext, T("10:4"));
    const Term_ *var, *v1, *v2;
    ASSERT_TRUE(k(&tp, &mgr, atom, &var, &v1));
    ASSERT_TRUE(k(&tp, &mgr, atom, &var, &v2));
    // Asked again for the same atom, the kind must come back to the same fresh parts; new ones
    // would give x8 a second, unrelated value.
    EXPECT_EQ(v1, v2);
    std::string id = std::to_string(ext->id);
    // The name is made of the id of the extraction and the bit range, which is how the second call
    // arrives at the same symbol.
    const Symbol *up = mgr.signature->get_symbol((".ruw" + id + "_7_6").c_str());
    const Symbol *lo = mgr.signature->get_symbol((".ruw" + id + "_1_0").c_str());
    ASSERT_TRUE(up && lo);
    EXPECT_EQ(v1, mgr.make_bv_concat(mgr.make_bv_concat(mgr.make_constant(up), T("10:4")), mgr.make_constant(lo)));
    // Two parts and not four, although the kind was asked twice.
    EXPECT_EQ(tp.new_terms.size(), 2u);
}

TEST_F(TpFixture, ArrayReadKindKeepsItsEquation)
{
    ToplevelPropagator tp(&mgr, nullptr, false, true, true);
    // Registered beside the standard kinds for the run at the end; the separate k is asked
    // directly first.
    tp.register_substitution(SymbolTag::EQ, new tpsubst::ArrayReadEqSubst());
    tpsubst::ArrayReadEqSubst k;
    const Term_ *var, *value;
    // Starts as false, since this kind is expected to raise it: the read gets a value, but its
    // equation has to stay in the formula.
    bool keep = false;
    ASSERT_TRUE(k(&tp, &mgr, P("(= (select A 3) (+ x 1))"), &var, &value, &keep));
    EXPECT_TRUE(keep);
    EXPECT_EQ(var, P("(select A 3)"));
    // A read on both sides is refused, and so is a read at the symbolic index x below.
    EXPECT_FALSE(k(&tp, &mgr, P("(= (select A 3) (select B 3))"), &var, &value, &keep));
    EXPECT_FALSE(k(&tp, &mgr, P("(= (select A x) 1)"), &var, &value, &keep));

    // Through the propagator: applied, equation put back, read protected.
    const Term_ *f = P("(and (= (select A 3) (+ x 1)) (<= (select A 3) y))");
    const Term_ *r = tp(f, 0);
    // The remaining conjunct comes first and the equation is added after it. The read ends up
    // protected and not substituted, so a later run will not take the returned equation away.
    EXPECT_EQ(r, mgr.make_and(T("(<= (+ x 1) y)"), T("(= (select A 3) (+ x 1))")));
    EXPECT_TRUE(tp.is_protected(P("(select A 3)")));
    EXPECT_FALSE(tp.is_substituted(P("(select A 3)")));
}

TEST(EqSubstValues, ValuesAndArrays)
{
    SimpFixture fx;
    ToplevelPropagator tp(&fx.mgr, nullptr, false, false, true);
    // With true the kind accepts an equation only if the other side is a value. An array counts as
    // one if it is a constant array with stores at value indices, so (store (K 0) 1 2) passes, but
    // an index i or the base A does not.
    tpsubst::EqSubst k(true);
    EXPECT_TRUE(k.is_value(&fx.mgr, fx.parse("3", false)));
    EXPECT_TRUE(k.is_value(&fx.mgr, fx.parse("(store (K 0) 1 2)", false)));
    EXPECT_FALSE(k.is_value(&fx.mgr, fx.parse("(store (K 0) i 2)", false)));
    EXPECT_FALSE(k.is_value(&fx.mgr, fx.parse("(store A 1 2)", false)));
    EXPECT_FALSE(k.is_value(&fx.mgr, fx.parse("i", false)));
    const Term_ *var, *value;
    bool keep;
    EXPECT_TRUE(k(&tp, &fx.mgr, fx.parse("(= i 3)", false), &var, &value, &keep));
    EXPECT_FALSE(k(&tp, &fx.mgr, fx.parse("(= i j)", false), &var, &value, &keep));
}

// --- meaning: input <=> result and every substitution --------------------

TEST_F(TpFixture, RandomConjunctionsAreEquivalentToResultPlusSubstitutions)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    // A fixed seed makes the generator deliver the same numbers in every run.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % n); };
    const char *ints[] = {"x", "y", "z", "w", "i", "j"};
    const char *bools[] = {"p", "q"};
    auto iterm = [&]() -> std::string {
        switch (pick(4)) {
        case 0: return std::to_string(pick(5) - 2);
        case 1: return std::string("(+ ") + ints[pick(6)] + " " + ints[pick(6)] + ")";
        case 2: return std::string("(* ") + std::to_string(pick(3) - 1) + " " + ints[pick(6)] + ")";
        default: return ints[pick(6)];
        }
    };
    auto conj = [&]() -> std::string {
        switch (pick(7)) {
        case 0: return std::string("(= ") + ints[pick(6)] + " " + iterm() + ")";
        case 1: return "(= " + iterm() + " " + iterm() + ")";
        case 2: return "(<= " + iterm() + " " + iterm() + ")";
        case 3: return bools[pick(2)];
        case 4: return std::string("(not ") + bools[pick(2)] + ")";
        case 5: return std::string("(iff ") + bools[pick(2)] + " (<= " + iterm() + " " + iterm() + "))";
        default: return std::string("(or ") + bools[pick(2)] + " (= " + ints[pick(6)] + " " + iterm() + "))";
        }
    };
    testing::Z3Batch z3;
    for (int round = 0; round < 60; ++round) {
        std::string text = conj();
        // The loop runs for n down to 0 and adds one to five conjuncts, so a formula has two to
        // six.
        for (int n = pick(5); n >= 0; --n) text = "(and " + conj() + " " + text + ")";
        const Term_ *f = T(text);
        ToplevelPropagator tp(&mgr, nullptr, false, true, true);
        // Every third round stops after one iteration, so that results with definitions still in
        // them are checked as well.
        const Term_ *r = tp(f, round % 3 == 0 ? 1 : 0);
        const Term_ *all = r;
        for (auto &kv : tp.substs) {
            // The value is resolved through the other substitutions, not the one stored in the
            // map.
            const Term_ *v = kv.first, *w = tp.get_substitution(v);
            // The equation puts back what the substitution took out of the formula; for a Boolean
            // variable it has to be an iff.
            all = mgr.make_and(all, v->symbol->get_output_type() == mgr.bool_type ? mgr.make_iff(v, w)
                                                                                  : mgr.make_equal(v, w));
        }
        z3.add_equivalence(mgr, f, all, text);
    }
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
}

// The same over reals with products of two variables (non-linear real
// arithmetic, which z3 decides): the result with the substitutions means
// the input, and every product of the result and of the substituted values
// is still a product of two variables or of a numeral and one.
TEST_F(TpFixture, RandomNonLinearConjunctionsKeepMeaningAndProducts)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    const char *reals[] = {"a0", "a1", "a2", "a3", "a4"};
    for (const char *n : reals) mgr.make_symbol(n, mgr.real_type);
    std::mt19937 rng(11);
    auto pick = [&](int n) { return static_cast<int>(rng() % n); };
    auto var = [&]() { return std::string(reals[pick(5)]); };
    auto rterm = [&]() -> std::string {
        switch (pick(4)) {
        case 0: return std::to_string(pick(5) - 2);
        case 1: return "(+ " + var() + " " + var() + ")";
        case 2: return "(* " + var() + " " + var() + ")";
        default: return var();
        }
    };
    auto conj = [&]() -> std::string {
        switch (pick(4)) {
        case 0: return "(= " + var() + " " + rterm() + ")";
        case 1: return "(= (+ " + var() + " " + var() + ") " + rterm() + ")";
        case 2: return "(<= " + rterm() + " " + rterm() + ")";
        default: return "(= " + rterm() + " " + rterm() + ")";
        }
    };
    // Whether t has a variable / a sum below it.
    auto below = [&](const Term_ *t, bool sums) {
        std::vector<const Term_ *> st{t};
        while (!st.empty()) {
            const Term_ *u = st.back();
            st.pop_back();
            if (sums ? u->symbol == mgr.plus_rat_symbol : mgr.is_constant(u->symbol) && !mgr.is_number(u->symbol))
                return true;
            for (uint64_t i = 0; i < u->arity(); ++i) st.push_back(u->children[i]);
        }
        return false;
    };
    // No product of two terms with variables has a sum in a factor.
    auto products_keep_shape = [&](const Term_ *t) {
        std::vector<const Term_ *> st{t};
        while (!st.empty()) {
            const Term_ *u = st.back();
            st.pop_back();
            for (uint64_t i = 0; i < u->arity(); ++i) st.push_back(u->children[i]);
            // Only binary rational products are judged; their factors are on the worklist already,
            // so nested products are seen too.
            if (u->symbol != mgr.times_rat_symbol || u->arity() != 2) continue;
            const Term_ *a = u->children[0], *b = u->children[1];
            // A numeral times a sum is allowed, as in 2 * (x + y); the product fails only if both
            // factors have variables and one contains a sum, as in x * (y + z).
            if (below(a, false) && below(b, false) && (below(a, true) || below(b, true))) return false;
        }
        return true;
    };
    testing::Z3Batch z3;
    for (int round = 0; round < 60; ++round) {
        std::string text = conj();
        for (int n = pick(5); n >= 0; --n) text = "(and " + conj() + " " + text + ")";
        const Term_ *f = T(text);
        // An input that already breaks the shape says nothing about the propagator, so it is left
        // out.
        if (!products_keep_shape(f)) continue;
        ToplevelPropagator tp(&mgr, nullptr, false, true, true);
        const Term_ *r = tp(f, 0);
        EXPECT_TRUE(products_keep_shape(r)) << text << " gives " << outterm{&mgr, r};
        const Term_ *all = r;
        for (auto &kv : tp.substs) {
            const Term_ *v = kv.first, *w = tp.get_substitution(v);
            // Checked on the resolved value, since a sum can also enter a factor through a second
            // substitution.
            EXPECT_TRUE(products_keep_shape(w)) << text << ": " << outterm{&mgr, v} << " --> " << outterm{&mgr, w};
            all = mgr.make_and(all, mgr.make_equal(v, w));
        }
        z3.add_equivalence(mgr, f, all, text);
    }
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
}

TEST_F(TpFixture, BitVectorKindsKeepTheMeaning)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    // In the first case zero_extend leaves the upper half 0 and cannot give 240, so the result
    // must be unsatisfiable as well. In the last case two extractions fix both halves of x8, to 9
    // and 3, so the second one meets an x8 that may already be replaced.
    const char *cases[] = {
        "(and (= ((_ zero_extend 4) x4) 240:8) (= y4 x4))",
        "(and (= ((_ sign_extend 4) x4) 250:8) (bvult y4 x4))",
        "(and (= ((_ extract 5 2) x8) 10:4) (bvult x8 y8))",
        "(and (not (= x1 0:1)) (= y1 x1))",
        "(and (= ((_ extract 3 0) x8) 3:4) (= ((_ extract 7 4) x8) 9:4))",
    };
    testing::Z3Batch z3;
    for (const char *text : cases) {
        const Term_ *f = T(text);
        ToplevelPropagator tp(&mgr, nullptr, false, true, true);
        const Term_ *r = tp(f, 0);
        const Term_ *all = r;
        // Joins the result with an equation for each substitution, so that fresh parts are tied to
        // the bits of x8.
        for (auto &kv : tp.substs) all = mgr.make_and(all, mgr.make_equal(kv.first, tp.get_substitution(kv.first)));
        // The fresh parts of an extraction are existential: f must imply
        // some extension, and every model of the result is one of f.
        z3.add_equivalence(mgr, mgr.make_and(f, all), all, std::string(text) + " (result implies input)");
        (void)r;
    }
    EXPECT_EQ(z3.run(), std::vector<std::string>{});
}

} // namespace
} // namespace trux

namespace trux {
namespace {

// The occurrence test with its cached leaf ranges agrees with a plain walk
// on random DAGs, whatever the order of the queries.
TEST(TpOccurs, LeafRangesAgreeWithAPlainWalk)
{
    TermManager mgr;
    const Type *bv = mgr.get_bv_type(8);
    std::vector<const Term_ *> leaves, pool;
    for (int i = 0; i < 12; ++i) {
        leaves.push_back(mgr.make_constant(mgr.make_symbol("v" + std::to_string(i), bv)));
        pool.push_back(leaves.back());
    }
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) {
        // Operands are drawn from the terms built so far, so subterms are shared widely and the
        // pool is a DAG and not a set of trees.
        const Term_ *a = pool[rng() % pool.size()], *b = pool[rng() % pool.size()];
        pool.push_back(rng() % 2 ? mgr.make_bv_add(a, b) : mgr.make_bv_not(a));
        // Adds twelve more leaves, at i = 0, 25 and so on up to 275. They are newer than many
        // compound terms, so leaf ids and term ids interleave.
        if (i % 25 == 0) {
            leaves.push_back(mgr.make_constant(mgr.make_symbol("w" + std::to_string(i), bv)));
            pool.push_back(leaves.back());
        }
    }
    auto plain = [](const Term_ *x, const Term_ *t) {
        std::vector<const Term_ *> st{t};
        // Visited terms are skipped; without this the walk could follow a number of paths that
        // grows exponentially with the depth of the sharing.
        hsh::HashSet<const Term_ *> seen;
        while (!st.empty()) {
            const Term_ *s = st.back();
            st.pop_back();
            if (s == x) return true;
            if (!seen.insert(s).second) continue;
            for (uint64_t k = 0; k < s->arity(); ++k) st.push_back(s->children[k]);
        }
        return false;
    };
    // One propagator answers the whole series, so later queries meet leaf ranges cached by earlier
    // ones.
    ToplevelPropagator tp(&mgr, nullptr, false, false, true);
    for (int q = 0; q < 3000; ++q) {
        const Term_ *t = pool[rng() % pool.size()];
        // Two queries in three look for a leaf and the others for a pool term, which may be a sum
        // or a negation for which leaf ranges alone do not settle the answer.
        const Term_ *x = rng() % 3 ? leaves[rng() % leaves.size()] : pool[rng() % pool.size()];
        ASSERT_EQ(tp.occurs(x, t, false), plain(x, t)) << q;
        // The last argument must not change the answer, so both settings are compared with the
        // plain walk.
        ASSERT_EQ(tp.occurs(x, t, true), plain(x, t)) << q;
    }
}

} // namespace
} // namespace trux
