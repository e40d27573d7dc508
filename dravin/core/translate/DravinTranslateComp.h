// A chain of translation steps seen as one step: properties go forward
// through every step, symbols, properties and traces come back through
// every step. The composite borrows its steps (they outlive it) and is
// built after they have translated.
#pragma once

#include "dravin/core/translate/DravinTranslateBase.h"
#include "tarvo/core/utils/Olist.h"

typedef struct DravinTranslateComp_TAG* DravinTranslateComp_ptr;
typedef struct DravinTranslateCompMap_TAG* DravinTranslateCompMap_ptr;

// `steps`: at least one step, in application order; the list is copied.
DravinTranslateComp_ptr DravinTranslateComp_create(Olist_ptr steps);
void DravinTranslateComp_destroy(DravinTranslateComp_ptr self);
Oiter DravinTranslateComp_get_trans_list_iter(DravinTranslateComp_ptr self);

// A map chaining the maps of a list (in step order); its own tables cache
// the chained answers. A step without a pair ends a lookup with null.
DravinTranslateCompMap_ptr DravinTranslateCompMap_create(Olist_ptr maps);
void DravinTranslateCompMap_destroy(DravinTranslateCompMap_ptr self);
// Empties the caches, then fills the forward ones from the first map's keys.
void DravinTranslateCompMap_update(DravinTranslateCompMap_ptr self);
