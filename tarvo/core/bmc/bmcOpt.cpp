// The options of bounded model checking: one table drives registration
// (order, kind, default, visibility, check and value functions); the
// accessors read and write through the options handler, so every set runs
// the option's check. bmc_length and bmc_loopback are checked against each
// other: a length must leave the current loopback valid and vice versa.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Registers the bounded model checking options and gives typed access to them. A value set through
// an accessor goes to the options handler, which holds all the state; the check functions
// registered here judge it, and the get functions turn its text into the option's value. The
// length and loopback checks each read the other option's stored value and meet in one
// compatibility test. Registration has to come before any accessor is used, and a marker option
// makes repeating it harmless.
constexpr const char* kMarker = "__bmc_opt_initialized__";
constexpr const char* kLength = "bmc_length";
constexpr const char* kLoopback = "bmc_loopback";
constexpr const char* kInvarAlg = "bmc_invar_alg";
constexpr const char* kIncInvarAlg = "bmc_inc_invar_alg";

const char* const kInvarAlgs[] = {"classic", "een-sorensson"};
const char* const kIncInvarAlgs[] = {"dual", "zigzag", "falsification"};

// With no environment, or one without a stream manager, the message goes to stderr. The format
// attribute lets the compiler check the arguments against the format string.
__attribute__((format(printf, 2, 3))) void print_error(void* env, const char* fmt, ...) {
  StreamMgr_ptr streams = env != nullptr ? StreamMgr_of((TarvoEnv_ptr)env) : nullptr;
  FILE* out = streams != nullptr ? StreamMgr_get_error_stream(streams) : stderr;
  va_list args;
  va_start(args, fmt);
  vfprintf(out, fmt, args);
  va_end(args);
}

// The text as a base-10 int; OPTS_VALUE_ERROR's value (-9999) when anything
// follows the number or it does not fit an int.
int length_of(OptsHandler_ptr opts, const char* text) {
  // A null text is read as the empty string.
  const long n = opt_get_integer(opts, text != nullptr ? text : "");
  // A long can be wider than an int, so the range is tested before the cast: 3000000000 gives
  // -9999 rather than a wrapped number.
  if (n < -2147483647L - 1 || n > 2147483647L) return -9999;
  return (int)n;
}

// A loopback text checked against a length: conversion, then the bound check
// of the absolute loopback.
bool loop_fits(const char* loop_text, int length) {
  Outcome converted;
  const int loop = Bmc_Utils_ConvertLoopFromString(loop_text, &converted);
  if (converted != OUTCOME_SUCCESS) return false;
  return Bmc_Utils_Check_k_l(length, Bmc_Utils_RelLoop2AbsLoop(loop, length)) == OUTCOME_SUCCESS;
}

// Returns the table's own string, not the caller's, so the result has the table's spelling and
// static lifetime. Null means no match, or a null value.
const char* find_alg(const char* value, const char* const* algs, size_t n) {
  if (value == nullptr) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    if (Utils_strcasecmp(value, algs[i]) == 0) return algs[i];
  }
  return nullptr;
}

// The integer travels inside the pointer itself; nothing is allocated and the result must not be
// dereferenced.
void* get_integer(OptsHandler_ptr opts, const char* text, void*) {
  return (void*)(intptr_t)length_of(opts, text);
}

// Hands back the very pointer it was given, so the result lives only as long as that text.
void* opt_get_string(OptsHandler_ptr, const char* text, void*) { return (void*)text; }

// Selects the registration call in Bmc_init_opt. Only Integer and Text entries pass their check
// and get functions on; for Bool and Generic entries those two fields are ignored.
enum class Kind { Bool, Text, Integer, Generic };

struct BmcOption {
  const char* name;
  Kind kind;
  // Bool entries are on exactly when this is "1". It is null for the length, whose default text is
  // made at registration.
  const char* def;
  bool is_public;
  Opts_CheckFnType check;
  Opts_ReturnFnType get;
};

