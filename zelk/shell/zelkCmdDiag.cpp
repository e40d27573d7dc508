// Property diagnosis commands: zelk_debug_property explains a property's
// verdict on its own trace; zelk_check_ltlspec_on_trace evaluates a stored
// property, a given formula, or every assumption and guarantee on a trace.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkDiagProperty.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkUsage.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdHelp.h"
#include "zelk/shell/zelkCmdOpts.h"

// Two shell commands that judge arguments first and leave the evaluation to the zelkDiagProperty
// functions. The debug command picks one stored property by number or name, or all of them, and
// insists that a chosen one has the verdict its category calls for. The trace command parses its
// own words, settles the specification, the trace and the loop start in that order, and only then
// evaluates, storing a given formula as a property first. Both read the specification held by the
// command state and the contract property database, so a model has to be built beforehand. An
// index of -1 means that no property was chosen.
int zelk_cmd_get_prop_index(TarvoEnv_ptr env, ZelkSpec_ptr spec, const char* name);

// The one description of the options of zelk_check_ltlspec_on_trace, used both by the command
// record and by the usage message after a bad command line. Its entries have to stay in step with
// the letters given to Utils_getopt in the handler. Note that -i is a plain flag here, while
// _zelk_validate_async takes a file with it.
const ZelkUsage& zelk_cmd_check_ltlspec_on_trace_usage()
{
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid for callers that hold on to it.
  static const ZelkUsage usage{
      "[-h] [-i] [-n <number> | -P <name> | [[-c <name>] -p \"expr\"]]]\n                                   "
      "[-l loopback] trace_number",
      {{"-h", " -h \t\tPrints the command usage\n", false, "none (a flag).", ""},
       {"-i", " -i \t\tForces the use of SMT solver\n", false, "none (a flag).", ""},
       {"-n <number>", " -n <number>\tChecks only the property with the given index number\n", false,
        "the number of a stored property, as zelk_show_property lists it.", ""},
       {"-P <name>", " -P <name>\tChecks only the property with the given name\n", false,
        "the name of a stored property, as zelk_show_property lists it.", ""},
       {"-c <name>", " -c <name>\tComponent name to be assigned to the input formula\n", false,
        "the name of a component; the formula of -p is read over its ports. Default: the system component.", ""},
       {"-p \"expr\"", " -p \"expr\"\tChecks only the given formula \"expr\"\n", false,
        "a formula of the model language's LTL, in double quotes. Without -n, -P and -p every contract assumption and "
        "guarantee is checked.",
        ""},
       {"-l <loopback>", " -l <loopback>\tChecks the formula on the trace using <loopback> value\n", false,
        "the number of a step of the trace where its loop may start. Default: the first loop of the trace, with a "
        "warning.",
        ""},
       {"trace_number", " trace_number\tThe number of the trace to performs the check\n", false,
        "a number from 1 to the number of stored traces (zelk_show_traces -t); the trace must have a loop.", ""}}};
  return usage;
}

