// Fault extension of nominal models: fault-mode predicates, the naming
// utilities of the generated modules, generation of fault-model modules,
// extension of nominal module hierarchies, the common-cause extension, the
// loader and the writers of the extended model and of the fault-mode list.
//
// Generated names join their parts with "#"; a name containing "#" is one
// flat atom or an identifier in which "#" is an identifier character.
#pragma once

#include <cstdio>

#include "rilm/core/fault_ext/FeMaps.h"

typedef struct NodeMgr_TAG* NodeMgr_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct Olist_TAG* Olist_ptr;
struct st_table;
typedef st_table* hash_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct NodeAnonymizerBase_TAG* NodeAnonymizerBase_ptr;
typedef struct FeCheckResult_TAG* FeCheckResult_ptr;

/* ------------------------------------------------------ fault predicates */

typedef struct FMPredicate_TAG* FMPredicate_ptr;

// `latent` is the mode record whose latent part is carried, or none.
FMPredicate_ptr FMPredicate_create(node_ptr pred, const char* probability, node_ptr hvar, const FeModeRecord* latent);
FMPredicate_ptr FMPredicate_copy(const FMPredicate_ptr p);
void FMPredicate_destroy(FMPredicate_ptr p);
node_ptr FMPredicate_get_pred(const FMPredicate_ptr p);
void FMPredicate_set_pred(FMPredicate_ptr p, node_ptr pred);
node_ptr FMPredicate_get_hvar(const FMPredicate_ptr p);
void FMPredicate_set_hvar(FMPredicate_ptr p, node_ptr hvar);
const char* FMPredicate_get_prob_str(const FMPredicate_ptr p);
void FMPredicate_set_prob_str(FMPredicate_ptr p, const char* text);
double FMPredicate_get_prob_val(FMPredicate_ptr p);
bool FMPredicate_can_be_latent(const FMPredicate_ptr p);
bool FMPredicate_is_latent(const FMPredicate_ptr p);
const char* FMPredicate_get_latent_prob_str(const FMPredicate_ptr p);
FeLibElem_ptr FMPredicate_get_latent_elem(const FMPredicate_ptr p);

/* ----------------------------------------------------- naming utilities */

node_ptr FeUtils_string_to_id_node(TarvoEnv_ptr env, const char* text);
node_ptr FeUtils_ustring_to_id_node(TarvoEnv_ptr env, string_ptr text);
node_ptr FeUtils_ustring_to_simp_expr(TarvoEnv_ptr env, string_ptr text);
// The parser's context-wrapped next-expression (none when it does not parse).
node_ptr FeUtils_string_to_next_expr(TarvoEnv_ptr env, const char* text);
node_ptr FeUtils_append_string_to_id(TarvoEnv_ptr env, node_ptr id, const char* text);
node_ptr FeUtils_prepend_string_to_id(TarvoEnv_ptr env, node_ptr id, const char* text);
node_ptr FeUtils_concat_id_nodes(TarvoEnv_ptr env, node_ptr a, node_ptr b, const char* separator);
node_ptr Fe_node_hrc_pair(NodeMgr_ptr nodes, node_ptr left, node_ptr right);
// A new text "ev_#" followed by the name; the caller frees it.
char* fe_get_protected_name(const char* name);
// The nodes whose printed flattened instance name matches one of the fault
// model's patterns (all without patterns), in input order.
Olist_ptr FeUtils_get_slice_instances(TarvoEnv_ptr env, FeFmRecord* fm, Olist_ptr nodes);
void FeUtils_anonymize_fault_mode_preds(Olist_ptr preds, NodeAnonymizerBase_ptr anonymizer);
// Shell wildcard matching (fnmatch, no flags) against any pattern.
bool fe_matches_any(const std::vector<std::string>& patterns, const char* text);

// Cleanup callbacks for assoc tables: free the value, delete the entry.
int fe_utils_clear_hash_olist(void* key, void* value, void* arg);
int fe_utils_clear_hash_olist_of_triples(void* key, void* value, void* arg);
int fe_utils_clear_hash_pairs(void* key, void* value, void* arg);
int fe_utils_clear_hash_set(void* key, void* value, void* arg);
int fe_utils_clear_hash_cc_comp_info(void* key, void* value, void* arg);

