/*
 * Builds the environment the reader tests run in, and turns texts into trees and trees into
 * strings that can be compared. The constructor starts the packages in the order they depend on
 * each other and makes a scratch directory; the destructor undoes both. Model texts pass through a
 * file in that directory and leave their result in `tree`, while commands and expressions are read
 * from memory. The helpers that return a string join reading and printing, so a test can state the
 * expected structure as a literal.
 */
#include "lumo_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "dravin/core/dravin.h"
#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/parser/dravinParser.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "kavri/core/node/printers/KavriPrinters.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prob.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"

LumoTest::LumoTest()
{
  Parser_Init(t.env);
  // The extended printers (function applications, floor, reals), which the
  // tool installs before the hybrid front end starts.
  KavriPrintersPkg_init(t.env);
  // The core's flattening and dependency masters, which the front end's
  // compile package registers its walkers with, start before it.
  FlatteningPkg_init(t.env);
  DependencyPkg_init(t.env);
  // The problem database, which the front end's property view works on.
  ProbPkg_init(t.env);
  Dravin_init(t.env);
  // mkdtemp overwrites the six X characters in place, so the template must be a writable array;
  // `dir` keeps its own copy of the result.
  char templ[] = "/tmp/zelk_lumo_XXXXXX";
  dir = mkdtemp(templ);
  // Interactive mode: syntax errors are reported and the reader returns 1.
  unset_batch(OptsHandler_of(t.env));
}

LumoTest::~LumoTest()
{
  // The packages stop in the reverse of their starting order, so each one goes while those it
  // builds on are still up.
  Dravin_quit(t.env);
  ProbPkg_quit(t.env);
  DependencyPkg_quit(t.env);
  FlatteningPkg_quit(t.env);
  KavriPrintersPkg_quit(t.env);
  Parser_Quit(t.env);
  std::string cmd = "rm -rf '" + dir + "'";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
}

std::string LumoTest::write_file(const std::string& name, const std::string& text)
{
  std::string path = dir + "/" + name;
  FILE* f = fopen(path.c_str(), "w");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return path;
}

int LumoTest::read_model(const std::string& text)
{
  // The file name is the same for each call, so a new model replaces the text of the previous one.
  std::string path = write_file("model.lumo", text);
  return read_path(path.c_str());
}

int LumoTest::read_path(const char* path)
{
  int res = -1;
  // Cleared first, so that a failed read cannot leave the tree of an earlier model behind.
  tree = nullptr;
  // A null path is recorded under the name "stdin", while the reader itself still receives the
  // null.
  set_input_file(OptsHandler_of(t.env), path != nullptr ? path : "stdin");
  if (t.fails([&] { res = DravinParser_ReadLumoFromFile(t.env, path, &tree); })) return -1;
  return res;
}

std::string LumoTest::section(const std::string& text)
{
  if (read_model("MODULE main\n" + text + "\n") != 0) return "FAIL";
  node_ptr body = cdr(car(tree));
  // Exactly one section is accepted. With none or several, the whole list is returned behind
  // "sections: ", so a failed comparison shows what was read.
  if (body == nullptr || cdr(body) != nullptr) return "sections: " + show(body);
  return show(car(body));
}

std::string LumoTest::command(const std::string& text)
{
  node_ptr out = nullptr;
  int res = -1;
  if (t.fails([&] { res = DravinParser_ReadCmdFromString(t.env, text.c_str(), nullptr, nullptr, &out); }) ||
      res != 0)
    return "FAIL";
  return show(out);
}

std::string LumoTest::expr(const std::string& text)
{
  node_ptr out = nullptr;
  int res = -1;
  if (t.fails([&] { res = DravinParser_ReadExprFromString(t.env, text.c_str(), &out); }) || res != 0)
    return "FAIL";
  return show(out);
}

std::string LumoTest::printed(node_ptr n)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER);
  char* s = sprint_node(printer, n);
  std::string out = s != nullptr ? s : "";
  free(s);
  return out;
}

std::string LumoTest::show(node_ptr n)
{
  if (n == nullptr) return "-";
  switch (node_get_type(n)) {
  case ATOM: return UStringMgr_get_string_text((string_ptr)car(n));
  case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: return UStringMgr_get_string_text((string_ptr)car(n));
  case NUMBER: return std::to_string(node_get_int(n));
  case TRUEEXP: return "TRUE";
  case FALSEEXP: return "FALSE";
  case FAILURE: return "FAILURE";
  case NUMBER_UNSIGNED_WORD: return "UWORD";
  case NUMBER_SIGNED_WORD: return "SWORD";
  case CONS: {
    // A proper list prints as [a, b]. A tail that is neither null nor a CONS follows a dot: the
    // pair of [e1 . e2] and the pair g, h gives [[e1 . e2], g . h].
    std::string s = "[";
    for (node_ptr l = n; l != nullptr; l = cdr(l)) {
      s += show(car(l));
      // The null test comes before the type test, which reads the node.
      if (cdr(l) == nullptr) break;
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
  std::string s;
  switch (node_get_type(n)) {
  case DRAVIN_SYNC: s = "SYNC"; break;
  case DRAVIN_WEAK: s = "WEAK"; break;
  case DRAVIN_EVENTS: s = "EVENTS"; break;
  case DRAVIN_CONDITION: s = "CONDITION"; break;
  case DRAVIN_CAN_DO: s = "CAN_DO"; break;
  case DRAVIN_EVENT: s = "EVENT"; break;
  case DRAVIN_FLOW: s = "FLOW"; break;
  case DRAVIN_DER: s = "DER"; break;
  case DRAVIN_URGENT: s = "URGENT"; break;
  case DRAVIN_EXPLICIT_FLOW: s = "EXPLICIT_FLOW"; break;
  case DRAVIN_HRELTLSPEC: s = "HRELTLSPEC"; break;
  case DRAVIN_HRELTLWFF: s = "HRELTLWFF"; break;
  case HRELTL_TIME_UNTIL: s = "TIME_UNTIL"; break;
  case HRELTL_TIME_SINCE: s = "TIME_SINCE"; break;
  case SIN_FUN: s = "SIN"; break;
  case COS_FUN: s = "COS"; break;
  case TAN_FUN: s = "TAN"; break;
  case LN_FUN: s = "LN"; break;
  case EXP_FUN: s = "EXP"; break;
  case POW_FUN: s = "POW"; break;
  case PI_CONST: s = "PI"; break;
  default: {
    const char* name = NodeType_get_name(node_get_type(n));
    s = name != nullptr ? name : "#" + std::to_string(node_get_type(n));
  }
  }
  // Missing right children are dropped, but a missing left child beside a present right one shows
  // as "-", as in DOT(-, m).
  if (car(n) == nullptr && cdr(n) == nullptr) return s;
  if (cdr(n) == nullptr) return s + "(" + show(car(n)) + ")";
  return s + "(" + show(car(n)) + ", " + show(cdr(n)) + ")";
}
