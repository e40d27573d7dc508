// Normalizers of the core node types (100 to 270) and of the PSL operator
// codes (1000 to 1061). Leaves whose children are payloads are shared as
// they are; every other node is rebuilt from its normalized children,
// right child first.
#pragma once

#include "tarvo/core/node/normalizers/NormalizerBase.h"

typedef struct NormalizerCore_TAG* NormalizerCore_ptr;
typedef struct NormalizerPsl_TAG* NormalizerPsl_ptr;

struct NormalizerCore_TAG : NormalizerBase_TAG {};
struct NormalizerPsl_TAG : NormalizerBase_TAG {};

NormalizerCore_ptr NormalizerCore_create(TarvoEnv_ptr env, const char* name);
void normalizer_core_init(NormalizerCore_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num);
void normalizer_core_deinit(NormalizerCore_ptr self);
node_ptr normalizer_core_normalize_node(NormalizerBase_ptr self, node_ptr node);

NormalizerPsl_ptr NormalizerPsl_create(TarvoEnv_ptr env, const char* name);
void normalizer_psl_init(NormalizerPsl_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num);
void normalizer_psl_deinit(NormalizerPsl_ptr self);
node_ptr normalizer_psl_normalize_node(NormalizerBase_ptr self, node_ptr node);
