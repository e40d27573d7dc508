// Indenting printer of the core expression nodes: case expressions and
// if-then-else open an indented block at the column after "case".
#include "tarvo/core/node/printers/PrinterIWffCore.h"

#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Lays out case and if-then-else nodes over several lines and leaves other nodes to the plain core
// printer it extends. Conditions and values are printed through the base class, so a case nested
// in a branch comes back to this printer and opens an indented block of its own.
inline int S(PrinterBase_ptr self, const char* text)
{
  return printer_base_print_string(self, text);
}

inline int P(PrinterBase_ptr self, node_ptr n, int priority)
{
  return printer_base_throw_print_node(self, n, priority);
}

// An if-then-else prints as a case with one branch and a default.
int print_case_indented(PrinterBase_ptr self, node_ptr n)
{
  MasterPrinter_ptr master = MASTER_PRINTER(self->master);
  if (!(S(self, "case") && master_printer_indent(master) && S(self, "\n"))) return 0;
  node_ptr rest = n;
  do {
    n = rest;
    // The left child of each link pairs a condition with its value. A chain with pairs (a, b) and
    // (c, d) ending in e prints "a : b;", "c : d;" and then "TRUE : e;".
    if (!(P(self, car(car(n)), 0) && S(self, " : ") && P(self, cdr(car(n)), 0) && S(self, ";\n"))) {
      return 0;
    }
    // An else part that is itself a case or if-then-else continues the same block instead of
    // nesting a new one.
    rest = cdr(n);
  } while (rest != nullptr && (node_get_type(rest) == CASE || node_get_type(rest) == IFTHENELSE));

  // A closing FAILURE stands for the absence of a default, so no TRUE branch is printed.
  if (rest != nullptr && node_get_type(rest) == FAILURE) {
    return master_printer_deindent(master) && S(self, "\n") && S(self, "esac");
  }
  return S(self, "TRUE : ") && P(self, rest, 0) && S(self, ";") && master_printer_deindent(master) &&
         S(self, "\n") && S(self, "esac");
}

}  // namespace

PrinterIWffCore_ptr PrinterIWffCore_create(TarvoEnv_ptr env, const char* name)
{
  PrinterIWffCore_ptr self = ALLOC(PrinterIWffCore_TAG, 1);
  printer_iwff_core_init(self, env, name, TARVO_CORE_SYMBOL_FIRST,
                         TARVO_CORE_SYMBOL_LAST - TARVO_CORE_SYMBOL_FIRST);
  return self;
}

void printer_iwff_core_init(PrinterIWffCore_ptr self, TarvoEnv_ptr env, const char* name, int low,
                            size_t num)
{
  printer_wff_core_init(PRINTER_WFF_CORE(self), env, name, low, num);
  // Set after the inherited init, so that this version is the one that stays in place.
  self->print_node = printer_iwff_core_print_node;
}

void printer_iwff_core_deinit(PrinterIWffCore_ptr self)
{
  printer_wff_core_deinit(PRINTER_WFF_CORE(self));
}

int printer_iwff_core_print_node(PrinterBase_ptr self, node_ptr n, int priority)
{
  // NULL and the marker are ruled out before the type is read, as neither is a node with a type.
  if (n != nullptr && n != NODE_NO_VALUE &&
      (node_get_type(n) == CASE || node_get_type(n) == IFTHENELSE)) {
    // Indentation is kept by the master, so the block layout cannot be produced without one.
    if (self->master == nullptr) return 0;
    return print_case_indented(self, n);
  }
  return printer_wff_core_print_node(self, n, priority);
}
