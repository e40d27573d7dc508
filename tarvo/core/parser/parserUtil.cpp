// The syntax-error list of the last parse, the comment skippers shared by
// every lexer and the keywords of the model language. The list lives in the environment under "parsUtilParsErr",
// newest record first; the first request turns it into reporting order and
// sets the flag "parsUtilErrRev".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parserInt.h"
#include "tarvo/core/utils/ustring.h"

namespace {

const char* const kErrorsKey = "parsUtilParsErr";
const char* const kReversedFlag = "parsUtilErrRev";

NodeMgr_ptr node_mgr(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

char* copy_text(const char* s)
{
  if (s == nullptr) return nullptr;
  size_t n = strlen(s) + 1;
  char* c = (char*)malloc(n);
  memcpy(c, s, n);
  return c;
}

}  // namespace

void parser_add_syntax_error(TarvoEnv_ptr env, const char* filename, int lineno, const char* token,
                             const char* message)
{
  NodeMgr_ptr nodes = node_mgr(env);
  node_ptr file = nullptr;
  if (filename != nullptr) {
    auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    file = NODE_PTR(UStringMgr_find_string(strings, filename));
  }
  node_ptr where = NodeMgr_new_node(nodes, COLON, file, NODE_FROM_INT(lineno));
  node_ptr what = NodeMgr_new_node(nodes, COLON, NODE_PTR(copy_text(token)),
                                   NODE_PTR(copy_text(message != nullptr ? message : "")));
  node_ptr record = NodeMgr_new_node(nodes, SYNTAX_ERROR, where, what);
  auto list = (node_ptr)TarvoEnv_get_value(env, kErrorsKey);
  TarvoEnv_set_or_replace_value(env, kErrorsKey, NodeMgr_cons(nodes, record, list));
}

void parser_free_syntax_errors(TarvoEnv_ptr env)
{
  NodeMgr_ptr nodes = node_mgr(env);
  auto list = (node_ptr)TarvoEnv_remove_value(env, kErrorsKey);
  while (list != nullptr) {
    node_ptr record = car(list);
    node_ptr what = cdr(record);
    free(car(what));
    free(cdr(what));
    NodeMgr_free_node(nodes, car(record));
    NodeMgr_free_node(nodes, what);
    NodeMgr_free_node(nodes, record);
    node_ptr rest = cdr(list);
    NodeMgr_free_node(nodes, list);
    list = rest;
  }
  TarvoEnv_remove_flag(env, kReversedFlag);
}

node_ptr Parser_get_syntax_errors_list(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, kErrorsKey)) return nullptr;
  if (!TarvoEnv_get_flag(env, kReversedFlag)) {
    auto list = (node_ptr)TarvoEnv_get_value(env, kErrorsKey);
    TarvoEnv_set_or_replace_value(env, kErrorsKey, reverse(list));
    TarvoEnv_set_flag(env, kReversedFlag, true);
  }
  return (node_ptr)TarvoEnv_get_value(env, kErrorsKey);
}

void Parser_get_syntax_error(node_ptr error, const char** out_filename, int* out_lineno,
                             const char** out_token, const char** out_message)
{
  node_ptr where = car(error);
  node_ptr what = cdr(error);
  if (out_filename != nullptr)
    *out_filename = car(where) != nullptr ? UStringMgr_get_string_text((string_ptr)car(where)) : nullptr;
  if (out_lineno != nullptr) *out_lineno = NODE_TO_INT(cdr(where));
  if (out_token != nullptr) *out_token = (const char*)car(what);
  if (out_message != nullptr) *out_message = (const char*)cdr(what);
}

void Parser_print_syntax_error(node_ptr error, FILE* out)
{
  const char* file;
  int line;
  const char* token;
  const char* msg;
  Parser_get_syntax_error(error, &file, &line, &token, &msg);
  if (file != nullptr) fprintf(out, "file %s: ", file);
  else fprintf(out, "file stdin: ");
  fprintf(out, "line %d: ", line);
  if (token != nullptr) fprintf(out, "at token \"%s\"", token);
  fprintf(out, ": %s\n", msg);
}

int Parser_skip_multiline_comment(int (*input)(void))
{
  // The comment ends once the last three characters read are "--/".
  int c1 = 0, c2 = 0;
  for (;;) {
    int c = input();
    if (c == EOF || c == 0) {
      fprintf(stdout, "\n Warning: There is no terminator for multiline comment!\n");
      return 0;
    }
    if (c1 == '-' && c2 == '-' && c == '/') return 0;
    c1 = c2;
    c2 = c;
  }
}

int Parser_skip_one_line_comment(int (*input)(void))
{
  for (;;) {
    int c = input();
    if (c == EOF || c == 0 || c == '\n') return 0;
  }
}

bool Parser_is_reserved_word(const char* text)
{
  // The keywords of the model lexer that are written like identifiers.
  static constexpr std::string_view kWords[] = {
      "MODULE", "process", "VAR", "IVAR", "FROZENVAR", "FUN", "DEFINE", "MDEFINE", "ASSIGN", "INIT", "INVAR",
      "TRANS", "URGENT", "CONSTRAINT", "FAIRNESS", "JUSTICE", "COMPASSION", "CONSTANTS", "ISA",
      "SPEC", "CTLSPEC", "LTLSPEC", "PSLSPEC", "INVARSPEC", "COMPUTE", "NAME", "IN",
      "PRED", "PREDICATES", "MIRROR", "DEFINE_PROPERTY", "INITIALLY_HOLDS", "INITIALLY_HOLDS_AFTER",
      "INITIALLY_OCCURS", "INITIALLY_OCCURS_AFTER", "ALWAYS_HOLDS_AFTER", "ALWAYS_OCCURS_AFTER", "DELAY_EVENT",
      "PARSYNTH", "VALID", "SAT", "MONOPOS", "MONONEG", "KLTLPROBLEM", "RECALL", "AGENT",
      "ITYPE", "SIMPWFF", "NEXTWFF", "CTLWFF", "LTLWFF", "PSLWFF", "COMPWFF", "COMPID",
      "boolean", "integer", "Integer", "real", "Real", "word", "Word", "clock", "Clock", "array", "of",
      "noncontinuous", "signed", "unsigned",
      "case", "esac", "next", "init", "self", "mod", "union", "in", "xor", "xnor", "bool", "word1", "extend",
      "resize", "uwconst", "swconst", "sizeof", "toint", "count", "floor", "abs", "min", "max", "READ", "WRITE",
      "CONSTARRAY", "typeof", "time_until", "time_since",
      "sin", "cos", "tan", "ln", "exp", "pow", "asin", "acos", "atan", "sqrt",
      "EX", "AX", "EF", "AF", "EG", "AG", "E", "A", "BU", "EBF", "ABF", "EBG", "ABG", "MIN", "MAX",
      "X", "Y", "Z", "G", "F", "H", "O", "U", "S", "V", "T", "K",
      "TRUE", "FALSE", "PI", "time",
  };
  if (text == nullptr) return false;
  for (std::string_view w : kWords)
    if (w == text) return true;
  return false;
}
