/*
 * Finds the fault combinations that lead to an event by parameter synthesis. Each fault gets a
 * boolean parameter that disables it, and the event is turned into a property saying that it
 * cannot happen while the disabled faults stay absent. An engine returns the region of parameter
 * values for which this holds; its complement, rewritten over the faults, is the answer.
 * compute_param_region runs the engine directly, optionally reporting cut sets through callbacks,
 * while ComputeFaultsDeps_DPARAM goes through a proxy and reduces the answer to prime implicants.
 * In both, the parameters must be declared before the property is built, and temporary objects are
 * released once the result no longer needs them.
 */
#include "rilm/core/sa/saParam.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "dravin/core/reqan/ReqanProxy.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/psynth/psynth.h"
#include "kavri/core/reqan/reqan.h"
#include "rilm/core/sa/ft/ftBuild.h"
#include "rilm/core/sa/saFtParam.h"
#include "rilm/core/sa/saUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Creation, commits and removal all find the layer by this one name, so compute_param_region takes
// it out again before returning.
const char* const kParamLayer = "_sa_param_layer_";

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// The BDD encoder's table is preferred because compute_param_region commits the parameter layer to
// that encoder and later removes it from that table; the layer has to be declared there.
SymbTable_ptr table_of(TarvoEnv_ptr env)
{
  auto enc = (BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  if (enc != nullptr) return BaseEnc_get_symb_table(enc);
  return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
}


}  // namespace

