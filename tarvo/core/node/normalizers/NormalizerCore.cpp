// The core and PSL normalizers.
#include "tarvo/core/node/normalizers/NormalizerCore.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Turns core and PSL expressions into shared nodes: inner nodes are rebuilt over their normalized
// children, and leaves are looked up in the node manager. Both normalizers use the same rebuild
// step and differ in their type range and in the core one's payload leaves. Children go back
// through the base class, which picks this walker or the master's, so core and PSL nodes can be
// nested in each other. Each normalizer also installs a rebuilds_children test that must agree
// with its normalize function, because the master relies on it to visit children first.
inline NodeMgr_ptr nodes_of(NormalizerBase_ptr self) {
  return (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(self), ENV_NODE_MGR);
}

// Right child first, then left, then the shared node over the results; a
// node made here keeps the line of the node it stands for, so messages on
// normalised expressions still name the line they were read on.
node_ptr rebuild(NormalizerBase_ptr self, node_ptr node) {
  // A NULL child comes back as NULL, so a node with one operand keeps its empty side.
  node_ptr right = normalizer_base_throw_normalize_node(self, cdr(node));
  node_ptr left = normalizer_base_throw_normalize_node(self, car(node));
  return normalizer_base_find_node(self, node, left, right);
}

// Leaves whose children are payloads (strings, integers, word numbers,
// failure records) are shared as they are; every other core node is rebuilt.
bool core_is_payload_leaf(int type) {
  switch (type) {
    case FAILURE: case BOOLEAN: case FALSEEXP: case TRUEEXP: case ATOM: case NUMBER: case BIT: case NUMBER_FRAC:
    case NUMBER_REAL: case NUMBER_EXP: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
      return true;
    default:
      return false;
  }
}

bool core_rebuilds_children(NormalizerBase_ptr, node_ptr node) {
  // Must be false for payload leaves: the master takes both children of an accepted node and looks
  // up walkers for them, which would treat a string or an integer as a node.
  return !core_is_payload_leaf(node_get_type(node));
}

bool psl_rebuilds_children(NormalizerBase_ptr, node_ptr) { return true; }

void normalizer_core_finalize(Object_ptr object, void*) {
  auto* self = (NormalizerCore_ptr)object;
  normalizer_core_deinit(self);
  MMfree(self);
}

void normalizer_psl_finalize(Object_ptr object, void*) {
  auto* self = (NormalizerPsl_ptr)object;
  normalizer_psl_deinit(self);
  MMfree(self);
}

}  // namespace

/* --------------------------------------------------------------- core */

NormalizerCore_ptr NormalizerCore_create(TarvoEnv_ptr env, const char* name) {
  NormalizerCore_ptr self = ALLOC(NormalizerCore_TAG, 1);
  normalizer_core_init(self, env, name, TARVO_CORE_SYMBOL_FIRST,
                       TARVO_CORE_SYMBOL_LAST - TARVO_CORE_SYMBOL_FIRST);
  return self;
}

void normalizer_core_init(NormalizerCore_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num) {
  normalizer_base_init(self, env, name, low, num, true);
  // These assignments must follow normalizer_base_init, which sets normalize_node to a function
  // that reports an internal error and rebuilds_children to NULL.
  self->normalize_node = normalizer_core_normalize_node;
  self->rebuilds_children = core_rebuilds_children;
  self->finalize = normalizer_core_finalize;
}

void normalizer_core_deinit(NormalizerCore_ptr self) { normalizer_base_deinit(self); }

node_ptr normalizer_core_normalize_node(NormalizerBase_ptr self, node_ptr node) {
  // The walker is registered as accepting NULL, so this test has to come before the type is read.
  if (node == nullptr) return nullptr;
  const int type = node_get_type(node);
  if (!core_is_payload_leaf(type)) return rebuild(self, node);
  if (type == NUMBER_UNSIGNED_WORD || type == NUMBER_SIGNED_WORD) {
    auto* words = (WordNumberMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(self), ENV_WORD_NUMBER_MGR);
    // The word value is made canonical before the node is looked up, since the node is found by
    // the pointer it holds: two equal words held at different addresses would otherwise give two
    // different nodes.
    WordNumber_ptr w = WordNumberMgr_normalize_word_number(words, (WordNumber_ptr)car(node));
    return NodeMgr_find_node(nodes_of(self), type, NODE_PTR(w), nullptr);
  }
  return NodeMgr_find_atom(nodes_of(self), node);
}

/* ---------------------------------------------------------------- psl */

NormalizerPsl_ptr NormalizerPsl_create(TarvoEnv_ptr env, const char* name) {
  NormalizerPsl_ptr self = ALLOC(NormalizerPsl_TAG, 1);
  // The range is a first code and a count: 1000 and 62 cover 1000 to 1061.
  normalizer_psl_init(self, env, name, 1000, 62);
  return self;
}

void normalizer_psl_init(NormalizerPsl_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num) {
  normalizer_base_init(self, env, name, low, num, true);
  self->normalize_node = normalizer_psl_normalize_node;
  self->rebuilds_children = psl_rebuilds_children;
  self->finalize = normalizer_psl_finalize;
}

void normalizer_psl_deinit(NormalizerPsl_ptr self) { normalizer_base_deinit(self); }

node_ptr normalizer_psl_normalize_node(NormalizerBase_ptr self, node_ptr node) {
  if (node == nullptr) return nullptr;
  return rebuild(self, node);
}
