// The trace commands. Each handler returns 0 on success and 1 on failure;
// usages and errors go to the error stream. The tool's start-up does not
// register them; traceCmd_init does, for tools that want them.
#include "tarvo/core/trace/traceCmd.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"

namespace {

StreamMgr_ptr streams(TarvoEnv_ptr env) { return StreamMgr_of(env); }

// The usage functions return 1 so that a handler can print the text and fail in one statement. The
// -h option shares the default branch of each option switch, so asking for help also returns 1.
int usage_show_traces(TarvoEnv_ptr env) {
  StreamMgr_ptr s = streams(env);
  StreamMgr_print_error(s, "usage: show_traces [-h] [-v] [-t] [-A] [-m | -o output-file] [-p plugin-no] [-a | "
                           "trace_number[.from_state[:[to_state]]] \n");
  StreamMgr_print_error(s, "  -h \t\tPrints the command usage.\n");
  StreamMgr_print_error(s, "  -v \t\tVerbosely prints traces content (unchanged vars also).\n");
  StreamMgr_print_error(s, "  -a \t\tPrints all the currently stored traces.\n");
  StreamMgr_print_error(s, "  -t \t\tPrints only the total number of currently stored traces.\n");
  StreamMgr_print_error(s, "  -A \t\tPrints the trace in anonimized form.\n");
  StreamMgr_print_error(s, "  -d \t\tDisables the printing of DEFINEs .\n");
  StreamMgr_print_error(s, "  -m \t\tPipes output through the program specified by the \"PAGER\"\n");
  StreamMgr_print_error(s, "     \t\tenvironment variable if defined, else through the UNIX\n     \t\tcommand \"more\".\n");
  StreamMgr_print_error(s, "  -p plugin-no\tUses the specified trace plugin to explain the trace.\n");
  StreamMgr_print_error(s, "  -o out-file\tWrites the generated output to \"file\".\n");
  StreamMgr_print_error(s, "             \tIf -a is also specified, then each trace is stored in\n"
                           "             \ta separate file named \"num_output-file\" where num\n"
                           "             \tis the trace number\n");
  StreamMgr_print_error(s, "  trace_number\tThe number of the trace to be printed.\n");
  StreamMgr_print_error(s, "  from_state\tLeft end of the trace slice to be printed.\n");
  StreamMgr_print_error(s, "  to_state\tRight end of the trace slice to printed.\n"
                           "  \t\t(if omitted, last step is assumed by default.)\n");
  StreamMgr_print_error(s, "You can control the behavior of this command even through the variables:\n"
                           "traces_regex, traces_show_defines, traces_show_defines_with_next,\n"
                           "traces_hiding_prefix\n");
  return 1;
}

int usage_show_plugins(TarvoEnv_ptr env) {
  StreamMgr_ptr s = streams(env);
  StreamMgr_print_error(s, "usage: show_plugins [-h]  [-n  plugin_index | -a]\n");
  StreamMgr_print_error(s, "  -h                Prints the command usage.\n");
  StreamMgr_print_error(s, "  -a                Shows all registered plugins.\n");
  StreamMgr_print_error(s, "  -n plugin_index   Shows only the description of the specified plugin_index.\n");
  return 1;
}

int usage_read_trace(TarvoEnv_ptr env) {
  StreamMgr_print_error(streams(env),
                        "usage: read_trace [-u] [-s] (-h | file_name | -i file_name)\n"
                        "  -h \t Prints the command usage.\n"
                        "  -u \t Output a warning instead of an error for every undefined symbol.\n"
                        "  -s \t Output a warning instead of an error for every symbol placed in \n"
                        " \t inappropriate trace section.\n"
                        "  -i file_name  Option -i is deprecated.\n"
                        "  file-name     Trace is read from a given XML file.\n");
  return 1;
}

void executor_list(TarvoEnv_ptr env, bool partial) {
  StreamMgr_ptr s = streams(env);
  TraceMgr_ptr mgr = TraceMgr_of(env);
  // The array ends with a null entry, so a null first entry means that no executor is registered.
  // Only the array is freed at the end, not the strings it points to.
  string_ptr* ids = partial ? TraceMgr_get_partial_trace_executor_ids_by_registration(mgr)
                            : TraceMgr_get_complete_trace_executor_ids_by_registration(mgr);
  if (ids[0] == nullptr) {
    StreamMgr_print_error(s, "\t\t(no %s trace executors registered yet.)\n", partial ? "partial" : "complete");
  } else {
    StreamMgr_print_error(s, "\t\t(must be one of the following registered executors)\n");
    for (string_ptr* id = ids; *id != nullptr; ++id) {
      const char* name = UStringMgr_get_string_text(*id);
      const char* desc = partial ? TraceMgr_get_partial_trace_executor_desc(mgr, name)
                                 : TraceMgr_get_complete_trace_executor_desc(mgr, name);
      StreamMgr_print_error(s, "\t\t%s - %s\n", name, desc);
    }
    StreamMgr_print_error(s, "\n");
  }
  MMfree(ids);
}

int usage_execute(TarvoEnv_ptr env, bool partial) {
  StreamMgr_ptr s = streams(env);
  if (partial) {
    StreamMgr_print_error(s, "usage: execute_partial_traces [-h] [-v] [-r] [-m | -o file] [-e engine] [-a | "
                             "trace_number]\n");
  } else {
    StreamMgr_print_error(s, "usage: execute_traces [-h] [-v] [-m | -o file] [-e engine] [-a | trace_number]\n");
  }
  StreamMgr_print_error(s, "  -h \t\tPrints the command usage.\n");
  StreamMgr_print_error(s, "  -v \t\tVerbosely prints execution steps.\n");
  StreamMgr_print_error(s, "  -a \t\tExecutes all the currently stored traces.\n");
  if (partial) StreamMgr_print_error(s, "  -r \t\tPerforms restart on complete states (deprecated).\n");
  StreamMgr_print_error(s, "  -m \t\tPipes output through the program specified by the \"PAGER\"\n"
                           "     \t\tenvironment variable if defined, else through the UNIX\n"
                           "     \t\tcommand \"more\".\n");
  StreamMgr_print_error(s, "  -o file\tWrites the generated output to \"file\". This option \n"
                           "     \t\tis incompatible with -m.\n");
  StreamMgr_print_error(s, "  -e executor\tSelects an executor to perform trace re-execution.\n");
  // The executors are looked up when the usage is printed, so the list shows those registered at
  // that moment.
  executor_list(env, partial);
  StreamMgr_print_error(s, "  trace_number\tThe number of the trace to be executed.\n");
  return 1;
}

// Reads a decimal int at the start of text; `end` after it. False on overflow.
bool read_int(const char* text, char** end, int* out) { return util_str2int_incr(text, end, out) == 0; }

// Both execute commands run through here, and partial selects the option letters, the executor
// table and the function that does the work. The order is: parse options, settle the executor,
// open the output, choose the traces, execute, close. Once the output is open, each return must go
// through close_out.
int execute_common(TarvoEnv_ptr env, int argc, char** argv, bool partial) {
  TraceMgr_ptr mgr = TraceMgr_of(env);
  StreamMgr_ptr s = streams(env);
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  bool all = false, restart = false;
  int verbosity = 0;
  bool use_pipe = false;
  std::string out_file, engine;
  bool has_out = false, has_engine = false;
  int c;
  // The letter r is accepted only for partial traces; for complete traces it ends in the usage
  // text.
  const char* letters = partial ? "hvarmo:e:" : "hvamo:e:";
  while ((c = Utils_getopt(&st, argc, argv, letters)) != -1) {
    switch (c) {
      case 'a': all = true; break;
      case 'r': restart = true; break;
      case 'v': ++verbosity; break;
      // Options -m and -o exclude each other. Each case tests the flag of the other, so the clash
      // is caught in either order.
      case 'm':
        if (has_out) return usage_execute(env, partial);
        use_pipe = true;
        break;
      case 'o':
        if (use_pipe) return usage_execute(env, partial);
        has_out = true;
        out_file = st.optarg;
        break;
      case 'e': {
        engine = st.optarg;
        // The suffix is added while -e is being read, so -r acts only when it comes first: "-r -e
        // abc" selects "abc_r", while "-e abc -r" selects "abc".
        if (partial && restart) {
          engine += "_r";
          StreamMgr_print_error(s, "Warning: Option -r is deprecated\n");
        }
        // The lookup uses the name with its suffix, which is the same string handed to the
        // execution call later. An unknown name fails before any output is opened.
        const bool known = partial ? TraceMgr_get_partial_trace_executor(mgr, engine.c_str()) != nullptr
                                   : TraceMgr_get_complete_trace_executor(mgr, engine.c_str()) != nullptr;
        if (!known) {
          StreamMgr_print_error(s, "Error: \"%s\" is not a valid executor\n", engine.c_str());
          return usage_execute(env, partial);
        }
        has_engine = true;
        break;
      }
      default:
        return usage_execute(env, partial);
    }
  }
  // Without -e the execution call gets a null name, so a default executor of the right kind must
  // be registered before going on.
  if (!has_engine) {
    const bool any = partial ? TraceMgr_get_default_partial_trace_executor(mgr) != nullptr
                             : TraceMgr_get_default_complete_trace_executor(mgr) != nullptr;
    if (!any) {
      StreamMgr_print_error(s, "No valid executor found. Model must be built in order to perform trace re-execution.\n");
      return 1;
    }
  }
  // The pointer stays null when neither -m nor -o is given, and is passed on as such. A failed
  // open returns at once, as there is nothing to close yet.
  FILE* out = nullptr;
  if (use_pipe) {
    out = CmdOpenPipe(env);
    if (out == nullptr) return 1;
  } else if (has_out) {
    out = CmdOpenFile(env, out_file.c_str());
    if (out == nullptr) return 1;
  }
  // False when the output file could not be written.
  auto close_out = [&] {
    // Closing a pipe reports no failure here; only a file can make close_out return false.
    if (use_pipe) CmdClosePipe(out);
    else if (has_out) return CmdCloseFile(out);
    return true;
  };
  const int count = TraceMgr_get_size(mgr);
  // Having no traces counts as success. The output is already open at this point and has to be
  // closed first.
  if (count == 0) {
    StreamMgr_print_error(s, "There are no traces currently available.\n");
    close_out();
    return 0;
  }
  // The default is the newest trace: numbers on the command line start at 1, so the last of 4
  // traces is number 4.
  int trace_no = count;
  if (all) {
    if (argc != st.optind) {
      close_out();
      return usage_execute(env, partial);
    }
    // Zero tells the execution functions to take all traces. A user cannot reach it by typing 0,
    // because a given number must be at least 1.
    trace_no = 0;
  } else if (argc > st.optind) {
    char* end = nullptr;
    int n = 0;
    // The whole argument must be a number. For "3x" the value 3 is read but end stops at "x", so
    // the argument is refused and the message shows the part that did not parse.
    if (!read_int(argv[st.optind], &end, &n) || *end != '\0') {
      StreamMgr_print_error(s, "Error: \"%s\" is not a valid value (must be a positive integer).\n",
                            end != nullptr ? end : argv[st.optind]);
      close_out();
      return 1;
    }
    if (n < 1 || n > count) {
      StreamMgr_print_error(s, "Error: \"%d\" is not a valid trace number. Acceptable range is 1..%d.\n", n, count);
      close_out();
      return 1;
    }
    trace_no = n;
  }
  // The pointer refers into the local engine string, which lives until this function returns.
  const char* name = has_engine ? engine.c_str() : nullptr;
  const int res = partial ? TracePkg_execute_partial_traces(env, mgr, out, name, verbosity, trace_no)
                          : TracePkg_execute_traces(env, mgr, out, name, verbosity, trace_no);
  // A file that could not be written makes the command fail even when the execution succeeded, so
  // this test comes before the result is returned.
  if (!close_out()) return 1;
  return res;
}

}  // namespace

