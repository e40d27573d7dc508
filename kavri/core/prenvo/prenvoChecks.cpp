// Zeno-state, real-time pattern and clock-divergence checks over a discrete
// machine with a time variable, on the SMT IC3 engine: reachability and
// clock bounds by the bridge's invariant check, Zeno-ness and the patterns
// by the k-zeno LTL check.
//
// The pattern checks add a clock of their own (a real state variable in a
// layer "_layer_prenvo_patterns") that advances with time; the layer and
// the machine extended by it are removed before the check returns.
#include "kavri/core/prenvo/prenvo.h"

#include <cstdio>
#include <cstdlib>

#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// One fixed name serves creation, commitment and removal of the pattern layer, so each
// prenvoPatterns_create_mod_fsm has to be paired with remove_pattern_layer before the next pattern
// check starts.
const char* const kPatternLayer = "_layer_prenvo_patterns";
const char* const kArtifacts = "Artifacts Class";

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

bool verbose_above(TarvoEnv_ptr env, int level) { return opt_verbose_level_gt(OptsHandler_of(env), level); }

// Silent at verbosity 1 and below. The checks also return null on failure, and that is what a
// caller has to test.
void failure_message(TarvoEnv_ptr env)
{
  if (verbose_above(env, 1)) StreamMgr_print_error(StreamMgr_of(env), "Failure calling IC3.\n");
}

// A property of the type over the machine (copied into it).
Prop_ptr property_over(TarvoEnv_ptr env, node_ptr formula, PropType type, SexpFsm_ptr fsm)
{
  Prop_ptr p = Prop_create_partial(env, formula, type);
  Prop_set_scalar_sexp_fsm(p, fsm);
  return p;
}

// The invariant check of the bridge with its invariant defaults, a
// counterexample asked for, and the given verbosity and depth.
int check_invariant(TarvoEnv_ptr env, Prop_ptr p, int verbosity, int depth)
{
  Ic3TruxOpts io;
  // The defaults go in first because the assignments below override some of them.
  Ic3_truxic3_opts_init_invar(&io, env);
  io.counterexample = true;
  io.verbosity = verbosity;
  // Callers use a negative depth for "not set", such as the -1 that PrenvoZenoOpts_init puts in
  // bmc_max_k; it reaches the engine as 0, while 20 stays 20.
  io.max_frames = depth < 0 ? 0 : depth;
  io.ltl = false;
  return Ic3_smt_check_invar_property(env, p, &io, nullptr, nullptr);
}

// The right child defaults to null for unary operators such as NEXT, OP_PREC and OP_GLOBAL.
node_ptr mk(TarvoEnv_ptr env, int type, node_ptr l, node_ptr r = nullptr)
{
  return NodeMgr_find_node(nodes_of(env), type, l, r);
}

// The encodings every layer made here is committed to: boolean, BDD and
// the environment's SMT encoder, in that order.
struct Encodings {
  BaseEnc_ptr list[3] = {nullptr, nullptr, nullptr};
  SymbTable_ptr st = nullptr;
  explicit Encodings(TarvoEnv_ptr env)
  {
    // The BDD and boolean encoders are both reached through the SMT one, so its absence is
    // reported before anything is looked up through it.
    TruxEnc_ptr enc = Trux_get_trux_encoding(env);
    if (enc == nullptr) ErrorMgr_rpterr(ErrorMgr_of(env), "The SMT encoding of the model is not built.\n");
    BddEnc_ptr bdd = TruxEnc_get_bdd_enc(enc);
    list[0] = BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd)));
    list[1] = BASE_ENC(bdd);
    list[2] = BASE_ENC(enc);
    st = BaseEnc_get_symb_table(list[1]);
  }
};

