// Core options: registration at package start, the triggers that keep
// dependent options in step, and the typed accessors. Every option is one
// row of kCoreOptions (name, kind, default, visibility, allowed values,
// trigger), registered in the table's order.
#include "tarvo/core/utils/opt.h"

#include <regex.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/cinitData.h"
#include "tarvo/core/utils/cinitPreprocessors.h"
#include "tarvo/core/utils/ddOrder.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/satNames.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Creates the options handler, fills it from one table and keeps it in the environment under this
// key, where OptsHandler_of finds it. Opt_Pkg_init walks the table, and register_option picks the
// registration call by the row's kind, then attaches the row's trigger with the environment as its
// argument. The accessors in the second half are thin wrappers, largely made by macros, that name
// their option by text, so a name must be spelt alike in the table and in its accessor. Some
// triggers call accessors themselves and so change further options. Opt_Pkg_deinit takes the
// handler out again and destroys it.
const char* const kOptsKey = "+,_opts_handler";
// What opt_get_integer answers for text that is not a whole decimal number; the checks test for it
// before they look at the range.
const long kNoValue = -9999;

// Takes an untyped pointer because checks and triggers receive their argument that way. A NULL
// answer tells the caller to fall back to stderr.
StreamMgr_ptr streams_of(void* env) {
  return env != nullptr ? StreamMgr_of(static_cast<TarvoEnv_ptr>(env)) : nullptr;
}

// Prints on the error stream of the environment given as a check's or
// trigger's argument; an option copied into another handler carries no
// environment, and then the standard error is used.
__attribute__((format(printf, 2, 3))) void print_error(void* env, const char* fmt, ...) {
  StreamMgr_ptr streams = streams_of(env);
  FILE* out = streams != nullptr ? StreamMgr_get_error_stream(streams) : stderr;
  va_list args;
  va_start(args, fmt);
  vfprintf(out, fmt, args);
  va_end(args);
}

}  // namespace

/* ------------------------------------------------------------ triggers */

// A pre-processor path that names no file is only warned about. The file is
// looked for in the directory part of the path: the working directory for a
// bare name, the root for a name right under "/" (an empty directory part
// names no directory, and every such file would be reported missing).
static bool opt_pp_path_trigger(OptsHandler_ptr opts, const char*, const char* value,
                         Trigger_Action action, void* arg) {
  auto env = static_cast<TarvoEnv_ptr>(arg);
  // Without a path there is nothing to look for and nothing to report.
  if (value == nullptr) return true;
  if (action == ACTION_SET) {
    // "/opt/bin/cpp" is looked for in "/opt/bin", "cpp" in "." and "/cpp" in "/".
    std::string dir(value);
    const size_t slash = dir.rfind('/');
    if (slash == std::string::npos) dir = ".";
    else if (slash == 0) dir = "/";
    else dir = dir.substr(0, slash);
    // The outcome decides just whether a warning is printed; the trigger answers true either way.
    if (!Utils_file_exists_in_directory(Utils_StripPath(value), dir.c_str())) {
      // The error manager words the warning when the environment has one; otherwise the plain
      // message is printed.
      ErrorMgr_ptr errors = ErrorMgr_of(env);
      if (errors != nullptr) ErrorMgr_error_set_preprocessor(errors, value, true);
      else print_error(env, "Preprocessor file %s does not exist.\n", value);
    }
  } else if (action == ACTION_RESET && opt_verbose_level_gt(opts, 0)) {
    print_error(env, "User specified %s preprocessor removed.\n", value);
  }
  return true;
}

// The shared worker ignores the option name, so this path and the m4 one are treated alike.
bool opt_pp_cpp_path_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                             Trigger_Action action, void* arg) {
  return opt_pp_path_trigger(opts, name, value, action, arg);
}

bool opt_pp_m4_path_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                            Trigger_Action action, void* arg) {
  return opt_pp_path_trigger(opts, name, value, action, arg);
}

// Any action on script_file, reads included, switches batch mode off.
bool opt_script_file_trigger(OptsHandler_ptr opts, const char*, const char*, Trigger_Action,
                             void*) {
  // The action is not looked at, unlike in the other triggers of this table section, so a later
  // set_batch holds only until this trigger runs again.
  unset_batch(opts);
  return true;
}

// A clustering order file switches affinity clustering off.
bool opt_trans_order_file_trigger(OptsHandler_ptr opts, const char*, const char* value,
                                  Trigger_Action action, void*) {
  // Reading the option must leave affinity as it is.
  if (action == ACTION_GET) return true;
  // Going back to no file turns affinity on, whatever it was set to before the file was given.
  if (value == nullptr) set_affinity(opts);
  else unset_affinity(opts);
  return true;
}

bool opt_run_cpp_trigger(OptsHandler_ptr, const char*, const char*, Trigger_Action action,
                         void* arg) {
  // Reads pass, so the option can still be listed; setting and resetting are both answered with
  // false.
  if (action == ACTION_GET) return true;
  // This part ends without a newline, as the next call completes the same line.
  print_error(arg, "Error: the \"%s\" option is no longer supported", "run_cpp");
  print_error(arg, " - use \"%s cpp\" instead.\n", "pp_list");
  return false;
}

bool opt_pp_list_trigger(OptsHandler_ptr opts, const char*, const char* value,
                         Trigger_Action action, void* arg) {
  if (action == ACTION_GET || value == nullptr) return true;
  // The value passes only if filtering leaves it exactly as it was. The filter joins words with
  // one blank, so the text must already have that form, which set_pp_list ensures by filtering
  // before it sets the option.
  char* kept = remove_non_existant_pps(opts, value, static_cast<TarvoEnv_ptr>(arg));
  const bool same = strcmp(kept, value) == 0;
  MMfree(kept);
  if (!same) {
    print_error(arg, "Some of the specified preprocessors does not exist\n");
  }
  return same;
}

// forward_search and print_reachable decide use_reachable_states; printing
// the reachable states needs the forward search.
bool opt_set_reachable_states_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                                      Trigger_Action action, void*) {
  if (action == ACTION_GET) return true;
  // Boolean options reach a trigger as text, so "1" is true and anything else, a missing value
  // included, is false.
  const bool b = value != nullptr && strcmp(value, "1") == 0;
  if (b) set_use_reachable_states(opts);
  else unset_use_reachable_states(opts);
  // forward_search has this same trigger in the table. Its name fails this test, so a change
  // passed on from print_reachable goes no further than use_reachable_states. The link works in
  // both directions: switching print_reachable off switches forward_search off too.
  if (strcmp(name, "print_reachable") == 0) {
    if (b) set_forward_search(opts);
    else unset_forward_search(opts);
  }
  return true;
}

