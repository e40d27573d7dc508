// The implementation-check result dumper: the verdict lines of the text
// formats, the Component/Contract/CheckResult/Value subtree of the XML
// document, the silent trace plug-in during the check, and a violated
// contract without a trace.
#include "zelk/core/dumpers/CheckImplementationDumper.h"

#include <libxml/parser.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/zelk_fixture.h"

namespace {

// Drives the dumper of implementation-check results through whole checks and compares what lands
// on the shell's output stream, on the error stream and in an XML file. The fixture owns one
// component and two contracts; run() sends three verdicts through a single begin/end pair, and the
// tests then read the streams from the environment and the file through document(). Inside run()
// the calls nest: the output manager is begun before the dumper is created and ended after it is
// destroyed. The default trace plug-in is shared state that the dumper changes at begin and must
// give back at end.
struct ImplDumperTest : ::testing::Test {
  ZelkEnv t;
  // The running test's name is part of the file name, so the tests of this fixture do not
  // overwrite each other's document.
  std::string path = std::string(::testing::TempDir()) + "zelk_impl_dumper_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml";
  ZelkComponent_ptr comp = nullptr;
  ZelkContract_ptr follow = nullptr;
  ZelkContract_ptr quiet = nullptr;

  ImplDumperTest()
  {
    comp = ZelkComponent_create(t.env);
    ZelkComponent_set_name(comp, t.atom("Latch"));
    follow = ZelkContract_create_from_assertions(t.env, t.atom("a"), t.atom("g"));
    ZelkContract_set_id(follow, t.atom("follow"));
    quiet = ZelkContract_create_from_assertions(t.env, t.atom("a"), t.atom("g"));
    ZelkContract_set_id(quiet, t.atom("quiet"));
  }
  ~ImplDumperTest() override
  {
    // The contracts are never added to the component, so the fixture frees all three itself. This
    // happens in the destructor body because t is a member and is destroyed only afterwards, which
    // keeps the environment alive for these calls.
    ZelkContract_destroy(quiet);
    ZelkContract_destroy(follow);
    ZelkComponent_destroy(comp);
    std::remove(path.c_str());
  }

  // One component check over three contracts with the given verdicts.
  void run(int format, PropStatus s1, PropStatus s2, PropStatus s3)
  {
    ZelkOutputMgr_ptr out = ZelkOutputMgr_create(t.env, format);
    ZelkOutputMgr_set_output_filename(out, path.c_str());
    ZelkOutputMgr_begin(out);
    CheckImplementationDumper_ptr d = CheckImplementationDumper_create(t.env, out);
    TraceMgr_ptr traces = TraceMgr_of(t.env);
    // Read before the dumper begins, since begin replaces the default; the same number is expected
    // again after end.
    const int before = TraceMgr_get_default_plugin(traces);
    CheckImplementationDumper_begin(d, t.atom("Latch"));
    // The environment holds the plug-in's index plus one, so one is taken off: a stored 3 stands
    // for index 2.
    EXPECT_EQ(TraceMgr_get_default_plugin(traces), (int)(intptr_t)TarvoEnv_get_value(t.env, "etraceemptyindex") - 1);
    // follow comes twice on purpose: a repeated contract must get a second line or subtree of its
    // own and not be merged with the first.
    ZelkContract_ptr contracts[] = {follow, quiet, follow};
    PropStatus verdicts[] = {s1, s2, s3};
    for (int k = 0; k < 3; ++k) {
      Prop_ptr p = Prop_create(t.env);
      Prop_set_status(p, verdicts[k]);
      // The heading comes first and the verdict last, with the counterexample between them. With
      // counterexamples off nothing is printed in the middle, so the verdict ends the heading's
      // line.
      CheckImplementationDumper_print_checking(d, contracts[k], comp);
      CheckImplementationDumper_print_counterexample(d, p);
      CheckImplementationDumper_print_prop_status(d, p);
      Prop_destroy(p);
    }
    CheckImplementationDumper_end(d);
    EXPECT_EQ(TraceMgr_get_default_plugin(traces), before);
    // After the restore the saved index is back to -1, so no old index is left behind in the
    // dumper.
    EXPECT_EQ(d->base.saved_default_plugin, -1);
    // The dumper's base points to the output manager, so the dumper goes first.
    CheckImplementationDumper_destroy(d);
    ZelkOutputMgr_end(out);
    ZelkOutputMgr_destroy(out);
  }

