// Start and stop of the small extended-engine packages.
#include "kavri/core/kavriPackages.h"

#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"

namespace {

// Package lines appear from verbose level 1 on.
void log_package(TarvoEnv_ptr env, const char* text)
{
  if (opt_verbose_level_ge(OptsHandler_of(env), 1)) OStream_print_text(Logger_get_ostream(Logger_of(env)), text);
}

// Ic3_init and Ic3_quit share this name; if the two differed, the quit would leave the option
// registered.
const char* const kPortfolioExe = "ic3.portfolio_exe";
const char* const kXmiWidth = "write_xmi_max_word_width";
const char* const kSym2exMarker = "__sym2ex_options_initialized__";

}  // namespace

void Veltrum_init(TarvoEnv_ptr env) { log_package(env, "Initializing the Veltrum package... \n"); }
void Veltrum_quit(TarvoEnv_ptr env) { log_package(env, "Quitting the Veltrum package... \n"); }
void Veltrum_reset(TarvoEnv_ptr) {}

void GR_init(TarvoEnv_ptr env) { log_package(env, "Initializing the GR package... \n"); }
void GR_quit(TarvoEnv_ptr env) { log_package(env, "Quitting the GR package... \n"); }

void Invgen_init(TarvoEnv_ptr env) { log_package(env, "Initializing the Invgen package... \n"); }
void Invgen_quit(TarvoEnv_ptr env) { log_package(env, "Quitting the Invgen package... \n"); }
void Invgen_reset(TarvoEnv_ptr env)
{
  Invgen_quit(env);
  Invgen_init(env);
}

// Registers without first looking for an existing option, unlike Sym2ex_init_opt, so a repeated
// start relies on Ic3_quit having run in between.
void Ic3_init(TarvoEnv_ptr env) { OptsHandler_register_generic_option(OptsHandler_of(env), kPortfolioExe, "", true); }
void Ic3_quit(TarvoEnv_ptr env) { OptsHandler_unregister_option(OptsHandler_of(env), kPortfolioExe); }

void ICoiMc_init(TarvoEnv_ptr) {}
void ICoiMc_quit(TarvoEnv_ptr) {}

void Invmc_init(TarvoEnv_ptr) {}
void Invmc_quit(TarvoEnv_ptr) {}

void Reqan_init(TarvoEnv_ptr) {}
void Reqan_quit(TarvoEnv_ptr) {}

void Sym2ex_init_opt(TarvoEnv_ptr env)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  // The order of the two tests matters: the marker's value is read only once it is known to be
  // registered, which is not so on the first call for an environment.
  if (OptsHandler_is_option_registered(opts, kSym2exMarker) && OptsHandler_get_bool_option_value(opts, kSym2exMarker)) {
    return;
  }
  OptsHandler_register_int_option(opts, kXmiWidth, 6, true);
  // Registered as true, so the next call returns at the test above and does not register the width
  // option a second time.
  OptsHandler_register_bool_option(opts, kSym2exMarker, true, false);
}

void Sym2ex_init(TarvoEnv_ptr env)
{
  log_package(env, "Initializing the Sym2ex package... \n");
  Sym2ex_init_opt(env);
}

void Sym2ex_quit(TarvoEnv_ptr env) { log_package(env, "Quitting the Sym2ex package... \n"); }

// Neither step unregisters the options, and the marker makes the new start skip registration. A
// width changed from 6 to 10 is therefore still 10 after a reset; only the two log lines are
// repeated.
void Sym2ex_reset(TarvoEnv_ptr env)
{
  Sym2ex_quit(env);
  Sym2ex_init(env);
}
