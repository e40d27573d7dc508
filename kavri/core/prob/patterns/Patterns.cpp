// Type checker and printers of the property patterns. Each walker handles
// the range 10000..10007 and hands every child outside it to its master.
#include "kavri/core/prob/patterns/Patterns.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/checkersInt.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/node/nodePkg.h"

#include <cstdio>

namespace {

// Gives the property patterns a type checker, two printers and a flattener, each a walker
// registered with its master under a fixed name. PatternPkg_init creates and registers them, and
// PatternPkg_quit finds them again by the same names. The checker and its violation message split
// a pattern into operands through one shared helper, while the printers and the flattener work on
// the two raw children and pass them back to the master.
const int kFirst = 10000;
const size_t kCount = 8;
const char* const kCheckerName = "PATTERNS CHECKER";
const char* const kWffName = "Patterns Printer Wff";
const char* const kSexpName = "Patterns Printer Sexp";
const char* const kFlattenerName = "Patterns Flattener";

// Relies on the numeric order of the symbols: whatever lies between these two ends is taken as a
// pattern.
bool is_pattern(int t) { return t >= INITIALLY_HOLDS && t <= DELAY_EVENT; }
// The patterns that carry two conditions, Q and P. INITIALLY_OCCURS is excluded by name because it
// has a single condition, which operands() would otherwise take apart as a pair.
bool after_pattern(int t) { return t >= INITIALLY_HOLDS_AFTER && t <= ALWAYS_OCCURS_AFTER && t != INITIALLY_OCCURS; }

// The operands of a pattern in message order: P, b1, b2; Q, P, b1, b2; E, D.
int operands(node_ptr e, node_ptr out[4])
{
  // A delay event is a plain pair without bounds. The other shapes are (P, (b1, b2)) and ((Q, P),
  // (b1, b2)), which give three and four operands.
  const int t = node_get_type(e);
  if (t == DELAY_EVENT) {
    out[0] = car(e);
    out[1] = cdr(e);
    return 2;
  }
  node_ptr bounds = cdr(e);
  int n = 0;
  if (after_pattern(t)) {
    out[n++] = car(car(e));
    out[n++] = cdr(car(e));
  } else {
    out[n++] = car(e);
  }
  // Without a bounds node both slots are still filled, with null, so the count stays 3 or 4 and
  // the last two entries are the bounds in either case.
  out[n++] = bounds != nullptr ? car(bounds) : nullptr;
  out[n++] = bounds != nullptr ? cdr(bounds) : nullptr;
  return n;
}

bool is_bool_or_int(SymbType_ptr t) { return SymbType_is_boolean(t) || SymbType_is_integer(t); }

// Types a pattern from its operands: the result is boolean if they fit, an error if an operand has
// no valid type, and a mandatory violation if the operand types are valid but do not fit. A type
// already stored for this expression and context is returned at once.
SymbType_ptr checker_patterns_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  node_ptr key = type_checker_memo_key(tc, expr, context);
  SymbType_ptr hit = tc_lookup_expr_type(tc, key);
  if (hit != nullptr) return hit;
  const int t = node_get_type(expr);
  if (!is_pattern(t)) {
    ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                            "checker_patterns_check_expr: not supported type");
  }
  const CheckerRule r{self, tc, EnvObject_get_environment(ENV_OBJECT(self)), expr, context, key};
  node_ptr ops[4];
  const int n = operands(expr, ops);
  SymbType_ptr types[4];
  for (int i = 0; i < n; ++i) {
    types[i] = r.type(ops[i]);
    // Stops at the first operand that failed, without raising a violation for the pattern itself.
    if (types[i] == nullptr || SymbType_is_error(types[i])) return r.done(r.error());
  }
  bool ok;
  if (t == DELAY_EVENT) {
    ok = SymbType_is_boolean(types[0]) && SymbType_is_integer(types[1]);
  } else {
    ok = true;
    // The bounds are the last two operands and everything before them is a condition. For
    // ALWAYS_HOLDS_AFTER n is 4, so types[0] and types[1] must be boolean, and types[2] and
    // types[3] boolean or integer.
    const int conditions = n - 2;
    for (int i = 0; i < conditions; ++i) ok = ok && SymbType_is_boolean(types[i]);
    ok = ok && is_bool_or_int(types[n - 2]) && is_bool_or_int(types[n - 1]);
  }
  if (ok) return r.done(r.boolean());
  return r.done(r.violation(TC_VIOLATION_TYPE_MANDATORY));
}

