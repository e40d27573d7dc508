// A property: one temporal formula of a given kind with everything a check
// produces for it (status, number, witness trace) and, optionally, its own
// machines restricted to its cone of influence.
//
// Status life cycle: Prop_create gives NoStatus, Prop_create_partial gives
// Unchecked; a check moves Unchecked to True, False or Number and is never
// run again on a property that has a verdict. Trace numbers are 1-based
// (the trace manager's index plus 1); 0 means no trace.
//
// The property owns its machines and its cone; the formula and the name are
// shared and not owned.
#pragma once

#include <cstdio>

#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/parser/PropType.h"

struct node;
typedef struct node* node_ptr;
typedef struct Set_TAG* Set_t;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct BoolSexpFsm_TAG* BoolSexpFsm_ptr;
typedef struct BddFsm_TAG* BddFsm_ptr;
typedef struct BeFsm_TAG* BeFsm_ptr;

enum PropStatus {
  Prop_NoStatus = 0,
  Prop_Unchecked = 1,
  Prop_True = 2,
  Prop_False = 3,
  Prop_Number = 4,
};

// Special values of the number of a quantitative property.
enum {
  PROP_INFINITE = -1,
  PROP_UNCHECKED = -2,
  PROP_UNDEFINED = -3,
};

enum PropPrintFormat {
  PROP_PRINT_FMT_FORMULA = 0,
  PROP_PRINT_FMT_FORMULA_TRUNC = 1,
  PROP_PRINT_FMT_INDEX = 2,
  PROP_PRINT_FMT_NAME = 3,
};

enum PropDbPrintFormat {
  PROPDB_PRINT_FMT_TABULAR = 0,
  PROPDB_PRINT_FMT_XML = 1,
};

typedef struct Prop_TAG* Prop_ptr;

typedef node_ptr (*Prop_get_expr_method)(const Prop_ptr self);
typedef const char* (*Prop_get_type_as_string_method)(const Prop_ptr self);
typedef void (*Prop_print_method)(const Prop_ptr self, OStream_ptr stream);
typedef void (*Prop_verify_method)(Prop_ptr self);
typedef Prop_ptr (*Prop_convert_to_invar_method)(Prop_ptr self);
typedef void (*Prop_set_environment_fsms_method)(TarvoEnv_ptr env, Prop_ptr self);

struct Prop_TAG : Problem_TAG {
  int index;
  node_ptr prop;  // the formula, usually CONTEXT(context, formula)
  node_ptr name;
  Set_t cone;
  int type;
  int status;
  int number;
  int trace;
  SexpFsm_ptr scalar_fsm;
  BoolSexpFsm_ptr bool_fsm;
  BddFsm_ptr bdd_fsm;
  BeFsm_ptr be_fsm;

  Prop_get_expr_method get_expr;
  Prop_get_type_as_string_method get_type_as_string;
  Prop_print_method print_formula;
  Prop_print_method print_truncated;
  Prop_print_method print_db_tabular;
  Prop_print_method print_db_xml;
  Prop_verify_method verify;
  Prop_convert_to_invar_method convert_to_invar;
  Prop_set_environment_fsms_method set_environment_fsms;
};

#define PROP(x) ((Prop_ptr)(x))

Prop_ptr Prop_create(TarvoEnv_ptr env);
Prop_ptr Prop_create_partial(TarvoEnv_ptr env, node_ptr formula, PropType type);
// NULL (after a message on the error stream) when the text does not parse.
Prop_ptr Prop_create_from_string(TarvoEnv_ptr env, const char* text, PropType type);
// One Prop_create_partial property per cell of the cons list.
Set_t Prop_set_from_formula_list(TarvoEnv_ptr env, node_ptr list, PropType type);
Prop_ptr Prop_copy(const Prop_ptr self);
void Prop_destroy(Prop_ptr self);

void prop_init(Prop_ptr self, TarvoEnv_ptr env);
void prop_deinit(Prop_ptr self);
void prop_copy_aux(const Prop_ptr self, Prop_ptr copy);

TarvoEnv_ptr Prop_get_env(const Prop_ptr self);
int Prop_get_index(const Prop_ptr self);
void Prop_set_index(Prop_ptr self, int index);
node_ptr Prop_get_name(const Prop_ptr self);
void Prop_set_name(Prop_ptr self, node_ptr name);
Set_t Prop_get_cone(const Prop_ptr self);
// The property takes the set: it releases it when the cone is replaced and
// when it is destroyed (a copy of the property copies the set).
void Prop_set_cone(Prop_ptr self, Set_t cone);
PropType Prop_get_type(const Prop_ptr self);
PropStatus Prop_get_status(const Prop_ptr self);
void Prop_set_status(Prop_ptr self, PropStatus status);
int Prop_get_number(const Prop_ptr self);
void Prop_set_number(Prop_ptr self, int number);
void Prop_set_number_infinite(Prop_ptr self);
void Prop_set_number_undefined(Prop_ptr self);
int Prop_get_trace(const Prop_ptr self);
void Prop_set_trace(Prop_ptr self, int trace);
SexpFsm_ptr Prop_get_scalar_sexp_fsm(const Prop_ptr self);
BoolSexpFsm_ptr Prop_get_bool_sexp_fsm(const Prop_ptr self);
BddFsm_ptr Prop_get_bdd_fsm(const Prop_ptr self);
BeFsm_ptr Prop_get_be_fsm(const Prop_ptr self);
node_ptr Prop_get_expr(const Prop_ptr self);

