#include "dravin/core/utils/dravinSymbolUtils.h"
#include "dravin/core/hreltl/DravinHreltl2Ltl.h"

#include <functional>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlPreltl.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "dravin/core/hreltl/hreltlSmtToBool.h"
#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/DravinSymbolicHA.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/translate/DravinTranslateBase_private.h"
#include "dravin/core/translate/DravinTranslateComp.h"
#include "dravin/core/translate/dravinTranslateUtils.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "dravin/core/utils/dravinNames.h"
#include "kavri/core/compile/KavriSymbTable.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/Vector.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

constexpr const char* kProblemLayer = "___HE_RELTL_LAYER_PROBLEM__";
constexpr const char* kModelClass = "Model Class";

struct Hreltl2Ltl : DravinTranslateBase_TAG {
  DravinTranslateBase_ptr composite;
  bool translated;
  // The formula's discretisation read a linear flow through its
  // relational abstraction: the destination then over-approximates.
  bool abstracts = false;
};

bool reads_derivatives(node_ptr e)
{
  std::vector<node_ptr> todo{e};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    // Leaves (constants, words, a failure's message) hold no expressions.
    if (n == nullptr || node_is_leaf(n)) continue;
    const int k = node_get_type(n);
    if (k == HRELTL_DER || k == DRAVIN_DER) return true;
    if (k == ATOM) continue;
    todo.push_back(car(n));
    todo.push_back(cdr(n));
  }
  return false;
}

// The expression with the hybrid language's derivatives written as HRELTL
// ones.
node_ptr as_hreltl(NodeMgr_ptr nodes, node_ptr e)
{
  if (e == nullptr || node_is_leaf(e)) return e;
  const int k = node_get_type(e);
  if (k == ATOM || k == DOT || k == ARRAY) return e;
  if (k == DRAVIN_DER) return NodeMgr_find_node(nodes, HRELTL_DER, car(e), nullptr);
  return NodeMgr_find_node(nodes, k, as_hreltl(nodes, car(e)), as_hreltl(nodes, cdr(e)));
}

SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }


DravinNetwork_ptr source_network(DravinTranslateBase_ptr self)
{
  return (DravinNetwork_ptr)DravinTranslateBase_get_src_model(self);
}

// The symbols of the model-class layers of the table of `from` (but
// `skip`) declared in `problem`, a problem of `into`: variables with
// their kinds (the elements of variable arrays, taken when `with_arrays`),
// functions as frozen functions, defines with their flattened bodies;
// constants and parameters need no declaration. Each symbol is ported to
// `into` and, when `pairs` is given, the pair (source, ported) recorded
// there. Any other kind has no place in it.
Hreltl_ptr problem_over(TarvoEnv_ptr from, TarvoEnv_ptr into, Set_t skip, bool with_arrays,
                        DravinTranslateMap_ptr pairs, Hreltl_ptr problem)
{
  NodeMgr_ptr nodes = nodes_of(into);
  NodeMgr_ptr from_nodes = nodes_of(from);
  SymbTable_ptr st = st_of(from);
  auto hrc = (HrcNode_ptr)problem;
  auto port = [&](node_ptr e) { return from == into ? e : E2E_port_node(from, into, e); };
  array_t* names = SymbTable_get_class_layer_names(st, kModelClass);
  for (int i = 0; names != nullptr && i < array_count(names); ++i) {
    SymbLayer_ptr layer = SymbTable_get_layer(st, array_fetch(const char*, names, i));
    SymbLayerIter it;
    for (SymbLayer_gen_iter(layer, &it, STT_ALL); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
      node_ptr sym = SymbLayer_iter_get_symbol(layer, &it);
      // A parameter of a process instance names its actual, an expression
      // over the symbols declared here: the flattened formulas never read
      // it. Taken for a symbol of another kind it stopped the monolithic
      // check of a system ("zelk_check_composite_impl -M" on a plant whose
      // leaves are instances with parameters) at "reached invalid code".
      if (Set_IsMember(skip, sym) || SymbTable_is_symbol_parameter(st, sym)) continue;
      node_ptr here = port(sym);
      if (pairs != nullptr) DravinTranslateMap_add_symb_bijection(pairs, sym, here);
      if (SymbTable_is_symbol_constant(st, sym)) continue;
      if (SymbTable_is_symbol_define(st, sym)) {
        // Defines over der() are the process flows' business (read there
        // with the defines expanded); a der() term has no place among the
        // problem's formulas: declared, "DEFINE rate := der(level)" in the
        // tank of a property check ended it with "illegal operand type of:
        // der".
        node_ptr body = SymbTable_get_define_flatten_body(st, sym);
        if (!reads_derivatives(Compile_FlattenSexpExpandDefine(st, body, nullptr)))
          HrcNode_add_define(hrc, NodeMgr_cons(nodes, here, port(body)));
        continue;
      }
      if (SymbTable_is_symbol_function(st, sym)) {
        node_ptr type = port(SymbType_to_node(SymbTable_get_function_type(st, sym), from_nodes));
        HrcNode_add_frozen_function(hrc, NodeMgr_cons(nodes, here, type));
        continue;
      }
      // A variable array's elements are variables of the same layer: they
      // are declared one by one, the array itself would declare them twice
      // (a system with the port "INPUT PORT cmd : array 0..1 of boolean"
      // failed its k-zeno check with "multiple declaration of identifier:
      // cmd[0]").
      if (with_arrays && SymbTable_is_symbol_variable_array(st, sym)) continue;
      if (!SymbTable_is_symbol_var(st, sym)) UTILS_UNREACHABLE();
      node_ptr type = port(SymbType_to_node(SymbTable_get_var_type(st, sym), from_nodes));
      HrcNode_add_variable_of_kind(hrc, st, sym, NodeMgr_cons(nodes, here, type));
    }
  }
  return problem;
}

