// Containers the automata operations work with: maps keyed by locations, by
// ordered pairs of locations and by sets of locations; location sets;
// predecessor lists; the simulation relation. They live for one operation
// and never own the locations they refer to.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/EnvObject.h"

typedef struct Set_TAG* Set_t;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct Slist_TAG* Slist_ptr;
typedef struct Link_TAG* ListIter_ptr;
typedef struct ErrorMgr_TAG* ErrorMgr_ptr;
typedef struct AutomataLoc_TAG* AutomataLoc_ptr;
typedef struct Automaton_TAG* Automaton_ptr;

// ----------------------------------------------------------- location maps
typedef struct AutomataLocHash_TAG* AutomataLocHash_ptr;
AutomataLocHash_ptr AutomataLocHash_create(void);
void AutomataLocHash_destroy(AutomataLocHash_ptr self);
void AutomataLocHash_insert(AutomataLocHash_ptr self, const void* key, void* value);
void* AutomataLocHash_find(AutomataLocHash_ptr self, const void* key);  // null when absent
bool AutomataLocHash_has_key(AutomataLocHash_ptr self, const void* key);

// Ordered pairs of locations to a pointer; the key of (l1, l2) is the shared
// node CONS(NUMBER(id l1), NUMBER(id l2)).
typedef struct AutomataLocCoupleHash_TAG* AutomataLocCoupleHash_ptr;
AutomataLocCoupleHash_ptr AutomataLocCoupleHash_create(TarvoEnv_ptr env);
void AutomataLocCoupleHash_destroy(AutomataLocCoupleHash_ptr self);
void AutomataLocCoupleHash_insert(AutomataLocCoupleHash_ptr self, AutomataLoc_ptr l1, AutomataLoc_ptr l2,
                                  void* value);
void* AutomataLocCoupleHash_find(AutomataLocCoupleHash_ptr self, AutomataLoc_ptr l1, AutomataLoc_ptr l2);
bool AutomataLocCoupleHash_has_key(AutomataLocCoupleHash_ptr self, AutomataLoc_ptr l1, AutomataLoc_ptr l2);
// The keys as a fresh cons list (the caller frees it with free_list).
node_ptr AutomataLocCoupleHash_get_keys(AutomataLocCoupleHash_ptr self);

struct AutomataLocTriple {
  AutomataLoc_ptr first, second, third;
};
typedef AutomataLocTriple* AutomataLocTriple_ptr;
AutomataLocTriple_ptr AutomataLocTriple_create(void);
AutomataLocTriple_ptr AutomataLocTriple_create_from_locations(AutomataLoc_ptr first, AutomataLoc_ptr second,
                                                              AutomataLoc_ptr third);
void AutomataLocTriple_destroy(AutomataLocTriple_ptr self);
AutomataLoc_ptr AutomataLocTriple_get_first(AutomataLocTriple_ptr self);
void AutomataLocTriple_set_first(AutomataLocTriple_ptr self, AutomataLoc_ptr l);
AutomataLoc_ptr AutomataLocTriple_get_second(AutomataLocTriple_ptr self);
void AutomataLocTriple_set_second(AutomataLocTriple_ptr self, AutomataLoc_ptr l);
AutomataLoc_ptr AutomataLocTriple_get_third(AutomataLocTriple_ptr self);
void AutomataLocTriple_set_third(AutomataLocTriple_ptr self, AutomataLoc_ptr l);

// ----------------------------------------------------------- location sets
// Members are told apart by id: adding a location whose id is already there
// does nothing.
typedef struct AutomataLocSet_TAG* AutomataLocSet_ptr;
struct AutomataLocSet_TAG : EnvObject_TAG {
  Set_t locations;
  NodeList_ptr ids;  // shared NUMBER(id) nodes of the members
  int max_id;        // 0 when empty
};
AutomataLocSet_ptr AutomataLocSet_create(TarvoEnv_ptr env);
void AutomataLocSet_destroy(AutomataLocSet_ptr self);
void AutomataLocSet_add_element(AutomataLocSet_ptr self, AutomataLoc_ptr location);
void AutomataLocSet_union(AutomataLocSet_ptr self, AutomataLocSet_ptr other);
bool AutomataLocSet_is_empty(AutomataLocSet_ptr self);
Set_t AutomataLocSet_get_set(AutomataLocSet_ptr self);
ListIter_ptr AutomataLocSet_get_first_iter(AutomataLocSet_ptr self);
// The id node at an iterator of the id list.
node_ptr AutomataLocSet_get_member(AutomataLocSet_ptr self, ListIter_ptr iter);
bool AutomataLocSet_is_member_from_id_node(AutomataLocSet_ptr self, node_ptr id_node);
bool AutomataLocSet_is_member_from_id(AutomataLocSet_ptr self, int id);
bool AutomataLocSet_is_memeber(AutomataLocSet_ptr self, AutomataLoc_ptr location);
int AutomataLocSet_get_max_id(AutomataLocSet_ptr self);
AutomataLocSet_ptr AutomataLocSet_copy(AutomataLocSet_ptr self);

