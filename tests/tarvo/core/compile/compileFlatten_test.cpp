// Flattening of whole models: names, parameters, instances, processes,
// every section kind, and the refused models with their messages.
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "tarvo/core/node/function_printer.h"
#include "flatten_fixture.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/compile/flattening/FlattenerCore.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prob.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/Olist.h"

namespace {

using Flatten = FlattenFixture;

TEST_F(Flatten, NestedInstancesWithParameters)
{
  ASSERT_EQ(load(R"(
MODULE counter(inc, limit)
VAR c : 0..7;
DEFINE full := c = limit;
ASSIGN
  init(c) := 0;
  next(c) := full ? 0 : c + inc;
MODULE pair(step)
VAR lo : counter(step, 3); hi : counter(step + 1, 5);
MODULE main
VAR x : boolean; p : pair(1);
DEFINE both := p.lo.full & p.hi.full;
ASSIGN next(x) := !x;
INIT x
TRANS next(x) != x | both
INVARSPEC !both
)"), 0) << errors;
  EXPECT_EQ(assign("next", "p.lo.c"), "(p.lo.full ? 0 : p.lo.c + 1)");
  EXPECT_EQ(assign("next", "p.hi.c"), "(p.hi.full ? 0 : p.hi.c + (1 + 1))");
  EXPECT_EQ(assign("init", "p.lo.c"), "0");
  EXPECT_EQ(names(FlatHierarchy_get_vars(fh())), "{p.hi.c, p.lo.c, x}");
  EXPECT_EQ(text(SymbTable_get_define_body(st(), var("p.hi.full"))), "c = limit");
  EXPECT_EQ(text(Compile_FlattenSexpExpandDefine(st(), var("both"), nullptr)), "(p.lo.c = 3 & p.hi.c = 5)");
  EXPECT_EQ(constraints("next", "x"), "(next(x) != x | both)");
  EXPECT_EQ(constraints("next", "p.lo.c"), "(next(x) != x | both)");
  EXPECT_NE(FlatHierarchy_get_invarspec(fh()), nullptr);
  EXPECT_EQ(cmp_struct_get_flatten_hrc(cmps), 1);
}

TEST_F(Flatten, RefusedModelsLeaveNoModel)
{
  struct Case {
    const char* name;
    const char* model;
    const char* message;
  } cases[] = {
      {"self instance", "MODULE m\nVAR x : m;\nMODULE main\nVAR a : m;\n", "module \"m\" is recursively defined"},
      {"mutual instances", "MODULE m\nVAR y : n;\nMODULE n\nVAR z : m;\nMODULE main\nVAR a : m;\n",
       "module \"m\" is recursively defined"},
      {"undefined module", "MODULE main\nVAR a : nosuch;\n", "\"nosuch\" undefined"},
      {"too few actuals", "MODULE m(a, b)\nMODULE main\nVAR i : m(1);\n", "too few actual parameters"},
      {"too many actuals", "MODULE m(a)\nMODULE main\nVAR i : m(1, 2);\n", "too many actual parameters"},
      {"main with formals", "MODULE main(a)\nVAR x : boolean;\n", "module 'main' cannot have formal parameters"},
      {"self-dependent define", "MODULE main\nVAR x : 0..3;\nDEFINE d := d + 1;\nINVAR x = d\n",
       "recursively defined: d"},
      {"two defines in a loop", "MODULE main\nVAR x : 0..3;\nDEFINE a := b; b := a;\nINVAR x = a\n",
       "recursively defined: "},
      {"instance then variable", "MODULE m\nMODULE main\nVAR a : m;\nVAR a : boolean;\n",
       "multiple declaration of identifier: a"},
      {"same property name", "MODULE main\nVAR x : boolean;\nINVARSPEC NAME p := x\nINVARSPEC NAME p := !x\n",
       "multiple declaration of identifier: p"},
      {"double next assignment", "MODULE main\nVAR x : boolean;\nASSIGN next(x) := x; next(x) := !x;\n",
       "variable is assigned more than once: x"},
      {"empty range", "MODULE main\nVAR x : 3..1;\n", "empty range type 3..1 for x"},
      // Ranges and arrays too wide to encode are refused before they are
      // expanded, at the line of their declaration.
      {"range too wide", "MODULE main\nVAR x : 0..2000000000;\n",
       "line 2: range type 0..2000000000 for x is too wide to encode: it has more than 4194304 values"},
      {"range one value too wide", "MODULE main\nVAR x : -1..4194303;\n", "range type -1..4194303 for x is too wide"},
      {"widest range", "MODULE main\nVAR x : -2147483647..2147483647;\n", "range type -2147483647..2147483647"},
      {"array too wide", "MODULE main\nVAR\n  a : array 0..200000000 of boolean;\n",
       "line 3: array index range 0..200000000 for a is too wide to encode: it has more than 4194304 elements"},
      {"urgent when untimed", "MODULE main\nVAR x : boolean;\nURGENT x\n", "URGENT is not allowed in untimed models"},
      {"write over a scalar", "MODULE main\nVAR x : boolean; u : unsigned word[1];\nINVAR READ(WRITE(x, u, TRUE), u)\n",
       "line 3: Unexpected array type"},
      {"variable index into a scalar", "MODULE main\nVAR x : boolean; i : 0..1;\nINVAR x[i]\n",
       "line 3: left hand side of index sub-scripting is not an array"},
      {"constarray of a define", "MODULE main\nVAR x : boolean;\nDEFINE d := x;\nINVAR CONSTARRAY(typeof(d), TRUE)[0]\n",
       "line 4: Error is neither a variable nor an array: d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load(c.model), 1) << c.name;
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.name << ": " << errors;
    EXPECT_FALSE(SymbTable_has_layer(st(), "model")) << c.name;
    EXPECT_EQ(cmp_struct_get_read_model(cmps), 0) << c.name;
  }
  // The environment goes on: a good model loads after the failures.
  EXPECT_EQ(load("MODULE main\nVAR x : boolean;\nASSIGN init(x) := TRUE;\n"), 0) << errors;
  EXPECT_EQ(assign("init", "x"), "TRUE");
}

// A failed instantiation runs the installed system reset, once; a model
// that loads does not.
int resets_run = 0;
TEST_F(Flatten, FailedInstantiationResetsTheSystem)
{
  resets_run = 0;
  CompileFlatten_set_system_reset([](TarvoEnv_ptr) { ++resets_run; });
  EXPECT_EQ(load("MODULE main\nVAR a : nosuch;\n"), 1);
  EXPECT_EQ(resets_run, 1);
  EXPECT_EQ(load("MODULE main\nVAR x : boolean;\n"), 0) << errors;
  EXPECT_EQ(resets_run, 1);
  CompileFlatten_set_system_reset(nullptr);
}

// The parameters of an instance's HRC node, paired in declaration order
// (the parsed lists hold them last first), and the count mismatches.
TEST_F(Flatten, InstanceParametersOfTheHierarchyNode)
{
  auto list = [&](std::initializer_list<node_ptr> in_order) {
    node_ptr l = nullptr;
    for (node_ptr e : in_order) l = NodeMgr_cons(t.nodes(), e, l);
    return l;
  };
  auto pairs = [&](Oiter it) {
    std::string out;
    for (; !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr p = (node_ptr)Oiter_element(it);
      out += text(car(p)) + (cdr(p) == nullptr ? ";" : ":?;");
    }
    return out;
  };
  HrcNode_ptr hrc = HrcNode_create(t.env);
  compile_make_params_hrc(t.env, t.atom("i"), list({t.num(1), t.atom("x")}), list({t.atom("a"), t.atom("b")}), hrc);
  EXPECT_EQ(pairs(HrcNode_get_formal_parameters_iter(hrc)), "a;b;");
  EXPECT_EQ(pairs(HrcNode_get_actual_parameters_iter(hrc)), "1;x;");

  struct Case {
    node_ptr instance, actuals, formals;
    const char* message;
  } cases[] = {
      {nullptr, nullptr, list({t.atom("a")}), "module 'main' cannot have formal parameters"},
      {t.atom("i"), list({t.num(1)}), list({t.atom("a"), t.atom("b")}), "While creating instance i"},
      {t.atom("i"), list({t.num(1)}), list({t.atom("a"), t.atom("b")}), "too few actual parameters"},
      {t.atom("i"), list({t.num(1), t.num(2)}), list({t.atom("a")}), "too many actual parameters"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(t.fails([&] { compile_make_params_hrc(t.env, c.instance, c.actuals, c.formals, hrc); }))
        << c.message;
    const std::string err = t.take_err();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  HrcNode_destroy(hrc);
}

TEST_F(Flatten, EverySectionKind)
{
  ASSERT_EQ(load(R"(
MODULE base
VAR shared : boolean;
MODULE sub(limit)
VAR y : 0..5;
ASSIGN next(y) := y < limit ? y + 1 : 0;
JUSTICE y = 0
COMPASSION (y = 1, y = 2)
CTLSPEC NAME reach := EF y = limit
MODULE main
ISA base
CONSTANTS idle;
VAR x : 0..5; s : sub(3);
IVAR go : boolean;
FROZENVAR k : 1..2;
FUN f : integer -> boolean;

INIT x = 0
INVAR x <= 5
TRANS go -> next(x) = x
PRED <low> := x < 2;
MIRROR x
COMPUTE MIN [x = 0, x = 3]
LTLSPEC NAME live := G F s.y = 0
INVARSPEC x < 6
)"), 0) << errors;
  EXPECT_NE(t.take_out().find("COMPASSION declarations"), std::string::npos);
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st(), var("shared")));
  EXPECT_TRUE(SymbTable_is_symbol_function(st(), var("f")));
  EXPECT_TRUE(SymbTable_is_symbol_frozen_var(st(), var("k")));
  EXPECT_TRUE(SymbTable_is_symbol_input_var(st(), var("go")));
  EXPECT_TRUE(SymbTable_is_symbol_constant(st(), t.atom("idle")));
  EXPECT_EQ(text(car(FlatHierarchy_get_justice(fh()))), "s.y = 0");
  EXPECT_EQ(text(car(car(FlatHierarchy_get_compassion(fh())))), "s.y = 1");
  EXPECT_EQ(text(cdr(car(FlatHierarchy_get_spec(fh())))), "s.reach");
  EXPECT_EQ(text(cdr(car(FlatHierarchy_get_ltlspec(fh())))), "live");
  EXPECT_NE(FlatHierarchy_get_compute(fh()), nullptr);
  EXPECT_NE(FlatHierarchy_get_invarspec(fh()), nullptr);
  EXPECT_EQ(text(car(car(FlatHierarchy_get_preds(fh())))), "low := x < 2");
  EXPECT_EQ(text(car(car(FlatHierarchy_get_mirrors(fh())))), "x");
  EXPECT_EQ(assign("next", "s.y"), "(s.y < 3 ? s.y + 1 : 0)");
}

TEST_F(Flatten, ParametersArePassedByName)
{
  ASSERT_EQ(load(R"(
MODULE m(e)
VAR x : 0..9;
ASSIGN next(x) := e;
MODULE main
VAR x : 0..9; i : m(x + 1);
)"), 0) << errors;
  // x + 1 is read in the caller's context, not in the instance's.
  EXPECT_EQ(assign("next", "i.x"), "x + 1");
}

TEST_F(Flatten, ProcessesChainTheirAssignments)
{
  ASSERT_EQ(load(R"(
MODULE p(v, val)
ASSIGN next(v) := val;
MODULE main
VAR x : 0..3; a : process p(x, 1); b : process p(x, 2);
)"), 0) << errors;
  EXPECT_NE(errors.find("Processes are still supported, but deprecated"), std::string::npos);
  EXPECT_EQ(assign("next", "x"), "case b.running : 2; a.running : 1; TRUE : x; esac");
  EXPECT_TRUE(SymbTable_is_symbol_input_var(st(), var("_process_selector_")));
  EXPECT_EQ(text(SymbTable_get_define_body(st(), var("a.running"))), "_process_selector_ = a");
  EXPECT_EQ(text(SymbTable_get_define_body(st(), var("running"))), "_process_selector_ = main");
}

TEST_F(Flatten, OperationalSymbolsAreReserved)
{
  EXPECT_EQ(load("MODULE p\nVAR y : boolean;\nMODULE main\nVAR running : boolean; q : process p;\n"), 1);
  EXPECT_NE(errors.find("operational symbol \"running\" is redefined by a user"), std::string::npos) << errors;
  TearDownModel();
  EXPECT_EQ(load("MODULE p\nVAR y : boolean;\nMODULE main\nVAR _process_selector_ : boolean; q : process p;\n"), 1);
  EXPECT_NE(errors.find("operational symbol \"_process_selector_\" is redefined by a user"), std::string::npos) << errors;
  // Without processes the names are free.
  TearDownModel();
  ASSERT_EQ(load("MODULE main\nVAR _process_selector_ : boolean; running : boolean;\n"), 0) << errors;
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st(), var("_process_selector_")));
}

// With the syntactic checks off, a model with next in INIT (through a
// define), an ill-typed
// invariant and an input variable assigned loads, with the warning on the
// output stream.
TEST_F(Flatten, SyntacticChecksCanBeSkipped)
{
  const char* model =
      "MODULE main\nVAR x : boolean;\nIVAR i : boolean;\nDEFINE d := next(x);\nINIT d\nINVAR x + 1\nASSIGN next(i) := x;\n";
  EXPECT_EQ(load(model), 1);
  t.take_out();
  TearDownModel();
  opt_disable_syntactic_checks(OptsHandler_of(t.env));
  EXPECT_EQ(load(model), 0) << errors << t.take_out();
  opt_enable_syntactic_checks(OptsHandler_of(t.env));
  EXPECT_NE(t.take_out().find("WARNING *** Input model well-formance check skipped ***\n"), std::string::npos);
}

TEST_F(Flatten, ArraysConstantsAndSingleValues)
{
  ASSERT_EQ(load(R"(
MODULE sub
VAR one : {ready};
MODULE main
CONSTANTS ready, busy;
CONSTANTS ready;
VAR a : array 2..4 of boolean; s : {ready, busy}; one : {ready}; i : 2..4; m : sub;
DEFINE pick := a[i]; first := a[2]; ad := [1, 2, 3];
ASSIGN next(a[2]) := a[3];
)"), 0) << errors;
  EXPECT_NE(errors.find("WARNING: single-value variable 'one' has been stored as a constant"), std::string::npos);
  EXPECT_TRUE(SymbTable_is_symbol_define(st(), var("one")));
  EXPECT_TRUE(SymbTable_is_symbol_define(st(), var("m.one")));
  // The warning names the variable as it is declared, not by its flat name.
  EXPECT_EQ(errors.find("'m.one'"), std::string::npos) << errors;
  EXPECT_TRUE(SymbTable_is_symbol_variable_array(st(), var("a")));
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st(), t.find(ARRAY, var("a"), t.num(3))));
  EXPECT_TRUE(SymbTable_is_symbol_constant(st(), t.num(4)));
  EXPECT_EQ(names(FlatHierarchy_get_vars(fh())), "{a[2], a[3], a[4], i, s}");
  EXPECT_EQ(text(Compile_FlattenSexpExpandDefine(st(), var("first"), nullptr)), "a[2]");
  EXPECT_EQ(text(Compile_FlattenSexpExpandDefine(st(), var("pick"), nullptr)),
            "(i = 2 ? a[2] : (i = 3 ? a[3] : (i = 4 ? a[4] : FAILURE(\"array access out of bounds\", line 8)) ) )");
  EXPECT_EQ(text(Compile_FlattenSexpExpandDefine(st(), t.find(ARRAY, var("ad"), t.num(1)), nullptr)), "2");
  // An element reached through a computed constant index goes through the
  // definition step expanding, also in plain flattening; written directly it
  // stays a name there.
  EXPECT_EQ(text(Compile_FlattenSexp(st(), parse_expr("ad[0 + 1]"), nullptr)), "2");
  EXPECT_EQ(text(Compile_FlattenSexp(st(), t.find(ARRAY, var("ad"), t.num(1)), nullptr)), "ad[1]");
  // A variable index into an array define: each element is flattened too.
  EXPECT_EQ(text(Compile_FlattenSexpExpandDefine(st(), parse_expr("ad[i - 2]"), nullptr)),
            "(i - 2 = 0 ? 1 : (i - 2 = 1 ? 2 : (i - 2 = 2 ? 3 : FAILURE(\"array access out of bounds\", line 1)) ) )");
  EXPECT_EQ(text(FlatHierarchy_lookup_assign(fh(), t.find(NEXT, t.find(ARRAY, var("a"), t.num(2))))), "a[3]");
  // An index that evaluates to a constant names the element, or is refused
  // when out of range, like a written constant.
  EXPECT_EQ(text(Compile_FlattenSexp(st(), parse_expr("a[1 + 2]"), nullptr)), "a[3]");
  for (const char* e : {"a[5]", "a[2 + 3]"}) {
    EXPECT_TRUE(t.fails([&] { Compile_FlattenSexp(st(), parse_expr(e), nullptr); })) << e;
    EXPECT_NE(t.take_err().find("array index has value 5 which is outside of allowed range [2, 4]"), std::string::npos)
        << e;
  }
}

TEST_F(Flatten, WholeArraysElementByElement)
{
  ASSERT_EQ(load(R"(
MODULE main
VAR a : array 0..1 of boolean; b : array 0..1 of boolean; c : boolean; i : 0..1;
ASSIGN next(a) := b;
)"), 0) << errors;
  EXPECT_EQ(text(FlatHierarchy_lookup_assign(fh(), t.find(NEXT, t.find(ARRAY, var("a"), t.num(1))))), "b[1]");
  struct Case {
    const char* expr;
    const char* flat;
  } cases[] = {
      {"a = b", "(a[0] = b[0] & a[1] = b[1])"},
      {"a != next(b)", "(a[0] != next(b[0]) | a[1] != next(b[1]))"},
      {"(c ? a : b)[1]", "(c ? a[1] : b[1])"},
      {"next(a) = (c ? b : a)", "(next(a[0]) = (c ? b[0] : a[0]) & next(a[1]) = (c ? b[1] : a[1]) )"},
      {"a[0ud1_1]", "a[1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(Compile_FlattenSexp(st(), parse_expr(c.expr), nullptr)), c.flat) << c.expr;
  TearDownModel();
  ASSERT_EQ(load("MODULE main\nVAR a : array 0..1 of boolean;\nDEFINE d := next(a); e := a;\n"), 0) << errors;
  EXPECT_EQ(text(Compile_FlattenSexp(st(), parse_expr("e[1]"), nullptr)), "a[1]");
  EXPECT_EQ(text(Compile_FlattenSexp(st(), parse_expr("d[1]"), nullptr)), "next(a[1])");
  TearDownModel();
  // Arrays of ranges, the same array on both sides, and a define of a whole
  // comparison.
  ASSERT_EQ(load("MODULE main\nVAR a : array 0..1 of 0..3; k : array 0..1 of 0..3;\nDEFINE e := (a = k);\n"), 0)
      << errors;
  EXPECT_EQ(text(Compile_FlattenSexp(st(), parse_expr("a = k"), nullptr)), "(a[0] = k[0] & a[1] = k[1])");
  EXPECT_EQ(text(Compile_FlattenSexp(st(), parse_expr("a = a"), nullptr)), "(a[0] = a[0] & a[1] = a[1])");
  EXPECT_EQ(text(Compile_FlattenSexpExpandDefine(st(), parse_expr("e"), nullptr)), "(a[0] = k[0] & a[1] = k[1])");
  TearDownModel();
  // Arrays of arrays: the elements, arrays themselves, are taken apart too.
  ASSERT_EQ(load("MODULE main\nVAR m : array 0..1 of array 1..2 of boolean; k : array 0..1 of array 1..2 of boolean;\n"
                 "ASSIGN next(m) := k;\n"), 0) << errors;
  EXPECT_EQ(text(Compile_FlattenSexp(st(), parse_expr("m != next(k)"), nullptr)),
            "((m[0][1] != next(k[0][1]) | m[0][2] != next(k[0][2])) | (m[1][1] != next(k[1][1]) | m[1][2] != next(k[1][2])))");
  EXPECT_EQ(text(FlatHierarchy_lookup_assign(fh(), t.find(NEXT, t.find(ARRAY, t.find(ARRAY, var("m"), t.num(1)), t.num(2))))),
            "k[1][2]");
  TearDownModel();
  ASSERT_EQ(load("MODULE main\nVAR a : array 0..1 of boolean;\nDEFINE d := next(a); e := a;\n"), 0) << errors;
  EXPECT_TRUE(t.fails([&] { Compile_FlattenSexp(st(), parse_expr("next(d)[0]"), nullptr); }));
  EXPECT_NE(t.take_err().find("Nested next operator."), std::string::npos);
  node_ptr ebf = t.find(EBF, parse_expr("a[0]"), t.find(TWODOTS, t.num(3), t.num(1)));
  EXPECT_TRUE(t.fails([&] { Compile_FlattenSexp(st(), ebf, nullptr); }));
  EXPECT_NE(t.take_err().find("Invalid subrange: "), std::string::npos);
}

// Word indices compare with word constants over the values the word can
// take; READ, WRITE and CONSTARRAY over arrays come apart element by
// element: a write makes element k (i != k ? old : v), a read of a written
// or constant array with a variable index is a chain over its elements.
// Over integer-indexed and word arrays the nodes stay.
TEST_F(Flatten, ArrayValuesOfReadWriteAndConstArray)
{
  ASSERT_EQ(load(R"(
MODULE main
VAR a : array 0..3 of boolean; b : array 0..3 of boolean; u : unsigned word[1]; s : signed word[1];
    e : array -1..1 of boolean; x : boolean; m : array integer of boolean; w : array word[1] of boolean;
    n : integer;
DEFINE c := CONSTARRAY(typeof(a), FALSE); d := WRITE(a, 0ud1_1, TRUE); al := a; f := WRITE(next(a), u, n > 0);
ASSIGN next(b) := WRITE(a, u, TRUE);
)"), 0) << errors;
  struct Case {
    const char* expr;
    const char* flat;  // "line ?": any line (an expression parsed alone)
  } cases[] = {
      {"a[u]", "(u = 0ud1_0 ? a[0] : (u = 0ud1_1 ? a[1] : FAILURE(\"array access out of bounds\", line 1)) )"},
      {"e[s]", "(s = -0sd1_1 ? e[-1] : (s = 0sd1_0 ? e[0] : FAILURE(\"array access out of bounds\", line 1)) )"},
      {"READ(a, u)", "(u = 0ud1_0 ? a[0] : (u = 0ud1_1 ? a[1] : FAILURE(\"array access out of bounds\", line 2)) )"},
      {"READ(next(a), 0ud1_1)", "next(a[1])"},
      {"READ(d, u)", "(u = 0ud1_0 ? a[0] : (u = 0ud1_1 ? TRUE : FAILURE(\"array access out of bounds\", line ?)) )"},
      {"READ(d, 0ud1_0)", "a[0]"},
      {"d[1]", "TRUE"},
      {"next(d)[0]", "next(a[0])"},
      {"c[2]", "FALSE"},
      {"READ(c, u)", "(u = 0ud1_0 ? FALSE : (u = 0ud1_1 ? FALSE : FAILURE(\"array access out of bounds\", line ?)) )"},
      {"READ(f, 0ud1_1)", "(u != 0ud1_1 ? next(a[1]) : n > 0)"},
      {"f[3]", "next(a[3])"},
      {"READ(WRITE(d, u, FALSE), 0ud1_1)", "(u != 0ud1_1 ? TRUE : FALSE)"},
      {"READ(WRITE(n > 0 ? a : b, 0ud1_0, TRUE), 0ud1_0)", "(n > 0 ? TRUE : TRUE)"},
      {"READ(WRITE(n > 0 ? a : b, 0ud1_0, TRUE), 0ud1_1)", "(n > 0 ? a[1] : b[1])"},
      {"d = a", "(a[0] = a[0] & (TRUE = a[1] & (a[2] = a[2] & a[3] = a[3])))"},
      {"c != b", "(FALSE != b[0] | (FALSE != b[1] | (FALSE != b[2] | FALSE != b[3])))"},
      // A choice between arrays takes the comparison into its branches;
      // a comparison the type checker refuses stays for it to report.
      {"(x ? a : b) = c", "(x ? (a[0] = FALSE & (a[1] = FALSE & (a[2] = FALSE & a[3] = FALSE))) : "
                          "(b[0] = FALSE & (b[1] = FALSE & (b[2] = FALSE & b[3] = FALSE))))"},
      {"a = e", "a = e"},
      // A define standing for a variable array is compared through it.
      {"al = b", "(a[0] = b[0] & (a[1] = b[1] & (a[2] = b[2] & a[3] = b[3])))"},
      // A define standing for an array is written through its body; a
      // read of no array stays, for the type checker to refuse.
      {"READ(WRITE(al, u, TRUE), 0ud1_1)", "(u != 0ud1_1 ? a[1] : TRUE)"},
      {"READ(x, u)", "READ(x, u)"},
      // Integer-indexed arrays and word arrays keep the nodes.
      {"READ(WRITE(m, n, TRUE), 3)", "READ(WRITE(m, n, TRUE), 3)"},
      {"READ(CONSTARRAY(typeof(m), FALSE), 3)", "READ(CONSTARRAY(typeof(m), FALSE), 3)"},
      {"READ(WRITE(w, u, TRUE), u)", "READ(WRITE(w, u, TRUE), u)"},
  };
  for (const Case& c : cases) {
    std::string flat = text(Compile_FlattenSexp(st(), parse_expr(c.expr), nullptr));
    const size_t any = std::string(c.flat).find("line ?");
    if (any != std::string::npos && flat.size() > any + 5) flat.replace(any + 5, flat.find(')', any) - any - 5, "?");
    EXPECT_EQ(flat, c.flat) << c.expr;
  }
  EXPECT_EQ(text(FlatHierarchy_lookup_assign(fh(), t.find(NEXT, t.find(ARRAY, var("b"), t.num(1))))),
            "(u != 0ud1_1 ? a[1] : TRUE)");
  // READ over an internal array structure (the value of a whole array):
  // its element, a chain over its elements, a write through it.
  node_ptr elems[2] = {t.find(TRUEEXP, nullptr, nullptr), var("x")};
  node_ptr whole = NodeMgr_new_node(t.nodes(), INTERNAL_ARRAY_STRUCT,
                                    NodeMgr_new_node(t.nodes(), TYPEOF, (node_ptr)SymbTablePkg_boolean_type(t.env),
                                                     t.find(TWODOTS, t.num(1), t.num(2))),
                                    (node_ptr)elems);
  node_ptr u = var("u");
  EXPECT_EQ(text(Compile_FlattenSexp(st(), t.find(WAREAD, whole, t.num(2)), nullptr)), "x");
  EXPECT_EQ(text(Compile_FlattenSexp(st(), t.find(WAREAD, t.find(NEXT, whole, nullptr), t.num(1)), nullptr)), "next(TRUE)");
  EXPECT_EQ(text(Compile_FlattenSexp(st(), t.find(WAREAD, whole, u), nullptr))
                .rfind("(u = 0ud1_1 ? TRUE : FAILURE(\"array access out of bounds\", line ", 0),
            0u);
  EXPECT_EQ(text(Compile_FlattenSexp(
                st(), t.find(WAREAD, t.find(WAWRITE, whole, t.find(WAWRITE, u, var("x"))), t.num(2)), nullptr)),
            "x");
  EXPECT_EQ(text(Compile_FlattenSexp(
                st(), t.find(WAREAD, t.find(WAWRITE, whole, t.find(WAWRITE, u, var("x"))), t.num(1)), nullptr)),
            "(u != 0ud1_1 ? TRUE : x)");
  NodeMgr_free_node(t.nodes(), car(whole));
  NodeMgr_free_node(t.nodes(), whole);
  // A constant index outside a written array's bounds is refused.
  EXPECT_TRUE(t.fails([&] { Compile_FlattenSexp(st(), parse_expr("READ(d, 4)"), nullptr); }));
  EXPECT_NE(t.take_err().find("array index has value 4 which is outside of allowed range [0, 3]"), std::string::npos);
  // A read of an array the type checker refuses ends the command with its
  // report.
  EXPECT_TRUE(t.fails([&] { Compile_FlattenSexp(st(), parse_expr("READ(x + TRUE, u)"), nullptr); }));
  EXPECT_NE(t.take_err().find("illegal operand types of \"+\" : boolean and boolean"), std::string::npos);
}

// A word array expanded into elements reads a write or a constant array
// element by element too, over the addresses of its width.
TEST_F(Flatten, ExpandedWordArraysReadWritesElementByElement)
{
  set_expand_wordarrays(OptsHandler_of(t.env));
  const int loaded = load("MODULE main\nVAR w : array word[1] of boolean; u : unsigned word[1];\n");
  ASSERT_EQ(loaded, 0) << errors;
  EXPECT_EQ(text(Compile_FlattenSexp(st(), parse_expr("READ(WRITE(w, u, TRUE), 0ud1_1)"), nullptr)),
            "(u != 0ud1_1 ? w[1] : TRUE)");
  EXPECT_EQ(text(Compile_FlattenSexp(st(), parse_expr("READ(CONSTARRAY(typeof(w), FALSE), 0ud1_0)"), nullptr)), "FALSE");
  unset_expand_wordarrays(OptsHandler_of(t.env));
}

// The environment's master flattener starts with the core walker over the
// core node types and NULL; its flatten keeps defines in mode 0 and expands
// them in mode 1, like the two entry points.
TEST_F(Flatten, MasterFlattenerHoldsTheCoreWalker)
{
  ASSERT_EQ(load("MODULE main\nVAR b : boolean; n : 0..3;\nDEFINE big := n > 1;\n"), 0) << errors;
  FlatteningPkg_init(t.env);
  node_ptr e = parse_expr("b & big");
  auto core = FLATTENER_BASE(walker_for(ENV_FLATTENER, "Flattener core", e));
  ASSERT_NE(core, nullptr);
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(t.env, ENV_FLATTENER);
  EXPECT_EQ(master_node_walker_find_walker(master, t.find(9000, nullptr, nullptr)), nullptr);
  EXPECT_EQ(text(FlattenerBase_flatten(core, st(), nullptr, e, nullptr, 0)), "(b & big)");
  EXPECT_EQ(text(FlattenerBase_flatten(core, st(), nullptr, e, nullptr, 1)), "(b & n > 1)");
  EXPECT_EQ(FlattenerBase_flatten(core, st(), nullptr, nullptr, nullptr, 0), nullptr);
  // The master's own entry points, and the definition step.
  auto flattener = (MasterCompileFlattener_ptr)master;
  EXPECT_EQ(text(MasterCompileFlattener_flatten(flattener, st(), e, nullptr)), "(b & big)");
  EXPECT_EQ(text(MasterCompileFlattener_flatten_expand_define(flattener, st(), e, nullptr)), "(b & n > 1)");
  EXPECT_EQ(text(MasterCompileFlattener_get_definition(flattener, st(), var("big"), 0)), "big");
  EXPECT_EQ(text(MasterCompileFlattener_get_definition(flattener, st(), var("big"), 1)), "n > 1");
  EXPECT_EQ(text(MasterCompileFlattener_get_definition(flattener, st(), var("b"), 1)), "b");
  EXPECT_EQ(text(Flatten_GetDefinition(st(), var("big"), false)), "big");
  EXPECT_EQ(text(Flatten_GetDefinition(st(), var("big"), true)), "n > 1");
  EXPECT_TRUE(t.fails([&] { MasterCompileFlattener_get_definition(flattener, st(), var("nosuch"), 0); }));
  EXPECT_NE(t.take_err().find("\"nosuch\" undefined"), std::string::npos);
  MasterCompileFlattener_remove_define_info(flattener, st(), var("big"));
  EXPECT_EQ(text(Compile_FlattenSexpExpandDefine(st(), var("big"), nullptr)), "n > 1");
  FlatteningPkg_quit(t.env);
  EXPECT_FALSE(TarvoEnv_has_value(t.env, ENV_FLATTENER));
}

// A node type that no flattener covers stops the flattening with the
// dispatch error.
TEST_F(Flatten, NodeTypesWithoutFlattenerAreRefused)
{
  ASSERT_EQ(load("MODULE main\nVAR b : boolean;\n"), 0) << errors;
  for (int type : {50, 9000}) {
    node_ptr e = t.find(AND, var("b"), t.find(type, var("b"), nullptr));
    EXPECT_TRUE(t.fails([&] { Compile_FlattenSexp(st(), e, nullptr); })) << type;
    const std::string err = t.take_err();
    EXPECT_EQ(err.rfind("Error: no compatible flattener found for expression:\n", 0), 0u) << err;
    EXPECT_EQ(err.find("unhandled node"), std::string::npos) << err;
  }
  // With the master flattener, the node types of other languages (here a
  // derivative and a sine) go to the walkers registered for them: with
  // none, the master refuses them, at the top or under a core operator.
  FlatteningPkg_init(t.env);
  for (node_ptr e : {t.find(7004, var("b"), nullptr), t.find(AND, var("b"), t.find(SIN_FUN, var("b"), nullptr))}) {
    EXPECT_TRUE(t.fails([&] { Compile_FlattenSexp(st(), e, nullptr); })) << node_get_type(e);
    const std::string err = t.take_err();
    EXPECT_EQ(err.rfind("Error: no compatible flattener found for expression:\n", 0), 0u) << err;
  }
  FlatteningPkg_quit(t.env);
  // Sections and declarations of the core are no expressions.
  for (int type : {TRANS, VAR}) {
    node_ptr e = t.find(AND, var("b"), t.find(type, var("b"), nullptr));
    EXPECT_TRUE(t.fails([&] { Compile_FlattenSexp(st(), e, nullptr); })) << type;
    const std::string err = t.take_err();
    EXPECT_EQ(err.rfind("flattener_core_flatten: unhandled node ", 0), 0u) << err;
    EXPECT_NE(err.find("(of type " + std::to_string(type) + ")\n"), std::string::npos) << err;
  }
}

TEST_F(Flatten, WordConstantsAndCasts)
{
  install_function_printer(t.env);  // floor is printed by the extended printers
  ASSERT_EQ(load("MODULE main\nVAR w : unsigned word[2]; b : boolean; n : 0..3; s : signed word[3]; big : unsigned word[32];\n"
                 "DEFINE nb := !b;\n"), 0) << errors;
  // Expanding flattening expands the defines among count's arguments too.
  EXPECT_EQ(text(Compile_FlattenSexpExpandDefine(st(), parse_expr("count(nb, b)"), nullptr)),
            "(b ? 1 : 0) + (!b ? 1 : 0)");
  const std::string sum = text(compile_flatten_rewrite_word_toint_cast(t.env, var("w"), SymbTable_get_var_type(st(), var("w"))));
  EXPECT_EQ(sum, "(w[0 : 0] = 0ud1_1 ? 1 : 0) + (w[1 : 1] = 0ud1_1 ? 2 : 0)");
  const std::string sgn = text(compile_flatten_rewrite_word_toint_cast(t.env, var("s"), SymbTable_get_var_type(st(), var("s"))));
  EXPECT_EQ(sgn.rfind("case s[2 : 2] = 0ud1_0 : ", 0), 0u) << sgn;
  EXPECT_EQ(compile_flatten_rewrite_word_toint_cast(t.env, var("b"), SymbTable_get_var_type(st(), var("b"))), nullptr);
  EXPECT_TRUE(t.fails([&] { compile_flatten_rewrite_word_toint_cast(t.env, var("big"), SymbTable_get_var_type(st(), var("big"))); }));
  t.take_err();
  struct Case {
    const char* expr;
    const char* flat;  // "" : refused
  } cases[] = {
      {"uwconst(15, 4)", "0ud4_15"},      {"uwconst(16, 4)", ""},
      {"swconst(-8, 4)", "-0sd4_8"},      {"swconst(8, 4)", ""},
      {"toint(TRUE)", "(TRUE ? 1 : 0)"},  {"bool(w)", ""},
      {"bool(n)", "case n = 0 : FALSE; TRUE : TRUE; esac"},
      {"count(b, n = 1)", "(n = 1 ? 1 : 0) + (b ? 1 : 0)"},
      {"sizeof(w)", "2"},
      // floor stays over an integer operand: the hybrid layer reads the
      // operand's divisions exactly, so floor(3 / 2) is not 3 / 2 there.
      {"floor(n / 2)", "floor(n / 2)"},
  };
  for (const Case& c : cases) {
    node_ptr e = parse_expr(c.expr);
    node_ptr flat = nullptr;
    const bool failed = t.fails([&] { flat = Compile_FlattenSexp(st(), e, nullptr); });
    t.take_err();
    if (*c.flat == '\0') {
      EXPECT_TRUE(failed) << c.expr;
    } else {
      EXPECT_FALSE(failed) << c.expr;
      if (!failed) {
        EXPECT_EQ(text(flat), c.flat) << c.expr;
      }
    }
  }
  // A width that is a constant but neither a number nor a word.
  for (const char* e : {"uwconst(3, TRUE)", "swconst(1, 2.5)"}) {
    EXPECT_TRUE(t.fails([&] { Compile_FlattenSexp(st(), parse_expr(e), nullptr); })) << e;
    EXPECT_NE(t.take_err().find("width specifier of swconst/uwconst operator is not an integer or word constant"),
              std::string::npos)
        << e;
  }
  EXPECT_TRUE(t.fails([&] { Compile_FlattenSexp(st(), parse_expr("uwconst(3, n)"), nullptr); }));
  EXPECT_NE(t.take_err().find("width specifier of swconst/uwconst operator is not a constant"), std::string::npos);
  // A knowledge problem written in module m: its name is qualified by m and
  // the flattened problem carries no context any more.
  node_ptr m = t.find(DOT, nullptr, t.atom("m"));
  node_ptr problem = t.find(KLTL_PROB, t.find(CONTEXT, m, t.find(EQDEF, t.atom("k"), t.find(TRUEEXP))), nullptr);
  node_ptr flat = Compile_FlattenSexp(st(), problem, nullptr);
  ASSERT_EQ(node_get_type(car(flat)), CONTEXT);
  EXPECT_EQ(car(car(flat)), nullptr);
  EXPECT_EQ(text(car(cdr(car(flat)))), "m.k");
}

TEST_F(Flatten, PropertiesGoToThePropertyDatabase)
{
  ProbPkg_init(t.env);
  auto props = (ProblemDbAccessor_ptr)TarvoEnv_get_value(t.env, ENV_PROP_DB);
  ASSERT_EQ(load("MODULE main\nVAR x : 0..3;\nINVARSPEC x < 3\nLTLSPEC G x > 0\n"), 0) << errors;
  EXPECT_EQ(ProblemDbAccessor_count_problems(props), 2);
  TearDownModel();
  ProblemDbAccessor_clean(props);
  // A property that does not type-check drops the whole model.
  EXPECT_EQ(load("MODULE main\nVAR x : 0..3;\nINVARSPEC x + 1\n"), 1);
  EXPECT_FALSE(SymbTable_has_layer(st(), "model"));
  EXPECT_EQ(ProblemDbAccessor_count_problems(props), 0);
  ProbPkg_quit(t.env);
}

TEST_F(Flatten, TimedDeclarations)
{
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  if (!OptsHandler_is_option_registered(opts, "timed_enabled")) {
    OptsHandler_register_bool_option(opts, "timed_enabled", true, true);
  }
  OptsHandler_set_bool_option_value(opts, "timed_enabled", true);
  struct Case {
    const char* decl;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"VAR c : real noncontinuous;", nullptr},
      {"VAR c : clock;", nullptr},
      {"FROZENVAR c : clock;", "clock can not be declared as FROZENVAR"},
  };
  for (const Case& c : cases) {
    const int res = load(std::string("@TIME_DOMAIN continuous\nMODULE main\n") + c.decl + "\n");
    EXPECT_EQ(res, c.message == nullptr ? 0 : 1) << c.decl << ": " << errors;
    if (c.message != nullptr) {
      EXPECT_NE(errors.find(c.message), std::string::npos) << c.decl << ": " << errors;
    } else {
      TearDownModel();
    }
  }
  OptsHandler_set_bool_option_value(opts, "timed_enabled", false);
}

TEST_F(Flatten, ModelLayerIsRegisteredWithTheTraceManager)
{
  TraceMgr_ptr traces = TraceMgr_create(t.env);
  TarvoEnv_set_value(t.env, ENV_TRACE_MGR, traces);
  EXPECT_EQ(load("MODULE main\nVAR x : boolean;\n"), 0) << errors;
  EXPECT_TRUE(TraceMgr_is_layer_registered(traces, "model"));
  TarvoEnv_remove_value(t.env, ENV_TRACE_MGR);
  TraceMgr_destroy(traces);
}

TEST_F(Flatten, FunctionApplicationsAreTyped)
{
  install_function_printer(t.env);
  const std::string decls = R"(
MODULE main
VAR x : 0..3; w : unsigned word[4]; b : boolean;
FUN f : integer * boolean -> boolean;
    g : unsigned word[4] -> integer;
    h : real -> real;
DEFINE d := )";
  struct Case {
    const char* body;
    const char* type;   // the define's type when the model loads
    const char* error;  // the message when it does not
  } cases[] = {
      {"f(x + 1, b) & g(w) > 2", "boolean", nullptr},
      {"h(x)", "real", nullptr},
      {"f(x)", nullptr, "Wrong number of parameters for function call 'f(x)'"},
      {"f(x, b, b)", nullptr, "Wrong number of parameters for function call 'f(x, b, b)'"},
      {"f(b, b)", nullptr, "Wrong type of parameters for function call 'f(b, b)'"},
      {"g(x)", nullptr, "Wrong type of parameters for function call 'g(x)'"},
      {"x(1)", nullptr, "Wrong type of parameters for function call 'x(1)'"},
      {"nosuch(1)", nullptr, "\"nosuch\" undefined"},
  };
  for (const Case& c : cases) {
    TearDownModel();
    const int res = load(decls + c.body + ";\n");
    if (c.error != nullptr) {
      EXPECT_EQ(res, 1) << c.body;
      EXPECT_NE(errors.find(c.error), std::string::npos) << c.body << ": " << errors;
      continue;
    }
    ASSERT_EQ(res, 0) << c.body << ": " << errors;
    SymbType_ptr type = TypeChecker_get_expression_type(SymbTable_get_type_checker(st()), var("d"), nullptr);
    char* shown = SymbType_sprint(type, (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER));
    EXPECT_EQ(std::string(shown), c.type) << c.body;
    free(shown);
  }
}

}  // namespace

namespace {

// The nodes the flattener and the simplifier build for an operator carry
// the operator's line, not the line of its last operand or the stale line
// of the last parse: a division by zero found later names that line.
TEST_F(Flatten, RebuiltOperatorsKeepTheirLine)
{
  ASSERT_EQ(load("MODULE main\nVAR a : 0..3;\n b : 0..3;\n"), 0) << errors;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(t.env, ENV_EXPR_MANAGER);
  struct Case {
    const char* name;
    int type;
    int operand;  // the second operand's type: an ATOM or a NUMBER
  } cases[] = {{"division", DIVIDE, ATOM}, {"remainder", MOD, ATOM}, {"division by 0", DIVIDE, NUMBER}};
  int line = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++line;
    node_ptr right = c.operand == ATOM ? var("b") : NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(0), nullptr);
    node_ptr e = NodeMgr_new_lined_node(nodes, c.type, var("a"), right, line);
    tarvo_yylineno = 40 + line;  // what a finished parse may leave
    node_ptr flat = nullptr;
    ASSERT_FALSE(t.fails([&] { flat = Compile_FlattenSexp(st(), e, nullptr); })) << errors;
    EXPECT_EQ(node_get_lineno(flat), line);
    EXPECT_EQ(tarvo_yylineno, 40 + line);
    node_ptr simple = nullptr;
    ASSERT_FALSE(t.fails([&] { simple = ExprMgr_simplify(exprs, st(), e); })) << errors;
    EXPECT_EQ(node_get_lineno(simple), line);
    EXPECT_EQ(tarvo_yylineno, 40 + line);
  }
  tarvo_yylineno = 0;
}

}  // namespace

namespace {
// A constant index into a word array or an integer-indexed array keeps the
// read (a word index stays a word); a scalar cannot be indexed.
TEST_F(Flatten, ConstantIndexIntoUnboundedArrays)
{
  ASSERT_EQ(load("MODULE main\nVAR a : array word[2] of word[4]; b : array integer of boolean; x : boolean;\n"), 0) << errors;
  struct Case { const char* expr; const char* flat; };
  const Case cases[] = {
      {"a[0ud2_1]", "READ(a, 0ud2_1)"},
      {"next(a)[0ud2_3]", "next(READ(a, 0ud2_3))"},
      {"b[3]", "READ(b, 3)"},
      {"b[0ud2_1]", "READ(b, 0ud2_1)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(Compile_FlattenSexp(st(), parse_expr(c.expr), nullptr)), c.flat) << c.expr;
  }
  EXPECT_TRUE(t.fails([&] { Compile_FlattenSexp(st(), parse_expr("x[1]"), nullptr); }));
  EXPECT_NE(t.take_err().find("left hand side of index sub-scripting is not an array"), std::string::npos);
}

// The hierarchy filled while flattening: a module's formal and actual
// parameters in declaration order, and each assignment as an ASSIGN node
// of the assigned name and its value.
TEST_F(Flatten, HierarchyKeepsParametersAndAssignments)
{
  HrcNode_ptr root = HrcNode_create(t.env);
  TarvoEnv_set_value(t.env, ENV_HRC_HIERARCHY, root);
  ASSERT_EQ(load("MODULE m(a, b, c)\nVAR x : boolean;\n"
                 "ASSIGN init(x) := a; next(x) := b;\n"
                 "MODULE main\nVAR u : boolean; v : boolean; s : m(u, v, !u);\n"
                 "ASSIGN u := TRUE;\n"),
            0)
      << errors;
  auto list = [&](Oiter it, bool whole) {
    std::string out;
    for (; !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr e = (node_ptr)Oiter_element(it);
      if (!out.empty()) out += " | ";
      out += whole ? std::to_string(node_get_type(e)) + ":" + text(car(e)) + "=" + text(cdr(e)) : text(car(e));
    }
    return out;
  };
  HrcNode_ptr s = HrcNode_find_hrc_node_by_instance_name(root, t.atom("s"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(list(HrcNode_get_formal_parameters_iter(s), false), "a | b | c");
  EXPECT_EQ(list(HrcNode_get_actual_parameters_iter(s), false), "u | v | !u");
  const std::string assign = std::to_string(ASSIGN) + ":";
  EXPECT_EQ(list(HrcNode_get_init_assign_exprs_iter(s), true), assign + "x=a");
  EXPECT_EQ(list(HrcNode_get_next_assign_exprs_iter(s), true), assign + "x=b");
  EXPECT_EQ(list(HrcNode_get_invar_assign_exprs_iter(root), true), assign + "u=TRUE");
  TarvoEnv_remove_value(t.env, ENV_HRC_HIERARCHY);
  HrcNode_destroy_recur(root);
}

TEST_F(Flatten, HierarchyRefusesParameterCountMismatch)
{
  const struct {
    const char* model;
    const char* message;
  } cases[] = {
      {"MODULE m(a, b)\nMODULE main\nVAR i : m(1);\n", "While creating instance i"},
      {"MODULE m(a)\nMODULE main\nVAR i : m(1, 2);\n", "too many actual parameters"},
  };
  for (const auto& c : cases) {
    HrcNode_ptr root = HrcNode_create(t.env);
    TarvoEnv_set_value(t.env, ENV_HRC_HIERARCHY, root);
    EXPECT_EQ(load(c.model), 1) << c.model;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    TarvoEnv_remove_value(t.env, ENV_HRC_HIERARCHY);
    HrcNode_destroy_recur(root);
  }
}
}  // namespace
