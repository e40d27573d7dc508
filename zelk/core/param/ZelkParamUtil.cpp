// Guard parameters, parameter regions by parameter synthesis, prime
// implicants of regions, and formulas restricted to a choice of parameters.
#include "zelk/core/param/ZelkParamUtil.h"

#include <cstdlib>
#include <string>

#include "dravin/core/reqan/ReqanProxy.h"
#include "dravin/core/hreltl/hreltlWalkers.h"
#include "kavri/core/compile/KavriSymbTable.h"
#include "kavri/core/compile/KavriWalkers.h"
#include "kavri/core/parvend/parvend.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/node/NodeWalker.h"
#include "zelk/core/walkers/ZelkWalkers.h"
#include "kavri/core/psynth/PSynthProblem.h"
#include "kavri/core/psynth/psynth.h"
#include "rilm/core/sa/saUtils.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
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
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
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

bool is_variable(SymbTable_ptr st, node_ptr name)
{
  return st != nullptr && SymbTable_is_symbol_var(st, ZelkSymbTable_resolve_symbol(st, name, nullptr));
}

bool is_leaf(node_ptr f)
{
  switch (node_get_type(f)) {
    case TRUEEXP: case FALSEEXP: case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC:
    case NUMBER_REAL: case NUMBER_EXP: case FAILURE: return true;
    default: return false;
  }
}

// A layer at the bottom of the table, in the model class "Model Class".
SymbLayer_ptr default_class_layer(SymbTable_ptr st, const char* name)
{
  const char* cls = "Model Class";
  SymbLayer_ptr layer = SymbTable_create_layer(st, name, SYMB_LAYER_POS_BOTTOM);
  if (!SymbTable_layer_class_exists(st, cls)) SymbTable_create_layer_class(st, cls);
  SymbTable_layer_add_to_class(st, name, cls);
  return layer;
}

node_ptr instance_context(TarvoEnv_ptr env, ZelkComponent_ptr component)
{
  if (component == nullptr || opt_zelk_old_smv_format(env)) return nullptr;
  return CompileFlatten_concat_contexts(env, nullptr, ZelkImplementation_get_module_instance_name(env, component));
}

// After a region or its minimal sets: the flattening and dependency
// packages start again (the caller's table back in place) with the
// hybrid-formula and contract-language flatteners, and a new
// decision-diagram manager takes the place of the one the encodings used.
void restart_flattening(TarvoEnv_ptr env)
{
  KavriDependencyPkg_quit(env);
  DependencyPkg_quit(env);
  FlatteningPkg_quit(env);
  FlatteningPkg_init(env);
  DependencyPkg_init(env);
  KavriDependencyPkg_init(env);
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_FLATTENER);
  MasterNodeWalker_register_walker(master, NODE_WALKER(FlattenerHreltl_create(env)));
  MasterNodeWalker_register_walker(master, NODE_WALKER(FlattenerZelk_create(env)));
  // The SMT package starts again once the new masters exist: its walkers
  // of the transcendental functions go into them. Started before the
  // flattening packages quit, they stay in the old masters, and the next
  // command over pow(x, 2) finds no flattener (tests/e2e/zelk/
  // tighten_pow_twice.cmd: a second tightening of pos in pow_refine.jov;
  // after minimal sets, cores_pow_then_check.cmd: the consistency check
  // after the unsat cores of pow_core.jov).
  Parvend_quit(env);
  Parvend_init(env);
  Dd_quit(env);
  Dd_init(env);
}

// After a region on an implementation: the compiler packages start again
// with the hybrid-formula flattener, and a new decision-diagram manager.
void restart_compiler(TarvoEnv_ptr env)
{
  KavriCompilePkg_quit(env);
  Compile_quit(env);
  Compile_init(env);
  KavriCompilePkg_init(env);
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_FLATTENER);
  MasterNodeWalker_register_walker(master, NODE_WALKER(FlattenerHreltl_create(env)));
  Dd_quit(env);
  Dd_init(env);
}

}  // namespace

