// Options of one printing of a trace: step range, defines shown or not,
// the hiding prefix and regular expression that filter symbol names,
// obfuscation of names and the output stream. Owned by its creator.
#pragma once

#include <regex.h>

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;
typedef struct OStream_TAG* OStream_ptr;
typedef struct TraceOpt_TAG* TraceOpt_ptr;

TraceOpt_ptr TraceOpt_create(StreamMgr_ptr streams);
// Defaults, then the traces_* options of the environment (defines with next
// never shown under backward_compatibility).
TraceOpt_ptr TraceOpt_create_from_env(TarvoEnv_ptr env);
// Flushes and frees the stream wrapper; the FILE stays open.
void TraceOpt_destroy(TraceOpt_ptr self);

bool TraceOpt_obfuscate(const TraceOpt_ptr self);
void TraceOpt_set_obfuscate(TraceOpt_ptr self, bool obfuscate);
unsigned TraceOpt_from_here(const TraceOpt_ptr self);
void TraceOpt_set_from_here(TraceOpt_ptr self, unsigned index);
unsigned TraceOpt_to_here(const TraceOpt_ptr self);
void TraceOpt_set_to_here(TraceOpt_ptr self, unsigned index);
bool TraceOpt_show_defines(const TraceOpt_ptr self);
void TraceOpt_set_show_defines(TraceOpt_ptr self, bool show);
bool TraceOpt_show_defines_with_next(const TraceOpt_ptr self);
void TraceOpt_set_show_defines_with_next(TraceOpt_ptr self, bool show);
const char* TraceOpt_hiding_prefix(const TraceOpt_ptr self);
void TraceOpt_set_hiding_prefix(TraceOpt_ptr self, const char* prefix);
regex_t* TraceOpt_regexp(const TraceOpt_ptr self);
OStream_ptr TraceOpt_output_stream(const TraceOpt_ptr self);
// Detaches the wrapper from its FILE (left open) and attaches `out`.
void TraceOpt_set_output_stream(TraceOpt_ptr self, FILE* out);
