// Shell front of the k-zeno checks: the k-zeno LTL command, the zeno-state
// command, the five real-time pattern commands and the clock-divergence
// command, with their option parsing, usage texts and result printing.
// Every expression read from the command line is flattened against the
// symbol table of the environment's expression-level machine; every input
// error ends the command with 1 after its message and/or usage on the
// error stream, leaving the model and the databases as they were.
#include "kavri/shell/prenvo/prenvoCmd.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/prenvo/prenvo.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/lsList.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"

namespace {

// Takes each command through the same stages: read the options, insist on the mandatory ones, make
// sure the model is built, resolve the names against the machine, run the check under the error
// manager and print the verdict. The order matters, because flattening and typing read the machine
// whose presence model_built has confirmed. The five pattern commands share one option reader and
// one runner and differ only in a kind value. Parsed options live on the stack of the running
// command, so what passes from one command to the next goes through the environment. A single
// table of names and handlers serves both registration and removal.
StreamMgr_ptr streams_of(TarvoEnv_ptr env) { return StreamMgr_of(env); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// Returns 1, as the other usage functions do, so that a caller can print the text and fail in one
// return statement. The -h option takes the same path, so asking for help also yields 1.
int usage_kzeno(TarvoEnv_ptr env)
{
  StreamMgr_print_error(
      streams_of(env),
      "usage: check_ltlspec_kzeno [-h] -t identifier [-p formula] [-P formula_name][-n formula_index] [-l bound] "
      "[-v verbose_level] \n"
      "   -h \t\tPrints the command usage.\n"
      "   -t <symbol>\tName of the time variable.\n"
      "   -l <integer>\tMaximum bound of k-liveness.\n"
      "   -p <string>\tLTL formula to check.\n"
      "   -P <string>\tName of the LTL formula to check.\n"
      "   -n <integer>\tIndex of the LTL formula to check.\n"
      "   -v <integer>\tVerbosity of the ic3 backend.\n");
  return 1;
}

int usage_zeno_state(TarvoEnv_ptr env)
{
  StreamMgr_print_error(streams_of(env),
                        "usage: prenvo_is_state_zeno_usage [-h] -s formula -t identifier [-k bound] [-l bound] "
                        "[-v verbose_level] \n"
                        "   -h \t\tPrints the command usage.\n"
                        "   -s <formula>\tState to check.\n"
                        "   -t <symbol>\tName of the time variable.\n"
                        "   -k <integer>\tMaximum depth of the search.\n"
                        "   -l <integer>\tMaximum bound of k-liveness.\n"
                        "   -v <integer>\tVerbosity of the ic3 backend.\n");
  return 1;
}

// The flag `two` adds the -q option in two places, the synopsis line and the option list, so the
// three %s arguments must stay in the order name, synopsis part, list line.
int usage_pattern(TarvoEnv_ptr env, const char* name, bool two)
{
  StreamMgr_print_error(streams_of(env),
                        "usage: %s [-h] -p formula%s -T formula -t identifier [-k bound] [-l bound] [-v verbose_level] \n"
                        "   -h \t\tPrints the command usage.\n"
                        "   -p <formula>\tState formula to instantiate pattern p.\n"
                        "%s   -T <formula>\tTime bound to instantiate pattern T.\n"
                        "   -t <symbol>\tName of the time variable.\n"
                        "   -k <integer>\tMaximum depth of the search.\n"
                        "   -l <integer>\tMaximum bound of k-liveness.\n"
                        "   -v <integer>\tVerbosity of the ic3 backend.\n",
                        name, two ? " -q formula" : "", two ? "   -q <formula>\tState formula to instantiate pattern q.\n" : "");
  return 1;
}

int usage_divergence(TarvoEnv_ptr env)
{
  StreamMgr_print_error(streams_of(env),
                        "usage: prenvo_check_clock_divergence [-h] -c clock_name [-b bound | -s] [-k bound] "
                        "[-v verbose_level]\n"
                        "   -h \t\tPrints the command usage.\n"
                        "   -c <symbol>\tName of the clock variable.\n"
                        "   -b <real>\tBound of the clock (as smv real number).\n"
                        "   -s \t\tSynthetize bound of the clock.\n"
                        "   -k <integer>\tMaximum bound of the search.\n");
  StreamMgr_print_error(streams_of(env), "   -v <integer>\tVerbosity of the ic3 backend.\n");
  return 1;
}

// The content of a simple expression, or null.
node_ptr parse_formula(TarvoEnv_ptr env, const char* text)
{
  node_ptr parsed = nullptr;
  // The parser reports success with 0, and the expression arrives wrapped in a SIMPWFF node whose
  // car is the body. A result with any other top node counts as a failed parse.
  if (Parser_ReadSimpExprFromString(env, text, &parsed) == 0 && parsed != nullptr &&
      node_get_type(parsed) == SIMPWFF) {
    return car(parsed);
  }
  return nullptr;
}

// The identifier inside an identifier expression, or null.
node_ptr parse_identifier(TarvoEnv_ptr env, const char* text)
{
  // A null text is accepted and gives null, which PrenvoCmd_parse_time_var relies on when it
  // passes its argument on untested. The identifier sits in the car of a COMPID node.
  node_ptr parsed = nullptr;
  if (text != nullptr && Parser_ReadIdentifierExprFromString(env, text, &parsed) == 0 && parsed != nullptr &&
      node_get_type(parsed) == COMPID && car(parsed) != nullptr) {
    return car(parsed);
  }
  return nullptr;
}

// Reads an integer option; on junk the message and false.
bool read_int(TarvoEnv_ptr env, const char* text, char letter, int* out)
{
  // Zero means that the conversion succeeded. The message goes out here, so callers only add their
  // own usage text.
  if (util_str2int(text, out) == 0) return true;
  StreamMgr_print_error(streams_of(env), "Number expected as argument of -%c\n ", letter);
  return false;
}

bool model_built(TarvoEnv_ptr env)
{
  // The first test writes its own message to the error stream. The second covers the machine
  // itself, which machine_of fetches without asking whether it exists, so commands call this
  // before anything that flattens or types an expression.
  return Parvend_check_if_model_was_built(env, StreamMgr_get_error_stream(streams_of(env))) == 0 &&
         TarvoEnv_has_value(env, ENV_SEXP_FSM);
}

SexpFsm_ptr machine_of(TarvoEnv_ptr env) { return (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM); }

// Flattens against the machine's symbol table; null when the flattener
// reported an error (an undeclared identifier, for instance).
node_ptr flatten(TarvoEnv_ptr env, node_ptr expr)
{
  SymbTable_ptr st = SexpFsm_get_symb_table(machine_of(env));
  node_ptr flat = nullptr;
  // An error raised inside the lambda makes the protected call return false instead of ending the
  // shell command abruptly. Callers print nothing more on null, because the flattener has already
  // reported the cause.
  if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { flat = Compile_FlattenSexp(st, expr, nullptr); })) return nullptr;
  return flat;
}

