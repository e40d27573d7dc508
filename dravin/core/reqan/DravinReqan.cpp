#include "dravin/core/reqan/DravinReqan.h"

#include <vector>

#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/utils/dravinTraceUtils.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "dravin/core/utils/dravinNames.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/ltl/DravinKZeno.h"
#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "kavri/core/prenvo/prenvo.h"
#include "kavri/core/reqan/reqan.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/h2d/DravinHyb2Disc.h"
#include "dravin/core/hreltl/DravinHreltl2Ltl.h"
#include "dravin/core/hreltl/DravinHreltlWrap.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/hreltl/HreltlDiscretizer.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "dravin/core/hreltl/hreltlWalkers.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/translate/DravinAsync2Sync.h"
#include "dravin/core/translate/DravinMcWrapper.h"
#include "dravin/core/translate/DravinNet2Mono.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/translate/DravinTranslateComp.h"
#include "tarvo/core/bmc/bmc.h"
#include "kavri/core/compile/KavriSymbTable.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// The three-step translation of a requirements problem: the problem as the
// one process of a hybrid network, compiled in an environment of its own,
// discretised, made synchronous and monolithic, its SMT model built.
struct Chain {
  TarvoEnv_ptr env = nullptr;  // the hybrid environment
  cmp_struct_ptr cmps = nullptr;
  DravinNetwork_ptr network = nullptr;
  std::vector<DravinTranslateBase_ptr> steps;  // hybrid to discrete, to synchronous, to monolithic
  DravinTranslateComp_ptr composite = nullptr;
};

}  // namespace

// An environment object: its environment is the one of the checks.
struct DravinReqan_TAG : EnvObject_TAG {
  HrcNode_ptr model = nullptr;
  // Built or taken by the first check, reused by the later ones whatever
  // their code.
  DravinTranslateBase_ptr translation = nullptr;
  int fragment = 0;
  // The analysis built the three-step chain: the finaliser destroys its
  // steps too.
  bool owns_chain = false;
  // The chain the analysis built, with its environment.
  Chain* chain = nullptr;
  int route = DRAVIN_REQAN_ROUTE_DEFAULT;
};

namespace {

enum class Question { kConsistency, kPossibility, kAssertion };

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// The property of a check over the formulas flattened in the environment's
// table: not (F) for consistency, not (F and p) for possibility, F implies
// p for an assertion, F the conjunction of the formulas from TRUE. A
// consistency property has the type of the first formula, the others the
// type of p.
Prop_ptr property_of(TarvoEnv_ptr env, Question q, Set_t formulas, Prop_ptr p, SymbTable_ptr st)
{
  ExprMgr_ptr x = exprs_of(env);
  PropType type = Prop_Ltl;
  if (q != Question::kConsistency) {
    type = Prop_get_type(p);
  } else if (!Set_IsEmpty(formulas)) {
    type = Prop_get_type((Prop_ptr)Set_GetMember(formulas, Set_GetFirstIter(formulas)));
  }
  node_ptr conj = ExprMgr_true(x);
  for (Set_Iterator_t it = Set_GetFirstIter(formulas); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    conj = ExprMgr_and(x, conj, Prop_get_flattened_expr((Prop_ptr)Set_GetMember(formulas, it), st));
  }
  node_ptr expr = nullptr;
  switch (q) {
    case Question::kConsistency: expr = ExprMgr_not(x, conj); break;
    case Question::kPossibility: expr = ExprMgr_not(x, ExprMgr_and(x, conj, Prop_get_flattened_expr(p, st))); break;
    case Question::kAssertion: expr = ExprMgr_implies(x, conj, Prop_get_flattened_expr(p, st)); break;
  }
  return (Prop_ptr)DravinProp_create_partial(env, expr, type);
}

// Whether a relation picks its value by a condition (c ? a : b, case).
bool chooses_by_condition(node_ptr n)
{
  if (n == nullptr || node_is_leaf(n)) return false;
  if (node_get_type(n) == IFTHENELSE || node_get_type(n) == CASE) return true;
  if (node_get_type(n) == ATOM || node_get_type(n) == DOT || node_get_type(n) == BIT) return false;
  return chooses_by_condition(car(n)) || chooses_by_condition(cdr(n));
}

node_ptr conjunction(TarvoEnv_ptr env, Set_t formulas)
{
  node_ptr conj = ExprMgr_true(exprs_of(env));
  for (Set_Iterator_t it = Set_GetFirstIter(formulas); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    conj = ExprMgr_and(exprs_of(env), conj, Prop_get_expr_core((Prop_ptr)Set_GetMember(formulas, it)));
  }
  return conj;
}

// The HRELTL problem of a flat model: its variables, defines and
// constraints (INIT in the first state, INVAR in every state, TRANS on
// every step, JUSTICE infinitely often) and one formula.
Hreltl_ptr declarations_of(TarvoEnv_ptr env, SymbTable_ptr st)
{
  NodeMgr_ptr nodes = nodes_of(env);
  Hreltl_ptr problem = Hreltl_create(env);
  auto hrc = (HrcNode_ptr)problem;
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st, it, STT_VAR | STT_DEFINE)
  {
    node_ptr sym = SymbTable_iter_get_symbol(st, &it);
    if (SymbTable_is_symbol_define(st, sym)) {
      HrcNode_add_define(hrc, NodeMgr_cons(nodes, sym, SymbTable_get_define_flatten_body(st, sym)));
      continue;
    }
    node_ptr decl = NodeMgr_cons(nodes, sym, SymbType_to_node(SymbTable_get_var_type(st, sym), nodes));
    HrcNode_add_variable_of_kind(hrc, st, sym, decl);
  }
  return problem;
}

// Whether a constraint section holds nothing: TRUE, or a conjunction list
// of such (the sections may end in nil).
bool holds_nothing(ExprMgr_ptr x, node_ptr e)
{
  if (e == nullptr || ExprMgr_is_true(x, e)) return true;
  return node_get_type(e) == AND && holds_nothing(x, car(e)) && holds_nothing(x, cdr(e));
}

// The formula conjoined with the model's constraints read as formulas. In
// a hybrid problem (`steps`) the transition relation binds the discrete
// steps only, as it does in the model's compiled process: G (STEP -> TRANS).
node_ptr with_constraints(TarvoEnv_ptr env, FlatHierarchy_ptr fh, node_ptr formula, bool steps = false)
{
  NodeMgr_ptr nodes = nodes_of(env);
  ExprMgr_ptr x = exprs_of(env);
  node_ptr f = formula;
  if (node_ptr init = FlatHierarchy_get_init(fh)) f = ExprMgr_and(x, init, f);
  if (node_ptr invar = FlatHierarchy_get_invar(fh)) f = ExprMgr_and(x, NodeMgr_find_node(nodes, OP_GLOBAL, invar, nullptr), f);
  if (node_ptr trans = FlatHierarchy_get_trans(fh)) {
    if (steps && !holds_nothing(x, trans)) trans = ExprMgr_implies(x, NodeMgr_find_node(nodes, HRELTL_STEP, nullptr, nullptr), trans);
    f = ExprMgr_and(x, NodeMgr_find_node(nodes, OP_GLOBAL, trans, nullptr), f);
  }
  auto gf = [&](node_ptr e) {
    return NodeMgr_find_node(nodes, OP_GLOBAL, NodeMgr_find_node(nodes, OP_FUTURE, e, nullptr), nullptr);
  };
  for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) f = ExprMgr_and(x, f, gf(car(l)));
  // A compassion pair (p, q): infinitely many p only with infinitely many q.
  for (node_ptr l = FlatHierarchy_get_compassion(fh); l != nullptr; l = cdr(l)) {
    f = ExprMgr_and(x, f, ExprMgr_implies(x, gf(car(car(l))), gf(cdr(car(l)))));
  }
  return f;
}

