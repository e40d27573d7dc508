// Bounded model checking drivers over a boolean-expression machine.
#include "tarvo/core/bmc/bmcCheck.h"

#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/bmc/bmcDump.h"
#include "tarvo/core/bmc/bmcGen.h"
#include "tarvo/core/bmc/bmcModel.h"
#include "tarvo/core/bmc/bmcTableau.h"
#include "tarvo/core/bmc/bmcTrace.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/bmc/sbmc/sbmcTableau.h"
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/Vector.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/lsList.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/shell/cmd/cmd.h"

namespace {

// Working context of a single check. It borrows the machine, its encoding, manager and
// environment, writes into the caller's result, and owns only the solvers and CNFs registered
// through own and keep. Anything registered must leave through destroy or drop, because whatever
// is still listed when the check ends is freed by the destructor.
struct Ctx {
  BeFsm_ptr fsm;
  BeEnc_ptr enc;
  Be_Manager_ptr mgr;
  TarvoEnv_ptr env;
  int cnf_alg;
  BmcCheckResult* res;
  std::vector<SatSolver_ptr> solvers;

  // The manager and environment are both reached through the encoding, so enc has to be set first.
  // The CNF conversion algorithm is read from the options once, which gives all conversions of one
  // check the same algorithm.
  explicit Ctx(BeFsm_ptr f, BmcCheckResult* r) : fsm(f), res(r) {
    enc = BeFsm_get_be_encoding(f);
    mgr = BeEnc_get_be_manager(enc);
    env = EnvObject_get_environment(ENV_OBJECT(enc));
    cnf_alg = get_rbc2cnf_algorithm(OptsHandler_of(env));
  }
  // A copy would hold the same solver and CNF pointers, and both destructors would then free them.
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;
  // The solvers the check made and has not destroyed yet: an error report
  // (a solver stopped by its termination test) unwinds the check past the
  // calls that destroy them.
  ~Ctx() {
    for (Be_Cnf_ptr f : cnfs) Be_Cnf_Delete(f);
    for (SatSolver_ptr s : solvers) SatSolver_destroy(s);
  }
  // Likewise the CNFs it converted and has not deleted yet (those kept
  // across a solver call).
  mutable std::vector<Be_Cnf_ptr> cnfs;
  // The list is mutable so that const helpers such as add_positively can register a CNF.
  // Registration happens as soon as the conversion returns, before any solver call that might
  // unwind.
  Be_Cnf_ptr keep(Be_Cnf_ptr f) const {
    cnfs.push_back(f);
    return f;
  }
  // The pointer leaves the list before it is deleted; if it stayed listed, the destructor would
  // delete it a second time.
  void drop(Be_Cnf_ptr f) const {
    cnfs.erase(std::remove(cnfs.begin(), cnfs.end(), f), cnfs.end());
    Be_Cnf_Delete(f);
  }
  // A null solver passes through unlisted, so callers can wrap the creation call directly and test
  // the returned value for failure.
  SatSolver_ptr own(SatSolver_ptr s) {
    if (s != nullptr) solvers.push_back(s);
    return s;
  }
  // The incremental solver is listed under its SAT_SOLVER view. The matching destroy overload
  // applies the same conversion, so the pointer comparison finds the entry again.
  SatIncSolver_ptr own(SatIncSolver_ptr s) {
    if (s != nullptr) solvers.push_back(SAT_SOLVER(s));
    return s;
  }
  void destroy(SatSolver_ptr s) {
    solvers.erase(std::remove(solvers.begin(), solvers.end(), s), solvers.end());
    SatSolver_destroy(s);
  }
  void destroy(SatIncSolver_ptr s) { destroy(SAT_SOLVER(s)); }

  be_ptr at(be_ptr e, int t) const { return BeEnc_untimed_expr_to_timed(enc, e, t); }

  // Bounds first..last gave no verdict.
  void bound_done(int first, int last) const {
    // The range is inclusive: checks that go bound by bound pass the same number twice, while a
    // chunked search passes the first and last bound of the chunk.
    if (res->on_bound != nullptr) res->on_bound(res->on_bound_data, first, last);
  }

  bool verbose(int level) const { return opt_verbose_level_gt(OptsHandler_of(env), level); }
  Logger_ptr log() const { return Logger_of(env); }

  // Announces the problem of bound k with loopback l (relative form
  // `rel_loop`); false, with a warning on the error stream, when a single
  // loopback does not fit the bound and the bound is skipped.
  bool announce_bound(int rel_loop, int k, int l) const {
    char text[16];
    Bmc_Utils_ConvertLoopFromInteger(rel_loop, text, (int)sizeof(text));
    // A single loopback must point to a time before the bound. With k = 3, l = 2 fits and l = 3
    // does not; with k = 0 no single loopback fits. The no-loopback and all-loopbacks forms fit
    // any bound.
    const bool fits = !Bmc_Utils_IsSingleLoopback(l) || (l >= 0 && l < k);
    if (verbose(0)) {
      if (Bmc_Utils_IsNoLoopback(l)) Logger_log(log(), "\nGenerating problem with bound %d, no loopback...\n", k);
      else if (Bmc_Utils_IsAllLoopbacks(l)) Logger_log(log(), "\nGenerating problem with bound %d, all possible loopbacks...\n", k);
      else if (fits) Logger_log(log(), "\nGenerating problem with bound %d, loopback %s...\n", k, text);
    }
    // The warning does not depend on the verbose level, so a skipped bound is reported even in a
    // quiet run.
    if (!fits) {
      StreamMgr_print_error(StreamMgr_of(env), "\nWarning: problem with bound %d and loopback %s is not allowed: skipped\n",
                            k, text);
    }
    return fits;
  }

  // Clauses add up over the check, while variables keep the highest index seen, since CNFs of one
  // manager can share variables. Two CNFs with 10 clauses up to variable 7 and 5 clauses up to
  // variable 4 give 15 clauses and 7 variables.
  void count(Be_Cnf_ptr cnf) const {
    res->cnf_clauses += (long)Be_Cnf_GetClausesNumber(cnf);
    res->cnf_vars = std::max(res->cnf_vars, (long)Be_Cnf_GetMaxVarIndex(cnf));
  }

