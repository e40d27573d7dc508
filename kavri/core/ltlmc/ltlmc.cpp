// LTL check on a trace by one SAT question: trace values fixed per time
// step, conjoined with the property's bounded tableau for the trace's
// bound k (its length in transitions) and loopback l. The tableau is the
// one of SAT bounded model checking: positions 0..k-1, the successor of
// k-1 being l; input variables at time t are those of the transition from
// t to t+1, that is of trace step t+2.
#include "kavri/core/ltlmc/ltlmc.h"

#include <unordered_map>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/reqan/reqan.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/bmc/bmcTableau.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/sat/SatSolver.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// next(e) of the model language read as the LTL next operator: on a path
// both give e one step later (inputs included).
node_ptr next_to_x(TarvoEnv_ptr env, node_ptr f, std::unordered_map<node_ptr, node_ptr>& memo)
{
  if (f == nullptr) return nullptr;
  switch (node_get_type(f)) {
    case ATOM: case NUMBER: case TRUEEXP: case FALSEEXP: case DOT: case ARRAY: case BIT:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
      return f;
    default: break;
  }
  auto hit = memo.find(f);
  if (hit != memo.end()) return hit->second;
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr r;
  if (node_get_type(f) == NEXT) {
    r = NodeMgr_find_node(nodes, OP_NEXT, next_to_x(env, car(f), memo), nullptr);
  } else {
    node_ptr a = next_to_x(env, car(f), memo);
    node_ptr b = next_to_x(env, cdr(f), memo);
    r = (a == car(f) && b == cdr(f)) ? f : NodeMgr_find_node(nodes, node_get_type(f), a, b);
  }
  memo.emplace(f, r);
  return r;
}

// The value of one variable at one time: v <-> value for booleans, the
// booleanised equality otherwise.
be_ptr value_at(TarvoEnv_ptr env, BddEnc_ptr bdd_enc, BeEnc_ptr be_enc, SymbTable_ptr st, node_ptr var,
                node_ptr value, int time)
{
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr eq = SymbTable_is_symbol_bool_var(st, var) ? ExprMgr_iff(exprs, var, value) : ExprMgr_equal(exprs, var, value, st);
  be_ptr untimed = Bmc_Conv_Bexp2Be(be_enc, Compile_detexpr2bexpr(bdd_enc, eq));
  return BeEnc_untimed_expr_to_timed(be_enc, untimed, time);
}

// The conjunction fixing every value the trace gives to a variable of the
// table: state variables of step f (1-based) at time f-1, input variables
// of step f > 1 at time f-2, frozen variables once.
be_ptr trace_constraint(TarvoEnv_ptr env, BddEnc_ptr bdd_enc, BeEnc_ptr be_enc, SymbTable_ptr st, Trace_ptr trace)
{
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  be_ptr c = Be_Truth(mgr);
  int f = 1;
  TraceIter step;
  TRACE_FOREACH(trace, step)
  {
    TraceSymbolsIter it;
    node_ptr s;
    const TraceSectionMask mask = f == 1 ? TRACE_ITER_SF_VARS | TRACE_ITER_I_VARS : TRACE_ITER_S_VARS | TRACE_ITER_I_VARS;
    TRACE_SYMBOLS_FOREACH(trace, mask, it, s)
    {
      if (!SymbTable_is_symbol_var(st, s)) continue;
      const bool input = SymbTable_is_symbol_input_var(st, s);
      if (input && f == 1) continue;
      node_ptr v = Trace_step_get_value(trace, step, s);
      if (v == nullptr) continue;
      c = Be_And(mgr, c, value_at(env, bdd_enc, be_enc, st, s, v, input ? f - 2 : f - 1));
    }
    ++f;
  }
  return c;
}

// The same constraint as timed expressions for the SMT encoder: (v <-> value)
// for booleans, (v = value) otherwise, each at its time. The model's next()
// stays inside atoms, where the encoder reads it one step later; so that it
// reads the lasso's values at the last position too, the step after the last
// (step l + 1 again, with its input) is fixed as well. The trace's values of
// function applications (f(0) = 5) hold at every step: without them a
// function would be free and could satisfy what the trace does not.
node_ptr trace_constraint_smt(TarvoEnv_ptr env, ExprMgr_ptr exprs, SymbTable_ptr st, Trace_ptr trace, int l)
{
  node_ptr c = ExprMgr_attime(exprs, Trace_get_initial_functions_formula(env, trace), 0, nullptr);
  auto fix = [&](TraceIter step, int f) {
    TraceSymbolsIter it;
    node_ptr s;
    const TraceSectionMask mask = f == 1 ? TRACE_ITER_SF_VARS | TRACE_ITER_I_VARS : TRACE_ITER_S_VARS | TRACE_ITER_I_VARS;
    TRACE_SYMBOLS_FOREACH(trace, mask, it, s)
    {
      if (!SymbTable_is_symbol_var(st, s)) continue;
      const bool input = SymbTable_is_symbol_input_var(st, s);
      if (input && f == 1) continue;
      node_ptr v = Trace_step_get_value(trace, step, s);
      if (v == nullptr) continue;
      node_ptr eq = SymbTable_is_symbol_bool_var(st, s) ? ExprMgr_iff(exprs, s, v) : ExprMgr_equal(exprs, s, v, st);
      c = ExprMgr_and(exprs, c, ExprMgr_attime(exprs, eq, input ? f - 2 : f - 1, nullptr));
    }
  };
  int f = 1;
  TraceIter step;
  TraceIter after_loop = TRACE_END_ITER;
  TRACE_FOREACH(trace, step)
  {
    fix(step, f);
    if (f == l + 2) after_loop = step;
    ++f;
  }
  if (l >= 0 && after_loop != TRACE_END_ITER) fix(after_loop, f);
  return c;
}

