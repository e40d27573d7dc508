// Sets of pointers (usually shared expression nodes): insertion-ordered,
// constant-time membership through the NodeList occurrence counts. NULL is
// the empty set. A frozen set is shared by reference counting instead of
// being copied and never changes while shared: a changing operation on it
// gives up the caller's reference and works on a private copy.
//
// Every changing operation returns the resulting set (the same record, a
// new one or NULL): callers always go on with the returned set.
//
//   ordinary --Set_Freeze--> frozen(count 1) --Set_Copy--> frozen(count n+1)
//   frozen(count n > 1) --Set_ReleaseSet--> frozen(count n - 1)
//   ordinary / frozen(count 1) --Set_ReleaseSet--> freed
#pragma once

#include <cstdio>

#include "tarvo/core/utils/NodeList.h"

struct node;
typedef struct node* node_ptr;
struct NodeMgr_TAG;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
struct MasterPrinter_TAG;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

typedef struct Set_TAG* Set_t;
typedef void* Set_Element_t;
typedef ListIter_ptr Set_Iterator_t;
// Prints one element on the stream; answers nonzero on success.
typedef int (*SetElementPrinter)(FILE* stream, Set_Element_t element, void* user_data);

#define SET_FOREACH(set, iter) \
  for (Set_Iterator_t iter = Set_GetFirstIter(set); !Set_IsEndIter(iter); iter = Set_GetNextIter(iter))

// Package start and end: the shared empty list returned for the empty set.
void set_pkg_init(TarvoEnv_ptr env);
void set_pkg_quit(TarvoEnv_ptr env);

Set_t Set_MakeEmpty(void);
Set_t Set_MakeSingleton(Set_Element_t element);
// The car of each cell of a cons list, in order, each once.
Set_t Set_Make(node_ptr list);
// The elements of a UNION expression; TWODOTS(NUMBER a, NUMBER b) stands
// for the NUMBER nodes a .. b.
Set_t Set_MakeFromUnion(NodeMgr_ptr nodes, node_ptr expr);
Set_t Set_Copy(const Set_t set);
void Set_ReleaseSet(Set_t set);
void Set_ReleaseSetOfSet(Set_t set);
Set_t Set_Freeze(Set_t set);
bool Set_IsFrozen(const Set_t set);

bool Set_IsEmpty(const Set_t set);
bool Set_IsMember(const Set_t set, Set_Element_t element);
int Set_GiveCardinality(const Set_t set);
bool Set_IsSingleton(const Set_t set);
// Whether every element of b is in a.
bool Set_Contains(const Set_t a, const Set_t b);
bool Set_Equals(const Set_t a, const Set_t b);
bool Set_Intersects(const Set_t a, const Set_t b);

Set_t Set_AddMember(Set_t set, Set_Element_t element);
Set_t Set_AddMembersFromList(Set_t set, NodeList_ptr list);
Set_t Set_RemoveMember(Set_t set, Set_Element_t element);
// a with the elements of b it lacks appended in b's order.
Set_t Set_Union(Set_t a, const Set_t b);
// a without the elements of b, in a's order; NULL when nothing is left.
Set_t Set_Difference(Set_t a, const Set_t b);
// a keeping only the members of b, in a's order; NULL when nothing is left.
Set_t Set_Intersection(Set_t a, const Set_t b);

Set_Iterator_t Set_GetFirstIter(const Set_t set);
Set_Iterator_t Set_GetNextIter(Set_Iterator_t iter);
bool Set_IsEndIter(Set_Iterator_t iter);
Set_Element_t Set_GetMember(const Set_t set, Set_Iterator_t iter);
// New set of the elements from iter's element to the end.
Set_t Set_GetRest(const Set_t set, Set_Iterator_t iter);

// The set's element list, or the shared empty list for the empty set;
// owned by the set, not to be changed.
NodeList_ptr Set_Set2List(const Set_t set);
// UNION(en, UNION(en-1, ... UNION(e2, e1))) over the insertion order.
node_ptr Set_Set2Union(const Set_t set, NodeMgr_ptr nodes);
// A cons list of the elements in reverse insertion order.
node_ptr Set_Set2Node(const Set_t set, NodeMgr_ptr nodes);
// "{e1, e2, ...}"; each element by `printer` when given, else print_node.
void Set_PrintSet(MasterPrinter_ptr wff_printer, FILE* stream, const Set_t set, SetElementPrinter printer,
                  void* user_data);
