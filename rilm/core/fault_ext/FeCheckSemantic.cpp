// The semantic check of a fault extension against the nominal model's
// module hierarchy: probabilities, components and affected symbols with
// fitting types, transition ends, triggers, guards and event bindings,
// common causes and their instance selections.
#include <libxml/tree.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rilm/core/fault_ext/FaultExt.h"
#include "rilm/core/fault_ext/FeCheck.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// Bundles the pointers the checks share and converts between texts and nodes. Its methods use just
// env and doc, which is why the helpers outside the main check can build one with a null maps. It
// owns none of what it points to.
struct Sem {
  TarvoEnv_ptr env;
  FeMaps_ptr maps;
  FeLibDoc_ptr doc;
  FeCheckResult_ptr result;

  // Prints n with the environment's formula printer. The C string from sprint_node has to be freed
  // here, so it is copied into a std::string first. A null node gives an empty text, which lets
  // callers print an absent type or name.
  std::string printed(node_ptr n) const
  {
    if (n == nullptr) return "";
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = s;
    free(s);
    return r;
  }
  // Reads an attribute as a std::string and releases the text the document returned. An absent
  // attribute and an empty one both give "", so a caller that must tell them apart passes present.
  std::string attr(FeLibElem_ptr e, const char* name, bool* present = nullptr) const
  {
    char* v = FeLibDoc_get_attr_value(doc, e, name);
    if (present != nullptr) *present = v != nullptr;
    std::string s = v != nullptr ? v : "";
    FeLib_free_text(v);
    return s;
  }
  node_ptr id(const std::string& t) const { return FeUtils_string_to_id_node(env, t.c_str()); }
  node_ptr atom(const std::string& t) const { return sym_intern(env, t.c_str()); }
  // Prefers the element's "lineno" attribute and falls back to the line libxml2 recorded for the
  // node when the attribute is absent.
  int line_of(FeLibElem_ptr e) const
  {
    bool has = false;
    std::string l = attr(e, "lineno", &has);
    return has ? atoi(l.c_str()) : (int)xmlGetLineNo(e);
  }
};

// A C floating-point number, read completely, within range, in [0, 1].
bool valid_probability(const std::string& text)
{
  // Needed because strtod converts nothing from an empty text and leaves end on the terminator,
  // which would pass the test below as a complete 0.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE would
  // reject a good value.
  errno = 0;
  const double v = strtod(text.c_str(), &end);
  // The whole text must be consumed: "0.5x" stops at the x and is refused. "1e-999" underflows
  // with ERANGE and is refused too, while "inf" parses and then fails the upper bound.
  if (*end != '\0' || errno == ERANGE || std::isnan(v)) return false;
  return v >= 0.0 && v <= 1.0;
}

// The values of an enumeration type node as texts, or the bounds of an
// integer range (kept as bounds: a range may be as wide as the integers).
struct FiniteValues {
  bool is_range = false;
  // The defaults form an empty range. The bounds count only when is_range is set; otherwise the
  // content is in values.
  long lo = 0, hi = -1;
  std::set<std::string> values;
};

// False for a type node that is neither an enumeration nor a range of
// number literals.
bool finite_values(node_ptr type, FiniteValues& out, const Sem& s)
{
  // On success either the bounds or the texts of out are filled, never both. On false out is left
  // as it was, and binding_fits goes on to compare instantiated types.
  if (type == nullptr) return false;
  if (node_get_type(type) == SCALAR) {
    // The values are a car/cdr list. They are kept as printed texts so that numbers and symbolic
    // constants can be compared in the same way, for example "3" and "on".
    for (node_ptr l = car(type); l != nullptr; l = cdr(l)) out.values.insert(s.printed(car(l)));
    return true;
  }
  if (node_get_type(type) == TWODOTS) {
    node_ptr lo = car(type), hi = cdr(type);
    // A bound that is not a plain number literal has no value to read here, so such a range is
    // left to the type comparison in binding_fits.
    if (lo == nullptr || hi == nullptr || node_get_type(lo) != NUMBER || node_get_type(hi) != NUMBER) return false;
    out.is_range = true;
    out.lo = node_get_int(lo);
    out.hi = node_get_int(hi);
    return true;
  }
  return false;
}

// Whether the enumeration value text is the decimal integer v.
bool integer_text(const std::string& text, long* v)
{
  // As with strtod, an empty text would otherwise look like a complete conversion to 0.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *v = strtol(text.c_str(), &end, 10);
  // Trailing characters or overflow mean the text is not a usable integer. In that case *v has
  // still been written, so callers must look at the result first.
  return *end == '\0' && errno == 0;
}

