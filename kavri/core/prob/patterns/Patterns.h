// Property patterns (DEFINE_PROPERTY): the seven pattern operators
// INITIALLY_HOLDS .. DELAY_EVENT (node types 10001-10007) get a type
// checker, a wff printer, an s-expression printer and a flattener of their
// own, which the pattern package registers by name in the environment's
// masters and removes again. A flattened pattern is a new, unshared node:
// a pattern instance is an object of its own.
//
// Children of a pattern (left, right):
//   INITIALLY_HOLDS, INITIALLY_OCCURS        P, CONS(bound1, bound2)
//   INITIALLY_HOLDS_AFTER, INITIALLY_OCCURS_AFTER,
//   ALWAYS_HOLDS_AFTER, ALWAYS_OCCURS_AFTER  CONS(Q, P), CONS(bound1, bound2)
//   DELAY_EVENT                              event E, delay D
#pragma once

#include "tarvo/core/compile/type_checking/checkers/CheckerBase.h"
#include "tarvo/core/compile/flattening/FlattenerBase.h"
#include "tarvo/core/node/printers/PrinterBase.h"

typedef struct CheckerPatterns_TAG* CheckerPatterns_ptr;
typedef struct PatternsPrinterWff_TAG* PatternsPrinterWff_ptr;
typedef struct PatternsPrinterSexp_TAG* PatternsPrinterSexp_ptr;
typedef struct PatternsFlattener_TAG* PatternsFlattener_ptr;

struct CheckerPatterns_TAG : CheckerBase_TAG {};
struct PatternsPrinterWff_TAG : PrinterBase_TAG {};
struct PatternsPrinterSexp_TAG : PrinterBase_TAG {};
struct PatternsFlattener_TAG : FlattenerBase_TAG {};

// Walkers over the node types 10000..10007 (10000 itself is not a pattern).
CheckerPatterns_ptr CheckerPatterns_create(TarvoEnv_ptr env);
PatternsPrinterWff_ptr PatternsPrinterWff_create(TarvoEnv_ptr env, const char* name);
PatternsPrinterSexp_ptr PatternsPrinterSexp_create(TarvoEnv_ptr env, const char* name);
PatternsFlattener_ptr PatternsFlattener_create(TarvoEnv_ptr env, const char* name);

void checker_patterns_init(CheckerPatterns_ptr self, TarvoEnv_ptr env);
void checker_patterns_deinit(CheckerPatterns_ptr self);
void patterns_printer_wff_init(PatternsPrinterWff_ptr self, TarvoEnv_ptr env, const char* name);
void patterns_printer_wff_deinit(PatternsPrinterWff_ptr self);
void patterns_printer_sexp_init(PatternsPrinterSexp_ptr self, TarvoEnv_ptr env, const char* name);
void patterns_printer_sexp_deinit(PatternsPrinterSexp_ptr self);
void patterns_flattener_init(PatternsFlattener_ptr self, TarvoEnv_ptr env, const char* name);
void patterns_flattener_deinit(PatternsFlattener_ptr self);

// The pattern's name as written in models ("INITIALLY_HOLDS", ...), or
// null for another node type.
const char* Patterns_name(int node_type);

// Registers "PATTERNS CHECKER" in the type checker of the environment's
// symbol table (when there is one), "Patterns Printer Wff" in the wff
// printer master, "Patterns Printer Sexp" in the s-expression printer
// master and "Patterns Flattener" in the flattener master; a walker already
// registered under its name is kept. An error while registering takes the
// node package down and leaves the program with status 1.
void PatternPkg_init(TarvoEnv_ptr env);
// Unregisters the four walkers by name and destroys those found.
void PatternPkg_quit(TarvoEnv_ptr env);
