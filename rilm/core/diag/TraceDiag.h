// The twin-plant trace plug-in: prints a trace of the twin plant with the
// two copies of each symbol side by side (symbols sorted by their name
// without the twin tag, the left copy first).
#pragma once

#include "tarvo/core/trace/plugins/TracePlugin.h"

typedef struct NodeList_TAG* NodeList_ptr;

typedef struct TraceDiag_TAG* TraceDiag_ptr;
struct TraceDiag_TAG : TracePlugin_TAG {};

TraceDiag_ptr TraceDiag_create();
void trace_diag_init(TraceDiag_ptr self);
void trace_diag_deinit(TraceDiag_ptr self);
int trace_diag_action(const TracePlugin_ptr self);
// A new list with the symbols in twin order.
NodeList_ptr sort_symblist(TarvoEnv_ptr env, NodeList_ptr symbols);
void qs_sort(TarvoEnv_ptr env, node_ptr* symbols, int first, int last);
bool qs_less_equal(TarvoEnv_ptr env, node_ptr a, node_ptr b);
