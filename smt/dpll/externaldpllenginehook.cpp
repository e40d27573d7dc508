// The external-engine hook: the external engine runs the Boolean search,
// this side keeps the trail it reports and runs the theories.
#include "smt/dpll/externaldpllenginehook.h"

#include "smt/dpll/ghostfilter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "base/Sort.h"

namespace trux {

using dpll::Clause;
using dpll::Lit;
using dpll::lit_Undef;

// Orders a clause so that its front shows its state. With x undefined, p false at trail position
// 7, q false at position 3 and r true, the result is x, p, q, r. Among literals of equal value the
// later assignment comes first, and the literal code breaks ties, so the order is strict.
// add_clause_inplace relies on this when it looks at just the first two places.
bool ExternalDpllEngineHook::ClauseLitLess::operator()(Lit a, Lit b) const
{
    lbool va = h->value_lit(a), vb = h->value_lit(b);
    bool ua = va == l_Undef, ub = vb == l_Undef;
    if ((ua && ub) || (!ua && !ub && va == vb)) {
        int pa = h->trail_pos[dpll::var(a)], pb = h->trail_pos[dpll::var(b)];
        if (pa != pb)
            return pa > pb;
        return a < b;
    }
    // Undefined before false before true.
    auto rank = [](lbool v) { return v == l_Undef ? 2 : (v == l_False ? 1 : 0); };
    return rank(va) > rank(vb);
}

ExternalDpllEngineHook::ExternalDpllEngineHook(Configuration::Dpll *cfg, TermManager *mgr)
    : DpllSolver(cfg, mgr), events(new dpll::DpllCallbackEvents(this))
{
    // A throwing constructor never reaches this class's destructor, so the events object has to be
    // deleted by hand before the throw.
    if (cfg->parent.get() && cfg->parent->proof_generation) {
        delete events;
        throw Exception("proof generation is not compatible with external SAT solvers", false);
    }
}

ExternalDpllEngineHook::~ExternalDpllEngineHook()
{
    // Only the event sink is owned here; the engine handed to set_dpll_engine_interface is not
    // deleted.
    delete events;
}

// Must run before the first new_var, solve or clause, since these use the engine pointer without a
// null test.
void ExternalDpllEngineHook::set_dpll_engine_interface(dpll::ExternalDpllInterface *e)
{
    engine = e;
    engine->set_callback_sink(events);
}

int ExternalDpllEngineHook::new_var()
{
    // The number returned by the engine is not read, so both sides must hand out variables in
    // step: internal 0 is external 1, internal 4 is external 5.
    int v = DpllSolver::new_var();
    engine->new_var(true, true);
    engine->set_frozen(v + 1, true);
    frozen.push_back(true);
    if (in_callback)
        new_vars_in_callback = true;
    return v;
}

void ExternalDpllEngineHook::set_frozen(int v, bool b)
{
    // The local copy of the flag filters repeated requests, so the engine hears about changes
    // only.
    if (frozen[v] != b) {
        frozen[v] = b;
        engine->set_frozen(v + 1, b);
    }
}

bool ExternalDpllEngineHook::make_proxy(const Term_ *t, int *out)
{
    // False means that the term already had a variable, which is still stored in out. The theory
    // manager is therefore told only when the proxy is created.
    if (!make_boolean_proxy(t, out)) return false;
    if (theory_manager)
        theory_manager->tell_atom(t, *out);
    return true;
}

bool ExternalDpllEngineHook::make_boolean_proxy(const Term_ *t, int *out)
{
    if (!term_vars.empty()) {
        auto it = term_vars.find(t);
        if (it != term_vars.end()) {
            *out = it->second;
            return false;
        }
    }
    int v = new_var();
    // Grows by doubling, but at least far enough to hold v: size 4 and v = 4 give 8, while size 0
    // and v = 0 give 1.
    if (static_cast<size_t>(v) >= var_terms.size())
        var_terms.resize(std::max(2 * var_terms.size(), static_cast<size_t>(v) + 1), nullptr);
    var_terms[v] = t;
    term_vars[t] = v;
    *out = v;
    return true;
}

Clause *ExternalDpllEngineHook::add_clause_inplace(std::vector<Lit> &lits, bool, bool flag)
{
    if (log_on(4))
        log(4) << "adding clause: " << dpll::lits_text(lits) << endlog;
    // Ties the clause to the innermost backtrack point. The solve methods assume that point's
    // literal, which makes the added negation false and leaves the rest of the clause in force;
    // pop_backtrack_point finds the clause again through this variable.
    if (!btpoint_lits.empty())
        lits.push_back(dpll::neg(btpoint_lits.back()));
    sortimpl::sort(lits.data(), lits.size(), ClauseLitLess{this});
    ext_clause.clear();
    for (Lit l : lits)
        ext_clause.push_back(dpll::to_external(l));
    // The engine expects clauses and assumption lists to end with 0, which is no literal because
    // external variables start at 1.
    ext_clause.push_back(0);
    if (in_callback) {
        bool conflicting = true;
        for (Lit l : lits)
            conflicting = conflicting && value_lit(l) == l_False;
        bool unit = !lits.empty() && value_lit(lits[0]) == l_Undef;
        // The sort puts undefined literals first, so the clause is unit exactly when the first one
        // is undefined and the others are false. The second is then the latest assigned false
        // literal. If its level is 3 while the search is at level 5, the clause was already unit
        // further down and the engine is reset; if it is 5, no reset is needed on that account.
        for (size_t i = 1; unit && i < lits.size(); ++i)
            unit = value_lit(lits[i]) == l_False;
        if (conflicting || lits.size() == 1 ||
            (unit && lits.size() > 1 && level[dpll::var(lits[1])] != decision_level()))
            engine->fiver_reset();
    }
    engine->add_clause(ext_clause, flag, in_callback);
    return nullptr;
}

bool ExternalDpllEngineHook::solve()
{
    // The literals of all open backtrack points are assumed, as otherwise the engine could satisfy
    // their clauses by making those literals false.
    ext_assumptions.clear();
    for (Lit l : btpoint_lits)
        ext_assumptions.push_back(dpll::to_external(l));
    ext_assumptions.push_back(0);
    answer.clear();
    bool r = engine->solve(ext_assumptions, answer);
    if (r)
        build_model();
    return r;
}

bool ExternalDpllEngineHook::solve(const std::vector<Lit> &assumps)
{
    ext_assumptions.clear();
    for (Lit l : btpoint_lits)
        ext_assumptions.push_back(dpll::to_external(l));
    for (Lit l : assumps)
        ext_assumptions.push_back(dpll::to_external(l));
    ext_assumptions.push_back(0);
    std::vector<bool> saved;
    // Assumption variables are frozen while the engine runs; the earlier flags are kept by
    // position in the assumption list.
    for (Lit l : assumps) {
        saved.push_back(frozen[dpll::var(l)]);
        set_frozen(dpll::var(l), true);
    }
    answer.clear();
    bool r = engine->solve(ext_assumptions, answer);
    if (r)
        build_model();
    for (size_t i = 0; i < assumps.size(); ++i)
        set_frozen(dpll::var(assumps[i]), saved[i]);
    return r;
}

void ExternalDpllEngineHook::build_model()
{
    model.assign(static_cast<size_t>(next_var()), l_Undef);
    // Any answer other than 1 or -1 leaves the variable undefined in the model.
    for (int v = 0; v < next_var(); ++v) {
        int m = engine->model_value(v + 1);
        model[v] = m == 1 ? l_True : (m == -1 ? l_False : l_Undef);
    }
}

bool ExternalDpllEngineHook::enqueue_theory_implications()
{
    // Returns true only when at least one implied literal was passed to the engine.
    if (!theory_manager || open_levels() < nbt())
        return false;
    Lit l = theory_manager->get_next_implied();
    if (l == lit_Undef)
        return false;
    while (l != lit_Undef) {
        get_theory_reason(l, false);
        if (log_on(4))
            log(4) << "Passing down assigment l:" << dpll::LitText{l} << " ==> " << dpll::to_external(l) << " .."
                   << endlog;
        engine->enqueue_assignment(dpll::to_external(l));
        ++stats.theory_propagations;
        l = theory_manager->get_next_implied();
    }
    return true;
}

lbool ExternalDpllEngineHook::add_theory_lemmas()
{
    if (!theory_manager && !allsat_hook)
        return l_Undef;
    lbool result = l_Undef;
    ReallocVector<Lit> lits;
    // The result turns to l_True with the first lemma and stays l_Undef when none was pending.
    while (pending_theory_lemmas()) {
        result = l_True;
        lits.clear();
        bool tracked, permanent;
        next_theory_lemma(lits, &tracked, &permanent);
        if (!btpoint_lits.empty()) {
            int m = 0;
            for (Lit l : lits)
                m = std::max(m, dpll::var(l));
            // Looks from the innermost point outwards for the first one older than the lemma's
            // greatest variable. With points on variables 3 and 10 and a greatest variable of 7,
            // it passes 10 and appends the negation of 3.
            for (size_t i = btpoint_lits.size(); i-- > 0;) {
                if (dpll::var(btpoint_lits[i]) < m) {
                    if (btpoint_lits[i] != lit_Undef) lits.push_back(dpll::neg(btpoint_lits[i]));
                    break;
                }
            }
        }
        // Works on a copy in the vector type that add_clause_inplace takes, because that call
        // appends to and reorders its argument.
        std::vector<Lit> clause(lits);
        add_clause_inplace(clause, true, true);
    }
    return result;
}

void ExternalDpllEngineHook::remove_clauses_containing(int v)
{
    if (log_on(4))
        log(4) << "removing clauses containing: " << v << " ==> " << v + 1 << endlog;
    engine->remove_clauses_containing(v + 1);
}

void ExternalDpllEngineHook::cancel_until(size_t k)
{
    if (log_on(4))
        log(4) << "canceling until " << k << " .." << endlog;
    size_t d = level_starts.size();
    if (theory_manager) {
        // One saved head is dropped for each level undone, so theory_head ends at the value stored
        // for the lowest of them.
        for (size_t i = d; i > k; --i) {
            theory_head = theory_heads.back();
            theory_heads.pop_back();
        }
        theory_manager->cancel_until(static_cast<int>(k));
    }
    if (k < d) {
        // level_starts[k] is the trail index of the first assignment above level k. With starts 4
        // and 9 and a trail of 12, going back to level 1 clears entries 11, 10 and 9. A level at
        // or above the current depth leaves the trail as it is.
        int s = level_starts[k];
        for (int i = static_cast<int>(trail.size()) - 1; i >= s; --i) {
            int v = dpll::var(trail[i]);
            clear_value(v);
            trail_pos[v] = -1;
        }
        trail.resize(static_cast<size_t>(s));
        level_starts.resize(k);
    }
    // Decision variables that were passed over as ghosts go back to the heap, since they may
    // matter again after the backtrack.
    for (int v : skipped_ghost_vars)
        if (decision_flags[v] && !branch_heap.in_heap(v))
            branch_heap.insert(v);
    skipped_ghost_vars.clear();
}

void ExternalDpllEngineHook::call_back_safe_cancel_until(unsigned k)
{
    if (log_on(3))
        log(3) << "Recieved a safe_cancel_unit request to: " << k << " level_to_go_back_to_:" << pending_cancel_level
               << " d:" << decision_level() << " .." << endlog;
    if (!in_callback) {
        cancel_until(k);
        return;
    }
    // Inside a callback the trail must stay put, so only the lowest requested level is remembered.
    // A request for 5 followed by 3 leaves 3 and empties the queue, whose assignments belonged to
    // the undone part; a later request for 4 changes nothing.
    if (pending_cancel_level == -1 || static_cast<int>(k) < pending_cancel_level) {
        queued_assignments.clear();
        pending_cancel_level = static_cast<int>(k);
    }
}

void ExternalDpllEngineHook::assign(Lit l)
{
    int v = dpll::var(l);
    set_value(l);
    level[v] = decision_level();
    // The position is read before the push, so trail[trail_pos[v]] is the literal just assigned.
    trail_pos[v] = static_cast<int>(trail.size());
    trail.push_back(l);
}

void ExternalDpllEngineHook::unset_incallback()
{
    in_callback = false;
    if (pending_cancel_level >= 0) {
        // The backtrack has to come before the replay: the queued literals then get the level
        // reached by it, and their trail positions follow the shortened trail.
        cancel_until(static_cast<size_t>(pending_cancel_level));
        for (Lit l : queued_assignments) {
            if (log_on(4))
                log(4) << "Assigning " << dpll::LitText{l} << " .." << endlog;
            assign(l);
        }
        queued_assignments.clear();
    }
    pending_cancel_level = -1;
    new_vars_in_callback = false;
}

int ExternalDpllEngineHook::push_backtrack_point()
{
    int v = new_var();
    // The variable is created before anything that belongs to the point, so variables made later
    // inside it have higher numbers. pop_backtrack_point depends on this.
    btpoint_lits.push_back(dpll::mk_lit(v));
    btpoint_vars.insert(v);
    if (ghost_filter)
        ghost_filter->push_backtrack_point();
    if (theory_manager)
        theory_manager->push_backtrack_point();
    searched = false;
    return v;
}

int ExternalDpllEngineHook::pop_backtrack_point()
{
    engine->fiver_reset();
    int v = dpll::var(btpoint_lits.back());
    // Clauses added inside the point carry its negated literal, so removing by this one variable
    // takes them all out.
    remove_clauses_containing(v);
    // Removes the point's variable and all newer ones, newest first: with v = 10 and 13 variables
    // these are 12, 11 and 10. The atom is retracted before unproxy, while its term can still be
    // looked up.
    for (int i = next_var() - 1; i >= v; --i) {
        if (theory_manager && var_term(i))
            theory_manager->retract_atom(var_term(i), i);
        unproxy(i);
    }
    btpoint_lits.pop_back();
    btpoint_vars.erase(v);
    if (theory_manager)
        theory_manager->pop_backtrack_point();
    if (ghost_filter)
        ghost_filter->pop_backtrack_point();
    searched = false;
    return v;
}

} // namespace trux