namespace {

// Gives the specification only when the command state exists and reports it as built. It prints
// nothing itself: null tells the caller to say that a model must be read first.
ZelkSpec_ptr built_spec(TarvoEnv_ptr env)
{
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
  if (state == nullptr || !ZelkCmdState_is_zelk_built(state)) return nullptr;
  return ZelkCmdState_get_zelk(state);
}

// Status and category a property needs to be explained: NOT OK for
// entailments and proof obligations, OK for the other validation kinds and
// for assumptions and guarantees.
bool debuggable(ZelkProp_ptr p, bool* wants_not_ok)
{
  // The required verdict is handed back through wants_not_ok even when the answer is false,
  // because the caller words its refusal by it. For example, a proof obligation with status OK
  // returns false with wants_not_ok true, which selects the "different to NOT OK" message.
  const int category = ZelkProp_get_category_prop(p);
  const int status = ZelkProp_get_status(p);
  switch (category) {
    case ZELK_PROP_ENTAILMENT:
    case ZELK_PROP_PROOF_OBLIGATION: *wants_not_ok = true; return status == ZELK_PROP_NOT_OK;
    case ZELK_PROP_CONSISTENCY:
    case ZELK_PROP_POSSIBILITY:
    case ZELK_PROP_ASSUMPTION:
    case ZELK_PROP_GUARANTEE: *wants_not_ok = false; return status == ZELK_PROP_OK;
    default: *wants_not_ok = false; return false;
  }
}

// Returns 1 so that a parsing branch can print the usage and leave in a single return statement.
// The -h option comes this way too, through the default case of the switch.
int usage_check_ltlspec_on_trace(TarvoEnv_ptr env)
{
  ZelkUsage_print(env, zelk_cmd_check_ltlspec_on_trace_usage(), "zelk_check_ltlspec_on_trace", true);
  return 1;
}

// The index of a property given by number in the contract property
// database, -1 after a message (the messages of the core's property index
// reader, over the contract properties).
int index_from_string(TarvoEnv_ptr env, const char* text)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  int index = 0;
  if (util_str2int(text, &index) != 0) {
    StreamMgr_print_error(streams, "Error: property index \"%s\" is not a valid value (must be integer).\n", text);
    return -1;
  }
  ZelkPropDbAccessor_ptr db = ZelkPropDb_of(env);
  // Both bounds start at -1, so a missing database falls into the same "no property available"
  // answer as an empty range.
  int first = -1, last = -1;
  if (db != nullptr) ProblemDbAccessor_get_indices_range(db, &first, &last);
  if (first < 0 || last < first) {
    StreamMgr_print_error(streams, "Error: there isn't any property available.\n");
    return -1;
  }
  if (index < first || index > last) {
    StreamMgr_print_output(streams, "Error: %d is not a valid property index, must be in the range [%d,%d].\n", index,
                           first, last);
    return -1;
  }
  // Being inside the range is not enough, since an index there may hold no property. With a range
  // of [0,4], 7 is stopped by the range test above, while an unoccupied 2 is stopped here.
  if (!ProblemDbAccessor_is_index_valid(db, index)) {
    StreamMgr_print_output(streams, "Error: %d is not a valid property index, as it does not contain a property\n",
                           index);
    return -1;
  }
  return index;
}

}  // namespace

// Everything that can raise an error runs inside the protected lambda, which reports through
// status and leaves by plain returns. The options are therefore destroyed at one place at the end,
// whichever check stopped the command.
int zelk_cmd_zelk_debug_property(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_debug_property");
  StreamMgr_ptr streams = StreamMgr_of(env);
  int status = 0;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    // When parsing says not to go on, the command ends with the status that the parser was given
    // to fill in.
    if (!ZelkCmdOpts_parse(opts, argc, argv, &status)) return;
    ZelkSpec_ptr spec = built_spec(env);
    if (spec == nullptr) {
      StreamMgr_print_error(streams, "A model must be read before. \n");
      return;
    }
    if (opt_verbose_level_ge(OptsHandler_of(env), 3)) {
      auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
      if (logger != nullptr) Logger_log(logger, "zelk already built\n");
    }
    ZelkPropDbAccessor_ptr db = ZelkPropDb_of(env);
    const bool summary = ZelkCmdOpts_get_flag(opts, 's');
    int index = ZelkCmdOpts_get_int(opts, 'n');
    // -1 stands for "no -n given" and skips this test; another value must name an occupied index.
    // The bounds 0 and -1 below are what the message shows when there is no database.
    if (index != -1 && (db == nullptr || !ProblemDbAccessor_is_index_valid(db, index))) {
      int first = 0, last = -1;
      if (db != nullptr) ProblemDbAccessor_get_indices_range(db, &first, &last);
      StreamMgr_print_error(streams, "Error: property index \"%d\" is not valid (must be in the range [%d,%d]).\n",
                            index, first, last);
      status = 1;
      return;
    }
    const char* name = ZelkCmdOpts_get_string(opts, 'P');
    if (index == -1 && name == nullptr) {
      // With neither a number nor a name, -1 asks the diagnosis to choose the properties itself,
      // so the verdict test further down is not applied here.
      status = zelkDiagProperty_debug_prop(spec, -1, summary);
      return;
    }
    if (name != nullptr) {
      // A name is turned into an index so that both ways of choosing share the checks below. -1
      // means that the name was not found.
      index = zelk_cmd_get_prop_index(env, spec, name);
      if (index == -1) {
        StreamMgr_print_error(streams, "Error: no property named '%s'\n", name);
        status = 1;
        return;
      }
    }
    ZelkProp_ptr p = ZelkPropDbAccessor_get_prop_at_index(db, index);
    bool wants_not_ok = false;
    // Checked before the diagnosis starts, so a property with the wrong verdict gets a message
    // about its status instead of an explanation. The message repeats the property as the user
    // gave it, by name or by number.
    if (p == nullptr || !debuggable(p, &wants_not_ok)) {
      if (name != nullptr) {
        StreamMgr_print_error(streams,
                              wants_not_ok ? "Error: the status of property named '%s' is different to NOT OK. \n"
                                           : "Error: the status of property named '%s' is different to OK. \n",
                              name);
      } else {
        StreamMgr_print_error(streams,
                              wants_not_ok ? "Error: the status of property '%d' is different to NOT OK. \n"
                                           : "Error: the status of property '%d' is different to OK. \n",
                              index);
      }
      status = 1;
      return;
    }
    status = zelkDiagProperty_debug_prop(spec, index, summary);
  });
  // An error that escaped the lambda may have left status at 0, so failure is set explicitly.
  if (!ok) {
    StreamMgr_print_error(streams, "Error: a problem occured during %s\n", argv[0]);
    status = 1;
  }
  ZelkCmdOpts_destroy(opts);
  return status;
}

