// NodeList: doubly linked cells from a process-wide pool, plus a per-list
// occurrence map (element -> count) that answers membership without a scan.
// An element whose count drops to 0 keeps its map entry with value 0.
#include "tarvo/core/utils/NodeList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tarvo/core/utils/Stack.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

// Keeps ordered lists of untyped pointers whose iterators are plain cell pointers, with null as
// the end. Insertions go through new_cell, which takes a pooled cell and updates the size and
// count, and then link the cell themselves. NodeList_remove_elem_at undoes all of that and returns
// the cell to the pool. The first list created sets up the pool and the last one destroyed frees
// it. Elements are stored as given and are not freed here.
struct Link_TAG {
  Link_TAG* prev;
  Link_TAG* next;
  void* element;
};

// first and last are both null exactly when size is 0, and size equals the sum of the counts in
// count_elem. Code that links or unlinks cells must keep all four fields in step.
struct NodeList_TAG {
  Link_TAG* first;
  Link_TAG* last;
  uint64_t size;
  hash_ptr count_elem;
};

namespace {

constexpr int kBlockCells = 1024;

// The cell pool, shared by every NodeList; it lives while any list exists.
struct CellPool {
  // Free cells are chained through next alone; their prev and element hold leftovers.
  Link_TAG* free_list = nullptr;
  Stack_ptr blocks = nullptr;
  long live_lists = 0;
} pool;

// Cells come from blocks of 1024, so the 1025th cell in use at once, across all lists, triggers a
// second block. The block is recorded in pool.blocks because its start address is what must be
// freed later. The returned cell's fields are not initialised.
Link_TAG* take_cell() {
  if (pool.free_list == nullptr) {
    Link_TAG* block = (Link_TAG*)MMalloc(sizeof(Link_TAG) * kBlockCells);
    Stack_push(pool.blocks, block);
    for (int i = 0; i < kBlockCells - 1; ++i) block[i].next = &block[i + 1];
    block[kBlockCells - 1].next = nullptr;
    pool.free_list = block;
  }
  Link_TAG* c = pool.free_list;
  pool.free_list = c->next;
  return c;
}

// The last cell given back is the next one taken, so a stale iterator may soon point into another
// list.
void give_back(Link_TAG* c) {
  c->next = pool.free_list;
  pool.free_list = c;
}

// The count is kept in the map's pointer-sized value itself, not behind a pointer. A new entry has
// to start at 0 for the sum to be right.
void count_change(NodeList_ptr self, void* element, int delta) {
  void** slot = nullptr;
  st_find_or_add(self->count_elem, element, &slot);
  *slot = (void*)(intptr_t)((int)(intptr_t)*slot + delta);
}

// The cell comes back counted but unlinked: the caller must set prev and next and adjust the
// neighbours or the list ends.
Link_TAG* new_cell(NodeList_ptr self, void* element) {
  Link_TAG* c = take_cell();
  c->element = element;
  count_change(self, element, +1);
  self->size++;
  return c;
}

}  // namespace

NodeList_ptr NodeList_create(void) {
  if (pool.live_lists == 0) {
    pool.blocks = Stack_create();
    pool.free_list = nullptr;
  }
  pool.live_lists++;
  NodeList_ptr self = (NodeList_ptr)MMalloc(sizeof(NodeList_TAG));
  self->first = self->last = nullptr;
  self->size = 0;
  self->count_elem = new_assoc();
  return self;
}

NodeList_ptr NodeList_create_from_element(void* element) {
  NodeList_ptr self = NodeList_create();
  NodeList_append(self, element);
  return self;
}

// The copy has its own cells and counts but shares the element pointers.
NodeList_ptr NodeList_copy(NodeList_ptr self) {
  NodeList_ptr copy = NodeList_create();
  for (Link_TAG* c = self->first; c != nullptr; c = c->next) NodeList_append(copy, c->element);
  return copy;
}

void NodeList_destroy(NodeList_ptr self) {
  Link_TAG* c = self->first;
  while (c != nullptr) {
    // next is saved first because give_back overwrites it with the free-list link.
    Link_TAG* next = c->next;
    give_back(c);
    c = next;
  }
  free_assoc(self->count_elem);
  MMfree(self);
  // Blocks can be freed only now, since cells of different lists may lie in the same block.
  // free_list points into those blocks, so it is reset as well.
  if (--pool.live_lists == 0) {
    while (!Stack_is_empty(pool.blocks)) MMfree(Stack_pop(pool.blocks));
    Stack_destroy(pool.blocks);
    pool.blocks = nullptr;
    pool.free_list = nullptr;
  }
}

