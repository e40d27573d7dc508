// SAT-based search for bad parameter valuations: bounded model checking of
// the negated LTL property over the boolean-expression machine on one
// incremental solver. The initial condition, the cardinality constraint
// and the transition unrolling go into the permanent group (each step
// once); the tableau of the current bound and the blocking clauses timed at
// it go into a volatile group that is replaced at every bound. Each model
// gives a cube over the parameters, whose negation is blocked before the
// next solve at the same bound.
#include <vector>

#include "kavri/core/psynth/param/paramBmc.h"
#include "kavri/core/psynth/param/paramBmcInt.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmcCheck.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/bmc/bmcModel.h"
#include "tarvo/core/bmc/bmcTableau.h"
#include "tarvo/core/bmc/bmcTrace.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/sat/BeCnf.h"
#include "tarvo/core/sat/SatIncSolver.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

struct SatSearch {
  TarvoEnv_ptr env;
  BeFsm_ptr fsm;
  BeEnc_ptr enc;
  Be_Manager_ptr mgr;
  BddEnc_ptr bdd_enc;
  SatIncSolver_ptr inc = nullptr;
  int cnf_alg;

  SatSearch(TarvoEnv_ptr e, BeFsm_ptr f) : env(e), fsm(f)
  {
    enc = BeFsm_get_be_encoding(f);
    mgr = BeEnc_get_be_manager(enc);
    bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(e, ENV_BDD_ENCODER);
    cnf_alg = get_rbc2cnf_algorithm(OptsHandler_of(e));
  }
  ~SatSearch()
  {
    if (inc != nullptr) SatIncSolver_destroy(inc);
  }
  SatSearch(const SatSearch&) = delete;
  SatSearch& operator=(const SatSearch&) = delete;

  SatSolver_ptr solver() const { return SAT_SOLVER(inc); }

  // Inline, convert at polarity 1, add to the group and force it true.
  void add(SatClauseGroup g, be_ptr f) const
  {
    Be_Cnf_ptr cnf = Be_ConvertToCnf(mgr, Bmc_Utils_apply_inlining4inc(mgr, f), 1, cnf_alg);
    SatSolver_add(solver(), cnf, g);
    SatSolver_set_polarity(solver(), cnf, 1, g);
    Be_Cnf_Delete(cnf);
  }
  // A model expression over the parameters at time t.
  be_ptr timed(node_ptr e, int t) const
  {
    return BeEnc_untimed_expr_to_timed(enc, Bmc_Conv_Bexp2Be(enc, Compile_detexpr2bexpr(bdd_enc, e)), t);
  }
  int untimed_index(node_ptr p) const { return BeEnc_var_to_index(enc, BeEnc_name_to_untimed(enc, p)); }

  // The counted parameters at time t, preferred for branching: false
  // first for a positive monotonicity, true first for a negative one.
  void prefer(Olist_ptr params, int monotonicity, int t) const
  {
    if (monotonicity == 0) return;
    Slist_ptr vars = Slist_create();
    for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
      be_ptr v = BeEnc_name_to_timed(enc, (node_ptr)Oiter_element(it), t);
      const int cnf = Be_BeIndex2CnfLiteral(mgr, BeEnc_var_to_index(enc, v));
      if (cnf > 0) Slist_push(vars, (void*)(intptr_t)cnf);
    }
    SatSolver_set_preferred_variables(solver(), vars);
    SatSolver_set_polarity_mode(solver(), monotonicity == 1 ? 1 : 0);
    Slist_destroy(vars);
  }
};

}  // namespace