/* ------------------------------------------------- fault-model modules */

HrcNode_ptr Fe_generate_FM(TarvoEnv_ptr env, UStringMgr_ptr strings, HrcNode_ptr nominal, FeFmRecord* fm,
                           FeConnRecord* ce, FeLibDoc_ptr doc, Olist_ptr preds);
node_ptr Fe_get_fm_mode_predicate(const FeModeRecord* mode, TarvoEnv_ptr env, UStringMgr_ptr strings);
node_ptr Fe_get_fm_fault_cando_predicate(const FeModeRecord* mode, TarvoEnv_ptr env, UStringMgr_ptr strings);
void fe_trans_get_data(TarvoEnv_ptr env, FeFmRecord* fm, const FeModeRecord* mode, FeLibElem_ptr trans,
                       FeLibDoc_ptr doc, node_ptr* from, node_ptr* to, node_ptr* trigger, node_ptr* guard);
void fe_hrc_add_raw_code(TarvoEnv_ptr env, NodeMgr_ptr nodes, HrcNode_ptr module, const char* raw);
node_ptr fe_element_attr_to_id_decor(TarvoEnv_ptr env, FeLibDoc_ptr doc, FeLibElem_ptr elem, const char* prefix,
                                     const char* suffix);

/* ---------------------------------------------------------- extension */

// `extended` (or none) receives, per interned component name, an Olist of
// the extended module nodes.
Olist_ptr Fe_extend_all_nominal_hrcs(TarvoEnv_ptr env, HrcNode_ptr root, FeMaps_ptr maps, hash_ptr extended);
Olist_ptr Fe_extend_nominal_hrc(TarvoEnv_ptr env, HrcNode_ptr nominal, UStringMgr_ptr strings,
                                FeComponentRecord* comp, FeConnRecord* ce, FeLibDoc_ptr doc, Olist_ptr extended);
node_ptr Fe_get_FM_instance_name(TarvoEnv_ptr env, FeFmRecord* fm, FeLibDoc_ptr doc);

/* ------------------------------------------------------ common causes */

struct FeCcInstance {
  node_ptr instance;       // flattened instance name of the extended instance
  const FeCauseModule* module;
  const FeCauseMode* mode;
  node_ptr mode_var;       // qualified mode variable
  node_ptr mode_pred;      // qualified mode predicate
};

struct FeCcCompInfo {
  FeCauseRecord* cause;
  node_ptr instance_path;
  node_ptr cause_var;
  Olist_ptr instances;  // of FeCcInstance*
};

void Fe_construct_master_cc_hrc(TarvoEnv_ptr env, HrcNode_ptr root, FeMaps_ptr maps, hash_ptr extended,
                                hash_ptr cc_comp, hash_ptr pred_cause);
Olist_ptr Fe_cc_get_module_instances(TarvoEnv_ptr env, const FeCauseModule* module, Olist_ptr nodes);
node_ptr fe_get_new_hrc_name(TarvoEnv_ptr env, HrcNode_ptr root, const char* text);
Olist_ptr Fe_construct_fault_mode_preds(TarvoEnv_ptr env, HrcNode_ptr module, FeMaps_ptr maps, Olist_ptr preds,
                                        hash_ptr cc_comp, hash_ptr pred_cause);

/* ------------------------------------------------- loading and writing */

#define FE_ENV_MGR_MAPS "fe_env_mgr_maps"

int Fe_load_doc(TarvoEnv_ptr env, bool check, const char* path, FeCheckResult_ptr* result);
void FE_init(TarvoEnv_ptr env);
void FE_quit(TarvoEnv_ptr env);
void Qeto_init(TarvoEnv_ptr env);
void Qeto_quit(TarvoEnv_ptr env);
int Fe_dump_extended_module(TarvoEnv_ptr env, FeMaps_ptr maps, hash_ptr cc_comp, HrcNode_ptr root,
                            const char* model_path, Olist_ptr preds, const char* list_path,
                            NodeAnonymizerBase_ptr anonymizer);
void Fe_dump_all_fault_mode_predicates(TarvoEnv_ptr env, FeMaps_ptr maps, hash_ptr cc_comp, Olist_ptr preds,
                                       const char* list_path);
