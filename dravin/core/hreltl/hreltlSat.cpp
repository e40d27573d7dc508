#include "dravin/core/hreltl/hreltlSat.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dravin/core/hreltl/HreltlDiscretizer.h"
#include "dravin/core/hreltl/HrcDumperHreltl.h"
#include "dravin/core/hreltl/hreltlRunCheck.h"
#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlWalkers.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "dravin/core/utils/dravinSymbolUtils.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/bmc/TruxEvaluator.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/enc.h"
#include "kavri/core/compile/KavriSymbTable.h"
#include "kavri/core/hrc/dumpers/KavriHrcDumpers.h"
#include "kavri/core/parvend/bmc/TruxPropRewriter.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/prenvo/prenvo.h"
#include "kavri/core/reqan/reqan.h"
#include "kavri/core/reqan/truxFair.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

const char* const kProblemLayer = "___HE_RELTL_LAYER_PROBLEM__";
const char* const kTablesKey = "ehreltlsattables";
const char* const kWorkingCopyKey = "ehreltlduringchecksatisfiability";
// Set while the last discretisation read a flow through an abstraction.
const char* const kAbstractedKey = "ehreltldiscretizationabstracts";

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

}  // namespace

void Hreltl_Sat_keep_table(TarvoEnv_ptr env, SymbTable_ptr st)
{
  auto kept = (Olist_ptr)TarvoEnv_get_value(env, kTablesKey);
  if (kept == nullptr) {
    kept = Olist_create();
    TarvoEnv_set_value(env, kTablesKey, kept);
  }
  Olist_append(kept, st);
}

namespace {

// Declares the problem's symbols in its table (made when missing).
void populate(TarvoEnv_ptr env, HrcNode_ptr problem)
{
  SymbTable_ptr st = HrcNode_get_symbol_table(problem);
  SymbLayer_ptr layer = SymbTable_get_layer(st, kProblemLayer);
  if (layer == nullptr) layer = SymbTable_create_layer(st, kProblemLayer, SYMB_LAYER_POS_DEFAULT);
  HrcFlattener_ptr f = HrcFlattener_create(env, st, problem, layer);
  HrcFlattener_allow_symb_table_update(f);
  HrcFlattener_populate_symbol_table(f);
  HrcFlattener_destroy(f);
}

// Declares the symbols of a problem in a layer of `st`.
void declare_in(TarvoEnv_ptr env, SymbTable_ptr st, SymbLayer_ptr layer, HrcNode_ptr problem)
{
  HrcFlattener_ptr f = HrcFlattener_create(env, st, problem, layer);
  HrcFlattener_allow_symb_table_update(f);
  HrcFlattener_populate_symbol_table(f);
  HrcFlattener_destroy(f);
}

// Above verbose level 3 the check shows its stages: a title on the logger,
// then the problem (HRELTL text) or the discretised model (SMV) on the error
// stream.
void show_stage(TarvoEnv_ptr env, const char* title, HrcNode_ptr node, bool as_smv)
{
  if (!opt_verbose_level_gt(OptsHandler_of(env), 3)) return;
  Logger_log(Logger_of(env), "\n%s\n", title);
  FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
  if (err == nullptr) return;
  if (as_smv) {
    HrcDumper_ptr d = KavriHrcDumperSmv_create(env, err);
    Hrc_DumpModel(node, d);
    HrcDumper_destroy(d);
  } else {
    HrcDumper_ptr d = HrcDumperHreltl_create(env, err);
    HreltlHrc_DumpModel(node, d);
    HrcDumper_destroy(d);
  }
  fflush(err);
}

}  // namespace

namespace {

HrcNode_ptr discretize_stages(TarvoEnv_ptr env, Hreltl_ptr problem, node_ptr delta, node_ptr time_point,
                              node_ptr* formula, bool log_stages);

}  // namespace

HrcNode_ptr Hreltl_Sat_discretize(TarvoEnv_ptr env, Hreltl_ptr problem, node_ptr* formula)
{
  return Hreltl_Sat_discretize_over(env, problem, nullptr, nullptr, formula);
}

bool Hreltl_Sat_last_discretization_abstracts(TarvoEnv_ptr env) { return TarvoEnv_has_value(env, kAbstractedKey); }

bool Hreltl_Sat_confirm_last_run(TarvoEnv_ptr env, SymbTable_ptr st, Trace_ptr trace, bool* rounded)
{
  *rounded = false;
  if (!TarvoEnv_has_value(env, kAbstractedKey)) return false;
  auto check = (HreltlRunCheck*)TarvoEnv_get_value(env, kAbstractedKey);
  return HreltlRunCheck_confirm(*check, env, st, trace, rounded);
}

void Hreltl_Sat_move_last_run(TarvoEnv_ptr from, TarvoEnv_ptr to)
{
  if (TarvoEnv_has_value(to, kAbstractedKey)) delete (HreltlRunCheck*)TarvoEnv_remove_value(to, kAbstractedKey);
  if (!TarvoEnv_has_value(from, kAbstractedKey)) return;
  auto check = (HreltlRunCheck*)TarvoEnv_remove_value(from, kAbstractedKey);
  // Its expressions live in the node manager of `from`: rebuilt in `to`,
  // they outlive it.
  auto port = [&](node_ptr& n) { n = E2E_port_node(from, to, n); };
  for (HreltlRunCheck::Flow& f : check->flows) {
    port(f.atom);
    port(f.var);
  }
  for (node_ptr& n : check->plain) port(n);
  for (node_ptr& n : check->next) port(n);
  for (HreltlRunCheck::Der& d : check->ders) {
    port(d.atom);
    port(d.relation);
    port(d.discrete);
  }
  for (auto& v : check->der_values) {
    port(v.first);
    port(v.second);
  }
  for (node_ptr& n : check->plain_atoms) port(n);
  for (node_ptr& n : check->next_atoms) port(n);
  port(check->delta);
  port(check->time_point);
  port(check->formula);
  TarvoEnv_set_value(to, kAbstractedKey, check);
}

