// Justice and compassion lists over BDDs. The elements form a list of
// nodes: a justice element is a BDD node holding p, a compassion element a
// CONS of the BDD nodes holding p and q.
#include "tarvo/core/fsm/bdd/FairnessList.h"

#include "tarvo/core/dd/dd.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"

// Keeps a fairness list as CONS cells whose cars are the elements, each BDD wrapped in a node that
// holds its own reference. Additions take fresh references, the getters hand out further ones, and
// destruction gives back those stored in the nodes. Copying and destroying go through the function
// slots that FairnessList_create installs in the object header. Justice and compassion lists share
// this one type and differ only in the shape of their elements, so a list must be read with the
// getters of its own kind. Nodes come from the manager found through the list's DD manager, which
// must therefore outlive the list.
struct FairnessList_TAG : Object_TAG {
  node_ptr elements;
  DDMgr_ptr dd;
};

namespace {

TarvoEnv_ptr env_of(FairnessList_ptr self) { return DDMgr_get_environment(self->dd); }
NodeMgr_ptr nodes_of(FairnessList_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR); }

// Takes a new reference for the node, so the caller keeps the one it passed in and still has to
// free it. The matching bdd_free is in fairness_list_deinit_aux.
node_ptr bdd_node(FairnessList_ptr self, bdd_handle b) {
  return NodeMgr_new_node(nodes_of(self), BDD, (node_ptr)bdd_dup(b), nullptr);
}

void push_front(FairnessList_ptr self, node_ptr element) {
  self->elements = NodeMgr_new_node(nodes_of(self), CONS, element, self->elements);
}

// A new element of the same shape with new references to its BDDs.
node_ptr fairness_list_copy_aux(FairnessList_ptr self, node_ptr e) {
  switch (node_get_type(e)) {
    case CONS:
      // A compassion element recurses once into p and once into q; a justice element goes straight
      // to the BDD case. The same code therefore serves both kinds of list.
      return NodeMgr_new_node(nodes_of(self), CONS, fairness_list_copy_aux(self, car(e)),
                              fairness_list_copy_aux(self, cdr(e)));
    case BDD: return bdd_node(self, (bdd_handle)car(e));
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "fairness_list_copy_aux: unexpected  %d-type node.",
                              node_get_type(e));
  }
}

// Gives back the element's BDD references and frees its nodes.
void fairness_list_deinit_aux(FairnessList_ptr self, node_ptr e) {
  switch (node_get_type(e)) {
    case CONS:
      fairness_list_deinit_aux(self, car(e));
      fairness_list_deinit_aux(self, cdr(e));
      break;
    case BDD: bdd_free(self->dd, (bdd_handle)car(e)); break;
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "fairness_list_deinit_aux: unexpected  %d-type node.",
                              node_get_type(e));
  }
  // The node goes last because the branches above still read its car and cdr.
  NodeMgr_free_node(nodes_of(self), e);
}

void fairness_list_finalize(Object_ptr object, void*) {
  FairnessList_ptr self = FAIRNESS_LIST(object);
  for (node_ptr c = self->elements; c != nullptr;) {
    // The successor is read before the cell is freed. The nodes are found through self->dd, so
    // this whole loop has to run before the record itself is released.
    node_ptr next = cdr(c);
    fairness_list_deinit_aux(self, car(c));
    NodeMgr_free_node(nodes_of(self), c);
    c = next;
  }
  object_deinit(OBJECT(self));
  FREE(self);
}

Object_ptr fairness_list_copy(const Object_ptr object) {
  FairnessList_ptr self = FAIRNESS_LIST(object);
  FairnessList_ptr copy = FairnessList_create(self->dd);
  // Cells are linked at the tail to keep the order: pushing in front would turn a list b, a into
  // a, b.
  node_ptr last = nullptr;
  for (node_ptr c = self->elements; c != nullptr; c = cdr(c)) {
    node_ptr cell = NodeMgr_new_node(nodes_of(self), CONS, fairness_list_copy_aux(self, car(c)), nullptr);
    if (last == nullptr) {
      copy->elements = cell;
    } else {
      setcdr(last, cell);
    }
    last = cell;
  }
  return OBJECT(copy);
}