// Prints the operand types of a rejected pattern and returns whether the violation counts as an
// error, as set by checker_start_operand_message. When that call returns false, nothing more is
// printed and the result is false.
bool checker_patterns_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr)
{
  // The expression is passed by address, so the code below uses whatever value this call leaves in
  // it.
  const CheckerMessage p = checker_message(self, &expr);
  TypeChecker_ptr tc = p.tc;
  bool is_error = false;
  switch (kind) {
    case TC_VIOLATION_TYPE_MANDATORY:
    case TC_VIOLATION_TYPE_BACK_COMP:
    case TC_VIOLATION_TYPE_WARNING:
      if (!checker_start_operand_message(tc, kind, expr, &is_error)) return false;
      break;
    default:
      UTILS_UNREACHABLE();
  }
  p.text("operand types of: ");
  p.text(Patterns_name(node_get_type(expr)));
  p.text("\" : ");
  node_ptr ops[4];
  const int n = operands(expr, ops);
  for (int i = 0; i < n; ++i) {
    // The separator goes before each operand but the first, with "and" before the last: three
    // types read "a , b and c", two read "a and b".
    if (i > 0) p.text(i + 1 == n ? " and " : " , ");
    p.type(ops[i]);
  }
  p.text("\n");
  return is_error;
}

// These two helpers return the printer's status, so callers chain them with && and output stops at
// the first call that returns 0.
int S(PrinterBase_ptr self, const char* text) { return printer_base_print_string(self, text); }
int P(PrinterBase_ptr self, node_ptr n) { return printer_base_throw_print_node(self, n, 0); }

// Writes NAME (left ,right). The children go through the master, so a nested pattern comes back
// here while the bounds pair is printed by whichever walker handles its type.
int patterns_printer_wff_print_node(PrinterBase_ptr self, node_ptr n, int)
{
  // A null name doubles as the test for an unsupported node; a null node is treated the same way
  // and reported as type 0.
  const char* name = n != nullptr ? Patterns_name(node_get_type(n)) : nullptr;
  if (name == nullptr) {
    ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                            "patterns_printer_wff_print_node: not supported type = %d",
                            n != nullptr ? node_get_type(n) : 0);
  }
  return S(self, name) && S(self, " (") && P(self, car(n)) && S(self, " ,") && P(self, cdr(n)) && S(self, ")");
}

int patterns_printer_sexp_print_node(PrinterBase_ptr self, node_ptr n, int)
{
  const char* name = n != nullptr ? Patterns_name(node_get_type(n)) : nullptr;
  // Unlike the wff printer, this one writes a "No Match" notice with the type number into the
  // output and raises no internal error.
  if (name == nullptr) {
    char number[32];
    snprintf(number, sizeof number, "%d", n != nullptr ? node_get_type(n) : 0);
    return S(self, "\n\n ********* No Match \n") && S(self, "********** Descriptor: ") && S(self, number) &&
           S(self, " \n") && S(self, "\n");
  }
  return S(self, "\n (") && S(self, name) && S(self, " ") && P(self, car(n)) && P(self, cdr(n)) && S(self, ")\n") &&
         S(self, "\n");
}

