// Hybrid properties: parsing by type, the database view (adding, names,
// ill-typed properties) and copies that keep their model.
#include <string>

#include "dravin/core/parser/lumo_fixture.h"
#include "dravin/core/prop/DravinProp.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/prob/prob.h"

namespace {

// Adds a symbol table layer to the reader fixture with one variable of each type the tests need: x
// boolean, r real and c continuous. The database checks types against this table, so the tests can
// tell badly typed properties from well-typed ones.
class DravinPropTest : public LumoTest {
 protected:
  DravinPropTest()
  {
    st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
    SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
    SymbLayer_declare_state_var(layer, top("x"), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
    SymbLayer_declare_state_var(layer, top("r"), SymbType_create(t.env, SYMB_TYPE_REAL, nullptr));
    SymbLayer_declare_state_var(layer, top("c"), SymbType_create(t.env, SYMB_TYPE_CONTINUOUS, nullptr));
  }
  // A top-level name is a DOT node with an empty left side, the form that show prints as DOT(-,
  // x).
  node_ptr top(const char* n) { return t.find(DOT, nullptr, t.atom(n)); }
  DravinPropDbAccessor_ptr db() { return DravinProp_get_db_accessor(t.env); }
  // Gives the index of the new property, or -1 when the text or the type is refused.
  int add(const char* text, int type, node_ptr name = nullptr)
  {
    return DravinPropDbAccessor_prop_parse_and_add(db(), st, text, type, name);
  }
  SymbTable_ptr st = nullptr;
};

TEST_F(DravinPropTest, FromStringByType)
{
  DravinProp_ptr p = DravinProp_create_from_string(t.env, "G x", Prop_Ltl);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(show(Prop_get_expr(PROP(p))), "CONTEXT(-, OP_GLOBAL(x))");
  // The index is -1 because this property was created on its own and never added to a database.
  EXPECT_EQ(Prop_get_index(PROP(p)), -1);
  EXPECT_EQ(Prop_get_status(PROP(p)), Prop_Unchecked);
  EXPECT_STREQ(Prop_get_type_as_string(PROP(p)), "LTL");
  // The model is compared by address alone, so a local integer can stand in for one. The copy must
  // carry the same pointer, and setting it must not disturb the first property.
  int model = 7;
  DravinProp_set_model(p, &model);
  auto copy = (DravinProp_ptr)Object_copy(OBJECT(p));
  EXPECT_EQ(DravinProp_get_model(copy), &model);
  EXPECT_EQ(DravinProp_get_model(p), &model);
  DravinProp_destroy(copy);
  DravinProp_destroy(p);

  t.take_err();
  EXPECT_EQ(DravinProp_create_from_string(t.env, "G x", Prop_Invar), nullptr);
  // Two messages are expected: the reader's, which names the operator it refused, and then the
  // property parser's, which names the expected kind.
  EXPECT_EQ(t.take_err(), "\nfile <command-line>: line 1: : unexpected LTL operators \n"
                          "Parsing error: expected an \"Invar\" expression.\n");
  p = DravinProp_create_from_string(t.env, "x IN m.p", Prop_Invar);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(show(Prop_get_expr(PROP(p))), "CONTEXT(DOT(DOT(-, m), p), x)");
  DravinProp_destroy(p);
  p = DravinProp_create_from_string(t.env, "der(r) > 0", Prop_Hreltl);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(Prop_get_type_as_string(PROP(p)), "HRELTLSPEC");
  DravinProp_destroy(p);
  EXPECT_EQ(DravinProp_create_from_string(t.env, "x", Prop_Ctl), nullptr);
  EXPECT_EQ(t.take_err(), "Required to parse a property of unsupported type.\n");
}

TEST_F(DravinPropTest, DatabaseView)
{
  // Later indices are stated relative to this one, so the test does not depend on the database
  // starting empty.
  const int first = add("G x", Prop_Ltl, t.atom("p1"));
  ASSERT_GE(first, 0);
  Prop_ptr p = PropDbAccessor_get_prop_at_index(PROP_DB_ACCESSOR(db()), first);
  EXPECT_EQ(Prop_get_name(p), t.atom("p1"));
  EXPECT_EQ(Prop_get_index(p), first);
  EXPECT_EQ(add("r < 2", Prop_Invar), first + 1);
  EXPECT_EQ(add("G (der(c) <= 3 -> x)", Prop_Hreltl), first + 2);
  // Refused texts and types leave the database as it was.
  t.take_err();
  EXPECT_EQ(add("x", Prop_CompId), -1);
  EXPECT_EQ(add("F x", Prop_Invar), -1);
  EXPECT_NE(t.take_err().find("Parsing error: expected an \"Invar\" expression.\n"), std::string::npos);
  // The text parses, but adding 1 to the boolean x is a type error, so the property is refused at
  // a later stage than the two above.
  EXPECT_EQ(add("G (x + 1)", Prop_Ltl), -1);
  EXPECT_NE(t.take_err().find("ERROR: Property \""), std::string::npos);
  // r is well typed but real, and a property must be a truth value.
  EXPECT_EQ(add("r", Prop_Ltl), -1);
  // der of a variable that is not continuous is ill typed.
  EXPECT_EQ(add("der(r) > 0", Prop_Hreltl), -1);
  EXPECT_NE(t.take_err().find("illegal operand type of: der\" : real"), std::string::npos);
  // The last accepted index was first + 2, so getting first + 3 shows that the five refused
  // additions took no index.
  EXPECT_EQ(add("x", Prop_Invar), first + 3);
  // Two accessors on one database share one tag mask.
  auto db2 = DravinPropDbAccessor_create((ProblemDb_ptr)TarvoEnv_get_value(t.env, ENV_PROBLEM_DB));
  EXPECT_EQ(ProblemDbAccessor_get_tags_mask(PROBLEM_DB_ACCESSOR(db2)),
            ProblemDbAccessor_get_tags_mask(PROBLEM_DB_ACCESSOR(db())));
  // This test created the second accessor and must destroy it; the one from db() belongs to the
  // environment.
  DravinPropDbAccessor_destroy(db2);
}

// The front end's start made the view over the problem database; its stop
// removes it (a second stop does nothing) and a new start makes it again.
TEST_F(DravinPropTest, AccessorLivesFromInitToQuit)
{
  ASSERT_NE(db(), nullptr);
  EXPECT_EQ(PROP_DB_ACCESSOR(db())->db, (ProblemDb_ptr)TarvoEnv_get_value(t.env, ENV_PROBLEM_DB));
  DravinProp_quit(t.env);
  // After the stop the lookup gives null and not a stale pointer, so the second stop has nothing
  // left to release.
  EXPECT_EQ(db(), nullptr);
  DravinProp_quit(t.env);
  DravinProp_init(t.env);
  EXPECT_NE(db(), nullptr);
}

}  // namespace
