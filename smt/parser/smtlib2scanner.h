// The SMT-LIB 2 scanner's interface to its callers: the input record the
// reader attaches to a scanner, and the scanner's entry points (the grammar
// pulls tokens through trux_smtlib2_parser_lex).
#pragma once

#include <istream>
#include <string>

namespace trux {

struct ScannerInput {
    std::istream *in = nullptr;
    char *text_buffer = nullptr;
    bool at_eof = false;
    // Parentheses opened and not yet closed (outside literals): lets a
    // caller skip the rest of a command that failed.
    long depth = 0;
    // Characters of the string literal or quoted symbol being read.
    std::string literal;
    // The keyword of the command being read (empty before one is met).
    std::string command;
};

// The scanner's value slot: the text of a token that carries one.
union ScannerValue {
    char *text;
};

// The location record of the scanner's calling convention; the scanner
// accepts it and leaves it as it is.
struct ScannerLocation {
    int first_line = 1, first_column = 1, last_line = 1, last_column = 1;
};

// Releases a token text handed out by the scanner: a text in the token text
// buffer frees the buffer, any other is a heap copy.
void release_token_text(char *text_buffer, char *text);

} // namespace trux

int trux_smtlib2_parser_lex_init(void **scanner);
void trux_smtlib2_parser_set_extra(trux::ScannerInput *input, void *scanner);
int trux_smtlib2_parser_get_lineno(void *scanner);
trux::ScannerInput *trux_smtlib2_parser_get_extra(void *scanner);
int trux_smtlib2_parser_lex(trux::ScannerValue *value, trux::ScannerLocation *location, void *scanner);
int trux_smtlib2_parser_lex_destroy(void *scanner);
