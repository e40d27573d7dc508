// The type checker: walker registration and copies, the memo, the dispatch
// of one expression, the top-level entry points for expressions and
// specifications, and the messages of the checker's own checks. The checks
// of model sections, properties, declared types and layers live in
// TypeCheckerModel.cpp.
#include "tarvo/core/compile/type_checking/TypeChecker.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/CheckerCore.h"
#include "tarvo/core/compile/type_checking/checkers/CheckerPsl.h"
#include "tarvo/core/compile/type_checking/checkers/CheckerStatement.h"
#include "tarvo/core/compile/type_checking/type_in_expr_walkers/TypeInExprCore.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node_env.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Works only once the master walker part of the checker has been set up, because the environment
// is read from there.
TarvoEnv_ptr env_of(const TypeChecker_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }

// Keys are compared by address, so two nodes with equal content match only if they are the same
// node.
OAHash_ptr new_pointer_map() { return OAHash_create(OAHash_pointer_eq_fun, OAHash_pointer_hash_fun, nullptr, nullptr); }

// Empties the memo after a failed top-level check, so that nothing computed
// during that check survives.
void forget_after_error(TypeChecker_ptr self)
{
  // The flag saves clearing a map known to be empty. Resetting the counter also cancels any
  // disabling of the memo that the failed check left open.
  if (!self->memo_is_clean) OAHash_clear(self->expr2type);
  self->memoizing_counter = 0;
  self->memo_is_clean = true;
}

// A name declared again may have another type: the memo is emptied.
void type_checker_remove_symbol_trigger(const SymbTable_ptr, const node_ptr, SymbTableTriggerAction, void* arg)
{
  // `arg` is the checker that init_own_fields registered with the trigger. The whole memo goes,
  // not just the entry for the name, since the type of any larger expression may have been derived
  // from it.
  TypeChecker_ptr self = TYPE_CHECKER(arg);
  NodeEnv_log(env_of(self), 4, "TypeChecker: cache invalidator trigger invoked\n");
  forget_after_error(self);
}

void type_checker_deinit(TypeChecker_ptr self)
{
  // The trigger holds a pointer to this checker, so it must be withdrawn before the memory goes.
  // The owning table therefore has to be alive at this point.
  if (self->owner_table != nullptr) {
    SymbTable_remove_trigger(self->owner_table, type_checker_remove_symbol_trigger, ST_TRIGGER_SYMBOL_REDECLARE);
  }
  OAHash_destroy(self->expr2type);
  OAHash_destroy(self->defines_in_progress);
  MasterNodeWalker_destroy(self->type_in_expr_walkers);
  // The base part goes last, because env_of and the steps above still depend on it.
  master_node_walker_deinit(MASTER_NODE_WALKER(self));
}

void type_checker_finalize(Object_ptr object, void*)
{
  // Installed as the object's finalizer and reached from TypeChecker_destroy through
  // Object_destroy: the contents are released first, then the block itself.
  type_checker_deinit(TYPE_CHECKER(object));
  MMfree(object);
}

Object_ptr type_checker_copy(const Object_ptr object)
{
  // The generic copy has no table argument, so the new checker serves the same table as the old
  // one. Call TypeChecker_copy directly to bind the copy to another table.
  TypeChecker_ptr self = TYPE_CHECKER(object);
  return OBJECT(TypeChecker_copy(self, self->owner_table));
}

// The fields that follow the master walker, for a checker over `table`.
void init_own_fields(TypeChecker_ptr self, SymbTable_ptr table)
{
  // The master walker must be initialised or copied before this runs, since env_of is used below.
  // The type-in-expression walkers are left null, and both callers fill them in right afterwards.
  self->memoizing_counter = 0;
  self->owner_table = table;
  self->expr2type = new_pointer_map();
  self->memo_is_clean = false;
  self->type_in_expr_walkers = nullptr;
  self->nodes = (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR);
  self->defines_in_progress = new_pointer_map();
  self->core_depth = 0;
  // These replace whatever the master walker's own set-up installed, so that destroying or copying
  // through the object interface also handles the fields added here.
  self->finalize = type_checker_finalize;
  self->copy = type_checker_copy;
  // Registered last, when the memo the trigger may clear already exists.
  SymbTable_add_trigger(table, type_checker_remove_symbol_trigger, ST_TRIGGER_SYMBOL_REDECLARE, self, false);
}

