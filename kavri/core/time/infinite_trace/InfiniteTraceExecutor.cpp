// The complete executor of infinite traces. The prefix is checked as the
// SMT complete executor does (each transition alone, under a backtrack
// point). The loop is checked symbolically: with the negated transition
// relation asserted, each loop transition at turn k (and the closing one,
// from the last step of turn k into the first loop step of turn k + 1) is
// satisfiable exactly when some turn breaks it.
#include "kavri/core/time/infinite_trace/InfiniteTraceExecutor.h"

#include <gmp.h>

#include <cstdio>
#include <memory>
#include <unordered_map>

#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/compat/truxCompat.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/time/infinite_trace/InfiniteTraceIter.h"
#include "base/ScopeGuard.h"
#include "smt/api/parvend.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

struct CompleteInfiniteTraceExecutor_TAG : SMTCompleteTraceExecutor_TAG {};

struct PartialInfiniteTraceExecutor_TAG : SMTPartialTraceExecutor_TAG {};

namespace {

const char* const kLoopLayer = "infinite_trace_loop_idx_layer";

TarvoEnv_ptr env_of(const void* self) { return EnvObject_get_environment(ENV_OBJECT(self)); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

// The state of the iterator's step (state and frozen variables and state
// defines), and what leads into it (inputs, input defines and combinatorial
// defines); unassigned symbols are left free.
node_ptr state_of(InfiniteTraceIter* it) { return InfiniteTraceIter_get_sexp(it, TRACE_ITER_SF_SYMBOLS); }
node_ptr comb_of(InfiniteTraceIter* it)
{
  ExprMgr_ptr x = exprs_of(env_of(it->trace));
  return ExprMgr_and(x, InfiniteTraceIter_get_sexp(it, TRACE_ITER_I_SYMBOLS),
                     InfiniteTraceIter_get_sexp(it, TRACE_ITER_COMBINATORIAL));
}

// The same split for the loop check: the values of the variables alone
// (state and frozen ones of the step, and its inputs), and the values the
// trace gives to defines.
node_ptr vars_of(InfiniteTraceSymbLoopIter* it) { return InfiniteTraceSymbLoopIter_get_sexp(it, TRACE_ITER_SF_VARS); }
node_ptr sdefs_of(InfiniteTraceSymbLoopIter* it) { return InfiniteTraceSymbLoopIter_get_sexp(it, TRACE_ITER_S_DEFINES); }
node_ptr ivars_of(InfiniteTraceSymbLoopIter* it) { return InfiniteTraceSymbLoopIter_get_sexp(it, TRACE_ITER_I_VARS); }
node_ptr cdefs_of(InfiniteTraceSymbLoopIter* it)
{
  ExprMgr_ptr x = exprs_of(env_of(InfiniteTraceSymbLoopIter_get_trace(it)));
  return ExprMgr_and(x, InfiniteTraceSymbLoopIter_get_sexp(it, TRACE_ITER_I_SYMBOLS & ~TRACE_ITER_I_VARS),
                     InfiniteTraceSymbLoopIter_get_sexp(it, TRACE_ITER_COMBINATORIAL));
}

int solve(TruxEnc_ptr enc, node_ptr e)
{
  TruxEnc_assert_expr(enc, e);
  return TruxEnc_solve(enc);
}

// The loop index `__loop_idx`, a frozen integer declared in a layer of its
// own for one loop check: committed to the boolean encoding of the
// encoder's BDD encoding, to that BDD encoding and to the encoder, and
// removed from them and from the symbol table when the check is over.
struct LoopIndexLayer {
  TruxEnc_ptr enc;
  BddEnc_ptr bdd;
  BoolEnc_ptr benc;
  SymbTable_ptr st;
  SymbLayer_ptr layer;
  node_ptr k;
  explicit LoopIndexLayer(TruxEnc_ptr e) : enc(e)
  {
    TarvoEnv_ptr env = env_of(enc);
    bdd = TruxEnc_get_bdd_enc(enc);
    benc = bdd != nullptr ? BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd)) : nullptr;
    st = BaseEnc_get_symb_table(BASE_ENC(enc));
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    k = NodeMgr_find_node(nodes, DOT, nullptr,
                          NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, "__loop_idx"), nullptr));
    layer = SymbTable_create_layer(st, kLoopLayer, SYMB_LAYER_POS_BOTTOM);
    SymbLayer_declare_frozen_var(layer, k, SymbType_create(env, SYMB_TYPE_INTEGER, nullptr));
    if (benc != nullptr) BaseEnc_commit_layer(BASE_ENC(benc), kLoopLayer);
    if (bdd != nullptr) BaseEnc_commit_layer(BASE_ENC(bdd), kLoopLayer);
    BaseEnc_commit_layer(BASE_ENC(enc), kLoopLayer);
  }
  ~LoopIndexLayer()
  {
    BaseEnc_remove_layer(BASE_ENC(enc), kLoopLayer);
    if (bdd != nullptr) BaseEnc_remove_layer(BASE_ENC(bdd), kLoopLayer);
    if (benc != nullptr) BaseEnc_remove_layer(BASE_ENC(benc), kLoopLayer);
    SymbTable_remove_layer(st, layer);
  }
  LoopIndexLayer(const LoopIndexLayer&) = delete;
  LoopIndexLayer& operator=(const LoopIndexLayer&) = delete;
};

