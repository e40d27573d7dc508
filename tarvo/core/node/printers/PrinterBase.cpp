// Printer base: delegation of children between printers and the master.
#include "tarvo/core/node/printers/PrinterBase.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Gives the printers their common life cycle and routes nodes and text between them and the
// master. A concrete printer passes children to printer_base_throw_print_node, which prints them
// here or hands them to the master, and sends its text to the master's output. Results are nonzero
// on success, so calls can be chained with && and stop at the first failure.
int printer_base_pure_print_node(PrinterBase_ptr self, node_ptr /*node*/, int /*priority*/)
{
  ErrorMgr_ptr errmgr = (ErrorMgr_ptr)TarvoEnv_get_value(
      EnvObject_get_environment(ENV_OBJECT(self)), ENV_ERROR_MANAGER);
  ErrorMgr_internal_error(errmgr, "PrinterBase: Pure virtual method print_node not implemented\n");
  return 0;
}

void printer_base_finalize(Object_ptr object, void* /*arg*/)
{
  PrinterBase_ptr self = PRINTER_BASE(object);
  printer_base_deinit(self);
  MMfree(self);
}

}  // namespace

void printer_base_init(PrinterBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                       size_t num, bool can_handle_null)
{
  node_walker_init(NODE_WALKER(self), env, name, low, num, can_handle_null);
  self->finalize = printer_base_finalize;
  // A derived printer replaces this after the call; until then, printing reports an internal
  // error.
  self->print_node = printer_base_pure_print_node;
}

PrinterBase_ptr PrinterBase_create(TarvoEnv_ptr env, const char* name, int low, size_t num)
{
  PrinterBase_ptr self = ALLOC(PrinterBase_TAG, 1);
  printer_base_init(self, env, name, low, num, false);
  return self;
}

void printer_base_deinit(PrinterBase_ptr self)
{
  node_walker_deinit(NODE_WALKER(self));
}

int PrinterBase_print_node(PrinterBase_ptr self, node_ptr node, int priority)
{
  // Runs before the virtual call, so print_node sees the transformed node, not the one the caller
  // passed.
  node = node_walker_run_transformation_chain(NODE_WALKER(self), node);
  return self->print_node(self, node, priority);
}

int printer_base_throw_print_node(PrinterBase_ptr self, node_ptr node, int priority)
{
  // The probe serves just the range test; the printer or master still receives the marker itself.
  node_ptr probe = node == NODE_NO_VALUE ? nullptr : node;  // the marker goes where NULL goes
  if (NodeWalker_can_handle(NODE_WALKER(self), probe)) {
    return PrinterBase_print_node(self, node, priority);
  }
  if (self->master == nullptr) return 1;  // unregistered: nobody to hand it to
  return master_printer_print_node(MASTER_PRINTER(self->master), node, priority);
}

int printer_base_print_string(PrinterBase_ptr self, const char* text)
{
  // Output belongs to the master, so an unregistered printer fails here, which ends a chain of &&
  // calls.
  if (self->master == nullptr) return 0;
  return MasterPrinter_print_string(MASTER_PRINTER(self->master), text);
}
