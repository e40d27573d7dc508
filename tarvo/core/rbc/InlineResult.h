// Inlining of a circuit: the top-level conjuncts that fix a variable (a
// literal, or an equivalence of a variable with a formula) are learned as
// assignments and substituted away. The result keeps the formula, the
// rebuilt and the inlined formula and, on request, the conjunction of the
// learned equalities, so that a model of the inlined formula conjoined with
// them still determines the substituted variables.
//
// Results are reference counted and cached per formula handle in the
// circuit manager (least recently used ones are evicted); a sub-conjunction
// inlined before is reused whole.
#pragma once

#include "tarvo/core/rbc/ConjSet.h"
#include "tarvo/core/rbc/rbc.h"

typedef struct InlineResult_TAG* InlineResult_ptr;

// The cached result of f with one reference for the caller. f must not be
// a constant.
InlineResult_ptr RbcInline_apply_inlining(Rbc_Manager_t* rbcm, RbcNode f);

InlineResult_ptr InlineResult_create(Rbc_Manager_t* mgr, RbcNode f);
InlineResult_ptr InlineResult_copy(const InlineResult_ptr self);
InlineResult_ptr InlineResult_ref(InlineResult_ptr self);
// Drops one reference; the last one frees the result.
void InlineResult_destroy(InlineResult_ptr self);

RbcNode InlineResult_get_original_f(InlineResult_ptr self);
RbcNode InlineResult_get_inlined_f(InlineResult_ptr self);
// The conjunction of the learned equalities (made once, then cached).
RbcNode InlineResult_get_c(InlineResult_ptr self);
// The constraints conjoined with the inlined formula (made once, cached).
RbcNode InlineResult_get_inlined_f_and_c(InlineResult_ptr self);
ConjSet_ptr InlineResult_get_conj_set(InlineResult_ptr self);
