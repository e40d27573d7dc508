// Network to monolithic translation.
#include "dravin/core/translate/DravinNet2Mono.h"

#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkMatrix.h"
#include "dravin/core/translate/DravinTranslateBase_private.h"
#include "dravin/core/translate/dravinTranslateUtils.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "dravin/core/utils/dravinSymbolUtils.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/fsm/sexp/SexpInliner.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"

// Turns a network of processes into a single flat machine in another environment. Translation
// copies the symbol table and records the symbol pairs, ports each process into a machine of its
// own and folds these into one product. If the option is set and a synchronisation vector was
// given, the product is then replaced by one whose transition relation is a disjunction over the
// vector's alternatives. Properties are copied on demand and remembered in the same map. The
// creation function installs these methods in the base record, and nothing is translated until the
// translate slot is called.
struct DravinNet2MonoOpt_TAG : DravinTranslateOpt_TAG {
  bool disj_partitioning;
};

namespace {

// The methods below cast the base pointer to this type, so they may only be installed in records
// made by DravinNet2Mono_create.
struct Net2Mono : DravinTranslateBase_TAG {
  Olist_ptr vector;  // private copy or null
};

void opt_finalize(Object_ptr o, void*)
{
  dravin_translate_opt_deinit(DRAVIN_TRANSLATE_OPT(o));
  delete (DravinNet2MonoOpt_ptr)o;
}

// Goes through the creation function so that the copy has its own finalize and copy slots; a new
// option field has to be passed on here too.
Object_ptr opt_copy(const Object_ptr o)
{
  return OBJECT(DravinNet2MonoOpt_create(((DravinNet2MonoOpt_ptr)o)->disj_partitioning));
}

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
// An absent formula counts as TRUE, which lets process_machine leave trivial sections unset.
bool is_true(node_ptr e) { return e == nullptr || node_get_type(e) == TRUEEXP; }


// Builds a list with one empty entry, the form used here for an assignment section without
// assignments.
node_ptr empty_assign(NodeMgr_ptr nodes) { return NodeMgr_cons(nodes, NodeMgr_cons(nodes, nullptr, nullptr), nullptr); }

// init(x) := v becomes x = v, next(x) := e becomes next(x) = e, and
// init(x) becomes x, so that assignments take part in conjunctions.
node_ptr remove_init_markers(TarvoEnv_ptr env, node_ptr e)
{
  if (e == nullptr) return nullptr;
  switch (node_get_type(e)) {
    // Leaves are returned as they are, because the default case treats car and cdr as child
    // expressions and rebuilds the node from them.
    case FAILURE: case FALSEEXP: case TRUEEXP: case ATOM: case NUMBER:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
      return e;
    // Both sides are cleaned before the equality is built. For init(x) := 0 the left side loses
    // its marker and the result is x = 0, while next(x) on the left falls to the default case and
    // keeps its operator.
    case EQDEF:
      return ExprMgr_equal(exprs_of(env), remove_init_markers(env, car(e)), remove_init_markers(env, cdr(e)), nullptr);
    case SMALLINIT: return remove_init_markers(env, car(e));
    default:
      return NodeMgr_new_node(nodes_of(env), node_get_type(e), remove_init_markers(env, car(e)),
                              remove_init_markers(env, cdr(e)));
  }
}

// Rebuilds one process's machine with nodes of the destination environment. The caller owns the
// result. The source hierarchy is only read.
SexpFsm_ptr process_machine(DravinTranslateBase_ptr self, DravinNetworkProcess_ptr p)
{
  TarvoEnv_ptr src = self->src_env;
  TarvoEnv_ptr dst = self->dst_env;
  FlatHierarchy_ptr H = SexpFsm_get_hierarchy(DravinNetworkProcDisc_get_fsm((DravinNetworkProcDisc_ptr)p));
  // Checked before anything is created for this process, so an unsupported section is dealt with
  // while there is nothing to release.
  dravin_translate_utils_has_unsup_section(src, H, "NET2MONO");
  FlatHierarchy_ptr fh = FlatHierarchy_create(st_of(dst));
  node_ptr init = E2E_port_node(src, dst, FlatHierarchy_get_init(H));
  node_ptr invar = E2E_port_node(src, dst, FlatHierarchy_get_invar(H));
  node_ptr trans = E2E_port_node(src, dst, FlatHierarchy_get_trans(H));
  if (!is_true(init)) FlatHierarchy_set_init(fh, init);
  if (!is_true(invar)) FlatHierarchy_set_invar(fh, invar);
  if (!is_true(trans)) FlatHierarchy_set_trans(fh, trans);
  FlatHierarchy_set_assign(fh, dravin_translate_utils_copy_assign_list(src, dst, FlatHierarchy_get_assign(H),
                                                                       dravin_translate_utils_copy_assign, nullptr));
  if (FlatHierarchy_get_justice(H) != nullptr) dravin_translate_utils_copy_justice(src, dst, nodes_of(dst), H, fh);
  // Variables are declared in the new hierarchy before the constants are computed and the machine
  // is created, since both work from the hierarchy's variables.
  Set_t vars = E2E_port_node_set(src, dst, DravinNetworkProcess_get_proc_vars(p));
  dravin_utils_declare_hierarchy_vars(dst, fh, vars);
  Set_ReleaseSet(vars);
  dravin_translate_utils_calc_var_cons(fh);
  SexpFsm_ptr fsm = SexpFsm_create(fh, FlatHierarchy_get_vars(fh));
  FlatHierarchy_destroy(fh);
  return fsm;
}

// Takes over the product: it is destroyed here and the returned machine replaces it, so the caller
// must drop its old pointer.
SexpFsm_ptr partition(Net2Mono* self, SexpFsm_ptr mono)
{
  TarvoEnv_ptr dst = self->dst_env;
  ExprMgr_ptr exprs = exprs_of(dst);
  SymbTable_ptr st = st_of(dst);
  // The vector's expressions belong to the source environment and cannot be mixed with destination
  // nodes, so a ported copy is used and released at the end. The private copy stays for the
  // finalizer.
  Olist_ptr vec = dravin_env_utils_sync_vec_change_env(self->src_env, dst, self->vector);
  FlatHierarchy_ptr H = SexpFsm_get_hierarchy(mono);
  node_ptr invar = FlatHierarchy_get_invar(H) != nullptr ? FlatHierarchy_get_invar(H) : ExprMgr_true(exprs);
  node_ptr init = FlatHierarchy_get_init(H) != nullptr ? FlatHierarchy_get_init(H) : ExprMgr_true(exprs);
  node_ptr trans = FlatHierarchy_get_trans(H) != nullptr ? FlatHierarchy_get_trans(H) : ExprMgr_true(exprs);
  // The invariant is folded into the formulas: the initial states need init and invar, and a
  // transition needs trans with invar holding both before and after the step. That is why no
  // separate invariant is set on the new hierarchy.
  node_ptr I = ExprMgr_and(exprs, ExprMgr_and(exprs, ExprMgr_true(exprs), init), invar);
  node_ptr T = ExprMgr_and(exprs, ExprMgr_and(exprs, ExprMgr_and(exprs, ExprMgr_true(exprs), trans), invar),
                           ExprMgr_next(exprs, invar, st));
  I = remove_init_markers(dst, I);
  T = remove_init_markers(dst, T);
  // FALSE is the neutral start of a disjunction. With alternatives {a, b} and {c}, the loop yields
  // (T & a & b) | (T & c), each disjunct inlined; a vector without alternatives would leave FALSE,
  // a machine with no step.
  node_ptr D = ExprMgr_false(exprs);
  for (Oiter a = Olist_first(vec); !Oiter_is_end(a); a = Oiter_next(a)) {
    // Each alternative starts again from the full T, so a disjunct is a complete transition
    // relation restricted to that way of firing.
    node_ptr conj = T;
    auto alt = (Olist_ptr)Oiter_element(a);
    for (Oiter p = Olist_first(alt); !Oiter_is_end(p); p = Oiter_next(p))
      conj = ExprMgr_and(exprs, conj, (node_ptr)Pair_get_second((Pair_ptr)Oiter_element(p)));
    // A new inliner per alternative, so that substitutions found under one alternative's
    // conditions do not reach a disjunct where those conditions need not hold.
    SexpInliner_ptr inliner = SexpInliner_create(st, 0);
    InlineRes_ptr res = SexpInliner_inline(inliner, conj, nullptr);
    D = ExprMgr_or(exprs, D, InlineRes_get_result(res));
    InlineRes_destroy(res);
    SexpInliner_destroy(inliner);
  }
  FlatHierarchy_ptr fh = FlatHierarchy_create(st);
  FlatHierarchy_set_init(fh, I);
  FlatHierarchy_set_trans(fh, ExprMgr_and(exprs, D, ExprMgr_true(exprs)));
  FlatHierarchy_set_invarspec(fh, FlatHierarchy_get_invarspec(H));
  // The product already lives in the destination, so the same environment is passed as source and
  // target.
  if (FlatHierarchy_get_justice(H) != nullptr) dravin_translate_utils_copy_justice(dst, dst, nodes_of(dst), H, fh);
  FlatHierarchy_set_assign(fh, empty_assign(nodes_of(dst)));
  // The set is copied because the product that owns the original is destroyed below.
  Set_t vars = Set_Copy(SexpFsm_get_vars(mono));
  SET_FOREACH(vars, it) FlatHierarchy_add_var(fh, (node_ptr)Set_GetMember(vars, it));
  SexpFsm_ptr result = SexpFsm_create(fh, vars);
  Set_ReleaseSet(vars);
  FlatHierarchy_destroy(fh);
  DravinSyncVector_destroy(vec);
  // Destroyed last, since the hierarchy H and the sections read from it belong to the product.
  SexpFsm_destroy(mono);
  return result;
}

void n2m_translate(DravinTranslateBase_ptr base)
{
  auto self = (Net2Mono*)base;
  TarvoEnv_ptr src = self->src_env;
  TarvoEnv_ptr dst = self->dst_env;
  SymbTable_ptr src_st = st_of(src);
  SymbTable_ptr dst_st = st_of(dst);
  SymbTable_set_default_layers_class_name(dst_st, SymbTable_get_default_layers_class_name(src_st));
  // The table is copied before the processes are ported, so the destination symbols exist when
  // formulas are built and inlined over them.
  E2E_copy_table(src_st, dst_st, nullptr, nullptr);
  SymbTableIter iter;
  for (SymbTable_gen_iter(src_st, &iter, STT_ALL); !SymbTable_iter_is_end(src_st, &iter);
       SymbTable_iter_next(src_st, &iter)) {
    node_ptr sym = SymbTable_iter_get_symbol(src_st, &iter);
    // Recording each symbol with its ported form is what lets a destination trace be mapped back,
    // as DravinMcWrapper does with the source lookup.
    DravinTranslateMap_add_symb_bijection(self->map, sym, E2E_port_node(src, dst, sym));
  }
  SexpFsm_ptr mono = nullptr;
  auto network = (DravinNetwork_ptr)self->src_model;
  for (DravinNetworkIter it = DravinNetworkIter_get_first(network, DRAVIN_NET_ITER_ALL); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    SexpFsm_ptr m = process_machine(self, DravinNetworkIter_get_proc(it));
    // The first machine becomes the accumulator and is not copied; later ones are multiplied into
    // it and released. Three processes give m1, then m1 x m2, then (m1 x m2) x m3. An empty
    // network leaves null.
    if (mono == nullptr) {
      mono = m;
    } else {
      SexpFsm_apply_synchronous_product(mono, m);
      SexpFsm_destroy(m);
    }
  }
  auto opt = (DravinNet2MonoOpt_ptr)self->opt;
  // Partitioning without a vector keeps the synchronous product: an absent
  // vector ported as an empty one would make the transition relation FALSE
  // (a creator passing null with the flag set lost every step).
  if (mono != nullptr && opt != nullptr && opt->disj_partitioning && self->vector != nullptr)
    mono = partition(self, mono);
  dravin_translate_base_set_dst_model(self, mono);
}

// Translates a property once and returns the same copy afterwards. A property moved with the
// database and later checked through a wrapper therefore resolves to one destination property, and
// its status and trace are found there.
Prop_ptr n2m_trans_prop(DravinTranslateBase_ptr self, Prop_ptr prop)
{
  Prop_ptr known = DravinTranslateMap_get_dst_prop(self->map, prop);
  if (known != nullptr) return known;
  Prop_ptr copy = dravin_env_utils_copy_prop(self->src_env, self->dst_env, prop);
  DravinTranslateMap_add_prop_bijection(self->map, prop, copy);
  return copy;
}

// The product represents the network itself, so a counterexample found on it counts as a real
// verdict for the source.
bool not_abstract(DravinTranslateBase_ptr) { return false; }

void n2m_finalize(Object_ptr o, void*)
{
  auto self = (Net2Mono*)o;
  if (self->vector != nullptr) DravinSyncVector_destroy(self->vector);
  // DravinTranslate_go_trux stores this step's machine in the environment under this key. The
  // entry is removed before the base is torn down, so the environment does not keep a second
  // reference to the model.
  if (self->dst_env != nullptr && TarvoEnv_has_value(self->dst_env, ENV_SEXP_FSM))
    TarvoEnv_remove_value(self->dst_env, ENV_SEXP_FSM);
  dravin_translate_base_deinit(self);
  delete self;
}

}  // namespace

