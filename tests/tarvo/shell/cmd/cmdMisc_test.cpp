// History substitution, file search and the quit codes.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/shell/cmd/shell_fixture.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmdInt.h"

namespace {

// Runs the shell's commands and helper functions in process and compares the exact text and codes
// they give back. Tests that need history write it straight into the environment's table, then
// call the substitution or run a line; errors() and output() hand over what was printed since they
// were last read. In a row of this table a null result means the call must return null, and the
// error text must match exactly.
struct SubstCase {
  const char* line;
  const char* result;  // nullptr: the substitution fails
  const char* error;
};

TEST_F(ShellTest, HistorySubstitutionTable) {
  // Two entries make events 1 and 2, so the next event is 3 and relative numbers count back from
  // it: "%-1" is 3 - 1 = 2, while "%-3" is 0 and fails. A number too large is held at 2147483647,
  // so "%-2147483648" looks for 3 - 2147483647 = -2147483644, the number in the message.
  cmd_tables(env)->history = {"echo first", "read_model -i a.smv"};
  const SubstCase cases[] = {
      {"%%", "read_model -i a.smv", ""},
      {"x %$", "x a.smv", ""},
      {"x %*", "x -i a.smv", ""},
      {"x %:1", "x -i", ""},
      {"x %:", "x read_model", ""},
      {"%:5", nullptr, "Bad % arg selector\n"},
      {"%-1", "read_model -i a.smv", ""},
      {"%-2", "echo first", ""},
      {"%-3", nullptr, "Event 0 not found\n"},
      {"%-", nullptr, "Event 3 not found\n"},
      {"%1", "echo first", ""},
      {"%3", nullptr, "Event 3 not found\n"},
      {"%read", "read_model -i a.smv", ""},
      {"%ech x", "echo first x", ""},
      {"%foo", nullptr, "Event not found: foo\n"},
      {"^a.smv^b.smv", "read_model -i b.smv", ""},
      {"^zzz^y", nullptr, "Modifier failed\n"},
      {"^a.smv", nullptr, "Modifier failed\n"},
      // Event and word numbers too large for an int are out of range, not
      // wrapped around to a negative index.
      {"%2147483648", nullptr, "Event 2147483647 not found\n"},
      {"%4294967297", nullptr, "Event 2147483647 not found\n"},
      {"%-2147483648", nullptr, "Event -2147483644 not found\n"},
      {"%:2147483648", nullptr, "Bad % arg selector\n"},
  };
  for (const SubstCase& c : cases) {
    SCOPED_TRACE(c.line);
    bool changed = false;
    char* r = CmdHistorySubstitution(env, c.line, &changed);
    if (c.result == nullptr) {
      EXPECT_EQ(r, nullptr);
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(r, c.result);
      EXPECT_TRUE(changed);
      MMfree(r);
    }
    // Reading the errors in each round also checks that successful rows print nothing, and keeps
    // one row's message out of the next.
    EXPECT_EQ(errors(), c.error);
  }
}

// The search for the last word of the entry stops at the 123456th word:
// from there to the end of the entry is what the selector gives.
TEST_F(ShellTest, LastWordSearchStopsAfterItsBound) {
  std::string entry;
  // The names count from 0, so the 123456th word is w123455. With 123460 words the search stops
  // five from the end, and all five come back instead of w123459 alone.
  for (int i = 0; i < 123460; ++i) entry += "w" + std::to_string(i) + " ";
  entry.pop_back();
  cmd_tables(env)->history = {entry};
  bool changed = false;
  char* r = CmdHistorySubstitution(env, "x %$", &changed);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "x w123455 w123456 w123457 w123458 w123459");
  MMfree(r);
}

TEST_F(ShellTest, EscapedHistoryCharacterIsNoSubstitution) {
  cmd_tables(env)->history = {"x"};
  // Starts true, so the call has to clear it. The line handed over holds one backslash before the
  // percent sign; the result drops it along with the leading blanks.
  bool changed = true;
  char* r = CmdHistorySubstitution(env, "  echo 100\\% done", &changed);
  EXPECT_STREQ(r, "echo 100% done");
  EXPECT_FALSE(changed);
  MMfree(r);
}

