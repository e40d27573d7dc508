// Rewriting of parametric items under the architecture parameter values of
// one component. Evaluation goes through the trace evaluator over the
// component's symbol table, every symbol without a value standing for
// itself, so what cannot be computed stays as a simplified residual
// expression rather than an error.
#include "zelk/core/param/ZelkParamExprResolver.h"

#include <vector>

#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/IterationBound.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

// Sets and maps of one evaluation, released when it ends: an error report
// leaves through them.
struct OwnedSet {
  // Callees such as zelk_utils_get_vars_on_expr get the address of this handle and Set_AddMember
  // returns the set to keep, so the destructor releases whatever handle is stored at the end, not
  // the one first passed in.
  Set_t s;
  explicit OwnedSet(Set_t x) : s(x) {}
  OwnedSet(const OwnedSet&) = delete;
  OwnedSet& operator=(const OwnedSet&) = delete;
  ~OwnedSet() { Set_ReleaseSet(s); }
};
struct OwnedMap {
  hash_ptr h = new_assoc();
  OwnedMap() = default;
  OwnedMap(const OwnedMap&) = delete;
  OwnedMap& operator=(const OwnedMap&) = delete;
  ~OwnedMap() { free_assoc(h); }
};

bool is_num(node_ptr n) { return n != nullptr && node_get_type(n) == NUMBER; }
bool is_truth(node_ptr n) { return n != nullptr && (node_get_type(n) == TRUEEXP || node_get_type(n) == FALSEEXP); }
// Only numbers and truth values count. A define that evaluates to something else, such as an
// enumeration name or a residual expression, is not put in place of its name by eval.
bool is_constant(node_ptr n) { return is_num(n) || is_truth(n) || (n != nullptr && node_get_type(n) == BOOLEAN); }

// The value is narrowed to int, so iteration values must stay within the int range.
node_ptr num(NodeMgr_ptr nodes, long v) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)v), nullptr); }

// A symbol with an empty context as its bare name.
node_ptr bare(NodeMgr_ptr nodes, node_ptr v)
{
  // DOT(nil, n) and n both become the one atom n, while s.n keeps its context. Set membership and
  // map lookups in the code below use this form, so a name has to pass through here before it is
  // stored or searched for.
  if (v != nullptr && node_get_type(v) == DOT && car(v) == nullptr && cdr(v) != nullptr) v = cdr(v);
  return v != nullptr && node_get_type(v) == ATOM ? NodeMgr_find_atom(nodes, v) : v;
}

// Declared ahead because eval and eval_define call each other: a define's body is itself an
// expression that may read further defines.
node_ptr eval(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr expr, Set_t allowed, Set_t* active);

// The value a define's body evaluates to (stored back as its body). A
// define whose body reads it again through other defines is left alone
// there: the type checker refuses such cycles, this only keeps the walk
// finite.
node_ptr eval_define(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr v, Set_t* active)
{
  // The set holds the defines now being evaluated, from the outermost inwards. A null result is
  // not a constant, so eval leaves the name of the define in the expression.
  if (Set_IsMember(*active, v)) return nullptr;
  node_ptr body = ZelkComponent_get_define_body(c, v);
  if (body == nullptr) return nullptr;
  *active = Set_AddMember(*active, v);
  // No allowed set is passed on: index variables permitted to the reading expression are not
  // permitted in the body, which may use only those its own iterative formulas bind.
  node_ptr value = eval(self, c, body, nullptr, active);
  *active = Set_RemoveMember(*active, v);
  // This changes the component. Later reads of the define start from the evaluated body: with n =
  // 3, a body n + 1 is kept as 4.
  ZelkComponent_set_define_body(c, v, value);
  return value;
}

