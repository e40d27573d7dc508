/*
 * Builds a working environment from the text of a model, tears it down again, and turns
 * expressions into text that a test can judge. The constructor reads, flattens and encodes the
 * model and then starts the elimination package; ok records whether that worked and is to be
 * checked before anything else is used. Formulas are made as nodes of that environment, so they
 * must not outlive it. A result goes through to_smtlib into a script for run_z3, while messages
 * gather in a temporary stream until take_err empties it.
 */
#include "qe_env.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <vector>

#include "kavri/core/qe/qe.h"
#include "peer_session.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"

QeModel::QeModel(const std::string& model)
{
  char tmpl[] = "/tmp/zelk_qe_XXXXXX";
  const int fd = mkstemp(tmpl);
  path = tmpl;
  FILE* f = fdopen(fd, "w");
  fputs(model.c_str(), f);
  fclose(f);
  TarvoCore_init_data();
  env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  unset_batch(OptsHandler_of(env));
  out = tmpfile();
  err = tmpfile();
  StreamMgr_set_output_stream(StreamMgr_of(env), out);
  // With the variable set, messages keep going to the usual error stream; take_err then finds
  // nothing, and tests that look for a message fail.
  if (getenv("ZELK_QE_DEBUG") == nullptr) StreamMgr_set_error_stream(StreamMgr_of(env), err);
  ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    // This return leaves the lambda, not the constructor, so ErrorMgr_protect still reports
    // success. The encoder check after the block is what makes ok false in that case.
    if (Parser_ReadSMVFromFile(env, path.c_str()) != 0 || CompileFlatten_flatten_smv(env, true) != 0) return;
    Compile_encode_variables(env, nullptr, false);
    Qe_init(env);
    SymbTable_layer_add_to_class(st(), "model", QE_LAYER_CLASS);
  });
  ok = ok && TarvoEnv_has_value(env, ENV_BDD_ENCODER);
}

QeModel::~QeModel()
{
  // The layer and the package are there to be undone only if construction got through; they are
  // taken down in reverse order.
  if (ok) {
    SymbTable_layer_remove_from_class(st(), "model", QE_LAYER_CLASS);
    Qe_quit(env);
  }
  TarvoCore_quit_extended(env, false);
  TarvoEnv_destroy(env);
  unlink(path.c_str());
}

// Returns null when the text does not parse. Names are resolved in the model's symbol table, with
// a null context.
node_ptr QeModel::expr(const std::string& text) const
{
  node_ptr parsed = nullptr;
  if (Parser_ReadSimpExprFromString(env, text.c_str(), &parsed) != 0 || parsed == nullptr) return nullptr;
  // The parser wraps a simple expression in a SIMPWFF node.
  if (node_get_type(parsed) == SIMPWFF) parsed = car(parsed);
  return Compile_FlattenSexp(st(), parsed, nullptr);
}

node_ptr QeModel::var(const std::string& name) const
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr a = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name.c_str()), nullptr);
  // A variable is a DOT with a null context, the form in which it has to match its occurrences in
  // a flattened body.
  return NodeMgr_find_node(nodes, DOT, nullptr, a);
}

node_ptr QeModel::exists(const std::string& vars, node_ptr body) const
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  std::vector<std::string> names;
  size_t start = 0;
  while (start < vars.size()) {
    size_t sp = vars.find(' ', start);
    if (sp == std::string::npos) sp = vars.size();
    // Skips the empty pieces that repeated or leading spaces would give; an empty string yields a
    // null list.
    if (sp > start) names.push_back(vars.substr(start, sp - start));
    start = sp + 1;
  }
  node_ptr list = nullptr;
  // Each CONS goes in front, so walking backwards keeps the order: "x y" adds y first, then x
  // before it.
  for (auto it = names.rbegin(); it != names.rend(); ++it) list = NodeMgr_find_node(nodes, CONS, var(*it), list);
  return NodeMgr_find_node(nodes, EXISTS, list, body);
}

