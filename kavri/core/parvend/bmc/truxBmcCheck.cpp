// SMT BMC engines for LTL and invariant properties. The LTL engine asks
// each bound's whole problem (initialised path and tableau) inside a
// backtrack point; the incremental invariant engines keep one solver
// context growing, with each bound's own question (the negated invariant)
// inside a backtrack point, so a bound costs one transition more.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kavri/core/parvend/bmc/TruxPropRewriter.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "tarvo/shell/cmd/cmd.h"

namespace {

struct Check {
  TarvoEnv_ptr env;
  TruxEnc_ptr enc;
  Prop_ptr prop;
  Prop_ptr orig;  // the caller's property (verdict lines name it)
  SexpFsm_ptr fsm = nullptr;
  ExprMgr_ptr x;
  OptsHandler_ptr opts;
  OStream_ptr out;
  TruxPropRewriter_ptr rw = nullptr;

  Check(TarvoEnv_ptr e, TruxEnc_ptr en, Prop_ptr p)
      : env(e),
        enc(en),
        prop(p),
        orig(p),
        x((ExprMgr_ptr)TarvoEnv_get_value(e, ENV_EXPR_MANAGER)),
        opts(OptsHandler_of(e)),
        out(StreamMgr_get_output_ostream(StreamMgr_of(e)))
  {
  }
  ~Check() { TruxPropRewriter_close(rw); }
  Check(const Check&) = delete;
  Check& operator=(const Check&) = delete;

  // A property that reads inputs or next values is checked over monitor
  // variables (a layer committed to the encoder for the check): the next
  // value is then the one a transition gives, and a state without a
  // transition reads no input. Returns the flattened formula.
  node_ptr open_rewritten(const char* banner)
  {
    Prop_compute_ground_sexp_fsm(env, orig);
    node_ptr p = nullptr;
    rw = TruxPropRewriter_open_check(env, orig, enc, nullptr, &prop, &p);
    fsm = Prop_get_scalar_sexp_fsm(prop);
    if (verbose(0)) OStream_print_text(Logger_get_ostream(Logger_of(env)), banner);
    return p;
  }

  PropPrintFormat fmt() const { return (PropPrintFormat)get_prop_print_method(opts); }
  bool verbose(int level) const { return opt_verbose_level_gt(opts, level); }

  node_ptr formula() const
  {
    SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
    node_ptr f = Prop_get_expr_core(prop);
    if (f != nullptr && node_get_type(f) == CONTEXT) return Compile_FlattenSexp(st, cdr(f), car(f));
    return Compile_FlattenSexp(st, f, nullptr);
  }

  void assert_expr(node_ptr e)
  {
    if (TruxEnc_assert_expr(enc, e) != 0) {
      ErrorMgr_rpterr(ErrorMgr_of(env), "The SMT solver refused an assertion: %s\n",
                      trux_last_error_message(TruxEnc_get_environment(enc)));
    }
  }

  // Registers the counterexample of k steps (when counterexamples are on)
  // and sets status and trace; call before popping the backtrack point.
  int take_counterexample(int k)
  {
    if (!opt_counter_examples(opts)) return -1;
    return Trux_Bmc_Utils_extract_register_trace(fsm, enc, TRACE_TYPE_CNTEXAMPLE, "TRUX BMC counterexample", k);
  }

  void report_false(int index, bool ltl)
  {
    OStream_printf(out, "-- ");
    if (ltl) print_spec(out, orig, fmt());
    else print_invar(out, orig, fmt());
    OStream_printf(out, "is false\n");
    Prop_set_status(prop, Prop_False);
    if (index >= 0) {
      TraceMgr_ptr mgr = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
      OStream_printf(out, "-- as demonstrated by the following execution sequence\n");
      TraceMgr_execute_plugin(mgr, nullptr, -1, index);
      Prop_set_trace(prop, Trace_get_id(TraceMgr_get_trace_at_index(mgr, index)));
    }
  }

  void end_line(bool ltl)
  {
    if (verbose(2)) {
      OStream_ptr log = Logger_get_ostream(Logger_of(env));
      OStream_printf(log, " for ");
      if (ltl) print_spec(log, orig, fmt());
      else print_invar(log, orig, fmt());
    }
    OStream_printf(out, "\n");
    OStream_flush(out);
  }

  // "Some state variable differs at steps i and j", over the encodable
  // variables of the machine's state variables.
  node_ptr differ(int i, int j)
  {
    node_ptr same = TruxBmc_Tableau_GetLoopCondition(enc, fsm, j, i);
    return ExprMgr_not(x, same);
  }
};

}  // namespace