node_ptr ZelkParamUtil_create_parameter(SymbTable_ptr st, Olist_ptr* params)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  if (*params == nullptr) *params = Olist_create();
  // The table's fresh-name service numbers its names process-wide, so the
  // parameters of one analysis never meet those of another; the bare name
  // is kept, to be read in the context the formula is flattened in.
  node_ptr name = SymbTable_get_fresh_symbol_name(st, "__param_");
  if (node_get_type(name) == DOT && car(name) == nullptr) name = cdr(name);
  name = NodeMgr_find_atom(nodes_of(env), name);
  Olist_append(*params, name);
  return name;
}

SymbTable_ptr ZelkParamUtil_declare_params_and_fresh_vars(TarvoEnv_ptr env, SymbTable_ptr st, Olist_ptr params,
                                                          const std::vector<void*>* maps)
{
  SymbTable_ptr copy = SymbTable_copy(st, nullptr);
  // A fresh name that is taken is the symbol table's declaration error; the
  // copy goes with it.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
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
        for (SymbLayer_gen_iter(layer, &it, STT_VAR); !SymbLayer_iter_is_end(layer, &it);
             SymbLayer_iter_next(layer, &it)) {
          vars.push_back(SymbLayer_iter_get_symbol(layer, &it));
        }
      }
      for (node_ptr v : vars) {
        node_ptr key = ZelkNode_remove_nil_context_from_expr(env, v);
        for (void* m : *maps) {
          if (m == nullptr || !SymbTable_is_symbol_var(copy, v)) continue;
          auto new_name = (node_ptr)find_assoc((hash_ptr)m, key);
          if (new_name == nullptr) continue;
          // A taken name is reported by the declaration below before it
          // takes a type: no type is made for it.
          SymbType_ptr t =
              SymbLayer_can_declare_var(fresh, new_name) ? SymbType_copy(SymbTable_get_var_type(st, v)) : nullptr;
          // The values of an enumeration are constants of the new layer
          // unless the table has them (a copied table normally does).
          if (t != nullptr && SymbType_is_enum(t)) {
            for (node_ptr l = SymbType_get_enum_type_values(t); l != nullptr; l = cdr(l)) {
              node_ptr value = car(l);
              if (value == nullptr || node_is_leaf(value)) continue;
              node_ptr c = node_get_type(value) == DOT ? ZelkSymbTable_resolve_symbol(copy, value, nullptr)
                                                       : NodeMgr_find_atom(nodes_of(env), value);
              if (!SymbTable_is_symbol_declared(copy, c) && SymbLayer_can_declare_constant(fresh, c)) {
                SymbLayer_declare_constant(fresh, c);
              }
            }
          }
          if (SymbTable_is_symbol_state_var(st, v)) SymbLayer_declare_state_var(fresh, new_name, t);
          else if (SymbTable_is_symbol_frozen_var(st, v)) SymbLayer_declare_frozen_var(fresh, new_name, t);
          else SymbLayer_declare_input_var(fresh, new_name, t);
        }
      }
    }
    SymbLayer_ptr layer = default_class_layer(copy, kParamLayer);
    for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr name = CompileFlatten_concat_contexts(env, nullptr, (node_ptr)Oiter_element(it));
      if (SymbLayer_can_declare_var(layer, name)) {
        SymbLayer_declare_frozen_var(layer, name, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
      }
    }
  });
  if (!ok) {
    SymbTable_destroy(copy);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  return copy;
}

