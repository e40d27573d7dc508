// Command-line options: a process-wide registry of the words the command line
// accepts (each sets an option or calls a function), the walk over argv with
// its dependency and conflict checks, and the usage text.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/cinitData.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

// A command-line option record. Exactly one of `callback` and `bound` is
// set. `requires_opt` and the conflicts are names interned in the
// registry's string manager.
struct CmdLineOption {
  // Also the registry key once interned, leading dash included, as in "-bmc".
  std::string name;
  std::string usage;
  // Shown in the usage text only; whether an argument is consumed depends on has_parameter.
  std::string parameter;  // empty: takes no argument
  bool has_parameter = false;
  TarvoCore_cmd_line_callback callback = nullptr;
  // If it names a boolean option, giving the word sets the opposite of that option's default;
  // otherwise the argument becomes its value.
  std::string bound;  // options-handler option, when no callback
  // False keeps the option out of the usage text; the command line accepts it all the same.
  bool is_public = true;
  // The option still takes effect, and a warning follows once it has been applied.
  bool deprecated = false;
  // Null when nothing is required. Being interned, it can be compared with the given options by
  // pointer.
  string_ptr requires_opt = nullptr;
  // The list belongs to the record, while the names in it belong to the string manager. add_option
  // creates it even when there are no conflicts, so readers can take its size without a null test.
  Olist_ptr conflicts = nullptr;  // without duplicates
};

// Takes a void pointer so that it can be handed to the core data, which stores the records without
// knowing their type.
void free_option(void* record) {
  auto* o = static_cast<CmdLineOption*>(record);
  if (o->conflicts != nullptr) Olist_destroy(o->conflicts);
  delete o;
}

// Keys, conflicts and requirements all go through here, which is what allows the rest of the code
// to compare names as pointers.
string_ptr intern(const char* name) { return UStringMgr_find_string(TarvoCore_get_cmd_line_strings(), name); }
const char* text_of(string_ptr s) { return UStringMgr_get_string_text(s); }

// The registry of the core data: interned name -> record.
hash_ptr registry() {
  // Set on each access, before the table is handed out, so the core data has the matching free
  // function whenever records can exist.
  TarvoCore_set_cmd_line_option_free_fun(free_option);
  return TarvoCore_get_cmd_line_options();
}

// Registering a name again replaces its record.
void add_option(CmdLineOption* o, const char* requires_opt, const char* conflicts) {
  // Takes over the record, which from here on is freed through the registry.
  if (requires_opt != nullptr) o->requires_opt = intern(requires_opt);
  o->conflicts = Olist_create();
  if (conflicts != nullptr) {
    const char* p = conflicts;
    while (*p != '\0') {
      while (*p == ' ') ++p;
      const char* b = p;
      while (*p != '\0' && *p != ' ') ++p;
      // Trailing blanks leave an empty word at the end, which is dropped here. "-thresh -iwls95
      // -cp" gives three names.
      if (p > b) {
        string_ptr n = intern(std::string(b, p).c_str());
        // A repeated name would be printed twice in the usage and in the conflict message.
        if (!Olist_contains(o->conflicts, n)) Olist_append(o->conflicts, n);
      }
    }
  }
  string_ptr key = intern(o->name.c_str());
  hash_ptr table = registry();
  // Between this free and the insertion the table still points to the old record, so nothing may
  // look the name up in between.
  if (auto* old = static_cast<CmdLineOption*>(find_assoc(table, key))) free_option(old);
  insert_assoc(table, key, o);
}