// Every value of `a` is a value of `d`.
bool values_included(const FiniteValues& a, const FiniteValues& d)
{
  // Four cases arise, since each side is either a range or an enumeration. The test runs one way:
  // a may be narrower than d, but not wider.
  if (a.is_range) {
    // A range such as 5..3 has no values and is therefore included in anything.
    if (a.lo > a.hi) return true;
    if (d.is_range) return d.lo <= a.lo && a.hi <= d.hi;
    // More integers than enumeration values cannot all be among them.
    if ((unsigned long)(a.hi - a.lo) >= d.values.size()) return false;
    // The size test above bounds this loop by the number of enumeration values. With 0..2 against
    // {0,1,2,3} the difference 2 is below 4 and three texts are looked up; 0..4 has difference 4
    // and is refused without looping.
    for (long v = a.lo; v <= a.hi; ++v) {
      if (d.values.count(std::to_string(v)) == 0) return false;
    }
    return true;
  }
  for (const std::string& text : a.values) {
    // An enumeration fits a range if each value is an integer inside it: {1,3} fits 0..3, while
    // {1,on} does not because "on" is no integer.
    if (d.is_range) {
      long v = 0;
      if (!integer_text(text, &v) || v < d.lo || v > d.hi) return false;
    } else if (d.values.count(text) == 0) {
      return false;
    }
  }
  return true;
}

// Decides whether a value of type given can stand for a symbol of type declared. Finite types are
// compared value by value, so 1..3 fits 0..7 but 0..7 does not fit 1..3. Other types are
// instantiated and must be equal or have a common type.
bool binding_fits(const Sem& s, HrcNode_ptr nominal, node_ptr declared, node_ptr given)
{
  FiniteValues a, d;
  if (finite_values(given, a, s) && finite_values(declared, d, s)) return values_included(a, d);
  SymbTable_ptr st = HrcNode_get_symbol_table(nominal);
  // The module's own table is preferred; the environment's table serves when the node has none.
  // With neither, the types cannot be compared and the answer is false, which the caller reports
  // as an incompatible binding.
  if (st == nullptr) st = (SymbTable_ptr)TarvoEnv_get_value(s.env, ENV_SYMB_TABLE);
  if (st == nullptr) return false;
  bool fits = false;
  // fits is assigned only after both types exist and the comparison has finished, so an exception
  // on the way leaves it false.
  ErrorMgr_protect(ErrorMgr_of(s.env), [&] {
    // Instantiating a type needs a layer to work in. This one is temporary and must be removed on
    // both the normal and the exceptional path, or the next call would meet a layer of the same
    // name in the table.
    SymbLayer_ptr layer = SymbTable_create_layer(st, "__fe_check_tmp_layer__", SYMB_LAYER_POS_DEFAULT);
    SymbType_ptr td = nullptr, ta = nullptr;
    try {
      td = Compile_InstantiateType(st, layer, s.atom("tmp1"), declared, nullptr);
      ta = Compile_InstantiateType(st, layer, s.atom("tmp2"), given, nullptr);
      if (td != nullptr && ta != nullptr) {
        SymbType_ptr sd = SymbType_make_memory_shared(td), sa = SymbType_make_memory_shared(ta);
        // Equality is tested on the instantiated types, the common type on their memory-shared
        // forms. Either result is enough.
        fits = SymbType_equals(td, ta) || (sd != nullptr && sa != nullptr && SymbType_get_minimal_common(sd, sa) != nullptr);
      }
    } catch (...) {
      // Both pointers start as null, so whichever type was created before the exception is
      // destroyed. The types go before the layer they were instantiated in, in the same order as
      // on the normal path below.
      if (td != nullptr) SymbType_destroy(td);
      if (ta != nullptr) SymbType_destroy(ta);
      SymbTable_remove_layer(st, layer);
      throw;
    }
    if (td != nullptr) SymbType_destroy(td);
    if (ta != nullptr) SymbType_destroy(ta);
    SymbTable_remove_layer(st, layer);
  });
  return fits;
}

// Returns null when the text does not parse as a type. The parser wraps its result in an outer
// node, and the type itself is the car of it.
node_ptr parse_type(TarvoEnv_ptr env, const std::string& text)
{
  node_ptr parsed = nullptr;
  if (Parser_ReadTypeFromString(env, text.c_str(), &parsed) != 0 || parsed == nullptr) return nullptr;
  return car(parsed);
}

// Compares pointers, not printed names. This relies on equal names being one shared node, as built
// by sym_intern and NodeMgr_find_node, so a node made in another way would not be found.
bool contains(const std::vector<node_ptr>& v, node_ptr x)
{
  for (node_ptr y : v) {
    if (y == x) return true;
  }
  return false;
}

}  // namespace