HrcNode_ptr Hreltl_Sat_discretize_over(TarvoEnv_ptr env, Hreltl_ptr problem, node_ptr delta, node_ptr time_point,
                                       node_ptr* formula, bool log_stages)
{
  return discretize_stages(env, problem, delta, time_point, formula, log_stages);
}

namespace {

HrcNode_ptr discretize_stages(TarvoEnv_ptr env, Hreltl_ptr problem, node_ptr delta, node_ptr time_point,
                              node_ptr* formula, bool log_stages)
{
  ExprMgr_ptr exprs = exprs_of(env);
  Hreltl_ptr copy = Hreltl_copy(problem);
  SymbTable_ptr st = KavriSymbTable_create(env);
  CheckerDravinHreltl_register(SymbTable_get_type_checker(st));
  Hreltl_Sat_keep_table(env, st);
  auto hrc = (HrcNode_ptr)copy;
  HrcNode_set_symbol_table(hrc, st);
  HrcNode_ptr module = nullptr;
  HreltlDiscretizer_ptr disc = nullptr;
  TarvoEnv_set_value(env, kWorkingCopyKey, copy);
  if (TarvoEnv_has_value(env, kAbstractedKey)) delete (HreltlRunCheck*)TarvoEnv_remove_value(env, kAbstractedKey);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    populate(env, hrc);
    if (log_stages) show_stage(env, "Input hreltl specification:", hrc, false);
    if (log_stages) Logger_vlog(Logger_of(env), OptsHandler_of(env), 1, "\nRewriting the time_until operator...\n");
    hreltl_rewrite_event_clock_operators(copy, true);
    populate(env, hrc);
    if (log_stages) show_stage(env, "Rewritten the time_until operator in the hreltl specification:", hrc, false);
    if (log_stages) Logger_vlog(Logger_of(env), OptsHandler_of(env), 1, "\nDiscretizing ...\n");
    disc = HreltlDiscretizer_create(copy);
    if (delta != nullptr) HreltlDiscretizer_set_delta_time(disc, delta);
    if (time_point != nullptr) HreltlDiscretizer_set_time_point(disc, time_point);
    module = HreltlDiscretizer_discretize(disc);
    if (HreltlDiscretizer_abstracts_flows(disc)) TarvoEnv_set_value(env, kAbstractedKey, HreltlDiscretizer_run_check(disc));
    if (log_stages) Logger_vlog(Logger_of(env), OptsHandler_of(env), 1, "\nThe hreltl specification has been discretized.\n");
    if (log_stages) show_stage(env, "Discretized Hreltl specification:", module, true);
  });
  TarvoEnv_remove_value(env, kWorkingCopyKey);
  if (disc != nullptr) HreltlDiscretizer_destroy(disc);
  Hreltl_destroy(copy);
  if (!ok) {
    if (module != nullptr) HrcNode_destroy(module);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  node_ptr conj = ExprMgr_true(exprs);
  for (Oiter it = HrcNode_get_ltl_properties_iter(module); !Oiter_is_end(it); it = Oiter_next(it)) {
    conj = ExprMgr_and(exprs, conj, car((node_ptr)Oiter_element(it)));
  }
  HrcNode_replace_ltl_properties(module, Olist_create());
  HrcNode_set_symbol_table(module, nullptr);
  *formula = conj;
  if (TarvoEnv_has_value(env, kAbstractedKey)) ((HreltlRunCheck*)TarvoEnv_get_value(env, kAbstractedKey))->formula = conj;
  return module;
}

}  // namespace

node_ptr Hreltl_Sat_add_time(TarvoEnv_ptr env, HrcNode_ptr module)
{
  ExprMgr_ptr x = exprs_of(env);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr time = sym_intern(env, "hreltl_time");
  for (int i = 1; HrcNode_find_var_all(module, time) != nullptr || HrcNode_find_define(module, time) != nullptr; ++i) {
    time = sym_intern(env, ("hreltl_time" + std::to_string(i)).c_str());
  }
  node_ptr step = sym_intern(env, "delta_time");
  HrcNode_add_state_variable(module, NodeMgr_cons(nodes, time, NodeMgr_find_node(nodes, REAL, nullptr, nullptr)));
  HrcNode_add_init_expr(module, NodeMgr_find_node(nodes, EQUAL, time, ExprMgr_number(x, 0)));
  node_ptr next = NodeMgr_find_node(nodes, NEXT, time, nullptr);
  HrcNode_add_trans_expr(module, NodeMgr_find_node(nodes, EQUAL, next, NodeMgr_find_node(nodes, PLUS, time, step)));
  return time;
}

