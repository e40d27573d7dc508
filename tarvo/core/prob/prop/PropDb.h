// The property database: the view of the problem database that holds the
// properties (tag "_tags_properties"). One per environment, under
// "+/_prop_dba". It adds properties from a flattened model or from text
// (parsed and type-checked), lists them as text or XML, and runs checks.
#pragma once

#include "tarvo/core/prob/prop/Prop.h"

typedef struct PropDbAccessor_TAG* PropDbAccessor_ptr;
typedef struct lsLinkedList_TAG* lsList;
typedef struct NodeList_TAG* NodeList_ptr;

typedef int (*PropDbAccessor_prop_create_and_add_method)(PropDbAccessor_ptr self, SymbTable_ptr st,
                                                         node_ptr formula, PropType type);
typedef void (*PropDbAccessor_verify_all_method)(const PropDbAccessor_ptr self);

struct PropDbAccessor_TAG : ProblemDbAccessor_TAG {
  PropDbPrintFormat print_fmt;
  PropDbAccessor_prop_create_and_add_method prop_create_and_add;
  PropDbAccessor_verify_all_method verify_all;
};

#define PROP_DB_ACCESSOR(x) ((PropDbAccessor_ptr)(x))

PropDbAccessor_ptr PropDbAccessor_create(ProblemDb_ptr db);
void PropDbAccessor_destroy(PropDbAccessor_ptr self);
// A view over db with the tag mask mask (the plain property view uses the
// mask of the tag "_tags_properties").
void prop_db_accessor_init(PropDbAccessor_ptr self, ProblemDb_ptr db, uint64_t mask);
void prop_db_accessor_deinit(PropDbAccessor_ptr self);

// Adds the property (its index becomes the slot's when it is -1) tagged
// with the view's mask; returns the slot's index.
int PropDbAccessor_add(PropDbAccessor_ptr self, Prop_ptr prop);
// Creates, type-checks and adds; the index, or -1 after a message. A
// CTL or COMPUTE formula over input variables is an error that unwinds.
int PropDbAccessor_prop_create_and_add(PropDbAccessor_ptr self, SymbTable_ptr st, node_ptr formula, PropType type);
int PropDbAccessor_prop_parse_and_add(PropDbAccessor_ptr self, SymbTable_ptr st, const char* text, PropType type,
                                      node_ptr name);
// The five specification lists of a flat model (cells CONS(formula, name));
// 0, or 1 at the first property that cannot be added.
int PropDbAccessor_fill(PropDbAccessor_ptr self, SymbTable_ptr st, node_ptr ctl, node_ptr compute, node_ptr ltl,
                        node_ptr psl, node_ptr invar);

Prop_ptr PropDbAccessor_get_prop_at_index(const PropDbAccessor_ptr self, int index);
Prop_ptr PropDbAccessor_get_prop_at_iter(const PropDbAccessor_ptr self, const ProblemDbIter* iter);
Prop_ptr PropDbAccessor_get_last(const PropDbAccessor_ptr self);
// A new set; errors of the index text unwind.
Set_t PropDbAccessor_get_props_at_indices(const PropDbAccessor_ptr self, const char* text);
int PropDbAccessor_get_prop_name_index(const PropDbAccessor_ptr self, node_ptr name);
int PropDbAccessor_prop_parse_name(const PropDbAccessor_ptr self, const char* text);
int PropDbAccessor_get_prop_index_from_trace_index(const PropDbAccessor_ptr self, int trace_index);
bool PropDbAccessor_is_prop_registered(const PropDbAccessor_ptr self, const Prop_ptr prop);
// A new generic list of the view's properties of the type, in index order.
lsList PropDbAccessor_get_props_of_type(const PropDbAccessor_ptr self, PropType type);

// Orderings by increasing cone-of-influence size (equal sizes in index
// order): a new list of Pair(property, cone) (the caller releases pairs and
// cones), the properties of one type (NoType: all), and groups Pair(cone,
// set of properties) of properties with equal cones.
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
NodeList_ptr PropDbAccessor_get_ordered_properties(const PropDbAccessor_ptr self, FlatHierarchy_ptr fh);
lsList PropDbAccessor_get_ordered_props_of_type(const PropDbAccessor_ptr self, FlatHierarchy_ptr fh, PropType type);
NodeList_ptr PropDbAccessor_get_coi_grouped_properties(const PropDbAccessor_ptr self, FlatHierarchy_ptr fh);
// Ordered when use_coi_size_sorting is set, in index order otherwise.
lsList PropDbAccessor_prepare_prop_list(const PropDbAccessor_ptr self, PropType type);
void PropDbAccessor_ordered_verify_all_type(const PropDbAccessor_ptr self, FlatHierarchy_ptr fh, PropType type);
void PropDbAccessor_ordered_verify_all(const PropDbAccessor_ptr self, FlatHierarchy_ptr fh);

PropDbPrintFormat PropDbAccessor_get_print_fmt(const PropDbAccessor_ptr self);
PropDbPrintFormat PropDbAccessor_set_print_fmt(PropDbAccessor_ptr self, PropDbPrintFormat fmt);
void PropDbAccessor_print_list_header(const PropDbAccessor_ptr self, OStream_ptr stream);
void PropDbAccessor_print_list_footer(const PropDbAccessor_ptr self, OStream_ptr stream);
int PropDbAccessor_print_prop_at_index(const PropDbAccessor_ptr self, OStream_ptr stream, int index);
void PropDbAccessor_print_all_status_type(const PropDbAccessor_ptr self, OStream_ptr stream, PropStatus status,
                                          PropType type);
void PropDbAccessor_print_all_type(const PropDbAccessor_ptr self, OStream_ptr stream, PropType type);
void PropDbAccessor_print_all_status(const PropDbAccessor_ptr self, OStream_ptr stream, PropStatus status);
void PropDbAccessor_print_all(const PropDbAccessor_ptr self, OStream_ptr stream);
int PropDbAccessor_show_property(PropDbAccessor_ptr self, bool count_only, PropDbPrintFormat fmt, PropType type,
                                 PropStatus status, int index, FILE* file);

void PropDbAccessor_verify_prop_at_index(const PropDbAccessor_ptr self, int index);
void PropDbAccessor_verify_all_type(const PropDbAccessor_ptr self, PropType type);
void PropDbAccessor_verify_all(const PropDbAccessor_ptr self);
void PropDbAccessor_verify_all_type_wrapper(const PropDbAccessor_ptr self, PropType type);
// The entry point of the checking commands; 0 on success, 1 on failure.
int PropDbAccessor_check_property(PropDbAccessor_ptr self, PropType type, const char* text, int index);

// The property database of an environment.
PropDbAccessor_ptr PropDbAccessor_of(TarvoEnv_ptr env);

// Shell helpers for commands that take a property index argument.
int PropShell_get_prop_index_from_string(PropDbAccessor_ptr db, const char* text);
int PropShell_check_prop_index(PropDbAccessor_ptr db, int index);
