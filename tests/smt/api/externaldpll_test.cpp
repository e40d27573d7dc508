// The external SAT engine through the function API: a small engine written
// against the C table (plain DPLL with chronological backtracking, theory
// checks through the engine callbacks) decides random formulas over
// Booleans, an uninterpreted function and integers, with backtrack points,
// assumptions and resets, with the answers of the built-in engine and
// models that satisfy the assertions (a check asking for a model once ran
// the built-in search on an empty clause set). Plus the adapter's translations of
// statuses, model values and the callback buffers.
#include "smt/api/parvend.h"
#include "smt/api/parvendinternal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace trux {
namespace {

// Each table entry is a captureless lambda, so it can be stored as a plain function pointer, and
// it reaches its state through of(). That cast works because table sits at offset zero, so no
// member may be put before it.
struct ToyEngine {
    trux_ext_dpll_interface table; // first: the solver hands this pointer back
    // Filled in by set_callback; all notifications and theory checks go through this handle.
    trux_dpll_callback cb{nullptr};
    // Signed literals without the terminating 0. Learned clauses go in here too, next to the ones
    // the solver adds.
    std::vector<std::vector<int>> clauses;
    // Indexed by variable: 1 true, -1 false, 0 unassigned. Entry 0 is a dummy, because literal 0
    // ends a clause and variables therefore start at 1.
    std::vector<int> val{0};
    // trail holds the assigned literals in order; decision_flipped runs parallel to level_starts
    // and marks levels that have no second branch left to try.
    std::vector<int> trail, decision_flipped;
    // Trail length at the moment each level was opened, which is the index of that level's
    // decision once it is assigned.
    std::vector<size_t> level_starts;
    // Literals handed over by enqueue_assignment, waiting for propagate to assign them.
    std::vector<int> passed_down;
    // An empty zero-terminated list that the table's solve hands out as its conflict; as a member
    // it stays valid after the call.
    std::vector<int> no_conflict{0};
    // With solve_answer at 2 the table's solve runs the real search; any other value is returned
    // as it stands.
    int reasons = 0, resets = 0, solve_answer = 2;

    static ToyEngine *of(trux_ext_dpll_interface *t) { return reinterpret_cast<ToyEngine *>(t); }

    ToyEngine()
    {
        table.new_var = [](trux_ext_dpll_interface *t, bool, bool) {
            of(t)->val.push_back(0);
            return static_cast<int>(of(t)->val.size()) - 1;
        };
        // Both hints are accepted and ignored: the search decides every unassigned variable and
        // never eliminates one.
        table.set_decision_var = [](trux_ext_dpll_interface *, int, bool) { return 0; };
        table.set_frozen = [](trux_ext_dpll_interface *, int, bool) { return 0; };
        table.add_clause = [](trux_ext_dpll_interface *t, int *c, bool, bool) {
            std::vector<int> clause;
            for (; *c; ++c) clause.push_back(*c);
            of(t)->clauses.push_back(clause);
            return 0;
        };
        table.solve = [](trux_ext_dpll_interface *t, int *a, int **conflict) {
            *conflict = of(t)->no_conflict.data();
            if (of(t)->solve_answer != 2) return of(t)->solve_answer;
            return of(t)->solve(a);
        };
        // Translates val into the table's coding: true 1, false 0, and 2 for an unassigned or
        // unknown variable. It reads the assignment that the last search left in place.
        table.model_value = [](trux_ext_dpll_interface *t, int v) {
            int x = v < static_cast<int>(of(t)->val.size()) ? of(t)->val[v] : 0;
            return x == 1 ? 1 : x == -1 ? 0 : 2;
        };
        // Only queues the literal. Assigning it here would call back into the solver while the
        // solver is still making this call.
        table.enqueue_assignment = [](trux_ext_dpll_interface *t, int lit) {
            of(t)->passed_down.push_back(lit);
            return 0;
        };
        // Drops clauses with the variable in either sign, learned ones included, since they share
        // the same vector.
        table.remove_clauses_containing = [](trux_ext_dpll_interface *t, int v) {
            std::vector<std::vector<int>> keep;
            for (auto &c : of(t)->clauses) {
                bool has = false;
                for (int a : c) has = has || std::abs(a) == v;
                if (!has) keep.push_back(c);
            }
            of(t)->clauses.swap(keep);
            return 0;
        };
        // Variable numbering starts again at 1 because only the dummy entry is left. The callback
        // handle is kept, so the engine can be used again without a new set_callback.
        table.reset = [](trux_ext_dpll_interface *t) {
            ToyEngine *e = of(t);
            e->clauses.clear();
            e->val.assign(1, 0);
            e->trail.clear();
            e->decision_flipped.clear();
            e->level_starts.clear();
            e->passed_down.clear();
            ++e->resets;
            return 0;
        };
        table.set_callback = [](trux_ext_dpll_interface *t, trux_dpll_callback cb) {
            of(t)->cb = cb;
            return 0;
        };
    }

