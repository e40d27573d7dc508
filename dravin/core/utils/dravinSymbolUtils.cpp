/*
 * Builds names, expressions and declarations over a symbol table for hybrid models: fresh symbols
 * and layers, frame conditions that keep variables unchanged over a step, array expansion, layer
 * commits, and copies of hierarchies, functions and synchronisation vectors. Functions that are
 * given only the table reach the environment and its expression and node managers through it. One
 * recursive builder makes a frame condition from a variable's type; the set version joins its
 * results, and the equality between two time steps is read back out of them.
 */
#include "dravin/core/utils/dravinSymbolUtils.h"
#include "tarvo/core/compile/symb_table/SymbCache.h"
#include "dravin/core/network/DravinNetworkMatrix.h"
#include "dravin/core/utils/dravinWalkers.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/FlatHierarchy.h"

#include <string>
#include <vector>

#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/utils/dravinUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// Whole arrays are tried before plain variables; a name that is neither gives null, which the
// callers test for.
SymbType_ptr type_of(SymbTable_ptr st, node_ptr name)
{
  if (SymbTable_is_symbol_variable_array(st, name)) return SymbTable_get_variable_array_type(st, name);
  if (SymbTable_is_symbol_var(st, name)) return SymbTable_get_var_type(st, name);
  return nullptr;
}

// The frame condition of v whose type is looked up under `name`.
node_ptr fc(SymbTable_ptr st, node_ptr v, node_ptr name)
{
  // `v` goes into the formula and `name` only into symbol table lookups, so an unqualified
  // variable can be typed by its qualified name; both get the same index when an array is
  // unfolded.
  TarvoEnv_ptr env = env_of(st);
  ExprMgr_ptr x = exprs_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  SymbType_ptr t = type_of(st, name);
  node_ptr next = NodeMgr_find_node(nodes, NEXT, v, nullptr);
  // Booleans are joined by iff and the types further down by equality;
  // dravin_utils_encode_var_eq_set reads this choice back to rebuild the same operator.
  if (t != nullptr && SymbType_is_boolean(t)) return ExprMgr_iff(x, next, v);
  if (t != nullptr && SymbType_is_word_1(t) && SymbTable_is_symbol_state_var(st, name)) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "dravin_process_network_create_fc: found word_1 as state variable type!");
  }
  if (t != nullptr && (SymbType_is_enum(t) || SymbType_is_word(t) || SymbType_is_integer(t) ||
                       SymbType_is_continuous(t) || SymbType_is_real(t) || SymbType_is_wordarray(t) ||
                       SymbType_is_intarray(t))) {
    return ExprMgr_equal(x, next, v, st);
  }
  if (t != nullptr && SymbType_is_array(t)) {
    // next wraps each element and not the array: for integers with bounds 0..1 this gives
    // next(a[1]) = a[1] & (next(a[0]) = a[0] & TRUE) before any simplification, and nested arrays
    // unfold through the recursion. An empty range leaves TRUE.
    node_ptr r = ExprMgr_true(x);
    for (int i = SymbType_get_array_lower_bound(t); i <= SymbType_get_array_upper_bound(t); ++i) {
      node_ptr idx = ExprMgr_number(x, i);
      r = ExprMgr_and(x, fc(st, NodeMgr_find_node(nodes, ARRAY, v, idx), NodeMgr_find_node(nodes, ARRAY, name, idx)), r);
    }
    return r;
  }
  ErrorMgr_internal_error(ErrorMgr_of(env), "dravin_utils_create_fc: unmanged var type");
}

}  // namespace

node_ptr dravin_utils_get_event_var_from_symbol(TarvoEnv_ptr env, node_ptr context, node_ptr symbol)
{
  return CompileFlatten_concat_contexts(env, context, symbol);
}

node_ptr dravin_utils_get_event_eq(TarvoEnv_ptr env, node_ptr context, node_ptr symbol, node_ptr value)
{
  return NodeMgr_find_node(nodes_of(env), EQUAL, CompileFlatten_concat_contexts(env, context, symbol), value);
}

// Works through the option that dravin_utils_get_time_symbol reads: later lookups give the new
// name, while nodes built before keep the old one. The delta setter does the same.
bool dravin_utils_set_time_symbol(TarvoEnv_ptr env, const char* name)
{
  return OptsHandler_set_option_value(OptsHandler_of(env), "dravin_time_symbol", name);
}

bool dravin_utils_set_delta_symbol(TarvoEnv_ptr env, const char* name)
{
  return OptsHandler_set_option_value(OptsHandler_of(env), "dravin_delta_symbol", name);
}