  // Inline, convert at polarity 1, add to the group and force it true.
  void add_positively(SatSolver_ptr s, SatClauseGroup g, be_ptr f, bool inc) const {
    be_ptr in = inc ? Bmc_Utils_apply_inlining4inc(mgr, f) : Bmc_Utils_apply_inlining(mgr, f);
    Be_Cnf_ptr cnf = keep(Be_ConvertToCnf(mgr, in, 1, cnf_alg));
    count(cnf);
    SatSolver_add(s, cnf, g);
    SatSolver_set_polarity(s, cnf, 1, g);
    drop(cnf);
  }

  // Defining clauses go to the permanent group, the negation of f to g; the
  // CNF is kept so that f can later be made a permanent hypothesis.
  Be_Cnf_ptr stage(SatSolver_ptr s, SatClauseGroup g, be_ptr f) const {
    Be_Cnf_ptr cnf = keep(Be_ConvertToCnf(mgr, Bmc_Utils_apply_inlining4inc(mgr, f), 0, cnf_alg));
    count(cnf);
    SatSolver_add(s, cnf, SatSolver_get_permanent_group(s));
    SatSolver_set_polarity(s, cnf, -1, g);
    return cnf;
  }

  // The checks that keep one solver across bounds name the source unit,
  // the line and themselves; those with a solver per problem report as
  // the LTL check.
  void check_result(SatResultCode r, const char* fun, int line = __builtin_LINE()) const {
    if (r == SAT_RESULT_SATISFIABLE || r == SAT_RESULT_UNSATISFIABLE) return;
    const std::string_view name(fun);
    char text[200];
    if (name == "Bmc_GenSolveLtl" || name == "Bmc_SBMCGenSolveLtl" || name == "Bmc_een_sorensson_algorithm" ||
        name == "Bmc_induction_algorithm") {
      snprintf(text, sizeof(text), "Bmc_GenSolveLtl: Unexpected value in sat result");
    } else {
      snprintf(text, sizeof(text), "%s:%d:%s: Unexpected value in satResult (%d)", "bmcCheck.cpp", line, fun, (int)r);
    }
    Bmc_Check_sat_answer(env, r, text);
  }

  // Keeps the model and, when symbols are given, builds the trace (while
  // the loopback labels of an LTL tableau are still in place).
  void take_model(SatSolver_ptr s, int k) const {
    Bmc_CheckResult_clear(res);
    res->model = Slist_copy(SatSolver_get_model(s));
    if (res->trace_symbols != nullptr) {
      res->trace = Bmc_create_trace_from_cnf_model(enc, res->trace_symbols, "BMC Counterexample",
                                                   TRACE_TYPE_CNTEXAMPLE, res->model, k);
    }
  }

  // The loop a model took: the last loop whose label is true.
  int model_loop(int k) const {
    // The labels are looked up in the environment, so this must run before
    // Bmc_Utils_destroy_loopback_labels. The result is -1 when there are no labels, no model, or
    // no true label. If the labels of times 1 and 3 are both true at k = 4, the answer is 3.
    Vector_ptr loops = (Vector_ptr)TarvoEnv_get_value(env, ENV_BMC_LOOPVAR);
    if (loops == nullptr || res->model == nullptr) return -1;
    int loop = -1;
    for (int i = 0; i < k && (size_t)i < loops->size; ++i) {
      be_ptr v = (be_ptr)loops->storage[i];
      if (v == nullptr) continue;
      const int idx = Be_Var2Index(mgr, v);
      if (idx < 0) continue;
      const int cnf = Be_BeLiteral2CnfLiteral(mgr, Be_BeIndex2BeLiteral(mgr, idx));
      // Model entries are integers stored as pointers, so the positive literal is cast the same
      // way to be found. A variable with literal 0 has no CNF counterpart and cannot appear in the
      // model.
      if (cnf != 0 && Slist_contains(res->model, (void*)(intptr_t)cnf)) loop = i;
    }
    return loop;
  }

  // DIFFER(i, j): some state bit differs between times i and j.
  be_ptr differ(const std::vector<be_ptr>& vars, int i, int j) const {
    be_ptr d = Be_Falsity(mgr);
    for (be_ptr v : vars) d = Be_Or(mgr, d, Be_Xor(mgr, at(v, i), at(v, j)));
    return d;
  }

  // TRUE and DIFFER(i, to) for every i in [from, to): states from..to-1
  // differ from state `to`; TRUE when from is not below to.
  be_ptr bmc_build_uniqueness(const std::vector<be_ptr>& vars, int from, int to) const {
    be_ptr u = Be_Truth(mgr);
    for (int i = from; i < to; ++i) u = Be_And(mgr, u, differ(vars, i, to));
    return u;
  }

  // The variables are untimed; differ shifts them to the times it compares. A list supplied in the
  // result replaces the full set of current-state variables, even when that list is empty. Fewer
  // variables make DIFFER harder to satisfy, so the choice affects when a step proof succeeds.
  std::vector<be_ptr> state_vars() const {
    std::vector<be_ptr> out;
    if (res->uniqueness_vars != nullptr) {
      lsGen gen = lsStart(res->uniqueness_vars);
      lsGeneric v;
      while (lsNext(gen, &v, nullptr) == lsStatusOk) out.push_back((be_ptr)v);
      lsFinish(gen);
      return out;
    }
    for (int i = BeEnc_get_first_untimed_var_index(enc, BE_VAR_TYPE_CURR); BeEnc_is_var_index_valid(enc, i);
         i = BeEnc_get_next_var_index(enc, i, BE_VAR_TYPE_CURR)) {
      out.push_back(BeEnc_index_to_var(enc, i));
    }
    return out;
  }
};

}  // namespace

// Returns only for a decided answer. The branches have no return of their own and depend on the
// error report unwinding; otherwise an internal failure would run on into the final message as
// well.
void Bmc_Check_sat_answer(TarvoEnv_ptr env, int r, const char* unexpected) {
  if (r == SAT_RESULT_SATISFIABLE || r == SAT_RESULT_UNSATISFIABLE) return;
  ErrorMgr_ptr err = ErrorMgr_of(env);
  if (r == SAT_RESULT_INTERNAL_ERROR) {
    ErrorMgr_internal_error(err, "Sorry, solver answered with a fatal Internal Failure during problem solving.\n");
  }
  if (r == SAT_RESULT_TIMEOUT || r == SAT_RESULT_MEMOUT) {
    ErrorMgr_internal_error(err, "Sorry, solver ran out of resources and aborted the execution.\n");
  }
  // The text goes through "%s" so that a percent sign inside it is not read as a format directive.
  ErrorMgr_internal_error(err, "%s", unexpected);
}

