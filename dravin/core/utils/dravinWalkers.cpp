// Printer, s-expression printer and normaliser of the hybrid node range, and
// the conjunct iterator. Children are always handed back to the masters, so
// core and hybrid nodes nest freely.
#include "dravin/core/utils/dravinWalkers.h"

#include <cstdlib>
#include <vector>

#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/utils/dravinSyncExpr.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/dependency/DependencyBase.h"
#include "tarvo/core/compile/flattening/FlattenerBase.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/node/normalizers/NormalizerBase.h"
#include "tarvo/core/node/printers/PrinterBase.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// The priority at which a printed sub-expression comes out as a primary
// (infix forms in parentheses), so that the text reads back: the language
// takes a primary (or two) after CONDITION, and the written model of
// "SYNC p, r EVENTS go, go CONDITION (p.x = r.v);" printed at the caller's
// priority ("CONDITION p.x = r.v;") is no longer a model of the language.
constexpr int kPrimary = 20;

ErrorMgr_ptr errors_of(void* walker)
{
  return ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(walker)));
}

// Returns 1 on success and 0 as soon as a piece fails, because the && chains stop there and print
// nothing further. A null node prints nothing and counts as success.
int dravin_printer_print_node(PrinterBase_ptr self, node_ptr n, int priority)
{
  auto S = [self](const char* text) { return printer_base_print_string(self, text); };
  auto P = [self](node_ptr x, int p) { return printer_base_throw_print_node(self, x, p); };
  if (n == nullptr) return 1;
  switch (node_get_type(n)) {
    // car holds the pair of process names and cdr the sections that follow, which print their own
    // tails, so the semicolon comes last.
    case DRAVIN_SYNC:
      return S("SYNC ") && P(car(car(n)), 0) && S(", ") && P(cdr(car(n)), 0) && S(" ") && P(cdr(n), 0) &&
             S("; ");
    case DRAVIN_WEAK:
      return S("WEAK ") && P(car(car(n)), 0) && S(", ") && P(cdr(car(n)), 0) && S(" ") && P(cdr(n), 0) &&
             S("; ");
    case DRAVIN_EVENTS:
      if (!(S(" EVENTS ") && P(car(car(n)), priority) && S(", ") && P(cdr(car(n)), priority))) return 0;
      return cdr(n) == nullptr || (S(" ") && P(cdr(n), 0));
    case DRAVIN_CONDITION: {
      // A condition is a primary (or a pair of primaries) in the language.
      node_ptr c = car(n);
      if (!S(" CONDITION ")) return 0;
      // A CONS is the two-sided form (x, y); each side must come out as a primary of its own, so
      // the pair is split here.
      if (c != nullptr && node_get_type(c) == CONS)
        return P(car(c), kPrimary) && S(", ") && P(cdr(c), kPrimary);
      return P(c, kPrimary);
    }
    // car is a pair of pairs, events (e1, e2) and guards (g1, g2), printed flat as CAN_DO (e1, e2,
    // g1, g2). A further section in cdr is optional.
    case DRAVIN_CAN_DO: {
      node_ptr events = car(car(n));
      node_ptr guards = cdr(car(n));
      if (!(S("CAN_DO (") && P(car(events), priority) && S(", ") && P(cdr(events), priority) && S(", ") &&
            P(car(guards), priority) && S(", ") && P(cdr(guards), priority) && S(")")))
        return 0;
      return cdr(n) == nullptr || P(cdr(n), 0);
    }
    // The names form a list: none leaves the bare keyword, one is printed without parentheses, and
    // a, b, c becomes EVENT (a, b, c).
    case DRAVIN_EVENT: {
      node_ptr names = car(n);
      if (!S("EVENT ")) return 0;
      if (names == nullptr) return 1;
      if (cdr(names) == nullptr) return P(car(names), priority);
      if (!S("(")) return 0;
      for (node_ptr l = names; l != nullptr; l = cdr(l)) {
        if (!P(car(l), priority)) return 0;
        if (cdr(l) != nullptr && !S(", ")) return 0;
      }
      return S(")");
    }
    case DRAVIN_FLOW: return S("\nFLOW ") && P(car(n), 0);
    case DRAVIN_DER: return S("der (") && P(car(n), 0) && S(") ");
    case DRAVIN_URGENT: return S("\nURGENT ") && P(car(n), 0);
    case DRAVIN_EXPLICIT_FLOW: return S("\nEXPLICIT_FLOW ") && P(car(n), 0);
    case DRAVIN_POWER: return P(car(n), 0) && S("^") && P(cdr(n), 0);
    case DRAVIN_COEF_TIMES: return P(car(n), 0) && S("*") && P(cdr(n), 0);
    // Nothing is returned after this call, so the function relies on ErrorMgr_internal_error not
    // coming back.
    default:
      ErrorMgr_internal_error(errors_of(self), "dravin_printer_print_node: unsupported type = %d",
                              node_get_type(n));
  }
}

