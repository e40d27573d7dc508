// A contract specification: the table of component types, the system
// component, the time-model and language-feature flags with the engine
// decisions derived from them, the registry of stored traces, and lookups
// that follow instance names down the component hierarchy.
#pragma once

#include <cstdio>
#include <unordered_set>

#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/st.h"

struct node;
typedef struct node* node_ptr;
typedef st_table* hash_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Set_TAG* Set_t;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;
typedef struct ZelkOperation* ZelkOperation_ptr;
typedef struct ZelkValidationProp_TAG* ZelkValidationProp_ptr;

// Check categories of the trace registry.
enum { ZELK_CHECK_VALIDATION = 1, ZELK_CHECK_REFINEMENT = 2, ZELK_CHECK_IMPLEMENTATION = 3, ZELK_CHECK_CONSISTENCY = 4 };

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
struct ZelkSpec_TAG : EnvObject_TAG {
  ZelkComponent_ptr system;
  hash_ptr components;  // normalized type name -> component (owned)
  Olist_ptr component_list;
  hash_ptr constants;       // constant atom -> constant marker node
  hash_ptr trace_registry;  // trace number atom -> Pair(component, category)
  bool synchronous;
  bool has_der;
  bool has_continuous;
  bool has_noncontinuous;
  bool has_event_clock_op;
  bool has_at_op;
  bool has_timed_op;
  bool has_within_op;
  bool has_clock_var;
  bool has_urgent;
  bool language_requires_parvend;
  bool required_discrete_time;
  bool required_hybrid_time;
  bool required_timed;
  node_ptr time_port;
  // While a check runs obligation after obligation on a specification it
  // does not change (held > 0), the first clean check of the connection
  // directions stands for the others (directions_clean).
  int connections_held;
  bool directions_clean;
};
#define ZELK_SPEC(x) ((ZelkSpec_ptr)(x))

ZelkSpec_ptr ZelkSpec_create(TarvoEnv_ptr env);
void ZelkSpec_destroy(ZelkSpec_ptr self);
// Run when a specification goes, before its components do, with those
// components: the property database drops their properties. Set by the
// property package when it starts (ZelkPropPkg_init); until then no
// database holds a property to drop.
typedef void (*ZelkSpecComponentsRelease)(TarvoEnv_ptr env, const std::unordered_set<const void*>& components);
void ZelkSpec_set_components_release(ZelkSpecComponentsRelease release);
ZelkSpec_ptr ZelkSpec_copy(const ZelkSpec_ptr self);
void ZelkSpec_normalize(ZelkSpec_ptr self);
void ZelkSpec_add_component(ZelkSpec_ptr self, ZelkComponent_ptr component);
void ZelkSpec_remove_component(ZelkSpec_ptr self, ZelkComponent_ptr component);
// Puts `by` in the place of `component` in the list, under `by`'s name;
// `component` is no longer held by the specification.
void ZelkSpec_replace_component(ZelkSpec_ptr self, ZelkComponent_ptr component, ZelkComponent_ptr by);
ZelkComponent_ptr ZelkSpec_get_component(const ZelkSpec_ptr self, node_ptr type_name);
ZelkComponent_ptr ZelkSpec_get_system(const ZelkSpec_ptr self);
ZelkComponent_ptr ZelkSpec_get_system_component(const ZelkSpec_ptr self);
void ZelkSpec_set_system(ZelkSpec_ptr self, ZelkComponent_ptr component);
bool ZelkSpec_is_component_system(const ZelkSpec_ptr self, ZelkComponent_ptr component);
hash_ptr ZelkSpec_get_component_assoc(const ZelkSpec_ptr self);
void ZelkSpec_set_component_assoc(ZelkSpec_ptr self, hash_ptr map);
Olist_ptr ZelkSpec_get_component_list(const ZelkSpec_ptr self);
int ZelkSpec_get_size(const ZelkSpec_ptr self);
bool ZelkSpec_is_refined(const ZelkSpec_ptr self);
hash_ptr ZelkSpec_get_simple_symb_table(const ZelkSpec_ptr self);
void ZelkSpec_set_simple_symb_table(ZelkSpec_ptr self, hash_ptr map);
node_ptr ZelkSpec_get_time_port(const ZelkSpec_ptr self);
void ZelkSpec_set_time_port(ZelkSpec_ptr self, node_ptr port);
// Opens and closes a span in which the specification's components,
// connections and ports do not change; spans nest. Within one, a clean
// check of the connection directions is remembered until the outermost
// span closes.
void ZelkSpec_hold_connections(ZelkSpec_ptr self);
void ZelkSpec_release_connections(ZelkSpec_ptr self);
bool ZelkSpec_connection_directions_known_clean(const ZelkSpec_ptr self);
void ZelkSpec_set_connection_directions_clean(ZelkSpec_ptr self);

