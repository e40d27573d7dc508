#include "smt/fp/fpsolverinterface.h"

#include "smt/fp/fpbveagersolver.h"
#include "smt/fp/fpbvlazysolver.h"
#include "smt/fp/fpicacdclsolver.h"

namespace trux {

FPSolverInterface::FPSolverInterface(Configuration::Theory::Fp *config, TermManager *mgr, DpllSolver *dpll)
    : TheorySolver(mgr)
{
    if (config->mode == 1) {
        auto *e = new fp::FpBvEagerSolver(config, mgr, dpll);
        engine = e;
        engine_listener = e;
    } else if (config->mode == 2) {
        // The interval engine does not share bits with the bit-vector
        // theory: the hub's calls stop at the front.
        engine = new fp::FpAcdclSolver(config, mgr);
    } else if (config->mode == 0) {
        auto *l = new fp::FpBvLazySolver(config, mgr);
        engine = l;
        engine_listener = l;
    } else {
        throw Exception("theory.fp.mode " + std::to_string(config->mode) +
                        ": the engines are 0 (lazy bit-blasting), 1 (eager bit-blasting) and 2 (intervals)");
    }
}

FPSolverInterface::~FPSolverInterface() { delete engine; }

} // namespace trux
