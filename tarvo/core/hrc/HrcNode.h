// One node of the module-instance hierarchy: an instance of a module with
// the declarations of the module body (as the parser built them) in lists,
// and the instances it contains as children (newest first). The node owns
// its lists, the top cells of the parameter, variable, function, define,
// assignment, COMPASSION, predicate and mirror entries, and a map from each
// assigned variable to the kinds of assignment declared for it (at most
// init and next together, or one invariant/urgent assignment alone). It
// does not own its children: HrcNode_destroy_recur frees a whole subtree.
#pragma once

#include <cstdint>

#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"

struct node;
typedef struct node* node_ptr;
struct SymbTable_TAG;
typedef struct SymbTable_TAG* SymbTable_ptr;

typedef struct HrcNode_TAG* HrcNode_ptr;
#define HRC_NODE(x) ((HrcNode_ptr)(x))

/* ------------------------------------------------------------ structure */

HrcNode_ptr HrcNode_create(TarvoEnv_ptr env);
// Destroys this node only: its lists, owned cells, map and children list.
void HrcNode_destroy(HrcNode_ptr self);
// Destroys every descendant, children before parents, then the node.
void HrcNode_destroy_recur(HrcNode_ptr self);
// Empties the node in place and destroys its children recursively.
void HrcNode_cleanup(HrcNode_ptr self);
// Copy without parent or children: shared expressions, new owned cells.
HrcNode_ptr HrcNode_copy(const HrcNode_ptr self);
HrcNode_ptr HrcNode_copy_rename(const HrcNode_ptr self, node_ptr new_name);
// Copy of the subtree; each children list keeps the order of its source.
HrcNode_ptr HrcNode_recursive_copy(const HrcNode_ptr self);
void HrcNode_link_nodes(HrcNode_ptr parent, HrcNode_ptr child);
// Detaches the child: no parent, no instance name, no actual parameters.
void HrcNode_unlink_nodes(HrcNode_ptr parent, HrcNode_ptr child);
void HrcNode_add_child_hrc_node(HrcNode_ptr self, HrcNode_ptr child);
Slist_ptr HrcNode_get_child_hrc_nodes(const HrcNode_ptr self);
// Destroys the old children list (not the children) and installs `list`.
void HrcNode_set_child_hrc_nodes(HrcNode_ptr self, Slist_ptr list);
bool HrcNode_is_root(const HrcNode_ptr self);
HrcNode_ptr HrcNode_get_root(const HrcNode_ptr self);
bool HrcNode_is_leaf(const HrcNode_ptr self);
// Context path of the instance names from the root down; NULL for the root.
node_ptr HrcNode_get_flattened_instance_name(const HrcNode_ptr self);

/* ------------------------------------------------------------- scalars */

void HrcNode_set_symbol_table(HrcNode_ptr self, SymbTable_ptr st);
SymbTable_ptr HrcNode_get_symbol_table(const HrcNode_ptr self);
void HrcNode_set_lineno(HrcNode_ptr self, int lineno);
int HrcNode_get_lineno(const HrcNode_ptr self);
void HrcNode_set_name(HrcNode_ptr self, node_ptr name);
node_ptr HrcNode_get_name(const HrcNode_ptr self);        // shared form
node_ptr HrcNode_get_crude_name(const HrcNode_ptr self);  // as stored
void HrcNode_set_instance_name(HrcNode_ptr self, node_ptr name);
node_ptr HrcNode_get_instance_name(const HrcNode_ptr self);
void HrcNode_set_parent(HrcNode_ptr self, HrcNode_ptr parent);
HrcNode_ptr HrcNode_get_parent(const HrcNode_ptr self);
// User mark: 0 when created; -1 marks a hierarchy that cannot be used.
void HrcNode_set_undef(HrcNode_ptr self, void* undef);
void* HrcNode_get_undef(const HrcNode_ptr self);

/* ---------------------------------------------------------------- lists */

