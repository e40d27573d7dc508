// Guard parameters, parameter regions by BDD-based LTL checking of the free
// machine, prime implicants of regions, and formulas restricted to a choice
// of parameters.
#include "zelk/core/param/ZelkParamUtil.h"

#include <cstdlib>
#include <string>
#include <unordered_map>

#include "dravin/core/reqan/ReqanProxy.h"
#include "kavri/core/reqan/reqan.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"

using namespace zelk_int;

namespace {

const char* const kParamLayer = "_tighten_param_layer_";
const char* const kFreshLayer = "_fresh_vars_layer_";

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

bool in_list(TarvoEnv_ptr env, Olist_ptr list, node_ptr name)
{
  if (list == nullptr || name == nullptr) return false;
  node_ptr n = ZelkNode_normalize(env, name);
  for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (ZelkNode_normalize(env, (node_ptr)Oiter_element(it)) == n) return true;
  }
  return false;
}

bool is_identifier(node_ptr f)
{
  switch (node_get_type(f)) {
    case ATOM: case DOT: case ARRAY: case BIT: return true;
    default: return false;
  }
}

bool is_leaf(node_ptr f)
{
  switch (node_get_type(f)) {
    case TRUEEXP: case FALSEEXP: case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC:
    case NUMBER_REAL: case NUMBER_EXP: case FAILURE: return true;
    default: return false;
  }
}

// A layer of the table's default class.
SymbLayer_ptr default_class_layer(SymbTable_ptr st, const char* name)
{
  SymbLayer_ptr layer = SymbTable_create_layer(st, name, SYMB_LAYER_POS_BOTTOM);
  const char* cls = SymbTable_get_default_layers_class_name(st);
  if (cls != nullptr) {
    if (!SymbTable_layer_class_exists(st, cls)) SymbTable_create_layer_class(st, cls);
    SymbTable_layer_add_to_class(st, name, cls);
  }
  return layer;
}

node_ptr instance_context(TarvoEnv_ptr env, ZelkComponent_ptr component)
{
  if (component == nullptr || opt_zelk_old_smv_format(env)) return nullptr;
  return CompileFlatten_concat_contexts(env, nullptr, ZelkImplementation_get_module_instance_name(env, component));
}

// Refuses tables with variables of infinite types: their regions need the
// SMT solver.
void require_finite(TarvoEnv_ptr env, SymbTable_ptr st)
{
  SymbTableIter iter;
  for (SymbTable_gen_iter(st, &iter, STT_VAR); !SymbTable_iter_is_end(st, &iter); SymbTable_iter_next(st, &iter)) {
    SymbType_ptr t = SymbTable_get_var_type(st, SymbTable_iter_get_symbol(st, &iter));
    if (t != nullptr && SymbType_is_infinite_precision(t)) {
      StreamMgr_print_error(StreamMgr_of(env),
                            "Error: parameter regions over variables of infinite types are computed by the SMT "
                            "solver.\n");
      Reqan_engine_not_available(env, "SMT");
    }
  }
}

// The table installed by a proxy set up for decision diagrams over the free
// machine of its variables; the environment is put back by `finish`.
struct BddSession {
  TarvoEnv_ptr env;
  FlatHierarchy_ptr fh = nullptr;
  ReqanProxy_ptr proxy = nullptr;

  BddSession(TarvoEnv_ptr e, SymbTable_ptr st) : env(e)
  {
    set_dynamic_reorder(OptsHandler_of(env));
    fh = zs_create_flat_hierarchy_with_language(env, st);
    proxy = ReqanProxy_create(env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
    ReqanProxy_set_up(proxy, REQAN_PROXY_LAYER_BDD);
  }
  BddEnc_ptr enc() const { return (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER); }
  DDMgr_ptr dd() const { return (DDMgr_ptr)TarvoEnv_get_value(env, ENV_DD_MGR); }
  void finish()
  {
    const bool owned = (ReqanProxy_get_layers(proxy) & REQAN_PROXY_LAYER_BASE) != 0;
    ReqanProxy_reset(proxy);
    ReqanProxy_destroy(proxy);
    if (!owned) FlatHierarchy_destroy(fh);
    proxy = nullptr;
  }
};

// All prime implicants of f, as cubes, by the classic cofactor recursion: a
// prime of f either avoids the top variable (then it is a prime of
// f0 & f1) or contains one of its literals (then the rest is a prime of that
// cofactor that is not an implicant of the other one).
struct Primes {
  DDMgr_ptr dd;
  std::unordered_map<bdd_handle, std::vector<bdd_handle>> memo;

