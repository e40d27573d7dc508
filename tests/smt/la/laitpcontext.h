// The objects a test of the LA interpolator needs: a term manager, a CDCL
// solver for the atom classifier, the linear term mapper, the interpolation
// mapper over it and an interpolator in the default mode.
#pragma once

#include "smt/dpll/dpllsolver.h"
#include "smt/itp/atomclassifier.h"
#include "smt/la/laitpmapper.h"
#include "smt/la/lainterpolator.h"
#include "smt/la/termmapper.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

namespace trux {
namespace la {

struct LaItpContext {
    TermManager mgr;
    Configuration cfg;
    DpllSolver dpll{&cfg.dpll, &mgr};
    itp::AtomClassifier ac;
    // A theory atom classifier reads the atom classifier's solver when made.
    bool solver_set = (ac.solver = &dpll, true);
    LinearTermMapper lm{&mgr};
    hsh::HashMap<int, TheoryEq *> teqs;
    LaItpMapper im{&mgr, &lm, teqs};
    Interpolator itp{&mgr, &im};
};

} // namespace la
} // namespace trux
