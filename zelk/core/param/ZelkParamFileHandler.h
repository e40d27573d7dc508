// The values of architecture parameters given by a parameter assignment
// file or string, by full instance name (n, s.m, s[2].m, a.b[0].k), and the
// bookkeeping of an instantiation: the instance path being processed (the
// context), the names whose value was taken, the parameters the parent
// sets through a connection (not required here) and the required ones
// that have no value (not found; a name may hold index ranges lo..hi).
//
//   create -> (add_instance_to_context, get_subinst_parameters, pop_context)* -> destroy
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Set_TAG* Set_t;
typedef struct st_table* hash_ptr;

typedef struct ZelkParamFileHandler_TAG ZelkParamFileHandler;
typedef ZelkParamFileHandler* ZelkParamFileHandler_ptr;

// Reads the assignment nodes (ZELK_PARAM_ASSIGNMENT: EQDEF(name, value) and
// its bounds, or a bare EQDEF): names with index ranges and assignments over
// bounds give one value per concrete name; bounds and values may use names
// assigned earlier. A bound that is not a number is an error. The list
// stays the caller's.
ZelkParamFileHandler_ptr ZelkParamFileHandler_create(TarvoEnv_ptr env, Olist_ptr assignments);
ZelkParamFileHandler_ptr ZelkParamFileHandler_create_from_cons(TarvoEnv_ptr env, node_ptr assignments);
ZelkParamFileHandler_ptr ZelkParamFileHandler_copy(const ZelkParamFileHandler_ptr self);
void ZelkParamFileHandler_destroy(ZelkParamFileHandler_ptr self);
// Normalized full name -> value.
hash_ptr ZelkParamFileHandler_get_param_assoc(const ZelkParamFileHandler_ptr self);
// The full names of the map in the order they were first assigned.
Olist_ptr ZelkParamFileHandler_get_param_names(const ZelkParamFileHandler_ptr self);

node_ptr ZelkParamFileHandler_get_context(const ZelkParamFileHandler_ptr self);
void ZelkParamFileHandler_set_context(ZelkParamFileHandler_ptr self, node_ptr context);
void ZelkParamFileHandler_add_instance_to_context(ZelkParamFileHandler_ptr self, node_ptr instance);
void ZelkParamFileHandler_pop_context(ZelkParamFileHandler_ptr self);

// A new map from each parameter of the set (bare names) to its value for
// the instance (the context, or the context joined with `instance` when
// given); the names found are marked used.
hash_ptr ZelkParamFileHandler_get_subinst_parameters(ZelkParamFileHandler_ptr self, Set_t params, node_ptr instance);
// A parameter given both by the file (map of get_subinst_parameters) and by
// a connection of the parent (list of EQDEF(parameter, value)) is an error.
void ZelkParamFileHandler_check_subinst_assignments(ZelkParamFileHandler_ptr self, hash_ptr from_file,
                                                   node_ptr from_connections);
// A new set of the assigned names never used.
Set_t ZelkParamFileHandler_get_unused_params(const ZelkParamFileHandler_ptr self);

// The context joined with the name.
void ZelkParamFileHandler_add_not_required_parameter(ZelkParamFileHandler_ptr self, node_ptr name);
Set_t ZelkParamFileHandler_get_not_required_parameters(const ZelkParamFileHandler_ptr self);
Set_t ZelkParamFileHandler_get_not_found_parameters(const ZelkParamFileHandler_ptr self);
// Does not release the set it replaces.
void ZelkParamFileHandler_set_not_found_parameters(ZelkParamFileHandler_ptr self, Set_t names);
// The member equal to the full name goes; a member whose ranges cover it is
// replaced by the members for the rest of its ranges.
void ZelkParamFileHandler_remove_from_not_founds(ZelkParamFileHandler_ptr self, node_ptr name);
// The not-found names separated by ", "; without `keep_ranges` a name with
// ranges is written as its elements.
void ZelkParamFileHandler_print_not_found_parameters(const ZelkParamFileHandler_ptr self, FILE* out,
                                                     bool keep_ranges);
// "name = value" for every assignment, separated by ", ", no line end.
void ZelkParamFileHandler_print_assignments(const ZelkParamFileHandler_ptr self, FILE* out);
