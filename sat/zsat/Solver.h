// The incremental CDCL solver: two-watched-literal propagation with blocking
// literals, first-UIP learning with minimisation, activity-ordered decisions
// with preferred variables first, Luby restarts, learnt-clause reduction,
// level-0 simplification and compaction of the clause arena.
//
// Life cycle of a solve (all public calls at decision level 0):
//
//   newVar / addClause_ / simplify ... -> fill `assumptions` -> solve_()
//       l_True  : `model` holds a value per variable
//       l_False : `conflict` holds the negated assumptions responsible,
//                 or is empty and `ok` is false (unsatisfiable for good)
//       l_Undef : a budget or `interrupt_requested` stopped the search
//   -> back at level 0, ready for more clauses and solves.
//
// Invariant between operations: every attached clause has at least two
// literals and is watched on the negations of its literals 0 and 1; `seen`
// is all zero; the decision heap holds every unassigned decision variable.
#pragma once

#include <cstdint>
#include <cstdio>

#include "sat/zsat/SolverTypes.h"

namespace Zsat {

class Solver {
public:
    Solver();
    virtual ~Solver();

    // Building the problem.
    Var newVar(lbool upol = l_Undef, bool dvar = true);
    void releaseVar(Lit l);
    bool addClause_(vec<Lit>& ps);

    // Convenience forms that copy into `add_buffer`.
    bool addClause(const vec<Lit>& ps) { ps.copyTo(add_buffer); return addClause_(add_buffer); }
    bool addEmptyClause() { add_buffer.clear(); return addClause_(add_buffer); }
    bool addClause(Lit p) { add_buffer.clear(); add_buffer.push(p); return addClause_(add_buffer); }
    bool addClause(Lit p, Lit q) { add_buffer.clear(); add_buffer.push(p); add_buffer.push(q); return addClause_(add_buffer); }
    bool addClause(Lit p, Lit q, Lit r) {
        add_buffer.clear(); add_buffer.push(p); add_buffer.push(q); add_buffer.push(r);
        return addClause_(add_buffer);
    }

    // Solving.
    bool simplify();
    lbool solve_();
    // Pausing a long solve: with `pause_after` set, a solve that has made
    // that many conflicts stops at its next restart and returns l_Undef with
    // its search state kept (`paused()`; the trail is not back at level 0).
    // `resume_()` continues it from that restart, the same run as without
    // the pause; `abandonPause()` drops it and backtracks to level 0.
    // Nothing else may be done with a paused solver.
    uint64_t pause_after = 0;
    bool paused() const { return pause_restart >= 0; }
    lbool resume_();
    void abandonPause();
    bool implies(const vec<Lit>& assumps, vec<Lit>& out);
    bool okay() const { return ok; }

    // Preferred branching variables, decided before any other variable.
    void addPreferred(Var v) { preferred_vars.push(v); }
    void clearPreferred() { preferred_vars.clear(); }

    // Reporting.
    void toDimacs(FILE* f, const vec<Lit>& assumps);
    void toDimacs(const char* file, const vec<Lit>& assumps);
    void toDimacs(FILE* f, Clause& c, vec<Var>& map, Var& max);
    void printStats() const;

    // Variable mode.
    void setDecisionVar(Var v, bool b);

    // Read state.
    lbool value(Var x) const { return assigns[x]; }
    lbool value(Lit p) const { return assigns[var(p)] ^ sign(p); }
    lbool modelValue(Var x) const { return model[x]; }
    lbool modelValue(Lit p) const { return model[var(p)] ^ sign(p); }
    int nAssigns() const { return trail.size(); }
    int nClauses() const { return (int)num_clauses; }
    int nLearnts() const { return (int)num_learnts; }
    int nVars() const { return next_var; }
    int nFreeVars() const {
        return (int)decision_vars - (trail_lim.size() == 0 ? trail.size() : trail_lim[0]);
    }

    // Resource constraints.
    void setConfBudget(int64_t x) { conflict_budget = (int64_t)conflicts + x; }
    void setPropBudget(int64_t x) { propagation_budget = (int64_t)propagations + x; }
    void interrupt() { interrupt_requested = true; }
    void clearInterrupt() { interrupt_requested = false; }
    // A process-wide stop request (the shell's interrupt flag), polled with
    // the budgets: while it reads non-zero every search and simplification
    // of every solver ends as an interrupt does, with l_Undef.
    static void setStopFlag(const volatile int* flag) { stop_flag = flag; }
    bool stopRequested() const { return interrupt_requested || (stop_flag != nullptr && *stop_flag != 0); }
    void budgetOff() { conflict_budget = propagation_budget = -1; }
    // A caller's test, polled every `kTerminationPollPeriod` budget checks
    // of a search (so a cheap clock read is fine); a non-zero answer stops
    // the solve with l_Undef. Null disables it. It stays set across solves.
    void setTerminationTest(int (*test)(void*), void* data) {
        termination_test = test;
        termination_data = data;
    }
    bool terminated() const { return termination_fired; }

