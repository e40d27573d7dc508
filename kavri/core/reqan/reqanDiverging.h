// Variables that a k-zeno witness may let grow for ever. A lasso of the
// witness search repeats its loop from a state equal to the loop's end; a
// diverging variable need not come back: the loop is repeated with the
// variable shifted by what it gained over the loop. That is still a path of
// the model when every constraint reads the variable only
//   - through shift-invariant linear relations (the coefficients of x and
//     next(x) cancel, as in next(x) - x = 10 * delta), or
//   - through comparisons of x (or next(x)) alone with constants, all
//     decided once x is above the largest of them: the witness then keeps
//     x above that constant and never lowers it inside the loop, so the
//     shifted copies stay above it.
// Constraints are the model's invariant, transition relation and justice
// conditions and the property; the initial condition is read once.
#pragma once

#include "tarvo/core/utils/assoc.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;

// New table from each eligible real state variable of `fsm` (but
// `time_var`) to a NodeList of its predicates (x > K and next(x) >= x, or
// none), or null
// when no variable is eligible. `property` is the flattened core formula.
hash_ptr Reqan_diverging_vars(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr property, node_ptr time_var);
void Reqan_diverging_vars_destroy(hash_ptr table);