// The problem compiled in `tmp` from the constraint section of `formula`
// (a formula of `from`) ported there.
Hreltl_ptr constraint_problem(TarvoEnv_ptr from, TarvoEnv_ptr tmp, node_ptr formula)
{
  NodeMgr_ptr nodes = nodes_of(tmp);
  node_ptr section = NodeMgr_find_node(nodes, HRELTL_CONSTRAINT, E2E_port_node(from, tmp, formula), nullptr);
  return Hreltl_compile(tmp, NodeMgr_cons(nodes, section, nullptr));
}

// The problem, in the temporary environment `tmp`, over the source model's
// symbols (the processes' time variables left out, the others ported and
// paired in `pairs`) whose single property is `formula` ported there.
Hreltl_ptr problem_of(DravinTranslateBase_ptr self, TarvoEnv_ptr tmp, node_ptr formula, DravinTranslateMap_ptr pairs)
{
  TarvoEnv_ptr env = self->src_env;
  NodeMgr_ptr nodes = nodes_of(env);
  Set_t time_vars = Set_MakeEmpty();
  for (DravinNetworkIter it = DravinNetworkIter_get_first(source_network(self), DRAVIN_NET_ITER_NAMED);
       !DravinNetworkIter_is_end(it); DravinNetworkIter_get_next(&it)) {
    node_ptr name = DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it));
    time_vars = Set_AddMember(time_vars, dravin_utils_get_time_var(env, name));
  }
  // At a discrete step of the network a derivative the formula reads is
  // that of the flow of the process's current mode: without this, it
  // would be any value there.
  if (reads_derivatives(formula)) {
    auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
    node_ptr step = NodeMgr_find_node(nodes, HRELTL_STEP, nullptr, nullptr);
    DravinNetwork_ptr net = source_network(self);
    for (DravinNetworkIter pi = DravinNetworkIter_get_first(net, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(pi);
         DravinNetworkIter_get_next(&pi)) {
      if (!DravinNetwork_is_hybrid_async(net)) break;
      auto proc = (DravinNetworkProcHybrid_ptr)DravinNetworkIter_get_proc(pi);
      DravinSymbolicHA_ptr ha = DravinNetworkProcHybrid_get_symbolic_ha(proc);
      node_ptr flow = ha != nullptr ? DravinSymbolicHA_get_flow_expr(ha) : nullptr;
      if (flow == nullptr || node_get_type(flow) == TRUEEXP) continue;
      flow = Compile_FlattenSexpExpandDefine(st_of(env), flow, nullptr);
      node_ptr at_steps = NodeMgr_find_node(nodes, OP_GLOBAL, ExprMgr_implies(x, step, as_hreltl(nodes, flow)), nullptr);
      formula = ExprMgr_and(x, formula, at_steps);
    }
  }
  Hreltl_ptr problem = constraint_problem(env, tmp, formula);
  problem_over(env, tmp, time_vars, true, pairs, problem);
  Set_ReleaseSet(time_vars);
  hreltl_decide_fragment(problem);
  return problem;
}

// A flat hierarchy of the destination table with the given sections.
SexpFsm_ptr machine_of(TarvoEnv_ptr env, node_ptr init, node_ptr trans, node_ptr justice, Set_t vars)
{
  FlatHierarchy_ptr fh = FlatHierarchy_create(st_of(env));
  if (init != nullptr) FlatHierarchy_set_init(fh, init);
  if (trans != nullptr) FlatHierarchy_set_trans(fh, trans);
  if (justice != nullptr) FlatHierarchy_set_justice(fh, justice);
  dravin_utils_declare_hierarchy_vars(env, fh, vars);
  dravin_translate_utils_calc_var_cons(fh);
  SexpFsm_ptr fsm = SexpFsm_create(fh, FlatHierarchy_get_vars(fh));
  FlatHierarchy_destroy(fh);
  return fsm;
}

