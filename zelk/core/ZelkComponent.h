// A component type of a contract specification: its interface (ports,
// parameters, operations, assertions, contracts) and its refinement
// (sub-components, connections, REFINEDBY clauses, constraint, behaviour),
// with the parametric items of parametric architectures beside the plain
// ones. Every declared name also lives in the component's layered symbol
// table and in a simple table name -> declared type node.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/st.h"

// Forward declarations suffice because the header handles these types only through pointers. Code
// that reads a field of one of them must include the header that defines it. A tag here must match
// the tag in the definition exactly, or the two become unrelated types. ZelkOperation is declared
// without the _TAG suffix that its neighbours carry.
struct node;
// One pointer type stands for names, declarations, types, values and whole formulas. The compiler
// therefore cannot tell when a declaration is passed where a name is expected, so check the
// parameter name of each function before calling it.
typedef struct node* node_ptr;
// An st_table has no static key or value types, so two maps with different contents are
// interchangeable to the compiler. The key and value notes beside the fields below are the
// contract to keep when filling or reading one.
typedef st_table* hash_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Set_TAG* Set_t;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbType_TAG* SymbType_ptr;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;
typedef struct ZelkOperation* ZelkOperation_ptr;
typedef struct ZelkValidationProp_TAG* ZelkValidationProp_ptr;
typedef struct ParamZelkContract_TAG* ParamZelkContract_ptr;
typedef struct ParamZelkConnection_TAG* ParamZelkConnection_ptr;

// These strings name the layers of the symbol table, and a symbol's layer tells whether it belongs
// to the interface, the refinement, the component's internals or its sub-components. Compare them
// by content and not by address, since equal literals in different translation units may have
// different addresses.
#define ZELK_INTERFACE_LAYER "__zelk_component_interface_layer__"
#define ZELK_REFINEMENT_LAYER "__zelk_component_refinement_layer__"
#define ZELK_SUB_COMPONENTS_LAYER "__zelk_sub_components_layer__"
#define ZELK_SUB_SUB_COMPONENTS_LAYER "__zelk_sub_sub_components_layer__"
#define ZELK_INTERNAL_LAYER "__zelk_component_internal_layer__"

// Port direction codes.
enum { ZELK_INPUT = 2, ZELK_OUTPUT = 3, ZELK_NO_DIRECTION = 4 };

typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
// The base class makes this a C++ struct, so a plain C source cannot include the header. Most
// items are held twice, in a list that gives an order to walk and in a map that gives lookup by
// key. Adding, removing or renaming an item has to change both, or a walk and a lookup give
// different answers.
struct ZelkComponent_TAG : EnvObject_TAG {
  Olist_ptr port_decls;
  Olist_ptr parameter_decls;
  Olist_ptr timer_decls;
  Olist_ptr delay_decls;
  // List and map refer to the same contract objects, and the ownership note stands on the map
  // alone. Freeing contracts through the list as well would release each one twice.
  Olist_ptr contracts;
  hash_ptr contract_assoc;  // normalized id -> contract (owned)
  Olist_ptr ltlspecs;
  hash_ptr ltlspec_assoc;
  // The assertions of the refinement are kept apart from those of the interface in ltlspecs, each
  // group with a list and a map of its own. A name found in one group says nothing about the
  // other.
  Olist_ptr ltlspecs_ref;
  hash_ptr ltlspec_ref_assoc;
  hash_ptr arch_params;     // normalized name -> value node
  Olist_ptr operations;
  hash_ptr operation_assoc;  // normalized name -> operation (owned)
  Set_t sub_operations;
  // Keys are resolved symbols, so a bare name must go through resolution before it can match. The
  // parametric map below is keyed by normalized name instead, and a key made for one map is not
  // valid for the other.
  hash_ptr port_directions;        // resolved symbol -> code
  hash_ptr param_port_directions;  // normalized name -> code
  Olist_ptr subs;
  // For a declaration of instance s1 with type Sensor, the map holds s1 -> Sensor. Two instances
  // of the same type are two entries with equal values, so the set of types can be smaller than
  // the list of instances.
  hash_ptr sub_assoc;        // instance atom -> type name atom
  Olist_ptr connections;
  // A map holds one value per key, so a left side has at most one right side here. With x -> y
  // stored, a second connection for x can only replace y or be refused, never stand beside it.
  hash_ptr connection_assoc;  // left side -> right side
  // The key is the contract's id atom and not the contract object, while the sets hold names of
  // sub-contracts. The parametric counterpart, param_refine_assoc, uses a normalized id as its
  // key.
  hash_ptr refine_assoc;      // contract id atom -> Set of sub-contract names (owned)
  hash_ptr validation_props;  // property id atom -> ZelkValidationProp (owned; a copy copies them)
  node_ptr constraint;
  HrcNode_ptr behaviour;
  // The table itself may be absent, so test it for null before a lookup. That is a different case
  // from a table that exists but has no entry for the item.
  hash_ptr ltl2smv_behaviours;  // item atom -> HrcNode (owned), or none
  bool async;
  // Parametric items.
  Olist_ptr param_subs;
  hash_ptr param_sub_assoc;
  Olist_ptr param_ports;
  hash_ptr param_port_assoc;
  // Here the ownership note stands on the list, as it does for param_contracts, whereas for plain
  // contracts and operations it stands on the map. Teardown and copy code has to follow the side
  // that owns.
  Olist_ptr param_connections;  // owned
  // These sets record which parametric items have already been turned into plain ones. Membership
  // depends on the key that was added: connections are recorded by object, contracts by id and
  // REFINEDBY items by clause, so the test must be given the same kind of key.
  Set_t inst_param_connections;
  Set_t inst_param_ports;
  Set_t inst_param_contracts;
  Set_t inst_param_refinedby;
  Olist_ptr param_assumptions;
  Olist_ptr param_contracts;  // owned
  hash_ptr param_contract_assoc;
  hash_ptr param_refine_assoc;  // normalized id -> Set (owned)
  node_ptr name;
  // This is a flat view beside symb_table, giving a declared type node without any layer
  // information. A question about where a symbol was declared needs the layered table.
  hash_ptr simple_symb_table;  // symbol atom -> declared type node
  node_ptr stutter_var;
  SymbTable_ptr symb_table;
  bool has_der;
  bool has_event_clock_op;
  bool has_at_op;
  // Kept in a field separate from name, so the two can differ once the component has been renamed.
  node_ptr original_name;
};
// An unchecked cast: it does not verify that the object really is a component, and a null pointer
// stays null.
#define ZELK_COMPONENT(x) ((ZelkComponent_ptr)(x))

