// The environment's keeper of BDD variable groups. An encoding that wants a
// run of consecutive levels kept together during dynamic reordering
// reserves a group: the handler finds or allocates the levels (creating
// variables at the bottom of the order when needed), makes the package's
// fixed group over them and returns a record that the caller gives back
// with VarsHandler_release_group or VarsHandler_dissolve_group.
//
// Groups form a tree: a shared request for exactly an existing group's
// range and chunk shares it (one more record), a request inside a group of
// the same chunk nests a logical group (no package group of its own) under
// it. A group lives until its last record is released. Records of a group
// destroyed under them are invalidated (both levels -1).
#pragma once

#include <cstdint>
#include <cstdio>

typedef struct DDMgr_TAG* DDMgr_ptr;
typedef struct VarsHandler_TAG* VarsHandler_ptr;

struct GroupReservation {
  uint64_t id;
  int low;   // -1 once the group is gone
  int high;  // -1 once the group is gone
};

VarsHandler_ptr VarsHandler_create(DDMgr_ptr dd);
void VarsHandler_destroy(VarsHandler_ptr self);
DDMgr_ptr VarsHandler_get_dd_manager(const VarsHandler_ptr self);

// True when a shared reservation of [from, from + size - 1] with this chunk
// would neither overlap a group partially nor meet a group of another chunk.
bool VarsHandler_can_group(const VarsHandler_ptr self, int from, int size, int chunk);
// A new record; *low gets the low level of the group serving it. A negative
// `from` lets the handler place the group.
GroupReservation* VarsHandler_reserve_group(VarsHandler_ptr self, int from, int size, int chunk, bool share,
                                            int* low);
// Frees the record; true when at least one group died with it.
bool VarsHandler_release_group(VarsHandler_ptr self, GroupReservation* record);
// Destroys the record's group whatever its other users; frees the record.
void VarsHandler_dissolve_group(VarsHandler_ptr self, GroupReservation* record);
// Re-reads every group's levels after a reordering.
void VarsHandler_update_levels(VarsHandler_ptr self);
void VarsHandler_print(const VarsHandler_ptr self, FILE* file);