bool opt_rbc_inlining_lazy_trigger(OptsHandler_ptr, const char*, const char*,
                                   Trigger_Action action, void* arg) {
  // Reads and resets pass. A set is answered with false for either value, since the value is not
  // examined.
  if (action != ACTION_SET) return true;
  print_error(arg, "Warning: setting of variable rbc_inlining_lazyis not currently allowed\n");
  return false;
}

// traces_regexp is checked with the flags the trace printer compiles it
// with (extended syntax): a pattern only the basic syntax takes, such as
// "(", would be accepted here and then make every trace printing fail.
bool opt_traces_regexp_trigger(OptsHandler_ptr, const char*, const char* value,
                               Trigger_Action action, void* arg) {
  // A missing pattern means no filter by name, so there is nothing to compile.
  if (action != ACTION_SET || value == nullptr) return true;
  regex_t re;
  // The compiled form is thrown away again; REG_NOSUB leaves out match positions, which a mere
  // syntax check does not need.
  const int rc = regcomp(&re, value, REG_EXTENDED | REG_NOSUB);
  if (rc != 0) {
    char msg[256];
    // The message is cut to fit the buffer, terminator included.
    regerror(rc, &re, msg, sizeof msg);
    print_error(arg, "Error: could not parse '%s' (%s)\n", value, msg);
    return false;
  }
  // Reached only after a successful regcomp; after a failed one the contents of re are undefined
  // and must not be freed.
  regfree(&re);
  return true;
}

