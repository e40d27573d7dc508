// Translation steps, their options and their maps.
#include "dravin/core/translate/DravinTranslateBase.h"

#include <cstdlib>

#include "dravin/core/translate/DravinTranslateBase_private.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/Vector.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Implements the records behind a translation step: the step itself, its options, and the map that
// ties source objects to destination objects. Behaviour sits in function slots that init fills
// with defaults and a subclass overwrites afterwards, and the public step functions call through
// them. Symbol and property pairs gathered in the map during translation serve expression
// rewriting, lookups in both directions and, at the end, the search for destination properties
// that the step must destroy. The map therefore has to outlive that last search, and the
// destination environment has to outlive both the properties and the model.
[[noreturn]] void pure_virtual(DravinTranslateBase_ptr self)
{
  // The report goes through the source environment, so src_env must be set by now; a step
  // initialised without one has to fill it in itself, as DravinTranslateComp_create does.
  ErrorMgr_internal_error(ErrorMgr_of(self->src_env), "DravinTranslateBase: Pure virtual method not implemented\n");
}

// These four defaults stand for operations a subclass has to supply. They need no return value
// because pure_virtual never returns.
void base_translate(DravinTranslateBase_ptr self) { pure_virtual(self); }
Prop_ptr base_trans_prop(DravinTranslateBase_ptr self, Prop_ptr) { pure_virtual(self); }
Trace_ptr base_trans_trace(DravinTranslateBase_ptr self, Trace_ptr) { pure_virtual(self); }
bool base_is_dst_abstract(DravinTranslateBase_ptr self) { pure_virtual(self); }

void* base_get_dst_model(DravinTranslateBase_ptr self)
{
  // The test is on the environment, not on the model: a step that made its environment in init but
  // has not run translate gets null here instead of being translated.
  if (self->dst_env == nullptr) DravinTranslateBase_translate(self);
  return self->dst_model;
}
// The plain getters return void* so that one slot type fits them all; the public
// DravinTranslateBase_get_* functions cast the result back.
void* base_get_src_env(DravinTranslateBase_ptr self) { return self->src_env; }
void* base_get_src_model(DravinTranslateBase_ptr self) { return self->src_model; }
void* base_get_dst_env(DravinTranslateBase_ptr self) { return self->dst_env; }
void* base_get_dst_cmps(DravinTranslateBase_ptr self) { return self->dst_cmps; }
void* base_get_opt(DravinTranslateBase_ptr self) { return self->opt; }
void* base_get_map(DravinTranslateBase_ptr self) { return self->map; }

// Deletes the record as the base type, so a subclass with fields of its own installs its own
// finalizer, which ends in dravin_translate_base_deinit and deletes the larger type.
void base_finalize(Object_ptr object, void*)
{
  auto self = DRAVIN_TRANSLATE_BASE(object);
  dravin_translate_base_deinit(self);
  delete self;
}

void opt_finalize(Object_ptr object, void*)
{
  auto self = DRAVIN_TRANSLATE_OPT(object);
  dravin_translate_opt_deinit(self);
  delete self;
}

void* map_plain_get_dst(DravinTranslateMap_ptr self, void* obj, int kind)
{
  // The kind indexes a three-element array, so it is checked before the table is touched.
  dravin_translate_map_check_kind(kind);
  return find_assoc(self->s2d[kind], obj);
}

void* map_plain_get_src(DravinTranslateMap_ptr self, void* obj, int kind)
{
  dravin_translate_map_check_kind(kind);
  return find_assoc(self->d2s[kind], obj);
}

void map_finalize(Object_ptr object, void*)
{
  auto self = DRAVIN_TRANSLATE_MAP(object);
  dravin_translate_map_deinit(self);
  delete self;
}

// Writes both directions so that either side can be looked up. Sources may share a destination,
// but the way back then leads to the latest one: after (a, x) and (b, x), a and b both give x,
// while x gives b.
void add_pair(DravinTranslateMap_ptr self, int kind, void* src, void* dst)
{
  insert_assoc(self->s2d[kind], src, dst);
  insert_assoc(self->d2s[kind], dst, src);
}

