// Automata on finite words over symbolic labels: package entry points, the
// type codes shared by the whole package, and the manager that carries the
// encodings and the options of every automata algorithm.
#pragma once

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/automata/labels/AutomataBddEncoding.h"

typedef struct Set_TAG* Set_t;
typedef struct AutomataManager_TAG* AutomataManager_ptr;
typedef struct AutomataBddEncoding_TAG* AutomataBddEncoding_ptr;
typedef struct BoolEnc_TAG* BoolEnc_ptr;

// Algorithm types: enumerate the alphabet, combine labels, choose per step.
enum { AUTOMATA_ALGO_ENUMERATE = 0, AUTOMATA_ALGO_COMBINE = 1, AUTOMATA_ALGO_CHOOSE = 2 };
// Reduction algorithms: simulation quotient, minimisation.
enum { AUTOMATA_REDUCE_SIMULATION = 0, AUTOMATA_REDUCE_MINIMIZE = 1 };
// Location (and automaton) types.
enum { AUTOMATA_DETERMINISTIC = 0, AUTOMATA_NONDETERMINISTIC = 1, AUTOMATA_TYPE_NOT_TRACKED = 2 };

void Automata_init(TarvoEnv_ptr env);
void Automata_quit(TarvoEnv_ptr env);
void Automata_reset(TarvoEnv_ptr env);

struct AutomataManager_TAG : EnvObject_TAG {
  BoolEnc_ptr bool_enc;            // the environment's boolean encoding, or null
  AutomataBddEncoding_ptr bdd_enc;  // what BDD labels are built over, or null
  // The labels' view of the environment's BDD encoding, when there is one
  // at creation: bdd_enc points here until another encoding is given.
  AutomataBddEncoding_TAG env_enc;
  int algorithm_type;
  int label_type;
  int reduction_algo_type;
  bool keep_automaton_type;
  bool keep_complete;
  bool keep_support_set_in_location;
  bool minimize_automaton;
  bool use_sim_reduction;
  bool use_length_abstraction;

  // Virtual operations, in slot order; the public operations of the same
  // names dispatch through them.
  int (*get_algorithm_type)(AutomataManager_ptr self);
  void (*set_algorithm_type)(AutomataManager_ptr self, int type);
  int (*get_label_type)(AutomataManager_ptr self);
  void (*set_label_type)(AutomataManager_ptr self, int type);
  int (*get_reduction_algo_type)(AutomataManager_ptr self);
  void (*set_reduction_algo_type)(AutomataManager_ptr self, int type);
  bool (*is_keep_automaton_type)(AutomataManager_ptr self);
  void (*set_keep_automaton_type)(AutomataManager_ptr self, bool value);
  bool (*is_keep_complete)(AutomataManager_ptr self);
  void (*set_keep_complete)(AutomataManager_ptr self, bool value);
  bool (*is_keep_support_set_in_location)(AutomataManager_ptr self);
  void (*set_keep_support_set_in_location)(AutomataManager_ptr self, bool value);
  bool (*is_use_length_abstraction)(AutomataManager_ptr self);
  void (*set_use_length_abstraction)(AutomataManager_ptr self, bool value);
  bool (*is_minimize_automaton)(AutomataManager_ptr self);
  void (*set_minimize_automaton)(AutomataManager_ptr self, bool value);
  bool (*is_use_sim_reduction)(AutomataManager_ptr self);
  void (*set_use_sim_reduction)(AutomataManager_ptr self, bool value);
  Set_t (*get_alphabet)(AutomataManager_ptr self, Set_t support);
};

// Defaults: combine labels, BDD labels, simulation reduction, simulation
// reduction flag on, every other flag off. The boolean encoding and the BDD
// encoding are the environment's (null when it has none); labels over
// another encoding are given one with AutomataManager_set_bdd_enc.
AutomataManager_ptr AutomataManager_create(TarvoEnv_ptr env);
void AutomataManager_destroy(AutomataManager_ptr self);
BoolEnc_ptr AutomataManager_get_bool_enc(AutomataManager_ptr self);
AutomataBddEncoding_ptr AutomataManager_get_bdd_enc(AutomataManager_ptr self);
void AutomataManager_set_bdd_enc(AutomataManager_ptr self, AutomataBddEncoding_ptr enc);

int AutomataManager_get_algorithm_type(AutomataManager_ptr self);
void AutomataManager_set_algorithm_type(AutomataManager_ptr self, int type);
int AutomataManager_get_label_type(AutomataManager_ptr self);
void AutomataManager_set_label_type(AutomataManager_ptr self, int type);
int AutomataManager_get_reduction_algo_type(AutomataManager_ptr self);
void AutomataManager_set_reduction_algo_type(AutomataManager_ptr self, int type);
bool AutomataManager_is_keep_automaton_type(AutomataManager_ptr self);
void AutomataManager_set_keep_automaton_type(AutomataManager_ptr self, bool value);
bool AutomataManager_is_keep_complete(AutomataManager_ptr self);
void AutomataManager_set_keep_complete(AutomataManager_ptr self, bool value);
bool AutomataManager_is_keep_support_set_in_location(AutomataManager_ptr self);
void AutomataManager_set_keep_support_set_in_location(AutomataManager_ptr self, bool value);
bool AutomataManager_is_use_length_abstraction(AutomataManager_ptr self);
void AutomataManager_set_use_length_abstraction(AutomataManager_ptr self, bool value);
bool AutomataManager_is_minimize_automaton(AutomataManager_ptr self);
void AutomataManager_set_minimize_automaton(AutomataManager_ptr self, bool value);
bool AutomataManager_is_use_sim_reduction(AutomataManager_ptr self);
void AutomataManager_set_use_sim_reduction(AutomataManager_ptr self, bool value);

// Every minterm over the variables of support, as expressions, in a new set:
// {TRUE} for no variable; {x, NOT x} for one; otherwise for each minterm r of
// the rest, (r AND x1) then (r AND NOT x1).
Set_t AutomataManager_get_alphabet(AutomataManager_ptr self, Set_t support);