namespace {

/* --------------------------------------------------------- get adapters */

void* get_integer_value(OptsHandler_ptr opts, const char* text, void*) {
  // The number itself travels in the pointer's bits. It is no address, so it must not be
  // dereferenced or freed.
  return reinterpret_cast<void*>(opt_get_integer(opts, text));
}

/* ---------------------------------------------------------- the table */

enum class Kind { Generic, Bool, Int, Enum, WordFormat, ShownStates, SatSolver };

// The count doubles as a marker: positive for a fixed table, 0 for an option without a value list,
// and -1 when register_option has to build the list.
struct EnumValues {
  const Opts_EnumRec* values;
  int num;
};

// These codes also appear as plain numbers in set_monolithic, opt_monolithic and their siblings,
// so renumbering means changing those as well.
const Opts_EnumRec kPartitionMethods[] = {{"Monolithic", 0}, {"Threshold", 1}, {"Iwls95CP", 2}};
// Codes need not follow the listing order, because enum_text searches by code: code 0 finds
// "formula", the last entry.
const Opts_EnumRec kPropPrintMethods[] = {
    {"name", 3}, {"index", 2}, {"truncated", 1}, {"formula", 0}};
// Each "_bi" form has the code of its plain form plus 3, for example "topological" 2 and
// "topological_bi" 5.
const Opts_EnumRec kVarsOrderTypes[] = {{"inputs_before", 0},    {"inputs_after", 1},
                                        {"topological", 2},      {"inputs_before_bi", 3},
                                        {"inputs_after_bi", 4},  {"topological_bi", 5}};
const Opts_EnumRec kStaticOrderHeuristics[] = {{"basic", 1}, {"none", 0}};
// The codes start at 1, so 0 is not a valid algorithm here and must not be passed to
// set_rbc2cnf_algorithm.
const Opts_EnumRec kRbc2CnfAlgorithms[] = {{"sheridan", 2}, {"tseitin", 1}};
const Opts_EnumRec kInvarStrategies[] = {
    {"forward", 0}, {"backward", 1}, {"forward-backward", 2}, {"bdd-bmc", 3}};
const Opts_EnumRec kInvarFbHeuristics[] = {{"zigzag", 0}, {"smallest", 1}};
const Opts_EnumRec kInvarBddBmcHeuristics[] = {{"steps", 0}, {"size", 1}};
const Opts_EnumRec kOregAlgorithms[] = {{"EL_bwd", 0}, {"EL_fwd", 1}};

// The reordering methods in the order they are offered; their texts come
// from the decision-diagram package.
const int kReorderMethodCodes[] = {2, 3, 4, 14, 5, 6, 7, 8, 9, 10,
                                   11, 12, 13, 15, 16, 17, 21, 18, 19, 0};

// Takes the entry count from the array type, so the argument must be the array itself; a pointer
// would give a wrong count.
#define ENUM(a) EnumValues{a, static_cast<int>(sizeof(a) / sizeof(a[0]))}
const EnumValues kNoValues{nullptr, 0};
const EnumValues kReorderValues{nullptr, -1};  // built from kReorderMethodCodes

// One row of the table. Bool and Int rows must have a default text, as register_option reads it
// without a null test; a Generic row may leave it out, which means the option starts without a
// value.
struct CoreOption {
  const char* name;
  Kind kind;
  const char* def;  // text; "0"/"1" for bool; decimal for integers; none = nullptr
  bool is_public;
  EnumValues values;
  Opts_TriggerFnType trigger;
};

const bool P = true;   // public
const bool H = false;  // private

// Adding a row is enough to register an option. The order matters around pp_m4_path: Opt_Pkg_init
// sets up the preprocessors right after that row, so both path options come before it, while
// pp_list, whose trigger looks preprocessors up, comes after.
const CoreOption kCoreOptions[] = {
    {"open_path", Kind::Generic, nullptr, P, kNoValues, nullptr},  // default computed
    {"program_name", Kind::Generic, "Tarvo", H, kNoValues, nullptr},
    {"program_path", Kind::Generic, nullptr, H, kNoValues, nullptr},
    {"input_file", Kind::Generic, nullptr, P, kNoValues, nullptr},
    {"pp_cpp_path", Kind::Generic, nullptr, P, kNoValues, opt_pp_cpp_path_trigger},
    {"pp_m4_path", Kind::Generic, nullptr, P, kNoValues, opt_pp_m4_path_trigger},
    // The pre-processor table is built here, before script_file.
    {"script_file", Kind::Generic, nullptr, H, kNoValues, opt_script_file_trigger},
    {"quiet_mode", Kind::Bool, "0", H, kNoValues, nullptr},
    {"input_order_file", Kind::Generic, nullptr, P, kNoValues, nullptr},
    {"output_order_file", Kind::Generic, "temp.ord", P, kNoValues, nullptr},
    {"trans_order_file", Kind::Generic, nullptr, P, kNoValues, opt_trans_order_file_trigger},
    {"output_flatten_model_file", Kind::Generic, nullptr, P, kNoValues, nullptr},
    {"output_boolean_model_file", Kind::Generic, nullptr, P, kNoValues, nullptr},
    {"output_word_format", Kind::WordFormat, "10", P, kNoValues, nullptr},
    {"backward_compatibility", Kind::Bool, "0", P, kNoValues, nullptr},
    {"type_checking_warning_on", Kind::Bool, "1", P, kNoValues, nullptr},
    {"verbose_level", Kind::Int, "0", P, kNoValues, nullptr},
    {"default_trace_plugin", Kind::Int, "0", P, kNoValues, opt_trace_plugin_trigger},
    {"run_cpp", Kind::Generic, "", H, kNoValues, opt_run_cpp_trigger},
    {"pp_list", Kind::Generic, "", P, kNoValues, opt_pp_list_trigger},
    {"shown_states", Kind::ShownStates, "25", P, kNoValues, nullptr},
    {"check_fsm", Kind::Bool, "0", P, kNoValues, nullptr},
    {"ignore_spec", Kind::Bool, "0", H, kNoValues, nullptr},
    {"ignore_compute", Kind::Bool, "0", H, kNoValues, nullptr},
    {"ignore_ltlspec", Kind::Bool, "0", H, kNoValues, nullptr},
    {"ignore_pslspec", Kind::Bool, "0", H, kNoValues, nullptr},
    {"ignore_invar", Kind::Bool, "0", H, kNoValues, nullptr},
    {"forward_search", Kind::Bool, "1", P, kNoValues, opt_set_reachable_states_trigger},
    {"ltl_tableau_forward_search", Kind::Bool, "0", P, kNoValues, nullptr},
    {"use_reachable_states", Kind::Bool, "1", H, kNoValues, nullptr},
    {"print_reachable", Kind::Bool, "0", H, kNoValues, opt_set_reachable_states_trigger},
    {"enable_reorder", Kind::Bool, "0", H, kNoValues, opt_dynamic_reorder_trigger},
    {"reorder_method", Kind::Enum, "sift", P, kReorderValues, opt_reorder_method_trigger},
    {"dynamic_reorder", Kind::Bool, "0", P, kNoValues, opt_dynamic_reorder_trigger},
    {"enable_sexp2bdd_caching", Kind::Bool, "1", P, kNoValues, nullptr},
    {"batch", Kind::Bool, "1", H, kNoValues, nullptr},
    {"partition_method", Kind::Enum, "Threshold", P, ENUM(kPartitionMethods), nullptr},
    {"conj_part_threshold", Kind::Int, "1000", P, kNoValues, nullptr},
    {"image_cluster_size", Kind::Int, "1000", P, kNoValues, nullptr},
    {"iwls95preorder", Kind::Bool, "0", P, kNoValues, nullptr},
    {"affinity", Kind::Bool, "1", P, kNoValues, nullptr},
    {"append_clusters", Kind::Bool, "1", H, kNoValues, nullptr},
    {"ignore_init_file", Kind::Bool, "0", P, kNoValues, nullptr},
    {"ag_only_search", Kind::Bool, "0", P, kNoValues, nullptr},
    {"cone_of_influence", Kind::Bool, "0", P, kNoValues, nullptr},
    {"list_properties", Kind::Bool, "0", H, kNoValues, nullptr},
    {"prop_print_method", Kind::Enum, "formula", P, ENUM(kPropPrintMethods), nullptr},
    {"prop_no", Kind::Int, "-1", H, kNoValues, nullptr},
    {"use_fair_states", Kind::Bool, "1", H, kNoValues, nullptr},
    {"counter_examples", Kind::Bool, "1", P, kNoValues, nullptr},
    {"traces_hiding_prefix", Kind::Generic, "__", P, kNoValues, nullptr},
    {"bdd_encode_word_bits", Kind::Bool, "1", H, kNoValues, nullptr},
    {"traces_regexp", Kind::Generic, nullptr, P, kNoValues, opt_traces_regexp_trigger},
    {"on_failure_script_quits", Kind::Bool, "0", P, kNoValues, nullptr},
    {"write_order_dumps_bits", Kind::Bool, "1", P, kNoValues, nullptr},
    {"use_ansi_c_div_op", Kind::Bool, "1", H, kNoValues, nullptr},
    {"vars_order_type", Kind::Enum, "inputs_before_bi", P, ENUM(kVarsOrderTypes), nullptr},
    {"bdd_static_order_heuristics", Kind::Enum, "basic", P, ENUM(kStaticOrderHeuristics),
     nullptr},
    {"sexp_inlining", Kind::Bool, "0", P, kNoValues, nullptr},
    {"rbc_rbc2cnf_algorithm", Kind::Enum, "sheridan", P, ENUM(kRbc2CnfAlgorithms), nullptr},
    {"rbc_inlining", Kind::Bool, "1", P, kNoValues, nullptr},
    {"rbc_inlining_lazy", Kind::Bool, "0", H, kNoValues, opt_rbc_inlining_lazy_trigger},
    {"sat_solver", Kind::SatSolver, "Zsat", P, kNoValues, nullptr},
    {"traces_show_defines", Kind::Bool, "1", P, kNoValues, nullptr},
    {"traces_show_defines_with_next", Kind::Bool, "1", P, kNoValues, nullptr},
    {"check_invar_strategy", Kind::Enum, "forward", P, ENUM(kInvarStrategies), nullptr},
    {"check_invar_forward_backward_heuristic", Kind::Enum, "zigzag", P, ENUM(kInvarFbHeuristics),
     nullptr},
    {"check_invar_bddbmc_heuristic", Kind::Enum, "steps", P, ENUM(kInvarBddBmcHeuristics),
     nullptr},
    {"check_invar_bddbmc_threshold", Kind::Int, "10", P, kNoValues, nullptr},
    {"daggifier_enabled", Kind::Bool, "1", P, kNoValues, nullptr},
    {"daggifier_counter_threshold", Kind::Int, "3", P, kNoValues, nullptr},
    {"daggifier_depth_threshold", Kind::Int, "2", P, kNoValues, nullptr},
    {"daggifier_statistics", Kind::Bool, "0", P, kNoValues, nullptr},
    {"oreg_justice_emptiness_bdd_algorithm", Kind::Enum, "EL_bwd", P, ENUM(kOregAlgorithms),
     nullptr},
    {"use_coi_size_sorting", Kind::Bool, "1", P, kNoValues, nullptr},
    {"disable_syntactic_checks", Kind::Bool, "0", P, kNoValues, nullptr},
    {"keep_single_value_vars", Kind::Bool, "0", P, kNoValues, nullptr},
    {"default_simulation_steps", Kind::Int, "10", P, kNoValues, nullptr},
    {"ltl2smv_single_justice", Kind::Bool, "0", P, kNoValues, nullptr},
    {"boolean_conversion_uses_predicate_normalization", Kind::Bool, "0", P, kNoValues, nullptr},
    {"expand_wordarrays", Kind::Bool, "0", P, kNoValues, nullptr},
};

void register_option(OptsHandler_ptr opts, TarvoEnv_ptr env, const CoreOption& o) {
  switch (o.kind) {
    case Kind::Generic:
      if (std::string_view(o.name) == "open_path") {
        char* lib = CInit_TarvoObtainLibrary();
        // With the library in "/opt/lib" the default is ".:/opt/lib", which puts the working
        // directory ahead of the library.
        const std::string path = std::string(".:") + lib;
        // The string holds its own copy of the text by now, so the buffer from
        // CInit_TarvoObtainLibrary can go.
        MMfree(lib);
        OptsHandler_register_generic_option(opts, o.name, path.c_str(), o.is_public);
      } else {
        OptsHandler_register_generic_option(opts, o.name, o.def, o.is_public);
      }
      break;
    case Kind::Bool:
      // Looks at the first character alone, so table defaults for booleans are written "0" or "1".
      OptsHandler_register_bool_option(opts, o.name, o.def[0] == '1', o.is_public);
      break;
    case Kind::Int:
      // Handles signs too: the "-1" of prop_no becomes -1.
      OptsHandler_register_int_option(opts, o.name, atoi(o.def), o.is_public);
      break;
    case Kind::Enum:
      // A negative count marks reorder_method, whose texts are fetched from the diagram package
      // rather than repeated here.
      if (o.values.num < 0) {
        std::vector<Opts_EnumRec> methods;
        for (int code : kReorderMethodCodes) {
          // An unknown code aborts the program in this call, so kReorderMethodCodes may list known
          // codes only.
          methods.push_back({DynOrderTypeConvertToString(code), code});
        }
        OptsHandler_register_enum_option(opts, o.name, o.def, methods.data(),
                                         static_cast<int>(methods.size()), o.is_public);
      } else {
        OptsHandler_register_enum_option(opts, o.name, o.def, o.values.values, o.values.num,
                                         o.is_public);
      }
      break;
    case Kind::WordFormat:
      // A plain integer registration would take any number, so this kind brings its own check. The
      // environment is passed along so that the check can print to its error stream.
      OptsHandler_register_option(opts, o.name, o.def, opt_check_word_format, get_integer_value,
                                  o.is_public, INTEGER_OPTION, env);
      break;
    case Kind::ShownStates:
      OptsHandler_register_option(opts, o.name, o.def, opt_check_shown_states, get_integer_value,
                                  o.is_public, INTEGER_OPTION, env);
      break;
    case Kind::SatSolver:
      // Kept as text: the check accepts names that Sat_NormalizeSatSolverName knows, and the get
      // function turns the stored text into the normalised name.
      OptsHandler_register_option(opts, o.name, o.def, opt_check_sat_solver, opt_get_sat_solver,
                                  o.is_public, GENERIC_OPTION, env);
      break;
  }
  // Attached after the switch because the trigger is added by name to an option that has to be
  // registered by then. The environment becomes the arg of the trigger.
  if (o.trigger != nullptr) OptsHandler_add_option_trigger(opts, o.name, o.trigger, env);
}

// The text of a code in an enum table; an unknown code is an impossible case.
const char* enum_text(const Opts_EnumRec* values, int num, int code) {
  // A linear search is enough for tables of a few entries, and it allows codes with gaps or in any
  // order.
  for (int i = 0; i < num; ++i) {
    if (values[i].e == code) return values[i].v;
  }
  // Callers must pass a code from the table. For the partition methods, which hold 0 to 2, a code
  // of 3 would end up here.
  UTILS_UNREACHABLE();
}

// Like ENUM, this works on the array itself and not on a pointer to it.
#define ENUM_TEXT(table, code) \
  enum_text(table, static_cast<int>(sizeof(table) / sizeof(table[0])), code)

}  // namespace

