// Types of hybrid nodes for the symbol table's type checker.
#include "dravin/core/compile/type_checking/CheckerDravin.h"

#include <cstdio>
#include <cstdlib>

#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/utils/dravinSyncExpr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/CheckerBase.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Computes and remembers the types of hybrid nodes, and prints a message where operands do not
// fit. The type checker calls check_expr, which looks in the memo, dispatches on the node type,
// has the operands typed through the base checker and stores the result. A mismatch goes to the
// violation handler, which decides between error and warning; the answer becomes either the error
// type or a type with which checking can go on. Since the handler receives a single node, the
// contexts of the operands travel as CONTEXT wrappers around it, built by in_context or embedded
// and taken apart by split.
TarvoEnv_ptr env_of(CheckerBase_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }
TypeChecker_ptr tc_of(CheckerBase_ptr self) { return checker_base_get_type_checker(self); }
NodeMgr_ptr nodes_of(CheckerBase_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR); }

SymbType_ptr error_type(CheckerBase_ptr self) { return SymbTablePkg_error_type(env_of(self)); }
SymbType_ptr bool_type(CheckerBase_ptr self) { return SymbTablePkg_boolean_type(env_of(self)); }

// Gives the normalised form of a node, which lets event_type compare an event with enumeration
// values by address.
node_ptr normalize(CheckerBase_ptr self, node_ptr n)
{
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_NORMALIZER),
                                         n);
}

// Gives the full name of something declared inside a context: context m and process p give m.p,
// which then serves as the context for typing p's own expressions.
node_ptr join(CheckerBase_ptr self, node_ptr context, node_ptr name)
{
  return CompileFlatten_concat_contexts(env_of(self), context, normalize(self, name));
}

// A null context adds no wrapper, and split then reports null contexts for the bare node.
node_ptr in_context(CheckerBase_ptr self, node_ptr context, node_ptr n)
{
  return context != nullptr ? NodeMgr_find_node(nodes_of(self), CONTEXT, context, n) : n;
}

// Operands go through the base checker and not straight to checker_dravin_check_expr, because
// guards, events and bodies are usually plain expressions outside this walker's node range.
SymbType_ptr type_of(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  return checker_base_throw_check_expr(self, expr, context);
}

// Stores under the same key that checker_dravin_check_expr uses for its lookup; the two must stay
// in step or stored types would not be found again.
SymbType_ptr memo(CheckerBase_ptr self, node_ptr expr, node_ptr context, SymbType_ptr type)
{
  return tc_set_expression_type(tc_of(self), type_checker_memo_key(tc_of(self), expr, context), type);
}

// A null type counts as not backward compatible, which leads to the stricter violation kind.
bool back_comp(SymbType_ptr t) { return t != nullptr && SymbType_is_back_comp(t); }

// The violation handler's answer: the error type when it is an error.
SymbType_ptr violation(CheckerBase_ptr self, bool all_back_comp, node_ptr expr, SymbType_ptr otherwise)
{
  // One operand that is not backward compatible is enough to make the violation mandatory, so
  // callers join the tests of all their operands with &&.
  const TypeViolationKind kind = all_back_comp ? TC_VIOLATION_TYPE_BACK_COMP : TC_VIOLATION_TYPE_MANDATORY;
  return self->viol_handler(self, kind, expr) ? error_type(self) : otherwise;
}

// The event's type when it is a value of the process's event variable; the
// error type (memoised for that variable) otherwise.
SymbType_ptr event_type(CheckerBase_ptr self, node_ptr process, node_ptr event, node_ptr context)
{
  // The event is typed first, so that an undeclared event is reported as
  // such even when the process has no event variable.
  SymbType_ptr t = type_of(self, event, context);
  TarvoEnv_ptr env = env_of(self);
  SymbTable_ptr st = TypeChecker_get_symb_table(tc_of(self));
  OptsHandler_ptr opts = OptsHandler_of(env);
  // The fallback equals the default that Dravin_init_opt registers, so the lookup gives the same
  // name before the options exist.
  const char* sym = OptsHandler_is_option_registered(opts, "dravin_event_symbol")
                        ? OptsHandler_get_string_option_value(opts, "dravin_event_symbol")
                        : "EVENT";
  node_ptr atom = NodeMgr_find_node(nodes_of(self), ATOM,
                                    NODE_PTR(UStringMgr_find_string(
                                        (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR), sym)),
                                    nullptr);
  // With context m, process p and the default symbol this is m.p.EVENT.
  node_ptr var = CompileFlatten_concat_contexts(env, join(self, context, process), atom);
  if (SymbTable_is_symbol_var(st, var)) {
    SymbType_ptr vt = SymbTable_get_var_type(st, var);
    // Other kinds of variable skip the search and end in the error type below, as does a missing
    // variable.
    if (SymbType_is_pure_symbolic_enum(vt)) {
      // The values are compared by pointer, so the event has to be normalised first.
      node_ptr e = normalize(self, event);
      for (node_ptr l = SymbType_get_enum_type_values(vt); l != nullptr; l = cdr(l))
        if (car(l) == e) return t;
    }
  }
  // Stored with a null context because var already carries its full name.
  memo(self, var, nullptr, error_type(self));
  return error_type(self);
}

