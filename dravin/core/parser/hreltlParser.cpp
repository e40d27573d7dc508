// A hand-written scanner and recursive-descent parser of HRELTL text.
// Formula precedence, loosest first: "?:", "->" (right associative),
// "<->", "|", "&", the binary temporal operators U W S V T, the unary
// temporal operators X F G O H Y, relations, shifts, "+" "-",
// "*" "/" "mod", unary "!" and "-".
#include "dravin/core/parser/hreltlParser.h"

#include <pthread.h>
#include <signal.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/parser/dravinParser.h"
#include "dravin/core/utils/dravinEncUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"

// Turns HRELTL text into a tree of nodes in two passes: the scanner cuts the whole text into
// tokens, then recursive-descent methods consume them left to right, each reading one precedence
// level and calling the next tighter one. The entry point runs the parse on a thread with a large
// stack, waits for it, and leaves the tree in this variable, null after a syntax error. The
// environment, line and token text used by the reports are process-wide as well, so parses must
// not overlap. Syntax errors become result 1, while error-manager reports travel as exceptions
// back to the caller's thread. Single properties take another route, through the command reader of
// the model language.
node_ptr hreltl_parsed = nullptr;
TarvoEnv_ptr __hreltl_parser_env__ = nullptr;
int hreltl_yylineno = 0;
const char* hreltl_yytext = "";

// Needs __hreltl_parser_env__, hreltl_yylineno and hreltl_yytext set beforehand, since the report
// is built from them. Flushing all output streams first keeps earlier output ahead of the message.
// A line number of 0 leaves out the "line" part. In batch mode the error manager ends the report,
// so code after a call cannot count on being reached.
void hreltl_yyerror(const char* message)
{
  TarvoEnv_ptr env = __hreltl_parser_env__;
  StreamMgr_ptr streams = StreamMgr_of(env);
  fflush(nullptr);
  StreamMgr_print_error(streams, "\n");
  if (hreltl_yylineno != 0) StreamMgr_print_error(streams, "line %d: ", hreltl_yylineno);
  StreamMgr_print_error(streams, "at token \"%s\": %s\n", hreltl_yytext != nullptr ? hreltl_yytext : "", message);
  if (opt_batch(OptsHandler_of(env))) ErrorMgr_finish_parsing_err(ErrorMgr_of(env));
}

// Both line counters are set before the error manager starts the report; the text printed here
// only continues that start, hence its leading colon. Unlike hreltl_yyerror it names no token,
// because the fault is found after the tokens concerned were consumed.
void hreltl_yyerror_lined(const char* message, int line)
{
  TarvoEnv_ptr env = __hreltl_parser_env__;
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  hreltl_yylineno = line;
  tarvo_yylineno = line;
  ErrorMgr_start_parsing_err(errors);
  StreamMgr_print_error(StreamMgr_of(env), ": %s\n", message);
  if (opt_batch(OptsHandler_of(env))) ErrorMgr_finish_parsing_err(errors);
}

int hreltl_yywrap(void) { return 1; }

namespace {

// Kinds from Ident to Quoted carry a ready-made node. Punct and Keyword are told apart by their
// text alone, and End closes the token list.
enum class Tok { End, Ident, Number, Real, Frac, Exp, Word, Quoted, Punct, Keyword };

// The line is the scanner's line when the token is stored, so quoted text that runs over a newline
// carries the line of its closing quote.
struct Token {
  Tok kind;
  std::string text;
  int line;
  node_ptr node = nullptr;  // constants
};

// A syntax error: reported, then the parse fails.
struct SyntaxError {
  bool reported = false;  // the message was printed where it was found
  const char* message = "syntax error";
};

// Open constructs the parser may hold at once, as the entries of a table
// parser's stack: deeper text is refused instead of exhausting the
// machine stack.
constexpr int kMaxDepth = 10000;

// The descent takes about 400 bytes of machine stack an entry, several
// times that under AddressSanitizer, whose frames carry red zones: the
// parse runs on a thread of its own with room for the whole depth (only
// the pages deep text reaches are touched), whatever stack its caller has
// (a test's, a small `ulimit -s`).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HRELTL_PARSER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(HRELTL_PARSER_ASAN)
#define HRELTL_PARSER_ASAN 1
#endif
#if defined(HRELTL_PARSER_ASAN)
constexpr size_t kParseStackBytes = size_t(512) << 20;
constexpr size_t kStackReserveBytes = size_t(1) << 20;
#else
// At about 400 bytes an entry, 10000 entries take some 4 MB, well inside these 64 MiB. Raising
// kMaxDepth, or giving the descent methods larger locals, calls for working this out again.
constexpr size_t kParseStackBytes = size_t(64) << 20;
constexpr size_t kStackReserveBytes = size_t(256) << 10;
#endif

// The lowest address the descent may reach on the calling thread's stack,
// a reserve above its end left for the error report; null when the stack
// is not known. Where no thread could be made for the parse, this keeps the
// guard holding on the caller's stack, however small.
const char* stack_floor()
{
  // The stack grows downwards, so "low" is the end the descent moves towards. On a 64 MiB parse
  // thread the floor lies 256 KiB above it. The attribute object is filled by pthread_getattr_np
  // and has to be destroyed on both outcomes of the next query.
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
  void* low = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attr, &low, &size) == 0 && size > kStackReserveBytes;
  pthread_attr_destroy(&attr);
  return known ? static_cast<const char*>(low) + kStackReserveBytes : nullptr;
}

// The input of the core comment skipper: the text after the comment's
// opening, one character a call (0 at the end). The parse runs on a thread
// of its own, hence one cursor a thread.
thread_local const char* comment_cursor = nullptr;

// At the terminator the cursor stays put, so further calls keep returning 0 and scan() resumes
// exactly on the end of the text. The cast keeps bytes above 127 from turning into negative
// values, which a reader could take for an end mark.
int comment_input()
{
  const char c = *comment_cursor;
  if (c == '\0') return 0;
  ++comment_cursor;
  return (unsigned char)c;
}

