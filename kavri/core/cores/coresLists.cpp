// The polarity map and the working list of the LTL core extractor.
#include "kavri/core/cores/coresLists.h"

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Sset.h"
#include "tarvo/core/utils/assoc.h"

/* --------------------------------------------------------- polarity map */

struct PolarityMap_TAG {
  // An entry exists only while at least one of its two lists holds a node. A list that would be
  // empty is kept as null instead, so a null test is enough to tell whether a polarity occurs.
  hash_ptr table;  // string_ptr -> PolaritySets*
};

// Walks a snapshot of the keys taken at creation, so keys added later are not visited. The sets
// are looked up anew at each step.
struct PolarityMapIter_TAG {
  PolarityMap_ptr map;
  node_ptr keys;  // cons list of the keys still to visit
  // Sets of the key at the head of the list, owned by the map. They dangle once that key is
  // removed from the map, but stepping on stays possible because it reads only the key list.
  PolaritySets* sets;
  NodeMgr_ptr nodes;
};

namespace {

void destroy_sets(PolaritySets* s)
{
  if (s->positive_set != nullptr) Olist_destroy(s->positive_set);
  if (s->negative_set != nullptr) Olist_destroy(s->negative_set);
  delete s;
}

// Removes the first occurrence of `n`; false when it is not there.
bool olist_remove_first(Olist_ptr list, const void* n)
{
  for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (Oiter_element(it) == n) {
      // Returning right after the deletion matters, since the loop would otherwise advance from a
      // deleted position.
      Olist_delete(list, it, nullptr);
      return true;
    }
  }
  return false;
}

// Removes the first occurrence; an emptied list is destroyed.
void remove_one(Olist_ptr* list, Cnode_ptr n)
{
  if (*list == nullptr) return;
  olist_remove_first(*list, n);
  if (Olist_is_empty(*list)) {
    Olist_destroy(*list);
    *list = nullptr;
  }
}

assoc_retval free_entry(void*, void* value, void*)
{
  destroy_sets((PolaritySets*)value);
  return ASSOC_DELETE;
}

assoc_retval collect_key(void* key, void* value, void* arg)
{
  if (value != nullptr) ((std::vector<void*>*)arg)->push_back(key);
  return ASSOC_CONTINUE;
}

}  // namespace

PolarityMap_ptr PolarityMap_create(void)
{
  auto m = new PolarityMap_TAG();
  m->table = new_assoc();
  return m;
}

void PolarityMap_destroy(PolarityMap_ptr self)
{
  // The values must go first, because free_assoc is given no callback for them.
  clear_assoc_and_free_entries(self->table, free_entry);
  free_assoc(self->table);
  delete self;
}

// A node of polarity BOTH is entered in both lists, a positive one only in the first, and one with
// any other polarity only in the second. Adding the same node twice gives two occurrences.
void PolarityMap_add(PolarityMap_ptr self, Cnode_ptr n)
{
  auto s = (PolaritySets*)find_assoc(self->table, n->value);
  if (s == nullptr) {
    s = new PolaritySets{nullptr, nullptr};
    insert_assoc(self->table, n->value, s);
  }
  if (n->polarity == CNODE_POLARITY_POSITIVE || n->polarity == CNODE_POLARITY_BOTH) {
    if (s->positive_set == nullptr) s->positive_set = Olist_create();
    Olist_append(s->positive_set, n);
    if (n->polarity == CNODE_POLARITY_POSITIVE) return;
  }
  if (s->negative_set == nullptr) s->negative_set = Olist_create();
  Olist_append(s->negative_set, n);
}

// Looks in both lists whatever the node's present polarity, so a node whose polarity changed after
// it was added is still found. Its value must be unchanged, because that is the key. One
// occurrence per list is removed.
void PolarityMap_remove(PolarityMap_ptr self, Cnode_ptr n)
{
  auto s = (PolaritySets*)find_assoc(self->table, n->value);
  if (s == nullptr) return;
  remove_one(&s->positive_set, n);
  remove_one(&s->negative_set, n);
  if (s->positive_set == nullptr && s->negative_set == nullptr) {
    // The entry leaves the table before its sets are freed, so the table never leads to freed
    // memory. Pointers obtained earlier from PolarityMap_get_polarity_sets become invalid here.
    remove_assoc(self->table, n->value);
    destroy_sets(s);
  }
}

void PolarityMap_key_remove_all(PolarityMap_ptr self, string_ptr key)
{
  auto s = (PolaritySets*)remove_assoc(self->table, key);
  if (s != nullptr) destroy_sets(s);
}

void PolarityMap_remove_all(PolarityMap_ptr self, Cnode_ptr n) { PolarityMap_key_remove_all(self, n->value); }

