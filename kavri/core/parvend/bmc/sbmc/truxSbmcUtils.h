// Bookkeeping of the simple-path SMT engine for LTL with past operators:
// the time indexes (L = 0 the loop state, E = 1 the end state, path step k
// at k + 2), the record of one run's auxiliary variables and variable
// lists, and one node-information record per distinct subformula (its past
// depth, translation variables, state vector by time and depth, and the
// auxiliary eventuality variables). Every constraint is an expression over
// variables put at a time index by ATTIME, which the SMT encoder turns into
// its timed constants.
//
// Notation: [[f]]_t^d is f's state-vector entry at time index t and depth d;
// a child c of a node read at depth d is read at min(d, pd(c)).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct Set_TAG* Set_t;

/* Time indexes. */
inline unsigned trux_sbmc_L_state(void) { return 0; }
inline unsigned trux_sbmc_E_state(void) { return 1; }
inline unsigned trux_sbmc_real_k(unsigned k) { return k + 2; }
inline unsigned trux_sbmc_model_k(unsigned t) { return t - 2; }
// "L", "E" or the path step of the index; a 32-byte buffer the caller frees.
char* trux_sbmc_real_k_string(unsigned t);

/* The variables of one run. The lists are node lists of variable names;
   the variables belong to the symbol layer that declares them. */
struct trux_sbmc_state_vars_TAG;
typedef struct trux_sbmc_state_vars_TAG* trux_sbmc_state_vars_ptr;

trux_sbmc_state_vars_ptr trux_sbmc_state_vars_create(TarvoEnv_ptr env);
// Releases the record only (not its lists); null is ignored.
void trux_sbmc_state_vars_destroy(trux_sbmc_state_vars_ptr self);
void trux_sbmc_state_vars_print(trux_sbmc_state_vars_ptr self, FILE* out);

NodeList_ptr trux_sbmc_state_vars_get_trans_state_vars(trux_sbmc_state_vars_ptr self);
NodeList_ptr trux_sbmc_state_vars_get_translation_vars_pd0(trux_sbmc_state_vars_ptr self);
NodeList_ptr trux_sbmc_state_vars_get_translation_vars_pdx(trux_sbmc_state_vars_ptr self);
NodeList_ptr trux_sbmc_state_vars_get_translation_vars_aux(trux_sbmc_state_vars_ptr self);
node_ptr trux_sbmc_state_vars_get_l_var(trux_sbmc_state_vars_ptr self);
node_ptr trux_sbmc_state_vars_get_LoopExists_var(trux_sbmc_state_vars_ptr self);
node_ptr trux_sbmc_state_vars_get_LastState_var(trux_sbmc_state_vars_ptr self);
NodeList_ptr trux_sbmc_state_vars_get_formula_state_vars(trux_sbmc_state_vars_ptr self);
NodeList_ptr trux_sbmc_state_vars_get_formula_input_vars(trux_sbmc_state_vars_ptr self);
NodeList_ptr trux_sbmc_state_vars_get_simple_path_system_vars(trux_sbmc_state_vars_ptr self);
void trux_sbmc_state_vars_set_trans_state_vars(trux_sbmc_state_vars_ptr self, NodeList_ptr l);
void trux_sbmc_state_vars_set_translation_vars_pd0(trux_sbmc_state_vars_ptr self, NodeList_ptr l);
void trux_sbmc_state_vars_set_translation_vars_pdx(trux_sbmc_state_vars_ptr self, NodeList_ptr l);
void trux_sbmc_state_vars_set_translation_vars_aux(trux_sbmc_state_vars_ptr self, NodeList_ptr l);
void trux_sbmc_state_vars_set_l_var(trux_sbmc_state_vars_ptr self, node_ptr v);
void trux_sbmc_state_vars_set_LoopExists_var(trux_sbmc_state_vars_ptr self, node_ptr v);
void trux_sbmc_state_vars_set_LastState_var(trux_sbmc_state_vars_ptr self, node_ptr v);
void trux_sbmc_state_vars_set_formula_state_vars(trux_sbmc_state_vars_ptr self, NodeList_ptr l);
void trux_sbmc_state_vars_set_formula_input_vars(trux_sbmc_state_vars_ptr self, NodeList_ptr l);
void trux_sbmc_state_vars_set_simple_path_system_vars(trux_sbmc_state_vars_ptr self, NodeList_ptr l);

