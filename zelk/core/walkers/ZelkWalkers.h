// Walkers of the contract node types: the normalizer (hash-consing), the
// printer (the language's concrete syntax), the flattener (which refuses
// them) and the type checker, plugged into the core's master walkers for
// the range of contract node types.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct NormalizerBase_TAG* NormalizerBase_ptr;
typedef struct PrinterBase_TAG* PrinterBase_ptr;

#define ZELK_NORMALIZER_NAME "ZELK Normalizer"
#define ZELK_PRINTER_NAME "ZELK_PRINTER"
#define ZELK_CHECKER_NAME "ZELK Type Checker"
#define ZELK_FLATTENER_NAME "FlattenerZelk"

typedef struct CheckerBase_TAG* CheckerBase_ptr;
typedef struct TypeChecker_TAG* TypeChecker_ptr;

NormalizerBase_ptr NormalizerZelk_create(TarvoEnv_ptr env, const char* name);
PrinterBase_ptr PrinterZelk_create(TarvoEnv_ptr env);
void PrinterZelk_destroy(PrinterBase_ptr self);
typedef struct FlattenerBase_TAG* FlattenerBase_ptr;
// Refuses every contract node (the standard invalid-code exit at the
// node's line); an empty node flattens to an empty node.
FlattenerBase_ptr FlattenerZelk_create(TarvoEnv_ptr env);
void FlattenerZelk_destroy(FlattenerBase_ptr self);
// The type checker of contract nodes: connections have the type of their
// target; big_or and big_and are boolean, count an integer.
CheckerBase_ptr CheckerZelk_create(TarvoEnv_ptr env);
void CheckerZelk_destroy(CheckerBase_ptr self);
// Registers a new CheckerZelk with the type checker (once).
void CheckerZelk_register(TypeChecker_ptr checker);

// Registers one normalizer, one printer, one flattener and, with the type
// checker of the environment's symbol table, one type checker, in that
// order (once: a master that already holds them is left alone).
void ZelkWalkers_register(TarvoEnv_ptr env);
