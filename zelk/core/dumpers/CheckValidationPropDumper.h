// Printing of validation-property verdicts (consistency, possibility,
// entailment) and of their unsat cores, as text lines and as elements of
// the result document; around a check it makes the engine's traces follow
// the output format.
#pragma once

#include "zelk/core/dumpers/ZelkOutputMgr.h"

struct node;
typedef struct node* node_ptr;
typedef struct ZelkValidationProp_TAG* ZelkValidationProp_ptr;

typedef struct CheckValidationPropDumper_TAG* CheckValidationPropDumper_ptr;
struct CheckValidationPropDumper_TAG {
  ZelkCheckDumper_TAG base;
  bool has_begun;
  bool unsat_cores;
  bool whole_arch;
  bool unsat_cores_open;
  bool comp_consistency;
};

CheckValidationPropDumper_ptr CheckValidationPropDumper_create(TarvoEnv_ptr env, ZelkOutputMgr_ptr manager,
                                                               bool unsat_cores, bool whole_arch);
void CheckValidationPropDumper_destroy(CheckValidationPropDumper_ptr self);
void CheckValidationPropDumper_begin(CheckValidationPropDumper_ptr self);
void CheckValidationPropDumper_end(CheckValidationPropDumper_ptr self);
bool CheckValidationPropDumper_has_begun(const CheckValidationPropDumper_ptr self);
void CheckValidationPropDumper_set_check_whole_arch(CheckValidationPropDumper_ptr self);
void CheckValidationPropDumper_unset_check_whole_arch(CheckValidationPropDumper_ptr self);
void CheckValidationPropDumper_set_comp_consistency_check(CheckValidationPropDumper_ptr self);

// Result codes: consistency 0 OK, 1 NOT OK; possibility n > 0 OK with
// witness n, 0 NOT OK; entailment 0 OK, n > 0 NOT OK with counterexample
// n; -1 unknown for every kind.
void CheckValidationPropDumper_print_property(CheckValidationPropDumper_ptr self, node_ptr name,
                                              ZelkValidationProp_ptr vprop);
void CheckValidationPropDumper_print_result(CheckValidationPropDumper_ptr self, int code, node_ptr name,
                                            ZelkValidationProp_ptr vprop);
void CheckValidationPropDumper_end_result(CheckValidationPropDumper_ptr self);
void CheckValidationPropDumper_start_print_unsat_core(CheckValidationPropDumper_ptr self, int number,
                                                      node_ptr formula);
void CheckValidationPropDumper_end_print_unsat_core(CheckValidationPropDumper_ptr self);
void CheckValidationPropDumper_print_sub_formula(CheckValidationPropDumper_ptr self, node_ptr formula_id,
                                                 node_ptr formula);
