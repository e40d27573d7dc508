// Instantiation of parametric architectures: the architecture parameters of
// every component type (parameters that size arrays of ports and SUBs,
// bound iterations or guard parametric items), their values from a
// parameter assignment (full instance paths: n, s.m, s[2].m) and from the
// constant connections of the parent, and the rewriting of each component
// instance under its values into plain items. One component type is made
// per distinct configuration of a parametric type (T, T_1, T_2, ...).
//
//   create(spec, handler) -> preprocess_arch_parameters -> instantiate -> check
//     -> set_zelk_spec(null) -> destroy           (Zelk_Instantiate: the first three)
#pragma once

#include <cstdio>
#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct Set_TAG* Set_t;
typedef struct st_table* hash_ptr;
typedef struct ZelkParamFileHandler_TAG* ZelkParamFileHandler_ptr;

typedef struct ZelkInstantiator_TAG ZelkInstantiator;
typedef ZelkInstantiator* ZelkInstantiator_ptr;

// Takes the specification (owned until detached) and the handler of the
// values (owned; none: no values).
ZelkInstantiator_ptr ZelkInstantiator_create(ZelkSpec_ptr spec, ZelkParamFileHandler_ptr handler);
void ZelkInstantiator_destroy(ZelkInstantiator_ptr self);
ZelkSpec_ptr ZelkInstantiator_get_zelk_spec(const ZelkInstantiator_ptr self);
// Does not destroy the specification it replaces.
void ZelkInstantiator_set_zelk_spec(ZelkInstantiator_ptr self, ZelkSpec_ptr spec);
ZelkParamFileHandler_ptr ZelkInstantiator_get_param_file_handler(const ZelkInstantiator_ptr self);
// Destroys the handler it replaces.
void ZelkInstantiator_set_param_file_handler(ZelkInstantiator_ptr self, ZelkParamFileHandler_ptr handler);
// Hands the handler over to the caller and leaves none (until another is
// set).
ZelkParamFileHandler_ptr ZelkInstantiator_release_param_file_handler(ZelkInstantiator_ptr self);
// Forgets the types instantiated so far (the visited copies of the types, the
// configurations met and the counters of extra configurations), so that the
// next instantiation starts afresh on another specification; the components
// defined under an assignment stay cached.
void ZelkInstantiator_clear_configuration_maps(ZelkInstantiator_ptr self);
// Component type name -> Set of its architecture parameters.
hash_ptr ZelkInstantiator_get_arch_param_assoc(const ZelkInstantiator_ptr self);
// Components defined under one assignment: CONS(type name, canonical
// assignment) -> component, owned by the instantiator (destroyed with it)
// and kept across configurations.
hash_ptr ZelkInstantiator_get_partial_comp_cache(const ZelkInstantiator_ptr self);
bool ZelkInstantiator_is_fully_instantiated(const ZelkInstantiator_ptr self);
// The architecture parameters of every component type: those the
// parametric items read, and those of a parent that set a child's through
// connections.
void ZelkInstantiator_preprocess_arch_parameters(ZelkInstantiator_ptr self);
// Rewrites every instance from the system under its values. Errors leave
// through the error manager.
void ZelkInstantiator_instantiate(ZelkInstantiator_ptr self);
// The same from `component` of `spec`, `depth` levels down (-1: all).
void ZelkInstantiator_instantiate_component_levels(ZelkInstantiator_ptr self, ZelkSpec_ptr spec,
                                                   ZelkComponent_ptr component, int depth);
// The constant values the plain connections of a component give to the
// architecture parameters of its sub-instances: a new map from the
// instance (normalized) to a list of EQDEF(parameter, value); a value that
// is not constant marks the parameter not required in the handler.
hash_ptr ZelkInstantiator_get_params_value_from_connections(ZelkInstantiator_ptr self, ZelkComponent_ptr component);
// After instantiation: the error when an architecture parameter has no value
// (the list of them is printed as warnings first).
void ZelkInstantiator_check_param_instantiations(ZelkInstantiator_ptr self);
// The architecture parameters of a component type (atoms), or none.
Set_t ZelkInstantiator_get_component_arch_parameters(const ZelkInstantiator_ptr self, ZelkComponent_ptr c);
// The parameters without value, as DOT(component name, parameter); the
// caller releases the set.
Set_t ZelkInstantiator_get_non_instantiated_parameters(const ZelkInstantiator_ptr self);

