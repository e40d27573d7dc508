// Pointer sets over NodeList, with frozen (reference-counted, shared) sets.

#include "tarvo/core/node/Set.h"

#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"

// A non-empty set. `list` is created with the first element; `frozen_count`
// is 0 for an ordinary set, else the number of holders sharing the record.
struct Set_TAG {
  NodeList_ptr list;
  // Freezing sets this to 1, each Set_Copy adds one and each release takes one away: freeze, copy,
  // release, release runs 1, 2, 1, freed.
  int frozen_count;
};

namespace {

// Handed out by Set_Set2List for every NULL set, so it must stay empty: an element added to it
// would show up in the list of all the others.
NodeList_ptr shared_empty_list = nullptr;
// Set_pkg_init calls not yet matched by a quit; the shared list is destroyed when this returns to
// 0.
int set_pkg_inits = 0;

// Takes over `list`, which Set_ReleaseSet later destroys with the record.
Set_t new_set(NodeList_ptr list) {
  Set_t s = (Set_t)MMalloc(sizeof(Set_TAG));
  s->list = list;
  s->frozen_count = 0;
  return s;
}

// A set the caller may change: the set itself unless it is frozen, in which
// case the caller's reference is given up for a private, unfrozen copy.
Set_t writable(Set_t set) {
  if (set->frozen_count == 0) return set;
  // The copy is made before the reference is given up, because with a count of 1 the release frees
  // the very list being copied. With a count of 3, the shared record drops to 2 and the copy
  // starts at 0.
  Set_t copy = new_set(set->list != nullptr ? NodeList_copy(set->list) : nullptr);
  Set_ReleaseSet(set);
  return copy;
}

// Checks neither for duplicates nor for a frozen record; callers test membership and go through
// writable first.
void append(Set_t set, Set_Element_t element) {
  if (set->list == nullptr) set->list = NodeList_create();
  NodeList_append(set->list, element);
}

// Removes `element` (a member) from a writable set.
void remove_member(Set_t set, Set_Element_t element) {
  ListIter_ptr it = NodeList_search(set->list, nullptr, element);
  if (!ListIter_is_end(it)) NodeList_remove_elem_at(set->list, it);
}

// Releases a set left empty and answers NULL; otherwise the set.
Set_t drop_if_empty(Set_t set) {
  if (!Set_IsEmpty(set)) return set;
  Set_ReleaseSet(set);
  return nullptr;
}

}  // namespace

void set_pkg_init(TarvoEnv_ptr) {
  // The list may already exist, made on demand by Set_Set2List, so it is created only when missing
  // while the count rises on each call.
  if (shared_empty_list == nullptr) shared_empty_list = NodeList_create();
  ++set_pkg_inits;
}

void set_pkg_quit(TarvoEnv_ptr) {
  // A quit without a matching init does nothing, and the count never goes below 0.
  if (set_pkg_inits > 0 && --set_pkg_inits == 0 && shared_empty_list != nullptr) {
    NodeList_destroy(shared_empty_list);
    shared_empty_list = nullptr;
  }
}

/* ------------------------------------------------------ making, releasing */

Set_t Set_MakeEmpty(void) { return nullptr; }

Set_t Set_MakeSingleton(Set_Element_t element) { return new_set(NodeList_create_from_element(element)); }

// Repeated elements are dropped by Set_AddMember, so the list (a b a) gives a set of two, a and b.
Set_t Set_Make(node_ptr list) {
  Set_t set = Set_MakeEmpty();
  for (; list != nullptr; list = cdr(list)) set = Set_AddMember(set, car(list));
  return set;
}

Set_t Set_MakeFromUnion(NodeMgr_ptr nodes, node_ptr expr) {
  Set_t set = Set_MakeEmpty();
  // Left operands recursively, right-nested chains by iteration.
  while (expr != nullptr) {
    if (node_get_type(expr) == UNION) {
      Set_t left = Set_MakeFromUnion(nodes, car(expr));
      // Set_Union leaves its second argument alone, so `left` still has to be released here. For
      // UNION(UNION(a, b), c), the recursion yields {a, b} and the next turn of the loop adds c.
      set = Set_Union(set, left);
      Set_ReleaseSet(left);
      expr = cdr(expr);
      continue;
    }
    // A range between two number constants is spread out: 2..4 adds 2, 3 and 4, and 4..2 adds
    // nothing. The numbers come from the unique table, so overlapping ranges yield the same
    // pointers and no duplicates. A range with other bounds becomes a single member as it stands.
    if (node_get_type(expr) == TWODOTS && car(expr) != nullptr && cdr(expr) != nullptr &&
        node_get_type(car(expr)) == NUMBER && node_get_type(cdr(expr)) == NUMBER) {
      int lo = node_get_int(car(expr)), hi = node_get_int(cdr(expr));
      for (long i = lo; i <= hi; ++i) set = Set_AddMember(set, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(i), nullptr));
    } else {
      set = Set_AddMember(set, expr);
    }
    break;
  }
  return set;
}

