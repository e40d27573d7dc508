// LTL check on a trace by one satisfiability question: the trace's values
// fixed per time step, conjoined with the bounded tableau of the property
// (rewritten over monitor variables where it reads inputs or next values)
// for the trace's bound k (its length in transitions) and loopback l, and
// with the monitors' INIT and TRANS along the path. The question is asked
// to the SMT solver, or booleanised and asked to the SAT solver.
#include "kavri/core/ltlmc/ltlmc.h"

#include <unordered_map>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/bmc/TruxPropRewriter.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/utils/NodeList.h"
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

// The trace's values as timed expressions: the rigid-function values first
// (f(0) = 5 holds at every step: without them a function would be free and
// could satisfy what the trace does not), then for each step f (1-based)
// every variable with a value, (v <-> value) for booleans and (v = value)
// otherwise, at time f - 1, inputs at f - 2 (an input labels the transition
// into its step, so step 1 has none).
node_ptr trace_constraint(TarvoEnv_ptr env, ExprMgr_ptr exprs, SymbTable_ptr st, Trace_ptr trace)
{
  node_ptr c = ExprMgr_attime(exprs, Trace_get_initial_functions_formula(env, trace), 0, nullptr);
  int f = 1;
  TraceIter step;
  TRACE_FOREACH(trace, step)
  {
    TraceSymbolsIter it;
    node_ptr s;
    TRACE_SYMBOLS_FOREACH(trace, TRACE_ITER_SF_VARS | TRACE_ITER_I_VARS, it, s)
    {
      if (!SymbTable_is_symbol_var(st, s)) continue;
      const bool input = SymbTable_is_symbol_input_var(st, s);
      if (input && f == 1) continue;
      node_ptr v = Trace_step_get_value(trace, step, s);
      if (v == nullptr) continue;
      node_ptr eq = SymbTable_is_symbol_bool_var(st, s) ? ExprMgr_iff(exprs, s, v) : ExprMgr_equal(exprs, s, v, st);
      c = ExprMgr_and(exprs, c, ExprMgr_attime(exprs, eq, input ? f - 2 : f - 1, nullptr));
    }
    ++f;
  }
  return c;
}

// The question: the tableau of the rewritten property for bound k (the
// trace's length in transitions) and loop l, the trace's values fixed,
// and the monitors of the rewriting defined by their INIT and TRANS along
// the path. The encoder's assertions are reset.
node_ptr ltlmc_generate_problem(TarvoEnv_ptr env, TruxEnc_ptr enc, TruxPropRewriter_ptr rewriter, Prop_ptr prop,
                                Trace_ptr trace, int l)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  const int k = (int)Trace_get_length(trace);
  Prop_compute_ground_sexp_fsm(env, prop);

  Trace_ptr ported = nullptr;
  node_ptr values = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (!SymbTable_is_included(st, Trace_get_symb_table(trace))) {
      StreamMgr_print_error(StreamMgr_of(env),
                            "%s: the language of the property is not a subset of the language of the trace\n",
                            "ltlmc_create_filtered_trace");
      ErrorMgr_tarvo_exit(errors, 1);
    }
    ported = E2E_port_trace(env, env, st, trace);
    values = trace_constraint(env, exprs, st, ported);
  });
  if (!ok) {
    if (ported != nullptr) Trace_destroy(ported);
    ErrorMgr_tarvo_exit(errors, 1);
  }

  node_ptr tableau = nullptr;
  node_ptr monitor = ExprMgr_true(exprs);
  const bool built = ErrorMgr_protect(errors, [&] {
    Prop_ptr rewritten = Prop_Rewriter_rewrite((Prop_Rewriter_ptr)rewriter);
    SexpFsm_ptr fsm = Prop_get_scalar_sexp_fsm(rewritten);
    node_ptr flat = Prop_get_flattened_expr(rewritten, BaseEnc_get_symb_table(BASE_ENC(enc)));
    node_ptr nnf = trux_bmc_make_nnf(st, flat);
    TruxEnc_reset_assertions(enc);
    tableau = TruxBmc_Tableau_GetLtlTableau(fsm, enc, nnf, k, l);
    Prop_Rewriter_update_original_property((Prop_Rewriter_ptr)rewriter);
    if (Prop_needs_rewriting(st, prop)) {
      FlatHierarchy_ptr monitors = Prop_Rewriter_get_flat_hierarchy((Prop_Rewriter_ptr)rewriter);
      SexpFsm_ptr machine = SexpFsm_create(monitors, FlatHierarchy_get_vars(monitors));
      monitor = TruxBmc_Model_GetPathWithInit(enc, machine, k);
      SexpFsm_destroy(machine);
    }
  });
  Trace_destroy(ported);
  if (!built) ErrorMgr_tarvo_exit(errors, 1);
  return ExprMgr_and(exprs, tableau, ExprMgr_and(exprs, values, monitor));
}

// The question asked inside a backtrack point of the encoder. Satisfiable:
// the trace satisfies the property.
int check_on_trace_smt(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr query)
{
  TruxEnc_push_backtrack_point(enc);
  TruxEnc_assert_expr(enc, query);
  const int answer = TruxEnc_solve(enc);
  TruxEnc_pop_backtrack_point(enc);
  if (answer == 1) return 0;
  if (answer == 0) return 1;
  ErrorMgr_internal_error(ErrorMgr_of(env), "Unexpected result from Parvend (%d)", answer);
}

