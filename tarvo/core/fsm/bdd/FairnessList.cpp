// Justice and compassion lists over BDDs.
#include "tarvo/core/fsm/bdd/FairnessList.h"

#include "tarvo/core/dd/dd.h"
#include "tarvo/core/utils/utils.h"

// One element: p alone (justice) or the pair (p, q) (compassion).
struct FairnessListCell_TAG {
  bdd_handle p;
  bdd_handle q;  // null for a justice element
  FairnessListCell_TAG* next;
};

struct FairnessList_TAG : Object_TAG {
  FairnessListCell_TAG* elements;
  DDMgr_ptr dd;
};

namespace {

void push_front(FairnessList_ptr self, bdd_handle p, bdd_handle q) {
  FairnessListCell_TAG* c = ALLOC(FairnessListCell_TAG, 1);
  c->p = bdd_dup(p);
  c->q = q != nullptr ? bdd_dup(q) : nullptr;
  c->next = self->elements;
  self->elements = c;
}

void fairness_list_finalize(Object_ptr object, void*) {
  FairnessList_ptr self = FAIRNESS_LIST(object);
  for (FairnessListCell_TAG* c = self->elements; c != nullptr;) {
    FairnessListCell_TAG* next = c->next;
    bdd_free(self->dd, c->p);
    if (c->q != nullptr) bdd_free(self->dd, c->q);
    FREE(c);
    c = next;
  }
  object_deinit(OBJECT(self));
  FREE(self);
}

Object_ptr fairness_list_copy(const Object_ptr object) {
  FairnessList_ptr self = FAIRNESS_LIST(object);
  FairnessList_ptr copy = FairnessList_create(self->dd);
  FairnessListCell_TAG** tail = &copy->elements;
  for (FairnessListCell_TAG* c = self->elements; c != nullptr; c = c->next) {
    FairnessListCell_TAG* n = ALLOC(FairnessListCell_TAG, 1);
    n->p = bdd_dup(c->p);
    n->q = c->q != nullptr ? bdd_dup(c->q) : nullptr;
    n->next = nullptr;
    *tail = n;
    tail = &n->next;
  }
  return OBJECT(copy);
}

}  // namespace

FairnessList_ptr FairnessList_create(DDMgr_ptr dd) {
  FairnessList_ptr self = ALLOC(FairnessList_TAG, 1);
  object_init(OBJECT(self));
  self->elements = nullptr;
  self->dd = dd;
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
FairnessListIterator_ptr FairnessListIterator_next(const FairnessListIterator_ptr self) {
  return self == nullptr ? nullptr : self->next;
}
bool FairnessListIterator_is_end(const FairnessListIterator_ptr self) { return self == nullptr; }

bdd_handle JusticeList_get_p(const JusticeList_ptr, const FairnessListIterator_ptr iter) {
  return bdd_dup(iter->p);
}
void JusticeList_append_p(JusticeList_ptr self, bdd_handle p) { push_front(self, p, nullptr); }
bdd_handle CompassionList_get_p(const CompassionList_ptr, const FairnessListIterator_ptr iter) {
  return bdd_dup(iter->p);
}
bdd_handle CompassionList_get_q(const CompassionList_ptr, const FairnessListIterator_ptr iter) {
  return bdd_dup(iter->q);
}
void CompassionList_append_p_q(CompassionList_ptr self, bdd_handle p, bdd_handle q) { push_front(self, p, q); }

void JusticeList_apply_synchronous_product(JusticeList_ptr self, const JusticeList_ptr other) {
  for (FairnessListCell_TAG* c = other->elements; c != nullptr; c = c->next) push_front(self, c->p, nullptr);
}

void CompassionList_apply_synchronous_product(CompassionList_ptr self, const CompassionList_ptr other) {
  for (FairnessListCell_TAG* c = other->elements; c != nullptr; c = c->next) push_front(self, c->p, c->q);
}
