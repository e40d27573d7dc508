#include "dravin/core/reqan/DravinReqan.h"

#include <gmp.h>

#include <map>
#include <string>
#include <vector>

#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/h2d/DravinHyb2Disc.h"
#include "dravin/core/hreltl/DravinHreltl2Ltl.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/translate/DravinAsync2Sync.h"
#include "dravin/core/translate/DravinNet2Mono.h"
#include "dravin/core/translate/DravinTranslateComp.h"
#include "dravin/core/utils/dravinTraceUtils.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "dravin/core/utils/dravinNames.h"
#include "kavri/core/compile/KavriSymbTable.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "dravin/core/hreltl/DravinHreltlWrap.h"
#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/ltl/DravinKZeno.h"
#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/translate/DravinMcWrapper.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "dravin/core/hreltl/HreltlDiscretizer.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "dravin/core/hreltl/hreltlWalkers.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "kavri/core/prenvo/prenvo.h"
#include "kavri/core/reqan/reqan.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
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
  // Built or taken by the first check, whatever its code; every later
  // check runs on it.
  DravinTranslateBase_ptr translation = nullptr;
  int fragment = 0;
  // The translation is the three-step chain the analysis built.
  bool owns_chain = false;
  // Behind an own chain: the hybrid environment and network it translates.
  Chain* chain = nullptr;
  // Behind the step for problems without continuous variables: the
  // problem's declarations it reads and the symbol table it declares them
  // in.
  Hreltl_ptr declarations = nullptr;
  SymbTable_ptr table = nullptr;
};

