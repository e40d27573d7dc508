// Shared between the property builders and the checks of requirements
// analysis.
#pragma once

#include "tarvo/core/prob/prop/Prop.h"

// The one property type a set of requirements is checked at: NoType for an
// empty set, else CTL (with CTL and invariants), LTL (with LTL, PSL in the
// LTL fragment and invariants) or Invar. A conflict is reported through the
// error manager.
PropType Reqan_common_prop_type(TarvoEnv_ptr env, Set_t set);

// The plain (not negated) conjunction of the requirements, at their common
// type: the property whose parameter region is asked for.
Prop_ptr Reqan_get_plain_conjunction(TarvoEnv_ptr env, Set_t requirements);
