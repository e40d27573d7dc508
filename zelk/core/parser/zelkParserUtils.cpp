// Error routines of the contract parser and the operator-position check.
//
// The grammar accepts every operator wherever an expression may stand; the
// check decides afterwards what may appear where. It walks the expression
// with a set of allowed operator classes that narrows on the way down (no
// temporal operator inside a relation, no next inside next, only arithmetic
// in arithmetic operands and function arguments) and reports the first
// offending sub-expression at its own line.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dravin/core/hreltl/hreltlSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "zelk/core/parser/zelkParserInt.h"
#include "zelk/core/parser/zelkSymbols.h"

void zelk_yyerror(const char* msg)
{
  TarvoEnv_ptr env = __zelk_parser_env__;
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_flush_streams(streams);
  fflush(nullptr);
  StreamMgr_print_error(streams, "\n");
  if (zelk_yylineno != 0) StreamMgr_print_error(streams, "line %d: ", zelk_yylineno);
  StreamMgr_print_error(streams, "at token \"%s\": %s\n", zelk_yytext != nullptr ? zelk_yytext : "", msg);
  if (opt_batch(OptsHandler_of(env))) ErrorMgr_finish_parsing_err(ErrorMgr_of(env));
}

void zelk_yyerror_lined(int line, const char* fmt, ...)
{
  TarvoEnv_ptr env = __zelk_parser_env__;
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  tarvo_yylineno = line;
  ErrorMgr_start_parsing_err(errors);
  auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  va_list args;
  va_start(args, fmt);
  OStream_nvprintf(StreamMgr_get_error_ostream(StreamMgr_of(env)), printer, fmt, args);
  va_end(args);
  if (opt_batch(OptsHandler_of(env))) ErrorMgr_finish_parsing_err(errors);
}

namespace {

enum : int {
  NEXT_C = ZELK_EXP_NEXT,
  DER_C = ZELK_EXP_DER,
  AT_C = ZELK_EXP_AT,
  PRED_C = ZELK_EXP_PREDICATE,
  BOOL_C = ZELK_EXP_BOOLEAN,
  TEMP_C = ZELK_EXP_TEMPORAL,
  ALL_C = 63,
  ABOVE_C = ~63,  // bits above the temporal class, passed through unchanged
};

// Bounds of an expression printed in full in a report. The printer recurses
// on the call stack, and a shared operand (abs, min, max, fall, change use
// theirs more than once) can make the printed text exponential in the input.
// Past them the report shows a copy cut to kCutNodes nodes.
constexpr int kPrintDepth = 2000;
constexpr long kPrintNodes = 200000;
constexpr long kCutNodes = 10000;

// Leaves whose children are payloads (texts, numbers), not nodes.
bool is_payload_leaf(node_ptr n)
{
  switch (node_get_type(n)) {
  case ATOM: case PI_CONST: case PLUS_INFINITY:
    return true;
  default:
    return node_is_leaf(n);
  }
}

// True when printing `n` stays within the bounds (walked with an explicit
// stack, stopping as soon as a bound is passed).
bool printable(node_ptr n)
{
  std::vector<std::pair<node_ptr, int>> todo{{n, 1}};
  long seen = 0;
  while (!todo.empty()) {
    auto [m, depth] = todo.back();
    todo.pop_back();
    if (m == nullptr || m == NODE_NO_VALUE) continue;
    if (++seen > kPrintNodes || depth > kPrintDepth) return false;
    if (is_payload_leaf(m)) continue;
    todo.emplace_back(car(m), depth + 1);
    todo.emplace_back(cdr(m), depth + 1);
  }
  return true;
}

// A copy of `n` cut at the bounds: deeper or further parts become "...".
node_ptr shortened(NodeMgr_ptr nodes, node_ptr ellipsis, node_ptr n, int depth, long& budget)
{
  if (n == nullptr || n == NODE_NO_VALUE || is_payload_leaf(n)) return n;
  if (depth > kPrintDepth / 2 || --budget < 0) return ellipsis;
  node_ptr l = shortened(nodes, ellipsis, car(n), depth + 1, budget);
  node_ptr r = shortened(nodes, ellipsis, cdr(n), depth + 1, budget);
  return NodeMgr_new_lined_node(nodes, node_get_type(n), l, r, node_get_lineno(n));
}

bool violation(node_ptr n, const char* fmt)
{
  node_ptr shown = n;
  if (!printable(n)) {
    TarvoEnv_ptr env = __zelk_parser_env__;
    auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    node_ptr ellipsis = NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, "...")), nullptr);
    long budget = kCutNodes;
    shown = shortened(nodes, ellipsis, n, 1, budget);
  }
  zelk_yyerror_lined(node_get_lineno(n), fmt, shown);
  return false;
}

}  // namespace

namespace {

struct PairHash {
  size_t operator()(const std::pair<node_ptr, int>& p) const
  {
    return std::hash<const void*>()(p.first) * 31u + (size_t)p.second;
  }
};

}  // namespace

