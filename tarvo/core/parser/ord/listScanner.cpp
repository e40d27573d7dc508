// Scanner of the list readers. Longest match: a name may contain "-", so
// "a-b" is one name and "a --b" a name followed by a comment.
#include "tarvo/core/parser/ord/listScanner.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// The scanner whose comment is being skipped (comments use a character
// reader without arguments).
ListScanner* g_comment_scanner = nullptr;

// Advances the scanner's own position and line counter, so scanning resumes right after the
// comment with the right line. The cast keeps bytes above 127 positive; otherwise byte 255 could
// look like EOF.
int comment_input(void) {
  ListScanner* s = g_comment_scanner;
  if (s->pos >= s->text.size()) return 0;
  const char c = s->text[s->pos++];
  if (c == '\n') ++*s->line;
  return (unsigned char)c;
}

bool name_start(char c) { return isalpha((unsigned char)c) || c == '_'; }
bool name_char(char c) {
  // Digits, "$", "#" and "-" may continue a name but not start one. Since "-" continues it, "a--b"
  // is a single name and no comment begins inside it.
  return isalnum((unsigned char)c) || c == '_' || c == '$' || c == '#' || c == '-';
}

}  // namespace

ListToken ListScanner::next() {
  for (;;) {
    if (pos >= text.size()) {
      token_text.clear();
      return ListToken::END;
    }
    const char c = text[pos];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\n') {
      if (c == '\n') ++*line;
      ++pos;
      continue;
    }
    if (text.compare(pos, 3, "/--") == 0) {
      pos += 3;
      g_comment_scanner = this;
      Parser_skip_multiline_comment(comment_input);
      continue;
    }
    // Tested before the single "-" token below, so two dashes start a comment even inside
    // brackets.
    if (text.compare(pos, 2, "--") == 0) {
      pos += 2;
      g_comment_scanner = this;
      Parser_skip_one_line_comment(comment_input);
      continue;
    }
    break;
  }
  const size_t start = pos;
  const char c = text[pos];
  // Consumes the character for ILLEGAL too, so a call to next() moves forward whatever it finds.
  auto single = [&](ListToken t) {
    token_text.assign(1, c);
    ++pos;
    return t;
  };
  if (c == '.') return single(ListToken::DOT);
  if (c == '[') return single(ListToken::LB);
  if (c == ']') return single(ListToken::RB);
  if (c == '-' && minus) return single(ListToken::MINUS);
  if (name_start(c)) {
    while (pos < text.size() && name_char(text[pos])) ++pos;
    token_text = text.substr(start, pos - start);
    return ListToken::NAME;
  }
  // The quotes stay in token_text, so "a" in quotes and plain a give different atom texts.
  // Newlines inside the quotes are counted, and a quote that is never closed falls through to
  // ILLEGAL.
  if (c == '"' && quoted_names) {
    const size_t close = text.find('"', pos + 1);
    if (close != std::string::npos) {
      for (size_t i = pos; i < close; ++i)
        if (text[i] == '\n') ++*line;
      pos = close + 1;
      token_text = text.substr(start, pos - start);
      return ListToken::NAME;
    }
  }
  if (isdigit((unsigned char)c)) {
    while (pos < text.size() && isdigit((unsigned char)text[pos])) ++pos;
    token_text = text.substr(start, pos - start);
    // A number beyond the int range names nothing a model can declare: it
    // is refused as an illegal token rather than wrapped around.
    const long long value = strtoll(token_text.c_str(), nullptr, 10);
    // strtoll stops at the largest long long, so longer digit strings are caught here too.
    // 2147483647 passes and 2147483648 is refused, with token_text keeping the digits for the
    // message.
    if (value > INT_MAX) return ListToken::ILLEGAL;
    number = (int)value;
    return ListToken::NUMBER;
  }
  return single(ListToken::ILLEGAL);
}

std::string list_scanner_read_stream(FILE* in) {
  std::string out;
  if (in == nullptr) return out;
  char buf[16384];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0) out.append(buf, n);
  return out;
}

// Builds the name from the left, wrapping the node so far in each suffix: x.y[3] becomes ARRAY
// over DOT(x, y) and the number 3. The end of the name shows only by reading one token too many,
// which is handed back in *tok.
bool list_scanner_read_name(ListScanner& sc, NodeMgr_ptr nodes, UStringMgr_ptr strings, const ListNameSyntax& syntax,
                            size_t depth, node_ptr* name, ListToken* tok, bool* exhausted) {
  *exhausted = false;
  // A suffix token taken onto the stack `k` entries above the name.
  auto full = [&](size_t k) {
    // For a name at depth 9997, k = 1 gives 9999 and fits, while k = 2 gives 10000 and is refused.
    // A finished suffix frees its entries, so x.a.b.c never needs more than two above the name.
    if (depth + k + 1 < LIST_PARSER_MAX_DEPTH) return false;
    *exhausted = true;
    return true;
  };
  auto atom = [&](const std::string& text) {
    return NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, text.c_str())), nullptr);
  };
  node_ptr id = syntax.top_level_dot ? NodeMgr_find_node(nodes, DOT, nullptr, atom(sc.token_text)) : atom(sc.token_text);
  for (;;) {
    *tok = sc.next();
    if (*tok == ListToken::DOT) {
      if (full(1)) return false;
      *tok = sc.next();
      // The token kind is checked before the stack, so a wrong token after the dot counts as a
      // syntax error even when the stack is full.
      if ((*tok == ListToken::NAME || *tok == ListToken::NUMBER) && full(2)) return false;
      if (*tok == ListToken::NAME) {
        id = NodeMgr_find_node(nodes, DOT, id, atom(sc.token_text));
      } else if (*tok == ListToken::NUMBER) {
        // BIT takes the bare integer as its right side, while the DOT form wraps it in a NUMBER
        // node, so the two trees for x.3 differ in shape as well as in kind.
        id = syntax.bit_suffix ? NodeMgr_find_node(nodes, BIT, id, NODE_FROM_INT(sc.number))
                               : NodeMgr_find_node(nodes, DOT, id, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(sc.number), nullptr));
      } else {
        return false;
      }
    } else if (*tok == ListToken::LB) {
      if (full(1)) return false;
      *tok = sc.next();
      // k is the stack entry of the next token: in x[3] the closing bracket is entry 3, in x[-3]
      // it is entry 4.
      size_t k = 2;
      bool negative = false;
      if (*tok == ListToken::MINUS) {
        if (full(k++)) return false;
        negative = true;
        *tok = sc.next();
      }
      if (*tok != ListToken::NUMBER) return false;
      if (full(k++)) return false;
      // sc.number lies between 0 and INT_MAX, so negating it cannot overflow.
      node_ptr index = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(negative ? -sc.number : sc.number), nullptr);
      *tok = sc.next();
      if (*tok != ListToken::RB) return false;
      if (full(k)) return false;
      id = NodeMgr_find_node(nodes, ARRAY, id, index);
    } else {
      *name = id;
      return true;
    }
  }
}

void list_prepend_names(NodeList_ptr list, const std::vector<node_ptr>& read, ErrorMgr_ptr errors,
                        void (*warn)(ErrorMgr_ptr, node_ptr)) {
  // Going backwards makes the last occurrence win: reading a b a onto an empty list gives b a,
  // with a warning for the first a. Names from an earlier read stay behind the new ones, and one
  // listed again keeps its old place.
  for (auto it = read.rbegin(); it != read.rend(); ++it) {
    if (NodeList_belongs_to(list, *it)) {
      warn(errors, *it);
    } else {
      NodeList_prepend(list, *it);
    }
  }
}
