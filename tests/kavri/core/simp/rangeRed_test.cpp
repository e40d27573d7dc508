// Variable domains and the range evaluation: the set operations on fixed
// cases, and, for random expressions over random variable domains, every
// value obtained by evaluating the expression on sampled assignments lies
// inside the computed range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/simp/range_red/VarDomain.h"
#include "kavri/core/simp/range_red/rangeRed.h"
#include "kavri/core/simp/range_red/rangeRedInt.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// The names here are looked up again by RangeEnv::var() and by the tables in Gen::var(), so
// renaming a variable means changing those too. The words are 4 bits wide to match uw(), sw() and
// the modulo 16 arithmetic of wrap4().
const char* kModel =
    "MODULE main\n"
    "VAR x : -100..100; y : -100..100; z : -100..100;\n"
    "  u : unsigned word[4]; v : unsigned word[4]; s : signed word[4]; t : signed word[4];\n"
    "  e : {idle, busy, 3};\n";

// Pairs a model environment with a table from variable nodes to domains. The destructor body runs
// before m is destroyed, so the table is released while its environment still exists.
struct RangeEnv {
  ModelEnv m{kModel};
  hash_ptr ranges = new_assoc();
  ~RangeEnv() { Simp_RangeRed_free_var_ranges(ranges); }
  ExprMgr_ptr exprs() const { return (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER); }
  NodeMgr_ptr nodes() const { return (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR); }
  SymbTable_ptr st() const { return (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE); }
  // Builds the node DOT(null, ATOM(name)). The node manager hands back the same node for the same
  // parts, so the pointer can serve as a key in the range table and in the assignment map of
  // evaluate().
  node_ptr var(const char* name) const
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
    node_ptr a = NodeMgr_find_node(nodes(), ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
    return NodeMgr_find_node(nodes(), DOT, nullptr, a);
  }
  node_ptr n(int v) const { return ExprMgr_number(exprs(), v); }
  // A word constant of the kind of `like`'s type: 4-bit unsigned or signed.
  node_ptr uw(long long v) const { return range_bound_make(m.env, like_u(), v); }
  node_ptr sw(long long v) const { return range_bound_make(m.env, like_s(), v); }
  // A 4-bit zero that lends uw() its kind and width; the value itself comes from the argument v.
  node_ptr like_u() const
  {
    auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(m.env, ENV_WORD_NUMBER_MGR);
    return NodeMgr_find_node(nodes(), NUMBER_UNSIGNED_WORD,
                             (node_ptr)WordNumberMgr_integer_to_word_number(words, 0, 4), nullptr);
  }
  node_ptr like_s() const
  {
    auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(m.env, ENV_WORD_NUMBER_MGR);
    return NodeMgr_find_node(nodes(), NUMBER_SIGNED_WORD,
                             (node_ptr)WordNumberMgr_integer_to_word_number(words, 0, 4), nullptr);
  }
  // Unary operators leave the right child null, which evaluate() uses to tell them from binary
  // ones.
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) const { return NodeMgr_find_node(nodes(), type, l, r); }
  // Adds the intervals one at a time, so touching or overlapping ones merge as they go in. The
  // caller destroys the result unless it passes it to set().
  VarDomain_ptr dom(std::vector<std::pair<node_ptr, node_ptr>> intervals) const
  {
    VarDomain_ptr d = VarDomain_create(m.env);
    for (auto& [lo, hi] : intervals) VarDomain_add_interval(d, lo, hi);
    return d;
  }
  // Hands d over to the table: the caller must not destroy it afterwards. The domain it replaces
  // is destroyed here, so a pointer kept from an earlier set() of the same name becomes invalid.
  void set(const char* name, VarDomain_ptr d)
  {
    VarDomain_ptr old = Simp_RangeRed_get_var_range(ranges, var(name));
    if (old != nullptr) VarDomain_destroy(old);
    Simp_range_set_var_range(ranges, var(name), d);
  }
  // The memory stream settles buf and len when it is closed, so fclose() has to come before the
  // read. The buffer is then ours to free.
  std::string text(VarDomain_ptr d) const
  {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    VarDomain_print(d, f);
    fclose(f);
    std::string r = buf;
    free(buf);
    return r;
  }
  // The computed domain is a fresh one that the caller must destroy, also when it is undefined.
  std::string range(node_ptr e)
  {
    VarDomain_ptr d = Simp_range_compute_range(m.env, st(), ranges, e);
    std::string r = text(d);
    VarDomain_destroy(d);
    return r;
  }
};

