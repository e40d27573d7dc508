// Operator-precedence parser of the SMT solver's infix formula format (the
// scanner is truxlexer.l). The parser keeps explicit operand and operator
// stacks (so a deeply nested formula costs heap, not call stack) and
// reduces as soon as the
// precedence allows, so inner terms are built first and left-associative
// chains group to the left. Prefix "!" sits between the Boolean connectives
// and the comparisons; it may only start an operand of a connective, of
// another "!" or of a parenthesis.
#include "kavri/core/parvend/enc/truxparser.h"

#include "kavri/core/parvend/compat/truxCompat.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

trux_env trux_cur_env = {nullptr};
trux_term trux_parsed_term = {nullptr};
int trux_parvendnerrs = 0;

TRUX_PARVEND_BUFFER_STATE trux_set_lexer_buffer(const char* text) { return trux_parvend_scan_string(text); }
void trux_del_lexer_buffer(TRUX_PARVEND_BUFFER_STATE b) { trux_parvend_delete_buffer(b); }

void trux_parvenderror(const char* message) { printf("%d: %s\n", trux_parvendget_lineno(), message); }

/* ------------------------------------------------------------------ parser */

namespace {

// Operators on the operator stack: the binary tokens, plus these.
enum { OP_UMINUS = 1000, OP_LPAREN, OP_CALL };
constexpr size_t STACK_LIMIT = 10000;

int precedence(int op)
{
  switch (op) {
    case T_IFF: return 1;
    case T_IMPLIES: return 2;
    case T_OR: case T_XOR: return 3;
    case T_AND: case T_NAND: return 4;
    case T_NOT: return 5;
    case T_EQ: case T_NEQ: return 6;
    case T_LE: case T_GE: case T_LT: case T_GT: return 7;
    case T_PLUS: case T_MINUS: return 8;
    case T_TIMES: return 9;
    case OP_UMINUS: return 10;
    default: return 0;  // parentheses and calls are never reduced by precedence
  }
}
bool right_assoc(int op) { return op == T_IFF || op == T_IMPLIES; }
bool binary(int tok) { return precedence(tok) != 0 && tok != T_NOT; }
// After these a "!" may start the next operand.
bool admits_not(int op)
{
  return op == 0 || op == T_IFF || op == T_IMPLIES || op == T_OR || op == T_XOR || op == T_AND || op == T_NAND ||
         op == T_NOT || op == OP_LPAREN || op == OP_CALL || op == ',';
}

struct Frame {
  int op;
  std::string name;             // OP_CALL: the function name
  std::vector<trux_term> args;  // OP_CALL: the arguments read so far
};

struct Parser {
  std::vector<trux_term> terms;
  std::vector<Frame> ops;
  trux_env env = trux_cur_env;

  trux_term minus_one() { return trux_make_number(env, "-1"); }

  void apply(int op)
  {
    if (op == T_NOT || op == OP_UMINUS) {
      trux_term a = terms.back();
      terms.pop_back();
      terms.push_back(op == T_NOT ? trux_make_not(env, a) : trux_make_times(env, minus_one(), a));
      return;
    }
    trux_term b = terms.back();
    terms.pop_back();
    trux_term a = terms.back();
    terms.pop_back();
    trux_term r;
    switch (op) {
      case T_IFF: r = trux_make_iff(env, a, b); break;
      case T_IMPLIES: r = trux_make_or(env, trux_make_not(env, a), b); break;
      case T_OR: r = trux_make_or(env, a, b); break;
      case T_XOR: r = trux_make_not(env, trux_make_iff(env, a, b)); break;
      case T_AND: r = trux_make_and(env, a, b); break;
      case T_NAND: r = trux_make_not(env, trux_make_and(env, a, b)); break;
      case T_EQ: r = trux_make_equal(env, a, b); break;
      case T_NEQ: r = trux_make_not(env, trux_make_equal(env, a, b)); break;
      case T_LE: r = trux_make_leq(env, a, b); break;
      case T_LT: r = trux_make_not(env, trux_make_leq(env, b, a)); break;
      case T_GE: r = trux_make_leq(env, b, a); break;
      case T_GT: r = trux_make_not(env, trux_make_leq(env, a, b)); break;
      case T_PLUS: r = trux_make_plus(env, a, b); break;
      case T_MINUS: r = trux_make_plus(env, a, trux_make_times(env, minus_one(), b)); break;
      default: r = trux_make_times(env, a, b); break;
    }
    terms.push_back(r);
  }
  // Reduces the operators that bind at least as tightly as `incoming`.
  void reduce_for(int incoming)
  {
    const int p = precedence(incoming);
    while (!ops.empty()) {
      const int top = ops.back().op;
      const int tp = precedence(top);
      if (tp == 0 || tp < p || (tp == p && right_assoc(incoming))) break;
      ops.pop_back();
      apply(top);
    }
  }
  // Reduces every operator down to the innermost parenthesis or call.
  void reduce_all()
  {
    while (!ops.empty() && precedence(ops.back().op) != 0) {
      const int top = ops.back().op;
      ops.pop_back();
      apply(top);
    }
  }
  bool too_deep() const { return terms.size() + ops.size() > STACK_LIMIT; }
};

int fail(const char* message, bool syntax)
{
  if (syntax) ++trux_parvendnerrs;
  trux_parvenderror(message);
  return 1;
}

}  // namespace