  const std::vector<bdd_handle>& of(bdd_handle f)
  {
    auto hit = memo.find(f);
    if (hit != memo.end()) return hit->second;
    std::vector<bdd_handle> out;
    if (bdd_is_true(dd, f)) {
      out.push_back(bdd_true(dd));
    } else if (!bdd_is_false(dd, f)) {
      const int index = bdd_index(dd, f);
      bdd_handle x = bdd_new_var_with_index(dd, index);
      bdd_handle nx = bdd_not(dd, x);
      bdd_handle f1 = bdd_cofactor(dd, f, x);
      bdd_handle f0 = bdd_cofactor(dd, f, nx);
      bdd_handle both = bdd_and(dd, f0, f1);
      for (bdd_handle p : of(both)) out.push_back(bdd_dup(p));
      for (auto [side, lit, other] : {std::tuple{f0, nx, f1}, std::tuple{f1, x, f0}}) {
        for (bdd_handle p : of(side)) {
          if (bdd_leq(dd, p, other)) continue;
          out.push_back(bdd_and(dd, lit, p));
        }
      }
      for (bdd_handle h : {x, nx, f1, f0, both}) bdd_free(dd, h);
    }
    bdd_ref(f);
    return memo.emplace(f, std::move(out)).first->second;
  }
  ~Primes()
  {
    for (auto& [f, cubes] : memo) {
      for (bdd_handle c : cubes) bdd_free(dd, c);
      bdd_free(dd, f);
    }
  }
};

}  // namespace

node_ptr ZelkParamUtil_create_parameter(SymbTable_ptr st, Olist_ptr* params)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  if (*params == nullptr) *params = Olist_create();
  for (int n = Olist_get_size(*params);; ++n) {
    std::string text = "__param_" + std::to_string(n);
    node_ptr name = Zelk_atom(env, text.c_str());
    if (in_list(env, *params, name)) continue;
    if (SymbTable_is_symbol_declared(st, name) ||
        SymbTable_is_symbol_declared(st, ZelkNode_concat_contexts(env, nullptr, name))) {
      continue;
    }
    Olist_append(*params, name);
    return name;
  }
}

SymbTable_ptr ZelkParamUtil_declare_params_and_fresh_vars(TarvoEnv_ptr env, SymbTable_ptr st, Olist_ptr params,
                                                          const std::vector<void*>* maps, node_ptr context)
{
  SymbTable_ptr copy = SymbTable_copy(st, nullptr);
  if (maps != nullptr) {
    SymbLayer_ptr fresh = default_class_layer(copy, kFreshLayer);
    // Every variable of the table, by its name without empty contexts, gets
    // the fresh copy each map gives it, of the same kind and type.
    std::vector<node_ptr> vars;
    NodeList_ptr layers = SymbTable_get_layers(st);
    NODE_LIST_FOREACH(layers, l)
    {
      auto layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, l);
      SymbLayerIter it;
      for (SymbLayer_gen_iter(layer, &it, STT_VAR); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
        vars.push_back(SymbLayer_iter_get_symbol(layer, &it));
      }
    }
    for (node_ptr v : vars) {
      node_ptr key = ZelkNode_remove_nil_context_from_expr(env, v);
      for (void* m : *maps) {
        if (m == nullptr || !SymbTable_is_symbol_var(copy, v)) continue;
        auto new_name = (node_ptr)find_assoc((hash_ptr)m, key);
        if (new_name == nullptr || !SymbLayer_can_declare_var(fresh, new_name)) continue;
        SymbType_ptr t = SymbType_copy(SymbTable_get_var_type(st, v));
        if (SymbTable_is_symbol_state_var(st, v)) SymbLayer_declare_state_var(fresh, new_name, t);
        else if (SymbTable_is_symbol_frozen_var(st, v)) SymbLayer_declare_frozen_var(fresh, new_name, t);
        else SymbLayer_declare_input_var(fresh, new_name, t);
      }
    }
  }
  SymbLayer_ptr layer = default_class_layer(copy, kParamLayer);
  for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr name = CompileFlatten_concat_contexts(env, context, (node_ptr)Oiter_element(it));
    if (SymbLayer_can_declare_var(layer, name)) {
      SymbLayer_declare_frozen_var(layer, name, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
    }
  }
  return copy;
}