// The two demands has_type can make. Number covers infinite-precision types and pure integer
// enumerations, so a variable declared 0..7 passes and one with symbolic values does not.
enum class Want { Boolean, Number };

// Whether the flattened expression has the type the command needs (a
// boolean formula, or a number of type integer, real or integer range);
// otherwise a message naming it (after the type checker's own report of an
// ill-typed expression) and false. The zeno-state and clock checks hand
// their state and clock to the SMT encoder unchecked, which would take an
// ill-typed one for an internal error ("prenvo_is_state_zeno -s "t + 1""
// with t real; "prenvo_check_clock_divergence -c mode -b 5" with mode an
// enumeration).
bool has_type(TarvoEnv_ptr env, node_ptr expr, Want want, const char* what)
{
  SymbTable_ptr st = SexpFsm_get_symb_table(machine_of(env));
  TypeChecker_ptr tc = SymbTable_get_type_checker(st);
  SymbType_ptr type = nullptr;
  // A raised error leaves the type null, so it is refused below in the same way as the checker's
  // error type.
  if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { type = TypeChecker_get_expression_type(tc, expr, nullptr); })) {
    type = nullptr;
  }
  bool ok = type != nullptr && !SymbType_is_error(type);
  if (ok && want == Want::Boolean) ok = SymbType_is_boolean(type);
  if (ok && want == Want::Number) ok = SymbType_is_infinite_precision(type) || SymbType_is_pure_int_enum(type);
  if (!ok) {
    // The last %s closes a label that ends in a comma: "The clock," would print as "The clock,
    // mode, is not a number." while "The clock" prints "The clock mode is not a number." The label
    // must not be empty, since its last character is read.
    StreamMgr_nprint_error(streams_of(env), printer_of(env),
                           want == Want::Boolean ? "%s %N%s is not a boolean formula.\n" : "%s %N%s is not a number.\n",
                           what, expr, what[strlen(what) - 1] == ',' ? "," : "");
  }
  return ok;
}