// Meaningful between Opt_Pkg_init, which stores the handler, and Opt_Pkg_deinit, which removes it.
OptsHandler_ptr OptsHandler_of(TarvoEnv_ptr env) {
  return static_cast<OptsHandler_ptr>(TarvoEnv_get_value(env, kOptsKey));
}

void Opt_Pkg_init(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_create();
  // Stored before the loop, so code that runs during registration with just the environment at
  // hand, such as init_preprocessors, can reach the handler.
  TarvoEnv_set_value(env, kOptsKey, opts);
  for (const CoreOption& o : kCoreOptions) {
    register_option(opts, env, o);
    if (std::string_view(o.name) == "pp_m4_path") init_preprocessors(env);
  }
}

void Opt_Pkg_deinit(TarvoEnv_ptr env) {
  // Runs while the handler is still in the environment; the handler is taken out and destroyed
  // afterwards.
  quit_preprocessors(env);
  auto* opts = static_cast<OptsHandler_ptr>(TarvoEnv_remove_value(env, kOptsKey));
  // An environment without a handler is left as it is.
  if (opts != nullptr) OptsHandler_destroy(opts);
}

/* ------------------------------------------------ checks and conversions */

long opt_get_integer(OptsHandler_ptr, const char* text) {
  char* end = nullptr;
  // Base 10 with no prefixes: "12" gives 12, while "12ab" and "0x10" stop at a letter and give
  // kNoValue. The text must not be null.
  const long n = strtol(text, &end, 10);
  return *end != '\0' ? kNoValue : n;
}

