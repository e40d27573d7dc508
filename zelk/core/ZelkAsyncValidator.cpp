// Self-check of the asynchronous composition by stuttering. For a contract
// with guarantee g and stuttered obligation p (g rewritten for stuttering,
// with the frame condition and "the component moves infinitely often"):
//  - a witness of p, with its stutter steps removed, must satisfy g;
//  - a witness of g, with random stutter steps inserted, must satisfy p.
// Formulas are evaluated on the witness lassos by the trace check of the
// property diagnosis. Then the model-level encoding is checked against the
// formula-level one: the tableau of g, with its behaviour rewritten for
// stuttering and the SMV frame condition added, must have no run on which
// the stuttered obligation of not g holds.
#include "zelk/core/ZelkAsyncValidator.h"

#include "tarvo/core/prob/prop/Prop.h"
#include "zelk/core/ZelkDiagProperty.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkAsyncSMV.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ltl2smv/ZelkLtl2Smv.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"

namespace {

ZelkAsyncValidator_rewrite_fn g_rewrite = nullptr;
ZelkAsyncValidator_frame_fn g_frame = nullptr;

// The layer of the working copy's table that holds the tableau symbols of
// the SMV encoding check while it is built.
constexpr const char* kSmvLayer = "validate_contract_smv";

// Parts of a step copied when traces are combined: inputs and transitional
// defines; frozen and state variables and state defines.
constexpr TraceSectionMask kInputPart = 40;
constexpr TraceSectionMask kStatePart = 22;

TarvoEnv_ptr env_of(ZelkSpec_ptr spec) { return EnvObject_get_environment(ENV_OBJECT(spec)); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

node_ptr base_atom(node_ptr n)
{
  while (n != nullptr && (node_get_type(n) == DOT || node_get_type(n) == CONTEXT)) n = cdr(n);
  return n;
}

node_ptr stutter_in(Trace_ptr t, node_ptr s)
{
  node_ptr base = base_atom(s);
  NodeList_ptr symbols = Trace_get_symbols(t);
  NODE_LIST_FOREACH(symbols, it)
  {
    auto x = (node_ptr)NodeList_get_elem_at(symbols, it);
    if (base_atom(x) == base) return x;
  }
  return nullptr;
}

// A witness of the formula over the component's problem, or none.
Trace_ptr consistency_witness(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula, bool refinement)
{
  TarvoEnv_ptr env = env_of(spec);
  TraceMgr_ptr traces = TraceMgr_of(env);
  const int saved = TraceMgr_get_default_plugin(traces);
  TraceMgr_set_default_plugin(traces, (int)(intptr_t)TarvoEnv_get_value(env, "etraceemptyindex") - 1);
  int verdict = 0;
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const bool ok = ErrorMgr_protect(errors, [&] {
    verdict = ZelkSat_check_satisfiability(spec, component, formula, ZELK_ALG_AUTO,
                                           refinement ? ZELK_SAT_REFINEMENT_PROBLEM : ZELK_SAT_INTERFACE_PROBLEM);
  });
  TraceMgr_set_default_plugin(traces, saved);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  if (verdict != ZELK_SAT_MODEL) return nullptr;
  return TraceMgr_get_trace_at_index(traces, TraceMgr_get_size(traces) - 1);
}

node_ptr get_async_po(ZelkComponent_ptr c, node_ptr f, node_ptr s, bool negate)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(c));
  ExprMgr_ptr exprs = exprs_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr r = g_rewrite != nullptr ? g_rewrite(c, f) : ZelkAsync_rewrite_with_stuttering(c, f);
  if (negate) r = ExprMgr_not(exprs, r);
  node_ptr own = ZelkComponent_get_stutter_var(c);
  node_ptr gf = NodeMgr_find_node(nodes, OP_GLOBAL,
                                  NodeMgr_find_node(nodes, OP_FUTURE, ExprMgr_not(exprs, own), nullptr), nullptr);
  node_ptr po = ExprMgr_and(exprs, ExprMgr_and(exprs, gf, ZelkAsync_compute_frame_condition(c)), r);
  return ZelkNode_substitute(nodes, po, own, s);
}

