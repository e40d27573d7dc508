// Translation steps of hybrid models. A step reads a source model living in
// a source environment (borrowed) and builds a destination model in a
// destination environment of its own; its map relates the symbols,
// properties and traces of the two sides, so properties move forward and
// verdicts and traces come back.
//
//   create (destination environment made, map empty)
//     -> translate (destination symbols declared, symbol pairs recorded,
//                   destination model stored)
//     -> trans_prop ... (each pair recorded once)
//     -> destroy (unregistered destination properties, map, options,
//                 destination model, destination environment)
//
// Callers run `translate` explicitly, then read the destination model.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct cmp_struct* cmp_struct_ptr;
typedef struct Vector_TAG* Vector_ptr;

typedef struct DravinTranslateBase_TAG* DravinTranslateBase_ptr;
typedef struct DravinTranslateOpt_TAG* DravinTranslateOpt_ptr;
typedef struct DravinTranslateMap_TAG* DravinTranslateMap_ptr;
#define DRAVIN_TRANSLATE_BASE(x) ((DravinTranslateBase_ptr)(x))
#define DRAVIN_TRANSLATE_OPT(x) ((DravinTranslateOpt_ptr)(x))
#define DRAVIN_TRANSLATE_MAP(x) ((DravinTranslateMap_ptr)(x))

// Kinds of map entries.
enum { DRAVIN_MAP_SYMBOLS = 0, DRAVIN_MAP_PROPS = 1, DRAVIN_MAP_TRACES = 2 };

// The bare base: its translate, trans_prop, trans_trace and is_dst_abstract
// stop with an internal error. `opt` (may be null) is copied.
DravinTranslateBase_ptr DravinTranslateBase_create(TarvoEnv_ptr src_env, void* src_model, DravinTranslateOpt_ptr opt);
void DravinTranslateBase_destroy(DravinTranslateBase_ptr self);

void DravinTranslateBase_translate(DravinTranslateBase_ptr self);
Prop_ptr DravinTranslateBase_trans_prop(DravinTranslateBase_ptr self, Prop_ptr prop);
Trace_ptr DravinTranslateBase_trans_trace(DravinTranslateBase_ptr self, Trace_ptr trace);
// Without a destination environment the step is translated first.
void* DravinTranslateBase_get_dst_model(DravinTranslateBase_ptr self);
TarvoEnv_ptr DravinTranslateBase_get_src_env(DravinTranslateBase_ptr self);
void* DravinTranslateBase_get_src_model(DravinTranslateBase_ptr self);
TarvoEnv_ptr DravinTranslateBase_get_dst_env(DravinTranslateBase_ptr self);
cmp_struct_ptr DravinTranslateBase_get_dst_cmps(DravinTranslateBase_ptr self);
DravinTranslateOpt_ptr DravinTranslateBase_get_opt(DravinTranslateBase_ptr self);
DravinTranslateMap_ptr DravinTranslateBase_get_map(DravinTranslateBase_ptr self);
// True when the destination over-approximates the source: "holds" is sound,
// a counterexample may be spurious.
bool DravinTranslateBase_is_dst_abstract(DravinTranslateBase_ptr self);

// Options: a base without fields; subclasses add theirs and a copy.
DravinTranslateOpt_ptr DravinTranslateOpt_create(void);
void DravinTranslateOpt_destroy(DravinTranslateOpt_ptr self);

// Maps: six identity-keyed tables, forward and backward for each kind. The
// map owns none of the objects it relates.
DravinTranslateMap_ptr DravinTranslateMap_create(void);
void DravinTranslateMap_destroy(DravinTranslateMap_ptr self);
// An existing entry of either key is replaced.
void DravinTranslateMap_add_symb_bijection(DravinTranslateMap_ptr self, node_ptr src, node_ptr dst);
void DravinTranslateMap_add_prop_bijection(DravinTranslateMap_ptr self, Prop_ptr src, Prop_ptr dst);
void DravinTranslateMap_add_trace_bijection(DravinTranslateMap_ptr self, Trace_ptr src, Trace_ptr dst);
void DravinTranslateMap_remove_symb_bijection(DravinTranslateMap_ptr self, node_ptr src, node_ptr dst);
// Through the map's virtual lookups (so composite maps answer too); null
// when no pair is known.
node_ptr DravinTranslateMap_get_dst_symbol(DravinTranslateMap_ptr self, node_ptr src);
Prop_ptr DravinTranslateMap_get_dst_prop(DravinTranslateMap_ptr self, Prop_ptr src);
Trace_ptr DravinTranslateMap_get_dst_trace(DravinTranslateMap_ptr self, Trace_ptr src);
node_ptr DravinTranslateMap_get_src_symbol(DravinTranslateMap_ptr self, node_ptr dst);
Prop_ptr DravinTranslateMap_get_src_prop(DravinTranslateMap_ptr self, Prop_ptr dst);
Trace_ptr DravinTranslateMap_get_src_trace(DravinTranslateMap_ptr self, Trace_ptr dst);
void* DravinTranslateMap_get_dst(DravinTranslateMap_ptr self, void* obj, int kind);
void* DravinTranslateMap_get_src(DravinTranslateMap_ptr self, void* obj, int kind);
// Every mapped symbol replaced by its destination (others stay), rebuilt in
// the destination environment.
node_ptr DravinTranslateMap_trans_expr(DravinTranslateMap_ptr self, TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env,
                                       node_ptr expr);
// A new vector of the keys (values false) or values (true) of the forward
// table of a kind.
Vector_ptr DravinTranslateMap_get_obj_vec(DravinTranslateMap_ptr self, int kind, bool values);
void DravinTranslateMap_print_symbol_map(DravinTranslateMap_ptr self, TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env);
// A new plain map of the direct pairs (key, get_dst(key)) of every kind; on
// a composite map this flattens the chain.
DravinTranslateMap_ptr DravinTranslateMap_copy_assoc(DravinTranslateMap_ptr self);
