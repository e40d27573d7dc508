// Asynchronous composition by stuttering, at the model level: a module
// hierarchy built from a specification gets one Boolean "stutter" per
// component instance that may stutter (an input, or a parameter passed
// down from a synchronous parent), frame conditions (a stuttering instance
// keeps its state variables and raises none of its events), the link that
// an asynchronous component stutters exactly when all its subcomponents do,
// and behaviours rewritten so that they only act when their component
// moves.
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
struct st_table;
typedef st_table* hash_ptr;
typedef struct Set_TAG* Set_t;

// Whether the system's (the component's) architecture contains an
// asynchronous component, the component itself included.
bool ZelkAsyncSMV_is_spec_async(ZelkSpec_ptr spec);
bool ZelkAsyncSMV_is_component_arch_async(ZelkSpec_ptr spec, ZelkComponent_ptr component);

// Stuttering encoding of a whole architecture whose root node is the
// system component's module. With `rewrite_properties` the LTL properties
// of each stuttering instance are rewritten for its stuttering; with
// `process_behaviours` its constraints only act when it moves.
void ZelkAsyncSMV_apply(ZelkSpec_ptr spec, HrcNode_ptr arch, bool rewrite_properties, bool process_behaviours);

// Stuttering encoding of the refinement problem of the asynchronous
// component `component` (its module `module` with one child per
// subcomponent instance): every child gets its stutter input, fairness
// and frame condition, and not all children stutter at once.
void ZelkAsyncSMV_refinement_problem(ZelkSpec_ptr spec, ZelkComponent_ptr component, HrcNode_ptr module,
                                     bool rewrite_properties);

// Rewrites the LTL-to-SMV refinement behaviours of the subcomponent
// instances of `component` for stuttering. `tableau_symbols` maps an
// instance (as it appears in a subcontract identifier) to an Olist_ptr of
// the tableau atoms its behaviours declare; those atoms are known to the
// instance and keep their values (state variables) or stay false (input
// variables) while it stutters. Instances without behaviours are skipped.
void ZelkAsyncSMV_apply_refinement_behaviours(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                              hash_ptr tableau_symbols);

// Behaviour rewrite of node `n` for the stutter expression `stutter`:
// assignments become constraints, TRANS t becomes stutter | t with
// monitors for the unknown symbols under next(), INVARs over unknown
// symbols hold across moving steps only, INITs over unknown symbols are
// delayed to the first moving step, fairness counts moving steps only.
// `known` holds the normalised names of the symbols that belong to the
// component (compared after removing nil contexts); `owner` is the
// component whose symbol table the fresh names must avoid.
void zelk_async_smv_process_behaviours(ZelkComponent_ptr owner, HrcNode_ptr n, node_ptr stutter, Set_t known);
// TRANS stutter -> (state variables keep their values, Boolean inputs and
// event parameters of `component` are false) for node `n`.
void zelk_async_smv_compute_frame_condition(ZelkComponent_ptr component, HrcNode_ptr n, node_ptr stutter);
