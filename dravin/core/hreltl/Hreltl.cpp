// HRELTL problems: module-hierarchy nodes with a list of HRELTL properties.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "tarvo/core/hrc/HrcNode_private.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"

// Extends a module-hierarchy node with a list of property nodes and a stored fragment number. The
// decision code scans declarations, defines, transitions and properties, then stores the fragment
// that HreltlDiscretizer_discretize later reads to choose its path. The event-clock rewrite
// changes a problem in place: it declares a variable per clock, swaps the property list and turns
// event variables into inputs. The conversion to a plain node leaves the problem as it was and
// wraps its formulas as LTL properties.
struct Hreltl_TAG : HrcNode_TAG {
  Olist_ptr properties;  // owned list of DRAVIN_HRELTLSPEC nodes
  // Stays HRELTL_FRAGMENT_UNDECIDED until hreltl_decide_fragment or Hreltl_replace_fragment sets
  // it. Adding or replacing properties does not reset it.
  int fragment;
};

namespace {

// The address of this function also serves as the type tag that Hreltl_is_problem compares. The
// list goes first, while the node is still whole, then the base part, then the memory itself.
void hreltl_finalize(Object_ptr object, void*)
{
  auto self = (Hreltl_ptr)object;
  Olist_destroy(self->properties);
  hrc_node_deinit(self);
  free(self);
}

Object_ptr hreltl_copy(const Object_ptr object) { return OBJECT(Hreltl_copy((Hreltl_ptr)object)); }

// Called after the base initialiser or base copy, so that these two slots are the ones that
// remain.
void set_slots(Hreltl_ptr self)
{
  self->finalize = hreltl_finalize;
  self->copy = hreltl_copy;
}

}  // namespace

Hreltl_ptr Hreltl_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(Hreltl_TAG, 1);
  hrc_node_init(self, env);
  set_slots(self);
  self->properties = Olist_create();
  self->fragment = HRELTL_FRAGMENT_UNDECIDED;
  return self;
}

void Hreltl_destroy(Hreltl_ptr self) { Object_destroy(OBJECT(self), nullptr); }

bool Hreltl_is_problem(const HrcNode_ptr node) { return node != nullptr && OBJECT(node)->finalize == hreltl_finalize; }

Hreltl_ptr Hreltl_copy(const Hreltl_ptr self)
{
  auto copy = ALLOC(Hreltl_TAG, 1);
  hrc_node_copy_aux(self, copy);
  set_slots(copy);
  // The copy needs a list of its own, because each finalizer destroys the list it holds.
  copy->properties = Olist_copy(self->properties);
  copy->fragment = self->fragment;
  return copy;
}

Olist_ptr Hreltl_get_hreltl_properties(const Hreltl_ptr self) { return self->properties; }
Oiter Hreltl_get_hreltl_properties_iter(const Hreltl_ptr self) { return Olist_first(self->properties); }

void Hreltl_add_hreltl_property_expr(Hreltl_ptr self, node_ptr property)
{
  // A null property is dropped here, since later loops take car of an element without testing it.
  if (property != nullptr) Olist_append(self->properties, property);
}

// Takes ownership of `list`. The old list is destroyed first, so `list` must not be the current
// one, and iterators over the old list end here.
void Hreltl_replace_hreltl_properties(Hreltl_ptr self, Olist_ptr list)
{
  Olist_destroy(self->properties);
  self->properties = list;
}

int Hreltl_get_language_fragment(const Hreltl_ptr self) { return self->fragment; }
void Hreltl_replace_fragment(Hreltl_ptr self, int fragment) { self->fragment = fragment; }

/* ----------------------------------------------------- fragment decision */

namespace {

TarvoEnv_ptr env_of(const Hreltl_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }
NodeMgr_ptr nodes_of(const Hreltl_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR); }

// Whether a declared type is of infinite precision (integer, real,
// continuous, and arrays or functions over them).
bool infinite_type(node_ptr type)
{
  if (type == nullptr) return false;
  switch (node_get_type(type)) {
    case INTEGER: case REAL: case CONTINUOUS: return true;
    // Both children are searched because the element type is only one of them: for an array over
    // 0..3 of real, the range gives false and the element type gives true.
    case ARRAY_TYPE: case NFUNCTION_TYPE: case INTARRAY_TYPE: case WORDARRAY_TYPE: case FUN:
      return infinite_type(car(type)) || infinite_type(cdr(type));
    default: return false;
  }
}

bool continuous_type(node_ptr type)
{
  if (type == nullptr) return false;
  if (node_get_type(type) == CONTINUOUS) return true;
  if (node_get_type(type) == ARRAY_TYPE || node_get_type(type) == NFUNCTION_TYPE) {
    return continuous_type(car(type)) || continuous_type(cdr(type));
  }
  return false;
}

