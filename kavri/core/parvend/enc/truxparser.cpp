// Scanner and operator-precedence parser of the SMT solver's infix formula
// format. The parser keeps explicit operand and operator stacks (so a deeply
// nested formula costs heap, not call stack) and reduces as soon as the
// precedence allows, so inner terms are built first and left-associative
// chains group to the left. Prefix "!" sits between the Boolean connectives
// and the comparisons; it may only start an operand of a connective, of
// another "!" or of a parenthesis.
#include "kavri/core/parvend/enc/truxparser.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

trux_env trux_cur_env = {nullptr};
trux_term trux_parsed_term = {nullptr};
int trux_parvendnerrs = 0;

/* ----------------------------------------------------------------- scanner */

struct TruxScannerBuffer {
  std::vector<char> storage;  // the text followed by two NUL end marks
  size_t pos = 0;
};

namespace {
TRUX_PARVEND_BUFFER_STATE current = nullptr;
int lineno = 1;
std::string token_text;

bool ident_start(int c) { return isalpha(c) || c == '_' || c == '$' || c == '?'; }
bool ident_char(int c) { return isalnum(c) || c == '_' || c == '$' || c == '?' || c == '@' || c == '.' || c == ':'; }

struct Keyword {
  const char* text;
  int token;
};
const Keyword keywords[] = {
    {"iff", T_IFF},   {"IFF", T_IFF},   {"implies", T_IMPLIES}, {"IMPLIES", T_IMPLIES}, {"or", T_OR},
    {"OR", T_OR},     {"xor", T_XOR},   {"XOR", T_XOR},         {"and", T_AND},         {"AND", T_AND},
    {"nand", T_NAND}, {"NAND", T_NAND}, {"not", T_NOT},         {"NOT", T_NOT},         {"TRUE", T_TRUE},
    {"true", T_TRUE}, {"FALSE", T_FALSE}, {"false", T_FALSE},
};
}  // namespace

TRUX_PARVEND_BUFFER_STATE trux_parvend_scan_buffer(char* storage, unsigned long size)
{
  if (size < 2 || storage[size - 2] != 0 || storage[size - 1] != 0) return nullptr;
  TRUX_PARVEND_BUFFER_STATE b = new TruxScannerBuffer();
  b->storage.assign(storage, storage + size);
  current = b;
  return b;
}

TRUX_PARVEND_BUFFER_STATE trux_parvend_scan_bytes(const char* bytes, int length)
{
  std::vector<char> copy(bytes, bytes + length);
  copy.push_back(0);
  copy.push_back(0);
  return trux_parvend_scan_buffer(copy.data(), copy.size());
}

TRUX_PARVEND_BUFFER_STATE trux_parvend_scan_string(const char* text)
{
  return trux_parvend_scan_bytes(text, (int)strlen(text));
}

void trux_parvend_delete_buffer(TRUX_PARVEND_BUFFER_STATE b)
{
  if (b == nullptr) return;
  if (b == current) current = nullptr;
  delete b;
}

int trux_parvendget_lineno() { return lineno; }
void trux_parvendset_lineno(int line) { lineno = line; }
const char* trux_parvendget_text() { return token_text.c_str(); }
int trux_parvendget_leng() { return (int)token_text.size(); }

int trux_parvendlex_destroy()
{
  trux_parvend_delete_buffer(current);
  lineno = 1;
  token_text.clear();
  return 0;
}

int trux_parvendlex()
{
  token_text.clear();
  if (current == nullptr) return T_END;
  // The text ends at the first NUL (the end marks, or an embedded NUL).
  const std::vector<char>& s = current->storage;
  size_t& p = current->pos;
  auto at = [&](size_t i) -> int { return i < s.size() ? (unsigned char)s[i] : 0; };
  for (;;) {
    const int c = at(p);
    if (c == ' ' || c == '\t') {
      ++p;
    } else if (c == '\n') {
      ++p;
      ++lineno;
    } else {
      break;
    }
  }
  const size_t start = p;
  const int c = at(p);
  if (c == 0) return T_END;
  if (ident_start(c)) {
    size_t e = p + 1;
    while (ident_char(at(e))) ++e;
    while (e > p + 1 && at(e - 1) == ':') --e;  // a name never ends with ':'
    token_text.assign(&s[start], e - start);
    p = e;
    for (const Keyword& k : keywords)
      if (token_text == k.text) return k.token;
    return T_IDENT;
  }
  if (c == '"') {
    size_t e = p + 1;
    while (at(e) != 0 && at(e) != '"' && at(e) != '\n') ++e;
    if (at(e) == '"') {
      token_text.assign(&s[start], e + 1 - start);
      p = e + 1;
      return T_IDENT;
    }
    ++p;
    return T_UNKNOWN_CHAR;
  }
  if (isdigit(c)) {
    size_t e = p;
    while (isdigit(at(e))) ++e;
    int tok = T_INTNUM;
    if (at(e) == '.' && isdigit(at(e + 1))) {
      ++e;
      while (isdigit(at(e))) ++e;
      tok = T_DECNUM;
    }
    token_text.assign(&s[start], e - start);
    p = e;
    return tok;
  }
  struct Op {
    const char* text;
    int token;
  };
  static const Op ops[] = {{"<->", T_IFF}, {"->", T_IMPLIES}, {"!=", T_NEQ}, {"<>", T_NEQ}, {"<=", T_LE},
                           {">=", T_GE},   {"|", T_OR},       {"&", T_AND},  {"!", T_NOT},  {"=", T_EQ},
                           {"<", T_LT},    {">", T_GT},       {"+", T_PLUS}, {"-", T_MINUS}, {"*", T_TIMES}};
  for (const Op& o : ops) {
    const size_t n = strlen(o.text);
    if (strncmp(&s[p], o.text, n) == 0) {
      token_text.assign(o.text);
      p += n;
      return o.token;
    }
  }
  ++p;
  if (strchr("(),[]{}~:", c) != nullptr) {
    token_text.assign(1, (char)c);
    return c;
  }
  return T_UNKNOWN_CHAR;
}

TRUX_PARVEND_BUFFER_STATE trux_set_lexer_buffer(const char* text) { return trux_parvend_scan_string(text); }
void trux_del_lexer_buffer(TRUX_PARVEND_BUFFER_STATE b) { trux_parvend_delete_buffer(b); }

void trux_parvenderror(const char* message) { printf("%d: %s\n", lineno, message); }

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
  for (;;) {
    if (P.too_deep()) {
      trux_parvenderror("memory exhausted");
      return 2;
    }
    const int tok = trux_parvendlex();
    if (tok == T_UNKNOWN_CHAR) return fail("unknown character", false);
    if (operand) {
      switch (tok) {
        case T_IDENT: {
          std::string name = token_text;
          // One token of lookahead: a call when "(" follows.
          TRUX_PARVEND_BUFFER_STATE b = current;
          const size_t save_pos = b != nullptr ? b->pos : 0;
          const int save_line = lineno;
          const int next = trux_parvendlex();
          if (next == '(') {
            P.ops.push_back({OP_CALL, name, {}});
            last = OP_CALL;
            continue;
          }
          if (b != nullptr) b->pos = save_pos;
          lineno = save_line;
          P.terms.push_back(trux_make_constant(P.env, trux_find_decl(P.env, name.c_str())));
          operand = false;
          continue;
        }
        case T_INTNUM:
        case T_DECNUM:
          P.terms.push_back(trux_make_number(P.env, token_text.c_str()));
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
          P.terms.push_back(trux_make_uf(P.env, d, args.data()));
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
