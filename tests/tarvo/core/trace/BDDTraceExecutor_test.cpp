// Replaying and completing traces on a small BDD machine, against direct
// simulation of the model: a and b boolean, i an input,
//   INIT !a & !b    TRANS next(a) = (a xor i) & next(b) = a
#include <random>
#include <string>
#include <vector>

#include "../fsm/fsm_fixture.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Checks the replay and the completion of traces on two tiny machines against results worked out
// by hand or by simulating plain rows of ints. Each fixture puts INIT and TRANS into a flat
// hierarchy, turns it into a scalar and then a BDD machine, and creates the executors on that. The
// first machine's tests write a trace as rows, build it with make, and pass it to run for a replay
// or to the partial executor, whose result is replayed in turn. Executors write to the fixture's
// captured streams, so a test must take that text before the next exact comparison.
struct BddExecTest : FsmFixture {
  BddExecTest() {
    a = add_bool("a");
    b = add_bool("b");
    i = add_input("i");
    commit();
    ExprMgr_ptr e = t.expr();
    h = FlatHierarchy_create(st);
    for (node_ptr v : {a, b, i}) FlatHierarchy_add_var(h, v);
    FlatHierarchy_set_init(h, ExprMgr_and(e, ExprMgr_not(e, a), ExprMgr_not(e, b)));
    node_ptr na = ExprMgr_next(e, a, st), nb = ExprMgr_next(e, b, st);
    // Each state and input have exactly one successor: a = 1, b = 0 with i = 1 leads to a = 0, b =
    // 1. The random tests rely on this, since an input sequence then fixes the whole run.
    FlatHierarchy_set_trans(h, ExprMgr_and(e, ExprMgr_iff(e, na, ExprMgr_xor(e, a, i)), ExprMgr_iff(e, nb, a)));
    builder = FsmBuilder_create(t.env);
    sexp = FsmBuilder_create_scalar_sexp_fsm(builder, h, FlatHierarchy_get_vars(h));
    fsm = FsmBuilder_create_bdd_fsm(builder, enc, sexp, TRANS_TYPE_MONOLITHIC);
    complete = BDDCompleteTraceExecutor_create(fsm, enc);
    partial = BDDPartialTraceExecutor_create(fsm, enc);
    BaseTraceExecutor_set_output_stream(complete, t.out);
    BaseTraceExecutor_set_output_stream(partial, t.out);
  }
  ~BddExecTest() override {
    // The executors go before the machine they were created on, and the rest follows in reverse
    // order of creation.
    BDDCompleteTraceExecutor_destroy(complete);
    BDDPartialTraceExecutor_destroy(partial);
    BddFsm_destroy(fsm);
    SexpFsm_destroy(sexp);
    FsmBuilder_destroy(builder);
    FlatHierarchy_destroy(h);
  }
  // The caller owns the list and destroys it.
  NodeList_ptr language() {
    NodeList_ptr l = NodeList_create();
    for (node_ptr v : {a, b, i}) NodeList_append(l, v);
    return l;
  }
  // Rows (a, b, i); -1 leaves a value out; i of the first row is ignored.
  Trace_ptr make(const std::vector<std::vector<int>>& rows) {
    NodeList_ptr l = language();
    Trace_ptr tr = Trace_create(st, "t", TRACE_TYPE_CNTEXAMPLE, l, true);
    NodeList_destroy(l);
    TraceIter s = Trace_first_iter(tr);
    for (size_t r = 0; r < rows.size(); ++r) {
      // A new trace already has its first step, so n rows append n - 1 steps and give n - 1
      // transitions.
      if (r > 0) s = Trace_append_step(tr);
      const node_ptr vars[3] = {a, b, i};
      for (int k = 0; k < 3; ++k) {
        // The input in row r belongs to the transition from row r - 1 into row r, so the first row
        // has no place for one.
        if (rows[r][(size_t)k] < 0 || (k == 2 && r == 0)) continue;
        Trace_step_put_value(tr, s, vars[k], rows[r][(size_t)k] != 0 ? T() : F());
      }
    }
    return tr;
  }
  int run(Trace_ptr tr) {
    // No test expects -99, so a call that leaves the count unset cannot pass for a real result
    // such as -1 or 0.
    int n = -99;
    last_ok = CompleteTraceExecutor_execute(complete, tr, &n);
    return n;
  }
  node_ptr a, b, i;
  FlatHierarchy_ptr h;
  FsmBuilder_ptr builder;
  SexpFsm_ptr sexp;
  BddFsm_ptr fsm;
  BDDCompleteTraceExecutor_ptr complete;
  BDDPartialTraceExecutor_ptr partial;
  // Verdict of the latest run. The count alone is not enough: a trace with a bad loopback performs
  // all its steps and is still rejected.
  bool last_ok = false;
};

