// Contract specifications as module hierarchies.
#include "zelk/core/Zelk2Hrc.h"

#include <cerrno>

#include "kavri/core/hrc/dumpers/KavriHrcDumpers.h"
#include "kavri/core/time/hrc/dumpers/TimedHrcDumperSmv.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/compile/wff/WffRewriter.h"
#include "tarvo/core/model/compileHrcBuild.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/ustring.h"
#include "zelk/core/ZelkImplementation.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkAsyncSMV.h"
#include "zelk/core/Zelk2HrcHybrid.h"
#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/parser/dravinParser.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/hrc/dumpers/HrcDumperLumo.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkSyntacticCheck.h"
#include "zelk/core/ltl2smv/ZelkLtl2Smv.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"

using namespace zelk_int;

// The hybrid front end's check of the operators of an expression (its
// header's node codes clash with the hybrid parser's, used here).
bool Hreltl_isCorrectExp(TarvoEnv_ptr env, node_ptr expr, int flags);

struct Zelk2Hrc_TAG {
  ZelkSpec_ptr spec;
  node_ptr component;                            // -1: the system component
  std::map<node_ptr, HrcNode_ptr> visited;       // component name -> module (owned)
  hash_ptr impl_files = nullptr;                 // owned
  HrcNode_ptr root = nullptr;                    // owned
  std::map<std::pair<node_ptr, node_ptr>, node_ptr> actuals;  // (instance, formal) -> actual
  // (instance or module name, array name) -> element actuals by index; an
  // empty slot is an element no connection drives.
  std::map<std::pair<node_ptr, node_ptr>, std::vector<node_ptr>> arrays;
  bool process_contracts = false;
  bool process_norm_guarantees = false;
  bool hybrid = false;  // the root is a network of the hybrid language
};

namespace {

TarvoEnv_ptr env_of_tr(Zelk2Hrc_ptr self) { return env_of(self->spec); }
NodeMgr_ptr nodes_tr(Zelk2Hrc_ptr self) { return nodes_of(env_of_tr(self)); }
ExprMgr_ptr exprs_tr(Zelk2Hrc_ptr self) { return (ExprMgr_ptr)TarvoEnv_get_value(env_of_tr(self), ENV_EXPR_MANAGER); }

node_ptr plain(Zelk2Hrc_ptr self, node_ptr e)
{
  return e == nullptr ? nullptr : ZelkNode_remove_nil_context_from_expr(env_of_tr(self), e);
}
node_ptr cons(Zelk2Hrc_ptr self, node_ptr a, node_ptr b) { return NodeMgr_cons(nodes_tr(self), a, b); }
node_ptr find(Zelk2Hrc_ptr self, int type, node_ptr a, node_ptr b)
{
  return NodeMgr_find_node(nodes_tr(self), type, a, b);
}
node_ptr norm(Zelk2Hrc_ptr self, node_ptr e) { return ZelkNode_normalize(env_of_tr(self), e); }

bool debug(Zelk2Hrc_ptr self, int level) { return opt_verbose_level_ge(OptsHandler_of(env_of_tr(self)), level); }
// Progress lines of the translation on the error stream; `fmt` prints its
// arguments with %N (nodes) or %s (texts).
template <typename... Args>
void log_error_stream(Zelk2Hrc_ptr self, int level, const char* fmt, Args... args)
{
  if (!debug(self, level)) return;
  StreamMgr_nprint_error(StreamMgr_of(env_of_tr(self)), (MasterPrinter_ptr)TarvoEnv_get_value(env_of_tr(self), ENV_WFF_PRINTER),
                         fmt, args...);
}
void log_node(Zelk2Hrc_ptr self, int level, const char* fmt, node_ptr n) { log_error_stream(self, level, fmt, n); }

ZelkComponent_ptr target_component(Zelk2Hrc_ptr self)
{
  if (self->component == ZELK2HRC_SYSTEM) return ZelkSpec_get_system_component(self->spec);
  return ZelkSpec_get_component(self->spec, self->component);
}

bool is_event(ZelkComponent_ptr c, node_ptr sym) { return ZelkEvent_is_symbol_event(c, sym); }

// The type node of a symbol as a declaration takes it (events are booleans).
node_ptr decl_type(Zelk2Hrc_ptr self, ZelkComponent_ptr c, node_ptr sym)
{
  if (is_event(c, sym)) return find(self, BOOLEAN, nullptr, nullptr);
  return ZelkComponent_get_symbol_node_type(c, sym);
}

template <typename F>
void for_interface_symbols(ZelkComponent_ptr c, F f)
{
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  ZelkCompSymbIter_ptr it =
      ZelkCompSymbIter_create(c, ZELK_ITER_INTERFACE, ZELK_KIND_PORT | ZELK_KIND_PORT2 | ZELK_KIND_PARAMETER | ZELK_KIND_DEFINE);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
    node_ptr sym = ZelkCompSymbIter_element(it);
    if (SymbTable_is_symbol_array_var_element(st, sym)) continue;
    if (ZelkComponent_is_stutter_var(c, sym)) continue;
    f(sym);
  }
  ZelkCompSymbIter_destroy(it);
}

/* ---------------------------------------------------------------- modules */

bool hybrid_time(Zelk2Hrc_ptr self) { return ZelkTimeDomain_get_time_domain(env_of_tr(self)) == ZELK_TIME_HYBRID; }

// A module node: a hybrid one in hybrid time, where the problems are read
// by the hybrid flattener.
HrcNode_ptr new_module(Zelk2Hrc_ptr self)
{
  TarvoEnv_ptr env = env_of_tr(self);
  return hybrid_time(self) ? HRC_NODE(DravinHrcNode_create(env)) : HrcNode_create(env);
}

// A named property (formula, name) of m: an LTL specification of type
// `type`, or an HRELTL one in hybrid time.
void add_named_property(Zelk2Hrc_ptr self, HrcNode_ptr m, int type, node_ptr formula, node_ptr name)
{
  if (DravinHrcNode_is_hybrid(m)) {
    DravinHrcNode_add_hreltl_property_expr(DRAVIN_HRC_NODE(m), find(self, DRAVIN_HRELTLSPEC, formula, name));
  } else {
    HrcNode_add_ltl_property_expr(m, find(self, type, formula, name));
  }
}

HrcNode_ptr component2hrc(Zelk2Hrc_ptr self, ZelkComponent_ptr c)
{
  HrcNode_ptr m = new_module(self);
  HrcNode_set_name(m, ZelkComponent_get_name(c));
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  for_interface_symbols(c, [&](node_ptr sym) {
    node_ptr name = plain(self, sym);
    if (SymbTable_is_symbol_define(st, sym)) {
      HrcNode_add_define(m, cons(self, name, plain(self, SymbTable_get_define_body(st, sym))));
    } else if (ZelkComponent_is_input_symbol(c, sym)) {
      HrcNode_add_formal_parameter(m, cons(self, name, nullptr));
    } else if (is_event(c, sym)) {
      HrcNode_add_input_variable(m, cons(self, name, find(self, BOOLEAN, nullptr, nullptr)));
    } else {
      HrcNode_add_state_variable(m, cons(self, name, decl_type(self, c, sym)));
    }
  });
  // Named LTL assertions, interface then refinement.
  for (Olist_ptr l : {ZelkComponent_get_ltlspec_list(c), ZelkComponent_get_ltlspec_ref_list(c)}) {
    for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr item = car((node_ptr)Oiter_element(it));  // EQDEF(name, formula)
      add_named_property(self, m, LTLSPEC, plain(self, cdr(item)), car(item));
    }
  }
  auto add_named = [&](node_ptr named) {
    add_named_property(self, m, node_get_type(named), plain(self, car(named)), cdr(named));
  };
  for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (ZelkContract_ptr)Oiter_element(it);
    if (self->process_contracts) {
      add_named(ZelkContract_get_named_assumption(k));
      add_named(ZelkContract_get_named_guarantee(k));
      add_named(ZelkContract_get_named_norm_guarantee(k));
    }
    if (self->process_norm_guarantees) add_named(ZelkContract_get_named_norm_guarantee(k));
  }
  return m;
}

