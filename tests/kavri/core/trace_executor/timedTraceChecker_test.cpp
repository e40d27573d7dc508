// Generated trace checkers of the discrete models of timed automata, on the
// traces the engines produce: counterexample lassos of violated timed LTL
// properties and simulation runs (satisfied properties leave no
// counterexample). Each trace, taken as its finite sequence of steps, and
// each altered copy is judged by the checker and by the timed trace
// executor; the verdicts must agree.
#include <gtest/gtest.h>
#include "campaign.h"

#include <cstdio>
#include <random>
#include <string>

#include "checker_env.h"
#include "kavri/core/time/trace/TimedTrace.h"
#include "kavri/core/time/untime/TranslateUntime.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/wff/ExprMgr.h"

#include <map>
#include <vector>

namespace {

// One switch of the automaton. `clock` and `op` are indexes into the name tables of the generator,
// with -1 in `clock` for a switch without a guard; `reset` tells for each clock whether it is set
// to 0 or keeps its value.
struct Edge {
  int from, to, clock, op, k;
  bool reset[2];
};

// Locations 0..2, clocks x and y, guards on one clock, resets, invariants
// x <= k and an urgent location.
std::string random_automaton(std::mt19937& rng)
{
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  static const char* clocks[] = {"x", "y"};
  static const char* ops[] = {" <= ", " >= ", " = "};
  std::string s = "@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; y : clock; l : 0..2;\n";
  s += "INIT l = 0 & x = 0 & y = 0;\n";
  for (int l = 0; l < 3; ++l) {
    // About one location in three gets an upper bound on x, between 1 and 4.
    if (pick(3) == 0) s += "INVAR l = " + std::to_string(l) + " -> x <= " + std::to_string(1 + pick(4)) + ";\n";
  }
  if (pick(2) == 0) s += "URGENT l = " + std::to_string(pick(3)) + ";\n";
  // FALSE is the neutral start of the disjunction, so each edge can be appended in the same way
  // with a leading bar.
  s += "TRANS FALSE";
  const int n = 2 + pick(4);
  for (int i = 0; i < n; ++i) {
    // Braced initializers are evaluated from left to right, so the draws follow the field order.
    // pick(3) - 1 gives -1, 0 or 1: no guard, x or y.
    Edge e{pick(3), pick(3), pick(3) - 1, pick(3), pick(5), {pick(2) == 0, pick(3) == 0}};
    s += "\n  | (l = " + std::to_string(e.from);
    if (e.clock >= 0) s += std::string(" & ") + clocks[e.clock] + ops[e.op] + std::to_string(e.k);
    s += " & next(l) = " + std::to_string(e.to);
    // Both clocks are constrained on each edge, since one left out would be free to take any next
    // value. An edge from 0 to 2 with guard x >= 3 that resets x alone reads: l = 0 & x >= 3 &
    // next(l) = 2 & next(x) = 0 & next(y) = y.
    for (int c = 0; c < 2; ++c) s += std::string(" & next(") + clocks[c] + ") = " + (e.reset[c] ? "0" : clocks[c]);
    s += ")";
  }
  return s + ";\n";
}

std::string xml_of(TarvoEnv_ptr env, Trace_ptr t)
{
  TracePlugin_ptr p = (TracePlugin_ptr)TraceXmlDumper_create(false);
  TraceOpt_ptr opt = TraceOpt_create_from_env(env);
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  TraceOpt_set_output_stream(opt, f);
  // The generated symbols (__delta, __iota) are part of the discrete model.
  TraceOpt_set_hiding_prefix(opt, nullptr);
  TracePlugin_action(p, t, opt);
  TraceOpt_destroy(opt);
  // Closing the stream completes `buf`, so it must come before the copy into `r`.
  fclose(f);
  std::string r = buf;
  free(buf);
  TracePlugin_destroy(p);
  return r;
}

// Inside a lasso's loop the discrete trace keeps diverging values as
// relations to the previous step (time + d); as a finite run every value is
// concrete.
void make_concrete(TarvoEnv_ptr disc, Trace_ptr d)
{
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(disc, ENV_EXPR_MANAGER);
  // The latest concrete number of each symbol, carried from step to step. The walk has to go
  // forward from the first step, because a relation is resolved against the value before it.
  std::map<node_ptr, int> last;
  for (TraceIter s = Trace_first_iter(d); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
    // New values are gathered first and stored after the loop, so the step is not modified while
    // it is being iterated.
    std::vector<std::pair<node_ptr, node_ptr>> changes;
    TraceStepIter si;
    node_ptr sym, val;
    TRACE_STEP_FOREACH(d, s, TRACE_ITER_ALL, si, sym, val)
    {
      if (node_get_type(val) == NUMBER) {
        last[sym] = node_get_int(val);
      } else if (node_get_type(val) == PLUS && last.count(sym) != 0) {
        // v + n or n + v: n more than in the previous step.
        node_ptr n = car(val) == sym ? cdr(val) : (cdr(val) == sym ? car(val) : nullptr);
        // A sum of any other shape is left as it stands.
        if (n == nullptr || node_get_type(n) != NUMBER) continue;
        // The running value is updated too, so relations can follow one another: x = 3, then x +
        // 2, then x + 2 become 3, 5 and 7.
        last[sym] += node_get_int(n);
        changes.emplace_back(sym, ExprMgr_number(exprs, last[sym]));
      }
    }
    for (auto& [v, n] : changes) Trace_step_put_value(d, s, v, n);
  }
}

}  // namespace

