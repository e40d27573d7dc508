// Normaliser and printer of the HRELTL node types.
#include "dravin/core/hreltl/hreltlWalkers.h"

#include <cstdlib>
#include <initializer_list>

#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/utils/dravinWalkers.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/dependency/DependencyBase.h"
#include "tarvo/core/compile/flattening/FlattenerBase.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/node/normalizers/NormalizerBase.h"
#include "tarvo/core/node/printers/PrinterBase.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/CheckerBase.h"
#include "tarvo/core/utils/symbols.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/OStream.h"

namespace {

// The operands may be of any node type, so they go through the base's dispatching call and not
// back into this function. The node is then looked up again with the normalised children in place
// of its own.
node_ptr normalizer_hreltl_normalize_node(NormalizerBase_ptr self, node_ptr node)
{
  node_ptr right = normalizer_base_throw_normalize_node(self, cdr(node));
  node_ptr left = normalizer_base_throw_normalize_node(self, car(node));
  return normalizer_base_find_node(self, node, left, right);
}

// Releases the base part first, while the memory is still valid, then the record itself. The
// pointer must not be used afterwards.
void normalizer_hreltl_finalize(Object_ptr object, void*)
{
  normalizer_base_deinit(NORMALIZER_BASE(object));
  free(object);
}

// Prints the concrete syntax. The last argument is ignored and operands are printed with 0,
// because the brackets written here already delimit them.
int printer_hreltl_print_node(PrinterBase_ptr self, node_ptr node, int)
{
  auto S = [self](const char* text) { return printer_base_print_string(self, text); };
  auto P = [self](node_ptr n) { return printer_base_throw_print_node(self, n, 0); };
  switch (node_get_type(node)) {
    case HRELTL_EVENT: return S("event");
    case HRELTL_STEP: return S("STEP");
    case HRELTL_EVOL: return S("EVOL");
    // The && chain fixes the order of output and stops at the first piece that fails to print, so
    // the result is nonzero only if the whole text was written.
    case HRELTL_DER: return S("der(") && P(car(node)) && S(") ");
    case HRELTL_CONSTRAINT: return S("CONSTRAINT\n") && P(car(node)) && S("\n");
    case HRELTL_TIME_UNTIL: return S("time_until(") && P(car(node)) && S(") ");
    case HRELTL_TIME_SINCE: return S("time_since(") && P(car(node)) && S(") ");
    case HRELTL_CONSTANT: return S("constant");
    case HRELTL_INT_SYMBOLIC_ENUM_TYPE: return S("int_symbolic_enum_type");
    case HRELTL_PURE_SYMBOL_ENUM_TYPE: return S("pure_symbol_enum_type");
    default:
      ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))), "%s:%d:%s: unsupported type = %d",
                              __FILE__, __LINE__, "printer_hreltl_print_node", node_get_type(node));
  }
}

// Serves both printers of this range, as each is a plain PrinterBase record without fields of its
// own.
void printer_hreltl_finalize(Object_ptr object, void*)
{
  printer_base_deinit(PRINTER_BASE(object));
  free(object);
}

/* ------------------------------------------------- s-expression printer */

int dravin_hreltl_sexp_printer_print_node(PrinterBase_ptr self, node_ptr node, int)
{
  auto S = [self](const char* text) { return printer_base_print_string(self, text); };
  auto P = [self](node_ptr n) { return printer_base_throw_print_node(self, n, 0); };
  // Null and the no-value marker are dealt with before the node type is read, because null has no
  // type field to read.
  if (node == nullptr) return S(" Nil ");
  if (node == NODE_NO_VALUE) return S("No value");
  switch (node_get_type(node)) {
    case HRELTL_EVENT: return S("(HRELTL_EVENT)");
    case HRELTL_STEP: return S("(HRELTL_STEP)");
    case HRELTL_EVOL: return S("(HRELTL_EVOL)");
    case HRELTL_DER: return S("\n(HRELTL_DER (") && P(car(node)) && S(")) ");
    case HRELTL_CONSTRAINT: return S("\n(HRELTL_CONSTRAINT ") && P(car(node)) && S(")");
    case HRELTL_TIME_UNTIL: return S("\n(HRELTL_TIME_UNTIL ") && P(car(node)) && S(")");
    case HRELTL_TIME_SINCE: return S("\n(HRELTL_TIME_SINCE ") && P(car(node)) && S(")");
    case HRELTL_CONSTANT: return S("(HRELTL_CONSTANT)");
    case HRELTL_INT_SYMBOLIC_ENUM_TYPE: return S("(HRELTL_INT_SYMBOLIC_ENUM_TYPE)");
    case HRELTL_PURE_SYMBOL_ENUM_TYPE: return S("(HRELTL_PURE_SYMBOL_ENUM_TYPE)");
    default:
      ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                              "dravin_hreltl_sexp_printer_print_node: unsupported type = %d", node_get_type(node));
  }
}