// The trace manager's evaluator when it works through the encoder (the one
// the untiming translation registers); otherwise one made for the run
// (`*own` then holds it).
InfiniteTraceEval_ptr evaluator_for(TruxEnc_ptr enc, InfiniteTraceEval_ptr* own)
{
  TarvoEnv_ptr env = env_of(enc);
  BaseEvaluator_ptr registered =
      TarvoEnv_has_value(env, ENV_TRACE_MGR) ? TraceMgr_get_evaluator(TraceMgr_of(env)) : nullptr;
  if (TruxEvaluator_works_through(registered, enc)) {
    *own = nullptr;
    return (InfiniteTraceEval_ptr)registered;
  }
  *own = InfiniteTraceEval_create(enc);
  return *own;
}

// Whether every value of a diverging symbol after the loop start is a
// relation to the previous step (d, d + e, e + d or d - e): the closed
// forms of the loop are built from them.
bool loop_relations_ok(Trace_ptr trace)
{
  NodeList_ptr div = InfiniteTrace_get_diverging_symbs(INFINITE_TRACE(trace));
  TraceIter start = nullptr;
  for (TraceIter s = Trace_first_iter(trace); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
    if (Trace_step_is_loopback(trace, s)) {
      start = s;
      break;
    }
  }
  if (start == nullptr) return true;
  for (TraceIter s = TraceIter_get_next(start); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
    NODE_LIST_FOREACH(div, li)
    {
      auto d = (node_ptr)NodeList_get_elem_at(div, li);
      node_ptr r = Trace_step_get_value(trace, s, d);
      if (r == d) continue;
      if (r == nullptr || (node_get_type(r) != PLUS && node_get_type(r) != MINUS)) return false;
      if (car(r) != d && !(node_get_type(r) == PLUS && cdr(r) == d)) return false;
    }
  }
  return true;
}