DravinNet2MonoOpt_ptr DravinNet2MonoOpt_create(bool disj_partitioning)
{
  auto self = new DravinNet2MonoOpt_TAG();
  dravin_translate_opt_init(self);
  self->disj_partitioning = disj_partitioning;
  self->finalize = opt_finalize;
  self->copy = opt_copy;
  return self;
}

void DravinNet2MonoOpt_destroy(DravinNet2MonoOpt_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void DravinNet2MonoOpt_set_disj_partitioning(DravinNet2MonoOpt_ptr self, bool value)
{
  self->disj_partitioning = value;
}
bool DravinNet2MonoOpt_is_disj_partitioning(const DravinNet2MonoOpt_ptr self) { return self->disj_partitioning; }

// The vector is copied, so the caller may release its own at once, as DravinTranslate_net2mono
// does. The methods are installed after the base initialisation, so that it cannot overwrite them.
DravinTranslateBase_ptr DravinNet2Mono_create(TarvoEnv_ptr src_env, DravinNetwork_ptr network,
                                              DravinNet2MonoOpt_ptr opt, Olist_ptr vector)
{
  auto self = new Net2Mono();
  dravin_translate_base_init(self, src_env, network, opt, true);
  self->vector = vector != nullptr ? DravinSyncVector_copy(vector) : nullptr;
  self->translate = n2m_translate;
  self->trans_prop = n2m_trans_prop;
  self->is_dst_abstract = not_abstract;
  self->finalize = n2m_finalize;
  return self;
}

void DravinNet2Mono_destroy(DravinTranslateBase_ptr self) { DravinTranslateBase_destroy(self); }
