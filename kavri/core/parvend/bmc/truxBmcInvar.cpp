// SMT BMC of invariants: the entry that picks an algorithm by its code and
// its list form; one-step induction, Een-Sorensson k-induction and
// falsification, which solve one whole formula per bound (or window of
// bounds); and the dual algorithm, which grows a base encoder (initialised
// paths) and a step encoder (paths of pairwise different states) side by
// side. Generated problems can be dumped as SMT-LIB benchmarks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kavri/core/parvend/bmc/TruxPropRewriter.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/shell/cmd/cmd.h"

namespace {

// The frame of an invariant check: the ground machine, the property
// rewritten over monitor variables where it reads inputs or next states
// (the monitor layer committed to every encoder of the check), and, when
// the frame closes, status and trace copied back to the caller's property
// and the monitor layer removed again.
struct Frame {
  TarvoEnv_ptr env;
  Prop_ptr orig;
  Prop_ptr prop;
  TruxEnc_ptr enc;
  SexpFsm_ptr fsm = nullptr;
  node_ptr p = nullptr;
  ExprMgr_ptr x;
  OptsHandler_ptr opts;
  OStream_ptr out;
  TruxPropRewriter_ptr rw = nullptr;

  Frame(TarvoEnv_ptr e, TruxEnc_ptr en, Prop_ptr pr)
      : env(e),
        orig(pr),
        prop(pr),
        enc(en),
        x((ExprMgr_ptr)TarvoEnv_get_value(e, ENV_EXPR_MANAGER)),
        opts(OptsHandler_of(e)),
        out(StreamMgr_get_output_ostream(StreamMgr_of(e)))
  {
  }
  ~Frame() { TruxPropRewriter_close(rw); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Rewriting (with a second encoder for the dual algorithm) and the log
  // line of the algorithm.
  void open(TruxEnc_ptr second, const char* banner)
  {
    Prop_compute_ground_sexp_fsm(env, orig);
    rw = TruxPropRewriter_open_check(env, orig, enc, second, &prop, &p);
    fsm = Prop_get_scalar_sexp_fsm(prop);
    log(banner);
  }
  // Ground machine and flat formula without rewriting.
  void open_plain(const char* banner)
  {
    fsm = Prop_compute_ground_sexp_fsm(env, prop);
    SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
    node_ptr f = Prop_get_expr_core(prop);
    p = f != nullptr && node_get_type(f) == CONTEXT ? Compile_FlattenSexp(st, cdr(f), car(f)) : Compile_FlattenSexp(st, f, nullptr);
    log(banner);
  }
  void log(const char* banner)
  {
    if (opt_verbose_level_gt(opts, 0)) OStream_print_text(Logger_get_ostream(Logger_of(env)), banner);
  }

  PropPrintFormat fmt() const { return (PropPrintFormat)get_prop_print_method(opts); }
  bool show_trace() const
  {
    const char* name = "trux BMC show trace option";
    return !OptsHandler_is_option_registered(opts, name) || OptsHandler_get_bool_option_value(opts, name);
  }
  node_ptr at(node_ptr e, int t) const { return TruxBmc_untimed_expr_to_time(x, e, t); }
  node_ptr bad(int t) const { return at(ExprMgr_not(x, p), t); }

  void assert_in(TruxEnc_ptr e, node_ptr expr)
  {
    if (TruxEnc_assert_expr(e, expr) != 0) {
      ErrorMgr_rpterr(ErrorMgr_of(env), "The SMT solver refused an assertion: %s\n",
                      trux_last_error_message(TruxEnc_get_environment(e)));
    }
  }
  // 1 satisfiable, 0 unsatisfiable; an undecided answer is an error.
  int solve(TruxEnc_ptr e)
  {
    const int r = TruxEnc_solve(e);
    if (r != 0 && r != 1) ErrorMgr_internal_error(ErrorMgr_of(env), "unexpected result from Parvend");
    return r;
  }

  void verdict_head() { OStream_printf(out, "-- "), print_invar(out, orig, fmt()); }
  // The property is false with a counterexample of n steps in the model of
  // `e`, whose backtrack points (`pops` of them) are popped here.
  void report_false(TruxEnc_ptr e, int n, const char* desc, int pops, bool size_line)
  {
    const int index = opt_counter_examples(opts)
                          ? Trux_Bmc_Utils_extract_register_trace(fsm, e, TRACE_TYPE_CNTEXAMPLE, desc, n)
                          : -1;
    for (int i = 0; i < pops; ++i) TruxEnc_pop_backtrack_point(e);
    Prop_set_status(prop, Prop_False);
    const bool show = show_trace();
    if (show || size_line) {
      verdict_head();
      OStream_printf(out, "is false, a counter-example of size %d exists\n", n);
    }
    if (index < 0) return;
    TraceMgr_ptr mgr = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
    Prop_set_trace(prop, index + 1);
    if (!show) return;
    OStream_printf(out, "-- as demonstrated by the following execution sequence\n");
    TraceMgr_execute_plugin(mgr, nullptr, -1, index);
  }
  void report_true(const char* tail)
  {
    verdict_head();
    OStream_print_text(out, tail);
    OStream_flush(out);
    Prop_set_status(prop, Prop_True);
  }
  void no_proof(int j)
  {
    OStream_printf(out, "-- no proof or counter-example found with bound %d\n", j);
    OStream_flush(out);
    if (opt_verbose_level_gt(opts, 2)) {
      OStream_ptr log = Logger_get_ostream(Logger_of(env));
      OStream_printf(log, " for ");
      print_invar(log, orig, fmt());
    }
  }

  void dump(node_ptr problem, int k, const char* tmpl, int format, const char* suffix)
  {
    if (tmpl == nullptr) return;
    char name[4096];
    trux_bmc_dump_expand_filename(env, k, 0, Prop_get_index(prop), tmpl, suffix,
                                  trux_bmc_dump_format_to_string(env, format), name, sizeof name);
    trux_bmc_dump_to_file(enc, problem, name, format);
  }
};

}  // namespace

int TruxBmc_GenSolveInvar(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, bool must_solve, const char* dump_template,
                          int dump_format)
{
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  Frame f(env, enc, prop);
  f.open(nullptr, "\nGenerating BMC invariant problem for classic algorithm\n");
  node_ptr problem = TruxBmc_Gen_InvarProblem(enc, f.fsm, f.p);
  f.dump(problem, 1, dump_template, dump_format, "_bmc_classic");
  if (!must_solve) return 0;
  const bool sat = trux_bmc_invoke_sat_solver_for_problem(enc, problem, "-- cannot prove the ", prop,
                                                          " is true or false : the induction failed", "-- ", prop,
                                                          " is true\n");
  if (!sat) {
    Prop_set_status(f.prop, Prop_True);
    return 0;
  }
  if (!opt_counter_examples(f.opts) || !f.show_trace()) return 0;
  // The failed induction step, over the machine's symbols, shown by the
  // explainer of changed values without registering it.
  Trace_ptr trace = Trux_create_trace_from_trux_model(enc, SexpFsm_get_symbols_list(f.fsm), TRACE_TYPE_INDUCTION_SEQUENCE,
                                                      "Failed induction", 1);
  if (trace == nullptr) return 0;
  TraceMgr_ptr own = TraceMgr_create(env);
  TraceMgr_register_plugin(own, TRACE_PLUGIN(TraceExplainer_create(true)));
  const int index = TraceMgr_register_trace(own, trace);
  OStream_printf(f.out, "-- as demonstrated by the following induction step sequence\n");
  TraceMgr_execute_plugin(own, nullptr, 0, index);
  TraceMgr_destroy(own);
  return 0;
}

int TruxBmc_GenSolveInvar_EenSorensson(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k, bool must_solve,
                                       bool extra_step, const char* dump_template, int dump_format)
{
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  Frame f(env, enc, prop);
  f.open(nullptr, "\nGenerating BMC invariant problems for een-sorensson algorithm\n");
  for (int i = 0; i <= k; ++i) {
    Cmd_poll_interrupt(env);
    node_ptr base = nullptr, step = nullptr, extra = nullptr;
    TruxBmc_Gen_InvarProblem_EenSorensson(f.fsm, enc, f.p, i, &base, &step, extra_step ? &extra : nullptr);
    // The bound is named in the no-proof line from a text of at most five
    // digits.
    if (i > 99999) {
      fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
      exit(5);
    }
    f.dump(base, i, dump_template, dump_format, "_bmc_base_");
    f.dump(step, i, dump_template, dump_format, "_bmc_step_");
    if (extra_step) f.dump(extra, i, dump_template, dump_format, "_bmc_extra_step_");
    if (!must_solve) continue;
    TruxEnc_push_backtrack_point(enc);
    if (trux_bmc_invoke_sat_solver_for_problem(enc, base, "-- ", prop, " is false", nullptr, nullptr, nullptr)) {
      const int index = opt_counter_examples(f.opts)
                            ? Trux_Bmc_Utils_extract_register_trace(f.fsm, enc, TRACE_TYPE_CNTEXAMPLE,
                                                                    "TRUX BMC counterexample", i)
                            : -1;
      TruxEnc_pop_backtrack_point(enc);
      Prop_set_status(f.prop, Prop_False);
      if (index >= 0) {
        Prop_set_trace(f.prop, index + 1);
        if (f.show_trace()) {
          OStream_printf(f.out, "-- as demonstrated by the following execution sequence\n");
          TraceMgr_execute_plugin((TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR), nullptr, -1, index);
        }
      }
      return 0;
    }
    TruxEnc_pop_backtrack_point(enc);
    const std::string bound = std::to_string(i);
    bool proved = false;
    for (node_ptr q : {step, extra}) {
      if (q == nullptr || proved) continue;
      TruxEnc_push_backtrack_point(enc);
      proved = !trux_bmc_invoke_sat_solver_for_problem(enc, q, "-- no proof or counterexample found with bound ",
                                                       nullptr, bound.c_str(), "-- ", prop, "  is true\n");
      TruxEnc_pop_backtrack_point(enc);
    }
    if (proved) {
      Prop_set_status(f.prop, Prop_True);
      return 0;
    }
  }
  return 0;
}

int TruxBmc_GenSolveInvar_falsification(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k, int step,
                                        bool must_solve, const char* dump_template, int dump_format)
{
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  Frame f(env, enc, prop);
  f.open(nullptr, "\nGenerating BMC invariant problem for falsification algorithm.\n");
  TruxEnc_reset_assertions(enc);
  // A window narrower than one bound would never move on: with step 0 the
  // check of any invariant that holds loops at bound 0 for ever.
  if (step < 1) step = 1;
  for (int e = 0; e <= k; e += step) {
    Cmd_poll_interrupt(env);
    const int m = e + step - 1 < k ? e + step - 1 : k;
    node_ptr problem = Trux_Bmc_Gen_InvarProblem_Falsification(enc, f.fsm, f.p, e, m);
    f.dump(problem, e, dump_template, dump_format, "_bmc_falsification");
    if (!must_solve) continue;
    TruxEnc_push_backtrack_point(enc);
    f.assert_in(enc, problem);
    if (f.solve(enc) == 1) {
      f.report_false(enc, m, "TRUX BMC counterexample", 1, false);
      return 0;
    }
    TruxEnc_pop_backtrack_point(enc);
    // No path of the window reaches its last bound with a violation on the
    // way; a violation in a state from which no path leads that far is
    // still one, found at its own bound. (Without this look, x < 1 under
    // INIT x = 0, TRANS x < 1 & next(x) = x + 1 with windows of 2 or more
    // bounds is reported without a counterexample, though x = 1 is reached
    // in one step.)
    for (int t = e; t < m; ++t) {
      TruxEnc_push_backtrack_point(enc);
      f.assert_in(enc, Trux_Bmc_Gen_InvarProblem_Falsification(enc, f.fsm, f.p, t, t));
      if (f.solve(enc) == 1) {
        f.report_false(enc, t, "TRUX BMC counterexample", 1, false);
        return 0;
      }
      TruxEnc_pop_backtrack_point(enc);
    }
    if (step == 1) OStream_printf(f.out, "-- no counterexample found with bound %d", e);
    else OStream_printf(f.out, "-- no counterexample found with bound between %d and %d", e, m);
    if (opt_verbose_level_gt(f.opts, 2)) {
      OStream_ptr log = Logger_get_ostream(Logger_of(env));
      OStream_printf(log, " for ");
      print_invar(log, prop, f.fmt());
    }
    OStream_printf(f.out, "\n");
    OStream_flush(f.out);
  }
  return 0;
}

// Base encoder: the initialised path with P before each bound j, asked
// for not P at j. Step encoder: the path of pairwise different states from
// any state with P before j, asked for not P at j; unsatisfiable proves P
// (every shorter counterexample was excluded by the base encoder).
int TruxBmc_SolveInvar_Dual(TarvoEnv_ptr env, TruxEnc_ptr base_enc, TruxEnc_ptr step_enc, Prop_ptr prop, int k)
{
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  Frame f(env, base_enc, prop);
  f.open(step_enc, "\nGenerating BMC invariant problem for dual algorithm.\n");
  for (int j = 0; j <= k; ++j) {
    Cmd_poll_interrupt(env);
    f.assert_in(base_enc, Trux_Bmc_Gen_InvarProblem_Dual_base(base_enc, f.fsm, f.p, j));
    TruxEnc_push_backtrack_point(base_enc);
    f.assert_in(base_enc, f.bad(j));
    if (f.solve(base_enc) == 1) {
      f.report_false(base_enc, j, "TRUX BMC counterxample", 1, true);
      return 0;
    }
    TruxEnc_pop_backtrack_point(base_enc);
    f.assert_in(step_enc, Trux_Bmc_Gen_InvarProblem_Dual_step(step_enc, f.fsm, f.p, j));
    TruxEnc_push_backtrack_point(step_enc);
    f.assert_in(step_enc, f.bad(j));
    const int r = f.solve(step_enc);
    TruxEnc_pop_backtrack_point(step_enc);
    if (r == 0) {
      f.report_true("is true\n");
      return 0;
    }
    f.no_proof(j);
  }
  return 0;
}

// One bound of incremental falsification for a caller that drives the bound
// upwards on one encoder: the fragment of bound j stays asserted, not P at
// j only inside a backtrack point. No status gate and no verdict line.
Trace_ptr TruxBmc_SolveInvar_falsification_incremental_step(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int j)
{
  Frame f(env, enc, prop);
  f.open(nullptr, "");
  f.assert_in(enc, Trux_Bmc_Gen_InvarProblem_Falsification_incremental(enc, f.fsm, f.p, j));
  TruxEnc_push_backtrack_point(enc);
  f.assert_in(enc, f.bad(j));
  Trace_ptr trace = nullptr;
  if (f.solve(enc) == 1) {
    SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
    NodeList_ptr symbols = SymbTable_get_layers_sf_i_vars(st, BaseEnc_get_committed_layer_names(BASE_ENC(enc)));
    trace = Trux_create_trace_from_trux_model(enc, symbols, TRACE_TYPE_CNTEXAMPLE, "TRUX BMC Counterexample", j);
    NodeList_destroy(symbols);
    if (trace != nullptr && opt_verbose_level_gt(f.opts, 0)) {
      Logger_log(Logger_of(env), "-- a trace is available as demonstrated by the following execution sequence\n");
      auto mgr = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
      TraceOpt_ptr options = TraceOpt_create_from_env(env);
      TracePlugin_action(TraceMgr_get_plugin_at_index(mgr, TraceMgr_get_default_plugin(mgr)), trace, options);
      TraceOpt_destroy(options);
    }
  }
  TruxEnc_pop_backtrack_point(enc);
  return trace;
}

int Parvend_bmc_check_invar(TarvoEnv_ptr env, Prop_ptr prop, int k, int step, unsigned algorithm, bool incremental,
                            bool no_solve, bool extra_step, int dump_format, const char* dump_template)
{
  if (algorithm < 1 || algorithm > 7) {
    fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, __func__);
    exit(4);
  }
  auto bdd = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  static const char* const kModelGeneration[] = {"model_generation", "true", nullptr, nullptr};
  TruxEnc_ptr enc = algorithm == 7   ? trux_bmc_new_encoder_ext(bdd, true, nullptr)
                    : algorithm == 3 ? trux_bmc_new_encoder_ext(bdd, false, kModelGeneration)
                                     : trux_bmc_new_encoder(bdd);
  TruxEnc_ptr second = algorithm == 4 ? trux_bmc_new_encoder(bdd) : nullptr;
  const bool solve = !no_solve;
  int result = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    switch (algorithm) {
      case 1: result = TruxBmc_GenSolveInvar(env, enc, prop, solve, dump_template, dump_format); break;
      case 2:
        result = TruxBmc_GenSolveInvar_EenSorensson(env, enc, prop, k, solve, extra_step, dump_template, dump_format);
        break;
      case 3:
        result = incremental ? TruxBmc_SolveInvar_falsification_incremental(env, enc, prop, k, step)
                             : TruxBmc_GenSolveInvar_falsification(env, enc, prop, k, step, solve, dump_template,
                                                                   dump_format);
        break;
      case 4: result = TruxBmc_SolveInvar_Dual(env, enc, second, prop, k); break;
      case 5: result = TruxBmc_SolveInvar_ZigZag(env, prop, enc, k); break;
      case 6: result = TruxBmc_SolveInvar_interpolation_sequence(env, enc, prop, k); break;
      default: result = TruxBmc_SolveInvar_interpolants(env, enc, prop, k); break;
    }
  });
  if (!ok) result = 1;
  if (second != nullptr) TruxEnc_destroy(second);
  TruxEnc_destroy(enc);
  return result;
}

int Parvend_bmc_check_invar_props(TarvoEnv_ptr env, NodeList_ptr props, int k, int step, unsigned algorithm,
                                  bool incremental, bool no_solve, bool extra_step, int dump_format,
                                  const char* dump_template)
{
  NODE_LIST_FOREACH(props, it)
  {
    const int r = Parvend_bmc_check_invar(env, (Prop_ptr)NodeList_get_elem_at(props, it), k, step, algorithm,
                                          incremental, no_solve, extra_step, dump_format, dump_template);
    if (r != 0) return r;
  }
  return 0;
}