// The loop check. The iterator stands on the first loop step with the
// diverging symbols in closed form over k. Answers true when every turn
// replays; otherwise `failed_k` and `failed_from` (the source step of the
// broken transition, numbered from 1, the first loop step being `base` + 1)
// describe the failure. A non-null `counter` counts the loop transitions
// checked, the closing one included; a failing turn k becomes its value.
//
// A transition of turn k fails when the variables' values of its two steps
// (a complete trace fixes every variable as a function of k) break the
// transition relation or a define value the trace gives. The define values
// stand under the negation with the relation: asserted beside it, a define
// value that contradicts the variables would make the check unsatisfiable
// and pass the broken step.
bool infinite_trace_executor_check_trace_loop(TarvoEnv_ptr env, TruxEnc_ptr enc, InfiniteTraceEval_ptr eval,
                                              SexpFsm_ptr fsm, SymbTable_ptr st, InfiniteTraceSymbLoopIter* it, int base, int* counter,
                                              long* failed_k, int* failed_from)
{
  ExprMgr_ptr x = exprs_of(env);
  node_ptr k = InfiniteTraceSymbLoopIter_get_loop_idx_symb(it);
  node_ptr rel = infinite_trace_executor_get_transition_relation(env, fsm);
  TruxEnc_assert_expr(enc, ExprMgr_ge(x, k, ExprMgr_number(x, 0), st));
  TruxEnc_push_backtrack_point(enc);
  // The formula of one transition whose satisfiability is a failing turn.
  auto broken = [&](node_ptr vars, node_ptr defs) { return ExprMgr_and(x, vars, ExprMgr_not(x, ExprMgr_and(x, defs, rel))); };
  node_ptr first_vars = vars_of(it);
  node_ptr first_defs = sdefs_of(it);
  node_ptr first_in = ivars_of(it);
  node_ptr first_cdefs = cdefs_of(it);
  node_ptr prev_vars = first_vars;
  node_ptr prev_defs = first_defs;
  int answer = 0;
  int from = base + 1;
  *failed_k = -1;
  // The failing turn, read from the model of the answer just given (a
  // backtrack discards it).
  auto failing_turn = [&] {
    trux_env s = TruxEnc_get_environment(enc);
    trux_term v = trux_get_model_value(s, TruxEnc_term_from_timed_var(enc, k, 0));
    mpq_t q;
    mpq_init(q);
    if (TRUX_ERROR_TERM(v)) {
      // No value for the loop index: say why on the error stream.
      trux_print_last_error(StreamMgr_get_error_stream(StreamMgr_of(env)), s);
    } else if (trux_term_to_number(s, v, q) == 0) {
      *failed_k = mpz_get_si(mpq_numref(q));
    }
    mpq_clear(q);
  };
  if (counter != nullptr) ++*counter;
  InfiniteTraceSymbLoopIter_next(it, eval);
  while (!InfiniteTraceSymbLoopIter_is_end(it)) {
    node_ptr cur_vars = vars_of(it);
    node_ptr cur_defs = sdefs_of(it);
    node_ptr vars = ExprMgr_and(x, prev_vars, ExprMgr_and(x, ivars_of(it), ExprMgr_next(x, cur_vars, st)));
    node_ptr defs = ExprMgr_and(x, prev_defs, ExprMgr_and(x, cdefs_of(it), ExprMgr_next(x, cur_defs, st)));
    answer = solve(enc, broken(vars, defs));
    if (answer == 1) failing_turn();
    TruxEnc_pop_backtrack_point(enc);
    TruxEnc_push_backtrack_point(enc);
    if (counter != nullptr) ++*counter;
    InfiniteTraceSymbLoopIter_next(it, eval);
    if (answer != 0) break;
    prev_vars = cur_vars;
    prev_defs = cur_defs;
    ++from;
  }
  if (answer == 0) {
    // The closing transition into the first loop step of the next turn.
    node_ptr k1 = ExprMgr_plus(x, k, ExprMgr_number(x, 1));
    node_ptr into_vars =
        InfiniteTraceExecutor_replace(env, ExprMgr_and(x, first_in, ExprMgr_next(x, first_vars, st)), k, k1);
    node_ptr into_defs =
        InfiniteTraceExecutor_replace(env, ExprMgr_and(x, first_cdefs, ExprMgr_next(x, first_defs, st)), k, k1);
    answer = solve(enc, broken(ExprMgr_and(x, prev_vars, into_vars), ExprMgr_and(x, prev_defs, into_defs)));
    if (answer == 1) failing_turn();
  }
  // The counter now tells the failing turn.
  if (answer == 1 && counter != nullptr && *failed_k >= 0) *counter = (int)*failed_k;
  if (answer == 1) *failed_from = from;
  TruxEnc_pop_backtrack_point(enc);
  return answer == 0;
}