TEST_F(BddExecTest, ReplaySaysWhereATraceStops) {
  // From (0,0), input 1 gives (1,0), input 0 gives (1,1) and input 1 gives (0,1), so all three
  // transitions hold.
  Trace_ptr good = make({{0, 0, -1}, {1, 0, 1}, {1, 1, 0}, {0, 1, 1}});
  EXPECT_EQ(run(good), 3);
  EXPECT_TRUE(last_ok);
  EXPECT_EQ(t.take_out(), "Trace -1 execution completed successfully.\n3 steps performed.\n");

  // From (1,0) with input 0 the machine must go to (1,1); the third row says (0,1), so only the
  // first transition counts.
  Trace_ptr broken = make({{0, 0, -1}, {1, 0, 1}, {0, 1, 0}, {0, 1, 1}});
  BaseTraceExecutor_set_verbosity(complete, 1);
  EXPECT_EQ(run(broken), 1);
  EXPECT_FALSE(last_ok);
  EXPECT_EQ(t.take_out(), "-- executing step 1 ... done\n-- executing step 2 ... failed!\nTrace execution failed!\n");
  // Back to silent stepping, because the exact outputs compared below have no lines per step.
  BaseTraceExecutor_set_verbosity(complete, 0);

  // A rejected start counts as -1, which keeps it apart from the 0 of an accepted trace without
  // transitions.
  Trace_ptr not_initial = make({{1, 0, -1}, {1, 0, 0}});
  EXPECT_EQ(run(not_initial), -1);
  EXPECT_EQ(t.take_err(), "Error: starting state is not initial state.\n");
  EXPECT_EQ(t.take_out(), "Trace execution failed!\n");
  // A single rejected state: the error, the missing transitions, the failure.
  Trace_ptr single_not_initial = make({{1, 0, -1}});
  EXPECT_EQ(run(single_not_initial), -1);
  EXPECT_EQ(t.take_err(), "Error: starting state is not initial state.\nWarning: trace has no transitions.\n");
  EXPECT_EQ(t.take_out(), "Trace execution failed!\n");

  Trace_ptr single = make({{0, 0, -1}});
  EXPECT_EQ(run(single), 0);
  EXPECT_TRUE(last_ok);
  EXPECT_EQ(t.take_err(), "Warning: trace has no transitions.\n");
  EXPECT_EQ(t.take_out(), "Trace -1 execution completed successfully.\n0 steps performed.\n");

  // Executable, but a loopback mark on a state unlike the last one.
  Trace_freeze(good);
  // Step 2 is (1,0) and the last state is (0,1), so the mark claims a loop the states do not
  // close. The transitions still hold, hence the full count of 3 with a failing verdict.
  Trace_step_force_loopback(good, Trace_ith_iter(good, 2));
  // Drops whatever was written before the replay, so that the comparison below sees the executor's
  // message alone.
  t.take_err();
  EXPECT_EQ(run(good), 3);
  EXPECT_FALSE(last_ok);
  EXPECT_EQ(t.take_err(), "*** Error ***\nInconsistent loopback information found at step 2.\n");
  EXPECT_EQ(t.take_out(), "");

  // The value of b is missing in the first state. INIT would allow only 0 there, but the complete
  // executor refuses the trace instead of deducing it.
  Trace_ptr gaps = make({{0, -1, -1}, {1, 0, 1}});
  EXPECT_TRUE(t.fails([&] { run(gaps); }));
  EXPECT_NE(t.take_err().find("This executor does not support partial traces."), std::string::npos);
  for (Trace_ptr tr : {good, broken, not_initial, single, gaps}) Trace_destroy(tr);
}

