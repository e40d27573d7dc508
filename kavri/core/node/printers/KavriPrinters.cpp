// Extended printers. A piece of output is written only while the previous
// pieces succeeded; children go through this printer when it handles them
// and through the master otherwise.
#include "kavri/core/node/printers/KavriPrinters.h"

#include "kavri/core/compile/KavriWalkers.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"

namespace {

constexpr int kFirst = 100;
constexpr size_t kCount = 175;  // 100..274
const char* const kWffName = "Kavri Printer Wff";
const char* const kIWffName = "Kavri Printer IWff";
const char* const kSexpName = "Kavri Printer Sexp";

// S and P give a non-zero result on success, which is what lets the printers below chain pieces
// with && and stop at the first one that fails.
int S(PrinterBase_ptr self, const char* text) { return printer_base_print_string(self, text); }
// The default priority 0 tells the child that no tighter operator surrounds it, so it adds no
// parentheses on that account.
int P(PrinterBase_ptr self, node_ptr n, int priority = 0) { return printer_base_throw_print_node(self, n, priority); }

// Null and NODE_NO_VALUE are ruled out before node_get_type reads the node, so a missing bound
// simply counts as finite.
bool is_infinity(node_ptr n) { return n != nullptr && n != NODE_NO_VALUE && node_get_type(n) == PLUS_INFINITY; }

// G, F, H and O: a prefix operator of priority 8, enclosed under operators
// that bind as tightly or more; a bounded one has its interval first (a
// right-open one when the upper bound is infinite) and is never enclosed.
// The operand of the unbounded form is printed at priority 8; that of the
// bounded form at priority 0 (binary operands keep their own parentheses).
int temporal(PrinterBase_ptr self, node_ptr n, int priority, const char* op)
{
  // The operator is one letter, so the longest text, such as " G [", takes five bytes with its
  // terminator. A longer operator name would be cut off by snprintf without an error.
  char text[8];
  // An empty right child marks the unbounded form. For G over F p at priority 0 this writes " G ",
  // then prints F p at priority 8, which encloses itself: " G ( F p)".
  if (cdr(n) == nullptr) {
    const bool par = priority >= 8;
    snprintf(text, sizeof text, " %s ", op);
    return (!par || S(self, "(")) && S(self, text) && P(self, car(n), 8) && (!par || S(self, ")"));
  }
  snprintf(text, sizeof text, " %s [", op);
  // The right child of a bounded operator is the pair (lower, upper), and the operand stays on the
  // left. Bounds 2 and 5 give " G [2,5] p"; bounds 2 and infinity give " G [2,+oo) p", where the
  // upper bound prints itself as "+oo" and only the closing bracket is chosen here.
  node_ptr upper = cdr(cdr(n));
  return S(self, text) && P(self, car(cdr(n))) && S(self, ",") && P(self, upper) &&
         S(self, is_infinity(upper) ? ") " : "] ") && P(self, car(n), 0);
}

// c U [l,+oo) p and c S [l,+oo) p, as the core writes the closed ones.
int bounded_binary_to_infinity(PrinterBase_ptr self, node_ptr n, const char* op)
{
  // The left child pairs the two operands and the right child holds the interval. With lower bound
  // 2 the result is "((c) U [2,+oo) (p))". The upper bound is written as fixed text without being
  // looked at, so the caller must already have found it infinite.
  node_ptr ops = car(n);
  return S(self, "((") && P(self, car(ops)) && S(self, ") ") && S(self, op) && S(self, " [") &&
         P(self, car(cdr(n))) && S(self, ",+oo) (") && P(self, cdr(ops)) && S(self, "))");
}

// Writes an extended node as its tag followed by its children, and returns 0 as soon as a piece
// fails. The final newline that follows every node is left to the caller,
// kavri_printer_sexp_print_node.
int sexp_pieces(PrinterBase_ptr self, node_ptr n)
{
  switch (node_get_type(n)) {
    case PRED: return S(self, "\n (PRED ") && P(self, car(n)) && P(self, cdr(n)) && S(self, ")\n");
    case PREDS_LIST: return S(self, "\n (PREDS_LIST ") && P(self, car(n)) && S(self, ")\n");
    case MIRROR: return S(self, "\n (MIRROR ") && P(self, car(n)) && S(self, ")\n");
    case PSYNTH_PROB: return S(self, "\n (PSYNTH_PROB ") && P(self, car(n)) && S(self, ")\n");
    case KLTL_PROB: return S(self, "\n (KLTL_PROB ") && P(self, car(n)) && S(self, ")\n");
    case PLUS_INFINITY: return S(self, "(PLUS_INFINITY)");
    case DEFINE_PROPERTY: return S(self, "\n (DEFINE_PROPERTY ") && P(self, car(n)) && P(self, cdr(n)) && S(self, ")\n");
    case INTEGER: return S(self, "(INT)");
    case REAL: return S(self, "(REAL)");
    case CONTINUOUS: return S(self, "(CONTINUOUS)");
    case NFUNCTION: return S(self, "\n(NFUNCTION ") && P(self, car(n)) && S(self, "(") && P(self, cdr(n)) && S(self, "))");
    case NFUNCTION_TYPE:
      return S(self, "\n(NFUNCTION_TYPE ") && P(self, car(n)) && S(self, "(") && P(self, cdr(n)) && S(self, "))");
    // A FUN node is printed by which children it has. With both, the left one is replaced by a
    // fixed text and not visited, giving "(CAR (BDD TO BE PRINTED))(CDR ...)". With only the right
    // one, just the CDR part appears. Otherwise the left child is printed without a CAR label.
    case FUN: {
      if (!S(self, "\n(FUN ")) return 0;
      int ok;
      if (car(n) != nullptr && cdr(n) != nullptr) {
        ok = S(self, "(CAR ") && S(self, "(BDD TO BE PRINTED)") && S(self, ")(CDR ") && P(self, cdr(n)) && S(self, ")");
      } else if (cdr(n) != nullptr) {
        ok = S(self, "(CDR ") && P(self, cdr(n)) && S(self, ")");
      } else {
        ok = P(self, car(n));
      }
      return ok && S(self, ")\n");
    }
    case FLOOR: return S(self, "\n(FLOOR ") && P(self, car(n)) && S(self, ")");
    case INTARRAY: return S(self, "\n(INTARRAY ") && P(self, car(n)) && P(self, cdr(n)) && S(self, ")");
    case INTARRAY_TYPE: return S(self, "\n(INTARRAY_TYPE ") && P(self, car(n)) && P(self, cdr(n)) && S(self, ")");
    case AT_NEXT: return S(self, "\n(AT_NEXT ") && P(self, car(n)) && P(self, cdr(n)) && S(self, ")");
    case AT_LAST: return S(self, "\n(AT_LAST ") && P(self, car(n)) && P(self, cdr(n)) && S(self, ")");
    default:
      printer_sexp_core_print_node(self, n, 0);
      return 1;
  }
}

// Takes ownership of the walker: it ends up registered with the master or, when there is no
// master, destroyed. The caller must not use it afterwards.
void replace(MasterNodeWalker_ptr master, const char* old_name, NodeWalker_ptr walker)
{
  if (master == nullptr) {
    NodeWalker_destroy(walker);
    return;
  }
  // The new walker's own name is cleared as well as the old one, so running the init a second time
  // replaces the extended printer instead of adding another under the same name. A name that is
  // not registered is skipped.
  for (const char* name : {old_name, NodeWalker_get_name(walker)}) {
    NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, name);
    if (w != nullptr) NodeWalker_destroy(w);
  }
  MasterNodeWalker_register_walker(master, walker);
}

