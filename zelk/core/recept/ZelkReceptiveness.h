// Receptiveness of a leaf component's implementation (an SMV model) with
// respect to its contracts: as long as a contract's assumption holds, the
// implementation must accept every value that the environment gives to the
// component's input ports.
#pragma once

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;

// Reads the implementation from `file`, takes the component's input ports
// as the uncontrollables and checks receptiveness with respect to the
// contract (every contract of the component, in their order, when null),
// printing one line per contract:
//   "Checking receptiveness wrt to contract <id> ... [OK]" (or [NOT OK]).
// The refusal found for a contract is kept as a trace of the component
// (implementation check category), ending in the sink state. Input ports
// missing from the model, a model without input ports, and models that
// need symbolic quantifier elimination end through the error manager.
void ZelkReceptiveness_check_file(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract,
                                  const char* file);
