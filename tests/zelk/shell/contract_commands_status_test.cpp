// Statuses of the contract commands on bad input: each case runs a few set-up
// lines, then the command, which must fail (or succeed) with the expected
// status and message, and the shell must take the next command.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zelk/shell/zelk_tool_fixture.h"

namespace {

// Tables of StatusCase rows drive most tests here: a test builds rows from shared command strings
// and passes them to run_cases, which gives each row a new Tool, so shell state set up by one row
// does not reach the next. Files do outlive a row, since output paths in the temporary or working
// directory stay on disk until a test removes them. Tests that need more than a status and one
// message (captured process stderr, a child process that exits, a file size limit) drive a Tool
// directly. In those, the order of signal, limit and capture calls around the Tool matters.
struct StatusCase {
  // Run in order in the same Tool as the command. Their statuses are not checked, so a set-up line
  // that fails shows only through the result of the command.
  std::vector<std::string> setup;
  std::string command;
  // Compared for equality with what the command returns, so 1 and 2 are different results: -h
  // gives 2 for _zelk_split_contracts and 1 for _zelk_generate_miter.
  int status;
  std::string message;  // expected in the error or output stream
};

// ZELK_SOURCE_DIR has to be a string literal, because it is joined to the path at compile time.
// The name is not looked up, so cases also use this for files that are meant to be absent.
std::string spec(const char* name) { return std::string(ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/") + name; }

// The checks are EXPECT rather than ASSERT, so a failing row does not hide the rows after it. Each
// failure prints the command, since the line reported is the same for the whole table.
void run_cases(const std::vector<StatusCase>& cases)
{
  for (const StatusCase& c : cases) {
    Tool tool;
    for (const std::string& line : c.setup) tool.run(line);
    // Both streams are emptied first, so that the message can be found only in what the command
    // itself prints and not in the output of the set-up lines.
    tool.take(tool.out);
    tool.take(tool.err);
    const int rc = tool.run(c.command);
    // The streams are joined because a row does not say which one carries its message. This also
    // empties them before the echo below.
    const std::string text = tool.take(tool.out) + tool.take(tool.err);
    EXPECT_EQ(rc, c.status) << c.command << "\n" << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.command << "\n" << text;
    // An error path that leaves the shell unusable would pass the checks above, so one more
    // command has to run and print. The output was emptied before it, so "alive" can come only
    // from this echo.
    EXPECT_EQ(tool.run("echo alive"), 0) << c.command;
    EXPECT_NE(tool.take(tool.out).find("alive"), std::string::npos) << c.command;
  }
}

// Wherever a row also reads a model with go_zelk, this line stands before it in the set-up.
const std::string kTime = "set zelk_discrete_time";

// The expected numbers come from pipeline.jov and its BDD refinement check: obligations 0 to 6,
// traces 1 and 2, and loopback 4 on trace 1. A change to that specification, or to the order in
// which its obligations are stored, means updating these rows.
TEST(ContractCommandStatus, Diagnosis)
{
  const std::string pipeline = "go_zelk -i " + spec("pipeline.jov");
  // Stores the obligations and the traces that later commands refer to by number. Rows without it
  // exercise the answers given when a model has been read but nothing has been checked.
  const std::string refine = "zelk_check_refinement -a bdd -s";
  // The argument -2 pins the order of the checks: without a model the answer is that a model must
  // be read, with a model but no traces it is that there are none, and only with traces is the
  // number itself refused. For zelk_debug_property, "different to OK" is not part of "different to
  // NOT OK", so the rows for obligations 0 and 5 cannot pass on each other's message. A missing
  // model gives status 0 there but 1 for zelk_check_ltlspec_on_trace.
  run_cases({
      {{}, "zelk_debug_property", 0, "A model must be read before."},
      {{kTime, pipeline, refine}, "zelk_debug_property -n 99", 1, "is not valid (must be in the range [0,6])"},
      {{kTime, pipeline, refine}, "zelk_debug_property -P nothing", 1, "Error: no property named 'nothing'"},
      {{kTime, pipeline, refine}, "zelk_debug_property -n 5", 1, "different to NOT OK"},
      {{kTime, pipeline, refine}, "zelk_debug_property -n 0", 1, "different to OK"},
      {{kTime, pipeline, refine}, "zelk_debug_property -n x", 1, "cannot be set to \"x\""},
      {{kTime, pipeline, refine}, "zelk_debug_property -n 4 -s", 0, "Debugging proof obligation"},
      {{}, "zelk_check_ltlspec_on_trace 1", 1, "A model must be read before."},
      {{}, "zelk_check_ltlspec_on_trace -2", 1, "A model must be read before."},
      {{kTime, pipeline}, "zelk_check_ltlspec_on_trace -2", 1, "There are no traces currently available."},
      {{kTime, pipeline, refine}, "zelk_check_ltlspec_on_trace 1 -2", 1, "usage:"},
      {{kTime, pipeline, refine}, "zelk_check_ltlspec_on_trace -n 99 1", 1,
       "Error: 99 is not a valid property index, must be in the range [0,"},
      {{kTime, pipeline}, "zelk_check_ltlspec_on_trace 1", 1, "There are no traces currently available."},
      {{kTime, pipeline, refine}, "zelk_check_ltlspec_on_trace", 1, "No trace number was provided."},
      {{kTime, pipeline, refine}, "zelk_check_ltlspec_on_trace 3", 1, "Acceptable range is 1..2."},
      {{kTime, pipeline, refine}, "zelk_check_ltlspec_on_trace -2", 1, "\"-2\" is not a valid trace number"},
      {{kTime, pipeline, refine}, "zelk_check_ltlspec_on_trace 2x", 1, "\"2x\" is not a valid value"},
      {{kTime, pipeline, refine}, "zelk_check_ltlspec_on_trace -l 0 1", 1, "The available loopbacks are: 4."},
      {{kTime, pipeline, refine}, "zelk_check_ltlspec_on_trace -P nothing 1", 1, "No property named \"nothing\""},
      {{kTime, pipeline, refine}, "zelk_check_ltlspec_on_trace -c Nobody -p \"F req\" 1", 1, "does not belong"},
      {{kTime, pipeline, refine}, "zelk_check_ltlspec_on_trace -p \"F nothing\" 1", 1, "undefined identifier"},
      {{kTime, pipeline, refine}, "zelk_check_ltlspec_on_trace -n 3 -p \"F req\" 1", 1, "usage:"},
      {{kTime, pipeline, refine}, "zelk_check_ltlspec_on_trace -i -p \"F req\" 1", 0, "is satisfied on trace \"1\""},
      {{kTime, pipeline, refine}, "zelk_check_ltlspec_on_trace -p \"F req\" 1", 0, "is satisfied on trace \"1\""},
      {{kTime, "go_zelk -i " + spec("refine_bad.jov"), "zelk_check_refinement -a bmc -k 3 -s"},
       "zelk_check_ltlspec_on_trace 1", 1, "is finite and cannot satisfy any LTL formula"},
  });
}

TEST(ContractCommandStatus, PropertyListing)
{
  const std::string pipeline = "go_zelk -i " + spec("pipeline.jov");
  // The set-up stops after reading the model. A refinement check in it would store obligations,
  // and the row for -r would no longer get the hint.
  run_cases({
      {{kTime, pipeline}, "zelk_show_property -P nothing", 1, "No property named 'nothing'\n"},
      // Before any refinement check the proof-obligation list ends with the hint.
      {{kTime, pipeline}, "zelk_show_property -r", 0,
       "No proof obligation has been yet stored. \nUse command 'zelk_check_refinement' in order to store them. \n"},
      {{kTime, pipeline}, "zelk_show_property -s -f", 0, "Current number of stored properties: "},
  });
}

TEST(ContractCommandStatus, Rewriting)
{
  // File names are appended directly, so this path has to end with a separator.
  const std::string dir = ::testing::TempDir();
  // Two rows write the same c2b_status.jov, so the second finds the file already there and has to
  // replace it. The count of 8 belongs to constraint_next.jov and changes with its properties.
  run_cases({
      {{}, "_zelk_write_constraint_2_behaviour_model", 1, "zelk model must be read before"},
      {{}, "_zelk_write_constraint_2_behaviour_model -h", 1, "usage: _zelk_write_constraint_2_behaviour_model"},
      {{kTime, "go_zelk -i " + spec("constraint_next.jov")},
       "_zelk_write_constraint_2_behaviour_model -o /nonexistent/dir/c2b.jov", 1, "cannot be written"},
      {{kTime, "go_zelk -i " + spec("constraint_next.jov")},
       "_zelk_write_constraint_2_behaviour_model -o " + dir + "c2b_status.jov", 0, ""},
      // Writing a converted copy keeps the properties of the specification.
      {{kTime, "go_zelk -i " + spec("constraint_next.jov"),
        "_zelk_write_constraint_2_behaviour_model -o " + dir + "c2b_status.jov"},
       "zelk_show_property -s", 0, "Current number of stored properties: 8"},
      {{}, "_zelk_split_contracts -i " + spec("no_such_file.jov"), 1, "does not exist"},
      {{}, "_zelk_split_contracts -i " + spec("syntax_error.jov"), 1, "syntax error"},
      {{}, "_zelk_split_contracts -h", 2, "usage: _zelk_split_contracts"},
      {{kTime, "go_zelk -i " + spec("conjuncts.jov")}, "_zelk_split_contracts -i " + spec("conjuncts.jov"), 0, ""},
  });
}

TEST(ContractCommandStatus, Instantiation)
{
  // Takes the size n and a value s[i].k for each element. With n = 1 and s[0].k = 2 the
  // instantiation succeeds, while n = 2 alone is refused because parameters are left without a
  // value.
  const std::string array = spec("param_array.jov");
  // Rows with "-o -" look for the instantiated text in the captured streams, and the one for n = 2
  // spans a line break, so ports t and u must be printed one right after the other. There t
  // becomes array(2) of array(2), while n = 0 is refused as an inner size below 1. The assumption
  // n != 2 in param_assume.jov is met from two sides: explicit values that break it are reported
  // with its line, and the automatic search given n = 2 finds no assignment.
  run_cases({
      {{kTime}, "zelk_get_required_arch_params -i " + spec("param_stages.jov"), 0, "s[0].k, s[1].k, s[2].k, s[3].k"},
      {{kTime}, "zelk_get_required_arch_params -i " + spec("no_such_file.jov"), 1, "does not exist"},
      {{kTime}, "zelk_get_required_arch_params -h", 1, "usage: zelk_get_required_arch_params"},
      {{kTime}, "zelk_instantiate_parametric_arch -i " + array + " -p \"n = 1, s[0].k = 2\"", 0, "Success"},
      {{kTime}, "zelk_instantiate_parametric_arch -i " + array + " -p \"n = 4\"", 1, "its value is equal to '4'"},
      {{kTime}, "zelk_instantiate_parametric_arch -i " + array + " -p \"n = 2\"", 1, "were not instantiated"},
      {{kTime}, "zelk_instantiate_parametric_arch -i " + array + " -p \"n =\"", 1, "unable to read properly"},
      {{kTime}, "zelk_instantiate_parametric_arch -i " + array + " -I " + spec("param_bad_values.txt"), 1,
       "unable to read properly"},
      {{kTime}, "zelk_instantiate_parametric_arch -i " + spec("param_assume.jov") +
                    " -p \"n = 2, s[0].k = 1, s[1].k = 1\"",
       1, "component instantiation does not respect parameter assumption 'n != 2' at line 4"},
      {{kTime, "go_zelk -i " + spec("pipeline.jov")}, "zelk_instantiate_parametric_arch -i " + array, 1,
       "has already been read"},
      // An inner level of size n has n elements, as the outer one does.
      {{kTime}, "zelk_instantiate_parametric_arch -o - -i " + spec("param_inner_array.jov") + " -p \"n = 2\"", 0,
       "OUTPUT PORT t: array(2) of array(2) of boolean;\nOUTPUT PORT u: array(2) of array(3) of {0, 1, 2};"},
      {{kTime}, "zelk_instantiate_parametric_arch -o - -i " + spec("param_inner_array.jov") + " -p \"n = 0\"", 1,
       "cannot instantiate port array 't' with an inner size=0, that is < 1"},
      {{kTime}, "zelk_instantiate_parametric_arch -o - -i " + spec("param_bad_element.jov") + " -p \"n = 1\"", 1,
       "'q[i]' is not defined"},
      {{kTime}, "zelk_check_param_refinement -i " + spec("param_bad_item_bound.jov"), 1,
       "Error: line 4, 'x' is not an arch parameter."},
      {{kTime}, "zelk_check_param_refinement -i " + spec("param_redefined_index.jov"), 1,
       "Error: index variable `j` has been redefined inside refined-by element `s[j].inv` inside the component "
       "`System`"},
      {{kTime}, "zelk_instantiate_automatically_arch -i " + spec("param.jov"), 1, "has infinite assignments"},
      {{kTime}, "zelk_instantiate_automatically_arch -i " + spec("param_assume.jov") + " -p \"n = 2\"", 1,
       "cannot find any assignment"},
  });
}

TEST(ContractCommandStatus, Tightening)
{
  const std::string bound = "go_zelk -i " + spec("tighten_bound.jov");
  // Without -c the contract is looked up in the system component, which is why "nothing" is
  // reported as not belonging to it. Contract copy does exist in Copy but has no refinement there,
  // and that is a separate message. Rows with -i read the specification through the command
  // itself, so their set-up has no go_zelk.
  run_cases({
      {{kTime, bound}, "zelk_tighten_contract_refinement -C bound", 0, "Top-down tightening"},
      {{kTime, bound}, "zelk_tighten_contract_refinement", 1, "Error: no contract was specified"},
      {{kTime, bound}, "zelk_tighten_contract_refinement -C nothing", 1, "does not belong to the system component"},
      {{kTime, bound}, "zelk_tighten_contract_refinement -C copy -c Copy", 1, "is not refined in component 'Copy'"},
      {{kTime, bound}, "zelk_tighten_contract_refinement -C bound -c Nobody", 1, "does not exist in the input spec"},
      {{kTime, bound}, "zelk_tighten_contract_refinement -C bound -g x", 1, "approach 'x' is not valid"},
      {{kTime, bound}, "zelk_tighten_contract_refinement -C bound -g sw", 1, "approach 'sw' is not valid"},
      {{kTime, bound}, "zelk_tighten_contract_refinement -h", 2, "usage: zelk_tighten_contract_refinement"},
      {{kTime}, "zelk_tighten_contract_refinement -C resp -i " + spec("no_such_file.jov"), 1, "does not exist"},
      {{kTime}, "zelk_tighten_contract_refinement -C x -i " + spec("param.jov"), 1, "a problem occured"},
      {{kTime}, "_zelk_generate_tighten_script -i " + spec("no_such_file.jov"), 1, "does not exist"},
      {{kTime}, "_zelk_generate_tighten_script -h", 1, "usage: _zelk_generate_tighten_script"},
  });
}

TEST(ContractCommandStatus, Anonymization)
{
  const std::string pipeline = "go_zelk -i " + spec("pipeline.jov");
  const std::string dir = ::testing::TempDir();
  // The timed row sets zelk_timed after discrete time and after the model is read, so the refusal
  // has to come from the command and not from reading the model.
  run_cases({
      {{kTime, pipeline}, "zelk_write_anonymized_models -d " + dir + "anon_status.csv", 0, "has been printed to"},
      {{kTime, pipeline}, "zelk_write_anonymized_models -m " + dir + "no_such.map", 1, "could not be opened"},
      {{kTime, pipeline}, "zelk_write_anonymized_models -d /nonexistent/dir/map.csv", 1, "cannot be written"},
      {{kTime}, "zelk_write_anonymized_models -i " + spec("no_such_file.jov"), 1, "does not exist"},
      {{kTime}, "zelk_write_anonymized_models -h", 1, "usage: zelk_write_anonymized_models"},
      // Timed time is refused even when discrete time is set too.
      {{kTime, pipeline, "set zelk_timed"}, "zelk_write_anonymized_models", 1,
       "ERROR: timed time is not supported yet."},
  });
  // The anonymized copy of pipeline.jov has a relative name and so lands in the working directory,
  // not in the temporary one. The result of remove is ignored, so it does not matter if the file
  // is absent.
  std::remove("pipeline_anonymous.jov");
}

// A specification already built is used as it is, and the log says so.
TEST(ContractCommandStatus, TighteningLogsABuiltSpecification)
{
  // A Tool of its own is needed because the message may go to the stderr of the process, which
  // run_cases does not capture.
  Tool tool;
  tool.run(kTime);
  tool.run("go_zelk -i " + spec("tighten_bound.jov"));
  // Raised only after go_zelk, so the reading of the specification is not logged at this level.
  tool.run("set verbose_level 3");
  ::testing::internal::CaptureStderr();
  const int rc = tool.run("zelk_tighten_contract_refinement -C bound");
  // Ends the capture before any check runs and joins both places the log can go to, the process
  // stderr and the error stream of the tool.
  const std::string logged = ::testing::internal::GetCapturedStderr() + tool.take(tool.err);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(logged.find("zelk already built\n"), std::string::npos) << logged;
}

TEST(ContractCommandStatus, Miter)
{
  const std::string dir = ZELK_SOURCE_DIR "/tests/e2e/zelk/miter/";
  // A model whose directory has no cache for abstract modules.
  const std::string models = ::testing::TempDir() + "nocache_" + std::to_string(getpid());
  // The process id in the name matters for the death test below: its child process runs this test
  // from the start under another id, and so prepares a directory of its own. The check is an
  // ASSERT because the rest relies on the copied model.
  ASSERT_EQ(system(("mkdir -p " + models + " && cp " + dir + "models/Stage.smv " + models).c_str()), 0);
  const std::string nocache = models + "/stages.map";
  // Maps component Stage to the copied model. The temporary stream is destroyed at the end of the
  // statement, so the file is flushed and closed before the tool reads it.
  std::ofstream(nocache) << "Stage " << models << "/Stage.smv\n";
  run_cases({
      {{kTime}, "_zelk_generate_miter -i " + dir + "stages.jov", 1, "ERROR: map file not provided."},
      {{kTime}, "_zelk_generate_miter -i " + dir + "stages.jov -m " + dir + "no_such.map", 1, "could not be opened"},
      {{kTime}, "_zelk_generate_miter -i " + spec("no_such_file.jov") + " -m " + dir + "stages.map", 1,
       "does not exist"},
      {{kTime}, "_zelk_generate_miter -h", 1, "usage: _zelk_generate_miter"},
      // Timed time is refused even when discrete time is set too.
      {{kTime, "set zelk_timed"}, "_zelk_generate_miter -i " + dir + "stages.jov -m " + dir + "stages.map", 1,
       "ERROR: timed time is not supported yet."},
  });
  // A cache file that cannot be created ends the program, as any file the
  // stream layer cannot create.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so the exit does not end the test program. If the
  // command returned instead, exit(0) would give status 0 and the expectation of 4 would fail. The
  // text is matched against what the child writes to stderr.
  EXPECT_EXIT(
      {
        Tool tool;
        tool.run(kTime);
        tool.run("_zelk_generate_miter -i " + dir + "stages.jov -m " + nocache + " -a mod_abs");
        std::exit(0);
      },
      ::testing::ExitedWithCode(4), "reached invalid code");
}

}  // namespace

namespace {

TEST(ContractCommandStatus, ParametricRefinement)
{
  // Already contains -i, so rows only append options to it.
  const std::string check = "zelk_check_param_refinement -i " + spec("param_chain.jov");
  // For contract same, the check holds except where n is 1 or 3, and the assumption in the verdict
  // says exactly that. Contracts inv and bit of Inv are both unrefined, but the parametrized one
  // has its own wording. A specification without parameters is not an error: it gets status 0 and
  // a note.
  run_cases({
      {{kTime}, check + " -a bdd -C same", 0, "[OK with the following assumption '!(n = 1 | n = 3)']"},
      {{kTime}, "zelk_check_param_refinement -i " + spec("nothing.jov"), 1, "does not exist"},
      // A directory is refused by the reader.
      {{kTime}, "zelk_check_param_refinement -i " + std::string(ZELK_SOURCE_DIR "/tests/e2e/zelk/specs"), 1,
       "file " ZELK_SOURCE_DIR "/tests/e2e/zelk/specs: cannot open input file " ZELK_SOURCE_DIR "/tests/e2e/zelk/specs"},
      {{kTime}, check + " -c Nobody", 1, "the specified component Nobody does not belong"},
      {{kTime}, check + " -C nothing", 1, "the specified contract nothing does not belong to component 'system'"},
      {{kTime}, check + " -c Inv -C inv", 1, "the specified contract 'inv' is not refined"},
      {{kTime}, check + " -c Inv -C bit", 1, "the specified parametrized contract 'bit' is not refined"},
      {{kTime}, check + " -b -1", 1, "unable to find assignments that satisfy the parameters assumptions"},
      {{kTime}, check + " -k x", 1, "cannot be set to \"x\""},
      {{kTime}, "zelk_check_param_refinement -a bmc -i " + spec("param.jov"), 1, "has infinite assignments"},
      {{kTime}, "zelk_check_param_refinement -i " + spec("pipeline.jov"), 0, "component 'System' is not parametrized"},
  });
}

}  // namespace

namespace {

// A directory given as an input file (-i, -I, the schema of
// _zelk_validate_xml) exists: the option parser takes it, and the reader
// that opens it refuses it; the command fails and the shell goes on. The
// reader's report names the directory in its prefix too (it read "file
// stdin: cannot open input file specs").
TEST(ContractCommandStatus, DirectoriesGivenAsInputFiles)
{
  // Has no trailing slash, unlike the directory in spec(), because the expected messages repeat
  // the path exactly as it was given.
  const std::string dir = ZELK_SOURCE_DIR "/tests/e2e/zelk/specs";
  const std::string model = spec("pipeline.jov");
  // The path appears twice, once as the prefix of the report and once as the file that could not
  // be opened, so a report with any other name in its prefix does not match.
  const std::string refused = "file " + dir + ": cannot open input file " + dir;
  // Only the first two commands pass on the report of the specification reader. The others take
  // the directory through a different option and answer with messages of their own.
  run_cases({
      {{kTime}, "zelk_check_syntax -i " + dir, 1, refused},
      {{kTime}, "zelk_check_refinement -i " + dir, 1, refused},
      {{kTime}, "zelk_instantiate_parametric_arch -i " + spec("param_chain.jov") + " -I " + dir + " -o -", 1,
       "Error: unable to read properly " + dir + " file."},
      {{kTime}, "zelk_check_implementation -i " + model + " -c Stage -I " + dir, 1,
       "Error: the implementation file " + dir + " is a directory"},
      {{kTime}, "_zelk_validate_xml -x " + spec("valid.xml") + " -s " + dir, 1,
       "the schema cannot be loaded or is not well-formed"},
  });
}

}  // namespace

namespace {

// A syntax error found in a specification file names that file (it named
// the standard input).
TEST(ContractCommandStatus, SyntaxErrorsNameTheFile)
{
  // The path in the message is the one given to -i, built by the same spec() call, and the line
  // number follows bad_operator.jov, so adding a line above the error there changes it.
  run_cases({
      {{kTime}, "zelk_check_syntax -i " + spec("bad_operator.jov"), 1,
       "file " + spec("bad_operator.jov") + ": line 5: syntax error: unexpected boolean operator"},
  });
}

}  // namespace

namespace {

// Output files on a device that takes no more data: the command fails and
// says why.
TEST(ContractCommandStatus, WriteErrors)
{
  // Begins with a space so that it can be appended to any command. On Linux /dev/full can be
  // opened, and writes to it fail for lack of space, so these rows reach the write itself, unlike
  // those with /nonexistent/dir.
  const std::string full = " -o /dev/full";
  const std::string ok = "go_zelk -i " + spec("refine_ok.jov");
  // The part after the path is the system's text for ENOSPC, which shows that the cause of the
  // failed write is carried into the message.
  const char* kFull = "Error: could not write file /dev/full: No space left on device";
  // The commands that write to the full device cover plain text, XML and rewritten specifications.
  // Rows whose command takes -i have only the time setting as set-up.
  run_cases({
      {{kTime, ok}, "zelk_check_refinement -a bdd -f xml_no_text" + full, 1, kFull},
      {{kTime, ok}, "zelk_check_validation_prop -a bdd -T consistency -r resp.GUARANTEE -f xml" + full, 1, kFull},
      {{kTime, "go_zelk -i " + spec("refine_bad.jov"), "zelk_check_refinement -a bdd"}, "zelk_show_traces" + full, 1,
       kFull},
      {{kTime, ok}, "_zelk_write_constraint_2_behaviour_model" + full, 1, kFull},
      {{kTime, ok}, "zelk_print_system_implementation" + full, 1, kFull},
      {{kTime}, "zelk_instantiate_parametric_arch -i " + spec("param_chain.jov") + " -p \"n = 2\"" + full, 1, kFull},
      {{kTime}, "zelk_get_required_arch_params -i " + spec("param_chain.jov") + full, 1, kFull},
      {{kTime}, "zelk_check_param_refinement -a bdd -i " + spec("param_chain.jov") + " -f xml" + full, 1, kFull},
  });
  std::remove("refine_ok_anonymous.jov");
}

// A write that fails part way leaves the file named by -o as it was, and
// no temporary file beside it: the output goes to a temporary file renamed
// over the target only once complete. Here writes beyond 300 bytes fail.
// The process starts with the default disposition of SIGXFSZ (which ends
// it): the tool's start-up must set it aside for the write to fail.
TEST(ContractCommandStatus, FailedWriteKeepsTheOldFile)
{
  const std::string dir = ::testing::TempDir() + "keep_" + std::to_string(getpid());
  // Removing leftovers first matters because the directory listing near the end has to show
  // exactly one name.
  ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
  const std::string target = dir + "/result.xml";
  std::ofstream(target) << "the previous result\n";
  // Has to come before the Tool is constructed. Start-up replaces this disposition, so setting it
  // afterwards would undo that, and the write beyond the limit would end the test program.
  signal(SIGXFSZ, SIG_DFL);
  Tool tool;
  tool.run(kTime);
  ASSERT_EQ(tool.run("go_zelk -i " + spec("refine_bad.jov")), 0);
  tool.take(tool.out);  // the captured streams stay far below the limit
  tool.take(tool.err);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process can
  // raise the soft limit again.
  small.rlim_cur = 300;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int rc = tool.run("zelk_check_refinement -a bdd -f xml_no_text -o " + target);
  // Restored before any check, because the limit holds for every file the process writes,
  // including a test report sent to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(rc, 1);
  // "File too large" is the system's text for EFBIG, which a write returns only when SIGXFSZ does
  // not end the process.
  EXPECT_NE(tool.take(tool.err).find("Error: could not write file " + target + ": File too large"), std::string::npos);
  std::ifstream in(target);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The old content is 20 or so bytes, well under the limit, so it would differ if the target had
  // been truncated or partly overwritten.
  EXPECT_EQ(text, "the previous result\n");
  // Only the target is in the directory.
  FILE* ls = popen(("ls -A " + dir).c_str(), "r");
  // The listing is made with ls -A, which includes names that begin with a dot, so a hidden
  // temporary file would be seen as well.
  char line[256] = "";
  std::string names;
  while (fgets(line, sizeof line, ls) != nullptr) names += line;
  pclose(ls);
  EXPECT_EQ(names, "result.xml\n");
  // Once writes succeed again the file is replaced whole.
  EXPECT_EQ(tool.run("zelk_check_refinement -a bdd -f xml_no_text -o " + target), 0);
  std::ifstream again(target);
  std::string written((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  // The closing tag is the end of the document, so finding it shows that the output is complete.
  // The same Tool is used as for the failed write, which must therefore leave it able to write
  // again.
  EXPECT_NE(written.find("</ns:ZelkOutput>"), std::string::npos);
  EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

}  // namespace