void remove_pattern_layer(TarvoEnv_ptr env, SymbLayer_ptr layer)
{
  Encodings e(env);
  SymbTable_ptr st = e.st;
  // Walks the list backwards, undoing the commit order: SMT, then BDD, then boolean. An encoding
  // that does not hold the layer is passed over.
  for (int i = 2; i >= 0; --i) {
    if (e.list[i] != nullptr && BaseEnc_layer_occurs(e.list[i], kPatternLayer)) {
      BaseEnc_remove_layer(e.list[i], kPatternLayer);
    }
  }
  // The layer leaves its class before it leaves the table. The class itself stays, which is why
  // prenvoPatterns_create_mod_fsm tests for it before creating it.
  if (SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_layer_remove_from_class(st, kPatternLayer, kArtifacts);
  SymbTable_remove_layer(st, layer);
}

// Absence has no entry of its own: it is Universality with `p` negated.
enum class Pattern { Existence, Universality, Precedence, Response };

// The formula of a pattern over the clock c and time t, E the elapse
// equality (next(c) - c) = (next(t) - t).
node_ptr pattern_formula(TarvoEnv_ptr env, Pattern kind, node_ptr c, node_ptr t, node_ptr p, node_ptr q, node_ptr T,
                         SymbTable_ptr st)
{
  ExprMgr_ptr x = exprs_of(env);
  node_ptr zero = ExprMgr_number(x, 0);
  node_ptr elapse = ExprMgr_equal(x, ExprMgr_minus(x, mk(env, NEXT, c), c), ExprMgr_minus(x, mk(env, NEXT, t), t), st);
  node_ptr c0 = ExprMgr_equal(x, c, zero, st);
  switch (kind) {
    case Pattern::Existence:
      // Violated when p stays false from clock 0 until the clock passes T. With T = 5, clock
      // values 0, 2, 6 with p false at 0 and 2 are a violation; p at 2 prevents it. The premise c
      // = 0 discards paths whose clock starts at another value.
      return ExprMgr_implies(
          x, c0, ExprMgr_not(x, mk(env, UNTIL, ExprMgr_and(x, elapse, ExprMgr_not(x, p)), ExprMgr_gt(x, c, T))));
    case Pattern::Universality:
      // Violated when some state with clock at most T lacks p. With T = 5, p false at clock 4 or 5
      // is a violation, p false at clock 6 is not.
      return ExprMgr_implies(
          x, c0, ExprMgr_not(x, mk(env, UNTIL, elapse, ExprMgr_and(x, ExprMgr_le(x, c, T, st), ExprMgr_not(x, p)))));
    case Pattern::Precedence: {
      // Looks backwards from the p state, where the clock is 0, so earlier states have negative
      // values. With T = 5, clock values -6, -2, 0 with q false at -2 and 0 are a violation. If p
      // comes 3 time units after the start, the clock goes back no further than -3, which is not
      // below -5, so nothing is violated. The previous-state operator is needed because elapse
      // speaks of the step leaving a state, while since walks over the steps entering one.
      node_ptr since = mk(env, SINCE, ExprMgr_and(x, mk(env, OP_PREC, elapse), ExprMgr_not(x, q)),
                          ExprMgr_lt(x, c, ExprMgr_unary_minus(x, T)));
      node_ptr zero_c = ExprMgr_equal(x, zero, c, st);
      return ExprMgr_not(x, mk(env, OP_FUTURE, ExprMgr_and(x, ExprMgr_and(x, zero_c, p), since)));
    }
    case Pattern::Response: {
      // The clock is free until the p state, so it can be 0 at whichever p is examined. With T =
      // 5, clock values 0, 3, 7 with q false at 0 and 3 are a violation; q at 3, or in the p state
      // itself, answers in time.
      node_ptr until = mk(env, UNTIL, ExprMgr_and(x, elapse, ExprMgr_not(x, q)), ExprMgr_gt(x, c, T));
      return ExprMgr_not(x, mk(env, OP_FUTURE, ExprMgr_and(x, ExprMgr_and(x, c0, p), until)));
    }
  }
  return nullptr;
}

PrenvoPatternResult* check_pattern(TarvoEnv_ptr env, SexpFsm_ptr fsm, Pattern kind, node_ptr p, node_ptr q,
                                   node_ptr T, PrenvoZenoOpts opts)
{
  const bool two = kind == Pattern::Precedence || kind == Pattern::Response;
  SymbLayer_ptr layer = nullptr;
  node_ptr clock = nullptr, second = nullptr;
  SexpFsm_ptr mod = prenvoPatterns_create_mod_fsm(env, fsm, &layer, &clock, two ? &second : nullptr);
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  PrenvoPatternResult* result = nullptr;
  Prop_ptr prop = nullptr;
  // An error raised while building or checking the formula ends up as `ok` false, so the clean-up
  // below still runs. The plain return inside leaves just the lambda: `ok` is then true and
  // `result` stays null.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    node_ptr f = pattern_formula(env, kind, clock, opts.callback_param.time_var, p, q, T, st);
    prop = property_over(env, f, Prop_Ltl, kind == Pattern::Existence ? fsm : mod);
    if (verbose_above(env, 1)) {
      StreamMgr_nprint_output(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                              "LTL for the pattern: %N\n", f);
    }
    PrenvoZenoOpts o = opts;
    o.compute_cex = true;
    o.callback_param.bmc_lockstep = true;
    if (prenvo_check_ltl_property_kzeno(env, prop, nullptr, o) != 0) return;
    result = (PrenvoPatternResult*)malloc(sizeof(PrenvoPatternResult));
    result->status = Prop_get_status(prop);
    // Properties number traces from 1 and the result from 0: trace 3 becomes 2, and no trace
    // becomes -1.
    result->trace_index = Prop_get_trace(prop) > 0 ? Prop_get_trace(prop) - 1 : -1;
  });
  // The property and the extended machine refer to variables of the pattern layer, so both go
  // before the layer does.
  if (prop != nullptr) Prop_destroy(prop);
  SexpFsm_destroy(mod);
  remove_pattern_layer(env, layer);
  // An error may strike after the allocation; a partly filled result must not reach the caller.
  if (!ok) {
    free(result);
    result = nullptr;
  }
  if (result == nullptr) failure_message(env);
  return result;
}

}  // namespace