// The flattened time variable, or null after a message: it must be a state
// variable of type integer or real. Over a finite type time cannot
// diverge: the k-zeno engine would raise its bound for ever
// ("check_ltlspec_kzeno -t mode -P never_busy" on a model where mode is an
// enumeration), or take the ill-typed elapse equality of a pattern for an
// internal error.
node_ptr resolve_time_var(TarvoEnv_ptr env, node_ptr time_id)
{
  node_ptr time_var = flatten(env, time_id);
  if (time_var == nullptr) return nullptr;
  SymbTable_ptr st = SexpFsm_get_symb_table(machine_of(env));
  StreamMgr_ptr s = streams_of(env);
  // This test comes before the type test because SymbTable_get_var_type is asked only about a
  // symbol already known to be a variable.
  if (!SymbTable_is_symbol_state_var(st, time_var)) {
    StreamMgr_nprint_error(s, printer_of(env), "The symbol %N is not a state variable.\n", time_var);
    return nullptr;
  }
  if (!SymbType_is_infinite_precision(SymbTable_get_var_type(st, time_var))) {
    StreamMgr_nprint_error(s, printer_of(env), "The time variable %N is neither integer nor real.\n", time_var);
    return nullptr;
  }
  return time_var;
}

void print_trace(TarvoEnv_ptr env, int trace_index)
{
  TraceMgr_ptr traces = TraceMgr_of(env);
  StreamMgr_print_output(streams_of(env), "-- as demonstrated by the following execution sequence\n");
  TraceMgr_execute_plugin(traces, nullptr, -1, trace_index);
}

unsigned trace_length(TarvoEnv_ptr env, int trace_index)
{
  TraceMgr_ptr traces = TraceMgr_of(env);
  // An index outside the manager's range gives length 0 instead of a lookup. A false verdict with
  // trace index -1 is therefore reported as a counter-example of size 0.
  if (trace_index < 0 || trace_index >= TraceMgr_get_size(traces)) return 0;
  return Trace_get_length(TraceMgr_get_trace_at_index(traces, trace_index));
}

/* ---------------------------------------------------------- k-zeno LTL */

