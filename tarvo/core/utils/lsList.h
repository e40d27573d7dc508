// Generic doubly linked list of opaque data. Results are status codes;
// generators stand between two items, walk both ways and insert or delete
// at their position; item handles name one item from outside. The list
// frees its data only through a delete function handed to it.
#pragma once

#include <cstdint>

typedef void* lsGeneric;
typedef int lsStatus;

typedef struct lsLinkedList_TAG lsLinkedList;
typedef lsLinkedList* lsList;
typedef struct lsItem_TAG* lsItemHandle;  // designates one item of a list
typedef struct lsGenerator_TAG lsGenerator;
typedef lsGenerator* lsGen;

constexpr lsStatus lsStatusOk = 0;
constexpr lsStatus lsStatusNoMore = -1;    // nothing in that direction
constexpr lsStatus lsStatusBadState = -2;  // a walk callback gave an unknown code
constexpr lsStatus lsStatusBadParam = -3;  // no item to delete at the position
constexpr lsStatus lsStatusStop = 3;       // walk callback: stop here
constexpr lsStatus lsStatusDelete = 4;     // walk callback: delete this item

constexpr int lsPositionBefore = 1;
constexpr int lsPositionAfter = 2;

typedef void (*lsDeleteFn)(lsGeneric data);
typedef lsGeneric (*lsCopyFn)(lsGeneric data);
typedef int (*lsCompareFn)(lsGeneric a, lsGeneric b);
typedef lsStatus (*lsWalkFn)(lsGeneric data, lsGeneric arg);

// Copy argument of lsAppend whose data are lists: each is copied with
// lsCopy (its own data shared).
#define LS_COPY_AS_LIST ((lsCopyFn)(~(uintptr_t)0))

lsList lsCreate(void);
lsList lsSingleton(lsGeneric data, lsItemHandle* handle);
// Calls `del` (when given) on every datum from the front, then frees the list.
lsStatus lsDestroy(lsList list, lsDeleteFn del);
void lsDestroyListList(lsList list);
lsList lsCopy(lsList list, lsCopyFn copy);
lsList lsCopyListList(lsList list);
// New list of a's data then b's: shared (NULL copy), copied, or, for
// LS_COPY_AS_LIST, each datum copied as a list.
lsList lsAppend(lsList a, lsList b, lsCopyFn copy);
// Appends b's data (through `copy` when given) to a; b is unchanged.
lsStatus lsJoin(lsList a, lsList b, lsCopyFn copy);

lsStatus lsNewBegin(lsList list, lsGeneric data, lsItemHandle* handle);
lsStatus lsNewEnd(lsList list, lsGeneric data, lsItemHandle* handle);
lsStatus lsFirstItem(lsList list, lsGeneric* data, lsItemHandle* handle);
lsStatus lsLastItem(lsList list, lsGeneric* data, lsItemHandle* handle);
lsStatus lsDelBegin(lsList list, lsGeneric* data);
lsStatus lsDelEnd(lsList list, lsGeneric* data);
int lsLength(lsList list);

lsGen lsStart(lsList list);
lsGen lsEnd(lsList list);
// Generator just before (lsPositionBefore) or after (lsPositionAfter) the
// item; NULL for another position.
lsGen lsGenHandle(lsItemHandle handle, lsGeneric* data, int position);
lsStatus lsNext(lsGen gen, lsGeneric* data, lsItemHandle* handle);
lsStatus lsPrev(lsGen gen, lsGeneric* data, lsItemHandle* handle);
// Both insert at the position: lsInBefore leaves the generator after the new
// item, lsInAfter before it.
lsStatus lsInBefore(lsGen gen, lsGeneric data, lsItemHandle* handle);
lsStatus lsInAfter(lsGen gen, lsGeneric data, lsItemHandle* handle);
lsStatus lsDelBefore(lsGen gen, lsGeneric* data);
lsStatus lsDelAfter(lsGen gen, lsGeneric* data);
lsStatus lsFinish(lsGen gen);

// Walks calling fn(data, arg): lsStatusOk goes on, lsStatusStop stops (and
// is answered), lsStatusDelete removes the item and goes on, anything else
// stops with lsStatusBadState.
lsStatus lsForeach(lsList list, lsWalkFn fn, lsGeneric arg);
lsStatus lsBackeach(lsList list, lsWalkFn fn, lsGeneric arg);

lsList lsQueryHandle(lsItemHandle handle);
lsGeneric lsFetchHandle(lsItemHandle handle);
lsStatus lsRemoveItem(lsItemHandle handle, lsGeneric* data);

// Stable merge sort.
lsStatus lsSort(lsList list, lsCompareFn compare);
// Drops each item equal to the last item kept before it (the first of each
// run stays), calling `del` (when given) on its data.
lsStatus lsUniq(lsList list, lsCompareFn compare, lsDeleteFn del);