// Prints text wrapped at column 70 with the given indentation: breaks only
// at blanks, collapses runs of blanks and empty lines.
void print_wrapped(FILE* out, const std::string& text, int indent) {
  for (int i = 0; i < indent; ++i) fputc(' ', out);
  // column is the indentation plus the characters printed on the line, blanks not included; count
  // is those characters alone and shows whether the line has any text yet.
  int column = indent, count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char d = i + 1 < text.size() ? text[i + 1] : '\0';
    // The indentation of a new line is put off until there is a further character to handle, so a
    // break does not leave an indented empty line behind.
    if (column == 0) {
      for (int k = 0; k < indent; ++k) fputc(' ', out);
      column = indent;
    }
    if (c == '\n') {
      // Of several newlines in a row only the last one breaks the line: in "a", two newlines, "b",
      // the first is skipped because another follows.
      if (d != '\0' && d != '\n') {
        fputc('\n', out);
        column = count = 0;
      }
    } else if (c == ' ') {
      // Prints only the last blank of a run, and none at the end of the text or at the start of a
      // line. Callers can thus append a blank after each name in a list without trimming the last.
      if (d != '\0' && d != ' ' && count > 0) {
        fputc(' ', out);
        // Tested at blanks only, so a word longer than the line is never split.
        if (column >= 70) {
          fputc('\n', out);
          column = count = 0;
        }
      }
    } else {
      fputc(c, out);
      ++column;
      ++count;
    }
  }
  if (text.empty() || text.back() != '\n') fputc('\n', out);
}

std::string format1(const char* fmt, const std::string& a) {
  // The format must hold exactly one %s. A result longer than 1023 characters is cut off, still
  // terminated.
  char buf[1024];
  snprintf(buf, sizeof buf, fmt, a.c_str());
  return buf;
}

}  // namespace

// Frees every record and the registry (the names stay interned until the
// core data goes).
void cinit_free_cmd_line_options(void) {
  hash_ptr table = TarvoCore_get_cmd_line_options();
  st_generator* gen = nullptr;
  void* key = nullptr;
  void* record = nullptr;
  // The records are freed by hand while the table is walked, then the table itself; the walk reads
  // only the table's own entries, not the freed records.
  st_foreach_item(table, gen, &key, &record) free_option(record);
  free_assoc(table);
  // Makes the core data drop its pointer to the table just freed, so that a later release of the
  // core data does not meet it again.
  TarvoCore_forget_cmd_line_options();
}

void TarvoCore_add_env_command_line_option(const char* name, const char* usage,
                                           const char* parameter, const char* bound_option,
                                           bool is_public, bool deprecated, const char* requires_opt,
                                           const char* conflicts) {
  // The texts are copied into the record, so callers may pass temporaries, as
  // TarvoCore_init_cmd_options does with its usage strings.
  auto* o = new CmdLineOption();
  o->name = name;
  o->usage = usage != nullptr ? usage : "";
  // Null means no argument; an empty text would still make the option consume the next word.
  o->has_parameter = parameter != nullptr;
  if (parameter != nullptr) o->parameter = parameter;
  if (bound_option != nullptr) o->bound = bound_option;
  o->is_public = is_public;
  o->deprecated = deprecated;
  add_option(o, requires_opt, conflicts);
}

void TarvoCore_add_command_line_option(const char* name, const char* usage,
                                       const char* parameter, TarvoCore_cmd_line_callback fn,
                                       bool is_public, bool deprecated, const char* requires_opt,
                                       const char* conflicts) {
  // Same record as for a bound option, but with the callback set and bound left empty; the parser
  // tests the callback first.
  auto* o = new CmdLineOption();
  o->name = name;
  o->usage = usage != nullptr ? usage : "";
  o->has_parameter = parameter != nullptr;
  if (parameter != nullptr) o->parameter = parameter;
  o->callback = fn;
  o->is_public = is_public;
  o->deprecated = deprecated;
  add_option(o, requires_opt, conflicts);
}

/* ---------------------------------------------- callbacks of the core */

bool tarvo_core_set_pre(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr) {
  // Puts the new names in front of the list so far: with "m4" stored, the argument "cpp" gives
  // "cpp m4". An empty or null list is replaced without adding a blank.
  if (arg == nullptr) return false;
  const char* old = get_pp_list(opts);
  const std::string value =
      old == nullptr || *old == '\0' ? std::string(arg) : std::string(arg) + " " + old;
  return OptsHandler_set_option_value(opts, "pp_list", value.c_str());
}

