// SBMC package state, fresh variables and the loop selector layer.
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/OStream.h"

namespace {

constexpr const char* kUniqueId = "esbmcuid";
constexpr const char* kLoopLayerAdded = "esbmclovaad";
constexpr const char* kHasLoopVar = "esbmchlv";
constexpr const char* kLoopVar = "esbmclv";
constexpr const char* kLoopLayer = "SBMC LOOP var";

void log_gt1(TarvoEnv_ptr env, const char* text) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opts != nullptr && opt_verbose_level_gt(opts, 1)) OStream_print_text(Logger_get_ostream(Logger_of(env)), text);
}

}  // namespace

void SBmc_Init(TarvoEnv_ptr env) {
  log_gt1(env, "Initializing the SBMC package... \n");
  sbmc_reset_unique_id(env);
  log_gt1(env, "Done \n");
}

void SBmc_Quit(TarvoEnv_ptr env) {
  log_gt1(env, "Resetting the SBMC module...\n");
  sbmc_reset_unique_id(env);
  log_gt1(env, "Done \n");
}

void sbmc_reset_unique_id(TarvoEnv_ptr env) { TarvoEnv_set_or_replace_value(env, kUniqueId, (void*)(intptr_t)1); }

int sbmc_get_unique_id(TarvoEnv_ptr env) {
  if (!TarvoEnv_has_value(env, kUniqueId)) sbmc_reset_unique_id(env);
  return (int)(intptr_t)TarvoEnv_get_value(env, kUniqueId) - 2;
}

void sbmc_increment_unique_id(TarvoEnv_ptr env) {
  const int id = sbmc_get_unique_id(env) + 1;
  TarvoEnv_set_or_replace_value(env, kUniqueId, (void*)(intptr_t)(id + 2));
}

char* sbmc_real_k_string(const unsigned k_real) {
  char* s = (char*)std::malloc(32);
  if (k_real == sbmc_L_state()) std::snprintf(s, 32, "L");
  else if (k_real == sbmc_E_state()) std::snprintf(s, 32, "E");
  else std::snprintf(s, 32, "%u", sbmc_model_k(k_real));
  return s;
}

node_ptr sbmc_add_new_state_variable(TarvoEnv_ptr env, SymbLayer_ptr layer, const char* name) {
  const std::string text = std::to_string(sbmc_get_unique_id(env)) + "_" + name;
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  node_ptr var = NodeMgr_find_node(nodes, DOT, nullptr,
                                   NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, text.c_str()),
                                                     nullptr));
  SymbLayer_declare_state_var(layer, var, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
  return var;
}

node_ptr sbmc_loop_var_name_get(TarvoEnv_ptr env) {
  return TarvoEnv_get_flag(env, kHasLoopVar) ? (node_ptr)TarvoEnv_get_value(env, kLoopVar) : nullptr;
}

void sbmc_loop_var_name_set(TarvoEnv_ptr env, node_ptr n) {
  TarvoEnv_set_or_replace_value(env, kLoopVar, n);
  TarvoEnv_set_flag(env, kHasLoopVar, n != nullptr);
}

void sbmc_add_loop_variable(BddEnc_ptr bdd_enc, BeFsm_ptr fsm) {
  BeEnc_ptr be_enc = BeFsm_get_be_encoding(fsm);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(be_enc));
  if (TarvoEnv_get_flag(env, kLoopLayerAdded)) sbmc_remove_loop_variable(bdd_enc, fsm);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(be_enc));
  SymbLayer_ptr layer = SymbTable_create_layer(st, kLoopLayer, SYMB_LAYER_POS_BOTTOM);
  sbmc_increment_unique_id(env);
  sbmc_loop_var_name_set(env, sbmc_add_new_state_variable(env, layer, "#SBMC_LTL_l"));
  BaseEnc_commit_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(be_enc))), kLoopLayer);
  BaseEnc_commit_layer(BASE_ENC(be_enc), kLoopLayer);
  if (bdd_enc != nullptr) BaseEnc_commit_layer(BASE_ENC(bdd_enc), kLoopLayer);
  TarvoEnv_set_flag(env, kLoopLayerAdded, true);
}

void sbmc_remove_loop_variable(BddEnc_ptr bdd_enc, BeFsm_ptr fsm) {
  BeEnc_ptr be_enc = BeFsm_get_be_encoding(fsm);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(be_enc));
  if (!TarvoEnv_get_flag(env, kLoopLayerAdded)) return;
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(be_enc));
  if (bdd_enc != nullptr) BaseEnc_remove_layer(BASE_ENC(bdd_enc), kLoopLayer);
  BaseEnc_remove_layer(BASE_ENC(be_enc), kLoopLayer);
  BaseEnc_remove_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(be_enc))), kLoopLayer);
  SymbTable_remove_layer(st, SymbTable_get_layer(st, kLoopLayer));
  sbmc_loop_var_name_set(env, nullptr);
  TarvoEnv_set_flag(env, kLoopLayerAdded, false);
}