namespace {

// The parameter values for which `flat` (flattened in `copy`) holds on
// every path of the machine of `fh` (over `copy`; the free machine of its
// variables when it has no constraints), by parameter synthesis: the
// engine searches the parameter values with a violating path by SMT
// bounded model checking, blocks each one found, and proves with
// k-liveness that none is left. `fh` is consumed, `copy` is not.
// `names` maps the parameters' flattened names back to the parameters.
// With `psynth` the problem goes through the synthesis driver, else
// straight to the region engine; both count the parameters set to false
// (negative monotonicity). With `machines` the BDD, boolean and BE
// machines are built too (no SMT solver needed), else only the encodings
// the SMT layer needs.
node_ptr region_of(TarvoEnv_ptr env, FlatHierarchy_ptr fh, node_ptr flat,
                   const std::vector<std::pair<node_ptr, node_ptr>>& names, bool psynth, bool machines)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  Prop_ptr prop = nullptr;
  PSynthProblem_ptr problem = nullptr;
  Olist_ptr flat_params = Olist_create();
  for (auto& name : names) Olist_append(flat_params, name.first);
  node_ptr region = nullptr;
  set_dynamic_reorder(OptsHandler_of(env));
  ReqanProxy_ptr proxy = ReqanProxy_create(env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
  const bool ok = ErrorMgr_protect(errors, [&] {
    // Boolean and BDD encodings, then the BE and the SMT ones, each with
    // every layer of the default class committed.
    // Infinite domains have no machine of decision diagrams and no
    // boolean machine: their regions are computed on the SMT encoding.
    if (machines) {
      ReqanProxy_set_up(proxy, REQAN_PROXY_LAYER_BDD);
      ReqanProxy_set_up(proxy, REQAN_PROXY_LAYER_SAT);
    }
    ReqanProxy_set_up(proxy, REQAN_PROXY_LAYER_SMT);
    // Without the machines the circuit package and the BE encoding are made
    // here, every default-class layer committed to it.
    if (!machines) {
      Be_Init();
      Enc_init_be_encoding(env);
      auto be = (BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER);
      SymbTable_ptr t = FlatHierarchy_get_symb_table(fh);
      array_t* layer_names = SymbTable_get_class_layer_names(t, nullptr);
      for (int i = 0; layer_names != nullptr && i < array_count(layer_names); ++i) {
        const char* name = array_fetch(const char*, layer_names, i);
        if (!BaseEnc_layer_occurs(be, name)) BaseEnc_commit_layer(be, name);
      }
    }
    prop = Prop_create_partial(env, flat, Prop_Ltl);
    auto sexp = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
    if (Prop_get_scalar_sexp_fsm(prop) == nullptr) Prop_set_scalar_sexp_fsm(prop, sexp);
    Compile_FlattenSexp(SexpFsm_get_symb_table(sexp), Prop_get_expr_core(prop), nullptr);
    node_ptr r = nullptr;
    if (psynth) {
      PSynthOptions opts;
      PSynth_init_options(&opts);
      opts.engine = 5;
      opts.bmc_enabled = true;
      opts.rewrite_property = false;
      problem = PSynthProblem_create(env, nullptr, nullptr, flat_params, 0, 2, prop, 2, nullptr);
      PSynth_resolve_problem(problem, &opts);
      r = PSynthProblem_get_region(problem);
    } else {
      ParamConfig config;
      Param_init_config(&config);
      config.engine = 5;
      config.universal = true;
      // Negative monotonicity (2), as the driver gets it. The guards are
      // positive (p -> f): a parameter set to true only adds its part, so
      // the bad valuations are closed under setting parameters to false.
      // Counting the true ones (1) blocks every superset of the first bad
      // valuation, all parameters false, whose cube is TRUE: the region
      // comes out FALSE. Input: consistency c of Stage in context System.a
      // of tests/e2e/zelk/specs/cores_arch.jov (-w -u), where i is always
      // true and the core {G (i -> o), F !o} is lost.
      config.monotonicity = 2;
      config.bmc_enabled = true;
      r = Param_compute_region(env, prop, flat_params, config);
    }
    // An engine that gave up leaves no region (null), passed on as such.
    if (r == nullptr) return;
    node_ptr e = Wff2Nnf(env, r);
    NodeMgr_ptr nodes = nodes_of(env);
    for (auto& [flat_p, p] : names) e = ZelkNode_substitute(nodes, e, flat_p, p);
    region = e;
  });
  if (problem != nullptr) PSynthProblem_destroy(problem);
  if (prop != nullptr) Prop_destroy(prop);
  // The reset puts the caller's table back and restarts the
  // decision-diagram package; the proxy owns the hierarchy from its set-up.
  // The BE encoding made here goes before the engine set-up is undone.
  if (!machines && TarvoEnv_has_value(env, ENV_BE_ENCODER)) {
    BaseEnc_destroy((BaseEnc_ptr)TarvoEnv_remove_value(env, ENV_BE_ENCODER));
    Be_Quit();
  }
  const bool owned = (ReqanProxy_get_layers(proxy) & REQAN_PROXY_LAYER_BASE) != 0;
  ReqanProxy_reset(proxy);
  ReqanProxy_destroy(proxy);
  if (!owned) FlatHierarchy_destroy(fh);
  Olist_destroy(flat_params);
  if (psynth) restart_flattening(env);
  else restart_compiler(env);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  return region;
}

}  // namespace

