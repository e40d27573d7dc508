// Variable-order reader. The list is built as a right-recursive grammar
// would: variables are added from the last to the first once the list is
// complete, so the result is in file order; a syntax error met where the
// variable read so far is complete still adds every variable before it,
// while an error inside a variable adds nothing.
#include "tarvo/core/parser/ord/ParserOrd.h"

#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/ord/listScanner.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

struct ParserOrd_TAG : EnvObject_TAG {
  NodeList_ptr vars;
};

namespace {

// Line counter of the order-file scanner: counts on across reads.
int g_ord_lineno = 1;

void parser_ord_finalize(Object_ptr object, void*) {
  auto self = (ParserOrd_ptr)object;
  NodeList_destroy(self->vars);
  env_object_deinit(ENV_OBJECT(self));
  MMfree(self);
}

// Reports an error; ends the run in batch mode.
void parser_ord_error(TarvoEnv_ptr env, const std::string& token, const char* message) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams, "\n");
  const char* file = get_input_order_file(opts);
  if (file != nullptr) StreamMgr_print_error(streams, "file %s: ", file);
  else StreamMgr_print_error(streams, "file stdin: ");
  if (g_ord_lineno != 0) StreamMgr_print_error(streams, "line %d: ", g_ord_lineno);
  StreamMgr_print_error(streams, "at token \"%s\": %s\n", token.c_str(), message);
  if (opt_batch(opts)) {
    ErrorMgr_ptr errors = ErrorMgr_of(env);
    StreamMgr_print_error(streams, "\n");
    ErrorMgr_print_io_atom_stack(errors);
    ErrorMgr_tarvo_exit(errors, 1);
  }
}

void parse(ParserOrd_ptr self, std::string text) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  ListScanner sc{std::move(text), 0, &g_ord_lineno, true, true, {}, 0};
  std::vector<node_ptr> read;
  // Adds the variables read so far, last first, as the reductions of the
  // right-recursive list do.
  auto commit = [&]() {
    list_prepend_names(self->vars, read, ErrorMgr_of(env), ErrorMgr_warning_var_appear_twice_in_order_file);
  };
  auto fail = [&](bool complete, const char* message) {
    if (complete) commit();
    parser_ord_error(env, sc.token_text, message);
  };
  auto illegal = [&](bool complete) {
    fputs("While parsing variable ordering: illegal character", stdout);
    fflush(stdout);
    fail(complete, "illegal character");
  };

  // The parser stack holds the start entry and one entry per variable read
  // until the end of the list; a file that fills it adds nothing.
  ListToken tok = sc.next();
  for (;;) {
    const size_t depth = read.size() + 1;
    if (tok == ListToken::END) {
      if (depth + 1 >= LIST_PARSER_MAX_DEPTH) return fail(false, "memory exhausted");
      break;
    }
    if (tok == ListToken::ILLEGAL) return illegal(true);
    if (tok != ListToken::NAME) return fail(true, "syntax error");
    if (depth + 1 >= LIST_PARSER_MAX_DEPTH) return fail(false, "memory exhausted");
    node_ptr var;
    bool exhausted = false;
    if (!list_scanner_read_name(sc, nodes, strings, ListNameSyntax{true, true}, depth, &var, &tok, &exhausted)) {
      if (exhausted) return fail(false, "memory exhausted");
      return tok == ListToken::ILLEGAL ? illegal(false) : fail(false, "syntax error");
    }
    read.push_back(var);
  }
  commit();
}

}  // namespace

ParserOrd_ptr ParserOrd_create(TarvoEnv_ptr env) {
  ParserOrd_ptr self = ALLOC(ParserOrd_TAG, 1);
  env_object_init(ENV_OBJECT(self), env);
  OBJECT(self)->finalize = parser_ord_finalize;
  self->vars = NodeList_create();
  return self;
}

void ParserOrd_destroy(ParserOrd_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void ParserOrd_parse_from_file(ParserOrd_ptr self, FILE* f) {
  if (f == nullptr)
    f = StreamMgr_get_input_stream(StreamMgr_of(EnvObject_get_environment(ENV_OBJECT(self))));
  parse(self, list_scanner_read_stream(f));
}

void ParserOrd_parse_from_string(ParserOrd_ptr self, const char* text) {
  parse(self, text != nullptr ? text : "");
}

NodeList_ptr ParserOrd_get_vars_list(const ParserOrd_ptr self) { return self->vars; }

void ParserOrd_reset(ParserOrd_ptr self) {
  NodeList_destroy(self->vars);
  self->vars = NodeList_create();
}
