// Support of the model grammar's actions: syntax-error reporting, the check
// of expression classes, the time-domain line, predicates, context paths and
// the PSL property text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parserInt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// Reports syntax errors, tests parsed expressions against the operator classes that their place
// admits, records the time domain and builds atom, context and predicate nodes. Nodes, strings and
// options come from the global __tarvo_parser_env__, which therefore has to be set before the
// parser's actions run. A refused operator goes from isCorrectExp through class_error and
// tarvo_yyerror_lined to report_syntax_error, where the lax option and batch mode decide whether
// it is printed and whether the parse ends.
NodeMgr_ptr nodes() { return (NodeMgr_ptr)TarvoEnv_get_value(__tarvo_parser_env__, ENV_NODE_MGR); }

UStringMgr_ptr strings() { return (UStringMgr_ptr)TarvoEnv_get_value(__tarvo_parser_env__, ENV_STRING_MGR); }

// Records the error; unless parsing is lax, prints the location prefix and
// `what`, and in batch mode ends the parse through the error manager.
void report_syntax_error(const char* token, const char* message, bool with_token)
{
  TarvoEnv_ptr env = __tarvo_parser_env__;
  OptsHandler_ptr opts = OptsHandler_of(env);
  // Recorded before the lax test, so a lax parse still collects its errors although it prints
  // none. The line is taken from tarvo_yylineno, which tarvo_yyerror_lined sets beforehand.
  parser_add_syntax_error(env, get_input_file(opts), tarvo_yylineno, token, message);
  if (parser_opt_bool(env, "parser_is_lax", false)) return;

  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ErrorMgr_start_parsing_err(errors);
  if (with_token)
    StreamMgr_print_error(StreamMgr_of(env), "at token \"%s\": %s\n", token != nullptr ? token : "",
                          message);
  else
    StreamMgr_print_error(StreamMgr_of(env), "%s\n", message);
  // Outside batch mode control returns to the caller, so callers must cope with going on after an
  // error.
  if (opt_batch(opts)) ErrorMgr_finish_parsing_err(errors);
}

// Operand flags: CTL is dropped inside operands, else LTL.
int operand_flags(int flags)
{
  // One class is dropped per step: with both flags set, the first operand level loses CTL and the
  // next one loses LTL. With only CTL set, EF p is accepted by itself but refused as an operand of
  // EQUAL.
  if (flags & EXP_CTL) return flags & ~EXP_CTL;
  if (flags & EXP_LTL) return flags & ~EXP_LTL;
  return flags;
}

bool class_error(node_ptr n, const char* msg)
{
  // The constant false lets isCorrectExp report and leave in one return statement.
  tarvo_yyerror_lined(msg, node_get_lineno(n));
  return false;
}

}  // namespace

void tarvo_yyerror(const char* msg) { report_syntax_error(tarvo_yytext, msg, true); }

void tarvo_yyerror_lined(const char* msg, int line)
{
  // The line counter is overwritten and not restored, so it keeps this line after the call. The
  // token is still recorded with the error, but not printed.
  tarvo_yylineno = line;
  report_syntax_error(tarvo_yytext, msg, false);
}

// The fallback covers both a missing handler and an unregistered option. "parser_is_lax", for one,
// is not among the core options, so it reads as false unless other code registers it.
bool parser_opt_bool(TarvoEnv_ptr env, const char* name, bool fallback)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opts == nullptr || !OptsHandler_is_option_registered(opts, name)) return fallback;
  return OptsHandler_get_bool_option_value(opts, name);
}

node_ptr parser_new_atom(const char* text)
{
  // The left child holds the string manager's object, not the raw characters; set_time_domain
  // reads the text back through UStringMgr_get_string_text for that reason.
  return NodeMgr_new_node(nodes(), ATOM, NODE_PTR(UStringMgr_find_string(strings(), text)), nullptr);
}

