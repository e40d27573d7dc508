// Typing of statements and specifications.
#include "tarvo/core/compile/type_checking/checkers/CheckerStatement.h"
#include "tarvo/core/compile/type_checking/checkers/checkersInt.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// A body that must be boolean (or a statement): the mismatch is a
// violation on the statement; a warning keeps the body's type.
SymbType_ptr require_boolean(CheckerBase_ptr self, node_ptr key, SymbType_ptr body, bool statement_ok)
{
  // An error type passes straight through, so a body that already failed does not raise a second
  // violation on the statement around it.
  if (SymbType_is_error(body) || SymbType_is_boolean(body)) return body;
  if (statement_ok && SymbType_is_statement(body)) return body;
  // The body's type selects the violation kind through bc, and the manager decides whether that
  // kind is an error. The key is passed rather than the bare statement so that the handler can
  // recover the context from it.
  const bool is_error = checker_base_manage_violation(self, CheckerRule::bc(body), key);
  return is_error ? SymbTablePkg_error_type(EnvObject_get_environment(ENV_OBJECT(self))) : body;
}

// Types the body of an ATTIME in the caller's context, after checking nesting and then the time
// operand. Each check gives up with the error type only if the manager rules the violation an
// error; otherwise typing goes on. The key serves only for reporting here; the caller stores the
// result.
SymbType_ptr attime(CheckerBase_ptr self, node_ptr expr, node_ptr context, node_ptr key)
{
  CheckerStatement_ptr st = CHECKER_STATEMENT(self);
  SymbType_ptr error = SymbTablePkg_error_type(EnvObject_get_environment(ENV_OBJECT(self)));
  if (st->inside_attime && checker_base_manage_violation(self, TC_VIOLATION_ATTIME_NESTED, key)) return error;
  node_ptr time = cdr(expr);
  // The test looks at the node type and evaluates nothing, so a node for 1 + 2 is a violation
  // although its value is constant. The null test must come first, since the node type is read
  // from the pointer.
  if ((time == nullptr || node_get_type(time) != NUMBER) &&
      checker_base_manage_violation(self, TC_VIOLATION_ATTIME_NUM_REQ, key)) {
    return error;
  }
  // Scope guard for the flag: it is cleared on a normal return and also when an exception unwinds.
  // A flag left set would make the next, unrelated ATTIME look nested.
  struct Inside {
    CheckerStatement_ptr st;
    explicit Inside(CheckerStatement_ptr s) : st(s) { st->inside_attime = true; }
    ~Inside() { st->inside_attime = false; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
  } inside(st);
  // The body is typed before the guard's destructor runs, so an ATTIME inside it still sees the
  // flag set.
  return checker_base_throw_check_expr(self, car(expr), context);
}

// The base copy works on CheckerBase pointers and cannot know the field this type adds, so that
// one is copied by hand. A new field in the struct needs a line here too.
Object_ptr checker_statement_copy(const Object_ptr object)
{
  CheckerStatement_ptr self = CHECKER_STATEMENT(object);
  CheckerStatement_ptr copy = ALLOC(CheckerStatement_TAG, 1);
  checker_base_copy_aux(CHECKER_BASE(self), CHECKER_BASE(copy));
  copy->inside_attime = self->inside_attime;
  return OBJECT(copy);
}

// Deinit comes before the free because it still reads the object. Deinit itself does not release
// the memory, which leaves it usable from a derived checker's own finalizer.
void checker_statement_finalize(Object_ptr object, void*)
{
  checker_statement_deinit(CHECKER_STATEMENT(object));
  MMfree(object);
}

// Some names carry a leading newline and an opening parenthesis, which nothing here closes. Null
// means the type has no name in this table.
const char* statement_name(int type)
{
  switch (type) {
    case TRANS: return "TRANS";
    case INIT: return "INIT";
    case INVAR: return "INVAR";
    case ASSIGN: return "ASSIGN";
    case FAIRNESS: return "FAIRNESS";
    case JUSTICE: return "JUSTICE";
    case COMPASSION: return "COMPASSION";
    case SPEC: return "SPEC";
    case LTLSPEC: return "LTLSPEC";
    case PSLSPEC: return "PSLSPEC";
    case INVARSPEC: return "INVARSPEC";
    case COMPUTE: return "COMPUTE";
    case DEFINE: return "\n(DEFINE ";
    case ISA: return "\n(ISA ";
    case CONSTRAINT: return "\nCONSTRAINT ";
    case MODULE: return "\n(MODULE ";
    case PROCESS: return "'running'";
    case MODTYPE: return "\n(MODTYPE ";
    case LAMBDA: return "\n(LAMBDA ";
    case ATTIME: return "\nATTIME ";
    default: return nullptr;
  }
}

}  // namespace

