// Composite translations and their chained maps.
#include "dravin/core/translate/DravinTranslateComp.h"

#include <vector>

#include "tarvo/core/utils/Vector.h"

#include "dravin/core/translate/DravinTranslateBase_private.h"

// Joins several translation steps into one that looks like a single step from the first source to
// the last destination. The composite hands environment and model queries to the step at the
// matching end and sends properties through the steps in order, while its map follows the chain of
// the steps' maps and caches the pairs it finds. Steps and their maps are borrowed, so they must
// stay alive as long as the composite is used, and the steps have to be translated on their own
// beforehand.
struct DravinTranslateCompMap_TAG : DravinTranslateMap_TAG {
  // Borrowed, in source-to-destination order; the inherited tables serve as the cache.
  std::vector<DravinTranslateMap_ptr> maps;
};

struct DravinTranslateComp_TAG : DravinTranslateBase_TAG {
  // An own copy of the list, whose elements stay with their owners.
  Olist_ptr steps;
};

namespace {

DravinTranslateComp_ptr comp(DravinTranslateBase_ptr self) { return (DravinTranslateComp_ptr)self; }
// Like last, needs a list with at least one step, since the element is read without a check.
DravinTranslateBase_ptr first(DravinTranslateBase_ptr self)
{
  return DRAVIN_TRANSLATE_BASE(Oiter_element(Olist_first(comp(self)->steps)));
}
DravinTranslateBase_ptr last(DravinTranslateBase_ptr self)
{
  return DRAVIN_TRANSLATE_BASE(Oiter_element(Olist_last(comp(self)->steps)));
}

// Feeds the result of each map into the next: with a to b in the first map and b to c in the
// second, a gives c, and a to c is cached. Only the forward table is filled; comp_map_get_src
// caches its own finds.
void* comp_map_get_dst(DravinTranslateMap_ptr base, void* obj, int kind)
{
  auto self = (DravinTranslateCompMap_ptr)base;
  dravin_translate_map_check_kind(kind);
  void* cached = find_assoc(self->s2d[kind], obj);
  if (cached != nullptr || self->maps.empty()) return cached;
  void* cur = obj;
  for (DravinTranslateMap_ptr m : self->maps) {
    cur = DravinTranslateMap_get_dst(m, cur, kind);
    // A broken chain is not cached, so a pair added to a step's map later is still found. A cached
    // pair, however, stays until DravinTranslateCompMap_update.
    if (cur == nullptr) return nullptr;
  }
  insert_assoc(self->s2d[kind], obj, cur);
  return cur;
}

void* comp_map_get_src(DravinTranslateMap_ptr base, void* obj, int kind)
{
  auto self = (DravinTranslateCompMap_ptr)base;
  dravin_translate_map_check_kind(kind);
  void* cached = find_assoc(self->d2s[kind], obj);
  if (cached != nullptr || self->maps.empty()) return cached;
  void* cur = obj;
  // Walks the maps from the last to the first: c gives b, then b gives a.
  for (auto it = self->maps.rbegin(); it != self->maps.rend(); ++it) {
    cur = DravinTranslateMap_get_src(*it, cur, kind);
    if (cur == nullptr) return nullptr;
  }
  insert_assoc(self->d2s[kind], obj, cur);
  return cur;
}

void comp_map_finalize(Object_ptr object, void*)
{
  auto self = (DravinTranslateCompMap_ptr)object;
  dravin_translate_map_deinit(self);
  delete self;
}

void* comp_get_src_env(DravinTranslateBase_ptr self) { return DravinTranslateBase_get_src_env(first(self)); }
void* comp_get_src_model(DravinTranslateBase_ptr self) { return DravinTranslateBase_get_src_model(first(self)); }
void* comp_get_dst_env(DravinTranslateBase_ptr self) { return DravinTranslateBase_get_dst_env(last(self)); }
void* comp_get_dst_cmps(DravinTranslateBase_ptr self) { return DravinTranslateBase_get_dst_cmps(last(self)); }
void* comp_get_dst_model(DravinTranslateBase_ptr self) { return DravinTranslateBase_get_dst_model(last(self)); }

bool comp_is_dst_abstract(DravinTranslateBase_ptr self)
{
  // One over-approximating step is enough, because a counterexample it lets in stays possible
  // through the rest of the chain.
  for (Oiter it = Olist_first(comp(self)->steps); !Oiter_is_end(it); it = Oiter_next(it))
    if (DravinTranslateBase_is_dst_abstract(DRAVIN_TRANSLATE_BASE(Oiter_element(it)))) return true;
  return false;
}

Prop_ptr comp_trans_prop(DravinTranslateBase_ptr self, Prop_ptr prop)
{
  // Asking the chained map first keeps a property from being translated twice. Nothing is recorded
  // here: later lookups rely on the pairs the steps put into their own maps.
  Prop_ptr known = DravinTranslateMap_get_dst_prop(self->map, prop);
  if (known != nullptr) return known;
  Prop_ptr cur = prop;
  for (Oiter it = Olist_first(comp(self)->steps); !Oiter_is_end(it); it = Oiter_next(it))
    cur = DravinTranslateBase_trans_prop(DRAVIN_TRANSLATE_BASE(Oiter_element(it)), cur);
  return cur;
}

void comp_finalize(Object_ptr object, void*)
{
  auto self = (DravinTranslateComp_ptr)object;
  // Drops the list but not the steps. The composite's own dst_env and dst_model are still null, so
  // the base deinit destroys neither.
  Olist_destroy(self->steps);
  dravin_translate_base_deinit(self);
  delete self;
}

}  // namespace

