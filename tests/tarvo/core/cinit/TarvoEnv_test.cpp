// The environment: fixed slots, named values, flags and handled hashes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"

namespace {
// Checks what the environment stores by handing it small integers dressed up as pointers and
// comparing what comes back, so that only the hash test needs real objects. The fixture gives each
// of its tests a new environment and destroys it afterwards; the death test and the independence
// test create and destroy their own. The integers are only compared, not dereferenced.
void* V(uintptr_t n) { return (void*)n; }

// The member is initialised again for every test, so slots, values and flags set in one test
// cannot reach the next. The destructor also ends the life of the hashes that the environment
// created itself.
struct TarvoEnvTest : testing::Test {
  TarvoEnv_ptr env = TarvoEnv_create();
  ~TarvoEnvTest() override { TarvoEnv_destroy(env); }
};
}  // namespace

TEST_F(TarvoEnvTest, FixedSlotsAreChosenBySecondCharacterOnly) {
  EXPECT_EQ(TarvoEnv_get_value(env, ENV_LOGGER), nullptr);
  TarvoEnv_set_value(env, ENV_LOGGER, V(1));
  // Any key beginning with "+!" names the logger's slot.
  EXPECT_EQ(TarvoEnv_get_value(env, "+!"), V(1));
  // Only '+' and '!' decide here, so this key and ENV_LOGGER share one slot although the rest of
  // their text differs.
  EXPECT_EQ(TarvoEnv_get_value(env, "+!_anything_else"), V(1));
  struct Case {
    const char* key;
    uintptr_t value;
  } slots[] = {{ENV_STREAM_MANAGER, 2}, {ENV_STRING_MGR, 3},     {ENV_NODE_NORMALIZER, 4},
               {ENV_BOOLEANIZE_HASH, 5}, {"+~_last_printable", 6}, {ENV_PROBLEM_DB, 7}};
  // All six slots are written before the first is read: if two keys shared a slot, the later write
  // would show up as a wrong value for the earlier key. The logger still holding 1 afterwards
  // rules out a clash with its slot too.
  for (const Case& c : slots) TarvoEnv_set_value(env, c.key, V(c.value));
  for (const Case& c : slots) EXPECT_EQ(TarvoEnv_get_value(env, c.key), V(c.value)) << c.key;
  EXPECT_EQ(TarvoEnv_get_value(env, ENV_LOGGER), V(1));
  // Fixed keys never reach the named-value table.
  EXPECT_EQ(TarvoEnv_get_value(env, "!_logger"), nullptr);

  // Replacing answers with the old value: 3 comes out and 30 goes in. The removal through the
  // short key "+#" then returns 30, and a second removal finds nothing and answers NULL.
  EXPECT_EQ(TarvoEnv_set_or_replace_value(env, ENV_STRING_MGR, V(30)), V(3));
  EXPECT_EQ(TarvoEnv_remove_value(env, "+#"), V(30));
  EXPECT_FALSE(TarvoEnv_has_value(env, ENV_STRING_MGR));
  EXPECT_EQ(TarvoEnv_remove_value(env, ENV_STRING_MGR), nullptr);
}

TEST_F(TarvoEnvTest, NamedValuesCompareByText) {
  EXPECT_EQ(TarvoEnv_get_value(env, "k"), nullptr);  // before any table exists
  EXPECT_FALSE(TarvoEnv_has_value(env, "k"));
  EXPECT_EQ(TarvoEnv_remove_value(env, "k"), nullptr);
  EXPECT_EQ(TarvoEnv_set_or_replace_value(env, "k", V(1)), nullptr);
  std::string buf = "k";
  EXPECT_EQ(TarvoEnv_get_value(env, buf.c_str()), V(1));  // another buffer, same text
  EXPECT_EQ(TarvoEnv_set_or_replace_value(env, buf.c_str(), V(2)), V(1));
  TarvoEnv_set_value(env, "k", nullptr);
  EXPECT_FALSE(TarvoEnv_has_value(env, "k"));  // NULL looks absent

  // Values start at 1 because V(0) is NULL and would look absent. Each key text is a temporary
  // that is gone after its statement, so the second loop relies on the table having kept its own
  // copy.
  for (int i = 0; i < 200; ++i) TarvoEnv_set_value(env, ("key" + std::to_string(i)).c_str(), V(i + 1));
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(TarvoEnv_get_value(env, ("key" + std::to_string(i)).c_str()), V(i + 1));
  // Key i holds i + 1, so key7 gives back 8. Its neighbour key8 must still answer 9 after the
  // removal.
  EXPECT_EQ(TarvoEnv_remove_value(env, "key7"), V(8));
  EXPECT_EQ(TarvoEnv_get_value(env, "key7"), nullptr);
  EXPECT_EQ(TarvoEnv_get_value(env, "key8"), V(9));
}

