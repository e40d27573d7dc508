// What the bit-level theory solvers read of a bit-vector objective search
// handed to their optimisation hook: the cost term, whose bits they steer,
// and the objective's ideal value, the bit pattern they steer towards. The
// bit-vector objective search is its one implementation; bv_opt_target
// recognises such a search by a run-time type test on the search, and is
// defined with the search so that solvers need not see the search classes.
#pragma once

#include "smt/utils/qnumber.h"

namespace trux {

struct Term_;

namespace opt {

class BvOptTarget {
public:
    virtual ~BvOptTarget() {}
    virtual const Term_ *target_term() const = 0;
    virtual const QNumber &target_value() const = 0;
};

class OptSearch;

// The search as a bit-vector target; null for a search of another kind or
// for null.
const BvOptTarget *bv_opt_target(OptSearch *s);

} // namespace opt
} // namespace trux