// Callback type for the apply_to functions. It gets the component, an expression and the caller's
// own user_data pointer, and it hands back an expression node. State that must survive from one
// expression to the next belongs behind user_data, as a plain function pointer cannot capture
// anything.
typedef node_ptr (*ZelkComponentRewriteFun)(ZelkComponent_ptr self, node_ptr expr, void* user_data);

/* Lifecycle */
ZelkComponent_ptr ZelkComponent_create(TarvoEnv_ptr env);
// Objects in the fields marked as owned belong to the component, so pointers to its contracts,
// operations, validation properties or refinement sets must not be used after this call.
void ZelkComponent_destroy(ZelkComponent_ptr self);
// In "const ZelkComponent_ptr" the const applies to the pointer and not to the component, because
// the typedef already hides the star. The compiler will accept a write to a field through such a
// parameter, so const in these signatures states an intention and enforces nothing about the
// component.
ZelkComponent_ptr ZelkComponent_copy(const ZelkComponent_ptr self);
void ZelkComponent_normalize(ZelkComponent_ptr self);
// The name comes back as a node, which is the form that maps and other calls here take as a key.
// The string variant is for text.
node_ptr ZelkComponent_get_name(const ZelkComponent_ptr self);
node_ptr ZelkComponent_get_original_name(const ZelkComponent_ptr self);
void ZelkComponent_set_name(ZelkComponent_ptr self, node_ptr name);
char* ZelkComponent_get_name_as_string(const ZelkComponent_ptr self);

/* Contracts and REFINEDBY */
void ZelkComponent_add_contract(ZelkComponent_ptr self, ZelkContract_ptr contract);
ZelkContract_ptr ZelkComponent_get_contract(const ZelkComponent_ptr self, node_ptr id);
void ZelkComponent_clear_contracts(ZelkComponent_ptr self);
// The set lists the sub-contracts that together refine the contract. For contract c refined by
// a.g1 and b.g2, the entry is c -> {a.g1, b.g2}. The key is the id, although the query functions
// below take the contract object.
void ZelkComponent_add_refinedby(ZelkComponent_ptr self, node_ptr contract_id, Set_t subcontracts);
void ZelkComponent_update_refinedby(ZelkComponent_ptr self, node_ptr contract_id, Set_t subcontracts);
Set_t ZelkComponent_get_contract_refinement(const ZelkComponent_ptr self, ZelkContract_ptr contract);
bool ZelkComponent_is_contract_refined(const ZelkComponent_ptr self, ZelkContract_ptr contract);
bool ZelkComponent_has_contract_refinement(const ZelkComponent_ptr self);
Olist_ptr ZelkComponent_get_contract_list(const ZelkComponent_ptr self);
hash_ptr ZelkComponent_get_contract_assoc(const ZelkComponent_ptr self);
// This replaces the map only, and no argument carries the matching list. After a swap, the caller
// must see to it that the contract list and this map still describe the same contracts.
void ZelkComponent_set_contract_assoc(ZelkComponent_ptr self, hash_ptr map);
hash_ptr ZelkComponent_get_refine_assoc(const ZelkComponent_ptr self);
void ZelkComponent_set_refine_assoc(ZelkComponent_ptr self, hash_ptr map);

