// Error manager: message framing, recovery points and process exits.
#include "tarvo/core/utils/ErrorMgr.h"

#include <gtest/gtest.h>

#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"

// Drives the error manager with real reports and compares the text it writes, character for
// character, with the expected output. The fixture builds a new environment for each test and
// points its error stream at a temporary file. Most reports are raised inside ErrorMgr_protect,
// which returns false when a report unwinds out of the lambda and true when the lambda finishes.
// The line counter is global to the process, not part of the environment, so it has to be reset
// around each test. The closing tests raise errors with no recovery point and check the exit code
// of a child process instead.
extern int tarvo_yylineno;

namespace {

class ErrorMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    TarvoCore_init_data();
    env = TarvoEnv_create();
    Stream_init(env);
    init_string(env);
    Opt_Pkg_init(env);
    Error_init(env);
    node_pkg_init(env);
    mgr = ErrorMgr_of(env);
    err = tmpfile();
    // From here on reports land in the temporary file, which is what errors() reads back.
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
    tarvo_yylineno = 0;
  }
  // Shuts the packages down in the reverse of their start order. The environment goes last because
  // each quit call still takes it.
  void TearDown() override {
    node_pkg_quit(env);
    Error_quit(env);
    Opt_Pkg_deinit(env);
    quit_string(env);
    Stream_quit(env);
    TarvoEnv_destroy(env);
    tarvo_yylineno = 0;
  }
  // Returns everything written since the test began, not just the text since the last call. The
  // loop reads up to end of file, which leaves the position at the end, so reports written after a
  // call are appended and show up in the next one.
  std::string errors() {
    fflush(err);
    rewind(err);
    std::string text;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, err)) > 0) text.append(buf, n);
    return text;
  }
  TarvoEnv_ptr env = nullptr;
  // Fetched from the environment after Error_init; the fixture does not destroy it separately.
  ErrorMgr_ptr mgr = nullptr;
  FILE* err = nullptr;
};

TEST_F(ErrorMgrTest, LocatedErrorPrintsPositionAndUnwinds) {
  set_input_file(OptsHandler_of(env), "m.smv");
  tarvo_yylineno = 12;
  bool after_report = false;
  EXPECT_FALSE(ErrorMgr_protect(mgr, [&] {
    ErrorMgr_rpterr(mgr, "\"%s\" undefined", "x");
    after_report = true;
  }));
  // Still false because the report never comes back to the lambda: control goes straight to the
  // recovery point.
  EXPECT_FALSE(after_report);
  EXPECT_EQ(errors(), "\nfile m.smv: line 12: \"x\" undefined\n");
  // The recovery point is taken off even when the lambda is left by an error.
  EXPECT_EQ(ErrorMgr_get_long_jmp_depth(mgr), 0);
}

// A silenced stream takes reports that write to the stream's file itself
// (a detached one has no file to write to); setting the file back restores
// the reports.
TEST_F(ErrorMgrTest, ReportsWhileSilencedGoNowhere) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* saved_out = StreamMgr_silence_output_stream(streams);
  // Silencing hands back the previous file, and the caller must keep it, as it is needed to undo
  // the silencing.
  FILE* saved = StreamMgr_silence_error_stream(streams);
  EXPECT_EQ(saved, err);
  EXPECT_FALSE(ErrorMgr_protect(mgr, [&] { ErrorMgr_rpterr(mgr, "\"%s\" undefined", "x"); }));
  StreamMgr_set_error_stream(streams, saved);
  StreamMgr_set_output_stream(streams, saved_out);
  EXPECT_EQ(errors(), "");
  EXPECT_FALSE(ErrorMgr_protect(mgr, [&] { ErrorMgr_rpterr(mgr, "\"%s\" undefined", "y"); }));
  // Only the second report is here, so the silenced one was dropped and not held back. With no
  // input file set the name is "stdin", and with the line counter at 0 the line part is left out.
  EXPECT_EQ(errors(), "\nfile stdin: \"y\" undefined\n");
}

// Builds an ATOM node whose left child is the string manager's entry for the name, cast to a node
// pointer. The environment's node and string managers must already be registered.
node_ptr atom(TarvoEnv_ptr env, const char* name, int line) {
  auto* nodes = static_cast<NodeMgr_ptr>(TarvoEnv_get_value(env, ENV_NODE_MGR));
  auto* strings = static_cast<UStringMgr_ptr>(TarvoEnv_get_value(env, ENV_STRING_MGR));
  return NodeMgr_new_lined_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name),
                                nullptr, line);
}

