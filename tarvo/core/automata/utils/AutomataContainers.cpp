// Location maps, pair maps, location sets with canonical keys, predecessor
// lists, the simulation relation and the error reporters of the automata
// package.
#include "tarvo/core/automata/utils/AutomataContainers.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <vector>

#include "tarvo/core/automata/AutomataLoc.h"
#include "tarvo/core/automata/Automaton.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

namespace {

// The node manager is looked up in the environment on each call, so the containers keep only the
// environment pointer and no manager of their own.
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
// Number nodes come from the manager's find call, so equal integers give the same pointer. The id
// lists and the keys below depend on this, since they compare nodes and not values.
node_ptr number(NodeMgr_ptr nodes, int n) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(n), nullptr); }

}  // namespace

// --------------------------------------------------------- location maps

struct AutomataLocHash_TAG {
  hash_ptr table;
};

AutomataLocHash_ptr AutomataLocHash_create(void)
{
  auto* self = ALLOC(AutomataLocHash_TAG, 1);
  self->table = new_assoc();
  return self;
}
void AutomataLocHash_destroy(AutomataLocHash_ptr self)
{
  free_assoc(self->table);
  MMfree(self);
}
void AutomataLocHash_insert(AutomataLocHash_ptr self, const void* key, void* value)
{
  // The cast only drops the const that the table's interface does not take; the key is used as a
  // pointer and not written through here.
  insert_assoc(self->table, (void*)key, value);
}
void* AutomataLocHash_find(AutomataLocHash_ptr self, const void* key) { return find_assoc(self->table, key); }
// Presence is read off the stored value, so a key inserted with a null value counts as absent.
// Store a non-null marker when the map serves as a set.
bool AutomataLocHash_has_key(AutomataLocHash_ptr self, const void* key) { return find_assoc(self->table, key) != nullptr; }

struct AutomataLocCoupleHash_TAG : EnvObject_TAG {
  hash_ptr table;
};

// Builds the pair's key from the two ids, so the lookup depends on ids and not on the addresses of
// the locations. Order matters: ids 3 and 5 give CONS(3, 5), while the swapped pair gives CONS(5,
// 3), a different entry. Both locations must be non-null, as their ids are read here.
static node_ptr couple_key(AutomataLocCoupleHash_ptr self, AutomataLoc_ptr l1, AutomataLoc_ptr l2)
{
  NodeMgr_ptr nodes = nodes_of(EnvObject_get_environment(ENV_OBJECT(self)));
  return NodeMgr_find_node(nodes, CONS, number(nodes, l1->id), number(nodes, l2->id));
}

AutomataLocCoupleHash_ptr AutomataLocCoupleHash_create(TarvoEnv_ptr env)
{
  // The struct derives from EnvObject_TAG, so the environment part has to be set up by
  // env_object_init before couple_key can ask for the node manager.
  auto* self = (AutomataLocCoupleHash_ptr)MMalloc(sizeof(AutomataLocCoupleHash_TAG));
  env_object_init(ENV_OBJECT(self), env);
  self->table = new_assoc();
  return self;
}
void AutomataLocCoupleHash_destroy(AutomataLocCoupleHash_ptr self)
{
  free_assoc(self->table);
  env_object_deinit(ENV_OBJECT(self));
  MMfree(self);
}
void AutomataLocCoupleHash_insert(AutomataLocCoupleHash_ptr self, AutomataLoc_ptr l1, AutomataLoc_ptr l2, void* value)
{
  insert_assoc(self->table, couple_key(self, l1, l2), value);
}
void* AutomataLocCoupleHash_find(AutomataLocCoupleHash_ptr self, AutomataLoc_ptr l1, AutomataLoc_ptr l2)
{
  return find_assoc(self->table, couple_key(self, l1, l2));
}
bool AutomataLocCoupleHash_has_key(AutomataLocCoupleHash_ptr self, AutomataLoc_ptr l1, AutomataLoc_ptr l2)
{
  // As with the single-location map, a pair stored with a null value reads as absent.
  return AutomataLocCoupleHash_find(self, l1, l2) != nullptr;
}
node_ptr AutomataLocCoupleHash_get_keys(AutomataLocCoupleHash_ptr self)
{
  return assoc_get_keys(self->table, nodes_of(EnvObject_get_environment(ENV_OBJECT(self))), false);
}

