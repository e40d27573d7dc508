// The hybrid module-instance node.
#include "dravin/core/hrc/DravinHrcNode.h"

#include <cstdlib>

#include "tarvo/core/hrc/HrcNode_private.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/utils.h"

// Extends the plain hierarchy node with an event declaration and five owned lists of hybrid
// expressions, by inheritance, so one pointer can be cast between the two views. The two function
// slots filled by set_slots hold it together: generic destruction and copying reach the hybrid
// versions through them, and the finalize slot also serves as the type test. Every way of making a
// node therefore ends by setting both slots. Parent links, not stored flags, decide a node's role
// in the tree.
struct DravinHrcNode_TAG : HrcNode_TAG {
  node_ptr event_var;
  Olist_ptr syncs;
  Olist_ptr flows;
  Olist_ptr explicit_flows;
  Olist_ptr urgents;
  Olist_ptr hreltl_props;
};

namespace {

// The event node is only forgotten here, because copies may point to the same one; the flattener,
// whose flat nodes have a declaration of their own, frees it just before destroying the node. The
// memory itself goes last, after the base part has been torn down.
void dravin_hrc_node_finalize(Object_ptr object, void*)
{
  auto self = (DravinHrcNode_ptr)object;
  self->event_var = nullptr;
  Olist_ptr* lists[] = {&self->syncs, &self->flows, &self->explicit_flows, &self->urgents, &self->hreltl_props};
  for (Olist_ptr* l : lists) {
    Olist_destroy(*l);
    *l = nullptr;
  }
  hrc_node_deinit(self);
  free(self);
}

void set_slots(DravinHrcNode_ptr self);

// The base data of this node (not its children), the same event node and a
// new list of the same elements for each of the five lists.
Object_ptr dravin_hrc_node_copy(const Object_ptr object)
{
  auto self = (DravinHrcNode_ptr)object;
  auto copy = ALLOC(DravinHrcNode_TAG, 1);
  hrc_node_copy_aux(self, copy);
  copy->event_var = self->event_var;
  copy->syncs = Olist_copy(self->syncs);
  copy->flows = Olist_copy(self->flows);
  copy->explicit_flows = Olist_copy(self->explicit_flows);
  copy->urgents = Olist_copy(self->urgents);
  copy->hreltl_props = Olist_copy(self->hreltl_props);
  // Done after the base copy, so whatever that left in the slots is overwritten.
  set_slots(copy);
  return OBJECT(copy);
}

void set_slots(DravinHrcNode_ptr self)
{
  self->finalize = dravin_hrc_node_finalize;
  self->copy = dravin_hrc_node_copy;
}

// The new list must not be the one already held, which is destroyed first. From here on the node
// owns it, and finalization destroys it.
void replace(Olist_ptr* field, Olist_ptr list)
{
  Olist_destroy(*field);
  *field = list;
}

}  // namespace

// Compares function addresses, so it works on a node known only by its base type; null gives
// false.
bool DravinHrcNode_is_hybrid(const HrcNode_ptr node)
{
  return node != nullptr && OBJECT(node)->finalize == dravin_hrc_node_finalize;
}

// The hybrid part of a new node: no event variable, empty lists, the
// hybrid slots.
static void init_hybrid_part(DravinHrcNode_ptr self)
{
  self->event_var = nullptr;
  // Runs on a freshly allocated node whose base part is already filled, by initialisation or by
  // copying a plain node, and leaves that data alone.
  self->syncs = Olist_create();
  self->flows = Olist_create();
  self->explicit_flows = Olist_create();
  self->urgents = Olist_create();
  self->hreltl_props = Olist_create();
  set_slots(self);
}

DravinHrcNode_ptr DravinHrcNode_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(DravinHrcNode_TAG, 1);
  hrc_node_init(self, env);
  init_hybrid_part(self);
  return self;
}