// Every layer of the table that the encoding does not have yet.
void commit_missing_layers(SymbTable_ptr st, BaseEnc_ptr enc)
{
  NodeList_ptr layers = SymbTable_get_layers(st);
  for (ListIter_ptr it = NodeList_get_first_iter(layers); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    const char* name = SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, it));
    if (!BaseEnc_layer_occurs(enc, name)) BaseEnc_commit_layer(enc, name);
  }
}

// The same question booleanised, over boolean and BE encodings made for
// this check, to the SAT solver.
int check_on_trace_sat(TarvoEnv_ptr env, BddEnc_ptr bdd_enc, node_ptr query, int cnf_algorithm)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(bdd_enc));
  BoolEnc_ptr bool_enc = BoolEnc_create(st);
  commit_missing_layers(st, BASE_ENC(bool_enc));
  BeEnc_ptr be_enc = BeEnc_create(st, bool_enc);
  commit_missing_layers(st, BASE_ENC(be_enc));
  SatSolver_ptr solver = nullptr;
  Be_Cnf_ptr cnf = nullptr;
  SatResultCode r = SAT_RESULT_INTERNAL_ERROR;
  const bool ok = ErrorMgr_protect(errors, [&] {
    const char* name = get_sat_solver(OptsHandler_of(env));
    solver = Sat_CreateNonIncSolver(env, name);
    if (solver == nullptr) ErrorMgr_internal_error(errors, "Solver '%s' is not available.", name);
    be_ptr be = Bmc_Conv_Bexp2Be(be_enc, Compile_detexpr2bexpr(bdd_enc, query));
    cnf = Be_ConvertToCnf(BeEnc_get_be_manager(be_enc), be, 1, cnf_algorithm);
    SatSolver_add(solver, cnf, SatSolver_get_permanent_group(solver));
    SatSolver_set_polarity(solver, cnf, 1, SatSolver_get_permanent_group(solver));
    r = SatSolver_solve_all_groups(solver);
  });
  if (cnf != nullptr) Be_Cnf_Delete(cnf);
  if (solver != nullptr) SatSolver_destroy(solver);
  BeEnc_destroy(be_enc);
  BoolEnc_destroy(bool_enc);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  if (r == SAT_RESULT_SATISFIABLE) return 0;
  if (r == SAT_RESULT_UNSATISFIABLE) return 1;
  ErrorMgr_internal_error(errors, "Sat solver failed");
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
  if (st == nullptr || bdd_enc == nullptr) ErrorMgr_rpterr(errors, "The encodings of the model are not built.\n");
  // A loop the trace does not have would make the tableau read a lasso
  // that the trace is not.
  const int k = (int)Trace_get_length(trace);  // transitions
  int l = loopback;
  if (l >= 0 && (l >= k || !Trace_validate_loopback(trace, (unsigned)l))) {
    ErrorMgr_rpterr(errors, "loopback %d is not a loopback of trace %d\n", l, Trace_get_id(trace));
  }
  // The tableau's codes for no loop and for all loops pass as they are;
  // any other negative value (a trace without a loopback gives -1) means
  // no loop.
  if (l < 0 && !Bmc_Utils_IsAllLoopbacks(l)) l = Bmc_Utils_GetNoLoopback();

  TruxEnc_ptr enc = trux_bmc_new_encoder(bdd_enc);
  TruxPropRewriter_ptr rewriter =
      TruxPropRewriter_create(env, prop, PROP_REWRITE_METHOD_STANDARD, PROP_REWRITE_INPUT_NEXT, enc, nullptr);
  int r = -1;
  ErrorMgr_protect(errors, [&] {
    node_ptr query = ltlmc_generate_problem(env, enc, rewriter, prop, trace, l);
    r = use_smt ? check_on_trace_smt(env, enc, query) : check_on_trace_sat(env, bdd_enc, query, cnf_algorithm);
  });
  // A check stopped before its property was rewritten still closes the
  // rewriter (the original property keeps its status).
  if (!((Prop_Rewriter_ptr)rewriter)->updated) Prop_Rewriter_update_original_property((Prop_Rewriter_ptr)rewriter);
  TruxPropRewriter_destroy(rewriter);
  TruxEnc_destroy(enc);
  return r;
}

int Ltlmc_check_ltlspec_on_trace(TarvoEnv_ptr env, Prop_ptr prop, Trace_ptr trace, int loopback, bool use_smt)
{
  const int algorithm = get_rbc2cnf_algorithm(OptsHandler_of(env));
  int r = -1;
  if (!ErrorMgr_protect(ErrorMgr_of(env),
                        [&] { r = ltlmc_check_ltlspec_on_trace(env, prop, trace, loopback, use_smt, algorithm); })) {
    return -1;
  }
  if (r != 0 && r != 1) return -1;
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  StreamMgr_nprint_output(streams, printer,
                          r == 0 ? "The property %N is satisfied on trace \"%d\".\n"
                                 : "The property %N is not satisfied on trace \"%d\".\n",
                          Prop_get_expr_core(prop), Trace_get_id(trace));
  return r;
}
