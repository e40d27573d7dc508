// Variable-order files read into ordering groups through the order-file
// reader of the model language front end.
#include <cstdio>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/enc/utils/OrdGroups.h"
#include "tarvo/core/parser/ord/ParserOrd.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"

NodeList_ptr enc_utils_read_order_names(TarvoEnv_ptr env, const char* text) {
  ParserOrd_ptr reader = ParserOrd_create(env);
  ParserOrd_parse_from_string(reader, text);
  NodeList_ptr names = NodeList_copy(ParserOrd_get_vars_list(reader));
  ParserOrd_destroy(reader);
  return names;
}

OrdGroups_ptr enc_utils_parse_ordering_file(TarvoEnv_ptr env, const char* file_name, BoolEnc_ptr enc) {
  if (file_name == nullptr || file_name[0] == '\0') return OrdGroups_create();
  ParserOrd_ptr reader = ParserOrd_create(env);
  FILE* f = fopen(file_name, "r");
  if (f == nullptr) {
    ParserOrd_destroy(reader);
    ErrorMgr_error_file_not_found(ErrorMgr_of(env), file_name);
  }
  ParserOrd_parse_from_file(reader, f);
  OrdGroups_ptr groups = enc_utils_create_vars_ord_groups(enc, ParserOrd_get_vars_list(reader));
  fclose(f);
  ParserOrd_destroy(reader);
  return groups;
}
