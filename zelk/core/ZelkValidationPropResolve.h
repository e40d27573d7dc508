// Resolution of the formula ids of validation properties.
#pragma once

#include "zelk/core/ZelkValidationProp.h"

/* Resolution of formula ids against the current specification of the
   command state (the declaring component is looked up by `comp_id`). */
typedef struct Set_TAG* Set_t;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct Prop_TAG* Prop_ptr;

Olist_ptr ZelkValidationProp_get_props_resolved(TarvoEnv_ptr env, ZelkValidationProp_ptr self);
// A new Olist of Pair(formula id, resolved formula).
Olist_ptr ZelkValidationProp_get_resolved_fid(TarvoEnv_ptr env, ZelkValidationProp_ptr self);
// A new Set of LTL properties (owned by the caller), one per formula id.
Set_t ZelkValidationProp_get_props_as_prop(TarvoEnv_ptr env, ZelkValidationProp_ptr self);
node_ptr ZelkValidationProp_get_assertion_resolved(TarvoEnv_ptr env, ZelkValidationProp_ptr self);
Prop_ptr ZelkValidationProp_get_assertion_prop(TarvoEnv_ptr env, ZelkValidationProp_ptr self);
bool ZelkValidationProp_is_arch_context_property(TarvoEnv_ptr env, ZelkValidationProp_ptr self);
bool ZelkValidationProp_prop_requires_check_whole_arch(TarvoEnv_ptr env, ZelkValidationProp_ptr self);
// A new Olist of Pair(Pair(Set of LTL properties, assertion property or
// none), context), one entry per architecture context of the declaring
// component (or one in the top context).
Olist_ptr ZelkValidationProp_get_formulas_arch_ctx(TarvoEnv_ptr env, ZelkValidationProp_ptr self, SymbTable_ptr table);
// The same over an architecture whose names carry no instance of the system
// when `top_instance` is false (a network of the hybrid language, whose main
// is the system component itself): the contexts then start below the system.
Olist_ptr ZelkValidationProp_get_formulas_arch_ctx_in(TarvoEnv_ptr env, ZelkValidationProp_ptr self,
                                                      SymbTable_ptr table, bool top_instance);
// Whether the formula sets of those entries are flattened in their contexts
// (they are not when the property names no formula of the component itself
// and its component has no instance contexts).
bool ZelkValidationProp_arch_ctx_formulas_are_flat(TarvoEnv_ptr env, ZelkValidationProp_ptr self);
// An instance context of the whole architecture (below the system's module
// instance) as a path from the system component: the module instance and
// the empty contexts left out (null for the system itself).
node_ptr ZelkValidationProp_instance_path(TarvoEnv_ptr env, node_ptr context);
// One property for the whole question: the conjunction (consistency), the
// possibility or the entailment of the resolved formulas; the caller owns it.
Prop_ptr ZelkValidationProp_resolve_formula(TarvoEnv_ptr env, ZelkValidationProp_ptr self);
