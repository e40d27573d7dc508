// Encodings package: start and stop, the environment's global encodings,
// and the names of the variable-order types and static order heuristics.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;

typedef struct BddEnc_TAG* BddEnc_ptr;

void Enc_init_encodings(TarvoEnv_ptr env);
// Destroys the global BDD, BE and boolean encodings that exist.
void Enc_quit_encodings(TarvoEnv_ptr env);
// The global boolean encoding over the environment's symbol table.
void Enc_init_bool_encoding(TarvoEnv_ptr env);
// The global BDD encoding, with the groups of the order file (the argument,
// else the option input_order_file) or empty ones.
void Enc_init_bdd_encoding(TarvoEnv_ptr env, const char* order_file);
int Enc_clean_evaluation_cache(TarvoEnv_ptr env, BddEnc_ptr enc);
// The global boolean-expression encoding over the boolean encoding.
void Enc_init_be_encoding(TarvoEnv_ptr env);

// Variable-order types (option vars_order_type).
enum VarsOrdType {
  VARS_ORD_INPUTS_BEFORE = 0,
  VARS_ORD_INPUTS_AFTER = 1,
  VARS_ORD_TOPOLOGICAL = 2,
  VARS_ORD_INPUTS_BEFORE_BI = 3,
  VARS_ORD_INPUTS_AFTER_BI = 4,
  VARS_ORD_TOPOLOGICAL_BI = 5,
  VARS_ORD_UNKNOWN = 6,
};

// Static order heuristics (option bdd_static_order_heuristics).
enum BddSohEnum { BDD_STATIC_ORDER_HEURISTICS_NONE = 0, BDD_STATIC_ORDER_HEURISTICS_BASIC = 1,
                  BDD_STATIC_ORDER_HEURISTICS_ERROR = 2 };

const char* Enc_vars_ord_to_string(int type);
// "lexicographic" is the deprecated name of "topological" (warned about on
// the error stream when streams are given); 6 for unknown names.
int Enc_string_to_vars_ord(const char* name, StreamMgr_ptr streams);
const char* Enc_get_valid_vars_ord_types(void);
const char* Enc_bdd_static_order_heuristics_to_string(int heuristics);
int Enc_string_to_bdd_static_order_heuristics(const char* name);
const char* Enc_get_valid_bdd_static_order_heuristics(void);
