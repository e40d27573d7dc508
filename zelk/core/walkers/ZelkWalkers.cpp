// Normalizer, printer, flattener and type checker of the contract node
// types.
#include "zelk/core/walkers/ZelkWalkers.h"

#include <cstdlib>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/flattening/FlattenerBase.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/CheckerBase.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/node/normalizers/NormalizerBase.h"
#include "tarvo/core/node/printers/PrinterBase.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/parser/zelkSymbols.h"

namespace {

// Rebuilds, prints, types and refuses to flatten contract nodes. Each walker is a base object
// whose callback slots are filled with functions from here and which claims kCount node types
// starting at kLow. The callbacks pass child nodes back to the base's throw functions, so children
// of other node types are handled by the general route. No walker keeps state of its own: node
// manager, expression manager, printer and streams are fetched from the environment when needed.
// ZelkWalkers_register has to run once the masters exist, because it passes over one it does not
// find.
constexpr int kLow = ZELK_SYMBOL_FIRST;
// Both ends belong to the range, hence the plus one: if the first type were 10 and the last 12,
// the count would be 3. A node type added after ZELK_PARAM_CONTRACT falls outside every walker
// here until this end is moved.
constexpr size_t kCount = ZELK_PARAM_CONTRACT - ZELK_SYMBOL_FIRST + 1;

NodeMgr_ptr nodes_of(void* walker)
{
  return (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(walker)), ENV_NODE_MGR);
}

// Works bottom up: the children are normalized first, then the node manager is asked for the node
// with this type and those children. Equal trees therefore end up as the same node, provided their
// children were normalized before.
node_ptr normalizer_zelk_normalize_node(NormalizerBase_ptr self, node_ptr node)
{
  // Ends the recursion: an absent child stays absent.
  if (node == nullptr) return nullptr;
  // The left child of a directed port holds a small integer, not a node, so it is copied as it is;
  // following it as a pointer would read an invalid address.
  node_ptr left = node_get_type(node) == ZELK_DIRECTED_PORT ? car(node)
                                                             : normalizer_base_throw_normalize_node(self, car(node));
  node_ptr right = normalizer_base_throw_normalize_node(self, cdr(node));
  return NodeMgr_find_node(nodes_of(self), node_get_type(node), left, right);
}

// Every contract node is rebuilt from its children but a directed port,
// whose left child is the direction code.
bool normalizer_zelk_rebuilds_children(NormalizerBase_ptr, node_ptr node)
{
  return node_get_type(node) != ZELK_DIRECTED_PORT;
}

// Runs as the object's finalize callback. The base part is released first, since it lives inside
// the memory that free gives back.
void normalizer_zelk_finalize(Object_ptr object, void*)
{
  normalizer_base_deinit(NORMALIZER_BASE(object));
  free(object);
}

// Lets the printer recognize a guard that is the constant true, which it leaves out of the text.
bool is_true(PrinterBase_ptr self, node_ptr n)
{
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)), ENV_EXPR_MANAGER);
  return ExprMgr_is_true(exprs, n);
}