namespace {

bool set_on_off(OptsHandler_ptr opts, const char* arg, const char* option) {
  // Accepts exactly "on" and "off" in lower case. Any other word returns false, which the parser
  // reports as a value that cannot be set before it stops with -1.
  if (arg == nullptr) return false;
  if (strcmp(arg, "off") == 0) return OptsHandler_set_bool_option_value(opts, option, false);
  if (strcmp(arg, "on") == 0) return OptsHandler_set_bool_option_value(opts, option, true);
  return false;
}

}  // namespace

bool tarvo_core_check_sin_fun(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr) {
  return set_on_off(opts, arg, "sexp_inlining");
}

bool tarvo_core_check_rbc_fun(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr) {
  return set_on_off(opts, arg, "rbc_inlining");
}

bool tarvo_core_set_mono_partition(OptsHandler_ptr opts, const char*, TarvoEnv_ptr) {
  return set_monolithic(opts);
}

bool tarvo_core_set_thresh_partition(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr) {
  // Both settings are tried before the results are combined, so the partitioning method is changed
  // even if the threshold is refused. The parser then stops with an error anyway.
  const bool method = set_conj_partitioning(opts);
  const bool threshold = OptsHandler_set_option_value(opts, "conj_part_threshold", arg);
  return method && threshold;
}

bool tarvo_core_set_iwls95_partition(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr) {
  // As for the threshold, the method is set first and stays set if the cluster size is refused.
  const bool method = set_iwls95cp_partitioning(opts);
  const bool size = OptsHandler_set_option_value(opts, "image_cluster_size", arg);
  return method && size;
}

bool tarvo_core_set_cpp(OptsHandler_ptr opts, const char*, TarvoEnv_ptr env) {
  // Adds "cpp" in front of the names already stored, so "-pre m4 -cpp" ends with "cpp m4".
  const char* old = get_pp_list(opts);
  const std::string value =
      old == nullptr || *old == '\0' ? std::string("cpp") : std::string("cpp ") + old;
  set_pp_list(opts, value.c_str(), env);
  return true;
}

bool tarvo_core_set_dp(OptsHandler_ptr, const char*, TarvoEnv_ptr env) {
  StreamMgr_print_error(StreamMgr_of(env),
                        "WARNING: Disjunctive partitioning is no longer supported.\n");
  // The false result turns the option into an error: after this message the parser adds that the
  // option cannot be used and returns -1.
  return false;
}

// The word is accepted without effect because the forward search is the default. It stays
// registered so that giving it together with -df is reported as a conflict.
bool core_data_set_fs(OptsHandler_ptr, const char*, TarvoEnv_ptr) { return true; }

