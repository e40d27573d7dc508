#include "rilm/core/sa/saParam.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "dravin/core/reqan/ReqanProxy.h"
#include "kavri/core/reqan/reqan.h"
#include "rilm/core/sa/ft/ftBuild.h"
#include "rilm/core/sa/saUtils.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

const char* const kParamLayer = "_sa_param_layer_";

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

SymbTable_ptr table_of(TarvoEnv_ptr env)
{
  auto enc = (BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  if (enc != nullptr) return BaseEnc_get_symb_table(enc);
  return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
}


}  // namespace

SymbLayer_ptr create_param_list(TarvoEnv_ptr env, node_ptr faults, bool two_params, Olist_ptr* params, hash_ptr* map)
{
  SymbTable_ptr st = table_of(env);
  ExprMgr_ptr exprs = exprs_of(env);
  SymbLayer_ptr layer = SymbTable_create_layer(st, kParamLayer, SYMB_LAYER_POS_BOTTOM);
  SymbTable_layer_add_to_class(st, kParamLayer, "Model Class");
  *params = Olist_create();
  *map = new_assoc();
  for (node_ptr l = faults; l != nullptr; l = cdr(l)) {
    node_ptr f = car(l);
    node_ptr d = SymbTable_get_fresh_symbol_name(st, "sa_param_fault_disabled");
    SymbLayer_declare_frozen_var(layer, d, SymbTablePkg_boolean_type(env));
    Olist_append(*params, d);
    insert_assoc(*map, d, ExprMgr_not(exprs, f));
    if (two_params) {
      node_ptr h = SymbTable_get_fresh_symbol_name(st, "sa_param_fault_happened");
      SymbLayer_declare_frozen_var(layer, h, SymbTablePkg_boolean_type(env));
      Olist_append(*params, h);
      insert_assoc(*map, h, f);
    }
  }
  return layer;
}

Prop_ptr create_tle_property(TarvoEnv_ptr env, Prop_ptr prop, bool wrap, bool two_params, node_ptr faults,
                             Olist_ptr params)
{
  ExprMgr_ptr exprs = exprs_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  const PropType type = Prop_get_type(prop);
  node_ptr constraints = ExprMgr_true(exprs);
  Oiter p = Olist_first(params);
  for (node_ptr l = faults; l != nullptr && !Oiter_is_end(p); l = cdr(l)) {
    node_ptr f = car(l);
    auto d = (node_ptr)Oiter_element(p);
    p = Oiter_next(p);
    node_ptr block = ExprMgr_implies(exprs, f, ExprMgr_not(exprs, d));
    if (wrap && type != Prop_Invar) block = NodeMgr_find_node(nodes, OP_GLOBAL, block, nullptr);
    if (two_params && !Oiter_is_end(p)) {
      auto h = (node_ptr)Oiter_element(p);
      p = Oiter_next(p);
      block = ExprMgr_and(exprs, block, ExprMgr_implies(exprs, h, f));
      block = ExprMgr_and(exprs, block, ExprMgr_xor(exprs, d, h));
    }
    constraints = ExprMgr_and(exprs, constraints, block);
  }
  node_ptr formula = ExprMgr_implies(exprs, constraints, ExprMgr_not(exprs, Prop_get_expr_core(prop)));
  Prop_ptr tle = Prop_create_partial(env, formula, type);
  Prop_set_scalar_sexp_fsm(tle, Prop_get_scalar_sexp_fsm(prop));
  Prop_set_bool_sexp_fsm(tle, Prop_get_bool_sexp_fsm(prop));
  return tle;
}

node_ptr param_region_to_hvar(TarvoEnv_ptr env, node_ptr region, hash_ptr map)
{
  if (region == nullptr) return nullptr;
  ExprMgr_ptr exprs = exprs_of(env);
  if (ExprMgr_is_true(exprs, region)) return ExprMgr_false(exprs);
  if (ExprMgr_is_false(exprs, region)) return ExprMgr_true(exprs);
  const int t = node_get_type(region);
  if (t == DOT) {
    auto mapped = (node_ptr)find_assoc(map, region);
    return mapped != nullptr ? mapped : region;
  }
  if (t == NUMBER || t == ATOM || t == ARRAY || t == BIT) return region;
  NodeMgr_ptr nodes = nodes_of(env);
  if (car(region) != nullptr && cdr(region) == nullptr) {
    return NodeMgr_find_node(nodes, t, param_region_to_hvar(env, car(region), map), nullptr);
  }
  if (car(region) != nullptr && cdr(region) != nullptr) {
    return NodeMgr_find_node(nodes, t, param_region_to_hvar(env, car(region), map),
                             param_region_to_hvar(env, cdr(region), map));
  }
  return region;
}