    // Value of a literal, not of a variable: with val[3] == -1, value(-3) is 1.
    int value(int a) const { return a > 0 ? val[a] : -val[-a]; }
    // The literal must be unassigned; callers check that first. Value and trail are updated before
    // the solver is told.
    void assign(int a)
    {
        val[std::abs(a)] = a > 0 ? 1 : -1;
        trail.push_back(a);
        EXPECT_EQ(trux_dpll_callback_notify_assignment(cb, a), 0);
    }
    // Must come before the level's first assign, so that the decision lands exactly at the
    // recorded trail index.
    void open_level(bool flipped)
    {
        level_starts.push_back(trail.size());
        decision_flipped.push_back(flipped);
        EXPECT_EQ(trux_dpll_callback_notify_new_level(cb), 0);
    }
    // Leaves lvl levels open. With level_starts {0, 2, 5} and 7 literals on the trail,
    // backtrack(1) clears entries 6 down to 2 and keeps one level. If no more than lvl levels are
    // open, nothing changes and the solver is not notified.
    void backtrack(size_t lvl)
    {
        if (lvl >= level_starts.size()) return;
        for (size_t i = trail.size(); i-- > level_starts[lvl];) val[std::abs(trail[i])] = 0;
        trail.resize(level_starts[lvl]);
        level_starts.resize(lvl);
        decision_flipped.resize(lvl);
        EXPECT_EQ(trux_dpll_callback_notify_backtrack(cb, static_cast<int>(lvl)), 0);
    }
    void learn(const int *c)
    {
        std::vector<int> clause;
        for (; *c; ++c) clause.push_back(*c);
        clauses.push_back(clause);
    }
    // 0 conflict, 1 no conflict.
    int propagate()
    {
        // Runs to a fixpoint. An assignment may make the theory queue more literals, so each pass
        // that assigned something is followed by another that empties the queue first.
        for (bool changed = true; changed;) {
            changed = false;
            while (!passed_down.empty()) {
                int a = passed_down.front();
                passed_down.erase(passed_down.begin());
                if (value(a) == 1) continue;
                if (value(a) == -1) return 0;
                assign(a);
                int *why = nullptr;
                // Asked only after the literal is assigned. Chronological backtracking needs no
                // reasons, so the clause is not read; the call exercises the callback and the
                // count lets the test see that theory propagation happened.
                EXPECT_EQ(trux_dpll_callback_ask_theory_reason(cb, a, &why), 0);
                ++reasons;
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
                if (sat) continue;
                // All literals are false, which also holds for an empty clause.
                if (unassigned == 0) return 0;
                // Unit clause: for {1, -2} with variable 1 false and 2 unassigned, last is -2 and
                // variable 2 becomes false.
                if (unassigned == 1) {
                    assign(last);
                    changed = true;
                }
            }
        }
        return 1;
    }
    // Flips the deepest decision that still has an untried branch, dropping exhausted levels on
    // the way. With fixed 1, decision -1 and an already flipped 2 above it, both levels go and
    // literal 1 opens a flipped one. False means only the base and assumption levels are left, so
    // there is no solution.
    bool resolve_conflict(size_t fixed)
    {
        while (level_starts.size() > fixed) {
            // Read before backtrack cuts the decision off the trail.
            int lit = trail[level_starts.back()];
            bool flipped = decision_flipped.back();
            backtrack(level_starts.size() - 1);
            if (!flipped) {
                open_level(true);
                assign(-lit);
                return true;
            }
        }
        return false;
    }
    // Returns 1 for satisfiable and 0 for unsatisfiable under the zero-terminated assumptions. On
    // 1 the assignment stays in place for model_value.
    int solve(const int *assumptions)
    {
        // Undoes what the previous solve left, its model included.
        backtrack(0);
        passed_down.clear();
        // Nothing is assigned at level 0: a base level holds what the
        // clauses imply, so that the next solve starts from nothing (clauses
        // go with popped backtrack points).
        open_level(true);
        size_t fixed = 1;
        for (const int *a = assumptions; *a; ++a) {
            // Propagating first shows whether the clauses already refute the assumption. No
            // decision has been made yet, so a conflict here is final.
            if (propagate() == 0 || value(*a) == -1) return 0;
            // Opened even when the assumption is already true, so fixed counts one level per
            // assumption plus the base.
            open_level(true);
            ++fixed;
            if (value(*a) == 0) assign(*a);
        }
        for (;;) {
            int r = propagate();
            int status = 0, *clause = nullptr;
            if (r == 1) {
                EXPECT_EQ(trux_dpll_callback_no_conflict_after_bcp(cb, &status, &clause), 0);
                // Back to propagation before any decision, so that literals queued by the theory
                // are assigned first.
                if (status == -1) continue;
                // A theory conflict: its clause is kept and then handled like a Boolean conflict.
                if (status == 0) {
                    learn(clause);
                    r = 0;
                }
            }
            if (r == 0) {
                if (!resolve_conflict(fixed)) return 0;
                continue;
            }
            int next = 0;
            // Picks the lowest unassigned variable and tries false first.
            for (int v = 1; v < static_cast<int>(val.size()) && !next; ++v)
                if (val[v] == 0) next = -v;
            if (next) {
                open_level(false);
                assign(next);
                continue;
            }
            // Every variable is assigned, so the solver has the last word. Status 1 accepts, 0
            // rejects with a clause to learn, and anything else goes round again to propagate what
            // the check may have added.
            EXPECT_EQ(trux_dpll_callback_model_found(cb, &status, &clause), 0);
            if (status == 1) return 1;
            if (status == 0) {
                learn(clause);
                if (!resolve_conflict(fixed)) return 0;
            }
        }
    }
};

// The caller destroys the environment; the configuration is only needed while creating it.
trux_env make_env(bool model)
{
    trux_config cfg = trux_create_config();
    if (model) trux_set_option(cfg, "model_generation", "true");
    trux_env env = trux_create_env(cfg);
    trux_destroy_config(cfg);
    return env;
}

TEST(ExternalDpllApi, RandomFormulasAgreeWithTheBuiltInEngine)
{
    // Totals over all seeds, checked at the end so that the comparison can't pass on trivial runs.
    int sat = 0, unsat = 0, reasons = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        ToyEngine toy;
        trux_env ext = make_env(true), ref = make_env(false);
        ASSERT_EQ(trux_set_external_dpll_engine(ext, &toy.table), 0) << trux_last_error_message(ext);
        std::mt19937 rng(seed);
        // Uniform enough over 0 to n - 1, and repeatable from the seed that a failure message
        // prints.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        // The same formula built in both environments.
        struct Pair {
            trux_term e, r;
        };
        // Random draws must stay outside make: it runs once per environment, and a draw inside
        // would give the two different formulas.
        auto both = [&](auto make) { return Pair{make(ext), make(ref)}; };
        std::vector<Pair> bools, ints, us;
        auto declare = [&](const char *name, int kind) {
            return both([&](trux_env env) {
                trux_type t = kind == 0 ? trux_get_bool_type(env)
                                        : kind == 1 ? trux_get_integer_type(env) : trux_get_simple_type(env, "U");
                return trux_make_constant(env, trux_declare_function(env, name, t));
            });
        };
        for (int i = 0; i < 3; ++i) {
            std::string n = std::to_string(i);
            bools.push_back(declare(("b" + n).c_str(), 0));
            ints.push_back(declare(("x" + n).c_str(), 1));
            us.push_back(declare(("u" + n).c_str(), 2));
        }
        // A Boolean constant, x + c <= y with c from -2 to 2, or an equality over U. Both sides
        // may be the same constant, so trivially true or false atoms occur as well.
        auto atom = [&]() -> Pair {
            int k = pick(3);
            if (k == 0) return bools[pick(3)];
            if (k == 1) {
                Pair x = ints[pick(3)], y = ints[pick(3)];
                int c = pick(5) - 2;
                return Pair{trux_make_leq(ext, trux_make_plus(ext, x.e, trux_make_int_number(ext, c)), y.e),
                            trux_make_leq(ref, trux_make_plus(ref, x.r, trux_make_int_number(ref, c)), y.r)};
            }
            Pair a = us[pick(3)], b = us[pick(3)];
            return Pair{trux_make_equal(ext, a.e, b.e), trux_make_equal(ref, a.r, b.r)};
        };
        auto literal = [&]() {
            Pair a = atom();
            if (pick(2)) return a;
            return Pair{trux_make_not(ext, a.e), trux_make_not(ref, a.r)};
        };
        std::vector<trux_term> asserted;
        // Open backtrack points, the same in both environments. It prevents a pop without a push
        // and keeps garbage collection to depth 0.
        int depth = 0;
        for (int step = 0; step < 25; ++step) {
            int op = pick(8);
            // Half of the steps on average assert a clause of two literals.
            if (op < 4) {
                Pair a = literal(), b = literal();
                Pair f{trux_make_or(ext, a.e, b.e), trux_make_or(ref, a.r, b.r)};
                ASSERT_EQ(trux_assert_formula(ext, f.e), 0);
                ASSERT_EQ(trux_assert_formula(ref, f.r), 0);
                asserted.push_back(f.e);
            } else if (op == 4) {
                trux_push_backtrack_point(ext);
                trux_push_backtrack_point(ref);
                ++depth;
            } else if (op == 5 && depth > 0) {
                trux_pop_backtrack_point(ext);
                trux_pop_backtrack_point(ref);
                --depth;
            } else if (op == 5) {
                // A rebuild by garbage collection: the external engine
                // forgets the clauses of the old pipeline.
                // The constants stay: later steps build atoms over them.
                std::vector<trux_term> keep_e, keep_r;
                for (const std::vector<Pair> *v : {&bools, &ints, &us}) {
                    for (const Pair &c : *v) {
                        keep_e.push_back(c.e);
                        keep_r.push_back(c.r);
                    }
                }
                int before = toy.resets;
                ASSERT_EQ(trux_gc_env(ext, keep_e.data(), keep_e.size()), 0) << trux_last_error_message(ext);
                ASSERT_EQ(trux_gc_env(ref, keep_r.data(), keep_r.size()), 0);
                EXPECT_EQ(toy.resets, before + 1);
            } else if (op == 6) {
                Pair a = literal();
                trux_result re = trux_solve_with_assumptions(ext, &a.e, 1);
                trux_result rr = trux_solve_with_assumptions(ref, &a.r, 1);
                ASSERT_EQ(re, rr) << "seed " << seed << " " << trux_last_error_message(ext);
            } else {
                trux_result re = trux_solve(ext), rr = trux_solve(ref);
                ASSERT_EQ(re, rr) << "seed " << seed << " " << trux_last_error_message(ext);
                ++(re == TRUX_SAT ? sat : unsat);
                if (re == TRUX_SAT) {
                    // Every formula still asserted is true in the model.
                    size_t n = 0;
                    // The array is the caller's to free.
                    trux_term *fs = trux_get_asserted_formulas(ext, &n);
                    for (size_t i = 0; i < n; ++i)
                        EXPECT_EQ(trux_term_is_true(ext, trux_get_model_value(ext, fs[i])), 1) << "seed " << seed;
                    trux_free(fs);
                } else if (pick(3) == 0) {
                    int before = toy.resets;
                    trux_reset_env(ext);
                    trux_reset_env(ref);
                    EXPECT_EQ(toy.resets, before + 1);
                    depth = 0;
                }
            }
        }
        reasons += toy.reasons;
        trux_destroy_env(ext);
        trux_destroy_env(ref);
    }
    EXPECT_GT(sat, 10);
    EXPECT_GT(unsat, 10);
    EXPECT_GT(reasons, 0);
}