// Walks the tree with an explicit stack (deeply nested input must not
// exhaust the call stack), in the order left child before right child, and
// stops at the first node whose operator the flags do not admit.
bool isCorrectExp(node_ptr exp, int flags)
{
  std::vector<std::pair<node_ptr, int>> todo;
  todo.emplace_back(exp, flags);
  // The right child is pushed first because the stack hands back the last entry first; this yields
  // the left-before-right order and decides which error is reported first.
  auto both = [&todo](node_ptr n, int f) {
    todo.emplace_back(cdr(n), f);
    todo.emplace_back(car(n), f);
  };

  while (!todo.empty()) {
    auto [n, f] = todo.back();
    todo.pop_back();
    // Nil children are accepted, so cases may push both children without testing them; a nil
    // expression as a whole is correct too.
    if (n == nullptr) continue;

    switch (node_get_type(n)) {
    // Accepted as they stand: children of these nodes, such as those of DOT or BIT_SELECTION, are
    // not walked.
    case FAILURE: case ARRAY: case TWODOTS: case FALSEEXP: case TRUEEXP: case SELF: case ATOM:
    case NUMBER: case DOT: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC:
    case NUMBER_REAL: case NUMBER_EXP: case BIT_SELECTION: case UWCONST: case SWCONST:
    case NFUNCTION: case COUNT: case ITYPE: case TIME: case PI_CONST:
      break;

    case NOT: case UMINUS: case FLOOR: case SIN_FUN: case COS_FUN: case TAN_FUN: case LN_FUN:
    case EXP_FUN: case ASIN_FUN: case ACOS_FUN: case ATAN_FUN: case SQRT_FUN:
      todo.emplace_back(car(n), f);
      break;

    // Logical connectives pass the flags on unchanged, so temporal formulas can be combined with
    // them.
    case AND: case OR: case XOR: case XNOR: case IFF: case IMPLIES:
      both(n, f);
      break;

    // Operands of these operators are values, so operand_flags narrows what may occur below them.
    case CASE: case COLON: case IFTHENELSE: case EQUAL: case NOTEQUAL: case LT: case GT: case LE:
    case GE: case UNION: case SETIN: case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE:
    case LSHIFT: case RSHIFT: case LROTATE: case RROTATE: case CONCATENATION: case EXTEND:
    case WAREAD: case WAWRITE: case WRESIZE: case CONST_ARRAY: case CAST_TO_UNSIGNED_WORD:
      both(n, operand_flags(f));
      break;

    case CAST_BOOL: case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED: case WSIZEOF:
    case CAST_TOINT: case TYPEOF:
      todo.emplace_back(car(n), operand_flags(f));
      break;

    case EX: case AX: case EF: case AF: case EG: case AG: case EBF: case EBG: case ABF: case ABG:
    case EBU: case ABU:
      if (!(f & EXP_CTL)) return class_error(n, "unexpected CTL operator");
      todo.emplace_back(car(n), f);
      break;

    case EU: case AU:
      if (!(f & EXP_CTL)) return class_error(n, "unexpected CTL operator");
      both(n, f);
      break;

    case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT:
    case OP_HISTORICAL: case OP_ONCE: case OP_TIMED_NEXT: case OP_TIMED_PREC:
      if (!(f & (EXP_LTL | EXP_KLTL))) return class_error(n, "unexpected LTL operator (1)");
      todo.emplace_back(car(n), f);
      break;

    case UNTIL: case SINCE:
      if (!(f & (EXP_LTL | EXP_KLTL))) return class_error(n, "unexpected LTL operator (2)");
      both(n, f);
      break;

    case BOUNDED_UNTIL: case BOUNDED_SINCE:
      if (!(f & (EXP_LTL | EXP_KLTL))) return class_error(n, "unexpected LTL operator (2)");
      // The two operands hang together under the left child; the right child is not checked.
      both(car(n), f);
      break;

    case NEXT:
      if (!(f & (EXP_NEXT | EXP_LTL))) return class_error(n, "unexpected 'next' operator");
      // Both flags that admit next are cleared for the operand, so next(x) passes but
      // next(next(x)) is refused at the inner one. Clearing EXP_LTL also shuts out LTL operators
      // below, unless EXP_KLTL is set.
      todo.emplace_back(car(n), f & ~(EXP_NEXT | EXP_LTL));
      break;

    case TIME_UNTIL:
      if (!(f & EXP_TIMED)) return class_error(n, "unexpected 'time_until' operator");
      // The flags are replaced, not narrowed: LTL operators and next become legal below even where
      // the surroundings did not admit them, while CTL and KLTL do not carry over.
      todo.emplace_back(car(n), EXP_LTL | EXP_TIMED | EXP_NEXT);
      break;

    case TIME_SINCE:
      if (!(f & EXP_TIMED)) return class_error(n, "unexpected 'time_since' operator");
      todo.emplace_back(car(n), EXP_LTL | EXP_TIMED | EXP_NEXT);
      break;

    case AT_NEXT:
    case AT_LAST:
      if (!(f & EXP_TIMED))
        return class_error(n, node_get_type(n) == AT_NEXT ? "unexpected 'at next' operator"
                                                          : "unexpected 'at last' operator");
      // The sides differ: the right one admits LTL operators, the left one just timed operators
      // and next. The left is pushed last so that it is checked first.
      todo.emplace_back(cdr(n), EXP_LTL | EXP_TIMED | EXP_NEXT);
      todo.emplace_back(car(n), EXP_TIMED | EXP_NEXT);
      break;

    case K:
      if (!(f & EXP_KLTL)) return class_error(n, "unexpected KLTL operator");
      todo.emplace_back(car(n), f);
      break;

    case POW_FUN:
      // The exponent keeps at most EXP_STATE, so temporal operators and next are refused there,
      // while the base keeps the full flags.
      todo.emplace_back(cdr(n), f & EXP_STATE);
      todo.emplace_back(car(n), f);
      break;

    default:
      // Node types not listed above are refused without a message, so a new operator has to be
      // added to one of the groups before it can be accepted.
      return false;
    }
  }
  return true;
}

