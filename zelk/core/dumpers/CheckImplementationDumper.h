// Results of checking the contracts of a leaf component on its
// implementation: one line (text) or one Contract subtree (XML) per
// contract, with the counterexample of a violated contract.
#pragma once

#include "zelk/core/dumpers/ZelkOutputMgr.h"

struct node;
typedef struct node* node_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;

struct CheckImplementationDumper_TAG {
  ZelkCheckDumper_TAG base;
};
typedef struct CheckImplementationDumper_TAG* CheckImplementationDumper_ptr;

CheckImplementationDumper_ptr CheckImplementationDumper_create(TarvoEnv_ptr env, ZelkOutputMgr_ptr output);
void CheckImplementationDumper_destroy(CheckImplementationDumper_ptr self);
void CheckImplementationDumper_begin(CheckImplementationDumper_ptr self, node_ptr component_name);
void CheckImplementationDumper_end(CheckImplementationDumper_ptr self);
void CheckImplementationDumper_print_checking(CheckImplementationDumper_ptr self, ZelkContract_ptr contract,
                                              ZelkComponent_ptr component);
// Prints the trace of a violated property when counterexamples are enabled.
void CheckImplementationDumper_print_counterexample(CheckImplementationDumper_ptr self, Prop_ptr prop);
// Prints the verdict and closes the contract's subtree.
void CheckImplementationDumper_print_prop_status(CheckImplementationDumper_ptr self, Prop_ptr prop);