bool opt_check_word_format(OptsHandler_ptr opts, const char* text, void* env) {
  if (text == nullptr) return false;
  const long n = opt_get_integer(opts, text);
  // Text that is no number fails without a message; the list of valid values is printed only for a
  // number outside it. So "abc" is refused silently and "12" with the hint.
  if (n == kNoValue) return false;
  // The number bases in which words can be printed.
  if (n == 2 || n == 8 || n == 10 || n == 16) return true;
  print_error(env, "Valid values are 2, 8, 10 and 16.\n");
  return false;
}

bool opt_check_shown_states(OptsHandler_ptr opts, const char* text, void* env) {
  if (text == nullptr) return false;
  const long n = opt_get_integer(opts, text);
  if (n == kNoValue) return false;
  // Both limits are included: 1 and 65535 pass, 0 and 65536 print the range and fail.
  if (n >= 1 && n <= 65535) return true;
  print_error(env, "Number must be 1 <= n <= %d\n", 65535);
  return false;
}

bool opt_check_sat_solver(OptsHandler_ptr, const char* text, void* env) {
  // A null answer means that the name is unknown; the available solvers are then printed to help
  // the user choose.
  if (Sat_NormalizeSatSolverName(text) != nullptr) return true;
  StreamMgr_ptr streams = streams_of(env);
  Sat_PrintAvailableSolvers(streams != nullptr ? StreamMgr_get_error_stream(streams) : stderr);
  return false;
}

void* opt_get_sat_solver(OptsHandler_ptr, const char* text, void*) {
  // The cast only serves the untyped result that get functions have; the text must still be
  // treated as read-only.
  return const_cast<char*>(Sat_NormalizeSatSolverName(text));
}

char* remove_non_existant_pps(OptsHandler_ptr opts, const char* text, TarvoEnv_ptr env) {
  // Asked first because the handler passed in may not have open_path; that search is then left
  // out.
  const char* open_path = OptsHandler_is_option_registered(opts, "open_path")
                              ? OptsHandler_get_string_option_value(opts, "open_path")
                              : nullptr;
  const char* path = getenv("PATH");
  std::string kept;
  const std::string words(text);
  const char* const blanks = " \t\n\r";
  size_t pos = 0;
  while ((pos = words.find_first_not_of(blanks, pos)) != std::string::npos) {
    // For the last word there may be no blank after it, so end is npos. substr then takes the rest
    // of the text, and the next search from npos ends the loop.
    const size_t end = words.find_first_of(blanks, pos);
    const std::string word = words.substr(pos, end - pos);
    pos = end;
    const char* file = get_preprocessor_filename(env, word.c_str());
    // A name the preprocessor table does not know is dropped without a message.
    if (file == nullptr) continue;
    // Tried as given, then along open_path, then along PATH; the first hit is enough. Entries in
    // both lists may be separated by a colon or a semicolon.
    if (Utils_file_exists(file) ||
        (open_path != nullptr && Utils_file_exists_in_paths(file, open_path, ":;")) ||
        (path != nullptr && Utils_file_exists_in_paths(file, path, ":;"))) {
      // Rebuilds the list with single blanks and in the same order: "cpp  foo m4" becomes "cpp m4"
      // when foo is not found. Filtering the result again changes nothing while the same files
      // exist.
      if (!kept.empty()) kept += " ";
      kept += word;
    }
  }
  // The caller owns the returned text and releases it with MMfree; if no word is kept, it is an
  // allocated empty string, not NULL.
  return util_strsav(kept.c_str());
}

/* ------------------------------------------------------------- accessors */

#define TEXT_ACCESSORS(stem, option)                                                     \
  bool set_##stem(OptsHandler_ptr opts, const char* v) {                                \
    return OptsHandler_set_option_value(opts, option, v);                               \
  }                                                                                      \
  bool reset_##stem(OptsHandler_ptr opts) {                                             \
    return OptsHandler_reset_option_value(opts, option);                                \
  }                                                                                      \
  const char* get_##stem(OptsHandler_ptr opts) {                                        \
    return OptsHandler_get_string_option_value(opts, option);                            \
  }

// Each line defines three functions, here set_pgm_name, reset_pgm_name and get_pgm_name. A getter
// can answer NULL, which opt_trans_order_file takes to mean that no file was given.
TEXT_ACCESSORS(pgm_name, "program_name")
TEXT_ACCESSORS(pgm_path, "program_path")
TEXT_ACCESSORS(input_file, "input_file")
TEXT_ACCESSORS(pp_cpp_path, "pp_cpp_path")
TEXT_ACCESSORS(pp_m4_path, "pp_m4_path")
TEXT_ACCESSORS(script_file, "script_file")
TEXT_ACCESSORS(input_order_file, "input_order_file")
TEXT_ACCESSORS(output_order_file, "output_order_file")
TEXT_ACCESSORS(trans_order_file, "trans_order_file")
TEXT_ACCESSORS(output_flatten_model_file, "output_flatten_model_file")
TEXT_ACCESSORS(output_boolean_model_file, "output_boolean_model_file")

bool is_default_order_file(OptsHandler_ptr opts) {
  // The name repeats the default of output_order_file in the table, so the two must be changed
  // together. The result tells whether the name equals the default, not whether the user set it.
  const char* f = get_output_order_file(opts);
  return f != nullptr && strcmp(f, "temp.ord") == 0;
}

bool opt_trans_order_file(OptsHandler_ptr opts) { return get_trans_order_file(opts) != nullptr; }

bool set_traces_hiding_prefix(OptsHandler_ptr opts, const char* prefix) {
  return OptsHandler_set_option_value(opts, "traces_hiding_prefix", prefix);
}
const char* opt_traces_hiding_prefix(OptsHandler_ptr opts) {
  return OptsHandler_get_string_option_value(opts, "traces_hiding_prefix");
}
bool set_traces_regexp(OptsHandler_ptr opts, const char* regexp) {
  return OptsHandler_set_option_value(opts, "traces_regexp", regexp);
}
const char* opt_traces_regexp(OptsHandler_ptr opts) {
  return OptsHandler_get_string_option_value(opts, "traces_regexp");
}

