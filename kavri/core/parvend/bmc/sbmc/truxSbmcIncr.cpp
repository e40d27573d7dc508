// The incremental simple-path SMT run over bounds 0, 1, 2, ..., its symbol
// layer of translation variables, its entry points and the counterexample
// builder. The solver context keeps everything that does not depend on the
// bound; each bound's own constraints are asserted inside one backtrack
// point and withdrawn before the next bound.
#include "kavri/core/parvend/bmc/sbmc/truxSbmcIncr.h"

#include <string>
#include <vector>

#include "base/ScopeGuard.h"
#include "kavri/core/parvend/bmc/TruxPropRewriter.h"
#include "kavri/core/parvend/bmc/sbmc/truxSbmcTableau.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/bmc/bmcCheck.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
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

// Searches for a counterexample to an LTL property at growing bounds, and with completeness on
// also tries to prove it. An entry point rewrites the property, and a Run object then sets up the
// translation layer, asserts what holds for all bounds, and at each bound adds the new states and
// solves. Constraints tied to one bound live between a push and a pop on the solver. A model is
// turned into a trace before the pop, since the values are read from the solver. Clean-up follows
// whether the run succeeded or failed, and the verdict is then copied back to the caller's
// property.
constexpr const char* kLayer = "LTL translation vars";
constexpr const char* kArtifacts = "Artifacts Class";

// Shared by all runs in the process, so the warning is printed once and not for each property.
bool infinite_precision_warned = false;

// One infinite-precision variable is enough; a variable without a type is passed over.
bool has_infinite_precision_vars(SymbTable_ptr st)
{
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st, it, STT_VAR)
  {
    SymbType_ptr t = SymbTable_get_var_type(st, SymbTable_iter_get_symbol(st, &it));
    if (t != nullptr && SymbType_is_infinite_precision(t)) return true;
  }
  return false;
}

// State of one run. It has no destructor, so the creator must call clean_up after run, also when
// run was left by an error; the pointers that start as null tell clean_up how far the run got.
struct Run {
  TarvoEnv_ptr env;
  TruxEnc_ptr enc;
  Prop_ptr prop;   // the rewritten property, which the run checks
  Prop_ptr shown;  // the caller's, which the verdict lines print
  ExprMgr_ptr x;
  OptsHandler_ptr opts;
  Logger_ptr logger;
  MasterPrinter_ptr printer;
  OStream_ptr out;
  StreamMgr_ptr streams;
  SexpFsm_ptr fsm = nullptr;
  trux_sbmc_state_vars_ptr vars = nullptr;
  trux_sbmc_info_map_ptr map = nullptr;
  // Grows as trux_sbmc_build_InLoop_i handles new states, and is then read by the invariant,
  // simple-path and k-dependent steps. It must therefore persist across bounds.
  trux_sbmc_inloop_array inloop = trux_sbmc_inloop_array(1, nullptr);
  const TruxSbmcBoundSearch* search = nullptr;  // a search in place of the verdict

  Run(TarvoEnv_ptr e, TruxEnc_ptr en, Prop_ptr p, Prop_ptr caller)
      : env(e),
        enc(en),
        prop(p),
        shown(caller),
        x((ExprMgr_ptr)TarvoEnv_get_value(e, ENV_EXPR_MANAGER)),
        opts(OptsHandler_of(e)),
        logger(Logger_of(e)),
        printer((MasterPrinter_ptr)TarvoEnv_get_value(e, ENV_WFF_PRINTER)),
        out(StreamMgr_get_output_ostream(StreamMgr_of(e))),
        streams(StreamMgr_of(e))
  {
  }

