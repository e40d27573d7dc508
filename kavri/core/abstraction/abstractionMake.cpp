// Making the abstraction: the open abstract layer is committed, the back end
// chosen by the option record abstracts the concrete machine, and the
// abstract BDD FSM, sexp FSM, Boolean sexp FSM and flat hierarchy are
// installed in the abstract environment; unmake takes them away and opens
// the next layer.
#include <cstdlib>

#include "kavri/core/abstraction/AbstractionMgr.h"
#include "kavri/core/abstraction/abstractionInt.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/utils/qeTimers.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbCache.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trans/bdd/ClusterList.h"
#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Builds and removes the abstract machines of an abstraction manager, and hands the work to the
// back end that the engine in the option record names. A make commits the open layer to the
// encoders, computes one abstract BDD machine and derives from it whatever else the output mask
// asks for. The predicate map and the mirrors held by the manager feed both the machines and the
// abstraction of single expressions. A make has to find a layer open; unmake removes the machines
// and then opens the next layer, so the two alternate.
template <typename T>
T value_of(TarvoEnv_ptr env, const char* key)
{
  return TarvoEnv_has_value(env, key) ? (T)TarvoEnv_get_value(env, key) : nullptr;
}

// Turns the BDD machine back into expressions, stores them in a new flat hierarchy and creates the
// requested expression machines from that. The BDD machine stays with the caller, which stores or
// destroys it afterwards. With output_mask 4, for example, the Boolean machine and the hierarchy
// are stored but no sexp machine is.
void install_sexp_machines(AbstractionMgr_ptr self, BddFsm_ptr fsm)
{
  TarvoEnv_ptr aenv = self->abstract_env;
  auto ast = (SymbTable_ptr)TarvoEnv_get_value(aenv, ENV_SYMB_TABLE);
  auto aenc = (BddEnc_ptr)TarvoEnv_get_value(aenv, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(aenc);
  // Paired with CompileFlatten_quit_flattener in abstraction_mgr_release_machines, which runs
  // under the same output_mask & 6 test that guards the call to this function.
  CompileFlatten_init_flattener(aenv);
  FlatHierarchy_ptr fh = FlatHierarchy_create(ast);
  array_t* layers = SymbTable_get_class_layer_names(ast, ABSTRACTION_MODEL_CLASS);
  // A null list of names counts as an empty one. The variables collected here are the ones both
  // expression machines below are created over, so this has to be complete before either is made.
  for (int i = 0; layers != nullptr && i < layers->num; ++i) {
    SymbLayer_ptr layer = SymbTable_get_layer(ast, array_fetch(const char*, layers, i));
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      FlatHierarchy_add_var(fh, SymbLayer_iter_get_symbol(layer, &iter));
    }
  }
  // Consumes its argument: the handle is freed once the expression has been read off, so a BDD
  // passed in must not be used again.
  auto to_expr = [&](bdd_handle b) {
    node_ptr e = BddEnc_bdd_to_expr(aenc, b);
    bdd_free(dd, b);
    return e;
  };
  FlatHierarchy_set_init(fh, to_expr(BddFsm_get_init(fsm)));
  FlatHierarchy_set_invar(fh, to_expr(BddFsm_get_state_constraints(fsm)));
  FlatHierarchy_set_input(fh, to_expr(BddFsm_get_input_constraints(fsm)));
  // The hierarchy takes one expression for the transition relation, hence the monolithic BDD
  // instead of separate clusters.
  FlatHierarchy_set_trans(fh, to_expr(BddFsm_get_monolithic_trans_bdd(fsm)));
  if ((self->output_mask & 2) != 0) {
    TarvoEnv_set_value(aenv, ENV_SEXP_FSM, SexpFsm_create(fh, FlatHierarchy_get_vars(fh)));
  }
  if ((self->output_mask & 4) != 0) {
    // The Boolean machine is given a layer of its own, created here in the abstract symbol table
    // without a name.
    SymbLayer_ptr det = SymbTable_create_layer(ast, nullptr, SYMB_LAYER_POS_DEFAULT);
    TarvoEnv_set_value(aenv, ENV_BOOL_FSM, BoolSexpFsm_create(fh, FlatHierarchy_get_vars(fh), aenc, det));
  }
  // Stored whichever of the two bits is set, since both kinds of machine are created from this
  // hierarchy.
  TarvoEnv_set_value(aenv, ENV_FLAT_HIERARCHY, fh);
}

}  // namespace