namespace {

// One row of the core command-line table: exactly one of `bound` and
// `callback` is set.
struct CoreCmdLineOption {
  // Looked up by formatted_usage when the row has no usage of its own.
  const char* name;
  const char* parameter;
  // In a row without a parameter this has to name a boolean option, since the parser then has no
  // value to pass on.
  const char* bound;
  TarvoCore_cmd_line_callback callback;
  bool is_public;
  bool deprecated;
  const char* requires_opt;
  // Names separated by blanks. The core rows list a conflict on both sides, as -f and -df do, so
  // it is found whichever of the two comes first.
  const char* conflicts;
  // Null sends the row to formatted_usage, which has to know the name.
  const char* usage;  // usages that need formatting are filled in below
};

// Rows bound to a boolean option flip its default rather than switch it on. That is why -int is
// bound to "batch", -dcx to "counter_examples" and -noaffinity to "affinity": options that are on
// by default are turned off by the word. The order of the rows does not matter for the usage text,
// which is sorted.
const CoreCmdLineOption kCoreCmdLine[] = {
    {"-s", nullptr, "ignore_init_file", nullptr, true, false, nullptr, nullptr, nullptr},
    {"-old_div_op", nullptr, "use_ansi_c_div_op", nullptr, true, false, nullptr, nullptr,
     "enables the old semantics of \"/\" and \"mod\" operations instead of ANSI C semantics"},
    {"-m", "method", "reorder_method", nullptr, true, false, nullptr, nullptr,
     "sets the variable ordering method to \"method\". Reordering will be activated"},
    {"-ojeba", "str", "oreg_justice_emptiness_bdd_algorithm", nullptr, true, false, nullptr,
     nullptr, nullptr},
    {"-pre", "pp_list", nullptr, tarvo_core_set_pre, true, false, nullptr, nullptr, nullptr},
    {"-sat_solver", "str", "sat_solver", nullptr, true, false, nullptr, nullptr, nullptr},
    {"-sin", "on|off", nullptr, tarvo_core_check_sin_fun, true, false, nullptr, nullptr,
     "enables (on) or disables sexp inlining (default is off)"},
    {"-rin", "on|off", nullptr, tarvo_core_check_rbc_fun, true, false, nullptr, nullptr,
     "enables (on) or disables rbc inlining (default is on)"},
    {"-mono", nullptr, nullptr, tarvo_core_set_mono_partition, true, false, nullptr,
     "-thresh -iwls95 -cp", "enables monolithic transition relation"},
    {"-iwls95", "cp_t", nullptr, tarvo_core_set_iwls95_partition, true, false, nullptr,
     "-thresh -mono -cp", "enables Iwls95 conjunctive partitioning and sets"},
    {"-thresh", "cp_t", nullptr, tarvo_core_set_thresh_partition, true, false, nullptr,
     "-iwls95 -mono -cp",
     "conjunctive partitioning with threshold of each partition set to \"cp_t\" (DEFAULT, "
     "with cp_t=1000)"},
    {"-cp", "cp_t", nullptr, tarvo_core_set_thresh_partition, true, true, nullptr,
     "-iwls95 -mono -thresh",
     "conjunctive partitioning with threshold of each partition set to \"cp_t\" (DEFAULT, "
     "with cp_t=1000). Use -thresh instead of this."},
    {"-cpp", nullptr, nullptr, tarvo_core_set_cpp, true, true, nullptr, nullptr,
     "runs preprocessor on SMV files before any specified with -pre. Environment variable "
     "'CPP' can be used to specify a different preprocessor. "},
    {"-r", nullptr, "print_reachable", nullptr, true, false, nullptr, nullptr,
     "enables printing of reachable states"},
    {"-f", nullptr, nullptr, core_data_set_fs, true, true, nullptr, "-df",
     "computes the reachable states (forward search) (default)"},
    {"-df", nullptr, "forward_search", nullptr, true, false, nullptr, "-f",
     "disables the computation of reachable states"},
    {"-dp", nullptr, nullptr, tarvo_core_set_dp, false, true, nullptr, nullptr, "UNSUPPORTED"},
    {"-old", nullptr, "backward_compatibility", nullptr, true, false, nullptr, nullptr,
     "keeps backward compatibility with older versions of Tarvo"},
    {"-ctt", nullptr, "check_fsm", nullptr, true, false, nullptr, nullptr,
     "enables checking for the totality of the transition relation"},
    {"-lp", nullptr, "list_properties", nullptr, true, false, nullptr, nullptr,
     "lists all properties in SMV model"},
    {"-n", "idx", "prop_no", nullptr, true, false, nullptr, nullptr,
     "specifies which property of SMV model should be checked"},
    {"-is", nullptr, "ignore_spec", nullptr, true, false, nullptr, nullptr,
     "does not check SPEC"},
    {"-ic", nullptr, "ignore_compute", nullptr, true, false, nullptr, nullptr,
     "does not check COMPUTE"},
    {"-ils", nullptr, "ignore_ltlspec", nullptr, true, false, nullptr, nullptr,
     "does not check LTLSPEC"},
    {"-ips", nullptr, "ignore_pslspec", nullptr, true, false, nullptr, nullptr,
     "does not check PSLSPEC"},
    {"-ii", nullptr, "ignore_invar", nullptr, true, false, nullptr, nullptr,
     "does not check INVARSPEC"},
    {"-flt", nullptr, "ltl_tableau_forward_search", nullptr, true, false, nullptr, nullptr,
     "computes the reachable states also for the LTL Tableau"},
    {"-i", "iv_file", "input_order_file", nullptr, true, false, nullptr, nullptr,
     "reads order of variables from file \"iv_file\""},
    {"-o", "ov_file", "output_order_file", nullptr, true, false, nullptr, nullptr,
     "prints order of variablesto file \"ov_file\""},
    {"-t", "tv_file", "trans_order_file", nullptr, true, false, nullptr, nullptr,
     "reads order of vars for clustering from file \"tv_file\""},
    {"-AG", nullptr, "ag_only_search", nullptr, true, false, nullptr, nullptr,
     "enables AG only search"},
    {"-reorder", nullptr, "enable_reorder", nullptr, true, false, nullptr, nullptr,
     "enables reordering of variables before exiting"},
    {"-dynamic", nullptr, "dynamic_reorder", nullptr, true, false, nullptr, nullptr,
     "enables dynamic reordering of variables"},
    {"-disable_sexp2bdd_caching", nullptr, "enable_sexp2bdd_caching", nullptr, true, false,
     nullptr, nullptr, "disables caching of expressionsevaluation to BDD"},
    {"-bdd_soh", "heuristics", "bdd_static_order_heuristics", nullptr, true, false, nullptr,
     nullptr, "sets the static variable ordering heuristics to \"heuristics\""},
    {"-coi", nullptr, "cone_of_influence", nullptr, true, false, nullptr, nullptr,
     "enables cone of influence reduction"},
    {"-noaffinity", nullptr, "affinity", nullptr, true, false, nullptr, nullptr,
     "disables affinity clustering"},
    {"-iwl95preorder", nullptr, "iwls95preorder", nullptr, true, false, nullptr, nullptr,
     "enables iwls95 preordering"},
    {"-ofm", "fn_file", "output_flatten_model_file", nullptr, true, false, nullptr, nullptr,
     "prints flattened model to file \"fn_file\""},
    {"-disable_daggifier", nullptr, "daggifier_enabled", nullptr, true, false, nullptr, nullptr,
     "disables the SMV model dumper daggifier"},
    {"-obm", "bn_file", "output_boolean_model_file", nullptr, true, false, nullptr, nullptr,
     "prints boolean model to file \"bn_file\""},
    {"-bmc_length", "k", "bmc_length", nullptr, true, false, "-bmc", nullptr,
     "sets bmc_length variable, used by BMC"},
    {"-bmc", nullptr, "bmc_mode", nullptr, true, false, nullptr, nullptr,
     "enables BMC instead of BDD model checking"},
    {"-int", nullptr, "batch", nullptr, true, false, nullptr, nullptr,
     "enables interactive mode"},
    {"-dcx", nullptr, "counter_examples", nullptr, true, false, nullptr, nullptr,
     "disables computation of counter-examples"},
    {"-load", "sc_file", "script_file", nullptr, true, true, nullptr, "-source",
     "executes Tarvo commands from file"},
    {"-source", "sc_file", "script_file", nullptr, true, false, nullptr, "-load",
     "executes Tarvo commands from file"},
    {"-quiet", nullptr, "quiet_mode", nullptr, false, false, nullptr, nullptr, "Quiet mode"},
    {"-v", "vl", "verbose_level", nullptr, true, false, nullptr, nullptr,
     "sets verbose level to \"vl\""},
    {"-disable_syntactic_checks", nullptr, "disable_syntactic_checks", nullptr, true, false,
     nullptr, nullptr,
     "Skips some correctness checks over the input model. Warning: when using this option, "
     "the input model MUST be correct, otherwise the tool may crash"},
    {"-keep_single_value_vars", nullptr, "keep_single_value_vars", nullptr, true, false, nullptr,
     nullptr,
     "Does not convert variables that have only one single possible value into constant "
     "DEFINEs"},
    {"-boolean_conversion_uses_predicate_normalization", nullptr,
     "boolean_conversion_uses_predicate_normalization", nullptr, true, false, nullptr, nullptr,
     "Enables predicate normalization during boolean conversion"},
};

// The usages that name the library directory, the pre-processors and the
// available algorithms and solvers.
std::string formatted_usage(TarvoEnv_ptr env, const char* name) {
  // Serves the four rows without a usage text. A name not tested below falls through to the text
  // about SAT solvers, so another row with a null usage needs a branch of its own.
  const std::string n(name);
  if (n == "-s") {
    const char* rc = TarvoCore_get_tool_rc_file_name();
    char* lib = CInit_TarvoObtainLibrary();
    std::string text = std::string("does not read any initialization file (") + lib +
                       "/master" + rc + ", ~/" + rc + ") (default in batch mode)";
    // The library path is handed over to this function, which frees it once it has been copied
    // into the text.
    MMfree(lib);
    return text;
  }
  if (n == "-ojeba") {
    return "sets the algorthim used for BDD-based language emptiness of Buchi fair transition "
           "systems (default is EL_bwd). The available algorthims are: EL_fwd, EL_bwd";
  }
  if (n == "-pre") {
    std::string text =
        "defines a space-separated list of pre-processors to run (in the order given) on the "
        "input file. The list must be in double quotes if there is more than one "
        "pre-processor named.\n";
    // The list is fixed when the options are registered: a pre-processor added later does not show
    // up in this text.
    if (get_preprocessors_num(env) > 0) {
      char* names = get_preprocessor_names(env);
      text += std::string("The available preprocessors are: ") + names;
      MMfree(names);
    } else {
      text += "Warning: there are no available preprocessors";
    }
    return text;
  }
  // -sat_solver
  char* solvers = Sat_GetAvailableSolversString();
  std::string text =
      std::string("sets the sat_solver variable, used by BMC. The available SAT solvers are: ") +
      solvers;
  // Freed here after copying, like the library path and the pre-processor names above.
  MMfree(solvers);
  return text;
}

}  // namespace

