// Hierarchies built from parsed models: where each section goes, module
// instances with their parameters, and the errors of the build.
#include "tarvo/core/model/compileHrcBuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/parser_fixture.h"
#include "tarvo/core/utils/symbols.h"

namespace {

// Fixture that parses a model, builds its hierarchy with errors trapped, and renders the node's
// lists as strings so that a whole list can be checked in one comparison. It owns `root`: the
// destructor destroys the tree with its children, so a test that builds twice has to destroy the
// first tree itself and reset the pointer.
struct HrcBuild : ParserTest {
  HrcNode_ptr root = nullptr;
  ~HrcBuild() override {
    // Null after a failed build or a reset, when there is no tree to destroy.
    if (root != nullptr) HrcNode_destroy_recur(root);
  }
  // Reads the model and builds the hierarchy of `top`; false on an error.
  bool build(const std::string& model, const char* top = "main") {
    // A parse error and a build error both give false; tests that expect success print
    // `t.take_err()` to tell which it was.
    if (read_model(model) != 0) return false;
    return !t.fails([&] {
      // The assignment is reached only if the call returns, so an error during the build leaves
      // `root` as it was.
      root = Compile_hrc_from_parse_tree(t.env, t.nodes(), t.atom(top), parsed_tree);
    });
  }
  std::string text(node_ptr n) {
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER);
    char* s = sprint_node(printer, n);
    std::string out = s;
    // The printed string belongs to the caller, so it is copied into `out` before being released.
    free(s);
    return out;
  }
  // The entries of a list, printed; pairs as "a:b", property nodes as
  // "formula@name".
  std::string list(Oiter it, bool pairs = false) {
    std::string out;
    for (; !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr e = (node_ptr)Oiter_element(it);
      if (!out.empty()) out += " | ";
      if (pairs) {
        out += text(car(e));
        // A pair without a second part prints as its first part alone, with no colon. Formal
        // parameters therefore show as "p | q", while a variable shows as "x:boolean".
        if (cdr(e) != nullptr) out += ":" + text(cdr(e));
      } else {
        out += text(e);
      }
    }
    return out;
  }
  std::string props(Oiter it) {
    std::string out;
    for (; !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr p = (node_ptr)Oiter_element(it);
      if (!out.empty()) out += " | ";
      out += text(car(p));
      // An unnamed property has a null cdr and gets no "@" suffix: `INVARSPEC x` gives "x", the
      // named CTL one gives "AG x@p1".
      if (cdr(p) != nullptr) out += "@" + text(cdr(p));
    }
    return out;
  }
  // Keeps the order of the child list, so index 0 is the instance declared last.
  std::vector<HrcNode_ptr> children(HrcNode_ptr n) {
    std::vector<HrcNode_ptr> out;
    SLIST_FOREACH(HrcNode_get_child_hrc_nodes(n), it) out.push_back(HRC_NODE(Siter_element(it)));
    return out;
  }
};

