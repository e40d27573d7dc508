// The results of a refinement check of a parametric architecture, kept in
// the command state between commands: for every obligation its verdict and
// its valid and invalid parameter regions.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/core/prop/ZelkCheckQuestion.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkInstantiator_TAG* ZelkInstantiator_ptr;

// The outcome of one obligation (verdict values of the refinement results:
// 4 OK, 2 BOUND OK, 1 UNKNOWN, 3 NOT OK).
struct ParamCrrSingleResult {
  // First, as the plain single result: the contract (implementation) or
  // the refining item (environment), the trace index, the proof type and
  // the verdict.
  CrrSingleResult base;
  node_ptr valid_region = nullptr;
  node_ptr invalid_region = nullptr;
  bool bound_only = false;  // no violation was found, within the bound for some configuration

  ParamCrrSingleResult() { crr_single_result_init(&base); }
  ParamCrrSingleResult(const ParamCrrSingleResult&) = default;
  ParamCrrSingleResult& operator=(const ParamCrrSingleResult&) = default;
  ~ParamCrrSingleResult() { crr_single_result_deinit(&base); }
};
typedef ParamCrrSingleResult* ParamCrrSingleResult_ptr;

// A single result with both regions empty and the bound-only flag off;
// freed with ParamCrrSingleResult_destroy.
ParamCrrSingleResult_ptr ParamCrrSingleResult_create();
void ParamCrrSingleResult_destroy(ParamCrrSingleResult_ptr self);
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
  // First, as the plain refinement result: the specification (not owned
  // there), its map and summary fields, set up and released with it.
  CheckRefinementResult_TAG base;
  TarvoEnv_ptr env;
  std::string source;  // the specification file the results belong to
  // (component, contract, refining item or none) -> result
  std::map<std::tuple<node_ptr, node_ptr, node_ptr>, ParamCrrSingleResult> results;
  std::set<std::pair<node_ptr, node_ptr>> checked;  // (component, contract)
  std::set<std::pair<node_ptr, node_ptr>> refined;  // every refined (component, contract) of the specification
  int summary = 1;  // summary code of the last run (1 everything OK ... 5 some failed)
  ZelkCheckQuestion question;  // engine, bounds and options the results were found with
  // The instantiator of the run that made the result; the run lets go of it
  // at its end (it is destroyed then), so a later run never reaches an old
  // one.
  ZelkInstantiator_ptr instantiator = nullptr;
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
ZelkInstantiator_ptr ParamCheckRefinementResult_get_instantiator(const ParamCheckRefinementResult_ptr self);
void ParamCheckRefinementResult_set_instantiator(ParamCheckRefinementResult_ptr self, ZelkInstantiator_ptr instantiator);
// Every refined contract of the specification has been checked.
bool ParamCheckRefinementResult_is_complete(const ParamCheckRefinementResult_ptr self);