TEST(VarDomain, SetOperations)
{
  RangeEnv r;
  ASSERT_TRUE(r.m.ok);
  VarDomain_ptr d = r.dom({{r.n(0), r.n(2)}});
  // 3 directly follows 2, so the two intervals become one. The printed width is the number of bits
  // needed to number the values: 6 values take 3 bits, and the 9 values further down take 4.
  EXPECT_TRUE(VarDomain_add_interval(d, r.n(3), r.n(5)));
  EXPECT_EQ(r.text(d), "VarDomain (width:3): { 0..5 }");
  EXPECT_TRUE(VarDomain_add_interval(d, r.n(7), r.n(9)));
  // The result tells whether the domain changed; 4 already lies in 0..5.
  EXPECT_FALSE(VarDomain_add_interval(d, r.n(4), r.n(4)));
  // Adding an interval the domain holds as it is changes nothing.
  EXPECT_FALSE(VarDomain_add_interval(d, r.n(7), r.n(9)));
  EXPECT_FALSE(VarDomain_add_interval(d, r.n(0), r.n(5)));
  EXPECT_EQ(r.text(d), "VarDomain (width:4): { 0..5, 7..9 }");
  // Bridging the gap merges all three.
  VarDomain_ptr c = VarDomain_copy(d);
  EXPECT_TRUE(VarDomain_add_interval(c, r.n(6), r.n(6)));
  EXPECT_EQ(r.text(c), "VarDomain (width:4): { 0..9 }");
  // The copy is independent: d still lacks 6, so containment holds in one direction only.
  EXPECT_TRUE(VarDomain_contains(c, d));
  EXPECT_FALSE(VarDomain_contains(d, c));
  // Inserting in front, covering several intervals.
  VarDomain_ptr e = r.dom({{r.n(2), r.n(3)}, {r.n(6), r.n(8)}, {r.n(12), r.n(12)}});
  // -1..10 swallows 2..3 and 6..8. 12 stays apart because 11 is in neither interval.
  EXPECT_TRUE(VarDomain_add_interval(e, r.n(-1), r.n(10)));
  EXPECT_EQ(r.text(e), "VarDomain (width:4): { -1..10, 12 }");
  VarDomain_destroy(e);
  // An integer range written high end first holds no value: nothing changes.
  VarDomain_ptr rev = r.dom({{r.n(6), r.n(8)}});
  EXPECT_FALSE(VarDomain_add_interval(rev, r.n(5), r.n(3)));
  // A TWODOTS node given as a value is treated as an interval, so the reversed 9..7 is ignored as
  // well.
  EXPECT_FALSE(VarDomain_add_value(rev, r.op(TWODOTS, r.n(9), r.n(7))));
  EXPECT_EQ(r.text(rev), "VarDomain (width:2): { 6..8 }");
  VarDomain_ptr none = VarDomain_create(r.m.env);
  EXPECT_FALSE(VarDomain_add_interval(none, r.n(1), r.n(0)));
  EXPECT_TRUE(VarDomain_is_empty(none));
  VarDomain_destroy(rev);
  VarDomain_destroy(none);

  // Intersections of the cases in the documentation.
  VarDomain_ptr a = r.dom({{r.n(0), r.n(10)}});
  VarDomain_ptr b = r.dom({{r.n(2), r.n(3)}, {r.n(6), r.n(8)}});
  // The intersection is written into the first argument; the second is only read.
  VarDomain_intersection(a, b);
  EXPECT_EQ(r.text(a), "VarDomain (width:3): { 2..3, 6..8 }");
  VarDomain_destroy(a);
  VarDomain_destroy(b);
  a = r.dom({{r.n(0), r.n(10)}});
  // -5..2 reaches below a and is cut to 0..2, while 6..8 lies wholly inside and is kept.
  b = r.dom({{r.n(-5), r.n(2)}, {r.n(6), r.n(8)}});
  VarDomain_intersection(a, b);
  EXPECT_EQ(r.text(a), "VarDomain (width:3): { 0..2, 6..8 }");
  VarDomain_destroy(b);

  // Words that wrap; widths; literals; undefined.
  VarDomain_ptr w = r.dom({{r.uw(14), r.uw(1)}});
  // Unlike a reversed integer range, a word range with low above high runs through the top: 14,
  // 15, 0, 1. It is stored as two intervals in ascending order, 4 values in all, hence width 2.
  EXPECT_EQ(r.text(w), "VarDomain (width:2): { 0ud4_0..0ud4_1, 0ud4_14..0ud4_15 }");
  VDIter it;
  VarDomain_first(w, &it);
  RRInterval_ptr i;
  node_ptr lit;
  VDIter_interval(&it, &i, &lit);
  // The iterator stands on the first interval, 0..1, not on the 14 the range was written with.
  EXPECT_EQ(VDIter_interval_size(&it), 2u);
  VarDomain_ptr full = r.dom({{r.uw(0), r.uw(15)}});
  VarDomain_first(full, &it);
  VDIter_interval(&it, &i, &lit);
  char* width = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(r.m.env, ENV_WFF_PRINTER), RRInterval_compute_width(i));
  // The count of a full 4-bit interval is 16, which does not fit in 4 bits, so the count is a word
  // one bit wider than the bounds.
  EXPECT_STREQ(width, "0ud5_16");
  free(width);
  int values = 0;
  // The loop has to stop after 15 even though the next 4-bit value would be 0 again; a test on the
  // value alone would never end.
  for (VDIter_restart_value(&it); VDIter_is_valid_value(&it); VDIter_next_value(&it)) ++values;
  EXPECT_EQ(values, 16);
  VarDomain_ptr sd = r.dom({{r.sw(3), r.sw(5)}});
  VarDomain_first(sd, &it);
  EXPECT_EQ(VDIter_interval_size(&it), 3u);
  VDIter_interval(&it, &i, &lit);
  width = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(r.m.env, ENV_WFF_PRINTER), RRInterval_compute_width(i));
  // For signed bounds the count is a signed word two bits wider than they are: 3, 4, 5 gives 3 in
  // 6 bits.
  EXPECT_STREQ(width, "0sd6_3");
  free(width);
  VarDomain_ptr l = VarDomain_create(r.m.env);
  VarDomain_add_value(l, ExprMgr_true(r.exprs()));
  VarDomain_add_value(l, ExprMgr_false(r.exprs()));
  // Literals count like values: two need one bit, and a third raises the width to 2.
  EXPECT_EQ(VarDomain_compute_width(l), 1);
  VarDomain_add_value(l, r.var("idle"));
  EXPECT_EQ(VarDomain_compute_width(l), 2);
  EXPECT_TRUE(VarDomain_set_undef(l));
  EXPECT_FALSE(VarDomain_set_undef(l));
  // -1 stands for the width of an undefined domain, whatever literals were added before.
  EXPECT_EQ(VarDomain_compute_width(l), -1);
  // An undefined domain contains any domain tested here, and a defined one does not contain it.
  // The sampled test below depends on this when it counts undefined ranges.
  EXPECT_TRUE(VarDomain_contains(l, d));
  EXPECT_FALSE(VarDomain_contains(d, l));
  // Union with an undefined domain makes it undefined.
  EXPECT_TRUE(VarDomain_union(d, l));
  EXPECT_TRUE(VarDomain_is_undef(d));
  // b, e, rev, none and the first a are already destroyed above; these are the domains still
  // alive.
  for (VarDomain_ptr x : {d, c, a, w, full, sd, l}) VarDomain_destroy(x);
}