// The machine of a flat hierarchy of another environment moved into `env`
// through `move` (sections, fairness constraints in their order and
// variables), with `extra` conjoined to its transition relation.
SexpFsm_ptr copy_machine(TarvoEnv_ptr env, FlatHierarchy_ptr from, const std::function<node_ptr(node_ptr)>& move,
                         Set_t vars, node_ptr extra)
{
  ExprMgr_ptr x = exprs_of(env);
  FlatHierarchy_ptr fh = FlatHierarchy_create(st_of(env));
  if (node_ptr init = move(FlatHierarchy_get_init(from))) FlatHierarchy_set_init(fh, init);
  if (node_ptr invar = move(FlatHierarchy_get_invar(from))) FlatHierarchy_set_invar(fh, invar);
  node_ptr trans = move(FlatHierarchy_get_trans(from));
  if (extra != nullptr) trans = trans != nullptr ? ExprMgr_and(x, trans, extra) : extra;
  if (trans != nullptr) FlatHierarchy_set_trans(fh, trans);
  std::vector<node_ptr> fair;
  for (node_ptr l = FlatHierarchy_get_justice(from); l != nullptr; l = cdr(l)) fair.push_back(move(car(l)));
  node_ptr justice = nullptr;
  for (auto j = fair.rbegin(); j != fair.rend(); ++j) justice = NodeMgr_cons(nodes_of(env), *j, justice);
  if (justice != nullptr) FlatHierarchy_set_justice(fh, justice);
  Set_t moved = Set_MakeEmpty();
  SET_FOREACH(vars, it) moved = Set_AddMember(moved, move((node_ptr)Set_GetMember(vars, it)));
  dravin_utils_declare_hierarchy_vars(env, fh, moved);
  Set_ReleaseSet(moved);
  dravin_translate_utils_calc_var_cons(fh);
  SexpFsm_ptr fsm = SexpFsm_create(fh, FlatHierarchy_get_vars(fh));
  FlatHierarchy_destroy(fh);
  return fsm;
}

// The flat hierarchy of a discretised module (destroyed here), its
// symbols declared in the layer "___HE_RELTL_LAYER_PROBLEM__" of the model
// class of `table` (without one, a table of its own made in `env` and kept
// as long as the discretisation's tables), and the formula flattened over
// that table.
FlatHierarchy_ptr flat_problem(TarvoEnv_ptr env, HrcNode_ptr module, node_ptr* formula, SymbTable_ptr* table)
{
  SymbTable_ptr tmp = *table;
  if (tmp == nullptr) {
    tmp = KavriSymbTable_create(env);
    Hreltl_Sat_keep_table(env, tmp);
  }
  SymbLayer_ptr layer = SymbTable_create_layer(tmp, kProblemLayer, SYMB_LAYER_POS_DEFAULT);
  if (!SymbTable_layer_class_exists(tmp, kModelClass)) SymbTable_create_layer_class(tmp, kModelClass);
  SymbTable_layer_add_to_class(tmp, kProblemLayer, kModelClass);
  SymbTable_set_default_layers_class_name(tmp, kModelClass);
  FlatHierarchy_ptr fh = HrcToFlatHierarchy(env, tmp, module, layer);
  HrcNode_destroy(module);
  *formula = Compile_FlattenSexp(tmp, *formula, nullptr);
  *table = tmp;
  return fh;
}

// The destination's layer of a symbol of the temporary table: the layer of
// the same name, made on first use with the temporary layer's insertion
// policy in the temporary layer's class.
SymbLayer_ptr layer_like(SymbTable_ptr dst_st, SymbTable_ptr tmp, node_ptr sym)
{
  SymbLayer_ptr from = SymbTable_symbol_get_layer(tmp, sym);
  const char* name = SymbLayer_get_name(from);
  SymbLayer_ptr layer = SymbTable_get_layer(dst_st, name);
  if (layer == nullptr) {
    layer = SymbTable_create_layer(dst_st, name, SymbLayer_get_insert_policy(from));
    const char* layer_class = SymbTable_get_class_of_layer(tmp, name);
    if (layer_class != nullptr) {
      if (!SymbTable_layer_class_exists(dst_st, layer_class)) SymbTable_create_layer_class(dst_st, layer_class);
      SymbTable_layer_add_to_class(dst_st, name, layer_class);
    }
  }
  return layer;
}

// The environment a formula is discretised in, with the pairs of the
// source symbols ported there and the map of the ported symbols to the
// destination; everything goes on every way out.
struct TempEnv {
  TarvoEnv_ptr env = nullptr;
  cmp_struct_ptr cmps = nullptr;
  DravinTranslateMap_ptr pairs = DravinTranslateMap_create();
  DravinTranslateMap_ptr to_dst = DravinTranslateMap_create();
  explicit TempEnv(TarvoEnv_ptr primary) : env(dravin_env_utils_create(primary, &cmps)) {}
  TempEnv(const TempEnv&) = delete;
  TempEnv& operator=(const TempEnv&) = delete;
  // Each ported source symbol goes where the step's map sends its source
  // symbol.
  void map_ported_sources(DravinTranslateMap_ptr map)
  {
    Vector_ptr sources = DravinTranslateMap_get_obj_vec(pairs, DRAVIN_MAP_SYMBOLS, false);
    for (size_t i = 0; i < sources->size; ++i) {
      auto sym = (node_ptr)sources->storage[i];
      if (node_ptr d = DravinTranslateMap_get_dst_symbol(map, sym)) {
        DravinTranslateMap_add_symb_bijection(to_dst, DravinTranslateMap_get_dst_symbol(pairs, sym), d);
      }
    }
    Vector_destroy(sources);
  }
  ~TempEnv()
  {
    DravinTranslateMap_destroy(to_dst);
    DravinTranslateMap_destroy(pairs);
    Hreltl_Sat_release_tables(env);
    dravin_env_utils_destroy(env, cmps);
  }
};