// A word is compared whole, so "F" is an operator while "F1" stays a name. Each entry added here
// stops being usable as a plain identifier in declarations and formulas.
const char* const kKeywords[] = {
    "DEFINE", "VAR", "FROZENVAR", "IVAR", "CONSTRAINT", "array", "of", "boolean", "integer", "Integer", "real",
    "Real", "continuous", "Continuous", "word", "Word", "event", "signed", "unsigned", "word1", "bool", "READ",
    "WRITE", "F", "G", "X", "U", "W", "V", "Y", "O", "H", "S", "T", "time_until", "time_since", "next", "der",
    "init", "abs", "min", "max", "case", "esac", "union", "in", "mod", "TRUE", "FALSE", "STEP", "xor", "xnor"};

// Longest first, so that the first match is the longest.
const char* const kPunct[] = {"<<<", ">>>", "<->", ":=", "<<", ">>", "!=", "<=", ">=", "..", "->", "::", "(", ")",
                              "[", "]", "{", "}", "+", "-", "*", "/", "=", "<", ">", ".", "|", "&", "!", ",",
                              ":", "?", ";"};

// One object reads one text. Every reading method starts at pos_, leaves it just behind what it
// consumed and never steps back, which is what lets prev_line() name the operator just accepted.
// Failure is signalled by throwing SyntaxError, with pos_ left at the offending token.
class Parser {
 public:
  // The text is kept as a pointer and must outlive the parser. The stack floor is that of the
  // constructing thread, so the object has to be built on the thread that parses with it.
  Parser(TarvoEnv_ptr env, const char* text) : env_(env), text_(text), floor_(stack_floor())
  {
    nodes_ = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  }

  node_ptr parse_file()
  {
    scan();
    pos_ = 0;
    // Sections are put in front of the list, so the last one written comes first: "VAR x : real;
    // CONSTRAINT x > 0" gives the CONSTRAINT node, then the VAR node. Empty text gives a null tree
    // and still counts as success.
    node_ptr sections = nullptr;
    while (!at_end()) sections = F(CONS, section(), sections);
    return sections;
  }

  // Past the end this keeps returning the closing End token, so callers test it without a bounds
  // check. It needs a finished scan, as an empty token list has no last element.
  const Token& current() const { return toks_[pos_ < toks_.size() ? pos_ : toks_.size() - 1]; }

 private:
  /* ------------------------------------------------------------ scanner */

  [[noreturn]] void scan_error(const char* fmt, const std::string& what)
  {
    // The error manager's report leaves by unwinding, not by returning. Scanner code after a call
    // therefore relies on the tested condition having been ruled out, for example a null word
    // number.
    hreltl_yylineno = line_;
    tarvo_yylineno = line_;
    ErrorMgr_rpterr(ErrorMgr_of(env_), fmt, what.c_str());
  }