// The result is nonzero when everything was printed. The chains of && stop at the first piece that
// fails, so the pieces must stand in the order of the text. The last argument is not used, and
// children are printed with 0 in its place.
int printer_zelk_print_node(PrinterBase_ptr self, node_ptr node, int)
{
  auto S = [self](const char* text) { return printer_base_print_string(self, text); };
  auto P = [self](node_ptr n) { return printer_base_throw_print_node(self, n, 0); };
  // lo <= i < hi: the lower comparison whole, then the upper sign and limit.
  auto bound = [&](node_ptr b) {
    // The upper comparison repeats the variable, so its left operand is dropped: the pair "0 <= i"
    // and "i < 4" prints as "0 <= i < 4". Any upper operator other than LT is printed as " <= ".
    return P(car(b)) && S(node_get_type(cdr(b)) == LT ? " < " : " <= ") && P(cdr(cdr(b)));
  };
  node_ptr L = car(node);
  node_ptr R = cdr(node);
  switch (node_get_type(node)) {
    case ZELK_COMPONENT: {
      int ok = S("COMPONENT ") && P(L) && S("\n");
      // The right child pairs the interface list with the refinement list; an empty list gets no
      // heading. After a failure ok stays zero, so the remaining items are not printed.
      if (R != nullptr && car(R) != nullptr) {
        ok = ok && S("INTERFACE\n");
        for (node_ptr l = car(R); l != nullptr; l = cdr(l)) {
          if (ok) ok = P(car(l));
          S("\n");
        }
      }
      if (R != nullptr && cdr(R) != nullptr) {
        ok = ok && S("REFINEMENT\n");
        for (node_ptr l = cdr(R); l != nullptr; l = cdr(l)) {
          if (ok) ok = P(car(l));
          S("\n");
        }
      }
      return ok && S("\n");
    }
    case ZELK_PORT: {
      int ok = S("PORT ") && P(L) && S(" : ");
      node_ptr t = R;
      // Peels one array layer per round, writing its range, until the element type is reached:
      // ranges A and B around a type T give "array(A) of array(B) of T".
      while (ok && t != nullptr && node_get_type(t) == ARRAY_TYPE) {
        ok = S("array(") && P(cdr(car(t))) && S(") of ");
        t = cdr(t);
      }
      return ok && P(t);
    }
    case ZELK_PARAMETER: return S("PARAMETER \n") && P(L) && P(R) && S(";");
    case ZELK_TIMER: return S("TIMER \n") && P(L) && P(R) && S(";");
    case ZELK_DELAY: return S("DELAY \n") && P(L) && P(R) && S(";");
    case ZELK_CONTRACT:
      // The right child is the pair of assumption and guarantee.
      return S("CONTRACT ") && P(L) && S("\nassume : ") && P(car(R)) && S(";\nguarantee : ") && P(cdr(R)) && S(";");
    case ZELK_SUB: return S("SUB ") && P(L) && S(" : ") && P(R);
    case ZELK_CONNECTION: return S("CONNECTION ") && P(L) && S(" := ") && P(R) && S(";");
    case ZELK_REFINEDBY: return S("REFINE \n") && P(L) && P(R) && S(";");
    case ZELK_CHANGE: return S("change \n") && P(L);
    case ZELK_PROVIDED: return S("PROVIDED ") && P(L);
    case ZELK_REQUIRED: return S("REQUIRED ") && P(L);
    case ZELK_OPERATION: {
      int ok = S("OPERATION PORT ") && P(L) && S("(");
      // Starts at 1 so that an operation without parameters counts as printed and gives "()".
      int last = 1;
      for (node_ptr l = ok ? car(R) : nullptr; l != nullptr; l = cdr(l)) {
        last = P(car(l));
        // The separator is written only when another parameter follows: three parameters get two
        // of them.
        if (cdr(l) != nullptr) S(" , ");
      }
      return ok && last && S(") : ") && P(cdr(R)) && S(";");
    }
    case ZELK_VOID: return S("void");
    case ZELK_DIRECTED_PORT:
      // node_get_int reads the direction code kept in place of a left child, the same one the
      // normalizer leaves untouched. Code 4 prints the port with no direction word.
      switch (node_get_int(node)) {
        case 2: return S("INPUT ") && P(R);
        case 3: return S("OUTPUT ") && P(R);
        case 4: return P(R);
        default: UTILS_UNREACHABLE();
      }
    case ZELK_CONSTRAINT: return S("CONSTRAINT\n") && P(L);
    case ZELK_SYSTEM: return S("system ") && P(L);
    case ZELK_REFINEMENT: return P(L);
    case ZELK_ASYNC_REFINEMENT: return S("ASYNC ") && P(L);
    case ZELK_REQUIRES_DISCRETE: return S("@requires discrete-time");
    case ZELK_REQUIRES_HYBRID: return S("@requires hybrid-time");
    // The left child pairs the name with the element type, and the range sits in the right part of
    // the pair at the head of the right child. The text needs name, range, type, so the printing
    // moves between the two children.
    case ZELK_SUB_ARRAY: return S("SUB ") && P(car(L)) && S(": array(") && P(cdr(car(R))) && S(") of ") && P(cdr(L));
    // A guard that is absent or constant true is not printed, so an unconditional subcomponent
    // reads as a plain one. The null test comes first, so is_true is not asked about an absent
    // guard.
    case ZELK_PARAM_SUB: return P(L) && (R == nullptr || is_true(self, R) || (S(" if (") && P(R) && S(")")));
    case ZELK_PARAM_PORT: return P(L) && (R == nullptr || is_true(self, R) || (S(" if(") && P(R) && S(")")));
    // The bound is stored to the right of the body but printed before it, as in "count(for 0 <= i
    // < 4, body)".
    case ZELK_COUNT: return S("count(") && S("for ") && bound(R) && S(", ") && P(L) && S(")");
    case ZELK_BIG_OR: return S("big_or(") && S("for ") && bound(R) && S(", ") && P(L) && S(")");
    case ZELK_BIG_AND: return S("big_and(") && S("for ") && bound(R) && S(", ") && P(L) && S(")");
    case ZELK_REFINEDBY_BODY: {
      // The left child is either the formula alone or a CONS pair of formula and guard. With a
      // guard g and a bound the text becomes "formula if (g) for 0 <= i < 4".
      const bool guarded = L != nullptr && node_get_type(L) == CONS;
      int ok = P(guarded ? car(L) : L);
      if (ok && guarded && cdr(L) != nullptr && !is_true(self, cdr(L))) ok = S(" if (") && P(cdr(L)) && S(")");
      if (ok && R != nullptr) ok = S(" for ") && bound(R);
      return ok;
    }
    default:
      // No value is returned on this path, so the function relies on the report not coming back.
      ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))), "%s: unsupported type = %d",
                              "printer_zelk_print_node", node_get_type(node));
  }
}

