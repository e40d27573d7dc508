// Walkers of the contract node types: the normalizer (hash-consing) and the
// printer (the language's concrete syntax), plugged into the core's master
// walkers for the range of contract node types.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct NormalizerBase_TAG* NormalizerBase_ptr;
typedef struct PrinterBase_TAG* PrinterBase_ptr;

#define ZELK_NORMALIZER_NAME "ZELK Normalizer"
#define ZELK_PRINTER_NAME "ZELK_PRINTER"

NormalizerBase_ptr NormalizerZelk_create(TarvoEnv_ptr env, const char* name);
PrinterBase_ptr PrinterZelk_create(TarvoEnv_ptr env);
void PrinterZelk_destroy(PrinterBase_ptr self);

// Registers one normalizer and one printer with the environment's masters
// (once: a master that already holds them is left alone).
void ZelkWalkers_register(TarvoEnv_ptr env);