namespace {

}  // namespace

node_ptr translate_param_to_hvar_region(TarvoEnv_ptr env, node_ptr region, hash_ptr map)
{
  ExprMgr_ptr exprs = exprs_of(env);
  const int t = node_get_type(region);
  switch (t) {
    case TRUEEXP: return ExprMgr_false(exprs);
    case FALSEEXP: return ExprMgr_true(exprs);
    case NOT: return ExprMgr_not(exprs, translate_param_to_hvar_region(env, car(region), map));
    case AND:
      return ExprMgr_or(exprs, translate_param_to_hvar_region(env, car(region), map),
                        translate_param_to_hvar_region(env, cdr(region), map));
    case OR:
      return ExprMgr_and(exprs, translate_param_to_hvar_region(env, car(region), map),
                         translate_param_to_hvar_region(env, cdr(region), map));
    default: {
      auto mapped = (node_ptr)find_assoc(map, region);
      if (mapped == nullptr) Utils_unreachable_code(__FILE__, __LINE__, "translate_param_to_hvar_region");
      return ExprMgr_not(exprs, mapped);
    }
  }
}

node_ptr compute_param_region(TarvoEnv_ptr env, Prop_ptr, node_ptr, bool, int, bool smt, bool, bool,
                              SaParamCallbackData*)
{
  // The region would come from parameter synthesis; it gives none here.
  if (!Reqan_param_region_is_available(smt)) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: the parameter synthesis engine is not available in this version\n");
    return nullptr;
  }
  return nullptr;
}

node_ptr ComputeFaultTreeAsRegion(TarvoEnv_ptr env, Prop_ptr prop, node_ptr faults, bool ignored, bool two_params,
                                  int limit)
{
  return compute_param_region(env, prop, faults, two_params, limit, true, false, ignored, nullptr);
}

node_ptr ComputeFaultsDeps_DPARAM(TarvoEnv_ptr env, node_ptr event, int, SaFaultPredicate pred, ReqanProxy_ptr proxy,
                                  int algorithm)
{
  ExprMgr_ptr exprs = exprs_of(env);
  Prop_ptr prop = Prop_create_partial(env, event, Prop_Ltl);
  node_ptr faults = ComputeVariableListExpr(env, event, pred, nullptr);
  Olist_ptr params = nullptr;
  hash_ptr map = nullptr;
  SymbLayer_ptr layer = create_param_list(env, faults, false, &params, &map);
  const bool smt = algorithm == REQAN_PROXY_ALG_SMT_BMC || algorithm == REQAN_PROXY_ALG_SMT_IC3;
  Prop_ptr tle = nullptr;
  Set_t set = nullptr;
  node_ptr result = nullptr;
  auto cleanup = [&] {
    if (set != nullptr) Set_ReleaseSet(set);
    if (tle != nullptr) Prop_destroy(tle);
    Olist_destroy(params);
    free_assoc(map);
    Prop_destroy(prop);
    if (proxy != nullptr) ReqanProxy_reset(proxy);
    // The reset dropped the encodings that held the parameter layer; the
    // layer leaves the symbol table too, so that the caller can set the
    // proxy up again over its own model (and call this again).
    SymbTable_remove_layer(table_of(env), layer);
  };
  try {
    ReqanProxy_set_up(proxy, smt ? REQAN_PROXY_LAYER_SMT : REQAN_PROXY_LAYER_SAT);
    tle = create_tle_property(env, prop, false, false, faults, params);
    set = Set_MakeSingleton(tle);
    node_ptr region = ReqanProxy_get_param_region(proxy, set, params, algorithm);
    node_ptr r = param_region_to_hvar(env, region, map);
    if (r == nullptr || ExprMgr_is_true(exprs, r) || ExprMgr_is_false(exprs, r)) {
      result = r;
    } else {
      auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
      DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
      add_handle na = BddEnc_expr_to_add(enc, ExprMgr_not(exprs, r), nullptr);
      Set_t primes = compute_primes(enc, na);
      add_free(dd, na);
      result = ExprMgr_false(exprs);
      for (Set_Iterator_t it = Set_GetFirstIter(primes); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
        auto p = (add_handle)Set_GetMember(primes, it);
        result = ExprMgr_or(exprs, result, BddEnc_add_to_expr(enc, p, nullptr));
        add_free(dd, p);
      }
      Set_ReleaseSet(primes);
    }
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
  return result;
}
