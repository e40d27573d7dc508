// The polarity map and the working list of the LTL core extractor.
#include "kavri/core/cores/coresLists.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/assoc.h"

/* --------------------------------------------------------- polarity map */

struct PolarityMap_TAG {
  hash_ptr table;  // string_ptr -> PolaritySets*
};

struct PolarityMapIter_TAG {
  PolarityMap_ptr map;
  node_ptr keys;  // cons list of the keys still to visit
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

// Removes the first occurrence; an emptied list is destroyed.
void remove_one(Olist_ptr* list, Cnode_ptr n)
{
  if (*list == nullptr) return;
  Olist_remove(*list, n);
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
  clear_assoc_and_free_entries(self->table, free_entry);
  free_assoc(self->table);
  delete self;
}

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

void PolarityMap_remove(PolarityMap_ptr self, Cnode_ptr n)
{
  auto s = (PolaritySets*)find_assoc(self->table, n->value);
  if (s == nullptr) return;
  remove_one(&s->positive_set, n);
  remove_one(&s->negative_set, n);
  if (s->positive_set == nullptr && s->negative_set == nullptr) {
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
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) it->keys = NodeMgr_new_node(nodes, CONS, (node_ptr)*k, it->keys);
  it->sets = it->keys != nullptr ? (PolaritySets*)find_assoc(self->table, car(it->keys)) : nullptr;
  return it;
}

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
  while (it->keys != nullptr) {
    node_ptr first = it->keys;
    it->keys = cdr(first);
    NodeMgr_free_node(it->nodes, first);
  }
  delete it;
}

/* --------------------------------------------------------- working list */

struct WorkingList_TAG {
  int policy;
  std::list<Cnode_ptr> items;                     // policies 1 and 2
  std::map<int, std::list<Cnode_ptr>> buckets;    // policies 3 and 4, by size
  std::unordered_map<Cnode_ptr, int> sizes;       // recorded size of each node added
};

struct WorkingListIter_TAG {
  std::vector<Cnode_ptr> snapshot;
  size_t pos;
};

namespace {

void check_policy(int policy)
{
  if (policy >= CORES_PICK_STACK && policy <= CORES_PICK_LARGEST) return;
  printf("Invalid picking policy\n");
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, "working_list_assert_invalid_picking_policy");
  exit(4);
}

bool bucketed(WorkingList_ptr self) { return self->policy >= CORES_PICK_SMALLEST; }

template <typename L>
bool erase_first(L& l, Cnode_ptr n)
{
  for (auto it = l.begin(); it != l.end(); ++it) {
    if (*it == n) {
      l.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace

WorkingList_ptr WorkingList_create(int policy)
{
  check_policy(policy);
  auto w = new WorkingList_TAG();
  w->policy = policy;
  return w;
}

void WorkingList_destroy(WorkingList_ptr self)
{
  check_policy(self->policy);
  delete self;
}

void WorkingList_add(WorkingList_ptr self, Cnode_ptr n)
{
  check_policy(self->policy);
  switch (self->policy) {
    case CORES_PICK_STACK: self->items.push_front(n); break;
    case CORES_PICK_QUEUE: self->items.push_back(n); break;
    default:
      self->sizes[n] = n->size;
      self->buckets[n->size].push_back(n);
  }
}

bool WorkingList_remove(WorkingList_ptr self, Cnode_ptr n)
{
  check_policy(self->policy);
  if (!bucketed(self)) return erase_first(self->items, n);
  auto s = self->sizes.find(n);
  if (s == self->sizes.end() || s->second == 0) return false;
  auto b = self->buckets.find(s->second);
  if (b == self->buckets.end()) return false;
  if (!erase_first(b->second, n)) return false;
  if (b->second.empty()) self->buckets.erase(b);
  return true;
}

Cnode_ptr WorkingList_choose(WorkingList_ptr self)
{
  check_policy(self->policy);
  if (!bucketed(self)) {
    if (self->items.empty()) return nullptr;
    Cnode_ptr n = self->items.front();
    self->items.pop_front();
    return n;
  }
  if (self->buckets.empty()) return nullptr;
  auto b = self->policy == CORES_PICK_SMALLEST ? self->buckets.begin() : std::prev(self->buckets.end());
  Cnode_ptr n = b->second.front();
  b->second.pop_front();
  if (b->second.empty()) self->buckets.erase(b);
  return n;
}

bool WorkingList_is_empty(WorkingList_ptr self) { return WorkingList_get_size(self) == 0; }

int WorkingList_get_size(WorkingList_ptr self)
{
  if (!bucketed(self)) return (int)self->items.size();
  int n = 0;
  for (auto& [size, bucket] : self->buckets) n += (int)bucket.size();
  return n;
}

bool WorkingList_replace(WorkingList_ptr self, Cnode_ptr old, Cnode_ptr new_node)
{
  check_policy(self->policy);
  if (!bucketed(self)) {
    for (auto& x : self->items) {
      if (x == old) {
        x = new_node;
        return true;
      }
    }
    return false;
  }
  auto s = self->sizes.find(old);
  if (s == self->sizes.end()) return false;
  if (new_node->size == s->second) {
    auto b = self->buckets.find(s->second);
    if (b == self->buckets.end()) return false;
    for (auto& x : b->second) {
      if (x == old) {
        x = new_node;
        self->sizes[new_node] = new_node->size;
        return true;
      }
    }
    return false;
  }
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
  auto s = r->list->sizes.find(old);
  if (s == r->list->sizes.end()) return ASSOC_CONTINUE;
  if (nn->size == s->second) {
    if (WorkingList_replace(r->list, old, nn)) r->count++;
  } else if (WorkingList_remove(r->list, old)) {
    WorkingList_add(r->list, nn);
  }
  return ASSOC_CONTINUE;
}

}  // namespace

int WorkingList_replace_all(WorkingList_ptr self, hash_ptr map)
{
  check_policy(self->policy);
  if (!bucketed(self)) {
    int count = 0;
    for (auto& x : self->items) {
      auto to = (Cnode_ptr)find_assoc(map, x);
      if (to != nullptr) {
        x = to;
        ++count;
      }
    }
    return count;
  }
  ReplaceAll r{self, 0};
  assoc_foreach(map, replace_one, &r);
  return r.count;
}

WorkingListIter_ptr WorkingList_iter_create(WorkingList_ptr self)
{
  auto it = new WorkingListIter_TAG();
  if (!bucketed(self)) {
    it->snapshot.assign(self->items.begin(), self->items.end());
  } else {
    for (auto& [size, bucket] : self->buckets) it->snapshot.insert(it->snapshot.end(), bucket.begin(), bucket.end());
  }
  it->pos = 0;
  return it;
}

void WorkingList_iter_next(WorkingListIter_ptr it) { it->pos++; }
bool WorkingList_iter_is_valid(WorkingListIter_ptr it) { return it->pos < it->snapshot.size(); }
Cnode_ptr WorkingList_iter_get_value(WorkingListIter_ptr it) { return it->snapshot[it->pos]; }
void WorkingList_iter_destroy(WorkingListIter_ptr it) { delete it; }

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
