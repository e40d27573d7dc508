// Flattening of timed expressions. The core flattener rebuilds `time`
// (as its shared atom), time_until, time_since, "X~" and "Y~" over their
// flattened operands; timed models add that the bounds of intervals are
// flattened too, so that G [0, n] p inside a module whose parameter n is a
// number reads G [0, 3] p in the flat model (the untimed translation and
// the type checker need constant bounds). (Ranges lo..hi of expressions
// have number bounds, which flatten to themselves.)
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void TimedFlatteningPkg_init(TarvoEnv_ptr env);
void TimedFlatteningPkg_quit(TarvoEnv_ptr env);