// Splits text of the form trace.from:to, where the later parts are optional. "2.3:5" gives trace
// 2, from 3 and to 5, while "2" leaves both state numbers at 0. No range is tested here;
// CommandShowTraces checks the trace number against the traces stored.
int traceCmd_parse_slice(TarvoEnv_ptr env, const char* text, int* trace, int* from, int* to) {
  StreamMgr_ptr s = streams(env);
  *from = 0;
  *to = 0;
  char* end = nullptr;
  if (!read_int(text, &end, trace)) {
    StreamMgr_print_error(s, "Error: \"%s\" is not a valid trace number (must be a positive  integer).\n", text);
    return 1;
  }
  if (*end == '.') {
    // The start of this part is kept because read_int moves end, and the error message has to show
    // the text that failed.
    const char* after = end + 1;
    if (!read_int(after, &end, from)) {
      StreamMgr_print_error(s, "Error: \"%s\" is not a valid state number (must be an integer).\n", after);
      return 1;
    }
    if (*end == ':') {
      after = end + 1;
      if (!read_int(after, &end, to)) {
        StreamMgr_print_error(s, "Error: \"%s\" is not a valid state number (must be an integer).\n", after);
        return 1;
      }
      // A right end that reads as 0 with no text after it becomes -1. So "2.3:0" yields to = -1,
      // whereas "2.3" has no colon and leaves to at 0; the two forms stay distinct for
      // TraceMgr_show_traces.
      if (*to == 0 && *end == '\0') *to = -1;
    }
  }
  return 0;
}