namespace {

// How the product of the discretised model and the formula's tableau is
// searched.
struct ProductSearch {
  int algorithm;       // HRELTL_SAT_FAIR_BMC, or a BMC code
  bool at_bound;       // BMC: only the length "bmc_length"
  bool quiet;          // BMC: no verdict lines
  Olist_ptr preferred; // BMC: variables tried false first, or null
};

// Gives every preferred variable, at every step the encoder declared up to
// k, to the solver as a branching preference for false. Variables that are
// not Boolean constants of the encoder are skipped.
void prefer_false(TarvoEnv_ptr env, TruxEnc_ptr enc, SymbTable_ptr st, Olist_ptr preferred, int k)
{
  if (preferred == nullptr || TruxEnc_get_max_time(enc) < 0) return;
  trux_env solver = TruxEnc_get_environment(enc);
  for (int j = 0; j <= k; ++j) {
    for (Oiter it = Olist_first(preferred); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr v = Compile_FlattenSexp(st, (node_ptr)Oiter_element(it), nullptr);
      if (!SymbTable_is_symbol_var(st, v)) continue;
      trux_term t = TruxEnc_term_from_timed_var(enc, v, j);
      if (TRUX_ERROR_TERM(t)) continue;
      if (opt_verbose_level_gt(OptsHandler_of(env), 1)) {
        StreamMgr_nprint_output(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                                "Adding preferred variable %N at k=%d\n", v, j);
      }
      trux_add_preferred_for_branching(solver, t, 0);
    }
  }
}

void warn_abstract_run(TarvoEnv_ptr env)
{
  StreamMgr_print_error(StreamMgr_of(env), "Warning: the run found relies on the relational abstraction of a linear flow and may not be a run of the model: no verdict.\n");
}

// Whether the registered trace (index from 0) is a run of the problem.
bool confirms(TarvoEnv_ptr env, SymbTable_ptr st, int index)
{
  Trace_ptr t = index >= 0 ? TraceMgr_get_trace_at_index(TraceMgr_of(env), index) : nullptr;
  bool rounded = false;
  return t != nullptr && Hreltl_Sat_confirm_last_run(env, st, t, &rounded);
}

// BMC on the product: the fair paths of length k = 1 .. "bmc_length" (or
// that length only). 3 a fair path of length k, its trace registered; 2
// none up to the bound.
int bmc_fair_paths(TarvoEnv_ptr env, SexpFsm_ptr product, TruxEnc_ptr enc, SymbTable_ptr st, const ProductSearch& how)
{
  ExprMgr_ptr x = exprs_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  const int bound = get_bmc_pb_length(opts);
  const bool verbose = opt_verbose_level_gt(opts, 0);
  const bool talk = !how.quiet || verbose;
  bool refuted = false;
  int k = 1;
  if (how.at_bound) {
    k = bound;
  } else if (bound < 1) {
    TruxEnc_reset_assertions(enc);
    return HRELTL_STATUS_BOUND;
  }
  for (;;) {
    node_ptr f = nullptr;
    TruxBmc_Gen_FP(product, enc, k, &f);
    if (ExprMgr_is_true(x, f)) {
      if (talk) StreamMgr_print_output(streams, "-- the model has a trivial fair path\n");
      TruxEnc_reset_assertions(enc);
      return HRELTL_STATUS_BOUND;
    }
    if (verbose) StreamMgr_print_output(streams, "-- Considering path of length = %d (over %d)\n", k, bound);
    TruxEnc_reset_assertions(enc);
    if (TruxEnc_assert_expr(enc, f) != 0) ErrorMgr_rpterr(ErrorMgr_of(env), "The SMT solver refused an assertion\n");
    prefer_false(env, enc, st, how.preferred, k);
    if (TruxEnc_solve(enc) == 1) {
      TraceMgr_ptr traces = TraceMgr_of(env);
      if (!TraceMgr_is_layer_registered(traces, "model")) TraceMgr_register_layer(traces, "model");
      const int steps = std::min(k, TruxEnc_get_max_time(enc));
      const int index = Trux_Bmc_Utils_extract_register_trace(product, enc, TRACE_TYPE_CNTEXAMPLE,
                                                              "TRUX BMC Counterexample", steps);
      // A path that reads a linear flow through its abstraction is a fair
      // path of the problem only once replayed on the exact flow; the
      // search goes on with longer paths otherwise.
      if (Hreltl_Sat_last_discretization_abstracts(env) && !confirms(env, st, index)) {
        TraceMgr_discard_traces_from(TraceMgr_of(env), index >= 0 ? index : TraceMgr_get_size(TraceMgr_of(env)));
        refuted = true;
        ++k;
        if (how.at_bound || k > bound) break;
        continue;
      }
      if (talk) StreamMgr_print_output(streams, "-- the model has a fair path of length %d (over %d)\n", k, bound);
      if (index >= 0) Hreltl_Sat_print_trace(env, index, how.quiet);
      TruxEnc_reset_assertions(enc);
      return HRELTL_STATUS_SAT;
    }
    if (verbose) StreamMgr_print_output(streams, "-- the model has no fair path up to %d (over %d)\n", k, bound);
    ++k;
    if (how.at_bound || k > bound) break;
  }
  TruxEnc_reset_assertions(enc);
  if (refuted) warn_abstract_run(env);
  return HRELTL_STATUS_BOUND;
}

// Commits every layer of `st` the environment's boolean, BDD and SMT
// encodings do not hold yet, to each of them in that order.
void commit_all_layers(TarvoEnv_ptr env, SymbTable_ptr st)
{
  for (const char* key : {ENV_BOOL_ENCODER, ENV_BDD_ENCODER, ENV_TRUX_ENCODER}) {
    dravin_utils_commit_all_st_layers((BaseEnc_ptr)TarvoEnv_get_value(env, key), st, true);
  }
}

// The discretised model composed with the tableau of the formula, searched
// by the SMT fair-path search (FAIR_BMC: interpolating reachability checks)
// or by BMC, over the environment's encodings. The quadratic constraints of
// the product's TRANS are split or dropped first, since the interpolating
// engine works on linear arithmetic. Returns a status: 3 a fair path
// exists, 4 none, 2 none up to the bound, 1 undecided.
int product_search(TarvoEnv_ptr env, HrcNode_ptr module, Prop_ptr prop, SymbTable_ptr st, const ProductSearch& how)
{
  TruxEnc_ptr enc = Trux_get_trux_encoding(env);
  auto rewriter = TruxPropRewriter_create(env, prop, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT, enc,
                                          nullptr);
  Prop_ptr rewritten = Prop_Rewriter_rewrite((Prop_Rewriter_ptr)rewriter);
  node_ptr ltl = Prop_get_expr_core(rewritten);
  SexpFsm_ptr product = Hreltl_Sat_build_product_sexp_fsm(module, Prop_get_scalar_sexp_fsm(rewritten),
                                                          SymbTable_get_layer(st, kProblemLayer), ltl);
  FlatHierarchy_ptr ph = SexpFsm_get_hierarchy(product);
  node_ptr trans = FlatHierarchy_get_trans(ph);
  bool weakened = false;
  // BMC keeps the products: the solver decides them by linearisation, and
  // a path found on a relaxed machine would not be a witness.
  if (how.algorithm == HRELTL_SAT_FAIR_BMC) {
    node_ptr context = Compile_FlattenSexpExpandDefine(st, trans, nullptr);
    node_ptr linear = hreltl_remove_quadratic_constraints(env, trans, context);
    auto normalizer = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
    weakened = linear != MasterNormalizer_normalize_node(normalizer, trans);
    FlatHierarchy_set_trans(ph, linear);
  }
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 3, "%s: ", "hreltl_check_satisfiability");
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 3, "\nThe hreltl specification has been compiled into a system.\n");
  commit_all_layers(env, st);
  int result = HRELTL_STATUS_UNDECIDED;
  if (how.algorithm == HRELTL_SAT_FAIR_BMC) {
    const int found = TruxFair_GenSolve(env, product, enc, 1, get_bmc_pb_length(OptsHandler_of(env)), nullptr, 0,
                                        TRUX_FAIR_ENGINE_SMT);
    result = found == 1 ? HRELTL_STATUS_SAT : found == 0 ? HRELTL_STATUS_UNSAT : HRELTL_STATUS_UNDECIDED;
    // (its path is not replayed: through an abstraction it is no witness)
    if (result == HRELTL_STATUS_SAT && Hreltl_Sat_last_discretization_abstracts(env)) {
      warn_abstract_run(env);
      result = HRELTL_STATUS_UNDECIDED;
    }
  } else {
    result = bmc_fair_paths(env, product, enc, st, how);
  }
  SexpFsm_destroy(product);
  // Split or dropped products leave a machine with more paths than the
  // model: its having no fair path is a proof, its having one is not.
  if (result == HRELTL_STATUS_SAT && weakened) {
    StreamMgr_print_output(StreamMgr_of(env), "-- the fair path may rely on non-linear constraints that were relaxed\n");
    result = HRELTL_STATUS_UNDECIDED;
  }
  Prop_set_status(rewritten, result == HRELTL_STATUS_SAT     ? Prop_False
                             : result == HRELTL_STATUS_UNSAT ? Prop_True
                                                             : Prop_Unchecked);
  Prop_Rewriter_update_original_property((Prop_Rewriter_ptr)rewriter);
  TruxPropRewriter_destroy(rewriter);
  return result;
}

}  // namespace

