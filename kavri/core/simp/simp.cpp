// The simplification package and its drivers.
#include "kavri/core/simp/simp.h"

#include "kavri/core/simp/fsm/ModelSimplifierExpr.h"
#include "kavri/core/simp/range_red/RangeReducer.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/utils/OrdGroups.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Runs the model simplifier and the range reducer on the machine registered in the environment,
// and checks LTL properties on what comes out. Two drivers create a ModelSimplifierExpr, prepare
// it, feed it assumptions and run its pass, either to hand it back or to register simplified
// properties. Simp_check_ltlspec instead chains whole-machine steps through
// simp_fsm_do_simplifications, builds encodings and a BDD machine over the resulting table, and
// tears them down again. The environment's own machine is read throughout and must not be
// destroyed here.
bool logging(TarvoEnv_ptr env) { return opt_verbose_level_gt(OptsHandler_of(env), 0); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
SexpFsm_ptr model_of(TarvoEnv_ptr env) { return (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM); }

// Each step takes the machine made by the step before. Steps (1, 0) turn the model into A and A
// into B: A is destroyed, `fsm` is left alone and B is returned. An empty list returns `fsm`
// itself, so a caller must compare pointers before destroying the result.
SexpFsm_ptr simp_fsm_do_simplifications(TarvoEnv_ptr env, SexpFsm_ptr fsm, Olist_ptr steps)
{
  SexpFsm_ptr current = fsm;
  int number = 0;
  OLIST_FOREACH(steps, it)
  {
    ++number;
    // The list element is the code itself cast to a pointer, not the address of one.
    const auto code = (intptr_t)Oiter_element(it);
    SexpFsm_ptr next;
    if (code == 1) {
      if (logging(env)) Logger_log(Logger_of(env), "Step %d: Applying model simplification... ", number);
      next = ModelSimplifierExpr_SimplifyModel(current);
    } else if (code == 0) {
      if (logging(env)) Logger_log(Logger_of(env), "Step %d: Applying range reduction... ", number);
      next = Simp_RangeRed_reduce_ranges(current);
    } else {
      // Codes other than 0 and 1 are a caller error: `next` is assigned only in the two branches
      // above.
      UTILS_UNREACHABLE();
    }
    if (logging(env)) Logger_log(Logger_of(env), "done.\n");
    // Intermediate machines go; their tables stay with the properties that
    // may refer to them until the final one is released.
    if (current != fsm) SexpFsm_destroy(current);
    current = next;
  }
  return current;
}

}  // namespace

void Simp_init(TarvoEnv_ptr) {}
void Simp_quit(TarvoEnv_ptr) {}

SexpFsm_ptr Simp_RangeRed_reduce_ranges(SexpFsm_ptr fsm)
{
  RangeRed_ptr r = RangeRed_create(fsm);
  RangeRed_build_language(r);
  RangeRed_build_hierarchy(r);
  // The reduced machine is taken out before the reducer is destroyed, and it is used after the
  // reducer is gone.
  SexpFsm_ptr result = RangeRed_build_reduced_fsm(r);
  RangeRed_destroy(r);
  return result;
}

ModelSimplifierExpr_ptr Simp_write_simplified_model_expr(TarvoEnv_ptr env, Olist_ptr assumptions, Olist_ptr properties,
                                                         bool no_inlining, bool no_defines, bool no_rewriting)
{
  ModelSimplifierExpr_ptr s = ModelSimplifierExpr_create(model_of(env));
  // Options are set before ModelSimplifierExpr_prepare, and the assumptions and properties go in
  // after it but before the pass.
  if (no_defines) ModelSimplifierExpr_disable_defines(s);
  if (no_inlining) ModelSimplifierExpr_disable_defines_inlining(s);
  if (no_rewriting) ModelSimplifierExpr_disable_property_rewriting(s);
  else ModelSimplifierExpr_enable_property_rewriting(s);
  ModelSimplifierExpr_prepare(s);
  if (assumptions != nullptr) {
    OLIST_FOREACH(assumptions, it) ModelSimplifierExpr_add_assumption(s, (node_ptr)Oiter_element(it));
    // Only the list goes here, not its elements; the caller must not touch the list afterwards. A
    // null list means there is nothing to add.
    Olist_destroy(assumptions);
  }
  if (properties != nullptr) {
    OLIST_FOREACH(properties, it) ModelSimplifierExpr_add_property(s, (Prop_ptr)Oiter_element(it));
    Olist_destroy(properties);
  }
  ModelSimplifierExpr_simplify_model(s);
  return s;
}