// A frozen set is shared by counting one more holder and returning the same record; an ordinary
// one gets a new record and list over the same elements. Either way the result needs its own
// release.
Set_t Set_Copy(const Set_t set) {
  if (Set_IsEmpty(set)) return nullptr;
  if (set->frozen_count > 0) {
    ++set->frozen_count;
    return set;
  }
  return new_set(NodeList_copy(set->list));
}

void Set_ReleaseSet(Set_t set) {
  if (set == nullptr) return;
  // Counts of 0 (ordinary) and 1 (last holder) both fall through to the actual freeing.
  if (set->frozen_count > 1) {
    --set->frozen_count;
    return;
  }
  if (set->list != nullptr) NodeList_destroy(set->list);
  MMfree(set);
}

// The members are released first, since reading them needs the outer set's list.
void Set_ReleaseSetOfSet(Set_t set) {
  SET_FOREACH(set, it) Set_ReleaseSet((Set_t)Set_GetMember(set, it));
  Set_ReleaseSet(set);
}

// Freezing again does not add a holder; only Set_Copy does. An empty set given as NULL stays NULL
// and does not count as frozen.
Set_t Set_Freeze(Set_t set) {
  if (set != nullptr && set->frozen_count == 0) set->frozen_count = 1;
  return set;
}

bool Set_IsFrozen(const Set_t set) { return set != nullptr && set->frozen_count > 0; }

/* ---------------------------------------------------------------- queries */

bool Set_IsEmpty(const Set_t set) { return set == nullptr || set->list == nullptr || NodeList_is_empty(set->list); }

bool Set_IsMember(const Set_t set, Set_Element_t element) {
  return !Set_IsEmpty(set) && NodeList_belongs_to(set->list, element);
}

int Set_GiveCardinality(const Set_t set) { return Set_IsEmpty(set) ? 0 : NodeList_get_length(set->list); }

bool Set_IsSingleton(const Set_t set) { return Set_GiveCardinality(set) == 1; }

bool Set_Contains(const Set_t a, const Set_t b) {
  if (a == b || Set_IsEmpty(b)) return true;
  // Members are unique, so a smaller set cannot contain a larger one and the scan is spared.
  if (Set_GiveCardinality(a) < Set_GiveCardinality(b)) return false;
  SET_FOREACH(b, it) {
    if (!Set_IsMember(a, Set_GetMember(b, it))) return false;
  }
  return true;
}

// Order does not matter: with unique members, equal sizes plus containment one way already mean
// equality, so {a, b} equals {b, a}.
bool Set_Equals(const Set_t a, const Set_t b) {
  return a == b || (Set_GiveCardinality(a) == Set_GiveCardinality(b) && Set_Contains(a, b));
}

bool Set_Intersects(const Set_t a, const Set_t b) {
  // Tested before identity, so an empty set does not intersect even itself.
  if (Set_IsEmpty(a) || Set_IsEmpty(b)) return false;
  if (a == b) return true;
  SET_FOREACH(a, it) {
    if (Set_IsMember(b, Set_GetMember(a, it))) return true;
  }
  return false;
}

/* ------------------------------------------------------------- changing */

Set_t Set_AddMember(Set_t set, Set_Element_t element) {
  if (set == nullptr) return Set_MakeSingleton(element);
  // Tested before writable, so adding a present member does not copy a frozen set. Callers must go
  // on with the returned set, as the one passed in may have been given up.
  if (Set_IsMember(set, element)) return set;
  set = writable(set);
  append(set, element);
  return set;
}

Set_t Set_AddMembersFromList(Set_t set, NodeList_ptr list) {
  NODE_LIST_FOREACH(list, it) set = Set_AddMember(set, NodeList_get_elem_at(list, it));
  return set;
}

Set_t Set_RemoveMember(Set_t set, Set_Element_t element) {
  if (!Set_IsMember(set, element)) return set;
  set = writable(set);
  remove_member(set, element);
  return drop_if_empty(set);
}

// Consumes the caller's reference to `a` and leaves `b` to its owner. When `a` is empty and `b`
// frozen, the result is `b`'s own record with one more holder.
Set_t Set_Union(Set_t a, const Set_t b) {
  if (Set_IsEmpty(a)) {
    Set_t copy = Set_Copy(b);
    Set_ReleaseSet(a);  // NULL, or a record without elements
    return copy;
  }
  if (Set_IsEmpty(b) || Set_Contains(a, b)) return a;
  // `b` may be `a`'s own record only when a contains b, handled above.
  a = writable(a);
  SET_FOREACH(b, it) {
    Set_Element_t e = Set_GetMember(b, it);
    if (!Set_IsMember(a, e)) append(a, e);
  }
  return a;
}

