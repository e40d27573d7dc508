// Output manager and check-dumper base: the XML envelope, result elements,
// the output file's life and the default trace plug-in switch.
#include "zelk/core/dumpers/ZelkOutputMgr.h"

#include <libxml/parser.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "zelk/core/dumpers/TraceZelk.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/core/zelk_fixture.h"

namespace {

// Exercises the output manager and the dumper base through a minimal derived dumper, and checks
// the documents, streams and trace plug-in they leave behind. A manager is created with a format,
// given a file name, begun, ended and destroyed; between begin and end, dumpers open and close one
// result each and call back into the derived actions. init_dumper() installs those actions and
// TestDumper counts the calls. Files are read back through slurp() only after the manager has
// ended or, in one test, through the open stream itself. The default trace plug-in belongs to the
// environment and outlasts a dumper, so a begin is paired with an end.
std::string slurp(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct OutputMgrTest : ::testing::Test {
  ZelkEnv t;
  std::string path = std::string(::testing::TempDir()) + "zelk_outmgr_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml";
  ~OutputMgrTest() override { std::remove(path.c_str()); }
  // The environment stores index plus one, so a stored 1 is index 0.
  int plugin_index(const char* key) { return (int)(intptr_t)TarvoEnv_get_value(t.env, key) - 1; }
};

// A derived dumper that restores the saved plug-in and records its actions.
struct TestDumper {
  // Must stay the first member: the actions receive a pointer to the base and cast it back to
  // TestDumper, which works only while both share one address.
  ZelkCheckDumper_TAG base;
  int begins = 0;
  int ends = 0;
};

void test_begin(ZelkCheckDumper_ptr d, void* arg)
{
  auto self = reinterpret_cast<TestDumper*>(d);
  ++self->begins;
  // Needs a writer and a C string as arg, so it must not be reached in the text format, where the
  // manager's writer is null. The library escapes the content: "x<y" is written as x&lt;y.
  xmlTextWriterWriteElement(ZelkOutputMgr_get_xml_writer(d->output), BAD_CAST "arg",
                            BAD_CAST static_cast<const char*>(arg));
}
void test_end(ZelkCheckDumper_ptr d) { ++reinterpret_cast<TestDumper*>(d)->ends; }

void init_dumper(TestDumper& d, TarvoEnv_ptr env, ZelkOutputMgr_ptr out)
{
  // The base is initialized first, then its actions are replaced. The restore function it installs
  // ends the process with an internal error, so a derived dumper has to set its own before it
  // calls end.
  zelk_check_dumper_init(&d.base, env, out);
  d.base.begin_action = test_begin;
  d.base.end_action = test_end;
  d.base.restore_default_trace_plugin = zelk_check_dumper_restore_saved_trace_plugin;
}

TEST_F(OutputMgrTest, XmlDocumentHoldsOneResultPerCheckUnderOneRoot)
{
  ZelkOutputMgr_ptr out = ZelkOutputMgr_create(t.env, ZELK_OUTPUT_XML);
  ZelkOutputMgr_set_output_filename(out, path.c_str());
  ZelkOutputMgr_begin(out);
  TestDumper a, b, c;
  init_dumper(a, t.env, out);
  init_dumper(b, t.env, out);
  init_dumper(c, t.env, out);
  // The dumpers run one after another, never nested. a and c share a check type, yet each must get
  // its own result element, which makes three in all.
  ZelkCheckDumper_begin(&a.base, "zelk_check_refinement", (void*)"x<y");
  ZelkCheckDumper_end(&a.base);
  ZelkCheckDumper_begin(&b.base, "zelk_check_consistency", (void*)"z");
  ZelkCheckDumper_end(&b.base);
  ZelkCheckDumper_begin(&c.base, "zelk_check_refinement", (void*)"w");
  ZelkCheckDumper_end(&c.base);
  ZelkOutputMgr_end(out);
  ZelkOutputMgr_destroy(out);
  EXPECT_EQ(a.begins, 1);
  EXPECT_EQ(a.ends, 1);  // format xml prints the text lines too

  const std::string doc = slurp(path);
  // rfind with position 0 can match only at the start, so this is a prefix test: nothing may come
  // before the XML declaration.
  EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << doc;
  EXPECT_NE(doc.find("<ns:ZelkOutput "), std::string::npos) << doc;
  EXPECT_NE(doc.find("xmlns:ns=\""), std::string::npos);
  EXPECT_NE(doc.find("xsi:schemaLocation=\"ZelkOutput.xsd\""), std::string::npos);
  EXPECT_NE(doc.find("<ZelkResult checkType=\"zelk_check_consistency\" timestamp=\"\">"), std::string::npos);
  EXPECT_NE(doc.find("<arg>x&lt;y</arg>"), std::string::npos) << doc;
  xmlDocPtr parsed = xmlReadMemory(doc.data(), (int)doc.size(), "doc.xml", nullptr, XML_PARSE_NONET);
  ASSERT_NE(parsed, nullptr) << doc;
  xmlNodePtr root = xmlDocGetRootElement(parsed);
  int results = 0;
  // Text nodes, such as whitespace between the results, are children of the root too, so only
  // elements are counted.
  for (xmlNodePtr n = root->children; n != nullptr; n = n->next)
    if (n->type == XML_ELEMENT_NODE) ++results;
  EXPECT_EQ(results, 3);
  xmlFreeDoc(parsed);
}

TEST_F(OutputMgrTest, EmptyDocumentIsWellFormed)
{
  ZelkOutputMgr_ptr out = ZelkOutputMgr_create(t.env, ZELK_OUTPUT_XML_NO_TEXT);
  ZelkOutputMgr_set_output_filename(out, path.c_str());
  ZelkOutputMgr_begin(out);
  ZelkOutputMgr_end(out);
  ZelkOutputMgr_destroy(out);
  const std::string doc = slurp(path);
  xmlDocPtr parsed = xmlReadMemory(doc.data(), (int)doc.size(), "doc.xml", nullptr, XML_PARSE_NONET);
  ASSERT_NE(parsed, nullptr) << doc;
  // The parser keeps the ns prefix apart from the name, so the root written as ns:ZelkOutput
  // compares equal to the bare name.
  EXPECT_STREQ((const char*)xmlDocGetRootElement(parsed)->name, "ZelkOutput");
  xmlFreeDoc(parsed);
}

TEST_F(OutputMgrTest, TextFormatEmptiesTheFileAndPrintsNoDocument)
{
  {
    // The inner block closes the stream, so the old content is on disk before the manager opens
    // the same file.
    std::ofstream old(path);
    old << "stale";
  }
  ZelkOutputMgr_ptr out = ZelkOutputMgr_create(t.env, ZELK_OUTPUT_TEXT);
  ZelkOutputMgr_set_output_filename(out, path.c_str());
  ZelkOutputMgr_begin(out);
  EXPECT_EQ(ZelkOutputMgr_get_xml_writer(out), nullptr);
  TestDumper d;
  init_dumper(d, t.env, out);
  // A null argument is fine here because the begin action, which would write it as a string, is
  // not called without a writer.
  ZelkCheckDumper_begin(&d.base, "zelk_check_refinement", nullptr);
  ZelkCheckDumper_end(&d.base);
  EXPECT_EQ(d.begins, 0);  // no result element in text
  EXPECT_EQ(d.ends, 1);
  ZelkOutputMgr_end(out);
  EXPECT_EQ(ZelkOutputMgr_get_output_stream(out), stdout);
  ZelkOutputMgr_destroy(out);
  // The old content is gone although nothing was written in its place.
  EXPECT_EQ(slurp(path), "");
}

// An output file that cannot be created fails the command with the message;
// the session goes on.
TEST_F(OutputMgrTest, OutputFileThatCannotBeCreated)
{
  // The directory in this path is not created by the test, so opening the file fails.
  const std::string bad = std::string(::testing::TempDir()) + "zelk_outmgr_no_dir/out.xml";
  ZelkOutputMgr_ptr out = ZelkOutputMgr_create(t.env, ZELK_OUTPUT_XML);
  ZelkOutputMgr_set_output_filename(out, bad.c_str());
  t.take_err();
  // ErrorMgr_protect returns false when the command inside fails, and control comes back here.
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { ZelkOutputMgr_begin(out); }));
  EXPECT_EQ(t.take_err(), "Unable to create file " + bad + "\n");
  EXPECT_EQ(ZelkOutputMgr_get_xml_writer(out), nullptr);
  // After the failed begin there is no matching end: the manager is destroyed directly.
  ZelkOutputMgr_destroy(out);
}

