// The generated rewrite rules: each fires on its pattern and nowhere else,
// and every rewrite is checked equivalent by z3. A case names its rule by a
// substring of the rule's text that matches exactly one registered rule.
#include "termoracle.h"

#include "smt/preprocessing/normalizer.h"
#include "smt/termsimplifications/termsimpl.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <typeinfo>

using namespace trux;
using namespace trux::testing;

namespace {

// With kFull the arguments are simplified before the root, as in normal use. Some patterns cannot
// survive that: (bvadd x8 5:8) would be turned into (bvadd 5:8 x8) before an equality rule that
// wants the numeral second could see it, so kTop leaves the arguments as parsed. kRules also
// bypasses the simplifiers that run before the rules, for terms they would reorder or decide
// first.
enum { kFull = 0, kTop = 1, kRules = 2 };

struct RuleCase {
    const char *rule;      // substring of the rule's text
    // The number that ends a variable name is its width, and a numeral is written value:width, so
    // x8 has 8 bits and 3:8 is the number 3 in 8 bits. Negative values wrap: -1:65 is 65 one bits.
    const char *input;     // built plain, then simplified
    // Parsed with simplification on, so it may be written in a form that other rules reduce
    // further. A bvsub in it, for example, ends up as a bvadd with a bvneg, just as it does in the
    // result it is compared with.
    const char *expected;  // null: the rule must not fire
    int mode;              // kFull, kTop (only the root is built simplified) or
                           // kRules (the rules alone on the plain term)
};

// Variables made in this order, so the older-first rules are predictable.
const char *kVars[] = {"x8", "y8", "z8", "a4", "b4", "c4", "d4", "x1", "y1", "x3", "x16", "x65"};

// Rows without a result are near misses that mark where a pattern ends: 8:16 is a power of two and
// its product becomes a shift by 3, while 6:16 is not and stays. Arithmetic wraps at the width: (=
// (bvadd 9:4 a4) 2:4) gives a4 = 2 - 9 = -7, which is 9 in 4 bits. u8 is not among kVars, so it is
// first made while the input is read, after the sum to its left; being younger, it is not moved in
// front of that sum, and the pattern with the sum first can match.
const RuleCase kCases[] = {
    {"bvneg(bvneg(t))", "(bvneg (bvneg x8))", "x8", kFull},
    {"bvnot(bvnot(t))", "(bvnot (bvnot x8))", "x8", kFull},
    {"bvult(t, 0)", "(bvult x8 0:8)", "false", kFull},
    {"bvult(0, t)", "(bvult 0:8 x8)", "(not (= x8 0:8))", kFull},
    {"bvult(t, 1)", "(bvult x8 1:8)", "(= x8 0:8)", kFull},
    {"bvult(t, 1)", "(bvult x1 1:1)", "(= x1 0:1)", kFull},
    {"bvult(-1, t)", "(bvult 255:8 x8)", "false", kFull},
    {"bvult(-1, t)", "(bvult -1:65 x65)", "false", kFull},
    {"bvult(t, -1)", "(bvult x8 255:8)", "(not (= x8 255:8))", kFull},
    {"bvult(t, -1)", "(bvult x8 254:8)", nullptr, kFull},
    {"bvult(t, t_0)", "(bvult x8 x8)", "false", kFull},
    {"bvule(t, t_0)", "(bvule x8 x8)", "true", kFull},
    {"bvule(t1, t2)", "(bvule x8 y8)", "(not (bvult y8 x8))", kFull},
    {"bvslt(t, t_0)", "(bvslt x8 x8)", "false", kFull},
    {"bvslt(t, 0)", "(bvslt x8 0:8)", "(= ((_ extract 7 7) x8) 1:1)", kFull},
    {"bvslt(t, 0)", "(bvslt x8 1:8)", nullptr, kFull},
    {"bvsle(t, t_0)", "(bvsle x8 x8)", "true", kFull},
    {"bvsle(t1, t2)", "(bvsle x8 y8)", "(not (bvslt y8 x8))", kFull},
    {"bvadd(t, c), const(c)", "(bvadd x8 3:8)", "(bvadd 3:8 x8)", kFull},
    {"bvadd(t1, t2), ~const(t1), prec", "(bvadd y8 x8)", "(bvadd x8 y8)", kFull},
    {"bvadd(t1, t2), ~const(t1), prec", "(bvadd x8 y8)", nullptr, kFull},
    {"bvadd(0, t)", "(bvadd 0:8 x8)", "x8", kFull},
    {"bvadd(t, bvneg(t_0))", "(bvadd x8 (bvneg x8))", "0:8", kFull},
    {"bvadd(t, bvneg(t_0))", "(bvadd (bvneg x8) x8)", "0:8", kFull},
    {"bvadd(c1, bvadd(c2, t))", "(bvadd 2:8 (bvadd 3:8 x8))", "(bvadd 5:8 x8)", kFull},
    {"bvadd(bvadd(c, t1), t2)", "(bvadd (bvadd 3:8 x8) u8)", "(bvadd 3:8 (bvadd x8 u8))", kFull},
    {"bvadd(t2, bvadd(c, t1))", "(bvadd y8 (bvadd 3:8 x8))", "(bvadd 3:8 (bvadd x8 y8))", kFull},
    {"(size(t) > 1)) >> bvmul(2, t)", "(bvadd x8 x8)", "(bvmul 2:8 x8)", kFull},
    {"(size(t) > 1)) >> bvmul(2, t)", "(bvadd x1 x1)", nullptr, kFull},
    {"identity(c1, c2)", "(bvadd (bvmul 3:8 x8) (bvmul 3:8 y8))", "(bvmul 3:8 (bvadd x8 y8))", kFull},
    {"identity(t, t_0)) >> bvmul(bvadd(c1, c2), t)", "(bvadd (bvmul 3:16 x16) (bvmul 5:16 x16))",
     "(bvshl x16 3:16)", kFull},
    {"bvmul(t_0, t3)), identity(t1", "(bvadd (bvmul x8 y8) (bvmul x8 z8))", "(bvmul x8 (bvadd y8 z8))", kFull},
    {"bvmul(t3, t_0)), identity(t1", "(bvadd (bvmul y8 z8) (bvmul x8 y8))", "(bvmul y8 (bvadd x8 z8))", kFull},
    {"bvmul(t_0, t3)), identity(t2", "(bvadd (bvmul x8 y8) (bvmul y8 z8))", "(bvmul y8 (bvadd x8 z8))", kFull},
    {"bvmul(t3, t_0)), identity(t2", "(bvadd (bvmul x8 z8) (bvmul y8 z8))", "(bvmul z8 (bvadd x8 y8))", kFull},
    {"(size(t1) == 1)) >> bvxor", "(bvadd x1 y1)", "(bvxor x1 y1)", kFull},
    {"bvsub(t, t_0)", "(bvsub x8 x8)", "0:8", kFull},
    {"bvsub(t1, t2)", "(bvsub x8 y8)", "(bvadd x8 (bvneg y8))", kFull},
    {"bvmul(t, c), const(c)", "(bvmul x8 3:8)", "(bvmul 3:8 x8)", kFull},
    {"bvmul(t1, t2), ~const(t1), prec", "(bvmul y8 x8)", "(bvmul x8 y8)", kFull},
    {"bvmul(0, t)", "(bvmul 0:8 x8)", "0:8", kFull},
    {"bvmul(1, t)", "(bvmul 1:8 x8)", "x8", kFull},
    {"pow2(t1, n)", "(bvmul 8:16 x16)", "(bvshl x16 3:16)", kFull},
    {"pow2(t1, n)", "(bvmul 6:16 x16)", nullptr, kFull},
    {"bvmul(c1, bvadd(c2, t))", "(bvmul 3:8 (bvadd 2:8 x8))", "(bvadd 6:8 (bvmul 3:8 x8))", kFull},
    {"bvmul(c1, bvmul(c2, t))", "(bvmul 3:8 (bvmul 5:8 x8))", "(bvmul 15:8 x8)", kFull},
    {"bvmul(t1, bvmul(c, t2))", "(bvmul y8 (bvmul 3:8 x8))", "(bvmul 3:8 (bvmul x8 y8))", kFull},
    {"bvmul(bvmul(c, t2), t1)", "(bvmul (bvmul 3:8 x8) u8)", "(bvmul 3:8 (bvmul x8 u8))", kFull},
    {"bvudiv(t, 1)", "(bvudiv x8 1:8)", "x8", kFull},
    {"bvudiv(t1, t2), pow2", "(bvudiv x16 8:16)", "(bvlshr x16 3:16)", kFull},
    {"bvudiv(t1, t2), pow2", "(bvudiv x16 6:16)", nullptr, kFull},
    {"bvsdiv(t, 1)", "(bvsdiv x8 1:8)", "x8", kFull},
    {"bvsdiv(t, 1)", "(bvsdiv x8 4:8)", nullptr, kFull},
    {"bvurem(t, 1)", "(bvurem x8 1:8)", "0:8", kFull},
    {"bvsrem(t, 1)", "(bvsrem x8 1:8)", "0:8", kFull},
    {"bvlshl(0, t)", "(bvshl 0:8 x8)", "0:8", kFull},
    {"bvlshl(t, 0)", "(bvshl x8 0:8)", "x8", kFull},
    {"bvlshl(t1, t2), (size(t1) <= t2)", "(bvshl x8 8:8)", "0:8", kFull},
    {"bvlshl(t1, t2), (size(t1) <= t2)", "(bvshl x8 7:8)", nullptr, kFull},
    {"bvlshl(t1, t2), (size(t1) <= t2)", "(bvshl x65 18446744073709551616:65)", "0:65", kFull},
    {"bvlshl(t1, t2), (size(t1) <= t2)", "(bvshl x65 64:65)", nullptr, kFull},
    {"bvlshl(bvor(t1, t2), c)", "(bvshl (bvor x8 y8) 3:8)", "(bvor (bvshl x8 3:8) (bvshl y8 3:8))", kFull},
    {"bvlshl(bvand(t1, t2), c)", "(bvshl (bvand x8 y8) 3:8)", "(bvand (bvshl x8 3:8) (bvshl y8 3:8))", kFull},
    // A left shift is not pushed into an exclusive or.
    {"bvlshl(bvor(t1, t2), c)", "(bvshl (bvxor x8 y8) 3:8)", nullptr, kFull},
    {"bvlshr(0, t)", "(bvlshr 0:8 x8)", "0:8", kFull},
    {"bvlshr(t, 0)", "(bvlshr x8 0:8)", "x8", kFull},
    {"bvlshr(t1, t2), (size(t1) <= t2)", "(bvlshr x8 200:8)", "0:8", kFull},
    {"bvlshr(bvor(t1, t2), c)", "(bvlshr (bvor x8 y8) 3:8)", "(bvor (bvlshr x8 3:8) (bvlshr y8 3:8))", kFull},
    {"bvlshr(bvand(t1, t2), c)", "(bvlshr (bvand x8 y8) 3:8)", "(bvand (bvlshr x8 3:8) (bvlshr y8 3:8))", kFull},
    {"bvlshr(bvxor(t1, t2), c)", "(bvlshr (bvxor x8 y8) 3:8)", "(bvxor (bvlshr x8 3:8) (bvlshr y8 3:8))", kFull},
    {"bvashr(0, t)", "(bvashr 0:8 x8)", "0:8", kFull},
    {"bvashr(-1, t)", "(bvashr 255:8 x8)", "255:8", kFull},
    {"bvashr(-1, t)", "(bvashr 254:8 x8)", nullptr, kFull},
    {"bvashr(t, 0)", "(bvashr x8 0:8)", "x8", kFull},
    {"bvashr(bvashr(t, c1), c2)", "(bvashr (bvashr x3 3:3) 4:3)", "(bvashr x3 7:3)", kFull},
    {"bvashr(bvashr(t, c1), c2)", "(bvashr (bvashr x3 5:3) 6:3)", nullptr, kFull},
    // The sum must stay below 2^w: 8 does not fit in 3 bits.
    {"bvashr(bvashr(t, c1), c2)", "(bvashr (bvashr x3 3:3) 5:3)", nullptr, kFull},
    {"bvrol(n_1, t)", "((_ rotate_left 0) a4)", "a4", kFull},
    {"bvrol(n, t), (n == size(t))", "((_ rotate_left 4) a4)", "a4", kFull},
    {"bvrol(n, t), (size(t) < n)", "((_ rotate_left 11) a4)", "((_ rotate_left 3) a4)", kFull},
    {"bvrol(n1, bvrol(n2, t))", "((_ rotate_left 3) ((_ rotate_left 2) a4))", "((_ rotate_left 1) a4)", kFull},
    {"bvrol(n1, bvrol(n2, t))", "((_ rotate_left 2) ((_ rotate_right 1) a4))", nullptr, kFull},
    // Amounts far above the width: reduced in one rewrite, not one width at
    // a time (that recursion overflowed the stack), and a sum of amounts
    // that wraps around the word is left alone.
    {"bvrol(n, t), (size(t) < n)", "((_ rotate_left 1000003) a4)", "((_ rotate_left 3) a4)", kFull},
    {"bvrol(n, t), (size(t) < n)", "((_ rotate_left 2000000000) x1)", "x1", kFull},
    {"bvrol(n1, bvrol(n2, t))", "((_ rotate_left 2) ((_ rotate_left 18446744073709551614) x3))", nullptr, kRules},
    {"bvror(n_2, t)", "((_ rotate_right 0) a4)", "a4", kFull},
    {"bvror(n, t), (n == size(t))", "((_ rotate_right 4) a4)", "a4", kFull},
    {"bvror(n, t), (size(t) < n)", "((_ rotate_right 11) a4)", "((_ rotate_right 3) a4)", kFull},
    {"bvror(n1, bvror(n2, t))", "((_ rotate_right 3) ((_ rotate_right 2) a4))", "((_ rotate_right 1) a4)", kFull},
    {"bvror(n, t), (size(t) < n)", "((_ rotate_right 1000001) x3)", "((_ rotate_right 2) x3)", kFull},
    {"bvror(n1, bvror(n2, t))", "((_ rotate_right 2) ((_ rotate_right 18446744073709551614) x3))", nullptr, kRules},
    {"bvand(t, c), const(c)", "(bvand x8 12:8)", "(bvand 12:8 x8)", kFull},
    {"bvand(t1, t2), ~const(t1), prec", "(bvand y8 x8)", "(bvand x8 y8)", kFull},
    {"bvand(0, t)", "(bvand x8 0:8)", "0:8", kFull},
    {"bvand(-1, t)", "(bvand 255:8 x8)", "x8", kFull},
    {"bvand(t, t_0)", "(bvand x8 x8)", "x8", kFull},
    {"bvand(t, bvnot(t_0))", "(bvand (bvnot x8) x8)", "0:8", kFull},
    {"bvand(c, concat(t1, t2))", "(bvand 60:8 (concat a4 b4))", "(concat (bvand 3:4 a4) (bvand 12:4 b4))", kFull},
    {"bvand(c, concat(t1, t2))", "(bvand 240:8 (concat a4 b4))", "(concat a4 0:4)", kFull},
    {"bvand(c1, bvor(bvand(c2, t1), bvand(c3, t2)))", "(bvand 12:4 (bvor (bvand 10:4 a4) (bvand 6:4 b4)))",
     "(bvor (bvand 8:4 a4) (bvand 4:4 b4))", kFull},
    {"bvand(c1, bvand(c2, t))", "(bvand 3:8 (bvand 5:8 x8))", "(bvand 1:8 x8)", kFull},
    {"bvand(concat(t1, t2), concat(t3, t4))", "(bvand (concat a4 b4) (concat c4 d4))",
     "(concat (bvand a4 c4) (bvand b4 d4))", kFull},
    {"bvand(concat(t1, t2), concat(t3, t4))", "(bvand (concat a4 x8) (concat x8 b4))", nullptr, kFull},
    {"bvor(t, c), const(c)", "(bvor x8 12:8)", "(bvor 12:8 x8)", kFull},
    {"bvor(t1, t2), ~const(t1), prec", "(bvor y8 x8)", "(bvor x8 y8)", kFull},
    {"bvor(0, t)", "(bvor 0:8 x8)", "x8", kFull},
    {"bvor(-1, t)", "(bvor x8 255:8)", "255:8", kFull},
    {"bvor(t, t_0)", "(bvor x8 x8)", "x8", kFull},
    {"bvor(c1, bvor(c2, t))", "(bvor 3:8 (bvor 5:8 x8))", "(bvor 7:8 x8)", kFull},
    {"bvor(t, bvnot(t_0))", "(bvor x8 (bvnot x8))", "255:8", kFull},
    {"bvor(concat(t1, t2), concat(t3, t4))", "(bvor (concat a4 b4) (concat c4 d4))",
     "(concat (bvor a4 c4) (bvor b4 d4))", kFull},
    {"bvor(zext(n, t1), concat(t2, c))", "(bvor ((_ zero_extend 4) a4) (concat b4 0:4))", "(concat b4 a4)", kFull},
    {"bvor(zext(n, t1), concat(t2, c))", "(bvor ((_ zero_extend 4) a4) (concat b4 1:4))", nullptr, kFull},
    // A 0 narrower than the extended term, and the concatenation older.
    {"bvor(zext(n, t1), concat(t2, c))", "(bvor ((_ zero_extend 5) x3) (concat b4 0:4))", nullptr, kFull},
    {"bvor(zext(n, t1), concat(t2, c))", "(bvor (concat b4 0:4) ((_ zero_extend 4) a4))", nullptr, kFull},
    {"bvxor(t, c), const(c)", "(bvxor x8 5:8)", "(bvxor 5:8 x8)", kFull},
    {"bvxor(t, c), const(c)", "(bvxor 5:8 x8)", nullptr, kFull},
    {"bvxor(t1, t2), ~const(t1), prec", "(bvxor y8 x8)", "(bvxor x8 y8)", kFull},
    {"bvxor(0, t)", "(bvxor 0:8 x8)", "x8", kFull},
    {"bvxor(-1, t)", "(bvxor 255:8 x8)", "(bvnot x8)", kFull},
    {"bvxor(-1, t)", "(bvxor 127:8 x8)", nullptr, kFull},
    {"bvxor(t, t_0)", "(bvxor x8 x8)", "0:8", kFull},
    {"bvxor(t, bvnot(t_0))", "(bvxor (bvnot x8) x8)", "255:8", kFull},
    {"extract(m, l, bvnot(t))", "((_ extract 3 0) (bvnot x8))", "(bvnot ((_ extract 3 0) x8))", kFull},
    {"extract(m, l, bvand(t1, t2))", "((_ extract 3 0) (bvand x8 y8))",
     "(bvand ((_ extract 3 0) x8) ((_ extract 3 0) y8))", kFull},
    {"extract(m, l, bvor(t1, t2))", "((_ extract 3 0) (bvor x8 y8))",
     "(bvor ((_ extract 3 0) x8) ((_ extract 3 0) y8))", kFull},
    {"extract(m, l, bvxor(t1, t2))", "((_ extract 3 0) (bvxor x8 y8))",
     "(bvxor ((_ extract 3 0) x8) ((_ extract 3 0) y8))", kFull},
    {"extract(m, l, t), (l == 0)", "((_ extract 7 0) x8)", "x8", kFull},
    {"extract(m, l, t), (l == 0)", "((_ extract 6 0) x8)", nullptr, kFull},
    {"extract(m1, l1, extract(m2, l2, t))", "((_ extract 2 1) ((_ extract 6 3) x8))", "((_ extract 5 4) x8)", kFull},
    {"(m <= _size(t2) - 1_)", "((_ extract 2 1) (concat a4 b4))", "((_ extract 2 1) b4)", kFull},
    {"(l < size(t2))", "((_ extract 5 2) (concat a4 b4))",
     "(concat ((_ extract 1 0) a4) ((_ extract 3 2) b4))", kFull},
    {"(size(t2) <= l)", "((_ extract 6 4) (concat a4 b4))", "((_ extract 2 0) a4)", kFull},
    {"bvlshr(t, c1)) == 1)", "(= ((_ extract 7 7) (bvlshr x8 3:8)) 1:1)", "false", kFull},
    {"bvlshr(t, c1)) == 1)", "(= ((_ extract 6 6) (bvlshr x8 3:8)) 1:1)", nullptr, kFull},
    {"bvlshr(t, c1)) == 1)", "(= ((_ extract 7 7) (bvlshr x8 y8)) 1:1)", nullptr, kFull},
    {"bvlshr(t, c1)) == 1)", "(= ((_ extract 7 7) (bvlshr x8 0:8)) 1:1)", nullptr, kRules},
    {"bvlshr(t, c1)) == 1)", "(= ((_ extract 7 7) (bvlshr x8 3:8)) 0:1)", nullptr, kFull},
    {"extract(m, l, zext(n, t)), (m < size(t))", "((_ extract 3 1) ((_ zero_extend 4) a4))", "((_ extract 3 1) a4)", kFull},
    {"extract(m, l, zext(n, t)), (l == 0)", "((_ extract 5 0) ((_ zero_extend 4) a4))", "((_ zero_extend 2) a4)", kFull},
    {"extract(m, l, zext(n, t)), (l == 0)", "((_ extract 5 1) ((_ zero_extend 4) a4))", nullptr, kFull},
    {"extract(m, l, sext(n, t)), (m < size(t))", "((_ extract 3 1) ((_ sign_extend 4) a4))", "((_ extract 3 1) a4)", kFull},
    {"extract(m, l, sext(n, t)), (l == 0)", "((_ extract 5 0) ((_ sign_extend 4) a4))", "((_ sign_extend 2) a4)", kFull},
    {"concat(c1, concat(c2, t))", "(concat 1:4 (concat 2:4 x8))", "(concat 18:8 x8)", kFull},
    {"~const(t1), ~const(t2)", "(concat (concat x8 y8) z8)", "(concat x8 (concat y8 z8))", kFull},
    {"~const(t1), const(t2), const(t3)", "(concat (concat x8 3:4) 4:4)", "(concat x8 52:8)", kFull},
    {"~const(t1), ~const(t2)", "(concat (concat 3:4 x8) y8)", nullptr, kFull},
    {"sext(n, t), (n == 0)", "((_ sign_extend 0) x8)", "x8", kFull},
    {"sext(n1, sext(n2, t))", "((_ sign_extend 2) ((_ sign_extend 3) a4))", "((_ sign_extend 5) a4)", kFull},
    {"sext(n, concat(t2, t))", "((_ sign_extend 4) (concat 0:2 a4))", "((_ zero_extend 6) a4)", kFull},
    {"sext(n, concat(t2, t))", "((_ sign_extend 4) (concat 1:2 a4))", nullptr, kFull},
    {"zext(n, t), (n == 0)", "((_ zero_extend 0) x8)", "x8", kFull},
    {"zext(n1, zext(n2, t))", "((_ zero_extend 2) ((_ zero_extend 3) a4))", "((_ zero_extend 5) a4)", kFull},
    {"zext(n, concat(t2, t))", "((_ zero_extend 4) (concat 0:2 a4))", "((_ zero_extend 6) a4)", kFull},
    // Equalities over sums and products.
    {"(bvadd(t1, t2) == t_0), identity(t1", "(= (bvadd 5:8 x8) 5:8)", "(= x8 0:8)", kFull},
    {"(t1 == bvadd(t_0, t2))", "(= x8 (bvadd x8 y8))", "(= y8 0:8)", kFull},
    {"(bvadd(t1, t2) == t_0), identity(t2", "(= (bvadd x8 5:8) 5:8)", "(= x8 0:8)", kTop},
    {"(t2 == bvadd(t1, t_0))", "(= x8 (bvadd y8 x8))", "(= y8 0:8)", kTop},
    {"(bvadd(c2, t) == c1)", "(= (bvadd 3:4 a4) 7:4)", "(= a4 4:4)", kFull},
    {"(bvadd(c2, t) == c1)", "(= (bvadd 9:4 a4) 2:4)", "(= a4 9:4)", kFull},
    // A sum with a numeral first equal to 0 is taken by the numeral rule,
    // before the rule for any sum equal to 0.
    {"(bvadd(c2, t) == c1)", "(= (bvadd 3:4 a4) 0:4)", "(= a4 13:4)", kFull},
    {"(bvadd(t1, t2) == t3), (t3 == 0)", "(= (bvadd x8 y8) 0:8)", "(= x8 (bvneg y8))", kFull},
    {"(bvadd(t1, t2) == t3), (t3 == 0)", "(= (bvadd (bvmul 255:8 x8) y8) 0:8)", "(= (bvmul 255:8 x8) (bvneg y8))", kTop},
    {"(bvadd(t1, bvneg(t2)) == t_0)", "(= (bvadd x8 (bvneg 5:8)) 5:8)", "(= x8 10:8)", kTop},
    {"(t2 == bvadd(t1, bvneg(t_0)))", "(= y8 (bvadd x8 (bvneg y8)))", "(= x8 (bvmul 2:8 y8))", kFull},
    {"(bvadd(t1, t2) == bvadd(t_0, t3)), identity(t1", "(= (bvadd x8 y8) (bvadd x8 z8))", "(= y8 z8)", kFull},
    {"(bvadd(t1, t2) == bvadd(t3, t_0)), identity(t1", "(= (bvadd x8 y8) (bvadd z8 x8))", "(= y8 z8)", kTop},
    {"(bvadd(t1, t2) == bvadd(t_0, t3)), identity(t2", "(= (bvadd y8 x8) (bvadd x8 z8))", "(= y8 z8)", kTop},
    {"(bvadd(t1, t2) == bvadd(t3, t_0)), identity(t2", "(= (bvadd y8 x8) (bvadd z8 x8))", "(= y8 z8)", kTop},
    {"bvadd(t3, bvneg(t_0))), identity(t1", "(= (bvadd x8 (bvneg y8)) (bvadd z8 (bvneg x8)))",
     "(= z8 (bvsub (bvadd x8 x8) y8))", kFull},
    {"bvadd(t_0, bvneg(t3))), identity(t2", "(= (bvadd x8 (bvneg y8)) (bvadd y8 (bvneg z8)))",
     "(= x8 (bvsub (bvadd y8 y8) z8))", kFull},
    // The same crosswise difference with its sides the other way round.
    {"bvadd(t_0, bvneg(t3))), identity(t2", "(= (bvadd z8 (bvneg x8)) (bvadd x8 (bvneg y8)))",
     "(= z8 (bvsub (bvadd x8 x8) y8))", kFull},
    {"(bvadd(c1, t1) == bvadd(c2, t2))", "(= (bvadd 3:8 x8) (bvadd 5:8 y8))", "(= x8 (bvadd 2:8 y8))", kFull},
    {"(bvadd(c1, t1) == bvadd(c2, t2))", "(= (bvadd 5:8 y8) (bvadd 3:8 x8))", "(= y8 (bvadd 254:8 x8))", kFull},
    {"bvmul(bvmul(t_0, t_1), t_2)), identity(t1, t_0), identity(t2", "(= (bvmul x8 (bvmul y8 z8)) (bvmul (bvmul x8 y8) z8))", "true", kTop},
    {"bvmul(bvmul(t_0, t_1), t_2)), identity(t1, t_0), identity(t2", "(= (bvmul x8 (bvmul y8 z8)) (bvmul (bvmul x8 y8) x8))", nullptr, kTop},
    {"bvmul(bvmul(t_0, t_1), t_2)), identity(t2, t_0), identity(t1", "(= (bvmul x8 (bvmul y8 z8)) (bvmul (bvmul y8 x8) z8))", "true", kTop},
    {"bvmul(bvmul(t_0, t_1), t_2)), identity(t3, t_0)", "(= (bvmul x8 (bvmul y8 z8)) (bvmul (bvmul z8 x8) y8))", "true", kTop},
    {"bvmul(bvmul(t_0, t_1), t_2)), identity(t1, t_0), identity(t3", "(= (bvmul x8 (bvmul y8 z8)) (bvmul (bvmul x8 z8) y8))", "true", kTop},
    {"bvmul(t_0, bvmul(t_1, t_2))), identity(t3, t_0), identity(t1", "(= (bvmul x8 (bvmul y8 z8)) (bvmul z8 (bvmul x8 y8)))", "true", kTop},
    {"bvmul(t_0, bvmul(t_1, t_2))), identity(t3, t_0), identity(t2", "(= (bvmul x8 (bvmul y8 z8)) (bvmul z8 (bvmul y8 x8)))", "true", kTop},
    {"(bvmul(bvmul(t1, t2), t3) == bvmul(t_0", "(= (bvmul (bvmul x8 y8) z8) (bvmul x8 (bvmul y8 z8)))", "true", kTop},
    {"(bvmul(-1, t1) == t2)", "(= (bvmul 255:8 x8) 0:8)", "(= x8 0:8)", kFull},
    {"(bvmul(-1, t1) == t2)", "(= (bvmul 254:8 x8) 0:8)", nullptr, kFull},
    {"(bvmul(t1, bvadd(-1, t2)) == 0)", "(= (bvmul x8 (bvadd 255:8 y8)) 0:8)", "(= x8 (bvmul x8 y8))", kFull},
    {"(bvmul(bvadd(-1, t2), t1) == 0)", "(= (bvmul (bvadd 255:8 y8) x8) 0:8)", "(= x8 (bvmul x8 y8))", kTop},
    // Equalities over bitwise operators, negation and extensions.
    {"(bvor(c1, t) == c2)", "(= (bvor 12:8 x8) 5:8)", "false", kFull},
    {"(bvor(c1, t) == c2)", "(= (bvor 5:8 x8) 12:8)", nullptr, kFull},
    {"(bvor(c1, t) == c2)", "(= (bvor 5:8 x8) 5:8)", nullptr, kFull},
    {"(bvneg(t1) == bvneg(t2))", "(= (bvneg x8) (bvneg y8))", "(= x8 y8)", kFull},
    {"(bvneg(t) == t_0)", "(= (bvneg 1:1) 1:1)", "true", kTop},
    {"(t == bvneg(t_0))", "(= x1 (bvneg x1))", "true", kFull},
    {"(t == bvneg(t_0))", "(= x8 (bvneg x8))", nullptr, kFull},
    {"(bvneg(t) == c)", "(= (bvneg x8) 3:8)", "(= x8 253:8)", kFull},
    {"(bvnot(t) == c)", "(= (bvnot x8) 3:8)", "(= x8 252:8)", kFull},
    {"(bvnot(t1) == bvnot(t2))", "(= (bvnot x8) (bvnot y8))", "(= x8 y8)", kFull},
    // The equality simplifier puts x first and the numeral rule is tried
    // before, so this rule is reached only on terms built by other means.
    {"(bvnot(t) == t_0)", "(= (bvnot x8) x8)", "false", kRules},
    {"(t == bvnot(t_0))", "(= x8 (bvnot x8))", "false", kFull},
    {"(bvxor(t1, t2) == t3), (t3 == 0)", "(= (bvxor x8 y8) 0:8)", "(= x8 y8)", kFull},
    {"(bvxor(t1, t2) == t3), (t3 == -1)", "(= (bvxor x8 y8) 255:8)", "(= (bvnot x8) y8)", kFull},
    {"(bvxor(t1, t2) == t3), (t3 == -1)", "(= (bvxor x8 y8) 254:8)", nullptr, kFull},
    {"(zext(n, t1) == t2)", "(= ((_ zero_extend 4) a4) 0:8)", "(= a4 0:4)", kFull},
    {"(zext(n, t) == t2)", "(= ((_ zero_extend 4) a4) 255:8)", "false", kFull},
    // An extension by no bits is its argument and may be all ones.
    {"(zext(n, t) == t2)", "(= ((_ zero_extend 0) x8) 255:8)", nullptr, kTop},
    {"(sext(n, t1) == t2), (t2 == 0)", "(= ((_ sign_extend 4) a4) 0:8)", "(= a4 0:4)", kFull},
    {"(sext(n, t1) == t2), (t2 == -1)", "(= ((_ sign_extend 4) a4) 255:8)", "(= a4 15:4)", kFull},
    {"(sext(n, t1) == t2), (t2 == -1)", "(= ((_ sign_extend 4) a4) 240:8)", nullptr, kFull},
};

// The class name a signature text spells: the pattern and the result with
// " == ", "-1", "~", " & ", true and false renamed and every parenthesis and
// ", " turned into "_"; between them "_WITH_", the conditions joined by "_"
// (an identity condition as its two names around "_ID_", any other as
// nothing) and "_TO_".
std::string spelt(std::string s)
{
    // Replaces every occurrence from left to right and resumes behind the inserted text, so what
    // was just inserted is not searched again.
    auto swap = [&s](const std::string &from, const std::string &to) {
        for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    };
    swap(" == ", "_EQ_");
    // Only a minus directly before the digit counts, as in bvult(-1, t), which ends as
    // bvult_ALL1_t_.
    swap("-1", "ALL1");
    swap("~", "NOT");
    swap(" & ", "_AND_");
    swap("true", "TRUE");
    swap("false", "FALSE");
    swap(", ", "_");
    // Each parenthesis becomes its own underscore and runs are not merged, so bvneg(bvneg(t)) ends
    // in two: bvneg_bvneg_t__.
    swap("(", "_");
    swap(")", "_");
    return s;
}

// Cuts a text of the form rewrite(pattern, conditions) >> result into its parts and joins them to
// a class name. The tests below compare that name with the one the compiler holds for the rule
// object, so text and class cannot drift apart unnoticed.
std::string class_name_of(const std::string &sig)
{
    const std::string head = "rewrite(", arrow = ") >> ";
    // The closing parenthesis in arrow belongs to rewrite(, so body is exactly the list between
    // the two. The signature has to begin with head and contain the arrow. Searching from the end
    // takes the last arrow in the text.
    size_t end = sig.rfind(arrow);
    std::string body = sig.substr(head.size(), end - head.size());
    std::vector<std::string> items;
    int depth = 0;
    size_t from = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '(') ++depth;
        if (body[i] == ')') --depth;
        // Only a separator outside parentheses splits: in "bvult(t, t_0), identity(t, t_0)" the
        // first comma is at depth 1 and is kept, the second is at depth 0, and the third is inside
        // identity.
        if (depth == 0 && body.compare(i, 2, ", ") == 0) {
            items.push_back(body.substr(from, i - from));
            from = i + 2;
        }
    }
    // The last item has no separator behind it. For a rule without conditions, as in
    // "rewrite(bvneg(bvneg(t)), ) >> t", it is the empty string after the comma.
    items.push_back(body.substr(from));
    std::string conds;
    // Starts at 1 because item 0 is the pattern.
    for (size_t k = 1; k < items.size(); ++k) {
        if (items[k].empty()) continue;  // the empty list of "rewrite(p, ) >> r"
        // The underscore is added before the kind of condition is known, so conditions that spell
        // nothing still leave a trace. For const(c1), const(c2), identity(c1, c2) the second and
        // third item each add one, which gives __c1_ID_c2.
        if (k > 1) conds += "_";
        if (items[k].rfind("identity(", 0) == 0) {
            // 9 is the length of "identity(", and 10 also takes off the closing parenthesis: from
            // the 16 characters of identity(t, t_0) the 6 characters "t, t_0" remain.
            std::string pair = items[k].substr(9, items[k].size() - 10);
            size_t comma = pair.find(", ");
            conds += pair.substr(0, comma) + "_ID_" + pair.substr(comma + 2);
        }
    }
    // The pattern and the result go through spelt, the conditions do not: by now they hold only
    // names, _ID_ and underscores. For "rewrite(bvult(t, t_0), identity(t, t_0)) >> false" the
    // parts are bvult_t_t_0_, t_ID_t_0 and FALSE.
    return "trux::GeneratedRewriteRule_" + spelt(items[0]) + "_WITH_" + conds + "_TO_" + spelt(sig.substr(end + arrow.size()));
}

