// Construction, variables and clauses of the CDCL solver: creating and
// releasing variables, adding problem clauses at level 0, attaching and
// detaching watchers, and implied-literal queries.
#include "sat/zsat/Solver.h"

#include "sat/zsat/Options.h"

namespace Zsat {

Solver::Solver()
    : var_decay(opt_var_decay),
      clause_decay(opt_clause_decay),
      random_var_freq(opt_random_var_freq),
      random_seed(opt_random_seed),
      luby_restart(opt_luby_restart),
      ccmin_mode(opt_ccmin_mode),
      phase_saving(opt_phase_saving),
      rnd_init_act(opt_rnd_init_act),
      garbage_frac(opt_garbage_frac),
      min_learnts_lim(opt_min_learnts_lim),
      restart_first(opt_restart_first),
      restart_inc(opt_restart_inc),
      watches(WatcherDeleted(arena)),
      decision_heap(activity) {
    arena.reserve(1024 * 1024);
    // Phase saving is off unless a caller switches it on after construction;
    // decisions then follow the user, default or saved (negative) polarity.
    default_polarity = l_Undef;
    phase_saving = 0;
}

Solver::~Solver() = default;

// growTo leaves existing slots alone, so the assignment after it is what resets the entry of a
// recycled variable; pad only fills new slots.
template <class T>
static inline void setAt(vec<T>& v, int idx, const T& val, const T& pad) {
    v.growTo(idx + 1, pad);
    v[idx] = val;
}

Var Solver::newVar(lbool upol, bool dvar) {
    Var v;
    if (free_vars.size() > 0) {
        v = free_vars.last();
        free_vars.pop();
    } else {
        v = next_var++;
    }
    watches.init(mkLit(v, false));
    watches.init(mkLit(v, true));
    setAt(assigns, v, l_Undef, l_Undef);
    lit_values.growTo(2 * v + 2, l_Undef);
    clearLitValues(v);
    setAt(var_info, v, mkVarData(CRef_Undef, 0), mkVarData(CRef_Undef, 0));
    setAt(activity, v, rnd_init_act ? drand(random_seed) * 0.00001 : 0.0, 0.0);
    setAt(seen, v, (char)0, (char)0);
    setAt(polarity, v, (char)1, (char)1);
    setAt(user_polarity, v, upol, l_Undef);
    // Only grown, not reset: a recycled variable keeps its old flag, and setDecisionVar compares
    // against that flag so that decision_vars counts it once.
    decision.growTo(v + 1, 0);
    // The enqueue functions use push_, which does not check capacity. A variable is on the trail
    // at most once, so v + 1 slots are enough.
    trail.capacity(v + 1);
    if (vmtf_order) {
        // A new variable (or a recycled one) joins the front of the queue.
        bool linked = v < vmtf_stamp.size();
        vmtf_prev.growTo(v + 1, var_Undef);
        vmtf_next.growTo(v + 1, var_Undef);
        vmtf_stamp.growTo(v + 1, 0);
        if (!linked) {
            vmtf_prev[v] = vmtf_front;
            vmtf_next[v] = var_Undef;
            if (vmtf_front != var_Undef) vmtf_next[vmtf_front] = v;
            else vmtf_back = v;
            vmtf_front = v;
            vmtf_stamp[v] = ++vmtf_time;
        } else {
            vmtfMoveToFront(v);
        }
    }
    setDecisionVar(v, dvar);
    return v;
}

void Solver::setDecisionVar(Var v, bool b) {
    if (b && !decision[v]) decision_vars++;
    else if (!b && decision[v]) decision_vars--;
    // The flag is stored before insertVarOrder runs, because that function reads it and ignores
    // non-decision variables.
    decision[v] = b;
    insertVarOrder(v);
}

// Fixes l with a unit clause, which satisfies every clause containing it. The variable waits in
// released_vars, while newVar recycles from free_vars, so it is not handed out again at once.
void Solver::releaseVar(Lit l) {
    if (value(l) == l_Undef) {
        addClause(l);
        released_vars.push(var(l));
    }
}

// Rewrites ps in place and must run at level 0, since false literals are dropped for good. Codes
// 4, 2, 3 sort to 2, 3, 4; at 3 the last kept literal is 2, its complement, so the clause is a
// tautology and is not stored.
bool Solver::addClause_(vec<Lit>& ps) {
    if (!ok) return false;

    // Sort so that duplicates and complementary pairs are adjacent.
    sort(ps);
    Lit p = lit_Undef;
    int i, j;
    for (i = j = 0; i < ps.size(); i++) {
        if (value(ps[i]) == l_True || ps[i] == ~p) return true;
        if (value(ps[i]) != l_False && ps[i] != p) ps[j++] = p = ps[i];
    }
    ps.shrink(i - j);

    if (ps.size() == 0) return ok = false;
    // A unit is not stored as a clause; it lives on as a level-0 assignment, propagated at once. A
    // conflict here clears ok, and later calls then return false immediately.
    if (ps.size() == 1) {
        uncheckedEnqueue(ps[0]);
        return ok = (propagate() == CRef_Undef);
    }
    CRef cr = arena.alloc(ps, false);
    clauses.push(cr);
    attachClause(cr);
    return true;
}

// A clause is filed under the literal whose truth makes a watched literal false: if c[0] has code
// 6, the watcher goes into list 7.
void Solver::attachClause(CRef cr) {
    const Clause& c = arena[cr];
    if (c.size() == 2) {
        watches[~c[0]].push(Watcher::binary(cr, c[1]));
        watches[~c[1]].push(Watcher::binary(cr, c[0]));
    } else {
        watches[~c[0]].push(Watcher(cr, c[1]));
        watches[~c[1]].push(Watcher(cr, c[0]));
    }
    if (c.learnt()) {
        num_learnts++;
        learnt_literals += c.size();
    } else {
        num_clauses++;
        clause_literals += c.size();
    }
}

// Watchers compare by clause reference alone, so the blocker passed in need not match and tagged
// binary watchers are found too. The others keep their order.
static void removeFirst(vec<Solver::Watcher>& ws, const Solver::Watcher& w) {
    int j = 0;
    for (; j < ws.size() && ws[j] != w; j++) {}
    if (j == ws.size()) return;
    for (; j < ws.size() - 1; j++) ws[j] = ws[j + 1];
    ws.pop();
}

// The lazy form leaves the watchers in place until their list is cleaned, and cleaning drops only
// clauses with mark 1, so the caller must set that mark first. The strict form removes them now,
// in time linear in the list.
void Solver::detachClause(CRef cr, bool strict) {
    const Clause& c = arena[cr];
    if (strict) {
        removeFirst(watches[~c[0]], Watcher(cr, c[1]));
        removeFirst(watches[~c[1]], Watcher(cr, c[0]));
    } else {
        watches.smudge(~c[0]);
        watches.smudge(~c[1]);
    }
    if (c.learnt()) {
        num_learnts--;
        learnt_literals -= c.size();
    } else {
        num_clauses--;
        clause_literals -= c.size();
    }
}

void Solver::removeClause(CRef cr) {
    Clause& c = arena[cr];
    detachClause(cr);
    // The clause is the reason of its first literal, so the reference is cleared before it can
    // dangle.
    if (locked(c)) var_info[var(c[0])].reason = CRef_Undef;
    c.mark(1);
    arena.free(cr);
}

// Assumes the literals on a temporary level and propagates. Since trail_before is taken after they
// are enqueued, out receives just the consequences. On a false result out is left as it was.
bool Solver::implies(const vec<Lit>& assumps, vec<Lit>& out) {
    newDecisionLevel();
    for (int i = 0; i < assumps.size(); i++) {
        Lit a = assumps[i];
        if (value(a) == l_False) {
            cancelUntil(0);
            return false;
        }
        if (value(a) == l_Undef) uncheckedEnqueue(a);
    }
    int trail_before = trail.size();
    bool ret = true;
    if (propagate() == CRef_Undef) {
        out.clear();
        for (int j = trail_before; j < trail.size(); j++) out.push(trail[j]);
    } else {
        ret = false;
    }
    cancelUntil(0);
    return ret;
}

}  // namespace Zsat