// Copies the values of `mask` of `from` into `to`, for the symbols of
// `dst`'s language that are not defines there.
void copy_part(Trace_ptr src, TraceIter from, Trace_ptr dst, TraceIter to, TraceSectionMask mask)
{
  if (from == nullptr) return;
  SymbTable_ptr st = Trace_get_symb_table(dst);
  TraceStepIter it;
  node_ptr sym;
  node_ptr val;
  TRACE_STEP_FOREACH(src, from, mask, it, sym, val)
  {
    if (val == nullptr || !Trace_symbol_in_language(dst, sym) || SymbTable_is_symbol_define(st, sym)) continue;
    Trace_step_put_value(dst, to, sym, val);
  }
}

void copy_rigid(Trace_ptr src, Trace_ptr dst)
{
  SymbTable_ptr st = Trace_get_symb_table(dst);
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(src);
  NODE_LIST_FOREACH(rigid, it)
  {
    auto eq = (node_ptr)NodeList_get_elem_at(rigid, it);
    node_ptr fun = car(eq);
    if (node_get_type(fun) == NFUNCTION) fun = car(fun);
    if (SymbTable_is_symbol_declared(st, fun)) Trace_rigidfunctions_put_value(dst, car(eq), cdr(eq));
  }
  NodeList_destroy(rigid);
}

// The trace through the core's changes-only explainer, on new trace
// options over the environment's streams.
void print_trace(TarvoEnv_ptr env, Trace_ptr t)
{
  TraceMgr_ptr traces = TraceMgr_of(env);
  const int index = (int)(intptr_t)TarvoEnv_get_value(env, "env_trace_explainer_changes_only") - 1;
  TraceOpt_ptr opts = TraceOpt_create(StreamMgr_of(env));
  TracePlugin_action(TraceMgr_get_plugin_at_index(traces, index), t, opts);
  TraceOpt_destroy(opts);
}

// t with its stutter steps removed: each run of stutter steps is folded
// into the step before it, keeping that step's inputs and the state the
// run ends in.
// u is over a copy of t's table without x (*table; the caller destroys it
// after u), its language every variable, define and function of that table.
Trace_ptr filter_trace(TarvoEnv_ptr env, Trace_ptr t, node_ptr s, SymbTable_ptr* table)
{
  node_ptr x = stutter_in(t, s);
  SymbTable_ptr st = SymbTable_copy(Trace_get_symb_table(t), nullptr);
  if (x != nullptr && SymbTable_is_symbol_var(st, x)) SymbLayer_remove_var(SymbTable_variable_get_layer(st, x), x);
  *table = st;
  NodeList_ptr lang = NodeList_create();
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st, it, STT_VAR | STT_DEFINE | STT_FUNCTION)
  {
    NodeList_append(lang, SymbTable_iter_get_symbol(st, &it));
  }
  Trace_ptr u = Trace_create(st, Trace_get_desc(t), Trace_get_type(t), lang, false);
  NodeList_destroy(lang);
  copy_rigid(t, u);
  ExprMgr_ptr exprs = exprs_of(env);
  bool pending = false;
  bool done = false;
  TraceIter q = nullptr;
  TraceIter target = Trace_first_iter(u);
  std::vector<TraceIter> loops;
  for (TraceIter i = Trace_first_iter(t); !TraceIter_is_end(i); i = TraceIter_get_next(i)) {
    TraceIter n = TraceIter_get_next(i);
    if (n != nullptr && x != nullptr) {
      node_ptr v = Trace_step_get_value(t, n, x);
      if (v == ExprMgr_true(exprs)) {
        if (Trace_step_is_loopback(t, i) && !done) {
          pending = true;
        } else if (pending) {
          TraceIter a = Trace_append_step(t);
          copy_part(t, i, t, a, kInputPart);
          copy_part(t, i, t, a, kStatePart);
        }
        continue;
      }
      if (v != ExprMgr_false(exprs)) {
        fprintf(StreamMgr_get_output_stream(StreamMgr_of(env)), "Error: stutter val must be either TRUE or FALSE!\n");
        UTILS_UNREACHABLE();
      }
    }
    if (target == nullptr || TraceIter_is_end(target)) target = Trace_append_step(u);
    copy_part(t, q, u, target, kInputPart);
    copy_part(t, i, u, target, kStatePart);
    if (pending) {
      TraceIter a = Trace_append_step(t);
      copy_part(t, i, t, a, kInputPart);
      copy_part(t, i, t, a, kStatePart);
      loops.push_back(target);
      done = true;
    }
    q = TraceIter_get_next(i);
    if (Trace_step_is_loopback(t, i)) loops.push_back(target);
    target = TraceIter_get_next(target);
    pending = false;
  }
  std::vector<TraceIter> kept;
  for (TraceIter l : loops)
    if (Trace_step_is_loopback(u, l)) kept.push_back(l);
  Trace_freeze(u);
  for (TraceIter l : kept) Trace_step_force_loopback(u, l);
  return u;
}

