// Requirements analysis: the properties that ask whether a set of
// requirements is consistent, whether a formula is possible under them and
// whether they entail an assertion. Each builder returns a new property
// (status unchecked) that the caller owns.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Set_TAG* Set_t;

// not (r1 & r2 & ...): false means consistent (its counterexample satisfies
// every requirement).
Prop_ptr Reqan_get_conjunction(TarvoEnv_ptr env, Set_t requirements);
// not (f & (r1 & ...)): false means possible, with a witness.
Prop_ptr Reqan_get_possibility(TarvoEnv_ptr env, Set_t requirements, Prop_ptr formula);
// (r1 & ...) -> a: true means the requirements entail the assertion.
Prop_ptr Reqan_get_assertion(TarvoEnv_ptr env, Set_t requirements, Prop_ptr assertion);
