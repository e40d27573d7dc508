// The external-engine hook driven by a small test-only SAT engine (plain
// DPLL with chronological backtracking) through the callback relay: QF_UF
// formulas with backtrack points and assumptions agree with the built-in
// engine, theory-implied literals are explained on request, and the hook's
// callback state defers backtracks requested inside a check.
#include "smt/dpll/externaldpllenginehook.h"

#include "smt/combination/theorymanager.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace trux {
namespace {

// Plain DPLL in the external encoding: assumptions and decisions each open
// a level; theory conflicts become clauses; literals passed down by the hook
// are implied; reasons are asked for and checked when they are assigned.
class ToyEngine : public dpll::ExternalDpllInterface {
public:
    // For assumptions and first-choice decisions alike the literal that opens a level has decision
    // set. The flipped flag means the opposite value must not be tried: it is set on assumptions
    // and on decisions that were already turned round.
    struct Entry {
        int lit;
        bool decision;
        bool flipped;
    };

    // Drops the 0 that ends a clause in the external encoding, so the stored clauses hold literals
    // only. A clause left empty is still stored, and propagate then answers conflict from it.
    bool add_clause(std::vector<int> &clause, bool, bool) override
    {
        std::vector<int> c;
        for (int a : clause)
            if (a != 0)
                c.push_back(a);
        clauses.push_back(c);
        return true;
    }
    int model_value(int v) override { return v < static_cast<int>(val.size()) ? val[v] : 0; }
    void set_frozen(int, bool) override {}
    int new_var(bool, bool) override
    {
        // val starts with one filler entry, so the first variable made here is 1. A literal is a
        // signed variable number, and 0 has no sign and also ends clauses.
        val.push_back(0);
        return static_cast<int>(val.size()) - 1;
    }
    void enqueue_assignment(int lit) override { passed_down.push_back(lit); }
    // Matches v under either sign. Clauses added after a push carry a literal for that backtrack
    // point, as LiteralEncodingAndClauseOrder checks, so one variable is enough to find them.
    void remove_clauses_containing(int v) override
    {
        std::vector<std::vector<int>> keep;
        for (auto &c : clauses) {
            bool has = false;
            for (int a : c)
                has = has || std::abs(a) == v;
            if (!has)
                keep.push_back(c);
        }
        clauses.swap(keep);
    }
    void reset_interface() override {}
    void set_callback_sink(dpll::DpllCallbackEvents *e) override { events = e; }

    // Value of a literal, not of a variable: 1 true, -1 false, 0 open. With val[3] = -1, value(3)
    // is -1 and value(-3) is 1.
    int value(int a) const { return a > 0 ? val[a] : -val[-a]; }