// Ignores the priority, since the brackets already show the nesting, and writes Nil for a null
// node where the concrete printer writes nothing.
int dravin_sexp_printer_print_node(PrinterBase_ptr self, node_ptr n, int)
{
  auto S = [self](const char* text) { return printer_base_print_string(self, text); };
  auto P = [self](node_ptr x) { return printer_base_throw_print_node(self, x, 0); };
  if (n == nullptr) return S(" Nil ");
  // The marker -1 is no address, so it has to be caught before node_get_type reads through the
  // pointer.
  if (n == (node_ptr)-1) return S("No value");
  const char* open = nullptr;
  switch (node_get_type(n)) {
    case DRAVIN_SYNC: open = "\n(SYNC "; break;
    case DRAVIN_WEAK: open = "\n(WEAK "; break;
    case DRAVIN_EVENTS: open = "\n(EVENTS "; break;
    case DRAVIN_CONDITION: open = "\n(CONDITION "; break;
    case DRAVIN_CAN_DO: open = "\n(CAN_DO "; break;
    case DRAVIN_EVENT: open = "\n(EVENT "; break;
    case DRAVIN_POWER: open = "\n(POWER "; break;
    case DRAVIN_COEF_TIMES: open = "\n(COEF_TIMES "; break;
    // Nodes with one operand finish here; those above only choose their opening text and share the
    // two-child print at the end.
    case DRAVIN_FLOW: return S("\n(FLOW ") && P(car(n)) && S(")");
    case DRAVIN_DER: return S("\n(DER (") && P(car(n)) && S(")) ");
    case DRAVIN_URGENT: return S("\n(URGENT ") && P(car(n)) && S(")");
    default:
      ErrorMgr_internal_error(errors_of(self), "dravin_sexp_printer_print_node: unsupported type = %d",
                              node_get_type(n));
  }
  return S(open) && P(car(n)) && P(cdr(n)) && S(")");
}

// Keeps the type code and rebuilds the node from its normalised children, so it also serves the
// function terms. The children come first because the node manager looks a node up by its type and
// child pointers: equal trees then end as one shared node.
node_ptr normalizer_dravin_normalize_node(NormalizerBase_ptr self, node_ptr n)
{
  node_ptr right = normalizer_base_throw_normalize_node(self, cdr(n));
  node_ptr left = normalizer_base_throw_normalize_node(self, car(n));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)), ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, node_get_type(n), left, right);
}

// The function terms of the language (sin ... sqrt, pi: codes 5241-5251),
// which no core walker prints or normalises.
constexpr int kFunFirst = SIN_FUN;
// Both ends count: 5251 - 5241 + 1 = 11 codes, the ten named functions and pi.
constexpr int kFunCount = PI_CONST - SIN_FUN + 1;

int fun_printer_print_node(PrinterBase_ptr self, node_ptr n, int)
{
  auto S = [self](const char* text) { return printer_base_print_string(self, text); };
  auto P = [self](node_ptr x) { return printer_base_throw_print_node(self, x, 0); };
  // Indexed by t - SIN_FUN, so the order must follow the symbol codes: SIN_FUN + 3 gives ln.
  // POW_FUN returns before the table is read, but its entry keeps asin and the names after it at
  // their offsets.
  static const char* const names[] = {"sin", "cos", "tan", "ln", "exp", "pow", "asin", "acos", "atan", "sqrt"};
  const int t = node_get_type(n);
  if (t == PI_CONST) return S("pi");
  if (t == POW_FUN) return S("pow(") && P(car(n)) && S(", ") && P(cdr(n)) && S(")");
  if (t >= SIN_FUN && t <= SQRT_FUN) return S(names[t - SIN_FUN]) && S("(") && P(car(n)) && S(")");
  ErrorMgr_internal_error(errors_of(self), "dravin_printer_print_node: unsupported type = %d", t);
}