void TarvoCore_init_cmd_options(TarvoEnv_ptr env) {
  for (const CoreCmdLineOption& o : kCoreCmdLine) {
    // Lives until the end of this turn, which is long enough because the registering functions
    // copy the text.
    const std::string usage = o.usage != nullptr ? std::string(o.usage) : formatted_usage(env, o.name);
    // A row with a callback is registered by it, even if it also named a bound option; otherwise
    // the bound name is used.
    if (o.callback != nullptr) {
      TarvoCore_add_command_line_option(o.name, usage.c_str(), o.parameter, o.callback,
                                        o.is_public, o.deprecated, o.requires_opt, o.conflicts);
    } else {
      TarvoCore_add_env_command_line_option(o.name, usage.c_str(), o.parameter, o.bound,
                                            o.is_public, o.deprecated, o.requires_opt,
                                            o.conflicts);
    }
  }
}

void TarvoCore_print_usage(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  // Everything goes to the error stream, the banner included, so standard output stays free of it.
  FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
  if (!opt_get_quiet_mode(opts)) {
    TarvoCore_banner_fun banner = TarvoCore_get_banner_print_fun();
    if (banner != nullptr) banner(err);
  }
  fprintf(err, "Usage:  %s [-h | -help] [options]* [input_file]\n", TarvoCore_get_tool_name());
  fprintf(err, "   -h | -help\n");
  print_wrapped(err, "prints out current message", 6);
  std::vector<const CmdLineOption*> shown;
  {
    st_generator* gen = nullptr;
    void* key = nullptr;
    void* record = nullptr;
    st_foreach_item(registry(), gen, &key, &record) {
      auto* o = static_cast<const CmdLineOption*>(record);
      // Hidden options such as -quiet are left out here, though the parser accepts them.
      if (o->is_public) shown.push_back(o);
    }
  }
  // The table's order is its hashing's: sort by name, then by the exact
  // bytes, so that names equal but for case keep one order.
  std::sort(shown.begin(), shown.end(), [](const CmdLineOption* a, const CmdLineOption* b) {
    // Case is ignored first, so "-AG" comes before "-bmc" and next to other names in a. The exact
    // comparison decides only between names that differ in case alone.
    const int c = Utils_strcasecmp(a->name.c_str(), b->name.c_str());
    return c != 0 ? c < 0 : a->name < b->name;
  });
  for (const CmdLineOption* o : shown) {
    // The name is printed with its parameter, for example "-n idx", at indentation 3; the usage
    // and its notes follow at 6.
    print_wrapped(err, o->has_parameter ? o->name + " " + o->parameter : o->name, 3);
    print_wrapped(err, o->usage, 6);
    if (o->requires_opt != nullptr) {
      print_wrapped(err, format1("NOTE: Requires option \"%s\"", text_of(o->requires_opt)), 6);
    }
    if (Olist_get_size(o->conflicts) > 0) {
      std::string names;
      // Every name gets a blank after it, and print_wrapped drops the last one. For -mono the note
      // reads: Incompatible with options -thresh -iwls95 -cp.
      OLIST_FOREACH(o->conflicts, it) names += std::string(text_of(static_cast<string_ptr>(Oiter_element(it)))) + " ";
      std::string text = std::string("NOTE: Incompatible with option") +
                         (Olist_get_size(o->conflicts) > 1 ? "s" : "") + " " + names;
      print_wrapped(err, text, 6);
    }
    if (o->deprecated) print_wrapped(err, format1("WARNING: option \"%s\" is deprecated", o->name), 6);
  }
  fprintf(err, "   input-file\n");
  print_wrapped(err, "the file both the model and the spec were read from", 6);
}