void DravinHrcNode_destroy(DravinHrcNode_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void DravinHrcNode_destroy_recur(DravinHrcNode_ptr self) { HrcNode_destroy_recur(HRC_NODE(self)); }

DravinHrcNode_ptr DravinHrcNode_copy(const DravinHrcNode_ptr self)
{
  return (DravinHrcNode_ptr)Object_copy(OBJECT(self));
}

DravinHrcNode_ptr DravinHrcNode_recursive_copy_as_hybrid(const HrcNode_ptr node)
{
  DravinHrcNode_ptr self = nullptr;
  if (DravinHrcNode_is_hybrid(node)) {
    // Brings over this node alone; the loop below adds the children in both cases. The test is
    // repeated at each level, so a hybrid child under a plain parent keeps its lists.
    self = DravinHrcNode_copy(DRAVIN_HRC_NODE(node));
  } else {
    self = ALLOC(DravinHrcNode_TAG, 1);
    hrc_node_copy_aux(node, self);
    init_hybrid_part(self);
  }
  // The children list is newest first: copies pushed oldest first keep it.
  Slist_ptr oldest_first = Slist_copy_reversed(HrcNode_get_child_hrc_nodes(node));
  // With children linked in the order a, b, c the source holds c, b, a; linking the copies as a,
  // b, c yields c, b, a again.
  SLIST_FOREACH(oldest_first, it)
  {
    DravinHrcNode_ptr child = DravinHrcNode_recursive_copy_as_hybrid(HRC_NODE(Siter_element(it)));
    HrcNode_link_nodes(HRC_NODE(self), HRC_NODE(child));
  }
  Slist_destroy(oldest_first);
  return self;
}

bool DravinHrcNode_is_main(const DravinHrcNode_ptr self) { return HrcNode_get_parent(HRC_NODE(self)) == nullptr; }

// In a chain main, p, q only p qualifies: main has no parent, and the parent of q has one itself.
bool DravinHrcNode_is_proc(const DravinHrcNode_ptr self)
{
  HrcNode_ptr parent = HrcNode_get_parent(HRC_NODE(self));
  return parent != nullptr && HrcNode_get_parent(parent) == nullptr;
}

void DravinHrcNode_set_event_var(DravinHrcNode_ptr self, node_ptr event) { self->event_var = event; }
void DravinHrcNode_replace_event_var(DravinHrcNode_ptr self, node_ptr event) { self->event_var = event; }
node_ptr DravinHrcNode_get_event_var(const DravinHrcNode_ptr self) { return self->event_var; }

void DravinHrcNode_add_sync_expr(DravinHrcNode_ptr self, node_ptr expr) { Olist_append(self->syncs, expr); }
void DravinHrcNode_add_flow_expr(DravinHrcNode_ptr self, node_ptr expr) { Olist_append(self->flows, expr); }
void DravinHrcNode_add_explicit_flow_expr(DravinHrcNode_ptr self, node_ptr expr)
{
  Olist_append(self->explicit_flows, expr);
}
void DravinHrcNode_add_urgent_expr(DravinHrcNode_ptr self, node_ptr expr) { Olist_append(self->urgents, expr); }
void DravinHrcNode_add_hreltl_property_expr(DravinHrcNode_ptr self, node_ptr expr)
{
  Olist_append(self->hreltl_props, expr);
}

// The iterator walks the node's own list, so it must not be used after that list is replaced or
// the node destroyed.
Oiter DravinHrcNode_get_sync_exprs_iter(const DravinHrcNode_ptr self) { return Olist_first(self->syncs); }
Oiter DravinHrcNode_get_flow_exprs_iter(const DravinHrcNode_ptr self) { return Olist_first(self->flows); }
Oiter DravinHrcNode_get_explicit_flow_exprs_iter(const DravinHrcNode_ptr self)
{
  return Olist_first(self->explicit_flows);
}
Oiter DravinHrcNode_get_urgent_exprs_iter(const DravinHrcNode_ptr self) { return Olist_first(self->urgents); }
Oiter DravinHrcNode_get_hreltl_properties_iter(const DravinHrcNode_ptr self)
{
  return Olist_first(self->hreltl_props);
}

void DravinHrcNode_replace_sync_exprs(DravinHrcNode_ptr self, Olist_ptr list) { replace(&self->syncs, list); }
void DravinHrcNode_replace_flow_exprs(DravinHrcNode_ptr self, Olist_ptr list) { replace(&self->flows, list); }
void DravinHrcNode_replace_explicit_flow_exprs(DravinHrcNode_ptr self, Olist_ptr list)
{
  replace(&self->explicit_flows, list);
}
void DravinHrcNode_replace_urgent_exprs(DravinHrcNode_ptr self, Olist_ptr list) { replace(&self->urgents, list); }
void DravinHrcNode_replace_hreltl_properties(DravinHrcNode_ptr self, Olist_ptr list)
{
  replace(&self->hreltl_props, list);
}