// Only the model list is released; verdict, bound and trace keep their values. Resetting the
// pointer lets a repeated call do nothing.
void Bmc_CheckResult_clear(BmcCheckResult* res) {
  if (res->model != nullptr) Slist_destroy(res->model);
  res->model = nullptr;
}

// Returns 1 or 0 for the value at the given time, and -1 when the model says nothing about it,
// either because the variable has no CNF literal or because neither sign occurs. The model is
// scanned from the start on each call, so the cost grows with its length.
int Bmc_Check_model_value(const BeFsm_ptr be_fsm, const Slist_ptr model, int untimed_index, int time) {
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  const int idx = BeEnc_var_to_index(enc, BeEnc_index_to_timed(enc, untimed_index, time));
  const int cnf = Be_BeIndex2CnfLiteral(BeEnc_get_be_manager(enc), idx);
  if (cnf == 0) return -1;
  for (Siter it = Slist_first(model); !Siter_is_end(it); it = Siter_next(it)) {
    const int lit = (int)(intptr_t)Siter_element(it);
    if (lit == cnf) return 1;
    if (lit == -cnf) return 0;
  }
  return -1;
}

// An incremental search from the given state (at time 0): the unrolling
// grows one step at a time; a loop back into the continuation proves an
// infinite path, an unsatisfiable unrolling proves that every path from the
// state stops.
int Bmc_Check_continuation(const BeFsm_ptr be_fsm, be_ptr state, int horizon, const char* solver_name) {
  BmcCheckResult scratch;
  Ctx c(be_fsm, &scratch);
  SatIncSolver_ptr inc = c.own(Sat_CreateIncSolver(c.env, solver_name));
  if (inc == nullptr) return -1;
  SatSolver_ptr solver = SAT_SOLVER(inc);
  SatClauseGroup permanent = SatSolver_get_permanent_group(solver);
  c.add_positively(solver, permanent, Be_And(c.mgr, Bmc_Model_GetInvarAtTime(be_fsm, 0), c.at(state, 0)), true);
  int verdict = -1;
  for (int m = 1; m <= horizon && verdict < 0; ++m) {
    c.add_positively(solver, permanent, Bmc_Model_GetUnrolling(be_fsm, m - 1, m), true);
    SatClauseGroup g = SatIncSolver_create_group(inc);
    be_ptr loops = Be_Falsity(c.mgr);
    // A loop at step m may close on any earlier time: for m = 3 the disjunction covers returns to
    // 0, 1 and 2. It sits in a temporary group because the next, longer path need not satisfy it.
    for (int j = 0; j < m; ++j) loops = Be_Or(c.mgr, loops, Bmc_Tableau_GetLoopCondition(c.enc, m, j));
    c.add_positively(solver, g, loops, true);
    SatResultCode r = SatSolver_solve_all_groups(solver);
    c.check_result(r, "Bmc_Check_continuation");
    SatIncSolver_destroy_group(inc, g);
    if (r == SAT_RESULT_SATISFIABLE) {
      verdict = 1;
      break;
    }
    // With the loop group gone, only the plain unrolling is left. If even that has no model, no
    // path of m steps leaves the state, so longer ones cannot exist either. The loop query comes
    // first because finding a loop settles the question at once.
    r = SatSolver_solve_all_groups(solver);
    c.check_result(r, "Bmc_Check_continuation");
    if (r == SAT_RESULT_UNSATISFIABLE) verdict = 0;
  }
  c.destroy(inc);
  return verdict;
}

// The floor of 16 applies up to bound 7, where 2 * 8 equals it; from there the horizon grows by
// two per bound, for example 22 for bound 10.
int Bmc_Check_continuation_horizon(int bound) { return std::max(16, 2 * (bound + 1)); }

// Takes the verdict of Bmc_Check_continuation. A positive one prints nothing, zero states that the
// path cannot continue, and a negative one uses weaker wording that names the horizon. The streams
// are flushed first so that the warning lands after output already written.
void Bmc_Check_warn_continuation(StreamMgr_ptr streams, int verdict, int horizon) {
  if (verdict > 0) return;
  char text[400];
  if (verdict == 0) {
    snprintf(text, sizeof(text), "%s",
             "The counterexample found is a finite path whose last state has no infinite\n"
             "continuation (the model has deadlock states): it shows no violation on an\n"
             "infinite execution of the model.\n");
  } else {
    snprintf(text, sizeof(text),
             "The counterexample found is a finite path, and no infinite continuation of\n"
             "its last state was found within %d steps: if the model has deadlock states\n"
             "there, it shows no violation on an infinite execution of the model.\n",
             horizon);
  }
  StreamMgr_flush_streams(streams);
  StreamMgr_print_error(streams, "\n********   WARNING   ********\n%s******** END WARNING ********\n", text);
}

// The result is a conjunction of untimed literals. Variables the model leaves open are skipped
// rather than fixed to false, so the expression can cover several states; with no known value at
// all it is simply true.
be_ptr Bmc_Check_model_state(const BeFsm_ptr be_fsm, const Slist_ptr model, int time) {
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(enc);
  be_ptr state = Be_Truth(mgr);
  for (int i = BeEnc_get_first_untimed_var_index(enc, BE_VAR_TYPE_CURR); BeEnc_is_var_index_valid(enc, i);
       i = BeEnc_get_next_var_index(enc, i, BE_VAR_TYPE_CURR)) {
    const int v = Bmc_Check_model_value(be_fsm, model, i, time);
    if (v < 0) continue;
    be_ptr var = BeEnc_index_to_var(enc, i);
    state = Be_And(mgr, state, v == 1 ? var : Be_Not(mgr, var));
  }
  return state;
}