// Both children flattened with the same arguments; the pattern itself is a
// new node, not a shared one.
node_ptr patterns_flattener_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                                    node_ptr context, int mode)
{
  const int t = node_get_type(expr);
  if (!is_pattern(t)) {
    printf("unknown Pattern node type: %d", t);
    UTILS_UNREACHABLE();
  }
  // Expr, context and mode are handed down unchanged in meaning; only the children are rewritten,
  // and the type t is kept for the rebuilt node.
  node_ptr l = flattener_base_throw_flatten(self, st, def_hash, car(expr), context, mode);
  node_ptr r = flattener_base_throw_flatten(self, st, def_hash, cdr(expr), context, mode);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)), ENV_NODE_MGR);
  return NodeMgr_new_node(nodes, t, l, r);
}

void patterns_flattener_finalize(Object_ptr object, void*)
{
  // The deinit has to come first, as it still works on the memory freed next.
  patterns_flattener_deinit((PatternsFlattener_ptr)object);
  MMfree(object);
}

// Removes the walker registered under `name` from `master` and destroys it.
void drop(MasterNodeWalker_ptr master, const char* name)
{
  if (master == nullptr) return;
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, name);
  if (w != nullptr) NodeWalker_destroy(w);
}

// Takes ownership of the walker. If there is no master, or the name is already taken, the new
// walker is destroyed and the registered one stays, so a second init adds no duplicates. The
// caller must not use the pointer afterwards.
void add(MasterNodeWalker_ptr master, const char* name, NodeWalker_ptr walker)
{
  if (master == nullptr || MasterNodeWalker_get_walker(master, name) != nullptr) {
    NodeWalker_destroy(walker);
    return;
  }
  MasterNodeWalker_register_walker(master, walker);
}

TypeChecker_ptr checker_of(TarvoEnv_ptr env)
{
  // An environment without a symbol table has no checker to extend; callers get null and skip that
  // walker.
  if (!TarvoEnv_has_value(env, ENV_SYMB_TABLE)) return nullptr;
  return SymbTable_get_type_checker((SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE));
}

MasterNodeWalker_ptr master_of(TarvoEnv_ptr env, const char* key)
{
  return TarvoEnv_has_value(env, key) ? (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key) : nullptr;
}

}  // namespace

// Returns a string literal the caller must not free, or null for a type that is not listed. The
// printers depend on that null to recognise foreign nodes.
const char* Patterns_name(int node_type)
{
  switch (node_type) {
    case INITIALLY_HOLDS: return "INITIALLY_HOLDS";
    case INITIALLY_HOLDS_AFTER: return "INITIALLY_HOLDS_AFTER";
    case INITIALLY_OCCURS: return "INITIALLY_OCCURS";
    case INITIALLY_OCCURS_AFTER: return "INITIALLY_OCCURS_AFTER";
    case ALWAYS_HOLDS_AFTER: return "ALWAYS_HOLDS_AFTER";
    case ALWAYS_OCCURS_AFTER: return "ALWAYS_OCCURS_AFTER";
    case DELAY_EVENT: return "DELAY_EVENT";
    default: return nullptr;
  }
}

void checker_patterns_init(CheckerPatterns_ptr self, TarvoEnv_ptr env)
{
  checker_base_init(CHECKER_BASE(self), env, kCheckerName, kFirst, kCount);
  // The hooks are set after the base initialisation, so nothing written there by the base can
  // replace them.
  self->check_expr = checker_patterns_check_expr;
  self->viol_handler = checker_patterns_viol_handler;
}

void checker_patterns_deinit(CheckerPatterns_ptr self) { checker_base_deinit(CHECKER_BASE(self)); }

CheckerPatterns_ptr CheckerPatterns_create(TarvoEnv_ptr env)
{
  CheckerPatterns_ptr self = ALLOC(CheckerPatterns_TAG, 1);
  checker_patterns_init(self, env);
  return self;
}

void patterns_printer_wff_init(PatternsPrinterWff_ptr self, TarvoEnv_ptr env, const char* name)
{
  printer_base_init(PRINTER_BASE(self), env, name, kFirst, kCount, false);
  self->print_node = patterns_printer_wff_print_node;
}

