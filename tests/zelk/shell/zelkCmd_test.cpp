// The contract commands in a whole tool environment: the status each one
// returns for bad options, the built specification they share, and their
// removal at shutdown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/shell/cmd/cmd.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/shell/zelkCmd.h"
#include "zelk/shell/zelkCmdHelp.h"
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
      // The implementation commands fail after their usage, -h included.
      {"zelk_check_implementation -h", 1, "usage: zelk_check_implementation -I <file> [-C <string>]"},
      {"zelk_print_implementation_template -h", 1, "usage: zelk_print_implementation_template [-h] [-c <name>]"},
      {"zelk_print_system_implementation extra", 1, "usage: zelk_print_system_implementation [-h] [-i <file>]"},
      {"zelk_check_composite_impl -z", 1, "usage: zelk_check_composite_impl -m <file> [-C <string>]"},
      {"zelk_check_receptiveness -h", 1, "usage: zelk_check_receptiveness -I <file> [-C <string>]"},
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
  EXPECT_EQ(t.run("zelk_check_syntax"), 1);  // the file form fails also without -i
  EXPECT_NE(t.take(t.err).find("An jov model has already been read"), std::string::npos);
  // A lone formula is only parsed: it does not touch the built specification.
  EXPECT_EQ(t.run("zelk_check_syntax -p \"G (a -> F b)\""), 0);
  EXPECT_NE(t.take(t.err).find("warning: the assertion is checked only for compliance to the language"),
            std::string::npos);
  EXPECT_NE(t.take(t.out).find("Success: the jov specification is syntactically correct\n"), std::string::npos);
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
  // 28 help entries: two under the name without its leading underscore, and
  // three hidden commands without one.
  const std::vector<std::string> keys = zelk_cmd_help_keys();
  EXPECT_EQ(keys.size(), 28u);
  for (const char* key : {"zelk_print_info", "zelk_validate_xml", "_recept_check_receptiveness"}) {
    EXPECT_NE(cmd_help_get(t.env, key), nullptr) << key;
  }
  for (const char* key : {"_zelk_print_info", "_zelk_validate_xml", "_zelk_split_contracts",
                          "_zelk_generate_tighten_script", "_zelk_write_constraint_2_behaviour_model"}) {
    EXPECT_EQ(cmd_help_get(t.env, key), nullptr) << key;
  }
  EXPECT_EQ(Zelk_Cmd_quit(t.env), 1);
  for (const char* name : {"zelk_check_syntax", "go_zelk", "_zelk_print_info", "_zelk_validate_xml"}) {
    EXPECT_FALSE(Cmd_CommandDefined(t.env, name)) << name;
  }
  for (const std::string& key : keys) EXPECT_EQ(cmd_help_get(t.env, key.c_str()), nullptr) << key;
  for (const std::string& name : zelk_cmd_command_names()) EXPECT_FALSE(Cmd_CommandDefined(t.env, name.c_str())) << name;
  Zelk_Cmd_init(t.env);  // the shutdown removes them again
}

// The options named at the start of a line ("-k <int>", "\t -h ...").
std::set<std::string> options_in(const std::string& text)
{
  std::set<std::string> found;
  static const std::regex option(R"((^|\n)[ \t]*(-[A-Za-z]))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
    found.insert((*it)[2]);
  }
  return found;
}

std::string line_with(const std::string& text, const std::string& start)
{
  const size_t at = text.find(start);
  return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
}

// Every contract command has a help page, and the page lists the options and
// the usage line that its -h prints, in both time domains (the valid values
// of -a follow the time domain).
TEST(ZelkCmd, HelpPagesListTheOptionsOfTheUsage)
{
  for (const char* domain : {"unset zelk_discrete_time", "set zelk_discrete_time"}) {
    for (const std::string& name : zelk_cmd_command_names()) {
      const ZelkCommand* c = zelk_cmd_find(name.c_str());
      if (c->help_text != nullptr || !c->help_entry) continue;  // a page given as one text, or none
      Tool t;
      t.run(domain);
      const char* help = cmd_help_get(t.env, c->help_alias != nullptr ? c->help_alias : name.c_str());
      ASSERT_NE(help, nullptr) << name;
      const std::string page = help;
      t.run(name + " -h");
      const std::string usage = t.take(t.out) + t.take(t.err);
      const std::string synopsis = line_with(usage, "usage: " + name + " ");
      ASSERT_FALSE(synopsis.empty()) << name << "\n" << usage;
      EXPECT_EQ(line_with(page, "usage: " + name + " "), synopsis) << name;
      const size_t from = page.find("Command options:");
      ASSERT_NE(from, std::string::npos) << name;
      std::string lines = usage;  // -h without its usage line (the -T lines go to the output stream)
      lines.erase(lines.find(synopsis), synopsis.size());
      EXPECT_EQ(options_in(page.substr(from)), options_in(lines)) << name << "\n" << page;
      const std::string values = line_with(usage, "Valid values are: ");
      if (!values.empty()) {
        EXPECT_NE(page.find(values.substr(values.find("Valid"))), std::string::npos) << name;
      }
    }
  }
}

