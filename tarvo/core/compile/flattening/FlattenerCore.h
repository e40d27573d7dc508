// The core flattener walker ("Flattener core"): node types 100 to 270 and
// NULL, registered first in the environment's master flattener when the
// flattening package starts. Its flatten operation is the core flattening
// of Compile_FlattenSexp (mode 0) and Compile_FlattenSexpExpandDefine
// (mode 1); walkers of other languages registered after it take the node
// types outside its range.
#pragma once

#include "tarvo/core/compile/flattening/FlattenerBase.h"

typedef struct FlattenerCore_TAG* FlattenerCore_ptr;

struct FlattenerCore_TAG : FlattenerBase_TAG {};

#define FLATTENER_CORE(x) ((FlattenerCore_ptr)(x))

FlattenerCore_ptr FlattenerCore_create(TarvoEnv_ptr env, const char* name);
void FlattenerCore_destroy(FlattenerCore_ptr self);

// For walkers derived from the core one.
void flattener_core_init(FlattenerCore_ptr self, TarvoEnv_ptr env, const char* name, int first, size_t count,
                         bool handles_null);
void flattener_core_deinit(FlattenerCore_ptr self);
node_ptr flattener_core_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                                node_ptr context, int mode);

// The master flattener of an environment: a master walker with no fields of
// its own, created holding the core walker.
typedef struct MasterCompileFlattener_TAG* MasterCompileFlattener_ptr;
struct MasterCompileFlattener_TAG : MasterNodeWalker_TAG {};

MasterCompileFlattener_ptr MasterCompileFlattener_create(TarvoEnv_ptr env);
void MasterCompileFlattener_destroy(MasterCompileFlattener_ptr self);

// Flattening through the master, with the table's define cache: the first
// registered walker that handles the node flattens it (mode 0 keeps define
// names, the expanding form replaces them by their bodies).
node_ptr MasterCompileFlattener_flatten(MasterCompileFlattener_ptr self, SymbTable_ptr st, node_ptr expr,
                                        node_ptr context);
node_ptr MasterCompileFlattener_flatten_expand_define(MasterCompileFlattener_ptr self, SymbTable_ptr st, node_ptr expr,
                                                      node_ptr context);
// The definition of a resolved name: the flattened body of a define (the
// name itself in mode 0, unless the body is a whole array value), the name
// of a variable, constant, array or function.
node_ptr MasterCompileFlattener_get_definition(MasterCompileFlattener_ptr self, SymbTable_ptr st, node_ptr name,
                                               int mode);
// Forgets the cached flattened body of `name`.
void MasterCompileFlattener_remove_define_info(MasterCompileFlattener_ptr self, SymbTable_ptr st, node_ptr name);
