// The node manager: the pool all node cells come from and the unique table
// that hash-conses shared nodes.
//
// Invariants: every shared node sits in exactly one bucket chain (the one its
// (type, left, right) hashes to) and is never released before the manager;
// private nodes sit in no chain. Free cells are linked through `link`.
#include "tarvo/core/node/NodeMgr_private.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/node_env.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Bucket counts of the unique table; the first is the initial size.
constexpr unsigned kPrimes[] = {
    49157u,     98317u,     196613u,    393241u,     786433u,     1572869u,
    3145739u,   6291469u,   12582917u,  25165843u,   50331653u,  100663319u,
    201326611u, 402653189u, 805306457u, 1610612741u, 3221225081u};
constexpr int kPrimeCount = sizeof(kPrimes) / sizeof(kPrimes[0]);

// Cells per pool block; the first slot of a block links to the previous block.
constexpr int kBlockCells = 1023;

constexpr double kMaxLoad = 0.85;

inline unsigned node_hash(int type, node_ptr left, node_ptr right, unsigned buckets)
{
  const uint32_t l = (uint32_t)(uintptr_t)left;
  const uint32_t r = (uint32_t)(uintptr_t)right;
  const uint32_t h = 4u * l + 2u * r + 31u + (uint32_t)type;
  return h % buckets;
}

// The environment's manager under `key`, or NULL (also without an environment).
void* env_value(TarvoEnv_ptr env, const char* key)
{
  return env != nullptr ? TarvoEnv_get_value(env, key) : nullptr;
}

// Memory exhaustion ends the tool wherever it happens, with the allocator's
// out-of-memory report and status 1: a command that went on after losing a
// node would leave the session in an unknown state. The messages below are
// for a hook that returns.
[[noreturn]] void pool_exhausted(NodeMgr_ptr mgr, size_t bytes)
{
  MMoutOfMemory(bytes);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(mgr));
  StreamMgr_ptr streams = (StreamMgr_ptr)env_value(env, ENV_STREAM_MANAGER);
  ErrorMgr_ptr errmgr = (ErrorMgr_ptr)env_value(env, ENV_ERROR_MANAGER);
  if (streams != nullptr) {
    StreamMgr_print_error(streams, "node_alloc: out of memory\n");
  } else {
    fprintf(stderr, "node_alloc: out of memory\n");
  }
  if (errmgr != nullptr) {
    ErrorMgr_internal_error(errmgr, "Memory in use for nodes = %ld\n", mgr->pool_bytes);
  }
  fprintf(stderr, "Memory in use for nodes = %ld\n", mgr->pool_bytes);
  exit(1);
}

// Takes a cell: released cells first, then the unused tail of the newest
// block (handed out in address order, as if threaded into the free list),
// then a new block. Slots of a block are not touched before they are used,
// so a block costs no pass over fresh memory.
node_ptr pool_take(NodeMgr_ptr mgr)
{
  node_ptr cell = mgr->free_list;
  if (cell != nullptr) {
    mgr->free_list = cell->link;
  } else {
    if (mgr->block_next == mgr->block_end) {
      const size_t bytes = sizeof(node_rec) * kBlockCells;
      node_ptr block = (node_ptr)malloc(bytes);
      if (block == nullptr) pool_exhausted(mgr, bytes);
      mgr->pool_bytes += (long)bytes;
      block->link = mgr->block_list;
      mgr->block_list = block;
      mgr->block_next = block + 1;
      mgr->block_end = block + kBlockCells;
    }
    cell = mgr->block_next++;
  }
  mgr->cells_taken += 1;
  return cell;
}