int TruxBmc_GenSolveLtl(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k, int loopback, bool must_inc_length,
                        bool must_solve, int lemma_span, const char* dump_template, int dump_format)
{
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  if (!Trux_Bmc_Utils_is_pure_future(Prop_get_expr_core(prop)) || opt_bmc_force_pltl_tableau(OptsHandler_of(env))) {
    return 1;
  }
  Check c(env, enc, prop);
  node_ptr f = c.open_rewritten("");
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr nnf = trux_bmc_make_nnf(BaseEnc_get_symb_table(BASE_ENC(enc)), Wff_make_not(nodes, f));
  TruxEnc_reset_assertions(enc);
  char text[16];
  Bmc_Utils_ConvertLoopFromInteger(loopback, text, sizeof text);
  for (int i = must_inc_length ? 0 : k; i <= k; ++i) {
    Cmd_poll_interrupt(env);
    const int l = Bmc_Utils_RelLoop2AbsLoop(loopback, i);
    if (c.verbose(0)) {
      Logger_ptr log = Logger_of(env);
      if (Bmc_Utils_IsNoLoopback(l)) Logger_log(log, "\nGenerating problem with bound %d, no loopback...\n", i);
      else if (Bmc_Utils_IsAllLoopbacks(l)) Logger_log(log, "\nGenerating problem with bound %d, all possible loopbacks...\n", i);
      else if (l >= 0 && l < i) Logger_log(log, "\nGenerating problem with bound %d, loopback %s...\n", i, text);
    }
    if (Bmc_Utils_IsSingleLoopback(l) && (l < 0 || l >= i)) {
      StreamMgr_print_error(StreamMgr_of(env), "\nWarning: problem with bound %d and loopback %s is not allowed: skipped\n",
                            i, text);
      continue;
    }
    node_ptr problem = Trux_Bmc_Gen_LtlProblem(c.fsm, enc, nnf, i, l);
    if (dump_template != nullptr) {
      char name[4096];
      trux_bmc_dump_expand_filename(env, i, l, Prop_get_index(c.prop), dump_template, text,
                                    trux_bmc_dump_format_to_string(env, dump_format), name, sizeof name);
      trux_bmc_dump_to_file(enc, problem, name, dump_format);
    }
    if (!must_solve) continue;
    TruxEnc_push_backtrack_point(enc);
    c.assert_expr(problem);
    const int r = TruxEnc_solve(enc);
    if (lemma_span > 0) {
      trux_bmc_print_theory_lemmas(BaseEnc_get_symb_table(BASE_ENC(enc)), TruxEnc_get_theory_lemmas(enc), lemma_span);
    }
    if (r != 0 && r != 1) ErrorMgr_internal_error(ErrorMgr_of(env), "Unexpected result from Parvend (%d)", r);
    if (r == 1) {
      const int index = c.take_counterexample(i);
      TruxEnc_pop_backtrack_point(enc);
      c.report_false(index, true);
      return 0;
    }
    OStream_printf(c.out, "-- no counterexample found with bound %d%s%s", i,
                   Bmc_Utils_IsAllLoopbacks(l)  ? ""
                   : Bmc_Utils_IsNoLoopback(l) ? " and no loop"
                                               : " and loop at ",
                   Bmc_Utils_IsSingleLoopback(l) ? text : "");
    c.end_line(true);
    TruxEnc_pop_backtrack_point(enc);
  }
  return 0;
}