Hreltl_ptr problem_of(TarvoEnv_ptr env, SymbTable_ptr st, FlatHierarchy_ptr fh, node_ptr formula, bool steps = false)
{
  Hreltl_ptr problem = declarations_of(env, st);
  node_ptr f = NodeMgr_find_node(nodes_of(env), DRAVIN_HRELTLSPEC, with_constraints(env, fh, formula, steps), nullptr);
  Hreltl_add_hreltl_property_expr(problem, f);
  return problem;
}

// Whether the formula speaks of no next or previous state. Such a formula
// holds on a trace exactly when it holds on the trace with time elapsing
// between its discrete steps, so its hybrid reading and its discrete one
// agree.
bool without_next_time(node_ptr e)
{
  std::vector<node_ptr> todo{e};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    switch (node_get_type(n)) {
      case OP_NEXT: case OP_PREC: case OP_NOTPRECNOT: case NEXT: case HRELTL_STEP: return false;
      case ATOM: case DOT: case BIT: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
      case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: continue;
      default: todo.push_back(car(n)); todo.push_back(cdr(n));
    }
  }
  return true;
}

struct Engine {
  int layer;
  int algorithm;
};

Engine engine_of(int code)
{
  switch (code) {
    case DRAVIN_REQAN_SMT_BMC: return {REQAN_PROXY_LAYER_SMT, REQAN_PROXY_ALG_SMT_BMC};
    case DRAVIN_REQAN_SMT_SBMC: return {REQAN_PROXY_LAYER_SMT, REQAN_PROXY_ALG_SMT_SBMC};
    case DRAVIN_REQAN_BDD: return {REQAN_PROXY_LAYER_BDD, REQAN_PROXY_ALG_BDD};
    case DRAVIN_REQAN_DEFAULT:
    case DRAVIN_REQAN_KZENO: return {REQAN_PROXY_LAYER_SMT, REQAN_PROXY_ALG_KZENO};
    default: UTILS_UNREACHABLE();
  }
}

// Runs one question on a discrete proxy over `fh` (which the proxy takes)
// and returns the engine's property.
Prop_ptr ask_discrete(TarvoEnv_ptr env, FlatHierarchy_ptr fh, Question q, Set_t formulas, Prop_ptr p, Engine e,
                      const PrenvoZenoOpts* kzeno = nullptr)
{
  // The HRELTL properties of a problem without continuous variables nor
  // event clocks are LTL properties: the discrete engines take them so.
  std::vector<Prop_ptr> made;
  auto as_ltl = [&](Prop_ptr x) {
    if (x == nullptr || (int)Prop_get_type(x) != Prop_Hreltl) return x;
    made.push_back(Prop_create_partial(env, Prop_get_expr_core(x), Prop_Ltl));
    return made.back();
  };
  Set_t ltl = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(formulas); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    ltl = Set_AddMember(ltl, as_ltl((Prop_ptr)Set_GetMember(formulas, it)));
  }
  formulas = ltl;
  p = as_ltl(p);
  ReqanProxy_ptr proxy = ReqanProxy_create(env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
  Prop_ptr result = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    ReqanProxy_set_up(proxy, e.layer);
    switch (q) {
      case Question::kConsistency: result = ReqanProxy_check_consistency(proxy, formulas, e.algorithm, kzeno); break;
      case Question::kPossibility: result = ReqanProxy_check_possibility(proxy, formulas, p, e.algorithm, kzeno); break;
      case Question::kAssertion: result = ReqanProxy_check_assertion(proxy, formulas, p, e.algorithm, kzeno); break;
    }
  });
  // The answer keeps its status and trace; its machines go with the proxy.
  Prop_ptr answer = nullptr;
  if (result != nullptr) {
    answer = Prop_create_partial(env, Prop_get_expr_core(result), Prop_get_type(result));
    Prop_set_status(answer, Prop_get_status(result));
    Prop_set_trace(answer, Prop_get_trace(result));
    Prop_destroy(result);
  }
  if ((ReqanProxy_get_layers(proxy) & REQAN_PROXY_LAYER_BASE) == 0) FlatHierarchy_destroy(fh);
  ReqanProxy_reset(proxy);
  ReqanProxy_destroy(proxy);
  for (Prop_ptr x : made) Prop_destroy(x);
  Set_ReleaseSet(ltl);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return answer;
}

// The witness of a discretised question over the problem's own symbols,
// the step lengths and the time: the time points and the predicate atoms
// of the discretisation are left out.
void restrict_trace(TarvoEnv_ptr env, int trace, SymbTable_ptr source, node_ptr time, node_ptr delta)
{
  TraceMgr_ptr traces = TraceMgr_of(env);
  Trace_ptr old = TraceMgr_get_trace_at_index(traces, trace - 1);
  if (old == nullptr) return;
  NodeList_ptr keep = NodeList_create();
  NodeList_ptr all = Trace_get_symbols(old);
  for (ListIter_ptr it = NodeList_get_first_iter(all); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto sym = (node_ptr)NodeList_get_elem_at(all, it);
    if (SymbTable_is_symbol_declared(source, sym) || sym == time || sym == delta) NodeList_append(keep, sym);
  }
  Trace_ptr neu = Trace_create(Trace_get_symb_table(old), Trace_get_desc(old), Trace_get_type(old), keep, false);
  NodeList_destroy(keep);
  TraceIter to = Trace_first_iter(neu);
  std::vector<bool> loops;
  TraceIter from;
  bool first = true;
  TRACE_FOREACH(old, from)
  {
    if (!first) to = Trace_append_step(neu);
    first = false;
    loops.push_back(Trace_step_is_loopback(old, from));
    TraceSymbolsIter si;
    node_ptr sym;
    TRACE_SYMBOLS_FOREACH(neu, TRACE_ITER_ALL, si, sym)
    {
      node_ptr v = Trace_step_get_value(old, from, sym);
      if (v != nullptr) Trace_step_put_value(neu, to, sym, v);
    }
  }
  // The events of the problem are its boolean input variables.
  if (delta != nullptr) dravin_trace_utils_hide_events_in_time_steps(env, neu, source, delta);
  Trace_freeze(neu);
  size_t i = 0;
  TRACE_FOREACH(neu, to)
  {
    Trace_step_copy_loopback(neu, to, loops[i++]);
  }
  TraceMgr_replace_trace_at_index(traces, trace - 1, neu);
}

