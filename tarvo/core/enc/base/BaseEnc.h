// The abstract base of every encoding: the symbol table it encodes and the
// ordered list of its committed layers. Committing a layer encodes its
// variables, removing it drops them; both are virtual so that each encoding
// does its own work around the bookkeeping kept here. BoolEncClient is the
// base of encodings built over a boolean encoding (BDD and boolean-expression
// encodings).
#pragma once

#include "tarvo/core/utils/EnvObject.h"

typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct TypeChecker_TAG* TypeChecker_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct BoolEnc_TAG* BoolEnc_ptr;
struct array_t;

typedef struct BaseEnc_TAG* BaseEnc_ptr;
typedef struct BoolEncClient_TAG* BoolEncClient_ptr;

struct BaseEnc_TAG : EnvObject_TAG {
  SymbTable_ptr symb_table;   // not owned
  NodeList_ptr committed_layers;  // of SymbLayer_ptr
  array_t* layer_names;       // cache, built on demand
  void (*commit_layer)(BaseEnc_ptr self, const char* layer_name);
  void (*remove_layer)(BaseEnc_ptr self, const char* layer_name);
};

struct BoolEncClient_TAG : BaseEnc_TAG {
  BoolEnc_ptr bool_enc;  // not owned
};

#define BASE_ENC(x) ((BaseEnc_ptr)(x))
#define BOOL_ENC_CLIENT(x) ((BoolEncClient_ptr)(x))

void BaseEnc_destroy(BaseEnc_ptr self);
SymbTable_ptr BaseEnc_get_symb_table(const BaseEnc_ptr self);
TypeChecker_ptr BaseEnc_get_type_checker(const BaseEnc_ptr self);
NodeList_ptr BaseEnc_get_committed_layers(const BaseEnc_ptr self);
// char* names in committed order; owned, valid until the next commit/removal.
array_t* BaseEnc_get_committed_layer_names(BaseEnc_ptr self);
bool BaseEnc_layer_occurs(const BaseEnc_ptr self, const char* layer_name);
void BaseEnc_commit_layer(BaseEnc_ptr self, const char* layer_name);
void BaseEnc_remove_layer(BaseEnc_ptr self, const char* layer_name);
// Commit (remove) in order every named layer not yet committed (committed);
// the number committed (removed).
int BaseEnc_commit_layers(BaseEnc_ptr self, array_t* layer_names);
int BaseEnc_commit_layers_list(BaseEnc_ptr self, NodeList_ptr layers);
int BaseEnc_remove_layers(BaseEnc_ptr self, array_t* layer_names);

BoolEnc_ptr BoolEncClient_get_bool_enc(const BoolEncClient_ptr self);
void BoolEncClient_destroy(BoolEncClient_ptr self);

// For subclasses.
void base_enc_init(BaseEnc_ptr self, TarvoEnv_ptr env, SymbTable_ptr symb_table);
void base_enc_deinit(BaseEnc_ptr self);
void base_enc_commit_layer(BaseEnc_ptr self, const char* layer_name);
void base_enc_remove_layer(BaseEnc_ptr self, const char* layer_name);
void bool_enc_client_init(BoolEncClient_ptr self, SymbTable_ptr symb_table, BoolEnc_ptr bool_enc);
void bool_enc_client_deinit(BoolEncClient_ptr self);