// Shared by the printers created below. The base is torn down while its memory still exists, then
// the block is released.
void printer_finalize(Object_ptr object, void*)
{
  printer_base_deinit(PRINTER_BASE(object));
  free(object);
}

void normalizer_finalize(Object_ptr object, void*)
{
  normalizer_base_deinit(NORMALIZER_BASE(object));
  free(object);
}

// Looks the name up before calling make, so a repeated registration builds nothing that would have
// to be destroyed. Without a master the call does nothing.
void register_once(TarvoEnv_ptr env, const char* key, const char* name, NodeWalker_ptr (*make)(TarvoEnv_ptr))
{
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key);
  if (master == nullptr || MasterNodeWalker_get_walker(master, name) != nullptr) return;
  MasterNodeWalker_register_walker(master, make(env));
}

// The function terms are the SMT package's: its walkers print and
// normalise them whenever the extended engines run. The front end's own
// pair only stands in where no walker of the master covers that range yet
// (an environment without the extended engines, or before they start).
void register_fallback(TarvoEnv_ptr env, const char* key, const char* name, NodeWalker_ptr (*make)(TarvoEnv_ptr))
{
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key);
  if (master == nullptr || MasterNodeWalker_get_walker(master, name) != nullptr) return;
  // The walker has to exist before the collision test, which compares it with those already in the
  // master. On a collision it was never handed over, so it is destroyed here.
  NodeWalker_ptr walker = make(env);
  if (master_node_walker_find_colliding(master, walker) != nullptr) {
    NodeWalker_destroy(walker);
    return;
  }
  MasterNodeWalker_register_walker(master, walker);
}

void unregister(TarvoEnv_ptr env, const char* key, const char* name)
{
  // The key is tested before it is read, so an environment without this master is skipped.
  if (!TarvoEnv_has_value(env, key)) return;
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key);
  if (master == nullptr) return;
  // Unregistering hands the walker back, and this function must then destroy it; null means there
  // was none of that name.
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, name);
  if (w != nullptr) NodeWalker_destroy(w);
}

}  // namespace

// The base gets the name used for lookup and the code range this walker covers; the function
// pointers set afterwards make it this particular printer.
PrinterBase_ptr DravinPrinter_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(PrinterBase_TAG, 1);
  printer_base_init(self, env, DRAVIN_PRINTER_NAME, DRAVIN_SYMBOL_FIRST, DRAVIN_SYMBOL_COUNT, false);
  self->print_node = dravin_printer_print_node;
  OBJECT(self)->finalize = printer_finalize;
  return self;
}

// Covers the same range as DravinPrinter_create; the two do not collide because they are
// registered with different masters.
PrinterBase_ptr DravinSexpPrinter_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(PrinterBase_TAG, 1);
  printer_base_init(self, env, DRAVIN_SEXP_PRINTER_NAME, DRAVIN_SYMBOL_FIRST, DRAVIN_SYMBOL_COUNT, true);
  self->print_node = dravin_sexp_printer_print_node;
  OBJECT(self)->finalize = printer_finalize;
  return self;
}

NormalizerBase_ptr NormalizerDravin_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(NormalizerBase_TAG, 1);
  normalizer_base_init(self, env, DRAVIN_NORMALIZER_NAME, DRAVIN_SYMBOL_FIRST, DRAVIN_SYMBOL_COUNT, false);
  self->normalize_node = normalizer_dravin_normalize_node;
  OBJECT(self)->finalize = normalizer_finalize;
  return self;
}

// A separate walker, because a walker covers one run of codes and the function terms lie outside
// the hybrid range.
PrinterBase_ptr DravinFunPrinter_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(PrinterBase_TAG, 1);
  printer_base_init(self, env, DRAVIN_FUN_PRINTER_NAME, kFunFirst, kFunCount, false);
  self->print_node = fun_printer_print_node;
  OBJECT(self)->finalize = printer_finalize;
  return self;
}

NormalizerBase_ptr DravinFunNormalizer_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(NormalizerBase_TAG, 1);
  normalizer_base_init(self, env, DRAVIN_FUN_NORMALIZER_NAME, kFunFirst, kFunCount, false);
  self->normalize_node = normalizer_dravin_normalize_node;
  OBJECT(self)->finalize = normalizer_finalize;
  return self;
}

