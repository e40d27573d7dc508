/*
 * Builds wrappers that hand a translated LTL property to a BDD, bounded or k-zeno engine. Each
 * wrapper extends the common base struct and plugs in through two function pointers: call_mc_dst,
 * which runs the engine on the destination model, and finalize, which releases the object as its
 * real type. Creation initialises the base first, then tests the options of the hybrid step for
 * the bounded and k-zeno engines, and only then builds what the engine needs. A failed test leaves
 * a valid object with initialized false, which must still be destroyed. The settings given at
 * creation stay in the wrapper and serve every later check.
 */
#include "dravin/core/ltl/DravinLtlWrap.h"

#include "dravin/core/h2d/DravinHyb2Disc.h"
#include "dravin/core/hreltl/DravinHreltl2Ltl.h"
#include "dravin/core/ltl/DravinKZeno.h"
#include "dravin/core/ltl/DravinLtlBounds.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/translate/DravinAsync2Sync.h"
#include "dravin/core/translate/DravinMcWrapper_private.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/translate/DravinTranslateBase_private.h"
#include "dravin/core/translate/DravinTranslateComp.h"
#include "dravin/core/translate/dravinTranslateUtils.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/utils/dravinSymbolUtils.h"
#include "kavri/core/parvend/bmc/sbmc/truxSbmcIncr.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Adds no state; it exists so that bdd_finalize can delete the object with the type it was
// allocated as.
struct BddWrap : DravinMcWrapper_TAG {};

struct BmcWrap : DravinMcWrapper_TAG {
  // bound and mode keep these defaults in a refused wrapper, because bmc_create stores the
  // arguments only after its tests have passed.
  int bound = 0;
  int mode = 1;
  DravinTranslateBase_ptr hyb2disc = nullptr;
  // Owned by the wrapper: a copy of the destination model combined with the fairness machine. Null
  // until creation has fully succeeded.
  SexpFsm_ptr product = nullptr;
};

struct KZenoWrap : DravinMcWrapper_TAG {
  // These settings are handed unchanged to DravinKZeno_verify on each check. Its argument order
  // differs from the order of the fields, so take care when adding or moving one.
  bool compute_cex = true;
  bool second = true;
  int bound = 0;
  int klive_limit = 0;
  int fifth = 0;
  bool third = true;
  // Owned by the wrapper and created last, so null marks a wrapper whose set-up did not complete.
  DravinKZeno_ptr checker = nullptr;
  DravinTranslateBase_ptr hyb2disc = nullptr;
  bool own_flattener = false;  // the flattener of the destination was started here
};

constexpr const char* kFlattenerInitialized = "flattener_initialized";

TarvoEnv_ptr src_env_of(DravinMcWrapper_ptr w) { return DravinTranslateBase_get_src_env(w->translation); }
TarvoEnv_ptr dst_env_of(DravinMcWrapper_ptr w) { return DravinTranslateBase_get_dst_env(w->translation); }
// Messages go to the error stream of the source environment, the one the user's model belongs to,
// not to that of the discrete model.
void print_error(DravinMcWrapper_ptr w, const char* text) { StreamMgr_print_error_text(StreamMgr_of(src_env_of(w)), text); }

// The steps of the hybrid chain: hybrid to discrete, then asynchronous to
// synchronous (null when the chain is shorter).
DravinTranslateBase_ptr chain_step(DravinTranslateBase_ptr composite, int index)
{
  // Walks the list and counts, since it is reached through an iterator only. With a single-step
  // chain, index 0 gives that step; for index 1 the counter reaches 1 just as the iterator ends,
  // so the result is null. The cast is unchecked: the argument must really be a composite
  // translation.
  int i = 0;
  for (Oiter it = DravinTranslateComp_get_trans_list_iter((DravinTranslateComp_ptr)composite); !Oiter_is_end(it);
       it = Oiter_next(it), ++i) {
    if (i == index) return (DravinTranslateBase_ptr)Oiter_element(it);
  }
  return nullptr;
}

DravinHyb2DiscOpt_ptr h2d_opt(DravinTranslateBase_ptr h2d)
{
  return h2d != nullptr ? (DravinHyb2DiscOpt_ptr)DravinTranslateBase_get_opt(h2d) : nullptr;
}

/* ------------------------------------------------------------------ BDD */

int bdd_call_mc_dst(DravinMcWrapper_ptr self, Prop_ptr prop, void* model, int*)
{
  // The property must carry the destination model before the check, because Ltl_CheckLtlSpec
  // receives no model of its own. The bound argument is left untouched, as this engine has none.
  Prop_set_scalar_sexp_fsm(prop, (SexpFsm_ptr)model);
  Ltl_CheckLtlSpec(dst_env_of(self), prop);
  return 0;
}

