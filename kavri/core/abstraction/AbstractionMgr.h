// The predicate abstraction of one environment's model. The manager owns a
// private abstract environment (options, symbol table, encodings, trace
// manager) in which every tracked predicate is a Boolean variable and
// every mirrored concrete variable (or bit) is declared again. New
// precision goes into the open abstract layer ("model" + a two-digit
// count); making the abstraction commits that layer and installs the
// abstract machines under the standard keys of the abstract environment.
//
//   create --> open --make--> made --unmake--> open (next layer) ...
//   destroy releases the machines when made.
#pragma once

#include "kavri/core/abstraction/abstraction.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct BiMap_TAG* BiMap_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct BddFsm_TAG* BddFsm_ptr;
typedef struct AbstractionMgr_TAG* AbstractionMgr_ptr;

#define ABSTRACTION_MGR_KEY "abstraction_mgr"
#define ABSTRACTION_MODEL_CLASS "Model Class"

AbstractionMgr_ptr AbstractionMgr_create(TarvoEnv_ptr concrete_env);
// The environment's manager (under ABSTRACTION_MGR_KEY), made by the
// package start and destroyed by its stop; null outside that span.
AbstractionMgr_ptr AbstractionMgr_of(TarvoEnv_ptr env);
void AbstractionMgr_destroy(AbstractionMgr_ptr self);
// A new manager over the same concrete environment with the same predicates
// (fresh names, every one a state predicate) and mirrors, default masks.
AbstractionMgr_ptr abstractionmgr_copy(AbstractionMgr_ptr self);

/* Precision. Callers add only what has_predicate / has_mirror deny, and
   only while the manager is open. */
bool AbstractionMgr_has_predicate(AbstractionMgr_ptr self, node_ptr expr);
void AbstractionMgr_add_predicate(AbstractionMgr_ptr self, node_ptr expr);
void AbstractionMgr_add_predicate_with_name(AbstractionMgr_ptr self, node_ptr expr, const char* name);
void AbstractionMgr_add_input_predicate(AbstractionMgr_ptr self, node_ptr expr);
void AbstractionMgr_add_input_predicate_with_name(AbstractionMgr_ptr self, node_ptr expr, const char* name);
// A Boolean state variable of the abstract model, declared in the open
// layer, that stands for no concrete predicate or variable (the refinement
// loop's fairness monitors); a name declared already gives its variable.
node_ptr AbstractionMgr_declare_abstract_state_var(AbstractionMgr_ptr self, const char* name);
// The concrete predicate of an abstract predicate variable, or null.
node_ptr AbstractionMgr_get_predicate(AbstractionMgr_ptr self, node_ptr abstract_var);
// True for a mirrored concrete variable or bit and for its abstract copy.
bool AbstractionMgr_has_mirror(AbstractionMgr_ptr self, node_ptr var);
void AbstractionMgr_add_mirror(AbstractionMgr_ptr self, node_ptr var);
node_ptr AbstractionMgr_get_abstract_variable(AbstractionMgr_ptr self, node_ptr concrete);
// The maps' own lists (insertion order): not to be changed or freed.
NodeList_ptr abstractionmgr_get_predicates(AbstractionMgr_ptr self);
NodeList_ptr abstractionmgr_get_mirrors(AbstractionMgr_ptr self);
BiMap_ptr abstractionmgr_get_predicate_map(AbstractionMgr_ptr self);
BiMap_ptr abstractionmgr_get_mirror_map(AbstractionMgr_ptr self);

int AbstractionMgr_get_input_mask(AbstractionMgr_ptr self);
void AbstractionMgr_set_input_mask(AbstractionMgr_ptr self, int mask);
int AbstractionMgr_get_output_mask(AbstractionMgr_ptr self);
void AbstractionMgr_set_output_mask(AbstractionMgr_ptr self, int mask);
TarvoEnv_ptr AbstractionMgr_get_abstract_environment(AbstractionMgr_ptr self);
TarvoEnv_ptr AbstractionMgr_get_concrete_environment(AbstractionMgr_ptr self);
bool AbstractionMgr_has_been_made(AbstractionMgr_ptr self);
// Number of abstract layers created so far.
unsigned AbstractionMgr_get_layer_count(AbstractionMgr_ptr self);

/* Making the abstraction. */
int AbstractionMgr_make(AbstractionMgr_ptr self, AbstractionOpts opts);
int AbstractionMgr_make_from_fsm(AbstractionMgr_ptr self, SexpFsm_ptr sexp_fsm, BddFsm_ptr bdd_fsm,
                                 AbstractionOpts opts);
void AbstractionMgr_unmake(AbstractionMgr_ptr self);
// The abstraction of one concrete expression, cached until precision grows.
node_ptr AbstractionMgr_get_abstract_expression(AbstractionMgr_ptr self, node_ptr expr, AbstractionOpts opts);

/* Operations kept with the manager. */
void create_abstract_layer(AbstractionMgr_ptr self);
node_ptr abstraction_make_fresh_symbol(SymbTable_ptr symb_table, const char* text);
node_ptr abstraction_make_fresh_indexed_symbol(SymbTable_ptr symb_table, const char* prefix, int index);
