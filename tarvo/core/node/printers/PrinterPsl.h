// Printer of the PSL structure nodes (codes 1000 to 1061) in PSL concrete
// syntax. PSL properties mix these with core expression nodes; each kind is
// handed to the master, which passes it to the printer of its range, and
// the context priority is passed on unchanged so that core subexpressions
// keep the core printer's parenthesis rules.
#ifndef TARVO_CORE_NODE_PRINTERS_PRINTERPSL_H
#define TARVO_CORE_NODE_PRINTERS_PRINTERPSL_H

#include "tarvo/core/node/printers/PrinterBase.h"

typedef struct PrinterPsl_TAG* PrinterPsl_ptr;

struct PrinterPsl_TAG : PrinterBase_TAG {};

#define PRINTER_PSL(x) ((PrinterPsl_ptr)(x))

PrinterPsl_ptr PrinterPsl_create(TarvoEnv_ptr env, const char* name);

void printer_psl_init(PrinterPsl_ptr self, TarvoEnv_ptr env, const char* name, int low,
                      size_t num);
void printer_psl_deinit(PrinterPsl_ptr self);
int printer_psl_print_node(PrinterBase_ptr self, node_ptr node, int priority);

#endif