// Passes `pred` the type of each declaration, which is the cdr of a (name, type) pair, and stops
// at the first match.
template <typename Pred>
bool any_declaration(const Hreltl_ptr self, Pred pred)
{
  auto hrc = (HrcNode_ptr)self;
  for (Oiter (*iter)(const HrcNode_ptr) : {HrcNode_get_state_variables_iter, HrcNode_get_input_variables_iter,
                                          HrcNode_get_frozen_variables_iter, HrcNode_get_frozen_functions_iter}) {
    for (Oiter it = iter(hrc); !Oiter_is_end(it); it = Oiter_next(it)) {
      if (pred(cdr((node_ptr)Oiter_element(it)))) return true;
    }
  }
  return false;
}

void log_fragment(const Hreltl_ptr self, const char* message, int fragment)
{
  TarvoEnv_ptr env = env_of(self);
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 3, message, Hreltl_fragment_to_string(fragment));
}

// Whether a derivative occurs in the expression (explicit stack: formulas
// may chain many operators).
bool contains_derivative(node_ptr e)
{
  std::vector<node_ptr> todo{e};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    // This test must come before the children are pushed: a number, for instance, keeps an integer
    // where other nodes keep a child pointer.
    if (n == nullptr || node_is_leaf(n)) continue;
    switch (node_get_type(n)) {
      case HRELTL_DER: case DRAVIN_DER: return true;
      case ATOM: case DOT: case BIT: continue;
      default: todo.push_back(car(n)); todo.push_back(cdr(n));
    }
  }
  return false;
}

}  // namespace

int hreltl_decide_fragment(Hreltl_ptr self)
{
  auto hrc = (HrcNode_ptr)self;
  SymbTable_ptr st = HrcNode_get_symbol_table(hrc);
  // Without a symbol table the declarations answer the same questions.
  const bool has_continuous = st != nullptr ? SymbTable_contains_continuous_variables(st)
                                            : any_declaration(self, continuous_type);
  int fragment = HRELTL_FRAGMENT_LTL;
  const char* message = "nothing non ltl, frag is %s\n";
  bool event_clock = false;
  // The scan is skipped with continuous variables, as the result is then HRELTL whatever the
  // formulas contain. Defines are (name, body) pairs, hence the cdr; transitions and properties
  // are scanned whole.
  if (!has_continuous) {
    for (Oiter it = HrcNode_get_defines_iter(hrc); !event_clock && !Oiter_is_end(it); it = Oiter_next(it)) {
      event_clock = hreltl_utils_contains_event_clock(cdr((node_ptr)Oiter_element(it)));
    }
    for (Oiter it = HrcNode_get_trans_exprs_iter(hrc); !event_clock && !Oiter_is_end(it); it = Oiter_next(it)) {
      event_clock = hreltl_utils_contains_event_clock((node_ptr)Oiter_element(it));
    }
    for (Oiter it = Olist_first(self->properties); !event_clock && !Oiter_is_end(it); it = Oiter_next(it)) {
      event_clock = hreltl_utils_contains_event_clock((node_ptr)Oiter_element(it));
    }
  }
  // Derivatives of discrete quantities are read on the discretisation of
  // hybrid traces (they have no meaning in plain LTL): such a problem is
  // decided as one with continuous variables.
  bool derivative = false;
  // Derivatives are sought only when no event clock was found, so a problem without continuous
  // variables that has both is decided as TIME_UNTIL.
  if (!has_continuous && !event_clock) {
    for (Oiter it = HrcNode_get_defines_iter(hrc); !derivative && !Oiter_is_end(it); it = Oiter_next(it)) {
      derivative = contains_derivative(cdr((node_ptr)Oiter_element(it)));
    }
    for (Oiter it = HrcNode_get_trans_exprs_iter(hrc); !derivative && !Oiter_is_end(it); it = Oiter_next(it)) {
      derivative = contains_derivative((node_ptr)Oiter_element(it));
    }
    for (Oiter it = Olist_first(self->properties); !derivative && !Oiter_is_end(it); it = Oiter_next(it)) {
      derivative = contains_derivative((node_ptr)Oiter_element(it));
    }
  }
  if (has_continuous) {
    fragment = HRELTL_FRAGMENT_HRELTL;
    message = "there are continuous variables, frag is %s\n";
  } else if (derivative) {
    fragment = HRELTL_FRAGMENT_HRELTL;
    message = "there are derivatives, frag is %s\n";
  } else if (event_clock) {
    fragment = HRELTL_FRAGMENT_TIME_UNTIL;
    message = "there are event-clock operators, frag is %s\n";
  } else if (st != nullptr ? SymbTable_contains_infinite_precision_variables(st) : any_declaration(self, infinite_type)) {
    fragment = HRELTL_FRAGMENT_LTL_SMT;
    message = "there are infinite precision variables, frag is %s\n";
  }
  log_fragment(self, message, fragment);
  // The discretizer sends LTL and LTL_SMT to Hreltl_ltl_hreltl_to_hrc_node, and TIME_UNTIL, HRELTL
  // and undecided problems to the full discretisation.
  self->fragment = fragment;
  return fragment;
}