// The reference returned belongs to the caller, who must free it; the list keeps its own.
bdd_handle held(node_ptr bdd_node) { return bdd_dup((bdd_handle)car(bdd_node)); }

}  // namespace

FairnessList_ptr FairnessList_create(DDMgr_ptr dd) {
  FairnessList_ptr self = ALLOC(FairnessList_TAG, 1);
  object_init(OBJECT(self));
  self->elements = nullptr;
  self->dd = dd;
  // Object_destroy and Object_copy reach this type through these two slots. The finalizer's FREE
  // pairs with the ALLOC above.
  OBJECT(self)->finalize = fairness_list_finalize;
  OBJECT(self)->copy = fairness_list_copy;
  return self;
}

JusticeList_ptr JusticeList_create(DDMgr_ptr dd) { return FairnessList_create(dd); }
CompassionList_ptr CompassionList_create(DDMgr_ptr dd) { return FairnessList_create(dd); }
FairnessList_ptr FairnessList_copy(const FairnessList_ptr self) {
  return FAIRNESS_LIST(Object_copy(OBJECT(self)));
}
void FairnessList_destroy(FairnessList_ptr self) { Object_destroy(OBJECT(self), nullptr); }

FairnessListIterator_ptr FairnessList_begin(const FairnessList_ptr self) { return self->elements; }
bool FairnessList_is_empty(const FairnessList_ptr self) { return self->elements == nullptr; }
// Stepping from the end iterator gives the end iterator again instead of reading a null cell.
FairnessListIterator_ptr FairnessListIterator_next(const FairnessListIterator_ptr self) {
  return self == nullptr ? nullptr : cdr(self);
}
bool FairnessListIterator_is_end(const FairnessListIterator_ptr self) { return self == nullptr; }

// The iterator must not be at the end, since its cell is read without a test. The same holds for
// the two compassion getters.
bdd_handle JusticeList_get_p(const JusticeList_ptr, const FairnessListIterator_ptr iter) { return held(car(iter)); }
void JusticeList_append_p(JusticeList_ptr self, bdd_handle p) { push_front(self, bdd_node(self, p)); }
// One car more than for justice: the cell's car is the pair, and the pair's car is the node
// holding p.
bdd_handle CompassionList_get_p(const CompassionList_ptr, const FairnessListIterator_ptr iter) {
  return held(car(car(iter)));
}
bdd_handle CompassionList_get_q(const CompassionList_ptr, const FairnessListIterator_ptr iter) {
  return held(cdr(car(iter)));
}
void CompassionList_append_p_q(CompassionList_ptr self, bdd_handle p, bdd_handle q) {
  push_front(self, NodeMgr_new_node(nodes_of(self), CONS, bdd_node(self, p), bdd_node(self, q)));
}

// Adds to self new nodes with new references and leaves the other list unchanged. Pushing in front
// reverses the added part: self s1 and other o1, o2 give o2, o1, s1. Both lists must use the same
// DD manager, because self later frees these references through its own.
void JusticeList_apply_synchronous_product(JusticeList_ptr self, const JusticeList_ptr other) {
  for (node_ptr c = other->elements; c != nullptr; c = cdr(c)) push_front(self, bdd_node(self, (bdd_handle)car(car(c))));
}

void CompassionList_apply_synchronous_product(CompassionList_ptr self, const CompassionList_ptr other) {
  for (node_ptr c = other->elements; c != nullptr; c = cdr(c)) {
    // The three cars lead from the cell to the pair, to the node of p, to the BDD handle. Pairs
    // are rebuilt rather than shared, since each list frees its own nodes.
    push_front(self, NodeMgr_new_node(nodes_of(self), CONS, bdd_node(self, (bdd_handle)car(car(car(c)))),
                                      bdd_node(self, (bdd_handle)car(cdr(car(c))))));
  }
}