// The dispatch of one expression. With clocks not allowed, a clock found in
// the expression's left child is a violation of its own.
SymbType_ptr dispatch(TypeChecker_ptr self, node_ptr expr, node_ptr context, bool clocks_allowed)
{
  TarvoEnv_ptr env = env_of(self);
  if (!clocks_allowed && expr != nullptr) {
    SymbType_ptr clock = SymbTablePkg_clock_type(env);
    // Only the left child is searched, which is where the checked expression of the wrapper node
    // sits.
    if (TypeChecker_find_type_in_expr(self, car(expr), context, clock) != nullptr) {
      type_checker_viol_handler(self, TC_VIOLATION_CLOCK_NOT_ALLOWED, expr);
      // Recorded like any other result, but the top-level caller empties the memo again when it
      // sees the error type.
      return tc_set_expression_type(self, type_checker_memo_key(self, expr, context), SymbTablePkg_error_type(env));
    }
  }
  // The first choice is made by node: a registered checker that handles this expression takes over
  // entirely, and its answer is returned unchanged.
  NodeWalker_ptr walker = master_node_walker_find_walker(MASTER_NODE_WALKER(self), expr);
  if (walker != nullptr) return CheckerBase_check_expr(CHECKER_BASE(walker), expr, context);

  if (NodeEnv_verbose_above(env, 0)) {
    FILE* err = type_checker_err_file(self);
    fprintf(err, "Warning: no compatible checker found for expression:\n");
    type_checker_print_node(self, err, expr);
    fprintf(err, "\n");
    type_checker_print_sexp(self, err, expr);
  }
  // An expression that no checker handles counts as ill-typed. The warning depends on verbosity,
  // the result does not.
  return SymbTablePkg_error_type(env);
}

// Marks a define as being typed for as long as the guard lives (also when
// an error unwinds through it).
struct DefineGuard {
  TypeChecker_ptr checker;
  // Null when the guard owns no entry, in which case the destructor removes nothing.
  node_ptr name;
  DefineGuard(TypeChecker_ptr c, node_ptr n) : checker(c), name(n)
  {
    // The name is already present when typing a define leads back to itself. With a := b + 1 and b
    // := a, typing a enters a, then b, then meets a again and reports the circle.
    if (OAHash_has_key(c->defines_in_progress, n)) {
      // Cleared before the error is raised, so that this guard can never remove the entry
      // belonging to the outer guard for the same name.
      name = nullptr;
      ErrorMgr_error_circular(ErrorMgr_of(env_of(c)), n);
    }
    OAHash_insert(c->defines_in_progress, n, n);
  }
  ~DefineGuard()
  {
    if (name != nullptr) OAHash_remove(checker->defines_in_progress, name);
  }
  // A copied guard would remove the name a second time, possibly while the define is still being
  // typed.
  DefineGuard(const DefineGuard&) = delete;
  DefineGuard& operator=(const DefineGuard&) = delete;
};

}  // namespace

/* ------------------------------------------------------------ life cycle */

TypeChecker_ptr TypeChecker_create(SymbTable_ptr table)
{
  TypeChecker_ptr self = ALLOC(TypeChecker_TAG, 1);
  // This has to precede init_own_fields, which reads the environment from the base part. The
  // result has no checkers yet, so until some are registered it can type nothing.
  master_node_walker_init(MASTER_NODE_WALKER(self), EnvObject_get_environment(ENV_OBJECT(table)));
  init_own_fields(self, table);
  self->type_in_expr_walkers = MasterNodeWalker_create(env_of(self));
  return self;
}

TypeChecker_ptr TypeChecker_create_with_default_checkers(SymbTable_ptr table)
{
  TypeChecker_ptr self = TypeChecker_create(table);
  TarvoEnv_ptr env = env_of(self);
  MasterNodeWalker_register_walker(MASTER_NODE_WALKER(self), NODE_WALKER(CheckerCore_create(env)));
  MasterNodeWalker_register_walker(MASTER_NODE_WALKER(self), NODE_WALKER(CheckerStatement_create(env)));
  MasterNodeWalker_register_walker(MASTER_NODE_WALKER(self), NODE_WALKER(CheckerPsl_create(env)));
  // This walker goes into the separate set used by TypeChecker_find_type_in_expr, and it receives
  // the checker itself rather than just the environment.
  MasterNodeWalker_register_walker(self->type_in_expr_walkers, NODE_WALKER(TypeInExprCore_create(self)));
  return self;
}

