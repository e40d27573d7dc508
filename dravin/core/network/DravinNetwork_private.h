// Record layouts of networks and processes, shared by the network modules.
// The kind field stands for the class: operations a class overrides look
// at it (asynchronous networks keep their constraints and matrix in the
// subclass record).
#pragma once

#include <map>

#include "dravin/core/network/DravinNetwork.h"

enum class DravinProcKind { Base, Disc, Hybrid };
enum class DravinNetKind { Base, Sync, DiscSync, Async, DiscAsync, HybridAsync };

struct DravinNetworkProcess_TAG {
  TarvoEnv_ptr env;
  DravinProcKind kind;
  node_ptr name;
  Set_t vars;
  Set_t used;
};

struct DravinNetworkProcDisc_TAG : DravinNetworkProcess_TAG {
  SexpFsm_ptr fsm;
  std::map<node_ptr, node_ptr> simpl_trans;
};

struct DravinNetworkProcHybrid_TAG : DravinNetworkProcess_TAG {
  DravinSymbolicHA_ptr sha;
};

struct DravinNetwork_TAG {
  TarvoEnv_ptr env;
  DravinNetKind kind;
  Olist_ptr processes;
  std::map<node_ptr, DravinNetworkProcess_ptr> index;
};

typedef struct DravinNetworkMatrix_TAG* DravinNetworkMatrix_ptr;

struct DravinNetworkAsync_TAG : DravinNetwork_TAG {
  node_ptr event_symbol;       // shared
  DravinNetworkMatrix_ptr matrix;  // owned
  bool matrix_current;
  Olist_ptr constraints;       // SYNC / WEAK nodes, shared
};

inline bool dravin_network_is_async(DravinNetKind k)
{
  return k == DravinNetKind::Async || k == DravinNetKind::DiscAsync || k == DravinNetKind::HybridAsync;
}

void dravin_network_init(DravinNetwork_ptr self, TarvoEnv_ptr env, DravinNetKind kind);
// Releases the processes, the list and the index (not the record).
void dravin_network_deinit(DravinNetwork_ptr self);
// Finalisers of the asynchronous classes (defined with them).
void dravin_network_async_deinit(DravinNetwork_ptr self);
bool dravin_network_async_has_shared_behaviors(DravinNetwork_ptr self);
