// Parameter assignments by full instance name and the bookkeeping of an
// instantiation.
#include "zelk/core/param/ZelkParamFileHandler.h"

#include <functional>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/utils/IterationBound.h"
#include "zelk/core/param/ZelkParamRewriter.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_param;

struct ZelkParamFileHandler_TAG {
  TarvoEnv_ptr env;
  node_ptr context;      // instance path being processed; none at the system
  hash_ptr values;       // normalized full name -> value (owned map)
  Olist_ptr names;       // the map's names in the order of their first assignment
  Set_t not_found;       // required names without value
  Set_t used;            // full names whose value was taken
  Set_t not_required;    // full names a connection of the parent sets
};

namespace {

void assign(ZelkParamFileHandler_ptr self, node_ptr name, node_ptr value)
{
  if (find_assoc(self->values, name) == nullptr) Olist_append(self->names, name);
  insert_assoc(self->values, name, value);
}

// The names a parameter name stands for: an index range lo..hi gives one
// name per index. `end` gives the value of a range end (a number as it
// is, a name by the values assigned so far); none leaves ends that are
// not numbers as written.
void expand_name(NodeMgr_ptr nodes, node_ptr name, std::vector<node_ptr>* out,
                 const std::function<node_ptr(node_ptr)>& end = nullptr)
{
  if (name == nullptr || (node_get_type(name) != DOT && node_get_type(name) != ARRAY)) {
    out->push_back(name);
    return;
  }
  std::vector<node_ptr> lefts;
  expand_name(nodes, car(name), &lefts, end);
  node_ptr r = cdr(name);
  if (node_get_type(name) == ARRAY && r != nullptr && node_get_type(r) == TWODOTS) {
    node_ptr lo = car(r), hi = cdr(r);
    if (end != nullptr) {
      if (!is_num(lo)) lo = end(lo);
      if (!is_num(hi)) hi = end(hi);
    }
    if (is_num(lo) && is_num(hi)) {
      for (node_ptr l : lefts) {
        for (long k = node_get_int(lo); k <= node_get_int(hi); ++k) {
          out->push_back(NodeMgr_find_node(nodes, ARRAY, l, num(nodes, k)));
        }
      }
      return;
    }
  }
  for (node_ptr l : lefts) out->push_back(NodeMgr_find_node(nodes, node_get_type(name), l, r));
}

void read_assignments(ZelkParamFileHandler_ptr self, const std::vector<node_ptr>& assignments)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = Zelk_nodes(env);
  Rewriter rw{env, nullptr, nodes};
  // Names assigned earlier are visible in later bounds and values.
  auto earlier = [&](const Bindings& b) {
    Bindings with = b;
    for (Oiter it = Olist_first(self->names); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto key = (node_ptr)Oiter_element(it);
      if (node_get_type(key) == ATOM) with.emplace_back(key, (node_ptr)find_assoc(self->values, key));
    }
    return with;
  };
  // A limit of a bound is a number, or the assignment cannot be expanded.
  auto limit_value = [&](node_ptr e, const Bindings& b) {
    node_ptr v = rw.value(e, earlier(b));
    if (!is_num(v)) {
      // The line is ended, so that the next prompt starts on its own.
      Zelk_warning_or_error_message(env, false,
                                    "Error: invalid type for bound %N in parameter assignment at line %d\n", v,
                                    node_get_lineno(e));
    }
    return v;
  };
  auto limit = [&](node_ptr e, const Bindings& b) { return node_get_int(limit_value(e, b)); };
  for (node_ptr a : assignments) {
    node_ptr eq = node_get_type(a) == ZELK_PARAM_ASSIGNMENT ? car(a) : a;
    const std::vector<node_ptr> list = IterationBound_list(node_get_type(a) == ZELK_PARAM_ASSIGNMENT ? cdr(a) : nullptr);
    auto enter = [&](const Bindings& b) {
      node_ptr value = ZelkNode_normalize(env, rw.value(cdr(eq), earlier(b)));
      std::vector<node_ptr> names;
      // The ends of an index range are bound values: numbers, or names
      // assigned earlier in the same input.
      expand_name(nodes, rw.rewrite(car(eq), b, false), &names, [&](node_ptr e) { return limit_value(e, b); });
      for (node_ptr name : names) assign(self, ZelkNode_normalize(env, name), value);
    };
    // Every combination of the index values, the last bound varying fastest.
    Bindings cur;
    std::function<void(size_t)> expand = [&](size_t i) {
      if (i == list.size()) {
        enter(cur);
        return;
      }
      node_ptr bound = list[i];
      if (bound == nullptr || car(bound) == nullptr || cdr(bound) == nullptr) return;
      const long lo = limit(car(car(bound)), cur) + (node_get_type(car(bound)) == LT ? 1 : 0);
      const long hi = limit(cdr(cdr(bound)), cur) - (node_get_type(cdr(bound)) == LT ? 1 : 0);
      node_ptr var = NodeMgr_find_atom(nodes, cdr(car(bound)));
      for (long k = lo; k <= hi; ++k) {
        cur.emplace_back(var, num(nodes, k));
        expand(i + 1);
        cur.pop_back();
      }
    };
    expand(0);
  }
}