// Each family: an iterator at the first entry, add (some skip an entry that
// is already there) and replace (installs the list given, taking it over).
Oiter HrcNode_get_formal_parameters_iter(const HrcNode_ptr self);
void HrcNode_add_formal_parameter(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_formal_parameters(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_actual_parameters_iter(const HrcNode_ptr self);
void HrcNode_add_actual_parameter(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_actual_parameters(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_state_variables_iter(const HrcNode_ptr self);
void HrcNode_add_state_variable(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_state_variables(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_input_variables_iter(const HrcNode_ptr self);
void HrcNode_add_input_variable(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_input_variables(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_frozen_variables_iter(const HrcNode_ptr self);
void HrcNode_add_frozen_variable(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_frozen_variables(HrcNode_ptr self, Olist_ptr list);
// Adds the declaration entry of the variable sym to the list of its kind in
// the table st: input, frozen, or state variables.
void HrcNode_add_variable_of_kind(HrcNode_ptr self, SymbTable_ptr st, node_ptr sym, node_ptr entry);
Oiter HrcNode_get_frozen_functions_iter(const HrcNode_ptr self);
void HrcNode_add_frozen_function(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_frozen_functions(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_defines_iter(const HrcNode_ptr self);
void HrcNode_add_define(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_defines(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_array_defines_iter(const HrcNode_ptr self);
void HrcNode_add_array_define(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_array_defines(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_init_exprs_iter(const HrcNode_ptr self);
void HrcNode_add_init_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_init_exprs(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_init_assign_exprs_iter(const HrcNode_ptr self);
void HrcNode_add_init_assign_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_init_assign_exprs(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_invar_exprs_iter(const HrcNode_ptr self);
void HrcNode_add_invar_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_invar_exprs(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_invar_assign_exprs_iter(const HrcNode_ptr self);
void HrcNode_add_invar_assign_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_invar_assign_exprs(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_trans_exprs_iter(const HrcNode_ptr self);
void HrcNode_add_trans_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_trans_exprs(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_next_assign_exprs_iter(const HrcNode_ptr self);
void HrcNode_add_next_assign_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_next_assign_exprs(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_urgent_exprs_iter(const HrcNode_ptr self);
void HrcNode_add_urgent_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_urgent_exprs(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_urgent_assign_exprs_iter(const HrcNode_ptr self);
void HrcNode_add_urgent_assign_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_urgent_assign_exprs(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_justice_exprs_iter(const HrcNode_ptr self);
void HrcNode_add_justice_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_justice_exprs(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_compassion_exprs_iter(const HrcNode_ptr self);
void HrcNode_add_compassion_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_compassion_exprs(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_constants_iter(const HrcNode_ptr self);
// Appends each element of a cons list not yet present.
void HrcNode_add_constants(HrcNode_ptr self, node_ptr constants);
void HrcNode_replace_constants(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_predicate_exprs_iter(const HrcNode_ptr self);
void HrcNode_add_predicate(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_predicates(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_mirror_exprs_iter(const HrcNode_ptr self);
void HrcNode_add_mirror(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_mirrors(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_ctl_properties_iter(const HrcNode_ptr self);
void HrcNode_add_ctl_property_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_ctl_properties(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_ltl_properties_iter(const HrcNode_ptr self);
void HrcNode_add_ltl_property_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_ltl_properties(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_psl_properties_iter(const HrcNode_ptr self);
void HrcNode_add_psl_property_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_psl_properties(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_invar_properties_iter(const HrcNode_ptr self);
void HrcNode_add_invar_property_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_invar_properties(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_compute_properties_iter(const HrcNode_ptr self);
void HrcNode_add_compute_property_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_compute_properties(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_psynth_problems_iter(const HrcNode_ptr self);
void HrcNode_add_psynth_problem(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_psynth_problems(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_kltl_problems_iter(const HrcNode_ptr self);
void HrcNode_add_kltl_problem(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_kltl_problems(HrcNode_ptr self, Olist_ptr list);
Oiter HrcNode_get_property_pattern_exprs_iter(const HrcNode_ptr self);
void HrcNode_add_property_pattern_expr(HrcNode_ptr self, node_ptr entry);
void HrcNode_replace_property_pattern_expr(HrcNode_ptr self, Olist_ptr list);

// Remove every occurrence of the entry (its cell is not freed); true when
// one was there.
bool HrcNode_remove_state_variable(HrcNode_ptr self, node_ptr entry);
bool HrcNode_remove_input_variable(HrcNode_ptr self, node_ptr entry);
bool HrcNode_remove_frozen_variable(HrcNode_ptr self, node_ptr entry);
bool HrcNode_remove_frozen_function(HrcNode_ptr self, node_ptr entry);

/* --------------------------------------------------------------- counts */

int HrcNode_get_formal_parameters_length(const HrcNode_ptr self);
int HrcNode_get_parameters_num(const HrcNode_ptr self);
int HrcNode_get_actual_parameters_length(const HrcNode_ptr self);
int HrcNode_get_state_vars_num(const HrcNode_ptr self);
int HrcNode_get_input_vars_num(const HrcNode_ptr self);
int HrcNode_get_frozen_vars_num(const HrcNode_ptr self);
int HrcNode_get_vars_num(const HrcNode_ptr self);
int HrcNode_get_constants_num(const HrcNode_ptr self);
int HrcNode_get_defines_num(const HrcNode_ptr self);
int HrcNode_get_array_defines_num(const HrcNode_ptr self);
int HrcNode_get_functions_num(const HrcNode_ptr self);
int HrcNode_get_symbols_num(const HrcNode_ptr self);

/* -------------------------------------------------------------- queries */

// The pair of the variable named `name` (names compared normalized) in the
// list of `kind` (VAR, FROZENVAR, IVAR or FUN); NULL when absent.
node_ptr HrcNode_find_var(const HrcNode_ptr self, node_ptr name, int kind);
node_ptr HrcNode_find_var_all(const HrcNode_ptr self, node_ptr name);
node_ptr HrcNode_find_formal_parameter(const HrcNode_ptr self, node_ptr name);
node_ptr HrcNode_find_define(const HrcNode_ptr self, node_ptr name);
// Depth-first pre-order search, newest child first.
HrcNode_ptr HrcNode_find_hrc_node_by_mod_type(const HrcNode_ptr self, node_ptr module_name);
// New list of the nodes of that module; the search does not go below one.
Olist_ptr HrcNode_find_hrc_nodes_by_mod_type(const HrcNode_ptr self, node_ptr module_name);
HrcNode_ptr HrcNode_find_hrc_node_by_instance_name(const HrcNode_ptr self, node_ptr name);
// Whether an assignment of `kind` (SMALLINIT, NEXT, INVAR, URGENT) may still
// be added for the variable.
bool HrcNode_can_declare_assign(const HrcNode_ptr self, node_ptr var, int kind);