// Substitutes the known values, binds the other names to themselves and runs the trace evaluator
// on the result. It takes over allowed_in, the names that may appear without being architecture
// parameters; null stands for the index variables of the iterative formulas inside expr.
node_ptr eval(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr expr, Set_t allowed_in, Set_t* active)
{
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  // Wrapped before the null test so that the set is released on the early return as well.
  OwnedSet allowed(allowed_in);
  if (expr == nullptr) return nullptr;
  OwnedSet vars(Set_MakeEmpty());
  zelk_utils_get_vars_on_expr(env, expr, &vars.s);
  OwnedSet inner(allowed.s == nullptr ? ZelkNode_get_it_index_vars_from_formula(nodes, expr) : nullptr);
  Set_t permitted = allowed.s != nullptr ? allowed.s : inner.s;

  node_ptr e = ZelkNode_normalize(env, ZelkNode_remove_nil_context_from_expr(env, expr));
  // Empty contexts have just been removed, so a DOT still present is a name inside another
  // instance. With n a parameter, n + 1 passes and s.n + 1 is reported.
  if (ZelkNode_contains_node_types(e, 1, DOT)) {
    Zelk_warning_or_error_message(
        env, false,
        "Error at line %d: \nexpression '%N' contains symbols that are not architectural parameters of component '%N'.\n",
        node_get_lineno(expr), expr, ZelkComponent_get_name(c));
  }

  OwnedMap map;
  for (Set_Iterator_t it = Set_GetFirstIter(vars.s); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    node_ptr v = bare(nodes, (node_ptr)Set_GetMember(vars.s, it));
    // Declared constants (values of enumerations) are values, not variables.
    if (ZelkComponent_is_symbol_constant(c, v)) continue;
    if (ZelkComponent_is_symbol_define(c, v)) {
      node_ptr value = eval_define(self, c, v, active);
      // With n = 3 and a define k of n + 1, the expression k < 5 becomes 4 < 5. A define without a
      // constant value stays by name and, as the loop goes on here, is neither bound in the map
      // nor reported as a non-parameter.
      if (is_constant(value)) e = ZelkNode_substitute(nodes, e, v, value);
      continue;
    }
    node_ptr value = ZelkComponent_get_arch_parameter_value(c, v);
    if (value != nullptr) {
      e = ZelkNode_substitute(nodes, e, v, value);
    } else {
      // Binding the name to itself lets a partly known expression be evaluated: with n = 2 and no
      // value for m, n + m goes to the evaluator as 2 + m with m standing for m.
      insert_assoc(map.h, v, v);
    }
    // Having a value does not matter here: a name passes because it is an architecture parameter
    // of the component or because the caller, or an iterative formula in expr, permits it.
    if (!ZelkArchParamHandler_is_an_arch_parameter(self, c, v) && !Set_IsMember(permitted, v)) {
      Zelk_warning_or_error_message(env, false, "Error: line %d, '%N' is not an arch parameter.\n",
                                    node_get_lineno(expr), v);
    }
  }

  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  // Without a symbol table the expression is returned with its values substituted but nothing
  // computed.
  if (st == nullptr || e == nullptr) return e;
  // The evaluator is the trace manager's, shared: the context another user
  // set on it is given back.
  BaseEvaluator_ptr evaluator = TraceMgr_get_evaluator(TraceMgr_of(env));
  SymbTable_ptr saved_st = evaluator->st;
  hash_ptr saved_env = evaluator->env;
  BaseEvaluator_set_context(evaluator, st, map.h);
  node_ptr result = BaseEvaluator_evaluate(evaluator, e);
  // The evaluator holds the plain handle of the local map, which is freed when this function
  // returns, so the former context has to be back in place before that.
  BaseEvaluator_set_context(evaluator, saved_st, saved_env);
  // A failed evaluation falls back to the substituted expression, so the values found so far are
  // not lost.
  if (result == nullptr || node_get_type(result) == FAILURE) return e;
  return result;
}

node_ptr evaluate(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr expr, Set_t allowed)
{
  // Each top-level evaluation starts with an empty set of active defines; the nested calls for
  // define bodies share it through the pointer.
  OwnedSet active(Set_MakeEmpty());
  return eval(self, c, expr, allowed, &active.s);
}

// The outermost array level of a type (under NON_CONTINUOUS), or none.
node_ptr array_level(node_ptr type)
{
  // Looks through one NON_CONTINUOUS wrapper. A null result tells the caller that there is no
  // array size to resolve.
  if (type != nullptr && node_get_type(type) == NON_CONTINUOUS) type = car(type);
  return type != nullptr && node_get_type(type) == ARRAY_TYPE ? type : nullptr;
}