// Step `dst` of the completion `to` gets every value of the completed
// step `cs`, except that a diverging symbol of the input trace keeps the
// relation the input's step `in` stores for it; the loopback mark is the
// input step's.
void fill_trace_step(TraceIter dst, Trace_ptr to, Trace_ptr completed, TraceIter cs, Trace_ptr input, TraceIter in)
{
  NodeList_ptr div = InfiniteTrace_get_diverging_symbs(INFINITE_TRACE(input));
  TraceStepIter si;
  node_ptr sym, val;
  TRACE_STEP_FOREACH(completed, cs, TRACE_ITER_ALL, si, sym, val)
  {
    if (NodeList_belongs_to(div, sym)) {
      node_ptr rel = Trace_step_get_value(input, in, sym);
      if (rel != nullptr) val = rel;
    }
    Trace_step_put_value(to, dst, sym, val);
  }
  if (Trace_step_is_loopback(input, in)) Trace_step_copy_loopback(to, dst, true);
}

bool complete_infinite_trace_executor_execute(const CompleteTraceExecutor_ptr base, const Trace_ptr trace,
                                              int* n_steps)
{
  auto self = (CompleteInfiniteTraceExecutor_ptr)base;
  TarvoEnv_ptr env = env_of(self);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  if (!Trace_is_complete(trace, Trace_get_sf_vars(trace), false) ||
      !Trace_is_complete(trace, Trace_get_i_vars(trace), false)) {
    ErrorMgr_internal_error(errors, "%s:%d:%s: This executor does not support partial traces.", __FILE__, __LINE__,
                            "complete_infinite_trace_executor_execute");
  }
  if (trace->kind == 0) {
    ErrorMgr_internal_error(errors, "%s:%d:%s: not an infinite trace.", __FILE__, __LINE__,
                            "complete_infinite_trace_executor_execute");
  }
  FILE* out = BaseTraceExecutor_get_output_stream(self);
  ExprMgr_ptr x = exprs_of(env);
  TruxEnc_ptr enc = self->enc;
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  Logger_ptr logger = Logger_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  const bool verbose = get_verbose_level(opts) > 4;
  InfiniteTraceEval_ptr own_eval = nullptr;
  InfiniteTraceEval_ptr eval = evaluator_for(enc, &own_eval);

  InfiniteTraceIter* it = InfiniteTraceEval_first_iter(eval, INFINITE_TRACE(trace));
  InfiniteTraceSymbLoopIter* loop_it = nullptr;
  int n = 0;
  bool ok = false;
  long failed_k = -1;
  int failed_from = -1;
  // However the execution ends (an error unwinding through it included), the
  // iterators and an evaluator made for it are released and the count is
  // given back.
  ScopeGuard done([&] {
    if (verbose) Logger_log(logger, "CompleteInfiniteTraceExecutor: finished trace execution\n");
    if (it != nullptr) InfiniteTraceIter_destroy(it);
    if (loop_it != nullptr) InfiniteTraceSymbLoopIter_destroy(loop_it);
    if (own_eval != nullptr) InfiniteTraceEval_destroy(own_eval);
    if (n_steps != nullptr) *n_steps = n;
  });
  [&] {
    if (verbose) {
      Logger_log(logger, "CompleteInfiniteTraceExecutor: trace prefix check\n");
      Logger_log(logger, "CompleteInfiniteTraceExecutor trace diverging variables:\n");
      NodeList_ptr div = InfiniteTrace_get_diverging_symbs(INFINITE_TRACE(trace));
      NODE_LIST_FOREACH(div, li)
      {
        Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "\t%N\n",
                    (node_ptr)NodeList_get_elem_at(div, li));
      }
    }
    TruxEnc_reset_assertions(enc);
    node_ptr rigid = ExprMgr_true(x);
    NodeList_ptr values = Trace_rigidfunctions_get_values(trace);
    NODE_LIST_FOREACH(values, li)
    {
      auto eq = (node_ptr)NodeList_get_elem_at(values, li);
      rigid = ExprMgr_and(x, rigid, ExprMgr_equal(x, car(eq), cdr(eq), st));
    }
    NodeList_destroy(values);
    TruxEnc_assert_expr(enc, rigid);
    TruxEnc_push_backtrack_point(enc);
    node_ptr s = state_of(it);
    int answer = solve(enc, ExprMgr_and(x, SexpFsm_get_init(self->fsm), ExprMgr_and(x, SexpFsm_get_invar(self->fsm), s)));
    TruxEnc_pop_backtrack_point(enc);
    TruxEnc_push_backtrack_point(enc);
    TruxEnc_assert_expr(enc, infinite_trace_executor_get_transition_relation(env, self->fsm));
    TruxEnc_push_backtrack_point(enc);
    while (answer == 1) {
      if (InfiniteTraceIter_is_end(it) || InfiniteTraceIter_is_first_loop_step(it)) break;
      ++n;
      InfiniteTraceIter_next(it, eval);
      if (InfiniteTraceIter_is_end(it)) {
        // Past the last step of a trace without loop: the count is of its
        // transitions.
        --n;
        break;
      }
      node_ptr cur = state_of(it);
      answer = solve(enc, ExprMgr_and(x, s, ExprMgr_and(x, comb_of(it), ExprMgr_next(x, cur, st))));
      TruxEnc_pop_backtrack_point(enc);
      TruxEnc_push_backtrack_point(enc);
      s = cur;
    }
    TruxEnc_pop_backtrack_point(enc);
    TruxEnc_pop_backtrack_point(enc);
    if (answer != 1) {
      // n counts the transitions tried, the failed one included
      fprintf(out, "-- Trace execution failed!(%d steps performed).\n", n);
      return;
    }
    if (!InfiniteTraceIter_is_end(it)) {
      if (!loop_relations_ok(trace)) {
        fprintf(out, "-- Trace execution failed!(the loop gives a diverging symbol a value that is no relation).\n");
        return;
      }
      TruxEnc_push_backtrack_point(enc);
      bool loop_ok = true;
      {
        LoopIndexLayer loop(enc);
        loop_it = InfiniteTraceIter_move_to_symb_loop_iter(eval, &it, loop.k);
        if (verbose) Logger_log(logger, "CompleteInfiniteTraceExecutor: trace loop check\n");
        loop_ok = infinite_trace_executor_check_trace_loop(env, enc, eval, self->fsm, st, loop_it, n, &n, &failed_k,
                                                           &failed_from);
      }
      TruxEnc_pop_backtrack_point(enc);
      if (!loop_ok) {
        fprintf(out, "-- Trace execution failed!loop iteration %ld failed, transition from %d to %d.\n", failed_k,
                failed_from, failed_from + 1);
        return;
      }
    }
    fprintf(out, "-- Trace execution completed succesfully(%d steps performed).\n", n);
    ok = true;
  }();
  return ok;
}