// Null when no node with this value is in the map. The two getters below accept that null, so the
// calls can be chained without a test in between.
PolaritySets* PolarityMap_get_polarity_sets(PolarityMap_ptr self, Cnode_ptr n)
{
  return (PolaritySets*)find_assoc(self->table, n->value);
}

Olist_ptr PolarityMap_get_positive_set(PolaritySets* sets) { return sets != nullptr ? sets->positive_set : nullptr; }
Olist_ptr PolarityMap_get_negative_set(PolaritySets* sets) { return sets != nullptr ? sets->negative_set : nullptr; }

PolarityMapIter_ptr PolarityMap_iter_create(PolarityMap_ptr self, NodeMgr_ptr nodes)
{
  auto it = new PolarityMapIter_TAG();
  it->map = self;
  it->nodes = nodes;
  std::vector<void*> keys;
  assoc_foreach(self->table, collect_key, &keys);
  it->keys = nullptr;
  // Prepending while going backwards leaves the cons list in the order the keys were collected.
  // The cells belong to the iterator, which frees them one by one.
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) it->keys = NodeMgr_new_node(nodes, CONS, (node_ptr)*k, it->keys);
  it->sets = it->keys != nullptr ? (PolaritySets*)find_assoc(self->table, car(it->keys)) : nullptr;
  return it;
}

// Needs a valid iterator, since it takes the head cell apart. The rest of the list is read before
// that cell is freed. If the next key was removed from the map meanwhile, the sets become null.
void PolarityMap_iter_next(PolarityMapIter_ptr it)
{
  node_ptr first = it->keys;
  it->keys = cdr(first);
  NodeMgr_free_node(it->nodes, first);
  it->sets = it->keys != nullptr ? (PolaritySets*)find_assoc(it->map->table, car(it->keys)) : nullptr;
}

bool PolarityMap_iter_is_valid(PolarityMapIter_ptr it) { return it->keys != nullptr; }
string_ptr PolarityMap_iter_get_key(PolarityMapIter_ptr it) { return (string_ptr)car(it->keys); }
PolaritySets* PolarityMap_iter_get_sets(PolarityMapIter_ptr it) { return it->sets; }

void PolarityMap_iter_destroy(PolarityMapIter_ptr it)
{
  // An iterator abandoned before the end still owns the cells of the keys it has not passed.
  while (it->keys != nullptr) {
    node_ptr first = it->keys;
    it->keys = cdr(first);
    NodeMgr_free_node(it->nodes, first);
  }
  delete it;
}

/* --------------------------------------------------------- working list */

// Policies 1 and 2 keep one list; policies 3 and 4 an ordered set of
// buckets keyed by size (each bucket a list, deleted once empty) and the
// size each node had when it was last added.
struct WorkingList_TAG {
  int policy;
  Olist_ptr list;      // policies 1 and 2
  Sset_ptr buckets;    // policies 3 and 4: size -> Olist of nodes
  hash_ptr sizes;      // policies 3 and 4: node -> recorded size (0: none)
};

// A list position (policies 1 and 2), or a bucket and a position in it.
struct WorkingListIter_TAG {
  Oiter pos;
  Ssiter bucket;
};

namespace {

void check_policy(int policy)
{
  if (policy >= CORES_PICK_STACK && policy <= CORES_PICK_LARGEST) return;
  printf("Invalid picking policy\n");
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, "working_list_assert_invalid_picking_policy");
  exit(4);
}

// Relies on the smallest and largest policies being numbered above stack and queue. It decides
// which fields are in use: the list, or the buckets with the sizes; the others stay null.
bool bucketed(WorkingList_ptr self) { return self->policy >= CORES_PICK_SMALLEST; }

Sset_key size_key(int size) { return (Sset_key)(intptr_t)size; }

// An absent node yields a null pointer and so 0, which means nodes must have a nonzero size under
// policies 3 and 4 to be found again.
int recorded_size(WorkingList_ptr self, Cnode_ptr n) { return (int)(intptr_t)find_assoc(self->sizes, n); }

// The first occurrence of `old` in `list` takes `new_node`; false when absent.
bool replace_first(Olist_ptr list, Cnode_ptr old, Cnode_ptr new_node)
{
  for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (Oiter_element(it) == old) {
      Oiter_set_element(it, new_node);
      return true;
    }
  }
  return false;
}

// The bucket of `size`, or null.
Olist_ptr bucket_of(WorkingList_ptr self, int size)
{
  Ssiter b = Sset_find(self->buckets, size_key(size));
  return Ssiter_is_valid(b) ? (Olist_ptr)Ssiter_element(b) : nullptr;
}

