// Expression utilities of the contract layer: contexts, searches,
// collections, substitution, conjunct splitting, iterative formulas and
// port-type printing. All work on hash-consed nodes and never change a
// shared node; results built here are shared unless said otherwise.
#pragma once

#include <cstdio>
#include <utility>
#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
typedef struct Set_TAG* Set_t;
typedef struct Olist_TAG* Olist_ptr;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;

/* Contexts and names */
node_ptr ZelkNode_pop_context(TarvoEnv_ptr env, node_ptr symbol);
node_ptr ZelkNode_concat_contexts(TarvoEnv_ptr env, node_ptr context, node_ptr name);
node_ptr ZelkNode_concat_contexts_without_normalization(TarvoEnv_ptr env, node_ptr context, node_ptr name);
node_ptr ZelkNode_uncontextualize_symbol(TarvoEnv_ptr env, node_ptr symbol);
node_ptr ZelkNode_uncontextualize_expr(TarvoEnv_ptr env, node_ptr expr);
node_ptr ZelkNode_contextualize_expr(TarvoEnv_ptr env, node_ptr expr, node_ptr context, Set_t excluded);
node_ptr ZelkNode_remove_nil_context_from_expr(TarvoEnv_ptr env, node_ptr expr);
node_ptr ZelkNode_get_uncontextualized_expr(NodeMgr_ptr nodes, node_ptr expr, void* unused);
node_ptr Zelk_get_atom_from_symbol(node_ptr symbol);
bool ZelkNode_same_array_name(TarvoEnv_ptr env, node_ptr a, node_ptr b);
// Name equality part by part (atoms by identity, numbers by value).
bool ZelkNode_symbol_names_equal(node_ptr a, node_ptr b);

/* Searches */
bool ZelkNode_contains_node_type(node_ptr expr, int type);
bool ZelkNode_contains_node_types(node_ptr expr, int n, ...);
bool ZelkNode_is_subexpr_in_formula(node_ptr expr, node_ptr sub);
bool ZelkNode_is_var_in_formula(node_ptr expr, node_ptr atom);
bool ZelkNode_expr_contains_next_op(node_ptr expr);
bool ZelkNode_expr_contains_temporal_op(node_ptr expr);

/* Collections: `set` is updated in place (NULL is the empty set) */
void ZelkNode_get_nodes_by_type(node_ptr expr, int type, Set_t* set);
Set_t ZelkNode_get_nodes_by_types(node_ptr expr, int n, ...);
void ZelkNode_get_arrays_in_expr(node_ptr expr, Set_t* set);
void ZelkNode_get_symbols_in_expr(node_ptr expr, Set_t* set);
void zelk_utils_get_vars_on_expr(TarvoEnv_ptr env, node_ptr expr, Set_t* set);

/* Rewriting */
node_ptr ZelkNode_substitute(NodeMgr_ptr nodes, node_ptr expr, node_ptr old_node, node_ptr new_node);
// The formula with old_nodes[k] replaced by new_nodes[k] for k = 0, 1, ...
// in turn, as that many ZelkNode_substitute calls give it (a replacement
// holding a later left side is substituted again), in one walk of the
// formula whenever the order cannot matter.
node_ptr ZelkNode_substitute_in_order(NodeMgr_ptr nodes, node_ptr expr, const std::vector<node_ptr>& old_nodes,
                                      const std::vector<node_ptr>& new_nodes);
node_ptr ZelkNode_replace_array_index(TarvoEnv_ptr env, node_ptr expr, node_ptr index_expr, int value);
node_ptr ZelkNode_merge_cons(NodeMgr_ptr nodes, node_ptr list, node_ptr tail);
node_ptr ZelkNode_expr_releases(NodeMgr_ptr nodes, node_ptr a, node_ptr b);
Olist_ptr ZelkNode_split_formula_conjucts(TarvoEnv_ptr env, node_ptr formula);
node_ptr ZelkNode_find_atom_rec(NodeMgr_ptr nodes, node_ptr expr);
node_ptr ZelkNode_normalize_keeping_node_lineno(TarvoEnv_ptr env, node_ptr expr);
node_ptr ZelkNode_normalize(TarvoEnv_ptr env, node_ptr expr);
// The formula with every chain of at least `min_operands` operands of one
// associative connective (conjunction, disjunction) rebuilt as a balanced
// tree over the same operands in the same order: the engines walk formulas
// recursively, and a chain of a hundred thousand operands is that deep.
// Shorter chains, and everything under operators other than the boolean and
// temporal connectives, are kept as they are.
node_ptr ZelkNode_balance_long_chains(NodeMgr_ptr nodes, node_ptr expr, size_t min_operands);

