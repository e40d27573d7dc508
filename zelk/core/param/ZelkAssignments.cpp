// Search of the parameter configurations of a parametric architecture and
// the instantiation of one specification per configuration.
#include "zelk/core/param/ZelkAssignments.h"
#include "zelk/core/parser/zelkSymbols.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <gmp.h>
#include <map>
#include <string>
#include <vector>

#include "kavri/core/reqan/reqan.h"
#include "smt/api/parvend.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/param/ZelkAssignmentsCollector.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkParamFileHandler.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

// Configurations examined before the search gives up: the product of the
// parameter domains can be huge even when the bound is small.
constexpr size_t kSearchLimit = 1u << 20;

// The assignment as a list of EQDEF nodes in front of `tail`.
// The values of a handler as a list of EQDEF(name, value), in the order of
// their first assignment.
node_ptr handler_values(TarvoEnv_ptr env, ZelkParamFileHandler_ptr handler)
{
  NodeMgr_ptr nodes = nodes_of(env);
  hash_ptr values = ZelkParamFileHandler_get_param_assoc(handler);
  Olist_ptr names = ZelkParamFileHandler_get_param_names(handler);
  std::vector<node_ptr> items;
  for (Oiter it = Olist_first(names); !Oiter_is_end(it); it = Oiter_next(it)) {
    items.push_back((node_ptr)Oiter_element(it));
  }
  node_ptr list = nullptr;
  for (size_t i = items.size(); i-- > 0;) {
    list = NodeMgr_cons(nodes, NodeMgr_find_node(nodes, EQDEF, items[i], (node_ptr)find_assoc(values, items[i])), list);
  }
  return list;
}

node_ptr as_list(TarvoEnv_ptr env, const ZelkAssignment& a, node_ptr tail)
{
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr list = tail;
  for (size_t i = a.size(); i-- > 0;) {
    list = NodeMgr_cons(nodes, NodeMgr_find_node(nodes, EQDEF, a[i].first, a[i].second), list);
  }
  return list;
}

// Parameter assumptions as SMT terms: boolean and integer parameters
// become solver variables (an integer range bounded by its range), the
// parameters already given a value their value. What the translation does
// not know (real parameters, enumeration constants, division) is refused:
// the search then stops with an error rather than missing a value.
struct SmtParams {
  TarvoEnv_ptr env = nullptr;
  ZelkComponent_ptr component = nullptr;
  hash_ptr given = nullptr;  // parameter name -> value, from the instantiation so far
  trux_env solver{};
  std::map<node_ptr, trux_term> vars;  // parameter name (atom) -> variable
  std::vector<trux_term> domains;      // range bounds of the variables
  node_ptr refused = nullptr;          // the first expression not translated
  bool reals_free = false;             // real parameters become real variables (existential)

  // The parameter a name denotes, as an atom, or none.
  node_ptr param_atom(node_ptr e)
  {
    node_ptr a = node_get_type(e) == DOT && car(e) == nullptr ? cdr(e) : e;
    if (node_get_type(a) != ATOM) return nullptr;
    return ZelkComponent_get_symbol_type(component, a, nullptr) != nullptr ? a : nullptr;
  }

  trux_term var(node_ptr atom)
  {
    auto it = vars.find(atom);
    if (it != vars.end()) return it->second;
    SymbType_ptr t = ZelkComponent_get_symbol_type(component, atom, nullptr);
    char* name = Zelk_sprint(env, atom);
    std::string n = std::string("param ") + (name != nullptr ? name : "?");
    free(name);
    trux_term v{};
    if (SymbType_is_boolean(t)) {
      v = trux_make_constant(solver, trux_declare_function(solver, n.c_str(), trux_get_bool_type(solver)));
    } else if (SymbType_is_integer(t)) {
      v = trux_make_constant(solver, trux_declare_function(solver, n.c_str(), trux_get_integer_type(solver)));
    } else if (reals_free && SymbType_is_real(t)) {
      // A real parameter left to the checks: any value of it will do here.
      v = trux_make_constant(solver, trux_declare_function(solver, n.c_str(), trux_get_rational_type(solver)));
    } else if (SymbType_is_enum(t)) {
      // Only integer ranges: the values are numbers.
      v = trux_make_constant(solver, trux_declare_function(solver, n.c_str(), trux_get_integer_type(solver)));
      trux_term in = trux_make_false(solver);
      for (node_ptr l = SymbType_get_enum_type_values(t); l != nullptr; l = cdr(l)) {
        if (node_get_type(car(l)) != NUMBER) {
          refused = atom;
          return trux_term{};
        }
        in = trux_make_or(solver, in, trux_make_equal(solver, v, trux_make_int_number(solver, node_get_int(car(l)))));
      }
      domains.push_back(in);
    } else {
      refused = atom;
      return trux_term{};
    }
    vars.emplace(atom, v);
    return v;
  }

