// The timed wff printer: the timed node types here, every other one by the
// core printer (whose children come back here through the master).
#include "kavri/core/time/printers/TimedPrinter.h"

#include "kavri/core/time/trace/timedTracePlugins.h"
#include "kavri/core/time/untime/TranslateUntime.h"
#include "kavri/core/time/timed.h"
#include "kavri/core/time/walker/TimedChecker.h"
#include "kavri/core/time/walker/TimedFlattener.h"
#include "kavri/core/time/walker/TimedPne.h"
#include "kavri/core/time/hrc/dumpers/TimedHrcDumperXml.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "kavri/core/node/printers/KavriPrinters.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"

namespace {

// The names are the keys by which walkers are found in their master: the init takes printers out
// under them and the quit registers the recreated ones under the same strings, so a changed
// spelling makes the lookup miss.
const char* const kCoreName = "Core Wff Printer";
const char* const kKavriName = "Kavri Printer Wff";
const char* const kTimedName = "Timed Wff Printer";

const char* const kKavriSexpName = "Kavri Printer Sexp";
const char* const kCoreSexpName = "Core Sexp Printer";
const char* const kTimedSexpName = "Timed Sexp Printer";

// Both helpers return nonzero on success and are chained with &&, so the first failed write stops
// the rest of the node and the failure reaches the caller. P prints a child at priority 0 unless
// told otherwise.
int S(PrinterBase_ptr self, const char* text) { return printer_base_print_string(self, text); }
int P(PrinterBase_ptr self, node_ptr n, int priority = 0) { return printer_base_throw_print_node(self, n, priority); }

bool timed_domain(PrinterBase_ptr self)
{
  // The domain is an integer kept in the pointer value itself, not behind it. An environment
  // without the key counts as untimed.
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  return TarvoEnv_has_value(env, ENV_TIME_DOMAIN_TYPE) &&
         (int)(intptr_t)TarvoEnv_get_value(env, ENV_TIME_DOMAIN_TYPE) != TIME_DOMAIN_UNTIMED;
}

// Translations of timed models write an interval without upper end with
// the upper bound -1.
bool open_interval(node_ptr interval)
{
  // The lower bound is the car of the interval, the upper one the cdr: (3, -1) is open, (3, 7) is
  // not. A missing interval or an upper bound that is no NUMBER node, such as a symbolic constant,
  // is not open either.
  node_ptr upper = interval != nullptr ? cdr(interval) : nullptr;
  return upper != nullptr && node_get_type(upper) == NUMBER && node_get_int(upper) == -1;
}

// X~ and Y~: prefix operators of priority 8, enclosed under operators that
// bind as tightly or more.
int timed_prefix(PrinterBase_ptr self, node_ptr n, int priority, const char* op)
{
  // For operand p, priority 0 gives " X~ p" and priority 8 gives "( X~ p)".
  const bool par = priority >= 8;
  return (!par || S(self, "(")) && S(self, op) && P(self, car(n)) && (!par || S(self, ")"));
}

// G, F, H and O to +oo: written as the extended printer writes their
// closed intervals.
int to_infinity(PrinterBase_ptr self, node_ptr n, const char* op)
{
  // The operand is the car and the interval the cdr: G over p with (3, -1) gives " G [3,+oo) p".
  // Priority 8 makes a timed prefix operand enclose itself.
  return S(self, op) && P(self, car(cdr(n))) && S(self, ",+oo) ") && P(self, car(n), 8);
}

int timed_print_node(PrinterBase_ptr self, node_ptr n, int priority)
{
  // Null prints nothing and is a success, so absent children do not break a chain.
  if (n == nullptr) return 1;
  // A marker compared by address, hence before the node's type is read.
  if (n == NODE_NO_VALUE) return S(self, "*no value*");
  switch (node_get_type(n)) {
    case TIME: return S(self, "time");
    case CLOCK: return S(self, "clock");
    case TIME_UNTIL: return S(self, "time_until(") && P(self, car(n)) && S(self, ")");
    case TIME_SINCE: return S(self, "time_since(") && P(self, car(n)) && S(self, ")");
    case OP_TIMED_NEXT: return timed_prefix(self, n, priority, " X~ ");
    case OP_TIMED_PREC: return timed_prefix(self, n, priority, " Y~ ");
    case OP_GLOBAL: case OP_FUTURE: case OP_HISTORICAL: case OP_ONCE: {
      // Both conditions are needed: a closed interval, or a bound of -1 in an untimed model,
      // leaves the switch and is printed by the extended printer.
      if (!open_interval(cdr(n)) || !timed_domain(self)) break;
      const int t = node_get_type(n);
      return to_infinity(self, n, t == OP_GLOBAL ? " G [" : t == OP_FUTURE ? " F [" : t == OP_HISTORICAL ? " H [" : " O [");
    }
    case BOUNDED_UNTIL: case BOUNDED_SINCE: {
      if (!open_interval(cdr(n)) || !timed_domain(self)) break;
      // The car pairs the two operands: p U q with (2, -1) gives "((p) U [2,+oo) (q))". The
      // parentheses are written whatever the priority, so it is not consulted here.
      node_ptr ops = car(n);
      return S(self, "((") && P(self, car(ops)) && S(self, ") ") && S(self, node_get_type(n) == BOUNDED_UNTIL ? "U" : "S") &&
             S(self, " [") && P(self, car(cdr(n))) && S(self, ",+oo) (") && P(self, cdr(ops)) && S(self, "))");
    }
    default: break;
  }
  // Called directly and not through the master, which would send the node back to this walker.
  return kavri_printer_wff_print_node(self, n, priority);
}

int timed_print_sexp(PrinterBase_ptr self, node_ptr n, int priority)
{
  // Unlike in the wff printer, null leaves a visible mark.
  if (n == nullptr) return S(self, " Nil ");
  if (n == NODE_NO_VALUE) return S(self, "*no value*");
  int ok;
  switch (node_get_type(n)) {
    case URGENT: ok = S(self, "\n(URGENT ") && P(self, car(n)) && S(self, ")"); break;
    case TIME_UNTIL: ok = S(self, "\n(TIME_UNTIL( ") && P(self, car(n)) && S(self, "))"); break;
    case TIME_SINCE: ok = S(self, "\n(TIME_SINCE( ") && P(self, car(n)) && S(self, "))"); break;
    case OP_TIMED_NEXT: ok = S(self, "\n(X~ ") && P(self, car(n)) && S(self, ")"); break;
    case OP_TIMED_PREC: ok = S(self, "\n(Y~ ") && P(self, car(n)) && S(self, ")"); break;
    case CLOCK: ok = S(self, "(CLOCK)"); break;
    case TIME: ok = S(self, "(TIME)"); break;
    // Returns at once, so the closing line break below follows only the node types handled here.
    default: return kavri_printer_sexp_print_node(self, n, priority);
  }
  return ok && S(self, "\n");
}

// Puts `walker` in place of the walker named `replaced` (else `fallback`,
// else an earlier copy of itself); with none of them, the walker is
// dropped.
void replace_walker(MasterNodeWalker_ptr master, const char* replaced, const char* fallback, NodeWalker_ptr walker)
{
  // Unregistering hands the old walker over to this function, which destroys it. The lookup under
  // the new walker's own name makes a repeated init swap the earlier copy instead of adding a
  // second one.
  NodeWalker_ptr old = master != nullptr ? MasterNodeWalker_unregister_walker(master, replaced) : nullptr;
  if (old == nullptr && master != nullptr) old = MasterNodeWalker_unregister_walker(master, fallback);
  if (old == nullptr && master != nullptr) old = MasterNodeWalker_unregister_walker(master, NodeWalker_get_name(walker));
  if (old == nullptr) {
    // Nobody else holds the new walker yet, so it is released here; this is also the way out when
    // there is no master.
    NodeWalker_destroy(walker);
    return;
  }
  NodeWalker_destroy(old);
  MasterNodeWalker_register_walker(master, walker);
}

MasterNodeWalker_ptr master_of(TarvoEnv_ptr env, const char* key)
{
  return TarvoEnv_has_value(env, key) ? (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key) : nullptr;
}

}  // namespace