SymbTable_ptr Zelk_Refinement_compute_symb_table(ZelkSpec_ptr spec, ZelkComponent_ptr component)
{
  TarvoEnv_ptr env = env_of(spec);
  Zelk2Hrc_ptr tr = Zelk2Hrc_create(spec, ZelkComponent_get_name(component));
  HrcNode_ptr hrc = nullptr;
  FlatHierarchy_ptr fh = nullptr;
  SymbTable_ptr st = ZelkSymbTable_create(env);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    hrc = Zelk2Hrc_build_refinement_problem_hrc(tr);
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
  });
  if (fh != nullptr) FlatHierarchy_destroy(fh);
  if (hrc != nullptr) HrcNode_destroy_recur(hrc);
  Zelk2Hrc_destroy(tr);
  if (!ok) {
    ZelkSymbTable_destroy(st);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  return st;
}

namespace {

// The parameter values for which `flat` (flattened in `copy`, which is
// consumed) holds on every path of the free machine over `copy`; `names`
// maps the parameters' flattened names back to the parameters.
node_ptr region_of(TarvoEnv_ptr env, SymbTable_ptr copy, node_ptr flat,
                   const std::vector<std::pair<node_ptr, node_ptr>>& names)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ExprMgr_ptr exprs = exprs_of(env);
  BddSession* session = nullptr;
  Prop_ptr prop = nullptr;
  Prop_Rewriter_ptr rw = nullptr;
  Ltl_StructCheckLtlSpec_ptr check = nullptr;
  node_ptr region = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    session = new BddSession(env, copy);
    prop = Prop_create_partial(env, flat, Prop_Ltl);
    Prop_ptr checked = prop;
    if (Prop_needs_rewriting(copy, prop)) {
      rw = Prop_Rewriter_create(env, prop, PROP_REWRITE_METHOD_STANDARD, PROP_REWRITE_INPUT_NEXT, PROP_FSM_BDD,
                                session->enc());
      checked = Prop_Rewriter_rewrite(rw);
    }
    check = Ltl_StructCheckLtlSpec_create(env, checked);
    Ltl_StructCheckLtlSpec_build(check, false);
    Ltl_StructCheckLtlSpec_check(check);
    DDMgr_ptr dd = session->dd();
    BddEnc_ptr enc = session->enc();
    // The parameter values of the initial states of violating paths.
    bdd_handle bad = Ltl_StructCheckLtlSpec_get_clean_s0(check);
    bdd_handle keep = bdd_true(dd);
    for (auto& [flat_p, p] : names) {
      bdd_handle v = BddEnc_expr_to_bdd(enc, flat_p, nullptr);
      bdd_handle s = bdd_support(dd, v);
      bdd_and_accumulate(dd, &keep, s);
      bdd_free(dd, v);
      bdd_free(dd, s);
    }
    bdd_handle support = bdd_support(dd, bad);
    bdd_handle others = bdd_cube_diff(dd, support, keep);
    bdd_handle projected = bdd_forsome(dd, bad, others);
    bdd_handle good = bdd_not(dd, projected);
    node_ptr e = Wff2Nnf(env, BddEnc_bdd_to_expr(enc, good));
    for (bdd_handle h : {bad, keep, support, others, projected, good}) bdd_free(dd, h);
    NodeMgr_ptr nodes = nodes_of(env);
    for (auto& [flat_p, p] : names) e = ZelkNode_substitute(nodes, e, flat_p, p);
    region = e;
  });
  if (check != nullptr) Ltl_StructCheckLtlSpec_destroy(check);
  if (rw != nullptr) {
    Prop_Rewriter_update_original_property(rw);
    Prop_Rewriter_destroy(rw);
  }
  if (prop != nullptr) Prop_destroy(prop);
  if (session != nullptr) {
    session->finish();
    delete session;
  }
  SymbTable_destroy(copy);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  if (region == nullptr) region = ExprMgr_false(exprs);
  StreamMgr_flush_streams(StreamMgr_of(env));
  StreamMgr_reset_indent_size(StreamMgr_of(env));
  return region;
}

}  // namespace

