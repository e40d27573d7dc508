/*
 * Prepares a parser environment and a temporary directory for each test, feeds texts to the
 * readers and turns the resulting trees into strings. Models and formulas are first written to a
 * file in that directory, while commands go to the reader directly as a string. The file readers
 * leave their tree in the global parsed_tree, so it has to be printed before another read; the
 * command reader hands its tree back through a pointer. An error that unwinds a reader is caught
 * by t.fails and becomes -1 or "FAIL".
 */
#include "parser_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ustring.h"

ParserTest::ParserTest()
{
  Parser_Init(t.env);
  // mkdtemp replaces the X's in place, so the template must be a writable array; dir copies the
  // name before the array goes out of scope.
  char templ[] = "/tmp/zelk_parser_XXXXXX";
  dir = mkdtemp(templ);
  // Interactive mode: syntax errors are reported and the reader returns 1.
  unset_batch(OptsHandler_of(t.env));
}

ParserTest::~ParserTest()
{
  Parser_Quit(t.env);
  std::string cmd = "rm -rf '" + dir + "'";
  // Fatal googletest assertions cannot be used in a destructor, hence the non-fatal failure.
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
}

std::string ParserTest::write_file(const std::string& name, const std::string& text)
{
  std::string path = dir + "/" + name;
  // Mode "w" truncates, so a second file of the same name in one test replaces the first.
  FILE* f = fopen(path.c_str(), "w");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return path;
}

int ParserTest::read_model(const std::string& text) { return read_file(write_file("model.smv", text)); }

int ParserTest::read_file(const std::string& path)
{
  int res = -1;
  if (t.fails([&] { res = Parser_ReadSMVFromFile(t.env, path.c_str()); })) return -1;
  return res;
}

std::string ParserTest::section(const std::string& text)
{
  int res = read_model("MODULE main\n" + text + "\n");
  if (res != 0) return "FAIL";
  // The first list element is the module and its cdr is the list of sections. Unless there is
  // exactly one section, the whole list is printed with a prefix, so an empty body gives
  // "sections: -".
  node_ptr module = car(parsed_tree);
  node_ptr body = cdr(module);
  if (body == nullptr || cdr(body) != nullptr) return "sections: " + show(body);
  return show(car(body));
}

std::string ParserTest::formula(const std::string& text)
{
  std::string path = write_file("formula.txt", text);
  int res = -1;
  if (t.fails([&] { res = Parser_ReadLtlExprFromFile(t.env, path.c_str()); }) || res != 0) return "FAIL";
  return show(parsed_tree);
}

std::string ParserTest::command(const std::string& text)
{
  node_ptr tree = nullptr;
  int res = -1;
  const char* argv[] = {"cmd"};
  if (t.fails([&] { res = Parser_ReadCmdFromString(t.env, 1, argv, text.c_str(), "", &tree); }) || res != 0)
    return "FAIL";
  return show(tree);
}

void ParserTest::set_bool(const char* option, bool value)
{
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  // Registers the option only when it is absent. The value is still set afterwards, because an
  // option registered earlier would otherwise keep its old value.
  if (!OptsHandler_is_option_registered(opts, option)) OptsHandler_register_bool_option(opts, option, value, true);
  OptsHandler_set_bool_option_value(opts, option, value);
}

void ParserTest::set_text(const char* option, const char* value)
{
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  if (!OptsHandler_is_option_registered(opts, option)) OptsHandler_register_generic_option(opts, option, "", true);
  OptsHandler_set_option_value(opts, option, value);
}

