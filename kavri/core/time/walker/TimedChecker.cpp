// The timed type-checking walkers and the package functions that put them
// into a type checker.
#include "kavri/core/time/walker/TimedChecker.h"

#include "kavri/core/time/timed.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/checkersInt.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"

namespace {

// The three Kavri names are the keys by which the walkers to be replaced are found, so they must
// match the registered names letter for letter. The other three are the names the walkers of this
// file register under, and by which a later start finds them again.
const char* const kKavriExprName = "Kavri expr SMV Type Checker";
const char* const kKavriStatementName = "Kavri statement SMV Type Checker";
const char* const kKavriTypeInExprName = "Kavri Type In Expr";
const char* const kExprName = "Timed expr SMV Type Checker";
const char* const kStatementName = "Timed statement SMV Type Checker";
const char* const kTypeInExprName = "Timed Type In Expr";
// A range is a first type and a count, so its last type is first + count - 1: 133 + 142 - 1 = 274.
// The expression and statement walkers sit in the same type checker, so their ranges must not
// overlap; type 132 belongs to neither. The type-in-expression walker lives in a master of its own
// and may span both.
constexpr int kExprFirst = 133;
constexpr size_t kExprCount = 142;  // 133..274
constexpr int kStatementFirst = 100;
constexpr size_t kStatementCount = 32;  // 100..131
constexpr int kTypeInExprFirst = 100;
constexpr size_t kTypeInExprCount = 175;  // 100..274

// Interval bounds may depend on no variable (frozen ones included: a bound
// is a constant of the property) and on no function.
constexpr DependencyFilter kBoundDependencies = VFT_CURRENT | VFT_NEXT | VFT_INPUT | VFT_FROZEN | VFT_FUNCTION;

// An environment without the value counts as untimed. The domain is a small integer kept in the
// pointer slot itself, so it is cast back and never dereferenced.
int time_domain(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, ENV_TIME_DOMAIN_TYPE)) return TIME_DOMAIN_UNTIMED;
  return (int)(intptr_t)TarvoEnv_get_value(env, ENV_TIME_DOMAIN_TYPE);
}

// Tells the violation handler which nodes it words its own messages for. The bounded operators and
// the modulo are left out on purpose of that split: their messages come from the extended handler.
// A null node is not timed.
bool is_timed_node(node_ptr e)
{
  if (e == nullptr) return false;
  switch (node_get_type(e)) {
    case CLOCK: case TIME: case TIME_UNTIL: case TIME_SINCE: case OP_TIMED_NEXT: case OP_TIMED_PREC:
      return true;
    default:
      return false;
  }
}

// The dependency set is obtained for this one question, so it is released here once it has been
// tested; nothing but the answer leaves the function.
bool has_dependencies(TypeChecker_ptr tc, node_ptr bound, node_ptr context)
{
  Set_t deps = Formula_GetDependenciesByType(tc->owner_table, bound, context, kBoundDependencies, false);
  const bool some = !Set_IsEmpty(deps);
  Set_ReleaseSet(deps);
  return some;
}

// The interval of a bounded operator: constant bounds of a number type
// (integers in discrete time); +oo stands for an integer. The bounds are
// read in the formula's context: a property of a module instance may bound
// its operators by the module's parameters.
bool valid_interval(const CheckerRule& r, node_ptr interval, int domain)
{
  node_ptr lo = car(interval), hi = cdr(interval);
  if (lo == nullptr || hi == nullptr) return false;
  SymbType_ptr tl = r.type(lo);
  // +oo is given the integer type directly and is never sent to the type checker, which lets [0,
  // +oo] pass the integer test of discrete time.
  SymbType_ptr th = node_get_type(hi) == PLUS_INFINITY ? r.integer() : r.type(hi);
  if (SymbType_is_error(tl) || SymbType_is_error(th)) return false;
  const bool integers = SymbType_is_integer(tl) && SymbType_is_integer(th);
  const bool numbers = (SymbType_is_integer(tl) || SymbType_is_real(tl)) && (SymbType_is_integer(th) || SymbType_is_real(th));
  // With a real low bound and an integer high bound, `numbers` holds and `integers` does not: the
  // interval is refused in discrete time and goes on to the dependency test in any other domain.
  if (!numbers || (domain == TIME_DOMAIN_DISCRETE && !integers)) return false;
  // Dependencies are looked up after the types, so the lookup runs on bounds already known to be
  // numbers. A variable of integer type passes the type test and is stopped here.
  if (has_dependencies(r.tc, lo, r.context)) return false;
  return node_get_type(hi) == PLUS_INFINITY || !has_dependencies(r.tc, hi, r.context);
}

