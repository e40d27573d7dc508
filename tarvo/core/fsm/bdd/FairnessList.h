// Fairness constraints of a BDD machine: justice sets (visited infinitely
// often) and compassion pairs (p infinitely often implies q infinitely
// often). Adding puts an element in front, so iteration yields elements in
// the reverse order of their addition. The list holds one reference to
// every BDD in it.
#pragma once

#include "tarvo/core/utils/Object.h"

struct DdkNode;
typedef DdkNode* bdd_handle;
typedef struct DDMgr_TAG* DDMgr_ptr;

typedef struct FairnessList_TAG* FairnessList_ptr;
typedef FairnessList_ptr JusticeList_ptr;
typedef FairnessList_ptr CompassionList_ptr;
// An iterator is a cell of the element list; the end iterator is null.
typedef struct node* FairnessListIterator_ptr;

#define FAIRNESS_LIST(x) ((FairnessList_ptr)(x))
#define JUSTICE_LIST(x) ((JusticeList_ptr)(x))
#define COMPASSION_LIST(x) ((CompassionList_ptr)(x))

FairnessList_ptr FairnessList_create(DDMgr_ptr dd);
JusticeList_ptr JusticeList_create(DDMgr_ptr dd);
CompassionList_ptr CompassionList_create(DDMgr_ptr dd);
FairnessList_ptr FairnessList_copy(const FairnessList_ptr self);
void FairnessList_destroy(FairnessList_ptr self);

FairnessListIterator_ptr FairnessList_begin(const FairnessList_ptr self);
bool FairnessList_is_empty(const FairnessList_ptr self);
FairnessListIterator_ptr FairnessListIterator_next(const FairnessListIterator_ptr self);
bool FairnessListIterator_is_end(const FairnessListIterator_ptr self);

bdd_handle JusticeList_get_p(const JusticeList_ptr self, const FairnessListIterator_ptr iter);
void JusticeList_append_p(JusticeList_ptr self, bdd_handle p);
bdd_handle CompassionList_get_p(const CompassionList_ptr self, const FairnessListIterator_ptr iter);
bdd_handle CompassionList_get_q(const CompassionList_ptr self, const FairnessListIterator_ptr iter);
void CompassionList_append_p_q(CompassionList_ptr self, bdd_handle p, bdd_handle q);

void JusticeList_apply_synchronous_product(JusticeList_ptr self, const JusticeList_ptr other);
void CompassionList_apply_synchronous_product(CompassionList_ptr self, const CompassionList_ptr other);
