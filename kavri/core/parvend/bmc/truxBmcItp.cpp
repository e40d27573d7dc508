// SMT BMC by interpolation: the interpolation-sequence algorithm (an
// incremental BMC whose unsatisfiable bounds give a sequence of
// interpolants, accumulated per step until a later element lies inside the
// union of the earlier ones) and the reachability algorithm that widens the
// reached states by the interpolant of one transition against a bounded
// path to a violation, until the widening adds nothing (an inductive
// invariant) or a violation is reachable.
#include <cstdlib>
#include <string>
#include <vector>

#include "kavri/core/compile/compileTheory.h"
#include "kavri/core/parvend/bmc/TruxPropRewriter.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/compat/truxCompat.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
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

namespace {

// Widening rounds of one reached-states run (see below).
constexpr int kMaxRounds = 16;

// Option names and values alternate, and a null name ends the list. The first three pairs are the
// same in both lists, and update_interpolants relies on this: it treats a refusal there as fatal.
const char* const kItpOptions[] = {"interpolation", "true", "theory.bv.eager", "false", "theory.eq_propagation", "false", nullptr,
                                   nullptr};
// Used when the model has a word variable. The pairs after the third are tuning that
// update_interpolants lets the solver refuse, so a new option that must take effect belongs among
// the first three, with the index check there adjusted.
const char* const kItpWordOptions[] = {"interpolation", "true", "theory.bv.eager", "false", "theory.eq_propagation", "false",
                                       "preprocessor.free_input_propagation", "false", "theory.eq_propagation", "false",
                                       "theory.bv.eager", "false", "theory.euf.dyn_ack", "0",
                                       "preprocessor.simplification", "3", "theory.bv.bit_blast_mode", "0",
                                       "theory.bv.interpolation_mode", "0", "theory.euf.enabled", "true", nullptr, nullptr};

std::string term_text(trux_term t)
{
  // The solver's string is copied and then released with the solver's own trux_free; a null answer
  // becomes an empty text.
  char* s = trux_term_repr(t);
  std::string r = s != nullptr ? s : "";
  trux_free(s);
  return r;
}

bool has_words(SymbTable_ptr st)
{
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(st, iter, STT_VAR)
  {
    // One word variable anywhere in the symbol table is enough, even if the property never reads
    // it.
    SymbType_ptr t = SymbTable_get_var_type(st, SymbTable_iter_get_symbol(st, &iter));
    if (t != nullptr && SymbType_is_word(t)) return true;
  }
  return false;
}

// Callers that want silent checks register this option with value false.
bool show_trace(OptsHandler_ptr opts)
{
  const char* name = "trux BMC show trace option";
  return !OptsHandler_is_option_registered(opts, name) || OptsHandler_get_bool_option_value(opts, name);
}

// Both interpolation algorithms choose their options here, so they treat the same model alike.
const char* const* itp_options(SymbTable_ptr st) { return has_words(st) ? kItpWordOptions : kItpOptions; }

// State of one check, shared by the verdict and reporting code. Until open succeeds fsm and p are
// null and prop equals orig. Afterwards prop may be a rewritten property over monitor variables:
// status and trace are set on prop, while printed lines name orig.
struct Frame {
  TarvoEnv_ptr env;
  TruxEnc_ptr enc;
  Prop_ptr prop;
  Prop_ptr orig;  // the caller's property (verdict lines name it)
  SexpFsm_ptr fsm = nullptr;
  ExprMgr_ptr x;
  OptsHandler_ptr opts;
  OStream_ptr out;
  node_ptr p = nullptr;
  TruxPropRewriter_ptr rw = nullptr;