TypeChecker_ptr TypeChecker_copy(const TypeChecker_ptr self, SymbTable_ptr table)
{
  TypeChecker_ptr copy = ALLOC(TypeChecker_TAG, 1);
  // The base part is copied first, because init_own_fields needs its environment.
  master_node_walker_copy_aux(MASTER_NODE_WALKER(self), MASTER_NODE_WALKER(copy));
  init_own_fields(copy, table);
  // Disabled memoizing stays disabled in the copy, but the memo, the defines in progress and the
  // core depth start afresh: cached types belong to the original's table.
  copy->memoizing_counter = self->memoizing_counter;
  copy->memo_is_clean = true;
  copy->type_in_expr_walkers = MASTER_NODE_WALKER(Object_copy(OBJECT(self->type_in_expr_walkers)));
  NODE_LIST_FOREACH(copy->type_in_expr_walkers->walkers, it)
  {
    // Each copied walker is bound to the new checker, so that its type lookups use the copy's
    // table and memo.
    TYPE_IN_EXPR_BASE(NodeList_get_elem_at(copy->type_in_expr_walkers->walkers, it))->owning_checker = copy;
  }
  return copy;
}

void TypeChecker_destroy(TypeChecker_ptr self) { Object_destroy(OBJECT(self), nullptr); }

SymbTable_ptr TypeChecker_get_symb_table(const TypeChecker_ptr self) { return self->owner_table; }

MasterNodeWalker_ptr type_checker_get_type_in_expr_walkers(const TypeChecker_ptr self)
{
  return self->type_in_expr_walkers;
}

/* ------------------------------------------------------------------ memo */

node_ptr type_checker_memo_key(TypeChecker_ptr self, node_ptr expr, node_ptr context)
{
  // Without a context the expression is its own key. Otherwise the pair is wrapped in a node from
  // NodeMgr_find_node, so the same x under two contexts gets two keys while repeated requests
  // yield the same address. A null expression without context gives a null key, which the memo
  // functions ignore.
  return context == nullptr ? expr : NodeMgr_find_node(self->nodes, CONTEXT, context, expr);
}

SymbType_ptr tc_lookup_expr_type(TypeChecker_ptr self, node_ptr key)
{
  // With memoizing disabled every lookup is a miss, even if an entry exists.
  if (self->memoizing_counter > 0 || key == nullptr) return nullptr;
  return (SymbType_ptr)OAHash_lookup(self->expr2type, key);
}

SymbType_ptr tc_set_expression_type(TypeChecker_ptr self, node_ptr key, SymbType_ptr type)
{
  // Nothing is stored while memoizing is disabled, but the type is returned either way, so callers
  // can end with this call.
  if (self->memoizing_counter == 0 && key != nullptr) {
    OAHash_insert(self->expr2type, key, type);
    self->memo_is_clean = false;
  }
  return type;
}

void type_checker_enable_memoizing(TypeChecker_ptr self, bool enable)
{
  // Disabling nests: after two disabling calls (0, 1, 2) it takes two enabling calls to get back
  // to 0. An extra enabling call at 0 has no effect.
  if (enable) {
    if (self->memoizing_counter > 0) --self->memoizing_counter;
  } else {
    ++self->memoizing_counter;
  }
}

bool type_checker_is_memoizing_enabled(const TypeChecker_ptr self) { return self->memoizing_counter == 0; }

/* -------------------------------------------------------------- dispatch */

SymbType_ptr type_checker_check_expression(TypeChecker_ptr self, node_ptr expr, node_ptr context)
{
  // Goes straight to the checkers without consulting the memo here;
  // TypeChecker_get_expression_type is the variant that looks first.
  return dispatch(self, expr, context, true);
}

