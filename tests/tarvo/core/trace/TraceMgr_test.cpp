/*
 * Drives the trace manager and its shell commands through a shared fixture: traces are built from
 * short rows of numbers, registered with the manager, and then shown, sliced or re-executed.
 * Results are checked by return code and by the exact text left in the fixture's output and error
 * buffers. Reading a buffer also empties it, so each check sees only what was written since the
 * previous read, and a message nobody takes turns up in a later comparison. A small executor
 * defined here lets the execution commands run without a model.
 */
#include "tarvo/core/trace/TraceMgr.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/trace/traceCmd.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "trace_fixture.h"

namespace {

struct TraceMgrTest : TraceFixture {
  TraceMgr_ptr mgr() const { return TraceMgr_of(t.env); }
  // Calls a command as the shell would, with the command name as first word and counted in argc.
  // The words are taken by value because the commands want writable char pointers; the copies live
  // until the command returns.
  int run(int (*cmd)(TarvoEnv_ptr, int, char**), std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return cmd(t.env, (int)argv.size(), argv.data());
  }
  // Each trace has three states, so its length is 2, and x rises 0, 1, 2, which the monotone
  // executor below accepts. The tests never destroy a trace once it is registered.
  void add_traces(int count) {
    for (int k = 0; k < count; ++k) TraceMgr_register_trace(mgr(), make_trace({{0, 0}, {1, 1, 1}, {2, 0, 0}}));
  }
};

TEST_F(TraceMgrTest, BuiltInPluginsAndTheDefault) {
  EXPECT_EQ(TraceMgr_get_plugin_size(mgr()), 8);
  EXPECT_EQ(TraceMgr_get_internal_plugin_size(mgr()), 8);
  // The environment holds the plug-in's index plus one: the empty plug-in is stored as 8 here and
  // listed as number 7 below.
  EXPECT_EQ((intptr_t)TarvoEnv_get_value(t.env, "env_trace_compact"), 6);
  EXPECT_EQ((intptr_t)TarvoEnv_get_value(t.env, "etraceemptyindex"), 8);
  // Eight plug-ins take the indices 0 to 7, so 8 is the first one refused. A negative index is
  // refused with a message of its own, and neither attempt changes the default, which is still 0.
  EXPECT_FALSE(TracePkg_set_default_trace_plugin(mgr(), 8));
  EXPECT_EQ(t.take_err(), "Error: Plugin 8 is not currently available\n");
  EXPECT_FALSE(TracePkg_set_default_trace_plugin(mgr(), -1));
  EXPECT_EQ(t.take_err(), "Error: Not a proper plugin to show a trace \n");
  EXPECT_EQ(TracePkg_get_default_trace_plugin(mgr()), 0);
  // The option goes through the same check.
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  EXPECT_FALSE(OptsHandler_set_option_value(opts, "default_trace_plugin", "9"));
  EXPECT_EQ(t.take_err(), "Error: Plugin 9 is not currently available\n");
  EXPECT_TRUE(OptsHandler_set_option_value(opts, "default_trace_plugin", "3"));
  EXPECT_EQ(TracePkg_get_default_trace_plugin(mgr()), 3);
  EXPECT_EQ(TraceMgr_show_plugins(mgr(), true, -1), 0);
  const std::string list = t.take_out();
  // Equal first and last positions mean that the marker does not occur twice; the next check rules
  // out that it is missing altogether.
  EXPECT_EQ(list.find("[D]"), list.rfind("[D]"));
  EXPECT_NE(list.find("[D]  3\t TRACE TABLE PLUGIN - symbols on row\n"), std::string::npos);
  EXPECT_NE(list.find("     7\t Empty Trace Plugin\n"), std::string::npos);
  EXPECT_EQ(TraceMgr_show_plugins(mgr(), false, 12), 1);
  EXPECT_EQ(t.take_err(), "Error: Plugin 12 is not yet registered\n");
}

TEST_F(TraceMgrTest, ShowTracesRanges) {
  add_traces(2);
  // The options object belongs to the test, which reuses it for each call and destroys it at the
  // end.
  TraceOpt_ptr opt = TraceOpt_create(StreamMgr_of(t.env));
  TraceOpt_set_show_defines(opt, false);
  // First state -1 alone: only the last state.
  EXPECT_EQ(TraceMgr_show_traces(mgr(), 1, false, 1, opt, 2, -1, 0), 0);
  std::string out = t.take_out();
  EXPECT_NE(out.find("<!-- ################### Trace number: 1 ################### -->\n"), std::string::npos);
  EXPECT_NE(out.find("-> State: 1.3 <-"), std::string::npos);
  EXPECT_EQ(out.find("-> State: 1.2 <-"), std::string::npos);
  // Zero for both bounds means the whole trace, here states 1.1 to 1.3.
  EXPECT_EQ(TraceMgr_show_traces(mgr(), 1, false, 1, opt, 2, 0, 0), 0);
  out = t.take_out();
  EXPECT_NE(out.find("-> State: 1.1 <-"), std::string::npos);
  EXPECT_NE(out.find("-> State: 1.3 <-"), std::string::npos);
  struct Case {
    int from, to;
    const char* message;
  };
  // The trace has three states. A negative bound counts back from the end by adding the number of
  // states plus one: -1 gives 3, the last state, while -7 gives -3, and it is this converted
  // number that the message shows.
  const Case bad[] = {{2, 1, "Invalid state range specified: 2:1\n"},
                      {5, 0, "Invalid starting state specified: 5\n"},
                      {1, 9, "Invalid end state specified: 9\n"},
                      {-7, 0, "Invalid starting state specified: -3\n"}};
  for (const Case& c : bad) {
    EXPECT_EQ(TraceMgr_show_traces(mgr(), 1, false, 1, opt, 2, c.from, c.to), 1);
    // Messages share the two-level indentation set for the printing.
    EXPECT_EQ(t.take_err(), std::string("    ") + c.message);
  }
  // All traces: a comment before each, except for the XML plug-ins.
  EXPECT_EQ(TraceMgr_show_traces(mgr(), 0, true, 0, opt, 2, 0, 0), 0);
  out = t.take_out();
  EXPECT_NE(out.find("Trace number: 2"), std::string::npos);
  // Plug-in 4 is one of the XML plug-ins, whose output must stay free of the comment lines.
  EXPECT_EQ(TraceMgr_show_traces(mgr(), 4, true, 0, opt, 2, 0, 0), 0);
  EXPECT_EQ(t.take_out().find("Trace number"), std::string::npos);
  // A negative index prints with the default plug-in, but is not itself an
  // internal plug-in, so no comment precedes the traces.
  EXPECT_EQ(TraceMgr_show_traces(mgr(), -1, true, 0, opt, 2, 0, 0), 0);
  out = t.take_out();
  EXPECT_EQ(out.find("Trace number"), std::string::npos);
  EXPECT_NE(out.find("Trace Description"), std::string::npos) << out;
  TraceOpt_destroy(opt);
}

TEST_F(TraceMgrTest, LayersAndEvaluator) {
  TraceMgr_register_layer(mgr(), "a");
  // A second registration of the same name adds nothing, and no count of registrations is kept:
  // one unregister call below removes the layer for good.
  TraceMgr_register_layer(mgr(), "a");
  TraceMgr_register_layer(mgr(), "b");
  EXPECT_EQ(array_count(TraceMgr_get_registered_layers(mgr())), 2);
  TraceMgr_unregister_layer(mgr(), "a");
  EXPECT_FALSE(TraceMgr_is_layer_registered(mgr(), "a"));
  TraceMgr_register_layer(mgr(), "c");
  // Still 2 after removing "a" and adding "c", so the removed entry leaves no gap that would be
  // counted.
  EXPECT_EQ(array_count(TraceMgr_get_registered_layers(mgr())), 2);
  EXPECT_TRUE(TraceMgr_is_layer_registered(mgr(), "c"));
  // Unregistering an unknown layer raises an error instead of being ignored. Its message is taken
  // afterwards only to empty the buffer.
  EXPECT_TRUE(t.fails([&] { TraceMgr_unregister_layer(mgr(), "zz"); }));
  t.take_err();
}

// Builds the node for a variable name outside the fixture, because an executor is a plain function
// that gets only the environment. The find calls return the one shared node for equal content, so
// the result is the same pointer the trace uses for its symbol.
node_ptr TraceFixture_v(TarvoEnv_ptr env, const char* name) {
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  return NodeMgr_find_node(nodes, DOT, nullptr,
                           NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr));
}