int CommandCheckLtlSpecKZeno(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr s = streams_of(env);
  PropDbAccessor_ptr db = PropDbAccessor_of(env);
  PrenvoZenoOpts opts;
  // The defaults are filled in before the option loop, so that -l and -v overwrite them; calling
  // this later would discard what the user gave.
  PrenvoZenoOpts_init(&opts, env);
  node_ptr time_id = nullptr;
  const char* formula = nullptr;
  int index = -1;
  // Kept apart from `index`, which is still -1 after -p because the formula enters the database
  // only after the loop. Without the flag, "-p ... -n 2" would look like a single selection.
  bool selected = false;  // one of -p, -P, -n was given
  UtilsGetoptState g;
  Utils_getopt_init(&g);
  int c;
  while ((c = Utils_getopt(&g, argc, argv, "hs:t:l:n:p:P:v:")) != -1) {
    switch (c) {
      case 't':
        // Only the syntax is checked at this point. Whether the name is declared and has a
        // suitable type is settled by resolve_time_var, once the model is known to be built.
        time_id = parse_identifier(env, g.optarg);
        if (time_id == nullptr) {
          StreamMgr_print_error(s, "Error parsing the time variable name %s\n", g.optarg);
          return usage_kzeno(env);
        }
        break;
      case 'l':
        if (!read_int(env, g.optarg, 'l', &opts.callback_param.k_zeno_max_k)) return usage_kzeno(env);
        break;
      case 'v':
        if (!read_int(env, g.optarg, 'v', &opts.verbosity)) return usage_kzeno(env);
        break;
      case 'p':
        if (selected) return usage_kzeno(env);
        selected = true;
        formula = g.optarg;
        break;
      case 'P':
        if (selected) return usage_kzeno(env);
        selected = true;
        index = PropDbAccessor_prop_parse_name(db, g.optarg);
        if (index == -1) {
          StreamMgr_print_error(s, "No property named \"%s\"\n", g.optarg);
          return usage_kzeno(env);
        }
        break;
      case 'n':
        if (selected) return usage_kzeno(env);
        selected = true;
        index = PropShell_get_prop_index_from_string(db, g.optarg);
        if (index == -1) return usage_kzeno(env);
        break;
      default: return usage_kzeno(env);
    }
  }
  // Getopt stops at the first word it does not take as an option, so anything left over is a stray
  // argument and is refused rather than ignored.
  if (g.optind < argc) return usage_kzeno(env);
  if (time_id == nullptr) {
    StreamMgr_print_error(s, "You must provide the symbol of the time variable (-t option).\n");
    return usage_kzeno(env);
  }
  if (!model_built(env)) return usage_kzeno(env);
  SexpFsm_ptr fsm = machine_of(env);
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  node_ptr time_var = resolve_time_var(env, time_id);
  if (time_var == nullptr) return 1;
  opts.callback_param.time_var = time_var;
  // The formula given with -p is added only after the time variable has been accepted, so a wrong
  // -t does not leave a new property behind in the database.
  if (formula != nullptr) {
    // A formula that cannot be parsed or added is reported by the database
    // and ends the command: checking every property instead would answer a
    // question the user did not ask.
    int added = -1;
    // Failure shows in two ways: a raised error makes the protected call return false, and one
    // that the database handles itself leaves `added` at -1. Both must be tested before `added` is
    // used as an index.
    if (!ErrorMgr_protect(ErrorMgr_of(env),
                          [&] { added = PropDbAccessor_prop_parse_and_add(db, st, formula, Prop_Ltl, nullptr); }) ||
        added == -1) {
      StreamMgr_print_error(s, "Error parsing the expression %s\n", formula);
      return usage_kzeno(env);
    }
    index = added;
  }
  std::vector<Prop_ptr> props;
  // An index of -1 here means that none of -p, -P and -n was given, since each of them has either
  // set a valid index or ended the command. In that case every LTL property of the database is
  // checked.
  if (index != -1) {
    Prop_ptr p = PropDbAccessor_get_prop_at_index(db, index);
    // The names and numbers taken by -P and -n cover properties of every type, so the LTL test has
    // to be made here.
    if (p == nullptr || Prop_get_type(p) != Prop_Ltl) {
      StreamMgr_print_error(s, "Only LTL properties are allowed\n");
      return usage_kzeno(env);
    }
    props.push_back(p);
  } else {
    lsList all = PropDbAccessor_get_props_of_type(db, Prop_Ltl);
    lsGen gen = lsStart(all);
    lsGeneric data = nullptr;
    while (lsNext(gen, &data, nullptr) == lsStatusOk) props.push_back((Prop_ptr)data);
    lsFinish(gen);
    // The null second argument frees the list cells but leaves the properties alone. They are
    // still needed through `props` and belong to the database.
    lsDestroy(all, nullptr);
  }
  // All the checks run before any result is printed, so a failure on the third property ends the
  // command without showing the verdicts of the first two. With no LTL property at all, both loops
  // do nothing and the command returns 0.
  for (Prop_ptr p : props) {
    int rc = 1;
    if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { rc = prenvo_check_ltl_property_kzeno(env, p, nullptr, opts); })) {
      return 1;
    }
    // A nonzero code from the check becomes the result of the command unchanged, whereas a raised
    // error always gives 1.
    if (rc != 0) return rc;
  }
  OStream_ptr out = StreamMgr_get_output_ostream(s);
  const auto format = (PropPrintFormat)get_prop_print_method(OptsHandler_of(env));
  for (Prop_ptr p : props) {
    OStream_printf(out, "-- ");
    print_ltlspec(out, p, format);
    // The verdict is read back from the property, not from the return code of the check. Only
    // Prop_True counts as an answer here; every other status prints as unknown.
    OStream_printf(out, Prop_get_status(p) == Prop_True ? " is true\n" : " is unknown\n");
  }
  return 0;
}

/* ---------------------------------------------------------- zeno state */