node_ptr param_bmc_incr(TarvoEnv_ptr env, Prop_ptr prop, int monotonicity, int start, int last, Olist_ptr blocking,
                        Olist_ptr params, bool stop_at_first, node_ptr constraint)
{
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  OptsHandler_ptr opts = OptsHandler_of(env);
  node_ptr result = ExprMgr_false(em);
  if (Prop_get_type(prop) != Prop_Ltl && Prop_get_type(prop) != Prop_Invar) return result;
  // An invariant p is searched as the LTL property G p over the same
  // machines.
  Prop_ptr work = nullptr;
  if (Prop_get_type(prop) == Prop_Invar) {
    work = Prop_create_partial(env, Wff_make_globally(nodes, param_property_formula(env, prop)), Prop_Ltl);
    Prop_set_scalar_sexp_fsm(work, Prop_get_scalar_sexp_fsm(prop));
    Prop_set_bool_sexp_fsm(work, Prop_get_bool_sexp_fsm(prop));
    Prop_set_be_fsm(work, Prop_get_be_fsm(prop));
  } else {
    work = Prop_copy(prop);
  }
  struct Owned {
    Prop_ptr prop;
    Prop_Rewriter_ptr rw = nullptr;
    ~Owned()
    {
      if (rw != nullptr) {
        Prop_Rewriter_update_original_property(rw);
        Prop_Rewriter_destroy(rw);
      }
      Prop_destroy(prop);
    }
  } owned{work};
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  Prop_ptr checked = work;
  if (Prop_needs_rewriting((SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE), work)) {
    // Past operators and input-dependent next values get monitor variables,
    // visible and starting from false.
    Prop_compute_ground_be_fsm(env, work);
    owned.rw = Prop_Rewriter_create(env, work, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT, PROP_FSM_BE,
                                    bdd_enc);
    Prop_Rewriter_make_monitor_vars_visible(owned.rw);
    Prop_Rewriter_initialize_monitor_vars_to_false(owned.rw);
    checked = Prop_Rewriter_rewrite(owned.rw);
  }
  BeFsm_ptr fsm = Prop_compute_ground_be_fsm(env, checked);
  if (fsm == nullptr) ErrorMgr_rpterr(ErrorMgr_of(env), "The boolean model must be built before searching by BMC.\n");
  SatSearch s(env, fsm);
  NodeList_ptr symbols = NodeList_create();
  for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it))
    NodeList_append(symbols, (node_ptr)Oiter_element(it));
  struct ListOwner {
    NodeList_ptr list;
    ~ListOwner() { NodeList_destroy(list); }
  } symbols_owner{symbols};
  node_ptr f = Compile_detexpr2bexpr(bdd_enc, param_property_formula(env, checked));
  node_ptr nnf = Wff2Nnf(env, Wff_make_not(nodes, f));
  const char* name = get_sat_solver(opts);
  s.inc = Sat_CreateIncSolver(env, name);
  if (s.inc == nullptr) {
    // No bad valuation found: the completeness check that follows the
    // search decides the region on its own.
    StreamMgr_print_error(StreamMgr_of(env), "Incremental sat solver '%s' is not available.\n", name);
    return result;
  }
  const SatClauseGroup permanent = SatSolver_get_permanent_group(s.solver());
  s.add(permanent, Bmc_Model_GetInit0(fsm));
  if (constraint != nullptr) s.add(permanent, s.timed(constraint, 0));
  int unrolled = 0;
  bool done = false;
  ParamProgress progress(env);
  for (int i = start; i <= last && !done; ++i) {
    if (opt_verbose_level_gt(opts, 0))
      Logger_log(Logger_of(env), "\nGenerating problem with bound %d, all possible loopbacks...\n", i);
    if (unrolled < i) {
      s.add(permanent, Bmc_Model_GetUnrolling(fsm, unrolled, i));
      unrolled = i;
    }
    SatClauseGroup volatile_group = SatIncSolver_create_group(s.inc);
    s.add(volatile_group, Bmc_Tableau_GetLtlTableau(fsm, nnf, i, Bmc_Utils_GetAllLoopbacks()));
    for (Oiter it = Olist_first(blocking); !Oiter_is_end(it); it = Oiter_next(it))
      s.add(volatile_group, s.timed((node_ptr)Oiter_element(it), i));
    s.prefer(params, monotonicity, i);
    bool found = false;
    while (true) {
      const SatResultCode r = SatSolver_solve_all_groups(s.solver());
      Bmc_Check_sat_answer(env, r, "Bmc_GenSolveLtl: Unexpected value in sat result");
      if (r == SAT_RESULT_UNSATISFIABLE) break;
      // A trace over the parameters from the model; the cube is the
      // conjunction over its steps of the parameters' literals.
      Slist_ptr model = SatSolver_get_model(s.solver());
      // A parameter the model leaves unassigned stays out of the trace,
      // and so out of the cube.
      Trace_ptr trace = Bmc_fill_trace_from_partial_cnf_model(
          s.enc, model, i,
          Trace_create(BaseEnc_get_symb_table(BASE_ENC(s.enc)), "Parameter valuation", TRACE_TYPE_CNTEXAMPLE, symbols,
                       false),
          false);
      node_ptr cube = ExprMgr_true(em);
      TraceIter step;
      TRACE_FOREACH(trace, step)
      {
        cube = ExprMgr_and(em, cube, param_model_cube(env, params, monotonicity, [&](node_ptr p) -> node_ptr {
                             return Trace_step_get_value(trace, step, p);
                           }));
      }
      if (opt_verbose_level_gt(opts, 1)) {
        TraceMgr_ptr shown = TraceMgr_create(env);
        TraceMgr_register_trace(shown, trace);
        const int plugin = TraceMgr_register_plugin(shown, (TracePlugin_ptr)TraceExplainer_create(true));
        TraceMgr_execute_plugin(shown, nullptr, plugin, -1);
        TraceMgr_destroy(shown);
      } else {
        Trace_destroy(trace);
      }
      Prop_set_status(checked, Prop_False);
      result = ExprMgr_or(em, result, cube);
      found = true;
      progress.solution();
      if (stop_at_first) {
        if (opt_verbose_level_eq(opts, 0)) StreamMgr_print_output(StreamMgr_of(env), "+");
        done = true;
        break;
      }
      if (node_get_type(cube) == TRUEEXP) {
        done = true;
        break;
      }
      node_ptr block = ExprMgr_not(em, cube);
      Olist_append(blocking, block);
      s.add(volatile_group, s.timed(block, i));
    }
    SatSolver_clear_preferred_variables(s.solver());
    SatIncSolver_destroy_group(s.inc, volatile_group);
    progress.bound_done(found);
  }
  return result;
}