// CONTEXT(outer, CONTEXT(first, second)) around the node, or as much of it
// as there is.
node_ptr embedded(CheckerBase_ptr self, node_ptr outer, node_ptr first, node_ptr second, node_ptr n)
{
  node_ptr ctx = outer;
  if (first != nullptr || second != nullptr) {
    // With outer m and processes m.p and m.q the node becomes CONTEXT(CONTEXT(m, CONTEXT(m.p,
    // m.q)), n). Without an outer context the pair stands directly in its place, a shape split
    // also recognises.
    node_ptr procs = NodeMgr_find_node(nodes_of(self), CONTEXT, first, second);
    ctx = outer != nullptr ? NodeMgr_find_node(nodes_of(self), CONTEXT, outer, procs) : procs;
  }
  return in_context(self, ctx, n);
}

SymbType_ptr condition_type(CheckerBase_ptr self, node_ptr sync, node_ptr context)
{
  node_ptr cnode = node_get_type(sync) == DRAVIN_SYNC ? cdr(cdr(sync)) : cdr(cdr(sync));
  node_ptr cond = cnode != nullptr ? car(cnode) : nullptr;
  // An absent condition counts as boolean, so it cannot make the synchronisation fail.
  if (cond == nullptr) return bool_type(self);
  SymbType_ptr t;
  // A CONS holds one expression for each process, and each is typed in the context of its own
  // process. Any other condition is a single expression typed in the surrounding context.
  if (node_get_type(cond) == CONS) {
    node_ptr c1 = join(self, context, dravin_expr_sync_get_p1_name(sync));
    node_ptr c2 = join(self, context, dravin_expr_sync_get_p2_name(sync));
    SymbType_ptr a = type_of(self, car(cond), c1);
    SymbType_ptr b = type_of(self, cdr(cond), c2);
    if (SymbType_is_error(a) || SymbType_is_error(b)) {
      t = error_type(self);
    } else {
      // The two sides must have a common greater type of one of the kinds listed; null means they
      // have none.
      SymbType_ptr g = SymbType_get_greater(a, b);
      const bool ok = g != nullptr && (SymbType_is_enum(g) || SymbType_is_word(g) || SymbType_is_wordarray(g) ||
                                       SymbType_is_intarray(g) || SymbType_is_real(g) || SymbType_is_integer(g) ||
                                       SymbType_is_continuous(g) || SymbType_is_boolean(g));
      // A fitting pair is boolean as a whole, whatever the type of its sides. For a mismatch both
      // process contexts are wrapped in, since the handler prints each side in its own.
      t = ok ? bool_type(self)
             : violation(self, back_comp(a) && back_comp(b), embedded(self, context, c1, c2, cnode), bool_type(self));
    }
  } else {
    // The type is passed on untested here; the callers check that it is boolean.
    t = type_of(self, cond, context);
  }
  // Stored for the condition node in the outer context, the same node and context that the
  // handler's cond_line prints later.
  return memo(self, cnode, context, t);
}