// A question without continuous variables and without next-time operators
// checked by BDD through the HRELTL-to-LTL step for such problems: the step
// reads the question over the problem's declarations, the check runs on
// its discretised machine. The step declares its symbols in the
// environment's table and may make encodings there: both are set aside
// for the check, so the caller's model is left as it was.
void ask_no_continuous(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr question, PropStatus* status, int* trace)
{
  ExprMgr_ptr x = exprs_of(env);
  const char* const set_aside[] = {ENV_TRUX_ENCODER, ENV_BDD_ENCODER, ENV_BOOL_ENCODER, ENV_SYMB_TABLE};
  void* saved[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int i = 0; i < 4; ++i) {
    if (TarvoEnv_has_value(env, set_aside[i])) saved[i] = TarvoEnv_remove_value(env, set_aside[i]);
  }
  SymbTable_ptr own = KavriSymbTable_create(env);
  CheckerDravinHreltl_register(SymbTable_get_type_checker(own));
  TarvoEnv_set_value(env, ENV_SYMB_TABLE, own);
  Hreltl_ptr decls = declarations_of(env, st);
  DravinTranslateBase_ptr step = nullptr;
  DravinMcWrapper_ptr wrap = nullptr;
  Prop_ptr prop = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    step = DravinHreltlNoContinuous2Ltl_create(env, (HrcNode_ptr)decls);
    // A question false in every initial state leaves its product machine
    // without initial states: that is the verdict, not a doubtful model.
    ErrorMgr_disable_tag(ErrorMgr_of(DravinTranslateBase_get_dst_env(step)), "fsm_init_empty");
    // Status True of not (question): the question has no model.
    prop = Prop_create_partial(env, ExprMgr_not(x, question), Prop_Ltl);
    DravinTranslateBase_trans_prop(step, prop);
    if (DravinTranslate_go_trux(DravinTranslateBase_get_dst_env(step), DravinTranslateBase_get_dst_cmps(step),
                                (SexpFsm_ptr)DravinTranslateBase_get_dst_model(step)) != 0) {
      ErrorMgr_rpterr(ErrorMgr_of(env), "The discretised requirements could not be encoded.\n");
    }
    auto opts = new DravinHreltlWrapAlgOpts;
    DravinHreltlWrapAlgOpts_init(opts);
    opts->bound = opts->limit = get_bmc_pb_length(OptsHandler_of(env));
    wrap = DravinHreltlWrap_create(step, 1, DRAVIN_HRELTL_WRAP_BDD, opts);
    DravinMcWrapper_call_mc(wrap, prop);
  });
  *status = prop != nullptr ? Prop_get_status(prop) : Prop_Unchecked;
  *trace = prop != nullptr ? Prop_get_trace(prop) : 0;
  if (wrap != nullptr) DravinHreltlWrap_destroy(wrap);
  if (prop != nullptr) Prop_destroy(prop);
  if (step != nullptr) DravinHreltlNoContinuous2Ltl_destroy(step);
  Hreltl_destroy(decls);
  // The witness trace reads the table: it is kept with the others.
  TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
  Hreltl_Sat_keep_table(env, own);
  for (int i = 3; i >= 0; --i) {
    if (TarvoEnv_has_value(env, set_aside[i])) {
      // After an error the check may have stopped before its clean-up.
      if (ok) ErrorMgr_internal_error(ErrorMgr_of(env), "%s: %s left behind\n", "ask_no_continuous", set_aside[i]);
      TarvoEnv_remove_value(env, set_aside[i]);
    }
    if (saved[i] != nullptr) TarvoEnv_set_value(env, set_aside[i], saved[i]);
  }
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// The property of a check with the verdict and the witness of its
// satisfiability question, the trace shown over the problem's symbols.
Prop_ptr answer_of(TarvoEnv_ptr env, Question q, Set_t formulas, Prop_ptr p, PropStatus status,
                   int trace, SymbTable_ptr st, node_ptr time, node_ptr delta)
{
  // (flattened in the problem's table: the environment's table of a hybrid
  // proxy does not declare the problem's symbols)
  Prop_ptr result = property_of(env, q, formulas, p, st);
  Prop_set_status(result, status);
  Prop_set_trace(result, trace);
  if (status == Prop_False && trace >= 1) restrict_trace(env, trace, st, time, delta);
  return result;
}

// One search of the direct route: the question discretised (linear flows
// abstracted strictly with `strict`) and checked as the consistency of
// its discretised formula. The problem stays with the caller.
struct Direct {
  Prop_ptr answer;
  SymbTable_ptr dst;
  node_ptr time;
  bool abstracts;
};

Direct search_direct(TarvoEnv_ptr env, Hreltl_ptr problem, bool plain_ltl, bool kzeno, Engine e, bool strict)
{
  ExprMgr_ptr x = exprs_of(env);
  node_ptr formula = nullptr;
  HrcNode_ptr module = nullptr;
  bool abstracts = false;
  if (strict) TarvoEnv_set_value(env, HRELTL_STRICT_FLOWS_KEY, (void*)1);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (plain_ltl) {
      module = Hreltl_ltl_hreltl_to_hrc_node(problem);
      formula = ExprMgr_true(x);
      for (Oiter it = HrcNode_get_ltl_properties_iter(module); !Oiter_is_end(it); it = Oiter_next(it)) {
        formula = ExprMgr_and(x, formula, car((node_ptr)Oiter_element(it)));
      }
      HrcNode_replace_ltl_properties(module, Olist_create());
      HrcNode_set_symbol_table(module, nullptr);
    } else {
      module = Hreltl_Sat_discretize(env, problem, &formula);
      abstracts = Hreltl_Sat_last_discretization_abstracts(env);
    }
  });
  if (strict) TarvoEnv_remove_value(env, HRELTL_STRICT_FLOWS_KEY);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  // The k-zeno check counts only the paths on which time diverges: time is
  // the sum of the step lengths. A plain LTL problem has no step lengths:
  // read as one per step, time diverges on every path, so the check needs
  // no time at all. (With one, each of its time bounds, the largest
  // constant of the problem, took as many steps of the search as its
  // value: a bound of 100 made a check of a moment minutes long.)
  node_ptr time = kzeno && !plain_ltl ? Hreltl_Sat_add_time(env, module) : nullptr;
  SymbTable_ptr dst = KavriSymbTable_create(env);
  Hreltl_Sat_keep_table(env, dst);
  FlatHierarchy_ptr dfh = HrcToFlatHierarchy(env, dst, module, nullptr);
  HrcNode_destroy(module);
  Prop_ptr sat = Prop_create_partial(env, Compile_FlattenSexp(dst, formula, nullptr), Prop_Ltl);
  Set_t single = Set_MakeSingleton(sat);
  PrenvoZenoOpts opts;
  PrenvoZenoOpts_init(&opts, env);
  if (time != nullptr) opts.callback_param.time_var = Compile_FlattenSexp(dst, time, nullptr);
  // Bounded search in lockstep with the k-liveness proof: witnesses are
  // found as well as proofs.
  opts.callback_param.bmc_lockstep = true;
  // The k-liveness bound of the chain's search (bmc_length): a question
  // whose only witnesses never repeat a state (a value that grows for
  // ever) has no lasso for the search to find, and the proof's bound would
  // grow for ever; at the limit the question stays undecided.
  opts.callback_param.k_zeno_max_k = get_bmc_pb_length(OptsHandler_of(env));
  // (a witness only where the caller wants one: a question asked without
  // leaves no trace behind)
  opts.compute_cex = opt_counter_examples(OptsHandler_of(env));
  Prop_ptr answer = nullptr;
  const bool asked = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    answer = ask_discrete(env, dfh, Question::kConsistency, single, nullptr, e, kzeno ? &opts : nullptr);
  });
  Set_ReleaseSet(single);
  Prop_destroy(sat);
  if (!asked) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return {answer, dst, time, abstracts};
}

// Whether the witness of a direct search that read linear flows through
// their abstraction is a run of the question (its trace then holds the
// exact values).
bool confirmed(TarvoEnv_ptr env, const Direct& d)
{
  if (Prop_get_trace(d.answer) < 1) return false;
  Trace_ptr run = TraceMgr_get_trace_at_index(TraceMgr_of(env), Prop_get_trace(d.answer) - 1);
  bool rounded = false;
  return run != nullptr && Hreltl_Sat_confirm_last_run(env, d.dst, run, &rounded);
}

