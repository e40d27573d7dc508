// The record every model writer fills on entry and the steps the flat,
// obfuscated and boolean writers share: block formats, define-chain removal
// and the occurrence table of the sharing of repeated subexpressions.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/assoc.h"

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct NodeAnonymizerBase_TAG* NodeAnonymizerBase_ptr;
typedef struct BoolSexpFsm_TAG* BoolSexpFsm_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
struct array_t;

// Booleanises an expression, declaring its determinisation variables in the
// layer. The boolean writer installs the encoding's booleaniser here: the
// compile package itself does not reach up to the encodings.
typedef node_ptr (*WriterBooleanizer)(BddEnc_ptr bdd_enc, SymbLayer_ptr det_layer, node_ptr expr);

// Created on the writer's stack; the hashes are created and freed by the
// writer. Fields a writer does not use stay nil.
struct WriterContext {
  TarvoEnv_ptr env = nullptr;
  SymbTable_ptr symb_table = nullptr;
  FILE* file = nullptr;
  bool force_flatten = false;
  const char* header = nullptr;
  SymbLayer_ptr det_layer = nullptr;           // boolean writer
  const array_t* layer_names = nullptr;        // flat writers
  FlatHierarchy_ptr hierarchy = nullptr;
  BddEnc_ptr bdd_enc = nullptr;                // boolean writer
  NodeAnonymizerBase_ptr anonymizer = nullptr; // obfuscated writer
  BoolSexpFsm_ptr fsm = nullptr;               // boolean writer
  NodeList_ptr layers = nullptr;               // boolean writer
  hash_ptr dag_info = nullptr;                 // expression -> DagInfo cells
  hash_ptr dag_defines = nullptr;              // expression -> DagDefine cells
  hash_ptr define_chain_cache = nullptr;       // expression -> chain-free expression
  WriterBooleanizer booleanize = nullptr;      // set with det_layer
  bool restricted = false;                     // restricted flat writer
};

// Define chains of `expr` resolved, memoised in the context's cache.
node_ptr compile_get_rid_of_define_chain(WriterContext* ctx, node_ptr expr);
// The occurrence table of the context's model (sections, assignments,
// defines, properties).
hash_ptr compile_create_dag_info_from_hierarchy(WriterContext* ctx);
// One block "keyword expr\n\n"; false when nothing was written.
bool compile_write_flatten_expr(WriterContext* ctx, node_ptr expr, const char* keyword);
// One block per conjunct of an AND/CONS tree; true when expr is not nil.
bool compile_write_flatten_expr_split(WriterContext* ctx, node_ptr expr, const char* keyword);
// "COMPASSION\n (p, q)\n\n" per element of the list.
void compile_write_flatten_expr_pair(WriterContext* ctx, node_ptr list, const char* keyword);
// "CONSTANTS\n a, b ;\n" over the table's named constants; whether any.
bool compile_write_constants(WriterContext* ctx);
// The commented block of the PSL properties (formulas unmapped).
void compile_write_flatten_psl(WriterContext* ctx, node_ptr list);
// The introduced names of the context's define table.
void compile_write_dag_define_list(WriterContext* ctx);
// The DAG report on the error stream when daggifier_statistics is on.
void compile_print_dag_statistics(WriterContext* ctx);
