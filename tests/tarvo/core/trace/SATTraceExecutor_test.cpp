// Replaying and completing traces with the SAT executors on a small model,
// against the BDD executors on the same machine and against direct
// simulation: a and b boolean, c in {0, 1, 2}, i an input,
//   INIT !a & !b & c = 0
//   INVAR !(a & b & c = 2)
//   TRANS next(a) = (a xor i) & next(b) = a & next(c) = (i ? c + 1 mod 3 : c)
#include <random>
#include <string>
#include <vector>

#include "../fsm/fsm_fixture.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"
#include "tarvo/core/bmc/SATTraceExecutor.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

using Rows = std::vector<std::vector<int>>;  // (a, b, c, i); -1 leaves a value out

// Builds one model twice, as a BDD machine and as a SAT (be) machine, from the same init, invar
// and trans expressions, so a different verdict comes from the executors and not from the models.
// Tests write a run as Rows, turn it into a trace with make, and hand it to run for replay or to
// complete_with for filling gaps. The executors' output goes to t.out, which the tests drain with
// take_out between checks because messages are compared as whole strings.
struct SatExecTest : FsmFixture {
  SatExecTest() {
    Bmc_init_opt(t.env);
    a = add_bool("a");
    b = add_bool("b");
    c = add_enum("c", {t.num(0), t.num(1), t.num(2)});
    i = add_input("i");
    commit();
    ExprMgr_ptr e = t.expr();
    auto eq = [&](node_ptr x, int v) { return ExprMgr_equal(e, x, t.num(v), st); };
    h = FlatHierarchy_create(st);
    for (node_ptr v : {a, b, c, i}) FlatHierarchy_add_var(h, v);
    node_ptr init = ExprMgr_and(e, ExprMgr_and(e, ExprMgr_not(e, a), ExprMgr_not(e, b)), eq(c, 0));
    node_ptr na = ExprMgr_next(e, a, st), nb = ExprMgr_next(e, b, st), nc = ExprMgr_next(e, c, st);
    // The increment is spelled out as a case split: c = 0 gives 1, c = 1 gives 2, and the
    // remaining value 2 wraps to 0.
    node_ptr inc = ExprMgr_ite(e, eq(c, 0), t.num(1), ExprMgr_ite(e, eq(c, 1), t.num(2), t.num(0), st), st);
    node_ptr trans = ExprMgr_and(e, ExprMgr_and(e, ExprMgr_iff(e, na, ExprMgr_xor(e, a, i)), ExprMgr_iff(e, nb, a)),
                                 ExprMgr_equal(e, nc, ExprMgr_ite(e, i, inc, c, st), st));
    node_ptr invar = ExprMgr_not(e, ExprMgr_and(e, ExprMgr_and(e, a, b), eq(c, 2)));
    FlatHierarchy_set_init(h, init);
    FlatHierarchy_set_invar(h, invar);
    FlatHierarchy_set_trans(h, trans);
    builder = FsmBuilder_create(t.env);
    // The machines are built in a chain: the hierarchy feeds the sexp machine, and the BDD machine
    // is derived from that one.
    sexp = FsmBuilder_create_scalar_sexp_fsm(builder, h, FlatHierarchy_get_vars(h));
    bdd_fsm = FsmBuilder_create_bdd_fsm(builder, enc, sexp, TRANS_TYPE_MONOLITHIC);
    be_enc = BeEnc_create(st, benc);
    // The variables of the layer must be in be_enc before the formulas below are converted through
    // it.
    BaseEnc_commit_layer(BASE_ENC(be_enc), "model");
    // Each formula is first made purely boolean over enc, which removes the comparisons on the
    // three-valued c, and then converted to a be over be_enc.
    be_fsm = BeFsm_create(be_enc, Bmc_Conv_Bexp2Be(be_enc, Compile_detexpr2bexpr(enc, init)), Bmc_Conv_Bexp2Be(be_enc, Compile_detexpr2bexpr(enc, invar)),
                          Bmc_Conv_Bexp2Be(be_enc, Compile_detexpr2bexpr(enc, trans)), nullptr);
    bdd_complete = BDDCompleteTraceExecutor_create(bdd_fsm, enc);
    bdd_partial = BDDPartialTraceExecutor_create(bdd_fsm, enc);
    sat_complete = SATCompleteTraceExecutor_create(be_fsm, be_enc, enc);
    sat_partial = SATPartialTraceExecutor_create(be_fsm, be_enc, enc, false);
    // Differs from sat_partial in the last flag alone: with true, the search starts afresh from a
    // step whose state is fully known.
    sat_restart = SATPartialTraceExecutor_create(be_fsm, be_enc, enc, true);
    for (BaseTraceExecutor_ptr x : std::vector<BaseTraceExecutor_ptr>{bdd_complete, bdd_partial, sat_complete,
                                                                     sat_partial, sat_restart}) {
      BaseTraceExecutor_set_output_stream(x, t.out);
    }
  }
  // Tears down in dependency order: executors before the machines they run on, be_fsm before its
  // encoding, and the hierarchy last.
  ~SatExecTest() override {
    SATCompleteTraceExecutor_destroy(sat_complete);
    SATPartialTraceExecutor_destroy(sat_partial);
    SATPartialTraceExecutor_destroy(sat_restart);
    BDDCompleteTraceExecutor_destroy(bdd_complete);
    BDDPartialTraceExecutor_destroy(bdd_partial);
    BeFsm_destroy(be_fsm);
    BeEnc_destroy(be_enc);
    BddFsm_destroy(bdd_fsm);
    SexpFsm_destroy(sexp);
    FsmBuilder_destroy(builder);
    FlatHierarchy_destroy(h);
  }
  // Returns a new list that the caller must destroy. The order a, b, c, i is the column order of
  // Rows.
  NodeList_ptr language() {
    NodeList_ptr l = NodeList_create();
    for (node_ptr v : {a, b, c, i}) NodeList_append(l, v);
    return l;
  }
  // Column 2 is c and becomes a number node; the other columns are boolean, where a nonzero v
  // means true.
  node_ptr value(int var, int v) const { return var == 2 ? t.num(v) : (v != 0 ? T() : F()); }
  // Turns rows into a trace that the caller must destroy. A row's i is the input of the transition
  // that leads into that row, so the first row's i is dropped whatever it holds.
  Trace_ptr make(const Rows& rows) {
    NodeList_ptr l = language();
    Trace_ptr tr = Trace_create(st, "t", TRACE_TYPE_CNTEXAMPLE, l, true);
    NodeList_destroy(l);
    TraceIter s = Trace_first_iter(tr);
    const node_ptr vars[4] = {a, b, c, i};
    for (size_t r = 0; r < rows.size(); ++r) {
      // A new trace already has its first step, so n rows need n - 1 appended steps.
      if (r > 0) s = Trace_append_step(tr);
      for (int k = 0; k < 4; ++k) {
        if (rows[r][(size_t)k] < 0 || (k == 3 && r == 0)) continue;
        Trace_step_put_value(tr, s, vars[k], value(k, rows[r][(size_t)k]));
      }
    }
    return tr;
  }
  // Runs a complete executor: (steps, accepted).
  std::pair<int, bool> run(CompleteTraceExecutor_ptr x, Trace_ptr tr) {
    // A value that no test expects, so an executor that leaves the count unset shows up as a
    // mismatch.
    int n = -99;
    const bool ok = CompleteTraceExecutor_execute(x, tr, &n);
    return {n, ok};
  }
  // Asks for values of all four variables. The result is nullptr when no completion exists;
  // otherwise the caller owns a new trace and must destroy it. The count is optional.
  Trace_ptr complete_with(PartialTraceExecutor_ptr x, Trace_ptr tr, int* n = nullptr) {
    NodeList_ptr l = language();
    Trace_ptr r = PartialTraceExecutor_execute(x, tr, l, n);
    NodeList_destroy(l);
    return r;
  }
  static bool invar_ok(const std::vector<int>& s) { return !(s[0] == 1 && s[1] == 1 && s[2] == 2); }
  // The successor of (a, b, c) under input in.
  static std::vector<int> succ(const std::vector<int>& p, int in) {
    // The input is stored in the successor row, matching the layout make expects: (1, 0, 1) under
    // input 1 gives (0, 1, 2, 1). The invariant is not looked at here, so a generated run may
    // enter a forbidden state.
    return {p[0] ^ in, p[0], in != 0 ? (p[2] + 1) % 3 : p[2], in};
  }
  // Prints rows compactly for failure messages; {0, 1, 2, -1} becomes "(012-)".
  static std::string shape(const Rows& rows) {
    std::string s;
    for (auto& r : rows) {
      s += "(";
      for (int v : r) s += v < 0 ? "-" : std::to_string(v);
      s += ")";
    }
    return s;
  }
  // The given values of `rows` are those of `full`.
  void expect_agrees(Trace_ptr full, const Rows& rows, const std::string& what) {
    const node_ptr vars[4] = {a, b, c, i};
    for (size_t k = 0; k < rows.size(); ++k) {
      for (int v = 0; v < 4; ++v) {
        const int want = rows[k][(size_t)v];
        // Skips what make left out of the partial trace, including the first row's input, since
        // the completion is free to choose those values.
        if (want < 0 || (v == 3 && k == 0)) continue;
        // Trace_ith_iter counts steps from 1 while the rows count from 0.
        EXPECT_EQ(Trace_step_get_value(full, Trace_ith_iter(full, (unsigned)k + 1), vars[v]), value(v, want))
            << what << " step " << k + 1 << " var " << v;
      }
    }
  }