namespace {

// The discretised problem checked as the consistency of its formula by an
// engine of the requirements-analysis front (SMT IC3, BDD, k-zeno) on a
// discrete proxy of its own. The engine answers the negation: a proof is
// unsatisfiability, a counterexample a witness (one that reads a linear
// flow through its abstraction once replayed on the exact flow; otherwise
// no verdict, with a warning). `answered` tells whether the engine gave a
// proof or a counterexample.
int check_by_proxy(TarvoEnv_ptr env, Hreltl_ptr problem, int proxy_alg, bool* answered)
{
  const int layer = ReqanProxyAlg_row(proxy_alg)->layer;
  node_ptr formula = nullptr;
  HrcNode_ptr module = Hreltl_Sat_discretize(env, problem, &formula);
  const bool plain = Hreltl_get_language_fragment(problem) == HRELTL_FRAGMENT_LTL ||
                     Hreltl_get_language_fragment(problem) == HRELTL_FRAGMENT_LTL_SMT;
  // Time for the k-zeno check, the sum of the step lengths; a plain LTL
  // problem needs none (one per step would diverge on every path).
  const bool kzeno = proxy_alg == REQAN_PROXY_ALG_KZENO;
  node_ptr time = kzeno && !plain ? Hreltl_Sat_add_time(env, module) : nullptr;
  SymbTable_ptr st = KavriSymbTable_create(env);
  Hreltl_Sat_keep_table(env, st);
  FlatHierarchy_ptr fh = nullptr;
  ReqanProxy_ptr proxy = nullptr;
  Prop_ptr question = nullptr;
  PropStatus status = Prop_NoStatus;
  int trace = -1;
  // An empty initial set is an answer here (no fair path), not a fault.
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const bool tag_was_on = ErrorMgr_is_tag_enabled(errors, "fsm_init_empty");
  ErrorMgr_disable_tag(errors, "fsm_init_empty");
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    fh = HrcToFlatHierarchy(env, st, module, nullptr);
    node_ptr flat = Compile_FlattenSexp(st, formula, nullptr);
    question = Prop_create_partial(env, flat, Prop_Ltl);
    proxy = ReqanProxy_create(env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
    ReqanProxy_set_up(proxy, layer);
    Set_t single = Set_MakeSingleton(question);
    PrenvoZenoOpts opts;
    PrenvoZenoOpts_init(&opts, env);
    if (time != nullptr) opts.callback_param.time_var = Compile_FlattenSexp(st, time, nullptr);
    // Bounded search in lockstep with the k-liveness proof: witnesses are
    // found as well as proofs.
    opts.callback_param.bmc_lockstep = true;
    opts.compute_cex = true;
    Prop_ptr answer = ReqanProxy_check_consistency(proxy, single, proxy_alg, kzeno ? &opts : nullptr);
    Set_ReleaseSet(single);
    status = Prop_get_status(answer);
    trace = Prop_get_trace(answer);
    if (answer != question) Prop_destroy(answer);
  });
  if (proxy != nullptr) {
    ReqanProxy_reset(proxy);
    ReqanProxy_destroy(proxy);
  } else if (fh != nullptr) {
    FlatHierarchy_destroy(fh);
  }
  if (question != nullptr) Prop_destroy(question);
  HrcNode_destroy(module);
  if (tag_was_on) ErrorMgr_enable_tag(errors, "fsm_init_empty");
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  // The engine answers the negation: no path violates "not formula" is
  // unsatisfiability, a counterexample is a witness (one that reads a
  // linear flow through its abstraction once replayed on the exact flow).
  const bool refuted =
      status == Prop_False && Hreltl_Sat_last_discretization_abstracts(env) && !confirms(env, st, trace - 1);
  *answered = status == Prop_True || status == Prop_False;
  if (refuted) {
    warn_abstract_run(env);
    status = Prop_Unchecked;
  }
  switch (status) {
    case Prop_True: return HRELTL_STATUS_UNSAT;
    case Prop_False: return HRELTL_STATUS_SAT;
    case Prop_Unchecked: return HRELTL_STATUS_BOUND;
    default: return HRELTL_STATUS_UNDECIDED;
  }
}

}  // namespace

