// Trace package: start and stop. The package's types and operations are in
// Trace.h (data model), TraceMgr.h (manager, define evaluation, labels),
// TraceOpt.h, BaseEvaluator.h, plugins/, exec/ and loaders/.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void TracePkg_init(TarvoEnv_ptr env);
void TracePkg_quit(TarvoEnv_ptr env);