// Prints one trace, a slice of it, or all traces through the chosen plug-in. Options are parsed
// first, then -t is answered, then -a, and last the single trace. The options object is created
// before parsing, so every exit after that goes through finish.
int CommandShowTraces(TarvoEnv_ptr env, int argc, char** argv) {
  TraceMgr_ptr mgr = TraceMgr_of(env);
  StreamMgr_ptr s = streams(env);
  int plugin = TraceMgr_get_default_plugin(mgr);
  TraceOpt_ptr opts = TraceOpt_create_from_env(env);
  bool all = false, count_only = false, use_pipe = false, has_out = false;
  std::string out_file;
  int result = 0;
  // The one way out of this handler: it resets the indentation and destroys opts, then hands the
  // result through. A plain return would leak the options object.
  auto finish = [&](int r) {
    StreamMgr_reset_indent_size(s);
    TraceOpt_destroy(opts);
    return r;
  };
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  int c;
  while ((c = Utils_getopt(&st, argc, argv, "hvAatmp:o:d")) != -1) {
    switch (c) {
      case 'A': TraceOpt_set_obfuscate(opts, true); break;
      case 'a': all = true; break;
      case 'd': TraceOpt_set_show_defines(opts, false); break;
      case 't': count_only = true; break;
      case 'm':
        if (has_out) return finish(usage_show_traces(env));
        use_pipe = true;
        break;
      case 'o':
        if (use_pipe) return finish(usage_show_traces(env));
        has_out = true;
        out_file = st.optarg;
        break;
      case 'p': {
        char* end = nullptr;
        int n = 0;
        // Comparing end with the start of the argument refuses text without digits, which could
        // otherwise pass as plug-in 0. Valid indices run from 0 to the number of plug-ins less
        // one.
        if (!read_int(st.optarg, &end, &n) || *end != '\0' || end == st.optarg || n < 0 ||
            n >= TraceMgr_get_plugin_size(mgr)) {
          StreamMgr_print_error(s, "Error: \"%s\" is not a valid trace plugin value for \"show_traces -p\" command "
                                   "line option.\n", st.optarg);
          return finish(usage_show_traces(env));
        }
        plugin = n;
        break;
      }
      case 'v':
        // Verbose output means plug-in 1 in place of plug-in 0, judged by what is selected so far.
        // "-p 2 -v" keeps 2 and prints the warning, and so does a second -v. A -p that follows -v
        // simply replaces the choice.
        if (plugin == 0) plugin = 1;
        else StreamMgr_print_error(s, "Warning: -v option ignored.\n");
        break;
      default:
        return finish(usage_show_traces(env));
    }
  }
  const int count = TraceMgr_get_size(mgr);
  // This comes before the -t test, so asking for the count with no traces stored prints this
  // message and not a count of 0.
  if (count == 0) {
    StreamMgr_print_output(s, "There are no traces currently available.\n");
    return finish(0);
  }
  // The count is answered before any file or pipe is opened, so -m, -o and -a have no effect
  // together with -t.
  if (count_only) {
    StreamMgr_print_output(s, count == 1 ? "There is %d trace currently available.\n"
                                         : "There are %d traces currently available.\n", count);
    return finish(0);
  }
  if (all) {
    if (argc != st.optind) return finish(usage_show_traces(env));
    if (has_out) {
      // With "-o dump" and two traces the files are "1_dump" and "2_dump". File names count from 1
      // while the manager's index counts from 0, hence i - 1. The first failure ends the loop and
      // leaves the later files unwritten.
      for (int i = 1; i <= count && result == 0; ++i) {
        std::string name = std::to_string(i) + "_" + out_file;
        FILE* f = CmdOpenFile(env, name.c_str());
        if (f == nullptr) return finish(1);
        TraceOpt_set_output_stream(opts, f);
        result = TraceMgr_execute_plugin(mgr, opts, plugin, i - 1);
        // The stream is taken out of opts before the file is closed, so opts does not keep a
        // closed file between turns or when finish destroys it.
        TraceOpt_set_output_stream(opts, nullptr);
        if (!CmdCloseFile(f)) result = 1;
      }
      return finish(result);
    }
    FILE* out = use_pipe ? CmdOpenPipe(env) : nullptr;
    if (use_pipe && out == nullptr) return finish(1);
    // Without a pipe the stream in opts is left as TraceOpt_create_from_env set it up.
    if (out != nullptr) TraceOpt_set_output_stream(opts, out);
    result = TraceMgr_show_traces(mgr, plugin, true, 0, opts, count, 0, 0);
    if (out != nullptr) {
      TraceOpt_set_output_stream(opts, nullptr);
      CmdClosePipe(out);
    }
    return finish(result);
  }
  // With no argument the newest trace is shown, and both slice ends stay 0, the same values a bare
  // trace number gives.
  int trace_no = count, from = 0, to = 0;
  if (argc > st.optind) {
    if (argc > st.optind + 1) return finish(usage_show_traces(env));
    if (traceCmd_parse_slice(env, argv[st.optind], &trace_no, &from, &to) != 0) return finish(1);
  }
  // This also catches zero and negative numbers, which the slice parser lets through.
  if (trace_no < 1 || trace_no > count) {
    StreamMgr_print_error(s, "Invalid trace number (valid values are 1-%d).\n", count);
    return finish(1);
  }
  // The output is opened only after the trace number is accepted, so a wrong number leaves an
  // existing output file untouched.
  FILE* out = nullptr;
  if (use_pipe) out = CmdOpenPipe(env);
  else if (has_out) out = CmdOpenFile(env, out_file.c_str());
  if ((use_pipe || has_out) && out == nullptr) return finish(1);
  if (out != nullptr) TraceOpt_set_output_stream(opts, out);
  result = TraceMgr_show_traces(mgr, plugin, false, trace_no, opts, count, from, to);
  // The same order as for separate files: detach the stream, then close it. A failed file close
  // turns the result into 1.
  if (out != nullptr) {
    TraceOpt_set_output_stream(opts, nullptr);
    if (use_pipe) CmdClosePipe(out);
    else if (!CmdCloseFile(out)) result = 1;
  }
  return finish(result);
}