// Replaces every instance formal that has a mapped actual.
node_ptr rewrite_actuals(Zelk2Hrc_ptr self, node_ptr e)
{
  if (e == nullptr || self->actuals.empty()) return e;
  switch (node_get_type(e)) {
    case ATOM:
    case NUMBER:
    case TRUEEXP:
    case FALSEEXP:
      return e;
    case DOT: {
      auto it = self->actuals.find({norm(self, car(e)), norm(self, cdr(e))});
      if (it != self->actuals.end()) return it->second;
      return e;
    }
    default: break;
  }
  node_ptr l = rewrite_actuals(self, car(e));
  node_ptr r = rewrite_actuals(self, cdr(e));
  if (l == car(e) && r == cdr(e)) return e;
  return NodeMgr_new_lined_node(nodes_tr(self), node_get_type(e), l, r, node_get_lineno(e));
}

template <typename Adder>
void copy_exprs(Zelk2Hrc_ptr self, Oiter it, HrcNode_ptr to, Adder add)
{
  for (; !Oiter_is_end(it); it = Oiter_next(it)) add(to, rewrite_actuals(self, plain(self, (node_ptr)Oiter_element(it))));
}

// The behaviour hierarchy node's declarations and constraints copied into m.
void add_behaviour_node(Zelk2Hrc_ptr self, ZelkComponent_ptr c, HrcNode_ptr m, HrcNode_ptr b)
{
  // A define of the behaviour that C declares already (its refinement
  // layer's, added before) is not added again.
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  for (Oiter it = HrcNode_get_defines_iter(b); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto d = (node_ptr)Oiter_element(it);
    node_ptr name = plain(self, car(d));
    node_ptr resolved = plain(self, ZelkSymbTable_resolve_symbol(st, car(d), nullptr));
    if (SymbTable_is_symbol_declared(st, resolved)) continue;
    HrcNode_add_define(m, cons(self, name, rewrite_actuals(self, plain(self, cdr(d)))));
  }
  for (Oiter it = HrcNode_get_state_variables_iter(b); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto v = (node_ptr)Oiter_element(it);
    HrcNode_add_state_variable(m, cons(self, plain(self, car(v)), cdr(v)));
  }
  copy_exprs(self, HrcNode_get_init_exprs_iter(b), m, HrcNode_add_init_expr);
  copy_exprs(self, HrcNode_get_trans_exprs_iter(b), m, HrcNode_add_trans_expr);
  copy_exprs(self, HrcNode_get_invar_exprs_iter(b), m, HrcNode_add_invar_expr);
  copy_exprs(self, HrcNode_get_justice_exprs_iter(b), m, HrcNode_add_justice_expr);
  copy_exprs(self, HrcNode_get_urgent_exprs_iter(b), m, HrcNode_add_urgent_expr);
}

void add_behaviour(Zelk2Hrc_ptr self, ZelkComponent_ptr c, HrcNode_ptr m)
{
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(c, ZELK_ITER_REFINEMENT, ZELK_KIND_DEFINE);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
    node_ptr sym = ZelkCompSymbIter_element(it);
    if (!SymbTable_is_symbol_define(st, sym)) continue;
    HrcNode_add_define(m, cons(self, plain(self, sym), plain(self, SymbTable_get_define_body(st, sym))));
  }
  ZelkCompSymbIter_destroy(it);
  if (ZelkComponent_has_behaviour(c)) add_behaviour_node(self, c, m, ZelkComponent_get_behaviour(c));
}

// The tableau of `formula` over C's symbols added to module m.
void formula2smv(Zelk2Hrc_ptr self, ZelkComponent_ptr c, HrcNode_ptr m, node_ptr formula)
{
  TarvoEnv_ptr env = env_of_tr(self);
  const char* layer = "zelk2hrc_formula2smv";
  SymbTable_ptr st = SymbTable_copy(ZelkComponent_get_symb_table(c), nullptr);
  auto add_single = [&](node_ptr e, void (*add)(HrcNode_ptr, node_ptr)) {
    if (e == nullptr) return;
    // Conjunctions with an empty side are dropped to their other side.
    while (node_get_type(e) == AND && (car(e) == nullptr || cdr(e) == nullptr)) e = car(e) != nullptr ? car(e) : cdr(e);
    if (e != nullptr) add(m, plain(self, e));
  };
  FlatHierarchy_ptr fh = ZelkLtl2Smv_ltl2smv(env, st, layer, formula, nullptr);
  add_single(FlatHierarchy_get_trans(fh), HrcNode_add_trans_expr);
  add_single(FlatHierarchy_get_init(fh), HrcNode_add_init_expr);
  add_single(FlatHierarchy_get_invar(fh), HrcNode_add_invar_expr);
  for (node_ptr l = FlatHierarchy_get_compassion(fh); l != nullptr; l = cdr(l)) {
    HrcNode_add_compassion_expr(m, plain(self, car(l)));
  }
  for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) {
    HrcNode_add_justice_expr(m, plain(self, car(l)));
  }
  if (SymbTable_get_layer(st, layer) != nullptr) ZelkSymbTable_add_symbols_to_hrc(st, layer, m);
  FlatHierarchy_destroy(fh);
  // The module keeps the table its tableau was declared in (the
  // environment keeps it alive: copies of the module share it).
  ZelkSat_keep_table(env, st);
  HrcNode_set_symbol_table(m, st);
}

// Declares `name` in m by the kind the formal `formal` has in sub type t.
void declare_like_formal(Zelk2Hrc_ptr self, HrcNode_ptr m, ZelkComponent_ptr t, node_ptr formal_sym, node_ptr name)
{
  SymbTable_ptr st = ZelkComponent_get_symb_table(t);
  node_ptr type = decl_type(self, t, formal_sym);
  node_ptr decl = cons(self, name, type);
  if (is_event(t, formal_sym)) {
    HrcNode_add_input_variable(m, decl);
  } else if (ZelkComponent_is_symbol_parameter(t, formal_sym) && SymbTable_is_symbol_function(st, formal_sym)) {
    HrcNode_add_frozen_function(m, decl);
  } else if (ZelkComponent_is_symbol_parameter(t, formal_sym)) {
    HrcNode_add_frozen_variable(m, decl);
  } else {
    HrcNode_add_state_variable(m, decl);
  }
}

