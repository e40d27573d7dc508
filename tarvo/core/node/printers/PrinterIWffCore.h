// The core expression printer with case expressions (and if-then-else) laid
// out over indented lines; every other node prints as in the one-line
// printer, with this printer doing the recursion so that nested case
// expressions are indented at any depth.
#ifndef TARVO_CORE_NODE_PRINTERS_PRINTERIWFFCORE_H
#define TARVO_CORE_NODE_PRINTERS_PRINTERIWFFCORE_H

#include "tarvo/core/node/printers/PrinterWffCore.h"

typedef struct PrinterIWffCore_TAG* PrinterIWffCore_ptr;

struct PrinterIWffCore_TAG : PrinterWffCore_TAG {};

#define PRINTER_IWFF_CORE(x) ((PrinterIWffCore_ptr)(x))

PrinterIWffCore_ptr PrinterIWffCore_create(TarvoEnv_ptr env, const char* name);

void printer_iwff_core_init(PrinterIWffCore_ptr self, TarvoEnv_ptr env, const char* name,
                            int low, size_t num);
void printer_iwff_core_deinit(PrinterIWffCore_ptr self);
int printer_iwff_core_print_node(PrinterBase_ptr self, node_ptr node, int priority);

#endif
