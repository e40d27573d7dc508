// Refinement checks of parametric architectures: the obligations of every
// refined contract (plain contracts and families of parametric contracts,
// refined by plain and by parametric REFINEDBY items) are decided for every
// parameter configuration of the component, and each obligation ends with
// two parameter regions: the valid one (the configurations where it holds)
// and the invalid one (where it fails).
//
// A component's configurations are the assignments of its own parameters
// and of its sub-instances' that satisfy every parameter assumption, found
// as for automatic instantiation (integer parameters get the values the SMT
// solver finds for their assumptions).
//
// Two routes decide the obligations on the configurations:
// - each obligation is built by the parametric obligation builder and
//   checked over the component's largest-size instance, the parameters
//   being frozen variables (ZelkParamRefinement.h);
// - for what that rewrite does not cover, the component is instantiated for
//   each configuration, and an obligation of the parametric component holds
//   for the configuration when every plain obligation it became holds.
// In the first, each check is restricted to the configurations still
// open; a violation's trace settles the configurations it violates (checked
// on the trace, ZelkGetParamRegion.h, or else the one its first state
// fixes), which are taken out, and the check is asked again until no
// violation is left.
// The regions are exact on the admissible configurations: each is a
// disjunction of conjunctions of parameter values, from which the values
// that do not matter have been dropped. A parameter without assumptions
// that no structure depends on is no architecture parameter: it stays a
// frozen variable, and the obligations must hold for each of its values.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "zelk/core/ParamCheckRefinementResult.h"
#include "zelk/core/param/ZelkParamRefinement.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkOutputMgr_TAG* ZelkOutputMgr_ptr;
typedef struct CheckParamRefinementDumper_TAG* CheckParamRefinementDumper_ptr;
typedef struct ZelkInstantiator_TAG* ZelkInstantiator_ptr;
typedef struct ZelkAssignmentsCollector_TAG* ZelkAssignmentsCollector_ptr;

typedef struct ParamRefinementChecker_TAG* ParamRefinementChecker_ptr;

// The checker of the instantiator's specification: the partially compiled
// (parametric) one, or a built plain one (`built`); neither is owned. The
// checker starts with `result` (none: a result of its own, destroyed with
// it). It owns `collector` (over the instantiator, required), which gives
// the components' parameter assignments in the preparation and is destroyed
// at its end.
ParamRefinementChecker_ptr ParamRefinementChecker_create(ZelkInstantiator_ptr instantiator,
                                                         ZelkAssignmentsCollector_ptr collector, bool built,
                                                         ParamCheckRefinementResult_ptr result);
ZelkInstantiator_ptr ParamRefinementChecker_get_instantiator(const ParamRefinementChecker_ptr self);
void ParamRefinementChecker_destroy(ParamRefinementChecker_ptr self);
void ParamRefinementChecker_set_algorithm(ParamRefinementChecker_ptr self, int algorithm);
void ParamRefinementChecker_set_alg_bound(ParamRefinementChecker_ptr self, int bound);
void ParamRefinementChecker_set_assign_bound(ParamRefinementChecker_ptr self, int bound);
void ParamRefinementChecker_set_summarize(ParamRefinementChecker_ptr self);
void ParamRefinementChecker_unset_summarize(ParamRefinementChecker_ptr self);
bool ParamRefinementChecker_get_summarize(const ParamRefinementChecker_ptr self);
int ParamRefinementChecker_get_algorithm(const ParamRefinementChecker_ptr self);
int ParamRefinementChecker_get_alg_bound(const ParamRefinementChecker_ptr self);
int ParamRefinementChecker_get_assign_bound(const ParamRefinementChecker_ptr self);
// A handle stored for the caller (not owned, not used by the checks).
void ParamRefinementChecker_set_manager(ParamRefinementChecker_ptr self, ZelkOutputMgr_ptr manager);
ZelkOutputMgr_ptr ParamRefinementChecker_get_manager(const ParamRefinementChecker_ptr self);
// The dumper the results are printed through, over the output manager (not
// owned); to be set before any walk.
CheckParamRefinementDumper_ptr ParamRefinementChecker_get_dumper(const ParamRefinementChecker_ptr self);
void ParamRefinementChecker_set_dumper(ParamRefinementChecker_ptr self, CheckParamRefinementDumper_ptr dumper);
// The result the checks are stored in (not owned).
ParamCheckRefinementResult_ptr ParamRefinementChecker_get_result(const ParamRefinementChecker_ptr self);
void ParamRefinementChecker_set_result(ParamRefinementChecker_ptr self, ParamCheckRefinementResult_ptr result);

// The contracts of a component that the parametric check considers: its
// plain contracts and its parametric contract families.
bool ParamRefinementChecker_has_contract(ZelkComponent_ptr component, node_ptr id, bool* parametric);
// Whether the contract is refined (by plain or parametric items).
bool ParamRefinementChecker_is_refined(ZelkComponent_ptr component, node_ptr id);
bool ParamRefinementChecker_any_refinement(ZelkSpec_ptr spec);

// The walks; each opens and closes the result document (text summary at
// the end). Errors leave through the error manager.
// Collects the configurations of the system component and of every type
// below it, with their messages; the checks come after it.
void ParamRefinementChecker_prepare(ParamRefinementChecker_ptr self);
// What the preparation found for a component type (by name; empty before
// the preparation or for another name): the names its parameter
// assignments give a value, and for each numeric parameter the smallest and
// the largest value, in the order the names first occur.
typedef ZelkParamBound ParamRefinementBound;
std::vector<ParamRefinementBound> ParamRefinementChecker_get_bounds(const ParamRefinementChecker_ptr self,
                                                                    node_ptr component);
std::vector<node_ptr> ParamRefinementChecker_get_param_names(const ParamRefinementChecker_ptr self, node_ptr component);
void ParamRefinementChecker_check_specification(ParamRefinementChecker_ptr self);
void ParamRefinementChecker_check_component_tree(ParamRefinementChecker_ptr self, ZelkComponent_ptr component);
void ParamRefinementChecker_check_component_single(ParamRefinementChecker_ptr self, ZelkComponent_ptr component);
// One plain contract of the component (nothing for another name).
void ParamRefinementChecker_check_contract(ParamRefinementChecker_ptr self, ZelkComponent_ptr component,
                                          node_ptr contract);
// One parametric contract family of the component (nothing for another
// name).
void ParamRefinementChecker_check_param_contract(ParamRefinementChecker_ptr self, ZelkComponent_ptr component,
                                                node_ptr contract);
// Prints the stored results of the whole tree again, without checking.
void ParamRefinementChecker_dump_result(ParamRefinementChecker_ptr self);