node_ptr rigid_values(TarvoEnv_ptr env, Trace_ptr trace, SymbTable_ptr st)
{
  ExprMgr_ptr x = exprs_of(env);
  node_ptr rigid = ExprMgr_true(x);
  NodeList_ptr values = Trace_rigidfunctions_get_values(trace);
  NODE_LIST_FOREACH(values, li)
  {
    auto eq = (node_ptr)NodeList_get_elem_at(values, li);
    rigid = ExprMgr_and(x, rigid, ExprMgr_equal(x, car(eq), cdr(eq), st));
  }
  NodeList_destroy(values);
  return rigid;
}

// The solver's model from time 0 to t as a new trace over `language`,
// appended to `*completed` (or becoming it).
void take_piece(TruxEnc_ptr enc, NodeList_ptr language, int t, Trace_ptr* completed)
{
  Trace_ptr piece = Trace_create(BaseEnc_get_symb_table(BASE_ENC(enc)), "Complete Partial Infinite Trace",
                                 TRACE_TYPE_EXECUTION, language, true);
  Trux_fill_trace_from_trux_model(enc, t, piece);
  if (*completed == nullptr) *completed = piece;
  else Trace_concat(*completed, &piece);
}

Trace_ptr partial_infinite_trace_executor_execute(const PartialTraceExecutor_ptr base, const Trace_ptr trace,
                                                  NodeList_ptr language, int* n_steps)
{
  auto self = (PartialInfiniteTraceExecutor_ptr)base;
  TarvoEnv_ptr env = env_of(self);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  FILE* out = BaseTraceExecutor_get_output_stream(self);
  FILE* err = BaseTraceExecutor_get_error_stream(self);
  ExprMgr_ptr x = exprs_of(env);
  if (trace->kind == 0) {
    ErrorMgr_internal_error(errors, "%s:%d:%s: not an infinite trace.", __FILE__, __LINE__,
                            "partial_infinite_trace_executor_execute");
  }
  const bool verbose = get_verbose_level(OptsHandler_of(env)) > 4;
  TruxEnc_ptr enc = self->enc;
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  InfiniteTraceEval_ptr own_eval = nullptr;
  InfiniteTraceEval_ptr eval = evaluator_for(enc, &own_eval);
  InfiniteTrace_ptr result = nullptr;
  int steps = 0;
  // Owned while the completion runs; released however it ends (an error
  // unwinding through it included).
  InfiniteTraceIter* it = nullptr;
  InfiniteTraceIter* ci = nullptr;
  Trace_ptr completed = nullptr;
  bool finished = false;
  ScopeGuard done([&] {
    if (it != nullptr) InfiniteTraceIter_destroy(it);
    if (ci != nullptr) InfiniteTraceIter_destroy(ci);
    if (completed != nullptr) Trace_destroy(completed);
    if (!finished && result != nullptr) InfiniteTrace_destroy(result);
    if (own_eval != nullptr) InfiniteTraceEval_destroy(own_eval);
    if (verbose) Logger_log(Logger_of(env), "PartialInfiniteTraceExecutor: finished trace completion\n");
    if (n_steps != nullptr) *n_steps = steps;
  });
  [&] {
    if (verbose) Logger_log(Logger_of(env), "PartialInfiniteTraceExecutor: trace prefix check\n");
    TruxEnc_reset_assertions(enc);
    TruxEnc_assert_expr(enc, rigid_values(env, trace, st));
    TruxEnc_push_backtrack_point(enc);
    it = InfiniteTraceEval_first_iter(eval, INFINITE_TRACE(trace));
    node_ptr first = ExprMgr_and(x, SexpFsm_get_init(self->fsm), ExprMgr_and(x, SexpFsm_get_invar(self->fsm), state_of(it)));
    int answer = solve(enc, TruxBmc_untimed_expr_to_time(x, first, 0));
    if (answer != 1) {
      if (answer == 0) fprintf(err, "Error: starting state is not initial state\n");
      return;
    }
    node_ptr R = infinite_trace_executor_get_transition_relation(env, self->fsm);
    int t = 0;
    TraceIter step = Trace_first_iter(trace);
    bool failed = false;
    while (TraceIter_get_next(step) != nullptr) {
      // (a step follows: the iterator does not wrap around here)
      InfiniteTraceIter_next(it, eval);
      step = TraceIter_get_next(step);
      node_ptr tr = ExprMgr_and(x, comb_of(it), ExprMgr_and(x, ExprMgr_next(x, state_of(it), st), R));
      if (TruxEnc_get_max_time(enc) < t + 1) TruxEnc_allocates_vars_upto_time(enc, t + 1);
      answer = solve(enc, TruxBmc_untimed_expr_to_time(x, tr, t));
      ++steps;
      if (answer != 1) {
        failed = true;
        break;
      }
      if (self->restart && partial_trace_executor_is_complete_state(PARTIAL_TRACE_EXECUTOR(self), trace, step)) {
        // A complete state: the piece up to it is kept, and a new query
        // starts from it.
        take_piece(enc, language, t + 1, &completed);
        TruxEnc_pop_backtrack_point(enc);
        TruxEnc_push_backtrack_point(enc);
        TruxEnc_assert_expr(enc, TruxBmc_untimed_expr_to_time(x, state_of(it), 0));
        t = 0;
      } else {
        ++t;
      }
    }
    InfiniteTraceIter_destroy(it);
    it = nullptr;
    if (failed) return;
    if (t != 0 || completed == nullptr) {
      // The query's model is complete when it is satisfiable as a whole.
      if (TruxEnc_solve(enc) != 1) return;
      take_piece(enc, language, t, &completed);
    }
    // The infinite completion: the completed values, the input's relations
    // for its diverging symbols in the loop, the input's loop marks.
    result = InfiniteTrace_create(Trace_get_symb_table(completed), "SMT Infinite completion", TRACE_TYPE_EXECUTION,
                                  language, InfiniteTrace_get_diverging_symbs(INFINITE_TRACE(trace)), Trace_is_volatile(trace), false);
    NodeList_ptr rigid = Trace_rigidfunctions_get_values(completed);
    NODE_LIST_FOREACH(rigid, li)
    {
      auto eq = (node_ptr)NodeList_get_elem_at(rigid, li);
      Trace_rigidfunctions_put_value(TRACE(result), car(eq), cdr(eq));
    }
    NodeList_destroy(rigid);
    TraceIter in = Trace_first_iter(trace), cs = Trace_first_iter(completed), rs = Trace_first_iter(TRACE(result));
    bool first_step = true;
    for (; in != nullptr && cs != nullptr; in = TraceIter_get_next(in), cs = TraceIter_get_next(cs)) {
      if (!first_step) rs = Trace_append_step(TRACE(result));
      first_step = false;
      fill_trace_step(rs, TRACE(result), completed, cs, trace, in);
    }
    Trace_destroy(completed);
    completed = nullptr;
    TruxEnc_pop_backtrack_point(enc);
    // The loop of the completion, for every number of turns.
    ci = InfiniteTraceEval_first_iter(eval, result);
    while (!InfiniteTraceIter_is_end(ci) && !InfiniteTraceIter_is_first_loop_step(ci) &&
           TraceIter_get_next(ci->step) != nullptr) {
      InfiniteTraceIter_next(ci, eval);
    }
    bool ok = true;
    if (ci->loop_start != nullptr && InfiniteTraceIter_is_first_loop_step(ci) && !loop_relations_ok(TRACE(result))) {
      ok = false;
    } else if (ci->loop_start != nullptr && InfiniteTraceIter_is_first_loop_step(ci)) {
      LoopIndexLayer loop(enc);
      std::unique_ptr<InfiniteTraceSymbLoopIter, void (*)(InfiniteTraceSymbLoopIter*)> li(
          InfiniteTraceIter_move_to_symb_loop_iter(eval, &ci, loop.k), InfiniteTraceSymbLoopIter_destroy);
      long failed_k = -1;
      int failed_from = -1;
      TruxEnc_reset_assertions(enc);
      TruxEnc_assert_expr(enc, rigid_values(env, TRACE(result), st));
      TruxEnc_push_backtrack_point(enc);
      ok = infinite_trace_executor_check_trace_loop(env, enc, eval, self->fsm, st, li.get(), 0, nullptr, &failed_k,
                                                    &failed_from);
      TruxEnc_pop_backtrack_point(enc);
    }
    if (ci != nullptr) InfiniteTraceIter_destroy(ci);
    ci = nullptr;
    if (!ok) {
      InfiniteTrace_destroy(result);
      result = nullptr;
    }
  }();
  finished = true;
  if (result == nullptr) {
    fprintf(out, "-- Trace could not be completed.\n");
    return nullptr;
  }
  fprintf(out, "-- Trace was succesfully completed.\n");
  return TRACE(result);
}

