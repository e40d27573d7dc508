// The theory solvers beside EUF, by index: 1 LA, 2 BV, 3 FP, 4 arrays,
// 5 NA. Each returns its solver built over the context, or null while that
// theory is not available (the manager then keeps a placeholder that never
// takes part).
#include "smt/theory/theorymanager.h"

#include "smt/bv/bvsolverinterface.h"

namespace trux {

TheorySolver *make_theory_solver(TheorySolverContext &ctx, int index)
{
    (void)ctx;
    switch (index) {
    case TheoryManager::BV:
        return new BVSolverInterface(&ctx.config->bv, ctx.mgr, ctx.dpll);
    case TheoryManager::LA:
    case TheoryManager::FP:
    case TheoryManager::ARR:
    case TheoryManager::NA:
    default:
        return nullptr;
    }
}

void connect_theory_solvers(TheorySolverContext &ctx)
{
    (void)ctx;
}

} // namespace trux