// The question over the flattened problem (the set's conjunction, with the
// possibility or the negated assertion), left in *question, and the HRELTL
// fragment of the problem it makes.
int question_fragment(TarvoEnv_ptr env, SymbTable_ptr st, FlatHierarchy_ptr fh, Question q, Set_t formulas, Prop_ptr p,
                      node_ptr* question)
{
  ExprMgr_ptr x = exprs_of(env);
  *question = conjunction(env, formulas);
  if (q == Question::kPossibility) *question = ExprMgr_and(x, *question, Prop_get_expr_core(p));
  if (q == Question::kAssertion) *question = ExprMgr_and(x, *question, ExprMgr_not(x, Prop_get_expr_core(p)));
  Hreltl_ptr problem = problem_of(env, st, fh, *question);
  HrcNode_set_symbol_table((HrcNode_ptr)problem, st);
  const int fragment = hreltl_decide_fragment(problem);
  Hreltl_destroy(problem);
  return fragment;
}

// The BDD checks. The HRELTL-to-LTL step for problems without continuous
// variables reads the property over the model's declarations only, its
// destination machine being the discretised formula's: the model's INIT,
// INVAR, TRANS and fairness are lost. Over the problem
//   VAR a : boolean; n : 0..3; DEFINE big := n >= 2; INIT !a INVAR n = 3 -> a JUSTICE n = 0
// the consistency of G a came out consistent (INIT !a forbids it), and
// G X a, consistent in discrete time, inconsistent. So the question is
// read with the model's constraints folded in, over the flat model: one
// without next-time operators through that step, one with them as the
// discrete question it is; a problem with continuous variables or event
// clocks is refused.
Prop_ptr ask_by_bdd(TarvoEnv_ptr env, HrcNode_ptr model, Question q, Set_t formulas, Prop_ptr p)
{
  SymbTable_ptr st = KavriSymbTable_create(env);
  CheckerDravinHreltl_register(SymbTable_get_type_checker(st));
  Hreltl_Sat_keep_table(env, st);
  HrcNode_ptr empty = model == nullptr ? HrcNode_create(env) : nullptr;
  FlatHierarchy_ptr fh = HrcToFlatHierarchy(env, st, model != nullptr ? model : empty, nullptr);
  if (empty != nullptr) HrcNode_destroy(empty);
  node_ptr question = nullptr;
  const int fragment = question_fragment(env, st, fh, q, formulas, p, &question);
  if (fragment != HRELTL_FRAGMENT_LTL && fragment != HRELTL_FRAGMENT_LTL_SMT) {
    FlatHierarchy_destroy(fh);
    ErrorMgr_rpterr(ErrorMgr_of(env),
                    "BDD engines cannot check problems with continuous variables or event clocks in hybrid time: "
                    "the k-zeno and SMT bounded engines can.\n");
  }
  node_ptr folded = with_constraints(env, fh, question);
  if (!without_next_time(folded)) return ask_discrete(env, fh, q, formulas, p, engine_of(DRAVIN_REQAN_BDD));
  FlatHierarchy_destroy(fh);
  PropStatus status = Prop_Unchecked;
  int trace = 0;
  ask_no_continuous(env, st, folded, &status, &trace);
  return answer_of(env, q, formulas, p, status, trace, st, nullptr, nullptr);
}

// Refuses, before any translation, a question whose relation over
// derivatives reads a value that changes while time passes beside them
// (other than a linear flow): the discretisation reads such a rate at the
// step's start only and loses the exact runs. The consistency of the
// accelerating car
//   pos = 0 & vel = 0 & G (next(pos) = pos) & G (next(vel) = vel) & G (der(vel) = 1 & der(pos) = vel)
// (vel = t, pos = t * t / 2 is a run) came out inconsistent through the
// chain, and the possibility of F (vel = 2) under it impossible.
void refuse_moving_rates(TarvoEnv_ptr env, HrcNode_ptr model, Set_t formulas, Prop_ptr p)
{
  ExprMgr_ptr x = exprs_of(env);
  SymbTable_ptr st = KavriSymbTable_create(env);
  CheckerDravinHreltl_register(SymbTable_get_type_checker(st));
  // (the refusal prints nodes of the table)
  Hreltl_Sat_keep_table(env, st);
  FlatHierarchy_ptr fh = HrcToFlatHierarchy(env, st, model, nullptr);
  node_ptr question = ExprMgr_true(x);
  for (Set_Iterator_t it = Set_GetFirstIter(formulas); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    question = ExprMgr_and(x, question, Prop_get_flattened_expr((Prop_ptr)Set_GetMember(formulas, it), st));
  }
  if (p != nullptr) question = ExprMgr_and(x, question, Prop_get_flattened_expr(p, st));
  for (node_ptr section : {FlatHierarchy_get_init(fh), FlatHierarchy_get_invar(fh), FlatHierarchy_get_trans(fh)}) {
    if (section != nullptr) question = ExprMgr_and(x, question, section);
  }
  node_ptr moving = HreltlDiscretizer_find_moving_rate_in(env, st, question);
  FlatHierarchy_destroy(fh);
  if (moving == nullptr) return;
  StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                         "Error: the relation over derivatives\n%N\nreads a value that changes while time passes "
                         "(a continuous variable) beside its derivatives: over a timed step such a rate has no "
                         "linear reading, and one read at the step's start only would lose the runs of the "
                         "flow. A rate may be a number or a value held while time passes, or der(x) = a * x + b "
                         "with numbers a and b.%s\n",
                         moving,
                         chooses_by_condition(moving)
                             ? " A rate chosen by a condition is written as one rate per mode, each under its "
                               "condition: (x < 50 -> der(x) = 2) & (x >= 50 -> der(x) = 1)."
                             : "");
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

int wrapper_engine_of(int code)
{
  switch (code) {
    case DRAVIN_REQAN_DEFAULT:
    case DRAVIN_REQAN_KZENO: return DRAVIN_HRELTL_WRAP_KZENO;
    case DRAVIN_REQAN_SMT_BMC: return DRAVIN_HRELTL_WRAP_BMC;
    case DRAVIN_REQAN_SMT_SBMC: return DRAVIN_HRELTL_WRAP_SBMC;
    case DRAVIN_REQAN_BDD: return DRAVIN_HRELTL_WRAP_BDD;
    default: UTILS_UNREACHABLE();
  }
}

// The process that carries the problem; the network's root has nothing of
// its own, so the process's names are the problem's under this context.
constexpr const char* kProcess = "requirements";

// The process's name as the network's flattener makes it.
node_ptr process_name(TarvoEnv_ptr env) { return CompileFlatten_concat_contexts(env, nullptr, sym_intern(env, kProcess)); }

bool is_problem_symbol(SymbTable_ptr st, node_ptr e)
{
  return SymbTable_is_symbol_var(st, e) || SymbTable_is_symbol_define(st, e) ||
         SymbTable_is_symbol_variable_array(st, e) || SymbTable_is_symbol_array_define(st, e);
}

// The name of a problem symbol in the process: one atom with the symbol's
// text, so that names with dots and indices need no resolving there.
node_ptr local_name(TarvoEnv_ptr env, node_ptr sym)
{
  char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), sym);
  node_ptr atom = sym_intern(env, text);
  free(text);
  return atom;
}

