// Options of the contract layer. The table below drives registration, the
// command-line switches and the defaults, so that they cannot drift apart.
#include "zelk/core/ZelkOpt.h"

#include <cstdint>
#include <cstring>

#include "kavri/core/time/timed.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Defines the boolean options of the contract layer for one environment and answers queries about
// them. A single constant table is walked twice: once to register each option with its default in
// the environment's option handler, and once to declare the command-line switches, which are tied
// to options by name. Two options also get a trigger that runs when the option is accessed, and
// the one for timed mode copies the new value into the environment and into a second option. The
// getters at the end read the handler afresh on each call, so nothing is cached here and
// registration has to come first.
struct ZelkOption {
  const char* name;
  // Used at registration, and also the value that a reset returns to.
  bool def;
  bool is_public;
  const char* sw;  // command-line switch, or none
  const char* usage;
  // Independent of is_public: the option and its switch are registered by separate calls, each
  // with its own visibility flag.
  bool sw_public;
  bool deprecated;
  // Holds the text of a switch, dash included, not an option name; null when there is no conflict.
  const char* conflicts;
};

// A row with a null switch can be set only through the option handler. The two fairness switches
// name each other as conflicts, so renaming one means editing both rows.
constexpr ZelkOption kOptions[] = {
    {ZELK_TYPE_CHECKING_KEEP_GOING, true, true, nullptr, nullptr, false, false, nullptr},
    {ZELK_MAKE_WARNINGS_ERRORS, false, true, nullptr, nullptr, false, false, nullptr},
    {ZELK_IGNORE_WARNINGS, false, false, "-zelk-ignore-warnings", "Warnings are not printed", false, false, nullptr},
    {ZELK_DISCRETE_TIME, false, true, "-zelk-discrete-time", "Interpret the zelk specification over discrete time",
     true, false, nullptr},
    {ZELK_TIMED, false, true, "-zelk-timed", "Interpret the zelk specification over timed time", true, false,
     nullptr},
    {ZELK_OLD_SMV_FORMAT, false, true, "-zelk-old-smv-format",
     "Write and read SMV models with the format used before version 1.3.0", true, false, nullptr},
    {ZELK_ASYNC_FAIRNESS, true, true, "-zelk-disable-async-fairness",
     "Remove from the specification the constraint that each subcomponent will eventually not stutter", true,
     false, "-zelk-async-fairness"},
    {ZELK_USELESS, false, false, "-zelk-async-fairness",
     "Add to the specification the constraint that each subcomponent will eventually not stutter", true, true,
     "-zelk-disable-async-fairness"},
    {ZELK_USE_CONTRACT2SMV, false, true, "-zelk-use-contract2smv",
     "process async LTL proof-obligations as SMV and then apply rewriting to behaviours.", true, false, nullptr},
    {ZELK_DISABLE_STUTTER_CONSTRAINTS, false, true, "-zelk-disable-async-constraints",
     "Remove `one must not stutter` constraints for the asynchronous components", true, false, nullptr},
};

// The value an option is about to take: a reset hands the trigger the
// current value, but the option then returns to its default.
bool new_value_is_true(OptsHandler_ptr opts, const char* name, const char* value, Trigger_Action action)
{
  // Example: with zelk_timed at "1" and a default of false, a reset passes "1" as value, yet the
  // result here is false.
  if (action == ACTION_RESET) return OptsHandler_get_bool_option_default_value(opts, name);
  return value != nullptr && strcmp(value, "1") == 0;
}

// Keeps the core's time-domain key and the model reader's "timed_enabled"
// option in step with "zelk_timed".
bool zelk_opt_timed_trigger(OptsHandler_ptr opts, const char* name, const char* value, Trigger_Action action,
                            void* arg)
{
  auto env = (TarvoEnv_ptr)arg;
  switch (action) {
    case ACTION_SET:
    case ACTION_RESET: {
      const bool timed = new_value_is_true(opts, name, value, action);
      // The enum value itself is stored in the pointer slot, so readers must cast it back and
      // never dereference or free it.
      TarvoEnv_set_or_replace_value(env, ENV_TIME_DOMAIN_TYPE,
                                    (void*)(intptr_t)(timed ? TIME_DOMAIN_CONTINUOUS : TIME_DOMAIN_UNTIMED));
      // The reader's option may not exist yet when this fires. It is then registered here with the
      // current value as its default, so that both options agree either way.
      if (OptsHandler_is_option_registered(opts, "timed_enabled")) {
        OptsHandler_set_bool_option_value(opts, "timed_enabled", timed);
      } else {
        OptsHandler_register_bool_option(opts, "timed_enabled", timed, true);
      }
      return true;
    }
    case ACTION_GET: return true;
  }
  UTILS_UNREACHABLE();
}