// The letters and the synopsis describe the same options that the handler reads through
// ZelkCmdOpts: n and P take a value, s is a flag.
extern const ZelkCommand ZelkCommand_zelk_debug_property = {
    .name = "zelk_debug_property",
    .handler = zelk_cmd_zelk_debug_property,
    .letters = "hn:P:s",
    .synopsis = "[-h] [-n | -P] [-s]",
    .title = "explain the verdict of a property on its\n"
             "trace.",
    .description = "Evaluates, on the trace of a property, the formulas involved in its\n"
                   "verdict down to their sub-formulas: for a proof obligation the\n"
                   "assumption and guarantee of the contract and of each refining\n"
                   "sub-contract, for a validation property its formulas and assertion.\n"
                   "Without -n and -P every NOT OK proof obligation and entailment is\n"
                   "explained. Traces over integer or real ports, traces of timed time,\n"
                   "and in hybrid time the traces of a specification with continuous\n"
                   "ports, derivatives or event clocks are refused.",
    .task = "Traces and properties",
};

// Scans the words itself instead of using ZelkCmdOpts, and checks in a fixed order: options, built
// specification, stored traces, trace number, loop. Each failed check returns 1 before the
// evaluation, so a rejected command line adds no property to the database.
int zelk_cmd_zelk_check_ltlspec_on_trace(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  TraceMgr_ptr traces = TraceMgr_of(env);
  ZelkPropDbAccessor_ptr db = ZelkPropDb_of(env);
  bool use_smt = false;
  int index = -1;
  std::string component, formula, loop_text;
  bool has_formula = false, has_loop = false;
  // A negative trace number is a number out of range, not an option: it is
  // kept aside from the option scanner and judged with the trace number.
  int negative = 0;
  std::vector<char*> args;
  for (int a = 0; a < argc; ++a) {
    const char* w = argv[a];
    // True when the word before is exactly one of the options that take a value, so that "-l -2"
    // keeps -2 as the loop value. The test starts at the third word because the first is the
    // command name. The '\0' comparison comes before strchr, which would otherwise match the
    // terminator for a lone "-".
    const bool takes_value = a > 1 && argv[a - 1][0] == '-' && argv[a - 1][1] != '\0' && argv[a - 1][2] == '\0' &&
                             strchr("nPcpl", argv[a - 1][1]) != nullptr;
    int number = 0;
    // Only the first negative number is set aside, by its position in argv; 0 can mean "none"
    // because that position holds the command name. A second one stays in args, where the option
    // scanner meets it as an unknown option.
    if (a > 0 && negative == 0 && !takes_value && w[0] == '-' && w[1] >= '0' && w[1] <= '9' &&
        util_str2int(w, &number) == 0) {
      negative = a;
      continue;
    }
    args.push_back(argv[a]);
  }
  const int nargs = (int)args.size();
  // The terminating null follows the argv convention. nargs is taken before it is added, so it is
  // not counted as an argument.
  args.push_back(nullptr);
  UtilsGetoptState g;
  Utils_getopt_init(&g);
  int c;
  while ((c = Utils_getopt(&g, nargs, args.data(), "hin:P:c:p:l:")) != -1) {
    switch (c) {
      case 'i': use_smt = true; break;
      case 'n':
        // An index already set by -n or -P makes a further choice a usage error, so two stored
        // properties can't be requested at once.
        if (index != -1) return usage_check_ltlspec_on_trace(env);
        index = index_from_string(env, g.optarg);
        if (index == -1) return 1;
        break;
      case 'P':
        if (index != -1) return usage_check_ltlspec_on_trace(env);
        index = db != nullptr ? ZelkPropDbAccessor_prop_parse_name(db, g.optarg) : -1;
        if (index == -1) {
          StreamMgr_print_output(streams, "No property named \"%s\"\n", g.optarg);
          return 1;
        }
        break;
      case 'c': {
        // The component is looked up while parsing, so an unknown name is refused at once. That
        // lookup needs a built specification, hence the same check here as after the loop.
        ZelkSpec_ptr spec = built_spec(env);
        if (spec == nullptr) {
          StreamMgr_print_error(streams, "A model must be read before. \n");
          return 1;
        }
        if (ZelkSpec_get_component(spec, Zelk_atom(env, g.optarg)) == nullptr) {
          StreamMgr_print_error(streams,
                                "Error: The specified component '%s' does not belong to the zelk specification\n",
                                g.optarg);
          return 1;
        }
        component = g.optarg;
        break;
      }
      case 'p':
        if (index != -1) return usage_check_ltlspec_on_trace(env);
        formula = g.optarg;
        has_formula = true;
        break;
      case 'l':
        loop_text = g.optarg;
        has_loop = true;
        break;
      default: return usage_check_ltlspec_on_trace(env);
    }
  }
  ZelkSpec_ptr spec = built_spec(env);
  if (spec == nullptr) {
    StreamMgr_print_error(streams, "A model must be read before. \n");
    return 1;
  }
  const int n = TraceMgr_get_size(traces);
  if (n == 0) {
    StreamMgr_print_error(streams, "There are no traces currently available.\n");
    return 1;
  }
  // The number set aside earlier is missing from args and has to be added back. For the words "-l
  // 2 -3" the scanner leaves no positional word, and the added 1 makes -3 the trace number; "-3 4"
  // counts two and gets the usage.
  const int positional = nargs - g.optind + (negative != 0 ? 1 : 0);
  if (positional == 0) {
    StreamMgr_print_error(streams, "No trace number was provided. \n");
    return 1;
  }
  if (positional > 1) return usage_check_ltlspec_on_trace(env);
  const char* arg = negative != 0 ? argv[negative] : args[g.optind];
  int number = 0;
  // Starting from the test for an empty word makes "" fail without entering the loop. The scan
  // skips the sign only for a word set aside as negative, so "+3" or "3x" is refused as not being
  // a number, while "-3" passes and fails the range test instead.
  bool digits = *arg != '\0';
  for (const char* p = negative != 0 ? arg + 1 : arg; *p != '\0'; ++p) digits = digits && *p >= '0' && *p <= '9';
  if (!digits || util_str2int(arg, &number) != 0) {
    StreamMgr_print_error(streams,
                          "Error: \"%s\" is not a valid value for trace number (must be a positive integer).\n", arg);
    return 1;
  }
  if (number < 1 || number > n) {
    StreamMgr_print_error(streams, "Error: \"%d\" is not a valid trace number. Acceptable range is 1..%d.\n", number,
                          n);
    return 1;
  }
  // Users count traces from 1 and the manager from 0, so trace 1 is read at index 0. The range
  // test above keeps the index between 0 and n - 1.
  Trace_ptr trace = TraceMgr_get_trace_at_index(traces, number - 1);
  // Past this point the trace is known to have a loop, which the default choice of the first
  // loopback further down relies on.
  if (!Trace_has_loopback(trace)) {
    StreamMgr_print_error(streams, "Error: The trace \"%d\" is finite and cannot satisfy any LTL formula.\n", number);
    return 1;
  }
  int loopback;
  if (has_loop) {
    Outcome outcome = OUTCOME_SUCCESS;
    loopback = Bmc_Utils_ConvertLoopFromString(loop_text.c_str(), &outcome);
    if (outcome != OUTCOME_SUCCESS) {
      ErrorMgr_error_invalid_number(errors, loop_text.c_str());
      return 1;
    }
    // The sign is tested before the cast, since -1 as an unsigned value would turn into a very
    // large step number. On refusal the loopbacks of the trace are listed on the error stream to
    // choose from.
    if (loopback < 0 || !Trace_validate_loopback(trace, (unsigned)loopback)) {
      StreamMgr_print_error(streams, "Error: loopback \"%d\" is not valid on trace \"%d\".\n", loopback, number);
      Trace_print_loopbacks(trace, StreamMgr_get_error_stream(streams));
      return 1;
    }
  } else {
    loopback = Trace_get_first_loopback_from(trace, nullptr);
    StreamMgr_print_output(streams,
                           "Warning: no loopback was selected for the check on trace \"%d\". \nBy default, the first "
                           "loopback found on trace \"%d\" is selected, loopback = \"%d\". \n",
                           number, number, loopback);
  }
  // The -i option can only add the solver: a specification that requires it gets it without the
  // option.
  const bool smt = ZelkSpec_is_parvend_required(spec) || use_smt;
  // Starts as failure, so the early returns inside the lambda, such as a formula that could not be
  // added or a property that is not LTL, need not set it.
  int result = 1;
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (has_formula) {
      ZelkComponent_ptr comp =
          component.empty() ? nullptr : ZelkSpec_get_component(spec, Zelk_atom(env, component.c_str()));
      // The formula becomes a stored property and from here on is handled like one chosen by
      // number. A null component stands for "no -c given".
      index = ZelkSpec_add_trace_property(spec, formula.c_str(), comp);
      if (index == -1) return;
    }
    if (ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_TIMED) {
      Zelk_warning_or_error_message(env, false, "ERROR: timed time is not supported yet.\n");
    }
    // Still -1 only when none of -n, -P and -p chose a property, because a formula that failed to
    // be added has already returned.
    if (index == -1) {
      StreamMgr_print_error(streams, "No formula was provided. \nBy default, all contracts in the jov file will be "
                                     "checked on the trace. \n");
      result = zelkDiagProperty_check_spec_on_trace(spec, trace, loopback, smt);
      return;
    }
    ZelkProp_ptr zp = ZelkPropDbAccessor_get_prop_at_index(db, index);
    // Applies to stored properties as well as to the new formula, since a property chosen by
    // number or name need not be an LTL one.
    if (zp == nullptr || Prop_get_type(ZelkProp_get_prop(zp)) != Prop_Ltl) {
      StreamMgr_print_error(streams, "Specified spec is not LTL\n");
      return;
    }
    result = zelkDiagProperty_check_formula_on_trace(spec, ZelkProp_get_prop(zp), trace, loopback, smt);
  });
  StreamMgr_flush_streams(streams);
  // An error caught by the protection overrides whatever result was reached and gives 1.
  return ok ? result : 1;
}

// Supplies a usage function where the other record has letters and a synopsis, as this handler
// does its own option scanning.
extern const ZelkCommand ZelkCommand_zelk_check_ltlspec_on_trace = {
    .name = "zelk_check_ltlspec_on_trace",
    .handler = zelk_cmd_zelk_check_ltlspec_on_trace,
    .usage = zelk_cmd_check_ltlspec_on_trace_usage,
    .title = "check LTL formulas on a trace.",
    .description = "Evaluates a stored property, a given formula, or every contract\n"
                   "assumption and guarantee on a stored looping trace; the answers are\n"
                   "remembered by the properties. The formula of -p is written in the LTL\n"
                   "of the model language (G, F, X, U, Y, O, H, S, &, |, !). Traces over\n"
                   "integer or real ports (also with -i), traces of timed time, and in\n"
                   "hybrid time the traces of a specification with continuous ports,\n"
                   "derivatives or event clocks are refused.",
    .task = "Traces and properties",
};