    void assign(int a, bool decision, bool flipped)
    {
        val[std::abs(a)] = a > 0 ? 1 : -1;
        trail.push_back(Entry{a, decision, flipped});
        events->inform_hook_of_assignment(a);
    }
    void open_level()
    {
        // The next literal assigned becomes the first entry of the new level. resolve_conflict
        // relies on this to find the decision, so above the assumption levels open_level must be
        // followed directly by assign.
        level_starts.push_back(trail.size());
        events->inform_hook_of_new_level();
    }
    // Keeps the first lvl decision levels and undoes the rest. With 7 trail entries and
    // level_starts {2, 5}, backtrack(1) clears entries 6 and 5 and leaves level_starts {2}.
    void backtrack(size_t lvl)
    {
        // Nothing to undo, and the hook is not told of a backtrack either.
        if (lvl >= level_starts.size())
            return;
        for (size_t i = trail.size(); i-- > level_starts[lvl];)
            val[std::abs(trail[i].lit)] = 0;
        // The trail is cut first because the next line removes level_starts[lvl].
        trail.resize(level_starts[lvl]);
        level_starts.resize(lvl);
        events->inform_hook_of_backtrack(static_cast<int>(lvl));
    }
    // 0 conflict, 1 ok.
    int propagate()
    {
        // Runs until a whole pass assigns nothing, since a new value may make a clause already
        // visited unit.
        for (bool changed = true; changed;) {
            changed = false;
            while (!passed_down.empty()) {
                int a = passed_down.front();
                passed_down.erase(passed_down.begin());
                // A literal passed down twice, or already derived from a clause, is skipped
                // without asking for a reason.
                if (value(a) == 1)
                    continue;
                // The theory implies a literal the engine has false, which counts as a conflict
                // like a falsified clause.
                if (value(a) == -1)
                    return 0;
                assign(a, false, false);
                std::vector<int> why;
                // Asked right after the assignment, while the trail is still the one that implied
                // the literal. The other literals of the reason must therefore be false already.
                events->ask_hook_for_theory_reason(a, why);
                ++reasons_asked;
                // The reason holds a first, then literals false now.
                bad_reasons += why.empty() || why[0] != a;
                // The bound leaves out the closing 0, whose value is 0 and would be counted as
                // bad. For {-4, -1, 0} only -1 is looked at. Writing i + 1 < size also keeps an
                // empty reason from wrapping the unsigned size.
                for (size_t i = 1; i + 1 < why.size(); ++i)
                    bad_reasons += value(why[i]) != -1;
                changed = true;
            }
            for (auto &c : clauses) {
                int unassigned = 0, last = 0;
                bool sat = false;
                for (int a : c) {
                    int v = value(a);
                    if (v == 1) {
                        sat = true;
                        break;
                    }
                    if (v == 0) {
                        ++unassigned;
                        last = a;
                    }
                }
                if (sat)
                    continue;
                if (unassigned == 0)
                    return 0;
                // last is the one open literal and the others are false, so it is forced. A clause
                // that repeats an open literal counts it twice and is not unit here; a later
                // decision settles it.
                if (unassigned == 1) {
                    assign(last, false, false);
                    changed = true;
                }
            }
        }
        // The last pass found in each clause a true literal or at least two open positions.
        return 1;
    }
    // Chronological backtracking: flips the newest unflipped decision above
    // the assumption levels; false when none is left.
    bool resolve_conflict(size_t fixed_levels)
    {
        // Levels up to fixed_levels belong to assumptions and are not touched. With one
        // assumption, then -3, then the flipped 4, a conflict drops the level of 4, finds -3
        // unflipped and continues with 3 on level 2.
        while (level_starts.size() > fixed_levels) {
            const Entry &d = trail[level_starts.back()];
            // Copied out before backtrack shrinks the trail, which would leave d referring to a
            // removed entry.
            int lit = d.lit;
            bool flipped = d.flipped;
            backtrack(level_starts.size() - 1);
            if (!flipped) {
                // The flipped literal gets a level of its own again, marked flipped, so the next
                // conflict that reaches it removes the level instead of turning it back.
                open_level();
                assign(-lit, true, true);
                return true;
            }
        }
        return false;
    }

    // Answers true with the trail left in place, so that model_value can read the model until the
    // next call. The second parameter is not filled.
    bool solve(std::vector<int> &assumptions, std::vector<int> &) override
    {
        // Level 0 assignments from earlier calls survive; decisions and assumptions do not.
        // Literals still queued from the earlier search are dropped too.
        backtrack(0);
        passed_down.clear();
        size_t fixed = 0;
        for (int a : assumptions) {
            if (a == 0)
                break;
            // Propagating before each assumption shows whether the earlier ones already falsify
            // it. A conflict here involves no free decision, so the answer is false at once.
            if (propagate() == 0)
                return false;
            if (value(a) == -1)
                return false;
            // A level is opened even when the assumption is already true, which keeps fixed equal
            // to the number of assumptions taken. Such a level may start without a trail entry,
            // but resolve_conflict does not look that low.
            open_level();
            ++fixed;
            if (value(a) == 0)
                assign(a, true, true);
        }
        for (;;) {
            int r = propagate();
            if (r == 1) {
                std::vector<int> out;
                // The theory is consulted only once propagation is finished. The answers are 0 for
                // a conflict with its clause in out, 1 for something changed, and 2 for nothing to
                // report.
                int c = events->no_conflict_ater_bcp(out);
                // Lemmas may have been added or literals queued, so propagation has to run again
                // before a decision.
                if (c == 1)
                    continue;
                if (c == 0) {
                    // The clause is kept for the rest of the search, so the same conflict later
                    // shows up in plain propagation. Setting r to 0 sends it through the same path
                    // as a propositional conflict.
                    add_clause(out, true, false);
                    r = 0;
                }
            }
            if (r == 0) {
                if (!resolve_conflict(fixed))
                    return false;
                continue;
            }
            int next = 0;
            // Picks the lowest open variable and tries false first. The size of val is read anew
            // each time, so variables made during a callback are decided as well.
            for (int v = 1; v < static_cast<int>(val.size()) && !next; ++v)
                if (val[v] == 0)
                    next = -v;
            if (next) {
                open_level();
                assign(next, true, false);
                continue;
            }
            std::vector<int> out;
            // All variables have a value here. Answer 2 accepts the model, 0 supplies a clause
            // that excludes it, and 1 falls through to another round, for instance when theory
            // combination made variables.
            int m = events->model_found(out);
            if (m == 2)
                return true;
            if (m == 0) {
                add_clause(out, true, false);
                if (!resolve_conflict(fixed))
                    return false;
            }
        }
    }