ZelkParamFileHandler_ptr make(TarvoEnv_ptr env)
{
  auto self = new ZelkParamFileHandler_TAG;
  self->env = env;
  self->context = nullptr;
  self->values = new_assoc();
  self->names = Olist_create();
  self->not_found = Set_MakeEmpty();
  self->used = Set_MakeEmpty();
  self->not_required = Set_MakeEmpty();
  return self;
}

ZelkParamFileHandler_ptr read(TarvoEnv_ptr env, const std::vector<node_ptr>& assignments)
{
  ZelkParamFileHandler_ptr self = make(env);
  // A refused assignment unwinds from here: the handler goes.
  try {
    read_assignments(self, assignments);
  } catch (...) {
    ZelkParamFileHandler_destroy(self);
    throw;
  }
  return self;
}

node_ptr full_name(ZelkParamFileHandler_ptr self, node_ptr name)
{
  node_ptr full = self->context == nullptr ? name : NodeMgr_find_node(Zelk_nodes(self->env), DOT, self->context, name);
  return ZelkNode_normalize(self->env, full);
}

/* Names as paths: the levels from the root (an atom, then fields and
   indexes). */
struct Level {
  int type;       // ATOM (the root), DOT (a field) or ARRAY (an index)
  node_ptr item;  // the atom, the field atom or the index
};

bool levels_of(node_ptr name, std::vector<Level>* out)
{
  if (name == nullptr) return false;
  switch (node_get_type(name)) {
    case ATOM: out->push_back({ATOM, name}); return true;
    case DOT:
      if (car(name) != nullptr && !levels_of(car(name), out)) return false;
      if (car(name) == nullptr) {
        out->push_back({ATOM, cdr(name)});
        return true;
      }
      out->push_back({DOT, cdr(name)});
      return true;
    case ARRAY:
      if (!levels_of(car(name), out)) return false;
      out->push_back({ARRAY, cdr(name)});
      return true;
    default: return false;
  }
}

node_ptr name_of(NodeMgr_ptr nodes, const std::vector<Level>& levels)
{
  node_ptr n = nullptr;
  for (const Level& l : levels) {
    if (l.type == ATOM) n = l.item;
    else n = NodeMgr_find_node(nodes, l.type, n, l.item);
  }
  return n;
}

bool is_range(node_ptr index) { return index != nullptr && node_get_type(index) == TWODOTS; }

bool has_ranges(const std::vector<Level>& levels)
{
  for (const Level& l : levels) {
    if (l.type == ARRAY && is_range(l.item)) return true;
  }
  return false;
}

// A name with index ranges written as the language reads it (s[0..3].n).
std::string name_text(TarvoEnv_ptr env, node_ptr name)
{
  if (name == nullptr) return "";
  auto text = [&](node_ptr n) {
    char* s = Zelk_sprint(env, n);
    std::string r = s != nullptr ? s : "";
    free(s);
    return r;
  };
  switch (node_get_type(name)) {
    case DOT: return car(name) == nullptr ? text(cdr(name)) : name_text(env, car(name)) + "." + text(cdr(name));
    case ARRAY:
      if (is_range(cdr(name))) {
        return name_text(env, car(name)) + "[" + text(car(cdr(name))) + ".." + text(cdr(cdr(name))) + "]";
      }
      return name_text(env, car(name)) + "[" + text(cdr(name)) + "]";
    default: return text(name);
  }
}

}  // namespace

ZelkParamFileHandler_ptr ZelkParamFileHandler_create(TarvoEnv_ptr env, Olist_ptr assignments)
{
  std::vector<node_ptr> list;
  if (assignments != nullptr) {
    for (Oiter it = Olist_first(assignments); !Oiter_is_end(it); it = Oiter_next(it)) {
      list.push_back((node_ptr)Oiter_element(it));
    }
  }
  return read(env, list);
}