// Bound order and mergeability on each kind of bound. A signed pair far
// apart must not be called mergeable through a distance that wraps in the
// width (4-bit signed [7, 7] after [-8, -8]: 7 - (-8) wraps to -1).
TEST(RRInterval, OrderAndMergeabilityByKind)
{
  RangeEnv r;
  ASSERT_TRUE(r.m.ok);
  // The three flags are the expected answers for a relative to b: a ends before b starts, a can be
  // merged with b, a lies within b.
  struct Case {
    node_ptr al, ah, bl, bh;
    bool before, mergeable, during;
  };
  // Mergeable here means that a's low end is at most one above b's high end: 4 against 3 passes, 5
  // against 3 does not. It says nothing of a gap on the other side, so 1..2 against 9..15 is also
  // true; a caller has to rule out "before" first.
  const Case cases[] = {
      {r.n(4), r.n(6), r.n(0), r.n(3), false, true, false},
      {r.n(5), r.n(6), r.n(0), r.n(3), false, false, false},
      {r.n(1), r.n(2), r.n(0), r.n(3), false, true, true},
      {r.uw(9), r.uw(9), r.uw(1), r.uw(8), false, true, false},
      {r.uw(1), r.uw(2), r.uw(9), r.uw(15), true, true, false},
      {r.sw(-8), r.sw(-7), r.sw(-1), r.sw(3), true, true, false},
      {r.sw(7), r.sw(7), r.sw(-8), r.sw(-8), false, false, false},
      {r.sw(-1), r.sw(0), r.sw(-8), r.sw(-2), false, true, false},
  };
  int k = 0;
  for (const Case& c : cases) {
    RRInterval_ptr a = RRInterval_create(r.m.env, c.al, c.ah);
    RRInterval_ptr b = RRInterval_create(r.m.env, c.bl, c.bh);
    EXPECT_EQ(RRInterval_is_taking_place_before(a, b), c.before) << "case " << k;
    EXPECT_EQ(RRInterval_is_mergeable(a, b), c.mergeable) << "case " << k;
    EXPECT_EQ(RRInterval_is_during(a, b), c.during) << "case " << k;
    EXPECT_TRUE(RRInterval_is_equal_to(a, a));
    EXPECT_FALSE(RRInterval_is_equal_to(a, b));
    RRInterval_destroy(a);
    RRInterval_destroy(b);
    ++k;
  }
}