    dpll::DpllCallbackEvents *events = nullptr;
    std::vector<std::vector<int>> clauses;
    // Indexed by the external variable number: 1 true, -1 false, 0 open. Entry 0 is filler.
    std::vector<int> val{0};
    std::vector<Entry> trail;
    std::vector<size_t> level_starts;
    std::vector<int> passed_down;
    // The counters run over all solve calls of one engine; the random test adds them up after each
    // round.
    int reasons_asked = 0, bad_reasons = 0;
};

// A theory whose answers the test sets: a conflict or a backtrack request
// during a check, lemmas, implied literals with their premises, and the
// answer of theory combination (which may make a variable).
struct ScriptedTheory : DpllTheoryInterface {
    ExternalDpllEngineHook *hook = nullptr;
    bool conflict_on_check = false;
    // -1 means no request; any other value from 0 up is the level to go back to.
    int backtrack_in_check = -1;
    // conflict_lits and premises are given as literals that hold; the tests expect their negations
    // in the external clause. implied is handed out from the back.
    std::vector<dpll::Lit> conflict_lits, premises, implied;
    std::vector<std::vector<dpll::Lit>> lemmas;
    int combination_answer = -1;
    bool combination_makes_var = false;
    int implied_asked = 0;
    bool in_conflict = false;

    void tell_atom(const Term_ *, int) override {}
    void retract_atom(const Term_ *, int) override {}
    bool is_theory_atom(int) const override { return true; }
    void do_assume(dpll::Lit, bool) override {}
    void check()
    {
        // The engine backtracks while the theory runs: the hook defers it.
        if (backtrack_in_check >= 0)
            hook->get_events()->inform_hook_of_backtrack(backtrack_in_check);
        // Set after the backtrack request, so a single check can show both, and the test can see
        // which of them the hook answers.
        in_conflict = conflict_on_check;
    }
    void check_approx() override { check(); }
    void check_complete() override { check(); }
    bool conflict() const override { return in_conflict; }
    void get_conflict(trux::ReallocVector<dpll::Lit> &out) override { out = conflict_lits; }
    bool get_explanation(dpll::Lit, bool eager, trux::ReallocVector<dpll::Lit> &out) override
    {
        // Declining a request that is not eager leaves the hook to ask again when the reason is
        // really needed.
        if (!eager)
            return false;
        out = premises;
        return true;
    }
    dpll::Lit get_next_implied() override
    {
        // Counts calls that return lit_Undef too, so a count of 0 proves that the hook did not ask
        // at all.
        ++implied_asked;
        if (implied.empty())
            return dpll::lit_Undef;
        dpll::Lit l = implied.back();
        implied.pop_back();
        return l;
    }
    bool has_lemmas() override { return !lemmas.empty(); }
    unsigned get_lemma(trux::ReallocVector<dpll::Lit> &out, bool *tracked, bool *permanent) override
    {
        out = lemmas.back();
        // Taking the lemma off the list is what makes has_lemmas turn false in the end.
        lemmas.pop_back();
        *tracked = false;
        *permanent = true;
        return 1;
    }
    void retract_lemma(unsigned) override {}
    void new_decision_level() override {}
    void cancel_until(int) override { in_conflict = false; }
    void push_backtrack_point() override {}
    void pop_backtrack_point() override {}
    int boolean_model_found() override
    {
        if (combination_makes_var)
            hook->new_var();
        return combination_answer;
    }
    void build_model() override {}
};

// The hook is built from the addresses of cfg.dpll and mgr, so both must be declared before it.
struct RelayFixture : ::testing::Test {
    Configuration cfg;
    TermManager mgr;
    ExternalDpllEngineHook h{&cfg.dpll, &mgr};
    ToyEngine e;
    ScriptedTheory th;
    Logger log;
    std::ostringstream lout;

