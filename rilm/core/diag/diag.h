// Diagnosability by twin plants. The user's model runs twice, as twin_L
// and twin_R inside a new main module; the observables are kept equal in
// both copies (at every step, or through the history variable h_obs_eq);
// a diagnosability condition names what an observer must tell apart (a
// left and a right condition, path restrictions, contexts), and its
// property is violated exactly by a critical pair: two runs meeting the two
// conditions while their observations stay equal for the diagnosis delay.
//
// The package state lives in the environment under "ediagtpparams"
// (parameters), "ediagcond" (conditions), "ediagprog" (progress) and
// "etracediagpluginindex" (the twin-plant trace plug-in's index plus one).
#pragma once

#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct DDMgr_TAG* DDMgr_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
struct DdkNode;
typedef DdkNode* bdd_handle;
typedef DdkNode* add_handle;

#define DIAG_ENV_TP_PARAMS "ediagtpparams"
#define DIAG_ENV_CONDITIONS "ediagcond"
#define DIAG_ENV_PROGRESS "ediagprog"
#define DIAG_ENV_TRACE_PLUGIN "etracediagpluginindex"

/* ------------------------------------------------------------ observables */

struct Diag_Observable {
  node_ptr name;             // in the user's model, no twin tag
  char* name_string;         // owned copy of the name as written
  node_ptr twinL_name;
  node_ptr twinR_name;
  node_ptr activation_name;  // "diaguse_" + name with dots replaced
  int cost;                  // positive, 1 by default
};

// One list per environment; observables in the reverse order of the file.
typedef std::vector<Diag_Observable*> DiagObservableList;

struct DiagTwinPlantParams {
  DiagObservableList* observables;  // none, or owned
  bool c1c2_synthesis;
  bool asl_synthesis;
  bool history_vars;
  bool async_twin_plant;
  char* delta_t_name;   // owned; none when there is no delta-t variable
  node_ptr delay_counter;
  double delay;         // -1: unbounded
};

struct DiagProgress {
  bool twin_plant_built;
  bool twin_plant_failed;
  bool conditions_loaded;
};

Diag_Observable* Diag_Observable_create(TarvoEnv_ptr env, char* line);
void Diag_Observable_destroy(Diag_Observable* self);
node_ptr Diag_Observable_get_name(const Diag_Observable* self);
const char* Diag_Observable_get_name_string(const Diag_Observable* self);
node_ptr Diag_Observable_get_twinL_name(const Diag_Observable* self);
node_ptr Diag_Observable_get_twinR_name(const Diag_Observable* self);
node_ptr Diag_Observable_get_activation_name(const Diag_Observable* self);
int Diag_Observable_get_cost(const Diag_Observable* self);
bool Diag_Observable_is_valid(const Diag_Observable* self, TarvoEnv_ptr env, SymbTable_ptr st);
// Destroys the observables and the list.
void Diag_ObservableList_destroy(DiagObservableList* list);
DiagObservableList* Diag_parseObservablesFile(TarvoEnv_ptr env, const char* path, bool validate);
Diag_Observable* get_observable_by_name(TarvoEnv_ptr env, const DiagObservableList* list, node_ptr name);
bool symb_is_observable(TarvoEnv_ptr env, const DiagObservableList* list, node_ptr name);
int get_total_observables_cost(TarvoEnv_ptr env);

void init_twinplant_params(DiagTwinPlantParams* params);
void deinit_twinplant_params(DiagTwinPlantParams* params);
DiagTwinPlantParams* Diag_get_params(TarvoEnv_ptr env);
DiagProgress* Diag_get_progress(TarvoEnv_ptr env);

bool preconditions_for_BTP_are_met(TarvoEnv_ptr env);
int Diag_build_twin_plant(TarvoEnv_ptr env);
void refresh_global_flat_hierarchy(TarvoEnv_ptr env, SymbTable_ptr st);
void update_fh_assign(TarvoEnv_ptr env, FlatHierarchy_ptr fh, node_ptr target, node_ptr value);
node_ptr remove_assignment(TarvoEnv_ptr env, node_ptr assignments, node_ptr target);
node_ptr add_stutter_constraints(TarvoEnv_ptr env, node_ptr constraint);
node_ptr get_twinplant_context(TarvoEnv_ptr env, node_ptr expr);
node_ptr find_module_node(node_ptr module_name, node_ptr parse_tree);

/* ------------------------------------------------------------- conditions */

struct Diag_Condition {
  int id;
  int prop_index;
  bool processed;
  node_ptr condition_left;
  node_ptr condition_right;
  node_ptr tle;
  std::vector<node_ptr>* restrictions_left;
  std::vector<node_ptr>* restrictions_right;
  std::vector<node_ptr>* contexts;
  node_ptr ltl_context_left;
  node_ptr ltl_context_right;
};

// Conditions in the reverse of file order (registration pushes in front).
typedef std::vector<Diag_Condition*> DiagConditionList;

struct DiagLoadOptions {
  bool clear_prop_db;
  bool joint_restrictions;
  bool use_invariant;
  double delay;
};