// An executor that accepts traces whose x never decreases, as a stand-in
// for a model.
int g_executed = 0;
bool monotone_execute(const CompleteTraceExecutor_ptr self, const Trace_ptr trace, int* n_steps) {
  // Counted before any check, so rejected traces count as well.
  ++g_executed;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  node_ptr x = nullptr;
  for (TraceIter s = Trace_first_iter(trace); s != nullptr; s = TraceIter_get_next(s)) {
    for (node_ptr v : {Trace_step_get_value(trace, s, TraceFixture_v(env, "x"))}) {
      // The first state has nothing to be compared with; from the second on, a smaller x than in
      // the state before ends the run. Equal values pass.
      if (x != nullptr && node_get_int(v) < node_get_int(x)) return false;
      x = v;
    }
  }
  // The step count is optional and is written before the loopback check, so a caller may find it
  // set although the result is false. It stays untouched when x decreases.
  if (n_steps != nullptr) *n_steps = (int)Trace_get_length(trace);
  return complete_trace_executor_check_loopbacks(self, trace);
}

// Overrides the execute function pointer of a plain base executor, which is how this class does
// virtual calls. Whoever keeps the executor without registering it has to destroy it.
CompleteTraceExecutor_ptr make_monotone(TarvoEnv_ptr env) {
  CompleteTraceExecutor_ptr e = CompleteTraceExecutor_create(env);
  e->execute = monotone_execute;
  return e;
}

