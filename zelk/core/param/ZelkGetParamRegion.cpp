// Parameter regions from counterexample traces: the violation condition,
// with each assignment's values put in, is checked on the trace over the
// encodings of the component's refinement problem; or the values the trace
// fixes in its first state are matched against the assignments.
#include "zelk/core/param/ZelkGetParamRegion.h"

#include <cstdio>
#include <vector>

#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/hreltl/hreltlWalkers.h"
#include "kavri/core/compile/KavriWalkers.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/parvend.h"
#include "kavri/core/time/walker/TimedFlattener.h"
#include "kavri/core/ltlmc/ltlmc.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/walkers/ZelkWalkers.h"

using namespace zelk_int;

namespace {

bool has_past_or_hybrid(node_ptr e)
{
  return ZelkNode_contains_node_types(e, 9, OP_PREC, OP_NOTPRECNOT, OP_HISTORICAL, OP_ONCE, TRIGGERED, SINCE,
                                      (int)HRELTL_TIME_UNTIL, (int)HRELTL_TIME_SINCE, (int)HRELTL_DER);
}

// Whether the trace-check mode applies. Besides a future-time condition
// and a trace with a loopback: the trace keeps the values of its own
// assignment, so another assignment may be checked on it only when the
// model's own steps do not read the parameters: discrete time, and no
// behaviour (variables, initial states, transitions, invariants) in the
// refinement. With a behaviour, the trace of n = 1 for
// VAR w : n..3; INIT w <= 1 (no initial state for n = 2 and n = 3) would
// mark n = 3 failing as well; in timed and hybrid time the check on the
// trace ends with "the language of the property is not a subset of the
// language of the trace" (SUB s : array(n) of Stage, n : 1..3, n != 2,
// under set zelk_timed), which stops the command.
bool uses_trace_check(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr f, Trace_ptr trace)
{
  TarvoEnv_ptr env = env_of(spec);
  if (trace == nullptr || !Trace_has_loopback(trace)) return false;
  if (has_past_or_hybrid(f)) return false;
  if (ZelkTimeDomain_get_time_domain(env) != ZELK_TIME_DISCRETE) return false;
  return !ZelkComponent_has_behaviour(component);
}

// The expression flattened in the component's refinement problem; the new
// contract symbol table of that problem is given through `st` (owned by
// the caller). An error leaves through the error manager with no table.
node_ptr parse_formula(ZelkSpec_ptr spec, ZelkComponent_ptr component, SymbTable_ptr* st, node_ptr expr)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  set_dynamic_reorder(OptsHandler_of(env));
  Zelk2Hrc_ptr tr = Zelk2Hrc_create(spec, ZelkComponent_get_name(component));
  HrcNode_ptr hrc = nullptr;
  *st = ZelkSymbTable_create(env);
  node_ptr ctx = opt_zelk_old_smv_format(env)
                     ? nullptr
                     : CompileFlatten_concat_contexts(env, nullptr,
                                                      ZelkImplementation_get_module_instance_name(env, component));
  node_ptr out = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    hrc = Zelk2Hrc_build_refinement_problem_hrc(tr);
    HrcFlattener_ptr flattener = HrcFlattener_create(env, *st, hrc, nullptr);
    HrcFlattener_populate_symbol_table(flattener);
    HrcFlattener_destroy(flattener);
    HrcNode_set_symbol_table(hrc, *st);
    out = Compile_FlattenSexp(*st, expr, ctx);
  });
  if (hrc != nullptr) HrcNode_destroy_recur(hrc);
  Zelk2Hrc_destroy(tr);
  if (!ok) {
    ZelkSymbTable_destroy(*st);
    *st = nullptr;
    ErrorMgr_tarvo_exit(errors, 1);
  }
  return out;
}

// 0 when the LTL property holds on the trace, 1 when it does not, -1 on an
// engine error. The table becomes the environment's for the check, with a
// flat hierarchy of its variables, encodings over it and an expression
// machine; all of them go afterwards, the table included, and the packages
// that memoise over a table start again with the caller's table back in
// place (the decision-diagram manager too: no diagram survives the call).
// An error caught before the engine answers leaves the answer at 0.
int check_formula_on_trace(TarvoEnv_ptr env, Prop_ptr prop, SymbTable_ptr st, Trace_ptr trace, bool smt)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  node_ptr saved_tree = parsed_tree;
  parsed_tree = nullptr;
  auto kept = TarvoEnv_has_value(env, ENV_SYMB_TABLE) ? (SymbTable_ptr)TarvoEnv_remove_value(env, ENV_SYMB_TABLE)
                                                      : nullptr;
  TarvoEnv_set_value(env, ENV_SYMB_TABLE, st);
  const int loopback = Trace_get_first_loopback_from(trace, nullptr);
  int result = 0;
  ErrorMgr_protect(errors, [&] {
    FlatHierarchy_ptr fh = zs_create_flat_hierarchy_with_language(env, st);
    TarvoEnv_set_value(env, ENV_FLAT_HIERARCHY, fh);
    CompileFlatten_init_flattener(env);
    ZelkSymbTable_begin_check(env, st, fh);
    // The engine catches its own errors: they come back as -1.
    result = Ltlmc_check_ltlspec_on_trace(env, prop, trace, loopback, smt);
  });
  parsed_tree = saved_tree;
  ZelkSymbTable_end_check(env, prop);
  ZelkSymbTable_restore_table(env, kept);
  return result;
}