namespace {

// The order of `params` is a contract with create_tle_property: d1, d2, ... with one parameter per
// fault, or d1, h1, d2, h2, ... with two. The caller owns the list and the map and frees both.
SymbLayer_ptr create_param_list_in(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr faults, bool two_params,
                                   Olist_ptr* params, hash_ptr* map)
{
  ExprMgr_ptr exprs = exprs_of(env);
  SymbLayer_ptr layer = SymbTable_create_layer(st, kParamLayer, SYMB_LAYER_POS_BOTTOM);
  SymbTable_layer_add_to_class(st, kParamLayer, "Model Class");
  *params = Olist_create();
  *map = new_assoc();
  for (node_ptr l = faults; l != nullptr; l = cdr(l)) {
    node_ptr f = car(l);
    node_ptr d = SymbTable_get_fresh_symbol_name(st, "sa_param_fault_disabled");
    // A frozen variable keeps its initial value along a path, so a parameter stands for one choice
    // that holds for the whole run.
    SymbLayer_declare_frozen_var(layer, d, SymbTablePkg_boolean_type(env));
    Olist_append(*params, d);
    // The map gives what a parameter says about its fault: a true d means the fault is absent, a
    // true h below means it is present.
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

}  // namespace

SymbLayer_ptr create_param_list(TarvoEnv_ptr env, node_ptr faults, bool two_params, Olist_ptr* params, hash_ptr* map)
{
  return create_param_list_in(env, table_of(env), faults, two_params, params, map);
}

// Builds "constraints imply not event". For faults f1 and f2 of an LTL property with wrap it is
// G(f1 -> !d1) & G(f2 -> !d2) -> !event, which holds on all paths exactly for the parameter values
// under which the event cannot happen. The caller destroys the returned property.
Prop_ptr create_tle_property(TarvoEnv_ptr env, Prop_ptr prop, bool wrap, bool two_params, node_ptr faults,
                             Olist_ptr params)
{
  ExprMgr_ptr exprs = exprs_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  const PropType type = Prop_get_type(prop);
  node_ptr constraints = ExprMgr_true(exprs);
  Oiter p = Olist_first(params);
  // Faults and parameters advance in step, so `two_params` must match the value used to create the
  // list; otherwise parameters would be paired with the wrong faults.
  for (node_ptr l = faults; l != nullptr && !Oiter_is_end(p); l = cdr(l)) {
    node_ptr f = car(l);
    auto d = (node_ptr)Oiter_element(p);
    p = Oiter_next(p);
    node_ptr block = ExprMgr_implies(exprs, f, ExprMgr_not(exprs, d));
    // An invariant is a formula over single states, so no temporal operator may be put into it.
    if (wrap && type != Prop_Invar) block = NodeMgr_find_node(nodes, OP_GLOBAL, block, nullptr);
    if (two_params && !Oiter_is_end(p)) {
      auto h = (node_ptr)Oiter_element(p);
      p = Oiter_next(p);
      // These two parts are joined after the wrapping and so stay outside the G. The xor makes h
      // the opposite of d; values with d equal to h falsify the premise and satisfy the formula
      // trivially.
      block = ExprMgr_and(exprs, block, ExprMgr_implies(exprs, h, f));
      block = ExprMgr_and(exprs, block, ExprMgr_xor(exprs, d, h));
    }
    constraints = ExprMgr_and(exprs, constraints, block);
  }
  node_ptr formula = ExprMgr_implies(exprs, constraints, ExprMgr_not(exprs, Prop_get_expr_core(prop)));
  Prop_ptr tle = Prop_create_partial(env, formula, type);
  // The new property is checked against the same state machines as the original one.
  Prop_set_scalar_sexp_fsm(tle, Prop_get_scalar_sexp_fsm(prop));
  Prop_set_bool_sexp_fsm(tle, Prop_get_bool_sexp_fsm(prop));
  return tle;
}

// Replaces parameters by their mapped expressions and keeps the operators: d1 | d2 becomes !f1 |
// !f2, which still describes where the event cannot happen. Only a constant region comes back
// already complemented (TRUE gives FALSE), so the caller must negate every other result itself.
node_ptr param_region_to_hvar(TarvoEnv_ptr env, node_ptr region, hash_ptr map)
{
  if (region == nullptr) return nullptr;
  ExprMgr_ptr exprs = exprs_of(env);
  if (ExprMgr_is_true(exprs, region)) return ExprMgr_false(exprs);
  if (ExprMgr_is_false(exprs, region)) return ExprMgr_true(exprs);
  const int t = node_get_type(region);
  // A qualified name is looked up as a whole and its parts are not entered. A name that is not in
  // the map is kept as it is.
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

bool verbose_above(TarvoEnv_ptr env, int level) { return opt_verbose_level_gt(OptsHandler_of(env), level); }

// The region in negation normal form: an iterative post-order walk over
// (node, polarity) pairs, memoised on the pair. AND and OR swap under a
// negation, NOT flips the polarity, any other node is a leaf (kept, or
// negated under a negative polarity).
node_ptr region_to_nnf(TarvoEnv_ptr env, node_ptr region)
{
  ExprMgr_ptr exprs = exprs_of(env);
  using Key = std::pair<node_ptr, bool>;
  struct KeyHash {
    size_t operator()(const Key& k) const { return std::hash<node_ptr>()(k.first) * 2 + (k.second ? 1 : 0); }
  };
  std::unordered_map<Key, node_ptr, KeyHash> done;
  struct Frame {
    node_ptr n;
    bool positive;
    bool expanded;
  };
  std::vector<Frame> stack{{region, true, false}};
  while (!stack.empty()) {
    // `top` refers into the vector, and a push may move the elements. Everything needed after a
    // push is therefore copied out beforehand.
    Frame& top = stack.back();
    const Key key(top.n, top.positive);
    // A shared subformula can be on the stack more than once; later copies are dropped here once
    // the first has a result.
    if (done.count(key) != 0) {
      stack.pop_back();
      continue;
    }
    const int t = node_get_type(top.n);
    if (t == NOT) {
      // The first visit pushes the operand with the opposite polarity; the second finds its result
      // and takes it over, so no NOT node is built here.
      const Key child(car(top.n), !top.positive);
      auto hit = done.find(child);
      if (hit != done.end()) {
        done[key] = hit->second;
        stack.pop_back();
      } else {
        stack.push_back({child.first, child.second, false});
      }
      continue;
    }
    if (t == AND || t == OR) {
      const Key left(car(top.n), top.positive), right(cdr(top.n), top.positive);
      if (!top.expanded) {
        top.expanded = true;
        const Frame copy = top;
        // Both operands go above their parent, so when the parent is on top again their results
        // exist and the lookups with at() succeed.
        stack.push_back({right.first, right.second, false});
        stack.push_back({left.first, left.second, false});
        (void)copy;
        continue;
      }
      node_ptr a = done.at(left), b = done.at(right);
      // For !(d1 & d2) the AND is met with negative polarity, the comparison is false, and the
      // result is !d1 | !d2. An OR with negative polarity makes it true and gives a conjunction.
      const bool conjunction = (t == AND) == top.positive;
      done[key] = conjunction ? ExprMgr_and(exprs, a, b) : ExprMgr_or(exprs, a, b);
      stack.pop_back();
      continue;
    }
    done[key] = top.positive ? top.n : ExprMgr_not(exprs, top.n);
    stack.pop_back();
  }
  return done.at(Key(region, true));
}

// The translation of a region in negation normal form, memoised on shared
// subformulas.
node_ptr translate_memo(TarvoEnv_ptr env, node_ptr region, hash_ptr map, std::unordered_map<node_ptr, node_ptr>& memo)
{
  auto hit = memo.find(region);
  if (hit != memo.end()) return hit->second;
  ExprMgr_ptr exprs = exprs_of(env);
  node_ptr r = nullptr;
  // Builds the complement of the region while moving from parameters to faults, hence the swapped
  // constants and the exchange of AND and OR. With d1 mapped to !f1 and d2 to !f2, the region d1 |
  // d2 becomes f1 & f2: the event needs both faults.
  switch (node_get_type(region)) {
    case TRUEEXP: r = ExprMgr_false(exprs); break;
    case FALSEEXP: r = ExprMgr_true(exprs); break;
    case NOT: r = ExprMgr_not(exprs, translate_memo(env, car(region), map, memo)); break;
    case AND:
      r = ExprMgr_or(exprs, translate_memo(env, car(region), map, memo), translate_memo(env, cdr(region), map, memo));
      break;
    case OR:
      r = ExprMgr_and(exprs, translate_memo(env, car(region), map, memo), translate_memo(env, cdr(region), map, memo));
      break;
    default: {
      auto mapped = (node_ptr)find_assoc(map, region);
      // Any other node has to be a parameter from the map; an unmapped one is treated as an
      // internal error.
      if (mapped == nullptr) Utils_unreachable_code(__FILE__, __LINE__, "translate_param_to_hvar_region");
      r = ExprMgr_not(exprs, mapped);
    }
  }
  memo[region] = r;
  return r;
}

// The parameter-synthesis engine's region callback: the literals of one
// minimal bad valuation.
bool region_callback_adapter(Olist_ptr literals, void* data)
{
  std::vector<node_ptr> lits;
  for (Oiter it = Olist_first(literals); !Oiter_is_end(it); it = Oiter_next(it)) {
    lits.push_back((node_ptr)Oiter_element(it));
  }
  return param_region_callback(lits, (SaParamCallbackData*)data);
}

bool layer_callback_adapter(int layer, void* data) { return param_layer_callback(layer, (SaParamCallbackData*)data); }

double seconds(long ms) { return (double)ms / 1000.0; }

}  // namespace

node_ptr translate_param_to_hvar_region(TarvoEnv_ptr env, node_ptr region, hash_ptr map)
{
  std::unordered_map<node_ptr, node_ptr> memo;
  return translate_memo(env, region, map, memo);
}

// Returns the fault combinations as one expression, or null when the engine yields no region. With
// `callbacks`, cut sets are also reported during the run. An exception from the synthesis is
// passed on after the cleanup.
node_ptr compute_param_region(TarvoEnv_ptr env, Prop_ptr prop, node_ptr faults, bool two_params, int limit, bool smt,
                              bool forced_engine, bool, SaParamCallbackData* callbacks)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  auto bool_enc = (BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(bdd_enc));
  const long start = util_cpu_time();
  if (verbose_above(env, 1)) {
    StreamMgr_print_output(streams, "Computing parameter region...");
    StreamMgr_flush_streams(streams);
  }
  Olist_ptr params = nullptr;
  hash_ptr map = nullptr;
  SymbLayer_ptr layer = create_param_list(env, faults, two_params, &params, &map);
  (void)layer;
  // The boolean encoder gets the layer before the BDD encoder, and the cleanup removes it in the
  // opposite order.
  BaseEnc_commit_layer(bool_enc, kParamLayer);
  BaseEnc_commit_layer(BASE_ENC(bdd_enc), kParamLayer);
  // The bounded engines encode over the SMT encoder or the boolean
  // expression encoder, whichever the route uses.
  BaseEnc_ptr bmc_enc = nullptr;
  if (smt) {
    bmc_enc = (BaseEnc_ptr)Trux_get_trux_encoding(env);
  } else if (TarvoEnv_has_value(env, ENV_BE_ENCODER)) {
    bmc_enc = (BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER);
  }
  // The layer may already have reached this encoder, so it is committed only if it is not there
  // yet.
  if (bmc_enc != nullptr && !BaseEnc_layer_occurs(bmc_enc, kParamLayer)) BaseEnc_commit_layer(bmc_enc, kParamLayer);
  Prop_ptr tle = nullptr;
  PSynthProblem_ptr problem = nullptr;
  long synthesis = 0, translation = 0;
  node_ptr result = nullptr;
  // Shared by the normal and the throwing path, so it tests for objects not created yet. The
  // problem and the property go before the parameters they use, and the layer leaves the encoders
  // before it leaves the symbol table.
  auto cleanup = [&] {
    if (problem != nullptr) PSynthProblem_destroy(problem);
    if (tle != nullptr) Prop_destroy(tle);
    Olist_destroy(params);
    free_assoc(map);
    // The map has just been freed while the callback data lives on, so the pointer must not stay
    // behind.
    if (callbacks != nullptr) callbacks->param_map = nullptr;
    if (bmc_enc != nullptr && BaseEnc_layer_occurs(bmc_enc, kParamLayer)) BaseEnc_remove_layer(bmc_enc, kParamLayer);
    if (BaseEnc_layer_occurs(BASE_ENC(bdd_enc), kParamLayer)) BaseEnc_remove_layer(BASE_ENC(bdd_enc), kParamLayer);
    if (BaseEnc_layer_occurs(bool_enc, kParamLayer)) BaseEnc_remove_layer(bool_enc, kParamLayer);
    if (SymbTable_get_layer(st, kParamLayer) != nullptr) SymbTable_remove_layer(st, SymbTable_get_layer(st, kParamLayer));
    if (verbose_above(env, 1)) {
      StreamMgr_print_output(streams, "DONE (total: %.2f, param: %.2f, bdd: %.2f)\n", seconds(util_cpu_time() - start),
                             seconds(synthesis), seconds(translation));
      StreamMgr_flush_streams(streams);
    }
  };
  try {
    tle = create_tle_property(env, prop, true, two_params, faults, params);
    const bool ltl = Prop_get_type(prop) == Prop_Ltl;
    int engine = smt ? 1 : 0;
    // An LTL property gets the same engine as a forced choice, whatever `forced_engine` says.
    if (forced_engine || ltl) engine = smt ? 5 : 3;
    PSynthOptions options;
    PSynth_init_options(&options);
    options.engine = engine;
    options.bmc_enabled = true;
    options.atmost = limit;
    // Universal quantifier; negative monotonicity: the counted parameters
    // are the false ones (the enabled faults), so the smallest cut sets come
    // first.
    problem = PSynthProblem_create(env, nullptr, nullptr, params, 0, 2, tle, 2, nullptr);
    const long before = util_cpu_time();
    if (callbacks != nullptr) {
      // Set before solving starts, because the region callback receives parameter literals and
      // runs inside the solve call. The pointer is valid only until the cleanup.
      callbacks->param_map = map;
      PSynthCallbacks cbs{region_callback_adapter, layer_callback_adapter, callbacks};
      PSynth_resolve_problem_w_callbacks(problem, &options, &cbs);
      if (!callbacks->layer_seen) report_layers_after_enumeration(callbacks);
    } else {
      PSynth_resolve_problem(problem, &options);
    }
    node_ptr region = PSynthProblem_get_region(problem);
    synthesis = util_cpu_time() - before;
    if (region != nullptr) {
      const long t0 = util_cpu_time();
      // Normal form comes first, so that negations end up directly on parameters. The translation
      // has to finish before the cleanup frees the map; its result speaks of faults alone and so
      // outlives the parameter layer.
      result = translate_param_to_hvar_region(env, region_to_nnf(env, region), map);
      translation = util_cpu_time() - t0;
    }
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
  return result;
}

// Uses the SMT route without callbacks, so the answer comes back as a single expression. `ignored`
// has no effect on it.
node_ptr ComputeFaultTreeAsRegion(TarvoEnv_ptr env, Prop_ptr prop, node_ptr faults, bool ignored, bool two_params,
                                  int limit)
{
  return compute_param_region(env, prop, faults, two_params, limit, true, false, ignored, nullptr);
}

// Returns a disjunction of minimal fault combinations, a constant, or null when there is no
// region. The event is handled as an LTL property, so the constraints built from it are placed
// under G.
node_ptr ComputeFaultsDeps_DPARAM(TarvoEnv_ptr env, node_ptr event, int, SaFaultPredicate pred, ReqanProxy_ptr proxy,
                                  int algorithm)
{
  ExprMgr_ptr exprs = exprs_of(env);
  Prop_ptr prop = Prop_create_partial(env, event, Prop_Ltl);
  // The parameters belong to the problem the proxy sets up.
  SymbTable_ptr st = proxy != nullptr ? ReqanProxy_get_symb_table(proxy) : table_of(env);
  // Faults read through defines are faults of the event too: one left
  // without its parameter would be free, and the event would seem to happen
  // with every fault disabled (the event F bad with bad := f1 & f2 & x would
  // give TRUE in place of the one cut set {f1, f2}).
  node_ptr expanded = event;
  if (st != nullptr) {
    ErrorMgr_protect(ErrorMgr_of(env), [&] { expanded = Compile_FlattenSexpExpandDefine(st, event, nullptr); });
  }
  node_ptr faults = ComputeVariableListExpr(env, expanded, pred, nullptr);
  Olist_ptr params = nullptr;
  hash_ptr map = nullptr;
  create_param_list_in(env, st, faults, false, &params, &map);
  // The SMT region engines (bounded and k-liveness) run on the SMT layer,
  // every other code on the SAT layer.
  const bool smt = algorithm == REQAN_PROXY_ALG_SMT_BMC || algorithm == REQAN_PROXY_ALG_SMT_IC3;
  Prop_ptr tle = nullptr;
  Set_t set = nullptr;
  node_ptr result = nullptr;
  // The set refers to the property and is released before it. The fault list is freed here as
  // well, since it was collected for this call.
  auto cleanup = [&] {
    if (set != nullptr) Set_ReleaseSet(set);
    if (tle != nullptr) Prop_destroy(tle);
    Olist_destroy(params);
    free_list(nodes_of(env), faults);
    free_assoc(map);
    Prop_destroy(prop);
    if (proxy != nullptr) ReqanProxy_reset(proxy);
    // The parameter layer stays in the proxy's symbol table, which the
    // caller owns with the proxy.
  };
  try {
    ReqanProxy_set_up(proxy, smt ? REQAN_PROXY_LAYER_SMT : REQAN_PROXY_LAYER_SAT);
    // The faults a parameter disables stay off along the whole path, not
    // only in the first state: faults that may occur later (fault-model
    // modes) are disabled too. Unwrapped, a fault variable that is free after
    // the first state makes every reachable event seem to happen with all
    // faults disabled (result TRUE on models whose faults are state
    // variables; the cut sets of DepsTest.MinimalCutSetsAgreeWithExplicitSearch
    // then disagree with the explicit search).
    tle = create_tle_property(env, prop, true, false, faults, params);
    set = Set_MakeSingleton(tle);
    node_ptr region = ReqanProxy_get_param_region(proxy, set, params, algorithm);
    node_ptr r = param_region_to_hvar(env, region, map);
    // Constants were already complemented by param_region_to_hvar and have no primes to compute,
    // so they are returned directly, as is a missing region.
    if (r == nullptr || ExprMgr_is_true(exprs, r) || ExprMgr_is_false(exprs, r)) {
      result = r;
    } else {
      auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
      DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
      // Here r still describes where the event cannot happen, so it is negated: the region d1 | d2
      // gives r = !f1 | !f2, and !r = f1 & f2 has the single prime {f1, f2}.
      add_handle na = BddEnc_expr_to_add(enc, ExprMgr_not(exprs, r), nullptr);
      Set_t primes = compute_primes(enc, na);
      add_free(dd, na);
      // FALSE is the neutral start for the disjunction. Each prime is released once converted,
      // which leaves the result independent of the decision diagrams.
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
