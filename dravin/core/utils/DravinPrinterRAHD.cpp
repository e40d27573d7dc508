// RAHD printer. A binary operator of priority b printed in a context of
// priority a is wrapped in parentheses when a >= b and prints its children
// at b; disjunctions (5) and conjunctions (6) always carry their own
// parentheses and nothing more.
#include "dravin/core/utils/DravinPrinterRAHD.h"

#include <cstdint>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// Writes an expression tree as RAHD text through the base printer. The print function chooses the
// form by node type and hands children back to the base with the priority of their context, from
// which the operator helpers decide on parentheses. Results are joined with &&, so the first zero
// stops the rest of the output and reaches the caller. A node type without a case ends in an
// internal error.
constexpr int kFirstCode = 100;
constexpr size_t kCodeCount = 171;

void rahd_finalize(Object_ptr object, void*)
{
  auto self = DRAVIN_PRINTER_RAHD(object);
  dravin_printer_rahd_deinit(self);
  FREE(self);
}

int S(PrinterBase_ptr self, const char* text) { return printer_base_print_string(self, text); }
int P(PrinterBase_ptr self, node_ptr n, int priority) { return printer_base_throw_print_node(self, n, priority); }

// Equal priorities wrap too, which keeps the grouping of the tree visible: x - (y - z) keeps its
// parentheses because the inner minus has a = 13 and b = 13. In x + y * z the product sees 13
// against 15 and stays bare. A null left child prints the right one alone.
int infix(PrinterBase_ptr self, node_ptr n, const char* op, int b, int a)
{
  if (car(n) == nullptr) return P(self, cdr(n), b);
  const bool wrap = a >= b;
  return (!wrap || S(self, "(")) && P(self, car(n), b) && S(self, " ") && S(self, op) && S(self, " ") &&
         P(self, cdr(n), b) && (!wrap || S(self, ")"));
}

int junction(PrinterBase_ptr self, node_ptr n, const char* op, int b)
{
  if (car(n) == nullptr) return P(self, cdr(n), b);
  return S(self, "(") && P(self, car(n), b) && S(self, " ") && S(self, op) && S(self, " ") && P(self, cdr(n), b) &&
         S(self, ")");
}

// Underscores are left out and a number in the right child is appended, so the text a_b with
// number 3 prints as ab3.
int atom(PrinterBase_ptr self, node_ptr n)
{
  std::string text;
  for (const char* c = UStringMgr_get_string_text((string_ptr)car(n)); *c != '\0'; ++c)
    if (*c != '_') text += *c;
  if (cdr(n) != nullptr) text += std::to_string(node_get_int(cdr(n)));
  return S(self, text.c_str());
}

}  // namespace

DravinPrinterRAHD_ptr DravinPrinterRAHD_create(TarvoEnv_ptr env, const char* name)
{
  DravinPrinterRAHD_ptr self = ALLOC(DravinPrinterRAHD_TAG, 1);
  dravin_printer_rahd_init(self, env, name, kFirstCode, kCodeCount);
  return self;
}

void DravinPrinterRAHD_destroy(DravinPrinterRAHD_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void dravin_printer_rahd_init(DravinPrinterRAHD_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num)
{
  // The base is initialised first, so that the finalizer and print function set below are the ones
  // that remain.
  printer_base_init(PRINTER_BASE(self), env, name, low, num, true);
  OBJECT(self)->finalize = rahd_finalize;
  self->print_node = dravin_printer_rahd_print_node;
}

void dravin_printer_rahd_deinit(DravinPrinterRAHD_ptr self) { printer_base_deinit(PRINTER_BASE(self)); }

int dravin_printer_rahd_print_node(PrinterBase_ptr self, node_ptr n, int a)
{
  // An absent node prints nothing and counts as success, so it does not cut short the && chains of
  // its parent.
  if (n == nullptr) return 1;
  if (n == NODE_NO_VALUE) return S(self, "*no value*");
  switch (node_get_type(n)) {
  case CONSTANTS: return S(self, "CONSTANTS ") && P(self, car(n), 0) && S(self, ";");
  case FALSEEXP: return S(self, "FALSE");
  case TRUEEXP: return S(self, "TRUE");
  case SELF: return S(self, "self");
  case ATOM: return atom(self, n);
  case NUMBER: {
    const int v = node_get_int(n);
    if (v >= 0) return S(self, std::to_string(v).c_str());
    // The magnitude of INT_MIN does not fit an int.
    return S(self, "- ") && S(self, std::to_string(-(int64_t)v).c_str());
  }
  // The first two characters of the stored text are skipped, so the text must have at least two.
  case NUMBER_FRAC: return S(self, UStringMgr_get_string_text((string_ptr)car(n)) + 2);
  case NUMBER_REAL:
  case NUMBER_EXP: return S(self, UStringMgr_get_string_text((string_ptr)car(n)));
  case OR: return junction(self, n, "\\/", 5);
  case AND: return junction(self, n, "/\\", 6);
  case EQUAL: return infix(self, n, "=", 9, a);
  case NOTEQUAL: return infix(self, n, "!=", 9, a);
  case LT: return infix(self, n, "<", 9, a);
  case GT: return infix(self, n, ">", 9, a);
  case LE: return infix(self, n, "<=", 9, a);
  case GE: return infix(self, n, ">=", 9, a);
  case PLUS:
    // Without a right child this is a sign. Its operand gets priority 17, above every infix
    // operator here, so a sum under the sign is wrapped: +(x + y).
    if (cdr(n) == nullptr) return S(self, "+") && P(self, car(n), 17);
    return infix(self, n, "+", 13, a);
  case MINUS:
    if (cdr(n) == nullptr) return S(self, "-") && P(self, car(n), 17);
    return infix(self, n, "-", 13, a);
  case MOD: return infix(self, n, "mod", 14, a);
  case TIMES: return infix(self, n, "*", 15, a);
  case UMINUS: {
    node_ptr arg = car(n);
    // Null and NODE_NO_VALUE are ruled out before the type is read, since neither is a node that
    // can be inspected.
    const bool negative_word = arg != nullptr && arg != NODE_NO_VALUE && node_get_type(arg) == NUMBER_SIGNED_WORD &&
                               WordNumber_get_sign((WordNumber_ptr)car(arg));
    return S(self, negative_word ? "- " : "-") && P(self, arg, 17);
  }
  default:
    ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                            "dravin_printer_rahd_print_node: not supported type = %d", node_get_type(n));
  }
}