// A flat expression over the problem's table with every variable and
// define of the problem renamed to its local name under `ctx`.
node_ptr in_process(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr ctx, node_ptr e)
{
  if (e == nullptr) return nullptr;
  // Names as the HRELTL reader leaves them (not flattened) stand for the
  // top-level symbols.
  if ((node_get_type(e) == ATOM || node_get_type(e) == DOT) && !is_problem_symbol(st, e)) {
    node_ptr flat = CompileFlatten_concat_contexts(env, nullptr, e);
    if (is_problem_symbol(st, flat)) e = flat;
  }
  if (is_problem_symbol(st, e)) {
    node_ptr local = local_name(env, e);
    return ctx != nullptr ? CompileFlatten_concat_contexts(env, ctx, local) : local;
  }
  switch (node_get_type(e)) {
    case ATOM: case DOT: case BIT: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case FAILURE: return e;
    case AND:
      // Constraint sections are conjunction lists that may end in nil
      // (an empty one is TRUE).
      if (car(e) == nullptr && cdr(e) == nullptr) return ExprMgr_true(exprs_of(env));
      if (car(e) == nullptr) return in_process(env, st, ctx, cdr(e));
      if (cdr(e) == nullptr) return in_process(env, st, ctx, car(e));
      [[fallthrough]];
    default:
      return NodeMgr_find_node(nodes_of(env), node_get_type(e), in_process(env, st, ctx, car(e)),
                               in_process(env, st, ctx, cdr(e)));
  }
}

// The hybrid hierarchy of the problem, in the hybrid environment: a root
// "main" with one process whose declarations, defines and constraints are
// the flat problem's (the hybrid compiler reads them as a process's: TRANS
// on discrete steps, INVAR while time passes too). The problem itself is a
// plain module, not a hybrid node, and has no processes: a copy of it
// handed to the hybrid compiler is read past its end as a hybrid node
// (its event variable, flows, synchronisations), and the check of
//   x = 1 & G der(x) = 1 * x + 0 & G (STEP -> next(x) = x) & G (x <= 1)
// stopped with "Error, found EVENT declarations in the main node.".
DravinHrcNode_ptr hierarchy_of(TarvoEnv_ptr env, TarvoEnv_ptr henv, SymbTable_ptr st, FlatHierarchy_ptr fh)
{
  NodeMgr_ptr hn = nodes_of(henv);
  auto port = [&](node_ptr n) { return E2E_port_node(env, henv, in_process(env, st, nullptr, n)); };
  auto hst = (SymbTable_ptr)TarvoEnv_get_value(henv, ENV_SYMB_TABLE);
  DravinHrcNode_ptr root = DravinHrcNode_create(henv);
  HrcNode_set_symbol_table(HRC_NODE(root), hst);
  HrcNode_set_name(HRC_NODE(root), sym_intern(henv, "main"));
  DravinHrcNode_ptr proc = DravinHrcNode_create(henv);
  HrcNode_ptr p = HRC_NODE(proc);
  HrcNode_set_symbol_table(p, hst);
  HrcNode_set_name(p, sym_intern(henv, "Requirements"));
  HrcNode_set_instance_name(p, sym_intern(henv, kProcess));
  HrcNode_set_parent(p, HRC_NODE(root));
  HrcNode_add_child_hrc_node(HRC_NODE(root), p);
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st, it, STT_VAR | STT_DEFINE)
  {
    node_ptr sym = SymbTable_iter_get_symbol(st, &it);
    if (SymbTable_is_symbol_define(st, sym)) {
      HrcNode_add_define(p, NodeMgr_cons(hn, port(sym), port(SymbTable_get_define_flatten_body(st, sym))));
      continue;
    }
    node_ptr type = E2E_port_node(env, henv, SymbType_to_node(SymbTable_get_var_type(st, sym), nodes_of(env)));
    node_ptr decl = NodeMgr_cons(hn, port(sym), type);
    HrcNode_add_variable_of_kind(p, st, sym, decl);
  }
  if (node_ptr init = FlatHierarchy_get_init(fh)) HrcNode_add_init_expr(p, port(init));
  if (node_ptr invar = FlatHierarchy_get_invar(fh)) HrcNode_add_invar_expr(p, port(invar));
  if (node_ptr trans = FlatHierarchy_get_trans(fh)) HrcNode_add_trans_expr(p, port(trans));
  for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) HrcNode_add_justice_expr(p, port(car(l)));
  for (node_ptr l = FlatHierarchy_get_compassion(fh); l != nullptr; l = cdr(l)) {
    HrcNode_add_compassion_expr(p, NodeMgr_cons(hn, port(car(car(l))), port(cdr(car(l)))));
  }
  return root;
}

void chain_destroy(Chain* c)
{
  if (c == nullptr) return;
  if (c->composite != nullptr) DravinTranslateComp_destroy(c->composite);
  for (auto s = c->steps.rbegin(); s != c->steps.rend(); ++s) DravinTranslateBase_destroy(*s);
  if (c->env != nullptr && TarvoEnv_has_value(c->env, DRAVIN_ENV_MODEL)) TarvoEnv_remove_value(c->env, DRAVIN_ENV_MODEL);
  if (c->network != nullptr) DravinNetwork_destroy(c->network);
  if (c->env != nullptr) dravin_env_utils_destroy(c->env, c->cmps);
  delete c;
}

// Compiles the problem into a hybrid network and translates it along the
// chain hybrid -> discrete (global time, the time variable when asked for)
// -> synchronous (no stuttering) -> monolithic, with the SMT model of the
// monolithic machine. Errors are reported in the caller's environment.
Chain* chain_create(TarvoEnv_ptr env, SymbTable_ptr st, FlatHierarchy_ptr fh, bool time_var)
{
  auto c = new Chain();
  c->env = dravin_env_utils_create(env, &c->cmps);
  TarvoEnv_ptr henv = c->env;
  DravinHrcNode_ptr root = nullptr;
  bool typed = true;
  if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { root = hierarchy_of(env, henv, st, fh); })) {
    chain_destroy(c);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  bool ok = ErrorMgr_protect(ErrorMgr_of(henv), [&] {
    DravinCompiler_ptr compiler = DravinCompiler_create_from_hierarchy(henv, false, root);
    root = nullptr;  // the compiler's now
    const bool compiled = ErrorMgr_protect(ErrorMgr_of(henv), [&] {
      DravinCompiler_populate_symbol_table(compiler);
      typed = DravinCompiler_type_check(compiler);
      if (typed) DravinCompiler_create_network(compiler);
    });
    c->network = DravinCompiler_get_network(compiler);
    DravinCompiler_destroy(compiler);
    // As the front end keeps a compiled model: traces mapped back read it.
    if (c->network != nullptr) TarvoEnv_set_value(henv, DRAVIN_ENV_MODEL, c->network);
    if (!compiled || !typed) ErrorMgr_tarvo_exit(ErrorMgr_of(henv), 1);
    DravinHyb2DiscOpt_ptr ho = DravinHyb2DiscOpt_create(1, false, time_var, true, false, false, 0, 0, 0, true);
    c->steps.push_back(DravinHyb2Disc_create(henv, c->network, ho));
    DravinHyb2DiscOpt_destroy(ho);
    DravinTranslateBase_translate(c->steps.back());
  });
  if (root != nullptr) DravinHrcNode_destroy_recur(root);
  auto step = [&](DravinTranslateBase_ptr s) {
    c->steps.push_back(s);
    ok = ErrorMgr_protect(ErrorMgr_of(DravinTranslateBase_get_src_env(s)), [&] { DravinTranslateBase_translate(s); });
  };
  if (ok) {
    DravinTranslateBase_ptr h2d = c->steps.back();
    DravinAsync2SyncOpt_ptr ao = DravinAsync2SyncOpt_create(false, true);
    step(DravinAsync2Sync_create(DravinTranslateBase_get_dst_env(h2d), (DravinNetwork_ptr)DravinTranslateBase_get_dst_model(h2d), ao));
    DravinAsync2SyncOpt_destroy(ao);
  }
  if (ok) {
    DravinTranslateBase_ptr a2s = c->steps.back();
    DravinNet2MonoOpt_ptr mo = DravinNet2MonoOpt_create(false);
    step(DravinNet2Mono_create(DravinTranslateBase_get_dst_env(a2s), (DravinNetwork_ptr)DravinTranslateBase_get_dst_model(a2s), mo,
                               nullptr));
    DravinNet2MonoOpt_destroy(mo);
  }
  if (ok) {
    Olist_ptr list = Olist_create();
    for (DravinTranslateBase_ptr s : c->steps) Olist_append(list, s);
    c->composite = DravinTranslateComp_create(list);
    Olist_destroy(list);
    DravinTranslateBase_ptr mono = c->steps.back();
    ok = DravinTranslate_go_trux(DravinTranslateBase_get_dst_env(mono), DravinTranslateBase_get_dst_cmps(mono),
                                 (SexpFsm_ptr)DravinTranslateBase_get_dst_model(mono)) == 0;
  }
  if (!ok) {
    chain_destroy(c);
    // A type error of the compiled problem unwinds to the caller as such.
    if (!typed) ErrorMgr_error_type_system_violation(ErrorMgr_of(env));
    ErrorMgr_rpterr(ErrorMgr_of(env), "The hybrid requirements could not be translated into a discrete model.\n");
  }
  return c;
}


