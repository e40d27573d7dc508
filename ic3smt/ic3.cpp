// Prover factory: the engine of each operating mode.
#include "ic3smt/bmc.h"
#include "ic3smt/ctigar.h"
#include "ic3smt/environment.h"
#include "ic3smt/ic3sat.h"
#include "ic3smt/ic3smt.h"
#include "ic3smt/ic3smtabsaxioms.h"
#include "ic3smt/ic3smtparam.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"

namespace trux::ic3 {

Prover *new_ic3_prover(ModelManager *model, OptionsManager *opts, int mode)
{
    // A model without theory content goes to the Boolean engine in every
    // IC3 mode (abstraction and CTIGAR have nothing to abstract there).
    bool bool_only = model->is_boolean_model() && (model->features() & ~(FEAT_BOOL | FEAT_FUNCTIONAL)) == 0;
    if (bool_only && (mode == 0 || mode == 1 || mode == 5)) return new IC3Sat(model, opts);
    switch (static_cast<Mode>(mode)) {
    case Mode::IC3:
        return new IC3Smt(model, opts);
    case Mode::BMC:
        return new BmcProver(model, opts);
    case Mode::KIND:
        return new KInductionProver(model, opts);
    case Mode::IA:
        // The vexil engine: implicit abstraction on the linearized model
        // (on a linear model the linearization does nothing).
        return new IC3SmtAbsAxioms(model, opts);
    case Mode::PARAM:
        return new IC3SmtParam(model, opts, false);
    case Mode::PARAM_ABS:
        // Abstraction over Boolean parameters; a purely Boolean model is
        // better served by the concrete engine.
        return new IC3SmtParam(model, opts, !model->is_boolean_model());
    case Mode::CTIGAR:
        return new CTIGAR(model, opts);
    }
    throw Prover::error("unknown operating mode");
}

} // namespace trux::ic3
