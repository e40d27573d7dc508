// Normalizers rebuild a tree of private nodes bottom-up out of shared
// (hash-consed) nodes, so that the result can be compared by pointer and
// used as a key. A MasterNormalizer holds normalizer walkers by node-type
// range and a memo table from node to normalized node that is shared by
// all its walkers during one top-level call and emptied when it returns.
#pragma once

#include <vector>

#include "tarvo/core/node/NodeWalker.h"

typedef struct MasterNormalizer_TAG* MasterNormalizer_ptr;
struct st_table;

struct MasterNormalizer_TAG : MasterNodeWalker_TAG {
  struct st_table* cache;  // node -> normalized node, for the running top-level call
  std::vector<node_ptr>* cache_keys;  // the keys inserted in `cache` by that call
};

#define MASTER_NORMALIZER(x) ((MasterNormalizer_ptr)(x))

MasterNormalizer_ptr MasterNormalizer_create(TarvoEnv_ptr env);
// Destroy with MasterNodeWalker_destroy (the walkers go with it).

// The normalized node; the memo table is emptied afterwards.
node_ptr MasterNormalizer_normalize_node(MasterNormalizer_ptr self, node_ptr node);
node_ptr MasterNormalizer_lookup_cache(MasterNormalizer_ptr self, node_ptr node);
void MasterNormalizer_insert_cache(MasterNormalizer_ptr self, node_ptr node, node_ptr result);

// Dispatch keeping the memo (nested use from inside a walker): the first
// registered walker that handles the node normalizes it; NULL when none.
node_ptr master_normalizer_normalize_node(MasterNormalizer_ptr self, node_ptr node);