// t2 with 0 to 5 stutter steps after each of its steps, over t1's language:
// a step of t2 gives its inputs to the first step it makes and its state to
// the last one, the stutter steps between them hold the stutter port TRUE.
// t3 is over a copy of t1's table (*table; the caller destroys it after t3).
Trace_ptr stutter_trace(Trace_ptr t1, Trace_ptr t2, node_ptr s, ExprMgr_ptr exprs, SymbTable_ptr* table)
{
  *table = SymbTable_copy(Trace_get_symb_table(t1), nullptr);
  NodeList_ptr lang = NodeList_copy(Trace_get_symbols(t1));
  Trace_ptr t3 = Trace_create(*table, Trace_get_desc(t2), Trace_get_type(t2), lang, false);
  NodeList_destroy(lang);
  node_ptr x = stutter_in(t3, s);
  copy_rigid(t2, t3);
  std::vector<TraceIter> loops;
  bool first = true;
  TraceIter i;
  TRACE_FOREACH(t2, i)
  {
    TraceIter target = first ? Trace_first_iter(t3) : Trace_append_step(t3);
    copy_part(t2, i, t3, target, kInputPart);
    if (!first && x != nullptr) Trace_step_put_value(t3, target, x, ExprMgr_false(exprs));
    const int r = rand() % 6;
    for (int k = 0; k < r; ++k) {
      target = Trace_append_step(t3);
      if (x != nullptr) Trace_step_put_value(t3, target, x, ExprMgr_true(exprs));
    }
    copy_part(t2, i, t3, target, kStatePart);
    first = false;
    if (Trace_step_is_loopback(t2, i)) loops.push_back(target);
  }
  Trace_freeze(t3);
  for (TraceIter l : loops) Trace_step_force_loopback(t3, l);
  return t3;
}

// Puts `in` in place of `out` (when `out` is in the specification), at the
// same position of the component order.
void swap_component(ZelkSpec_ptr spec, ZelkComponent_ptr out, ZelkComponent_ptr in)
{
  Olist_ptr list = ZelkSpec_get_component_list(spec);
  int position = 0;
  Oiter at = Olist_first(list);
  while (!Oiter_is_end(at) && Oiter_element(at) != out) {
    at = Oiter_next(at);
    ++position;
  }
  if (Oiter_is_end(at)) return;
  const bool system = ZelkSpec_get_system(spec) == out;
  ZelkSpec_remove_component(spec, out);
  ZelkSpec_add_component(spec, in);
  // The component list is a singly linked one: the new element is moved
  // from the end back to where the old one was.
  Olist_remove(list, in);
  at = Olist_first(list);
  for (int k = 0; k < position; ++k) at = Oiter_next(at);
  Olist_insert_before(list, at, in);
  if (system) ZelkSpec_set_system(spec, in);
}

int verif_on_trace(ZelkSpec_ptr spec, ZelkComponent_ptr component, Trace_ptr trace, node_ptr formula)
{
  TarvoEnv_ptr env = env_of(spec);
  fprintf(StreamMgr_get_output_stream(StreamMgr_of(env)), "\n\nVERIF_ON_TRACE:\n\n");
  print_trace(env, trace);
  return ZelkAsyncValidator_check_on_trace(spec, component, trace, formula);
}

node_ptr stutter_symbol(TarvoEnv_ptr env) { return Zelk_atom(env, "stutter__"); }

