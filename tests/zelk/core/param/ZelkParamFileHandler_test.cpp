// Parameter assignments read into values by full instance name, the values
// handed to sub-instances, and the bookkeeping of used, not-found and
// not-required names.
#include <cstdio>
#include <string>
#include <vector>

#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkParamFileHandler.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/zelk_fixture.h"

namespace {

struct ParamFileHandlerTest : ::testing::Test {
  ZelkEnv t;
  ZelkParamFileHandler_ptr h = nullptr;
  ~ParamFileHandlerTest() override { ZelkParamFileHandler_destroy(h); }

  ZelkParamFileHandler_ptr read(const char* text)
  {
    EXPECT_EQ(ZelkParser_ReadParamAssignmentsFromString(t.env, text), 0) << text;
    ZelkParamFileHandler_destroy(h);
    h = ZelkParamFileHandler_create_from_cons(t.env, zelk_parsed);
    return h;
  }
  std::string printed(const std::function<void(FILE*)>& print)
  {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    print(f);
    fclose(f);
    std::string s = buffer != nullptr ? buffer : "";
    free(buffer);
    return s;
  }
  std::string assignments_of(ZelkParamFileHandler_ptr handler)
  {
    return printed([&](FILE* f) { ZelkParamFileHandler_print_assignments(handler, f); });
  }
  std::string assignments() { return assignments_of(h); }
  std::string not_found(bool keep_ranges)
  {
    return printed([&](FILE* f) { ZelkParamFileHandler_print_not_found_parameters(h, f, keep_ranges); });
  }
  std::vector<std::string> texts(Set_t set)
  {
    std::vector<std::string> out;
    for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      out.push_back(t.text((node_ptr)Set_GetMember(set, it)));
    }
    return out;
  }
  node_ptr range(int lo, int hi) { return t.range(lo, hi); }
  node_ptr s_n(node_ptr index) { return t.find(DOT, t.find(ARRAY, t.atom("s"), index), t.atom("n")); }
};

TEST_F(ParamFileHandlerTest, NamesWithRangesAndBoundsGiveOneValuePerName)
{
  struct Case {
    const char* text;
    const char* values;
  };
  const Case cases[] = {
      {"s[0..2].n = 4", "s[0].n = 4, s[1].n = 4, s[2].n = 4"},
      {"x[i] = 1 for 0 <= i < 3", "x[0] = 1, x[1] = 1, x[2] = 1"},
      {"x[i] = 7 for 0 < i <= 2", "x[1] = 7, x[2] = 7"},
      {"s[i].k = 2 for 0 <= i < 2, s[1].k = 3", "s[0].k = 2, s[1].k = 3"},
      // A bound may use a name assigned before it.
      {"m = 2, y[i] = 5 for 0 <= i < m", "m = 2, y[0] = 5, y[1] = 5"},
      // So may the end of an index range.
      {"m = 1, s[0..m].n = 6", "m = 1, s[0].n = 6, s[1].n = 6"},
      // The value entered last stays.
      {"a = 1, b = 2, a = 3", "a = 3, b = 2"},
      {"a.b[0].k = 1", "a.b[0].k = 1"},
      // Several bounds: the last one is expanded first, each further one
      // puts the instances of every earlier element in front.
      {"s[i].k[j] = 1 (for 0 <= i < 2, 0 <= j < 2)", "s[0].k[1] = 1, s[1].k[1] = 1, s[0].k[0] = 1, s[1].k[0] = 1"},
      // A name indexed twice stands for no parameter.
      {"x[0][1] = 3, b = 1", "b = 1"},
  };
  for (const Case& c : cases) {
    read(c.text);
    EXPECT_EQ(assignments(), c.values) << c.text;
  }
  EXPECT_EQ(t.text((node_ptr)find_assoc(ZelkParamFileHandler_get_param_assoc(read("s[0..1].n = 4")), s_n(t.num(1)))),
            "4");
  // Nothing assigned prints nothing.
  ZelkParamFileHandler_destroy(h);
  h = ZelkParamFileHandler_create_from_cons(t.env, nullptr);
  EXPECT_EQ(assignments(), "");
}