// time_until, time_since, X~ and Y~: a boolean operand in a timed model.
// Returns the operand's type, or the error type; `cache` is cleared when
// the result must not be recorded.
SymbType_ptr timed_operand(const CheckerRule& r, int domain, bool* cache)
{
  // The operand is typed first. If it is already wrong, its error type goes up as it stands and no
  // second violation is raised for the node around it.
  SymbType_ptr t = r.type(car(r.expr));
  if (SymbType_is_error(t)) return t;
  // A true answer from the violation manager makes the node an error; a false one means the
  // violation is tolerated, and the boolean test below still runs.
  if (domain == TIME_DOMAIN_UNTIMED && checker_base_manage_violation(r.self, (TypeViolationKind)TC_VIOLATION_NOT_IN_UNTIMED, r.key)) {
    *cache = false;
    return r.error();
  }
  // The kind of violation is picked from the operand's type. When it is tolerated, the operand's
  // own non-boolean type is handed back.
  if (!SymbType_is_boolean(t) && checker_base_manage_violation(r.self, CheckerRule::bc(t), r.key)) return r.error();
  return t;
}

// Types a bounded temporal operator outside the untimed domain: car is the operand, cdr the
// interval. The result is the operand's type, so a boolean operand gives a boolean formula.
SymbType_ptr bounded_rule(const CheckerRule& r, int domain)
{
  SymbType_ptr t = r.type(car(r.expr));
  if (SymbType_is_error(t)) return t;
  // A null cdr is an operator written without an interval, which needs no check. When a bad
  // interval counts as an error the function returns at once, so the boolean test adds no second
  // message.
  if (cdr(r.expr) != nullptr && !valid_interval(r, cdr(r.expr), domain)) {
    if (checker_base_manage_violation(r.self, TC_VIOLATION_INVALID_RANGE, r.key)) return r.error();
  }
  if (!SymbType_is_boolean(t)) return r.violation(CheckerRule::bc(t), t);
  return t;
}

SymbType_ptr mod_rule(const CheckerRule& r, int domain)
{
  SymbType_ptr a = r.type(car(r.expr));
  SymbType_ptr b = r.type(cdr(r.expr));
  if (SymbType_is_error(a) || SymbType_is_error(b)) return r.error();
  // Types are compared by pointer: both operands must have the very same type object, and that
  // type must be a word or an integer.
  if (a == b && (SymbType_is_word(a) || SymbType_is_integer(a))) return a;
  // Discrete time adds two mixed forms, clock mod integer and integer mod clock, and both give an
  // integer. Clock mod clock matches neither form and ends in the violation below, as does a clock
  // operand in any other domain.
  if (domain == TIME_DOMAIN_DISCRETE && ((SymbType_is_integer(a) && SymbType_is_clock(b)) ||
                                         (SymbType_is_clock(a) && SymbType_is_integer(b)))) {
    return r.integer();
  }
  return r.violation(CheckerRule::bc(a, b), a);
}

// A null result is the signal for the operator printer to fall back on the extended one, so a
// timed operator added to the checker needs its text here.
const char* timed_operator_name(int type)
{
  switch (type) {
    case CLOCK: return "(CLOCK)";
    case TIME: return "(TIME)";
    case TIME_UNTIL: return "time_until";
    case TIME_SINCE: return "time_since";
    case OP_TIMED_NEXT: return "X~";
    case OP_TIMED_PREC: return "Y~";
    default: return nullptr;
  }
}

