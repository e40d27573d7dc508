// Parameter utilities of the analyses that ask which parts of a formula are
// responsible for a verdict (unsat cores, tightening): fresh boolean guard
// parameters, the region of parameter values in which a formula is valid,
// its minimal parameter sets (prime implicants), and the formula restricted
// to the parts one set keeps.
//
// Guards have three shapes, the only ones remove_parameters recognises:
// p -> f (positive), !p -> f (negative) and (p & q) -> f (pair).
//
// The region is computed by parameter synthesis: the formula, read as an
// LTL property with the parameters as frozen variables, is checked by SMT
// bounded model checking that collects the parameter values with a
// violating path (each one found is blocked) until k-liveness proves that
// none is left; the region is the rest. Every variable must have a finite
// type (the encodings include decision diagrams; refused with a message).
// The region operations install their own symbol table and encodings and
// leave a new, empty decision-diagram manager: BDDs held by the caller do
// not survive them.
//
// The same module holds the utilities of parametric architectures
// (ZelkParamUtilArch.cpp): parametric port types and sub-components, the
// index variables that are declared while an expression over them is
// checked (add, check, remove), and parameter assignments (cons lists of
// EQDEF(name, value); a set of them is a Set of such lists).
#pragma once

#include <vector>

#include "zelk/core/utils/ZelkSymbTable.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct Set_TAG* Set_t;
typedef struct IterationBound_TAG* IterationBound_ptr;
typedef struct ParamZelkConnection_TAG* ParamZelkConnection_ptr;
typedef struct ZelkInstantiator_TAG* ZelkInstantiator_ptr;

// A fresh name "__param_<n>" that is neither declared in the table nor in
// the list; appended to the list (not declared).
node_ptr ZelkParamUtil_create_parameter(SymbTable_ptr st, Olist_ptr* params);
// A new copy of the table with the parameters declared as frozen booleans
// (by their names as given) in a layer of the default class, and, when
// maps are given (each: old variable name -> fresh name, or none), the fresh
// copies of the variables in a second layer. The given table is unchanged.
SymbTable_ptr ZelkParamUtil_declare_params_and_fresh_vars(TarvoEnv_ptr env, SymbTable_ptr st, Olist_ptr params,
                                                          const std::vector<void*>* maps);
// The parameters placed in a context (a new list, same order), and a region
// over those names read back over the parameters themselves: a formula read
// in a module instance has its parameters there.
Olist_ptr ZelkParamUtil_params_in_context(TarvoEnv_ptr env, Olist_ptr params, node_ptr context);
node_ptr ZelkParamUtil_region_out_of_context(TarvoEnv_ptr env, node_ptr region, Olist_ptr params, Olist_ptr in_context);
// The parameter values (a formula over the parameters, in negation normal
// form) for which `formula`, flattened in the empty context (a CONTEXT node
// places it), holds on every path of the free machine over `st` (which has
// the parameters declared; it is copied, not consumed).
node_ptr ZelkParamUtil_compute_param_region(TarvoEnv_ptr env, ZelkSpec_ptr spec, node_ptr formula, Olist_ptr params,
                                            SymbTable_ptr st);
// The same in the whole architecture: `formula`, over the names of the
// component, is read in the instance `instance` (a path below the system,
// none for the system itself) and must hold on every path of the
// architecture's machine (its constraints, connections and fairness).
node_ptr ZelkParamUtil_ZelkParamUtil_compute_param_region_imp(TarvoEnv_ptr env, ZelkSpec_ptr spec,
                                                              ZelkComponent_ptr component, node_ptr formula,
                                                              Olist_ptr params, node_ptr instance);
