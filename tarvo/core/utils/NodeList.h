// Doubly linked list of pointers with an occurrence count per element, so
// that membership is a hash lookup rather than a scan. Cells come from a
// process-wide pool of 1024-cell blocks that lives while any NodeList exists.
// The list never frees its elements.
#pragma once

#include <cstdio>

struct node;
typedef struct node* node_ptr;
struct MasterPrinter_TAG;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;

typedef struct NodeList_TAG* NodeList_ptr;
typedef struct Link_TAG* ListIter_ptr;  // a cell; NULL is the end

typedef bool (*NodeListPred)(void* element, void* arg);
typedef bool (*NodeListFilterPred)(void* element);
typedef void* (*NODE_LIST_MAP_FUN)(void* element);
typedef bool (*NodeListForeachFun)(NodeList_ptr list, ListIter_ptr iter, void* user_data);
typedef bool (*NodeListDisposer)(void* element, void* user_data);
// Receives the addresses of two element slots.
typedef int (*NodeListCompare)(const void* a, const void* b);

NodeList_ptr NodeList_create(void);
NodeList_ptr NodeList_create_from_element(void* element);
// The car of every cell of a cons list, in order.
NodeList_ptr NodeList_create_from_list(node_ptr list);
NodeList_ptr NodeList_copy(NodeList_ptr self);
void NodeList_destroy(NodeList_ptr self);

void NodeList_append(NodeList_ptr self, void* element);
void NodeList_prepend(NodeList_ptr self, void* element);
void NodeList_insert_after(NodeList_ptr self, ListIter_ptr iter, void* element);
// At the end iterator: appends.
void NodeList_insert_before(NodeList_ptr self, ListIter_ptr iter, void* element);
void* NodeList_remove_elem_at(NodeList_ptr self, ListIter_ptr iter);
int NodeList_remove_elems(NodeList_ptr self, NodeList_ptr other, NodeListDisposer disposer,
                          void* user_data);

int NodeList_get_length(NodeList_ptr self);
bool NodeList_is_empty(NodeList_ptr self);
void NodeList_reverse(NodeList_ptr self);
void NodeList_concat(NodeList_ptr self, NodeList_ptr other);
void NodeList_concat_unique(NodeList_ptr self, NodeList_ptr other);
bool NodeList_belongs_to(NodeList_ptr self, void* element);
int NodeList_count_elem(NodeList_ptr self, void* element);

ListIter_ptr NodeList_get_first_iter(NodeList_ptr self);
void* NodeList_get_elem_at(NodeList_ptr self, ListIter_ptr iter);
ListIter_ptr ListIter_get_next(ListIter_ptr iter);
bool ListIter_is_end(ListIter_ptr iter);
ListIter_ptr ListIter_get_end(void);

#define NODE_LIST_FOREACH(list, iter) \
  for (ListIter_ptr iter = NodeList_get_first_iter(list); !ListIter_is_end(iter); \
       iter = ListIter_get_next(iter))

int NodeList_foreach(NodeList_ptr self, NodeListForeachFun fun, void* user_data);
// With pred NULL: the first cell holding `arg` (constant time for non-members).
ListIter_ptr NodeList_search(NodeList_ptr self, NodeListPred pred, void* arg);
NodeList_ptr NodeList_map(NodeList_ptr self, NODE_LIST_MAP_FUN fun);
NodeList_ptr NodeList_filter(NodeList_ptr self, NodeListFilterPred pred);
void NodeList_sort(NodeList_ptr self, NodeListCompare cmp);
// Prints every element with print_node, each followed by a blank.
void NodeList_print_nodes(NodeList_ptr self, MasterPrinter_ptr printer, FILE* out);

// Self-test that prints on stdout (not reached by any command).
void NodeList_test(void);
