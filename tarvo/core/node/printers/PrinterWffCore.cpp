// One-line printer of the core expression nodes.
//
// Every print request carries the priority (binding strength) of its
// context, 0 at the root. An operator of priority p is put in parentheses
// when the context priority is p or more, and prints its operands with
// priority p, so that both operands of an infix operator bind at least as
// tightly as the operator itself: a - (b - c) and (a - b) - c both keep
// their parentheses. The boolean connectives and the binary temporal
// operators are always parenthesised.
#include "tarvo/core/node/printers/PrinterWffCore.h"

#include <cstdio>
#include <cstdlib>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compile_internal_array.h"
#include "tarvo/core/node/node_env.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Always-enclosed operators ignore the context priority.
constexpr bool kAlways = true;
// For operators that are enclosed only when the context priority is as high as their own or
// higher.
constexpr bool kByContext = false;

inline int S(PrinterBase_ptr self, const char* text)
{
  return printer_base_print_string(self, text);
}

// The priority given here arrives as the context c when the child is handled by
// printer_wff_core_print_node.
inline int P(PrinterBase_ptr self, node_ptr n, int priority)
{
  return printer_base_throw_print_node(self, n, priority);
}

int prefix(PrinterBase_ptr self, node_ptr n, const char* op, int p, int c)
{
  // NOT has priority 17. Under a product (15) it stays bare, as in "!a * b", but under another NOT
  // the test is 17 >= 17 and the text is "!(!a)". The operand gets p in turn, so a comparison (9)
  // below NOT is enclosed.
  const bool par = c >= p;
  return (!par || S(self, "(")) && S(self, op) && P(self, car(n), p) && (!par || S(self, ")"));
}

int infix(PrinterBase_ptr self, node_ptr n, const char* op, int p, int c, bool always)
{
  // A product (15) inside a sum (13) sees c = 13 and stays bare: "a + b * c". A sum inside a
  // product sees c = 15 and is enclosed: "(a + b) * c".
  const bool par = always || c >= p;
  if (par && !S(self, "(")) return 0;
  // With no left operand the operator is dropped too and only the right one is printed, still
  // inside the parentheses if they were opened.
  if (car(n) != nullptr) {
    if (!(P(self, car(n), p) && S(self, " ") && S(self, op) && S(self, " "))) return 0;
  }
  if (!P(self, cdr(n), p)) return 0;
  return !par || S(self, ")");
}

// op lo..hi operand, e.g. "EBF 1..3 p".
int bounded_prefix(PrinterBase_ptr self, node_ptr n, const char* op, int c)
{
  const int p = 8;
  const bool par = c >= p;
  // The node has the operand in its car and the pair of bounds in its cdr, the reverse of the
  // printed order. At context 8, as below another temporal operator, the whole is enclosed: "(EBF
  // 1..3 p)".
  node_ptr range = cdr(n);
  return (!par || S(self, "(")) && S(self, op) && P(self, car(range), p) && S(self, "..") &&
         P(self, cdr(range), p) && S(self, " ") && P(self, car(n), p) && (!par || S(self, ")"));
}

// name(operand); never enclosed.
int function(PrinterBase_ptr self, node_ptr n, const char* name)
{
  // The argument restarts at priority 0, because the call's own parentheses already keep it apart
  // from its surroundings.
  return S(self, name) && S(self, "(") && P(self, car(n), 0) && S(self, ")");
}

// name(left, right)
int function2(PrinterBase_ptr self, node_ptr n, const char* name, const char* sep)
{
  // Unlike in function, the name passed in must include the opening parenthesis, for example
  // "extend(", and sep must bring its own spaces.
  return S(self, name) && P(self, car(n), 0) && S(self, sep) && P(self, cdr(n), 0) &&
         S(self, ")");
}

int print_int(PrinterBase_ptr self, const char* fmt, int value)
{
  // The formats used are a number with at most one character before it, so 12 characters are the
  // most that is written.
  char buf[24];
  snprintf(buf, sizeof(buf), fmt, value);
  return S(self, buf);
}

