// The Dot and Atom anonymizers: they differ only in what an identifier is.
#include "tarvo/core/node/anonymizers/NodeAnonymizerDot.h"

#include "tarvo/core/utils/utils.h"

namespace {

// A DOT is an identifier as a whole, so the base walk gives it to translate without visiting its
// children: with a fresh map and the default prefix, a.b becomes x1.
bool dot_is_id(NodeAnonymizerBase_ptr /*self*/, node_ptr node)
{
  return node != nullptr && (node_get_type(node) == ATOM || node_get_type(node) == DOT);
}

// A DOT is no identifier here, so the base walk rebuilds it from its renamed children, right one
// first: with a fresh map, a.c gives c the name x1 and a the name x2.
bool atom_is_id(NodeAnonymizerBase_ptr /*self*/, node_ptr node)
{
  return node != nullptr && node_get_type(node) == ATOM;
}

}  // namespace

void node_anonymizer_dot_init(NodeAnonymizerDot_ptr self, TarvoEnv_ptr env, const char* prefix,
                              size_t memoization_size)
{
  node_anonymizer_base_init(NODE_ANONYMIZER_BASE(self), env, prefix, memoization_size);
  // Must follow the base init, which installs an is_id that only reports an error and stops. The
  // base is_leaf calls through this pointer too, so both tests change together.
  self->is_id = dot_is_id;
}

// The finalize installed by the base init calls the base deinit, not this function; a field that
// needs releasing here also needs its own finalize.
void node_anonymizer_dot_deinit(NodeAnonymizerDot_ptr self)
{
  node_anonymizer_base_deinit(NODE_ANONYMIZER_BASE(self));
}

NodeAnonymizerDot_ptr NodeAnonymizerDot_create(TarvoEnv_ptr env, const char* prefix,
                                               size_t memoization_size)
{
  NodeAnonymizerDot_ptr self = ALLOC(NodeAnonymizerDot_TAG, 1);
  node_anonymizer_dot_init(self, env, prefix, memoization_size);
  return self;
}

void NodeAnonymizerDot_destroy(NodeAnonymizerDot_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void node_anonymizer_atom_init(NodeAnonymizerAtom_ptr self, TarvoEnv_ptr env, const char* prefix,
                               size_t memoization_size)
{
  node_anonymizer_base_init(NODE_ANONYMIZER_BASE(self), env, prefix, memoization_size);
  self->is_id = atom_is_id;
}

void node_anonymizer_atom_deinit(NodeAnonymizerAtom_ptr self)
{
  node_anonymizer_base_deinit(NODE_ANONYMIZER_BASE(self));
}

NodeAnonymizerAtom_ptr NodeAnonymizerAtom_create(TarvoEnv_ptr env, const char* prefix,
                                                 size_t memoization_size)
{
  NodeAnonymizerAtom_ptr self = ALLOC(NodeAnonymizerAtom_TAG, 1);
  node_anonymizer_atom_init(self, env, prefix, memoization_size);
  return self;
}

void NodeAnonymizerAtom_destroy(NodeAnonymizerAtom_ptr self) { Object_destroy(OBJECT(self), nullptr); }
