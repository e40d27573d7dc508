// SMT BMC by interpolation on small infinite-state models: verdicts against
// an explicit bounded search and the incremental falsification, every
// counterexample replayed by the SMT executor, every invariant found by the
// reached-states algorithm checked inductive by z3 on the printed SMT-LIB.
#include <gtest/gtest.h>
#include "campaign.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

// Pairs an SMV model with a C++ copy of the same machine, so that a verdict on the text can be
// judged by enumerating states of the copy. A state is a vector of doubles in a fixed variable
// order shared by init, step and the predicates in props: for the guarded accumulator s[0] is x
// and s[1] is y. The step function fills the successor and returns false when the model forbids
// that transition. A change to smv or to a property's text needs the same change in its C++
// counterpart, or two different machines get compared.
struct System {
  const char* name;
  const char* smv;
  std::vector<std::vector<double>> init;
  std::vector<double> inputs;
  std::function<bool(const std::vector<double>&, double, std::vector<double>&)> step;
  std::vector<std::pair<const char*, std::function<bool(const std::vector<double>&)>>> props;
};

// Breadth-first search in layers: returns the smallest depth at which a reachable state breaks p,
// 0 for an initial state, and -1 when none does within k steps. The -1 says nothing about deeper
// states. If no transition is allowed, the frontier becomes empty and the loop runs out to -1.
int shortest_violation(const System& m, const std::function<bool(const std::vector<double>&)>& p, int k)
{
  std::vector<std::vector<double>> frontier = m.init;
  for (int d = 0; d <= k; ++d) {
    // The whole layer is tested before it is expanded, so the first hit is at the shortest depth.
    for (const auto& s : frontier) {
      if (!p(s)) return d;
    }
    std::vector<std::vector<double>> next;
    for (const auto& s : frontier) {
      for (double i : m.inputs) {
        std::vector<double> n;
        if (m.step(s, i, n)) {
          bool seen = false;
          // Duplicates are dropped within one layer only. A state met again at a later depth is
          // expanded again, which costs time but cannot change the first depth found. Without this
          // test, three inputs would give 3^14 = 4782969 vectors at depth 14.
          for (const auto& o : next) seen = seen || o == n;
          if (!seen) next.push_back(n);
        }
      }
    }
    frontier.swap(next);
  }
  return -1;
}