// Puts `walker` in place of the walker named `replaced` (else of `fallback`,
// else of an earlier copy of itself); with none of them registered the
// walker is dropped.

/* --------------------------------------------------- type-in-expr finder */

node_ptr sub_search(TimedTypeInExpr_ptr self, node_ptr e, node_ptr context, SymbType_ptr type)
{
  if (e == nullptr) return nullptr;
  // A node in this walker's own range is searched by a direct call; any other goes through the
  // owning checker. The searched type is passed on unchanged, which keeps the memo valid during
  // the nested search.
  if (NodeWalker_can_handle(NODE_WALKER(self), e)) return self->find_type_in_expr(self, e, context, type);
  return TypeChecker_find_type_in_expr(self->owning_checker, e, context, type);
}

// Fits the typed copy function to the generic signature of the object's copy slot.
Object_ptr timed_type_in_expr_copy_object(const Object_ptr object)
{
  return OBJECT(timed_type_in_expr_copy((TimedTypeInExpr_ptr)object));
}

}  // namespace

/* ----------------------------------------------------- expression checker */

SymbType_ptr timed_checker_expr_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  const CheckerRule r{self, tc, env, expr, context, type_checker_memo_key(tc, expr, context)};
  // A node already typed under this key is answered from the table, so it is not checked again and
  // its violations are not reported again.
  SymbType_ptr hit = tc_lookup_expr_type(tc, r.key);
  if (hit != nullptr) return hit;
  const int domain = time_domain(env);
  switch (node_get_type(expr)) {
    case CLOCK: case TIME:
      // Clocks and `time` get the clock type whatever the domain is; the untimed restriction
      // applies to the operators below.
      return r.done(SymbTablePkg_clock_type(env));
    case TIME_UNTIL: case TIME_SINCE: case OP_TIMED_NEXT: case OP_TIMED_PREC: {
      bool cache = true;
      SymbType_ptr t = timed_operand(r, domain, &cache);
      // The untimed error is returned without being recorded under the key, so a later check of
      // the same node raises the violation afresh.
      if (!cache) return t;
      const bool clock_valued = node_get_type(expr) == TIME_UNTIL || node_get_type(expr) == TIME_SINCE;
      // time_until and time_since turn a boolean operand into a clock, while X~ and Y~ keep the
      // operand's type: time_until(p) is a clock, X~ p is boolean. An error type must not be
      // overwritten, or the failure would be hidden from the enclosing expression.
      if (clock_valued && !SymbType_is_error(t)) t = SymbTablePkg_clock_type(env);
      return r.done(t);
    }
    case BOUNDED_SINCE: case BOUNDED_UNTIL: case OP_GLOBAL: case OP_FUTURE: case OP_HISTORICAL: case OP_ONCE:
      // This return skips r.done: in an untimed model the extended function does the whole job,
      // including the choice of what to record.
      if (domain == TIME_DOMAIN_UNTIMED) return kavri_checker_expr_check_expr(self, expr, context);
      return r.done(bounded_rule(r, domain));
    case MOD:
      return r.done(mod_rule(r, domain));
    default:
      return kavri_checker_expr_check_expr(self, expr, context);
  }
}