TEST_F(ParamFileHandlerTest, ABoundThatIsNotANumberIsRefused)
{
  struct Case {
    const char* text;
    const char* message;
  };
  // The message shows the value the bound has (for a name without value,
  // the evaluator's failure record) and ends without a line break. A bound
  // may use earlier assignments, not another index.
  const Case cases[] = {
      {"x[i] = 1 for 0 <= i < q",
       "Error: invalid type for bound FAILURE(\"Uknown symbol: 'q'\", line -1) in parameter assignment at line 1"},
      {"b = TRUE,\nx[i] = 1 for 0 <= i < b", "Error: invalid type for bound TRUE in parameter assignment at line 2"},
      {"x[i][j] = 1 (for 0 <= i < 2, 0 <= j < i)",
       "Error: invalid type for bound FAILURE(\"Uknown symbol: 'i'\", line -1) in parameter assignment at line 1"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ZelkParser_ReadParamAssignmentsFromString(t.env, c.text), 0) << c.text;
    node_ptr values = zelk_parsed;
    EXPECT_TRUE(t.fails([&] { h = ZelkParamFileHandler_create_from_cons(t.env, values); })) << c.text;
    EXPECT_EQ(t.take_err(), c.message) << c.text;
  }
}

// The index is substituted in the value too: x[i] := i over 0 <= i < 3
// (the parser takes constants only, so the assignment is built here).
// Reading the same assignments again gives the same values: the reading
// leaves the assignment nodes as they were.
TEST_F(ParamFileHandlerTest, BoundsSubstituteTheIndexAndLeaveTheAssignmentsIntact)
{
  node_ptr i = t.atom("i");
  node_ptr bound = t.find(CONS, t.find(LE, t.num(0), i), t.find(LT, i, t.num(3)));
  node_ptr by_hand = t.find(ZELK_PARAM_ASSIGNMENT, t.find(EQDEF, t.find(ARRAY, t.atom("x"), i), i),
                            t.find(CONS, bound, nullptr));
  h = ZelkParamFileHandler_create_from_cons(t.env, t.find(CONS, by_hand, nullptr));
  EXPECT_EQ(assignments(), "x[0] = 0, x[1] = 1, x[2] = 2");

  ASSERT_EQ(ZelkParser_ReadParamAssignmentsFromString(t.env, "x[i] = 1 for 0 <= i < 3, y[j] = 2 for 0 <= j < 2"), 0);
  node_ptr values = zelk_parsed;
  ZelkParamFileHandler_destroy(h);
  h = ZelkParamFileHandler_create_from_cons(t.env, values);
  const std::string first = assignments();
  EXPECT_EQ(first, "x[0] = 1, x[1] = 1, x[2] = 1, y[0] = 2, y[1] = 2");
  ZelkParamFileHandler_ptr again = nullptr;
  EXPECT_FALSE(t.fails([&] { again = ZelkParamFileHandler_create_from_cons(t.env, values); })) << t.take_err();
  EXPECT_EQ(assignments_of(again), first);
  ZelkParamFileHandler_destroy(again);
}