// Bucketed in-place replacement of `old` by a node of the same size.
bool replace_in_bucket(WorkingList_ptr self, int size, Cnode_ptr old, Cnode_ptr new_node)
{
  Olist_ptr bucket = bucket_of(self, size);
  if (bucket == nullptr || !replace_first(bucket, old, new_node)) return false;
  // The node now in the list can be found again by its size. Without a
  // recorded size, after n3 (size 3) was replaced by m3 (size 3) under
  // policy 3, removing m3 would answer false and leave it to be chosen.
  insert_assoc(self->sizes, new_node, (void*)(intptr_t)size);
  return true;
}

}  // namespace

WorkingList_ptr WorkingList_create(int policy)
{
  check_policy(policy);
  auto w = new WorkingList_TAG();
  w->policy = policy;
  w->list = nullptr;
  w->buckets = nullptr;
  w->sizes = nullptr;
  if (bucketed(w)) {
    w->buckets = Sset_create();
    w->sizes = new_assoc();
  } else {
    w->list = Olist_create();
  }
  return w;
}

void WorkingList_destroy(WorkingList_ptr self)
{
  check_policy(self->policy);
  if (bucketed(self)) {
    for (Ssiter b = Sset_first(self->buckets); Ssiter_is_valid(b); b = Ssiter_next(b)) {
      Olist_destroy((Olist_ptr)Ssiter_element(b));
    }
    Sset_destroy(self->buckets);
    free_assoc(self->sizes);
  } else {
    Olist_destroy(self->list);
  }
  delete self;
}

// WorkingList_choose always takes from the front, so prepending gives newest first and appending
// oldest first. Under policy 3, nodes a, b and c added with sizes 3, 5 and 3 are chosen as a, c,
// b; under policy 4 as b, a, c. Duplicates are not filtered out.
void WorkingList_add(WorkingList_ptr self, Cnode_ptr n)
{
  check_policy(self->policy);
  switch (self->policy) {
    case CORES_PICK_STACK: Olist_prepend(self->list, n); break;
    case CORES_PICK_QUEUE: Olist_append(self->list, n); break;
    default: {
      bool found = false;
      Ssiter b = Sset_find_insert(self->buckets, size_key(n->size), &found);
      if (!found) Ssiter_set_element(b, Olist_create());
      Olist_append((Olist_ptr)Ssiter_element(b), n);
      insert_assoc(self->sizes, n, (void*)(intptr_t)n->size);
    }
  }
}

bool WorkingList_remove(WorkingList_ptr self, Cnode_ptr n)
{
  check_policy(self->policy);
  if (!bucketed(self)) return olist_remove_first(self->list, n);
  // The recorded size is used because n->size may have changed since the node was added: one added
  // at size 5 and now of size 3 still sits in bucket 5.
  const int size = recorded_size(self, n);
  if (size == 0) return false;
  Ssiter b = Sset_find(self->buckets, size_key(size));
  if (!Ssiter_is_valid(b)) return false;
  auto bucket = (Olist_ptr)Ssiter_element(b);
  // A recorded size does not prove membership, because choosing or removing a node leaves its
  // record behind. Only this search settles it.
  if (!olist_remove_first(bucket, n)) return false;
  // No empty bucket may remain: WorkingList_choose takes the first element of the bucket at either
  // end without testing for emptiness.
  if (Olist_is_empty(bucket)) {
    Sset_delete_iter(self->buckets, b);
    Olist_destroy(bucket);
  }
  return true;
}

Cnode_ptr WorkingList_choose(WorkingList_ptr self)
{
  check_policy(self->policy);
  if (!bucketed(self)) return Olist_is_empty(self->list) ? nullptr : (Cnode_ptr)Olist_delete_first(self->list);
  Ssiter b = self->policy == CORES_PICK_SMALLEST ? Sset_first(self->buckets) : Sset_last(self->buckets);
  if (!Ssiter_is_valid(b)) return nullptr;
  auto bucket = (Olist_ptr)Ssiter_element(b);
  auto n = (Cnode_ptr)Olist_delete_first(bucket);
  if (Olist_is_empty(bucket)) {
    Sset_delete_iter(self->buckets, b);
    Olist_destroy(bucket);
  }
  return n;
}

bool WorkingList_is_empty(WorkingList_ptr self) { return WorkingList_get_size(self) == 0; }

int WorkingList_get_size(WorkingList_ptr self)
{
  check_policy(self->policy);
  if (!bucketed(self)) return Olist_get_size(self->list);
  int n = 0;
  for (Ssiter b = Sset_first(self->buckets); Ssiter_is_valid(b); b = Ssiter_next(b)) {
    n += Olist_get_size((Olist_ptr)Ssiter_element(b));
  }
  return n;
}

