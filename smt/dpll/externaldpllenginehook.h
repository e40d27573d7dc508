// CDCL engine front for an external SAT engine: the Boolean search runs in
// the external engine, this side keeps the atoms, the trail as the engine
// reports it, theory checks, conflicts, theory propagation with lazy
// explanations, lemmas, backtrack points and the model. Internal variable v
// is external variable v + 1; an external literal is v + 1 or -(v + 1).
//
// Callback state: idle --set_incallback--> in callback --(backtrack
// request)--> backtrack pending; unset_incallback performs the pending
// backtrack, replays the assignments queued behind it and returns to idle.
#pragma once

#include "smt/dpll/dpllcallbackevent.h"
#include "smt/dpll/dpllsolver.h"

#include <vector>

namespace trux {

class ExternalDpllEngineHook;

namespace dpll {

// What an external SAT engine offers.
class ExternalDpllInterface {
public:
    virtual ~ExternalDpllInterface() {}
    virtual bool add_clause(std::vector<int> &clause, bool flag, bool in_callback) = 0;
    // True when satisfiable; answer gets the failed assumptions otherwise.
    virtual bool solve(std::vector<int> &assumptions, std::vector<int> &answer) = 0;
    virtual int allsat(const std::vector<int> &, AllSatModelFoundHook *, lbool) { return -1; }
    // 1 true, -1 false, anything else undefined.
    virtual int model_value(int var) = 0;
    virtual void set_decision_var(int, bool) {}
    virtual void set_frozen(int var, bool frozen) = 0;
    virtual int new_var(bool, bool) = 0;
    virtual void enqueue_assignment(int lit) = 0;
    virtual void remove_clauses_containing(int var) = 0;
    virtual void reset_interface() = 0;
    virtual void fiver_reset() {}
    virtual void set_callback_sink(DpllCallbackEvents *events) = 0;
};

inline int to_external(Lit l) { return sign(l) ? -(var(l) + 1) : var(l) + 1; }
inline Lit from_external(int a) { return mk_lit((a < 0 ? -a : a) - 1, a < 0); }

} // namespace dpll

class ExternalDpllEngineHook : public DpllSolver {
public:
    struct ClauseLitLess {
        const ExternalDpllEngineHook *h;
        bool operator()(Lit a, Lit b) const;
    };

    ExternalDpllEngineHook(Configuration::Dpll *config, TermManager *mgr);
    ~ExternalDpllEngineHook() override;

    void set_dpll_engine_interface(dpll::ExternalDpllInterface *e);
    dpll::DpllCallbackEvents *get_events() const { return events; }

    bool make_proxy(const Term_ *t, int *out) override;
    bool make_boolean_proxy(const Term_ *t, int *out) override;
    int new_var() override;
    int pop_var() override { return DpllSolver::pop_var(); }
    void set_frozen(int v, bool flag) override;
    Clause *add_clause_inplace(std::vector<Lit> &lits, bool theory_lemma = false, bool flag = true) override;
    bool solve() override;
    bool solve(const std::vector<Lit> &assumps) override;
    // The engine keeps its own trail: leave_trail changes nothing.
    bool solve(bool) override { return solve(); }
    bool solve(const std::vector<Lit> &assumps, bool) override { return solve(assumps); }
    void build_model() override;
    bool enqueue_theory_implications() override;
    lbool add_theory_lemmas() override;
    void remove_clauses_containing(int var) override;
    void cancel_until(size_t level) override;
    int push_backtrack_point() override;
    int pop_backtrack_point() override;

    void set_incallback() { in_callback = true; }
    void unset_incallback();
    void call_back_safe_cancel_until(unsigned level);
    bool has_pending_cancel() const { return pending_cancel_level >= 0; }

private:
    friend class dpll::DpllCallbackEvents;

    void assign(Lit l);

    dpll::ExternalDpllInterface *engine = nullptr;
    dpll::DpllCallbackEvents *events;
    bool in_callback = false;
    int pending_cancel_level = -1;
    std::vector<Lit> queued_assignments;
    std::vector<bool> frozen;
    bool new_vars_in_callback = false;
    std::vector<int> ext_clause, ext_assumptions, answer;
};

} // namespace trux
