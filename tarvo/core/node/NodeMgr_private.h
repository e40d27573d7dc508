// Internal layout of the node manager (only node-package code includes this).
#ifndef TARVO_CORE_NODE_NODEMGR_PRIVATE_H
#define TARVO_CORE_NODE_NODEMGR_PRIVATE_H

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/utils.h"

struct NodeMgr_TAG : EnvObject_TAG {
  long cells_taken;       // cells ever handed out by the pool (never decreases)
  long shared_count;      // cells in the unique table; drives growth
  long pool_bytes;        // bytes of cell blocks; reported on exhaustion
  node_ptr* buckets;      // bucket_count chain heads, chained through node->link
  node_ptr block_list;    // cell blocks, linked through the first slot's link
  node_ptr free_list;     // released cells ready for reuse, linked through link
  node_ptr block_next;    // next never-used slot of the newest block
  node_ptr block_end;     // end of the newest block
  unsigned bucket_count;  // initially 49157
  unsigned char size_index;  // next entry of the prime ladder to grow to
};

#endif
