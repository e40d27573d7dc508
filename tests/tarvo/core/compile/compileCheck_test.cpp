// Model checks of next(), input variables and assignments: each check's
// accepted and refused cases with the exact model-error texts, run inside
// the error manager's recovery point as a command would.
#include <string>

#include "tarvo/core/compile/compileCheck.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "type_checking/tc_fixture.h"

namespace {

// Feeds small expressions and assignment lists to the model checks and compares the complete error
// text, trailing newlines included. Names are declared in layer, which belongs to the symbol table
// st, and a test adds its own defines and variables there before it runs a check. Assignments are
// built with chosen line numbers and packed by main_process into the process list that the
// assignment checks read. run() turns a check into a string that is empty for a quiet pass. The
// last tests use very deep and heavily shared expressions to keep stack and time bounded.
struct CompileCheckTest : TcFixture {
  node_ptr assign(node_ptr lhs, node_ptr rhs, int line) const { return lined(EQDEF, lhs, rhs, line); }
  node_ptr next(node_ptr x) const { return op(NEXT, x); }
  node_ptr init(node_ptr x) const { return op(SMALLINIT, x); }
  // One process (the main one) with the given assignments.
  node_ptr main_process(std::initializer_list<node_ptr> assigns) const
  {
    node_ptr tree = nullptr;
    // Goes from the last assignment to the first, so the tree leans right and keeps the order:
    // three assignments give AND(a1, AND(a2, a3)). Each AND takes the line of its left assignment;
    // a single assignment stays bare, and an empty list leaves a null tree.
    for (auto it = std::rbegin(assigns); it != std::rend(assigns); ++it) {
      tree = tree == nullptr ? *it : lined(AND, *it, tree, node_get_lineno(*it));
    }
    return NodeMgr_cons(t.nodes(), NodeMgr_cons(t.nodes(), nullptr, tree), nullptr);
  }
  // Runs a check as a command: the error text, or "" when it passed.
  template <typename F>
  std::string run(F body)
  {
    t.take_err();
    const bool failed = t.fails(body);
    std::string err = t.take_err();
    // A check that passes but prints something yields "unexpected output: ...", which matches no
    // expected text, so stray warnings fail the test too.
    return failed ? err : (err.empty() ? "" : "unexpected output: " + err);
  }
};

TEST_F(CompileCheckTest, UseOfNext)
{
  SymbLayer_declare_define(layer, v("dn"), nullptr, parse("next(i)"));
  // The flag tells whether next may occur at all. Defines are looked through: dn stands for
  // next(i), so "dn = 2" is refused without a visible next, and next(dn) becomes next(next(i)),
  // which is nested even where next is allowed.
  struct Case {
    const char* text;
    bool allowed;
    const char* error;
  } cases[] = {
      {"next(i) = i + 1", true, ""},
      {"next(i) = 1", false, "\nfile stdin: line 1: Unexpected next operator.\n\n"},
      {"next(dn) = 1", true, "\nfile stdin: line 1: Nested next operator.\n\n"},
      {"dn = 2", false, "\nfile stdin: line 1: Unexpected next operator.\n\n"},
      {"b -> next(dn) = 2", true, "\nfile stdin: line 1: Nested next operator.\n\n"},
      {"dn = d", true, ""},
      {"b & d > 2", false, ""},
  };
  for (const Case& c : cases) {
    node_ptr e = parse(c.text);
    EXPECT_EQ(run([&] { Compile_check_next(st, e, nullptr, c.allowed); }), c.error) << c.text;
  }
  node_ptr nested = lined(EQUAL, op(NEXT, op(NEXT, v("i"))), t.num(1), 3);
  EXPECT_EQ(run([&] { Compile_check_next(st, nested, nullptr, true); }), "\nfile stdin: line 3: Nested next operator.\n\n");
  // A missing constraint passes, even where next is not allowed.
  Compile_check_next(st, nullptr, nullptr, false);

  SymbLayer_declare_define(layer, v("c1"), nullptr, parse("c2 + 1"));
  SymbLayer_declare_define(layer, v("c2"), nullptr, parse("c1 - 1"));
  node_ptr loop = parse("c1 > 0");
  const std::string circular = "\nfile stdin: line 1: recursively defined: c1\n";
  EXPECT_EQ(run([&] { Compile_check_next(st, loop, nullptr, true); }), circular);
  // The cache was emptied: the same check reports the same error again.
  EXPECT_EQ(run([&] { Compile_check_next(st, loop, nullptr, true); }), circular);

  // A dependency question names the line of the formula asked about, not
  // that of the define body where the loop closes.
  SymbLayer_declare_define(layer, v("e1"), nullptr, lined(PLUS, v("e2"), t.num(1), 7));
  SymbLayer_declare_define(layer, v("e2"), nullptr, lined(MINUS, v("e1"), t.num(1), 8));
  node_ptr asked = lined(GT, v("e1"), t.num(0), 4);
  // If the call returned a set instead of raising the error, that set would have to be released,
  // hence the wrapper.
  EXPECT_EQ(run([&] { Set_ReleaseSet(Formula_GetDependencies(st, asked, nullptr)); }),
            "\nfile stdin: line 4: recursively defined: e1\nin definition of e2 at line 2\nin definition of e1 at line 2\n");
}

TEST_F(CompileCheckTest, NextOfInputVariables)
{
  SymbLayer_declare_define(layer, v("din"), nullptr, parse("in1"));
  // An input may appear beside next, as in next(b) = din, but not under it: next(din) is refused
  // because din expands to in1. The message prints the define's own name.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"next(i) = 1 & in1", ""},
      {"next(b) = din", ""},
      // The error is passed on: its end is printed once more.
      {"next(in1) = b", "\nfile stdin: line 1: \"next\" expression contains input variables:\nnext(in1)\n\n"},
      {"b -> next(din)", "\nfile stdin: line 1: \"next\" expression contains input variables:\nnext(din)\n\n"},
  };
  for (const Case& c : cases) {
    node_ptr e = parse(c.text);
    EXPECT_EQ(run([&] { Compile_check_input_next(st, e, nullptr); }), c.error) << c.text;
  }
  // An element chosen by a computed index, read in a module instance (as
  // the property database hands properties over): the index is a name of
  // that instance.
  node_ptr m = top("m");
  SymbLayer_declare_state_var(layer, op(DOT, m, t.atom("marr")), SymbType_create_array(SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr), 0, 1));
  SymbLayer_declare_state_var(layer, op(DOT, m, t.atom("k")), SymbType_create(t.env, SYMB_TYPE_INTEGER, nullptr));
  node_ptr element = op(ARRAY, t.atom("marr"), t.atom("k"));
  // With m as the context, the bare names marr and k are read as m.marr and m.k, the names under
  // which this test declares them.
  EXPECT_EQ(run([&] { Compile_check_input_next(st, element, m); }), "");
}