void partial_infinite_finalize(Object_ptr object, void*)
{
  auto self = (PartialInfiniteTraceExecutor_ptr)object;
  partial_trace_executor_deinit(self);
  delete self;
}

void complete_infinite_finalize(Object_ptr object, void*)
{
  auto self = (CompleteInfiniteTraceExecutor_ptr)object;
  complete_trace_executor_deinit(self);
  delete self;
}

}  // namespace

node_ptr infinite_trace_executor_get_transition_relation(TarvoEnv_ptr env, SexpFsm_ptr fsm)
{
  ExprMgr_ptr x = exprs_of(env);
  node_ptr invar = SexpFsm_get_invar(fsm);
  node_ptr r = ExprMgr_and_nil(x, invar, SexpFsm_get_trans(fsm));
  return ExprMgr_and_nil(x, invar != nullptr ? ExprMgr_next(x, invar, nullptr) : nullptr, r);
}

namespace {

// Pre-visit: a mapped node is not entered. Post-visit: the node rebuilt over
// the images of its walked children (a child not walked becomes null), or
// the node itself when it has none; the image is memoised in the mapping.
int replace_expr_visit(BaseNodeWalker_ptr base, node_ptr n, int phase)
{
  auto self = (ReplaceExprWalker*)base;
  if (phase == 0) return n == nullptr || find_assoc(self->mapping, n) != nullptr ? 1 : 0;
  if (n == nullptr) return 0;
  const int code = self->get_children_code(self, n);
  if (code == 0) {
    insert_assoc(self->mapping, n, n);
    return 0;
  }
  auto image = [self](node_ptr c) {
    auto m = (node_ptr)find_assoc(self->mapping, c);
    return m != nullptr ? m : c;
  };
  node_ptr l = (code & 1) != 0 ? image(car(n)) : nullptr;
  node_ptr r = (code & 2) != 0 ? image(cdr(n)) : nullptr;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR);
  insert_assoc(self->mapping, n, NodeMgr_find_node(nodes, node_get_type(n), l, r));
  return 0;
}

}  // namespace

