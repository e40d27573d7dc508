// Options handler: kinds, checks, triggers, listing and copy.
#include "tarvo/core/utils/OptsHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Owns one options handler for the length of a test. The destructor also runs when an ASSERT
// leaves the test early. A copy would hold the same pointer and destroy it twice, so it is used
// only as a local variable.
struct Handler {
  OptsHandler_ptr h = OptsHandler_create();
  ~Handler() { OptsHandler_destroy(h); }
};

// Passed by address as the argument of a trigger: it collects the calls and dictates the trigger's
// answer. It must stay alive for as long as the option it is attached to can still be set or
// reset.
struct TriggerLog {
  std::vector<std::string> calls;
  bool answer = true;
};

// Writes each call as name:action:value, with the action as its number: setting "g" to "new" logs
// "g:0:new", and a reset logs action 1. A null value is spelled "NULL" because building a
// std::string from a null pointer is undefined.
bool logging_trigger(OptsHandler_ptr, const char* name, const char* value, Trigger_Action action,
                     void* arg) {
  auto* log = static_cast<TriggerLog*>(arg);
  log->calls.push_back(std::string(name) + ":" + std::to_string(action) + ":" +
                       (value != nullptr ? value : "NULL"));
  return log->answer;
}

// Same behaviour at a different address. Triggers are removed by function pointer, so two distinct
// functions are needed to take one off and leave the other.
bool second_trigger(OptsHandler_ptr o, const char* n, const char* v, Trigger_Action a, void* arg) {
  return logging_trigger(o, n, v, a, arg);
}

// Public options "b" (bool, false), "i" (integer, 5) and "e" (enum red 1,
// green 2; default red).
void register_bool_int_enum(OptsHandler_ptr h) {
  // The order b, i, e matters: TestDescriptionsOfSetAndUnset compares a text that lists the
  // options in the order registered here.
  OptsHandler_register_bool_option(h, "b", false, true);
  OptsHandler_register_int_option(h, "i", 5, true);
  const Opts_EnumRec values[] = {{"red", 1}, {"green", 2}};
  OptsHandler_register_enum_option(h, "e", "red", values, 2, true);
}

TEST(OptsHandler, RegisteringTwiceKeepsTheFirst) {
  Handler o;
  EXPECT_TRUE(OptsHandler_register_generic_option(o.h, "name", "first", true));
  // The name alone decides, so a second registration fails whatever its kind, and it changes
  // neither the value nor the public flag of the first.
  EXPECT_FALSE(OptsHandler_register_generic_option(o.h, "name", "second", false));
  EXPECT_FALSE(OptsHandler_register_int_option(o.h, "name", 3, false));
  EXPECT_STREQ(OptsHandler_get_string_option_value(o.h, "name"), "first");
  EXPECT_TRUE(OptsHandler_is_option_public(o.h, "name"));
}

TEST(OptsHandler, AcceptedAndRefusedValuesByKind) {
  Handler o;
  register_bool_int_enum(o.h);
  struct Case {
    const char* name;
    const char* value;
    bool accepted;
  } cases[] = {
      {"b", "1", true},   {"b", "0", true},    {"b", "true", false}, {"i", "-3", true},
      {"i", " 7", true},  {"i", "7x", false},  {"i", "", true},      {"e", "green", true},
      {"e", "Green", false}, {"nosuch", "1", false},
  };
  // The cases share one handler and run in order, so the checks after the loop see the last
  // accepted values: "green" for e, since "Green" is refused, and the empty text for i.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    EXPECT_EQ(OptsHandler_set_option_value(o.h, c.name, c.value), c.accepted);
  }
  EXPECT_EQ(OptsHandler_get_enum_option_value(o.h, "e"), 2);
  EXPECT_EQ(OptsHandler_get_int_option_value(o.h, "i"), 0);  // the empty text reads as 0
  EXPECT_EQ(OptsHandler_get_option_value(o.h, "nosuch"), OPTS_VALUE_ERROR);
}

