// Test oracle: a hybrid-language model of discrete semantics written as the
// SMV implementation of its component (lumo_discrete_oracle.cpp).
#pragma once

#include <string>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;

// The SMV text of the model in `file` for `component`; empty when the model
// cannot be read, compiled or translated.
std::string lumo_discrete_oracle(TarvoEnv_ptr env, ZelkComponent_ptr component, const char* file);
