// Property front ends of bounded model checking over the engines of
// bmcCheck.h and sbmcIncr.h. The engines of bmcCheck.h call back at each
// bound that ends undecided, and the front end prints that bound's line
// there, between the engine's logs; the engines stop at the first bound
// that decides and report it, and its verdict is printed from the result.
#include "tarvo/core/mc/bmcProp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcCheck.h"
#include "tarvo/core/bmc/bmcDump.h"
#include "tarvo/core/bmc/bmcGen.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/sbmc/sbmcTableau.h"
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"
#include "tarvo/core/sat/BeCnf.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/bmc/sbmc/sbmcIncr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/lsList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// One check of one property: the rewritten copy lives as long as this
// object, and status and trace go back to the caller's property however
// the check ends.
struct PropRun {
  TarvoEnv_ptr env;
  Prop_ptr prop;  // as the caller gave it: verdict lines print this one
  bool ltl;
  OptsHandler_ptr opts;
  StreamMgr_ptr streams;
  OStream_ptr out;
  BddEnc_ptr bdd_enc;
  Prop_Rewriter_ptr rw = nullptr;
  Prop_ptr rewritten = nullptr;
  BeFsm_ptr fsm = nullptr;
  lsList uniq = nullptr;

  PropRun(TarvoEnv_ptr e, Prop_ptr p, bool is_ltl) : env(e), prop(p), ltl(is_ltl) {
    opts = OptsHandler_of(env);
    streams = StreamMgr_of(env);
    out = StreamMgr_get_output_ostream(streams);
    bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    BeFsm_ptr ground = Prop_compute_ground_be_fsm(env, prop);
    rw = Prop_Rewriter_create(env, prop, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT, PROP_FSM_BE,
                              bdd_enc);
    rewritten = Prop_Rewriter_rewrite(rw);
    fsm = Prop_get_be_fsm(rewritten);
    if (fsm == nullptr) fsm = ground;
  }
  ~PropRun() {
    if (uniq != nullptr) lsDestroy(uniq, nullptr);
    Prop_Rewriter_update_original_property(rw);
    Prop_Rewriter_destroy(rw);
  }
  PropRun(const PropRun&) = delete;
  PropRun& operator=(const PropRun&) = delete;

  bool verbose(int level) const { return opt_verbose_level_gt(opts, level); }
  PropPrintFormat fmt() const { return (PropPrintFormat)get_prop_print_method(opts); }
  const char* solver() const { return get_sat_solver(opts); }

  void print_prop(OStream_ptr s) const {
    if (ltl) print_spec(s, prop, fmt());
    else print_invar(s, prop, fmt());
  }
  // " for <property>" on the logger at high verbosity, then the newline.
  void end_line(bool flush = true) const {
    if (verbose(2)) {
      OStream_ptr log = Logger_get_ostream(Logger_of(env));
      OStream_printf(log, " for ");
      print_prop(log);
    }
    OStream_printf(out, "\n");
    if (flush) StreamMgr_flush_streams(streams);
  }
  void verdict(bool holds) {
    OStream_printf(out, "-- ");
    print_prop(out);
    OStream_printf(out, holds ? "  is true\n" : "  is false\n");
    Prop_set_status(rewritten, holds ? Prop_True : Prop_False);
  }