AutomataLocTriple_ptr AutomataLocTriple_create(void) { return AutomataLocTriple_create_from_locations(nullptr, nullptr, nullptr); }
AutomataLocTriple_ptr AutomataLocTriple_create_from_locations(AutomataLoc_ptr first, AutomataLoc_ptr second,
                                                              AutomataLoc_ptr third)
{
  auto* self = ALLOC(AutomataLocTriple, 1);
  self->first = first;
  self->second = second;
  self->third = third;
  return self;
}
// Frees the triple only; the three locations belong to someone else and may be null.
void AutomataLocTriple_destroy(AutomataLocTriple_ptr self) { MMfree(self); }
AutomataLoc_ptr AutomataLocTriple_get_first(AutomataLocTriple_ptr self) { return self->first; }
void AutomataLocTriple_set_first(AutomataLocTriple_ptr self, AutomataLoc_ptr l) { self->first = l; }
AutomataLoc_ptr AutomataLocTriple_get_second(AutomataLocTriple_ptr self) { return self->second; }
void AutomataLocTriple_set_second(AutomataLocTriple_ptr self, AutomataLoc_ptr l) { self->second = l; }
AutomataLoc_ptr AutomataLocTriple_get_third(AutomataLocTriple_ptr self) { return self->third; }
void AutomataLocTriple_set_third(AutomataLocTriple_ptr self, AutomataLoc_ptr l) { self->third = l; }

// --------------------------------------------------------- location sets

AutomataLocSet_ptr AutomataLocSet_create(TarvoEnv_ptr env)
{
  auto* self = (AutomataLocSet_ptr)MMalloc(sizeof(AutomataLocSet_TAG));
  env_object_init(ENV_OBJECT(self), env);
  // Three views of the same members are kept in step from here on: the set of pointers, the list
  // of id nodes and the largest id. Only add_element and copy write them, and a new writer has to
  // update all three.
  self->locations = Set_MakeEmpty();
  self->ids = NodeList_create();
  self->max_id = 0;
  return self;
}

void AutomataLocSet_destroy(AutomataLocSet_ptr self)
{
  Set_ReleaseSet(self->locations);
  NodeList_destroy(self->ids);
  env_object_deinit(ENV_OBJECT(self));
  MMfree(self);
}

void AutomataLocSet_add_element(AutomataLocSet_ptr self, AutomataLoc_ptr location)
{
  // Membership is decided on the shared id node, so a second location object with an id already
  // present is dropped and the first one stays.
  node_ptr id = number(nodes_of(EnvObject_get_environment(ENV_OBJECT(self))), location->id);
  if (NodeList_belongs_to(self->ids, id)) return;
  NodeList_append(self->ids, id);
  // Set_AddMember hands back the set to use from now on, so its result must replace the old
  // handle.
  self->locations = Set_AddMember(self->locations, location);
  // Adding ids 4, 2 and 7 in turn moves the maximum from 0 to 4, leaves it at 4, then raises it to
  // 7.
  self->max_id = std::max(self->max_id, location->id);
}

void AutomataLocSet_union(AutomataLocSet_ptr self, AutomataLocSet_ptr other)
{
  // Goes through add_element so that ids and max_id follow and shared members are skipped. Passing
  // the same set twice changes nothing, because every member is already there.
  SET_FOREACH(other->locations, it) AutomataLocSet_add_element(self, (AutomataLoc_ptr)Set_GetMember(other->locations, it));
}

