// Variables that a k-zeno witness may let grow or fall for ever. A lasso
// of the witness search repeats its loop from a state equal to the loop's
// end; a diverging variable need not come back: the loop is repeated with
// the variable shifted by its change over the loop. That is still a path
// of the model when every constraint reads the variable only
//   - through shift-invariant linear relations (the coefficients of x and
//     next(x) cancel, as in next(x) - x = 10 * delta),
//   - through comparisons of x (or next(x)) alone with constants, all
//     decided once x is beyond them on one side: the witness then keeps x
//     above the largest and never lowers it inside the loop, or below the
//     smallest and never raises it, so the shifted copies stay there (a
//     polynomial of x alone, x * x > 4, is such a comparison with the
//     bound of its roots and its opposite), or
//   - through linear relations of several such variables whose changes
//     cancel (t1 <= t2 + 5 with next(t1) - t1 = next(t2) - t2 along the
//     loop): the witness keeps that combination constant in the loop, or
//   - through comparisons with terms of values that come back (integers,
//     Booleans, inputs, products of them, as t >= k), or through such a
//     term times x alone (k * t <= 0): the witness keeps x beyond a
//     constant, moving away from it, with every such comparison on the
//     side where moving x further does not change it (by the sign the
//     term has at the state), or
//   - through such terms of state variables times several of them (u <= k
//     * t): the witness keeps those variables and the combination (at the
//     coefficients of each state) constant in the loop, or, when the
//     relation reads nothing else but a number (all at one state), moving
//     on a side where it no longer changes the relation.
// Differences may sit beside any terms of values that come back (a rate
// next(x) - x = k * r * delta). A real read not linearly (inside a product
// of variables or a condition) comes back itself. The time, which the
// loop may shift too, is read beside no diverging variable.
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
// `time_var`) to a NodeList of the predicates its loop keeps: (x > K1 and
// next(x) >= x and the comparisons beside other terms settled above) or
// (x < K2 and next(x) <= x and them settled below) when it is compared,
// and the same of each combination S of several variables that reads it,
// or next(S) = S (between K2 and K1 when S is compared beside other
// terms), and next(S) = S with next(s) = s for each variable s of the
// coefficients of a combination through terms; null when no variable is
// eligible. `property` is the flattened core formula.
hash_ptr Reqan_diverging_vars(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr property, node_ptr time_var);
void Reqan_diverging_vars_destroy(hash_ptr table);