// Walks the expression with an explicit stack and collects the names in it. Returns null for a
// null or leaf expression and otherwise a set, possibly empty, that the caller must release with
// Set_ReleaseSet.
Set_t fe_check_get_formula_symbols(node_ptr expr)
{
  if (expr == nullptr || node_is_leaf(expr)) return nullptr;
  Set_t set = Set_MakeEmpty();
  std::vector<node_ptr> stack{expr};
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    const int t = node_get_type(n);
    // A name is taken whole and not entered: for "a.b" the set receives the DOT node and not a and
    // b separately, matching the dotted nodes in the list of valid names.
    if (t == ARRAY || t == ATOM || t == DOT || t == BIT) {
      set = Set_AddMember(set, n);
      continue;
    }
    if (node_is_leaf(n)) continue;
    // The right side is pushed first so that the left side is popped first, which visits the names
    // from left to right.
    if (cdr(n) != nullptr) stack.push_back(cdr(n));
    if (car(n) != nullptr) stack.push_back(car(n));
  }
  return set;
}

namespace {

// Whether the symbol is the normalised name of an element of the pairs, or,
// with `deep`, one of the symbols of the element's body.
bool fe_check_is_symbol_in_hrc_list(TarvoEnv_ptr env, Oiter it, node_ptr symbol, bool deep)
{
  for (; !Oiter_is_end(it); it = Oiter_next(it)) {
    auto e = (node_ptr)Oiter_element(it);
    if (car(e) != nullptr && sym_names_are_equal(env, car(e), symbol)) {
      return true;
    }
    if (deep && cdr(e) != nullptr) {
      Set_t symbols = fe_check_get_formula_symbols(cdr(e));
      // The membership result is kept in a variable so that the set can be released before
      // returning.
      const bool hit = symbols != nullptr && Set_IsMember(symbols, symbol);
      if (symbols != nullptr) Set_ReleaseSet(symbols);
      if (hit) return true;
    }
  }
  return false;
}

}  // namespace

// Fills data from the attributes of an event element. An absent attribute leaves a null
// string_ptr, and fe_check_event relies on that to recognise an event without a binding.
void fe_check_create_event_struct(FeCheckEvent* data, UStringMgr_ptr strings, FeLibDoc_ptr doc, FeLibElem_ptr elem)
{
  auto read = [&](const char* name) -> string_ptr {
    char* v = FeLibDoc_get_attr_value(doc, elem, name);
    // The text is interned in the string manager before the attribute's own copy is freed, so the
    // fields of data do not point into released memory.
    string_ptr s = v != nullptr ? UStringMgr_find_string(strings, v) : nullptr;
    FeLib_free_text(v);
    return s;
  };
  data->type = read("type");
  string_ptr connected = read("connected");
  // The comparison ignores case, so "YES" counts as connected; an absent attribute or another text
  // does not.
  data->connected = connected != nullptr && strcasecmp(fe_text(connected), "yes") == 0;
  data->name = read("name");
  data->binds = read("binds");
  data->elem = elem;
}

// Returns the event's name node whatever the outcome. The caller adds it to the valid names even
// when the binding is wrong, so one bad binding does not also raise an issue for each trigger that
// uses the event. result must not be null, since its document is read here.
node_ptr fe_check_event(TarvoEnv_ptr env, HrcNode_ptr nominal, const FeCheckEvent* event, FeCheckResult_ptr result)
{
  Sem s{env, nullptr, result->doc, result};
  node_ptr name = s.atom(fe_text(event->name));
  if (event->binds == nullptr) return name;
  node_ptr b = s.id(fe_text(event->binds));
  const bool formal = HrcNode_find_formal_parameter(nominal, b) != nullptr;
  const bool input = HrcNode_find_var(nominal, b, IVAR) != nullptr;
  const bool define = HrcNode_find_define(nominal, b) != nullptr;
  // The binding has to start at something visible in the module: a formal parameter, an input
  // variable or a define. A state variable alone does not qualify.
  if (!formal && !input && !define) {
    fe_check_create_issue(result, 13, event->elem, "Binding symbol '%s' not found in Nominal Module '%s'",
                          fe_text(event->binds), s.printed(HrcNode_get_name(nominal)).c_str());
    return name;
  }
  // Follow defines and parameters to the symbol they stand for.
  HrcNode_ptr h = nominal;
  // h and sym move together: sym is a name as seen in h. If the event binds p, p is the first
  // formal parameter of nominal and the instance passes x, the walk goes to x in the parent; if x
  // is a define for y there, it goes on to y.
  node_ptr sym = b;
  // The limit ends the walk if definitions refer to each other in a circle. The symbol reached by
  // then is checked like any other.
  for (int guard = 0; guard < 1000; ++guard) {
    // The body of a define belongs to the same module, so h stays as it is.
    if (node_ptr d = HrcNode_find_define(h, sym)) {
      sym = cdr(d);
      continue;
    }
    int position = -1, k = 0;
    for (Oiter it = HrcNode_get_formal_parameters_iter(h); !Oiter_is_end(it); it = Oiter_next(it), ++k) {
      // Formal and actual parameters are matched by position, so the index found here selects the
      // entry in the list of actual parameters below.
      if (sym_names_are_equal(env, car((node_ptr)Oiter_element(it)), sym)) position = k;
    }
    // Without a parent there is no instantiation that supplies an actual parameter, and the walk
    // ends on the parameter itself.
    if (position >= 0 && HrcNode_get_parent(h) != nullptr) {
      k = 0;
      node_ptr actual = nullptr;
      for (Oiter it = HrcNode_get_actual_parameters_iter(h); !Oiter_is_end(it); it = Oiter_next(it), ++k) {
        if (k == position) actual = car((node_ptr)Oiter_element(it));
      }
      if (actual == nullptr) break;
      sym = actual;
      // The actual parameter is written in terms of the parent, so the next lookup has to happen
      // there. Looking it up in h could find an unrelated symbol of the same name.
      h = HrcNode_get_parent(h);
      continue;
    }
    break;
  }
  // Looked up in the module where the walk ended, not in nominal. The symbol must be an input
  // variable there, and its declared type must be boolean.
  node_ptr decl = HrcNode_find_var(h, sym, IVAR);
  if (decl == nullptr) {
    fe_check_create_issue(result, 13, event->elem, "Binded symbol '%s' is not riconducible to an input variable",
                          fe_text(event->binds));
  } else if (cdr(decl) == nullptr || node_get_type(cdr(decl)) != BOOLEAN) {
    fe_check_create_issue(result, 13, event->elem, "Binded symbol '%s' is not boolean", fe_text(event->binds));
  }
  return name;
}