  // The core formula as a boolean expression in negation normal form,
  // negated for LTL (the tableau looks for a witness of the negation).
  node_ptr formula() const {
    node_ptr f = Compile_detexpr2bexpr(bdd_enc, Prop_get_expr_core(rewritten));
    if (ltl) f = Wff_make_not((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), f);
    return Wff2Nnf(env, f);
  }
  SexpFsm_ptr bool_fsm() const {
    BoolSexpFsm_ptr b = Prop_get_bool_sexp_fsm(rewritten);
    if (b == nullptr) b = (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM);
    return SEXP_FSM(b);
  }
  // The engine builds a trace only when counterexamples are wanted.
  void want_trace(BmcCheckResult* res) const {
    if (opt_counter_examples(opts) && bool_fsm() != nullptr) res->trace_symbols = SexpFsm_get_symbols_list(bool_fsm());
  }
  // Loop-free path constraints compare the state variables of the
  // property's own boolean machine (its cone, with the monitors of the
  // rewriting). Without a machine of its own every state variable of the
  // encoding is compared, which is always sound.
  void want_uniqueness(BmcCheckResult* res) {
    if (Prop_get_bool_sexp_fsm(rewritten) == nullptr) return;
    if (uniq == nullptr) uniq = Bmc_Utils_get_vars_list_for_uniqueness(BeFsm_get_be_encoding(fsm), rewritten);
    res->uniqueness_vars = uniq;
  }
  // Registers the engine's trace with the trace manager, prints it and
  // records it in the property.
  void show_trace(BmcCheckResult* res) {
    if (res->trace == nullptr) return;
    TraceMgr_ptr mgr = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
    OStream_printf(out, "-- as demonstrated by the following execution sequence\n");
    TraceMgr_register_trace(mgr, res->trace);
    TraceMgr_execute_plugin(mgr, nullptr, -1, -1);
    Prop_set_trace(rewritten, Trace_get_id(res->trace));
    res->trace = nullptr;
  }
  // Bounded model checking ignores compassion, and a counterexample without
  // loop (a finite path under the bounded semantics) shows a violation only
  // if its last state can be continued forever, which every state of a
  // model without deadlock states can. Says so when either may matter for
  // the counterexample just shown.
  void caveats(const BmcCheckResult* res, Trace_ptr trace) const {
    SexpFsm_ptr b = bool_fsm();
    if (b != nullptr && SexpFsm_get_compassion(b) != nullptr) {
      warning("Bounded model checking ignores the COMPASSION constraints of the model:\n"
              "the counterexample found may violate them.\n");
    }
    if (res->verdict != BMC_VERDICT_FALSE || res->loop >= 0 || model_is_total()) return;
    // The last state as the trace shows it (the model of the solver may
    // leave out bits that simplification fixed), else as the model has it.
    BeEnc_ptr be_enc = BeFsm_get_be_encoding(fsm);
    be_ptr state = trace != nullptr
                       ? TraceUtils_fetch_as_be(trace, Trace_last_iter(trace), TRACE_ITER_SF_VARS, be_enc, bdd_enc)
                       : Bmc_Check_model_state(fsm, res->model, res->bound);
    const int horizon = Bmc_Check_continuation_horizon(res->bound);
    Bmc_Check_warn_continuation(streams, Bmc_Check_continuation(fsm, state, horizon, solver()), horizon);
  }
  // Assignments alone always give every state a successor; TRANS and
  // INVAR constraints (on states or inputs) may not.
  bool model_is_total() const {
    if (!TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) return false;
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
    auto trivial = [](node_ptr e) { return e == nullptr || node_get_type(e) == TRUEEXP; };
    return trivial(FlatHierarchy_get_trans(fh)) && trivial(FlatHierarchy_get_invar(fh)) &&
           trivial(FlatHierarchy_get_input(fh));
  }
  void warning(const char* body) const {
    StreamMgr_flush_streams(streams);
    StreamMgr_print_error(streams, "\n********   WARNING   ********\n%s******** END WARNING ********\n", body);
  }
  void drop(BmcCheckResult* res) const {
    if (res->trace != nullptr) Trace_destroy(res->trace);
    res->trace = nullptr;
    Bmc_CheckResult_clear(res);
  }
  void no_solver(bool incremental) const {
    StreamMgr_print_error(streams, incremental ? "Incremental sat solver '%s' is not available.\n"
                                               : "Non-incremental sat solver '%s' is not available.\n",
                          solver());
  }
  void no_proof(int b) const {
    OStream_printf(out, "-- no proof or counterexample found with bound %d", b);
    end_line();
  }

  // The per-bound lines, printed by the engines' callback as each bound
  // ends undecided (the engine has announced each bound and warned of the
  // skipped ones). LTL lines name the loopback of `rel_loop`; invariant
  // lines give a chunk of bounds in the "between" form when `step` is
  // above 1.
  int rel_loop = 0;
  int step = 1;
  bool flush_lines = true;
  static void ltl_line(void* data, int b, int) {
    const PropRun& run = *(const PropRun*)data;
    const int l = Bmc_Utils_RelLoop2AbsLoop(run.rel_loop, b);
    char text[16];
    Bmc_Utils_ConvertLoopFromInteger(run.rel_loop, text, (int)sizeof(text));
    const char* suffix = Bmc_Utils_IsAllLoopbacks(l) ? "" : Bmc_Utils_IsNoLoopback(l) ? " and no loop" : " and loop at ";
    OStream_printf(run.out, "-- no counterexample found with bound %d%s%s", b, suffix,
                   Bmc_Utils_IsSingleLoopback(l) ? text : "");
    run.end_line(run.flush_lines);
  }
  static void invar_line(void* data, int first, int last) {
    const PropRun& run = *(const PropRun*)data;
    if (run.step == 1) {
      run.no_proof(first);
      return;
    }
    OStream_printf(run.out, "-- no proof or counterexample found with bound between %d and %d", first, last);
    run.end_line();
  }
  void lines_as_ltl(BmcCheckResult* res, int loop, bool flush = true) {
    rel_loop = loop;
    flush_lines = flush;
    res->on_bound = ltl_line;
    res->on_bound_data = this;
  }
  void lines_as_invar(BmcCheckResult* res, int chunk = 1) {
    step = chunk;
    res->on_bound = invar_line;
    res->on_bound_data = this;
  }
};