int Hreltl_Sat_check_by_engine(TarvoEnv_ptr env, Hreltl_ptr problem, int proxy_alg)
{
  if (proxy_alg != REQAN_PROXY_ALG_SMT_IC3 && proxy_alg != REQAN_PROXY_ALG_BDD && proxy_alg != REQAN_PROXY_ALG_KZENO) {
    UTILS_UNREACHABLE();
  }
  bool answered = false;
  Hreltl_set_status(env, check_by_proxy(env, problem, proxy_alg, &answered));
  return 0;
}

namespace {

// The model compiler's state as the check finds it: a hierarchy already
// flattened or variables already encoded are reported on the error stream
// and left as they are; otherwise the check initialises the flattener and
// builds the boolean, BDD and SMT encodings of the environment.
void set_up_compile_state(TarvoEnv_ptr env)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (cmp_struct_get_flatten_hrc(cmps) != 0) {
    StreamMgr_print_error(streams, "The hierarchy has already been flattened.\n");
  } else {
    CompileFlatten_init_flattener(env);
    cmp_struct_set_flatten_hrc(cmps);
  }
  if (cmp_struct_get_encode_variables(cmps) != 0) {
    StreamMgr_print_error(streams, "The variables appear to be already built.\n");
    return;
  }
  Enc_init_bool_encoding(env);
  set_bdd_static_order_heuristics(opts, BDD_STATIC_ORDER_HEURISTICS_NONE);
  Enc_init_bdd_encoding(env, get_input_order_file(opts));
  Trux_init_trux_encoding(env);
  TraceMgr_register_evaluator(TraceMgr_of(env), (BaseEvaluator_ptr)TruxEvaluator_create(Trux_get_trux_encoding(env)));
  cmp_struct_set_encode_variables(cmps);
}

// Leaves the environment as a check expects to find it: no layer
// registered with the encodings, no encodings, no flat model, a fresh
// compiler and decision-diagram package.
void tear_down(TarvoEnv_ptr env, bool own_table, SymbTable_ptr callers_table, bool callers_diagrams)
{
  TraceMgr_ptr traces = TraceMgr_of(env);
  auto trux = (BaseEnc_ptr)TarvoEnv_get_value(env, ENV_TRUX_ENCODER);
  if (trux != nullptr) {
    array_t* committed = BaseEnc_get_committed_layer_names(trux);
    for (int i = 0; committed != nullptr && i < array_count(committed); ++i) {
      const char* name = array_fetch(const char*, committed, i);
      if (TraceMgr_is_layer_registered(traces, name)) TraceMgr_unregister_layer(traces, name);
    }
  }
  auto bdd = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  if (bdd != nullptr) BddEnc_clean_evaluation_cache(bdd);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  for (const char* key : {ENV_TRUX_ENCODER, ENV_BDD_ENCODER, ENV_BOOL_ENCODER}) {
    auto enc = (BaseEnc_ptr)TarvoEnv_get_value(env, key);
    if (enc != nullptr) dravin_utils_remove_all_st_layers(enc, st, true);
  }
  Trux_quit_encodings(env);
  Enc_quit_encodings(env);
  if (TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) TarvoEnv_remove_value(env, ENV_FLAT_HIERARCHY);
  if (TarvoEnv_has_value(env, kWorkingCopyKey)) TarvoEnv_remove_value(env, kWorkingCopyKey);
  // The compile packages are not restarted (their quit frees the shared
  // types that every table typed before the check holds, and the callers
  // keep such tables across checks: the fault-dependency loop checks its
  // problem again and again, adding constraints to it in between, and with
  // the restart "FROZENVAR f1 : boolean; f2 : boolean; f3 : boolean;
  // CONSTRAINT F ((f1 & f2) | f3)" reads a freed type on its second check;
  // a hybrid model compiled in the environment no longer compiles after it,
  // "DER expression is not numeric!", on the tank of the HRELTL wrapper's
  // tests). The check's table stays alive for the trace registered over
  // it, the caller's table comes back, and the compile state is cleared in
  // place.
  if (own_table) {
    Hreltl_Sat_keep_table(env, (SymbTable_ptr)TarvoEnv_remove_value(env, ENV_SYMB_TABLE));
    if (callers_table != nullptr) TarvoEnv_set_value(env, ENV_SYMB_TABLE, callers_table);
  }
  CompileFlatten_quit_flattener(env);
  cmp_struct_reset(cmps);
  // A fresh decision-diagram manager drops every diagram of the check,
  // unless the caller held diagrams of the current one when the check
  // started: a hybrid translation built in the environment (the HRELTL
  // wrapper's tests check satisfiability between two chains) would free its
  // encodings' diagrams in a destroyed manager.
  if (!callers_diagrams) {
    Dd_quit(env);
    Dd_init(env);
  }
}