// Above verbose level 10 every literal given to a domain is logged, one it
// holds already too; an interval is logged only when it is inserted.
TEST(VarDomain, AdditionsAreLogged)
{
  RangeEnv r;
  ASSERT_TRUE(r.m.ok);
  OStream_ptr log = Logger_get_ostream(Logger_of(r.m.env));
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  // Resetting returns the stream in use, which must be kept so that it can be put back at the end.
  FILE* saved = OStream_reset_stream(log);
  OStream_set_stream(log, f);
  set_verbose_level(OptsHandler_of(r.m.env), 11);
  VarDomain_ptr d = VarDomain_create(r.m.env);
  EXPECT_TRUE(VarDomain_add_value(d, r.var("idle")));
  EXPECT_FALSE(VarDomain_add_value(d, r.var("idle")));
  EXPECT_TRUE(VarDomain_add_interval(d, r.n(0), r.n(2)));
  EXPECT_FALSE(VarDomain_add_interval(d, r.n(1), r.n(1)));
  set_verbose_level(OptsHandler_of(r.m.env), 0);
  // The old stream goes back before f is closed, so the logger never holds a closed stream.
  OStream_reset_stream(log);
  OStream_set_stream(log, saved);
  fclose(f);
  const std::string logged(buf, len);
  free(buf);
  EXPECT_EQ(logged, "VarDomain: adding literal 'idle'\nVarDomain: adding literal 'idle'\nVarDomain: adding interval '0 .. 2'\n");
  VarDomain_destroy(d);
}

