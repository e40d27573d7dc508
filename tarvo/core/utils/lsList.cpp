// Generic doubly linked lists. Every item knows its list, so a handle alone
// is enough to reach, walk from or remove its item. A generator keeps the
// two items around its position (NULL at an end).
#include "tarvo/core/utils/lsList.h"

#include "tarvo/core/utils/utils.h"

// Stores opaque pointers in a chain of heap cells. Insertions go through link_between and removals
// of single items through unlink_item, so the two end pointers and the length change together with
// the links. Generators and handles are plain pointers into that chain: a generator's own insert
// or delete moves it along, but a change made by another route does not update it. lsForeach and
// lsBackeach share one generator-based walk, which lets a callback have its current item deleted
// just by its answer. Sorting relinks the same cells, so handles still name their items
// afterwards.
struct lsItem_TAG {
  lsLinkedList* list;
  lsItem_TAG* prev;
  lsItem_TAG* next;
  lsGeneric data;
};

// An empty list has both ends NULL and length 0. The length must stay exact: lsJoin uses it as a
// loop bound and lsSort uses it to split the chain.
struct lsLinkedList_TAG {
  lsItem_TAG* first;
  lsItem_TAG* last;
  int32_t length;
};

// The two items must be direct neighbours in the list, since an insertion links the new item to
// both without looking at what lies between them.
struct lsGenerator_TAG {
  lsLinkedList* list;
  lsItem_TAG* before;  // item just before the position, NULL at the front
  lsItem_TAG* after;   // item just after the position, NULL at the back
};

static lsItem_TAG* new_item(lsList list, lsGeneric data) {
  lsItem_TAG* item = ALLOC(lsItem_TAG, 1);
  item->list = list;
  item->prev = nullptr;
  item->next = nullptr;
  item->data = data;
  return item;
}

// A caller that does not want the handle passes NULL.
static void set_handle(lsItemHandle* handle, lsItem_TAG* item) {
  if (handle != nullptr) *handle = item;
}

static void set_data(lsGeneric* data, lsGeneric value) {
  if (data != nullptr) *data = value;
}

// Links a new item between `prev` and `next` (either NULL at an end).
static lsItem_TAG* link_between(lsList list, lsItem_TAG* prev, lsItem_TAG* next,
                                lsGeneric data) {
  lsItem_TAG* item = new_item(list, data);
  item->prev = prev;
  item->next = next;
  // A missing neighbour means the item becomes that end of the list. In an empty list both are
  // missing, so it becomes first and last at once.
  if (prev != nullptr) prev->next = item;
  else list->first = item;
  if (next != nullptr) next->prev = item;
  else list->last = item;
  list->length++;
  return item;
}

// Hands the datum back and frees the cell. Handles to the item dangle from here on, and so does a
// generator next to it unless it was moved away first, as lsDelBefore and lsDelAfter do.
static lsGeneric unlink_item(lsItem_TAG* item) {
  lsList list = item->list;
  if (item->prev != nullptr) item->prev->next = item->next;
  else list->first = item->next;
  if (item->next != nullptr) item->next->prev = item->prev;
  else list->last = item->prev;
  list->length--;
  lsGeneric data = item->data;
  MMfree(item);
  return data;
}

lsList lsCreate(void) {
  lsList list = ALLOC(lsLinkedList, 1);
  list->first = nullptr;
  list->last = nullptr;
  list->length = 0;
  return list;
}

lsList lsSingleton(lsGeneric data, lsItemHandle* handle) {
  lsList list = lsCreate();
  set_handle(handle, link_between(list, nullptr, nullptr, data));
  return list;
}

lsStatus lsDestroy(lsList list, lsDeleteFn del) {
  if (list == nullptr) return lsStatusOk;
  lsItem_TAG* item = list->first;
  while (item != nullptr) {
    // Read before the cell is freed, because the link lives in it.
    lsItem_TAG* next = item->next;
    if (del != nullptr) del(item->data);
    MMfree(item);
    item = next;
  }
  MMfree(list);
  return lsStatusOk;
}

// Frees the inner lists but not their data. An inner list must occur once in the outer one, or it
// would be freed twice.
void lsDestroyListList(lsList list) {
  if (list == nullptr) return;
  for (lsItem_TAG* item = list->first; item != nullptr; item = item->next)
    lsDestroy((lsList)item->data, nullptr);
  lsDestroy(list, nullptr);
}

// Without a copy function both lists hold the same data pointers, so at most one of them may later
// be destroyed with a delete function.
lsList lsCopy(lsList list, lsCopyFn copy) {
  lsList result = lsCreate();
  for (lsItem_TAG* item = list->first; item != nullptr; item = item->next)
    link_between(result, result->last, nullptr, copy != nullptr ? copy(item->data) : item->data);
  return result;
}

static lsGeneric copy_as_list(lsGeneric data) { return lsCopy((lsList)data, nullptr); }

lsList lsCopyListList(lsList list) { return lsCopy(list, copy_as_list); }