TEST_F(ShellTest, EmptyHistoryFailsEverySelector) {
  bool changed;
  // The last event is the next number less one, 1 - 1 = 0 here, hence the 0 in the message.
  EXPECT_EQ(CmdHistorySubstitution(env, "echo %%", &changed), nullptr);
  EXPECT_EQ(errors(), "Event 0 not found\n");
  char* r = CmdHistorySubstitution(env, "echo plain", &changed);
  EXPECT_STREQ(r, "echo plain");
  MMfree(r);
}

TEST_F(ShellTest, HistoryCharacterComesFromTheOption) {
  cmd_tables(env)->history = {"echo hi"};
  // run() adds nothing to the history, so "echo hi" is still the last entry when "@@" asks for it.
  run("set history_char @");
  bool changed;
  char* r = CmdHistorySubstitution(env, "@@ %%", &changed);
  EXPECT_STREQ(r, "echo hi %%");
  MMfree(r);
}

// The prompt shows the next event number in place of the character the
// last substitution used: a new history_char shows there once a line has
// been substituted with it.
TEST_F(ShellTest, PromptNumbersTheNextEventWithTheSubstitutionsCharacter) {
  cmd_tables(env)->history = {"echo a", "echo b"};
  FILE* in = tmpfile();
  fputs("x\ny\nz\n", in);
  rewind(in);
  char buf[64];
  auto prompt = [&](const char* text) {
    // The prompt goes to the process's own stdout, not to the fixture's output file, so it is
    // captured separately.
    testing::internal::CaptureStdout();
    EXPECT_NE(CmdFgetsFilec(env, buf, sizeof buf, in, text, nullptr), nullptr);
    return testing::internal::GetCapturedStdout();
  };
  EXPECT_EQ(prompt("p% "), "p3 ");
  run("set history_char @");
  // Setting the option alone is not enough: until a substitution runs, "@" is still plain text in
  // the prompt.
  EXPECT_EQ(prompt("p@ "), "p@ ");
  bool changed;
  MMfree(CmdHistorySubstitution(env, "echo c", &changed));
  EXPECT_EQ(prompt("p@ "), "p3 ");
  fclose(in);
}

TEST_F(ShellTest, QuitCodes) {
  struct Case {
    const char* line;
    int code;
  } cases[] = {{"quit", -1}, {"quit -s", -2}, {"quit -x", -4}, {"quit -s -x", -2},
               {"quit extra", 1}, {"quit -h", 1}};
  // With both options given, -s wins over -x: the code is -2, not -4. A stray argument or -h gives
  // the ordinary failure code 1 instead of a negative one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), c.code);
  }
}

TEST_F(ShellTest, HelpListsTwoNamesPerLineAndLongNamesAlone) {
  const std::string long_name = "_b_command_name_of_thirty_six_chars";
  ASSERT_GE(long_name.size(), 35u);
  Cmd_CommandAdd(env, "_aaa", Cmd_command_not_available, 0, true);
  Cmd_CommandAdd(env, long_name.c_str(), Cmd_command_not_available, 0, true);
  // Pads a name to 35 columns. The min keeps the unsigned subtraction from wrapping for longer
  // names: "_aaa" gets 31 spaces, a name of 35 characters gets none.
  auto col = [](const std::string& name) { return name + std::string(35 - std::min<size_t>(35, name.size()), ' '); };
  EXPECT_EQ(run("help -a"), 0);
  // The long name cannot share a line, so "_aaa" stays alone on the one before it, and pairing
  // starts afresh with the two names after.
  EXPECT_EQ(output(), col("_aaa") + "\n" + long_name + "\n" + col("_memory_profile") +
                          col("_print_tool_compilation_mode") + "\n" + col("_show_help") + "\n");
}

