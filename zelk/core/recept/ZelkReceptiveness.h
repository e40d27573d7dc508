// Receptiveness of a leaf component's implementation (an SMV model) with
// respect to its contracts: as long as a contract's assumption holds, the
// implementation must accept every value that the environment gives to the
// component's input ports.
#pragma once

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;

// Checks receptiveness of the implementation built in the environment of
// the specification (ZelkImplementation_check_file builds it there) with
// respect to the contract (every contract of the component, in their
// order, when null), printing one line per contract:
//   "Checking receptiveness wrt to contract <id> ... [OK]" (or [NOT OK]).
// The implementation is first matched against the component's interface;
// its symbols that are input ports of the component are the
// uncontrollables. The refusal found for a contract is kept as a trace of
// the component (implementation check category), ending in the sink state.
// Input ports missing from the model and a model without input ports end
// through the error manager before any contract is checked.
void ZelkReceptiveness_check_contract(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract);
// The same for every contract of the component.
void ZelkReceptiveness_check(ZelkSpec_ptr spec, ZelkComponent_ptr component);