int TruxBmc_SolveInvar_falsification_incremental(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k, int step)
{
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  Check c(env, enc, prop);
  node_ptr p = c.open_rewritten("\nGenerating BMC invariant problem for falsification incremental algorithm.\n");
  const char* silent = "trux BMC show trace option";
  const bool show = !OptsHandler_is_option_registered(c.opts, silent) || OptsHandler_get_bool_option_value(c.opts, silent);
  // A window of no bound would never move on (step 0 loops for ever).
  if (step < 1) step = 1;
  TruxEnc_reset_assertions(enc);
  auto bad = [&](int t) { return ExprMgr_not(c.x, ExprMgr_attime(c.x, p, t, nullptr)); };
  // A counterexample of n steps in the current model: the verdict, and the
  // trace when counterexamples are on.
  auto report = [&](int n) {
    const int index = c.take_counterexample(n);
    TruxEnc_pop_backtrack_point(enc);
    Prop_set_status(c.prop, Prop_False);
    if (index >= 0) Prop_set_trace(c.prop, index + 1);
    if (!show) return;
    OStream_printf(c.out, "-- ");
    print_invar(c.out, c.orig, c.fmt());
    OStream_printf(c.out, "is false, a counter-example of size %d exists\n", n);
    if (index < 0) return;
    OStream_printf(c.out, "-- as demonstrated by the following execution sequence\n");
    TraceMgr_execute_plugin((TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR), nullptr, -1, index);
  };
  for (int w = 0; w <= k; w += step) {
    Cmd_poll_interrupt(env);
    const int e = w + step < k + 1 ? w + step : k + 1;
    c.assert_expr(Trux_Bmc_Gen_InvarProblem_Falsification_incremental(enc, c.fsm, p, w));
    // The path to the window's last bound stays inside the backtrack point:
    // a violation in a state without a path that far is looked for below on
    // the shorter path.
    TruxEnc_push_backtrack_point(enc);
    for (int i = w + 1; i < e; ++i) c.assert_expr(Trux_Bmc_Gen_unrolling_fragment(enc, c.fsm, i));
    node_ptr window = bad(w);
    for (int t = w + 1; t < e; ++t) window = ExprMgr_or(c.x, window, bad(t));
    c.assert_expr(window);
    if (TruxEnc_solve(enc) == 1) {
      report(e - 1);
      return 0;
    }
    TruxEnc_pop_backtrack_point(enc);
    for (int t = w; t + 1 < e; ++t) {
      TruxEnc_push_backtrack_point(enc);
      c.assert_expr(bad(t));
      if (TruxEnc_solve(enc) == 1) {
        report(t);
        return 0;
      }
      TruxEnc_pop_backtrack_point(enc);
      c.assert_expr(Trux_Bmc_Gen_InvarProblem_Falsification_incremental(enc, c.fsm, p, t + 1));
    }
    // A silenced check does not name the invariant either.
    OStream_printf(c.out, "-- no counterexample ");
    if (show) {
      OStream_printf(c.out, "found for ");
      print_invar(c.out, c.orig, c.fmt());
    }
    OStream_printf(c.out, "up to %d\n", w);
    OStream_flush(c.out);
  }
  return 0;
}

int TruxBmc_SolveInvar_ZigZag(TarvoEnv_ptr env, Prop_ptr prop, TruxEnc_ptr enc, int k)
{
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  Check c(env, enc, prop);
  node_ptr p = c.open_rewritten("\nGenerating BMC invariant problem for zigzag algorithm.\n");
  // The encoder may be a long-lived one that checked other properties
  // before: what they asserted must not constrain this check.
  TruxEnc_reset_assertions(enc);
  // Kept for good: the path from any state with INVAR to step j and P
  // before j. Base case: with the initial condition, not P at j. Step case:
  // without it, not P at j in a state different from every earlier one.
  for (int j = 0; j <= k; ++j) {
    Cmd_poll_interrupt(env);
    c.assert_expr(Trux_Bmc_Gen_InvarProblem_Zigzag_common(enc, c.fsm, p, j));
    TruxEnc_push_backtrack_point(enc);
    c.assert_expr(ExprMgr_not(c.x, ExprMgr_attime(c.x, p, j, nullptr)));
    TruxEnc_push_backtrack_point(enc);
    c.assert_expr(Trux_Bmc_Gen_InvarProblem_Zigzag_base_init(enc, c.fsm));
    if (TruxEnc_solve(enc) == 1) {
      const int index = opt_counter_examples(c.opts) ? Trux_Bmc_Utils_extract_register_trace(
                                                           c.fsm, enc, TRACE_TYPE_CNTEXAMPLE, "TRUX BMC Counterexample", j)
                                                     : -1;
      TruxEnc_pop_backtrack_point(enc);
      TruxEnc_pop_backtrack_point(enc);
      OStream_printf(c.out, "-- ");
      print_invar(c.out, c.orig, c.fmt());
      OStream_printf(c.out, "is false, a counter-example of size %d exists\n", j);
      Prop_set_status(c.prop, Prop_False);
      if (index >= 0) {
        Prop_set_trace(c.prop, index + 1);
        const char* silent = "trux BMC show trace option";
        if (!OptsHandler_is_option_registered(c.opts, silent) || OptsHandler_get_bool_option_value(c.opts, silent)) {
          OStream_printf(c.out, "-- as demonstrated by the following execution sequence\n");
          TraceMgr_execute_plugin((TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR), nullptr, -1, index);
        }
      }
      return 0;
    }
    TruxEnc_pop_backtrack_point(enc);
    c.assert_expr(Trux_Bmc_Gen_InvarProblem_Zigzag_uniqueness(enc, c.fsm, p, j));
    const bool proved = TruxEnc_solve(enc) == 0;
    TruxEnc_pop_backtrack_point(enc);
    if (proved) {
      OStream_printf(c.out, "-- ");
      print_invar(c.out, c.orig, c.fmt());
      OStream_printf(c.out, "is true\n");
      Prop_set_status(c.prop, Prop_True);
      return 0;
    }
    OStream_printf(c.out, "-- no proof or counter-example found with bound %d\n", j);
    OStream_flush(c.out);
    if (c.verbose(2)) {
      OStream_ptr log = Logger_get_ostream(Logger_of(env));
      OStream_printf(log, " for ");
      print_invar(log, c.orig, c.fmt());
    }
  }
  return 0;
}

