// System implementations in the hybrid language: the architecture flattened
// into one network whose processes are the leaves' processes.
//
// Names: a symbol s of the component at instance path Q is Q.s in the
// system's main (s itself at the system level); the main module of a leaf's
// model is merged into the system's main under the leaf's path P, so that a
// name declared there becomes P.name and a process c of the model becomes the
// process P.c. Symbolic constants keep their names.
#include "zelk/core/Zelk2HrcHybrid.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/network/DravinNetworkMatrix.h"
#include "dravin/core/parser/dravinParser.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/utils/dravinUtils.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkHybridImplementation.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ltl2smv/ZelkLtl2Smv.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"

using namespace zelk_int;

namespace {

bool is_leaf_node(node_ptr e)
{
  switch (node_get_type(e)) {
    case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case BIT: case FAILURE: case SELF: return true;
    default: return false;
  }
}

class HybridSystem {
 public:
  HybridSystem(ZelkSpec_ptr spec, hash_ptr impls, bool norm) : spec_(spec), impls_(impls), norm_(norm)
  {
    env_ = env_of(spec);
    nodes_ = nodes_of(env_);
  }
  ~HybridSystem()
  {
    for (auto& [type, root] : leaf_models_) DravinHrcNode_destroy_recur(root);
    if (main_ != nullptr) DravinHrcNode_destroy_recur(main_);
    if (env_module_ != nullptr) DravinHrcNode_destroy_recur(env_module_);
  }

  HrcNode_ptr build()
  {
    main_ = DravinHrcNode_create(env_);
    HrcNode_set_name(HRC_NODE(main_), atom("main"));
    ZelkComponent_ptr top = ZelkSpec_get_system_component(spec_);
    reserve_top_names(top);
    // The system's inputs come from outside: free symbols of main (or of
    // the extra process when continuous).
    std::map<node_ptr, node_ptr> none;
    declare_inputs(top, nullptr, none, ZelkComponent_is_leaf(top) && impl_file(top) != nullptr);
    component(top, nullptr, none);
    // The tableaux read the whole network: written once it is complete.
    // A tableau variable of a past operator changes at a discrete step
    // after the values it reads changed: the extra process, which
    // constrains nothing, can always take that step.
    if (!tableaux_.empty() && env_module_ == nullptr) env_module_ = DravinHrcNode_create(env_);
    for (const Pending& t : tableaux_) {
      node_ptr formula = ZelkImplementation_resolve_indices(t.c, plain(t.formula), true);
      // A conjunct always (f), f without temporal operators, over values
      // that move with time is a constraint of every step; the others share
      // the tableau.
      node_ptr rest = nullptr;
      bool moved = false;
      for (node_ptr k : conjuncts(formula)) {
        if (is_always_now(k) && !all_held(contextualize(t.c, t.q, k))) {
          step_formulas_.push_back({t.c, t.q, always_body(k), false});
          moved = true;
          continue;
        }
        rest = rest == nullptr ? k : find(AND, rest, k);
      }
      if (!moved) rest = formula;
      if (rest == nullptr) continue;
      if (!all_held(contextualize(t.c, t.q, rest))) {
        moving_.push_back({t.c, t.q, rest});
        continue;
      }
      tableau(t.c, t.q, rest);
    }
    for (const Pending& t : moving_) {
      node_ptr f = boolean_relations(t.c, expand(contextualize(t.c, t.q, plain(t.formula))));
      moving_main_.emplace_back(t.c, event_clocks(t.c, f));
    }
    {
      std::vector<StepFormula> steps;
      for (StepFormula& f : step_formulas_) {
        try {
          prepare_step_formula(f);
          steps.push_back(f);
        } catch (NotAStep&) {
          moving_main_.emplace_back(f.c, find(OP_GLOBAL, f.body, nullptr));  // f.body is in main's names
        }
      }
      // The meanings of the event clocks, constraints of every step too.
      for (const auto& [c, body] : clock_meanings_) {
        StepFormula m{c, nullptr, body, false, true};
        try {
          prepare_step_formula(m);
          steps.push_back(m);
        } catch (NotAStep&) {
          moving_main_.emplace_back(c, find(OP_GLOBAL, body, nullptr));
        }
      }
      step_formulas_ = steps;
    }
    for (const auto& [c, f] : moving_main_) moving_tableau(c, f);
    if (!rising_.empty() || clock_ != nullptr) {
      node_ptr flow = nullptr;
      for (node_ptr v : rising_) {
        node_ptr r = find(GE, NodeMgr_new_lined_node(nodes_, DRAVIN_DER, v, nullptr, 0), number(0));
        flow = flow == nullptr ? r : find(AND, flow, r);
      }
      if (clock_ != nullptr) {
        node_ptr r = find(EQUAL, NodeMgr_new_lined_node(nodes_, DRAVIN_DER, cdr(clock_), nullptr, 0), number(1));
        flow = flow == nullptr ? r : find(AND, flow, r);
      }
      DravinHrcNode_add_flow_expr(env_module_, flow);
    }
    name_rates();
    // Compassion pairs, once the network is known: their conditions are
    // read at the network's states as the contracts read them.
    for (const Compassion& k : compassion_) compassion(k);
    add_fairness();
    if (env_module_ != nullptr) {
      HrcNode_set_instance_name(HRC_NODE(env_module_), env_instance_);
      HrcNode_set_name(HRC_NODE(env_module_), unique_module_name("Environment"));
      HrcNode_link_nodes(HRC_NODE(main_), HRC_NODE(env_module_));
      env_module_ = nullptr;
    }
    step_leaves_together();
    write_step_formulas();
    // Processes were pushed in declaration order: the child list is a stack
    // whose top is the last declared, as the compiler builds it.
    DravinHrcNode_ptr result = main_;
    main_ = nullptr;
    return HRC_NODE(result);
  }

 private:
  /* ------------------------------------------------------------ helpers */
  node_ptr atom(const char* s) { return Zelk_atom(env_, s); }
  node_ptr find(int type, node_ptr a, node_ptr b) { return NodeMgr_find_node(nodes_, type, a, b); }
  node_ptr cons(node_ptr a, node_ptr b) { return NodeMgr_cons(nodes_, a, b); }
  node_ptr plain(node_ptr e) { return e == nullptr ? nullptr : ZelkNode_remove_nil_context_from_expr(env_, e); }
  node_ptr norm(node_ptr e) { return ZelkNode_normalize(env_, e); }
  node_ptr under(node_ptr path, node_ptr name) { return path == nullptr ? name : find(DOT, path, name); }
  std::string text(node_ptr n)
  {
    char* s = Zelk_sprint(env_, n);
    std::string r = s != nullptr ? s : "";
    free(s);
    return r;
  }
  [[noreturn]] void fail(const std::string& message)
  {
    StreamMgr_print_error_text(StreamMgr_of(env_), message.c_str());
    ErrorMgr_tarvo_exit(ErrorMgr_of(env_), 1);
    abort();
  }

  // An expression of component c put under path q: its indices resolved
  // in c (an element by its number, so that it is the define or variable
  // the network declares for it; see ZelkImplementation_resolve_indices),
  // then every identifier that is not a symbolic constant of c gets q in
  // front (the field of a dotted name stays).
  node_ptr contextualize(ZelkComponent_ptr c, node_ptr q, node_ptr e)
  {
    return prefix(c, q, ZelkImplementation_resolve_indices(c, e, true));
  }
  node_ptr prefix(ZelkComponent_ptr c, node_ptr q, node_ptr e)
  {
    if (e == nullptr || q == nullptr || is_leaf_node(e)) return e;
    switch (node_get_type(e)) {
      case ATOM: return ZelkComponent_is_symbol_constant(c, e) ? e : find(DOT, q, e);
      case DOT:
        if (ZelkComponent_is_symbol_constant(c, e)) return e;
        return find(DOT, prefix(c, q, car(e)), cdr(e));
      case ARRAY: return find(ARRAY, prefix(c, q, car(e)), prefix(c, q, cdr(e)));
      default: break;
    }
    return NodeMgr_new_lined_node(nodes_, node_get_type(e), prefix(c, q, car(e)), prefix(c, q, cdr(e)),
                                  node_get_lineno(e));
  }

  node_ptr number(long long k) { return find(NUMBER, NODE_FROM_INT((int)k), nullptr); }

  // The number that an index or a bound of component c stands for, if any.
  std::optional<long long> evaluate(ZelkComponent_ptr c, node_ptr e)
  {
    long long k = 0;
    if (!ZelkImplementation_evaluate_index(c, e, &k)) return std::nullopt;
    return k;
  }

  // An expression of a leaf model's main module put under path p: the
  // identifiers whose first atom main declares get p in front.
  node_ptr rename(const std::set<node_ptr>& scope, node_ptr p, node_ptr e)
  {
    if (e == nullptr || p == nullptr) return e;
    if (is_leaf_node(e)) return e;
    switch (node_get_type(e)) {
      case ATOM: return scope.count(norm(e)) > 0 ? find(DOT, p, norm(e)) : e;
      case DOT: return find(DOT, rename(scope, p, car(e)), cdr(e));
      default: break;
    }
    return NodeMgr_new_lined_node(nodes_, node_get_type(e), rename(scope, p, car(e)), rename(scope, p, cdr(e)),
                                  node_get_lineno(e));
  }

  static node_ptr head_atom(node_ptr name)
  {
    while (name != nullptr && (node_get_type(name) == DOT || node_get_type(name) == ARRAY)) name = car(name);
    return name;
  }

  template <typename F>
  void for_interface(ZelkComponent_ptr c, F f)
  {
    ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(
        c, ZELK_ITER_INTERFACE, ZELK_KIND_PORT | ZELK_KIND_PORT2 | ZELK_KIND_PARAMETER | ZELK_KIND_DEFINE);
    std::vector<node_ptr> symbols;
    for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) symbols.push_back(ZelkCompSymbIter_element(it));
    ZelkCompSymbIter_destroy(it);
    for (node_ptr s : symbols) {
      if (ZelkComponent_is_stutter_var(c, s)) continue;
      if (ZelkComponent_is_symbol_array_var_element(c, s)) continue;
      f(s);
    }
  }

  // A type node of an array whose innermost elements are continuous. A
  // process holds such an array as one continuous variable per element
  // (named by the element, as x[0]), each with its own dynamics.
  static bool continuous_elements(node_ptr t)
  {
    if (t == nullptr || node_get_type(t) != ARRAY_TYPE) return false;
    while (t != nullptr && (node_get_type(t) == ARRAY_TYPE || ZelkNode_is_noncontinuous_type(t))) {
      t = node_get_type(t) == ARRAY_TYPE ? cdr(t) : car(t);
    }
    return t != nullptr && node_get_type(t) == CONTINUOUS;
  }
  // Continuous, or a port array of continuous elements.
  bool holds_continuous(ZelkComponent_ptr c, node_ptr s)
  {
    return is_continuous(c, s) || continuous_elements(type_node(c, s));
  }
  bool is_array(ZelkComponent_ptr c, node_ptr s)
  {
    node_ptr r = ZelkComponent_resolve(c, s);
    return r != nullptr && ZelkComponent_is_symbol_port_array(c, r);
  }
  int integer(ZelkComponent_ptr c, node_ptr n, const std::string& where)
  {
    const std::optional<long long> k = evaluate(c, n);
    if (k.has_value()) return (int)*k;
    fail("Error: the index or bound " + text(n) + " of " + where +
         " does not evaluate to a number: a hybrid system implementation takes indices of connected elements and "
         "bounds that are numbers, or arithmetic over numbers and defines of them\n");
  }
  // The bounds of port array s of component c.
  std::pair<int, int> bounds(ZelkComponent_ptr c, node_ptr s)
  {
    bool noncontinuous = false;
    SymbType_ptr t = ZelkComponent_get_symbol_type(c, ZelkComponent_resolve(c, s), &noncontinuous);
    if (t == nullptr || !SymbType_is_array(t)) {
      fail("Error: the port array " + text(plain(s)) + " of component " + text(ZelkComponent_get_name(c)) +
           " has no range that a hybrid system implementation can write\n");
    }
    return {SymbType_get_array_lower_bound(t), SymbType_get_array_upper_bound(t)};
  }
  // The bounds of an array type node whose range is written in numbers.
  std::pair<int, int> type_bounds(node_ptr t)
  {
    node_ptr r = car(t);
    if (r == nullptr || node_get_type(r) != TWODOTS || car(r) == nullptr || cdr(r) == nullptr ||
        node_get_type(car(r)) != NUMBER || node_get_type(cdr(r)) != NUMBER) {
      fail("Error: the array type " + text(t) + " has no range that a hybrid system implementation can write\n");
    }
    return {NODE_TO_INT(car(car(r))), NODE_TO_INT(car(cdr(r)))};
  }

  // What drives a port: the whole port (a scalar, or an array read element
  // by element), or single elements of an array.
  struct Drive {
    node_ptr whole = nullptr;
    std::map<int, node_ptr> elements;
  };

  // The value of port array s of component c: its elements in its range,
  // each the driving element, an element of the whole driver, or else an
  // element of the free array `free` (declared here when some element needs
  // it). Held as ARRAY_DEF(elements, lower bound); main gets it as one
  // define per element, as the hybrid translation reads no array defines.
  node_ptr array_value(ZelkComponent_ptr c, node_ptr s, const Drive& d, node_ptr free)
  {
    const auto [lo, hi] = bounds(c, s);
    for (const auto& [k, e] : d.elements) {
      if (k < lo || k > hi) {
        fail("Error: the element " + std::to_string(k) + " of the port array " + text(plain(s)) +
             " of component " + text(ZelkComponent_get_name(c)) + " is out of its range\n");
      }
    }
    bool needs_free = false;
    node_ptr list = nullptr;
    for (int k = hi; k >= lo; --k) {
      auto it = d.elements.find(k);
      node_ptr index = find(NUMBER, NODE_FROM_INT(k), nullptr);
      node_ptr e = nullptr;
      if (it != d.elements.end()) {
        e = it->second;
      } else if (d.whole != nullptr) {
        e = find(ARRAY, d.whole, index);
      } else {
        e = find(ARRAY, free, index);
        needs_free = true;
      }
      list = cons(e, list);
    }
    node_ptr type = type_node(c, s);
    if (continuous_elements(type)) {
      // Only the elements that nothing drives are processes' variables.
      for (int k = lo; k <= hi; ++k) {
        if (d.elements.count(k) > 0 || d.whole != nullptr) continue;
        declare_free(find(ARRAY, free, number(k)), cdr(type), true, false);
      }
    } else if (needs_free) {
      declare_free(free, type, false, ZelkComponent_is_symbol_parameter(c, s));
    }
    return NodeMgr_new_node(nodes_, ARRAY_DEF, list, find(NUMBER, NODE_FROM_INT(lo), nullptr));
  }
  static bool is_array_value(node_ptr e) { return e != nullptr && node_get_type(e) == ARRAY_DEF; }
  // `name` := `value` in main, element by element for an array value.
  void add_define(node_ptr name, node_ptr value)
  {
    if (!is_array_value(value)) {
      HrcNode_add_define(HRC_NODE(main_), cons(name, value));
      return;
    }
    int k = NODE_TO_INT(car(cdr(value)));
    for (node_ptr l = car(value); l != nullptr; l = cdr(l), ++k) {
      HrcNode_add_define(HRC_NODE(main_), cons(find(ARRAY, name, find(NUMBER, NODE_FROM_INT(k), nullptr)), car(l)));
    }
  }
  node_ptr prefixed(const char* prefix, node_ptr path, node_ptr name)
  {
    return path == nullptr ? atom((prefix + text(name)).c_str()) : find(DOT, atom((prefix + text(path)).c_str()), name);
  }