lsStatus lsJoin(lsList a, lsList b, lsCopyFn copy) {
  // The marker is an all-ones value, not a function that can be called, so it is swapped for a
  // real one before the loop.
  if (copy == LS_COPY_AS_LIST) copy = copy_as_list;
  // Length taken first: joining a list to itself copies it once.
  int32_t n = b->length;
  lsItem_TAG* item = b->first;
  // When a and b are the same list, each step adds an item at the back, so item->next never
  // becomes NULL here and only the count ends the loop.
  for (int32_t i = 0; i < n; ++i, item = item->next)
    link_between(a, a->last, nullptr, copy != nullptr ? copy(item->data) : item->data);
  return lsStatusOk;
}

lsList lsAppend(lsList a, lsList b, lsCopyFn copy) {
  lsList result = lsCreate();
  lsJoin(result, a, copy);
  lsJoin(result, b, copy);
  return result;
}

lsStatus lsNewBegin(lsList list, lsGeneric data, lsItemHandle* handle) {
  set_handle(handle, link_between(list, nullptr, list->first, data));
  return lsStatusOk;
}

lsStatus lsNewEnd(lsList list, lsGeneric data, lsItemHandle* handle) {
  set_handle(handle, link_between(list, list->last, nullptr, data));
  return lsStatusOk;
}

// The status is the real answer: a stored NULL datum and a missing item both give NULL data, but
// only the missing one gives lsStatusNoMore.
static lsStatus report_item(lsItem_TAG* item, lsGeneric* data, lsItemHandle* handle) {
  set_data(data, item != nullptr ? item->data : nullptr);
  set_handle(handle, item);
  return item != nullptr ? lsStatusOk : lsStatusNoMore;
}

lsStatus lsFirstItem(lsList list, lsGeneric* data, lsItemHandle* handle) {
  return report_item(list->first, data, handle);
}

lsStatus lsLastItem(lsList list, lsGeneric* data, lsItemHandle* handle) {
  return report_item(list->last, data, handle);
}

lsStatus lsDelBegin(lsList list, lsGeneric* data) {
  if (list->first == nullptr) {
    set_data(data, nullptr);
    return lsStatusNoMore;
  }
  set_data(data, unlink_item(list->first));
  return lsStatusOk;
}

lsStatus lsDelEnd(lsList list, lsGeneric* data) {
  if (list->last == nullptr) {
    set_data(data, nullptr);
    return lsStatusNoMore;
  }
  set_data(data, unlink_item(list->last));
  return lsStatusOk;
}

int lsLength(lsList list) { return list->length; }

// The generator is allocated here and must be released with lsFinish.
static lsGen new_gen(lsList list, lsItem_TAG* before, lsItem_TAG* after) {
  lsGen gen = ALLOC(lsGenerator, 1);
  gen->list = list;
  gen->before = before;
  gen->after = after;
  return gen;
}

lsGen lsStart(lsList list) { return new_gen(list, nullptr, list->first); }

lsGen lsEnd(lsList list) { return new_gen(list, list->last, nullptr); }

// For items A B C and the handle of B, lsPositionBefore stands between A and B, lsPositionAfter
// between B and C. The datum is reported even when the position is unknown and NULL is returned.
lsGen lsGenHandle(lsItemHandle handle, lsGeneric* data, int position) {
  set_data(data, handle->data);
  if (position == lsPositionBefore) return new_gen(handle->list, handle->prev, handle);
  if (position == lsPositionAfter) return new_gen(handle->list, handle, handle->next);
  return nullptr;
}

// At the back the generator stays where it is, so a repeated call answers lsStatusNoMore again and
// lsPrev can still turn round.
lsStatus lsNext(lsGen gen, lsGeneric* data, lsItemHandle* handle) {
  lsItem_TAG* item = gen->after;
  if (item != nullptr) {
    gen->before = item;
    gen->after = item->next;
  }
  return report_item(item, data, handle);
}

lsStatus lsPrev(lsGen gen, lsGeneric* data, lsItemHandle* handle) {
  lsItem_TAG* item = gen->before;
  if (item != nullptr) {
    gen->after = item;
    gen->before = item->prev;
  }
  return report_item(item, data, handle);
}

lsStatus lsInBefore(lsGen gen, lsGeneric data, lsItemHandle* handle) {
  // Between A and C, inserting B moves the position to between B and C: lsPrev would now give B
  // and lsNext gives C.
  gen->before = link_between(gen->list, gen->before, gen->after, data);
  set_handle(handle, gen->before);
  return lsStatusOk;
}

lsStatus lsInAfter(lsGen gen, lsGeneric data, lsItemHandle* handle) {
  gen->after = link_between(gen->list, gen->before, gen->after, data);
  set_handle(handle, gen->after);
  return lsStatusOk;
}

