// Parameter configurations of parametric architectures: the assignments of
// values to every architecture parameter of every instance that satisfy the
// parameter assumptions, and the instantiation of a specification once per
// configuration.
//
// Configurations are searched level by level: an instantiation under the
// values found so far tells which instances exist and which of their
// parameters still need a value; those take every value of their (finite)
// types, and the assumptions of every instance decide which complete
// assignments are configurations. Integer parameters take the values for
// which the SMT solver finds their component's parameter assumptions
// satisfiable (a parameter no assumption reads has infinitely many and is
// refused); real parameters are refused with a message, unless the caller
// keeps them symbolic (then they take no value, and the other parameters
// take the values for which some real values satisfy the assumptions).
#pragma once

#include <vector>

struct node;
typedef struct node* node_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkInstantiator_TAG* ZelkInstantiator_ptr;

// One configuration: (full parameter name, value) pairs.
typedef std::vector<std::pair<node_ptr, node_ptr>> ZelkAssignment;

// For every instance of the instantiated specification whose parameter
// assumptions are decided by its values: false at the first that fails
// (its component and assumption returned through the pointers when given).
bool ZelkAssignments_assumptions_hold(ZelkSpec_ptr spec, node_ptr* component, node_ptr* assumption);

// The configurations of the partially compiled specification extending the
// given values, at most `bound` of them (a warning when the bound cuts the
// search). Errors (a parameter of infinite type, an instantiation error)
// leave through the error manager.
// With `reals`, real parameters are given no value and their full names
// (normalised) are listed there. `cut` tells whether the bound stopped the
// search.
std::vector<ZelkAssignment> ZelkAssignments_collect(ZelkSpec_ptr spec, node_ptr values, int bound,
                                                    std::vector<node_ptr>* reals = nullptr, bool* cut = nullptr);

typedef void (*ZelkInstantiationCallback)(ZelkInstantiator_ptr inst, const char* prefix, int number);
// Instantiates a copy of the instantiator's specification for every
// configuration (numbered from 0) and calls the callback on it; "%d
// specifications were instantiated." at the end. No configuration is an
// error.
void ZelkInstantiator_instantiate_all_configs(ZelkInstantiator_ptr inst, const char* prefix,
                                              ZelkInstantiationCallback callback, int bound);
