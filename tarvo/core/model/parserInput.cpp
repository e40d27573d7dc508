// The readers of the model language: model files (directly or through a
// chain of external pre-processors), command items and expressions from
// strings and files. Each reader sets the process-wide parser state, runs
// the grammar and closes its input on every path, errors included.
// The input itself (files, the pre-processor chain of pp_list, cleanup on
// every path) is the scanners' shared input (scanInput.h).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parserInt.h"
#include "tarvo/core/parser/scanInput.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// Turns model files, command items and expression strings into parse trees through one grammar.
// The entry points share process-wide state: start_parse resets it, the grammar leaves its result
// in parsed_tree, and the next parse overwrites that, so a caller must take the tree before
// parsing again. Strings go through read_from_text, command and LTL files through read_from_file,
// and models through Parser_ReadSMVFromFile, the one path that can use pre-processors. The
// Compile_ functions at the end add a check of the root node's type and a type check on top of the
// string readers.
node_ptr parsed_tree = nullptr;
int parse_mode_flag = PARSE_MODULES;
TarvoEnv_ptr __tarvo_parser_env__ = nullptr;
TarvoEnv_ptr __psl_parser_env__ = nullptr;

namespace {

// The model language's input: the stream opened by Parser_OpenInput or the
// pre-processor chain. Its progress messages go to the error stream.
ScanInput g_input{
    {&tarvo_yyin, &tarvo_yylineno, PARSER_BUFFER_SIZE, tarvo_yy_create_buffer, tarvo_yy_switch_to_buffer,
     tarvo_yyrestart, tarvo_yy_delete_buffer},
    {"cannot open input file %s", false, true, nullptr},
};

// Pairs the parse routine with the one that releases its stack, so that ScanInput_parse gets both
// together.
const ScanInput_Grammar grammar{tarvo_yyparse, Parser_release_grammar_stack};

// Must run before the grammar. Clearing parsed_tree means a failed parse cannot hand back the
// previous call's tree, and the old syntax errors are dropped so that a later listing covers this
// parse alone.
void start_parse(TarvoEnv_ptr env, int mode)
{
  __tarvo_parser_env__ = env;
  __psl_parser_env__ = env;
  parsed_tree = nullptr;
  parser_free_syntax_errors(env);
  parse_mode_flag = mode;
}

// Parses an in-memory text (two NUL bytes are appended) in command mode.
int read_from_text(TarvoEnv_ptr env, const std::string& text, node_ptr* out)
{
  // The scanner works inside the buffer it is given and may write to it, so the text is copied out
  // of the const string. The copy must outlive b.
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  buf.push_back('\0');
  if (opt_verbose_level_gt(OptsHandler_of(env), 3))
    StreamMgr_print_error(StreamMgr_of(env), "%s\n", text.c_str());

  ScanInput_InputName named(OptsHandler_of(env), "<command-line>");
  start_parse(env, PARSE_COMMAND);
  // A flex scan buffer has to end in two NUL bytes, and the size passed counts them: a text of 5
  // characters gives 7.
  YY_BUFFER_STATE b = tarvo_yy_scan_buffer(buf.data(), buf.size());
  // The buffer deletion is also handed over as a cleanup, because a parse that ends in an error
  // may not come back to the next line.
  const int res = ScanInput_parse(grammar, [&] { tarvo_yy_delete_buffer(b); });
  tarvo_yy_delete_buffer(b);
  if (out != nullptr) *out = parsed_tree;
  return res != 0 ? 1 : 0;
}

// Leaves the result in parsed_tree for the caller to pick up and returns the parser's own code,
// not reduced to 0 or 1 as in read_from_text. A null filename is reported as "<stdin>".
int read_from_file(TarvoEnv_ptr env, const char* filename, int mode)
{
  start_parse(env, mode);
  ScanInput_InputName named(OptsHandler_of(env), filename != nullptr ? filename : "<stdin>");
  Parser_OpenInput(env, filename);
  const int res = ScanInput_parse(grammar, [] { Parser_CloseInput(); });
  Parser_CloseInput();
  return res;
}

}  // namespace