void patterns_printer_wff_deinit(PatternsPrinterWff_ptr self) { printer_base_deinit(PRINTER_BASE(self)); }

PatternsPrinterWff_ptr PatternsPrinterWff_create(TarvoEnv_ptr env, const char* name)
{
  PatternsPrinterWff_ptr self = ALLOC(PatternsPrinterWff_TAG, 1);
  patterns_printer_wff_init(self, env, name);
  return self;
}

void patterns_printer_sexp_init(PatternsPrinterSexp_ptr self, TarvoEnv_ptr env, const char* name)
{
  printer_base_init(PRINTER_BASE(self), env, name, kFirst, kCount, false);
  self->print_node = patterns_printer_sexp_print_node;
}

void patterns_printer_sexp_deinit(PatternsPrinterSexp_ptr self) { printer_base_deinit(PRINTER_BASE(self)); }

PatternsPrinterSexp_ptr PatternsPrinterSexp_create(TarvoEnv_ptr env, const char* name)
{
  PatternsPrinterSexp_ptr self = ALLOC(PatternsPrinterSexp_TAG, 1);
  patterns_printer_sexp_init(self, env, name);
  return self;
}

void patterns_flattener_init(PatternsFlattener_ptr self, TarvoEnv_ptr env, const char* name)
{
  flattener_base_init(self, env, name, kFirst, kCount, false);
  self->flatten = patterns_flattener_flatten;
  // Destruction must go through the flattener's own finalizer, which undoes the base set-up and
  // frees the object.
  OBJECT(self)->finalize = patterns_flattener_finalize;
}

void patterns_flattener_deinit(PatternsFlattener_ptr self) { flattener_base_deinit(self); }

PatternsFlattener_ptr PatternsFlattener_create(TarvoEnv_ptr env, const char* name)
{
  PatternsFlattener_ptr self = ALLOC(PatternsFlattener_TAG, 1);
  patterns_flattener_init(self, env, name);
  return self;
}

void PatternPkg_init(TarvoEnv_ptr env)
{
  // Fetched before the try block because the handler still needs it after the node package has
  // been shut down.
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ErrorMgr_new_long_jmp(errors);
  try {
    TypeChecker_ptr tc = checker_of(env);
    // The type checker is itself a master walker, so the pattern checker is registered with it
    // just as the printers are with theirs.
    if (tc != nullptr) add((MasterNodeWalker_ptr)tc, kCheckerName, NODE_WALKER(CheckerPatterns_create(env)));
    add(master_of(env, ENV_WFF_PRINTER), kWffName, NODE_WALKER(PatternsPrinterWff_create(env, kWffName)));
    add(master_of(env, ENV_SEXP_PRINTER), kSexpName, NODE_WALKER(PatternsPrinterSexp_create(env, kSexpName)));
    add(master_of(env, ENV_FLATTENER), kFlattenerName, NODE_WALKER(PatternsFlattener_create(env, kFlattenerName)));
    // Withdraws the recovery point set above once all registrations have returned.
    ErrorMgr_cancel_long_jmp(errors);
  } catch (const ErrorMgrUnwind&) {
    // An error raised during registration is not passed to the caller: the node package is closed
    // and the program exits with status 1.
    node_pkg_quit(env);
    ErrorMgr_tarvo_exit(errors, 1);
  }
}

void PatternPkg_quit(TarvoEnv_ptr env)
{
  // The masters must still be in the environment here, since a walker whose master is gone is
  // skipped and not destroyed.
  TypeChecker_ptr tc = checker_of(env);
  if (tc != nullptr) drop((MasterNodeWalker_ptr)tc, kCheckerName);
  drop(master_of(env, ENV_WFF_PRINTER), kWffName);
  drop(master_of(env, ENV_SEXP_PRINTER), kSexpName);
  drop(master_of(env, ENV_FLATTENER), kFlattenerName);
}
