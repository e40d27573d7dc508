// Anonymizers: rewrite expressions so that every identifier gets a made-up
// name, consistently. The map original -> anonymous is a bijection over
// normalised (shared) identifiers; it can be written to a map file, read
// back, merged, and applied in reverse. Subclasses decide what counts as an
// identifier (is_id) and may change how names are chosen.
//
// Map file: a header line, then one "original:anonymous" line per pair, both
// printed by PrinterNonAmbiguousDot (a.b is ".a,b").
#pragma once

#include <cstdint>
#include <cstdio>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/EnvObject.h"

typedef struct BiMap_TAG* BiMap_ptr;
typedef struct LRUCache_TAG* LRUCache_ptr;
typedef struct NodeAnonymizerBase_TAG* NodeAnonymizerBase_ptr;

typedef node_ptr (*NodeAnonymizerBase_translate_fn)(NodeAnonymizerBase_ptr self, node_ptr id,
                                                     const char* prefix);
// Returns a newly allocated text (freed by the caller with MMfree).
typedef char* (*NodeAnonymizerBase_build_anonymous_fn)(NodeAnonymizerBase_ptr self, node_ptr id,
                                                         const char* prefix);
typedef bool (*NodeAnonymizerBase_is_node_fn)(NodeAnonymizerBase_ptr self, node_ptr node);

// Fields are private to the anonymizer classes. The caches never own nodes.
struct NodeAnonymizerBase_TAG : EnvObject_TAG {
  BiMap_ptr map;                // normalised original -> anonymous (both shared nodes)
  LRUCache_ptr expr_cache;      // expression -> anonymised expression
  LRUCache_ptr reverse_cache;   // anonymised expression -> original expression
  size_t memoization_size;
  uint64_t counter;             // next number of a prefix-built name, from 1
  char* default_prefix;         // owned copy; "x" unless given

  // virtual operations
  NodeAnonymizerBase_translate_fn translate;
  NodeAnonymizerBase_build_anonymous_fn build_anonymous;
  NodeAnonymizerBase_is_node_fn is_leaf;
  NodeAnonymizerBase_is_node_fn is_id;
};

#define NODE_ANONYMIZER_BASE(x) ((NodeAnonymizerBase_ptr)(x))

void NodeAnonymizerBase_destroy(NodeAnonymizerBase_ptr self);

// NULL for NULL.
node_ptr NodeAnonymizerBase_map_expr(NodeAnonymizerBase_ptr self, node_ptr expr);
// Identifiers that are no anonymous name become NULL. NULL for NULL.
node_ptr NodeAnonymizerBase_map_back(NodeAnonymizerBase_ptr self, node_ptr expr);
void NodeAnonymizerBase_map(NodeAnonymizerBase_ptr self, node_ptr id, const char* prefix);
// Records the pair without any check.
void NodeAnonymizerBase_force_map(NodeAnonymizerBase_ptr self, node_ptr id, node_ptr anonymous);
bool NodeAnonymizerBase_is_id_anonymous(NodeAnonymizerBase_ptr self, node_ptr id);
bool NodeAnonymizerBase_is_id_original(NodeAnonymizerBase_ptr self, node_ptr id);
size_t NodeAnonymizerBase_get_map_size(NodeAnonymizerBase_ptr self);
bool NodeAnonymizerBase_is_map_empty(NodeAnonymizerBase_ptr self);

// Writes the map file and flushes; the status of the last entry written
// (nonzero on success), 0 for an empty map.
int NodeAnonymizerBase_print_map(NodeAnonymizerBase_ptr self, FILE* out);
// Reads a map file and merges it: 0 on success, 1 on a malformed line
// (nothing merged) or a conflicting pair (pairs merged before it stay).
int NodeAnonymizerBase_read_map_from_stream(NodeAnonymizerBase_ptr self, FILE* in);
// Merges the pairs of `map` in its order: 0 on success, 1 on the first
// conflict (pairs merged before it stay).
int NodeAnonymizer_read_map_from_bimap(NodeAnonymizerBase_ptr self, BiMap_ptr map);

/* ------------------------------------------------- for subclasses only */

void node_anonymizer_base_init(NodeAnonymizerBase_ptr self, TarvoEnv_ptr env, const char* prefix,
                               size_t memoization_size);
void node_anonymizer_base_deinit(NodeAnonymizerBase_ptr self);
void node_anonymizer_base_finalize(Object_ptr object, void* arg);
// The anonymous name of the (normalised) identifier, NULL when unmapped.
node_ptr node_anonymizer_base_search_mapping(NodeAnonymizerBase_ptr self, node_ptr id);
void node_anonymizer_base_insert_mapping(NodeAnonymizerBase_ptr self, node_ptr id,
                                         node_ptr anonymous);
// The prefix itself, or the default prefix when it is NULL or empty.
const char* node_anonymizer_base_choose_prefix(NodeAnonymizerBase_ptr self, const char* prefix);
node_ptr node_anonymizer_base_translate(NodeAnonymizerBase_ptr self, node_ptr id,
                                        const char* prefix);
char* node_anonymizer_base_build_anonymous(NodeAnonymizerBase_ptr self, node_ptr id,
                                           const char* prefix);
// The shared ATOM for a text (escaped for atoms).
node_ptr node_anonymizer_base_intern(NodeAnonymizerBase_ptr self, const char* text);