node_ptr ZelkParamUtil_compute_param_region(TarvoEnv_ptr env, ZelkSpec_ptr spec, node_ptr formula, Olist_ptr params,
                                            SymbTable_ptr st)
{
  (void)spec;
  SymbTable_ptr copy = SymbTable_copy(st, nullptr);
  set_dynamic_reorder(OptsHandler_of(env));
  // The formula is flattened with the copy in the environment's place and
  // the flattener initialised; the caller's table is back before the
  // engine's set-up takes the copy again.
  SymbTable_ptr saved = TarvoEnv_has_value(env, ENV_SYMB_TABLE) ? (SymbTable_ptr)TarvoEnv_remove_value(env, ENV_SYMB_TABLE)
                                                                : nullptr;
  TarvoEnv_set_value(env, ENV_SYMB_TABLE, copy);
  FlatHierarchy_ptr fh = zs_create_flat_hierarchy_with_language(env, copy);
  CompileFlatten_init_flattener(env);
  node_ptr flat = nullptr;
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  const bool log = logger != nullptr && opt_verbose_level_ge(OptsHandler_of(env), 3);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  if (log) Logger_nlog(logger, printer, "%s: Before flattening:\n%N\n", "ZelkParamUtil_compute_param_region", formula);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    flat = Compile_FlattenSexp(copy, formula, nullptr);
  });
  if (ok && log) Logger_nlog(logger, printer, "%s: After flattening:\n%N\n", "ZelkParamUtil_compute_param_region", flat);
  TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
  if (saved != nullptr) TarvoEnv_set_value(env, ENV_SYMB_TABLE, saved);
  if (!ok) {
    FlatHierarchy_destroy(fh);
    SymbTable_destroy(copy);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  std::vector<std::pair<node_ptr, node_ptr>> names;  // flattened name -> parameter
  for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    names.emplace_back(CompileFlatten_concat_contexts(env, nullptr, p), p);
  }
  node_ptr region = nullptr;
  const bool done = ErrorMgr_protect(ErrorMgr_of(env), [&] { region = region_of(env, fh, flat, names, true, false); });
  SymbTable_destroy(copy);
  if (!done) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  StreamMgr_flush_streams(StreamMgr_of(env));
  StreamMgr_reset_indent_size(StreamMgr_of(env));
  return region;
}

