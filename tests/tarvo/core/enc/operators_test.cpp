// Leaf operations on constants and bit-list word arithmetic, checked against
// plain integer arithmetic on every assignment of small symbolic words.
#include <climits>
#include <cstdint>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "../node/pkg_test_env.h"
#include "bexpr_eval.h"
#include "tarvo/core/wff/nodeWord.h"
#include "tarvo/core/wff/operators.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Checks the leaf operations on constants and the word operations on bit lists by comparing their
// results with host integer arithmetic. LeafOps holds the environment that makes the nodes, and
// its tests often compare node pointers, which works because equal nodes are shared. WordOps
// builds on it: a word whose bits are atoms goes through an operation once, and the resulting bit
// list is then evaluated under each assignment of those atoms. The division test changes an option
// that node_divide and node_mod depend on, so it has to put the option back before its next case.
struct LeafOps : ::testing::Test {
  PkgTestEnv t;
  node_ptr T() { return ExprMgr_true(t.expr()); }
  node_ptr F() { return ExprMgr_false(t.expr()); }
  node_ptr fail(const char* msg) { return ErrorMgr_failure_make(ErrorMgr_of(t.env), msg, 3, 0); }
  // An ASSERT macro would not compile in a function that returns a value, so a node of another
  // type is recorded as a test failure and then still read as an integer.
  int val(node_ptr n) {
    EXPECT_EQ(node_get_type(n), NUMBER);
    return node_get_int(n);
  }
  OptsHandler_ptr opts() { return (OptsHandler_ptr)TarvoEnv_get_value(t.env, ENV_OPTS_HANDLER); }
};

TEST_F(LeafOps, IntegerArithmeticWrapsAt32Bits) {
  EXPECT_EQ(val(node_plus(t.num(INT_MAX), t.num(1), t.env)), INT_MIN);
  EXPECT_EQ(val(node_minus(t.num(INT_MIN), t.num(1), t.env)), INT_MAX);
  // 65536 * 65536 is 2^32, whose low 32 bits are all zero. The next line negates INT_MIN, and
  // since 2^31 does not fit either, it wraps back to INT_MIN.
  EXPECT_EQ(val(node_times(t.num(65536), t.num(65536), t.env)), 0);
  EXPECT_EQ(val(node_unary_minus(t.num(INT_MIN), nullptr, t.env)), INT_MIN);
  EXPECT_EQ(node_lt(t.num(-1), t.num(0), t.env), T());
  EXPECT_EQ(node_ge(t.num(-1), t.num(0), t.env), F());
}