// A failure node is FAILURE(COLON(interned message, kind), line).
int print_failure(PrinterBase_ptr self, node_ptr n)
{
  // The size is exact: ", line -2147483648)" has 19 characters, plus the terminator. A longer text
  // in the format needs a larger buffer.
  char line[20];
  const int len = snprintf(line, sizeof(line), ", line %d)", NODE_TO_INT(cdr(n)));
  // snprintf returns the length it wanted to write, so a value of 20 or more means that the text
  // was cut. That ends the whole process with status 5 and does not return 0.
  if (len < 0 || len >= (int)sizeof(line)) {
    fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
    exit(5);
  }
  // Only the message and the line are shown, not the kind. The closing parenthesis is already part
  // of the line text.
  return S(self, "FAILURE(\"") && S(self, UStringMgr_get_string_text((string_ptr)car(car(n)))) && S(self, "\"") &&
         S(self, line);
}

int print_word_constant(PrinterBase_ptr self, node_ptr n, bool is_signed)
{
  // Base and signedness only affect the text; the setting is read from the environment for each
  // constant.
  const int base = NodeEnv_output_word_format(EnvObject_get_environment(ENV_OBJECT(self)));
  return S(self, WordNumber_to_based_string((WordNumber_ptr)car(n), base, is_signed));
}

// Word types: word[N] and signed word[N]; a word built from bits prints as
// word1(b0) :: word1(b1) :: ...
int print_word_type(PrinterBase_ptr self, node_ptr n, int c, bool is_signed)
{
  node_ptr arg = car(n);
  // Only a cons list holds bits. Any other width (a number, or the
  // expression of a declaration whose width is no constant, which its
  // error message prints) goes in brackets: read as a list, its children
  // would be taken for nodes.
  if (arg != nullptr && node_get_type(arg) != CONS) {
    return S(self, is_signed ? "signed word[" : "word[") && P(self, arg, 0) && S(self, "]");
  }
  // A list of bits prints as a chain of "::", so it is enclosed under the same rule as
  // CONCATENATION, whose priority is 16.
  const bool par = c >= 16;
  if (par && !S(self, "(")) return 0;
  bool first = true;
  for (node_ptr bits = arg; bits != nullptr; bits = cdr(bits), first = false) {
    // The separator is part of every opening text but the first, so bits b0 and b1 give "word1(b0)
    // :: word1(b1)" with nothing left over at the end.
    if (!(S(self, first ? "word1(" : " :: word1(") && P(self, car(bits), 16) && S(self, ")"))) {
      return 0;
    }
  }
  return !par || S(self, ")");
}

int print_internal_array(PrinterBase_ptr self, node_ptr n)
{
  if (!S(self, "INTERNAL_ARRAY_STRUCT(")) return 0;
  // The subtype is only shown as present or absent, not printed.
  if (!S(self, Compile_get_internal_array_subtype(n) == nullptr ? "Nil, " : "typeof(...), ")) {
    return 0;
  }
  char bounds[48];
  snprintf(bounds, sizeof(bounds), "[%d,%d]", Compile_get_internal_array_lower_bound(n),
           Compile_get_internal_array_upper_bound(n));
  if (!(S(self, bounds) && S(self, ", "))) return 0;
  // The elements from the last to the first.
  node_ptr* elems = Compile_get_internal_array_local_array(n);
  const int size = Compile_get_internal_array_local_array_size(n);
  for (int i = size - 1; i >= 0; --i) {
    // The loop runs downwards, so the first element written is size - 1 and the comma goes before
    // each later one. Size 3 gives elements 2, 1, 0 with two commas; size 0 gives none.
    if (i < size - 1 && !S(self, ", ")) return 0;
    if (!P(self, elems[i], 0)) return 0;
  }
  return S(self, ")");
}

// case c1 : v1; ... TRUE : default; esac, one branch per line.
int print_case(PrinterBase_ptr self, node_ptr n)
{
  if (!S(self, "case\n")) return 0;
  // The chain is flattened into a single case. Each link has a pair of condition and value in its
  // car and the rest in its cdr, so a : 1, then b : 2, then 3 prints the lines "a : 1;", "b : 2;"
  // and "TRUE : 3;" before "esac".
  node_ptr rest = n;
  do {
    n = rest;
    if (!(P(self, car(car(n)), 0) && S(self, " : ") && P(self, cdr(car(n)), 0) && S(self, ";\n"))) {
      return 0;
    }
    // The loop goes on while the rest is another branch, be it CASE or IFTHENELSE; whatever stops
    // it is the default value.
    rest = cdr(n);
  } while (rest != nullptr && (node_get_type(rest) == CASE || node_get_type(rest) == IFTHENELSE));

  // A failure node in the default position stands for a case without a default, so no TRUE branch
  // is written for it. The null test comes first because the type is read from the node.
  if (rest != nullptr && node_get_type(rest) == FAILURE) return S(self, "esac");
  return S(self, "TRUE : ") && P(self, rest, 0) && S(self, ";\n") && S(self, "esac");
}

