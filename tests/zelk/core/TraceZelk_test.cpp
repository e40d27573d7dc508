// The contract trace plug-ins: parameters, transition events and state
// ports, changes only or all values, as text and as XML.
#include <libxml/xmlwriter.h>

#include <cstdint>
#include <string>

#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/dumpers/TraceZelk.h"
#include "zelk/core/utils/ZelkNode.h"
#include "tarvo/core/utils/assoc.h"
#include "zelk/core/zelkPkg.h"
#include "zelk_fixture.h"

namespace {

// Builds a component with an event input, two outputs and a parameter, records a three-step trace
// over its variables, and checks how the contract plug-ins print it. The constructor registers the
// trace with the environment's manager, and the id it gets back determines the numbers expected in
// the output. Tests fetch a plug-in through an environment key and run it on the shared trace,
// into the environment's output, standard output or an XML writer. The last test leaves the trace
// aside and evaluates expressions over the same symbols.
struct TraceZelkTest : ::testing::Test {
  TraceZelkTest()
  {
    c = ZelkComponent_create(t.env);
    t.add_port(c, ZELK_INPUT, "e", t.event_type());
    t.add_port(c, ZELK_OUTPUT, "o", t.boolean_type());
    t.add_port(c, ZELK_OUTPUT, "EVENT", t.boolean_type());  // the hybrid event symbol: never shown
    node_ptr p = t.parameter("p", t.integer_type());
    ZelkComponent_declare_interface_var(c, p);
    SymbTable_ptr st = ZelkComponent_get_symb_table(c);
    SymbTableIter iter;
    // The trace's language is read from the symbol table, so the ports and the parameter must be
    // declared before this point.
    SymbTable_gen_iter(st, &iter, STT_VAR);
    NodeList_ptr lang = SymbTable_iter_to_list(st, iter);
    trace = Trace_create(st, "cex", TRACE_TYPE_CNTEXAMPLE, lang, false);
    NodeList_destroy(lang);
    node_ptr T = ExprMgr_true(t.expr()), F = ExprMgr_false(t.expr());
    TraceIter s1 = Trace_first_iter(trace);
    // The parameter gets its value in the first step only, and the printers show it once, ahead of
    // the steps.
    Trace_step_put_value(trace, s1, r("p"), t.num(3));
    Trace_step_put_value(trace, s1, r("o"), F);
    // EVENT has a value on purpose: its absence from the output then shows that it is filtered,
    // not merely unset.
    Trace_step_put_value(trace, s1, r("EVENT"), F);
    TraceIter s2 = Trace_append_step(trace);
    // An event is stored in the step it leads into, so the first step has none.
    Trace_step_put_value(trace, s2, r("e"), T);
    Trace_step_put_value(trace, s2, r("o"), T);
    TraceIter s3 = Trace_append_step(trace);
    Trace_step_put_value(trace, s3, r("e"), F);
    // Repeats the o of step 2, which is what makes the printers mark a loop starting there.
    Trace_step_put_value(trace, s3, r("o"), T);
    id = TraceMgr_register_trace(TraceMgr_of(t.env), trace);
  }
  // Only the component is destroyed here; the trace has been registered with the manager.
  ~TraceZelkTest() override { ZelkComponent_destroy(c); }
  // Gives the component's own symbol for a name, the key under which the trace holds values.
  node_ptr r(const char* name) { return ZelkComponent_resolve(c, t.atom(name)); }
  TracePlugin_ptr plugin(const char* key)
  {
    // The environment stores the plug-in's index plus one: 1 means index 0, and a value of 0 is
    // left to mean that nothing was registered.
    const int stored = (int)(intptr_t)TarvoEnv_get_value(t.env, key);
    EXPECT_GT(stored, 0) << key;
    return TraceMgr_get_plugin_at_index(TraceMgr_of(t.env), stored - 1);
  }
  std::string text(const char* key)
  {
    TraceOpt_ptr opt = TraceOpt_create(StreamMgr_of(t.env));
    TracePlugin_action(plugin(key), trace, opt);
    TraceOpt_destroy(opt);
    return t.take_out();
  }