/* ------------------------------------------------------------- checker */

SymbType_ptr checker_hreltl_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  // Computes a type once per expression and context: the memo is asked first, the operand is
  // checked next, and the type found is stored under the same key on the way out. The result
  // starts as the operand's type, and the cases below replace it only where the operator or a
  // violation demands it.
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  node_ptr key = type_checker_memo_key(tc, expr, context);
  SymbType_ptr known = tc_lookup_expr_type(tc, key);
  if (known != nullptr) return known;
  const int k = node_get_type(expr);
  // The operand of CONSTRAINT is checked without a context, while der and the event clocks hand
  // theirs down. The violation reports below follow the same split.
  SymbType_ptr operand = checker_base_throw_check_expr(self, car(expr), k == HRELTL_CONSTRAINT ? nullptr : context);
  SymbType_ptr type = operand;
  switch (k) {
    // der has the type of its operand, and no further condition is tested here.
    case HRELTL_DER: break;
    case HRELTL_CONSTRAINT:
      // An operand without a type or with the error type is not reported again; its type is simply
      // passed on. Booleans and statements are accepted as constraints.
      if (operand != nullptr && !SymbType_is_error(operand) && !SymbType_is_boolean(operand) &&
          !SymbType_is_statement(operand)) {
        const auto kind = SymbType_is_back_comp(operand) ? TC_VIOLATION_TYPE_BACK_COMP : TC_VIOLATION_TYPE_MANDATORY;
        // A true answer means the violation counts as an error and the whole expression gets the
        // error type. Otherwise the operand's type stays, so checking goes on as if nothing had
        // happened.
        if (checker_base_manage_violation(self, kind, expr)) type = SymbTablePkg_error_type(env);
      }
      break;
    case HRELTL_TIME_UNTIL:
    case HRELTL_TIME_SINCE:
      // The error was already reported for the operand, so it is passed up without a second
      // message.
      if (operand != nullptr && SymbType_is_error(operand)) break;
      // An event clock is CONTINUOUS whatever it watches; the test that follows only decides
      // whether this is replaced by the error type. Unlike for CONSTRAINT, an operand without a
      // type is a violation here.
      type = SymbTablePkg_continuous_type(env);
      if (operand == nullptr || !SymbType_is_boolean(operand)) {
        // The memo key is passed instead of the bare expression so that the handler can recover
        // the context from it when it prints the operand's type.
        if (checker_base_manage_violation(self, TC_VIOLATION_TYPE_MANDATORY, key)) type = SymbTablePkg_error_type(env);
      }
      break;
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s: not supported type", "checker_dravin_hreltl_check_expr");
  }
  return tc_set_expression_type(tc, key, type);
}

// Prints the message for an operand of the wrong type and answers whether it counts as an error.
// The checker above relies on that answer to choose between the error type and the normal one.
bool checker_hreltl_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  node_ptr context = nullptr;
  // The expression may arrive wrapped in a CONTEXT node, as for the event clocks, or bare, as for
  // CONSTRAINT. It is unwrapped before its type is read, and a bare one leaves the context null.
  if (node_get_type(expr) == CONTEXT) {
    context = car(expr);
    expr = cdr(expr);
  }
  OptsHandler_ptr opts = OptsHandler_of(env);
  bool is_error = true;
  // A backward compatibility violation is first mapped to one of the two other kinds, so the
  // branches below need to know only those. With backward compatibility on and type warnings off,
  // it becomes a warning and the function returns false without printing.
  if (kind == TC_VIOLATION_TYPE_BACK_COMP) kind = opt_backward_comp(opts) ? TC_VIOLATION_TYPE_WARNING : TC_VIOLATION_TYPE_MANDATORY;
  FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
  if (kind == TC_VIOLATION_TYPE_WARNING) {
    if (!opt_type_checking_warning_on(opts)) return false;
    type_checker_print_error_message(tc, expr, false);
    fputs("potentially incorrect ", err);
    is_error = false;
  } else if (kind == TC_VIOLATION_TYPE_MANDATORY) {
    type_checker_print_error_message(tc, expr, true);
    fputs("illegal ", err);
  } else {
    UTILS_UNREACHABLE();
  }
  const int k = node_get_type(expr);
  // The last alternative needs no test, because the checker reports violations for CONSTRAINT and
  // the event clocks alone.
  const char* op = k == HRELTL_DER ? "der" : k == HRELTL_TIME_UNTIL ? "time_until" : k == HRELTL_TIME_SINCE ? "time_since" : "CONSTRAINT";
  fprintf(err, "operand type of: %s\" : ", op);
  checker_base_print_type(self, err, car(expr), context);
  fputs("\n", err);
  return is_error;
}

