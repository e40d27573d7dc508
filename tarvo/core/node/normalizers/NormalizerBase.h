// Base of the normalizer walkers: a NodeWalker with one virtual operation,
// normalize_node(normalizer, node), returning the shared equivalent.
#pragma once

#include "tarvo/core/node/normalizers/MasterNormalizer.h"

typedef struct NormalizerBase_TAG* NormalizerBase_ptr;

typedef node_ptr (*NormalizerBase_normalize_node_fn)(NormalizerBase_ptr self, node_ptr node);
// Whether normalize_node rebuilds the node from its normalized left and
// right children, both nodes (or NULL), and from nothing else.
typedef bool (*NormalizerBase_rebuilds_children_fn)(NormalizerBase_ptr self, node_ptr node);

struct NormalizerBase_TAG : NodeWalker_TAG {
  NormalizerBase_normalize_node_fn normalize_node;  // virtual
  // Optional (NULL: never). When it holds for a node, the master normalizes
  // the node's children first, bottom-up on an explicit stack, so that the
  // walker's own recursion finds them in the memo: deep operator chains do
  // not grow the call stack.
  NormalizerBase_rebuilds_children_fn rebuilds_children;
};

#define NORMALIZER_BASE(x) ((NormalizerBase_ptr)(x))

// A bare normalizer handling NULL, whose normalize_node is not implemented.
NormalizerBase_ptr NormalizerBase_create(TarvoEnv_ptr env, const char* name, int low, size_t num);
// Memo lookup in the master; on a miss normalize_node, and memoise.
node_ptr NormalizerBase_normalize_node(NormalizerBase_ptr self, node_ptr node);

void normalizer_base_init(NormalizerBase_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num,
                          bool can_handle_null);
void normalizer_base_deinit(NormalizerBase_ptr self);
// Normalizes a child: by this normalizer when it handles it, else by the master.
node_ptr normalizer_base_throw_normalize_node(NormalizerBase_ptr self, node_ptr node);
// The shared node over the normalised children of `source`; made here, it
// takes the line of `source` (one made earlier keeps its own), so messages
// on normalised expressions still name the line they were read on.
node_ptr normalizer_base_find_node(NormalizerBase_ptr self, node_ptr source, node_ptr left, node_ptr right);