TEST_F(HrcBuild, SectionsGoToTheirLists) {
  ASSERT_TRUE(build("MODULE main\n"
                    "VAR x : boolean; y : 0..3;\n"
                    "IVAR i : boolean;\n"
                    "FROZENVAR f : {a, b};\n"
                    "VAR w : unsigned word[4];\n"
                    "IVAR wa : array word[2] of boolean; ia : array integer of boolean;\n"
                    "DEFINE d := x & i; e := y + 1;\n"
                    "DEFINE\n"
                    "CONSTANTS c1, c2;\n"
                    "ASSIGN init(x) := TRUE; next(x) := !x; y := 2;\n"
                    "INIT x\n"
                    "INVAR y < 3\n"
                    "INVAR x | y = 0\n"
                    "TRANS next(x) = x\n"
                    "JUSTICE x\n"
                    "FAIRNESS !x\n"
                    "COMPASSION (x, !x)\n"
                    "CTLSPEC NAME p1 := AG x\n"
                    "LTLSPEC G x\n"
                    "INVARSPEC x\n"
                    "COMPUTE MIN[x, x]\n"
                    "PRED x = TRUE\n"))
      << t.take_err();
  // A null mark means a usable hierarchy; the process test below expects the other value.
  EXPECT_EQ(HrcNode_get_undef(root), nullptr);
  EXPECT_EQ(text(HrcNode_get_crude_name(root)), "main");
  EXPECT_EQ(HrcNode_get_lineno(root), 1);
  // Declarations in source order within a section; sections newest first.
  EXPECT_EQ(list(HrcNode_get_state_variables_iter(root), true), "w:word[4] | x:boolean | y:0 .. 3");
  // Word and integer arrays are variables like the others.
  std::string inputs;
  // Compares numeric node types instead of printed types. The second IVAR section puts `wa` and
  // `ia` ahead of `i`, yet `wa` still precedes `ia` as written.
  for (Oiter it = HrcNode_get_input_variables_iter(root); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr pair = (node_ptr)Oiter_element(it);
    inputs += text(car(pair)) + ":" + std::to_string(node_get_type(cdr(pair))) + " ";
  }
  EXPECT_EQ(inputs, "wa:258 ia:262 i:145 ");
  // Enumeration values stay as the grammar stores them, last written first.
  EXPECT_EQ(list(HrcNode_get_frozen_variables_iter(root), true), "f:{b, a}");
  // The empty DEFINE section in the model adds nothing to the list and is no error.
  EXPECT_EQ(list(HrcNode_get_defines_iter(root), true), "d:(x & i) | e:y + 1");
  EXPECT_EQ(list(HrcNode_get_constants_iter(root)), "c1 | c2");
  // One ASSIGN section is split three ways by its left side: `init(x)`, `next(x)` and plain `y`
  // land in separate lists. The init or next wrapper is dropped, leaving pairs of variable and
  // value.
  EXPECT_EQ(list(HrcNode_get_init_assign_exprs_iter(root), true), "x:TRUE");
  EXPECT_EQ(list(HrcNode_get_next_assign_exprs_iter(root), true), "x:!x");
  EXPECT_EQ(list(HrcNode_get_invar_assign_exprs_iter(root), true), "y:2");
  EXPECT_EQ(list(HrcNode_get_init_exprs_iter(root)), "x");
  // Two INVAR sections: the later section's expression first.
  EXPECT_EQ(list(HrcNode_get_invar_exprs_iter(root)), "(x | y = 0) | y < 3");
  EXPECT_EQ(list(HrcNode_get_trans_exprs_iter(root)), "next(x) = x");
  // JUSTICE and FAIRNESS share one list; FAIRNESS comes later in the model, so `!x` is first.
  EXPECT_EQ(list(HrcNode_get_justice_exprs_iter(root)), "!x | x");
  EXPECT_EQ(list(HrcNode_get_compassion_exprs_iter(root), true), "x:!x");
  EXPECT_EQ(props(HrcNode_get_ctl_properties_iter(root)), "AG x@p1");
  // The leading blank comes from the printer and is part of the expected text.
  EXPECT_EQ(props(HrcNode_get_ltl_properties_iter(root)), " G x");
  EXPECT_EQ(props(HrcNode_get_invar_properties_iter(root)), "x");
  EXPECT_EQ(props(HrcNode_get_compute_properties_iter(root)), "MIN [ x , x ] ");
  // Predicates are not kept by this builder.
  EXPECT_EQ(list(HrcNode_get_predicate_exprs_iter(root)), "");
  EXPECT_TRUE(HrcNode_is_leaf(root));
}