void checker_hreltl_finalize(Object_ptr object, void*)
{
  checker_base_deinit(CHECKER_BASE(object));
  free(object);
}

// Does nothing if the environment has no such master or the name is already taken, so repeating
// the call is harmless. The factory runs only after both tests, so no walker is made that would
// have no owner.
void register_once(TarvoEnv_ptr env, const char* key, const char* name, NodeWalker_ptr (*make)(TarvoEnv_ptr, const char*))
{
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key);
  if (master == nullptr || MasterNodeWalker_get_walker(master, name) != nullptr) return;
  MasterNodeWalker_register_walker(master, make(env, name));
}

// The counterpart of register_once. A missing master or walker is passed over, which lets it run
// after an initialisation that stopped halfway. Once unregistered, the walker belongs to this
// function, which destroys it.
void unregister(TarvoEnv_ptr env, const char* key, const char* name)
{
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key);
  if (master == nullptr) return;
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, name);
  if (w != nullptr) NodeWalker_destroy(w);
}

void log(TarvoEnv_ptr env, const char* text)
{
  // Prints only if there is a logger and the verbosity level is above 0.
  Logger_ptr logger = Logger_of(env);
  if (logger != nullptr && opt_verbose_level_gt(OptsHandler_of(env), 0)) OStream_print_text(Logger_get_ostream(logger), text);
}

}  // namespace

NormalizerBase_ptr NormalizerHreltl_create(TarvoEnv_ptr env, const char* name)
{
  auto self = ALLOC(NormalizerBase_TAG, 1);
  // The walker claims 17 codes starting at 7000, that is 7000 to 7016, reserved ones included. A
  // code added past 7016 would not reach this walker unless HRELTL_SYMBOL_COUNT grows with it.
  normalizer_base_init(self, env, name, HRELTL_SYMBOL_FIRST, HRELTL_SYMBOL_COUNT, false);
  self->normalize_node = normalizer_hreltl_normalize_node;
  OBJECT(self)->finalize = normalizer_hreltl_finalize;
  return self;
}

PrinterBase_ptr PrinterHreltl_create(TarvoEnv_ptr env, const char* name)
{
  auto self = ALLOC(PrinterBase_TAG, 1);
  printer_base_init(self, env, name, HRELTL_SYMBOL_FIRST, HRELTL_SYMBOL_COUNT, false);
  self->print_node = printer_hreltl_print_node;
  OBJECT(self)->finalize = printer_hreltl_finalize;
  return self;
}

PrinterBase_ptr DravinHreltlSexpPrinter_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(PrinterBase_TAG, 1);
  // The name is fixed here and not passed in, and it must stay the one that Hreltl_Quit uses to
  // unregister this printer.
  printer_base_init(self, env, HRELTL_SEXP_PRINTER_NAME, HRELTL_SYMBOL_FIRST, HRELTL_SYMBOL_COUNT, true);
  self->print_node = dravin_hreltl_sexp_printer_print_node;
  OBJECT(self)->finalize = printer_hreltl_finalize;
  return self;
}

CheckerBase_ptr CheckerDravinHreltl_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(CheckerBase_TAG, 1);
  checker_base_init(self, env, HRELTL_CHECKER_NAME, HRELTL_SYMBOL_FIRST, HRELTL_SYMBOL_COUNT);
  // The two functions work as a pair: the first finds a wrong operand type, the second words the
  // message and decides how severe it is.
  self->check_expr = checker_hreltl_check_expr;
  self->viol_handler = checker_hreltl_viol_handler;
  OBJECT(self)->finalize = checker_hreltl_finalize;
  return self;
}