TEST_F(ShellTest, HistoryCommand) {
  cmd_tables(env)->history = {"a", "b", "c"};
  const char* const usage =
      "usage: history [-h] [num]\n   -h \t\tPrints the command usage.\n"
      "   num \t\tPrints the last num commands.\n";
  struct Case {
    const char* line;
    int code;
    const char* out;
    const char* err;
  } cases[] = {
      {"history", 0, "1\ta\n2\tb\n3\tc\n", ""},
      {"history 2 -h", 0, "b\nc\n", ""},
      {"history 5 1", 0, "3\tc\n", ""},
      // A count beyond the int range means everything, not its low bits.
      {"history 4294967297", 0, "1\ta\n2\tb\n3\tc\n", ""},
      {"history 0", 1, "", usage},
      {"history -h", 1, "", usage},
      {"history 2 x", 1, "", usage},
  };
  // The place of -h matters: after a count it drops the event numbers, alone it prints the usage.
  // With two counts the last one holds, so "history 5 1" prints one entry.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), c.code);
    EXPECT_EQ(output(), c.out);
    EXPECT_EQ(errors(), c.err);
  }
}

TEST_F(ShellTest, SourceFailuresAndOnFailureScriptQuits) {
  char path[] = "/tmp/zelk_cmd_test_XXXXXX";
  int fd = mkstemp(path);
  const char script[] = "echo one\necho two\nnosuch\necho four\n";
  ASSERT_EQ(write(fd, script, sizeof script - 1), static_cast<ssize_t>(sizeof script - 1));
  close(fd);
  std::string line = std::string("source ") + path;
  // The third line of the script fails, so "echo four" never runs and source itself returns 1.
  // With on_failure_script_quits set, the same failure returns -3.
  EXPECT_EQ(run(line.c_str()), 1);
  EXPECT_EQ(output(), "one \ntwo \n");
  EXPECT_EQ(errors(), std::string("unknown command 'nosuch'\naborting 'source ") + path + "'\n");
  run("set on_failure_script_quits");
  EXPECT_EQ(run(line.c_str()), -3);
  // With -s a script that cannot be found counts as success, even while on_failure_script_quits is
  // set.
  EXPECT_EQ(run("source -s /no/such/file"), 0);
  unlink(path);
}

TEST_F(ShellTest, SourceRunsALineLongerThanItsBufferAsOneLine) {
  char path[] = "/tmp/zelk_cmd_test_XXXXXX";
  int fd = mkstemp(path);
  // 70000 characters: the tail, "; echo tail", belongs to the same line.
  const std::string script = "echo " + std::string(69989, 'a') + " ; echo tail\necho next\n";
  ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  close(fd);
  // Were the line cut inside the run of a's and its pieces run separately, the rest of them would
  // be taken as a command name.
  EXPECT_EQ(run((std::string("source ") + path).c_str()), 0);
  EXPECT_EQ(output(), std::string(69989, 'a') + " \ntail \nnext \n");
  EXPECT_EQ(errors(), "");
  unlink(path);
}

TEST_F(ShellTest, FileSearch) {
  char dir[] = "/tmp/zelk_search_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/found.txt";
  FILE* f = fopen(file.c_str(), "w");
  fclose(f);
  // The path is a colon-separated list; the missing directory comes first so that the search has
  // to go on past it.
  char* r = util_file_search("found.txt", (std::string("/no/such:") + dir).c_str(), "r");
  EXPECT_EQ(std::string(r != nullptr ? r : ""), file);
  MMfree(r);
  EXPECT_EQ(util_file_search("found.txt", "/no/such", "r"), nullptr);
  // The entry "." is the name itself, in the working directory.
  char here[] = "zelk_search_here_XXXXXX";
  const int fd = mkstemp(here);
  ASSERT_GE(fd, 0);
  close(fd);
  r = util_file_search(here, ".:/no/such", "r");
  EXPECT_STREQ(r, here);
  MMfree(r);
  unlink(here);
  // open_path directories are searched for files read by commands.
  run((std::string("set open_path ") + dir).c_str());
  char* used = nullptr;
  FILE* opened = Cmd_FileOpen(env, "found.txt", "r", &used, true);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(std::string(used), file);
  fclose(opened);
  MMfree(used);
  opened = Cmd_FileOpen(env, "-", "r", &used, true);
  // The name "-" gives the process's own stdin, so unlike the file above it is not closed here;
  // the returned name still has to be freed.
  EXPECT_EQ(opened, stdin);
  EXPECT_STREQ(used, "stdin");
  MMfree(used);
  // rmdir removes only empty directories, so the file goes first.
  unlink(file.c_str());
  rmdir(dir);
}

}  // namespace