node_ptr ZelkParamUtil_compute_param_region(TarvoEnv_ptr env, ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                            node_ptr formula, Olist_ptr params, SymbTable_ptr st)
{
  (void)spec;
  require_finite(env, st);
  SymbTable_ptr copy = SymbTable_copy(st, nullptr);
  const node_ptr ctx = instance_context(env, component);
  node_ptr flat = nullptr;
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  const bool log = logger != nullptr && opt_verbose_level_ge(OptsHandler_of(env), 3);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  if (log) Logger_nlog(logger, printer, "%s: Before flattening:\n%N\n", "ZelkParamUtil_compute_param_region", formula);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    flat = Compile_FlattenSexp(copy, ZelkNode_remove_nil_context_from_expr(env, formula), ctx);
  });
  if (ok && log) Logger_nlog(logger, printer, "%s: After flattening:\n%N\n", "ZelkParamUtil_compute_param_region", flat);
  if (!ok) {
    SymbTable_destroy(copy);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  std::vector<std::pair<node_ptr, node_ptr>> names;  // flattened name -> parameter
  for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    names.emplace_back(CompileFlatten_concat_contexts(env, ctx, p), p);
  }
  return region_of(env, copy, flat, names);
}

node_ptr ZelkParamUtil_ZelkParamUtil_compute_param_region_imp(TarvoEnv_ptr env, ZelkSpec_ptr spec,
                                                              ZelkComponent_ptr component, node_ptr formula,
                                                              Olist_ptr params, node_ptr instance)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ExprMgr_ptr exprs = exprs_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  ZelkComponent_ptr system = ZelkSpec_get_system_component(spec);
  // The whole architecture as the system's module: its variables, defines
  // and constraints.
  Zelk2Hrc_ptr tr = Zelk2Hrc_create(spec, ZelkComponent_get_name(system));
  HrcNode_ptr hrc = nullptr;
  FlatHierarchy_ptr fh = nullptr;
  SymbTable_ptr st = ZelkSymbTable_create(env);
  node_ptr premise = nullptr;
  const bool built = ErrorMgr_protect(errors, [&] {
    hrc = Zelk2Hrc_get_hrc_node(tr, false);
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    if (FlatHierarchy_get_compassion(fh) != nullptr) {
      StreamMgr_print_error(StreamMgr_of(env),
                            "Error: unsat cores in the architecture need a model without compassion constraints\n");
      ErrorMgr_tarvo_exit(errors, 1);
    }
    // The machine's constraints become premises of the formula, checked on
    // the free machine: its paths that meet them are the machine's paths.
    premise = ExprMgr_true(exprs);
    // Assignments: x := e holds at every step, init(x) := e at the first,
    // next(x) := e on every transition (a set of values: membership).
    for (node_ptr l = FlatHierarchy_get_assign(fh); l != nullptr; l = cdr(l)) {
      std::vector<node_ptr> stack{cdr(car(l))};
      while (!stack.empty()) {
        node_ptr a = stack.back();
        stack.pop_back();
        if (a == nullptr) continue;
        if (node_get_type(a) == AND) {
          stack.push_back(cdr(a));
          stack.push_back(car(a));
          continue;
        }
        if (node_get_type(a) != EQDEF) continue;
        node_ptr left = car(a);
        node_ptr right = cdr(a);
        const int rt = node_get_type(right);
        const bool set = rt == UNION || rt == TWODOTS;
        auto holds = [&](node_ptr x, node_ptr e) {
          return NodeMgr_find_node(nodes, set ? SETIN : EQUAL, x, e);
        };
        if (node_get_type(left) == SMALLINIT) {
          premise = ExprMgr_and(exprs, premise, holds(car(left), right));
        } else if (node_get_type(left) == NEXT) {
          premise = ExprMgr_and(exprs, premise, Wff_make_globally(nodes, holds(left, right)));
        } else {
          premise = ExprMgr_and(exprs, premise, Wff_make_globally(nodes, holds(left, right)));
        }
      }
    }
    // The sections are conjunctions with empty places.
    auto conjoin = [&](node_ptr section) {
      node_ptr out = ExprMgr_true(exprs);
      std::vector<node_ptr> stack{section};
      while (!stack.empty()) {
        node_ptr e = stack.back();
        stack.pop_back();
        if (e == nullptr) continue;
        if (node_get_type(e) == AND) {
          stack.push_back(cdr(e));
          stack.push_back(car(e));
          continue;
        }
        out = ExprMgr_and(exprs, out, e);
      }
      return out;
    };
    premise = ExprMgr_and(exprs, premise, conjoin(FlatHierarchy_get_init(fh)));
    premise = ExprMgr_and(exprs, premise, Wff_make_globally(nodes, conjoin(FlatHierarchy_get_invar(fh))));
    premise = ExprMgr_and(exprs, premise, Wff_make_globally(nodes, conjoin(FlatHierarchy_get_trans(fh))));
    for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) {
      node_ptr j = node_get_type(l) == CONS ? car(l) : l;
      if (j != nullptr) {
        premise = ExprMgr_and(exprs, premise, Wff_make_globally(nodes, Wff_make_eventually(nodes, conjoin(j))));
      }
      if (node_get_type(l) != CONS) break;
    }
  });
  if (fh != nullptr) FlatHierarchy_destroy(fh);
  if (hrc != nullptr) HrcNode_destroy_recur(hrc);
  Zelk2Hrc_destroy(tr);
  if (!built) {
    ZelkSymbTable_destroy(st);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  const bool finite = ErrorMgr_protect(errors, [&] { require_finite(env, st); });
  if (!finite) {
    ZelkSymbTable_destroy(st);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  // The instance's own names, as the component's formulas are read there.
  node_ptr ctx = instance_context(env, system);
  if (instance != nullptr) ctx = CompileFlatten_concat_contexts(env, ctx, ZelkNode_concat_contexts(env, nullptr, instance));
  SymbTable_ptr copy = ZelkParamUtil_declare_params_and_fresh_vars(env, st, params, nullptr, ctx);
  ZelkSymbTable_destroy(st);
  node_ptr flat = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    node_ptr f = ZelkComponent_apply_connection(component, formula);
    flat = Compile_FlattenSexp(copy, ZelkNode_remove_nil_context_from_expr(env, f), ctx);
  });
  if (!ok) {
    SymbTable_destroy(copy);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  std::vector<std::pair<node_ptr, node_ptr>> names;
  for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    names.emplace_back(CompileFlatten_concat_contexts(env, ctx, p), p);
  }
  return region_of(env, copy, ExprMgr_implies(exprs, premise, flat), names);
}