void Parser_OpenInput(TarvoEnv_ptr env, const char* filename)
{
  ScanInput_open_file(&g_input, env, filename);
  // Line counting starts at 1 for a named file and at 0 when filename is null.
  tarvo_yylineno = filename != nullptr ? 1 : 0;
}

void Parser_CloseInput(void) { ScanInput_close_file(&g_input); }

int Parser_ReadSMVFromFile(TarvoEnv_ptr env, const char* filename)
{
  // With no pre-processor list the file is opened directly. Otherwise the chain becomes the input,
  // and ScanInput_close below ends either kind.
  const char* pp_list = ScanInput_pp_list(env);
  if (pp_list != nullptr) ScanInput_open(&g_input, env, filename, pp_list);
  else Parser_OpenInput(env, filename);

  start_parse(env, PARSE_MODULES);
  const int res = ScanInput_parse_guarded(env, grammar, [] { ScanInput_abandon(&g_input); }, nullptr);
  // The line counter is reset on success alone; after a failure it keeps the value the parse left.
  if (res == 0) tarvo_yylineno = 0;
  ScanInput_close(&g_input, env);
  return res != 0 ? 1 : 0;
}

int Parser_read_model(TarvoEnv_ptr env, const char* filename)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  // A null filename keeps the input file already stored in the options, which is then the one
  // parsed.
  if (filename != nullptr) set_input_file(opts, filename);
  if (opt_verbose_level_gt(opts, 0))
    StreamMgr_print_error(streams, "Parsing file \"%s\" ..... ", get_input_file(opts));
  if (Parser_ReadSMVFromFile(env, get_input_file(opts)) != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);

  // The parse can return 0 and still leave entries in this list. They are printed in list order,
  // and the function goes on to return 0.
  node_ptr errs = Parser_get_syntax_errors_list(env);
  if (errs != nullptr) {
    StreamMgr_print_error(streams, "\n");
    StreamMgr_flush_streams(streams);
    for (node_ptr l = errs; l != nullptr; l = cdr(l))
      Parser_print_syntax_error(car(l), StreamMgr_get_error_stream(streams));
  }
  if (opt_verbose_level_gt(opts, 0)) {
    StreamMgr_print_error(streams, "done.\n");
    fflush(StreamMgr_get_error_stream(streams));
  }
  cmp_struct_set_read_model(cmps);
  return 0;
}

int Parser_ReadCmdFromString(TarvoEnv_ptr env, int argc, const char** argv, const char* head,
                             const char* tail, node_ptr* pc)
{
  // Joins head, the arguments from index 1 and tail. argv[0] is skipped, as it holds the command
  // name. With head "X ", argv {"cmd", "a", "b"} and tail ";", the text is "X a b ;". A null head
  // or tail counts as empty.
  std::string text = head != nullptr ? head : "";
  for (int i = 1; i < argc; ++i) {
    text += argv[i];
    text += ' ';
  }
  text += tail != nullptr ? tail : "";
  return read_from_text(env, text, pc);
}

// The leading keyword selects the grammar rule and the closing ";" ends the item: "SIMPWFF " with
// "a & b" becomes "SIMPWFF a & b ;". The tree's root is the item node, so callers take car to
// reach the expression.
static int read_item(TarvoEnv_ptr env, const char* keyword, const char* str, node_ptr* res)
{
  if (res != nullptr) *res = nullptr;
  std::string text = keyword;
  text += str != nullptr ? str : "";
  text += " ;\n";
  return read_from_text(env, text, res);
}

int Parser_ReadSimpExprFromString(TarvoEnv_ptr env, const char* str_expr, node_ptr* res)
{
  return read_item(env, "SIMPWFF ", str_expr, res);
}

int Parser_ReadNextExprFromString(TarvoEnv_ptr env, const char* str_expr, node_ptr* res)
{
  return read_item(env, "NEXTWFF ", str_expr, res);
}

int Parser_ReadTypeFromString(TarvoEnv_ptr env, const char* str_type, node_ptr* res)
{
  return read_item(env, "ITYPE ", str_type, res);
}

int Parser_ReadIdentifierExprFromString(TarvoEnv_ptr env, const char* str_id, node_ptr* res)
{
  return read_item(env, "COMPID ", str_id, res);
}

