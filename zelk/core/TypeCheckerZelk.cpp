// Type checking of contract specifications over the components' symbol
// tables. Failures either end the compilation at once or, when the
// keep-going option is set, are counted and end it after the pass.
#include "zelk/core/TypeCheckerZelk.h"

#include <cstdio>
#include <vector>

#include "dravin/core/hreltl/hreltlSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

struct TypeCheckerZelk_TAG {
  ZelkSpec_ptr spec;
  bool failed;
};

namespace {

MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

void failure(TypeCheckerZelk_ptr self)
{
  TarvoEnv_ptr env = env_of(self->spec);
  if (opt_zelk_type_checking_keep_going(env)) {
    self->failed = true;
    return;
  }
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

TypeChecker_ptr checker_of(ZelkComponent_ptr c) { return SymbTable_get_type_checker(ZelkComponent_get_symb_table(c)); }

// A derivative is the rate of change of a numeric quantity during a
// continuous evolution (zero for a quantity that changes only in discrete
// steps); clocks are left to the time-model check, which refuses der with
// them anyway. The core checker takes der of any operand: without this
// rule zelk_check_syntax accepted always (der(w) = 0ud2_1) for a port
// w : unsigned word[2] (and der of a symbolic enumeration or of a boolean
// define), which every later check then failed on with "The hybrid
// requirements check failed." and no reason (tests/e2e/zelk/der_operands).
bool has_derivative(SymbType_ptr t)
{
  return t != nullptr && (SymbType_is_continuous(t) || SymbType_is_real(t) || SymbType_is_integer(t) ||
                          SymbType_is_pure_int_enum(t) || SymbType_is_clock(t));
}

// Every der in the expression must have an operand with a derivative. The
// operand is an identifier (a port, a variable, a parameter or a define).
// Iterated formulas are not entered: their bodies read index variables that
// are not declared here. True when every der passed.
bool check_derivatives(TypeCheckerZelk_ptr self, ZelkComponent_ptr c, node_ptr expr)
{
  TarvoEnv_ptr env = env_of(self->spec);
  TypeChecker_ptr tc = checker_of(c);
  // Pre-order on an explicit stack (a formula may chain many operators);
  // `line` is the line of the nearest enclosing node that has one.
  std::vector<std::pair<node_ptr, int>> stack{{expr, node_get_lineno(expr)}};
  while (!stack.empty()) {
    auto [e, line] = stack.back();
    stack.pop_back();
    if (e == nullptr || node_is_leaf(e)) continue;
    if (node_get_lineno(e) > 0) line = node_get_lineno(e);
    const int t = node_get_type(e);
    if (t == ATOM || t == DOT || t == ARRAY || t == BIT || t == ZELK_BIG_OR || t == ZELK_BIG_AND ||
        t == ZELK_COUNT) {
      continue;
    }
    if (t != HRELTL_DER) {
      if (cdr(e) != nullptr) stack.emplace_back(cdr(e), line);
      if (car(e) != nullptr) stack.emplace_back(car(e), line);
      continue;
    }
    SymbType_ptr type = TypeChecker_get_expression_type(tc, car(e), nullptr);
    // An ill-typed operand is reported by the checker itself.
    if (type == nullptr || SymbType_is_error(type) || has_derivative(type)) continue;
    char* text = SymbType_sprint(type, printer_of(env));
    StreamMgr_nprint_error(StreamMgr_of(env), printer_of(env),
                           "Type Checking Error at line %d.\nThe operand of der must be continuous, real or "
                           "integer, but\n%N has type %s\n",
                           line, car(e), text != nullptr ? text : "");
    MMfree(text);
    failure(self);
    return false;
  }
  return true;
}

// The index variables of the iterated formulas of an expression, known to
// the component's table as integers while the expression is typed: an
// iterated formula that no instantiation expanded (one of a component
// outside the tree rooted in the system) is typed as it stands. Without
// them, a component used only as an empty array (SUB s : array(n) of Stage
// with n = 0) failed the check of its guarantee
// always big_and(for 0 <= k < 2, o[k] -> i) with "undefined identifier
// 'k'". Names the table already knows are left alone.
class IndexScope {
 public:
  IndexScope(ZelkComponent_ptr c, node_ptr expr) : st_(ZelkComponent_get_symb_table(c))
  {
    if (SymbTable_get_layer(st_, ZELK_INTERNAL_LAYER) == nullptr) return;
    Set_t found = ZelkNode_get_iterative_nodes(expr);
    for (Set_Iterator_t it = Set_GetFirstIter(found); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      node_ptr bound = cdr((node_ptr)Set_GetMember(found, it));
      node_ptr index = bound != nullptr && car(bound) != nullptr ? cdr(car(bound)) : nullptr;
      if (index == nullptr || node_get_type(index) != ATOM) continue;
      if (SymbTable_is_symbol_declared(st_, ZelkSymbTable_resolve_symbol(st_, index, nullptr))) continue;
      ZelkParamUtil_add_index_var_to_symbtable(st_, ZELK_INTERNAL_LAYER, index);
      added_.push_back(index);
    }
    Set_ReleaseSet(found);
  }
  ~IndexScope()
  {
    for (node_ptr index : added_) ZelkParamUtil_remove_index_var_from_symbtable(st_, ZELK_INTERNAL_LAYER, index);
  }
  IndexScope(const IndexScope&) = delete;
  IndexScope& operator=(const IndexScope&) = delete;

 private:
  SymbTable_ptr st_;
  std::vector<node_ptr> added_;
};

void check_assertion(TypeCheckerZelk_ptr self, ZelkComponent_ptr c, node_ptr expr)
{
  if (expr == nullptr) return;
  if (!check_derivatives(self, c, expr)) return;
  TypeChecker_ptr tc = checker_of(c);
  const bool wellformed = [&] {
    IndexScope indexes(c, expr);
    return TypeChecker_is_expression_wellformed(tc, expr, nullptr);
  }();
  if (!wellformed) {
    failure(self);
    return;
  }
  SymbType_ptr t = TypeChecker_get_expression_type(tc, expr, nullptr);
  if (t == nullptr || !SymbType_is_boolean(t)) {
    StreamMgr_print_error(StreamMgr_of(env_of(self->spec)),
                          "Type Checking Error at line %d.\nType of the assertion is not boolean!\n",
                          node_get_lineno(expr));
    failure(self);
  }
}

void check_wellformed(TypeCheckerZelk_ptr self, ZelkComponent_ptr c, node_ptr expr)
{
  if (expr == nullptr) return;
  if (!check_derivatives(self, c, expr)) return;
  if (!TypeChecker_is_specification_wellformed(checker_of(c), expr)) failure(self);
}

bool is_plain_symbol(node_ptr n)
{
  if (n == nullptr) return false;
  const int t = node_get_type(n);
  return t == ATOM || t == DOT || t == ARRAY;
}

void print_type(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr symbol)
{
  TarvoEnv_ptr env = env_of(spec);
  FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
  ZelkNode_print_type(printer_of(env), err, ZelkComponent_get_symbol_node_type(c, symbol));
}

void check_refinedby_set(TypeCheckerZelk_ptr self, ZelkComponent_ptr c, Set_t set)
{
  bool failed = false;
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto item = (node_ptr)Set_GetMember(set, it);
    if (item == nullptr || node_get_type(item) != ZELK_REFINEDBY_BODY) continue;
    // Once a guard failed, every later parametric item of the set fails.
    if (failed) {
      failure(self);
      continue;
    }
    node_ptr name = car(item);
    if (name == nullptr || node_get_type(name) != CONS || cdr(name) == nullptr) continue;
    if (!TypeChecker_is_specification_wellformed(checker_of(c), cdr(name))) {
      failed = true;
      failure(self);
    }
  }
}

}  // namespace