// Every command of the help table has a manual page whose first line names
// it, also the commands that later packages register.
TEST_F(ShellTest, HelpTableHasEveryListedCommand) {
  const char* names[] = {
      "check_ltlspec", "clean_sexp2bdd_cache", "print_formula", "dump_expr", "set", "unset", "reset",
      "print_usage", "show_property", "add_property", "check_property", "convert_property_to_invar",
      "optional", "dynamic_var_ordering", "set_bdd_parameters", "print_bdd_stats", "bmc_setup",
      "bmc_simulate", "bmc_inc_simulate", "bmc_pick_state", "bmc_simulate_check_feasible_constraints",
      "gen_ltlspec_bmc", "gen_ltlspec_bmc_onepb", "check_ltlspec_bmc", "check_ltlspec_bmc_onepb",
      "gen_invar_bmc", "check_invar_bmc", "check_ltlspec_bmc_inc", "check_invar_bmc_inc",
      "check_pslspec_bmc", "check_pslspec_bmc_inc", "check_ltlspec_sbmc", "gen_ltlspec_sbmc",
      "check_ltlspec_sbmc_inc", "check_pslspec_sbmc", "check_pslspec_sbmc_inc", "time", "echo",
      "_memory_profile", "quit", "usage", "which", "history", "alias", "unalias", "help",
      "_print_tool_compilation_mode", "source", "_show_help", "check_ctlspec", "check_invar",
      "check_compute", "compute", "check_pslspec", "language_emptiness", "hrc_write_model",
      "hrc_dump_model", "pick_state", "simulate", "goto_state", "print_current_state",
      "process_model", "flatten_hierarchy", "show_vars", "encode_variables", "build_model",
      "build_flat_model", "build_boolean_model", "write_order", "print_fsm_stats", "go", "go_bmc",
      "get_internal_status", "write_flat_model", "write_flat_model_udg", "write_boolean_model",
      "write_coi_model", "show_dependencies", "show_traces", "show_plugins", "read_trace",
      "execute_traces", "execute_partial_traces", "check_fsm", "compute_reachable",
      "print_reachable_states", "print_fair_states", "print_fair_transitions", "dump_fsm",
      "read_model"};
  for (const char* name : names) {
    const char* text = cmd_help_get(env, name);
    ASSERT_NE(text, nullptr) << name;
    const std::string head = std::string("Command ") + name + ": ";
    EXPECT_EQ(std::string(text).compare(0, head.size(), head), 0) << text;
    EXPECT_NE(std::string(text).find("\nusage: "), std::string::npos) << name;
  }
  const std::string source = cmd_help_get(env, "source");
  EXPECT_EQ(source.substr(0, source.find('\n')),
            "Command source: executes a sequence of commands from a file");
  // A command that is not registered still has its page.
  Cmd_CommandExecute(env, "help -p build_model");
  // rfind with position 0 looks only at the very start of the text, so this is a prefix check.
  EXPECT_EQ(drain(out).rfind("Command build_model: ", 0), 0u);
}

// A second core environment started and stopped in the same process (as a
// translator's discrete environment is) keeps the first one's history file:
// the lines typed afterwards are still recorded, and the file is closed only
// when its own environment stops.
TEST_F(ShellTest, SecondEnvironmentKeepsTheHistoryFile) {
  char path[] = "/tmp/zelk_history_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(run((std::string("set history ") + path).c_str()), 0);
  FILE* hf = Cmd_history_file_get();
  // Without an open file the later comparisons would hold between two null pointers and prove
  // nothing.
  ASSERT_NE(hf, nullptr);

  TarvoEnv_ptr other = TarvoEnv_create();
  CInit_init(other);
  // The getter takes no environment, so both environments see the same file. It is checked after
  // the second one starts and again after it is gone, since either step could replace or close it.
  EXPECT_EQ(Cmd_history_file_get(), hf);
  CInit_end(other);
  TarvoEnv_destroy(other);
  EXPECT_EQ(Cmd_history_file_get(), hf);

  Cmd_history_file_close(env);
  EXPECT_EQ(Cmd_history_file_get(), nullptr);
  unlink(path);
}