// Replaces every symbol with a forward pair by its destination, top-down:
// a symbol (ATOM, DOT, ARRAY, BIT) found in the table is replaced whole.
node_ptr substitute(DravinTranslateMap_ptr map, NodeMgr_ptr nodes, node_ptr e)
{
  // The table is asked only about real nodes; the null and no-value markers pass through
  // unchanged.
  if (e == nullptr || e == NODE_NO_VALUE) return e;
  void* dst = find_assoc(map->s2d[DRAVIN_MAP_SYMBOLS], e);
  // The replacement is not searched again, so pairs may overlap: with a to b and b to a, the
  // expression a + b becomes b + a. Returning here also means that a mapped compound name wins
  // over mappings of its parts.
  if (dst != nullptr) return (node_ptr)dst;
  if (node_is_leaf(e)) return e;
  switch (node_get_type(e)) {
    // An unmapped ATOM or BIT is kept as it is; its car and cdr must not be walked as
    // subexpressions.
    case ATOM:
    case BIT:
      return e;
    default: break;
  }
  node_ptr l = substitute(map, nodes, car(e));
  node_ptr r = substitute(map, nodes, cdr(e));
  // An untouched subtree keeps its identity, so only the path from a replaced symbol up to the
  // root is rebuilt.
  if (l == car(e) && r == cdr(e)) return e;
  // The rebuilt node keeps e's line, so that errors it carries name it
  // (rebuilt with the current line, the division by zero of line 8 of
  // e2e/zelk/div_zero_line's specs/div_zero_line.jov is reported at line 16).
  const int saved_line = tarvo_yylineno;
  // Set only after both children are done, since their own rebuilding saves and restores the same
  // global. A node without a positive line is rebuilt under the current one.
  if (node_get_lineno(e) > 0) tarvo_yylineno = node_get_lineno(e);
  node_ptr res = NodeMgr_find_node(nodes, node_get_type(e), l, r);
  // Without the restore, nodes built later by the caller would carry e's line.
  tarvo_yylineno = saved_line;
  return res;
}

}  // namespace

/* ------------------------------------------------------------ options */

// Only the finalizer: each options subclass installs the copy operation
// that knows its own size and fields.
void dravin_translate_opt_init(DravinTranslateOpt_ptr self)
{
  object_init(OBJECT(self));
  self->finalize = opt_finalize;
}

void dravin_translate_opt_deinit(DravinTranslateOpt_ptr self) { object_deinit(OBJECT(self)); }

DravinTranslateOpt_ptr DravinTranslateOpt_create(void)
{
  auto self = new DravinTranslateOpt_TAG();
  dravin_translate_opt_init(self);
  return self;
}

void DravinTranslateOpt_destroy(DravinTranslateOpt_ptr self) { Object_destroy(OBJECT(self), nullptr); }

/* ---------------------------------------------------------------- map */

void dravin_translate_map_check_kind(int kind)
{
  if (kind < DRAVIN_MAP_SYMBOLS || kind > DRAVIN_MAP_TRACES) UTILS_UNREACHABLE();
}

void dravin_translate_map_init(DravinTranslateMap_ptr self)
{
  object_init(OBJECT(self));
  for (int k = 0; k < 3; ++k) {
    self->s2d[k] = new_assoc();
    self->d2s[k] = new_assoc();
  }
  self->get_dst = map_plain_get_dst;
  self->get_src = map_plain_get_src;
  self->finalize = map_finalize;
}

// Releases the tables alone; the keys and values in them belong to others.
void dravin_translate_map_deinit(DravinTranslateMap_ptr self)
{
  for (int k = 0; k < 3; ++k) {
    free_assoc(self->s2d[k]);
    free_assoc(self->d2s[k]);
  }
  object_deinit(OBJECT(self));
}

