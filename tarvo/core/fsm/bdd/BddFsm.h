// The finite-state machine in BDD form: initial states, state and input
// constraints, a partitioned transition relation and the fairness lists,
// over the variables of one BDD encoding. It answers images (forward and
// backward, of states and of state-input pairs, constrained, weak, strong
// and counting), reachable states layer by layer, states without successors,
// deadlocks, distances, fair states and the machine check. Costly results
// live in a cache shared by the copies of a machine; every setter and every
// synchronous product detaches the cache, keeping only the reachable states.
//
// A state BDD is over current-state and frozen variables; a state-input BDD
// adds the input variables. Every BDD returned carries one reference for the
// caller; arguments are never consumed.
#pragma once

#include <cstdio>

struct DdkNode;
typedef DdkNode* bdd_handle;
typedef struct DDMgr_TAG* DDMgr_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct BddTrans_TAG* BddTrans_ptr;
typedef struct FairnessList_TAG* FairnessList_ptr;
typedef FairnessList_ptr JusticeList_ptr;
typedef FairnessList_ptr CompassionList_ptr;
struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

typedef struct BddFsm_TAG* BddFsm_ptr;
typedef struct BddFsmCache_TAG* BddFsmCache_ptr;

/* ------------------------------------------------------ creation, fields */
BddFsm_ptr BddFsm_create(BddEnc_ptr encoding, bdd_handle init, bdd_handle invar_states, bdd_handle invar_inputs,
                         BddTrans_ptr trans, JusticeList_ptr justice, CompassionList_ptr compassion);
void BddFsm_destroy(BddFsm_ptr self);
BddFsm_ptr BddFsm_copy(const BddFsm_ptr self);
void BddFsm_copy_cache(BddFsm_ptr self, const BddFsm_ptr other, bool keep_family);

bdd_handle BddFsm_get_init(const BddFsm_ptr self);
bdd_handle BddFsm_get_state_constraints(const BddFsm_ptr self);
bdd_handle BddFsm_get_input_constraints(const BddFsm_ptr self);
void BddFsm_set_init(BddFsm_ptr self, bdd_handle init);
void BddFsm_set_state_constraints(BddFsm_ptr self, bdd_handle constraints);
void BddFsm_set_input_constraints(BddFsm_ptr self, bdd_handle constraints);
BddTrans_ptr BddFsm_get_trans(const BddFsm_ptr self);
JusticeList_ptr BddFsm_get_justice(const BddFsm_ptr self);
CompassionList_ptr BddFsm_get_compassion(const BddFsm_ptr self);
BddEnc_ptr BddFsm_get_bdd_encoding(const BddFsm_ptr self);
SymbTable_ptr BddFsm_get_symb_table(const BddFsm_ptr self);
DDMgr_ptr BddFsm_get_dd_manager(const BddFsm_ptr self);
void BddFsm_set_trans(BddFsm_ptr self, BddTrans_ptr trans);
void BddFsm_set_justice(BddFsm_ptr self, JusticeList_ptr justice);
void BddFsm_set_compassion(BddFsm_ptr self, CompassionList_ptr compassion);
bdd_handle BddFsm_get_monolithic_trans_bdd(BddFsm_ptr self);

/* ------------------------------------------------------------- images */
bdd_handle BddFsm_get_forward_image(const BddFsm_ptr self, bdd_handle states);
bdd_handle BddFsm_get_constrained_forward_image(const BddFsm_ptr self, bdd_handle states, bdd_handle constraints);
bdd_handle BddFsm_get_sins_constrained_forward_image(const BddFsm_ptr self, bdd_handle states,
                                                    bdd_handle constraints);
bdd_handle BddFsm_get_forward_image_states_inputs(const BddFsm_ptr self, bdd_handle si);
bdd_handle BddFsm_get_constrained_forward_image_states_inputs(const BddFsm_ptr self, bdd_handle si,
                                                             bdd_handle constraints);
bdd_handle BddFsm_get_backward_image(const BddFsm_ptr self, bdd_handle states);
bdd_handle BddFsm_get_constrained_backward_image(const BddFsm_ptr self, bdd_handle states,
                                                 bdd_handle constraints);
bdd_handle BddFsm_get_weak_backward_image(const BddFsm_ptr self, bdd_handle states);
bdd_handle BddFsm_get_strong_backward_image(const BddFsm_ptr self, bdd_handle states);
bdd_handle BddFsm_get_k_backward_image(const BddFsm_ptr self, bdd_handle states, int k);
bdd_handle BddFsm_states_inputs_to_states(const BddFsm_ptr self, bdd_handle si);
bdd_handle BddFsm_states_inputs_to_inputs(const BddFsm_ptr self, bdd_handle si);
bdd_handle BddFsm_states_to_states_get_inputs(const BddFsm_ptr self, bdd_handle cur_states,
                                              bdd_handle next_states);
