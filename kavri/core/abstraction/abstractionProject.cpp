// Abstraction by projection in the concrete environment: the abstract
// predicate variables are declared in a temporary layer of the concrete
// table, the layers of the model and that layer are offered to the
// quantifier-elimination package (class "qe_lclass"), and a projection
// engine keeps exactly the predicate variables and the mirrors of
// INIT & INVAR & (P <-> a) and of the transition formula. The hybrid and
// the structural back ends run this way with their own engines.
#include "kavri/core/abstraction/abstractionProject.h"

#include <vector>

#include "kavri/core/abstraction/abstractionInt.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/compile/compileBEval.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/ExprMgrAnalyses.h"
#include "tarvo/core/compile/compileFlatten.h"

namespace {

// The name is fixed, so one concrete table can hold this layer for one projection at a time. The
// engine called during the projection must not start another one on the same environment.
const char* const kLayer = "abstraction_projection_alayer";

SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
BddEnc_ptr bdd_of(TarvoEnv_ptr env) { return (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER); }

// Assignments become plain formulas first, then names are flattened and defines expanded, and the
// result is normalised last. A null expression stays null, and the callers turn that into true.
node_ptr flat_norm(TarvoEnv_ptr env, node_ptr e)
{
  if (e == nullptr) return nullptr;
  e = abstraction_expr_to_wff(env, e);
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  return MasterNormalizer_normalize_node(norm, Compile_FlattenSexpExpandDefine(st_of(env), e, nullptr));
}

}  // namespace