// The type with the size of its outermost array level replaced.
node_ptr with_array_size(NodeMgr_ptr nodes, node_ptr type, node_ptr size)
{
  // The wrapper is rebuilt around the changed array so that it is not lost. The type must have an
  // array level with a range, which callers test first.
  if (type != nullptr && node_get_type(type) == NON_CONTINUOUS) {
    return NodeMgr_find_node(nodes, NON_CONTINUOUS, with_array_size(nodes, car(type), size), cdr(type));
  }
  node_ptr range = car(type);
  // Only the upper end of the range changes: 0..n with size 4 becomes 0..4, with the lower end and
  // the element type kept.
  return NodeMgr_find_node(nodes, ARRAY_TYPE, NodeMgr_find_node(nodes, TWODOTS, car(range), size), cdr(type));
}

// Plain substitution without arithmetic: with n = 3, n + 1 becomes 3 + 1, not 4. Unlike eval it
// reports nothing, so ports and index variables may appear freely.
node_ptr only_arch_params(ZelkComponent_ptr c, node_ptr e, Set_t* active)
{
  if (e == nullptr) return nullptr;
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  const int t = node_get_type(e);
  if (t == ATOM || (t == DOT && car(e) == nullptr)) {
    node_ptr v = bare(nodes, e);
    node_ptr value = ZelkComponent_get_arch_parameter_value(c, v);
    if (value != nullptr) return value;
    // A define keeps its name in the expression while the values go into its body, which is stored
    // back in the component. The active set stops the walk when a body leads back to the same
    // define.
    if (ZelkComponent_is_symbol_define(c, v) && !Set_IsMember(*active, v)) {
      node_ptr body = ZelkComponent_get_define_body(c, v);
      if (body != nullptr) {
        *active = Set_AddMember(*active, v);
        node_ptr rewritten = only_arch_params(c, body, active);
        *active = Set_RemoveMember(*active, v);
        if (rewritten != body) ZelkComponent_set_define_body(c, v, rewritten);
      }
    }
    return e;
  }
  if (node_is_leaf(e)) return e;
  if (t == DOT) {
    // The last part of a dotted name is a name, not a variable.
    node_ptr r = cdr(e);
    // With n = 3, s[n].n becomes s[3].n: the index belongs to this component, but the final n
    // names something inside s and must not take this component's value.
    return NodeMgr_find_node(nodes, DOT, only_arch_params(c, car(e), active),
                             r != nullptr && node_get_type(r) == ATOM ? r : only_arch_params(c, r, active));
  }
  return NodeMgr_find_node(nodes, t, only_arch_params(c, car(e), active), only_arch_params(c, cdr(e), active));
}

// The index variables of a list of IterationBound.
Set_t bound_indexes(NodeMgr_ptr nodes, Olist_ptr bounds)
{
  Set_t set = Set_MakeEmpty();
  for (Oiter it = Olist_first(bounds); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr i = ZelkParamUtil_parse_iter_bound((IterationBound_ptr)Oiter_element(it));
    if (i != nullptr) set = Set_AddMember(set, bare(nodes, i));
  }
  // The set belongs to the caller, which can hand it straight to evaluate as the allowed names.
  return set;
}

// `e` with the sub-expression `old` (shared) replaced by `by`, in every
// child alike (the last part of a dotted name included: s.w[i]).
node_ptr replace_node(NodeMgr_ptr nodes, node_ptr e, node_ptr old, node_ptr by)
{
  // The match is by node address, not by structure, so old must be a node taken from the same
  // normalized expression.
  if (e == old) return by;
  if (e == nullptr || node_is_leaf(e) || node_get_type(e) == ATOM) return e;
  node_ptr l = replace_node(nodes, car(e), old, by);
  node_ptr r = replace_node(nodes, cdr(e), old, by);
  // An untouched subtree is returned as the same node, which keeps later address comparisons
  // valid.
  if (l == car(e) && r == cdr(e)) return e;
  return NodeMgr_find_node(nodes, node_get_type(e), l, r);
}

