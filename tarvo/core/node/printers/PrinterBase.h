// Base of every printer walker: a NodeWalker with one more virtual
// operation, print_node(printer, node, priority), where the priority is the
// binding strength of the context the node is printed in (0 at top level).
#ifndef TARVO_CORE_NODE_PRINTERS_PRINTERBASE_H
#define TARVO_CORE_NODE_PRINTERS_PRINTERBASE_H

#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/NodeWalker.h"

typedef struct PrinterBase_TAG* PrinterBase_ptr;

typedef int (*PrinterBase_print_node_fn)(PrinterBase_ptr self, node_ptr node, int priority);

struct PrinterBase_TAG : NodeWalker_TAG {
  PrinterBase_print_node_fn print_node;  // virtual; nonzero on success
};

#define PRINTER_BASE(x) ((PrinterBase_ptr)(x))

PrinterBase_ptr PrinterBase_create(TarvoEnv_ptr env, const char* name, int low, size_t num);
// Runs the walker's transformation chain on the node, then prints the result.
int PrinterBase_print_node(PrinterBase_ptr self, node_ptr node, int priority);

void printer_base_init(PrinterBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                       size_t num, bool can_handle_null);
void printer_base_deinit(PrinterBase_ptr self);
// Prints a child: by this printer when it handles the child, else by the master.
int printer_base_throw_print_node(PrinterBase_ptr self, node_ptr node, int priority);
int printer_base_print_string(PrinterBase_ptr self, const char* text);

#endif
