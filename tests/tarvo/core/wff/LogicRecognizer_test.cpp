// Logic recognition: the class table over representative formulas, the
// per-context memo, dispatch to extra recognizers, and the two failure
// paths (no recognizer, unhandled operator).
#include "tarvo/core/wff/MasterLogicRecognizer.h"

#include <gtest/gtest.h>

#include <string>

#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/LogicRecognizerBase.h"
#include "tarvo/core/wff/LogicRecognizerCore.h"

namespace {

class LogicRecognizerTest : public ::testing::Test {
 protected:
  MasterLogicRecognizer_ptr lr() const
  {
    return (MasterLogicRecognizer_ptr)TarvoEnv_get_value(t.env, ENV_MASTER_LOGIC_RECOGNIZER);
  }
  int recognize(node_ptr e, node_ptr ctx = nullptr) const { return MasterLogicRecognizer_recognize(lr(), e, ctx); }
  node_ptr f(int type, node_ptr l, node_ptr r = nullptr) const { return t.find(type, l, r); }
  bool memoised(node_ptr key) const
  {
    return st_lookup(lr()->expr2logic, (char*)key, nullptr) != 0;
  }

  PkgTestEnv t;
  node_ptr x = t.atom("x");
  node_ptr y = t.atom("y");
  node_ptr m = t.atom("m");
};

TEST_F(LogicRecognizerTest, ClassesOfFormulas)
{
  node_ptr nx = f(NEXT, x);
  node_ptr and_next = f(AND, x, nx);
  struct Row {
    const char* what;
    node_ptr e;
    int want;
  } rows[] = {
      {"NUMBER", t.num(3), EXP_SIMPLE},
      {"x = 3", f(EQUAL, x, t.num(3)), EXP_SIMPLE},
      {"x.y", f(DOT, x, y), EXP_SIMPLE},
      {"next(x)", nx, EXP_NEXT},
      {"x & next(x)", and_next, EXP_NEXT},
      {"!(x + next(x) < 3)", f(NOT, f(LT, f(PLUS, x, nx), t.num(3))), EXP_NEXT},
      {"G (x & next(x))", f(OP_GLOBAL, and_next), EXP_LTL},
      {"x S y", f(SINCE, x, y), EXP_LTL},
      {"x V y", f(RELEASES, x, y), EXP_LTL},
      {"x T y", f(TRIGGERED, x, y), EXP_LTL},
      {"!(Y x)", f(NOT, f(OP_PREC, x)), EXP_LTL},
      {"AG x", f(AG, x), EXP_CTL},
      {"EX x & F y", f(AND, f(EX, x), f(OP_FUTURE, y)), EXP_CTL},
      {"case x : next(y); TRUE : F x; esac",
       f(CASE, f(COLON, x, f(NEXT, y)), f(CASE, f(COLON, f(TRUEEXP, nullptr), f(OP_FUTURE, x)), f(FAILURE, nullptr))),
       EXP_LTL},
      {"g(x, next(y))", f(NFUNCTION, t.atom("g"), f(CONS, x, f(CONS, f(NEXT, y), nullptr))), EXP_NEXT},
      {"g(x)", f(NFUNCTION, t.atom("g"), f(CONS, x, nullptr)), EXP_SIMPLE},
      // A bare argument, not wrapped in a list, is classified as a whole.
      {"g applied to a bare next(y)", f(NFUNCTION, t.atom("g"), f(NEXT, y)), EXP_NEXT},
      {"list x, EF y", f(CONS, x, f(CONS, f(EF, y), nullptr)), EXP_CTL},
      {"toint(next(x))", f(CAST_TOINT, nx), EXP_NEXT},
      {"x[3:0] :: next(y)", f(CONCATENATION, f(BIT_SELECTION, x, f(COLON, t.num(3), t.num(0))), f(NEXT, y)), EXP_NEXT},
      {"CONTEXT(m, G x)", f(CONTEXT, m, f(OP_GLOBAL, x)), EXP_LTL},
  };
  for (const Row& row : rows) EXPECT_EQ(recognize(row.e), row.want) << row.what;
  EXPECT_EQ(t.take_err(), "");
}

TEST_F(LogicRecognizerTest, MemoIsKeyedByExpressionAndContext)
{
  node_ptr e = f(AND, x, f(NEXT, y));
  node_ptr leaf_op = f(OP_GLOBAL, x);

  EXPECT_EQ(recognize(f(CONTEXT, m, e)), EXP_NEXT);
  EXPECT_TRUE(memoised(f(CONTEXT, m, e)));  // stored under the context key...
  EXPECT_FALSE(memoised(e));                // ...not under the bare expression

  EXPECT_EQ(recognize(e, y), EXP_NEXT);
  EXPECT_TRUE(memoised(f(CONTEXT, y, e)));
  EXPECT_EQ(recognize(e), EXP_NEXT);
  EXPECT_TRUE(memoised(e));

  // Fixed-class operators and leaves never touch the memo.
  EXPECT_EQ(recognize(leaf_op), EXP_LTL);
  EXPECT_FALSE(memoised(leaf_op));
  EXPECT_FALSE(memoised(x));

  // A memoised answer is returned without asking a recognizer again.
  MasterLogicRecognizer_insert(lr(), e, nullptr, EXP_CTL);
  EXPECT_EQ(recognize(e), EXP_CTL);
}

// A recognizer for an extension's node types, to check dispatch both ways:
// the core hands it the foreign child, and it hands core children back.
LogicType ext_recognize(LogicRecognizerBase_ptr self, node_ptr e, node_ptr ctx)
{
  if (car(e) == nullptr) return EXP_CTL;
  return logic_recognizer_base_throw_recognize(self, car(e), ctx);
}

TEST_F(LogicRecognizerTest, DelegatesBetweenRegisteredRecognizers)
{
  constexpr int kExt = 1000;
  LogicRecognizerBase_ptr ext = LogicRecognizerBase_create(t.env, "ext", kExt, 10);
  ext->recognize = ext_recognize;
  ASSERT_TRUE(MasterNodeWalker_register_walker(lr(), ext));

  EXPECT_EQ(recognize(f(AND, x, f(kExt, nullptr))), EXP_CTL);
  EXPECT_EQ(recognize(f(kExt, f(OP_ONCE, x))), EXP_LTL);
  EXPECT_EQ(recognize(f(OR, x, f(kExt, f(NEXT, y)))), EXP_NEXT);
  EXPECT_EQ(t.take_err(), "");
}

TEST_F(LogicRecognizerTest, NoRecognizerWarnsAndAnswersError)
{
  node_ptr foreign = f(300, x);
  EXPECT_EQ(recognize(foreign), EXP_ERR);
  EXPECT_FALSE(memoised(foreign));
  std::string err = t.take_err();
  EXPECT_EQ(err.rfind("Warning: no compatible logic recognizer found for expression:\n", 0), 0u) << err;

  // Below a core operator the error class propagates (the larger code wins).
  EXPECT_EQ(recognize(f(AND, f(AG, x), foreign)), EXP_ERR);
  t.take_err();

  // A missing operand of a binary operator is handed to the master, which
  // has no recognizer for it either.
  EXPECT_EQ(recognize(f(EQUAL, x, nullptr)), EXP_ERR);
  EXPECT_EQ(t.take_err().rfind("Warning: no compatible logic recognizer found for expression:\n", 0), 0u);

  // A master without recognizers cannot classify anything.
  MasterLogicRecognizer_ptr bare = MasterLogicRecognizer_create(t.env);
  EXPECT_EQ(MasterLogicRecognizer_recognize(bare, x, nullptr), EXP_ERR);
  MasterLogicRecognizer_destroy(bare);
  EXPECT_NE(t.take_err(), "");
}

TEST_F(LogicRecognizerTest, UnhandledOperatorEndsTheRun)
{
  for (int type : {FLOOR, TIME_UNTIL, VAR}) {
    EXPECT_TRUE(t.fails([&] { recognize(f(AND, x, f(type, x, y))); })) << type;
    EXPECT_NE(t.take_err().find("Internal Error: unhandled operator in expr \n"), std::string::npos) << type;
  }
}

TEST_F(LogicRecognizerTest, BaseRecognizeIsPureVirtual)
{
  LogicRecognizerBase_ptr base = LogicRecognizerBase_create(t.env, "bare", 1000, 1);
  EXPECT_TRUE(t.fails([&] { LogicRecognizerBase_recognize(base, f(1000, nullptr), nullptr); }));
  EXPECT_NE(t.take_err().find("logic_recognizer_base_recognize: Pure virtual method\n"), std::string::npos);
  NodeWalker_destroy(base);
}

TEST_F(LogicRecognizerTest, CoreRecognizerCoversExpressionTypes)
{
  LogicRecognizerCore_ptr core = LogicRecognizerCore_create(t.env);
  EXPECT_STREQ(NodeWalker_get_name(core), "Core WFF Logic Recognizer");
  EXPECT_TRUE(NodeWalker_can_handle(core, f(TARVO_EXPR_SYMBOL_FIRST, nullptr)));
  EXPECT_TRUE(NodeWalker_can_handle(core, f(OP_TIMED_PREC, x)));
  EXPECT_FALSE(NodeWalker_can_handle(core, f(TARVO_EXPR_SYMBOL_LAST, nullptr)));
  EXPECT_FALSE(NodeWalker_can_handle(core, nullptr));
  NodeWalker_destroy(core);
}

}  // namespace