TEST_F(ErrorMgrTest, UndefinedNamePrintsPositionAndDefinitionContext) {
  set_input_file(OptsHandler_of(env), "m.smv");
  ErrorMgr_io_atom_push(mgr, atom(env, "d", 3));
  tarvo_yylineno = 12;
  EXPECT_FALSE(ErrorMgr_protect(mgr, [&] { ErrorMgr_error_undefined(mgr, atom(env, "x", 0)); }));
  EXPECT_EQ(errors(), "\nfile m.smv: line 12: \"x\" undefined\nin definition of d at line 3\n");
  // The test never pops the atom, so reporting the error has emptied the context stack.
  EXPECT_TRUE(ErrorMgr_io_atom_is_empty(mgr));
}

TEST_F(ErrorMgrTest, FailureNodes) {
  node_ptr f = ErrorMgr_failure_make(mgr, "case conditions are not exhaustive", 1, 7);
  // The same message, kind and line give the same node, so failure nodes can be compared by
  // pointer.
  EXPECT_EQ(f, ErrorMgr_failure_make(mgr, "case conditions are not exhaustive", 1, 7));
  EXPECT_STREQ(ErrorMgr_failure_get_msg(mgr, f), "case conditions are not exhaustive");
  EXPECT_EQ(ErrorMgr_failure_get_kind(mgr, f), 1);
  EXPECT_EQ(ErrorMgr_failure_get_lineno(mgr, f), 7);
  node_ptr x = atom(env, "x", 0);
  // A node that is not a failure is accepted by the getters, which answer "Unknown" and kind 3
  // instead of raising an error.
  EXPECT_STREQ(ErrorMgr_failure_get_msg(mgr, x), "Unknown");
  EXPECT_EQ(ErrorMgr_failure_get_kind(mgr, x), 3);
  EXPECT_FALSE(ErrorMgr_protect(mgr, [&] { ErrorMgr_report_failure_node(mgr, f); }));
  // The line comes from the failure node: the line counter is 0 in this test.
  EXPECT_EQ(errors(), "\nfile stdin: line 7: case conditions are not exhaustive\n\n");
}

TEST_F(ErrorMgrTest, WithoutInputFileOrLineThePrefixIsShort) {
  EXPECT_FALSE(ErrorMgr_protect(mgr, [&] { ErrorMgr_error_too_many_vars(mgr); }));
  // An empty message prints only the newline (and the context lines).
  // (A literal "" draws the empty-format warning, a variable the warning of
  // a format that is not a literal: the emptiness is what is tested.)
  const char* empty = "";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
  EXPECT_FALSE(ErrorMgr_protect(mgr, [&] { ErrorMgr_rpterr(mgr, empty); }));
#pragma GCC diagnostic pop
  EXPECT_EQ(errors(), "\nfile stdin: too many variables\n\n");
}

TEST_F(ErrorMgrTest, InnermostRecoveryPointCatches) {
  bool outer_went_on = false;
  EXPECT_TRUE(ErrorMgr_protect(mgr, [&] {
    EXPECT_EQ(ErrorMgr_get_long_jmp_depth(mgr), 1);
    // The inner point absorbs the error, so the outer lambda carries on and its own protect call
    // returns true.
    EXPECT_FALSE(ErrorMgr_protect(mgr, [&] { ErrorMgr_error_expected_number(mgr); }));
    EXPECT_EQ(ErrorMgr_get_long_jmp_depth(mgr), 1);
    outer_went_on = true;
  }));
  EXPECT_TRUE(outer_went_on);
  EXPECT_EQ(ErrorMgr_get_long_jmp_depth(mgr), 0);
  ErrorMgr_long_jmp(mgr);  // no recovery point: returns
}

// A command may do part of its work in an environment of its own, whose
// manager holds no recovery point: an error there unwinds to the innermost
// recovery point of the process, and each manager's depth stays right.
TEST_F(ErrorMgrTest, ManagerWithoutRecoveryPointUnwindsToTheProcesssInnermost) {
  ErrorMgr_ptr other = ErrorMgr_create(env);
  EXPECT_FALSE(ErrorMgr_protect(mgr, [&] { ErrorMgr_rpterr(other, "in the other environment"); }));
  EXPECT_EQ(ErrorMgr_get_long_jmp_depth(mgr), 0);
  bool outer_went_on = false;
  EXPECT_TRUE(ErrorMgr_protect(mgr, [&] {
    // The roles are swapped: the jump is raised through mgr, which has a point of its own, but the
    // newer point of the other manager catches it. The depth of mgr therefore stays 1.
    EXPECT_FALSE(ErrorMgr_protect(other, [&] { ErrorMgr_long_jmp(mgr); }));
    EXPECT_EQ(ErrorMgr_get_long_jmp_depth(other), 0);
    EXPECT_EQ(ErrorMgr_get_long_jmp_depth(mgr), 1);
    outer_went_on = true;
  }));
  EXPECT_TRUE(outer_went_on);
  EXPECT_EQ(ErrorMgr_get_long_jmp_depth(mgr), 0);
  ErrorMgr_long_jmp(other);  // no recovery point anywhere: returns
  // This manager was created by the test itself, so the test has to destroy it.
  ErrorMgr_destroy(other);
}