  node_ptr a, b, c, i;
  FlatHierarchy_ptr h;
  FsmBuilder_ptr builder;
  SexpFsm_ptr sexp;
  BddFsm_ptr bdd_fsm;
  BeEnc_ptr be_enc;
  BeFsm_ptr be_fsm;
  BDDCompleteTraceExecutor_ptr bdd_complete;
  BDDPartialTraceExecutor_ptr bdd_partial;
  SATCompleteTraceExecutor_ptr sat_complete;
  SATPartialTraceExecutor_ptr sat_partial, sat_restart;
};

TEST_F(SatExecTest, ReplayReportsWhereATraceStops) {
  // From (0, 0, 0), input 1 gives (1, 0, 1), input 0 gives (1, 1, 1) and input 1 gives (0, 1, 2):
  // four states, three transitions.
  Trace_ptr good = make({{0, 0, 0, -1}, {1, 0, 1, 1}, {1, 1, 1, 0}, {0, 1, 2, 1}});
  EXPECT_EQ(run(sat_complete, good), std::make_pair(3, true));
  EXPECT_EQ(t.take_out(), "Trace -1 execution completed successfully.\n3 steps performed.\n");

  // Step 3 does not follow step 2 (c must stay 1 without input).
  Trace_ptr broken = make({{0, 0, 0, -1}, {1, 0, 1, 1}, {1, 1, 2, 0}, {0, 1, 0, 1}});
  BaseTraceExecutor_set_verbosity(sat_complete, 1);
  // The count is the number of transitions that succeeded before the stop, so a failure in
  // transition 2, from state 2 to state 3, reports 1.
  EXPECT_EQ(run(sat_complete, broken), std::make_pair(1, false));
  EXPECT_EQ(t.take_out(), "-- executing step 1 ... ok\n-- executing step 2 ... failed!\nTrace execution failed!\n");
  EXPECT_EQ(t.take_err(), "");
  BaseTraceExecutor_set_verbosity(sat_complete, 0);

  // The transitions are right, but the last state breaks the invariant.
  Trace_ptr bad_last = make({{0, 0, 0, -1}, {1, 0, 1, 1}, {0, 1, 2, 1}, {1, 0, 0, 1}, {0, 1, 1, 1}, {1, 0, 2, 1},
                             {1, 1, 2, 0}});
  // Seven states make six transitions. The sixth, input 0 from (1, 0, 2), does lead to (1, 1, 2),
  // which INVAR forbids, so five are counted.
  EXPECT_EQ(run(sat_complete, bad_last), std::make_pair(5, false));
  EXPECT_EQ(run(bdd_complete, bad_last), std::make_pair(5, false));
  t.take_out();

  Trace_ptr not_initial = make({{0, 0, 1, -1}, {0, 0, 1, 0}});
  // A count of -1 means that even the first state was rejected, here because c = 1; 0 would mean
  // that the start was accepted.
  EXPECT_EQ(run(sat_complete, not_initial), std::make_pair(-1, false));
  EXPECT_EQ(t.take_err(), "Error: starting state is not initial state\n");
  EXPECT_EQ(t.take_out(), "Trace execution failed!\n");

  Trace_ptr single = make({{0, 0, 0, -1}});
  // Zero transitions can still be a success. The failing first transition below also reports 0, so
  // the flag is needed to tell the two apart.
  EXPECT_EQ(run(sat_complete, single), std::make_pair(0, true));
  EXPECT_EQ(t.take_err(), "Warning: trace has no transitions.\n");
  EXPECT_EQ(t.take_out(), "Trace -1 execution completed successfully.\n0 steps performed.\n");

  // The first transition already fails (c cannot change without input): no
  // transition was replayed, which the warning says before the failure.
  Trace_ptr first_fails = make({{0, 0, 0, -1}, {0, 0, 1, 0}});
  EXPECT_EQ(run(sat_complete, first_fails), std::make_pair(0, false));
  EXPECT_EQ(t.take_err(), "Warning: trace has no transitions.\n");
  EXPECT_EQ(t.take_out(), "Trace execution failed!\n");

  // Executable, but a loopback mark on a state unlike the last one.
  Trace_freeze(good);
  // State 2 is (1, 0, 1) and the last state is (0, 1, 2). The replay itself still counts three
  // steps, and it is the loopback check that turns the result to false.
  Trace_step_force_loopback(good, Trace_ith_iter(good, 2));
  t.take_err();
  EXPECT_EQ(run(sat_complete, good), std::make_pair(3, false));
  EXPECT_EQ(t.take_err(), "*** Error ***\nInconsistent loopback information found at step 2.\n");
  EXPECT_EQ(t.take_out(), "");

  // b is missing from the first state, which a complete executor refuses outright instead of
  // returning false.
  Trace_ptr gaps = make({{0, -1, 0, -1}, {1, 0, 1, 1}});
  EXPECT_TRUE(t.fails([&] { run(sat_complete, gaps); }));
  EXPECT_NE(t.take_err().find("This executor does not support partial traces."), std::string::npos);
  for (Trace_ptr tr : {good, broken, bad_last, not_initial, single, first_fails, gaps}) Trace_destroy(tr);
}

