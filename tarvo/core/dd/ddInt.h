// Internals shared by the files of the decision-diagram layer.
#pragma once

#include "bdd/ddk.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/utils/EnvObject.h"

struct DDMgr_TAG : EnvObject_TAG {
  DdkManager* dd;  // owned
};

typedef struct ErrorMgr_TAG* ErrorMgr_ptr;

// Reports a failed package call ("%s" of the text) and unwinds.
[[noreturn]] void dd_report(DDMgr_ptr self, const char* text);
// Reports "<name>: result = NULL" when r is null, else references r.
DdkNode* dd_checked(DDMgr_ptr self, DdkNode* r, const char* name);

// Reports a leaf that is not a boolean where one is required ("type error")
// and unwinds.
[[noreturn]] void dd_leaf_type_error(DDMgr_ptr self, node_ptr leaf);