bdd_handle BddFsm_get_not_successor_states(BddFsm_ptr self);
bool BddFsm_is_total(BddFsm_ptr self);
bdd_handle BddFsm_get_deadlock_states(BddFsm_ptr self);
bool BddFsm_is_deadlock_free(BddFsm_ptr self);
double BddFsm_count_transitions(const BddFsm_ptr self, bdd_handle si);

/* ------------------------------------------------ reachable, distances */
bdd_handle BddFsm_get_reachable_states(BddFsm_ptr self);
bool BddFsm_expand_cached_reachable_states(BddFsm_ptr self, int k, int max_seconds);
bool BddFsm_compute_reachable(BddFsm_ptr self, int k, int t, int* diameter);
// The cache's own array (not a copy) and its length.
bool BddFsm_get_cached_reachable_states(const BddFsm_ptr self, bdd_handle** layers, int* size);
// layers: a cons list of referenced BDDs, last layer first; consumed.
void BddFsm_update_cached_reachable_states(BddFsm_ptr self, node_ptr layers, int size, bool completed);
void BddFsm_set_reachable_states(BddFsm_ptr self, bdd_handle reachable);
bool BddFsm_has_cached_reachable_states(const BddFsm_ptr self);
bool BddFsm_reachable_states_computed(const BddFsm_ptr self);
void BddFsm_copy_reachable_states(BddFsm_ptr self, BddFsm_ptr other, bool keep_family, bool force);
bdd_handle BddFsm_get_reachable_states_at_distance(BddFsm_ptr self, int distance);
int BddFsm_get_distance_of_states(BddFsm_ptr self, bdd_handle states);
int BddFsm_get_minimum_distance_of_states(BddFsm_ptr self, bdd_handle states);
int BddFsm_get_diameter(BddFsm_ptr self);

/* ----------------------------------------------------- products */
void BddFsm_apply_synchronous_product(BddFsm_ptr self, const BddFsm_ptr other);
void BddFsm_apply_synchronous_product_extended(BddFsm_ptr self, const BddFsm_ptr other, bool also_init);
void BddFsm_apply_synchronous_product_custom_varsets(BddFsm_ptr self, const BddFsm_ptr other);

/* ---------------------------------------------- fairness, machine check */
bdd_handle BddFsm_get_fair_states_inputs(BddFsm_ptr self);
bdd_handle BddFsm_get_fair_states(BddFsm_ptr self);
bool BddFsm_is_fair_states(BddFsm_ptr self, bdd_handle states);
bdd_handle BddFsm_get_revfair_states_inputs(BddFsm_ptr self);
bdd_handle BddFsm_get_revfair_states(BddFsm_ptr self);
bdd_handle BddFsm_get_states_inputs_constraints(BddFsm_ptr self, bool forward);
void BddFsm_check_machine(BddFsm_ptr self);

// Justice-emptiness algorithms: 0 "EL_bwd", 1 "EL_fwd".
typedef int BddOregJusticeEmptinessBddAlgorithmType;
enum { BDD_OREG_JUSTICE_EMPTINESS_BDD_ALGORITHM_EL_BWD = 0, BDD_OREG_JUSTICE_EMPTINESS_BDD_ALGORITHM_EL_FWD = 1 };
BddOregJusticeEmptinessBddAlgorithmType Bdd_BddOregJusticeEmptinessBddAlgorithmType_from_string(const char* name);
const char* Bdd_BddOregJusticeEmptinessBddAlgorithmType_to_string(BddOregJusticeEmptinessBddAlgorithmType self);
void Bdd_print_available_BddOregJusticeEmptinessBddAlgorithms(FILE* file);

// Requirement flags of forward Emerson-Lei.
enum {
  BDD_ELFWD_OPT_FORWARD_SEARCH = 1,
  BDD_ELFWD_OPT_LTL_TABLEAU_FORWARD_SEARCH = 2,
  BDD_ELFWD_OPT_USE_REACHABLE_STATES = 4,
  BDD_ELFWD_OPT_COUNTER_EXAMPLES = 8,
  BDD_ELFWD_OPT_ALL = 15
};
typedef struct BddELFwdSavedOptions_TAG* BddELFwdSavedOptions_ptr;
bool Bdd_elfwd_check_options(TarvoEnv_ptr env, unsigned int which_options, bool on_fail_print);
BddELFwdSavedOptions_ptr Bdd_elfwd_check_set_and_save_options(TarvoEnv_ptr env, unsigned int which_options);
void Bdd_elfwd_restore_options(TarvoEnv_ptr env, unsigned int which_options, BddELFwdSavedOptions_ptr saved);