// A value that does not fit a 32-bit int is refused, never truncated: the
// option keeps its previous value.
TEST(OptsHandler, IntegerBeyond32BitsIsRefused) {
  Handler o;
  OptsHandler_register_int_option(o.h, "i", 5, true);
  // 4294967297 is 2^32 + 1 and would turn into 1 if cut to 32 bits. 2147483648 and -2147483649 lie
  // one step outside the range, and the last text does not even fit 64 bits, so the conversion
  // itself overflows.
  for (const char* v : {"4294967297", "99999999999", "2147483648", "-2147483649", "99999999999999999999999"}) {
    SCOPED_TRACE(v);
    EXPECT_FALSE(OptsHandler_set_option_value(o.h, "i", v));
    EXPECT_EQ(OptsHandler_get_int_option_value(o.h, "i"), 5);
  }
  ASSERT_TRUE(OptsHandler_set_option_value(o.h, "i", "2147483647"));
  EXPECT_EQ(OptsHandler_get_int_option_value(o.h, "i"), 2147483647);
  ASSERT_TRUE(OptsHandler_set_option_value(o.h, "i", "-2147483648"));
  // The literal 2147483648 does not fit an int, so the smallest int is written as a difference to
  // keep the expression an int.
  EXPECT_EQ(OptsHandler_get_int_option_value(o.h, "i"), -2147483647 - 1);
}

TEST(OptsHandler, EnumValuesComeInReverseRegistrationOrder) {
  Handler o;
  // A boolean option also answers enum queries, with its two values as the texts "1" and "0".
  OptsHandler_register_bool_option(o.h, "b", true, true);
  char** values = nullptr;
  int n = 0;
  OptsHandler_get_enum_option_values(o.h, "b", &values, &n);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(values[0], "1");
  EXPECT_STREQ(values[1], "0");
  // The caller owns both the array and each string in it, so the strings go first, while the array
  // can still be read.
  for (int i = 0; i < n; ++i) free(values[i]);
  free(values);
  EXPECT_TRUE(OptsHandler_get_bool_option_value(o.h, "b"));
}

TEST(OptsHandler, AllTriggersRunNewestFirstAndAnyRefusalKeepsTheValue) {
  Handler o;
  OptsHandler_register_generic_option(o.h, "g", "old", true);
  TriggerLog first, second;
  first.answer = false;
  OptsHandler_add_option_trigger(o.h, "g", logging_trigger, &first);
  OptsHandler_add_option_trigger(o.h, "g", second_trigger, &second);
  // The refusal of one trigger does not stop the other: both logs hold the call. They are given
  // the new value before it is stored, which is why a refusal can still keep "old".
  EXPECT_FALSE(OptsHandler_set_option_value(o.h, "g", "new"));
  EXPECT_EQ(second.calls, std::vector<std::string>{"g:0:new"});
  EXPECT_EQ(first.calls, std::vector<std::string>{"g:0:new"});
  EXPECT_STREQ(OptsHandler_get_string_option_value(o.h, "g"), "old");

  // With the refusing trigger gone the next set succeeds. Removing it again reports false, and
  // second_trigger stays attached.
  EXPECT_TRUE(OptsHandler_remove_option_trigger(o.h, "g", logging_trigger));
  EXPECT_FALSE(OptsHandler_remove_option_trigger(o.h, "g", logging_trigger));
  EXPECT_TRUE(OptsHandler_set_option_value(o.h, "g", "new"));
  // A reset reports the value being replaced, not the default.
  EXPECT_TRUE(OptsHandler_reset_option_value(o.h, "g"));
  EXPECT_EQ(second.calls.back(), "g:1:new");
  EXPECT_STREQ(OptsHandler_get_string_option_value(o.h, "g"), "old");
}

TEST(OptsHandler, UnsetTextReadsAsNone) {
  Handler o;
  OptsHandler_register_generic_option(o.h, "g", nullptr, true);
  EXPECT_EQ(OptsHandler_get_string_option_value(o.h, "g"), nullptr);
  // The plain getter answers null for an unset text, while this one builds a printable "NULL" on
  // the heap that the caller must free.
  char* text = OptsHandler_get_string_representation_option_value(o.h, "g");
  EXPECT_STREQ(text, "NULL");
  free(text);
}