void TruxBmc_Gen_FP(SexpFsm_ptr fsm, TruxEnc_ptr enc, int k, node_ptr* out)
{
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(enc)), ENV_EXPR_MANAGER);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  NodeList_ptr vars = Trux_Bmc_Model_GetStateVars(enc, fsm);
  node_ptr loops = ExprMgr_false(x);
  for (int l = 0; l < k; ++l) {
    loops = ExprMgr_or(x, loops,
                       ExprMgr_and(x, TruxBmc_Model_GetFairness(enc, fsm, k, l), TruxBmc_GetLoopCondition(st, vars, k, l)));
  }
  NodeList_destroy(vars);
  *out = ExprMgr_and(x, TruxBmc_Model_GetPathWithInit(enc, fsm, k), loops);
}

namespace {

// One length of the fair-path search; true when it ends the search (a
// trivial fair path or a fair path found).
bool fair_path_of_length(TarvoEnv_ptr env, TruxEnc_ptr enc, int i, bool must_solve, const char* dump_template,
                         int dump_format, bool trivial_check)
{
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  OStream_ptr out = StreamMgr_get_output_ostream(StreamMgr_of(env));
  node_ptr f = nullptr;
  TruxBmc_Gen_FP(fsm, enc, i, &f);
  // The dump names the length with at most five digits.
  if (i > 99999) {
    fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
    exit(5);
  }
  if (dump_template != nullptr) {
    const std::string name = std::string(dump_template) + "_bmc_" + std::to_string(i);
    trux_bmc_dump_to_file(enc, f, name.c_str(), dump_format);
  }
  if (!must_solve) return false;
  OStream_printf(out, "Considering path of length = %d\n", i);
  if (trivial_check && ExprMgr_is_true(x, f)) {
    OStream_printf(out, "-- the model has a trivial fair path\n");
    return true;
  }
  const bool sat = trux_bmc_invoke_sat_solver_for_problem(enc, f, "-- the model ", nullptr, "has a fair path\n",
                                                          "-- the model ", nullptr, "has no fair path\n");
  if (sat && opt_counter_examples(OptsHandler_of(env))) {
    const int index = Trux_Bmc_Utils_extract_register_trace(fsm, enc, TRACE_TYPE_CNTEXAMPLE, "TRUX BMC counterexample", i);
    if (index >= 0) TraceMgr_execute_plugin((TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR), nullptr, -1, index);
  }
  // A fair path found stays asserted; a length without one is withdrawn.
  if (!sat) TruxEnc_reset_assertions(enc);
  return sat;
}

}  // namespace

// Fair paths of the environment's machine: a lasso of length i on which
// every justice constraint holds somewhere in the loop.
int TruxBmc_GenSolveFP(TarvoEnv_ptr env, TruxEnc_ptr enc, int k, bool must_solve, const char* dump_template,
                       int dump_format)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 0)) {
    Logger_log(Logger_of(env), "\nGenerating BMC invariant problems for fair path detection\n");
  }
  for (int i = 0; i <= k; ++i) {
    Cmd_poll_interrupt(env);
    if (fair_path_of_length(env, enc, i, must_solve, dump_template, dump_format, true)) return 0;
  }
  return 0;
}

int TruxBmc_GenSolveFPOnePb(TarvoEnv_ptr env, TruxEnc_ptr enc, int i, bool must_solve, const char* dump_template,
                            int dump_format)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 0)) {
    Logger_log(Logger_of(env), "\nGenerating BMC invariant problems for fair path detection\n");
  }
  fair_path_of_length(env, enc, i, must_solve, dump_template, dump_format, false);
  TruxEnc_reset_assertions(enc);
  return 0;
}