TEST_F(ParamFileHandlerTest, ValuesOfASubInstanceFollowTheContext)
{
  read("n = 1, s[1].k = 2, s[1].m = 3, u.k = 4");
  Set_t params = Set_AddMember(Set_AddMember(Set_MakeEmpty(), t.atom("k")), t.atom("z"));
  Set_t top = Set_AddMember(Set_MakeEmpty(), t.atom("n"));
  hash_ptr system = ZelkParamFileHandler_get_subinst_parameters(h, top, nullptr);
  EXPECT_EQ(t.text((node_ptr)find_assoc(system, t.atom("n"))), "1");
  free_assoc(system);
  Set_ReleaseSet(top);

  ZelkParamFileHandler_add_instance_to_context(h, t.elem(t.atom("s"), 1));
  hash_ptr got = ZelkParamFileHandler_get_subinst_parameters(h, params, nullptr);
  EXPECT_EQ(t.text((node_ptr)find_assoc(got, t.atom("k"))), "2");
  EXPECT_EQ(find_assoc(got, t.atom("z")), nullptr);
  free_assoc(got);
  ZelkParamFileHandler_pop_context(h);
  EXPECT_EQ(ZelkParamFileHandler_get_context(h), nullptr);

  // A nested indexed instance: a.s[1].n is found under the context a, s[1].
  {
    ZelkParamFileHandler_ptr outer = h;
    h = nullptr;
    read("a.s[1].n = 5");
    Set_t n = Set_AddMember(Set_MakeEmpty(), t.atom("n"));
    ZelkParamFileHandler_add_instance_to_context(h, t.atom("a"));
    ZelkParamFileHandler_add_instance_to_context(h, t.elem(t.atom("s"), 1));
    hash_ptr inner = ZelkParamFileHandler_get_subinst_parameters(h, n, nullptr);
    EXPECT_EQ(t.text((node_ptr)find_assoc(inner, t.atom("n"))), "5");
    free_assoc(inner);
    ZelkParamFileHandler_pop_context(h);
    EXPECT_EQ(ZelkParamFileHandler_get_context(h), t.atom("a"));
    Set_ReleaseSet(n);
    ZelkParamFileHandler_destroy(h);
    h = outer;
  }

  // The instance given to the call is joined for the call only.
  ZelkParamFileHandler_ptr copy = ZelkParamFileHandler_copy(h);
  got = ZelkParamFileHandler_get_subinst_parameters(h, params, t.atom("u"));
  EXPECT_EQ(t.text((node_ptr)find_assoc(got, t.atom("k"))), "4");
  EXPECT_EQ(ZelkParamFileHandler_get_context(h), nullptr);

  Set_t unused = ZelkParamFileHandler_get_unused_params(h);
  EXPECT_EQ(texts(unused), (std::vector<std::string>{"s[1].m"}));
  Set_ReleaseSet(unused);
  // The copy keeps the bookkeeping it was made with.
  unused = ZelkParamFileHandler_get_unused_params(copy);
  EXPECT_EQ(texts(unused), (std::vector<std::string>{"s[1].m", "u.k"}));
  Set_ReleaseSet(unused);
  ZelkParamFileHandler_destroy(copy);

  // A value given by the file and by a connection of the parent.
  node_ptr from_connections = t.find(CONS, t.find(EQDEF, t.atom("z"), t.num(1)),
                                     t.find(CONS, t.find(EQDEF, t.atom("k"), t.num(7)), nullptr));
  ZelkParamFileHandler_set_context(h, t.atom("u"));
  EXPECT_TRUE(t.fails([&] { ZelkParamFileHandler_check_subinst_assignments(h, got, from_connections); }));
  EXPECT_NE(t.take_err().find("Error: parameter 'u.k' already assigned with connections\n"), std::string::npos);
  hash_ptr none = new_assoc();
  EXPECT_FALSE(t.fails([&] { ZelkParamFileHandler_check_subinst_assignments(h, none, from_connections); }));
  ZelkParamFileHandler_add_not_required_parameter(h, t.atom("k"));
  EXPECT_EQ(texts(ZelkParamFileHandler_get_not_required_parameters(h)), (std::vector<std::string>{"u.k"}));
  for (hash_ptr m : {got, none}) free_assoc(m);
  Set_ReleaseSet(params);
}