Set_t Set_Difference(Set_t a, const Set_t b) {
  if (Set_IsEmpty(a) || Set_IsEmpty(b)) return a;
  // Handled apart because the loop below walks `b` while removing from `a`, which must not be the
  // same list.
  if (a == b) {
    Set_ReleaseSet(a);
    return nullptr;
  }
  if (!Set_Intersects(a, b)) return a;
  a = writable(a);
  SET_FOREACH(b, it) {
    Set_Element_t e = Set_GetMember(b, it);
    if (Set_IsMember(a, e)) remove_member(a, e);
  }
  return drop_if_empty(a);
}

Set_t Set_Intersection(Set_t a, const Set_t b) {
  if (Set_IsEmpty(a) || Set_IsEmpty(b)) {
    Set_ReleaseSet(a);
    return nullptr;
  }
  // Nothing would be removed, so `a` returns as it is, still shared if frozen. This also covers
  // `a` and `b` being the same record.
  if (Set_Contains(b, a)) return a;
  a = writable(a);
  ListIter_ptr it = NodeList_get_first_iter(a->list);
  while (!ListIter_is_end(it)) {
    // The successor is read before the current cell may be removed. With {1, 2, 3} and {2, 5}, 1
    // and 3 go and {2} remains.
    ListIter_ptr next = ListIter_get_next(it);
    if (!Set_IsMember(b, NodeList_get_elem_at(a->list, it))) NodeList_remove_elem_at(a->list, it);
    it = next;
  }
  return drop_if_empty(a);
}

/* ------------------------------------------------------------- iteration */

Set_Iterator_t Set_GetFirstIter(const Set_t set) {
  // An empty set, even NULL, starts at the end iterator, so a loop over it never reaches its list.
  if (Set_IsEmpty(set)) return ListIter_get_end();
  return NodeList_get_first_iter(set->list);
}

Set_Iterator_t Set_GetNextIter(Set_Iterator_t iter) { return ListIter_get_next(iter); }

bool Set_IsEndIter(Set_Iterator_t iter) { return ListIter_is_end(iter); }

Set_Element_t Set_GetMember(const Set_t set, Set_Iterator_t iter) { return NodeList_get_elem_at(set->list, iter); }

// Builds a new set from the iterator's own element onward: for {a, b, c} with the iterator at b
// the result is {b, c}. At the end iterator it is NULL.
Set_t Set_GetRest(const Set_t set, Set_Iterator_t iter) {
  Set_t rest = Set_MakeEmpty();
  for (; !Set_IsEndIter(iter); iter = Set_GetNextIter(iter)) rest = Set_AddMember(rest, Set_GetMember(set, iter));
  return rest;
}

// Returns the set's own list, not a copy, so it must not be destroyed by the caller and lasts no
// longer than the set.
NodeList_ptr Set_Set2List(const Set_t set) {
  if (set == nullptr) {
    if (shared_empty_list == nullptr) shared_empty_list = NodeList_create();
    return shared_empty_list;
  }
  if (set->list == nullptr) set->list = NodeList_create();
  return set->list;
}

node_ptr Set_Set2Union(const Set_t set, NodeMgr_ptr nodes) {
  node_ptr acc = nullptr;
  SET_FOREACH(set, it) {
    node_ptr e = (node_ptr)Set_GetMember(set, it);
    // Each later element becomes the left operand: {a, b, c} gives UNION(c, UNION(b, a)), nested
    // to the right, which Set_MakeFromUnion walks by iteration. A single element is returned bare
    // and an empty set gives NULL.
    acc = acc == nullptr ? e : NodeMgr_find_node(nodes, UNION, e, acc);
  }
  return acc;
}

node_ptr Set_Set2Node(const Set_t set, NodeMgr_ptr nodes) {
  node_ptr list = nullptr;
  SET_FOREACH(set, it) list = Node_conslist_add(nodes, list, (node_ptr)Set_GetMember(set, it));
  return list;
}

void Set_PrintSet(MasterPrinter_ptr wff_printer, FILE* stream, const Set_t set, SetElementPrinter printer,
                  void* user_data) {
  fprintf(stream, "{");
  bool first = true;
  SET_FOREACH(set, it) {
    if (!first) fprintf(stream, ", ");
    first = false;
    Set_Element_t e = Set_GetMember(set, it);
    // Without a callback the elements are printed as nodes, so a set holding other pointers needs
    // its own printer.
    if (printer != nullptr)
      printer(stream, e, user_data);
    else
      print_node(wff_printer, stream, (node_ptr)e);
  }
  fprintf(stream, "}");
}
