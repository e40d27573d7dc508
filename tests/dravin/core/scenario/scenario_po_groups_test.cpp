// Partial-order groups of a chart over an asynchronous network compiled
// from a hybrid model: shared events move together, local ones alone in
// candidate order, steps over the same sequence start a new group, the
// final group holds the last local segments, and a chart the network
// cannot follow ends with "Inconsistent MS structure".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../parser/lumo_fixture.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/scenario/DravinMSC.h"
#include "dravin/core/scenario/DravinScenarioMSCHelper.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/node/MasterPrinter.h"

namespace {

// Compiles a model into a network, collects hand-made sequences in a chart, and renders the groups
// the helper finds as one string that a test can compare. Each test calls build first, because
// sequence adds to the chart that build creates, and makes its helper once the sequences are in.
// The fixture owns the network and the chart; the helper belongs to the test.
class PoGroups : public LumoTest {
 protected:
  ~PoGroups() override
  {
    // Still null when build stopped at a failed assertion. The sequences go first, while the list
    // that leads to them exists, then the list and the chart record.
    if (chart != nullptr) {
      Olist_ptr l = DravinMSC_get_ms_list(chart);
      OLIST_FOREACH(l, it) DravinMessageSequence_destroy((DravinMessageSequence_ptr)Oiter_element(it));
      Olist_destroy(l);
      DravinMSC_free_record(chart);
    }
    if (net != nullptr) DravinNetwork_destroy(net);
  }

  void build(const std::string& text)
  {
    // ASSERT_* leaves this function only, not the calling test; net and chart then keep their null
    // values, which the destructor allows for.
    ASSERT_EQ(read_model(text), 0) << t.take_err();
    DravinCompiler_ptr c = DravinCompiler_create(t.env, true, tree);
    // The four phases build on each other, so they share one recovery point: an error in one skips
    // those after it.
    ASSERT_FALSE(t.fails([&] {
      DravinCompiler_construct_hierarchy(c);
      DravinCompiler_populate_symbol_table(c);
      DravinCompiler_type_check(c);
      DravinCompiler_create_network(c);
    })) << t.take_err();
    // The network is used long after the compiler is gone, and the fixture's destructor destroys
    // it.
    net = DravinCompiler_get_network(c);
    DravinCompiler_destroy(c);
    chart = DravinMSC_create((NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR), t.atom("m"));
  }

  // A sequence named <proc>_ms of process <proc> with the given events.
  void sequence(const char* proc, std::vector<const char*> events)
  {
    std::string name = std::string(proc) + "_ms";
    DravinMessageSequence_ptr ms = DravinMessageSequence_create(t.env, t.atom(name.c_str()), t.atom(proc));
    // The arguments around the event are plain TRUE, so the tests differ in event order alone.
    for (const char* e : events)
      DravinMessageSequence_append_event(ms, t.atom("TRUE"), t.atom(e), t.atom("TRUE"), t.atom("TRUE"));
    // Closes the sequence: after n events the last local segment has index n, so {"a", "b"} ends
    // at 2.
    DravinMessageSequence_append_last_invariant(ms, t.atom("TRUE"));
    DravinMSC_add_ms(chart, ms, DravinMessageSequence_get_context(ms));
  }

  // Groups as "{[p_ms 0, q_ms 0] [p_ms 1]} {...}".
  std::string groups(DravinScenarioMSCHelper_ptr h)
  {
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER);
    std::string out;
    DravinScenarioMSCIter_ptr it = DravinScenarioMSCHelper_get_iter(h);
    // Stepping an outer level puts the inner ones at their first element, so the inner loops need
    // no reset.
    for (; !DravinScenarioMSCIter_is_end_group(it); DravinScenarioMSCIter_next_group(it)) {
      out += out.empty() ? "{" : " {";
      bool first_step = true;
      for (; !DravinScenarioMSCIter_is_end_sync(it); DravinScenarioMSCIter_next_sync(it)) {
        out += first_step ? "[" : " [";
        first_step = false;
        bool first = true;
        for (; !DravinScenarioMSCIter_is_end_event(it); DravinScenarioMSCIter_next_event(it)) {
          DravinScenarioMSTuple_ptr tu = DravinScenarioMSCIter_get_event(it);
          char* s = sprint_node(printer, DravinMessageSequence_get_name(DravinScenarioMSTuple_get_ms(tu)));
          out += (first ? "" : ", ") + std::string(s) + " " + std::to_string(DravinScenarioMSTuple_get_event(tu));
          free(s);
          first = false;
        }
        out += "]";
      }
      out += "}";
    }
    DravinScenarioMSCIter_destroy(it);
    return out;
  }

  DravinNetwork_ptr net = nullptr;
  DravinMSC_ptr chart = nullptr;
};