// IC3: the property checked as the consistency of its formula by the SMT
// IC3 engine over the machine stored in the environment. The engine checks
// the negation: a proof is unsatisfiability, a counterexample a witness
// (one that reads a linear flow through its abstraction once replayed on
// the exact flow; otherwise no verdict, with a warning). Any other answer
// ends the program.
int ic3_search(TarvoEnv_ptr env, SexpFsm_ptr fsm, Prop_ptr prop, SymbTable_ptr st)
{
  commit_all_layers(env, st);
  TarvoEnv_set_value(env, ENV_FLAT_HIERARCHY, FlatHierarchy_copy(SexpFsm_get_hierarchy(fsm)));
  TarvoEnv_set_value(env, ENV_SEXP_FSM, fsm);
  Ic3TruxOpts opts;
  Ic3_truxic3_opts_init_ltl(&opts, env);
  Set_t single = Set_MakeSingleton(prop);
  Prop_ptr answer = Reqan_check_consistency_ic3_smt(env, nullptr, single, false, &opts);
  Set_ReleaseSet(single);
  const PropStatus status = Prop_get_status(answer);
  const int trace = Prop_get_trace(answer);
  if (answer != prop) Prop_destroy(answer);
  FlatHierarchy_destroy((FlatHierarchy_ptr)TarvoEnv_remove_value(env, ENV_FLAT_HIERARCHY));
  SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
  if (status != Prop_True && status != Prop_False) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  if (status == Prop_True) return HRELTL_STATUS_UNSAT;
  if (Hreltl_Sat_last_discretization_abstracts(env) && !confirms(env, st, trace - 1)) {
    warn_abstract_run(env);
    return HRELTL_STATUS_BOUND;
  }
  return HRELTL_STATUS_SAT;
}

}  // namespace

int hreltl_check_satisfiability(TarvoEnv_ptr env, Hreltl_ptr problem, bool at_bound, bool quiet, int algorithm,
                                Olist_ptr preferred, bool trivial_check)
{
  ExprMgr_ptr exprs = exprs_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  node_ptr conj = nullptr;
  for (Oiter it = Olist_first(Hreltl_get_hreltl_properties(problem)); !Oiter_is_end(it); it = Oiter_next(it)) {
    conj = ExprMgr_and_nil(exprs, conj, car((node_ptr)Oiter_element(it)));
  }
  if (!trivial_check && conj == ExprMgr_true(exprs)) {
    Hreltl_set_status(env, HRELTL_STATUS_TRIVIAL);
    return 0;
  }
  if (conj == ExprMgr_false(exprs)) {
    Hreltl_set_status(env, HRELTL_STATUS_UNSAT);
    return 0;
  }
  Hreltl_ptr copy = Hreltl_copy(problem);
  auto hrc = (HrcNode_ptr)copy;
  HreltlDiscretizer_ptr disc = HreltlDiscretizer_create(copy);
  TarvoEnv_set_value(env, kWorkingCopyKey, copy);
  // The check declares its symbols in a table of the extended language of
  // its own under "+-_symb_table", the caller's table waiting aside (see the
  // tear-down); encodings it finds built are over the caller's table, and
  // it then works in that one.
  const bool own_table = cmp_struct_get_encode_variables(cmps) == 0;
  auto dd = (DDMgr_ptr)TarvoEnv_get_value(env, ENV_DD_MGR);
  const bool callers_diagrams = dd != nullptr && dd_checkzeroref(dd) != 0;
  SymbTable_ptr callers_table = nullptr;
  if (own_table) {
    if (TarvoEnv_has_value(env, ENV_SYMB_TABLE)) callers_table = (SymbTable_ptr)TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
    SymbTable_ptr mine = KavriSymbTable_create(env);
    CheckerDravinHreltl_register(SymbTable_get_type_checker(mine));
    TarvoEnv_set_value(env, ENV_SYMB_TABLE, mine);
  }
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_get_layer(st, kProblemLayer);
  if (layer == nullptr) layer = SymbTable_create_layer(st, kProblemLayer, SYMB_LAYER_POS_DEFAULT);
  HrcNode_set_symbol_table(hrc, st);
  if (TarvoEnv_has_value(env, kAbstractedKey)) delete (HreltlRunCheck*)TarvoEnv_remove_value(env, kAbstractedKey);
  // An empty initial set is an answer here (no fair path), not a fault.
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const bool tag_was_on = ErrorMgr_is_tag_enabled(errors, "fsm_init_empty");
  ErrorMgr_disable_tag(errors, "fsm_init_empty");
  HrcNode_ptr module = nullptr;
  Prop_ptr prop = nullptr;
  int status = HRELTL_STATUS_UNDECIDED;
  const bool ok = ErrorMgr_protect(errors, [&] {
    declare_in(env, st, layer, hrc);
    show_stage(env, "Input hreltl specification:", hrc, false);
    switch (algorithm) {
      case HRELTL_SAT_BMC: case HRELTL_SAT_FAIR_BMC: case HRELTL_SAT_UNDEFINED: case HRELTL_SAT_IC3: break;
      default: UTILS_UNREACHABLE();
    }
    Logger_vlog(logger, opts, 1, "\nRewriting the time_until operator...\n");
    hreltl_rewrite_event_clock_operators(copy, true);
    show_stage(env, "Rewritten the time_until operator in the hreltl specification:", hrc, false);
    Logger_vlog(logger, opts, 1, "\nDiscretizing ...\n");
    set_up_compile_state(env);
    module = HreltlDiscretizer_discretize(disc);
    if (HreltlDiscretizer_abstracts_flows(disc)) TarvoEnv_set_value(env, kAbstractedKey, HreltlDiscretizer_run_check(disc));
    Logger_vlog(logger, opts, 1, "\nThe hreltl specification has been discretized.\n");
    show_stage(env, "Discretized Hreltl specification:", module, true);
    // The symbols of the problem are declared already: the module's own
    // join them in the same layer.
    HrcFlattener_ptr flattener = HrcFlattener_create(env, st, module, layer);
    HrcFlattener_allow_symb_table_update(flattener);
    HrcFlattener_flatten_hierarchy(flattener);
    FlatHierarchy_ptr fh = HrcFlattener_get_flat_hierarchy(flattener);
    SexpFsm_ptr fsm = SexpFsm_create(fh, FlatHierarchy_get_vars(fh));
    HrcFlattener_destroy(flattener);
    FlatHierarchy_destroy(fh);
    HrcNode_set_symbol_table(module, st);
    node_ptr ltl = ExprMgr_true(exprs);
    for (Oiter it = HrcNode_get_ltl_properties_iter(module); !Oiter_is_end(it); it = Oiter_next(it)) {
      ltl = ExprMgr_and(exprs, ltl, car((node_ptr)Oiter_element(it)));
    }
    if (TarvoEnv_has_value(env, kAbstractedKey)) ((HreltlRunCheck*)TarvoEnv_get_value(env, kAbstractedKey))->formula = ltl;
    prop = Prop_create_partial(env, Compile_FlattenSexp(st, ltl, nullptr), Prop_Ltl);
    Prop_set_scalar_sexp_fsm(prop, fsm);
    HrcNode_replace_ltl_properties(module, Olist_create());
    if (algorithm == HRELTL_SAT_IC3) {
      status = ic3_search(env, fsm, prop, st);
    } else {
      SexpFsm_destroy(fsm);
      status = product_search(env, module, prop, st, ProductSearch{algorithm, at_bound, quiet, preferred});
    }
  });
  if (tag_was_on) ErrorMgr_enable_tag(errors, "fsm_init_empty");
  if (prop != nullptr) Prop_destroy(prop);
  HreltlDiscretizer_destroy(disc);
  tear_down(env, own_table, callers_table, callers_diagrams);
  if (module != nullptr) HrcNode_destroy(module);
  Hreltl_destroy(copy);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  Hreltl_set_status(env, status);
  return 0;
}

