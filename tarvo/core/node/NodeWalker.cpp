// Node walkers and their masters: range bookkeeping, registration and
// dispatch. Within one master the walkers' type ranges never overlap, so a
// non-NULL node has at most one walker; for NULL the first registered walker
// that accepts NULL wins.
#include "tarvo/core/node/NodeWalker.h"

#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/node_env.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"

/* ------------------------------------------------------------- walker */

namespace {

// Removes this very walker from its master's list (by identity, so that a
// walker without a name, or sharing one, is never left dangling there).
void master_node_walker_forget(MasterNodeWalker_ptr master, NodeWalker_ptr walker)
{
  // The walker may be missing from the list, in which case nothing is removed; its back pointer is
  // cleared either way, so a later deinit does not come back to this master.
  ListIter_ptr iter = NodeList_search(master->walkers, nullptr, walker);
  if (!ListIter_is_end(iter)) NodeList_remove_elem_at(master->walkers, iter);
  walker->master = nullptr;
}

// Walkers are copied only by subclasses that provide their own copy.
[[noreturn]] Object_ptr node_walker_copy(const Object_ptr /*object*/)
{
  UTILS_UNREACHABLE();
}

// Last type of the range, both ends included: low 100 with num 50 gives 149. The sum is made in
// long long so that a large `num` does not overflow an int on the way.
inline long long last_type(const NodeWalker_ptr w)
{
  return (long long)w->low + (long long)w->num - 1;
}

}  // namespace

// Sets up the walker part of a freshly allocated record, which ALLOC hands over without meaningful
// contents, so each field is assigned here. A subclass calls this first and installs its own
// `finalize` and `copy` afterwards, since both hooks are overwritten below. The name is
// duplicated, so the caller keeps its own string.
void node_walker_init(NodeWalker_ptr self, TarvoEnv_ptr env, const char* name, int low,
                      size_t num, bool can_handle_null)
{
  env_object_init(ENV_OBJECT(self), env);
  self->name = (name != nullptr) ? util_strsav(name) : nullptr;
  self->low = low;
  self->num = num;
  self->can_handle_null = can_handle_null;
  // Starts unregistered; MasterNodeWalker_register_walker sets this later through
  // node_walker_set_master.
  self->master = nullptr;
  self->transformations = nullptr;
  self->finalize = node_walker_finalize;
  self->copy = node_walker_copy;

  // The line ends in the format itself, so that the next log line starts
  // at the logger's indentation. A walker without a name shows an empty one.
  const unsigned long last = (unsigned long)((long)low + (long)num - 1);
  const char* shown = name != nullptr ? name : "";
  if (can_handle_null) {
    NodeEnv_log(env, 8, "Created walker '%s' to handle nodes from %d to %lu (and NULL nodes)\n", shown,
                low, last);
  } else {
    NodeEnv_log(env, 8, "Created walker '%s' to handle nodes from %d to %lu\n", shown, low, last);
  }
}

NodeWalker_ptr NodeWalker_create(TarvoEnv_ptr env, const char* name, int low, size_t num,
                                 bool can_handle_null)
{
  NodeWalker_ptr self = ALLOC(NodeWalker_TAG, 1);
  node_walker_init(self, env, name, low, num, can_handle_null);
  return self;
}

// Tears down the walker part without freeing the record, so that a subclass finalizer can run it
// before releasing its own memory. Unregistering comes first: otherwise the master's list would go
// on holding a pointer to a dead walker. An unregistered walker skips that step.
void node_walker_deinit(NodeWalker_ptr self)
{
  if (self->master != nullptr) master_node_walker_forget(self->master, self);
  if (self->transformations != nullptr) array_free(self->transformations);
  self->transformations = nullptr;
  FREE(self->name);
  env_object_deinit(ENV_OBJECT(self));
}

void node_walker_finalize(Object_ptr object, void* /*arg*/)
{
  NodeWalker_ptr self = NODE_WALKER(object);
  node_walker_deinit(self);
  MMfree(self);
}

void NodeWalker_destroy(NodeWalker_ptr self)
{
  Object_destroy(OBJECT(self), nullptr);
}

// Fills the walker part of `copy` for a subclass's copy hook. The name and the transformation
// array are duplicated, so each walker can free its own, but the `arg` pointers inside the records
// are the same in both.
void node_walker_copy_aux(const NodeWalker_ptr self, NodeWalker_ptr copy)
{
  env_object_copy_aux(ENV_OBJECT(self), ENV_OBJECT(copy));
  copy->name = (self->name != nullptr) ? util_strsav(self->name) : nullptr;
  copy->low = self->low;
  copy->num = self->num;
  copy->can_handle_null = self->can_handle_null;
  copy->master = nullptr;  // a copy is never registered
  copy->transformations = self->transformations != nullptr ? array_dup(self->transformations) : nullptr;
}

const char* NodeWalker_get_name(const NodeWalker_ptr self)
{
  return self->name;
}