node_ptr ZelkParamUtil_ZelkParamUtil_compute_param_region_imp(TarvoEnv_ptr env, ZelkSpec_ptr spec,
                                                              ZelkComponent_ptr component, node_ptr formula,
                                                              Olist_ptr params, node_ptr instance)
{
  (void)component;
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const bool smt = ZelkSpec_is_parvend_required(spec);
  ZelkComponent_ptr system = ZelkSpec_get_system_component(spec);
  // The whole architecture as the system's module: its variables, defines,
  // assignments and constraints make the machine the region is computed on.
  Zelk2Hrc_ptr tr = Zelk2Hrc_create(spec, ZelkComponent_get_name(system));
  HrcNode_ptr hrc = nullptr;
  FlatHierarchy_ptr fh = nullptr;
  SymbTable_ptr st = ZelkSymbTable_create(env);
  const bool built = ErrorMgr_protect(errors, [&] {
    hrc = Zelk2Hrc_get_hrc_node(tr, false);
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
  });
  if (hrc != nullptr) HrcNode_destroy_recur(hrc);
  Zelk2Hrc_destroy(tr);
  if (!built) {
    if (fh != nullptr) FlatHierarchy_destroy(fh);
    ZelkSymbTable_destroy(st);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  // The instance's own names, as the component's formulas are read there;
  // the parameters too. Declared at the top of the table instead, as the
  // component's refinement table has them, the formula flattened in the
  // instance's context names parameters that do not exist: consistency c of
  // Stage in System.a (tests/e2e/zelk/validation_cores_arch.stdin, -w -u)
  // stops with "System.a.__param_2" undefined.
  node_ptr ctx = instance_context(env, system);
  if (instance != nullptr) ctx = CompileFlatten_concat_contexts(env, ctx, ZelkNode_concat_contexts(env, nullptr, instance));
  std::vector<std::pair<node_ptr, node_ptr>> names;
  SymbLayer_ptr layer = default_class_layer(st, kParamLayer);
  for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    node_ptr name = CompileFlatten_concat_contexts(env, ctx, p);
    names.emplace_back(name, p);
    if (SymbLayer_can_declare_var(layer, name)) {
      SymbLayer_declare_frozen_var(layer, name, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
      FlatHierarchy_add_var(fh, name);
    }
  }
  node_ptr region = nullptr;
  set_dynamic_reorder(OptsHandler_of(env));
  const bool ok = ErrorMgr_protect(errors, [&] {
    // Flattened with the table in the environment's place and the
    // flattener initialised; the caller's table is back before the
    // engine's set-up takes this one again.
    SymbTable_ptr saved = TarvoEnv_has_value(env, ENV_SYMB_TABLE)
                              ? (SymbTable_ptr)TarvoEnv_remove_value(env, ENV_SYMB_TABLE)
                              : nullptr;
    TarvoEnv_set_value(env, ENV_SYMB_TABLE, st);
    CompileFlatten_init_flattener(env);
    node_ptr flat = nullptr;
    const bool flattened = ErrorMgr_protect(errors, [&] {
      flat = Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, formula), ctx);
    });
    TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
    if (saved != nullptr) TarvoEnv_set_value(env, ENV_SYMB_TABLE, saved);
    if (!flattened) ErrorMgr_tarvo_exit(errors, 1);
    FlatHierarchy_ptr machine = fh;
    fh = nullptr;
    region = region_of(env, machine, flat, names, false, !smt);
  });
  if (fh != nullptr) FlatHierarchy_destroy(fh);
  ZelkSymbTable_destroy(st);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  return region;
}

Set_t ZelkParamUtil_generate_minimal_params_set(TarvoEnv_ptr env, node_ptr region, SymbTable_ptr st)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  Set_t out = Set_MakeEmpty();
  if (region == nullptr || ExprMgr_is_false(exprs_of(env), region)) {
    SymbTable_destroy(st);
    return out;
  }
  // The table, installed with the free machine of its variables, gives the
  // encodings the region is read in; the environment gets its own back.
  set_dynamic_reorder(OptsHandler_of(env));
  FlatHierarchy_ptr fh = zs_create_flat_hierarchy_with_language(env, st);
  ReqanProxy_ptr proxy = ReqanProxy_create(env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, true);
  DDMgr_ptr dd = nullptr;
  bdd_handle f = nullptr;
  add_handle a = nullptr;
  Set_t primes = nullptr;
  BddEnc_ptr enc = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    ReqanProxy_set_up(proxy, REQAN_PROXY_LAYER_BDD);
    enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    dd = BddEnc_get_dd_manager(enc);
    f = BddEnc_expr_to_bdd(enc, Compile_FlattenSexp(st, region, nullptr), nullptr);
    a = bdd_to_add(dd, f);
    primes = compute_primes(enc, a);
    for (Set_Iterator_t it = Set_GetFirstIter(primes); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      node_ptr e = BddEnc_add_to_expr(enc, (add_handle)Set_GetMember(primes, it), nullptr);
      out = Set_AddMember(out, (Set_Element_t)ZelkNode_remove_nil_context_from_expr(env, e));
    }
  });
  if (primes != nullptr) release_primes_set(enc, primes);
  if (a != nullptr) add_free(dd, a);
  if (f != nullptr) bdd_free(dd, f);
  const bool owned = (ReqanProxy_get_layers(proxy) & REQAN_PROXY_LAYER_BASE) != 0;
  ReqanProxy_reset(proxy);
  ReqanProxy_destroy(proxy);
  if (!owned) FlatHierarchy_destroy(fh);
  SymbTable_destroy(st);
  restart_flattening(env);
  if (!ok) {
    Set_ReleaseSet(out);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  return out;
}