TEST_F(OutputMgrTest, FreeingTheWriterLeavesTheFileOpen)
{
  FILE* f = std::tmpfile();
  // The buffer writes to a FILE that the caller keeps owning, so freeing the writer must flush it
  // but not close it.
  xmlTextWriterPtr w = xmlNewTextWriter(crr_xmlOutputBuffer_create_from_FILE(f, nullptr));
  xmlTextWriterStartDocument(w, nullptr, "UTF-8", nullptr);
  xmlTextWriterWriteElement(w, BAD_CAST "a", BAD_CAST "1");
  xmlTextWriterEndDocument(w);
  xmlFreeTextWriter(w);
  EXPECT_EQ(fputs("after", f) >= 0, true);  // still writable
  // A stream open for both must be repositioned between writing and reading; this also moves back
  // to the start.
  rewind(f);
  char buf[256] = {0};
  // Reads at most 255 bytes into a zeroed buffer of 256, so the text stays terminated.
  fread(buf, 1, sizeof(buf) - 1, f);
  EXPECT_NE(std::string(buf).find("<a>1</a>"), std::string::npos);
  EXPECT_NE(std::string(buf).find("after"), std::string::npos);
  fclose(f);
  EXPECT_EQ(crr_xmlOutputBuffer_create_from_FILE(nullptr, nullptr), nullptr);
}

