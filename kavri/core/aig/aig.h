// The AIG package: conversions between the model language and AIGER. It
// registers the option `smv2aig_new_encoding`, reads an AIGER file as the
// current model, and writes AIGER files for the current model's properties.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct EnvObject_TAG* EnvObject_ptr;
typedef struct BoolSexpFsm_TAG* BoolSexpFsm_ptr;
typedef struct Olist_TAG* Olist_ptr;

typedef struct aiger aiger;

// A new empty AIGER record whose memory comes from the core's allocator, so
// that exhausted memory gets the tool's out-of-memory report.
aiger* Aig_create_aiger(void);

// Registers the public bool option "smv2aig_new_encoding" (false).
void Aig_init(TarvoEnv_ptr env);
// Unregisters it and drops the AIGER-to-SMV converter of a model read from
// AIGER, when there is one.
void Aig_quit(TarvoEnv_ptr env);

// Reads an AIGER stream as the current model: symbol layer "model", flat
// hierarchy, property database, the converter kept under "_aig2smv_".
// 0 on success, 1 when the AIGER reader fails ("ERROR: %s\n").
int Aig_read_aig(TarvoEnv_ptr env, FILE* in, const char* file_name, bool relational, bool recognition);

// AIGER files for the current model (see Smv2Aig_write_aig).
Olist_ptr Aig_write_aig(TarvoEnv_ptr env, bool binary, const char* name, const char* dir, const char* base,
                        Olist_ptr props);

// The functional AIG of a model given by next assignments, ASCII, to path.
void Aig_functional_smv_to_aig(TarvoEnv_ptr env, EnvObject_ptr object, BoolSexpFsm_ptr fsm, const char* path,
                               const char* controllable);
