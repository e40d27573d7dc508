// Consistency of contracts: every assumption and guarantee can be satisfied
// (or, in the joint mode, every contract's conjunction and every composite
// component's assumptions together with its subcontracts), and so can every
// component's constraint.
#pragma once

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;

// Mode 1: assumptions and guarantees one by one; mode 2: conjunctions and
// composite checks. Prints the findings; false when something failed.
bool ZelkConsistency_validate_contracts(ZelkSpec_ptr spec, int mode);