// Every option of every help page says which values it takes, in every
// time domain (the engines of -a and their meaning follow the domain).
TEST(ZelkCmd, HelpPagesGiveTheValuesOfEveryOption)
{
  for (const char* domain : {"unset zelk_discrete_time", "set zelk_discrete_time", "set zelk_timed"}) {
    for (const std::string& name : zelk_cmd_command_names()) {
      const ZelkCommand* c = zelk_cmd_find(name.c_str());
      if (c->help_text != nullptr || !c->help_entry) continue;  // a page given as one text, or none
      Tool t;
      if (std::string(domain) == "set zelk_timed") t.run("unset zelk_discrete_time");
      t.run(domain);
      const char* help = cmd_help_get(t.env, c->help_alias != nullptr ? c->help_alias : name.c_str());
      ASSERT_NE(help, nullptr) << name;
      const std::string page = help;
      const size_t from = page.find("Command options:");
      ASSERT_NE(from, std::string::npos) << name;
      // The blocks of the options: from one "    -x" head to the next.
      static const std::regex head(R"(\n    (-[A-Za-z][^\n]*|[a-z_]+)\n\n)");
      std::vector<std::pair<std::string, size_t>> heads;
      for (auto it = std::sregex_iterator(page.begin() + from, page.end(), head); it != std::sregex_iterator(); ++it) {
        heads.emplace_back((*it)[1], from + it->position() + it->length());
      }
      ASSERT_FALSE(heads.empty()) << name;
      for (size_t i = 0; i < heads.size(); ++i) {
        const size_t end = i + 1 < heads.size() ? heads[i + 1].second : page.size();
        EXPECT_NE(page.substr(heads[i].second, end - heads[i].second).find("Values: "), std::string::npos)
            << domain << ": " << name << " " << heads[i].first;
      }
    }
  }
}

// The syntax check with -Q builds the specification as an instantiation
// does: the parametric connections are checked for their direction too. A
// specification whose parameter n is still without a value is no model the
// later commands could work on: none stays built.
TEST(ZelkCmd, CheckSyntaxInstantiatesWithTheParameterChecks)
{
  const std::string dir = ::testing::TempDir() + "zelk_q_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  auto spec = [](const std::string& connection) {
    return "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n  INPUT PORT req : boolean;\n"
           " REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION " + connection + " for 0 <= i < n;\n"
           "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
           "  CONTRACT c assume : TRUE; guarantee : always (o);\n";
  };
  const std::string good = dir + "/good.jov", wrong = dir + "/wrong.jov";
  std::ofstream(good) << spec("s[i].i := req");
  std::ofstream(wrong) << spec("req := s[i].o");
  const std::string warning =
      "Warning at line 7:\nINPUT port req belonging to the refined component should not be the left side of a "
      "CONNECTION\n";
  {
    Tool t;
    ASSERT_EQ(t.run("set zelk_discrete_time"), 0);
    EXPECT_EQ(t.run("zelk_check_syntax -Q -i " + good), 0);
    EXPECT_EQ(t.take(t.err).find("Warning"), std::string::npos);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(t.env, ZELK_ENV_CMD_STATE);
    EXPECT_FALSE(ZelkCmdState_is_zelk_built(state));
    EXPECT_EQ(ZelkCmdState_get_zelk(state), nullptr);
  }
  {
    Tool t;
    ASSERT_EQ(t.run("set zelk_discrete_time"), 0);
    EXPECT_EQ(t.run("zelk_check_syntax -Q -i " + wrong), 0);
    EXPECT_NE(t.take(t.err).find(warning), std::string::npos);
    ASSERT_EQ(t.run("reset"), 0);
    ASSERT_EQ(t.run("set zelk_discrete_time"), 0);
    ASSERT_EQ(t.run("set zelk_make_warnings_errors"), 0);
    t.take(t.out);
    EXPECT_EQ(t.run("zelk_check_syntax -Q -i " + wrong), 1);
    EXPECT_EQ(t.take(t.out).find("Success"), std::string::npos);
  }
  EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

