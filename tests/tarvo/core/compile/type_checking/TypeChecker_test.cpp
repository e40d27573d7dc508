// The type checker as a whole: statements, the top-level entry points and
// their memo, constraint sections, properties, declared types and layers,
// copies, walker replacement, the type-in-expression finder, and a type
// error ending a command at the error manager's recovery point.
#include <string>

#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/CheckerCore.h"
#include "tarvo/core/compile/type_checking/type_in_expr_walkers/TypeInExprCore.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tc_fixture.h"

namespace {

struct TypeCheckerTest : TcFixture {
};

TEST_F(TypeCheckerTest, Statements)
{
  node_ptr init = op(INIT, parse("i + 1"));
  EXPECT_EQ(type_of(init), "error-type");
  EXPECT_EQ(messages(), "E: illegal type of INIT expression : integer\n");
  EXPECT_EQ(type_of(op(DEFINE, v("d"))), "integer");
  EXPECT_EQ(type_of(op(SPEC, parse("AG b", "CTLWFF"))), "boolean");
  EXPECT_EQ(type_of(op(COMPUTE, parse("i + 1"))), "error-type");
  EXPECT_EQ(messages(), "E: illegal type of COMPUTE expression : integer\n");
  // URGENT is typed by the statement checkers of the timed languages only.
  node_ptr urgent = op(URGENT, op(LT, v("cl"), t.num(3)));
  EXPECT_EXIT(type_of(urgent), testing::ExitedWithCode(4), "reached invalid code");
  node_ptr at = op(ATTIME, v("b"), t.num(2));
  EXPECT_EQ(type_of(at), "boolean");
  EXPECT_EQ(type_of(op(ATTIME, op(AND, op(ATTIME, v("b2"), t.num(3)), v("b")), t.num(1))), "error-type");
  EXPECT_EQ(messages(), "E: Nested ATTIME are not allowed\n");
  EXPECT_EQ(type_of(op(ATTIME, v("b"), v("i"))), "error-type");
  EXPECT_EQ(messages(), "E: ATTIME requires time is a constant integer number\n");
  EXPECT_EQ(messages(), "");

  // A backward-compatible body only warns and keeps its type.
  set_bool("backward_compatibility", true);
  EXPECT_EQ(type_of(op(INVAR, parse("j + 1"))), "integer");
  EXPECT_EQ(messages(), "W: potentially incorrect type of INVAR expression : integer\n");
}

TEST_F(TypeCheckerTest, TopLevelChecksAndTheMemo)
{
  EXPECT_TRUE(TypeChecker_is_expression_wellformed(tc, nullptr, nullptr));
  node_ptr ok = parse("b & (i < j)");
  EXPECT_TRUE(TypeChecker_is_expression_wellformed(tc, ok, nullptr));
  EXPECT_TRUE(TypeChecker_is_expression_type_checked(tc, car(ok), nullptr));
  EXPECT_TRUE(TypeChecker_is_expression_type_checked(tc, cdr(ok), nullptr));

  // After a failure nothing computed survives, the subexpressions included.
  node_ptr bad = parse("(i + j) & b");
  EXPECT_FALSE(TypeChecker_is_expression_wellformed(tc, bad, nullptr));
  EXPECT_EQ(messages(), "E: illegal operand types of \"&\" : integer and boolean\n");
  EXPECT_FALSE(TypeChecker_is_expression_type_checked(tc, car(bad), nullptr));
  EXPECT_FALSE(TypeChecker_is_expression_type_checked(tc, ok, nullptr));

  // A specification checked twice reports once: the second answer is the
  // memo's... until the failure empties it.
  node_ptr spec = op(INVARSPEC, ok);
  EXPECT_TRUE(TypeChecker_is_specification_wellformed(tc, spec));
  EXPECT_TRUE(TypeChecker_is_expression_type_checked(tc, spec, nullptr));

  // Redeclaring a symbol empties the memo.
  SymbLayer_ptr temp = SymbTable_create_layer(st, "temp", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(temp, v("z"), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  EXPECT_EQ(type_of(v("z")), "boolean");
  SymbTable_remove_layer(st, temp);
  EXPECT_TRUE(TypeChecker_is_expression_type_checked(tc, v("z"), nullptr));
  temp = SymbTable_create_layer(st, "temp", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(temp, v("z"), SymbType_create(t.env, SYMB_TYPE_INTEGER, nullptr));
  EXPECT_FALSE(TypeChecker_is_expression_type_checked(tc, spec, nullptr));
  EXPECT_EQ(type_of(v("z")), "integer");

  // next(x) twice in one context: the second is a memo hit, also through a
  // private copy of the node.
  node_ptr next = op(NEXT, v("i"));
  EXPECT_EQ(type_of(next), "integer");
  node_ptr private_next = NodeMgr_new_node(t.nodes(), NEXT, v("i"), nullptr);
  EXPECT_TRUE(TypeChecker_is_expression_type_checked(tc, next, nullptr));
  EXPECT_FALSE(TypeChecker_is_expression_type_checked(tc, private_next, nullptr));
  EXPECT_EQ(type_of(private_next), "integer");
}

TEST_F(TypeCheckerTest, ConstraintSections)
{
  EXPECT_TRUE(TypeChecker_check_constraints(tc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  // Every leaf of every section is checked; each wrapper takes the line of
  // the list node that holds its leaf (a violation inside the leaf names
  // the line of the node it is about).
  node_ptr init = lined(AND, parse("i + 1"), lined(AND, parse("b"), parse("w8"), 7), 5);
  node_ptr trans = lined(CONS, parse("next(b) = b2"), nullptr, 9);
  node_ptr assign = lined(AND, lined(EQDEF, op(SMALLINIT, v("i")), t.num(0), 10),
                          lined(EQDEF, op(NEXT, v("b")), t.num(2), 11), 10);
  EXPECT_FALSE(TypeChecker_check_constraints(tc, init, trans, nullptr, assign, nullptr, nullptr, nullptr));
  EXPECT_EQ(t.take_err(),
            "\nTYPE ERROR file stdin: line 5 : illegal type of INIT expression : integer\n"
            "\nTYPE ERROR file stdin: line 7 : illegal type of INIT expression : unsigned word[8]\n"
            "\nTYPE ERROR file stdin: line 11 : illegal operand types of \":=\" : boolean and integer\n");

  // A clock is refused in URGENT only, before any walker sees the
  // constraint; every leaf is reported.
  node_ptr clocked = lined(OR, parse("cl < 3"), parse("cl = 0"), 4);
  EXPECT_FALSE(TypeChecker_check_constraints(tc, nullptr, nullptr, nullptr, nullptr, clocked, nullptr, nullptr));
  EXPECT_EQ(t.take_err(),
            "\nTYPE ERROR file stdin: line 4 : invalid usage of Clock type in 'cl < 3'\n"
            "\nTYPE ERROR file stdin: line 4 : invalid usage of Clock type in 'cl = 0'\n");
  EXPECT_TRUE(TypeChecker_check_constraints(tc, nullptr, car(clocked), nullptr, nullptr, nullptr, nullptr, nullptr));
  // Compassion pairs are lists of two conditions.
  node_ptr compassion = lined(CONS, lined(CONS, v("b"), v("i"), 3), nullptr, 3);
  EXPECT_FALSE(TypeChecker_check_constraints(tc, nullptr, nullptr, nullptr, nullptr, nullptr, v("b2"), compassion));
  EXPECT_EQ(messages(), "E: illegal type of COMPASSION expression : integer\n");
}

TEST_F(TypeCheckerTest, Properties)
{
  EXPECT_TRUE(TypeChecker_check_property_formula(tc, TC_PROP_CTL, parse("AG (b -> EF b2)", "CTLWFF")));
  EXPECT_TRUE(TypeChecker_check_property_formula(tc, TC_PROP_LTL, parse("G (b -> X b2)", "LTLWFF")));
  EXPECT_TRUE(TypeChecker_check_property_formula(tc, TC_PROP_INVAR, parse("next(i) > i")));
  EXPECT_FALSE(TypeChecker_check_property_formula(tc, TC_PROP_LTL, parse("F i", "LTLWFF")));
  EXPECT_EQ(messages(), "E: illegal operand type of \"F\" : integer\n");
  EXPECT_FALSE(TypeChecker_check_property_formula(tc, TC_PROP_INVAR, parse("i")));
  EXPECT_EQ(messages(), "E: illegal type of INVARSPEC expression : integer\n");
  EXPECT_TRUE(TypeChecker_check_property_formula(tc, TC_PROP_COMPUTE, parse("MIN [ b , b2 ]", "COMPWFF")));
}

TEST_F(TypeCheckerTest, DeclaredTypes)
{
  node_ptr x = t.atom("x");
  SymbType_ptr dup = SymbType_create(t.env, SYMB_TYPE_ENUM, list({t.atom("a"), t.atom("bb"), t.atom("a")}));
  EXPECT_FALSE(TypeChecker_is_type_wellformed(tc, dup, x));
  EXPECT_EQ(messages(), "E: duplicate constants in the enum type of variable 'x'\n");
  set_bool("backward_compatibility", true);
  EXPECT_TRUE(TypeChecker_is_type_wellformed(tc, dup, x));
  EXPECT_EQ(messages(),
            "W: duplicate constants in the enum type of variable 'x'\n"
            "W: duplicate constants in the enum type of variable 'x'\n");
  set_bool("type_checking_warning_on", false);
  EXPECT_TRUE(TypeChecker_is_type_wellformed(tc, dup, x));
  EXPECT_EQ(messages(), "");
  SymbType_destroy(dup);

  SymbType_ptr w0 = SymbType_create(t.env, SYMB_TYPE_UNSIGNED_WORD, t.num(0));
  EXPECT_FALSE(TypeChecker_is_type_wellformed(tc, w0, x));
  EXPECT_EQ(messages(),
            "E: in the declaration of 'x' the Word width is not a positive number (from range [1..2147483647])\n");
  SymbType_ptr wa0 = SymbType_create(t.env, SYMB_TYPE_WORDARRAY,
                                     NodeMgr_cons(t.nodes(), t.num(0), (node_ptr)SymbTablePkg_boolean_type(t.env)));
  EXPECT_FALSE(TypeChecker_is_type_wellformed(tc, wa0, x));
  EXPECT_EQ(messages(), "E: in the declaration of 'x' either the address or the value width are not in range [1..2147483647]\n");
  EXPECT_TRUE(TypeChecker_is_type_wellformed(tc, SymbTablePkg_signed_word_type(t.env, 64), x));
  SymbType_destroy(w0);
  SymbType_destroy(wa0);
}

TEST_F(TypeCheckerTest, LayersAndTables)
{
  EXPECT_TRUE(TypeChecker_check_symb_table(tc));
  // Defines are checked only when every variable type is fine.
  SymbLayer_ptr bad_var = SymbTable_create_layer(st, "bad_var", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(bad_var, v("w0"), SymbType_create(t.env, SYMB_TYPE_SIGNED_WORD, t.num(0)));
  SymbLayer_declare_define(bad_var, v("bad"), nullptr, parse("b + 1"));
  EXPECT_FALSE(TypeChecker_check_layer(tc, bad_var));
  EXPECT_EQ(messages(), "E: in the declaration of 'w0' the Word width is not a positive number (from range [1..2147483647])\n");
  SymbLayer_ptr bad_def = SymbTable_create_layer(st, "bad_def", SYMB_LAYER_POS_TOP);
  SymbLayer_declare_define(bad_def, v("bad2"), nullptr, parse("w8 + i"));
  SymbLayer_declare_define(bad_def, v("good"), nullptr, parse("b"));
  // The table's layers in order: bad_def (on top) fails first and ends the check.
  EXPECT_FALSE(TypeChecker_check_symb_table(tc));
  EXPECT_EQ(messages(), "E: illegal operand types of \"+\" : unsigned word[8] and integer\n");
}

TEST_F(TypeCheckerTest, CopiesAreIndependent)
{
  EXPECT_EQ(type_of(parse("i + 1")), "integer");
  SymbTable_ptr copy = SymbTable_copy(st, nullptr);
  TypeChecker_ptr ctc = SymbTable_get_type_checker(copy);
  EXPECT_NE(ctc, tc);
  EXPECT_EQ(TypeChecker_get_symb_table(ctc), copy);
  // Same walkers, in the same order, mastered by the copy.
  const char* names[] = {"Core SMV Type Checker", "Statements SMV Type Checker", "PSL Type Checker"};
  for (const char* name : names) {
    NodeWalker_ptr w = MasterNodeWalker_get_walker(MASTER_NODE_WALKER(ctc), name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_EQ(w->master, MASTER_NODE_WALKER(ctc));
  }
  node_ptr z = v("z");
  SymbLayer_declare_state_var(SymbTable_create_layer(copy, "extra", SYMB_LAYER_POS_BOTTOM), z,
                              SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  EXPECT_EQ(show(TypeChecker_get_expression_type(ctc, z, nullptr)), "boolean");
  EXPECT_EQ(type_of(z), "error-type");
  EXPECT_EQ(messages(), "E: undefined identifier 'z'\n");
  // The copy's finder works for the copy.
  EXPECT_EQ(TypeChecker_find_type_in_expr(ctc, op(AND, z, v("b")), nullptr, SymbTablePkg_boolean_type(t.env)),
            op(AND, z, v("b")));
  SymbTable_destroy(copy);
  EXPECT_EQ(type_of(v("b")), "boolean");
}

// An extension checker: takes the core checker's place, handles `floor`
// itself and calls the core operations for everything else.
SymbType_ptr floor_check(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  if (node_get_type(expr) != FLOOR) return checker_core_check_expr(self, expr, context);
  SymbType_ptr t = checker_base_throw_check_expr(self, car(expr), context);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  return SymbType_is_real(t) ? SymbTablePkg_integer_type(env) : SymbTablePkg_error_type(env);
}

TEST_F(TypeCheckerTest, ExtensionCheckerReplacesTheCoreWalker)
{
  NodeWalker_ptr core = MasterNodeWalker_unregister_walker(MASTER_NODE_WALKER(tc), "Core SMV Type Checker");
  ASSERT_NE(core, nullptr);
  NodeWalker_destroy(core);
  CheckerCore_ptr ext = ALLOC(CheckerCore_TAG, 1);
  checker_core_init(ext, t.env, "Extended Core Type Checker", TARVO_EXPR_SYMBOL_FIRST,
                    TARVO_EXPR_SYMBOL_LAST - TARVO_EXPR_SYMBOL_FIRST);
  ext->check_expr = floor_check;
  MasterNodeWalker_register_walker(MASTER_NODE_WALKER(tc), NODE_WALKER(ext));
  // floor nested under core operators: the operands come back to the
  // extension through the master.
  EXPECT_EQ(type_of(parse("floor(r) + i")), "integer");
  EXPECT_EQ(type_of(op(INIT, parse("floor(r) = 2"))), "boolean");
  EXPECT_EQ(messages(), "");
}

TEST_F(TypeCheckerTest, TypeErrorEndsTheCommandAndTheNextOneRuns)
{
  ErrorMgr_ptr errors = ErrorMgr_of(t.env);
  // What a command does with a flat model whose TRANS is ill typed.
  auto command = [&](node_ptr trans) {
    return ErrorMgr_protect(errors, [&] {
      if (!TypeChecker_check_constraints(tc, nullptr, trans, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        ErrorMgr_error_type_system_violation(errors);
      }
    });
  };
  EXPECT_FALSE(command(parse("next(i) = b")));
  EXPECT_EQ(t.take_err(),
            "\nTYPE ERROR file stdin: line 1 : illegal operand types of \"=\" : integer and boolean\n"
            "\nfile stdin: Type System Violation detected\n\n");
  EXPECT_EQ(ErrorMgr_get_long_jmp_depth(errors), 0);
  EXPECT_TRUE(command(parse("next(i) = i + 1")));
  EXPECT_EQ(t.take_err(), "");
}

// The type-in-expression finder.
TEST_F(TypeCheckerTest, FindTypeInExpression)
{
  SymbType_ptr clock = SymbTablePkg_clock_type(t.env);
  SymbType_ptr boolean = SymbTablePkg_boolean_type(t.env);
  node_ptr cl = v("cl"), b = v("b");
  node_ptr cmp = op(LT, cl, t.num(3));
  node_ptr e = op(AND, b, cmp);
  // Pre-order: the conjunction and the comparison are boolean, b is not a
  // clock, cl is.
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, e, nullptr, clock), cl);
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, e, nullptr, boolean), e);
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, cmp, nullptr, SymbTablePkg_integer_type(t.env)), t.num(3));
  node_ptr none = op(OR, b, v("b2"));
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, none, nullptr, clock), nullptr);
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, none, nullptr, clock), nullptr);
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, nullptr, nullptr, clock), nullptr);
  // A define whose body mentions a clock is found only by its own type.
  SymbLayer_declare_define(layer, v("dc"), nullptr, op(PLUS, cl, t.num(1)));
  SymbLayer_declare_define(layer, v("dk"), nullptr, cl);
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, op(LT, v("dc"), t.num(2)), nullptr, clock), nullptr);
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, op(LT, v("dk"), t.num(2)), nullptr, clock), v("dk"));
  // In a module context, and under a WRITE (whose inner pair is not typed).
  node_ptr m = top("m");
  SymbLayer_declare_state_var(layer, op(DOT, m, t.atom("c")), SymbType_create(t.env, SYMB_TYPE_CLOCK, nullptr));
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, op(GE, t.atom("c"), t.num(0)), m, clock), t.atom("c"));
  node_ptr write = op(WAWRITE, v("ia"), op(WAWRITE, v("i"), v("j")));
  EXPECT_EQ(TypeChecker_find_type_in_expr(tc, write, nullptr, SymbTablePkg_integer_type(t.env)), v("i"));
  EXPECT_EQ(messages(), "");
}

