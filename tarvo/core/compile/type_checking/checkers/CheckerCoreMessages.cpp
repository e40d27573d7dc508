// Messages of the core checker: one line per violation on the error stream
// (header, then the text of the kind, for operand mismatches a description
// of the operand types), and the operator names those lines use.
#include <cstdio>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/CheckerCore.h"
#include "tarvo/core/compile/type_checking/checkers/checkersInt.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/utils.h"

namespace {

// "operand type(s) of \"op\" : " and the types of the operands.
void of_operator(const CheckerMessage& p, node_ptr e, std::initializer_list<node_ptr> operands)
{
  // The wording follows the operator as well as the operand count. A minus written with one
  // operand still prints "operand types of", because PLUS, MINUS and UMINUS are listed by name,
  // while NOT with its single operand prints "operand type of".
  const int type = node_get_type(e);
  const bool plural = operands.size() > 1 || type == PLUS || type == MINUS || type == UMINUS;
  p.text(plural ? "operand types of \"" : "operand type of \"");
  checker_base_print_operator(p.self, p.out, e);
  p.text("\" : ");
  p.types(operands);
  p.text("\n");
}

// A fixed text and the types of the operands.
void with_text(const CheckerMessage& p, const char* text, std::initializer_list<node_ptr> operands)
{
  p.text(text);
  p.types(operands);
  p.text("\n");
}

// The operand description of kinds 3, 4 and 5.
void describe_operands(const CheckerMessage& p, node_ptr e)
{
  // The cases are grouped by where a node keeps its operands: directly in car and cdr, only in
  // car, or one level further down in a nested pair. A new operator has to join the group that
  // matches its node shape, otherwise the message prints the type of a pair instead of an operand.
  switch (node_get_type(e)) {
    case EU: case AU: case MINU: case MAXU: case CONS: case EQDEF: case IMPLIES: case IFF: case OR: case XOR:
    case XNOR: case AND: case SINCE: case UNTIL: case TRIGGERED: case RELEASES: case EQUAL: case NOTEQUAL: case LT:
    case GT: case LE: case GE: case UNION: case SETIN: case MOD: case TIMES: case DIVIDE: case LSHIFT: case RSHIFT:
    case LROTATE: case RROTATE: case CONCATENATION: case WAREAD: case WRESIZE: case CONST_ARRAY:
    case CAST_TO_UNSIGNED_WORD:
      return of_operator(p, e, {car(e), cdr(e)});
    case PLUS: case MINUS: case UMINUS:
      // A null cdr marks the one-operand form, so only car is listed. Passing the null on would
      // ask for the type of an operand that does not exist.
      if (cdr(e) == nullptr) return of_operator(p, e, {car(e)});
      return of_operator(p, e, {car(e), cdr(e)});
    case NOT: case EX: case AX: case EF: case AF: case EG: case AG: case EBF: case EBG: case ABF: case ABG:
    case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL:
    case OP_ONCE: case CAST_BOOL: case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED: case EXTEND: case WSIZEOF:
    case CAST_TOINT: case FLOOR: case ITYPE: case TYPEOF:
      return of_operator(p, e, {car(e)});
    // The two operands sit together in the pair under car. What hangs under cdr is left out of the
    // message.
    case EBU: case ABU: case BOUNDED_SINCE: case BOUNDED_UNTIL:
      return of_operator(p, e, {car(car(e)), cdr(car(e))});
    // car(e) is a pair whose cdr is the value of this branch, and cdr(e) is the rest of the list.
    // The message compares these two and leaves out the condition in car(car(e)). IFTHENELSE below
    // has the same shape, with the else expression in cdr(e).
    case CASE:
      return with_text(p, "types of \"case\" list elements : ", {cdr(car(e)), cdr(e)});
    case IFTHENELSE:
      return with_text(p, "types of \"then\" and \"else\" expressions : ", {cdr(car(e)), cdr(e)});
    // Only the condition to the left of the colon can be at fault here, so the type of the right
    // side is not printed.
    case COLON:
      return with_text(p, "left operand type of \":\". It should be boolean, but is ", {car(e)});
    // The node has three operands: the first in car, the other two in the pair under cdr.
    case BIT_SELECTION: case WAWRITE:
      return of_operator(p, e, {car(e), car(cdr(e)), cdr(cdr(e))});
    case ARRAY:
      // An element chosen by a computed index.
      return with_text(p, "operand types of \"[ ]\" : ", {car(e), cdr(e)});
    case ARRAY_DEF: case INTERNAL_ARRAY_STRUCT:
      return p.text("array define access\n");
    case COUNT:
      return p.text("non-boolean expressions for \"count\" operator\n");
    // None of these node types has an operand mismatch to describe. Reaching them is an internal
    // error, and the node is printed first so that the output shows which expression led here.
    case FAILURE: case CONTEXT: case BOOLEAN: case SCALAR: case BDD: case SEMI: case TWODOTS: case TRUEEXP:
    case FALSEEXP: case SELF: case ATOM: case NUMBER: case NEXT: case SMALLINIT: case DOT: case BIT: case INTEGER:
    case REAL: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
    case NUMBER_EXP: case INTARRAY:
      type_checker_print_sexp(p.tc, p.out, e);
      UTILS_UNREACHABLE();
    default:
      UTILS_UNREACHABLE();
  }
}

// The text of a kind-6 violation, by operator.
const char* out_of_width_text(int type)
{
  // Each result is used as a printf format with the maximum word width as its one argument. Only
  // the width text has a %d; the others ignore the argument, which C allows. Any other percent
  // sign added here would have to be doubled. The texts end in an open "('" that the caller closes
  // after the operator name.
  switch (type) {
    case BIT_SELECTION: return "out of Word's width index or first index smaller than the second one ('";
    case EXTEND: case WRESIZE: case CAST_TO_UNSIGNED_WORD: return "word width is out of range [1..%d] ('";
    case LSHIFT: case RSHIFT: return "word shift is out of range [0..width] ('";
    case LROTATE: case RROTATE: return "word rotate is out of range [0..width] ('";
    default: return nullptr;
  }
}

}  // namespace