namespace {

enum class Question { kConsistency, kPossibility, kAssertion };

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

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

// Runs one question on a discrete proxy over `fh` (which the proxy takes)
// with the requirements-analysis engine of the code and returns the
// engine's property. The k-zeno check needs no time variable there: read
// as one per step, time diverges on every path; it searches witnesses in
// lockstep with its proof, up to "bmc_length".
Prop_ptr ask_discrete(TarvoEnv_ptr env, FlatHierarchy_ptr fh, Question q, Set_t formulas, Prop_ptr p, int code)
{
  int layer = REQAN_PROXY_LAYER_SMT, algorithm = REQAN_PROXY_ALG_KZENO;
  switch (code) {
    case DRAVIN_REQAN_SMT_BMC: algorithm = REQAN_PROXY_ALG_SMT_BMC; break;
    case DRAVIN_REQAN_SMT_SBMC: algorithm = REQAN_PROXY_ALG_SMT_SBMC; break;
    case DRAVIN_REQAN_BDD: layer = REQAN_PROXY_LAYER_BDD; algorithm = REQAN_PROXY_ALG_BDD; break;
    default: break;
  }
  PrenvoZenoOpts zeno;
  PrenvoZenoOpts_init(&zeno, env);
  zeno.callback_param.bmc_lockstep = true;
  zeno.callback_param.k_zeno_max_k = get_bmc_pb_length(OptsHandler_of(env));
  zeno.compute_cex = opt_counter_examples(OptsHandler_of(env));
  const PrenvoZenoOpts* kzeno = algorithm == REQAN_PROXY_ALG_KZENO ? &zeno : nullptr;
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
    ReqanProxy_set_up(proxy, layer);
    switch (q) {
      case Question::kConsistency: result = ReqanProxy_check_consistency(proxy, formulas, algorithm, kzeno); break;
      case Question::kPossibility: result = ReqanProxy_check_possibility(proxy, formulas, p, algorithm, kzeno); break;
      case Question::kAssertion: result = ReqanProxy_check_assertion(proxy, formulas, p, algorithm, kzeno); break;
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

// The wrapper's options record (the wrapper takes it): the first field 0,
// the bound and the limit the option "bmc_length".
DravinHreltlWrapAlgOpts_ptr wrap_options(TarvoEnv_ptr env)
{
  auto opts = new DravinHreltlWrapAlgOpts;
  DravinHreltlWrapAlgOpts_init(opts);
  opts->bound = opts->limit = get_bmc_pb_length(OptsHandler_of(env));
  return opts;
}

// The wrapper algorithm of a check's code.
int wrapper_algorithm(int code)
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

// The witness of the step for problems without continuous variables over
// the problem's own symbols: the predicate atoms of the step are left out.
void restrict_trace(TarvoEnv_ptr env, int trace, SymbTable_ptr source)
{
  TraceMgr_ptr traces = TraceMgr_of(env);
  Trace_ptr old = TraceMgr_get_trace_at_index(traces, trace - 1);
  if (old == nullptr) return;
  NodeList_ptr keep = NodeList_create();
  NodeList_ptr all = Trace_get_symbols(old);
  for (ListIter_ptr it = NodeList_get_first_iter(all); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto sym = (node_ptr)NodeList_get_elem_at(all, it);
    if (SymbTable_is_symbol_declared(source, sym)) NodeList_append(keep, sym);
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
  Trace_freeze(neu);
  size_t i = 0;
  TRACE_FOREACH(neu, to)
  {
    Trace_step_copy_loopback(neu, to, loops[i++]);
  }
  TraceMgr_replace_trace_at_index(traces, trace - 1, neu);
}

// The HRELTL-to-LTL step for problems without continuous variables reads
// the problem's declarations in the environment's symbol table and may make
// encodings there: while the analysis uses it, the caller's table and
// encodings are set aside and the step's own table installed, so that the
// caller's model is left as it was.
struct SetAside {
  static constexpr const char* kKeys[4] = {ENV_TRUX_ENCODER, ENV_BDD_ENCODER, ENV_BOOL_ENCODER, ENV_SYMB_TABLE};
  TarvoEnv_ptr env;
  void* saved[4] = {nullptr, nullptr, nullptr, nullptr};
  SetAside(TarvoEnv_ptr e, SymbTable_ptr own) : env(e)
  {
    for (int i = 0; i < 4; ++i) {
      if (TarvoEnv_has_value(env, kKeys[i])) saved[i] = TarvoEnv_remove_value(env, kKeys[i]);
    }
    TarvoEnv_set_value(env, ENV_SYMB_TABLE, own);
  }
  // With `clean`, whatever the step left behind besides its table is an
  // internal error (after an error the step may have stopped before its
  // clean-up).
  void restore(bool clean)
  {
    TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
    for (int i = 3; i >= 0; --i) {
      if (TarvoEnv_has_value(env, kKeys[i])) {
        if (clean) ErrorMgr_internal_error(ErrorMgr_of(env), "%s: %s left behind\n", "DravinReqan", kKeys[i]);
        TarvoEnv_remove_value(env, kKeys[i]);
      }
      if (saved[i] != nullptr) TarvoEnv_set_value(env, kKeys[i], saved[i]);
    }
  }
};

// Makes the step over the problem's declarations, in a symbol table of its
// own (kept with the other tables: witness traces read it).
void no_continuous_create(DravinReqan_ptr self, TarvoEnv_ptr env, SymbTable_ptr st)
{
  self->table = KavriSymbTable_create(env);
  CheckerDravinHreltl_register(SymbTable_get_type_checker(self->table));
  Hreltl_Sat_keep_table(env, self->table);
  self->declarations = declarations_of(env, st);
  SetAside aside(env, self->table);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    self->translation = DravinHreltlNoContinuous2Ltl_create(env, (HrcNode_ptr)self->declarations);
  });
  aside.restore(ok);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// The property not (question) checked on the step: the step translates it,
// the SMT encoding of its destination is built, the wrapper runs.
void ask_no_continuous(DravinReqan_ptr self, node_ptr question, int engine, PropStatus* status, int* trace)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  ExprMgr_ptr x = exprs_of(env);
  DravinTranslateBase_ptr step = self->translation;
  DravinMcWrapper_ptr wrap = nullptr;
  Prop_ptr prop = nullptr;
  SetAside aside(env, self->table);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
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
    wrap = DravinHreltlWrap_create(step, 1, engine, wrap_options(env));
    DravinMcWrapper_call_mc(wrap, prop);
  });
  *status = prop != nullptr ? Prop_get_status(prop) : Prop_Unchecked;
  *trace = prop != nullptr ? Prop_get_trace(prop) : 0;
  if (wrap != nullptr) DravinHreltlWrap_destroy(wrap);
  if (prop != nullptr) Prop_destroy(prop);
  aside.restore(ok);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

/* ------------------------------------------------- the translation chain */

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
// on discrete steps, INVAR while time passes too).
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
  // The steps first, the last one first (each borrows the destination of
  // the one before), then the composite.
  for (auto s = c->steps.rbegin(); s != c->steps.rend(); ++s) DravinTranslateBase_destroy(*s);
  if (c->composite != nullptr) DravinTranslateComp_destroy(c->composite);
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
  if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { root = hierarchy_of(env, henv, st, fh); })) {
    chain_destroy(c);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  bool ok = ErrorMgr_protect(ErrorMgr_of(henv), [&] {
    DravinCompiler_ptr compiler = DravinCompiler_create_from_hierarchy(henv, false, root);
    root = nullptr;  // the compiler's now
    const bool typed = ErrorMgr_protect(ErrorMgr_of(henv), [&] {
      DravinCompiler_populate_symbol_table(compiler);
      if (!DravinCompiler_type_check(compiler)) ErrorMgr_error_type_system_violation(ErrorMgr_of(henv));
      DravinCompiler_create_network(compiler);
    });
    c->network = DravinCompiler_get_network(compiler);
    DravinCompiler_destroy(compiler);
    // As the front end keeps a compiled model: traces mapped back read it.
    if (c->network != nullptr) TarvoEnv_set_value(henv, DRAVIN_ENV_MODEL, c->network);
    if (!typed) ErrorMgr_tarvo_exit(ErrorMgr_of(henv), 1);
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

// The decisions the k-zeno search's linearization refinement may take in
// one check.
constexpr unsigned long kRefineDecisions = 2000;

// The question checked through the chain and the HRELTL wrapper: the
// property not (question) holds when the question has no hybrid run. The
// wrapper and the engines report their own errors and leave their verdict
// in the property's status.
void ask_by_chain(DravinReqan_ptr self, SymbTable_ptr st, node_ptr question, int engine, PropStatus* status,
                  int* trace)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  Chain* chain = self->chain;
  TarvoEnv_ptr henv = chain->env;
  // The chain's environment is kept for the later questions of the
  // analysis: each takes the caller's counterexample setting (a first
  // question asked without witnesses must not leave the next one without).
  if (opt_counter_examples(OptsHandler_of(env))) {
    set_counter_examples(OptsHandler_of(henv));
  } else {
    unset_counter_examples(OptsHandler_of(henv));
  }
  node_ptr mine = in_process(env, st, process_name(env), ExprMgr_not(exprs_of(env), question));
  Prop_ptr prop = Prop_create_partial(henv, E2E_port_node(env, henv, mine), Prop_Ltl);
  DravinMcWrapper_ptr wrap = DravinHreltlWrap_create(self->translation, 1, engine, wrap_options(env));
  // The verdict line the wrapper prints is the caller's to give.
  FILE* out = StreamMgr_reset_output_stream(StreamMgr_of(henv));
  // The linearization refinement of the k-zeno search gets a decision
  // limit per check, past which the check ends undecided: the tangent
  // lemmas of products over a long unrolling (a rate that changes at every
  // step times a clock) made single checks that never returned (the
  // consistency of level = 0 & clk = 0 & G (STEP -> (next(level) = level &
  // next(clk) = clk)) & G (der(level) = 2 * r & der(clk) = 1) & r >= 0 &
  // G (STEP -> next(r) = r) & F (clk >= 2 & level > r * clk * clk)).
  if (engine == DRAVIN_HRELTL_WRAP_KZENO) DravinKZeno_set_refine_decisions(kRefineDecisions);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(henv), [&] { DravinMcWrapper_call_mc(wrap, prop); });
  DravinKZeno_set_refine_decisions(0);
  StreamMgr_set_output_stream(StreamMgr_of(henv), out);
  DravinHreltlWrap_destroy(wrap);
  *status = Prop_get_status(prop);
  // (a question asked without witnesses leaves none, whatever the engine kept)
  const bool witnesses = opt_counter_examples(OptsHandler_of(env));
  *trace = ok && *status == Prop_False && witnesses ? port_trace_back(env, st, chain, Prop_get_trace(prop)) : 0;
  Prop_destroy(prop);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// The property of a check, a hybrid property over the formulas flattened
// in `table`: not (F) for consistency, not (F and p) for possibility, F
// implies p for an assertion, F the conjunction of the formulas (TRUE when
// there are none). A consistency property has the type of the first
// formula, the others the type of p.
Prop_ptr property_of(TarvoEnv_ptr env, Question q, Set_t formulas, Prop_ptr p, SymbTable_ptr table)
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
    conj = ExprMgr_and(x, conj, Prop_get_flattened_expr((Prop_ptr)Set_GetMember(formulas, it), table));
  }
  node_ptr expr = nullptr;
  switch (q) {
    case Question::kConsistency: expr = ExprMgr_not(x, conj); break;
    case Question::kPossibility: expr = ExprMgr_not(x, ExprMgr_and(x, conj, Prop_get_flattened_expr(p, table))); break;
    case Question::kAssertion: expr = ExprMgr_implies(x, conj, Prop_get_flattened_expr(p, table)); break;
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

// An expression with the names as the HRELTL reader leaves them (not
// flattened) replaced by the top-level symbols they stand for.
node_ptr flat_names(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr e)
{
  if (e == nullptr) return nullptr;
  if (node_get_type(e) == ATOM || node_get_type(e) == DOT) {
    if (is_problem_symbol(st, e)) return e;
    node_ptr flat = CompileFlatten_concat_contexts(env, nullptr, e);
    return is_problem_symbol(st, flat) ? flat : e;
  }
  if (node_is_leaf(e)) return e;
  switch (node_get_type(e)) {
    case BIT: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case FAILURE: return e;
    default:
      return NodeMgr_find_node(nodes_of(env), node_get_type(e), flat_names(env, st, car(e)), flat_names(env, st, cdr(e)));
  }
}

// Whether the problem and the question are plain LTL: no continuous
// variable, derivative or event clock.
bool without_continuous(TarvoEnv_ptr env, SymbTable_ptr st, FlatHierarchy_ptr fh, node_ptr question)
{
  Hreltl_ptr problem = declarations_of(env, st);
  node_ptr f = NodeMgr_find_node(nodes_of(env), DRAVIN_HRELTLSPEC, with_constraints(env, fh, question), nullptr);
  Hreltl_add_hreltl_property_expr(problem, f);
  HrcNode_set_symbol_table((HrcNode_ptr)problem, st);
  const int fragment = hreltl_decide_fragment(problem);
  Hreltl_destroy(problem);
  return fragment == HRELTL_FRAGMENT_LTL || fragment == HRELTL_FRAGMENT_LTL_SMT;
}

// A rate that reads a value changing while time passes (der(x) = y, y
// continuous) is refused before the translation, over the problem's own
// names. The hybrid-to-discrete step reads such a rate at the start of each
// timed step, which loses runs of the flow: the consistency of x = 0 & y = 0
// & G der(y) = 1 & G der(x) = y & G (STEP -> (next(x) = x & next(y) = y)) &
// F (x >= 0.5 & y <= 1) (x = 1/2 at y = 1) came out inconsistent.
void refuse_moving_rate(TarvoEnv_ptr env, SymbTable_ptr st, FlatHierarchy_ptr fh, node_ptr question)
{
  Hreltl_ptr problem = declarations_of(env, st);
  // (over flat names, as the table declares the variables)
  node_ptr flat = flat_names(env, st, question);
  node_ptr f = NodeMgr_find_node(nodes_of(env), DRAVIN_HRELTLSPEC, with_constraints(env, fh, flat), nullptr);
  Hreltl_add_hreltl_property_expr(problem, f);
  HrcNode_set_symbol_table((HrcNode_ptr)problem, st);
  node_ptr moving = HreltlDiscretizer_find_moving_rate(problem);
  Hreltl_destroy(problem);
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

// The property of a check with the verdict and the witness of its
// satisfiability question, the trace shown over the problem's symbols.
Prop_ptr answer_of(TarvoEnv_ptr env, Question q, Set_t formulas, Prop_ptr p, PropStatus status, int trace,
                   SymbTable_ptr st)
{
  // (flattened in the problem's table: the environment's table of a hybrid
  // proxy does not declare the problem's symbols)
  Prop_ptr result = property_of(env, q, formulas, p, st);
  Prop_set_status(result, status);
  Prop_set_trace(result, trace);
  return result;
}

Prop_ptr ask(DravinReqan_ptr self, Question q, Set_t formulas, Prop_ptr p, int code)
{
  const int engine = wrapper_algorithm(code);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  ExprMgr_ptr x = exprs_of(env);
  if (self->model == nullptr && self->translation == nullptr && code != DRAVIN_REQAN_BDD) {
    self->translation = (DravinTranslateBase_ptr)DravinTranslate_get_src2mono(env);
  }
  if (self->model == nullptr && self->translation != nullptr && !self->owns_chain && self->declarations == nullptr) {
    // The formulas speak of the model the front end holds: the property,
    // flattened in the environment's table, is checked on its translation.
    Prop_ptr prop = property_of(env, q, formulas, p, (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE));
    DravinMcWrapper_ptr wrap = DravinHreltlWrap_create(self->translation, 1, engine, wrap_options(env));
    DravinMcWrapper_call_mc(wrap, prop);
    DravinHreltlWrap_destroy(wrap);
    return prop;
  }
  SymbTable_ptr st = KavriSymbTable_create(env);
  CheckerDravinHreltl_register(SymbTable_get_type_checker(st));
  Hreltl_Sat_keep_table(env, st);
  HrcNode_ptr empty = self->model == nullptr ? HrcNode_create(env) : nullptr;
  FlatHierarchy_ptr fh = HrcToFlatHierarchy(env, st, self->model != nullptr ? self->model : empty, nullptr);
  if (empty != nullptr) HrcNode_destroy(empty);
  // The satisfiability question: its witness is the check's witness.
  node_ptr question = conjunction(env, formulas);
  if (q == Question::kPossibility) question = ExprMgr_and(x, question, Prop_get_expr_core(p));
  if (q == Question::kAssertion) question = ExprMgr_and(x, question, ExprMgr_not(x, Prop_get_expr_core(p)));
  if (without_continuous(env, st, fh, question) &&
      (code != DRAVIN_REQAN_BDD || !without_next_time(with_constraints(env, fh, question)))) {
    // Without continuous variables, derivatives or event clocks the
    // question is plain LTL, asked of the discrete model with the code's
    // engine. The translations read a question that speaks of the next
    // state in hybrid time, each its own way, and lose runs that the model
    // has: through the chain the consistency of F (G o0 < next(o0)) (o0
    // real, rising at every step) came out inconsistent; through the step
    // for problems without continuous variables that of G (next(o) = i) &
    // G (next(o2) = o) & F (i = 2 & next(o2) != 2) (i, o, o2 : 0..2), whose
    // witness the chain finds. Only a BDD question without next-time
    // operators, read alike in both times, takes that step. The discrete
    // model is asked the consistency of the question (a set of no
    // requirement included); the witness is shown over the problem's names.
    Prop_ptr single = Prop_create_partial(env, question, Prop_Ltl);
    Set_t one = Set_MakeSingleton(single);
    Prop_ptr r = nullptr;
    const bool asked =
        ErrorMgr_protect(ErrorMgr_of(env), [&] { r = ask_discrete(env, fh, Question::kConsistency, one, nullptr, code); });
    Set_ReleaseSet(one);
    Prop_destroy(single);
    if (!asked) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    const PropStatus status = Prop_get_status(r);
    const int trace = Prop_get_trace(r);
    Prop_destroy(r);
    if (status == Prop_False && trace >= 1) restrict_trace(env, trace, st);
    return answer_of(env, q, formulas, p, status, trace, st);
  }
  PropStatus status = Prop_Unchecked;
  int trace = 0;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    refuse_moving_rate(env, st, fh, question);
    if (self->translation == nullptr) {
      if (code == DRAVIN_REQAN_BDD) {
        no_continuous_create(self, env, st);
      } else {
        // The k-zeno check of the default code needs the time variable as
        // that of KZENO does: the wrapper refuses a chain without it (the
        // consistency of x = 0 & G (der(x) = 1) & F x >= 5 would end in an
        // error instead of its witness).
        const bool time_var = code == DRAVIN_REQAN_KZENO || code == DRAVIN_REQAN_DEFAULT;
        self->chain = chain_create(env, st, fh, time_var);
        self->translation = (DravinTranslateBase_ptr)self->chain->composite;
        self->owns_chain = true;
      }
    }
    if (self->owns_chain) {
      ask_by_chain(self, st, question, engine, &status, &trace);
    } else if (code != DRAVIN_REQAN_BDD) {
      // The SMT wrappers read their translation as the three-step chain:
      // over the step for problems without continuous variables they
      // crashed (a BDD check, then a k-zeno one, on x = 0 & G (der(x) = 1)
      // & F x >= 5). The check is refused as the wrappers refuse a chain
      // they cannot take, its verdict left undecided.
      StreamMgr_print_error(StreamMgr_of(env),
                            "This algorithm does not work on the translation of a problem without continuous "
                            "variables!\n");
    } else {
      // The step reads the question with the model's constraints as
      // formulas, over the problem's declarations.
      ask_no_continuous(self, with_constraints(env, fh, question), engine, &status, &trace);
      if (status == Prop_False && trace >= 1) restrict_trace(env, trace, st);
    }
  });
  FlatHierarchy_destroy(fh);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return answer_of(env, q, formulas, p, status, trace, st);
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

// The finaliser releases the translation: an own chain step by step, then
// its composite (then the hybrid environment behind it); the step for
// problems without continuous variables itself. A translation taken from
// the translation package keeps its steps, which are the package's; the
// composite that holds them, made for this analysis, goes.
void dravin_reqan_finalize(Object_ptr object, void*)
{
  auto self = static_cast<DravinReqan_ptr>(object);
  if (self->owns_chain) {
    chain_destroy(self->chain);
  } else if (self->declarations != nullptr) {
    if (self->translation != nullptr) DravinHreltlNoContinuous2Ltl_destroy(self->translation);
  } else if (self->translation != nullptr) {
    DravinTranslateComp_destroy((DravinTranslateComp_ptr)self->translation);
  }
  if (self->declarations != nullptr) Hreltl_destroy(self->declarations);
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