lsStatus lsDelBefore(lsGen gen, lsGeneric* data) {
  lsItem_TAG* item = gen->before;
  if (item == nullptr) {
    set_data(data, nullptr);
    return lsStatusBadParam;
  }
  // The generator steps off the item first, because unlink_item frees it.
  gen->before = item->prev;
  set_data(data, unlink_item(item));
  return lsStatusOk;
}

lsStatus lsDelAfter(lsGen gen, lsGeneric* data) {
  lsItem_TAG* item = gen->after;
  if (item == nullptr) {
    set_data(data, nullptr);
    return lsStatusBadParam;
  }
  gen->after = item->next;
  set_data(data, unlink_item(item));
  return lsStatusOk;
}

lsStatus lsFinish(lsGen gen) {
  if (gen != nullptr) MMfree(gen);
  return lsStatusOk;
}

// One walk for both directions: `forward` picks lsNext/lsDelBefore or
// lsPrev/lsDelAfter (after a step, the current item lies behind the position).
static lsStatus walk(lsList list, lsWalkFn fn, lsGeneric arg, bool forward) {
  lsGen gen = forward ? lsStart(list) : lsEnd(list);
  lsGeneric data;
  lsStatus result = lsStatusOk;
  // The generator has already passed the item when fn runs, and it points at the items on both
  // sides. So fn must not remove the current item or the next one itself; it answers
  // lsStatusDelete instead.
  while ((forward ? lsNext(gen, &data, nullptr) : lsPrev(gen, &data, nullptr)) == lsStatusOk) {
    lsStatus answer = fn(data, arg);
    if (answer == lsStatusOk) continue;
    if (answer == lsStatusDelete) {
      lsGeneric dropped;
      // The dropped datum is not freed here, so fn has to release it, if needed, before answering
      // lsStatusDelete.
      if (forward) lsDelBefore(gen, &dropped);
      else lsDelAfter(gen, &dropped);
      continue;
    }
    result = answer == lsStatusStop ? lsStatusStop : lsStatusBadState;
    break;
  }
  lsFinish(gen);
  return result;
}

lsStatus lsForeach(lsList list, lsWalkFn fn, lsGeneric arg) { return walk(list, fn, arg, true); }

lsStatus lsBackeach(lsList list, lsWalkFn fn, lsGeneric arg) {
  return walk(list, fn, arg, false);
}

lsList lsQueryHandle(lsItemHandle handle) { return handle != nullptr ? handle->list : nullptr; }

lsGeneric lsFetchHandle(lsItemHandle handle) { return handle->data; }

lsStatus lsRemoveItem(lsItemHandle handle, lsGeneric* data) {
  // The generator stands before the item, which puts the item on its after side for lsDelAfter.
  lsGen gen = lsGenHandle(handle, nullptr, lsPositionBefore);
  lsStatus status = lsDelAfter(gen, data);
  lsFinish(gen);
  return status;
}

// Top-down merge sort of a NULL-terminated chain of `n` items linked by
// `next` only; the left item wins ties, so the sort is stable.
static lsItem_TAG* merge_sort(lsItem_TAG* head, int32_t n, lsCompareFn compare) {
  if (n <= 1) {
    if (head != nullptr) head->next = nullptr;
    return head;
  }
  int32_t left_n = n / 2;
  lsItem_TAG* right = head;
  // The right half is located before the left one is sorted, since that sort cuts the links
  // leading to it. Five items split into 2 and 3.
  for (int32_t i = 0; i < left_n; ++i) right = right->next;
  lsItem_TAG* left = merge_sort(head, left_n, compare);
  right = merge_sort(right, n - left_n, compare);
  lsItem_TAG merged;
  lsItem_TAG* tail = &merged;
  while (left != nullptr && right != nullptr) {
    if (compare(left->data, right->data) > 0) {
      tail->next = right;
      right = right->next;
    } else {
      tail->next = left;
      left = left->next;
    }
    tail = tail->next;
  }
  tail->next = left != nullptr ? left : right;
  return merged.next;
}

lsStatus lsSort(lsList list, lsCompareFn compare) {
  list->first = merge_sort(list->first, list->length, compare);
  // The merge maintains next alone, so the back links are rebuilt here, and the final prev is the
  // new last item (NULL for an empty list).
  lsItem_TAG* prev = nullptr;
  for (lsItem_TAG* item = list->first; item != nullptr; item = item->next) {
    item->prev = prev;
    prev = item;
  }
  list->last = prev;
  return lsStatusOk;
}

// Only neighbours are compared: 1 1 2 1 becomes 1 2 1. To drop all duplicates, sort with the same
// comparison first.
lsStatus lsUniq(lsList list, lsCompareFn compare, lsDeleteFn del) {
  lsItem_TAG* kept = list->first;
  if (kept == nullptr) return lsStatusOk;
  lsItem_TAG* item = kept->next;
  while (item != nullptr) {
    lsItem_TAG* next = item->next;
    if (compare(item->data, kept->data) == 0) {
      lsGeneric data = unlink_item(item);
      if (del != nullptr) del(data);
    } else {
      kept = item;
    }
    item = next;
  }
  return lsStatusOk;
}