bool AutomataLocSet_is_empty(AutomataLocSet_ptr self) { return Set_IsEmpty(self->locations); }
// Hands out the set's own handle, not a copy: the caller must not release it, and a later
// add_element may replace it.
Set_t AutomataLocSet_get_set(AutomataLocSet_ptr self) { return self->locations; }
ListIter_ptr AutomataLocSet_get_first_iter(AutomataLocSet_ptr self) { return NodeList_get_first_iter(self->ids); }
node_ptr AutomataLocSet_get_member(AutomataLocSet_ptr self, ListIter_ptr iter)
{
  // Yields the NUMBER node of the id, not the location; use the set from get_set when the location
  // itself is needed.
  return (node_ptr)NodeList_get_elem_at(self->ids, iter);
}
bool AutomataLocSet_is_member_from_id_node(AutomataLocSet_ptr self, node_ptr id_node)
{
  return NodeList_belongs_to(self->ids, id_node);
}
bool AutomataLocSet_is_member_from_id(AutomataLocSet_ptr self, int id)
{
  // The integer is first turned into its shared node, because the id list can only be searched by
  // node.
  return AutomataLocSet_is_member_from_id_node(self, number(nodes_of(EnvObject_get_environment(ENV_OBJECT(self))), id));
}
bool AutomataLocSet_is_memeber(AutomataLocSet_ptr self, AutomataLoc_ptr location)
{
  return AutomataLocSet_is_member_from_id(self, location->id);
}
int AutomataLocSet_get_max_id(AutomataLocSet_ptr self) { return self->max_id; }

AutomataLocSet_ptr AutomataLocSet_copy(AutomataLocSet_ptr self)
{
  AutomataLocSet_ptr copy = AutomataLocSet_create(EnvObject_get_environment(ENV_OBJECT(self)));
  // The empty containers made by create are released before their fields are overwritten,
  // otherwise they would leak. The copy then has its own set and list but refers to the same
  // locations.
  Set_ReleaseSet(copy->locations);
  copy->locations = Set_Copy(self->locations);
  NodeList_destroy(copy->ids);
  copy->ids = NodeList_copy(self->ids);
  copy->max_id = self->max_id;
  return copy;
}

// Keys come from the encoding tree of the hash variable (IFTHENELSE/COLON
// nodes over its bits, number leaves for the ids), or, without a boolean
// encoding, are the shared chains CONS(NUMBER(id1), CONS(NUMBER(id2), ...))
// of the member ids in increasing order, NUMBER(0) for the empty set.
struct AutomataLocSetHash_TAG {
  TarvoEnv_ptr env;
  int max_id;
  hash_ptr table;
  BoolEnc_ptr bool_enc;  // null: keys over the ids
  SymbLayer_ptr layer;
  node_ptr tree;         // the encoding of the hash variable
};

namespace {

const char* const kLocHashLayer = "__AUTOMATA_LOC_HASH_LAYER__";
const char* const kLocHashVar = "__AUTOMATA_LOC_HASH_VAR__";

// Rewrites the encoding tree bottom-up into the key of one set. Take a choice on bit b with leaf 2
// on the then side and leaf 1 on the else side: the set {2} gives IFTHENELSE(COLON(b, 1), 0),
// while {1, 2} gives 1 on both sides and shrinks to the number 1. Ids without a leaf in the tree
// leave no trace in the key, so members must lie within 0..max_id.
node_ptr tree_key(AutomataLocSetHash_ptr self, AutomataLocSet_ptr set, node_ptr t)
{
  NodeMgr_ptr nodes = nodes_of(self->env);
  // The encoding's choices over a bit: IFTHENELSE of COLON(bit, then-part)
  // and the else-part.
  const bool choice = t != nullptr && node_get_type(t) == IFTHENELSE;
  if (choice && car(t) != nullptr && node_get_type(car(t)) == COLON) {
    node_ptr then_key = tree_key(self, set, cdr(car(t)));
    node_ptr else_key = tree_key(self, set, cdr(t));
    // Merging equal branches makes the key depend only on the set. It is also why the empty set
    // ends as the plain number 0: every leaf becomes 0 and each choice above it collapses. The
    // pointer comparison works because nodes are shared.
    if (then_key == else_key) return then_key;
    // Rebuilt through the node manager, so that two sets with the same answers at the leaves end
    // up at the same node.
    return NodeMgr_find_node(nodes, node_get_type(t), NodeMgr_find_node(nodes, COLON, car(car(t)), then_key), else_key);
  }
  if (t != nullptr && node_get_type(t) == NUMBER) {
    // The leaf carries an id; it is replaced by whether the set holds that id.
    return number(nodes, AutomataLocSet_is_member_from_id(set, NODE_TO_INT(car(t))) ? 1 : 0);
  }
  if (t != nullptr && node_get_type(t) == BOOLEAN) return number(nodes, AutomataLocSet_is_member_from_id(set, 1) ? 1 : 0);
  UTILS_UNREACHABLE();
}

}  // namespace

