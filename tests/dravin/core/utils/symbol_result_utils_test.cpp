// Fresh names and layers, frame conditions, verdict texts and the small
// file and pattern services of the hybrid front end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "../flow/flow_env.h"
#include "dravin/core/utils/dravinResultUtils.h"
#include "dravin/core/utils/dravinSymbolUtils.h"
#include "dravin/core/utils/dravinNames.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Slist.h"

namespace {

// The symbol helpers answer from what the symbol table holds, so each test first fills a table, by
// a parsed formula or by declaring into a layer, and then compares nodes or printed text. Here
// FLAG and FLAG1 are taken, so the search for FLAG moves on to FLAG2.
TEST(DravinSymbolUtils, FreshNamesAndLayers)
{
  FlowEnv e;
  e.formula("FLAG : boolean; FLAG1 : boolean;", "TRUE");
  SymbTable_ptr st = e.st();
  EXPECT_EQ(dravin_utils_get_fresh_symbol(st, nullptr, "FLAG"), e.var("FLAG2"));
  // A base name that is still free comes back as it is, without a number.
  EXPECT_EQ(dravin_utils_get_fresh_symbol(st, nullptr, "other"), e.var("other"));
  // FLAG2 only in a layer not yet in the table: FLAG3.
  SymbLayer_ptr hidden = SymbTable_create_layer(st, "hidden", SYMB_LAYER_POS_DEFAULT);
  SymbLayer_declare_state_var(hidden, e.var("FLAG2"), SymbTablePkg_boolean_type(e.env));
  Slist_ptr layers = Slist_create();
  Slist_push(layers, hidden);
  // With FLAG, FLAG1 and now FLAG2 declared, the next free number is 3.
  EXPECT_EQ(dravin_utils_get_fresh_symbol_layers(st, layers, nullptr, "FLAG"), e.var("FLAG3"));
  Slist_destroy(layers);
  SymbTable_create_layer(st, "L_0", SYMB_LAYER_POS_DEFAULT);
  SymbTable_create_layer(st, "L_1", SYMB_LAYER_POS_DEFAULT);
  // Layer names put an underscore before the counter: L_0 and L_1 exist, so the base L gives L_2.
  EXPECT_STREQ(SymbLayer_get_name(dravin_utils_get_new_layer(st, "L", SYMB_LAYER_POS_DEFAULT)), "L_2");
}

TEST(DravinSymbolUtils, FrameConditions)
{
  FlowEnv e;
  e.formula("b : array 0..1 of boolean; n : integer; x : continuous; m : array word[2] of word[4]; IVAR i : boolean;",
            "TRUE");
  SymbTable_ptr st = e.st();
  node_ptr b = e.var("b");
  // An array is framed element by element, the highest index first here, and boolean elements are
  // tied with <-> where the integer below uses =.
  EXPECT_EQ(e.print(dravin_utils_create_fc(b, nullptr, false, st)), "((next(b[1]) <-> b[1]) & (next(b[0]) <-> b[0]))");
  EXPECT_EQ(e.print(dravin_utils_create_fc(e.var("n"), nullptr, false, st)), "next(n) = n");
  // A memory keeps its contents as a whole.
  EXPECT_EQ(e.print(dravin_utils_create_fc(e.var("m"), nullptr, false, st)), "next(m) = m");
  Set_t none = Set_MakeEmpty();
  // With no variables there is nothing to keep, so the result is plain TRUE and the guard g does
  // not appear in it.
  EXPECT_EQ(node_get_type(dravin_utils_create_fc_from_set(nullptr, false, st, none, e.atom("g"))), TRUEEXP);
  Set_t one = Set_MakeSingleton((Set_Element_t)e.var("n"));
  // The guard becomes the premise of an implication, so n is held only in steps where g is true.
  EXPECT_EQ(e.print(dravin_utils_create_fc_from_set(nullptr, false, st, one, e.atom("g"))), "(g -> next(n) = n)");
  Set_ReleaseSet(one);
  EXPECT_TRUE(dravin_utils_var_needs_fc(st, e.var("n")));
  EXPECT_TRUE(dravin_utils_var_needs_fc(st, b));
  // An input has no value carried from one state to the next, so there is nothing to hold.
  EXPECT_FALSE(dravin_utils_var_needs_fc(st, e.var("i")));
  Olist_ptr elems = Olist_create();
  // The elements are added to a list the caller creates and destroys; the range 0..1 gives two.
  dravin_utils_expand_array(st, b, elems);
  EXPECT_EQ(Olist_get_size(elems), 2);
  Olist_destroy(elems);
  Set_t values = Set_MakeSingleton((Set_Element_t)e.num(1));
  // Adding a member returns the set to go on with, so the result must be assigned back.
  values = Set_AddMember(values, (Set_Element_t)e.num(2));
  EXPECT_EQ(e.print(dravin_utils_gen_disj_eq_var(e.env, e.var("n"), values)), "(n = 1 | n = 2)");
  // A disjunction over no values is FALSE, the counterpart of the TRUE that the empty conjunction
  // gives above.
  EXPECT_EQ(node_get_type(dravin_utils_gen_disj_eq_var(e.env, e.var("n"), none)), FALSEEXP);
  Set_ReleaseSet(values);
  Set_ReleaseSet(none);
}

TEST(DravinResultUtils, VerdictTexts)
{
  FlowEnv e;
  e.formula("n : integer;", "TRUE");
  Prop_ptr p = Prop_create_partial(e.env, e.find(GE, e.var("n"), e.num(0)), Prop_Invar);
  // Taking the output empties the buffer, so the text checked next comes from the verdict print
  // alone.
  e.take_out();
  Prop_set_status(p, Prop_False);
  dravin_utils_print_mc_result(e.env, p, 3);
  std::string out = e.take_out();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(out.rfind("-- ", 0), 0u) << out;
  // The property is false but was never given a trace, hence the line about missing
  // counterexamples.
  EXPECT_NE(out.find(" is false.\nThere are no available counter-examples\n"), std::string::npos) << out;
  Prop_set_status(p, Prop_Unchecked);
  dravin_utils_print_mc_result(e.env, p, 12);
  out = e.take_out();
  // The bound passed in is printed only with the unknown verdict; the true verdict below ends its
  // line at once.
  EXPECT_NE(out.find(" is unknown\n--  no proof or counter-example found with bound 12\n"), std::string::npos) << out;
  Prop_set_status(p, Prop_True);
  dravin_utils_print_mc_result(e.env, p, 12);
  out = e.take_out();
  EXPECT_NE(out.find(" is true\n"), std::string::npos) << out;
  Prop_destroy(p);
}

TEST(DravinResultUtils, FilesStreamsAndPatterns)
{
  FlowEnv e;
  FILE* f = tmpfile();
  // The byte 0xFF becomes -1, the usual EOF, when kept in a signed char. A reader that compares a
  // char with EOF would stop here and lose the rest.
  fputc(0xFF, f);
  fputs("rest", f);
  rewind(f);
  char* text = dravin_utils_read_stream(f);
  EXPECT_EQ(std::string(text), std::string("\xff" "rest"));
  free(text);
  fclose(f);
  f = tmpfile();
  text = dravin_utils_read_stream(f);
  // An empty stream gives an allocated empty string rather than null, and the caller frees it like
  // the other.
  EXPECT_STREQ(text, "");
  free(text);
  fclose(f);
  // The process id keeps runs that share the temporary directory apart, so the numbering can be
  // expected to start at 0.
  std::string prefix = std::string(testing::TempDir()) + "dravin_newfile_" + std::to_string(getpid()) + "_";
  char* first = dravin_utils_get_new_file(prefix.c_str(), "smt2");
  EXPECT_EQ(std::string(first), prefix + "0.smt2");
  // Creating the first file makes its number taken; the next request with the same prefix must
  // then move on to 1.
  FILE* made = fopen(first, "w");
  fclose(made);
  char* second = dravin_utils_get_new_file(prefix.c_str(), "smt2");
  EXPECT_EQ(std::string(second), prefix + "1.smt2");
  remove(first);
  free(first);
  free(second);
  EXPECT_TRUE(dravin_match_pattern(e.env, "^p[0-9]+$", "p12"));
  EXPECT_FALSE(dravin_match_pattern(e.env, "^p[0-9]+$", "q12"));
  double t = 0;
  // One double serves both calls. Only its sign is checked, since the time between them can be too
  // short to measure.
  dravin_stats_start_timer(&t);
  dravin_stats_stop_timer(&t);
  EXPECT_GE(t, 0.0);
}

}  // namespace

