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
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  // Inputs and next values under temporal operators need monitors first:
  // such properties stay LTL.
  if (Prop_needs_rewriting(st, prop)) return prop;
  SexpFsm_ptr model = Prop_get_scalar_sexp_fsm(prop);
  if (model == nullptr) model = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  auto builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
  if (model == nullptr || enc == nullptr) return prop;
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr formula = Compile_FlattenSexpExpandDefine(st, Prop_get_expr_core(prop), nullptr);
  node_ptr context = nullptr;
  if (formula != nullptr && node_get_type(formula) == CONTEXT) {
    context = car(formula);
    formula = cdr(formula);
  }
  // The tableau of the negated property, in a layer of its own that stays
  // with the symbol table (the invariant's machines read its variables).
  SymbLayer_ptr layer = SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_BOTTOM);
  if (!SymbTable_layer_class_exists(st, "Artifacts Class")) SymbTable_create_layer_class(st, "Artifacts Class");
  SymbTable_layer_add_to_class(st, SymbLayer_get_name(layer), "Artifacts Class");
  FlatHierarchy_ptr h = FlatHierarchy_create(st);
  node_ptr bad_free = nullptr;
  Ltl_spec_to_hierarchy_safety(env, ExprMgr_not(em, formula), context, safetyltl2smv, layer, h, &bad_free);
  if (FlatHierarchy_get_ltlspec(h) != nullptr || bad_free == nullptr) {
    FlatHierarchy_destroy(h);
    SymbTable_layer_remove_from_class(st, SymbLayer_get_name(layer), "Artifacts Class");
    SymbTable_remove_layer(st, layer);
    return prop;
  }
  const char* name = SymbLayer_get_name(layer);
  BaseEnc_commit_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc))), name);
  BaseEnc_commit_layer(BASE_ENC(enc), name);
  // The product of the model with the tableau; the property fails exactly
  // when a reachable state of the product has discharged every obligation
  // of the negated formula (no tableau variable true).
  SexpFsm_ptr tab = SexpFsm_create(h, FlatHierarchy_get_vars(h));
  SexpFsm_ptr product = SexpFsm_copy(model);
  SexpFsm_apply_synchronous_product(product, tab);
  SexpFsm_destroy(tab);
  FlatHierarchy_destroy(h);
  Prop_ptr inv = Prop_create_partial(env, bad_free, Prop_Invar);
  Prop_set_scalar_sexp_fsm(inv, product);
  BoolSexpFsm_ptr bfsm = BoolSexpFsm_create_from_scalar_fsm(product, enc, layer);
  Prop_set_bool_sexp_fsm(inv, bfsm);
  BoolSexpFsm_destroy(bfsm);
  if (builder != nullptr) {
    BddFsm_ptr bdd = FsmBuilder_create_bdd_fsm(builder, enc, product, (TransType)get_partition_method(OptsHandler_of(env)));
    Prop_set_bdd_fsm(inv, bdd);
    BddFsm_destroy(bdd);
  }
  SexpFsm_destroy(product);
  return inv;
}