ZelkParamFileHandler_ptr ZelkParamFileHandler_create_from_cons(TarvoEnv_ptr env, node_ptr assignments)
{
  std::vector<node_ptr> list;
  for (node_ptr l = assignments; l != nullptr; l = cdr(l)) list.push_back(car(l));
  return read(env, list);
}

ZelkParamFileHandler_ptr ZelkParamFileHandler_copy(const ZelkParamFileHandler_ptr self)
{
  ZelkParamFileHandler_ptr copy = make(self->env);
  copy->context = self->context;
  for (Oiter it = Olist_first(self->names); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto name = (node_ptr)Oiter_element(it);
    assign(copy, name, (node_ptr)find_assoc(self->values, name));
  }
  copy->not_found = Set_Union(copy->not_found, self->not_found);
  copy->used = Set_Union(copy->used, self->used);
  copy->not_required = Set_Union(copy->not_required, self->not_required);
  return copy;
}

void ZelkParamFileHandler_destroy(ZelkParamFileHandler_ptr self)
{
  if (self == nullptr) return;
  free_assoc(self->values);
  Olist_destroy(self->names);
  Set_ReleaseSet(self->not_found);
  Set_ReleaseSet(self->used);
  Set_ReleaseSet(self->not_required);
  delete self;
}

hash_ptr ZelkParamFileHandler_get_param_assoc(const ZelkParamFileHandler_ptr self) { return self->values; }
Olist_ptr ZelkParamFileHandler_get_param_names(const ZelkParamFileHandler_ptr self) { return self->names; }
node_ptr ZelkParamFileHandler_get_context(const ZelkParamFileHandler_ptr self) { return self->context; }
void ZelkParamFileHandler_set_context(ZelkParamFileHandler_ptr self, node_ptr context) { self->context = context; }

// The instance paths of the contract layer: DOT(context, instance), the
// shape its instance lookups follow (ZelkSpec_get_subsubcomponent_by_symbol).
void ZelkParamFileHandler_add_instance_to_context(ZelkParamFileHandler_ptr self, node_ptr instance)
{
  self->context =
      self->context == nullptr ? instance : NodeMgr_find_node(Zelk_nodes(self->env), DOT, self->context, instance);
}

void ZelkParamFileHandler_pop_context(ZelkParamFileHandler_ptr self)
{
  self->context = ZelkNode_pop_context(self->env, self->context);
}

hash_ptr ZelkParamFileHandler_get_subinst_parameters(ZelkParamFileHandler_ptr self, Set_t params, node_ptr instance)
{
  node_ptr saved = self->context;
  if (instance != nullptr) ZelkParamFileHandler_add_instance_to_context(self, instance);
  hash_ptr out = new_assoc();
  for (Set_Iterator_t it = Set_GetFirstIter(params); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto p = (node_ptr)Set_GetMember(params, it);
    node_ptr key = full_name(self, p);
    auto v = (node_ptr)find_assoc(self->values, key);
    if (v == nullptr) continue;
    insert_assoc(out, p, v);
    self->used = Set_AddMember(self->used, key);
  }
  self->context = saved;
  return out;
}

void ZelkParamFileHandler_check_subinst_assignments(ZelkParamFileHandler_ptr self, hash_ptr from_file,
                                                   hash_ptr from_connections)
{
  st_generator* gen;
  void* key;
  void* value;
  node_ptr twice = nullptr;
  // the report may not return: the walk ends (and frees its generator) first
  st_foreach_item(from_connections, gen, &key, &value)
  {
    if (twice == nullptr && find_assoc(from_file, (node_ptr)key) != nullptr) twice = (node_ptr)key;
  }
  if (twice == nullptr) return;
  Zelk_warning_or_error_message(self->env, false, "Error: parameter '%N' already assigned with connections\n",
                                full_name(self, twice));
}

Set_t ZelkParamFileHandler_get_unused_params(const ZelkParamFileHandler_ptr self)
{
  Set_t out = Set_MakeEmpty();
  for (Oiter it = Olist_first(self->names); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto name = (node_ptr)Oiter_element(it);
    if (!Set_IsMember(self->used, name)) out = Set_AddMember(out, name);
  }
  return out;
}

