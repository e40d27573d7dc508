/*
 * Fills a ProblemDb with tiny problems that print a number and checks how slots, tag masks, index
 * texts and accessor views behave together. A problem's index is its slot, which stays in place
 * when the problem is removed. Tag masks decide what an iteration, a count, a removal or a view
 * covers, and untagged problems follow rules of their own. The fixture owns one environment and
 * one database per test.
 */
#include "tarvo/core/prob/Problem.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/IntVector.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Vector.h"
#include "tarvo/core/utils/utils.h"

namespace {

// A problem that prints its number.
struct NumProblem : Problem_TAG {
  // Read back through a cast from the base pointer, so the problems in the database have to come
  // from make().
  int n;
};

void num_print(const Problem_ptr self, OStream_ptr stream) {
  OStream_printf(stream, "p%d", ((NumProblem*)self)->n);
}

// The database is created from t.env in the constructor body, once t exists, and destroyed in the
// destructor body, while t is still alive.
struct ProblemDbTest : ::testing::Test {
  ProblemDbTest() { db = ProblemDb_create(t.env); }
  ~ProblemDbTest() override { ProblemDb_destroy(db); }

  // The base part is initialised first and the printer set after it, so initialisation cannot
  // overwrite num_print.
  Problem_ptr make(int n) {
    NumProblem* p = ALLOC(NumProblem, 1);
    problem_init(p, t.env);
    p->n = n;
    p->print = num_print;
    return p;
  }
  // Adds n problems numbered from 0.
  std::vector<Problem_ptr> fill(int count) {
    std::vector<Problem_ptr> out;
    for (int i = 0; i < count; ++i) {
      out.push_back(make(i));
      ProblemDb_add_problem(db, out.back());
    }
    return out;
  }
  // Collects slot indices rather than problem numbers, so a removed slot shows as a gap.
  std::vector<int> visit(uint64_t mask) {
    std::vector<int> out;
    ProblemDbIter iter;
    PROBLEM_DB_FOREACH(db, mask, iter) out.push_back(iter.index);
    return out;
  }