SymbType_ptr check_sync(CheckerBase_ptr self, node_ptr n, node_ptr context)
{
  node_ptr p1 = dravin_expr_sync_get_p1_name(n);
  node_ptr p2 = dravin_expr_sync_get_p2_name(n);
  // Both events and the condition are typed before the first test, so a fault in one does not keep
  // the others from being checked.
  SymbType_ptr t1 = event_type(self, p1, dravin_expr_strong_sync_get_p1_event(n), context);
  SymbType_ptr t2 = event_type(self, p2, dravin_expr_strong_sync_get_p2_event(n), context);
  SymbType_ptr tc = condition_type(self, n, context);
  if (!SymbType_is_error(t1) && !SymbType_is_error(t2) && !SymbType_is_error(tc) && SymbType_is_enum(t1) &&
      SymbType_is_enum(t2) && SymbType_is_boolean(tc))
    return bool_type(self);
  // Only the outer context is wrapped in, because the SYNC message prints the events and the
  // condition there.
  return violation(self, back_comp(t1) && back_comp(t2) && back_comp(tc), in_context(self, context, n),
                   bool_type(self));
}

SymbType_ptr check_weak(CheckerBase_ptr self, node_ptr n, node_ptr context)
{
  node_ptr p1 = dravin_expr_sync_get_p1_name(n);
  node_ptr p2 = dravin_expr_sync_get_p2_name(n);
  node_ptr can_do_node = dravin_expr_weak_get_can_do_node(n);
  node_ptr elem = car(can_do_node);
  // Guards may speak of a process's own variables, so they are typed in m.p and m.q for processes
  // p and q in m, while the events are typed in the surrounding context.
  node_ptr c1 = join(self, context, p1);
  node_ptr c2 = join(self, context, p2);
  SymbType_ptr t1 = event_type(self, p1, dravin_expr_can_do_get_e1(elem), context);
  SymbType_ptr t2 = event_type(self, p2, dravin_expr_can_do_get_e2(elem), context);
  SymbType_ptr g1 = type_of(self, dravin_expr_can_do_get_guard1(elem), c1);
  SymbType_ptr g2 = type_of(self, dravin_expr_can_do_get_guard2(elem), c2);
  SymbType_ptr tcd;
  // An operand already in error makes the whole node an error without a call to the handler.
  if (SymbType_is_error(t1) || SymbType_is_error(t2) || SymbType_is_error(g1) || SymbType_is_error(g2))
    tcd = error_type(self);
  else if (SymbType_is_boolean(g1) && SymbType_is_boolean(g2) && SymbType_is_enum(t1) && SymbType_is_enum(t2))
    tcd = bool_type(self);
  else
    tcd = violation(self, back_comp(g1) && back_comp(g2) && back_comp(t1) && back_comp(t2),
                    embedded(self, context, c1, c2, can_do_node), bool_type(self));
  // The inner node gets its own memo entry, apart from the one check_expr stores for the whole
  // synchronisation.
  memo(self, can_do_node, context, tcd);
  SymbType_ptr tc = condition_type(self, n, context);
  if (SymbType_is_error(tcd) || SymbType_is_error(tc)) return error_type(self);
  if (SymbType_is_boolean(tcd) && SymbType_is_boolean(tc)) return bool_type(self);
  // Reached only when the condition has a type other than boolean, since tcd is by now either the
  // error type or boolean.
  return violation(self, back_comp(tcd) && back_comp(tc), in_context(self, context, n), bool_type(self));
}

SymbType_ptr checker_dravin_check_expr(CheckerBase_ptr self, node_ptr n, node_ptr context)
{
  TypeChecker_ptr tc = tc_of(self);
  // A node already typed in this context returns at once, error type included, so its message is
  // not printed a second time.
  SymbType_ptr known = tc_lookup_expr_type(tc, type_checker_memo_key(tc, n, context));
  if (known != nullptr) return known;
  SymbType_ptr t = nullptr;
  switch (node_get_type(n)) {
    case DRAVIN_SYNC: t = check_sync(self, n, context); break;
    case DRAVIN_WEAK: t = check_weak(self, n, context); break;
    case DRAVIN_FLOW:
    case DRAVIN_URGENT:
    case DRAVIN_EXPLICIT_FLOW: {
      SymbType_ptr body = type_of(self, car(n), context);
      // The construct takes over the type of its body: a boolean or statement body is accepted,
      // and an error passes through without a second message.
      if (SymbType_is_error(body) || SymbType_is_boolean(body) || SymbType_is_statement(body)) t = body;
      else t = violation(self, back_comp(body), in_context(self, context, n), body);
      break;
    }
    case DRAVIN_DER: {
      SymbType_ptr operand = type_of(self, car(n), context);
      if (SymbType_is_error(operand)) t = operand;
      else if (SymbType_is_continuous(operand)) t = SymbTablePkg_continuous_type(env_of(self));
      else
        t = self->viol_handler(self, TC_VIOLATION_TYPE_MANDATORY, in_context(self, context, n))
                ? error_type(self)
                : SymbTablePkg_continuous_type(env_of(self));
      break;
    }
    default:
      // Condition and can-do nodes have no case above: condition_type and check_weak type them as
      // parts of their synchronisation.
      ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "%s: not supported type", "checker_dravin_check_expr");
  }
  return memo(self, n, context, t);
}

