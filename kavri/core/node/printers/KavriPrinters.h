// Printers of the extended model language, one per printer master of the
// environment: the one-line wff printer, the indented wff printer and the
// s-expression printer. Each handles node types 100..274, prints the
// extended forms (the infinity bound, bounded temporal operators, the
// integer / real / continuous types, function applications and types,
// floor, integer-indexed array types and the at-expressions) and hands
// every other node to the core printer it derives from, run as itself.
// The timed printers derive from these.
#pragma once

#include "tarvo/core/node/printers/PrinterIWffCore.h"
#include "tarvo/core/node/printers/PrinterSexpCore.h"
#include "tarvo/core/node/printers/PrinterWffCore.h"

typedef struct KavriPrinterWff_TAG* KavriPrinterWff_ptr;
typedef struct KavriPrinterIWff_TAG* KavriPrinterIWff_ptr;
typedef struct KavriPrinterSexp_TAG* KavriPrinterSexp_ptr;

struct KavriPrinterWff_TAG : PrinterWffCore_TAG {};
struct KavriPrinterIWff_TAG : PrinterIWffCore_TAG {};
struct KavriPrinterSexp_TAG : PrinterSexpCore_TAG {};

KavriPrinterWff_ptr KavriPrinterWff_create(TarvoEnv_ptr env, const char* name);
KavriPrinterIWff_ptr KavriPrinterIWff_create(TarvoEnv_ptr env, const char* name);
KavriPrinterSexp_ptr KavriPrinterSexp_create(TarvoEnv_ptr env, const char* name);

void kavri_printer_wff_init(KavriPrinterWff_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num);
void kavri_printer_wff_deinit(KavriPrinterWff_ptr self);
void kavri_printer_iwff_init(KavriPrinterIWff_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num);
void kavri_printer_iwff_deinit(KavriPrinterIWff_ptr self);
void kavri_printer_sexp_init(KavriPrinterSexp_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num);
void kavri_printer_sexp_deinit(KavriPrinterSexp_ptr self);

// The extended wff forms: sets *handled and returns the result for an
// extended node; for any other node prints nothing, clears *handled and
// returns -1.
int kavri_printer_wff_print_node_no_base_call(PrinterBase_ptr self, node_ptr node, int priority, bool* handled);
int kavri_printer_wff_print_node(PrinterBase_ptr self, node_ptr node, int priority);
int kavri_printer_iwff_print_node(PrinterBase_ptr self, node_ptr node, int priority);
int kavri_printer_sexp_print_node(PrinterBase_ptr self, node_ptr node, int priority);

// Replaces "Core Wff Printer", "Core IWff Printer" and "Core Sexp Printer"
// by "Kavri Printer Wff", "Kavri Printer IWff" and "Kavri Printer Sexp";
// the quit puts core printers back.
void KavriPrintersPkg_init(TarvoEnv_ptr env);
void KavriPrintersPkg_quit(TarvoEnv_ptr env);
// The extended node package: the printers, then the extended normalizer.
void KavriNodePkg_init(TarvoEnv_ptr env);
void KavriNodePkg_quit(TarvoEnv_ptr env);