// Leaves the tree null, which is what makes get_key build id chains and destroy skip the encoding.
// The other constructor starts from this one and then fills in the encoding fields.
AutomataLocSetHash_ptr AutomataLocSetHash_create_over_ids(TarvoEnv_ptr env, int max_id)
{
  auto* self = ALLOC(AutomataLocSetHash_TAG, 1);
  self->env = env;
  self->max_id = max_id;
  self->table = new_assoc();
  self->bool_enc = nullptr;
  self->layer = nullptr;
  self->tree = nullptr;
  return self;
}

AutomataLocSetHash_ptr AutomataLocSetHash_create(BoolEnc_ptr bool_enc, int max_id)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(bool_enc));
  AutomataLocSetHash_ptr self = AutomataLocSetHash_create_over_ids(env, max_id);
  self->bool_enc = bool_enc;
  SymbTable_ptr st = BaseEnc_get_symb_table((BaseEnc_ptr)bool_enc);
  self->layer = SymbTable_get_layer(st, kLocHashLayer);
  // The layer outlives the hash in the symbol table, so a later hash finds it there and creates it
  // only the first time.
  if (self->layer == nullptr) self->layer = SymbTable_create_layer(st, kLocHashLayer, SYMB_LAYER_POS_BOTTOM);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr var = nullptr;
  // Variables of earlier hashes stay declared, so their names are taken. The first hash gets the
  // suffix _0, the next one finds that occupied and takes _1, and so on until the layer accepts
  // the name.
  for (int i = 0;; ++i) {
    char name[64];
    snprintf(name, sizeof(name), "%s_%d", kLocHashVar, i);
    var = NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(env, name));
    if (SymbLayer_can_declare_var(self->layer, var)) break;
  }
  SymbLayer_declare_state_var(self->layer, var,
                              SymbType_create(env, SYMB_TYPE_ENUM, CompileFlatten_expand_range(env, 0, max_id)));
  // The order is fixed: the variable is declared, then the layer is committed so that the encoder
  // gives the variable its bits, and only then can its encoding be fetched.
  BaseEnc_commit_layer((BaseEnc_ptr)bool_enc, kLocHashLayer);
  self->tree = BoolEnc_get_var_encoding(bool_enc, var);
  return self;
}

void AutomataLocSetHash_destroy(AutomataLocSetHash_ptr self)
{
  // Takes the layer back out of the encoder, so the encoder must still be alive when the hash is
  // destroyed. Without an encoder nothing was committed and there is nothing to undo.
  if (self->bool_enc != nullptr) BaseEnc_remove_layer((BaseEnc_ptr)self->bool_enc, kLocHashLayer);
  free_assoc(self->table);
  MMfree(self);
}

node_ptr AutomataLocSetHash_get_key(AutomataLocSetHash_ptr self, AutomataLocSet_ptr set)
{
  NodeMgr_ptr nodes = nodes_of(self->env);
  // A hash uses one kind of key for its whole life, chosen by the tree set at creation, so keys of
  // both kinds cannot meet in one table.
  if (self->tree != nullptr) return tree_key(self, set, self->tree);
  std::vector<int> ids;
  SET_FOREACH(set->locations, it) ids.push_back(((AutomataLoc_ptr)Set_GetMember(set->locations, it))->id);
  // Without this case the empty set would get a null key from the loop below.
  if (ids.empty()) return number(nodes, 0);
  // Sorting makes the key independent of insertion order: members added as 5, 2 or as 2, 5 both
  // give CONS(2, CONS(5, null)).
  std::sort(ids.begin(), ids.end());
  node_ptr key = nullptr;
  // Walks from the largest id to the smallest, since a cons chain is built from its tail.
  for (auto i = ids.rbegin(); i != ids.rend(); ++i) key = NodeMgr_find_node(nodes, CONS, number(nodes, *i), key);
  return key;
}