int CommandPrenvoIsStateZeno(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr s = streams_of(env);
  PrenvoZenoOpts opts;
  PrenvoZenoOpts_init(&opts, env);
  node_ptr state = nullptr;
  node_ptr time_id = nullptr;
  UtilsGetoptState g;
  Utils_getopt_init(&g);
  int c;
  while ((c = Utils_getopt(&g, argc, argv, "hs:t:k:l:v:")) != -1) {
    switch (c) {
      case 's':
        state = parse_formula(env, g.optarg);
        if (state == nullptr) {
          StreamMgr_print_error(s, "Error parsing the expression %s\n", g.optarg);
          return usage_zeno_state(env);
        }
        break;
      case 't':
        time_id = parse_identifier(env, g.optarg);
        if (time_id == nullptr) {
          StreamMgr_print_error(s, "Error parsing the time variable name %s\n", g.optarg);
          return usage_zeno_state(env);
        }
        break;
      case 'k':
        // This bound has two uses: it goes to the check in `opts`, and it is quoted in the message
        // printed when the search ends without an answer.
        if (!read_int(env, g.optarg, 'k', &opts.bmc_max_k)) return usage_zeno_state(env);
        break;
      case 'l':
        if (!read_int(env, g.optarg, 'l', &opts.callback_param.k_zeno_max_k)) return usage_zeno_state(env);
        break;
      case 'v':
        if (!read_int(env, g.optarg, 'v', &opts.verbosity)) return usage_zeno_state(env);
        break;
      default: return usage_zeno_state(env);
    }
  }
  if (g.optind < argc) return usage_zeno_state(env);
  if (state == nullptr) {
    StreamMgr_print_error(s, "You must provide a state to check (-s option).\n");
    return usage_zeno_state(env);
  }
  if (time_id == nullptr) {
    StreamMgr_print_error(s, "You must provide the symbol of the time variable (-t option).\n");
    return usage_zeno_state(env);
  }
  if (!model_built(env)) return usage_zeno_state(env);
  node_ptr flat_state = flatten(env, state);
  // The null test must come first, because has_type hands the expression to the type checker. No
  // message is added here, as flatten and has_type both report their own failures.
  if (flat_state == nullptr || !has_type(env, flat_state, Want::Boolean, "The state")) return 1;
  node_ptr time_var = resolve_time_var(env, time_id);
  if (time_var == nullptr) return 1;
  opts.callback_param.time_var = time_var;
  // Stays null if the check raises an error or delivers nothing. Otherwise the command owns the
  // result and releases it with free at the end.
  PrenvoZenoStateResult* r = nullptr;
  if (!ErrorMgr_protect(ErrorMgr_of(env),
                        [&] { r = prenvo_check_zeno_state(env, machine_of(env), flat_state, opts); })) {
    return 1;
  }
  if (r == nullptr) return 1;
  switch (r->status) {
    case PRENVO_STATE_UNREACHABLE: StreamMgr_print_output(s, "The state is unreachable\n"); break;
    case PRENVO_STATE_ZENO: StreamMgr_print_output(s, "The state is ZENO\n"); break;
    case PRENVO_STATE_NON_ZENO: StreamMgr_print_output(s, "The state is NON-ZENO\n"); break;
    case PRENVO_STATE_REACH_UNKNOWN:
      StreamMgr_print_output(s, "The check did not complete\n");
      // The number is the limit asked for, not a count of steps taken: with -k 20 it reads "in 20
      // steps" wherever the search stopped.
      StreamMgr_print_output(s, "Cannot find a zeno-path in %d steps\n", opts.bmc_max_k);
      break;
    case PRENVO_STATE_ZENO_UNKNOWN:
      StreamMgr_print_output(s, "The check did not complete\n");
      // The bound is an expression node, not an integer, hence %N and the printing call that takes
      // a master printer.
      StreamMgr_nprint_output(s, printer_of(env), "Cannot prove the absence of zeno paths up-to %N\n", r->bound);
      break;
    default: break;
  }
  // Both definite verdicts come with a trace, zeno or not, and share this text. For the other
  // statuses the trace index is not read.
  if (r->status == PRENVO_STATE_ZENO || r->status == PRENVO_STATE_NON_ZENO) {
    StreamMgr_print_output(s, "is false, a counter-example of size %u exists\n", trace_length(env, r->trace_index));
    print_trace(env, r->trace_index);
  }
  // Released only after the last use of the trace index. The bound is a node and is not freed
  // along with the structure.
  free(r);
  return 0;
}

/* ------------------------------------------------------------ patterns */

enum class PatternKind { Absence, Existence, Universality, Precedence, Response };

// Shares its name with the runner further down; the parameters tell the two apart. The strings
// appear in the usage text and have to be kept equal to the names in kCommands by hand, since
// neither is derived from the other.
const char* pattern_command(PatternKind k)
{
  switch (k) {
    case PatternKind::Absence: return "prenvo_check_pattern_absence";
    case PatternKind::Existence: return "prenvo_check_pattern_existence";
    case PatternKind::Universality: return "prenvo_check_pattern_universality";
    case PatternKind::Precedence: return "prenvo_check_pattern_precedence";
    case PatternKind::Response: return "prenvo_check_pattern_response_global";
  }
  // Reached only for a value outside the enumeration; without it the function would run off its
  // end in that case.
  return "";
}

// The flattened input of one pattern check. The formulas are set only when
// prenvo_cmd_pattern_get_params returns 0, and q stays null for the patterns that take a single
// formula.
struct PatternParams {
  node_ptr p = nullptr, q = nullptr, T = nullptr;
  PrenvoZenoOpts opts;
};

