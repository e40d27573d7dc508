// Checks of fault-extension files: a syntactic pass over the document (DTD
// validation, redeclarations, section contents) and a semantic pass against
// the nominal model. Both collect issues (code, position, message) into one
// check result, printed as text or XML. An odd code is an error, an even
// one a warning.
#pragma once

#include <string>
#include <vector>

#include "rilm/core/fault_ext/FeMaps.h"

typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct OStream_TAG* OStream_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Set_TAG* Set_t;

struct FeCheckIssue {
  int code;
  char* file;
  int line;
  char* traceback;  // or none
  char* message;
};

struct FeCheckResult_TAG {
  char* file_name;
  char* source_name;  // "fei_txt" of the root, or none
  std::vector<FeCheckIssue*> issues;
  bool has_errors;
  bool has_warnings;
  FeLibDoc_ptr doc;  // not owned
};
typedef FeCheckResult_TAG* FeCheckResult_ptr;

enum FeCheckResultPrinterType { FE_CHECK_PRINTER_NONE = 0, FE_CHECK_PRINTER_TEXT = 1, FE_CHECK_PRINTER_XML = 2 };

typedef struct FeCheckResultPrinter_TAG* FeCheckResultPrinter_ptr;

#define FE_CHECK_RESULT_NAMESPACE "http://zelk-tools.org/fault_extension/check_result"

FeCheckResult_ptr FeCheck_syntactic_check(TarvoEnv_ptr env, FeLibDoc_ptr doc, FeCheckResult_ptr result);
FeCheckResult_ptr FeCheck_semantic_check(TarvoEnv_ptr env, HrcNode_ptr root, FeMaps_ptr maps,
                                         FeCheckResult_ptr result);
bool FeCheck_result_has_errors(const FeCheckResult_ptr result);
bool FeCheck_result_has_warnings(const FeCheckResult_ptr result);
bool FeCheck_result_has_issues(const FeCheckResult_ptr result);
FeCheckResultPrinter_ptr FeCheck_create_result_printer(FeCheckResultPrinterType type, OStream_ptr stream,
                                                       bool all_issues);
void FeCheck_print_result(const FeCheckResult_ptr result, FeCheckResultPrinter_ptr printer);
int FeCheck_print_result_wrapper(void* ignored, const FeCheckResult_ptr result, FeCheckResultPrinterType type,
                                 OStream_ptr stream);
void FeCheck_destroy_result(FeCheckResult_ptr result);
void FeCheck_destroy_result_printer(FeCheckResultPrinter_ptr printer);
FeCheckResultPrinterType FeCheckResultPrinterType_from_string(const char* text);
const char* FeCheckResultPrinterType_to_string(FeCheckResultPrinterType type);

FeCheckResult_ptr fe_check_create_check_result(FeLibDoc_ptr doc);
FeCheckIssue* fe_check_create_issue(FeCheckResult_ptr result, int code, FeLibElem_ptr elem, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

// Semantic-check helpers.
struct FeCheckEvent {
  string_ptr type;
  bool connected;
  string_ptr name;
  string_ptr binds;
  FeLibElem_ptr elem;
};
void fe_check_create_event_struct(FeCheckEvent* data, UStringMgr_ptr strings, FeLibDoc_ptr doc, FeLibElem_ptr elem);
node_ptr fe_check_event(TarvoEnv_ptr env, HrcNode_ptr nominal, const FeCheckEvent* event, FeCheckResult_ptr result);
void fe_check_guards_and_triggers(TarvoEnv_ptr env, FeLibDoc_ptr doc, HrcNode_ptr nominal, FeLibElem_ptr trans,
                                  const std::vector<node_ptr>& valid, FeCheckResult_ptr result);
Set_t fe_check_get_formula_symbols(node_ptr expr);