const std::vector<System>& systems()
{
  static const std::vector<System> all = {
      {"counter with reset",
       "MODULE main\nVAR x : integer;\nIVAR i : 0..2;\nASSIGN init(x) := 0;\n"
       "next(x) := case x >= 5 : 0; TRUE : x + i; esac;\n",
       {{0}}, {0, 1, 2},
       [](const std::vector<double>& s, double i, std::vector<double>& n) {
         // The reset looks at the old value, so x can still go from 4 to 6: the path 0, 2, 4, 6
         // breaks x < 6 after three steps, while x <= 6 holds.
         n = {s[0] >= 5 ? 0 : s[0] + i};
         return true;
       },
       {{"x < 6", [](const std::vector<double>& s) { return s[0] < 6; }},
        {"x <= 6", [](const std::vector<double>& s) { return s[0] <= 6; }},
        {"x >= 0", [](const std::vector<double>& s) { return s[0] >= 0; }}}},
      {"guarded accumulator",
       "MODULE main\nVAR x : integer; y : integer;\nIVAR i : 0..2;\nASSIGN init(x) := 0; init(y) := 10;\n"
       "next(x) := case x < y : x + i; TRUE : x; esac;\nnext(y) := case i = 0 : y - 1; TRUE : y; esac;\n",
       {{0, 10}}, {0, 1, 2},
       [](const std::vector<double>& s, double i, std::vector<double>& n) {
         // Both components are computed from the old state, as the two next() assignments are.
         // Five inputs of 2 and one of 0 give x = 10, y = 9 and break the first property at step
         // 6; a second 0 brings y to 8 and breaks x <= y + 1 at step 7.
         n = {s[0] < s[1] ? s[0] + i : s[0], i == 0 ? s[1] - 1 : s[1]};
         return true;
       },
       {{"x <= y | x = 4", [](const std::vector<double>& s) { return s[0] <= s[1] || s[0] == 4; }},
        {"y <= 10", [](const std::vector<double>& s) { return s[1] <= 10; }},
        {"x <= y + 1", [](const std::vector<double>& s) { return s[0] <= s[1] + 1; }}}},
      {"real halving",
       "MODULE main\nVAR r : real;\nIVAR i : 0..2;\nASSIGN init(r) := 0;\nnext(r) := r / 2 + i;\n",
       {{0}}, {0, 1, 2},
       [](const std::vector<double>& s, double i, std::vector<double>& n) {
         // With input 2 throughout, r runs 0, 2, 3, 3.5, so r <= 3 breaks at step 3. These
         // halvings are exact in binary doubles, which the equality test in the search relies on.
         n = {s[0] / 2 + i};
         return true;
       },
       {{"r <= 3", [](const std::vector<double>& s) { return s[0] <= 3; }},
        {"r >= 0", [](const std::vector<double>& s) { return s[0] >= 0; }}}},
      {"two counters and a constraint",
       "MODULE main\nVAR a : integer; b : integer;\nIVAR i : 0..1;\nASSIGN init(a) := 0; init(b) := 0;\n"
       "next(a) := a + i; next(b) := b + 1 - i;\nTRANS next(a) <= next(b) + 1;\n",
       {{0, 0}}, {0, 1},
       [](const std::vector<double>& s, double i, std::vector<double>& n) {
         n = {s[0] + i, s[1] + 1 - i};
         // Stands for the TRANS line. Exactly one counter grows per step, and a move from (1, 0)
         // to (2, 0) is refused because 2 > 0 + 1; without the refusal a - b could reach 3 and two
         // of the properties below would fail.
         return n[0] <= n[1] + 1;
       },
       {{"a - b != 3", [](const std::vector<double>& s) { return s[0] - s[1] != 3; }},
        {"a - b <= 1", [](const std::vector<double>& s) { return s[0] - s[1] <= 1; }},
        {"b - a < 4", [](const std::vector<double>& s) { return s[1] - s[0] < 4; }}}},
      {"word counter",
       "MODULE main\nVAR w : unsigned word[4];\nIVAR i : 0..1;\nASSIGN init(w) := 0ud4_5;\n"
       "next(w) := case w < 0ud4_10 : w + 0ud4_1; TRUE : 0ud4_0; esac;\n",
       {{5}}, {0},
       [](const std::vector<double>& s, double, std::vector<double>& n) {
         // The input is ignored because next(w) does not read i, so one entry in inputs is enough.
         // From 5 the counter reaches 9 after four steps, which breaks w < 0ud4_9.
         n = {s[0] < 10 ? s[0] + 1 : 0};
         return true;
       },
       {{"w <= 0ud4_10", [](const std::vector<double>& s) { return s[0] <= 10; }},
        {"w < 0ud4_9", [](const std::vector<double>& s) { return s[0] < 9; }}}},
  };
  return all;
}

// Builds an invariant property from text and marks it unchecked, so that a status read later comes
// from the run under test. The result may be null; otherwise the caller releases it with
// Prop_destroy.
Prop_ptr invariant(const Model& m, const char* text)
{
  Prop_ptr p = Prop_create_from_string(m.env, text, Prop_Invar);
  if (p != nullptr) Prop_set_status(p, Prop_Unchecked);
  return p;
}

// z3's answer on "Init or Q is not inductive, or it leaves P": unsat when
// Init | Q is an inductive invariant that implies P.
std::string z3_on_invariant(const Model& m, node_ptr init_untimed, node_ptr q, node_ptr p)
{
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  SymbTable_ptr st = m.st();
  SexpFsm_ptr fsm = m.fsm();
  // The initial states are joined to q because q need not contain them. With the union the base
  // case holds by construction, and only the step and the implication of p are left to ask about.
  node_ptr inv = ExprMgr_or(x, init_untimed, q);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  // One transition without the initial condition: the step must be checked from any state of the
  // invariant, not just from an initial one.
  node_ptr path = TruxBmc_Model_GetPathNoInit(enc, fsm, 1);
  node_ptr inv0 = ExprMgr_attime(x, inv, 0, st);
  node_ptr inv1 = ExprMgr_attime(x, inv, 1, st);
  // Two ways to fail, joined by or: a transition leaves the invariant, or a state of it that
  // satisfies the model's INVAR constraints at time 0 breaks p. A single unsat therefore settles
  // both.
  node_ptr bad = ExprMgr_or(x, ExprMgr_and(x, ExprMgr_and(x, inv0, path), ExprMgr_not(x, inv1)),
                            ExprMgr_and(x, ExprMgr_and(x, inv0, TruxBmc_Model_GetInvarAtTime(enc, fsm, 0)),
                                        ExprMgr_not(x, ExprMgr_attime(x, p, 0, st))));
  trux_env s = TruxEnc_get_environment(enc);
  char* text = trux_to_smtlib2(s, TruxEnc_expr_to_term(enc, bad));
  std::string smt = text != nullptr ? text : "";
  trux_free(text);
  TruxEnc_destroy(enc);
  // z3 prints a verdict only when asked for one, so the command is added when the printed text
  // lacks it.
  if (smt.find("(check-sat)") == std::string::npos) smt += "\n(check-sat)\n";
  return trux_test::z3_answer(smt);
}