TEST_F(TarvoEnvTest, FlagsRememberFalseUntilRemoved) {
  // Each row is one operation with the state expected after it, and the rows build on each other.
  // Removal answers whether the flag was true: row three gives true, while row five (set to false)
  // and row six (absent) both give false. Only has_flag tells those two apart.
  struct Step {
    enum { Set, Remove } op;
    bool value;          // for Set
    bool removed_true;   // for Remove: expected answer
    bool get, has;       // expected afterwards
  } steps[] = {
      {Step::Set, false, false, false, true},
      {Step::Set, true, false, true, true},
      {Step::Remove, false, true, false, false},
      {Step::Set, false, false, false, true},
      {Step::Remove, false, false, false, false},
      {Step::Remove, false, false, false, false},
  };
  EXPECT_FALSE(TarvoEnv_get_flag(env, "f"));
  EXPECT_FALSE(TarvoEnv_has_flag(env, "f"));
  EXPECT_FALSE(TarvoEnv_remove_flag(env, "f"));
  int i = 0;
  for (const Step& s : steps) {
    if (s.op == Step::Set) TarvoEnv_set_flag(env, "f", s.value);
    else EXPECT_EQ(TarvoEnv_remove_flag(env, "f"), s.removed_true) << i;
    EXPECT_EQ(TarvoEnv_get_flag(env, "f"), s.get) << i;
    EXPECT_EQ(TarvoEnv_has_flag(env, "f"), s.has) << i;
    ++i;
  }
  // Flags and values are separate name spaces.
  TarvoEnv_set_flag(env, "same", true);
  EXPECT_EQ(TarvoEnv_get_value(env, "same"), nullptr);
}

TEST_F(TarvoEnvTest, HandledHashesAreCreatedOnceAndFreedByTheEnvironment) {
  hash_ptr h = TarvoEnv_get_handled_hash_ptr(env, "memo");
  ASSERT_NE(h, nullptr);
  insert_assoc(h, V(1), V(2));
  EXPECT_EQ(TarvoEnv_get_handled_hash_ptr(env, "memo"), h);
  // The handled hash is kept as an ordinary named value, so a plain lookup under the same name
  // finds it.
  EXPECT_EQ(TarvoEnv_get_value(env, "memo"), h);
  EXPECT_NE(TarvoEnv_get_handled_hash_ptr(env, "other"), h);
  // A value stored by the caller is returned as it is.
  hash_ptr mine = new_assoc();
  TarvoEnv_set_value(env, "mine", mine);
  EXPECT_EQ(TarvoEnv_get_handled_hash_ptr(env, "mine"), mine);
  // The caller keeps ownership of a hash it stored itself. The environment still holds the pointer
  // at this point, so its destruction must leave that entry alone.
  free_assoc(mine);
  // Destruction (in the fixture) frees "memo" and "other" once; the
  // sanitizer build catches a double free or a leak.
}

TEST(TarvoEnvDeathTest, InvalidFixedKeyIsAnInternalError) {
  TarvoEnv_ptr env = TarvoEnv_create();
  // EXPECT_EXIT runs the statement in a child process, so the parent's environment survives both
  // exits and is destroyed normally below. In "+" the second character is the terminating zero;
  // \x7f lies just past '~', the last printable character.
  EXPECT_EXIT(TarvoEnv_get_value(env, "+"), testing::ExitedWithCode(4), "reached invalid code");
  EXPECT_EXIT(TarvoEnv_set_value(env, "+\x7f", nullptr), testing::ExitedWithCode(4),
              "reached invalid code");
  TarvoEnv_destroy(env);
}

TEST(TarvoEnvMany, SeveralEnvironmentsAreIndependent) {
  // Both environments exist before anything is written, so state shared between them would become
  // visible in b.
  TarvoEnv_ptr a = TarvoEnv_create();
  TarvoEnv_ptr b = TarvoEnv_create();
  TarvoEnv_set_value(a, ENV_NODE_MGR, V(1));
  TarvoEnv_set_value(a, "x", V(2));
  TarvoEnv_set_flag(a, "f", true);
  EXPECT_EQ(TarvoEnv_get_value(b, ENV_NODE_MGR), nullptr);
  EXPECT_EQ(TarvoEnv_get_value(b, "x"), nullptr);
  EXPECT_FALSE(TarvoEnv_has_flag(b, "f"));
  TarvoEnv_destroy(a);
  TarvoEnv_destroy(b);
}
