// Flattening services used while building expressions.
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

// The expression evaluated to a constant: the NUMBER, NUMBER_UNSIGNED_WORD
// or NUMBER_SIGNED_WORD node it stands for, or NULL when it is not one.
node_ptr CompileFlatten_resolve_number(SymbTable_ptr table, node_ptr expr, node_ptr context);