// Returns the signature texts of the generated rules in the order they are made. The tests search
// these texts for the key of a case and rebuild from them the log line that a rewrite writes.
std::vector<std::string> rule_texts()
{
    std::vector<TermNormalizer::norm_fun *> rules;
    termsimpl::make_generated_rules(rules);
    std::vector<std::string> texts;
    for (auto *r : rules) {
        texts.push_back(r->get_signature());
        // make_generated_rules hands over objects made with new. These are not registered with a
        // normalizer, so they are deleted here once the text has been copied.
        delete r;
    }
    return texts;
}

// The normalizer's log lines (section NORM, verbosity 3) of a fixture's
// simplifier, gathered in a string stream for as long as this lives.
struct NormLog {
    Logger log;
    std::ostringstream lines;
    // The simplifier of f keeps a pointer to log, and log one to lines, so this object must stay
    // in place while f simplifies. In the tests it is declared after the fixture and before the
    // terms to be observed are simplified.
    explicit NormLog(SimpFixture &f)
    {
        log.set_stream(&lines);
        // Level 3 is enough for the line that names each rule applied; the lines that bracket a
        // whole run need level 4.
        log.set_verbosity(3);
        log.enable_section("NORM");
        f.simp->set_logger(&log);
    }
};

} // namespace

// Compares the class of each rule object with the name spelt from its signature. typeid(*r) looks
// through the norm_fun pointer to the actual class.
TEST(GeneratedRewriteRules, ClassesAreNamedAfterTheirSignaturesInTrux)
{
    // The scheme on the three names it is usually shown with.
    EXPECT_EQ("trux::GeneratedRewriteRule_bvneg_bvneg_t___WITH__TO_t", class_name_of("rewrite(bvneg(bvneg(t)), ) >> t"));
    EXPECT_EQ("trux::GeneratedRewriteRule_bvult_t_t_0__WITH_t_ID_t_0_TO_FALSE",
              class_name_of("rewrite(bvult(t, t_0), identity(t, t_0)) >> false"));
    // The three underscores after _WITH are the end of _WITH_ itself and one for each condition
    // after the first. The two const conditions add no text of their own.
    EXPECT_EQ("trux::GeneratedRewriteRule_bvadd_bvmul_c1_t1__bvmul_c2_t2___WITH___c1_ID_c2_TO_bvmul_c1_bvadd_t1_t2__",
              class_name_of("rewrite(bvadd(bvmul(c1, t1), bvmul(c2, t2)), const(c1), const(c2), identity(c1, c2)) >> "
                            "bvmul(c1, bvadd(t1, t2))"));
    std::vector<TermNormalizer::norm_fun *> rules;
    termsimpl::make_generated_rules(rules);
    // Pins the number of rules, so adding or dropping one has to be reflected here, and an empty
    // list cannot pass unnoticed.
    ASSERT_EQ(157u, rules.size());
    std::set<std::string> names;
    for (auto *r : rules) {
        int status = 0;
        char *d = abi::__cxa_demangle(typeid(*r).name(), nullptr, nullptr, &status);
        // On failure status is not 0 and d is null, so the raw name is used and the comparison
        // below fails with readable text.
        std::string name = status == 0 ? d : typeid(*r).name();
        // The demangler allocates its answer with malloc, so it takes free and not delete. name
        // already holds a copy, and freeing a null pointer does nothing.
        std::free(d);
        EXPECT_EQ(class_name_of(r->get_signature()), name);
        // An equality is offered only to rules of its own group, so an equality rule in the wrong
        // group would silently never fire.
        EXPECT_EQ(TermNormalizer::NORM_GROUP_BV_FP, r->get_group()) << name;
        names.insert(name);
        delete r;
    }
    // A set drops duplicates, so two rules that spell the same name would make it smaller than the
    // list.
    EXPECT_EQ(rules.size(), names.size());
}