std::string ParserTest::show(node_ptr n)
{
  if (n == nullptr) return "-";
  // Leaves whose car or cdr holds a string or an integer must return here; the generic code at the
  // end would follow those fields as nodes.
  switch (node_get_type(n)) {
  case ATOM: return UStringMgr_get_string_text((string_ptr)car(n));
  case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    return UStringMgr_get_string_text((string_ptr)car(n));
  case NUMBER: return std::to_string(node_get_int(n));
  case BIT: return "BIT(" + show(car(n)) + ", " + std::to_string(NODE_TO_INT(cdr(n))) + ")";
  case TRUEEXP: return "TRUE";
  case FALSEEXP: return "FALSE";
  case FAILURE: return "FAILURE";
  case NUMBER_UNSIGNED_WORD: return "UWORD";
  case NUMBER_SIGNED_WORD: return "SWORD";
  case CONS: {
    std::string s = "[";
    for (node_ptr l = n; l != nullptr; l = cdr(l)) {
      s += show(car(l));
      if (cdr(l) == nullptr) break;
      // A tail that is not a list is shown after a dot: CONS(a, CONS(b, c)) with an atom c prints
      // "[a, b . c]".
      if (node_get_type(cdr(l)) != CONS) {
        s += " . " + show(cdr(l));
        break;
      }
      s += ", ";
    }
    return s + "]";
  }
  default: break;
  }
  const char* name = NodeType_get_name(node_get_type(n));
  std::string s;
  switch (node_get_type(n)) {
  case PLUS_INFINITY: s = "+oo"; break;
  case AT_NEXT: s = "AT_NEXT"; break;
  case AT_LAST: s = "AT_LAST"; break;
  case PSYNTH_PROB_BODY: s = "PSYNTH_PROB_BODY"; break;
  case PSYNTH_PROB_VALID: s = "PSYNTH_PROB_VALID"; break;
  case PSYNTH_PROB_SAT: s = "PSYNTH_PROB_SAT"; break;
  case MONOPOS: s = "MONOPOS"; break;
  case MONONEG: s = "MONONEG"; break;
  case KLTL_PROB_BODY: s = "KLTL_PROB_BODY"; break;
  case KLTL_AGENT: s = "KLTL_AGENT"; break;
  case K: s = "K"; break;
  case SIN_FUN: s = "SIN"; break;
  case POW_FUN: s = "POW"; break;
  case SQRT_FUN: s = "SQRT"; break;
  case PI_CONST: s = "PI"; break;
  case INITIALLY_HOLDS: s = "INITIALLY_HOLDS"; break;
  case INITIALLY_OCCURS_AFTER: s = "INITIALLY_OCCURS_AFTER"; break;
  case ALWAYS_HOLDS_AFTER: s = "ALWAYS_HOLDS_AFTER"; break;
  case DELAY_EVENT: s = "DELAY_EVENT"; break;
  default:
    // Covers codes 1001 to 1061, one for each of the 61 names, which must stay in code order. Code
    // 1012, for example, reads index 11, "SUFFIX_DIAMOND".
    if (node_get_type(n) > 1000 && node_get_type(n) < 1062) {
      static const char* const psl[] = {
          "SERE", "SERECONCAT", "SEREFUSION", "SERECOMPOUND", "SEREREPEATED", "PSLCONCAT",
          "REPLPROP", "INF", "FORALL", "FORANY", "SUFFIX_OVERLAP", "SUFFIX_DIAMOND",
          "SUFFIX_NONOVERLAP", "ALWAYS", "NEVER", "EVENTUALLY!", "WITHIN!", "WITHIN", "WITHIN!_",
          "WITHIN_", "WHILENOT!", "WHILENOT", "WHILENOT!_", "WHILENOT_", "NEXT_EVENT_A!",
          "NEXT_EVENT_A", "NEXT_EVENT_E!", "NEXT_EVENT_E", "NEXT_EVENT!", "NEXT_EVENT", "NEXT_A!",
          "NEXT_E!", "NEXT_A", "NEXT_E", "NEXT!", "PSL_NEXT", "BEFORE!", "BEFORE", "BEFORE!_",
          "BEFORE_", "UNTIL!", "PSL_UNTIL", "UNTIL!_", "UNTIL_", "ABORT", "X!", "X", "W", "2PIPE",
          "2AMP", "PSL_OR", "CARET", "STAR", "STAREQ", "STARMINUSGT", "PLUSREP", "TILDE", "EQEQ",
          "RANGE", "ITE", "SELECT"};
      s = psl[node_get_type(n) - 1001];
      break;
    }
    s = name != nullptr ? name : "#" + std::to_string(node_get_type(n));
    break;
  }
  // A null right child is dropped, but a null left child beside a right one is kept as "-", as in
  // "COLON(-, b)".
  if (car(n) == nullptr && cdr(n) == nullptr) return s;
  if (cdr(n) == nullptr) return s + "(" + show(car(n)) + ")";
  return s + "(" + show(car(n)) + ", " + show(cdr(n)) + ")";
}