    // Variables 0..4; the engine has decided 1 and then 2 on two levels.
    void SetUp() override
    {
        // The engine's events pointer is null until a sink is set, and the loop at the end of
        // SetUp calls through it, so the engine is attached first.
        h.set_dpll_engine_interface(&e);
        th.hook = &h;
        h.set_theory_manager(&th);
        log.set_stream(&lout);
        log.set_verbosity(4);
        log.enable_section("DPLL");
        h.set_logger(&log, "DPLL", "");
        for (int i = 0; i < 5; ++i)
            h.new_var();
        for (int a : {1, 2}) {
            e.events->inform_hook_of_new_level();
            e.events->inform_hook_of_assignment(a);
        }
    }
};

TEST_F(RelayFixture, ChecksAnswerConflictChangedOrFine)
{
    // The 7 is a marker: it must still be in front later, which shows that the hook appends to the
    // vector instead of replacing its content.
    std::vector<int> out{7};
    EXPECT_EQ(e.events->no_conflict_ater_bcp(out), 2);
    EXPECT_NE(lout.str().find("BCP sucessfull ..\nOK ..\n"), std::string::npos) << lout.str();

    // A conflict: its clause is appended, ended by one 0.
    th.conflict_on_check = true;
    // Variables 0 and 1 are true, so the clause negates them. Variable 1 becomes 2 outside, hence
    // -2, and variable 0 becomes 1, hence -1; the order comes out reversed.
    th.conflict_lits = {dpll::mk_lit(0), dpll::mk_lit(1)};
    EXPECT_EQ(e.events->no_conflict_ater_bcp(out), 0);
    EXPECT_EQ(out, (std::vector<int>{7, -2, -1, 0}));
    EXPECT_NE(lout.str().find("T-Conflict: 7 -2 -1 0 .."), std::string::npos);

    // The engine backtracks during the check: changed, without a look at
    // the conflict, and the backtrack is done on return.
    th.backtrack_in_check = 1;
    out.clear();
    EXPECT_EQ(e.events->no_conflict_ater_bcp(out), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(h.decision_level(), 1);
    EXPECT_FALSE(h.has_pending_cancel());
    EXPECT_NE(lout.str().find("Early case splits .."), std::string::npos);
    th.backtrack_in_check = -1;
    th.conflict_on_check = false;

    // A lemma: changed, and implications are not asked for in that check.
    th.lemmas = {{dpll::mk_lit(0, true), dpll::mk_lit(2)}};
    th.implied = {dpll::mk_lit(3, true)};
    // Compared by difference, so clauses the engine already holds do not matter.
    size_t engine_clauses = e.clauses.size();
    th.implied_asked = 0;
    EXPECT_EQ(e.events->no_conflict_ater_bcp(out), 1);
    EXPECT_EQ(e.clauses.size(), engine_clauses + 1);
    EXPECT_EQ(th.implied_asked, 0);
    // Then the implied literal is passed down.
    EXPECT_EQ(e.events->no_conflict_ater_bcp(out), 1);
    // Negated variable 3 is -(3 + 1) = -4.
    EXPECT_EQ(e.passed_down, (std::vector<int>{-4}));
    EXPECT_NE(lout.str().find("Late case splits .."), std::string::npos);
}

TEST_F(RelayFixture, ModelCheckAndTheoryCombination)
{
    std::vector<int> out;
    // Theory combination made interface-equality atoms: check again.
    th.combination_makes_var = true;
    EXPECT_EQ(e.events->model_found(out), 1);
    th.combination_makes_var = false;
    // Answer 0 without a new variable also leads to another check, while -1 below lets the model
    // through.
    th.combination_answer = 0;
    EXPECT_EQ(e.events->model_found(out), 1);
    th.combination_answer = -1;
    EXPECT_EQ(e.events->model_found(out), 2);
    EXPECT_NE(lout.str().find("Worker finds model .."), std::string::npos);
    EXPECT_TRUE(out.empty());
    th.conflict_on_check = true;
    th.conflict_lits = {dpll::mk_lit(1)};
    EXPECT_EQ(e.events->model_found(out), 0);
    EXPECT_EQ(out, (std::vector<int>{-2, 0}));
}

TEST_F(RelayFixture, ReasonOfAPassedDownLiteralIsAppended)
{
    th.implied = {dpll::mk_lit(3, true)};
    std::vector<int> out;
    EXPECT_EQ(e.events->no_conflict_ater_bcp(out), 1);
    e.events->inform_hook_of_assignment(-4);
    EXPECT_EQ(h.value(3), l_False);
    // The premise is variable 0 true, so it appears negated as -1 after the explained literal -4.
    // The 5 already in why must stay in front.
    th.premises = {dpll::mk_lit(0)};
    std::vector<int> why{5};
    EXPECT_TRUE(e.events->ask_hook_for_theory_reason(-4, why));
    EXPECT_EQ(why, (std::vector<int>{5, -4, -1, 0}));
    EXPECT_NE(lout.str().find("hook being told about assignment -4 ==> ~3\nAssigning ~3 ..\n"), std::string::npos)
        << lout.str();
    EXPECT_NE(lout.str().find("Asking for the reaons for ~3 <== -4 ..\nhook explained -4 ==> 5 -4 -1 0 ..\n"),
              std::string::npos)
        << lout.str();
}

TEST(ExternalEngine, ProofGenerationIsRefused)
{
    Configuration cfg;
    cfg.proof_generation = true;
    TermManager mgr;
    try {
        ExternalDpllEngineHook h(&cfg.dpll, &mgr);
        // Reached only when the constructor does not throw.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "proof generation is not compatible with external SAT solvers");
    }
}

TEST(ExternalEngine, LiteralEncodingAndClauseOrder)
{
    // External variables are one higher than internal ones, because variable 0 could not carry a
    // sign.
    EXPECT_EQ(dpll::to_external(dpll::mk_lit(3, true)), -4);
    EXPECT_EQ(dpll::from_external(-4), dpll::mk_lit(3, true));
    Configuration cfg;
    TermManager mgr;
    ExternalDpllEngineHook h(&cfg.dpll, &mgr);
    ToyEngine e;
    h.set_dpll_engine_interface(&e);
    for (int i = 0; i < 3; ++i)
        h.new_var();
    int b = h.push_backtrack_point();
    std::vector<dpll::Lit> c{dpll::mk_lit(0), dpll::mk_lit(1, true)};
    h.add_clause_inplace(c);
    ASSERT_EQ(e.clauses.size(), 1u);
    // Besides its own two literals the clause holds the negation of variable b, so it binds only
    // while b is true.
    EXPECT_NE(std::find(e.clauses[0].begin(), e.clauses[0].end(), -(b + 1)), e.clauses[0].end());
    EXPECT_TRUE(h.solve());
    // The clause is x0 or not x1, and either literal may be the one that satisfies it.
    EXPECT_TRUE(h.get_model_value(0) == l_True || h.get_model_value(1) == l_False);
}

// Backtrack requests inside a check are deferred; assignments behind them
// are replayed afterwards at the remaining level.
TEST(ExternalEngine, SafeCancelDefersInsideCallbacks)
{
    Configuration cfg;
    TermManager mgr;
    ExternalDpllEngineHook h(&cfg.dpll, &mgr);
    ToyEngine e;
    h.set_dpll_engine_interface(&e);
    for (int i = 0; i < 6; ++i)
        h.new_var();
    for (int l = 0; l < 5; ++l) {
        e.events->inform_hook_of_new_level();
        e.events->inform_hook_of_assignment(l + 1);
    }
    h.set_incallback();
    h.call_back_safe_cancel_until(3);
    // A request for level 5 after one for level 3 must not raise the target again.
    h.call_back_safe_cancel_until(5);
    e.events->inform_hook_of_assignment(6);
    EXPECT_EQ(h.decision_level(), 5);
    h.call_back_safe_cancel_until(2);
    // Variable 5 was first reported true while the target was 3. The request for level 2 came
    // after that, so only this later report, with the opposite sign, may survive.
    e.events->inform_hook_of_assignment(-6);
    h.unset_incallback();
    EXPECT_EQ(h.decision_level(), 2);
    EXPECT_EQ(h.value(5), l_False);
    // Variable 3 was assigned on level 4, above the remaining level 2.
    EXPECT_EQ(h.value(3), l_Undef);
    h.call_back_safe_cancel_until(1);
    EXPECT_EQ(h.decision_level(), 1);
}

// QF_UF through the hook and the toy engine against the built-in engine,
// with backtrack points and assumptions.
TEST(ExternalEngine, QfUfAgreesWithBuiltInEngine)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    const Type *S = mgr.get_simple_type("S");
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({S}, S));
    const Symbol *P = mgr.make_symbol("P", mgr.get_function_type({S}, mgr.bool_type));
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(55);
    int asked = 0, bad = 0, sat = 0, checks = 0;
    for (int round = 0; round < 120; ++round) {
        std::vector<const Term_ *> pool;
        for (int i = 0; i < 3; ++i)
            pool.push_back(mgr.make_constant(mgr.make_symbol("e" + std::to_string(i), S)));
        // The pool grows while it is drawn from, so nested applications such as f(f(e0)) can
        // occur.
        for (int i = 0; i < 3; ++i)
            pool.push_back(mgr.make_uninterpreted_function(f, {pool[rng() % pool.size()]}));
        std::vector<const Term_ *> atoms;
        for (int i = 0; i < 6; ++i) {
            const Term_ *x = pool[rng() % pool.size()], *y = pool[rng() % pool.size()];
            if (x != y)
                atoms.push_back(rng() % 4 == 0 ? mgr.make_uninterpreted_function(P, {x}) : mgr.make_equal(x, y));
        }
        // Pairs of identical terms were skipped above, so a round can end up with too few atoms to
        // be of use.
        if (atoms.size() < 2)
            continue;
        Configuration c1, c2;
        ExternalDpllEngineHook h(&c1.dpll, &mgr);
        ToyEngine e;
        h.set_dpll_engine_interface(&e);
        TheoryManager th1(&c1.theory, &mgr, &h);
        h.set_theory_manager(&th1);
        DpllSolver s(&c2.dpll, &mgr);
        TheoryManager th2(&c2.theory, &mgr, &s);
        s.set_theory_manager(&th2);
        DpllClauseSink k1(&mgr, &h), k2(&mgr, &s);
        TseitinCNFGenerator<DpllClauseSink> g1(&mgr, &k1, true), g2(&mgr, &k2, true);
        for (int step = 0; step < 5; ++step) {
            unsigned op = rng() % 4;
            if (op == 0) {
                h.push_backtrack_point();
                g1.push_backtrack_point();
                s.push_backtrack_point();
                g2.push_backtrack_point();
            } else if (op == 1 && h.num_backtrack_points() > 0) {
                // Points are popped in the reverse order of the push: the generator first, then
                // the solver it writes to.
                g1.pop_backtrack_point();
                h.pop_backtrack_point();
                g2.pop_backtrack_point();
                s.pop_backtrack_point();
            }
            for (int k = 0; k < 2; ++k) {
                const Term_ *a = atoms[rng() % atoms.size()], *b = atoms[rng() % atoms.size()];
                const Term_ *la = rng() % 2 ? mgr.make_not(a) : a, *lb = rng() % 2 ? mgr.make_not(b) : b;
                const Term_ *cl = rng() % 3 ? mgr.make_or(la, lb) : la;
                g1(cl);
                g2(cl);
            }
            std::vector<dpll::Lit> as1, as2;
            if (rng() % 3 == 0) {
                const Term_ *a = atoms[rng() % atoms.size()];
                int v1 = h.proxy_for_term(a), v2 = s.proxy_for_term(a);
                // An assumption needs a variable in both solvers; an atom not yet used in a clause
                // may have none. The two numbers can differ, so each side builds its own literal
                // with the same sign.
                if (v1 >= 0 && v2 >= 0) {
                    bool neg = rng() % 2;
                    as1.push_back(dpll::mk_lit(v1, neg));
                    as2.push_back(dpll::mk_lit(v2, neg));
                }
            }
            bool r1 = h.solve(as1), r2 = s.solve(as2);
            ASSERT_EQ(r1, r2) << "round " << round << " step " << step;
            sat += r1;
            ++checks;
        }
        asked += e.reasons_asked;
        bad += e.bad_reasons;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(asked, 0);
    // Both answers must be well represented, or agreement would prove little. With 600 checks,
    // more than 60 and fewer than 540 have to be satisfiable.
    EXPECT_GT(sat, checks / 10);
    EXPECT_LT(sat, checks - checks / 10);
}

} // namespace
} // namespace trux