bool remove_declaration(HrcNode_ptr m, node_ptr name)
{
  for (int kind : {VAR, IVAR, FROZENVAR}) {
    node_ptr d = HrcNode_find_var(m, name, kind);
    if (d == nullptr) continue;
    if (kind == VAR) return HrcNode_remove_state_variable(m, d);
    if (kind == IVAR) return HrcNode_remove_input_variable(m, d);
    return HrcNode_remove_frozen_variable(m, d);
  }
  return false;
}

node_ptr prefixed_atom(Zelk2Hrc_ptr self, const char* prefix, node_ptr instance)
{
  char* printed = Zelk_sprint(env_of_tr(self), instance);
  std::string text = prefix + std::string(printed);
  free(printed);
  return Zelk_atom(env_of_tr(self), text.c_str());
}

// A single symbolic constant driving an input joins the constants of the
// instance's module.
void add_constant_to_instance(Zelk2Hrc_ptr self, ZelkComponent_ptr c, HrcNode_ptr m, node_ptr inst, node_ptr R,
                              node_ptr actual)
{
  if (node_get_type(actual) != ATOM || !ZelkComponent_is_symbol_constant(c, R)) return;
  std::vector<HrcNode_ptr> children;
  SLIST_FOREACH(HrcNode_get_child_hrc_nodes(m), ci) children.push_back(HRC_NODE(Siter_element(ci)));
  for (HrcNode_ptr child : children) {
    if (HrcNode_get_instance_name(child) == inst) HrcNode_add_constants(child, cons(self, actual, nullptr));
  }
}

// The number of elements of port array `array` of `owner` when its indexes
// run from 0 and `index` is one of them, else 0.
int array_slots(ZelkComponent_ptr owner, node_ptr array, int index)
{
  if (owner == nullptr) return 0;
  SymbTable_ptr st = ZelkComponent_get_symb_table(owner);
  node_ptr sym = ZelkComponent_resolve(owner, array);
  if (sym == nullptr || !SymbTable_is_symbol_variable_array(st, sym)) return 0;
  SymbType_ptr type = SymbTable_get_variable_array_type(st, sym);
  if (type == nullptr) return 0;
  const int lower = SymbType_get_array_lower_bound(type);
  const int upper = SymbType_get_array_upper_bound(type);
  if (lower != 0 || index < lower || index > upper) return 0;
  return upper - lower + 1;
}

// Element `index` of array `array` of `owner` (reached through `key`) takes
// `actual`; a new entry has one slot per element of the declared range.
void store_array_element(Zelk2Hrc_ptr self, ZelkComponent_ptr owner, node_ptr key, node_ptr array, int index,
                         node_ptr actual)
{
  auto it = self->arrays.find({key, norm(self, array)});
  if (it == self->arrays.end()) {
    const auto slots = (size_t)array_slots(owner, array, index);
    it = self->arrays.emplace(std::make_pair(key, norm(self, array)), std::vector<node_ptr>(slots, nullptr)).first;
  }
  if ((size_t)index >= it->second.size()) it->second.resize((size_t)index + 1, nullptr);
  it->second[(size_t)index] = actual;
}

// The array define body over the slots from index 0 up, an empty slot i
// filled by fill(i).
template <typename Fill>
node_ptr array_body(Zelk2Hrc_ptr self, const std::vector<node_ptr>& slots, Fill fill)
{
  node_ptr list = nullptr;
  for (size_t i = slots.size(); i-- > 0;) list = cons(self, slots[i] != nullptr ? slots[i] : fill((int)i), list);
  return NodeMgr_new_node(nodes_tr(self), ARRAY_DEF, list, nullptr);
}

node_ptr element(Zelk2Hrc_ptr self, node_ptr array, int i)
{
  return find(self, ARRAY, array, find(self, NUMBER, NODE_FROM_INT(i), nullptr));
}

// Whether symbol `sym` of C (or of one of its subcomponents) is boolean.
bool boolean_side(ZelkComponent_ptr c, node_ptr sym)
{
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  SymbType_ptr type = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), sym, nullptr);
  return type == nullptr || SymbType_is_boolean(type);
}

