// The diverging-variable analysis on the documented shapes: increments and
// resets in next-assignments, guards, negative positions and other uses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kavri/core/time/dependency/DivergingVars.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/opt.h"
#include "timed_env.h"

namespace {

// Each case runs one expression through a new map and walker, then compares what the map holds for
// c, written out as text, with the expected string.
TEST(DivergingVars, DocumentedShapes)
{
  // The two defines fold to numbers: five is 2 + 3 = 5 and minus_one is 0 - 1 = -1, so adding
  // minus_one to c has to end like the case that subtracts 1.
  TimedModel m("MODULE main\nVAR c : integer; d : integer; a : array 0..3 of integer;\nFROZENVAR k : integer;\nIVAR __delta : integer;\nDEFINE five := 2 + 3; minus_one := 0 - 1;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  node_ptr c = m.var("c"), d = m.var("d"), k = m.var("k"), delta = m.var("__delta");
  node_ptr five = m.var("five"), minus_one = m.var("minus_one");
  auto F = [&](int t, node_ptr l, node_ptr r = nullptr) { return m.find(t, l, r); };
  auto next = [&](node_ptr v) { return F(NEXT, v); };
  auto n = [&](int v) { return m.num(v); };
  struct Case {
    node_ptr expr;
    std::string expected;  // the conditions of c, or "removed"
  };
  // An empty string and "removed" are different results: with the first, c is still a candidate
  // but has no conditions; with the second, it is no longer in the map. Adding k or __delta keeps
  // c under the condition that the addend is not negative, while adding the plain variable d drops
  // it.
  const std::vector<Case> cases = {
      {F(EQUAL, next(c), F(PLUS, c, delta)), "__delta >= 0"},
      {F(EQUAL, next(c), F(MINUS, c, n(1))), "removed"},
      {F(EQUAL, next(c), F(CASE, F(COLON, F(GT, d, n(0)), F(MINUS, c, n(1))), F(CASE, F(COLON, F(TRUEEXP, nullptr, nullptr), c), F(FAILURE, nullptr, nullptr)))), ""},
      {F(GE, c, n(5)), "c >= 5"},
      {F(LT, c, n(5)), "c >= 5"},
      {F(GT, n(5), c), "c > 5"},
      {F(EQUAL, next(c), F(PLUS, c, k)), "k >= 0"},
      {F(EQUAL, next(c), F(PLUS, c, d)), "removed"},
      {F(NOT, F(EQUAL, next(c), n(0))), "removed"},
      {F(EQUAL, next(c), n(0)), ""},
      {F(GT, F(PLUS, c, n(1)), n(3)), "removed"},
      {F(EQUAL, next(c), F(CASE, F(COLON, F(TRUEEXP, nullptr, nullptr), n(0)), F(FAILURE, nullptr, nullptr))), "c > 0"},
      // A side that depends on no variable stands for its number.
      {F(GE, c, five), "c >= 5"},
      {F(EQUAL, next(c), F(PLUS, c, minus_one)), "removed"},
      {F(EQUAL, next(c), F(PLUS, c, five)), ""},
      // An increment read at an index that is itself a candidate.
      {F(EQUAL, next(c), F(PLUS, c, F(ARRAY, m.var("a"), d))), "removed"},
  };
  // The map is rebuilt for each case because collecting changes it: a c removed by one expression
  // would be missing for the next. d is a candidate too, which the case with the array index
  // relies on.
  for (const Case& t : cases) {
    NodeList_ptr candidates = NodeList_create();
    NodeList_append(candidates, c);
    NodeList_append(candidates, d);
    hash_ptr map = DivergingVars_new_map(candidates);
    DivergingVarsWalker w;
    diverging_vars_walker_init(&w, m.env, m.st());
    collect_diverging_vars(&w, map, t.expr);
    diverging_vars_walker_deinit(&w);
    // The results live in the map, so they can be read after the walker is gone. A null list means
    // c was removed.
    NodeList_ptr l = DivergingVars_get(map, c);
    std::string got = "removed";
    if (l != nullptr) {
      got.clear();
      NODE_LIST_FOREACH(l, it)
      {
        if (!got.empty()) got += ", ";
        got += m.text((node_ptr)NodeList_get_elem_at(l, it));
      }
    }
    EXPECT_EQ(got, t.expected) << m.text(t.expr);
    DivergingVars_free_map(map);
    NodeList_destroy(candidates);
  }
}

// The map as the log shows it, from the given verbose level on.
TEST(DivergingVars, LoggedMap)
{
  TimedModel m("MODULE main\nVAR c : integer; d : integer;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  node_ptr c = m.var("c"), d = m.var("d");
  NodeList_ptr candidates = NodeList_create();
  NodeList_append(candidates, c);
  NodeList_append(candidates, d);
  hash_ptr map = DivergingVars_new_map(candidates);
  DivergingVarsWalker w;
  diverging_vars_walker_init(&w, m.env, m.st());
  // Both conjuncts add to the same list of c, in the order they are written: first c >= 5, then c
  // > 2.
  collect_diverging_vars(&w, map, m.find(AND, m.find(GE, c, m.num(5)), m.find(GT, m.num(2), c)));
  diverging_vars_walker_deinit(&w);
  // Redirects the log into a memory buffer for one call. The log gets its old stream back before f
  // is closed, and buf is read only after fclose, which flushes the text and makes the pointer
  // valid. The buffer belongs to the caller, hence the free after the copy.
  auto logged = [&](hash_ptr shown, int level) {
    OStream_ptr log = Logger_get_ostream(Logger_of(m.env));
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    FILE* saved = OStream_reset_stream(log);
    OStream_set_stream(log, f);
    log_diverging_vars_map(m.env, shown, level);
    OStream_reset_stream(log);
    OStream_set_stream(log, saved);
    fclose(f);
    std::string r = buf;
    free(buf);
    return r;
  };
  // With verbosity 2, a map logged at level 3 prints nothing and one logged at level 2 appears.
  set_verbose_level(OptsHandler_of(m.env), 2);
  EXPECT_EQ(logged(map, 3), "");
  EXPECT_EQ(logged(nullptr, 2), "diverging symbols map:\n\tNULL");
  const std::string text = logged(map, 2);
  // Searching backwards from position 0 tests for a prefix. The entries are looked up separately,
  // so their order in the map does not matter.
  EXPECT_EQ(text.rfind("diverging symbols map:\n", 0), 0u) << text;
  EXPECT_NE(text.find("\tc :c >= 5, c > 2, \n"), std::string::npos) << text;
  EXPECT_NE(text.find("\td :\n"), std::string::npos) << text;
  set_verbose_level(OptsHandler_of(m.env), 0);
  DivergingVars_free_map(map);
  NodeList_destroy(candidates);
}

}  // namespace
