// Printers of the transcendental node types; operands go back through the
// master printer.
#include "kavri/core/parvend/transc/TranscendentalPrinter.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/node/printers/PrinterBase.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Turns the function terms and pi into text, in wff notation by one print function and in
// S-expression notation by the other. A master printer calls the print_node stored in a record;
// that function writes the operator and hands operands back to the master through P, which may
// lead here again for nested terms. kSlots drives both halves of the package: init fills the
// environment's printers from it and quit empties them by the same names. The two name tables are
// indexed by node type minus SIN_FUN, so their order must follow the node types.
const char* const kWffNames[] = {"sin", "cos", "tan", "ln", "exp", "pow", "asin", "acos", "atan", "sqrt"};
const char* const kSexpNames[] = {"SIN_FUN", "COS_FUN", "TAN_FUN", "LN_FUN", "EXP_FUN", "POW_FUN",
                                  "ASIN_FUN", "ACOS_FUN", "ATAN_FUN", "SQRT_FUN"};

int S(PrinterBase_ptr self, const char* text) { return printer_base_print_string(self, text); }

[[noreturn]] void not_supported(PrinterBase_ptr self, int type)
{
  ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                          "transcendental_printer_print_node: not supported type = %d", type);
}
// The result is nonzero on success, as from S, so calls chain with && and the first failure stops
// the rest.
int P(PrinterBase_ptr self, node_ptr n) { return printer_base_throw_print_node(self, n, 0); }

int transcendental_printer_print_node(PrinterBase_ptr self, node_ptr n, int)
{
  const int t = node_get_type(n);
  // Pi has no entry in the name tables, so it must leave before the range check and the
  // subtraction.
  if (t == PI_CONST) return S(self, "PI");
  if (t < SIN_FUN || t > SQRT_FUN) not_supported(self, t);
  const char* name = kWffNames[t - SIN_FUN];
  // The one function with two operands, base in car and exponent in cdr: x and 2 come out as
  // pow(x,2).
  if (t == POW_FUN) return S(self, "pow(") && P(self, car(n)) && S(self, ",") && P(self, cdr(n)) && S(self, ")");
  return S(self, name) && S(self, "(") && P(self, car(n)) && S(self, ")");
}

int transcendental_printersexp_print_node(PrinterBase_ptr self, node_ptr n, int)
{
  const int t = node_get_type(n);
  if (t == PI_CONST) return S(self, "\nPI_CONST");
  if (t < SIN_FUN || t > SQRT_FUN) not_supported(self, t);
  // A sine gives a newline, "(SIN_FUN ", the operand and ")"; a power adds a comma and the
  // exponent before the bracket.
  if (!(S(self, "\n(") && S(self, kSexpNames[t - SIN_FUN]) && S(self, " ") && P(self, car(n)))) return 0;
  if (t == POW_FUN && !(S(self, ",") && P(self, cdr(n)))) return 0;
  return S(self, ")");
}

}  // namespace

void transcendental_printer_init(PrinterBase_ptr self, TarvoEnv_ptr env, const char* name)
{
  printer_base_init(self, env, name, TRANSCENDENTAL_FIRST, TRANSCENDENTAL_COUNT, false);
  self->print_node = transcendental_printer_print_node;
}

void transcendental_printersexp_init(PrinterBase_ptr self, TarvoEnv_ptr env, const char* name)
{
  printer_base_init(self, env, name, TRANSCENDENTAL_FIRST, TRANSCENDENTAL_COUNT, false);
  self->print_node = transcendental_printersexp_print_node;
}

namespace {

struct Slot {
  const char* key;
  const char* name;
  bool sexp;
};
// The first two entries use the same printer class, but a separate record is made for each master.
const Slot kSlots[] = {{ENV_WFF_PRINTER, "Transcendental Printer", false},
                       {ENV_IWFF_PRINTER, "Transcendental IPrinter", false},
                       {ENV_SEXP_PRINTER, "Transcendental Sexp Printer", true}};

}  // namespace

PrinterBase_ptr TranscendentalPrinter_create(TarvoEnv_ptr env, const char* name)
{
  PrinterBase_ptr self = ALLOC(PrinterBase_TAG, 1);
  transcendental_printer_init(self, env, name);
  return self;
}
void TranscendentalPrinter_destroy(PrinterBase_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }
PrinterBase_ptr TranscendentalPrinterSexp_create(TarvoEnv_ptr env, const char* name)
{
  PrinterBase_ptr self = ALLOC(PrinterBase_TAG, 1);
  transcendental_printersexp_init(self, env, name);
  return self;
}
void TranscendentalPrinterSexp_destroy(PrinterBase_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

void TranscendentalPrinterPkg_init(TarvoEnv_ptr env)
{
  for (const Slot& s : kSlots) {
    if (!TarvoEnv_has_value(env, s.key)) continue;
    auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, s.key);
    // A printer already registered under this name is left in place, so a second init changes
    // nothing.
    if (MasterNodeWalker_get_walker(master, s.name) != nullptr) continue;
    PrinterBase_ptr p = s.sexp ? TranscendentalPrinterSexp_create(env, s.name) : TranscendentalPrinter_create(env, s.name);
    // Another language may print this range already (its walker then stays):
    // the hybrid front end's stand-in, registered when it starts first.
    // Registering over it ends the start-up with the master's collision
    // report (test TranscendentalPrinterGivesWayToAnEarlierOne).
    if (master_node_walker_find_colliding(master, NODE_WALKER(p)) != nullptr) {
      // The collision test needs a finished walker to ask about, so one that is then not
      // registered has to be destroyed here.
      NodeWalker_destroy(NODE_WALKER(p));
      continue;
    }
    MasterNodeWalker_register_walker(master, NODE_WALKER(p));
  }
}

void TranscendentalPrinterPkg_quit(TarvoEnv_ptr env)
{
  for (const Slot& s : kSlots) {
    if (!TarvoEnv_has_value(env, s.key)) continue;
    // If init gave way to another walker, nothing is found under this name and that walker stays
    // registered.
    NodeWalker_ptr w = MasterNodeWalker_unregister_walker((MasterNodeWalker_ptr)TarvoEnv_get_value(env, s.key), s.name);
    if (w != nullptr) NodeWalker_destroy(w);
  }
}