// Checks one transition element, global or local. valid holds the event and mode names the
// transition may use. The trigger must be among them, while a guard may also use symbols of the
// nominal module. An empty trigger or guard raises no issue.
void fe_check_guards_and_triggers(TarvoEnv_ptr env, FeLibDoc_ptr doc, HrcNode_ptr nominal, FeLibElem_ptr trans,
                                  const std::vector<node_ptr>& valid, FeCheckResult_ptr result)
{
  Sem s{env, nullptr, doc, result};
  FeLibElem_ptr trigger = FeLibDoc_query_element(doc, trans, "trigger");
  char* t = FeLibDoc_get_elem_text(doc, trigger);
  const std::string ttext = t != nullptr ? t : "";
  FeLib_free_text(t);
  if (!ttext.empty() && !contains(valid, s.id(ttext))) {
    fe_check_create_issue(result, 13, trigger, "Trigger symbol '%s' not in the bounded events list", ttext.c_str());
  }
  FeLibElem_ptr guard = FeLibDoc_query_element(doc, trans, "guard");
  char* g = FeLibDoc_get_elem_text(doc, guard);
  const std::string gtext = g != nullptr ? g : "";
  FeLib_free_text(g);
  if (gtext.empty()) return;
  node_ptr expr = FeUtils_string_to_next_expr(env, gtext.c_str());
  // The parser may wrap the expression in a CONTEXT node; the expression proper is its right side.
  if (expr != nullptr && node_get_type(expr) == CONTEXT) expr = cdr(expr);
  Set_t symbols = fe_check_get_formula_symbols(expr);
  if (symbols == nullptr) return;
  for (Set_Iterator_t it = Set_GetFirstIter(symbols); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto sym = (node_ptr)Set_GetMember(symbols, it);
    if (contains(valid, sym)) continue;
    // The deep search also accepts names that occur inside a declaration or define body, for
    // example the constants of an enumeration that a variable's type lists.
    bool found = fe_check_is_symbol_in_hrc_list(env, HrcNode_get_state_variables_iter(nominal), sym, true) ||
                 fe_check_is_symbol_in_hrc_list(env, HrcNode_get_input_variables_iter(nominal), sym, true) ||
                 fe_check_is_symbol_in_hrc_list(env, HrcNode_get_frozen_variables_iter(nominal), sym, true) ||
                 fe_check_is_symbol_in_hrc_list(env, HrcNode_get_defines_iter(nominal), sym, true) ||
                 fe_check_is_symbol_in_hrc_list(env, HrcNode_get_formal_parameters_iter(nominal), sym, true);
    // The elements of this list are the constants themselves, not name and body pairs, so the
    // helper above cannot be used on it.
    for (Oiter c = HrcNode_get_constants_iter(nominal); !found && !Oiter_is_end(c); c = Oiter_next(c)) {
      found = sym_names_are_equal(env, (node_ptr)Oiter_element(c), sym);
    }
    if (!found) fe_check_create_issue(result, 13, guard, "Guard symbol '%s' not in fault mode's valid symbols", s.printed(sym).c_str());
  }
  Set_ReleaseSet(symbols);
}

