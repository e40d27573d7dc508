// Partial-order groups of a chart over an asynchronous network: the message
// sequences are replayed, a process taking its next event only together
// with the partner events the network's synchronisations require, and the
// synchronisation steps so made are cut into maximal runs of steps over
// pairwise different message sequences (they could happen in any order).
// A last group holds one step with, per sequence, the index of its last
// local segment (the sequence's length).
#pragma once

#include <cstdio>

typedef struct DravinNetwork_TAG* DravinNetwork_ptr;
typedef struct DravinMSC_TAG* DravinMSC_ptr;
typedef struct DravinMessageSequence_TAG* DravinMessageSequence_ptr;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;
#include "tarvo/core/utils/Olist.h"

typedef struct DravinScenarioMSTuple_TAG* DravinScenarioMSTuple_ptr;
typedef struct DravinScenarioMSCHelper_TAG* DravinScenarioMSCHelper_ptr;
typedef struct DravinScenarioMSCIter_TAG* DravinScenarioMSCIter_ptr;

// A chart whose replay deadlocks, or whose process moves on an event a
// partner cannot match, ends with the internal error "Inconsistent MS
// structure".
DravinScenarioMSCHelper_ptr DravinScenarioMSCHelper_create(DravinNetwork_ptr network, DravinMSC_ptr chart);
void DravinScenarioMSCHelper_destroy(DravinScenarioMSCHelper_ptr self);
// Every tuple, in the order made (the final step's last).
Olist_ptr DravinScenarioMSCHelper_get_ordered_list(DravinScenarioMSCHelper_ptr self);
Oiter DravinScenarioMSCHelper_get_po_groups_iter(DravinScenarioMSCHelper_ptr self);

DravinMessageSequence_ptr DravinScenarioMSTuple_get_ms(DravinScenarioMSTuple_ptr self);
int DravinScenarioMSTuple_get_event(DravinScenarioMSTuple_ptr self);
void DravinScenarioMSTuple_print_event_list(DravinScenarioMSCHelper_ptr self, MasterPrinter_ptr printer, FILE* out);
void DravinScenarioMSTuple_print_po_groups(DravinScenarioMSCHelper_ptr self, MasterPrinter_ptr printer, FILE* out);

// A position: group, step in the group, tuple in the step.
DravinScenarioMSCIter_ptr DravinScenarioMSCHelper_get_iter(DravinScenarioMSCHelper_ptr self);
void DravinScenarioMSCIter_destroy(DravinScenarioMSCIter_ptr self);
void DravinScenarioMSCIter_next_group(DravinScenarioMSCIter_ptr self);
void DravinScenarioMSCIter_next_sync(DravinScenarioMSCIter_ptr self);
void DravinScenarioMSCIter_next_event(DravinScenarioMSCIter_ptr self);
void DravinScenarioMSCIter_reset_sync(DravinScenarioMSCIter_ptr self);
void DravinScenarioMSCIter_reset_event(DravinScenarioMSCIter_ptr self);
bool DravinScenarioMSCIter_is_end_group(DravinScenarioMSCIter_ptr self);
bool DravinScenarioMSCIter_is_end_sync(DravinScenarioMSCIter_ptr self);
bool DravinScenarioMSCIter_is_end_event(DravinScenarioMSCIter_ptr self);
DravinScenarioMSTuple_ptr DravinScenarioMSCIter_get_event(DravinScenarioMSCIter_ptr self);
// True on the last step of the last group (or past the ends).
bool DravinScenarioMSCIter_is_last_local_path(DravinScenarioMSCIter_ptr self);
// Prints the rest of the groups and leaves the iterator at the end.
void DravinScenarioMSCIter_print_msc(DravinScenarioMSCIter_ptr self, MasterPrinter_ptr printer, FILE* out);