// Random runs, some with one value flipped: the SAT replay stops where
// simulation and the BDD replay stop.
TEST_F(SatExecTest, ReplayAgreesWithBddAndSimulation) {
  // The fixed seed gives the same sequence on each run, so a round number in a failure message can
  // be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    const int len = 1 + (int)(rng() % 5);
    Rows rows{{0, 0, 0, 0}};
    for (int k = 1; k <= len; ++k) rows.push_back(succ(rows.back(), (int)(rng() % 2)));
    if (round % 2 == 1) {
      const size_t r = rng() % rows.size();
      const size_t v = rng() % 4;
      // c moves on by 1 or 2 modulo 3, so it really changes; the booleans are inverted. If the
      // first row's input is picked, the trace stays the same, as neither make nor succ reads it.
      rows[r][v] = v == 2 ? (rows[r][v] + 1 + (int)(rng() % 2)) % 3 : rows[r][v] ^ 1;
    }
    // A flipped a, b or c in the first row makes the start non-initial, hence -1, and the loop
    // below is then skipped.
    int expected = (rows[0][0] == 0 && rows[0][1] == 0 && rows[0][2] == 0) ? len : -1;
    for (int k = 1; expected >= 0 && k <= len; ++k) {
      // The input is read from row k itself, the destination of the transition. If row 2 is the
      // first that differs from its successor value or breaks the invariant, the expected count is
      // 1.
      std::vector<int> want = succ(rows[(size_t)k - 1], rows[(size_t)k][3]);
      if (want != rows[(size_t)k] || !invar_ok(want)) {
        expected = k - 1;
        break;
      }
    }
    Trace_ptr tr = make(rows);
    const auto sat = run(sat_complete, tr);
    const auto bdd = run(bdd_complete, tr);
    EXPECT_EQ(sat.first, expected) << "round " << round << " " << shape(rows);
    // Acceptance means that the whole run was replayed; a stop at any earlier transition, or -1,
    // must come with false.
    EXPECT_EQ(sat.second, expected == len) << "round " << round;
    EXPECT_EQ(sat, bdd) << "round " << round << " " << shape(rows);
    Trace_destroy(tr);
    t.take_out();
    t.take_err();
  }
}

