/*
 * Runs the contract readers on test texts and turns the trees they build into short strings that
 * tests can compare. Each string helper passes its reader to read_with, which catches an unwinding
 * error and otherwise prints the global zelk_parsed through show. The two item helpers wrap a
 * fragment in a component, read it with spec and then walk the tree still held in zelk_parsed.
 * Files written by a test live in a temporary directory that lasts as long as the fixture.
 */
#include "zelk_parser_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "dravin/core/hreltl/hreltlSymbols.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ustring.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/parser/zelkSymbols.h"

ZelkParserTest::ZelkParserTest()
{
  // A writable array, because mkdtemp replaces the X characters in place.
  char templ[] = "/tmp/zelk_ctr_parser_XXXXXX";
  dir = mkdtemp(templ);
  // Interactive mode: syntax errors are reported and the reader returns 1.
  unset_batch(OptsHandler_of(t.env));
}

ZelkParserTest::~ZelkParserTest()
{
  std::string cmd = "rm -rf '" + dir + "'";
  // Reports a failed removal as a test failure without throwing, which a destructor must not do.
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
}

std::string ZelkParserTest::write_file(const std::string& name, const std::string& text)
{
  std::string path = dir + "/" + name;
  FILE* f = fopen(path.c_str(), "w");
  fwrite(text.data(), 1, text.size(), f);
  // Closing flushes the text, so a reader can open the path as soon as this returns.
  fclose(f);
  return path;
}

int ZelkParserTest::read_spec_file(const std::string& path)
{
  // Keeps two kinds of failure apart: the reader's own nonzero code is passed on, and -1 means
  // that an error unwound before it returned.
  int res = -1;
  if (t.fails([&] { res = ZelkParser_ReadJOVFromFile(t.env, path.c_str(), false); })) return -1;
  return res;
}

namespace {

template <typename F>
std::string read_with(PkgTestEnv& t, F reader)
{
  int res = -1;
  // The order matters: t.fails runs the reader, and only then does res hold its code. Both kinds
  // of rejection become "FAIL", while an accepted text with a null tree prints as "-".
  if (t.fails([&] { res = reader(); }) || res != 0) return "FAIL";
  return ZelkParserTest::show(zelk_parsed);
}

}  // namespace

std::string ZelkParserTest::spec(const std::string& text)
{
  return read_with(t, [&] { return ZelkParser_ReadJOVFromString(t.env, text.c_str(), false); });
}

std::string ZelkParserTest::formula(const std::string& text)
{
  // The last argument is the only difference from spec: true reads a lone formula, false a whole
  // specification.
  return read_with(t, [&] { return ZelkParser_ReadJOVFromString(t.env, text.c_str(), true); });
}

std::string ZelkParserTest::prop_ids(const std::string& text)
{
  return read_with(t, [&] { return ZelkParser_ReadPropIdsFromString(t.env, text.c_str()); });
}

std::string ZelkParserTest::params(const std::string& text)
{
  return read_with(t, [&] { return ZelkParser_ReadParamAssignmentsFromString(t.env, text.c_str()); });
}

std::string ZelkParserTest::interface_item(const std::string& text)
{
  if (spec("COMPONENT c INTERFACE " + text) == "FAIL") return "FAIL";
  // Here cdr(car(cdr(root))) is the component's body; its left side is the interface list, and
  // refinement_item goes one cdr further for the refinement list.
  node_ptr items = car(cdr(car(cdr(zelk_parsed))));
  // Anything but exactly one item is returned as a marked list, so a failed comparison shows what
  // was read; an empty list gives "items: -".
  if (items == nullptr || cdr(items) != nullptr) return "items: " + show(items);
  return show(car(items));
}

std::string ZelkParserTest::refinement_item(const std::string& text)
{
  if (spec("COMPONENT c INTERFACE REFINEMENT " + text) == "FAIL") return "FAIL";
  node_ptr items = car(cdr(cdr(car(cdr(zelk_parsed)))));
  if (items == nullptr || cdr(items) != nullptr) return "items: " + show(items);
  return show(car(items));
}

void ZelkParserTest::set_bool(const char* option, bool value)
{
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  if (!OptsHandler_is_option_registered(opts, option)) OptsHandler_register_bool_option(opts, option, value, true);
  // Also needed when the option was registered before, since the registration above is then
  // skipped.
  OptsHandler_set_bool_option_value(opts, option, value);
}

void ZelkParserTest::set_text(const char* option, const char* value)
{
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  if (!OptsHandler_is_option_registered(opts, option)) OptsHandler_register_generic_option(opts, option, "", true);
  OptsHandler_set_option_value(opts, option, value);
}