TEST_F(TraceMgrTest, ExecutorsAreNamedAndReplaced) {
  TraceMgr_register_complete_trace_executor(mgr(), "sat", "SAT complete trace execution", make_monotone(t.env));
  TraceMgr_register_complete_trace_executor(mgr(), "bdd", "first", make_monotone(t.env));
  // Registering a name again replaces both the executor and its description, so "first" must be
  // gone.
  TraceMgr_register_complete_trace_executor(mgr(), "bdd", "BDD complete trace execution", make_monotone(t.env));
  EXPECT_STREQ(TraceMgr_get_complete_trace_executor_desc(mgr(), "bdd"), "BDD complete trace execution");
  EXPECT_EQ(TraceMgr_get_default_complete_trace_executor(mgr()), TraceMgr_get_complete_trace_executor(mgr(), "bdd"));
  // This list is sorted by name, so bdd comes before sat although sat was registered first. It
  // ends with a null entry, and the caller frees the array but not the strings in it.
  string_ptr* ids = TraceMgr_get_complete_trace_executor_ids(mgr());
  EXPECT_STREQ(UStringMgr_get_string_text(ids[0]), "bdd");
  EXPECT_STREQ(UStringMgr_get_string_text(ids[1]), "sat");
  EXPECT_EQ(ids[2], nullptr);
  MMfree(ids);
  // The usage lists them in registration order; a replacement keeps its place.
  ids = TraceMgr_get_complete_trace_executor_ids_by_registration(mgr());
  EXPECT_STREQ(UStringMgr_get_string_text(ids[0]), "sat");
  EXPECT_STREQ(UStringMgr_get_string_text(ids[1]), "bdd");
  EXPECT_EQ(ids[2], nullptr);
  MMfree(ids);
  EXPECT_EQ(run(CommandExecuteTraces, {"execute_traces", "-h"}), 1);
  EXPECT_NE(t.take_err().find("\t\tsat - SAT complete trace execution\n\t\tbdd - BDD complete trace execution\n\n"),
            std::string::npos);
  // Partial executors are kept apart from complete ones: the two registered above do not provide a
  // default here.
  EXPECT_EQ(TraceMgr_get_default_partial_trace_executor(mgr()), nullptr);
}

