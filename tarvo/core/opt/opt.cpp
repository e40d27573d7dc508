// Core options: registration at package start and the typed accessors.
// Options are registered from one table so that names, kinds, defaults and
// visibility stay in one place.
#include "tarvo/core/opt/opt.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/opt/OptsHandler.h"

namespace {

// Keeps one options handler per environment and hides its string-keyed interface behind typed
// functions. Opt_Pkg_init creates the handler, stores it under this key, fills it from
// kCoreOptions and then attaches the script_file trigger; Opt_Pkg_deinit takes it out and destroys
// it. In between, callers fetch it with OptsHandler_of and pass it to the accessors, which name
// their option by the same string as its table row, so a renamed row needs its accessor changed
// too.
const char* const kOptsKey = "+,_opts_handler";

// Selects the register call in Opt_Pkg_init. It must also agree with the accessors: TEXT_ACCESSORS
// go with Generic rows, BOOL_ACCESSORS with Bool rows and the verbose level functions with an Int
// row.
enum class Kind { Generic, Bool, Int };

struct CoreOption {
  const char* name;
  Kind kind;
  // May be null only in Generic rows: the Bool branch reads its first character and the Int branch
  // hands it to atoi, and neither tests for null.
  const char* def;  // text default (Generic), "0"/"1" (Bool), decimal (Int)
  bool is_public;
};

// The core options registered so far, in registration order.
const CoreOption kCoreOptions[] = {
    {"open_path", Kind::Generic, nullptr, true},  // default computed at start
    {"program_name", Kind::Generic, "Tarvo", false},
    {"program_path", Kind::Generic, nullptr, false},
    {"input_file", Kind::Generic, nullptr, true},
    {"script_file", Kind::Generic, nullptr, false},
    {"quiet_mode", Kind::Bool, "0", false},
    {"verbose_level", Kind::Int, "0", true},
    {"batch", Kind::Bool, "1", false},
    {"ignore_init_file", Kind::Bool, "0", true},
    {"on_failure_script_quits", Kind::Bool, "0", true},
    {"traces_show_defines", Kind::Bool, "1", true},
    {"keep_single_value_vars", Kind::Bool, "0", true},
};

// Any action on script_file switches batch mode off.
bool opt_script_file_trigger(OptsHandler_ptr opts, const char*, const char*, Trigger_Action,
                             void*) {
  // The action is not looked at, so a reset of script_file also leaves batch false, although its
  // registered default is true.
  unset_batch(opts);
  return true;
}

}  // namespace

OptsHandler_ptr OptsHandler_of(TarvoEnv_ptr env) {
  return static_cast<OptsHandler_ptr>(TarvoEnv_get_value(env, kOptsKey));
}

void Opt_Pkg_init(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_create();
  TarvoEnv_set_value(env, kOptsKey, opts);
  for (const CoreOption& o : kCoreOptions) {
    switch (o.kind) {
      case Kind::Generic:
        // A null default alone does not lead here, since program_path, input_file and script_file
        // have one too and are registered with null. The string_view makes the comparison go by
        // content instead of by pointer.
        if (o.def == nullptr && std::string_view(o.name) == "open_path") {
          char* lib = CInit_TarvoObtainLibrary();
          // Puts the current directory ahead of the library directory: a library at /opt/lib gives
          // ".:/opt/lib".
          std::string path = std::string(".:") + lib;
          // The library string belongs to this code once returned; it can go now because path
          // holds its own copy.
          free(lib);
          OptsHandler_register_generic_option(opts, o.name, path.c_str(), o.is_public);
        } else {
          OptsHandler_register_generic_option(opts, o.name, o.def, o.is_public);
        }
        break;
      case Kind::Bool:
        // Just a leading '1' means true; other text registers false.
        OptsHandler_register_bool_option(opts, o.name, o.def[0] == '1', o.is_public);
        break;
      case Kind::Int:
        OptsHandler_register_int_option(opts, o.name, atoi(o.def), o.is_public);
        break;
    }
  }
  // Attached after the loop, when both script_file and batch, the option the trigger writes, are
  // registered.
  OptsHandler_add_option_trigger(opts, "script_file", opt_script_file_trigger, env);
}