// The caller owns the returned machine and must destroy it before removing the layer. `fsm` itself
// is left as it was, since the product is applied to a copy.
SexpFsm_ptr prenvoPatterns_create_mod_fsm(TarvoEnv_ptr env, SexpFsm_ptr fsm, SymbLayer_ptr* layer_out,
                                          node_ptr* clock_out, node_ptr* second_out)
{
  Encodings e(env);
  SymbTable_ptr st = e.st;
  SymbLayer_ptr layer = SymbTable_create_layer(st, kPatternLayer, SYMB_LAYER_POS_BOTTOM);
  if (!SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_create_layer_class(st, kArtifacts);
  SymbTable_layer_add_to_class(st, kPatternLayer, kArtifacts);
  Set_t vars = Set_MakeEmpty();
  if (second_out != nullptr) {
    node_ptr t = SymbTable_get_fresh_symbol_name(st, "prenvo_pattern_t_");
    SymbLayer_declare_state_var(layer, t, SymbType_create(env, SYMB_TYPE_REAL, nullptr));
    vars = Set_AddMember(vars, (Set_Element_t)t);
    *second_out = t;
  }
  node_ptr clock = SymbTable_get_fresh_symbol_name(st, "prenvo_pattern_clock_");
  SymbLayer_declare_state_var(layer, clock, SymbType_create(env, SYMB_TYPE_REAL, nullptr));
  vars = Set_AddMember(vars, (Set_Element_t)clock);
  // Commits in list order, boolean first and SMT last, before the machine over the new variables
  // is built.
  for (BaseEnc_ptr enc : e.list) {
    if (enc != nullptr) BaseEnc_commit_layer(enc, kPatternLayer);
  }
  auto builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
  // An empty hierarchy gives a machine without initial condition, invariant or transition over the
  // new variables. They may take any value at each step, and pattern_formula depends on that.
  FlatHierarchy_ptr empty = FlatHierarchy_create(st);
  SexpFsm_ptr own = FsmBuilder_create_scalar_sexp_fsm(builder, empty, vars);
  FlatHierarchy_destroy(empty);
  Set_ReleaseSet(vars);
  SexpFsm_ptr mod = SexpFsm_copy(fsm);
  SexpFsm_apply_synchronous_product(mod, own);
  SexpFsm_destroy(own);
  *layer_out = layer;
  *clock_out = clock;
  return mod;
}

// Two questions in turn: can the state be reached at all, and if so, can it be reached on a path
// where time diverges. Null means bad input or an engine failure; an undecided check still gives a
// result, with status 4 or 5.
PrenvoZenoStateResult* prenvo_check_zeno_state(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr state, PrenvoZenoOpts opts)
{
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (!TypeChecker_is_expression_wellformed(SymbTable_get_type_checker(st), state, nullptr)) {
    if (verbose_above(env, 1)) StreamMgr_nprint_error(streams, printer, "The state %N is not well formed.\n", state);
    return nullptr;
  }
  node_ptr time_var = opts.callback_param.time_var;
  if (time_var == nullptr || !SymbTable_is_symbol_state_var(st, time_var)) {
    if (verbose_above(env, 1)) {
      StreamMgr_nprint_error(streams, printer, "The symbol %N is not a state variable.\n", time_var);
    }
    return nullptr;
  }
  auto* r = (PrenvoZenoStateResult*)malloc(sizeof(PrenvoZenoStateResult));
  r->status = PRENVO_STATE_REACH_UNKNOWN;
  r->bound = nullptr;
  r->trace_index = -1;
  ExprMgr_ptr x = exprs_of(env);

  // The invariant "not state" is false exactly when the state is reachable, so its counterexample
  // is a path to the state.
  Prop_ptr reach = property_over(env, ExprMgr_not(x, state), Prop_Invar, fsm);
  const int rc = check_invariant(env, reach, opts.verbosity, opts.bmc_max_k);
  const PropStatus reached = Prop_get_status(reach);
  const int reach_trace = Prop_get_trace(reach);
  Prop_destroy(reach);
  if (rc != 0) {
    failure_message(env);
    free(r);
    return nullptr;
  }
  if (reached == Prop_True) {
    r->status = PRENVO_STATE_UNREACHABLE;
    return r;
  }
  // Undecided reachability returns the initial values: status 4, no bound, trace -1.
  if (reached != Prop_False) return r;
  // This witness of reachability stays in the result for the Zeno and undecided outcomes; a
  // non-Zeno verdict replaces it.
  r->trace_index = reach_trace - 1;

  PrenvoZenoOpts o = opts;
  o.compute_cex = true;
  o.callback_param.bmc_lockstep = true;
  if (o.bmc_max_k < 0) o.bmc_max_k = 0;
  // A negative limit would not be passed on to the engine, whereas 0 is. K is read after this
  // step, so the bound reported below uses the limit really applied.
  if (o.callback_param.k_zeno_max_k < 0) o.callback_param.k_zeno_max_k = 0;
  const int K = o.callback_param.k_zeno_max_k;
  // The k-zeno check counts just the paths on which time diverges. If "globally not state" holds
  // on them although the state is reachable, it is reached by Zeno paths alone; a counterexample
  // is a non-Zeno path to it.
  Prop_ptr zeno = property_over(env, mk(env, OP_GLOBAL, ExprMgr_not(x, state)), Prop_Ltl, fsm);
  node_ptr bound = nullptr;
  const int zc = prenvo_check_ltl_property_kzeno(env, zeno, &bound, o);
  const PropStatus s = Prop_get_status(zeno);
  const int trace = Prop_get_trace(zeno);
  Prop_destroy(zeno);
  if (zc != 0) {
    failure_message(env);
    free(r);
    return nullptr;
  }
  if (s == Prop_True) {
    r->status = PRENVO_STATE_ZENO;
  } else if (s == Prop_False) {
    r->status = PRENVO_STATE_NON_ZENO;
    r->trace_index = trace - 1;
  } else if (s == Prop_Unchecked) {
    r->status = PRENVO_STATE_ZENO_UNKNOWN;
    // Builds the product as an expression: with K = 10 and a factor of 5 it is 10 * 5.
    r->bound = ExprMgr_times(x, ExprMgr_number(x, K), bound);
  }
  return r;
}

PrenvoPatternResult* prenvoPatterns_check_existence(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr p, node_ptr T,
                                                    PrenvoZenoOpts opts)
{
  return check_pattern(env, fsm, Pattern::Existence, p, nullptr, T, opts);
}

PrenvoPatternResult* prenvoPatterns_check_universality(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr p, node_ptr T,
                                                       PrenvoZenoOpts opts)
{
  return check_pattern(env, fsm, Pattern::Universality, p, nullptr, T, opts);
}

PrenvoPatternResult* prenvoPatterns_check_absence(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr p, node_ptr T,
                                                  PrenvoZenoOpts opts)
{
  // "p never holds up to T" is the same as "not p holds throughout up to T".
  return check_pattern(env, fsm, Pattern::Universality, ExprMgr_not(exprs_of(env), p), nullptr, T, opts);
}

PrenvoPatternResult* prenvoPatterns_check_precedence(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr p, node_ptr q,
                                                     node_ptr T, PrenvoZenoOpts opts)
{
  return check_pattern(env, fsm, Pattern::Precedence, p, q, T, opts);
}

PrenvoPatternResult* prenvoPatterns_check_response_global(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr p, node_ptr q,
                                                          node_ptr T, PrenvoZenoOpts opts)
{
  return check_pattern(env, fsm, Pattern::Response, p, q, T, opts);
}

// Checks the invariant clock <= bound. Null covers both an engine failure and a synthesis request,
// which is turned down before anything is allocated.
PrenvoClockDivergenceResult* prenvo_check_clock_divergence(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr clock,
                                                           node_ptr bound, bool synthesise, int max_depth,
                                                           int verbosity)
{
  if (synthesise) {
    // Straight to the standard output, not the environment's output stream.
    std::fputs("Synthesis is not implemented yet.", stdout);
    std::fflush(stdout);
    return nullptr;
  }
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  Prop_ptr p = property_over(env, ExprMgr_le(exprs_of(env), clock, bound, st), Prop_Invar, fsm);
  const int rc = check_invariant(env, p, verbosity, max_depth);
  const PropStatus s = Prop_get_status(p);
  const int trace = Prop_get_trace(p);
  Prop_destroy(p);
  if (rc != 0) {
    failure_message(env);
    return nullptr;
  }
  auto* r = (PrenvoClockDivergenceResult*)malloc(sizeof(PrenvoClockDivergenceResult));
  // An undecided check gives `decided` and `bounded` both false, so `bounded` false means "exceeds
  // the bound" only together with `decided`.
  r->decided = s == Prop_True || s == Prop_False;
  r->bounded = s == Prop_True;
  // This is the caller's own node, not a new one, and is set just when the bound was proved.
  r->bound = s == Prop_True ? bound : nullptr;
  r->trace_index = s == Prop_False ? trace - 1 : -1;
  return r;
}
