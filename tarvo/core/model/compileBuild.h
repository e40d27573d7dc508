// Model construction steps after flattening, and the readiness checks that
// tell a caller whether a step was done (printing the advice that names the
// command to run). Each check returns 0 when the step is done, 1 otherwise;
// a null file silences the advice.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

int Compile_check_if_flattening_was_built(TarvoEnv_ptr env, FILE* file);
int Compile_check_if_flat_model_was_built(TarvoEnv_ptr env, FILE* file, bool forced);
int Compile_check_if_encoding_was_built(TarvoEnv_ptr env, FILE* file);
int Compile_check_if_model_was_built(TarvoEnv_ptr env, FILE* file, bool forced);
int Compile_check_if_bool_model_was_built(TarvoEnv_ptr env, FILE* file, bool forced);
int Compile_check_if_model_layer_is_in_bddenc(TarvoEnv_ptr env, FILE* file);

// Creates the boolean and BDD encodings and commits the layer "model" to
// them (the BDD encoding skips it when bdd_optional and the model has no
// enumerations and no constants); returns 0.
int Compile_encode_variables(TarvoEnv_ptr env, const char* input_order_file, bool bdd_optional);
// The scalar machine of the flat hierarchy over the variables of "model".
int Compile_create_flat_model(TarvoEnv_ptr env);
// The boolean machine, determinisation variables in a new layer "determ"
// (removed again when the construction fails, which is passed on).
int Compile_create_boolean_model(TarvoEnv_ptr env);
// The BDD machine (partition_method -1 keeps the option); 1 on failure.
int Compile_build_model(TarvoEnv_ptr env, int partition_method);