// Reads and flattens the options of a pattern command; 0, or 1 after the
// messages.
int prenvo_cmd_pattern_get_params(TarvoEnv_ptr env, PatternKind kind, int argc, char** argv, PatternParams* out)
{
  StreamMgr_ptr s = streams_of(env);
  const bool two = kind == PatternKind::Precedence || kind == PatternKind::Response;
  const char* name = pattern_command(kind);
  // Binds the command name and the -q flag once, so that every error exit below prints the usage
  // text that fits the running command.
  auto usage = [&] { return usage_pattern(env, name, two); };
  PrenvoZenoOpts_init(&out->opts, env);
  // Formulas and the time variable are parsed as their options are read.
  node_ptr parsed[3] = {nullptr, nullptr, nullptr};  // p, q, T
  node_ptr time_id = nullptr;
  // Stores the parsed text in the given slot, 0 for p, 1 for q and 2 for T. A null slot after the
  // loop therefore means that the option was not given, because a failed parse leaves the function
  // at once.
  auto read_formula = [&](int slot, const char* text) {
    parsed[slot] = parse_formula(env, text);
    if (parsed[slot] != nullptr) return true;
    StreamMgr_print_error(s, "Error parsing the expression %s\n", text);
    return false;
  };
  UtilsGetoptState g;
  Utils_getopt_init(&g);
  int c;
  while ((c = Utils_getopt(&g, argc, argv, "hp:q:T:t:k:l:v:")) != -1) {
    switch (c) {
      case 'p':
        if (!read_formula(0, g.optarg)) return usage();
        break;
      case 'q':
        // The option string is common to all five commands, so getopt accepts -q everywhere. For
        // absence, existence and universality it is turned down here, before its text is parsed.
        if (!two || !read_formula(1, g.optarg)) return usage();
        break;
      case 'T':
        if (!read_formula(2, g.optarg)) return usage();
        break;
      case 't':
        time_id = parse_identifier(env, g.optarg);
        if (time_id == nullptr) {
          StreamMgr_print_error(s, "Error parsing the time variable name %s\n", g.optarg);
          return usage();
        }
        break;
      case 'k':
        if (!read_int(env, g.optarg, 'k', &out->opts.bmc_max_k)) return usage();
        break;
      case 'l':
        if (!read_int(env, g.optarg, 'l', &out->opts.callback_param.k_zeno_max_k)) return usage();
        break;
      case 'v':
        if (!read_int(env, g.optarg, 'v', &out->opts.verbosity)) return usage();
        break;
      default: return usage();
    }
  }
  if (g.optind < argc) return usage();
  if (parsed[0] == nullptr) {
    StreamMgr_print_error(s, "You must provide a value for the p (-p option).\n");
    return usage();
  }
  if (two && parsed[1] == nullptr) {
    StreamMgr_print_error(s, "You must provide a value for the q (-q option).\n");
    return usage();
  }
  if (parsed[2] == nullptr) {
    StreamMgr_print_error(s, "You must provide the time bound (-T option).\n");
    return usage();
  }
  if (time_id == nullptr) {
    StreamMgr_print_error(s, "You must provide the symbol of the time variable (-t option).\n");
    return usage();
  }
  if (!model_built(env)) return usage();
  // An ill-typed formula is reported by the type checker of the check.
  for (int i = 0; i < 3; ++i) {
    // Only q can be null at this point, and only for a pattern without it: p and T were required
    // above, and so was q for precedence and response.
    if (parsed[i] == nullptr) continue;
    parsed[i] = flatten(env, parsed[i]);
    if (parsed[i] == nullptr) return 1;
  }
  node_ptr time_var = resolve_time_var(env, time_id);
  if (time_var == nullptr) return 1;
  // The formulas are handed over last, once everything has been resolved. The numeric options, in
  // contrast, were written straight into out->opts during the loop.
  out->p = parsed[0];
  out->q = parsed[1];
  out->T = parsed[2];
  out->opts.callback_param.time_var = time_var;
  return 0;
}

// Runs any of the five patterns from option reading to verdict. Usage and input errors have
// already been printed by the option reader, so a nonzero result from it is simply turned into 1.
int pattern_command(TarvoEnv_ptr env, PatternKind kind, int argc, char** argv)
{
  StreamMgr_ptr s = streams_of(env);
  PatternParams pp;
  if (prenvo_cmd_pattern_get_params(env, kind, argc, argv, &pp) != 0) return 1;
  SexpFsm_ptr fsm = machine_of(env);
  PrenvoPatternResult* r = nullptr;
  // The choice of check sits inside the protected call, so an error raised by any of the five
  // takes the same exit. The result is then still null, because the assignment never happened.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    switch (kind) {
      case PatternKind::Absence: r = prenvoPatterns_check_absence(env, fsm, pp.p, pp.T, pp.opts); break;
      case PatternKind::Existence: r = prenvoPatterns_check_existence(env, fsm, pp.p, pp.T, pp.opts); break;
      case PatternKind::Universality: r = prenvoPatterns_check_universality(env, fsm, pp.p, pp.T, pp.opts); break;
      case PatternKind::Precedence: r = prenvoPatterns_check_precedence(env, fsm, pp.p, pp.q, pp.T, pp.opts); break;
      case PatternKind::Response:
        r = prenvoPatterns_check_response_global(env, fsm, pp.p, pp.q, pp.T, pp.opts);
        break;
    }
  });
  if (!ok || r == nullptr) {
    // Freeing a null pointer does nothing, so this one exit serves a raised error as well as a
    // missing result.
    free(r);
    return 1;
  }
  // The sentence is completed by one of the branches below, for example "The property is true", so
  // each of them has to end the line.
  StreamMgr_print_output(s, "The property ");
  if (r->status == Prop_True) {
    StreamMgr_print_output(s, "is true\n");
  } else if (r->status == Prop_False) {
    StreamMgr_print_output(s, "is false, a counter-example of size %u exists\n", trace_length(env, r->trace_index));
    // A False verdict without a registered trace (index -1) shows no trace:
    // the trace manager reads a negative index as its last trace, which
    // belongs to another check.
    if (r->trace_index >= 0) {
      print_trace(env, r->trace_index);
    } else {
      StreamMgr_print_output(s, "-- as demonstrated by the following execution sequence\n");
    }
  } else {
    StreamMgr_print_output(s, "is unknown\n");
  }
  free(r);
  return 0;
}