  // The node's left child is the pointer handed out by the string manager, not one into the
  // token's own string, which goes away with the parser.
  node_ptr leaf_string(int type, const std::string& text)
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env_, ENV_STRING_MGR);
    return NodeMgr_find_node(nodes_, type, (node_ptr)UStringMgr_find_string(strings, text.c_str()), nullptr);
  }

  void push(Tok k, std::string text, node_ptr n = nullptr) { toks_.push_back(Token{k, std::move(text), line_, n}); }

  void scan()
  {
    const char* p = text_;
    bool line_start = true;
    while (*p != '\0') {
      const char c = *p;
      if (c == '\n') {
        ++line_;
        line_start = true;
        ++p;
        continue;
      }
      // A directive starts in the first column: after a blank "#" is no
      // character of the language.
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
        line_start = false;
        ++p;
        continue;
      }
      if (line_start && c == '#') {
        const char* eol = strchr(p, '\n');
        std::string directive(p, eol != nullptr ? (size_t)(eol - p) : strlen(p));
        int n;
        if (directive.size() > 2 && directive[1] == ' ' && isdigit((unsigned char)directive[2]) &&
            sscanf(directive.c_str(), "# %d", &n) == 1) {
          line_ = n;  // the directive's own line; the newline after it counts on
          p += directive.size();
          continue;
        }
        scan_error("Unexpected preprocessor directive:\n %s\n", directive);
      }
      line_start = false;
      // Comments are tested before punctuation, otherwise "--" would come out as two minus tokens
      // and "/--" as a division. The loop stops on the newline and leaves it to the top of the
      // scan, which counts it and marks a new line start.
      if (c == '-' && p[1] == '-') {
        while (*p != '\0' && *p != '\n') ++p;
        continue;
      }
      if (c == '/' && p[1] == '-' && p[2] == '-') {
        // The core skipper reads up to "--/" (warning at the end of the
        // input without one).
        comment_cursor = p + 3;
        Parser_skip_multiline_comment(comment_input);
        // The skipper only moves the cursor, so the newlines it passed are counted afterwards by
        // walking the same stretch again. Later tokens would otherwise carry lines that are too
        // low.
        for (const char* q = p; q < comment_cursor; ++q) line_ += *q == '\n' ? 1 : 0;
        p = comment_cursor;
        continue;
      }
      if (c == '"') {
        // Quoted names may run over several lines and know no escape: the next quote ends them.
        // The quotes stay in the text, so "a" in quotes and a bare a are different atoms.
        const char* q = p + 1;
        while (*q != '\0' && *q != '"') line_ += *q++ == '\n' ? 1 : 0;
        if (*q != '"') scan_error("illegal character : \"%s\"", "\"");
        std::string text(p, (size_t)(q - p + 1));
        push(Tok::Quoted, text, leaf_string(ATOM, text));
        p = q + 1;
        continue;
      }
      if (isdigit((unsigned char)c)) {
        p = scan_number(p);
        continue;
      }
      // This has to come before identifiers, or the f would be read as a name and the quote mark
      // refused. A digit is needed on both sides of the slash. The prefix is stored in lower case,
      // so F'3/4 and f'3/4 give the same text.
      if ((c == 'f' || c == 'F') && p[1] == '\'' && isdigit((unsigned char)p[2])) {
        const char* q = p + 2;
        while (isdigit((unsigned char)*q)) ++q;
        if (*q == '/' && isdigit((unsigned char)q[1])) {
          ++q;
          while (isdigit((unsigned char)*q)) ++q;
          std::string text(p, (size_t)(q - p));
          text[0] = 'f';
          push(Tok::Frac, text, leaf_string(NUMBER_FRAC, text));
          p = q;
          continue;
        }
      }
      if (isalpha((unsigned char)c) || c == '_') {
        // A minus sign is a name character here: "a-1" is a single identifier, and a difference
        // has to be written with a blank, "a - 1". The same loop takes in "$" and "#" after the
        // first character.
        const char* q = p + 1;
        while (isalnum((unsigned char)*q) || *q == '_' || *q == '$' || *q == '#' || *q == '-') ++q;
        std::string word(p, (size_t)(q - p));
        bool keyword = false;
        for (const char* k : kKeywords) keyword = keyword || word == k;
        if (keyword) {
          push(Tok::Keyword, word);
        } else {
          push(Tok::Ident, word, leaf_string(ATOM, word));
        }
        p = q;
        continue;
      }
      bool matched = false;
      for (const char* op : kPunct) {
        const size_t n = strlen(op);
        if (strncmp(p, op, n) == 0) {
          push(Tok::Punct, op);
          p += n;
          matched = true;
          break;
        }
      }
      if (!matched) scan_error("illegal character : \"%s\"", std::string(1, c));
    }
    // The End token is also what makes the one-token lookahead after "." valid in identifier() and
    // suffixes(): a "." is never the last entry, so index pos_ + 1 exists.
    push(Tok::End, "");
  }

  // Tries the shapes from most to least specific and returns the first position not consumed. A
  // leading 0 that does not go on as a word constant falls through to the plain number code, which
  // starts over from p.
  const char* scan_number(const char* p)
  {
    // Word constants: 0[us]?[base][width]_digits.
    const char* q = p + 1;
    if (*p == '0') {
      if (*q == 'u' || *q == 's') ++q;
      // strchr also finds the terminating zero of its string, so without the second test a lone
      // "0" at the end of the text would pass as having a base letter, and the scan would read on
      // past the end.
      if (strchr("bBoOdDhH", *q) != nullptr && *q != '\0') {
        const char* r = q + 1;
        while (isdigit((unsigned char)*r)) ++r;
        // The value: "_" then digits and letters, all of them part of the
        // constant (the word-number manager tells a bad digit).
        if (*r == '_' && isalnum((unsigned char)r[1])) {
          ++r;
          while (isalnum((unsigned char)*r) || *r == '_') ++r;
          std::string text(p, (size_t)(r - p));
          auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(env_, ENV_WORD_NUMBER_MGR);
          const char* msg = nullptr;
          WordNumber_ptr wn = WordNumberMgr_parsed_string_to_word_number(words, text.c_str(), &msg);
          if (wn == nullptr) scan_error("%s", msg != nullptr ? msg : "");
          // The second character decides the sign: "0sd8_12" becomes a signed word, while
          // "0ud8_12" and "0d8_12" become unsigned ones.
          push(Tok::Word, text,
               NodeMgr_find_node(nodes_, text[1] == 's' ? NUMBER_SIGNED_WORD : NUMBER_UNSIGNED_WORD, (node_ptr)wn,
                                 nullptr));
          return r;
        }
      }
    }
    q = p;
    while (isdigit((unsigned char)*q)) ++q;
    bool fraction = false;
    const char* r = q;
    // A digit must follow the point, so that "1..3" yields 1, ".." and 3 instead of a broken real.
    // Ranges in types and set expressions depend on this.
    if (*r == '.' && isdigit((unsigned char)r[1])) {
      ++r;
      while (isdigit((unsigned char)*r)) ++r;
      fraction = true;
    }
    // The exponent counts only when a digit follows, with or without a sign: "1.5e-3" is one
    // constant, but "2e" is the number 2 followed by the name e.
    if ((*r == 'e' || *r == 'E') &&
        (isdigit((unsigned char)r[1]) || ((r[1] == '+' || r[1] == '-') && isdigit((unsigned char)r[2])))) {
      r += (r[1] == '+' || r[1] == '-') ? 2 : 1;
      while (isdigit((unsigned char)*r)) ++r;
      std::string text(p, (size_t)(r - p));
      push(Tok::Exp, text, leaf_string(NUMBER_EXP, text));
      return r;
    }
    if (fraction) {
      std::string text(p, (size_t)(r - p));
      push(Tok::Real, text, leaf_string(NUMBER_REAL, text));
      return r;
    }
    std::string text(p, (size_t)(q - p));
    push(Tok::Number, text, NodeMgr_find_node(nodes_, NUMBER, NODE_FROM_INT(atoi(text.c_str())), nullptr));
    return q;
  }

  /* ------------------------------------------------------------- parser */

  // Open constructs for the lifetime of the guard: a parenthesised
  // formula holds two entries (its parenthesis and its pending operand),
  // every other nesting one.
  // The guard also refuses a nesting the machine stack has no room for.
  struct Depth {
    // In a CONSTRAINT, n parentheses around a plain name hold 2 entries for the outer formula, 2
    // for each parenthesis and 1 for the name. With 4998 of them that makes 9999 and passes; one
    // more makes 10001 and is refused with "memory exhausted".
    Depth(Parser& p, int entries) : d_(p.depth_), n_(entries)
    {
      const bool stack_low =
          p.floor_ != nullptr && static_cast<const char*>(__builtin_frame_address(0)) < p.floor_;
      if ((d_ += n_) > kMaxDepth || stack_low) {
        // The destructor does not run for an object whose constructor throws, so the entries are
        // taken back here; otherwise depth_ would stay too high.
        d_ -= n_;
        throw SyntaxError{false, "memory exhausted"};
      }
    }
    ~Depth() { d_ -= n_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    int& d_;
    int n_;
  };

  node_ptr F(int k, node_ptr a = nullptr, node_ptr b = nullptr) { return NodeMgr_find_node(nodes_, k, a, b); }
  // Formula and term nodes carry the line of their operator or keyword
  // token, so that later messages (type errors among them) can name it.
  node_ptr N(int line, int k, node_ptr a = nullptr, node_ptr b = nullptr)
  {
    return NodeMgr_new_lined_node(nodes_, k, a, b, line);
  }
  // The line of the token just accepted.
  int prev_line() const { return pos_ > 0 ? toks_[pos_ - 1].line : current().line; }
  // A binary node over `a` and the operand `right` reads, stamped with the
  // line of the operator just accepted.
  template <typename G>
  node_ptr bin(int k, node_ptr a, G&& right)
  {
    // The line is read before the operand, because reading it moves pos_ on and prev_line() would
    // then name the operand's last token.
    const int line = prev_line();
    node_ptr b = right();
    return N(line, k, a, b);
  }
  template <typename G>
  node_ptr un(int k, G&& operand)
  {
    const int line = prev_line();
    node_ptr a = operand();
    return N(line, k, a);
  }
  bool at_end() const { return current().kind == Tok::End; }
  bool is(const char* text) const
  {
    const Token& t = current();
    return (t.kind == Tok::Punct || t.kind == Tok::Keyword) && t.text == text;
  }
  bool accept(const char* text)
  {
    if (!is(text)) return false;
    ++pos_;
    return true;
  }
  void expect(const char* text)
  {
    if (!accept(text)) throw SyntaxError{};
  }
  bool is_section_start() const
  {
    // Sections have no closing mark, so this test is what ends the lists of declarations and
    // defines. Counting the end of the text as a start lets a last section finish normally instead
    // of failing on a missing name.
    return is("VAR") || is("FROZENVAR") || is("IVAR") || is("DEFINE") || is("CONSTRAINT") || at_end();
  }

  node_ptr section()
  {
    if (accept("VAR")) return F(VAR, declarations(false));
    // VAR and IVAR may stand alone; FROZENVAR needs a declaration.
    if (accept("FROZENVAR")) {
      if (is_section_start()) throw SyntaxError{};
      return F(FROZENVAR, declarations(false));
    }
    if (accept("IVAR")) return F(IVAR, declarations(true));
    if (accept("DEFINE")) {
      node_ptr defs = nullptr;
      while (!is_section_start()) {
        node_ptr name = identifier();
        expect(":=");
        const int line = prev_line();
        node_ptr body = simple_expr();
        expect(";");
        // Defines are kept last written first, like the sections and declarations. The equation
        // carries the line of its ":=", not that of the name.
        defs = F(CONS, N(line, EQDEF, name, body), defs);
      }
      return F(DEFINE, defs);
    }
    if (accept("CONSTRAINT")) {
      const int line = prev_line();
      if (is_section_start()) return N(line, HRELTL_CONSTRAINT);
      // No separator is read after the formula: it ends at the first token it cannot use. If that
      // token opens no section, the next call of section() raises the syntax error.
      node_ptr f = formula();
      return N(line, HRELTL_CONSTRAINT, f);
    }
    throw SyntaxError{};
  }

  node_ptr declarations(bool input)
  {
    node_ptr decls = nullptr;
    while (!is_section_start()) {
      node_ptr name = identifier();
      expect(":");
      node_ptr t = type(input);
      expect(";");
      decls = F(CONS, F(COLON, name, t), decls);
    }
    return decls;
  }

  // Reads declared names, whose indices are constants: "a.b[2]" becomes ARRAY(DOT(a, b), 2). Names
  // used inside expressions go through suffixes() instead, where an index may be a term. A "." not
  // followed by a name or number is left for the caller to refuse.
  node_ptr identifier()
  {
    if (current().kind != Tok::Ident && current().kind != Tok::Quoted) throw SyntaxError{};
    node_ptr id = current().node;
    ++pos_;
    for (;;) {
      if (is(".") && (toks_[pos_ + 1].kind == Tok::Ident || toks_[pos_ + 1].kind == Tok::Number)) {
        ++pos_;
        id = F(DOT, id, current().node);
        ++pos_;
      } else if (is("[")) {
        ++pos_;
        id = F(ARRAY, id, signed_integer());
        expect("]");
      } else {
        return id;
      }
    }
  }

  node_ptr signed_integer()
  {
    const bool negative = accept("-");
    if (!negative) accept("+");
    if (current().kind != Tok::Number) throw SyntaxError{};
    const int v = atoi(current().text.c_str());
    ++pos_;
    return F(NUMBER, NODE_FROM_INT(negative ? -v : v));
  }

  node_ptr word_width(int k)
  {
    expect("[");
    node_ptr w = basic();
    expect("]");
    return F(k, w);
  }

  node_ptr type(bool input)
  {
    if (accept("boolean")) return F(BOOLEAN);
    if (accept("integer") || accept("Integer")) return F(INTEGER);
    if (accept("real") || accept("Real")) return F(REAL);
    // For input variables these two types are skipped, and the text falls through to the range
    // case at the end, which wants a number and raises the syntax error.
    if (!input && (accept("continuous") || accept("Continuous"))) return F(CONTINUOUS);
    if (!input && accept("event")) return F(HRELTL_EVENT);
    if (accept("word") || accept("Word")) return word_width(UNSIGNED_WORD);
    if (accept("unsigned")) {
      expect("word");
      return word_width(UNSIGNED_WORD);
    }
    if (accept("signed")) {
      expect("word");
      return word_width(SIGNED_WORD);
    }
    if (accept("{")) {
      node_ptr values = nullptr;
      do {
        // Values are collected last written first, so {a, b} holds b before a. TRUE and FALSE need
        // their own branches because they are keywords, which identifier() does not take.
        if (accept("TRUE")) {
          values = F(CONS, F(TRUEEXP), values);
        } else if (accept("FALSE")) {
          values = F(CONS, F(FALSEEXP), values);
        } else if (current().kind == Tok::Number || is("-") || is("+")) {
          values = F(CONS, signed_integer(), values);
        } else {
          values = F(CONS, identifier(), values);
        }
      } while (accept(","));
      expect("}");
      return F(SCALAR, values);
    }
    if (accept("array")) {
      if (accept("word")) {
        expect("[");
        node_ptr a = basic();
        expect("]");
        expect("of");
        expect("word");
        expect("[");
        node_ptr v = basic();
        expect("]");
        // The shape of the model language: the address width and the
        // element type (an unsigned word of the given width).
        return F(WORDARRAY_TYPE, a, F(UNSIGNED_WORD, v));
      }
      node_ptr lo = signed_integer();
      expect("..");
      node_ptr hi = signed_integer();
      expect("of");
      // Array types are the only types that nest, so only this recursion needs a guard. "array
      // 0..3 of boolean" becomes ARRAY_TYPE(TWODOTS(0, 3), BOOLEAN).
      Depth guard(*this, 1);
      return F(ARRAY_TYPE, F(TWODOTS, lo, hi), type(input));
    }
    node_ptr lo = signed_integer();
    expect("..");
    return F(TWODOTS, lo, signed_integer());
  }

  /* formulas */

  // The condition of "?" is everything to its left; the last branch stops
  // before "<->" and "->". The if-then-else is then a whole operand: it may
  // stand on the left of "<->", "->" and of a further "?" (a ? b : c <-> d
  // is (a ? b : c) <-> d).
  node_ptr formula()
  {
    Depth guard(*this, 2);
    node_ptr c = implication();
    // Each round turns the finished if-then-else into the condition of a further "?", so "a ? b :
    // c ? d : e" reads as (a ? b : c) ? d : e. The middle branch lies between "?" and ":" and may
    // therefore be a full formula without parentheses.
    while (accept("?")) {
      const int line = prev_line();
      node_ptr a = formula();
      expect(":");
      node_ptr b = disjunction();
      c = implication_from(equivalence_from(N(line, IFTHENELSE, N(line, COLON, c, a), b)));
    }
    return c;
  }

  node_ptr implication() { return implication_from(equivalence()); }

  // "->" over a left operand already read.
  node_ptr implication_from(node_ptr a)
  {
    if (accept("->")) {
      // "a -> b -> c" becomes IMPLIES(a, IMPLIES(b, c)) by recursion, so every arrow stays open
      // until the end and costs an entry. The left-associative levels loop instead and need no
      // guard.
      Depth guard(*this, 1);
      return bin(IMPLIES, a, [&] { return implication(); });
    }
    return a;
  }

  node_ptr equivalence() { return equivalence_from(disjunction()); }

  // "<->" chains over a left operand already read.
  node_ptr equivalence_from(node_ptr a)
  {
    while (accept("<->")) a = bin(IFF, a, [&] { return disjunction(); });
    return a;
  }

  node_ptr disjunction()
  {
    node_ptr a = conjunction();
    while (accept("|")) a = bin(OR, a, [&] { return conjunction(); });
    return a;
  }

  node_ptr conjunction()
  {
    node_ptr a = binary_temporal();
    while (accept("&")) a = bin(AND, a, [&] { return binary_temporal(); });
    return a;
  }

  // All five operators share one level and group to the left: "a U b S c" is (a U b) S c. W, V and
  // T get no node type of their own but are rewritten here, so code working on the tree sees only
  // UNTIL, SINCE, NOT, OR and OP_GLOBAL.
  node_ptr binary_temporal()
  {
    node_ptr a = unary_temporal();
    for (;;) {
      if (accept("U")) {
        a = bin(UNTIL, a, [&] { return unary_temporal(); });
      } else if (accept("S")) {
        a = bin(SINCE, a, [&] { return unary_temporal(); });
      } else if (accept("W")) {
        const int l = prev_line();
        node_ptr b = unary_temporal();
        // Weak until: either a holds until b, or a holds forever. The node of a is used in both
        // halves, not read twice.
        a = N(l, OR, N(l, UNTIL, a, b), N(l, OP_GLOBAL, a));
      } else if (accept("V")) {
        const int l = prev_line();
        node_ptr b = unary_temporal();
        // V is the dual of U, built as !(!a U !b); T below does the same with SINCE for the past.
        a = N(l, NOT, N(l, UNTIL, N(l, NOT, a), N(l, NOT, b)));
      } else if (accept("T")) {
        const int l = prev_line();
        node_ptr b = unary_temporal();
        a = N(l, NOT, N(l, SINCE, N(l, NOT, a), N(l, NOT, b)));
      } else {
        return a;
      }
    }
  }

  node_ptr unary_temporal()
  {
    struct Op {
      const char* text;
      int kind;
    };
    static const Op ops[] = {{"X", OP_NEXT}, {"F", OP_FUTURE}, {"G", OP_GLOBAL},
                             {"O", OP_ONCE}, {"H", OP_HISTORICAL}, {"Y", OP_PREC}};
    for (const Op& op : ops) {
      if (accept(op.text)) {
        Depth guard(*this, 1);
        // The operand is another unary temporal formula or a relation, so "G a = b" covers the
        // whole comparison, while "G a & b" is (G a) & b.
        return un(op.kind, [&] { return unary_temporal(); });
      }
    }
    return relation();
  }

  // Consumes the operator only when there is one; 0 means none and leaves pos_ alone. Callers use
  // 0 to end their chains, so no operator's node type may be 0.
  int relop()
  {
    struct Op {
      const char* text;
      int kind;
    };
    static const Op ops[] = {{"=", EQUAL}, {"!=", NOTEQUAL}, {"<=", LE}, {">=", GE}, {"<", LT}, {">", GT}};
    for (const Op& op : ops) {
      if (accept(op.text)) return op.kind;
    }
    return 0;
  }

  node_ptr relation()
  {
    node_ptr a = shift();
    for (int k = relop(); k != 0; k = relop()) a = bin(k, a, [&] { return shift(); });
    return a;
  }

  node_ptr shift()
  {
    node_ptr a = additive();
    for (;;) {
      if (accept("<<")) {
        a = bin(LSHIFT, a, [&] { return additive(); });
      } else if (accept(">>")) {
        a = bin(RSHIFT, a, [&] { return additive(); });
      } else {
        return a;
      }
    }
  }

  node_ptr additive()
  {
    node_ptr a = multiplicative();
    for (;;) {
      if (accept("+")) {
        a = bin(PLUS, a, [&] { return multiplicative(); });
      } else if (accept("-")) {
        a = bin(MINUS, a, [&] { return multiplicative(); });
      } else {
        return a;
      }
    }
  }

  node_ptr multiplicative()
  {
    node_ptr a = unary();
    for (;;) {
      if (accept("*")) {
        a = bin(TIMES, a, [&] { return unary(); });
      } else if (accept("/")) {
        a = bin(DIVIDE, a, [&] { return unary(); });
      } else if (accept("mod")) {
        a = bin(MOD, a, [&] { return unary(); });
      } else {
        return a;
      }
    }
  }

  node_ptr unary()
  {
    if (is("!") || is("-")) {
      Depth guard(*this, 1);
      // The comma expression consumes the "-" and yields UMINUS. Either way the operator has been
      // accepted before un() asks for its line.
      const int k = accept("!") ? NOT : (accept("-"), UMINUS);
      return un(k, [&] { return unary(); });
    }
    return primary();
  }

  node_ptr primary()
  {
    if (accept("(")) {
      node_ptr f = formula();
      expect(")");
      // Suffixes are allowed after the parenthesis, so that bits can be taken from a whole
      // formula, as in "(a + b)[3:0]".
      return suffixes(f);
    }
    if (accept("STEP")) return F(HRELTL_STEP);
    // A unary temporal operator is a formula wherever one stands, under
    // "!" or as the operand of a relation too ("! G a", "a = X b").
    if (is("X") || is("F") || is("G") || is("O") || is("H") || is("Y")) return unary_temporal();
    if (is("time_until") || is("time_since")) {
      const int k = accept("time_until") ? HRELTL_TIME_UNTIL : (accept("time_since"), HRELTL_TIME_SINCE);
      const int line = prev_line();
      expect("(");
      node_ptr f = formula();
      expect(")");
      // The time operators exist only inside a comparison, so a missing relation is a syntax error
      // here. "time_until(a) < 5" becomes LT(HRELTL_TIME_UNTIL(a), 5), the inner node carrying the
      // keyword's line and the outer one the relation's.
      const int rel = relop();
      if (rel == 0) throw SyntaxError{};
      return bin(rel, N(line, k, f), [&] { return shift(); });
    }
    if (accept("abs")) {
      const int l = prev_line();
      expect("(");
      node_ptr a = formula();
      expect(")");
      // abs(a) becomes "a >= 0 ? a : -a", with the argument's node used three times.
      return N(l, IFTHENELSE, N(l, COLON, N(l, GE, a, F(NUMBER, NODE_FROM_INT(0))), a), N(l, UMINUS, a));
    }
    if (is("min") || is("max")) {
      const bool min = accept("min");
      if (!min) accept("max");
      const int l = prev_line();
      expect("(");
      node_ptr a = formula();
      expect(",");
      node_ptr b = formula();
      expect(")");
      // Both are built on a < b and differ only in the order of the branches: for 3 and 5 the test
      // holds, so min gives the first argument, 3, and max the second, 5.
      return N(l, IFTHENELSE, N(l, COLON, N(l, LT, a, b), min ? a : b), min ? b : a);
    }
    return basic();
  }

  // Operands of next, der and the casts: a basic term, possibly in more
  // parentheses.
  node_ptr paren_basic()
  {
    // Only a basic term fits between the parentheses, so "next((x))" is accepted, while "next(x +
    // y)" fails at the "+" where ")" is expected.
    if (accept("(")) {
      Depth guard(*this, 1);
      node_ptr b = paren_basic();
      expect(")");
      return b;
    }
    return basic();
  }

  node_ptr basic()
  {
    // Terms nest through casts, indices, negations and case values.
    Depth guard(*this, 1);
    // The reference stays valid while pos_ moves, because the token list no longer grows once
    // scanning is over.
    const Token& t = current();
    node_ptr b = nullptr;
    switch (t.kind) {
      case Tok::Number: case Tok::Real: case Tok::Frac: case Tok::Exp: case Tok::Word:
        b = t.node;
        ++pos_;
        break;
      case Tok::Ident: case Tok::Quoted:
        b = t.node;
        ++pos_;
        break;
      default: break;
    }
    if (b == nullptr) {
      struct Cast {
        const char* text;
        int kind;
      };
      static const Cast casts[] = {{"bool", CAST_BOOL},   {"word1", CAST_WORD1},     {"next", NEXT},
                                   {"der", HRELTL_DER},   {"signed", CAST_SIGNED},   {"unsigned", CAST_UNSIGNED}};
      for (const Cast& c : casts) {
        if (accept(c.text)) {
          const int l = prev_line();
          expect("(");
          node_ptr a = paren_basic();
          expect(")");
          return suffixes(N(l, c.kind, a));
        }
      }
      if (accept("TRUE")) return F(TRUEEXP);
      if (accept("FALSE")) return F(FALSEEXP);
      // The operand takes its suffixes first, so "-a[1]" negates the element and does not index
      // the negation.
      if (accept("-")) return un(UMINUS, [&] { return basic(); });
      if (accept("case")) return case_expr();
      if (accept("READ")) {
        const int l = prev_line();
        expect("(");
        node_ptr a = paren_basic();
        expect(",");
        node_ptr i = paren_basic();
        expect(")");
        return N(l, WAREAD, a, i);
      }
      if (accept("WRITE")) {
        const int l = prev_line();
        expect("(");
        node_ptr a = paren_basic();
        expect(",");
        node_ptr i = paren_basic();
        expect(",");
        node_ptr v = paren_basic();
        expect(")");
        // A node has two children, so the three operands are packed as WAWRITE(a, WAWRITE(i, v));
        // whoever walks the tree must unpack the inner node as index and value.
        return N(l, WAWRITE, a, N(l, WAWRITE, i, v));
      }
      if (is("(")) return paren_basic();
      throw SyntaxError{};
    }
    return suffixes(b);
  }

  node_ptr suffixes(node_ptr b)
  {
    for (;;) {
      if (is(".") && (toks_[pos_ + 1].kind == Tok::Ident || toks_[pos_ + 1].kind == Tok::Number)) {
        const int line = current().line;
        ++pos_;
        const int k = node_get_type(b);
        // A member access needs something name-like on its left; "3.x" is refused here. Plain
        // indexing below follows the same rule.
        if (k != ATOM && k != DOT && k != ARRAY && k != SELF) lined_error("incorrect DOT expression", line);
        b = N(line, DOT, b, current().node);
        ++pos_;
      } else if (is("[")) {
        const int line = current().line;
        ++pos_;
        node_ptr i = paren_basic();
        if (accept(":")) {
          node_ptr j = paren_basic();
          expect("]");
          // A range of bits may follow any term and skips the name check: "next(w)[3:0]" is
          // accepted, while "next(w)[3]" is reported as an incorrect ARRAY expression.
          b = N(line, BIT_SELECTION, b, N(line, COLON, i, j));
          continue;
        }
        expect("]");
        const int k = node_get_type(b);
        if (k != ATOM && k != DOT && k != ARRAY && k != SELF) lined_error("incorrect ARRAY expression", line);
        b = N(line, ARRAY, b, i);
      } else {
        return b;
      }
    }
  }

  node_ptr case_expr()
  {
    std::vector<std::pair<node_ptr, node_ptr>> alts;
    const int line = prev_line();
    std::vector<int> lines;
    while (!accept("esac")) {
      lines.push_back(current().line);
      node_ptr c = simple_expr();
      expect(":");
      node_ptr v = paren_basic();
      expect(";");
      alts.push_back({c, v});
    }
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env_, ENV_STRING_MGR);
    node_ptr result = N(line, FAILURE, (node_ptr)UStringMgr_find_string(strings, "case conditions are not exhaustive"),
                        NODE_FROM_INT(current().line));
    // Working from the last alternative to the first nests them in written order: CASE(c1 : v1,
    // CASE(c2 : v2, FAILURE)). The counter is tested before it is lowered, so an unsigned index
    // ends properly at 0, and a case without alternatives is just the FAILURE node.
    for (size_t i = alts.size(); i-- > 0;) {
      result = N(line, CASE, N(lines[i], COLON, alts[i].first, alts[i].second), result);
    }
    return result;
  }

  // Define bodies and case conditions: a basic term, optionally compared
  // with set expressions (arithmetic only on the right).
  node_ptr simple_expr()
  {
    node_ptr a = basic();
    for (int k = relop(); k != 0; k = relop()) a = bin(k, a, [&] { return set_expr(); });
    return a;
  }

  node_ptr set_expr()
  {
    node_ptr a = set_term();
    for (;;) {
      if (accept("union")) {
        a = bin(UNION, a, [&] { return set_term(); });
      } else if (accept("in")) {
        a = bin(SETIN, a, [&] { return set_term(); });
      } else {
        return a;
      }
    }
  }

  node_ptr set_term()
  {
    if (accept("{")) {
      node_ptr u = nullptr;
      do {
        node_ptr e = arith();
        // "{a, b, c}" becomes UNION(UNION(a, b), c), and a set of one element is that element
        // itself, without any set node around it.
        u = u == nullptr ? e : N(prev_line(), UNION, u, e);
      } while (accept(","));
      expect("}");
      return u;
    }
    node_ptr a = arith();
    if (accept("..")) return bin(TWODOTS, range_bound(a), [&] { return range_bound(arith()); });
    return a;
  }

  // In a range a minus before a number negates the number itself.
  node_ptr range_bound(node_ptr b)
  {
    // In "-1..3" the lower bound arrives as UMINUS over 1 and leaves as the number -1. A negated
    // name, as in "-n..3", stays a UMINUS node.
    if (b != nullptr && node_get_type(b) == UMINUS && car(b) != nullptr && node_get_type(car(b)) == NUMBER)
      return F(NUMBER, NODE_FROM_INT(-node_get_int(car(b))));
    return b;
  }

  // Shifts and "::" share one level with "+" and "-", grouping to the left: "a << 1 + 2" is (a <<
  // 1) + 2 here. In a formula shift() binds looser than additive(), and the same text means a <<
  // (1 + 2).
  node_ptr arith()
  {
    node_ptr a = arith_mul();
    for (;;) {
      if (accept("+")) {
        a = bin(PLUS, a, [&] { return arith_mul(); });
      } else if (accept("-")) {
        a = bin(MINUS, a, [&] { return arith_mul(); });
      } else if (accept("<<")) {
        a = bin(LSHIFT, a, [&] { return arith_mul(); });
      } else if (accept(">>")) {
        a = bin(RSHIFT, a, [&] { return arith_mul(); });
      } else if (accept("::")) {
        a = bin(CONCATENATION, a, [&] { return arith_mul(); });
      } else {
        return a;
      }
    }
  }

  node_ptr arith_mul()
  {
    node_ptr a = paren_arith();
    for (;;) {
      if (accept("*")) {
        a = bin(TIMES, a, [&] { return paren_arith(); });
      } else if (accept("/")) {
        a = bin(DIVIDE, a, [&] { return paren_arith(); });
      } else if (accept("mod")) {
        a = bin(MOD, a, [&] { return paren_arith(); });
      } else {
        return a;
      }
    }
  }

  node_ptr paren_arith()
  {
    if (accept("(")) {
      Depth guard(*this, 2);
      node_ptr a = arith();
      expect(")");
      return a;
    }
    return basic();
  }

  [[noreturn]] void lined_error(const char* message, int line)
  {
    // The message is printed at once with its own line; the flag in the exception then keeps the
    // catch in read_on_this_stack from printing a second one for the current token.
    hreltl_yyerror_lined(message, line);
    throw SyntaxError{true};
  }

  TarvoEnv_ptr env_;
  const char* text_;
  NodeMgr_ptr nodes_;
  std::vector<Token> toks_;
  // Index of the next unread token; it only grows during the descent.
  size_t pos_ = 0;
  // The scanner's line. Once scanning is over, lines come from the tokens.
  int line_ = 1;
  int depth_ = 0;
  const char* floor_;

  friend int read_on_this_stack(TarvoEnv_ptr, const char*);
};