// The instance of an iterative body for one value of its index.
node_ptr instance(NodeMgr_ptr nodes, node_ptr body, node_ptr index, long value)
{
  return ZelkNode_substitute(nodes, body, index, num(nodes, value));
}

}  // namespace

// Takes over allowed, which the caller must not release or use afterwards. With null, the only
// names let through besides parameters, defines and constants are index variables bound inside
// expr.
node_ptr ZelkParamExprResolver_eval_param_expr(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr expr,
                                               Set_t allowed)
{
  return evaluate(self, c, expr, allowed);
}

node_ptr ZelkParamExprResolver_simplify_expression(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr expr)
{
  if (expr == nullptr) return nullptr;
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr e = ZelkNode_normalize(env, expr);
  Set_t vars = Set_MakeEmpty();
  zelk_utils_get_vars_on_expr(env, e, &vars);
  Set_t allowed = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    // Every variable of the expression is allowed, so ports and state variables stay in the
    // residual instead of being reported. They are stored as bare names because eval tests
    // membership with bare names.
    allowed = Set_AddMember(allowed, bare(nodes, (node_ptr)Set_GetMember(vars, it)));
  }
  Set_ReleaseSet(vars);
  return evaluate(self, c, e, allowed);
}

// Reads values and defines from the component alone. Use it where names that are not parameters
// are expected and the expression must keep its shape.
node_ptr ZelkParamExprResolver_resolve_only_arch_params(ZelkInstantiator_ptr, ZelkComponent_ptr c, node_ptr expr)
{
  OwnedSet active(Set_MakeEmpty());
  return only_arch_params(c, expr, &active.s);
}

node_ptr ZelkParamExprResolver_eval_array_indexes_in_expr(ZelkInstantiator_ptr self, ZelkComponent_ptr c,
                                                          node_ptr expr)
{
  if (expr == nullptr) return nullptr;
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr e = ZelkNode_normalize(env, expr);
  Set_t found = Set_MakeEmpty();
  ZelkNode_get_arrays_in_expr(e, &found);
  OwnedSet arrays(found);
  std::vector<node_ptr> elements;
  for (Set_Iterator_t it = Set_GetFirstIter(arrays.s); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    elements.push_back((node_ptr)Set_GetMember(arrays.s, it));
  }
  // The elements were gathered from the expression as it was before the loop, because e is
  // replaced by a new expression on each change.
  for (node_ptr a : elements) {
    node_ptr index = cdr(a);
    if (index == nullptr || is_num(index)) continue;
    // Index variables of the iterative formulas around this element are allowed. With n = 3, w[n -
    // 1] becomes w[2], while w[i] under an iteration over i stays as it is.
    node_ptr value = evaluate(self, c, index, ZelkNode_get_it_index_vars_of_sub_expr(nodes, e, a));
    if (value == index) continue;
    e = replace_node(nodes, e, a, NodeMgr_find_node(nodes, ARRAY, car(a), value));
  }
  return e;
}

node_ptr ZelkParamExprResolver_resolve_param_type(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr type)
{
  if (type == nullptr) return nullptr;
  NodeMgr_ptr nodes = nodes_of(env_of(c));
  const int t = node_get_type(type);
  if (t == NON_CONTINUOUS) {
    return NodeMgr_find_node(nodes, t, ZelkParamExprResolver_resolve_param_type(self, c, car(type)), cdr(type));
  }
  if (t == ARRAY_TYPE) {
    // An array level keeps its own range here and only its element type is resolved. For array
    // 0..n of 0..n with n = 3 this gives array 0..n of 0..3; resolve_param_port then sets the
    // outermost upper end.
    return NodeMgr_find_node(nodes, t, car(type), ZelkParamExprResolver_resolve_param_type(self, c, cdr(type)));
  }
  if (t == TWODOTS) {
    return NodeMgr_find_node(nodes, TWODOTS, evaluate(self, c, car(type), nullptr),
                             evaluate(self, c, cdr(type), nullptr));
  }
  return type;
}