std::vector<node_ptr> ZelkParamUtil_generate_minimal_params_set(TarvoEnv_ptr env, node_ptr region, Olist_ptr params)
{
  std::vector<node_ptr> out;
  ExprMgr_ptr exprs = exprs_of(env);
  if (region == nullptr || ExprMgr_is_false(exprs, region)) return out;
  SymbTable_ptr st = ZelkSymbTable_create(env);
  SymbLayer_ptr layer = default_class_layer(st, kParamLayer);
  NodeMgr_ptr nodes = nodes_of(env);
  std::vector<std::pair<node_ptr, node_ptr>> names;  // flattened name -> parameter
  for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    node_ptr flat = CompileFlatten_concat_contexts(env, nullptr, p);
    names.emplace_back(flat, p);
    if (SymbLayer_can_declare_var(layer, flat)) {
      SymbLayer_declare_frozen_var(layer, flat, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
    }
  }
  BddSession* session = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    session = new BddSession(env, st);
    DDMgr_ptr dd = session->dd();
    bdd_handle f = BddEnc_expr_to_bdd(session->enc(), Compile_FlattenSexp(st, region, nullptr), nullptr);
    {
      Primes primes{dd, {}};
      for (bdd_handle cube : primes.of(f)) {
        node_ptr e = BddEnc_bdd_to_expr(session->enc(), cube);
        for (auto& [flat, p] : names) e = ZelkNode_substitute(nodes, e, flat, p);
        out.push_back(e);
      }
    }
    bdd_free(dd, f);
  });
  if (session != nullptr) {
    session->finish();
    delete session;
  }
  ZelkSymbTable_destroy(st);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return out;
}