// The command table holds plain handlers taking the environment, argc and argv, with no room for a
// pattern kind. This wrapper and the four after it supply that value.
int CommandPrenvoCheckAbsence(TarvoEnv_ptr env, int argc, char** argv)
{
  return pattern_command(env, PatternKind::Absence, argc, argv);
}
int CommandPrenvoCheckExistence(TarvoEnv_ptr env, int argc, char** argv)
{
  return pattern_command(env, PatternKind::Existence, argc, argv);
}
int CommandPrenvoCheckUniversality(TarvoEnv_ptr env, int argc, char** argv)
{
  return pattern_command(env, PatternKind::Universality, argc, argv);
}
int CommandPrenvoCheckPrecedence(TarvoEnv_ptr env, int argc, char** argv)
{
  return pattern_command(env, PatternKind::Precedence, argc, argv);
}
int CommandPrenvoCheckResponseGlobal(TarvoEnv_ptr env, int argc, char** argv)
{
  return pattern_command(env, PatternKind::Response, argc, argv);
}

/* ---------------------------------------------------- clock divergence */

int CommandPrenvoCheckDivergence(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr s = streams_of(env);
  node_ptr clock_id = nullptr;
  node_ptr bound = nullptr;
  bool synthesise = false, has_bound = false;
  // These defaults are local, as this check takes no PrenvoZenoOpts. Without -k the check receives
  // a depth of -1, and without -v a verbosity of 0.
  int depth = -1, verbosity = 0;
  UtilsGetoptState g;
  Utils_getopt_init(&g);
  int c;
  while ((c = Utils_getopt(&g, argc, argv, "hc:b:sk:v:")) != -1) {
    switch (c) {
      case 'c':
        clock_id = parse_identifier(env, g.optarg);
        if (clock_id == nullptr) {
          StreamMgr_print_error(s, "Error parsing the clock variable name %s\n", g.optarg);
          return usage_divergence(env);
        }
        break;
      case 'b': {
        // The bound is read as the left side of "B = B", so that a number
        // reads as the model language reads it inside an expression.
        const std::string text = std::string(g.optarg) + " = " + g.optarg;
        node_ptr e = parse_formula(env, text.c_str());
        // The parser may put a CONTEXT node on top, with the expression in its cdr. For "-b 2.5"
        // the text is "2.5 = 2.5", which leaves an EQUAL node whose car is the bound.
        if (e != nullptr && node_get_type(e) == CONTEXT) e = cdr(e);
        // This also refuses a bound whose operator binds more loosely than equality: "a & b"
        // becomes "a & b = a & b", which has a conjunction on top.
        if (e == nullptr || node_get_type(e) != EQUAL) {
          StreamMgr_print_error(s, "Error parsing the expression %s\n", g.optarg);
          return usage_divergence(env);
        }
        bound = car(e);
        has_bound = true;
        break;
      }
      case 's': synthesise = true; break;
      case 'k':
        if (!read_int(env, g.optarg, 'k', &depth)) return usage_divergence(env);
        break;
      case 'v':
        if (!read_int(env, g.optarg, 'v', &verbosity)) return usage_divergence(env);
        break;
      default: return usage_divergence(env);
    }
  }
  if (g.optind < argc) return usage_divergence(env);
  if (clock_id == nullptr) {
    StreamMgr_print_error(s, "You must provide the name of a clock (-c option)\n");
    return usage_divergence(env);
  }
  // Tested after the loop, so -b and -s exclude each other in whichever order they were typed.
  // Together with the next test, exactly one of them must be present.
  if (synthesise && has_bound) {
    StreamMgr_print_error(s, "You must provide only one option among -b and -s.\n");
    return usage_divergence(env);
  }
  if (!synthesise && !has_bound) {
    StreamMgr_print_error(s,
                          "You must either provide a bound for the clock (-b option) or synthetize the bound "
                          "automatically (-s option)\n");
    return usage_divergence(env);
  }
  if (!model_built(env)) return usage_divergence(env);
  // The clock is resolved first, and the condition below stops at its first failing part, so one
  // bad argument produces one report. With -s the bound is null and must not reach has_type, which
  // the `!synthesise` test prevents.
  node_ptr clock = flatten(env, clock_id);
  // With -s there is no bound to check: the check synthesises it.
  if (clock == nullptr || !has_type(env, clock, Want::Number, "The clock") ||
      (!synthesise && !has_type(env, bound, Want::Number, "The bound"))) {
    return 1;
  }
  PrenvoClockDivergenceResult* r = nullptr;
  if (!ErrorMgr_protect(ErrorMgr_of(env), [&] {
        r = prenvo_check_clock_divergence(env, machine_of(env), clock, bound, synthesise, depth, verbosity);
      })) {
    return 1;
  }
  if (r == nullptr) return 1;
  MasterPrinter_ptr printer = printer_of(env);
  // The undecided case has to be tested first, because `bounded` counts as an answer only when the
  // check reached a decision.
  if (!r->decided) {
    StreamMgr_nprint_output(s, printer, "The check on the clock divergence for %N is UNKNOWN\n", clock);
  } else if (r->bounded) {
    StreamMgr_nprint_output(s, printer, "The clock %N is BOUNDED\n", clock);
    // A clock can be found bounded without a bound to show, in which case the verdict line stands
    // alone.
    if (r->bound != nullptr) StreamMgr_nprint_output(s, printer, "The bound is %N\n", r->bound);
  } else {
    StreamMgr_nprint_output(s, printer, "The clock %N is UNBOUNDED\n", clock);
    // Only the unbounded verdict is backed by a trace; the other two outcomes leave the trace
    // index unread.
    print_trace(env, r->trace_index);
  }
  free(r);
  return 0;
}