int CommandShowPlugins(TarvoEnv_ptr env, int argc, char** argv) {
  StreamMgr_ptr s = streams(env);
  bool all = false;
  // The value -1 stands for no -n option, and it is what TraceMgr_show_plugins receives when
  // neither option is given.
  int index = -1;
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  int c;
  while ((c = Utils_getopt(&st, argc, argv, "hn:a")) != -1) {
    switch (c) {
      case 'a':
        // As with -m and -o above, -a and -n are tested against each other in both cases, so their
        // order does not matter.
        if (index >= 0) return usage_show_plugins(env);
        all = true;
        break;
      case 'n': {
        if (all) return usage_show_plugins(env);
        char* end = nullptr;
        if (!read_int(st.optarg, &end, &index) || *end != '\0') {
          StreamMgr_print_error(s, "Error: \"%s\" is not a valid value for\"-show_plugins\" command line option.\n",
                                end != nullptr ? end : st.optarg);
          return usage_show_plugins(env);
        }
        break;
      }
      default:
        return usage_show_plugins(env);
    }
  }
  return TraceMgr_show_plugins(TraceMgr_of(env), all, index);
}

int CommandReadTrace(TarvoEnv_ptr env, int argc, char** argv) {
  StreamMgr_ptr s = streams(env);
  // Both checks start strict; -u and -s each relax one of them, and the flags go unchanged to
  // TracePkg_read_trace.
  bool halt_undef = true, halt_wrong = true;
  const char* file = nullptr;
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  int c;
  while ((c = Utils_getopt(&st, argc, argv, "husi:")) != -1) {
    switch (c) {
      case 'u': halt_undef = false; break;
      case 's': halt_wrong = false; break;
      case 'i':
        // The pointer refers to the argument text and is not owned here, so it must not be freed.
        file = st.optarg;
        StreamMgr_print_error(s, "Warning: option -i is deprecated feature.\n");
        break;
      default:
        return usage_read_trace(env);
    }
  }
  // The name comes either from -i or from exactly one plain argument. Once -i has given it, any
  // further argument is an error.
  if (file == nullptr) {
    if (argc == st.optind) {
      StreamMgr_print_error(s, "Error: Input XML file has to be provided.\n");
      return 1;
    }
    if (argc > st.optind + 1) {
      StreamMgr_print_error(s, "Error: Only one input XML file can be specified.\n");
      return 1;
    }
    file = argv[st.optind];
    if (*file == '\0') {
      StreamMgr_print_error(s, "Error: Input XML file name is empty.\n");
      return 1;
    }
  } else if (argc > st.optind) {
    StreamMgr_print_error(s, "Error: unknown option is provided to command : %s\n", argv[st.optind]);
    return 1;
  }
  // The flat model must exist: its symbol table gives the trace's language.
  // (Cone of influence delays the flat model; the loader then reads the
  // language off the symbol table.)
  const bool coi = opt_cone_of_influence(OptsHandler_of(env));
  // The model's stages are tested in the order they are carried out, so the message names the
  // first one still to be done. A null structure counts as no model read.
  if (cmps == nullptr || !cmp_struct_get_read_model(cmps)) {
    StreamMgr_print_error(s, "A model must be read before. Use the \"read_model\" command.\n");
    return 1;
  }
  if (!cmp_struct_get_flatten_hrc(cmps)) {
    StreamMgr_print_error(s, "The hierarchy must be flattened before. Use the \"flatten_hierarchy\" command.\n");
    return 1;
  }
  if (!cmp_struct_get_build_flat_model(cmps) && !coi) {
    StreamMgr_print_error(s, "The flat model must be built before (Use the command \"build_flat_model\")\n");
    return 1;
  }
  Trace_ptr trace = TracePkg_read_trace(env, (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM), file, halt_undef,
                                        halt_wrong);
  if (trace == nullptr) {
    StreamMgr_print_error(s, "Unable to load trace from XML File \"%s\".\n", file);
    return 1;
  }
  const int index = TraceMgr_register_trace(TraceMgr_of(env), trace);
  // The manager's index counts from 0, while show_traces and the execute commands count from 1.
  // Adding 1 gives the number a user can type there: index 0 is reported as 1.
  StreamMgr_print_error(s, "Trace is stored at %d index \n", index + 1);
  return 0;
}

