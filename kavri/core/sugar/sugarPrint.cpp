// PSL expression printer. Each call builds its text by appending pieces to
// a growing string (util_stringprint); the texts of the operands are printed
// by recursive calls and freed once appended. The caller owns the result.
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

// Appends the identifier's text to *s by walking its node tree, so an array element built from x
// and 3 comes out as "x[3]". Only the four node types below are handled; anything else prints a
// message and ends in UTILS_UNREACHABLE.
void id_recur(char** s, node_ptr id)
{
  switch (node_get_type(id)) {
    case ATOM: util_stringprint(s, UStringMgr_get_string_text((string_ptr)car(id))); return;
    case NUMBER: util_stringprint(s, std::to_string(node_get_int(id)).c_str()); return;
    case DOT:
      // Either side of a DOT may be null and is then left out: a null left side with x on the
      // right gives ".x". The ARRAY case has no such test, so both of its children must be
      // present.
      if (car(id) != nullptr) id_recur(s, car(id));
      util_stringprint(s, ".");
      if (cdr(id) != nullptr) id_recur(s, cdr(id));
      return;
    case ARRAY:
      id_recur(s, car(id));
      util_stringprint(s, "[");
      id_recur(s, cdr(id));
      util_stringprint(s, "]");
      return;
    default:
      printf("psl_node_print_id: operator type not supported \"%d\"\n", node_get_type(id));
      fflush(stdout);
      UTILS_UNREACHABLE();
  }
}

// The result is constant text that must not be freed. The stream is used only for the message on
// an unsupported code.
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
  // EQUAL has no case of its own and is caught here, as is any other unlisted code up to DIVIDE.
  // The answer therefore rests on the numeric order of the operator codes; a new operator numbered
  // in that range needs its own case above or it prints as "=".
  if (op <= DIVIDE) return "=";
  fprintf(err, "psl_print_op: operator type not supported \"%d\"\n", op);
  fflush(err);
  UTILS_UNREACHABLE();
}

// The keywords carry their trailing blank, so callers append "(" or "[" straight after them. They
// are string constants and must not be freed.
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

// State shared by one recursive print: the environment, needed to reach the error manager, and the
// stream for messages. print makes a new string for a node, print_into fills it, and sub, wrap and
// infix call print again for the operands.
struct Printer {
  TarvoEnv_ptr env;
  FILE* err;

  [[noreturn]] void unsupported(int op)
  {
    fprintf(err, "psl_node_sprint_expr: operator type not supported \"%d\"\n", op);
    // Flushed first, since control does not come back from the next statement and a buffered
    // message could be lost.
    fflush(err);
    UTILS_UNREACHABLE();
  }

  // Appends the text of x (nothing for a null x); the operand's own text
  // is freed once appended.
  void sub(char** s, node_ptr x)
  {
    char* t = print(x);
    // util_stringprint takes the length of its text, so the null that stands for a missing operand
    // must be kept from it. free accepts null.
    if (t != nullptr) util_stringprint(s, t);
    free(t);
  }
  void wrap(char** s, const char* open, node_ptr x, const char* close)
  {
    util_stringprint(s, open);
    sub(s, x);
    util_stringprint(s, close);
  }
  // Puts two operands between fixed pieces: for AND over p and q the pieces "(", " & " and ")"
  // give "(p & q)". Empty outer pieces are allowed, which is how PSL_RANGE prints "1:3" without
  // brackets.
  void infix(char** s, const char* open, node_ptr x, const char* mid, node_ptr y, const char* close)
  {
    util_stringprint(s, open);
    sub(s, x);
    util_stringprint(s, mid);
    sub(s, y);
    util_stringprint(s, close);
  }

  char* print(node_ptr e)
  {
    // A missing node stays null instead of becoming an empty string, and sub relies on that to
    // append nothing.
    if (e == nullptr) return nullptr;
    // Freed when an error leaves through the error manager's recovery point.
    struct Text {
      char* p;
      ~Text() { free(p); }
    } text{util_strsav("")};
    // The address is passed because each append replaces the string by a new block. The owner thus
    // holds the current block at any moment, also when printing stops halfway.
    print_into(&text.p, e);
    char* r = text.p;
    // Hands the string over to the caller; without this the destructor would free the text being
    // returned.
    text.p = nullptr;
    return r;
  }