void CheckerDravinHreltl_destroy(CheckerBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void CheckerDravinHreltl_register(TypeChecker_ptr checker)
{
  // The type checker is itself used as the master of the checkers, hence the cast. Its environment
  // is read from it, and a null checker or an already registered name ends the call before
  // anything is created.
  auto master = (MasterNodeWalker_ptr)checker;
  if (master == nullptr || MasterNodeWalker_get_walker(master, HRELTL_CHECKER_NAME) != nullptr) return;
  MasterNodeWalker_register_walker(master, NODE_WALKER(CheckerDravinHreltl_create(EnvObject_get_environment(ENV_OBJECT(master)))));
}

namespace {

// Only der and the event clocks can be flattened: a new node of the same
// code over the flattened operand, stamped with the line of the node
// flattened (the parser's line number is the same before and after). Any
// other code of the range is a user error at that line.
template <typename FlattenOperand>
node_ptr flatten_hreltl_node(SymbTable_ptr st, node_ptr expr, FlattenOperand flatten_operand)
{
  // A null expression returns before the parser's line number is touched, so there is nothing to
  // restore.
  if (expr == nullptr) return nullptr;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  const int type = node_get_type(expr);
  const int saved = tarvo_yylineno;
  // New nodes take their line from this global. Nested der or clock nodes come back through this
  // function and restore it, so it is again this node's line when the new node is made after its
  // operand.
  tarvo_yylineno = node_get_lineno(expr);
  if (type != HRELTL_DER && type != HRELTL_TIME_UNTIL && type != HRELTL_TIME_SINCE) {
    ErrorMgr_rpterr(ErrorMgr_of(env), "%s: This expression type cannot be flattened: %d ", "flattener_hreltl_flatten",
                    type);
  }
  node_ptr operand = flatten_operand(car(expr));
  node_ptr flat = NodeMgr_new_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), type, operand, nullptr);
  tarvo_yylineno = saved;
  return flat;
}

}  // namespace

node_ptr FlattenerHreltl_flatten(SymbTable_ptr st, node_ptr expr, node_ptr context)
{
  // The entry point for callers outside the walker. It has no definition table or mode to pass on,
  // so the operand goes through the general flattening function.
  return flatten_hreltl_node(st, expr, [st, context](node_ptr n) { return Compile_FlattenSexp(st, n, context); });
}

namespace {

node_ptr flattener_hreltl_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                                  node_ptr context, int mode)
{
  // The walker's version differs only in how it reaches the operand: through the base's
  // dispatching call, with the definition table and mode handed down unchanged.
  return flatten_hreltl_node(st, expr, [self, st, def_hash, context, mode](node_ptr n) {
    return flattener_base_throw_flatten(self, st, def_hash, n, context, mode);
  });
}

void flattener_hreltl_finalize(Object_ptr object, void*)
{
  flattener_base_deinit(FLATTENER_BASE(object));
  free(object);
}

// der and the event clocks depend on what their operand depends on; the
// other codes are no formulas here.
Set_t dravin_hreltl_dep_get_dependencies(DependencyBase_ptr self, SymbTable_ptr st, node_ptr formula,
                                         node_ptr context, int filter, bool preserve_time, int time, hash_ptr cache)
{
  // A zero filter selects no kind of symbol, so the answer is empty without visiting the operand,
  // and nothing is stored in the cache.
  if (formula == nullptr || filter == 0) return Set_MakeEmpty();
  Tuple5_TAG key;
  // The key holds all five values that the result depends on. The same formula asked for with
  // another context, filter or time gets its own entry.
  formula_dependency_mk_hash_key(formula, context, filter, preserve_time, time, &key);
  const int type = node_get_type(formula);
  if (type != HRELTL_DER && type != HRELTL_TIME_UNTIL && type != HRELTL_TIME_SINCE) {
    TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
    StreamMgr_print_error(StreamMgr_of(env), "\n%s: Reached undefined connective (%d)\n",
                          "dravin_hreltl_dep_get_dependencies", type);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  // The time and filter are handed down unchanged, so these operators do not shift the time step
  // at which the operand is examined.
  Set_t result =
      dependency_base_throw_get_dependencies(self, st, car(formula), context, filter, preserve_time, time, cache);
  // The master consults the cache before dispatching; the result is stored
  // here.
  if (cache != nullptr) {
    // An empty result is stored as a marker instead of the set itself, so whoever reads the cache
    // must turn the marker back into an empty set.
    formula_dependency_insert_hash(cache, &key, Set_IsEmpty(result) ? DEPENDENCY_MEMO_EMPTY : result);
  }
  return result;
}

void dravin_hreltl_dep_finalize(Object_ptr object, void*)
{
  dependency_base_deinit(DEPENDENCY_BASE(object));
  free(object);
}

}  // namespace

