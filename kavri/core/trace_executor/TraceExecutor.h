// Writes a model as one self-contained source file of a stand-alone trace
// checker: a program that reads a trace in the core's XML format and tells
// whether each of its steps is compatible with the model's INIT, INVAR,
// TRANS and DEFINE declarations (see print_runtime_main_h/_c for the fixed
// part). The program compiles as C++ against the core library's headers
// and expat; the tool never compiles it.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/TarvoEnv.h"

typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct TraceExecutor_TAG* TraceExecutor_ptr;
typedef struct Trie_TAG* Trie_ptr;

/* The package, started and stopped with the extended engines. */
void Trace_Executor_init(TarvoEnv_ptr env);
void Trace_Executor_quit(TarvoEnv_ptr env);
void Trace_Executor_reset(TarvoEnv_ptr env);

// Writes the checker of `machine` to `path`; with `completeness` the
// checker stops on a step that leaves a symbol out. Answers 0. Errors
// (unwritable file, frozen variables) go through the error manager.
int Trace_executor_dump_c(TarvoEnv_ptr env, SexpFsm_ptr machine, const char* path, bool completeness);

TraceExecutor_ptr TraceExecutor_create(const char* path, SexpFsm_ptr machine, SymbTable_ptr st, bool completeness);
void TraceExecutor_output_model(TraceExecutor_ptr self);
void TraceExecutor_destroy(TraceExecutor_ptr self);

// The fixed runtime texts written before and after the model part.
void print_runtime_main_h(FILE* out);
void print_runtime_main_c(FILE* out);

/* A character trie of strings. */
typedef void (*Trie_callback)(char c, int depth, bool ends, const char* string);
Trie_ptr Trie_create(void);
// Walks or creates one node per character; the string (the caller's
// pointer) is kept at the node where it ends.
void Trie_insert(Trie_ptr self, const char* string);
// Whether the string was inserted (false for an empty trie).
bool Trie_contains(Trie_ptr self, const char* string);
// Depth first below the root, children in character order: `enter` before
// a node's children and `leave` after them, with the node's character, its
// depth (0 for the root's children), whether a string ends there and that
// string.
void Trie_callback_iterate(Trie_ptr self, Trie_callback enter, Trie_callback leave);
// Frees the nodes and, with `free_strings`, the kept strings (free()).
void Trie_destroy(Trie_ptr self, bool free_strings);