void bdd_finalize(Object_ptr o, void*)
{
  auto self = (BddWrap*)o;
  dravin_mc_wrapper_deinit(self);
  delete self;
}

/* ------------------------------------------------------------------ BMC */

int bmc_call_mc_dst(DravinMcWrapper_ptr base, Prop_ptr prop, void* model, int* bound)
{
  // The property itself keeps the plain destination model, while the search runs on a temporary
  // property over the fair product. The bound reported back is the configured one, not the length
  // of a counterexample that was found.
  auto self = (BmcWrap*)base;
  TarvoEnv_ptr dst = dst_env_of(self);
  Prop_set_scalar_sexp_fsm(prop, (SexpFsm_ptr)model);
  Prop_ptr fair = Prop_create_partial(dst, Prop_get_expr_core(prop), Prop_get_type(prop));
  Prop_set_scalar_sexp_fsm(fair, self->product);
  // Mode 2 is incremental simple bounded model checking, which also takes
  // past operators; mode 1 searches every loopback of each bound.
  const int result = self->mode == 2 ? Parvend_sbmc_check_zigzag_inc(dst, fair, self->bound, 1, 0)
                                     : Parvend_bmc_check_ltl(dst, fair, self->bound, Bmc_Utils_GetAllLoopbacks(), -1, false, 0, nullptr);
  // The engine leaves its trace and verdict on the temporary property, so both must be copied
  // before it is destroyed; otherwise the caller would see no result.
  Prop_set_trace(prop, Prop_get_trace(fair));
  Prop_set_status(prop, Prop_get_status(fair));
  Prop_destroy(fair);
  *bound = self->bound;
  return result;
}

void bmc_finalize(Object_ptr o, void*)
{
  auto self = (BmcWrap*)o;
  // A refused wrapper has no product. Base clean-up comes after the wrapper's own parts, and the
  // delete comes last.
  if (self->product != nullptr) SexpFsm_destroy(self->product);
  dravin_mc_wrapper_deinit(self);
  delete self;
}

