// Record of the hybrid hierarchy flattener, shared by its symbol and
// network modules.
#pragma once

#include "tarvo/core/utils/Olist.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct DravinHrcNode_TAG* DravinHrcNode_ptr;
typedef struct DravinNetwork_TAG* DravinNetwork_ptr;

struct DravinHrcFlattener_TAG {
  TarvoEnv_ptr env;
  DravinHrcNode_ptr root;
  bool discrete;
  SymbTable_ptr st;
  SymbLayer_ptr layer;
  DravinNetwork_ptr network;  // built by build_network; not owned
  Olist_ptr props;            // property entries (fresh nodes); owned list
};