TypeCheckerZelk_ptr TypeCheckerZelk_create(ZelkSpec_ptr spec)
{
  auto self = new TypeCheckerZelk_TAG;
  self->spec = spec;
  self->failed = false;
  return self;
}

void TypeCheckerZelk_destroy(TypeCheckerZelk_ptr self) { delete self; }

void TypeCheckerZelk_check_contract(TypeCheckerZelk_ptr self, ZelkComponent_ptr c, ZelkContract_ptr k)
{
  check_assertion(self, c, ZelkContract_get_assumption(k));
  check_assertion(self, c, ZelkContract_get_guarantee(k));
}

bool TypeCheckerZelk_try_precise_check(TypeCheckerZelk_ptr self, ZelkComponent_ptr c, node_ptr left, node_ptr right,
                                       node_ptr connection, bool* ok)
{
  TarvoEnv_ptr env = env_of(self->spec);
  *ok = true;
  if (!is_plain_symbol(left) || !is_plain_symbol(right)) return false;
  bool lnc = false;
  bool rnc = false;
  SymbType_ptr lt = ZelkComponent_get_symbol_type(c, left, &lnc);
  SymbType_ptr rt = ZelkComponent_get_symbol_type(c, right, &rnc);
  if (lt == nullptr || rt == nullptr || SymbType_is_memory_shared(lt) || SymbType_is_memory_shared(rt)) return false;
  bool agree = SymbType_equals(lt, rt);
  if (!agree && SymbType_is_enum(lt) && SymbType_is_enum(rt)) {
    NodeMgr_ptr nodes = nodes_of(env);
    node_ptr values = reverse_ns(nodes, SymbType_get_enum_type_values(lt));
    SymbType_ptr tmp = SymbType_create(env, SYMB_TYPE_ENUM, values);
    agree = SymbType_equals(tmp, rt);
    SymbType_destroy(tmp);
  }
  if (agree && lnc == rnc) return true;
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams,
                        "Type Checking Error at line %d.\nCONNECTIONs must be between expressions with the same "
                        "type, but\nthe left expression has type ",
                        node_get_lineno(connection));
  print_type(self->spec, c, left);
  StreamMgr_print_error(streams, "\nand the right expression has type ");
  print_type(self->spec, c, right);
  StreamMgr_print_error(streams, "\n");
  *ok = false;
  return true;
}

