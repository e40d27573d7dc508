// Variable-order files read into ordering groups through the order-file
// reader of the model language front end.
#include <cstdio>

#include "tarvo/core/utils/TarvoEnv.h"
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
  FILE* f = fopen(file_name, "r");
  if (f == nullptr) ErrorMgr_error_file_not_found(ErrorMgr_of(env), file_name);
  // The file and the reader go also when an error in the file (reported
  // through the error manager in batch mode) leaves from here.
  struct Reading {
    FILE* f;
    ParserOrd_ptr reader;
    ~Reading() {
      fclose(f);
      ParserOrd_destroy(reader);
    }
  } reading{f, ParserOrd_create(env)};
  ParserOrd_parse_from_file(reading.reader, f);
  return enc_utils_create_vars_ord_groups(enc, ParserOrd_get_vars_list(reading.reader));
}