TEST_F(ErrorMgrTest, EmptyContextStackIsAnInternalError) {
  EXPECT_FALSE(ErrorMgr_protect(mgr, [&] { ErrorMgr_io_atom_pop(mgr); }));
  std::string text = errors();
  // rfind with position 0 can match only at the start, which makes this a prefix test; whatever
  // follows the "<" is not compared.
  EXPECT_EQ(text.rfind("\n\n*** internal error *** \nio_atom_pop: stack empty\nPlease report bugs to <", 0), 0u)
      << text;
}

// No recovery point is set, so these calls must return normally for the test to reach its
// comparison.
TEST_F(ErrorMgrTest, MessagesAndWarningsReturn) {
  ErrorMgr_error_invalid_number(mgr, "12a");
  ErrorMgr_error_invalid_number(mgr, nullptr);
  ErrorMgr_warning_msg(mgr, "careful %d", 1);
  EXPECT_EQ(errors(),
            "Error: string \"12a\" is not valid. An integer was expected.\n"
            "Error: you have given an empty string when integer was expected.\n"
            "\n\n*** Warning *** \ncareful 1\n*** Warning *** \n\n");
}

TEST_F(ErrorMgrTest, DisabledTagSilencesTheWarningUntilEnabled) {
  ErrorMgr_enable_tag(mgr, "fsm_init_empty");  // never disabled: nothing to do
  ErrorMgr_disable_tag(mgr, "fsm_init_empty");
  ErrorMgr_warning_fsm_init_empty(mgr);
  EXPECT_EQ(errors(), "");
  ErrorMgr_enable_tag(mgr, "fsm_init_empty");
  ErrorMgr_warning_fsm_init_empty(mgr);
  // One block only: the warning given while the tag was disabled is lost, not printed later.
  EXPECT_EQ(errors(),
            "\n********   WARNING   ********\n"
            "The initial states set of the finite state machine is empty.\n"
            "This might make results of model checking not trustable.\n"
            "******** END WARNING ********\n");
}

// The variables missing from an order file are printed as a list (each
// name followed by a blank), also when there is only one.
TEST_F(ErrorMgrTest, MissingOrderVariablesAreListed) {
  NodeList_ptr vars = NodeList_create();
  NodeList_append(vars, atom(env, "x", 0));
  // With one name the text is singular ("variable", "has", "It has"); the second call, with two
  // names, takes the plural wording. The list still belongs to the caller after both.
  ErrorMgr_warning_missing_variables(mgr, vars);
  NodeList_append(vars, atom(env, "y", 0));
  ErrorMgr_warning_missing_variables(mgr, vars);
  NodeList_destroy(vars);
  EXPECT_EQ(errors(),
            "\n********   WARNING   ********\nThe variable: x \n"
            "has not been specified in the ordering file.\n"
            "It has been positioned at the end of the ordering.\n"
            "******** END WARNING ********\n"
            "\n********   WARNING   ********\nThe variables: x y \n"
            "have not been specified in the ordering file.\n"
            "They have been positioned at the end of the ordering.\n"
            "******** END WARNING ********\n");
}

TEST_F(ErrorMgrTest, WithoutRecoveryPointErrorsEndTheProcess) {
  // EXPECT_EXIT runs the call in a child process, so the test program survives. The pattern is
  // matched against the child's stderr, and it is empty here because the message goes to the
  // temporary file.
  EXPECT_EXIT(ErrorMgr_rpterr(mgr, "fatal"), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(ErrorMgr_internal_error(mgr, "broken"), testing::ExitedWithCode(1), "");
  // Takes no manager and writes to stderr, so here the message can be matched too.
  EXPECT_EXIT(error_out_of_memory(64), testing::ExitedWithCode(1),
              "### Out of memory allocating 64 bytes");
}

TEST_F(ErrorMgrTest, VerboseExitNamesTheProgram) {
  set_verbose_level(OptsHandler_of(env), 1);
  // The death test sees only stderr, so the error stream is moved there before the exit message is
  // checked.
  StreamMgr_set_error_stream(StreamMgr_of(env), stderr);
  EXPECT_EXIT(ErrorMgr_tarvo_exit(mgr, 3), testing::ExitedWithCode(3), "Tarvo: exit\\(3\\)");
}

}  // namespace