// The node pairs a port declaration, possibly wrapped with its direction, with a guard or null.
// The result has the same shape, and a guard that became FALSE is kept for the caller to act on.
node_ptr ZelkParamExprResolver_resolve_param_port(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr node)
{
  NodeMgr_ptr nodes = nodes_of(env_of(c));
  node_ptr port = car(node);
  node_ptr guard = cdr(node);
  const bool directed = node_get_type(port) == ZELK_DIRECTED_PORT;
  node_ptr decl = directed ? cdr(port) : port;
  node_ptr type = cdr(decl);
  int line = node_get_lineno(decl);
  if (ZelkParamUtil_is_port_type_parametric(c, port)) type = ZelkParamExprResolver_resolve_param_type(self, c, type);
  if (guard != nullptr) guard = evaluate(self, c, guard, nullptr);
  node_ptr array = array_level(type);
  // The upper end is evaluated even when the port type is not classed as parametric. The
  // declaration then takes the line of the size expression.
  if (array != nullptr && car(array) != nullptr) {
    node_ptr size = cdr(car(array));
    line = node_get_lineno(size);
    type = with_array_size(nodes, type, evaluate(self, c, size, nullptr));
  }
  // The declaration is rebuilt only when its type or line changed; a directed port then needs a
  // new wrapper too, since the old one still points to the old declaration.
  if (type != cdr(decl) || line != node_get_lineno(decl)) {
    decl = NodeMgr_new_lined_node(nodes, node_get_type(decl), car(decl), type, line);
    port = directed ? NodeMgr_new_lined_node(nodes, ZELK_DIRECTED_PORT, car(port), decl, line) : decl;
  }
  return NodeMgr_find_node(nodes, ZELK_PARAM_PORT, port, guard);
}

node_ptr ZelkParamExprResolver_resolve_param_sub(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr node)
{
  NodeMgr_ptr nodes = nodes_of(env_of(c));
  node_ptr decl = car(node);
  node_ptr guard = cdr(node);
  if (guard != nullptr) guard = evaluate(self, c, guard, nullptr);
  // A single SUB has no size, so only its guard is evaluated. For an array the range is read
  // directly from the type, which must therefore be the array level itself.
  if (node_get_type(decl) == ZELK_SUB_ARRAY && cdr(decl) != nullptr && car(cdr(decl)) != nullptr) {
    node_ptr type = cdr(decl);
    node_ptr size = cdr(car(type));
    node_ptr value = evaluate(self, c, size, nullptr);
    decl = NodeMgr_new_lined_node(nodes, ZELK_SUB_ARRAY, car(decl), with_array_size(nodes, type, value),
                                  node_get_lineno(size));
  }
  return NodeMgr_new_lined_node(nodes, ZELK_PARAM_SUB, decl, guard, node_get_lineno(node));
}

void ZelkParamExprResolver_resolve_iteration_bound(ZelkInstantiator_ptr self, ZelkComponent_ptr c,
                                                   IterationBound_ptr bound)
{
  NodeMgr_ptr nodes = nodes_of(env_of(c));
  node_ptr left = IterationBound_get_left_side(bound);
  node_ptr right = IterationBound_get_right_side(bound);
  node_ptr lo = evaluate(self, c, car(left), nullptr);
  node_ptr hi = evaluate(self, c, cdr(right), nullptr);
  // The numeric bounds are kept half-open, lower included and upper excluded. For 0 < i <= n with
  // n = 3 they are 1 and 4, so i takes 1, 2 and 3. An end that is not yet a number gives -1.
  const int lower = is_num(lo) ? node_get_int(lo) + (node_get_type(left) == LT ? 1 : 0) : -1;
  const int upper = is_num(hi) ? node_get_int(hi) + (node_get_type(right) == LE ? 1 : 0) : -1;
  const int line = node_get_lineno(left);
  // The sides keep their own comparison operators with the evaluated ends; the adjustment by one
  // is made only in the numeric bounds, so it must not be applied to the sides again.
  IterationBound_set_left_side(bound, NodeMgr_new_lined_node(nodes, node_get_type(left), lo, cdr(left), line));
  IterationBound_set_right_side(bound, NodeMgr_new_lined_node(nodes, node_get_type(right), car(right), hi, line));
  IterationBound_set_lower_bound(bound, lower);
  IterationBound_set_upper_bound(bound, upper);
  // The check waits until the bound counts as instantiated, since a residual end gives no range to
  // test.
  if (IterationBound_is_instantiated(bound)) IterationBound_check_instantiation(bound);
}