int validate_contract(ZelkSpec_ptr spec, ZelkComponent_ptr work, ZelkComponent_ptr orig, ZelkContract_ptr k,
                      node_ptr s)
{
  TarvoEnv_ptr env = env_of(spec);
  char* id = ZelkContract_get_id_as_string(k);
  char* cname = ZelkComponent_get_name_as_string(work);
  const std::string kid = id, comp = cname;
  free(id);
  free(cname);
  Zelk_warning_or_error_message(env, true, "Validating contract %s of component %s\n", kid.c_str(), comp.c_str());
  node_ptr g = ZelkContract_get_norm_guarantee(k);
  node_ptr p = get_async_po(orig, g, s, false);
  Trace_ptr t1 = consistency_witness(spec, work, p, false);
  Zelk_warning_or_error_message(env, true, "ORIG_STUTTER_TRACE:\n");
  if (t1 != nullptr) print_trace(env, t1);
  if (t1 == nullptr) {
    // No trace to compare: the rewriting agrees when the guarantee has no
    // model either (Y p at the first step, for instance).
    swap_component(spec, work, orig);
    Trace_ptr t2 = consistency_witness(spec, orig, g, false);
    swap_component(spec, orig, work);
    if (t2 == nullptr) return 0;
    Zelk_warning_or_error_message(env, true,
                                  "Error: the stuttered guarantee of contract %s of component %s has no model\n",
                                  kid.c_str(), comp.c_str());
    print_trace(env, t2);
    return 1;
  }
  SymbTable_ptr f1_table = nullptr;
  Trace_ptr f1 = filter_trace(env, t1, s, &f1_table);
  swap_component(spec, work, orig);
  const int v = verif_on_trace(spec, orig, f1, g);
  Trace_destroy(f1);
  SymbTable_destroy(f1_table);
  if (v != 0) {
    swap_component(spec, orig, work);
    return v;
  }
  Trace_ptr t2 = consistency_witness(spec, orig, g, false);
  swap_component(spec, orig, work);
  if (t2 == nullptr) {
    Zelk_warning_or_error_message(env, true,
                                  "Error: the guarantee of contract %s of component %s has no model while its "
                                  "stuttered form has one\n",
                                  kid.c_str(), comp.c_str());
    return 1;
  }
  print_trace(env, t2);
  SymbTable_ptr t3_table = nullptr;
  Trace_ptr t3 = stutter_trace(t1, t2, s, exprs_of(env), &t3_table);
  const int w = verif_on_trace(spec, work, t3, p);
  Trace_destroy(t3);
  SymbTable_destroy(t3_table);
  return w == 0 ? 0 : 1;
}

// The working copy with its stutter port, in place of the component.
ZelkComponent_ptr make_work(ZelkSpec_ptr spec, ZelkComponent_ptr orig)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  ZelkComponent_ptr work = ZelkComponent_copy(orig);
  swap_component(spec, orig, work);
  node_ptr port = NodeMgr_find_node(nodes, ZELK_PORT, stutter_symbol(env), Hreltl_find_event_type(env));
  ZelkComponent_declare_symbol(work, port);
  ZelkComponent_declare_interface_var(work, NodeMgr_find_node(nodes, ZELK_DIRECTED_PORT, NODE_FROM_INT(ZELK_INPUT), port));
  return work;
}

// Conjunctions with an empty side become their other side, at any depth.
node_ptr drop_empty_sides(NodeMgr_ptr nodes, node_ptr e)
{
  if (e == nullptr || node_get_type(e) != AND) return e;
  node_ptr l = drop_empty_sides(nodes, car(e));
  node_ptr r = drop_empty_sides(nodes, cdr(e));
  if (l == nullptr) return r;
  if (r == nullptr) return l;
  if (l == car(e) && r == cdr(e)) return e;
  return NodeMgr_find_node(nodes, AND, l, r);
}