/* ------------------------------------------------ quadratic constraints */

namespace {

// A numeric constant, possibly under unary minus.
bool is_constant(node_ptr n)
{
  while (n != nullptr && node_get_type(n) == UMINUS) n = car(n);
  if (n == nullptr) return false;
  const int k = node_get_type(n);
  return k == NUMBER || k == NUMBER_FRAC || k == NUMBER_REAL || k == NUMBER_EXP;
}

bool is_product(node_ptr n)
{
  return n != nullptr && node_get_type(n) == TIMES && !is_constant(car(n)) && !is_constant(cdr(n));
}

bool is_leaf_kind(int k)
{
  return k == FAILURE || k == ARRAY || k == FALSEEXP || k == TRUEEXP || k == ATOM || k == NUMBER || k == DOT ||
         k == BIT || k == NUMBER_FRAC || k == NUMBER_REAL || k == NUMBER_EXP;
}

// Constants compared (by any relation) with `x` somewhere in the context.
void split_constants(node_ptr ctx, node_ptr x, std::vector<node_ptr>& out)
{
  if (ctx == nullptr || is_leaf_kind(node_get_type(ctx))) return;
  const int k = node_get_type(ctx);
  if (k == EQUAL || k == NOTEQUAL || k == LT || k == GT || k == LE || k == GE) {
    node_ptr other = car(ctx) == x ? cdr(ctx) : cdr(ctx) == x ? car(ctx) : nullptr;
    if (other != nullptr && is_constant(other)) {
      bool seen = false;
      for (node_ptr c : out) seen = seen || c == other;
      if (!seen) out.push_back(other);
    }
  }
  split_constants(car(ctx), x, out);
  split_constants(cdr(ctx), x, out);
}

// A relation the removal rewrites: a product of two factors on the side
// where the rewriting reads it.
bool is_split_relation(node_ptr e)
{
  const int k = node_get_type(e);
  return (is_product(car(e)) && (k == EQUAL || k == GT || k == GE) && !is_product(cdr(e))) ||
         (is_product(cdr(e)) && (k == EQUAL || k == LT || k == LE) && !is_product(car(e)));
}

bool has_split_relation(node_ptr e)
{
  if (e == nullptr || is_leaf_kind(node_get_type(e))) return false;
  return is_split_relation(e) || has_split_relation(car(e)) || has_split_relation(cdr(e));
}

// Where a relation sits: it must hold (+1), it must not hold (-1), or both
// or neither (0: under <->, xor, a condition or a term).
node_ptr rewrite_quadratic(TarvoEnv_ptr env, node_ptr e, node_ptr ctx, int polarity)
{
  if (e == nullptr) return nullptr;
  const int k = node_get_type(e);
  if (is_leaf_kind(k) || !has_split_relation(e)) return e;
  ExprMgr_ptr x = exprs_of(env);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr prod = nullptr, o = nullptr;
  int rel = k;
  if (is_product(car(e)) && (k == EQUAL || k == GT || k == GE) && !is_product(cdr(e))) {
    prod = car(e);
    o = cdr(e);
  } else if (is_product(cdr(e)) && (k == EQUAL || k == LT || k == LE) && !is_product(car(e))) {
    prod = cdr(e);
    o = car(e);
    rel = k == LT ? GT : k == LE ? GE : EQUAL;
  }
  if (prod == nullptr) {
    // The split blocks only weaken a relation that must hold. A relation
    // that must not hold is strengthened to FALSE, and one under <-> or xor
    // is reached through the two implications: dropped to TRUE inside
    // "v <-> next(x) - x = r * delta_time", the flow predicate v would be
    // forced true on every timed step, and a model such as
    // G (STEP -> next(x) = x) & F (!STEP & !(der(x) = r)) would have no
    // fair path left.
    auto sub = [&](node_ptr n, int pol) { return rewrite_quadratic(env, n, ctx, pol); };
    switch (k) {
      case AND: case OR: return NodeMgr_find_node(nodes, k, sub(car(e), polarity), sub(cdr(e), polarity));
      case NOT: return NodeMgr_find_node(nodes, k, sub(car(e), -polarity), nullptr);
      case IMPLIES: return NodeMgr_find_node(nodes, k, sub(car(e), -polarity), sub(cdr(e), polarity));
      case IFF: case XNOR: case XOR: {
        if (polarity == 0) break;
        node_ptr both = NodeMgr_find_node(nodes, AND, NodeMgr_find_node(nodes, IMPLIES, car(e), cdr(e)),
                                          NodeMgr_find_node(nodes, IMPLIES, cdr(e), car(e)));
        return k == XOR ? sub(NodeMgr_find_node(nodes, NOT, both, nullptr), polarity) : sub(both, polarity);
      }
      default: break;
    }
    return NodeMgr_find_node(nodes, k, sub(car(e), 0), sub(cdr(e), 0));
  }
  // Not known to hold or not to hold: kept as it is.
  if (polarity == 0) return e;
  if (polarity < 0) return ExprMgr_false(x);
  node_ptr fx = car(prod), fy = cdr(prod);
  std::vector<node_ptr> ks;
  // Constants compared with x (with v when x is next(v)), then with o.
  split_constants(ctx, fx != nullptr && node_get_type(fx) == NEXT ? car(fx) : fx, ks);
  split_constants(ctx, o, ks);
  node_ptr result = ExprMgr_true(x);
  for (node_ptr c : ks) {
    node_ptr ky = ExprMgr_times(x, c, fy);
    node_ptr block;
    node_ptr below = ExprMgr_implies(x, NodeMgr_find_node(nodes, LT, fx, c), NodeMgr_find_node(nodes, LT, o, ky));
    if (rel == EQUAL) {
      node_ptr at = ExprMgr_implies(x, NodeMgr_find_node(nodes, EQUAL, fx, c), NodeMgr_find_node(nodes, EQUAL, o, ky));
      node_ptr above = ExprMgr_implies(x, NodeMgr_find_node(nodes, GT, fx, c), NodeMgr_find_node(nodes, GT, o, ky));
      block = ExprMgr_and(x, ExprMgr_and(x, below, at), above);
    } else {
      node_ptr at = ExprMgr_implies(x, NodeMgr_find_node(nodes, EQUAL, fx, c),
                                    NodeMgr_find_node(nodes, rel == GT ? LT : LE, o, ky));
      block = ExprMgr_and(x, below, at);
    }
    result = ExprMgr_and(x, block, result);
  }
  return result;
}

}  // namespace