// The SMT IC3 verdict (with its implicit abstraction), Unchecked when it
// gives none.
PropStatus ic3_verdict(const System& sys, const char* text)
{
  // A model of its own keeps this run's properties and output apart from those of the
  // interpolation runs it is compared with.
  Model m(sys.smv);
  Prop_ptr p = invariant(m, text);
  Ic3TruxOpts o;
  Ic3_truxic3_opts_init_invar(&o, m.env);
  o.counterexample = false;
  o.use_abstraction = true;
  const int r = Ic3_smt_check_invar_property(m.env, p, &o, nullptr, nullptr);
  // A nonzero return is mapped to Prop_Unchecked whatever status the property holds, and the
  // callers then skip the comparison.
  const PropStatus status = r == 0 ? Prop_get_status(p) : Prop_Unchecked;
  Prop_destroy(p);
  return status;
}

TEST(TruxBmcItp, AgreesWithExplicitSearchAndProofsCheckByZ3)
{
  int checks = 0, proofs = 0, refuted = 0, rechecked = 0, ic3_compared = 0;
  for (const System& sys : systems()) {
    for (const auto& [text, holds] : sys.props) {
      // The search goes to depth 14, well past the BMC bound of 6, so a proof of a property that
      // fails at depths 7 to 14 is caught as well.
      const int expected = shortest_violation(sys, holds, 14);
      const PropStatus ic3 = ic3_verdict(sys, text);
      // 6 selects the interpolation sequence and 7 the reached-states algorithm. Each gets a fresh
      // model, so traces and output do not mix.
      for (unsigned algorithm : {6u, 7u}) {
        Model m(sys.smv);
        ASSERT_TRUE(m.ok) << sys.name;
        Prop_ptr p = invariant(m, text);
        ASSERT_NE(p, nullptr) << text;
        const int k = 6;
        ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, k, 1, algorithm, true, false, false, 0, nullptr), 0) << sys.name << ": " << text << "\n" << m.take_err();
        const std::string out = m.take_out();
        ++checks;
        const PropStatus status = Prop_get_status(p);
        // A violation within the bound must be found. One at depths 7 to 14 may be found or left
        // open but must not be proved away, as for x <= y + 1, which fails first at 7. With no
        // violation known, only a refutation is wrong.
        if (expected >= 0 && expected <= 6) {
          ASSERT_EQ(status, Prop_False) << sys.name << ": " << text << " algorithm " << algorithm << "\n" << out;
        } else if (expected >= 0) {
          EXPECT_NE(status, Prop_True) << sys.name << ": " << text;
        } else {
          EXPECT_NE(status, Prop_False) << sys.name << ": " << text << "\n" << out;
        }
        if (ic3 != Prop_Unchecked && status != Prop_Unchecked) {
          EXPECT_EQ(status, ic3) << sys.name << ": " << text << " algorithm " << algorithm << " against SMT IC3";
          ++ic3_compared;
        }
        if (status == Prop_True) {
          ++proofs;
          EXPECT_NE(out.find("is true.\n"), std::string::npos) << out;
        }
        if (status == Prop_False) {
          ++refuted;
          ASSERT_GE(Prop_get_trace(p), 1) << out;
          // Property trace numbers start at 1 while the manager's index starts at 0.
          Trace_ptr t = TraceMgr_get_trace_at_index(m.traces(), Prop_get_trace(p) - 1);
          // The length counts steps, not states, and must equal the shortest depth: 3 for the path
          // 0, 2, 4, 6.
          EXPECT_EQ((int)Trace_get_length(t), expected) << sys.name << ": " << text << " algorithm " << algorithm;
          TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
          SMTCompleteTraceExecutor_ptr exec = SMTCompleteTraceExecutor_create(m.fsm(), enc);
          // No expected depth can be -2, so an executor that leaves the count unwritten fails the
          // comparison below.
          int steps = -2;
          EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), t, &steps)) << sys.name << ": " << text;
          EXPECT_EQ(steps, expected);
          SMTCompleteTraceExecutor_destroy(exec);
          TruxEnc_destroy(enc);
        }
        Prop_destroy(p);
        // The status was copied before the property was destroyed. Only proofs by the
        // reached-states algorithm go on to the invariant check.
        if (algorithm != 7 || status != Prop_True) continue;
        // The invariant of the proof, checked by z3.
        Prop_ptr q = invariant(m, text);
        TruxEnc_ptr enc = trux_bmc_new_encoder_ext(m.bdd(), true, nullptr);
        node_ptr found = nullptr;
        // The check entry used above returns no invariant, so the proof is run again through the
        // solving function, which hands it back in found.
        ASSERT_EQ(TruxBmc_SolveInvar_interpolants_proof(m.env, enc, q, k, &found, true), 0);
        TruxEnc_destroy(enc);
        ASSERT_EQ(Prop_get_status(q), Prop_True);
        ASSERT_NE(found, nullptr);
        SymbTable_ptr st = m.st();
        node_ptr pf = Compile_FlattenSexp(st, Prop_get_expr_core(q), nullptr);
        const std::string answer = z3_on_invariant(m, SexpFsm_get_init(m.fsm()), found, pf);
        EXPECT_EQ(answer, "unsat") << sys.name << ": " << text << " invariant " << m.print(found);
        ++rechecked;
        Prop_destroy(q);
      }
    }
  }
  // Thirteen properties, each run with two algorithms.
  EXPECT_EQ(checks, 26);
  // Unchecked is accepted for the properties that hold, so this floor keeps a run that proves
  // little from passing: at least 9 of the 14 possible proofs are required.
  EXPECT_GT(proofs, 8);
  EXPECT_GT(refuted, 6);
  printf("[interpolation] %d checks, %d proofs (%d invariants re-checked by z3), %d counterexamples, %d verdicts compared "
         "with SMT IC3\n",
         checks, proofs, rechecked, refuted, ic3_compared);
}

