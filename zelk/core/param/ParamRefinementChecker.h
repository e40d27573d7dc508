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
// Three routes decide the obligations on the configurations:
// - when the parameters are only read by formulas (no array of
//   sub-components, parametric port, connection, contract family or
//   REFINEDBY clause depends on them), each obligation is one check of the
//   component's refinement problem with the parameters as frozen variables;
// - when structure depends on them, the same over the component's
//   largest-size instance, with the obligations rewritten for it
//   (ZelkParamRefinement.h);
// - for what that rewrite does not cover, the component is instantiated for
//   each configuration, and an obligation of the parametric component holds
//   for the configuration when every plain obligation it became holds.
// In the first two, each check is restricted to the configurations still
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

#include "zelk/core/prop/ZelkCheckQuestion.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkOutputMgr_TAG* ZelkOutputMgr_ptr;

// The outcome of one obligation (verdict values of the refinement results:
// 4 OK, 2 BOUND OK, 1 UNKNOWN, 3 NOT OK).
struct ParamCrrSingleResult {
  node_ptr contract_name = nullptr;  // the contract (implementation) or the refining item (environment)
  int proof_type = 1;
  int value = 1;
  int trace_index = -1;
  node_ptr valid_region = nullptr;
  node_ptr invalid_region = nullptr;
  bool bound_only = false;  // no violation was found, within the bound for some configuration
};
typedef ParamCrrSingleResult* ParamCrrSingleResult_ptr;

// The single result's value from a verdict index 1-5 (1 OK, 2 BOUND OK,
// 3 UNKNOWN, 4 none, 5 NOT OK).
int ParamCrrSingleResult_value_of_verdict_index(int index);
// True when the obligation holds everywhere (valid region TRUE or invalid
// region FALSE) without a bound, resp. within the bound.
bool ParamCrrSingleResult_is_valid(const ParamCrrSingleResult* self);
bool ParamCrrSingleResult_is_bound_ok(const ParamCrrSingleResult* self);
// No violation was found, within the bound for some configuration.
bool ParamCrrSingleResult_valid_region_is_bound_ok(const ParamCrrSingleResult* self);
node_ptr ParamCrrSingleResult_get_valid_param_region(const ParamCrrSingleResult* self);
void ParamCrrSingleResult_set_valid_param_region(ParamCrrSingleResult* self, node_ptr region);
node_ptr ParamCrrSingleResult_get_invalid_param_region(const ParamCrrSingleResult* self);
void ParamCrrSingleResult_set_invalid_param_region(ParamCrrSingleResult* self, node_ptr region);

typedef struct ParamCheckRefinementResult_TAG ParamCheckRefinementResult;
typedef ParamCheckRefinementResult* ParamCheckRefinementResult_ptr;
struct ParamCheckRefinementResult_TAG {
  TarvoEnv_ptr env;
  std::string source;  // the specification file the results belong to
  ZelkSpec_ptr spec = nullptr;  // the partially compiled specification read from it (owned)
  // (component, contract, refining item or none) -> result
  std::map<std::tuple<node_ptr, node_ptr, node_ptr>, ParamCrrSingleResult> results;
  std::set<std::pair<node_ptr, node_ptr>> checked;  // (component, contract)
  std::set<std::pair<node_ptr, node_ptr>> refined;  // every refined (component, contract) of the specification
  int summary = 1;  // summary code of the last run (1 everything OK ... 5 some failed)
  ZelkCheckQuestion question;  // engine, bounds and options the results were found with
};

ParamCheckRefinementResult_ptr ParamCheckRefinementResult_create(TarvoEnv_ptr env, const char* source);
void ParamCheckRefinementResult_destroy(ParamCheckRefinementResult_ptr self);
ParamCrrSingleResult_ptr ParamCheckRefinementResult_get_single_result(ParamCheckRefinementResult_ptr self,
                                                                       node_ptr component, node_ptr contract,
                                                                       node_ptr item);
// Stores the result of one obligation (item none: the implementation
// obligation), replacing an earlier one.
void ParamCheckRefinementResult_add_result(ParamCheckRefinementResult_ptr self, node_ptr component, node_ptr contract,
                                           node_ptr item, const ParamCrrSingleResult& result);
// Makes and stores the result of one obligation: the contract names the
// implementation obligation (proof type 1), the item the environment one;
// the value comes from the verdict index (see
// ParamCrrSingleResult_value_of_verdict_index); no trace.
void ParamCheckRefinementResult_add_value(ParamCheckRefinementResult_ptr self, node_ptr component, node_ptr contract,
                                          node_ptr item, node_ptr valid_region, node_ptr invalid_region,
                                          int proof_type, int verdict_index, bool bound_only);
// Every refined contract of the specification has been checked.
bool ParamCheckRefinementResult_is_complete(const ParamCheckRefinementResult_ptr self);

typedef struct ParamRefinementChecker_TAG* ParamRefinementChecker_ptr;

// `spec` is the partially compiled (parametric) specification, or a built
// plain one (`built`); not owned.
ParamRefinementChecker_ptr ParamRefinementChecker_create(ZelkSpec_ptr spec, bool built,
                                                         ParamCheckRefinementResult_ptr result);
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
// The output manager the results are written through (not owned).
void ParamRefinementChecker_set_manager(ParamRefinementChecker_ptr self, ZelkOutputMgr_ptr output);
ZelkOutputMgr_ptr ParamRefinementChecker_get_manager(const ParamRefinementChecker_ptr self);
// The result the checks are stored in (not owned).
ParamCheckRefinementResult_ptr ParamRefinementChecker_get_result(const ParamRefinementChecker_ptr self);
void ParamRefinementChecker_set_result(ParamRefinementChecker_ptr self, ParamCheckRefinementResult_ptr result);

// The contracts of a component that the parametric check considers: its
// plain contracts and its parametric contract families.
bool ParamRefinementChecker_has_contract(ZelkComponent_ptr component, node_ptr id, bool* parametric);
// Whether the contract is refined (by plain or parametric items).
bool ParamRefinementChecker_is_refined(ZelkComponent_ptr component, node_ptr id);
bool ParamRefinementChecker_any_refinement(ZelkSpec_ptr spec);

// Leaves through the error manager, with the reason, when the parameters of
// the (partially compiled) specification cannot be enumerated: a parameter
// of an infinite type needs the SMT solver. Done before the engine is
// chosen, since the parameters are no variables of the checked models.
void ParamRefinementChecker_check_parameter_domains(ZelkSpec_ptr spec);

// The walks; each opens and closes the result document (text summary at
// the end). Errors leave through the error manager.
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
