// The theory solvers beside EUF, by index: 1 LA, 2 BV, 3 FP, 4 arrays,
// 5 NA. Each returns its solver built over the context, enabled or not
// (the manager decides which take part).
#include "smt/combination/theorymanager.h"

#include "smt/arith/lasolverinterface.h"
#include "smt/arr/arrsolverinterface.h"
#include "smt/bv/bvsolverinterface.h"
#include "smt/bv/fpbvcombination.h"
#include "smt/fp/fpsolverinterface.h"
#include "smt/na/nasolverinterface.h"
#include "smt/utils/logger.h"

namespace trux {

TheorySolver *make_theory_solver(TheorySolverContext &ctx, int index)
{
    switch (index) {
    case TheoryManager::LA:
        return new LaSolverInterface(&ctx.config->la, ctx.mgr);
    case TheoryManager::BV:
        return new BVSolverInterface(&ctx.config->bv, ctx.mgr, ctx.dpll);
    case TheoryManager::FP:
        return new FPSolverInterface(&ctx.config->fp, ctx.mgr, ctx.dpll);
    case TheoryManager::ARR: {
        auto *a = new ArrSolverInterface(&ctx.config->arr, ctx.mgr, ctx.solvers[TheoryManager::EUF]);
        a->set_model_computer(ctx.model_computer);
        return a;
    }
    case TheoryManager::NA:
        // Built over the linear solver, whose variables stand for the
        // products (null only when solver 1 is not the linear solver).
        if (auto *la = dynamic_cast<LaSolverInterface *>(ctx.solvers[TheoryManager::LA])) {
            auto *na = new NaSolverInterface(&ctx.config->na, ctx.mgr, la);
            na->set_dpll(ctx.dpll);
            return na;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

FpBvDpllCombination *connect_theory_solvers(TheorySolverContext &ctx)
{
    Configuration::Theory *c = ctx.config;
    auto *bvs = dynamic_cast<FpBvCombListener *>(ctx.solvers[TheoryManager::BV]);
    auto *fps = dynamic_cast<FpBvCombListener *>(ctx.solvers[TheoryManager::FP]);
    if (!bvs || !fps || !c->bv.enabled || !c->fp.enabled || !c->fp.bv_combination_enabled) return nullptr;
    // It logs to the manager's logger (set_logger of the manager replaces
    // it here too).
    auto *hub = new FpBvDpllCombination(ctx.mgr, ctx.dpll, ctx.logger);
    hub->set_fp_listener(fps);
    hub->set_bv_listener(bvs);
    bvs->set_fp_bv_combination(hub);
    fps->set_fp_bv_combination(hub);
    hub->supported = c->bv.eager && c->fp.mode == 1;
    return hub;
}

void set_fp_bv_combination_logger(FpBvDpllCombination *c, Logger *l)
{
    c->logger = l;
}

void delete_fp_bv_combination(FpBvDpllCombination *c)
{
    delete c;
}

} // namespace trux
