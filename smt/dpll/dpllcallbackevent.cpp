// The callback relay of the external-engine hook: notifications keep the
// hook's trail in step with the engine's, the two checks run the theories
// where the built-in engine would, and reasons of literals the hook passed
// down are handed back as clauses in the external encoding.
#include "smt/dpll/dpllcallbackevent.h"

#include "smt/dpll/externaldpllenginehook.h"
#include "smt/utils/logger.h"

#include <ostream>

namespace trux {

using dpll::Clause;
using dpll::Lit;

namespace {

// A list of external literals, blank-separated, its terminating 0 included.
struct outvec {
    // Borrowed, not owned: the list must outlive the print expression.
    const std::vector<int> *v;
};

std::ostream &operator<<(std::ostream &out, const outvec &o)
{
    for (size_t i = 0; i < o.v->size(); ++i)
        out << (i ? " " : "") << (*o.v)[i];
    return out;
}

// Appends the clause's literals in clause order, then 0.
void transfer_clause_to_vector(const Clause &c, std::vector<int> &out)
{
    // Variable numbers shift up by one on the way out, so no literal can be mistaken for the
    // closing 0. A clause holding the literals 9 and 4 (variable 4 negated, variable 2) appends -5
    // 3 0.
    for (Lit l : c)
        out.push_back(dpll::to_external(l));
    out.push_back(0);
}

} // namespace

namespace dpll {

void DpllCallbackEvents::inform_hook_of_new_level()
{
    hook->new_decision_level();
}

void DpllCallbackEvents::inform_hook_of_backtrack(int level)
{
    // The level must not be negative, since the cast would turn -1 into the largest unsigned
    // value.
    hook->call_back_safe_cancel_until(static_cast<unsigned>(level));
}

void DpllCallbackEvents::inform_hook_of_assignment(int a)
{
    // External 5 is variable 4, literal 8; external -5 is literal 9.
    Lit l = from_external(a);
    if (hook->log_on(4))
        hook->log(4) << "hook being told about assignment " << a << " ==> " << LitText{l} << endlog;
    // A pending cancel level of 0 or more means the hook's trail is still due to be cut back. The
    // literal is then queued in arrival order instead of being assigned on top of entries that are
    // about to go.
    if (hook->pending_cancel_level < 0) {
        if (hook->log_on(4))
            hook->log(4) << "Assigning " << LitText{l} << " .." << endlog;
        hook->assign(l);
    } else {
        hook->queued_assignments.push_back(l);
    }
}

// A pending cancel is tested before a theory conflict and wins over it, so the output list is
// touched only when the answer is 0.
int DpllCallbackEvents::no_conflict_ater_bcp(std::vector<int> &out)
{
    if (hook->log_on(4))
        hook->log(4) << "BCP sucessfull .." << endlog;
    hook->set_incallback();
    hook->check_theory(true);
    if (hook->has_pending_cancel()) {
        hook->unset_incallback();
        if (hook->log_on(4))
            hook->log(4) << "Early case splits .." << endlog;
        return 1;
    }
    if (hook->theory_manager && hook->theory_manager->conflict()) {
        Clause *c = hook->get_theory_conflict();
        // The literals are copied out before destroy, which may free the block they are read from.
        transfer_clause_to_vector(*c, out);
        hook->unset_incallback();
        c->destroy();
        if (hook->log_on(3))
            hook->log(3) << "T-Conflict: " << outvec{&out} << " .." << endlog;
        return 0;
    }
    lbool r = hook->add_theory_lemmas();
    // Implications are enqueued only when adding the lemmas left the result at l_Undef; any other
    // result already answers 1.
    if (r != l_Undef || hook->enqueue_theory_implications()) {
        if (hook->log_on(4))
            hook->log(4) << "Late case splits .." << endlog;
        hook->unset_incallback();
        return 1;
    }
    hook->unset_incallback();
    if (hook->log_on(4))
        hook->log(4) << "OK .." << endlog;
    return 2;
}

int DpllCallbackEvents::model_found(std::vector<int> &out)
{
    if (hook->log_on(3))
        hook->log(3) << "Worker finds model .." << endlog;
    hook->set_incallback();
    hook->check_theory(false);
    if (hook->has_pending_cancel()) {
        hook->unset_incallback();
        return 1;
    }
    bool conflict = false;
    if (hook->theory_manager) {
        conflict = hook->theory_manager->conflict();
        if (!conflict) {
            int lv = hook->theory_manager->boolean_model_found();
            // Either condition ends the check with 1 before the second theory check, so this
            // assignment is not accepted as a model in this call.
            if (lv >= 0 || hook->new_vars_in_callback) {
                hook->unset_incallback();
                return 1;
            }
            // The theories are checked again after boolean_model_found, and the conflict flag is
            // reread because the earlier value predates this check.
            hook->check_theory(false);
            conflict = hook->theory_manager->conflict();
        }
    }
    if (!conflict) {
        lbool r = hook->add_theory_lemmas();
        // The one path that accepts the model: no conflict, no result from the lemmas and no
        // implication enqueued.
        if (r == l_Undef && !hook->enqueue_theory_implications()) {
            hook->dump_bool_model();
            hook->unset_incallback();
            return 2;
        }
        hook->unset_incallback();
        return 1;
    }
    // Reached only with a conflict, which implies that a theory manager exists.
    Clause *c = hook->get_theory_conflict();
    transfer_clause_to_vector(*c, out);
    c->destroy();
    hook->unset_incallback();
    return 0;
}

bool DpllCallbackEvents::ask_hook_for_theory_reason(int a, std::vector<int> &out)
{
    Lit l = from_external(a);
    if (hook->log_on(3))
        hook->log(3) << "Asking for the reaons for " << LitText{l} << " <== " << a << " .." << endlog;
    Clause *c = hook->get_theory_reason(l, true);
    transfer_clause_to_vector(*c, out);
    if (hook->log_on(3))
        hook->log(3) << "hook explained " << a << " ==> " << outvec{&out} << " .." << endlog;
    return true;
}

} // namespace dpll
} // namespace trux
