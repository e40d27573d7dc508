// Command executor: word splitting, aliases, "$" references, the recovery
// point of the dispatcher and interrupts.
#include <csignal>
#include <string>
#include <vector>

#include "tarvo/shell/cmd/shell_fixture.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/shell/cmd/cmdInt.h"
#include "tarvo/core/parser/parser.h"

namespace {

using Words = std::vector<std::string>;

TEST_F(ShellTest, SplitLineTable) {
  struct Case {
    const char* line;
    Words words;
    const char* rest;
  } cases[] = {
      {"echo a ; echo b", {"echo", "a"}, " echo b"},
      {"echo a # echo b", {"echo", "a"}, ""},
      {"echo 'a ; b'", {"echo", "a ; b"}, ""},
      {"echo \"a   b\"", {"echo", "a b"}, ""},
      {"echo \"it's\" 'say \"hi\"'", {"echo", "it's", "say \"hi\""}, ""},
      {"x f'1/2", {"x", "f'1/2"}, ""},
      {"x 'f'", {"x", "f"}, ""},
      {"a\"b c\"d", {"ab cd"}, ""},
      {"\"  lead\"", {"lead"}, ""},
      {"\"\"", {""}, ""},
      {"   ", {}, ""},
      {"# only a comment", {}, ""},
      {";next", {}, "next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Words words;
    const char* rest = split_line(env, c.line, &words);
    EXPECT_EQ(words, c.words);
    EXPECT_STREQ(rest, c.rest);
  }
  EXPECT_EQ(errors(), "");
}

TEST_F(ShellTest, UnbalancedQuoteIsReportedAndKept) {
  Words words;
  split_line(env, "echo \"abc", &words);
  EXPECT_EQ(words, (Words{"echo", "abc"}));
  EXPECT_EQ(errors(), "ignoring unbalanced quote ...\n");
}

TEST_F(ShellTest, VariableInterpolation) {
  run("set foo bar");
  OptsHandler_register_user_option(OptsHandler_of(env), "indirect", "$foo");
  output();
  struct Case {
    const char* word;
    const char* expected;
  } cases[] = {
      {"$foo/x", "bar/x"},       {"$foo:y", "bar:y"},     {"$undefined", "$undefined"},
      {"$", ""},                 {"a$/b", "a/b"},         {"$indirect", "bar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(variableInterpolationRecur(env, c.word), c.expected);
  }
  // Values that refer back to themselves keep the looping reference.
  OptsHandler_register_user_option(OptsHandler_of(env), "self", "x$self");
  OptsHandler_register_user_option(OptsHandler_of(env), "ping", "$pong");
  OptsHandler_register_user_option(OptsHandler_of(env), "pong", "$ping/$foo");
  EXPECT_EQ(variableInterpolationRecur(env, "$self"), "x$self");
  EXPECT_EQ(variableInterpolationRecur(env, "$ping"), "$ping/bar");
  EXPECT_EQ(variableInterpolationRecur(env, "$pong"), "$pong/bar");
  EXPECT_EQ(variableInterpolationRecur(env, "$a$b"), "$a$b");
  EXPECT_EQ(errors(), "Cannot have nested $ signs, not found termination\n");
}

TEST_F(ShellTest, EmptyLinesDispatchNothing) {
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(run("   # nothing"), 0);
  EXPECT_EQ(run(";;"), 0);
  EXPECT_EQ(output() + errors(), "");
}

TEST_F(ShellTest, AFailingCommandStopsTheRestOfTheLine) {
  EXPECT_EQ(run("echo a; nosuch; echo b"), 1);
  EXPECT_EQ(output(), "a \n");
  EXPECT_EQ(errors(), "unknown command 'nosuch'\n");
}

TEST_F(ShellTest, AliasChainsUpToNineteenExpansions) {
  for (int i = 1; i < 20; ++i) {
    run(("alias a" + std::to_string(i) + " a" + std::to_string(i + 1)).c_str());
  }
  run("alias a20 echo done");
  EXPECT_EQ(run("a2"), 0);  // a2 .. a20: 19 expansions
  EXPECT_EQ(output(), "done \n");
  EXPECT_EQ(run("a1"), 1);  // the 20th expansion fails
  EXPECT_EQ(errors(), "error -- alias loop\n");
}

TEST_F(ShellTest, AliasNamedByItsOwnFirstWordExpandsOnce) {
  run("alias echo echo said");
  EXPECT_EQ(run("echo it"), 0);
  EXPECT_EQ(output(), "said it \n");
  // One quoted word: its first word after splitting is "echo", not the
  // stored word, so the expansion goes on until the limit.
  run("alias echo 'echo said'");
  EXPECT_EQ(run("echo it"), 1);
  EXPECT_EQ(errors(), "error -- alias loop\n");
}

TEST_F(ShellTest, AliasThatRunsItselfBeforeASemicolonIsALoop) {
  // The commands before ";" in an alias word run at once: their expansions
  // count toward the same limit (this used to recurse until the stack ran out).
  run("alias a \"a;a\"");
  EXPECT_EQ(run("a"), 1);
  EXPECT_EQ(errors(), "error -- alias loop\n");
  run("alias b \"echo x;b\"");
  EXPECT_EQ(run("b"), 1);
  EXPECT_EQ(errors(), "error -- alias loop\n");
  std::string echoed;
  for (int i = 0; i < 19; ++i) echoed += "x \n";
  EXPECT_EQ(output(), echoed);
}

TEST_F(ShellTest, AliasWithHistoryReferenceConsumesItsArguments) {
  // References in alias words are expanded at use, against the last line.
  CmdTables* t = cmd_tables(env);
  t->history.push_back("show one two");
  // As typed at the prompt the reference is written with a backslash before the
  // "%"; the prompt's own substitution leaves "%:2" in the alias.
  run("alias show echo %:2 first");
  EXPECT_EQ(run("show one two"), 0);
  EXPECT_EQ(output(), "two first \n");
}

int failing_command(TarvoEnv_ptr env, int, char**) {
  ErrorMgr_rpterr(ErrorMgr_of(env), "bad thing %d", 7);
}

int internal_error_command(TarvoEnv_ptr env, int, char**) {
  ErrorMgr_internal_error(ErrorMgr_of(env), "broken invariant");
}

int interrupted_command(TarvoEnv_ptr env, int, char**) {
  raise(SIGINT);
  for (;;) Cmd_poll_interrupt(env);  // a long loop that polls
}

TEST_F(ShellTest, ErrorsInsideACommandUnwindToTheDispatcher) {
  Cmd_CommandAdd(env, "fails", failing_command, 0, true);
  Cmd_CommandAdd(env, "internal", internal_error_command, 0, true);
  tarvo_yylineno = 0;  // no model being read: the report carries no line
  EXPECT_EQ(run("fails ; echo not run"), 1);
  EXPECT_EQ(errors(), "\nfile stdin: bad thing 7\n");
  EXPECT_EQ(run("internal"), 1);
  std::string text = errors();
  EXPECT_NE(text.find("*** internal error *** \nbroken invariant\n"), std::string::npos);
  EXPECT_NE(text.find("Send a copy of this output and your input.\n"), std::string::npos);
  // The shell goes on, with every recovery point released.
  EXPECT_EQ(ErrorMgr_get_long_jmp_depth(ErrorMgr_of(env)), 0);
  EXPECT_EQ(run("echo alive"), 0);
  EXPECT_EQ(output(), "alive \n");
  EXPECT_EQ(Cmd_SecureCommandExecute(env, "fails"), 1);
}

TEST_F(ShellTest, InterruptEndsOnlyTheRunningCommand) {
  Cmd_CommandAdd(env, "spin", interrupted_command, 0, true);
  Cmd_CommandAdd(env, "spin_unsafe", interrupted_command, 0, false);
  EXPECT_EQ(run("spin"), 1);
  EXPECT_EQ(output(), "Interrupt\n");
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(run("spin_unsafe"), 1);
  EXPECT_EQ(output(), "Interrupt\n");
  EXPECT_EQ(errors(), "Warning: Tarvo status may be not consistent. Use 'reset' command if needed.\n");
  // Between commands SIGINT is ignored.
  raise(SIGINT);
  EXPECT_FALSE(Cmd_interrupt_pending());
  EXPECT_EQ(run("echo after"), 0);
}

TEST_F(ShellTest, CommandTableAddRemove) {
  EXPECT_TRUE(Cmd_CommandDefined(env, "echo"));
  EXPECT_TRUE(Cmd_CommandRemove(env, "echo"));
  EXPECT_TRUE(Cmd_CommandRemove(env, "echo"));
  EXPECT_FALSE(Cmd_CommandDefined(env, "echo"));
  Cmd_CommandAdd(env, "off", Cmd_command_not_available, 0, true);
  EXPECT_EQ(run("off"), 1);
  EXPECT_EQ(errors(), "Error: command off is currently disabled\n");
  const char* keep[] = {"quit", nullptr};
  Cmd_CommandRemoveAllBut(env, keep);
  EXPECT_TRUE(Cmd_CommandDefined(env, "quit"));
  EXPECT_FALSE(Cmd_CommandDefined(env, "help"));
}

TEST_F(ShellTest, TablesHistoryAndStartTimeLiveInTheEnvironment) {
  for (const char* key : {"__cmd_cmd_table__", "__cmd_alias_table__", "__cmd_cmd_history__", "cmdStartTime"}) {
    EXPECT_TRUE(TarvoEnv_has_value(env, key)) << key;
  }
  EXPECT_TRUE(TarvoEnv_has_flag(env, "cmdPurFileCreated"));
  EXPECT_FALSE(TarvoEnv_get_flag(env, "cmdPurFileCreated"));
  Cmd_End(env);
  for (const char* key : {"__cmd_cmd_table__", "__cmd_alias_table__", "__cmd_cmd_history__", "cmdStartTime"}) {
    EXPECT_FALSE(TarvoEnv_has_value(env, key)) << key;
  }
  Cmd_Init(env);  // the fixture's shutdown ends the shell once more
}

TEST_F(ShellTest, AutoexecRunsAfterEachSuccessfulCommand) {
  run("set autoexec \"echo auto\"");
  output();
  EXPECT_EQ(run("echo x"), 0);
  EXPECT_EQ(output(), "x \nauto \n");
}

}  // namespace