void printer_zelk_finalize(Object_ptr object, void*)
{
  printer_base_deinit(PRINTER_BASE(object));
  free(object);
}

/* ----------------------------------------------------------- flattener */

// Contract nodes never reach a flattened model: they are translated into
// modules before anything is flattened. One that does is a fault of the
// caller, reported at the node's line.
node_ptr flattener_zelk_flatten(FlattenerBase_ptr, SymbTable_ptr, hash_ptr, node_ptr expr, node_ptr, int)
{
  if (expr == nullptr) return nullptr;
  // Set before the macro below, so that the line number is in place when the failure is reported.
  tarvo_yylineno = node_get_lineno(expr);
  UTILS_UNREACHABLE();
}

void flattener_zelk_finalize(Object_ptr object, void*)
{
  flattener_base_deinit(FLATTENER_BASE(object));
  free(object);
}

/* ------------------------------------------------------------- checker */

// The type of an iterative node: its body and bound are typed, an error of
// the body (or else of the bound) is the answer; a bound that is not boolean
// is reported, with the comparisons that are not, and gives the error type. A well-typed big_or
// or big_and is boolean, a count an integer.
SymbType_ptr check_iterative(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  SymbType_ptr body = checker_base_throw_check_expr(self, car(expr), context);
  // Only the error type stops here; a null body type goes on to the bound.
  if (body != nullptr && SymbType_is_error(body)) return body;
  node_ptr bound = cdr(expr);
  const char* what = node_get_type(expr) == ZELK_BIG_OR ? "BIG_OR" : node_get_type(expr) == ZELK_BIG_AND ? "BIG_AND"
                                                                                                          : "COUNT_ITERATOR";
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  StreamMgr_ptr streams = StreamMgr_of(env);
  bool ok = true;
  // A missing bound is accepted: the node then gets its normal boolean or integer type.
  if (bound != nullptr) {
    // The bound is the pair of its two comparisons: an error type of either
    // is the bound's error; it is boolean when both are.
    SymbType_ptr lower = checker_base_throw_check_expr(self, car(bound), context);
    // Both comparisons are typed before either result is judged, so problems inside the upper one
    // are reported even when the lower one failed. If both have the error type, the lower one is
    // returned.
    SymbType_ptr upper = checker_base_throw_check_expr(self, cdr(bound), context);
    if (lower != nullptr && SymbType_is_error(lower)) return lower;
    if (upper != nullptr && SymbType_is_error(upper)) return upper;
    const bool lower_bool = lower != nullptr && SymbType_is_boolean(lower);
    const bool upper_bool = upper != nullptr && SymbType_is_boolean(upper);
    // The general message comes before the specific ones. An integer lower side with a boolean
    // upper side gives two reports, this one and the one on the lower bound; two wrong sides give
    // three.
    if (!lower_bool || !upper_bool) {
      StreamMgr_nprint_error(streams, printer, "In %s expression\n'%N'\nright operand is not Boolean\n", what, expr);
    }
    if (lower == nullptr || !SymbType_is_boolean(lower)) {
      StreamMgr_nprint_error(streams, printer, "In %s expression\n'%N'\n lower bound is not Boolean\n", what, expr);
      ok = false;
    }
    if (upper == nullptr || !SymbType_is_boolean(upper)) {
      StreamMgr_nprint_error(streams, printer, "In %s expression\n'%N'\n upper bound is not Boolean\n", what, expr);
      ok = false;
    }
  }
  if (!ok) return SymbTablePkg_error_type(env);
  return node_get_type(expr) == ZELK_COUNT ? SymbTablePkg_integer_type(env) : SymbTablePkg_boolean_type(env);
}

SymbType_ptr checker_zelk_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  // The key is made from both expression and context, since the same node may have another type in
  // another context. A known type is returned without walking the children again, so their
  // messages are not repeated.
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  node_ptr key = type_checker_memo_key(tc, expr, context);
  SymbType_ptr known = tc_lookup_expr_type(tc, key);
  if (known != nullptr) return known;
  SymbType_ptr type;
  switch (node_get_type(expr)) {
    // Only the left child decides the type; the right child is not examined here.
    case ZELK_CONNECTION: type = checker_base_throw_check_expr(self, car(expr), context); break;
    case ZELK_COUNT:
    case ZELK_BIG_OR:
    case ZELK_BIG_AND: type = check_iterative(self, expr, context); break;
    default:
      // Leaves type unset, so the code below relies on the report not returning.
      ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))), "%s: not supported type",
                              "checker_zelk_check_expr");
  }
  return tc_set_expression_type(tc, key, type);
}

