// Contracts and operations of a component.
//
// A ZelkContract is an EnvObject: an id, an assumption and a guarantee
// (either possibly given by naming an assertion), and a virtual normalize
// slot that the parametric contract overrides. A ZelkOperation is a PROVIDED
// or REQUIRED operation; the component fills its generated ports.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/EnvObject.h"

// Declares the records that hold what a component promises and the operations it offers or needs,
// with the functions that build, change and read them. A contract is handled through a pointer to
// its base record, and destroying, copying and normalising it go through function slots, so a
// subtype can replace each step. An operation is a plain record without slots that owns its lists
// and its set. Formulas, names and types are node pointers that both records refer to without
// owning. Contracts and operations should be normalised before their nodes are compared, since
// comparison is by pointer.
struct node;
typedef struct node* node_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Set_TAG* Set_t;

typedef struct ZelkContract_TAG* ZelkContract_ptr;
typedef void (*ZelkContract_NormalizeMethod)(ZelkContract_ptr self);

// The base object part comes first, so one pointer serves as object, environment object and
// contract, and the cast macros can move between these views.
struct ZelkContract_TAG : EnvObject_TAG {
  node_ptr id;
  // Null unless the assumption was set by way of an assertion; it then goes with
  // assumption_is_assertion being true. The guarantee's name and flag are paired in the same way.
  node_ptr assumption_assertion_name;
  node_ptr guarantee_assertion_name;
  // The formula itself, filled in even when the assumption was given by an assertion.
  node_ptr assumption;
  node_ptr guarantee;
  bool assumption_is_assertion;
  bool guarantee_is_assertion;
  // Called by ZelkContract_normalize; zelk_contract_init sets the default and a subtype overwrites
  // it afterwards.
  ZelkContract_NormalizeMethod normalize;
};
// An unchecked cast: the argument must really point to a contract or to a subtype of one.
#define ZELK_CONTRACT(x) ((ZelkContract_ptr)(x))

ZelkContract_ptr ZelkContract_create(TarvoEnv_ptr env);
ZelkContract_ptr ZelkContract_create_from_assertions(TarvoEnv_ptr env, node_ptr assumption, node_ptr guarantee);
void ZelkContract_destroy(ZelkContract_ptr self);
ZelkContract_ptr ZelkContract_copy(const ZelkContract_ptr self);
// Protected, for subtypes.
void zelk_contract_init(ZelkContract_ptr self, TarvoEnv_ptr env);
// For use inside a subtype's finalizer; it does not free the record.
void zelk_contract_deinit(ZelkContract_ptr self);
// Expects a target that has already been initialised, and shares the nodes with it.
void zelk_contract_copy_aux(const ZelkContract_ptr self, ZelkContract_ptr copy);
void zelk_contract_normalize(ZelkContract_ptr self);

node_ptr ZelkContract_get_id(const ZelkContract_ptr self);
void ZelkContract_set_id(ZelkContract_ptr self, node_ptr id);
// The caller owns the returned string.
char* ZelkContract_get_id_as_string(const ZelkContract_ptr self);
node_ptr ZelkContract_get_assumption(const ZelkContract_ptr self);
node_ptr ZelkContract_get_guarantee(const ZelkContract_ptr self);
bool ZelkContract_is_assumption_assertion(const ZelkContract_ptr self);
bool ZelkContract_is_guarantee_assertion(const ZelkContract_ptr self);
node_ptr ZelkContract_get_assumption_assertion_name(const ZelkContract_ptr self);
node_ptr ZelkContract_get_guarantee_assertion_name(const ZelkContract_ptr self);
void ZelkContract_set_assumption(ZelkContract_ptr self, node_ptr formula);
void ZelkContract_set_guarantee(ZelkContract_ptr self, node_ptr formula);
void ZelkContract_set_assumption_with_assertion(ZelkContract_ptr self, node_ptr name, node_ptr formula);
void ZelkContract_set_guarantee_with_assertion(ZelkContract_ptr self, node_ptr name, node_ptr formula);
void ZelkContract_normalize(ZelkContract_ptr self);
node_ptr ZelkContract_get_norm_guarantee(const ZelkContract_ptr self);
node_ptr ZelkContract_get_named_assumption(const ZelkContract_ptr self);
node_ptr ZelkContract_get_named_guarantee(const ZelkContract_ptr self);
node_ptr ZelkContract_get_named_norm_guarantee(const ZelkContract_ptr self);
void ZelkContract_print(const ZelkContract_ptr self, FILE* out);

/* Operations */
struct ZelkOperation {
  Olist_ptr generated_symbols;  // port atoms in generation order
  Set_t callee_controlled;      // the return and return-value ports
  Olist_ptr parameters;         // declarations; right child (name, type)
  // The port names are built from this by adding a suffix, so it must be set before they are asked
  // for.
  node_ptr name;
  node_ptr return_type;         // a type node or the ZELK_VOID node
  short kind;                   // ZELK_PROVIDED or ZELK_REQUIRED
};
typedef ZelkOperation* ZelkOperation_ptr;

ZelkOperation_ptr ZelkOperation_create(TarvoEnv_ptr env, node_ptr declaration);
ZelkOperation_ptr ZelkOperation_copy(const ZelkOperation_ptr self);
void ZelkOperation_destroy(ZelkOperation_ptr self);
void ZelkOperation_normalize(ZelkOperation_ptr self, TarvoEnv_ptr env);
node_ptr ZelkOperation_get_name(const ZelkOperation_ptr self);
void ZelkOperation_set_name(ZelkOperation_ptr self, node_ptr name);
Olist_ptr ZelkOperation_get_parameters(const ZelkOperation_ptr self);
Olist_ptr ZelkOperation_get_generated_symbols(const ZelkOperation_ptr self);
// Returns the kind, provided or required, and not the return type, which has its own getter.
int ZelkOperation_get_type(const ZelkOperation_ptr self);
void ZelkOperation_set_type(ZelkOperation_ptr self, int kind);
node_ptr ZelkOperation_get_return_type(const ZelkOperation_ptr self);
void ZelkOperation_set_return_type(ZelkOperation_ptr self, node_ptr type);
void ZelkOperation_add_generated_symbol(ZelkOperation_ptr self, node_ptr atom);
void ZelkOperation_add_callee_controlled(ZelkOperation_ptr self, node_ptr atom);
bool ZelkOperation_is_callee_controlled(const ZelkOperation_ptr self, node_ptr atom);
bool ZelkOperation_type_is(const ZelkOperation_ptr self, int kind);
// Tests the node type of the return type, and is false when there is none.
bool ZelkOperation_ret_type_is(const ZelkOperation_ptr self, int node_type);
node_ptr ZelkOperation_get_call_port(const ZelkOperation_ptr self, TarvoEnv_ptr env);
node_ptr ZelkOperation_get_ret_port(const ZelkOperation_ptr self, TarvoEnv_ptr env);
node_ptr ZelkOperation_get_ret_value_port(const ZelkOperation_ptr self, TarvoEnv_ptr env);
// Compares signatures, not names.
bool ZelkOperation_is_equal_to(const ZelkOperation_ptr self, const ZelkOperation_ptr other);