/* Assertions */
void ZelkComponent_add_ltlspec(ZelkComponent_ptr self, node_ptr assertion, bool refinement_level);
node_ptr ZelkComponent_get_assertion(const ZelkComponent_ptr self, node_ptr name, bool interface_only);
void ZelkComponent_set_assertion(ZelkComponent_ptr self, node_ptr name, node_ptr assertion, bool interface);
Olist_ptr ZelkComponent_get_ltlspec_list(const ZelkComponent_ptr self);
Olist_ptr ZelkComponent_get_ltlspec_ref_list(const ZelkComponent_ptr self);
hash_ptr ZelkComponent_get_ltlspec_assoc(const ZelkComponent_ptr self);
hash_ptr ZelkComponent_get_ltlspec_ref_assoc(const ZelkComponent_ptr self);

/* SUBs */
void ZelkComponent_declare_sub(ZelkComponent_ptr self, node_ptr sub);
void ZelkComponent_remove_sub(ZelkComponent_ptr self, node_ptr instance);
node_ptr ZelkComponent_get_sub_type_name(const ZelkComponent_ptr self, node_ptr instance);
Set_t ZelkComponent_get_sub_component_types(const ZelkComponent_ptr self);
bool ZelkComponent_is_leaf(const ZelkComponent_ptr self);
Olist_ptr ZelkComponent_get_sub_list(const ZelkComponent_ptr self);
// The list and the instance-to-type map have separate setters. Replacing one without the other
// leaves instances that can be walked but not looked up, or the reverse, so set them as a pair.
void ZelkComponent_set_sub_list(ZelkComponent_ptr self, Olist_ptr list);
hash_ptr ZelkComponent_get_sub_type(const ZelkComponent_ptr self);
void ZelkComponent_set_sub_type(ZelkComponent_ptr self, hash_ptr map);

/* Connections */
void ZelkComponent_add_connection(ZelkComponent_ptr self, node_ptr connection);
void ZelkComponent_remove_connection(ZelkComponent_ptr self, node_ptr connection);
// Takes the two sides as separate nodes, whereas adding and removing take a single connection
// node. The left side identifies the connection, and the right side is its new value.
void ZelkComponent_update_connection(ZelkComponent_ptr self, node_ptr lhs, node_ptr rhs);
// Works from the left-to-right map: with x -> y stored, an x in the formula corresponds to y. The
// outcome is a returned node, so a caller that ignores the return value loses it.
node_ptr ZelkComponent_apply_connection(const ZelkComponent_ptr self, node_ptr formula);
Olist_ptr ZelkComponent_get_connection_list(const ZelkComponent_ptr self);
void ZelkComponent_set_connection_list(ZelkComponent_ptr self, Olist_ptr list);
hash_ptr ZelkComponent_get_connection_assoc(const ZelkComponent_ptr self);
void ZelkComponent_set_connection_assoc(ZelkComponent_ptr self, hash_ptr map);

/* Operations and validation properties */
void ZelkComponent_add_operation(ZelkComponent_ptr self, ZelkOperation_ptr op);
ZelkOperation_ptr ZelkComponent_get_operation(const ZelkComponent_ptr self, node_ptr symbol);
Olist_ptr ZelkComponent_get_operation_list(const ZelkComponent_ptr self);
void ZelkComponent_set_operation_list(ZelkComponent_ptr self, Olist_ptr list);
hash_ptr ZelkComponent_get_operation_assoc(const ZelkComponent_ptr self);
void ZelkComponent_set_operation_assoc(ZelkComponent_ptr self, hash_ptr map);
// The component takes the property (one of the same id is replaced and destroyed).
void ZelkComponent_add_validation_prop(ZelkComponent_ptr self, ZelkValidationProp_ptr prop);
// The argument is text, but the map is keyed by id atom, so the text has to be turned into the
// same atom before the lookup can succeed.
ZelkValidationProp_ptr ZelkComponent_get_validation_prop(const ZelkComponent_ptr self, const char* name);
hash_ptr ZelkComponent_get_validation_props_assoc(const ZelkComponent_ptr self);
bool ZelkComponent_contain_validation_props(const ZelkComponent_ptr self);