// Bounded past/future operator with an optional [lo,hi] interval.
int print_ltl_interval(PrinterBase_ptr self, node_ptr n, int c, const char* op)
{
  // Each buffer holds 8 characters. The longer form adds three to the operator and needs a
  // terminator, so an operator of up to 4 characters fits; those passed have one.
  char plain[8];
  char opened[8];
  snprintf(plain, sizeof(plain), " %s ", op);
  snprintf(opened, sizeof(opened), " %s [", op);
  // Without an interval this is an ordinary prefix operator of priority 8, and the spaces around
  // its letter belong to the operator text.
  if (cdr(n) == nullptr) return prefix(self, n, plain, 8, c);
  // The cdr is the pair of bounds: G over p with 1 and 3 gives " G [1,3] p".
  return S(self, opened) && P(self, car(cdr(n)), 0) && S(self, ",") && P(self, cdr(cdr(n)), 0) &&
         S(self, "] ") && P(self, car(n), 0);
}

int print_bounded_binary(PrinterBase_ptr self, node_ptr n, const char* op)
{
  // The car pairs the two operands and the cdr the two bounds. Each operand gets its own
  // parentheses and can start at priority 0: "((a) U [1,3] (b))".
  node_ptr ops = car(n);
  node_ptr range = cdr(n);
  return S(self, "((") && P(self, car(ops), 0) && S(self, ") ") && S(self, op) && S(self, " [") &&
         P(self, car(range), 0) && S(self, ",") && P(self, cdr(range), 0) && S(self, "] (") &&
         P(self, cdr(ops), 0) && S(self, "))");
}

// Does not return, which is why the default case of the main switch needs no result.
[[noreturn]] void unsupported(PrinterBase_ptr self, int type)
{
  ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                          "printer_wff_core_print_node: not supported type = %d", type);
}

}  // namespace

PrinterWffCore_ptr PrinterWffCore_create(TarvoEnv_ptr env, const char* name)
{
  PrinterWffCore_ptr self = ALLOC(PrinterWffCore_TAG, 1);
  // Registers the whole core range, given as the first code and a count.
  printer_wff_core_init(self, env, name, TARVO_CORE_SYMBOL_FIRST,
                        TARVO_CORE_SYMBOL_LAST - TARVO_CORE_SYMBOL_FIRST);
  return self;
}

// Separate from the create function, with name and range as parameters, so that a struct extending
// this one can be initialised in memory of its own.
void printer_wff_core_init(PrinterWffCore_ptr self, TarvoEnv_ptr env, const char* name, int low,
                           size_t num)
{
  printer_base_init(PRINTER_BASE(self), env, name, low, num, true);
  // Set after the base init so that this function is the one in place when printing starts.
  self->print_node = printer_wff_core_print_node;
}

void printer_wff_core_deinit(PrinterWffCore_ptr self)
{
  // Only the contents held by the base are released; the object's memory is not freed here.
  printer_base_deinit(PRINTER_BASE(self));
}