bool zelk_opt_make_warnings_errors_trigger(OptsHandler_ptr opts, const char* name, const char* value,
                                           Trigger_Action action, void* arg)
{
  auto env = (TarvoEnv_ptr)arg;
  switch (action) {
    case ACTION_SET:
    case ACTION_RESET:
      // This trigger changes no state; it only reports, and only from verbosity level 1 upwards.
      if (opt_verbose_level_ge(opts, 1)) {
        const bool on = new_value_is_true(opts, name, value, action);
        StreamMgr_print_error(StreamMgr_of(env), on ? "Info: warnings treated as errors\n"
                                                    : "Info: warnings no more treated as errors\n");
      }
      return true;
    case ACTION_GET: return true;
  }
  UTILS_UNREACHABLE();
}

bool get_bool(TarvoEnv_ptr env, const char* name)
{
  return OptsHandler_get_bool_option_value(OptsHandler_of(env), name);
}

}  // namespace

ZelkTimeDomain ZelkTimeDomain_get_time_domain(TarvoEnv_ptr env)
{
  // Discrete is tested first, so it wins when both options are on. With neither on, the domain is
  // hybrid.
  if (get_bool(env, ZELK_DISCRETE_TIME)) return ZELK_TIME_DISCRETE;
  if (get_bool(env, ZELK_TIMED)) return ZELK_TIME_TIMED;
  return ZELK_TIME_HYBRID;
}

void ZelkOpt_init_opt(TarvoEnv_ptr env)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  // Makes a second call on the same environment a no-op. The registration test comes first so that
  // the marker is read only once it exists.
  if (OptsHandler_is_option_registered(opts, ZELK_INITIALIZED) &&
      OptsHandler_get_bool_option_value(opts, ZELK_INITIALIZED)) {
    return;
  }
  for (const ZelkOption& o : kOptions) {
    OptsHandler_register_bool_option(opts, o.name, o.def, o.is_public);
    if (strcmp(o.name, ZELK_MAKE_WARNINGS_ERRORS) == 0) {
      // The environment is handed over as the trigger's argument, which the trigger casts back, so
      // it must stay valid as long as the options can change.
      OptsHandler_add_option_trigger(opts, o.name, zelk_opt_make_warnings_errors_trigger, env);
    } else if (strcmp(o.name, ZELK_TIMED) == 0) {
      OptsHandler_add_option_trigger(opts, o.name, zelk_opt_timed_trigger, env);
    }
  }
  // The marker is registered last, after the whole table has been processed.
  OptsHandler_register_bool_option(opts, ZELK_INITIALIZED, true, false);
}

// Takes no environment: switches are recorded by option name only.
void ZelkOpt_init_cmd_opt(void)
{
  for (const ZelkOption& o : kOptions) {
    if (o.sw == nullptr) continue;
    TarvoCore_add_env_command_line_option(o.sw, o.usage, nullptr, o.name, o.sw_public, o.deprecated, nullptr,
                                          o.conflicts);
  }
}

// These getters expect ZelkOpt_init_opt to have run on the same environment.
bool opt_zelk_type_checking_keep_going(TarvoEnv_ptr env) { return get_bool(env, ZELK_TYPE_CHECKING_KEEP_GOING); }
bool opt_zelk_make_warnings_errors(TarvoEnv_ptr env) { return get_bool(env, ZELK_MAKE_WARNINGS_ERRORS); }
bool opt_zelk_ignore_warnings(TarvoEnv_ptr env) { return get_bool(env, ZELK_IGNORE_WARNINGS); }
bool opt_zelk_old_smv_format(TarvoEnv_ptr env) { return get_bool(env, ZELK_OLD_SMV_FORMAT); }
bool opt_zelk_async_fairness(TarvoEnv_ptr env) { return get_bool(env, ZELK_ASYNC_FAIRNESS); }
bool opt_zelk_use_contract2smv(TarvoEnv_ptr env) { return get_bool(env, ZELK_USE_CONTRACT2SMV); }
bool opt_zelk_disable_stutter_constraints(TarvoEnv_ptr env)
{
  return get_bool(env, ZELK_DISABLE_STUTTER_CONSTRAINTS);
}