node_ptr hreltl_remove_quadratic_constraints(TarvoEnv_ptr env, node_ptr expr, node_ptr context)
{
  auto normalizer = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  expr = MasterNormalizer_normalize_node(normalizer, expr);
  context = MasterNormalizer_normalize_node(normalizer, context);
  return rewrite_quadratic(env, expr, context, 1);
}

void Hreltl_Sat_release_tables(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_value(env, kAbstractedKey)) delete (HreltlRunCheck*)TarvoEnv_remove_value(env, kAbstractedKey);
  auto kept = (Olist_ptr)TarvoEnv_remove_value(env, kTablesKey);
  if (kept == nullptr) return;
  for (Oiter it = Olist_first(kept); !Oiter_is_end(it); it = Oiter_next(it)) {
    SymbTable_destroy((SymbTable_ptr)Oiter_element(it));
  }
  Olist_destroy(kept);
}

/* ---------------------------------------------- products and traces */

SexpFsm_ptr Hreltl_Sat_build_product_sexp_fsm(HrcNode_ptr module, SexpFsm_ptr fsm, SymbLayer_ptr layer, node_ptr ltl)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(module));
  SymbTable_ptr st = HrcNode_get_symbol_table(module) != nullptr ? HrcNode_get_symbol_table(module)
                                                                 : SexpFsm_get_symb_table(fsm);
  FlatHierarchy_ptr h = FlatHierarchy_create(st);
  Ltl_spec_to_hierarchy(env, ltl, nullptr, ltl2smv, layer, h);
  Set_t vars = Set_MakeEmpty();
  SymbLayerIter it;
  for (SymbLayer_gen_iter(layer, &it, STT_VAR); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
    vars = Set_AddMember(vars, (Set_Element_t)SymbLayer_iter_get_symbol(layer, &it));
  }
  SexpFsm_ptr tableau = SexpFsm_create(h, vars);
  Set_ReleaseSet(vars);
  FlatHierarchy_destroy(h);
  SexpFsm_ptr product = SexpFsm_copy(fsm);
  SexpFsm_apply_synchronous_product(product, tableau);
  SexpFsm_destroy(tableau);
  return product;
}

void Hreltl_Sat_print_trace(TarvoEnv_ptr env, int trace, bool quiet)
{
  if (!quiet) StreamMgr_print_output(StreamMgr_of(env), "-- as demonstrated by the following execution sequence\n");
  TraceMgr_execute_plugin(TraceMgr_of(env), nullptr, -1, trace);
}