// Prints the message of a violation and returns whether it counts as an error. The two kinds of
// timed models are handled for any node and are always errors; the rest is handled here for timed
// nodes alone.
bool timed_checker_expr_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr)
{
  node_ptr inner = expr;
  // checker_message may change `inner` through the pointer. Messages made here use `inner`, while
  // the extended handler is given `expr` exactly as it arrived.
  const CheckerMessage p = checker_message(self, &inner);
  if ((int)kind == TC_VIOLATION_NOT_IN_UNTIMED || (int)kind == TC_VIOLATION_TIME_AT_USAGE) {
    type_checker_print_error_message(p.tc, inner, true);
    p.text((int)kind == TC_VIOLATION_NOT_IN_UNTIMED ? "illegal expression in untimed model: '"
                                                    : "invalid usage of `time_until`, `time_since` in '");
    p.node(inner);
    p.text("'\n");
    return true;
  }
  if (!is_timed_node(inner)) return kavri_checker_expr_viol_handler(self, kind, expr);
  const bool backward = opt_backward_comp(OptsHandler_of(EnvObject_get_environment(ENV_OBJECT(self))));
  if (kind == TC_VIOLATION_DUPLICATE_CONSTANTS) {
    const bool warnings = opt_type_checking_warning_on(OptsHandler_of(EnvObject_get_environment(ENV_OBJECT(self))));
    // With backward compatibility on and type warnings off, duplicate constants under a timed node
    // are accepted without a word.
    if (backward && !warnings) return false;
    return kavri_checker_expr_viol_handler(self, kind, expr);
  }
  if (kind != TC_VIOLATION_TYPE_MANDATORY && kind != TC_VIOLATION_TYPE_BACK_COMP && kind != TC_VIOLATION_TYPE_WARNING) {
    return kavri_checker_expr_viol_handler(self, kind, expr);
  }
  bool is_error = false;
  // A false answer means that nothing is to be printed and the violation is not an error.
  // Otherwise the message has been started and `is_error` holds the verdict returned at the end.
  if (!checker_start_operand_message(p.tc, kind, inner, &is_error)) return false;
  switch (node_get_type(inner)) {
    case CLOCK: case TIME:
      type_checker_print_sexp(p.tc, p.out, inner);
      p.text("\n");
      break;
    default:
      p.text(node_get_type(inner) == TIME_UNTIL || node_get_type(inner) == TIME_SINCE ? "operand type of \""
                                                                                      : "operand types of \"");
      timed_checker_expr_print_operator(self, p.out, inner);
      p.text("\" : ");
      p.type(car(inner));
      p.text("\n");
      break;
  }
  return is_error;
}

// A null node and a node without a timed name both leave `name` null and are printed by the
// extended function.
void timed_checker_expr_print_operator(CheckerBase_ptr self, FILE* out, node_ptr expr)
{
  const char* name = expr != nullptr ? timed_operator_name(node_get_type(expr)) : nullptr;
  if (name != nullptr) fputs(name, out);
  else kavri_checker_expr_print_operator(self, out, expr);
}

TimedCheckerExpr_ptr TimedCheckerExpr_create(TarvoEnv_ptr env)
{
  TimedCheckerExpr_ptr self = ALLOC(TimedCheckerExpr_TAG, 1);
  // The extended init comes first and the overrides after it, so the timed functions are the ones
  // left in the slots. Slots not assigned here stay as the init left them.
  kavri_checker_expr_init(self, env, kExprName, kExprFirst, kExprCount);
  self->check_expr = timed_checker_expr_check_expr;
  self->viol_handler = timed_checker_expr_viol_handler;
  self->print_operator = timed_checker_expr_print_operator;
  return self;
}

/* ------------------------------------------------------ statement checker */

SymbType_ptr timed_checker_statement_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  // `time` is answered before a memo key is built, so nothing is looked up or recorded for it.
  if (node_get_type(expr) == TIME) return SymbTablePkg_clock_type(env);
  if (node_get_type(expr) != URGENT) return kavri_checker_statement_check_expr(self, expr, context);
  const CheckerRule r{self, tc, env, expr, context, type_checker_memo_key(tc, expr, context)};
  SymbType_ptr hit = tc_lookup_expr_type(tc, r.key);
  if (hit != nullptr) return hit;
  SymbType_ptr t = checker_base_throw_check_expr(self, car(expr), nullptr);
  // An operand that is already an error passes through without a second violation. Booleans and
  // statements are accepted as they are; any other type is a violation, and its outcome is
  // recorded too.
  if (SymbType_is_error(t) || SymbType_is_boolean(t) || SymbType_is_statement(t)) return r.done(t);
  return r.done(r.violation(CheckerRule::bc(t), t));
}

