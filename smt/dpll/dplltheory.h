// What the CDCL engine needs from the theory layer. The theory manager
// implements this interface; the engine calls it at fixed points of the
// search (assignments told in trail order, approximate checks at Boolean
// fixed points, complete checks on full assignments) and pulls conflicts,
// explanations, implied literals and lemmas as engine literals.
#pragma once

#include "smt/dpll/dpllclause.h"
#include "smt/utils/reallocvector.h"

#include <vector>

namespace trux {

struct Term_;
namespace proof {
class Proof;
}

class DpllTheoryInterface {
public:
    virtual ~DpllTheoryInterface() {}

    // Registers the proxy variable of a term.
    virtual void tell_atom(const Term_ *term, int var) = 0;
    // Forgets an atom whose variable is being removed.
    virtual void retract_atom(const Term_ *term, int var) = 0;
    // True when var was told and its term is a theory atom (not a Boolean
    // constant or connective); assignments of other variables are not told.
    virtual bool is_theory_atom(int var) const = 0;
    virtual void do_assume(dpll::Lit lit, bool filter) = 0;
    // Whether the current value of `var` was kept from the theory solvers
    // when it was assigned: the value is then no fact of the theory model.
    virtual bool held_back(int) const { return false; }
    virtual void check_approx() = 0;
    virtual void check_complete() = 0;
    // True while a conflict has been reported since the last cancel_until.
    virtual bool conflict() const = 0;
    // Literals true on the trail and jointly inconsistent.
    virtual void get_conflict(trux::ReallocVector<dpll::Lit> &out) = 0;
    // Proofs (theory proof wrappers, one reference for the caller) of the
    // current conflict, of an implied literal's explanation and of a lemma;
    // asked only when proofs are logged.
    virtual proof::Proof *get_conflict_proof() { return nullptr; }
    virtual proof::Proof *get_implied_proof(dpll::Lit) { return nullptr; }
    virtual proof::Proof *get_lemma_proof(unsigned) { return nullptr; }
    // Literals true on the trail implying lit; false declines (not eager).
    virtual bool get_explanation(dpll::Lit lit, bool eager, trux::ReallocVector<dpll::Lit> &out) = 0;
    // Next implied literal with an unassigned variable, lit_Undef if none.
    virtual dpll::Lit get_next_implied() = 0;
    virtual bool has_lemmas() = 0;
    // The lemma in clause form; returns its id (never 0).
    virtual unsigned get_lemma(trux::ReallocVector<dpll::Lit> &out, bool *tracked, bool *permanent) = 0;
    virtual void retract_lemma(unsigned id) = 0;
    virtual void new_decision_level() = 0;
    virtual void cancel_until(int level) = 0;
    virtual void push_backtrack_point() = 0;
    virtual void pop_backtrack_point() = 0;
    // -1 accepts the full assignment; a level >= 0 asks for a backtrack.
    virtual int boolean_model_found() = 0;
    virtual void build_model() = 0;
};

} // namespace trux
