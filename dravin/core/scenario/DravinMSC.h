// A compiled scenario: message sequences (the expected local run of one
// process: invariant 0, event 0, invariant 1, ..., event n-1, invariant n),
// charts that group the sequences of the processes taking part, and one
// extended chart that chains charts between global conditions.
//
// Ownership: the extended chart owns its charts and the charts own their
// sequences. A sequence may sit in several charts and a chart at several
// positions; destroying an extended chart releases each of them once.
// Expression nodes are shared and never owned.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
struct NodeMgr_TAG;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
struct MasterPrinter_TAG;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;
typedef struct Olist_TAG* Olist_ptr;

typedef struct DravinMessageSequence_TAG* DravinMessageSequence_ptr;
typedef struct DravinMSC_TAG* DravinMSC_ptr;
typedef struct DravinExtendedMSC_TAG* DravinExtendedMSC_ptr;

// Message sequences. Name and context are normalised with the environment's
// master normaliser. Reading an index outside the stored elements is a
// misuse of the growable array and ends the process.
DravinMessageSequence_ptr DravinMessageSequence_create(TarvoEnv_ptr env, node_ptr name, node_ptr context);
void DravinMessageSequence_destroy(DravinMessageSequence_ptr self);
void DravinMessageSequence_append_event(DravinMessageSequence_ptr self, node_ptr invariant, node_ptr event,
                                        node_ptr event_condition, node_ptr next_event_condition);
void DravinMessageSequence_append_last_invariant(DravinMessageSequence_ptr self, node_ptr invariant);
void DravinMessageSequence_set_invariant(DravinMessageSequence_ptr self, node_ptr expr, int index);
void DravinMessageSequence_set_evt_cond(DravinMessageSequence_ptr self, node_ptr expr, int index);
void DravinMessageSequence_set_evt_next_cond(DravinMessageSequence_ptr self, node_ptr expr, int index);
int DravinMessageSequence_get_length(const DravinMessageSequence_ptr self);
node_ptr DravinMessageSequence_get_name(const DravinMessageSequence_ptr self);
node_ptr DravinMessageSequence_get_context(const DravinMessageSequence_ptr self);
node_ptr DravinMessageSequence_get_event_i(DravinMessageSequence_ptr self, int i);
node_ptr DravinMessageSequence_get_invariant_i(DravinMessageSequence_ptr self, int i);
node_ptr DravinMessageSequence_get_event_condition_i(DravinMessageSequence_ptr self, int i);
node_ptr DravinMessageSequence_get_event_next_condition_i(DravinMessageSequence_ptr self, int i);
void DravinMessageSequence_print(DravinMessageSequence_ptr self, MasterPrinter_ptr printer, FILE* out);

// Charts. The process of a sequence is the shared node DOT(null, context).
// Table order (of printing and of the sequence list) is insertion order.
DravinMSC_ptr DravinMSC_create(NodeMgr_ptr nodes, node_ptr name);
void DravinMSC_destroy(DravinMSC_ptr self);
// Frees the chart's record and tables but none of its sequences (for an
// owner that releases shared sequences itself).
void DravinMSC_free_record(DravinMSC_ptr self);
void DravinMSC_add_ms(DravinMSC_ptr self, DravinMessageSequence_ptr ms, node_ptr context);
DravinMessageSequence_ptr DravinMSC_get_ms(DravinMSC_ptr self, node_ptr process_name);
node_ptr DravinMSC_get_proc_name_for_ms(DravinMSC_ptr self, DravinMessageSequence_ptr ms);
node_ptr DravinMSC_lookup_name_for_ms(DravinMSC_ptr self, DravinMessageSequence_ptr ms);
void DravinMSC_add_abs(DravinMSC_ptr self, DravinMessageSequence_ptr ms, node_ptr abstractions);
node_ptr DravinMSC_get_abs(DravinMSC_ptr self, DravinMessageSequence_ptr ms);
node_ptr DravinMSC_get_name(const DravinMSC_ptr self);
int DravinMSC_get_max_length(DravinMSC_ptr self);
// New list; the caller destroys the list, not the sequences.
Olist_ptr DravinMSC_get_ms_list(DravinMSC_ptr self);
void DravinMSC_print(DravinMSC_ptr self, MasterPrinter_ptr printer, FILE* out);

// Extended charts: condition i holds before chart i, condition count after
// the last chart.
DravinExtendedMSC_ptr DravinExtendedMSC_create(node_ptr name);
void DravinExtendedMSC_destroy(DravinExtendedMSC_ptr self);
void DravinExtendedMSC_append_msc(DravinExtendedMSC_ptr self, node_ptr condition, DravinMSC_ptr msc);
void DravinExtendedMSC_append_final_condition(DravinExtendedMSC_ptr self, node_ptr condition);
DravinMSC_ptr DravinExtendedMSC_get_msc_i(DravinExtendedMSC_ptr self, int i);
node_ptr DravinExtendedMSC_get_global_condition_i(DravinExtendedMSC_ptr self, int i);
int DravinExtendedMSC_get_length(const DravinExtendedMSC_ptr self);
node_ptr DravinExtendedMSC_get_name(const DravinExtendedMSC_ptr self);
void DravinExtendedMSC_print(DravinExtendedMSC_ptr self, MasterPrinter_ptr printer, FILE* out);
