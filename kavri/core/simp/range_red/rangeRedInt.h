// Bound arithmetic shared by the domain and the evaluator: constants read as
// 128-bit integers (words by their signedness) and built back in the kind
// of a model constant.
#pragma once

#include "tarvo/core/utils/node.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

node_ptr range_bound_make(TarvoEnv_ptr env, node_ptr like, __int128 v);
__int128 range_bound_value(node_ptr n);
bool range_is_bound(node_ptr n);
__int128 range_kind_min(node_ptr like);
__int128 range_kind_max(node_ptr like);
