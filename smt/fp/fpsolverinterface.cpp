#include "smt/fp/fpsolverinterface.h"

#include "smt/fp/fpbveagersolver.h"
#include "smt/fp/fpbvlazysolver.h"

namespace trux {

FPSolverInterface::FPSolverInterface(Configuration::Theory::Fp *config, TermManager *mgr, DpllSolver *dpll)
    : TheorySolver(mgr)
{
    if (config->mode == 1) {
        auto *e = new fp::FpBvEagerSolver(config, mgr, dpll);
        engine = e;
        engine_listener = e;
    } else if (config->mode == 0) {
        auto *l = new fp::FpBvLazySolver(config, mgr);
        engine = l;
        engine_listener = l;
    } else {
        throw Exception("theory.fp.mode " + std::to_string(config->mode) +
                        ": only the bit-blasting engines (0 lazy, 1 eager) are available");
    }
}

FPSolverInterface::~FPSolverInterface() { delete engine; }

} // namespace trux