// Connections of composite C: parameters, defines, and the rest enforced
// through a tableau.
void process_connections(Zelk2Hrc_ptr self, ZelkComponent_ptr c, HrcNode_ptr m)
{
  ExprMgr_ptr exprs = exprs_tr(self);
  static const char* const kStep = "zelk2hrc_process_connections";
  log_error_stream(self, 3, "\nEntering %s\n", kStep);
  node_ptr kept = ExprMgr_true(exprs);
  for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto conn = (node_ptr)Oiter_element(it);
    node_ptr L = car(conn), R = cdr(conn);
    log_node(self, 3, "Considering define %N\n", L);
    node_ptr pl = plain(self, L);
    node_ptr actual = plain(self, R);
    // Every operator but the temporal ones (next() included); a symbol is
    // never temporal.
    const bool non_temporal = Node_is_symbol(actual) || Hreltl_isCorrectExp(env_of_tr(self), actual, 223);
    const bool array_elem = node_get_type(pl) == ARRAY;
    const bool input = non_temporal && ZelkSpec_is_input_port(self->spec, c, pl);
    const bool output = non_temporal && !input && ZelkSpec_is_output_port(self->spec, c, pl);
    // An element port (its index a number of the array's range) is one
    // slot of its array's actual only in an array indexed from 0; any other
    // array's elements are tied through the tableau. A range from 1 would
    // make slot 0 a variable for an element t[0] the array has no type for,
    // which ends the translation with a crash (input:
    // ArraysFromAnotherLowerIndexStayVariables). An element of an inner
    // array (t[1][0]) is tied through the tableau too: its slot would make
    // an array define t[1] beside the variable t, a multiple declaration
    // of the model (input: ParamRefinement.PortRangesReadThroughConnectionsAndTheConstraint,
    // NestedArrayElementsAreTiedByTheTableau).
    bool slot = !array_elem;
    ZelkComponent_ptr owner = nullptr;
    node_ptr array = nullptr;
    const int base_kind = array_elem ? node_get_type(car(pl)) : 0;
    if (array_elem && (input || output) && (base_kind == ATOM || base_kind == DOT)) {
      node_ptr base = car(pl);
      owner = node_get_type(base) == DOT ? ZelkSpec_get_subcomponent(self->spec, c, car(base)) : c;
      array = node_get_type(base) == DOT ? cdr(base) : base;
      slot = array_slots(owner, array, NODE_TO_INT(car(cdr(pl)))) > 0;
    }
    if (input && slot) {
      const bool from_output = Node_is_symbol(actual) && ZelkSpec_is_output_port(self->spec, c, actual);
      log_error_stream(self, 3, from_output ? "case ((subcomp) input, (subcomp) output | expression)\n"
                                            : "case (input,input) or (input, expression)\n");
      node_ptr inst = norm(self, array_elem ? car(car(pl)) : car(pl));
      log_error_stream(self, 3, "Stored parameter:\n");
      log_node(self, 3, "formal %N\n", pl);
      log_node(self, 3, "actual %N\n", actual);
      add_constant_to_instance(self, c, m, inst, R, actual);
      if (array_elem) {
        store_array_element(self, owner, inst, array, NODE_TO_INT(car(cdr(pl))), actual);
      } else {
        self->actuals[{inst, norm(self, cdr(pl))}] = actual;
      }
      continue;
    }
    if (output && slot) {
      log_error_stream(self, 3, "case (ATOM,expr)\n");
      if (array_elem) {
        store_array_element(self, owner, HrcNode_get_name(m), array, NODE_TO_INT(car(cdr(pl))), actual);
        continue;
      }
      remove_declaration(m, pl);
      HrcNode_add_define(m, cons(self, pl, actual));
      log_node(self, 3, "Added define %N\n", pl);
      continue;
    }
    log_error_stream(self, 3, "case LTL2SMV\n");
    // Kept for the tableau: G(L <-> R), newest on the left. A side that is
    // no formula (an integer or enumeration element) is tied by equality:
    // L <-> R over 0..3 stops the translation with a type error (input:
    // IntegerArraysFromAnotherLowerIndexAreTiedByEquality).
    const int tie = boolean_side(c, pl) ? IFF : EQUAL;
    kept = ExprMgr_and(exprs, find(self, OP_GLOBAL, find(self, tie, L, R), nullptr), kept);
  }
  // Actual parameters of every child, dangling variables for the undriven.
  std::vector<HrcNode_ptr> children;
  SLIST_FOREACH(HrcNode_get_child_hrc_nodes(m), ci) children.push_back(HRC_NODE(Siter_element(ci)));
  for (auto ci = children.rbegin(); ci != children.rend(); ++ci) {
    HrcNode_ptr child = *ci;
    node_ptr inst = HrcNode_get_instance_name(child);
    // A module named main is the system component's.
    node_ptr type_name = HrcNode_get_name(child);
    ZelkComponent_ptr t = type_name == Zelk_atom(env_of_tr(self), "main")
                              ? ZelkSpec_get_system_component(self->spec)
                              : ZelkSpec_get_component(self->spec, type_name);
    Olist_ptr actuals = Olist_create();
    for (Oiter fi = HrcNode_get_formal_parameters_iter(child); !Oiter_is_end(fi); fi = Oiter_next(fi)) {
      node_ptr f = car((node_ptr)Oiter_element(fi));
      auto found = self->actuals.find({norm(self, inst), norm(self, f)});
      node_ptr actual;
      auto arr = self->arrays.find({norm(self, inst), norm(self, f)});
      if (found != self->actuals.end()) {
        actual = found->second;
      } else if (arr != self->arrays.end()) {
        // Driven element by element: an array define of the slots, the
        // undriven elements dangling variables of their own.
        actual = find(self, DOT, prefixed_atom(self, "__", inst), f);
        node_ptr body = array_body(self, arr->second, [&](int i) {
          node_ptr elem = element(self, f, i);
          node_ptr dangling = find(self, DOT, prefixed_atom(self, "_", inst), elem);
          declare_like_formal(self, m, t, ZelkComponent_resolve(t, elem), dangling);
          self->actuals[{norm(self, inst), norm(self, elem)}] = dangling;
          return dangling;
        });
        HrcNode_add_array_define(m, cons(self, actual, body));
      } else {
        actual = find(self, DOT, prefixed_atom(self, "_", inst), f);
        declare_like_formal(self, m, t, ZelkComponent_resolve(t, f), actual);
        self->actuals[{norm(self, inst), norm(self, f)}] = actual;
      }
      Olist_append(actuals, cons(self, actual, nullptr));
    }
    HrcNode_replace_actual_parameters(child, actuals);
  }
  // C's own output arrays driven element by element become array defines.
  for (auto& [key, slots] : self->arrays) {
    if (key.first != HrcNode_get_name(m)) continue;
    node_ptr array = key.second;
    remove_declaration(m, array);
    const std::vector<node_ptr>& elems = slots;
    node_ptr body = array_body(self, elems, [&](int i) {
      node_ptr elem = element(self, array, i);
      char* printed = Zelk_sprint(env_of_tr(self), elem);
      node_ptr fresh = Zelk_atom(env_of_tr(self), ("_" + std::string(printed)).c_str());
      free(printed);
      declare_like_formal(self, m, c, ZelkComponent_resolve(c, elem), fresh);
      return fresh;
    });
    HrcNode_add_array_define(m, cons(self, array, body));
  }
  if (!ExprMgr_is_true(exprs, kept)) {
    formula2smv(self, c, m, find(self, OP_GLOBAL, kept, nullptr));
  }
  log_error_stream(self, 3, "Exiting %s\n", kStep);
}

HrcNode_ptr architecture(Zelk2Hrc_ptr self, ZelkComponent_ptr c);

HrcNode_ptr type_module(Zelk2Hrc_ptr self, ZelkComponent_ptr t, bool deep)
{
  node_ptr key = ZelkComponent_get_name(t);
  auto it = self->visited.find(key);
  if (it == self->visited.end()) {
    if (deep) log_error_stream(self, 1, "It is new\n");
    it = self->visited.emplace(key, deep ? architecture(self, t) : component2hrc(self, t)).first;
  } else if (deep) {
    log_error_stream(self, 1, "It is already visited, get it and copy it\n");
  }
  return deep ? HrcNode_recursive_copy(it->second) : HrcNode_copy(it->second);
}

void add_subcomponents(Zelk2Hrc_ptr self, ZelkComponent_ptr c, HrcNode_ptr m, bool deep)
{
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto sub = (node_ptr)Oiter_element(it);
    ZelkComponent_ptr t = ZelkSpec_get_subcomponent(self->spec, c, car(sub));
    // The architecture's recursion tells what it considers; the refinement
    // problem takes the modules of the types as they are.
    if (deep) log_error_stream(self, 1, "Considering subcomponent instance %N of type %N\n", car(sub), cdr(sub));
    HrcNode_ptr child = type_module(self, t, deep);
    HrcNode_set_instance_name(child, norm(self, car(sub)));
    HrcNode_link_nodes(m, child);
    if (deep) log_node(self, 3, "Instantiang %N and its children\n", car(sub));
  }
}

// `name` without its outermost context (inst.x -> x, inst.sub.y -> sub.y);
// none for a name without a context.
node_ptr without_outer_context(TarvoEnv_ptr env, node_ptr name)
{
  if (name == nullptr || node_get_type(name) != DOT || car(name) == nullptr) return nullptr;
  if (node_get_type(car(name)) == ATOM) return CompileFlatten_concat_contexts(env, nullptr, cdr(name));
  if (node_get_type(car(name)) != DOT) return nullptr;
  node_ptr inner = without_outer_context(env, car(name));
  return CompileFlatten_concat_contexts(env, inner, cdr(name));
}

