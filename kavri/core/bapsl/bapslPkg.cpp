// Start and stop of the Boolean-abstraction PSL package, its log with time
// stamps and call traces, and the options of a check.
#include "kavri/core/bapsl/bapsl.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "kavri/core/bapsl/BaPsl_Ba.h"
#include "kavri/core/bapsl/bapslInt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"

namespace {

// Carries one PSL check from its options to a finished run: a checker is created, given the
// property and the non-default options, run on the whole formula or on its abstraction, and
// destroyed. Trace lines go through the same log function as other messages, so one verbosity test
// decides what is written. Nothing of a check is kept here afterwards.
constexpr const char* kInitialized = "ba_psl_initialized";

}  // namespace

void BaPslCheckPslSpecBaOpts_init(BaPslCheckPslSpecBaOpts* opts)
{
  opts->construction_timeout = 0;
  opts->search_timeout = 0;
  opts->universal = true;
  opts->no_abstraction = false;
  opts->use_bdd = false;
  opts->feedback = false;
  opts->date07 = false;
  opts->l_flag = false;
  opts->autlib = false;
  opts->monolithic = false;
}

void BaPsl_Init(TarvoEnv_ptr env)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 0)) Logger_log(Logger_of(env), "Initializing the BaPsl package... \n");
  TarvoEnv_set_flag(env, kInitialized, true);
}

void BaPsl_Quit(TarvoEnv_ptr env)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 0)) Logger_log(Logger_of(env), "Quitting the BaPsl package... \n");
}

void BaPsl_Reset(TarvoEnv_ptr env)
{
  BaPsl_Quit(env);
  BaPsl_Init(env);
}

void BaPsl_Log(TarvoEnv_ptr env, int level, const char* fmt, ...)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (!opt_verbose_level_ge(opts, level)) return;
  Logger_ptr log = Logger_of(env);
  if (opt_verbose_level_ge(opts, 3)) {
    // The stamp takes 20 characters (10 for the date, 8 for the time, 2 spaces) and the closing
    // null. If it did not fit, strftime would return 0 and the message would go out without it.
    char stamp[21];
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    if (strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local) > 0) Logger_log(log, "%s", stamp);
  }
  char text[1002];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  // The text is passed as an argument and not as the format, so a percent sign in it is printed as
  // it stands.
  Logger_log(log, "%s", text);
}

void BaPsl_Log_entryexit(TarvoEnv_ptr env, const char* name, int exiting, int is_private)
{
  char text[1023];
  const int n = snprintf(text, sizeof text, "%s %s function %s\n", exiting ? "exiting" : "entering",
                         is_private ? "private" : "public", name);
  if (n < 0) {
    fprintf(stderr, "%s:%d:%s: Error in buffer writing", "bapsl/bapslPkg", __LINE__, "BaPsl_Log_entryexit");
    exit(5);
  }
  // snprintf returns the length the whole line needs: 1022 characters still fit with the null,
  // 1023 do not.
  if (n >= (int)sizeof text) {
    fprintf(stderr, "%s:%d:%s: String buffer overflow", "bapsl/bapslPkg", __LINE__, "BaPsl_Log_entryexit");
    exit(5);
  }
  BaPsl_Log(env, 3, "%s", text);
}

int BaPsl_check_pslspec_ba(TarvoEnv_ptr env, Prop_ptr prop, const BaPslCheckPslSpecBaOpts* opts)
{
  // Declared before the owner below and so destroyed after it: the exiting line is logged once the
  // checker is gone.
  BaPslTrace t(env, "BaPsl_check_pslspec_ba", 0);
  BaPsl_Ba_ptr checker = BaPsl_Ba_create(env);
  // Destroyed however the check ends: an error report (a failed search, a
  // timeout) unwinds it past the end of this function.
  struct Owner {
    BaPsl_Ba_ptr ba;
    ~Owner() { BaPsl_Ba_destroy(ba); }
  } owner{checker};
  BaPsl_Ba_set_psl_prop(checker, prop);
  if (opts->construction_timeout != 0) BaPsl_Ba_set_construction_timeout(checker, opts->construction_timeout);
  if (opts->search_timeout != 0) BaPsl_Ba_set_search_timeout(checker, opts->search_timeout);
  if (!opts->universal) BaPsl_Ba_set_path_quantifier(checker, 0);
  if (opts->no_abstraction) {
    // The option is turned round: monolithic false, the default, passes true. Feedback is left
    // out, as it works on the atoms of an abstraction.
    BaPsl_Ba_check_noba(checker, opts->use_bdd, opts->date07, !opts->monolithic, opts->l_flag, opts->autlib);
  } else {
    BaPsl_Ba_generate_ba(checker);
    BaPsl_Ba_check(checker, opts->use_bdd, opts->feedback, opts->date07, !opts->monolithic, opts->l_flag,
                   opts->autlib);
  }
  return 0;
}
