// The refinement result dumper: the heading of a check of one contract in
// the text and the XML formats.
#include "zelk/core/dumpers/CheckRefinementDumper.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/zelk_fixture.h"

namespace {

TEST(CheckRefinementDumperTest, OneContractHeading)
{
  ZelkEnv t;
  const std::string path = std::string(::testing::TempDir()) + "zelk_refinement_dumper.xml";
  ZelkComponent_ptr c = ZelkComponent_create(t.env);
  ZelkComponent_set_name(c, t.atom("Sys"));
  ZelkContract_ptr k = ZelkContract_create_from_assertions(t.env, t.atom("a"), t.atom("g"));
  ZelkContract_set_id(k, t.atom("resp"));
  for (int format : {ZELK_OUTPUT_TEXT, ZELK_OUTPUT_XML_NO_TEXT}) {
    ZelkOutputMgr_ptr out = ZelkOutputMgr_create(t.env, format);
    ZelkOutputMgr_set_output_filename(out, format == ZELK_OUTPUT_TEXT ? "-" : path.c_str());
    ZelkOutputMgr_begin(out);
    CheckRefinementDumper_ptr d = CheckRefinementDumper_create(t.env, out, nullptr);
    CheckRefinementDumper_print_checking(d, k, c);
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

}  // namespace