// The rules of the family that only preprocessing registers follow the same
// scheme: a condition that is not an identity still adds its separator.
TEST(GeneratedRewriteRules, PreprocessingRuleClassesAreNamedAfterTheirSignatures)
{
    // The rules are made from a pointer into cfg, which therefore has to live until the last of
    // them is deleted.
    Configuration cfg;
    std::vector<TermNormalizer::norm_fun *> rules;
    make_preprocessing_bv_rules(&cfg.theory.bv, rules);
    // Without this the loop below would pass on an empty list without checking anything.
    ASSERT_FALSE(rules.empty());
    for (auto *r : rules) {
        int status = 0;
        char *d = abi::__cxa_demangle(typeid(*r).name(), nullptr, nullptr, &status);
        std::string name = status == 0 ? d : typeid(*r).name();
        std::free(d);
        EXPECT_EQ(class_name_of(r->get_signature()), name);
        delete r;
    }
}

// Checks the number of rewrites and not only the result, because the same result could be reached
// in one step or in very many. The count is taken from the log lines that name the rotation rule.
TEST(GeneratedRewriteRules, RotationAboveTheWidthTakesOffOneWidthPerRewrite)
{
    // The whole signature with the line end, so a line for one of the other rotation rules is not
    // counted.
    const std::string rol = "normalizing with rewrite(bvrol(n, t), (size(t) < n), w2=_n - size(t)_) >> bvrol(w2, t)\n";
    const std::string ror = "normalizing with rewrite(bvror(n, t), (size(t) < n), w2=_n - size(t)_) >> bvror(w2, t)\n";
    struct {
        const char *input, *expected;
        // A reference to rol or ror above, both of which outlive the table.
        const std::string &rule;
        // Counts only the rule for amounts above the width. 12 on 4 bits goes 12 -> 8 -> 4, which
        // makes two; the step from 4 to the bare a4 is made by the rule for an amount equal to the
        // width. Likewise 2000000000 mod 1 is 0, and the rotation by 0 is dropped by another rule.
        int rewrites;
    } cases[] = {
        // 11 -> 7 -> 3, each rotation built on the way offered to the rule.
        {"((_ rotate_left 11) a4)", "((_ rotate_left 3) a4)", rol, 2},
        {"((_ rotate_right 11) a4)", "((_ rotate_right 3) a4)", ror, 2},
        {"((_ rotate_left 12) a4)", "a4", rol, 2},
        // Far above the width the amount goes to n mod w in one rewrite.
        {"((_ rotate_left 2000000000) x1)", "x1", rol, 1},
        {"((_ rotate_right 1000001) x3)", "((_ rotate_right 2) x3)", ror, 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.input);
        // A new fixture per case means that no cached result from an earlier case can hide a
        // rewrite.
        SimpFixture f;
        for (const char *v : kVars) f.var(v);
        NormLog norm(f);
        std::ostringstream &lines = norm.lines;
        const Term_ *got = f.simplified(f.parse(c.input, false));
        // The expected text is simplified before the log is read below, so it has to be free of
        // rotations above the width; otherwise its own rewrites would be added to the count.
        EXPECT_EQ(f.parse(c.expected, true), got) << got->to_str();
        std::string text = lines.str();
        int n = 0;
        // Restarting one character on is enough to find the next line, since the text cannot
        // overlap itself.
        for (size_t p = text.find(c.rule); p != std::string::npos; p = text.find(c.rule, p + 1)) ++n;
        EXPECT_EQ(c.rewrites, n) << text;
    }
}

