// The BDD back end: the exact predicate abstraction of a concrete BDD
// machine by relational products with early quantification. The abstract
// predicate variables are copied into a temporary layer of the concrete
// table, each equivalence P <-> a becomes one cluster, and every concrete
// variable that is neither a predicate variable nor a mirror is quantified
// as soon as no later cluster mentions it. An input predicate (its
// variable is an abstract input) reads the inputs or the next state: its
// equivalence holds on each transition, once, and not in the initial
// states; an abstracted expression takes it like any other.
#include "kavri/core/abstraction/abstraction.h"
#include "kavri/core/abstraction/abstractionInt.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trans/bdd/BddTrans.h"
#include "tarvo/core/trans/bdd/Cluster.h"
#include "tarvo/core/trans/bdd/ClusterList.h"
#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

const char* const kLayer = "absbdd_alayer";

// The state of one call: the temporary layer, the equivalence clusters and
// the quantification cube.
struct BddAbs {
  TarvoEnv_ptr cenv;
  TarvoEnv_ptr aenv;
  BddEnc_ptr cenc;
  DDMgr_ptr dd;
  FsmBuilder_ptr builder;
  bool own_builder;
  ClusterList_ptr cur;
  ClusterList_ptr nxt;
  ClusterList_ptr step;  // P <-> a of the input predicates, read on a transition
  bdd_handle quant;
  ClusterOptions_ptr copts;
};

void prepare(BddAbs& a, TarvoEnv_ptr cenv, TarvoEnv_ptr aenv, BiMap_ptr predicates, NodeList_ptr mirrors,
             bool with_next)
{
  a.cenv = cenv;
  a.aenv = aenv;
  a.cenc = (BddEnc_ptr)TarvoEnv_get_value(cenv, ENV_BDD_ENCODER);
  a.dd = BddEnc_get_dd_manager(a.cenc);
  auto cst = (SymbTable_ptr)TarvoEnv_get_value(cenv, ENV_SYMB_TABLE);
  auto ast = (SymbTable_ptr)TarvoEnv_get_value(aenv, ENV_SYMB_TABLE);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(cenv, ENV_EXPR_MANAGER);
  NodeList_ptr vars = abstraction_get_vars_of_bddenc(a.cenc);

  SymbLayer_ptr layer = SymbTable_create_layer(cst, kLayer, SYMB_LAYER_POS_BOTTOM);
  NodeList_ptr avars = BiMap_codomain(predicates);
  for (ListIter_ptr it = NodeList_get_first_iter(avars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    E2E_declare_from_symbol(ast, cst, layer, (node_ptr)NodeList_get_elem_at(avars, it));
  }
  BaseEnc_commit_layer(BASE_ENC(TarvoEnv_get_value(cenv, ENV_BOOL_ENCODER)), kLayer);
  BaseEnc_commit_layer(BASE_ENC(a.cenc), kLayer);

  node_ptr cur = ExprMgr_true(exprs);
  node_ptr nxt = ExprMgr_true(exprs);
  node_ptr step = ExprMgr_true(exprs);
  NodeList_ptr preds = BiMap_domain(predicates);
  for (ListIter_ptr it = NodeList_get_first_iter(preds); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto p = (node_ptr)NodeList_get_elem_at(preds, it);
    auto av = (node_ptr)BiMap_get(predicates, p);
    node_ptr v = E2E_port_node(aenv, cenv, av);
    node_ptr eq = ExprMgr_iff(exprs, p, v);
    // An input predicate reads the inputs or the next state, so its
    // equivalence joins the transition once and stays out of the initial
    // states and of nxt. Taken into cur and nxt like the others, the loop
    // proves the false "INVARSPEC next(x) = x" and "INVARSPEC j != 3 | x != 2"
    // of Cegar.InvariantsOverInputsAndNextValues (x counts up unless the
    // input i holds it; j is an input). An expression is abstracted with
    // every equivalence: it is read at one step, and the inputs it reads are
    // the step's own.
    if (with_next && SymbTable_is_symbol_input_var(ast, av)) {
      step = ExprMgr_and(exprs, eq, step);
      continue;
    }
    cur = ExprMgr_and(exprs, eq, cur);
    if (with_next) nxt = ExprMgr_and(exprs, ExprMgr_next(exprs, eq, cst), nxt);
  }
  a.builder = TarvoEnv_has_value(cenv, ENV_FSM_BUILDER) ? (FsmBuilder_ptr)TarvoEnv_get_value(cenv, ENV_FSM_BUILDER)
                                                          : nullptr;
  a.own_builder = a.builder == nullptr;
  if (a.own_builder) a.builder = FsmBuilder_create(cenv);
  a.cur = FsmBuilder_clusterize_expr(a.builder, a.cenc, cur);
  a.nxt = with_next ? FsmBuilder_clusterize_expr(a.builder, a.cenc, nxt) : nullptr;
  a.step = with_next ? FsmBuilder_clusterize_expr(a.builder, a.cenc, step) : nullptr;

  Set_t quantified = Set_MakeEmpty();
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    if (!NodeList_belongs_to(mirrors, v)) quantified = Set_AddMember(quantified, v);
  }
  a.quant = BddEnc_get_vars_cube(a.cenc, quantified, 15);
  Set_ReleaseSet(quantified);
  NodeList_destroy(vars);
  a.copts = ClusterOptions_create((OptsHandler_ptr)TarvoEnv_get_value(cenv, ENV_OPTS_HANDLER));
}