NodeWalker_ptr TimedPrinterWff_create(TarvoEnv_ptr env, const char* name)
{
  auto self = ALLOC(KavriPrinterWff_TAG, 1);
  // The last argument is a count, and the + 1 includes AT_LAST: types 100 to 109 would give 10.
  // The range starts at the core symbols, so ordinary nodes arrive here too and are passed on by
  // the default branch.
  kavri_printer_wff_init(self, env, name, TARVO_CORE_SYMBOL_FIRST, AT_LAST + 1 - TARVO_CORE_SYMBOL_FIRST);
  self->print_node = timed_print_node;
  return NODE_WALKER(self);
}

NodeWalker_ptr TimedPrinterSexp_create(TarvoEnv_ptr env, const char* name)
{
  auto self = ALLOC(KavriPrinterSexp_TAG, 1);
  kavri_printer_sexp_init(self, env, name, TARVO_CORE_SYMBOL_FIRST, AT_LAST + 1 - TARVO_CORE_SYMBOL_FIRST);
  // Assigned after the init, so that the timed function is the one the walker keeps.
  self->print_node = timed_print_sexp;
  return NODE_WALKER(self);
}

void TimedPrinterPkg_init(TarvoEnv_ptr env)
{
  // The timed printers take the places of the extended ones (or of the
  // core ones where the extended printers are not installed).
  replace_walker(master_of(env, ENV_WFF_PRINTER), kKavriName, kCoreName, TimedPrinterWff_create(env, kTimedName));
  replace_walker(master_of(env, ENV_SEXP_PRINTER), kKavriSexpName, kCoreSexpName,
                 TimedPrinterSexp_create(env, kTimedSexpName));
}