void Opt_Pkg_deinit(TarvoEnv_ptr env) {
  // Removed from the environment before it is destroyed, so that the environment does not keep a
  // pointer to a freed handler.
  auto* opts = static_cast<OptsHandler_ptr>(TarvoEnv_remove_value(env, kOptsKey));
  if (opts != nullptr) OptsHandler_destroy(opts);
}

// Generates set_, reset_ and get_ functions for one text option. The set and reset forms pass on
// the handler's bool result, whereas the setters from BOOL_ACCESSORS return nothing.
#define TEXT_ACCESSORS(stem, option)                                                  \
  bool set_##stem(OptsHandler_ptr opts, const char* v) {                             \
    return OptsHandler_set_option_value(opts, option, v);                            \
  }                                                                                   \
  bool reset_##stem(OptsHandler_ptr opts) { return OptsHandler_reset_option_value(opts, option); } \
  const char* get_##stem(OptsHandler_ptr opts) {                                     \
    return OptsHandler_get_string_option_value(opts, option);                         \
  }

// The stem forms the C++ name and the string picks the option, so the two may differ: get_pgm_name
// reads "program_name".
TEXT_ACCESSORS(pgm_name, "program_name")
TEXT_ACCESSORS(pgm_path, "program_path")
TEXT_ACCESSORS(input_file, "input_file")
TEXT_ACCESSORS(script_file, "script_file")

#define BOOL_ACCESSORS(set_fn, unset_fn, get_fn, option)                              \
  void set_fn(OptsHandler_ptr opts) { OptsHandler_set_bool_option_value(opts, option, true); } \
  void unset_fn(OptsHandler_ptr opts) { OptsHandler_set_bool_option_value(opts, option, false); } \
  bool get_fn(OptsHandler_ptr opts) { return OptsHandler_get_bool_option_value(opts, option); }

BOOL_ACCESSORS(set_quiet_mode, unset_quiet_mode, opt_get_quiet_mode, "quiet_mode")
BOOL_ACCESSORS(set_batch, unset_batch, opt_batch, "batch")
BOOL_ACCESSORS(set_ignore_init_file, unset_ignore_init_file, opt_ignore_init_file,
               "ignore_init_file")
BOOL_ACCESSORS(set_on_failure_script_quits, unset_on_failure_script_quits,
               opt_on_failure_script_quits, "on_failure_script_quits")
BOOL_ACCESSORS(set_keep_single_value_vars, unset_keep_single_value_vars,
               opt_keep_single_value_vars, "keep_single_value_vars")
BOOL_ACCESSORS(set_show_defines_in_traces, unset_show_defines_in_traces,
               opt_show_defines_in_traces, "traces_show_defines")

bool set_verbose_level(OptsHandler_ptr opts, int level) {
  return OptsHandler_set_int_option_value(opts, "verbose_level", level);
}
int get_verbose_level(OptsHandler_ptr opts) {
  return OptsHandler_get_int_option_value(opts, "verbose_level");
}
bool opt_verbose_level_eq(OptsHandler_ptr opts, int l) { return get_verbose_level(opts) == l; }
// The stored level is the left operand: with level 2 stored, gt is false for l = 2 and true for l
// = 1. The option is read afresh on each call.
bool opt_verbose_level_gt(OptsHandler_ptr opts, int l) { return get_verbose_level(opts) > l; }
bool opt_verbose_level_ge(OptsHandler_ptr opts, int l) { return get_verbose_level(opts) >= l; }
bool opt_verbose_level_lt(OptsHandler_ptr opts, int l) { return get_verbose_level(opts) < l; }
bool opt_verbose_level_le(OptsHandler_ptr opts, int l) { return get_verbose_level(opts) <= l; }