DravinTranslateMap_ptr DravinTranslateMap_create(void)
{
  auto self = new DravinTranslateMap_TAG();
  dravin_translate_map_init(self);
  return self;
}

void DravinTranslateMap_destroy(DravinTranslateMap_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void DravinTranslateMap_add_symb_bijection(DravinTranslateMap_ptr self, node_ptr src, node_ptr dst)
{
  add_pair(self, DRAVIN_MAP_SYMBOLS, src, dst);
}
void DravinTranslateMap_add_prop_bijection(DravinTranslateMap_ptr self, Prop_ptr src, Prop_ptr dst)
{
  add_pair(self, DRAVIN_MAP_PROPS, src, dst);
}
void DravinTranslateMap_add_trace_bijection(DravinTranslateMap_ptr self, Trace_ptr src, Trace_ptr dst)
{
  add_pair(self, DRAVIN_MAP_TRACES, src, dst);
}

// Each table is cleared by its own key, with no check that the two belong together, so pass both
// halves of one recorded pair.
void DravinTranslateMap_remove_symb_bijection(DravinTranslateMap_ptr self, node_ptr src, node_ptr dst)
{
  remove_assoc(self->s2d[DRAVIN_MAP_SYMBOLS], src);
  remove_assoc(self->d2s[DRAVIN_MAP_SYMBOLS], dst);
}

void* DravinTranslateMap_get_dst(DravinTranslateMap_ptr self, void* obj, int kind)
{
  return self->get_dst(self, obj, kind);
}
void* DravinTranslateMap_get_src(DravinTranslateMap_ptr self, void* obj, int kind)
{
  return self->get_src(self, obj, kind);
}

node_ptr DravinTranslateMap_get_dst_symbol(DravinTranslateMap_ptr self, node_ptr src)
{
  return (node_ptr)self->get_dst(self, src, DRAVIN_MAP_SYMBOLS);
}
Prop_ptr DravinTranslateMap_get_dst_prop(DravinTranslateMap_ptr self, Prop_ptr src)
{
  return (Prop_ptr)self->get_dst(self, src, DRAVIN_MAP_PROPS);
}
Trace_ptr DravinTranslateMap_get_dst_trace(DravinTranslateMap_ptr self, Trace_ptr src)
{
  return (Trace_ptr)self->get_dst(self, src, DRAVIN_MAP_TRACES);
}
node_ptr DravinTranslateMap_get_src_symbol(DravinTranslateMap_ptr self, node_ptr dst)
{
  return (node_ptr)self->get_src(self, dst, DRAVIN_MAP_SYMBOLS);
}
Prop_ptr DravinTranslateMap_get_src_prop(DravinTranslateMap_ptr self, Prop_ptr dst)
{
  return (Prop_ptr)self->get_src(self, dst, DRAVIN_MAP_PROPS);
}
Trace_ptr DravinTranslateMap_get_src_trace(DravinTranslateMap_ptr self, Trace_ptr dst)
{
  return (Trace_ptr)self->get_src(self, dst, DRAVIN_MAP_TRACES);
}

// Works in two phases: substitution builds the new tree with the source node manager, then the
// whole tree is ported to the destination. Substitution reads the forward table directly and not
// the get_dst slot, so a chained map contributes only the pairs it has already cached;
// DravinTranslateCompMap_update fills them in beforehand.
node_ptr DravinTranslateMap_trans_expr(DravinTranslateMap_ptr self, TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env,
                                       node_ptr expr)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(src_env, ENV_NODE_MGR);
  return E2E_port_node(src_env, dst_env, substitute(self, nodes, expr));
}

// The result is a snapshot that the caller destroys. It has one element per forward entry, so a
// destination shared by two sources appears twice among the values. On a chained map it lists just
// the cached pairs.
Vector_ptr DravinTranslateMap_get_obj_vec(DravinTranslateMap_ptr self, int kind, bool values)
{
  dravin_translate_map_check_kind(kind);
  Vector_ptr out = Vector_create();
  st_generator* gen;
  void* key;
  void* value;
  ASSOC_FOREACH(self->s2d[kind], gen, &key, &value) Vector_push(out, values ? value : key);
  return out;
}