// The verdict of a tableau-based LTL check that found a counterexample.
void ltl_verdict(PropRun& run, BmcCheckResult* res) {
  if (res->verdict != BMC_VERDICT_FALSE) return;
  run.verdict(false);
  Trace_ptr trace = res->trace;
  run.show_trace(res);
  run.caveats(res, trace);
}

int solve_ltl(TarvoEnv_ptr env, Prop_ptr prop, int k, int rel_loop, bool increase, bool incremental,
              bool solve = true, int dump = BMC_DUMP_NONE, const char* fname_template = nullptr) {
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  // The incremental check makes its solver before anything else: without
  // one the property is not even rewritten.
  SatIncSolver_ptr inc = nullptr;
  if (incremental) {
    OptsHandler_ptr opts = OptsHandler_of(env);
    inc = Sat_CreateIncSolver(env, get_sat_solver(opts));
    if (inc == nullptr) {
      StreamMgr_print_error(StreamMgr_of(env), "Incremental sat solver '%s' is not available.\n",
                            get_sat_solver(opts));
      return 1;
    }
  }
  PropRun run(env, prop, true);
  BmcCheckResult res;
  run.want_trace(&res);
  run.lines_as_ltl(&res, rel_loop);
  // Problem files are named after the property the caller gave.
  // Without solving, each bound is announced and its problem written only.
  if (Bmc_Check_Ltl(run.fsm, run.formula(), k, rel_loop, increase, incremental, solve ? run.solver() : nullptr, &res, dump,
                    fname_template, run.prop, inc) != 0) {
    run.no_solver(incremental);
    return 1;
  }
  ltl_verdict(run, &res);
  run.drop(&res);
  return 0;
}

// The verdict of an invariant check that decided.
void invar_verdict(PropRun& run, BmcCheckResult* res) {
  if (res->verdict == BMC_VERDICT_UNKNOWN) return;
  run.verdict(res->verdict == BMC_VERDICT_TRUE);
  if (res->verdict == BMC_VERDICT_FALSE) run.show_trace(res);
}

}  // namespace

int Bmc_GenSolveLtl(TarvoEnv_ptr env, Prop_ptr prop, int k, int rel_loop, bool increase, bool solve, int dump,
                    const char* fname_template) {
  return solve_ltl(env, prop, k, rel_loop, increase, false, solve, dump, fname_template);
}

int Bmc_GenSolveLtlInc(TarvoEnv_ptr env, Prop_ptr prop, int k, int rel_loop, bool increase) {
  return solve_ltl(env, prop, k, rel_loop, increase, true);
}

int Bmc_GenSolveInvar(TarvoEnv_ptr env, Prop_ptr prop, bool solve, int dump, const char* fname_template) {
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  PropRun run(env, prop, false);
  if (run.verbose(0)) Logger_log(Logger_of(env), "\nGenerating invariant problem\n");
  if (dump != BMC_DUMP_NONE) {
    // Both polarities: the file holds the problem whatever its use.
    Be_Manager_ptr mgr = BeEnc_get_be_manager(BeFsm_get_be_encoding(run.fsm));
    be_ptr problem = Bmc_Utils_apply_inlining(mgr, Bmc_Gen_InvarProblem(run.fsm, run.formula()));
    Be_Cnf_ptr cnf = Be_ConvertToCnf(mgr, problem, 0, get_rbc2cnf_algorithm(run.opts));
    Bmc_Dump_WriteProblem(BeFsm_get_be_encoding(run.fsm), cnf, run.prop, 1, Bmc_Utils_GetNoLoopback(), dump,
                          fname_template);
    Be_Cnf_Delete(cnf);
  }
  if (!solve) return 0;
  BmcCheckResult res;
  run.want_trace(&res);
  if (Bmc_Check_InvarInduction(run.fsm, run.formula(), run.solver(), &res) != 0) {
    // The option takes only the names of solvers there are.
    run.no_solver(false);
    Utils_unreachable_code("bmcBmcNonInc", __LINE__, "Bmc_GenSolveInvar");
  }
  if (res.verdict == BMC_VERDICT_TRUE) {
    run.verdict(true);
  } else {
    OStream_printf(run.out, "-- cannot prove the ");
    run.print_prop(run.out);
    OStream_printf(run.out, " is true or false : the induction fails\n");
    if (res.trace != nullptr) {
      // The failing induction step is shown from a manager of its own, so it
      // never counts among the counterexamples.
      Trace_set_desc(res.trace, "BMC Failed Induction");
      Trace_set_type(res.trace, TRACE_TYPE_INDUCTION_SEQUENCE);
      TraceMgr_ptr mgr = TraceMgr_create(env);
      TraceMgr_register_trace(mgr, res.trace);
      res.trace = nullptr;
      OStream_printf(run.out, "-- as demonstrated by the following induction step sequence\n");
      const int plugin = TraceMgr_register_plugin(mgr, (TracePlugin_ptr)TraceExplainer_create(true));
      TraceMgr_execute_plugin(mgr, nullptr, plugin, -1);
      TraceMgr_destroy(mgr);
    }
  }
  run.drop(&res);
  return 0;
}