void TimedPrinterPkg_quit(TarvoEnv_ptr env)
{
  // Put back what the timed printers replaced: the extended printers while
  // the other extended printers are installed, else the core ones.
  auto iwff = master_of(env, ENV_IWFF_PRINTER);
  // The iwff printer serves as the witness, because the init has taken the extended wff and sexp
  // printers out of their own masters.
  const bool extended = iwff != nullptr && MasterNodeWalker_get_walker(iwff, "Kavri Printer IWff") != nullptr;
  if (auto master = master_of(env, ENV_WFF_PRINTER)) {
    // Nothing is put back unless a timed printer was registered, so a second quit changes nothing.
    if (NodeWalker_ptr timed = MasterNodeWalker_unregister_walker(master, kTimedName)) {
      NodeWalker_destroy(timed);
      MasterNodeWalker_register_walker(master, extended ? NODE_WALKER(KavriPrinterWff_create(env, kKavriName))
                                                        : NODE_WALKER(PrinterWffCore_create(env, kCoreName)));
    }
  }
  if (auto master = master_of(env, ENV_SEXP_PRINTER)) {
    if (NodeWalker_ptr timed = MasterNodeWalker_unregister_walker(master, kTimedSexpName)) {
      NodeWalker_destroy(timed);
      MasterNodeWalker_register_walker(master, extended ? NODE_WALKER(KavriPrinterSexp_create(env, kKavriSexpName))
                                                        : NODE_WALKER(PrinterSexpCore_create(env, kCoreSexpName)));
    }
  }
}

void TimePkg_init(TarvoEnv_ptr env)
{
  // Untimed until a model or the caller says otherwise.
  TarvoEnv_set_or_replace_value(env, ENV_TIME_DOMAIN_TYPE, (void*)(intptr_t)1);
  // The domain is already set when the packages start. Since it is replaced and not kept, a domain
  // chosen before this call is lost.
  TimedFlatteningPkg_init(env);
  TimedHrcPkg_init(env);
  TimedTypeCheckingPkg_init(env);
  TimedDependencyPkg_init(env);
  TimedPredicateNormaliserPkg_init(env);
  TimedPredicateExtractorPkg_init(env);
  TimedPrinterPkg_init(env);
  TimedTracePkg_init(env);
}

// Must run while the extended printers are still installed, or the core ones are put back. The
// order is no strict mirror of the init: flattening goes before dependency and type checking.
void TimePkg_quit(TarvoEnv_ptr env)
{
  TimedTracePkg_quit(env);
  TimedPrinterPkg_quit(env);
  TimedPredicateExtractorPkg_quit(env);
  TimedPredicateNormaliserPkg_quit(env);
  TimedHrcPkg_quit(env);
  TimedFlatteningPkg_quit(env);
  TimedDependencyPkg_quit(env);
  TimedTypeCheckingPkg_quit(env);
  TimePkg_clear_time(env);
  // Removed last, so the domain can still be read during the steps above.
  if (TarvoEnv_has_value(env, ENV_TIME_DOMAIN_TYPE)) TarvoEnv_remove_value(env, ENV_TIME_DOMAIN_TYPE);
}