// Runs every row of kCases in a fresh fixture and makes three checks: the named rule fired or
// stayed silent as the row says, the result is the expected term, and each changed term is
// collected for z3. The solver runs once at the end on the whole batch, after a check that the
// table covers the rules.
TEST(GeneratedRewriteRules, EachFiresOnItsPatternOnlyAndIsSoundByZ3)
{
    std::vector<std::string> texts = rule_texts();
    // Collects every rule seen in any log and not just the one a row names, so a rule that fires
    // on the way in a case for another rule counts as shown.
    std::set<std::string> fired_anywhere;
    bool z3 = Z3Batch::available();
    Z3Batch batch;
    for (const RuleCase &c : kCases) {
        SCOPED_TRACE(c.input);
        std::vector<std::string> named;
        for (auto &t : texts) {
            if (t.find(c.rule) != std::string::npos) named.push_back(t);
        }
        // Ends the test, because with no match there would be no named[0] to look for and with
        // several it would be unclear which rule the row is about. A new rule whose text contains
        // an existing key therefore calls for a longer key.
        ASSERT_EQ(1u, named.size()) << "rule key '" << c.rule << "' must name exactly one rule";
        SimpFixture f;
        // Made before the input is parsed, so the ages of the variables follow kVars and not the
        // order in which a term mentions them. That is why (bvadd y8 x8) is turned round and
        // (bvadd x8 y8) is not.
        for (const char *v : kVars) f.var(v);
        NormLog norm(f);
        std::ostringstream &lines = norm.lines;
        // Parsed with simplification off; otherwise the pattern would be rewritten while it is
        // being built, before the chosen mode applies.
        const Term_ *plain = f.parse(c.input, false);
        const Term_ *got;
        if (c.mode == kRules) {
            // Hands the plain term straight to the normalizer. The wrapping case needs this: 2
            // plus 18446744073709551614 is 2^64, which would come out as 0 in a 64-bit word.
            got = f.simp->normalizer().normalize(plain);
        } else if (c.mode == kTop) {
            // Copied into a vector because make_term takes its arguments that way; the term itself
            // keeps a plain array of arity() pointers.
            std::vector<const Term_ *> kids(plain->children, plain->children + plain->arity());
            // Switched on for the one make_term call and off again, so the arguments stay as
            // parsed and only the root meets the rules.
            f.mgr.simplification_enabled = true;
            got = f.mgr.make_term(plain->symbol, kids);
            f.mgr.simplification_enabled = false;
        } else {
            got = f.simplified(plain);
        }
        // Copied before the expected term is parsed below. That parse simplifies too and writes to
        // the same log, so reading later could make a rule look as if it had fired on the input.
        std::string log_text = lines.str();
        // The line end belongs to the search text, so a rule whose signature is the beginning of a
        // longer one is not taken for it.
        bool fired = log_text.find("normalizing with " + named[0] + "\n") != std::string::npos;
        for (auto &t : texts) {
            if (log_text.find("normalizing with " + t + "\n") != std::string::npos) fired_anywhere.insert(t);
        }
        if (c.expected) {
            EXPECT_TRUE(fired) << "did not fire: " << named[0] << "\nlog:\n" << log_text;
            const Term_ *want = f.parse(c.expected, true);
            // Both terms come from the same manager, so equal terms are the same object and
            // comparing pointers is enough.
            EXPECT_EQ(want, got) << "got " << got->to_str() << ", expected " << want->to_str();
        } else {
            // Only the named rule has to stay silent; other rules may still change the term, and
            // that change goes to the solver as well.
            EXPECT_FALSE(fired) << "fired: " << named[0];
        }
        // A term left as it was needs no proof (and z3 refuses some of the
        // huge rotation amounts above).
        if (z3 && got != plain) batch.add_equivalence(f.mgr, plain, got, c.input);
    }
    // Every rule but the one whose conditions contradict each other is
    // shown firing.
    for (auto &t : texts) {
        // No c2 is both 1 and 0, so this rule cannot fire.
        bool never = t.find("(c2 == 1), (c2 == 0)") != std::string::npos;
        // Works in both directions: a rule without a row that triggers it fails here, and so would
        // the contradictory rule if it ever fired. A newly generated rule thus needs a case in the
        // table.
        EXPECT_EQ(!never, fired_anywhere.count(t) == 1) << t;
    }
    if (!z3) {
        // Comes after the checks that do not need the solver, so those have run in any case; only
        // the proofs are left out.
        GTEST_SKIP() << "z3 not installed: rewrites not checked by an independent solver";
    }
    // A guard: a query that does not hold must come back unproved.
    SimpFixture g;
    // Two free variables can differ, so this equivalence does not hold. Were it reported as
    // proved, the other answers would be worth nothing. It is added last and is therefore expected
    // last among the failures.
    batch.add_equivalence(g.mgr, g.var("x8"), g.var("y8"), "guard");
    // Returns the labels of the queries that were not proved, so here a list with the guard alone
    // is the good outcome.
    std::vector<std::string> bad = batch.run();
    ASSERT_FALSE(bad.empty());
    // rfind with position 0 can only match at the start, so this tests that the entry begins with
    // guard and allows further text after it.
    EXPECT_EQ(0u, bad.back().rfind("guard", 0)) << bad.back();
    // With the guard taken off, whatever is left is a rewrite that was not proved.
    bad.pop_back();
    // The message is evaluated only if the check fails, so bad[0] is not read from an empty list.
    EXPECT_TRUE(bad.empty()) << bad.size() << " of " << batch.size() << " not proved, first: " << bad[0];
}

