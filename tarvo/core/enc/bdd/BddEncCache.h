// The cache of a BDD encoding: the ADD leaves of the constants of its
// committed layers (counted, since layers may share a constant), the ADD
// variables of their bits (by bit name, or by the NEXT node of a bit name
// for next-state variables), and the results of evaluating expressions
// (keyed by CONTEXT(context, expression)) and symbols (keyed by name), so
// that shared subexpressions and defines are evaluated once.
//
// Every lookup hands out a new reference or copy that the caller owns.
#pragma once

struct node;
typedef struct node* node_ptr;
struct DdkNode;
typedef DdkNode* add_handle;
typedef struct DDMgr_TAG* DDMgr_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct AddArray_TAG* AddArray_ptr;
typedef struct BddEncCache_TAG* BddEncCache_ptr;

BddEncCache_ptr BddEncCache_create(SymbTable_ptr symb_table, DDMgr_ptr dd);
void BddEncCache_destroy(BddEncCache_ptr self);

// Constants. A constant already encoded only has its use count raised; the
// leaf is referenced anew, the caller keeps its own reference.
void BddEncCache_new_constant(BddEncCache_ptr self, node_ptr constant, add_handle leaf);
bool BddEncCache_is_constant_encoded(const BddEncCache_ptr self, node_ptr constant);
// The leaf, or null when the constant is not encoded.
add_handle BddEncCache_lookup_constant(const BddEncCache_ptr self, node_ptr constant);
// Lowers the use count; the leaf goes with the last use. The constant must
// be encoded.
void BddEncCache_remove_constant(BddEncCache_ptr self, node_ptr constant);

// Bit variables. The name must be a declared variable or the NEXT node of
// one (otherwise an internal error); the ADD is referenced anew.
void BddEncCache_new_boolean_var(BddEncCache_ptr self, node_ptr name, add_handle var);
// The ADD, or null when the name is not encoded.
add_handle BddEncCache_lookup_boolean_var(const BddEncCache_ptr self, node_ptr name);
bool BddEncCache_is_boolean_var_encoded(const BddEncCache_ptr self, node_ptr name);
void BddEncCache_remove_boolean_var(BddEncCache_ptr self, node_ptr name);

// The mark of an evaluation under way (a symbol whose value is being
// computed): neither an array nor null. It is never freed.
AddArray_ptr BddEncCache_evaluating_mark();
// Takes the array (or the mark). With the option enable_sexp2bdd_caching
// set it replaces whatever is stored under the key; with it cleared
// nothing is stored and the array is freed.
void BddEncCache_set_evaluation(BddEncCache_ptr self, node_ptr key, AddArray_ptr value);
// A copy of the stored array, the mark, or null when nothing is stored.
AddArray_ptr BddEncCache_get_evaluation(BddEncCache_ptr self, node_ptr key);
void BddEncCache_remove_evaluation(BddEncCache_ptr self, node_ptr key);
// Drops every evaluation whose key mentions one of the symbols, defines
// and parameters followed into their bodies.
void BddEncCache_clean_evaluation_about(BddEncCache_ptr self, NodeList_ptr symbols);
void BddEncCache_clean_evaluation(BddEncCache_ptr self);