// The SMT question: the tableau of the property for bound k (the trace's
// length) and loop l over the property's ground machine, with the trace's
// values fixed. The encoder's assertions are reset.
node_ptr ltlmc_generate_problem(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, Trace_ptr trace, int l)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  const int k = (int)Trace_get_length(trace);
  SexpFsm_ptr fsm = Prop_compute_ground_sexp_fsm(env, prop);
  node_ptr flat = Prop_get_flattened_expr(prop, st);
  node_ptr nnf = trux_bmc_make_nnf(st, flat);
  TruxEnc_reset_assertions(enc);
  node_ptr tableau = TruxBmc_Tableau_GetLtlTableau(fsm, enc, nnf, k, l);
  return ExprMgr_and(exprs, tableau, trace_constraint_smt(env, exprs, st, trace, l));
}

// The SMT question asked inside a backtrack point of a fresh encoder.
// Satisfiable: the trace satisfies the property.
int check_on_trace_smt(TarvoEnv_ptr env, Prop_ptr prop, Trace_ptr trace, int l)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  TruxEnc_ptr enc = trux_bmc_new_encoder(bdd_enc);
  int r = -1;
  int answer = 0;
  const bool ok = ErrorMgr_protect(errors, [&] {
    node_ptr query = ltlmc_generate_problem(env, enc, prop, trace, l);
    TruxEnc_push_backtrack_point(enc);
    TruxEnc_assert_expr(enc, query);
    answer = TruxEnc_solve(enc);
    TruxEnc_pop_backtrack_point(enc);
    if (answer == 1) r = 0;
    else if (answer == 0) r = 1;
  });
  TruxEnc_destroy(enc);
  if (!ok) ErrorMgr_rpterr(errors, "the SMT check on trace %d failed\n", Trace_get_id(trace));
  if (r < 0) ErrorMgr_internal_error(errors, "Unexpected result from Parvend (%d)", answer);
  return r;
}

}  // namespace

void Ltlmc_init(TarvoEnv_ptr) {}
void Ltlmc_quit(TarvoEnv_ptr) {}

int ltlmc_check_ltlspec_on_trace(TarvoEnv_ptr env, Prop_ptr prop, Trace_ptr trace, int loopback, bool use_smt,
                                 int cnf_algorithm)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  auto be_enc = (BeEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER);
  auto be_fsm = (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM);
  if (st == nullptr || bdd_enc == nullptr || (!use_smt && (be_enc == nullptr || be_fsm == nullptr))) {
    ErrorMgr_rpterr(errors, "The encodings of the model are not built.\n");
  }
  if (!SymbTable_is_included(st, Trace_get_symb_table(trace))) {
    StreamMgr_print_error(StreamMgr_of(env),
                          "%s: the language of the property is not a subset of the language of the trace\n",
                          "ltlmc_create_filtered_trace");
    ErrorMgr_tarvo_exit(errors, 1);
  }
  const int k = (int)Trace_get_length(trace);  // transitions
  int l = loopback;
  if (l >= 0 && (l >= k || !Trace_validate_loopback(trace, (unsigned)l))) {
    ErrorMgr_rpterr(errors, "loopback %d is not a loopback of trace %d\n", l, Trace_get_id(trace));
  }
  if (l < 0) l = Bmc_Utils_GetNoLoopback();
  if (use_smt) return check_on_trace_smt(env, prop, trace, l);

  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  std::unordered_map<node_ptr, node_ptr> memo;
  // Booleanised first: next() of a word or range variable becomes next()
  // of its bits, which the next operator can read.
  node_ptr f = Compile_detexpr2bexpr(bdd_enc, Prop_get_expr_core(prop));
  f = Wff2Nnf(env, next_to_x(env, f, memo));
  be_ptr tableau = Bmc_Tableau_GetLtlTableau(be_fsm, f, k, l);
  be_ptr query = Be_And(mgr, tableau, trace_constraint(env, bdd_enc, be_enc, st, trace));
  query = Bmc_Utils_apply_inlining(mgr, query);

  const char* name = get_sat_solver(OptsHandler_of(env));
  SatSolver_ptr solver = Sat_CreateNonIncSolver(env, name);
  if (solver == nullptr) ErrorMgr_internal_error(errors, "Solver '%s' is not available.", name);
  Be_Cnf_ptr cnf = Be_ConvertToCnf(mgr, query, 1, cnf_algorithm);
  SatSolver_add(solver, cnf, SatSolver_get_permanent_group(solver));
  SatSolver_set_polarity(solver, cnf, 1, SatSolver_get_permanent_group(solver));
  const SatResultCode r = SatSolver_solve_all_groups(solver);
  SatSolver_destroy(solver);
  Be_Cnf_Delete(cnf);
  if (r == SAT_RESULT_SATISFIABLE) return 0;
  if (r == SAT_RESULT_UNSATISFIABLE) return 1;
  ErrorMgr_internal_error(errors, "Sat solver failed");
}

int Ltlmc_check_ltlspec_on_trace(TarvoEnv_ptr env, Prop_ptr prop, Trace_ptr trace, int loopback, bool use_smt)
{
  const int algorithm = get_rbc2cnf_algorithm(OptsHandler_of(env));
  int r = -1;
  if (!ErrorMgr_protect(ErrorMgr_of(env),
                        [&] { r = ltlmc_check_ltlspec_on_trace(env, prop, trace, loopback, use_smt, algorithm); })) {
    return -1;
  }
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  StreamMgr_nprint_output(streams, printer,
                          r == 0 ? "The property %N is satisfied on trace \"%d\".\n"
                                 : "The property %N is not satisfied on trace \"%d\".\n",
                          Prop_get_expr_core(prop), Trace_get_id(trace));
  return r;
}