int Bmc_GenSolveInvar_EenSorensson(TarvoEnv_ptr env, Prop_ptr prop, int max_k, int dump, const char* fname_template,
                                   bool extra_step) {
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  PropRun run(env, prop, false);
  // The algorithm compares the states over the variables of the property's
  // boolean machine (the environment's when it has none of its own) and
  // prints the line of each bound that ends undecided. Problem files are
  // named after the property the caller gave.
  Trace_ptr trace = nullptr;
  const int rc = Bmc_een_sorensson_algorithm(env, run.fsm, run.bool_fsm(), run.formula(), max_k, dump, fname_template,
                                             run.prop, nullptr, true, extra_step, &trace);
  switch (rc) {
    case 0:
      run.verdict(true);
      break;
    case 1: {
      run.verdict(false);
      BmcCheckResult res;
      res.trace = trace;
      run.show_trace(&res);
      break;
    }
    case 2:
      OStream_printf(run.out, "-- cannot prove the ");
      run.print_prop(run.out);
      OStream_printf(run.out, " is true or false.\n");
      break;
    default:
      // No solver: the algorithm has said so.
      Utils_unreachable_code("bmcBmcNonInc", __LINE__, "Bmc_GenSolveInvar_EenSorensson");
  }
  return 0;
}

int Bmc_GenSolveInvarZigzag(TarvoEnv_ptr env, Prop_ptr prop, int max_k) {
  if (opt_verbose_level_gt(OptsHandler_of(env), 2)) {
    Logger_log(Logger_of(env), "The invariant solving algorithm is ZigZag\n");
  }
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  PropRun run(env, prop, false);
  if (run.verbose(0)) Logger_log(Logger_of(env), "\nSolving invariant problem (ZigZag)\n");
  BmcCheckResult res;
  run.want_trace(&res);
  run.want_uniqueness(&res);
  run.lines_as_invar(&res);
  if (Bmc_Check_InvarZigzag(run.fsm, run.formula(), max_k, run.solver(), &res) != 0) {
    run.no_solver(true);
    return 1;
  }
  invar_verdict(run, &res);
  run.drop(&res);
  return 0;
}

int Bmc_GenSolveInvarDual(TarvoEnv_ptr env, Prop_ptr prop, int max_k, int strategy) {
  // An unknown strategy stops the program here at high verbosity, else
  // once the solvers exist (in the engine).
  if (opt_verbose_level_gt(OptsHandler_of(env), 2)) {
    Logger_log(Logger_of(env), "The invariant solving algorithm is Dual\n");
    if (strategy == 1) Logger_log(Logger_of(env), "using forward closure strategy\n");
    else if (strategy == 0) Logger_log(Logger_of(env), "using backward closure strategy\n");
    else Utils_unreachable_code("bmcBmcInc", __LINE__, "Bmc_GenSolveInvarDual");
  }
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  PropRun run(env, prop, false);
  if (strategy == 0 && BeEnc_get_input_vars_num(BeFsm_get_be_encoding(run.fsm)) > 0) {
    StreamMgr_print_error(run.streams,
                          "Dual algorithm with backward closure strategy\ncan not be used when the model being "
                          "checked\ncontains input variables. Use forward strategy\ninstead.\n");
    return 1;
  }
  if (run.verbose(0)) Logger_log(Logger_of(env), "\nSolving invariant problem (Dual)\n");
  BmcCheckResult res;
  run.want_trace(&res);
  run.want_uniqueness(&res);
  run.lines_as_invar(&res);
  if (Bmc_Check_InvarDual(run.fsm, run.formula(), max_k, strategy, run.solver(), &res) != 0) {
    run.no_solver(true);
    return 1;
  }
  invar_verdict(run, &res);
  run.drop(&res);
  return 0;
}