// Every symbol of the model's layer inside the implementation's instance is
// also declared without the instance's name, with the same kind: the
// module taken out of the file names them so. Names already declared keep
// their meaning; parameters and array variables (with their elements) get
// no alias.
void add_instance_aliases(TarvoEnv_ptr env, SymbTable_ptr st)
{
  SymbLayer_ptr layer = SymbTable_get_layer(st, "model");
  if (layer == nullptr) return;
  std::vector<node_ptr> symbols;
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(layer, &iter, STT_ALL); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    symbols.push_back(SymbLayer_iter_get_symbol(layer, &iter));
  }
  for (node_ptr s : symbols) {
    if (SymbTable_is_symbol_constant(st, s) || SymbTable_is_symbol_parameter(st, s)) continue;
    if (SymbTable_is_symbol_variable_array(st, s) || node_get_type(s) == ARRAY) continue;
    node_ptr alias = without_outer_context(env, s);
    if (alias == nullptr || SymbTable_is_symbol_declared(st, alias)) continue;
    if (SymbTable_is_symbol_state_var(st, s)) {
      SymbLayer_declare_state_var(layer, alias, SymbType_copy(SymbTable_get_var_type(st, s)));
    } else if (SymbTable_is_symbol_frozen_var(st, s)) {
      SymbLayer_declare_frozen_var(layer, alias, SymbType_copy(SymbTable_get_var_type(st, s)));
    } else if (SymbTable_is_symbol_input_var(st, s)) {
      SymbLayer_declare_input_var(layer, alias, SymbType_copy(SymbTable_get_var_type(st, s)));
    } else if (SymbTable_is_symbol_define(st, s)) {
      SymbLayer_declare_define(layer, alias, SymbTable_get_define_context(st, s), SymbTable_get_define_body(st, s));
    } else if (SymbTable_is_symbol_array_define(st, s)) {
      SymbLayer_declare_array_define(layer, alias, SymbTable_get_array_define_context(st, s),
                                     SymbTable_get_array_define_body(st, s));
    } else if (SymbTable_is_symbol_function(st, s)) {
      SymbLayer_declare_function(layer, alias, SymbTable_get_function_context(st, s),
                                 SymbType_copy(SymbTable_get_function_type(st, s)));
    } else {
      ErrorMgr_internal_error(ErrorMgr_of(env), "symbol of unexpected kind in an implementation");
    }
  }
}

// The inputs of leaf C (interface variables and functions that are input
// ports) become formal parameters of its implementation module m, as in a
// component module: each declaration found in m is removed and its name
// appended to the formal parameter list.
void inputs_to_formals(Zelk2Hrc_ptr self, ZelkComponent_ptr c, HrcNode_ptr m, const char* file)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env_of_tr(self));
  for_interface_symbols(c, [&](node_ptr sym) {
    if (!ZelkComponent_is_input_symbol(c, sym)) return;
    SymbTable_ptr ct = ZelkComponent_get_symb_table(c);
    if (!SymbTable_is_symbol_var(ct, sym) && !SymbTable_is_symbol_function(ct, sym)) return;
    node_ptr name = plain(self, sym);
    // An input the file's module already takes as a formal parameter (the
    // layout of the implementation files: MODULE C(i) instantiated in main)
    // is one already. Looking it up among the variables would end a leaf
    // the compatibility check accepts with an internal error (input: the
    // first model of LeafIsReadThroughTheHybridFrontEnd, "MODULE Stage(i)
    // ... VAR i : boolean; Stage : Stage(i);").
    if (HrcNode_find_formal_parameter(m, name) != nullptr) return;
    node_ptr d = HrcNode_find_var_all(m, name);
    if (d == nullptr) {
      printf("Unfound symbol in hrc\n");
      ErrorMgr_internal_error(errors, "input %s of the implementation", file);
    }
    if (!HrcNode_remove_state_variable(m, d) && !HrcNode_remove_input_variable(m, d) &&
        !HrcNode_remove_frozen_variable(m, d) && !HrcNode_remove_frozen_function(m, d)) {
      printf("Unsupported symbol type\n");
      ErrorMgr_internal_error(errors, "input %s of the implementation", file);
    }
    HrcNode_add_formal_parameter(m, cons(self, name, nullptr));
  });
}