void finish(BddAbs& a)
{
  ClusterOptions_destroy(a.copts);
  bdd_free(a.dd, a.quant);
  ClusterList_destroy(a.cur);
  if (a.nxt != nullptr) ClusterList_destroy(a.nxt);
  if (a.step != nullptr) ClusterList_destroy(a.step);
  if (a.own_builder) FsmBuilder_destroy(a.builder);
  auto cst = (SymbTable_ptr)TarvoEnv_get_value(a.cenv, ENV_SYMB_TABLE);
  BaseEnc_remove_layer(BASE_ENC(a.cenc), kLayer);
  BaseEnc_remove_layer(BASE_ENC(TarvoEnv_get_value(a.cenv, ENV_BOOL_ENCODER)), kLayer);
  SymbTable_remove_layer(cst, SymbTable_get_layer(cst, kLayer));
}

void append_bdd(DDMgr_ptr dd, ClusterList_ptr list, bdd_handle b)
{
  Cluster_ptr c = Cluster_create(dd);
  Cluster_set_trans(c, dd, b);
  ClusterList_append_cluster(list, c);
}

void append_copies(DDMgr_ptr dd, ClusterList_ptr list, ClusterList_ptr from)
{
  for (ClusterListIterator_ptr it = ClusterList_begin(from); !ClusterListIterator_is_end(it);
       it = ClusterListIterator_next(it)) {
    bdd_handle t = Cluster_get_trans(ClusterList_get_cluster(from, it));
    append_bdd(dd, list, t);
    bdd_free(dd, t);
  }
}

// The existential quantification of the quantification cube out of the
// conjunction of the clusters, as a BDD of the abstract environment.
bdd_handle project(BddAbs& a, ClusterList_ptr list)
{
  ClusterList_ptr merged = ClusterList_apply_threshold(list, a.copts);
  bdd_handle none = bdd_true(a.dd);
  ClusterList_build_schedule(merged, a.quant, none);
  bdd_handle image = ClusterList_get_image_state(merged, none);
  bdd_handle ported = E2E_port_bdd(a.cenv, a.aenv, image);
  bdd_free(a.dd, image);
  bdd_free(a.dd, none);
  ClusterList_destroy(merged);
  return ported;
}

}  // namespace

BddFsm_ptr Abstraction_Bdd_bddfsm_from_bddfsm(uint64_t, TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env,
                                              BiMap_ptr predicates, NodeList_ptr mirrors, BddFsm_ptr fsm)
{
  BddAbs a;
  prepare(a, concrete_env, abstract_env, predicates, mirrors, true);
  bdd_handle invar = BddFsm_get_state_constraints(fsm);

  ClusterList_ptr init_list = ClusterList_create(a.dd);
  bdd_handle init = BddFsm_get_init(fsm);
  append_bdd(a.dd, init_list, init);
  bdd_free(a.dd, init);
  append_bdd(a.dd, init_list, invar);
  append_copies(a.dd, init_list, a.cur);
  bdd_handle ainit = project(a, init_list);
  ClusterList_destroy(init_list);

  // The transition hands out a copy of its clusters.
  ClusterList_ptr trans_list = BddTrans_get_clusterlist(BddFsm_get_trans(fsm));
  append_bdd(a.dd, trans_list, invar);
  bdd_handle next_invar = BddEnc_state_var_to_next_state_var(a.cenc, invar);
  append_bdd(a.dd, trans_list, next_invar);
  bdd_free(a.dd, next_invar);
  bdd_handle inputs = BddFsm_get_input_constraints(fsm);
  append_bdd(a.dd, trans_list, inputs);
  bdd_free(a.dd, inputs);
  append_copies(a.dd, trans_list, a.cur);
  append_copies(a.dd, trans_list, a.nxt);
  append_copies(a.dd, trans_list, a.step);
  bdd_handle atrans = project(a, trans_list);
  ClusterList_destroy(trans_list);
  bdd_free(a.dd, invar);

  auto aenc = (BddEnc_ptr)TarvoEnv_get_value(abstract_env, ENV_BDD_ENCODER);
  DDMgr_ptr add = BddEnc_get_dd_manager(aenc);
  BddFsm_ptr result =
      abstraction_bddfsm_from_bdd(abstract_env, ainit, atrans, JusticeList_create(add), CompassionList_create(add));
  bdd_free(add, ainit);
  bdd_free(add, atrans);
  finish(a);
  return result;
}

bdd_handle Abstraction_Bdd_bdd_from_clusterlist(uint64_t, TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env,
                                                BiMap_ptr predicates, NodeList_ptr mirrors, ClusterList_ptr clusters)
{
  BddAbs a;
  prepare(a, concrete_env, abstract_env, predicates, mirrors, false);
  ClusterList_ptr list = ClusterList_copy(clusters);
  append_copies(a.dd, list, a.cur);
  bdd_handle result = project(a, list);
  ClusterList_destroy(list);
  finish(a);
  return result;
}