// Random partial traces: both SAT completions (with and without restart)
// succeed exactly when the BDD completion does, keep the given values, and
// their result replays on the BDD machine.
TEST_F(SatExecTest, CompletionAgreesWithBdd) {
  std::mt19937 rng(13);
  int completed = 0, restarted = 0;
  for (int round = 0; round < 80; ++round) {
    const int len = 1 + (int)(rng() % 5);
    // Half the rounds follow a real run and hide values (mostly completable),
    // half give random values.
    Rows rows{{0, 0, 0, 0}};
    for (int k = 1; k <= len; ++k) rows.push_back(succ(rows.back(), (int)(rng() % 2)));
    for (auto& r : rows) {
      for (size_t v = 0; v < 4; ++v) {
        // In odd rounds a value has a one in four chance of being redrawn, possibly to what it
        // was, and the trace may then have no completion. Hiding comes second, so a redrawn value
        // can vanish again.
        if (round % 2 == 1 && rng() % 4 == 0) r[v] = v == 2 ? (int)(rng() % 3) : (int)(rng() % 2);
        if (rng() % 2 == 0) r[v] = -1;
      }
    }
    Trace_ptr part = make(rows);
    // Serves as the reference for both SAT executors below, so it is kept until the inner loop is
    // over.
    Trace_ptr bdd = complete_with(bdd_partial, part);
    for (PartialTraceExecutor_ptr x : {PARTIAL_TRACE_EXECUTOR(sat_partial), PARTIAL_TRACE_EXECUTOR(sat_restart)}) {
      const std::string what = std::string(x == PARTIAL_TRACE_EXECUTOR(sat_restart) ? "restart" : "plain") +
                               " round " + std::to_string(round) + " " + shape(rows);
      // The restart message counted below belongs to the verbose output, so the level is raised
      // for this one call.
      BaseTraceExecutor_set_verbosity(x, 1);
      int n = -99;
      Trace_ptr full = complete_with(x, part, &n);
      const std::string out = t.take_out();
      BaseTraceExecutor_set_verbosity(x, 0);
      EXPECT_EQ(full != nullptr, bdd != nullptr) << what << "\n" << out;
      if (full == nullptr) continue;
      // Counts per executor, not per round: a round that both complete adds two.
      ++completed;
      if (out.find("-- complete state found, performing restart.\n") != std::string::npos) ++restarted;
      EXPECT_EQ(n, len) << what;
      EXPECT_EQ(Trace_get_length(full), (unsigned)len) << what;
      expect_agrees(full, rows, what);
      // Agreement with the given values is not enough, as the filled-in ones could still break a
      // transition; replaying the result checks the run as a whole.
      EXPECT_EQ(run(bdd_complete, full), std::make_pair(len, true)) << what << "\n" << t.take_err();
      Trace_destroy(full);
    }
    if (bdd != nullptr) Trace_destroy(bdd);
    Trace_destroy(part);
    t.take_out();
    t.take_err();
  }
  // The rounds must have exercised both outcomes and the restarts.
  EXPECT_GT(completed, 40);
  // Without this bound the restart path could go unused while the checks above still pass.
  EXPECT_GT(restarted, 5);
}