    double progressEstimate() const;
    // Restart base of restart number x: y to the power of the Luby sequence.
    static double luby(double y, int x);
    virtual void garbageCollect();
    void checkGarbage(double gf);
    void checkGarbage() { checkGarbage(garbage_frac); }

    // Results of the last solve.
    vec<lbool> model;
    LSet conflict;

    // Mode of operation.
    int verbosity = 0;
    double var_decay;
    double clause_decay;
    double random_var_freq;
    double random_seed;
    bool luby_restart;
    int ccmin_mode;
    int phase_saving;
    bool random_polarity = false;
    // Restarts keep the part of the trail that the next decisions would
    // rebuild anyway (see `restartLevel`); off by default.
    bool reuse_trail = false;
    // A satisfiable search ends as soon as every clause is satisfied, the
    // remaining decision variables taking their decision value at once
    // (`writeModel`), without deciding and propagating each of them. The
    // solve's model is the same, but the search state it leaves differs (the
    // decision heap keeps those variables, watches stay where they were, no
    // draws are made and no propagations counted), so later solves of an
    // incremental caller take other paths and find other models. Off by
    // default: a caller that only wants speed switches it on. Unused with
    // chronological backtracking, whose trail does not keep the watch
    // invariant the test relies on.
    bool complete_satisfied = false;
    // Decision order by recency instead of activity (variable move-to-front):
    // the variables of each conflict move to the front of a queue, and the
    // next decision is the first unassigned variable from the front. A
    // search position that only moves back on decisions and forward when
    // backtracking unassigns a more recent variable makes a decision cost
    // constant time on average, without a heap. Set before the first
    // variable is created; off by default.
    bool vmtf_order = false;
    // Chronological backtracking: after a
    // conflict whose learnt clause would jump back more than
    // `chrono_distance` levels, the search backtracks one level only, and
    // implied literals carry the highest level of their reason instead of the
    // current one, so the trail is no longer sorted by level. Only once
    // `chrono_after` conflicts have been seen over the solver's life; off by
    // default.
    bool chrono_backtrack = false;
    int chrono_distance = 100;
    uint64_t chrono_after = 4000;
    lbool default_polarity = l_Undef;
    bool rnd_init_act;
    double garbage_frac;
    int min_learnts_lim;
    int restart_first;
    double restart_inc;
    double learnt_limit_factor = 1.0 / 3.0;
    double learnt_limit_growth = 1.1;
    int limit_adjust_first = 100;
    double limit_adjust_growth = 1.5;

    // Statistics.
    uint64_t solve_calls = 0, restarts = 0, decisions = 0, random_decisions = 0, propagations = 0, conflicts = 0;
    uint64_t decision_vars = 0, num_clauses = 0, num_learnts = 0, clause_literals = 0, learnt_literals = 0;
    uint64_t literals_before_min = 0, literals_after_min = 0;

    // Per-variable user polarity: l_True makes decisions negative, l_False
    // positive, l_Undef leaves the choice to the solver-wide settings.
    vec<lbool> user_polarity;

    vec<Lit> assumptions;
    int64_t conflict_budget = -1;
    int64_t propagation_budget = -1;
    volatile bool interrupt_requested = false;
    static inline const volatile int* stop_flag = nullptr;
    bool ok = true;

    static constexpr unsigned kTerminationPollPeriod = 64;
    int (*termination_test)(void*) = nullptr;
    void* termination_data = nullptr;
    // Polling state of the termination test; reset by every solve.
    mutable unsigned termination_countdown = 0;
    mutable bool termination_fired = false;

protected:
    struct VarInfo {
        CRef reason;
        int level;
    };
    static VarInfo mkVarData(CRef cr, int l) { VarInfo d = {cr, l}; return d; }

public:
    // A watcher of a two-literal clause has the top bit of its blocker's
    // code set (no literal code uses it): the blocker is then the clause's
    // other literal, so propagation finds the clause unit or conflicting
    // without reading it.
    struct Watcher {
        CRef cref;
        Lit blocker;
        Watcher(CRef cr, Lit p) : cref(cr), blocker(p) {}
        Watcher() : cref(CRef_Undef), blocker(lit_Undef) {}
        static Watcher binary(CRef cr, Lit other) { return Watcher(cr, toLit(other.x | INT32_MIN)); }
        bool isBinary() const { return blocker.x < 0; }
        Lit blockerLit() const { return toLit(blocker.x & INT32_MAX); }
        bool operator==(const Watcher& w) const { return cref == w.cref; }
        bool operator!=(const Watcher& w) const { return cref != w.cref; }
    };