FlattenerBase_ptr FlattenerHreltl_create(TarvoEnv_ptr env)
{
  FlattenerBase_ptr self = ALLOC(FlattenerBase_TAG, 1);
  flattener_base_init(self, env, HRELTL_FLATTENER_NAME, HRELTL_SYMBOL_FIRST, HRELTL_SYMBOL_COUNT, true);
  self->flatten = flattener_hreltl_flatten;
  OBJECT(self)->finalize = flattener_hreltl_finalize;
  return self;
}

DependencyBase_ptr DravinHreltlDep_create(TarvoEnv_ptr env)
{
  DependencyBase_ptr self = ALLOC(DependencyBase_TAG, 1);
  dependency_base_init(self, env, HRELTL_DEPENDENCY_NAME, HRELTL_SYMBOL_FIRST, HRELTL_SYMBOL_COUNT, true);
  self->get_dependencies = dravin_hreltl_dep_get_dependencies;
  OBJECT(self)->finalize = dravin_hreltl_dep_finalize;
  return self;
}

void FlattenerHreltl_destroy(FlattenerBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void DravinHreltlDep_destroy(DependencyBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Registers one walker per service of the environment, with all the registrations under one error
// guard. If any of them raises an error, Hreltl_Quit removes what was registered so far and the
// program exits.
void Hreltl_Init(TarvoEnv_ptr env)
{
  log(env, "Initializing the Hreltl package... \n");
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const bool ok = ErrorMgr_protect(errors, [&] {
    register_once(env, ENV_NODE_NORMALIZER, HRELTL_NORMALIZER_NAME,
                  [](TarvoEnv_ptr e, const char* n) { return NODE_WALKER(NormalizerHreltl_create(e, n)); });
    register_once(env, ENV_WFF_PRINTER, HRELTL_PRINTER_NAME,
                  [](TarvoEnv_ptr e, const char* n) { return NODE_WALKER(PrinterHreltl_create(e, n)); });
    // Unlike with register_once, the walker already exists when this call is made.
    DravinWalkers_register_in(env, ENV_FLATTENER, NODE_WALKER(FlattenerHreltl_create(env)));
    DravinWalkers_register_in(env, ENV_DEPENDENCY, NODE_WALKER(DravinHreltlDep_create(env)));
    // The s-expression printer is optional, so its presence is tested first; without it this
    // walker is left out.
    if (TarvoEnv_has_value(env, ENV_SEXP_PRINTER)) {
      register_once(env, ENV_SEXP_PRINTER, HRELTL_SEXP_PRINTER_NAME,
                    [](TarvoEnv_ptr e, const char*) { return NODE_WALKER(DravinHreltlSexpPrinter_create(e)); });
    }
    auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
    // The checkers hang from the symbol table's type checker and not from an environment key, so
    // without a symbol table this step is skipped.
    if (st != nullptr) CheckerDravinHreltl_register(SymbTable_get_type_checker(st));
  });
  if (!ok) {
    // This may run with only some of the walkers in place, so each removal in Hreltl_Quit has to
    // tolerate an absent one.
    Hreltl_Quit(env);
    ErrorMgr_tarvo_exit(errors, 1);
  }
}

void Hreltl_Quit(TarvoEnv_ptr env)
{
  log(env, "Quitting the Hreltl package... \n");
  unregister(env, ENV_NODE_NORMALIZER, HRELTL_NORMALIZER_NAME);
  unregister(env, ENV_WFF_PRINTER, HRELTL_PRINTER_NAME);
  if (TarvoEnv_has_value(env, ENV_SEXP_PRINTER)) unregister(env, ENV_SEXP_PRINTER, HRELTL_SEXP_PRINTER_NAME);
  if (TarvoEnv_has_value(env, ENV_FLATTENER)) unregister(env, ENV_FLATTENER, HRELTL_FLATTENER_NAME);
  if (TarvoEnv_has_value(env, ENV_DEPENDENCY)) unregister(env, ENV_DEPENDENCY, HRELTL_DEPENDENCY_NAME);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  if (st != nullptr) {
    // The helper above finds its master by environment key, which the type checker does not have
    // here, so the same unregister and destroy steps are spelled out.
    auto master = (MasterNodeWalker_ptr)SymbTable_get_type_checker(st);
    NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, HRELTL_CHECKER_NAME);
    if (w != nullptr) NodeWalker_destroy(w);
  }
  // Besides the walkers, the tables kept for this environment are released, as the last step of
  // the shutdown.
  Hreltl_Sat_release_tables(env);
}