// Tries the bare prefix, then prefix1, prefix2 and so on: with x and x1 taken, x2 is returned. The
// name is not declared here, so two calls in a row give the same name unless it is declared in
// between.
node_ptr dravin_utils_get_fresh_symbol_layers(SymbTable_ptr st, Slist_ptr layers, node_ptr context, const char* prefix)
{
  TarvoEnv_ptr env = env_of(st);
  for (int n = 0;; ++n) {
    std::string text = n == 0 ? std::string(prefix) : std::string(prefix) + std::to_string(n);
    node_ptr name = CompileFlatten_concat_contexts(env, context, sym_intern(env, text.c_str()));
    if (SymbTable_is_symbol_declared(st, name)) continue;
    bool in_layer = false;
    if (layers != nullptr) {
      for (Siter it = Slist_first(layers); !Siter_is_end(it); it = Siter_next(it)) {
        in_layer = in_layer || SymbLayer_is_symbol_in_layer((SymbLayer_ptr)Siter_element(it), name);
      }
    }
    if (!in_layer) return name;
  }
}

node_ptr dravin_utils_get_fresh_symbol(SymbTable_ptr st, node_ptr context, const char* prefix)
{
  return dravin_utils_get_fresh_symbol_layers(st, nullptr, context, prefix);
}

SymbLayer_ptr dravin_utils_get_new_layer(SymbTable_ptr st, const char* prefix, int policy)
{
  for (int n = 0;; ++n) {
    std::string name = std::string(prefix) + "_" + std::to_string(n);
    if (SymbTable_get_layer(st, name.c_str()) != nullptr) continue;
    SymbLayer_ptr layer = SymbTable_create_layer(st, name.c_str(), (SymbLayerInsertPolicy)policy);
    if (layer != nullptr) return layer;
    --n;  // the same counter again
  }
}

node_ptr dravin_utils_create_fc(node_ptr var, node_ptr context, bool use_context, SymbTable_ptr st)
{
  node_ptr name = use_context ? CompileFlatten_concat_contexts(env_of(st), context, var) : var;
  return fc(st, var, name);
}

node_ptr dravin_utils_create_fc_from_set(node_ptr context, bool use_context, SymbTable_ptr st, Set_t vars, node_ptr guard)
{
  TarvoEnv_ptr env = env_of(st);
  ExprMgr_ptr x = exprs_of(env);
  node_ptr r = ExprMgr_true(x);
  SET_FOREACH(vars, it) {
    r = ExprMgr_and(x, dravin_utils_create_fc((node_ptr)Set_GetMember(vars, it), context, use_context, st), r);
  }
  // An empty set, or one whose conditions reduce to TRUE, yields plain TRUE without the guard.
  if (guard != nullptr && node_get_type(r) != TRUEEXP) r = NodeMgr_find_node(nodes_of(env), IMPLIES, guard, r);
  return r;
}

bool dravin_utils_var_needs_fc(SymbTable_ptr st, node_ptr var)
{
  if (SymbTable_is_symbol_state_var(st, var)) return true;
  if (!SymbTable_is_symbol_variable_array(st, var)) return false;
  SymbType_ptr t = SymbTable_get_variable_array_type(st, var);
  TarvoEnv_ptr env = env_of(st);
  // An array is judged by its element at the lower bound alone, and a nested array by the first
  // element of that one: bounds 2..5 test a[2].
  node_ptr first = NodeMgr_find_node(nodes_of(env), ARRAY, var, ExprMgr_number(exprs_of(env), SymbType_get_array_lower_bound(t)));
  return dravin_utils_var_needs_fc(st, first);
}

SymbType_ptr dravin_utils_get_innermost_type(SymbTable_ptr st, node_ptr var)
{
  SymbType_ptr t = type_of(st, var);
  while (t != nullptr && SymbType_is_array(t)) t = SymbType_get_array_subtype(t);
  return t;
}

void dravin_utils_expand_array(SymbTable_ptr st, node_ptr var, Olist_ptr out)
{
  SymbType_ptr t = type_of(st, var);
  // Leaves are appended in index order, the last index moving fastest: bounds 0..1 twice give
  // a[0][0], a[0][1], a[1][0], a[1][1]. A name that is no array, or has no variable type, is
  // appended itself.
  if (t == nullptr || !SymbType_is_array(t)) {
    Olist_append(out, var);
    return;
  }
  TarvoEnv_ptr env = env_of(st);
  for (int i = SymbType_get_array_lower_bound(t); i <= SymbType_get_array_upper_bound(t); ++i) {
    dravin_utils_expand_array(st, NodeMgr_find_node(nodes_of(env), ARRAY, var, ExprMgr_number(exprs_of(env), i)), out);
  }
}

node_ptr dravin_utils_gen_disj_eq_var(TarvoEnv_ptr env, node_ptr e, Set_t values)
{
  ExprMgr_ptr x = exprs_of(env);
  // FALSE is the neutral start, so an empty set yields FALSE. For the values a and b the result is
  // e = a | e = b.
  node_ptr r = ExprMgr_false(x);
  SET_FOREACH(values, it) r = ExprMgr_or(x, r, ExprMgr_equal(x, e, (node_ptr)Set_GetMember(values, it), nullptr));
  return r;
}

