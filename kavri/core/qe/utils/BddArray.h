// A boolean function kept as the conjunction of a list of BDDs, so that a
// large conjunction need not be built as one BDD: Shannon cofactors of the
// conjunction are taken element by element, and cheap tests find a trivially
// false or true conjunction. The array owns one reference per element; the
// level and index are the smallest of the elements' top variables (those of
// the constants, below every variable, when empty).
// BddArrayStack is a fixed pool of arrays used as a stack of work areas.
#pragma once

#include <cstdio>

struct DdkNode;
typedef DdkNode* bdd_handle;
typedef struct DDMgr_TAG* DDMgr_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
struct node;
typedef struct node* node_ptr;

typedef struct BddArray_TAG* BddArray_ptr;
typedef struct BddArrayStack_TAG* BddArrayStack_ptr;
typedef int BddArrayIter;

BddArray_ptr BddArray_create(DDMgr_ptr dd, int capacity);
// One element per top-level conjunct of `expr` (TRUE conjuncts left out);
// an expression with no other conjunct gives the single element TRUE.
BddArray_ptr BddArray_create_from_expr(BddEnc_ptr enc, node_ptr expr);
void BddArray_destroy(BddArray_ptr self);
void BddArray_clear(BddArray_ptr self);
void BddArray_insert(BddArray_ptr self, bdd_handle bdd);

int BddArray_level(BddArray_ptr self);
int BddArray_index(BddArray_ptr self);
unsigned BddArray_get_size(BddArray_ptr self);
DDMgr_ptr BddArray_get_dd(BddArray_ptr self);
// Owned by the array (no new reference).
bdd_handle BddArray_get_element_at_index(BddArray_ptr self, int i);

// Append to `dest` the positive (negative) cofactor of the conjunction with
// respect to the variable at `level`; exact when `level` is the array's own.
// Returns the destination's element count.
int BddArray_then_at_level(BddArray_ptr self, BddArray_ptr dest, int level);
int BddArray_else_at_level(BddArray_ptr self, BddArray_ptr dest, int level);

int BddArray_any_zero(BddArray_ptr self);
int BddArray_all_one(BddArray_ptr self);
// Values the conjunction allows for `var` judged from the elements topped by
// it: 3 both, 2 only false, 1 only true, 0 none.
int BddArray_get_value(BddArray_ptr self, bdd_handle var);

bdd_handle BddArray_get_monolithicbdd(BddArray_ptr self);
bdd_handle BddArray_get_supportbdd(BddArray_ptr self);
BddArray_ptr BddArray_apply_threshold(BddArray_ptr self, int threshold);
void BddArray_sort_by_level(BddArray_ptr self);

BddArrayIter BddArray_gen_iter(BddArray_ptr self);
bool BddArray_iter_is_end(BddArray_ptr self, BddArrayIter it);
BddArrayIter BddArray_iter_next(BddArrayIter it);
bdd_handle BddArray_iter_get_element(BddArray_ptr self, BddArrayIter it);
bool BddArray_iter_is_last(BddArray_ptr self, BddArrayIter it);
bool BddArray_iter_is_first(BddArray_ptr self, BddArrayIter it);

void BddArray_print_minterms(BddArray_ptr self, void* ignored, FILE* file);
void BddArray_print_minterm_at_index(BddArray_ptr self, void* ignored, int index, FILE* file);
void BddArray_print_wffs(BddArray_ptr self, BddEnc_ptr enc, FILE* file);
void BddArray_print_wff_at_index(BddArray_ptr self, BddEnc_ptr enc, int index, FILE* file);
void BddArray_print_sizes(BddArray_ptr self, void* ignored, FILE* file);

BddArrayStack_ptr BddArrayStack_create(DDMgr_ptr dd, int depth, int capacity);
void BddArrayStack_push(BddArrayStack_ptr self);
BddArray_ptr BddArrayStack_top(BddArrayStack_ptr self);
BddArray_ptr BddArrayStack_pop(BddArrayStack_ptr self);
void BddArrayStack_destroy(BddArrayStack_ptr self);
