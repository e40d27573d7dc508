// The object convention: slots, refused destruction, copies and EnvObject.
#include <gtest/gtest.h>

#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/utils.h"

namespace {

// A shared class derived from EnvObject: refuses destruction while owned.
struct Shared_TAG : EnvObject_TAG {
  // Number of holders. While it is not 0, shared_pre_finalize returns false and a destroy call
  // leaves the object alive.
  int owners;
  // The counter belongs to the test, not the object, so it can still be read once the object is
  // freed.
  int* finalized;  // counts finalizations
  void* last_arg;
};
typedef Shared_TAG* Shared_ptr;

// The argument is stored before the decision, so a refused call leaves its trace too, and
// shared_finalize can check that it gets the same argument.
bool shared_pre_finalize(Object_ptr o, void* arg) {
  ((Shared_ptr)o)->last_arg = arg;
  return ((Shared_ptr)o)->owners == 0;
}

void shared_finalize(Object_ptr o, void* arg) {
  Shared_ptr self = (Shared_ptr)o;
  EXPECT_EQ(arg, self->last_arg);
  (*self->finalized)++;
  // The base part is closed down while its memory still exists; MMfree has to come last.
  env_object_deinit(ENV_OBJECT(self));
  MMfree(self);
}

void shared_copy_aux(const Shared_ptr self, Shared_ptr copy) {
  // The base part comes first. It also brings over the function slots and the environment, which
  // is why a copy can be copied and destroyed like its source.
  env_object_copy_aux(ENV_OBJECT(self), ENV_OBJECT(copy));
  copy->owners = 0;  // ownership does not carry over
  copy->finalized = self->finalized;
  copy->last_arg = nullptr;
}

Object_ptr shared_copy(const Object_ptr o) {
  // The memory has the size of the derived struct and starts without defined contents, so
  // shared_copy_aux must set each field.
  Shared_ptr copy = (Shared_ptr)MMalloc(sizeof(Shared_TAG));
  shared_copy_aux((Shared_ptr)o, copy);
  return OBJECT(copy);
}

Shared_ptr Shared_create(TarvoEnv_ptr env, int* finalized) {
  Shared_ptr self = (Shared_ptr)MMalloc(sizeof(Shared_TAG));
  // Runs before the slot assignments below, so that the shared_ functions are the ones left in
  // place.
  env_object_init(ENV_OBJECT(self), env);
  self->owners = 0;
  self->finalized = finalized;
  self->last_arg = nullptr;
  OBJECT(self)->pre_finalize = shared_pre_finalize;
  OBJECT(self)->finalize = shared_finalize;
  OBJECT(self)->copy = shared_copy;
  return self;
}

// Makes distinct non-null pointers, such as 0x2000 for n = 2. They are only stored and compared
// and must not be dereferenced.
TarvoEnv_ptr fake_env(int n) { return (TarvoEnv_ptr)(uintptr_t)(0x1000 * n); }

}  // namespace

TEST(Object, PreFinalizerCanRefuseDestruction) {
  int finalized = 0;
  Shared_ptr s = Shared_create(fake_env(1), &finalized);
  s->owners = 1;
  EnvObject_destroy(ENV_OBJECT(s));
  EXPECT_EQ(finalized, 0);
  EXPECT_EQ(s->last_arg, nullptr);  // EnvObject_destroy passes NULL
  EXPECT_EQ(EnvObject_get_environment(ENV_OBJECT(s)), fake_env(1));  // still usable
  s->owners = 0;
  int token;
  // With no owners left the call frees s. Afterwards only the local counter may be read.
  Object_destroy(OBJECT(s), &token);
  EXPECT_EQ(finalized, 1);
}

TEST(Object, CopyUsesTheClassSlotsAndKeepsTheEnvironment) {
  int finalized = 0;
  Shared_ptr s = Shared_create(fake_env(2), &finalized);
  s->owners = 3;
  Shared_ptr c = (Shared_ptr)Object_copy(OBJECT(s));
  ASSERT_NE(c, s);
  EXPECT_EQ(OBJECT(c)->finalize, shared_finalize);
  EXPECT_EQ(OBJECT(c)->copy, shared_copy);
  EXPECT_EQ(c->owners, 0);
  EXPECT_EQ(EnvObject_get_environment(ENV_OBJECT(c)), fake_env(2));
  Shared_ptr cc = (Shared_ptr)Object_copy(OBJECT(c));  // a copy copies again
  // The copy goes first while its own copy lives on. Both share the counter of s, so it reaches 2.
  EnvObject_destroy(ENV_OBJECT(c));
  EnvObject_destroy(ENV_OBJECT(cc));
  EXPECT_EQ(finalized, 2);
  // Without this reset the three owners would make the next destroy a refused one, and the count
  // would stay at 2.
  s->owners = 0;
  EnvObject_destroy(ENV_OBJECT(s));
  EXPECT_EQ(finalized, 3);
}

TEST(Object, PlainEnvObject) {
  EnvObject_ptr e = EnvObject_create(fake_env(3));
  EXPECT_EQ(OBJECT(e)->pre_finalize, nullptr);
  EXPECT_EQ(OBJECT(e)->finalize, env_object_finalize);
  EnvObject_ptr c = ENV_OBJECT(Object_copy(OBJECT(e)));
  EXPECT_EQ(EnvObject_get_environment(c), fake_env(3));
  EnvObject_destroy(c);
  EnvObject_destroy(e);
}

TEST(ObjectDeathTest, BareObjectCannotBeFinalizedOrCopied) {
  Object_TAG o;
  object_init(&o);
  // The statement runs in a child process, so o is unchanged here and can serve the next check.
  EXPECT_EXIT(Object_destroy(&o, nullptr), testing::ExitedWithCode(4), "reached invalid code");
  EXPECT_EXIT(Object_copy(&o), testing::ExitedWithCode(4), "reached invalid code");
  object_deinit(&o);
  EXPECT_EQ(o.finalize, nullptr);
}