std::string QeModel::print(node_ptr e) const
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), e);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

BddEnc_ptr QeModel::bdd() const { return (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER); }
SymbTable_ptr QeModel::st() const { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }

std::string QeModel::take_err()
{
  fflush(err);
  std::string text;
  rewind(err);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, err)) > 0) text.append(buf, n);
  // Truncates the file while keeping the same FILE pointer, which the stream manager was given in
  // the constructor and goes on writing to.
  err = freopen(nullptr, "w+", err);
  return text;
}

namespace {

// Drops the context and keeps the last name, so variables must differ in that name alone.
std::string leaf_name(node_ptr e)
{
  if (node_get_type(e) == DOT) return leaf_name(cdr(e));
  if (node_get_type(e) == ATOM) return UStringMgr_get_string_text((string_ptr)car(e));
  return "?";
}

std::string bin(const char* op, node_ptr e, bool ints)
{
  return std::string("(") + op + " " + to_smtlib(car(e), ints) + " " + to_smtlib(cdr(e), ints) + ")";
}

}  // namespace

std::string to_smtlib(node_ptr e, bool ints)
{
  switch (node_get_type(e)) {
    case TRUEEXP: return "true";
    case FALSEEXP: return "false";
    case DOT:
    case ATOM: return leaf_name(e);
    case NUMBER: {
      const int v = node_get_int(e);
      const std::string dot = ints ? "" : ".0";
      // SMT-LIB has no negative literals: -5 becomes (- 5.0), or (- 5) with ints.
      return v < 0 ? "(- " + std::to_string(-v) + dot + ")" : std::to_string(v) + dot;
    }
    case NUMBER_FRAC: {
      // Skips the two-character prefix: F'3/4 leaves 3/4 and gives (/ 3.0 4.0).
      std::string t = UStringMgr_get_string_text((string_ptr)car(e)) + 2;
      const size_t slash = t.find('/');
      return "(/ " + t.substr(0, slash) + ".0 " + t.substr(slash + 1) + ".0)";
    }
    case NUMBER_REAL: return UStringMgr_get_string_text((string_ptr)car(e));
    case AND: return bin("and", e, ints);
    case OR: return bin("or", e, ints);
    case NOT: return "(not " + to_smtlib(car(e), ints) + ")";
    case IFF: return bin("=", e, ints);
    case IMPLIES: return bin("=>", e, ints);
    case EQUAL: return bin("=", e, ints);
    case NOTEQUAL: return "(not " + bin("=", e, ints) + ")";
    case LT: return bin("<", e, ints);
    case LE: return bin("<=", e, ints);
    case GT: return bin(">", e, ints);
    case GE: return bin(">=", e, ints);
    case PLUS: return bin("+", e, ints);
    case MINUS: return bin("-", e, ints);
    case TIMES: return bin("*", e, ints);
    case MOD: return bin("mod", e, ints);
    case UMINUS: return "(- " + to_smtlib(car(e), ints) + ")";
    case CASE:
    case IFTHENELSE:
      // The car pairs condition and value, the cdr is the rest, so a chain of branches becomes
      // nested ite terms.
      return "(ite " + to_smtlib(car(car(e)), ints) + " " + to_smtlib(cdr(car(e)), ints) + " " + to_smtlib(cdr(e), ints) + ")";
    // z3 knows no such name and answers with an error, so an unsupported node cannot pass for
    // "unsat".
    default: return "<unknown " + std::to_string(node_get_type(e)) + ">";
  }
}

std::string run_z3(const std::string& script)
{
  const std::string out = zelk_test::z3_output(script, 20);
  // The first line, as much of it as a 512-byte line buffer holds.
  const size_t end = out.find('\n');
  std::string first = out.substr(0, std::min(end == std::string::npos ? out.size() : end + 1, size_t{511}));
  while (!first.empty() && (first.back() == '\n' || first.back() == '\r')) first.pop_back();
  return first;
}