// translation supplies the destination model and the symbol map, composite the hybrid chain and
// the source network. They are the same object unless an HRELTL step sits on top of the chain.
BmcWrap* bmc_create(DravinTranslateBase_ptr translation, DravinTranslateBase_ptr composite, int model_type, int bound,
                    int mode)
{
  auto self = new BmcWrap();
  dravin_mc_wrap_mono_init(self, translation, model_type);
  // A refused wrapper is destroyed as what it is, too: the base's finalize
  // would delete it as a base object (a BMC wrapper over local-time
  // untiming, refused, then destroyed).
  self->finalize = bmc_finalize;
  self->hyb2disc = chain_step(composite, 0);
  // The base initialisation can refuse by itself; the options are then not examined and no second
  // message is printed.
  if (!self->initialized) return self;
  DravinHyb2DiscOpt_ptr opt = h2d_opt(self->hyb2disc);
  const char* refusal = nullptr;
  // The tests form one chain, so only the first failing one is reported. Options are read only for
  // model type 1. Accepted is untime mode 1 with neither a time variable nor relational
  // abstraction. The k-zeno wrapper demands the time variable that is refused here, so one hybrid
  // step cannot serve both engines.
  if (model_type != 1) {
    refusal = "This algorithm only works if the input model is continuous.\n";
  } else if (DravinHyb2DiscOpt_get_untime_mode(opt) != 1) {
    refusal = "This algorithm only works with global-time semantic!\n";
  } else if (DravinHyb2DiscOpt_is_add_time_var(opt)) {
    refusal = "This algorithm only works without the additional time variable!\n";
  } else if (DravinHyb2DiscOpt_is_use_rel_abs(opt)) {
    refusal = "This algorithm does not work with relational abstraction!\n";
  }
  if (refusal != nullptr) {
    print_error(self, refusal);
    self->initialized = false;
    return self;
  }
  self->bound = bound;
  self->mode = mode;
  // Time elapses only in timed steps, and infinitely often on fair paths.
  TarvoEnv_ptr src = DravinTranslateBase_get_src_env(composite);
  // Source symbols are looked up in the composite's source environment and then mapped through the
  // wrapper's translation, which leads to the environment where the product is built.
  TarvoEnv_ptr dst = dst_env_of(self);
  auto net = (DravinNetwork_ptr)DravinTranslateBase_get_src_model(composite);
  DravinTranslateMap_ptr map = DravinTranslateBase_get_map(translation);
  auto dst_st = (SymbTable_ptr)TarvoEnv_get_value(dst, ENV_SYMB_TABLE);
  auto dx = (ExprMgr_ptr)TarvoEnv_get_value(dst, ENV_EXPR_MANAGER);
  auto dn = (NodeMgr_ptr)TarvoEnv_get_value(dst, ENV_NODE_MGR);
  FlatHierarchy_ptr fh = FlatHierarchy_create(dst_st);
  // Only the first process with a name contributes: nameless ones are skipped, and both ways out
  // of the loop body after that are breaks. A network without named processes leaves the hierarchy
  // empty, so no fairness is added.
  for (DravinNetworkIter it = DravinNetworkIter_get_first(net, DRAVIN_NET_ITER_ALL); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    node_ptr name = DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it));
    if (name == nullptr) continue;
    node_ptr delta = DravinTranslateMap_get_dst_symbol(map, dravin_utils_get_delta_var(src, name));
    node_ptr event = DravinTranslateMap_get_dst_symbol(
        map, dravin_utils_get_event_var_from_symbol(src, name, DravinNetworkAsync_get_event_symbol(net)));
    // The event value of timed steps is a constant of the source table,
    // mapped like every symbol.
    node_ptr timed = DravinTranslateMap_get_dst_symbol(map, dravin_utils_get_time_event_value(src));
    // Without the three images the condition would speak of no symbol and
    // every check would end in an internal error: the fairness machine
    // stays empty and the product is the copy of the destination model.
    if (delta == nullptr || event == nullptr || timed == nullptr) break;
    node_ptr zero = ExprMgr_number(dx, 0);
    // Two conditions work together. The transition part forces delta to 0 whenever the event is
    // not the timed one; the justice part asks for delta > 0 infinitely often. A timed step may
    // thus take delta 0 or 5/2, but a path on which delta stays 0 from some step onwards is not
    // fair and cannot serve as a counterexample.
    FlatHierarchy_set_justice(fh, NodeMgr_cons(dn, NodeMgr_find_node(dn, GT, delta, zero), nullptr));
    FlatHierarchy_set_trans(fh, ExprMgr_implies(dx, ExprMgr_not(dx, NodeMgr_find_node(dn, EQUAL, event, timed)),
                                                NodeMgr_find_node(dn, EQUAL, delta, zero)));
    break;
  }
  auto model = (SexpFsm_ptr)DravinTranslateBase_get_dst_model(translation);
  // The hierarchy must be completed before the machine is made from it: its variables are declared
  // against those of the model, then its variables and constants are computed. It is needed no
  // longer once SexpFsm_create has returned.
  dravin_utils_declare_hierarchy_vars(dst, fh, SexpFsm_get_vars(model));
  dravin_translate_utils_calc_var_cons(fh);
  SexpFsm_ptr fair = SexpFsm_create(fh, SexpFsm_get_vars(model));
  FlatHierarchy_destroy(fh);
  // The product is applied in place to its first argument, so it works on a copy. Applying it to
  // the destination model itself would add the fairness condition for every other user of that
  // model.
  self->product = SexpFsm_copy(model);
  SexpFsm_apply_synchronous_product(self->product, fair);
  SexpFsm_destroy(fair);
  // Set only on the path that succeeds, when the product that bmc_call_mc_dst relies on exists.
  self->call_mc_dst = bmc_call_mc_dst;
  return self;
}

/* --------------------------------------------------------------- k-zeno */

int kzeno_call_mc_dst(DravinMcWrapper_ptr base, Prop_ptr prop, void* model, int* bound)
{
  auto self = (KZenoWrap*)base;
  // Unlike the bounded engine, this one checks the property directly on the destination model; the
  // checker brings in what concerns time. The reported bound is again the configured one.
  Prop_set_scalar_sexp_fsm(prop, (SexpFsm_ptr)model);
  *bound = self->bound;
  return DravinKZeno_verify(self->checker, prop, self->compute_cex, self->second, self->bound, self->klive_limit,
                            self->fifth, self->third);
}

void kzeno_finalize(Object_ptr o, void*)
{
  auto self = (KZenoWrap*)o;
  // The flattener is stopped only if this wrapper started it, since one that was already running
  // belongs to someone else. This must precede the base clean-up, because dst_env_of reads the
  // translation stored in the base.
  if (self->own_flattener) CompileFlatten_quit_flattener(dst_env_of(self));
  if (self->checker != nullptr) DravinKZeno_destroy(self->checker);
  dravin_mc_wrapper_deinit(self);
  delete self;
}