// Random runs, some with one value flipped: the replay accepts exactly the
// traces that simulation of the model accepts, and stops where it stops.
TEST_F(BddExecTest, ReplayAgreesWithSimulation) {
  // The fixed seed makes every run of the test use the same traces.
  std::mt19937 rng(5);
  for (int round = 0; round < 60; ++round) {
    const int len = 1 + (int)(rng() % 5);
    std::vector<std::vector<int>> rows{{0, 0, 0}};
    for (int k = 1; k <= len; ++k) {
      const int in = (int)(rng() % 2);
      const std::vector<int>& p = rows.back();
      // The new row is built from p before push_back can reallocate rows and invalidate the
      // reference; p is not used after that.
      rows.push_back({p[0] ^ in, p[0], in});
    }
    if (round % 2 == 1) {
      const size_t r = rng() % rows.size();
      // Flips a or b, not the input. As the row before and the input determine both, a flip in row
      // r breaks the transition into it: r = 2 leaves 1 good step, and r = 0 spoils the initial
      // state and gives -1.
      rows[r][rng() % 2] ^= 1;
    }
    // Simulation: the first step that does not follow.
    int expected = (rows[0][0] == 0 && rows[0][1] == 0) ? len : -1;
    for (int k = 1; expected >= 0 && k <= len; ++k) {
      const std::vector<int>& p = rows[(size_t)k - 1];
      const std::vector<int>& q = rows[(size_t)k];
      if (q[0] != (p[0] ^ q[2]) || q[1] != p[0]) {
        // Transition k is the first to fail, so k - 1 were performed.
        expected = k - 1;
        break;
      }
    }
    Trace_ptr tr = make(rows);
    std::string shape;
    for (auto& r : rows) shape += "(" + std::to_string(r[0]) + std::to_string(r[1]) + std::to_string(r[2]) + ")";
    EXPECT_EQ(run(tr), expected) << "round " << round << " " << shape;
    EXPECT_EQ(last_ok, expected == len) << "round " << round;
    Trace_destroy(tr);
    t.take_out();
    t.take_err();
  }
}

// Random partial traces: a completion exists exactly when some run of the
// model (one per input sequence) agrees with the given values, and the
// completion found agrees with them and replays.
TEST_F(BddExecTest, CompletionAgreesWithEnumeration) {
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    // At most 4 transitions, so the enumeration below tries no more than 16 input sequences.
    const int len = 1 + (int)(rng() % 4);
    std::vector<std::vector<int>> rows((size_t)len + 1, std::vector<int>(3, -1));
    // About one value in three is given. An input drawn for the first row has no effect: make
    // skips it and the checks below ignore it.
    for (auto& r : rows)
      for (int& v : r) v = rng() % 3 == 0 ? (int)(rng() % 2) : -1;
    bool exists = false;
    // Bit k - 1 of seq is the input into step k: with len = 3, seq = 5 stands for the inputs 1, 0,
    // 1.
    for (int seq = 0; seq < (1 << len) && !exists; ++seq) {
      int pa = 0, pb = 0;
      // The run starts at (0,0), so only a given 1 contradicts it; 0 and -1 both agree.
      bool ok = rows[0][0] != 1 && rows[0][1] != 1;
      for (int k = 1; ok && k <= len; ++k) {
        const int in = (seq >> (k - 1)) & 1;
        // Both new values come from the old a, so pa may be overwritten only after the comparison.
        const int na = pa ^ in, nb = pa;
        const std::vector<int>& r = rows[(size_t)k];
        ok = (r[0] < 0 || r[0] == na) && (r[1] < 0 || r[1] == nb) && (r[2] < 0 || r[2] == in);
        pa = na;
        pb = nb;
      }
      (void)pb;
      exists = ok;
    }
    Trace_ptr part = make(rows);
    NodeList_ptr lang = language();
    Trace_ptr full = PartialTraceExecutor_execute(partial, part, lang, nullptr);
    NodeList_destroy(lang);
    std::string shape;
    for (auto& r : rows) shape += "(" + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + ")";
    EXPECT_EQ(full != nullptr, exists) << "round " << round << " " << shape << " " << t.take_out();
    if (full != nullptr) {
      // The complete executor refuses gaps, so this replay also shows that the completion filled
      // in every value it needs.
      EXPECT_EQ(run(full), len) << "round " << round;
      EXPECT_TRUE(last_ok);
      const node_ptr vars[3] = {a, b, i};
      for (int k = 0; k <= len; ++k) {
        for (int v = 0; v < 3; ++v) {
          const int want = rows[(size_t)k][(size_t)v];
          if (want < 0 || (v == 2 && k == 0)) continue;
          // Steps are numbered from 1 and rows from 0, hence k + 1.
          EXPECT_EQ(Trace_step_get_value(full, Trace_ith_iter(full, (unsigned)k + 1), vars[v]), want ? T() : F())
              << "round " << round;
        }
      }
      Trace_destroy(full);
    }
    Trace_destroy(part);
    t.take_out();
    t.take_err();
  }
}

