// Readiness checks of the model construction steps and the variable
// encoding step (see compileBuild.h).
#include "tarvo/core/compile/compileBuild.h"

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/opt/opt.h"

namespace {

bool coi(TarvoEnv_ptr env) { return opt_cone_of_influence((OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER)); }

// A null file silences the advice only; the calling check still returns its result.
void advise(FILE* file, const char* text) {
  if (file != nullptr) fprintf(file, "%s", text);
}

}  // namespace

// Returns 0 when the step is done and 1 when it is missing, as the checks below do. The read_model
// flag only picks which message is printed.
int Compile_check_if_flattening_was_built(TarvoEnv_ptr, FILE* file) {
  if (cmp_struct_get_flatten_hrc(cmps)) return 0;
  if (cmp_struct_get_read_model(cmps)) {
    advise(file, "The hierarchy must be flattened before. Use the \"flatten_hierarchy\" command.\n");
  } else {
    advise(file, "A model must be read before. Use the \"read_model\" command.\n");
  }
  return 1;
}

// With cone of influence on and forced false this returns 0 even if nothing has been flattened,
// since the exemption is tested first.
int Compile_check_if_flat_model_was_built(TarvoEnv_ptr env, FILE* file, bool forced) {
  if (cmp_struct_get_build_flat_model(cmps) || (coi(env) && !forced)) return 0;
  // The nested check prints its own advice when it fails, so the user is told only of the earliest
  // missing step.
  if (Compile_check_if_flattening_was_built(env, file) == 0) {
    advise(file, "The flat model must be built before (Use the command \"build_flat_model\")\n");
  }
  return 1;
}

int Compile_check_if_encoding_was_built(TarvoEnv_ptr env, FILE* file) {
  if (cmp_struct_get_encode_variables(cmps)) return 0;
  if (Compile_check_if_flattening_was_built(env, file) == 0) {
    advise(file, "The variables must be built before. Use the \"encode_variables\" command.\n");
  }
  return 1;
}

// Here the encoding is required before the cone of influence exemption applies. With the option
// on, variables encoded and no model built, the result is 0 when forced is false, and 1 with the
// "build_model -f" hint when it is true.
int Compile_check_if_model_was_built(TarvoEnv_ptr env, FILE* file, bool forced) {
  if (cmp_struct_get_build_model(cmps)) return 0;
  if (Compile_check_if_encoding_was_built(env, file) != 0) return 1;
  if (coi(env) && !forced) return 0;
  if (coi(env)) {
    advise(file,
           "Model construction was delayed due to the use of Cone Of Influence.\n"
           "Use the command \"build_model -f\" to force the model construction.\n");
  } else {
    advise(file, "A model must be built before. Use the \"build_model\" command.\n");
  }
  return 1;
}

int Compile_check_if_bool_model_was_built(TarvoEnv_ptr env, FILE* file, bool forced) {
  if (cmp_struct_get_build_bool_model(cmps)) return 0;
  // The exemption needs encoded variables; without them control falls through to the encoding
  // check, which prints its advice, and the result is 1.
  if (cmp_struct_get_encode_variables(cmps) && coi(env) && !forced) return 0;
  if (Compile_check_if_encoding_was_built(env, file) == 0 && !cmp_struct_get_build_bool_model(cmps)) {
    advise(file, "The boolean model must be built before.\n");
    if (coi(env) && forced) {
      advise(file, "(Use the command \"build_boolean_model -f\" as Cone Of Influence is enabled.)\n");
    } else {
      advise(file, "(Use the command \"build_boolean_model\")\n");
    }
  }
  return 1;
}

// The encoding flag alone does not answer this, because Compile_encode_variables sets it even when
// it leaves the layer out of the BDD encoder.
int Compile_check_if_model_layer_is_in_bddenc(TarvoEnv_ptr env, FILE* file) {
  if (Compile_check_if_encoding_was_built(env, file) != 0) return 1;
  auto* enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  if (enc != nullptr && BaseEnc_layer_occurs(BASE_ENC(enc), "model")) return 0;
  advise(file, "The \"encode_variable\" must be called without the \"-n\" option to construct the BDD variables.\n");
  return 1;
}

int Compile_encode_variables(TarvoEnv_ptr env, const char* input_order_file, bool bdd_optional) {
  Enc_init_bool_encoding(env);
  auto* benc = (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
  BaseEnc_commit_layer(BASE_ENC(benc), "model");
  Enc_init_bdd_encoding(env, input_order_file);
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  SymbLayer_ptr model = SymbTable_get_layer(st, "model");
  // All three conditions must hold to skip the BDD commit: with bdd_optional true, a single
  // enumerative variable in the symbol table or one constant in the model layer still forces it.
  const bool skip = bdd_optional && !SymbTable_contains_enum_variables(st) && SymbLayer_get_constants_num(model) == 0;
  if (!skip) {
    BaseEnc_commit_layer(BASE_ENC((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER)), "model");
  }
  cmp_struct_set_encode_variables(cmps);
  return 0;
}