KZenoWrap* kzeno_create(DravinTranslateBase_ptr translation, DravinTranslateBase_ptr composite, int model_type,
                        int candidate_mode, bool compute_cex, bool second, int bound, int klive_limit, int fifth,
                        bool third)
{
  auto self = new KZenoWrap();
  dravin_mc_wrap_mono_init(self, translation, model_type);
  // A refused wrapper is destroyed as what it is, too (a k-zeno wrapper
  // refused for step semantics, then destroyed).
  self->finalize = kzeno_finalize;
  // Settings are stored before the tests here, so a refused k-zeno wrapper still holds the values
  // it was given.
  self->compute_cex = compute_cex;
  self->second = second;
  self->bound = bound;
  self->klive_limit = klive_limit;
  self->fifth = fifth;
  self->third = third;
  self->hyb2disc = chain_step(composite, 0);
  if (!self->initialized) return self;
  // Starts from refusal, so that only the last branch, reached when every test has passed,
  // switches the wrapper back on. A test added to the chain then refuses without further code.
  self->initialized = false;
  DravinHyb2DiscOpt_ptr opt = h2d_opt(self->hyb2disc);
  // The second step is null when the chain ends after the hybrid one, and its options are then
  // null as well.
  DravinTranslateBase_ptr a2s = chain_step(composite, 1);
  auto a2s_opt = a2s != nullptr ? (DravinAsync2SyncOpt_ptr)DravinTranslateBase_get_opt(a2s) : nullptr;
  if (model_type != 1) {
    print_error(self, "This algorithm only works if the input model is continuous.\n");
  } else if (DravinHyb2DiscOpt_get_untime_mode(opt) == 2) {
    print_error(self, "KZeno check cannot be applied when using local-time semantic.\n");
  } else if (DravinAsync2SyncOpt_is_step_semantics(a2s_opt)) {
    print_error(self, "KZeno check cannot be applied when using step semantic.\n(use the option \"-m timed\" in "
                      "dravin_untime_network).\n");
  } else if (!DravinHyb2DiscOpt_is_add_time_var(opt)) {
    print_error(self, "KZeno check cannot be applied without a time variable!\n(do NOT use the option \"-n\" in "
                      "dravin_untime_network).\n");
  } else if (!DravinHyb2DiscOpt_is_merge_time_vars(opt)) {
    print_error(self, "KZeno check cannot be applied without merging the time variables.\n(use the option \"-d\" in "
                      "dravin_untime_network).\n");
  } else {
    self->initialized = true;
  }
  if (!self->initialized) return self;
  // The candidates are computed in the source environment of the hybrid step, while the checker
  // works in the destination environment, so each expression has to cross over below.
  TarvoEnv_ptr src = DravinTranslateBase_get_src_env(self->hyb2disc);
  TarvoEnv_ptr dst = dst_env_of(self);
  // The checker flattens in the destination environment: its flattener is
  // started, over a module table that holds only "main", unless it runs.
  TarvoEnv_ptr fdst = dst_env_of(self);
  // The flag's presence is tested before its value is read; a missing flag counts as a flattener
  // that is not running.
  if (!TarvoEnv_has_flag(fdst, kFlattenerInitialized) || !TarvoEnv_get_flag(fdst, kFlattenerInitialized)) {
    auto dn = (NodeMgr_ptr)TarvoEnv_get_value(fdst, ENV_NODE_MGR);
    // parsed_tree is a global that the flattener reads while starting. The user's tree is put
    // aside and must be restored right afterwards, or later code would find a model with nothing
    // but an empty main module.
    node_ptr saved = parsed_tree;
    parsed_tree = NodeMgr_cons(
        dn, NodeMgr_find_node(dn, MODULE, NodeMgr_find_node(dn, MODTYPE, sym_intern(fdst, "main"), nullptr), nullptr),
        nullptr);
    CompileFlatten_init_flattener(fdst);
    parsed_tree = saved;
    self->own_flattener = true;
  }
  DravinLtlBounds_ptr bounds = DravinLtlBounds_create(self->hyb2disc);
  // Suppose the model's constants are 3/2, 2 and 5. Mode 1 then offers 3/2, 5 and 1, because of
  // the integers only the largest is kept, while mode 0 offers just 1.
  Olist_ptr candidates = DravinLtlBounds_compute_bound(bounds, candidate_mode);
  DravinLtlBounds_destroy(bounds);
  Olist_ptr ported = Olist_create();
  for (Oiter it = Olist_first(candidates); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto n = (node_ptr)Oiter_element(it);
    if (opt_verbose_level_gt(OptsHandler_of(src), 1)) {
      StreamMgr_nprint_output(StreamMgr_of(src), (MasterPrinter_ptr)TarvoEnv_get_value(src, ENV_WFF_PRINTER),
                              "Possible value for factor = %N\n", n);
    }
    // Porting rebuilds the expression with the destination's node manager, as nodes of different
    // environments cannot be mixed. Appending keeps the order of the candidates.
    Olist_append(ported, E2E_port_node(src, dst, n));
  }
  Olist_destroy(candidates);
  // The time variable is requested without a process name, which fits the demand above that the
  // time variables be merged into one.
  self->checker = DravinKZeno_create((TruxEnc_ptr)TarvoEnv_get_value(dst, "+<_trux_enc"),
                                     dravin_utils_get_time_var(dst, nullptr), ported);
  Olist_destroy(ported);
  self->call_mc_dst = kzeno_call_mc_dst;
  return self;
}

}  // namespace