// The module of leaf C read from its implementation file: the first
// instance under the file's "main" (with the old format, "main" itself under
// C's name, its inputs turned into formal parameters). The file must be
// compatible with C's interface; any failure ends through the error manager.
// The end of reading leaf C's implementation: after a failure, the table and
// the hierarchy go and the program ends with status 1; otherwise the table
// is kept (the module's declarations and every copy of it refer to it) and
// the module is taken out of the hierarchy: in the old format the hierarchy
// is the module, named like C; otherwise it is the only child of main.
HrcNode_ptr leaf_module(Zelk2Hrc_ptr self, ZelkComponent_ptr c, SymbTable_ptr st, HrcNode_ptr hrc, bool ok)
{
  TarvoEnv_ptr env = env_of_tr(self);
  if (!ok) {
    SymbTable_destroy(st);
    if (hrc != nullptr) HrcNode_destroy_recur(hrc);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  ZelkSat_keep_table(env, st);
  if (opt_zelk_old_smv_format(env)) {
    HrcNode_set_name(hrc, ZelkComponent_get_name(c));
    return hrc;
  }
  auto m = (HrcNode_ptr)Slist_top(HrcNode_get_child_hrc_nodes(hrc));
  HrcNode_unlink_nodes(hrc, m);
  HrcNode_destroy_recur(hrc);
  return m;
}

HrcNode_ptr read_implementation(Zelk2Hrc_ptr self, ZelkComponent_ptr c, const char* file)
{
  TarvoEnv_ptr env = env_of_tr(self);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  log_error_stream(self, 3, "Trying to get component %N\n", ZelkComponent_get_name(c));
  // The compatibility check names the implementation through the input
  // file option: set while the model is checked, reset afterwards.
  OptsHandler_ptr opts = OptsHandler_of(env);
  HrcNode_ptr hrc = nullptr;
  FlatHierarchy_ptr fh = nullptr;
  SymbTable_ptr st = ZelkSymbTable_create(env);
  const bool ok = ErrorMgr_protect(errors, [&] {
    ZelkImplementation_read_model_file(env, file);
    set_input_file(opts, file);
    hrc = Compile_hrc_from_parse_tree(env, nodes_tr(self), Zelk_atom(env, "main"), parsed_tree);
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    ZelkComponent_check_implementation_compatibility(c, hrc, st);
    if (!opt_zelk_old_smv_format(env)) add_instance_aliases(env, st);
  });
  reset_input_file(opts);
  if (fh != nullptr) FlatHierarchy_destroy(fh);
  HrcNode_ptr m = leaf_module(self, c, st, hrc, ok);
  if (opt_zelk_old_smv_format(env)) inputs_to_formals(self, c, m, file);
  HrcNode_set_symbol_table(m, st);
  return m;
}

// The module of leaf C read from its hybrid-language implementation file
// (hybrid time) through the hybrid front end: the file is parsed, its
// hierarchy built, its symbols declared and type checked; a copy of the
// hierarchy is checked against C's interface, its module extracted as for
// an SMV file and C's inputs turned into formal parameters. The parse tree
// does not stay in the environment. Any failure ends with status 1.
HrcNode_ptr lumo2hrc(Zelk2Hrc_ptr self, ZelkComponent_ptr c, const char* file)
{
  TarvoEnv_ptr env = env_of_tr(self);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  log_error_stream(self, 3, "Trying to get component %N\n", ZelkComponent_get_name(c));
  OptsHandler_ptr opts = OptsHandler_of(env);
  auto status = TarvoEnv_has_value(env, DRAVIN_ENV_COMPILE_STRUCT)
                    ? (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT)
                    : nullptr;
  if (status == nullptr) UTILS_UNREACHABLE();  // made when the hybrid front end starts
  // The user's model of the environment stays as it is: the leaf is read
  // beside it, its status word and symbol table set back afterwards (the
  // leaf's symbols go to a table of its own).
  const uint32_t word = DravinCompileStruct_get_status(status);
  DravinCompileStruct_set_status(status, word & ~uint32_t(DRAVIN_STATUS_MODEL_READ));
  void* user_tree = TarvoEnv_has_value(env, "DRAVIN_PARSE_TREE") ? TarvoEnv_get_value(env, "DRAVIN_PARSE_TREE") : nullptr;
  set_input_file(opts, file);
  const bool parsed = DravinParseFile(env, status, file) == 0;
  DravinCompileStruct_set_status(status, word);
  SymbTable_ptr st = ZelkSymbTable_create(env);
  const bool had_table = TarvoEnv_has_value(env, ENV_SYMB_TABLE);
  auto user_table = (SymbTable_ptr)TarvoEnv_set_or_replace_value(env, ENV_SYMB_TABLE, st);
  HrcNode_ptr hrc = nullptr;
  bool ok = false;
  if (parsed) {
    auto tree = (node_ptr)TarvoEnv_get_value(env, "DRAVIN_PARSE_TREE");
    DravinCompiler_ptr compiler = DravinCompiler_create(env, false, tree);
    ok = ErrorMgr_protect(errors, [&] {
      DravinCompiler_construct_hierarchy(compiler);
      DravinCompiler_populate_symbol_table(compiler);
      if (!DravinCompiler_type_check(compiler)) ErrorMgr_error_type_system_violation(errors);
      hrc = HrcNode_recursive_copy(HRC_NODE(DravinCompiler_get_hrc_node(compiler)));
      HrcNode_set_symbol_table(hrc, nullptr);
      ZelkComponent_check_implementation_compatibility(c, hrc, st);
    });
    DravinCompiler_destroy(compiler);
  }
  if (had_table) {
    TarvoEnv_set_or_replace_value(env, ENV_SYMB_TABLE, user_table);
  } else {
    TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
  }
  if (TarvoEnv_has_value(env, "DRAVIN_PARSE_TREE")) TarvoEnv_remove_value(env, "DRAVIN_PARSE_TREE");
  if (user_tree != nullptr) TarvoEnv_set_value(env, "DRAVIN_PARSE_TREE", user_tree);
  reset_input_file(opts);
  HrcNode_ptr m = leaf_module(self, c, st, hrc, ok);
  DravinHrcNode_replace_event_var(DRAVIN_HRC_NODE(m), nullptr);
  inputs_to_formals(self, c, m, file);
  return m;
}

HrcNode_ptr architecture(Zelk2Hrc_ptr self, ZelkComponent_ptr c)
{
  StreamMgr_ptr streams = StreamMgr_of(env_of_tr(self));
  StreamMgr_inc_indent_size(streams);
  log_error_stream(self, 1, "Considering component %N\n", ZelkComponent_get_name(c));
  string_ptr impl = nullptr;
  if (ZelkComponent_is_leaf(c)) {
    log_error_stream(self, 1, "It is a leaf\n");
    // A leaf's file is read once: its entry is taken out of the map.
    if (self->impl_files != nullptr) impl = (string_ptr)remove_assoc(self->impl_files, ZelkComponent_get_name(c));
  }
  HrcNode_ptr m = nullptr;
  if (impl == nullptr) {
    m = component2hrc(self, c);
  } else if (hybrid_time(self)) {
    // The time domain decides the leaf's language: hybrid-language models
    // in hybrid time, SMV models otherwise.
    m = lumo2hrc(self, c, UStringMgr_get_string_text(impl));
  } else {
    m = read_implementation(self, c, UStringMgr_get_string_text(impl));
  }
  if (!ZelkComponent_is_leaf(c)) {
    try {
      add_subcomponents(self, c, m, true);
      add_behaviour(self, c, m);
      process_connections(self, c, m);
      self->actuals.clear();
      self->arrays.clear();
      node_ptr constraint = ZelkComponent_get_constraint(c);
      if (constraint != nullptr && !ExprMgr_is_true(exprs_tr(self), constraint)) formula2smv(self, c, m, constraint);
    } catch (...) {
      // An error below (an implementation that cannot be read): the part
      // built so far goes, the error goes on.
      HrcNode_destroy_recur(m);
      throw;
    }
  }
  StreamMgr_dec_indent_size(streams);
  return m;
}

HrcNode_ptr refinement_problem(Zelk2Hrc_ptr self, ZelkComponent_ptr c)
{
  HrcNode_ptr m = component2hrc(self, c);
  if (!ZelkComponent_is_leaf(c)) {
    add_subcomponents(self, c, m, false);
    add_behaviour(self, c, m);
    process_connections(self, c, m);
    for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr inst = car((node_ptr)Oiter_element(it));
      HrcNode_ptr b = ZelkComponent_get_ltl2smv_ref_behaviors(c, inst);
      if (b != nullptr) add_behaviour_node(self, c, m, b);
    }
    self->actuals.clear();
    self->arrays.clear();
    if (ZelkComponent_is_async(c)) {
      ZelkAsyncSMV_refinement_problem(self->spec, c, m, self->process_contracts || self->process_norm_guarantees);
    }
  }
  return m;
}

// "main" around the module, every formal parameter declared inside it by
// its kind in the component's table.
HrcNode_ptr embed_into_empty_env(Zelk2Hrc_ptr self, ZelkComponent_ptr c, HrcNode_ptr m)
{
  TarvoEnv_ptr env = env_of_tr(self);
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  for (Oiter it = HrcNode_get_formal_parameters_iter(m); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr f = car((node_ptr)Oiter_element(it));
    node_ptr sym = ZelkComponent_resolve(c, f);
    node_ptr decl = cons(self, f, ZelkComponent_get_symbol_node_type(c, sym));
    if (SymbTable_is_symbol_input_var(st, sym) || SymbTable_is_symbol_input_var_array(st, sym)) {
      HrcNode_add_input_variable(m, decl);
    } else if (SymbTable_is_symbol_state_var(st, sym) || SymbTable_is_symbol_state_var_array(st, sym)) {
      HrcNode_add_state_variable(m, decl);
    } else if (SymbTable_is_symbol_frozen_var(st, sym) || SymbTable_is_symbol_frozen_var_array(st, sym)) {
      HrcNode_add_frozen_variable(m, decl);
    } else if (SymbTable_is_symbol_function(st, sym)) {
      HrcNode_add_frozen_function(m, decl);
    } else {
      UTILS_UNREACHABLE();
    }
  }
  HrcNode_replace_formal_parameters(m, Olist_create());
  if (opt_zelk_old_smv_format(env)) {
    HrcNode_set_name(m, Zelk_atom(env, "main"));
    return m;
  }
  HrcNode_ptr main = new_module(self);
  HrcNode_set_name(main, Zelk_atom(env, "main"));
  HrcNode_set_instance_name(m, HrcNode_get_name(m));
  HrcNode_link_nodes(main, m);
  return main;
}

