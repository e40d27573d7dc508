// Writing flat models back as model text, with optional sharing of repeated
// subexpressions through introduced defines ("__expr<n>").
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
struct array_t;

// Uses of an already introduced name since the last writer started.
extern int dag_hits;

// Occurrence record of an expression: how often it was met, its height (a
// leaf has 0) and whether it may be replaced by an introduced name.
struct DagInfo {
  unsigned count, depth;
  bool eligible;
};

// Adds the occurrences of `expr` (normalised) to `dag_info`; the record of
// the expression.
DagInfo Compile_make_dag_info(TarvoEnv_ptr env, node_ptr expr, hash_ptr dag_info);
// `expr` normalised, with the subexpressions that occur often or deep
// enough replaced by introduced names (recorded in `dag_defines`).
node_ptr Compile_convert_to_dag(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr expr, hash_ptr dag_info,
                                hash_ptr dag_defines);
void Compile_write_dag_defines(TarvoEnv_ptr env, FILE* out, hash_ptr dag_defines);
void Compile_declare_dag_defines_in_layer(SymbLayer_ptr layer, hash_ptr dag_defines);
// Frees the cells of both tables (not the tables).
void Compile_destroy_dag_info(TarvoEnv_ptr env, hash_ptr dag_info, hash_ptr dag_defines);

// The model: FSM part, properties, introduced names. Callers pass
// "MODULE main" as header and the layers of the model's class.
void Compile_WriteFlattenModel(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, const array_t* layer_names,
                               const char* header, FlatHierarchy_ptr hierarchy, bool force_flatten);
void Compile_WriteFlattenFsm(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, const array_t* layer_names,
                             const char* header, FlatHierarchy_ptr hierarchy, bool force_flatten);
void Compile_WriteFlattenSpecs(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, FlatHierarchy_ptr hierarchy,
                               bool force_flatten);
// Only what belongs to the hierarchy's variable set.
void Compile_WriteRestrictedFlattenModel(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, const array_t* layer_names,
                                         const char* header, FlatHierarchy_ptr hierarchy, bool force_flatten);
void Compile_print_array_define(TarvoEnv_ptr env, FILE* out, node_ptr expr);

typedef struct NodeAnonymizerBase_TAG* NodeAnonymizerBase_ptr;
// The flat model with every identifier replaced through the anonymiser;
// with print_map, the anonymiser's map follows on the output stream.
void Compile_WriteObfuscatedFlattenModel(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, const array_t* layer_names,
                                         const char* header, FlatHierarchy_ptr hierarchy, bool print_map,
                                         bool force_flatten, NodeAnonymizerBase_ptr anonymizer);
