// Function applications are printed by the extended layer's printers, which
// the core tests cannot load; tests whose messages or traces show an
// application put this core printer, which also prints name(arguments) and
// floor(x), in
// the place of the environment's core wff printer.
#pragma once

#include "tarvo/core/utils/TarvoEnv.h"

void install_function_printer(TarvoEnv_ptr env);