bool set_pp_list(OptsHandler_ptr opts, const char* text, TarvoEnv_ptr env) {
  // Null or empty text clears the list, and there is nothing to filter.
  if (text == nullptr || *text == '\0') return OptsHandler_set_option_value(opts, "pp_list", "");
  // Filtering comes first because the option's trigger refuses a list with words that would be
  // dropped. "cpp nosuch" is therefore stored as "cpp" when only cpp is found, instead of being
  // rejected as a whole.
  char* kept = remove_non_existant_pps(opts, text, env);
  const bool ok = OptsHandler_set_option_value(opts, "pp_list", kept);
  MMfree(kept);
  return ok;
}
const char* get_pp_list(OptsHandler_ptr opts) {
  return OptsHandler_get_string_option_value(opts, "pp_list");
}

bool set_sat_solver(OptsHandler_ptr opts, const char* name) {
  return OptsHandler_set_option_value(opts, "sat_solver", name);
}
const char* get_sat_solver(OptsHandler_ptr opts) {
  return OptsHandler_get_string_option_value(opts, "sat_solver");
}

// Defines a setter that passes on the handler's success flag, and a getter. The option name is
// plain text, so the compiler does not notice a misspelt one.
#define INT_ACCESSORS(set_fn, get_fn, option)                                        \
  bool set_fn(OptsHandler_ptr opts, int n) {                                         \
    return OptsHandler_set_int_option_value(opts, option, n);                        \
  }                                                                                   \
  int get_fn(OptsHandler_ptr opts) { return OptsHandler_get_int_option_value(opts, option); }

// Kept apart from INT_ACCESSORS because just three of the integer options offer a reset.
#define INT_RESET(reset_fn, option) \
  bool reset_fn(OptsHandler_ptr opts) { return OptsHandler_reset_option_value(opts, option); }

// The first two options are registered with their own checks, so their setters deal with
// restricted values: 2, 8, 10 or 16 for the word format, and 1 to 65535 for the shown states.
INT_ACCESSORS(set_output_word_format, get_output_word_format, "output_word_format")
INT_ACCESSORS(set_shown_states_level, opt_shown_states_level, "shown_states")
INT_ACCESSORS(set_verbose_level, get_verbose_level, "verbose_level")
INT_ACCESSORS(set_default_trace_plugin, get_default_trace_plugin, "default_trace_plugin")
INT_ACCESSORS(set_conj_part_threshold, get_conj_part_threshold, "conj_part_threshold")
INT_RESET(reset_conj_part_threshold, "conj_part_threshold")
INT_ACCESSORS(set_image_cluster_size, get_image_cluster_size, "image_cluster_size")
INT_RESET(reset_image_cluster_size, "image_cluster_size")
INT_ACCESSORS(set_prop_no, get_prop_no, "prop_no")
INT_ACCESSORS(set_check_invar_bddbmc_heuristic_threshold,
              opt_check_invar_bddbmc_heuristic_threshold, "check_invar_bddbmc_threshold")
INT_ACCESSORS(opt_set_daggifier_counter_threshold, opt_get_daggifier_counter_threshold,
              "daggifier_counter_threshold")
INT_ACCESSORS(opt_set_daggifier_depth_threshold, opt_get_daggifier_depth_threshold,
              "daggifier_depth_threshold")
INT_ACCESSORS(set_default_simulation_steps, get_default_simulation_steps,
              "default_simulation_steps")
INT_RESET(reset_default_simulation_steps, "default_simulation_steps")

bool opt_verbose_level_eq(OptsHandler_ptr opts, int l) { return get_verbose_level(opts) == l; }
// Strictly greater: with verbose_level 1, a test against 0 holds and a test against 1 does not.
// Use the ge form to include the level itself.
bool opt_verbose_level_gt(OptsHandler_ptr opts, int l) { return get_verbose_level(opts) > l; }
bool opt_verbose_level_ge(OptsHandler_ptr opts, int l) { return get_verbose_level(opts) >= l; }
bool opt_verbose_level_lt(OptsHandler_ptr opts, int l) { return get_verbose_level(opts) < l; }
bool opt_verbose_level_le(OptsHandler_ptr opts, int l) { return get_verbose_level(opts) <= l; }

// The result of the set call is dropped, so a caller who must know whether the change took effect
// has to read the option back.
#define BOOL_SET(set_fn, option) \
  void set_fn(OptsHandler_ptr opts) { OptsHandler_set_bool_option_value(opts, option, true); }
#define BOOL_UNSET(unset_fn, option) \
  void unset_fn(OptsHandler_ptr opts) { OptsHandler_set_bool_option_value(opts, option, false); }
// Goes back to the registered default, which need not be false: for bdd_encode_word_bits the
// default is "1". Where this macro defines an unset function, it switches the option off only
// because the table's default there is "0"; changing that default changes what the unset function
// does.
#define BOOL_RESET(unset_fn, option) \
  void unset_fn(OptsHandler_ptr opts) { OptsHandler_reset_option_value(opts, option); }
#define BOOL_GET(get_fn, option) \
  bool get_fn(OptsHandler_ptr opts) { return OptsHandler_get_bool_option_value(opts, option); }
// The order of arguments is set, unset, get, option; swapping the first two compiles but reverses
// their meaning.
#define BOOL_ACCESSORS(set_fn, unset_fn, get_fn, option) \
  BOOL_SET(set_fn, option) BOOL_UNSET(unset_fn, option) BOOL_GET(get_fn, option)

// Two groups in this list need care. disable_syntactic_checks is a negative option, so
// opt_disable_syntactic_checks is the function that stores true. use_ansi_c_div_op has no function
// to set it, so these accessors can only switch it off from its default of "1".
BOOL_ACCESSORS(set_quiet_mode, unset_quiet_mode, opt_get_quiet_mode, "quiet_mode")
BOOL_ACCESSORS(set_backward_comp, unset_backward_comp, opt_backward_comp,
               "backward_compatibility")
BOOL_ACCESSORS(set_type_checking_warning_on, unset_type_checking_warning_on,
               opt_type_checking_warning_on, "type_checking_warning_on")
BOOL_ACCESSORS(set_check_fsm, unset_check_fsm, opt_check_fsm, "check_fsm")
BOOL_ACCESSORS(set_ignore_spec, unset_ignore_spec, opt_ignore_spec, "ignore_spec")
BOOL_ACCESSORS(set_ignore_compute, unset_ignore_compute, opt_ignore_compute, "ignore_compute")
BOOL_ACCESSORS(set_ignore_ltlspec, unset_ignore_ltlspec, opt_ignore_ltlspec, "ignore_ltlspec")
BOOL_ACCESSORS(set_ignore_pslspec, unset_ignore_pslspec, opt_ignore_pslspec, "ignore_pslspec")
BOOL_ACCESSORS(set_ignore_invar, unset_ignore_invar, opt_ignore_invar, "ignore_invar")
BOOL_ACCESSORS(set_forward_search, unset_forward_search, opt_forward_search, "forward_search")
BOOL_ACCESSORS(set_ltl_tableau_forward_search, unset_ltl_tableau_forward_search,
               opt_ltl_tableau_forward_search, "ltl_tableau_forward_search")
