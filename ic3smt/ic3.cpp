// Prover factory: the engine of each operating mode.
#include "ic3smt/bmc.h"
#include "ic3smt/ctigar.h"
#include "ic3smt/environment.h"
#include "ic3smt/ic3sat.h"
#include "ic3smt/ic3smt.h"
#include "ic3smt/ic3smtabsaxioms.h"
#include "ic3smt/ic3smtparam.h"
#include "ic3smt/kinduction.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"

namespace trux::ic3 {

// The engine of a mode, chosen by the model's feature word F: B (F is
// exactly the Boolean bit), U (uninterpreted functions, enumerations,
// transcendental functions, bit-vectors or arrays), I (integers), R (reals),
// NL (non-linear arithmetic). Parameter synthesis on U, on integers, or on
// integers mixed with reals is refused, and so is concrete IC3 on U, NL or
// mixed integers and reals: the engines are not sound or complete there.
// A mode value outside 1 to 6 is served as plain IC3 (mode 0).
Prover *new_ic3_prover(Logger *logger, ModelManager *model, OptionsManager *opts, int mode)
{
    const unsigned f = model->features();
    const bool B = f == FEAT_BOOL;
    const bool U = (f & (FEAT_UF | FEAT_BV | FEAT_ARRAY)) != 0;
    const bool I = (f & FEAT_INT) != 0, R = (f & FEAT_REAL) != 0, NL = (f & FEAT_NONLINEAR) != 0;
    const Mode m = static_cast<Mode>(mode);
    auto no_param = []() -> Prover * { throw Exception("model features incompatible with parameter synthesis"); };
    bool concrete_ok = true, bool_only = false;
    if (U || (R && I)) {
        if (m == Mode::PARAM) return no_param();
        if (m == Mode::PARAM_ABS) return new IC3SmtAbsParam(logger, model, opts);
        concrete_ok = !(R && I) || U;
    } else if (R) {
        if (m == Mode::PARAM) return new IC3SmtParam(logger, model, opts);
        if (m == Mode::PARAM_ABS) return new IC3SmtAbsParam(logger, model, opts);
    } else {
        if (m == Mode::PARAM) {
            if (I) return no_param();
            return new IC3SmtParam(logger, model, opts);
        }
        if (m == Mode::PARAM_ABS) {
            if (!B) return new IC3SmtAbsParam(logger, model, opts);
            // Interpolants have nothing to generalise on a Boolean model.
            const bool itp = opts->ic3smt.cubegen_use_itp;
            opts->ic3smt.cubegen_use_itp = false;
            struct Restore {
                OptionsManager *o;
                bool v;
                ~Restore() { o->ic3smt.cubegen_use_itp = v; }
            } restore{opts, itp};
            return new IC3SmtParam(logger, model, opts);
        }
        bool_only = B;
    }
    if (m == Mode::IA && !B) return new IC3SmtAbsAxioms(logger, model, opts);
    if (m == Mode::CTIGAR && !NL && !B) return new CTIGAR(logger, model, opts);
    if (m == Mode::BMC) return new BmcProver(logger, model, opts);
    if (m == Mode::KIND) return new KInductionProver(logger, model, opts);
    if (!NL && bool_only) return new IC3Sat(logger, model, opts);
    if (U || NL || !concrete_ok) throw Exception("model features incompatible with concrete ic3");
    return new IC3Smt(logger, model, opts);
}

} // namespace trux::ic3