// Parts of width 0 (z3 has no such sorts, so the results are compared with
// the expected terms only): the and and or of two concatenations split at
// a first part of width 0, and an or with a zero-extension whose zero
// padding has width 0 becomes a concatenation; a mask over a concatenation
// with a part of width 0 is left alone, since that part's extract of the
// mask would be an empty range.
TEST(GeneratedRewriteRules, WidthZeroParts)
{
    // Each key also occurs in kCases, where it is checked to name exactly one rule, so the lookup
    // below does not repeat that check. In the third row the extended term is 4 zero bits and
    // nothing else, as wide as a4 joined with the empty numeral 0:0.
    const RuleCase cases[] = {
        {"bvand(concat(t1, t2), concat(t3, t4))", "(bvand (concat e0 a4) (concat f0 b4))",
         "(concat (bvand e0 f0) (bvand a4 b4))", kFull},
        {"bvor(concat(t1, t2), concat(t3, t4))", "(bvor (concat e0 a4) (concat f0 b4))",
         "(concat (bvor e0 f0) (bvor a4 b4))", kFull},
        {"bvor(zext(n, t1), concat(t2, c))", "(bvor ((_ zero_extend 4) e0) (concat a4 0:0))", "(concat a4 e0)", kFull},
        {"bvand(c, concat(t1, t2))", "(bvand 5:4 (concat a4 e0))", nullptr, kFull},
        {"bvand(c, concat(t1, t2))", "(bvand 5:4 (concat e0 a4))", nullptr, kFull},
    };
    std::vector<std::string> texts = rule_texts();
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.input);
        std::string named;
        for (auto &t : texts) {
            // If no text matched, named would stay empty and fired false, and the rows with an
            // expected term would fail.
            if (t.find(c.rule) != std::string::npos) named = t;
        }
        SimpFixture f;
        for (const char *v : kVars) f.var(v);
        // e0 and f0 have width 0 and are made after the other variables, e0 first. In the and and
        // or of the two, e0 is then the older one and stays in front.
        for (const char *v : {"e0", "f0"}) f.var(v);
        NormLog norm(f);
        std::ostringstream &lines = norm.lines;
        const Term_ *plain = f.parse(c.input, false);
        const Term_ *got = f.simplified(plain);
        // Read before the expected term is parsed, since that parse can add lines to the same log.
        bool fired = lines.str().find("normalizing with " + named + "\n") != std::string::npos;
        // One check for both kinds of row: a row with an expected term has to fire the rule, and a
        // row without one must not.
        EXPECT_EQ(fired, c.expected != nullptr) << named;
        if (c.expected) {
            EXPECT_EQ(f.parse(c.expected, true), got) << got->to_str();
        }
    }
}
