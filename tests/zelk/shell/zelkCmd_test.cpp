// The contract commands in a whole tool environment: the status each one
// returns for bad options, the built specification they share, and their
// removal at shutdown.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/shell/cmd/cmd.h"
#include "zelk/shell/zelkCmd.h"
#include "zelk/shell/zelkMain.h"
#include "zelk_tool_fixture.h"

namespace {

TEST(ZelkCmd, BadOptionsPrintUsageAndFail)
{
  Tool t;
  struct Case {
    const char* line;
    int status;
    const char* usage;
  };
  const Case cases[] = {
      {"go_zelk -z", 2, "usage: go_zelk [-h] [-i <file>]\n"},
      {"go_zelk extra", 2, "usage: go_zelk [-h] [-i <file>]\n"},
      {"zelk_check_syntax -z", 1, "usage: zelk_check_syntax (-i <file> | -p <string>) [-Q]\n"},
      {"_zelk_print_info -h", 1, "usage: _zelk_print_info [-h] [-i <file>]\n"},
      {"_zelk_validate_xml -q", 1, "usage: _zelk_validate_xml [-h] -x -s\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.run(c.line), c.status) << c.line;
    EXPECT_NE(t.take(t.err).find(c.usage), std::string::npos) << c.line;
  }
}

TEST(ZelkCmd, BuiltSpecificationIsShared)
{
  Tool t;
  const std::string spec = ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/pipeline.jov";
  EXPECT_EQ(t.run("set zelk_discrete_time"), 0);
  EXPECT_EQ(t.run("zelk_check_syntax -p \"G (a -> F b)\""), 0);
  EXPECT_EQ(t.run("go_zelk -i " + spec), 0);
  EXPECT_EQ(t.run("go_zelk -i /no/such/file"), 0);  // already built: options are not looked at
  EXPECT_EQ(t.run("zelk_check_syntax -i " + spec), 1);
  EXPECT_NE(t.take(t.err).find("An jov model has already been read: issue reset to read a new model\n"),
            std::string::npos);
  EXPECT_EQ(t.run("_zelk_print_info"), 0);
  EXPECT_NE(t.take(t.out).find("Number of components: 2\n"), std::string::npos);
}

TEST(ZelkCmd, QuitRemovesCommandsAndHelp)
{
  Tool t;
  for (const char* name : {"zelk_check_syntax", "go_zelk", "_zelk_print_info", "_zelk_validate_xml"}) {
    EXPECT_TRUE(Cmd_CommandDefined(t.env, name)) << name;
  }
  EXPECT_NE(cmd_help_get(t.env, "go_zelk"), nullptr);
  Zelk_Cmd_quit(t.env);
  for (const char* name : {"zelk_check_syntax", "go_zelk", "_zelk_print_info", "_zelk_validate_xml"}) {
    EXPECT_FALSE(Cmd_CommandDefined(t.env, name)) << name;
  }
  EXPECT_EQ(cmd_help_get(t.env, "go_zelk"), nullptr);
  Zelk_Cmd_init(t.env);  // the shutdown removes them again
}

}  // namespace
