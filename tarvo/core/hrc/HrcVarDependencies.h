// The variables, defines and parameters (formal and actual) an instance of
// a hierarchy depends on. A plain record, not an object.
#pragma once

#include "tarvo/core/node/Set.h"

typedef struct HrcVarDependencies_TAG* HrcVarDependencies_ptr;

HrcVarDependencies_ptr HrcVarDependencies_create(NodeMgr_ptr nodes);
void HrcVarDependencies_destroy(HrcVarDependencies_ptr self);
void HrcVarDependencies_add_variable(HrcVarDependencies_ptr self, node_ptr variable);
void HrcVarDependencies_add_define(HrcVarDependencies_ptr self, node_ptr define);
// The shared form of the formal goes to the formal set, the actual to the
// actual set.
void HrcVarDependencies_add_parameter(HrcVarDependencies_ptr self, node_ptr formal,
                                      node_ptr actual);
Set_t HrcVarDependencies_get_variables_set(HrcVarDependencies_ptr self);
Set_t HrcVarDependencies_get_defines_set(HrcVarDependencies_ptr self);
Set_t HrcVarDependencies_get_formal_par_set(HrcVarDependencies_ptr self);
Set_t HrcVarDependencies_get_actual_par_set(HrcVarDependencies_ptr self);
NodeMgr_ptr HrcVarDependencies_get_node_manager(HrcVarDependencies_ptr self);
bool HrcVarDependencies_has_formal_parameter(HrcVarDependencies_ptr self, node_ptr name);
