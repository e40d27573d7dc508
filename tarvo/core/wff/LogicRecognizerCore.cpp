// Logic recognizer of the core node types. Leaves and operators of a fixed
// class are answered directly; composite operators combine their children's
// classes (the larger code wins) and memoise the result in the master under
// (expression, context).
#include "tarvo/core/wff/LogicRecognizerCore.h"

#include <algorithm>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

constexpr const char* kCoreName = "Core WFF Logic Recognizer";

inline LogicType combine(LogicType a, LogicType b) { return std::max(a, b); }

// A child is classified by this recognizer when it handles the child's type
// and by the master otherwise (a missing child reaches the master too, which
// has no recognizer for it).
LogicType child_class(LogicRecognizerBase_ptr self, node_ptr child, node_ptr context) {
  return logic_recognizer_base_throw_recognize(self, child, context);
}

[[noreturn]] void unhandled_operator(LogicRecognizerBase_ptr self, node_ptr expr) {
  TarvoEnv_ptr env = EnvObject_get_environment(self);
  StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER),
                         "Internal Error: unhandled operator in expr \n%N\n", expr);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

void logic_recognizer_core_finalize(Object_ptr object, void*) {
  auto* self = LOGIC_RECOGNIZER_CORE(object);
  logic_recognizer_core_deinit(self);
  MMfree(self);
}

}  // namespace

LogicRecognizerCore_ptr LogicRecognizerCore_create(TarvoEnv_ptr env) {
  LogicRecognizerCore_ptr self = ALLOC(LogicRecognizerCore_TAG, 1);
  logic_recognizer_core_init(self, env, kCoreName, TARVO_EXPR_SYMBOL_FIRST,
                             TARVO_EXPR_SYMBOL_LAST - TARVO_EXPR_SYMBOL_FIRST);
  return self;
}

void logic_recognizer_core_init(LogicRecognizerCore_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                size_t num) {
  logic_recognizer_base_init(self, env, name, low, num);
  self->recognize = logic_recognizer_core_recognize;
  self->finalize = logic_recognizer_core_finalize;
}

void logic_recognizer_core_deinit(LogicRecognizerCore_ptr self) { logic_recognizer_base_deinit(self); }

LogicType logic_recognizer_core_recognize(LogicRecognizerBase_ptr self, node_ptr expr, node_ptr context) {
  auto* master = MASTER_LOGIC_RECOGNIZER(self->master);

  switch (node_get_type(expr)) {
    case FAILURE:
      return EXP_SIMPLE;

    case CONTEXT: {
      LogicType res = child_class(self, cdr(expr), car(expr));
      if (res == EXP_NONE) unhandled_operator(self, expr);
      return res;
    }

    case EU: case AU: case EBU: case ABU:
    case EX: case AX: case EF: case AF: case EG: case AG:
    case EBF: case EBG: case ABF: case ABG:
      return EXP_CTL;

    case ARRAY: case TWODOTS: case FALSEEXP: case TRUEEXP: case SELF: case ATOM: case NUMBER:
    case DOT: case BIT: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC:
    case NUMBER_REAL: case NUMBER_EXP: case UWCONST: case SWCONST: case COUNT:
      return EXP_SIMPLE;

    // TRIGGERED and RELEASES are the past and future duals of SINCE and
    // UNTIL, so they belong to LTL like them.
    case SINCE: case BOUNDED_SINCE: case UNTIL: case BOUNDED_UNTIL: case TRIGGERED: case RELEASES:
    case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL:
    case OP_ONCE:
      return EXP_LTL;

    case NEXT:
      return EXP_NEXT;

    default:
      break;
  }

  if (master != nullptr) {
    LogicType known = MasterLogicRecognizer_lookup(master, expr, context);
    if (known != EXP_NONE) return known;
  }

  LogicType res;
  switch (node_get_type(expr)) {
    case CONS:
      res = child_class(self, car(expr), context);
      if (cdr(expr) != nullptr) res = combine(res, child_class(self, cdr(expr), context));
      break;

    case CASE: case COLON: case IFTHENELSE: case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND:
    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case UNION: case SETIN: case MOD:
    case PLUS: case MINUS: case TIMES: case DIVIDE:
    case LSHIFT: case RSHIFT: case LROTATE: case RROTATE: case BIT_SELECTION: case CONCATENATION:
    case EXTEND: case WAREAD: case WAWRITE: case WRESIZE:
      res = combine(child_class(self, car(expr), context), child_class(self, cdr(expr), context));
      break;

    case NOT: case UMINUS: case CAST_BOOL: case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED:
    case WSIZEOF: case CAST_TOINT:
      res = child_class(self, car(expr), context);
      break;

    case NFUNCTION:
      res = EXP_SIMPLE;
      {
        node_ptr args = cdr(expr);
        for (; args != nullptr && node_get_type(args) == CONS; args = cdr(args)) {
          res = combine(res, child_class(self, car(args), context));
        }
        // A single argument not wrapped in a list is classified as it is.
        if (args != nullptr) res = combine(res, child_class(self, args, context));
      }
      break;

    default:
      unhandled_operator(self, expr);
  }

  if (master != nullptr) MasterLogicRecognizer_insert(master, expr, context, res);
  return res;
}