// Entries are registered in this order. The marker stands last, so once it is registered all the
// entries before it have been through registration as well.
const BmcOption kOptions[] = {
    {"bmc_mode", Kind::Bool, "0", false, nullptr, nullptr},
    {"bmc_dimacs_filename", Kind::Generic, "@f_k@k_l@l_n@n", true, nullptr, nullptr},
    {"bmc_invar_dimacs_filename", Kind::Generic, "@f_invar_n@n", true, nullptr, nullptr},
    {kLength, Kind::Integer, nullptr, true, opt_check_bmc_pb_length, get_integer},
    {kLoopback, Kind::Text, "*", true, opt_check_bmc_pb_loop, opt_get_string},
    {kInvarAlg, Kind::Text, "classic", true, opt_check_bmc_invar_alg, opt_get_bmc_invar_alg},
    {kIncInvarAlg, Kind::Text, "dual", true, opt_check_bmc_inc_invar_alg,
     opt_get_bmc_inc_invar_alg},
    {"bmc_optimized_tableau", Kind::Bool, "1", true, nullptr, nullptr},
    {"bmc_force_pltl_tableau", Kind::Bool, "0", true, nullptr, nullptr},
    {"bmc_sbmc_il_opt", Kind::Bool, "1", false, nullptr, nullptr},
    {"bmc_sbmc_gf_fg_opt", Kind::Bool, "1", true, nullptr, nullptr},
    {"bmc_sbmc_cache_opt", Kind::Bool, "1", false, nullptr, nullptr},
    {kMarker, Kind::Bool, "1", false, nullptr, nullptr},
};

bool set_bool(OptsHandler_ptr opts, const char* name, bool value) {
  return OptsHandler_set_bool_option_value(opts, name, value);
}

}  // namespace

void Bmc_init_opt(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opts == nullptr) return;
  // A second call for the same environment stops here, before any option is registered again.
  // Whether the marker exists is asked first, so its value is read only once it is registered.
  if (OptsHandler_is_option_registered(opts, kMarker) &&
      OptsHandler_get_bool_option_value(opts, kMarker)) {
    return;
  }
  char length_default[20];
  // Formats the default length 10 as text, since options are registered with string defaults. The
  // buffer belongs to this call and is handed over only for the Integer entry.
  snprintf(length_default, sizeof length_default, "%d", 10);
  for (const BmcOption& o : kOptions) {
    switch (o.kind) {
      case Kind::Bool:
        OptsHandler_register_bool_option(opts, o.name, strcmp(o.def, "1") == 0, o.is_public);
        break;
      case Kind::Generic:
        OptsHandler_register_generic_option(opts, o.name, o.def, o.is_public);
        break;
      case Kind::Integer:
        OptsHandler_register_option(opts, o.name, length_default, o.check, o.get, o.is_public,
                                    INTEGER_OPTION, env);
        break;
      case Kind::Text:
        // The environment is passed along as the last argument; the check functions take an
        // environment pointer to find the error stream.
        OptsHandler_register_option(opts, o.name, o.def, o.check, o.get, o.is_public,
                                    GENERIC_OPTION, env);
        break;
    }
  }
}

/* ------------------------------------------------------------- the checks */

bool opt_check_bmc_pb_length(OptsHandler_ptr opts, const char* value, void* env) {
  const int length = length_of(opts, value);
  const char* loop = OptsHandler_get_string_option_value(opts, kLoopback);
  if (loop_fits(loop, length)) return true;
  print_error(env, "Given value is not compatible with current ");
  print_error(env, "loopback value set to %s.\n", loop);
  return false;
}

// Mirror of the length check: the candidate loopback is tested against the stored length.
// Malformed text and a loopback out of bounds give the same message.
bool opt_check_bmc_pb_loop(OptsHandler_ptr opts, const char* value, void* env) {
  if (loop_fits(value, get_bmc_pb_length(opts))) return true;
  print_error(env, "Invalid value for the bmc_loopback variable.\n");
  return false;
}

bool opt_check_bmc_invar_alg(OptsHandler_ptr, const char* value, void* env) {
  // The 2 is the size of kInvarAlgs. A name added to that array stays unknown until the count
  // grows here and in opt_get_bmc_invar_alg, and the message below spells the names out
  // separately.
  if (find_alg(value, kInvarAlgs, 2) != nullptr) return true;
  print_error(env, "The available INVAR solving (non-incremental) algorithms are:\n");
  print_error(env, "%s %s\n", "classic", "een-sorensson");
  return false;
}

bool opt_check_bmc_inc_invar_alg(OptsHandler_ptr, const char* value, void* env) {
  if (find_alg(value, kIncInvarAlgs, 3) != nullptr) return true;
  // "falsification" is accepted but not advertised.
  print_error(env, "The available INVAR solving (incremental) algorithms are:\n");
  print_error(env, "%s %s\n", "dual", "zigzag");
  return false;
}

// Turns accepted text into the table's string, so a differently cased spelling comes out in the
// table's form; an unknown name gives OPTS_VALUE_ERROR.
void* opt_get_bmc_invar_alg(OptsHandler_ptr, const char* value, void*) {
  const char* alg = find_alg(value, kInvarAlgs, 2);
  return alg != nullptr ? (void*)alg : OPTS_VALUE_ERROR;
}