// Returns 1 only when a solver cannot be created and 0 otherwise. The verdict in the result is
// written only when a counterexample is found, so the caller must set its starting value. Without
// `increase`, max_k is the single bound tried. A solver passed in inc_solver is taken over in
// incremental mode and destroyed at the end.
int Bmc_Check_Ltl(const BeFsm_ptr be_fsm, const node_ptr neg_ltl_nnf, int max_k, int rel_loop, bool increase,
                  bool incremental, const char* solver_name, BmcCheckResult* res, int dump,
                  const char* fname_template, Prop_ptr prop, SatIncSolver_ptr inc_solver) {
  Ctx c(be_fsm, res);
  SatIncSolver_ptr inc = nullptr;
  if (incremental) {
    inc = c.own(inc_solver != nullptr ? inc_solver : Sat_CreateIncSolver(c.env, solver_name));
    if (inc == nullptr) return 1;
    // The initial states belong to every bound, so they go into the permanent group once; after
    // that only new transitions and the tableau of the current bound are added.
    c.add_positively(SAT_SOLVER(inc), SatSolver_get_permanent_group(SAT_SOLVER(inc)), Bmc_Model_GetInit0(be_fsm), true);
  }
  int unrolled = 0;
  for (int k = increase ? 0 : max_k; k <= max_k; ++k) {
    Cmd_poll_interrupt(c.env);
    const int l = Bmc_Utils_RelLoop2AbsLoop(rel_loop, k);
    if (!c.announce_bound(rel_loop, k, l)) continue;
    SatResultCode r;
    SatSolver_ptr solver;
    if (incremental) {
      solver = SAT_SOLVER(inc);
      SatClauseGroup g = SatIncSolver_create_group(inc);
      // Unrolling continues from the last bound actually built, not from k - 1, because bounds can
      // be skipped. With a loopback fixed at time 2, bounds 0 to 2 do not fit, and bound 3 adds
      // the transitions from 0 to 3 in one piece.
      if (unrolled < k) {
        c.add_positively(solver, SatSolver_get_permanent_group(solver), Bmc_Model_GetUnrolling(be_fsm, unrolled, k), true);
        unrolled = k;
      }
      be_ptr tableau = Bmc_Tableau_GetLtlTableau(be_fsm, neg_ltl_nnf, k, l);
      // The tableau is specific to this k and l, so it lives in a group destroyed after the solve.
      // The loopback labels are added with it so that model_loop can later read from the model
      // which loop was taken.
      c.add_positively(solver, g, Bmc_Utils_add_loopback_labels(c.enc, k, l, tableau), true);
      r = SatSolver_solve_all_groups(solver);
      c.check_result(r, "Bmc_GenSolveLtlInc");
      if (r == SAT_RESULT_SATISFIABLE) c.take_model(solver, k);
      else c.bound_done(k, k);
      SatIncSolver_destroy_group(inc, g);
    } else {
      be_ptr problem = Bmc_Gen_LtlProblem(be_fsm, neg_ltl_nnf, k, l);
      problem = Bmc_Utils_apply_inlining(c.mgr, problem);
      problem = Bmc_Utils_add_loopback_labels(c.enc, k, l, problem);
      // The problem file is written before the bound is solved, and the
      // solver takes the CNF written.
      Be_Cnf_ptr cnf = nullptr;
      if (dump != BMC_DUMP_NONE) {
        cnf = c.keep(Be_ConvertToCnf(c.mgr, problem, 1, c.cnf_alg));
        Bmc_Dump_WriteProblem(c.enc, cnf, prop, k, l, dump, fname_template);
      }
      // Without solving, the bound ends once its problem is written.
      if (solver_name == nullptr) {
        if (cnf != nullptr) c.drop(cnf);
        continue;
      }
      solver = c.own(Sat_CreateNonIncSolver(c.env, solver_name));
      if (solver == nullptr) {
        if (cnf != nullptr) c.drop(cnf);
        Bmc_Utils_destroy_loopback_labels(c.enc);
        return 1;
      }
      if (cnf == nullptr) cnf = c.keep(Be_ConvertToCnf(c.mgr, problem, 1, c.cnf_alg));
      c.count(cnf);
      SatSolver_add(solver, cnf, SatSolver_get_permanent_group(solver));
      SatSolver_set_polarity(solver, cnf, 1, SatSolver_get_permanent_group(solver));
      r = SatSolver_solve_all_groups(solver);
      c.check_result(r, "Bmc_GenSolveLtl");
      if (r == SAT_RESULT_SATISFIABLE) c.take_model(solver, k);
      else c.bound_done(k, k);
      c.destroy(solver);
      c.drop(cnf);
    }
    if (r == SAT_RESULT_SATISFIABLE) {
      res->verdict = BMC_VERDICT_FALSE;
      res->bound = k;
      // The model has already been copied and the labels still exist at this point; the cleanup
      // after the loop removes the labels.
      res->loop = c.model_loop(k);
      break;
    }
  }
  Bmc_Utils_destroy_loopback_labels(c.enc);
  if (inc != nullptr) c.destroy(inc);
  return 0;
}