typedef struct ZelkSpecIter_TAG ZelkSpecIter;
typedef ZelkSpecIter* ZelkSpecIter_ptr;
ZelkSpecIter_ptr ZelkSpecIter_create(ZelkSpec_ptr spec, int mode);
bool ZelkSpecIter_is_end(ZelkSpecIter_ptr self);
void ZelkSpecIter_next(ZelkSpecIter_ptr self);
ZelkComponent_ptr ZelkSpecIter_get_element(ZelkSpecIter_ptr self);
void ZelkSpecIter_destroy(ZelkSpecIter_ptr self);

bool ZelkSpec_any_component_has_contract_refinement(const ZelkSpec_ptr self);
bool ZelkSpec_contain_validation_props(const ZelkSpec_ptr self);
ZelkValidationProp_ptr ZelkSpec_get_first_validation_prop(const ZelkSpec_ptr self, const char* name);
Olist_ptr ZelkSpec_get_comps_validation_prop(const ZelkSpec_ptr self, node_ptr name);
bool ZelkSpec_is_language_supported_by_ic3_smt(const ZelkSpec_ptr self);

// Language flags of the specification: a getter, a setter (to true) and an
// unsetter each.
bool ZelkSpec_is_synchronous(const ZelkSpec_ptr self);
void ZelkSpec_set_synchronous(ZelkSpec_ptr self);
void ZelkSpec_unset_synchronous(ZelkSpec_ptr self);
bool ZelkSpec_is_there_der(const ZelkSpec_ptr self);
void ZelkSpec_set_is_there_der(ZelkSpec_ptr self);
void ZelkSpec_unset_is_there_der(ZelkSpec_ptr self);
bool ZelkSpec_is_there_continuous(const ZelkSpec_ptr self);
void ZelkSpec_set_is_there_continuous(ZelkSpec_ptr self);
void ZelkSpec_unset_is_there_continuous(ZelkSpec_ptr self);
bool ZelkSpec_is_there_noncontinuous(const ZelkSpec_ptr self);
void ZelkSpec_set_is_there_noncontinuous(ZelkSpec_ptr self);
void ZelkSpec_unset_is_there_noncontinuous(ZelkSpec_ptr self);
bool ZelkSpec_is_there_event_clock_op(const ZelkSpec_ptr self);
void ZelkSpec_set_is_there_event_clock_op(ZelkSpec_ptr self);
void ZelkSpec_unset_is_there_event_clock_op(ZelkSpec_ptr self);
bool ZelkSpec_is_there_at_op(const ZelkSpec_ptr self);
void ZelkSpec_set_is_there_at_op(ZelkSpec_ptr self);
void ZelkSpec_unset_is_there_at_op(ZelkSpec_ptr self);
bool ZelkSpec_is_there_timed_op(const ZelkSpec_ptr self);
void ZelkSpec_set_is_there_timed_op(ZelkSpec_ptr self);
void ZelkSpec_unset_is_there_timed_op(ZelkSpec_ptr self);
bool ZelkSpec_is_there_within_op(const ZelkSpec_ptr self);
void ZelkSpec_set_is_there_within_op(ZelkSpec_ptr self);
void ZelkSpec_unset_is_there_within_op(ZelkSpec_ptr self);
bool ZelkSpec_is_there_clock_var(const ZelkSpec_ptr self);
void ZelkSpec_set_is_there_clock_var(ZelkSpec_ptr self);
void ZelkSpec_unset_is_there_clock_var(ZelkSpec_ptr self);
bool ZelkSpec_is_there_urgent(const ZelkSpec_ptr self);
void ZelkSpec_set_is_there_urgent(ZelkSpec_ptr self);
void ZelkSpec_unset_is_there_urgent(ZelkSpec_ptr self);
bool ZelkSpec_is_required_discrete_time(const ZelkSpec_ptr self);
void ZelkSpec_set_required_discrete_time(ZelkSpec_ptr self);
void ZelkSpec_unset_required_discrete_time(ZelkSpec_ptr self);
bool ZelkSpec_is_required_hybrid_time(const ZelkSpec_ptr self);
void ZelkSpec_set_required_hybrid_time(ZelkSpec_ptr self);
void ZelkSpec_unset_required_hybrid_time(ZelkSpec_ptr self);
bool ZelkSpec_is_required_timed(const ZelkSpec_ptr self);
void ZelkSpec_set_required_timed(ZelkSpec_ptr self);
void ZelkSpec_unset_required_timed(ZelkSpec_ptr self);
void zelk_spec_set_language_requires_parvend(ZelkSpec_ptr self);

