// Flattener walkers of extension languages. The core flattens its own node
// types itself; the environment's master flattener (under "+=_flattener")
// holds the walkers that other packages register for the node types they
// add, and the core hands every node of such a range to its walker. A walker
// flattens the operands it meets through flattener_base_throw_flatten, so
// that nested expressions of any language reach their own flattener.
#pragma once

#include <cstddef>

#include "tarvo/core/node/NodeWalker.h"

typedef struct SymbTable_TAG* SymbTable_ptr;
struct st_table;
typedef st_table* hash_ptr;

typedef struct FlattenerBase_TAG* FlattenerBase_ptr;

// `mode` 0 keeps define names, 1 expands defines to their bodies.
// `def_hash` is the symbol table's cache of flattened define bodies.
typedef node_ptr (*FlattenerBaseFlattenFn)(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                                           node_ptr context, int mode);

struct FlattenerBase_TAG : NodeWalker_TAG {
  FlattenerBaseFlattenFn flatten;
};

#define FLATTENER_BASE(x) ((FlattenerBase_ptr)(x))

// A walker over types first..first+count-1 whose flatten operation is
// still the pure one (an internal error when called).
FlattenerBase_ptr FlattenerBase_create(TarvoEnv_ptr env, const char* name, int first, size_t count);
void FlattenerBase_destroy(FlattenerBase_ptr self);
node_ptr FlattenerBase_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                               node_ptr context, int mode);

void flattener_base_init(FlattenerBase_ptr self, TarvoEnv_ptr env, const char* name, int first, size_t count,
                         bool handles_null);
void flattener_base_deinit(FlattenerBase_ptr self);
// Flattens `expr` with `self` when it handles the node, otherwise with the
// core flattener in the same mode (which hands the node types of other
// languages to their walkers).
node_ptr flattener_base_throw_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                                      node_ptr context, int mode);

// The environment's master flattener, NULL before the flattening package
// started; and the walker it holds for a node's type, NULL when none.
MasterNodeWalker_ptr MasterCompileFlattener_of(TarvoEnv_ptr env);
FlattenerBase_ptr MasterCompileFlattener_find_walker(TarvoEnv_ptr env, node_ptr expr);