TEST_F(TraceMgrTest, ExecuteTracesCommandRunsTheExecutor) {
  // The executor is looked up before the traces: with neither present, the missing executor is
  // what gets reported. Having an executor but no traces is not a failure and returns 0.
  EXPECT_EQ(run(CommandExecuteTraces, {"execute_traces"}), 1);
  EXPECT_EQ(t.take_err(),
            "No valid executor found. Model must be built in order to perform trace re-execution.\n");
  TraceMgr_register_complete_trace_executor(mgr(), "mono", "monotone x", make_monotone(t.env));
  EXPECT_EQ(run(CommandExecuteTraces, {"execute_traces"}), 0);
  EXPECT_EQ(t.take_err(), "There are no traces currently available.\n");
  add_traces(3);
  TraceMgr_register_trace(mgr(), make_trace({{2, 0}, {1, 0, 0}}));  // x decreases
  g_executed = 0;
  EXPECT_EQ(run(CommandExecuteTraces, {"execute_traces", "2"}), 0);
  EXPECT_EQ(g_executed, 1);
  EXPECT_EQ(run(CommandExecuteTraces, {"execute_traces", "4"}), 1);
  EXPECT_EQ(run(CommandExecuteTraces, {"execute_traces", "-a"}), 1);  // stops at trace 4
  // One run for trace 2, one for trace 4 and four for -a, which tries traces 1 to 4: 1 + 1 + 4 =
  // 6.
  EXPECT_EQ(g_executed, 6);
  struct Case {
    const char* arg;
    const char* message;
  };
  const Case bad[] = {{"0", "Error: \"0\" is not a valid trace number. Acceptable range is 1..4.\n"},
                      {"5", "Error: \"5\" is not a valid trace number. Acceptable range is 1..4.\n"},
                      {"2x", "Error: \"x\" is not a valid value (must be a positive integer).\n"}};
  // The comparison is exact, so the first round also shows that the executions above, the failed
  // ones included, wrote nothing to the error stream.
  for (const Case& c : bad) {
    EXPECT_EQ(run(CommandExecuteTraces, {"execute_traces", c.arg}), 1) << c.arg;
    EXPECT_EQ(t.take_err(), c.message) << c.arg;
  }
  EXPECT_EQ(run(CommandExecuteTraces, {"execute_traces", "-e", "nope"}), 1);
  const std::string usage = t.take_err();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // usage text that follows is left open.
  EXPECT_EQ(usage.rfind("Error: \"nope\" is not a valid executor\n", 0), 0u);
  EXPECT_NE(usage.find("\t\t(must be one of the following registered executors)\n\t\tmono - monotone x\n\n"),
            std::string::npos);
  EXPECT_EQ(run(CommandExecutePartialTraces, {"execute_partial_traces", "-h"}), 1);
  EXPECT_NE(t.take_err().find("\t\t(no partial trace executors registered yet.)\n"), std::string::npos);
  // -r before -e selects the restarting variant of the named executor.
  EXPECT_EQ(run(CommandExecutePartialTraces, {"execute_partial_traces", "-r", "-e", "sat"}), 1);
  EXPECT_EQ(t.take_err().rfind("Warning: Option -r is deprecated\nError: \"sat_r\" is not a valid executor\n", 0), 0u);
  // Options are handled in the order given: -e looks up the plain name and fails before -r is
  // read, so no deprecation warning comes first.
  EXPECT_EQ(run(CommandExecutePartialTraces, {"execute_partial_traces", "-e", "sat", "-r"}), 1);
  EXPECT_EQ(t.take_err().rfind("Error: \"sat\" is not a valid executor\n", 0), 0u);
}