Prop_ptr h2l_trans_prop(DravinTranslateBase_ptr base, Prop_ptr prop)
{
  auto self = (Hreltl2Ltl*)base;
  if (Prop_ptr known = DravinTranslateMap_get_dst_prop(self->map, prop)) return known;
  TarvoEnv_ptr src = self->src_env, dst = self->dst_env;
  if (self->translated) {
    ErrorMgr_internal_error(ErrorMgr_of(src), "A single instance of DravinHreltl2Ltl cannot be used to translate more "
                                              "than one hreltl property!");
  }
  ExprMgr_ptr sx = exprs_of(src), dx = exprs_of(dst);
  NodeMgr_ptr dn = nodes_of(dst);
  SymbTable_ptr dst_st = st_of(dst);

  // The violations are discretised in an environment of their own over
  // the source symbols ported there (the pairs, source to temporary).
  TempEnv temp(src);
  TarvoEnv_ptr tmp_env = temp.env;
  // The violations, as a property of the source of the same type.
  auto violations = (Prop_ptr)DravinProp_create_partial(
      src, ExprMgr_not(sx, Prop_get_flattened_expr(prop, st_of(src))), Prop_get_type(prop));
  node_ptr negated = Prop_get_expr(violations);
  if (node_get_type(negated) == CONTEXT) negated = Compile_FlattenSexp(st_of(src), cdr(negated), car(negated));
  DravinProp_destroy((DravinProp_ptr)violations);
  Hreltl_ptr problem = problem_of(self, tmp_env, negated, temp.pairs);
  node_ptr formula = nullptr;
  HrcNode_ptr module = nullptr;
  // The discretisation keeps a step length of its own, "delta_time", tied
  // to the network's delta below. Handing it the network's delta variable
  // instead left the k-zeno check of the contract "rising" (guarantee
  // always (der(level) >= 0) over a tank with der(level) = fin - fout, fin
  // and fout real inputs) without an answer after 25 minutes, where it
  // answers in seconds with the step length of its own.
  node_ptr time_point = sym_intern(tmp_env, "time_point");
  const bool ok = ErrorMgr_protect(ErrorMgr_of(tmp_env), [&] {
    module = Hreltl_Sat_discretize_over(tmp_env, problem, nullptr, time_point, &formula, false);
  });
  Hreltl_destroy(problem);
  if (ok && Hreltl_Sat_last_discretization_abstracts(tmp_env)) self->abstracts = true;
  // (the caller asks the source environment whether this discretisation
  // read a flow through its abstraction)
  if (ok) Hreltl_Sat_move_last_run(tmp_env, src);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(src), 1);
  SymbTable_ptr tmp = st_of(tmp_env);
  FlatHierarchy_ptr fh = flat_problem(tmp_env, module, &formula, &tmp);

  // A ported source symbol goes where the step's map sends its source
  // symbol; the discretisation's own symbols are ported and declared in
  // the destination's layer of their temporary layer's name (the step
  // length and the time point are the discretisation's).
  temp.map_ported_sources(self->map);
  DravinTranslateMap_ptr to_dst = temp.to_dst;
  auto move = [&](node_ptr e) { return DravinTranslateMap_trans_expr(to_dst, tmp_env, dst, e); };
  SymbTableIter it;
  SYMB_TABLE_FOREACH(tmp, it, STT_VAR | STT_DEFINE | STT_FUNCTION)
  {
    node_ptr sym = SymbTable_iter_get_symbol(tmp, &it);
    if (DravinTranslateMap_get_dst_symbol(to_dst, sym) != nullptr) continue;
    node_ptr d = E2E_port_node(tmp_env, dst, sym);
    if (SymbTable_is_symbol_declared(dst_st, d)) continue;
    SymbLayer_ptr layer = layer_like(dst_st, tmp, sym);
    if (SymbTable_is_symbol_define(tmp, sym)) {
      SymbLayer_declare_define(layer, d, nullptr, move(SymbTable_get_define_flatten_body(tmp, sym)));
    } else {
      E2E_declare_from_symbol(tmp, dst_st, layer, sym);
    }
  }
  node_ptr ltl = move(formula);

  // The module's machine over all its variables, built in the temporary
  // environment.
  dravin_translate_utils_calc_var_cons(fh);
  SexpFsm_ptr machine = SexpFsm_create(fh, FlatHierarchy_get_vars(fh));
  FlatHierarchy_destroy(fh);

  // The step length of the formula is the network's.
  node_ptr step = E2E_port_node(src, dst, sym_intern(src, "delta_time"));
  node_ptr delta = dravin_utils_get_delta_var(dst, nullptr);
  // A formula read as plain LTL has no step length of its own.
  const bool has_step = SymbTable_is_symbol_declared(dst_st, step) ||
                        SymbTable_is_symbol_declared(dst_st, CompileFlatten_concat_contexts(dst, nullptr, step));
  node_ptr tie = nullptr;
  if (has_step && SymbTable_is_symbol_declared(dst_st, delta)) tie = NodeMgr_find_node(dn, EQUAL, step, delta);

  // Its copy in the destination, composed into the destination model.
  SexpFsm_ptr copy = copy_machine(dst, SexpFsm_get_hierarchy(machine), move, SexpFsm_get_vars(machine), tie);
  SexpFsm_destroy(machine);
  auto model = (SexpFsm_ptr)self->dst_model;
  SexpFsm_apply_synchronous_product(model, copy);
  SexpFsm_destroy(copy);

  // Time points: discrete steps only between two time points.
  // A formula read as plain LTL has none: its steps are the network's, and
  // a machine over an undeclared "time_point" fails the whole check
  // ('"time_point" undefined' for the requirement "!a & G (n = 3 -> a) &
  // G F n = 0 & ((F (F (a))) U (!(F (a))))" over a : boolean, n : 0..3), so
  // the time points are tied to the network only when the discretisation
  // declared them.
  DravinNetworkIter first = DravinNetworkIter_get_first(source_network(self), DRAVIN_NET_ITER_NAMED);
  node_ptr point = E2E_port_node(src, dst, sym_intern(src, "time_point"));
  const bool has_points = SymbTable_is_symbol_declared(dst_st, point) ||
                          SymbTable_is_symbol_declared(dst_st, CompileFlatten_concat_contexts(dst, nullptr, point));
  if (has_points && !DravinNetworkIter_is_end(first)) {
    node_ptr ev = DravinNetworkAsync_get_proc_event_var(source_network(self), DravinNetworkIter_get_proc(first));
    node_ptr O = E2E_port_node(src, dst, NodeMgr_find_node(nodes_of(src), EQUAL, ev, dravin_utils_get_time_event_value(src)));
    node_ptr T = E2E_port_node(src, dst, sym_intern(src, "time_point"));
    node_ptr nT = ExprMgr_next(dx, T, dst_st);
    node_ptr t1 = ExprMgr_iff(dx, ExprMgr_not(dx, O), ExprMgr_and(dx, T, nT));
    node_ptr t2 = ExprMgr_implies(dx, ExprMgr_not(dx, O), nT);
    SexpFsm_ptr points = machine_of(dst, T, ExprMgr_and(dx, t1, t2), nullptr, nullptr);
    SexpFsm_apply_synchronous_product(model, points);
    SexpFsm_destroy(points);
  }
  TarvoEnv_set_or_replace_value(dst, ENV_SEXP_FSM, model);

  // A hybrid property of the destination: the negation of the translated
  // violations.
  auto result = (Prop_ptr)DravinProp_create_partial(dst, ExprMgr_not(dx, ltl), Prop_Ltl);
  DravinTranslateMap_add_prop_bijection(self->map, prop, result);
  self->translated = true;
  return result;
}