// Function terms take the fallback route and hybrid nodes the plain one. Both look the name up
// first, so a second call adds nothing. The lambdas capture nothing, which lets them convert to
// the function pointer that make expects.
void Dravin_register_walkers(TarvoEnv_ptr env)
{
  register_fallback(env, ENV_NODE_NORMALIZER, DRAVIN_FUN_NORMALIZER_NAME,
                    [](TarvoEnv_ptr e) { return NODE_WALKER(DravinFunNormalizer_create(e)); });
  register_fallback(env, ENV_WFF_PRINTER, DRAVIN_FUN_PRINTER_NAME,
                    [](TarvoEnv_ptr e) { return NODE_WALKER(DravinFunPrinter_create(e)); });
  register_once(env, ENV_NODE_NORMALIZER, DRAVIN_NORMALIZER_NAME,
                [](TarvoEnv_ptr e) { return NODE_WALKER(NormalizerDravin_create(e)); });
  register_once(env, ENV_WFF_PRINTER, DRAVIN_PRINTER_NAME,
                [](TarvoEnv_ptr e) { return NODE_WALKER(DravinPrinter_create(e)); });
  register_once(env, ENV_SEXP_PRINTER, DRAVIN_SEXP_PRINTER_NAME,
                [](TarvoEnv_ptr e) { return NODE_WALKER(DravinSexpPrinter_create(e)); });
}

// The function pair may never have been registered, because another walker covered its range;
// unregister passes over such names.
void Dravin_unregister_walkers(TarvoEnv_ptr env)
{
  unregister(env, ENV_NODE_NORMALIZER, DRAVIN_FUN_NORMALIZER_NAME);
  unregister(env, ENV_WFF_PRINTER, DRAVIN_FUN_PRINTER_NAME);
  unregister(env, ENV_NODE_NORMALIZER, DRAVIN_NORMALIZER_NAME);
  unregister(env, ENV_WFF_PRINTER, DRAVIN_PRINTER_NAME);
  unregister(env, ENV_SEXP_PRINTER, DRAVIN_SEXP_PRINTER_NAME);
}

// stack holds the right-hand subtrees still to be visited, the nearest on top. current is the
// conjunct on offer, and null there marks the end.
struct DravinExprIter_TAG {
  std::vector<node_ptr> stack;
  node_ptr current;
};

// Steps once at creation, so the first conjunct can be read before any call of next. A null
// expression gives an iterator that is empty from the start.
DravinExprIter_ptr DravinExprIter_create(node_ptr expr)
{
  auto self = new DravinExprIter_TAG{{}, nullptr};
  if (expr != nullptr) {
    self->stack.push_back(expr);
    DravinExprIter_next(self);
  }
  return self;
}

// Follows the left operands down and stacks the right ones. For AND(AND(a, b), c) the first step
// stacks c, then b, and offers a; the next two offer b and c, and the one after that sets current
// to null.
void DravinExprIter_next(DravinExprIter_ptr self)
{
  if (self->stack.empty()) {
    self->current = nullptr;
    return;
  }
  node_ptr n = self->stack.back();
  self->stack.pop_back();
  while (n != nullptr && node_get_type(n) == AND) {
    self->stack.push_back(cdr(n));
    n = car(n);
  }
  self->current = n;
}

bool DravinExprIter_is_empty(const DravinExprIter_ptr self) { return self->current == nullptr; }

node_ptr DravinExprIter_get_expr(const DravinExprIter_ptr self) { return self->current; }

// Frees the iterator alone; the nodes it walked over are not its own.
void DravinExprIter_destroy(DravinExprIter_ptr self) { delete self; }

namespace {

// Sets the global line number to that of n for the length of a scope, so that errors raised while
// flattening name the right line. saved is initialised before the constructor body runs, which is
// why it holds the earlier line; the destructor puts it back.
struct LineKeeper {
  int saved = tarvo_yylineno;
  explicit LineKeeper(node_ptr n) { tarvo_yylineno = node_get_lineno(n); }
  ~LineKeeper() { tarvo_yylineno = saved; }
};

// One flattening request: the walker (null outside the master) and the
// arguments of the core flattener, handed on unchanged with every child.
struct FlatCall {
  FlattenerBase_ptr self;
  SymbTable_ptr st;
  hash_ptr def_hash;
  // 1 asks for defines to be expanded. It is interpreted here only when there is no walker, and
  // otherwise travels on with the call.
  int mode;

