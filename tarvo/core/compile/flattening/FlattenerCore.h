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