// The keys of the map and the mirrors are nodes of the concrete environment, while the map's
// values are variables already declared in the abstract one. The concrete table and its encoders
// get their temporary layer back out before the return, and the machine returned lives in the
// abstract environment.
BddFsm_ptr abstraction_project_sexpfsm(TarvoEnv_ptr cenv, TarvoEnv_ptr aenv, BiMap_ptr predicates,
                                       NodeList_ptr mirrors, SexpFsm_ptr fsm, AbstractionProjector project,
                                       void* user_data)
{
  SymbTable_ptr cst = st_of(cenv);
  ExprMgr_ptr em = em_of(cenv);
  auto bool_enc = BASE_ENC(TarvoEnv_get_value(cenv, ENV_BOOL_ENCODER));
  BddEnc_ptr cenc = bdd_of(cenv);

  // The predicate variables in the concrete table.
  SymbLayer_ptr layer = SymbTable_create_layer(cst, kLayer, SYMB_LAYER_POS_BOTTOM);
  // State predicates, then the input predicates, which read the inputs or
  // the next state: their equivalence holds on a transition, once, and not
  // in the initial states.
  std::vector<std::pair<node_ptr, node_ptr>> pairs;
  std::vector<std::pair<node_ptr, node_ptr>> step_pairs;
  NodeList_ptr preds = BiMap_domain(predicates);
  for (ListIter_ptr it = NodeList_get_first_iter(preds); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto p = (node_ptr)NodeList_get_elem_at(preds, it);
    auto av = (node_ptr)BiMap_get(predicates, p);
    node_ptr v = E2E_port_node(aenv, cenv, av);
    // The kind is read from the abstract table, where the variable is already declared, and the
    // concrete copy gets the same kind. An input variable has no next version, so its predicate
    // cannot join the pairs that are also tied after the step.
    if (SymbTable_is_symbol_input_var(st_of(aenv), av)) {
      SymbLayer_declare_input_var(layer, v, SymbTablePkg_boolean_type(cenv));
      step_pairs.emplace_back(p, v);
    } else {
      SymbLayer_declare_state_var(layer, v, SymbTablePkg_boolean_type(cenv));
      pairs.emplace_back(p, v);
    }
  }
  // The variables must be encoded before formulas over them can be turned into bits or BDDs below.
  BaseEnc_commit_layer(bool_enc, kLayer);
  BaseEnc_commit_layer(BASE_ENC(cenc), kLayer);

  // The layers the projection engines may encode.
  if (!SymbTable_layer_class_exists(cst, QE_LAYER_CLASS)) SymbTable_create_layer_class(cst, QE_LAYER_CLASS);
  std::vector<const char*> added;
  auto offer = [&](const char* name) {
    // Only layers added here are recorded. One that was already in the class stays there when the
    // recorded ones are taken out at the end.
    if (!SymbTable_is_layer_in_class(cst, name, QE_LAYER_CLASS)) {
      SymbTable_layer_add_to_class(cst, name, QE_LAYER_CLASS);
      added.push_back(name);
    }
  };
  array_t* model = SymbTable_get_class_layer_names(cst, ABSTRACTION_MODEL_CLASS);
  auto benc = (BoolEnc_ptr)TarvoEnv_get_value(cenv, ENV_BOOL_ENCODER);
  std::vector<const char*> names;
  // A null array means that the class has no layers, and then only the predicate layer is offered.
  for (int i = 0; model != nullptr && i < model->num; ++i) names.push_back(array_fetch(const char*, model, i));
  names.push_back(kLayer);
  for (const char* name : names) {
    offer(name);
    const char* bool_layer = BoolEnc_scalar_layer_to_bool_layer(benc, name);
    // A scalar layer has a Boolean companion only when its variables needed bits, so the name is
    // looked up before it is offered.
    if (SymbTable_has_layer(cst, bool_layer)) offer(bool_layer);
  }

  // Two sets are needed because INIT speaks of one state and TRANS of two. The first holds current
  // variables only, the second also their next versions.
  Set_t keep = Set_MakeEmpty();
  Set_t keep_trans = Set_MakeEmpty();
  for (ListIter_ptr it = NodeList_get_first_iter(mirrors); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto m = (node_ptr)NodeList_get_elem_at(mirrors, it);
    keep = Set_AddMember(keep, m);
    keep_trans = Set_AddMember(keep_trans, m);
    // A mirror may be a single bit, and whether it is an input is asked of the variable the bit
    // belongs to. For bit 2 of an input word w the table is asked about w, and no next version is
    // kept.
    node_ptr scalar = node_get_type(m) == BIT ? car(m) : m;
    if (!SymbTable_is_symbol_input_var(cst, scalar)) keep_trans = Set_AddMember(keep_trans, ExprMgr_next(em, m, cst));
  }
  node_ptr cur = ExprMgr_true(em);
  node_ptr nxt = ExprMgr_true(em);
  for (auto& [p, v] : pairs) {
    keep = Set_AddMember(keep, v);
    keep_trans = Set_AddMember(keep_trans, v);
    keep_trans = Set_AddMember(keep_trans, ExprMgr_next(em, v, cst));
    node_ptr eq = ExprMgr_iff(em, p, v);
    cur = ExprMgr_and(em, cur, eq);
    // For a predicate x > 0 with variable v, the first formula gets (x > 0) <-> v and the second
    // gets next((x > 0) <-> v). Without the second tie next(v) would be unconstrained in the
    // abstract transition.
    nxt = ExprMgr_and(em, nxt, ExprMgr_next(em, eq, cst));
  }
  node_ptr step = ExprMgr_true(em);
  for (auto& [p, v] : step_pairs) {
    keep_trans = Set_AddMember(keep_trans, v);
    step = ExprMgr_and(em, step, ExprMgr_iff(em, p, v));
  }
  auto or_true = [em](node_ptr e) { return e == nullptr ? ExprMgr_true(em) : e; };
  node_ptr invar = or_true(flat_norm(cenv, SexpFsm_get_invar(fsm)));
  // The ties of the input predicates are left out, since they may read inputs or next values that
  // an initial state does not have.
  node_ptr init_f = ExprMgr_and(em, ExprMgr_and(em, or_true(flat_norm(cenv, abstraction_remove_smallinit(cenv, SexpFsm_get_init(fsm)))), invar), cur);
  node_ptr trans_f = ExprMgr_and(em, or_true(flat_norm(cenv, SexpFsm_get_trans(fsm))), invar);
  trans_f = ExprMgr_and(em, trans_f, cur);
  // The invariant is required on both ends of a step, so the abstract transition relation carries
  // it by itself and the machine needs no separate invariant.
  trans_f = ExprMgr_and(em, trans_f, ExprMgr_next(em, invar, cst));
  trans_f = ExprMgr_and(em, trans_f, nxt);
  trans_f = ExprMgr_and(em, trans_f, or_true(flat_norm(cenv, SexpFsm_get_input(fsm))));
  trans_f = ExprMgr_and(em, trans_f, step);
  // The next operators wrapped around whole formulas are pushed down to the variables, so that
  // next(x > 0) becomes next(x) > 0. The kept set names next versions of single variables, and the
  // formula has to use the same form.
  trans_f = ExprMgr_move_next_to_leaves(em, cst, trans_f);

  // Finite-domain formulas go to the engines over bits: their value sets
  // (non-deterministic choices) are then plain Boolean structure.
  hash_ptr memo = new_assoc();
  // Both formulas are converted or neither is: one real variable in TRANS leaves INIT in its
  // scalar form too.
  if (Compile_is_expr_booleanizable(cst, trans_f, false, memo) && Compile_is_expr_booleanizable(cst, init_f, false, memo)) {
    trans_f = Compile_detexpr2bexpr(cenc, trans_f);
    init_f = Compile_detexpr2bexpr(cenc, init_f);
  }
  free_assoc(memo);
  DDMgr_ptr cdd = BddEnc_get_dd_manager(cenc);
  bdd_handle ctrans = project(cenv, keep_trans, trans_f, user_data);
  bdd_handle cinit = project(cenv, keep, init_f, user_data);
  // The results are BDDs of the concrete manager and are rebuilt in the abstract one. This works
  // because their variables, the predicate variables and mirrors, exist in both environments.
  bdd_handle ainit = abstraction_port_bdd(cenv, aenv, cinit);
  bdd_handle atrans = abstraction_port_bdd(cenv, aenv, ctrans);
  bdd_free(cdd, cinit);
  bdd_free(cdd, ctrans);
  Set_ReleaseSet(keep);
  Set_ReleaseSet(keep_trans);

  for (const char* name : added) SymbTable_layer_remove_from_class(cst, name, QE_LAYER_CLASS);
  // The layer leaves the encoders in the reverse order of its commits, and the table drops it only
  // when no encoder uses it any more.
  BaseEnc_remove_layer(BASE_ENC(cenc), kLayer);
  BaseEnc_remove_layer(bool_enc, kLayer);
  SymbTable_remove_layer(cst, layer);

  DDMgr_ptr add = BddEnc_get_dd_manager(bdd_of(aenv));
  // The machine starts with empty justice and compassion lists. They are not released here, unlike
  // the two BDDs, whose references this function gives back itself.
  BddFsm_ptr result = abstraction_bddfsm_from_bdd(aenv, ainit, atrans, JusticeList_create(add), CompassionList_create(add));
  bdd_free(add, ainit);
  bdd_free(add, atrans);
  return result;
}