/* ---------------------------------------------------------------- cache */
BddFsmCache_ptr BddFsmCache_create(DDMgr_ptr dd);
void BddFsmCache_destroy(BddFsmCache_ptr self);
BddFsmCache_ptr BddFsmCache_soft_copy(BddFsmCache_ptr self);
BddFsmCache_ptr BddFsmCache_hard_copy(const BddFsmCache_ptr self);
void BddFsmCache_reset_not_reusable_fields_after_product(BddFsmCache_ptr self);
void BddFsmCache_copy_reachables(BddFsmCache_ptr self, const BddFsmCache_ptr other);
void BddFsmCache_set_reachable_states(BddFsmCache_ptr self, bdd_handle reachable);
void BddFsmCache_set_reachables(BddFsmCache_ptr self, node_ptr layers, int size, bool completed);

/* ------------------------------------------------- reports and dumps */
// Counts are shown with their base-2 logarithm. The framed variants print
// a line of 70 '#' before and after the report on the environment's output
// stream and return 0.
typedef struct OStream_TAG* OStream_ptr;
void BddFsm_print_info(const BddFsm_ptr self, OStream_ptr out);
void BddFsm_print_reachable_states_info(BddFsm_ptr self, bool print_states, bool print_defines, bool print_formula,
                                        OStream_ptr out);
void BddFsm_print_fair_states_info(BddFsm_ptr self, bool print_states, OStream_ptr out);
void BddFsm_print_fair_state_input_pairs_info(BddFsm_ptr self, bool print_pairs, OStream_ptr out);
// format: 0 counts only, or a BddFsmTransPrinterFormat.
void BddFsm_print_fair_transitions_info(BddFsm_ptr self, int format, OStream_ptr out);
// Reports on the environment's BDD machine (the given one is not consulted).
int BddFsm_print_reachable_states(BddFsm_ptr self, TarvoEnv_ptr env, OStream_ptr out, bool print_states,
                                  bool print_defines, bool print_formula);
int BddFsm_print_fair_states(BddFsm_ptr self, TarvoEnv_ptr env, OStream_ptr out, bool print_states);
int BddFsm_print_fair_state_input_pairs(BddFsm_ptr self, TarvoEnv_ptr env, OStream_ptr out, bool print_pairs);
int BddFsm_print_fair_transitions(BddFsm_ptr self, TarvoEnv_ptr env, int format, OStream_ptr out);
// Writes the chosen sets of the environment's BDD machine (named "Init",
// "Invar", "Trans", "Fair", "Reachables") and the ADDs of the expression
// (named label[i]) as dot diagrams; the dot writer's result.
int BddFsm_dump_fsm(BddFsm_ptr self, TarvoEnv_ptr env, node_ptr expr, const char* label, bool init, bool invar,
                    bool trans, bool fair, bool reachable, FILE* out);

// Formats of the fair-transition listing: 1 "smv", 2 "csv", 3 "dot".
typedef int BddFsmTransPrinterFormat;
enum {
  BDD_FSM_TRANS_PRINTER_SMV = 1,
  BDD_FSM_TRANS_PRINTER_CSV = 2,
  BDD_FSM_TRANS_PRINTER_DOT = 3,
};
BddFsmTransPrinterFormat BddFsm_trans_printer_format_from_string(const char* name);
const char* BddFsm_trans_printer_format_to_string(BddFsmTransPrinterFormat format);
// A new array (caller frees with delete[]) and its length.
BddFsmTransPrinterFormat* BddFsm_trans_printer_get_avail_formats(int* count);

// The minterms of a set, visited one by one.
typedef struct BddFsmMinterArrayIterator_TAG {
  int index;
  bdd_handle set_bdd;
  double count;
  bdd_handle* items;
} BddFsmMinterArrayIterator;
// The first minterm (null when there is none); with is_state_input the
// minterms are state-input pairs, otherwise states.
bdd_handle BddFsmMinterArrayIterator_begin(BddFsmMinterArrayIterator* self, BddEnc_ptr enc, bdd_handle set,
                                           bool is_state_input);
void BddFsmMinterArrayIterator_end(BddFsmMinterArrayIterator* self, DDMgr_ptr dd);

// The listing's state and the transition being printed; sections are
// 0 header, 1 one transition, 2 footer.
typedef struct BddFsmTransIterator_TAG* BddFsmTransIterator_ptr;
typedef struct BddFsmTrans_TAG* BddFsmTrans_ptr;
void BddFsmTrans_print_smv(TarvoEnv_ptr env, BddFsmTransIterator_ptr iter, BddFsmTrans_ptr trans, int section,
                           OStream_ptr out);
void BddFsmTrans_print_csv(TarvoEnv_ptr env, BddFsmTransIterator_ptr iter, BddFsmTrans_ptr trans, int section,
                           OStream_ptr out);
void BddFsmTrans_print_dot(TarvoEnv_ptr env, BddFsmTransIterator_ptr iter, BddFsmTrans_ptr trans, int section,
                           OStream_ptr out);