// Looks the concrete machines up in the concrete environment. Either may be absent and is then
// passed on as null; only the one that input_mask selects has to exist.
int AbstractionMgr_make(AbstractionMgr_ptr self, AbstractionOpts opts)
{
  TarvoEnv_ptr cenv = self->concrete_env;
  return AbstractionMgr_make_from_fsm(self, value_of<SexpFsm_ptr>(cenv, ENV_SEXP_FSM),
                                      value_of<BddFsm_ptr>(cenv, ENV_BDD_FSM), opts);
}

// Needs an open layer and the machine that input_mask selects; the other one may be null. The
// engine has to suit the mask: 1 leads to a dispatcher that accepts only the BDD engine, 2 to one
// that accepts trux, hybrid or structural. Abstraction_configure sets engine and mask together
// when it is given a type.
int AbstractionMgr_make_from_fsm(AbstractionMgr_ptr self, SexpFsm_ptr sexp_fsm, BddFsm_ptr bdd_fsm,
                                 AbstractionOpts opts)
{
  TarvoEnv_ptr aenv = self->abstract_env;
  const char* name = SymbLayer_get_name(self->current_layer);
  // The layer is committed before the back end runs, because the abstract BDD machine is expressed
  // over abstract variables that need their encoding first.
  BaseEnc_commit_layer(BASE_ENC(TarvoEnv_get_value(aenv, ENV_BOOL_ENCODER)), name);
  BaseEnc_commit_layer(BASE_ENC(TarvoEnv_get_value(aenv, ENV_BE_ENCODER)), name);
  BaseEnc_commit_layer(BASE_ENC(TarvoEnv_get_value(aenv, ENV_BDD_ENCODER)), name);
  trux_enc_commit_layer((TruxEnc_ptr)TarvoEnv_get_value(aenv, ENV_TRUX_ENCODER), name);
  TraceMgr_register_layer((TraceMgr_ptr)TarvoEnv_get_value(aenv, ENV_TRACE_MGR), name);
  // Cleared only after the last use of name, which was obtained from this layer.
  self->current_layer = nullptr;

  BddFsm_ptr fsm = nullptr;
  NodeList_ptr mirrors = BiMap_domain(self->mirrors);
  // The mask is compared as a whole value, not bit by bit, so exactly one concrete machine is the
  // source.
  switch (self->input_mask) {
    case 1:
      if (bdd_fsm == nullptr) UTILS_UNREACHABLE();
      fsm = Abstraction_overapprox_bddfsm_from_bddfsm(self->concrete_env, aenv, self->predicates, mirrors, bdd_fsm,
                                                      opts);
      break;
    case 2:
      if (sexp_fsm == nullptr) UTILS_UNREACHABLE();
      fsm = Abstraction_overapprox_bddfsm_from_sexpfsm(self->concrete_env, aenv, self->predicates, mirrors, sexp_fsm,
                                                       opts);
      break;
    default: UTILS_UNREACHABLE();
  }
  // The BDD machine is stored first; the sexp machines are read back from
  // it. Without bit 1 nobody keeps it once they are built.
  if ((self->output_mask & 1) != 0) TarvoEnv_set_value(aenv, ENV_BDD_FSM, fsm);
  // The value 6 covers bits 2 and 4. This has to come before the destroy below, as it reads the
  // BDD machine: with output_mask 6 the machine is read and then destroyed, with 5 it is read and
  // stays in the environment.
  if ((self->output_mask & 6) != 0) install_sexp_machines(self, fsm);
  if ((self->output_mask & 1) == 0) BddFsm_destroy(fsm);
  self->made = true;
  return 0;
}