DravinMcWrapper_ptr DravinLtlBddWrap_create_from_hreltl(DravinTranslateBase_ptr translation, int model_type)
{
  auto self = new BddWrap();
  // Base initialisation comes first because it fills in the function pointers; called later, it
  // would overwrite the two set here.
  dravin_mc_wrap_mono_init(self, translation, model_type);
  self->call_mc_dst = bdd_call_mc_dst;
  self->finalize = bdd_finalize;
  return self;
}

void DravinLtlBddWrap_destroy(DravinMcWrapper_ptr self) { DravinMcWrapper_destroy(self); }

DravinMcWrapper_ptr DravinLtlBmcWrap_create(DravinTranslateBase_ptr composite, int model_type, int bound, int mode)
{
  // Without an HRELTL step the composite plays both roles: it translates the property and it is
  // the chain whose options are tested.
  return bmc_create(composite, composite, model_type, bound, mode);
}

DravinMcWrapper_ptr DravinLtlBmcWrap_create_from_hreltl(DravinTranslateBase_ptr translation, int model_type, int bound,
                                                        int mode)
{
  return bmc_create(translation, DravinHreltl2Ltl_get_trans_comp(translation), model_type, bound, mode);
}

void DravinLtlBmcWrap_destroy(DravinMcWrapper_ptr self) { DravinMcWrapper_destroy(self); }
// The cast is unchecked, so pass only bounded wrappers. One created with bound 20 and mode 2 but
// refused answers 0 here and 1 for the mode.
int DravinLtlBmcWrap_get_bound(DravinMcWrapper_ptr self) { return ((BmcWrap*)self)->bound; }
int DravinLtlBmcWrap_get_mode(DravinMcWrapper_ptr self) { return ((BmcWrap*)self)->mode; }

DravinMcWrapper_ptr DravinKZenoWrap_create(DravinTranslateBase_ptr composite, int model_type, int candidate_mode,
                                           bool compute_cex, bool second, int bound, int klive_limit, int fifth,
                                           bool third)
{
  return kzeno_create(composite, composite, model_type, candidate_mode, compute_cex, second, bound, klive_limit, fifth,
                      third);
}

DravinMcWrapper_ptr DravinKZenoWrap_create_from_hreltl(DravinTranslateBase_ptr translation, int model_type,
                                                       int candidate_mode, bool compute_cex, bool second, int bound,
                                                       int klive_limit, int fifth, bool third)
{
  // The property goes through the HRELTL step, while the preconditions and candidates come from
  // the hybrid chain inside it.
  return kzeno_create(translation, DravinHreltl2Ltl_get_trans_comp(translation), model_type, candidate_mode,
                      compute_cex, second, bound, klive_limit, fifth, third);
}

void DravinKZenoWrap_destroy(DravinMcWrapper_ptr self) { DravinMcWrapper_destroy(self); }

int DravinKZenoWrap_write_vmt(DravinMcWrapper_ptr self, Prop_ptr prop, FILE* out)
{
  auto w = (KZenoWrap*)self;
  // A wrapper whose preconditions failed has no k-zeno set-up to write.
  if (!w->initialized || w->checker == nullptr) return 1;
  DravinTranslateBase_ptr tr = w->translation;
  // Takes a property of the source model, unlike kzeno_call_mc_dst, which receives one already
  // translated. The translated property is then given the destination model, as in a normal check,
  // before the checker writes it out.
  Prop_ptr dst = DravinTranslateBase_trans_prop(tr, prop);
  if (dst == nullptr) return 1;
  Prop_set_scalar_sexp_fsm(dst, (SexpFsm_ptr)DravinTranslateBase_get_dst_model(tr));
  return DravinKZeno_write_vmt(w->checker, dst, out);
}
