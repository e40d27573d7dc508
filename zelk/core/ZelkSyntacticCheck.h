// Static checks of compiled contract specifications: single declarations,
// the component tree under the system, synchronous versus asynchronous use
// of component types, declaration of every referenced symbol, refinements
// and validation-property references, connection directions, single
// definition and circularity of connections, events, the time model, and
// the declarations of parametric architectures.
//
// An error prints its message and leaves through the error manager (the
// compilation's recovery point); a warning goes through
// Zelk_warning_or_error_message and so follows the warning options.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct st_table* hash_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;

// Error when the normalized left child of `node` is a key of `table`.
void ZelkSyntacticCheck_check_for_double_definition(TarvoEnv_ptr env, hash_ptr table, node_ptr node);
void ZelkSyntacticCheck_check_for_double_definition_inst_contract(TarvoEnv_ptr env, hash_ptr table, node_ptr name);

void ZelkSyntacticCheck_check_tree_of_components(ZelkSpec_ptr spec);
void ZelkSyntacticCheck_check_tree_of_param_components(ZelkSpec_ptr spec);
void ZelkSyntacticCheck_check_sync_async_refinement(ZelkSpec_ptr spec);
void ZelkSyntacticCheck_check_declarations(ZelkSpec_ptr spec);
// Contracts of a component in an asynchronous refinement must not mention
// its stutter variable.
void ZelkSyntacticCheck_check_for_stutter_var(ZelkComponent_ptr component);
void ZelkSyntacticCheck_check_local_var_decls(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr expr);
void ZelkSyntacticCheck_check_refinement_var_decls(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr expr);
bool ZelkSyntacticCheck_is_contract_defined(ZelkComponent_ptr component, node_ptr name);
void ZelkSyntacticCheck_check_refinedby_symbol(ZelkComponent_ptr component, node_ptr name);
void ZelkSyntacticCheck_check_refinedby_decl(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr name);
void ZelkSyntacticCheck_check_property(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr expr,
                                       node_ptr property, bool allow_declared);
bool ZelkSyntacticCheck_is_prop_ltlspec(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr name);
void ZelkSyntacticCheck_check_noncontinuous_annotation(ZelkSpec_ptr spec, node_ptr declaration);
bool ZelkSyntacticCheck_check_symbol_comp_instance(ZelkComponent_ptr component, node_ptr symbol);
bool ZelkSyntacticCheck_contains_subcomponent_symbols(ZelkComponent_ptr component, node_ptr expr);
bool ZelkSyntacticCheck_contains_subsubcomponent_symbols(ZelkComponent_ptr component, node_ptr expr);

void ZelkSyntacticCheck_connection_direction(ZelkSpec_ptr spec);
// The direction rules on parametric connections and on connections with
// iterated formulas, seeing parametric SUBs and ports.
void ZelkSyntacticCheck_param_connection_direction(ZelkSpec_ptr spec);
void ZelkSyntacticCheck_connection(ZelkSpec_ptr spec);
void ZelkSyntacticCheck_event_type(ZelkSpec_ptr spec);
void ZelkSyntacticCheck_check_time_interpretation(ZelkSpec_ptr spec);

void ZelkSyntacticCheck_check_param_declarations(ZelkSpec_ptr spec);
void ZelkSyntacticCheck_check_param_assumptions(ZelkSpec_ptr spec, ZelkComponent_ptr component);
// Parameter values read from a file (the CONS list of assignments the
// reader builds) against the parameters they name, from the system down.
void ZelkSyntacticCheck_param_file_instantiation(ZelkSpec_ptr spec, node_ptr assignments);
