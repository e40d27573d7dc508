// The record of a module-hierarchy node and its protected life-cycle
// operations, for the subclasses that embed it (HRELTL problems).
#pragma once

#include <cstdint>

#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/assoc.h"

struct HrcNode_TAG : EnvObject_TAG {
  SymbTable_ptr symb_table;
  int32_t lineno;
  node_ptr name;           // module name as given ("crude")
  node_ptr instance_name;  // NULL for the root
  HrcNode_TAG* parent;
  Olist_ptr functions;  // no accessor of its own; counted with frozen functions
#define HRC_LIST(field, iter, add, replace, skip, owned, frees, kind) Olist_ptr field;
#define HRC_LIST_NO_ADD HRC_LIST
#include "tarvo/core/hrc/HrcNode_lists.def"
#undef HRC_LIST
#undef HRC_LIST_NO_ADD
  Slist_ptr children;  // newest first
  hash_ptr assigns;    // variable -> cons(first kind, second kind or 0)
  void* undef;         // user mark
};

// Protected: initialise a record as HrcNode_create does (finalize and copy
// slots set to the node's own), release what it owns, copy its fields.
void hrc_node_init(HrcNode_ptr self, TarvoEnv_ptr env);
void hrc_node_deinit(HrcNode_ptr self);
void hrc_node_copy_aux(const HrcNode_ptr self, HrcNode_ptr copy);