TEST_F(HrcBuild, InstancesGetTheirModulesAndParameters) {
  // `m` uses `n` before `n` is declared, so modules must be found regardless of their order in the
  // text.
  ASSERT_TRUE(build("MODULE m(p, q)\n"
                    "VAR s : n;\n"
                    "DEFINE r := p & q;\n"
                    "MODULE n\n"
                    "VAR z : boolean;\n"
                    "MODULE main\n"
                    "VAR x : boolean; y : boolean;\n"
                    "  a : m(x, y);\n"
                    "  b : m(y, !x);\n"))
      << t.take_err();
  std::vector<HrcNode_ptr> kids = children(root);
  ASSERT_EQ(kids.size(), 2u);  // newest first
  HrcNode_ptr b = kids[0], a = kids[1];
  EXPECT_EQ(text(HrcNode_get_instance_name(a)), "a");
  // Compares pointers, which relies on equal atoms being the same node.
  EXPECT_EQ(HrcNode_get_name(a), t.atom("m"));
  EXPECT_EQ(HrcNode_get_parent(a), root);
  EXPECT_EQ(HrcNode_get_lineno(a), 1);
  // Formals and actuals are kept in two parallel lists matched by position: for `a`, p stands for
  // x and q for y.
  EXPECT_EQ(list(HrcNode_get_formal_parameters_iter(a), true), "p | q");
  EXPECT_EQ(list(HrcNode_get_actual_parameters_iter(a), true), "x | y");
  EXPECT_EQ(list(HrcNode_get_actual_parameters_iter(b), true), "y | !x");
  // Instances become child nodes and do not appear among the variables of their parent.
  EXPECT_EQ(list(HrcNode_get_state_variables_iter(root), true), "x:boolean | y:boolean");
  // Each instance is filled from its module's body, recursively.
  ASSERT_EQ(children(a).size(), 1u);
  HrcNode_ptr s = children(a)[0];
  // The flattened name is the path below the root, so `main` is not part of it.
  EXPECT_EQ(text(HrcNode_get_flattened_instance_name(s)), "a.s");
  EXPECT_EQ(list(HrcNode_get_state_variables_iter(s), true), "z:boolean");
  // The body keeps its formal names: in `b` the define is still `p & q`, not `y & !x`.
  EXPECT_EQ(list(HrcNode_get_defines_iter(b), true), "r:(p & q)");

  // Any module can be the root; its formal parameters come without values.
  HrcNode_destroy_recur(root);
  // Without the reset, a failure in the next build would leave the destructor a pointer to a tree
  // already destroyed.
  root = nullptr;
  ASSERT_TRUE(build("MODULE m(p, q)\nVAR s : boolean;\nMODULE main\n", "m"));
  EXPECT_EQ(list(HrcNode_get_formal_parameters_iter(root), true), "p | q");
  // Nothing instantiates the root, so there are no actual parameters even though `m` has two
  // formals.
  EXPECT_EQ(HrcNode_get_actual_parameters_length(root), 0);
}

TEST_F(HrcBuild, ProcessesAndIsaMarkTheHierarchyUnusable) {
  ASSERT_TRUE(build("MODULE m\nVAR v : boolean;\n"
                    "MODULE main\nVAR x : boolean; p : process m;\n"));
  EXPECT_EQ(HrcNode_get_undef(root), (void*)-1);
  // The process instance gets no child node and is not counted as a variable either, leaving only
  // `x`.
  EXPECT_TRUE(HrcNode_is_leaf(root));
  EXPECT_EQ(HrcNode_get_vars_num(root), 1);

  HrcNode_destroy_recur(root);
  root = nullptr;
  // A process deep inside marks the root, not the node that holds it.
  ASSERT_TRUE(build("MODULE k\nVAR v : boolean;\n"
                    "MODULE m\nVAR p : process k;\n"
                    "MODULE main\nVAR a : m;\n"));
  EXPECT_EQ(HrcNode_get_undef(root), (void*)-1);
  EXPECT_EQ(HrcNode_get_undef(children(root)[0]), nullptr);
}