// The witness of the chain, a trace of the hybrid environment over the
// process's names, as a trace of the caller's environment over the
// problem's names and the step lengths ("delta_time"), registered there;
// its 1-based number.
int port_trace_back(TarvoEnv_ptr env, SymbTable_ptr st, Chain* c, int trace)
{
  TarvoEnv_ptr henv = c->env;
  Trace_ptr old = TraceMgr_get_trace_at_index(TraceMgr_of(henv), trace - 1);
  if (old == nullptr) return 0;
  node_ptr ctx = process_name(henv);
  node_ptr delta = dravin_utils_get_delta_var(henv, ctx);
  node_ptr time = dravin_utils_get_time_var(henv, ctx);
  // Step lengths and the time under the names the problem's traces give them.
  node_ptr step_length = CompileFlatten_concat_contexts(env, nullptr, sym_intern(env, "delta_time"));
  node_ptr shown_time = CompileFlatten_concat_contexts(env, nullptr, sym_intern(env, "hreltl_time"));
  for (node_ptr name : {step_length, shown_time}) {
    if (SymbTable_is_symbol_declared(st, name)) continue;
    SymbLayer_ptr layer = SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_BOTTOM);
    if (name == step_length) {
      SymbLayer_declare_input_var(layer, name, SymbTablePkg_real_type(env));
    } else {
      SymbLayer_declare_state_var(layer, name, SymbTablePkg_real_type(env));
    }
  }
  std::map<node_ptr, node_ptr> problem_names;  // hybrid name -> problem symbol
  SymbTableIter si;
  SYMB_TABLE_FOREACH(st, si, STT_VAR)
  {
    node_ptr sym = SymbTable_iter_get_symbol(st, &si);
    problem_names[E2E_port_node(env, henv, in_process(env, st, process_name(env), sym))] = sym;
  }
  // (hybrid symbol, caller symbol) pairs
  std::vector<std::pair<node_ptr, node_ptr>> names;
  NodeList_ptr all = Trace_get_symbols(old);
  for (ListIter_ptr it = NodeList_get_first_iter(all); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto sym = (node_ptr)NodeList_get_elem_at(all, it);
    node_ptr mine = nullptr;
    if (sym == delta) {
      mine = step_length;
    } else if (sym == time) {
      mine = shown_time;
    } else {
      auto known = problem_names.find(sym);
      if (known != problem_names.end()) mine = known->second;
    }
    if (mine == nullptr) continue;
    names.emplace_back(sym, mine);
  }
  // The problem's order of declaration, the step length always shown.
  NodeList_ptr keep = NodeList_create();
  SYMB_TABLE_FOREACH(st, si, STT_VAR)
  {
    node_ptr sym = SymbTable_iter_get_symbol(st, &si);
    bool shown = sym == step_length;
    for (const auto& [h, m] : names) shown = shown || m == sym;
    if (shown) NodeList_append(keep, sym);
  }
  const int index = dravin_trace_utils_register_ported(henv, env, st, old, names, keep, step_length, shown_time, false, true);
  NodeList_destroy(keep);
  return index;
}

// The direct discretisation of the question as one HRELTL formula over
// the flat problem, searched by k-zeno in lockstep with a bounded search,
// and its witnesses through a relational abstraction replayed on the exact
// flows. The k-zeno codes ask it for a plain LTL problem, and for a hybrid
// one whose k-zeno check of the chain ends undecided: through the chain
// alone the refinement check of specs/fast_clock.jov (a level bounded by
// products of a frozen rate and a clock) gave "[BOUND OK]" for 'strict',
// 'half' and 'late_high', which fail at time 0 or soon after, and that of
// refine_bad.jov by -a ic3 -k 4 in hybrid time, whose IC3 runs end in a
// failed refinement, gave "[BOUND OK]" for its refuted implementation:
// failures reported as holding within the bound. The lockstep search finds
// their counterexamples.
Prop_ptr ask_directly(TarvoEnv_ptr env, Question q, Set_t formulas, Prop_ptr p, SymbTable_ptr st,
                      FlatHierarchy_ptr fh, node_ptr question, bool plain_ltl, int code)
{
  ExprMgr_ptr x = exprs_of(env);
  const Engine e = engine_of(code);
  const bool kzeno = e.algorithm == REQAN_PROXY_ALG_KZENO;
  // A hybrid problem's transition relation binds its discrete steps, as in
  // the chain's process.
  Hreltl_ptr problem =
      problem_of(env, st, fh, question, !plain_ltl && !holds_nothing(x, FlatHierarchy_get_trans(fh)));
  HrcNode_set_symbol_table((HrcNode_ptr)problem, st);
  Direct d{};
  const bool searched =
      ErrorMgr_protect(ErrorMgr_of(env), [&] { d = search_direct(env, problem, plain_ltl, kzeno, e, false); });
  if (!searched) {
    Hreltl_destroy(problem);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  // A run of a module that reads a linear flow through its relational
  // abstraction need not be a run of the question: no witness then,
  // unless its replay on the exact solutions of the flows keeps every
  // predicate and closes its loop.
  bool candidate = d.abstracts && Prop_get_status(d.answer) == Prop_False;
  if (candidate && confirmed(env, d)) candidate = false;
  if (candidate && Prop_get_trace(d.answer) >= 1) {
    // A bounded search on the abstraction that moves the flows strictly
    // finds runs the replay confirms more often.
    TraceMgr_discard_traces_from(TraceMgr_of(env), Prop_get_trace(d.answer) - 1);
    Direct again{};
    const bool again_searched = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      again = search_direct(env, problem, plain_ltl, false, engine_of(DRAVIN_REQAN_SMT_BMC), true);
    });
    if (!again_searched) {
      Prop_destroy(d.answer);
      Hreltl_destroy(problem);
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    if (again.abstracts && Prop_get_status(again.answer) == Prop_False && confirmed(env, again)) {
      Prop_destroy(d.answer);
      d = again;
      candidate = false;
    } else {
      Prop_destroy(again.answer);
      Prop_set_trace(d.answer, 0);
    }
  }
  Hreltl_destroy(problem);
  if (candidate) {
    StreamMgr_print_error(StreamMgr_of(env), "Warning: the run found relies on the relational abstraction of a linear flow and may not be a run of the model: no verdict.\n");
  }
  Prop_ptr answer = d.answer;
  Prop_ptr result = answer_of(env, q, formulas, p, candidate ? Prop_Unchecked : Prop_get_status(answer),
                              candidate ? 0 : Prop_get_trace(answer), st,
                              d.time != nullptr ? Compile_FlattenSexp(d.dst, d.time, nullptr) : nullptr,
                              plain_ltl ? nullptr : Compile_FlattenSexp(d.dst, sym_intern(env, "delta_time"), nullptr));
  Prop_destroy(answer);
  return result;
}

