// Name resolution in module contexts: defined, undefined and ambiguous
// names with their flags, resolved names and messages.
#include <cstdlib>
#include <string>

#include "symb_fixture.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"

namespace {

// Looks names up in a symbol table and compares the resolved name, the kind flags and the error
// text with expected values. The constructor declares the names of module m and a top-level y in a
// single bottom layer, so the tests share one small model and add to it only what they need. A
// lookup hands back a ResolveSymbol_ptr, which the ResolveSymbol_ functions then question, while a
// malformed name raises an error that t.fails reports.
struct ResolveTest : SymbFixture {
  ResolveTest() {
    m = top("m");
    l = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
    SymbLayer_declare_state_var(l, in(m, "x"), boolean());
    SymbLayer_declare_state_var(l, in(m, "on"), boolean());
    // The bare constant "on" stands beside the variable m.on declared above. Looked up from m both
    // match, which gives the ambiguous case; looked up from "other" the constant alone matches.
    SymbLayer_declare_constant(l, t.atom("on"));
    SymbLayer_declare_constant(l, t.num(3));
    SymbLayer_declare_define(l, in(m, "d"), m, t.atom("x"));
    SymbLayer_declare_variable_array(l, in(m, "a"), SymbType_create_array(boolean(), -1, 1));
    // The array type runs from -1 to 1, but its elements are declared one by one and this is the
    // sole one, so a[-1] resolves to a variable while a[0] and a[1] have no declaration.
    SymbLayer_declare_state_var(l, elem(in(m, "a"), -1), boolean());
    SymbLayer_declare_state_var(l, top("y"), boolean());
    SymbLayer_declare_state_var(l, in(m, "w"), uword(8));
  }
  std::string message(ResolveSymbol_ptr r) {
    char* s = ResolveSymbol_get_error_message(r, (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER));
    std::string out = s != nullptr ? s : "<none>";
    // The message is copied into a std::string first because the caller has to free the C string.
    // A null message means no error, and free accepts null.
    free(s);
    return out;
  }
  node_ptr m = nullptr;
  SymbLayer_ptr l = nullptr;
};

TEST_F(ResolveTest, NamesInAModuleContext) {
  // Each kind is a bit of its own so that a row can expect several at once: the ambiguous row
  // holds VAR | CONST | AMBIG, that is 1 + 8 + 64 = 73.
  enum Flag { VAR = 1, DEF = 2, ARR = 4, CONST = 8, PARAM = 16, UNDEF = 32, AMBIG = 64 };
  struct Case {
    const char* what;
    node_ptr name;
    // Null when the name carries its own context, as in m.x or a CONTEXT node.
    node_ptr ctx;
    std::string resolved;
    int flags;
    std::string message;
  } cases[] = {
      {"variable", t.atom("x"), m, "m.x", VAR, "<none>"},
      {"define", t.atom("d"), m, "m.d", DEF, "<none>"},
      {"self", op(DOT, t.find(SELF), t.atom("x")), m, "m.x", VAR, "<none>"},
      {"absolute", op(DOT, nullptr, t.atom("y")), m, "y", VAR, "<none>"},
      {"qualified", op(DOT, t.atom("m"), t.atom("x")), nullptr, "m.x", VAR, "<none>"},
      {"context node", op(CONTEXT, m, t.atom("x")), nullptr, "m.x", VAR, "<none>"},
      {"negative index", op(ARRAY, t.atom("a"), op(UMINUS, t.num(1))), m, "m.a[-1]", VAR, "<none>"},
      {"variable array", t.atom("a"), m, "m.a", ARR, "<none>"},
      {"constant by short name", t.atom("on"), top("other"), "on", CONST, "<none>"},
      {"number constant", t.num(3), m, "3", CONST, "<none>"},
      {"plain number", t.num(4), m, "4", UNDEF, "\"4\" undefined"},
      {"undefined", t.atom("zz"), m, "m.zz", UNDEF, "\"m.zz\" undefined"},
      {"ambiguous", t.atom("on"), m, "on", VAR | CONST | AMBIG, "Symbol \"on\" is ambiguous in \"m\""},
  };
  for (const Case& c : cases) {
    ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, c.name, c.ctx);
    // Adds the row's label to a failure message. The EXPECT checks do not stop the loop, so one
    // run reports on all rows.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text(ResolveSymbol_get_resolved_name(r)), c.resolved);
    EXPECT_EQ(ResolveSymbol_is_var(r), (c.flags & VAR) != 0);
    EXPECT_EQ(ResolveSymbol_is_define(r), (c.flags & DEF) != 0);
    EXPECT_EQ(ResolveSymbol_is_array(r), (c.flags & ARR) != 0);
    EXPECT_EQ(ResolveSymbol_is_constant(r), (c.flags & CONST) != 0);
    EXPECT_EQ(ResolveSymbol_is_undefined(r), (c.flags & UNDEF) != 0);
    EXPECT_EQ(ResolveSymbol_is_ambiguous(r), (c.flags & AMBIG) != 0);
    EXPECT_EQ(ResolveSymbol_is_error(r), (c.flags & (UNDEF | AMBIG)) != 0);
    // Defined is the opposite of undefined alone, not of error: the ambiguous "on" counts as
    // defined and as an error.
    EXPECT_EQ(ResolveSymbol_is_defined(r), (c.flags & UNDEF) == 0);
    EXPECT_EQ(message(r), c.message);
  }
  // A bit of a word resolves its word; the bit itself is not declared.
  ResolveSymbol_ptr bit = SymbTable_resolve_symbol(st, op(BIT, t.atom("w"), NODE_FROM_INT(3)), m);
  // This compares node pointers, so the resolver must return the very node that op builds for the
  // same operands. The index 3 is kept and only w gains its module.
  EXPECT_EQ(ResolveSymbol_get_resolved_name(bit), op(BIT, in(m, "w"), NODE_FROM_INT(3)));
  // The number constant is a constant by its qualified name.
  ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, t.num(3), m);
  EXPECT_TRUE(ResolveSymbol_is_constant(r));
  EXPECT_EQ(ResolveSymbol_get_resolved_name(r), t.num(3));
}

