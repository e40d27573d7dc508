// Scanner shared by the readers of variable-order and identifier-list
// files: blanks, "--" and "/--" comments, ".", "-", "[", "]", names,
// quoted names and decimal numbers, over the whole text of the input.
// Each reader keeps its own process-wide line counter.
#pragma once

#include <cstdio>
#include <string>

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