int Parser_ReadCmdFromFile(TarvoEnv_ptr env, const char* filename, node_ptr* res)
{
  int r = read_from_file(env, filename, PARSE_COMMAND);
  // Copied whatever r is, so callers must test the return value before they use the tree.
  if (res != nullptr) *res = parsed_tree;
  return r;
}

int Parser_ReadNextExprFromFile(TarvoEnv_ptr env, const char* filename, node_ptr* res)
{
  return Parser_ReadCmdFromFile(env, filename, res);
}

// Gives back a status only; the expression stays in parsed_tree until the next parse.
int Parser_ReadLtlExprFromFile(TarvoEnv_ptr env, const char* filename)
{
  return read_from_file(env, filename, PARSE_LTL_EXPR);
}

// Reads an item with `reader` and type-checks its expression; NULL (after a
// message) when it does not read as `kind` or is not well typed.
static node_ptr compile_from_string(TarvoEnv_ptr env, SymbTable_ptr st, const char* str,
                                    int (*reader)(TarvoEnv_ptr, const char*, node_ptr*), int type,
                                    const char* kind)
{
  auto* exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  // No string at all means the constant true, returned without parsing or type checking.
  if (str == nullptr) return ExprMgr_true(exprs);
  StreamMgr_ptr streams = StreamMgr_of(env);
  node_ptr tree = nullptr;
  // The root's type is compared as well, since text that parses may still be an item of another
  // kind.
  if (reader(env, str, &tree) != 0 || tree == nullptr || node_get_type(tree) != type) {
    StreamMgr_print_error(streams, "Parsing error: formula must be \"%s\".\n", kind);
    return nullptr;
  }
  node_ptr expr = car(tree);
  if (!TypeChecker_is_expression_wellformed(SymbTable_get_type_checker(st), expr, nullptr)) {
    StreamMgr_print_error(streams, "Type System Violation\n");
    return nullptr;
  }
  return expr;
}

node_ptr Compile_compile_simpwff_from_string(TarvoEnv_ptr env, SymbTable_ptr st, const char* str)
{
  return compile_from_string(env, st, str, Parser_ReadSimpExprFromString, SIMPWFF, "simple expression");
}

node_ptr Compile_compile_nextwff_from_string(TarvoEnv_ptr env, SymbTable_ptr st, const char* str)
{
  return compile_from_string(env, st, str, Parser_ReadNextExprFromString, NEXTWFF, "next expression");
}

node_ptr Compile_compile_spec_from_string(TarvoEnv_ptr env, SymbTable_ptr st, const char* str, PropType type)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  const char* keyword = nullptr;
  int tree_type = 0;
  switch (type) {
    case Prop_Ctl: keyword = "CTLWFF "; tree_type = CTLWFF; break;
    case Prop_Ltl: keyword = "LTLWFF "; tree_type = LTLWFF; break;
    // Invariants are read with the next-expression keyword, so they share their root type with
    // Compile_compile_nextwff_from_string.
    case Prop_Invar: keyword = "NEXTWFF "; tree_type = NEXTWFF; break;
    case Prop_Compute: keyword = "COMPWFF "; tree_type = COMPWFF; break;
    case Prop_Psl: break;
    // An unknown property type returns null with no message, unlike the failures below.
    default: return nullptr;
  }
  node_ptr tree = nullptr;
  node_ptr expr = nullptr;
  if (type == Prop_Psl) {
    const char* argv[1] = {str};
    // The PSL reader's tree is used as the expression itself, while the other kinds sit under an
    // item node that car strips.
    if (Parser_read_psl_from_string(env, 1, argv, &tree) == 0) expr = tree;
  } else if (read_item(env, keyword, str, &tree) == 0 && tree != nullptr && node_get_type(tree) == tree_type) {
    expr = car(tree);
  }
  if (expr == nullptr) {
    StreamMgr_print_error(streams, "Parsing error: expected a \"%s\" expression.\n", PropType_to_string(type));
    return nullptr;
  }
  if (!TypeChecker_is_expression_wellformed(SymbTable_get_type_checker(st), expr, nullptr)) {
    StreamMgr_print_error(streams, "Type System Violation\n");
    return nullptr;
  }
  return expr;
}
