// Automata on finite words. A word (a sequence of letters, each an
// assignment to the label variables) is accepted when some path from the
// initial location to a final location has, at step i, a label containing
// letter i. AbstractAutomaton holds the locations (ids 1, 2, ... in order of
// addition; the automaton owns them), the initial set and an optional sink (a
// non-final location whose only transition is a TRUE self-loop). Automaton
// adds the list of final locations and the completeness flag, and the
// language operations. No operation changes its operands: each returns a new
// automaton owned by the caller.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/Object.h"

typedef struct Set_TAG* Set_t;
typedef struct Slist_TAG* Slist_ptr;
typedef struct st_table st_table;
typedef struct AutomataManager_TAG* AutomataManager_ptr;
typedef struct AutomataLoc_TAG* AutomataLoc_ptr;
typedef struct AbstractAutomaton_TAG* AbstractAutomaton_ptr;
typedef struct Automaton_TAG* Automaton_ptr;

#define ABSTRACT_AUTOMATON(x) ((AbstractAutomaton_ptr)(x))
#define AUTOMATON(x) ((Automaton_ptr)(x))

struct AbstractAutomaton_TAG : Object_TAG {
  AutomataLoc_ptr sink;     // one of the locations, or null
  Set_t initial_locations;  // exactly one for the automata built here
  int location_count;
  Slist_ptr locations;      // newest first; owned
  int type;
  int label_type;

  // Virtual operations, in slot order.
  Slist_ptr (*get_location_list)(AbstractAutomaton_ptr self);
  Set_t (*get_initial_locations)(AbstractAutomaton_ptr self);
  void (*add_initial_location)(AbstractAutomaton_ptr self, AutomataLoc_ptr location);
  int (*get_location_count)(AbstractAutomaton_ptr self);
  int (*get_transitions_count)(AbstractAutomaton_ptr self);
  int (*new_location)(AbstractAutomaton_ptr self, AutomataManager_ptr manager, bool final);
  void (*print)(AbstractAutomaton_ptr self, TarvoEnv_ptr env, FILE* stream);
  void (*print_dot)(AbstractAutomaton_ptr self, TarvoEnv_ptr env, FILE* stream);
  AutomataLoc_ptr (*create_loc)(AbstractAutomaton_ptr self, int label_type, bool keep_support);
  AutomataLoc_ptr (*create_loc_from_manager)(AbstractAutomaton_ptr self, AutomataManager_ptr manager);
  void (*add_location)(AbstractAutomaton_ptr self, AutomataLoc_ptr location);
  int (*get_transitions_duplicate_count)(AbstractAutomaton_ptr self);
  void (*set_sink_location)(AbstractAutomaton_ptr self, AutomataLoc_ptr sink);
  AutomataLoc_ptr (*get_sink_location)(AbstractAutomaton_ptr self);
};

struct Automaton_TAG : AbstractAutomaton_TAG {
  Slist_ptr final_locations;
  bool complete;
  bool keep_support;

