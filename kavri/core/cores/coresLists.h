// Containers of the LTL core extractor: the polarity map (literal text ->
// the literal nodes of positive and of negative polarity) and the working
// list of candidate subformulas with its picking policy.
#pragma once

#include <cstdio>

#include "kavri/core/cores/Cnode.h"

typedef struct Olist_TAG* Olist_ptr;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
typedef struct st_table* hash_ptr;
typedef struct PolarityMap_TAG* PolarityMap_ptr;
typedef struct PolarityMapIter_TAG* PolarityMapIter_ptr;
typedef struct WorkingList_TAG* WorkingList_ptr;
typedef struct WorkingListIter_TAG* WorkingListIter_ptr;

struct PolaritySets {
  Olist_ptr positive_set;  // POSITIVE or BOTH occurrences; null until needed
  Olist_ptr negative_set;  // NEGATIVE or BOTH occurrences; null until needed
};

PolarityMap_ptr PolarityMap_create(void);
void PolarityMap_destroy(PolarityMap_ptr self);
void PolarityMap_add(PolarityMap_ptr self, Cnode_ptr literal);
void PolarityMap_remove(PolarityMap_ptr self, Cnode_ptr literal);
void PolarityMap_key_remove_all(PolarityMap_ptr self, string_ptr key);
void PolarityMap_remove_all(PolarityMap_ptr self, Cnode_ptr literal);
PolaritySets* PolarityMap_get_polarity_sets(PolarityMap_ptr self, Cnode_ptr node);
Olist_ptr PolarityMap_get_positive_set(PolaritySets* sets);
Olist_ptr PolarityMap_get_negative_set(PolaritySets* sets);
// Iteration over a snapshot of the keys: the current key may be removed.
PolarityMapIter_ptr PolarityMap_iter_create(PolarityMap_ptr self, NodeMgr_ptr nodes);
void PolarityMap_iter_next(PolarityMapIter_ptr iter);
bool PolarityMap_iter_is_valid(PolarityMapIter_ptr iter);
string_ptr PolarityMap_iter_get_key(PolarityMapIter_ptr iter);
PolaritySets* PolarityMap_iter_get_sets(PolarityMapIter_ptr iter);
void PolarityMap_iter_destroy(PolarityMapIter_ptr iter);

enum CoresPickPolicy { CORES_PICK_STACK = 1, CORES_PICK_QUEUE = 2, CORES_PICK_SMALLEST = 3, CORES_PICK_LARGEST = 4 };

WorkingList_ptr WorkingList_create(int policy);
void WorkingList_destroy(WorkingList_ptr self);
void WorkingList_add(WorkingList_ptr self, Cnode_ptr node);
bool WorkingList_remove(WorkingList_ptr self, Cnode_ptr node);
// The next candidate, removed from the list (null when there is none).
Cnode_ptr WorkingList_choose(WorkingList_ptr self);
bool WorkingList_is_empty(WorkingList_ptr self);
int WorkingList_get_size(WorkingList_ptr self);
bool WorkingList_replace(WorkingList_ptr self, Cnode_ptr old, Cnode_ptr new_node);
// `map`: old -> new; the number of in-place replacements.
int WorkingList_replace_all(WorkingList_ptr self, hash_ptr map);
WorkingListIter_ptr WorkingList_iter_create(WorkingList_ptr self);
void WorkingList_iter_next(WorkingListIter_ptr iter);
bool WorkingList_iter_is_valid(WorkingListIter_ptr iter);
Cnode_ptr WorkingList_iter_get_value(WorkingListIter_ptr iter);
void WorkingList_iter_destroy(WorkingListIter_ptr iter);
void WorkingList_print(WorkingList_ptr self, FILE* file);