// Results are memoized per expression and context: a null lookup means not typed yet. Error types
// are stored as well, so a second visit returns the error without repeating the message.
SymbType_ptr checker_statement_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  node_ptr key = type_checker_memo_key(tc, expr, context);
  SymbType_ptr hit = tc_lookup_expr_type(tc, key);
  if (hit != nullptr) return hit;

  SymbType_ptr t = nullptr;
  switch (node_get_type(expr)) {
    // These bodies are typed in the null context, whatever context the caller passed; that one
    // still takes part in the memo key.
    case TRANS: case INIT: case INVAR: case FAIRNESS: case JUSTICE: case COMPASSION: case SPEC: case LTLSPEC:
    case PSLSPEC: case INVARSPEC: case ISA: case CONSTRAINT: case MODULE: case PROCESS: case MODTYPE: case LAMBDA:
      t = require_boolean(self, key, checker_base_throw_check_expr(self, car(expr), nullptr), true);
      break;
    case ASSIGN: case DEFINE:
      t = checker_base_throw_check_expr(self, car(expr), nullptr);
      break;
    // Unlike the group above, COMPUTE keeps the caller's context and refuses a body of statement
    // type.
    case COMPUTE:
      t = require_boolean(self, key, checker_base_throw_check_expr(self, car(expr), context), false);
      break;
    case ATTIME:
      t = attime(self, expr, context, key);
      break;
    default:
      // GOTO, CONSTANTS, URGENT and PRED belong to the statement checkers of
      // the extended languages, which take this walker's place.
      UTILS_UNREACHABLE();
  }
  return tc_set_expression_type(tc, key, t);
}

// Reports a violation and returns whether it counts as an error. The first switch finishes the
// ATTIME kinds; the type mismatches fall out of it and are worded by node type in the second.
bool checker_statement_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr)
{
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  node_ptr context = nullptr;
  // The key may be a CONTEXT node around the statement. It is unwrapped first because the second
  // switch needs the statement's own node type.
  expr = checker_split_context(expr, &context);
  FILE* err = type_checker_err_file(tc);
  switch (kind) {
    case TC_VIOLATION_TYPE_MANDATORY:
    case TC_VIOLATION_TYPE_BACK_COMP:
    case TC_VIOLATION_TYPE_WARNING:
      break;
    case TC_VIOLATION_ATTIME_NESTED:
      type_checker_print_error_message(tc, expr, true);
      fputs("Nested ATTIME are not allowed\n", err);
      return true;
    case TC_VIOLATION_ATTIME_NUM_REQ:
      type_checker_print_error_message(tc, expr, true);
      fputs("ATTIME requires time is a constant integer number\n", err);
      return true;
    default:
      UTILS_UNREACHABLE();
  }

  switch (node_get_type(expr)) {
    case TRANS: case INIT: case INVAR: case FAIRNESS: case JUSTICE: case COMPASSION: case SPEC: case LTLSPEC:
    case PSLSPEC: case INVARSPEC: case COMPUTE: case CONSTRAINT: case PROCESS: {
      bool is_error = false;
      // A kind that is not to be printed ends here as a non-error. Otherwise the prefix is already
      // out, and an INVAR yields "illegal type of INVAR expression : " followed by the body's
      // type.
      if (!checker_start_operand_message(tc, kind, expr, &is_error)) return false;
      fputs("type of ", err);
      checker_base_print_operator(self, err, expr);
      fputs(" expression : ", err);
      // The context must match the one used in checker_statement_check_expr, where only COMPUTE
      // among these types passes its own on.
      checker_base_print_type(self, err, car(expr), node_get_type(expr) == COMPUTE ? context : nullptr);
      fputs("\n", err);
      return is_error;
    }
    case DEFINE: case ISA: case MODULE: case MODTYPE: case LAMBDA:
      type_checker_print_sexp(tc, err, expr);
      UTILS_UNREACHABLE();
    default:
      fputs("\nchecker_statement_viol_handler: expression ", err);
      type_checker_print_sexp(tc, err, expr);
      ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))), "\nUnknown kind of expression");
  }
}

void checker_statement_print_operator(CheckerBase_ptr, FILE* out, node_ptr expr)
{
  const char* name = statement_name(node_get_type(expr));
  if (name == nullptr) {
    fprintf(stdout, "\n%d\n", node_get_type(expr));
    UTILS_UNREACHABLE();
  }
  fputs(name, out);
}

// The core part is initialized first, so that the assignments after it have the last word on the
// virtual methods.
void checker_statement_init(CheckerStatement_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num)
{
  checker_core_init(CHECKER_CORE(self), env, name, low, num);
  self->finalize = checker_statement_finalize;
  self->copy = checker_statement_copy;
  self->check_expr = checker_statement_check_expr;
  self->viol_handler = checker_statement_viol_handler;
  self->print_operator = checker_statement_print_operator;
  self->inside_attime = false;
}

// The added flag owns nothing, so the core's cleanup is enough.
void checker_statement_deinit(CheckerStatement_ptr self) { checker_core_deinit(CHECKER_CORE(self)); }

CheckerStatement_ptr CheckerStatement_create(TarvoEnv_ptr env)
{
  CheckerStatement_ptr self = ALLOC(CheckerStatement_TAG, 1);
  // The range is passed as a first type and a size, hence the subtraction.
  checker_statement_init(self, env, "Statements SMV Type Checker", TARVO_CORE_SYMBOL_FIRST,
                         TARVO_STATEMENTS_SYMBOL_LAST - TARVO_CORE_SYMBOL_FIRST);
  return self;
}