// Adds the SMV tableau of `f`, built over the working copy's table in the
// check's layer, to the working copy's behaviour: its constraints and
// fairness with nil contexts removed, and the symbols of the layer.
void add_tableau(ZelkComponent_ptr work, node_ptr f)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(work));
  NodeMgr_ptr nodes = nodes_of(env);
  SymbTable_ptr st = ZelkComponent_get_symb_table(work);
  HrcNode_ptr b = ZelkComponent_get_behaviour(work);
  FlatHierarchy_ptr fh = ZelkLtl2Smv_ltl2smv(env, st, kSmvLayer, f, nullptr);
  auto clean = [&](node_ptr e) { return drop_empty_sides(nodes, ZelkNode_remove_nil_context_from_expr(env, e)); };
  if (node_ptr e = clean(FlatHierarchy_get_init(fh)); e != nullptr) HrcNode_add_init_expr(b, e);
  if (node_ptr e = clean(FlatHierarchy_get_trans(fh)); e != nullptr) HrcNode_add_trans_expr(b, e);
  if (node_ptr e = clean(FlatHierarchy_get_invar(fh)); e != nullptr) HrcNode_add_invar_expr(b, e);
  for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) {
    if (car(l) != nullptr) HrcNode_add_justice_expr(b, clean(car(l)));
  }
  for (node_ptr l = FlatHierarchy_get_compassion(fh); l != nullptr; l = cdr(l)) {
    if (car(l) != nullptr) HrcNode_add_compassion_expr(b, ZelkNode_remove_nil_context_from_expr(env, car(l)));
  }
  if (SymbTable_get_layer(st, kSmvLayer) != nullptr) ZelkSymbTable_add_symbols_to_hrc(st, kSmvLayer, b);
  FlatHierarchy_destroy(fh);
}

void remove_smv_layer(ZelkComponent_ptr work)
{
  SymbTable_ptr st = ZelkComponent_get_symb_table(work);
  SymbLayer_ptr layer = SymbTable_get_layer(st, kSmvLayer);
  if (layer != nullptr) SymbTable_remove_layer(st, layer);
}

// While it lives, the working copy has a behaviour of its own (a copy of
// the kept one, or an empty module), no connections and, when it is a
// leaf, itself as its one sub-component, so that its refinement problem
// is its interface under that behaviour. The destructor gives everything
// back, also when a check leaves through the error manager.
class SmvModelScope {
public:
  explicit SmvModelScope(ZelkComponent_ptr work)
      : work_(work),
        behaviour_(ZelkComponent_get_behaviour(work)),
        connections_(work->connections),
        connection_map_(ZelkComponent_get_connection_assoc(work)),
        self_sub_(ZelkComponent_is_leaf(work))
  {
    TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(work));
    ZelkComponent_set_behaviour(work, behaviour_ != nullptr ? HrcNode_copy(behaviour_) : HrcNode_create(env));
    work->connections = Olist_create();
    ZelkComponent_set_connection_assoc(work, new_assoc());
    if (self_sub_) {
      node_ptr name = ZelkComponent_get_name(work);
      ZelkComponent_declare_sub(work, NodeMgr_find_node(nodes_of(env), ZELK_SUB, name, name));
    }
  }
  ~SmvModelScope()
  {
    remove_smv_layer(work_);
    if (self_sub_) ZelkComponent_remove_sub(work_, ZelkComponent_get_name(work_));
    free_assoc(ZelkComponent_get_connection_assoc(work_));
    ZelkComponent_set_connection_assoc(work_, connection_map_);
    Olist_destroy(work_->connections);
    work_->connections = connections_;
    ZelkComponent_replace_behaviour(work_, behaviour_);
  }
  SmvModelScope(const SmvModelScope&) = delete;
  SmvModelScope& operator=(const SmvModelScope&) = delete;

private:
  ZelkComponent_ptr work_;
  HrcNode_ptr behaviour_;
  Olist_ptr connections_;
  hash_ptr connection_map_;
  bool self_sub_;
};

