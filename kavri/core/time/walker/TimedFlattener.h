// Flattening of timed expressions: "Timed Flattener" (types 100..274), in
// place of the extended flattener in the environment's flattener master.
// `time` becomes its shared atom, time_until, time_since, "X~" and "Y~" are
// rebuilt over their flattened operand, and the bounds of a range lo..hi are
// flattened, so that G [0, n] p inside a module whose parameter n is a number
// reads G [0, 3] p in the flat model (the untimed translation and the type
// checker need constant bounds). Every other node is the extended
// flattener's. The core walk treats the timed nodes nested under core
// operators in place, with the same answers (the range bounds while the
// timed package runs).
#pragma once

#include "kavri/core/compile/KavriWalkers.h"

typedef struct TimedFlattener_TAG* TimedFlattener_ptr;
struct TimedFlattener_TAG : KavriFlattener_TAG {};

TimedFlattener_ptr TimedFlattener_create(TarvoEnv_ptr env);

void TimedFlatteningPkg_init(TarvoEnv_ptr env);
void TimedFlatteningPkg_quit(TarvoEnv_ptr env);