/* Iterative formulas */
bool ZelkNode_is_iterative_formula(node_ptr node);
const char* ZelkNode_get_iterative_node_type_name(node_ptr node);
node_ptr ZelkNode_get_iterative_formula_index_var(NodeMgr_ptr nodes, node_ptr node);
Set_t ZelkNode_get_it_index_vars_from_formula(NodeMgr_ptr nodes, node_ptr formula);
Set_t ZelkNode_get_it_index_vars_of_sub_expr(NodeMgr_ptr nodes, node_ptr formula, node_ptr sub);
bool ZelkNode_contains_iteratives_nodes(node_ptr expr);
Set_t ZelkNode_get_iterative_nodes(node_ptr expr);
Set_t ZelkNode_get_variables_in_bounds_of_quantified_formula(node_ptr expr);

/* Types */
void ZelkNode_print_type(MasterPrinter_ptr printer, FILE* out, node_ptr type);
node_ptr ZelkNode_noncontinuous(NodeMgr_ptr nodes, node_ptr type);
node_ptr ZelkNode_new_noncontinuous(NodeMgr_ptr nodes, node_ptr type, int line);
bool ZelkNode_is_noncontinuous_type(node_ptr type);

/* Sets and lists */
Set_t ZelkUtils_olist_to_set_and_modify(Olist_ptr list, node_ptr (*fn)(node_ptr));
void ZelkUtils_append_set_to_olist(Set_t set, Olist_ptr list);
void ZelkUtils_add_set_to_olist(Set_t set, Olist_ptr list);
Set_t ZelkUtils_contextualize_set(TarvoEnv_ptr env, Set_t set, node_ptr context);

/* Small helpers shared by the contract layer */
NodeMgr_ptr Zelk_nodes(TarvoEnv_ptr env);
// The atom of an interned text.
node_ptr Zelk_atom(TarvoEnv_ptr env, const char* text);
// The printed form of a node (wff printer), a new text the caller frees.
char* Zelk_sprint(TarvoEnv_ptr env, node_ptr node);
// A symbol made of a name and a suffix (and a prefix, or none): the printed
// name with the affixes as a new atom; quotes of a quoted name move outside.
node_ptr Zelk_build_symbol(TarvoEnv_ptr env, node_ptr name, const char* prefix, const char* suffix);

// Expands `expr` over a cons list of bound nodes whose limits are number
// literals (a < lower limit counts from the next value, a <= upper limit
// includes it), appending the instances to `out` in order.
void ZelkUtils_expand_iteration_bounds_expression(TarvoEnv_ptr env, node_ptr expr, node_ptr bounds, Olist_ptr out);

typedef struct SymbTable_TAG* SymbTable_ptr;
struct st_table;
// The value of `expr` under the values of a trace step (a map symbol ->
// value), by the trace manager's evaluator over the symbol table.
node_ptr ZelkNode_evaluate_expression(TarvoEnv_ptr env, SymbTable_ptr table, node_ptr expr, st_table* values);

// Walks an expression carrying a value from each node down to the children
// it hands on, without recursion (formulas may nest deeper than the call
// stack allows). `visit(node, value, push)` judges one node and calls
// `push(child, value)` for each child to walk; it answers false to end the
// walk, whose answer is then false. Empty children are not visited.
template <typename Visit>
bool ZelkNode_walk_with_value(node_ptr root, int value, Visit visit)
{
  std::vector<std::pair<node_ptr, int>> todo{{root, value}};
  auto push = [&todo](node_ptr child, int v) { todo.emplace_back(child, v); };
  while (!todo.empty()) {
    const auto [n, v] = todo.back();
    todo.pop_back();
    if (n != nullptr && !visit(n, v, push)) return false;
  }
  return true;
}
