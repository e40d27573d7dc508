// Abstract-problem walkers. The checker types EXISTS as boolean when its
// body is, SUBST_MARK as its marked expression; the printer prints BDD
// leaves by address and node count (so two leaves print apart exactly when
// they hold different BDDs).
#include "kavri/core/qe/qeAprobWalkers.h"

#include <cstdio>
#include <cstdlib>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/flattening/FlattenerBase.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/CheckerBase.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/node/normalizers/NormalizerBase.h"
#include "tarvo/core/node/printers/PrinterBase.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// The node types the walkers below register for, given to the base initialisers as a start and a
// count. The difference leaves QE_SYMBOL_LAST itself out of the count.
const int kLow = QE_SYMBOL_FIRST;
const size_t kNum = QE_SYMBOL_LAST - QE_SYMBOL_FIRST;

// Takes a void pointer so that checker, normaliser, printer and flattener pass without a cast; the
// argument must therefore really be an environment object.
TarvoEnv_ptr env_of(void* walker) { return EnvObject_get_environment(ENV_OBJECT(walker)); }

/* ----------------------------------------------------------- checker */

bool checker_aprob_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr)
{
  auto tc = (TypeChecker_ptr)NODE_WALKER(self)->master;
  OptsHandler_ptr opts = OptsHandler_of(env_of(self));
  node_ptr context = nullptr;
  // The checker passes its memo key as the expression, which may be wrapped as CONTEXT(context,
  // expression). It is unwrapped so that the test for EXISTS sees the quantifier and the body's
  // type is printed in the right context.
  if (expr != nullptr && node_get_type(expr) == CONTEXT) {
    context = car(expr);
    expr = cdr(expr);
  }
  bool is_error = true;
  switch (kind) {
    case TC_VIOLATION_TYPE_WARNING:
      is_error = false;
      break;
    case TC_VIOLATION_TYPE_BACK_COMP:
      // With backward compatibility on, this kind is demoted to a warning, and is then silent
      // unless type-checking warnings are enabled.
      is_error = !opt_backward_comp(opts);
      break;
    case TC_VIOLATION_TYPE_MANDATORY:
      break;
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "checker_aprob_viol_handler: unexpected violation kind %d",
                              (int)kind);
  }
  FILE* err = type_checker_err_file(tc);
  if (!is_error) {
    if (!opt_type_checking_warning_on(opts)) return false;
    type_checker_print_error_message(tc, expr, false);
    fprintf(err, "potentially incorrect ");
  } else {
    type_checker_print_error_message(tc, expr, true);
    fprintf(err, "illegal ");
  }
  if (expr == nullptr || node_get_type(expr) != EXISTS)
    ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "checker_aprob_viol_handler: unexpected expression");
  fprintf(err, "operand types of: ");
  fprintf(err, "exists");
  fprintf(err, "\" : ");
  checker_base_print_type(self, err, cdr(expr), context);
  fprintf(err, "\n");
  return is_error;
}

SymbType_ptr checker_aprob_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  auto tc = (TypeChecker_ptr)NODE_WALKER(self)->master;
  TarvoEnv_ptr env = env_of(self);
  node_ptr key = type_checker_memo_key(tc, expr, context);
  SymbType_ptr memo = tc_lookup_expr_type(tc, key);
  if (memo != nullptr) return memo;
  SymbType_ptr result = nullptr;
  switch (node_get_type(expr)) {
    case EXISTS: {
      // Only the body is typed, not the variable list in car. The call goes through the base,
      // since the body is usually made of node types outside this range.
      SymbType_ptr body = checker_base_throw_check_expr(self, cdr(expr), context);
      // An ill-typed body passes its error type up without calling the violation handler, so one
      // mistake is not reported again at each enclosing quantifier.
      if (SymbType_is_error(body)) result = body;
      else if (SymbType_is_boolean(body)) result = body;
      else if (self->viol_handler(self, TC_VIOLATION_TYPE_MANDATORY, key)) result = SymbTablePkg_error_type(env);
      else result = SymbTablePkg_boolean_type(env);
      break;
    }
    // The mark is transparent to typing. BDD_LEAF has no case here and ends in the internal error
    // below.
    case SUBST_MARK:
      result = checker_base_throw_check_expr(self, car(expr), context);
      break;
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env), "checker_aprob_check_expr: not supported type");
  }
  return tc_set_expression_type(tc, key, result);
}

/* -------------------------------------------------------- normaliser */

node_ptr normalizer_aprob_normalize_node(NormalizerBase_ptr self, node_ptr node)
{
  if (node == nullptr) return nullptr;
  if (node_get_type(node) != EXISTS) ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "reached invalid code");
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR);
  // The node is looked up rather than created, so quantifiers whose normalised variables and
  // bodies are the same nodes share one node and can be compared by pointer.
  return NodeMgr_find_node(nodes, EXISTS, normalizer_base_throw_normalize_node(self, car(node)),
                           normalizer_base_throw_normalize_node(self, cdr(node)));
}

/* ----------------------------------------------------------- printer */