// The k-zeno time port must be a declared state variable of every
// component: one component without it ends the command before anything is
// checked; declared everywhere, it becomes the specification's time port.
TEST(ZelkCmd, KzenoTimePortMustBeDeclaredInEveryComponent)
{
  const std::string file = ::testing::TempDir() + "zelk_time_port_" + std::to_string(getpid()) + ".jov";
  std::ofstream(file) << "COMPONENT System system\n INTERFACE\n  INPUT PORT t : real;\n  OUTPUT PORT b : boolean;\n"
                         "  CONTRACT c assume : TRUE; guarantee : in the future b;\n"
                         " REFINEMENT\n  SUB s : Sub;\n  CONNECTION s.u := t;\n  CONNECTION b := s.b;\n"
                         "  CONTRACT c REFINEDBY s.d;\n"
                         "COMPONENT Sub\n INTERFACE\n  INPUT PORT u : real;\n  OUTPUT PORT b : boolean;\n"
                         "  CONTRACT d assume : TRUE; guarantee : always (b iff u >= 5.0);\n";
  Tool t;
  ASSERT_EQ(t.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(t.run("go_zelk -i " + file), 0) << t.take(t.err);
  t.take(t.out);
  EXPECT_EQ(t.run("zelk_check_refinement -a kzeno -t t"), 1);
  EXPECT_NE(t.take(t.err).find("Error: time variable t is not declared.\n"), std::string::npos);
  EXPECT_EQ(t.take(t.out).find("Checking"), std::string::npos);
  EXPECT_EQ(t.run("zelk_check_refinement -a kzeno -t b"), 0) << t.take(t.err);
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(t.env, ZELK_ENV_CMD_STATE);
  ZelkSpec_ptr spec = ZelkCmdState_get_zelk(state);
  ZelkComponent_ptr sub = ZelkSpec_get_component(spec, Zelk_atom(t.env, "Sub"));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(ZelkSpec_get_time_port(spec),
            ZelkSymbTable_resolve_symbol(ZelkComponent_get_symb_table(sub), Zelk_atom(t.env, "b"), nullptr));
  std::remove(file.c_str());
}

}  // namespace

namespace {

// The parametric refinement check keeps the parametric specification it
// read in the command state, not built: the commands that need a built
// specification do not take it, and the next run reads the file again.
TEST(ZelkCommandState, ParametricRefinementKeepsItsSpecificationUnbuilt)
{
  const std::string file = std::string(ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/param_chain.jov");
  Tool t;
  ASSERT_EQ(t.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(t.run("zelk_check_param_refinement -i " + file + " -a bdd -C same"), 0) << t.take(t.err);
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(t.env, ZELK_ENV_CMD_STATE);
  ZelkSpec_ptr first = ZelkCmdState_get_zelk(state);
  EXPECT_NE(first, nullptr);
  EXPECT_FALSE(ZelkCmdState_is_zelk_built(state));
  t.take(t.err);
  t.run("zelk_show_property");
  EXPECT_NE(t.take(t.err).find("A model must be read before"), std::string::npos);
  ASSERT_EQ(t.run("zelk_check_param_refinement -i " + file + " -a bdd -C same"), 0) << t.take(t.err);
  EXPECT_NE(ZelkCmdState_get_zelk(state), nullptr);
  EXPECT_FALSE(ZelkCmdState_is_zelk_built(state));
  EXPECT_NE(t.take(t.out).find("[OK with the following assumption '!(n = 1 | n = 3)']"), std::string::npos);
  // A specification built afterwards takes the unbuilt one's place (which
  // goes with it); the stored parametric verdicts stay.
  ASSERT_EQ(t.run("go_zelk -i " ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/pipeline.jov"), 0) << t.take(t.err);
  EXPECT_TRUE(ZelkCmdState_is_zelk_built(state));
  EXPECT_NE(ZelkCmdState_get_zelk(state), nullptr);
  EXPECT_NE(ZelkCmdState_get_param_refinement(state), nullptr);
}

}  // namespace