// A check of a model through the chain, built by the first check whatever
// its code and reused by the later ones. The chain compiles the flattened
// problem as the one process of a hierarchy of its own, in an environment
// of its own (see hierarchy_of): a copy of the model itself compiled in the
// caller's environment failed on the contract layer's hierarchies, and the
// entailment of always (der(d.pos) <= 1) under the guarantee of d.i.acc in
// a system of a drive, a motor and an integrator stopped with "multiple
// declaration of identifier: __dravin_stutter__" (the event values the
// hierarchy declares are the compiler's reserved names). The property of
// the question, not (question), is checked over the process's names; its
// verdict and witness come back into the check's property.
Prop_ptr ask_by_chain(DravinReqan_ptr self, Question q, Set_t formulas, Prop_ptr p, int code)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  ExprMgr_ptr x = exprs_of(env);
  SymbTable_ptr st = KavriSymbTable_create(env);
  CheckerDravinHreltl_register(SymbTable_get_type_checker(st));
  Hreltl_Sat_keep_table(env, st);
  FlatHierarchy_ptr fh = HrcToFlatHierarchy(env, st, self->model, nullptr);
  node_ptr question = nullptr;
  const int fragment = question_fragment(env, st, fh, q, formulas, p, &question);
  const bool plain_ltl = fragment == HRELTL_FRAGMENT_LTL || fragment == HRELTL_FRAGMENT_LTL_SMT;
  if (self->route == DRAVIN_REQAN_ROUTE_DIRECT && !plain_ltl) {
    Prop_ptr answer = nullptr;
    const bool direct = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      answer = ask_directly(env, q, formulas, p, st, fh, question, false, code);
    });
    FlatHierarchy_destroy(fh);
    if (!direct) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    return answer;
  }
  if (plain_ltl && self->route != DRAVIN_REQAN_ROUTE_CHAIN) {
    // Without continuous variables nor event clocks the formulas are plain
    // LTL over the flat model and get the verdicts of discrete time. The
    // chain reads them in hybrid time, where a discrete value stands still
    // over a timed step: the consistency of
    //   G (o0 < next(o0) | o0 > next(o0))
    // over a real port, which has the run 0, 1, 0, 1, ..., came out
    // "not satisfiable" through the chain.
    if (wrapper_engine_of(code) != DRAVIN_HRELTL_WRAP_KZENO) return ask_discrete(env, fh, q, formulas, p, engine_of(code));
    Prop_ptr answer = nullptr;
    const bool direct = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      answer = ask_directly(env, q, formulas, p, st, fh, question, true, code);
    });
    FlatHierarchy_destroy(fh);
    if (!direct) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    return answer;
  }
  PropStatus status = Prop_Unchecked;
  int trace = 0;
  const bool asked = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (self->chain == nullptr) {
      // The k-zeno codes add the time variable: the k-zeno wrapper refuses
      // a chain without it, and the consistency of
      //   x = 0 & G (der(x) = 1) & F x >= 5
      // by the default code would end in an error instead of its witness.
      const bool time_var = code == DRAVIN_REQAN_KZENO || code == DRAVIN_REQAN_DEFAULT;
      self->chain = chain_create(env, st, fh, time_var);
      self->translation = (DravinTranslateBase_ptr)self->chain->composite;
      self->owns_chain = true;
    }
    Chain* chain = self->chain;
    TarvoEnv_ptr henv = chain->env;
    // The chain's environment is kept for the later questions of the
    // analysis: each takes the caller's counterexample setting.
    if (opt_counter_examples(OptsHandler_of(env))) {
      set_counter_examples(OptsHandler_of(henv));
    } else {
      unset_counter_examples(OptsHandler_of(henv));
    }
    node_ptr mine = in_process(env, st, process_name(env), ExprMgr_not(x, question));
    Prop_ptr prop = Prop_create_partial(henv, E2E_port_node(env, henv, mine), Prop_Ltl);
    auto opts = new DravinHreltlWrapAlgOpts;
    DravinHreltlWrapAlgOpts_init(opts);
    opts->candidate_mode = 0;
    opts->bound = opts->limit = get_bmc_pb_length(OptsHandler_of(env));
    DravinMcWrapper_ptr wrap = DravinHreltlWrap_create(self->translation, 1, wrapper_engine_of(code), opts);
    int failed = 1;
    // The verdict line the wrapper prints in the chain's environment is the
    // caller's to give, over the problem's names.
    FILE* out = StreamMgr_reset_output_stream(StreamMgr_of(henv));
    const bool ok = ErrorMgr_protect(ErrorMgr_of(henv), [&] { failed = DravinMcWrapper_call_mc(wrap, prop); });
    StreamMgr_set_output_stream(StreamMgr_of(henv), out);
    DravinHreltlWrap_destroy(wrap);
    status = ok && failed == 0 ? Prop_get_status(prop) : Prop_Unchecked;
    const bool witnesses = opt_counter_examples(OptsHandler_of(env));
    trace = status == Prop_False && witnesses ? port_trace_back(env, st, chain, Prop_get_trace(prop)) : 0;
    Prop_destroy(prop);
    // A failed check is an error of the check, not its verdict: the
    // property would stay Unchecked, which the callers read as undecided
    // within the bound. The refinement check of a leaf whose guarantee is
    // always (y = x / 0), in hybrid time, reported the division by zero and
    // then "everything is OK, but some checks are limited by the bound".
    if (!ok || failed != 0) ErrorMgr_rpterr(ErrorMgr_of(env), "The hybrid requirements check failed.\n");
  });
  if (!asked) {
    FlatHierarchy_destroy(fh);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  if (status == Prop_Unchecked && wrapper_engine_of(code) == DRAVIN_HRELTL_WRAP_KZENO &&
      self->route == DRAVIN_REQAN_ROUTE_DEFAULT) {
    Prop_ptr answer = nullptr;
    const bool direct = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      answer = ask_directly(env, q, formulas, p, st, fh, question, false, code);
    });
    FlatHierarchy_destroy(fh);
    if (!direct) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    return answer;
  }
  FlatHierarchy_destroy(fh);
  return answer_of(env, q, formulas, p, status, trace, st, nullptr, nullptr);
}

// The translation of the first check without a model: the translation
// package's source-to-monolithic translation.
void build_translation(DravinReqan_ptr self)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  self->translation = (DravinTranslateBase_ptr)DravinTranslate_get_src2mono(env);
  if (self->translation == nullptr) {
    ErrorMgr_rpterr(ErrorMgr_of(env), "The hybrid requirements analysis has no model: the front end holds no "
                                      "translated model either.\n");
  }
}

