// The boolean-expression machine: four untimed parts over one encoding.
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/utils/bmcUtils.h"

#include "tarvo/core/be/be.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"

struct BeFsm_TAG {
  BeEnc_ptr be_enc;
  be_ptr init;
  be_ptr invar;
  be_ptr trans;
  // Held as given: copies share it, a product only puts cells in front of
  // it, so a list once handed over is never changed under anyone.
  node_ptr fairness_list;
};

namespace {

NodeMgr_ptr nodes_of(BeEnc_ptr enc) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
}

}  // namespace

BeFsm_ptr BeFsm_create(BeEnc_ptr be_enc, be_ptr init, be_ptr invar, be_ptr trans, node_ptr fairness) {
  BeFsm_ptr self = new BeFsm_TAG;
  self->be_enc = be_enc;
  self->init = init;
  self->invar = invar;
  self->trans = trans;
  self->fairness_list = fairness;
  return self;
}

BeFsm_ptr BeFsm_create_from_sexp_fsm(BeEnc_ptr be_enc, BoolSexpFsm_ptr bfsm) {
  SexpFsm_ptr s = SEXP_FSM(bfsm);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(be_enc));
  // Only propositional justice constraints can be unrolled.
  node_ptr propositional = Bmc_CheckFairnessListForPropositionalFormulae(env, SexpFsm_get_justice(s));
  node_ptr justice = Bmc_Conv_BexpList2BeList(be_enc, propositional);
  be_ptr trans = Bmc_Conv_Bexp2Be(be_enc, SexpFsm_get_trans(s));
  be_ptr invar = Bmc_Conv_Bexp2Be(be_enc, SexpFsm_get_invar(s));
  be_ptr init = Bmc_Conv_Bexp2Be(be_enc, SexpFsm_get_init(s));
  BeFsm_ptr self = BeFsm_create(be_enc, init, invar, trans, justice);
  free_list(nodes_of(be_enc), propositional);
  return self;
}

BeFsm_ptr BeFsm_copy(BeFsm_ptr self) {
  return BeFsm_create(self->be_enc, self->init, self->invar, self->trans, self->fairness_list);
}

void BeFsm_destroy(BeFsm_ptr self) {
  // The record only: the expressions belong to the manager and the list
  // may be shared with copies.
  delete self;
}

BeEnc_ptr BeFsm_get_be_encoding(const BeFsm_ptr self) { return self->be_enc; }
be_ptr BeFsm_get_init(const BeFsm_ptr self) { return self->init; }
be_ptr BeFsm_get_invar(const BeFsm_ptr self) { return self->invar; }
be_ptr BeFsm_get_trans(const BeFsm_ptr self) { return self->trans; }
node_ptr BeFsm_get_fairness_list(const BeFsm_ptr self) { return self->fairness_list; }

void BeFsm_apply_synchronous_product(BeFsm_ptr self, const BeFsm_ptr other) {
  // The other's constraints go in front, one after the other (so in
  // reverse order, before self's own).
  NodeMgr_ptr nodes = nodes_of(self->be_enc);
  for (node_ptr l = other->fairness_list; l != nullptr; l = cdr(l)) {
    self->fairness_list = NodeMgr_cons(nodes, car(l), self->fairness_list);
  }
  Be_Manager_ptr mgr = BeEnc_get_be_manager(self->be_enc);
  self->init = Be_And(mgr, self->init, other->init);
  self->trans = Be_And(mgr, self->trans, other->trans);
  self->invar = Be_And(mgr, self->invar, other->invar);
}