bool timed_checker_statement_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr)
{
  node_ptr inner = expr;
  const CheckerMessage p = checker_message(self, &inner);
  const bool operand_kind = kind == TC_VIOLATION_TYPE_MANDATORY || kind == TC_VIOLATION_TYPE_BACK_COMP ||
                            kind == TC_VIOLATION_TYPE_WARNING;
  // Only an operand type violation on an URGENT node is worded here. The null test must stay
  // first, since the type of `inner` is read right after it.
  if (inner == nullptr || node_get_type(inner) != URGENT || !operand_kind) {
    return kavri_checker_statement_viol_handler(self, kind, expr);
  }
  bool is_error = false;
  if (!checker_start_operand_message(p.tc, kind, inner, &is_error)) return false;
  p.text("type of ");
  timed_checker_statement_print_operator(self, p.out, inner);
  p.text(" expression : ");
  checker_base_print_type(self, p.out, car(inner), nullptr);
  p.text("\n");
  return is_error;
}

void timed_checker_statement_print_operator(CheckerBase_ptr self, FILE* out, node_ptr expr)
{
  if (expr != nullptr && node_get_type(expr) == URGENT) fputs("URGENT", out);
  else kavri_checker_statement_print_operator(self, out, expr);
}

TimedCheckerStatement_ptr TimedCheckerStatement_create(TarvoEnv_ptr env)
{
  TimedCheckerStatement_ptr self = ALLOC(TimedCheckerStatement_TAG, 1);
  kavri_checker_statement_init(self, env, kStatementName, kStatementFirst, kStatementCount);
  self->check_expr = timed_checker_statement_check_expr;
  self->viol_handler = timed_checker_statement_viol_handler;
  self->print_operator = timed_checker_statement_print_operator;
  return self;
}

/* --------------------------------------------------- type-in-expr finder */

node_ptr timed_type_in_expr_find_type_in_expr(TypeInExprBase_ptr base, node_ptr expr, node_ptr context,
                                              SymbType_ptr type)
{
  if (expr == nullptr) return nullptr;
  const int t = node_get_type(expr);
  // X~ and Y~ are not in this list although the expression checker types them; their search is the
  // extended walker's.
  if (t != CLOCK && t != TIME && t != TIME_UNTIL && t != TIME_SINCE) {
    return kavri_type_in_expr_find_type_in_expr(base, expr, context, type);
  }
  auto self = (TimedTypeInExpr_ptr)base;
  TypeChecker_ptr checker = self->owning_checker;
  // The memo key holds the expression and the context but not the searched type, so the memo
  // serves one type at a time. A search for another type must empty it first, or it would return
  // answers found for the earlier type.
  if (self->memo_type != type) {
    OAHash_clear(self->memo);
    self->memo_type = type;
  }
  node_ptr key = type_checker_memo_key(checker, expr, context);
  if (OAHash_has_key(self->memo, key)) {
    auto hit = (node_ptr)OAHash_lookup(self->memo, key);
    // The marker records a search that found nothing. It must be turned back into null here, or
    // callers would take it for an expression.
    return type_in_expr_core_is_marker(self, hit) ? nullptr : hit;
  }
  node_ptr found = nullptr;
  SymbType_ptr own = type_checker_check_expression(checker, expr, context);
  // The whole expression is tried before its operand. For time_until(p), a search for the clock
  // type returns the time_until node itself, and a search for boolean moves on to p.
  if (own != nullptr && SymbType_equals(own, type)) {
    found = expr;
  } else if (t == TIME_UNTIL || t == TIME_SINCE) {
    found = sub_search(self, car(expr), context, type);
  }
  OAHash_insert(self->memo, key, found != nullptr ? found : self->marker);
  return found;
}