  // Chooses the layout by operator. Unary operators keep their operand in the left child and plain
  // binary ones use both; operators with more parts pack them in a nested pair, so those cases
  // take car or cdr of l or r. Most forms bring their own brackets, so the text does not lean on
  // operator precedence.
  void print_into(char** s, node_ptr e)
  {
    const int op = node_get_type(e);
    node_ptr l = car(e);
    node_ptr r = cdr(e);
    switch (op) {
      case ATOM:
      case NUMBER:
      case DOT:
      case ARRAY: id_recur(s, e); return;
      case TRUEEXP: util_stringprint(s, "TRUE"); return;
      case FALSEEXP: util_stringprint(s, "FALSE"); return;
      case BOOLEAN: util_stringprint(s, "boolean"); return;
      case CONTEXT:
        // Left is the context, right the expression.
        sub(s, r);
        if (l != nullptr) {
          util_stringprint(s, " IN ");
          sub(s, l);
        }
        return;
      case CONS:
        // The tail is printed before the head, so a list comes out last element first: the cells
        // a, b, c print as "c, b, a".
        if (r != nullptr) {
          sub(s, r);
          util_stringprint(s, ", ");
        }
        sub(s, l);
        return;
      case CASE:
        util_stringprint(s, "(case ");
        // Walks the chain by moving e itself: the car of each CASE pairs a condition with its
        // value and the cdr is the rest. One arm with c and v prints "(case c:v: endcase)". The
        // loop stops at the first node that is not a CASE.
        for (; e != nullptr && node_get_type(e) == CASE; e = cdr(e)) {
          sub(s, car(car(e)));
          util_stringprint(s, ":");
          sub(s, cdr(car(e)));
          util_stringprint(s, ":");
        }
        util_stringprint(s, " endcase)");
        return;
      case IMPLIES: infix(s, "(", l, " -> ", r, ")"); return;
      case IFF: infix(s, "(", l, " <-> ", r, ")"); return;
      case OR: infix(s, "(", l, " | ", r, ")"); return;
      case AND: infix(s, "(", l, " & ", r, ")"); return;
      case NOT: wrap(s, "!(", l, ")"); return;
      case EX: wrap(s, "EX (", l, ")"); return;
      case AX: wrap(s, "AX (", l, ")"); return;
      case EF: wrap(s, "EF (", l, ")"); return;
      case AF: wrap(s, "AF (", l, ")"); return;
      case EG: wrap(s, "EG (", l, ")"); return;
      case AG: wrap(s, "AG (", l, ")"); return;
      case OP_GLOBAL: wrap(s, "G (", l, ")"); return;
      case OP_FUTURE: wrap(s, "F (", l, ")"); return;
      case UNTIL: infix(s, "[", l, " U ", r, "]"); return;
      case EU: infix(s, "E [", l, " U ", r, "]"); return;
      case AU: infix(s, "A [", l, " U ", r, "]"); return;
      case PSL_SEREBRACKETS: wrap(s, "{", l, "}"); return;
      case PSL_SERECONCAT: infix(s, "{", l, " ; ", r, "}"); return;
      case PSL_SEREFUSION: infix(s, "{", l, " : ", r, "}"); return;
      case PSL_SERECOMPOUND: wrap(s, "{", l, "}"); return;
      case PSL_SEREREPEATED: {
        // The type of the left child tells the kind of repetition, its car is the repeated
        // expression, and the right child is the count. A PSL_STAR over p with count 3 prints
        // "{p[*3]}"; with a null count it prints "{p[*]}". A null left child becomes kind 0 and
        // takes the error branch, so car(l) below is not reached with it.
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
        util_stringprint(s, "{");
        sub(s, car(l));
        util_stringprint(s, "[");
        util_stringprint(s, k);
        sub(s, r);
        util_stringprint(s, "]}");
        return;
      }
      case PSL_REPLPROP: infix(s, "( ", l, " : ", r, " )"); return;
      case PSL_FORALL: {
        // The right child pairs an optional index range with the set of values. Variable i with
        // range 0:3 over the Booleans prints "forall i [0:3 ] in boolean"; without a range the
        // bracket part is dropped.
        node_ptr range = r != nullptr ? car(r) : nullptr;
        node_ptr values = r != nullptr ? cdr(r) : nullptr;
        util_stringprint(s, "forall ");
        sub(s, l);
        if (range != nullptr) wrap(s, " [", range, " ]");
        util_stringprint(s, " in ");
        if (values != nullptr && node_get_type(values) == BOOLEAN)
          util_stringprint(s, "boolean");
        else
          wrap(s, " {", values, " }");
        return;
      }
      case PSL_SUFFIX_OVERLAP:
      case PSL_SUFFIX_NONOVERLAP:
        // The left child is the pair of premise and consequence, while the right child serves only
        // as a flag: when it is not null the operator is strong and "!" is added, as in
        // "(p|->q!)".
        util_stringprint(s, "(");
        sub(s, car(l));
        util_stringprint(s, (op == PSL_SUFFIX_OVERLAP ? "|->" : "|=>"));
        sub(s, cdr(l));
        util_stringprint(s, (r != nullptr ? "!)" : ")"));
        return;
      case PSL_ALWAYS: wrap(s, "always (", l, ")"); return;
      case PSL_NEVER: wrap(s, "never (", l, ")"); return;
      case PSL_EVENTUALLY_STRONG: wrap(s, "eventually! (", l, ")"); return;
      case PSL_WITHIN_STRONG:
      case PSL_WITHIN:
      case PSL_WITHIN_STRONG_INCL:
      case PSL_WITHIN_INCL: {
        static const char* const kw[] = {"within! (", "within (", "within!_ (", "within_ ("};
        // The offset from the first code picks the keyword, so the four codes must stay
        // consecutive and in the order of the table: strong, weak, strong inclusive, weak
        // inclusive. PSL_WITHIN_STRONG_INCL, at offset 2, gives "within!_ (". Renumbering the
        // codes means reordering the table.
        util_stringprint(s, kw[op - PSL_WITHIN_STRONG]);
        sub(s, car(l));
        util_stringprint(s, " , ");
        sub(s, cdr(l));
        util_stringprint(s, ") ");
        sub(s, r);
        return;
      }
      case PSL_WHILENOT_STRONG:
      case PSL_WHILENOT:
      case PSL_WHILENOT_STRONG_INCL:
      case PSL_WHILENOT_INCL: {
        static const char* const kw[] = {"whilenot! (", "whilenot (", "whilenot!_ (", "whilenot_ ("};
        // Same indexing rule as for the within family. The left child is the stop condition and
        // the right one the body, giving "whilenot (c) p".
        util_stringprint(s, kw[op - PSL_WHILENOT_STRONG]);
        sub(s, l);
        util_stringprint(s, ") ");
        sub(s, r);
        return;
      }
      case PSL_NEXT_EVENT_A_STRONG:
      case PSL_NEXT_EVENT_A:
      case PSL_NEXT_EVENT_E_STRONG:
      case PSL_NEXT_EVENT_E:
      case PSL_NEXT_EVENT_STRONG:
      case PSL_NEXT_EVENT: {
        util_stringprint(s, next_text(err, op));
        util_stringprint(s, "(");
        // The right child pairs the range (car) with the event (cdr), and the left child is the
        // operand: "next_event_a (e) [1:3] (p)". That pair must exist here, since r is read
        // without a null test; only the range inside it may be null.
        sub(s, cdr(r));
        util_stringprint(s, ")");
        if (car(r) != nullptr) wrap(s, " [", car(r), "]");
        wrap(s, " (", l, ")");
        return;
      }
      case PSL_NEXT_A_STRONG:
      case PSL_NEXT_E_STRONG:
      case PSL_NEXT_A:
      case PSL_NEXT_E:
        util_stringprint(s, next_text(err, op));
        // Here the range is the car of the right child, and both may be missing: "next_a [1:3]
        // (p)" or "next_a  (p)".
        if (r != nullptr && car(r) != nullptr) wrap(s, "[", car(r), "]");
        wrap(s, " (", l, ")");
        return;
      case PSL_NEXT_STRONG:
      case PSL_NEXT:
      case PSL_X_STRONG:
      case PSL_X:
        util_stringprint(s, next_text(err, op));
        // Without a count the keyword's own trailing blank separates it from the bracket, giving
        // "next (p)". With a count of 3 the text is "next [3] (p)".
        if (r == nullptr || car(r) == nullptr) {
          wrap(s, "(", l, ")");
        } else {
          wrap(s, "[", car(r), "]");
          wrap(s, " (", l, ")");
        }
        return;
      case PSL_BEFORE_STRONG: infix(s, "(", l, " before! ", r, ")"); return;
      case PSL_BEFORE: infix(s, "(", l, " before ", r, ")"); return;
      case PSL_BEFORE_STRONG_INCL: infix(s, "(", l, " before!_ ", r, ")"); return;
      case PSL_BEFORE_INCL: infix(s, "(", l, " before_ ", r, ")"); return;
      case PSL_UNTIL_STRONG: infix(s, "(", l, " until! ", r, ")"); return;
      case PSL_UNTIL: infix(s, "(", l, " until ", r, ")"); return;
      case PSL_UNTIL_STRONG_INCL: infix(s, "(", l, " until!_ ", r, ")"); return;
      case PSL_UNTIL_INCL: infix(s, "(", l, " until_ ", r, ")"); return;
      case PSL_ABORT: infix(s, "(", l, " abort ", r, ")"); return;
      case PSL_W: infix(s, "[", l, " W ", r, "]"); return;
      case PSL_2PIPE: infix(s, "(", l, " || ", r, ")"); return;
      case PSL_2AMPERSAND: infix(s, "(", l, " && ", r, ")"); return;
      case PSL_TILDE: wrap(s, "~(", l, ")"); return;
      case PSL_RANGE: infix(s, "", l, ":", r, ""); return;
      default: break;
    }
    // Takes the operators from EQUAL to DIVIDE as one numeric range and names the other three
    // singly. Every code let through must be one that op_text can print.
    if ((op >= EQUAL && op <= DIVIDE) || op == UMINUS || op == PSL_CARET || op == PSL_EQEQ) {
      const char* t = op_text(err, op);
      // With two operands the text gets double brackets, as in "((a + b))".
      if (l != nullptr && r != nullptr) {
        util_stringprint(s, "((");
        sub(s, l);
        util_stringprint(s, " ");
        util_stringprint(s, t);
        util_stringprint(s, " ");
        sub(s, r);
        util_stringprint(s, "))");
      } else {
        util_stringprint(s, "(");
        util_stringprint(s, t);
        // With one operand, whichever side is present is printed after the operator, as in "(-a)",
        // so a unary node may keep its operand on either side.
        sub(s, l != nullptr ? l : r);
        util_stringprint(s, ")");
      }
      return;
    }
    unsupported(op);
  }
};