BOOL_ACCESSORS(set_use_reachable_states, unset_use_reachable_states, opt_use_reachable_states,
               "use_reachable_states")
BOOL_ACCESSORS(set_print_reachable, unset_print_reachable, opt_print_reachable,
               "print_reachable")
BOOL_ACCESSORS(set_reorder, unset_reorder, opt_reorder, "enable_reorder")
BOOL_ACCESSORS(set_dynamic_reorder, unset_dynamic_reorder, opt_dynamic_reorder,
               "dynamic_reorder")
BOOL_ACCESSORS(set_enable_sexp2bdd_caching, unset_enable_sexp2bdd_caching,
               opt_enable_sexp2bdd_caching, "enable_sexp2bdd_caching")
BOOL_ACCESSORS(set_batch, unset_batch, opt_batch, "batch")
BOOL_ACCESSORS(set_iwls95_preorder, unset_iwls95_preorder, opt_iwls95_preorder, "iwls95preorder")
BOOL_ACCESSORS(set_affinity, unset_affinity, opt_affinity, "affinity")
BOOL_ACCESSORS(set_append_clusters, unset_append_clusters, opt_append_clusters,
               "append_clusters")
BOOL_ACCESSORS(set_ignore_init_file, unset_ignore_init_file, opt_ignore_init_file,
               "ignore_init_file")
BOOL_ACCESSORS(set_ag_only, unset_ag_only, opt_ag_only, "ag_only_search")
BOOL_ACCESSORS(set_cone_of_influence, unset_cone_of_influence, opt_cone_of_influence,
               "cone_of_influence")
BOOL_ACCESSORS(set_list_properties, unset_list_properties, opt_list_properties,
               "list_properties")
BOOL_ACCESSORS(set_use_fair_states, unset_use_fair_states, opt_use_fair_states,
               "use_fair_states")
BOOL_ACCESSORS(set_counter_examples, unset_counter_examples, opt_counter_examples,
               "counter_examples")
BOOL_ACCESSORS(set_bdd_encoding_word_bits, unset_bdd_encoding_word_bits,
               opt_bdd_encoding_word_bits, "bdd_encode_word_bits")
BOOL_RESET(reset_bdd_encoding_word_bits, "bdd_encode_word_bits")
BOOL_ACCESSORS(set_on_failure_script_quits, unset_on_failure_script_quits,
               opt_on_failure_script_quits, "on_failure_script_quits")
BOOL_ACCESSORS(set_write_order_dumps_bits, unset_write_order_dumps_bits,
               opt_write_order_dumps_bits, "write_order_dumps_bits")
BOOL_UNSET(unset_use_ansi_c_div_op, "use_ansi_c_div_op")
BOOL_GET(opt_use_ansi_c_div_op, "use_ansi_c_div_op")
BOOL_ACCESSORS(set_symb_inlining, unset_symb_inlining, opt_symb_inlining, "sexp_inlining")
BOOL_ACCESSORS(set_rbc_inlining, unset_rbc_inlining, opt_rbc_inlining, "rbc_inlining")
BOOL_ACCESSORS(set_rbc_inlining_lazy, unset_rbc_inlining_lazy, opt_rbc_inlining_lazy,
               "rbc_inlining_lazy")
BOOL_ACCESSORS(set_show_defines_in_traces, unset_show_defines_in_traces,
               opt_show_defines_in_traces, "traces_show_defines")
BOOL_ACCESSORS(set_show_defines_with_next, unset_show_defines_with_next,
               opt_show_defines_with_next, "traces_show_defines_with_next")
BOOL_ACCESSORS(opt_enable_daggifier, opt_disable_daggifier, opt_is_daggifier_enabled,
               "daggifier_enabled")
BOOL_ACCESSORS(set_daggifier_statistics, unset_daggifier_statistics,
               opt_get_daggifier_statistics, "daggifier_statistics")
BOOL_ACCESSORS(set_use_coi_size_sorting, unset_use_coi_size_sorting, opt_use_coi_size_sorting,
               "use_coi_size_sorting")
BOOL_ACCESSORS(opt_disable_syntactic_checks, opt_enable_syntactic_checks,
               opt_syntactic_checks_disabled, "disable_syntactic_checks")
BOOL_ACCESSORS(set_keep_single_value_vars, unset_keep_single_value_vars,
               opt_keep_single_value_vars, "keep_single_value_vars")
BOOL_SET(set_ltl2smv_single_justice, "ltl2smv_single_justice")
BOOL_RESET(unset_ltl2smv_single_justice, "ltl2smv_single_justice")
BOOL_GET(opt_ltl2smv_single_justice, "ltl2smv_single_justice")
BOOL_SET(set_boolconv_uses_prednorm, "boolean_conversion_uses_predicate_normalization")
BOOL_RESET(unset_boolconv_uses_prednorm, "boolean_conversion_uses_predicate_normalization")
BOOL_GET(opt_boolconv_uses_prednorm, "boolean_conversion_uses_predicate_normalization")
BOOL_SET(set_expand_wordarrays, "expand_wordarrays")
BOOL_RESET(unset_expand_wordarrays, "expand_wordarrays")
BOOL_GET(opt_expand_wordarrays, "expand_wordarrays")

/* ---------------------------------------------------------- enum options */

#define ENUM_GET(get_fn, option) \
  int get_fn(OptsHandler_ptr opts) { return OptsHandler_get_enum_option_value(opts, option); }

bool set_reorder_method(OptsHandler_ptr opts, int method) {
  // Enum options are set by text, so the code is translated first: 4 is stored as "sift", and
  // get_reorder_method gives 4 again. An unknown code aborts in the translation, before the
  // handler is reached.
  return OptsHandler_set_enum_option_value(opts, "reorder_method",
                                           DynOrderTypeConvertToString(method));
}
ENUM_GET(get_reorder_method, "reorder_method")

