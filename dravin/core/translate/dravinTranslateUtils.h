// Pieces the translation steps move from a source environment into a
// destination environment: symbols with their map entries, event
// variables, synchronisation constraints, assignment sections, justice
// lists, and process hierarchies with stuttering added. Every expression
// is rebuilt in the destination's node manager.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Set_TAG* Set_t;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct DravinNetwork_TAG* DravinNetwork_ptr;
typedef struct DravinTranslateMap_TAG* DravinTranslateMap_ptr;

// lhs := rhs (EQDEF) in the destination.
node_ptr dravin_translate_utils_copy_assign(TarvoEnv_ptr dst, node_ptr lhs, node_ptr rhs, void* data);
typedef node_ptr (*DravinTranslateAssignCopyFun)(TarvoEnv_ptr dst, node_ptr lhs, node_ptr rhs, void* data);
// A new assignment section (a one-element list whose element holds the
// assignments as its right child) with the copy function's result for every
// ported (lhs, rhs) of the source section, in source order.
node_ptr dravin_translate_utils_copy_assign_list(TarvoEnv_ptr src, TarvoEnv_ptr dst, node_ptr section,
                                                 DravinTranslateAssignCopyFun copy, void* data);
// The equality of the two processes' time variables conjoined after the
// condition (none allowed); a pair (a . b) is first read as a = b.
node_ptr dravin_translate_utils_add_time_to_condition(TarvoEnv_ptr env, node_ptr condition, node_ptr p1, node_ptr p2);
// Internal error when the hierarchy has compassion, predicate or mirror
// sections, naming the translation.
void dravin_translate_utils_has_unsup_section(TarvoEnv_ptr env, FlatHierarchy_ptr fh, const char* translation);
// Records for every named process the pair (source event variable,
// destination event variable under `dst_event_symbol`).
void dravin_translate_utils_map_events(TarvoEnv_ptr src, TarvoEnv_ptr dst, DravinNetwork_ptr network,
                                       DravinTranslateMap_ptr map, node_ptr dst_event_symbol);
// Declares every mapped event variable of `events` in the destination as an
// input variable whose values are `new_value` then the source values.
void dravin_translate_utils_declare_events(TarvoEnv_ptr src, TarvoEnv_ptr dst, DravinTranslateMap_ptr map,
                                           Set_t events, node_ptr new_value);
// Copies the symbol table (unless both environments share it) but the
// skipped symbols, and records a pair for every other source symbol.
void dravin_translate_utils_copy_symbols(TarvoEnv_ptr src, TarvoEnv_ptr dst, DravinTranslateMap_ptr map, Set_t skip);
// Copies the synchronisation constraints of `src_net` into `dst_net`, with
// the time equality of the two processes added to each condition when asked.
void dravin_translate_utils_copy_sync(TarvoEnv_ptr src, TarvoEnv_ptr dst, DravinNetwork_ptr src_net,
                                      DravinNetwork_ptr dst_net, bool add_time);
// Recomputes the hierarchy's per-variable constraints.
void dravin_translate_utils_calc_var_cons(FlatHierarchy_ptr fh);
void dravin_translate_utils_copy_justice(TarvoEnv_ptr src, TarvoEnv_ptr dst, NodeMgr_ptr nodes,
                                         FlatHierarchy_ptr src_fh, FlatHierarchy_ptr dst_fh);
// A new destination hierarchy of one process: a named process may stutter
// (its event variable takes the stutter value and its state variables keep
// their values); the main process carries `sync` in its transition.
FlatHierarchy_ptr dravin_translate_utils_copy_hierarchy(TarvoEnv_ptr src, TarvoEnv_ptr dst, FlatHierarchy_ptr src_fh,
                                                        node_ptr name, Set_t vars, node_ptr event_symbol,
                                                        node_ptr sync);
SexpFsm_ptr dravin_translate_utils_copy_fsm(TarvoEnv_ptr src, TarvoEnv_ptr dst, SexpFsm_ptr fsm, node_ptr name,
                                            Set_t vars, node_ptr event_symbol, node_ptr sync);

// Shared by the steps: the frame conditions next(v) = v (next(v) <-> v for
// booleans, element-wise for arrays) of the variables of a set that need
// one (state variables and arrays of them), conjoined (TRUE when none).
node_ptr dravin_translate_utils_frame_conditions(TarvoEnv_ptr env, Set_t vars);