// One entry of the table that PrenvoCmd_init and PrenvoCmd_quit both walk. A command added to the
// table is thus registered and removed without changes to either function.
struct PrenvoCommand {
  const char* name;
  CommandHandler handler;
};

const PrenvoCommand kCommands[] = {
    {"prenvo_is_state_zeno", CommandPrenvoIsStateZeno},
    {"check_ltlspec_kzeno", CommandCheckLtlSpecKZeno},
    {"prenvo_check_pattern_absence", CommandPrenvoCheckAbsence},
    {"prenvo_check_pattern_existence", CommandPrenvoCheckExistence},
    {"prenvo_check_pattern_universality", CommandPrenvoCheckUniversality},
    {"prenvo_check_pattern_precedence", CommandPrenvoCheckPrecedence},
    {"prenvo_check_pattern_response_global", CommandPrenvoCheckResponseGlobal},
    {"prenvo_check_clock_divergence", CommandPrenvoCheckDivergence},
};

}  // namespace

// Gives code outside this unit the same parsing and message as the -t option. The identifier comes
// back unflattened and untyped, so the tests of resolve_time_var have not been applied to it. A
// null text is reported as an empty name.
node_ptr PrenvoCmd_parse_time_var(TarvoEnv_ptr env, const char* text)
{
  node_ptr id = parse_identifier(env, text);
  if (id != nullptr) return id;
  StreamMgr_print_error(StreamMgr_of(env), "Error parsing the time variable name %s\n", text != nullptr ? text : "");
  return nullptr;
}

void PrenvoCmd_init(TarvoEnv_ptr env)
{
  for (const PrenvoCommand& c : kCommands) Cmd_CommandAdd(env, c.name, c.handler, 0, true);
}

bool PrenvoCmd_quit(TarvoEnv_ptr env)
{
  for (const PrenvoCommand& c : kCommands) {
    // Stops at the first command that cannot be removed: if the third fails, the first two are
    // already gone and the rest stay registered.
    if (!Cmd_CommandRemove(env, c.name)) return false;
  }
  return true;
}

// Only logs, at verbosity level 1; the shell commands are registered separately by PrenvoCmd_init.
void Prenvo_init(TarvoEnv_ptr env)
{
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 1, "Initializing the prenvo package... \n");
}

void Prenvo_quit(TarvoEnv_ptr env)
{
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 1, "Quitting the prenvo addon... \n");
}

void Prenvo_reset(TarvoEnv_ptr env)
{
  // Neither call touches the command table, so the registered commands survive a reset.
  Prenvo_quit(env);
  Prenvo_init(env);
}
