// Internal layout of a master printer (node-package code only).
#ifndef TARVO_CORE_NODE_MASTERPRINTER_PRIVATE_H
#define TARVO_CORE_NODE_MASTERPRINTER_PRIVATE_H

#include <cstddef>

#include "tarvo/core/node/MasterPrinter.h"

typedef struct StreamMgr_TAG* StreamMgr_ptr;

struct MasterPrinter_TAG : MasterNodeWalker_TAG {
  int stream_type;            // 0..5, see StreamType
  StreamTarget target;        // FILE of kind 4, function and argument of kind 5
  struct NodeList_TAG* indent_stack;  // pushed columns (as intptr_t), top first
  int column;                 // current column on the current output line
  char* buffer;               // NUL-terminated text of kind 3; always allocated
  size_t capacity;            // bytes allocated for buffer
  size_t length;              // bytes used in buffer
  size_t requested_total;     // sum of the lengths requested at each growth
  size_t growths;             // number of growths so far
  StreamMgr_ptr streams;      // the environment's stream manager (may be NULL)
};

#endif