int trux_parvendparse()
{
  Parser P;
  bool operand = true;  // an operand is expected next
  int last = 0;         // the operator or marker just read (for "!")
  // One token of lookahead (after a name: a call when "(" follows); its
  // text stays the scanner's last token until it is taken.
  int pending = -1;
  auto next_token = [&pending] {
    const int t = pending >= 0 ? pending : trux_parvendlex();
    pending = -1;
    return t;
  };
  for (;;) {
    if (P.too_deep()) {
      trux_parvenderror("memory exhausted");
      return 2;
    }
    const int tok = next_token();
    if (tok == T_UNKNOWN_CHAR) return fail("unknown character", false);
    if (operand) {
      switch (tok) {
        case T_IDENT: {
          std::string name = trux_parvendget_text();
          const int next = next_token();
          if (next == '(') {
            P.ops.push_back({OP_CALL, name, {}});
            last = OP_CALL;
            continue;
          }
          pending = next;
          P.terms.push_back(trux_make_constant(P.env, trux_find_decl(P.env, name.c_str())));
          operand = false;
          continue;
        }
        case T_INTNUM:
        case T_DECNUM:
          P.terms.push_back(trux_make_number(P.env, trux_parvendget_text()));
          operand = false;
          continue;
        case T_TRUE:
        case T_FALSE:
          P.terms.push_back(tok == T_TRUE ? trux_make_true(P.env) : trux_make_false(P.env));
          operand = false;
          continue;
        case '(':
          P.ops.push_back({OP_LPAREN, {}, {}});
          last = OP_LPAREN;
          continue;
        case T_NOT:
          if (!admits_not(last)) return fail("syntax error", true);
          P.ops.push_back({T_NOT, {}, {}});
          last = T_NOT;
          continue;
        case T_MINUS:
          P.ops.push_back({OP_UMINUS, {}, {}});
          last = OP_UMINUS;
          continue;
        default: return fail("syntax error", true);
      }
    }
    // An operator, a closing parenthesis, a comma or the end.
    if (binary(tok)) {
      P.reduce_for(tok);
      P.ops.push_back({tok, {}, {}});
      last = tok;
      operand = true;
      continue;
    }
    if (tok == ')' || tok == ',') {
      P.reduce_all();
      if (P.ops.empty() || (tok == ',' && P.ops.back().op != OP_CALL)) {
        if (P.ops.empty()) {
          trux_parsed_term = P.terms.back();  // the whole formula was read
        }
        return fail("syntax error", true);
      }
      Frame& f = P.ops.back();
      if (tok == ',') {
        f.args.push_back(P.terms.back());
        P.terms.pop_back();
        last = ',';
        operand = true;
        continue;
      }
      if (f.op == OP_LPAREN) {
        P.ops.pop_back();
      } else {
        f.args.push_back(P.terms.back());
        P.terms.pop_back();
        trux_decl d = trux_find_decl(P.env, f.name.c_str());
        std::vector<trux_term> args = f.args;
        P.ops.pop_back();
        // The constructor reads as many arguments as the declaration takes:
        // a call with another number of arguments has no term.
        if (d.object != nullptr && trux_decl_get_arity(d) != args.size()) {
          P.terms.push_back(trux_term{nullptr});
        } else {
          P.terms.push_back(trux_make_uif(P.env, d, args.data()));
        }
      }
      operand = false;
      continue;
    }
    P.reduce_all();
    if (!P.ops.empty()) return fail("syntax error", true);
    trux_parsed_term = P.terms.back();
    if (tok != T_END) return fail("syntax error", true);
    return 0;
  }
}

trux_term trux_from_trux_string(trux_env env, const char* text)
{
  trux_cur_env = env;
  TRUX_PARVEND_BUFFER_STATE b = trux_set_lexer_buffer(text);
  const int res = trux_parvendparse();
  trux_del_lexer_buffer(b);
  if (res != 0) return trux_term{nullptr};
  return trux_parsed_term;
}