// NULL has no type to read, so it is decided by the flag alone. The upper bound is exclusive: low
// 100 with num 50 accepts 149 and refuses 150.
bool NodeWalker_can_handle(const NodeWalker_ptr self, node_ptr node)
{
  if (node == nullptr) return self->can_handle_null;
  const long long t = node_get_type(node);
  return self->low <= t && t < (long long)self->low + (long long)self->num;
}

// Two inclusive ranges overlap exactly when each starts no later than the other ends. 100..149 and
// 149..160 collide on 149; 100..149 and 150..160 do not, because 150 <= 149 fails. Acceptance of
// NULL plays no part, so two walkers that both take NULL can share a master.
bool NodeWalker_collides(const NodeWalker_ptr a, const NodeWalker_ptr b)
{
  const int a_first = a->low;
  const int b_first = b->low;
  const int a_last = (int)last_type(a);
  const int b_last = (int)last_type(b);
  return b_first <= a_last && a_first <= b_last;
}

// The array is allocated on first use, which keeps walkers without transformations at NULL and
// lets the chain return at once for them. The record is stored by value, so `t` may be a local of
// the caller, while whatever `arg` points to must outlive its use here.
int NodeWalker_add_node_transformation(NodeWalker_ptr self, const NodeTransformationRec* t)
{
  if (self->transformations == nullptr) self->transformations = array_alloc(NodeTransformationRec, 1);
  array_insert_last(NodeTransformationRec, self->transformations, *t);
  return array_count(self->transformations) - 1;
}

// Rebuilds the array without the given entry and keeps the order of the rest. Positions above the
// removed one move down by one: after removing 1 from 0, 1, 2, the former 2 is found at 1, so a
// position kept from an earlier add has to be adjusted. An out-of-range position is ignored.
void NodeWalker_remove_node_transformation(NodeWalker_ptr self, int position)
{
  array_t* old = self->transformations;
  if (old == nullptr || position < 0 || position >= array_count(old)) return;
  const int n = array_count(old);
  array_t* fresh = nullptr;
  // Removing the sole entry leaves `fresh` NULL, which restores the state of a walker that has no
  // transformations.
  if (n > 1) {
    fresh = array_alloc(NodeTransformationRec, n - 1);
    for (int i = 0; i < n; ++i) {
      if (i != position) array_insert_last(NodeTransformationRec, fresh, array_fetch(NodeTransformationRec, old, i));
    }
  }
  array_free(old);
  self->transformations = fresh;
}

// Applies the transformations in the order they were added, each receiving the node returned by
// the one before. Swapping two of them can therefore change the result. Without transformations
// the node comes back unchanged.
node_ptr node_walker_run_transformation_chain(const NodeWalker_ptr self, node_ptr node)
{
  if (self->transformations == nullptr) return node;
  for (int i = 0; i < array_count(self->transformations); ++i) {
    const NodeTransformationRec t = array_fetch(NodeTransformationRec, self->transformations, i);
    node = t.func(self, node, t.arg);
  }
  return node;
}

void node_walker_set_master(NodeWalker_ptr self, MasterNodeWalker_ptr master)
{
  if (self->master == master) return;
  // Moving between two masters takes the walker out of the old list first, so that two masters
  // never both try to destroy it. Passing NULL just clears the pointer and leaves the list alone.
  if (self->master != nullptr && master != nullptr) master_node_walker_forget(self->master, self);
  self->master = master;
}

/* ------------------------------------------------------------- master */

namespace {

Object_ptr master_node_walker_copy(const Object_ptr object)
{
  MasterNodeWalker_ptr copy = ALLOC(MasterNodeWalker_TAG, 1);
  master_node_walker_copy_aux(MASTER_NODE_WALKER(object), copy);
  return OBJECT(copy);
}

}  // namespace

void master_node_walker_init(MasterNodeWalker_ptr self, TarvoEnv_ptr env)
{
  env_object_init(ENV_OBJECT(self), env);
  self->walkers = NodeList_create();
  self->finalize = master_node_walker_finalize;
  self->copy = master_node_walker_copy;
}

MasterNodeWalker_ptr MasterNodeWalker_create(TarvoEnv_ptr env)
{
  MasterNodeWalker_ptr self = ALLOC(MasterNodeWalker_TAG, 1);
  master_node_walker_init(self, env);
  return self;
}

// Destroys the registered walkers along with the list, so a walker that must survive has to be
// unregistered beforehand. The list goes after the walkers because each of them still searches it
// while it is being destroyed.
void master_node_walker_deinit(MasterNodeWalker_ptr self)
{
  // Each walker's deinit unregisters it (removing its cell), so step past the
  // cell before destroying the walker it holds.
  ListIter_ptr iter = NodeList_get_first_iter(self->walkers);
  while (!ListIter_is_end(iter)) {
    NodeWalker_ptr w = NODE_WALKER(NodeList_get_elem_at(self->walkers, iter));
    iter = ListIter_get_next(iter);
    NodeWalker_destroy(w);
  }
  NodeList_destroy(self->walkers);
  self->walkers = nullptr;
  env_object_deinit(ENV_OBJECT(self));
}