void NodeList_append(NodeList_ptr self, void* element) {
  Link_TAG* c = new_cell(self, element);
  c->next = nullptr;
  c->prev = self->last;
  if (self->last != nullptr) self->last->next = c;
  else self->first = c;
  self->last = c;
}

void NodeList_prepend(NodeList_ptr self, void* element) {
  Link_TAG* c = new_cell(self, element);
  c->prev = nullptr;
  c->next = self->first;
  if (self->first != nullptr) self->first->prev = c;
  else self->last = c;
  self->first = c;
}

// iter must be a cell of this list, not the end iterator, because its next is read.
void NodeList_insert_after(NodeList_ptr self, ListIter_ptr iter, void* element) {
  Link_TAG* c = new_cell(self, element);
  c->prev = iter;
  c->next = iter->next;
  if (iter->next != nullptr) iter->next->prev = c;
  else self->last = c;
  iter->next = c;
}

void NodeList_insert_before(NodeList_ptr self, ListIter_ptr iter, void* element) {
  // The end iterator is null, so inserting before it means appending.
  if (iter == nullptr) {
    NodeList_append(self, element);
    return;
  }
  Link_TAG* c = new_cell(self, element);
  c->next = iter;
  c->prev = iter->prev;
  if (iter->prev != nullptr) iter->prev->next = c;
  else self->first = c;
  iter->prev = c;
}

// iter must belong to self, or the wrong ends and counts change. It is invalid afterwards, so
// fetch its successor beforehand, as NodeList_remove_elems does.
void* NodeList_remove_elem_at(NodeList_ptr self, ListIter_ptr iter) {
  if (iter->prev != nullptr) iter->prev->next = iter->next;
  else self->first = iter->next;
  if (iter->next != nullptr) iter->next->prev = iter->prev;
  else self->last = iter->prev;
  void* element = iter->element;
  count_change(self, element, -1);
  self->size--;
  give_back(iter);
  return element;
}

// Removes every occurrence of each element found in other: {1, 2, 1, 3} with other {1} leaves {2,
// 3} and returns 2. A disposer that returns false stops the walk, but the element it was given is
// already removed and counted.
int NodeList_remove_elems(NodeList_ptr self, NodeList_ptr other, NodeListDisposer disposer,
                          void* user_data) {
  int removed = 0;
  if (NodeList_is_empty(other)) return 0;
  Link_TAG* c = self->first;
  while (c != nullptr) {
    Link_TAG* next = c->next;
    if (NodeList_belongs_to(other, c->element)) {
      void* element = NodeList_remove_elem_at(self, c);
      removed++;
      if (disposer != nullptr && !disposer(element, user_data)) break;
    }
    c = next;
  }
  return removed;
}

int NodeList_get_length(NodeList_ptr self) { return (int)self->size; }

bool NodeList_is_empty(NodeList_ptr self) { return self->size == 0; }

// Swaps the links of each cell, then the two ends. Elements stay in their cells, so iterators
// remain valid but now advance the opposite way.
void NodeList_reverse(NodeList_ptr self) {
  Link_TAG* c = self->first;
  while (c != nullptr) {
    Link_TAG* next = c->next;
    c->next = c->prev;
    c->prev = next;
    c = next;
  }
  Link_TAG* tmp = self->first;
  self->first = self->last;
  self->last = tmp;
}

void NodeList_concat(NodeList_ptr self, NodeList_ptr other) {
  // Bounded by the other's length at the start, so concatenating a list
  // onto itself terminates.
  uint64_t n = other->size;
  Link_TAG* c = other->first;
  for (uint64_t i = 0; i < n; ++i, c = c->next) NodeList_append(self, c->element);
}

// Membership is tested against the growing list, so duplicates within other are added once: {1}
// with {2, 2} gives {1, 2}.
void NodeList_concat_unique(NodeList_ptr self, NodeList_ptr other) {
  uint64_t n = other->size;
  Link_TAG* c = other->first;
  for (uint64_t i = 0; i < n; ++i, c = c->next)
    if (!NodeList_belongs_to(self, c->element)) NodeList_append(self, c->element);
}

bool NodeList_belongs_to(NodeList_ptr self, void* element) {
  return NodeList_count_elem(self, element) != 0;
}