// Two judges look at each trace in different forms: the timed executor replays it on the timed
// model, while the generated checker reads its discrete translation as XML.
TEST(TimedTraceChecker, EngineTracesAgreeWithTheTimedExecutor)
{
  if (!checkers_available()) GTEST_SKIP() << "no expat";
  std::mt19937 rng(4242);
  int models = 0, traces = 0, accepted = 0, altered = 0, altered_refused = 0, disagreements = 0, lassos = 0, runs = 0;
  const int rounds = zelk_test::campaign_rounds(2, 16);
  for (int round = 0; round < rounds; ++round) {
    const std::string text = random_automaton(rng);
    TimedModel m(text);
    ASSERT_TRUE(m.ok) << text << m.take_err();
    // The time structures must be set up before the translator is fetched from the environment;
    // they are cleared again at the end of the round.
    ASSERT_EQ(TimePkg_setup_time(m.env), 0) << text << m.take_err();
    auto tu = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
    TarvoEnv_ptr disc = translate_untime_get_disc_env(tu);
    const std::string disc_text = TranslateUntime_get_model_text(tu);
    // The text of the discrete model is read back as a model of its own, and the checker is
    // generated from that. `disc` remains the environment used to rewrite and print the discrete
    // traces.
    TimedModel dm(disc_text);
    ASSERT_TRUE(dm.ok) << disc_text << dm.take_err();
    GeneratedChecker checker(dm, false);
    ASSERT_TRUE(checker.ok) << checker.error << disc_text;
    ++models;
    // Obtained from the trace manager by name and, unlike the traces, not destroyed by this test.
    CompleteTraceExecutor_ptr exec = TraceMgr_get_complete_trace_executor(TraceMgr_of(m.env), "timed");
    ASSERT_NE(exec, nullptr);
    // The traces: counterexamples of three properties, and two simulations.
    std::vector<TimedTrace_ptr> found;
    for (const char* q : {"G !(l = 2)", "G F l = 1", "F G l = 0"}) {
      Prop_ptr p = Prop_create_from_string(m.env, q, Prop_Ltl);
      Prop_set_status(p, Prop_Unchecked);
      NodeList_ptr props = NodeList_create();
      NodeList_append(props, p);
      ASSERT_EQ(TimePkg_check_ltl_properties(m.env, props, 10, true), 0) << text << m.take_err();
      NodeList_destroy(props);
      // The trace number in a property starts at 1 and the index in the manager at 0, so number 1
      // is found at index 0; a number below 1 means there is no trace to fetch.
      if (Prop_get_status(p) == Prop_False && Prop_get_trace(p) >= 1) {
        Trace_ptr t = TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(p) - 1);
        // The manager keeps its own trace. The copy lets `found` own all its entries, so
        // counterexamples and simulations are destroyed alike below.
        found.push_back(TimedTrace_copy(TIMED_TRACE(t), nullptr, true));
        ++lassos;
      }
      Prop_destroy(p);
    }
    // Simulations supply traces even for a model that satisfies all three properties.
    for (int s = 0; s < 2; ++s) {
      int reached = 0;
      TimedTrace_ptr t = TranslateUntime_simulate(tu, nullptr, 6, &reached);
      if (t != nullptr) {
        found.push_back(t);
        ++runs;
      }
    }
    for (TimedTrace_ptr t : found) {
      // The finite sequence of steps: no loop back.
      for (TraceIter s = Trace_first_iter(TRACE(t)); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
        // Done on `t` before the variants are made, so the copies start from the finite form.
        Trace_step_copy_loopback(TRACE(t), s, false);
      }
      for (int variant = 0; variant < 4; ++variant) {
        TimedTrace_ptr u = TimedTrace_copy(t, nullptr, true);
        if (variant > 0) {
          // One value changed in one step.
          const int len = (int)Trace_get_length(TRACE(u)) + 1;
          int at = std::uniform_int_distribution<int>(0, len - 1)(rng);
          TraceIter s = Trace_first_iter(TRACE(u));
          while (at-- > 0 && !TraceIter_is_end(TraceIter_get_next(s))) s = TraceIter_get_next(s);
          // Variant 1 changes the location, 2 the clock x and 3 the clock y.
          const char* v = variant == 1 ? "l" : (variant == 2 ? "x" : "y");
          node_ptr old = Trace_step_get_value(TRACE(u), s, m.var(v));
          // A value may be missing or be a relation to the previous step, such as a sum; only a
          // plain number can be changed by arithmetic.
          if (old == nullptr || node_get_type(old) != NUMBER) {
            TimedTrace_destroy(u);
            continue;
          }
          const int delta = 1 + std::uniform_int_distribution<int>(0, 1)(rng);
          // A shift of 1 or 2 modulo 3 always gives another valid location: 2 shifted by 2 becomes
          // 1. Clocks are simply moved forward, so x = 3 becomes 4 or 5.
          const int nv = variant == 1 ? (node_get_int(old) + delta) % 3 : node_get_int(old) + delta;
          Trace_step_put_value(TRACE(u), s, m.var(v), m.num(nv));
          ++altered;
        }
        int steps = 0;
        const bool expected = CompleteTraceExecutor_execute(exec, TRACE(u), &steps);
        m.take_out();
        // The translation is made from the altered copy, so both judges see the same change.
        Trace_ptr d = TranslateUntime_discretize_trace(tu, u, nullptr);
        ASSERT_NE(d, nullptr);
        // Must precede the XML output, as the text would otherwise still hold the relations.
        make_concrete(disc, d);
        const std::string xml = xml_of(disc, d);
        Trace_destroy(d);
        CheckerRun r = checker.run(xml);
        const bool verdict = r.status == 0;
        ++traces;
        if (verdict != expected) {
          ++disagreements;
          ADD_FAILURE() << text << "\nexecutor " << expected << " checker " << verdict << "\n" << r.out << xml << disc_text;
        }
        // Unaltered traces count when accepted and altered ones when refused; an altered trace
        // that is still legal adds to neither.
        if (variant == 0) accepted += verdict;
        else altered_refused += !verdict;
        TimedTrace_destroy(u);
      }
      TimedTrace_destroy(t);
    }
    // Ends what the setup began, after the traces of this round have been destroyed.
    TimePkg_clear_time(m.env);
  }
  printf("trace checkers: %d models, %d traces (%d counterexample lassos, %d simulations) judged, %d accepted as produced, "
         "%d altered (%d refused), %d disagreements with the timed executor\n",
         models, traces, lassos, runs, accepted, altered, altered_refused, disagreements);
  EXPECT_EQ(disagreements, 0);
  // Agreement would mean little if nothing was ever refused, so at least one altered trace has to
  // be turned down.
  EXPECT_GT(altered_refused, 0);
}
