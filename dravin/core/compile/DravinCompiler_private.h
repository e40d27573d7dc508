// The record of the hybrid compiler, shared by its steps.
#pragma once

#include "tarvo/core/utils/node.h"

typedef struct DravinHrcNode_TAG* DravinHrcNode_ptr;
typedef struct DravinHrcFlattener_TAG* DravinHrcFlattener_ptr;
struct TarvoEnv_TAG;

struct DravinCompiler_TAG {
  TarvoEnv_TAG* env;
  node_ptr tree;                     // parse tree, null for a given hierarchy
  DravinHrcNode_ptr root;            // owned with its descendants
  bool discrete;                     // semantics
  DravinHrcFlattener_ptr flattener;  // made by the symbol-table step; owned
};
