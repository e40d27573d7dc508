// Instantiation of parametric architectures: the architecture parameters of
// every component type (parameters that size arrays of ports and SUBs,
// bound iterations or guard parametric items), their values from a
// parameter assignment (full instance paths: n, s.m, s[2].m) and from the
// constant connections of the parent, and the rewriting of each component
// instance under its values into plain items. One component type is made
// per distinct configuration of a parametric type (T, T_1, T_2, ...).
//
//   create(spec, assignments) -> instantiate -> check -> set_zelk_spec(null) -> destroy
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

typedef struct ZelkInstantiator_TAG* ZelkInstantiator_ptr;

// `assignments` is the CONS list of parameter-assignment nodes the reader
// builds (or none); the spec is owned until detached. When the assignments
// are refused (an error unwinds the call), the spec stays the caller's.
ZelkInstantiator_ptr ZelkInstantiator_create(ZelkSpec_ptr spec, node_ptr assignments);
void ZelkInstantiator_destroy(ZelkInstantiator_ptr self);
ZelkSpec_ptr ZelkInstantiator_get_zelk_spec(const ZelkInstantiator_ptr self);
void ZelkInstantiator_set_zelk_spec(ZelkInstantiator_ptr self, ZelkSpec_ptr spec);
// Collects the architecture parameters and rewrites every instance under its
// values. Errors leave through the error manager.
void ZelkInstantiator_instantiate(ZelkInstantiator_ptr self);
// After instantiation: the error when an architecture parameter has no value
// (the list of them is printed as warnings first).
void ZelkInstantiator_check_param_instantiations(ZelkInstantiator_ptr self);
// The architecture parameters of a component type (atoms), or none.
Set_t ZelkInstantiator_get_component_arch_parameters(const ZelkInstantiator_ptr self, ZelkComponent_ptr c);
// The parameters without value, as DOT(component name, parameter); the
// caller releases the set.
Set_t ZelkInstantiator_get_non_instantiated_parameters(const ZelkInstantiator_ptr self);

// Create and instantiate in one step; the caller detaches the spec
// (ZelkInstantiator_set_zelk_spec with none) before destroying the
// instantiator when it keeps the spec.
ZelkInstantiator_ptr Zelk_Instantiate(ZelkSpec_ptr spec, node_ptr assignments);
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
// The assignment list given at creation.
node_ptr ZelkInstantiator_get_values_list(const ZelkInstantiator_ptr self);
// Names given a value by the assignment that no instance took, in name
// order.
std::vector<node_ptr> ZelkInstantiator_get_unused_params(const ZelkInstantiator_ptr self);
// After instantiation: the architecture parameters of the instances that
// still have no value, by full instance name (system first, then the SUBs
// in order); parameters a parent sets through a connection are left out.
std::vector<node_ptr> ZelkInstantiator_get_required_params(const ZelkInstantiator_ptr self);
// The same names separated by ", "; with `keep_ranges` consecutive array
// elements of one parameter are written as one range (s[0..3].n).
void ZelkGetRequiredArchParams_print_not_found_parameters(ZelkInstantiator_ptr self, FILE* out, bool keep_ranges);
// After instantiation, every architecture parameter must have a value.
void ZelkSyntacticCheck_check_param_instantiations(ZelkInstantiator_ptr self);