TEST_F(HrcBuild, Errors) {
  // Each row must fail in the build, not in the parser. Among the assignments, a plain `x := 0`
  // clashes with `init(x)`, whereas `init(x)` and `next(x)` together are accepted in the first
  // test.
  struct {
    const char* model;
    const char* top;
    const char* message;
  } cases[] = {
      {"MODULE main\n", "nosuch", "\"nosuch\" undefined"},
      {"MODULE main\nVAR a : nosuch;\n", "main", "line 2: \"nosuch\" undefined"},
      {"MODULE m(p, q)\nMODULE main\nVAR a : m(TRUE);\n", "main",
       "While creating instance a\nfile stdin: line 3: too few actual parameters"},
      {"MODULE m(p)\nMODULE main\nVAR a : m(TRUE, FALSE);\n", "main",
       "\nfile stdin: line 3: too many actual parameters"},
      {"MODULE main\nVAR x : boolean;\nASSIGN x := 1; x := 0;\n", "main",
       "line 3: multiply assigned: x"},
      {"MODULE main\nVAR x : boolean;\nASSIGN next(x) := 1; next(x) := 0;\n", "main",
       "multiply assigned: x"},
      {"MODULE main\nVAR x : boolean;\nASSIGN init(x) := 1;\nASSIGN x := 0;\n", "main",
       "multiply assigned: x"},
      // A module that contains itself would be expanded without end.
      {"MODULE m\nVAR s : m;\nMODULE main\nVAR a : m;\n", "main",
       "module \"m\" contains an instance of itself"},
      {"MODULE main\nVAR a : main;\n", "main", "module \"main\" contains an instance of itself"},
      // Sections this builder does not take.
      {"MODULE main\nVAR x : boolean;\nFUN f : boolean -> boolean;\n", "main",
       "line 3: section kind 254 cannot be put in a module hierarchy"},
      {"MODULE main\nVAR x : boolean;\n\nKLTLPROBLEM k := { RECALL 1; AGENT a := x; SPEC K [a] G x }\n",
       "main", "line 4: section kind 128 cannot be put in a module hierarchy"},
      {"MODULE main\nVAR x : boolean;\nDEFINE_PROPERTY p := INITIALLY_HOLDS(x, 0, 1)\n", "main",
       "section kind 130 cannot be put in a module hierarchy"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(read_model(c.model), 0) << c.model;
    // Drops whatever output parsing left, so that the text checked below comes from the build
    // alone.
    t.take_err();
    EXPECT_TRUE(t.fails([&] {
      root = Compile_hrc_from_parse_tree(t.env, t.nodes(), t.atom(c.top), parsed_tree);
    })) << c.model;
    root = nullptr;
    std::string err = t.take_err();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.model << "\n" << err;
  }
}

TEST_F(HrcBuild, BodyFilledIntoAnExistingNode) {
  // Raw model text parsed as the body of a dummy module, added to a node.
  ASSERT_EQ(read_model("MODULE dummy\nVAR k : boolean;\nINIT k\n"), 0);
  HrcNode_ptr n = HrcNode_create(t.env);
  // Handing the node to the fixture at once gets it destroyed even when a later assertion ends the
  // test early.
  root = n;
  HrcNode_add_init_expr(n, t.atom("old"));
  ASSERT_FALSE(t.fails([&] {
    // `car(parsed_tree)` is the single dummy module and its cdr is the body. The last argument,
    // the module table, may be null here because the body declares no instances.
    Compile_fill_hrc_from_mod_body(t.env, t.nodes(), cdr(car(parsed_tree)), n, nullptr);
  }));
  // Filling appends to what the node already holds: `old` stays in front of `k`.
  EXPECT_EQ(list(HrcNode_get_init_exprs_iter(n)), "old | k");
  EXPECT_EQ(list(HrcNode_get_state_variables_iter(n), true), "k:boolean");
  // Without a module table an instance cannot be resolved.
  ASSERT_EQ(read_model("MODULE dummy\nVAR a : m;\n"), 0);
  EXPECT_TRUE(t.fails([&] {
    Compile_fill_hrc_from_mod_body(t.env, t.nodes(), cdr(car(parsed_tree)), n, nullptr);
  }));
  EXPECT_NE(t.take_err().find("\"m\" undefined"), std::string::npos);
}

}  // namespace