TEST_F(OutputMgrTest, DumperSwitchesTheDefaultTracePluginByFormatAndRestoresIt)
{
  TraceMgr_ptr traces = TraceMgr_of(t.env);
  const int before = TraceMgr_get_default_plugin(traces);
  struct Case {
    int format;
    const char* key;
  } cases[] = {{ZELK_OUTPUT_TEXT, ZELK_ENV_TRACE_CHANGES_ONLY_PLUGIN},
               {ZELK_OUTPUT_XML, ZELK_ENV_TRACE_XML_PLUGIN},
               {ZELK_OUTPUT_XML_NO_TEXT, ZELK_ENV_TRACE_XML_PLUGIN}};
  // All rounds share one environment, so each depends on the previous one having restored the
  // default.
  for (const Case& c : cases) {
    ZelkOutputMgr_ptr out = ZelkOutputMgr_create(t.env, c.format);
    ZelkOutputMgr_set_output_filename(out, path.c_str());
    ZelkOutputMgr_begin(out);
    TestDumper d;
    init_dumper(d, t.env, out);
    ZelkCheckDumper_begin(&d.base, "zelk_check_refinement", (void*)"");
    EXPECT_EQ(TraceMgr_get_default_plugin(traces), plugin_index(c.key)) << c.format;
    if (c.format != ZELK_OUTPUT_TEXT) {
      // The XML trace plug-in must use the manager's own writer, so that traces land inside the
      // same document. The text round is left out, as its manager has no writer.
      auto xml = reinterpret_cast<TraceZelkXml_ptr>(
          TraceMgr_get_plugin_at_index(traces, plugin_index(ZELK_ENV_TRACE_XML_PLUGIN)));
      EXPECT_EQ(TraceZelkXml_get_writer(xml), ZelkOutputMgr_get_xml_writer(out));
    }
    ZelkCheckDumper_end(&d.base);
    // The default is already back when the dumper ends, before the manager does.
    EXPECT_EQ(TraceMgr_get_default_plugin(traces), before);
    ZelkOutputMgr_end(out);
    ZelkOutputMgr_destroy(out);
  }
}

TEST(OutputMgrDeathTest, BaseRestoreAndBadFormatsAreInternalErrors)
{
  ZelkEnv t;
  EXPECT_EXIT(ZelkOutputMgr_create(t.env, 4), ::testing::ExitedWithCode(4), "reached invalid code");
  ZelkCheckDumper_TAG d;
  // No output manager is needed, as only the restore function is called.
  zelk_check_dumper_init(&d, t.env, nullptr);
  EXPECT_EXIT(d.restore_default_trace_plugin(&d), ::testing::ExitedWithCode(4), "reached invalid code");
}

}  // namespace