int Bmc_GenSolveInvarFalsification(TarvoEnv_ptr env, Prop_ptr prop, int max_k, int step) {
  if (opt_verbose_level_gt(OptsHandler_of(env), 2)) {
    Logger_log(Logger_of(env), "The invariant solving algorithm is Falsification\n");
  }
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  PropRun run(env, prop, false);
  if (run.verbose(0)) Logger_log(Logger_of(env), "\nSolving invariant problem (Falsification)\n");
  step = std::max(step, 1);
  BmcCheckResult res;
  run.want_trace(&res);
  run.lines_as_invar(&res, step);
  if (Bmc_Check_InvarFalsification(run.fsm, run.formula(), max_k, step, run.solver(), &res) != 0) {
    run.no_solver(true);
    return 1;
  }
  invar_verdict(run, &res);
  run.drop(&res);
  return 0;
}

int Bmc_SBMCGenSolveLtl(TarvoEnv_ptr env, Prop_ptr prop, int k, int rel_loop, bool increase, bool solve, int dump,
                        const char* fname_template) {
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  PropRun run(env, prop, true);
  if (increase && k < 0) return 0;
  BmcCheckResult res;
  run.want_trace(&res);
  // The SBMC lines leave the streams unflushed. Problem files are named
  // after the property the caller gave, and each is written as its bound
  // comes.
  run.lines_as_ltl(&res, rel_loop, false);
  // Each bound builds the negated property with its propositional justice
  // constraints anew.
  res.formula_at_bound = [](void* data) {
    const PropRun& r = *(const PropRun*)data;
    return sbmc_make_boolean_formula(r.bdd_enc, r.rewritten);
  };
  if (Bmc_Check_Sbmc(run.fsm, run.bdd_enc, nullptr, nullptr, k, rel_loop, increase,
                     solve ? run.solver() : nullptr, &res, dump, fname_template, run.prop) != 0) {
    run.no_solver(false);
    run.drop(&res);
    return 1;
  }
  ltl_verdict(run, &res);
  run.drop(&res);
  return 0;
}

int Bmc_Gen_check_psl_property(TarvoEnv_ptr env, Prop_ptr prop, bool dump_prob, bool inc_sat, bool single_prob,
                               int k, int rel_loop) {
  if (Prop_get_type(prop) != Prop_Ltl && !Prop_is_psl_ltl(prop)) {
    StreamMgr_print_error(StreamMgr_of(env), "BMC can be used only with Psl/ltl properties.\n");
    return 1;
  }
  if (inc_sat) return Bmc_GenSolveLtlInc(env, prop, k, rel_loop, !single_prob);
  return Bmc_GenSolveLtl(env, prop, k, rel_loop, !single_prob, true, dump_prob ? 1 : 0,
                         get_bmc_dimacs_filename(OptsHandler_of(env)));
}

int Sbmc_Gen_check_psl_property(TarvoEnv_ptr env, Prop_ptr prop, bool dump_prob, bool inc_sat, bool single_prob,
                                int k, int rel_loop) {
  if (Prop_get_type(prop) != Prop_Ltl && !Prop_is_psl_ltl(prop)) {
    StreamMgr_print_error(StreamMgr_of(env), "SBMC can be used only with Psl/ltl properies.\n");
    return 1;
  }
  if (inc_sat) return Bmc_GenSolveLtlInc(env, prop, k, rel_loop, !single_prob);
  return Bmc_SBMCGenSolveLtl(env, prop, k, rel_loop, !single_prob, true, dump_prob ? 1 : 0,
                             get_bmc_dimacs_filename(OptsHandler_of(env))) != 0
             ? 1
             : 0;
}