// Splits CONTEXT(outer, CONTEXT(first, second)) wrappers back.
void split(node_ptr expr, node_ptr* n, node_ptr* p, node_ptr* q, node_ptr* r)
{
  *p = *q = *r = nullptr;
  *n = expr;
  // An unwrapped node is returned as it is, with all three contexts null.
  if (expr == nullptr || node_get_type(expr) != CONTEXT) return;
  node_ptr ctx = car(expr);
  *n = cdr(expr);
  if (ctx != nullptr && node_get_type(ctx) == CONTEXT) {
    // A second CONTEXT on the right means an outer context is present: p gets it, q and r the two
    // processes. Without it the pair itself is the two processes and p stays null.
    if (cdr(ctx) != nullptr && node_get_type(cdr(ctx)) == CONTEXT) {
      *p = car(ctx);
      *q = car(cdr(ctx));
      *r = cdr(cdr(ctx));
    } else {
      *q = car(ctx);
      *r = cdr(ctx);
    }
  } else {
    *p = ctx;
  }
}

// Returns true when the violation is an error, and false when it was a warning or was silenced.
// The result tells the caller whether to use the error type.
bool checker_dravin_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr)
{
  TypeChecker_ptr tc = tc_of(self);
  OptsHandler_ptr opts = OptsHandler_of(env_of(self));
  // An option that is not registered counts as off.
  const bool back = OptsHandler_is_option_registered(opts, "backward_compatibility") &&
                    OptsHandler_get_bool_option_value(opts, "backward_compatibility");
  const bool warn_on = OptsHandler_is_option_registered(opts, "type_checking_warning_on") &&
                       OptsHandler_get_bool_option_value(opts, "type_checking_warning_on");
  node_ptr n, p, q, r;
  split(expr, &n, &p, &q, &r);
  FILE* out = type_checker_err_file(tc);
  bool is_error = true;
  // A backward-compatible violation is softened only while backward_compatibility is on; with it
  // off the same violation is an error.
  if (kind == TC_VIOLATION_TYPE_WARNING || (kind == TC_VIOLATION_TYPE_BACK_COMP && back)) {
    // With warnings off nothing is printed and the caller still learns that this is no error.
    if (!warn_on) return false;
    type_checker_print_error_message(tc, n, false);
    fprintf(out, "potentially incorrect ");
    is_error = false;
  } else {
    type_checker_print_error_message(tc, n, true);
    fprintf(out, "illegal ");
  }
  auto T = [&](node_ptr x, node_ptr c) { checker_base_print_type(self, out, x, c); };
  // Ends the message with a newline in either case; the condition line appears only if there is a
  // condition node.
  auto cond_line = [&](node_ptr cnode) {
    if (cnode != nullptr) {
      fprintf(out, "\nCondition type: ");
      T(cnode, p);
    }
    fprintf(out, "\n");
  };
  switch (node_get_type(n)) {
    case DRAVIN_SYNC:
      fprintf(out, "type of SYNC synchronization.\nFirst event type : ");
      T(dravin_expr_strong_sync_get_p1_event(n), p);
      fprintf(out, "\nSecond event type : ");
      T(dravin_expr_strong_sync_get_p2_event(n), p);
      cond_line(cdr(cdr(n)));
      break;
    case DRAVIN_WEAK: {
      node_ptr elem = car(cdr(n));
      fprintf(out, "type of WEAK syncrhonization\nFirst event type : ");
      T(dravin_expr_can_do_get_e1(elem), p);
      fprintf(out, "\nSecond event type : ");
      T(dravin_expr_can_do_get_e2(elem), p);
      fprintf(out, "\nFirst guard : ");
      // The guard contexts are rebuilt from p and the process names, matching those check_weak
      // used, because the wrapper of a whole synchronisation carries only p.
      T(dravin_expr_can_do_get_guard1(elem), join(self, p, dravin_expr_sync_get_p1_name(n)));
      fprintf(out, "\nSecond guard : ");
      T(dravin_expr_can_do_get_guard2(elem), join(self, p, dravin_expr_sync_get_p2_name(n)));
      cond_line(cdr(cdr(n)));
      break;
    }
    case DRAVIN_CONDITION:
      fprintf(out, "type of CONDITION expression: \n");
      // A pair prints each side in its process context, q and r, which embedded put into the
      // wrapper; a single condition uses p.
      if (car(n) != nullptr && node_get_type(car(n)) == CONS) {
        fprintf(out, "Left condition: ");
        T(car(car(n)), q);
        fprintf(out, "\nRight condition: ");
        T(cdr(car(n)), r);
      } else {
        T(car(n), p);
      }
      fprintf(out, "\n");
      break;
    case DRAVIN_CAN_DO:
      fprintf(out, "type of CAN_DO expression: \nFirst event type : ");
      // The element pairs the two events on its left with the two guards on its right: events are
      // printed in p, guards in q and r.
      T(car(car(car(n))), p);
      fprintf(out, "\nSecond event type : ");
      T(cdr(car(car(n))), p);
      fprintf(out, "\nFirst guard : ");
      T(car(cdr(car(n))), q);
      fprintf(out, "\nSecond guard : ");
      T(cdr(cdr(car(n))), r);
      fprintf(out, "\n");
      break;
    case DRAVIN_DER:
      fprintf(out, "operand type of: der\" : ");
      T(car(n), p);
      fprintf(out, "\n");
      break;
    case DRAVIN_FLOW:
    case DRAVIN_URGENT:
    case DRAVIN_EXPLICIT_FLOW:
      fprintf(out, "type of %s body (boolean expected): ",
              node_get_type(n) == DRAVIN_FLOW ? "FLOW" : node_get_type(n) == DRAVIN_URGENT ? "URGENT" : "EXPLICIT_FLOW");
      T(car(n), p);
      fprintf(out, "\n");
      break;
    // Other nodes get only the opening words of the message, and the verdict is returned all the
    // same.
    default: break;
  }
  return is_error;
}

