// Safety LTL to invariant (see ic3Ltl2Invar.h).
#include "kavri/core/ic3/ic3Ltl2Invar.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"

namespace {

// Whether the formula has an eventuality under the given polarity
// (true: positive).
bool ltl2invar_is_cosafety_rec(node_ptr n, bool positive)
{
  if (n == nullptr) return false;
  const int t = node_get_type(n);
  if (positive && (t == OP_FUTURE || t == UNTIL)) return true;
  if (!positive && (t == OP_GLOBAL || t == RELEASES)) return true;
  if (node_is_leaf(n) || t == ATOM || t == DOT || t == ARRAY || t == BIT || t == NUMBER) return false;
  switch (t) {
    case IMPLIES:
      return ltl2invar_is_cosafety_rec(car(n), !positive) || ltl2invar_is_cosafety_rec(cdr(n), positive);
    case IFF:
      return ltl2invar_is_cosafety_rec(car(n), true) || ltl2invar_is_cosafety_rec(car(n), false) || ltl2invar_is_cosafety_rec(cdr(n), true) ||
             ltl2invar_is_cosafety_rec(cdr(n), false);
    case NOT:
      return ltl2invar_is_cosafety_rec(car(n), !positive);
    case RELEASES:
      return ltl2invar_is_cosafety_rec(car(n), true) || ltl2invar_is_cosafety_rec(cdr(n), true);
    case OP_GLOBAL:
      return ltl2invar_is_cosafety_rec(car(n), true);
    default:
      return ltl2invar_is_cosafety_rec(car(n), positive) || ltl2invar_is_cosafety_rec(cdr(n), positive);
  }
}

}  // namespace

bool Ltl2Invar_is_cosafety_prop(TarvoEnv_ptr, Prop_ptr prop)
{
  node_ptr f = Prop_get_expr_core(prop);
  if (f == nullptr) return false;
  return ltl2invar_is_cosafety_rec(f, true);
}

Prop_ptr Ltl2Invar_safetyltl2invar(TarvoEnv_ptr env, Prop_ptr prop, BddEnc_ptr enc)
{
  if (Prop_get_type(prop) != Prop_Ltl || Ltl2Invar_is_cosafety_prop(env, prop)) return prop;
  // The construction reads the model's BDD machine: one is made for it
  // when the environment has none, and goes afterwards.
  BddFsm_ptr made = nullptr;
  if (!TarvoEnv_has_value(env, ENV_BDD_FSM)) {
    auto sexp = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
    auto builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
    if (sexp == nullptr || builder == nullptr || enc == nullptr) return prop;
    made = FsmBuilder_create_bdd_fsm(builder, enc, sexp, (TransType)get_partition_method(OptsHandler_of(env)));
    TarvoEnv_set_value(env, ENV_BDD_FSM, made);
  }
  Prop_ptr inv = nullptr;
  // The construction stays: its tableau layer holds the variables the
  // invariant and its machines read.
  Ltl_StructCheckLtlSpec_ptr tableau = Ltl_StructCheckLtlSpec_create(env, prop);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    Ltl_StructCheckLtlSpec_build(tableau, true);
    inv = Prop_create_partial(env, Ltl_StructCheckLtlSpec_get_outspec(tableau), Prop_Invar);
    Prop_set_bdd_fsm(inv, Ltl_StructCheckLtlSpec_get_fsm(tableau));
    // The construction's boolean machine is the tableau's alone; the
    // model's machine is put in product with it, so that the engines that
    // read the boolean machine see the model's constraints too.
    BoolSexpFsm_ptr product = BoolSexpFsm_copy((BoolSexpFsm_ptr)Ltl_StructCheckLtlSpec_get_sexp_fsm(tableau));
    if (Prop_get_bool_sexp_fsm(prop) == nullptr) Prop_compute_ground_sexp_fsm(env, prop);
    BoolSexpFsm_ptr model = Prop_get_bool_sexp_fsm(prop);
    if (model == nullptr && TarvoEnv_has_value(env, ENV_BOOL_FSM)) model = (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM);
    if (model != nullptr) SexpFsm_apply_synchronous_product(SEXP_FSM(product), SEXP_FSM(model));
    Prop_set_bool_sexp_fsm(inv, product);
    BoolSexpFsm_destroy(product);
  });
  if (made != nullptr) {
    TarvoEnv_remove_value(env, ENV_BDD_FSM);
    BddFsm_destroy(made);
  }
  if (!ok) {
    if (inv != nullptr) Prop_destroy(inv);
    return prop;
  }
  return inv;
}