  ZelkEnv t;
  ZelkComponent_ptr c = nullptr;
  Trace_ptr trace = nullptr;
  int id = -1;
};

TEST_F(TraceZelkTest, ChangesOnlyAndAllValues)
{
  // Ids count from 0 but are shown from 1: with id 0 the first state is headed 1.1.
  const std::string n = std::to_string(id + 1);
  const std::string changes = text(ZELK_ENV_TRACE_CHANGES_ONLY_PLUGIN);
  // Step 3 keeps its State Ports heading with nothing under it, since o is still TRUE, while e is
  // listed because it went from TRUE to FALSE.
  EXPECT_EQ(changes, "\nTrace Description: cex \nTrace Type: Counterexample \n"
                     "  -> Parameters: " + n + " <-\n    p = 3\n  \n"
                     "  -> State Ports: " + n + ".1 <-\n    o = FALSE\n  \n"
                     "  -> Transition Events: " + n + ".2 <-\n    e = TRUE\n  \n"
                     "  -- Loop starts here\n"  // steps 2 and 3 hold the same state
                     "  -> State Ports: " + n + ".2 <-\n    o = TRUE\n  \n"
                     "  -> Transition Events: " + n + ".3 <-\n    e = FALSE\n  \n"
                     "  -> State Ports: " + n + ".3 <-\n  \n")
      << changes;
  const std::string all = text(ZELK_ENV_TRACE_ALL_VARS_PLUGIN);
  // With all values shown, step 3 lists o again although it did not change.
  EXPECT_NE(all.find("-> State Ports: " + n + ".3 <-\n    o = TRUE\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("EVENT"), std::string::npos);
}

// An engine runs with the output detached: its trace still reaches the
// user, on standard output, and the output stays detached afterwards.
TEST_F(TraceZelkTest, DetachedOutputPrintsOnStandardOutput)
{
  StreamMgr_ptr streams = StreamMgr_of(t.env);
  // The returned stream is kept so that it can be put back; take_out at the end needs it to show
  // that nothing was written there.
  FILE* detached = StreamMgr_reset_output_stream(streams);
  ::testing::internal::CaptureStdout();
  TraceOpt_ptr opt = TraceOpt_create(streams);
  TracePlugin_action(plugin(ZELK_ENV_TRACE_CHANGES_ONLY_PLUGIN), trace, opt);
  TraceOpt_destroy(opt);
  const std::string shown = ::testing::internal::GetCapturedStdout();
  // Has to be checked before the stream is restored, or it would say nothing about what the
  // plug-in left behind.
  EXPECT_EQ(StreamMgr_get_output_stream(streams), nullptr);
  StreamMgr_set_output_stream(streams, detached);
  // A reverse search limited to position 0 tests that the text begins with this header.
  EXPECT_EQ(shown.rfind("\nTrace Description: cex \nTrace Type: Counterexample \n", 0), 0u) << shown;
  EXPECT_NE(shown.find("-> State Ports: " + std::to_string(id + 1) + ".3 <-"), std::string::npos) << shown;
  EXPECT_EQ(t.take_out(), "");
}

TEST_F(TraceZelkTest, XmlInsideAnOpenDocument)
{
  xmlBufferPtr buf = xmlBufferCreate();
  xmlTextWriterPtr w = xmlNewTextWriterMemory(buf, 0);
  xmlTextWriterStartDocument(w, nullptr, nullptr, nullptr);
  // The element stays open while the plug-in runs, so the trace lands inside Result.
  xmlTextWriterStartElement(w, (const xmlChar*)"Result");
  auto xml = (TraceZelkXml_ptr)plugin(ZELK_ENV_TRACE_XML_PLUGIN);
  // The plug-in writes through this writer, so it must be set before the action runs.
  TraceZelkXml_set_writer(xml, w);
  EXPECT_EQ(TraceZelkXml_get_writer(xml), w);
  TraceOpt_ptr opt = TraceOpt_create(StreamMgr_of(t.env));
  TracePlugin_action((TracePlugin_ptr)xml, trace, opt);
  TraceOpt_destroy(opt);
  xmlTextWriterEndDocument(w);
  // Freeing the writer flushes what it still holds, so this comes before the buffer is read; the
  // buffer itself is freed only after its text is copied.
  xmlFreeTextWriter(w);
  const std::string out = (const char*)xmlBufferContent(buf);
  xmlBufferFree(buf);
  const std::string n = std::to_string(id + 1);
  // Searches for a fragment, leaving the document header and the third state unchecked. In state 2
  // the event section precedes the ports, and startLoop is true there.
  EXPECT_NE(out.find("<Trace description=\"cex\" type=\"Counterexample\" id=\"" + n + "\">"
                     "<Section name=\"Parameters\"><Assignment variable=\"p\" value=\"3\"/></Section>"
                     "<State id=\"1\" startLoop=\"false\"><Section name=\"State Ports\">"
                     "<Assignment variable=\"o\" value=\"FALSE\"/></Section></State>"
                     "<State id=\"2\" startLoop=\"true\"><Section name=\"Transition Events\">"
                     "<Assignment variable=\"e\" value=\"TRUE\"/></Section><Section name=\"State Ports\">"
                     "<Assignment variable=\"o\" value=\"TRUE\"/></Section></State>"),
            std::string::npos)
      << out;
}

}  // namespace

namespace {

TEST_F(TraceZelkTest, ExpressionsEvaluateOverStepValues)
{
  // Maps symbols to constants, here o to TRUE and p to 3; the evaluation reads these, not the
  // trace.
  hash_ptr values = new_assoc();
  insert_assoc(values, r("o"), ExprMgr_true(t.expr()));
  insert_assoc(values, r("p"), t.num(3));
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  node_ptr holds = t.find(AND, r("o"), t.find(EQUAL, r("p"), t.num(3)));
  // Nodes are compared by address, so the evaluation must return the shared constant node. With p
  // = 3 the conjunction gives TRUE, and p + 1 gives the node of 4.
  EXPECT_EQ(ZelkNode_evaluate_expression(t.env, st, holds, values), ExprMgr_true(t.expr()));
  EXPECT_EQ(ZelkNode_evaluate_expression(t.env, st, t.find(PLUS, r("p"), t.num(1)), values), t.num(4));
  free_assoc(values);
}

}  // namespace
