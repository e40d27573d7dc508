#include "smt/bv/bvsolverinterface.h"

#include "smt/bv/bveagerinterface.h"
#include "smt/bv/bvlazyinterface.h"

namespace trux {

BVSolverInterface::BVSolverInterface(Configuration::Theory::Bv *config, TermManager *mgr, DpllSolver *dpll)
    : TheorySolver(mgr)
{
    if (config->eager) {
        auto *e = new bv::eager::EagerBVSolverInterface(config, mgr, dpll);
        impl = e;
        listener = e;
    } else {
        auto *l = new bv::lazy::LazyBVSolverInterface(config, mgr);
        impl = l;
        listener = l;
    }
}

BVSolverInterface::~BVSolverInterface() { delete impl; }

} // namespace trux
