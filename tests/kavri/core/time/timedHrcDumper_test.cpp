// Hierarchy dumps of timed models through the environment's dumper
// factories once the timed dumpers are installed: the XML root carries the
// time domain, URGENT constraints become "Urgent" elements, and the SMV
// dump keeps the extended language's sections.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kavri/core/time/hrc/dumpers/TimedHrcDumperXml.h"
#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "timed_env.h"

namespace {

std::string dump(TimedModel& m, int format)
{
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  const int rc = Hrc_dump_model(m.env, format, f, false, true);  // closes the stream
  std::string text = buf;
  free(buf);
  EXPECT_EQ(rc, 0) << m.take_err();
  return text;
}

}  // namespace

TEST(TimedHrcDumper, XmlRootCarriesTheTimeDomain)
{
  struct Case {
    const char* header;
    const char* root;
  } cases[] = {
      {"@TIME_DOMAIN discrete\n", "<SmvHRC xmlns=\"urn:zelk:smv-hrc\" time_domain=\"discrete\">"},
      {"@TIME_DOMAIN continuous\n", "<SmvHRC xmlns=\"urn:zelk:smv-hrc\" time_domain=\"continuous\">"},
      {"", "<SmvHRC xmlns=\"urn:zelk:smv-hrc\">"},
  };
  for (const Case& c : cases) {
    const bool timed = c.header[0] != '\0';
    std::string src = std::string(c.header) + "MODULE main\nVAR s : boolean;\n";
    if (timed) src += "VAR x : clock;\nINVAR s -> x <= 2;\nURGENT s & 1 < 2;\n";
    TimedModel m(src, true);
    ASSERT_TRUE(m.ok) << src << m.take_err();
    TimedHrcPkg_init(m.env);
    const std::string xml = dump(m, HRC_DUMP_FORMAT_XML);
    EXPECT_EQ(xml.rfind(c.root, 0), 0u) << xml;
    EXPECT_NE(xml.find("</SmvHRC>"), std::string::npos) << xml;
    if (timed) {
      EXPECT_NE(xml.find("<Urgent lineno=\"6\"><expr>"), std::string::npos) << xml;
      // The expression is escaped for XML.
      EXPECT_NE(xml.find("s&#032;&amp;&#032;1&#032;&lt;&#032;2)</expr>"), std::string::npos) << xml;
      EXPECT_NE(xml.find("<type>clock</type>"), std::string::npos) << xml;
      EXPECT_NE(xml.find("</Urgent>"), std::string::npos) << xml;
    } else {
      EXPECT_EQ(xml.find("time_domain"), std::string::npos) << xml;
    }
  }
}

// The timed SMV dumper is an extended one: problems and patterns of a timed
// model survive the dump.
TEST(TimedHrcDumper, SmvDumpKeepsExtendedSections)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nFROZENVAR a : 0..5;\n"
               "URGENT l = 2;\nPARSYNTH r := {a | G l = a, MAX(a)};\n"
               "DEFINE_PROPERTY d := INITIALLY_HOLDS(l = 0, 1, 2);\n",
               true);
  ASSERT_TRUE(m.ok) << m.take_err();
  TimedHrcPkg_init(m.env);
  const std::string smv = dump(m, HRC_DUMP_FORMAT_SMV);
  EXPECT_NE(smv.find("@TIME_DOMAIN discrete"), std::string::npos) << smv;
  EXPECT_NE(smv.find("URGENT l = 2;"), std::string::npos) << smv;
  EXPECT_NE(smv.find("PARSYNTH"), std::string::npos) << smv;
  EXPECT_NE(smv.find("DEFINE_PROPERTY"), std::string::npos) << smv;
  TimedModel back(smv, true);
  EXPECT_TRUE(back.ok) << smv << back.take_err();
}