  trux_term value(node_ptr v)
  {
    switch (node_get_type(v)) {
    case TRUEEXP: return trux_make_true(solver);
    case FALSEEXP: return trux_make_false(solver);
    case NUMBER: return trux_make_int_number(solver, node_get_int(v));
    default: refused = v; return trux_term{};
    }
  }

  trux_term term(node_ptr e)
  {
    if (e == nullptr || refused != nullptr) return trux_term{};
    switch (node_get_type(e)) {
    case TRUEEXP: case FALSEEXP: case NUMBER: return value(e);
    case ATOM: case DOT: {
      node_ptr a = param_atom(e);
      if (a == nullptr) break;
      auto v = (node_ptr)find_assoc(given, a);
      return v != nullptr ? value(v) : var(a);
    }
    case NOT: {
      trux_term a = term(car(e));
      return TRUX_ERROR_TERM(a) ? a : trux_make_not(solver, a);
    }
    case UMINUS: {
      trux_term a = term(car(e));
      return TRUX_ERROR_TERM(a) ? a : trux_make_times(solver, trux_make_int_number(solver, -1), a);
    }
    case AND: case OR: case IMPLIES: case IFF: case XOR: case XNOR: case EQUAL: case NOTEQUAL: case LT: case LE:
    case GT: case GE: case PLUS: case MINUS: case TIMES: {
      trux_term a = term(car(e));
      trux_term b = term(cdr(e));
      if (TRUX_ERROR_TERM(a) || TRUX_ERROR_TERM(b)) return trux_term{};
      switch (node_get_type(e)) {
      case AND: return trux_make_and(solver, a, b);
      case OR: return trux_make_or(solver, a, b);
      case IMPLIES: return trux_make_or(solver, trux_make_not(solver, a), b);
      case IFF: case XNOR: return trux_make_iff(solver, a, b);
      case XOR: return trux_make_not(solver, trux_make_iff(solver, a, b));
      case EQUAL: return trux_make_equal(solver, a, b);
      case NOTEQUAL: return trux_make_not(solver, trux_make_equal(solver, a, b));
      case LE: return trux_make_leq(solver, a, b);
      case GE: return trux_make_leq(solver, b, a);
      case LT: return trux_make_not(solver, trux_make_leq(solver, b, a));
      case GT: return trux_make_not(solver, trux_make_leq(solver, a, b));
      case PLUS: return trux_make_plus(solver, a, b);
      case MINUS: return trux_make_plus(solver, a, trux_make_times(solver, trux_make_int_number(solver, -1), b));
      default: return trux_make_times(solver, a, b);
      }
    }
    default: break;
    }
    refused = e;
    return trux_term{};
  }
};