  bool vb(int level) const { return opt_verbose_level_ge(opts, level); }
  node_ptr at(node_ptr v, unsigned t) const { return ExprMgr_attime(x, v, (int)t, nullptr); }
  // Takes a path state number, 0 to k, and not an encoder time; trux_sbmc_real_k does the
  // conversion, because the encoder's times also have room for the L and E states.
  node_ptr l(int i) const { return at(trux_sbmc_state_vars_get_l_var(vars), trux_sbmc_real_k((unsigned)i)); }
  node_ptr last_state(int i) const
  {
    return at(trux_sbmc_state_vars_get_LastState_var(vars), trux_sbmc_real_k((unsigned)i));
  }
  // Whether the current model closes the path of bound k into a loop.
  bool has_loop(int k) const
  {
    // Needs a model in the solver, so it is called after solve() has returned 1 and before the
    // backtrack point is popped. State 0 is left out because l_0 is forced to false.
    trux_env solver = TruxEnc_get_environment(enc);
    for (int j = 1; j <= k; ++j) {
      trux_term lc = TruxEnc_term_from_timed_var(enc, trux_sbmc_state_vars_get_l_var(vars), (int)trux_sbmc_real_k((unsigned)j));
      // A timed variable without a solver term has no value to read, so it is skipped and not
      // taken as a loop.
      if (TRUX_ERROR_TERM(lc)) continue;
      trux_term lv = trux_get_model_value(solver, lc);
      if (!TRUX_ERROR_TERM(lv) && trux_term_is_true(solver, lv)) return true;
    }
    return false;
  }
  NodeList_ptr sys() const { return trux_sbmc_state_vars_get_simple_path_system_vars(vars); }

  void force(node_ptr e)
  {
    // A nonzero result means the solver rejected the expression. Going on would solve a weaker
    // problem, so the error ends the run.
    if (TruxEnc_assert_expr(enc, e) != 0) {
      ErrorMgr_rpterr(ErrorMgr_of(env), "The SMT solver refused an assertion: %s\n",
                      trux_last_error_message(TruxEnc_get_environment(enc)));
    }
  }
  // Forces a constraint, logged at verbose level 6 under its name.
  void force_logged(node_ptr e, const std::string& name)
  {
    if (vb(6)) Logger_nlog(logger, printer, "%s: %N\n", name.c_str(), e);
    force(e);
  }
  void force_all(NodeList_ptr list)
  {
    // Freed also when the solver refuses one of them (an error unwinds).
    ScopeGuard free_list{[&] { NodeList_destroy(list); }};
    NODE_LIST_FOREACH(list, it) force((node_ptr)NodeList_get_elem_at(list, it));
  }
  int solve()
  {
    // 0 means that there is no model and 1 that there is one. Anything else, such as an undecided
    // answer, must not be read as a verdict and is raised as an internal error.
    const int r = TruxEnc_solve(enc);
    if (r != 0 && r != 1) ErrorMgr_internal_error(ErrorMgr_of(env), "Trux_Sbmc_zigzag_incr: Unexpected value in smtResult");
    return r;
  }
  PropPrintFormat fmt() const { return (PropPrintFormat)get_prop_print_method(opts); }
  // Completes a progress line that the caller has begun on the output; the property's text goes to
  // the log, and only from verbose level 3.
  void end_line()
  {
    if (vb(3)) {
      OStream_ptr log = Logger_get_ostream(logger);
      OStream_printf(log, " for ");
      print_spec(log, shown, fmt());
    }
    OStream_printf(out, "\n");
  }
  void verdict(bool holds)
  {
    OStream_printf(out, "-- ");
    print_spec(out, shown, fmt());
    OStream_printf(out, holds ? "  is true\n" : "  is false\n");
    // The status is set on the rewritten property even though the caller's one is printed;
    // zigzag_run copies it back afterwards.
    Prop_set_status(prop, holds ? Prop_True : Prop_False);
    StreamMgr_flush_streams(streams);
  }