TEST(RangeEval, DocumentedCases)
{
  RangeEnv r;
  ASSERT_TRUE(r.m.ok);
  r.set("x", r.dom({{r.n(0), r.n(5)}}));
  r.set("y", r.dom({{r.n(1), r.n(2)}}));
  EXPECT_EQ(r.range(r.op(PLUS, r.var("x"), r.n(1))), "VarDomain (width:3): { 1..6 }");
  // The bounds are crossed: 0 - 2 = -2 is the lowest and 5 - 1 = 4 the highest.
  EXPECT_EQ(r.range(r.op(MINUS, r.var("x"), r.var("y"))), "VarDomain (width:3): { -2..4 }");
  r.set("x", r.dom({{r.n(0), r.n(40)}}));
  r.set("y", r.dom({{r.n(0), r.n(30)}}));
  // 41 by 31 values make 1271 pairs, and the result is given up as undefined. The 41 by 21 = 861
  // pairs below still yield a defined range.
  EXPECT_EQ(r.range(r.op(TIMES, r.var("x"), r.var("y"))), "VarDomain (width:-1, UNDEF): {  }");
  r.set("y", r.dom({{r.n(0), r.n(20)}}));
  VarDomain_ptr prod = Simp_range_compute_range(r.m.env, r.st(), r.ranges, r.op(TIMES, r.var("x"), r.var("y")));
  EXPECT_FALSE(VarDomain_is_undef(prod));
  EXPECT_TRUE(VarDomain_contains_value(prod, r.n(800)));
  EXPECT_TRUE(VarDomain_contains_value(prod, r.n(37 * 19)));
  // 799 is 17 * 47, and 47 is beyond both domains, so no pair produces it. A plain interval 0..800
  // would contain it, so this shows the products are taken value by value.
  EXPECT_FALSE(VarDomain_contains_value(prod, r.n(799)));  // a prime above 40
  VarDomain_destroy(prod);
  r.set("y", r.dom({{r.n(0), r.n(3)}}));
  // The divisor 0 contributes nothing; 1..3 leave remainders 0..2.
  EXPECT_EQ(r.range(r.op(MOD, r.var("x"), r.var("y"))), "VarDomain (width:2): { 0..2 }");
  r.set("u", r.dom({{r.uw(0), r.uw(5)}}));
  // Negating an unsigned word yields an undefined range, even for a small domain.
  EXPECT_EQ(r.range(r.op(UMINUS, r.var("u"))), "VarDomain (width:-1, UNDEF): {  }");
  // The second CASE sits in the else position of the first. The range is the union of the branch
  // values 1, 2 and 5.
  node_ptr c = r.op(CASE, r.op(COLON, r.op(LT, r.var("x"), r.n(3)), r.n(1)),
                    r.op(CASE, r.op(COLON, r.op(LT, r.var("x"), r.n(9)), r.n(2)), r.n(5)));
  EXPECT_EQ(r.range(c), "VarDomain (width:2): { 1..2, 5 }");
  // Word sums that cover the whole width do not wrap into a smaller range.
  r.set("u", r.dom({{r.uw(0), r.uw(15)}}));
  r.set("v", r.dom({{r.uw(0), r.uw(15)}}));
  // Computing with the ends alone would give 0 and 30, which is 14 modulo 16, and so lose 15.
  EXPECT_EQ(r.range(r.op(PLUS, r.var("u"), r.var("v"))), "VarDomain (width:4): { 0ud4_0..0ud4_15 }");
  // Drops whatever was reported so far, so that err below starts with the message under test.
  r.m.take_err();
  // An operator the evaluation does not know: reported with its raw form,
  // and undefined.
  EXPECT_EQ(r.range(r.op(LT, r.var("x"), r.n(3))), "VarDomain (width:-1, UNDEF): {  }");
  const std::string err = r.m.take_err();
  // rfind() with position 0 can match only at the start, so this checks a prefix and leaves the
  // dump after it open.
  EXPECT_EQ(err.rfind("range_compute_range: found unhandled case (TODO):\nx < 3\nNode Type: " + std::to_string(LT) + "\n", 0), 0u)
      << err;
  EXPECT_GT(err.size(), err.find("Node Type:") + 16) << err;  // the raw dump follows
}