// The values of an integer parameter for which the component's parameter
// assumptions (under the values given so far) have a solution, found by
// the SMT solver: each model's value is kept and excluded until no model is
// left or `bound` values are found (a warning then). The complete
// assignments are checked against the assumptions again, so the values only
// need to include every right one.
std::vector<node_ptr> smt_domain(TarvoEnv_ptr env, ZelkComponent_ptr c, node_ptr param, node_ptr full, int bound,
                                 bool reals_free)
{
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  StreamMgr_ptr streams = StreamMgr_of(env);
  SmtParams t;
  t.env = env;
  t.component = c;
  t.given = new_assoc();
  t.reals_free = reals_free;
  for (auto& [k, v] : entries(ZelkComponent_get_arch_parameter_assoc(c))) {
    insert_assoc(t.given, ZelkNode_normalize(env, Zelk_get_atom_from_symbol((node_ptr)k)), v);
  }
  node_ptr assumption = ExprMgr_true(exprs);
  for (Oiter a = Olist_first(ZelkComponent_get_parameter_assumptions(c)); !Oiter_is_end(a); a = Oiter_next(a)) {
    assumption = ExprMgr_and(exprs, assumption, ZelkNode_normalize(env, (node_ptr)Oiter_element(a)));
  }
  trux_config config = trux_create_config();
  trux_set_option(config, "model_generation", "true");
  t.solver = trux_create_env(config);
  std::vector<node_ptr> out;
  std::string error;
  trux_term f = t.term(assumption);
  node_ptr atom = ZelkNode_normalize(env, param);
  // A parameter that no assumption reads is free: infinitely many values.
  const bool free_param = t.refused == nullptr && t.vars.find(atom) == t.vars.end();
  trux_term p = t.refused == nullptr && !free_param ? t.var(atom) : trux_term{};
  if (t.refused != nullptr) {
    StreamMgr_nprint_error(streams, printer,
                           "Error: the parameter assumptions of '%N' cannot be evaluated by the SMT solver at "
                           "'%N'.\n",
                           full, t.refused);
  } else if (free_param) {
    StreamMgr_nprint_error(streams, printer,
                           "Error: trying to get finite numbers of assignments from expression: '%N', but '%N' has "
                           "infinite assignments.\nPlease add proper bounds for infinite precision architectural "
                           "parameters.\n",
                           assumption, full);
    t.refused = atom;
  } else {
    trux_assert_formula(t.solver, f);
    for (trux_term d : t.domains) trux_assert_formula(t.solver, d);
    mpq_t q;
    mpq_init(q);
    for (;;) {
      const trux_result r = trux_solve(t.solver);
      if (r == TRUX_UNSAT) break;
      if (r != TRUX_SAT) {
        StreamMgr_nprint_error(streams, printer,
                               "Error: the SMT solver cannot decide the parameter assumptions of '%N'.\n", full);
        t.refused = atom;
        break;
      }
      if ((int)out.size() >= bound) {
        Zelk_warning_or_error_message(env, true,
                                      "Warning: assignments bound for component type reached.\n%d assignments have "
                                      "been considered.\n",
                                      (int)out.size());
        break;
      }
      trux_term v = trux_get_model_value(t.solver, p);
      if (TRUX_ERROR_TERM(v) || trux_term_to_number(t.solver, v, q) != 0 || mpz_cmp_ui(mpq_denref(q), 1) != 0 ||
          !mpz_fits_sint_p(mpq_numref(q))) {
        StreamMgr_nprint_error(streams, printer, "Error: the value of '%N' found by the SMT solver is not an int.\n",
                               full);
        t.refused = atom;
        break;
      }
      const int n = (int)mpz_get_si(mpq_numref(q));
      out.push_back(ExprMgr_number(exprs, n));
      trux_assert_formula(t.solver, trux_make_not(t.solver, trux_make_equal(t.solver, p, trux_make_int_number(t.solver, n))));
    }
    mpq_clear(q);
  }
  trux_destroy_env(t.solver);
  trux_destroy_config(config);
  free_assoc(t.given);
  if (t.refused != nullptr) Zelk_warning_or_error_message(env, false, "");
  std::sort(out.begin(), out.end(), [](node_ptr a, node_ptr b) { return node_get_int(a) < node_get_int(b); });
  return out;
}