    struct WatcherDeleted {
        const ClauseAllocator& ca;
        explicit WatcherDeleted(const ClauseAllocator& c) : ca(c) {}
        bool operator()(const Watcher& w) const { return ca[w.cref].mark() == 1; }
    };

    struct VarOrderLt {
        const vec<double>& activity;
        bool operator()(Var x, Var y) const { return activity[x] > activity[y]; }
        explicit VarOrderLt(const vec<double>& act) : activity(act) {}
    };

    struct ShrinkStackElem {
        uint32_t i;
        Lit l;
        ShrinkStackElem(uint32_t i_, Lit l_) : i(i_), l(l_) {}
        ShrinkStackElem() : i(0), l(lit_Undef) {}
    };

protected:
    vec<CRef> clauses;
    vec<CRef> learnts;
    vec<Lit> trail;
    vec<int> trail_lim;

    vec<double> activity;
    vec<lbool> assigns;
    // The value of each literal code, lit_values[toInt(l)] == value(l) bit
    // for bit (an unassigned variable's two codes hold 2 and 3): the
    // propagation loop reads a literal's value with one load. Written with
    // `assigns`, by the two enqueues, `cancelUntil` and `newVar`.
    vec<lbool> lit_values;
    void setLitValues(Lit p) {
        lit_values[toInt(p)] = l_True;
        lit_values[toInt(p) ^ 1] = l_False;
    }
    void clearLitValues(Var x) {
        lit_values[2 * x] = l_Undef;
        lit_values[2 * x + 1] = l_Undef ^ true;
    }
    vec<char> polarity;
    vec<char> decision;
    vec<VarInfo> var_info;
    OccLists<Lit, vec<Watcher>, WatcherDeleted, MkIndexLit> watches;
    ActivityHeap decision_heap;

    double clause_bump = 1;
    double var_bump = 1;
    int prop_head = 0;
    int simplify_assigns = -1;
    int64_t simplify_props_left = 0;
    double progress_estimate = 0;
    bool remove_satisfied = true;
    Var next_var = 0;
    ClauseAllocator arena;

    vec<Var> preferred_vars;
    vec<Var> released_vars;
    vec<Var> free_vars;

    vec<char> seen;
    vec<ShrinkStackElem> redundancy_stack;
    vec<Lit> seen_to_clear;
    vec<Lit> add_buffer;

    double learnt_limit = 0;
    double limit_adjust_interval = 0;
    int limit_adjust_countdown = 0;

    // Scratch of `search`, kept here so that the loop allocates nothing.
    vec<Lit> learnt_clause;
    uint64_t life_conflicts = 0;  // conflicts over the solver's life
    int pause_restart = -1;       // the restart a paused solve resumes at
    uint64_t pause_base = 0;      // conflicts when the paused solve began
    vec<Lit> kept_lits;  // scratch of chronological `cancelUntil`

    // The move-to-front queue: links towards the front (`vmtf_next`) and the
    // back (`vmtf_prev`), the time of each variable's last move, and the
    // search position; every variable more recent than `vmtf_search` is
    // assigned.
    vec<Var> vmtf_prev, vmtf_next;
    vec<uint64_t> vmtf_stamp;
    Var vmtf_front = var_Undef, vmtf_back = var_Undef, vmtf_search = var_Undef;
    uint64_t vmtf_time = 0;
    vec<Var> vmtf_bumped;
    void vmtfMoveToFront(Var v);
    void vmtfBumpAnalyzed();

    // Main internal operations.
    void insertVarOrder(Var x) {
        if (vmtf_order) {
            if (decision[x] && (vmtf_search == var_Undef || vmtf_stamp[x] > vmtf_stamp[vmtf_search])) vmtf_search = x;
            return;
        }
        if (!decision_heap.inHeap(x) && decision[x]) decision_heap.insert(x);
    }
    Lit pickBranchLit();
    Lit decisionLit(Var v);
    static constexpr int kCompleteDelay = 8;
    int decisions_since_conflict = 0;
    Var complete_cursor = 0;
    // Every variable from `complete_end` on is assigned at level 0 (released
    // activation literals of an incremental caller pile up there) or is
    // assumed (the caller's newest activation literal), and so assigned
    // whenever the scan or the completed model run, both of which come
    // after the assumptions: they stop at it. Set at the start of a solve
    // and again when simplification frees released variables.
    Var complete_end = 0;
    void setCompleteEnd() {
        for (int i = 0; i < assumptions.size(); i++) seen[var(assumptions[i])] = 1;
        Var e = next_var;
        while (e > 0 && (value(e - 1) != l_Undef || seen[e - 1])) e--;
        for (int i = 0; i < assumptions.size(); i++) seen[var(assumptions[i])] = 0;
        complete_end = e;
    }
    bool satisfiedByTrail();
    // Set by a search that ended with every clause satisfied: the model is
    // written by `writeModel`, the unassigned decision variables taking
    // their decision value there.
    bool complete_pending = false;
    void writeModel();
    void newDecisionLevel() { trail_lim.push(trail.size()); }
    void uncheckedEnqueue(Lit p, CRef from = CRef_Undef) {
        assigns[var(p)] = lbool(!sign(p));
        setLitValues(p);
        var_info[var(p)] = mkVarData(from, decisionLevel());
        trail.push_(p);
    }
    void enqueueAtLevel(Lit p, int lvl, CRef from) {
        assigns[var(p)] = lbool(!sign(p));
        setLitValues(p);
        var_info[var(p)] = mkVarData(from, lvl);
        trail.push_(p);
    }
    bool enqueue(Lit p, CRef from = CRef_Undef) {
        return value(p) != l_Undef ? value(p) != l_False : (uncheckedEnqueue(p, from), true);
    }
    CRef propagate();
    void cancelUntil(int level);
    void analyze(CRef confl, vec<Lit>& out_learnt, int& out_btlevel);
    void analyzeFinal(Lit p, LSet& out_conflict);
    bool litRedundant(Lit p);
    lbool search(int nof_conflicts);
    lbool solveFrom(int first_restart);
    int restartLevel();
    void reduceDB();
    void removeSatisfied(vec<CRef>& cs);
    void rebuildOrderHeap();
    bool budgetsSpent() const;