void DravinTranslateMap_print_symbol_map(DravinTranslateMap_ptr self, TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env)
{
  StreamMgr_ptr src_streams = StreamMgr_of(src_env);
  StreamMgr_ptr dst_streams = StreamMgr_of(dst_env);
  auto src_printer = (MasterPrinter_ptr)TarvoEnv_get_value(src_env, ENV_WFF_PRINTER);
  auto dst_printer = (MasterPrinter_ptr)TarvoEnv_get_value(dst_env, ENV_WFF_PRINTER);
  st_generator* gen;
  void* key;
  void* value;
  ASSOC_FOREACH(self->s2d[DRAVIN_MAP_SYMBOLS], gen, &key, &value)
  {
    // Each half is printed with the printer and streams of its own environment, because the two
    // symbols belong to different ones.
    StreamMgr_nprint_error(src_streams, src_printer, "%N\t\t", (node_ptr)key);
    StreamMgr_nprint_error(dst_streams, dst_printer, "%N\n", (node_ptr)value);
  }
}

// The objects themselves are shared, not cloned. Pairs are collected from the forward table only,
// so a pair a chained map has cached just for the backward direction is not carried over.
DravinTranslateMap_ptr DravinTranslateMap_copy_assoc(DravinTranslateMap_ptr self)
{
  DravinTranslateMap_ptr copy = DravinTranslateMap_create();
  for (int kind = 0; kind < 3; ++kind) {
    Vector_ptr keys = DravinTranslateMap_get_obj_vec(self, kind, false);
    for (size_t i = 0; i < keys->size; ++i) {
      void* key = keys->storage[i];
      add_pair(copy, kind, key, self->get_dst(self, key, kind));
    }
    Vector_destroy(keys);
  }
  return copy;
}

/* --------------------------------------------------------------- base */

void dravin_translate_base_init(DravinTranslateBase_ptr self, TarvoEnv_ptr src_env, void* src_model,
                                DravinTranslateOpt_ptr opt, bool create_dst_env)
{
  object_init(OBJECT(self));
  self->src_env = src_env;
  self->src_model = src_model;
  // The copy operation comes from the options object itself, so fields added by a subclass are
  // kept; the caller still owns the original.
  self->opt = opt != nullptr ? DRAVIN_TRANSLATE_OPT(Object_copy(OBJECT(opt))) : nullptr;
  self->map = DravinTranslateMap_create();
  self->dst_model = nullptr;
  self->dst_env = nullptr;
  self->dst_cmps = nullptr;
  // With create_dst_env false the field stays null, which makes the default get_dst_model
  // translate first and makes deinit skip the property and environment cleanup.
  if (create_dst_env) self->dst_env = dravin_env_utils_create(src_env, &self->dst_cmps);
  self->finalize = base_finalize;
  // The slots are filled last and unconditionally, so a subclass must store its overrides after
  // this call or lose them.
  self->translate = base_translate;
  self->trans_prop = base_trans_prop;
  self->trans_trace = base_trans_trace;
  self->get_dst_model = base_get_dst_model;
  self->get_src_env = base_get_src_env;
  self->get_src_model = base_get_src_model;
  self->get_dst_env = base_get_dst_env;
  self->get_dst_cmps = base_get_dst_cmps;
  self->get_opt = base_get_opt;
  self->get_map = base_get_map;
  self->is_dst_abstract = base_is_dst_abstract;
}