TEST_F(TraceMgrTest, ExecutorLoopbackCheckAndStepFormulas) {
  Trace_ptr tr = make_trace({{0, 0}, {1, 0, 1}, {2, 0, 0}});
  Trace_freeze(tr);
  // Step 2 has x = 1 and the last state x = 2, so the mark is false. It has to be set after
  // freezing, since a thawed trace works out its loopbacks by comparing states. The warning this
  // causes is dropped on the next line.
  Trace_step_force_loopback(tr, Trace_ith_iter(tr, 2));
  t.take_err();
  CompleteTraceExecutor_ptr e = make_monotone(t.env);
  // x runs 0, 1, 2 and passes the monotone test, so only the loopback check can refuse this trace.
  EXPECT_FALSE(CompleteTraceExecutor_execute(e, tr, nullptr));
  EXPECT_EQ(t.take_err(), "*** Error ***\nInconsistent loopback information found at step 2.\n");
  // The conjunction grows at the front, so the symbols appear in the reverse of the language
  // order, x innermost. The frozen variable is not covered by this mask.
  EXPECT_EQ(text(TraceUtils_fetch_as_big_and(tr, Trace_first_iter(tr), TRACE_ITER_S_VARS)), "(__h = FALSE & (y = FALSE & x = 0))");
  // The first state has no inputs, and an empty conjunction is a null node, not the constant TRUE.
  EXPECT_EQ(TraceUtils_fetch_as_big_and(tr, Trace_first_iter(tr), TRACE_ITER_I_VARS), nullptr);
  // Plain equalities, a set of values included.
  Trace_step_put_value(tr, Trace_last_iter(tr), v("x"), op(UNION, n(1), n(2)));
  node_ptr big = TraceUtils_fetch_as_big_and(tr, Trace_last_iter(tr), TRACE_ITER_S_VARS);
  ASSERT_EQ(node_get_type(big), AND);
  // The right side of the outer AND holds y and x, and the right side of that is the equality for
  // x. Nodes are shared, so comparing pointers compares whole expressions.
  EXPECT_EQ(cdr(cdr(big)), op(EQUAL, v("x"), op(UNION, n(1), n(2))));
  // This form writes a boolean that is true as the bare symbol, where the conjunction above uses
  // equalities.
  EXPECT_EQ(text(TraceUtils_fetch_as_sexp(tr, Trace_ith_iter(tr, 2), TRACE_ITER_I_VARS)), "i");
  CompleteTraceExecutor_destroy(e);
  Trace_destroy(tr);
}

