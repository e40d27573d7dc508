/*
 * Replaces the environment's core wff printer with one whose print hook handles FLOOR and
 * NFUNCTION itself and passes other nodes to the standard core routine.
 */
#include "function_printer.h"

#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/printers/PrinterWffCore.h"
#include "tarvo/core/utils/symbols.h"

namespace {

// name(arguments) for applications, floor(x) for floor.
int print_with_applications(PrinterBase_ptr self, node_ptr n, int priority)
{
  // NULL and NODE_NO_VALUE are ruled out before the type is read.
  if (n != nullptr && n != NODE_NO_VALUE && node_get_type(n) == FLOOR) {
    return printer_base_print_string(self, "floor(") && printer_base_throw_print_node(self, car(n), 0) &&
           printer_base_print_string(self, ")");
  }
  if (n == nullptr || n == NODE_NO_VALUE || node_get_type(n) != NFUNCTION) {
    return printer_wff_core_print_node(self, n, priority);
  }
  // The chain stops at the first part that fails to print and returns 0.
  return printer_base_throw_print_node(self, car(n), 0) && printer_base_print_string(self, "(") &&
         printer_base_throw_print_node(self, cdr(n), 0) && printer_base_print_string(self, ")");
}

}  // namespace

void install_function_printer(TarvoEnv_ptr env)
{
  auto wff = MASTER_NODE_WALKER(TarvoEnv_get_value(env, ENV_WFF_PRINTER));
  // The old printer has to leave first, or the new one's range would collide with it.
  NodeWalker_ptr core = MasterNodeWalker_unregister_walker(wff, "Core Wff Printer");
  if (core != nullptr) NodeWalker_destroy(core);
  PrinterWffCore_ptr printer = PrinterWffCore_create(env, "Core Wff Printer");
  printer->print_node = print_with_applications;
  MasterNodeWalker_register_walker(wff, NODE_WALKER(printer));
}
