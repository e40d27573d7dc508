/*
 * Builds a small typed symbol table for type-checking tests and turns text into expression trees,
 * and types and trees back into text for comparison. The constructor starts the parser, creates
 * the table and its one layer, and then declares the symbols. Tests usually go from parse to the
 * type checker through type_of, and read diagnostics with messages. The environment, table, layer
 * and checker are shared by all the helpers, so the parser must be running before parse is called,
 * as the constructor itself does for its defines.
 */
#include "tc_fixture.h"

#include <cstdlib>
#include <regex>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/NodeList.h"

TcFixture::TcFixture()
{
  Parser_Init(t.env);
  unset_batch(OptsHandler_of(t.env));
  TarvoEnv_set_value(t.env, "env_time_domain_type", (void*)(intptr_t)2);
  st = SymbTable_create(t.env);
  tc = SymbTable_get_type_checker(st);
  layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  // The body carries what a type needs besides its tag: a value list for enums, a width for words,
  // null for plain types such as boolean.
  auto simple = [&](int tag, node_ptr body = nullptr) { return SymbType_create(t.env, tag, body); };
  node_ptr a = t.atom("a"), bb = t.atom("bb");
  SymbLayer_declare_constant(layer, a);
  SymbLayer_declare_constant(layer, bb);
  SymbLayer_declare_constant(layer, t.num(3));
  for (const char* n : {"b", "b2"}) SymbLayer_declare_state_var(layer, top(n), simple(SYMB_TYPE_BOOLEAN));
  for (const char* n : {"i", "j"}) SymbLayer_declare_state_var(layer, top(n), simple(SYMB_TYPE_INTEGER));
  SymbLayer_declare_state_var(layer, top("r"), simple(SYMB_TYPE_REAL));
  SymbLayer_declare_state_var(layer, top("cl"), simple(SYMB_TYPE_CLOCK));
  SymbLayer_declare_state_var(layer, top("e"), simple(SYMB_TYPE_ENUM, list({a, bb})));
  SymbLayer_declare_state_var(layer, top("ie"), simple(SYMB_TYPE_ENUM, list({a, t.num(3)})));
  SymbLayer_declare_state_var(layer, top("en"), simple(SYMB_TYPE_ENUM, list({t.num(0), t.num(1), t.num(2)})));
  for (const char* n : {"w8", "v8"}) SymbLayer_declare_state_var(layer, top(n), simple(SYMB_TYPE_UNSIGNED_WORD, t.num(8)));
  SymbLayer_declare_state_var(layer, top("w1"), simple(SYMB_TYPE_UNSIGNED_WORD, t.num(1)));
  SymbLayer_declare_state_var(layer, top("u4"), simple(SYMB_TYPE_UNSIGNED_WORD, t.num(4)));
  SymbLayer_declare_state_var(layer, top("s4"), simple(SYMB_TYPE_SIGNED_WORD, t.num(4)));
  SymbLayer_declare_state_var(layer, top("s3"), simple(SYMB_TYPE_SIGNED_WORD, t.num(3)));
  for (const char* n : {"arr", "arr2"}) {
    SymbLayer_declare_state_var(layer, top(n), SymbType_create_array(simple(SYMB_TYPE_BOOLEAN), 0, 3));
  }
  SymbLayer_declare_state_var(layer, top("arr5"), SymbType_create_array(simple(SYMB_TYPE_BOOLEAN), 0, 4));
  // The body pairs the address width with the element type, here 4 and an unsigned word of 8 bits.
  SymbLayer_declare_state_var(
      layer, top("wa"),
      simple(SYMB_TYPE_WORDARRAY, NodeMgr_cons(t.nodes(), t.num(4), (node_ptr)SymbTablePkg_unsigned_word_type(t.env, 8))));
  SymbLayer_declare_state_var(layer, top("ia"),
                              simple(SYMB_TYPE_INTARRAY, NodeMgr_cons(t.nodes(), (node_ptr)SymbTablePkg_integer_type(t.env), nullptr)));
  SymbLayer_declare_input_var(layer, top("in1"), simple(SYMB_TYPE_BOOLEAN));
  SymbLayer_declare_frozen_var(layer, top("fz"), simple(SYMB_TYPE_INTEGER));
  // Defines get a null context and an unparsed-for-type body, so parse must already work here.
  SymbLayer_declare_define(layer, top("d"), nullptr, parse("i + 1"));
  SymbLayer_declare_define(layer, top("db"), nullptr, parse("b & b2"));
  // Takes any output left by the setup, so that messages() reports what the test itself causes.
  t.take_err();
}

TcFixture::~TcFixture()
{
  // Undoes the constructor in reverse order; the environment t is a member and outlives this body.
  SymbTable_destroy(st);
  Parser_Quit(t.env);
}

node_ptr TcFixture::parse(const std::string& text, const char* kind)
{
  node_ptr tree = nullptr;
  // The reader expects a whole command, so "i + 1" with the default kind becomes "NEXTWFF i + 1 ;"
  // and a newline.
  const std::string item = std::string(kind) + " " + text + " ;\n";
  const char* argv[] = {"cmd"};
  int res = -1;
  tarvo_yylineno = 1;  // every expression on line 1
  // Three outcomes count as failure: a raised error, a nonzero result and a missing tree. The test
  // is marked failed but goes on, so callers may receive null.
  if (t.fails([&] { res = Parser_ReadCmdFromString(t.env, 1, argv, item.c_str(), "", &tree); }) || res != 0 ||
      tree == nullptr) {
    ADD_FAILURE() << "cannot read " << text << ": " << t.take_err();
    return nullptr;
  }
  node_ptr e = car(tree);
  // Strips only an empty context: CONTEXT(null, e) yields e, while an expression with a real
  // context keeps its wrapper.
  return node_get_type(e) == CONTEXT && car(e) == nullptr ? cdr(e) : e;
}

std::string TcFixture::show(SymbType_ptr type) const
{
  if (type == nullptr) return "<null>";
  char* s = SymbType_sprint(type, (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER));
  std::string r = s;
  // The printed string belongs to the caller, so it is copied before being freed.
  free(s);
  return r;
}

std::string TcFixture::type_of(node_ptr expr, node_ptr context)
{
  return show(TypeChecker_get_expression_type(tc, expr, context));
}

std::string TcFixture::text(node_ptr n) const
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER), n);
  // A null result becomes an empty string; free accepts null.
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

void TcFixture::set_bool(const char* option, bool value)
{
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), option, value);
}

node_ptr TcFixture::list(std::initializer_list<node_ptr> elems) const
{
  node_ptr l = nullptr;
  // Consing from the back keeps the given order: {a, bb} first makes (bb), then (a, bb). An empty
  // list gives null.
  for (auto it = std::rbegin(elems); it != std::rend(elems); ++it) l = NodeMgr_cons(t.nodes(), *it, l);
  return l;
}

std::string TcFixture::messages()
{
  const std::string err = t.take_err();
  std::string r = std::regex_replace(err, std::regex("\nTYPE ERROR file stdin(: line [0-9]+)? : "), "E: ");
  return std::regex_replace(r, std::regex("\nTYPE WARNING file stdin(: line [0-9]+)? : "), "W: ");
}
