// Flag variables: fresh names per prefix, one flag per conjunct, kinds.
#include "dravin/core/parser/lumo_fixture.h"
#include "dravin/core/translate/dravinFlagsUtils.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/assoc.h"

namespace {

// Declares flags in a layer of the test environment's symbol table and checks the names, the
// variable kinds and the table from conjunct to flag.
class Flags : public LumoTest {
 protected:
  SymbTable_ptr st() { return (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE); }
};

TEST_F(Flags, FreshNamesKindsAndConjuncts)
{
  SymbLayer_ptr layer = SymbTable_create_layer(st(), "flags", SYMB_LAYER_POS_BOTTOM);
  // The three requests share a prefix but differ in kind; the numbering follows the name alone,
  // giving FLAG, FLAG1, FLAG2.
  node_ptr f1 = dravin_flags_utils_declare_flag_with_name(st(), layer, "FLAG", VAR);
  node_ptr f2 = dravin_flags_utils_declare_flag_with_name(st(), layer, "FLAG", FROZENVAR);
  node_ptr f3 = dravin_flags_utils_declare_flag_with_name(st(), layer, "FLAG", IVAR);
  // Flat names without context.
  auto flat = [&](const char* n) { return t.find(DOT, nullptr, t.atom(n)); };
  // Pointer comparison is enough, since find returns the shared node for equal content.
  EXPECT_EQ(f1, flat("FLAG"));
  EXPECT_EQ(f2, flat("FLAG1"));
  EXPECT_EQ(f3, flat("FLAG2"));
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st(), f1));
  EXPECT_TRUE(SymbTable_is_symbol_frozen_var(st(), f2));
  EXPECT_TRUE(SymbTable_is_symbol_input_var(st(), f3));
  hash_ptr flags = new_assoc();
  node_ptr a = t.atom("a");
  node_ptr b = t.atom("b");
  // The conjuncts of a & (b & a) are a, b and a, so three flags are declared for two keys.
  dravin_flags_utils_declare_flag_for_conjunction(st(), layer, t.find(AND, a, t.find(AND, b, a)), flags, "M", VAR);
  EXPECT_NE(find_assoc(flags, a), nullptr);
  EXPECT_NE(find_assoc(flags, b), nullptr);
  // a met twice: its second flag replaced the first (M, M1, M2 declared).
  EXPECT_EQ(find_assoc(flags, a), flat("M2"));
  // A null expression has to pass without an error.
  dravin_flags_utils_declare_flag_for_conjunction(st(), layer, nullptr, flags, "M", VAR);
  free_assoc(flags);
  // EXPECT_EXIT runs the call in a child process, so the exit for a kind that is no variable
  // leaves this test running.
  EXPECT_EXIT(dravin_flags_utils_declare_flag_with_name(st(), layer, "BAD", DEFINE), ::testing::ExitedWithCode(1), "");
}

}  // namespace