TEST_F(LeafOps, DivisionFollowsTheDivisionOption) {
  struct Case { int a, b, ansi_q, ansi_r, old_q, old_r; };
  // Each row satisfies a = b * q + r under both rules, modulo 2^32. With the option on, -7 / 2 is
  // truncated to -3 with remainder -1; with it off the result is -4 with remainder 1. The old rule
  // is not plain flooring: -7 / -2 gives 2 with remainder -3.
  const Case cases[] = {
      {-7, 2, -3, -1, -4, 1}, {7, -2, -3, 1, -3, 1}, {-7, -2, 3, -1, 2, -3},
      {7, 2, 3, 1, 3, 1},     {INT_MIN, -1, INT_MIN, 0, INT_MIN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
    ASSERT_TRUE(opt_use_ansi_c_div_op(opts()));
    EXPECT_EQ(val(node_divide(t.num(c.a), t.num(c.b), t.env)), c.ansi_q);
    EXPECT_EQ(val(node_mod(t.num(c.a), t.num(c.b), t.env)), c.ansi_r);
    unset_use_ansi_c_div_op(opts());
    EXPECT_EQ(val(node_divide(t.num(c.a), t.num(c.b), t.env)), c.old_q);
    EXPECT_EQ(val(node_mod(t.num(c.a), t.num(c.b), t.env)), c.old_r);
    // The ASSERT at the top of the loop expects the option to be on, so without this restore the
    // second case would stop the test.
    OptsHandler_set_bool_option_value(opts(), "use_ansi_c_div_op", true);
  }
}

TEST_F(LeafOps, DivisionByZeroIsADeferredFailure) {
  // TRUE as a dividend shows that the zero divisor is looked at before the dividend's type: TRUE /
  // 0 yields a failure node, while TRUE / 2 is reported as a wrong operand in the test further
  // down.
  for (node_ptr dividend : {t.num(5), T()}) {
    node_ptr r = node_divide(dividend, t.num(0), t.env);
    ASSERT_EQ(node_get_type(r), FAILURE);
    EXPECT_STREQ(ErrorMgr_failure_get_msg(ErrorMgr_of(t.env), r), "Division by zero");
    EXPECT_EQ(ErrorMgr_failure_get_kind(ErrorMgr_of(t.env), r), 0);
    EXPECT_EQ(node_get_type(node_mod(dividend, t.num(0), t.env)), FAILURE);
  }
}

TEST_F(LeafOps, FailuresPassThroughLeftFirst) {
  node_ptr f1 = fail("one");
  node_ptr f2 = fail("two");
  // The number 3 is no operand for a conjunction, yet no error is raised, because a failure
  // operand is returned before the other one is judged. The pointer comparison also shows that the
  // very same failure node comes back.
  EXPECT_EQ(node_and(f1, t.num(3), t.env), f1);
  EXPECT_EQ(node_plus(t.num(3), f2, t.env), f2);
  EXPECT_EQ(node_or(f1, f2, t.env), f1);
  EXPECT_EQ(node_not(f2, nullptr, t.env), f2);
  EXPECT_EQ(node_setin(f1, t.num(1), t.env), f1);
}

TEST_F(LeafOps, WrongOperandsAreReportedWithTheOperatorText) {
  struct Case { NPFNNE op; node_ptr a, b; const char* text; };
  const Case cases[] = {
      {node_divide, T(), t.num(2), "not suitable constants for operator '/' : TRUE and 2"},
      {node_plus, t.num(1), T(), "not suitable constants for operator '+' : 1 and TRUE"},
      {node_and, t.num(1), T(), "not suitable constants for operator '&' : 1 and TRUE"},
      {node_not, t.num(1), nullptr, "not suitable constant for operator '!' : 1"},
      {node_unary_minus, T(), nullptr, "not suitable constant for operator '- (unary)' : TRUE"},
      {node_bit_range, T(), t.num(0), "not suitable constants for operator 'bit-selection-range'"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(t.fails([&] { c.op(c.a, c.b, t.env); }));
    EXPECT_NE(t.take_err().find(c.text), std::string::npos) << c.text;
  }
  // Equality accepts operands of different kinds, unlike the operators above: 1 = TRUE is simply
  // false.
  EXPECT_EQ(node_equal(t.num(1), T(), t.env), F());
  EXPECT_EQ(node_not_equal(t.num(1), T(), t.env), T());
}

TEST_F(LeafOps, SetUnionAndMembership) {
  node_ptr one = t.num(1);
  node_ptr two = t.num(2);
  node_ptr three = t.num(3);
  node_ptr s = node_union(one, node_union(t.num(5), nullptr, t.env), t.env);
  node_ptr u = node_union(three, s, t.env);
  ASSERT_EQ(llength(u), 3);
  // Elements are ordered by node address, not by number, which gives equal sets one shared list.
  // The strict comparison also excludes duplicates.
  for (node_ptr l = u; cdr(l) != nullptr; l = cdr(l)) EXPECT_LT((uintptr_t)car(l), (uintptr_t)car(cdr(l)));
  EXPECT_EQ(node_union(u, three, t.env), u);  // shared and duplicate-free
  EXPECT_EQ(node_union(nullptr, u, t.env), u);
  node_ptr s12 = node_union(one, two, t.env);
  EXPECT_EQ(node_setin(two, s12, t.env), T());
  // A set on the left is tested for inclusion: {1, 4} is not in {1, 2} because 4 is missing.
  EXPECT_EQ(node_setin(node_union(one, t.num(4), t.env), s12, t.env), F());
  EXPECT_EQ(t.find(RANGE, three, one), node_bit_range(three, one, t.env));
}

// Symbolic words a and b of width w over boolean atoms; every operation is
// evaluated on all 2^(2w) assignments and compared with integer arithmetic.
struct WordOps : LeafOps {
  // Each bit is put in front of the list, so the highest index ends up first: width 3 gives (a2 a1
  // a0). word_value relies on this order, most significant bit first.
  node_ptr sym_word(const char* prefix, int w) {
    node_ptr list = nullptr;
    for (int i = 0; i < w; ++i) list = t.find(CONS, t.atom((prefix + std::to_string(i)).c_str()), list);
    return node_word_create_from_list(list, w, t.env);
  }
  // Value of a bit-list word under the assignment; -1 when a bit failed.
  int64_t word_value(node_ptr w, const std::map<node_ptr, bool>& asg) {
    // Bits are shifted in from the head, so 1, 0, 1 gives 5. Proper values are never negative,
    // which leaves -1 free to mark a failure.
    int64_t v = 0;
    for (node_ptr l = car(w); l != nullptr; l = cdr(l)) {
      BVal b = eval_bexpr(car(l), [&](node_ptr x) { return asg.at(x); });
      if (b.failed) return -1;
      v = (v << 1) | (b.value ? 1 : 0);
    }
    return v;
  }
  BVal bool_value(node_ptr e, const std::map<node_ptr, bool>& asg) {
    return eval_bexpr(e, [&](node_ptr x) { return asg.at(x); });
  }
};

// With w = 3, the pattern 5 has its top bit set and becomes 5 - 8 = -3, while 3 stays 3.
int64_t sext(int64_t v, int w) { return (v >> (w - 1)) & 1 ? v - (int64_t(1) << w) : v; }

TEST_F(WordOps, ArithmeticAndComparisonAgreeWithIntegersOnEveryAssignment) {
  for (int w = 1; w <= 4; ++w) {
    node_ptr a = sym_word("a", w);
    node_ptr b = sym_word("b", w);
    const int64_t mod = int64_t(1) << w;
    // The results are built once per width, outside the assignment loops, so one symbolic
    // expression has to be right for all 2^(2w) assignments, 256 of them at width 4.
    node_ptr plus = node_word_plus(a, b, t.env);
    node_ptr minus = node_word_minus(a, b, t.env);
    node_ptr neg = node_word_uminus(a, t.env);
    node_ptr times = node_word_times(a, b, t.env);
    node_ptr udiv = node_word_unsigned_divide(a, b, t.env);
    node_ptr umod = node_word_unsigned_mod(a, b, t.env);
    node_ptr sdiv = node_word_signed_divide(a, b, t.env);
    node_ptr smod = node_word_signed_mod(a, b, t.env);
    node_ptr cmp[] = {node_word_unsigned_less(a, b, t.env),     node_word_unsigned_less_equal(a, b, t.env),
                      node_word_unsigned_greater(a, b, t.env),  node_word_unsigned_greater_equal(a, b, t.env),
                      node_word_signed_less(a, b, t.env),       node_word_signed_less_equal(a, b, t.env),
                      node_word_signed_greater(a, b, t.env),    node_word_signed_greater_equal(a, b, t.env),
                      node_word_equal(a, b, t.env),             node_word_notequal(a, b, t.env)};
    node_ptr bitwise[] = {node_word_and(a, b, t.env), node_word_or(a, b, t.env), node_word_xor(a, b, t.env),
                          node_word_xnor(a, b, t.env), node_word_implies(a, b, t.env), node_word_iff(a, b, t.env)};
    node_ptr concat = node_word_concat(a, b, t.env);
    node_ptr sext_w = node_word_extend(a, t.num(2), true, t.env);
    node_ptr uext_w = node_word_extend(a, t.num(2), false, t.env);
    for (int64_t x = 0; x < mod; ++x) {
      for (int64_t y = 0; y < mod; ++y) {
        std::map<node_ptr, bool> asg;
        for (int i = 0; i < w; ++i) {
          asg[t.atom(("a" + std::to_string(i)).c_str())] = (x >> i) & 1;
          asg[t.atom(("b" + std::to_string(i)).c_str())] = (y >> i) & 1;
        }
        SCOPED_TRACE("w=" + std::to_string(w) + " a=" + std::to_string(x) + " b=" + std::to_string(y));
        const int64_t sx = sext(x, w);
        const int64_t sy = sext(y, w);
        EXPECT_EQ(word_value(plus, asg), (x + y) % mod);
        EXPECT_EQ(word_value(minus, asg), (x - y + mod) % mod);
        EXPECT_EQ(word_value(neg, asg), (mod - x) % mod);
        EXPECT_EQ(word_value(times, asg), (x * y) % mod);
        if (y == 0) {
          for (node_ptr q : {udiv, umod, sdiv, smod}) EXPECT_EQ(word_value(q, asg), -1);
        } else {
          EXPECT_EQ(word_value(udiv, asg), x / y);
          EXPECT_EQ(word_value(umod, asg), x % y);
          // C++ division truncates towards zero, and the two modulo steps map the signed result
          // back to its bit pattern. With w = 4, a = 9 and b = 2 this is -7 / 2 = -3, hence 13,
          // and the remainder -1 becomes 15.
          EXPECT_EQ(word_value(sdiv, asg), ((sx / sy) % mod + mod) % mod);
          EXPECT_EQ(word_value(smod, asg), ((sx % sy) % mod + mod) % mod);
        }
        // The order has to match cmp above: four unsigned comparisons, four signed ones, then
        // equality and inequality.
        const bool expect_cmp[] = {x < y, x <= y, x > y, x >= y, sx < sy, sx <= sy, sx > sy, sx >= sy,
                                   x == y, x != y};
        for (int k = 0; k < 10; ++k) {
          BVal v = bool_value(cmp[k], asg);
          EXPECT_FALSE(v.failed);
          EXPECT_EQ(v.value, expect_cmp[k]) << "comparison " << k;
        }
        const int64_t expect_bits[] = {x & y, x | y, x ^ y, ~(x ^ y) & (mod - 1), (~x | y) & (mod - 1),
                                       ~(x ^ y) & (mod - 1)};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(word_value(bitwise[k], asg), expect_bits[k]) << "bitwise " << k;
        EXPECT_EQ(word_value(concat, asg), (x << w) | y);
        // Two more bits multiply the range by 4. With w = 2 and x = 2, sx is -2 and the expected
        // pattern is -2 + 16 = 14, that is 1110.
        EXPECT_EQ(word_value(sext_w, asg), ((sx % (mod * 4)) + mod * 4) % (mod * 4));
        EXPECT_EQ(word_value(uext_w, asg), x);
      }
    }
  }
}

TEST_F(WordOps, ConstantWordsFoldAndSelectionKeepsTheRange) {
  // 4-bit cases: 0 - 1 = 1111, 0110 * 0011 = 0010, unsigned 1000 < 0111 is
  // false, signed 1000 < 0111 is true, signed 1001 / 0010 = 1101 rem 1111.
  auto c = [&](int v) { return node_word_create_from_integer(v, 4, t.env); };
  // Constant words contain no atoms, so the empty map is enough; an atom left in a result would
  // make asg.at throw.
  std::map<node_ptr, bool> none;
  EXPECT_EQ(word_value(node_word_minus(c(0), c(1), t.env), none), 15);
  EXPECT_EQ(word_value(node_word_times(c(6), c(3), t.env), none), 2);
  EXPECT_EQ(node_word_unsigned_less(c(8), c(7), t.env), F());
  EXPECT_EQ(node_word_signed_less(c(8), c(7), t.env), T());
  EXPECT_EQ(word_value(node_word_signed_divide(c(9), c(2), t.env), none), 13);
  EXPECT_EQ(word_value(node_word_signed_mod(c(9), c(2), t.env), none), 15);

  node_ptr a = sym_word("a", 4);
  node_ptr sel = node_word_selection(a, t.find(COLON, t.num(2), t.num(1)), t.env);
  EXPECT_EQ(node_word_get_width(sel), 2);
  EXPECT_EQ(car(car(sel)), t.atom("a2"));
  // Casting this two-bit word gives its most significant bit alone, not a combination of both
  // bits.
  EXPECT_EQ(node_word_cast_bool(sel, t.env), t.atom("a2"));
  array_t* arr = node_word_to_array(a);
  EXPECT_EQ(node_word_create_from_array(arr, t.env), a);
  array_free(arr);
}

}  // namespace