Prop_ptr ask(DravinReqan_ptr self, Question q, Set_t formulas, Prop_ptr p, int code)
{
  if (code < DRAVIN_REQAN_DEFAULT || code > DRAVIN_REQAN_BDD) UTILS_UNREACHABLE();
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  if (self->model != nullptr) refuse_moving_rates(env, self->model, formulas, p);
  if (code == DRAVIN_REQAN_BDD) return ask_by_bdd(env, self->model, q, formulas, p);
  if (self->model != nullptr) return ask_by_chain(self, q, formulas, p, code);
  Prop_ptr prop = property_of(env, q, formulas, p, (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE));
  const bool built = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (self->translation == nullptr) build_translation(self);
  });
  if (!built) {
    Prop_destroy(prop);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  auto opts = new DravinHreltlWrapAlgOpts;
  DravinHreltlWrapAlgOpts_init(opts);
  opts->candidate_mode = 0;
  opts->bound = opts->limit = get_bmc_pb_length(OptsHandler_of(env));
  DravinMcWrapper_ptr wrap = DravinHreltlWrap_create(self->translation, 1, wrapper_engine_of(code), opts);
  int failed = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { failed = DravinMcWrapper_call_mc(wrap, prop); });
  DravinHreltlWrap_destroy(wrap);
  // A failed check is an error of the check, not its verdict: the property
  // would stay Unchecked, which the callers read as undecided within the
  // bound. The refinement check of a leaf whose guarantee is
  // always (y = x / 0), in hybrid time, reported the division by zero and
  // then "everything is OK, but some checks are limited by the bound".
  if (!ok || failed != 0) {
    Prop_destroy(prop);
    ErrorMgr_rpterr(ErrorMgr_of(env), "The hybrid requirements check failed.\n");
  }
  return prop;
}

int show(DravinReqan_ptr self, const char* operation, Prop_ptr prop, const char* unchecked, const char* holds,
         const char* fails, bool with_trace, const char* trace_word)
{
  StreamMgr_ptr streams = StreamMgr_of(EnvObject_get_environment(ENV_OBJECT(self)));
  // 5 is the error status a checker may leave.
  switch ((int)Prop_get_status(prop)) {
    case Prop_Unchecked: StreamMgr_print_output_text(streams, unchecked); break;
    case Prop_True: StreamMgr_print_output_text(streams, holds); break;
    case Prop_False:
      StreamMgr_print_output_text(streams, fails);
      if (!with_trace) {
        StreamMgr_print_output(streams, "\n");
      } else if (opt_counter_examples(OptsHandler_of(EnvObject_get_environment(ENV_OBJECT(self))))) {
        StreamMgr_print_output(streams, " and trace %d is a %s\n", Prop_get_trace(prop), trace_word);
      } else {
        StreamMgr_print_output(streams, ".\n");
      }
      break;
    case 5: StreamMgr_print_error(streams, "Dravin ReqAn: an error occurred\n"); return 1;
    default: ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))), "%s: %s\n", operation, "impossible status");
  }
  fflush(StreamMgr_get_output_stream(streams));
  return 0;
}

}  // namespace

namespace {

// The finaliser releases the translation: the chain the analysis built
// (its composite, then its steps), or else the translation itself. The
// translation package hands out a new composite over its own steps for
// every request: that composite is the analysis's to destroy (its steps
// stay the package's).
void dravin_reqan_finalize(Object_ptr object, void*)
{
  auto self = static_cast<DravinReqan_ptr>(object);
  if (self->owns_chain) {
    chain_destroy(self->chain);
  } else if (self->translation != nullptr) {
    DravinTranslateBase_destroy(self->translation);
  }
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

}  // namespace

DravinReqan_ptr DravinReqan_create(TarvoEnv_ptr env, HrcNode_ptr model, int fragment)
{
  auto self = new DravinReqan_TAG;
  env_object_init(ENV_OBJECT(self), env);
  self->model = model;
  self->fragment = fragment;
  OBJECT(self)->finalize = dravin_reqan_finalize;
  return self;
}

void DravinReqan_destroy(DravinReqan_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void DravinReqan_set_route(DravinReqan_ptr self, int route) { self->route = route; }

namespace {

// The engines run with the plug-in that prints nothing (the translated
// models' traces are nobody's to read); a refuted property then shows its
// counterexample, over the problem's symbols, once, through the default
// trace plug-in of the analysis's environment.
template <typename Ask>
Prop_ptr shown(DravinReqan_ptr self, Ask ask_it)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  const int empty =
      TarvoEnv_has_value(env, "etraceemptyindex") ? (int)(intptr_t)TarvoEnv_get_value(env, "etraceemptyindex") : 0;
  struct Quiet {
    TraceMgr_ptr traces;
    int plugin;
    ~Quiet()
    {
      if (plugin >= 0) TraceMgr_set_default_plugin(traces, plugin);
    }
  } quiet{traces, traces != nullptr && empty > 0 ? TraceMgr_get_default_plugin(traces) : -1};
  if (quiet.plugin >= 0) TraceMgr_set_default_plugin(traces, empty - 1);
  Prop_ptr answer = ask_it();
  if (quiet.plugin >= 0) TraceMgr_set_default_plugin(traces, quiet.plugin);
  quiet.plugin = -1;
  if (answer == nullptr || Prop_get_status(answer) != Prop_False || Prop_get_trace(answer) <= 0) return answer;
  if (traces == nullptr || !opt_counter_examples(OptsHandler_of(env))) return answer;
  TraceMgr_execute_plugin(traces, nullptr, -1, Prop_get_trace(answer) - 1);
  return answer;
}

}  // namespace

Prop_ptr DravinReqan_check_consistency(DravinReqan_ptr self, Set_t formulas, int code)
{
  return shown(self, [&] { return ask(self, Question::kConsistency, formulas, nullptr, code); });
}

Prop_ptr DravinReqan_check_possibility(DravinReqan_ptr self, Set_t formulas, Prop_ptr possibility, int code)
{
  return shown(self, [&] { return ask(self, Question::kPossibility, formulas, possibility, code); });
}

Prop_ptr DravinReqan_check_assertion(DravinReqan_ptr self, Set_t formulas, Prop_ptr assertion, int code)
{
  return shown(self, [&] { return ask(self, Question::kAssertion, formulas, assertion, code); });
}

int DravinReqan_show_consistency_result(DravinReqan_ptr self, Prop_ptr prop)
{
  return show(self, "DravinReqan_show_consistency_result", prop, "Dravin ReqAn: could not find if requisites are consistent or not\n",
              "Dravin ReqAn: given requisites are NOT consistent\n", "Dravin ReqAn: given requisites are consistent",
              false, "");
}

int DravinReqan_show_possibility_result(DravinReqan_ptr self, Prop_ptr prop)
{
  return show(self, "DravinReqan_show_possibility_result", prop, "Dravin ReqAn: cannot say if possibility exists\n",
              "Dravin ReqAn: possibility does not exist\n", "Dravin ReqAn: possibility exists", true, "witness");
}

int DravinReqan_show_assertion_result(DravinReqan_ptr self, Prop_ptr prop)
{
  return show(self, "DravinReqan_show_assertion_result", prop, "Dravin ReqAn: cannot say if assertion holds\n", "Dravin ReqAn: assertion holds\n",
              "Dravin ReqAn: assertion does not hold", true, "ctx");
}