node_ptr ZelkParamExprResolver_resolve_it_bound_node(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr body,
                                                     bool* instantiated)
{
  TarvoEnv_ptr env = env_of(c);
  struct Owned {
    // The bound is a temporary built from the node; the destructor frees it also when an
    // evaluation error leaves this function.
    IterationBound_ptr b;
    ~Owned() { IterationBound_destroy(b); }
  } bound{IterationBound_create(env, cdr(body))};
  ZelkParamExprResolver_resolve_iteration_bound(self, c, bound.b);
  *instantiated = IterationBound_is_instantiated(bound.b);
  // Only the iteration bound is rewritten. The first part of the body is passed through, still
  // written with the index variable, and the flag tells the caller whether the bound is decided.
  return NodeMgr_find_node(nodes_of(env), ZELK_REFINEDBY_BODY, car(body), IterationBound_get_self_as_node(bound.b));
}

void ZelkParamExprResolver_resolve_param_connection(ZelkInstantiator_ptr self, ZelkComponent_ptr c,
                                                    ParamZelkConnection_ptr connection)
{
  NodeMgr_ptr nodes = nodes_of(env_of(c));
  Olist_ptr bounds = ParamZelkConnection_get_iteration_bounds(connection);
  node_ptr guard = ParamZelkConnection_get_guard(connection);
  if (guard != nullptr) {
    // The guard may read the index variables of the connection, as in i < n. With n = 2 and i
    // without a value, i < 2 remains to be decided for each index. The set goes over to evaluate.
    guard = evaluate(self, c, guard, bound_indexes(nodes, bounds));
    ParamZelkConnection_set_guard(connection, guard);
  }
  // Under a FALSE guard the connection stands for nothing, so its bounds are left alone and errors
  // in them are not raised.
  if (guard == nullptr || node_get_type(guard) != FALSEEXP) {
    for (Oiter it = Olist_first(bounds); !Oiter_is_end(it); it = Oiter_next(it)) {
      ZelkParamExprResolver_resolve_iteration_bound(self, c, (IterationBound_ptr)Oiter_element(it));
    }
  }
  // The sides name ports and index variables, which evaluate would report as non-parameters, so
  // only parameter values are put in.
  ParamZelkConnection_set_left_side(
      connection, ZelkParamExprResolver_resolve_only_arch_params(self, c, ParamZelkConnection_get_left_side(connection)));
  ParamZelkConnection_set_right_side(
      connection, ZelkParamExprResolver_resolve_only_arch_params(self, c, ParamZelkConnection_get_right_side(connection)));
}

void ZelkParamExprResolver_resolve_param_contract(ZelkInstantiator_ptr self, ZelkComponent_ptr c,
                                                  ParamZelkContract_ptr contract)
{
  NodeMgr_ptr nodes = nodes_of(env_of(c));
  Set_t allowed = nullptr;
  IterationBound_ptr bound = ParamZelkContract_get_iteration_bound(contract);
  if (bound != nullptr) {
    ZelkParamExprResolver_resolve_iteration_bound(self, c, bound);
    node_ptr index = ParamZelkContract_get_index_var(contract);
    // The guard of an iterated contract may read its index variable. Without a bound the set stays
    // null and the guard gets the default treatment of evaluate.
    allowed = Set_MakeEmpty();
    if (index != nullptr) allowed = Set_AddMember(allowed, bare(nodes, index));
  }
  node_ptr guard = ParamZelkContract_get_guard(contract);
  if (guard != nullptr) {
    ParamZelkContract_set_guard(contract, evaluate(self, c, guard, allowed));
  } else if (allowed != nullptr) {
    // evaluate releases the set when there is a guard; without one it is still owned here.
    Set_ReleaseSet(allowed);
  }
}