void ZelkParamUtil_min_params_formula_to_list(TarvoEnv_ptr env, node_ptr f, Olist_ptr* list)
{
  if (*list == nullptr) *list = Olist_create();
  while (f != nullptr && !is_identifier(f)) {
    if (car(f) != nullptr) ZelkParamUtil_min_params_formula_to_list(env, car(f), list);
    if (cdr(f) == nullptr || node_get_type(f) == NUMBER || is_leaf(f)) return;
    f = cdr(f);
  }
  if (f != nullptr) Olist_append(*list, f);
}

node_ptr ZelkParamUtil_remove_parameters(TarvoEnv_ptr env, node_ptr f, Olist_ptr kept, Olist_ptr all)
{
  if (f == nullptr || is_leaf(f) || is_identifier(f)) return f;
  NodeMgr_ptr nodes = nodes_of(env);
  auto rec = [&](node_ptr g) { return ZelkParamUtil_remove_parameters(env, g, kept, all); };
  const int type = node_get_type(f);
  switch (type) {
    // Their operands are not visited: a guarded item of a count stays, so
    // that the count keeps its items.
    case CASE: case IFTHENELSE: case OP_NEXT: case OP_PREC: case OP_HISTORICAL: case OP_ONCE: case UMINUS: case NEXT:
    case COUNT:
      return f;
    case NOT: case OP_GLOBAL: case OP_FUTURE: {
      node_ptr a = rec(car(f));
      return a == nullptr ? nullptr : NodeMgr_find_node(nodes, type, a, nullptr);
    }
    case SINCE: case UNTIL: {
      node_ptr a = rec(car(f)), b = rec(cdr(f));
      return a != nullptr && b != nullptr ? NodeMgr_find_node(nodes, type, a, b) : nullptr;
    }
    case IMPLIES: {
      node_ptr l = car(f);
      if (is_identifier(l) && in_list(env, all, l)) return in_list(env, kept, l) ? rec(cdr(f)) : nullptr;
      if (node_get_type(l) == AND && in_list(env, all, car(l)) && in_list(env, all, cdr(l))) {
        return in_list(env, kept, car(l)) && in_list(env, kept, cdr(l)) ? rec(cdr(f)) : nullptr;
      }
      if (node_get_type(l) == NOT && in_list(env, all, car(l))) return in_list(env, kept, car(l)) ? nullptr : rec(cdr(f));
      node_ptr a = rec(car(f)), b = rec(cdr(f));
      return a != nullptr && b != nullptr ? NodeMgr_find_node(nodes, type, a, b) : nullptr;
    }
    default: {
      node_ptr a = rec(car(f));
      // A unary operator keeps its operator (der(x) stays der(x)).
      if (cdr(f) == nullptr) return a == nullptr ? nullptr : NodeMgr_find_node(nodes, type, a, nullptr);
      node_ptr b = rec(cdr(f));
      if (a != nullptr && b != nullptr) return NodeMgr_find_node(nodes, type, a, b);
      return a != nullptr ? a : b;
    }
  }
}