void dravin_utils_commit_all_st_layers(BaseEnc_ptr enc, SymbTable_ptr st, bool only_missing)
{
  NodeList_ptr layers = SymbTable_get_layers(st);
  for (ListIter_ptr it = NodeList_get_first_iter(layers); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    const char* name = SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, it));
    if (BoolEnc_is_bool_layer(name)) continue;
    // With `only_missing` a layer the encoder already holds is passed over, so the call can be
    // repeated after new layers appear.
    if (only_missing && BaseEnc_layer_occurs(enc, name)) continue;
    BaseEnc_commit_layer(enc, name);
  }
}

void dravin_utils_remove_all_st_layers(BaseEnc_ptr enc, SymbTable_ptr st, bool only_committed)
{
  NodeList_ptr layers = SymbTable_get_layers(st);
  // The names are copied before the first removal, so the second loop depends neither on the
  // table's list nor on name pointers obtained from the layers.
  std::vector<std::string> names;
  for (ListIter_ptr it = NodeList_get_first_iter(layers); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    names.push_back(SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, it)));
  }
  for (const auto& name : names) {
    if (only_committed && !BaseEnc_layer_occurs(enc, name.c_str())) continue;
    BaseEnc_remove_layer(enc, name.c_str());
  }
}

SymbType_ptr dravin_utils_create_scalar_type(SymbTable_ptr st, node_ptr type)
{
  TarvoEnv_ptr env = env_of(st);
  SymbLayer_ptr model = SymbTable_get_layer(st, "model");
  // car(type) is the list of enum values. Values already known as constants stay as they are; each
  // other one is declared in the layer "model", which therefore has to exist only when some value
  // is new.
  for (node_ptr l = car(type); l != nullptr; l = cdr(l)) {
    node_ptr v = car(l);
    if (SymbTable_is_symbol_constant(st, v)) continue;
    if (model == nullptr || !SymbLayer_can_declare_constant(model, v)) {
      ErrorMgr_internal_error(ErrorMgr_of(env), "Cannot declare constant value!");
    }
    SymbLayer_declare_constant(model, v);
  }
  return SymbType_create(env, SYMB_TYPE_ENUM, car(type));
}

bool dravin_utils_set_has_vars_of_type(SymbTable_ptr st, Set_t symbols, bool (*pred)(const SymbType_ptr))
{
  SET_FOREACH(symbols, it) {
    auto v = (node_ptr)Set_GetMember(symbols, it);
    if (SymbTable_is_symbol_var(st, v) && pred(SymbTable_get_var_type(st, v))) return true;
  }
  return false;
}

node_ptr dravin_utils_encode_var_eq_set(TarvoEnv_ptr env, Set_t vars, int t1, int t2)
{
  ExprMgr_ptr x = exprs_of(env);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  node_ptr r = ExprMgr_true(x);
  SET_FOREACH(vars, it) {
    // The frame condition supplies the equalities element by element, with arrays already
    // unfolded; its next(...) is then dropped and the variable is placed at t1 and t2. For an
    // integer x and the times 0 and 3, next(x) = x becomes x at 0 = x at 3.
    node_ptr f = dravin_utils_create_fc((node_ptr)Set_GetMember(vars, it), nullptr, false, st);
    std::vector<node_ptr> stack{f};
    while (!stack.empty()) {
      node_ptr c = stack.back();
      stack.pop_back();
      if (node_get_type(c) == AND) {
        stack.push_back(cdr(c));
        stack.push_back(car(c));
        continue;
      }
      // Other nodes carry no equality; this passes over the TRUE that ends an unfolded array.
      if (node_get_type(c) != EQUAL && node_get_type(c) != IFF) continue;
      // The variable is the side without next, whichever side that is.
      node_ptr v = node_get_type(car(c)) == NEXT ? cdr(c) : car(c);
      node_ptr a = ExprMgr_attime(x, v, t1, st), b = ExprMgr_attime(x, v, t2, st);
      r = ExprMgr_and(x, r, node_get_type(c) == IFF ? ExprMgr_iff(x, a, b) : ExprMgr_equal(x, a, b, st));
    }
  }
  return r;
}

/* ------------------------------------- hierarchies, functions, vectors */

void dravin_utils_copy_functions(SymbTable_ptr st, SymbLayer_ptr layer)
{
  // Collected first, so that the table is not being iterated while the layer gains symbols.
  std::vector<node_ptr> functions;
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st, it, STT_FUNCTION) functions.push_back(SymbTable_iter_get_symbol(st, &it));
  for (node_ptr f : functions) {
    SymbLayer_declare_function(layer, f, SymbTable_get_function_context(st, f),
                               SymbType_copy(SymbTable_get_function_type(st, f)));
  }
}