TEST(OptsHandler, ListingIsSortedWithoutCaseAndAligned) {
  Handler o;
  // In plain byte order "Beta" would come first, as capitals sort before small letters. Ignoring
  // case puts it last.
  OptsHandler_register_generic_option(o.h, "Beta", "2", true);
  OptsHandler_register_generic_option(o.h, "alpha", nullptr, true);
  OptsHandler_register_generic_option(o.h, "a", "x", true);
  // A private option is not printed but still counts for the column width. If only the public
  // names counted, "alpha" with 5 characters would give 7 columns instead of 8.
  OptsHandler_register_generic_option(o.h, "hidden", "h", false);
  FILE* f = tmpfile();
  OptsHandler_print_all_options(o.h, f, false);
  // Writing leaves the position at the end of the file, and C requires a repositioning between
  // writing and reading the same stream.
  rewind(f);
  // Zero-filled and read one byte short of its size, so the text stays terminated.
  char buf[512] = {};
  fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  // The longest name ("hidden") has 6 characters: each name and the blanks
  // after it are 8 wide, then a blank and the value.
  EXPECT_STREQ(buf,
               "a        \"x\"\n"
               "alpha    NULL\n"
               "Beta     \"2\"\n");
}

TEST(OptsHandler, CopyRegistersMissingOptionsAndSetsThroughTriggers) {
  Handler src, dst;
  OptsHandler_register_generic_option(src.h, "only_src", "v", true);
  OptsHandler_register_generic_option(src.h, "both", "src", true);
  OptsHandler_register_generic_option(dst.h, "both", "dst", true);
  TriggerLog log;
  OptsHandler_add_option_trigger(dst.h, "both", logging_trigger, &log);
  // "only_src" is unknown to the target and gets registered there. "both" exists already, so its
  // value is set and the target's trigger is asked first; had the log answered false, "dst" would
  // have stayed.
  OptsHandler_copy(src.h, dst.h);
  EXPECT_STREQ(OptsHandler_get_string_option_value(dst.h, "only_src"), "v");
  EXPECT_STREQ(OptsHandler_get_string_option_value(dst.h, "both"), "src");
  EXPECT_EQ(log.calls.front(), "both:0:src");
}

TEST(OptsHandler, IterationVisitsEveryOption) {
  Handler o;
  OptsHandler_register_generic_option(o.h, "x", "1", true);
  OptsHandler_register_user_option(o.h, "y", "2");
  EXPECT_TRUE(OptsHandler_is_user_option(o.h, "y"));
  // No iterator object is passed around: init has to come before the first next, and deinit closes
  // the iteration.
  Opts_Gen_init(o.h);
  // Filled in by each successful next and not freed here. Both options have a value, so the
  // concatenation below never meets a null pointer.
  char *name, *value;
  std::string seen;
  while (Opts_Gen_next(o.h, &name, &value)) seen += std::string(name) + "=" + value + ";";
  Opts_Gen_deinit(o.h);
  EXPECT_EQ(seen, "x=1;y=2;");
  EXPECT_TRUE(OptsHandler_unregister_option(o.h, "y"));
  EXPECT_FALSE(OptsHandler_unregister_option(o.h, "y"));
}

std::string test_description(OptsHandler_ptr h, bool unset) {
  FILE* f = tmpfile();
  OptsHandler_generate_test(h, f, unset);
  rewind(f);
  std::string text;
  // Kept in an int because EOF must stay distinct from every character; a char could mistake one
  // byte for the end.
  for (int c = fgetc(f); c != EOF; c = fgetc(f)) text += static_cast<char>(c);
  fclose(f);
  return text;
}