// "main" driving the module: inputs declared and passed, outputs visible as
// defines.
HrcNode_ptr embed_into_environment(Zelk2Hrc_ptr self, ZelkComponent_ptr c, HrcNode_ptr m)
{
  TarvoEnv_ptr env = env_of_tr(self);
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  HrcNode_ptr main = new_module(self);
  HrcNode_set_name(main, Zelk_atom(env, "main"));
  HrcNode_set_instance_name(m, HrcNode_get_name(m));
  HrcNode_link_nodes(main, m);
  Olist_ptr actuals = Olist_create();
  for_interface_symbols(c, [&](node_ptr sym) {
    node_ptr name = plain(self, sym);
    if (SymbTable_is_symbol_define(st, sym)) {
      HrcNode_add_define(main, cons(self, name, plain(self, SymbTable_get_define_body(st, sym))));
    } else if (ZelkComponent_is_input_symbol(c, sym)) {
      node_ptr type = decl_type(self, c, sym);
      // The table keeps enumeration values last first: "main" lists them as
      // declared.
      if (type != nullptr && node_get_type(type) == SCALAR) {
        node_ptr values = nullptr;
        for (node_ptr l = car(type); l != nullptr; l = cdr(l)) values = cons(self, car(l), values);
        type = find(self, SCALAR, values, nullptr);
      }
      node_ptr decl = cons(self, name, type);
      if (is_event(c, sym)) {
        HrcNode_add_input_variable(main, decl);
      } else if (ZelkComponent_is_symbol_parameter(c, sym)) {
        if (SymbTable_is_symbol_function(st, sym)) {
          HrcNode_add_frozen_function(main, decl);
        } else {
          HrcNode_add_frozen_variable(main, decl);
        }
      } else {
        HrcNode_add_state_variable(main, decl);
      }
      Olist_append(actuals, cons(self, name, nullptr));
    } else {
      HrcNode_add_define(main, cons(self, name, find(self, DOT, HrcNode_get_name(m), name)));
    }
  });
  HrcNode_replace_actual_parameters(m, actuals);
  return main;
}

void check_prerequisites(Zelk2Hrc_ptr self, bool implementations)
{
  TarvoEnv_ptr env = env_of_tr(self);
  if (ZelkComponent_is_leaf(target_component(self)) && ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID) return;
  OptsHandler_ptr opts = OptsHandler_of(env);
  const bool saved = opt_zelk_make_warnings_errors(env);
  OptsHandler_set_bool_option_value(opts, ZELK_MAKE_WARNINGS_ERRORS, true);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  bool failed = false;
  ErrorMgr_new_long_jmp(errors);
  try {
    ZelkSyntacticCheck_connection_direction(self->spec);
    if (implementations && opt_zelk_old_smv_format(env)) ZelkSyntacticCheck_connection(self->spec);
    ErrorMgr_cancel_long_jmp(errors);
  } catch (const ErrorMgrUnwind&) {
    failed = true;
  }
  OptsHandler_set_bool_option_value(opts, ZELK_MAKE_WARNINGS_ERRORS, saved);
  if (failed) {
    StreamMgr_print_error(StreamMgr_of(env), implementations
                                                 ? "the computation of the implementation(s) cannot be performed "
                                                   "until the warnings are resolved\n"
                                                 : "the verification cannot be performed until the warnings are "
                                                   "resolved\n");
    ErrorMgr_tarvo_exit(errors, 1);
  }
}

void set_root(Zelk2Hrc_ptr self, HrcNode_ptr root)
{
  if (self->root != nullptr) HrcNode_destroy_recur(self->root);
  self->root = root;
}

HrcNode_ptr build_architecture_root(Zelk2Hrc_ptr self)
{
  ZelkComponent_ptr target = target_component(self);
  self->hybrid = false;
  // In hybrid time an architecture with hybrid-language leaves or hybrid
  // contracts is a network of the hybrid language; a plain one is written
  // as in discrete time.
  if (ZelkTimeDomain_get_time_domain(env_of_tr(self)) == ZELK_TIME_HYBRID &&
      (self->component == ZELK2HRC_SYSTEM || !ZelkComponent_is_leaf(target)) &&
      Zelk2HrcHybrid_is_hybrid_architecture(self->spec, self->impl_files)) {
    self->hybrid = true;
    return Zelk2HrcHybrid_build(self->spec, self->impl_files, self->process_norm_guarantees);
  }
  if (ZelkComponent_is_leaf(target)) return component2hrc(self, target);
  HrcNode_ptr root = architecture(self, ZelkSpec_get_system_component(self->spec));
  // The architecture is built from fresh copies: stuttering is encoded on
  // it in place.
  if (ZelkAsyncSMV_is_spec_async(self->spec)) {
    ZelkAsyncSMV_apply(self->spec, root, self->process_contracts || self->process_norm_guarantees, true);
  }
  return root;
}

}  // namespace

Zelk2Hrc_ptr Zelk2Hrc_create(ZelkSpec_ptr spec, node_ptr component)
{
  auto self = new Zelk2Hrc_TAG;
  self->spec = spec;
  self->component = component;
  return self;
}

void Zelk2Hrc_destroy(Zelk2Hrc_ptr self)
{
  if (self == nullptr) return;
  for (auto& [k, v] : self->visited) HrcNode_destroy_recur(v);
  if (self->root != nullptr) HrcNode_destroy_recur(self->root);
  if (self->impl_files != nullptr) free_assoc(self->impl_files);
  delete self;
}

void Zelk2Hrc_set_component2impl_file(Zelk2Hrc_ptr self, hash_ptr map)
{
  if (self->impl_files != nullptr && self->impl_files != map) free_assoc(self->impl_files);
  self->impl_files = map;
}
hash_ptr Zelk2Hrc_get_component2impl_file(const Zelk2Hrc_ptr self) { return self->impl_files; }
bool Zelk2Hrc_is_hybrid_model(const Zelk2Hrc_ptr self) { return self->root != nullptr && self->hybrid; }
void Zelk2Hrc_set_process_contracts(Zelk2Hrc_ptr self) { self->process_contracts = true; }
void Zelk2Hrc_unset_process_contracts(Zelk2Hrc_ptr self) { self->process_contracts = false; }
bool Zelk2Hrc_is_process_contracts(const Zelk2Hrc_ptr self) { return self->process_contracts; }
void Zelk2Hrc_set_process_norm_guarantee(Zelk2Hrc_ptr self) { self->process_norm_guarantees = true; }

bool Zelk2Hrc_build_problem_hrc(ZelkSpec_ptr spec, ZelkComponent_ptr component, int kind, HrcNode_ptr* hrc,
                                bool* network)
{
  Zelk2Hrc_ptr tr = Zelk2Hrc_create(spec, ZelkComponent_get_name(component));
  const bool built = ErrorMgr_protect(ErrorMgr_of(env_of(spec)), [&] {
    switch (kind) {
      case ZELK_SAT_REFINEMENT_PROBLEM: *hrc = Zelk2Hrc_build_refinement_problem_hrc(tr); break;
      case ZELK_SAT_ARCHITECTURE_PROBLEM: *hrc = Zelk2Hrc_get_hrc_node(tr, false); break;
      case ZELK_SAT_INTERFACE_PROBLEM: *hrc = Zelk2Hrc_build_interface_problem_hrc(tr); break;
      default: UTILS_UNREACHABLE();
    }
  });
  *network = built && kind == ZELK_SAT_ARCHITECTURE_PROBLEM && Zelk2Hrc_is_hybrid_model(tr);
  Zelk2Hrc_destroy(tr);
  return built;
}