TEST(ExternalDpllApi, StatusesValuesAndBuffers)
{
    // Installing: only on an empty assertion stack.
    ToyEngine toy;
    trux_env env = make_env(false);
    trux_assert_formula(env, trux_make_true(env));
    EXPECT_EQ(trux_set_external_dpll_engine(env, &toy.table), -1);
    EXPECT_STREQ(trux_last_error_message(env), "can't set external solver, assertion stack is not empty");
    // Emptying the stack is enough for the same installation to succeed.
    trux_reset_env(env);
    ASSERT_EQ(trux_set_external_dpll_engine(env, &toy.table), 0);
    // An undecided engine answer fails the check.
    toy.solve_answer = -1;
    trux_term b = trux_make_constant(env, trux_declare_function(env, "b", trux_get_bool_type(env)));
    trux_assert_formula(env, b);
    EXPECT_EQ(trux_solve(env), TRUX_UNKNOWN);
    EXPECT_STREQ(trux_last_error_message(env), "external SAT solver returned unknown");
    trux_destroy_env(env);

    // The adapter over a table: statuses, model values, clauses.
    api::CExternalDpllInterface a;
    ToyEngine t2;
    a.table = &t2.table;
    // A nonzero return from the table becomes false in the adapter.
    t2.table.add_clause = [](trux_ext_dpll_interface *, int *, bool, bool) { return 3; };
    std::vector<int> clause{1, -2};
    EXPECT_FALSE(a.add_clause(clause, false, false));
    // The adapter terminates the caller's own vector in place: {1, -2} is now {1, -2, 0}.
    EXPECT_EQ(clause.back(), 0);
    // Returning the variable number makes it the raw answer, so the calls below cover all three: 1
    // stays 1, 0 becomes -1, and 2 becomes 0.
    t2.table.model_value = [](trux_ext_dpll_interface *, int v) { return v; };
    EXPECT_EQ(a.model_value(1), 1);
    EXPECT_EQ(a.model_value(0), -1);
    EXPECT_EQ(a.model_value(2), 0);
    t2.table.reset = [](trux_ext_dpll_interface *) { return 1; };
    try {
        a.reset_interface();
        // Reached only if reset_interface didn't throw on the nonzero return.
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "error reported by the external SAT solver on reset");
    }

    // Callback buffers: a null output fails without touching the others;
    // no conflict leaves just the terminating 0.
    Configuration cfg;
    TermManager mgr;
    // Holds pointers to cfg and mgr, so it is declared after them and destroyed first.
    ExternalDpllEngineHook hook(&cfg.dpll, &mgr);
    ToyEngine t3;
    api::CExternalDpllInterface a3;
    a3.table = &t3.table;
    // Also passes the callback handle to the engine, which is what fills t3.cb for the calls
    // below.
    hook.set_dpll_engine_interface(&a3);
    // Just a recognisable non-null address, never read through; finding it unchanged shows that
    // the failed call wrote nothing.
    int *clause_out = reinterpret_cast<int *>(&cfg);
    // 7 is none of the statuses the engine handles, so any write would show.
    int status = 7;
    EXPECT_EQ(trux_dpll_callback_no_conflict_after_bcp(t3.cb, nullptr, &clause_out), -1);
    EXPECT_EQ(clause_out, reinterpret_cast<int *>(&cfg));
    EXPECT_EQ(trux_dpll_callback_model_found(t3.cb, &status, nullptr), -1);
    EXPECT_EQ(status, 7);
    hook.new_var();
    EXPECT_EQ(trux_dpll_callback_no_conflict_after_bcp(t3.cb, &status, &clause_out), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(clause_out[0], 0);
    // A null handle is reported as an error, not dereferenced.
    EXPECT_EQ(trux_dpll_callback_notify_new_level(trux_dpll_callback{nullptr}), -1);
}

} // namespace
} // namespace trux