void* opt_get_bmc_inc_invar_alg(OptsHandler_ptr, const char* value, void*) {
  // Searches all three names, so "falsification" resolves here just as it passes the check.
  const char* alg = find_alg(value, kIncInvarAlgs, 3);
  return alg != nullptr ? (void*)alg : OPTS_VALUE_ERROR;
}

/* -------------------------------------------------------------- accessors */

bool opt_bmc_mode(OptsHandler_ptr opts) { return OptsHandler_get_bool_option_value(opts, "bmc_mode"); }
// Like the other setters, returns what the handler reports for the assignment.
bool set_bmc_mode(OptsHandler_ptr opts) { return set_bool(opts, "bmc_mode", true); }
bool unset_bmc_mode(OptsHandler_ptr opts) { return set_bool(opts, "bmc_mode", false); }

const char* get_bmc_dimacs_filename(OptsHandler_ptr opts) {
  return OptsHandler_get_string_option_value(opts, "bmc_dimacs_filename");
}
bool set_bmc_dimacs_filename(OptsHandler_ptr opts, const char* name) {
  return OptsHandler_set_option_value(opts, "bmc_dimacs_filename", name);
}
const char* get_bmc_invar_dimacs_filename(OptsHandler_ptr opts) {
  return OptsHandler_get_string_option_value(opts, "bmc_invar_dimacs_filename");
}
bool set_bmc_invar_dimacs_filename(OptsHandler_ptr opts, const char* name) {
  return OptsHandler_set_option_value(opts, "bmc_invar_dimacs_filename", name);
}

int get_bmc_pb_length(OptsHandler_ptr opts) { return OptsHandler_get_int_option_value(opts, kLength); }
// When both length and loopback change, the order of the two calls matters: each is checked
// against the other's stored value, so the pair must also be compatible after the first call.
bool set_bmc_pb_length(OptsHandler_ptr opts, int length) {
  return OptsHandler_set_int_option_value(opts, kLength, length);
}
const char* get_bmc_pb_loop(OptsHandler_ptr opts) {
  return OptsHandler_get_string_option_value(opts, kLoopback);
}
bool set_bmc_pb_loop(OptsHandler_ptr opts, const char* loop) {
  return OptsHandler_set_option_value(opts, kLoopback, loop);
}

const char* get_bmc_invar_alg(OptsHandler_ptr opts) {
  return OptsHandler_get_string_option_value(opts, kInvarAlg);
}
bool set_bmc_invar_alg(OptsHandler_ptr opts, const char* alg) {
  return OptsHandler_set_option_value(opts, kInvarAlg, alg);
}
const char* get_bmc_inc_invar_alg(OptsHandler_ptr opts) {
  return OptsHandler_get_string_option_value(opts, kIncInvarAlg);
}
bool set_bmc_inc_invar_alg(OptsHandler_ptr opts, const char* alg) {
  return OptsHandler_set_option_value(opts, kIncInvarAlg, alg);
}

// Expands to a getter, a setter to true and a setter to false for one Bool option. These are full
// function definitions, so the uses below take no semicolon. The name must match a kOptions entry,
// which the compiler does not verify.
#define BMC_BOOL_ACCESSORS(get_fn, set_fn, unset_fn, name)                        \
  bool get_fn(OptsHandler_ptr opts) { return OptsHandler_get_bool_option_value(opts, name); } \
  bool set_fn(OptsHandler_ptr opts) { return set_bool(opts, name, true); }          \
  bool unset_fn(OptsHandler_ptr opts) { return set_bool(opts, name, false); }

BMC_BOOL_ACCESSORS(opt_bmc_optimized_tableau, set_bmc_optimized_tableau,
                   unset_bmc_optimized_tableau, "bmc_optimized_tableau")
BMC_BOOL_ACCESSORS(opt_bmc_force_pltl_tableau, set_bmc_force_pltl_tableau,
                   unset_bmc_force_pltl_tableau, "bmc_force_pltl_tableau")
BMC_BOOL_ACCESSORS(opt_bmc_sbmc_gf_fg_opt, set_bmc_sbmc_gf_fg_opt, unset_bmc_sbmc_gf_fg_opt,
                   "bmc_sbmc_gf_fg_opt")
BMC_BOOL_ACCESSORS(opt_bmc_sbmc_il_opt, set_bmc_sbmc_il_opt, unset_bmc_sbmc_il_opt,
                   "bmc_sbmc_il_opt")
BMC_BOOL_ACCESSORS(opt_bmc_sbmc_cache, set_bmc_sbmc_cache, unset_bmc_sbmc_cache,
                   "bmc_sbmc_cache_opt")
