// Networks of processes: one process per instance directly under `main`,
// plus at most one nameless main process. The network owns its processes,
// keeps them in insertion order (the order of every iteration) and indexes
// them by normalised name (the main process under "0_main_node_name").
// Discrete processes carry a scalar machine, hybrid processes a symbolic
// hybrid automaton. Synchronous networks behave as the base.
#pragma once

#include "tarvo/core/utils/Olist.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Set_TAG* Set_t;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct DravinSymbolicHA_TAG* DravinSymbolicHA_ptr;

typedef struct DravinNetwork_TAG* DravinNetwork_ptr;
typedef struct DravinNetworkProcess_TAG* DravinNetworkProcess_ptr;
typedef struct DravinNetworkProcDisc_TAG* DravinNetworkProcDisc_ptr;
typedef struct DravinNetworkProcHybrid_TAG* DravinNetworkProcHybrid_ptr;
#define DRAVIN_NETWORK(x) ((DravinNetwork_ptr)(x))
#define DRAVIN_NETWORK_PROCESS(x) ((DravinNetworkProcess_ptr)(x))

DravinNetwork_ptr DravinNetwork_create(TarvoEnv_ptr env);
DravinNetwork_ptr DravinNetworkSync_create(TarvoEnv_ptr env);
DravinNetwork_ptr DravinNetworkDiscSync_create(TarvoEnv_ptr env);
void DravinNetwork_destroy(DravinNetwork_ptr self);
// Each class's destroy: the virtual finalize of the object.
void DravinNetworkSync_destroy(DravinNetwork_ptr self);
void DravinNetworkDiscSync_destroy(DravinNetwork_ptr self);
// Null finds the main process.
DravinNetworkProcess_ptr DravinNetwork_find_process_by_name(DravinNetwork_ptr self, node_ptr name);
// The network takes the process over.
void DravinNetwork_add_process(DravinNetwork_ptr self, DravinNetworkProcess_ptr process);
int DravinNetwork_get_proc_count(const DravinNetwork_ptr self);
bool DravinNetwork_has_main(const DravinNetwork_ptr self);
int DravinNetwork_get_children_count(const DravinNetwork_ptr self);
bool DravinNetwork_has_shared_behaviors(DravinNetwork_ptr self);

// Filtered iteration: 1 named processes, 2 the main process, 3 all.
enum { DRAVIN_NET_ITER_NAMED = 1, DRAVIN_NET_ITER_MAIN = 2, DRAVIN_NET_ITER_ALL = 3 };
struct DravinNetworkIter {
  DravinNetwork_ptr network;
  int filter;
  Oiter pos;
};
DravinNetworkIter DravinNetworkIter_get_first(DravinNetwork_ptr network, int filter);
void DravinNetworkIter_get_next(DravinNetworkIter* iter);
bool DravinNetworkIter_is_end(DravinNetworkIter iter);
DravinNetworkProcess_ptr DravinNetworkIter_get_proc(DravinNetworkIter iter);

// Processes: a name (null for main) and a frozen copy of their variables.
DravinNetworkProcess_ptr DravinNetworkProcess_create(TarvoEnv_ptr env, node_ptr name, Set_t vars);
DravinNetworkProcDisc_ptr DravinNetworkProcDisc_create(TarvoEnv_ptr env, node_ptr name, Set_t vars);
DravinNetworkProcHybrid_ptr DravinNetworkProcHybrid_create(TarvoEnv_ptr env, node_ptr name, Set_t vars);
void DravinNetworkProcess_destroy(DravinNetworkProcess_ptr self);
void DravinNetworkProcDisc_destroy(DravinNetworkProcDisc_ptr self);
void DravinNetworkProcHybrid_destroy(DravinNetworkProcHybrid_ptr self);
node_ptr DravinNetworkProcess_get_name(const DravinNetworkProcess_ptr self);
Set_t DravinNetworkProcess_get_proc_vars(const DravinNetworkProcess_ptr self);
Set_t DravinNetworkProcess_get_used_vars(DravinNetworkProcess_ptr self);

// Builds the machine from the hierarchy (which the machine copies) and
// empties the simplified-transition cache.
void DravinNetworkProcDisc_create_fsm(DravinNetworkProcDisc_ptr self, FlatHierarchy_ptr fh, Set_t vars);
SexpFsm_ptr DravinNetworkProcDisc_get_fsm(const DravinNetworkProcDisc_ptr self);
// guard AND (T AND (I AND next(I))) over the machine, cached per guard.
node_ptr DravinNetworkProcDisc_get_simpl_trans(DravinNetworkProcDisc_ptr self, node_ptr guard);
DravinSymbolicHA_ptr DravinNetworkProcHybrid_get_symbolic_ha(const DravinNetworkProcHybrid_ptr self);
// A new set of the process variables that are declared, non-array,
// continuous variables of the environment's symbol table.
Set_t DravinNetworkProcHybrid_get_cont_vars(const DravinNetworkProcHybrid_ptr self);