// The SMV encoding of the stuttered guarantee must agree with its LTL
// rewriting: the guarantee's tableau, rewritten for stuttering and under
// the SMV frame condition, has no run that violates the stuttered
// obligation. 0 when it agrees, 1 (after printing the proof) when not.
int check_smv_encoding(ZelkSpec_ptr spec, ZelkComponent_ptr work, ZelkComponent_ptr orig, ZelkContract_ptr k,
                       node_ptr s)
{
  TarvoEnv_ptr env = env_of(spec);
  ExprMgr_ptr exprs = exprs_of(env);
  FILE* out = StreamMgr_get_output_stream(StreamMgr_of(env));
  node_ptr g = Compile_remove_ltl_bop(env, ZelkContract_get_norm_guarantee(k));
  SmvModelScope scope(work);
  HrcNode_ptr behaviour = ZelkComponent_get_behaviour(work);
  add_tableau(work, g);
  // No symbol is known to the behaviour: everything it reads is read at
  // the component's moving steps.
  Set_t known = Set_MakeEmpty();
  zelk_async_smv_process_behaviours(work, behaviour, s, known);
  Set_ReleaseSet(known);
  remove_smv_layer(work);
  (g_frame != nullptr ? g_frame : zelk_async_smv_compute_frame_condition)(work, behaviour, s);

  node_ptr n = get_async_po(orig, g, s, true);
  fprintf(out, "First cons check\n");
  Trace_ptr proof = consistency_witness(spec, work, n, true);
  if (proof == nullptr) {
    // The violated obligation joins the model as a tableau of its own, and
    // the refinement problem of the model is asked for a run of FALSE.
    add_tableau(work, n);
    remove_smv_layer(work);
    fprintf(out, "Second cons check\n");
    proof = consistency_witness(spec, work, ExprMgr_false(exprs), true);
    if (proof == nullptr) return 0;
  }
  Zelk_warning_or_error_message(env, true,
                                "Error: SMV rewriting is not equivalent to LTL rewriting!\n"
                                "The following trace is a proof:\n");
  print_trace(env, proof);
  return 1;
}

}  // namespace

void ZelkAsyncValidator_set_frame_hook(ZelkAsyncValidator_frame_fn fn) { g_frame = fn; }

void ZelkAsyncValidator_set_rewrite_hook(ZelkAsyncValidator_rewrite_fn fn) { g_rewrite = fn; }

int ZelkAsyncValidator_check_on_trace(ZelkSpec_ptr spec, ZelkComponent_ptr component, Trace_ptr trace,
                                      node_ptr formula)
{
  TarvoEnv_ptr env = env_of(spec);
  const int loop = Trace_get_first_loopback_from(trace, nullptr);
  Prop_ptr p = Prop_create_partial(env, formula, Prop_Ltl);
  const int r =
      zelk_diag_prop_check_formula_on_trace(spec, component, p, trace, loop, ZelkSpec_is_parvend_required(spec));
  Prop_destroy(p);
  if (r != 0 && r != 1 && r != -1) UTILS_UNREACHABLE();
  return r;
}

int ZelkAsyncValidator_validate_contract(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract)
{
  ZelkComponent_ptr work = make_work(spec, component);
  ZelkContract_ptr k = ZelkComponent_get_contract(work, ZelkContract_get_id(contract));
  if (k == nullptr) k = contract;
  int r = 1;
  ErrorMgr_ptr errors = ErrorMgr_of(env_of(spec));
  const bool ok = ErrorMgr_protect(
      errors, [&] { r = validate_contract(spec, work, component, k, stutter_symbol(env_of(spec))); });
  swap_component(spec, work, component);
  ZelkComponent_destroy(work);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  return r;
}

int ZelkAsyncValidator_validate_component(ZelkSpec_ptr spec, ZelkComponent_ptr component)
{
  ZelkComponent_ptr work = make_work(spec, component);
  node_ptr s = stutter_symbol(env_of(spec));
  int r = 0;
  ErrorMgr_ptr errors = ErrorMgr_of(env_of(spec));
  const bool ok = ErrorMgr_protect(errors, [&] {
    Olist_ptr contracts = ZelkComponent_get_contract_list(work);
    for (Oiter it = Olist_first(contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (ZelkContract_ptr)Oiter_element(it);
      if (validate_contract(spec, work, component, k, s) != 0 || check_smv_encoding(spec, work, component, k, s) != 0) {
        r = 1;
        return;
      }
    }
  });
  swap_component(spec, work, component);
  ZelkComponent_destroy(work);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  return r;
}

int ZelkAsyncValidator_validate_arch(ZelkSpec_ptr spec)
{
  std::vector<ZelkComponent_ptr> components;
  Olist_ptr list = ZelkSpec_get_component_list(spec);
  for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it))
    components.push_back((ZelkComponent_ptr)Oiter_element(it));
  for (ZelkComponent_ptr c : components) {
    const int r = ZelkAsyncValidator_validate_component(spec, c);
    if (r != 0) return r;
  }
  return 0;
}