// Unregisters the named printer and destroys it.
void drop(MasterNodeWalker_ptr master, const char* name)
{
  if (master == nullptr) return;
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, name);
  if (w != nullptr) NodeWalker_destroy(w);
}

// Gives null when the environment holds no master under the key; replace and drop both accept
// that, so init and quit work with any of the printers absent.
MasterNodeWalker_ptr master_of(TarvoEnv_ptr env, const char* key)
{
  return TarvoEnv_has_value(env, key) ? (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key) : nullptr;
}

}  // namespace

// Shared by the one-line and the indented printer, which differ only in the core printer they fall
// back on. The handled flag is needed beside the result because 0 already means that an extended
// node failed to print.
int kavri_printer_wff_print_node_no_base_call(PrinterBase_ptr self, node_ptr n, int priority, bool* handled)
{
  *handled = true;
  // A null node prints nothing and still counts as success, so a chain of pieces continues past an
  // empty child.
  if (n == nullptr) return 1;
  if (n == NODE_NO_VALUE) return S(self, "*no value*");
  switch (node_get_type(n)) {
    case PLUS_INFINITY: return S(self, "+oo");
    case OP_GLOBAL: return temporal(self, n, priority, "G");
    case OP_FUTURE: return temporal(self, n, priority, "F");
    case OP_HISTORICAL: return temporal(self, n, priority, "H");
    case OP_ONCE: return temporal(self, n, priority, "O");
    case BOUNDED_UNTIL: case BOUNDED_SINCE:
      // Only an infinite upper bound is dealt with here; a closed interval goes to the core
      // printer. The test for an empty right child comes first because the second test reads
      // through it.
      if (cdr(n) == nullptr || !is_infinity(cdr(cdr(n)))) {
        *handled = false;
        // Nothing has been written yet, so the core printer can print the node from its beginning.
        return -1;
      }
      return bounded_binary_to_infinity(self, n, node_get_type(n) == BOUNDED_UNTIL ? "U" : "S");
    case INTEGER: return S(self, "integer");
    case REAL: return S(self, "real");
    case CONTINUOUS: return S(self, "continuous");
    case NFUNCTION: case NFUNCTION_TYPE: return P(self, car(n)) && S(self, "(") && P(self, cdr(n)) && S(self, ")");
    // FUN binds like the unbounded temporal operators: at priority 8 or more it encloses itself,
    // and it shows only its left child.
    case FUN: {
      const bool par = priority >= 8;
      return (!par || S(self, "(")) && S(self, "FUN ") && P(self, car(n), 8) && (!par || S(self, ")"));
    }
    case FLOOR: return S(self, "floor") && S(self, "(") && P(self, car(n)) && S(self, ")");
    // Only the left child is shown in this form, while the s-expression printer writes both
    // children.
    case INTARRAY_TYPE: return S(self, "array integer of ") && P(self, car(n));
    case AT_NEXT: return S(self, "(") && P(self, car(n)) && S(self, " @F~ ") && P(self, cdr(n)) && S(self, ")");
    case AT_LAST: return S(self, "(") && P(self, car(n)) && S(self, " @O~ ") && P(self, cdr(n)) && S(self, ")");
    default:
      *handled = false;
      return -1;
  }
}

