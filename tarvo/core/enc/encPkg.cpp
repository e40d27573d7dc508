// Encodings package: start, stop and the names of the order types.
#include "tarvo/core/enc/enc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/StreamMgr.h"

namespace {

const char* const kVarsOrdNames[] = {"inputs_before",    "inputs_after",    "topological",
                                     "inputs_before_bi", "inputs_after_bi", "topological_bi"};

[[noreturn]] void invalid_code(const char* func, int line) {
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, line, func);
  exit(4);
}

}  // namespace

void Enc_init_encodings(TarvoEnv_ptr) {}

void Enc_quit_encodings(TarvoEnv_ptr) {}

const char* Enc_vars_ord_to_string(int type) {
  if (type < 0 || type > 5) invalid_code("Enc_vars_ord_to_string", __LINE__);
  return kVarsOrdNames[type];
}

int Enc_string_to_vars_ord(const char* name, StreamMgr_ptr streams) {
  if (name == nullptr) return VARS_ORD_UNKNOWN;
  for (int i = 0; i < 6; ++i) {
    if (strcmp(name, kVarsOrdNames[i]) == 0) return i;
  }
  if (strcmp(name, "lexicographic") == 0) {
    if (streams != nullptr) {
      StreamMgr_print_error(streams,
                            "Warning: value \"lexicographic\" is a deprecated feature. Use \"topological\" instead.\n");
    }
    return VARS_ORD_TOPOLOGICAL;
  }
  return VARS_ORD_UNKNOWN;
}

const char* Enc_get_valid_vars_ord_types(void) {
  return "inputs_before, inputs_after, topological, inputs_before_bi, inputs_after_bi, topological_bi";
}

const char* Enc_bdd_static_order_heuristics_to_string(int heuristics) {
  if (heuristics == BDD_STATIC_ORDER_HEURISTICS_NONE) return "none";
  if (heuristics == BDD_STATIC_ORDER_HEURISTICS_BASIC) return "basic";
  invalid_code("Enc_bdd_static_order_heuristics_to_string", __LINE__);
}

int Enc_string_to_bdd_static_order_heuristics(const char* name) {
  if (name != nullptr && strcmp(name, "none") == 0) return BDD_STATIC_ORDER_HEURISTICS_NONE;
  if (name != nullptr && strcmp(name, "basic") == 0) return BDD_STATIC_ORDER_HEURISTICS_BASIC;
  return BDD_STATIC_ORDER_HEURISTICS_ERROR;
}

const char* Enc_get_valid_bdd_static_order_heuristics(void) { return "none, basic"; }