// Shifts of wide words: an unsigned right shift is bounded by its interval
// ends whatever the domain's size; left shifts and signed right shifts stay
// value by value, since their bounds miss values.
TEST(RangeEval, ShiftsOfWideWords)
{
  RangeEnv r;
  ASSERT_TRUE(r.m.ok);
  auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(r.m.env, ENV_WORD_NUMBER_MGR);
  // uw() and sw() are fixed at 4 bits, so wider constants are built here from a zero of the wanted
  // kind and width.
  auto word = [&](int kind, int width, long long v) {
    node_ptr like = r.op(kind, (node_ptr)WordNumberMgr_integer_to_word_number(words, 0, width));
    return range_bound_make(r.m.env, like, v);
  };
  r.set("u", r.dom({{word(NUMBER_UNSIGNED_WORD, 12, 0), word(NUMBER_UNSIGNED_WORD, 12, 4095)}}));
  // 4096 values, yet the ends suffice: 0 >> 1 = 0 and 4095 >> 1 = 2047.
  EXPECT_EQ(r.range(r.op(RSHIFT, r.var("u"), r.n(1))), "VarDomain (width:11): { 0ud12_0..0ud12_2047 }");
  r.set("v", r.dom({{r.n(1), r.n(3)}}));
  r.set("u", r.dom({{word(NUMBER_UNSIGNED_WORD, 12, 100), word(NUMBER_UNSIGNED_WORD, 12, 3000)}}));
  // The smallest result pairs the low end with the largest shift, 100 >> 3 = 12, and the largest
  // pairs the high end with the smallest shift, 3000 >> 1 = 1500.
  EXPECT_EQ(r.range(r.op(RSHIFT, r.var("u"), r.var("v"))), "VarDomain (width:11): { 0ud12_12..0ud12_1500 }");
  r.set("v", r.dom({{r.n(0), r.n(13)}}));
  // Shift amounts up to 13 go past the 12-bit width, which makes the whole range undefined.
  EXPECT_EQ(r.range(r.op(RSHIFT, r.var("u"), r.var("v"))), "VarDomain (width:-1, UNDEF): {  }");

  // 64..192 << 1 reaches 130, outside the bounds' 128..128.
  r.set("u", r.dom({{word(NUMBER_UNSIGNED_WORD, 8, 64), word(NUMBER_UNSIGNED_WORD, 8, 192)}}));
  VarDomain_ptr d = Simp_range_compute_range(r.m.env, r.st(), r.ranges, r.op(LSHIFT, r.var("u"), r.n(1)));
  // 130 comes from 65 << 1, while both ends give 128, since 192 << 1 = 384 is 128 modulo 256.
  EXPECT_TRUE(VarDomain_contains_value(d, word(NUMBER_UNSIGNED_WORD, 8, 130))) << r.text(d);
  VarDomain_destroy(d);
  // -8 >> 1..3 reaches -2, outside -1 wrapping to -4.
  r.set("s", r.dom({{word(NUMBER_SIGNED_WORD, 8, -8), word(NUMBER_SIGNED_WORD, 8, -8)}}));
  r.set("v", r.dom({{r.n(1), r.n(3)}}));
  d = Simp_range_compute_range(r.m.env, r.st(), r.ranges, r.op(RSHIFT, r.var("s"), r.var("v")));
  // The ends give -8 >> 3 = -1 and -8 >> 1 = -4; the missing -2 comes from the middle amount, -8
  // >> 2.
  EXPECT_TRUE(VarDomain_contains_value(d, word(NUMBER_SIGNED_WORD, 8, -2))) << r.text(d);
  VarDomain_destroy(d);
}

// A concrete value: an integer, or a word's value in its signedness.
struct Val {
  // False when the expression has no value under the assignment, through a zero divisor or an
  // integer result beyond 32 bits. v must not be used then.
  bool ok = true;
  long long v = 0;
};

// The sampled test casts round % 3 to this type, so the values must stay 0, 1 and 2.
enum Kind { KInt, KUword, KSword };

