// Problem generators over the model unrolling and the LTL tableaux.
#include "tarvo/core/bmc/bmcGen.h"

#include "tarvo/core/be/be.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/bmc/bmcModel.h"
#include "tarvo/core/bmc/bmcTableau.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"

namespace {
// Builds propositional formulas over timed variables: path constraints come from the Bmc_Model
// functions, the property side from the LTL tableau or from an untimed conversion shifted to a
// time step. The invariant base and step are implications, and one function joins them under a
// negation for a satisfiability query.
Be_Manager_ptr mgr_of(BeFsm_ptr fsm) { return BeEnc_get_be_manager(BeFsm_get_be_encoding(fsm)); }
}  // namespace

be_ptr Bmc_Gen_LtlProblem(const BeFsm_ptr be_fsm, const node_ptr ltl_wff, const int k, const int l) {
  be_ptr tableau = Bmc_Tableau_GetLtlTableau(be_fsm, ltl_wff, k, l);
  return Be_And(mgr_of(be_fsm), tableau, Bmc_Model_GetPathWithInit(be_fsm, k));
}

be_ptr Bmc_Gen_InvarBaseStep(const BeFsm_ptr be_fsm, const node_ptr wff) {
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  Be_Manager_ptr mgr = mgr_of(be_fsm);
  be_ptr p0 = BeEnc_untimed_expr_to_timed(enc, Bmc_Conv_Bexp2Be(enc, wff), 0);
  be_ptr lhs = Be_And(mgr, Bmc_Model_GetInit0(be_fsm), Bmc_Model_GetInvarAtTime(be_fsm, 0));
  return Be_Implies(mgr, lhs, p0);
}

// P is converted once and shifted to times 0 and 1. The path carries no initial condition, so the
// step ranges over unreachable states too.
be_ptr Bmc_Gen_InvarInductStep(const BeFsm_ptr be_fsm, const node_ptr wff) {
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  Be_Manager_ptr mgr = mgr_of(be_fsm);
  be_ptr p = Bmc_Conv_Bexp2Be(enc, wff);
  be_ptr lhs = Be_And(mgr, Bmc_Model_GetPathNoInit(be_fsm, 1), BeEnc_untimed_expr_to_timed(enc, p, 0));
  return Be_Implies(mgr, lhs, BeEnc_untimed_expr_to_timed(enc, p, 1));
}

// The base fails only with P_0 false and the step only with P_0 true, so a model falsifies exactly
// one of them.
be_ptr Bmc_Gen_InvarProblem(const BeFsm_ptr be_fsm, const node_ptr wff) {
  Be_Manager_ptr mgr = mgr_of(be_fsm);
  return Be_Not(mgr, Be_And(mgr, Bmc_Gen_InvarBaseStep(be_fsm, wff), Bmc_Gen_InvarInductStep(be_fsm, wff)));
}

// Conjoining fragments 0..k gives the initialised path of length k; i = 2 yields V_1 & T_1 & V_2.
be_ptr Bmc_Gen_UnrollingFragment(const BeFsm_ptr be_fsm, const int i) {
  if (i == 0) return Bmc_Model_GetInit0(be_fsm);
  Be_Manager_ptr mgr = mgr_of(be_fsm);
  return Be_And(mgr, Bmc_Model_GetInvarAtTime(be_fsm, i - 1),
                Be_And(mgr, Bmc_Model_GetTransAtTime(be_fsm, i - 1), Bmc_Model_GetInvarAtTime(be_fsm, i)));
}