void h2l_translate(DravinTranslateBase_ptr) {}

// Abstract when the composite is, and also when the formula's
// discretisation read a flow through its relational abstraction: answering
// with the composite alone took a run of the abstraction for a run of the
// model, a witness where none exists (for the requirements
// "x = 1 & G der(x) = -x & G (STEP -> next(x) = x) & G F x > 0.1").
bool h2l_is_dst_abstract(DravinTranslateBase_ptr base)
{
  auto self = (Hreltl2Ltl*)base;
  return self->abstracts || DravinTranslateBase_is_dst_abstract(self->composite);
}

// The step's destination model is its own; the environment only shows it.
void h2l_finalize_plain(Object_ptr o, void*)
{
  auto self = (DravinTranslateBase_ptr)o;
  if (self->dst_env != nullptr && TarvoEnv_has_value(self->dst_env, ENV_SEXP_FSM))
    TarvoEnv_remove_value(self->dst_env, ENV_SEXP_FSM);
  dravin_translate_base_deinit(self);
  delete self;
}

void h2l_finalize(Object_ptr o, void*)
{
  auto self = (Hreltl2Ltl*)o;
  if (self->dst_env != nullptr && TarvoEnv_has_value(self->dst_env, ENV_SEXP_FSM))
    TarvoEnv_remove_value(self->dst_env, ENV_SEXP_FSM);
  dravin_translate_base_deinit(self);
  delete self;
}

