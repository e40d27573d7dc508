// Locations of automata and their outgoing transitions. A location owns its
// transitions (a list, newest first) and each transition owns its label; the
// end location of a transition belongs to the automaton. A location gets its
// id (1, 2, ... in order of addition) when an automaton adds it.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/Object.h"

typedef struct Set_TAG* Set_t;
typedef struct Slist_TAG* Slist_ptr;
typedef struct ErrorMgr_TAG* ErrorMgr_ptr;
typedef struct AutomataManager_TAG* AutomataManager_ptr;
typedef struct AutomataLabel_TAG* AutomataLabel_ptr;
typedef struct AutomataBddEncoding_TAG* AutomataBddEncoding_ptr;
typedef struct AutomataLoc_TAG* AutomataLoc_ptr;
typedef struct AutomataNamedLoc_TAG* AutomataNamedLoc_ptr;
typedef struct AutomataTransition_TAG* AutomataTransition_ptr;
typedef struct AbstractAutomaton_TAG* AbstractAutomaton_ptr;

#define AUTOMATA_LOC(x) ((AutomataLoc_ptr)(x))
#define AUTOMATA_NAMED_LOC(x) ((AutomataNamedLoc_ptr)(x))

struct AutomataLoc_TAG : Object_TAG {
  int id;      // -1 until added to an automaton
  bool final;
  int type;    // location type code, 0 at creation
  int label_type;
  bool complete;
  int transitions_count;
  Slist_ptr transitions;  // of AutomataTransition_ptr, newest first
  bool keep_support;
  Set_t support;          // null for empty
};

struct AutomataNamedLoc_TAG : AutomataLoc_TAG {
  char* name;  // owned, null at creation
};

struct AutomataTransition_TAG {
  AutomataLoc_ptr end_location;  // not owned
  AutomataLabel_ptr label;       // owned
};

AutomataLoc_ptr AutomataLoc_create(int label_type, bool keep_support);
AutomataLoc_ptr AutomataLoc_create_from_manager(AutomataManager_ptr manager);
// A new location without transitions; the final flag is copied when asked.
AutomataLoc_ptr AutomataLoc_copy(AutomataLoc_ptr self, bool copy_final, int label_type, bool keep_support);
void AutomataLoc_destroy(AutomataLoc_ptr self);
void automata_loc_init(AutomataLoc_ptr self, int label_type, bool keep_support);
void automata_loc_deinit(AutomataLoc_ptr self);

int AutomataLoc_get_id(AutomataLoc_ptr self);
void AutomataLoc_set_id(AutomataLoc_ptr self, int id);
bool AutomataLoc_is_final(AutomataLoc_ptr self);
void AutomataLoc_set_final(AutomataLoc_ptr self, bool final);
int AutomataLoc_get_type(AutomataLoc_ptr self);
void AutomataLoc_set_type(AutomataLoc_ptr self, int type);
bool AutomataLoc_is_complete(AutomataLoc_ptr self);
void AutomataLoc_set_is_complete(AutomataLoc_ptr self, bool complete);
int AutomataLoc_get_transitions_count(AutomataLoc_ptr self);
Slist_ptr AutomataLoc_get_transitions(AutomataLoc_ptr self);

// Adds (from, to, label); the label must have the location's label type.
AutomataTransition_ptr AutomataLoc_create_transition(AutomataLoc_ptr from, AutomataLoc_ptr to,
                                                     AutomataLabel_ptr label, ErrorMgr_ptr errors);
void AutomataLoc_reset_transitions(AutomataLoc_ptr self);
// Joins the transitions that share an end location (their labels united).
void AutomataLoc_merge_duplicates(AutomataLoc_ptr self);
// 1 (non-deterministic) when two outgoing labels intersect, else 0.
int AutomataLoc_update_type(AutomataLoc_ptr self);
// Sends what the outgoing labels leave uncovered to sink; true when a
// transition was added. The location is marked complete.
bool AutomataLoc_update_is_complete(AutomataLoc_ptr self, AutomataLoc_ptr sink, AutomataBddEncoding_ptr enc);
// The union of the labels' supports (owned by the location).
Set_t AutomataLoc_get_support_set(AutomataLoc_ptr self);
void AutomataLoc_print(AutomataLoc_ptr self, TarvoEnv_ptr env, FILE* stream);
void AutomataLoc_print_dot(AutomataLoc_ptr self, TarvoEnv_ptr env, FILE* stream);

AutomataNamedLoc_ptr AutomataNamedLoc_create(int label_type, bool keep_support);
AutomataNamedLoc_ptr AutomataNamedLoc_create_from_manager(AutomataManager_ptr manager);
AutomataNamedLoc_ptr AutomataNamedLoc_create_and_add_to_automaton(AutomataManager_ptr manager,
                                                                  AbstractAutomaton_ptr automaton, bool final,
                                                                  const char* name);
void AutomataNamedLoc_set_name(AutomataNamedLoc_ptr self, const char* name);
const char* AutomataNamedLoc_get_name(AutomataNamedLoc_ptr self);
bool AutomataNamedLoc_have_same_name(AutomataNamedLoc_ptr self, AutomataNamedLoc_ptr other);
void AutomataNamedLoc_destroy(AutomataNamedLoc_ptr self);

AutomataTransition_ptr AutomataTransition_create(void);
AutomataTransition_ptr AutomataTransition_create_from_location_label(AutomataLoc_ptr end, AutomataLabel_ptr label);
void AutomataTransition_destroy(AutomataTransition_ptr self);
AutomataLoc_ptr AutomataTransition_get_end_location(AutomataTransition_ptr self);
void AutomataTransition_set_end_location(AutomataTransition_ptr self, AutomataLoc_ptr end);
AutomataLabel_ptr AutomataTransition_get_label(AutomataTransition_ptr self);
void AutomataTransition_set_label(AutomataTransition_ptr self, AutomataLabel_ptr label);

// Per-step choice between enumerating the alphabet (0) and combining labels
// (1). A choice computes the support it is about and keeps it as the last
// support (owned by the chooser).
struct AutomataAlgoChooser {
  int permanent;
  int permanent_transitions_count;
  Set_t permanent_support;  // not owned (the location's)
  Set_t last_support;       // owned
};
typedef AutomataAlgoChooser* AutomataAlgoChooser_ptr;

AutomataAlgoChooser_ptr AutomataAlgoChooser_create(void);
void AutomataAlgoChooser_destroy(AutomataAlgoChooser_ptr self);
void AutomataAlgoChooser_set_permanent_location(AutomataAlgoChooser_ptr self, AutomataManager_ptr manager,
                                                AutomataLoc_ptr location);
int AutomataAlgoChooser_choose_from_location_couple(AutomataAlgoChooser_ptr self, AutomataManager_ptr manager,
                                                    AutomataLoc_ptr loc1, AutomataLoc_ptr loc2);
int AutomataAlgoChooser_choose_from_trans(AutomataAlgoChooser_ptr self, AutomataManager_ptr manager,
                                          AutomataTransition_ptr transition);
// location_set: an AutomataLocSet.
int AutomataAlgoChooser_choose_from_location_set(AutomataAlgoChooser_ptr self, AutomataManager_ptr manager,
                                                 void* location_set);
Set_t AutomataAlgoChooser_get_last_support(AutomataAlgoChooser_ptr self);