    // Activity.
    void varDecayActivity() { var_bump *= (1 / var_decay); }
    void varBumpActivity(Var v) { varBumpActivity(v, var_bump); }
    void varBumpActivity(Var v, double inc);
    void claDecayActivity() { clause_bump *= (1 / clause_decay); }
    void claBumpActivity(Clause& c);

    // Clauses.
    void attachClause(CRef cr);
    void detachClause(CRef cr, bool strict = false);
    void removeClause(CRef cr);
    bool locked(const Clause& c) const {
        return value(c[0]) == l_True && reason(var(c[0])) != CRef_Undef && arena.lea(reason(var(c[0]))) == &c;
    }
    bool satisfied(const Clause& c) const;
    void relocAll(ClauseAllocator& to);

    int decisionLevel() const { return trail_lim.size(); }
    uint32_t abstractLevel(Var x) const { return 1u << (level(x) & 31); }
    CRef reason(Var x) const { return var_info[x].reason; }
    int level(Var x) const { return var_info[x].level; }

    // Pseudo-random numbers from the seed (Park-Miller style, as the rest of
    // the system expects reproducible runs for a given seed).
    static double drand(double& seed) {
        seed *= 1389796;
        int q = (int)(seed / 2147483647);
        seed -= (double)q * 2147483647;
        return seed / 2147483647;
    }
    static int irand(double& seed, int size) { return (int)(drand(seed) * size); }

    // Without random decisions (`random_var_freq` 0) every decision still
    // draws a number, which can never pick one: while the seed is a whole
    // number below the modulus the draws are only counted, and the seed is
    // brought forward by all of them at once (the generator is the
    // multiplication modulo 2^31 - 1, computed exactly in doubles on whole
    // numbers) before any other draw and at the end of each solve.
    uint64_t skipped_draws = 0;
    bool lazy_draws = false;
    static bool wholeSeed(double seed) { return seed >= 0 && seed < 2147483647.0 && seed == (double)(int64_t)seed; }
    void catchUpDraws() {
        if (skipped_draws == 0) return;
        const uint64_t m = 2147483647;
        uint64_t r = 1, b = 1389796, k = skipped_draws;
        for (; k > 0; k >>= 1, b = b * b % m)
            if (k & 1) r = r * b % m;
        random_seed = (double)((uint64_t)random_seed * r % m);
        skipped_draws = 0;
    }

private:
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;
};

inline void Solver::varBumpActivity(Var v, double inc) {
    if (vmtf_order) {
        vmtf_bumped.push(v);
        return;
    }
    if ((activity[v] += inc) > 1e100) {
        for (int i = 0; i < nVars(); i++) activity[i] *= 1e-100;
        decision_heap.scale(1e-100);
        var_bump *= 1e-100;
    }
    if (decision_heap.inHeap(v)) decision_heap.decrease(v);
}

inline void Solver::claBumpActivity(Clause& c) {
    if ((c.activity() += (float)clause_bump) > 1e20) {
        for (int i = 0; i < learnts.size(); i++) arena[learnts[i]].activity() *= 1e-20;
        clause_bump *= 1e-20;
    }
}

inline void Solver::checkGarbage(double gf) {
    if (arena.wasted() > arena.size() * gf) garbageCollect();
}

inline bool Solver::satisfied(const Clause& c) const {
    for (int i = 0; i < c.size(); i++)
        if (value(c[i]) == l_True) return true;
    return false;
}

}  // namespace Zsat