SymbType_ptr type_checker_type_of_symbol(TypeChecker_ptr self, ResolveSymbol_ptr resolved, node_ptr context)
{
  // The resolution record is refilled by every later resolution: read it
  // before typing anything.
  SymbTable_ptr st = self->owner_table;
  node_ptr name = ResolveSymbol_get_resolved_name(resolved);
  if (ResolveSymbol_is_constant(resolved)) return SymbTablePkg_pure_symbolic_enum_type(env_of(self));
  if (ResolveSymbol_is_parameter(resolved)) {
    // A parameter has the type of the actual argument it stands for.
    return type_checker_check_expression(self, SymbTable_get_flatten_actual_parameter(st, name), context);
  }
  if (ResolveSymbol_is_define(resolved)) {
    // The guard stays alive until the nested check has returned. The body is typed in the context
    // where the define was declared, not in the one where it is used.
    DefineGuard guard(self, name);
    return type_checker_check_expression(self, SymbTable_get_define_body(st, name),
                                         SymbTable_get_define_context(st, name));
  }
  if (ResolveSymbol_is_array_def(resolved)) {
    DefineGuard guard(self, name);
    return type_checker_check_expression(self, SymbTable_get_array_define_body(st, name),
                                         SymbTable_get_array_define_context(st, name));
  }
  if (ResolveSymbol_is_array(resolved)) {
    // The table's type is turned into its shared instance, so that it can be compared by address
    // with the types from the registry.
    return SymbType_make_memory_shared(SymbTable_get_variable_array_type(st, name));
  }
  if (ResolveSymbol_is_function(resolved)) return SymbTable_get_function_type(st, name);
  // Whatever passed none of the tests above is taken to be a variable, so the caller must have
  // resolved the name to a declared symbol.
  return SymbType_make_memory_shared(SymbTable_get_var_type(st, name));
}

/* ---------------------------------------------------------- entry points */

bool TypeChecker_is_expression_wellformed(TypeChecker_ptr self, node_ptr expr, node_ptr context)
{
  // Starts every check with the memo on, even if an earlier one was cut short while it was
  // disabled. A null expression is well-formed.
  self->memoizing_counter = 0;
  if (expr == nullptr) return true;
  if (!SymbType_is_error(TypeChecker_get_expression_type(self, expr, context))) return true;
  // Since the memo is emptied, checking the same bad expression again repeats the work and its
  // messages instead of finding a silent cached error.
  forget_after_error(self);
  return false;
}

SymbType_ptr TypeChecker_get_expression_type(TypeChecker_ptr self, node_ptr expr, node_ptr context)
{
  // The counter is left alone here, so this can be called in the middle of another check. An error
  // type is returned as it is, without emptying the memo.
  SymbType_ptr hit = tc_lookup_expr_type(self, type_checker_memo_key(self, expr, context));
  if (hit != nullptr) return hit;
  return dispatch(self, expr, context, true);
}

bool TypeChecker_is_expression_type_checked(TypeChecker_ptr self, node_ptr expr, node_ptr context)
{
  // True for any cached result, including an error type, and false whenever memoizing is disabled.
  return tc_lookup_expr_type(self, type_checker_memo_key(self, expr, context)) != nullptr;
}

// A specification node or a constraint wrapper, checked from scratch with
// the memo as the only shortcut.
bool type_checker_check_top_level(TypeChecker_ptr self, node_ptr spec, bool clocks_allowed)
{
  self->memoizing_counter = 0;
  // Specifications are checked without a context, so the node itself is the memo key.
  SymbType_ptr hit = tc_lookup_expr_type(self, spec);
  if (hit != nullptr) return !SymbType_is_error(hit);
  if (!SymbType_is_error(dispatch(self, spec, nullptr, clocks_allowed))) return true;
  forget_after_error(self);
  return false;
}

bool TypeChecker_is_specification_wellformed(TypeChecker_ptr self, node_ptr spec)
{
  return type_checker_check_top_level(self, spec, true);
}

node_ptr TypeChecker_find_type_in_expr(TypeChecker_ptr self, node_ptr expr, node_ptr context, SymbType_ptr type)
{
  NodeWalker_ptr finder = master_node_walker_find_walker(self->type_in_expr_walkers, expr);
  // A node without a finder is treated as impossible here, whereas dispatch answers a missing
  // checker with the error type.
  if (finder == nullptr) UTILS_UNREACHABLE();
  return TypeInExprBase_find_type_in_expr(TYPE_IN_EXPR_BASE(finder), expr, context, type);
}

/* -------------------------------------------------------------- messages */