// Location sets to locations, with one canonical shared key per set (equal
// sets, built in any order, give the same key; the empty set's key is the
// number node 0). Keys are built from the boolean encoding of a state
// variable over 0..max_id declared in the layer "__AUTOMATA_LOC_HASH_LAYER__"
// and committed to bool_enc while the hash exists (the layer and the
// variable stay declared); the key of a set is that encoding with each id
// leaf replaced by 1 when the set holds the id, 0 otherwise.
typedef struct AutomataLocSetHash_TAG* AutomataLocSetHash_ptr;
typedef struct BoolEnc_TAG* BoolEnc_ptr;
AutomataLocSetHash_ptr AutomataLocSetHash_create(BoolEnc_ptr bool_enc, int max_id);
// The same map for an environment without a boolean encoding: the key of a
// set is the shared chain CONS(NUMBER(id), ...) of its ids in increasing
// order.
AutomataLocSetHash_ptr AutomataLocSetHash_create_over_ids(TarvoEnv_ptr env, int max_id);
void AutomataLocSetHash_destroy(AutomataLocSetHash_ptr self);
void AutomataLocSetHash_insert(AutomataLocSetHash_ptr self, AutomataLocSet_ptr set, AutomataLoc_ptr location);
AutomataLoc_ptr AutomataLocSetHash_find(AutomataLocSetHash_ptr self, AutomataLocSet_ptr set);
bool AutomataLocSetHash_has_key(AutomataLocSetHash_ptr self, AutomataLocSet_ptr set);
node_ptr AutomataLocSetHash_get_key(AutomataLocSetHash_ptr self, AutomataLocSet_ptr set);

// ------------------------------------------------------ predecessor lists
// Per location (by id - 1) the sources of its incoming transitions, one entry
// per transition.
typedef struct AutomataPredecessorsList_TAG* AutomataPredecessorsList_ptr;
AutomataPredecessorsList_ptr AutomataPredecessorsList_create(int count);
void AutomataPredecessorsList_destroy(AutomataPredecessorsList_ptr self);
// The list of a location, created empty on first access.
Slist_ptr AutomataPredecessorsList_get_predecessor(AutomataPredecessorsList_ptr self, AutomataLoc_ptr location);
void AutomataPredecessorsList_insert(AutomataPredecessorsList_ptr self, AutomataLoc_ptr to, AutomataLoc_ptr from);
// Pushes onto out every recorded predecessor of location except itself.
void AutomataPredecessorsList_add_pred_to_list(AutomataPredecessorsList_ptr self, AutomataLoc_ptr location,
                                               Slist_ptr out);
AutomataPredecessorsList_ptr Automaton_build_predecessors_list(Automaton_ptr automaton);

// ------------------------------------------------------ simulation relation
typedef struct AutomataSimRel_TAG* AutomataSimRel_ptr;
AutomataSimRel_ptr AutomataSimRel_create(int count);
void AutomataSimRel_destroy(AutomataSimRel_ptr self);
// Records that q simulates p.
void AutomataSimRel_insert(AutomataSimRel_ptr self, AutomataLoc_ptr q, AutomataLoc_ptr p);
bool AutomataSimRel_has_key(AutomataSimRel_ptr self, AutomataLoc_ptr q, AutomataLoc_ptr p);
AutomataLoc_ptr AutomataSimRel_get_representative(AutomataSimRel_ptr self, AutomataLoc_ptr location);
// A new set of the representatives of all locations that have one.
Set_t AutomataSimRel_get_all_rep(AutomataSimRel_ptr self);
// locations: an Slist of mutually similar locations.
void AutomataSimRel_insert_bisimilar_list(AutomataSimRel_ptr self, Slist_ptr locations,
                                          AutomataLoc_ptr representative);
void AutomataSimRel_print(AutomataSimRel_ptr self, FILE* stream);
int AutomataSimRel_check_consistency(AutomataSimRel_ptr self);

// ----------------------------------------------------------------- errors
// Each goes to the error manager's internal error and does not return.
[[noreturn]] void automata_error_unknown_label_type(ErrorMgr_ptr errors, int type);
[[noreturn]] void automata_error_null_output_file(ErrorMgr_ptr errors);
[[noreturn]] void automata_error_wrong_label_type(ErrorMgr_ptr errors, int old_type, int new_type);
[[noreturn]] void automata_error_unknown_algorithm_type(ErrorMgr_ptr errors, int type);
[[noreturn]] void automata_error_unknown_reduction_algo_type(ErrorMgr_ptr errors, int type);
[[noreturn]] void automata_error_unknown_sere_operator(ErrorMgr_ptr errors, int code);