/* ------------------------------------------- no continuous variables */

// Encodings the predicate abstraction needs, made for its duration when
// the environment has none.
struct TempEncodings {
  TarvoEnv_ptr env;
  bool made_bool = false, made_bdd = false, made_trux = false;
  explicit TempEncodings(TarvoEnv_ptr e) : env(e)
  {
    if (!TarvoEnv_has_value(env, ENV_BOOL_ENCODER)) {
      Enc_init_bool_encoding(env);
      made_bool = true;
    }
    if (!TarvoEnv_has_value(env, ENV_BDD_ENCODER)) {
      Enc_init_bdd_encoding(env, nullptr);
      made_bdd = true;
    }
    if (!TarvoEnv_has_value(env, "+<_trux_enc")) {
      Trux_init_trux_encoding(env);
      made_trux = true;
    }
  }
  ~TempEncodings()
  {
    if (made_trux) Trux_quit_encodings(env);
    if (made_bdd) {
      if (auto bdd = (BddEnc_ptr)TarvoEnv_remove_value(env, ENV_BDD_ENCODER)) BddEnc_destroy(bdd);
    }
    if (made_bool) {
      if (auto benc = (BoolEnc_ptr)TarvoEnv_remove_value(env, ENV_BOOL_ENCODER)) BoolEnc_destroy(benc);
    }
  }
};

// The discretised module, in the temporary environment `tmp`, of the
// violations of `formula` read as plain LTL, over the source symbols ported
// there (paired in `pairs`): step markers and the progress constraint, or
// the predicate abstraction of a formula over infinite-precision
// variables. Its LTL properties are the formula and the constraints the
// reading adds.
HrcNode_ptr no_continuous_module(TarvoEnv_ptr src, TarvoEnv_ptr tmp, node_ptr formula, DravinTranslateMap_ptr pairs)
{
  Hreltl_ptr problem = constraint_problem(src, tmp, formula);
  Set_t none = Set_MakeEmpty();
  problem_over(src, tmp, none, false, pairs, problem);
  Set_ReleaseSet(none);
  NodeMgr_ptr nodes = nodes_of(tmp);
  const int fragment = hreltl_decide_fragment(problem);
  node_ptr ltl = nullptr;
  HrcNode_ptr module = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(tmp), [&] {
    module = Hreltl_Sat_discretize_over(tmp, problem, nullptr, nullptr, &ltl, false);
    HrcNode_add_ltl_property_expr(module, NodeMgr_find_node(nodes, LTLSPEC, ltl, nullptr));
    if (fragment == HRELTL_FRAGMENT_LTL_SMT) {
      TempEncodings encodings(tmp);
      HrcNode_ptr abstracted = Hreltl_Sat_translate_ltl_smt_to_bool_ltl(module);
      module = abstracted;
    } else {
      hreltl_preltl_add_progress_constraint(module);
    }
  });
  Hreltl_destroy(problem);
  if (!ok) {
    if (module != nullptr) HrcNode_destroy(module);
    ErrorMgr_tarvo_exit(ErrorMgr_of(src), 1);
  }
  HrcNode_set_symbol_table(module, nullptr);
  return module;
}

// A section of a flat hierarchy is a conjunction whose empty parts are
// null; the BDD machine wants none of them.
node_ptr without_empty_parts(ExprMgr_ptr x, node_ptr e)
{
  if (e == nullptr || node_get_type(e) != AND) return e;
  node_ptr l = without_empty_parts(x, car(e));
  node_ptr r = without_empty_parts(x, cdr(e));
  if (l == nullptr) return r;
  if (r == nullptr) return l;
  return ExprMgr_and(x, l, r);
}

// The sections of a flat hierarchy, through `move`, as a machine of `env`
// over `vars` (the fairness constraints in their order); an INVAR holds in
// the first state and on both sides of every transition. The machine's
// hierarchy is over `table` (null: the environment's) and its variables are
// `vars`, or, over the environment's table, `vars` and those its sections
// read.
SexpFsm_ptr machine_through(TarvoEnv_ptr env, SymbTable_ptr table, FlatHierarchy_ptr fh,
                            const std::function<node_ptr(node_ptr)>& move, Set_t vars)
{
  ExprMgr_ptr x = exprs_of(env);
  std::vector<node_ptr> fair;
  for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) fair.push_back(move(car(l)));
  node_ptr justice = nullptr;
  for (auto j = fair.rbegin(); j != fair.rend(); ++j) justice = NodeMgr_cons(nodes_of(env), *j, justice);
  node_ptr init = without_empty_parts(x, move(FlatHierarchy_get_init(fh)));
  node_ptr invar = without_empty_parts(x, move(FlatHierarchy_get_invar(fh)));
  node_ptr trans = without_empty_parts(x, move(FlatHierarchy_get_trans(fh)));
  if (invar != nullptr) {
    init = init != nullptr ? ExprMgr_and(x, init, invar) : invar;
    node_ptr both = ExprMgr_and(x, invar, ExprMgr_next(x, invar, st_of(env)));
    trans = trans != nullptr ? ExprMgr_and(x, trans, both) : both;
  }
  if (table == nullptr) return machine_of(env, init, trans, justice, vars);
  FlatHierarchy_ptr h = FlatHierarchy_create(table);
  if (init != nullptr) FlatHierarchy_set_init(h, init);
  if (trans != nullptr) FlatHierarchy_set_trans(h, trans);
  if (justice != nullptr) FlatHierarchy_set_justice(h, justice);
  SET_FOREACH(vars, it) FlatHierarchy_add_var(h, (node_ptr)Set_GetMember(vars, it));
  dravin_translate_utils_calc_var_cons(h);
  SexpFsm_ptr fsm = SexpFsm_create(h, FlatHierarchy_get_vars(h));
  FlatHierarchy_destroy(h);
  return fsm;
}