namespace Zsat {

void Solver::vmtfMoveToFront(Var v) {
    if (vmtf_front != v) {
        Var p = vmtf_prev[v], n = vmtf_next[v];  // n is defined: v is not the front
        if (p != var_Undef) vmtf_next[p] = n;
        else vmtf_back = n;
        vmtf_prev[n] = p;
        vmtf_prev[v] = vmtf_front;
        vmtf_next[v] = var_Undef;
        vmtf_next[vmtf_front] = v;
        vmtf_front = v;
    }
    // The stamp is renewed even for a variable already in front, so stamps keep growing towards
    // the front.
    vmtf_stamp[v] = ++vmtf_time;
    if (value(v) == l_Undef && decision[v]) vmtf_search = v;
}

// The variables of the last conflict move to the front in the order they
// had in the queue.
void Solver::vmtfBumpAnalyzed() {
    struct ByStamp {
        const vec<uint64_t>& st;
        bool operator()(Var x, Var y) const { return st[x] < st[y]; }
    };
    // Sorted before any move, because moving changes the stamps. Going from oldest to newest
    // leaves the most recent variable in front.
    sort(vmtf_bumped, ByStamp{vmtf_stamp});
    for (int i = 0; i < vmtf_bumped.size(); i++) vmtfMoveToFront(vmtf_bumped[i]);
    vmtf_bumped.clear();
}

}  // namespace Zsat