  void clean_up()
  {
    // A null fsm means that the run failed before it could create the layer. The machine itself is
    // not destroyed here, only the pointer is cleared, so a second call finds nothing to do.
    if (fsm != nullptr) Trux_Sbmc_inc_shutdown_layer(fsm, enc, kLayer, &map);
    // The lists are fetched from vars, so they are freed before vars itself.
    if (vars != nullptr) {
      // The lists made here belong to the run.
      for (NodeList_ptr list :
           {trux_sbmc_state_vars_get_trans_state_vars(vars), trux_sbmc_state_vars_get_translation_vars_pd0(vars),
            trux_sbmc_state_vars_get_translation_vars_pdx(vars), trux_sbmc_state_vars_get_translation_vars_aux(vars),
            trux_sbmc_state_vars_get_formula_state_vars(vars), trux_sbmc_state_vars_get_formula_input_vars(vars),
            trux_sbmc_state_vars_get_simple_path_system_vars(vars)}) {
        NodeList_destroy(list);
      }
      trux_sbmc_state_vars_destroy(vars);
      vars = nullptr;
    }
    fsm = nullptr;
  }

  // Tries bounds 0 to max_k inclusive. It ends early on a proof, on a counterexample or when the
  // search callback asks to stop. If max_k is reached without any of these, the status of the
  // property is left alone.
  void run(int max_k, bool compute_past_depth, bool completeness)
  {
    fsm = Prop_compute_ground_sexp_fsm(env, prop);
    SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
    if (completeness && !infinite_precision_warned && has_infinite_precision_vars(st)) {
      infinite_precision_warned = true;
      StreamMgr_print_error(streams, "*** Warning: Performing completeness check with models that contain ***\n"
                                     "*** Warning: infinite precision variables is still experimental and ***\n"
                                     "*** Warning: may result in errors or strange behaviors              ***\n");
    }
    node_ptr formula = trux_sbmc_make_boolean_formula(env, prop);
    // Must precede the first assertion, as constraints left in the encoder from earlier work would
    // otherwise restrict this problem.
    TruxEnc_reset_assertions(enc);
    vars = trux_sbmc_state_vars_create(env);
    if (vb(5)) trux_sbmc_state_vars_print(vars, Logger_get_stream(logger));
    NodeList_ptr model_vars = Trux_Bmc_Model_GetStateVars(enc, fsm);
    NodeList_ptr trans = trux_sbmc_state_vars_get_trans_state_vars(vars);
    NODE_LIST_FOREACH(model_vars, it)
    {
      void* v = NodeList_get_elem_at(model_vars, it);
      // The membership test keeps a variable already listed from being entered twice.
      if (!NodeList_belongs_to(trans, v)) NodeList_append(trans, v);
    }
    // Frees just the list; the variable nodes have been entered in trans and stay in use.
    NodeList_destroy(model_vars);
    node_ptr simple_path = nullptr;
    Trux_Sbmc_inc_setup_layer(fsm, enc, kLayer, vars, formula, compute_past_depth, completeness, false, &simple_path,
                              &map);
    trux_sbmc_find_relevant_vars(env, vars, fsm, formula);
    if (vb(5)) trux_sbmc_state_vars_print(vars, Logger_get_stream(logger));
    // LoopExists is read at the single time of the L state, so one copy serves all bounds.
    // LastState stays untimed here because it is placed at a different state for each bound.
    node_ptr LE = at(trux_sbmc_state_vars_get_LoopExists_var(vars), trux_sbmc_L_state());
    node_ptr LS = trux_sbmc_state_vars_get_LastState_var(vars);
    trux_sbmc_init_state_vector(enc, formula, map, trux_sbmc_L_state(), LS, LE);
    trux_sbmc_init_state_vector(enc, formula, map, trux_sbmc_E_state(), LS, LE);
    // Asserted outside any backtrack point, so it remains in force at all later bounds, like the
    // base constraints that follow.
    force_logged(TruxBmc_Model_GetInitI(enc, fsm, (int)trux_sbmc_real_k(0)), "Forced initial condition");
    force_all(trux_sbmc_unroll_base(enc, formula, map, LE, true));
    // A negative value stands for "no bound done yet"; the range computations below test for it.
    int prev = -1000;
    // No bound is examined for a negative max_k: the status is not set, and the printed bound is
    // the starting value of prev, -1000.
    if (max_k < 0) {
      if (search == nullptr) OStream_printf(out, "-- terminating with bound %d.\n", prev);
      return;
    }
    FILE* err = StreamMgr_get_error_stream(streams);
    // Has no end condition of its own; the loop is left through the returns in the body.
    for (int k = 0;; ++k) {
      if (vb(1)) Logger_log(logger, "\nGenerating problem with bound %d, all possible loopbacks...\n", k);
      // Vectors are kept one state ahead of the bound. At k = 0 states 0 and 1 are made; at k = 1,
      // with prev = 0, only state 2 is added. No state is initialised twice.
      for (int i = prev < -2 ? 0 : prev + 2; i <= k + 1; ++i) {
        trux_sbmc_init_state_vector(enc, formula, map, trux_sbmc_real_k((unsigned)i), LS, LE);
      }
      // First state not covered by an earlier bound: 0 at the start, and 3 when prev is 2. The
      // loops from first_new to k therefore assert each state's constraints once.
      const int first_new = prev < 0 ? 0 : prev + 1;
      // Adds the transitions not asserted so far: none at k = 0, T(0,1) at k = 1, T(1,2) at k = 2.
      // They are permanent, so the path grows without being rebuilt.
      for (int j = prev < 0 ? 0 : prev; j < k; ++j) {
        node_ptr t = TruxBmc_Model_GetUnrolling(enc, fsm, (int)trux_sbmc_real_k((unsigned)j),
                                                (int)trux_sbmc_real_k((unsigned)j + 1));
        if (vb(2)) fprintf(err, "Forced T(%d,%d)", j, j + 1);
        if (vb(7)) Logger_nlog(logger, printer, ": %N", t);
        if (vb(2)) fprintf(err, "\n");
        force(t);
      }
      for (int j = first_new; j <= k; ++j) {
        // State 0 has no predecessor that could equal the E state, so its loop selector is fixed
        // to false. For j = 3 the other branch asserts that l_3 implies state 2 equals the E
        // state.
        if (j == 0) {
          force_logged(ExprMgr_iff(x, l(0), ExprMgr_false(x)), "Created (l_0 <=> false)");
        } else {
          force_logged(ExprMgr_implies(x, l(j),
                                       trux_sbmc_equal_vectors_formula(enc, sys(), trux_sbmc_real_k((unsigned)j - 1),
                                                                       trux_sbmc_E_state())),
                       "Created (l_" + std::to_string(j) + " => (s_" + std::to_string(j - 1) + " = s_E))");
        }
      }
      // These can be permanent because a state before k will not be the last one again. At k = 1,
      // LastState_0 becomes false; its being true at bound 0 was asserted under the backtrack
      // point and has been withdrawn, so the two do not clash.
      for (int j = prev < 0 ? 0 : prev; j < k; ++j) {
        force_logged(ExprMgr_iff(x, last_state(j), ExprMgr_false(x)),
                     "Created (LastState_" + std::to_string(j) + " <=> false)");
      }
      for (int j = first_new; j <= k; ++j) {
        // Must run before the steps below that read inloop. A null result means there is no
        // constraint to assert for that state.
        node_ptr c = trux_sbmc_build_InLoop_i(enc, vars, &inloop, j);
        if (c != nullptr) force(c);
      }
      for (int j = first_new; j <= k; ++j) {
        force_logged(ExprMgr_implies(x, l(j), LE), "Created (l_" + std::to_string(j) + " => LoopExists)");
      }
      force_all(trux_sbmc_unroll_invariant(enc, formula, prev, k, vars, &inloop, map, LE, true));
      // Done at the first bound alone, since the assertion is permanent. A model is later reported
      // as a counterexample, so the formula forced here is one that violating paths satisfy.
      if (prev < 0) {
        node_ptr f0 = trux_sbmc_info_map_get(map, formula)->trans_bes.at(trux_sbmc_real_k(0)).at(0);
        force_logged(f0, "Forced [[f]]_0^0 to true");
      }
      if (completeness) {
        // Added before the push, so the simple-path constraints accumulate from bound to bound.
        for (int j = first_new; j <= k; ++j) force_all(trux_sbmc_SimplePaths(enc, vars, &inloop, j));
        if (search != nullptr && search->before_proof != nullptr) {
          search->before_proof(enc, k, (int)trux_sbmc_real_k((unsigned)k), search->data);
        }
        // Asked without the k-dependent constraints. If the permanent constraints already have no
        // model, larger bounds have none either, because they only add more of them; the property
        // is then true.
        if (solve() == 0) {
          OStream_printf(out, "-- terminating with bound %d.\n", k);
          verdict(true);
          return;
        }
        OStream_printf(out, "-- could not terminate yet with bound %d", k);
        end_line();
      }
      if (vb(2)) Logger_log(logger, "Adding k-dependent stuff\n");
      // Everything asserted from here to the matching pop is tied to k being the last state. Each
      // way out below, other than an error, pops first.
      TruxEnc_push_backtrack_point(enc);
      force_logged(ExprMgr_iff(x, last_state(k), ExprMgr_true(x)), "Created (LastState_" + std::to_string(k) + " <=> true)");
      force_all(trux_sbmc_dependent(enc, formula, k, vars, &inloop, LE, map));
      if (search != nullptr) {
        // The callback runs with the k-dependent constraints in force, in place of the solve and
        // verdict below. It returns true to end the search; the pop happens either way.
        const bool stop = search->at_bound(enc, k, (int)trux_sbmc_real_k((unsigned)k), search->data);
        if (vb(2)) fprintf(err, "Deleting k-dependent stuff\n");
        TruxEnc_pop_backtrack_point(enc);
        // With max_k = 5, the pass at k = 5 returns here because 5 < 6; smaller bounds go on
        // unless stop is set.
        if (stop || max_k < k + 1) return;
        prev = k;
        continue;
      }
      if (solve() == 1) {
        OStream_printf(out, "-- terminating with bound %d.\n", k);
        verdict(false);
        // The verdict stands without a trace when counterexamples are switched off. Otherwise the
        // trace is built now, while the solver still holds the model.
        if (opt_counter_examples(opts)) {
          Trace_ptr trace = Trux_Sbmc_Utils_generate_and_print_cntexample(
              enc, SexpFsm_get_symbols_list(fsm), trux_sbmc_state_vars_get_l_var(vars), k, "TRUX SBMC counterexample");
          Prop_set_trace(prop, Trace_get_id(trace));
        }
        // A counterexample without loop is a finite path: it shows a
        // violation only if its last state can be continued forever. Without
        // the warning a leaf that stops once u holds (INVAR s, next(s) := s &
        // !u) reads NOT OK for "always (not u)" with nothing to say that no
        // infinite execution violates it (tests/e2e/zelk/smt_bmc_deadlock).
        node_ptr last = !has_loop(k) && TruxBmc_model_may_deadlock(env, fsm)
                            ? TruxBmc_model_state(enc, fsm, (int)trux_sbmc_real_k((unsigned)k))
                            : nullptr;
        // last was taken from the model above as an expression, so it outlives the pop. The
        // continuation check then runs without the constraints that belong to bound k.
        if (vb(2)) fprintf(err, "Deleting k-dependent stuff\n");
        TruxEnc_pop_backtrack_point(enc);
        if (last != nullptr) {
          const int horizon = Bmc_Check_continuation_horizon(k);
          Bmc_Check_warn_continuation(streams, TruxBmc_check_continuation(enc, fsm, last, horizon), horizon);
        }
        return;
      }
      OStream_printf(out, "-- no counterexample found with bound %d", k);
      end_line();
      if (vb(2)) fprintf(err, "Deleting k-dependent stuff\n");
      TruxEnc_pop_backtrack_point(enc);
      if (max_k < k + 1) {
        OStream_printf(out, "-- terminating with bound %d.\n", k);
        return;
      }
      prev = k;
    }
  }
};

}  // namespace