// The function slots are set again on the copy after the extended fields are copied, so a copied
// walker searches and copies itself in the timed way.
TimedTypeInExpr_ptr timed_type_in_expr_copy(const TimedTypeInExpr_ptr self)
{
  TimedTypeInExpr_ptr copy = ALLOC(TimedTypeInExpr_TAG, 1);
  kavri_type_in_expr_copy_aux(self, copy);
  copy->find_type_in_expr = timed_type_in_expr_find_type_in_expr;
  copy->copy = timed_type_in_expr_copy_object;
  return copy;
}

TimedTypeInExpr_ptr TimedTypeInExpr_create(TypeChecker_ptr checker)
{
  TimedTypeInExpr_ptr self = ALLOC(TimedTypeInExpr_TAG, 1);
  kavri_type_in_expr_init(self, checker, kTypeInExprName, kTypeInExprFirst, kTypeInExprCount, true);
  self->find_type_in_expr = timed_type_in_expr_find_type_in_expr;
  self->copy = timed_type_in_expr_copy_object;
  return self;
}

/* ---------------------------------------------------------------- packages */

namespace {

// The walker named `replaced` leaves `master` (destroyed) when present;
// `walker` is registered in every case. A timed walker installed before
// gives way to the new one as well: the extended package's restart on the
// same environment (Kavri_Reset, a stop and a start with the symbol table
// kept) installs the timed walkers a second time, and registering one
// beside its earlier copy stopped the start with "The walker 'Timed expr
// SMV Type Checker' partition collides with the registered walker 'Timed
// expr SMV Type Checker'".
void replace_named(MasterNodeWalker_ptr master, const char* replaced, NodeWalker_ptr walker)
{
  // On a first start the extended walker is found and removed. On a restart that name is gone, the
  // second lookup finds the earlier timed copy, and that one is removed. The old walker must leave
  // before the new one is registered, because their ranges overlap.
  NodeWalker_ptr old = MasterNodeWalker_unregister_walker(master, replaced);
  if (old == nullptr) old = MasterNodeWalker_unregister_walker(master, NodeWalker_get_name(walker));
  if (old != nullptr) NodeWalker_destroy(old);
  MasterNodeWalker_register_walker(master, walker);
}

}  // namespace

void TimedCheckerPkg_register_walkers(TypeChecker_ptr checker)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(checker));
  auto master = MASTER_NODE_WALKER(checker);
  replace_named(master, kKavriExprName, NODE_WALKER(TimedCheckerExpr_create(env)));
  replace_named(master, kKavriStatementName, NODE_WALKER(TimedCheckerStatement_create(env)));
}

void TimedTypeInExprWalkerPkg_register_walkers(TypeChecker_ptr checker)
{
  // The type-in-expression walkers are kept in a separate master inside the checker, so this range
  // does not meet those of the expression and statement walkers.
  replace_named(type_checker_get_type_in_expr_walkers(checker), kKavriTypeInExprName,
                NODE_WALKER(TimedTypeInExpr_create(checker)));
}

void TimedCheckerPkg_init(TarvoEnv_ptr env)
{
  TypeChecker_ptr tc = KavriTypeChecking_env_checker(env);
  // Without a type checker in the environment there is nothing to install into, and the init does
  // nothing.
  if (tc != nullptr) TimedCheckerPkg_register_walkers(tc);
}

void TimedTypeInExprWalkerPkg_init(TarvoEnv_ptr env)
{
  TypeChecker_ptr tc = KavriTypeChecking_env_checker(env);
  if (tc != nullptr) TimedTypeInExprWalkerPkg_register_walkers(tc);
}

// The quit functions leave the timed walkers in the type checker. That is why a later init has to
// cope with finding them there.
void TimedCheckerPkg_quit(TarvoEnv_ptr) {}
void TimedTypeInExprWalkerPkg_quit(TarvoEnv_ptr) {}

void TimedTypeCheckingPkg_init(TarvoEnv_ptr env)
{
  TimedCheckerPkg_init(env);
  TimedTypeInExprWalkerPkg_init(env);
}

void TimedTypeCheckingPkg_quit(TarvoEnv_ptr env)
{
  TimedTypeInExprWalkerPkg_quit(env);
  TimedCheckerPkg_quit(env);
}
