// Scanner shared by the readers of variable-order and identifier-list
// files: blanks, "--" and "/--" comments, ".", "-", "[", "]", names,
// quoted names and decimal numbers, over the whole text of the input.
// Each reader keeps its own process-wide line counter.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

typedef struct node* node_ptr;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
typedef struct UStringMgr_TAG* UStringMgr_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct ErrorMgr_TAG* ErrorMgr_ptr;

enum class ListToken { END, DOT, MINUS, LB, RB, NAME, NUMBER, ILLEGAL };

struct ListScanner {
  std::string text;
  size_t pos = 0;
  int* line;               // the reader's line counter
  bool quoted_names;       // '"' ... '"' is a name
  bool minus;              // "-" is a token
  std::string token_text;  // text of the last token
  int number = 0;

  ListToken next();
};

// The whole remaining content of a stream.
std::string list_scanner_read_stream(FILE* in);

// How a reader builds names: a first name is DOT(nil, name) or a plain
// ATOM; name.N is the bit BIT(name, N) or DOT(name, N). A negative index
// name[-N] is read when the scanner has the "-" token.
struct ListNameSyntax {
  bool top_level_dot;
  bool bit_suffix;
};

// The parser stack of the list readers: one entry for the start, one per
// name read until the end of the list and one per token of the name being
// read; it holds at most this many entries ("memory exhausted" beyond).
constexpr size_t LIST_PARSER_MAX_DEPTH = 10000;

// Reads a name whose first NAME token is the scanner's current token, with
// its ".field", ".N" and "[N]" suffixes; `depth` is the stack entry of that
// first token. On success *name is the name and *tok the token after it; on
// a syntax error inside the name the answer is false and *tok is the
// offending token; when a suffix token finds the stack full, *exhausted is
// set and the answer is false.
bool list_scanner_read_name(ListScanner& sc, NodeMgr_ptr nodes, UStringMgr_ptr strings, const ListNameSyntax& syntax,
                            size_t depth, node_ptr* name, ListToken* tok, bool* exhausted);

// Prepends the names read (last first, so that the list keeps the reading
// order); a name already in the list is not added again but reported with
// `warn`.
void list_prepend_names(NodeList_ptr list, const std::vector<node_ptr>& read, ErrorMgr_ptr errors,
                        void (*warn)(ErrorMgr_ptr, node_ptr));