Olist_ptr ZelkParamUtil_params_in_context(TarvoEnv_ptr env, Olist_ptr params, node_ptr context)
{
  Olist_ptr out = Olist_create();
  for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
    Olist_append(out, CompileFlatten_concat_contexts(env, context, (node_ptr)Oiter_element(it)));
  }
  return out;
}

node_ptr ZelkParamUtil_region_out_of_context(TarvoEnv_ptr env, node_ptr region, Olist_ptr params, Olist_ptr in_context)
{
  NodeMgr_ptr nodes = nodes_of(env);
  Oiter b = Olist_first(in_context);
  for (Oiter a = Olist_first(params); !Oiter_is_end(a) && !Oiter_is_end(b); a = Oiter_next(a), b = Oiter_next(b)) {
    region = ZelkNode_substitute(nodes, region, (node_ptr)Oiter_element(b), (node_ptr)Oiter_element(a));
  }
  return region;
}

SymbTable_ptr ZelkParamUtil_params_table(TarvoEnv_ptr env, Olist_ptr params)
{
  SymbTable_ptr base = ZelkSymbTable_create(env);
  SymbTable_ptr t = ZelkParamUtil_declare_params_and_fresh_vars(env, base, params, nullptr);
  ZelkSymbTable_destroy(base);
  return t;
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

node_ptr ZelkParamUtil_remove_parameters(TarvoEnv_ptr env, node_ptr f, Olist_ptr kept, Olist_ptr all,
                                         SymbTable_ptr st)
{
  if (f == nullptr || is_leaf(f) || is_identifier(f)) return f;
  NodeMgr_ptr nodes = nodes_of(env);
  auto rec = [&](node_ptr g) { return ZelkParamUtil_remove_parameters(env, g, kept, all, st); };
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
      if (is_identifier(l) && is_variable(st, l) && in_list(env, all, l)) {
        return in_list(env, kept, l) ? rec(cdr(f)) : nullptr;
      }
      if (node_get_type(l) == AND && in_list(env, all, car(l)) && in_list(env, all, cdr(l))) {
        return in_list(env, kept, car(l)) && in_list(env, kept, cdr(l)) ? rec(cdr(f)) : nullptr;
      }
      if (node_get_type(l) == NOT && in_list(env, all, car(l))) return in_list(env, kept, car(l)) ? nullptr : rec(cdr(f));
      node_ptr a = rec(car(f)), b = rec(cdr(f));
      return a != nullptr && b != nullptr ? NodeMgr_find_node(nodes, type, a, b) : nullptr;
    }
    default: {
      node_ptr a = rec(car(f));
      // A unary operator keeps its operator: der(x) stays der(x), and
      // Z (p -> a) with p kept gives Z a (a at the step before, if there is
      // one), not a (a now).
      if (cdr(f) == nullptr) return a == nullptr ? nullptr : NodeMgr_find_node(nodes, type, a, nullptr);
      node_ptr b = rec(cdr(f));
      if (a != nullptr && b != nullptr) return NodeMgr_find_node(nodes, type, a, b);
      return a != nullptr ? a : b;
    }
  }
}
