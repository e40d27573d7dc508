// A formula through the free coder, the CDCL engine with the theory
// solvers and the model store, as the solver environment runs them (without
// the other preprocessing steps): whether the engine found the coded
// formula satisfiable, whether the coder changed it, and the value the
// model gives the original formula. The tests of the free coder and of the
// value calculators share it.
#pragma once

#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/preprocessing/freecoder.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/terms/polaritychecker.h"
#include "smt/preprocessing/rewritestack.h"
#include "smt/terms/termmanager.h"
#include "smt/combination/theorymanager.h"
#include "smt/utils/configuration.h"

#include <string>

namespace trux {
namespace testing {

struct FreePipelineResult {
    bool sat = false;
    bool coded = false;            // the free coder changed the formula
    const Term_ *value = nullptr;  // the model's value of the original formula
    std::string error;             // what the model store threw, if anything
};

inline FreePipelineResult run_free_pipeline(TermManager &mgr, const Term_ *f)
{
    FreePipelineResult res;
    Configuration cfg;
    RewriteStack stack;
    FreeCoder fc(&mgr, &stack);
    fc.open_session();
    const Term_ *g = fc(f);
    const Term_ *restored = nullptr;
    fc.close_session(restored);
    if (restored) g = mgr.make_and(g, restored);
    res.coded = g != f;
    DpllSolver dpll(&cfg.dpll, &mgr);
    TheoryManager th(&cfg.theory, &mgr, &dpll);
    dpll.set_theory_manager(&th);
    PolarityChecker pol(&mgr);
    th.set_polarity_checker(&pol);
    DpllClauseSink sink(&mgr, &dpll);
    TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, true);
    pol.add_formula(g);
    if (g == mgr.false_term) return res;
    if (g != mgr.true_term) gen(g);
    res.sat = dpll.solve();
    if (!res.sat) return res;
    th.build_model();
    auto *store = new ModelStore(&mgr, &stack, &fc, &dpll, &th, &pol, nullptr);
    try {
        store->add_formula(f);
        store->compute();
        res.value = store->get_value(f);
    } catch (const Exception &e) {
        res.error = e.what();
    }
    store->unref();
    return res;
}

} // namespace testing
} // namespace trux