int printer_wff_core_print_node(PrinterBase_ptr self, node_ptr n, int c)
{
  // A missing node prints as nothing and counts as success, so a form with an empty operand is not
  // cut short.
  if (n == nullptr) return 1;
  // NODE_NO_VALUE is a marker and not a real node, so it is tested before the type is read.
  if (n == NODE_NO_VALUE) return S(self, "*no value*");

  const int type = node_get_type(n);
  switch (type) {
    case CONSTANTS:
      return S(self, "CONSTANTS ") && P(self, car(n), 0) && S(self, ";");
    case ATTIME:
      // The cdr, written right after the "@", is the time, and the car is the expression between
      // the braces.
      return S(self, "@") && P(self, cdr(n), 0) && S(self, "{") && P(self, car(n), 0) && S(self, "}");
    case FAILURE:
      return print_failure(self, n);
    case CONTEXT:
      // The inner expression takes the priority of the place the context
      // stands in: NOT(CONTEXT(a = b)) must print "!(a = b)", not "!a = b",
      // which reads back as (!a) = b.
      if (!P(self, cdr(n), c)) return 0;
      // A null context adds nothing, so the expression prints as if it were not wrapped.
      return car(n) == nullptr || (S(self, " IN ") && P(self, car(n), 0));
    case EU:
    case AU:
      // The brackets enclose both operands, so the context priority is not consulted. The text
      // ends with a space, which anything placed after it has to expect.
      return S(self, type == EU ? "E" : "A") && S(self, " [ ") &&
             (car(n) == nullptr || (P(self, car(n), 8) && S(self, " U "))) && P(self, cdr(n), 8) &&
             S(self, " ] ");
    case EBU:
    case ABU:
      // The car pairs the operands and the cdr the bounds, printed interleaved: "E [ p BU 1..3 q ]
      // ".
      return S(self, type == EBU ? "E" : "A") && S(self, " [ ") && P(self, car(car(n)), 8) &&
             S(self, " ") && S(self, "BU") && S(self, " ") && P(self, car(cdr(n)), 8) &&
             S(self, "..") && P(self, cdr(cdr(n)), 8) && S(self, " ") && P(self, cdr(car(n)), 8) &&
             S(self, " ] ");
    case MINU:
    case MAXU:
      return S(self, type == MINU ? "MIN" : "MAX") && S(self, " [ ") &&
             (car(n) == nullptr || (P(self, car(n), 8) && S(self, " , "))) && P(self, cdr(n), 8) &&
             S(self, " ] ");
    case VAR:
      return prefix(self, n, "VAR ", 8, c);
    case IVAR:
      return prefix(self, n, "IVAR ", 8, c);
    case BOOLEAN:
      return S(self, "boolean");
    case ARRAY:
      return P(self, car(n), 0) && S(self, "[") && P(self, cdr(n), 0) && S(self, "]");
    case SCALAR:
      return S(self, "{") && P(self, car(n), 0) && S(self, "}");
    case CONS:
      // A list prints without brackets, as "a, b, c"; SCALAR adds the braces around it. The
      // recursion follows the cdr, and a null cdr ends the list without a trailing comma.
      if (!P(self, car(n), 0)) return 0;
      return cdr(n) == nullptr || (S(self, ", ") && P(self, cdr(n), 0));
    case EQDEF:
      // With priority 1 an assignment is bare at the root, where the context is 0, and enclosed
      // under any operator.
      return infix(self, n, ":=", 1, c, kByContext);
    case TWODOTS:
      return infix(self, n, "..", 3, c, kByContext);
    case FALSEEXP:
      return S(self, "FALSE");
    case TRUEEXP:
      return S(self, "TRUE");
    case SELF:
      return S(self, "self");
    case CASE:
      return print_case(self, n);
    case IFTHENELSE:
      // Enclosed in every context, with a space on both outer sides. An IFTHENELSE that continues
      // a CASE chain does not come here, since print_case takes it as a further branch.
      return S(self, " (") && P(self, car(car(n)), 0) && S(self, " ? ") && P(self, cdr(car(n)), 0) &&
             S(self, " : ") && P(self, cdr(n), 0) && S(self, ") ");
    case ATOM:
      if (!S(self, UStringMgr_get_string_text((string_ptr)car(n)))) return 0;
      // A number in the cdr is a suffix to the name, so x with 3 prints "x_3"; a null cdr means a
      // plain name.
      return cdr(n) == nullptr || print_int(self, "_%d", NODE_TO_INT(cdr(n)));
    case NUMBER:
      return print_int(self, "%d", node_get_int(n));
    case IMPLIES:
      // The priority only matters for the operands here, as the operator itself is enclosed in
      // every context.
      return infix(self, n, "->", 4, c, kAlways);
    case IFF:
      return infix(self, n, "<->", 4, c, kAlways);
    case OR:
      return infix(self, n, "|", 5, c, kAlways);
    case XOR:
      return infix(self, n, "xor", 4, c, kAlways);
    case XNOR:
      return infix(self, n, "xnor", 4, c, kAlways);
    case AND:
      // A missing operand counts as true, so a conjunction with neither side is TRUE.
      if (car(n) == nullptr && cdr(n) == nullptr) return S(self, "TRUE");
      if (car(n) == nullptr) return P(self, cdr(n), 0);
      if (cdr(n) == nullptr) return P(self, car(n), 0);
      return infix(self, n, "&", 6, c, kAlways);
    case NOT:
      return prefix(self, n, "!", 17, c);
    case EX:
      return prefix(self, n, "EX ", 8, c);
    case AX:
      return prefix(self, n, "AX ", 8, c);
    case EF:
      return prefix(self, n, "EF ", 8, c);
    case AF:
      return prefix(self, n, "AF ", 8, c);
    case EG:
      return prefix(self, n, "EG ", 8, c);
    case AG:
      return prefix(self, n, "AG ", 8, c);
    case SINCE:
      return infix(self, n, "S", 8, c, kAlways);
    case UNTIL:
      return infix(self, n, "U", 8, c, kAlways);
    case TRIGGERED:
      return infix(self, n, "T", 8, c, kAlways);
    case RELEASES:
      return infix(self, n, "V", 8, c, kAlways);
    case BOUNDED_SINCE:
      return print_bounded_binary(self, n, "S");
    case BOUNDED_UNTIL:
      return print_bounded_binary(self, n, "U");
    case EBF:
      return bounded_prefix(self, n, "EBF ", c);
    case EBG:
      return bounded_prefix(self, n, "EBG ", c);
    case ABF:
      return bounded_prefix(self, n, "ABF ", c);
    case ABG:
      return bounded_prefix(self, n, "ABG ", c);
    case OP_NEXT:
      return prefix(self, n, " X ", 8, c);
    case OP_PREC:
      return prefix(self, n, " Y ", 8, c);
    case OP_NOTPRECNOT:
      return prefix(self, n, " Z ", 8, c);
    case OP_GLOBAL:
      return print_ltl_interval(self, n, c, "G");
    case OP_FUTURE:
      return print_ltl_interval(self, n, c, "F");
    case OP_HISTORICAL:
      return print_ltl_interval(self, n, c, "H");
    case OP_ONCE:
      return print_ltl_interval(self, n, c, "O");
    case EQUAL:
      // All six comparisons share priority 9, so one inside another keeps its parentheses: "a = (b
      // = c)".
      return infix(self, n, "=", 9, c, kByContext);
    case NOTEQUAL:
      return infix(self, n, "!=", 9, c, kByContext);
    case LT:
      return infix(self, n, "<", 9, c, kByContext);
    case GT:
      return infix(self, n, ">", 9, c, kByContext);
    case LE:
      return infix(self, n, "<=", 9, c, kByContext);
    case GE:
      return infix(self, n, ">=", 9, c, kByContext);
    case UNION:
      return infix(self, n, "union", 11, c, kByContext);
    case SETIN:
      // Membership binds less tightly than union (11), so "a in b union c" needs no parentheses
      // around the union.
      return infix(self, n, "in", 10, c, kByContext);
    case MOD:
      return infix(self, n, "mod", 14, c, kByContext);
    case PLUS:
      // A null right side marks the unary form, which binds as tightly as NOT, at 17, and not at
      // the 13 of the sum.
      if (cdr(n) == nullptr) return prefix(self, n, "+", 17, c);
      return infix(self, n, "+", 13, c, kByContext);
    case MINUS:
      if (cdr(n) == nullptr) return prefix(self, n, "-", 17, c);
      return infix(self, n, "-", 13, c, kByContext);
    case TIMES:
      // Product and quotient have the same priority, so mixing them keeps the grouping visible:
      // "(a / b) * c".
      return infix(self, n, "*", 15, c, kByContext);
    case DIVIDE:
      return infix(self, n, "/", 15, c, kByContext);
    case UMINUS: {
      // "- " keeps the operator apart from a negative constant's own sign.
      node_ptr arg = car(n);
      // Null and NODE_NO_VALUE are ruled out first, because the next two tests read the type and
      // the word value of the operand.
      const bool negative_word = arg != nullptr && arg != NODE_NO_VALUE &&
                                 node_get_type(arg) == NUMBER_SIGNED_WORD &&
                                 WordNumber_get_sign((WordNumber_ptr)car(arg));
      return prefix(self, n, negative_word ? "- " : "-", 17, c);
    }
    case NEXT:
      return function(self, n, "next");
    case SMALLINIT:
      return function(self, n, "init");
    case DOT:
      // A name without an outer part prints alone, with no leading dot.
      if (car(n) == nullptr) return P(self, cdr(n), 0);
      return P(self, car(n), 0) && S(self, ".") && P(self, cdr(n), 0);
    case BIT:
      // The bit number is stored in the pointer field itself, so it is converted and not printed
      // as a node.
      return P(self, car(n), 0) && print_int(self, ".%d", NODE_TO_INT(cdr(n)));
    case UNSIGNED_WORD:
      return print_word_type(self, n, c, false);
    case SIGNED_WORD:
      return print_word_type(self, n, c, true);
    case NUMBER_UNSIGNED_WORD:
      return print_word_constant(self, n, false);
    case NUMBER_SIGNED_WORD:
      return print_word_constant(self, n, true);
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
      // These constants are kept as interned text and written back exactly as stored.
      return S(self, UStringMgr_get_string_text((string_ptr)car(n)));
    case LSHIFT:
      // Shifts and rotations stand below the sum (13), so "a << b + 1" shifts by b + 1 without
      // parentheses, while a shift inside a sum is enclosed.
      return infix(self, n, "<<", 12, c, kByContext);
    case RSHIFT:
      return infix(self, n, ">>", 12, c, kByContext);
    case LROTATE:
      return infix(self, n, "<<<", 12, c, kByContext);
    case RROTATE:
      return infix(self, n, ">>>", 12, c, kByContext);
    case BIT_SELECTION:
      // 18 is higher than every operator priority used here, so an operator under a selection is
      // enclosed, even NOT: "(a + b)[7 : 0]". The bounds are inside brackets and restart at 0.
      return P(self, car(n), 18) && S(self, "[") && P(self, car(cdr(n)), 0) && S(self, " : ") &&
             P(self, cdr(cdr(n)), 0) && S(self, "]");
    case CONCATENATION:
      return infix(self, n, "::", 16, c, kByContext);
    case CAST_BOOL:
      return function(self, n, "bool");
    case CAST_WORD1:
      return function(self, n, "word1");
    case CAST_SIGNED:
      return function(self, n, "signed");
    case CAST_UNSIGNED:
      return function(self, n, "unsigned");
    case EXTEND:
      return function2(self, n, "extend(", " , ");
    case WAREAD:
      return function2(self, n, "READ(", ", ");
    case WAWRITE:
      // The cdr is a pair holding the second and third argument, so both halves are printed from
      // it.
      return S(self, "WRITE(") && P(self, car(n), 0) && S(self, ", ") && P(self, car(cdr(n)), 0) &&
             S(self, ", ") && P(self, cdr(cdr(n)), 0) && S(self, ")");
    case UWCONST:
      return function2(self, n, "uwconst(", ", ");
    case SWCONST:
      return function2(self, n, "swconst(", ", ");
    case WRESIZE:
      return function2(self, n, "resize(", ", ");
    case CONST_ARRAY:
      return function2(self, n, "CONSTARRAY(", ", ");
    case WSIZEOF:
      return function(self, n, "sizeof");
    case CAST_TOINT:
      return function(self, n, "toint");
    case COUNT:
      return function(self, n, "count");
    case TYPEOF:
      return function(self, n, "typeof");
    case ARRAY_DEF:
      return S(self, "[") && P(self, car(n), 0) && S(self, "]");
    case ITYPE:
      return P(self, car(n), 0);
    case WORDARRAY_TYPE:
      return S(self, "array word[") && P(self, car(n), 0) && S(self, "] of ") && P(self, cdr(n), 0);
    case INTERNAL_ARRAY_STRUCT:
      return print_internal_array(self, n);
    case CAST_TO_UNSIGNED_WORD:
      // The width is in the cdr and comes first in the text: x with width 8 gives "unsigned
      // word[8](x)".
      return S(self, "unsigned word[") && P(self, cdr(n), 0) && S(self, "]") && S(self, "(") &&
             P(self, car(n), 0) && S(self, ")");
    default:
      unsupported(self, type);
  }
}