TEST_F(CompileCheckTest, InputVariablesOfAFlatModel)
{
  // Inputs are allowed on the right of a next assignment, as in next(b) := in1, and in TRANS
  // outside next.
  node_ptr ok_assign = main_process({assign(next(v("b")), parse("in1"), 3), assign(init(v("i")), parse("j"), 4)});
  CompileInputVarsModel model{parse("b"), parse("i > 0"), parse("next(b) = in1"), nullptr, ok_assign, nullptr, nullptr};
  EXPECT_EQ(run([&] { compileCheckForInputVars(st, &model); }), "");
  struct Case {
    const char* what;
    CompileInputVarsModel model;
    const char* error;
  } cases[] = {
      {"INIT", {parse("b & in1"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
       "\nfile stdin: line 1: INIT expression contains input variables:\n(b & in1)\n"},
      {"INVAR", {nullptr, parse("db | in1"), nullptr, nullptr, nullptr, nullptr, nullptr},
       "\nfile stdin: line 1: INVAR expression contains input variables:\n(db | in1)\n"},
      {"TRANS", {nullptr, nullptr, parse("next(in1)"), nullptr, nullptr, nullptr, nullptr},
       "\nfile stdin: line 1: \"next\" expression contains input variables:\nnext(in1)\n"},
      {"plain assignment", {nullptr, nullptr, nullptr, nullptr, main_process({assign(v("b"), parse("!in1"), 7)}), nullptr, nullptr},
       "\nfile stdin: line 7: Assignment of b contains input variables, which is not allowed.\n"},
      {"init assignment", {nullptr, nullptr, nullptr, nullptr, main_process({assign(init(v("b")), parse("in1"), 8)}), nullptr, nullptr},
       "\nfile stdin: line 8: Assignment of init(b) contains input variables, which is not allowed.\n"},
      {"next assignment", {nullptr, nullptr, nullptr, nullptr, main_process({assign(next(v("b")), parse("next(in1)"), 9)}), nullptr, nullptr},
       "\nfile stdin: line 1: \"next\" expression contains input variables:\nnext(in1)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(run([&] { compileCheckForInputVars(st, &c.model); }), c.error) << c.what;

  // An array element is assigned under the same rule as any variable.
  node_ptr elem = op(ARRAY, top("ae"), t.num(0));
  SymbLayer_declare_state_var(layer, elem, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  CompileInputVarsModel element{nullptr, nullptr, nullptr, nullptr, main_process({assign(elem, parse("b | in1"), 6)}),
                                nullptr, nullptr};
  EXPECT_EQ(run([&] { compileCheckForInputVars(st, &element); }),
            "\nfile stdin: line 6: Assignment of ae[0] contains input variables, which is not allowed.\n");

  // The right side comes from the model's lookup when it has one.
  auto lookup = [](void* arg, node_ptr) -> node_ptr { return (node_ptr)arg; };
  // The lookup ignores the node it is given and returns its argument, in1. The assignment itself
  // says TRUE, which has no inputs, so the error shows that the lookup's value was checked in its
  // place.
  CompileInputVarsModel held{nullptr, nullptr, nullptr, nullptr, main_process({assign(v("b"), parse("TRUE"), 5)}), lookup,
                             parse("in1")};
  EXPECT_EQ(run([&] { compileCheckForInputVars(st, &held); }),
            "\nfile stdin: line 5: Assignment of b contains input variables, which is not allowed.\n");
}

TEST_F(CompileCheckTest, ModelWithoutInputVariablesSkipsTheInputChecks)
{
  // A separate table is needed because st declares input variables, with which the check would
  // run.
  SymbTable_ptr plain = SymbTable_create(t.env);
  SymbLayer_ptr l = SymbTable_create_layer(plain, "model", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(l, v("x"), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  // The undefined name would be an error if the check ran.
  CompileInputVarsModel model{parse("x & undefined_name"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(run([&] { compileCheckForInputVars(plain, &model); }), "");
  SymbTable_destroy(plain);
}

TEST_F(CompileCheckTest, Assignments)
{
  node_ptr b = v("b"), b2 = v("b2"), i = v("i"), one = t.num(1);
  SymbLayer_declare_define(layer, v("dn"), nullptr, parse("next(i)"));
  struct Case {
    const char* what;
    node_ptr procs;
    const char* error;
  } cases[] = {
      {"well formed", main_process({assign(init(b), parse("TRUE"), 2), assign(next(b), parse("!b"), 3),
                                    assign(i, parse("j + 1"), 4), assign(init(v("fz")), one, 5)}),
       ""},
      {"twice", main_process({assign(i, one, 2), assign(i, one, 3)}), "\nfile stdin: line 3: multiply assigned: i\n"},
      {"x and next(x)", main_process({assign(i, one, 2), assign(next(i), t.num(2), 6)}),
       "\nfile stdin: line 2: assigned i, line 6: assigned next(i)\n"},
      {"x and init(x)", main_process({assign(init(i), one, 4), assign(i, one, 3)}),
       "\nfile stdin: line 3: assigned i, line 4: assigned init(i)\n"},
      {"input variable", main_process({assign(init(v("in1")), parse("FALSE"), 2)}),
       "\nfile stdin: line 2: illegal assignment of initial value to input variable \"in1\"\n"},
      {"frozen next", main_process({assign(next(v("fz")), one, 2)}),
       "\nfile stdin: line 2: illegal assignment to frozen variable \"fz\". Assignment of an initial value only is "
       "allowed.\n"},
      {"define", main_process({assign(v("d"), one, 2)}), "\nfile stdin: line 2: multiple declaration of identifier: d\n"},
      {"undefined", main_process({assign(v("zz"), one, 2)}), "\nfile stdin: line 2: \"zz\" undefined\n"},
      {"circular", main_process({assign(b, b2, 2), assign(b2, parse("!b"), 3)}),
       "\nfile stdin: line 2: recursively defined: b\nin definition of b2 at line 3\nin definition of b at line 2\n\n"},
      {"circular through init", main_process({assign(init(b), b2, 2), assign(init(b2), b, 3)}),
       "\nfile stdin: line 2: recursively defined: b\nin definition of init(b2) at line 3\nin definition of init(b) at "
       "line 2\n\n"},
      {"circular through next", main_process({assign(next(b), next(b2), 2), assign(next(b2), parse("next(b)"), 3)}),
       "\nfile stdin: line 2: recursively defined: b\nin definition of next(b2) at line 3\nin definition of next(b) at "
       "line 2\n\n"},
      {"circular through a define", main_process({assign(b, parse("db"), 2)}),
       "\nfile stdin: line 2: recursively defined: b\nin definition of db\nin definition of b at line 2\n\n"},
      {"next in a plain assignment", main_process({assign(b, parse("next(b2)"), 2)}),
       "\nfile stdin: line 2: found unexpected next operator: next(b2)\nin definition of b at line 2\n\n"},
      {"nested next through a define", main_process({assign(next(b), parse("next(dn) = 0"), 2)}),
       "\nfile stdin: line 2: nested NEXT operators: next(i)\nin definition of next(dn)\nin definition of next(b) at "
       "line 2\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(run([&] { Compile_CheckAssigns(st, c.procs); }), c.error) << c.what;

  // The same assignment in two processes passes the per-process checks.
  node_ptr same = assign(i, one, 2);
  // A hand-built list of two pairs, p1 with same and p2 with same. Within one process, i := 1
  // written twice would be reported as multiply assigned.
  node_ptr two = NodeMgr_cons(t.nodes(), NodeMgr_cons(t.nodes(), top("p1"), same),
                              NodeMgr_cons(t.nodes(), NodeMgr_cons(t.nodes(), top("p2"), same), nullptr));
  EXPECT_EQ(run([&] { Compile_CheckAssigns(st, two); }), "");
}

TEST_F(CompileCheckTest, AssignmentsInModuleContexts)
{
  node_ptr m = top("m");
  SymbLayer_declare_state_var(layer, op(DOT, m, t.atom("x")), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  // Written inside m: x := !x refers to m.x itself.
  node_ptr in_m = lined(CONTEXT, m, assign(t.atom("x"), parse("!x"), 4), 4);
  // The bare x on both sides becomes m.x before dependencies are followed, so m.x depends on
  // itself, and the text prints the full name.
  EXPECT_EQ(run([&] { Compile_CheckAssigns(st, main_process({in_m})); }),
            "\nfile stdin: line 4: recursively defined: m.x\nin definition of m.x at line 4\n\n");
  // No cycle here: the next value of m.x depends on its current value, and the two count as
  // separate.
  node_ptr fine = lined(CONTEXT, m, assign(next(t.atom("x")), parse("!x"), 4), 4);
  EXPECT_EQ(run([&] { Compile_CheckAssigns(st, main_process({fine})); }), "");
  // An assigned input variable is named as the assignment writes it.
  SymbLayer_declare_input_var(layer, op(DOT, m, t.atom("in")), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  node_ptr input = lined(CONTEXT, m, assign(next(t.atom("in")), parse("TRUE"), 5), 5);
  EXPECT_EQ(run([&] { Compile_CheckAssigns(st, main_process({input})); }),
            "\nfile stdin: line 5: illegal assignment of next value to input variable \"in\"\n");
}

TEST_F(CompileCheckTest, CaseExhaustivenessWarnings)
{
  ErrorMgr_ptr errors = ErrorMgr_of(t.env);
  node_ptr fail = ErrorMgr_failure_make(errors, "case conditions are not exhaustive", 1, 12);
  // The failure node is reached when b is false, so this CASE is open. In the one below the
  // condition is TRUE, so the same failure node cannot be reached and no warning comes.
  node_ptr open_case = op(CASE, op(COLON, v("b"), t.num(1)), fail);
  node_ptr closed = op(CASE, op(COLON, op(TRUEEXP, nullptr), t.num(1)), fail);
  t.take_err();
  Compile_check_case(st, op(PLUS, closed, t.num(2)));
  EXPECT_EQ(t.take_err(), "");
  // A case inside a branch value is walked twice, so warned twice.
  Compile_check_case(st, op(CASE, op(COLON, v("b2"), open_case), op(CASE, op(COLON, v("b"), t.num(0)), closed)));
  // Both warnings are for open_case, the value of the b2 branch. The rest of the chain, b : 0
  // followed by closed, ends in a TRUE condition and adds none.
  const std::string warning =
      "Warning: at line 12 CASE expression might contain not exhaustive conditions.\nUse the BDD-based engine to check "
      "all CASEs as current version cannot check\nexhaustivity of boolean CASEs by using Bounded Model Checking.\n\n";
  EXPECT_EQ(t.take_err(), warning + warning);

  // The value of a last branch is walked before that branch is warned about:
  // the inner case (line 12), the outer one (line 20), the inner one again.
  node_ptr outer_fail = ErrorMgr_failure_make(errors, "case conditions are not exhaustive", 1, 20);
  Compile_check_case(st, op(CASE, op(COLON, v("b2"), open_case), outer_fail));
  std::string outer = warning;
  outer.replace(outer.find("line 12"), 7, "line 20");
  EXPECT_EQ(t.take_err(), warning + outer + warning);
}

// A long conjunction of constraints does not deepen the call stack.
TEST_F(CompileCheckTest, DeepConjunctions)
{
  node_ptr trans = parse("next(i) = i");
  // The tree leans left: every new AND has the whole previous chain as its left child, so a walk
  // that recursed on the left would go 200000 calls deep.
  for (int k = 0; k < 200000; ++k) trans = op(AND, trans, op(EQUAL, next(v("b")), k % 2 ? v("b") : v("b2")));
  EXPECT_EQ(run([&] { Compile_check_next(st, trans, nullptr, true); }), "");
  EXPECT_EQ(run([&] { Compile_check_input_next(st, trans, nullptr); }), "");
  EXPECT_EQ(run([&] { Compile_check_case(st, trans); }), "");
}

// Shared subexpressions are walked once: a DAG with 2^60 paths.
TEST_F(CompileCheckTest, SharedSubexpressions)
{
  node_ptr dag = op(EQUAL, next(v("b")), v("b2"));
  // Each round uses the previous dag twice, so the paths to the first equality double: 2, 4, 8,
  // and 2^60 after 60 rounds, while the graph gains a few nodes per round. A walk that did not
  // remember visited nodes would not finish in practical time.
  for (int k = 0; k < 60; ++k) dag = op(AND, dag, op(OR, dag, v("b")));
  EXPECT_EQ(run([&] { Compile_check_next(st, dag, nullptr, true); }), "");
  EXPECT_EQ(run([&] { Compile_check_input_next(st, dag, nullptr); }), "");
  CompileInputVarsModel model{dag, dag, nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(run([&] { compileCheckForInputVars(st, &model); }), "");
  // The shared graph is the condition of a CASE, so the search for cycles meets it too. next(b2)
  // depends on next(b) and on the current b2, which is no cycle.
  EXPECT_EQ(run([&] { Compile_CheckAssigns(st, main_process({assign(next(v("b2")), op(CASE, op(COLON, dag, v("b")), v("b")), 2)})); }), "");
  EXPECT_EQ(type_of(dag), "boolean");
}

}  // namespace
