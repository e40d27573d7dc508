// K-zeno steps of the SMT liveness handler: the counted signal is the save
// variable of the k-zeno monitor (the property false and time advanced past
// the bound since the last counted step). With a time-bound increment
// frequency below zero the bound never changes and each step is a plain
// k-liveness step.
#include "ic3smt/ic3smtlive.h"

#include "ic3smt/optionsmanager.h"
#include "smt/terms/termmanager.h"

namespace trux::ic3 {

const Term_ *IC3SmtLiveHandler::increment_kzeno()
{
    TermManager *tm = model_->term_manager();
    if (kzeno_first_) {
        kzeno_first_ = false;
        kzeno_mult_ = QNumber(1);
        live_prop_ = tm->make_not(klive_data_.save_var);
    }
    if (opts_->live.kzeno_increment_frequency < 0) return increment_klive();
    throw Prover::error("k-zeno time-bound increments are not supported");
}

bool IC3SmtLiveHandler::check_time_bound_violation(QNumber &x, QNumber &y)
{
    (void)x;
    (void)y;
    return false;
}

} // namespace trux::ic3
