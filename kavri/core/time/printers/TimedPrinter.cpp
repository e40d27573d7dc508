// The timed wff printer: the timed node types here, every other one by the
// core printer (whose children come back here through the master).
#include "kavri/core/time/printers/TimedPrinter.h"

#include "kavri/core/time/trace/timedTracePlugins.h"
#include "kavri/core/time/untime/TranslateUntime.h"
#include "kavri/core/time/timed.h"
#include "kavri/core/time/walker/TimedChecker.h"
#include "kavri/core/time/walker/TimedPne.h"
#include "kavri/core/time/hrc/dumpers/TimedHrcDumperXml.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "kavri/core/node/printers/KavriPrinters.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/utils.h"

namespace {

const char* const kCoreName = "Core Wff Printer";
const char* const kKavriName = "Kavri Printer Wff";
const char* const kTimedName = "Timed Wff Printer";

int S(PrinterBase_ptr self, const char* text) { return printer_base_print_string(self, text); }
int P(PrinterBase_ptr self, node_ptr n) { return printer_base_throw_print_node(self, n, 0); }

int timed_print_node(PrinterBase_ptr self, node_ptr n, int priority)
{
  if (n == nullptr) return kavri_printer_wff_print_node(self, n, priority);
  switch (node_get_type(n)) {
    case TIME: return S(self, "time");
    case CLOCK: return S(self, "clock");
    case TIME_UNTIL: return S(self, "time_until(") && P(self, car(n)) && S(self, ")");
    case TIME_SINCE: return S(self, "time_since(") && P(self, car(n)) && S(self, ")");
    case OP_TIMED_NEXT: return S(self, "( X~ ") && P(self, car(n)) && S(self, ")");
    case OP_TIMED_PREC: return S(self, "( Y~ ") && P(self, car(n)) && S(self, ")");
    case AT_NEXT: return S(self, "(") && P(self, car(n)) && S(self, " @F~ ") && P(self, cdr(n)) && S(self, ")");
    case AT_LAST: return S(self, "(") && P(self, car(n)) && S(self, " @O~ ") && P(self, cdr(n)) && S(self, ")");
    default: return kavri_printer_wff_print_node(self, n, priority);
  }
}

}  // namespace

void TimedPrinterPkg_init(TarvoEnv_ptr env)
{
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  if (master == nullptr || MasterNodeWalker_get_walker(master, kTimedName) != nullptr) return;
  // The timed printer takes the place of the extended printer (or of the
  // core one where the extended printers are not installed).
  NodeWalker_ptr base = MasterNodeWalker_unregister_walker(master, kKavriName);
  if (base == nullptr) base = MasterNodeWalker_unregister_walker(master, kCoreName);
  if (base == nullptr) return;
  NodeWalker_destroy(base);
  auto self = ALLOC(KavriPrinterWff_TAG, 1);
  kavri_printer_wff_init(self, env, kTimedName, TARVO_CORE_SYMBOL_FIRST, AT_LAST + 1 - TARVO_CORE_SYMBOL_FIRST);
  self->print_node = timed_print_node;
  MasterNodeWalker_register_walker(master, NODE_WALKER(self));
}

void TimedPrinterPkg_quit(TarvoEnv_ptr env)
{
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  if (master == nullptr) return;
  NodeWalker_ptr timed = MasterNodeWalker_unregister_walker(master, kTimedName);
  if (timed == nullptr) return;
  NodeWalker_destroy(timed);
  // Put back what the timed printer replaced: the extended printer while
  // the other extended printers are installed, else the core one.
  auto iwff = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_IWFF_PRINTER);
  const bool extended = iwff != nullptr && MasterNodeWalker_get_walker(iwff, "Kavri Printer IWff") != nullptr;
  NodeWalker_ptr back = extended ? NODE_WALKER(KavriPrinterWff_create(env, kKavriName))
                                 : NODE_WALKER(PrinterWffCore_create(env, kCoreName));
  MasterNodeWalker_register_walker(master, back);
}

void TimePkg_init(TarvoEnv_ptr env)
{
  // Untimed until a model or the caller says otherwise.
  TarvoEnv_set_or_replace_value(env, ENV_TIME_DOMAIN_TYPE, (void*)(intptr_t)1);
  TimedHrcPkg_init(env);
  TimedCheckerPkg_init(env);
  TimedDependencyPkg_init(env);
  TimedPredicateNormaliserPkg_init(env);
  TimedPredicateExtractorPkg_init(env);
  TimedPrinterPkg_init(env);
  TimedTracePkg_init(env);
}

void TimePkg_quit(TarvoEnv_ptr env)
{
  TimedTracePkg_quit(env);
  TimedPrinterPkg_quit(env);
  TimedPredicateExtractorPkg_quit(env);
  TimedPredicateNormaliserPkg_quit(env);
  TimedDependencyPkg_quit(env);
  TimedHrcPkg_quit(env);
  TimePkg_clear_time(env);
  if (TarvoEnv_has_value(env, ENV_TIME_DOMAIN_TYPE)) TarvoEnv_remove_value(env, ENV_TIME_DOMAIN_TYPE);
}