// Creates the layer with the translation variables, enters them in vars, and returns the formula's
// translation table both in *map and as the result. *map must be null or a valid table on entry,
// because it is tested first.
trux_sbmc_info_map_ptr Trux_Sbmc_inc_setup_layer(SexpFsm_ptr fsm, TruxEnc_ptr enc, const char* layer_name,
                                                 trux_sbmc_state_vars_ptr vars, node_ptr formula,
                                                 bool compute_past_depth, bool, bool force_translation,
                                                 node_ptr* simple_path_var, trux_sbmc_info_map_ptr* map)
{
  // A table left in *map means that a layer of this name may still be there; it is taken down
  // first so that the name can be used again.
  if (*map != nullptr) Trux_Sbmc_inc_shutdown_layer(fsm, enc, layer_name, map);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  SymbLayer_ptr layer = SymbTable_create_layer(st, layer_name, SYMB_LAYER_POS_BOTTOM);
  trux_sbmc_state_vars_set_l_var(vars, trux_sbmc_add_new_state_variable(env, layer, "#LTL_l"));
  trux_sbmc_state_vars_set_LoopExists_var(vars, trux_sbmc_add_new_state_variable(env, layer, "#LTL_LoopExists"));
  *simple_path_var = trux_sbmc_add_new_state_variable(env, layer, "#LTL_ass_SimplePath");
  trux_sbmc_state_vars_set_LastState_var(vars, trux_sbmc_add_new_state_variable(env, layer, "#LTL_LastState"));
  *map = trux_sbmc_init_LTL_info(env, layer, formula, trux_sbmc_state_vars_get_translation_vars_pd0(vars),
                                 trux_sbmc_state_vars_get_translation_vars_pdx(vars),
                                 trux_sbmc_state_vars_get_translation_vars_aux(vars), force_translation,
                                 compute_past_depth);
  if (!SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_create_layer_class(st, kArtifacts);
  SymbTable_layer_add_to_class(st, layer_name, kArtifacts);
  // Commits come after all variables have been declared, so that the encodings see the whole
  // layer. The boolean encoding precedes the SMT encoder, which is its client.
  BaseEnc_commit_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc))), layer_name);
  BaseEnc_commit_layer(BASE_ENC(enc), layer_name);
  return *map;
}