/* Per-subformula information. `trans_vars` is empty when the subformula
   has no translation variables, else it holds past_depth + 1 of them by
   depth. `trans_bes[t]` is empty until the state vector is initialised at
   index t, then it holds past_depth + 1 entries by depth. The auxiliary
   arrays are never filled by the engine. */
struct trux_sbmc_node_info {
  uint32_t past_depth = 0;
  std::vector<node_ptr> trans_vars;
  std::vector<std::vector<node_ptr>> trans_bes = std::vector<std::vector<node_ptr>>(1);
  node_ptr aux_F_node = nullptr;
  std::vector<node_ptr>* aux_F_trans = nullptr;
  node_ptr aux_G_node = nullptr;
  std::vector<node_ptr>* aux_G_trans = nullptr;
};

trux_sbmc_node_info* trux_sbmc_alloc_node_info(void);
void trux_sbmc_node_info_free(trux_sbmc_node_info* info);
// Callback that clears a node-to-record map: frees the record, returns 2
// (delete the entry).
int trux_sbmc_node_info_free_func(node_ptr key, trux_sbmc_node_info* info);

uint32_t trux_sbmc_node_info_get_past_depth(trux_sbmc_node_info* info);
std::vector<node_ptr>* trux_sbmc_node_info_get_trans_vars(trux_sbmc_node_info* info);
std::vector<std::vector<node_ptr>>* trux_sbmc_node_info_get_trans_bes(trux_sbmc_node_info* info);
node_ptr trux_sbmc_node_info_get_aux_F_node(trux_sbmc_node_info* info);
std::vector<node_ptr>* trux_sbmc_node_info_get_aux_F_trans(trux_sbmc_node_info* info);
node_ptr trux_sbmc_node_info_get_aux_G_node(trux_sbmc_node_info* info);
std::vector<node_ptr>* trux_sbmc_node_info_get_aux_G_trans(trux_sbmc_node_info* info);
void trux_sbmc_node_info_set_past_depth(trux_sbmc_node_info* info, uint32_t pd);
void trux_sbmc_node_info_set_past_trans_vars(trux_sbmc_node_info* info, const std::vector<node_ptr>& vars);
void trux_sbmc_node_info_set_trans_bes(trux_sbmc_node_info* info, const std::vector<std::vector<node_ptr>>& bes);
void trux_sbmc_node_info_set_aux_F_node(trux_sbmc_node_info* info, node_ptr v);
void trux_sbmc_node_info_set_aux_F_trans(trux_sbmc_node_info* info, std::vector<node_ptr>* a);
void trux_sbmc_node_info_set_aux_G_node(trux_sbmc_node_info* info, node_ptr v);
void trux_sbmc_node_info_set_aux_G_trans(trux_sbmc_node_info* info, std::vector<node_ptr>* a);

/* The map from every distinct subformula of the checked formula to its
   record. */
struct trux_sbmc_info_map_TAG;
typedef struct trux_sbmc_info_map_TAG* trux_sbmc_info_map_ptr;
// The record of a subformula; an internal error when it has none.
trux_sbmc_node_info* trux_sbmc_info_map_get(trux_sbmc_info_map_ptr map, node_ptr n);
bool trux_sbmc_info_map_has(trux_sbmc_info_map_ptr map, node_ptr n);
// Releases every record (through trux_sbmc_node_info_free_func) and the map.
void trux_sbmc_info_map_destroy(trux_sbmc_info_map_ptr map);

/* Process-wide unique id, prefix of the names of fresh variables. */
int trux_sbmc_get_unique_id(void);
void trux_sbmc_increment_unique_id(void);
void trux_sbmc_reset_unique_id(void);