/* Constraint, behaviour, asynchrony */
node_ptr ZelkComponent_get_constraint(const ZelkComponent_ptr self);
void ZelkComponent_set_constraint(ZelkComponent_ptr self, node_ptr formula);
void ZelkComponent_add_constraint(ZelkComponent_ptr self, node_ptr formula);
// INIT restricts the first state, INVAR each state, and TRANS a step from one state to the next.
// Filing a formula under the wrong section changes the meaning of the model even though it still
// parses. Each of these six sections has a matching apply_to function below, so a new kind of
// section needs both.
void ZelkComponent_add_init(ZelkComponent_ptr self, node_ptr formula);
void ZelkComponent_add_invar(ZelkComponent_ptr self, node_ptr formula);
void ZelkComponent_add_trans(ZelkComponent_ptr self, node_ptr formula);
void ZelkComponent_add_fairness(ZelkComponent_ptr self, node_ptr formula);
void ZelkComponent_add_compassion(ZelkComponent_ptr self, node_ptr formula);
void ZelkComponent_add_urgent(ZelkComponent_ptr self, node_ptr formula);
HrcNode_ptr ZelkComponent_get_behaviour(const ZelkComponent_ptr self);
void ZelkComponent_set_behaviour(ZelkComponent_ptr self, HrcNode_ptr node);
bool ZelkComponent_has_behaviour(const ZelkComponent_ptr self);
void ZelkComponent_replace_behaviour(ZelkComponent_ptr self, HrcNode_ptr node);
void ZelkComponent_apply_to_init(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* user_data);
void ZelkComponent_apply_to_invar(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* user_data);
void ZelkComponent_apply_to_trans(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* user_data);
void ZelkComponent_apply_to_fairness(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* user_data);
void ZelkComponent_apply_to_compassion(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* user_data);
void ZelkComponent_apply_to_urgent(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* user_data);
// Unlike the six calls above, this one is not tied to a single section. Use a section call when
// the rewrite is valid for that section only, for example one that introduces a next-state
// expression, which belongs in TRANS.
void ZelkComponent_apply_to_behaviours(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* user_data);
// The item is the key under which the pieces collect, so the INIT, TRANS, INVAR, fairness and
// compassion parts of one translated formula must all be added with the same item atom. A
// different atom would split the translation over two behaviours.
void ZelkComponent_add_ltl2smv_ref_init(ZelkComponent_ptr self, node_ptr item, node_ptr expr);
void ZelkComponent_add_ltl2smv_ref_trans(ZelkComponent_ptr self, node_ptr item, node_ptr expr);
void ZelkComponent_add_ltl2smv_ref_invar(ZelkComponent_ptr self, node_ptr item, node_ptr expr);
void ZelkComponent_add_ltl2smv_ref_fairness(ZelkComponent_ptr self, node_ptr item, node_ptr expr);
void ZelkComponent_add_ltl2smv_ref_compassion(ZelkComponent_ptr self, node_ptr item, node_ptr expr);
// Check the result for null before use, since the underlying table may be absent.
HrcNode_ptr ZelkComponent_get_ltl2smv_ref_behaviors(const ZelkComponent_ptr self, node_ptr item);
// Takes no item and so concerns the whole table, while the next function is limited to one item.
// Node pointers obtained earlier from the getter should not be kept across either call.
void ZelkComponent_reset_ltl2smv_ref_behaviors(ZelkComponent_ptr self);
void ZelkComponent_reset_ltl2smv_ref_subcomp_behaviors(ZelkComponent_ptr self, node_ptr item);
bool ZelkComponent_is_async(const ZelkComponent_ptr self);
void ZelkComponent_set_async(ZelkComponent_ptr self);
void ZelkComponent_unset_async(ZelkComponent_ptr self);
node_ptr ZelkComponent_get_stutter_var(const ZelkComponent_ptr self);
// Takes a bare atom. The typed and resolved variants below are separate forms of the same
// variable, so pick the resolved one when comparing with other resolved symbols.
void ZelkComponent_set_stutter_var(ZelkComponent_ptr self, node_ptr atom);
node_ptr ZelkComponent_get_stutter_var_with_type(const ZelkComponent_ptr self);
node_ptr ZelkComponent_get_stutter_var_resolved(const ZelkComponent_ptr self);
bool ZelkComponent_is_stutter_var(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_refined(const ZelkComponent_ptr self);
int ZelkComponent_get_input_symbols_num(const ZelkComponent_ptr self);
int ZelkComponent_get_output_symbols_num(const ZelkComponent_ptr self);
Olist_ptr ZelkComponent_get_var_list(const ZelkComponent_ptr self);
void ZelkComponent_set_var_list(ZelkComponent_ptr self, Olist_ptr list);
Olist_ptr ZelkComponent_get_frozenvar_list(const ZelkComponent_ptr self);
void ZelkComponent_set_frozenvar_list(ZelkComponent_ptr self, Olist_ptr list);
Olist_ptr ZelkComponent_get_timer_list(const ZelkComponent_ptr self);
Olist_ptr ZelkComponent_get_delay_list(const ZelkComponent_ptr self);
bool ZelkComponent_is_there_der(const ZelkComponent_ptr self);
void ZelkComponent_set_is_there_der(ZelkComponent_ptr self);
void ZelkComponent_unset_is_there_der(ZelkComponent_ptr self);
bool ZelkComponent_is_there_event_clock_op(const ZelkComponent_ptr self);
void ZelkComponent_set_is_there_event_clock_op(ZelkComponent_ptr self);
void ZelkComponent_unset_is_there_event_clock_op(ZelkComponent_ptr self);
bool ZelkComponent_is_there_at_op(const ZelkComponent_ptr self);
void ZelkComponent_set_is_there_at_op(ZelkComponent_ptr self);
void ZelkComponent_unset_is_there_at_op(ZelkComponent_ptr self);

/* Declarations (symbols) */
void ZelkComponent_declare_symbol(ZelkComponent_ptr self, node_ptr declaration);
void ZelkComponent_declare_interface_var(ZelkComponent_ptr self, node_ptr declaration);
void ZelkComponent_declare_internal_var(ZelkComponent_ptr self, node_ptr declaration);
void ZelkComponent_declare_refinement_var(ZelkComponent_ptr self, node_ptr declaration);
void ZelkComponent_declare_interface_define(ZelkComponent_ptr self, node_ptr define);
void ZelkComponent_declare_refinement_define(ZelkComponent_ptr self, node_ptr define);
void ZelkComponent_declare_operation_events(ZelkComponent_ptr self, ZelkOperation_ptr op);
void ZelkComponent_add_sub_operation(ZelkComponent_ptr self, node_ptr name);

/* Directions */
const char* ZelkComponent_port_direction_to_str(int code);
void ZelkComponent_port_direction_print(FILE* out, int code);
// The code is a plain int, so the compiler does not reject a value outside ZELK_INPUT, ZELK_OUTPUT
// and ZELK_NO_DIRECTION.
void ZelkComponent_set_var_direction(ZelkComponent_ptr self, node_ptr symbol, int code);
// Compare the result with the named codes and do not use it as a condition. ZELK_NO_DIRECTION is
// 4, which counts as true just like ZELK_INPUT (2) and ZELK_OUTPUT (3).
int ZelkComponent_get_var_direction(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_does_var_have_direction(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_input_symbol(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_output_symbol(const ZelkComponent_ptr self, node_ptr symbol);
const char* ZelkComponent_get_var_direction_as_string(const ZelkComponent_ptr self, node_ptr symbol);
void ZelkComponent_print_direction(const ZelkComponent_ptr self, MasterPrinter_ptr printer, FILE* out,
                                   node_ptr symbol);
hash_ptr ZelkComponent_get_port_direction_hash(const ZelkComponent_ptr self);
void ZelkComponent_set_port_direction_hash(ZelkComponent_ptr self, hash_ptr map);

/* Symbol queries */
node_ptr ZelkComponent_resolve(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_symbol_declared(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_symbol_define(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_symbol_constant(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_symbol_function(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_symbol_array_var_element(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_symbol_noncontinuous(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_symbol_port(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_symbol_port_array(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_symbol_parameter(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_symbol_refinement_state_var(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_subcomponent_symbol(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_sub_subcomponent_symbol(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_refinement_symbol(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_interface_symbol(const ZelkComponent_ptr self, node_ptr symbol);
bool ZelkComponent_is_symbol_operation(const ZelkComponent_ptr self, node_ptr symbol);
node_ptr ZelkComponent_get_var_type(const ZelkComponent_ptr self, node_ptr symbol);
// The type is the return value, and noncontinuous is an output through a pointer, giving a second
// fact from the same query. The neighbouring type queries return a node instead, and a node and a
// SymbType_ptr are not interchangeable.
SymbType_ptr ZelkComponent_get_symbol_type(const ZelkComponent_ptr self, node_ptr symbol, bool* noncontinuous);
node_ptr ZelkComponent_get_symbol_node_type(const ZelkComponent_ptr self, node_ptr symbol);
node_ptr ZelkComponent_get_define_body(const ZelkComponent_ptr self, node_ptr symbol);
void ZelkComponent_set_define_body(ZelkComponent_ptr self, node_ptr name, node_ptr body);
node_ptr ZelkComponent_replace_define_in_expr(const ZelkComponent_ptr self, node_ptr expr);
node_ptr ZelkComponent_get_symbol_comp_instance(const ZelkComponent_ptr self, node_ptr symbol);
// The int leaves no separate channel for failure, so make sure the symbol is an array before
// asking. Bounds are inclusive in SMV arrays: for array 0..3 the lower bound is 0 and the upper is
// 3, which gives 3 - 0 + 1 = 4 elements.
int ZelkComponent_get_array_var_upper_bound(const ZelkComponent_ptr self, node_ptr symbol);
int ZelkComponent_get_array_var_lower_bound(const ZelkComponent_ptr self, node_ptr symbol);
node_ptr ZelkComponent_get_port_name(const ZelkComponent_ptr self, node_ptr declaration);
node_ptr ZelkComponent_get_port_type(const ZelkComponent_ptr self, node_ptr declaration);
// The expression comes first and the component second, unlike the usual order here. Prefixing x
// with instance s1 gives s1.x, which is how a formula written inside a component can be stated in
// the component that contains it.
node_ptr ZelkComponent_prefix_comp_vars(node_ptr expr, ZelkComponent_ptr self, node_ptr instance,
                                        SymbTable_ptr table);
Set_t Zelk_get_vars_in_formula(const ZelkComponent_ptr self, node_ptr formula);
bool ZelkComponent_expr_contains_symbol_param(const ZelkComponent_ptr self, node_ptr expr);
bool ZelkComponent_does_language_require_parvend(const ZelkComponent_ptr self);
// Whether a formula of the component (contract, constraint, connection,
// named formula, behaviour, define) holds a real constant or a
// transcendental function.
bool ZelkComponent_uses_real_terms(const ZelkComponent_ptr self);
// Whether such a formula holds a transcendental function.
bool ZelkComponent_uses_transcendental_functions(const ZelkComponent_ptr self);
hash_ptr ZelkComponent_get_simple_symb_table(const ZelkComponent_ptr self);
// Changes only the flat table. The layered table has a setter of its own, and queries can
// contradict each other if the two hold different declarations.
void ZelkComponent_set_simple_symb_table(ZelkComponent_ptr self, hash_ptr map);
SymbTable_ptr ZelkComponent_get_symb_table(const ZelkComponent_ptr self);
void ZelkComponent_set_symb_table(ZelkComponent_ptr self, SymbTable_ptr table);

/* Iterator over the symbols of a component by layer and kind */
enum {
  // Layer flags are single bits to be joined with |. Interface and refinement together are 1 | 4 =
  // 5, and all four are 15. No bit stands for the layer of sub-sub-components.
  ZELK_ITER_INTERFACE = 1,
  ZELK_ITER_INTERNAL = 2,
  ZELK_ITER_REFINEMENT = 4,
  ZELK_ITER_SUB_COMPONENTS = 8,
};
enum {
  // Kind flags are also single bits, and all five together are 31. Their values overlap with the
  // layer flags: 4 is a parameter here but the refinement layer above.
  ZELK_KIND_PORT = 1,
  ZELK_KIND_PORT2 = 2,
  ZELK_KIND_PARAMETER = 4,
  ZELK_KIND_DEFINE = 8,
  ZELK_KIND_BEHAVIOUR_VAR = 16,
};
typedef struct ZelkCompSymbIter_TAG* ZelkCompSymbIter_ptr;
// Both masks are plain ints, so swapping them compiles and selects other symbols. The loop is
// create, then while is_end is false read element and call next, and finally destroy. Avoid
// declaring symbols in the component while an iterator is open.
ZelkCompSymbIter_ptr ZelkCompSymbIter_create(ZelkComponent_ptr component, int layers, int kinds);
bool ZelkCompSymbIter_is_end(ZelkCompSymbIter_ptr self);
void ZelkCompSymbIter_next(ZelkCompSymbIter_ptr self);
node_ptr ZelkCompSymbIter_element(ZelkCompSymbIter_ptr self);
void ZelkCompSymbIter_destroy(ZelkCompSymbIter_ptr self);

/* Parametric items */
Olist_ptr ZelkComponent_get_param_sub_list(const ZelkComponent_ptr self);
void ZelkComponent_set_param_sub_list(ZelkComponent_ptr self, Olist_ptr list);
hash_ptr ZelkComponent_get_param_sub_assoc(const ZelkComponent_ptr self);
void ZelkComponent_set_param_sub_assoc(ZelkComponent_ptr self, hash_ptr map);
void ZelkComponent_add_param_sub(ZelkComponent_ptr self, node_ptr declaration);
// Takes the declaration and yields the name, while the type, guard and array queries that follow
// take that name. Both are node_ptr, so this call is the step that gets from one to the other.
node_ptr ZelkComponent_get_param_sub_name(const ZelkComponent_ptr self, node_ptr declaration);
node_ptr ZelkComponent_get_param_sub_type(const ZelkComponent_ptr self, node_ptr name);
node_ptr ZelkComponent_get_param_subcomp(const ZelkComponent_ptr self, node_ptr name);
bool ZelkComponent_is_param_subcomponent(const ZelkComponent_ptr self, node_ptr name);
node_ptr ZelkComponent_get_param_subcomp_guard(const ZelkComponent_ptr self, node_ptr name);
bool ZelkComponent_is_subcomponent_array(const ZelkComponent_ptr self, node_ptr name);
node_ptr ZelkComponent_get_sub_array_type(const ZelkComponent_ptr self, node_ptr name);
// The size exists in two forms: a node, which can hold an expression over parameters, and an int
// from the next function. Only the node form makes sense while the parameters have no values yet.
node_ptr ZelkComponent_get_sub_array_size_node(const ZelkComponent_ptr self, node_ptr name);
int ZelkComponent_get_sub_array_size(const ZelkComponent_ptr self, node_ptr name);
bool ZelkComponent_is_param_subcomp_instantiated(const ZelkComponent_ptr self, node_ptr name);
void ZelkComponent_define_array_var(ZelkComponent_ptr self, node_ptr name, node_ptr type_name, int count);
void ZelkComponent_update_sub_instance_comptype(ZelkComponent_ptr self, node_ptr instance, node_ptr type_name);
void ZelkComponent_add_param_port(ZelkComponent_ptr self, node_ptr param_port);
node_ptr ZelkComponent_get_param_port(const ZelkComponent_ptr self, node_ptr name);
bool ZelkComponent_is_param_port(const ZelkComponent_ptr self, node_ptr name);
Olist_ptr ZelkComponent_get_param_ports(const ZelkComponent_ptr self);
hash_ptr ZelkComponent_get_param_port_assoc(const ZelkComponent_ptr self);
void ZelkComponent_set_param_var_direction(ZelkComponent_ptr self, node_ptr name, int code);
int ZelkComponent_get_param_var_direction(const ZelkComponent_ptr self, node_ptr name);
void ZelkComponent_add_instantiated_param_port(ZelkComponent_ptr self, node_ptr param_port);
// Ask this before expanding a parametric port and record the port with the function above
// afterwards. Without that record a second pass could not tell that the plain ports already exist.
bool ZelkComponent_is_param_port_instantiated(const ZelkComponent_ptr self, node_ptr param_port);
node_ptr ZelkComponent_get_array_port_size_node(const ZelkComponent_ptr self, node_ptr declaration);
void ZelkComponent_add_param_connection(ZelkComponent_ptr self, ParamZelkConnection_ptr connection);
Olist_ptr ZelkComponent_get_param_connections(const ZelkComponent_ptr self);
void ZelkComponent_set_param_connections(ZelkComponent_ptr self, Olist_ptr list);
void ZelkComponent_add_instantiated_param_connection(ZelkComponent_ptr self, ParamZelkConnection_ptr c);
bool ZelkComponent_is_param_connection_instantiated(const ZelkComponent_ptr self, ParamZelkConnection_ptr c);
Set_t ZelkComponent_get_inst_pconnection_set(const ZelkComponent_ptr self);
void ZelkComponent_set_inst_pconnection_set(ZelkComponent_ptr self, Set_t set);
Set_t ZelkComponent_get_inst_pcontract_set(const ZelkComponent_ptr self);
void ZelkComponent_set_inst_pcontract_set(ZelkComponent_ptr self, Set_t set);
Set_t ZelkComponent_get_inst_prefinedy_set(const ZelkComponent_ptr self);
void ZelkComponent_add_param_contract(ZelkComponent_ptr self, ParamZelkContract_ptr contract);
ParamZelkContract_ptr ZelkComponent_get_param_contract(const ZelkComponent_ptr self, node_ptr id);
Olist_ptr ZelkComponent_get_param_contracts(const ZelkComponent_ptr self);
hash_ptr ZelkComponent_get_param_contract_assoc(const ZelkComponent_ptr self);
void ZelkComponent_add_instantiated_param_contract(ZelkComponent_ptr self, node_ptr id);
bool ZelkComponent_is_param_contract_instantiated(const ZelkComponent_ptr self, node_ptr id);
void ZelkComponent_add_param_refinedby(ZelkComponent_ptr self, node_ptr contract_id, Set_t set);
void ZelkComponent_update_param_refinedby(ZelkComponent_ptr self, node_ptr contract_id, Set_t set);
void ZelkComponent_remove_param_refinedby(ZelkComponent_ptr self, node_ptr contract_id);
// Takes the contract id, whereas the plain counterpart takes the contract object. The map behind
// it uses the normalized id as key.
Set_t ZelkComponent_get_param_contract_refinement(const ZelkComponent_ptr self, node_ptr contract_id);
bool ZelkComponent_is_param_contract_refined(const ZelkComponent_ptr self, node_ptr contract_id);
hash_ptr ZelkComponent_get_param_refine_assoc(const ZelkComponent_ptr self);
void ZelkComponent_set_param_refine_assoc(ZelkComponent_ptr self, hash_ptr map);
void ZelkComponent_add_instantiated_param_refinedby(ZelkComponent_ptr self, node_ptr clause);
bool ZelkComponent_is_param_refinedby_instantiated(const ZelkComponent_ptr self, node_ptr clause);
void ZelkComponent_add_parameter_assumption(ZelkComponent_ptr self, node_ptr formula);
Olist_ptr ZelkComponent_get_parameter_assumptions(const ZelkComponent_ptr self);
// Gives the list of assumptions as one formula. For assumptions n > 0 and n < 5 that is their
// conjunction, n > 0 & n < 5.
node_ptr ZelkComponent_get_joined_parameter_assumptions(const ZelkComponent_ptr self);
void ZelkComponent_update_parameter_assumptions(ZelkComponent_ptr self);
void ZelkComponent_add_arch_parameter(ZelkComponent_ptr self, node_ptr name, node_ptr value);
void ZelkComponent_add_arch_parameters(ZelkComponent_ptr self, hash_ptr map);
// The same name and value pairs can arrive singly, in a map or, here, as a cons list. All of them
// end up under normalized names, so two spellings with the same normalized form share one entry.
void ZelkComponent_add_arch_parameters_from_cons(ZelkComponent_ptr self, node_ptr list);
node_ptr ZelkComponent_get_arch_parameter_value(const ZelkComponent_ptr self, node_ptr name);
hash_ptr ZelkComponent_get_arch_parameter_assoc(const ZelkComponent_ptr self);
bool ZelkComponent_contains_used_parameters(const ZelkComponent_ptr self);

/* Text */
void ZelkComponent_print(const ZelkComponent_ptr self, FILE* out);
char* ZelkComponent_get_contract_ids_as_string(const ZelkComponent_ptr self);
char* ZelkComponent_get_ltlspec_ids_as_string(const ZelkComponent_ptr self);
char* ZelkComponent_get_contract_and_ltlspec_ids_as_string(const ZelkComponent_ptr self);

// Whether the SMT IC3 engine supports the theory of the component's symbols.
bool ZelkComponent_is_language_supported_by_ic3_smt(const ZelkComponent_ptr self);
// Turns the CONSTRAINT into behaviour: the variables, definitions and
// INIT, TRANS, INVAR and fairness constraints of its LTL tableau; the
// constraint becomes TRUE.
void ZelkComponent_constraint2behaviour(ZelkComponent_ptr self);

typedef struct Hreltl_TAG* Hreltl_ptr;
// Declares the interface symbols (ports, parameters, defines) in the
// problem, under `instance` when one is given. Returns true.
bool ZelkComponent_add_symbols_to_hreltl(ZelkComponent_ptr self, Hreltl_ptr problem, node_ptr instance);
// Removes from the problem's variables every left side of a connection.
void ZelkComponent_remove_connected_vars_from_hreltl(ZelkComponent_ptr self, Hreltl_ptr problem);

// The module instance name of a component: its name.
node_ptr ZelkImplementation_get_module_instance_name(TarvoEnv_ptr env, ZelkComponent_ptr component);

// Whether the name is an input variable (an event) of the component, resp.
// a boolean state variable.
bool ZelkEvent_is_symbol_event(ZelkComponent_ptr component, node_ptr name);
bool ZelkEvent_is_port_boolean(ZelkComponent_ptr component, node_ptr name);
// Whether the component declares a validation property of that name.
bool ZelkSyntacticCheck_is_validation_prop_declared(ZelkComponent_ptr component, const char* text);