void TypeCheckerZelk_check_connection(TypeCheckerZelk_ptr self, ZelkComponent_ptr c, node_ptr connection)
{
  TarvoEnv_ptr env = env_of(self->spec);
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_vnlog(Zelk_logger(env), printer_of(env), opts, 3, "%s: ", "TypeCheckerZelk_check_connection");
  Logger_vnlog(Zelk_logger(env), printer_of(env), opts, 3, "Considering:\n%N\n", connection);
  node_ptr left = car(connection);
  node_ptr right = cdr(connection);
  if (ZelkSpec_is_symbol_operation(self->spec, c, left)) {
    if (ZelkSpec_is_symbol_operation(self->spec, c, right)) {
      ZelkOperation_ptr a = ZelkSpec_get_operation(self->spec, c, left);
      ZelkOperation_ptr b = ZelkSpec_get_operation(self->spec, c, right);
      if (a == nullptr || b == nullptr || !ZelkOperation_is_equal_to(a, b)) {
        StreamMgr_print_error(StreamMgr_of(env),
                              "Type Checking Error at line %d.\nCONNECTIONs must be between operations with the "
                              "same firm\n",
                              node_get_lineno(connection));
        failure(self);
      }
      return;
    }
    SymbTable_ptr st = ZelkComponent_get_symb_table(c);
    node_ptr r = ZelkComponent_resolve(c, left);
    if (!SymbTable_is_symbol_var(st, r) && !SymbTable_is_symbol_variable_array(st, r) &&
        !SymbTable_is_symbol_function(st, r)) {
      failure(self);
    }
    return;
  }
  bool ok = true;
  if (TypeCheckerZelk_try_precise_check(self, c, left, right, connection, &ok)) {
    if (!ok) failure(self);
    return;
  }
  // The general rule: the connection read as a definition of its left side.
  // The connection node itself is typed by the type of its target alone, so
  // checking it as it stands let CONNECTION ack := 3 through for a boolean
  // port ack; the definition types both sides against each other.
  node_ptr def = NodeMgr_new_lined_node(nodes_of(env), EQDEF, left, right, node_get_lineno(connection));
  check_wellformed(self, c, def);
}