int Bmc_Check_Sbmc(const BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, const node_ptr neg_ltl_nnf, node_ptr justice,
                   int max_k, int rel_loop, bool increase, const char* solver_name, BmcCheckResult* res, int dump,
                   const char* fname_template, Prop_ptr prop) {
  Ctx c(be_fsm, res);
  // Adds each justice condition j as G F j: for conditions p and q the result is (base & G F p) &
  // G F q, brought to negation normal form. Without justice the base is returned untouched, so it
  // must already be in that form. The filtered list is freed here, after the formula has been
  // built from its elements.
  auto formula_of = [&](node_ptr base) {
    if (justice == nullptr) return base;
    NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(c.env, ENV_NODE_MGR);
    node_ptr kept = Bmc_CheckFairnessListForPropositionalFormulae(c.env, justice);
    node_ptr formula = base;
    for (node_ptr j = kept; j != nullptr; j = cdr(j)) {
      formula = Wff_make_and(nodes, formula, Wff_make_globally(nodes, Wff_make_eventually(nodes, car(j))));
    }
    free_list(nodes, kept);
    return Wff2Nnf(c.env, formula);
  };
  // When the caller supplies formula_at_bound, the formula may change with the bound and is
  // rebuilt inside the loop; otherwise one formula serves all bounds.
  node_ptr formula = res->formula_at_bound != nullptr ? nullptr : formula_of(neg_ltl_nnf);
  // The loop variable must be in place before the first problem is generated. It is a change to
  // the shared encoding that outlives this function, which is why a failed solver creation sets
  // status and breaks out to the removal at the end instead of returning.
  sbmc_add_loop_variable(bdd_enc, be_fsm);
  node_ptr loop_var = sbmc_loop_var_name_get(c.env);
  int status = 0;
  for (int k = increase ? 0 : max_k; k <= max_k; ++k) {
    Cmd_poll_interrupt(c.env);
    const int l = Bmc_Utils_RelLoop2AbsLoop(rel_loop, k);
    if (!c.announce_bound(rel_loop, k, l)) continue;
    if (res->formula_at_bound != nullptr) formula = formula_of(res->formula_at_bound(res->on_bound_data));
    be_ptr problem = Bmc_Utils_apply_inlining(c.mgr, Bmc_Gen_SBMCProblem(be_fsm, formula, k, l));
    // The problem file of a bound is written before the bound is solved
    // (a long or stopped run keeps the files of the bounds it reached), and
    // the solver then takes the CNF written.
    Be_Cnf_ptr cnf = nullptr;
    if (dump != BMC_DUMP_NONE) {
      // The written file holds the conversion at polarity 0, while a run without a file converts
      // at polarity 1. Only the positive sign is asserted in either case, but the clause counts
      // reported for the two runs can differ.
      cnf = c.keep(Be_ConvertToCnf(c.mgr, problem, 0, c.cnf_alg));
      Bmc_Dump_WriteProblem(c.enc, cnf, prop, k, l, dump, fname_template);
    }
    if (solver_name == nullptr) {
      if (cnf != nullptr) c.drop(cnf);
      continue;
    }
    SatSolver_ptr solver = c.own(Sat_CreateNonIncSolver(c.env, solver_name));
    if (solver == nullptr) {
      if (cnf != nullptr) c.drop(cnf);
      status = 1;
      break;
    }
    if (cnf == nullptr) cnf = c.keep(Be_ConvertToCnf(c.mgr, problem, 1, c.cnf_alg));
    c.count(cnf);
    SatSolver_add(solver, cnf, SatSolver_get_permanent_group(solver));
    SatSolver_set_polarity(solver, cnf, 1, SatSolver_get_permanent_group(solver));
    const SatResultCode r = SatSolver_solve_all_groups(solver);
    // A failed solver stops the run: the loop selector goes first.
    if (r != SAT_RESULT_SATISFIABLE && r != SAT_RESULT_UNSATISFIABLE) sbmc_remove_loop_variable(bdd_enc, be_fsm);
    c.check_result(r, "Bmc_SBMCGenSolveLtl");
    if (r == SAT_RESULT_SATISFIABLE) {
      // Read the model while the loop selector's layer is still committed.
      Vector_ptr loops = (Vector_ptr)TarvoEnv_get_value(c.env, ENV_BMC_LOOPVAR);
      // The label vector is emptied before the trace is built, since in this check the loop comes
      // from the selector variable and not from loopback labels.
      if (loops != nullptr) Vector_clear(loops);
      c.take_model(solver, k);
      res->verdict = BMC_VERDICT_FALSE;
      res->bound = k;
      res->loop = -1;
      if (Bmc_Utils_IsSingleLoopback(l)) {
        res->loop = l;
      } else if (Bmc_Utils_IsAllLoopbacks(l)) {
        const int sel = BeEnc_var_to_index(c.enc, BeEnc_name_to_untimed(c.enc, loop_var));
        // With all loopbacks allowed, the selector is read at times 0 to k - 1 and the last time
        // it is true wins. If it is true at none of them, loop stays -1 and the trace is left
        // without a forced loopback.
        for (int t = 0; t < k; ++t) {
          if (Bmc_Check_model_value(be_fsm, res->model, sel, t) == 1) res->loop = t;
        }
      }
      if (res->trace != nullptr && res->loop >= 0) {
        Trace_freeze(res->trace);
        // Trace steps are counted from 1 while loop times start at 0, so a loop to time 2 marks
        // the third step.
        Trace_step_force_loopback(res->trace, Trace_ith_iter(res->trace, (unsigned)res->loop + 1));
      }
    }
    if (r != SAT_RESULT_SATISFIABLE) c.bound_done(k, k);
    c.destroy(solver);
    c.drop(cnf);
    if (r == SAT_RESULT_SATISFIABLE) break;
  }
  sbmc_remove_loop_variable(bdd_enc, be_fsm);
  return status;
}

// Proves or refutes the invariant with one solver for both base and step. The initial states sit
// in a group of their own, so the step query can leave them out while sharing the unrolling, the
// invariant hypotheses and the uniqueness constraints. If max_k is passed without an answer, the
// verdict is left as it was.
int Bmc_Check_InvarZigzag(const BeFsm_ptr be_fsm, const node_ptr invar, int max_k, const char* solver_name,
                          BmcCheckResult* res) {
  Ctx c(be_fsm, res);
  SatIncSolver_ptr inc = c.own(Sat_CreateIncSolver(c.env, solver_name));
  if (inc == nullptr) return 1;
  SatSolver_ptr s = SAT_SOLVER(inc);
  const SatClauseGroup perm = SatSolver_get_permanent_group(s);
  std::vector<be_ptr> vars = c.state_vars();
  be_ptr p = Bmc_Conv_Bexp2Be(c.enc, invar);
  SatClauseGroup init_group = SatIncSolver_create_group(inc);
  // The group list goes with the check however it ends (an error report
  // unwinds it from a solver call).
  std::unique_ptr<Olist_TAG, void (*)(Olist_ptr)> init_owner(Olist_create(), Olist_destroy);
  Olist_ptr init_list = init_owner.get();
  Olist_append(init_list, (void*)init_group);
  c.add_positively(s, init_group, Bmc_Model_GetInit0(be_fsm), true);
  for (int j = 0; j <= max_k; ++j) {
    if (c.verbose(0)) Logger_log(c.log(), "\nExtending the step to k=%d\n", j);
    SatClauseGroup g = SatIncSolver_create_group(inc);
    Be_Cnf_ptr staged = c.stage(s, g, c.at(p, j));
    // Step: no path of j+1 distinct states with P on all but the last.
    SatResultCode r = SatIncSolver_solve_without_groups(inc, init_list);
    c.check_result(r, "Bmc_GenSolveInvarZigzag");
    if (r == SAT_RESULT_UNSATISFIABLE) {
      res->verdict = BMC_VERDICT_TRUE;
      res->bound = j;
      c.drop(staged);
      SatIncSolver_destroy_group(inc, g);
      break;
    }
    // Base: a path from an initial state violating P at j.
    if (c.verbose(0)) Logger_log(c.log(), "\nExtending the base to k=%d\n", j);
    r = SatSolver_solve_all_groups(s);
    c.check_result(r, "Bmc_GenSolveInvarZigzag");
    if (r == SAT_RESULT_SATISFIABLE) {
      res->verdict = BMC_VERDICT_FALSE;
      res->bound = j;
      c.take_model(s, j);
      c.drop(staged);
      SatIncSolver_destroy_group(inc, g);
      break;
    }
    if (c.verbose(0)) Logger_log(c.log(), "No counter-example path of length %d found\n", j);
    // The group with the negation of P at j must go before P at j becomes permanent. With both
    // present the next step query would be unsatisfiable for that reason alone and would be taken
    // as a proof.
    SatIncSolver_destroy_group(inc, g);
    SatSolver_set_polarity(s, staged, 1, perm);
    c.drop(staged);
    c.add_positively(s, perm, Bmc_Model_GetUnrolling(be_fsm, j, j + 1), true);
    // Only pairs with the new state j are added, since earlier rounds added the others: j = 2
    // contributes DIFFER(0, 2) and DIFFER(1, 2), and j = 0 contributes nothing.
    for (int i = 0; i < j; ++i) c.add_positively(s, perm, c.differ(vars, i, j), true);
    c.bound_done(j, j);
  }
  SatIncSolver_destroy_group(inc, init_group);
  c.destroy(inc);
  return 0;
}