namespace {

// Gives the labels that expected strings are written with, so changing one changes the tests'
// results. Some are shortened, as REQ_TIMED for ZELK_REQUIRES_TIMED. Null sends show on to
// NodeType_get_name.
const char* extra_name(int type)
{
  switch (type) {
  case ZELK_COMPONENT: return "COMPONENT";
  case ZELK_PORT: return "PORT";
  case ZELK_PARAMETER: return "PARAMETER";
  case ZELK_TIMER: return "TIMER";
  case ZELK_DELAY: return "DELAY";
  case ZELK_CONTRACT: return "CONTRACT";
  case ZELK_SUB: return "SUB";
  case ZELK_CONNECTION: return "CONNECTION";
  case ZELK_REFINEDBY: return "REFINEDBY";
  case ZELK_PROVIDED: return "PROVIDED";
  case ZELK_REQUIRED: return "REQUIRED";
  case ZELK_OPERATION: return "OPERATION";
  case ZELK_VOID: return "VOID";
  case ZELK_CONSTRAINT: return "ZCONSTRAINT";
  case ZELK_SYSTEM: return "SYSTEM";
  case ZELK_REFINEMENT: return "REFINEMENT";
  case ZELK_ASYNC_REFINEMENT: return "ASYNC_REFINEMENT";
  case ZELK_REQUIRES_DISCRETE: return "REQ_DISCRETE";
  case ZELK_REQUIRES_HYBRID: return "REQ_HYBRID";
  case ZELK_REQUIRES_TIMED: return "REQ_TIMED";
  case ZELK_CONSISTENCY: return "CONSISTENCY";
  case ZELK_POSSIBILITY: return "POSSIBILITY";
  case ZELK_ENTAILMENT: return "ENTAILMENT";
  case ZELK_SUB_ARRAY: return "SUB_ARRAY";
  case ZELK_PARAM_CONNECTION: return "PCONNECTION";
  case ZELK_PARAM_ASSIGNMENT: return "PASSIGN";
  case ZELK_PARAM_SUB: return "PSUB";
  case ZELK_PARAM_PORT: return "PPORT";
  case ZELK_PARAMETER_ASSUMPTIONS: return "PARAM_ASSUMPTIONS";
  case ZELK_COUNT: return "ZCOUNT";
  case ZELK_BIG_OR: return "BIG_OR";
  case ZELK_BIG_AND: return "BIG_AND";
  case ZELK_REFINEDBY_BODY: return "RB_BODY";
  case ZELK_PARAM_CONTRACT: return "PCONTRACT";
  case HRELTL_EVENT: return "EVENT";
  case HRELTL_DER: return "DER";
  case HRELTL_TIME_UNTIL: return "TIME_UNTIL";
  case HRELTL_TIME_SINCE: return "TIME_SINCE";
  case PLUS_INFINITY: return "+oo";
  case AT_NEXT: return "AT_NEXT";
  case AT_LAST: return "AT_LAST";
  case SIN_FUN: return "SIN";
  case COS_FUN: return "COS";
  case TAN_FUN: return "TAN";
  case LN_FUN: return "LN";
  case EXP_FUN: return "EXP";
  case ASIN_FUN: return "ASIN";
  case ACOS_FUN: return "ACOS";
  case ATAN_FUN: return "ATAN";
  case POW_FUN: return "POW";
  case SQRT_FUN: return "SQRT";
  case PI_CONST: return "PI";
  default: return nullptr;
  }
}

}  // namespace

std::string ZelkParserTest::show(node_ptr n)
{
  if (n == nullptr) return "-";
  switch (node_get_type(n)) {
  case ATOM: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    // The left side holds an interned string here, not a node, so show must not recurse into it.
    return UStringMgr_get_string_text((string_ptr)car(n));
  case NUMBER: return std::to_string(node_get_int(n));
  case TRUEEXP: return "TRUE";
  case FALSEEXP: return "FALSE";
  case FAILURE: return "FAILURE";
  // Word literals print their kind only, so tests cannot tell two values apart by this text.
  case NUMBER_UNSIGNED_WORD: return "UWORD";
  case NUMBER_SIGNED_WORD: return "SWORD";
  // The left side is a plain integer, read with node_get_int; only the right side is a node.
  case ZELK_DIRECTED_PORT: return "DPORT(" + std::to_string(node_get_int(n)) + ", " + show(cdr(n)) + ")";
  case CONS: {
    std::string s = "[";
    for (node_ptr l = n; l != nullptr; l = cdr(l)) {
      s += show(car(l));
      if (cdr(l) == nullptr) break;
      // A tail that is not a list cell ends the loop after a dot: a, then b, with c as the last
      // tail prints "[a, b . c]".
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
  const char* name = extra_name(node_get_type(n));
  if (name == nullptr) name = NodeType_get_name(node_get_type(n));
  // A type without a name prints as "#" and its number.
  std::string s = name != nullptr ? name : "#" + std::to_string(node_get_type(n));
  if (car(n) == nullptr && cdr(n) == nullptr) return s;
  if (cdr(n) == nullptr) return s + "(" + show(car(n)) + ")";
  // A missing left side next to a present right side prints as "-", as in NAME(-, x), so it
  // differs from NAME(x).
  return s + "(" + show(car(n)) + ", " + show(cdr(n)) + ")";
}