  bool is_continuous(ZelkComponent_ptr c, node_ptr s)
  {
    bool noncontinuous = false;
    SymbType_ptr t = ZelkComponent_get_symbol_type(c, s, &noncontinuous);
    return t != nullptr && SymbType_is_continuous(t);
  }
  node_ptr type_node(ZelkComponent_ptr c, node_ptr s)
  {
    if (ZelkEvent_is_symbol_event(c, s)) return find(BOOLEAN, nullptr, nullptr);
    node_ptr t = ZelkComponent_get_symbol_node_type(c, s);
    if (t != nullptr && ZelkNode_is_noncontinuous_type(t)) t = car(t);
    return numeric_type(c, t);
  }
  // Type node t with the bounds of its ranges as numbers.
  node_ptr numeric_type(ZelkComponent_ptr c, node_ptr t)
  {
    if (t == nullptr) return t;
    auto bound = [&](node_ptr b) {
      if (b == nullptr || node_get_type(b) == NUMBER) return b;
      const std::optional<long long> k = evaluate(c, b);
      return k.has_value() ? number(*k) : b;
    };
    switch (node_get_type(t)) {
      case TWODOTS: return NodeMgr_new_lined_node(nodes_, TWODOTS, bound(car(t)), bound(cdr(t)), node_get_lineno(t));
      case ARRAY_TYPE:
        return NodeMgr_new_lined_node(nodes_, ARRAY_TYPE, numeric_type(c, car(t)), numeric_type(c, cdr(t)),
                                      node_get_lineno(t));
      case SCALAR: {
        // The values in the order of the symbol's type (the node holds them
        // the other way round), so that the model's type reads as the
        // component's.
        node_ptr values = nullptr;
        for (node_ptr l = car(t); l != nullptr; l = cdr(l)) values = cons(car(l), values);
        return NodeMgr_new_lined_node(nodes_, SCALAR, values, cdr(t), node_get_lineno(t));
      }
      default: return t;
    }
  }

  /* ----------------------------------------------------------- names */
  void reserve_top_names(ZelkComponent_ptr top)
  {
    for_interface(top, [&](node_ptr s) { top_names_.insert(norm(head_atom(plain(s)))); });
    Olist_ptr subs = ZelkComponent_get_sub_list(top);
    for (Oiter it = Olist_first(subs); !Oiter_is_end(it); it = Oiter_next(it)) {
      top_names_.insert(norm(car((node_ptr)Oiter_element(it))));
    }
    std::string name = "env";
    for (int i = 0; top_names_.count(norm(atom(name.c_str()))) > 0; ++i) name = "env_" + std::to_string(i);
    env_instance_ = norm(atom(name.c_str()));
  }

  node_ptr unique_module_name(const std::string& wanted)
  {
    std::string name = wanted;
    for (int i = 1; name == "main" || used_modules_.count(name) > 0; ++i) name = wanted + "_" + std::to_string(i);
    used_modules_.insert(name);
    return atom(name.c_str());
  }

  // The module name given to module `module` of file `file` (or, with an
  // empty file, to the component module of that name): modules of
  // different files never share a name.
  node_ptr module_name(const std::string& file, node_ptr module, const std::string& prefix)
  {
    auto key = std::make_pair(file, norm(module));
    auto it = module_names_.find(key);
    if (it != module_names_.end()) return it->second;
    const std::string wanted = text(module);
    node_ptr name = used_modules_.count(wanted) == 0 && wanted != "main" ? unique_module_name(wanted)
                                                                          : unique_module_name(prefix + "_" + wanted);
    module_names_[key] = name;
    return name;
  }

  /* ------------------------------------------------------- declarations */
  // A symbol that nothing drives: a variable of main, or for a continuous
  // one a variable of the extra process shown in main through a define.
  // Inputs are state variables of main: they change at its discrete steps.
  // Events are its input variables.
  void declare_free(node_ptr name, node_ptr type, bool continuous, bool frozen, bool event = false)
  {
    HrcNode_ptr m = HRC_NODE(main_);
    if (continuous_elements(type)) {
      const auto [lo, hi] = type_bounds(type);
      for (int k = lo; k <= hi; ++k) declare_free(find(ARRAY, name, number(k)), cdr(type), true, false);
      return;
    }
    if (!continuous) {
      node_ptr decl = cons(name, type);
      if (frozen) {
        HrcNode_add_frozen_variable(m, decl);
      } else if (event) {
        // An event holds at a discrete step only: an input variable, which
        // the contracts read where the step from a state is discrete.
        HrcNode_add_input_variable(m, decl);
      } else {
        HrcNode_add_state_variable(m, decl);
      }
      return;
    }
    if (env_module_ == nullptr) env_module_ = DravinHrcNode_create(env_);
    node_ptr decl = cons(name, find(CONTINUOUS, nullptr, nullptr));
    if (frozen) {
      HrcNode_add_frozen_variable(HRC_NODE(env_module_), decl);
    } else {
      HrcNode_add_state_variable(HRC_NODE(env_module_), decl);
    }
    HrcNode_add_define(m, cons(name, find(DOT, env_instance_, name)));
  }

  // f(element name, element type) for the scalar elements of an array
  // `name` of continuous elements (type node `type`).
  template <typename F>
  void for_elements(node_ptr name, node_ptr type, F f)
  {
    if (!continuous_elements(type)) {
      f(name, type);
      return;
    }
    const auto [lo, hi] = type_bounds(type);
    for (int k = lo; k <= hi; ++k) for_elements(find(ARRAY, name, number(k)), cdr(type), f);
  }

  // The inputs of component t at path p: a define of the connected actual,
  // or a free symbol. With `leaf_model` the continuous inputs are left to
  // the leaf's model, whose processes hold them.
  void declare_inputs(ZelkComponent_ptr t, node_ptr p, const std::map<node_ptr, node_ptr>& bound, bool leaf_model)
  {
    for_interface(t, [&](node_ptr s) {
      if (!ZelkComponent_is_input_symbol(t, s) || ZelkComponent_is_symbol_define(t, s)) return;
      node_ptr f = norm(plain(s));
      const bool continuous = is_continuous(t, s);
      if (leaf_model && holds_continuous(t, s)) return;
      auto it = bound.find(f);
      if (it != bound.end()) {
        add_define(under(p, f), it->second);
        return;
      }
      declare_free(under(p, f), type_node(t, s), continuous, ZelkComponent_is_symbol_parameter(t, s),
                   ZelkEvent_is_symbol_event(t, s));
    });
  }

