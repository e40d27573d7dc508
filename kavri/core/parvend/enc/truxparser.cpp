// The SMT textual formula reader's entry and its error report; the grammar
// is truxgrammar.y, the scanner truxlexer.l.
#include "kavri/core/parvend/enc/truxparser.h"

#include <cstdio>

trux_env trux_cur_env = {nullptr};
trux_term trux_parsed_term = {nullptr};

TRUX_PARVEND_BUFFER_STATE trux_set_lexer_buffer(const char* text) { return trux_parvend_scan_string(text); }
void trux_del_lexer_buffer(TRUX_PARVEND_BUFFER_STATE b) { trux_parvend_delete_buffer(b); }

namespace {
// Set once the scanner has reported a character no token accepts: the
// parse then fails on that token without a second message.
bool lexical_error = false;
}  // namespace

void trux_reader_start() { lexical_error = false; }

void trux_parvenderror(const char* message)
{
  if (lexical_error) {
    // The parser counts the failure on the rejected character as a syntax
    // error; it is none.
    --trux_parvendnerrs;
    return;
  }
  printf("%d: %s\n", trux_parvendget_lineno(), message);
}

void trux_lexer_unknown_character()
{
  trux_parvenderror("unknown character");
  lexical_error = true;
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