// Moves every shared node into a bucket array of `new_count` entries. Old
// chains are visited in bucket order, each from its head, and every node is
// appended at the tail of its new chain, so nodes of one old chain keep their
// relative order. `old_buckets` may be the same array as `new_buckets` when
// it was enlarged in place.
void redistribute(node_ptr* old_buckets, unsigned old_count, node_ptr* new_buckets,
                  unsigned new_count, bool new_is_zeroed)
{
  // Unhook all chains into one list first, so the (possibly shared) array can
  // be cleared before refilling.
  node_ptr all = nullptr;
  node_ptr* tail = &all;
  for (unsigned b = 0; b < old_count; ++b) {
    node_ptr chain = old_buckets[b];
    if (chain == nullptr) continue;
    old_buckets[b] = nullptr;
    *tail = chain;
    while (*tail != nullptr) tail = &(*tail)->link;
  }
  if (!new_is_zeroed) memset(new_buckets, 0, sizeof(node_ptr) * new_count);
  while (all != nullptr) {
    node_ptr n = all;
    all = n->link;
    n->link = nullptr;
    node_ptr* slot = &new_buckets[node_hash(n->type, n->left, n->right, new_count)];
    while (*slot != nullptr) slot = &(*slot)->link;
    *slot = n;
  }
}

void grow(NodeMgr_ptr mgr)
{
  const unsigned old_count = mgr->bucket_count;
  const unsigned new_count = kPrimes[mgr->size_index];
  mgr->size_index += 1;

  NodeEnv_log(EnvObject_get_environment(ENV_OBJECT(mgr)), 3,
                  "Node: Reallocating buckets... ");

  node_ptr* fresh = (node_ptr*)calloc(new_count, sizeof(node_ptr));
  if (fresh != nullptr) {
    redistribute(mgr->buckets, old_count, fresh, new_count, true);
    free(mgr->buckets);
    mgr->buckets = fresh;
  } else {
    // The allocator's out-of-memory hook is told first, as for every failed
    // allocation; when it comes back, the last resort is to enlarge the old
    // array and redistribute inside it.
    if (MMoutOfMemory != nullptr) MMoutOfMemory(sizeof(node_ptr) * new_count);
    node_ptr* same = (node_ptr*)realloc(mgr->buckets, sizeof(node_ptr) * new_count);
    if (same == nullptr) pool_exhausted(mgr, sizeof(node_ptr) * new_count);
    redistribute(same, old_count, same, new_count, false);
    mgr->buckets = same;
  }
  mgr->bucket_count = new_count;

  NodeEnv_log(EnvObject_get_environment(ENV_OBJECT(mgr)), 3, "Done. Size is now %d\n",
                  (int)new_count);
}

void node_mgr_finalize(Object_ptr object, void* /*arg*/)
{
  NodeMgr_ptr mgr = (NodeMgr_ptr)object;
  node_ptr block = mgr->block_list;
  while (block != nullptr) {
    node_ptr prev = block->link;
    free(block);
    block = prev;
  }
  free(mgr->buckets);
  env_object_deinit(ENV_OBJECT(mgr));
  MMfree(mgr);
}

}  // namespace

NodeMgr_ptr NodeMgr_create(TarvoEnv_ptr env)
{
  NodeMgr_ptr mgr = ALLOC(NodeMgr_TAG, 1);
  env_object_init(ENV_OBJECT(mgr), env);
  mgr->finalize = node_mgr_finalize;

  mgr->cells_taken = 0;
  mgr->shared_count = 0;
  mgr->pool_bytes = 0;
  mgr->block_list = nullptr;
  mgr->free_list = nullptr;
  mgr->block_next = nullptr;
  mgr->block_end = nullptr;
  mgr->bucket_count = kPrimes[0];
  mgr->size_index = 1;
  mgr->buckets = (node_ptr*)calloc(mgr->bucket_count, sizeof(node_ptr));
  if (mgr->buckets == nullptr) {
    ErrorMgr_ptr errmgr = (ErrorMgr_ptr)env_value(env, ENV_ERROR_MANAGER);
    if (errmgr != nullptr) {
      ErrorMgr_internal_error(errmgr, "node_init: Out of Memory in allocating the node hash\n");
    }
    fprintf(stderr, "node_init: Out of Memory in allocating the node hash\n");
    exit(1);
  }
  return mgr;
}

