// Shared services of simple bounded model checking (SBMC): the package's
// unique id (kept in the environment as id + 2 under "esbmcuid", so that
// extra variables of successive runs never share a name), fresh state
// variables named "<id>_<name>", and the loop selector "#SBMC_LTL_l" of the
// non-incremental check, declared in its own layer "SBMC LOOP var" and
// committed to the boolean, boolean-expression and BDD encodings.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct BeFsm_TAG* BeFsm_ptr;

void SBmc_Init(TarvoEnv_ptr env);
void SBmc_Quit(TarvoEnv_ptr env);

void sbmc_reset_unique_id(TarvoEnv_ptr env);
void sbmc_increment_unique_id(TarvoEnv_ptr env);
int sbmc_get_unique_id(TarvoEnv_ptr env);

// State indices of the incremental encoding: L = 0, E = 1, step k at k + 2.
inline unsigned sbmc_L_state(void) { return 0; }
inline unsigned sbmc_E_state(void) { return 1; }
inline unsigned sbmc_real_k(unsigned k) { return k + 2; }
inline unsigned sbmc_model_k(unsigned k) { return k - 2; }
// "L", "E" or the step number; a new text freed by the caller.
char* sbmc_real_k_string(const unsigned k_real);

// Declares the boolean state variable "<id>_<name>" in the layer.
node_ptr sbmc_add_new_state_variable(TarvoEnv_ptr env, SymbLayer_ptr layer, const char* name);

void sbmc_add_loop_variable(BddEnc_ptr bdd_enc, BeFsm_ptr fsm);
void sbmc_remove_loop_variable(BddEnc_ptr bdd_enc, BeFsm_ptr fsm);
node_ptr sbmc_loop_var_name_get(TarvoEnv_ptr env);
void sbmc_loop_var_name_set(TarvoEnv_ptr env, node_ptr n);
