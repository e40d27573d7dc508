// Dependency record of a hierarchy instance: four sets over one node manager.
#include "tarvo/core/hrc/HrcVarDependencies.h"

#include "tarvo/core/utils/node.h"

// Collects what a hierarchy instance depends on in four sets, which start empty, grow through the
// add calls and are released together with the record. The node manager is borrowed and serves to
// bring formal parameter names to their shared form, both when they are added and when they are
// looked up.
struct HrcVarDependencies_TAG {
  NodeMgr_ptr nodes;
  Set_t variables;
  Set_t defines;
  Set_t formal_parameters;
  Set_t actual_parameters;
};

HrcVarDependencies_ptr HrcVarDependencies_create(NodeMgr_ptr nodes) {
  return new HrcVarDependencies_TAG{nodes, Set_MakeEmpty(), Set_MakeEmpty(), Set_MakeEmpty(),
                                    Set_MakeEmpty()};
}

void HrcVarDependencies_destroy(HrcVarDependencies_ptr self) {
  // Releases the four sets but leaves the node manager alone.
  Set_ReleaseSet(self->variables);
  Set_ReleaseSet(self->defines);
  Set_ReleaseSet(self->formal_parameters);
  Set_ReleaseSet(self->actual_parameters);
  delete self;
}

void HrcVarDependencies_add_variable(HrcVarDependencies_ptr self, node_ptr variable) {
  // The handle returned is stored back, so one fetched before an addition need not be the one held
  // after it.
  self->variables = Set_AddMember(self->variables, variable);
}

void HrcVarDependencies_add_define(HrcVarDependencies_ptr self, node_ptr define) {
  self->defines = Set_AddMember(self->defines, define);
}

void HrcVarDependencies_add_parameter(HrcVarDependencies_ptr self, node_ptr formal,
                                      node_ptr actual) {
  // Membership works on shared nodes, so the lookup converts its argument the same way; the actual
  // is stored as given. Which actual belongs to which formal is not recorded.
  self->formal_parameters =
      Set_AddMember(self->formal_parameters, NodeMgr_find_atom(self->nodes, formal));
  self->actual_parameters = Set_AddMember(self->actual_parameters, actual);
}

Set_t HrcVarDependencies_get_variables_set(HrcVarDependencies_ptr self) { return self->variables; }
Set_t HrcVarDependencies_get_defines_set(HrcVarDependencies_ptr self) { return self->defines; }
Set_t HrcVarDependencies_get_formal_par_set(HrcVarDependencies_ptr self) {
  return self->formal_parameters;
}
Set_t HrcVarDependencies_get_actual_par_set(HrcVarDependencies_ptr self) {
  return self->actual_parameters;
}
NodeMgr_ptr HrcVarDependencies_get_node_manager(HrcVarDependencies_ptr self) { return self->nodes; }

bool HrcVarDependencies_has_formal_parameter(HrcVarDependencies_ptr self, node_ptr name) {
  return Set_IsMember(self->formal_parameters, NodeMgr_find_atom(self->nodes, name));
}