void checker_dravin_finalize(Object_ptr object, void*)
{
  // The base part is taken down first, while the memory it lies in is still allocated.
  checker_base_deinit(CHECKER_BASE(object));
  MMfree(object);
}

}  // namespace

CheckerBase_ptr CheckerDravin_create(TarvoEnv_ptr env)
{
  CheckerBase_ptr self = ALLOC(CheckerBase_TAG, 1);
  // The node range given here is what the master walker uses to send nodes to this checker, so it
  // must not overlap that of another registered walker.
  checker_base_init(self, env, DRAVIN_CHECKER_NAME, DRAVIN_SYMBOL_FIRST, DRAVIN_SYMBOL_COUNT);
  self->viol_handler = checker_dravin_viol_handler;
  self->check_expr = checker_dravin_check_expr;
  OBJECT(self)->finalize = checker_dravin_finalize;
  return self;
}

// Runs the finalize installed by CheckerDravin_create, which also frees the object.
void CheckerDravin_destroy(CheckerBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void CheckerDravin_register(TypeChecker_ptr checker)
{
  auto master = (MasterNodeWalker_ptr)checker;
  // Tested before creation, so a repeated call allocates nothing and leaves the first walker in
  // place.
  if (MasterNodeWalker_get_walker(master, DRAVIN_CHECKER_NAME) != nullptr) return;
  MasterNodeWalker_register_walker(master,
                                   NODE_WALKER(CheckerDravin_create(EnvObject_get_environment(ENV_OBJECT(master)))));
}

void CheckerDravin_unregister(TypeChecker_ptr checker)
{
  // The walker is taken out of the master before it is destroyed, so the master does not keep a
  // pointer to freed memory. With none registered there is nothing to destroy.
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker((MasterNodeWalker_ptr)checker, DRAVIN_CHECKER_NAME);
  if (w != nullptr) NodeWalker_destroy(w);
}