TEST_F(TraceMgrTest, ShowTracesCommand) {
  EXPECT_EQ(run(CommandShowTraces, {"show_traces"}), 0);
  EXPECT_EQ(t.take_out(), "There are no traces currently available.\n");
  add_traces(3);
  EXPECT_EQ(run(CommandShowTraces, {"show_traces", "-t"}), 0);
  EXPECT_EQ(t.take_out(), "There are 3 traces currently available.\n");
  // -v turns the default changes-only explainer into the all-variables one.
  EXPECT_EQ(run(CommandShowTraces, {"show_traces", "-v", "-d", "2.3:"}), 0);
  std::string out = t.take_out();
  EXPECT_NE(out.find("-> State: 2.3 <-\n"), std::string::npos);
  EXPECT_EQ(out.find("-> State: 2.2 <-\n"), std::string::npos);
  EXPECT_NE(out.find("fz = TRUE"), std::string::npos);
  EXPECT_EQ(run(CommandShowTraces, {"show_traces", "-p", "3", "-v", "1"}), 0);
  EXPECT_EQ(t.take_err(), "Warning: -v option ignored.\n");
  out = t.take_out();
  EXPECT_EQ(out.find("    <!-- ################### Trace number: 1 ################### -->\n"), 0u);
  EXPECT_NE(out.find("Step\tS1"), std::string::npos);
  // -A prints names through the anonymiser.
  EXPECT_EQ(run(CommandShowTraces, {"show_traces", "-A", "-v", "-d", "1"}), 0);
  out = t.take_out();
  EXPECT_NE(out.find("-> State: 1.2 <-\n"), std::string::npos);
  EXPECT_EQ(out.find(" x = "), std::string::npos);
  EXPECT_EQ(out.find(" fz = "), std::string::npos);
  EXPECT_EQ(run(CommandShowTraces, {"show_traces", "-p", "8"}), 1);
  EXPECT_EQ(t.take_err().rfind("Error: \"8\" is not a valid trace plugin value for \"show_traces -p\" command line "
                               "option.\nusage: show_traces",
                               0),
            0u);
  EXPECT_EQ(run(CommandShowTraces, {"show_traces", "7"}), 1);
  EXPECT_EQ(t.take_err(), "Invalid trace number (valid values are 1-3).\n");
  // -a -o writes one file per trace, named "<number>_<name>".
  const std::string dir = ::testing::TempDir() + "zelk_show_traces_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EXPECT_EQ(run(CommandShowTraces, {"show_traces", "-a", "-p", "5", "-o", "out"}), 0);
  for (int k = 1; k <= 3; ++k) {
    std::ifstream in(std::to_string(k) + "_out");
    std::string first;
    std::getline(in, first);
    // The header lists the input first, then frozen and state variables, then defines. The
    // variable __h is in the language but gets no column.
    EXPECT_EQ(first, "Steps\\Vars\ti\tfz\tx\ty\td\tdi\t") << k;
  }
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(TraceMgrTest, SliceAndArgumentCounts) {
  struct Case {
    const char* text;
    int result, trace, from, to;
  };
  // An end of -1 means up to the last state, and both an open "2.3:" and an explicit "2.3:0" give
  // it. A plain "2.3" leaves the end at 0, for that single state. The last number does not fit an
  // int and is refused, so its outputs are not checked.
  const Case cases[] = {{"2.3:", 0, 2, 3, -1}, {"2.3", 0, 2, 3, 0}, {"2.3:4", 0, 2, 3, 4},
                        {"2", 0, 2, 0, 0},     {"2.3:0", 0, 2, 3, -1}, {"99999999999", 1, 0, 0, 0}};
  for (const Case& c : cases) {
    int tr = 0, from = 0, to = 0;
    EXPECT_EQ(traceCmd_parse_slice(t.env, c.text, &tr, &from, &to), c.result) << c.text;
    if (c.result != 0) continue;
    EXPECT_EQ(tr, c.trace) << c.text;
    EXPECT_EQ(from, c.from) << c.text;
    EXPECT_EQ(to, c.to) << c.text;
  }
  EXPECT_NE(t.take_err().find("is not a valid trace number (must be a positive  integer).\n"), std::string::npos);
  // The arguments after the options number argc minus the index of the first one: 3 - 1 = 2 given
  // against 1 expected, while 2 - 1 = 1 passes.
  EXPECT_EQ(Utils_check_non_option_args(t.env, 3, 1, 1, nullptr, nullptr), 1);
  EXPECT_EQ(t.take_err(), "Error: wrong number of non option arguments; given 2 but expected 1.\n");
  EXPECT_EQ(Utils_check_non_option_args(t.env, 2, 1, 1, nullptr, nullptr), 0);
}

TEST_F(TraceMgrTest, ReadTraceCommandArguments) {
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  const Case cases[] = {
      {{"read_trace"}, "Error: Input XML file has to be provided.\n"},
      {{"read_trace", "a.xml", "b.xml"}, "Error: Only one input XML file can be specified.\n"},
      {{"read_trace", ""}, "Error: Input XML file name is empty.\n"},
      {{"read_trace", "-i", "a.xml", "b.xml"},
       "Warning: option -i is deprecated feature.\nError: unknown option is provided to command : b.xml\n"},
  };
  // The messages concern only the arguments, so none of the named files has to exist. With -i the
  // first name belongs to the option, which is why the second is reported as unknown and not as
  // one file too many.
  for (const Case& c : cases) {
    EXPECT_EQ(run(CommandReadTrace, c.words), 1);
    EXPECT_EQ(t.take_err(), c.message);
  }
}

// The trace's language comes from the flat model: a flattened hierarchy
// alone is not enough, and the command explains which step is missing.
TEST_F(TraceMgrTest, ReadTraceNeedsTheFlatModel) {
  // The record of finished build steps is global, so it is swapped for a fresh one with just two
  // steps marked and put back at the end. Without that, later tests would see the wrong state.
  cmp_struct_ptr saved = cmps;
  cmps = cmp_struct_init();
  cmp_struct_set_read_model(cmps);
  cmp_struct_set_flatten_hrc(cmps);
  // The file does not exist either, but only the missing build step is reported, so that check
  // comes before the file is opened.
  EXPECT_EQ(run(CommandReadTrace, {"read_trace", "missing.xml"}), 1);
  EXPECT_EQ(t.take_err(), "The flat model must be built before (Use the command \"build_flat_model\")\n");
  cmp_struct_quit(cmps);
  cmps = saved;
}

}  // namespace