// Expands one iteration whose ends become numbers, or returns it with simplified ends otherwise.
// The bound is a pair: a lower comparison with the index on its right, and an upper one with the
// index on its left.
node_ptr ZelkParamExprResolver_resolve_iterative_node(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr node)
{
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  const int t = node_get_type(node);
  if (t != ZELK_COUNT && t != ZELK_BIG_OR && t != ZELK_BIG_AND) UTILS_UNREACHABLE();
  node_ptr body = car(node);
  node_ptr bound = cdr(node);
  node_ptr r1 = car(bound);
  node_ptr r2 = cdr(bound);
  node_ptr index = bare(nodes, cdr(r1));
  node_ptr lo = car(r1);
  node_ptr hi = cdr(r2);
  // Both ends are brought to the form lo <= i < hi before evaluation, as expressions, so this also
  // works without values: i <= n becomes i < n + 1.
  if (node_get_type(r1) == LT) lo = NodeMgr_find_node(nodes, PLUS, lo, num(nodes, 1));
  if (node_get_type(r2) == LE) hi = NodeMgr_find_node(nodes, PLUS, hi, num(nodes, 1));
  lo = evaluate(self, c, lo, nullptr);
  hi = evaluate(self, c, hi, nullptr);
  const int line = node_get_lineno(node);
  node_ptr half = NodeMgr_find_node(nodes, CONS, NodeMgr_new_lined_node(nodes, LE, lo, index, node_get_lineno(r1)),
                                    NodeMgr_new_lined_node(nodes, LT, index, hi, node_get_lineno(r1)));
  node_ptr n = NodeMgr_new_lined_node(nodes, t, body, half, line);

  // A body that is just TRUE or FALSE may ignore the index; another body that never reads it is
  // reported.
  if (!is_truth(body)) {
    OwnedSet vars(Set_MakeEmpty());
    zelk_utils_get_vars_on_expr(env, body, &vars.s);
    bool read = false;
    for (Set_Iterator_t it = Set_GetFirstIter(vars.s); !Set_IsEndIter(it) && !read; it = Set_GetNextIter(it)) {
      read = sym_names_are_equal(env, (node_ptr)Set_GetMember(vars.s, it), index);
    }
    if (!read) {
      Zelk_warning_or_error_message(env, false,
                                    "Error: invalid %s formula at line %d where expr '%N' has not index var '%N'.\n",
                                    ZelkNode_get_iterative_node_type_name(n), line, body, index);
    }
  }

  n = ZelkNode_normalize(env, n);
  if (!is_num(lo) || !is_num(hi)) return n;
  // The body is read again from the normalized node, so the instances are built from that form.
  body = car(n);
  const long from = node_get_int(lo);
  const long to = node_get_int(hi);
  if (t == ZELK_COUNT) {
    if (from >= to) return num(nodes, 0);
    node_ptr list = nullptr;
    for (long k = from; k < to; ++k) {
      // The arguments may be a CONS list ended by null or by a last plain argument, and both forms
      // are walked. For arguments a[i], b[i] and i in 0 and 1 the list is b[1], a[1], b[0], a[0];
      // the reversed order does not affect a count.
      for (node_ptr l = body; l != nullptr; l = node_get_type(l) == CONS ? cdr(l) : nullptr) {
        node_ptr arg = node_get_type(l) == CONS ? car(l) : l;
        list = NodeMgr_cons(nodes, instance(nodes, arg, index, k), list);
        if (node_get_type(l) != CONS) break;
      }
    }
    return NodeMgr_find_node(nodes, COUNT, list, nullptr);
  }
  const int op = t == ZELK_BIG_OR ? OR : AND;
  // An empty range gives the neutral value, FALSE for a disjunction and TRUE for a conjunction. It
  // also ensures that the first instance below exists.
  if (from >= to) return NodeMgr_find_node(nodes, t == ZELK_BIG_OR ? FALSEEXP : TRUEEXP, nullptr, nullptr);
  node_ptr acc = instance(nodes, body, index, from);
  // The result nests to the left: w[i] for i from 0 to 2 under a disjunction gives (w[0] | w[1]) |
  // w[2].
  for (long k = from + 1; k < to; ++k) acc = NodeMgr_find_node(nodes, op, acc, instance(nodes, body, index, k));
  return acc;
}