// The values a parameter of the component can take (in declaration order;
// integer parameters in increasing order).
std::vector<node_ptr> domain(TarvoEnv_ptr env, ZelkComponent_ptr c, node_ptr param, node_ptr full, int bound,
                             bool reals_free)
{
  std::vector<node_ptr> out;
  SymbType_ptr t = c != nullptr ? ZelkComponent_get_symbol_type(c, param, nullptr) : nullptr;
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  if (t != nullptr && SymbType_is_boolean(t)) {
    out = {ExprMgr_false(exprs), ExprMgr_true(exprs)};
  } else if (t != nullptr && SymbType_is_enum(t)) {
    for (node_ptr v = SymbType_get_enum_type_values(t); v != nullptr; v = cdr(v)) out.push_back(car(v));
  } else if (t != nullptr && SymbType_is_integer(t)) {
    out = smt_domain(env, c, param, full, bound, reals_free);
  } else if (t != nullptr && SymbType_is_real(t)) {
    // A real parameter has infinitely many values: no enumeration covers it.
    ExprMgr_ptr ex = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
    node_ptr assumption = ExprMgr_true(ex);
    for (Oiter a = Olist_first(ZelkComponent_get_parameter_assumptions(c)); !Oiter_is_end(a); a = Oiter_next(a)) {
      assumption = ExprMgr_and(ex, assumption, ZelkNode_normalize(env, (node_ptr)Oiter_element(a)));
    }
    StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                           "Error: trying to get finite numbers of assignments from expression: '%N', but '%N' has "
                           "infinite assignments.\nPlease add proper bounds for infinite precision architectural "
                           "parameters.\n",
                           assumption, full);
    Zelk_warning_or_error_message(env, false, "");
  } else {
    // The reason comes first, and is not a warning that could be silenced;
    // the engine's own refusal then ends the search.
    StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                           "Error: the values of parameter '%N' satisfying the parameter assumptions are "
                           "found by the SMT solver for integer parameters only.\n",
                           full);
    Zelk_warning_or_error_message(env, false, "");
  }
  return out;
}

// The component of an instance path below the system (the system itself
// for none).
ZelkComponent_ptr component_at(ZelkSpec_ptr spec, node_ptr path)
{
  ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
  if (path == nullptr) return sys;
  return ZelkSpec_get_subsubcomponent_by_symbol(spec, sys, path);
}

}  // namespace

bool ZelkAssignments_assumptions_hold(ZelkSpec_ptr spec, node_ptr* component, node_ptr* assumption)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    for (Oiter a = Olist_first(ZelkComponent_get_parameter_assumptions(c)); !Oiter_is_end(a); a = Oiter_next(a)) {
      auto f = (node_ptr)Oiter_element(a);
      // Shared nodes, so that names are found by identity.
      node_ptr g = ZelkNode_normalize(env, f);
      for (auto& [k, v] : entries(ZelkComponent_get_arch_parameter_assoc(c))) {
        node_ptr name = ZelkNode_normalize(env, Zelk_get_atom_from_symbol((node_ptr)k));
        g = ZelkNode_substitute(nodes, g, name, (node_ptr)v);
        g = ZelkNode_substitute(nodes, g, NodeMgr_find_node(nodes, DOT, nullptr, name), (node_ptr)v);
      }
      hash_ptr none = new_assoc();
      node_ptr r = nullptr;
      ErrorMgr_protect(ErrorMgr_of(env), [&] { r = ZelkNode_evaluate_expression(env, ZelkComponent_get_symb_table(c), g, none); });
      free_assoc(none);
      if (r == ExprMgr_false(exprs)) {
        if (component != nullptr) *component = ZelkComponent_get_name(c);
        if (assumption != nullptr) *assumption = f;
        return false;
      }
    }
  }
  return true;
}