FILE* type_checker_err_file(TypeChecker_ptr self)
{
  StreamMgr_ptr streams = StreamMgr_of(env_of(self));
  // Flushing the output stream first keeps messages in sequence with ordinary output when both go
  // to the same place.
  fflush(StreamMgr_get_output_stream(streams));
  return StreamMgr_get_error_stream(streams);
}

void type_checker_print_node(TypeChecker_ptr self, FILE* out, node_ptr expr)
{
  print_node((MasterPrinter_ptr)TarvoEnv_get_value(env_of(self), ENV_WFF_PRINTER), out, expr);
}

void type_checker_print_sexp(TypeChecker_ptr self, FILE* out, node_ptr expr)
{
  print_node((MasterPrinter_ptr)TarvoEnv_get_value(env_of(self), ENV_SEXP_PRINTER), out, expr);
}

bool type_checker_violation_is_error(TypeChecker_ptr self, TypeViolationKind kind)
{
  // Two kinds are errors normally but drop to warnings under the backward-compatibility option.
  // Kinds not listed count as errors, so a newly added one is strict by default.
  switch (kind) {
    case TC_VIOLATION_TYPE_BACK_COMP:
    case TC_VIOLATION_DUPLICATE_CONSTANTS:
      return !opt_backward_comp(OptsHandler_of(env_of(self)));
    case TC_VIOLATION_TYPE_WARNING:
      return false;
    default:
      return true;
  }
}

bool type_checker_violation_is_printed(TypeChecker_ptr self, TypeViolationKind kind)
{
  // Errors are printed regardless of options; only warnings can be switched off.
  if (type_checker_violation_is_error(self, kind)) return true;
  return opt_type_checking_warning_on(OptsHandler_of(env_of(self)));
}

void type_checker_print_error_message(TypeChecker_ptr self, node_ptr expr, bool is_error)
{
  FILE* err = type_checker_err_file(self);
  // A context wrapper is stripped so that the line number comes from the expression itself.
  if (expr != nullptr && node_get_type(expr) == CONTEXT) expr = cdr(expr);
  fprintf(err, is_error ? "\nTYPE ERROR " : "\nTYPE WARNING ");
  const char* file = ErrorMgr_input_name(ErrorMgr_of(env_of(self)));
  if (file != nullptr) fprintf(err, "file %s", file);
  else fprintf(err, "file stdin");
  if (expr != nullptr && node_get_lineno(expr) != 0) fprintf(err, ": line %d", node_get_lineno(expr));
  fprintf(err, " : ");
}

bool type_checker_viol_handler(TypeChecker_ptr self, TypeViolationKind kind, node_ptr expr)
{
  FILE* err = type_checker_err_file(self);
  // The node's left child is printed between the two texts, so `expr` must not be null. `after` is
  // itself the format string: a %d in it receives the maximum word width, and texts without one
  // ignore the extra argument. A literal percent sign there would have to be doubled.
  auto named = [&](const char* before, const char* after) {
    fprintf(err, "%s", before);
    type_checker_print_node(self, err, car(expr));
    fprintf(err, after, WordNumber_max_width());
  };
  // The result tells whether the violation counts as an error.
  switch (kind) {
    case TC_VIOLATION_DUPLICATE_CONSTANTS: {
      // Returning false is right here, since a violation that is not printed is never an error.
      if (!type_checker_violation_is_printed(self, kind)) return false;
      const bool is_error = type_checker_violation_is_error(self, kind);
      type_checker_print_error_message(self, expr, is_error);
      named("duplicate constants in the enum type of variable '", "'\n");
      return is_error;
    }
    case TC_VIOLATION_INCORRECT_WORD_WIDTH:
      type_checker_print_error_message(self, expr, true);
      named("in the declaration of '", "' the Word width is not a positive number (from range [1..%d])\n");
      return true;
    case TC_VIOLATION_OUT_OF_WORDARRAY_WIDTH:
      type_checker_print_error_message(self, expr, true);
      named("in the declaration of '", "' either the address or the value width are not in range [1..%d]\n");
      return true;
    case TC_VIOLATION_CLOCK_NOT_ALLOWED:
      type_checker_print_error_message(self, expr, true);
      named("invalid usage of Clock type in '", "'\n");
      return true;
    default:
      // The remaining kinds, such as the backward-compatibility and plain warning ones, have no
      // message here and must not be passed in.
      UTILS_UNREACHABLE();
  }
}