// A node that already is a CONTEXT has its path rebuilt from the nil context and is not wrapped a
// second time; other nodes are placed under a nil context, so x becomes CONTEXT(nil, x).
node_ptr node2maincontext(node_ptr node)
{
  TarvoEnv_ptr env = __tarvo_parser_env__;
  if (node != nullptr && node_get_type(node) == CONTEXT) {
    node_ptr ctx = CompileFlatten_concat_contexts(env, nullptr, car(node));
    return NodeMgr_find_node(nodes(), CONTEXT, ctx, cdr(node));
  }
  return NodeMgr_find_node(nodes(), CONTEXT, nullptr, node);
}

void set_time_domain(node_ptr atom)
{
  TarvoEnv_ptr env = __tarvo_parser_env__;
  OptsHandler_ptr opts = OptsHandler_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  const char* text = UStringMgr_get_string_text((string_ptr)car(atom));
  // Registration is tested first because the core options do not include this one; if it is
  // absent, the run counts as untimed.
  bool timed = OptsHandler_is_option_registered(opts, "timed_enabled") &&
               OptsHandler_get_bool_option_value(opts, "timed_enabled");

  int domain = 0;
  if (strcmp(text, "none") == 0) domain = 1;
  else if (strcmp(text, "discrete") == 0) domain = 2;
  else if (strcmp(text, "continuous") == 0) domain = 3;
  else {
    tarvo_yyerror_lined("Unknown time domain (valid values are: none, discrete, continuous)",
                        node_get_lineno(atom));
    // tarvo_yyerror_lined ends the parse only in batch mode and not when lax, so an unknown domain
    // is ended here explicitly.
    ErrorMgr_finish_parsing_err(errors);
  }
  // The code 1, 2 or 3 is stored in the pointer itself, not in allocated memory, so readers must
  // cast it back to an integer and not dereference it. A later call replaces the value.
  TarvoEnv_set_or_replace_value(env, "env_time_domain_type", (void*)(intptr_t)domain);

  if (domain == 1 && timed) {
    ErrorMgr_start_parsing_err(errors);
    StreamMgr_print_error(streams, "\nThe current model is untimed but command line option -time has been specified.\n");
    StreamMgr_print_error(streams, "To use -time, either @TIME_DOMAIN continuous or @TIME_DOMAIN discrete\n");
    StreamMgr_print_error(streams, "shall be specified at the beginning of the input file.");
    ErrorMgr_finish_parsing_err(errors);
  }
  // The model and the command line must agree: "discrete" or "continuous" without the timed option
  // is an error, just as "none" with it is above.
  if (domain != 1 && !timed) {
    ErrorMgr_start_parsing_err(errors);
    StreamMgr_print_error(streams, "\nThe current model is untimed since no command line option -time has been specified.\n");
    StreamMgr_print_error(streams, "Either remove @TIME_DOMAIN or change the @TIME_DOMAIN to none or specify the -time command line option.");
    ErrorMgr_finish_parsing_err(errors);
  }
}

// Builds PRED(EQDEF(name, expr), number). Without a name and with the naming option off, the left
// side of EQDEF stays nil.
node_ptr tarvo_make_pred(node_ptr expr, node_ptr name, node_ptr number, int line)
{
  TarvoEnv_ptr env = __tarvo_parser_env__;
  if (name == nullptr && parser_opt_bool(env, "abstraction_use_expression_as_predicate_name", false)) {
    auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
    char* printed = sprint_node(printer, expr);
    // The quotes become part of the atom's text, so an expression printed as x > 3 is named "x >
    // 3" with the quotes included.
    std::string quoted = std::string("\"") + (printed != nullptr ? printed : "") + "\"";
    free(printed);
    node_ptr atom = NodeMgr_find_node(nodes(), ATOM, NODE_PTR(UStringMgr_find_string(strings(), quoted.c_str())),
                                      nullptr);
    name = NodeMgr_find_node(nodes(), DOT, nullptr, atom);
  }
  // A predicate without a number gets a NUMBER node holding 0, so the right child of PRED is not
  // nil.
  if (number == nullptr) number = NodeMgr_new_lined_node(nodes(), NUMBER, NODE_FROM_INT(0), nullptr, line);
  return NodeMgr_new_lined_node(nodes(), PRED, NodeMgr_new_lined_node(nodes(), EQDEF, name, expr, line),
                                number, line);
}