// Solves each base and step problem from scratch in its own non-incremental solver. Per bound the
// order is base, step and, on request, an extra step; the first decisive answer ends the check. A
// return of 1 means a solver could not be created.
int Bmc_Check_InvarEenSorensson(const BeFsm_ptr be_fsm, const node_ptr invar, int max_k, bool extra_step,
                                const char* solver_name, BmcCheckResult* res, int dump, const char* fname_template,
                                Prop_ptr prop) {
  Ctx c(be_fsm, res);
  OptsHandler_ptr opts = OptsHandler_of(c.env);
  Logger_ptr log = Logger_of(c.env);
  if (opt_verbose_level_gt(opts, 0)) Logger_log(log, "\nGenerating invariant problem (Een/Sorensson)\n");
  be_ptr p = Bmc_Conv_Bexp2Be(c.enc, invar);
  be_ptr init = Bmc_Model_GetInit0(be_fsm);
  std::vector<be_ptr> vars = c.state_vars();
  // Each problem file is named by the template with "_base" or "_step"
  // appended; the bound given to the file is always 1, so without "@k" in
  // the template every bound writes the same two files.
  const std::string stem = dump != BMC_DUMP_NONE && fname_template != nullptr
                               ? std::string(fname_template).substr(0, 4094)
                               : std::string();
  // Returns the solver result, keeping the model when satisfiable.
  int k = 0;
  // A satisfiable step problem (keep_model false) has its line printed
  // before its solver goes.
  auto solve = [&](be_ptr problem, bool keep_model, const char* suffix, SatResultCode* out) -> bool {
    Be_Cnf_ptr cnf = c.keep(Be_ConvertToCnf(c.mgr, Bmc_Utils_apply_inlining(c.mgr, problem), 1, c.cnf_alg));
    if (dump != BMC_DUMP_NONE) {
      Bmc_Dump_WriteProblem(c.enc, cnf, prop, 1, Bmc_Utils_GetNoLoopback(), dump, (stem + suffix).c_str());
    }
    SatSolver_ptr s = c.own(Sat_CreateNonIncSolver(c.env, solver_name));
    if (s == nullptr) {
      c.drop(cnf);
      return false;
    }
    c.count(cnf);
    SatSolver_add(s, cnf, SatSolver_get_permanent_group(s));
    SatSolver_set_polarity(s, cnf, 1, SatSolver_get_permanent_group(s));
    *out = SatSolver_solve_all_groups(s);
    c.check_result(*out, "Bmc_een_sorensson_algorithm");
    if (keep_model && *out == SAT_RESULT_SATISFIABLE) c.take_model(s, k);
    if (!keep_model && *out == SAT_RESULT_SATISFIABLE) c.bound_done(k, k);
    c.destroy(s);
    c.drop(cnf);
    return true;
  };
  for (k = 0; k <= max_k; ++k) {
    Cmd_poll_interrupt(c.env);
    if (opt_verbose_level_gt(opts, 1)) Logger_log(log, "\nBuilding the base for k=%d\n", k);
    // Base and step share this prefix. For k = 2 it says that there are transitions from 0 to 2, P
    // holds at 0 and 1, and P fails at 2. The base adds the initial states, the step adds
    // uniqueness instead.
    be_ptr prefix = Bmc_Model_GetUnrolling(be_fsm, 0, k);
    for (int i = 0; i < k; ++i) prefix = Be_And(c.mgr, prefix, c.at(p, i));
    prefix = Be_And(c.mgr, prefix, Be_Not(c.mgr, c.at(p, k)));
    SatResultCode r;
    if (!solve(Be_And(c.mgr, prefix, init), true, "_base", &r)) return 1;
    if (r == SAT_RESULT_SATISFIABLE) {
      res->verdict = BMC_VERDICT_FALSE;
      res->bound = k;
      return 0;
    }
    if (opt_verbose_level_gt(opts, 0)) Logger_log(log, "\nBuilding the step for k=%d\n", k);
    // Makes states 0 to k - 1 pairwise distinct; k = 3 gives the pairs (0,1), (0,2) and (1,2).
    // State k is left out because in the step it violates P while the earlier states satisfy it,
    // so it already differs from them.
    be_ptr uniq = Be_Truth(c.mgr);
    for (int j = 1; j < k; ++j) {
      for (int i = 0; i < j; ++i) uniq = Be_And(c.mgr, uniq, c.differ(vars, i, j));
    }
    if (!solve(Be_And(c.mgr, prefix, uniq), false, "_step", &r)) return 1;
    if (r == SAT_RESULT_UNSATISFIABLE) {
      res->verdict = BMC_VERDICT_TRUE;
      res->bound = k;
      return 0;
    }
    if (extra_step) {
      // Looks for a path of k steps that starts in an initial state and meets no further one. A
      // shortest path to a violation can be taken in this form, so if none of this length exists,
      // no violation lies beyond k, and the bases solved so far exclude the shorter ones.
      be_ptr extra = Be_And(c.mgr, Bmc_Model_GetUnrolling(be_fsm, 0, k), init);
      for (int i = 1; i <= k; ++i) extra = Be_And(c.mgr, extra, Be_Not(c.mgr, Bmc_Model_GetInitI(be_fsm, i)));
      if (!solve(Be_And(c.mgr, extra, uniq), false, "_step", &r)) return 1;
      if (r == SAT_RESULT_UNSATISFIABLE) {
        res->verdict = BMC_VERDICT_TRUE;
        res->bound = k;
        return 0;
      }
    }
  }
  return 0;
}