// The checker raises no violations of its own kinds; any that reaches it
// counts as an error.
bool checker_zelk_viol_handler(CheckerBase_ptr, TypeViolationKind, node_ptr) { return true; }

void checker_zelk_finalize(Object_ptr object, void*)
{
  checker_base_deinit(CHECKER_BASE(object));
  free(object);
}

}  // namespace

// The callbacks are assigned after the base is initialized, so they replace whatever the base put
// into those slots. The caller owns the result until it registers it with a master or passes it to
// CheckerZelk_destroy.
CheckerBase_ptr CheckerZelk_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(CheckerBase_TAG, 1);
  checker_base_init(self, env, ZELK_CHECKER_NAME, kLow, kCount);
  self->check_expr = checker_zelk_check_expr;
  self->viol_handler = checker_zelk_viol_handler;
  OBJECT(self)->finalize = checker_zelk_finalize;
  return self;
}

void CheckerZelk_destroy(CheckerBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void CheckerZelk_register(TypeChecker_ptr checker)
{
  auto master = (MasterNodeWalker_ptr)checker;
  // The lookup by name makes a second call do nothing. The name given to the base in
  // CheckerZelk_create must be this same constant, or each call would add another checker.
  if (MasterNodeWalker_get_walker(master, ZELK_CHECKER_NAME) != nullptr) return;
  MasterNodeWalker_register_walker(master, NODE_WALKER(CheckerZelk_create(EnvObject_get_environment(ENV_OBJECT(master)))));
}

// The name is left to the caller, but ZelkWalkers_register finds an existing normalizer only under
// ZELK_NORMALIZER_NAME.
NormalizerBase_ptr NormalizerZelk_create(TarvoEnv_ptr env, const char* name)
{
  auto self = ALLOC(NormalizerBase_TAG, 1);
  normalizer_base_init(self, env, name, kLow, kCount, true);
  self->normalize_node = normalizer_zelk_normalize_node;
  // Has to agree with normalizer_zelk_normalize_node on the one type whose left child is not a
  // node.
  self->rebuilds_children = normalizer_zelk_rebuilds_children;
  OBJECT(self)->finalize = normalizer_zelk_finalize;
  return self;
}

PrinterBase_ptr PrinterZelk_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(PrinterBase_TAG, 1);
  printer_base_init(self, env, ZELK_PRINTER_NAME, kLow, kCount, false);
  self->print_node = printer_zelk_print_node;
  OBJECT(self)->finalize = printer_zelk_finalize;
  return self;
}

void PrinterZelk_destroy(PrinterBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }

FlattenerBase_ptr FlattenerZelk_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(FlattenerBase_TAG, 1);
  flattener_base_init(self, env, ZELK_FLATTENER_NAME, kLow, kCount, false);
  self->flatten = flattener_zelk_flatten;
  OBJECT(self)->finalize = flattener_zelk_finalize;
  return self;
}

void FlattenerZelk_destroy(FlattenerBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Each master is tested on its own, so a call made when some of them were missing can be followed
// by another that adds just the walkers still absent.
void ZelkWalkers_register(TarvoEnv_ptr env)
{
  auto norm = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  if (norm != nullptr && MasterNodeWalker_get_walker(norm, ZELK_NORMALIZER_NAME) == nullptr) {
    MasterNodeWalker_register_walker(norm, NODE_WALKER(NormalizerZelk_create(env, ZELK_NORMALIZER_NAME)));
  }
  auto printer = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  if (printer != nullptr && MasterNodeWalker_get_walker(printer, ZELK_PRINTER_NAME) == nullptr) {
    MasterNodeWalker_register_walker(printer, NODE_WALKER(PrinterZelk_create(env)));
  }
  MasterNodeWalker_ptr flattener = MasterCompileFlattener_of(env);
  if (flattener != nullptr && MasterNodeWalker_get_walker(flattener, ZELK_FLATTENER_NAME) == nullptr) {
    MasterNodeWalker_register_walker(flattener, NODE_WALKER(FlattenerZelk_create(env)));
  }
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  // The checker hangs on the symbol table's type checker, not on the environment, so without a
  // symbol table none is registered here.
  if (st != nullptr) CheckerZelk_register(SymbTable_get_type_checker(st));
}