int read_on_this_stack(TarvoEnv_ptr env, const char* text)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  const char* saved = get_input_file(opts);
  // The name is copied because the option is overwritten before it is put back. The old pointer
  // afterwards serves only to tell whether a name was set at all, in which case it is restored, or
  // the option has to be reset.
  std::string saved_file = saved != nullptr ? saved : "";
  set_input_file(opts, "<command-line>");
  // The environment and line are set before the parser exists, since the reporting functions read
  // them as soon as scanning starts.
  __hreltl_parser_env__ = env;
  hreltl_parsed = nullptr;
  hreltl_yylineno = 1;
  Parser parser(env, text);
  int result = 0;
  auto restore = [&] {
    if (saved != nullptr) {
      set_input_file(opts, saved_file.c_str());
    } else {
      reset_input_file(opts);
    }
  };
  try {
    hreltl_parsed = parser.parse_file();
  } catch (const SyntaxError& e) {
    const Token& t = parser.current();
    if (!e.reported) {
      // Static, because hreltl_yytext keeps pointing into it after the parser and its tokens are
      // gone.
      static std::string token_text;
      token_text = t.text;
      hreltl_yylineno = t.line;
      hreltl_yytext = token_text.c_str();
      hreltl_yyerror(e.message);
    }
    hreltl_parsed = nullptr;
    result = 1;
  } catch (...) {
    // Anything that is not a syntax error, such as an unwinding scanner report, puts the file name
    // back and travels on to the caller.
    restore();
    throw;
  }
  restore();
  return result;
}