namespace zelkparse {

// The walk uses an explicit stack (a long operator chain must not exhaust
// the call stack) and visits left children before right children. A node
// met again with the same set is not walked again: the expansions of abs,
// min, max, fall and change share operands, and nesting them must not make
// the walk exponential.
bool isCorrectExp(node_ptr exp, int allowed)
{
  std::vector<std::pair<node_ptr, int>> todo;
  std::unordered_set<std::pair<node_ptr, int>, PairHash> done;
  todo.emplace_back(exp, allowed);
  auto both = [&todo](node_ptr n, int f) {
    todo.emplace_back(cdr(n), f);
    todo.emplace_back(car(n), f);
  };

  while (!todo.empty()) {
    auto [n, f] = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    if (!node_is_leaf(n) && !done.emplace(n, f).second) continue;

    switch (node_get_type(n)) {
    case FAILURE: case ARRAY: case TWODOTS: case FALSEEXP: case TRUEEXP: case SELF: case ATOM:
    case NUMBER: case DOT: case BIT_SELECTION: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case COUNT: case PI_CONST: case ZELK_COUNT:
    case ZELK_BIG_OR: case ZELK_BIG_AND:
      break;

    case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND:
      if (!(f & BOOL_C)) return violation(n, "syntax error: unexpected boolean operator in expr:\n%N\n");
      both(n, f & ~AT_C);
      break;
    case NOT:
      if (!(f & BOOL_C)) return violation(n, "syntax error: unexpected boolean operator in expr:\n%N\n");
      todo.emplace_back(car(n), f & ~AT_C);
      break;

    case SINCE: case BOUNDED_SINCE: case UNTIL: case BOUNDED_UNTIL:
      if (!(f & TEMP_C)) return violation(n, "syntax error: unexpected temporal operator in expr:\n%N\n");
      both(n, f & ~AT_C);
      break;
    case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_HISTORICAL: case OP_ONCE:
    case OP_TIMED_NEXT: case OP_TIMED_PREC:
      if (!(f & TEMP_C)) return violation(n, "syntax error: unexpected temporal operator in expr:\n%N\n");
      todo.emplace_back(car(n), f & ~AT_C);  // a time bound on the right is not looked at
      break;

    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE:
      if (!(f & (PRED_C | BOOL_C))) return violation(n, "syntax error: unexpected predicate operator in expr:\n%N\n");
      both(n, (f & (NEXT_C | DER_C)) | AT_C);
      break;

    case NEXT:
      if (!(f & NEXT_C)) return violation(n, "syntax error: unexpected 'next' operator in expr:\n%N\n");
      todo.emplace_back(car(n), (f & (BOOL_C | ABOVE_C)) | AT_C | PRED_C);
      break;
    case HRELTL_DER:
      if (!(f & DER_C)) return violation(n, "syntax error: unexpected 'der' operator in expr:\n%N\n");
      todo.emplace_back(car(n), (f & (BOOL_C | ABOVE_C)) | AT_C | PRED_C);
      break;

    case HRELTL_TIME_UNTIL: case HRELTL_TIME_SINCE:
      if (!(f & (NEXT_C | AT_C))) return violation(n, "syntax error: unexpected event-clock operator in expr:\n%N\n");
      todo.emplace_back(car(n), (f & (NEXT_C | AT_C | ABOVE_C)) | PRED_C | BOOL_C);
      break;
    case AT_NEXT: case AT_LAST:
      if (!(f & (NEXT_C | AT_C))) return violation(n, "syntax error: unexpected at operator in expr:\n%N\n");
      both(n, (f & (NEXT_C | AT_C | ABOVE_C)) | PRED_C | BOOL_C);
      break;

    case UNION: case SETIN: case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE: case LSHIFT:
    case RSHIFT: case CONCATENATION: case EXTEND: case WAREAD: case WAWRITE: case UWCONST:
    case SWCONST: case WRESIZE: case CONST_ARRAY:
      both(n, f & (NEXT_C | DER_C | AT_C));
      break;
    case UMINUS: case TYPEOF: case CAST_BOOL: case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED:
    case WSIZEOF: case CAST_TOINT:
      todo.emplace_back(car(n), f & (NEXT_C | DER_C | AT_C));
      break;

    case CASE: case COLON:
      both(n, f);
      break;
    case IFTHENELSE:
      todo.emplace_back(cdr(n), f);
      todo.emplace_back(cdr(car(n)), f);
      todo.emplace_back(car(car(n)), ALL_C);
      break;

    case NFUNCTION:
      todo.emplace_back(cdr(n), f & ~TEMP_C);
      break;
    case CONS: {
      // An argument list: every element, first to last, arithmetic only.
      std::vector<node_ptr> elems;
      for (node_ptr l = n; l != nullptr && node_get_type(l) == CONS; l = cdr(l)) elems.push_back(car(l));
      for (auto it = elems.rbegin(); it != elems.rend(); ++it)
        todo.emplace_back(*it, f & (NEXT_C | DER_C | AT_C));
      break;
    }

    case SIN_FUN: case COS_FUN: case TAN_FUN: case LN_FUN: case EXP_FUN: case ASIN_FUN:
    case ACOS_FUN: case ATAN_FUN: case SQRT_FUN:
      todo.emplace_back(car(n), f & ~TEMP_C);
      break;
    case POW_FUN:
      both(n, f & ~TEMP_C);
      break;

    default: {
      std::string text = "internal error: unexpected node " + std::to_string(node_get_type(n)) + " ";
      zelk_yyerror_lined(node_get_lineno(n), "%s", text.substr(0, 37).c_str());
      return false;
    }
    }
  }
  return true;
}

}  // namespace zelkparse
