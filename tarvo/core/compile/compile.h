// Model compilation package: start and stop, and its statistics printer.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct OStream_TAG* OStream_ptr;

void Compile_init(TarvoEnv_ptr env);
void Compile_quit(TarvoEnv_ptr env);
// Prints process and BDD statistics; returns 0.
int Compile_print_usage(TarvoEnv_ptr env, OStream_ptr out);

/* ------------------------------------------------------------ model reports */

struct node;
typedef struct node* node_ptr;
typedef struct SymbType_TAG* SymbType_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct NodeList_TAG* NodeList_ptr;

// The expression without its assignments (EQDEF nodes become TRUE).
node_ptr Compile_remove_assignments(TarvoEnv_ptr env, node_ptr expr);
// The type node of a declared type (BOOLEAN, SCALAR, INTEGER, ...).
node_ptr Compile_get_var_type(TarvoEnv_ptr env, SymbType_ptr type);
// Prints a type node; with a positive width, enumerations longer than the
// width end with "(other %d values)".
void Compile_print_type(TarvoEnv_ptr env, OStream_ptr out, node_ptr type_node, int width);
// "Number of <title>: n" and one line per distinct type with its count.
void Compile_print_summary(TarvoEnv_ptr env, OStream_ptr out, SymbTable_ptr st, NodeList_ptr vars, const char* title,
                           bool limit);
// Boolean bits needed by the variables.
int Compile_get_bits(const SymbTable_ptr st, const NodeList_ptr vars);
// The variable report over the layers of the default class.
void Compile_show_vars(TarvoEnv_ptr env, bool total_only, bool defines_only, bool vars_only, bool state, bool frozen,
                       bool input, OStream_ptr out, bool verbose);
// The predicates of the environment's flat model, on the output stream.
void Compile_print_predicates(TarvoEnv_ptr env);
typedef struct BddFsm_TAG* BddFsm_ptr;
// The BDD machine's information on file (when a machine is given), then the
// predicates when print_preds is set; returns 0.
int Compile_print_fsm_stats(TarvoEnv_ptr env, BddFsm_ptr bdd_fsm, FILE* file, bool print_preds);

typedef struct Set_TAG* Set_t;
// Lists a group of properties (a Set of Prop) with the variables of their
// common cone.
void Compile_write_coi_prop(TarvoEnv_ptr env, Set_t cone, Set_t props, OStream_ptr out);

typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
// A flat model restricted to the variables of `cone`, with the properties
// of `props` (a Set of Prop) as its only properties. Property types are the
// property database's codes (101 any, 102 CTL, ..., 106 COMPUTE).
void Compile_write_coi_prop_fsm(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy, Set_t cone, Set_t props, FILE* out);
// One restricted model for the union of the cones of every property of the
// type (every property for 101).
void Compile_write_global_coi_fsm(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy, int prop_type, FILE* out);
// For each group of properties of the type that share a cone, the listing
// (list_only) or the restricted model, into "<file_prefix>.<n>" (n from 0)
// or, without a prefix, on the output stream. 1 when a file cannot be
// opened.
int Compile_write_properties_coi(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy, int prop_type, bool list_only,
                                 const char* file_prefix);