Prop_ptr nc_trans_prop(DravinTranslateBase_ptr self, Prop_ptr prop)
{
  if (Prop_ptr known = DravinTranslateMap_get_dst_prop(self->map, prop)) return known;
  TarvoEnv_ptr src = self->src_env, dst = self->dst_env;
  ExprMgr_ptr sx = exprs_of(src), dx = exprs_of(dst);
  SymbTable_ptr dst_st = st_of(dst);

  // The violations are discretised in an environment of their own over
  // the source symbols ported there (the pairs, source to temporary).
  TempEnv temp(src);
  TarvoEnv_ptr tmp_env = temp.env;
  ExprMgr_ptr tx = exprs_of(tmp_env);
  // The property's own formula, flattened only when it is in a context.
  node_ptr own = Prop_get_expr(prop);
  if (node_get_type(own) == CONTEXT) own = Compile_FlattenSexp(st_of(src), cdr(own), car(own));
  node_ptr negated = ExprMgr_not(sx, own);
  HrcNode_ptr module = no_continuous_module(src, tmp_env, negated, temp.pairs);
  node_ptr formula = ExprMgr_true(tx);
  for (Oiter it = HrcNode_get_ltl_properties_iter(module); !Oiter_is_end(it); it = Oiter_next(it)) {
    formula = ExprMgr_and(tx, formula, car((node_ptr)Oiter_element(it)));
  }
  HrcNode_replace_ltl_properties(module, Olist_create());
  // The module's symbols go to a table of their own in the temporary
  // environment: the predicate abstraction has declared its predicates in
  // the environment's table already, and declaring the module there again
  // ends the check of "G (x > 0 -> x > -1)" over "x : real" with "multiple
  // declaration of identifier: "__x > -1__"" instead of its verdict.
  SymbTable_ptr tmp = nullptr;
  FlatHierarchy_ptr fh = flat_problem(tmp_env, module, &formula, &tmp);

  // A ported source symbol goes where the step's map sends its source
  // symbol; the module's own symbols (step markers, frame and predicate
  // variables) are ported and declared in the destination's layer of their
  // temporary layer's name.
  temp.map_ported_sources(self->map);
  DravinTranslateMap_ptr to_dst = temp.to_dst;
  auto move = [&](node_ptr e) { return DravinTranslateMap_trans_expr(to_dst, tmp_env, dst, e); };
  Set_t tmp_vars = Set_MakeEmpty();
  Set_t vars = Set_MakeEmpty();
  SymbTableIter it;
  SYMB_TABLE_FOREACH(tmp, it, STT_VAR | STT_DEFINE | STT_FUNCTION)
  {
    node_ptr sym = SymbTable_iter_get_symbol(tmp, &it);
    if (SymbTable_is_symbol_var(tmp, sym)) tmp_vars = Set_AddMember(tmp_vars, sym);
    node_ptr mapped = DravinTranslateMap_get_dst_symbol(to_dst, sym);
    if (mapped != nullptr) {
      if (SymbTable_is_symbol_var(tmp, sym)) vars = Set_AddMember(vars, mapped);
      continue;
    }
    node_ptr d = E2E_port_node(tmp_env, dst, sym);
    if (!SymbTable_is_symbol_declared(dst_st, d)) {
      SymbLayer_ptr layer = layer_like(dst_st, tmp, sym);
      if (SymbTable_is_symbol_define(tmp, sym)) {
        SymbLayer_declare_define(layer, d, nullptr, move(SymbTable_get_define_flatten_body(tmp, sym)));
      } else {
        E2E_declare_from_symbol(tmp, dst_st, layer, sym);
      }
    }
    if (SymbTable_is_symbol_var(tmp, sym)) vars = Set_AddMember(vars, d);
  }
  node_ptr ltl = move(formula);

  // The module's machine, built in the temporary environment; its copy in
  // the destination is the destination model, and a different property
  // replaces it.
  SexpFsm_ptr machine = machine_through(tmp_env, tmp, fh, [](node_ptr e) { return e; }, tmp_vars);
  FlatHierarchy_destroy(fh);
  Set_ReleaseSet(tmp_vars);
  if (TarvoEnv_has_value(dst, ENV_SEXP_FSM)) TarvoEnv_remove_value(dst, ENV_SEXP_FSM);
  if (self->dst_model != nullptr) Object_destroy(OBJECT(self->dst_model), nullptr);
  SexpFsm_ptr model = machine_through(dst, nullptr, SexpFsm_get_hierarchy(machine), move, vars);
  SexpFsm_destroy(machine);
  Set_ReleaseSet(vars);
  dravin_translate_base_set_dst_model(self, model);
  TarvoEnv_set_or_replace_value(dst, ENV_SEXP_FSM, model);

  // A hybrid property of the destination: the negation of the translated
  // violations.
  auto result = (Prop_ptr)DravinProp_create_partial(dst, ExprMgr_not(dx, ltl), Prop_Ltl);
  DravinTranslateMap_add_prop_bijection(self->map, prop, result);
  return result;
}