// Both lists stay with the caller, unlike in Simp_write_simplified_model_expr. The properties are
// not added to the simplifier: each core expression is simplified on its own once the pass has
// run, and the source property is only read.
int Simp_simplify_property(TarvoEnv_ptr env, PropDbAccessor_ptr db, Olist_ptr assumptions, Olist_ptr properties)
{
  ModelSimplifierExpr_ptr s = ModelSimplifierExpr_create(model_of(env));
  ModelSimplifierExpr_prepare(s);
  Logger_ptr log = Logger_of(env);
  if (assumptions != nullptr) {
    OLIST_FOREACH(assumptions, it)
    {
      node_ptr a = (node_ptr)Oiter_element(it);
      if (logging(env)) Logger_nlog(log, printer_of(env), "Adding invariant %N ... \n", a);
      ModelSimplifierExpr_add_assumption(s, a);
    }
  }
  // The assumptions must be in before the pass, and the loop below relies on its result, so this
  // call stands between the two.
  ModelSimplifierExpr_simplify_model(s);
  if (properties != nullptr) {
    OLIST_FOREACH(properties, it)
    {
      auto p = (Prop_ptr)Oiter_element(it);
      node_ptr core = Prop_get_expr_core(p);
      if (logging(env)) {
        // The branch affects logging only: a registered property is reported with its index,
        // another with its type. Both get a new database entry below.
        if (PropDbAccessor_is_prop_registered(db, p)) {
          Logger_nlog(log, printer_of(env), "Simplifying database property '%N' ... \n", core);
          Logger_log(log, "registered at %d index\n", Prop_get_index(p));
        } else {
          Logger_log(log, "Simplifying user %s property '", Prop_get_type_as_string(p));
          Logger_nlog(log, printer_of(env), "%N' ... \n", core);
        }
      }
      node_ptr simplified = ModelSimplifierExpr_simplify_expression(s, core, nullptr);
      // The new property is created over the simplified symbol table, the one that goes with the
      // simplified expression, and keeps the type of the source property.
      const int index = PropDbAccessor_prop_create_and_add(db, ModelSimplifierExpr_get_simplified_symbol_table(s),
                                                           simplified, Prop_get_type(p));
      if (logging(env)) Logger_log(log, "registered at %d index\n", index);
    }
  }
  ModelSimplifierExpr_clean(s);
  ModelSimplifierExpr_destroy(s);
  return 0;
}

int Simp_check_ltlspec(TarvoEnv_ptr env, Prop_ptr prop, Olist_ptr steps)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  auto builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
  const int partition = get_partition_method(opts);
  auto handler = (VarsHandler_ptr)TarvoEnv_get_value(env, ENV_DD_VARS_HANDLER);
  PropDbAccessor_ptr db = PropDbAccessor_of(env);
  SexpFsm_ptr model = model_of(env);
  SexpFsm_ptr fsm = simp_fsm_do_simplifications(env, model, steps);

  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  // The encodings are built on the table of the final machine, not on the environment's, because a
  // step may have made a new table. The boolean encoding comes first, since the BDD encoding is
  // created from it.
  BoolEnc_ptr benc = BoolEnc_create(st);
  BaseEnc_commit_layer(BASE_ENC(benc), "model");
  const char* order = get_input_order_file(opts);
  OrdGroups_ptr groups = order != nullptr ? enc_utils_parse_ordering_file(env, order, benc) : nullptr;
  BddEnc_ptr enc = BddEnc_create(st, benc, handler, groups);
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  BddFsm_ptr bdd = FsmBuilder_create_bdd_fsm(builder, enc, fsm, (TransType)partition);
  SexpFsm_ptr own_sexp = model;
  // The environment may hold no BDD machine. With null here the comparisons below treat the new
  // one as ours to detach and destroy.
  BddFsm_ptr own_bdd = TarvoEnv_has_value(env, ENV_BDD_FSM) ? (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM) : nullptr;

  // Ltl_CheckLtlSpec is given only the property, so both machines are attached to it first.
  auto check = [&](Prop_ptr p) {
    Prop_set_scalar_sexp_fsm(p, fsm);
    Prop_set_bdd_fsm(p, bdd);
    Ltl_CheckLtlSpec(env, p);
    // No property keeps a machine that is about to go.
    if (fsm != own_sexp) Prop_set_scalar_sexp_fsm(p, nullptr);
    if (bdd != own_bdd) Prop_set_bdd_fsm(p, nullptr);
  };
  if (prop != nullptr) {
    check(prop);
  } else {
    int first = -1, last = -1;
    ProblemDbAccessor_get_indices_range(PROBLEM_DB_ACCESSOR(db), &first, &last);
    // The range includes `last`: 0 and 2 visit 0, 1 and 2. If `first` is still -1 the loop does
    // not start. The status is read on each visit, so properties already decided are skipped.
    for (int i = first; first >= 0 && i <= last; ++i) {
      Prop_ptr p = PropDbAccessor_get_prop_at_index(db, i);
      if (p != nullptr && Prop_get_status(p) == Prop_Unchecked) check(p);
    }
  }

  // Teardown runs against the order of construction: the machine, the layers, the BDD encoding,
  // and then the boolean encoding it was created from.
  if (bdd != own_bdd) BddFsm_destroy(bdd);
  BaseEnc_remove_layer(BASE_ENC(enc), "model");
  BaseEnc_remove_layer(BASE_ENC(benc), "model");
  BddEnc_destroy(enc);
  BoolEnc_destroy(benc);
  // When no step produced a new machine, machine and table belong to the environment and must
  // stay. Otherwise both go, using the `st` fetched earlier because the destroyed machine can no
  // longer be asked for it.
  if (fsm == model) return 0;
  SexpFsm_destroy(fsm);
  SymbTable_destroy(st);
  return 0;
}