void master_node_walker_finalize(Object_ptr object, void* /*arg*/)
{
  MasterNodeWalker_ptr self = MASTER_NODE_WALKER(object);
  master_node_walker_deinit(self);
  MMfree(self);
}

void MasterNodeWalker_destroy(MasterNodeWalker_ptr self)
{
  Object_destroy(OBJECT(self), nullptr);
}

void master_node_walker_copy_aux(const MasterNodeWalker_ptr self, MasterNodeWalker_ptr copy)
{
  env_object_copy_aux(ENV_OBJECT(self), ENV_OBJECT(copy));
  copy->walkers = NodeList_create();
  NODE_LIST_FOREACH(self->walkers, iter)
  {
    NodeWalker_ptr w = NODE_WALKER(NodeList_get_elem_at(self->walkers, iter));
    // The copy goes through the walker's own hook, so a master can be copied only when each
    // registered walker comes from a subclass that replaced node_walker_copy.
    NodeWalker_ptr wc = NODE_WALKER(Object_copy(OBJECT(w)));
    // node_walker_copy_aux leaves the master NULL, so the link is made here. No collision check is
    // repeated, as the ranges are those of the source list, appended in the same order.
    wc->master = copy;
    NodeList_append(copy->walkers, wc);
  }
}

bool MasterNodeWalker_register_walker(MasterNodeWalker_ptr self, NodeWalker_ptr walker)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  const char* wname = walker->name != nullptr ? walker->name : "";
  const bool verbose = NodeEnv_verbose_above(env, 3);
  if (verbose) NodeEnv_log(env, 3, "MasterNodeWalker: registering walker '%s'...", wname);

  NODE_LIST_FOREACH(self->walkers, iter)
  {
    NodeWalker_ptr w = NODE_WALKER(NodeList_get_elem_at(self->walkers, iter));
    // This identity test must precede the collision test, since a walker always overlaps its own
    // range when that range is not empty.
    if (w == walker) return false;
    if (NodeWalker_collides(walker, w)) {
      ErrorMgr_ptr errmgr = (ErrorMgr_ptr)TarvoEnv_get_value(env, ENV_ERROR_MANAGER);
      ErrorMgr_rpterr(errmgr, "The walker '%s' partition collides with the registered walker '%s'\n",
                      wname, w->name != nullptr ? w->name : "");
    }
  }

  NodeList_append(self->walkers, walker);
  // Also withdraws the walker from a master it was registered with before, so registering doubles
  // as a transfer.
  node_walker_set_master(walker, self);
  if (verbose) NodeEnv_log(env, 3, " ok\n");
  return true;
}

// Matches by name, so a walker without one cannot be withdrawn this way. `name` itself must not be
// NULL, as it goes straight to strcmp.
NodeWalker_ptr MasterNodeWalker_unregister_walker(MasterNodeWalker_ptr self, const char* name)
{
  NODE_LIST_FOREACH(self->walkers, iter)
  {
    NodeWalker_ptr w = NODE_WALKER(NodeList_get_elem_at(self->walkers, iter));
    if (w->name != nullptr && strcmp(w->name, name) == 0) {
      NodeList_remove_elem_at(self->walkers, iter);
      // With the back pointer cleared, destroying the walker later no longer touches this master.
      // The loop is left right after the removal, so the iterator of the removed cell is not
      // advanced.
      w->master = nullptr;
      return w;
    }
  }
  return nullptr;
}

// The walker found stays registered and owned by the master; unnamed walkers are skipped.
NodeWalker_ptr MasterNodeWalker_get_walker(MasterNodeWalker_ptr self, const char* name)
{
  NODE_LIST_FOREACH(self->walkers, iter)
  {
    NodeWalker_ptr w = NODE_WALKER(NodeList_get_elem_at(self->walkers, iter));
    if (w->name != nullptr && strcmp(w->name, name) == 0) return w;
  }
  return nullptr;
}

NodeWalker_ptr master_node_walker_find_colliding(MasterNodeWalker_ptr self, const NodeWalker_ptr walker)
{
  NODE_LIST_FOREACH(self->walkers, iter)
  {
    NodeWalker_ptr w = NODE_WALKER(NodeList_get_elem_at(self->walkers, iter));
    // The walker itself is passed over, so the question can also be asked about one that is
    // already registered here.
    if (w != walker && NodeWalker_collides(walker, w)) return w;
  }
  return nullptr;
}

// A linear scan on each call with nothing cached, so registering or withdrawing a walker takes
// effect at the next lookup.
NodeWalker_ptr master_node_walker_find_walker(MasterNodeWalker_ptr self, node_ptr node)
{
  NODE_LIST_FOREACH(self->walkers, iter)
  {
    NodeWalker_ptr w = NODE_WALKER(NodeList_get_elem_at(self->walkers, iter));
    if (NodeWalker_can_handle(w, node)) return w;
  }
  return nullptr;
}