TEST_F(ParamFileHandlerTest, RemovingAFoundNameSplitsTheRangeThatHoldsIt)
{
  h = ZelkParamFileHandler_create_from_cons(t.env, nullptr);
  struct Case {
    node_ptr member;
    node_ptr found;
    const char* rest;
  };
  const Case cases[] = {
      {s_n(range(0, 3)), s_n(t.num(2)), "s[0..1].n, s[3].n"},
      {s_n(range(0, 1)), s_n(t.num(0)), "s[1].n"},
      {s_n(range(0, 3)), s_n(t.num(0)), "s[1..3].n"},
      {s_n(range(0, 3)), s_n(t.num(3)), "s[0..2].n"},
      // Outside the range, or another name: nothing goes.
      {s_n(range(0, 3)), s_n(t.num(5)), "s[0..3].n"},
      {s_n(range(0, 3)), t.find(DOT, t.find(ARRAY, t.atom("s"), t.num(1)), t.atom("m")), "s[0..3].n"},
      {s_n(t.num(1)), s_n(t.num(1)), ""},
  };
  for (const Case& c : cases) {
    Set_ReleaseSet(ZelkParamFileHandler_get_not_found_parameters(h));
    ZelkParamFileHandler_set_not_found_parameters(h, Set_AddMember(Set_MakeEmpty(), c.member));
    ZelkParamFileHandler_remove_from_not_founds(h, c.found);
    EXPECT_EQ(not_found(true), c.rest) << t.text(c.found);
  }
  // Two range levels: the outer level is split first, the inner one under
  // the found outer index.
  node_ptr member = t.find(DOT, t.find(ARRAY, t.find(DOT, t.find(ARRAY, t.atom("a"), range(0, 1)), t.atom("b")), range(0, 1)), t.atom("k"));
  node_ptr found = t.find(DOT, t.find(ARRAY, t.find(DOT, t.find(ARRAY, t.atom("a"), t.num(0)), t.atom("b")), t.num(1)), t.atom("k"));
  Set_ReleaseSet(ZelkParamFileHandler_get_not_found_parameters(h));
  ZelkParamFileHandler_set_not_found_parameters(h, Set_AddMember(Set_MakeEmpty(), member));
  ZelkParamFileHandler_remove_from_not_founds(h, found);
  EXPECT_EQ(not_found(true), "a[1].b[0..1].k, a[0].b[0].k");
  EXPECT_EQ(not_found(false), "a[1].b[0].k, a[1].b[1].k, a[0].b[0].k");
}

// The instantiator owns its handler and, until it is detached, its
// specification.
TEST_F(ParamFileHandlerTest, TheInstantiatorOwnsItsHandlerAndItsSpecificationUntilDetached)
{
  ZelkSpec_ptr spec = ZelkSpec_create(t.env);
  ZelkInstantiator_ptr inst = ZelkInstantiator_create(spec, nullptr);
  // None given: an empty handler.
  ASSERT_NE(ZelkInstantiator_get_param_file_handler(inst), nullptr);
  EXPECT_EQ(assignments_of(ZelkInstantiator_get_param_file_handler(inst)), "");
  read("n = 3");
  ZelkInstantiator_set_param_file_handler(inst, h);
  EXPECT_EQ(ZelkInstantiator_get_param_file_handler(inst), h);
  h = nullptr;
  EXPECT_FALSE(ZelkInstantiator_is_fully_instantiated(inst));
  ZelkInstantiator_set_zelk_spec(inst, nullptr);
  ZelkInstantiator_destroy(inst);
  // The detached specification is still the caller's.
  EXPECT_EQ(ZelkSpec_get_system(spec), nullptr);
  ZelkSpec_destroy(spec);
}

// The instantiator is an environment object: it knows its environment, and
// destroying it through its object base destroys what it owns.
TEST_F(ParamFileHandlerTest, TheInstantiatorIsAnEnvironmentObject)
{
  ZelkInstantiator_ptr inst = ZelkInstantiator_create(ZelkSpec_create(t.env), nullptr);
  EXPECT_EQ(EnvObject_get_environment(ENV_OBJECT(inst)), t.env);
  Object_destroy(OBJECT(inst), nullptr);
}

}  // namespace
