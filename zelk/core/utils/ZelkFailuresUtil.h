// Failure ports and contract-based fault trees: naming and recognising
// failure ports, qualifying names with instance paths, decomposing the
// collected dependencies of a top event into intermediate events (gates)
// and basic events, printing them as text and as an SMV model, building the
// numbered fault tree for the safety layer's writer, and extending leaf
// implementation models with the fault modes of a fault-extension file
// through history variables.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
struct DdkNode;
typedef DdkNode* bdd_handle;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct Olist_TAG* Olist_ptr;
struct st_table;
typedef st_table* hash_ptr;
struct _xmlDoc;
typedef struct _xmlDoc* FeLibDoc_ptr;

#define ZELK_FAILURE_O "FAILURE_O"
#define ZELK_FAILURE_I "FAILURE_I"

// Failure port -> (component, dependency formula), in insertion order.
struct ZelkFtaResults {
  std::vector<node_ptr> keys;
  std::unordered_map<node_ptr, std::pair<ZelkComponent_ptr, node_ptr>> values;
  void store(node_ptr key, ZelkComponent_ptr component, node_ptr formula)
  {
    if (values.count(key) == 0) keys.push_back(key);
    values[key] = {component, formula};
  }
};

// A gate decomposition: gates in the order found, with their formulas, and
// the basic events in the order met.
struct ZelkFtaGates {
  std::vector<node_ptr> gate_list;
  std::unordered_map<node_ptr, node_ptr> gates;
  std::vector<node_ptr> basic_list;
  std::unordered_map<node_ptr, node_ptr> basics;
};

node_ptr ZelkFailuresUtil_variable_add_fault(TarvoEnv_ptr env, node_ptr name, const char* suffix);
node_ptr ZelkFailuresUtil_expr_add_prefix(TarvoEnv_ptr env, node_ptr expr, node_ptr prefix, bool drop_first);
node_ptr ZelkFailuresUtil_expr_normalize(TarvoEnv_ptr env, node_ptr expr);
bool ZelkFailuresUtil_is_failure_port(TarvoEnv_ptr env, const char* name);
int ZelkFailuresUtil_get_failure_port_direction(TarvoEnv_ptr env, const char* name);
// The gates and basic events below `top`. The ports of `formulas` are
// taken in `key_order` when given (else in the map's order).
void ZelkFailuresUtil_compute_gates(TarvoEnv_ptr env, const std::unordered_map<node_ptr, node_ptr>& formulas,
                                    node_ptr top, ZelkFtaGates* out, const std::vector<node_ptr>& key_order = {});
void ZelkFailuresUtil_print_hft(TarvoEnv_ptr env, const ZelkFtaResults& results, const char* prefix, node_ptr top,
                                bool write_model, Olist_ptr gates);
void ZelkFailuresUtil_print_hft_ftplus(TarvoEnv_ptr env, const ZelkFtaResults& results, const char* prefix,
                                       node_ptr top, Olist_ptr gates, const char* xml_path);
void ZelkFailuresUtil_init_encoders(TarvoEnv_ptr env, SymbTable_ptr table);
void ZelkFailuresUtil_deinit_encoders(TarvoEnv_ptr env, SymbTable_ptr table);
// Reads a fault-extension file and checks it on its own (document type,
// declarations): a file that does not parse is reported with the reader's
// file, line and reason, and a file with errors with its issues; both end
// the command. The caller owns the document.
FeLibDoc_ptr ZelkFailuresUtil_read_fault_extension(TarvoEnv_ptr env, const char* fe_path);
SexpFsm_ptr ZelkFailuresUtil_extend_model(TarvoEnv_ptr env, HrcNode_ptr hierarchy, const char* fe_path,
                                          Olist_ptr* hvars, hash_ptr* hvar_to_pred);
node_ptr ZelkFailuresUtil_construct_hvar(TarvoEnv_ptr env, node_ptr pred, node_ptr hvar);
node_ptr ZelkFailuresUtil_get_new_hvar(TarvoEnv_ptr env, SymbTable_ptr table, node_ptr pred);
node_ptr ZelkFailuresUtil_convert_hvar_to_fm(TarvoEnv_ptr env, node_ptr expr, hash_ptr hvar_to_pred);
bdd_handle ZelkFailuresUtil_compute_minimal_cutsets(TarvoEnv_ptr env, node_ptr formula);
node_ptr ZelkFailuresUtil_construct_dnf(TarvoEnv_ptr env, bdd_handle b);

// Parts of a formula, left to right. With kind OR, its disjuncts: the
// operands of its OR chain, or below another operator the operands of the
// chains met first (nothing for a name). With ZELK_SUBTREES_ANY, all its
// leaves: every name, TRUE and FALSE, through every operator.
#define ZELK_SUBTREES_ANY 0
std::vector<node_ptr> get_all_subtrees(node_ptr formula, int kind);