// Runs base and step in two separate incremental solvers, so the step never assumes the initial
// states. Strategy 1 grows the step forward in time, strategy 0 backward from a violating state.
int Bmc_Check_InvarDual(const BeFsm_ptr be_fsm, const node_ptr invar, int max_k, int strategy,
                        const char* solver_name, BmcCheckResult* res) {
  Ctx c(be_fsm, res);
  // The backward strategy is refused for models with input variables. The status is 1, the same as
  // for a solver that could not be created, and the result is left untouched.
  if (strategy == 0 && BeEnc_get_input_vars_num(c.enc) > 0) return 1;
  SatIncSolver_ptr base = c.own(Sat_CreateIncSolver(c.env, solver_name));
  if (base == nullptr) return 1;
  SatIncSolver_ptr step = c.own(Sat_CreateIncSolver(c.env, solver_name));
  if (step == nullptr) {
    c.destroy(base);
    return 1;
  }
  if (strategy != 0 && strategy != 1) Utils_unreachable_code("bmcBmcInc", __LINE__, "Bmc_GenSolveInvarDual");
  SatSolver_ptr B = SAT_SOLVER(base), S = SAT_SOLVER(step);
  const SatClauseGroup bperm = SatSolver_get_permanent_group(B), sperm = SatSolver_get_permanent_group(S);
  std::vector<be_ptr> vars = c.state_vars();
  be_ptr p = Bmc_Conv_Bexp2Be(c.enc, invar);
  c.add_positively(B, bperm, Bmc_Model_GetInit0(be_fsm), true);
  // In the backward strategy the violation stays at time 0 for the whole run, so its negation goes
  // into the permanent group. P at 0 is never asserted later, hence the CNF can be dropped at
  // once.
  if (strategy == 0) c.drop(c.stage(S, sperm, c.at(p, 0)));  // a bad state at time 0
  for (int d = 0; d <= max_k; ++d) {
    if (c.verbose(0)) Logger_log(c.log(), "\nExtending the base to k=%d\n", d);
    SatClauseGroup g = SatIncSolver_create_group(base);
    Be_Cnf_ptr staged = c.stage(B, g, c.at(p, d));
    SatResultCode r = SatSolver_solve_all_groups(B);
    c.check_result(r, "Bmc_GenSolveInvarDual");
    if (r == SAT_RESULT_SATISFIABLE) {
      res->verdict = BMC_VERDICT_FALSE;
      res->bound = d;
      c.take_model(B, d);
      c.drop(staged);
      SatIncSolver_destroy_group(base, g);
      break;
    }
    if (c.verbose(0)) Logger_log(c.log(), "No counter-example path of length %d found\n", d);
    SatIncSolver_destroy_group(base, g);
    // P at d has just been shown to hold on all paths of d steps from the initial states, so it
    // becomes a lasting fact that narrows the search at greater depths.
    SatSolver_set_polarity(B, staged, 1, bperm);
    c.drop(staged);
    c.add_positively(B, bperm, Bmc_Model_GetUnrolling(be_fsm, d, d + 1), true);
    if (c.verbose(0)) Logger_log(c.log(), "\nExtending the step to k=%d\n", d);
    if (strategy == 1) {
      c.add_positively(S, sperm, Bmc_Model_Invar_Dual_forward_unrolling(be_fsm, p, d), true);
      if (d > 0) c.add_positively(S, sperm, c.bmc_build_uniqueness(vars, 0, d), true);
      // The violating state moves with d in the forward strategy, so all clauses for P at d go
      // into a temporary group, including the defining ones. Nothing is kept for later, unlike in
      // the base.
      SatClauseGroup l = SatIncSolver_create_group(step);
      Be_Cnf_ptr cnf = c.keep(Be_ConvertToCnf(c.mgr, Bmc_Utils_apply_inlining4inc(c.mgr, c.at(p, d)), 0, c.cnf_alg));
      c.count(cnf);
      SatSolver_add(S, cnf, l);
      SatSolver_set_polarity(S, cnf, -1, l);
      c.drop(cnf);
      r = SatSolver_solve_all_groups(S);
      c.check_result(r, "Bmc_GenSolveInvarDual");
      SatIncSolver_destroy_group(step, l);
      if (r == SAT_RESULT_UNSATISFIABLE) {
        res->verdict = BMC_VERDICT_TRUE;
        res->bound = d;
        break;
      }
      c.bound_done(d, d);
    } else {
      r = SatSolver_solve_all_groups(S);
      c.check_result(r, "Bmc_GenSolveInvarDual");
      // No path with P on states 1 to d leads into a violation at state 0. A longer counterexample
      // would end in exactly such a path, and the base has excluded those of up to d steps, so the
      // invariant holds.
      if (r == SAT_RESULT_UNSATISFIABLE) {
        res->verdict = BMC_VERDICT_TRUE;
        res->bound = d;
        break;
      }
      // One step further back: state d+1 is a predecessor of state d.
      be_ptr back = BeEnc_untimed_expr_to_times(c.enc, BeFsm_get_trans(be_fsm), d + 1, d + 1, d + 1, d);
      be_ptr invar_fsm = BeFsm_get_invar(be_fsm);
      back = Be_And(c.mgr, back, Be_And(c.mgr, c.at(invar_fsm, d), c.at(invar_fsm, d + 1)));
      c.add_positively(S, sperm, back, true);
      c.add_positively(S, sperm, c.at(p, d + 1), true);
      if (d >= 2) c.add_positively(S, sperm, c.bmc_build_uniqueness(vars, 1, d + 1), true);
      c.bound_done(d, d);
    }
  }
  c.destroy(step);
  c.destroy(base);
  return 0;
}

