// Parameter assignments found by the SMT solver.
//
// A getter enumerates the valuations of a component's parameters that
// satisfy an expression, up to a bound, completing the valuations in which
// the solver left a parameter free. A collector is a getter that walks the
// hierarchy from a component: each component's parameter assumptions are
// evaluated under the values its parent gives it through connections, and
// the results of the sub-components are combined, with a cache per
// (component type, assignment from the parent).
//
// An assignment is a CONS list of EQDEF(parameter, value); a set of
// assignments is a Set_t of such lists.
//
//   getter:    create -> set_layer_from_component -> evaluate_expr
//                -> get_assignments -> clear_assignments -> clear_symb_layer -> destroy
//   collector: create(instantiator, env) -> set_bound -> collect ... -> destroy
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct Set_TAG* Set_t;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkInstantiator_TAG* ZelkInstantiator_ptr;
typedef struct ZelkAssignmentsGetter_TAG* ZelkAssignmentsGetter_ptr;
typedef struct ZelkAssignmentsCollector_TAG* ZelkAssignmentsCollector_ptr;

#define ZELK_ASSIGNMENTS_GETTER(x) ((ZelkAssignmentsGetter_ptr)(x))

// The boolean, BDD and SMT encodings of the environment used by a getter
// (the SMT encoder under "+<_trux_enc"), and their removal; used in pairs.
void ZelkEnvUtils_add_trux_and_encoders_to_env(TarvoEnv_ptr env);
void ZelkEnvUtils_remove_trux_and_encoders_from_env(TarvoEnv_ptr env);

ZelkAssignmentsGetter_ptr ZelkAssignmentsGetter_create(TarvoEnv_ptr env);
void ZelkAssignmentsGetter_destroy(ZelkAssignmentsGetter_ptr self);
// A temporary layer declaring the component's parameters named in `names`
// (a set of atoms) as state variables, committed to the encodings.
void ZelkAssignmentsGetter_set_layer_from_component(ZelkAssignmentsGetter_ptr self, ZelkComponent_ptr component,
                                                    Set_t names);
void ZelkAssignmentsGetter_clear_symb_layer(ZelkAssignmentsGetter_ptr self);
// Gathers the assignments of the layer's parameters satisfying `expr`.
// Errors inside (a type error, an undecided answer, a parameter with
// infinitely many values) set the error state.
void ZelkAssignmentsGetter_evaluate_expr(ZelkAssignmentsGetter_ptr self, node_ptr expr);
// The result of the last evaluation (the getter's), or none.
Set_t ZelkAssignmentsGetter_get_assignments(const ZelkAssignmentsGetter_ptr self);
void ZelkAssignmentsGetter_clear_assignments(ZelkAssignmentsGetter_ptr self);
bool ZelkAssignmentsGetter_is_expression_sat(const ZelkAssignmentsGetter_ptr self);
bool ZelkAssignmentsGetter_is_expression_unsat(const ZelkAssignmentsGetter_ptr self);
bool ZelkAssignmentsGetter_is_expression_error(const ZelkAssignmentsGetter_ptr self);
bool ZelkAssignmentsGetter_is_expression_calculated(const ZelkAssignmentsGetter_ptr self);
int ZelkAssignmentsGetter_get_bound(const ZelkAssignmentsGetter_ptr self);
void ZelkAssignmentsGetter_set_bound(ZelkAssignmentsGetter_ptr self, int bound);
// How many evaluations the bound has stopped so far (for a collector, also
// each use of a cached result the bound cut): a caller compares the count
// before and after a collection to know whether its result is complete.
int ZelkAssignmentsGetter_get_bound_reached(const ZelkAssignmentsGetter_ptr self);
node_ptr ZelkAssignmentsGetter_get_evaluated_expr(const ZelkAssignmentsGetter_ptr self);
SymbLayer_ptr ZelkAssignmentsGetter_get_actual_symb_layer(const ZelkAssignmentsGetter_ptr self);
SymbTable_ptr ZelkAssignmentsGetter_get_symb_table(const ZelkAssignmentsGetter_ptr self);

ZelkAssignmentsCollector_ptr ZelkAssignmentsCollector_create(ZelkInstantiator_ptr inst, TarvoEnv_ptr env);
// Also releases every cached set.
void ZelkAssignmentsCollector_destroy(ZelkAssignmentsCollector_ptr self);
ZelkInstantiator_ptr ZelkAssignmentsCollector_get_instantiator(const ZelkAssignmentsCollector_ptr self);
void ZelkAssignmentsCollector_set_instantiator(ZelkAssignmentsCollector_ptr self, ZelkInstantiator_ptr inst);
// The configurations of the component (and of its instances, by full
// instance name) extending `assignment` (a list of EQDEF, or none). The
// result is a set the caller releases, none when nothing is to be assigned,
// or the no-solution marker; true exactly for the marker. Evaluation errors
// end the running command.
bool ZelkAssignmentsCollector_collect(ZelkAssignmentsCollector_ptr self, ZelkComponent_ptr component,
                                      node_ptr assignment, Set_t* result);
// The same, the instances' own sub-components taken by their assumptions
// alone (one level of recursion fewer).
bool ZelkAssignmentsCollector_collect_for_check_refinement(ZelkAssignmentsCollector_ptr self,
                                                           ZelkComponent_ptr component, node_ptr assignment,
                                                           Set_t* result);
// Whether a result is the no-solution marker (not a set: never released).
bool ZelkAssignmentsCollector_is_no_solution(Set_t result);
