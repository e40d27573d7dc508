// Generated trace checkers of random finite models against the BDD trace
// executor: counterexamples of invariants found by the BDD engine (written
// with their defines, inputs and combinatorial values) are accepted, and
// each copy with one variable value changed is judged like the executor.
#include <gtest/gtest.h>
#include "campaign.h"

#include <random>
#include <string>

#include "checker_env.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/mc/model_env.h"

namespace {

// Builds the text of a small finite model whose shape is drawn from `rng`. The variables and the
// initial state are fixed; the transition relations and the optional invariant vary, so that both
// deterministic and nondeterministic steps come up.
std::string random_model(std::mt19937& rng)
{
  // The bounds are inclusive, so pick(n) yields 0 to n - 1 and can index an array of n entries
  // directly.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // The literals read the current step only; "d" is a define over the input i, which brings
  // defines into the transitions too.
  const char* bools[] = {"a", "b", "i", "!a", "!b", "!i", "d"};
  auto lit = [&] { return std::string(bools[pick(7)]); };
  std::string s = "MODULE main\nIVAR i : boolean;\nVAR a : boolean; b : boolean; c : 0..3; s : {lo, mid, hi};\n";
  // As c is at most 3, e reaches 4. The transitions below therefore use e mod 4, which takes c = 3
  // back to 0 and keeps next(c) in range.
  s += "DEFINE d := a & i; e := c + 1; f := s = hi | b;\n";
  s += "INIT !a & c = 0 & s = lo\n";
  s += "TRANS next(a) = (" + lit() + (pick(2) ? " xor " : " | ") + lit() + ")\n";
  if (pick(2)) s += "TRANS next(b) = " + lit() + "\n";
  else s += "TRANS next(b) in {" + std::string(pick(2) ? "TRUE, FALSE" : "b") + "}\n";
  switch (pick(3)) {
    case 0: s += "TRANS next(c) = case i : e mod 4; TRUE : c; esac\n"; break;
    case 1: s += "TRANS next(c) in {c, e mod 4}\n"; break;
    // Without the reset literal c counts up and stays at 3: the guard c < 3 keeps c + 1 inside
    // 0..3.
    default: s += "TRANS next(c) = case " + lit() + " : 0; c < 3 : c + 1; TRUE : c; esac\n"; break;
  }
  switch (pick(3)) {
    case 0: s += "TRANS next(s) = case s = lo : mid; s = mid & " + lit() + " : hi; TRUE : lo; esac\n"; break;
    case 1: s += "TRANS next(s) in (s = hi ? {lo} : {mid, hi})\n"; break;
    // Leaves two possible successors for each value of s.
    default: s += "TRANS next(s) != s\n"; break;
  }
  if (pick(2)) s += std::string("INVAR c = 3 -> ") + (pick(2) ? "b" : "!a") + "\n";
  return s;
}

// Writes the trace as XML into a memory stream and returns the text. Defines are switched on so
// that the checker has recorded define values to compare with the ones it computes.
std::string xml_of(TarvoEnv_ptr env, Trace_ptr t)
{
  TracePlugin_ptr p = (TracePlugin_ptr)TraceXmlDumper_create(false);
  TraceOpt_ptr opt = TraceOpt_create_from_env(env);
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  TraceOpt_set_output_stream(opt, f);
  TraceOpt_set_show_defines(opt, true);
  TracePlugin_action(p, t, opt);
  TraceOpt_destroy(opt);
  // open_memstream guarantees `buf` and its terminating null only after a flush or close, so the
  // stream is closed before the text is copied. The buffer belongs to the caller and is freed
  // below.
  fclose(f);
  std::string r = buf;
  free(buf);
  TracePlugin_destroy(p);
  return r;
}

// Builds the node of a top-level variable: a DOT with no context on the left and the atom of the
// name on the right.
node_ptr var(TarvoEnv_ptr env, const char* name)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  return NodeMgr_find_node(nodes, DOT, nullptr, NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr));
}

}  // namespace

