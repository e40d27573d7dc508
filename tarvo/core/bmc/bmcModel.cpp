// Model unrolling over the boolean-expression encoding.
#include "tarvo/core/bmc/bmcModel.h"

#include "tarvo/core/be/be.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/utils/node.h"

namespace {

// Places the machine's untimed initial condition, invariant and transition relation at concrete
// time steps and conjoins them into paths. Everything timed goes through the one shifting helper,
// except fairness, which asks the encoding for a disjunction over an interval. Paths with an
// initial state are the plain unrolling from time 0 plus the condition at time 0.
Be_Manager_ptr mgr_of(BeFsm_ptr fsm) { return BeEnc_get_be_manager(BeFsm_get_be_encoding(fsm)); }

be_ptr at(BeFsm_ptr fsm, be_ptr e, int t) { return BeEnc_untimed_expr_to_timed(BeFsm_get_be_encoding(fsm), e, t); }

}  // namespace

be_ptr Bmc_Model_GetInit0(const BeFsm_ptr be_fsm) { return Bmc_Model_GetInitI(be_fsm, 0); }

be_ptr Bmc_Model_GetInitI(const BeFsm_ptr be_fsm, const int i) {
  be_ptr init = Be_And(mgr_of(be_fsm), BeFsm_get_init(be_fsm), BeFsm_get_invar(be_fsm));
  return at(be_fsm, init, i);
}

be_ptr Bmc_Model_GetInvarAtTime(const BeFsm_ptr be_fsm, const int time) {
  return at(be_fsm, BeFsm_get_invar(be_fsm), time);
}

be_ptr Bmc_Model_GetTransAtTime(const BeFsm_ptr be_fsm, const int time) {
  return at(be_fsm, BeFsm_get_trans(be_fsm), time);
}

// For j = 0 and k = 2 the result is T_0 & V_0 & V_1 & T_1 & V_1 & V_2. The shifted invariant is
// what constrains the last state k, which no step starts from.
be_ptr Bmc_Model_GetUnrolling(const BeFsm_ptr be_fsm, const int j, const int k) {
  Be_Manager_ptr mgr = mgr_of(be_fsm);
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  be_ptr invar = BeFsm_get_invar(be_fsm);
  // One untimed step, shifted to each time: T & V & next(V).
  be_ptr step = Be_And(mgr, BeFsm_get_trans(be_fsm), Be_And(mgr, invar, BeEnc_shift_curr_to_next(enc, invar)));
  be_ptr res = Be_Truth(mgr);
  // An empty range leaves the result true, without even V_j; at k = 0 the initialised path gets
  // V_0 from the initial condition instead.
  for (int t = j; t < k; ++t) res = Be_And(mgr, at(be_fsm, step, t), res);
  return res;
}

be_ptr Bmc_Model_GetPathNoInit(const BeFsm_ptr be_fsm, const int k) { return Bmc_Model_GetUnrolling(be_fsm, 0, k); }

be_ptr Bmc_Model_GetPathWithInit(const BeFsm_ptr be_fsm, const int k) {
  return Be_And(mgr_of(be_fsm), Bmc_Model_GetPathNoInit(be_fsm, k), Bmc_Model_GetInit0(be_fsm));
}

// P is placed at i - 1, so the newest state stays free to violate it: i = 2 gives T_1 & V_2 & P_1.
be_ptr Bmc_Model_Invar_Dual_forward_unrolling(const BeFsm_ptr be_fsm, const be_ptr invarspec, int i) {
  if (i == 0) return Bmc_Model_GetInvarAtTime(be_fsm, 0);
  Be_Manager_ptr mgr = mgr_of(be_fsm);
  return Be_And(mgr, Bmc_Model_GetTransAtTime(be_fsm, i - 1),
                Be_And(mgr, Bmc_Model_GetInvarAtTime(be_fsm, i), at(be_fsm, invarspec, i - 1)));
}

be_ptr Bmc_Model_GetFairness(const BeFsm_ptr be_fsm, const int k, const int l) {
  Be_Manager_ptr mgr = mgr_of(be_fsm);
  node_ptr list = BeFsm_get_fairness_list(be_fsm);
  // This test precedes the loopback test because a finite path is acceptable when there is no
  // constraint to meet.
  if (list == nullptr) return Be_Truth(mgr);
  if (Bmc_Utils_IsNoLoopback(l)) return Be_Falsity(mgr);
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  be_ptr res = Be_Truth(mgr);
  for (; list != nullptr; list = cdr(list)) {
    // The interval ends at k - 1 because state k of a lasso repeats state l; with l = 1 and k = 3
    // the steps are 1 and 2. Here l serves directly as a time, so it must be absolute.
    res = Be_And(mgr, res, BeEnc_untimed_to_timed_or_interval(enc, (be_ptr)car(list), l, k - 1));
  }
  return res;
}
