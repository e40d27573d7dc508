// Support of the hybrid grammar's actions: syntax-error reporting, the
// expression-kind check, the hybrid symbol atoms, predicate declarations and
// property contexts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/parser/dravinParserInt.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"

namespace {

NodeMgr_ptr nodes() { return (NodeMgr_ptr)TarvoEnv_get_value(__dravin_parser_env__, ENV_NODE_MGR); }

UStringMgr_ptr strings() { return (UStringMgr_ptr)TarvoEnv_get_value(__dravin_parser_env__, ENV_STRING_MGR); }

// The error manager's prefix (file and line), then the text; in batch mode
// the report ends in the unwind to the innermost recovery point.
void report(const char* fmt, const char* a, const char* b)
{
  TarvoEnv_ptr env = __dravin_parser_env__;
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ErrorMgr_start_parsing_err(errors);
  if (b != nullptr) StreamMgr_print_error(StreamMgr_of(env), fmt, a, b);
  else StreamMgr_print_error(StreamMgr_of(env), fmt, a);
  if (opt_batch(OptsHandler_of(env))) ErrorMgr_finish_parsing_err(errors);
}

bool refuse(node_ptr n, const char* msg)
{
  dravin_yyerror_lined(msg, node_get_lineno(n));
  return false;
}

constexpr int kNoLtl = ~DRAVIN_ALLOW_LTL & 0xFF;
// What the operand of `next` and `der` keeps.
constexpr int kInsideNext = DRAVIN_ALLOW_ARITH | DRAVIN_ALLOW_PRED | DRAVIN_ALLOW_BOOL | DRAVIN_ALLOW_HRELTL;

}  // namespace

void dravin_yyerror(const char* msg)
{
  tarvo_yylineno = dravin_yylineno;
  report("at token \"%s\": %s\n", dravin_yytext != nullptr ? dravin_yytext : "", msg);
}

void dravin_yyerror_lined(const char* msg, int line)
{
  tarvo_yylineno = line;
  report(": %s\n", msg, nullptr);
}