/* Fresh boolean state variables "<id>_<name>" declared in the layer. */
node_ptr trux_sbmc_add_new_state_variable(TarvoEnv_ptr env, SymbLayer_ptr layer, const char* name);
// "#LTL_t<counter>"; the counter is incremented.
node_ptr trux_sbmc_1_fresh_state_var(TarvoEnv_ptr env, SymbLayer_ptr layer, unsigned* counter);
std::vector<node_ptr> trux_sbmc_n_fresh_state_vars(TarvoEnv_ptr env, SymbLayer_ptr layer, int n, unsigned* counter);
// past_depth + 1 fresh variables as the record's translation variables;
// depth 0 is prepended to `pd0`, depths 1.. (in order) to `pdx`.
void trux_sbmc_allocate_trans_vars(TarvoEnv_ptr env, trux_sbmc_node_info* info, SymbLayer_ptr layer, NodeList_ptr pd0,
                                   NodeList_ptr pdx, unsigned* counter);

/* Printing through the environment's expression printer and logger. */
void trux_sbmc_print_node(TarvoEnv_ptr env, FILE* out, const char* prefix, node_ptr n, const char* suffix);
void trux_sbmc_print_node_list(TarvoEnv_ptr env, FILE* out, NodeList_ptr list);
void trux_sbmc_print_varmap(TarvoEnv_ptr env, FILE* out, node_ptr n, trux_sbmc_node_info* info);
void trux_sbmc_print_Gvarmap(TarvoEnv_ptr env, FILE* out, node_ptr aux_var, node_ptr n);
void trux_sbmc_print_Fvarmap(TarvoEnv_ptr env, FILE* out, node_ptr aux_var, node_ptr n);

/* A stand-alone loop variable "#TRUX_SBMC_LTL_l" in the layer "TRUX SBMC
   LOOP var", committed to the encoder and its boolean encoding. */
void trux_sbmc_add_loop_variable(SexpFsm_ptr fsm, TruxEnc_ptr enc);
void trux_sbmc_remove_loop_variable(SexpFsm_ptr fsm, TruxEnc_ptr enc);
void trux_sbmc_loop_var_name_set(node_ptr n);
node_ptr trux_sbmc_loop_var_name_get(void);

/* Property information. */
// NOT of the property's flattened formula, with G F j conjoined for every
// propositional justice constraint of its machine, in negation normal form.
node_ptr trux_sbmc_make_boolean_formula(TarvoEnv_ptr env, Prop_ptr prop);
// The variables the formula depends on (a set the caller releases).
Set_t trux_sbmc_find_formula_vars(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula);
// Fills the formula's state and input variables and the simple-path system
// variables (transition state variables, formula state variables, formula
// input variables, each once).
void trux_sbmc_find_relevant_vars(TarvoEnv_ptr env, trux_sbmc_state_vars_ptr vars, SexpFsm_ptr fsm, node_ptr formula);
// Records, translation variables and auxiliary variables of every
// subformula; new variables go to the layer and are prepended to the lists.
trux_sbmc_info_map_ptr trux_sbmc_init_LTL_info(TarvoEnv_ptr env, SymbLayer_ptr layer, node_ptr formula,
                                               NodeList_ptr pd0, NodeList_ptr pdx, NodeList_ptr aux,
                                               bool force_translation, bool compute_past_depth);
// The state-vector entries of every subformula at time index t.
void trux_sbmc_init_state_vector(TruxEnc_ptr enc, node_ptr formula, trux_sbmc_info_map_ptr map, unsigned t,
                                 node_ptr last_state_var, node_ptr loop_exists);
// Whether an atom is an input variable: such an atom, and its negation,
// are false at the last step of a loop-free path.
bool trux_sbmc_atom_reads_input(TruxEnc_ptr enc, trux_sbmc_info_map_ptr map, node_ptr atom);
// Kinds of formula nodes as the passes see them.
bool trux_sbmc_is_atom(node_ptr n);
// The operands a pass waits for: those of the connectives and of the
// temporal operators (null when there is none); atoms and constants have
// none, they are never looked into.
void trux_sbmc_operands(node_ptr n, node_ptr* left, node_ptr* right);
// Whether a node is of a kind the passes know: a connective, a temporal
// operator, a constant or an atom.
bool trux_sbmc_is_known_kind(node_ptr n);
// A mod node is a formula only as a parity test, "x mod 2"; any other
// mod reaching a pass is an internal error naming the pass.
bool trux_sbmc_is_bad_mod(node_ptr n);
void trux_sbmc_check_mod(TarvoEnv_ptr env, node_ptr n, const char* pass);