struct PrinterAprob_TAG : PrinterBase_TAG {
  DDMgr_ptr dd;
};

// Ends the process with status 5 instead of going through the error manager. The caller passes its
// own __LINE__, so the message points at the failed check and not at this helper.
[[noreturn]] void buffer_failure(const char* what, int line)
{
  fprintf(stderr, "%s:%d:%s: %s\n", __FILE__, line, "printer_aprob_print_node", what);
  exit(5);
}

int printer_aprob_print_node(PrinterBase_ptr self, node_ptr node, int priority)
{
  auto printer = (PrinterAprob_TAG*)self;
  switch (node_get_type(node)) {
    // The priority is handed on unchanged, so the marked expression prints as it would without the
    // mark.
    case SUBST_MARK:
      return printer_base_throw_print_node(self, car(node), priority);
    case EXISTS:
      return printer_base_print_string(self, "exists ") && printer_base_throw_print_node(self, car(node), 0) &&
             printer_base_print_string(self, " : ") && printer_base_throw_print_node(self, cdr(node), 0);
    case BDD_LEAF: {
      auto f = (bdd_handle)car(node);
      const char* form = bdd_is_false(printer->dd, f) ? "_BDDZERO(%p,%d)"
                         : bdd_is_true(printer->dd, f) ? "_BDDONE(%p,%d)"
                                                       : "_BDD(%p,%d)";
      // Room for the longest form with a 64-bit address: "_BDDZERO(" takes 9 characters, 0x and 16
      // digits 18, the comma 1, a ten-digit count 10 and the parenthesis 1. That is 39, plus the
      // terminator.
      char buffer[40];
      const int n = snprintf(buffer, sizeof buffer, form, (void*)f, bdd_size(printer->dd, f));
      if (n < 0) buffer_failure("Error in buffer writing", __LINE__);
      // snprintf returns the length it wanted to write, without the terminator: 39 still fits,
      // while 40 means the last character was cut.
      if (n >= (int)sizeof buffer) buffer_failure("String buffer overflow", __LINE__);
      return printer_base_print_string(self, buffer);
    }
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "printer_Aprob_print_node: not supported type = %d",
                              node_get_type(node));
  }
}

}  // namespace

NodeWalker_ptr CheckerAprob_create(TarvoEnv_ptr env, const char* name)
{
  CheckerBase_ptr self = ALLOC(CheckerBase_TAG, 1);
  checker_base_init(self, env, name, kLow, kNum);
  self->check_expr = checker_aprob_check_expr;
  self->viol_handler = checker_aprob_viol_handler;
  return NODE_WALKER(self);
}

NodeWalker_ptr NormalizerAprob_create(TarvoEnv_ptr env, const char* name)
{
  NormalizerBase_ptr self = ALLOC(NormalizerBase_TAG, 1);
  normalizer_base_init(self, env, name, kLow, kNum, true);
  self->normalize_node = normalizer_aprob_normalize_node;
  self->rebuilds_children = nullptr;
  return NODE_WALKER(self);
}

// The environment is taken from `dd`, and the pointer is kept for printing leaves. The manager
// must therefore outlive the printer's use and be the one that owns the BDDs in the printed
// leaves.
NodeWalker_ptr PrinterAprob_create(DDMgr_ptr dd, const char* name)
{
  auto self = ALLOC(PrinterAprob_TAG, 1);
  printer_base_init(PRINTER_BASE(self), DDMgr_get_environment(dd), name, kLow, kNum, false);
  self->print_node = printer_aprob_print_node;
  self->dd = dd;
  return NODE_WALKER(self);
}

namespace {

// An EXISTS node becomes a new node of its variables and body, each
// flattened through the master flattener in the same context and mode; the
// other node types of the range have no flat form.
node_ptr flattener_aprob_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                                 node_ptr context, int mode)
{
  // Unlike the other walkers, an unsupported type or a null expression is answered with null and
  // not with an internal error.
  if (expr == nullptr || node_get_type(expr) != EXISTS) return nullptr;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR);
  // The two flattening calls are arguments of one call, so C++ leaves their order open; neither
  // may rely on the other having run first.
  return NodeMgr_new_node(nodes, EXISTS, flattener_base_throw_flatten(self, st, def_hash, car(expr), context, mode),
                          flattener_base_throw_flatten(self, st, def_hash, cdr(expr), context, mode));
}

void flattener_aprob_finalize(Object_ptr object, void*)
{
  // The base part is torn down while the object still exists; only then is its memory given back.
  flattener_base_deinit(FLATTENER_BASE(object));
  MMfree(object);
}

}  // namespace

NodeWalker_ptr FlattenerAprob_create(TarvoEnv_ptr env, const char* name)
{
  FlattenerBase_ptr self = ALLOC(FlattenerBase_TAG, 1);
  flattener_base_init(self, env, name, kLow, kNum, false);
  self->flatten = flattener_aprob_flatten;
  // Destroying the walker through its generic object interface reaches this finaliser, which
  // releases what ALLOC obtained above.
  OBJECT(self)->finalize = flattener_aprob_finalize;
  return NODE_WALKER(self);
}
