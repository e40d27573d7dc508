// Encoder stacks of the hybrid translations and queries to their solver:
// private stacks (boolean, BDD and SMT encodings over one symbol table)
// made and destroyed by their users, the environment's global encodings
// over the layer "model", the solver's unsat core and assertions read back
// as timed expressions, SMT problems written as SMT-LIB, and the
// properties of a database moved into a hierarchy or added after a type
// check.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct PropDbAccessor_TAG* PropDbAccessor_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;

// A new SMT encoder over the BDD encoding, with model generation, the
// theories of the hybrid translations and the flags given; the solver's
// API trace goes to `trace_file` when `trace` is set.
TruxEnc_ptr dravin_utils_new_menc(BddEnc_ptr bdd, bool unsat_cores, bool interpolation, bool trace,
                                  const char* trace_file);
// A new stack over the table, every non-boolean layer committed; the SMT
// encoder reaches the other two. Destroyed by dravin_utils_destroy_all_enc.
TruxEnc_ptr dravin_utils_create_all_enc(SymbTable_ptr st, bool unsat_cores, bool interpolation, bool trace,
                                        const char* trace_file);
void dravin_utils_destroy_all_enc(TruxEnc_ptr enc);
// Drops every assertion and backtrack point of the encoder's solver.
void dravin_utils_reset_menc(TruxEnc_ptr enc);

// The environment's boolean, BDD and SMT encodings, made when missing and
// holding the layer "model" when the table has it; and that layer removed
// from each of them again (encodings without it are left alone).
void dravin_utils_init_encodings(TarvoEnv_ptr env);
void dravin_utils_deinit_encodings(TarvoEnv_ptr env);

// Conjunctions of the solver's formulas as timed expressions: the unsat core
// of the last unsatisfiable check, and every asserted formula. A solver
// failure is an internal error.
node_ptr dravin_utils_get_unsat_core(TruxEnc_ptr enc);
node_ptr dravin_utils_get_asserted_formulas(TruxEnc_ptr enc);
node_ptr dravin_utils_get_asserted_expr(TruxEnc_ptr enc);

// Writes header, the (timed) expression as an SMT-LIB 1 benchmark or an
// SMT-LIB 2 script, and footer to the file; a new copy of the file name, or
// null (with an error message) when the file cannot be written.
char* dravin_utils_dump_smt_problem(TruxEnc_ptr enc, node_ptr expr, const char* file, bool smtlib1,
                                    const char* header, const char* footer);

// The machine as a flat model over every layer of its symbol table.
void dravin_utils_print_sexpfsm(SexpFsm_ptr fsm, FILE* out);
// The machine as "MODULE main" over the layers (not as a DAG), with the
// database's properties when a database is given.
struct array_t;
void dravin_utils_print_sexpfsm_with_properties(TarvoEnv_ptr env, SymbTable_ptr st, array_t* layers, SexpFsm_ptr fsm,
                                                FILE* out, PropDbAccessor_ptr db);
// The database's properties put in front of the hierarchy's LTL, invariant
// and CTL lists, in database order.
void dravin_utils_copy_prop_to_hierarchy(TarvoEnv_ptr env, PropDbAccessor_ptr db, FlatHierarchy_ptr fh);
// Adds a property of the type code to the database; one without type (the
// HRELTL formulas) is type-checked first and, when ill-typed, reported and
// not added. Its index, or -1.
int dravin_utils_prop_db_create_and_add(TarvoEnv_ptr env, PropDbAccessor_ptr db, SymbTable_ptr st, node_ptr expr,
                                        int type);
// The expression for the RAHD printer: bits compared with 1 (0 under a
// negation), a negated name compared with 0, negated relations turned into
// their opposites; arrays and failures dropped.
node_ptr dravin_utils_expr_to_rahd(TarvoEnv_ptr env, node_ptr expr);
// The variables of the expression (blank-separated) and the rewritten
// expression, both in RAHD syntax.
void dravin_utils_dump_rahd(TarvoEnv_ptr env, node_ptr expr, FILE* expr_file, FILE* vars_file);
// Error stream: the process's id and name.
void dravin_stats_print_proc(TarvoEnv_ptr env, const char* label, int id, node_ptr name);
