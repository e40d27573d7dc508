// Contract properties and the contract property database.
//
// A ZelkProp is a problem of the core's problem database wrapping a core
// property (owned) with its contract-level category, verdict, context and
// the traces on which it holds or fails. The contract layer sees only its
// own problems through a ZelkPropDbAccessor restricted to the tag
// "_tags_zelk_property"; it lives in the environment under
// ZELK_ENV_PROP_DBA.
#pragma once

#include <cstdio>
#include <unordered_set>

#include "tarvo/core/prob/Problem.h"

struct node;
typedef struct node* node_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Set_TAG* Set_t;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;

#define ZELK_ENV_PROP_DBA "env_zelk_prop_dba"
#define ZELK_PROPERTY_TAG_NAME "_tags_zelk_property"

enum ZelkPropCategory {
  ZELK_PROP_CONSISTENCY = 1,
  ZELK_PROP_POSSIBILITY = 2,
  ZELK_PROP_ENTAILMENT = 3,
  ZELK_PROP_ASSUMPTION = 4,
  ZELK_PROP_GUARANTEE = 5,
  ZELK_PROP_PROOF_OBLIGATION = 6,
  ZELK_PROP_TRACE = 7,
  ZELK_PROP_ASSERTION = 8,
};

enum ZelkPropStatus {
  ZELK_PROP_OK = 1,
  ZELK_PROP_NOT_OK = 2,
  ZELK_PROP_BOUND_OK = 3,
  ZELK_PROP_UNKNOWN = 4,
  ZELK_PROP_INCONSISTENT = 5,
  ZELK_PROP_POSTPONED = 6,
  ZELK_PROP_NA = 7,
};

enum ZelkPropContextType { ZELK_PROP_CTX_UNDEF = 0, ZELK_PROP_CTX_COMP = 1, ZELK_PROP_CTX_ARCH = 2 };

typedef struct ZelkProp_TAG* ZelkProp_ptr;
struct ZelkProp_TAG : Problem_TAG {
  int prop_id;
  Prop_ptr prop;
  ZelkComponent_ptr component;
  ZelkContract_ptr contract;
  ZelkContract_ptr subcontract;
  int status;
  int category;
  int context_type;
  Set_t traces_not_ok;
  Set_t traces_ok;
};
#define ZELK_PROP(x) ((ZelkProp_ptr)(x))

ZelkProp_ptr ZelkProp_create(TarvoEnv_ptr env, int index, ZelkComponent_ptr component, int category, Prop_ptr prop);
void ZelkProp_destroy(ZelkProp_ptr self);
Prop_ptr ZelkProp_get_prop(const ZelkProp_ptr self);
int ZelkProp_get_prop_id(const ZelkProp_ptr self);
void ZelkProp_set_prop_id(ZelkProp_ptr self, int id);
int ZelkProp_get_status(const ZelkProp_ptr self);
void ZelkProp_set_status(ZelkProp_ptr self, int status);
int ZelkProp_get_category_prop(const ZelkProp_ptr self);
void ZelkProp_set_category_prop(ZelkProp_ptr self, int category);
int ZelkProp_get_context_type(const ZelkProp_ptr self);
void ZelkProp_set_arch_context(ZelkProp_ptr self);
void ZelkProp_set_comp_context(ZelkProp_ptr self);
void ZelkProp_set_undef_context(ZelkProp_ptr self);
ZelkComponent_ptr ZelkProp_get_component(const ZelkProp_ptr self);
ZelkContract_ptr ZelkProp_get_contract(const ZelkProp_ptr self);
void ZelkProp_set_contract(ZelkProp_ptr self, ZelkContract_ptr contract);
ZelkContract_ptr ZelkProp_get_subcontract(const ZelkProp_ptr self);
void ZelkProp_set_subcontract(ZelkProp_ptr self, ZelkContract_ptr contract);
Set_t ZelkProp_get_traces_ok(const ZelkProp_ptr self);
Set_t ZelkProp_get_traces_not_ok(const ZelkProp_ptr self);
void ZelkProp_add_trace_ok(ZelkProp_ptr self, int trace);
void ZelkProp_add_trace_not_ok(ZelkProp_ptr self, int trace);
bool ZelkProp_is_member_on_trace_ok(const ZelkProp_ptr self, int trace);
bool ZelkProp_is_member_on_trace_not_ok(const ZelkProp_ptr self, int trace);
bool ZelkProp_is_validation_prop(const ZelkProp_ptr self);
bool ZelkProp_is_assumption_or_guarantee(const ZelkProp_ptr self);
bool ZelkProp_is_not_ok_proof_oblig(const ZelkProp_ptr self);
bool ZelkProp_is_not_ok_entailment(const ZelkProp_ptr self);
bool ZelkProp_is_checked(const ZelkProp_ptr self);
void ZelkProp_print_category(const ZelkProp_ptr self, OStream_ptr out);
void ZelkProp_print_context_type(const ZelkProp_ptr self, OStream_ptr out);
void ZelkProp_print_status(const ZelkProp_ptr self, OStream_ptr out);
void ZelkProp_print_traces_ok(const ZelkProp_ptr self, OStream_ptr out);
void ZelkProp_print_traces_not_ok(const ZelkProp_ptr self, OStream_ptr out);

typedef struct ZelkPropDbAccessor_TAG* ZelkPropDbAccessor_ptr;
struct ZelkPropDbAccessor_TAG : ProblemDbAccessor_TAG {};

ZelkPropDbAccessor_ptr ZelkPropDbAccessor_create(ProblemDb_ptr db);
void ZelkPropDbAccessor_destroy(ZelkPropDbAccessor_ptr self);
int ZelkPropDbAccessor_add(ZelkPropDbAccessor_ptr self, ZelkProp_ptr prop);
ZelkProp_ptr ZelkPropDbAccessor_get_prop_at_index(const ZelkPropDbAccessor_ptr self, int index);
ZelkProp_ptr ZelkPropDbAccessor_get_by_name(const ZelkPropDbAccessor_ptr self, node_ptr name);
// The last one of that name, in database order (the newest entered).
ZelkProp_ptr ZelkPropDbAccessor_get_last_by_name(const ZelkPropDbAccessor_ptr self, node_ptr name);
bool ZelkPropDbAccessor_exists_proof_oblig(const ZelkPropDbAccessor_ptr self, ZelkSpec_ptr spec);
int ZelkPropDbAccessor_prop_parse_name(const ZelkPropDbAccessor_ptr self, const char* text);

// The property listing. The four integers after the count-only flag are
// not read (the command passes 0, 101, 0 and -1); then the switches of the
// command: -a, -g, -q, -r, -t, -f and the index (-1 for none).
int ZelkPropDbAccessor_show_property(const ZelkPropDbAccessor_ptr self, ZelkSpec_ptr spec, bool count_only, int,
                                     int, int, int, FILE* out, node_ptr component_name, bool verbose,
                                     bool assumptions, bool guarantees, bool validation, bool obligations,
                                     bool ok_only, bool not_ok_only, int index);

// The accessor of the environment (none before the package starts).
ZelkPropDbAccessor_ptr ZelkPropDb_of(TarvoEnv_ptr env);
void ZelkPropPkg_init(TarvoEnv_ptr env);
void ZelkPropPkg_quit(TarvoEnv_ptr env);
// Removes every contract property from the database of the environment.
void ZelkPropDb_clean(TarvoEnv_ptr env);
// Removes the contract properties of the given components (those of a
// specification being destroyed; a copy's leave the original's alone).
void ZelkPropDb_clean_components(TarvoEnv_ptr env, const std::unordered_set<const void*>& components);