// Events a of p and c of q are tied by SYNC; b and d are local to their process.
const char* const kModel =
    "MODULE main\n"
    "VAR p : P; q : Q;\n"
    "SYNC p, q EVENTS a, c;\n"
    "MODULE P\n"
    "EVENT a, b;\n"
    "VAR x : 0..3;\n"
    "MODULE Q\n"
    "EVENT c, d;\n"
    "VAR y : boolean;\n";

TEST_F(PoGroups, SharedEventsMoveTogether)
{
  build(kModel);
  sequence("p", {"a", "b"});
  sequence("q", {"c"});
  DravinScenarioMSCHelper_ptr h = DravinScenarioMSCHelper_create(net, chart);
  // After a/c, p still has b while q is done; the last group then pairs p at 2 with q at 1.
  EXPECT_EQ(groups(h), "{[q_ms 0, p_ms 0]} {[p_ms 1]} {[p_ms 2, q_ms 1]}");
  // One entry per sequence in a step, over all groups: 2 + 1 + 2.
  EXPECT_EQ(Olist_get_size(DravinScenarioMSCHelper_get_ordered_list(h)), 5);
  // Only the final step is the last local path.
  DravinScenarioMSCIter_ptr it = DravinScenarioMSCHelper_get_iter(h);
  EXPECT_FALSE(DravinScenarioMSCIter_is_last_local_path(it));
  DravinScenarioMSCIter_next_group(it);
  EXPECT_FALSE(DravinScenarioMSCIter_is_last_local_path(it));
  DravinScenarioMSCIter_next_group(it);
  EXPECT_TRUE(DravinScenarioMSCIter_is_last_local_path(it));
  DravinScenarioMSCIter_destroy(it);

  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  // A new iterator is needed because the one above stands at the last group; printing runs this
  // one to the end.
  it = DravinScenarioMSCHelper_get_iter(h);
  DravinScenarioMSCIter_print_msc(it, (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER), f);
  EXPECT_TRUE(DravinScenarioMSCIter_is_end_group(it));
  DravinScenarioMSCIter_destroy(it);
  // With open_memstream, buf and len are dependable only after a flush or close, so the stream is
  // closed before the comparison.
  fclose(f);
  EXPECT_EQ(std::string(buf, len),
            "Group:\nSync:\nMS q_ms\nEvent 0 c\nMS p_ms\nEvent 0 a\n"
            "Group:\nSync:\nMS p_ms\nEvent 1 b\n"
            "Group:\nSync:\nMS p_ms\nLast local segment 2 \nMS q_ms\nLast local segment 1 \n");
  free(buf);
  DravinScenarioMSCHelper_destroy(h);
}

TEST_F(PoGroups, LocalEventsInCandidateOrder)
{
  build(kModel);
  sequence("p", {"b", "b"});
  sequence("q", {"d", "d"});
  DravinScenarioMSCHelper_ptr h = DravinScenarioMSCHelper_create(net, chart);
  // p and q can each move once per group; the second b would repeat p_ms, so it opens the next
  // group.
  EXPECT_EQ(groups(h), "{[p_ms 0] [q_ms 0]} {[p_ms 1] [q_ms 1]} {[p_ms 2, q_ms 2]}");
  DravinScenarioMSCHelper_destroy(h);
}

TEST_F(PoGroups, EmptySequencesGiveOnlyTheFinalGroup)
{
  build(kModel);
  sequence("p", {});
  DravinScenarioMSCHelper_ptr h = DravinScenarioMSCHelper_create(net, chart);
  // q has no sequence and so does not appear; p has no events, which puts its last segment at
  // index 0.
  EXPECT_EQ(groups(h), "{[p_ms 0]}");
  DravinScenarioMSCHelper_destroy(h);
}

TEST_F(PoGroups, InconsistentCharts)
{
  build(kModel);
  // q waits for a, which p never takes before finishing.
  sequence("p", {"b", "b"});
  sequence("q", {"c"});
  t.take_err();
  EXPECT_TRUE(t.fails([&] { DravinScenarioMSCHelper_create(net, chart); }));
  // Kept in a string because both checks below read the same text.
  const std::string err = t.take_err();
  EXPECT_NE(err.find("The MS for the process q"), std::string::npos) << err;
  EXPECT_NE(err.find("Inconsistent MS structure"), std::string::npos) << err;
}

TEST_F(PoGroups, ASharedEventWaitsForItsPartner)
{
  build(kModel);
  // p's a waits until q has taken its local d and shows c.
  sequence("p", {"a"});
  // The step on c involves q_ms again, which has already moved on d, so it cannot join the first
  // group.
  sequence("q", {"d", "c"});
  DravinScenarioMSCHelper_ptr h = DravinScenarioMSCHelper_create(net, chart);
  // q moves alone on d, then both on a/c.
  EXPECT_EQ(groups(h), "{[q_ms 0]} {[q_ms 1, p_ms 0]} {[p_ms 1, q_ms 2]}");
  DravinScenarioMSCHelper_destroy(h);
}

}  // namespace