void dravin_utils_declare_hierarchy_vars(TarvoEnv_ptr env, FlatHierarchy_ptr fh, Set_t extra)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  Set_t vars = Set_MakeEmpty();
  for (node_ptr e : {FlatHierarchy_get_init(fh), FlatHierarchy_get_invar(fh), FlatHierarchy_get_trans(fh)}) {
    if (e == nullptr) continue;
    Set_t deps = Formula_GetDependenciesByType(st, e, nullptr, VFT_CNIF, false);
    vars = Set_Union(vars, deps);
    Set_ReleaseSet(deps);
  }
  // The assigned variables of the first assignment entry, next(...) and
  // init(...) taken off.
  node_ptr assign = FlatHierarchy_get_assign(fh);
  if (assign != nullptr && car(assign) != nullptr) {
    // A CONS entry keeps its assignments in the cdr; any other entry is itself the body.
    node_ptr body = node_get_type(car(assign)) == CONS ? cdr(car(assign)) : car(assign);
    DravinExprIter_ptr conj = DravinExprIter_create(body);
    for (; !DravinExprIter_is_empty(conj); DravinExprIter_next(conj)) {
      node_ptr a = DravinExprIter_get_expr(conj);
      // Conjuncts that are neither definitions nor equalities add nothing. From next(x) := 3 and
      // init(y) := 0 the names x and y are taken.
      if (a == nullptr || (node_get_type(a) != EQDEF && node_get_type(a) != EQUAL)) continue;
      node_ptr lhs = car(a);
      if (lhs != nullptr && (node_get_type(lhs) == NEXT || node_get_type(lhs) == SMALLINIT)) lhs = car(lhs);
      if (lhs != nullptr) vars = Set_AddMember(vars, (Set_Element_t)lhs);
    }
    DravinExprIter_destroy(conj);
  }
  if (extra != nullptr) vars = Set_Union(vars, extra);
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    FlatHierarchy_add_var(fh, (node_ptr)Set_GetMember(vars, it));
  }
  Set_ReleaseSet(vars);
}

FlatHierarchy_ptr dravin_utils_copy_hierarchy(FlatHierarchy_ptr fh)
{
  // Only the five sections below are carried over, passed on as the same expression nodes; a null
  // section is left as FlatHierarchy_create made it. Variables are not copied here.
  FlatHierarchy_ptr copy = FlatHierarchy_create(FlatHierarchy_get_symb_table(fh));
  if (node_ptr e = FlatHierarchy_get_init(fh)) FlatHierarchy_set_init(copy, e);
  if (node_ptr e = FlatHierarchy_get_invar(fh)) FlatHierarchy_set_invar(copy, e);
  if (node_ptr e = FlatHierarchy_get_trans(fh)) FlatHierarchy_set_trans(copy, e);
  if (node_ptr e = FlatHierarchy_get_input(fh)) FlatHierarchy_set_input(copy, e);
  if (node_ptr e = FlatHierarchy_get_assign(fh)) FlatHierarchy_set_assign(copy, e);
  return copy;
}

bool dravin_utils_type_check(SymbTable_ptr st, node_ptr expr, node_ptr context, int type)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  // Flattened first, so that names are resolved in `context`; `type` is a node type, wrapped
  // around the result to tell the checker what kind of specification it is to judge.
  node_ptr flat = Compile_FlattenSexp(st, expr, context);
  node_ptr spec = NodeMgr_find_node(nodes, type, flat, nullptr);
  return TypeChecker_is_specification_wellformed(SymbTable_get_type_checker(st), spec);
}

// A vector is a list of alternatives, each a list of pairs. The lists and pairs are new, but the
// two members of a pair are the same pointers as in the original. Null is copied as null.
Olist_ptr dravin_utils_copy_sync_vector(Olist_ptr vector)
{
  if (vector == nullptr) return nullptr;
  Olist_ptr copy = Olist_create();
  for (Oiter a = Olist_first(vector); !Oiter_is_end(a); a = Oiter_next(a)) {
    auto alt = (Olist_ptr)Oiter_element(a);
    Olist_ptr alt_copy = Olist_create();
    for (Oiter p = Olist_first(alt); !Oiter_is_end(p); p = Oiter_next(p)) {
      auto pair = (Pair_ptr)Oiter_element(p);
      Olist_append(alt_copy, Pair_create(Pair_get_first(pair), Pair_get_second(pair)));
    }
    Olist_append(copy, alt_copy);
  }
  return copy;
}

void dravin_utils_destroy_sync_vector(Olist_ptr vector) { DravinSyncVector_destroy(vector); }