TEST_F(BddExecTest, CompletionFillsTheGapsConsistently) {
  // Only a few values given: a at step 3 and the input at step 2.
  Trace_ptr part = make({{-1, -1, -1}, {-1, -1, 1}, {1, -1, -1}, {-1, 1, -1}});
  NodeList_ptr lang = language();
  int n = 0;
  // Input 1 makes a TRUE at step 2, so the input at step 3 must be FALSE to keep a TRUE there, and
  // b at step 4 then copies it. Only the last input, and with it the last a, stays open.
  Trace_ptr full = PartialTraceExecutor_execute(partial, part, lang, &n);
  NodeList_destroy(lang);
  ASSERT_NE(full, nullptr) << t.take_out();
  EXPECT_EQ(n, 3);
  EXPECT_EQ(t.take_out(), "-- Trace was successfully completed.\n");
  // The completion is a new trace with its own type and description, not those of the partial
  // trace.
  EXPECT_EQ(Trace_get_type(full), TRACE_TYPE_EXECUTION);
  EXPECT_STREQ(Trace_get_desc(full), "BDD Execution");
  EXPECT_EQ(Trace_step_get_value(full, Trace_ith_iter(full, 2), i), T());
  EXPECT_EQ(Trace_step_get_value(full, Trace_ith_iter(full, 3), a), T());
  EXPECT_EQ(Trace_step_get_value(full, Trace_ith_iter(full, 4), b), T());
  // The completion is a real execution.
  EXPECT_EQ(run(full), 3);
  EXPECT_TRUE(last_ok);
  t.take_out();
  Trace_destroy(full);
  // b at step 2 must be FALSE (it copies a of step 1): no completion.
  Trace_ptr impossible = make({{-1, -1, -1}, {-1, 1, -1}});
  lang = language();
  EXPECT_EQ(PartialTraceExecutor_execute(partial, impossible, lang, &n), nullptr);
  NodeList_destroy(lang);
  // The 3 from the first completion is overwritten: the only transition cannot be taken, so no
  // step counts.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(t.take_out(), "-- Trace could not be completed.\n");
  Trace_destroy(impossible);
  Trace_destroy(part);
}

// An input the state does not depend on: INIT !a, TRANS next(a) = !a, j free.
// Every input leads from each state to its successor, so the completion must
// pick the input the partial trace gives, not just any input of the step.
struct BddFreeInputTest : FsmFixture {
  BddFreeInputTest() {
    a = add_bool("a");
    j = add_input("j");
    commit();
    ExprMgr_ptr e = t.expr();
    h = FlatHierarchy_create(st);
    for (node_ptr v : {a, j}) FlatHierarchy_add_var(h, v);
    FlatHierarchy_set_init(h, ExprMgr_not(e, a));
    FlatHierarchy_set_trans(h, ExprMgr_iff(e, ExprMgr_next(e, a, st), ExprMgr_not(e, a)));
    builder = FsmBuilder_create(t.env);
    sexp = FsmBuilder_create_scalar_sexp_fsm(builder, h, FlatHierarchy_get_vars(h));
    fsm = FsmBuilder_create_bdd_fsm(builder, enc, sexp, TRANS_TYPE_MONOLITHIC);
    partial = BDDPartialTraceExecutor_create(fsm, enc);
    BaseTraceExecutor_set_output_stream(partial, t.out);
  }
  ~BddFreeInputTest() override {
    BDDPartialTraceExecutor_destroy(partial);
    BddFsm_destroy(fsm);
    SexpFsm_destroy(sexp);
    FsmBuilder_destroy(builder);
    FlatHierarchy_destroy(h);
  }
  node_ptr a, j;
  FlatHierarchy_ptr h;
  FsmBuilder_ptr builder;
  SexpFsm_ptr sexp;
  BddFsm_ptr fsm;
  BDDPartialTraceExecutor_ptr partial;
};

TEST_F(BddFreeInputTest, CompletionKeepsTheGivenInputs) {
  ExprMgr_ptr e = t.expr();
  // Both values are tried, because an executor that picked the same j regardless of the trace
  // would pass for one of them.
  for (const bool given : {false, true}) {
    NodeList_ptr lang = NodeList_create();
    NodeList_append(lang, a);
    NodeList_append(lang, j);
    Trace_ptr part = Trace_create(st, nullptr, TRACE_TYPE_UNSPECIFIED, lang, true);
    TraceIter s2 = Trace_append_step(part);
    Trace_step_put_value(part, s2, j, given ? ExprMgr_true(e) : ExprMgr_false(e));
    Trace_ptr full = PartialTraceExecutor_execute(partial, part, lang, nullptr);
    // The list serves both as the partial trace's variables and as the language of the completion,
    // so it must live until the executor returns.
    NodeList_destroy(lang);
    ASSERT_NE(full, nullptr) << t.take_out();
    EXPECT_EQ(Trace_step_get_value(full, Trace_ith_iter(full, 2), j), given ? ExprMgr_true(e) : ExprMgr_false(e))
        << "given j = " << given;
    Trace_destroy(full);
    Trace_destroy(part);
    t.take_out();
    t.take_err();
  }
}

}  // namespace