void AutomataLocSetHash_insert(AutomataLocSetHash_ptr self, AutomataLocSet_ptr set, AutomataLoc_ptr location)
{
  // The key is computed from the members present now. Adding to the set afterwards does not move
  // the entry; the grown set simply has another key.
  insert_assoc(self->table, AutomataLocSetHash_get_key(self, set), location);
}
AutomataLoc_ptr AutomataLocSetHash_find(AutomataLocSetHash_ptr self, AutomataLocSet_ptr set)
{
  return (AutomataLoc_ptr)find_assoc(self->table, AutomataLocSetHash_get_key(self, set));
}
bool AutomataLocSetHash_has_key(AutomataLocSetHash_ptr self, AutomataLocSet_ptr set)
{
  // A set mapped to a null location is reported as absent.
  return AutomataLocSetHash_find(self, set) != nullptr;
}

// ------------------------------------------------------ predecessor lists

struct AutomataPredecessorsList_TAG {
  int count;
  Slist_ptr* lists;
};

AutomataPredecessorsList_ptr AutomataPredecessorsList_create(int count)
{
  auto* self = ALLOC(AutomataPredecessorsList_TAG, 1);
  self->count = count;
  // At least one slot is requested, so an automaton without locations does not lead to an
  // allocation of size zero. The same is done in the simulation relation.
  self->lists = ALLOC(Slist_ptr, count > 0 ? count : 1);
  for (int i = 0; i < count; ++i) self->lists[i] = nullptr;
  return self;
}

void AutomataPredecessorsList_destroy(AutomataPredecessorsList_ptr self)
{
  // Slots stay null for locations nobody asked about, hence the test. The lists are freed here,
  // the locations in them are not.
  for (int i = 0; i < self->count; ++i) if (self->lists[i] != nullptr) Slist_destroy(self->lists[i]);
  MMfree(self->lists);
  MMfree(self);
}

Slist_ptr AutomataPredecessorsList_get_predecessor(AutomataPredecessorsList_ptr self, AutomataLoc_ptr location)
{
  // Ids start at 1 and slots at 0, so the location's id must lie in 1..count. The reference lets
  // the next line store the new list in the array itself. The list stays owned by this object and
  // callers must not destroy it.
  Slist_ptr& l = self->lists[location->id - 1];
  if (l == nullptr) l = Slist_create();
  return l;
}

void AutomataPredecessorsList_insert(AutomataPredecessorsList_ptr self, AutomataLoc_ptr to, AutomataLoc_ptr from)
{
  Slist_push(AutomataPredecessorsList_get_predecessor(self, to), from);
}

void AutomataPredecessorsList_add_pred_to_list(AutomataPredecessorsList_ptr self, AutomataLoc_ptr location,
                                               Slist_ptr out)
{
  Slist_ptr l = AutomataPredecessorsList_get_predecessor(self, location);
  for (Siter i = Slist_first(l); !Siter_is_end(i); i = Siter_next(i)) {
    // Self-loops are recorded by insert but left out here. Parallel transitions are not merged: a
    // predecessor with two transitions into the location is pushed twice.
    if (Siter_element(i) != location) Slist_push(out, Siter_element(i));
  }
}

// Turns the outgoing transitions around in one pass. A transition from 1 to 3 puts location 1 on
// the list in slot 2. Ids must run within 1..location_count, and the caller destroys the result.
AutomataPredecessorsList_ptr Automaton_build_predecessors_list(Automaton_ptr automaton)
{
  AbstractAutomaton_ptr a = ABSTRACT_AUTOMATON(automaton);
  AutomataPredecessorsList_ptr res = AutomataPredecessorsList_create(a->location_count);
  for (Siter i = Slist_first(a->locations); !Siter_is_end(i); i = Siter_next(i)) {
    auto l = (AutomataLoc_ptr)Siter_element(i);
    for (Siter t = Slist_first(l->transitions); !Siter_is_end(t); t = Siter_next(t)) {
      AutomataPredecessorsList_insert(res, ((AutomataTransition_ptr)Siter_element(t))->end_location, l);
    }
  }
  return res;
}