void TypeCheckerZelk_check_zelk(TypeCheckerZelk_ptr self)
{
  TarvoEnv_ptr env = env_of(self->spec);
  OptsHandler_ptr opts = OptsHandler_of(env);
  // The components in the component table's order, taken before the walk:
  // a type error without keep-going leaves it by the error manager's exit.
  std::vector<ZelkComponent_ptr> components;
  st_generator* gen = nullptr;
  void* name = nullptr;
  void* component = nullptr;
  ASSOC_FOREACH(ZelkSpec_get_component_assoc(self->spec), gen, &name, &component)
  {
    components.push_back((ZelkComponent_ptr)component);
  }
  for (ZelkComponent_ptr c : components) {
    Logger_vnlog(Zelk_logger(env), printer_of(env), opts, 3, "\n");
    Logger_vnlog(Zelk_logger(env), printer_of(env), opts, 3, "%s: ", "type_checker_zelk_check_component");
    Logger_vnlog(Zelk_logger(env), printer_of(env), opts, 3, "%N\n", ZelkComponent_get_name(c));
    if (!TypeChecker_check_symb_table(checker_of(c))) failure(self);
    HrcNode_ptr b = ZelkComponent_get_behaviour(c);
    if (b != nullptr) {
      for (Oiter it = HrcNode_get_trans_exprs_iter(b); !Oiter_is_end(it); it = Oiter_next(it)) {
        check_assertion(self, c, (node_ptr)Oiter_element(it));
      }
      for (Oiter it = HrcNode_get_init_exprs_iter(b); !Oiter_is_end(it); it = Oiter_next(it)) {
        check_assertion(self, c, (node_ptr)Oiter_element(it));
      }
      for (Oiter it = HrcNode_get_invar_exprs_iter(b); !Oiter_is_end(it); it = Oiter_next(it)) {
        check_assertion(self, c, (node_ptr)Oiter_element(it));
      }
      for (Oiter it = HrcNode_get_justice_exprs_iter(b); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto e = (node_ptr)Oiter_element(it);
        if (!check_derivatives(self, c, e)) continue;
        if (!TypeChecker_is_expression_wellformed(checker_of(c), e, nullptr)) failure(self);
      }
    }
    for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      TypeCheckerZelk_check_contract(self, c, (ZelkContract_ptr)Oiter_element(it));
    }
    check_assertion(self, c, ZelkComponent_get_constraint(c));
    for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      TypeCheckerZelk_check_connection(self, c, (node_ptr)Oiter_element(it));
    }
    for (Olist_ptr l : {ZelkComponent_get_ltlspec_list(c), ZelkComponent_get_ltlspec_ref_list(c)}) {
      for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) {
        check_assertion(self, c, cdr(car((node_ptr)Oiter_element(it))));
      }
    }
    for (Oiter it = Olist_first(ZelkComponent_get_parameter_assumptions(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      check_assertion(self, c, (node_ptr)Oiter_element(it));
    }
  }
  if (self->failed) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

void TypeCheckerZelk_check_parametrized_architecture(TypeCheckerZelk_ptr self)
{
  TarvoEnv_ptr env = env_of(self->spec);
  for (Oiter ci = Olist_first(ZelkSpec_get_component_list(self->spec)); !Oiter_is_end(ci); ci = Oiter_next(ci)) {
    auto c = (ZelkComponent_ptr)Oiter_element(ci);
    // Index variables are declared as integers while the guards are checked.
    ZelkParamUtil_add_all_indexes_to_component_symbtable(c);
    auto guard_ok = [&](node_ptr g) {
      if (g != nullptr) check_wellformed(self, c, g);
    };
    for (Oiter it = Olist_first(ZelkComponent_get_parameter_assumptions(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      guard_ok((node_ptr)Oiter_element(it));
    }
    for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      guard_ok(cdr((node_ptr)Oiter_element(it)));
    }
    for (Oiter it = Olist_first(ZelkComponent_get_param_ports(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      guard_ok(cdr((node_ptr)Oiter_element(it)));
    }
    for (Oiter it = Olist_first(ZelkComponent_get_param_connections(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      guard_ok(ParamZelkConnection_get_guard((ParamZelkConnection_ptr)Oiter_element(it)));
    }
    for (Oiter it = Olist_first(ZelkComponent_get_param_contracts(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      guard_ok(ParamZelkContract_get_guard((ParamZelkContract_ptr)Oiter_element(it)));
    }
    for (auto& [k, v] : entries(ZelkComponent_get_param_refine_assoc(c))) {
      auto header = (node_ptr)k;
      if (node_get_type(header) == CONS && cdr(header) != nullptr && car(cdr(header)) != nullptr) {
        guard_ok(cdr(car(cdr(header))));
      }
      check_refinedby_set(self, c, (Set_t)v);
    }
    for (auto& [k, v] : entries(ZelkComponent_get_refine_assoc(c))) check_refinedby_set(self, c, (Set_t)v);
    ZelkParamUtil_remove_all_indexes_to_component_symbtable(c);
  }
  if (self->failed) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}