// Prints the message of one violation and tells the caller whether it counts as an error. For
// operand mismatches that answer comes from checker_start_operand_message, so a message can be
// printed and the result still be false. The word width and word array kinds return true outright.
bool checker_core_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr)
{
  // Receives the address of expr, so it may put another node in its place. Code that looks at expr
  // has to come after this call, and the lambda below captures by reference for that reason.
  const CheckerMessage p = checker_message(self, &expr);
  TypeChecker_ptr tc = p.tc;
  auto about = [&](const char* before, const char* after) { return p.error_about(expr, before, after); };

  switch (kind) {
    case TC_VIOLATION_TYPE_MANDATORY:
    case TC_VIOLATION_TYPE_BACK_COMP:
    case TC_VIOLATION_TYPE_WARNING: {
      bool is_error = false;
      // A false result ends the handling before any operand is described. Otherwise
      // describe_operands completes the line that this call has begun.
      if (!checker_start_operand_message(tc, kind, expr, &is_error)) return false;
      describe_operands(p, expr);
      return is_error;
    }
    case TC_VIOLATION_UNDEF_IDENTIFIER: return about("undefined identifier '", "'\n");
    case TC_VIOLATION_AMBIGUOUS_IDENTIFIER: return about("identifier '", "' is ambiguous\n");
    case TC_VIOLATION_PARAMS_NUM_ERROR: return about("Wrong number of parameters for function call '", "'\n");
    case TC_VIOLATION_PARAMS_TYPE_ERROR: return about("Wrong type of parameters for function call '", "'\n");
    case TC_VIOLATION_EXPECTED_CONSTANT: return about("Expected constant expression in '", "'\n");
    case TC_VIOLATION_INVALID_RANGE: return about("Invalid range in expression '", "'\n");
    case TC_VIOLATION_CLOCK_NOT_ALLOWED: return about("Clock type not allowed in '", "'\n");
    case TC_VIOLATION_OUT_OF_WORD_WIDTH: {
      // The text is looked up before anything is printed, so an operator without one stops here
      // instead of handing a null format to fprintf. With a maximum width of 64, for example,
      // EXTEND gives "word width is out of range [1..64] ('extend' operator)".
      const char* text = out_of_width_text(node_get_type(expr));
      if (text == nullptr) UTILS_UNREACHABLE();
      type_checker_print_error_message(tc, expr, true);
      fprintf(p.out, text, WordNumber_max_width());
      checker_base_print_operator(self, p.out, expr);
      p.text("' operator)\n");
      return true;
    }
    case TC_VIOLATION_INCORRECT_WORDARRAY_WIDTH:
      // Only the two array access operators have a text for this kind. Any other node type falls
      // through both tests to the unreachable mark.
      if (node_get_type(expr) == WAWRITE) {
        type_checker_print_error_message(tc, expr, true);
        p.text("in WRITE expression the width of address or value operands is not consistent with word-array "
               "operand\n");
        return true;
      }
      if (node_get_type(expr) == WAREAD) {
        type_checker_print_error_message(tc, expr, true);
        p.text("in READ operator the width of address operand is not consistent with word-array operand\n");
        return true;
      }
      UTILS_UNREACHABLE();
    default:
      UTILS_UNREACHABLE();
  }
}

