// Trace listing: the traces the contract checks stored, each followed by
// the component and the kind of check that produced it.
#include <cstdint>
#include <cstdlib>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/traceCmd.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkUsage.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdHelp.h"
#include "zelk/shell/zelkCmdOpts.h"

// Lists stored traces, either one, a slice of one or all of them, and prints after each the
// component and the check it came from. The handler parses its own options, then picks the trace,
// opens the pager or file, and only then prints. For each trace, choose selects the plugin that
// shows it and footer prints its origin, both looking it up in the specification by an index that
// is one less than the trace number. Every exit after the set-up goes through finish, which
// restores the shared trace and stream settings. The usage table below serves both the command
// record and the printed usage.
const ZelkUsage& zelk_cmd_show_traces_usage()
{
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const ZelkUsage usage{
      "[-h] [-v] [-t] [-A] [-m | -o file] [-a | trace_number[.from_state[:[to_state]]]",
      {{"-h", " -h \t\tPrints the command usage.\n", false, "none (a flag).", ""},
       {"-v", " -v \t\tVerbosely prints traces content (unchanged vars also).\n", false,
        "none (a flag). Accepted, and the traces are printed as without it.", ""},
       {"-a", " -a \t\tPrints all the currently stored traces.\n", false, "none (a flag).", ""},
       {"-t", " -t \t\tPrints only the total number of currently stored traces.\n", false, "none (a flag).", ""},
       {"-A", " -A \t\tPrints the trace in anonimized form.\n", false, "none (a flag).", ""},
       {"-m",
        " -m \t\tPipes output through the program specified by the \"PAGER\"\n\t\tenvironment variable if defined, "
        "else through the UNIX command \"more\".\n",
        false, "none (a flag). Not with -o.", ""},
       {"-o file", " -o file\tWrites the generated output to \"file\".\n", false,
        "a file name, written completely or not at all. Not with -m.", ""},
       {"trace_number", " trace_number\tThe number of the trace to be printed.\n", false,
        "a number from 1 to the number of stored traces (-t). Default: the last trace.", ""},
       {"from_state", " from_state\tLeft end of the trace slice to be printed.\n", false,
        "a step number of the trace. Default: its first step.", ""},
       {"to_state",
        " to_state\tRight end of the trace slice to printed.\n\t\t(if omitted, last step is assumed by default).\n",
        false, "a step number of the trace, not before from_state. Default: its last step.", ""}}};
  return usage;
}

int zelk_cmd_usage_zelk_show_traces(TarvoEnv_ptr env)
{
  ZelkUsage_print(env, zelk_cmd_show_traces_usage(), "zelk_show_traces", true);
  // The 1 is passed to finish by the handler, so a usage exit, -h included, counts as a failure
  // and commits no file.
  return 1;
}

