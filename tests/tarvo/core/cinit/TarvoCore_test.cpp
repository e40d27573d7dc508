// Core start-up with an empty add-on table, reset, and the core data.
#include "tarvo/core/cinit/cinit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarvo/core/dd/dd.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ddOrder.h"
#include "tarvo/shell/cmd/cmd.h"
#include "tests/tarvo/shell/cmd/shell_fixture.h"

namespace {

// All that was written to a temporary file.
std::string file_text(FILE* f) {
  struct Reader : ShellTest {
    using ShellTest::drain;
  };
  return Reader::drain(f);
}

TEST(TarvoCore, EmptyAddonTableStartsOnlyTheCore) {
  TarvoCore_init_data();
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  EXPECT_TRUE(TarvoEnv_get_flag(env, "_tarvo_core_init_"));
  EXPECT_EQ(TarvoEnv_get_value(env, "_tarvo_core_init_funs_"), nullptr);
  EXPECT_EQ(TarvoEnv_get_value(env, "_tarvo_core_init_funs_num_"), nullptr);
  EXPECT_NE(OptsHandler_of(env), nullptr);
  EXPECT_FALSE(Cmd_CommandDefined(env, "echo"));  // no shell commands without the add-ons

  set_verbose_level(OptsHandler_of(env), 0);
  set_on_failure_script_quits(OptsHandler_of(env));
  TarvoCore_reset(env);  // keeps option values
  EXPECT_TRUE(opt_on_failure_script_quits(OptsHandler_of(env)));

  // Automatic reordering survives a reset: the new manager is switched on
  // with the method of the options.
  const int linear = StringConvertToDynOrderType("linear");
  set_reorder_method(OptsHandler_of(env), linear);
  set_dynamic_reorder(OptsHandler_of(env));
  TarvoCore_reset(env);
  int method = -1;
  auto dd = (DDMgr_ptr)TarvoEnv_get_value(env, "+2_dd_manager");
  EXPECT_NE(dd_reordering_status(dd, &method), 0);
  EXPECT_EQ(method, linear);

  TarvoCore_quit_extended(env, true);
  EXPECT_TRUE(TarvoEnv_has_flag(env, "_tarvo_core_init_"));
  EXPECT_FALSE(TarvoEnv_get_flag(env, "_tarvo_core_init_"));
  TarvoEnv_destroy(env);
  // The core data survived keep_core_data.
  EXPECT_STREQ(TarvoCore_get_tool_name(), "Tarvo");
  TarvoCore_free_core_data();
}

// A program without the shell's commands asked for a script: it stops at
// once with an error, instead of failing on "source" for ever.
TEST(TarvoCore, NoShellNoScript) {
  TarvoCore_init_data();
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  TarvoCore_init_cmd_options(env);
  FILE* err = tmpfile();
  StreamMgr_set_error_stream(StreamMgr_of(env), err);
  char prog[] = "prog", opt[] = "-source", file[] = "/dev/null";
  char* argv[] = {prog, opt, file};
  int status = 0;
  EXPECT_TRUE(TarvoCore_main(env, 3, argv, &status));
  EXPECT_EQ(status, 1);
  fflush(err);
  rewind(err);
  char buf[256] = {0};
  EXPECT_GT(fread(buf, 1, sizeof(buf) - 1, err), 0u);
  EXPECT_NE(std::string(buf).find("The command 'source' is not available"), std::string::npos) << buf;
  TarvoCore_quit(env);
  TarvoEnv_destroy(env);
  TarvoCore_free_core_data();
}

TEST(TarvoCore, IdentityDerivedTexts) {
  TarvoCore_init_data();
  TarvoCore_set_tool_name("MyTool");
  EXPECT_STREQ(TarvoCore_get_tool_rc_file_name(), ".mytoolrc");
  unsetenv("MYTOOL_LIBRARY_PATH");
  char* lib = CInit_TarvoObtainLibrary();
  EXPECT_STREQ(lib, "/usr/share/tarvo");
  free(lib);
  setenv("MYTOOL_LIBRARY_PATH", "~/lib", 1);
  const char* home = getenv("HOME");
  lib = CInit_TarvoObtainLibrary();
  if (home != nullptr) {
    EXPECT_EQ(std::string(lib), std::string(home) + "/lib");
  }
  free(lib);
  unsetenv("MYTOOL_LIBRARY_PATH");
  char* version = CInit_TarvoReadVersion();
  EXPECT_EQ(std::string(version).rfind("MyTool ", 0), 0u);
  free(version);
  TarvoCore_free_core_data();
}

TEST(TarvoCore, BannerOmitsEmptyAddons) {
  TarvoCore_init_data();
  auto banner = [] {
    FILE* f = tmpfile();
    CInit_BannerPrint(f);
    std::string text = file_text(f);
    fclose(f);
    return text;
  };
  EXPECT_NE(banner().find("*** Enabled addons are: veltrum\n"), std::string::npos);
  TarvoCore_set_linked_addons("");
  EXPECT_EQ(banner().find("Enabled addons"), std::string::npos);
  TarvoCore_free_core_data();
}

// The script named on the command line is the file that runs, whatever its
// name holds: blanks, an apostrophe, the comment and command separators.
TEST(TarvoCore, ScriptNamesArePassedWhole) {
  char dir_template[] = "/tmp/tarvo_script_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  for (const char* name : {"plain.cmd", "it's here.cmd", "a;b#c.cmd", "f'x", "''"}) {
    const std::string path = dir + "/" + name;
    FILE* script = fopen(path.c_str(), "w");
    ASSERT_NE(script, nullptr);
    fputs("echo ran\nquit\n", script);
    fclose(script);

    TarvoCore_init_data();
    TarvoEnv_ptr env = TarvoEnv_create();
    const FP_V_E_pair shell[] = {{Cmd_init_cmd, Cmd_quit_cmd}};
    TarvoCore_init(env, shell, 1);
    TarvoCore_init_cmd_options(env);
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    StreamMgr_set_output_stream(StreamMgr_of(env), out);
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
    std::string arg = path;
    char prog[] = "prog", opt_q[] = "-quiet", opt_s[] = "-s", opt[] = "-source";
    char* argv[] = {prog, opt_q, opt_s, opt, arg.data()};
    int status = 1;
    EXPECT_TRUE(TarvoCore_main(env, 5, argv, &status)) << name;
    EXPECT_EQ(status, 0) << name;
    EXPECT_EQ(file_text(out), "ran \n") << name;
    EXPECT_EQ(file_text(err), "") << name;
    TarvoCore_quit(env);  // closes the two streams
    TarvoEnv_destroy(env);
    remove(path.c_str());
  }
  rmdir(dir.c_str());
}

}  // namespace