// Whether a parameter assumption that the values make FALSE stops the
// definition of a component with an error (the default). A search over
// candidate values turns it off and tests the assumptions itself.
void ZelkInstantiator_set_check_assumptions(ZelkInstantiator_ptr self, bool check);

// Create, preprocess and instantiate in one step; the caller detaches the
// spec (ZelkInstantiator_set_zelk_spec with none) before destroying the
// instantiator when it keeps the spec.
ZelkInstantiator_ptr Zelk_Instantiate(ZelkSpec_ptr spec, ZelkParamFileHandler_ptr handler);

// The architecture parameters the parametric items of the specification
// read, as DOT(component type name, parameter); the caller releases the set.
// The component type `c` defined under `assignment` (a list of
// EQDEF(parameter, value); a name may carry an empty context):
// a copy of c in which every item the values decide is plain. The result
// stays in the instantiator's cache under (c's name, canonical assignment),
// so each pair is defined once; the caller copies it to have one of its
// own. c itself is not changed.
ZelkComponent_ptr ZelkParamCompDefiner_define_component(ZelkInstantiator_ptr self, ZelkComponent_ptr c,
                                                        node_ptr assignment);
Set_t ArchParameterCollector_collect(ZelkSpec_ptr spec);
hash_ptr ZelkArchParamHandler_get_arch_param_assoc(const ZelkInstantiator_ptr self);
void ZelkArchParamHandler_add_arch_parameters_from_collector(ZelkInstantiator_ptr self, Set_t found);
// Parameters of a parent that give a child's architecture parameter its
// value through a connection become architecture parameters of the parent.
void ZelkArchParamHandler_recognize_arch_parameters(ZelkInstantiator_ptr self);
bool ZelkArchParamHandler_is_an_arch_parameter(const ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr expr);
// The architecture parameters of a component (through the parametric type it
// was made from); shared, not to be released.
Set_t ZelkArchParamHandler_get_component_arch_parameters(const ZelkInstantiator_ptr self, ZelkComponent_ptr c);
bool ZelkArchParamHandler_is_component_parametric(const ZelkInstantiator_ptr self, ZelkComponent_ptr c);
Set_t ZelkArchParamHandler_get_non_instantiated_parameters(const ZelkInstantiator_ptr self);
// After instantiation, the plain contracts that one refinement clause of the
// system type stands for under its parameter values. `header` is the
// clause's contract as kept in the refinement tables: a plain contract name,
// or the header of a parametric clause (name with index variable, guard and
// bound). One entry per index value whose guard holds (the contract K[v]),
// or one entry for a plain name whose guard holds; each entry gives, for
// every item of `items` in order, the refining contracts it stands for
// under that index value (normalised names).
struct ZelkRefinementExpansion {
  node_ptr contract;
  std::vector<std::vector<node_ptr>> items;
};
std::vector<ZelkRefinementExpansion> ZelkInstantiator_expand_system_refinement(ZelkInstantiator_ptr self,
                                                                               node_ptr header,
                                                                               const std::vector<node_ptr>& items);
// After instantiation: the architecture parameters of the instances that
// still have no value, by full instance name (system first, then the SUBs
// in order); parameters a parent sets through a connection are left out.
std::vector<node_ptr> ZelkInstantiator_get_required_params(const ZelkInstantiator_ptr self);
// The same names separated by ", " (through the handler's not-found set);
// with `keep_ranges` consecutive array elements of one parameter are
// written as one range (s[0..3].n).
void ZelkGetRequiredArchParams_print_not_found_parameters(ZelkInstantiator_ptr self, FILE* out, bool keep_ranges);
// After instantiation, every architecture parameter must have a value.
void ZelkSyntacticCheck_check_param_instantiations(ZelkInstantiator_ptr self);