void dravin_translate_base_deinit(DravinTranslateBase_ptr self)
{
  // Destination properties go first, while the map can still list them and the environment can
  // still tell which are registered. A step without an environment of its own, such as a
  // composite, skips this and leaves the properties to the steps that made them.
  if (self->dst_env != nullptr && self->map != nullptr) {
    auto db = (PropDbAccessor_ptr)(TarvoEnv_has_value(self->dst_env, ENV_PROP_DB)
                                       ? TarvoEnv_get_value(self->dst_env, ENV_PROP_DB)
                                       : nullptr);
    Vector_ptr props = DravinTranslateMap_get_obj_vec(self->map, DRAVIN_MAP_PROPS, true);
    for (size_t i = 0; i < props->size; ++i) {
      auto prop = (Prop_ptr)props->storage[i];
      if (prop == nullptr) continue;
      // A registered property is left to the database; without a database all of them are
      // destroyed here. Each destination property must have a single source in the map, or it
      // would be listed, and destroyed, twice.
      if (db == nullptr || !PropDbAccessor_is_prop_registered(db, prop)) Prop_destroy(prop);
    }
    Vector_destroy(props);
  }
  if (self->map != nullptr) DravinTranslateMap_destroy(self->map);
  self->map = nullptr;
  if (self->opt != nullptr) DravinTranslateOpt_destroy(self->opt);
  self->opt = nullptr;
  // The model was built in the destination environment, so it is destroyed before that
  // environment.
  if (self->dst_model != nullptr) Object_destroy(OBJECT(self->dst_model), nullptr);
  self->dst_model = nullptr;
  if (self->dst_env != nullptr) dravin_env_utils_destroy(self->dst_env, self->dst_cmps);
  self->dst_env = nullptr;
  object_deinit(OBJECT(self));
}

// A model stored earlier is not destroyed, so a step should store one only once.
void dravin_translate_base_set_dst_model(DravinTranslateBase_ptr self, void* model) { self->dst_model = model; }

DravinTranslateBase_ptr DravinTranslateBase_create(TarvoEnv_ptr src_env, void* src_model, DravinTranslateOpt_ptr opt)
{
  auto self = new DravinTranslateBase_TAG();
  dravin_translate_base_init(self, src_env, src_model, opt, true);
  return self;
}

void DravinTranslateBase_destroy(DravinTranslateBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Nothing here records that the step has run; a second call enters the subclass's translate again.
void DravinTranslateBase_translate(DravinTranslateBase_ptr self) { self->translate(self); }
Prop_ptr DravinTranslateBase_trans_prop(DravinTranslateBase_ptr self, Prop_ptr prop)
{
  return self->trans_prop(self, prop);
}
Trace_ptr DravinTranslateBase_trans_trace(DravinTranslateBase_ptr self, Trace_ptr trace)
{
  return self->trans_trace(self, trace);
}
void* DravinTranslateBase_get_dst_model(DravinTranslateBase_ptr self) { return self->get_dst_model(self); }
TarvoEnv_ptr DravinTranslateBase_get_src_env(DravinTranslateBase_ptr self)
{
  return (TarvoEnv_ptr)self->get_src_env(self);
}
void* DravinTranslateBase_get_src_model(DravinTranslateBase_ptr self) { return self->get_src_model(self); }
TarvoEnv_ptr DravinTranslateBase_get_dst_env(DravinTranslateBase_ptr self)
{
  return (TarvoEnv_ptr)self->get_dst_env(self);
}
cmp_struct_ptr DravinTranslateBase_get_dst_cmps(DravinTranslateBase_ptr self)
{
  return (cmp_struct_ptr)self->get_dst_cmps(self);
}
DravinTranslateOpt_ptr DravinTranslateBase_get_opt(DravinTranslateBase_ptr self)
{
  return (DravinTranslateOpt_ptr)self->get_opt(self);
}
DravinTranslateMap_ptr DravinTranslateBase_get_map(DravinTranslateBase_ptr self)
{
  return (DravinTranslateMap_ptr)self->get_map(self);
}
bool DravinTranslateBase_is_dst_abstract(DravinTranslateBase_ptr self) { return self->is_dst_abstract(self); }