// Undoes the set-up and also copes with one that stopped half-way: the table, the layer, its class
// and each encoding are tested before they are touched.
void Trux_Sbmc_inc_shutdown_layer(SexpFsm_ptr fsm, TruxEnc_ptr enc, const char* layer_name,
                                  trux_sbmc_info_map_ptr* map)
{
  if (*map != nullptr) {
    trux_sbmc_info_map_destroy(*map);
    *map = nullptr;
  }
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  if (SymbTable_get_layer(st, layer_name) == nullptr) return;
  // The layer leaves the encodings before it is removed from the symbol table, since they would
  // otherwise refer to variables that no longer exist.
  if (BaseEnc_layer_occurs(BASE_ENC(enc), layer_name)) BaseEnc_remove_layer(BASE_ENC(enc), layer_name);
  BddEnc_ptr bdd = TruxEnc_get_bdd_enc(enc);
  if (bdd != nullptr && BaseEnc_layer_occurs(BASE_ENC(bdd), layer_name)) BaseEnc_remove_layer(BASE_ENC(bdd), layer_name);
  BaseEnc_ptr benc = BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc)));
  if (BaseEnc_layer_occurs(benc, layer_name)) BaseEnc_remove_layer(benc, layer_name);
  if (SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_layer_remove_from_class(st, layer_name, kArtifacts);
  SymbTable_remove_layer(st, SymbTable_get_layer(st, layer_name));
}