bool ZelkSpec_is_interpretable_over_discrete_time(const ZelkSpec_ptr self);
bool ZelkSpec_is_interpretable_over_timed(const ZelkSpec_ptr self);
bool ZelkSpec_is_interpretable_over_hybrid_time(const ZelkSpec_ptr self);
bool ZelkSpec_is_parvend_required(const ZelkSpec_ptr self);
bool ZelkSpec_does_language_require_parvend(const ZelkSpec_ptr self);
bool ZelkSpec_is_bdd_algo_supported(const ZelkSpec_ptr self);
int ZelkSpec_get_default_algorithm(const ZelkSpec_ptr self);

void ZelkSpec_add_rel_trace_comp(ZelkSpec_ptr self, int trace, ZelkComponent_ptr component, int category);
ZelkComponent_ptr ZelkSpec_get_comp_info_from_trace(const ZelkSpec_ptr self, int trace);
int ZelkSpec_get_categ_check_from_trace(const ZelkSpec_ptr self, int trace);
const char* ZelkSpec_get_categ_from_trace_as_string(const ZelkSpec_ptr self, int trace);
bool ZelkSpec_is_interface_context(const ZelkSpec_ptr self, int trace);

ZelkComponent_ptr ZelkSpec_get_subcomponent(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr instance);
ZelkComponent_ptr ZelkSpec_get_param_subcomponent(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr instance);
ZelkComponent_ptr ZelkSpec_get_subsubcomponent_by_symbol(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr path);
ZelkContract_ptr ZelkSpec_get_component_subcontract(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr name);
Olist_ptr ZelkSpec_get_all_component_instances(const ZelkSpec_ptr self, ZelkComponent_ptr type);
ZelkOperation_ptr ZelkSpec_get_operation(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol);
ZelkOperation_ptr ZelkSpec_get_component_operation(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol);
bool ZelkSpec_is_symbol_operation(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol);
int ZelkSpec_get_var_direction(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol);
bool ZelkSpec_is_input_port(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol);
bool ZelkSpec_is_output_port(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol);
bool ZelkSpec_does_var_have_direction(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol);
int ZelkSpec_get_param_var_direction(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr name);
bool ZelkSpec_is_subcomponent_symbol(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol);
bool ZelkSpec_is_sub_subcomponent_symbol(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol);
bool ZelkSpec_is_refinement_symbol(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol);
bool ZelkSpec_is_subcomponent_symbol_no_st(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol);
bool ZelkSpec_is_sub_subcomponent_symbol_no_st(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol);
bool ZelkSpec_is_stutter_var(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr symbol);
node_ptr ZelkSpec_prefix_comp_vars(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr context, node_ptr expr);