  PkgTestEnv t;
  ProblemDb_ptr db = nullptr;
};

TEST_F(ProblemDbTest, RemovedSlotsStayEmptyAndStoredProblemsRefuseDestruction) {
  std::vector<Problem_ptr> ps = fill(5);
  Problem_destroy(ps[1]);  // still stored: refused
  EXPECT_EQ(ProblemDb_get_problem_at(db, 1), ps[1]);
  EXPECT_EQ(ProblemDb_remove_problem(db, ps[3]), 3);
  // The size counts slots, not stored problems: it is still 5 with slot 3 empty.
  EXPECT_EQ(ProblemDb_get_size(db), 5);
  EXPECT_EQ(ProblemDb_get_problem_at(db, 3), nullptr);
  EXPECT_EQ(ProblemDb_get_problem_at(db, 4), ps[4]);
  EXPECT_EQ(visit(~(uint64_t)0), (std::vector<int>{0, 1, 2, 4}));
  EXPECT_EQ(ProblemDb_find_problem(db, ps[4]), 4);
  // An empty slot gives null, but index 5, one past the last slot, is an error.
  EXPECT_TRUE(t.fails([&] { ProblemDb_get_problem_at(db, 5); }));
  EXPECT_NE(t.take_err().find("invalid problem index 5"), std::string::npos);
}

TEST_F(ProblemDbTest, TagsArePowersOfTwoAndCombinedMasksGetNamelessRows) {
  // These two names have fixed masks and use up no bit: the first new name still gets 1.
  EXPECT_EQ(ProblemDb_get_tags(db, "no-tag"), 0u);
  EXPECT_EQ(ProblemDb_get_tags(db, "all-tags"), ~(uint64_t)0);
  EXPECT_EQ(ProblemDb_get_tags(db, "a"), 1u);
  EXPECT_EQ(ProblemDb_get_tags(db, "b"), 2u);
  EXPECT_EQ(ProblemDb_get_tags(db, "c"), 4u);
  EXPECT_EQ(ProblemDb_get_tags(db, "a"), 1u);
  std::vector<Problem_ptr> ps = fill(4);
  ProblemDb_set_problem_tags(db, ps[0], 1);
  // 3 joins the bits of "a" and "b". No name was asked for with that mask, so its row has none.
  ProblemDb_set_problem_tags(db, ps[1], 3);
  ProblemDb_set_problem_tags(db, ps[2], 2);
  // ps[3] stays untagged.
  EXPECT_EQ(ProblemDb_tags_to_name(db, 3), nullptr);
  EXPECT_STREQ(ProblemDb_tags_to_name(db, 2), "b");
  // Masks 1 and 3 share bit 1, and the untagged problem 3 passes too. Mask 4 matches no tagged
  // problem, which leaves 3 alone.
  EXPECT_EQ(visit(1), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(visit(4), (std::vector<int>{3}));
  EXPECT_EQ(ProblemDb_count_problems(db, 2), 3);
  ProblemDb_remove_problem_tags(db, ps[1], 1);
  EXPECT_EQ(ProblemDb_get_problem_tags(db, ps[1]), 2u);
  // Rebinding a name's mask retags every problem bound to its row.
  EXPECT_EQ(ProblemDb_set_tags(db, "a", 8), 1u);
  // The call above returned the old mask, 1; problem 0 follows its row to 8.
  EXPECT_EQ(ProblemDb_get_problem_tags(db, ps[0]), 8u);
  // Removal by mask leaves untagged problems.
  EXPECT_EQ(ProblemDb_remove_problems(db, 2), 2);
  EXPECT_EQ(visit(~(uint64_t)0), (std::vector<int>{0, 3}));
  // The full mask takes the untagged problem as well: 0 and 3 go.
  EXPECT_EQ(ProblemDb_remove_problems(db, ~(uint64_t)0), 2);
}

TEST_F(ProblemDbTest, NewTagNameBindsToAnExistingNamelessRowWithoutNamingIt) {
  std::vector<Problem_ptr> ps = fill(1);
  // A problem tagged 1 before any name exists gets a nameless row of mask 1.
  ProblemDb_set_problem_tags(db, ps[0], 1);
  EXPECT_EQ(ProblemDb_get_tags(db, "a"), 1u);
  EXPECT_TRUE(ProblemDb_tag_name_exists(db, "a"));
  // The name resolves to mask 1, yet looking up the mask finds the row that was there first, still
  // without a name.
  EXPECT_EQ(ProblemDb_tags_to_name(db, 1), nullptr);
  // The name and the problem share the row: rebinding the name retags it.
  EXPECT_EQ(ProblemDb_set_tags(db, "a", 16), 1u);
  EXPECT_EQ(ProblemDb_get_problem_tags(db, ps[0]), 16u);
}

TEST_F(ProblemDbTest, IndexTextSelection) {
  fill(8);
  ProblemDbIter iter;
  // Tagging everything first matters, because the selection by index text skips untagged problems
  // under mask 1.
  PROBLEM_DB_FOREACH(db, ~(uint64_t)0, iter) ProblemDb_set_problem_tags(db, ProblemDb_iter_get_problem(db, &iter), 1);
  ProblemDb_remove_problem(db, ProblemDb_get_problem_at(db, 3));
  // Comma and colon both separate items, and a range includes both ends: the text asks for 0, 2,
  // 3, 4 and 7.
  Vector_ptr v = ProblemDb_get_problems_at_indices(db, "0,2-4:7", 1);
  std::vector<int> got;
  for (size_t i = 0; i < v->size; ++i) got.push_back(((NumProblem*)v->storage[i])->n);
  Vector_destroy(v);
  EXPECT_EQ(got, (std::vector<int>{0, 2, 4, 7}));  // slot 3 is empty
  // An untagged problem is selected by mask -1 only.
  ProblemDb_add_problem(db, make(8));
  for (uint64_t mask : {(uint64_t)1, ~(uint64_t)0}) {
    Vector_ptr w = ProblemDb_get_problems_at_indices(db, "8", mask);
    EXPECT_EQ(w->size, mask == 1 ? 0u : 1u);
    Vector_destroy(w);
  }

  struct Case {
    const char* text;
    const char* message;
  };
  // Nine slots exist by now, the empty slot 3 included, hence the range [0,8] in the last message.
  const Case cases[] = {
      {"4-2", "Range error: 4-2"},
      {"x", "Error: string \"x\" is not valid. An integer was expected.\n"},
      {"1-y", "Error: string \"y\" is not valid. An integer was expected.\n"},
      {"9", "Problem index 9 is not valid (must be in the range [0,8])"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(t.fails([&] { ProblemDb_get_problems_at_indices(db, c.text, 1); })) << c.text;
    EXPECT_NE(t.take_err().find(c.message), std::string::npos) << c.text;
  }
}

TEST_F(ProblemDbTest, AccessorSeesItsTagAndUntaggedProblems) {
  ProblemDbAccessor_ptr view = ProblemDbAccessor_create(db, ProblemDb_get_tags(db, "mine"));
  int first = 0, last = 0;
  // With nothing visible the result is null and the index is set to -1, overwriting the 0 it held.
  EXPECT_EQ(ProblemDbAccessor_get_last_problem(view, &last), nullptr);
  EXPECT_EQ(last, -1);
  std::vector<Problem_ptr> ps = fill(3);
  // Problem 0 carries a foreign tag and is hidden, 1 carries the view's tag, and 2 stays untagged
  // and therefore visible.
  ProblemDb_set_problem_tags(db, ps[0], ProblemDb_get_tags(db, "other"));
  ProblemDb_set_problem_tags(db, ps[1], ProblemDbAccessor_get_tags_mask(view));
  EXPECT_EQ(ProblemDbAccessor_get_problem_at_index(view, 0), nullptr);
  // Past the end the view answers null, where ProblemDb_get_problem_at raises an error.
  EXPECT_EQ(ProblemDbAccessor_get_problem_at_index(view, 9), nullptr);
  ProblemDbAccessor_get_indices_range(view, &first, &last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  IntVector_ptr idx = ProblemDbAccessor_get_problem_indices(view);
  EXPECT_EQ(idx->size, 2u);
  IntVector_destroy(idx);
  OStream_ptr out = OStream_create(t.out);
  // Even with the full mask the view's own mask still applies: p0 is not printed.
  ProblemDbAccessor_print(view, out, ~(uint64_t)0);
  OStream_destroy_safe(out);
  EXPECT_EQ(t.take_out(), "001: p1\n002: p2\n");
  // Cleaning removes problem 1, which has the view's tag; the untagged problem 2 survives and is
  // still counted.
  EXPECT_EQ(ProblemDbAccessor_clean(view), 1);
  EXPECT_EQ(ProblemDbAccessor_count_problems(view), 1);
  ProblemDbAccessor_destroy(view);
}

}  // namespace