// Works in two passes. The first applies each option as it is met, so an error found later does
// not undo the earlier ones. The second checks conflicts and requirements once all words are
// known, which makes the order of the options irrelevant to those checks.
int TarvoCore_parse_command_line(TarvoEnv_ptr env, int argc, char** argv) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  int status = 0;
  // The options given, in order, as interned names.
  std::vector<string_ptr> given;
  auto was_given = [&](string_ptr n) { return std::find(given.begin(), given.end(), n) != given.end(); };
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // Stops at once, whatever follows. TarvoCore_main uses the 2 as the exit status.
    if (word == "-help" || word == "-h") {
      TarvoCore_print_usage(env);
      return 2;
    }
    // Only the last word can be the input file. In "m.smv -bmc" the file name is looked up as an
    // option and refused as unknown.
    if (i == argc - 1 && word[0] != '-') {
      set_input_file(opts, argv[i]);
      break;
    }
    string_ptr key = intern(argv[i]);
    if (was_given(key)) {
      StreamMgr_print_error(streams,
                            "Warning: Option \"%s\" given more than once.\nWarning: Only the "
                            "first occurrence will be taken into account\n",
                            argv[i]);
      continue;
    }
    auto* record = static_cast<const CmdLineOption*>(find_assoc(registry(), key));
    if (record == nullptr) {
      StreamMgr_print_error(streams, "The command line option \"%s\" is unknown\n", argv[i]);
      return -1;
    }
    const CmdLineOption& o = *record;
    // Only names with a record get in, so the second pass can use its lookups without a null test.
    given.push_back(key);
    const char* arg = nullptr;
    if (o.has_parameter) {
      if (i + 1 >= argc) {
        StreamMgr_print_error(streams, "The \"%s\" command line option requires an argument.\n",
                              argv[i]);
        return -1;
      }
      // Moves the index past the argument, so it is neither read as an option nor taken for the
      // input file. With "-n 3" as the whole command line, 3 goes to -n and the loop ends.
      arg = argv[++i];
    }
    if (o.callback != nullptr) {
      // A callback returns false to refuse the option. The message depends on whether there was an
      // argument to quote.
      if (!o.callback(opts, arg, env)) {
        if (arg != nullptr) {
          StreamMgr_print_error(streams, "Cannot set value \"%s\" to option \"%s\"\n", arg,
                                word.c_str());
        } else {
          StreamMgr_print_error(streams, "Cannot use option \"%s\"\n", word.c_str());
        }
        return -1;
      }
    } else if (OptsHandler_is_option_registered(opts, o.bound.c_str()) &&
               OptsHandler_is_bool_option(opts, o.bound.c_str())) {
      // The new value is computed from the default and not from the current value, so the result
      // does not depend on what was set before.
      bool def = OptsHandler_get_bool_option_default_value(opts, o.bound.c_str());
      if (!OptsHandler_set_bool_option_value(opts, o.bound.c_str(), !def)) {
        StreamMgr_print_error(streams, "An error occurred with option \"%s\"\n", word.c_str());
        // Unlike the other errors in this loop, this one lets the walk continue, and the -1 is
        // returned at the end.
        status = -1;
      }
    } else if (!OptsHandler_set_option_value(opts, o.bound.c_str(), arg)) {
      StreamMgr_print_error(streams, "Cannot set value \"%s\" to option \"%s\"\n",
                            arg != nullptr ? arg : "", word.c_str());
      return -1;
    }
    // Reached only after the option was applied; the warning does not change the status.
    if (o.deprecated) StreamMgr_print_error(streams, "Warning: %s is deprecated\n", word.c_str());
  }

  // Options already reported as the other side of a conflict. They are skipped in their own turn,
  // so a pair is reported once: for "-mono -cp", -mono reports -cp, and -cp then stays silent.
  std::vector<string_ptr> named;
  FILE* err = StreamMgr_get_error_stream(streams);
  for (string_ptr name : given) {
    const auto& o = *static_cast<const CmdLineOption*>(find_assoc(registry(), name));
    if (Olist_get_size(o.conflicts) > 0 && std::find(named.begin(), named.end(), name) == named.end()) {
      std::vector<string_ptr> hit;
      OLIST_FOREACH(o.conflicts, it) {
        auto c = static_cast<string_ptr>(Oiter_element(it));
        // Of the conflicts on record only those really given are reported.
        if (was_given(c)) hit.push_back(c);
      }
      if (!hit.empty()) {
        std::string names;
        for (string_ptr c : hit) names += std::string(text_of(c)) + " ";
        std::string text = std::string("Option ") + text_of(name) + " cannot be used with option" +
                           (hit.size() > 1 ? "s" : "") + " " + names;
        print_wrapped(err, text, 0);
        // All the reported names are noted together, so "-mono -thresh -cp" gives one message
        // naming the two others and none from -thresh or -cp.
        named.insert(named.end(), hit.begin(), hit.end());
        status = -1;
      }
    }
    // Checked even for an option skipped above. "-bmc_length 5" alone fails here, while
    // "-bmc_length 5 -bmc" passes although -bmc comes second.
    if (o.requires_opt != nullptr && !was_given(o.requires_opt)) {
      StreamMgr_print_error(streams, "Option \"%s\" requires option \"%s\"\n", text_of(name),
                            text_of(o.requires_opt));
      status = -1;
    }
  }
  // The second pass does not stop at its first finding, so the user sees every conflict and
  // missing requirement before the -1 is returned.
  return status;
}