int kavri_printer_wff_print_node(PrinterBase_ptr self, node_ptr n, int priority)
{
  bool handled = false;
  const int r = kavri_printer_wff_print_node_no_base_call(self, n, priority, &handled);
  // The core function is called directly. Going through self->print_node would come back to this
  // function and recurse without end.
  return handled ? r : printer_wff_core_print_node(self, n, priority);
}

// Extended nodes get the same text as in the one-line printer, with no line breaks of their own;
// their children are printed through self, so core nodes below them can still be indented.
int kavri_printer_iwff_print_node(PrinterBase_ptr self, node_ptr n, int priority)
{
  bool handled = false;
  const int r = kavri_printer_wff_print_node_no_base_call(self, n, priority, &handled);
  return handled ? r : printer_iwff_core_print_node(self, n, priority);
}

// The priority is ignored because the extended forms carry their own parentheses whatever
// surrounds them.
int kavri_printer_sexp_print_node(PrinterBase_ptr self, node_ptr n, int)
{
  if (n == nullptr) return S(self, " Nil ");
  if (n == NODE_NO_VALUE) return S(self, "No value");
  const int ok = sexp_pieces(self, n);
  // The newline is attempted even after a failed piece, and the failure is still reported through
  // ok. Null and NODE_NO_VALUE have returned earlier and get no newline.
  const int nl = S(self, "\n");
  return ok && nl;
}