/* Services over the whole specification */
int ZelkSpec_declare_refinement_vars(ZelkSpec_ptr self, bool tolerate_existing);
int ZelkSpec_declare_component_refinement_vars(ZelkSpec_ptr self, ZelkComponent_ptr c, bool tolerate_existing);
void ZelkSpec_declare_operation_connections(ZelkSpec_ptr self);
node_ptr ZelkSpec_construct_contract_name_prop(const ZelkSpec_ptr self, ZelkComponent_ptr c, ZelkContract_ptr k,
                                               bool assumption);
node_ptr ZelkSpec_construct_ltlspec_name_prop(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr assertion);
void ZelkSpec_print_info(const ZelkSpec_ptr self);

/* Text */
void ZelkSpec_print(const ZelkSpec_ptr self, FILE* out);
int ZelkSpec_print_model_tl_contracts_guarantee_conjucts_splitted(const ZelkSpec_ptr self);

/* Contract properties of a specification (in the environment's contract
   property database) */
int ZelkSpec_add_contract_property(ZelkSpec_ptr self, ZelkContract_ptr contract, ZelkComponent_ptr component);
int ZelkSpec_add_ltlspec_property(ZelkSpec_ptr self, node_ptr assertion, ZelkComponent_ptr component);
int ZelkSpec_add_validation_property(ZelkSpec_ptr self, ZelkValidationProp_ptr prop, node_ptr formula,
                                     ZelkComponent_ptr component, int category);
int ZelkSpec_add_trace_property(ZelkSpec_ptr self, const char* formula, ZelkComponent_ptr component);
void ZelkSpec_update_property(ZelkSpec_ptr self, node_ptr name, int status, int trace, bool arch_context);

// A copy of the specification in which every refined component has its
// CONSTRAINT turned into behaviour (the source is not changed).
ZelkSpec_ptr ZelkSpec_constraint2behaviour(const ZelkSpec_ptr self);

typedef struct Hreltl_TAG* Hreltl_ptr;
// A new HRELTL problem over the component's interface (and, with
// `with_subs`, its sub-components' interfaces, connected targets removed)
// asking for `formula`; the caller owns it.
Hreltl_ptr ZelkSpec_build_hybrid_reltl(ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr formula, bool with_subs);
// Declares every variable, define and function of the component's whole
// symbol table in the problem.
void ZelkSpec_add_symbols_to_hreltl_rec(ZelkSpec_ptr self, ZelkComponent_ptr c, Hreltl_ptr problem);
// The flat model of a component's refinement problem whose only LTL
// specification is `formula` (flattened in the component's module
// instance); the caller owns it and its symbol table.
FlatHierarchy_ptr ZelkSpec_build_flat_hierarchy(ZelkSpec_ptr self, ZelkComponent_ptr component, node_ptr formula);
// The formula flattened in the refinement problem of the component: the
// problem's declarations populate a fresh table, and the formula is read in
// the context of the problem's first instance (none when main has none).
// Errors end through the error manager.
node_ptr ZelkSpec_flatten_refinement_formula(ZelkSpec_ptr self, ZelkComponent_ptr component, node_ptr formula);
// Conjunction trees of a flat hierarchy's sections without their empty
// leaves (none when nothing is left).
void ZelkFlatHierarchy_drop_empty_sections(TarvoEnv_ptr env, FlatHierarchy_ptr fh);

// Adds to the set the component type of `component` and of every
// sub-component the context walks through.
void ZelkUtils_get_traversed_comptypes(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr context,
                                       Set_t* set);