bool checker_core_check_range(CheckerBase_ptr, node_ptr range)
{
  // The absent range has to be accepted first, since car and cdr below need a node.
  if (range == nullptr) return true;
  node_ptr lo = car(range), hi = cdr(range);
  // Both ends must already be NUMBER nodes. Nothing is evaluated here, so a range written with the
  // name of a constant fails. The null tests come first because node_get_type needs a node.
  if (lo == nullptr || hi == nullptr || node_get_type(lo) != NUMBER || node_get_type(hi) != NUMBER) return false;
  // Equal ends are allowed: 2..5 and 3..3 pass, while 5..2 fails on the second test and -1..4 on
  // the first.
  return node_get_int(lo) >= 0 && node_get_int(hi) >= node_get_int(lo);
}

namespace {

const char* operator_name(int type)
{
  // Returns the fixed text of a node type, or null when the type has none. The number nodes are
  // absent on purpose, as their output depends on the value in the node;
  // checker_core_print_operator handles them after this lookup. The strings are written with fputs
  // and are not formats, so a percent sign would need no escape here.
  switch (type) {
    case EU: return "E-U";
    case AU: return "A-U";
    case EBU: return "EBU";
    case ABU: return "ABU";
    case MINU: return "MIN";
    case MAXU: return "MAX";
    case CONS: return ",";
    case EQDEF: return ":=";
    case TWODOTS: return "..";
    case COLON: return ":";
    case IMPLIES: return "->";
    case OR: return "|";
    case XOR: return "xor";
    case XNOR: return "xnor";
    case IFF: return "<->";
    case AND: return "&";
    case NOT: return "!";
    case EX: return "EX";
    case AX: return "AX";
    case EF: return "EF";
    case AF: return "AF";
    case EG: return "EG";
    case AG: return "AG";
    case SINCE: return "S";
    case UNTIL: return "U";
    case TRIGGERED: return "T";
    case RELEASES: return "V";
    case EBF: return "EBF";
    case EBG: return "EBG";
    case ABF: return "ABF";
    case ABG: return "ABG";
    case OP_NEXT: return "X";
    case OP_GLOBAL: return "G";
    case OP_FUTURE: return "F";
    case OP_PREC: return "Y";
    case OP_NOTPRECNOT: return "Z";
    case OP_HISTORICAL: return "H";
    case OP_ONCE: return "O";
    case EQUAL: return "=";
    case NOTEQUAL: return "!=";
    case LT: return "<";
    case GT: return ">";
    case LE: return "<=";
    case GE: return ">=";
    case UNION: return "union";
    case SETIN: return "in";
    case MOD: return "mod";
    case PLUS: return "+";
    case MINUS: return "-";
    case TIMES: return "*";
    case DIVIDE: return "/";
    case UMINUS: return "unary -";
    case NEXT: return "NEXT";
    case LSHIFT: return "<<";
    case RSHIFT: return ">>";
    case LROTATE: return "<<<";
    case RROTATE: return ">>>";
    case BIT_SELECTION: return "[ : ]";
    case CONCATENATION: return "::";
    case CAST_BOOL: return "bool";
    case CAST_WORD1: return "word1";
    case CAST_SIGNED: return "signed";
    case CAST_UNSIGNED: return "unsigned";
    case EXTEND: return "extend";
    case WAREAD: return "READ";
    case WAWRITE: return "WRITE";
    case WRESIZE: return "resize";
    case WSIZEOF: return "sizeof";
    case CAST_TOINT: return "toint";
    case FLOOR: return "floor";
    case ITYPE: return "array";
    case CONST_ARRAY: return "CONSTARRAY";
    case TYPEOF: return "typeof";
    case CAST_TO_UNSIGNED_WORD: return "to_unsigned_word";
    // Nodes that are not operators print a debugging form.
    case FAILURE: return "\n(FAILURE)";
    case CONTEXT: return "\n(CONTEXT ";
    case VAR: return "\n(VAR ";
    case BOOLEAN: return "(BOOLEAN)";
    case ARRAY: return "\n(ARRAY ";
    case SCALAR: return "(SCALAR ";
    case BDD: return "(BDD TO BE PRINTED)";
    case SEMI: return "\n(SEMI ";
    case FALSEEXP: return "(FALSE)";
    case TRUEEXP: return "(TRUE)";
    case SELF: return "(SELF)";
    case CASE: return "\n(CASE ";
    case IFTHENELSE: return "\n (IFTHENELSE ";
    case ATOM: return "\n(ATOM ";
    case SMALLINIT: return "\n(SMALLINIT ";
    case DOT: return "(DOT ";
    case BIT: return "\n(BIT ";
    case INTEGER: return "(INT)";
    case REAL: return "(REAL)";
    default: return nullptr;
  }
}

}  // namespace

