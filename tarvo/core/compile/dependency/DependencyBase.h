// Dependency walkers. The environment's dependency master (under
// "+>_dependency") holds the core walker, the PSL one and the walkers that
// other packages register for the node types they add; a question starts
// at the master's dispatch. The core walker computes the dependencies of
// its own node types itself and hands every node of another range to the
// master's walker for it. A walker reaches the operands it meets through
// dependency_base_throw_get_dependencies, so that nested expressions of any
// language are walked by their own walker.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Tuple5.h"

typedef struct SymbTable_TAG* SymbTable_ptr;
struct st_table;
typedef st_table* hash_ptr;

typedef struct DependencyBase_TAG* DependencyBase_ptr;

// Times of an occurrence: a step >= 0 (inside an ATTIME), or one of these.
enum { DEPENDENCY_UNTIMED_CURRENT = -2, DEPENDENCY_UNTIMED_NEXT = -1 };

// The memo's markers: an empty result, a define being expanded.
#define DEPENDENCY_MEMO_EMPTY ((Set_t)(intptr_t)-11)
#define DEPENDENCY_MEMO_EXPANDING ((Set_t)(intptr_t)-10)

// `filter` is a DependencyFilter (compileCone.h); `preserve_time` keeps the
// time of each occurrence in the result; `cache` is the memo (the table's
// "fdh" hash, keyed by formula_dependency_mk_hash_key). Returns a new set.
typedef Set_t (*DependencyBaseGetFn)(DependencyBase_ptr self, SymbTable_ptr st, node_ptr formula, node_ptr context,
                                     int filter, bool preserve_time, int time, hash_ptr cache);

struct DependencyBase_TAG : NodeWalker_TAG {
  DependencyBaseGetFn get_dependencies;
};

#define DEPENDENCY_BASE(x) ((DependencyBase_ptr)(x))

// A walker over types first..first+count-1, not handling null nodes, whose
// get_dependencies is still the pure one (an internal error when called).
DependencyBase_ptr DependencyBase_create(TarvoEnv_ptr env, const char* name, int first, size_t count);
void DependencyBase_destroy(DependencyBase_ptr self);

void dependency_base_init(DependencyBase_ptr self, TarvoEnv_ptr env, const char* name, int first, size_t count,
                          bool handles_null);
void dependency_base_deinit(DependencyBase_ptr self);
// With `self` when it handles the node (a memoised result first), else
// through the dispatch of the master `self` is registered with.
Set_t dependency_base_throw_get_dependencies(DependencyBase_ptr self, SymbTable_ptr st, node_ptr formula,
                                             node_ptr context, int filter, bool preserve_time, int time,
                                             hash_ptr cache);

// The memo key of a computation: fills and freezes the caller's tuple
// (formula, context, filter, preserve_time, time).
void formula_dependency_mk_hash_key(node_ptr formula, node_ptr context, int filter, bool preserve_time, int time,
                                    Tuple5_ptr key);
// Stores a value under a heap copy of `key`: NULL and the markers (-12,
// -11 the empty result, -10 a define being expanded) as they are, a set as
// a frozen copy. Walkers store an empty result as -11.
void formula_dependency_insert_hash(hash_ptr cache, Tuple5_ptr key, Set_t value);

// The environment's dependency master, NULL before the dependency package
// started; and the walker it holds for a node's type, NULL when none.
MasterNodeWalker_ptr FormulaDependency_of(TarvoEnv_ptr env);
DependencyBase_ptr FormulaDependency_find_walker(TarvoEnv_ptr env, node_ptr formula);

// The core dependency walker ("Dependency core"): node types 100 to 270 and
// NULL, registered first in the environment's master when the dependency
// package starts. Its get_dependencies is the core computation, which
// reaches the node types of other languages through their walkers.
typedef struct DependencyCore_TAG* DependencyCore_ptr;
struct DependencyCore_TAG : DependencyBase_TAG {};
#define DEPENDENCY_CORE(x) ((DependencyCore_ptr)(x))

DependencyCore_ptr DependencyCore_create(TarvoEnv_ptr env, const char* name);
// For walkers derived from the core one.
void dependency_core_init(DependencyCore_ptr self, TarvoEnv_ptr env, const char* name, int first, size_t count,
                          bool handles_null);
void dependency_core_deinit(DependencyCore_ptr self);
Set_t dependency_core_get_dependencies(DependencyBase_ptr self, SymbTable_ptr st, node_ptr formula, node_ptr context,
                                       int filter, bool preserve_time, int time, hash_ptr cache);

// The PSL dependency walker ("Dependency psl"): the PSL node types 1000 to
// 1061 and NULL, registered after the core walker. The core walk treats PSL
// nodes in place when this walker is the one registered for them.
typedef struct DependencyPsl_TAG* DependencyPsl_ptr;
struct DependencyPsl_TAG : DependencyBase_TAG {};
DependencyPsl_ptr DependencyPsl_create(TarvoEnv_ptr env, const char* name);
Set_t dependency_psl_get_dependencies(DependencyBase_ptr self, SymbTable_ptr st, node_ptr formula, node_ptr context,
                                      int filter, bool preserve_time, int time, hash_ptr cache);

// The dependencies of a formula through a dependency master (the one of the
// environment): a new set, empty for a NULL formula; the parser's line is
// the formula's while it runs. The second is all variable kinds, untimed.
Set_t FormulaDependency_get_dependencies_by_type(MasterNodeWalker_ptr master, SymbTable_ptr st, node_ptr formula,
                                                 node_ptr context, int filter, bool preserve_time);
Set_t FormulaDependency_get_dependencies(MasterNodeWalker_ptr master, SymbTable_ptr st, node_ptr formula,
                                         node_ptr context);

// A dependency master holding the core and PSL walkers, and its end.
MasterNodeWalker_ptr FormulaDependency_create(TarvoEnv_ptr env);
void FormulaDependency_destroy(MasterNodeWalker_ptr master);
// The union of the dependencies of three formulas (each may be NULL).
Set_t FormulaDependency_formulae_get_dependencies(MasterNodeWalker_ptr master, SymbTable_ptr st, node_ptr f1,
                                                  node_ptr f2, node_ptr f3);
Set_t FormulaDependency_formulae_get_dependencies_by_type(MasterNodeWalker_ptr master, SymbTable_ptr st, node_ptr f1,
                                                          node_ptr f2, node_ptr f3, int filter, bool preserve_time);

// For walker writers: the master's dispatch (the first walker handling the
// node; none gives the empty set), the dependencies of one resolved name,
// and the memo: a look-up gives the stored value or NULL; closing a define
// stores under a key already present; get_hash is the table's "fdh" hash.
Set_t formula_dependency_get_dependencies(MasterNodeWalker_ptr master, SymbTable_ptr st, node_ptr formula,
                                          node_ptr context, int filter, bool preserve_time, int time, hash_ptr cache);
Set_t formula_dependency_get_definition_dependencies(MasterNodeWalker_ptr master, SymbTable_ptr st, node_ptr name,
                                                     int filter, bool preserve_time, int time, hash_ptr cache);
node_ptr formula_dependency_lookup_hash(hash_ptr cache, Tuple5_ptr key);
void formula_dependency_close_define_hash(hash_ptr cache, Tuple5_ptr key, Set_t value);
hash_ptr formula_dependency_get_hash(MasterNodeWalker_ptr master, SymbTable_ptr st);
