// Refinement checks with the subcontracts as tableaux: before each
// obligation the guarantee of every subcontract taking part is compiled
// into an SMV tableau that becomes a behaviour of its subcomponent instance
// in the refinement problem, so the obligation formula keeps only the
// refined contract's part. After the check the behaviours are cleared.
//
// Per obligation: prepare (tableaux filed as behaviours, tableau layer
// removed) -> build obligation -> satisfiability check on the refinement
// problem (which reads the behaviours) -> reset (behaviours cleared).
#pragma once

typedef struct RefinementChecker_TAG* RefinementChecker_ptr;

// Name of the symbol-table layer that holds the tableau variables while a
// preparation runs.
#define ZELK_LTL2SMV_REFINEMENT_LAYER "_ZELK_LTL2SMV_REFINEMENT_LAYER_"

// Installs the six preparation, reset and obligation hooks of this
// strategy in the checker.
void ZelkLtl2SmvRefinement_enable_checker(RefinementChecker_ptr checker);
