// PSL expression printer. The recursion appends to one std::string, so the
// text of a deep expression is built in linear time; the caller receives a
// malloc'd copy.
#include "kavri/core/sugar/sugarPrint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/psl/psl_symbols.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

char* to_c(const std::string& s)
{
  char* r = (char*)malloc(s.size() + 1);
  memcpy(r, s.c_str(), s.size() + 1);
  return r;
}

void id_recur(std::string& s, node_ptr id)
{
  switch (node_get_type(id)) {
    case ATOM: s += UStringMgr_get_string_text((string_ptr)car(id)); return;
    case NUMBER: s += std::to_string(node_get_int(id)); return;
    case DOT:
      if (car(id) != nullptr) id_recur(s, car(id));
      s += ".";
      if (cdr(id) != nullptr) id_recur(s, cdr(id));
      return;
    case ARRAY:
      id_recur(s, car(id));
      s += "[";
      id_recur(s, cdr(id));
      s += "]";
      return;
    default:
      printf("psl_node_print_id: operator type not supported \"%d\"\n", node_get_type(id));
      fflush(stdout);
      UTILS_UNREACHABLE();
  }
}

const char* op_text(FILE* err, int op)
{
  switch (op) {
    case NOTEQUAL: return "!=";
    case LT: return "<";
    case GT: return ">";
    case LE: return "<=";
    case GE: return ">=";
    case UNION: return "union";
    case SETIN: return "in";
    case MOD: return "%";
    case PLUS: return "+";
    case MINUS: return "-";
    case UMINUS: return "-";
    case TIMES: return "*";
    case DIVIDE: return "/";
    case PSL_CARET: return "xor";
    case PSL_EQEQ: return "==";
    default: break;
  }
  if (op <= DIVIDE) return "=";
  fprintf(err, "psl_print_op: operator type not supported \"%d\"\n", op);
  fflush(err);
  UTILS_UNREACHABLE();
}

const char* next_text(FILE* err, int op)
{
  switch (op) {
    case PSL_NEXT_EVENT_A_STRONG: return "next_event_a! ";
    case PSL_NEXT_EVENT_A: return "next_event_a ";
    case PSL_NEXT_EVENT_E_STRONG: return "next_event_e! ";
    case PSL_NEXT_EVENT_E: return "next_event_e ";
    case PSL_NEXT_EVENT_STRONG: return "next_event! ";
    case PSL_NEXT_EVENT: return "next_event ";
    case PSL_NEXT_A_STRONG: return "next_a! ";
    case PSL_NEXT_E_STRONG: return "next_e! ";
    case PSL_NEXT_A: return "next_a ";
    case PSL_NEXT_E: return "next_e ";
    case PSL_NEXT_STRONG: return "next! ";
    case PSL_NEXT: return "next ";
    case PSL_X_STRONG: return "X! ";
    case PSL_X: return "X ";
    default: break;
  }
  fprintf(err, "psl_print_next_op: operator type not supported \"%d\"\n", op);
  fflush(err);
  UTILS_UNREACHABLE();
}

struct Printer {
  TarvoEnv_ptr env;
  FILE* err;
  std::string s;

  [[noreturn]] void unsupported(int op)
  {
    fprintf(err, "psl_node_sprint_expr: operator type not supported \"%d\"\n", op);
    fflush(err);
    UTILS_UNREACHABLE();
  }

  void wrap(const char* open, node_ptr x, const char* close)
  {
    s += open;
    print(x);
    s += close;
  }
  void infix(const char* open, node_ptr x, const char* mid, node_ptr y, const char* close)
  {
    s += open;
    print(x);
    s += mid;
    print(y);
    s += close;
  }

