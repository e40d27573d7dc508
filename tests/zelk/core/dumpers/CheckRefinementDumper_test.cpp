// The refinement result dumper: the heading of a check of one contract in
// the text and the XML formats, the verbose level of the text lines, and
// the verdict of a failed obligation without a trace beside the XML.
#include "zelk/core/dumpers/CheckRefinementDumper.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/opt.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/core/zelk_fixture.h"

namespace {

// Checks the text and XML of the refinement-result dumper by calling its print functions one at a
// time instead of running a full check. Each test builds a component with one contract, begins an
// output manager, creates the dumper on it and compares the captured shell output, the written
// file or both. The two heading tests give the dumper no result object, while the last one records
// a failure first and has the dumper print it. The document is read only after the manager has
// ended, and the components and contracts outlive the dumper.
TEST(CheckRefinementDumperTest, OneContractHeading)
{
  ZelkEnv t;
  const std::string path = std::string(::testing::TempDir()) + "zelk_refinement_dumper.xml";
  ZelkComponent_ptr c = ZelkComponent_create(t.env);
  ZelkComponent_set_name(c, t.atom("Sys"));
  ZelkContract_ptr k = ZelkContract_create_from_assertions(t.env, t.atom("a"), t.atom("g"));
  ZelkContract_set_id(k, t.atom("resp"));
  // The shell output is compared once, after both rounds. As the heading must appear there a
  // single time, this also shows that the XML-only round prints no text.
  for (int format : {ZELK_OUTPUT_TEXT, ZELK_OUTPUT_XML_NO_TEXT}) {
    ZelkOutputMgr_ptr out = ZelkOutputMgr_create(t.env, format);
    // Only the XML round writes to path, so the document read below is that round's alone.
    ZelkOutputMgr_set_output_filename(out, format == ZELK_OUTPUT_TEXT ? "-" : path.c_str());
    ZelkOutputMgr_begin(out);
    CheckRefinementDumper_ptr d = CheckRefinementDumper_create(t.env, out, nullptr);
    CheckRefinementDumper_print_checking(d, k, c);
    // The heading leaves CheckResult and the Contract around it open for a verdict. None follows
    // here, so the test closes both, the innermost first, before the manager ends the document.
    if (format != ZELK_OUTPUT_TEXT) {
      xmlTextWriterEndElement(ZelkOutputMgr_get_xml_writer(out));
      xmlTextWriterEndElement(ZelkOutputMgr_get_xml_writer(out));
    }
    CheckRefinementDumper_destroy(d);
    ZelkOutputMgr_end(out);
    ZelkOutputMgr_destroy(out);
  }
  EXPECT_EQ(t.take_out(), "\nChecking refinement of contract Sys.resp ... ");
  std::ifstream in(path);
  std::stringstream doc;
  doc << in.rdbuf();
  EXPECT_NE(doc.str().find("<Contract name=\"resp\">\n  <CheckResult></CheckResult>"), std::string::npos) << doc.str();
  std::remove(path.c_str());
  ZelkContract_destroy(k);
  ZelkComponent_destroy(c);
}

// Below verbose level 0 the heading and proof-type lines are not printed.
TEST(CheckRefinementDumperTest, TextLinesFromVerboseLevelZero)
{
  ZelkEnv t;
  ZelkComponent_ptr c = ZelkComponent_create(t.env);
  ZelkComponent_set_name(c, t.atom("Sys"));
  ZelkContract_ptr k = ZelkContract_create_from_assertions(t.env, t.atom("a"), t.atom("g"));
  ZelkContract_set_id(k, t.atom("resp"));
  ZelkOutputMgr_ptr out = ZelkOutputMgr_create(t.env, ZELK_OUTPUT_TEXT);
  ZelkOutputMgr_begin(out);
  CheckRefinementDumper_ptr d = CheckRefinementDumper_create(t.env, out, nullptr);
  // take_out() is called in each round, so the text expected at level 0 holds nothing from level
  // -1. Level 0 is the lowest that prints: -1 must give an empty string, not a shorter heading.
  for (int level : {-1, 0}) {
    set_verbose_level(OptsHandler_of(t.env), level);
    CheckRefinementDumper_print_component(d, c);
    CheckRefinementDumper_print_proof_type(d, k, 1);
    // The proof-type line ends in a space without a newline, which leaves room for a verdict on
    // the same line.
    EXPECT_EQ(t.take_out(), level < 0 ? "" : "\nChecking refinement of component: Sys\n  Checking the correct implementation of \"resp\"... ")
        << level;
  }
  CheckRefinementDumper_destroy(d);
  ZelkOutputMgr_end(out);
  ZelkOutputMgr_destroy(out);
  ZelkContract_destroy(k);
  ZelkComponent_destroy(c);
}

// Beside the XML document, with counterexamples on, a failed obligation
// without a trace of its own gets the blank line and its verdict, and no
// counterexample: the trace manager's last trace is another check's.
TEST(CheckRefinementDumperTest, FailureWithoutTraceBesideXml)
{
  ZelkEnv t;
  ZelkSpec_ptr spec = ZelkSpec_create(t.env);
  ZelkComponent_ptr top = ZelkComponent_create(t.env);
  ZelkComponent_set_name(top, t.atom("Top"));
  // top is added to the specification and k to top; at the end the test destroys the specification
  // and neither of them directly.
  ZelkSpec_add_component(spec, top);
  ZelkSpec_set_system(spec, top);
  ZelkContract_ptr k = ZelkContract_create_from_assertions(t.env, t.atom("a"), t.atom("g"));
  ZelkContract_set_id(k, t.atom("k"));
  ZelkComponent_add_contract(top, k);
  NodeList_ptr lang = NodeList_create();
  // This trace is a decoy. Without it the manager would have no last trace, and a dumper that
  // wrongly fell back on that one would still pass.
  TraceMgr_register_trace(TraceMgr_of(t.env),
                          Trace_create(ZelkComponent_get_symb_table(top), "other check", TRACE_TYPE_CNTEXAMPLE, lang, true));
  NodeList_destroy(lang);
  CheckRefinementResult_ptr r = CheckRefinementResult_create(spec);
  // The verdict is recorded under top, k, no further contract and CRR_IMPLEMENTATION. print_value
  // below passes the same four, so a change to one call must be made in the other.
  CheckRefinementResult_add_value(r, CRR_NOT_OK, top, k, nullptr, CRR_IMPLEMENTATION, true);
  // With counterexamples off the missing counterexample would prove nothing.
  set_counter_examples(OptsHandler_of(t.env));
  const std::string path = std::string(::testing::TempDir()) + "zelk_refinement_dumper_value.xml";
  ZelkOutputMgr_ptr out = ZelkOutputMgr_create(t.env, ZELK_OUTPUT_XML);
  ZelkOutputMgr_set_output_filename(out, path.c_str());
  ZelkOutputMgr_begin(out);
  CheckRefinementDumper_ptr d = CheckRefinementDumper_create(t.env, out, r);
  // Drops whatever the setup printed, so that the comparison below covers just the two print
  // calls.
  t.take_out();
  CheckRefinementDumper_print_proof_type(d, k, CRR_IMPLEMENTATION);
  CheckRefinementDumper_print_value(d, top, k, nullptr, CRR_IMPLEMENTATION);
  // Beside XML the proof-type line has no two-space indent, unlike in the text format above, and
  // the verdict stands on a line of its own.
  EXPECT_EQ(t.take_out(), "Checking the correct implementation of \"k\"...  \n[NOT OK]\n");
  CheckRefinementDumper_destroy(d);
  ZelkOutputMgr_end(out);
  ZelkOutputMgr_destroy(out);
  std::ifstream in(path);
  std::stringstream doc;
  doc << in.rdbuf();
  // The XML value is written even though there is no trace to go with it.
  EXPECT_NE(doc.str().find("<Value value=\"NOT_OK\"/>"), std::string::npos) << doc.str();
  std::remove(path.c_str());
  // The result was created from the specification, so it is destroyed before it.
  CheckRefinementResult_destroy(r);
  ZelkSpec_destroy(spec);
}

}  // namespace
