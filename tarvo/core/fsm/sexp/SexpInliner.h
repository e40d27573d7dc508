// Expression inliner: learns facts "variable = expression" from a boolean
// constraint (the conjuncts that hold wherever it holds) and substitutes
// them into the rest. The result keeps the facts it used, so that the
// inlined expression conjoined with them is equivalent to the input.
// Callers may force equivalences and invariants of their own and blacklist
// names that must never be learned.
#pragma once

#include "tarvo/core/utils/EnvObject.h"

#include <cstddef>

struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct Set_TAG* Set_t;

typedef struct SexpInliner_TAG* SexpInliner_ptr;
typedef struct InlineRes_TAG* InlineRes_ptr;
// The inliner's tables from variable to expression, read-only.
typedef const struct SexpInlinerHash_TAG* SexpInlinerHash_ptr;

SexpInliner_ptr SexpInliner_create(SymbTable_ptr st, unsigned int fixpoint_limit);
SexpInliner_ptr SexpInliner_copy(const SexpInliner_ptr self);
void SexpInliner_destroy(SexpInliner_ptr self);
SymbTable_ptr SexpInliner_get_symb_table(const SexpInliner_ptr self);
// The forced equivalences and the forced invariants (each variable to the
// conjunction of its invariants); owned by the inliner and changed by it.
SexpInlinerHash_ptr SexpInliner_get_var2expr_hash(const SexpInliner_ptr self);
SexpInlinerHash_ptr SexpInliner_get_var2invar_hash(const SexpInliner_ptr self);
// The expression stored for var, or null.
node_ptr SexpInlinerHash_lookup(SexpInlinerHash_ptr table, node_ptr var);
size_t SexpInlinerHash_size(SexpInlinerHash_ptr table);
// Calls fn on every entry, in no particular order.
void SexpInlinerHash_foreach(SexpInlinerHash_ptr table, void (*fn)(node_ptr var, node_ptr expr, void* arg),
                             void* arg);

bool SexpInliner_force_equivalence(SexpInliner_ptr self, node_ptr var, node_ptr expr);
// Members are cons(var, expr); true when any was accepted.
bool SexpInliner_force_equivalences(SexpInliner_ptr self, Set_t equivs);
bool SexpInliner_force_invariant(SexpInliner_ptr self, node_ptr var, node_ptr expr);
bool SexpInliner_force_invariants(SexpInliner_ptr self, Set_t invars);
void SexpInliner_clear_equivalences(SexpInliner_ptr self);
void SexpInliner_clear_invariants(SexpInliner_ptr self);
void SexpInliner_blacklist_name(SexpInliner_ptr self, node_ptr var);
void SexpInliner_clear_blacklist(SexpInliner_ptr self);

// `changed` (may be null) is raised when a substitution changed something.
InlineRes_ptr SexpInliner_inline(SexpInliner_ptr self, node_ptr expr, bool* changed);
node_ptr SexpInliner_inline_no_learning(SexpInliner_ptr self, node_ptr expr, bool* changed);

node_ptr InlineRes_get_original_expr(const InlineRes_ptr self);
node_ptr InlineRes_get_inlined_expr(const InlineRes_ptr self);
Set_t InlineRes_get_equivalences(const InlineRes_ptr self);
Set_t InlineRes_get_invariants(const InlineRes_ptr self);
node_ptr InlineRes_get_equivalences_expr(const InlineRes_ptr self);
node_ptr InlineRes_get_invariant_expr(const InlineRes_ptr self);
node_ptr InlineRes_get_result(const InlineRes_ptr self);
node_ptr InlineRes_get_result_unique(const InlineRes_ptr self);
void InlineRes_destroy(InlineRes_ptr self);