// Formula views: PSL converted to core operators (PSL only), bounded LTL
// operators rewritten (not in the keep variant), distributive operators
// merged; for the cone of influence, PSL replicators expanded instead.
node_ptr Prop_get_expr_core(const Prop_ptr self);
node_ptr Prop_get_expr_core_keep_ltl_bop(const Prop_ptr self);
node_ptr Prop_get_expr_core_for_coi(const Prop_ptr self);
// The core formula over flat names.
node_ptr Prop_get_flattened_expr(const Prop_ptr self, SymbTable_ptr st);
bool Prop_is_psl_ltl(const Prop_ptr self);
bool Prop_is_psl_obe(const Prop_ptr self);
// The cone of influence of the property over a flat model (a new set; the
// stored cone is not changed).
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
Set_t Prop_compute_cone(const Prop_ptr self, FlatHierarchy_ptr fh, SymbTable_ptr st);

// Machines. The property owns its machines: a setter destroys the current
// one and stores a copy of the given one (NULL stores NULL).
void Prop_set_scalar_sexp_fsm(Prop_ptr self, SexpFsm_ptr fsm);
void Prop_set_bool_sexp_fsm(Prop_ptr self, BoolSexpFsm_ptr fsm);
void Prop_set_bdd_fsm(Prop_ptr self, BddFsm_ptr fsm);
void Prop_set_be_fsm(Prop_ptr self, BeFsm_ptr fsm);
// Copies of the machines the environment holds ("+5_sexp_fsm",
// "+6_bool_fsm", "+7_bdd_fsm", "+8_be_fsm").
void Prop_set_environment_fsms(TarvoEnv_ptr env, Prop_ptr self);
// The machine an engine must use for the property: built over its cone of
// influence when cone_of_influence is set, else the environment's.
SexpFsm_ptr Prop_compute_ground_sexp_fsm(TarvoEnv_ptr env, Prop_ptr self);
BddFsm_ptr Prop_compute_ground_bdd_fsm(TarvoEnv_ptr env, Prop_ptr self);
BeFsm_ptr Prop_compute_ground_be_fsm(TarvoEnv_ptr env, Prop_ptr self);
void Prop_apply_coi_for_scalar(TarvoEnv_ptr env, Prop_ptr self);
void Prop_apply_coi_for_bdd(TarvoEnv_ptr env, Prop_ptr self);
// The boolean and BE machines over the cone of influence. Variables the
// booleanisation introduces go to a layer of its own, "determ_" and the
// property's index, committed to the boolean, BE and BDD encodings;
// Prop_destroy_coi_for_bmc removes that layer again.
void Prop_apply_coi_for_bmc(TarvoEnv_ptr env, Prop_ptr self);
void Prop_destroy_coi_for_bmc(Prop_ptr self);
// The symbol table of the property's machines, or NULL without any.
SymbTable_ptr Prop_get_symb_table(const Prop_ptr self);

// New strings, owned by the caller.
char* Prop_get_text(const Prop_ptr self);
char* Prop_get_context_text(const Prop_ptr self);
char* Prop_get_name_as_string(const Prop_ptr self);
char* Prop_get_number_as_string(const Prop_ptr self);
const char* Prop_get_type_as_string(const Prop_ptr self);
const char* Prop_get_status_as_string(const Prop_ptr self);
const char* PropType_to_string(PropType type);
int PropType_to_node_type(PropType type);
const char* PropType_to_parsing_string(PropType type);
// 0 when the property has the type, else a message and 1.
int Prop_check_type(const Prop_ptr self, PropType type);

void Prop_print(const Prop_ptr self, OStream_ptr stream, PropPrintFormat format);
void Prop_set_printer(FILE* file, const Prop_ptr self, PropPrintFormat format);
void Prop_print_db(const Prop_ptr self, OStream_ptr stream, PropDbPrintFormat format);

// Checks the property with the engine of its type; nothing happens unless
// it is Unchecked.
void Prop_verify(Prop_ptr self);
// An equivalent invariant property (AG p, G p with p propositional), or NULL.
Prop_ptr Prop_convert_to_invar(Prop_ptr self);

// The engines that check a kind of property register themselves here
// (CTL, LTL, invariants, COMPUTE, AG-only); verification dispatches to them.
typedef void (*PropCheckFn)(TarvoEnv_ptr env, Prop_ptr prop);
enum PropCheckKind {
  PROP_CHECK_CTL = 0,
  PROP_CHECK_AG_ONLY = 1,
  PROP_CHECK_LTL = 2,
  PROP_CHECK_INVAR = 3,
  PROP_CHECK_COMPUTE = 4,
};
void Prop_register_check_function(TarvoEnv_ptr env, PropCheckKind kind, PropCheckFn fn);