void ZelkParamFileHandler_add_not_required_parameter(ZelkParamFileHandler_ptr self, node_ptr name)
{
  self->not_required = Set_AddMember(self->not_required, full_name(self, name));
}

Set_t ZelkParamFileHandler_get_not_required_parameters(const ZelkParamFileHandler_ptr self)
{
  return self->not_required;
}
Set_t ZelkParamFileHandler_get_not_found_parameters(const ZelkParamFileHandler_ptr self) { return self->not_found; }
void ZelkParamFileHandler_set_not_found_parameters(ZelkParamFileHandler_ptr self, Set_t names)
{
  self->not_found = names;
}

void ZelkParamFileHandler_remove_from_not_founds(ZelkParamFileHandler_ptr self, node_ptr name)
{
  NodeMgr_ptr nodes = Zelk_nodes(self->env);
  std::vector<Level> n;
  if (!levels_of(name, &n)) UTILS_UNREACHABLE();
  for (Set_Iterator_t it = Set_GetFirstIter(self->not_found); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto member = (node_ptr)Set_GetMember(self->not_found, it);
    std::vector<Level> m;
    if (!levels_of(member, &m)) UTILS_UNREACHABLE();
    if (!has_ranges(m)) {
      if (!ZelkNode_symbol_names_equal(member, name)) continue;
      self->not_found = Set_RemoveMember(self->not_found, member);
      return;
    }
    // Same shape, same names, equal numbers, the name's indexes within the
    // member's ranges.
    bool match = m.size() == n.size();
    for (size_t i = 0; match && i < m.size(); ++i) {
      if (m[i].type != n[i].type) match = false;
      else if (m[i].type != ARRAY) match = ZelkNode_symbol_names_equal(m[i].item, n[i].item);
      else if (!is_num(n[i].item)) match = false;
      else if (is_range(m[i].item)) {
        const int k = node_get_int(n[i].item);
        match = is_num(car(m[i].item)) && is_num(cdr(m[i].item)) && node_get_int(car(m[i].item)) <= k &&
                k <= node_get_int(cdr(m[i].item));
      } else {
        match = m[i].item == n[i].item;
      }
    }
    if (!match) continue;
    // The rest of the ranges: at each range level from the outermost, with
    // the levels above fixed at the name's indexes, the part below the
    // name's index and the part above it.
    std::vector<node_ptr> rest;
    for (size_t i = 0; i < m.size(); ++i) {
      if (m[i].type != ARRAY || !is_range(m[i].item)) continue;
      const int lo = node_get_int(car(m[i].item));
      const int hi = node_get_int(cdr(m[i].item));
      const int k = node_get_int(n[i].item);
      auto part = [&](int a, int b) {
        std::vector<Level> levels = m;
        for (size_t j = 0; j < i; ++j) levels[j] = n[j];
        levels[i].item = a == b ? num(nodes, a) : NodeMgr_find_node(nodes, TWODOTS, num(nodes, a), num(nodes, b));
        rest.push_back(name_of(nodes, levels));
      };
      if (lo < k) part(lo, k - 1);
      if (k < hi) part(k + 1, hi);
    }
    self->not_found = Set_RemoveMember(self->not_found, member);
    for (node_ptr r : rest) self->not_found = Set_AddMember(self->not_found, r);
    return;
  }
}

void ZelkParamFileHandler_print_not_found_parameters(const ZelkParamFileHandler_ptr self, FILE* out,
                                                     bool keep_ranges)
{
  NodeMgr_ptr nodes = Zelk_nodes(self->env);
  bool first = true;
  for (Set_Iterator_t it = Set_GetFirstIter(self->not_found); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto member = (node_ptr)Set_GetMember(self->not_found, it);
    std::vector<node_ptr> names;
    if (keep_ranges) names.push_back(member);
    else expand_name(nodes, member, &names);
    for (node_ptr n : names) {
      fprintf(out, "%s%s", first ? "" : ", ", name_text(self->env, n).c_str());
      first = false;
    }
  }
}

void ZelkParamFileHandler_print_assignments(const ZelkParamFileHandler_ptr self, FILE* out)
{
  bool first = true;
  for (Oiter it = Olist_first(self->names); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto name = (node_ptr)Oiter_element(it);
    char* a = Zelk_sprint(self->env, name);
    char* b = Zelk_sprint(self->env, (node_ptr)find_assoc(self->values, name));
    fprintf(out, "%s%s = %s", first ? "" : ", ", a, b);
    free(a);
    free(b);
    first = false;
  }
}