// The Boolean and sexp machines go before the flat hierarchy they were created from. Each pointer
// is taken out of the environment before its object is destroyed, so a lookup cannot return a dead
// one. An absent machine is skipped.
void abstraction_mgr_release_machines(AbstractionMgr_ptr self)
{
  TarvoEnv_ptr aenv = self->abstract_env;
  if ((self->output_mask & 4) != 0 && TarvoEnv_has_value(aenv, ENV_BOOL_FSM)) {
    BoolSexpFsm_destroy((BoolSexpFsm_ptr)TarvoEnv_remove_value(aenv, ENV_BOOL_FSM));
  }
  if ((self->output_mask & 2) != 0 && TarvoEnv_has_value(aenv, ENV_SEXP_FSM)) {
    SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(aenv, ENV_SEXP_FSM));
  }
  if ((self->output_mask & 6) != 0) {
    if (TarvoEnv_has_value(aenv, ENV_FLAT_HIERARCHY)) {
      FlatHierarchy_destroy((FlatHierarchy_ptr)TarvoEnv_remove_value(aenv, ENV_FLAT_HIERARCHY));
    }
    CompileFlatten_quit_flattener(aenv);
  }
  if ((self->output_mask & 1) != 0 && TarvoEnv_has_value(aenv, ENV_BDD_FSM)) {
    BddFsm_destroy((BddFsm_ptr)TarvoEnv_remove_value(aenv, ENV_BDD_FSM));
  }
}

// The old machines are gone before a new layer is opened, which leaves the manager ready for the
// next make.
void AbstractionMgr_unmake(AbstractionMgr_ptr self)
{
  abstraction_mgr_release_machines(self);
  create_abstract_layer(self);
  self->made = false;
}

// Abstracts one expression with the manager's predicates and mirrors and remembers the result. The
// concrete expression alone is the key, so opts counts only on a miss.
node_ptr AbstractionMgr_get_abstract_expression(AbstractionMgr_ptr self, node_ptr expr, AbstractionOpts opts)
{
  if (self->expr_cache != nullptr) {
    auto cached = (node_ptr)find_assoc(self->expr_cache, expr);
    if (cached != nullptr) return cached;
  }
  node_ptr result = Abstraction_overapprox_expr_from_expr(self->concrete_env, self->abstract_env, self->predicates,
                                                          BiMap_domain(self->mirrors), expr, opts);
  // The table is created on the first miss; a null expr_cache simply means that nothing is cached.
  if (self->expr_cache == nullptr) self->expr_cache = new_assoc();
  insert_assoc(self->expr_cache, expr, result);
  return result;
}

/* -------------------------------------------------------------- dispatch */

BddFsm_ptr Abstraction_overapprox_bddfsm_from_sexpfsm(TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env,
                                                      BiMap_ptr predicates, NodeList_ptr mirrors, SexpFsm_ptr fsm,
                                                      AbstractionOpts opts)
{
  // The timer is optional: without one in the concrete environment the back end runs untimed. The
  // answer is kept in a local so that start and stop stay paired.
  const bool timed = TarvoEnv_has_value(concrete_env, ABSTRACTION_TIMER_MAKE);
  if (timed) Qe_utils_start_timer(concrete_env, ABSTRACTION_TIMER_MAKE);
  BddFsm_ptr result = nullptr;
  // The BDD engine has no case here, because it starts from a BDD machine and is reached through
  // Abstraction_overapprox_bddfsm_from_bddfsm.
  switch (opts.engine) {
    case ABSTRACTION_ENGINE_TRUX:
      result = Abstraction_Trux_overapprox_bddfsm_from_sexpfsm(opts.smt, concrete_env, abstract_env, predicates,
                                                               mirrors, fsm);
      break;
    case ABSTRACTION_ENGINE_HYBRID:
      result = Abstraction_Hybrid_overapprox_bddfsm_from_sexpfsm(opts.hybrid, concrete_env, abstract_env, predicates,
                                                                 mirrors, fsm);
      break;
    case ABSTRACTION_ENGINE_STRUCTURAL:
      result = Abstraction_Structural_overapprox_bddfsm_from_sexpfsm(concrete_env, abstract_env, predicates, mirrors,
                                                                     fsm, opts.structural);
      break;
    default: UTILS_UNREACHABLE();
  }
  if (timed) Qe_utils_stop_timer(concrete_env, ABSTRACTION_TIMER_MAKE);
  return result;
}

