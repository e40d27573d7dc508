// Parameter assignments by full instance name and the bookkeeping of an
// instantiation.
#include "zelk/core/param/ZelkParamFileHandler.h"

#include <functional>
#include <string>
#include <vector>

#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "zelk/core/utils/ZelkSymbTable.h"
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

struct ZelkParamFileHandler_TAG : EnvObject_TAG {
  TarvoEnv_ptr env;      // the object's environment, kept at hand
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

// The value of a bound or of an end of an index range: a number as it is,
// any other expression evaluated over the values entered so far.
typedef std::function<node_ptr(node_ptr)> BoundValue;

// The concrete names a parameter name stands for, appended to `out`: an
// index range lo..hi gives one name per index (hi included), a single
// index stays as written, a name indexed twice gives none.
void expand_name(NodeMgr_ptr nodes, node_ptr name, std::vector<node_ptr>* out, const BoundValue& bound)
{
  if (name == nullptr) UTILS_UNREACHABLE();
  switch (node_get_type(name)) {
    case ATOM: out->push_back(name); return;
    case DOT: {
      if (car(name) == nullptr) {
        out->push_back(cdr(name));
        return;
      }
      std::vector<node_ptr> prefixes;
      expand_name(nodes, car(name), &prefixes, bound);
      for (node_ptr e : prefixes) out->push_back(NodeMgr_find_node(nodes, DOT, e, cdr(name)));
      return;
    }
    case ARRAY: {
      node_ptr base = car(name);
      node_ptr index = cdr(name);
      if (base == nullptr) UTILS_UNREACHABLE();
      std::vector<node_ptr> bases;
      switch (node_get_type(base)) {
        case ATOM: bases.push_back(base); break;
        case DOT: expand_name(nodes, base, &bases, bound); break;
        case ARRAY: return;
        default: UTILS_UNREACHABLE();
      }
      if (index == nullptr || node_get_type(index) != TWODOTS) {
        if (node_get_type(base) == ATOM) out->push_back(name);
        else for (node_ptr e : bases) out->push_back(NodeMgr_find_node(nodes, ARRAY, e, index));
        return;
      }
      const long lo = node_get_int(bound(car(index)));
      const long hi = node_get_int(bound(cdr(index)));
      for (node_ptr e : bases) {
        for (long k = lo; k <= hi; ++k) out->push_back(NodeMgr_find_node(nodes, ARRAY, e, num(nodes, k)));
      }
      return;
    }
    default: UTILS_UNREACHABLE();
  }
}

// The environment's symbol table is a fresh contract-language one while
// the assignments are read; the old one is back afterwards, also when a
// refused assignment unwinds.
struct ReadingTable {
  TarvoEnv_ptr env;
  void* saved;
  SymbTable_ptr table;
  explicit ReadingTable(TarvoEnv_ptr e) : env(e)
  {
    saved = TarvoEnv_has_value(env, ENV_SYMB_TABLE) ? TarvoEnv_remove_value(env, ENV_SYMB_TABLE) : nullptr;
    table = ZelkSymbTable_create(env);
    TarvoEnv_set_value(env, ENV_SYMB_TABLE, table);
  }
  bool evaluated = false;  // the evaluator was given the table
  ~ReadingTable()
  {
    // The shared evaluator keeps no context that outlives the reading.
    if (evaluated) {
      BaseEvaluator_ptr ev = TraceMgr_get_evaluator(TraceMgr_of(env));
      if (ev->st == table) BaseEvaluator_set_context(ev, nullptr, nullptr);
    }
    if (TarvoEnv_has_value(env, ENV_SYMB_TABLE)) TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
    ZelkSymbTable_destroy(table);
    if (saved != nullptr) TarvoEnv_set_value(env, ENV_SYMB_TABLE, saved);
  }
  ReadingTable(const ReadingTable&) = delete;
  ReadingTable& operator=(const ReadingTable&) = delete;
};

void read_assignments(ZelkParamFileHandler_ptr self, const std::vector<node_ptr>& assignments)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = Zelk_nodes(env);
  ReadingTable reading(env);
  // Bounds may use the names assigned before them.
  const BoundValue bound = [&](node_ptr e) {
    node_ptr v = e;
    if (!is_num(e)) {
      reading.evaluated = true;
      v = ZelkNode_evaluate_expression(env, reading.table, ZelkNode_normalize(env, e), self->values);
    }
    if (!is_num(v)) {
      // The value the bound has (the evaluator's failure record for a name
      // without value), at the line of the bound; no line end.
      Zelk_warning_or_error_message(env, false, "Error: invalid type for bound %N in parameter assignment at line %d",
                                    v, node_get_lineno(e));
    }
    return v;
  };
  // A concrete assignment: every name it stands for gets the value as
  // written.
  auto enter = [&](node_ptr eq) {
    std::vector<node_ptr> names;
    expand_name(nodes, car(eq), &names, bound);
    for (node_ptr name : names) assign(self, ZelkNode_normalize(env, name), cdr(eq));
  };
  for (node_ptr a : assignments) {
    const bool with_bounds = node_get_type(a) == ZELK_PARAM_ASSIGNMENT && cdr(a) != nullptr;
    node_ptr eq = node_get_type(a) == ZELK_PARAM_ASSIGNMENT ? car(a) : a;
    if (!with_bounds) {
      enter(eq);
      continue;
    }
    // Each bound lo OP i OP hi in the half-open form lo' <= i < hi'; the
    // bounds are evaluated in their order and applied in the opposite one.
    node_ptr half_open = nullptr;
    for (node_ptr l = cdr(a); l != nullptr; l = cdr(l)) {
      node_ptr b = car(l);
      node_ptr index = cdr(car(b));
      const long lo = node_get_int(bound(car(car(b)))) + (node_get_type(car(b)) == LT ? 1 : 0);
      const long hi = node_get_int(bound(cdr(cdr(b)))) + (node_get_type(cdr(b)) == LE ? 1 : 0);
      node_ptr evaluated = NodeMgr_find_node(nodes, CONS, NodeMgr_find_node(nodes, LE, num(nodes, lo), index),
                                             NodeMgr_find_node(nodes, LT, index, num(nodes, hi)));
      half_open = NodeMgr_cons(nodes, evaluated, half_open);
    }
    Olist_ptr instances = Olist_create();
    // The index variables are found in the shared form of the assignment.
    ZelkUtils_expand_iteration_bounds_expression(env, ZelkNode_normalize(env, eq), half_open, instances);
    // Only the evaluated bounds are freed: the assignment keeps its own
    // bound list, so that the same parsed assignments can be read again
    // (freeing it left the node pointing at freed cells, and a second
    // reading of "x[i] = 1 for 0 <= i < 3, y[j] = 2 for 0 <= j < 2" ended
    // the program).
    free_list(nodes, half_open);
    std::vector<node_ptr> list;
    for (Oiter it = Olist_first(instances); !Oiter_is_end(it); it = Oiter_next(it)) {
      list.push_back((node_ptr)Oiter_element(it));
    }
    Olist_destroy(instances);
    for (node_ptr e : list) enter(e);
  }
}