namespace {

// These variables are declared straight into a layer, without parsing a model.
TEST(DravinSymbolUtils, TimedEqualitiesScalarTypesAndTypeTests)
{
  FlowEnv e;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(e.env, ENV_SYMB_TABLE);
  SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
  SymbLayer_declare_state_var(model, e.var("n"), SymbTablePkg_integer_type(e.env));
  SymbLayer_declare_state_var(model, e.var("b"), SymbTablePkg_boolean_type(e.env));
  Set_t vars = Set_MakeSingleton((Set_Element_t)e.var("n"));
  vars = Set_AddMember(vars, (Set_Element_t)e.var("b"));
  // Each variable is equated with itself at times 1 and 3: the integer n with =, the boolean b
  // with <->.
  EXPECT_EQ(e.print(dravin_utils_encode_var_eq_set(e.env, vars, 1, 3)), "(@1{n} = @3{n} & (@1{b} <-> @3{b}))");
  // One matching member is enough: b is boolean although n is not. The type test is passed in as a
  // function.
  EXPECT_TRUE(dravin_utils_set_has_vars_of_type(st, vars, SymbType_is_boolean));
  EXPECT_FALSE(dravin_utils_set_has_vars_of_type(st, vars, SymbType_is_real));
  Set_ReleaseSet(vars);
  node_ptr values = e.find(CONS, e.atom("lo"), e.find(CONS, e.atom("hi"), nullptr));
  SymbType_ptr t = dravin_utils_create_scalar_type(st, e.find(SCALAR, values));
  EXPECT_TRUE(SymbType_is_enum(t));
  // Nothing declared lo or hi before, so it is the creation of the scalar type that makes its
  // values constants in the table.
  EXPECT_TRUE(SymbTable_is_symbol_constant(st, e.atom("lo")));
  EXPECT_TRUE(SymbTable_is_symbol_constant(st, e.atom("hi")));
  SymbType_destroy(t);
}

// Only state variables (or arrays of them) need a frame condition; the
// reserved process variables sit under the process context.
TEST(DravinSymbolUtils, FrameConditionNeedsAndProcessVariables)
{
  FlowEnv e;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(e.env, ENV_SYMB_TABLE);
  SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
  SymbLayer_declare_state_var(model, e.var("s"), SymbTablePkg_boolean_type(e.env));
  SymbLayer_declare_frozen_var(model, e.var("f"), SymbTablePkg_boolean_type(e.env));
  SymbLayer_declare_input_var(model, e.var("i"), SymbTablePkg_boolean_type(e.env));
  // The define d stands for the state variable s, yet it needs no frame condition: it has no value
  // of its own and follows s.
  SymbLayer_declare_define(model, e.var("d"), nullptr, e.var("s"));
  EXPECT_TRUE(dravin_utils_var_needs_fc(st, e.var("s")));
  for (const char* name : {"f", "i", "d"}) EXPECT_FALSE(dravin_utils_var_needs_fc(st, e.var(name))) << name;
  node_ptr p = e.var("p");
  EXPECT_EQ(e.print(dravin_utils_get_event_var(e.env, p)), "p.EVENT");
  EXPECT_EQ(e.print(dravin_utils_get_time_var(e.env, p)), "p.time");
  EXPECT_EQ(e.print(dravin_utils_get_delta_var(e.env, p)), "p.delta");
  // A null process means the top level, so the name comes back without a prefix.
  EXPECT_EQ(dravin_utils_get_event_var(e.env, nullptr), e.var("EVENT"));
}

}  // namespace
