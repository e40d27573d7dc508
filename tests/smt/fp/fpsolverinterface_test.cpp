// The floating-point front: the engine chosen by theory.fp.mode, the
// defaults it keeps for itself, and the FP/BV hub's calls, which reach only
// engines that share bits.
#include "smt/dpll/dpllsolver.h"
#include "smt/fp/fpbveagersolver.h"
#include "smt/fp/fpbvlazysolver.h"
#include "smt/fp/fpicacdclsolver.h"
#include "smt/fp/fpsolverinterface.h"
#include "smt/solver/smtlib2runner.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"

#include <gtest/gtest.h>

#include <sstream>

namespace trux {
namespace {

TEST(FpFront, EngineByModeAndWhatTheFrontKeeps)
{
    Configuration cfg;
    TermManager mgr;
    DpllSolver dpll(&cfg.dpll, &mgr);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.get_fp_type(3, 3)));
    for (int mode : {1, 2, 0}) {
        cfg.theory.fp.mode = mode;
        FPSolverInterface front(&cfg.theory.fp, &mgr, &dpll);
        TheorySolver *e = front.get_engine();
        EXPECT_EQ(dynamic_cast<fp::FpBvEagerSolver *>(e) != nullptr, mode == 1) << mode;
        EXPECT_EQ(dynamic_cast<fp::FpAcdclSolver *>(e) != nullptr, mode == 2) << mode;
        EXPECT_EQ(dynamic_cast<fp::FpBvLazySolver *>(e) != nullptr, mode == 0) << mode;
        EXPECT_STREQ(front.get_name(), "fp");
        EXPECT_EQ(front.get_model_value_hint(x), -1);
        EXPECT_FALSE(front.optimization_store_optimum());
        bv::BvLitList bits{bv::l_true, bv::l_false};
        if (mode == 2) {
            // No listener: the hub's calls stop at the front.
            front.fp_bv_comb_notify_tell(x);
            front.fp_bv_comb_get_bits(x, bits);
            EXPECT_EQ(bits, (bv::BvLitList{bv::l_true, bv::l_false}));
            front.set_fp_bv_combination(nullptr);
        }
        if (mode == 0) {
            try {
                front.set_fp_bv_combination(nullptr);
                ADD_FAILURE() << "no exception";
            } catch (const Exception &ex) {
                EXPECT_STREQ(ex.what(), "Lazy FPBV solver doesn't support FP<->BV combination");
            }
            try {
                front.fp_bv_comb_get_bits(x, bits);
                ADD_FAILURE() << "no exception";
            } catch (const Exception &ex) {
                EXPECT_STREQ(ex.what(), "unsupported");
            }
        }
    }
}

// The lazy engine beside an enabled bit-vector theory with bit sharing on:
// the theory manager cannot be built.
TEST(FpFront, LazyEngineRefusesTheHub)
{
    Configuration cfg;
    cfg.theory.fp.mode = 0;
    std::ostringstream out;
    try {
        SmtLib2Runner r(out, 30, &cfg);
        std::istringstream in("(set-logic QF_BVFP)\n(declare-fun x () (_ FloatingPoint 3 3))\n"
                              "(assert (fp.isNaN x))\n(check-sat)\n");
        r.run_script(in);
        ADD_FAILURE() << "no exception: " << out.str();
    } catch (const Exception &ex) {
        EXPECT_STREQ(ex.what(), "Lazy FPBV solver doesn't support FP<->BV combination");
    }
    EXPECT_EQ(out.str().find("sat"), std::string::npos) << out.str();
    // Without bit sharing the lazy engine answers.
    cfg.theory.fp.bv_combination_enabled = false;
    std::ostringstream out2;
    SmtLib2Runner r2(out2, 30, &cfg);
    std::istringstream in2("(set-logic QF_FP)\n(declare-fun x () (_ FloatingPoint 3 3))\n"
                           "(assert (fp.isNaN x))\n(check-sat)\n");
    r2.run_script(in2);
    EXPECT_EQ(out2.str(), "sat\n");
}

} // namespace
} // namespace trux