BddFsm_ptr Abstraction_overapprox_bddfsm_from_bddfsm(TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env,
                                                     BiMap_ptr predicates, NodeList_ptr mirrors, BddFsm_ptr fsm,
                                                     AbstractionOpts opts)
{
  const bool timed = TarvoEnv_has_value(concrete_env, ABSTRACTION_TIMER_MAKE);
  if (timed) Qe_utils_start_timer(concrete_env, ABSTRACTION_TIMER_MAKE);
  // One back end can start from a BDD machine, so another engine here is a caller's mistake and
  // gets no fallback.
  if (opts.engine != ABSTRACTION_ENGINE_BDD) UTILS_UNREACHABLE();
  BddFsm_ptr result = Abstraction_Bdd_bddfsm_from_bddfsm(opts.bdd, concrete_env, abstract_env, predicates, mirrors, fsm);
  if (timed) Qe_utils_stop_timer(concrete_env, ABSTRACTION_TIMER_MAKE);
  return result;
}

node_ptr Abstraction_overapprox_expr_from_expr(TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env,
                                               BiMap_ptr predicates, NodeList_ptr mirrors, node_ptr expr,
                                               AbstractionOpts opts)
{
  switch (opts.engine) {
    case ABSTRACTION_ENGINE_TRUX:
      return Abstraction_Trux_expr_from_expr(opts.smt, concrete_env, abstract_env, predicates, mirrors, expr);
    case ABSTRACTION_ENGINE_HYBRID: {
      // The hybrid engine has no expression abstraction of its own; the SMT
      // all-SAT projection is exact and handles the same theories.
      QeTruxOptions smt = opts.smt;
      smt.engine = QE_TRUX_ALLSMT;
      return Abstraction_Trux_expr_from_expr(smt, concrete_env, abstract_env, predicates, mirrors, expr);
    }
    case ABSTRACTION_ENGINE_BDD: {
      auto cenc = (BddEnc_ptr)TarvoEnv_get_value(concrete_env, ENV_BDD_ENCODER);
      auto aenc = (BddEnc_ptr)TarvoEnv_get_value(abstract_env, ENV_BDD_ENCODER);
      // A builder found in the environment is borrowed. Otherwise a temporary one is created, and
      // own records that it must be destroyed at the end.
      FsmBuilder_ptr builder = value_of<FsmBuilder_ptr>(concrete_env, ENV_FSM_BUILDER);
      const bool own = builder == nullptr;
      if (own) builder = FsmBuilder_create(concrete_env);
      // The clusters are built with the concrete encoder, while the BDD computed from them belongs
      // to the abstract encoder's manager.
      ClusterList_ptr clusters = FsmBuilder_clusterize_expr(builder, cenc, expr);
      bdd_handle b = Abstraction_Bdd_bdd_from_clusterlist(opts.bdd, concrete_env, abstract_env, predicates, mirrors,
                                                          clusters);
      // The expression is read off before the handle is freed, and both steps go through the
      // abstract encoder.
      node_ptr result = BddEnc_bdd_to_expr(aenc, b);
      bdd_free(BddEnc_get_dd_manager(aenc), b);
      ClusterList_destroy(clusters);
      if (own) FsmBuilder_destroy(builder);
      return result;
    }
    default: UTILS_UNREACHABLE();
  }
}