ZelkParamFileHandler_ptr make(TarvoEnv_ptr env)
{
  auto self = new ZelkParamFileHandler_TAG;
  env_object_init(ENV_OBJECT(self), env);
  self->finalize = [](Object_ptr o, void*) { ZelkParamFileHandler_destroy((ZelkParamFileHandler_ptr)o); };
  self->copy = [](const Object_ptr o) { return OBJECT(ZelkParamFileHandler_copy((ZelkParamFileHandler_ptr)o)); };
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

// The context joined with the name; the name alone at the system.
node_ptr full_name(ZelkParamFileHandler_ptr self, node_ptr name)
{
  if (self->context == nullptr) return ZelkNode_normalize(self->env, name);
  return CompileFlatten_concat_contexts(self->env, self->context, name);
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
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

hash_ptr ZelkParamFileHandler_get_param_assoc(const ZelkParamFileHandler_ptr self) { return self->values; }
Olist_ptr ZelkParamFileHandler_get_param_names(const ZelkParamFileHandler_ptr self) { return self->names; }
node_ptr ZelkParamFileHandler_get_context(const ZelkParamFileHandler_ptr self) { return self->context; }
void ZelkParamFileHandler_set_context(ZelkParamFileHandler_ptr self, node_ptr context) { self->context = context; }

// The instance path in the shape of the names read: a.s[1] is
// ARRAY(DOT(a, s), 1), so that a.s[1].n is found under it.
void ZelkParamFileHandler_add_instance_to_context(ZelkParamFileHandler_ptr self, node_ptr instance)
{
  self->context = self->context == nullptr ? instance : CompileFlatten_concat_contexts(self->env, self->context, instance);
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
    node_ptr p = ZelkNode_normalize(self->env, (node_ptr)Set_GetMember(params, it));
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
                                                   node_ptr from_connections)
{
  for (node_ptr l = from_connections; l != nullptr; l = cdr(l)) {
    node_ptr name = ZelkNode_normalize(self->env, car(car(l)));
    if (find_assoc(from_file, name) == nullptr) continue;
    Zelk_warning_or_error_message(self->env, false, "Error: parameter '%N' already assigned with connections\n",
                                  full_name(self, name));
  }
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
      if (!sym_names_are_equal(self->env, member, name)) continue;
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
    std::vector<Level> levels;
    if (keep_ranges || !levels_of(member, &levels) || !has_ranges(levels)) {
      names.push_back(member);
    } else {
      // The ranges of a not-found name are numbers.
      expand_name(nodes, member, &names, [](node_ptr e) {
        if (!is_num(e)) UTILS_UNREACHABLE();
        return e;
      });
    }
    for (node_ptr n : names) {
      fprintf(out, "%s%s", first ? "" : ", ", name_text(self->env, n).c_str());
      first = false;
    }
  }
}

void ZelkParamFileHandler_print_assignments(const ZelkParamFileHandler_ptr self, FILE* out)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(self->env, ENV_WFF_PRINTER);
  NodeMgr_ptr nodes = Zelk_nodes(self->env);
  bool first = true;
  for (Oiter it = Olist_first(self->names); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto name = (node_ptr)Oiter_element(it);
    if (!first) fprintf(out, ", ");
    print_node(printer, out, NodeMgr_find_node(nodes, EQUAL, name, (node_ptr)find_assoc(self->values, name)));
    first = false;
  }
}
