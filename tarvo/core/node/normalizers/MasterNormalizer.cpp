// Master normalizer and normalizer base: dispatch by node type and the memo
// that turns normalization of a DAG into one visit per distinct subtree.
#include "tarvo/core/node/normalizers/MasterNormalizer.h"

#include <vector>

#include "tarvo/core/node/normalizers/NormalizerBase.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

namespace {

void master_normalizer_finalize(Object_ptr object, void*) {
  auto* self = MASTER_NORMALIZER(object);
  free_assoc(self->cache);
  delete self->cache_keys;
  master_node_walker_deinit(self);
  MMfree(self);
}

[[noreturn]] node_ptr normalizer_base_pure_normalize_node(NormalizerBase_ptr self, node_ptr) {
  ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(self)),
                          "NormalizerBase: Pure virtual method normalize_node not implemented\n");
}

void normalizer_base_finalize(Object_ptr object, void*) {
  auto* self = NORMALIZER_BASE(object);
  normalizer_base_deinit(self);
  MMfree(self);
}

}  // namespace

/* ------------------------------------------------------------- master */

MasterNormalizer_ptr MasterNormalizer_create(TarvoEnv_ptr env) {
  MasterNormalizer_ptr self = ALLOC(MasterNormalizer_TAG, 1);
  master_node_walker_init(self, env);
  self->cache = new_assoc();
  self->cache_keys = new std::vector<node_ptr>();
  self->finalize = master_normalizer_finalize;
  return self;
}

constexpr int kLargeMemoBins = 4096;

namespace {

// The walker that normalizes `node` when it rebuilds the node from its
// children, else NULL.
NormalizerBase_ptr rebuilding_walker(MasterNormalizer_ptr self, node_ptr node)
{
  if (node == nullptr) return nullptr;
  auto w = (NormalizerBase_ptr)master_node_walker_find_walker(self, node);
  if (w == nullptr || w->rebuilds_children == nullptr || !w->rebuilds_children(w, node)) return nullptr;
  return w;
}

// Memoizes the normalized form of every node below `root` that is reached
// through rebuilding walkers, children before parents, with an explicit
// stack: the recursion of a walker then stops at memo hits one level down.
// Nodes already memoized are not entered again, so a DAG is walked once.
void normalize_children_first(MasterNormalizer_ptr self, node_ptr root)
{
  if (rebuilding_walker(self, root) == nullptr) return;
  struct Frame {
    node_ptr node;
    bool expanded;
  };
  std::vector<Frame> stack{{root, false}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    node_ptr n = top.node;
    if (top.expanded) {
      stack.pop_back();
      if (MasterNormalizer_lookup_cache(self, n) == nullptr) master_normalizer_normalize_node(self, n);
      continue;
    }
    top.expanded = true;
    for (node_ptr child : {car(n), cdr(n)}) {
      if (rebuilding_walker(self, child) != nullptr && MasterNormalizer_lookup_cache(self, child) == nullptr) {
        stack.push_back({child, false});
      }
    }
  }
}

}  // namespace

node_ptr MasterNormalizer_normalize_node(MasterNormalizer_ptr self, node_ptr node) {
  // The memo is emptied also when an error report unwinds through the call:
  // its keys are private nodes whose addresses may be reused later.
  struct ClearMemo {
    MasterNormalizer_ptr master;
    ~ClearMemo()
    {
      std::vector<node_ptr>& keys = *master->cache_keys;
      if (st_count(master->cache) == 0) {
        keys.clear();
        return;
      }
      // A few entries in many bins are removed by key: emptying walks the
      // bins up to the last entry, thousands for a call that memoised ten.
      if (keys.size() * 8 < (size_t)master->cache->num_bins) {
        for (node_ptr k : keys) remove_assoc(master->cache, k);
      }
      keys.clear();
      if (st_count(master->cache) == 0) return;
      // A memo that one large expression grew is dropped rather than
      // emptied: emptying walks every bin, and the next calls are small.
      if (master->cache->num_bins > kLargeMemoBins) {
        free_assoc(master->cache);
        master->cache = new_assoc();
      } else {
        clear_assoc(master->cache);
      }
    }
  } clear{self};
  normalize_children_first(self, node);
  return master_normalizer_normalize_node(self, node);
}

node_ptr MasterNormalizer_lookup_cache(MasterNormalizer_ptr self, node_ptr node) {
  return (node_ptr)find_assoc(self->cache, node);
}

void MasterNormalizer_insert_cache(MasterNormalizer_ptr self, node_ptr node, node_ptr result) {
  insert_assoc(self->cache, node, result);
  self->cache_keys->push_back(node);
}

node_ptr master_normalizer_normalize_node(MasterNormalizer_ptr self, node_ptr node) {
  NodeWalker_ptr w = master_node_walker_find_walker(self, node);
  return w != nullptr ? NormalizerBase_normalize_node(NORMALIZER_BASE(w), node) : nullptr;
}

/* --------------------------------------------------------------- base */

void normalizer_base_init(NormalizerBase_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num,
                          bool can_handle_null) {
  node_walker_init(self, env, name, low, num, can_handle_null);
  self->normalize_node = normalizer_base_pure_normalize_node;
  self->rebuilds_children = nullptr;
  self->finalize = normalizer_base_finalize;
}

NormalizerBase_ptr NormalizerBase_create(TarvoEnv_ptr env, const char* name, int low, size_t num) {
  NormalizerBase_ptr self = ALLOC(NormalizerBase_TAG, 1);
  normalizer_base_init(self, env, name, low, num, true);
  return self;
}

void normalizer_base_deinit(NormalizerBase_ptr self) { node_walker_deinit(self); }

node_ptr NormalizerBase_normalize_node(NormalizerBase_ptr self, node_ptr node) {
  auto* master = MASTER_NORMALIZER(self->master);
  if (master != nullptr) {
    node_ptr hit = MasterNormalizer_lookup_cache(master, node);
    if (hit != nullptr) return hit;
  }
  node_ptr res = self->normalize_node(self, node);
  // A NULL result is stored too; it reads as a miss and is recomputed.
  if (master != nullptr) MasterNormalizer_insert_cache(master, node, res);
  return res;
}

node_ptr normalizer_base_find_node(NormalizerBase_ptr self, node_ptr source, node_ptr left, node_ptr right) {
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(self), ENV_NODE_MGR);
  const int line = node_get_lineno(source);
  if (line == 0) return NodeMgr_find_node(nodes, node_get_type(source), left, right);
  const int saved = tarvo_yylineno;
  tarvo_yylineno = line;
  node_ptr n = NodeMgr_find_node(nodes, node_get_type(source), left, right);
  tarvo_yylineno = saved;
  return n;
}

node_ptr normalizer_base_throw_normalize_node(NormalizerBase_ptr self, node_ptr node) {
  if (NodeWalker_can_handle(self, node)) return NormalizerBase_normalize_node(self, node);
  if (self->master == nullptr) return nullptr;
  return master_normalizer_normalize_node(MASTER_NORMALIZER(self->master), node);
}
