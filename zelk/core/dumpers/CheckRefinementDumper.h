// Printing of refinement verdicts: a heading per component, a REFINEDBY
// line per refined contract, a proof-type line per obligation followed by
// its verdict, as indented text or as elements of the result document.
#pragma once

#include "zelk/core/dumpers/ZelkOutputMgr.h"

struct node;
typedef struct node* node_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;
typedef struct CheckRefinementResult_TAG* CheckRefinementResult_ptr;
struct Set_TAG;
typedef struct Set_TAG* Set_t;

typedef struct CheckRefinementDumper_TAG* CheckRefinementDumper_ptr;
typedef void (*CheckRefinementDumperPrintValue)(CheckRefinementDumper_ptr self, ZelkComponent_ptr component,
                                                ZelkContract_ptr contract, ZelkContract_ptr subcontract, int kind);
struct CheckRefinementDumper_TAG {
  ZelkCheckDumper_TAG base;
  CheckRefinementResult_ptr result;  // not owned
  CheckRefinementDumperPrintValue print_value;
};

CheckRefinementDumper_ptr CheckRefinementDumper_create(TarvoEnv_ptr env, ZelkOutputMgr_ptr manager,
                                                       CheckRefinementResult_ptr result);
void CheckRefinementDumper_destroy(CheckRefinementDumper_ptr self);
void check_refinement_dumper_init(CheckRefinementDumper_ptr self, TarvoEnv_ptr env, ZelkOutputMgr_ptr manager,
                                  CheckRefinementResult_ptr result);
void check_refinement_dumper_deinit(CheckRefinementDumper_ptr self);
// The operations this dumper puts in its slots (a derived dumper may call
// them from its own).
void check_refinement_dumper_print_value(CheckRefinementDumper_ptr self, ZelkComponent_ptr component,
                                         ZelkContract_ptr contract, ZelkContract_ptr subcontract, int kind);
void check_refinement_dumper_text_print_on_end(ZelkCheckDumper_ptr self);
void check_refinement_dumper_set_default_trace_plugin(ZelkCheckDumper_ptr self);
void check_refinement_dumper_restore_default_trace_plugin(ZelkCheckDumper_ptr self);
void CheckRefinementDumper_begin(CheckRefinementDumper_ptr self);
void CheckRefinementDumper_end(CheckRefinementDumper_ptr self);
CheckRefinementResult_ptr CheckRefinementDumper_get_result(const CheckRefinementDumper_ptr self);
void CheckRefinementDumper_print_component(CheckRefinementDumper_ptr self, ZelkComponent_ptr component);
void CheckRefinementDumper_print_refinedby(CheckRefinementDumper_ptr self, ZelkComponent_ptr component,
                                           ZelkContract_ptr contract, Set_t refinement);
// The refinement line again, in the text formats only: a summary of one
// contract repeats it above its aggregate line, while the XML document
// already holds the contract's element.
void CheckRefinementDumper_print_refinedby_text(CheckRefinementDumper_ptr self, ZelkComponent_ptr component,
                                                ZelkContract_ptr contract, Set_t refinement);
void CheckRefinementDumper_print_proof_type(CheckRefinementDumper_ptr self, ZelkContract_ptr contract, int kind);
// The proof-type line again, in the text formats only: a summary shows it
// once more for a failed obligation whose first line went unseen, while the
// XML document already holds that obligation's element.
void CheckRefinementDumper_print_proof_type_text(CheckRefinementDumper_ptr self, ZelkContract_ptr contract, int kind);
void CheckRefinementDumper_print_value(CheckRefinementDumper_ptr self, ZelkComponent_ptr component,
                                       ZelkContract_ptr contract, ZelkContract_ptr subcontract, int kind);
// The heading of a check of one contract.
void CheckRefinementDumper_print_checking(CheckRefinementDumper_ptr self, ZelkContract_ptr contract,
                                          ZelkComponent_ptr component);
void CheckRefinementDumper_print_footer(CheckRefinementDumper_ptr self);
const char* CheckRefinementDumper_verdict_text(int verdict);