TEST(PlainTraceChecker, BddCounterexamplesAgreeWithTheBddExecutor)
{
  if (!checkers_available()) GTEST_SKIP() << "no expat";
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 rng(777);
  int models = 0, traces = 0, accepted = 0, altered = 0, refused = 0, disagreements = 0;
  const char* props[] = {"!(s = hi & c = 2)", "!(a & b)", "c < 3", "!(f & d)", "s != mid | c != 1"};
  for (int round = 0; round < zelk_test::campaign_rounds(2, 12); ++round) {
    const std::string text = random_model(rng);
    ModelEnv m(text);
    ASSERT_TRUE(m.ok) << text << m.take_err();
    GeneratedChecker checker(m.env, false);
    ASSERT_TRUE(checker.ok) << checker.error << text;
    ++models;
    auto exec = (CompleteTraceExecutor_ptr)BDDCompleteTraceExecutor_create(m.fsm(), m.enc());
    auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
    for (const char* q : props) {
      Prop_ptr p = Prop_create_from_string(m.env, q, Prop_Invar);
      ASSERT_NE(p, nullptr) << q;
      Trace_ptr t = nullptr;
      Mc_CheckInvarSilently(m.env, p, &t);
      // Only a violated invariant comes with a trace to judge; for any other outcome the property
      // and a possible trace are released here.
      if (Prop_get_status(p) != Prop_False || t == nullptr) {
        if (t != nullptr) Trace_destroy(t);
        Prop_destroy(p);
        continue;
      }
      for (int variant = 0; variant < 4; ++variant) {
        // Every variant starts from a fresh copy, so a changed value does not carry over into the
        // next one. Variant 0 stays as the engine produced it; 1 to 3 get one change each.
        Trace_ptr u = Trace_copy(t, nullptr, true);
        if (variant > 0) {
          // The length counts transitions, so a trace of length 2 has three steps and `at` is
          // drawn from 0 to 2. The walk below also stops at the last step.
          const int len = (int)Trace_get_length(u) + 1;
          int at = std::uniform_int_distribution<int>(0, len - 1)(rng);
          TraceIter s = Trace_first_iter(u);
          while (at-- > 0 && !TraceIter_is_end(TraceIter_get_next(s))) s = TraceIter_get_next(s);
          const char* names[] = {"a", "b", "c", "i"};
          const char* v = names[std::uniform_int_distribution<int>(0, 3)(rng)];
          node_ptr old = Trace_step_get_value(u, s, var(m.env, v));
          // The chosen step has no value for this variable, so there is nothing to change and the
          // variant is not counted.
          if (old == nullptr) {
            Trace_destroy(u);
            continue;
          }
          node_ptr nv;
          // The new value always differs and stays in the range of the type: c goes from 1 to 2
          // and from 3 to 0, and a boolean is flipped.
          if (node_get_type(old) == NUMBER) nv = ExprMgr_number(exprs, (node_get_int(old) + 1) % 4);
          else nv = node_get_type(old) == TRUEEXP ? ExprMgr_false(exprs) : ExprMgr_true(exprs);
          Trace_step_put_value(u, s, var(m.env, v), nv);
          ++altered;
        }
        int steps = 0;
        const bool expected = CompleteTraceExecutor_execute(exec, u, &steps);
        m.take_out();
        m.take_err();
        // An altered copy is judged without the define comparison: the
        // executor replays variables only.
        const std::string xml = xml_of(m.env, u);
        // After c is changed from 1 to 2 the trace still records e as 2, while the body c + 1
        // gives 3. With define checks on, the checker would refuse such a copy for a reason the
        // executor does not look at.
        CheckerRun r = checker.run(xml, variant > 0 ? "-d" : "");
        // Any status other than 0 counts as a refusal, including the -1 of a checker that died;
        // the output in the failure message tells the cases apart.
        const bool verdict = r.status == 0;
        ++traces;
        if (verdict != expected) {
          ++disagreements;
          // A non-fatal failure: the remaining traces are still judged and the summary counts all
          // disagreements.
          ADD_FAILURE() << text << q << "\nexecutor " << expected << " checker " << verdict << "\n" << r.out << xml;
        }
        // An altered copy may still be a legal run of the model, so refusals are counted but no
        // number of them is demanded.
        if (variant == 0) accepted += verdict;
        else refused += !verdict;
        Trace_destroy(u);
      }
      Trace_destroy(t);
      Prop_destroy(p);
    }
    // The executor was created over the machine and encoding of `m`, so it goes before `m` leaves
    // scope.
    CompleteTraceExecutor_destroy(exec);
  }
  printf("trace checkers of finite models: %d models, %d traces judged, %d counterexamples accepted, %d altered "
         "(%d refused), %d disagreements with the BDD executor\n", models, traces, accepted, altered, refused, disagreements);
  EXPECT_EQ(disagreements, 0);
  // Without a single accepted counterexample the test could pass by judging nothing, or by both
  // sides refusing everything.
  EXPECT_GT(accepted, 0);
}