  void print(node_ptr e)
  {
    if (e == nullptr) return;
    const int op = node_get_type(e);
    node_ptr l = car(e);
    node_ptr r = cdr(e);
    switch (op) {
      case ATOM:
      case NUMBER:
      case DOT:
      case ARRAY: id_recur(s, e); return;
      case TRUEEXP: s += "TRUE"; return;
      case FALSEEXP: s += "FALSE"; return;
      case BOOLEAN: s += "boolean"; return;
      case CONTEXT:
        // Left is the context, right the expression.
        print(r);
        if (l != nullptr) {
          s += " IN ";
          print(l);
        }
        return;
      case CONS:
        if (r != nullptr) {
          print(r);
          s += ", ";
        }
        print(l);
        return;
      case CASE:
        s += "(case ";
        for (; e != nullptr && node_get_type(e) == CASE; e = cdr(e)) {
          print(car(car(e)));
          s += ":";
          print(cdr(car(e)));
          s += ":";
        }
        s += " endcase)";
        return;
      case IMPLIES: infix("(", l, " -> ", r, ")"); return;
      case IFF: infix("(", l, " <-> ", r, ")"); return;
      case OR: infix("(", l, " | ", r, ")"); return;
      case AND: infix("(", l, " & ", r, ")"); return;
      case NOT: wrap("!(", l, ")"); return;
      case EX: wrap("EX (", l, ")"); return;
      case AX: wrap("AX (", l, ")"); return;
      case EF: wrap("EF (", l, ")"); return;
      case AF: wrap("AF (", l, ")"); return;
      case EG: wrap("EG (", l, ")"); return;
      case AG: wrap("AG (", l, ")"); return;
      case OP_GLOBAL: wrap("G (", l, ")"); return;
      case OP_FUTURE: wrap("F (", l, ")"); return;
      case UNTIL: infix("[", l, " U ", r, "]"); return;
      case EU: infix("E [", l, " U ", r, "]"); return;
      case AU: infix("A [", l, " U ", r, "]"); return;
      case PSL_SEREBRACKETS: wrap("{", l, "}"); return;
      case PSL_SERECONCAT: infix("{", l, " ; ", r, "}"); return;
      case PSL_SEREFUSION: infix("{", l, " : ", r, "}"); return;
      case PSL_SERECOMPOUND: wrap("{", l, "}"); return;
      case PSL_SEREREPEATED: {
        const int kind = l != nullptr ? node_get_type(l) : 0;
        const char* k = kind == PSL_STAR         ? "*"
                        : kind == PSL_STAREQ     ? "="
                        : kind == PSL_STARMINUSGT ? "->"
                        : kind == PSL_PLUS       ? "+"
                                                 : nullptr;
        if (k == nullptr) {
          fprintf(err, "psl_node_sprint_expr: operator type not supported in repeated sere\"%d\"\n", op);
          fflush(err);
          ErrorMgr_tarvo_exit((ErrorMgr_ptr)TarvoEnv_get_value(env, ENV_ERROR_MANAGER), 1);
        }
        s += "{";
        print(car(l));
        s += "[";
        s += k;
        print(r);
        s += "]}";
        return;
      }
      case PSL_REPLPROP: infix("( ", l, " : ", r, " )"); return;
      case PSL_FORALL: {
        node_ptr range = r != nullptr ? car(r) : nullptr;
        node_ptr values = r != nullptr ? cdr(r) : nullptr;
        s += "forall ";
        print(l);
        if (range != nullptr) wrap(" [", range, " ]");
        s += " in ";
        if (values != nullptr && node_get_type(values) == BOOLEAN)
          s += "boolean";
        else
          wrap(" {", values, " }");
        return;
      }
      case PSL_SUFFIX_OVERLAP:
      case PSL_SUFFIX_NONOVERLAP:
        s += "(";
        print(car(l));
        s += op == PSL_SUFFIX_OVERLAP ? "|->" : "|=>";
        print(cdr(l));
        s += r != nullptr ? "!)" : ")";
        return;
      case PSL_ALWAYS: wrap("always (", l, ")"); return;
      case PSL_NEVER: wrap("never (", l, ")"); return;
      case PSL_EVENTUALLY_STRONG: wrap("eventually! (", l, ")"); return;
      case PSL_WITHIN_STRONG:
      case PSL_WITHIN:
      case PSL_WITHIN_STRONG_INCL:
      case PSL_WITHIN_INCL: {
        static const char* const kw[] = {"within! (", "within (", "within!_ (", "within_ ("};
        s += kw[op - PSL_WITHIN_STRONG];
        print(car(l));
        s += " , ";
        print(cdr(l));
        s += ") ";
        print(r);
        return;
      }
      case PSL_WHILENOT_STRONG:
      case PSL_WHILENOT:
      case PSL_WHILENOT_STRONG_INCL:
      case PSL_WHILENOT_INCL: {
        static const char* const kw[] = {"whilenot! (", "whilenot (", "whilenot!_ (", "whilenot_ ("};
        s += kw[op - PSL_WHILENOT_STRONG];
        print(l);
        s += ") ";
        print(r);
        return;
      }
      case PSL_NEXT_EVENT_A_STRONG:
      case PSL_NEXT_EVENT_A:
      case PSL_NEXT_EVENT_E_STRONG:
      case PSL_NEXT_EVENT_E:
      case PSL_NEXT_EVENT_STRONG:
      case PSL_NEXT_EVENT: {
        s += next_text(err, op);
        s += "(";
        print(cdr(r));
        s += ")";
        if (car(r) != nullptr) wrap(" [", car(r), "]");
        wrap(" (", l, ")");
        return;
      }
      case PSL_NEXT_A_STRONG:
      case PSL_NEXT_E_STRONG:
      case PSL_NEXT_A:
      case PSL_NEXT_E:
        s += next_text(err, op);
        if (r != nullptr && car(r) != nullptr) wrap("[", car(r), "]");
        wrap(" (", l, ")");
        return;
      case PSL_NEXT_STRONG:
      case PSL_NEXT:
      case PSL_X_STRONG:
      case PSL_X:
        s += next_text(err, op);
        if (r == nullptr || car(r) == nullptr) {
          wrap("(", l, ")");
        } else {
          wrap("[", car(r), "]");
          wrap(" (", l, ")");
        }
        return;
      case PSL_BEFORE_STRONG: infix("(", l, " before! ", r, ")"); return;
      case PSL_BEFORE: infix("(", l, " before ", r, ")"); return;
      case PSL_BEFORE_STRONG_INCL: infix("(", l, " before!_ ", r, ")"); return;
      case PSL_BEFORE_INCL: infix("(", l, " before_ ", r, ")"); return;
      case PSL_UNTIL_STRONG: infix("(", l, " until! ", r, ")"); return;
      case PSL_UNTIL: infix("(", l, " until ", r, ")"); return;
      case PSL_UNTIL_STRONG_INCL: infix("(", l, " until!_ ", r, ")"); return;
      case PSL_UNTIL_INCL: infix("(", l, " until_ ", r, ")"); return;
      case PSL_ABORT: infix("(", l, " abort ", r, ")"); return;
      case PSL_W: infix("[", l, " W ", r, "]"); return;
      case PSL_2PIPE: infix("(", l, " || ", r, ")"); return;
      case PSL_2AMPERSAND: infix("(", l, " && ", r, ")"); return;
      case PSL_TILDE: wrap("~(", l, ")"); return;
      case PSL_RANGE: infix("", l, ":", r, ""); return;
      default: break;
    }
    if ((op >= EQUAL && op <= DIVIDE) || op == UMINUS || op == PSL_CARET || op == PSL_EQEQ) {
      const char* t = op_text(err, op);
      if (l != nullptr && r != nullptr) {
        s += "((";
        print(l);
        s += " ";
        s += t;
        s += " ";
        print(r);
        s += "))";
      } else {
        s += "(";
        s += t;
        print(l != nullptr ? l : r);
        s += ")";
      }
      return;
    }
    unsupported(op);
  }
};

FILE* err_of(StreamMgr_ptr streams) { return streams != nullptr ? StreamMgr_get_error_stream(streams) : stderr; }

}  // namespace

char* psl_node_sprint_expr(TarvoEnv_ptr env, node_ptr expr)
{
  if (expr == nullptr) return nullptr;
  Printer p{env, err_of((StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER)), {}};
  p.print(expr);
  return to_c(p.s);
}

char* psl_sprint_op(StreamMgr_ptr streams, int op, int spaced)
{
  std::string s = op_text(err_of(streams), op);
  if (spaced) s = " " + s + " ";
  return to_c(s);
}

const char* psl_sprint_next_op(StreamMgr_ptr streams, int op) { return next_text(err_of(streams), op); }

void psl_node_sprint_id_recur(char** s, node_ptr id)
{
  std::string t;
  id_recur(t, id);
  util_stringprint(s, t.c_str());
}

void util_stringprint(char** s, const char* text)
{
  const size_t a = *s != nullptr ? strlen(*s) : 0;
  const size_t b = strlen(text);
  char* r = (char*)malloc(a + b + 1);
  if (a > 0) memcpy(r, *s, a);
  memcpy(r + a, text, b + 1);
  free(*s);
  *s = r;
}
