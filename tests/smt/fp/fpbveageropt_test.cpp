// The eager bit-blasting FP engine's optimisation hook: a floating-point
// objective search steers the CDCL engine towards the bit pattern of the
// objective's ideal value.
#include "smt/dpll/dpllsolver.h"
#include "smt/fp/fpbveagersolver.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <memory>

namespace trux {
namespace {

// The cost term is otherwise free, so with its bits preferred for
// branching at their ideal phases the model is the ideal value itself; a
// search of another kind, or both switches off, change nothing.
TEST(FpBvEagerOptimization, IdealPatternSteersTheEngine)
{
    struct Case {
        bool maximize;
        bool phases, branching;
        bool steered;
    };
    const Case cases[] = {
        {true, true, true, true}, {false, true, true, true}, {true, false, true, false}, {true, false, false, false}};
    for (const Case &c : cases) {
        Configuration ocfg;
        opt::OptEnvironment env(&ocfg, false);
        TermManager *mgr = env.get_term_manager();
        Configuration cfg;
        cfg.theory.fp.opt_set_phases = c.phases;
        cfg.theory.fp.opt_prefer_bits = c.branching;
        DpllSolver dpll(&cfg.dpll, mgr);
        fp::FpBvEagerSolver s(&cfg.theory.fp, mgr, &dpll);
        const Type *ty = mgr->get_fp_type(3, 5);
        const Term_ *x = mgr->make_constant(mgr->make_symbol("x", ty));
        opt::OptSearch *o = c.maximize ? env.make_maximize(x, "", false) : env.make_minimize(x, "", false);
        const auto *fo = static_cast<const opt::FpObjective *>(o->get_objective());
        // Before any atom over the cost term there are no bits to steer.
        EXPECT_TRUE(s.optimization_set(o));
        EXPECT_TRUE(dpll.get_preferred_vars().empty());
        s.tell_atom(mgr->make_fp_lt(fo->cost_term, mgr->make_constant(mgr->make_symbol("y", ty))));
        opt::OptSearch *bvs = env.make_maximize(mgr->make_constant(mgr->make_symbol("b", mgr->get_bv_type(4))), "", false);
        EXPECT_TRUE(s.optimization_set(bvs));
        EXPECT_TRUE(dpll.get_preferred_vars().empty());
        EXPECT_TRUE(s.optimization_set(o));
        EXPECT_EQ(dpll.get_preferred_vars().size(), c.branching ? 9u : 0u);  // sign, 3 + 5 bits
        ASSERT_TRUE(dpll.solve());
        const Term_ *ideal = mgr->make_fp_bits_number(fo->ideal, 3, 5);
        if (c.steered) {
            EXPECT_EQ(s.get_model_value(fo->cost_term), ideal) << c.maximize;
        } else {
            EXPECT_NE(s.get_model_value(fo->cost_term), ideal);
        }
        EXPECT_TRUE(s.optimization_unset());
        env.destroy_optsearch(bvs);
        env.destroy_optsearch(o);
    }
}

} // namespace
} // namespace trux
