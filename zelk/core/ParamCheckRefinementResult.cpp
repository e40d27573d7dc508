// The results of a refinement check of a parametric architecture.
#include "zelk/core/ParamCheckRefinementResult.h"

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkRefinement.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/prop/CheckRefinementResult.h"

// Keeps the verdict and parameter regions of each refinement obligation in a map keyed by
// component, contract and refining item, the item being null for the implementation obligation.
// The checker passes an obligation's summary to add_value, which builds a single result and stores
// it through add_result; printing later reads it back with get_single_result. Keys are compared as
// node pointers, so storing and looking up must use the same normalised nodes.
ParamCrrSingleResult_ptr ParamCrrSingleResult_create() { return new ParamCrrSingleResult; }
void ParamCrrSingleResult_destroy(ParamCrrSingleResult_ptr self) { delete self; }

int ParamCrrSingleResult_value_of_verdict_index(int index)
{
  // The index is not the stored value: index 3 gives CRR_UNKNOWN and index 5 gives CRR_NOT_OK,
  // which the header lists as 1 and 3. An index outside 1 to 5 breaks the precondition.
  switch (index) {
    case 1: return CRR_OK;
    case 2: return CRR_BOUND_OK;
    case 3: return CRR_UNKNOWN;
    case 4: return 0;
    case 5: return CRR_NOT_OK;
    default: UTILS_UNREACHABLE();
  }
}

namespace {
// A region that was never set is null and counts as neither TRUE nor FALSE, so a result without
// regions is neither valid nor bound OK.
bool is_true(node_ptr n) { return n != nullptr && node_get_type(n) == TRUEEXP; }
bool is_false(node_ptr n) { return n != nullptr && node_get_type(n) == FALSEEXP; }
}  // namespace

bool ParamCrrSingleResult_is_valid(const ParamCrrSingleResult* self)
{
  return (is_true(self->valid_region) || is_false(self->invalid_region)) && !self->bound_only;
}

bool ParamCrrSingleResult_is_bound_ok(const ParamCrrSingleResult* self)
{
  // Same region test as is_valid with the flag reversed, so at most one of the two is true for a
  // result.
  return (is_true(self->valid_region) || is_false(self->invalid_region)) && self->bound_only;
}

bool ParamCrrSingleResult_valid_region_is_bound_ok(const ParamCrrSingleResult* self) { return self->bound_only; }
node_ptr ParamCrrSingleResult_get_valid_param_region(const ParamCrrSingleResult* self) { return self->valid_region; }
void ParamCrrSingleResult_set_valid_param_region(ParamCrrSingleResult* self, node_ptr region)
{
  self->valid_region = region;
}
node_ptr ParamCrrSingleResult_get_invalid_param_region(const ParamCrrSingleResult* self)
{
  return self->invalid_region;
}
void ParamCrrSingleResult_set_invalid_param_region(ParamCrrSingleResult* self, node_ptr region)
{
  self->invalid_region = region;
}

ParamCheckRefinementResult_ptr ParamCheckRefinementResult_create(TarvoEnv_ptr env, const char* source)
{
  auto self = new ParamCheckRefinementResult_TAG;
  check_refinement_result_init(&self->base, nullptr);
  self->env = env;
  // A std::string cannot be built from a null pointer, and the checker passes null when it makes
  // its own result.
  self->source = source != nullptr ? source : "";
  return self;
}

void ParamCheckRefinementResult_destroy(ParamCheckRefinementResult_ptr self)
{
  if (self == nullptr) return;
  // Pairs with the init call in create. The environment and the instantiator are not released
  // here.
  check_refinement_result_deinit(&self->base);
  delete self;
}

ParamCrrSingleResult_ptr ParamCheckRefinementResult_get_single_result(ParamCheckRefinementResult_ptr self,
                                                                       node_ptr component, node_ptr contract,
                                                                       node_ptr item)
{
  auto it = self->results.find({component, contract, item});
  // The pointer leads into the map: adding other results leaves it valid, storing the same key
  // again changes what it shows, and the caller must not destroy it.
  return it == self->results.end() ? nullptr : &it->second;
}

void ParamCheckRefinementResult_add_result(ParamCheckRefinementResult_ptr self, node_ptr component, node_ptr contract,
                                           node_ptr item, const ParamCrrSingleResult& result)
{
  self->results[{component, contract, item}] = result;
}

void ParamCheckRefinementResult_add_value(ParamCheckRefinementResult_ptr self, node_ptr component, node_ptr contract,
                                          node_ptr item, node_ptr valid_region, node_ptr invalid_region,
                                          int proof_type, int verdict_index, bool bound_only)
{
  ParamCrrSingleResult r;
  r.base.proof_type = proof_type;
  r.base.trace_index = -1;
  r.base.contractName = proof_type == ZELK_PO_IMPLEMENTATION ? contract : item;
  r.valid_region = valid_region;
  r.invalid_region = invalid_region;
  r.base.value = ParamCrrSingleResult_value_of_verdict_index(verdict_index);
  r.bound_only = bound_only;
  ParamCheckRefinementResult_add_result(self, component, contract, item, r);
}

ZelkInstantiator_ptr ParamCheckRefinementResult_get_instantiator(const ParamCheckRefinementResult_ptr self)
{
  return self->instantiator;
}

void ParamCheckRefinementResult_set_instantiator(ParamCheckRefinementResult_ptr self, ZelkInstantiator_ptr instantiator)
{
  self->instantiator = instantiator;
}

bool ParamCheckRefinementResult_is_complete(const ParamCheckRefinementResult_ptr self)
{
  // Without this test, a result with no refined contracts recorded would pass the loop and count
  // as complete.
  if (self->refined.empty()) return false;
  for (const auto& k : self->refined) {
    // Only the check having been made matters, not its verdict: with (A, g) and (B, h) refined and
    // only (A, g) checked, the answer is false even if g holds.
    if (self->checked.count(k) == 0) return false;
  }
  return true;
}