// Expressions the finder is never given (names left unresolved by the
// flattening, CONTEXT wrappers, bits of an encoding) are internal errors.
TEST_F(TypeCheckerTest, FindTypeInExpressionRefusesUnflattenedNodes)
{
  SymbType_ptr clock = SymbTablePkg_clock_type(t.env);
  for (node_ptr e : {v("nosuch"), op(CONTEXT, top("m"), v("b")), op(BIT, v("b"), t.num(0))}) {
    EXPECT_EXIT(TypeChecker_find_type_in_expr(tc, e, nullptr, clock), testing::ExitedWithCode(4),
                "reached invalid code");
  }
}

// A copy of a finder answers as its source, also once the source (and the
// not-found marker of its memo) is gone.
TEST_F(TypeCheckerTest, CopiedFinderOutlivesItsSource)
{
  SymbType_ptr clock = SymbTablePkg_clock_type(t.env);
  node_ptr cl = v("cl");
  node_ptr found = op(AND, v("b"), op(LT, cl, t.num(3)));
  node_ptr none = op(OR, v("b"), v("b2"));
  TypeInExprCore_ptr source = TypeInExprCore_create(tc);
  auto base = TYPE_IN_EXPR_BASE(source);
  EXPECT_EQ(TypeInExprBase_find_type_in_expr(base, found, nullptr, clock), cl);
  EXPECT_EQ(TypeInExprBase_find_type_in_expr(base, none, nullptr, clock), nullptr);
  auto copy = TYPE_IN_EXPR_CORE(Object_copy(OBJECT(source)));
  // The memo comes along; its not-found entries name the copy's marker.
  EXPECT_EQ(copy->memo_type, clock);
  EXPECT_EQ(OAHash_get_size(copy->memo), OAHash_get_size(source->memo));
  EXPECT_NE(copy->marker, source->marker);
  EXPECT_EQ(OAHash_lookup(copy->memo, none), copy->marker);
  EXPECT_EQ(OAHash_lookup(copy->memo, found), cl);
  TypeInExprCore_destroy(source);
  // New nodes take the place of the freed marker.
  for (int k = 100; k < 110; ++k) op(PLUS, v("i"), t.num(k));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(TypeInExprBase_find_type_in_expr(TYPE_IN_EXPR_BASE(copy), none, nullptr, clock), nullptr);
    EXPECT_EQ(TypeInExprBase_find_type_in_expr(TYPE_IN_EXPR_BASE(copy), found, nullptr, clock), cl);
  }
  TypeInExprCore_destroy(copy);
}

}  // namespace