  void add_properties(ZelkComponent_ptr c, node_ptr q, DravinHrcNode_ptr to)
  {
    if (!norm_) return;
    Olist_ptr contracts = ZelkComponent_get_contract_list(c);
    for (Oiter it = Olist_first(contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr named = ZelkContract_get_named_norm_guarantee((ZelkContract_ptr)Oiter_element(it));
      node_ptr name = cdr(named) != nullptr ? under(q, norm(plain(cdr(named)))) : nullptr;
      DravinHrcNode_add_hreltl_property_expr(
          to, find(DRAVIN_HRELTLSPEC, contextualize(c, q, plain(car(named))), name));
    }
  }

  /* --------------------------------------------------------- components */
  // The fairness conditions of main's constraints on the extra process:
  // each one a parameter of it (the process sees main's symbols through
  // its parameters only).
  void add_fairness()
  {
    if (fairness_.empty()) return;
    if (env_module_ == nullptr) env_module_ = DravinHrcNode_create(env_);
    HrcNode_ptr e = HRC_NODE(env_module_);
    Olist_ptr actuals = Olist_create();
    for (size_t i = 0; i < fairness_.size(); ++i) {
      node_ptr formal = atom(("__fair_" + std::to_string(i)).c_str());
      HrcNode_add_formal_parameter(e, cons(formal, nullptr));
      HrcNode_add_justice_expr(e, formal);
      Olist_append(actuals, cons(fairness_[i], nullptr));
    }
    HrcNode_replace_actual_parameters(e, actuals);
  }

  // The behaviour of composite c: its variables and constraints under q in
  // main, its fairness conditions on the extra process (main takes none).
  void behaviour(ZelkComponent_ptr c, node_ptr q, HrcNode_ptr b)
  {
    HrcNode_ptr m = HRC_NODE(main_);
    const std::string cname = text(ZelkComponent_get_name(c));
    auto cx = [&](node_ptr e) { return contextualize(c, q, plain(e)); };
    if (!Oiter_is_end(HrcNode_get_urgent_exprs_iter(b))) {
      fail("Error: the behaviour of component " + cname +
           " has urgency constraints, which a hybrid system implementation cannot write\n");
    }
    each(HrcNode_get_defines_iter(b), [&](node_ptr d) {
      node_ptr name = plain(car(d));
      if (ZelkComponent_is_symbol_declared(c, name)) return;
      add_define(under(q, norm(name)), cx(cdr(d)));
    });
    each(HrcNode_get_array_defines_iter(b),
         [&](node_ptr d) { HrcNode_add_array_define(m, cons(under(q, norm(plain(car(d)))), cx(cdr(d)))); });
    each(HrcNode_get_state_variables_iter(b),
         [&](node_ptr v) { HrcNode_add_state_variable(m, cons(under(q, norm(plain(car(v)))), cdr(v))); });
    each(HrcNode_get_input_variables_iter(b),
         [&](node_ptr v) { HrcNode_add_input_variable(m, cons(under(q, norm(plain(car(v)))), cdr(v))); });
    each(HrcNode_get_frozen_variables_iter(b),
         [&](node_ptr v) { HrcNode_add_frozen_variable(m, cons(under(q, norm(plain(car(v)))), cdr(v))); });
    each(HrcNode_get_init_exprs_iter(b), [&](node_ptr e) { HrcNode_add_init_expr(m, cx(e)); });
    each(HrcNode_get_invar_exprs_iter(b), [&](node_ptr e) { HrcNode_add_invar_expr(m, cx(e)); });
    each(HrcNode_get_trans_exprs_iter(b), [&](node_ptr e) { HrcNode_add_trans_expr(m, cx(e)); });
    each(HrcNode_get_justice_exprs_iter(b), [&](node_ptr e) { fairness_.push_back(cx(e)); });
    each(HrcNode_get_compassion_exprs_iter(b), [&](node_ptr pair) {
      if (pair == nullptr || node_get_type(pair) != CONS || car(pair) == nullptr || cdr(pair) == nullptr) {
        fail("Error: the behaviour of component " + cname + " has a compassion constraint that is not a pair\n");
      }
      compassion_.push_back({c, q, cx(car(pair)), cx(cdr(pair))});
    });
  }

  /* ------------------------------------------ constraints over time */
  // The tableau reads its formula at the states of the network's runs, the
  // contracts read hybrid traces, in which a timed step is also an open
  // interval and next and previous states are those of discrete steps only.
  // The two readings agree on formulas without next and previous
  // operators over values that stay still while time passes: those are the
  // constraints and temporal connections written as tableaux. The others
  // are read as the contracts read them: constraints of every step
  // (always (f) with f over one step, below) or moving tableaux (after
  // those).
  [[noreturn]] void refuse_formula(ZelkComponent_ptr c, node_ptr what, const std::string& why)
  {
    fail("Error: the constraint or temporal connection of component " + text(ZelkComponent_get_name(c)) +
         " reads " + text(what) + ", " + why +
         ":\na hybrid system implementation writes constraints and temporal connections over discrete values, "
         "events and inputs, relations between values that move with time (between Boolean ones, = and != of "
         "relations, connectives and conditional expressions), "
         "relations over derivatives of sums of variables (beside numbers and values held while time passes, or "
         "beside next() and inputs at discrete steps) "
         "and comparisons of event clocks over formulas without temporal operators\n");
  }

  // Whether `e`, a formula over c's symbols, reads an event.
  bool reads_event(ZelkComponent_ptr c, node_ptr e)
  {
    if (e == nullptr || is_leaf_node(e)) return false;
    switch (node_get_type(e)) {
      case ATOM: case DOT: case ARRAY:
        if (!ZelkComponent_is_symbol_constant(c, e) && ZelkEvent_is_symbol_event(c, plain(e))) return true;
        if (node_get_type(e) != ARRAY) return false;
        break;
      default: break;
    }
    return reads_event(c, car(e)) || reads_event(c, cdr(e));
  }

  /* ------------------------------------ constraints of every step */
  // A constraint always (f) whose f reads the next step (X, next()) or the
  // previous one (Y, Z), but not both, of values that stay still while time
  // passes, and no other temporal operator, is a constraint of every step
  // of the network. On hybrid traces the next state is that of a discrete
  // step only, as is the previous one: X g holds where the step from here is
  // discrete and g holds after it, a relation over next values where the
  // step is discrete and the relation holds over both states, Y g where
  // the step to here was discrete and g held before it, Z g where it was
  // timed or g held before it; every step of the network is a discrete
  // step or a part of a timed one. So f over the next step is a TRANS over
  // the step from each state, f over the previous step a TRANS over the
  // step to each state after the first and an INIT for the first (where Y g
  // is false and Z g true). An event holds where the step from the state is
  // discrete (an input variable of main, it is read at that step only: in
  // the present state, or under Y and Z). Relations over values that move
  // with time are read as below (prepare_step_formula), with the other
  // values, in always (f) without next and previous operators too. The
  // tableau of the other formulas cannot hold such values: its variables
  // hold still while time passes.
  struct StepFormula {
    ZelkComponent_ptr c;
    node_ptr q;
    node_ptr body;  // f, in c's names, then in main's
    bool past;
    bool in_main = false;  // body given in main's names
  };
  std::vector<StepFormula> step_formulas_;

  static bool is_connective(node_ptr e)
  {
    switch (node_get_type(e)) {
      case AND: case OR: case NOT: case IMPLIES: case IFF: case XOR: case XNOR: return true;
      default: return false;
    }
  }
  static bool is_relation(node_ptr e)
  {
    switch (node_get_type(e)) {
      case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: return true;
      default: return false;
    }
  }
  static bool contains(node_ptr e, const std::function<bool(int)>& type)
  {
    if (e == nullptr || is_leaf_node(e)) return false;
    if (type(node_get_type(e))) return true;
    if (node_get_type(e) == ATOM) return false;
    return contains(car(e), type) || contains(cdr(e), type);
  }
  static bool is_step_op(int t) { return t == NEXT || t == OP_NEXT || t == OP_PREC || t == OP_NOTPRECNOT; }
  static bool is_time_op(int t)
  {
    switch (t) {
      case NEXT: case OP_NEXT: case OP_PREC: case OP_NOTPRECNOT: case OP_GLOBAL: case OP_FUTURE: case OP_ONCE:
      case OP_HISTORICAL: case UNTIL: case SINCE: case RELEASES: case TRIGGERED: return true;
      default: return false;
    }
  }
  static bool reads_steps(node_ptr e) { return contains(e, is_step_op); }
  std::vector<node_ptr> conjuncts(node_ptr e)
  {
    if (e != nullptr && node_get_type(e) == AND && car(e) != nullptr && cdr(e) != nullptr) {
      std::vector<node_ptr> v = conjuncts(car(e));
      for (node_ptr k : conjuncts(cdr(e))) v.push_back(k);
      return v;
    }
    return {e};
  }

  // Thrown by refuse_step when a conjunct tried as a constraint of every
  // step is none: it then gets a tableau of its own (moving_tableau).
  struct NotAStep {};
  [[noreturn]] void refuse_step(ZelkComponent_ptr, node_ptr, const char*) { throw NotAStep{}; }

  // Whether f reads the next step or the previous one; refuse_step for any
  // other shape (the reason is kept for the reader).
  void step_shape(ZelkComponent_ptr c, node_ptr e, bool& future, bool& past)
  {
    if (e == nullptr || is_leaf_node(e)) return;
    if (is_connective(e)) {
      step_shape(c, car(e), future, past);
      step_shape(c, cdr(e), future, past);
      return;
    }
    switch (node_get_type(e)) {
      case OP_NEXT: case OP_PREC: case OP_NOTPRECNOT: case NEXT:
        if (contains(car(e), is_time_op)) refuse_step(c, plain(e), "a temporal operator under a next or previous one");
        (node_get_type(e) == OP_NEXT || node_get_type(e) == NEXT ? future : past) = true;
        return;
      default: break;
    }
    if (contains(e, [](int t) { return is_time_op(t) && t != NEXT; })) {
      refuse_step(c, plain(e), "a temporal operator other than next and previous ones");
    }
    if (!contains(e, [](int t) { return t == NEXT; })) return;
    // next() of values inside a relation: the relation over both states.
    if (!is_relation(e)) refuse_step(c, plain(e), "next() inside an expression that is not a relation");
    std::function<void(node_ptr)> nested = [&](node_ptr n) {
      if (n == nullptr || is_leaf_node(n) || node_get_type(n) == ATOM) return;
      if (node_get_type(n) == NEXT && contains(car(n), is_time_op)) {
        refuse_step(c, plain(n), "a temporal operator under a next or previous one");
      }
      nested(car(n));
      nested(cdr(n));
    };
    nested(e);
    future = true;
  }

  static node_ptr always_body(node_ptr k)
  {
    while (k != nullptr && node_get_type(k) == OP_GLOBAL) k = car(k);
    return k;
  }
  // always (f), f without temporal operators.
  static bool is_always_now(node_ptr k)
  {
    return k != nullptr && node_get_type(k) == OP_GLOBAL && !contains(always_body(k), is_time_op);
  }
  // Every value the formula (in main's names) reads outside its temporal
  // operators and connectives stays still while time passes.
  bool all_held(node_ptr e)
  {
    if (e == nullptr || is_leaf_node(e)) return true;
    if (is_connective(e) || is_time_op(node_get_type(e))) return all_held(car(e)) && all_held(cdr(e));
    return held(e, nullptr, {});
  }

  // The conjunct k of the constraints of component c at q: always (f).
  void step_formula(ZelkComponent_ptr c, node_ptr q, node_ptr k)
  {
    try {
      node_ptr body = k;
      if (body == nullptr || node_get_type(body) != OP_GLOBAL) refuse_step(c, plain(k), "which is not always (f)");
      body = always_body(body);
      bool future = false, past = false;
      step_shape(c, body, future, past);
      if (future && past) refuse_step(c, plain(k), "which speaks of both the next and the previous step");
      step_formulas_.push_back({c, q, body, past});
    } catch (NotAStep&) {
      moving_.push_back({c, q, k});
    }
  }

  // The names main defines, by their bodies (a formula then shows the
  // relations it reads).
  node_ptr expand(node_ptr e, int depth = 0)
  {
    if (e == nullptr || is_leaf_node(e) || depth > 1000) return e;
    switch (node_get_type(e)) {
      case ATOM: case DOT: case ARRAY: {
        if (main_defines_.empty()) {
          each(HrcNode_get_defines_iter(HRC_NODE(main_)), [&](node_ptr d) { main_defines_[norm(car(d))] = cdr(d); });
        }
        auto it = main_defines_.find(norm(e));
        return it != main_defines_.end() ? expand(it->second, depth + 1) : e;
      }
      default: break;
    }
    return NodeMgr_new_lined_node(nodes_, node_get_type(e), expand(car(e), depth + 1), expand(cdr(e), depth + 1),
                                  node_get_lineno(e));
  }
  std::map<node_ptr, node_ptr> main_defines_;

  // A constraint of every step in main's names, its defines shown. A
  // relation over values that move with time reads them as the contracts
  // read hybrid traces: at a point or over an open interval of a timed
  // step, holding all along it; its continuity constraints (below) tie the
  // interval to the points that bound it. A relation over next values
  // holds over a discrete step, where nothing moves with time. Any other
  // value must stay still while time passes.
  void prepare_step_formula(StepFormula& f)
  {
    if (!f.in_main) f.body = event_clocks(f.c, boolean_relations(f.c, expand(contextualize(f.c, f.q, plain(f.body)))));
    f.q = nullptr;
    // Depth under X and next(), and under Y and Z.
    int next_depth = 0, previous_depth = 0;
    std::function<void(node_ptr)> walk = [&](node_ptr e) {
      if (e == nullptr || is_leaf_node(e)) return;
      if (is_connective(e) || is_step_op(node_get_type(e))) {
        const int t = node_get_type(e);
        int& depth = t == OP_NEXT || t == NEXT ? next_depth : previous_depth;
        if (is_step_op(t)) ++depth;
        walk(car(e));
        walk(cdr(e));
        if (is_step_op(t)) --depth;
        return;
      }
      if (is_main_input(e)) {
        // An event of the present step: read where the step from the
        // state is discrete, which the network shows at that step only.
        if (f.past ? previous_depth == 0 : next_depth > 0) refuse_step(f.c, e, "an event");
        return;
      }
      if (reads_der(e) || (is_relation(e) && reads_main_input(e) && !contains(e, [](int t) { return t == NEXT; }))) {
        // A relation over derivatives or inputs: read at the step from the
        // state, as an event.
        if (f.past ? previous_depth == 0 : next_depth > 0) refuse_step(f.c, e, "a value of the step");
        node_ptr z = find(TRUEEXP, nullptr, nullptr);
        (void)(reads_der(e) ? rate_relation(f.c, e, z) : input_relation(f.c, e, z));
        return;
      }
      if (contains(e, [](int t) { return t == NEXT; })) {
        if (!readable(e)) {
          refuse_formula(f.c, e, "which reads a derivative, an event clock or a value inside a process");
        }
        return;
      }
      continuity(f.c, e);
    };
    walk(f.body);
  }
  // A Boolean value that may change at any step (the time point, made
  // with the first continuity constraint, tells whether a state of the
  // network is a point or an open interval of a timed step: it changes at
  // every timed step, which no discrete variable does, as they hold still
  // while time passes): u > d over two continuous
  // variables of the extra process that grow while time passes, at any
  // rate (and change freely at its discrete steps). It is read in main's
  // constraints only, never through a define (the contracts would read a
  // define's relation as one over values that move with time).
  std::vector<node_ptr> rising_;
  node_ptr rising_bit(const std::string& name)
  {
    if (env_module_ == nullptr) env_module_ = DravinHrcNode_create(env_);
    HrcNode_ptr e = HRC_NODE(env_module_);
    node_ptr up = atom((name + "_up").c_str()), down = atom((name + "_down").c_str());
    node_ptr continuous = find(CONTINUOUS, nullptr, nullptr);
    HrcNode_add_state_variable(e, cons(up, continuous));
    HrcNode_add_state_variable(e, cons(down, continuous));
    rising_.push_back(up);
    rising_.push_back(down);
    return find(GT, find(DOT, env_instance_, up), find(DOT, env_instance_, down));
  }
  std::vector<std::pair<node_ptr, node_ptr>> continuity_;  // (l, r) of relations over values that move with time
  node_ptr time_point_ = nullptr;

  /* ------------------------------------------------ moving tableaux */
  // A constraint or temporal connection that reads next or previous steps,
  // events or values that move with time under other temporal operators
  // gets a tableau whose variables may change at every step of the network
  // (rising_bit), timed ones too, as the formula's values do on hybrid
  // traces: X g is read where the step from a state is discrete, Y g where
  // the step to it was, an event where the step from the state is discrete,
  // and the other operators over every state of the network (points and
  // intervals of timed steps). Its constraints read whether a step is
  // discrete through `discrete_` (a placeholder, replaced once the network's
  // processes are known), the present state and the next one; its
  // fairness conditions are its variables. The extra process then steps at
  // every discrete step, so that these variables may change there.
  struct Encoded {
    node_ptr e;
    bool steps;  // reads whether the step is discrete, or an event: TRANS only
  };
  std::vector<std::pair<ZelkComponent_ptr, node_ptr>> moving_main_;  // in main's names
  std::vector<node_ptr> moving_init_, moving_trans_;
  node_ptr discrete_ = nullptr;
  int moving_bits_ = 0;

  node_ptr fresh_bit() { return rising_bit("__tableau_" + std::to_string(moving_bits_++)); }
  // A variable that holds x at every state.
  node_ptr as_bit(const Encoded& x)
  {
    node_ptr b = fresh_bit();
    moving_trans_.push_back(find(IFF, b, x.e));
    return b;
  }
  // The value of a formula over the next state: of a variable when it reads
  // the step.
  node_ptr next_of(const Encoded& x) { return find(NEXT, x.steps ? as_bit(x) : x.e, nullptr); }

  // `aU` until `b`: u, with u at a state iff b there, or a and u at the next;
  // fairness: u only finitely often without b.
  node_ptr until(const Encoded& a, const Encoded& b)
  {
    node_ptr u = fresh_bit();
    moving_trans_.push_back(find(IFF, u, find(OR, b.e, find(AND, a.e, find(NEXT, u, nullptr)))));
    fairness_.push_back(as_bit({find(OR, find(NOT, u, nullptr), b.e), b.steps}));
    return u;
  }
  // `a` since `b`: s, with s iff b, or a and s at the state before.
  node_ptr since(const Encoded& a, const Encoded& b)
  {
    node_ptr s = fresh_bit(), before = fresh_bit();
    moving_init_.push_back(find(NOT, before, nullptr));
    moving_trans_.push_back(find(IFF, find(NEXT, before, nullptr), s));
    moving_trans_.push_back(find(IFF, s, find(OR, b.e, find(AND, a.e, before))));
    return s;
  }

  Encoded encode(ZelkComponent_ptr c, node_ptr e)
  {
    if (e == nullptr || is_leaf_node(e)) return {e, false};
    const int t = node_get_type(e);
    auto neg = [&](const Encoded& x) { return Encoded{find(NOT, x.e, nullptr), x.steps}; };
    if (is_connective(e)) {
      const Encoded a = encode(c, car(e)), b = encode(c, cdr(e));
      return {NodeMgr_new_lined_node(nodes_, t, a.e, b.e, node_get_lineno(e)), a.steps || b.steps};
    }
    const Encoded top{find(TRUEEXP, nullptr, nullptr), false};
    switch (t) {
      case OP_NEXT: case NEXT: return {find(AND, discrete_, next_of(encode(c, car(e)))), true};
      case OP_PREC: case OP_NOTPRECNOT: {
        const Encoded a = encode(c, car(e));
        node_ptr y = fresh_bit();
        const bool weak = t == OP_NOTPRECNOT;
        moving_init_.push_back(weak ? y : find(NOT, y, nullptr));
        node_ptr now = weak ? find(OR, find(NOT, discrete_, nullptr), a.e) : find(AND, discrete_, a.e);
        moving_trans_.push_back(find(IFF, find(NEXT, y, nullptr), now));
        return {y, false};
      }
      case UNTIL: return {until(encode(c, car(e)), encode(c, cdr(e))), false};
      case RELEASES: return {find(NOT, until(neg(encode(c, car(e))), neg(encode(c, cdr(e)))), nullptr), false};
      case OP_FUTURE: return {until(top, encode(c, car(e))), false};
      case OP_GLOBAL: return {find(NOT, until(top, neg(encode(c, car(e)))), nullptr), false};
      case SINCE: return {since(encode(c, car(e)), encode(c, cdr(e))), false};
      case TRIGGERED: return {find(NOT, since(neg(encode(c, car(e))), neg(encode(c, cdr(e)))), nullptr), false};
      case OP_ONCE: return {since(top, encode(c, car(e))), false};
      case OP_HISTORICAL: return {find(NOT, since(top, neg(encode(c, car(e)))), nullptr), false};
      default: break;
    }
    if (is_main_input(e)) return {find(AND, discrete_, e), true};
    if (contains(e, [](int k) { return is_time_op(k) && k != NEXT; })) {
      refuse_formula(c, e, "a temporal operator inside a value");
    }
    if (reads_der(e)) return {rate_relation(c, e, discrete_), true};
    if (contains(e, [](int k) { return k == NEXT; })) {
      // A relation over next values: over a discrete step.
      if (!is_relation(e) || contains(car(e), is_time_op) != contains(car(e), [](int k) { return k == NEXT; })) {
        refuse_formula(c, e, "next() inside an expression that is not a relation");
      }
      return {input_relation(c, e, discrete_), true};
    }
    // A relation over an input: over a discrete step too.
    if (is_relation(e) && reads_main_input(e)) return {input_relation(c, e, discrete_), true};
    continuity(c, e);
    return {e, false};
  }

  // A value of a formula: held, or a relation over values that move with
  // time, which gets its continuity constraints.
  void continuity(ZelkComponent_ptr c, node_ptr e)
  {
    unreadable_ = false;
    if (held(e, nullptr, {})) return;
    if (unreadable_) {
      refuse_formula(c, e, "which reads an input variable, a derivative, an event clock or a value inside a process");
    }
    if (!is_relation(e)) refuse_formula(c, e, "which changes while time passes and is not a relation");
    auto boolean = [](int t) {
      switch (t) {
        case AND: case OR: case NOT: case IMPLIES: case IFF: case XOR: case XNOR: case EQUAL: case NOTEQUAL: case LT:
        case GT: case LE: case GE: case TRUEEXP: case FALSEEXP: return true;
        default: return false;
      }
    };
    if (contains(car(e), boolean) || contains(cdr(e), boolean)) {
      refuse_formula(c, e, "a relation over Boolean values that change while time passes");
    }
    const std::pair<node_ptr, node_ptr> key{norm(car(e)), norm(cdr(e))};
    for (const auto& k : continuity_) {
      if (k == key) return;
    }
    continuity_.push_back(key);
    if (time_point_ == nullptr) time_point_ = rising_bit("__time_point");
  }

  /* ------------------------------------------------ derivatives */
  // A relation over derivatives is read as the contracts read it on the
  // network's steps. Over a timed step each der(x) is the change of x over
  // the step and every term without derivative is multiplied by the step's
  // length, which a clock of the extra process measures (rate 1 while time
  // passes, reset at will at its discrete steps); the terms without
  // derivative must stay still while time passes, so that the change over
  // the step is the integral of a rate that the relation bounds all along
  // it. At a discrete step der(x) is a value that the flow of x's process
  // allows there, one per variable and step (a variable of the extra
  // process without dynamics, free at every step: the extra process takes
  // every discrete step), shared by the relations of that step.
  static bool is_der(int t) { return t == DRAVIN_DER || t == HRELTL_DER; }
  static bool reads_der(node_ptr e) { return contains(e, is_der); }
  node_ptr clock_ = nullptr;                  // env.__clock
  std::map<node_ptr, node_ptr> rates_;       // variable -> its derivative at discrete steps
  std::vector<std::pair<node_ptr, node_ptr>> rate_order_;  // the same, in the order they were made
  std::set<node_ptr> flows_written_;          // processes whose flow binds those
  node_ptr env_continuous(const std::string& name)
  {
    if (env_module_ == nullptr) env_module_ = DravinHrcNode_create(env_);
    node_ptr v = atom(name.c_str());
    HrcNode_add_state_variable(HRC_NODE(env_module_), cons(v, find(CONTINUOUS, nullptr, nullptr)));
    return find(DOT, env_instance_, v);
  }
  node_ptr step_length()
  {
    if (clock_ == nullptr) clock_ = env_continuous("__clock");
    return find(MINUS, find(NEXT, clock_, nullptr), clock_);
  }
  node_ptr rate_value(node_ptr v)
  {
    auto it = rates_.find(norm(v));
    if (it != rates_.end()) return it->second;
    node_ptr r = env_continuous("__rate_" + std::to_string(rates_.size()));
    rates_[norm(v)] = r;
    rate_order_.emplace_back(norm(v), r);
    node_ptr name = head_name(v);  // an element: its array
    if (name != nullptr && node_get_type(name) == DOT) bind_by_flow(norm(car(name)));
    return r;
  }
  // The flow of process p at discrete steps, over the derivatives read
  // there.
  void bind_by_flow(node_ptr p)
  {
    if (!flows_written_.insert(p).second) return;
    HrcNode_ptr proc = nullptr;
    for (HrcNode_ptr child : children_of(HRC_NODE(main_))) {
      if (norm(HrcNode_get_instance_name(child)) == p) proc = child;
    }
    if (proc == nullptr) return;
    std::map<node_ptr, node_ptr> actuals;
    Oiter f = HrcNode_get_formal_parameters_iter(proc);
    Oiter a = HrcNode_get_actual_parameters_iter(proc);
    for (; !Oiter_is_end(f) && !Oiter_is_end(a); f = Oiter_next(f), a = Oiter_next(a)) {
      actuals[norm(car((node_ptr)Oiter_element(f)))] = car((node_ptr)Oiter_element(a));
    }
    std::function<node_ptr(node_ptr)> in_main = [&](node_ptr e) -> node_ptr {
      if (e == nullptr || is_leaf_node(e)) return e;
      switch (node_get_type(e)) {
        case ATOM: {
          auto it = actuals.find(norm(e));
          if (it != actuals.end()) return it->second;
          return declares(proc, norm(e)) ? find(DOT, p, norm(e)) : e;
        }
        case DOT: return find(DOT, in_main(car(e)), cdr(e));
        case DRAVIN_DER: case HRELTL_DER: return rate_value(in_main(car(e)));
        default: break;
      }
      return NodeMgr_new_lined_node(nodes_, node_get_type(e), in_main(car(e)), in_main(cdr(e)), node_get_lineno(e));
    };
    if (discrete_ == nullptr) discrete_ = atom("__discrete_step__");
    each(DravinHrcNode_get_flow_exprs_iter(DRAVIN_HRC_NODE(proc)),
         [&](node_ptr e) { moving_trans_.push_back(find(IMPLIES, discrete_, in_main(e))); });
  }
  bool declares(HrcNode_ptr m, node_ptr name)
  {
    bool found = false;
    auto look = [&](Oiter it) {
      for (; !found && !Oiter_is_end(it); it = Oiter_next(it)) {
        node_ptr d = car((node_ptr)Oiter_element(it));
        while (d != nullptr && node_get_type(d) == ARRAY) d = car(d);
        found = norm(d) == name;
      }
    };
    look(HrcNode_get_state_variables_iter(m));
    look(HrcNode_get_input_variables_iter(m));
    look(HrcNode_get_frozen_variables_iter(m));
    look(HrcNode_get_defines_iter(m));
    return found;
  }
  // The derivatives the network reads at discrete steps are named in main
  // (ZELK_HYBRID_RATE_PREFIX k := the variable, ... k_value := its rate),
  // and so are its event clocks (ZELK_HYBRID_UNTIL_PREFIX or
  // ZELK_HYBRID_SINCE_PREFIX k := the event formula, ... k_value := the
  // clock), so that a check of the contracts reads the same values as the
  // constraints do: the flows bind the rates without fixing them, and a
  // clock of the check is its meaning's own variable, which is then tied
  // to the network's.
  void name_rates()
  {
    int until = 0, since = 0;
    for (const auto& [key, x] : clock_order_) {
      const bool u = key.first == HRELTL_TIME_UNTIL;
      const std::string name = (u ? ZELK_HYBRID_UNTIL_PREFIX : ZELK_HYBRID_SINCE_PREFIX) + std::to_string(u ? until++ : since++);
      HrcNode_add_define(HRC_NODE(main_), cons(atom(name.c_str()), key.second));
      HrcNode_add_define(HRC_NODE(main_), cons(atom((name + "_value").c_str()), x));
    }
    int k = 0;
    for (const auto& [v, r] : rate_order_) {
      node_ptr head = head_name(v);
      if (head != nullptr && node_get_type(head) == DOT && norm(car(head)) == env_instance_) continue;  // a clock
      const std::string name = ZELK_HYBRID_RATE_PREFIX + std::to_string(k++);
      HrcNode_add_define(HRC_NODE(main_), cons(atom(name.c_str()), v));
      HrcNode_add_define(HRC_NODE(main_), cons(atom((name + "_value").c_str()), r));
    }
  }

  // On Boolean values a relation = or != is <-> or xor: a relation between
  // Boolean values that move with time then reads each of them as the
  // contracts do (a relation over values that move with time, with its
  // continuity constraints), as the checks read the defines behind such
  // values. A relation over values that move with time whose side is a
  // conditional expression (case, c ? a : b) is read branch by branch:
  // r(c ? a : b, d) is (c & r(a, d)) | (!c & r(b, d)), so that conditions
  // and values are relations and connectives again.
  static bool is_boolean_term(node_ptr e)
  {
    if (e == nullptr) return false;
    switch (node_get_type(e)) {
      case TRUEEXP: case FALSEEXP: return true;
      case CASE: case IFTHENELSE:
        return car(e) != nullptr && node_get_type(car(e)) == COLON &&
               (is_boolean_term(cdr(car(e))) || is_boolean_term(cdr(e)));
      default: return is_connective(e) || is_relation(e);
    }
  }
  static bool is_conditional(node_ptr e)
  {
    return e != nullptr && (node_get_type(e) == CASE || node_get_type(e) == IFTHENELSE) && car(e) != nullptr &&
           node_get_type(car(e)) == COLON;
  }
  // Relation k between a and b, a conditional when `left`, else b.
  node_ptr by_branches(ZelkComponent_ptr c, node_ptr whole, int k, node_ptr a, node_ptr b, bool left)
  {
    node_ptr e = left ? a : b;
    node_ptr condition = car(car(e)), value = cdr(car(e)), rest = cdr(e);
    auto relation = [&](node_ptr side) {
      return boolean_relations(c, left ? find(k, side, b) : find(k, a, side), false);
    };
    node_ptr taken = relation(value);
    if (condition != nullptr && node_get_type(condition) == TRUEEXP) return taken;
    if (rest == nullptr || node_get_type(rest) == FAILURE) {
      refuse_formula(c, whole, "a conditional expression whose conditions may all be false");
    }
    return find(OR, find(AND, condition, taken), find(AND, find(NOT, condition, nullptr), relation(rest)));
  }
  // `formula`: e stands where a formula does (not inside a relation or
  // another value), so that a conditional there is a Boolean one.
  node_ptr boolean_relations(ZelkComponent_ptr c, node_ptr e, bool formula = true)
  {
    if (e == nullptr || is_leaf_node(e)) return e;
    const int k = node_get_type(e);
    if (k == ATOM || k == DOT || k == ARRAY) return e;
    // (A relation over next values, inputs or derivatives holds at
    // discrete steps only, or is read over the step, as a whole: it stays.)
    const bool whole = contains(e, [](int t) { return t == NEXT; }) || reads_main_input(e) || reads_der(e);
    if (is_conditional(e) && (formula || is_boolean_term(e)) && !whole && !all_held(e)) {
      // A Boolean conditional: (c & a) | (!c & b).
      node_ptr condition = boolean_relations(c, car(car(e))), value = boolean_relations(c, cdr(car(e)));
      if (condition != nullptr && node_get_type(condition) == TRUEEXP) return value;
      if (cdr(e) == nullptr || node_get_type(cdr(e)) == FAILURE) {
        refuse_formula(c, e, "a conditional expression whose conditions may all be false");
      }
      return find(OR, find(AND, condition, value),
                  find(AND, find(NOT, condition, nullptr), boolean_relations(c, cdr(e))));
    }
    const bool inner = is_connective(e) || (is_time_op(k) && k != NEXT);
    node_ptr a = boolean_relations(c, car(e), inner), b = boolean_relations(c, cdr(e), inner);
    if (is_relation(e) && !whole && (is_conditional(a) || is_conditional(b)) && !all_held(e)) {
      // Read as a whole, the relation is one over a value that jumps while
      // time passes where a condition that moves with time chooses between
      // values of which one moves too: the checks read its continuity
      // as that of a continuous value, which it is not.
      bool moving_condition = false, moving_value = false;
      std::function<void(node_ptr)> sides = [&](node_ptr x) {
        if (is_conditional(x)) {
          moving_condition = moving_condition || !held(car(car(x)), nullptr, {});
          sides(cdr(car(x)));
          sides(cdr(x));
          return;
        }
        if (x == nullptr || node_get_type(x) == FAILURE || is_boolean_term(x)) return;
        moving_value = moving_value || !held(x, nullptr, {});
      };
      sides(a);
      sides(b);
      if (moving_condition && moving_value) {
        refuse_formula(c, e, "a conditional expression whose condition and values both move with time");
      }
      return by_branches(c, e, k, a, b, is_conditional(a));
    }
    if ((k == EQUAL || k == NOTEQUAL) && (is_boolean_term(a) || is_boolean_term(b)) && !whole) {
      return find(k == EQUAL ? IFF : XOR, a, b);
    }
    if (a == car(e) && b == cdr(e)) return e;
    return NodeMgr_new_lined_node(nodes_, k, a, b, node_get_lineno(e));
  }

  /* ------------------------------------------------ event clocks */
  // An event clock is read as the checks read it: one clock per event
  // formula f (in main's names) and operator, a variable of the extra
  // process without dynamics; every comparison time_until(f) op k becomes
  // (x op k) & x >= 0, and the clock is held to its meaning by a constraint
  // of every step: a value below 0 stands for none and is -1; time_until's
  // clock falls at rate 1 where defined, is 0 where f holds and jumps only
  // where f holds; time_since's clock starts undefined, rises at rate 1
  // where defined, restarts at 0 after f and jumps only where f holds.
  static bool is_clock(int t) { return t == HRELTL_TIME_UNTIL || t == HRELTL_TIME_SINCE; }
  static bool reads_clock(node_ptr e) { return contains(e, is_clock); }
  std::map<std::pair<int, node_ptr>, node_ptr> clocks_;  // (operator, f) -> env.x
  std::vector<std::pair<std::pair<int, node_ptr>, node_ptr>> clock_order_;  // the same, in the order they were made
  std::vector<std::pair<ZelkComponent_ptr, node_ptr>> clock_meanings_;  // always bodies, in main's names
  node_ptr event_clocks(ZelkComponent_ptr c, node_ptr e)
  {
    if (e == nullptr || !reads_clock(e)) return e;
    const int k = node_get_type(e);
    if (is_relation(e) && car(e) != nullptr && is_clock(node_get_type(car(e)))) {
      if (reads_clock(cdr(e))) refuse_formula(c, e, "a comparison between event clocks");
      node_ptr x = clock_of(c, node_get_type(car(e)), car(car(e)));
      return find(AND, find(k, x, cdr(e)), find(GE, x, number(0)));
    }
    if (is_clock(k) || is_relation(e)) refuse_formula(c, e, "an event clock that is not the left side of a comparison");
    return NodeMgr_new_lined_node(nodes_, k, event_clocks(c, car(e)), event_clocks(c, cdr(e)), node_get_lineno(e));
  }
  node_ptr clock_of(ZelkComponent_ptr c, int kind, node_ptr f)
  {
    if (contains(f, [](int t) { return is_time_op(t) && t != NEXT; }) || reads_der(f) || reads_clock(f)) {
      refuse_formula(c, f, "an event clock over a formula with temporal operators, derivatives or event clocks");
    }
    const auto key = std::make_pair(kind, norm(f));
    auto it = clocks_.find(key);
    if (it != clocks_.end()) return it->second;
    const bool until = kind == HRELTL_TIME_UNTIL;
    node_ptr x = env_continuous((until ? "__until_" : "__since_") + std::to_string(clocks_.size()));
    clocks_[key] = x;
    clock_order_.emplace_back(key, x);
    node_ptr none = number(-1), zero = number(0);
    auto imp = [&](node_ptr a, node_ptr b) { return find(IMPLIES, a, b); };
    node_ptr der = find(HRELTL_DER, x, nullptr);
    node_ptr undefined = imp(find(LT, x, zero), find(EQUAL, x, none));
    node_ptr rate = imp(find(GE, x, zero), find(EQUAL, der, number(until ? -1 : 1)));
    node_ptr at = until ? imp(f, find(EQUAL, x, zero)) : imp(f, find(EQUAL, find(NEXT, x, nullptr), zero));
    node_ptr jumps = imp(find(NOTEQUAL, find(NEXT, x, nullptr), x), f);
    clock_meanings_.emplace_back(c, find(AND, undefined, find(AND, rate, find(AND, at, jumps))));
    if (!until) HrcNode_add_init_expr(HRC_NODE(main_), find(EQUAL, x, none));
    return x;
  }

  static bool is_number_node(node_ptr n)
  {
    if (n == nullptr) return false;
    const int k = node_get_type(n);
    if (k == UMINUS) return is_number_node(car(n));
    return k == NUMBER || k == NUMBER_FRAC || k == NUMBER_REAL || k == NUMBER_EXP;
  }
  // The derivative of a sum of names times numbers, `leaf` giving that of
  // a name; null for any other form.
  node_ptr linear_rate(node_ptr e, const std::function<node_ptr(node_ptr)>& leaf)
  {
    if (e == nullptr) return nullptr;
    if (is_number_node(e)) return number(0);
    switch (node_get_type(e)) {
      case ATOM: case DOT: case ARRAY: return is_main_input(e) ? nullptr : leaf(e);
      case PLUS: case MINUS: {
        node_ptr a = linear_rate(car(e), leaf), b = a != nullptr ? linear_rate(cdr(e), leaf) : nullptr;
        return b == nullptr ? nullptr : find(node_get_type(e), a, b);
      }
      case UMINUS: {
        node_ptr a = linear_rate(car(e), leaf);
        return a == nullptr ? nullptr : find(UMINUS, a, nullptr);
      }
      case TIMES: {
        if (is_number_node(car(e))) {
          node_ptr b = linear_rate(cdr(e), leaf);
          return b == nullptr ? nullptr : find(TIMES, car(e), b);
        }
        if (is_number_node(cdr(e))) {
          node_ptr a = linear_rate(car(e), leaf);
          return a == nullptr ? nullptr : find(TIMES, a, cdr(e));
        }
        return nullptr;
      }
      default: return nullptr;
    }
  }
  node_ptr derivative(ZelkComponent_ptr c, node_ptr d, const std::function<node_ptr(node_ptr)>& leaf)
  {
    node_ptr r = linear_rate(car(d), leaf);
    if (r == nullptr) refuse_formula(c, d, "the derivative of a value that is not a sum of variables times numbers");
    return r;
  }
  // Term n of a relation over derivatives over a timed step of length
  // `delta`.
  node_ptr over_timed_step(ZelkComponent_ptr c, node_ptr n, node_ptr delta)
  {
    const int k = node_get_type(n);
    if (is_der(k)) return derivative(c, n, [&](node_ptr v) { return find(MINUS, find(NEXT, v, nullptr), v); });
    auto still = [&](node_ptr t) {
      if (is_relation(t) || is_connective(t)) refuse_formula(c, t, "a Boolean term beside a derivative");
      if (!held(t, nullptr, {})) {
        refuse_formula(c, t,
                       "a value that moves with time beside a derivative (a rate bounded by a moving value is "
                       "no linear constraint over a timed step, and a reading at the step's ends only would "
                       "approximate it)");
      }
      return t;
    };
    if (!reads_der(n)) return find(TIMES, still(n), delta);
    switch (k) {
      case PLUS: case MINUS: return find(k, over_timed_step(c, car(n), delta), over_timed_step(c, cdr(n), delta));
      case UMINUS: return find(UMINUS, over_timed_step(c, car(n), delta), nullptr);
      case TIMES:
        if (reads_der(car(n)) && reads_der(cdr(n))) {
          refuse_formula(c, n, "a product of derivatives, which has no linear reading over a timed step (nor do "
                               "the checks read one)");
        }
        return reads_der(car(n)) ? find(TIMES, over_timed_step(c, car(n), delta), still(cdr(n)))
                                 : find(TIMES, still(car(n)), over_timed_step(c, cdr(n), delta));
      case CASE: case IFTHENELSE: {
        // A conditional rate: over a timed step a condition held while time
        // passes chooses one rate all along it.
        if (!is_conditional(n)) break;
        node_ptr condition = car(car(n));
        if (reads_der(condition) || !held(condition, nullptr, {})) {
          refuse_formula(c, n, "a conditional rate whose condition moves with time");
        }
        node_ptr rest = cdr(n);
        if (rest != nullptr && node_get_type(rest) != FAILURE) rest = over_timed_step(c, rest, delta);
        return find(k, find(COLON, condition, over_timed_step(c, cdr(car(n)), delta)), rest);
      }
      case DIVIDE:
        if (reads_der(cdr(n))) {
          refuse_formula(c, n, "a division by a derivative, which has no linear reading over a timed step (nor "
                               "do the checks read one)");
        }
        return find(DIVIDE, over_timed_step(c, car(n), delta), still(cdr(n)));
      default: break;
    }
    refuse_formula(c, n, "an operator over a derivative other than a sum, a difference, a negation, and a product "
                         "or a division by a value held while time passes");
  }
  // Relation e over derivatives at a state whose next step is discrete
  // where z holds.
  node_ptr rate_relation(ZelkComponent_ptr c, node_ptr e, node_ptr z)
  {
    if (!is_relation(e)) refuse_formula(c, e, "a derivative outside a relation between numbers");
    std::function<node_ptr(node_ptr)> discrete = [&](node_ptr n) -> node_ptr {
      if (n == nullptr || is_leaf_node(n) || !reads_der(n)) return n;
      if (is_der(node_get_type(n))) return derivative(c, n, [&](node_ptr v) { return rate_value(v); });
      return NodeMgr_new_lined_node(nodes_, node_get_type(n), discrete(car(n)), discrete(cdr(n)), node_get_lineno(n));
    };
    // Beside next() or an input the relation holds at discrete steps only,
    // over the rates and the values of the step.
    if (contains(e, [](int t) { return t == NEXT; }) || reads_main_input(e)) {
      if (!readable(discrete(e))) {
        refuse_formula(c, e, "which reads an event clock or a value inside a process beside a derivative");
      }
      return find(AND, z, discrete(e));
    }
    node_ptr delta = step_length();
    node_ptr timed = find(node_get_type(e), over_timed_step(c, car(e), delta), over_timed_step(c, cdr(e), delta));
    return find(OR, find(AND, z, discrete(e)), find(AND, find(NOT, z, nullptr), timed));
  }

  // Whether relation e reads an input variable of main (an event, or an
  // input of a behaviour): it then holds at discrete steps only, over the
  // values of the step.
  bool reads_main_input(node_ptr e)
  {
    if (e == nullptr || is_leaf_node(e)) return false;
    if (is_main_input(e)) return true;
    switch (node_get_type(e)) {
      case ATOM: case DOT: return false;
      case ARRAY: return reads_main_input(cdr(e));
      default: return reads_main_input(car(e)) || reads_main_input(cdr(e));
    }
  }
  // Whether every value of e is one a discrete step of the network shows:
  // held, moving with time (a variable of a process), or an input of main.
  bool readable(node_ptr e)
  {
    if (e == nullptr || is_leaf_node(e) || is_main_input(e)) return true;
    const int k = node_get_type(e);
    if (k == ATOM || k == DOT || k == ARRAY) {
      unreadable_ = false;
      held(e, nullptr, {});
      return !unreadable_;
    }
    if (is_der(k) || (k >= 7000 && k <= 7016)) return false;  // derivatives, event clocks
    return readable(car(e)) && readable(cdr(e));
  }
  // The relation e, which reads an input of main, at a state whose next
  // step is discrete where z holds.
  node_ptr input_relation(ZelkComponent_ptr c, node_ptr e, node_ptr z)
  {
    if (!readable(e)) {
      refuse_formula(c, e, "which reads a derivative, an event clock or a value inside a process");
    }
    return find(AND, z, e);
  }

  // A compassion pair (p, r), infinitely many p only with infinitely many
  // r, is read through a monitor w of main that, once set, stays set and
  // keeps p false: the justice condition w | r then holds exactly on the
  // runs on which p stops for ever (w set from then on) or r recurs. The
  // network has no compassion of its own. Over values that stay still while
  // time passes the monitor is a variable of main; otherwise it is a
  // tableau variable, which may change at every step, and the conditions
  // are read as those of moving tableaux.
  struct Compassion {
    ZelkComponent_ptr c;
    node_ptr q;
    node_ptr p, r;  // in main's names
  };
  std::vector<Compassion> compassion_;
  void compassion(const Compassion& k)
  {
    if (all_held(k.p) && all_held(k.r)) {
      HrcNode_ptr m = HRC_NODE(main_);
      node_ptr w = under(k.q, atom(("__compassion_" + std::to_string(compassion_count_++)).c_str()));
      HrcNode_add_state_variable(m, cons(w, find(BOOLEAN, nullptr, nullptr)));
      HrcNode_add_trans_expr(m, find(IMPLIES, w, find(NEXT, w, nullptr)));
      HrcNode_add_invar_expr(m, find(IMPLIES, w, find(NOT, k.p, nullptr)));
      fairness_.push_back(find(OR, w, k.r));
      return;
    }
    if (discrete_ == nullptr) discrete_ = atom("__discrete_step__");
    const Encoded p = encode(k.c, boolean_relations(k.c, expand(k.p))),
                  r = encode(k.c, boolean_relations(k.c, expand(k.r)));
    node_ptr w = fresh_bit();
    moving_trans_.push_back(find(IMPLIES, w, find(NEXT, w, nullptr)));
    moving_trans_.push_back(find(IMPLIES, w, find(NOT, p.e, nullptr)));
    fairness_.push_back(as_bit({find(OR, w, r.e), r.steps}));
  }

  void moving_tableau(ZelkComponent_ptr c, node_ptr f)
  {
    if (discrete_ == nullptr) discrete_ = atom("__discrete_step__");
    const Encoded top = encode(c, f);
    moving_init_.push_back(top.steps ? as_bit(top) : top.e);
  }
  node_ptr substitute(node_ptr e, node_ptr from, node_ptr to)
  {
    if (e == nullptr || is_leaf_node(e)) return e;
    if (e == from) return to;
    if (node_get_type(e) == ATOM) return e;
    return NodeMgr_new_lined_node(nodes_, node_get_type(e), substitute(car(e), from, to),
                                  substitute(cdr(e), from, to), node_get_lineno(e));
  }

  // The input variables of main (events, and inputs of behaviours).
  bool is_main_input(node_ptr e)
  {
    if (e == nullptr || (node_get_type(e) != ATOM && node_get_type(e) != DOT && node_get_type(e) != ARRAY)) {
      return false;
    }
    if (main_inputs_.empty()) {
      each(HrcNode_get_input_variables_iter(HRC_NODE(main_)), [&](node_ptr d) { main_inputs_.insert(norm(car(d))); });
    }
    return main_inputs_.count(norm(e)) > 0;
  }
  std::set<node_ptr> main_inputs_;
  ZelkComponent_ptr step_component_ = nullptr;  // of the constraint of every step being written
  // e with each event v read as z & v: it holds where the step from the
  // state is discrete only.
  node_ptr events_at(node_ptr e, node_ptr z)
  {
    if (e == nullptr || is_leaf_node(e)) return e;
    if (is_main_input(e)) return find(AND, z, e);
    if (!is_connective(e)) {
      if (reads_der(e)) return rate_relation(step_component_, e, z);
      return is_relation(e) && reads_main_input(e) ? find(AND, z, e) : e;
    }
    return NodeMgr_new_lined_node(nodes_, node_get_type(e), events_at(car(e), z), events_at(cdr(e), z),
                                  node_get_lineno(e));
  }

  // f with X g, next() and the relations over next values read at the
  // step from a state, z telling that the step is discrete.
  node_ptr over_next(node_ptr e, node_ptr z)
  {
    if (e == nullptr || is_leaf_node(e)) return e;
    if (is_connective(e)) {
      return NodeMgr_new_lined_node(nodes_, node_get_type(e), over_next(car(e), z), over_next(cdr(e), z),
                                    node_get_lineno(e));
    }
    if (node_get_type(e) == OP_NEXT) return find(AND, z, find(NEXT, car(e), nullptr));
    if (node_get_type(e) == NEXT || contains(e, [](int t) { return t == NEXT; })) {
      return reads_der(e) ? rate_relation(step_component_, e, z) : find(AND, z, e);
    }
    return events_at(e, z);
  }
  // f with Y g and Z g read at the step to a state (z telling that it is
  // discrete), its other values after that step.
  node_ptr over_previous(node_ptr e, node_ptr z)
  {
    if (e == nullptr || is_leaf_node(e)) return e;
    if (is_connective(e)) {
      return NodeMgr_new_lined_node(nodes_, node_get_type(e), over_previous(car(e), z), over_previous(cdr(e), z),
                                    node_get_lineno(e));
    }
    if (node_get_type(e) == OP_PREC) return find(AND, z, events_at(car(e), z));
    if (node_get_type(e) == OP_NOTPRECNOT) return find(OR, find(NOT, z, nullptr), events_at(car(e), z));
    return find(NEXT, e, nullptr);
  }
  // f at the first state: nothing before it.
  node_ptr at_start(node_ptr e)
  {
    if (e == nullptr || is_leaf_node(e)) return e;
    if (is_connective(e)) {
      return NodeMgr_new_lined_node(nodes_, node_get_type(e), at_start(car(e)), at_start(cdr(e)), node_get_lineno(e));
    }
    if (node_get_type(e) == OP_PREC) return find(FALSEEXP, nullptr, nullptr);
    if (node_get_type(e) == OP_NOTPRECNOT) return find(TRUEEXP, nullptr, nullptr);
    return e;
  }

  // The constraints of every step in main: a step is discrete where a
  // process with events takes none of time (all of them let time pass
  // together).
  void write_step_formulas()
  {
    if (step_formulas_.empty() && moving_init_.empty() && moving_trans_.empty() && time_point_ == nullptr) return;
    node_ptr process = nullptr;
    for (HrcNode_ptr child : children_of(HRC_NODE(main_))) {
      if (DravinHrcNode_get_event_var(DRAVIN_HRC_NODE(child)) != nullptr) process = norm(HrcNode_get_instance_name(child));
    }
    if (process == nullptr) {
      fail("Error: the network of the system implementation has no process with events, which a constraint over "
           "the next or previous step reads\n");
    }
    node_ptr timed = norm(dravin_utils_get_time_event_value(env_));
    node_ptr z = find(NOT, find(EQUAL, find(DOT, process, dravin_utils_get_event_symbol(env_)), timed), nullptr);
    HrcNode_ptr m = HRC_NODE(main_);
    for (const StepFormula& f : step_formulas_) {
      step_component_ = f.c;
      // (f over the present state is a TRANS too: an invariant of main is
      // read as one of the network's flows, which asks for a convex one.)
      if (!f.past) {
        HrcNode_add_trans_expr(m, over_next(f.body, z));
      } else {
        HrcNode_add_init_expr(m, at_start(f.body));
        HrcNode_add_trans_expr(m, over_previous(f.body, z));
      }
    }
    HrcNode_add_constants(m, cons(timed, nullptr));
    for (node_ptr e : moving_init_) HrcNode_add_init_expr(m, substitute(e, discrete_, z));
    for (node_ptr e : moving_trans_) HrcNode_add_trans_expr(m, substitute(e, discrete_, z));
    if (time_point_ == nullptr) return;
    // The network starts at a point; a discrete step goes from a point to a
    // point, a timed step from a point to an interval or back (a timed step
    // of no length is then no step of a run: it cannot change the time
    // point).
    node_ptr t = time_point_, d = find(NOT, z, nullptr);
    auto nx = [&](node_ptr e) { return find(NEXT, e, nullptr); };
    HrcNode_add_init_expr(m, t);
    HrcNode_add_trans_expr(m, find(IMPLIES, z, find(AND, t, nx(t))));
    HrcNode_add_trans_expr(m, find(IMPLIES, d, find(IFF, nx(t), find(NOT, t, nullptr))));
    // A relation that holds over an interval holds at the points that bound
    // it; one that is below (above) over an interval is at most (least) at
    // the point that ends it.
    for (const auto& [l, r] : continuity_) {
      node_ptr eq = find(EQUAL, l, r);
      HrcNode_add_trans_expr(m, find(IMPLIES, find(AND, find(NOT, t, nullptr), d), find(IMPLIES, eq, nx(eq))));
      HrcNode_add_trans_expr(m, find(IMPLIES, find(AND, t, d), find(IMPLIES, nx(eq), eq)));
      HrcNode_add_trans_expr(m, find(IMPLIES, d, find(AND, find(IMPLIES, find(LT, l, r), nx(find(LE, l, r))),
                                                    find(IMPLIES, find(GT, l, r), nx(find(GE, l, r))))));
    }
  }

  // Whether the value of expression e (in the names of module m, main when
  // m is null; `actuals` the values of m's formal parameters) stays still
  // while time passes: it reads discrete variables of main or discrete
  // variables of a process only, directly or through defines.
  // A value that is not held and is not a variable of continuous type
  // either (an input variable, which changes at every step, a derivative,
  // an event clock, or a symbol deeper in a process) sets `unreadable_`.
  bool unreadable_ = false;
  bool unreadable()
  {
    unreadable_ = true;
    return false;
  }
  bool held(node_ptr e, HrcNode_ptr m, const std::map<node_ptr, node_ptr>& actuals, int depth = 0)
  {
    if (e == nullptr || is_leaf_node(e)) return true;
    if (depth > 1000) return unreadable();
    switch (node_get_type(e)) {
      case ATOM: case DOT: case ARRAY: {
        node_ptr n = norm(e);
        if (node_get_type(e) == ARRAY && !is_leaf_node(cdr(e))) {
          return held(car(e), m, actuals, depth + 1) && held(cdr(e), m, actuals, depth + 1);
        }
        HrcNode_ptr module = m != nullptr ? m : HRC_NODE(main_);
        if (m != nullptr) {
          auto a = actuals.find(n);
          if (a != actuals.end()) return held(a->second, nullptr, {}, depth + 1);
          // An element of a parameter: that element of the actual.
          a = node_get_type(e) == ARRAY ? actuals.find(norm(head_name(e))) : actuals.end();
          if (a != actuals.end()) return held(with_head(e, a->second), nullptr, {}, depth + 1);
        }
        for (Oiter it = HrcNode_get_defines_iter(module); !Oiter_is_end(it); it = Oiter_next(it)) {
          auto d = (node_ptr)Oiter_element(it);
          if (norm(car(d)) == n) return held(cdr(d), m, actuals, depth + 1);
        }
        auto declared = [&](Oiter it, bool& continuous) {
          for (; !Oiter_is_end(it); it = Oiter_next(it)) {
            auto d = (node_ptr)Oiter_element(it);
            if (norm(car(d)) != n && norm(car(d)) != norm(head_name(e))) continue;
            node_ptr t = cdr(d);
            while (t != nullptr && node_get_type(t) == ARRAY_TYPE) t = cdr(t);
            continuous = t != nullptr && node_get_type(t) == CONTINUOUS;
            return true;
          }
          return false;
        };
        bool continuous = false;
        if (declared(HrcNode_get_state_variables_iter(module), continuous) ||
            declared(HrcNode_get_frozen_variables_iter(module), continuous)) {
          return !continuous;
        }
        if (declared(HrcNode_get_input_variables_iter(module), continuous)) return unreadable();
        node_ptr h = head_name(e);
        if (m == nullptr && node_get_type(h) == DOT) {
          // A symbol of a process (or an element of one): its module, the
          // process's actuals.
          for (HrcNode_ptr child : children_of(HRC_NODE(main_))) {
            if (norm(HrcNode_get_instance_name(child)) != norm(car(h))) continue;
            std::map<node_ptr, node_ptr> values;
            Oiter f = HrcNode_get_formal_parameters_iter(child);
            Oiter a = HrcNode_get_actual_parameters_iter(child);
            for (; !Oiter_is_end(f) && !Oiter_is_end(a); f = Oiter_next(f), a = Oiter_next(a)) {
              values[norm(car((node_ptr)Oiter_element(f)))] = car((node_ptr)Oiter_element(a));
            }
            return held(h == e ? cdr(e) : with_head(e, cdr(h)), child, values, depth + 1);
          }
          if (env_module_ != nullptr && norm(car(h)) == env_instance_) return false;
        }
        // An array shown element by element: every element.
        bool elements = false, all_held = true;
        for (Oiter it = HrcNode_get_defines_iter(module); !Oiter_is_end(it); it = Oiter_next(it)) {
          auto d = (node_ptr)Oiter_element(it);
          if (node_get_type(car(d)) != ARRAY || norm(head_name(car(d))) != n) continue;
          elements = true;
          all_held = all_held && held(cdr(d), m, actuals, depth + 1);
        }
        if (elements) return all_held;
        // A name declared nowhere is a constant (the compiler refuses any
        // other); a dotted one is a symbol deeper in a process, which is not
        // looked into.
        if (node_get_type(e) == ATOM && (m != nullptr || !is_process_name(n))) return true;
        return unreadable();
      }
      case DRAVIN_DER: return unreadable();
      default:
        // The HRELTL range (derivatives, event clocks): values of time.
        if (node_get_type(e) >= 7000 && node_get_type(e) <= 7016) return unreadable();
        return held(car(e), m, actuals, depth + 1) && held(cdr(e), m, actuals, depth + 1);
    }
  }
  static node_ptr head_name(node_ptr e)
  {
    while (e != nullptr && node_get_type(e) == ARRAY) e = car(e);
    return e;
  }
  // The element e (an element, or an element of one) of another array.
  node_ptr with_head(node_ptr e, node_ptr array)
  {
    if (e == nullptr || node_get_type(e) != ARRAY) return array;
    return find(ARRAY, with_head(car(e), array), cdr(e));
  }
  static std::vector<HrcNode_ptr> children_of(HrcNode_ptr n)
  {
    std::vector<HrcNode_ptr> v;
    SLIST_FOREACH(HrcNode_get_child_hrc_nodes(n), it) v.push_back(HRC_NODE(Siter_element(it)));
    return v;
  }
  bool is_process_name(node_ptr n)
  {
    for (HrcNode_ptr child : children_of(HRC_NODE(main_))) {
      if (norm(HrcNode_get_instance_name(child)) == n) return true;
    }
    return false;
  }

  // The tableau of `formula` over the symbols of composite c, written under
  // q: its variables and constraints in main, where they follow every step
  // of the network, its fairness conditions on the extra process.
  void tableau(ZelkComponent_ptr c, node_ptr q, node_ptr formula)
  {
    const char* layer = "zelk2hrc_formula2smv";
    SymbTable_ptr st = SymbTable_copy(ZelkComponent_get_symb_table(c), nullptr);
    DravinHrcNode_ptr symbols = DravinHrcNode_create(env_);
    HrcNode_ptr b = HRC_NODE(symbols);
    formula = plain(formula);
    FlatHierarchy_ptr fh = ZelkLtl2Smv_ltl2smv(env_, st, layer, formula, nullptr);
    if (SymbTable_get_layer(st, layer) != nullptr) ZelkSymbTable_add_symbols_to_hrc(st, layer, b);
    for (node_ptr l = FlatHierarchy_get_compassion(fh); l != nullptr; l = cdr(l)) {
      HrcNode_add_compassion_expr(b, cons(plain(car(car(l))), plain(cdr(car(l)))));
    }
    {
      auto add_single = [&](node_ptr e, void (*add)(HrcNode_ptr, node_ptr)) {
        while (e != nullptr && node_get_type(e) == AND && (car(e) == nullptr || cdr(e) == nullptr)) {
          e = car(e) != nullptr ? car(e) : cdr(e);
        }
        if (e != nullptr) add(b, plain(e));
      };
      add_single(FlatHierarchy_get_init(fh), HrcNode_add_init_expr);
      add_single(FlatHierarchy_get_invar(fh), HrcNode_add_invar_expr);
      add_single(FlatHierarchy_get_trans(fh), HrcNode_add_trans_expr);
      for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) {
        HrcNode_add_justice_expr(b, plain(car(l)));
      }
    }
    FlatHierarchy_destroy(fh);
    SymbTable_destroy(st);
    // The tableau's own symbols are not the component's: they are put
    // under q as its symbols are.
    behaviour(c, q, HRC_NODE(symbols));
    DravinHrcNode_destroy_recur(symbols);
  }

