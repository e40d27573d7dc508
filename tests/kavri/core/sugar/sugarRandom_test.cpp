// Random PSL formulas: leaves at small depths, constants only without
// propositions, reproducible from the seed, and every generated text read
// back by the PSL reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kavri/core/sugar/sugarRandom.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tests/tarvo/core/mc/model_env.h"

namespace {

// Draws random PSL formulas and checks their shape, their repeatability and that the PSL reader
// accepts them. This helper copies each generated text into a string and frees the original; the
// tests seed rand themselves before drawing, so each run of a test asks for the same sequence.
std::string formula(int depth, int props, int kind)
{
  char* t = Sugar_FormulaRandom(depth, props, kind);
  std::string s = t;
  free(t);
  return s;
}

TEST(SugarRandom, LeavesConstantsAndSeeds)
{
  srand(7);
  for (int i = 0; i < 200; ++i) {
    for (int kind : {-1, 0, 1}) {
      // i % 2 covers depths 0 and 1, which must both give a single literal.
      const std::string leaf = formula(i % 2, 3, kind);
      const bool literal = leaf == "TRUE" || leaf == "FALSE" || leaf == "p0" || leaf == "p1" || leaf == "p2" ||
                           leaf == "!p0" || leaf == "!p1" || leaf == "!p2";
      EXPECT_TRUE(literal) << leaf;
      // A negative kind narrows the leaves further: no negation and no FALSE.
      if (kind < 0) {
        EXPECT_NE(leaf[0], '!') << leaf;
        EXPECT_NE(leaf, "FALSE");
      }
      // Without propositions only constants.
      const std::string c = formula(i % 2, 0, kind);
      EXPECT_TRUE(kind < 0 ? c == "TRUE" : (c == "TRUE" || c == "FALSE")) << c;
    }
  }
  srand(42);
  const std::string a = formula(6, 3, 1) + formula(6, 3, 0);
  srand(42);
  EXPECT_EQ(formula(6, 3, 1) + formula(6, 3, 0), a);
  // Searching backwards from position 0 makes this a prefix test.
  EXPECT_EQ(formula(2, 2, 1).rfind("X!(", 0), 0u);
}

TEST(SugarRandom, TextsAreReadByThePslReader)
{
  ModelEnv m("MODULE main\nVAR p0 : boolean; p1 : boolean; p2 : boolean;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  srand(3);
  int read = 0;
  for (int i = 0; i < 400; ++i) {
    // Depths run from 2 to 7. As i % 3 picks the kind, kind 0 is drawn at depths 2 and 5, and kind
    // 1 at 3, 4, 6 and 7.
    const int depth = 2 + i % 6;
    const bool prop = i % 3 != 0;
    std::string text = formula(depth, 3, prop ? 1 : 0);
    // Kind 0 texts are wrapped as a SERE under always, so that the reader gets a whole property.
    if (!prop) text = "always {" + text + "}";
    const char* argv[] = {text.c_str()};
    node_ptr res = nullptr;
    // Starts as a failure, so a read cut short by an error is not counted.
    int status = 1;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] { status = Parser_read_psl_from_string(m.env, 1, argv, &res); });
    EXPECT_TRUE(ok && status == 0 && res != nullptr) << text << m.take_err();
    read += ok && status == 0;
  }
  EXPECT_EQ(read, 400);
}

}  // namespace