int zelk_cmd_zelk_show_traces(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  TraceMgr_ptr traces = TraceMgr_of(env);
  // choose changes the manager's default plugin, which outlives this command, so the old value is
  // kept for finish to put back.
  const int saved_plugin = TraceMgr_get_default_plugin(traces);
  const int n = TraceMgr_get_size(traces);
  TraceOpt_ptr topts = TraceOpt_create_from_env(env);
  bool verbose = false, all = false, count = false, pager = false;
  const char* file = nullptr;
  FILE* out = nullptr;
  OutFileScope out_file;  // -o: written completely or not at all
  UtilsGetoptState g;
  Utils_getopt_init(&g);
  int c;
  // Must be called exactly once on each way out, since it destroys topts. The options go first
  // because they may hold the stream that is closed next. Only a pipe is closed through out; a
  // file stream belongs to out_file.
  auto finish = [&](int result) {
    TraceMgr_set_default_plugin(traces, saved_plugin);
    StreamMgr_reset_indent_size(streams);
    TraceOpt_destroy(topts);
    if (out != nullptr && pager) CmdClosePipe(out);
    out = nullptr;
    if (out_file.get() != nullptr) {
      // The file is kept only for result 0, and a commit that fails turns that success into 1.
      if (result == 0 && !out_file.commit()) result = 1;
      out_file.reset(nullptr);
    }
    return result;
  };
  while ((c = Utils_getopt(&g, argc, argv, "hvAatmo:")) != -1) {
    switch (c) {
      case 'h': return finish(zelk_cmd_usage_zelk_show_traces(env));
      case 'v': verbose = true; break;
      case 'A': TraceOpt_set_obfuscate(topts, true); break;
      case 'a': all = true; break;
      case 't': count = true; break;
      case 'm':
        // -m and -o exclude each other. Each case looks for the other option, so the conflict is
        // found in either order.
        if (file != nullptr) return finish(zelk_cmd_usage_zelk_show_traces(env));
        pager = true;
        break;
      case 'o':
        if (pager) return finish(zelk_cmd_usage_zelk_show_traces(env));
        file = g.optarg;
        break;
      default: break;
    }
  }
  // An empty store is a success. It is settled before the trace argument is examined and before
  // any output is opened, so -o creates no file here.
  if (n == 0) {
    StreamMgr_print_error(streams, "There are no traces currently available.\n");
    return finish(0);
  }
  if (saved_plugin != 0 && verbose) StreamMgr_print_error(streams, "Warning: -v option ignored.\n");
  // Without an argument the newest trace is taken: with 3 stored traces, trace_no is 3. The slice
  // bounds stay 0 unless traceCmd_parse_slice sets them.
  int trace_no = n, from = 0, to = 0;
  if (all) {
    // -a already names every trace, so a trace number beside it is refused.
    if (argc - g.optind > 0) return finish(zelk_cmd_usage_zelk_show_traces(env));
  } else if (argc - g.optind == 1) {
    const int r = traceCmd_parse_slice(env, argv[g.optind], &trace_no, &from, &to);
    if (r != 0) return finish(r);
    // The parser is given no trace count, so the range is checked here: with 3 traces, 0 and 4 are
    // both refused. The lookups by trace_no - 1 below depend on it.
    if (trace_no < 1 || trace_no > n) {
      StreamMgr_print_error(streams, "Invalid trace number (valid values are 1-%d).\n", n);
      return finish(1);
    }
  } else if (argc - g.optind > 1) {
    return finish(zelk_cmd_usage_zelk_show_traces(env));
  }
  if (pager) {
    out = CmdOpenPipe(env);
    if (out == nullptr) return finish(1);
    TraceOpt_set_output_stream(topts, out);
  } else if (file != nullptr) {
    // Tested before the file is opened, so a name that is refused is left untouched.
    if (ZelkCmdOpts_output_is_session_input(env, file, 'o')) return finish(1);
    out_file.reset(OutFile_try_open(env, file));
    if (out_file.get() == nullptr) {
      StreamMgr_print_error(streams, "Unable to open file \"%s\".\n", file);
      return finish(1);
    }
    out = out_file.stream();
    TraceOpt_set_output_stream(topts, out);
  }
  // The count goes to the error stream, not to the pager or the file.
  if (count) {
    if (n == 1) StreamMgr_print_error(streams, "There is %d trace currently available.\n", n);
    else StreamMgr_print_error(streams, "There are %d traces currently available.\n", n);
    return finish(0);
  }
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
  // Stays null when there is no state or no built specification. Traces can still be shown then,
  // with an empty component and check in the footer.
  ZelkSpec_ptr spec = state != nullptr && ZelkCmdState_is_zelk_built(state) ? ZelkCmdState_get_zelk(state) : nullptr;
  // Returns the plugin for the trace at a zero-based index. Categories 1 and 2, and interface
  // traces outside hybrid time, take the changes-only plugin; the others take the explainer or the
  // configured default. Without a specification the category is -1, so the second way is taken.
  auto choose = [&](int index) {
    const int category = spec != nullptr ? ZelkSpec_get_categ_check_from_trace(spec, index) : -1;
    const bool interface = spec != nullptr && ZelkSpec_is_interface_context(spec, index);
    if (category == 1 || category == 2 ||
        (interface && ZelkTimeDomain_get_time_domain(env) != ZELK_TIME_HYBRID)) {
      // The environment holds the plugin number plus one in a pointer-sized value: a stored 5
      // means plugin 4.
      const int p = (int)(intptr_t)TarvoEnv_get_value(env, ZELK_ENV_TRACE_CHANGES_ONLY_PLUGIN) - 1;
      TraceMgr_set_default_plugin(traces, p);
      return p;
    }
    const int explainer = (int)(intptr_t)TarvoEnv_get_value(env, "env_trace_explainer") - 1;
    // A stored 0 gives -1, meaning no explainer, and the manager's default is then left as it is.
    if (explainer >= 0) TraceMgr_set_default_plugin(traces, explainer);
    return get_default_trace_plugin(OptsHandler_of(env));
  };
  auto footer = [&](int index, bool every) {
    // The component name is owned here and freed below, where null is harmless; the category text
    // is not freed.
    ZelkComponent_ptr comp = spec != nullptr ? ZelkSpec_get_comp_info_from_trace(spec, index) : nullptr;
    char* name = comp != nullptr ? ZelkComponent_get_name_as_string(comp) : nullptr;
    const char* categ = spec != nullptr ? ZelkSpec_get_categ_from_trace_as_string(spec, index) : nullptr;
    StreamMgr_print_output(streams, "Trace Component: %s\n", name != nullptr ? name : "");
    // Every trace's footer ends with a blank after its empty line.
    StreamMgr_print_output(streams, every ? "Check Performed: %s\n\n " : "Check performed: %s\n\n",
                           categ != nullptr ? categ : "");
    free(name);
  };
  int result = 0;
  if (all) {
    for (int t = 1; t <= n; ++t) {
      // Chosen again for each trace, since neighbouring traces may come from different kinds of
      // check.
      const int plugin = choose(t - 1);
      // Only the listing of all traces gets this numbered separator, and only with plugin 9.
      if (plugin == 9) {
        StreamMgr_print_output(streams, "<!-- ################### Trace number: %d ################### -->\n", t);
      }
      result = TraceMgr_show_traces(traces, plugin, false, t, topts, n, from, to);
      // Two indentation levels are taken back before the footer is printed; finish resets the
      // indentation in the end.
      StreamMgr_dec_indent_size(streams);
      StreamMgr_dec_indent_size(streams);
      footer(t - 1, true);
    }
  } else {
    const int plugin = choose(trace_no - 1);
    result = TraceMgr_show_traces(traces, plugin, false, trace_no, topts, n, from, to);
    // A result of 1 means there is no shown trace to describe, so the footer is left out.
    if (result != 1) {
      StreamMgr_dec_indent_size(streams);
      StreamMgr_dec_indent_size(streams);
      footer(trace_no - 1, false);
    }
  }
  return finish(result);
}

// No option letters are given here, because the handler has its own getopt string. A new option
// has to be added to that string and to the usage table.
extern const ZelkCommand ZelkCommand_zelk_show_traces = {
    .name = "zelk_show_traces",
    .handler = zelk_cmd_zelk_show_traces,
    .usage = zelk_cmd_show_traces_usage,
    .title = "print the traces produced by the\n"
             "contract checks.",
    .description = "Prints a stored trace, or all of them, followed by the component\n"
                   "and the check that produced it.",
    .task = "Traces and properties",
};