bool nc_is_dst_abstract(DravinTranslateBase_ptr) { return false; }


}  // namespace

DravinTranslateBase_ptr DravinHreltl2Ltl_create(DravinTranslateBase_ptr composite)
{
  auto self = new Hreltl2Ltl();
  self->composite = composite;
  self->translated = false;
  dravin_translate_base_init(self, DravinTranslateBase_get_src_env(composite),
                             DravinTranslateBase_get_src_model(composite), nullptr, true);
  self->translate = h2l_translate;
  self->trans_prop = h2l_trans_prop;
  self->is_dst_abstract = h2l_is_dst_abstract;
  self->finalize = h2l_finalize;

  TarvoEnv_ptr mono = DravinTranslateBase_get_dst_env(composite);
  DravinTranslateMap_ptr copy_map = DravinTranslateMap_create();
  Set_t none = Set_MakeEmpty();
  dravin_translate_utils_copy_symbols(mono, self->dst_env, copy_map, none);
  Set_ReleaseSet(none);
  auto fsm = (SexpFsm_ptr)DravinTranslateBase_get_dst_model(composite);
  SexpFsm_ptr model = dravin_translate_utils_copy_fsm(mono, self->dst_env, fsm, nullptr, SexpFsm_get_vars(fsm), nullptr,
                                                      ExprMgr_true(exprs_of(self->dst_env)));
  dravin_translate_base_set_dst_model(self, model);

  // The map: source to monolithic (the composite's) then monolithic to here.
  DravinTranslateMap_ptr own = DravinTranslateBase_get_map(composite);
  DravinTranslateCompMap_update((DravinTranslateCompMap_ptr)own);
  Olist_ptr maps = Olist_create();
  Olist_append(maps, own);
  Olist_append(maps, copy_map);
  DravinTranslateCompMap_ptr chain = DravinTranslateCompMap_create(maps);
  Olist_destroy(maps);
  DravinTranslateCompMap_update(chain);
  DravinTranslateMap_destroy(self->map);
  self->map = DravinTranslateMap_copy_assoc((DravinTranslateMap_ptr)chain);
  DravinTranslateCompMap_destroy(chain);
  DravinTranslateMap_destroy(copy_map);
  return self;
}

DravinTranslateBase_ptr DravinHreltl2Ltl_get_trans_comp(DravinTranslateBase_ptr self)
{
  return ((Hreltl2Ltl*)self)->composite;
}

void DravinHreltl2Ltl_destroy(DravinTranslateBase_ptr self) { DravinTranslateBase_destroy(self); }

DravinTranslateBase_ptr DravinHreltlNoContinuous2Ltl_create(TarvoEnv_ptr env, HrcNode_ptr node)
{
  auto self = new DravinTranslateBase_TAG();
  dravin_translate_base_init(self, env, node, nullptr, true);
  self->translate = h2l_translate;
  self->trans_prop = nc_trans_prop;
  self->is_dst_abstract = nc_is_dst_abstract;
  self->finalize = h2l_finalize_plain;
  // The node's symbols, in the model layer, then copied to the destination.
  SymbTable_ptr st = st_of(env);
  if (!SymbTable_layer_class_exists(st, "Model Class")) SymbTable_create_layer_class(st, "Model Class");
  SymbTable_set_default_layers_class_name(st, "Model Class");
  SymbLayer_ptr layer = dravin_utils_get_or_create_layer(st, "model", 3, "Model Class");
  HrcFlattener_ptr f = HrcFlattener_create(env, st, node, layer);
  HrcFlattener_allow_symb_table_update(f);
  HrcFlattener_populate_symbol_table(f);
  HrcFlattener_destroy(f);
  Set_t none = Set_MakeEmpty();
  dravin_translate_utils_copy_symbols(env, self->dst_env, self->map, none);
  Set_ReleaseSet(none);
  return self;
}

void DravinHreltlNoContinuous2Ltl_destroy(DravinTranslateBase_ptr self) { DravinTranslateBase_destroy(self); }