void replace_expr_walker_init(ReplaceExprWalker* self, TarvoEnv_ptr env)
{
  base_node_walker_init(self, env, "replace expr walker");
  self->visit = replace_expr_visit;
  // Step formulas hold expressions and constants only; a node of another
  // language is taken as it stands.
  self->get_children_code = [](BaseNodeWalker_ptr, node_ptr n) {
    const int code = base_node_walker_known_children_code(n);
    return code < 0 ? 0 : code;
  };
  self->mapping = new_assoc();
}

void replace_expr_walker_deinit(ReplaceExprWalker* self)
{
  free_assoc(self->mapping);
  base_node_walker_deinit(self);
}

void ReplaceExprWalker_add_mapping(ReplaceExprWalker* self, node_ptr from, node_ptr to)
{
  insert_assoc(self->mapping, from, to);
}

node_ptr ReplaceExprWalker_replace(ReplaceExprWalker* self, node_ptr expr)
{
  if (expr == nullptr) return nullptr;
  BaseNodeWalker_walk(self, expr);
  return (node_ptr)find_assoc(self->mapping, expr);
}

node_ptr InfiniteTraceExecutor_replace(TarvoEnv_ptr env, node_ptr expr, node_ptr from, node_ptr to)
{
  ReplaceExprWalker w;
  replace_expr_walker_init(&w, env);
  ReplaceExprWalker_add_mapping(&w, from, to);
  node_ptr r = ReplaceExprWalker_replace(&w, expr);
  replace_expr_walker_deinit(&w);
  return r;
}

CompleteInfiniteTraceExecutor_ptr CompleteInfiniteTraceExecutor_create(SexpFsm_ptr fsm, TruxEnc_ptr enc)
{
  auto self = new CompleteInfiniteTraceExecutor_TAG();
  smt_complete_trace_executor_init(self, fsm, enc);
  self->execute = complete_infinite_trace_executor_execute;
  self->finalize = complete_infinite_finalize;
  return self;
}

void CompleteInfiniteTraceExecutor_destroy(CompleteInfiniteTraceExecutor_ptr self)
{
  Object_destroy(OBJECT(self), nullptr);
}

PartialInfiniteTraceExecutor_ptr PartialInfiniteTraceExecutor_create(SexpFsm_ptr fsm, TruxEnc_ptr enc, bool restart)
{
  auto self = new PartialInfiniteTraceExecutor_TAG();
  smt_partial_trace_executor_init(self, fsm, enc, restart);
  self->execute = partial_infinite_trace_executor_execute;
  self->finalize = partial_infinite_finalize;
  return self;
}

void PartialInfiniteTraceExecutor_destroy(PartialInfiniteTraceExecutor_ptr self)
{
  Object_destroy(OBJECT(self), nullptr);
}