// Draws random expressions in which all operands share one kind, except shift amounts, which are
// integers. The generator is held by reference, so expressions and domains draw from one sequence.
struct Gen {
  RangeEnv& r;
  std::mt19937& rng;
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  const char* var(Kind k)
  {
    static const char* ints[] = {"x", "y", "z"};
    static const char* us[] = {"u", "v"};
    static const char* ss[] = {"s", "t"};
    return k == KInt ? ints[pick(3)] : (k == KUword ? us[pick(2)] : ss[pick(2)]);
  }
  // The intervals include 0 and, for integers and signed words, negative values, so zero divisors
  // and sign cases do occur.
  node_ptr constant(Kind k)
  {
    if (k == KInt) return r.n(in(-6, 9));
    return k == KUword ? r.uw(in(0, 15)) : r.sw(in(-8, 7));
  }
  node_ptr expr(Kind k, int depth)
  {
    // Ends at depth 0, or earlier one time in four. A leaf is a constant one time in three and
    // otherwise a variable.
    if (depth == 0 || pick(4) == 0) return pick(3) == 0 ? constant(k) : r.var(var(k));
    static const int ops[] = {PLUS, MINUS, TIMES, DIVIDE, MOD, UMINUS, CASE, NOT, LSHIFT, RSHIFT};
    // Integers draw from the first seven operators only, so NOT and the shifts must stay behind
    // CASE in the list. An added operator changes both counts.
    int op = ops[pick(k == KInt ? 7 : 10)];
    switch (op) {
      case UMINUS:
      case NOT: return r.op(op, expr(k, depth - 1));
      case CASE: {
        node_ptr cond = r.op(LT, expr(k, depth - 1), expr(k, depth - 1));
        return r.op(CASE, r.op(COLON, cond, expr(k, depth - 1)), expr(k, depth - 1));
      }
      case LSHIFT:
      // The amount goes up to 4, the full word width, where every bit is shifted out.
      case RSHIFT: return r.op(op, expr(k, depth - 1), r.n(in(0, 4)));
      default: return r.op(op, expr(k, depth - 1), expr(k, depth - 1));
    }
  }
};

// Brings v into 0..15 and, for signed words, into -8..7. C's % keeps the sign, so 16 is added
// before the second one: -3 becomes 13, which reads as -3 again when signed.
long long wrap4(Kind k, long long v)
{
  long long m = ((v % 16) + 16) % 16;
  return k == KSword && m >= 8 ? m - 16 : m;
}

// The model's meaning of an expression under one assignment: integers
// unbounded (C division), words modulo 16; division by zero is not a value.
Val evaluate(RangeEnv& r, Kind k, node_ptr e, std::map<node_ptr, long long>& a)
{
  Val res;
  switch (node_get_type(e)) {
    // Finds the variable by node pointer; at() throws if the assignment lacks it.
    case DOT: res.v = a.at(e); return res;
    case NUMBER: res.v = node_get_int(e); return res;
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD: res.v = (long long)range_bound_value(e); return res;
    case CASE: {
      Val c1 = evaluate(r, k, car(car(e)), a), c2 = evaluate(r, k, cdr(car(car(e))), a);
      (void)c2;
      // A condition without a value selects the else part. That does no harm to the check, since
      // the computed range has to cover both branches.
      return evaluate(r, k, car(e) == nullptr ? cdr(e) : (c1.ok && c1.v ? cdr(car(e)) : cdr(e)), a);
    }
    case LT: {
      Val x = evaluate(r, k, car(e), a), y = evaluate(r, k, cdr(e), a);
      res.ok = x.ok && y.ok;
      res.v = x.v < y.v;
      return res;
    }
    default: break;
  }
  Val x = evaluate(r, k, car(e), a);
  Val y;
  if (cdr(e) != nullptr) y = evaluate(r, k, cdr(e), a);
  // A missing value anywhere below makes the whole expression valueless.
  res.ok = x.ok && y.ok;
  if (!res.ok) return res;
  const bool word = k != KInt;
  // The bit patterns of words as 0..15, so that a left shift never works on a negative number:
  // signed -3 becomes 13.
  const long long ux = word ? ((x.v % 16) + 16) % 16 : x.v, uy = word ? ((y.v % 16) + 16) % 16 : y.v;
  switch (node_get_type(e)) {
    case PLUS: res.v = x.v + y.v; break;
    case MINUS: res.v = x.v - y.v; break;
    case TIMES: res.v = x.v * y.v; break;
    case UMINUS: res.v = -x.v; break;
    case NOT: res.v = ~x.v; break;
    case LSHIFT: res.v = ux << y.v; break;
    // A signed word keeps its sign, -8 >> 2 = -2; an unsigned one fills with zeros.
    case RSHIFT: res.v = k == KSword ? (x.v >> y.v) : (ux >> y.v); break;
    case DIVIDE:
    case MOD:
      if (y.v == 0) {
        res.ok = false;
        return res;
      }
      // Signed words and integers truncate toward zero: -7 / 2 = -3, remainder -1. Signed -8 / -1
      // = 8 is wrapped back to -8 below.
      if (k == KUword) res.v = node_get_type(e) == DIVIDE ? ux / uy : ux % uy;
      else res.v = node_get_type(e) == DIVIDE ? x.v / y.v : x.v % y.v;
      break;
    default: ADD_FAILURE() << "operator " << node_get_type(e); break;
  }
  // Each step is reduced, not just the final result. Integers beyond 32 bits are rejected here
  // too, so operands always fit in 32 bits and their product fits in long long.
  if (word) res.v = wrap4(k, res.v);
  else if (res.v < INT32_MIN || res.v > INT32_MAX) res.ok = false;
  return res;
}