namespace dravinparse {

bool opt_bool(const char* name, bool fallback)
{
  OptsHandler_ptr opts = OptsHandler_of(__dravin_parser_env__);
  if (opts == nullptr || !OptsHandler_is_option_registered(opts, name)) return fallback;
  return OptsHandler_get_bool_option_value(opts, name);
}

node_ptr option_atom(const char* option, const char* fallback)
{
  OptsHandler_ptr opts = OptsHandler_of(__dravin_parser_env__);
  const char* name = fallback;
  if (OptsHandler_is_option_registered(opts, option)) {
    const char* v = OptsHandler_get_string_option_value(opts, option);
    if (v != nullptr) name = v;
  }
  return NodeMgr_find_node(nodes(), ATOM, NODE_PTR(UStringMgr_find_string(strings(), name)), nullptr);
}

// Walks the tree with an explicit stack (deeply nested input must not
// exhaust the call stack), left child before right child, and stops at the
// first node whose operator the permissions do not admit. A node met again
// with the same permissions is not walked again: it passed the first time
// (else the walk would have ended). The expansions of abs, min, max, change
// and fall share their operands, so without this 25 nested abs took hours.
bool isCorrectExp(node_ptr exp, int allowed)
{
  std::vector<std::pair<node_ptr, int>> todo;
  // (node, permissions) pairs walked: the permissions (8 bits) above the
  // node's address.
  std::unordered_set<uint64_t> walked;
  todo.emplace_back(exp, allowed);
  auto both = [&todo](node_ptr n, int f) {
    todo.emplace_back(cdr(n), f);
    todo.emplace_back(car(n), f);
  };

  while (!todo.empty()) {
    auto [n, f] = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    if (!walked.insert((uint64_t)(uintptr_t)n | (uint64_t)(f & 0xFF) << 56).second) continue;
    const int t = node_get_type(n);
    switch (t) {
    case FAILURE: case FALSEEXP: case TRUEEXP: case PI_CONST:
      if (!(f & DRAVIN_ALLOW_PRED)) return refuse(n, "unexpected operator ");
      break;

    case ARRAY: case TWODOTS: case SELF: case ATOM: case DOT:
      break;

    case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
    case NUMBER_EXP: case UWCONST: case SWCONST:
      if (!(f & DRAVIN_ALLOW_ARITH)) return refuse(n, "unexpected operator ");
      break;

    case IFTHENELSE:
      if (!(f & kNoLtl)) return refuse(n, "unexpected operator ");
      // The else-branch first, then the condition and the then-branch.
      todo.emplace_back(car(n), f & kNoLtl);
      todo.emplace_back(cdr(n), f & kNoLtl);
      break;

    case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND:
      if (!(f & DRAVIN_ALLOW_BOOL)) return refuse(n, "unexpected Boolean operator ");
      both(n, f);
      break;

    case NOT:
      if (!(f & DRAVIN_ALLOW_BOOL)) return refuse(n, "unexpected 'NOT' operator ");
      todo.emplace_back(car(n), f);
      break;

    case SINCE: case UNTIL: case OP_NEXT: case OP_PREC: case OP_NOTPRECNOT: case OP_GLOBAL:
    case OP_HISTORICAL: case OP_FUTURE: case OP_ONCE:
      if (!(f & DRAVIN_ALLOW_LTL)) return refuse(n, "unexpected LTL operators ");
      both(n, f);
      break;

    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE:
      if (!(f & DRAVIN_ALLOW_PRED)) return refuse(n, "unexpected predicate operator (=, !=, <, >, <=, >=)");
      both(n, f & kNoLtl);
      break;

    case CASE: case COLON: case UNION: case SETIN: case POW_FUN:
      both(n, f & kNoLtl);
      break;

    case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE: case LSHIFT: case RSHIFT: case LROTATE:
    case RROTATE: case BIT_SELECTION: case CONCATENATION: case EXTEND: case WAREAD: case WAWRITE:
    case WRESIZE:
      if (!(f & DRAVIN_ALLOW_ARITH)) return refuse(n, "unexpected operator ");
      both(n, f & kNoLtl);
      break;

    case UMINUS: case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED: case WSIZEOF: case FLOOR:
      if (!(f & DRAVIN_ALLOW_ARITH)) return refuse(n, "unexpected operator ");
      todo.emplace_back(car(n), f & kNoLtl);
      break;

    case SIN_FUN: case COS_FUN: case TAN_FUN: case LN_FUN: case EXP_FUN:
      todo.emplace_back(car(n), f & kNoLtl);
      break;

    case CAST_BOOL:
      if (!(f & DRAVIN_ALLOW_PRED)) return refuse(n, "unexpected operator ");
      todo.emplace_back(car(n), f & kNoLtl);
      break;

    case CAST_TOINT:
      if (!(f & kNoLtl)) return refuse(n, "unexpected operator ");
      todo.emplace_back(car(n), f & kNoLtl);
      break;

    // A constant array is an array value: its element value is checked as
    // an operand, the type part is not looked into.
    case CONST_ARRAY:
      if (!(f & DRAVIN_ALLOW_ARITH)) return refuse(n, "unexpected operator ");
      todo.emplace_back(cdr(n), f & kNoLtl);
      break;

    case NEXT:
      if (!(f & DRAVIN_ALLOW_NEXT)) return refuse(n, "unexpected 'next' operator ");
      todo.emplace_back(car(n), f & kInsideNext);
      break;

    case NFUNCTION: {
      if (!(f & DRAVIN_ALLOW_PRED)) return refuse(n, "unexpected uninterpreted function operator");
      // The arguments in source order: the stack pops them last first.
      const size_t mark = todo.size();
      for (node_ptr a = cdr(n); a != nullptr; a = cdr(a)) todo.emplace_back(car(a), f & kNoLtl);
      std::reverse(todo.begin() + (std::ptrdiff_t)mark, todo.end());
      break;
    }

    case HRELTL_TIME_UNTIL: case HRELTL_TIME_SINCE:
      if (!(f & DRAVIN_ALLOW_HRELTL)) return refuse(n, "unexpected HRELTL operators ");
      todo.emplace_back(car(n), f | DRAVIN_ALLOW_LTL);
      break;

    case DRAVIN_DER:
      if (!(f & DRAVIN_ALLOW_DER)) return refuse(n, "unexpected 'der' operator ");
      todo.emplace_back(car(n), f & kInsideNext);
      break;

    default:
      return false;
    }
  }
  return true;
}

node_ptr tarvo_make_pred(node_ptr expr, node_ptr name, node_ptr index, int line)
{
  if (name == nullptr) {
    auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(__dravin_parser_env__, ENV_WFF_PRINTER);
    char* printed = sprint_node(printer, expr);
    std::string quoted = std::string("\"") + (printed != nullptr ? printed : "") + "\"";
    free(printed);
    node_ptr atom = NodeMgr_find_node(nodes(), ATOM, NODE_PTR(UStringMgr_find_string(strings(), quoted.c_str())),
                                      nullptr);
    name = NodeMgr_find_node(nodes(), DOT, nullptr, atom);
  }
  if (index == nullptr) index = NodeMgr_new_lined_node(nodes(), NUMBER, NODE_FROM_INT(0), nullptr, line);
  return NodeMgr_new_lined_node(nodes(), PRED, NodeMgr_new_lined_node(nodes(), EQDEF, name, expr, line), index,
                                line);
}

node_ptr main_context(node_ptr node)
{
  if (node != nullptr && node_get_type(node) == CONTEXT) {
    node_ptr ctx = CompileFlatten_concat_contexts(__dravin_parser_env__, nullptr, car(node));
    return NodeMgr_find_node(nodes(), CONTEXT, ctx, cdr(node));
  }
  return NodeMgr_find_node(nodes(), CONTEXT, nullptr, node);
}

}  // namespace dravinparse
