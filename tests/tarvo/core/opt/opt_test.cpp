// Core options (checks, triggers, accessors) and the set and unset commands,
// on a started core environment with captured streams.
#include "tarvo/core/utils/opt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tests/tarvo/shell/cmd/shell_fixture.h"

namespace {

class OptTest : public ShellTest {
 protected:
  OptsHandler_ptr opts() { return OptsHandler_of(env); }
  // Reads the printable form, so an unset option compares as "NULL" instead of yielding a null
  // pointer. The heap text is copied before it is freed.
  std::string value(const char* name) {
    char* v = OptsHandler_get_string_representation_option_value(opts(), name);
    std::string s(v);
    free(v);
    return s;
  }
};

// Every public option accepts, through `set`, the value it already has, and
// `unset` of every option succeeds: no check or trigger refuses a default.
TEST_F(OptTest, EveryPublicOptionTakesItsOwnValueBack) {
  // Names and values are copied out first and set afterwards, so that no option changes during the
  // iteration and no pointer is kept to a value that a later set replaces.
  std::vector<std::pair<std::string, std::string>> options;
  OptsHandler_ptr o = opts();
  char* name = nullptr;
  char* current = nullptr;
  Opts_Gen_init(o);
  while (Opts_Gen_next(o, &name, &current)) {
    if (OptsHandler_is_option_public(o, name) && current != nullptr) {
      options.emplace_back(name, current);
    }
  }
  Opts_Gen_deinit(o);
  // Without a lower bound, an iteration that yields nothing would let the loop below pass without
  // checking anything.
  ASSERT_GT(options.size(), 50u);
  for (const auto& [n, v] : options) {
    // input_file is left out here; SetInputFileAfterAModelIsReadIsRefused covers it.
    if (n == "input_file") continue;
    // The quotes keep a value that is empty or contains blanks together as one argument.
    const std::string line = "set " + n + " '" + v + "'";
    EXPECT_EQ(run(line.c_str()), 0) << line << errors();
    EXPECT_EQ(value(n.c_str()), v) << n;
  }
  EXPECT_EQ(errors(), "");
}

TEST_F(OptTest, ChecksOfTheOwnKinds) {
  struct Case {
    const char* line;
    int result;
    const char* option;
    const char* value;
    // Null when the full message is not compared; only its beginning is then checked.
    const char* err;
  };
  // The rows run in order in one environment, and a refused row must show the value left by the
  // rows before it. The messages build up from the inside out: "7" is a number but not an allowed
  // one, so the check's own line precedes the integer line and the line of the set command, while
  // "8x" already fails as a number and lacks the first.
  const Case cases[] = {
      {"set output_word_format 7", 1, "output_word_format", "10",
       "Valid values are 2, 8, 10 and 16.\nThe option requires an integer argument\n"
       "Cannot assign value \"7\" to option \"output_word_format\"\n"},
      {"set output_word_format 8x", 1, "output_word_format", "10",
       "The option requires an integer argument\n"
       "Cannot assign value \"8x\" to option \"output_word_format\"\n"},
      {"set output_word_format 16", 0, "output_word_format", "16", ""},
      {"set shown_states 0", 1, "shown_states", "25",
       "Number must be 1 <= n <= 65535\nThe option requires an integer argument\n"
       "Cannot assign value \"0\" to option \"shown_states\"\n"},
      {"set shown_states 65536", 1, "shown_states", "25",
       "Number must be 1 <= n <= 65535\nThe option requires an integer argument\n"
       "Cannot assign value \"65536\" to option \"shown_states\"\n"},
      {"set shown_states 65535", 0, "shown_states", "65535", ""},
      {"set sat_solver nosuchsat", 1, "sat_solver", "Zsat",
       "The available SAT solvers are: Zsat \n"
       "Cannot assign value \"nosuchsat\" to option \"sat_solver\"\n"},
      {"set traces_regexp [a", 1, "traces_regexp", "NULL", nullptr},
      // The pattern is checked as the trace printer compiles it (extended
      // syntax): "(" is refused at once rather than failing every printing.
      {"set traces_regexp (", 1, "traces_regexp", "NULL",
       "Error: could not parse '(' (Unmatched ( or \\()\nCannot assign value \"(\" to option \"traces_regexp\"\n"},
      {"set traces_regexp a|b", 0, "traces_regexp", "a|b", ""},
      {"set default_trace_plugin -1", 1, "default_trace_plugin", "0",
       "Error: Not a proper plugin to show a trace \nThe option requires an integer argument\n"
       "Cannot assign value \"-1\" to option \"default_trace_plugin\"\n"},
      {"set dynamic_reorder yes", 1, "dynamic_reorder", "0",
       "Possible values are: \"1 0\"\nCannot assign value \"yes\" to option "
       "\"dynamic_reorder\"\n"},
      {"set partition_method Bogus", 1, "partition_method", "Threshold",
       "Possible values are: \"Iwls95CP Threshold Monolithic\"\n"
       "Cannot assign value \"Bogus\" to option \"partition_method\"\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.line), c.result) << c.line;
    EXPECT_EQ(value(c.option), c.value) << c.line;
    // Read exactly once per case and kept, because the captured text is handed out only once.
    const std::string e = errors();
    if (c.err != nullptr) {
      EXPECT_EQ(e, c.err) << c.line;
    } else {
      // Searching backwards from position 0 can only match at the start, so this is a prefix test.
      // The rest of the message is the regular expression library's wording.
      EXPECT_EQ(e.rfind("Error: could not parse '[a' (", 0), 0u) << e;
    }
  }
  // Solver names match without regard to case, and the option then stores the registered spelling
  // rather than the one typed.
  EXPECT_EQ(run("set sat_solver zSAT"), 0);
  EXPECT_STREQ(get_sat_solver(opts()), "Zsat");
}

TEST_F(OptTest, TriggersKeepDependentOptionsInStep) {
  OptsHandler_ptr o = opts();
  set_print_reachable(o);
  EXPECT_TRUE(opt_forward_search(o));
  EXPECT_TRUE(opt_use_reachable_states(o));
  // Clearing print_reachable takes both dependent options down with it. From that state, raising
  // forward_search alone must bring use_reachable_states back.
  unset_print_reachable(o);
  EXPECT_FALSE(opt_forward_search(o));
  EXPECT_FALSE(opt_use_reachable_states(o));
  set_forward_search(o);
  EXPECT_TRUE(opt_use_reachable_states(o));

  EXPECT_TRUE(opt_affinity(o));
  // Naming an order file switches affinity off, which the line before shows to be on at the start.
  EXPECT_TRUE(set_trans_order_file(o, "clusters.ord"));
  EXPECT_FALSE(opt_affinity(o));
  EXPECT_TRUE(opt_trans_order_file(o));

  set_batch(o);
  (void)get_script_file(o);  // even a read switches batch mode off
  EXPECT_FALSE(opt_batch(o));

  set_rbc_inlining_lazy(o);
  EXPECT_FALSE(opt_rbc_inlining_lazy(o));
  // Both refused assignments write to the same error stream, which is read once below, so the
  // order of these statements is the order of the expected text.
  EXPECT_FALSE(OptsHandler_set_option_value(o, "run_cpp", "1"));
  EXPECT_EQ(errors(),
            "Warning: setting of variable rbc_inlining_lazyis not currently allowed\n"
            "Error: the \"run_cpp\" option is no longer supported - use \"pp_list cpp\" "
            "instead.\n");
}

TEST_F(OptTest, EnumAccessorsUseTheirCodes) {
  OptsHandler_ptr o = opts();
  EXPECT_EQ(get_reorder_method(o), 4);  // sift
  EXPECT_EQ(run("set reorder_method window4"), 0);
  EXPECT_EQ(get_reorder_method(o), 10);
  // The numeric accessors translate between code and stored text in both directions: 21 is stored
  // as "exact", and "window4" reads back as 10.
  EXPECT_TRUE(set_reorder_method(o, 21));
  EXPECT_EQ(value("reorder_method"), "exact");

  // Holds for the starting method, Threshold; code 2 then selects Iwls95CP.
  EXPECT_TRUE(opt_conj_partitioning(o));
  EXPECT_TRUE(set_partition_method(o, 2));
  EXPECT_TRUE(opt_iwls95cp_partitioning(o));
  EXPECT_TRUE(set_rbc2cnf_algorithm(o, 1));
  EXPECT_EQ(get_rbc2cnf_algorithm(o), 1);
  // Unset goes back to the default text "sheridan" and does not clear the option.
  EXPECT_TRUE(unset_rbc2cnf_algorithm(o));
  EXPECT_EQ(value("rbc_rbc2cnf_algorithm"), "sheridan");
  EXPECT_TRUE(set_check_invar_strategy(o, 3));
  EXPECT_STREQ(opt_check_invar_strategy_as_string(o), "bdd-bmc");
  EXPECT_EQ(get_prop_print_method(o), 0);
  EXPECT_TRUE(set_vars_order_type(o, 5));
  EXPECT_EQ(value("vars_order_type"), "topological_bi");

  EXPECT_TRUE(is_default_order_file(o));
  // Null is accepted as a value of its own, and it no longer counts as the default file.
  EXPECT_TRUE(set_output_order_file(o, nullptr));
  EXPECT_FALSE(is_default_order_file(o));
  // Follows the integer options in taking the empty text as 0 and allowing leading blanks.
  // Trailing characters make the text no number, which is answered with -9999.
  EXPECT_EQ(opt_get_integer(o, ""), 0);
  EXPECT_EQ(opt_get_integer(o, " -12"), -12);
  EXPECT_EQ(opt_get_integer(o, "12a"), -9999);
}

// Pre-processors are kept only when their program can be found; PATH holds
// a directory with only an m4 program.
TEST_F(OptTest, PpListKeepsOnlyPreprocessorsThatExist) {
  // A writable array, since mkdtemp replaces the X characters in place.
  char dir_template[] = "/tmp/opt_test_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string m4 = dir + "/m4";
  // An empty file with the execute bit set is enough, because the program is only looked up here.
  FILE* f = fopen(m4.c_str(), "w");
  fclose(f);
  chmod(m4.c_str(), 0755);
  const char* old_path = getenv("PATH");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = old_path != nullptr ? old_path : "";
  setenv("PATH", dir.c_str(), 1);
  OptsHandler_ptr o = opts();
  OptsHandler_set_option_value(o, "open_path", "");

  // A list with at least one usable entry is accepted and cut down to it: the directory has no
  // cpp, and "nosuch" is dropped too. When nothing is left, as with "cpp" alone below, the
  // assignment fails and the previous list stays.
  EXPECT_TRUE(set_pp_list(o, "cpp m4 nosuch", env));
  EXPECT_STREQ(get_pp_list(o), "m4");
  EXPECT_EQ(run("set pp_list cpp"), 1);
  EXPECT_STREQ(get_pp_list(o), "m4");
  EXPECT_EQ(errors(),
            "Some of the specified preprocessors does not exist\n"
            "Cannot assign value \"cpp\" to option \"pp_list\"\n");
  // A user-set path names the program of "m4".
  EXPECT_STREQ(get_preprocessor_call(env, "m4"), "m4");
  EXPECT_TRUE(set_pp_m4_path(o, m4.c_str()));
  EXPECT_EQ(get_preprocessor_call(env, "m4"), m4);
  // The user path changes the command to call but not the file name, which is still the plain
  // "m4".
  EXPECT_STREQ(get_preprocessor_filename(env, "m4"), "m4");
  EXPECT_EQ(get_preprocessor_call(env, "m4x"), m4);  // a prefix is enough for the user path
  EXPECT_EQ(get_preprocessor_call(env, "cppx"), nullptr);
  EXPECT_EQ(errors(), "");

  // The environment belongs to the whole process, so later tests would otherwise search the
  // removed directory. The checks above are all EXPECTs, which carry on after a failure, so this
  // clean-up is reached.
  setenv("PATH", saved.c_str(), 1);
  unlink(m4.c_str());
  rmdir(dir.c_str());
}

TEST_F(OptTest, PreprocessorTableFollowsCpp) {
  // The table is built at start-up; rebuild it under a chosen CPP.
  quit_preprocessors(env);
  setenv("CPP", "gcc -E -P", 1);
  init_preprocessors(env);
  // CPP is needed only while the table is built: the entry keeps its text after the variable is
  // gone, and the second build below falls back to the built-in command.
  unsetenv("CPP");
  EXPECT_STREQ(get_preprocessor_call(env, "cpp"), "gcc -E -P");
  // The file name is the first word of the command, so "gcc -E -P" gives "gcc".
  EXPECT_STREQ(get_preprocessor_filename(env, "cpp"), "gcc");
  // The table is emptied before it is built again. This last build also leaves the environment
  // with the ordinary table for the fixture's teardown.
  quit_preprocessors(env);
  init_preprocessors(env);
  EXPECT_STREQ(get_preprocessor_call(env, "cpp"), "cpp -E -x c");
  EXPECT_STREQ(get_preprocessor_filename(env, "cpp"), "cpp");
  EXPECT_EQ(get_preprocessors_num(env), 2);
  char* names = get_preprocessor_names(env);
  EXPECT_STREQ(names, "cpp m4");
  free(names);
}

// A pre-processor path is looked for in its directory part: a bare name in
// the working directory, a name right under "/" in the root directory.
TEST_F(OptTest, PreprocessorPathsAreLookedForInTheirDirectory) {
  const char* probe = "pp_path_probe_file";
  FILE* f = fopen(probe, "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  const std::string missing = "Preprocessor file no_such_pp_file does not exist.\n";
  EXPECT_EQ(run("set pp_cpp_path pp_path_probe_file"), 0);
  EXPECT_EQ(errors(), "");
  // The directory part of "/tmp" is "/" itself. Dropping the slash along with the name would leave
  // no directory to look in. A directory counts as an existing entry.
  EXPECT_EQ(run("set pp_m4_path /tmp"), 0);
  EXPECT_EQ(errors(), "");
  // A missing file only causes a warning: the command succeeds and the path is stored all the
  // same.
  EXPECT_EQ(run("set pp_cpp_path no_such_pp_file"), 0);
  EXPECT_EQ(errors(), missing);
  EXPECT_EQ(value("pp_cpp_path"), "no_such_pp_file");
  remove(probe);
}

TEST_F(OptTest, SetCommand) {
  EXPECT_EQ(run("set batch 0"), 1);
  EXPECT_EQ(errors(), "Option \"batch\" is private. Cannot set value for \"batch\"\n");
  // Leaving out the value of a non-boolean option prints a request for one, yet the command still
  // returns 0.
  EXPECT_EQ(run("set verbose_level"), 0);
  EXPECT_EQ(errors(), "Please provide a value for option \"verbose_level\"\n");
  // Cleared first so that the next command has a visible effect: a boolean option named without a
  // value is switched on.
  unset_forward_search(opts());
  EXPECT_EQ(run("set forward_search"), 0);
  EXPECT_TRUE(opt_forward_search(opts()));

  // An unknown name becomes a user option with the value "1".
  EXPECT_EQ(run("set myvar"), 0);
  EXPECT_EQ(output(), "Defining new environment variable \"myvar\"\n");
  EXPECT_EQ(value("myvar"), "1");
  EXPECT_EQ(run("unset myvar"), 0);
  // The second unset finds nothing to remove; it warns but does not fail.
  EXPECT_EQ(run("unset myvar"), 0);
  EXPECT_EQ(errors(), "Warning: Option \"myvar\" is not registered\n");

  EXPECT_EQ(run("set a b c"), 1);
  // The usage text of set is split: its first line goes to the output stream and the help line to
  // the error stream. For unset both go to the error stream.
  EXPECT_EQ(output(), "usage: set [-h] [name [value]]\n");
  EXPECT_EQ(errors(), "   -h \t\tPrints the command usage.\n");
  EXPECT_EQ(run("unset"), 1);
  EXPECT_EQ(errors(), "usage: unset [-h] variables \n   -h \t\tPrints the command usage.\n");
}

TEST_F(OptTest, UnsetStoresFalseOrTheDefault) {
  // Moved away from the default of 0 first, otherwise the reset could not be told from doing
  // nothing.
  EXPECT_EQ(run("set verbose_level 3"), 0);
  EXPECT_EQ(run("unset forward_search verbose_level"), 0);
  EXPECT_FALSE(opt_forward_search(opts()));  // default true, unset stores false
  EXPECT_EQ(get_verbose_level(opts()), 0);
}

// The listing shows public options only, sorted without regard to case,
// aligned on the longest registered name.
TEST_F(OptTest, SetWithoutArgumentListsPublicOptions) {
  // The capital letter is deliberate: byte order would put "Zeta" before "affinity", so finding it
  // after "verbose_level" proves that case is ignored.
  EXPECT_EQ(run("set Zeta 1"), 0);
  // Discards the message about the new variable, so that the next read holds the listing alone.
  output();
  EXPECT_EQ(run("set"), 0);
  const std::string listing = output();
  EXPECT_EQ(listing.find("batch"), std::string::npos);
  EXPECT_EQ(listing.find("program_path"), std::string::npos);
  // The leading newline ties the match to the start of a line, so a longer name with the same
  // ending cannot match. "affinity" is searched without it, since the first line has no newline
  // before it.
  const size_t verbose = listing.find("\nverbose_level ");
  const size_t zeta = listing.find("\nZeta ");
  const size_t affinity = listing.find("affinity ");
  ASSERT_NE(verbose, std::string::npos);
  ASSERT_NE(zeta, std::string::npos);
  EXPECT_LT(affinity, verbose);
  EXPECT_LT(verbose, zeta);
  EXPECT_NE(listing.find("\ninput_file "), std::string::npos);
  const size_t end = listing.find('\n', zeta + 1);
  // zeta points at the newline before the entry, so the text starts one later, and the length
  // leaves out the newlines at both ends.
  const std::string line = listing.substr(zeta + 1, end - zeta - 1);
  EXPECT_EQ(line.substr(line.size() - 4), " \"1\"");
  EXPECT_EQ(line.find("NULL"), std::string::npos);
}

}  // namespace

namespace {

// Once a model has been read, `set input_file` is refused by the trigger
// with its three lines and the command fails; before, it is accepted.
TEST_F(OptTest, SetInputFileAfterAModelIsReadIsRefused) {
  EXPECT_EQ(run("set input_file a.smv"), 0);
  EXPECT_EQ(value("input_file"), "a.smv");
  // Only the flag that the trigger looks at is raised; no model is actually read. It is lowered
  // again at the end, so the teardown does not find a model marked as read.
  cmp_struct_set_read_model(cmps);
  EXPECT_EQ(run("set input_file b.smv"), 1);
  EXPECT_EQ(output(),
            "***** Warning: a model is already loaded -- input_file not changed.\n"
            "***** The model should be reset (e.g., using command \"reset\")\n"
            "***** before the input_file can be changed.\n");
  EXPECT_EQ(errors(), "Cannot assign value \"b.smv\" to option \"input_file\"\n");
  EXPECT_EQ(value("input_file"), "a.smv");
  // Outside `set` the option takes any value.
  EXPECT_TRUE(OptsHandler_set_option_value(opts(), "input_file", "c.smv"));
  cmp_struct_unset_read_model(cmps);
}

// `set tarvo_stdout FILE` sends later output to FILE; without a value it
// goes back to the standard output (and closes FILE).
TEST_F(OptTest, SetTarvoStdoutRedirectsTheOutputStream) {
  char path_template[] = "/tmp/opt_stdout_XXXXXX";
  const int fd = mkstemp(path_template);
  ASSERT_GE(fd, 0);
  // mkstemp is used only for a unique existing file; the set command opens the path by itself.
  close(fd);
  const std::string line = std::string("set tarvo_stdout ") + path_template;
  EXPECT_EQ(run(line.c_str()), 0);
  EXPECT_EQ(run("echo hello"), 0);
  // The missing value brings the stream back to stdout, although the command also prints its usual
  // request for a value and returns 0.
  EXPECT_EQ(run("set tarvo_stdout"), 0);
  EXPECT_EQ(StreamMgr_get_output_stream(StreamMgr_of(env)), stdout);
  EXPECT_EQ(errors(), "Please provide a value for option \"tarvo_stdout\"\n");
  // Read only after the redirection has ended, because closing the stream flushes what was still
  // buffered.
  FILE* f = fopen(path_template, "r");
  ASSERT_NE(f, nullptr);
  char buf[256] = {0};
  const size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  unlink(path_template);
  // The file also holds the message announcing the variable, so the stream is switched before that
  // message is printed. The blank after "hello" comes from echo.
  EXPECT_EQ(std::string(buf, n), "Defining new environment variable \"tarvo_stdout\"\nhello \n");
}

}  // namespace
