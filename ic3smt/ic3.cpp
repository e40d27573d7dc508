// Prover factory: the engine of each operating mode.
#include "ic3smt/bmc.h"
#include "ic3smt/environment.h"
#include "ic3smt/ic3smt.h"

namespace trux::ic3 {

Prover *new_ic3_prover(ModelManager *model, OptionsManager *opts, int mode)
{
    switch (static_cast<Mode>(mode)) {
    case Mode::IC3:
        return new IC3Smt(model, opts);
    case Mode::BMC:
        return new BmcProver(model, opts);
    case Mode::KIND:
        return new KInductionProver(model, opts);
    case Mode::IA:
        return new IC3Smt(model, opts, true);
    case Mode::PARAM:
    case Mode::PARAM_ABS:
    case Mode::CTIGAR:
        throw Prover::error("operating mode " + std::to_string(mode) + " is not available");
    }
    throw Prover::error("unknown operating mode");
}

} // namespace trux::ic3
