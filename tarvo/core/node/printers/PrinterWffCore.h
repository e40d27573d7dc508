// Printer of the core expression nodes (types 100 to 270) in the concrete
// syntax of the model language, on one line, with operator priorities and
// the parentheses they imply. NULL nodes print nothing.
#ifndef TARVO_CORE_NODE_PRINTERS_PRINTERWFFCORE_H
#define TARVO_CORE_NODE_PRINTERS_PRINTERWFFCORE_H

#include "tarvo/core/node/printers/PrinterBase.h"

typedef struct PrinterWffCore_TAG* PrinterWffCore_ptr;

struct PrinterWffCore_TAG : PrinterBase_TAG {};

#define PRINTER_WFF_CORE(x) ((PrinterWffCore_ptr)(x))

PrinterWffCore_ptr PrinterWffCore_create(TarvoEnv_ptr env, const char* name);

void printer_wff_core_init(PrinterWffCore_ptr self, TarvoEnv_ptr env, const char* name,
                           int low, size_t num);
void printer_wff_core_deinit(PrinterWffCore_ptr self);
int printer_wff_core_print_node(PrinterBase_ptr self, node_ptr node, int priority);

#endif
