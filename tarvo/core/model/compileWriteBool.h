// Writing the boolean form of a model: the boolean machine over the bits of
// the encoding, every non-boolean variable as a define of its bits, and the
// properties booleanised on the fly.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct BoolSexpFsm_TAG* BoolSexpFsm_ptr;

// The machine and the properties of its hierarchy. `layers` holds the
// SymbLayer_ptr to write; a temporary layer for the determinisation
// variables of the properties is appended to it and removed from the table
// when the writer ends, so the caller must not use that last entry.
void Compile_WriteBoolModel(TarvoEnv_ptr env, FILE* out, BddEnc_ptr enc, NodeList_ptr layers, const char* header,
                            BoolSexpFsm_ptr fsm, bool force_flatten);
// The machine part only, without sharing.
void Compile_WriteBoolFsm(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, NodeList_ptr layers, const char* header,
                          BoolSexpFsm_ptr fsm, bool force_flatten);
// The property part only, without sharing, over the encoding's table.
void Compile_WriteBoolSpecs(TarvoEnv_ptr env, FILE* out, BddEnc_ptr enc, FlatHierarchy_ptr hierarchy);

// The environment's boolean model (the layers of the default class that are
// committed to the boolean encoding, each followed by its bit layer) under
// "MODULE main"; `file_name` is only for the log (null for stdout). 0 on
// success, 1 when an error was reported.
int Compile_write_model_flat_bool(TarvoEnv_ptr env, const char* file_name, FILE* out);