int Bmc_induction_algorithm(TarvoEnv_ptr env, BeFsm_ptr be_fsm, node_ptr binvarspec, Trace_ptr* trace,
                            NodeList_ptr symbols) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  BmcCheckResult res;
  if (opt_counter_examples(opts)) res.trace_symbols = symbols;
  if (Bmc_Check_InvarInduction(be_fsm, binvarspec, get_sat_solver(opts), &res) != 0) {
    StreamMgr_print_error(StreamMgr_of(env), "Non-incremental sat solver '%s' is not available.\n",
                          get_sat_solver(opts));
    Bmc_CheckResult_clear(&res);
    return 1;
  }
  const int result = res.verdict == BMC_VERDICT_TRUE ? 0 : 2;
  if (result == 2 && res.trace != nullptr && trace != nullptr) {
    Trace_set_desc(res.trace, "BMC Failed Induction");
    Trace_set_type(res.trace, TRACE_TYPE_INDUCTION_SEQUENCE);
    *trace = res.trace;
    res.trace = nullptr;
  }
  if (res.trace != nullptr) Trace_destroy(res.trace);
  res.trace = nullptr;
  Bmc_CheckResult_clear(&res);
  return result;
}

int Bmc_een_sorensson_algorithm(TarvoEnv_ptr env, BeFsm_ptr be_fsm, SexpFsm_ptr bool_fsm, node_ptr binvarspec,
                                int max_k, int dump_type, const char* dump_fname_template, Prop_ptr prop,
                                Prop_ptr /*unused*/, bool print_steps, bool use_extra_step, Trace_ptr* trace) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  BeEnc_ptr be_enc = BeFsm_get_be_encoding(be_fsm);
  BmcCheckResult res;
  if (opt_counter_examples(opts) && bool_fsm != nullptr) res.trace_symbols = SexpFsm_get_symbols_list(bool_fsm);
  lsList uniq = bool_fsm != nullptr ? Bmc_Utils_get_vars_list_for_uniqueness_fsm(be_enc, bool_fsm) : nullptr;
  res.uniqueness_vars = uniq;
  // A line for each satisfiable step problem (and extra problem), as it
  // is found.
  struct StepLines {
    TarvoEnv_ptr env;
    Prop_ptr prop;
    static void print(void* data, int b, int) {
      const StepLines& sl = *(const StepLines*)data;
      OptsHandler_ptr o = OptsHandler_of(sl.env);
      StreamMgr_ptr streams = StreamMgr_of(sl.env);
      OStream_printf(StreamMgr_get_output_ostream(streams), "-- no proof or counterexample found with bound %d", b);
      if (sl.prop != nullptr && opt_verbose_level_gt(o, 2)) {
        OStream_ptr log = Logger_get_ostream(Logger_of(sl.env));
        OStream_printf(log, " for ");
        print_invar(log, sl.prop, (PropPrintFormat)get_prop_print_method(o));
      }
      OStream_printf(StreamMgr_get_output_ostream(streams), "\n");
      StreamMgr_flush_streams(streams);
    }
  } step_lines{env, prop};
  if (print_steps) {
    res.on_bound = StepLines::print;
    res.on_bound_data = &step_lines;
  }
  const int rc = Bmc_Check_InvarEenSorensson(be_fsm, binvarspec, max_k, use_extra_step, get_sat_solver(opts), &res,
                                             dump_type, dump_fname_template, prop);
  if (uniq != nullptr) lsDestroy(uniq, nullptr);
  res.uniqueness_vars = nullptr;
  if (rc != 0) {
    StreamMgr_print_error(StreamMgr_of(env), "Non-incremental sat solver '%s' is not available.\n",
                          get_sat_solver(opts));
    if (res.trace != nullptr) Trace_destroy(res.trace);
    res.trace = nullptr;
    Bmc_CheckResult_clear(&res);
    return 3;
  }
  int result = 2;
  if (res.verdict == BMC_VERDICT_TRUE) result = 0;
  if (res.verdict == BMC_VERDICT_FALSE) {
    result = 1;
    if (trace != nullptr) {
      *trace = res.trace;
      res.trace = nullptr;
    }
  }
  if (res.trace != nullptr) Trace_destroy(res.trace);
  res.trace = nullptr;
  Bmc_CheckResult_clear(&res);
  return result;
}

int Bmc_een_sorensson_algorithm_without_dump(TarvoEnv_ptr env, BeFsm_ptr be_fsm, SexpFsm_ptr bool_fsm,
                                             node_ptr binvarspec, int max_k, bool use_extra_step, Trace_ptr* trace) {
  return Bmc_een_sorensson_algorithm(env, be_fsm, bool_fsm, binvarspec, max_k, BMC_DUMP_NONE, nullptr, nullptr,
                                     nullptr, false, use_extra_step, trace);
}
