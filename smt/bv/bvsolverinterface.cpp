/*
 * Picks the eager or the lazy bit-vector solver when constructed, owns it until destruction, and
 * hands the main engine to the eager one only.
 */
#include "smt/bv/bvsolverinterface.h"

#include "smt/bv/bveagerinterface.h"
#include "smt/bv/bvlazyinterface.h"

namespace trux {

BVSolverInterface::BVSolverInterface(Configuration::Theory::Bv *config, TermManager *mgr, DpllSolver *dpll)
    : TheorySolver(mgr)
{
    if (config->eager)
        impl = new bv::eager::EagerBVSolverInterface(config, mgr, dpll);
    else
        impl = new bv::lazy::LazyBVSolverInterface(config, mgr);
}

BVSolverInterface::~BVSolverInterface() { delete impl; }

} // namespace trux
