// The optimum of a linear objective over the region of the current model:
// the polyhedron of points on which every arithmetic atom of the asserted
// formulas keeps its truth value in the model. Each such point satisfies
// the formulas, so an unbounded region proves the objective unbounded and,
// over the reals, the region's optimum (possibly strict) is reachable.
#pragma once

#include "smt/la/deltanumber.h"

#include <vector>

namespace trux {

class Environment;
struct Term_;

namespace opt {

struct LaRegionOptimum {
    enum Kind { none, unbounded, value } kind = none;
    la::DNumber optimum;    // with kind value: r + k*delta, k the sign of strictness
    bool all_real = false;  // every variable of the region is real
};

// Minimises (or, with maximise, maximises) cost over the region of the
// environment's current model; kind none when the region cannot be built
// (atoms outside linear arithmetic, too many constraints). With fix_ints,
// the region is the slice on which the integer variables keep their model
// values: a polyhedron over the real variables alone (all_real), so its
// optimum is exact there, attained or strict, even beside integers.
LaRegionOptimum la_region_optimum(Environment *env, const Term_ *cost, bool maximise, bool fix_ints = false);

// The region optimum, or, when integer variables take part in the region,
// the optimum of the model's slice (see fix_ints).
LaRegionOptimum la_slice_optimum(Environment *env, const Term_ *cost, bool maximise);

} // namespace opt
} // namespace trux
