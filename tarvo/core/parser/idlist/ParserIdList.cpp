// Identifier-list reader: like the order-file reader with a smaller syntax
// (no quoted names, no negative indexes, a first name stays a plain ATOM),
// and every error ends the read.
#include "tarvo/core/parser/idlist/ParserIdList.h"

#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/ord/listScanner.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

struct ParserIdList_TAG : EnvObject_TAG {
  NodeList_ptr ids;
};

namespace {

int g_idlist_lineno = 1;

void parser_idlist_finalize(Object_ptr object, void*) {
  auto self = (ParserIdList_ptr)object;
  NodeList_destroy(self->ids);
  env_object_deinit(ENV_OBJECT(self));
  MMfree(self);
}

[[noreturn]] void parser_idlist_error(TarvoEnv_ptr env, const std::string& token,
                                      const char* message) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams, "\nIn id list file ");
  if (g_idlist_lineno != 0) StreamMgr_print_error(streams, "line %d: ", g_idlist_lineno);
  StreamMgr_print_error(streams, "at token \"%s\": %s\n", token.c_str(), message);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

void parse(ParserIdList_ptr self, std::string text) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  // Both flags are off, so a quote or a lone "-" comes back as ILLEGAL: "x[-1]" ends with "illegal
  // character", not "syntax error".
  ListScanner sc{std::move(text), 0, &g_idlist_lineno, false, false, {}, 0};
  auto fail = [&](ListToken tok) {
    parser_idlist_error(env, sc.token_text,
                        tok == ListToken::ILLEGAL ? "illegal character" : "syntax error");
  };
  // One parser stack entry for the start and one per identifier read until
  // the end of the list.
  auto exhausted_stack = [&]() { parser_idlist_error(env, sc.token_text, "memory exhausted"); };
  std::vector<node_ptr> read;
  ListToken tok = sc.next();
  for (;;) {
    // With the limit at 10000, the end of the list is accepted after at most 9997 identifiers:
    // with 9998 read, depth is 9999 and depth + 1 reaches the limit.
    const size_t depth = read.size() + 1;
    if (tok == ListToken::END) {
      if (depth + 1 >= LIST_PARSER_MAX_DEPTH) exhausted_stack();
      break;
    }
    // The error path does not return, so below this line the token is known to be a NAME.
    if (tok != ListToken::NAME) fail(tok);
    if (depth + 1 >= LIST_PARSER_MAX_DEPTH) exhausted_stack();
    node_ptr id;
    bool exhausted = false;
    // On success tok already holds the token after the identifier, so the loop must not call
    // next() again or it would drop the start of the following one.
    if (!list_scanner_read_name(sc, nodes, strings, ListNameSyntax{false, false}, depth, &id, &tok, &exhausted)) {
      if (exhausted) exhausted_stack();
      fail(tok);
    }
    read.push_back(id);
  }
  // The list is touched only here, after the whole text has been read, so a read that ends in an
  // error leaves ids as it was.
  list_prepend_names(self->ids, read, ErrorMgr_of(env), ErrorMgr_warning_id_appears_twice_in_idlist_file);
}

}  // namespace

ParserIdList_ptr ParserIdList_create(TarvoEnv_ptr env) {
  ParserIdList_ptr self = ALLOC(ParserIdList_TAG, 1);
  env_object_init(ENV_OBJECT(self), env);
  OBJECT(self)->finalize = parser_idlist_finalize;
  self->ids = NodeList_create();
  return self;
}

void ParserIdList_destroy(ParserIdList_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void ParserIdList_parse_from_file(ParserIdList_ptr self, FILE* f) {
  if (f == nullptr)
    f = StreamMgr_get_input_stream(StreamMgr_of(EnvObject_get_environment(ENV_OBJECT(self))));
  parse(self, list_scanner_read_stream(f));
}

void ParserIdList_parse_from_string(ParserIdList_ptr self, const char* text) {
  // A null text reads as an empty one and adds nothing.
  parse(self, text != nullptr ? text : "");
}

// The list still belongs to the reader: reset and destroy both free it, so a pointer obtained
// earlier must not be used after either.
NodeList_ptr ParserIdList_get_id_list(const ParserIdList_ptr self) { return self->ids; }

void ParserIdList_reset(ParserIdList_ptr self) {
  NodeList_destroy(self->ids);
  self->ids = NodeList_create();
}
