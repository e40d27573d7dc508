// S-expression printer of the core node types (100 to 270): a bracketed
// tree that names every node type, for debugging parse trees and
// expressions. Every printed node is followed by a newline; a type without
// a form prints a "No Match" marker with its code instead of failing.
#pragma once

#include "tarvo/core/node/printers/PrinterBase.h"

typedef struct PrinterSexpCore_TAG* PrinterSexpCore_ptr;

struct PrinterSexpCore_TAG : PrinterBase_TAG {};

#define PRINTER_SEXP_CORE(x) ((PrinterSexpCore_ptr)(x))

PrinterSexpCore_ptr PrinterSexpCore_create(TarvoEnv_ptr env, const char* name);

void printer_sexp_core_init(PrinterSexpCore_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num);
void printer_sexp_core_deinit(PrinterSexpCore_ptr self);
// The priority is ignored.
int printer_sexp_core_print_node(PrinterBase_ptr self, node_ptr node, int priority);
