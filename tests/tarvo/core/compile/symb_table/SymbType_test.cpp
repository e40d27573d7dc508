// Symbol types, function signatures and the shared-type registry.
#include <cstdlib>
#include <string>

#include "symb_fixture.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/WordNumber.h"

namespace {

// Adds printing and short names for the registry's shared types to the symbol fixture. The shared_
// helpers hand out registry instances, which the tests compare by pointer and do not have to
// destroy. The fixture's boolean(), integer() and uword() create new instances instead, and so
// does enum_of here; those belong to the test.
struct SymbTypeTest : SymbFixture {
  MasterPrinter_ptr printer() const { return (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER); }
  // SymbType_sprint hands back a heap string that the caller must release with free, so the text
  // is copied first and the result can be used directly inside an expectation.
  std::string print(SymbType_ptr type) const {
    char* s = SymbType_sprint(type, printer());
    std::string r = s;
    free(s);
    return r;
  }
  // The list built here is not released with the type. A test that wants it freed must read it
  // with SymbType_get_enum_type_values before destroying the type, and free it itself afterwards.
  SymbType_ptr enum_of(std::vector<node_ptr> values) const {
    return SymbType_create(t.env, SYMB_TYPE_ENUM, list(std::move(values)));
  }
  SymbType_ptr shared_bool() const { return SymbTablePkg_boolean_type(t.env); }
  SymbType_ptr shared_int() const { return SymbTablePkg_integer_type(t.env); }
  SymbType_ptr shared_real() const { return SymbTablePkg_real_type(t.env); }
  SymbType_ptr shared_symb() const { return SymbTablePkg_pure_symbolic_enum_type(t.env); }
  SymbType_ptr shared_int_symb() const { return SymbTablePkg_int_symbolic_enum_type(t.env); }
};

TEST_F(SymbTypeTest, EnumerationKindPrintingAndSharing) {
  SymbType_ptr ints = enum_of({t.num(1), t.num(2)});
  EXPECT_TRUE(SymbType_is_pure_int_enum(ints));
  EXPECT_EQ(print(ints), "{1, 2}");
  EXPECT_EQ(SymbType_make_memory_shared(ints), shared_int());  // not the integer enumeration

  // One symbol beside one number is enough for the mixed kind. Sharing drops the values: {a, 1}
  // becomes the registry's general type, which prints as a kind name and not as a value list.
  SymbType_ptr mixed = enum_of({t.atom("a"), t.num(1)});
  EXPECT_TRUE(SymbType_is_int_symbolic_enum(mixed));
  EXPECT_EQ(print(SymbType_make_memory_shared(mixed)), "integer-and-symbolic-enum");
  EXPECT_EQ(print(SymbTablePkg_pure_int_enum_type(t.env)), "integer-enum");
  // A shared type is mapped by its kind like any other: the shared integer
  // enumeration stands for integer-only enumerations, whose shared form is
  // the integer type.
  EXPECT_EQ(SymbType_make_memory_shared(SymbTablePkg_pure_int_enum_type(t.env)), shared_int());
  EXPECT_EQ(SymbType_make_memory_shared(shared_symb()), shared_symb());
  EXPECT_EQ(SymbType_make_memory_shared(shared_int_symb()), shared_int_symb());
  EXPECT_EQ(print(shared_symb()), "symbolic-enum");

  // An enumeration may have no values at all. With no integer in it, it counts as purely symbolic,
  // and its value list is the null list.
  SymbType_ptr empty = SymbType_create(t.env, SYMB_TYPE_ENUM, nullptr);
  EXPECT_TRUE(SymbType_is_pure_symbolic_enum(empty));
  EXPECT_EQ(SymbType_get_enum_type_values(empty), nullptr);

  // The copy shares the value list; destroying both leaves it intact.
  node_ptr values = SymbType_get_enum_type_values(mixed);
  SymbType_ptr copy = SymbType_copy(mixed);
  EXPECT_EQ(SymbType_get_enum_type_values(copy), values);
  // Both types go before the list is looked at again. The list was fetched earlier because neither
  // pointer may be used after this point.
  SymbType_destroy(copy);
  SymbType_destroy(mixed);
  // The values a and 1 are still both there, which shows that neither destroy released the list.
  // Freeing it is therefore left to the test.
  EXPECT_EQ(llength(values), 2);
  free_list(t.nodes(), values);
  SymbType_destroy(ints);
  SymbType_destroy(empty);
}

TEST_F(SymbTypeTest, PrintingOfEveryKind) {
  SymbType_ptr b = shared_bool();
  SymbType_ptr w8 = SymbTablePkg_unsigned_word_type(t.env, 8);
  // Built from the inside out: 0..1 of boolean is the element type of 2..3. The printed text runs
  // the other way, with the outer bounds first.
  SymbType_ptr arr = SymbTablePkg_array_type(SymbTablePkg_array_type(b, 0, 1), 2, 3);
  SymbType_ptr args[] = {w8, b};
  // This type is created and not taken from the registry, so it is the one entry of the table that
  // has to be destroyed at the end. In its text the argument types are joined by " * " and the
  // return type follows "->".
  SymbType_ptr fun = SymbType_create_nfunction(t.env, NFunction_create_uninterpreted(2, args, shared_int()));
  struct Case {
    SymbType_ptr type;
    const char* text;
  } cases[] = {
      {SymbTablePkg_no_type(t.env), "no-type"},
      {SymbTablePkg_statement_type(t.env), "statement"},
      {b, "boolean"},
      {shared_int(), "integer"},
      {shared_real(), "real"},
      {SymbTablePkg_continuous_type(t.env), "continuous"},
      {SymbTablePkg_clock_type(t.env), "clock"},
      {SymbTablePkg_signed_word_type(t.env, 4), "signed word[4]"},
      {w8, "unsigned word[8]"},
      {SymbTablePkg_wordarray_type(t.env, 3, w8), "array word[3] of unsigned word[8]"},
      {arr, "array 2..3 of array 0..1 of boolean"},
      {SymbTablePkg_intarray_type(t.env, b), "array integer of boolean"},
      {SymbTablePkg_boolean_set_type(t.env), "boolean-set"},
      {SymbTablePkg_integer_set_type(t.env), "integer-set"},
      {SymbTablePkg_real_set_type(t.env), "real-set"},
      {SymbTablePkg_symbolic_set_type(t.env), "symbolic-set"},
      {SymbTablePkg_integer_symbolic_set_type(t.env), "integer-symbolic-set"},
      {SymbTablePkg_error_type(t.env), "error-type"},
      {fun, "unsigned word[8] * boolean -> integer"},
  };
  for (const Case& c : cases) EXPECT_EQ(print(c.type), c.text);
  SymbType_destroy(fun);
}

TEST_F(SymbTypeTest, Equality) {
  SymbType_ptr ab = enum_of({t.atom("a"), t.atom("b")});
  SymbType_ptr ba = enum_of({t.atom("b"), t.atom("a")});
  SymbType_ptr a = enum_of({t.atom("a")});
  // Enumerations are compared as sets of values, so the order of {a, b} and {b, a} does not
  // matter, while dropping b makes a different type.
  EXPECT_TRUE(SymbType_equals(ab, ba));
  EXPECT_FALSE(SymbType_equals(ab, a));
  // Two separate instances, so a pointer comparison would fail here; equality has to come from the
  // kind.
  SymbType_ptr i1 = integer();
  SymbType_ptr i2 = integer();
  EXPECT_TRUE(SymbType_equals(i1, i2));
  EXPECT_FALSE(SymbType_equals(SymbTablePkg_integer_set_type(t.env), SymbTablePkg_real_set_type(t.env)));
  EXPECT_TRUE(SymbType_equals(SymbTablePkg_real_set_type(t.env), SymbTablePkg_real_set_type(t.env)));
  SymbType_ptr w1 = uword(4);
  SymbType_ptr w2 = uword(5);
  EXPECT_FALSE(SymbType_equals(w1, w2));
  // The element type is created in place and the test keeps no pointer to it, so its release goes
  // with the array and it is missing from the cleanup list below.
  SymbType_ptr arr1 = SymbType_create_array(boolean(), 0, 3);
  SymbType_ptr arr2 = SymbType_copy(arr1);
  SymbType_ptr arr3 = SymbType_create_array(boolean(), 0, 4);
  EXPECT_TRUE(SymbType_equals(arr1, arr2));
  EXPECT_FALSE(SymbType_equals(arr1, arr3));
  // A private array is mapped to the registry's instance with the same element type and bounds,
  // which is why a pointer comparison is right here.
  EXPECT_EQ(SymbType_make_memory_shared(arr1), SymbTablePkg_array_type(shared_bool(), 0, 3));
  // Distinct instances of a kind that only exists shared: an internal error.
  SymbType_ptr odd = SymbType_create(t.env, SYMB_TYPE_SET_INT, nullptr);
  // The second operand is the registry's integer-set and the first a private instance of the same
  // kind. The two real-set operands above were one and the same pointer, and that case is
  // accepted.
  EXPECT_TRUE(t.fails([&] { SymbType_equals(odd, SymbTablePkg_integer_set_type(t.env)); }));
  EXPECT_NE(t.take_err().find("SymbType_equals: Unknown type combination."), std::string::npos);
  // Cleanup for the private instances. The value list must be read before the type is destroyed;
  // other kinds pass a null, that is empty, list to free_list.
  for (SymbType_ptr x : {ab, ba, a, i1, i2, w1, w2, arr1, arr2, arr3, odd}) {
    node_ptr values = SymbType_is_enum(x) ? SymbType_get_enum_type_values(x) : nullptr;
    SymbType_destroy(x);
    free_list(t.nodes(), values);
  }
}

// Callers may compare registry types by pointer only if equal requests give the same instance.
// These checks cover plain kinds, words by sign and width, and arrays by element type and bounds.
TEST_F(SymbTypeTest, RegistryReturnsOneInstancePerType) {
  EXPECT_EQ(SymbTablePkg_boolean_type(t.env), SymbTablePkg_boolean_type(t.env));
  EXPECT_TRUE(SymbType_is_memory_shared(SymbTablePkg_boolean_type(t.env)));
  EXPECT_EQ(SymbTablePkg_unsigned_word_type(t.env, 8), SymbTablePkg_unsigned_word_type(t.env, 8));
  EXPECT_NE(SymbTablePkg_unsigned_word_type(t.env, 8), SymbTablePkg_signed_word_type(t.env, 8));
  EXPECT_EQ(SymbTablePkg_array_type(shared_int(), 1, 2), SymbTablePkg_array_type(shared_int(), 1, 2));
  EXPECT_NE(SymbTablePkg_array_type(shared_int(), 1, 2), SymbTablePkg_array_type(shared_int(), 1, 3));
  EXPECT_EQ(SymbTablePkg_intarray_type(t.env, shared_int()), SymbTablePkg_intarray_type(t.env, shared_int()));
  // Destroying a shared type through the ordinary path keeps it.
  SymbType_destroy(SymbTablePkg_integer_type(t.env));
  EXPECT_TRUE(SymbType_is_integer(SymbTablePkg_integer_type(t.env)));
  // The clock's inner type follows the time domain.
  TarvoEnv_set_value(t.env, "env_time_domain_type", (void*)(intptr_t)2);
  // The stored domain is consulted on the call and not fixed when the package starts: with 2 the
  // inner type is integer, and after the change to 3 the same call gives real.
  EXPECT_EQ(SymbTablePkg_clock_inner_type(t.env), shared_int());
  TarvoEnv_set_value(t.env, "env_time_domain_type", (void*)(intptr_t)3);
  EXPECT_EQ(SymbTablePkg_clock_inner_type(t.env), shared_real());
}

TEST_F(SymbTypeTest, PackageQuitRemovesEveryKey) {
  // A second environment is used because quitting the package in t.env would remove the registry
  // while the fixture still holds a table it has to destroy.
  PkgTestEnv other;
  // Two word widths are requested so that the word table has entries when the package quits.
  SymbTablePkg_unsigned_word_type(other.env, 1);
  SymbTablePkg_unsigned_word_type(other.env, 8);
  auto* table = (SymbTable_ptr)TarvoEnv_get_value(other.env, ENV_SYMB_TABLE);
  // Asserted, since the next lines pass the table on. It exists from the start but holds no layers
  // and no symbols.
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(NodeList_get_length(SymbTable_get_layers(table)), 0);
  EXPECT_EQ(SymbTable_get_symbols_num(table), 0);
  SymbTablePkg_quit(other.env);
  for (const char* key : {"+-_symb_table", "symb_table_boolean_type", "symb_table_error_type",
                          "symb_table_width_to_word_type_hash", "symb_table_subtypes"}) {
    EXPECT_FALSE(TarvoEnv_has_value(other.env, key)) << key;
  }
  SymbTablePkg_init(other.env);  // the fixture's destructor quits again
}

TEST_F(SymbTypeTest, MinimalCommonAndConversion) {
  SymbType_ptr b = shared_bool();
  SymbType_ptr i = shared_int();
  SymbType_ptr r = shared_real();
  SymbType_ptr s = shared_symb();
  SymbType_ptr is = shared_int_symb();
  SymbType_ptr c = SymbTablePkg_continuous_type(t.env);
  SymbType_ptr iset = SymbTablePkg_integer_set_type(t.env);
  SymbType_ptr rset = SymbTablePkg_real_set_type(t.env);
  SymbType_ptr sset = SymbTablePkg_symbolic_set_type(t.env);
  SymbType_ptr isset = SymbTablePkg_integer_symbolic_set_type(t.env);
  SymbType_ptr bset = SymbTablePkg_boolean_set_type(t.env);
  // The common type is the smallest one that covers both operands, or null if there is none.
  // Integer and real give real; integer and symbolic-enum give the mixed enumeration. Boolean and
  // integer have none, yet their set types do meet in integer-symbolic-set. Arrays need equal
  // bounds, and then their element types are combined: 0..1 of integer and 0..1 of real give 0..1
  // of real.
  struct Case {
    SymbType_ptr a, b, common;
  } common[] = {
      {i, r, r},         {i, s, is},       {b, i, nullptr}, {i, i, i},         {c, i, c},
      {r, c, c},         {s, is, is},      {iset, rset, rset}, {rset, sset, nullptr}, {iset, sset, isset},
      {bset, iset, isset}, {b, s, nullptr},
      {SymbTablePkg_array_type(i, 0, 1), SymbTablePkg_array_type(r, 0, 1), SymbTablePkg_array_type(r, 0, 1)},
      {SymbTablePkg_array_type(i, 0, 1), SymbTablePkg_array_type(r, 0, 2), nullptr},
  };
  for (const Case& k : common) {
    EXPECT_EQ(SymbType_get_minimal_common(k.a, k.b), k.common) << print(k.a) << " / " << print(k.b);
  }
  // Conversion has a direction, unlike the common type above. The right type must fit into the
  // left one, and the result is then the left type: real takes integer, but integer does not take
  // real, and the mixed enumeration takes symbols but not the reverse.
  struct Conv {
    SymbType_ptr left, right, result;
  } conversions[] = {
      {r, i, r},  {i, r, nullptr}, {is, s, is}, {is, i, is}, {s, is, nullptr}, {c, r, c},
      {isset, sset, isset}, {iset, isset, nullptr}, {b, i, nullptr},
  };
  for (const Conv& k : conversions) {
    EXPECT_EQ(SymbType_convert_right_to_left(k.left, k.right), k.result) << print(k.left) << " <- " << print(k.right);
  }
  EXPECT_EQ(SymbType_get_greater(i, r), r);
  // Going to the set type fails with null for a word, which has no set form. The way back is more
  // lenient: a type that is no set, such as boolean, is returned unchanged.
  EXPECT_EQ(SymbType_make_set_type(s), sset);
  EXPECT_EQ(SymbType_make_set_type(SymbTablePkg_unsigned_word_type(t.env, 2)), nullptr);
  EXPECT_EQ(SymbType_make_from_set_type(isset), is);
  EXPECT_EQ(SymbType_make_from_set_type(b), b);
}

TEST_F(SymbTypeTest, SizesAndWordValues) {
  // The size of an enumeration is the number of bits needed to number its values, and at least 1.
  // So 1 and 2 values need 1 bit, 3 and 4 need 2, and 5 and 8 need 3.
  const int expected[] = {1, 1, 2, 2, 3, 3};
  const int counts[] = {1, 2, 3, 4, 5, 8};
  for (int k = 0; k < 6; ++k) {
    std::vector<node_ptr> values;
    for (int v = 0; v < counts[k]; ++v) values.push_back(t.num(v));
    SymbType_ptr e = enum_of(values);
    EXPECT_EQ(SymbType_calculate_type_size(e), expected[k]) << counts[k] << " values";
    node_ptr l = SymbType_get_enum_type_values(e);
    SymbType_destroy(e);
    free_list(t.nodes(), l);
  }
  SymbType_ptr w2 = SymbTablePkg_unsigned_word_type(t.env, 2);
  EXPECT_EQ(SymbType_calculate_type_size(w2), 2);
  node_ptr all = SymbType_generate_all_word_values(w2);
  ASSERT_EQ(llength(all), 4);
  int v = 0;
  // A word of width 2 has the values 0 to 3, expected in ascending order. The nodes are compared
  // by pointer, so the generated constants must be the same nodes that t.uw finds.
  for (node_ptr l = all; l != nullptr; l = cdr(l), ++v) EXPECT_EQ(car(l), t.uw(v, 2));
  free_list(t.nodes(), all);
}

TEST_F(SymbTypeTest, FunctionMainType) {
  SymbType_ptr b = shared_bool();
  SymbType_ptr i = shared_int();
  SymbType_ptr w = SymbTablePkg_unsigned_word_type(t.env, 8);
  struct Case {
    std::vector<SymbType_ptr> args;
    // The order of the arguments can matter. Integer wins over boolean in both orders, whereas for
    // a word and a boolean the later argument decides: {w, b} gives boolean and {b, w} gives the
    // word. A function without arguments has no main type.
    SymbType_ptr main;
  } cases[] = {{{w, b}, b}, {{i, b}, i}, {{b}, b}, {{}, nullptr}, {{b, w}, w}, {{b, i}, i}};
  for (Case& c : cases) {
    NFunction_ptr f = NFunction_create_uninterpreted((int)c.args.size(), c.args.data(), b);
    SymbType_ptr main = NFunction_get_main_type(f);
    if (c.main == nullptr) {
      EXPECT_EQ(main, nullptr);
    } else {
      ASSERT_NE(main, nullptr);
      // Compared by content, because the signature holds its own copy and not the registry's
      // instance.
      EXPECT_TRUE(SymbType_equals(main, c.main)) << print(main);
      EXPECT_FALSE(SymbType_is_memory_shared(main));  // a copy owned by the signature
    }
    NFunction_ptr copy = NFunction_copy(f);
    EXPECT_TRUE(NFunction_equals(f, copy));
    NFunction_destroy(copy);
    NFunction_destroy(f);
  }
}

TEST_F(SymbTypeTest, DeclarationNodes) {
  // Wraps the values of an enumeration declaration in the node that a declaration would carry.
  auto scalar = [&](std::vector<node_ptr> v) { return t.find(SCALAR, list(std::move(v))); };
  node_ptr frac = t.find(NUMBER_FRAC, t.atom("5/2"));
  // The declared values are reduced to a shared kind: integers give integer, a fraction among them
  // gives real, and one symbol makes the whole enumeration symbolic, even beside the number 1.
  EXPECT_EQ(SymbType_from_node(t.env, scalar({t.num(1), t.num(2), t.num(3)})), shared_int());
  EXPECT_EQ(SymbType_from_node(t.env, scalar({t.num(1), frac})), shared_real());
  EXPECT_EQ(SymbType_from_node(t.env, scalar({t.atom("a"), t.num(1)})), shared_symb());
  EXPECT_EQ(SymbType_from_node(t.env, t.find(TWODOTS, t.num(0), t.num(3))), shared_int());
  EXPECT_EQ(SymbType_from_node(t.env, t.find(UNSIGNED_WORD, t.num(8))), SymbTablePkg_unsigned_word_type(t.env, 8));
  node_ptr arr = t.find(ARRAY_TYPE, t.find(TWODOTS, t.num(1), t.num(4)), t.find(BOOLEAN));
  EXPECT_EQ(SymbType_from_node(t.env, arr), SymbTablePkg_array_type(shared_bool(), 1, 4));
  node_ptr wa = t.find(WORDARRAY_TYPE, t.num(3), t.find(SIGNED_WORD, t.num(4)));
  EXPECT_EQ(SymbType_from_node(t.env, wa),
            SymbTablePkg_wordarray_type(t.env, 3, SymbTablePkg_signed_word_type(t.env, 4)));
  // Round trip through the declaration node.
  EXPECT_EQ(SymbType_from_node(t.env, SymbType_to_node(SymbTablePkg_wordarray_type(t.env, 3, shared_bool()), t.nodes())),
            SymbTablePkg_wordarray_type(t.env, 3, shared_bool()));
  // The node is compared by pointer: converting back must find the very node built by hand above.
  // The error type has no declaration form and gives null.
  EXPECT_EQ(SymbType_to_node(SymbTablePkg_array_type(shared_bool(), 1, 4), t.nodes()), arr);
  EXPECT_EQ(SymbType_to_node(SymbTablePkg_error_type(t.env), t.nodes()), nullptr);
  // With expansion on, a word array becomes an array over 0 .. 2^3 - 1.
  set_expand_wordarrays(OptsHandler_of(t.env));
  EXPECT_EQ(SymbType_from_node(t.env, wa), SymbTablePkg_array_type(SymbTablePkg_signed_word_type(t.env, 4), 0, 7));
  // Must run while expansion is on, since the limit of 31 address bits belongs to the expansion
  // into a bounded array.
  EXPECT_TRUE(t.fails([&] { SymbType_from_node(t.env, t.find(WORDARRAY_TYPE, t.num(40), t.find(BOOLEAN))); }));
  EXPECT_NE(t.take_err().find("Size of wordarray too large: 40 bits\nMaximum allowed value for expansion is 31 bits"),
            std::string::npos);
  unset_expand_wordarrays(OptsHandler_of(t.env));
  // User errors unwind to the recovery point with their reports.
  EXPECT_TRUE(t.fails([&] { SymbType_from_node(t.env, t.find(UNSIGNED_WORD, t.atom("n"))); }));
  // (the whole text on failure: this check has failed once in a while
  // under a loaded parallel run, never alone)
  const std::string width_error = t.take_err();
  // The text is held in a variable so that the search and the failure message look at the same
  // string.
  EXPECT_NE(width_error.find("is not a constant"), std::string::npos) << "error stream: [" << width_error << "]";
  EXPECT_TRUE(t.fails([&] { SymbType_from_node(t.env, t.find(INTARRAY_TYPE, scalar({t.atom("a")}))); }));
  EXPECT_NE(t.take_err().find("Enum/Range as element type for unbounded arrays not supported"), std::string::npos);
  // A null node is reported as an error like the others and does not give a null type.
  EXPECT_TRUE(t.fails([&] { SymbType_from_node(t.env, nullptr); }));
  EXPECT_NE(t.take_err().find("SymbType_from_node: Unexpected empty type"), std::string::npos);
}

}  // namespace