int Parvend_bmc_check_ltl(TarvoEnv_ptr env, Prop_ptr prop, int k, int loopback, int lemma_span, bool no_solve,
                          int dump_format, const char* dump_template)
{
  TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER));
  int result = 1;
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (!Trux_Bmc_Utils_is_pure_future(Prop_get_expr_core(prop)) || opt_bmc_force_pltl_tableau(OptsHandler_of(env))) {
      MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
      char* text = sprint_node(printer, Prop_get_expr(prop));
      StreamMgr_print_error(StreamMgr_of(env),
                            "Error: past operators are currently unsupported by parvend LTL BMC.\nSkipping property %s.\n",
                            text != nullptr ? text : "");
      free(text);
      result = 1;
      return;
    }
    result = TruxBmc_GenSolveLtl(env, enc, prop, k, loopback, true, !no_solve, lemma_span, dump_template, dump_format);
  });
  if (!ok) result = 1;
  TruxEnc_destroy(enc);
  return result;
}

int Parvend_bmc_check_ltl_props(TarvoEnv_ptr env, NodeList_ptr props, int k, int loopback, int lemma_span,
                                bool no_solve, int dump_format, const char* dump_template)
{
  NODE_LIST_FOREACH(props, it)
  {
    const int r = Parvend_bmc_check_ltl(env, (Prop_ptr)NodeList_get_elem_at(props, it), k, loopback, lemma_span,
                                        no_solve, dump_format, dump_template);
    if (r != 0) return r;
  }
  return 0;
}

bool TruxBmc_model_may_deadlock(TarvoEnv_ptr env, SexpFsm_ptr fsm)
{
  FlatHierarchy_ptr fh = fsm != nullptr ? SexpFsm_get_hierarchy(fsm) : nullptr;
  if (fh == nullptr && TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) {
    fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  }
  if (fh == nullptr) return true;
  auto trivial = [](node_ptr e) { return e == nullptr || node_get_type(e) == TRUEEXP; };
  return !(trivial(FlatHierarchy_get_trans(fh)) && trivial(FlatHierarchy_get_invar(fh)) &&
           trivial(FlatHierarchy_get_input(fh)));
}

node_ptr TruxBmc_model_state(TruxEnc_ptr enc, SexpFsm_ptr fsm, int t)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  NodeList_ptr all = SexpFsm_get_vars_list(fsm);
  NodeList_ptr state = NodeList_create();
  NODE_LIST_FOREACH(all, it)
  {
    auto v = (node_ptr)NodeList_get_elem_at(all, it);
    if (SymbTable_is_symbol_state_frozen_var(st, v)) NodeList_append(state, v);
  }
  NodeList_ptr vars = TruxEnc_get_encodable_vars(enc, state);
  NodeList_destroy(state);
  node_ptr r = ExprMgr_true(x);
  NODE_LIST_FOREACH(vars, it)
  {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    node_ptr value = Trux_get_timed_var_value(enc, v, t);
    if (value == nullptr) continue;  // left free by the model
    const bool boolean = SymbType_is_boolean(SymbTable_get_var_type(st, v));
    r = ExprMgr_and(x, r, boolean ? ExprMgr_iff(x, v, value) : ExprMgr_equal(x, v, value, st));
  }
  NodeList_destroy(vars);
  return r;
}

// An incremental search from the state at time 0: the unrolling grows one
// step at a time; a loop back into the continuation proves an infinite
// path, an unsatisfiable unrolling proves that every path from the state
// stops. An answer of the solver other than sat or unsat ends the search
// without verdict.
int TruxBmc_check_continuation(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr state, int horizon)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  TruxEnc_reset_assertions(enc);
  // A refused assertion ends the search without verdict.
  auto assert_expr = [&](node_ptr e) { return TruxEnc_assert_expr(enc, e) == 0; };
  if (!assert_expr(ExprMgr_and(x, TruxBmc_Model_GetInvarAtTime(enc, fsm, 0), ExprMgr_attime(x, state, 0, nullptr)))) {
    return -1;
  }
  int verdict = -1;
  for (int m = 1; m <= horizon && verdict < 0; ++m) {
    Cmd_poll_interrupt(env);
    if (!assert_expr(TruxBmc_Model_GetUnrolling(enc, fsm, m - 1, m))) break;
    node_ptr loops = ExprMgr_false(x);
    for (int j = 0; j < m; ++j) loops = ExprMgr_or(x, loops, TruxBmc_Tableau_GetLoopCondition(enc, fsm, m, j));
    TruxEnc_push_backtrack_point(enc);
    const bool asserted = assert_expr(loops);
    const int lasso = asserted ? TruxEnc_solve(enc) : -1;
    TruxEnc_pop_backtrack_point(enc);
    if (lasso == 1) {
      verdict = 1;
      break;
    }
    if (lasso != 0) break;
    const int path = TruxEnc_solve(enc);
    if (path == 0) verdict = 0;
    if (path != 0 && path != 1) break;
  }
  TruxEnc_reset_assertions(enc);
  return verdict;
}
