// Walkers of the HRELTL node types (the codes 7000-7016): the normaliser
// and the printer, and the package start and stop that plug them into the
// environment's master walkers.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct NormalizerBase_TAG* NormalizerBase_ptr;
typedef struct PrinterBase_TAG* PrinterBase_ptr;

#define HRELTL_NORMALIZER_NAME "HRELTL Normalizer"
#define HRELTL_PRINTER_NAME "HRELTL Printer"

NormalizerBase_ptr NormalizerHreltl_create(TarvoEnv_ptr env, const char* name);
PrinterBase_ptr PrinterHreltl_create(TarvoEnv_ptr env, const char* name);

// Registers the normaliser and the printer (once per master).
void Hreltl_Init(TarvoEnv_ptr env);
// Unregisters and destroys them.
void Hreltl_Quit(TarvoEnv_ptr env);