// The map value is the count itself, so a leftover entry of 0 reads as not present.
int NodeList_count_elem(NodeList_ptr self, void* element) {
  return (int)(intptr_t)find_assoc(self->count_elem, element);
}

ListIter_ptr NodeList_get_first_iter(NodeList_ptr self) { return self->first; }

void* NodeList_get_elem_at(NodeList_ptr, ListIter_ptr iter) { return iter->element; }

ListIter_ptr ListIter_get_next(ListIter_ptr iter) { return iter->next; }

bool ListIter_is_end(ListIter_ptr iter) { return iter == nullptr; }

ListIter_ptr ListIter_get_end(void) { return nullptr; }

// Returns the number of calls, including the one that answered false. next is read after fun
// returns, so fun must not remove the current cell; a cell it inserts right after is visited.
int NodeList_foreach(NodeList_ptr self, NodeListForeachFun fun, void* user_data) {
  int calls = 0;
  ListIter_ptr iter = self->first;
  while (iter != nullptr) {
    calls++;
    bool go_on = fun(self, iter, user_data);
    iter = iter->next;
    if (!go_on) break;
  }
  return calls;
}

// Without a predicate, arg is matched by pointer identity, and the count map spares the scan when
// it is absent. No match gives null, which ListIter_is_end recognises.
ListIter_ptr NodeList_search(NodeList_ptr self, NodeListPred pred, void* arg) {
  if (pred == nullptr) {
    if (!NodeList_belongs_to(self, arg)) return nullptr;
    for (Link_TAG* c = self->first; c != nullptr; c = c->next)
      if (c->element == arg) return c;
    return nullptr;
  }
  for (Link_TAG* c = self->first; c != nullptr; c = c->next)
    if (pred(c->element, arg)) return c;
  return nullptr;
}

NodeList_ptr NodeList_map(NodeList_ptr self, NODE_LIST_MAP_FUN fun) {
  NodeList_ptr result = NodeList_create();
  for (Link_TAG* c = self->first; c != nullptr; c = c->next) NodeList_append(result, fun(c->element));
  return result;
}

NodeList_ptr NodeList_filter(NodeList_ptr self, NodeListFilterPred pred) {
  NodeList_ptr result = NodeList_create();
  for (Link_TAG* c = self->first; c != nullptr; c = c->next)
    if (pred(c->element)) NodeList_append(result, c->element);
  return result;
}

// Sorts the elements in an array with qsort and writes them back into the
// cells in order; the cells (and the occurrence counts) stay as they are.
void NodeList_sort(NodeList_ptr self, NodeListCompare cmp) {
  // Only elements move between cells, so a held iterator keeps its position but may show another
  // element: on the first cell of {3, 1, 2} it reads 3 before and 1 after.
  if (self->size < 2) return;
  void** array = (void**)MMalloc(sizeof(void*) * self->size);
  size_t i = 0;
  for (Link_TAG* c = self->first; c != nullptr; c = c->next) array[i++] = c->element;
  qsort(array, self->size, sizeof(void*), cmp);
  i = 0;
  for (Link_TAG* c = self->first; c != nullptr; c = c->next) c->element = array[i++];
  MMfree(array);
}

// qsort passes addresses of array slots, so each argument is dereferenced once to get the element.
// Comparing instead of subtracting avoids overflow.
static int compare_numbers(const void* a, const void* b) {
  intptr_t x = *(const intptr_t*)a;
  intptr_t y = *(const intptr_t*)b;
  return x < y ? -1 : (x > y ? 1 : 0);
}

static void print_numbers(NodeList_ptr list) {
  NODE_LIST_FOREACH(list, it) printf("%ld ", (long)(intptr_t)NodeList_get_elem_at(list, it));
  printf("\n");
}

void NodeList_test(void) {
  printf("BEGIN TEST 001\n");
  static const intptr_t inputs[][6] = {{0}, {3, 1, 2}, {5, 4, 3, 2, 1, 0}, {2, 2, 1, 1}};
  // Gives the used length of each row, as shorter rows are padded with zeros; the first case is
  // thus an empty list.
  static const int sizes[] = {0, 3, 6, 4};
  for (int t = 0; t < 4; ++t) {
    NodeList_ptr list = NodeList_create();
    for (int i = 0; i < sizes[t]; ++i) NodeList_append(list, (void*)inputs[t][i]);
    print_numbers(list);
    NodeList_sort(list, compare_numbers);
    print_numbers(list);
    NodeList_destroy(list);
  }
  printf("END TEST 001\n");
}
