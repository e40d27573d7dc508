// Suffix operators of PSL unfolded into LTL operators over the structure of
// their SERE premises, and the separated form always(b -> (r op f)), with b
// and f Boolean, split with fresh Boolean variables until each premise is
// as simple as the rules make it. Callers run each rewriting to a fixed
// point: call again on the result while the flag comes back set.
#pragma once

#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/lsList.h"

// One rewriting of the suffix operators ("|=>" must have been removed).
PslNode_ptr PSL_suffix_operators_rewrite_1(TarvoEnv_ptr env, PslNode_ptr formula, char* changed);
// One splitting of the separated formulas of a conjunction; each variable
// taken is appended to `new_vars` as a core identifier.
PslNode_ptr PSL_sonf_rewrite_1(TarvoEnv_ptr env, PslNode_ptr formula, lsList new_vars, char* changed);
// The conjuncts of a split formula: the separated ones to `sonf`, the other
// always / G ones to `ltl` in core LTL.
void PSL_sonf_extract_sonf_ltl(TarvoEnv_ptr env, PslNode_ptr formula, lsList ltl, lsList sonf);
// A fresh variable "__date07_P<n>" as a PSL identifier.
PslNode_ptr PslNormalize_date_make_new_variable(TarvoEnv_ptr env);
// Whether q is always(b -> (r op f)) (or G) with b and f Boolean.
bool psl_node_is_separated_suffix(PslNode_ptr q);