void checker_core_print_operator(CheckerBase_ptr self, FILE* out, node_ptr expr)
{
  const int type = node_get_type(expr);
  // The fixed names are tried first, and only types without one go on to the switch, where the
  // value of the node is printed too.
  if (const char* name = operator_name(type)) {
    fputs(name, out);
    return;
  }
  switch (type) {
    case NUMBER:
      fprintf(out, "\n(NUMBER %d)", node_get_int(expr));
      return;
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: {
      // The three fractional kinds differ only in this label; the constant itself is written by
      // the general node printer.
      const char* kind = type == NUMBER_FRAC ? "NUMBER_FRAC" : type == NUMBER_REAL ? "NUMBER_REAL" : "NUMBER_EXP";
      fprintf(out, "\n(%s ", kind);
      type_checker_print_node(checker_base_get_type_checker(self), out, expr);
      fprintf(out, ")");
      return;
    }
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: {
      // The sign decides both the label and how the digits are printed, so the two cannot
      // disagree. The word value hangs under car as a WordNumber pointer, hence the cast, and the
      // base is read from the options of the environment at each print.
      const bool is_signed = type == NUMBER_SIGNED_WORD;
      fprintf(out, is_signed ? "\n(NUMBER_SIGNED_WORD " : "\n(NUMBER_UNSIGNED_WORD ");
      const int base = get_output_word_format(OptsHandler_of(EnvObject_get_environment(ENV_OBJECT(self))));
      WordNumber_based_print(out, (WordNumber_ptr)car(expr), base, is_signed);
      fprintf(out, ")");
      return;
    }
    default:
      fprintf(stdout, "\n%d\n", type);
      UTILS_UNREACHABLE();
  }
}