/* ---------------------------------------------------- event-clock rewrite */

namespace {

struct ClockRewriter {
  Hreltl_ptr problem;
  NodeMgr_ptr nodes;
  // Operands of the clocks declared during this run, in the order they were met, which is also the
  // order of the added constraints.
  std::vector<node_ptr> until_set, since_set;

  // The name depends only on the operand and the direction, so a later call with the same
  // arguments finds the same clock again when the constraints are built.
  node_ptr clock_of(node_ptr f, bool until)
  {
    return Compile_Util_symbol_from_expr(env_of(problem), f, until ? "\"time until (" : "\"time since (", ")\"");
  }

  node_ptr rewrite(node_ptr n)
  {
    if (n == nullptr) return nullptr;
    const int k = node_get_type(n);
    if (k == ATOM || k == DOT || k == BIT || node_is_leaf(n)) return n;
    if (Node_is_relation(n) && car(n) != nullptr &&
        (node_get_type(car(n)) == HRELTL_TIME_UNTIL || node_get_type(car(n)) == HRELTL_TIME_SINCE)) {
      const bool until = node_get_type(car(n)) == HRELTL_TIME_UNTIL;
      node_ptr f = car(car(n));
      node_ptr x = clock_of(f, until);
      auto hrc = (HrcNode_ptr)problem;
      // A clock that is already declared is neither declared nor recorded again. Two relations
      // over one operand thus share a variable and one constraint, and a clock left by an earlier
      // run gets no constraint in this one.
      if (HrcNode_find_var_all(hrc, x) == nullptr) {
        HrcNode_add_state_variable(hrc, NodeMgr_cons(nodes, x, Hreltl_find_continuous_type(env_of(problem))));
        auto& set = until ? until_set : since_set;
        if (std::find(set.begin(), set.end(), f) == set.end()) set.push_back(f);
      }
      node_ptr relation = NodeMgr_find_node(nodes, k, x, rewrite(cdr(n)));
      node_ptr zero = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(0), nullptr);
      // The value -1 marks an undefined clock, so the bound x >= 0 is needed: "time until p < 5"
      // becomes x < 5 & x >= 0, which x = -1 fails although -1 < 5.
      return NodeMgr_find_node(nodes, AND, relation, NodeMgr_find_node(nodes, GE, x, zero));
    }
    // The wrapper around a property takes this path too, so rewriting a whole property keeps its
    // kind.
    return NodeMgr_find_node(nodes, k, rewrite(car(n)), rewrite(cdr(n)));
  }

  node_ptr F(int k, node_ptr a, node_ptr b = nullptr) { return NodeMgr_find_node(nodes, k, a, b); }
  node_ptr num(int v)
  {
    // Negative values are built as a negated positive number: -1 becomes UMINUS of 1. Callers here
    // pass only -1, 0 and 1.
    if (v >= 0) return F(NUMBER, NODE_FROM_INT(v), nullptr);
    return F(UMINUS, F(NUMBER, NODE_FROM_INT(-v), nullptr));
  }

  // G((x < 0 -> x = -1) & ((x >= 0 -> der(x) = rate) & (event & ((next(x) != x) -> f))))
  node_ptr meaning(node_ptr x, node_ptr f, bool until)
  {
    node_ptr undefined = F(IMPLIES, F(LT, x, num(0)), F(EQUAL, x, num(-1)));
    // A "time until" clock counts down and a "time since" clock counts up. If p is 3 time units
    // away, the first starts at 3 and reaches 0 when p holds.
    node_ptr flow = F(IMPLIES, F(GE, x, num(0)), F(EQUAL, F(HRELTL_DER, x), num(until ? -1 : 1)));
    // A countdown must be 0 in the state where f holds, whereas a count-up is reset to 0 in the
    // state after it.
    node_ptr event = until ? F(IMPLIES, f, F(EQUAL, x, num(0))) : F(IMPLIES, f, F(EQUAL, F(NEXT, x), num(0)));
    // Without f a discrete step may not change the clock. The discretizer joins a relation on next
    // values with the zero-length step condition, so on a timed step the premise is false and the
    // flow can move x.
    node_ptr jump = F(IMPLIES, F(NOTEQUAL, F(NEXT, x), x), f);
    node_ptr body = F(OP_GLOBAL, F(AND, undefined, F(AND, flow, F(AND, event, jump))));
    // Nothing has happened before the first state, so a "time since" clock starts undefined at -1.
    // A "time until" clock gets no initial value, since it depends on what follows.
    return until ? body : F(AND, F(EQUAL, x, num(-1)), body);
  }
};

}  // namespace