  // Returns the whole file, or an empty string when the file is empty or cannot be opened.
  std::string document()
  {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(ImplDumperTest, TextLinesJoinComponentAndContractWithTheVerdictOnTheSameLine)
{
  // The second verdict is a violation without a trace, which would warn on the error stream if
  // counterexamples were on.
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), "counter_examples", false);
  run(ZELK_OUTPUT_TEXT, Prop_True, Prop_False, Prop_Unchecked);
  EXPECT_EQ(t.take_out(),
            "\nChecking implementation of contract Latch.follow ... [OK]\n"
            "\nChecking implementation of contract Latch.quiet ... [NOT OK]\n"
            "\nChecking implementation of contract Latch.follow ... [BOUNDED OK]\n");
  EXPECT_EQ(document(), "");  // the text goes to the shell's output stream
  EXPECT_EQ(t.take_err(), "");  // counterexamples are off: no trace, no warning
}

TEST_F(ImplDumperTest, XmlOnlyDocumentHoldsOneContractSubtreePerCheck)
{
  run(ZELK_OUTPUT_XML_NO_TEXT, Prop_True, Prop_False, Prop_Unchecked);
  EXPECT_EQ(t.take_out(), "");
  const std::string doc = document();
  // Parsing proves that the whole document is well formed, which the substring search below cannot
  // show. XML_PARSE_NONET keeps the parser off the network.
  xmlDocPtr parsed = xmlReadMemory(doc.data(), (int)doc.size(), "doc.xml", nullptr, XML_PARSE_NONET);
  ASSERT_NE(parsed, nullptr) << doc;
  xmlFreeDoc(parsed);
  // The match is exact down to the indentation: one result and one Component enclose all three
  // contracts. The XML spells the verdicts differently from the text, for example BOUND_OK where
  // the text has [BOUNDED OK].
  EXPECT_NE(doc.find(" <ZelkResult checkType=\"zelk_check_implementation\" timestamp=\"\">\n"
                     "  <Component type=\"Latch\">\n"
                     "   <Contract name=\"follow\">\n"
                     "    <CheckResult>     <Value value=\"OK\"/>\n"
                     "    </CheckResult>\n"
                     "   </Contract>\n"
                     "   <Contract name=\"quiet\">\n"
                     "    <CheckResult>     <Value value=\"NOT_OK\"/>\n"
                     "    </CheckResult>\n"
                     "   </Contract>\n"
                     "   <Contract name=\"follow\">\n"
                     "    <CheckResult>     <Value value=\"BOUND_OK\"/>\n"
                     "    </CheckResult>\n"
                     "   </Contract>\n"
                     "  </Component>\n"
                     " </ZelkResult>\n"),
            std::string::npos)
      << doc;
}

TEST_F(ImplDumperTest, ViolatedContractWithoutATraceOnlyWarns)
{
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), "counter_examples", true);
  run(ZELK_OUTPUT_XML, Prop_False, Prop_True, Prop_True);
  // Exact equality means one warning for three checks: the two contracts that hold do not ask for
  // a trace.
  EXPECT_EQ(t.take_err(), "Warning: zelk_check_implementation could not find a trace to print.\n");
  EXPECT_EQ(t.take_out().find("violates"), std::string::npos);
}

TEST_F(ImplDumperTest, UnexpectedStatusIsAnInternalError)
{
  ZelkOutputMgr_ptr out = ZelkOutputMgr_create(t.env, ZELK_OUTPUT_TEXT);
  CheckImplementationDumper_ptr d = CheckImplementationDumper_create(t.env, out);
  Prop_ptr p = Prop_create(t.env);  // no status
  // The statement runs in a child process that exits with code 4; the parent still owns the
  // property, the dumper and the manager and frees them below.
  EXPECT_EXIT(CheckImplementationDumper_print_prop_status(d, p), ::testing::ExitedWithCode(4), "reached invalid code");
  Prop_destroy(p);
  CheckImplementationDumper_destroy(d);
  ZelkOutputMgr_destroy(out);
}

}  // namespace