// Works from the outside in. Once an outer iteration is expanded, its index is a number in the
// inner ones, so an inner bound such as j < i + 1 can be evaluated as j < 1, j < 2 and so on.
node_ptr ZelkParamExprResolver_resolve_iterative_nodes(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr expr)
{
  if (expr == nullptr || node_is_leaf(expr)) return expr;
  const int t = node_get_type(expr);
  if (t == ATOM || t == DOT || t == BIT || t == ARRAY) return expr;
  node_ptr e = expr;
  if (ZelkNode_is_iterative_formula(e)) e = ZelkParamExprResolver_resolve_iterative_node(self, c, e);
  if (e == nullptr || node_is_leaf(e)) return e;
  const int u = node_get_type(e);
  // Tested again because expansion may leave a bare name: w[i] over 0 <= i < 1 is just w[0], whose
  // parts must not be walked.
  if (u == ATOM || u == DOT || u == BIT || u == ARRAY) return e;
  NodeMgr_ptr nodes = nodes_of(env_of(c));
  // Only the children are visited, so an iteration that stayed residual is not tried again and the
  // recursion ends.
  return NodeMgr_find_node(nodes, u, ZelkParamExprResolver_resolve_iterative_nodes(self, c, car(e)),
                           ZelkParamExprResolver_resolve_iterative_nodes(self, c, cdr(e)));
}

namespace {

// Rebuilds `e` with the index of every iterative node among `named` renamed
// to its new name, inner nodes first so that an outer renaming reaches the
// uses of its index inside them.
node_ptr rename_walk(NodeMgr_ptr nodes, node_ptr e, hash_ptr named)
{
  if (e == nullptr || node_is_leaf(e) || node_get_type(e) == ATOM) return e;
  // The map is keyed by the nodes of the original expression, so the lookup uses e and not the
  // rebuilt node.
  node_ptr name = (node_ptr)find_assoc(named, e);
  node_ptr rebuilt = NodeMgr_find_node(nodes, node_get_type(e), rename_walk(nodes, car(e), named),
                                       rename_walk(nodes, cdr(e), named));
  if (name == nullptr) return rebuilt;
  node_ptr index = bare(nodes, ZelkNode_get_iterative_formula_index_var(nodes, e));
  // Renames the index in the bound and the body together. An inner iteration that reuses the same
  // index name already has its new name here, so the outer renaming does not capture its variable.
  return ZelkNode_substitute(nodes, rebuilt, index, name);
}

}  // namespace

node_ptr ZelkParamExprResolver_rename_iterative_nodes(ZelkComponent_ptr c, node_ptr expr, const char* prefix,
                                                      Olist_ptr names)
{
  if (expr == nullptr) return nullptr;
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr e = ZelkNode_normalize(env, expr);
  OwnedSet found(ZelkNode_get_nodes_by_types(e, 3, ZELK_BIG_OR, ZELK_BIG_AND, ZELK_COUNT));
  // With no iterative formula the normalized expression is returned and names is left as it was.
  if (Set_IsEmpty(found.s)) return e;
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  OwnedMap named;
  for (Set_Iterator_t it = Set_GetFirstIter(found.s); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    node_ptr name = SymbTable_get_fresh_symbol_name(st, prefix);
    if (name != nullptr && node_get_type(name) == DOT) name = cdr(name);
    name = NodeMgr_find_atom(nodes, name);
    // The new names are handed back through the caller's list, one for each formula found, in the
    // order of the set.
    Olist_append(names, name);
    // A formula that occurs twice as one shared node is a single set member, so both places get
    // the same name.
    insert_assoc(named.h, (node_ptr)Set_GetMember(found.s, it), name);
  }
  return rename_walk(nodes, e, named.h);
}

bool ZelkParamExprResolved_param_values_are_equal(void*, node_ptr a, node_ptr b)
{
  if (a == nullptr || b == nullptr) return a == b;
  // Meant for plain values: the type is compared first, so the number 1 and TRUE differ, then the
  // stored integer, so 3 equals 3 even as two separate nodes. Null equals only null.
  return node_get_type(a) == node_get_type(b) && node_get_int(a) == node_get_int(b);
}