// Generated models: two integer accumulators with guarded updates and a
// random linear invariant; verdicts of both interpolation algorithms
// against the explicit search (violations up to the bound, none found to
// depth 14 for proofs) and SMT IC3, every trace replayed, every invariant
// of a reached-states proof re-checked by z3.
TEST(TruxBmcItp, GeneratedAccumulatorsAgree)
{
  std::mt19937 rng(11);
  // Drawing by remainder from a fixed seed gives the same models with any standard library, which
  // std::uniform_int_distribution does not promise.
  auto pick = [&](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
  int checks = 0, proofs = 0, refuted = 0, rechecked = 0, ic3_compared = 0;
  const int systems_drawn = zelk_test::campaign_rounds(8, 24);
  for (int n = 0; n < systems_drawn; ++n) {
    const int a = pick(1, 2), b = pick(0, 1), c = pick(1, 2), lim = pick(3, 8), y0 = pick(0, 4);
    const int px = pick(-1, 1), py = pick(-1, 1) == 0 ? 1 : pick(-1, 1), bound = pick(4, 12);
    char smv[512];
    snprintf(smv, sizeof smv,
             "MODULE main\nVAR x : integer; y : integer;\nIVAR i : 0..2;\nASSIGN init(x) := 0; init(y) := %d;\n"
             "next(x) := case x < %d : x + %d * i; TRUE : x - %d; esac;\n"
             "next(y) := case i = 0 : y + %d; TRUE : y; esac;\n",
             y0, lim, a, c, b);
    char prop[128];
    snprintf(prop, sizeof prop, "%d * x + %d * y <= %d", px, py, bound);
    // The property list stays empty because the predicate and its text are passed separately. The
    // smv pointer refers to the local buffer, which lives as long as sys.
    System sys{"generated", smv, {{0, (double)y0}}, {0, 1, 2},
               [=](const std::vector<double>& s, double i, std::vector<double>& nx) {
                 // Must mirror the SMV text above: at or over lim the input no longer affects x,
                 // which drops by c.
                 nx = {s[0] < lim ? s[0] + a * i : s[0] - c, i == 0 ? s[1] + b : s[1]};
                 return true;
               },
               {}};
    // The initial state cannot break this: x is 0 there, y0 is at most 4 and bound is at least 4.
    auto holds = [=](const std::vector<double>& s) { return px * s[0] + py * s[1] <= bound; };
    const int expected = shortest_violation(sys, holds, 14);
    const PropStatus ic3 = ic3_verdict(sys, prop);
    for (unsigned algorithm : {6u, 7u}) {
      Model m(smv);
      ASSERT_TRUE(m.ok) << smv;
      Prop_ptr p = invariant(m, prop);
      // Bound 4: beyond it the accumulated interpolants of some of these
      // models grow too large for the solver's clause conversion.
      ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, 4, 1, algorithm, true, false, false, 0, nullptr), 0) << smv << prop << m.take_err();
      const PropStatus status = Prop_get_status(p);
      ++checks;
      // Depth 5 belongs to neither group, since a run with bound 4 may look one step further. Such
      // a property may be refuted or left open, and the third check below still forbids a proof.
      const bool reachable = expected >= 0 && expected <= 4, unreached = expected < 0 || expected > 5;
      EXPECT_TRUE(!reachable || status == Prop_False) << smv << prop << " algorithm " << algorithm;
      EXPECT_TRUE(!unreached || status != Prop_False) << smv << prop << " algorithm " << algorithm;
      EXPECT_TRUE(expected < 0 || status != Prop_True) << smv << prop << " algorithm " << algorithm;
      if (ic3 != Prop_Unchecked && status != Prop_Unchecked) {
        EXPECT_EQ(status, ic3) << smv << prop << " algorithm " << algorithm;
        ++ic3_compared;
      }
      if (status == Prop_False) {
        ++refuted;
        Trace_ptr t = TraceMgr_get_trace_at_index(m.traces(), Prop_get_trace(p) - 1);
        EXPECT_EQ((int)Trace_get_length(t), expected) << smv << prop;
        TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
        SMTCompleteTraceExecutor_ptr exec = SMTCompleteTraceExecutor_create(m.fsm(), enc);
        int steps = -2;
        EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), t, &steps)) << smv << prop;
        SMTCompleteTraceExecutor_destroy(exec);
        TruxEnc_destroy(enc);
      }
      Prop_destroy(p);
      if (status != Prop_True) continue;
      ++proofs;
      if (algorithm != 7) continue;
      Prop_ptr q = invariant(m, prop);
      TruxEnc_ptr enc = trux_bmc_new_encoder_ext(m.bdd(), true, nullptr);
      node_ptr found = nullptr;
      ASSERT_EQ(TruxBmc_SolveInvar_interpolants_proof(m.env, enc, q, 4, &found, true), 0);
      TruxEnc_destroy(enc);
      ASSERT_NE(found, nullptr);
      node_ptr pf = Compile_FlattenSexp(m.st(), Prop_get_expr_core(q), nullptr);
      EXPECT_EQ(z3_on_invariant(m, SexpFsm_get_init(m.fsm()), found, pf), "unsat") << smv << prop << m.print(found);
      ++rechecked;
      Prop_destroy(q);
    }
  }
  // The floors scale with the number of models in integer division: 8 models need at least 2
  // proofs, 24 need at least 6.
  EXPECT_GT(proofs, 5 * systems_drawn / 24);
  EXPECT_GT(refuted, 5 * systems_drawn / 24);
  printf("[interpolation, generated] %d checks, %d proofs (%d invariants re-checked by z3), %d counterexamples, %d "
         "verdicts compared with SMT IC3\n",
         checks, proofs, rechecked, refuted, ic3_compared);
}