// ------------------------------------------------------ simulation relation

struct AutomataSimRel_TAG {
  int count;
  hash_ptr* simulated;     // per location: the locations it simulates
  AutomataLoc_ptr* reps;   // per location: its representative
  AutomataLoc_ptr* known;  // per location: the location itself, once met
};

AutomataSimRel_ptr AutomataSimRel_create(int count)
{
  auto* self = ALLOC(AutomataSimRel_TAG, 1);
  self->count = count;
  const int n = count > 0 ? count : 1;
  self->simulated = ALLOC(hash_ptr, n);
  self->reps = ALLOC(AutomataLoc_ptr, n);
  self->known = ALLOC(AutomataLoc_ptr, n);
  for (int i = 0; i < count; ++i) {
    // Each location gets its own table at once, unlike the predecessor lists, so lookups need no
    // null test.
    self->simulated[i] = new_assoc();
    self->reps[i] = nullptr;
    self->known[i] = nullptr;
  }
  return self;
}

void AutomataSimRel_destroy(AutomataSimRel_ptr self)
{
  for (int i = 0; i < self->count; ++i) free_assoc(self->simulated[i]);
  MMfree(self->simulated);
  MMfree(self->reps);
  MMfree(self->known);
  MMfree(self);
}

static void set_pair(AutomataSimRel_ptr self, AutomataLoc_ptr q, AutomataLoc_ptr p)
{
  self->known[q->id - 1] = q;
  self->known[p->id - 1] = p;
  // The simulated location is stored as its own value, because has_key tells presence by a
  // non-null value. Representatives are left to the callers.
  insert_assoc(self->simulated[q->id - 1], p, p);
}

// Adds one direction of the relation and picks a representative once both directions are there.
// Inserting (2, 5) alone leaves the representatives as they are; inserting (5, 2) afterwards gives
// both locations the representative 2.
void AutomataSimRel_insert(AutomataSimRel_ptr self, AutomataLoc_ptr q, AutomataLoc_ptr p)
{
  set_pair(self, q, p);
  if (q == p) {
    // The pair (q, q) sets the representative to q whatever was there before, so insert it ahead
    // of the mutual pairs of q.
    self->reps[q->id - 1] = q;
    return;
  }
  if (AutomataSimRel_has_key(self, p, q)) {
    // A location without a representative stands for itself here. The lower id wins: if q = 3
    // already has 1 and p = 2 has none, both get 1.
    AutomataLoc_ptr rq = self->reps[q->id - 1] != nullptr ? self->reps[q->id - 1] : q;
    AutomataLoc_ptr rp = self->reps[p->id - 1] != nullptr ? self->reps[p->id - 1] : p;
    AutomataLoc_ptr r = rq->id <= rp->id ? rq : rp;
    self->reps[q->id - 1] = r;
    self->reps[p->id - 1] = r;
  }
}

bool AutomataSimRel_has_key(AutomataSimRel_ptr self, AutomataLoc_ptr q, AutomataLoc_ptr p)
{
  // The order of arguments counts: this asks whether q simulates p, not the reverse.
  return find_assoc(self->simulated[q->id - 1], p) != nullptr;
}

AutomataLoc_ptr AutomataSimRel_get_representative(AutomataSimRel_ptr self, AutomataLoc_ptr location)
{
  // Null until the location has been inserted with itself, found mutually similar to another, or
  // named in a bisimilar list.
  return self->reps[location->id - 1];
}

Set_t AutomataSimRel_get_all_rep(AutomataSimRel_ptr self)
{
  Set_t res = Set_MakeEmpty();
  // Locations sharing a representative add it once: representatives 1, 1 and 3 give the set {1,
  // 3}. The caller releases the set.
  for (int i = 0; i < self->count; ++i) if (self->reps[i] != nullptr) res = Set_AddMember(res, self->reps[i]);
  return res;
}