bool set_partition_method(OptsHandler_ptr opts, int method) {
  // Code 1 goes to the handler as "Threshold". The code must be one of the table's, as enum_text
  // has no answer for others.
  return OptsHandler_set_enum_option_value(opts, "partition_method",
                                           ENUM_TEXT(kPartitionMethods, method));
}
ENUM_GET(get_partition_method, "partition_method")
bool set_monolithic(OptsHandler_ptr opts) { return set_partition_method(opts, 0); }
// The number is the code of "Threshold" in kPartitionMethods.
bool set_conj_partitioning(OptsHandler_ptr opts) { return set_partition_method(opts, 1); }
bool set_iwls95cp_partitioning(OptsHandler_ptr opts) { return set_partition_method(opts, 2); }
bool reset_partitioning_method(OptsHandler_ptr opts) {
  return OptsHandler_reset_option_value(opts, "partition_method");
}
// The table holds three codes, so exactly one of this test and the two after it is true for a
// stored method.
bool opt_monolithic(OptsHandler_ptr opts) { return get_partition_method(opts) == 0; }
bool opt_conj_partitioning(OptsHandler_ptr opts) { return get_partition_method(opts) == 1; }
bool opt_iwls95cp_partitioning(OptsHandler_ptr opts) { return get_partition_method(opts) == 2; }
// Writes the names of kPartitionMethods as fixed text and without a newline; a method added to the
// table has to be added here too.
void print_partition_method(FILE* out) { fputs("Monolithic, Threshold, Iwls95CP", out); }

// Takes the text rather than a code, so a word the user typed can be handed over directly; it is
// not looked up in enum_text first.
bool set_prop_print_method(OptsHandler_ptr opts, const char* text) {
  return OptsHandler_set_enum_option_value(opts, "prop_print_method", text);
}
bool reset_prop_print_method(OptsHandler_ptr opts) {
  return OptsHandler_reset_option_value(opts, "prop_print_method");
}
// Answers the code, so "name" reads back as 3 and the default "formula" as 0.
ENUM_GET(get_prop_print_method, "prop_print_method")

bool set_vars_order_type(OptsHandler_ptr opts, int type) {
  // For example, 3 is stored as "inputs_before_bi", which is also the default.
  return OptsHandler_set_enum_option_value(opts, "vars_order_type",
                                           ENUM_TEXT(kVarsOrderTypes, type));
}
ENUM_GET(get_vars_order_type, "vars_order_type")

bool set_bdd_static_order_heuristics(OptsHandler_ptr opts, int heuristics) {
  // Works as an on/off switch: 1 is stored as "basic" and 0 as "none".
  return OptsHandler_set_enum_option_value(opts, "bdd_static_order_heuristics",
                                           ENUM_TEXT(kStaticOrderHeuristics, heuristics));
}
ENUM_GET(get_bdd_static_order_heuristics, "bdd_static_order_heuristics")

bool set_rbc2cnf_algorithm(OptsHandler_ptr opts, int algorithm) {
  // Valid codes are 1 for "tseitin" and 2 for "sheridan".
  return OptsHandler_set_enum_option_value(opts, "rbc_rbc2cnf_algorithm",
                                           ENUM_TEXT(kRbc2CnfAlgorithms, algorithm));
}
// There is no state without an algorithm: unsetting goes back to the default, "sheridan".
bool unset_rbc2cnf_algorithm(OptsHandler_ptr opts) {
  return OptsHandler_reset_option_value(opts, "rbc_rbc2cnf_algorithm");
}
ENUM_GET(get_rbc2cnf_algorithm, "rbc_rbc2cnf_algorithm")

const char* opt_check_invar_strategy_to_string(int code) {
  // The answer is a constant from the table, so it must not be freed, and it stays valid for the
  // whole run. The code must be in the table.
  return ENUM_TEXT(kInvarStrategies, code);
}
const char* opt_check_invar_fb_heuristic_to_string(int code) {
  return ENUM_TEXT(kInvarFbHeuristics, code);
}
const char* opt_check_invar_bddbmc_heuristic_to_string(int code) {
  return ENUM_TEXT(kInvarBddBmcHeuristics, code);
}

// Uses one conversion function in both directions of use: the setter turns a code into the stored
// text, and the as-string function turns the code read back into text. With the strategy, code 2
// is stored as "forward-backward" and reported under the same name.
#define INVAR_ENUM(set_fn, get_fn, as_string_fn, to_string_fn, option)          \
  bool set_fn(OptsHandler_ptr opts, int code) {                                  \
    return OptsHandler_set_enum_option_value(opts, option, to_string_fn(code));  \
  }                                                                               \
  ENUM_GET(get_fn, option)                                                        \
  const char* as_string_fn(OptsHandler_ptr opts) { return to_string_fn(get_fn(opts)); }

// None of these three options has a trigger, so the strategy and its two heuristics can be set in
// any order and do not affect each other.
INVAR_ENUM(set_check_invar_strategy, opt_check_invar_strategy,
           opt_check_invar_strategy_as_string, opt_check_invar_strategy_to_string,
           "check_invar_strategy")
INVAR_ENUM(set_check_invar_fb_heuristic, opt_check_invar_fb_heuristic,
           opt_check_invar_fb_heuristic_as_string, opt_check_invar_fb_heuristic_to_string,
           "check_invar_forward_backward_heuristic")
INVAR_ENUM(set_check_invar_bddbmc_heuristic, opt_check_invar_bddbmc_heuristic,
           opt_check_invar_bddbmc_heuristic_as_string,
           opt_check_invar_bddbmc_heuristic_to_string, "check_invar_bddbmc_heuristic")

bool set_oreg_justice_emptiness_bdd_algorithm(OptsHandler_ptr opts, int algorithm) {
  // Code 0 stands for "EL_bwd" and 1 for "EL_fwd"; other codes are not allowed.
  return OptsHandler_set_enum_option_value(opts, "oreg_justice_emptiness_bdd_algorithm",
                                           ENUM_TEXT(kOregAlgorithms, algorithm));
}
// Returns to "EL_bwd", the default in the table.
bool reset_oreg_justice_emptiness_bdd_algorithm(OptsHandler_ptr opts) {
  return OptsHandler_reset_option_value(opts, "oreg_justice_emptiness_bdd_algorithm");
}
// The code it answers can be passed back to the setter, for instance to restore the algorithm
// after a temporary change.
ENUM_GET(get_oreg_justice_emptiness_bdd_algorithm, "oreg_justice_emptiness_bdd_algorithm")