// The bounds the two algorithms report. The interpolation sequence with
// k = 0 only checks the initial states and prints nothing when they are
// safe; an invariant that is inductive from bound 1 on is proved at bound 2
// at the earliest (the fixpoint test compares two accumulated elements).
// The reached-states algorithm with k = 1 runs bound 0 alone. With the base
// check off, a violation in the initial states alone goes unreported.
TEST(TruxBmcItp, ReportedBounds)
{
  const char* smv = "MODULE main\nVAR x : integer;\nIVAR i : 0..2;\nASSIGN init(x) := 0;\nnext(x) := x + i;\n";
  // Builds a fresh model per call, hands the verdict back through status and returns the printed
  // text, so the calls below do not see each other's output.
  auto run = [&](const char* text, int k, unsigned algorithm, PropStatus* status) {
    Model m(smv);
    EXPECT_TRUE(m.ok);
    Prop_ptr p = invariant(m, text);
    EXPECT_EQ(Parvend_bmc_check_invar(m.env, p, k, 1, algorithm, true, false, false, 0, nullptr), 0) << m.take_err();
    *status = Prop_get_status(p);
    Prop_destroy(p);
    return m.take_out();
  };
  PropStatus status;
  EXPECT_EQ(run("x >= 0", 0, 6, &status).find("-- "), std::string::npos);
  EXPECT_EQ(status, Prop_Unchecked);
  std::string out = run("x >= 0", 6, 6, &status);
  EXPECT_EQ(status, Prop_True) << out;
  const size_t bound1 = out.find("up to 1\n"), proof = out.find("is true.\n");
  EXPECT_NE(bound1, std::string::npos) << out;
  // Needed beside the order test: a missing proof line gives npos, the largest value, and the
  // comparison below would still pass.
  EXPECT_NE(proof, std::string::npos) << out;
  EXPECT_LT(bound1, proof) << out;
  // x <= 4 fails first at step 3 (0, 2, 4, 6), beyond this bound, so the property has to stay
  // open.
  out = run("x <= 4", 1, 7, &status);
  EXPECT_EQ(status, Prop_Unchecked) << out;
  EXPECT_EQ(out.find("up to 1"), std::string::npos) << out;
  EXPECT_NE(out.find("up to 0\n"), std::string::npos) << out;

  // x = 0 fails only in the initial state: without the base check the run
  // looks at steps 1 to k + 1 and finds nothing there.
  Model m("MODULE main\nVAR x : integer;\nASSIGN init(x) := 0;\nnext(x) := 1;\n");
  ASSERT_TRUE(m.ok);
  for (bool base : {true, false}) {
    Prop_ptr p = invariant(m, "x != 0");
    TruxEnc_ptr enc = trux_bmc_new_encoder_ext(m.bdd(), true, nullptr);
    node_ptr found = nullptr;
    ASSERT_EQ(TruxBmc_SolveInvar_interpolants_proof(m.env, enc, p, 2, &found, base), 0) << m.take_err();
    TruxEnc_destroy(enc);
    // Without the base check the run reports a proof although x = 0 initially, because x is 1 from
    // step 1 on. A caller that passes false has to check the initial states itself.
    EXPECT_EQ(Prop_get_status(p), base ? Prop_False : Prop_True) << base << m.take_out();
    Prop_destroy(p);
  }
}

// Invariants over the next state are checked over monitor variables: the
// reached-states runs see that layer too.
TEST(TruxBmcItp, ReachedStatesOverTheNextState)
{
  const char* smv = "MODULE main\nVAR x : integer;\nIVAR i : 0..2;\nASSIGN init(x) := 0;\nnext(x) := x + i;\n";
  struct Case {
    const char* text;
    // The first holds because i is at least 0. The second fails within the bound: 0, 2, 3 makes
    // next(x) equal 3 in the state at step 1.
    PropStatus status;
  } cases[] = {{"next(x) >= x", Prop_True}, {"next(x) != 3", Prop_False}};
  for (const Case& c : cases) {
    for (unsigned algorithm : {6u, 7u}) {
      Model m(smv);
      ASSERT_TRUE(m.ok);
      Prop_ptr p = invariant(m, c.text);
      ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, 6, 1, algorithm, true, false, false, 0, nullptr), 0)
          << c.text << " " << algorithm << "\n" << m.take_err();
      EXPECT_EQ(Prop_get_status(p), c.status) << c.text << " " << algorithm << "\n" << m.take_out();
      Prop_destroy(p);
    }
  }
}

}  // namespace