// Writes the solver's current model into the trace as steps for states 0 to k, then marks the loop
// if there is one. It must be called while the model is still available.
Trace_ptr Trux_Sbmc_Utils_fill_cntexample(TruxEnc_ptr enc, node_ptr l_var, int k, Trace_ptr trace)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc));
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  trux_env solver = TruxEnc_get_environment(enc);
  std::vector<node_ptr> kept;
  NodeList_ptr symbols = Trace_get_symbols(trace);
  NODE_LIST_FOREACH(symbols, it)
  {
    auto v = (node_ptr)NodeList_get_elem_at(symbols, it);
    // Keeps the model's own variables: symbols that are not variables, and the bits of the boolean
    // encoding, get no value.
    if (SymbTable_is_symbol_var(st, v) && !BoolEnc_is_var_bit(benc, v)) kept.push_back(v);
  }
  // The path cannot go past the times the encoder knows. If the largest time is 5 and state 0 lies
  // at time 2, max_step is 3, and a larger k is cut to 3.
  const int max_step = TruxEnc_get_max_time(enc) - (int)trux_sbmc_real_k(0);
  if (k > max_step) k = max_step;
  // steps[i] is the trace step of state i. All steps are made beforehand because an input is
  // written one step ahead of the state at the same time.
  std::vector<TraceIter> steps{Trace_first_iter(trace)};
  for (int i = 1; i <= k; ++i) steps.push_back(Trace_append_step(trace));
  int loopback = -1;
  for (unsigned t = trux_sbmc_real_k(0); (int)t <= (int)trux_sbmc_real_k((unsigned)k); ++t) {
    trux_term lc = TruxEnc_term_from_timed_var(enc, l_var, (int)t);
    if (!TRUX_ERROR_TERM(lc)) {
      trux_term lv = trux_get_model_value(solver, lc);
      // Time 5 gives 3, which is l_3, whose constraint ties state 2 to the E state. If several
      // selectors were true, the last one would be kept.
      if (!TRUX_ERROR_TERM(lv) && trux_term_is_true(solver, lv)) loopback = (int)t - 2;
    }
    for (node_ptr v : kept) {
      // Inputs at t lead to the state of the next step; the trace keeps
      // one value of a frozen variable, written at every step.
      const bool input = SymbTable_is_symbol_input_var(st, v);
      // Example: at time 2 a state variable goes to steps[0] and an input to steps[1], the step it
      // leads to.
      const int step = input ? (int)t - 1 : (int)t - 2;
      // At the final time the inputs would lead beyond the path: with k = 3 and time 5 an input
      // gets step 4, which has no entry in steps.
      if (step > k) continue;
      node_ptr value = Trux_get_timed_var_value(enc, v, (int)t);
      Trace_step_put_value(trace, steps[(size_t)step], v, value != nullptr ? value : ExprMgr_false(x));
    }
  }
  Trux_fill_trace_rigid_functions(enc, trace);
  // Closes the filling, so all values have to be in place by now; the loopback is then forced on
  // the frozen trace.
  Trace_freeze(trace);
  // Both -1 (no selector true) and 0 (l_0, which the run forces to false) mean that there is no
  // loop to mark.
  if (loopback >= 1) Trace_step_force_loopback(trace, Trace_ith_iter(trace, (unsigned)loopback));
  return trace;
}