// Searches for violations only: the verdict becomes false or stays as the caller set it. Bounds
// are handled in chunks of `step`, which must be at least 1 because b0 advances by it. For max_k =
// 10 and step = 4 the chunks cover 0-3, 4-7 and 8-10.
int Bmc_Check_InvarFalsification(const BeFsm_ptr be_fsm, const node_ptr invar, int max_k, int step,
                                 const char* solver_name, BmcCheckResult* res) {
  Ctx c(be_fsm, res);
  SatIncSolver_ptr inc = c.own(Sat_CreateIncSolver(c.env, solver_name));
  if (inc == nullptr) return 1;
  SatSolver_ptr s = SAT_SOLVER(inc);
  const SatClauseGroup perm = SatSolver_get_permanent_group(s);
  be_ptr p = Bmc_Conv_Bexp2Be(c.enc, invar);
  // A violation at time i of the chunk only needs the transitions up to i:
  // a path may stop in a deadlock state before the chunk's end.
  auto violation_up_to = [&](int b0, int i) {
    be_ptr path = Be_Truth(c.mgr);
    if (i > b0) path = Bmc_Model_GetUnrolling(be_fsm, b0, i);
    return Be_And(c.mgr, path, Be_Not(c.mgr, c.at(p, i)));
  };
  c.add_positively(s, perm, Bmc_Model_GetInit0(be_fsm), true);
  for (int b0 = 0; b0 <= max_k; b0 += step) {
    // The end is exclusive and cut to max_k + 1, so the last chunk may be shorter than the others.
    const int e = std::min(b0 + step, max_k + 1);
    if (c.verbose(0)) {
      if (step == 1) Logger_log(c.log(), "\nExtending the base to k=%d\n", b0);
      else Logger_log(c.log(), "\nExtending the base to k in [%d:%d]\n", b0, e);
    }
    // The permanent group holds the paths of b0 steps on which the
    // invariant held so far.
    SatClauseGroup g = SatIncSolver_create_group(inc);
    std::vector<Be_Cnf_ptr> chunk;
    be_ptr bad = Be_Falsity(c.mgr);
    // Working from the end lets each pass wrap the previous result. For b0 = 4 and e = 6 the first
    // pass gives !P5 and the second !P4 | (T(4, 5) & !P5), so a path violating at 4 needs no
    // successor.
    for (int i = e - 1; i >= b0; --i) {
      // Nested from the chunk's end: !P_i | (T(i, i+1) & (!P_i+1 | ...)).
      be_ptr later = i + 1 < e ? Be_And(c.mgr, Bmc_Model_GetUnrolling(be_fsm, i, i + 1), bad) : bad;
      bad = Be_Or(c.mgr, Be_Not(c.mgr, c.at(p, i)), later);
    }
    for (int i = b0; i < e; ++i) {
      // The defining clauses are permanent, but no sign of P is asserted yet. Once the chunk is
      // known to have no violation, the kept CNFs are used to assert P at each of its times; if
      // one was found they are only dropped.
      Be_Cnf_ptr cnf = c.keep(Be_ConvertToCnf(c.mgr, Bmc_Utils_apply_inlining4inc(c.mgr, c.at(p, i)), 0, c.cnf_alg));
      c.count(cnf);
      SatSolver_add(s, cnf, perm);
      chunk.push_back(cnf);
    }
    Be_Cnf_ptr dcnf = c.keep(Be_ConvertToCnf(c.mgr, Bmc_Utils_apply_inlining4inc(c.mgr, bad), 1, c.cnf_alg));
    c.count(dcnf);
    SatSolver_add(s, dcnf, g);
    SatSolver_set_polarity(s, dcnf, 1, g);
    SatResultCode r = SatSolver_solve_all_groups(s);
    c.check_result(r, "Bmc_GenSolveInvarFalsification");
    const bool found = r == SAT_RESULT_SATISFIABLE;
    if (!found && c.verbose(0)) {
      if (step == 1) Logger_log(c.log(), "No counter-example path of length %d found\n", b0);
      else Logger_log(c.log(), "No counter-example path of length between %d and %d found\n", b0, e - 1);
    }
    SatIncSolver_destroy_group(inc, g);
    c.drop(dcnf);
    if (found) {
      // The counterexample ends at the chunk's first violated bound: each
      // bound on its own, in order, until one is satisfiable (one is).
      for (int i = b0; i < e; ++i) {
        SatClauseGroup gi = SatIncSolver_create_group(inc);
        c.add_positively(s, gi, violation_up_to(b0, i), true);
        r = SatSolver_solve_all_groups(s);
        c.check_result(r, "Bmc_GenSolveInvarFalsification");
        if (r == SAT_RESULT_SATISFIABLE) {
          res->verdict = BMC_VERDICT_FALSE;
          res->bound = i;
          c.take_model(s, i);
        }
        SatIncSolver_destroy_group(inc, gi);
        if (r == SAT_RESULT_SATISFIABLE) break;
      }
    }
    for (Be_Cnf_ptr cnf : chunk) {
      if (!found) SatSolver_set_polarity(s, cnf, 1, perm);
      c.drop(cnf);
    }
    if (found) break;
    // No path reaches a violation within the chunk: its paths, with the
    // invariant on each state, extend the permanent group to bound e.
    c.add_positively(s, perm, Bmc_Model_GetUnrolling(be_fsm, b0, e), true);
    c.bound_done(b0, e - 1);
  }
  c.destroy(inc);
  return 0;
}

// Tries a single induction problem with no bound to increase. An unsatisfiable answer proves the
// invariant. A model only shows that the induction failed, possibly from an unreachable state, so
// the verdict is unknown and not false; the model is kept with bound 1 for the caller to inspect.
int Bmc_Check_InvarInduction(const BeFsm_ptr be_fsm, const node_ptr invar, const char* solver_name,
                             BmcCheckResult* res) {
  Ctx c(be_fsm, res);
  SatSolver_ptr s = c.own(Sat_CreateNonIncSolver(c.env, solver_name));
  if (s == nullptr) return 1;
  be_ptr problem = Bmc_Utils_apply_inlining(c.mgr, Bmc_Gen_InvarProblem(be_fsm, invar));
  Be_Cnf_ptr cnf = c.keep(Be_ConvertToCnf(c.mgr, problem, 1, c.cnf_alg));
  c.count(cnf);
  SatSolver_add(s, cnf, SatSolver_get_permanent_group(s));
  SatSolver_set_polarity(s, cnf, 1, SatSolver_get_permanent_group(s));
  const SatResultCode r = SatSolver_solve_all_groups(s);
  c.check_result(r, "Bmc_induction_algorithm");
  if (r == SAT_RESULT_UNSATISFIABLE) {
    res->verdict = BMC_VERDICT_TRUE;
    res->bound = 1;
  } else {
    res->verdict = BMC_VERDICT_UNKNOWN;
    res->bound = 1;
    c.take_model(s, 1);
  }
  c.destroy(s);
  c.drop(cnf);
  return 0;
}