TEST(RangeEval, SampledValuesLieInTheComputedRange)
{
  RangeEnv r;
  ASSERT_TRUE(r.m.ok);
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(4242);
  Gen g{r, rng};
  int expressions = 0, samples = 0, undefined = 0;
  for (int round = 0; round < 600; ++round) {
    // Gives each kind 200 of the 600 rounds.
    const Kind k = (Kind)(round % 3);
    // Random domains: one to three intervals per variable.
    std::map<std::string, std::vector<long long>> values;
    for (const char* name : {"x", "y", "z", "u", "v", "s", "t"}) {
      // Derives the kind from the first letter, which must agree with the name tables in
      // Gen::var().
      const Kind vk = name[0] >= 'x' ? KInt : (name[0] == 'u' || name[0] == 'v' ? KUword : KSword);
      VarDomain_ptr d = VarDomain_create(r.m.env);
      std::vector<long long>& vals = values[name];
      // The intervals may overlap. vals then holds some values twice, which only makes them
      // likelier to be drawn.
      for (int j = g.in(1, 3); j > 0; --j) {
        long long lo = vk == KInt ? g.in(-20, 20) : (vk == KUword ? g.in(0, 15) : g.in(-8, 7));
        // hi is never below lo, so no word interval wraps and the loop that fills vals visits
        // exactly its values.
        long long hi = vk == KInt ? lo + g.in(0, 12) : (vk == KUword ? g.in((int)lo, 15) : g.in((int)lo, 7));
        VarDomain_add_interval(d, vk == KInt ? r.n((int)lo) : (vk == KUword ? r.uw(lo) : r.sw(lo)),
                               vk == KInt ? r.n((int)hi) : (vk == KUword ? r.uw(hi) : r.sw(hi)));
        for (long long v = lo; v <= hi; ++v) vals.push_back(v);
      }
      r.set(name, d);
    }
    node_ptr e = g.expr(k, 4);
    VarDomain_ptr range = Simp_range_compute_range(r.m.env, r.st(), r.ranges, e);
    ++expressions;
    // An undefined range accepts whatever is sampled, so such rounds prove nothing and are counted
    // for the limit at the end.
    if (VarDomain_is_undef(range)) ++undefined;
    for (int s = 0; s < 40; ++s) {
      std::map<node_ptr, long long> a;
      // Assigns all seven variables, whether or not e uses them, so evaluate() finds each one it
      // meets.
      for (auto& [name, vals] : values) a[r.var(name.c_str())] = vals[g.pick((int)vals.size())];
      Val v = evaluate(r, k, e, a);
      if (!v.ok) continue;
      ++samples;
      node_ptr c = k == KInt ? r.n((int)v.v) : (k == KUword ? r.uw(v.v) : r.sw(v.v));
      if (!VarDomain_contains_value(range, c)) {
        char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(r.m.env, ENV_WFF_PRINTER), e);
        ADD_FAILURE() << text << " = " << v.v << " outside " << r.text(range);
        free(text);
        // One report per expression is enough; the remaining samples are skipped.
        break;
      }
    }
    VarDomain_destroy(range);
  }
  r.m.take_err();
  EXPECT_EQ(expressions, 600);
  // At most 600 * 40 = 24000 samples are possible. This guards against a generator whose
  // expressions mostly have no value.
  EXPECT_GT(samples, 10000);
  EXPECT_LT(undefined, expressions / 2);  // the check says something
  printf("range checks: %d expressions, %d samples, %d undefined ranges\n", expressions, samples, undefined);
}

}  // namespace