std::vector<ZelkAssignment> ZelkAssignments_collect(ZelkSpec_ptr spec, node_ptr values, int bound,
                                                    std::vector<node_ptr>* reals, bool* cut_out)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  std::vector<ZelkAssignment> found;
  std::deque<ZelkAssignment> work{ZelkAssignment()};
  size_t examined = 0;
  bool cut = false;
  while (!work.empty()) {
    if ((int)found.size() >= bound) {
      cut = true;
      break;
    }
    if (++examined > kSearchLimit) {
      Zelk_warning_or_error_message(env, false,
                                    "Error: more than %d parameter assignments examined: bound the parameters with "
                                    "smaller types\n",
                                    (int)kSearchLimit);
    }
    ZelkAssignment a = work.front();
    work.pop_front();
    // The user's values first, then the ones chosen here.
    node_ptr list = as_list(env, a, values);
    ZelkInstantiator_ptr inst =
        ZelkInstantiator_create(ZelkSpec_copy(spec), ZelkParamFileHandler_create_from_cons(env, list));
    // Candidates that break an assumption are ruled out below, not errors.
    ZelkInstantiator_set_check_assumptions(inst, false);
    std::vector<std::pair<node_ptr, std::vector<node_ptr>>> open;
    bool holds = true;
    const bool ok = ErrorMgr_protect(errors, [&] {
      ZelkInstantiator_preprocess_arch_parameters(inst);
      ZelkInstantiator_instantiate(inst);
      ZelkSpec_ptr copy = ZelkInstantiator_get_zelk_spec(inst);
      holds = ZelkAssignments_assumptions_hold(copy, nullptr, nullptr);
      if (!holds) return;
      for (node_ptr name : ZelkInstantiator_get_required_params(inst)) {
        node_ptr path = node_get_type(name) == DOT ? car(name) : nullptr;
        node_ptr param = node_get_type(name) == DOT ? cdr(name) : name;
        ZelkComponent_ptr owner = component_at(copy, path);
        SymbType_ptr type = owner != nullptr ? ZelkComponent_get_symbol_type(owner, param, nullptr) : nullptr;
        if (reals != nullptr && type != nullptr && SymbType_is_real(type)) {
          // Left without a value: the caller keeps it symbolic.
          node_ptr n = ZelkNode_normalize(env, name);
          if (std::find(reals->begin(), reals->end(), n) == reals->end()) reals->push_back(n);
          continue;
        }
        open.emplace_back(name, domain(env, owner, param, name, bound, reals != nullptr));
      }
    });
    ZelkInstantiator_destroy(inst);
    if (!ok) ErrorMgr_tarvo_exit(errors, 1);
    if (!holds) continue;
    if (open.empty()) {
      found.push_back(a);
      continue;
    }
    // Every combination of values of the open parameters, in order.
    std::vector<size_t> pick(open.size(), 0);
    for (;;) {
      ZelkAssignment next = a;
      for (size_t i = 0; i < open.size(); ++i) next.emplace_back(open[i].first, open[i].second[pick[i]]);
      work.push_back(next);
      if (work.size() > kSearchLimit) {
        Zelk_warning_or_error_message(env, false,
                                      "Error: more than %d parameter assignments examined: bound the parameters "
                                      "with smaller types\n",
                                      (int)kSearchLimit);
      }
      size_t i = open.size();
      while (i-- > 0) {
        if (++pick[i] < open[i].second.size()) break;
        pick[i] = 0;
      }
      if (i == (size_t)-1) break;
    }
  }
  if (cut_out != nullptr) *cut_out = cut;
  if (cut) {
    Zelk_warning_or_error_message(env, true,
                                  "Warning: assignments bound for component type reached.\n%d assignments have been "
                                  "considered.\n",
                                  (int)found.size());
  }
  return found;
}