void NodeMgr_destroy(NodeMgr_ptr mgr)
{
  Object_destroy(OBJECT(mgr), nullptr);
}

node_ptr NodeMgr_find_node(NodeMgr_ptr mgr, int type, node_ptr left, node_ptr right)
{
  const int line = tarvo_yylineno;

  if ((double)mgr->shared_count / (double)mgr->bucket_count > kMaxLoad &&
      mgr->size_index < kPrimeCount) {
    grow(mgr);
  }

  const short t = (short)type;
  node_ptr* head = &mgr->buckets[node_hash(t, left, right, mgr->bucket_count)];
  node_ptr* prev_slot = nullptr;  // slot pointing at the predecessor of `n`
  node_ptr* slot = head;
  for (node_ptr n = *slot; n != nullptr; n = *slot) {
    if (n->left == left && n->right == right && n->type == t) {
      if (prev_slot != nullptr) {
        // Move the hit one place toward the head: p -> n -> x becomes n -> p -> x.
        node_ptr p = *prev_slot;
        p->link = n->link;
        n->link = p;
        *prev_slot = n;
      }
      return n;
    }
    prev_slot = slot;
    slot = &n->link;
  }

  node_ptr n = pool_take(mgr);
  n->type = t;
  n->lineno = line;
  n->left = left;
  n->right = right;
  n->spare = nullptr;
  n->link = *head;
  *head = n;
  mgr->shared_count += 1;
  return n;
}

node_ptr NodeMgr_new_lined_node(NodeMgr_ptr mgr, int type, node_ptr left, node_ptr right,
                                int line)
{
  node_ptr n = pool_take(mgr);
  n->link = nullptr;
  n->type = (short)type;
  n->lineno = line;
  n->left = left;
  n->right = right;
  return n;
}

node_ptr NodeMgr_new_node(NodeMgr_ptr mgr, int type, node_ptr left, node_ptr right)
{
  return NodeMgr_new_lined_node(mgr, type, left, right, tarvo_yylineno);
}

node_ptr NodeMgr_cons(NodeMgr_ptr mgr, node_ptr car, node_ptr cdr)
{
  return NodeMgr_new_node(mgr, CONS, car, cdr);
}

node_ptr NodeMgr_find_atom(NodeMgr_ptr mgr, node_ptr node)
{
  if (node == nullptr) return nullptr;
  return NodeMgr_find_node(mgr, node->type, node->left, node->right);
}

void NodeMgr_free_node(NodeMgr_ptr mgr, node_ptr node)
{
  node_ptr chain = mgr->buckets[node_hash(node->type, node->left, node->right,
                                          mgr->bucket_count)];
  for (node_ptr n = chain; n != nullptr; n = n->link) {
    if (n == node) return;  // shared: stays in the table
  }
  node->link = mgr->free_list;
  mgr->free_list = node;
}

unsigned NodeMgr_get_bucket_count(NodeMgr_ptr mgr) { return mgr->bucket_count; }
long NodeMgr_get_shared_count(NodeMgr_ptr mgr) { return mgr->shared_count; }
long NodeMgr_get_cells_taken(NodeMgr_ptr mgr) { return mgr->cells_taken; }
long NodeMgr_get_pool_bytes(NodeMgr_ptr mgr) { return mgr->pool_bytes; }

void node_init(TarvoEnv_ptr env)
{
  TarvoEnv_set_value(env, ENV_NODE_MGR, NodeMgr_create(env));
}

void node_quit(TarvoEnv_ptr env)
{
  NodeMgr_ptr mgr = (NodeMgr_ptr)TarvoEnv_remove_value(env, ENV_NODE_MGR);
  if (mgr != nullptr) NodeMgr_destroy(mgr);
}