// Works in place and returns the same pointer, not a new problem. The stored fragment is left
// alone even though the new clocks are continuous variables.
Hreltl_ptr hreltl_rewrite_event_clock_operators(Hreltl_ptr self, bool add_constraints)
{
  TarvoEnv_ptr env = env_of(self);
  ClockRewriter rw{self, nodes_of(self), {}, {}};
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  Logger_ptr logger = Logger_of(env);
  const bool verbose = opt_verbose_level_ge(OptsHandler_of(env), 3);
  Olist_ptr rewritten = Olist_create();
  for (Oiter it = Olist_first(self->properties); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    if (verbose) Logger_nlog(logger, printer, "%s: Input LTL: %N\n", "hreltl_rewrite_event_clock_operators", car(p));
    node_ptr q = rw.rewrite(p);
    if (verbose) Logger_nlog(logger, printer, "%s: Output LTL: %N\n", "hreltl_rewrite_event_clock_operators", car(q));
    Olist_append(rewritten, q);
  }
  // Without the constraints the clocks are declared but nothing ties their values to the operands.
  if (add_constraints) {
    for (node_ptr f : rw.until_set) {
      Olist_append(rewritten, rw.F(DRAVIN_HRELTLSPEC, rw.meaning(rw.clock_of(f, true), f, true), nullptr));
    }
    for (node_ptr f : rw.since_set) {
      Olist_append(rewritten, rw.F(DRAVIN_HRELTLSPEC, rw.meaning(rw.clock_of(f, false), f, false), nullptr));
    }
  }
  // The swap waits until the loop is over, because it destroys the list the loop was walking.
  Hreltl_replace_hreltl_properties(self, rewritten);
  // Event-typed state variables become boolean inputs.
  auto hrc = (HrcNode_ptr)self;
  // Declarations are collected first, so that the variable list is not changed while it is being
  // iterated.
  std::vector<node_ptr> events;
  for (Oiter it = HrcNode_get_state_variables_iter(hrc); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto decl = (node_ptr)Oiter_element(it);
    if (cdr(decl) != nullptr && node_get_type(cdr(decl)) == HRELTL_EVENT) events.push_back(decl);
  }
  for (node_ptr decl : events) {
    HrcNode_remove_state_variable(hrc, decl);
    // The name is kept, so formulas need no change. The discretizer joins a boolean input with the
    // zero-length step condition, which makes an event hold at discrete steps only.
    HrcNode_add_input_variable(hrc, NodeMgr_cons(rw.nodes, car(decl), rw.F(BOOLEAN, nullptr)));
  }
  return self;
}

HrcNode_ptr Hreltl_ltl_hreltl_to_hrc_node(Hreltl_ptr self)
{
  HrcNode_ptr result = HrcNode_create(env_of(self));
  // The plain node takes over the problem's declarations: the copy keeps
  // its own finalize and copy slots.
  auto finalize = OBJECT(result)->finalize;
  auto copy = OBJECT(result)->copy;
  // Releases what the creation set up before the copy fills the same node again.
  hrc_node_deinit(result);
  hrc_node_copy_aux(self, result);
  // With the problem's finalizer in its slot, the plain node would pass for a problem and its
  // destruction would read a property list it does not have.
  OBJECT(result)->finalize = finalize;
  OBJECT(result)->copy = copy;
  for (Oiter it = Olist_first(self->properties); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    // Only the wrapper changes; the formula under it is used untranslated, which suits problems of
    // the two LTL fragments.
    HrcNode_add_ltl_property_expr(result, NodeMgr_find_node(nodes_of(self), LTLSPEC, car(p), nullptr));
  }
  return result;
}

// Callers must keep the returned set, as adding a member may yield a different one. Names are not
// looked up, so they are only candidates: x + a.b > 3 gives x and a.b, with a.b taken whole and 3
// left out.
Set_t hreltl_collect_possible_vars_from_expr_rec(node_ptr expr, Set_t set)
{
  if (expr == nullptr) return set;
  switch (node_get_type(expr)) {
    case ATOM: case DOT: case BIT: return Set_AddMember(set, (Set_Element_t)expr);
    default:
      if (node_is_leaf(expr)) return set;
      set = hreltl_collect_possible_vars_from_expr_rec(car(expr), set);
      return hreltl_collect_possible_vars_from_expr_rec(cdr(expr), set);
  }
}