  node_ptr operator()(node_ptr expr, node_ptr context) const
  {
    // With a walker, children go back through the master together with def_hash. Without one the
    // core functions are called directly, and def_hash plays no part.
    if (self != nullptr) return flattener_base_throw_flatten(self, st, def_hash, expr, context, mode);
    return mode == 1 ? Compile_FlattenSexpExpandDefine(st, expr, context) : Compile_FlattenSexp(st, expr, context);
  }
};

// The condition of a synchronisation: a pair (x, y) reads x in process 1
// and y in process 2 and becomes their equality; one expression is read in
// the module.
node_ptr flatten_condition(const FlatCall& flat, node_ptr cond, node_ptr ctx, node_ptr p1, node_ptr p2)
{
  // A synchronisation without a condition keeps none. The test must come before LineKeeper, which
  // reads the node.
  if (cond == nullptr) return nullptr;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(flat.st));
  LineKeeper line(cond);
  if (node_get_type(cond) != CONS) return flat(cond, ctx);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  // Each side is resolved in its own process, so one name can mean two variables: with processes p
  // and r, (x, x) becomes p.x = r.x.
  return ExprMgr_equal(exprs, flat(car(cond), p1), flat(cdr(cond), p2), flat.st);
}

// Serves the walker and the direct entry alike. Children are flattened through flat, so core
// expressions inside hybrid nodes reach the core flattener.
node_ptr flatten_dravin(const FlatCall& flat, node_ptr expr, node_ptr context)
{
  if (expr == nullptr) return nullptr;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(flat.st));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  LineKeeper line(expr);
  const int type = node_get_type(expr);
  switch (type) {
    case DRAVIN_DER:
      // Shared: the flow passes flatten one body more than once and find
      // their case nodes (and the lines they report) again by identity. A
      // fresh node per pass made the refusal of a case branch over a
      // continuous variable (tests/e2e/zelk/impl/lumo_tank_case_cont.lumo)
      // report line 4, a DEFINE of another module, instead of line 10.
      return NodeMgr_find_node(nodes, DRAVIN_DER, flat(car(expr), context), nullptr);
    case DRAVIN_SYNC: case DRAVIN_WEAK: {
      // The process names are qualified first because they become the contexts for what follows:
      // in context m, process p turns into m.p, and its side of the condition and its guard are
      // read there.
      node_ptr p1 = CompileFlatten_concat_contexts(env, context, dravin_expr_sync_get_p1_name(expr));
      node_ptr p2 = CompileFlatten_concat_contexts(env, context, dravin_expr_sync_get_p2_name(expr));
      node_ptr cond = flatten_condition(flat, dravin_expr_sync_get_condition(expr), context, p1, p2);
      // Event names are passed on as they stand in both kinds; process names, guards and condition
      // are what flattening changes.
      if (type == DRAVIN_SYNC)
        return dravin_expr_sync(env, p1, p2, dravin_expr_strong_sync_get_p1_event(expr),
                                dravin_expr_strong_sync_get_p2_event(expr), cond);
      node_ptr cd = dravin_expr_weak_sync_get_can_do(expr);
      node_ptr can_do = nullptr;
      {
        // Errors in a guard should name the line of the CAN_DO node, so a second keeper covers
        // just this block. The line of the whole expression is back before the weak
        // synchronisation is built.
        LineKeeper at_can_do(dravin_expr_weak_get_can_do_node(expr));
        can_do = dravin_expr_can_do_elem(env, dravin_expr_can_do_get_e1(cd), dravin_expr_can_do_get_e2(cd),
                                         flat(dravin_expr_can_do_get_guard1(cd), p1),
                                         flat(dravin_expr_can_do_get_guard2(cd), p2));
      }
      return dravin_expr_weak_sync(env, p1, p2, can_do, cond);
    }
    case DRAVIN_EVENTS: case DRAVIN_CONDITION: case DRAVIN_CAN_DO: case DRAVIN_EVENT: case DRAVIN_FLOW:
    case DRAVIN_URGENT: case DRAVIN_EXPLICIT_FLOW:
      ErrorMgr_rpterr(ErrorMgr_of(env), "This expression type of dravin cannot be flattened: %d ", type);
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

// Entry without a walker: mode 0 sends the children to Compile_FlattenSexp, which leaves the
// expansion of defines out.
node_ptr FlattenerDravin_flatten(SymbTable_ptr st, node_ptr expr, node_ptr context)
{
  return flatten_dravin(FlatCall{nullptr, st, nullptr, 0}, expr, context);
}

namespace {

// Adapter for the flattener base; passing self along is what routes the children back through the
// master.
node_ptr flattener_dravin_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                                  node_ptr context, int mode)
{
  return flatten_dravin(FlatCall{self, st, def_hash, mode}, expr, context);
}

void flattener_dravin_finalize(Object_ptr object, void*)
{
  flattener_base_deinit(FLATTENER_BASE(object));
  free(object);
}

// der(x) depends on what x depends on; no other hybrid node is a formula.
Set_t dependency_dravin_get_dependencies(DependencyBase_ptr self, SymbTable_ptr st, node_ptr formula, node_ptr context,
                                         int filter, bool preserve_time, int time, hash_ptr cache)
{
  // Without a formula or with an empty filter there is nothing to collect, so no key is built and
  // the cache stays untouched.
  if (formula == nullptr || filter == 0) return Set_MakeEmpty();
  Tuple5_TAG key;
  // The key describes the der node itself, not its operand, together with context, filter and
  // time, so results for different requests stay apart.
  formula_dependency_mk_hash_key(formula, context, filter, preserve_time, time, &key);
  if (node_get_type(formula) == DRAVIN_DER) {
    Set_t deps =
        dependency_base_throw_get_dependencies(self, st, car(formula), context, filter, preserve_time, time, cache);
    // An empty result is stored as the marker DEPENDENCY_MEMO_EMPTY, which readers of the cache
    // must recognise; the caller still gets the set.
    if (cache != nullptr) {
      formula_dependency_insert_hash(cache, &key, Set_IsEmpty(deps) ? DEPENDENCY_MEMO_EMPTY : deps);
    }
    return deps;
  }
  // Reached by hybrid nodes other than der: the message gives the type code and the program ends
  // with status 1, so no set is returned.
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  StreamMgr_print_error(StreamMgr_of(env), "\ndependency_dravin_get_dependencies: Reached undefined connective (%d)\n",
                        node_get_type(formula));
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

void dependency_dravin_finalize(Object_ptr object, void*)
{
  dependency_base_deinit(DEPENDENCY_BASE(object));
  free(object);
}

}  // namespace

// The flattener belongs to the caller until a master accepts it. Its memory comes from ALLOC, and
// the finalizer set here releases it with free.
FlattenerBase_ptr FlattenerDravin_create(TarvoEnv_ptr env)
{
  FlattenerBase_ptr self = ALLOC(FlattenerBase_TAG, 1);
  flattener_base_init(self, env, DRAVIN_FLATTENER_NAME, DRAVIN_SYMBOL_FIRST, DRAVIN_SYMBOL_COUNT, true);
  self->flatten = flattener_dravin_flatten;
  OBJECT(self)->finalize = flattener_dravin_finalize;
  return self;
}

DependencyBase_ptr DependencyDravin_create(TarvoEnv_ptr env)
{
  DependencyBase_ptr self = ALLOC(DependencyBase_TAG, 1);
  dependency_base_init(self, env, DRAVIN_DEPENDENCY_NAME, DRAVIN_SYMBOL_FIRST, DRAVIN_SYMBOL_COUNT, true);
  self->get_dependencies = dependency_dravin_get_dependencies;
  OBJECT(self)->finalize = dependency_dravin_finalize;
  return self;
}

void DravinWalkers_register_in(TarvoEnv_ptr env, const char* key, NodeWalker_ptr walker)
{
  // The caller gives walker up in either case: the master takes it or it is destroyed here.
  // register_once differs in that it checks the name before anything is built.
  auto master = TarvoEnv_has_value(env, key) ? (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key) : nullptr;
  if (master == nullptr || MasterNodeWalker_get_walker(master, walker->name) != nullptr) {
    NodeWalker_destroy(walker);
    return;
  }
  MasterNodeWalker_register_walker(master, walker);
}

// Both walkers are built on each call and destroyed again when their names are taken, so a
// repeated call leaves the masters as they were.
void DravinCompile_register_walkers(TarvoEnv_ptr env)
{
  DravinWalkers_register_in(env, ENV_FLATTENER, NODE_WALKER(FlattenerDravin_create(env)));
  DravinWalkers_register_in(env, ENV_DEPENDENCY, NODE_WALKER(DependencyDravin_create(env)));
}

void DravinCompile_unregister_walkers(TarvoEnv_ptr env)
{
  unregister(env, ENV_FLATTENER, DRAVIN_FLATTENER_NAME);
  unregister(env, ENV_DEPENDENCY, DRAVIN_DEPENDENCY_NAME);
}