TEST_F(SatExecTest, CompletionMessagesAndTraceKinds) {
  // Only the input of step 2 and c of step 4 are given: c = 2 needs
  // exactly one more input among steps 3 and 4.
  Trace_ptr part = make({{-1, -1, -1, -1}, {-1, -1, -1, 1}, {-1, -1, -1, -1}, {-1, -1, 2, -1}});
  int n = 0;
  // Input at step 3 gives (0, 1, 2) and then (0, 0, 2); input at step 4 gives (1, 1, 1) and then
  // (0, 1, 2). Both are valid, so the test does not pin the values chosen.
  Trace_ptr full = complete_with(sat_partial, part, &n);
  ASSERT_NE(full, nullptr) << t.take_out();
  EXPECT_EQ(n, 3);
  EXPECT_EQ(t.take_out(), "-- Trace was successfully completed.\n");
  EXPECT_EQ(Trace_get_type(full), TRACE_TYPE_EXECUTION);
  EXPECT_STREQ(Trace_get_desc(full), "BMC Execution");
  Trace_destroy(full);

  // Every step complete: one segment per step.
  Trace_ptr every = make({{0, 0, 0, -1}, {1, 0, 1, -1}, {1, 1, 1, -1}});
  BaseTraceExecutor_set_verbosity(sat_restart, 1);
  full = complete_with(sat_restart, every, &n);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(t.take_out(),
            "-- executing step 1 ... ok\n-- complete state found, performing restart.\n"
            "-- executing step 2 ... ok\n-- complete state found, performing restart.\n"
            "-- Trace was successfully completed.\n");
  EXPECT_EQ(Trace_get_type(full), TRACE_TYPE_CNTEXAMPLE);
  EXPECT_STREQ(Trace_get_desc(full), "BMC Execution");
  // The missing inputs are forced by the states: c going from 0 to 1 needs input 1, and c staying
  // at 1 needs input 0.
  EXPECT_EQ(Trace_step_get_value(full, Trace_ith_iter(full, 2), i), T());
  EXPECT_EQ(Trace_step_get_value(full, Trace_ith_iter(full, 3), i), F());
  Trace_destroy(full);
  BaseTraceExecutor_set_verbosity(sat_restart, 0);

  // A single state: a warning, and a trace of that one state.
  Trace_ptr single = make({{-1, -1, -1, -1}});
  for (PartialTraceExecutor_ptr x : {PARTIAL_TRACE_EXECUTOR(sat_partial), PARTIAL_TRACE_EXECUTOR(sat_restart)}) {
    full = complete_with(x, single, &n);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(n, 0);
    // The length counts transitions, so a trace of one state has length 0.
    EXPECT_EQ(Trace_get_length(full), 0u);
    // Nothing was given, so this value comes from INIT.
    EXPECT_EQ(Trace_step_get_value(full, Trace_first_iter(full), c), t.num(0));
    EXPECT_EQ(t.take_err(), "Warning: trace has no transitions.\n");
    EXPECT_EQ(t.take_out(), "-- Trace was successfully completed.\n");
    Trace_destroy(full);
  }

  // Not initial, and a step that cannot be reached (b copies a).
  Trace_ptr not_initial = make({{-1, 1, -1, -1}, {-1, -1, -1, -1}});
  // b = 1 at step 4 needs a = 1 at step 3, so exactly one of the inputs at steps 2 and 3 is 1.
  // Then c is already 1 and can reach 1 or 2 at step 4, but not 0.
  Trace_ptr impossible = make({{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, 1, 0, -1}});
  // Five inputs of 1 lead from (0, 0, 0) to (1, 0, 2); a sixth transition with input 0 would give
  // the requested (1, 1, 2).
  Trace_ptr bad_last = make({{-1, -1, -1, -1}, {-1, -1, -1, 1}, {-1, -1, -1, 1}, {-1, -1, -1, 1}, {-1, -1, -1, 1},
                             {-1, -1, -1, 1}, {1, 1, 2, -1}});
  for (PartialTraceExecutor_ptr x : {PARTIAL_TRACE_EXECUTOR(sat_partial), PARTIAL_TRACE_EXECUTOR(sat_restart)}) {
    EXPECT_EQ(complete_with(x, not_initial, &n), nullptr);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(t.take_err(), "Error: starting state is not initial state\n");
    EXPECT_EQ(t.take_out(), "-- Trace could not be completed.\n");
    // Only the invariant of the last state rules the completion out.
    EXPECT_EQ(complete_with(x, bad_last, &n), nullptr);
    EXPECT_EQ(n, 5);
    // Drops the messages of the bad_last call, as the output of the next call is compared in full.
    t.take_out();
    BaseTraceExecutor_set_verbosity(x, 1);
    EXPECT_EQ(complete_with(x, impossible, &n), nullptr);
    BaseTraceExecutor_set_verbosity(x, 0);
    // The first three states can be completed on their own; the conflict appears when the values
    // of step 4 are added, so two transitions are counted.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(t.take_out(),
              "-- executing step 1 ... ok\n-- executing step 2 ... ok\n-- executing step 3 ... failed!\n"
              "-- Trace could not be completed.\n");
  }
  for (Trace_ptr tr : {part, every, single, not_initial, impossible, bad_last}) Trace_destroy(tr);
}

}  // namespace