// Falls back to stderr, so an error can still be reported when there is no stream manager.
FILE* err_of(StreamMgr_ptr streams) { return streams != nullptr ? StreamMgr_get_error_stream(streams) : stderr; }

}  // namespace

// A null expression returns before the environment is read. The Printer lives only for this call,
// so nothing is carried over between calls.
char* psl_node_sprint_expr(TarvoEnv_ptr env, node_ptr expr)
{
  if (expr == nullptr) return nullptr;
  Printer p{env, err_of((StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER))};
  return p.print(expr);
}

// PLUS gives " + " when spaced and "+" otherwise. The constant from op_text is copied into a new
// string, which the caller frees.
char* psl_sprint_op(StreamMgr_ptr streams, int op, int spaced)
{
  const char* t = op_text(err_of(streams), op);
  char* s = util_strsav(spaced ? " " : "");
  util_stringprint(&s, t);
  if (spaced) util_stringprint(&s, " ");
  return s;
}

const char* psl_sprint_next_op(StreamMgr_ptr streams, int op) { return next_text(err_of(streams), op); }

void psl_node_sprint_id_recur(char** s, node_ptr id) { id_recur(s, id); }

// Builds a new block and frees the old one, so *s must be null or come from malloc, and pointers
// into the old string die with each call. The text itself must not be null.
void util_stringprint(char** s, const char* text)
{
  const size_t a = *s != nullptr ? strlen(*s) : 0;
  const size_t b = strlen(text);
  char* r = (char*)malloc(a + b + 1);
  // A null *s has length 0, and the test keeps memcpy from being handed that null pointer.
  if (a > 0) memcpy(r, *s, a);
  // Copies one byte more than the length, which brings the terminating zero along.
  memcpy(r + a, text, b + 1);
  free(*s);
  *s = r;
}