enum DiagLineType {
  DIAG_LINE_INVALID = 0,
  DIAG_LINE_CONDITION_L,
  DIAG_LINE_CONDITION_R,
  DIAG_LINE_RESTRICTION,
  DIAG_LINE_CONTEXT_LTL,
  DIAG_LINE_CONTEXT_L,
  DIAG_LINE_CONTEXT_R,
};

Diag_Condition* Diag_Condition_create();
void Diag_Condition_destroy(Diag_Condition* self);
bool Diag_Condition_is_empty(const Diag_Condition* self);
bool Diag_Condition_is_complete(const Diag_Condition* self);
void Diag_Condition_register(Diag_Condition* self, DiagConditionList* list);
void Diag_Condition_set_condition_left(Diag_Condition* self, node_ptr e);
void Diag_Condition_set_condition_right(Diag_Condition* self, node_ptr e);
void Diag_Condition_add_path_restriction(Diag_Condition* self, node_ptr left, node_ptr right);
void Diag_Condition_add_context(Diag_Condition* self, node_ptr e);
int Diag_Condition_get_num_contexts(const Diag_Condition* self);
node_ptr Diag_Condition_get_tle(const Diag_Condition* self);
bool Diag_Condition_has_ltl_context(const Diag_Condition* self);
void Diag_Condition_set_ltl_context_left(Diag_Condition* self, node_ptr e);
void Diag_Condition_set_ltl_context_right(Diag_Condition* self, node_ptr e);
node_ptr Diag_Condition_get_ltl_context_left(const Diag_Condition* self);
node_ptr Diag_Condition_get_ltl_context_right(const Diag_Condition* self);
void Diag_Condition_print(const Diag_Condition* self, TarvoEnv_ptr env);
DiagLineType identify_ldc_line_type(const char* line);
// The argument of a line of a known type (after its tag).
const char* strip_line_tag(const char* line, DiagLineType type);
DiagConditionList* Diag_parseConditionsFile(TarvoEnv_ptr env, const char* path, bool ignore_restrictions,
                                            bool ignore_contexts);
void Diag_ConditionList_destroy(DiagConditionList* list);
// The list under "ediagcond" (none until one is stored), and storing a new
// one (the previous list is destroyed).
DiagConditionList* Diag_get_conditions(TarvoEnv_ptr env);
void Diag_set_conditions(TarvoEnv_ptr env, DiagConditionList* list);
bool preconditions_for_LDC_are_met(TarvoEnv_ptr env, const char* path, const DiagLoadOptions* opts);
bool validate_diag_conditions(TarvoEnv_ptr env, const DiagConditionList* list, const DiagLoadOptions* opts);
int Diag_load_conditions(TarvoEnv_ptr env, const DiagLoadOptions* opts);

/* ----------------------------------------------------------- properties */

struct DiagSynthData {
  node_ptr tle_disjunction;
  node_ptr ltl_context;
  node_ptr activation_vars;   // cons list
  bdd_handle activation_cube;
  bdd_handle other_vars_cube;
  NodeList_ptr activation_list;
  bdd_handle* activation_bdd_vars;
  int activation_bdd_var_count;
  add_handle work_add;
};

struct DiagSynthSettings {
  int values[12];
  void* references[2];
};

int Diag_Condition_process(Diag_Condition* self, TarvoEnv_ptr env, bool joint_restrictions, bool use_invariant,
                           double delay);
node_ptr get_monitor_name(TarvoEnv_ptr env, int condition_id, int restriction, char side);
void setup_delay_counter(TarvoEnv_ptr env, node_ptr tle, node_ptr delta, double delay);
node_ptr create_ltl_verification_formula(TarvoEnv_ptr env, node_ptr tle, node_ptr obs, double delay);
node_ptr create_invar_verification_formula(TarvoEnv_ptr env, node_ptr counter, node_ptr obs, double delay);
node_ptr double_to_real_node(TarvoEnv_ptr env, double value);
node_ptr parse_ltl_prop_to_expr(TarvoEnv_ptr env, const char* text);
node_ptr get_tle_disjunct(TarvoEnv_ptr env);
node_ptr get_ltl_context_conjunct(TarvoEnv_ptr env);
void init_ds_structures(TarvoEnv_ptr env, DiagSynthSettings* settings, DiagSynthData* data);
void init_ds_structures_data(TarvoEnv_ptr env, DiagSynthData* data, bool with_conditions);
void deinit_ds_structures(DDMgr_ptr dd, DiagSynthData* data);
int Diag_printSensorConfigs(TarvoEnv_ptr env, DiagSynthData* data, bdd_handle configs);
int get_cutset_size(BddEnc_ptr enc, bdd_handle assignment, NodeList_ptr activation_list);
double count_states(DDMgr_ptr dd, BddEnc_ptr enc, bdd_handle states);
bool tle_needs_rewriting(TarvoEnv_ptr env, node_ptr expr);
bool trace_has_loopback(TarvoEnv_ptr env, Trace_ptr trace, bool observations);
int Diag_simplifyTwinPlant(TarvoEnv_ptr env);
int get_cons_list_length(node_ptr list);

/* ------------------------------------------------------- package frame */

void Diag_Init(TarvoEnv_ptr env);
void Diag_Shutdown(TarvoEnv_ptr env);
