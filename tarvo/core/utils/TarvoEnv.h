// The environment: one per run (and one per secondary environment). Every
// package keeps its managers and private state here under a text key, in
// place of globals.
//  - Keys starting with "+" select one of 223 fixed slots by their second
//    character (slot = code - 33); the rest of the key only documents it.
//    Fixed slots are one indexed load: no interning, no hashing.
//  - Other keys are interned in the environment's own string manager and
//    looked up by pointer in an open-addressing table made on first store.
//  - Flags are a separate name -> boolean table.
//  - Handled hashes are association tables the environment creates on first
//    request and frees at destruction.
// The environment owns its tables, key strings and handled hashes, never the
// values stored in it. A NULL value cannot be told from an absent key.
#pragma once

#include "tarvo/core/utils/assoc.h"

typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

#define TARVO_ENV(x) ((TarvoEnv_ptr)(x))

// Fixed-slot keys (slot characters "!" to "A").
#define ENV_LOGGER "+!_logger"
#define ENV_STREAM_MANAGER "+\"_stream_mgr"
#define ENV_STRING_MGR "+#_ustring_manager"
#define ENV_WORD_NUMBER_MGR "+$_word_number_mgr"
#define ENV_NODE_MGR "+%_node_manager"
#define ENV_ERROR_MANAGER "+&_error_manager"
#define ENV_EXPR_MANAGER "+'_expr_manager"
#define ENV_WFF_PRINTER "+(_wff_printer"
#define ENV_IWFF_PRINTER "+)_iwff_printer"
#define ENV_SEXP_PRINTER "+*_sexp_printer"
#define ENV_NODE_NORMALIZER "++_normalizer"
#define ENV_OPTS_HANDLER "+,_opts_handler"
#define ENV_SYMB_TABLE "+-_symb_table"
#define ENV_FLAT_HIERARCHY "+._flat_hierarchy"
#define ENV_PROP_DB "+/_prop_dba"
#define ENV_HRC_HIERARCHY "+0_hrc_hierarchy"
#define ENV_FSM_BUILDER "+1_fsm_builder"
#define ENV_DD_MGR "+2_dd_manager"
#define ENV_DD_VARS_HANDLER "+3_dd_vars_hand"
#define ENV_TRACE_MGR "+4_trace_mgr"
#define ENV_SEXP_FSM "+5_sexp_fsm"
#define ENV_BOOL_FSM "+6_bool_fsm"
#define ENV_BDD_FSM "+7_bdd_fsm"
#define ENV_BE_FSM "+8_be_fsm"
#define ENV_BOOL_ENCODER "+9_bool_enc"
#define ENV_BDD_ENCODER "+:_bdd_enc"
#define ENV_BE_ENCODER "+;_be_enc"
#define ENV_TRUX_ENCODER "+<_trux_enc"
#define ENV_FLATTENER "+=_flattener"
#define ENV_DEPENDENCY "+>_dependency"
#define ENV_MASTER_LOGIC_RECOGNIZER "+?_master_logic_recognizer"
#define ENV_PROBLEM_DB "+@_problem_db"
#define ENV_BOOLEANIZE_HASH "+A_booleanize_hash"

TarvoEnv_ptr TarvoEnv_create(void);
void TarvoEnv_destroy(TarvoEnv_ptr self);

void* TarvoEnv_get_value(const TarvoEnv_ptr self, const char* key);
bool TarvoEnv_has_value(const TarvoEnv_ptr self, const char* key);
void TarvoEnv_set_value(TarvoEnv_ptr self, const char* key, void* value);
void* TarvoEnv_set_or_replace_value(TarvoEnv_ptr self, const char* key, void* value);
void* TarvoEnv_remove_value(TarvoEnv_ptr self, const char* key);

bool TarvoEnv_get_flag(const TarvoEnv_ptr self, const char* name);
bool TarvoEnv_has_flag(const TarvoEnv_ptr self, const char* name);
void TarvoEnv_set_flag(TarvoEnv_ptr self, const char* name, bool value);
bool TarvoEnv_remove_flag(TarvoEnv_ptr self, const char* name);

// The association table stored under `key`, created (and owned by the
// environment) on first request.
hash_ptr TarvoEnv_get_handled_hash_ptr(TarvoEnv_ptr self, const char* key);
