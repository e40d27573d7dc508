// Writes HRELTL problems as text: declarations, assignments, constraints,
// and each HRELTL formula in a CONSTRAINT section, without module frame.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct HrcDumper_TAG* HrcDumper_ptr;

// A hierarchy dumper writing to `out` (destroy it with HrcDumper_destroy,
// which closes the stream unless it is the current output or error
// stream). Event types are written "event", continuous ones "continuous".
HrcDumper_ptr HrcDumperHreltl_create(TarvoEnv_ptr env, FILE* out);
// Writes the problem (an Hreltl, or a plain module) and the modules below
// it, each distinct module once, then the syntax errors of the last parse.
void HreltlHrc_DumpModel(HrcNode_ptr node, HrcDumper_ptr dumper);