int CommandExecuteTraces(TarvoEnv_ptr env, int argc, char** argv) { return execute_common(env, argc, argv, false); }

int CommandExecutePartialTraces(TarvoEnv_ptr env, int argc, char** argv) {
  return execute_common(env, argc, argv, true);
}

void traceCmd_init(TarvoEnv_ptr env) {
  // The command names registered here are also spelled out in the usage texts above, so renaming a
  // command means changing both.
  Cmd_CommandAdd(env, "show_traces", CommandShowTraces, 0, true);
  Cmd_CommandAdd(env, "show_plugins", CommandShowPlugins, 0, true);
  Cmd_CommandAdd(env, "read_trace", CommandReadTrace, 0, true);
  Cmd_CommandAdd(env, "execute_traces", CommandExecuteTraces, 0, true);
  Cmd_CommandAdd(env, "execute_partial_traces", CommandExecutePartialTraces, 0, true);
}

int Utils_check_non_option_args(TarvoEnv_ptr env, int argc, int expected, int optind, Utils_usage_fn usage,
                                void* usage_data) {
  // Since optind is the index of the first argument that is not an option, argc - optind counts
  // those arguments. With argc 4, optind 2 and expected 1, two were given and the check fails.
  if (argc == expected + optind) return 0;
  StreamMgr_print_error(streams(env), "Error: wrong number of non option arguments; given %d but expected %d.\n",
                        argc - optind, expected);
  // The usage callback's result becomes the return value, so it should return nonzero if the
  // caller is to see a failure. Without a callback the result is 1.
  return usage != nullptr ? usage(env, usage_data) : 1;
}

// Both functions are empty and hold no state, so calling them in any order or more than once
// changes nothing.
void Utils_init_cmd(TarvoEnv_ptr) {}
void Utils_quit_cmd(TarvoEnv_ptr) {}