HrcNode_ptr Zelk2Hrc_build_interface_problem_hrc(Zelk2Hrc_ptr self)
{
  check_prerequisites(self, false);
  ZelkComponent_ptr c = target_component(self);
  set_root(self, embed_into_empty_env(self, c, component2hrc(self, c)));
  self->hybrid = false;
  return HrcNode_recursive_copy(self->root);
}

HrcNode_ptr Zelk2Hrc_build_refinement_problem_hrc(Zelk2Hrc_ptr self)
{
  check_prerequisites(self, false);
  ZelkComponent_ptr c = target_component(self);
  set_root(self, embed_into_empty_env(self, c, refinement_problem(self, c)));
  self->hybrid = false;
  return HrcNode_recursive_copy(self->root);
}

HrcNode_ptr Zelk2Hrc_do(Zelk2Hrc_ptr self, bool)
{
  check_prerequisites(self, false);
  set_root(self, build_architecture_root(self));
  return HrcNode_recursive_copy(self->root);
}

HrcNode_ptr Zelk2Hrc_get_hrc_node(Zelk2Hrc_ptr self, bool)
{
  check_prerequisites(self, true);
  set_root(self, build_architecture_root(self));
  ZelkComponent_ptr c = ZelkComponent_is_leaf(target_component(self)) ? target_component(self)
                                                                       : ZelkSpec_get_system_component(self->spec);
  HrcNode_ptr copy = HrcNode_recursive_copy(self->root);
  if (self->hybrid) return copy;  // the network's main drives it already
  return opt_zelk_old_smv_format(env_of_tr(self)) || hybrid_time(self) ? embed_into_empty_env(self, c, copy)
                                                                       : embed_into_environment(self, c, copy);
}

namespace {

// The dumpers close the stream they write when they are destroyed, without
// a word about a write that failed: the text is flushed and checked first.
// 0, or 2 with errno telling why.
int written_through(FILE* f)
{
  int err = 0;
  if (fflush(f) != 0) err = errno;
  if (err == 0 && ferror(f)) err = EIO;
  errno = err;
  return err == 0 ? 0 : 2;
}

// A second stream on the descriptor of `out`, for a dumper that closes the
// stream it writes; none (errno telling why) when `out` has no descriptor.
FILE* duplicate(FILE* out)
{
  if (fflush(out) != 0) return nullptr;
  const int fd = fileno(out);
  const int copy = fd >= 0 ? dup(fd) : -1;
  if (copy < 0) {
    if (fd < 0) errno = EBADF;
    return nullptr;
  }
  FILE* f = fdopen(copy, "w");
  if (f == nullptr) close(copy);
  return f;
}


// The HRELTL properties of every hybrid node of the subtree moved to its
// LTL specifications, in order, after the ones it has.
void hreltl_properties_as_ltl(Zelk2Hrc_ptr self, HrcNode_ptr n)
{
  if (DravinHrcNode_is_hybrid(n)) {
    auto h = DRAVIN_HRC_NODE(n);
    for (Oiter it = DravinHrcNode_get_hreltl_properties_iter(h); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto p = (node_ptr)Oiter_element(it);
      HrcNode_add_ltl_property_expr(n, find(self, LTLSPEC, car(p), cdr(p)));
    }
    DravinHrcNode_replace_hreltl_properties(h, Olist_create());
  }
  SLIST_FOREACH(HrcNode_get_child_hrc_nodes(n), ci) hreltl_properties_as_ltl(self, HRC_NODE(Siter_element(ci)));
}

}  // namespace

int Zelk2Hrc_dump(Zelk2Hrc_ptr self, FILE* out)
{
  if (self->root == nullptr) return 1;
  TarvoEnv_ptr env = env_of_tr(self);
  ZelkComponent_ptr c = ZelkComponent_is_leaf(target_component(self)) ? target_component(self)
                                                                       : ZelkSpec_get_system_component(self->spec);
  if (self->hybrid) {
    FILE* dup_out = duplicate(out);
    if (dup_out == nullptr) return 2;
    HrcNode_ptr main = HrcNode_recursive_copy(self->root);
    HrcDumperLumo_ptr dumper = HrcDumperLumo_create(env, dup_out);
    DravinHrc_DumpModel(DRAVIN_HRC_NODE(main), (HrcDumper_ptr)dumper);
    const int written = written_through(dup_out);
    HrcDumperLumo_destroy(dumper);
    HrcNode_destroy_recur(main);
    return written;
  }
  HrcNode_ptr copy = HrcNode_recursive_copy(self->root);
  // Problem builds are already wrapped into their environment.
  HrcNode_ptr main = copy;
  if (HrcNode_get_name(copy) != Zelk_atom(env, "main")) {
    main = opt_zelk_old_smv_format(env) ? embed_into_empty_env(self, c, copy) : embed_into_environment(self, c, copy);
  }
  const ZelkTimeDomain time = ZelkTimeDomain_get_time_domain(env);
  // The dumper closes its file when destroyed: it writes to a duplicate so
  // that the caller's file stays open.
  FILE* dup_out = duplicate(out);
  if (dup_out == nullptr) {
    HrcNode_destroy_recur(main);
    return 2;
  }
  // A plain architecture in hybrid time is written as SMV, as in discrete
  // time, and its monolithic check reads it back as SMV
  // (ZelkImplementation_set_smv_system_model): written in the hybrid
  // language, its constraints' tableaux would bind the discrete steps only
  // (CONSTRAINT always (a -> X (not a)) would not imply the contract always
  // (a -> X (not a)); HybridSystemImplementation
  // .StepConstraintsWithoutContinuousValuesGetDiscreteVerdicts).
  // Its modules' HRELTL properties are written as the LTL specifications
  // they are (hybrid operators make a network instead).
  if (time == ZELK_TIME_HYBRID) hreltl_properties_as_ltl(self, main);
  // Timed models: clock types and the time domain annotation, the dumper
  // reading the symbols through a table of their own during the dump.
  // Otherwise the extended dumper, which also writes integer, real,
  // function and integer-indexed array types.
  SymbTable_ptr st = nullptr;
  HrcDumper_ptr dumper = nullptr;
  if (time == ZELK_TIME_TIMED) {
    st = ZelkSymbTable_create(env);
    HrcNode_set_symbol_table(main, st);
    dumper = (HrcDumper_ptr)TimedHrcDumperSmv_create(env, dup_out);
  } else {
    dumper = KavriHrcDumperSmv_create(env, dup_out);
  }
  Hrc_DumpModel(main, dumper);
  const int written = written_through(dup_out);
  HrcDumper_destroy(dumper);
  if (st != nullptr) HrcNode_set_symbol_table(main, nullptr);
  HrcNode_destroy_recur(main);
  if (st != nullptr) ZelkSymbTable_destroy(st);
  return written;
}