Trace_ptr Trux_Sbmc_Utils_generate_and_print_cntexample(TruxEnc_ptr enc, NodeList_ptr symbols, node_ptr l_var, int k,
                                                        const char*)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  Trace_ptr trace = Trace_create(BaseEnc_get_symb_table(BASE_ENC(enc)), "TRUX SBMC Counterexample",
                                 TRACE_TYPE_CNTEXAMPLE, symbols, false);
  // Filled before the heading is printed and before registration, so that the plugin shows a
  // complete trace.
  Trux_Sbmc_Utils_fill_cntexample(enc, l_var, k, trace);
  OStream_printf(StreamMgr_get_output_ostream(StreamMgr_of(env)), "-- as demonstrated by the following execution sequence\n");
  auto mgr = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  // Registration comes before printing because the plugin finds the trace through the index that
  // it returns.
  const int index = TraceMgr_register_trace(mgr, trace);
  TraceMgr_execute_plugin(mgr, nullptr, -1, index);
  return trace;
}

namespace {

// Common body of the check and the search, which differ in the search argument. It returns 0 on
// success whatever the verdict, which is to be read from the property's status; an error leaves
// through the error manager.
int zigzag_run(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int max_k, bool compute_past_depth,
               bool completeness_check, const TruxSbmcBoundSearch* search)
{
  // The property is checked through the property rewriter: one that reads
  // inputs or next values (or at-expressions) becomes a property over
  // monitor variables of a layer committed to this encoder; any other is
  // checked as a copy.
  Prop_compute_ground_sexp_fsm(env, prop);
  TruxPropRewriter_ptr rewriter =
      TruxPropRewriter_create(env, prop, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT, enc, nullptr);
  Prop_ptr checked = nullptr;
  try {
    checked = trux_bmc_rewrite_ltl_prop(env, (Prop_Rewriter_ptr)rewriter, 0);
  } catch (...) {
    // Destroyed without copying anything back, as no check has taken place.
    TruxPropRewriter_destroy(rewriter);
    throw;
  }
  // Checks the rewritten property but prints the caller's, so that the monitor variables do not
  // show in the verdict lines.
  Run run(env, enc, checked, prop);
  run.search = search;
  // An error inside the run still takes the layer away, so that the symbol
  // table is left as it was (a property G (p in 0..1) over a Boolean p
  // fails after the layer is made and would otherwise leave it and its
  // variables in the model); then the error goes on to the caller's
  // recovery point.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { run.run(max_k, compute_past_depth, completeness_check); });
  // The translation layer goes before the rewriter, whose destruction removes the monitor layer
  // that the checked property is written over.
  run.clean_up();
  Prop_Rewriter_update_original_property((Prop_Rewriter_ptr)rewriter);
  TruxPropRewriter_destroy(rewriter);
  // Raised again only after both layers are gone and the result has been copied back.
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return 0;
}

}  // namespace