// Lives in the frame of the thread that starts the parse. That thread must join before it leaves
// the function, or the parse would write into a dead frame.
struct ParseRun {
  TarvoEnv_ptr env;
  const char* text;
  int result;
  std::exception_ptr error;  // an error-manager report, rethrown to the caller
};

void* parse_thread(void* arg)
{
  auto* run = static_cast<ParseRun*>(arg);
  // Signals (an interrupt) stay with the caller's thread, whose handlers
  // expect to run there.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  try {
    run->result = read_on_this_stack(run->env, run->text);
  } catch (...) {
    // An exception leaving a thread function would end the whole process, so it is stored here and
    // raised again after the join.
    run->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

// Returns 0 with the tree in hreltl_parsed, or 1 after a syntax error. Error-manager reports do
// not come back as a result but as the exception rethrown below.
int Hreltl_parser_read_from_string(TarvoEnv_ptr env, const char* text)
{
  ParseRun run{env, text, 1, nullptr};
  pthread_attr_t attr;
  bool started = false;
  pthread_t thread;
  if (pthread_attr_init(&attr) == 0) {
    started = pthread_attr_setstacksize(&attr, kParseStackBytes) == 0 &&
              pthread_create(&thread, &attr, parse_thread, &run) == 0;
    pthread_attr_destroy(&attr);
  }
  // No thread could be made (a tight address-space limit): the parse runs
  // here, its guard measuring this stack.
  if (!started) return read_on_this_stack(env, text);
  // The join must come before the result and the error are read, as the other thread writes both.
  // Rethrowing here lets the report reach the recovery point on the caller's own stack.
  pthread_join(thread, nullptr);
  if (run.error) std::rethrow_exception(run.error);
  return run.result;
}

int Hreltl_parse_prop_str_opt(TarvoEnv_ptr env, const char* text)
{
  node_ptr tree = nullptr;
  // The text is wrapped into a command: "G a" is parsed as "HRELTLWFF G a;". The blank after the
  // keyword keeps it from joining with the first word of the text.
  if (DravinParser_ReadCmdFromString(env, text, "HRELTLWFF ", ";", &tree) != 0 || tree == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Parsing error: expected an \"HRELTLSPEC\" expression.\n");
    return -1;
  }
  auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PROP_DB);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  // Only the first child of the command node goes to the property database, and the result of that
  // call is passed on unchanged; a failed parse gives -1.
  return dravin_utils_prop_db_create_and_add(env, db, st, car(tree), Prop_NoType);
}