void kavri_printer_wff_init(KavriPrinterWff_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num)
{
  printer_wff_core_init(self, env, name, low, num);
  // Set after the core init so that it replaces whatever print function the core installed. The
  // indented and s-expression inits below depend on the same order.
  self->print_node = kavri_printer_wff_print_node;
}

// The extended record adds no fields to the core one, so the core deinit has everything to
// release.
void kavri_printer_wff_deinit(KavriPrinterWff_ptr self) { printer_wff_core_deinit(self); }

void kavri_printer_iwff_init(KavriPrinterIWff_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num)
{
  printer_iwff_core_init(self, env, name, low, num);
  self->print_node = kavri_printer_iwff_print_node;
}

void kavri_printer_iwff_deinit(KavriPrinterIWff_ptr self) { printer_iwff_core_deinit(self); }

void kavri_printer_sexp_init(KavriPrinterSexp_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num)
{
  printer_sexp_core_init(self, env, name, low, num);
  self->print_node = kavri_printer_sexp_print_node;
}

void kavri_printer_sexp_deinit(KavriPrinterSexp_ptr self) { printer_sexp_core_deinit(self); }

KavriPrinterWff_ptr KavriPrinterWff_create(TarvoEnv_ptr env, const char* name)
{
  KavriPrinterWff_ptr self = ALLOC(KavriPrinterWff_TAG, 1);
  kavri_printer_wff_init(self, env, name, kFirst, kCount);
  return self;
}

KavriPrinterIWff_ptr KavriPrinterIWff_create(TarvoEnv_ptr env, const char* name)
{
  KavriPrinterIWff_ptr self = ALLOC(KavriPrinterIWff_TAG, 1);
  kavri_printer_iwff_init(self, env, name, kFirst, kCount);
  return self;
}

KavriPrinterSexp_ptr KavriPrinterSexp_create(TarvoEnv_ptr env, const char* name)
{
  KavriPrinterSexp_ptr self = ALLOC(KavriPrinterSexp_TAG, 1);
  kavri_printer_sexp_init(self, env, name, kFirst, kCount);
  return self;
}

void KavriPrintersPkg_init(TarvoEnv_ptr env)
{
  // An error while the printers are swapped leaves the masters half
  // replaced: the node package goes down and the program leaves.
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // The recovery point is set before the first swap, so that an error raised in any of the three
  // is caught below.
  ErrorMgr_new_long_jmp(errors);
  try {
    // The new printer is handed over to replace, which registers or destroys it, so no pointer to
    // it is kept here.
    replace(master_of(env, ENV_WFF_PRINTER), "Core Wff Printer", NODE_WALKER(KavriPrinterWff_create(env, kWffName)));
    replace(master_of(env, ENV_IWFF_PRINTER), "Core IWff Printer",
            NODE_WALKER(KavriPrinterIWff_create(env, kIWffName)));
    replace(master_of(env, ENV_SEXP_PRINTER), "Core Sexp Printer",
            NODE_WALKER(KavriPrinterSexp_create(env, kSexpName)));
    // Reached only when all three swaps have succeeded; it withdraws the recovery point set above.
    ErrorMgr_cancel_long_jmp(errors);
  } catch (const ErrorMgrUnwind&) {
    node_pkg_quit(env);
    ErrorMgr_tarvo_exit(errors, 1);
  }
}

// The extended printers go; the core ones are not registered again.
void KavriPrintersPkg_quit(TarvoEnv_ptr env)
{
  drop(master_of(env, ENV_WFF_PRINTER), kWffName);
  drop(master_of(env, ENV_IWFF_PRINTER), kIWffName);
  drop(master_of(env, ENV_SEXP_PRINTER), kSexpName);
}

void KavriNodePkg_init(TarvoEnv_ptr env)
{
  KavriPrintersPkg_init(env);
  KavriNormalizerPkg_init(env);
}

// Undoes the init in reverse order: the normalizer, set up last, goes first.
void KavriNodePkg_quit(TarvoEnv_ptr env)
{
  KavriNormalizerPkg_quit(env);
  KavriPrintersPkg_quit(env);
}