int Trux_Sbmc_zigzag_incr(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int max_k, bool compute_past_depth,
                          bool completeness_check)
{
  // A property that already has a verdict is not run again and counts as success.
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  return zigzag_run(env, enc, prop, max_k, compute_past_depth, completeness_check, nullptr);
}

// Unlike the check above, this does not look at the status, so a property with a verdict can still
// be searched. The search object is used by address and must live until the call returns.
int Trux_Sbmc_zigzag_search(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int max_k,
                            const TruxSbmcBoundSearch& search, bool compute_past_depth, bool completeness_check)
{
  return zigzag_run(env, enc, prop, max_k, compute_past_depth, completeness_check, &search);
}

void Trux_Sbmc_zigzag_incr_assume(TarvoEnv_ptr env, TruxEnc_ptr, Prop_ptr, int, bool, bool)
{
  ErrorMgr_internal_error(ErrorMgr_of(env), "currently not implemented");
}

int Parvend_sbmc_check_zigzag_inc(TarvoEnv_ptr env, Prop_ptr prop, int max_k, int compute_past_depth,
                                  int completeness_check)
{
  TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER));
  // Stays 1 if an error leaves the protected part before the check returns.
  int result = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    // Only the low byte of each flag counts: 1 is true, while 256 is false.
    result = Trux_Sbmc_zigzag_incr(env, enc, prop, max_k, (compute_past_depth & 0xff) != 0,
                                   (completeness_check & 0xff) != 0);
  });
  // Reached after success and after a caught error alike, so the encoder made for this one
  // property is released in both cases.
  TruxEnc_destroy(enc);
  return ok ? result : 1;
}

// Checks the properties in list order, each with an encoder of its own. The first nonzero result
// ends the loop and is returned, leaving the later ones unchecked; a property found false does not
// stop it, since the verdict is not part of the result.
int Parvend_sbmc_check_props_zigzag_inc(TarvoEnv_ptr env, NodeList_ptr props, int max_k, int compute_past_depth,
                                        int completeness_check)
{
  NODE_LIST_FOREACH(props, it)
  {
    const int r = Parvend_sbmc_check_zigzag_inc(env, (Prop_ptr)NodeList_get_elem_at(props, it), max_k,
                                                compute_past_depth, completeness_check);
    if (r != 0) return r;
  }
  return 0;
}
