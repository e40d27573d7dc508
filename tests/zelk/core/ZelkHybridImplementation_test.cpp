// Indices of port arrays as hybrid models read them: the numbers that index
// expressions stand for in a component, and expressions with their indices
// resolved (an element by its number, another index as a chain over the
// array's range).
#include "zelk/core/ZelkHybridImplementation.h"

#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/zelk_fixture.h"

namespace {

const char* const kSpec = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT cmd : array 0..(3 - 1) of boolean;
  INPUT PORT sel : 0..2;
  INPUT PORT mode : {on, off};
  OUTPUT PORT o : boolean;
  DEFINE idx := 1;
  DEFINE two := idx + idx;
  DEFINE sym := on;
  DEFINE moving := sel + 1;
)";

struct IndexResolution : ::testing::Test {
  IndexResolution()
  {
    OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, true);
    int read = 1;
    EXPECT_FALSE(t.fails([&] { read = ZelkParser_ReadJOVFromString(t.env, kSpec, false); }));
    EXPECT_EQ(read, 0);
    spec = ZelkCompile_compile_with_assignments(ZelkSpec_create(t.env), zelk_parsed, nullptr);
    EXPECT_NE(spec, nullptr) << t.take_err();
    if (spec != nullptr) sys = ZelkSpec_get_system_component(spec);
  }
  ~IndexResolution() override
  {
    if (spec != nullptr) ZelkSpec_destroy(spec);
  }
  node_ptr op(int type, node_ptr a, node_ptr b = nullptr) { return t.find(type, a, b); }
  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
  ZelkComponent_ptr sys = nullptr;
};

TEST_F(IndexResolution, NumbersThatIndicesStandFor)
{
  ASSERT_NE(sys, nullptr);
  const long long none = -999;
  struct Case {
    node_ptr e;
    long long value;
  } cases[] = {
      {t.num(3), 3},
      {op(UMINUS, t.num(2)), -2},
      {op(PLUS, t.num(1), op(TIMES, t.num(2), t.num(3))), 7},
      {op(MINUS, t.atom("idx"), t.num(1)), 0},
      {op(TIMES, t.atom("two"), t.atom("two")), 4},
      {op(DIVIDE, t.num(7), t.num(2)), 3},
      {op(MOD, op(MINUS, t.num(5), t.num(1)), t.num(3)), 1},
      // Readings of a negative quotient or remainder differ: none.
      {op(DIVIDE, op(UMINUS, t.num(7)), t.num(2)), none},
      {op(MOD, t.num(7), op(UMINUS, t.num(2))), none},
      {op(DIVIDE, t.num(5), t.num(0)), none},
      {op(TIMES, t.num(1 << 20), t.num(1 << 20)), none},
      {t.atom("sel"), none},
      {t.atom("moving"), none},
      {t.atom("sym"), none},
      {t.atom("on"), none},
      {t.atom("nothing"), none},
  };
  for (const Case& c : cases) {
    long long v = none;
    const bool found = ZelkImplementation_evaluate_index(sys, c.e, &v);
    EXPECT_EQ(found, c.value != none) << t.text(c.e);
    EXPECT_EQ(v, c.value) << t.text(c.e);
  }
}

TEST_F(IndexResolution, ExpressionsWithTheirIndicesResolved)
{
  ASSERT_NE(sys, nullptr);
  node_ptr cmd = t.atom("cmd");
  // By number, through defines.
  node_ptr e = op(AND, op(ARRAY, cmd, op(PLUS, t.atom("idx"), t.num(1))), op(ARRAY, cmd, t.num(0)));
  EXPECT_EQ(t.text(ZelkImplementation_resolve_indices(sys, e, true)), "(cmd[2] & cmd[0])");
  // An expression without indices to resolve is given back as it is.
  node_ptr plain = op(AND, op(ARRAY, cmd, t.num(1)), t.atom("o"));
  EXPECT_EQ(ZelkImplementation_resolve_indices(sys, plain, true), plain);
  // By an input: a chain over the range, ending in the out-of-bounds
  // failure; a case expression when written, if-then-else otherwise.
  for (bool written : {true, false}) {
    node_ptr chain = ZelkImplementation_resolve_indices(sys, op(ARRAY, cmd, t.atom("moving")), written);
    int arms = 0;
    for (node_ptr l = chain; l != nullptr && node_get_type(l) != FAILURE; l = cdr(l), ++arms) {
      ASSERT_EQ(node_get_type(l), written ? CASE : IFTHENELSE) << t.text(chain);
      EXPECT_EQ(t.text(car(car(l))), "moving = " + std::to_string(arms)) << t.text(chain);
      EXPECT_EQ(t.text(cdr(car(l))), "cmd[" + std::to_string(arms) + "]") << t.text(chain);
    }
    EXPECT_EQ(arms, 3) << t.text(chain);
  }
  // A name that is no array of the component keeps its index.
  node_ptr other = op(ARRAY, t.atom("o"), t.atom("sel"));
  EXPECT_EQ(ZelkImplementation_resolve_indices(sys, other, true), other);
}

}  // namespace
