// Range analysis: maps from variables to their domains, the abstract
// evaluation of expressions over such a map, and domains from bound
// predicates. A map is an assoc from a variable to a VarDomain it owns; keys
// may be given as next(v), which stands for v.
#pragma once

#include <cstdio>
#include <utility>
#include <vector>

#include "kavri/core/simp/range_red/VarDomain.h"

typedef struct st_table* hash_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

// Every value `expr` can take when each variable ranges over its domain in
// `ranges` (a variable without entry ranges over its type). A new domain
// owned by the caller; undefined when nothing useful is known.
VarDomain_ptr Simp_range_compute_range(TarvoEnv_ptr env, SymbTable_ptr st, hash_ptr ranges, node_ptr expr);

VarDomain_ptr Simp_RangeRed_get_var_range(hash_ptr ranges, node_ptr var);
// Stores `domain` for the variable, replacing (not destroying) a previous one.
void Simp_range_set_var_range(hash_ptr ranges, node_ptr var, VarDomain_ptr domain);
void Simp_RangeRed_free_var_ranges(hash_ptr ranges);
typedef struct SexpFsm_TAG* SexpFsm_ptr;

// A domain for every input, state and frozen variable of the machine: the
// values it can take in a reachable state. Bounds come from relational
// constraints (INVAR for state and frozen variables, TRANS for inputs) and
// the types; initial assignments are evaluated in dependency order and next
// assignments iterated towards a fixpoint: `limit` < 0 runs no iteration,
// 0 iterates until nothing changes, M > 0 runs at most M + 1 iterations and
// widens what still changes to its maximal range (which every domain stays
// within).
hash_ptr Simp_RangeRed_extract_var_ranges(TarvoEnv_ptr env, SexpFsm_ptr fsm, int limit);

// Each member of `bounds` is a node (variable, upper bound): the variable
// gets the domain from the smallest value of its type to the bound.
hash_ptr Simp_RangeRed_extract_var_ranges_from_preds(TarvoEnv_ptr env, SymbTable_ptr st, Set_t bounds);

// One line "Range of '<variable>': <domain>" per entry of the map.
void range_print_var2range(TarvoEnv_ptr env, FILE* out, hash_ptr ranges);
// The entries of a variable-to-range map ordered by the variables' printed
// names: the map's own order follows the nodes' addresses, which change
// from run to run.
std::vector<std::pair<node_ptr, VarDomain_ptr>> Simp_RangeRed_ordered_ranges(TarvoEnv_ptr env, hash_ptr ranges);

// A range reducer over the machine with its language and hierarchy built:
// `fixpoint` (unless -1) bounds its range iterations, the detection of
// normal ranges is switched off unless `detect_normal_ranges`, that of
// counters on with `detect_counters`, and with `add_invariants` the range
// invariants are generated and added. The caller destroys the reducer.
typedef struct RangeRed_TAG* RangeRed_ptr;
RangeRed_ptr Simp_RangeRed_compute_reduced_model(TarvoEnv_ptr env, SexpFsm_ptr fsm, int fixpoint,
                                                 bool detect_normal_ranges, bool detect_counters, bool add_invariants);

// New strings, freed by the caller: an integer in decimal, and the
// concatenation of three or four texts.
char* util_inttostr(int value);
char* util_strcat3(const char* a, const char* b, const char* c);
char* util_strcat4(const char* a, const char* b, const char* c, const char* d);