void ZelkInstantiator_instantiate_all_configs(ZelkInstantiator_ptr inst, const char* prefix,
                                              ZelkInstantiationCallback callback, int bound)
{
  ZelkSpec_ptr spec = ZelkInstantiator_get_zelk_spec(inst);
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  node_ptr values = handler_values(env, ZelkInstantiator_get_param_file_handler(inst));
  // The configurations of the system under the values given to its own
  // architecture parameters.
  ZelkComponent_ptr system = ZelkSpec_get_system(spec);
  node_ptr given = nullptr;
  if (system != nullptr) {
    std::vector<node_ptr> kept;
    hash_ptr own = ZelkParamFileHandler_get_subinst_parameters(
        ZelkInstantiator_get_param_file_handler(inst), ZelkInstantiator_get_component_arch_parameters(inst, system),
        nullptr);
    for (node_ptr l = values; l != nullptr; l = cdr(l)) {
      node_ptr v = (node_ptr)find_assoc(own, car(car(l)));
      if (v != nullptr) kept.push_back(NodeMgr_find_node(nodes_of(env), EQDEF, car(car(l)), v));
    }
    free_assoc(own);
    for (size_t i = kept.size(); i-- > 0;) given = NodeMgr_find_node(nodes_of(env), CONS, kept[i], given);
  }
  Set_t configs = nullptr;
  bool none = false;
  ZelkAssignmentsCollector_ptr collector = ZelkAssignmentsCollector_create(inst, env);
  ZelkAssignmentsGetter_set_bound(ZELK_ASSIGNMENTS_GETTER(collector), bound);
  const bool collected = ErrorMgr_protect(errors, [&] {
    if (system != nullptr) none = ZelkAssignmentsCollector_collect(collector, system, given, &configs);
  });
  ZelkAssignmentsCollector_destroy(collector);
  if (!collected) ErrorMgr_tarvo_exit(errors, 1);
  if (none) {
    Zelk_warning_or_error_message(
        env, false, "Error: cannot find any assignment that satisfy the parameter assumptions for the specification.\n");
  }
  // Nothing to assign: the one configuration of the values given. Running
  // no configuration instead writes nothing and still reports success
  // (zelk_instantiate_automatically_arch -i param_assume.jov -p "n = 1,
  // s[0].k = 2" gives "0 specifications were instantiated." and no file).
  if (Set_IsEmpty(configs)) configs = Set_AddMember(configs, nullptr);
  // The instantiator works on a copy of the specification and a handler of
  // its own per configuration; the original ones come back at the end, also
  // when a configuration fails.
  ZelkParamFileHandler_ptr handler = ZelkInstantiator_get_param_file_handler(inst);
  ZelkInstantiator_set_zelk_spec(inst, nullptr);
  ZelkInstantiator_release_param_file_handler(inst);
  ZelkInstantiator_clear_configuration_maps(inst);
  StreamMgr_print_output(StreamMgr_of(env), "Starting instantiation of the specifications\n");
  int n = 0;
  for (Set_Iterator_t it = Set_GetFirstIter(configs); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    // The configuration first, the values given last (a name given keeps
    // its value), each as an assignment without bounds.
    std::vector<node_ptr> items;
    for (node_ptr l = ZelkNode_merge_cons(nodes_of(env), (node_ptr)Set_GetMember(configs, it), values); l != nullptr;
         l = cdr(l)) {
      items.push_back(NodeMgr_find_node(nodes_of(env), ZELK_PARAM_ASSIGNMENT, car(l), nullptr));
    }
    node_ptr list = nullptr;
    for (size_t i = items.size(); i-- > 0;) list = NodeMgr_find_node(nodes_of(env), CONS, items[i], list);
    ZelkSpec_ptr copy = ZelkSpec_copy(spec);
    ZelkInstantiator_set_param_file_handler(inst, ZelkParamFileHandler_create_from_cons(env, list));
    ZelkInstantiator_set_zelk_spec(inst, copy);
    const bool ok = ErrorMgr_protect(errors, [&] {
      ZelkInstantiator_instantiate(inst);
      callback(inst, prefix, n);
    });
    ZelkSpec_destroy(copy);
    ZelkInstantiator_set_zelk_spec(inst, nullptr);
    ZelkParamFileHandler_destroy(ZelkInstantiator_release_param_file_handler(inst));
    ZelkInstantiator_clear_configuration_maps(inst);
    if (!ok) {
      ZelkInstantiator_set_zelk_spec(inst, spec);
      ZelkInstantiator_set_param_file_handler(inst, handler);
      Set_ReleaseSet(configs);
      ErrorMgr_tarvo_exit(errors, 1);
    }
    ++n;
  }
  Set_ReleaseSet(configs);
  ZelkInstantiator_set_zelk_spec(inst, spec);
  ZelkInstantiator_set_param_file_handler(inst, handler);
  StreamMgr_print_output(StreamMgr_of(env), "%d specifications were instantiated.\n", n);
}
