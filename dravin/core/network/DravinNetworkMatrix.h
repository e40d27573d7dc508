// The synchronisation matrix of an asynchronous network: for every ordered
// pair of processes (i, j), which event of i synchronises with which event
// of j, how strongly, under which equalities and which can-do guard. Every
// constraint gives two mirror edges; the relation is closed transitively
// (two partners of one event synchronise with each other). Names, events
// and guards are normalised before they become keys. The matrix is rebuilt
// whole by update; there is no incremental change.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Set_TAG* Set_t;
typedef struct Olist_TAG* Olist_ptr;
typedef struct DravinNetworkMatrix_TAG* DravinNetworkMatrix_ptr;

// `constraints`: SYNC / WEAK nodes; `names`: process names, indexed 1..n in
// list order. A duplicate direct edge reports an error and exits.
DravinNetworkMatrix_ptr DravinNetworkMatrix_create(TarvoEnv_ptr env, Olist_ptr constraints, Olist_ptr names);
void DravinNetworkMatrix_update(DravinNetworkMatrix_ptr self, Olist_ptr constraints, Olist_ptr names);
void DravinNetworkMatrix_destroy(DravinNetworkMatrix_ptr self);

// Partner event of p1's event in p2, or null.
node_ptr DravinNetworkMatrix_lookup_shared_event(DravinNetworkMatrix_ptr self, node_ptr p1, node_ptr e1, node_ptr p2);
// 1 when that edge exists and is weak.
int DravinNetworkMatrix_sync_involves_weak(DravinNetworkMatrix_ptr self, node_ptr p1, node_ptr e1, node_ptr p2);
// True when the event of p synchronises with some other process.
bool DravinNetworkMatrix_is_event_shared(DravinNetworkMatrix_ptr self, node_ptr p, node_ptr event);
// New set of the processes p synchronises with on some event other than the
// time event value.
Set_t DravinNetworkMatrix_lookup_connected_process(DravinNetworkMatrix_ptr self, node_ptr p);
// New set of the events of p1 synchronised with p2.
Set_t DravinNetworkMatrix_get_shared_events(DravinNetworkMatrix_ptr self, node_ptr p1, node_ptr p2);
Set_t DravinNetworkMatrix_get_shared_alphabet(DravinNetworkMatrix_ptr self, node_ptr p1, node_ptr p2);
// New set of the condition entries of the edges of cell (p1, p2).
Set_t DravinNetworkMatrix_get_shared_vars(DravinNetworkMatrix_ptr self, node_ptr p1, node_ptr p2);
// Conjunction of the equalities of the edge (p1, e1, p2), p1's variables at
// time t1 and p2's at t2; TRUE without an edge.
node_ptr DravinNetworkMatrix_get_shared_vars_eq(DravinNetworkMatrix_ptr self, node_ptr p1, node_ptr e1, int t1,
                                                node_ptr p2, node_ptr ignored, int t2);
// New Olist of records (name i, name j, event, partner, condition list as a
// CONS list), one per edge of every cell (i, j), j != i, rows first. The
// caller frees the records with DravinNetworkMatrix_free_edge_list.
struct DravinMatrixEdgeRecord {
  node_ptr p1;
  node_ptr p2;
  node_ptr e1;
  node_ptr e2;
  node_ptr conditions;
};
Olist_ptr DravinNetworkMatrix_convert_to_list(DravinNetworkMatrix_ptr self);
void DravinNetworkMatrix_free_edge_list(Olist_ptr list);
// New synchronisation vector: every alternative of the participants
// (Olist of Pair(process name, event)) moving or stuttering, with strong
// groups moving together and weak can-do guards on movers and stutterers.
Olist_ptr DravinNetworkMatrix_get_sync_vectors(DravinNetworkMatrix_ptr self, Olist_ptr participants);
// Graphviz text of the matrix.
void DravinNetworkMatrix_dump(DravinNetworkMatrix_ptr self, FILE* out);

// Synchronisation vectors: Olist of alternatives, each an Olist of Pairs.
Olist_ptr DravinSyncVector_copy(Olist_ptr vector);
void DravinSyncVector_destroy(Olist_ptr vector);