void AutomataSimRel_insert_bisimilar_list(AutomataSimRel_ptr self, Slist_ptr locations, AutomataLoc_ptr representative)
{
  for (Siter i = Slist_first(locations); !Siter_is_end(i); i = Siter_next(i)) {
    auto a = (AutomataLoc_ptr)Siter_element(i);
    // The representative is taken as given; the lowest-id choice of insert does not apply here.
    self->reps[a->id - 1] = representative;
    // The inner loop runs over the whole list, a itself included, so reflexive pairs are recorded
    // too. For locations 2 and 4 this yields (2, 2), (2, 4), (4, 2) and (4, 4).
    for (Siter j = Slist_first(locations); !Siter_is_end(j); j = Siter_next(j)) {
      auto b = (AutomataLoc_ptr)Siter_element(j);
      set_pair(self, a, b);
      set_pair(self, b, a);
    }
  }
}

namespace {
assoc_retval collect_id(void* key, void*, void* arg)
{
  ((std::vector<int>*)arg)->push_back(((AutomataLoc_ptr)key)->id);
  return ASSOC_CONTINUE;
}
}  // namespace

// Pairs in increasing order of the simulating, then the simulated id.
void AutomataSimRel_print(AutomataSimRel_ptr self, FILE* stream)
{
  fprintf(stream, "Simulation relation:\n");
  bool first = true;
  for (int i = 0; i < self->count; ++i) {
    std::vector<int> ids;
    assoc_foreach(self->simulated[i], collect_id, &ids);
    // The table walk has no order by id, so sorting keeps the output the same from run to run.
    std::sort(ids.begin(), ids.end());
    for (int p : ids) {
      // The flag spans all rows, so commas also separate pairs of different simulating locations,
      // as in "(1, 1), (1, 2), (2, 2)".
      fprintf(stream, "%s(%d, %d)", first ? "" : ", ", i + 1, p);
      first = false;
    }
  }
  fprintf(stream, "\n");
}

int AutomataSimRel_check_consistency(AutomataSimRel_ptr self)
{
  int n = 0;
  for (int i = 0; i < self->count; ++i) {
    if (self->reps[i] != nullptr) ++n;
  }
  return n;
}

// ----------------------------------------------------------------- errors

namespace {
// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments from the third on against fmt.
[[noreturn]] void report(ErrorMgr_ptr errors, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void report(ErrorMgr_ptr errors, const char* fmt, ...)
{
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  // Longer messages are cut to 255 characters plus the terminator.
  vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  // With no error manager the message goes to stderr and the process exits with status 1, so the
  // function keeps its promise not to return.
  if (errors == nullptr) {
    fprintf(stderr, "%s\n", buf);
    exit(1);
  }
  // The finished text is passed as an argument and not as the format, so a percent sign in it is
  // printed as it stands.
  ErrorMgr_internal_error(errors, "%s", buf);
}
}  // namespace

void automata_error_unknown_label_type(ErrorMgr_ptr errors, int type)
{
  report(errors, "%s: %d ", "Unknown type of label", type);
}
void automata_error_null_output_file(ErrorMgr_ptr errors) { report(errors, "%s ", "File point is NULL"); }
void automata_error_wrong_label_type(ErrorMgr_ptr errors, int old_type, int new_type)
{
  // Types 1 and 2 read as "Different label types used in an operation- old 1 and new 2".
  report(errors, "%s- old %d and new %d", "Different label types used in an operation", old_type, new_type);
}
void automata_error_unknown_algorithm_type(ErrorMgr_ptr errors, int type)
{
  report(errors, "%s: %d ", "Unknown type of algorithm", type);
}
void automata_error_unknown_reduction_algo_type(ErrorMgr_ptr errors, int type)
{
  report(errors, "%s: %d ", "Unknown type of reduction algorithm", type);
}
void automata_error_unknown_sere_operator(ErrorMgr_ptr errors, int code)
{
  // The code is narrowed to a short before printing, so with 16-bit shorts 70000 would show as
  // 4464.
  report(errors, "%s: %d ", "Unknown operator in sere", (int)(short)code);
}