TEST_F(ResolveTest, AnExpressionIsUndefinedWithANullName) {
  ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, op(PLUS, t.atom("x"), t.num(1)), m);
  EXPECT_EQ(ResolveSymbol_get_resolved_name(r), nullptr);
  EXPECT_TRUE(ResolveSymbol_is_undefined(r));
  EXPECT_FALSE(ResolveSymbol_is_var(r));
  // The searched text is 11 characters long, a quote, a space and "undefined", so finding it at
  // size minus 11 shows that the message ends with it. The printed expression before it is left
  // unchecked.
  EXPECT_EQ(message(r).find("\" undefined"), message(r).size() - 11);
  // Raised as a user error, it unwinds with the message.
  EXPECT_TRUE(t.fails([&] { ResolveSymbol_throw_error(r, t.env); }));
  EXPECT_NE(t.take_err().find("undefined"), std::string::npos);
}

TEST_F(ResolveTest, MalformedNamesRaiseUserErrors) {
  // Saved before the two failing calls, so the comparison at the end covers both unwinds.
  const int line = tarvo_yylineno;
  // The left side of the dot is the sum 1 + 2, which cannot name an instance, so resolution raises
  // an error instead of returning an undefined symbol.
  EXPECT_TRUE(t.fails([&] { SymbTable_resolve_symbol(st, op(DOT, op(PLUS, t.num(1), t.num(2)), t.atom("x")), m); }));
  EXPECT_NE(t.take_err().find("error in name resolution, operator = ."), std::string::npos);
  EXPECT_TRUE(t.fails([&] { SymbTable_resolve_symbol(st, op(BIT, op(PLUS, t.num(1), t.num(2)), NODE_FROM_INT(0)), m); }));
  EXPECT_NE(t.take_err().find("error in name resolution, operator bit"), std::string::npos);
  EXPECT_EQ(tarvo_yylineno, line);  // restored after the unwind
}

TEST_F(ResolveTest, ParametersAreFollowedToTheOutermostInstance) {
  // main.v is a variable; main.sub has formal p := v (in main); main.sub.inner
  // has formal q := p (in main.sub). Resolving q.bit-free names in the
  // innermost instance reaches main.v's elements.
  node_ptr main = top("main");
  node_ptr sub = in(main, "sub");
  node_ptr inner = in(sub, "inner");
  SymbLayer_declare_variable_array(l, in(main, "v"), SymbType_create_array(boolean(), 0, 1));
  SymbLayer_declare_state_var(l, elem(in(main, "v"), 0), boolean());
  SymbLayer_declare_state_var(l, in(main, "s"), boolean());
  // The third argument is the context in which the actual is read: main.sub.p stands for v as seen
  // from main, not from main.sub.
  SymbLayer_declare_parameter(l, in(sub, "p"), main, t.atom("v"));
  SymbLayer_declare_parameter(l, in(inner, "q"), sub, t.atom("p"));
  SymbLayer_declare_parameter(l, in(inner, "r"), sub, t.atom("p"));
  // Traced outwards: q in main.sub.inner is p in main.sub, which is v in main, so q[0] ends at the
  // declared variable main.v[0].
  ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, op(ARRAY, t.atom("q"), t.num(0)), inner);
  EXPECT_EQ(ResolveSymbol_get_resolved_name(r), elem(in(main, "v"), 0));
  EXPECT_TRUE(ResolveSymbol_is_var(r));
  // A bare formal resolves to itself, as a parameter.
  r = SymbTable_resolve_symbol(st, t.atom("q"), inner);
  EXPECT_TRUE(ResolveSymbol_is_parameter(r));
  EXPECT_EQ(ResolveSymbol_get_resolved_name(r), in(inner, "q"));
  // Flattening replaces it by the actual the chain leads to.
  EXPECT_EQ(SymbTable_get_flatten_actual_parameter(st, in(inner, "q")), op(CONTEXT, sub, t.atom("p")));
}

}  // namespace