  Frame(TarvoEnv_ptr e, TruxEnc_ptr en, Prop_ptr pr)
      : env(e),
        enc(en),
        prop(pr),
        orig(pr),
        x((ExprMgr_ptr)TarvoEnv_get_value(e, ENV_EXPR_MANAGER)),
        opts(OptsHandler_of(e)),
        out(StreamMgr_get_output_ostream(StreamMgr_of(e)))
  {
  }
  // Closing the rewriter here covers each return of a check. Results must therefore be set on prop
  // while the frame is still alive.
  ~Frame() { TruxPropRewriter_close(rw); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  PropPrintFormat fmt() const { return (PropPrintFormat)get_prop_print_method(opts); }
  bool verbose_ge(int level) const { return opt_verbose_level_ge(opts, level); }
  Logger_ptr log() const { return Logger_of(env); }

  // The ground machine, the flat property and the theory gate; false when
  // the model is outside the fragment interpolation handles.
  bool open(const char* banner)
  {
    fsm = Prop_compute_ground_sexp_fsm(env, prop);
    // The gate runs on the caller's machine before rewriting, so a model outside Booleans, linear
    // arithmetic and bit vectors is turned away before the encoder gains a monitor layer.
    if (Kavri_compile_check_theory_fsm_constraints_report(env, fsm, KAVRI_THEORY_BOOL | KAVRI_THEORY_LIA_OR_LRA | KAVRI_THEORY_BV) !=
        0) {
      return false;
    }
    // An invariant that reads inputs or next values is checked over
    // monitor variables (a layer committed to the encoder for the check).
    rw = TruxPropRewriter_open_check(env, orig, enc, nullptr, &prop, &p);
    // Read again because prop may have been replaced by the rewriter; the machine obtained above
    // belongs to the original property.
    fsm = Prop_get_scalar_sexp_fsm(prop);
    if (verbose_ge(1)) OStream_print_text(Logger_get_ostream(log()), banner);
    return true;
  }

  void invariant_text() { print_invar(out, orig, fmt()); }

  void assert_expr(TruxEnc_ptr e, node_ptr expr)
  {
    if (TruxEnc_assert_expr(e, expr) != 0) {
      ErrorMgr_rpterr(ErrorMgr_of(env), "The SMT solver refused an assertion: %s\n",
                      trux_last_error_message(TruxEnc_get_environment(e)));
    }
  }

  node_ptr not_p(int t) { return ExprMgr_not(x, ExprMgr_attime(x, p, t, nullptr)); }
  // F(0): the initial states; F(j): the unrolling step from j - 1 to j,
  // INVAR at both ends and the transition masks (inputs included). Built
  // from the state masks alone, the interpolants of a guarded accumulator
  // over a three-valued input grew until memory ran out.
  node_ptr fragment(int j)
  {
    return j == 0 ? TruxBmc_Model_GetInit0(enc, fsm) : TruxBmc_Model_GetUnrolling(enc, fsm, j - 1, j);
  }

  // Ends through the program's exit path with status 1 instead of returning a verdict, so code
  // after a call may assume that the solver has decided. The flag tells a failed interpolant from
  // an undecided solve.
  [[noreturn]] void unknown(trux_env s, bool interpolant)
  {
    StreamMgr_ptr streams = StreamMgr_of(env);
    if (interpolant) {
      StreamMgr_print_error(streams, "UNKNOWN: The SMT Solver could not compute interpolant.\n");
      StreamMgr_print_error(streams, "The SMT solver message is: \"%s\"\n", trux_last_error_message(s));
    } else {
      StreamMgr_print_error(streams, "The SMT Solver replied UNKNOWN\nThe SMT solver message is: \"%s\"\n",
                            trux_last_error_message(s));
    }
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
};

// The term moved from step `from` (and `from + 1`) to step `to` (and
// `to + 1`): back to a timed expression, the time removed relative to
// `from`, and translated again at `to`. Expressions are shared nodes and
// both translations are memoised, so the term keeps its sharing.
trux_term move_term(TruxEnc_ptr enc, trux_term t, int from, int to)
{
  // Nothing to move, so the round trip through expressions is skipped. Otherwise, with from = 3
  // and to = 0, a variable at step 3 becomes untimed and one at step 4 becomes its next value; the
  // untimed expression already stands for step 0, which is why only other targets are timed again.
  if (from == to) return t;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr e = TruxEnc_expr_to_untimed_expr_explicit_time(enc, TruxEnc_term_to_timed_expr(enc, t), from);
  return TruxEnc_expr_to_term(enc, to == 0 ? e : ExprMgr_attime(x, e, to, nullptr));
}

void report_cex_sequence(Frame& f, TruxEnc_ptr enc, int n)
{
  if (opt_counter_examples(f.opts)) {
    // The trace is read from the solver's current model, so callers must report before they pop
    // the backtrack point that holds the violation.
    const int index = Trux_Bmc_Utils_extract_register_trace(f.fsm, enc, TRACE_TYPE_CNTEXAMPLE, "TRUX BMC Counterexample", n);
    Prop_set_status(f.prop, Prop_False);
    OStream_printf(f.out, "-- ");
    f.invariant_text();
    // A negative index means that no trace was registered; the verdict still stands, but no trace
    // number is set on the property.
    if (index < 0) {
      OStream_printf(f.out, "is false.\n");
      return;
    }
    TraceMgr_ptr mgr = (TraceMgr_ptr)TarvoEnv_get_value(f.env, ENV_TRACE_MGR);
    Prop_set_trace(f.prop, Trace_get_id(TraceMgr_get_trace_at_index(mgr, index)));
    if (show_trace(f.opts)) {
      OStream_printf(f.out, "is false, a counter-example of size %d exists\n", n);
      OStream_printf(f.out, "-- as demonstrated by the following execution sequence\n");
      TraceMgr_execute_plugin(mgr, nullptr, -1, index);
    } else {
      OStream_printf(f.out, "is false.\n");
    }
    return;
  }
  Prop_set_status(f.prop, Prop_False);
  OStream_printf(f.out, "-- ");
  f.invariant_text();
  OStream_printf(f.out, "is false.\n");
}

// Owns a solver configuration and environment for one scope, destroying the environment first.
// Both start as null handles, and the error tests keep the destructor from releasing something
// that was never created or was already given up.
struct Context {
  trux_config cfg{nullptr};
  trux_env env{nullptr};
  ~Context()
  {
    if (!TRUX_ERROR_ENV(env)) trux_destroy_env(env);
    if (!TRUX_ERROR_CONFIG(cfg)) trux_destroy_config(cfg);
  }
};

// The interpolants of the groups of A after bound j; conjoined into I.
// Returns true when the accumulated sequence reaches a fixpoint.
bool update_interpolants(Frame& f, const std::vector<node_ptr>& A, std::vector<trux_term>& I)
{
  trux_env s = TruxEnc_get_environment(f.enc);
  SymbTable_ptr st = SexpFsm_get_symb_table(f.fsm);
  const char* const* options = itp_options(st);
  std::vector<trux_term> itps;
  {
    Context c;
    c.cfg = trux_create_config();
    bool failed = false;
    for (int i = 0; options[i] != nullptr; i += 2) {
      // Index 6 is the start of the fourth pair: a refusal of one of the first three options is an
      // error, a later one is ignored.
      if (trux_set_option(c.cfg, options[i], options[i + 1]) != 0 && i < 6) failed = true;
    }
    // Sharing with s lets terms made by the encoder be asserted here, and lets the interpolants be
    // combined under s after this environment has gone. The configuration is no longer needed once
    // the environment exists, and its handle is cleared so that Context does not destroy it twice.
    c.env = trux_create_shared_env(c.cfg, s);
    trux_destroy_config(c.cfg);
    c.cfg = trux_config{nullptr};
    if (failed || TRUX_ERROR_ENV(c.env)) {
      ErrorMgr_internal_error(ErrorMgr_of(f.env), "%s:%d:%s Failed to initialize interpolation support.", __FILE__, __LINE__,
                              "trux_bmc_update_interpolants");
    }
    if (f.verbose_ge(3)) Logger_log(f.log(), "Intepolation groups:\n");
    std::vector<int> groups;
    for (size_t i = 0; i < A.size(); ++i) groups.push_back(trux_create_itp_group(c.env));
    for (size_t i = 0; i < A.size(); ++i) {
      // Selects the group that the next assertion falls into, so it has to come right before each
      // assertion.
      trux_set_itp_group(c.env, groups[i]);
      trux_assert_formula(c.env, TruxEnc_expr_to_term(f.enc, A[i]));
      if (f.verbose_ge(3)) Logger_nlog(f.log(), (MasterPrinter_ptr)TarvoEnv_get_value(f.env, ENV_WFF_PRINTER), "\n%d -> %N\n", groups[i], A[i]);
    }
    const trux_result r = trux_solve(c.env);
    if (r == TRUX_UNKNOWN) f.unknown(c.env, false);
    // The caller comes here only after its own encoder found no model for the same path and
    // violation, so a model now is treated as an internal error.
    if (r == TRUX_SAT) {
      StreamMgr_print_error(StreamMgr_of(f.env), "%s:%d:%s: Can not extract interpolant from a non UNSAT formula.\n", __FILE__,
                            __LINE__, "trux_bmc_update_interpolants");
      if (f.verbose_ge(1)) {
        Logger_log(f.log(), "List of asserted clauses follows:\n");
        for (size_t i = 0; i < A.size(); ++i) {
          Logger_nlog(f.log(), (MasterPrinter_ptr)TarvoEnv_get_value(f.env, ENV_WFF_PRINTER), "%d: %N\n", (int)i, A[i]);
        }
      }
      ErrorMgr_internal_error(ErrorMgr_of(f.env), "Aborting.");
    }
    // The first i + 1 groups form the A side. At bound 2, with groups F(0) and F(1), F(2), and not
    // P at 2, this gives one interpolant after the first group and one after the second. The last
    // group is never on the A side.
    for (size_t i = 0; i + 1 < A.size(); ++i) {
      trux_term itp = trux_get_interpolant(c.env, groups.data(), i + 1);
      if (TRUX_ERROR_TERM(itp)) f.unknown(c.env, true);
      if (f.verbose_ge(3)) Logger_log(f.log(), "Ik(%d) = %s\n", (int)i + 1, term_text(itp).c_str());
      itps.push_back(itp);
    }
  }
  if (f.verbose_ge(3)) Logger_log(f.log(), "updating interpolants:\n");
  for (size_t i = 0; i < itps.size(); ++i) {
    // Each bound adds one element. TRUE is neutral for the conjunction, so at bound 3 the third
    // element becomes the new interpolant itself, while the first two are strengthened.
    if (i >= I.size()) I.push_back(trux_make_true(s));
    I[i] = trux_make_and(s, I[i], itps[i]);
    if (f.verbose_ge(3)) Logger_log(f.log(), "I(%d) = %s\n", (int)i + 1, term_text(I[i]).c_str());
  }
  // At bound 1 there is a single element and nothing earlier to compare it with.
  if (I.size() < 2) return false;
  Context c;
  c.cfg = trux_create_config();
  c.env = trux_create_shared_env(c.cfg, s);
  // Looks for an element that lies inside the union of the earlier ones. All are moved to step 0
  // first, because I[m - 1] is over step m and I[m] over step m + 1. For m = 2 the question is
  // whether I[2] has a state outside I[0] and I[1]. If not, the successors of the union stay
  // inside it, and longer paths reach nothing new.
  for (size_t m = 1; m < I.size(); ++m) {
    trux_term r = move_term(f.enc, I[m - 1], (int)m, 0);
    if (f.verbose_ge(3)) Logger_log(f.log(), "R(%d) = %s\n", (int)m - 1, term_text(r).c_str());
    // Asserted outside the backtrack point, so the exclusions pile up over the rounds; only the
    // candidate element is taken back.
    trux_assert_formula(c.env, trux_make_not(s, r));
    trux_push_backtrack_point(c.env);
    trux_assert_formula(c.env, move_term(f.enc, I[m], (int)m + 1, 0));
    const trux_result res = trux_solve(c.env);
    if (res == TRUX_UNKNOWN) f.unknown(c.env, false);
    if (res == TRUX_UNSAT) return true;
    trux_pop_backtrack_point(c.env);
  }
  return false;
}

}  // namespace

// Bound 0 is checked alone, then each bound adds one fragment to the encoder and tries the
// violation inside a backtrack point. A bound without a counterexample goes to
// update_interpolants, which may close the proof. The result is 0 for a verdict, an exhausted
// bound or a property already decided, and 1 when the model is outside the supported theories.
int TruxBmc_SolveInvar_interpolation_sequence(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k)
{
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  Frame f(env, enc, prop);
  if (!f.open("\nGenerating BMC invariant problem for interpolation sequence incremental algorithm.\n")) return 1;
  TruxEnc_reset_assertions(enc);
  f.assert_expr(enc, f.fragment(0));
  TruxEnc_push_backtrack_point(enc);
  f.assert_expr(enc, f.not_p(0));
  if (TruxEnc_solve(enc) == 1) {
    report_cex_sequence(f, enc, 0);
    TruxEnc_pop_backtrack_point(enc);
    return 0;
  }
  TruxEnc_pop_backtrack_point(enc);
  // With k = 0 only the initial states are examined, and the property is left undecided if they
  // satisfy it.
  if (k < 1) return 0;
  // F(0) and F(1) share one group, so the first cut falls after step 1 and the first interpolant
  // is about states one transition away from the initial ones.
  std::vector<node_ptr> A{ExprMgr_and(f.x, f.fragment(0), f.fragment(1))};
  std::vector<trux_term> I;
  node_ptr F = f.fragment(1);
  for (int j = 1;; ++j) {
    // Stays asserted for the later bounds. F(0) is already in the encoder, which is why F starts
    // with fragment 1 alone.
    f.assert_expr(enc, F);
    TruxEnc_push_backtrack_point(enc);
    A.push_back(f.not_p(j));
    f.assert_expr(enc, A.back());
    if (TruxEnc_solve(enc) == 1) {
      report_cex_sequence(f, enc, j);
      TruxEnc_pop_backtrack_point(enc);
      return 0;
    }
    if (update_interpolants(f, A, I)) {
      TruxEnc_pop_backtrack_point(enc);
      Prop_set_status(f.prop, Prop_True);
      OStream_printf(f.out, "-- ");
      f.invariant_text();
      OStream_printf(f.out, "is true.\n");
      return 0;
    }
    OStream_printf(f.out, "-- no counterexample or proof found for ");
    f.invariant_text();
    OStream_printf(f.out, "up to %d\n", j);
    OStream_flush(f.out);
    TruxEnc_pop_backtrack_point(enc);
    if (j >= k) return 0;
    F = f.fragment(j + 1);
    // The violation at j gives way to the next fragment, and the loop then appends the violation
    // at j + 1. After bound 1 the list goes from {F(0) and F(1), not P at 1} to {F(0) and F(1),
    // F(2), not P at 2}. The encoder matches this through the pop above and the assertion of F at
    // the loop's start.
    A.back() = F;
  }
}

int trux_bmc_solve_interpolants_finite_run(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr P, int k, Trace_ptr* trace_out,
                                           node_ptr* invariant_out, bool check_base)
{
  // Returns 1 for a counterexample, 2 when the widening closes and 0 when this bound decides
  // nothing. *trace_out is written only with 1 and *invariant_out only with 2, and either pointer
  // may be null. The caller's encoder is reset and used for the base check; the interpolation runs
  // in an encoder of its own.
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  OptsHandler_ptr opts = OptsHandler_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  trux_env s = TruxEnc_get_environment(enc);
  // Opens a new group and makes it current, so all assertions up to the next call belong to it.
  // The returned number is needed only for the A side.
  auto group = [&](trux_env e, bool print) {
    const int g = trux_create_itp_group(e);
    if (g < 0 || trux_set_itp_group(e, g) != 0) {
      if (print) trux_print_last_error(StreamMgr_get_error_stream(StreamMgr_of(env)), e);
      ErrorMgr_internal_error(errors, "%s:%d:%s: Could not create itp group.", __FILE__, __LINE__,
                              "trux_bmc_solve_interpolants_finite_run");
    }
    return g;
  };
  auto assert_in = [&](TruxEnc_ptr e, node_ptr expr) {
    if (TruxEnc_assert_expr(e, expr) != 0) {
      ErrorMgr_rpterr(errors, "The SMT solver refused an assertion: %s\n", trux_last_error_message(TruxEnc_get_environment(e)));
    }
  };
  auto symbols = [&] { return SexpFsm_get_symbols_list(fsm); };
  trux_reset_env(s);
  node_ptr init0 = TruxBmc_Model_GetInit0(enc, fsm);
  group(s, true);
  // The later question looks for violations from step 1 on, so a violation in an initial state is
  // found only here. A caller that passes false has to cover step 0 itself.
  if (check_base) {
    assert_in(enc, init0);
    assert_in(enc, ExprMgr_not(x, P));
    if (TruxEnc_solve(enc) == 1) {
      if (trace_out != nullptr) {
        *trace_out = Trux_create_trace_from_trux_model(enc, symbols(), TRACE_TYPE_CNTEXAMPLE, "TRUX BMC Counterexample", k);
      }
      return 1;
    }
  }
  int result = 0;
  TruxEnc_ptr itp = nullptr;
  // Errors raised inside are caught so that the interpolating encoder is destroyed before the
  // program exits.
  const bool ok = ErrorMgr_protect(errors, [&] {
    // The interpolating encoder sees every layer of the caller's encoder,
    // the monitor layer of a rewritten property included.
    itp = TruxEnc_create_ext(TruxEnc_get_bdd_enc(enc), true, TruxEnc_get_frozen_var_optimization(enc),
                             itp_options(SexpFsm_get_symb_table(fsm)));
    array_t* names = BaseEnc_get_committed_layer_names(BASE_ENC(enc));
    std::vector<std::string> layers;
    for (int i = 0; names != nullptr && i < array_count(names); ++i) layers.emplace_back(array_fetch(const char*, names, i));
    for (const std::string& name : layers) BaseEnc_commit_layer(BASE_ENC(itp), name.c_str());
    trux_env c = TruxEnc_get_environment(itp);
    node_ptr bad = ExprMgr_false(x);
    // A violation at any of the steps 1 to k + 1. For k = 1 this is not P at 1 or not P at 2, and
    // for k = 0 just not P at 1.
    for (int t = k + 1; t >= 1; --t) bad = ExprMgr_or(x, ExprMgr_not(x, ExprMgr_attime(x, P, t, nullptr)), bad);
    node_ptr B = ExprMgr_and(x, TruxBmc_Model_GetUnrolling(itp, fsm, 1, k + 1), bad);
    // The only transition on the A side, from step 0 to 1. B begins at step 1, so the two sides
    // share the variables of that step and the interpolant describes states there.
    node_ptr path1 = TruxBmc_Model_GetPathNoInit(itp, fsm, 1);
    // R is an expression over step 0; while it is the very node of the
    // initial condition, a path found from it is a real counterexample.
    node_ptr R = init0;
    // On infinite-state models the widening can go on for ever (a counter
    // that grows by one, each interpolant adding one more value; the fair
    // states of "init(x) := 0; next(x) := x + 1; JUSTICE TRUE" were never
    // found, TruxFair/InfiniteMachines with stretch 1): after kMaxRounds
    // the run is inconclusive and a longer bound takes over.
    for (int round = 0; round < kMaxRounds; ++round) {
      // R has changed since the last round, and the containment check left its own assertions
      // behind, so A and B are asserted afresh under new groups.
      TruxEnc_reset_assertions(itp);
      const int g1 = group(c, true);
      node_ptr A = ExprMgr_and(x, path1, R);
      if (opt_verbose_level_ge(opts, 4)) Logger_nlog(Logger_of(env), printer, "A = %N\n", A);
      assert_in(itp, A);
      group(c, false);
      if (opt_verbose_level_ge(opts, 4)) Logger_nlog(Logger_of(env), printer, "B = %N\n", B);
      assert_in(itp, B);
      if (TruxEnc_solve(itp) == 1) {
        if (R == init0) {
          if (trace_out != nullptr) {
            *trace_out =
                Trux_create_trace_from_trux_model(itp, symbols(), TRACE_TYPE_CNTEXAMPLE, "TRUX BMC Counterexample", k + 1);
          }
          result = 1;
        }
        // After a widening R may contain unreachable states, so a path to a violation proves
        // nothing. The result then stays 0, and the caller tries a larger bound, whose longer B
        // gives tighter interpolants.
        return;
      }
      int groups[1] = {g1};
      // J covers all states one transition away from R and excludes those from which B finds a
      // violation.
      trux_term J = trux_get_interpolant(c, groups, 1);
      if (TRUX_ERROR_TERM(J)) {
        StreamMgr_print_error(StreamMgr_of(env), "UNKNOWN: The SMT Solver could not compute interpolant.\n");
        StreamMgr_print_error(StreamMgr_of(env), "The SMT solver message is: \"%s\"\n", trux_last_error_message(c));
        ErrorMgr_tarvo_exit(errors, 1);
      }
      trux_term J0 = move_term(itp, J, 1, 0);
      if (opt_verbose_level_ge(opts, 4)) Logger_log(Logger_of(env), "ITP = %s\n", term_text(J0).c_str());
      TruxEnc_reset_assertions(itp);
      group(c, true);
      trux_assert_formula(c, J0);
      assert_in(itp, ExprMgr_not(x, R));
      // Asks for a state of J0 outside R. None means that the successors of R lie inside R, so the
      // widening is complete. Only a definite 0 counts as closed; any other answer goes on to
      // widen R.
      if (TruxEnc_solve(itp) == 0) {
        if (invariant_out != nullptr) {
          node_ptr q = TruxEnc_term_to_untimed_expr(itp, J0);
          // The interpolant can be FALSE, for instance when no transition leaves R; it then
          // describes no state, and R is handed out instead.
          if (ExprMgr_is_false(x, q)) q = TruxEnc_expr_to_untimed_expr(itp, R);
          *invariant_out = q;
        }
        result = 2;
        return;
      }
      // The term is turned back into an untimed expression because R is joined with path1 at step
      // 0 in the next round. The old R is kept as a disjunct, so the reached set only grows.
      R = ExprMgr_or(x, R, TruxEnc_expr_to_untimed_expr_explicit_time(itp, TruxEnc_term_to_timed_expr(itp, J0), 0));
      if (opt_verbose_level_ge(opts, 4)) Logger_nlog(Logger_of(env), printer, "R = %N\n", R);
    }
  });
  if (itp != nullptr) TruxEnc_destroy(itp);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  return result;
}

int TruxBmc_SolveInvar_interpolants_proof(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k, node_ptr* invariant_out,
                                          bool check_base)
{
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  Frame f(env, enc, prop);
  if (!f.open("\nGenerating BMC invariant problem for McMillan's interpolants-based algorithm.\n")) return 1;
  // k counts the runs and the bounds start at 0: k = 5 tries 0 to 4. A k of zero or less still
  // gives one run at bound 0.
  const int last = k <= 0 ? 0 : k - 1;
  for (int b = 0; b <= last; ++b) {
    if (f.verbose_ge(2)) Logger_log(f.log(), "Generating problem with bound k = %d\n", b);
    Trace_ptr trace = nullptr;
    // Each bound starts again from the initial states, as no reached set is carried over. A trace
    // is requested only when counterexamples are enabled.
    const int r = trux_bmc_solve_interpolants_finite_run(enc, f.fsm, f.p, b, opt_counter_examples(f.opts) ? &trace : nullptr,
                                                         invariant_out, check_base);
    if (r == 0) {
      OStream_printf(f.out, "-- no counterexample or proof found ");
      if (show_trace(f.opts)) {
        OStream_printf(f.out, "for ");
        f.invariant_text();
      }
      OStream_printf(f.out, "up to %d\n", b);
      OStream_flush(f.out);
      continue;
    }
    OStream_printf(f.out, "-- ");
    f.invariant_text();
    if (r == 2) {
      OStream_printf(f.out, "is true.\n");
      Prop_set_status(f.prop, Prop_True);
      return 0;
    }
    OStream_printf(f.out, "is false, a counter-example of size %d exists\n", b);
    Prop_set_status(f.prop, Prop_False);
    if (trace != nullptr) {
      TraceMgr_ptr mgr = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
      // Registration has to come before the display and before the property is given its trace
      // number, as both go through the manager's index.
      const int index = TraceMgr_register_trace(mgr, trace);
      if (show_trace(f.opts)) {
        OStream_printf(f.out, "-- as demonstrated by the following execution sequence\n");
        TraceMgr_execute_plugin(mgr, nullptr, -1, index);
      }
      if (index >= 0) Prop_set_trace(f.prop, Trace_get_id(TraceMgr_get_trace_at_index(mgr, index)));
    }
    return 0;
  }
  return 0;
}

// The plain check: the base case is included and the invariant behind a proof is not asked for.
int TruxBmc_SolveInvar_interpolants(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k)
{
  return TruxBmc_SolveInvar_interpolants_proof(env, enc, prop, k, nullptr, true);
}