  // Component c at path q (null: the system), its inputs already declared
  // by its parent.
  void component(ZelkComponent_ptr c, node_ptr q, const std::map<node_ptr, node_ptr>& bound)
  {
    if (ZelkComponent_is_leaf(c)) {
      leaf(c, q, bound);
      return;
    }
    const std::string cname = text(ZelkComponent_get_name(c));
    ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env_, ENV_EXPR_MANAGER);
    // Connections to sub inputs drive them (the sub's inputs become defines
    // of their actuals), connections to outputs define them; the others, and
    // those of temporal expressions, are kept as constraints G(L = R).
    std::map<node_ptr, Drive> outputs;                       // output -> driver
    std::map<node_ptr, std::map<node_ptr, Drive>> actuals;  // instance -> input -> driver
    node_ptr kept = nullptr;
    Olist_ptr connections = ZelkComponent_get_connection_list(c);
    for (Oiter it = Olist_first(connections); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto conn = (node_ptr)Oiter_element(it);
      node_ptr L = car(conn), R = cdr(conn);
      node_ptr pl = plain(L);
      // An element whose index evaluates to a number is that element.
      if (node_get_type(pl) == ARRAY && !is_leaf_node(cdr(pl))) {
        const std::optional<long long> k = evaluate(c, cdr(pl));
        if (k.has_value()) pl = find(ARRAY, car(pl), number(*k));
      }
      const bool temporal = ZelkNode_expr_contains_temporal_op(R) || ZelkNode_expr_contains_next_op(R);
      node_ptr base = node_get_type(pl) == ARRAY ? car(pl) : pl;
      Drive* d = nullptr;
      if (!temporal && node_get_type(base) == DOT && ZelkSpec_is_input_port(spec_, c, pl)) {
        d = &actuals[norm(car(base))][norm(cdr(base))];
      } else if (!temporal && node_get_type(base) == ATOM && ZelkSpec_is_output_port(spec_, c, pl)) {
        d = &outputs[norm(base)];
      }
      if (d == nullptr) {
        // A temporal right side is a formula: L is tied to it by iff, so
        // that the tableau reads its operators.
        const bool formula = ZelkNode_expr_contains_temporal_op(R);
        node_ptr g = find(OP_GLOBAL, find(formula ? IFF : EQUAL, L, R), nullptr);
        kept = kept == nullptr ? g : find(AND, g, kept);
        continue;
      }
      node_ptr actual = contextualize(c, q, plain(R));
      if (base != pl) {
        d->elements[integer(c, cdr(pl), "the connection of " + text(pl))] = actual;
      } else {
        d->whole = actual;
      }
    }
    for_interface(c, [&](node_ptr s) {
      node_ptr name = norm(plain(s));
      if (ZelkComponent_is_symbol_define(c, s)) {
        add_define(under(q, name), contextualize(c, q, plain(ZelkComponent_get_define_body(c, s))));
        return;
      }
      if (ZelkComponent_is_input_symbol(c, s)) return;
      auto it = outputs.find(name);
      if (it == outputs.end()) {
        declare_free(under(q, name), type_node(c, s), is_continuous(c, s), ZelkComponent_is_symbol_parameter(c, s),
                     ZelkEvent_is_symbol_event(c, s));
      } else if (is_array(c, s)) {
        add_define(under(q, name), array_value(c, s, it->second, prefixed("_", q, name)));
      } else if (it->second.whole != nullptr) {
        add_define(under(q, name), it->second.whole);
      }
    });
    // Definitions of the refinement.
    {
      ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(c, ZELK_ITER_REFINEMENT, ZELK_KIND_DEFINE);
      for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
        node_ptr s = ZelkCompSymbIter_element(it);
        if (!ZelkComponent_is_symbol_define(c, s)) continue;
        add_define(under(q, norm(plain(s))), contextualize(c, q, plain(ZelkComponent_get_define_body(c, s))));
      }
      ZelkCompSymbIter_destroy(it);
    }
    if (ZelkComponent_has_behaviour(c)) behaviour(c, q, ZelkComponent_get_behaviour(c));
    // The kept connections and the constraint: one tableau, so that their
    // symbols do not meet.
    node_ptr constraint = ZelkComponent_get_constraint(c);
    if (constraint != nullptr && !ExprMgr_is_true(exprs, constraint)) {
      kept = kept == nullptr ? constraint : find(AND, kept, constraint);
    }
    if (kept != nullptr) {
      // Conjuncts that read the next or the previous step are written as
      // constraints of every step; the others share one tableau.
      node_ptr rest = nullptr;
      bool moved = false;
      for (node_ptr k : conjuncts(kept)) {
        if (reads_steps(k) || reads_event(c, k)) {
          step_formula(c, q, k);
          moved = true;
          continue;
        }
        rest = rest == nullptr ? k : find(AND, rest, k);
      }
      if (!moved) rest = kept;
      if (rest != nullptr) tableaux_.push_back({c, q, rest});
    }
    add_properties(c, q, main_);
    Olist_ptr subs = ZelkComponent_get_sub_list(c);
    for (Oiter it = Olist_first(subs); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto sub = (node_ptr)Oiter_element(it);
      node_ptr inst = norm(car(sub));
      ZelkComponent_ptr t = ZelkSpec_get_subcomponent(spec_, c, car(sub));
      node_ptr p = under(q, inst);
      // The drivers as values: a port array reads its elements.
      std::map<node_ptr, node_ptr> bound_here;
      for (const auto& [f, d] : actuals[inst]) {
        if (is_array(t, f)) {
          bound_here[f] = array_value(t, f, d, prefixed("_", p, f));
        } else if (d.whole != nullptr) {
          bound_here[f] = d.whole;
        }
      }
      // A leaf without model is a process of that name: its inputs are its
      // parameters, given the actuals directly.
      const bool leaf = ZelkComponent_is_leaf(t);
      const bool model = leaf && impl_file(t) != nullptr;
      if (!leaf || model) declare_inputs(t, p, bound_here, model);
      component(t, p, bound_here);
    }
    (void)bound;
  }

  // The implementation file of leaf t, or null; read once per type.
  const char* impl_file(ZelkComponent_ptr t)
  {
    node_ptr name = norm(ZelkComponent_get_name(t));
    auto it = files_.find(name);
    if (it != files_.end()) return it->second.empty() ? nullptr : it->second.c_str();
    std::string file;
    if (impls_ != nullptr) {
      auto s = (string_ptr)remove_assoc(impls_, ZelkComponent_get_name(t));
      if (s != nullptr) file = UStringMgr_get_string_text(s);
    }
    files_[name] = file;
    return file.empty() ? nullptr : files_[name].c_str();
  }

  void leaf(ZelkComponent_ptr t, node_ptr p, const std::map<node_ptr, node_ptr>& bound)
  {
    const char* file = impl_file(t);
    if (file == nullptr) {
      component_process(t, p, bound);
      return;
    }
    // An SMV model is read as one of the hybrid language (which extends
    // it): its instances are discrete processes, whose steps take no time
    // and whose state is kept while time passes.
    model_processes(t, p, bound, file);
  }

  // A leaf without implementation: one process of its component module,
  // its inputs passed as parameters (an input that nothing drives gets a
  // free symbol _p.f), its outputs free variables.
  void component_process(ZelkComponent_ptr t, node_ptr p, const std::map<node_ptr, node_ptr>& bound)
  {
    const std::string key = text(ZelkComponent_get_name(t));
    DravinHrcNode_ptr proto = nullptr;
    auto cached = component_modules_.find(key);
    if (cached == component_modules_.end()) {
      proto = DravinHrcNode_create(env_);
      HrcNode_ptr m = HRC_NODE(proto);
      HrcNode_set_name(m, module_name("", ZelkComponent_get_name(t), key));
      for_interface(t, [&](node_ptr s) {
        node_ptr name = norm(plain(s));
        if (ZelkComponent_is_symbol_define(t, s)) {
          HrcNode_add_define(m, cons(name, plain(ZelkComponent_get_define_body(t, s))));
        } else if (ZelkComponent_is_input_symbol(t, s)) {
          HrcNode_add_formal_parameter(m, cons(name, nullptr));
        } else if (ZelkEvent_is_symbol_event(t, s)) {
          HrcNode_add_input_variable(m, cons(name, find(BOOLEAN, nullptr, nullptr)));
        } else if (ZelkComponent_is_symbol_parameter(t, s)) {
          HrcNode_add_frozen_variable(m, cons(name, type_node(t, s)));
        } else if (continuous_elements(type_node(t, s))) {
          for_elements(name, type_node(t, s),
                       [&](node_ptr e, node_ptr type) { HrcNode_add_state_variable(m, cons(e, type)); });
        } else {
          HrcNode_add_state_variable(m, cons(name, type_node(t, s)));
        }
      });
      add_properties(t, nullptr, proto);
      component_modules_[key] = proto;
      leaf_models_.emplace_back(ZelkComponent_get_name(t), proto);
    } else {
      proto = cached->second;
    }
    HrcNode_ptr child = HrcNode_recursive_copy(HRC_NODE(proto));
    HrcNode_set_instance_name(child, p != nullptr ? p : atom(key.c_str()));
    Olist_ptr actuals = Olist_create();
    for (Oiter it = HrcNode_get_formal_parameters_iter(child); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr f = car((node_ptr)Oiter_element(it));
      auto b = bound.find(norm(f));
      if (b != bound.end()) {
        node_ptr actual = b->second;
        if (is_array_value(actual)) {
          // An array is passed by the name of its define in main.
          node_ptr name = prefixed("__", p != nullptr ? p : ZelkComponent_get_name(t), f);
          add_define(name, actual);
          actual = name;
        }
        Olist_append(actuals, cons(actual, nullptr));
        continue;
      }
      node_ptr s = ZelkComponent_resolve(t, f);
      node_ptr dangling = find(DOT, atom(("_" + text(p != nullptr ? p : ZelkComponent_get_name(t))).c_str()), f);
      if (p == nullptr) {
        dangling = f;  // the system's own inputs, declared in main
      } else {
        declare_free(dangling, type_node(t, s), is_continuous(t, s), ZelkComponent_is_symbol_parameter(t, s),
                     ZelkEvent_is_symbol_event(t, s));
      }
      Olist_append(actuals, cons(dangling, nullptr));
    }
    HrcNode_replace_actual_parameters(child, actuals);
    HrcNode_link_nodes(HRC_NODE(main_), child);
    // It steps at every discrete step of the system, on an event of its
    // own: its free outputs may change at each.
    node_ptr process = norm(HrcNode_get_instance_name(child));
    own_event_.insert(process);
    leaves_.push_back(Leaf{{process}, {}, {}});
    // The system itself: its ports are shown in main.
    if (p == nullptr) {
      node_ptr instance = HrcNode_get_instance_name(child);
      for_interface(t, [&](node_ptr s) {
        if (ZelkComponent_is_input_symbol(t, s) || ZelkComponent_is_symbol_define(t, s)) return;
        node_ptr name = norm(plain(s));
        if (continuous_elements(type_node(t, s))) {
          for_elements(name, type_node(t, s), [&](node_ptr e, node_ptr) {
            HrcNode_add_define(HRC_NODE(main_), cons(e, find(DOT, instance, e)));
          });
          return;
        }
        HrcNode_add_define(HRC_NODE(main_), cons(name, find(DOT, instance, name)));
      });
    }
  }

  // The hierarchy of a leaf's hybrid-language model (its main module as
  // root), read once per component type after its interface is checked.
  DravinHrcNode_ptr read_model(ZelkComponent_ptr t, const char* file)
  {
    const std::string key = text(ZelkComponent_get_name(t));
    auto cached = model_roots_.find(key);
    if (cached != model_roots_.end()) return cached->second;
    ZelkImplementation_check_lumo_interface(t, file);
    // Errors of the model, in its reading and its hierarchy, name its file.
    ZelkInputFileScope named(env_, file);
    node_ptr tree = nullptr;
    if (DravinParser_ReadLumoFromFile(env_, file, &tree) != 0 || tree == nullptr) {
      fail(std::string("Error: the implementation file ") + file + " could not be read\n");
    }
    DravinCompiler_ptr compiler = DravinCompiler_create(env_, false, tree);
    DravinHrcNode_ptr root = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env_), [&] {
      DravinCompiler_construct_hierarchy(compiler);
      root = DRAVIN_HRC_NODE(HrcNode_recursive_copy(HRC_NODE(DravinCompiler_get_hrc_node(compiler))));
    });
    DravinCompiler_destroy(compiler);
    if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env_), 1);
    HrcNode_set_symbol_table(HRC_NODE(root), nullptr);
    leaf_models_.emplace_back(ZelkComponent_get_name(t), root);
    model_roots_[key] = root;
    return root;
  }

  template <typename F>
  static void each(Oiter it, F f)
  {
    for (; !Oiter_is_end(it); it = Oiter_next(it)) f((node_ptr)Oiter_element(it));
  }

  void rename_modules(HrcNode_ptr n, const std::string& file, const std::string& prefix)
  {
    HrcNode_set_name(n, module_name(file, HrcNode_get_name(n), prefix));
    SLIST_FOREACH(HrcNode_get_child_hrc_nodes(n), it) rename_modules(HRC_NODE(Siter_element(it)), file, prefix);
  }

  // A leaf implemented by a hybrid-language model: its main merged into the
  // system's main under p, its processes the processes p.c of the network.
  void model_processes(ZelkComponent_ptr t, node_ptr p, const std::map<node_ptr, node_ptr>& bound, const char* file)
  {
    DravinHrcNode_ptr root = read_model(t, file);
    HrcNode_ptr r = HRC_NODE(root);
    HrcNode_ptr m = HRC_NODE(main_);
    const std::string tname = text(ZelkComponent_get_name(t));
    std::set<node_ptr> scope;
    auto declare_scope = [&](node_ptr decl) { scope.insert(norm(head_atom(car(decl)))); };
    each(HrcNode_get_state_variables_iter(r), declare_scope);
    each(HrcNode_get_input_variables_iter(r), declare_scope);
    each(HrcNode_get_frozen_variables_iter(r), declare_scope);
    each(HrcNode_get_frozen_functions_iter(r), declare_scope);
    each(HrcNode_get_defines_iter(r), declare_scope);
    each(HrcNode_get_array_defines_iter(r), declare_scope);
    SLIST_FOREACH(HrcNode_get_child_hrc_nodes(r), it)
    {
      scope.insert(norm(head_atom(HrcNode_get_instance_name(HRC_NODE(Siter_element(it))))));
    }
    // The component's discrete inputs are declared by the parent (the
    // model's variables of those names give way); its continuous inputs are
    // the model's defines of process variables, tied to their actuals.
    std::set<node_ptr> inputs;
    std::vector<std::pair<node_ptr, node_ptr>> continuous_inputs;  // input, actual
    for_interface(t, [&](node_ptr s) {
      if (!ZelkComponent_is_input_symbol(t, s) || ZelkComponent_is_symbol_define(t, s)) return;
      node_ptr f = norm(plain(s));
      if (!holds_continuous(t, s)) {
        inputs.insert(f);
        return;
      }
      auto it = bound.find(f);
      if (it != bound.end()) continuous_inputs.emplace_back(f, it->second);
    });
    auto rn = [&](node_ptr e) { return rename(scope, p, e); };
    auto vars = [&](Oiter it, void (*add)(HrcNode_ptr, node_ptr)) {
      each(it, [&](node_ptr decl) {
        if (inputs.count(norm(car(decl))) > 0) return;
        add(m, cons(rn(car(decl)), cdr(decl)));
      });
    };
    vars(HrcNode_get_state_variables_iter(r), HrcNode_add_state_variable);
    vars(HrcNode_get_input_variables_iter(r), HrcNode_add_input_variable);
    vars(HrcNode_get_frozen_variables_iter(r), HrcNode_add_frozen_variable);
    vars(HrcNode_get_frozen_functions_iter(r), HrcNode_add_frozen_function);
    each(HrcNode_get_defines_iter(r), [&](node_ptr d) { HrcNode_add_define(m, cons(rn(car(d)), rn(cdr(d)))); });
    each(HrcNode_get_array_defines_iter(r),
         [&](node_ptr d) { HrcNode_add_array_define(m, cons(rn(car(d)), rn(cdr(d)))); });
    node_ptr constants = nullptr;
    each(HrcNode_get_constants_iter(r), [&](node_ptr k) { constants = cons(k, constants); });
    if (constants != nullptr) HrcNode_add_constants(m, constants);
    for (const auto& [f, actual] : continuous_inputs) {
      if (!is_array_value(actual)) {
        HrcNode_add_invar_expr(m, find(EQUAL, under(p, f), actual));
        continue;
      }
      // An array of continuous elements: each element tied to its actual.
      int k = NODE_TO_INT(car(cdr(actual)));
      for (node_ptr l = car(actual); l != nullptr; l = cdr(l), ++k) {
        HrcNode_add_invar_expr(m, find(EQUAL, find(ARRAY, under(p, f), number(k)), car(l)));
      }
    }
    each(HrcNode_get_init_exprs_iter(r), [&](node_ptr e) { HrcNode_add_init_expr(m, rn(e)); });
    each(HrcNode_get_invar_exprs_iter(r), [&](node_ptr e) { HrcNode_add_invar_expr(m, rn(e)); });
    each(HrcNode_get_trans_exprs_iter(r), [&](node_ptr e) { HrcNode_add_trans_expr(m, rn(e)); });
    each(HrcNode_get_justice_exprs_iter(r), [&](node_ptr e) { HrcNode_add_justice_expr(m, rn(e)); });
    each(HrcNode_get_compassion_exprs_iter(r),
         [&](node_ptr e) { HrcNode_add_compassion_expr(m, cons(rn(car(e)), rn(cdr(e)))); });
    // Assignments to an input the parent drives become constraints on it.
    auto assigns = [&](Oiter it, void (*add)(HrcNode_ptr, node_ptr), int kind) {
      each(it, [&](node_ptr a) {
        node_ptr lhs = car(a);
        if (inputs.count(norm(head_atom(lhs))) == 0) {
          add(m, cons(rn(lhs), rn(cdr(a))));
          return;
        }
        node_ptr l = rn(lhs);
        node_ptr r2 = rn(cdr(a));
        if (kind == INIT) HrcNode_add_init_expr(m, find(EQUAL, l, r2));
        if (kind == INVAR) HrcNode_add_invar_expr(m, find(EQUAL, l, r2));
        if (kind == TRANS) HrcNode_add_trans_expr(m, find(EQUAL, find(NEXT, l, nullptr), r2));
      });
    };
    assigns(HrcNode_get_init_assign_exprs_iter(r), HrcNode_add_init_assign_expr, INIT);
    assigns(HrcNode_get_invar_assign_exprs_iter(r), HrcNode_add_invar_assign_expr, INVAR);
    assigns(HrcNode_get_next_assign_exprs_iter(r), HrcNode_add_next_assign_expr, TRANS);
    // Synchronisations name processes of the model; their conditions and
    // guards read the processes' own symbols, except a single condition,
    // which reads main's.
    Leaf leaf;
    each(DravinHrcNode_get_sync_exprs_iter(root), [&](node_ptr s) {
      node_ptr procs = cons(rn(car(car(s))), rn(cdr(car(s))));
      node_ptr second = cdr(s);
      node_ptr cond = cdr(second);
      if (cond != nullptr && node_get_type(cond) == DRAVIN_CONDITION && node_get_type(car(cond)) != CONS) {
        cond = NodeMgr_new_lined_node(nodes_, DRAVIN_CONDITION, rn(car(cond)), nullptr, node_get_lineno(cond));
      }
      second = NodeMgr_new_lined_node(nodes_, node_get_type(second), car(second), cond, node_get_lineno(second));
      node_ptr sync = NodeMgr_new_lined_node(nodes_, node_get_type(s), procs, second, node_get_lineno(s));
      DravinHrcNode_add_sync_expr(main_, sync);
      leaf.syncs.push_back(sync);
    });
    // The processes, in declaration order.
    std::vector<HrcNode_ptr> children;
    SLIST_FOREACH(HrcNode_get_child_hrc_nodes(r), it) children.push_back(HRC_NODE(Siter_element(it)));
    // The processes of a leaf's model (a hybrid-language model, whatever
    // its file is called) step one at a time, except on their
    // synchronisations; the one process of such a model that declares no
    // events gets an event of its own, as it is the whole leaf.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      HrcNode_ptr child = HrcNode_recursive_copy(*it);
      rename_modules(child, file, tname);
      HrcNode_set_instance_name(child, rn(HrcNode_get_instance_name(*it)));
      node_ptr name = norm(HrcNode_get_instance_name(child));
      const bool eventless = DravinHrcNode_get_event_var(DRAVIN_HRC_NODE(*it)) == nullptr;
      if (eventless && children.size() == 1) own_event_.insert(name);
      leaf.interleaved.push_back(name);
      Olist_ptr actuals = Olist_create();
      each(HrcNode_get_actual_parameters_iter(*it), [&](node_ptr a) { Olist_append(actuals, cons(rn(car(a)), cdr(a))); });
      HrcNode_replace_actual_parameters(child, actuals);
      HrcNode_link_nodes(m, child);
    }
    leaves_.push_back(std::move(leaf));
  }

  /* ------------------------------------------------------ leaf steps */
  // Every leaf is one machine that takes a step at every discrete step of
  // the system, as the leaves of a system do in discrete time: the
  // processes of an SMV model or of a leaf without model each step (one
  // without events on an event of its own), those of a hybrid-language
  // model step one at a time or together on their synchronisations, as the
  // leaf's own model lets them, and at least one of them steps. The extra
  // process steps freely.
  //
  // The network lets every process step beside every other: a hub process
  // per event position r, which never steps on its event, is weakly
  // synchronised with the r-th event (modulo their number) of every
  // process, so that every event of one process is paired with some event
  // of each other (the synchronisations close transitively), and pairing
  // keeps processes from stepping only one at a time. The guards are FALSE:
  // a process that takes the event only makes the hub stutter. The
  // synchronisations' condition then says how the leaves step, over the
  // processes' events: each leaf's processes as its own network pairs them
  // (one that steps on an event that its own synchronisations do not pair
  // with another process makes that process stutter), and at least one
  // process of every leaf steps. The invariant of a process that stutters
  // is not read at that step, as in discrete time, but it holds again when
  // time passes.
  void step_leaves_together()
  {
    std::map<node_ptr, HrcNode_ptr> processes;
    std::vector<node_ptr> order;  // declaration order
    {
      std::vector<HrcNode_ptr> all = children_of(HRC_NODE(main_));
      for (auto it = all.rbegin(); it != all.rend(); ++it) {
        node_ptr name = norm(HrcNode_get_instance_name(*it));
        processes[name] = *it;
        order.push_back(name);
      }
    }
    node_ptr own = norm(dravin_utils_get_not_time_event_value(env_));
    node_ptr stutter = norm(dravin_utils_get_stutter_event_value(env_));
    node_ptr symbol = dravin_utils_get_event_symbol(env_);
    std::map<node_ptr, int> unit;  // process -> its leaf (the extra process one of its own)
    for (size_t k = 0; k < leaves_.size(); ++k) {
      for (node_ptr p : leaves_[k].synchronous) unit[p] = (int)k;
      for (node_ptr p : leaves_[k].interleaved) unit[p] = (int)k;
    }
    if (processes.count(env_instance_) > 0) {
      own_event_.insert(env_instance_);
      unit[env_instance_] = (int)leaves_.size();
    }
    for (node_ptr p : own_event_) {
      auto it = processes.find(p);
      if (it == processes.end()) continue;
      DravinHrcNode_replace_event_var(DRAVIN_HRC_NODE(it->second),
                                      NodeMgr_new_lined_node(nodes_, DRAVIN_EVENT, cons(own, nullptr), nullptr, 0));
    }
    auto events = [&](node_ptr p) {
      std::vector<node_ptr> v;
      node_ptr declared = DravinHrcNode_get_event_var(DRAVIN_HRC_NODE(processes.at(p)));
      for (node_ptr l = declared != nullptr ? car(declared) : nullptr; l != nullptr; l = cdr(l)) {
        v.push_back(norm(car(l)));
      }
      return v;
    };
    auto event_of = [&](node_ptr p) { return find(DOT, p, symbol); };
    auto is = [&](node_ptr p, node_ptr e) { return find(EQUAL, event_of(p), e); };
    auto any = [&](const std::vector<node_ptr>& terms) {
      node_ptr r = nullptr;
      for (node_ptr t : terms) r = r == nullptr ? t : find(OR, r, t);
      return r;
    };
    // Whether the processes of several leaves have events to take.
    std::set<int> stepping;
    size_t positions = 0;
    for (node_ptr p : order) {
      const size_t n = events(p).size();
      if (n > 0 && unit.count(p) > 0) stepping.insert(unit[p]);
      positions = std::max(positions, n);
    }
    if (stepping.size() < 2) return;
    std::vector<node_ptr> steps;  // the constraints of every discrete step
    // The variables of a moving tableau change at discrete steps of the
    // extra process: it takes every one.
    if ((moving_bits_ > 0 || !rates_.empty()) && processes.count(env_instance_) > 0) steps.push_back(find(NOT, is(env_instance_, stutter), nullptr));
    for (const Leaf& leaf : leaves_) {
      for (node_ptr p : leaf.synchronous) {
        if (!events(p).empty()) steps.push_back(find(NOT, is(p, stutter), nullptr));
      }
      std::vector<node_ptr> moving;
      for (node_ptr p : leaf.interleaved) {
        if (!events(p).empty()) moving.push_back(p);
      }
      if (moving.empty()) continue;
      std::vector<node_ptr> moves;
      for (node_ptr p : moving) moves.push_back(find(NOT, is(p, stutter), nullptr));
      steps.push_back(any(moves));
      if (moving.size() < 2) continue;
      Olist_ptr syncs = Olist_create();
      Olist_ptr names = Olist_create();
      for (node_ptr s : leaf.syncs) Olist_append(syncs, s);
      for (node_ptr p : leaf.synchronous) Olist_append(names, p);
      for (node_ptr p : leaf.interleaved) Olist_append(names, p);
      DravinNetworkMatrix_ptr matrix = DravinNetworkMatrix_create(env_, syncs, names);
      for (node_ptr p : moving) {
        std::vector<node_ptr> apart;
        for (node_ptr q : moving) {
          if (q == p) continue;
          for (node_ptr x : events(q)) {
            if (DravinNetworkMatrix_lookup_shared_event(matrix, q, x, p) == nullptr) apart.push_back(is(q, x));
          }
        }
        if (!apart.empty()) steps.push_back(find(IMPLIES, any(apart), is(p, stutter)));
      }
      DravinNetworkMatrix_destroy(matrix);
      Olist_destroy(syncs);
      Olist_destroy(names);
    }
    // The hubs. Every discrete step moves some process on an event, and
    // every event of every process is synchronised with a hub: main's
    // constraints are the condition of those synchronisations, which the
    // network's states read (not a constraint of main, which the discrete
    // reading of the architecture would not know the events for).
    DravinHrcNode_ptr hub = DravinHrcNode_create(env_);
    HrcNode_set_name(HRC_NODE(hub), unique_module_name("Step"));
    node_ptr step = atom("step");
    DravinHrcNode_replace_event_var(hub, NodeMgr_new_lined_node(nodes_, DRAVIN_EVENT, cons(step, nullptr), nullptr, 0));
    std::vector<node_ptr> hubs;
    for (size_t r = 0; r < positions; ++r) {
      std::string id = "_step_" + std::to_string(r);
      while (top_names_.count(norm(atom(id.c_str()))) > 0 || norm(atom(id.c_str())) == env_instance_) id = "_" + id;
      node_ptr h = norm(atom(id.c_str()));
      HrcNode_ptr instance = HrcNode_recursive_copy(HRC_NODE(hub));
      HrcNode_set_instance_name(instance, h);
      HrcNode_link_nodes(HRC_NODE(main_), instance);
      hubs.push_back(h);
      steps.push_back(find(NOT, is(h, step), nullptr));
    }
    DravinHrcNode_destroy_recur(hub);
    node_ptr all = nullptr;
    for (node_ptr e : steps) all = all == nullptr ? e : find(AND, all, e);
    node_ptr never = find(FALSEEXP, nullptr, nullptr);
    for (size_t r = 0; r < hubs.size(); ++r) {
      for (node_ptr p : order) {
        const std::vector<node_ptr> mine = events(p);
        if (mine.empty()) continue;
        node_ptr element = cons(cons(mine[r % mine.size()], step), cons(never, never));
        node_ptr condition = NodeMgr_new_lined_node(nodes_, DRAVIN_CONDITION, all, nullptr, 0);
        DravinHrcNode_add_sync_expr(
            main_, NodeMgr_new_lined_node(nodes_, DRAVIN_WEAK, cons(p, hubs[r]),
                                          NodeMgr_new_lined_node(nodes_, DRAVIN_CAN_DO, element, condition, 0), 0));
      }
    }
    HrcNode_add_constants(HRC_NODE(main_), cons(stutter, nullptr));
  }

  // The processes of a leaf: those that step at every step of the leaf,
  // those that step one at a time or on their synchronisations, and the
  // synchronisations of its model (in main's names).
  struct Leaf {
    std::vector<node_ptr> synchronous;
    std::vector<node_ptr> interleaved;
    std::vector<node_ptr> syncs;
  };
  std::vector<Leaf> leaves_;
  std::set<node_ptr> own_event_;  // processes that step on an event of their own

  ZelkSpec_ptr spec_;
  hash_ptr impls_;
  bool norm_;
  TarvoEnv_ptr env_ = nullptr;
  NodeMgr_ptr nodes_ = nullptr;
  DravinHrcNode_ptr main_ = nullptr;
  DravinHrcNode_ptr env_module_ = nullptr;
  node_ptr env_instance_ = nullptr;
  struct Pending {
    ZelkComponent_ptr c;
    node_ptr q;
    node_ptr formula;
  };
  std::vector<Pending> tableaux_;  // constraints and temporal connections, in c's names
  std::vector<Pending> moving_;    // those that get a moving tableau, in c's names
  std::vector<node_ptr> fairness_;  // justice of main's constraints, in main's names
  int compassion_count_ = 0;         // compassion monitors written
  std::set<node_ptr> top_names_;
  std::set<std::string> used_modules_;
  std::map<std::pair<std::string, node_ptr>, node_ptr> module_names_;
  std::map<node_ptr, std::string> files_;
  std::map<std::string, DravinHrcNode_ptr> model_roots_;
  std::map<std::string, DravinHrcNode_ptr> component_modules_;
  std::vector<std::pair<node_ptr, DravinHrcNode_ptr>> leaf_models_;  // owned prototypes
};

}  // namespace

bool Zelk2HrcHybrid_is_hybrid_architecture(ZelkSpec_ptr spec, hash_ptr impl_files)
{
  Olist_ptr components = ZelkSpec_get_component_list(spec);
  for (Oiter it = Olist_first(components); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (ZelkImplementation_component_reads_hybrid_time((ZelkComponent_ptr)Oiter_element(it))) return true;
  }
  // Plain contracts: a network only with a leaf model of continuous
  // variables; the models of discrete leaves are modules of the
  // architecture.
  for (const auto& [key, value] : entries(impl_files)) {
    const char* file = UStringMgr_get_string_text((string_ptr)value);
    if (ZelkImplementation_lumo_has_continuous(env_of(spec), file)) return true;
  }
  return false;
}

HrcNode_ptr Zelk2HrcHybrid_build(ZelkSpec_ptr spec, hash_ptr impl_files, bool norm_guarantees)
{
  // Errors unwind through the builder: what it holds goes with it.
  HybridSystem builder(spec, impl_files, norm_guarantees);
  return builder.build();
}