// Adds its issues to result, so passing the result of an earlier check gathers both in one; a null
// result creates a new one. The passes go on after an issue, skipping just what depends on the
// missing item.
FeCheckResult_ptr FeCheck_semantic_check(TarvoEnv_ptr env, HrcNode_ptr root, FeMaps_ptr maps, FeCheckResult_ptr result)
{
  FeLibDoc_ptr doc = FeMaps_get_doc(maps);
  if (result == nullptr) result = fe_check_create_check_result(doc);
  Sem s{env, maps, doc, result};
  UStringMgr_ptr strings = FeMaps_get_ustring_mgr(maps);
  Olist_ptr comps = FeMaps_get_ncs(maps);

  // Pass 1: probabilities of fault modes.
  for (Oiter c = Olist_first(comps); !Oiter_is_end(c); c = Oiter_next(c)) {
    // Being a separate pass, this also covers components that pass 2 leaves early because the
    // nominal model lacks them.
    FeComponentRecord* comp = FeMaps_get_nc_info(maps, fe_text((string_ptr)Oiter_element(c)));
    for (FeFmRecord* fm : comp->fms) {
      FeLibElemsSet_ptr modes = FeLibDoc_query_elements(doc, fm->elem, "./fault_modes/fault_mode");
      FE_LIB_ELEMS_FOREACH(modes, i)
      {
        FeLibElem_ptr me = FeLibElemsSet_get_ith_element(modes, i);
        bool present = false;
        const std::string p = s.attr(me, "probability", &present);
        // An absent probability is allowed. One that is present but empty is an error.
        if (present && !valid_probability(p)) {
          fe_check_create_issue(result, 15, me, "In Fault Mode '%s' invalid probability value '%s'",
                                s.attr(me, "name").c_str(), p.c_str());
        }
      }
      FeLibElemsSet_destroy(modes);
    }
  }

  // Pass 2: components.
  for (Oiter c = Olist_first(comps); !Oiter_is_end(c); c = Oiter_next(c)) {
    auto cname = (string_ptr)Oiter_element(c);
    FeComponentRecord* comp = FeMaps_get_nc_info(maps, fe_text(cname));
    Olist_ptr nodes = HrcNode_find_hrc_nodes_by_mod_type(root, s.atom(fe_text(cname)));
    if (Olist_is_empty(nodes)) {
      fe_check_create_issue(result, 13, comp->elem, "Nominal Component '%s' does not exists in the Nominal Model",
                            fe_text(cname));
      Olist_destroy(nodes);
      continue;
    }
    // Symbols are looked up in the first instance of the module. Bindings that lead through
    // parameters are therefore followed along that instance's parents.
    auto nominal = (HrcNode_ptr)Oiter_element(Olist_first(nodes));
    // Lives for the whole component and not for one fault model, since two fault models of a
    // component may not affect the same symbol either.
    std::map<node_ptr, FeFmRecord*> affected;
    for (FeFmRecord* fm : comp->fms) {
      if (HrcNode_find_hrc_node_by_mod_type(root, s.atom(fe_text(fm->name))) != nullptr) {
        fe_check_create_issue(result, 9, fm->elem, "Fault Model '%s' clashes with Nominal Model module '%s'",
                              fe_text(fm->name), fe_text(fm->name));
      }
      // nodes holds the instances of the component, and the slice is the part this fault model
      // applies to. The list is made here just to see whether it is empty.
      Olist_ptr slice = FeUtils_get_slice_instances(env, fm, nodes);
      if (Olist_is_empty(slice)) {
        fe_check_create_issue(result, 17, fm->elem, "Slice '%s' has empty instances (wrong wildcards?)", fe_text(fm->name));
      }
      Olist_destroy(slice);
      for (FeOutputRecord* o : fm->outputs) {
        node_ptr sym = FeUtils_ustring_to_id_node(env, o->binds);
        auto prev = affected.find(sym);
        if (prev != affected.end()) {
          fe_check_create_issue(result, 3, fm->elem, "Affected symbol '%s' has already been used in Fault Model '%s' at line '%d'",
                                fe_text(o->binds), fe_text(prev->second->name), s.line_of(prev->second->elem));
        }
        // The latest user replaces the earlier one. If fault models A, B and C all affect x, B is
        // reported against A and C against B.
        affected[sym] = fm;
        node_ptr def = HrcNode_find_define(nominal, sym);
        node_ptr var = HrcNode_find_var(nominal, sym, VAR);
        if (def == nullptr && var == nullptr) {
          fe_check_create_issue(result, 13, fm->elem,
                                "Affected symbol '%s' does not exists or is not declared as DEFINE or state VAR in the "
                                "Nominal Model",
                                fe_text(o->binds));
        } else if (o->type != nullptr && *fe_text(o->type) != '\0') {
          node_ptr given = parse_type(env, fe_text(o->type));
          node_ptr declared = def != nullptr ? cdr(def) : cdr(var);
          // A type text that does not parse is reported in the same way as one that does not fit;
          // the message then shows the raw text, as there is no node to print.
          if (given == nullptr || !binding_fits(s, nominal, declared, given)) {
            fe_check_create_issue(result, 15, fm->elem,
                                  "Incompatible binding between nominal model symbol '%s' with type '%s' and AS with type '%s'",
                                  fe_text(o->binds), s.printed(declared).c_str(),
                                  given != nullptr ? s.printed(given).c_str() : fe_text(o->type));
          }
        }
      }
      // Valid names of the fault model.
      std::vector<node_ptr> valid;
      auto add = [&](node_ptr n) {
        if (n != nullptr && !contains(valid, n)) valid.push_back(n);
      };
      FeLibElemsSet_ptr modes = FeLibDoc_query_elements(doc, fm->elem, "./fault_modes/fault_mode");
      FE_LIB_ELEMS_FOREACH(modes, i)
      {
        FeLibElem_ptr me = FeLibElemsSet_get_ith_element(modes, i);
        FeLibElemsSet_ptr evs = FeLibDoc_query_elements(doc, me, "./local_dynamics_model/events/event");
        FE_LIB_ELEMS_FOREACH(evs, j)
        {
          node_ptr dotted = NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), DOT,
                                              s.atom(s.attr(me, "name")),
                                              s.atom(s.attr(FeLibElemsSet_get_ith_element(evs, j), "name")));
          add(dotted);
        }
        FeLibElemsSet_destroy(evs);
      }
      FeLibElemsSet_destroy(modes);
      FE_LIB_ELEMS_FOREACH(fm->global_events, i)
      {
        FeCheckEvent ev;
        fe_check_create_event_struct(&ev, strings, doc, FeLibElemsSet_get_ith_element(fm->global_events, i));
        // Adds the name and also checks the event's binding, so this call may raise issues of its
        // own.
        add(fe_check_event(env, nominal, &ev, result));
      }
      auto mode_dot = [&](const FeModeRecord* mode, string_ptr reads) {
        return NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), DOT, s.atom(fe_text(mode->name)),
                                 s.atom(fe_text(reads)));
      };
      for (FeInputRecord* in : fm->inputs) {
        for (const FeInputEntry& e : in->em_entries) add(mode_dot(e.mode, e.reads));
        for (const FeInputEntry& e : in->ldm_entries) add(mode_dot(e.mode, e.reads));
      }
      for (FeOutputRecord* o : fm->outputs) {
        for (const FeOutputEntry& e : o->entries) add(mode_dot(e.mode, e.reads));
      }
      FeLibElemsSet_ptr trans = FeLibDoc_query_elements(doc, fm->elem, "./global_dynamics_model/transitions/transition");
      FE_LIB_ELEMS_FOREACH(trans, i)
      {
        FeLibElem_ptr te = FeLibElemsSet_get_ith_element(trans, i);
        fe_check_guards_and_triggers(env, doc, nominal, te, valid, result);
        for (const char* end : {"from", "to"}) {
          const std::string text = s.attr(te, end);
          // An end is written as mode.state. "stuck.fault" splits at 5 into "stuck" and "fault".
          // The first dot decides, so "a.b.fault" gives mode "a" and state "b.fault", which is
          // refused. An absent attribute reads as empty and is reported as having no dot.
          const size_t dot = text.find('.');
          if (dot == std::string::npos) {
            fe_check_create_issue(result, 1, te, "Invalid transition identificator");
            continue;
          }
          if (FMinfo_get_fm_info(fm, UStringMgr_find_string(strings, text.substr(0, dot).c_str())) == nullptr) {
            fe_check_create_issue(result, 7, te, "Unable to find transition identificator '%s'", text.c_str());
            continue;
          }
          const std::string kw = text.substr(dot + 1);
          if (kw != "nominal" && kw != "fault") {
            fe_check_create_issue(result, 7, te, "Invalid transition identificator '%s'", text.c_str());
          }
        }
      }
      FeLibElemsSet_destroy(trans);

      // Connected local events and the local transitions of their modes,
      // for every fault model of the component.
      std::map<const FeModeRecord*, std::vector<node_ptr>> connected_names;
      FeConnRecord* ce = FeMaps_get_ce_info(maps, fe_text(cname));
      // The conditional yields a vector by value, which the loop keeps alive. It is empty when the
      // component has no connection record.
      for (FeConnGroup* g : ce != nullptr ? ce->groups : std::vector<FeConnGroup*>{}) {
        for (FeConnEntry* e : g->entries) {
          // A group may hold entries of other fault models of the component; those are handled
          // when the outer loop reaches their fault model.
          if (e->fm_elem != fm->elem) continue;
          for (auto& [mode, ev] : e->local) {
            FeCheckEvent data;
            fe_check_create_event_struct(&data, strings, doc, ev);
            connected_names[mode].push_back(fe_check_event(env, nominal, &data, result));
          }
        }
      }
      // Collected over the modes of the fault model and appended to the list of each mode checked
      // below. Unconnected events have no binding to verify, so just their names are taken.
      std::vector<node_ptr> unconnected;
      for (auto& [mode, set] : fm->local_events) {
        FE_LIB_ELEMS_FOREACH(set, i)
        {
          FeLibElem_ptr ev = FeLibElemsSet_get_ith_element(set, i);
          if (strcasecmp(s.attr(ev, "connected").c_str(), "yes") != 0) unconnected.push_back(s.atom(s.attr(ev, "name")));
        }
      }
      for (auto& [mode, names] : connected_names) {
        std::vector<node_ptr> list = names;
        for (node_ptr u : unconnected) list.push_back(u);
        FeLibElemsSet_ptr lt = FeLibDoc_query_elements(doc, mode->elem, "./local_dynamics_model/transitions/transition");
        FE_LIB_ELEMS_FOREACH(lt, i)
        {
          FeLibElem_ptr te = FeLibElemsSet_get_ith_element(lt, i);
          fe_check_guards_and_triggers(env, doc, nominal, te, list, result);
          for (const char* end : {"from", "to"}) {
            bool present = false;
            const std::string text = s.attr(te, end, &present);
            // An absent end is left to the loop over all modes below, so that it is reported once
            // and not twice.
            if (present && text != "nominal" && text != "fault") {
              fe_check_create_issue(result, 7, te, "Invalid transition identificator '%s'", text.c_str());
            }
          }
        }
        FeLibElemsSet_destroy(lt);
      }
      // Every local transition needs both ends, each "nominal" or "fault"
      // (the modes with connected events had their texts checked above):
      // the model generator cannot place a transition without them.
      for (const FeModeRecord& mode : fm->modes) {
        const bool texts_checked = connected_names.count(&mode) != 0;
        FeLibElemsSet_ptr lt = FeLibDoc_query_elements(doc, mode.elem, "./local_dynamics_model/transitions/transition");
        FE_LIB_ELEMS_FOREACH(lt, i)
        {
          FeLibElem_ptr te = FeLibElemsSet_get_ith_element(lt, i);
          for (const char* end : {"from", "to"}) {
            bool present = false;
            const std::string text = s.attr(te, end, &present);
            // For a mode whose texts were checked above, a wrong text such as "foo" is skipped
            // here and only a missing end is reported. For other modes both are reported.
            if (!present || (!texts_checked && text != "nominal" && text != "fault")) {
              fe_check_create_issue(result, 7, te, "Invalid transition identificator '%s'", text.c_str());
            }
          }
        }
        FeLibElemsSet_destroy(lt);
      }
    }
    Olist_destroy(nodes);
  }

  // Pass 3: common causes.
  for (Oiter c = Olist_first(FeMaps_get_ccs(maps)); !Oiter_is_end(c); c = Oiter_next(c)) {
    FeCauseRecord* cause = FeMaps_get_cc_info(maps, fe_text((string_ptr)Oiter_element(c)));
    const char* cname = fe_text(cause->name);
    bool present = false;
    const std::string p = s.attr(cause->elem, "probability", &present);
    if (present && !valid_probability(p)) {
      fe_check_create_issue(result, 15, cause->elem, "In Common Cause '%s' invalid probability value '%s'", cname, p.c_str());
    }
    for (const FeCauseModule& q : cause->modules) {
      const char* mname = fe_text(q.name);
      if (HrcNode_find_hrc_node_by_mod_type(root, s.atom(mname)) == nullptr) {
        fe_check_create_issue(result, 19, q.elem, "In Common Cause '%s' module name '%s' is invalid (%s)", cname, mname,
                              "module not existing");
        // The remaining checks need the module's instances and its extension record, so an unknown
        // or unextended module is reported once and left.
        continue;
      }
      FeComponentRecord* comp = FeMaps_get_nc_info(maps, mname);
      if (comp == nullptr) {
        fe_check_create_issue(result, 19, q.elem, "In Common Cause '%s' module name '%s' is invalid (%s)", cname, mname,
                              "was not extended");
        continue;
      }
      // Keyed by interned string pointers, per module entry. The same mode in another slice is a
      // different pair and is accepted.
      std::set<std::pair<string_ptr, string_ptr>> seen;
      for (const FeCauseMode& a : q.modes) {
        FeFmRecord* fm = FeMaps_get_FM_info(maps, comp, fe_text(a.slice));
        if (fm == nullptr) {
          fe_check_create_issue(result, 17, a.elem, "In Common Cause '%s', module name '%s', slice '%s' does not exist",
                                cname, mname, fe_text(a.slice));
        } else if (FMinfo_get_fm_info(fm, a.mode) == nullptr) {
          fe_check_create_issue(result, 17, a.elem,
                                "In Common Cause '%s', module name '%s', slice '%s', mode '%s' does not exist", cname,
                                mname, fe_text(a.slice), fe_text(a.mode));
        }
        if (!seen.insert({a.slice, a.mode}).second) {
          fe_check_create_issue(result, 17, a.elem,
                                "In Common Cause '%s', module name '%s', slice '%s', mode '%s' occurs more than once",
                                cname, mname, fe_text(a.slice), fe_text(a.mode));
        }
      }
      // Patterns narrow the instances of a slice and may leave none. The test is made for each
      // listed mode, since each may name a different slice; unknown slices were reported above and
      // are skipped.
      if (q.has_patterns) {
        Olist_ptr nodes = HrcNode_find_hrc_nodes_by_mod_type(root, s.atom(mname));
        for (const FeCauseMode& a : q.modes) {
          FeFmRecord* fm = FeMaps_get_FM_info(maps, comp, fe_text(a.slice));
          if (fm == nullptr) continue;
          Olist_ptr slice = FeUtils_get_slice_instances(env, fm, nodes);
          Olist_ptr selected = Fe_cc_get_module_instances(env, &q, slice);
          if (Olist_is_empty(selected)) {
            fe_check_create_issue(result, 17, q.elem, "In Common Cause '%s' module '%s' has empty instances (wrong wildcards?)",
                                  cname, mname);
          }
          Olist_destroy(selected);
          Olist_destroy(slice);
        }
        Olist_destroy(nodes);
      }
      for (const FeCauseMode& a : q.modes) {
        // Both bounds are inclusive and may be equal: [0,0] and [1,3] pass, [2,1] and [-1,3] do
        // not.
        if (a.low < 0 || a.high < a.low) {
          fe_check_create_issue(result, 17, a.elem,
                                "In Common Cause '%s', module name '%s', slice '%s', mode '%s', interval is invalid ([%d,%d])",
                                cname, mname, fe_text(a.slice), fe_text(a.mode), a.low, a.high);
        }
      }
    }
  }

  // Pass 4: instances claimed twice within a cause.
  for (Oiter c = Olist_first(FeMaps_get_ccs(maps)); !Oiter_is_end(c); c = Oiter_next(c)) {
    FeCauseRecord* cause = FeMaps_get_cc_info(maps, fe_text((string_ptr)Oiter_element(c)));
    // Starts afresh for each cause, so two causes may select the same instance. Within a cause,
    // entries for the same module share one set through the interned name.
    std::map<string_ptr, std::set<HrcNode_ptr>> claimed;
    for (const FeCauseModule& q : cause->modules) {
      if (HrcNode_find_hrc_node_by_mod_type(root, s.atom(fe_text(q.name))) == nullptr) break;
      FeComponentRecord* comp = FeMaps_get_nc_info(maps, fe_text(q.name));
      if (comp == nullptr) break;
      Olist_ptr nodes = HrcNode_find_hrc_nodes_by_mod_type(root, s.atom(fe_text(q.name)));
      // A set, so an instance selected through several modes of one entry counts once and does not
      // overlap with itself.
      std::set<HrcNode_ptr> mine;
      for (const FeCauseMode& a : q.modes) {
        FeFmRecord* fm = FeMaps_get_FM_info(maps, comp, fe_text(a.slice));
        if (fm == nullptr) break;
        Olist_ptr slice = FeUtils_get_slice_instances(env, fm, nodes);
        Olist_ptr selected = Fe_cc_get_module_instances(env, &q, slice);
        for (Oiter it = Olist_first(selected); !Oiter_is_end(it); it = Oiter_next(it)) mine.insert((HrcNode_ptr)Oiter_element(it));
        Olist_destroy(selected);
        Olist_destroy(slice);
      }
      Olist_destroy(nodes);
      std::set<HrcNode_ptr>& before = claimed[q.name];
      int overlap = 0;
      // Counted against earlier entries before this one is merged. If the first entry selects h1
      // and h2 and the second h2 and h3, the overlap is 1.
      for (HrcNode_ptr h : mine) overlap += before.count(h) != 0 ? 1 : 0;
      if (overlap > 0) {
        fe_check_create_issue(result, 17, q.elem, "In Common Cause '%s' module '%s' has %d overlapping instances",
                              fe_text(cause->name), fe_text(q.name), overlap);
      } else {
        // Just entries without overlap are merged, so later ones are compared with the instances
        // of those.
        before.insert(mine.begin(), mine.end());
      }
    }
  }
  return result;
}