// One entry list per kind of public option, the named ones their own, user
// and private options none (for unset every public option one entry).
TEST(OptsHandler, TestDescriptionsOfSetAndUnset) {
  Handler o;
  register_bool_int_enum(o.h);
  OptsHandler_register_generic_option(o.h, "g", nullptr, true);
  OptsHandler_register_generic_option(o.h, "sat_solver", "Zsat", true);
  OptsHandler_register_generic_option(o.h, "hidden", nullptr, false);
  OptsHandler_register_user_option(o.h, "u", "x");
  // The enum entries come out newest first, green before red, each list closing with a value that
  // must fail: 2 for the boolean, NaN for the integer, an unknown word for the enum. Neither
  // "hidden" nor the user option "u" appears.
  EXPECT_EQ(test_description(o.h, false),
            "COMMAND set\nMODELS nomodelneeded\nOPTS {\"-h\", FAIL[usage: set]}\nOPTS "
            " {b, PASS[]}\n| {b 1, PASS[]}\n| {b 0, PASS[]}\n| {b 2, FAIL[]}\n|"
            " {i 1, PASS[]}\n| {i 2, PASS[]}\n| {i 3, PASS[]}\n| {i NaN, FAIL[]}\n|"
            " {e green, PASS[]}\n| {e red, PASS[]}\n| {e __i_am_not_valid__, FAIL[]}\n|"
            " {g \"\", PASS[]}\n| {g \"custom_string\", PASS[]}\n|"
            " {sat_solver zsat, PASS[]}\n| {sat_solver iamnotasatsolver, FAIL[]}\n|");
  // Unset takes no value, so one entry per option is enough whatever its kind. The user option "u"
  // is listed here, unlike for set, while "hidden" is still left out.
  EXPECT_EQ(test_description(o.h, true),
            "COMMAND unset\nMODELS nomodelneeded\nOPTS {\"-h\", FAIL[usage: unset]}\nOPTS "
            " {b, PASS[]}\n| {i, PASS[]}\n| {e, PASS[]}\n| {g, PASS[]}\n|"
            " {sat_solver, PASS[]}\n| {u, PASS[]}\n|");
}

TEST(OptsHandlerDeathTest, TypedGettersOfUnknownNamesAreImpossibleCases) {
  Handler o;
  // The call runs in a child process that must end with code 4, and the message is matched against
  // its error stream. The general getter instead returns OPTS_VALUE_ERROR for an unknown name.
  EXPECT_EXIT(OptsHandler_get_int_option_value(o.h, "nosuch"), testing::ExitedWithCode(4),
              "reached invalid code");
  EXPECT_EXIT(OptsHandler_get_bool_option_value(o.h, "nosuch"), testing::ExitedWithCode(4),
              "reached invalid code");
}

}  // namespace

#include "../node/pkg_test_env.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/opt.h"

namespace {

TEST(OptsHandler, EnumValuesAsAtomsInRegistrationOrder) {
  PkgTestEnv t;
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  const Opts_EnumRec values[] = {{"first", 1}, {"sec ond", 2}, {"third", 3}};
  ASSERT_TRUE(OptsHandler_register_enum_option(opts, "test_enum", "first", values, 3, true));
  // Starts at a value no count can have, so that a count left unwritten would show.
  int n = -1;
  node_ptr list = OptsHandler_get_enum_option_values_as_node(opts, t.env, "test_enum", &n);
  ASSERT_EQ(n, 3);
  ASSERT_EQ(llength(list), 3);
  node_ptr l = list;
  for (const Opts_EnumRec& v : values) {
    // Atoms are interned, so comparing pointers is enough. "sec ond" shows that a value with a
    // blank remains a single atom. The order is that of registration, the opposite of
    // OptsHandler_get_enum_option_values.
    EXPECT_EQ(car(l), sym_intern(t.env, v.v));
    EXPECT_EQ(node_get_type(car(l)), ATOM);
    l = cdr(l);
  }
  free_list(t.nodes(), list);
  // n still holds 3 here, so the 0 below proves that the count is written even when there is no
  // list. An option without enum values and an unknown name are answered alike.
  EXPECT_EQ(OptsHandler_get_enum_option_values_as_node(opts, t.env, "verbose_level", &n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(OptsHandler_get_enum_option_values_as_node(opts, t.env, "no_such_option", &n), nullptr);
  EXPECT_EQ(n, 0);
}

}  // namespace
