// The abstraction-problem record, the reader's process-wide state, its
// error reports and its entry points (see ParserAprob.h).
#include "kavri/core/aprob/ParserAprob.h"

#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"

TarvoEnv_ptr __aprob_parser_env__ = nullptr;

extern int parser_aprob_lineno;
int parser_aprob_parse(void);
void parser_aprob_release_stack(void);
void* aprob_scanner_create_buffer(FILE* f);
void* aprob_scanner_string_buffer(const char* text);
void aprob_scanner_switch(void* b);
void aprob_scanner_restart(FILE* f);
void aprob_scanner_delete(void* b);
const char* aprob_scanner_text(void);

namespace {

node_ptr* g_slot = nullptr;
// The scanner buffer of the running parse; a parse that ended through the
// error manager's exit path leaves it here and the next parse frees it.
void* g_buffer = nullptr;

void replace_buffer(void* b)
{
  if (g_buffer != nullptr) aprob_scanner_delete(g_buffer);
  g_buffer = b;
}

void drop_buffer()
{
  if (g_buffer != nullptr) aprob_scanner_delete(g_buffer);
  g_buffer = nullptr;
}

// Runs the parser; an error that unwinds through it releases the stack the
// parser grew (its scanner buffer stays for the next parse to free).
int parse()
{
  try {
    return parser_aprob_parse();
  } catch (...) {
    parser_aprob_release_stack();
    throw;
  }
}

}  // namespace

node_ptr aprob_make_abstraction_problem(NodeMgr_ptr nodes, node_ptr vars, node_ptr preds, node_ptr mirrors,
                                        node_ptr formula)
{
  return NodeMgr_new_node(nodes, CONS, vars,
                          NodeMgr_new_node(nodes, CONS, preds, NodeMgr_new_node(nodes, CONS, mirrors, formula)));
}

node_ptr aprob_get_vars(node_ptr problem) { return car(problem); }
node_ptr aprob_get_preds(node_ptr problem) { return car(cdr(problem)); }
node_ptr aprob_get_mirrors(node_ptr problem) { return car(cdr(cdr(problem))); }
node_ptr aprob_get_problem(node_ptr problem) { return cdr(cdr(cdr(problem))); }

void parser_aprob_set_global_parser(node_ptr* slot) { g_slot = slot; }

void parser_aprob_set_global_parser_result(node_ptr problem)
{
  if (g_slot != nullptr) *g_slot = problem;
}

node_ptr parser_aprob_get_global_parser(void) { return g_slot != nullptr ? *g_slot : nullptr; }

void parser_aprob_reset_global_parser(TarvoEnv_ptr) { g_slot = nullptr; }

void yyerror_lined(const char* message, int line)
{
  TarvoEnv_ptr env = __aprob_parser_env__;
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  tarvo_yylineno = line;
  ErrorMgr_start_parsing_err(errors);
  StreamMgr_print_error(StreamMgr_of(env), ": %s\n", message);
  if (opt_batch(OptsHandler_of(env))) ErrorMgr_finish_parsing_err(errors);
}

void parser_aprob_error(const char* message)
{
  TarvoEnv_ptr env = __aprob_parser_env__;
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams, "\n");
  StreamMgr_print_error(streams, "file stdin: ");
  if (parser_aprob_lineno != 0) StreamMgr_print_error(streams, "line %d: ", parser_aprob_lineno);
  StreamMgr_print_error(streams, "at token \"%s\": %s\n", aprob_scanner_text(), message);
  if (opt_batch(OptsHandler_of(env))) {
    StreamMgr_print_error(streams, "\n");
    ErrorMgr_print_io_atom_stack(ErrorMgr_of(env));
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
}

int ParserAprob_parse_from_file(TarvoEnv_ptr env, node_ptr* slot, FILE* stream)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  __aprob_parser_env__ = env;
  parser_aprob_set_global_parser(slot);
  FILE* in = stream != nullptr ? stream : StreamMgr_get_input_stream(streams);
  void* buffer = aprob_scanner_create_buffer(in);
  aprob_scanner_switch(buffer);
  replace_buffer(buffer);
  aprob_scanner_restart(in);
  int result = 1;
  const bool ok = ErrorMgr_protect(errors, [&] { result = parse(); });
  if (!ok) ErrorMgr_rpterr(errors, "Parser error");
  drop_buffer();
  parser_aprob_reset_global_parser(env);
  // A syntax error and an exhausted parser stack are both a refused input.
  return result == 0 ? 0 : 1;
}

void ParserAProb_parse_from_string(TarvoEnv_ptr env, node_ptr* slot, const char* text)
{
  __aprob_parser_env__ = env;
  parser_aprob_set_global_parser(slot);
  void* buffer = aprob_scanner_string_buffer(text);
  aprob_scanner_switch(buffer);
  replace_buffer(buffer);
  parse();
  drop_buffer();
  parser_aprob_reset_global_parser(env);
}
