// Start and stop of the parser package: the syntax-error list is emptied and
// the option parser_is_lax (syntax errors only recorded, module bodies
// recovered section by section) is registered.
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/psl/pslInt.h"
#include "tarvo/core/parser/parserInt.h"

void Parser_Init(TarvoEnv_ptr env)
{
  parser_free_syntax_errors(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opts != nullptr && !OptsHandler_is_option_registered(opts, "parser_is_lax"))
    OptsHandler_register_bool_option(opts, "parser_is_lax", false, true);
}

void Parser_Quit(TarvoEnv_ptr env) {
  parser_free_syntax_errors(env);
  psl_scanner_release();
  // The trees of the last parse are nodes of this environment, which go with
  // its node manager (at shutdown and on reset): later readers of the
  // process-wide trees (the flattener walks `parsed_tree`) must not see them.
  if (__tarvo_parser_env__ == env) {
    parsed_tree = nullptr;
    __tarvo_parser_env__ = nullptr;
  }
  if (__psl_parser_env__ == env) psl_parsed_tree = nullptr;
}
