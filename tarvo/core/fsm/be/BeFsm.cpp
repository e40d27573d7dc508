// Boolean-expression machines from boolean expression-level machines.
#include "tarvo/core/fsm/be/BeFsm.h"

#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmcConv.h"
#include "tarvo/core/bmc/bmcUtils.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/utils/EnvObject.h"

struct BeFsm_TAG {
  BeEnc_ptr be_enc;
  be_ptr init;
  be_ptr invar;
  be_ptr trans;
  node_ptr fairness_list;  // of be_ptr
};

namespace {
TarvoEnv_ptr env_of(BeEnc_ptr enc) { return EnvObject_get_environment(ENV_OBJECT(enc)); }
}  // namespace

BeFsm_ptr BeFsm_create(BeEnc_ptr be_enc, be_ptr init, be_ptr invar, be_ptr trans, node_ptr fairness) {
  return new BeFsm_TAG{be_enc, init, invar, trans, fairness};
}

BeFsm_ptr BeFsm_create_from_sexp_fsm(BeEnc_ptr be_enc, const BoolSexpFsm_ptr bfsm) {
  TarvoEnv_ptr env = env_of(be_enc);
  SexpFsm_ptr m = SEXP_FSM(bfsm);
  node_ptr just = Bmc_CheckFairnessListForPropositionalFormulae(env, SexpFsm_get_justice(m));
  node_ptr fairness = Bmc_Conv_BexpList2BeList(be_enc, just);
  be_ptr trans = Bmc_Conv_Bexp2Be(be_enc, SexpFsm_get_trans(m));
  be_ptr invar = Bmc_Conv_Bexp2Be(be_enc, SexpFsm_get_invar(m));
  be_ptr init = Bmc_Conv_Bexp2Be(be_enc, SexpFsm_get_init(m));
  free_list((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), just);
  return BeFsm_create(be_enc, init, invar, trans, fairness);
}

void BeFsm_destroy(BeFsm_ptr self) { delete self; }

BeFsm_ptr BeFsm_copy(BeFsm_ptr self) { return new BeFsm_TAG(*self); }

BeEnc_ptr BeFsm_get_be_encoding(const BeFsm_ptr self) { return self->be_enc; }
be_ptr BeFsm_get_init(const BeFsm_ptr self) { return self->init; }
be_ptr BeFsm_get_invar(const BeFsm_ptr self) { return self->invar; }
be_ptr BeFsm_get_trans(const BeFsm_ptr self) { return self->trans; }
node_ptr BeFsm_get_fairness_list(const BeFsm_ptr self) { return self->fairness_list; }

void BeFsm_apply_synchronous_product(BeFsm_ptr self, BeFsm_ptr other) {
  Be_Manager_ptr be = BeEnc_get_be_manager(self->be_enc);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env_of(self->be_enc), ENV_NODE_MGR);
  // Read the other's list before changing self's: they may be one list.
  node_ptr list = self->fairness_list;
  for (node_ptr l = other->fairness_list; l != nullptr; l = cdr(l)) list = NodeMgr_cons(nodes, car(l), list);
  self->fairness_list = list;
  self->init = Be_And(be, self->init, other->init);
  self->trans = Be_And(be, self->trans, other->trans);
  self->invar = Be_And(be, self->invar, other->invar);
}
