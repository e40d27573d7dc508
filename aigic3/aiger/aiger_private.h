// Private bookkeeping of the AIGER record, shared by the record operations
// and the reader and writer.
#pragma once

#include "aigic3/aiger/aiger.h"

struct aiger_type {
    unsigned input : 1;
    unsigned latch : 1;
    unsigned and_gate : 1;
    unsigned mark : 1;
    unsigned onstack : 1;
    unsigned idx;
};

struct aiger_private {
    aiger pub;  // first member: the handle callers hold
    aiger_type* types;
    unsigned size_types;
    unsigned size_inputs, size_latches, size_outputs, size_ands;
    unsigned size_bad, size_constraints, size_justice, size_fairness;
    unsigned size_comments;
    unsigned num_comments;
    unsigned char* coi;
    unsigned size_coi;
    void* memory_mgr;
    aiger_malloc malloc_callback;
    aiger_free free_callback;
    char* error;
};

inline aiger_private* aiger_priv(aiger* r) { return reinterpret_cast<aiger_private*>(r); }

void* aiger_xmalloc(aiger_private* p, size_t bytes);
void aiger_xfree(aiger_private* p, void* block, size_t bytes);
char* aiger_xstrdup(aiger_private* p, const char* s);
void aiger_set_error(aiger_private* p, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Grows the type table for the literal's variable; importing also raises
// maxvar to it.
void aiger_reserve_lit(aiger_private* p, unsigned lit);
void aiger_import_lit(aiger_private* p, unsigned lit);
// Sizes the type table for maxvar and the lists (inputs, latches, outputs,
// ands, bad, constraints, justice, fairness) for the given counts.
void aiger_reserve_header(aiger_private* p, unsigned maxvar, const unsigned counts[8]);