// True means that new_node took over the exact position of old. With bucket 3 holding a, b, c,
// replacing b by a node of size 3 keeps the middle place, while a node of size 2 goes to the end
// of bucket 2.
bool WorkingList_replace(WorkingList_ptr self, Cnode_ptr old, Cnode_ptr new_node)
{
  check_policy(self->policy);
  if (!bucketed(self)) return replace_first(self->list, old, new_node);
  const int size = recorded_size(self, old);
  if (size == 0) return false;
  if (new_node->size == size) return replace_in_bucket(self, size, old, new_node);
  // Removal has to come first. If both arguments are the same node with a changed size, adding
  // first would overwrite the recorded size, and the removal would then take out the new
  // occurrence and leave the old one.
  WorkingList_remove(self, old);
  WorkingList_add(self, new_node);
  return false;
}

namespace {

struct ReplaceAll {
  WorkingList_ptr list;
  int count;
};

assoc_retval replace_one(void* key, void* value, void* arg)
{
  auto r = (ReplaceAll*)arg;
  auto old = (Cnode_ptr)key;
  auto nn = (Cnode_ptr)value;
  const int size = recorded_size(r->list, old);
  if (size == 0) return ASSOC_CONTINUE;
  if (nn->size == size) {
    if (replace_in_bucket(r->list, size, old, nn)) r->count++;
  } else if (WorkingList_remove(r->list, old)) {
    WorkingList_add(r->list, nn);
  }
  return ASSOC_CONTINUE;
}

}  // namespace

// Policies 1 and 2 walk the list, replacing every occurrence once: with a mapped to b and b to c,
// a becomes b, not c. Policies 3 and 4 walk the map and treat the first occurrence of each key.
// The count covers replacements made in place.
int WorkingList_replace_all(WorkingList_ptr self, hash_ptr map)
{
  check_policy(self->policy);
  if (!bucketed(self)) {
    int count = 0;
    for (Oiter it = Olist_first(self->list); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto to = (Cnode_ptr)find_assoc(map, Oiter_element(it));
      if (to != nullptr) {
        Oiter_set_element(it, to);
        ++count;
      }
    }
    return count;
  }
  ReplaceAll r{self, 0};
  assoc_foreach(map, replace_one, &r);
  return r.count;
}

namespace {

// The first position at or after bucket `b` (policies 3 and 4).
void settle(WorkingListIter_ptr it)
{
  while (Ssiter_is_valid(it->bucket)) {
    it->pos = Olist_first((Olist_ptr)Ssiter_element(it->bucket));
    if (!Oiter_is_end(it->pos)) return;
    it->bucket = Ssiter_next(it->bucket);
  }
  // A null position marks the end, also when there are no buckets at all, which is why
  // WorkingList_iter_is_valid tests for null first.
  it->pos = nullptr;
}

}  // namespace

// Buckets in ascending size order whatever the policy, each in list order.
WorkingListIter_ptr WorkingList_iter_create(WorkingList_ptr self)
{
  check_policy(self->policy);
  auto it = new WorkingListIter_TAG();
  it->bucket = nullptr;
  it->pos = nullptr;
  if (!bucketed(self)) {
    it->pos = Olist_first(self->list);
  } else {
    it->bucket = Sset_first(self->buckets);
    settle(it);
  }
  return it;
}

// Needs a valid iterator. It holds positions inside the list itself, so the current node and its
// bucket must not be removed during a walk.
void WorkingList_iter_next(WorkingListIter_ptr it)
{
  it->pos = Oiter_next(it->pos);
  if (Ssiter_is_valid(it->bucket) && Oiter_is_end(it->pos)) {
    it->bucket = Ssiter_next(it->bucket);
    settle(it);
  }
}

bool WorkingList_iter_is_valid(WorkingListIter_ptr it) { return it->pos != nullptr && !Oiter_is_end(it->pos); }
Cnode_ptr WorkingList_iter_get_value(WorkingListIter_ptr it) { return (Cnode_ptr)Oiter_element(it->pos); }
void WorkingList_iter_destroy(WorkingListIter_ptr it) { delete it; }

// Prints in iteration order, which under policy 4 is not the order of choice: with sizes 2 and 7,
// the node of size 2 is printed first but 7 is chosen first.
void WorkingList_print(WorkingList_ptr self, FILE* file)
{
  fprintf(file, "=> Working List (size: %d) <=\n", WorkingList_get_size(self));
  WorkingListIter_ptr it = WorkingList_iter_create(self);
  int k = 1;
  for (; WorkingList_iter_is_valid(it); WorkingList_iter_next(it)) {
    fprintf(file, "\t%d => ", k++);
    Cnode_print(WorkingList_iter_get_value(it), file);
    fprintf(file, "\n");
  }
  WorkingList_iter_destroy(it);
  fprintf(file, "=> End of Working List <=\n\n");
}