// Trace-check mode: 0 or 1 as find_region, or 2 when the trace is not one of
// the problem's encodings (its table is another): nothing is taken then,
// and the first state decides. Checked on such a trace, the condition ends
// with "the language of the property is not a subset of the language of
// the trace", which stops the command (a system whose port t is an
// array(2) of array(2) of 0..n driven by a stage's w : array(2) of
// array(2) of 0..k, k set to n).
int find_on_trace(ZelkSpec_ptr spec, ZelkComponent_ptr component, Set_t assignments, Trace_ptr trace, node_ptr f,
                  Set_t* found)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  const bool smt = ZelkSpec_does_language_require_parvend(spec);
  // The checks stay silent.
  FILE* saved = StreamMgr_reset_output_stream(streams);
  bool other_problem = false;
  const bool ok = ErrorMgr_protect(errors, [&] {
    node_ptr base = ZelkNode_normalize(env, f);
    bool first = true;
    for (Set_Iterator_t it = Set_GetFirstIter(assignments); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto list = (node_ptr)Set_GetMember(assignments, it);
      node_ptr g = base;
      for (node_ptr l = list; l != nullptr; l = cdr(l)) {
        node_ptr name = ZelkNode_normalize(env, ZelkNode_remove_nil_context_from_expr(env, car(car(l))));
        g = ZelkNode_substitute(nodes, g, name, ZelkNode_normalize(env, cdr(car(l))));
      }
      g = ExprMgr_simplify(exprs, ZelkComponent_get_symb_table(component), g);
      SymbTable_ptr st = nullptr;
      node_ptr flat = parse_formula(spec, component, &st, ZelkNode_remove_nil_context_from_expr(env, g));
      if (first && !SymbTable_is_included(st, Trace_get_symb_table(trace))) {
        ZelkSymbTable_destroy(st);
        other_problem = true;
        return;
      }
      Prop_ptr p = Prop_create_partial(env, flat, Prop_Ltl);
      const int r = check_formula_on_trace(env, p, st, trace, smt);
      Prop_destroy(p);
      first = false;
      if (r == 0) {
        *found = Set_AddMember(*found, list);
      } else if (r == -1) {
        ErrorMgr_tarvo_exit(errors, 1);
      } else if (r != 1) {
        UTILS_UNREACHABLE();
      }
    }
  });
  StreamMgr_set_output_stream(streams, saved);
  if (other_problem) return 2;
  return ok ? 0 : 1;
}

// Whether a parameter name (as assigned) belongs to a sub-component of a
// sub-component: s.t.p, s[1].t.p.
bool is_deeper_parameter(TarvoEnv_ptr env, node_ptr name)
{
  node_ptr n = ZelkNode_remove_nil_context_from_expr(env, name);
  if (n == nullptr || node_get_type(n) != DOT) return false;
  node_ptr ctx = car(n);
  while (ctx != nullptr && node_get_type(ctx) == ARRAY) ctx = car(ctx);
  return ctx != nullptr && node_get_type(ctx) == DOT;
}

// First-state mode: the first assignment (in set order) whose every value
// is that of the parameter's frozen variable in the trace's first state is
// added; the empty list when none agrees. A parameter of a deeper level is
// no variable of the component's refinement problem and is not compared:
// flattened in the problem, a list that names one (s.t.p = 1) ends with
// "System.s.t.p" undefined
// (assignments that differ only there are settled one after the other, by
// the traces of the next checks).
void find_in_first_state(ZelkSpec_ptr spec, ZelkComponent_ptr component, Set_t assignments, Trace_ptr trace,
                         Set_t* found)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  std::vector<std::pair<node_ptr, node_ptr>> frozen;
  if (trace != nullptr && !Trace_is_empty(trace)) {
    TraceStepIter sit;
    node_ptr sym = nullptr;
    node_ptr val = nullptr;
    TRACE_STEP_FOREACH(trace, Trace_first_iter(trace), TRACE_ITER_F_VARS, sit, sym, val) { frozen.emplace_back(sym, val); }
  }
  node_ptr taken = nullptr;
  for (Set_Iterator_t it = Set_GetFirstIter(assignments); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto list = (node_ptr)Set_GetMember(assignments, it);
    // The parameters of a deeper level are no symbols of the problem (the
    // list with them does not flatten): only the others are compared.
    node_ptr own = nullptr;
    std::vector<node_ptr> items;
    for (node_ptr l = list; l != nullptr; l = cdr(l)) {
      if (!is_deeper_parameter(env, car(car(l)))) items.push_back(car(l));
    }
    for (auto i = items.rbegin(); i != items.rend(); ++i) own = NodeMgr_cons(nodes, *i, own);
    SymbTable_ptr st = nullptr;
    node_ptr l = parse_formula(spec, component, &st, ZelkNode_remove_nil_context_from_expr(env, own));
    if (l == nullptr) {
      ZelkSymbTable_destroy(st);
      taken = list;
      break;
    }
    bool agree = true;
    for (node_ptr p = l; p != nullptr && agree; p = cdr(p)) {
      node_ptr name = car(car(p));
      node_ptr value = cdr(car(p));
      node_ptr shown = nullptr;
      for (const auto& [var, v] : frozen) {
        if (sym_names_are_equal(env, name, var)) {
          shown = v;
          break;
        }
      }
      agree = shown != nullptr && ExprMgr_is_true(exprs, ExprMgr_equal(exprs, shown, value, st));
    }
    ZelkSymbTable_destroy(st);
    if (agree) {
      taken = list;
      break;
    }
  }
  *found = Set_AddMember(*found, taken);
}

}  // namespace

int ZelkGetParamRegion_find_region(ZelkSpec_ptr spec, ZelkComponent_ptr component, Set_t assignments,
                                   Trace_ptr trace, node_ptr f, Set_t* found, bool trace_check)
{
  if (trace_check && uses_trace_check(spec, component, f, trace)) {
    const int r = find_on_trace(spec, component, assignments, trace, f, found);
    if (r != 2) return r;
  }
  find_in_first_state(spec, component, assignments, trace, found);
  return 0;
}