DravinTranslateCompMap_ptr DravinTranslateCompMap_create(Olist_ptr maps)
{
  auto self = new DravinTranslateCompMap_TAG();
  dravin_translate_map_init(self);
  // The pointers are copied out, so the caller may destroy the list, though not the maps in it.
  for (Oiter it = Olist_first(maps); !Oiter_is_end(it); it = Oiter_next(it))
    self->maps.push_back(DRAVIN_TRANSLATE_MAP(Oiter_element(it)));
  self->get_dst = comp_map_get_dst;
  self->get_src = comp_map_get_src;
  self->finalize = comp_map_finalize;
  return self;
}

void DravinTranslateCompMap_destroy(DravinTranslateCompMap_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Call this after a step's map has changed, and before using functions that read the forward table
// directly, such as DravinTranslateMap_trans_expr.
void DravinTranslateCompMap_update(DravinTranslateCompMap_ptr self)
{
  for (int k = 0; k < 3; ++k) {
    free_assoc(self->s2d[k]);
    free_assoc(self->d2s[k]);
    self->s2d[k] = new_assoc();
    self->d2s[k] = new_assoc();
  }
  if (self->maps.empty()) return;
  for (int kind = 0; kind < 3; ++kind) {
    // Candidates come from the first map's forward table, and those whose chain breaks later leave
    // no entry. The backward tables stay empty until lookups fill them.
    Vector_ptr keys = DravinTranslateMap_get_obj_vec(self->maps.front(), kind, false);
    for (size_t i = 0; i < keys->size; ++i) comp_map_get_dst(self, keys->storage[i], kind);
    Vector_destroy(keys);
  }
}

DravinTranslateComp_ptr DravinTranslateComp_create(Olist_ptr steps)
{
  auto self = new DravinTranslateComp_TAG();
  // No environment is requested, since the destination belongs to the last step; the source fields
  // are filled in below from the first.
  dravin_translate_base_init(self, nullptr, nullptr, nullptr, false);
  self->steps = Olist_copy(steps);
  DravinTranslateBase_ptr head = DRAVIN_TRANSLATE_BASE(Oiter_element(Olist_first(steps)));
  self->src_env = DravinTranslateBase_get_src_env(head);
  self->src_model = DravinTranslateBase_get_src_model(head);
  Olist_ptr maps = Olist_create();
  for (Oiter it = Olist_first(steps); !Oiter_is_end(it); it = Oiter_next(it))
    Olist_append(maps, DravinTranslateBase_get_map(DRAVIN_TRANSLATE_BASE(Oiter_element(it))));
  // The base init made a plain map, which is released before the chained one takes its place.
  DravinTranslateMap_destroy(self->map);
  self->map = DravinTranslateCompMap_create(maps);
  Olist_destroy(maps);
  // The translate and trans_trace slots keep the base versions, which stop with an internal error.
  self->finalize = comp_finalize;
  self->get_src_env = comp_get_src_env;
  self->get_src_model = comp_get_src_model;
  self->get_dst_env = comp_get_dst_env;
  self->get_dst_cmps = comp_get_dst_cmps;
  self->get_dst_model = comp_get_dst_model;
  self->is_dst_abstract = comp_is_dst_abstract;
  self->trans_prop = comp_trans_prop;
  return self;
}

void DravinTranslateComp_destroy(DravinTranslateComp_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Iterates over the composite's own list, so the iterator must not be used after the composite is
// destroyed.
Oiter DravinTranslateComp_get_trans_list_iter(DravinTranslateComp_ptr self) { return Olist_first(self->steps); }
