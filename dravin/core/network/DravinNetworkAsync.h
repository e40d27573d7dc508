// Asynchronous networks: processes step one at a time, each step labelled
// by an event of the moving process (the value of its event variable, the
// network's event symbol under the process name), except where strong
// (SYNC) or weak (WEAK) constraints make events of several processes fire
// together. The network keeps its constraints in insertion order and a
// synchronisation matrix over them, which goes stale at every addition and
// is rebuilt only by DravinNetworkAsync_update_matrix (or add_sync with its
// flag set). Discrete networks hold discrete processes, hybrid networks
// hybrid processes.
#pragma once

#include "dravin/core/network/DravinNetwork.h"
#include "tarvo/core/utils/Olist.h"

typedef struct DravinNetworkMatrix_TAG* DravinNetworkMatrix_ptr;

DravinNetwork_ptr DravinNetworkAsync_create(TarvoEnv_ptr env, node_ptr event_symbol);
DravinNetwork_ptr DravinNetworkDiscAsync_create(TarvoEnv_ptr env, node_ptr event_symbol);
DravinNetwork_ptr DravinNetworkHybridAsync_create(TarvoEnv_ptr env, node_ptr event_symbol);
// Each class's destroy: the virtual finalize (matrix, constraint list, then
// the processes).
void DravinNetworkAsync_destroy(DravinNetwork_ptr self);
void DravinNetworkDiscAsync_destroy(DravinNetwork_ptr self);
void DravinNetworkHybridAsync_destroy(DravinNetwork_ptr self);
bool DravinNetwork_is_async(const DravinNetwork_ptr self);
bool DravinNetwork_is_disc_async(const DravinNetwork_ptr self);
bool DravinNetwork_is_hybrid_async(const DravinNetwork_ptr self);

node_ptr DravinNetworkAsync_get_event_symbol(DravinNetwork_ptr self);
DravinNetworkMatrix_ptr DravinNetworkAsync_get_matrix(DravinNetwork_ptr self);
void DravinNetworkAsync_add_sync(DravinNetwork_ptr self, node_ptr sync, bool update_now);
void DravinNetworkAsync_update_matrix(DravinNetwork_ptr self);

node_ptr DravinNetworkAsync_lookup_shared_event(DravinNetwork_ptr self, node_ptr p1, node_ptr e1, node_ptr p2);
node_ptr DravinNetworkAsync_get_shared_vars_eq(DravinNetwork_ptr self, node_ptr p1, node_ptr e1, int t1, node_ptr p2,
                                               node_ptr ignored, int t2);
Set_t DravinNetworkAsync_get_neighbor_processes_name(DravinNetwork_ptr self, node_ptr name);
Set_t DravinNetworkAsync_get_neighbor_processes(DravinNetwork_ptr self, node_ptr name);
node_ptr DravinNetworkAsync_get_proc_event_var(DravinNetwork_ptr self, DravinNetworkProcess_ptr process);
node_ptr DravinNetworkAsync_get_proc_event_var_by_name(DravinNetwork_ptr self, node_ptr name);
// New sets.
Set_t DravinNetworkAsync_get_event_vars(DravinNetwork_ptr self);
Set_t DravinNetworkAsync_get_proc_alphabet(DravinNetwork_ptr self, DravinNetworkProcess_ptr process);
Set_t DravinNetworkAsync_get_local_alphabet(DravinNetwork_ptr self, DravinNetworkProcess_ptr process);
// Reports an impossible case: only discrete networks list their events.
Olist_ptr DravinNetworkAsync_get_disj_events(DravinNetwork_ptr self);
// New synchronisation vector: every way events may fire together (the
// matrix must be current). Destroy with DravinSyncVector_destroy.
Olist_ptr DravinNetworkDiscAsync_get_disj_events(DravinNetwork_ptr self);
node_ptr DravinNetworkDiscAsync_get_simpl_trans(DravinNetwork_ptr self, DravinNetworkProcess_ptr process, node_ptr event);
node_ptr DravinNetworkDiscAsync_get_simpl_trans_set(DravinNetwork_ptr self, DravinNetworkProcess_ptr process,
                                                    Set_t events);
node_ptr DravinNetworkDiscAsync_get_local_trans(DravinNetwork_ptr self, DravinNetworkProcess_ptr process);
DravinNetworkProcDisc_ptr DravinNetworkDiscAsyncIter_get_proc(DravinNetworkIter iter);
DravinNetworkProcHybrid_ptr DravinNetworkHybridAsyncIter_get_proc(DravinNetworkIter iter);

// Constraint iteration: 1 strong only, 2 weak only, 3 both.
enum { DRAVIN_SYNC_ITER_STRONG = 1, DRAVIN_SYNC_ITER_WEAK = 2, DRAVIN_SYNC_ITER_ALL = 3 };
struct DravinSyncIter {
  Oiter pos;
  int filter;
};
DravinSyncIter DravinSyncIter_get_first(DravinNetwork_ptr network, int filter);
DravinSyncIter DravinSyncIter_get_next(DravinSyncIter iter);
bool DravinSyncIter_is_end(DravinSyncIter iter);
node_ptr DravinSyncIter_get_sync(DravinSyncIter iter);