// The minimal parameter sets of a region: a new set of its prime
// implicants, each a conjunction of parameter literals (TRUE for the
// region TRUE, none for FALSE). `st` declares the parameters; it is
// consumed (destroyed), so callers pass a copy. Like the region
// operations, it leaves a new, empty decision-diagram manager.
Set_t ZelkParamUtil_generate_minimal_params_set(TarvoEnv_ptr env, node_ptr region, SymbTable_ptr st);
// A new table with just the parameters declared (frozen booleans, no
// context), for ZelkParamUtil_generate_minimal_params_set.
SymbTable_ptr ZelkParamUtil_params_table(TarvoEnv_ptr env, Olist_ptr params);
// Appends every identifier of the formula (left to right, repeated ones
// too) to the list.
void ZelkParamUtil_min_params_formula_to_list(TarvoEnv_ptr env, node_ptr formula, Olist_ptr* list);
// The formula with the guards decided by `kept` (true) and the other
// parameters of `all` (false), and the parts whose guard fails dropped;
// none when nothing survives. A positive guard is a parameter that `st`
// declares as a variable.
node_ptr ZelkParamUtil_remove_parameters(TarvoEnv_ptr env, node_ptr formula, Olist_ptr kept, Olist_ptr all,
                                         SymbTable_ptr st);

/* ------------------------------------------------ parametric architectures */

// The range (TWODOTS) below the array levels of the port's type when it
// names parameters, else none; a port whose only parametric part is its
// array size is not parametric in this sense.
node_ptr ZelkParamUtil_get_param_port_type(ZelkComponent_ptr component, node_ptr port);
bool ZelkParamUtil_is_port_type_parametric(ZelkComponent_ptr component, node_ptr port);
// The declaration of a parametric port (ZELK_PARAM_PORT) with its array
// size, already a number, made the range 0..size-1; none for size 0 or a
// type that still names parameters. A negative size is an error.
node_ptr ZelkParamUtil_parse_param_port(ZelkComponent_ptr component, node_ptr param_port);
// The type of a plain, else of a parametric sub-component; none if neither.
ZelkComponent_ptr ZelkParamUtil_get_param_subcomp(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr sub);
// sub.p where sub is a sub-component and p one of its parameters.
bool ZelkParamUtil_is_subcomp_parameter(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr expr);

// The index variable of a bound.
node_ptr ZelkParamUtil_parse_iter_bound(IterationBound_ptr bound);
// The index variables of one index, declared and removed again:
// ZelkParamUtil_add_index_var_to_symbtable and
// ZelkParamUtil_remove_index_var_from_symbtable (zelk/core/utils/ZelkSymbTable.h).
// The index variables of every index of a connection: its bounds', then those of the
// iterative formulas of its right side.
void ZelkParamUtil_add_param_connection_indexes_to_symbtable(SymbTable_ptr st, const char* layer_name,
                                                             ParamZelkConnection_ptr connection);
void ZelkParamUtil_remove_param_connection_indexes_from_symbtable(SymbTable_ptr st, const char* layer_name,
                                                                  ParamZelkConnection_ptr connection);
// A new set of the index variables of the component's parametric items:
// connection bounds, contract families, parametric and plain REFINEDBY
// clauses.
Set_t ZelkParamUtil_get_all_indexes_from_component(ZelkComponent_ptr component);
// Every index variable of every component gets a fresh name ("__index_"
// and a number of the component's table): those of the parametric
// connections (bounds, then iterative formulas of the right side), of the
// parametric contracts (with their REFINEDBY clauses), of the REFINEDBY
// bodies, and of the iterative formulas of plain contracts, assertions and
// plain connections. The names made, in order (the caller destroys the
// list).
Olist_ptr ZelkParamUtil_rename_all_indexes(ZelkSpec_ptr spec);
// Those declared in (removed from) the component's internal layer.
void ZelkParamUtil_add_all_indexes_to_component_symbtable(ZelkComponent_ptr component);
void ZelkParamUtil_remove_all_indexes_to_component_symbtable(ZelkComponent_ptr component);

// Every list of `a` followed by every list of `b` (a new set, `created`
// set), or the other set when one is empty.
Set_t ZelkParamUtil_unify_assignment_sets(TarvoEnv_ptr env, Set_t a, Set_t b, bool* created);
// The assignments of the component's architecture parameters found in
// the list, one per parameter (the first found), in reverse parameter
// order; a name with an empty context is taken bare. None when none.
node_ptr ZelkParamUtil_get_unique_assignment(ZelkInstantiator_ptr inst, ZelkComponent_ptr component,
                                             node_ptr assignments);