  // Virtual operations after the base ones, in slot order; the public
  // operations of the same names dispatch through them (on the first
  // automaton operand).
  void (*new_transition_op)(AutomataManager_ptr manager, Automaton_ptr self, int from_id, int to_id, node_ptr expr);
  Automaton_ptr (*union_op)(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
  Automaton_ptr (*intersection_op)(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
  Automaton_ptr (*and_op)(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
  Automaton_ptr (*concatenation_op)(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
  Automaton_ptr (*concatenation_n_times_op)(AutomataManager_ptr manager, Automaton_ptr a, int n);
  Automaton_ptr (*kleene_star_op)(AutomataManager_ptr manager, Automaton_ptr a);
  Automaton_ptr (*kleene_plus_op)(AutomataManager_ptr manager, Automaton_ptr a);
  Automaton_ptr (*fusion_op)(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
  Automaton_ptr (*reverse_op)(AutomataManager_ptr manager, Automaton_ptr a);
  Automaton_ptr (*complement_op)(AutomataManager_ptr manager, Automaton_ptr a);
  Automaton_ptr (*difference_op)(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
  bool (*containment_op)(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
  Automaton_ptr (*determinize_op)(AutomataManager_ptr manager, Automaton_ptr a);
  Automaton_ptr (*minimize_op)(AutomataManager_ptr manager, Automaton_ptr a);
  Automaton_ptr (*nfa_reduction_op)(AutomataManager_ptr manager, Automaton_ptr a);
  bool (*equals_op)(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
  bool (*emptyness_check_op)(AutomataManager_ptr manager, Automaton_ptr a);
  Automaton_ptr (*prune_op)(AutomataManager_ptr manager, Automaton_ptr a);
  Automaton_ptr (*prune_non_accepting_paths_op)(AutomataManager_ptr manager, Automaton_ptr a);
  node_ptr (*automa2sere_op)(AutomataManager_ptr manager, Automaton_ptr a);
  node_ptr (*automaton2smv_op)(AutomataManager_ptr manager, Automaton_ptr a);
};

AbstractAutomaton_ptr AbstractAutomaton_create(void);
void AbstractAutomaton_destroy(AbstractAutomaton_ptr self);
void abstract_automaton_init(AbstractAutomaton_ptr self);
void abstract_automaton_deinit(AbstractAutomaton_ptr self);
Slist_ptr AbstractAutomaton_get_location_list(AbstractAutomaton_ptr self);
Set_t AbstractAutomaton_get_initial_locations(AbstractAutomaton_ptr self);
void AbstractAutomaton_add_initial_location(AbstractAutomaton_ptr self, AutomataLoc_ptr location);
int AbstractAutomaton_get_location_count(AbstractAutomaton_ptr self);
int AbstractAutomaton_get_transitions_count(AbstractAutomaton_ptr self);
int AbstractAutomaton_get_transitions_duplicate_count(AbstractAutomaton_ptr self);
// Creates a location from the manager, adds it and returns its id.
int AbstractAutomaton_new_location(AutomataManager_ptr manager, AbstractAutomaton_ptr self, bool final);
void AbstractAutomaton_add_location(AbstractAutomaton_ptr self, AutomataLoc_ptr location);
void AbstractAutomaton_print(AbstractAutomaton_ptr self, TarvoEnv_ptr env, FILE* stream);
void AbstractAutomaton_print_dot(AbstractAutomaton_ptr self, TarvoEnv_ptr env, FILE* stream);
void AbstractAutomaton_set_sink_location(AbstractAutomaton_ptr self, AutomataLoc_ptr sink);
AutomataLoc_ptr AbstractAutomaton_get_sink_location(AbstractAutomaton_ptr self);

Automaton_ptr Automaton_create(void);
void Automaton_destroy(Automaton_ptr self);
// One non-final initial location: accepts nothing.
Automaton_ptr Automaton_create_empty(AutomataManager_ptr manager);
// The one-letter words whose letter satisfies expr.
Automaton_ptr Automaton_create_from_expr(AutomataManager_ptr manager, node_ptr expr);
// Only the empty word.
Automaton_ptr Automaton_create_empty_word(AutomataManager_ptr manager);
// The words of a PSL sequential extended regular expression.
Automaton_ptr Automaton_create_from_sere(AutomataManager_ptr manager, node_ptr sere);
AutomataLoc_ptr Automaton_get_unique_init_loc(Automaton_ptr self);
void Automaton_new_transition(AutomataManager_ptr manager, Automaton_ptr self, int from_id, int to_id, node_ptr expr);
bool Automaton_is_complete(Automaton_ptr self);
Slist_ptr Automaton_get_final_locations(Automaton_ptr self);
// Sets a location's final flag and keeps the final-locations list in step.
void Automaton_set_location_final(Automaton_ptr self, AutomataLoc_ptr location, bool final);

// Regular operations.
Automaton_ptr Automaton_union(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
Automaton_ptr Automaton_intersection(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
// Words of one operand that have a prefix accepted by the other ("&").
Automaton_ptr Automaton_and(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
Automaton_ptr Automaton_concatenation(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
// n + 1 copies of a in a row; a itself when n <= 0.
Automaton_ptr Automaton_concatenation_n_times(AutomataManager_ptr manager, Automaton_ptr a, int n);
Automaton_ptr Automaton_kleene_star(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr Automaton_kleene_plus(AutomataManager_ptr manager, Automaton_ptr a);
// Overlapping concatenation: the last letter of a word of a is the first of
// a word of b.
Automaton_ptr Automaton_fusion(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);

// Shape-changing operations.
Automaton_ptr Automaton_determinize(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr Automaton_complement(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr Automaton_difference(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
// True when every word of a is a word of b.
bool Automaton_containment(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
bool Automaton_equals(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
// True when a accepts no word.
bool Automaton_emptyness_check(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr Automaton_reverse(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr Automaton_minimize(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr Automaton_nfa_reduction(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr Automaton_prune(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr Automaton_prune_non_accepting_paths(AutomataManager_ptr manager, Automaton_ptr a);
// Not available: they end the program.
node_ptr Automaton_automa2sere(AutomataManager_ptr manager, Automaton_ptr a);
node_ptr Automaton_automaton2smv(AutomataManager_ptr manager, Automaton_ptr a);

// Printing (text and dot through the virtual operations); XMI form 1 is the
// Enterprise Architect form, any other the plain UML2 form.
void Automaton_print_xmi(Automaton_ptr self, TarvoEnv_ptr env, FILE* stream, int form);
// Enters every transition with its source location.
void Automaton_compute_all_trans_source_location(Automaton_ptr self, st_table* table);
