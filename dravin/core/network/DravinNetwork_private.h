// Record layouts of networks and processes, shared by the network modules.
// Every class embeds its parent first; its initialiser stores the virtual
// operations it overrides, and its finalize releases what it adds and then
// calls the parent's (asynchronous networks keep their constraints and
// matrix in the subclass record).
#pragma once

#include <map>

#include "dravin/core/network/DravinNetwork.h"
#include "tarvo/core/utils/EnvObject.h"

enum class DravinNetKind { Base, Sync, DiscSync, Async, DiscAsync, HybridAsync };

// Virtual operations of processes and networks: function pointers stored
// by each class's initialiser (a subclass overrides by storing its own).
typedef Set_t (*DravinNetworkProcess_GetUsedVarsFn)(DravinNetworkProcess_ptr self);
typedef DravinNetworkProcess_ptr (*DravinNetwork_FindProcessFn)(DravinNetwork_ptr self, node_ptr name);
typedef void (*DravinNetwork_AddProcessFn)(DravinNetwork_ptr self, DravinNetworkProcess_ptr process);
typedef bool (*DravinNetwork_HasSharedBehaviorsFn)(DravinNetwork_ptr self);

struct DravinNetworkProcess_TAG : EnvObject_TAG {
  node_ptr name;  // not owned; null for the main process
  Set_t vars;     // frozen copy, owned
  Set_t used;     // owned
  DravinNetworkProcess_GetUsedVarsFn get_used_vars;
  // Shorthand for the environment of the object.
  TarvoEnv_ptr env() const { return environment; }
};

struct DravinNetworkProcDisc_TAG : DravinNetworkProcess_TAG {
  SexpFsm_ptr fsm;
  std::map<node_ptr, node_ptr> simpl_trans;
};

struct DravinNetworkProcHybrid_TAG : DravinNetworkProcess_TAG {
  DravinSymbolicHA_ptr sha;
};

struct DravinNetwork_TAG : EnvObject_TAG {
  DravinNetKind kind;  // the class, for the type queries
  Olist_ptr processes;
  std::map<node_ptr, DravinNetworkProcess_ptr> index;
  DravinNetwork_FindProcessFn find_process_by_name;
  DravinNetwork_AddProcessFn add_process;
  DravinNetwork_HasSharedBehaviorsFn has_shared_behaviors;
  TarvoEnv_ptr env() const { return environment; }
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

// Initialises the base class (its operations and finalize); a subclass
// initialiser calls it first and then stores its overrides.
void dravin_network_init(DravinNetwork_ptr self, TarvoEnv_ptr env, DravinNetKind kind);
// Releases the processes, the list and the index (not the record).
void dravin_network_deinit(DravinNetwork_ptr self);
// The base class's add_process, for overrides that extend it.
void dravin_network_add_process(DravinNetwork_ptr self, DravinNetworkProcess_ptr process);
